/*
 * Lets the user pick a date on three label wheels and hands the year, month and day back to a
 * waiting coroutine. Mouse wheel, drag, tap and key input all end in FadedWheel::setCurrentIndex,
 * which clamps the index and emits settled when it changed; the dialog's slots then write that
 * part into m_value. The choose button closes the dialog with m_value packed as a list, which
 * showWheelDatePickerDialog unpacks with fromVariant. The three parts stay independent of each
 * other throughout, so a day that the month lacks can come out.
 */
#include "kit/controls/wheel_date_picker.h"

#include "utilities/format.h"

#include "kit/basics/kit_text.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/theme/theme_data.h"
#include "utilities/clock.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace zarv {

namespace {

constexpr QRgb kWheelRule = 0xFFD1D1D6;
constexpr QRgb kWheelBand = 0xFFF2F2F7;
constexpr QRgb kWheelInk = 0xFF1C1C1E;
constexpr QRgb kWheelBlue = 0xFF0B86F9;

// Pads to at least two digits: 5 gives "05" and 12 gives "12"; a longer number is not cut.
QString wheelTwoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

/// The rule between two wheels.
QFrame* wheelRuleBetween(QWidget* parent)
{
    auto* rule = new QFrame(parent);
    rule->setObjectName(QStringLiteral("wheelRuleBetween"));
    rule->setFixedSize(1, FadedWheel::kItemHeight);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(cssColour(kWheelRule)));
    return rule;
}

} // namespace

QString DateTimePickerResult::formattedDate() const
{
    return QString::number(year) + QLatin1Char('/') + wheelTwoDigits(month) + QLatin1Char('/') + wheelTwoDigits(day);
}

QDateTime DateTimePickerResult::toDateTime() const
{
    return QDateTime(QDate(year, month, day), QTime(0, 0), Qt::LocalTime);
}

// ---- FadedWheel ---------------------------------------------------------------------------

FadedWheel::FadedWheel(QStringList labels, int initialIndex, double fontSize, QWidget* parent)
    : QWidget(parent), m_labels(std::move(labels)), m_index(std::clamp(initialIndex, 0, std::max(0, int(m_labels.size()) - 1))),
      m_fontSize(fontSize)
{
    // The initial index is clamped against m_labels, not the moved-from parameter, which works
    // because m_labels is declared before m_index. No settled goes out for it, so an owner has to
    // set its own starting value. Strong focus lets a click or Tab give the wheel the arrow keys.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::OpenHandCursor);
    setMinimumWidth(60);
}

// The index changes nowhere else after construction. A request past either end stops there: with
// 12 labels, 14 becomes 11 and -3 becomes 0. The inner max keeps the clamp's bounds in order for
// an empty list.
void FadedWheel::setCurrentIndex(int index)
{
    const int next = std::clamp(index, 0, std::max(0, int(m_labels.size()) - 1));
    // Dropped before the comparison, so that a drag too short to reach another item snaps back
    // although the index stays and no signal goes out.
    m_dragOffset = 0;
    if (next == m_index) {
        update();
        return;
    }
    m_index = next;
    update();
    // Emitted after the index is stored, so a slot that reads currentIndex sees the new one.
    Q_EMIT settled(m_index);
}

void FadedWheel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font = p.font();
    font.setPixelSize(int(std::lround(m_fontSize)));
    font.setWeight(QFont::Medium);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    p.setFont(font);
    const double middle = height() / 2.0;
    const double h = std::max(1, height());
    for (int i = 0; i < m_labels.size(); ++i) {
        // At a height of 230 and without a drag, the current item centres on 115, the next on 161
        // and the one after on 207.
        const double centre = middle + (i - m_index) * kItemHeight + m_dragOffset;
        if (centre < -kItemHeight || centre > height() + kItemHeight)
            continue;
        // The mask: clear at the edges, opaque from 18 % to 82 % of the height.
        const double at = centre / h;
        // The opacity is taken once per item, at its centre: at a height of 230 an item centred on
        // 207 sits at 0.9 and gets (1 - 0.9) / 0.18, about 0.56.
        double opacity = 1;
        if (at < 0.18)
            opacity = std::max(0.0, at / 0.18);
        else if (at > 0.82)
            opacity = std::max(0.0, (1 - at) / 0.18);
        p.setOpacity(opacity);
        p.setPen(QColor::fromRgba(kWheelInk));
        p.drawText(QRectF(0, centre - kItemHeight / 2.0, width(), kItemHeight), Qt::AlignCenter, m_labels[i]);
    }
}

void FadedWheel::wheelEvent(QWheelEvent* event)
{
    // Deltas are summed because touchpads and fine wheels may send less than 120, one notch, at a
    // time: three of 50 make 150, which is one step with 30 left over. Division and remainder both
    // round towards zero, so negative sums work the same way. A positive step moves to an earlier
    // item.
    m_wheelRemainder += event->angleDelta().y();
    const int steps = m_wheelRemainder / 120;
    m_wheelRemainder %= 120;
    if (steps != 0)
        setCurrentIndex(m_index - steps);
    event->accept();
}

