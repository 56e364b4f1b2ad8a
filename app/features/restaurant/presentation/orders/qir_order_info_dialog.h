#pragma once

#include "foundation/records/sale/restaurant_order.h"

#include <QWidget>

namespace zarv::restaurant {

/// One stored restaurant order, read-only: its status, times, guests, contact, notes,
/// waiter, table and type, and (except for a table booking) its lines with the total. Each
/// line shows its quantity and its own amount, so the lines add up to the total.
class QirOrderInfoDialog : public QWidget {
    Q_OBJECT
public:
    explicit QirOrderInfoDialog(zarv::RestaurantOrder order, QWidget* parent = nullptr);

    /// The label-value rows in order, as shown.
    QList<QPair<QString, QString>> detailRows() const { return m_rows; }

private:
    zarv::RestaurantOrder m_order;
    QList<QPair<QString, QString>> m_rows;
};

} // namespace zarv::restaurant
