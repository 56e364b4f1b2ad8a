#pragma once

#include "features/appointments/domain/appointment_list_state.h"
#include "features/appointments/presentation/appointment_table_layout.h"

#include <QWidget>

namespace zarv {

/// The header line of the appointment table: 14 titles 46 high, aligned as their columns;
/// four of them on two lines, the second smaller and lighter.
class AppointmentTableHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 46;

    explicit AppointmentTableHeader(QWidget* parent = nullptr);
    /// The title of a column, its two lines joined by "\n".
    static QString title(int column);

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// The line above the orders that share one consolidated invoice: the pill "Нэгтгэсэн
/// нэхэмжлэх", the invoice, its payment customer and code, the members' order numbers, and
/// at the right the total, the status badge and the number of linked orders. No tap action.
class InvoiceGroupHeaderRow : public QWidget {
    Q_OBJECT
public:
    explicit InvoiceGroupHeaderRow(AppointmentGroupHeaderItem item, QWidget* parent = nullptr);

    const AppointmentGroupHeaderItem& item() const { return m_item; }
    /// The first line's texts after the pill, joined by " · ".
    QString firstLineText() const;
    /// The order numbers joined by " • "; empty without them.
    QString orderNumbersText() const;
    QString totalText() const;
    QString countText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppointmentGroupHeaderItem m_item;
};

} // namespace zarv
