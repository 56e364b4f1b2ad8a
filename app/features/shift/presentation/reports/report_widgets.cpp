/*
 * Builds the shared parts of report screens: the date head with its scrolling body, summary cards,
 * and a table that scrolls sideways when it does not fit. A ReportTable makes its header first and
 * then grows by addRow(), addWidgetRow() and addLine(). Header and row cells pass through
 * placeCell(), which keeps columns aligned by giving a column's cells one common minimum width.
 * Those minimums decide when the scroll area around the table needs its bar, and the extra height
 * for it. Taps on rows and sortable headings reach the screen through ReportRow.
 */
#include "features/shift/presentation/reports/report_widgets.h"

#include "kit/layout/card_flow_layout.h"
#include "kit/layout/qir_responsive.h"

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zarv {

namespace {

// name() writes "#rrggbb", the form the style sheets below take: 0xFFF3F4F6 becomes "#f3f4f6". The
// alpha is not written.
QString reportRgb(QRgb colour)
{
    return QColor::fromRgba(colour).name();
}

/// Relative widths become layout stretch factors (tenths).
int reportStretch(double width)
{
    // Layouts take whole numbers: 1.5 becomes 15 and 0.6 becomes 6. The result is at least 1,
    // because a factor of 0 would leave the column without a share: 0.04 rounds to 0 and is raised
    // to 1.
    return std::max(1, int(std::lround(width * 10.0)));
}

// A scroll area that moves sideways only and asks its layout for the height its content needs,
// plus the bar's when the bar shows. The vertical bar is off, so rows beyond a smaller height
// would have no bar to reach them.
class SidewaysScroll : public QScrollArea {
public:
    SidewaysScroll(QWidget* content, QWidget* parent) : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("reportTableScroll"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Its height follows its width (the bar's room); a fixed one would cap it at the
        // height of its widest form, which needs no bar.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setWidget(content);
        // A content that changes its size (rows opened or closed) changes this height.
        content->installEventFilter(this);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const QWidget* content = widget();
        if (!content)
            return 0;
        // Only a width strictly below the minimum needs the bar. With content at least 700 wide
        // and 300 high and a bar of 14, a width of 600 gives 314, and 700 gives 300.
        const int bar = narrowest() > width ? horizontalScrollBar()->sizeHint().height() : 0;
        return content->sizeHint().height() + bar;
    }
    QSize sizeHint() const override
    {
        const QWidget* content = widget();
        const int width = content ? content->sizeHint().width() : 0;
        return QSize(width, heightForWidth(width));
    }
    // Width 0 lets the layout make the area narrower than the table, which is what brings the
    // scrolling.
    QSize minimumSizeHint() const override { return QSize(0, widget() ? widget()->sizeHint().height() : 0); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // updateGeometry() makes the surrounding layout ask for the height again. The event is
        // passed on, since the base class watches its content too.
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        // Whether the scroll bar shows depends on the width.
        const bool needsBar = narrowest() > width();
        // The layout is asked again only when the answer flips, not at each resize.
        if (needsBar != m_barRoom) {
            m_barRoom = needsBar;
            updateGeometry();
        }
    }

private:
    /// The width below which the content scrolls.
    int narrowest() const
    {
        const QWidget* content = widget();
        // The first is what the layout inside the content asks for, the second what was set on the
        // widget directly; the larger one holds.
        return content ? std::max(content->minimumSizeHint().width(), content->minimumWidth()) : 0;
    }

    bool m_barRoom = false;
};

} // namespace

QScrollArea* sidewaysScroll(QWidget* content, QWidget* parent)
{
    return new SidewaysScroll(content, parent);
}

void padLabel(QLabel* label, int top, int right, int bottom, int left)
{
    // Appends to the style instead of replacing it, so what the label already has is kept. The
    // order is that of CSS: top, right, bottom, left. After a second call the later padding wins.
    label->setStyleSheet(label->styleSheet()
                         + QStringLiteral(" padding: %1px %2px %3px %4px;").arg(top).arg(right).arg(bottom).arg(left));
}

QLabel* reportLabel(const QString& text, double size, FontWeight weight, QRgb colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    setTextLook(label, size, weight, colour);
    return label;
}

QWidget* reportCardRow(const QList<ReportCardData>& cards, int gap, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("reportCardRow"));
    auto* line = new CardFlowLayout(row, gap);
    for (const ReportCardData& entry : cards) {
        auto* card = new QFrame(row);
        card->setObjectName(QStringLiteral("reportCard"));
        // A highlight colours both ground and border and turns the texts white; without one the
        // card is white with dark and grey texts.
        const QRgb background = entry.highlight.value_or(0xFFFFFFFF);
        const QRgb text = entry.highlight ? 0xFFFFFFFF : 0xFF212121;
        const QRgb muted = entry.highlight ? 0xFFFFFFFF : 0xFF757575;
        // Without the id selector the border and radius would also apply to the labels inside the
        // card.
        card->setStyleSheet(QStringLiteral("#reportCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                                .arg(reportRgb(background), entry.highlight ? reportRgb(background) : QStringLiteral("#E5E7EB")));
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(16, 14, 16, 14);
        column->setSpacing(8);
        auto* head = new QHBoxLayout;
        // A title wraps at its spaces rather than losing its end on a narrow card.
        QLabel* title = reportLabel(entry.title, 13, FontWeight::w500, muted, card);
        title->setObjectName(QStringLiteral("reportCardTitle"));
        title->setWordWrap(true);
        head->addWidget(title, 1);
        QLabel* badge = nullptr;
        if (entry.badge.icon) {
            badge = kitIconLabel(*entry.badge.icon, entry.badge.iconColour, 18, card);
        } else {
            badge = reportLabel(entry.badge.glyph, 12, FontWeight::w700, entry.badge.iconColour, card);
            badge->setAlignment(Qt::AlignCenter);
        }
        badge->setFixedSize(32, 32);
        badge->setAlignment(Qt::AlignCenter);
        badge->setStyleSheet(badge->styleSheet()
                             + QStringLiteral(" background: %1; border-radius: 8px;").arg(reportRgb(entry.badge.background)));
        head->addWidget(badge);
        column->addLayout(head);
        QLabel* value = reportLabel(entry.value, 20, FontWeight::w700, text, card);
        value->setObjectName(QStringLiteral("reportCardValue"));
        column->addWidget(value);
        if (!entry.subtitle.isEmpty()) {
            QLabel* below = reportLabel(entry.subtitle, 12, FontWeight::w400, muted, card);
            below->setObjectName(QStringLiteral("reportCardSubtitle"));
            column->addWidget(below);
        }
        line->addWidget(card);
    }
    return row;
}

ReportRow::ReportRow(QRgb background, std::function<void()> onTap, QWidget* parent)
    : QFrame(parent), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("reportRow"));
    setStyleSheet(QStringLiteral("#reportRow { background: %1; }").arg(reportRgb(background)));
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
}

void ReportRow::mousePressEvent(QMouseEvent* event)
{
    // Accepted, so that the release comes here too.
    if (m_onTap && event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}

void ReportRow::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that starts here but is let go outside the row does nothing, as with a button.
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        // The action may rebuild the table that holds this row.
        const std::function<void()> tap = m_onTap;
        // Run from a local copy, because the action may destroy the row's own. No member is
        // touched afterwards, and the base class is not called.
        tap();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

// The header is built through newRow() and placeCell() like the data rows, so headings count
// towards the column minimums. It is not counted in m_rowCount, so no automatic line comes before
// the first data row.
ReportTable::ReportTable(QList<ReportColumn> columns, QWidget* parent) : QFrame(parent), m_columns(std::move(columns))
{
    setObjectName(QStringLiteral("reportTable"));
    setStyleSheet(QStringLiteral("#reportTable { background: white; border: 1px solid #E5E7EB; border-radius: 12px; }"));
    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(1, 1, 1, 1);
    m_rows->setSpacing(0);

    ReportRow* header = newRow(0xFFF3F4F6, {});
    header->setObjectName(QStringLiteral("reportHeaderRow"));
    header->setStyleSheet(QStringLiteral("#reportHeaderRow { background: #F3F4F6; border-top-left-radius: 12px; "
                                         "border-top-right-radius: 12px; }"));
    for (int c = 0; c < m_columns.size(); ++c) {
        const ReportColumn& column = m_columns.at(c);
        const QString text = column.onHeaderTap && column.sortArrows ? column.title + QStringLiteral("  ↕") : column.title;
        if (column.onHeaderTap) {
            // A sortable heading is itself a ReportRow inside the header row, which gives it the
            // click handling and the hand cursor.
            auto* cell = new ReportRow(0xFFF3F4F6, column.onHeaderTap, header);
            cell->setObjectName(QStringLiteral("reportHeaderSort"));
            cell->setStyleSheet(QString());
            auto* inner = new QHBoxLayout(cell);
            inner->setContentsMargins(0, 0, 0, 0);
            QLabel* label = reportLabel(text, 12, FontWeight::w700, 0xFF374151, cell);
            label->setObjectName(QStringLiteral("reportHeaderCell"));
            label->setAlignment(Qt::AlignCenter);
            padLabel(label, 12, 8, 12, 8);
            inner->addWidget(label);
            placeCell(header, cell, c);
        } else {
            QLabel* label = reportLabel(text, 12, FontWeight::w700, 0xFF374151, header);
            label->setObjectName(QStringLiteral("reportHeaderCell"));
            label->setAlignment(Qt::AlignCenter);
            padLabel(label, 12, 8, 12, 8);
            placeCell(header, label, c);
        }
    }
    m_rows->addWidget(header);
}

ReportRow* ReportTable::newRow(QRgb background, std::function<void()> onTap)
{
    auto* row = new ReportRow(background, std::move(onTap), this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    return row;
}

// Puts one cell into a row made by newRow(), whose layout is a QHBoxLayout; the cast relies on
// that. Style and padding must be set on the cell beforehand, since its size is measured here.
void ReportTable::placeCell(ReportRow* row, QWidget* cell, int column)
{
    auto* line = static_cast<QHBoxLayout*>(row->layout());
    const double width = column < m_columns.size() ? m_columns.at(column).width : 1.0;
    // A null cell gets an empty widget, so that the columns to its right do not slide left.
    if (!cell)
        cell = new QWidget(row);
    // The cells share the width by the columns' widths alone (their own sizes would move
    // the columns apart from row to row), but no column is narrower than its widest cell:
    // every row of the table gets the same minimum, and a table that does not fit scrolls.
    cell->setSizePolicy(QSizePolicy::Ignored, cell->sizePolicy().verticalPolicy());
    // The style sheet's font and padding count in sizeHint() only once the cell is polished, which
    // would otherwise wait until it is shown.
    cell->ensurePolished();
    if (m_columnCells.size() <= column) {
        m_columnCells.resize(column + 1);
        m_columnMinimum.resize(column + 1, 0);
    }
    m_columnCells[column].append(cell);
    const int wanted = std::max(0, cell->sizeHint().width());
    // Take cells asking for 40, 90 and 60 in one column: the first sets 40, the second raises the
    // minimum to 90 and widens the first, and the third is given 90.
    if (wanted > m_columnMinimum[column]) {
        m_columnMinimum[column] = wanted;
        for (QWidget* sibling : std::as_const(m_columnCells[column]))
            if (sibling)
                sibling->setMinimumWidth(wanted);
    } else {
        cell->setMinimumWidth(m_columnMinimum[column]);
    }
    line->addWidget(cell, reportStretch(width));
}

ReportRow* ReportTable::addRow(const QStringList& cells, QRgb background, std::function<void()> onTap, double textSize,
                               QRgb colour, FontWeight weight)
{
    // Lines go between rows, so the first gets none. A caller that wants its own lines turns this
    // off and uses addLine().
    if (m_autoLines && m_rowCount > 0)
        addLine();
    ReportRow* row = newRow(background, std::move(onTap));
    // The columns lead, not the texts given: with five columns and three texts the last two cells
    // stay empty, and a sixth text would be ignored.
    for (int c = 0; c < m_columns.size(); ++c) {
        QLabel* cell = reportLabel(c < cells.size() ? cells.at(c) : QString(), textSize, weight, colour, row);
        cell->setObjectName(QStringLiteral("reportCell"));
        cell->setAlignment(m_columns.at(c).alignment | Qt::AlignVCenter);
        padLabel(cell, 0, 8, 0, 8);
        placeCell(row, cell, c);
    }
    // The vertical padding of the cells, on the row: every cell of a text row is one line.
    row->layout()->setContentsMargins(0, 16, 0, 16);
    m_rows->addWidget(row);
    ++m_rowCount;
    return row;
}

// Takes ready widgets, which become children of the new row. Widgets past the last column are not
// adopted, so pass no more than there are columns; placeCell() fills in for missing or null ones.
ReportRow* ReportTable::addWidgetRow(const QList<QWidget*>& cells, QRgb background, std::function<void()> onTap)
{
    if (m_autoLines && m_rowCount > 0)
        addLine();
    ReportRow* row = newRow(background, std::move(onTap));
    for (int c = 0; c < m_columns.size(); ++c) {
        QWidget* cell = c < cells.size() ? cells.at(c) : nullptr;
        if (cell)
            cell->setParent(row);
        placeCell(row, cell, c);
    }
    m_rows->addWidget(row);
    ++m_rowCount;
    return row;
}

void ReportTable::addLine()
{
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("reportRowLine"));
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("#reportRowLine { background: #E5E7EB; border: none; }"));
    m_rows->addWidget(line);
}

// Adds the heading, the date field and an empty scroll area from top to bottom, and returns the
// area for the caller to fill. The name "paymentReport" gives the object names
// paymentReportHeader, paymentReportDates and paymentReportBody.
QScrollArea* addReportTop(QVBoxLayout* column, const QString& headerText, const QString& name, std::shared_ptr<DateList> dates,
                          std::function<void(const DateList&)> onChanged, QWidget* screen)
{
    // Asked once, while the screen is being built. On mobile the heading keeps its place in the
    // layout, without text.
    const bool mobile = screenStateOf(screen->parentWidget()) == ScreenState::mobile;
    QLabel* header = reportLabel(mobile ? QString() : headerText, 24, FontWeight::w700, 0xFF111827, screen);
    header->setObjectName(name + QStringLiteral("Header"));
    header->setAlignment(Qt::AlignCenter);
    padLabel(header, 20, 0, 4, 0);
    column->addWidget(header);

    column->addWidget(reportLabel(QStringLiteral("Эхлэх - Дуусах огноо:"), 14, FontWeight::w500, 0xFF374151, screen));
    QirDateFieldSettings settings;
    settings.hintText = QStringLiteral("Огноо сонгох");
    settings.width = 320;
    settings.height = 40;
    settings.radius = 10;
    settings.borderType = DateBorderType::full;
    settings.fieldType = QirDateFieldType::range;
    settings.showPresets = true;
    settings.boxed = true;
    settings.value = std::move(dates);
    settings.onChanged = std::move(onChanged);
    auto* field = new QirDateField(settings, screen);
    field->setObjectName(name + QStringLiteral("Dates"));
    column->addWidget(field, 0, Qt::AlignLeft);

    QScrollArea* area = reportBody(name + QStringLiteral("Body"), screen);
    column->addWidget(area, 1);
    return area;
}

QScrollArea* reportBody(const QString& name, QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setObjectName(name);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    // The bar is as wide as its thumb and a gap: the gap stands between the content's right
    // edge and the thumb, and is there only while the bar is shown.
    area->verticalScrollBar()->setStyleSheet(QStringLiteral("QScrollBar:vertical { width: 16px; margin: 0 0 0 8px; }"));
    return area;
}

// With A and B as days: A alone, or A with an empty second entry, gives A to A; A and B give A to
// B. An empty list or an empty first entry gives nothing, which the caller can take as no choice.
std::optional<std::pair<DateTime, DateTime>> chosenRange(const DateList& dates)
{
    if (dates.isEmpty() || !dates.first())
        return std::nullopt;
    const DateTime from = *dates.first();
    return std::pair{from, dates.size() >= 2 && dates.at(1) ? *dates.at(1) : from};
}

QLabel* reportEmptyText(const QString& text, QWidget* parent)
{
    QLabel* label = reportLabel(text, 14, FontWeight::w400, 0xFF757575, parent);
    label->setObjectName(QStringLiteral("reportEmpty"));
    label->setAlignment(Qt::AlignCenter);
    padLabel(label, 24, 0, 24, 0);
    return label;
}

} // namespace zarv
