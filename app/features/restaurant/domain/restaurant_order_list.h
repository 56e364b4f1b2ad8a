#pragma once

#include "features/restaurant/domain/restaurant_table.h"
#include "foundation/notifiers/notifier.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/records/sale/cart_item_model.h"
#include "foundation/records/sale/pos_customer_model.h"
#include "foundation/records/sale/restaurant_order.h"

#include <QList>
#include <QString>

#include <qcorotask.h>

#include <memory>
#include <optional>

namespace zarv {
class StorageService;
}

namespace zarv::restaurant {

using OrderStatus = RestaurantOrderStatus;
using OrderType = RestaurantOrderType;

/// "active", "paid", "closed", "scheduled", "cancelled": exactly these texts give their status,
/// every other text active.
OrderStatus orderStatusFromString(const QString& text);
QString orderStatusName(OrderStatus status);
/// "dine_in", "takeaway", "delivery"; any other text reads as dine-in.
OrderType orderTypeFromString(const QString& text);
QString orderTypeName(OrderType type);

/// An order as the restaurant screens work with it, converted from its stored record.
struct RestaurantOrder {
    QString id{};
    QString billNo{};
    DateTime orderedDate{};
    OrderStatus status = OrderStatus::active;
    OrderType type = OrderType::dineIn;
    QList<CartItemModel> items{};
    double totalAmount = 0.0;
    /// The id of the table the order was stored with, when it names one.
    std::optional<QString> tablePk{};
    std::optional<PosCustomerModel> customer{};
    std::optional<qint64> customerCount{};
    std::optional<QString> shippingAddress{};
    std::optional<QString> notes{};
    std::optional<QString> trackingNumber{};
    std::optional<DateTime> createdAt{};
    std::optional<DateTime> updatedAt{};
    std::optional<DateTime> endDate{};
    std::optional<RestaurantTable> table{};

    bool operator==(const RestaurantOrder&) const = default;

    static RestaurantOrder fromHiveModel(const zarv::RestaurantOrder& stored);
};

struct RestaurantState {
    bool isLoading = false;
    std::optional<QString> error{};
    QList<RestaurantOrder> orders{};
    std::optional<RestaurantOrder> currentOrder{};
    bool operator==(const RestaurantState&) const = default;
};

/// The local restaurant orders of the box "restaurant_order": the scheduled orders of bookings,
/// the paid and the cancelled table orders. Every operation reports its failure through the
/// state's error and never throws. UI thread only.
class RestaurantNotifier : public Notifier<RestaurantState> {
public:
    /// Loads the orders at once.
    explicit RestaurantNotifier(std::shared_ptr<StorageService> storage = nullptr);

    /// Reloads the whole list from the store.
    void loadOrders();
    void setLoading(bool loading);
    void setError(const std::optional<QString>& error);

    /// Stores the scheduled dine-in order of a booking (no lines, total 0) and appends it as the
    /// current order. `table` is the booked table: the order carries a copy of it, named by the
    /// table's id, so that cancelling the booking finds its order.
    QCoro::Task<> createOrder(qint64 guestCount, std::optional<QString> notes,
                              std::optional<TableHiveModel> table = std::nullopt,
                              std::optional<QString> tableId = std::nullopt);
    QCoro::Task<> deleteOrder(QString id);
    /// Removes the scheduled orders of the table `tableId` (the bookings) from the store and
    /// the list; the paid and cancelled records stay.
    QCoro::Task<> deleteOrdersByTableId(QString tableId);

    /// The current time in milliseconds followed by a random number from 0 to 999; drawn again
    /// while an order with that id is stored or listed.
    QString generateUniqueOrderId() const;

    static zarv::RestaurantOrder convertToHiveOrder(const RestaurantOrder& order);

private:
    std::shared_ptr<StorageService> m_storage;
};

extern const NotifierProvider<RestaurantNotifier> restaurantNotifierProvider;

} // namespace zarv::restaurant
