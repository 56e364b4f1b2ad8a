/*
 * Builds order records from an ended table cart or a new booking, and reads their stored texts
 * back into enums. paid and cancelled both go through endedTableOrder and differ only in the
 * status and id prefix they pass, while booking fills an order directly. The factories just return
 * a record; storing it is left to the caller.
 */
#include "foundation/records/sale/restaurant_order.h"

#include "utilities/clock.h"

#include <QRandomGenerator>

namespace zarv {

namespace {

std::optional<RestaurantOrder> endedTableOrder(const TableOrderCart& cart, const QString& status,
                                               const QString& idPrefix)
{
    if (cart.lines.isEmpty())
        return std::nullopt;
    // Read once, so endDate, updatedAt and a generated id all carry the same instant.
    const DateTime now = Clock::instance().now();
    // A cart with no known last change counts as taken now, so its orderedDate equals its endDate.
    const DateTime taken = cart.lastChanged.value_or(now);
    RestaurantOrder order{
        .id = cart.id,
        .orderedDate = taken,
        .status = status,
        .type = QStringLiteral("dine_in"),
        .endDate = now,
        .customer = cart.customer,
        .items = cart.lines,
        .totalAmount = cart.totalAmount,
        .createdAt = taken,
        .updatedAt = now,
        .table = cart.table,
    };
    if (order.id.isEmpty())
        order.id = idPrefix + QString::number(now.millisecondsSinceEpoch());
    // Needs the final id, so it runs after the fallback above: a paid cart with neither id nor
    // bill number at millisecond 1700000000000 gets "paid_1700000000000" for both.
    order.billNo = cart.billNo.isEmpty() ? order.id : cart.billNo;
    return order;
}

} // namespace

RestaurantOrderStatus RestaurantOrder::statusKind() const
{
    if (status == QLatin1String("paid"))
        return RestaurantOrderStatus::paid;
    if (status == QLatin1String("closed"))
        return RestaurantOrderStatus::closed;
    if (status == QLatin1String("scheduled"))
        return RestaurantOrderStatus::scheduled;
    if (status == QLatin1String("cancelled"))
        return RestaurantOrderStatus::cancelled;
    // Also the path for "active" itself, which has no test of its own; the comparisons are
    // case-sensitive, so "Paid" lands here too.
    return RestaurantOrderStatus::active;
}

RestaurantOrderType RestaurantOrder::typeKind() const
{
    if (type == QLatin1String("takeaway"))
        return RestaurantOrderType::takeaway;
    if (type == QLatin1String("delivery"))
        return RestaurantOrderType::delivery;
    return RestaurantOrderType::dineIn;
}

QString RestaurantOrder::displayBillNo() const
{
    return billNo.value_or(QStringLiteral("BILL-") + id);
}

RestaurantOrder RestaurantOrder::booking(qint64 guests, const std::optional<QString>& note)
{
    const DateTime now = Clock::instance().now();
    // bounded(1000) excludes 1000 and the number is not padded: 1700000000000 with 42 gives
    // "170000000000042".
    const QString id = QString::number(now.millisecondsSinceEpoch())
                       + QString::number(QRandomGenerator::global()->bounded(1000));
    return RestaurantOrder{
        .id = id,
        .orderedDate = now,
        .status = QStringLiteral("scheduled"),
        .type = QStringLiteral("dine_in"),
        .totalAmount = 0.0,
        .notes = note,
        .createdAt = now,
        .updatedAt = now,
        .billNo = QStringLiteral("BILL-") + id,
        .customerCount = guests,
    };
}

std::optional<RestaurantOrder> RestaurantOrder::paid(const TableOrderCart& cart)
{
    return endedTableOrder(cart, QStringLiteral("paid"), QStringLiteral("paid_"));
}

std::optional<RestaurantOrder> RestaurantOrder::cancelled(const TableOrderCart& cart)
{
    return endedTableOrder(cart, QStringLiteral("cancelled"), QStringLiteral("cancelled_"));
}

nlohmann::ordered_json RestaurantOrder::toJson() const
{
    return records::writeJson(*this);
}

QString RestaurantOrder::toString() const
{
    return records::text(*this);
}

bool RestaurantOrder::operator==(const RestaurantOrder& other) const
{
    return records::equalContent(*this, other);
}

size_t RestaurantOrder::recordHash(size_t seed) const
{
    // Pairs with equalContent above: equal orders must hash alike, so the two have to change
    // together.
    return records::hashContent(*this, seed);
}

} // namespace zarv