void FadedWheel::mousePressEvent(QMouseEvent* event)
{
    // m_pressY doubles as the sign that a drag is going on: move and release do nothing while it
    // is empty.
    m_pressY = event->position().y();
    setCursor(Qt::ClosedHandCursor);
}

void FadedWheel::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressY)
        return;
    // The items follow the pointer while m_index stays, so the dialog's value does not change
    // until the release.
    m_dragOffset = event->position().y() - *m_pressY;
    update();
}

void FadedWheel::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressY)
        return;
    const double moved = event->position().y() - *m_pressY;
    m_pressY.reset();
    setCursor(Qt::OpenHandCursor);
    // Dragging down brings earlier items to the middle, hence the minus: 100 pixels down are 2.17
    // items, rounded to 2, so index 7 becomes 5.
    int target = m_index - int(std::lround(moved / kItemHeight));
    // Adding half an item makes the middle item count as 0. At a height of 230, a tap at y = 180
    // gives floor(88 / 46) = 1, the next item, and one at y = 30 gives floor(-62 / 46) = -2. A
    // plain cast would turn the latter into -1.
    if (std::abs(moved) < 4) // a tap on an item above or below the middle brings it there
        target = m_index + int(std::floor((event->position().y() - height() / 2.0 + kItemHeight / 2.0) / kItemHeight));
    setCurrentIndex(target);
}

void FadedWheel::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up: setCurrentIndex(m_index - 1); break;
    case Qt::Key_Down: setCurrentIndex(m_index + 1); break;
    // Five items are what a wheel 230 high, as in the date picker, has room for.
    case Qt::Key_PageUp: setCurrentIndex(m_index - 5); break;
    case Qt::Key_PageDown: setCurrentIndex(m_index + 5); break;
    // The base class ignores the event, so that it travels on to the parent; returning here skips
    // the accept below.
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

// ---- WheelDatePickerDialog ----------------------------------------------------------------

namespace {

/// The grey band across the middle of the wheel area, behind the wheels.
class WheelArea : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // At a height of 230 the band runs from 92 to 138, just where a wheel of the same height
        // draws its current item. A parent paints before its children, so the labels land on top.
        const QRectF band(0, (height() - FadedWheel::kItemHeight) / 2.0, width(), FadedWheel::kItemHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(kWheelBand));
        p.drawRoundedRect(band, 12, 12);
    }
};

