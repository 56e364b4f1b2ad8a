/*
 * Derives page numbers, the row range and the permitted moves from one settings value and shows
 * them as a row of buttons. The static functions hold the arithmetic and depend only on their
 * argument. rebuild() brings the widgets in line with m_settings, and both the constructor and
 * setSettings() end in it. A click checks the settings again and calls the owner's callback; the
 * page shown changes only when the owner passes new settings.
 */
#include "kit/controls/pagination_footer.h"

#include "kit/basics/kit_icons.h"
#include "kit/theme/theme_data.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

namespace zarv {

namespace {

constexpr int kButtonSide = 36;
const QChar kEnDash(0x2013);

// The colours are fixed for one state, as the sheet has no rule for disabled buttons, so it must
// be set again whenever `enabled` changes.
QString navigationSheet(bool enabled)
{
    const QRgb text = enabled ? PaginationFooter::kAccentBlue : MaterialColors::greyShade400;
    const QRgb fill = enabled ? MaterialColors::blueShade50 : MaterialColors::greyShade100;
    const QRgb border = enabled ? MaterialColors::blueShade200 : MaterialColors::greyShade300;
    // The first arg() fills %1 to %3 in one pass, the second fills both %4 marks with the same
    // height, and the last fills %5; the order of the calls has to match the numbers.
    return QStringLiteral("QToolButton { color: %1; background: %2; border: 1px solid %3; border-radius: 8px;"
                          " font-size: 13px; font-weight: 600; padding: 0px 10px; min-height: %4px; max-height: %4px; }"
                          " QToolButton:focus { border: 2px solid %5; }")
        .arg(cssColour(text), cssColour(fill), cssColour(border))
        .arg(kButtonSide)
        .arg(cssColour(PaginationFooter::kAccentBlue));
}

QString pageSheet(bool current, bool enabled)
{
    QRgb text = MaterialColors::greyShade800;
    QRgb fill = MaterialColors::greyShade100;
    QRgb border = MaterialColors::greyShade300;
    // Being current wins over being disabled, so the current page stays blue while a request is
    // running.
    if (current) {
        text = MaterialColors::white;
        fill = PaginationFooter::kAccentBlue;
        border = PaginationFooter::kAccentBlue;
    } else if (!enabled) {
        text = MaterialColors::greyShade400;
    }
    return QStringLiteral("QToolButton { color: %1; background: %2; border: 1px solid %3; border-radius: 8px;"
                          " font-size: 13px; font-weight: 700; padding: 0px; }"
                          " QToolButton:focus { border: 2px solid %4; }")
        .arg(cssColour(text), cssColour(fill), cssColour(border), cssColour(PaginationFooter::kAccentBlue));
}

QToolButton* navigationButton(QWidget* parent, const QString& name, const QString& text, const QString& tooltip)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(tooltip);
    button->setIconSize(QSize(18, 18));
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    // An empty text selects the square icon-only form; a button with text keeps the same height
    // and takes its width from the text.
    button->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    if (text.isEmpty())
        button->setFixedSize(kButtonSide, kButtonSide);
    else
        button->setFixedHeight(kButtonSide);
    return button;
}

void setNavigation(QToolButton* button, KitIcon icon, bool enabled)
{
    const QRgb colour = enabled ? PaginationFooter::kAccentBlue : MaterialColors::greyShade400;
    // The icon is tinted when it is made, so it has to be replaced together with the sheet for the
    // two colours to agree.
    button->setIcon(kitIcon(icon, colour));
    button->setEnabled(enabled);
    button->setStyleSheet(navigationSheet(enabled));
}

// The lower bound is applied last and so wins over a smaller upper one: clampTo(3, 1, 0) gives 1.
int clampTo(int x, int low, int high)
{
    return std::max(low, std::min(x, high));
}

} // namespace

