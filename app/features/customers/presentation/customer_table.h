#pragma once

#include "foundation/records/sale/customer.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace zarv {

/// The 13 columns shared by the customer table's header and rows: a fixed 48 px number
/// column, eleven columns sharing the rest in proportion to their weights, a fixed 48 px
/// view column. The type and gender columns are never narrower than their widest pill
/// ("Байгууллага", "Эрэгтэй") and the province column never narrower than its longest one-word
/// names ("Улаанбаатар"); the others give way. The table itself is at least kMinWidth
/// wide.
namespace CustomerTableColumns {
struct Column {
    const char* title;
    /// Empty for the number and view columns, which do not sort.
    const char* sortKey;
    /// Fixed width in pixels when above 0, else the flex weight.
    int fixedWidth;
    double flex;
};
/// The whole table in the card of a 1200 px window; a narrower card scrolls it sideways, with
/// its scroll bar in view.
inline constexpr int kMinWidth = 1140;
const QList<Column>& all();
/// Lays `cells` (one per column) out in a row of `width`.
void place(const QList<QWidget*>& cells, int width, int height);
} // namespace CustomerTableColumns

/// The header row: the titles, the sorted column in blue with an arrow (up ascending, down
/// descending); a tap on a title with a sort key calls onSort with it.
class CustomerTableHeader : public QWidget {
    Q_OBJECT
public:
    CustomerTableHeader(QString sortColumn, bool ascending, std::function<void(const QString&)> onSort, QWidget* parent = nullptr);
    /// The title cell of a column, its arrow included ("Нэр ↑").
    QLabel* cell(int column) const { return m_cells.value(column); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(const QString&)> m_onSort;
    QList<QLabel*> m_cells;
};

/// One customer of the table: number (position + 1), display name, kind and gender chips,
/// phone, e-mail, birth date, country, state, street line, masked register number, OP
/// number and the view button "Дэлгэрэнгүй". Odd positions have a light tint.
class CustomerTableRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 52;

    CustomerTableRow(int position, const Customer& customer, const QString& displayName, std::function<void()> onView,
                     QWidget* parent = nullptr);
    /// The texts of the cells, the view column's empty (tests and screenshots).
    QStringList cellTexts() const;
    QToolButton* viewButton() const { return m_view; }
    /// "street" and "street2", the non-empty ones joined by ", ".
    static QString streetLine(const Customer& customer);
    /// A person's "ref", a company's "companyRegistry" ("-" when missing), masked.
    static QString registerCell(const Customer& customer);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int m_position;
    QList<QWidget*> m_cells;
    QToolButton* m_view = nullptr;
};

} // namespace zarv