QPushButton* wheelFooterButton(const QString& text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setFlat(true);
    button->setFixedHeight(48);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

WheelDatePickerDialog::WheelDatePickerDialog(int year, int month, int day, int firstYear, int lastYear, QWidget* parent)
    : DialogFrame(parent), m_firstYear(firstYear), m_value{year, month, day}
{
    // The style sheet below selects by this name; changing one without the other loses the white
    // background and the corners.
    setObjectName(QStringLiteral("wheelDatePicker"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QFrame#wheelDatePicker { background: #ffffffff; border-radius: 16px; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(8);

    auto* title = new QLabel(QStringLiteral("Огноо сонгох"), this);
    title->setObjectName(QStringLiteral("wheelDatePickerTitle"));
    title->setAlignment(Qt::AlignCenter);
    setTextLook(title, 17, FontWeight::w600, kWheelInk);
    column->addWidget(title);

    QStringList years;
    for (int y = firstYear; y <= lastYear; ++y)
        years.append(QString::number(y));
    QStringList months;
    for (int m = 1; m <= 12; ++m)
        months.append(Format::monthName(m));
    // The list has 31 days for any month and is not rebuilt when the month or year wheel moves.
    QStringList days;
    for (int d = 1; d <= 31; ++d)
        days.append(wheelTwoDigits(d));

    // Side margins and stretches repeat those of the wheels below, so a change to one row belongs
    // in the other too.
    auto* captions = new QHBoxLayout;
    captions->setContentsMargins(16, 0, 16, 0);
    for (const auto& [text, stretch] : {std::pair{QStringLiteral("Жил"), 3}, std::pair{QStringLiteral("Сар"), 3},
                                        std::pair{QStringLiteral("Өдөр"), 2}}) {
        auto* caption = new QLabel(text, this);
        caption->setAlignment(Qt::AlignCenter);
        setTextLook(caption, 13, FontWeight::w500, 0xFF8E8E93);
        captions->addWidget(caption, stretch);
    }
    column->addLayout(captions);

    auto* area = new WheelArea(this);
    area->setObjectName(QStringLiteral("wheelArea"));
    area->setFixedHeight(230);
    auto* wheels = new QHBoxLayout(area);
    wheels->setContentsMargins(16, 0, 16, 0);
    wheels->setSpacing(0);
    // A year outside the wheel's span shows the nearest end; the value stays the initial
    // year until the wheel is moved.
    m_years = new FadedWheel(years, year - firstYear, 18, area);
    m_years->setObjectName(QStringLiteral("yearWheel"));
    m_months = new FadedWheel(months, month - 1, 17, area);
    m_months->setObjectName(QStringLiteral("monthWheel"));
    m_days = new FadedWheel(days, day - 1, 18, area);
    m_days->setObjectName(QStringLiteral("dayWheel"));
    wheels->addWidget(m_years, 3);
    wheels->addWidget(wheelRuleBetween(area), 0, Qt::AlignVCenter);
    wheels->addWidget(m_months, 3);
    wheels->addWidget(wheelRuleBetween(area), 0, Qt::AlignVCenter);
    wheels->addWidget(m_days, 2);
    column->addWidget(area);
    // With a first year of 2020, index 6 stores 2026; months and days count from 0 on the wheel
    // and from 1 in m_value.
    connect(m_years, &FadedWheel::settled, this, [this](int index) { m_value.year = m_firstYear + index; });
    connect(m_months, &FadedWheel::settled, this, [this](int index) { m_value.month = index + 1; });
    connect(m_days, &FadedWheel::settled, this, [this](int index) { m_value.day = index + 1; });

    auto* rule = new QFrame(this);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(cssColour(kWheelRule)));
    column->addWidget(rule);
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(0, 0, 0, 0);
    footer->setSpacing(0);
    m_cancel = wheelFooterButton(QStringLiteral("Болих"), "wheelDatePickerCancel", this);
    m_cancel->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; font-size: 16px; }").arg(cssColour(kWheelInk)));
    m_choose = wheelFooterButton(QStringLiteral("Сонгох"), "wheelDatePickerChoose", this);
    m_choose->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; color: %1; font-size: 16px; font-weight: 600; }").arg(cssColour(kWheelBlue)));
    auto* split = new QFrame(this);
    split->setFixedSize(1, 48);
    split->setStyleSheet(QStringLiteral("background: %1;").arg(cssColour(kWheelRule)));
    footer->addWidget(m_cancel, 1);
    footer->addWidget(split);
    footer->addWidget(m_choose, 1);
    column->addLayout(footer);
    connect(m_cancel, &QPushButton::clicked, this, [this] { closeDialog(this); });
    // The order year, month, day is an agreement with fromVariant, which reads the list by
    // position.
    connect(m_choose, &QPushButton::clicked, this,
            [this] { closeDialog(this, QVariant(QVariantList{m_value.year, m_value.month, m_value.day})); });
}

// A window 1000 wide gives a card of 360; one 300 wide gives 268, which leaves 16 on either side.
QRect WheelDatePickerDialog::placement(const QSize& window) const
{
    const QSizeF size(window);
    const double width = std::min(360.0, size.width() - 32);
    return DialogGeometry::centred(size, width, wantedHeight(int(width)), size.height() * 0.9);
}

// Closes without a value, as the cancel button does, whatever the wheels show.
bool WheelDatePickerDialog::closeByKey()
{
    closeDialog(this);
    return true;
}

std::optional<DateTimePickerResult> WheelDatePickerDialog::fromVariant(const std::optional<QVariant>& value)
{
    if (!value)
        return std::nullopt;
    // A value that cannot be read as a list gives an empty one here and so ends as no result. The
    // three numbers are not checked for their range.
    const QVariantList parts = value->toList();
    if (parts.size() != 3)
        return std::nullopt;
    return DateTimePickerResult{parts[0].toInt(), parts[1].toInt(), parts[2].toInt()};
}

QCoro::Task<std::optional<DateTimePickerResult>> showWheelDatePickerDialog(DialogService& dialogs, std::optional<int> initialYear,
                                                                          std::optional<int> initialMonth,
                                                                          std::optional<int> initialDay, int firstYear,
                                                                          int lastYear)
{
    const DateTime::Parts today = Clock::instance().now().toLocal().parts();
    // Each missing part is filled on its own: a month given without year and day opens on that
    // month with today's year and day.
    auto* picker = new WheelDatePickerDialog(initialYear.value_or(today.year), initialMonth.value_or(today.month),
                                             initialDay.value_or(today.day), firstYear, lastYear);
    DialogRoute* route = dialogs.showModal(picker, Barrier::dismissible, DialogTransition::quick());
    if (!route)
        co_return std::nullopt;
    QCoro::Task<std::optional<QVariant>> closing = route->result();
    // From here on the code reads the result alone, not the picker, the route or the service, so
    // it does not depend on their still being there.
    const std::optional<QVariant> result = co_await std::move(closing);
    co_return WheelDatePickerDialog::fromVariant(result);
}

} // namespace zarv