PaginationFooter::PaginationFooter(PaginationFooterSettings settings, QWidget* parent)
    : QWidget(parent), m_settings(std::move(settings))
{
    setObjectName(QStringLiteral("paginationFooter"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(6);
    m_range = new QLabel(this);
    m_range->setObjectName(QStringLiteral("paginationRange"));
    m_range->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: 600; color: %2;")
                               .arg(int(currentTheme().textTheme.bodyMedium.size))
                               .arg(cssColour(MaterialColors::greyShade800)));
    row->addWidget(m_range);
    row->addStretch(1);
    m_first = navigationButton(this, QStringLiteral("paginationFirst"), QString(), QStringLiteral("Эхний хуудас"));
    row->addWidget(m_first);
    m_previous = navigationButton(this, QStringLiteral("paginationPrevious"), QStringLiteral("Өмнөх"), QString());
    row->addWidget(m_previous);
    m_pageRow = new QHBoxLayout;
    m_pageRow->setSpacing(6);
    row->addLayout(m_pageRow);
    m_next = navigationButton(this, QStringLiteral("paginationNext"), QStringLiteral("Дараах"), QString());
    m_next->setLayoutDirection(Qt::RightToLeft); // the chevron after the text
    row->addWidget(m_next);
    m_last = navigationButton(this, QStringLiteral("paginationLast"), QString(), QStringLiteral("Сүүлийн хуудас"));
    row->addWidget(m_last);

    // These handlers read m_settings at the time of the click, so they are connected once and
    // still follow every later setSettings().
    connect(m_first, &QToolButton::clicked, this, [this] {
        if (canGoBack(m_settings) && m_settings.onFirst)
            m_settings.onFirst();
    });
    connect(m_previous, &QToolButton::clicked, this, [this] {
        if (canGoBack(m_settings) && m_settings.onPrevious)
            m_settings.onPrevious();
    });
    connect(m_next, &QToolButton::clicked, this, [this] {
        if (canGoForward(m_settings) && m_settings.onNext)
            m_settings.onNext();
    });
    connect(m_last, &QToolButton::clicked, this, [this] {
        if (canGoForward(m_settings) && m_settings.onLast)
            m_settings.onLast();
    });
    rebuild();
}

void PaginationFooter::setSettings(PaginationFooterSettings settings)
{
    m_settings = std::move(settings);
    rebuild();
}

// Any offset above 0 is enough, even one shorter than a page: offset 3 with a page size of 10 can
// still go back.
bool PaginationFooter::canGoBack(const PaginationFooterSettings& s)
{
    return s.offset >= 1 && !s.loading;
}

// Compares the end of a full page with the total. With 95 rows in pages of 10, offset 80 gives 90
// < 95 and there is a next page; offset 90 gives 100 and there is none.
bool PaginationFooter::canGoForward(const PaginationFooterSettings& s)
{
    return s.offset + s.pageSize < s.total && !s.loading;
}

// Integer division makes each offset within a page give the same number: 40 and 45 with a page
// size of 10 both give page 5. A page size below 1 counts as a single page, which also avoids
// dividing by zero.
int PaginationFooter::currentPage(const PaginationFooterSettings& s)
{
    if (s.pageSize < 1)
        return 1;
    return s.offset / s.pageSize + 1;
}

// Rounds up: 95 rows in pages of 10 give 104 / 10 = 10 pages, and 90 rows give 99 / 10 = 9. An
// empty list gives 0, which visiblePages() turns into a lone page 1.
int PaginationFooter::totalPages(const PaginationFooterSettings& s)
{
    if (s.pageSize < 1)
        return 1;
    return (s.total + s.pageSize - 1) / s.pageSize;
}

// Slides a window of five pages that stops at both ends of the list. With 10 pages, lastStart is
// 6: page 5 shows 3 to 7, and page 10 would start at 8 but is held at 6 and shows 6 to 10. With 3
// pages, the start is held at 1 and the end at 3, so all three are shown.
QList<int> PaginationFooter::visiblePages(const PaginationFooterSettings& s)
{
    const int pages = totalPages(s);
    if (pages < 1)
        return {1};
    const int lastStart = clampTo(pages - 4, 1, pages);
    int start = clampTo(currentPage(s) - 2, 1, lastStart);
    const int end = clampTo(start + 4, 1, pages);
    start = clampTo(end - 4, 1, end);
    QList<int> list;
    for (int page = start; page <= end; ++page)
        list.append(page);
    return list;
}

QString PaginationFooter::rangeLabel(const PaginationFooterSettings& s)
{
    if (s.total == 0)
        return QStringLiteral("0 / 0 мөр");
    // The list has rows but none on this page, so a dash stands in for the range, as in "– / 95
    // мөр".
    if (s.rowsOnPage == 0)
        return kEnDash + QStringLiteral(" / ") + QString::number(s.total) + QStringLiteral(" мөр");
    // Offsets count from 0 and the label from 1: offset 90 with 5 rows reads "91–95". The end
    // comes from the rows really present, so a short last page is not overstated.
    return QString::number(s.offset + 1) + kEnDash + QString::number(s.offset + s.rowsOnPage) + QStringLiteral(" / ")
        + QString::number(s.total) + QStringLiteral(" мөр");
}

void PaginationFooter::rebuild()
{
    m_range->setText(rangeLabel(m_settings));
    const bool back = canGoBack(m_settings);
    const bool forward = canGoForward(m_settings);
    setNavigation(m_first, KitIcon::firstPage, back);
    setNavigation(m_previous, KitIcon::chevronLeft, back);
    setNavigation(m_next, KitIcon::chevronRight, forward);
    setNavigation(m_last, KitIcon::lastPage, forward);

    // The navigation buttons are reused, but the number and values of the page buttons vary, so
    // these are made anew each time.
    for (QToolButton* old : std::as_const(m_pages)) {
        m_pageRow->removeWidget(old);
        old->hide();
        // A click on a page button can lead the owner to setSettings() and so back here while that
        // button is still handling the click. Deletion therefore waits for the event loop, and
        // hide() takes the button off the screen meanwhile.
        old->deleteLater();
    }
    m_pages.clear();
    const int current = currentPage(m_settings);
    const bool enabled = !m_settings.loading;
    for (int page : visiblePages(m_settings)) {
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("paginationPage_%1").arg(page));
        button->setText(QString::number(page));
        button->setFixedSize(kButtonSide, kButtonSide);
        button->setFocusPolicy(Qt::StrongFocus);
        const bool isCurrent = page == current;
        button->setProperty("current", isCurrent);
        button->setEnabled(enabled);
        button->setCursor(enabled && !isCurrent ? Qt::PointingHandCursor : Qt::ArrowCursor);
        button->setStyleSheet(pageSheet(isCurrent, enabled));
        // `page` and `isCurrent` are copied, as they hold for this button's whole life; `loading`
        // and the callback are read from m_settings at the click.
        connect(button, &QToolButton::clicked, this, [this, page, isCurrent] {
            if (!isCurrent && !m_settings.loading && m_settings.onPage)
                m_settings.onPage(page);
        });
        m_pageRow->addWidget(button);
        m_pages.append(button);
    }
}

void PaginationFooter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(MaterialColors::white));
    p.setPen(QPen(QColor::fromRgba(MaterialColors::greyShade300), 1));
    p.drawLine(0, 0, width(), 0);
}

} // namespace zarv
