/*
 * Keeps the list of local restaurant orders in step with their box and converts between stored
 * records and the orders the screens use. An operation first publishes a loading state with the
 * error cleared, then works on the box, and publishes a second state with the outcome. Creating
 * and deleting change the box first and the list only when that succeeded, so a failure leaves the
 * listed orders as they were. The coroutines await nothing and therefore run to their end within
 * the call.
 */
#include "features/restaurant/domain/restaurant_order_list.h"

#include "backend/storage/storage_service.h"
#include "foundation/runtime/service_locator.h"
#include "utilities/clock.h"

#include <QRandomGenerator>

namespace zarv::restaurant {

namespace {

/// The stored texts of the statuses and types, in their enumerations' order.
constexpr std::pair<OrderStatus, const char*> kStatusNames[] = {
    {OrderStatus::active, "active"},       {OrderStatus::paid, "paid"},           {OrderStatus::closed, "closed"},
    {OrderStatus::scheduled, "scheduled"}, {OrderStatus::cancelled, "cancelled"},
};
// The first entry of each table doubles as the fallback in both directions, so reordering the
// entries changes how unknown texts are read.
constexpr std::pair<OrderType, const char*> kTypeNames[] = {
    {OrderType::dineIn, "dine_in"}, {OrderType::takeaway, "takeaway"}, {OrderType::delivery, "delivery"}};

/// The value named `text`, else the first of the table.
template<typename E, std::size_t N>
E valueNamed(const std::pair<E, const char*> (&names)[N], const QString& text)
{
    // The comparison is exact and case-sensitive: "paid" gives paid, but "Paid" falls through to
    // the first entry, active.
    for (const auto& [value, name] : names)
        if (text == QLatin1String(name))
            return value;
    return names[0].first;
}

template<typename E, std::size_t N>
QString nameOf(const std::pair<E, const char*> (&names)[N], E value)
{
    for (const auto& [candidate, name] : names)
        if (candidate == value)
            return QString::fromLatin1(name);
    // Reached only by a value that has no entry, such as an enumerator added without extending the
    // table.
    return QString::fromLatin1(names[0].second);
}

} // namespace

OrderStatus orderStatusFromString(const QString& text)
{
    return valueNamed(kStatusNames, text);
}

QString orderStatusName(OrderStatus status)
{
    return nameOf(kStatusNames, status);
}

OrderType orderTypeFromString(const QString& text)
{
    return valueNamed(kTypeNames, text);
}

QString orderTypeName(OrderType type)
{
    return nameOf(kTypeNames, type);
}

// Unknown status and type texts are lost here: a record with an unlisted status becomes active,
// and converting it back writes "active".
RestaurantOrder RestaurantOrder::fromHiveModel(const zarv::RestaurantOrder& stored)
{
    RestaurantOrder order;
    order.id = stored.id;
    order.billNo = stored.displayBillNo();
    order.orderedDate = stored.orderedDate;
    order.status = orderStatusFromString(stored.status);
    order.type = orderTypeFromString(stored.type);
    order.items = stored.items;
    order.totalAmount = stored.totalAmount;
    order.customer = stored.customer;
    order.customerCount = stored.customerCount;
    order.shippingAddress = stored.shippingAddress;
    order.notes = stored.notes;
    order.trackingNumber = stored.trackingNumber;
    order.createdAt = stored.createdAt;
    order.updatedAt = stored.updatedAt;
    order.endDate = stored.endDate;
    if (stored.table) {
        // No store key is passed, so the id is the table's own pk, or empty when it has none.
        order.table = RestaurantTable::fromHiveModel(*stored.table);
        // With an empty id tablePk stays unset. An unset value equals no text, not even an empty
        // one, so deleteOrdersByTableId cannot match such an order.
        if (!order.table->id.isEmpty())
            order.tablePk = order.table->id;
    }
    return order;
}

// The table is not carried over: neither `table` nor `tablePk` reaches the record, and a caller
// that needs it must set stored.table itself, as createOrder does.
zarv::RestaurantOrder RestaurantNotifier::convertToHiveOrder(const RestaurantOrder& order)
{
    zarv::RestaurantOrder stored;
    stored.id = order.id;
    stored.orderedDate = order.orderedDate;
    stored.status = orderStatusName(order.status);
    stored.type = orderTypeName(order.type);
    stored.endDate = order.endDate;
    stored.customer = order.customer;
    stored.items = order.items;
    stored.totalAmount = order.totalAmount;
    stored.shippingAddress = order.shippingAddress;
    stored.trackingNumber = order.trackingNumber;
    stored.notes = order.notes;
    // The record gets both times even when the order lacks them; the order date stands in.
    stored.createdAt = order.createdAt.value_or(order.orderedDate);
    stored.updatedAt = order.updatedAt.value_or(order.orderedDate);
    stored.billNo = order.billNo;
    stored.customerCount = order.customerCount;
    return stored;
}

RestaurantNotifier::RestaurantNotifier(std::shared_ptr<StorageService> storage)
    : Notifier(RestaurantState{}), m_storage(getIt.require(std::move(storage)))
{
    loadOrders();
}

void RestaurantNotifier::setLoading(bool loading)
{
    RestaurantState next = state();
    next.isLoading = loading;
    setState(next);
}

void RestaurantNotifier::setError(const std::optional<QString>& error)
{
    // Passing nullopt clears the error; the loading flag and the orders stay untouched.
    RestaurantState next = state();
    next.error = error;
    setState(next);
}

void RestaurantNotifier::loadOrders()
{
    RestaurantState next = state();
    next.isLoading = true;
    next.error.reset();
    setState(next);
    // Taken again after publishing, so that a change a listener made to the state in the meantime
    // is not overwritten by the older copy.
    next = state();
    const auto box = m_storage ? m_storage->restaurantOrderBox() : nullptr;
    if (!box || !box->isOpen()) {
        // Only the error is set, so the orders loaded earlier remain listed.
        next.error = QStringLiteral("Error loading orders: the box \"restaurant_order\" is not open");
    } else {
        QList<RestaurantOrder> orders;
        for (const zarv::RestaurantOrder& stored : box->values())
            orders.append(RestaurantOrder::fromHiveModel(stored));
        next.orders = orders;
    }
    next.isLoading = false;
    setState(next);
}

QString RestaurantNotifier::generateUniqueOrderId() const
{
    const auto box = m_storage ? m_storage->restaurantOrderBox() : nullptr;
    // Looks in the list as well as in the box, so listed orders are still respected when there is
    // no box.
    const auto taken = [&](const QString& id) {
        if (box && box->contains(BoxKey(id)))
            return true;
        return std::any_of(state().orders.begin(), state().orders.end(), [&](const RestaurantOrder& o) { return o.id == id; });
    };
    for (;;) {
        // The two numbers are joined as text and the second is not padded: 1700000000000 and 42
        // give "170000000000042", while 7 gives a text one digit shorter. Ids compared as numbers
        // therefore do not follow the order of creation.
        const QString id = QString::number(Clock::instance().now().millisecondsSinceEpoch()) +
                           QString::number(QRandomGenerator::global()->bounded(1000));
        if (!taken(id))
            return id;
    }
}

QCoro::Task<> RestaurantNotifier::createOrder(qint64 guestCount, std::optional<QString> notes,
                                              std::optional<TableHiveModel> table, std::optional<QString> tableId)
{
    RestaurantState next = state();
    next.isLoading = true;
    next.error.reset();
    setState(next);

    // Drawn before the order is built, because the same text serves as the order's id, as the tail
    // of its bill number and as its key in the box.
    const QString id = generateUniqueOrderId();
    const DateTime now = Clock::instance().now();
    RestaurantOrder order;
    order.id = id;
    order.billNo = QStringLiteral("BILL-") + id;
    order.orderedDate = now;
    order.status = OrderStatus::scheduled;
    order.type = OrderType::dineIn;
    order.customerCount = guestCount;
    order.notes = notes;
    order.createdAt = now;
    order.updatedAt = now;
    zarv::RestaurantOrder stored = convertToHiveOrder(order);
    if (table) {
        // The copy is named by the table's id, so a table kept under its store key is found too.
        TableHiveModel copy = *table;
        // The table's own pk wins and `tableId` only fills a gap. A table without pk and a
        // `tableId` of "7" is stored with pk "7", which becomes the order's tablePk and is what
        // deleteOrdersByTableId compares.
        if (!copy.pk && tableId && !tableId->isEmpty())
            copy.pk = tableId;
        stored.table = copy;
        // Rebuilt from the record, so the listed order gets its `table` and `tablePk` by the same
        // route as after a reload.
        order = RestaurantOrder::fromHiveModel(stored);
    }

    next = state();
    const auto box = m_storage ? m_storage->restaurantOrderBox() : nullptr;
    // A missing box is turned into an ordinary store failure, so both cases share the error branch
    // below.
    const StoreStatus written = box ? box->put(BoxKey(id), stored)
                                    : StoreStatus(failure(StoreError{StoreErrorKind::boxClosed, QStringLiteral("restaurant_order"), std::nullopt}));
    // After a failed write the order is neither listed nor made current, and the previous current
    // order stays.
    if (!written) {
        next.error = QStringLiteral("Error creating order: ") + written.error().message;
    } else {
        next.orders.append(order);
        next.currentOrder = order;
    }
    next.isLoading = false;
    setState(next);
    co_return;
}

QCoro::Task<> RestaurantNotifier::deleteOrder(QString id)
{
    RestaurantState next = state();
    next.isLoading = true;
    next.error.reset();
    setState(next);
    next = state();
    const auto box = m_storage ? m_storage->restaurantOrderBox() : nullptr;
    const StoreStatus removed = box ? box->remove(BoxKey(id))
                                    : StoreStatus(failure(StoreError{StoreErrorKind::boxClosed, QStringLiteral("restaurant_order"), std::nullopt}));
    if (!removed) {
        next.error = QStringLiteral("Error deleting order: ") + removed.error().message;
    } else {
        next.orders.removeIf([&](const RestaurantOrder& o) { return o.id == id; });
        // currentOrder is a separate copy, so removing the order from the list would leave it
        // behind.
        if (next.currentOrder && next.currentOrder->id == id)
            next.currentOrder.reset();
    }
    next.isLoading = false;
    setState(next);
    co_return;
}

QCoro::Task<> RestaurantNotifier::deleteOrdersByTableId(QString tableId)
{
    RestaurantState next = state();
    next.isLoading = true;
    next.error.reset();
    setState(next);
    next = state();
    // The keys come from the loaded list, not from the box: a booking that is stored but not
    // listed is not removed. The status test spares the table's paid and cancelled orders.
    QList<BoxKey> keys;
    for (const RestaurantOrder& order : next.orders)
        if (order.status == OrderStatus::scheduled && order.tablePk == tableId)
            keys.append(BoxKey(order.id));
    const auto box = m_storage ? m_storage->restaurantOrderBox() : nullptr;
    // No matching order counts as success without asking the box, so a table without bookings
    // reports no error even when the box is missing.
    const StoreStatus removed = keys.isEmpty() ? StoreStatus{}
                                : box      ? box->removeMany(keys)
                                           : StoreStatus(failure(StoreError{StoreErrorKind::boxClosed, QStringLiteral("restaurant_order"), std::nullopt}));
    if (!removed) {
        next.error = QStringLiteral("Failed to delete orders: ") + removed.error().message;
    } else {
        // Filters by the collected keys rather than by table and status again, so exactly the
        // orders removed from the box leave the list.
        next.orders.removeIf([&](const RestaurantOrder& o) { return keys.contains(BoxKey(o.id)); });
        if (next.currentOrder && keys.contains(BoxKey(next.currentOrder->id)))
            next.currentOrder.reset();
    }
    next.isLoading = false;
    setState(next);
    co_return;
}

const NotifierProvider<RestaurantNotifier> restaurantNotifierProvider(
    [](ProviderScope&) { return std::make_shared<RestaurantNotifier>(); });

} // namespace zarv::restaurant
