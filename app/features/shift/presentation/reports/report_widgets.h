#pragma once

#include "kit/basics/kit_icons.h"
#include "kit/basics/kit_text.h"
#include "kit/controls/qir_date_field.h"
#include "utilities/date_time.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zarv {

/// The badge of a summary card: a kit glyph, or a short text when the kit has no glyph.
struct ReportBadge {
    std::optional<KitIcon> icon{};
    QString glyph{};
    QRgb iconColour = 0xFF1E88E5;
    QRgb background = 0xFFE3F2FD;
};

/// A summary card of the report screens: label, badge, value in large bold type and an
/// optional line below it.
struct ReportCardData {
    QString title{};
    QString value{};
    QString subtitle{};
    ReportBadge badge{};
    /// White text on this background instead of the white card.
    std::optional<QRgb> highlight{};
};

/// A row of equal cards ("reportCard" each, the value "reportCardValue") that wraps into
/// further rows where the cards do not fit side by side.
QWidget* reportCardRow(const QList<ReportCardData>& cards, int gap, QWidget* parent = nullptr);

/// Holds `content` (a report table) that may be wider than its room: it scrolls sideways on
/// its own, so that the rest of the report keeps to the width it is shown in. It is as high
/// as the content, and its scroll bar while it shows one ("reportTableScroll").
QScrollArea* sidewaysScroll(QWidget* content, QWidget* parent = nullptr);

/// Pads a label by the style sheet (top, right, bottom, left); the application's style
/// sheet would undo contents margins.
void padLabel(QLabel* label, int top, int right, int bottom, int left);

/// A label of the report screens.
QLabel* reportLabel(const QString& text, double size, FontWeight weight, QRgb colour, QWidget* parent = nullptr);

/// A column of a report table: header text, relative width, cell alignment and an
/// optional action of a tap on its header, which shows the up-and-down arrows after its text
/// unless `sortArrows` is off.
struct ReportColumn {
    QString title{};
    double width = 1.0;
    Qt::Alignment alignment = Qt::AlignHCenter;
    std::function<void()> onHeaderTap{};
    bool sortArrows = true;
};

/// A row of a report table: cells side by side sharing the width by the columns' widths.
/// A tap anywhere on it runs its action.
class ReportRow : public QFrame {
    Q_OBJECT
public:
    ReportRow(QRgb background, std::function<void()> onTap, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onTap;
};

/// The white table box of the report screens: a grey header row, then the rows added,
/// thin lines between them. Cells are 13-point text padded 8 by 16. Each column is at
/// least as wide as its widest cell (a wider table than its room scrolls).
class ReportTable : public QFrame {
    Q_OBJECT
public:
    explicit ReportTable(QList<ReportColumn> columns, QWidget* parent = nullptr);

    /// A row of text cells; returns the row ("reportRow").
    ReportRow* addRow(const QStringList& cells, QRgb background = 0xFFFFFFFF, std::function<void()> onTap = {},
                      double textSize = 13, QRgb colour = 0xFF212121, FontWeight weight = FontWeight::w400);
    /// A row of widgets (one per column, null for an empty cell).
    ReportRow* addWidgetRow(const QList<QWidget*>& cells, QRgb background = 0xFFFFFFFF, std::function<void()> onTap = {});
    /// A thin line across the table.
    void addLine();
    /// Whether addRow and addWidgetRow put a line before every row after the first (on by
    /// default); with it off the caller places the lines.
    void setAutoLines(bool on) { m_autoLines = on; }

    const QList<ReportColumn>& columns() const { return m_columns; }

private:
    ReportRow* newRow(QRgb background, std::function<void()> onTap);
    void placeCell(ReportRow* row, QWidget* cell, int column);

    QList<ReportColumn> m_columns;
    /// Each column's cells, and the width of its widest cell.
    QList<QList<QPointer<QWidget>>> m_columnCells;
    QList<int> m_columnMinimum;
    QVBoxLayout* m_rows;
    int m_rowCount = 0;
    bool m_autoLines = true;
};

/// The vertical scrolling body of a report named `name`: frameless, its content as wide as
/// the view, and its scroll bar's thumb kept 8 px clear of the cards and tables beside it.
QScrollArea* reportBody(const QString& name, QWidget* parent);

/// The top of a date-range report screen, added to `column`: the centred header in large
/// bold type (`headerText`, empty on a mobile-class window), the label "Эхлэх - Дуусах
/// огноо:" above the range date field bound to `dates`, and the scrolling body, returned.
/// `name` prefixes the object names ("<name>Header", "<name>Dates", "<name>Body").
QScrollArea* addReportTop(QVBoxLayout* column, const QString& headerText, const QString& name, std::shared_ptr<DateList> dates,
                          std::function<void(const DateList&)> onChanged, QWidget* screen);

/// The range a date field's choice stands for: the first date to the second, or to the
/// first while the second is not chosen; nothing for an empty choice.
std::optional<std::pair<DateTime, DateTime>> chosenRange(const DateList& dates);

/// The centred grey text of an empty report ("reportEmpty").
QLabel* reportEmptyText(const QString& text, QWidget* parent = nullptr);

} // namespace zarv
