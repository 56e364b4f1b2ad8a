#pragma once

#include "foundation/records/record.h"
#include "foundation/records/sale/cart_item_model.h"
#include "foundation/records/sale/pos_customer_model.h"
#include "foundation/records/sale/table_hive_model.h"

#include <QString>

#include <optional>

namespace zarv {

/// How the restaurant screens read a stored order's `status`: a text outside the five known
/// ones counts as active.
enum class RestaurantOrderStatus { active, paid, closed, scheduled, cancelled };
/// How they read its `type`: a text outside the three known ones counts as dine-in.
enum class RestaurantOrderType { dineIn, takeaway, delivery };

/// The table cart a paid or cancelled order is made from, as it is at that moment.
struct TableOrderCart {
    /// The cart's id; may be empty.
    QString id{};
    /// The cart's last change, when known.
    std::optional<DateTime> lastChanged{};
    QList<CartItemModel> lines{};
    /// The cart's customer when it is a POS customer.
    std::optional<PosCustomerModel> customer{};
    double totalAmount = 0.0;
    /// The cart's bill number; may be empty.
    QString billNo{};
    /// The stored table the order was taken at (the first one whose `pk` is the cart's table
    /// id); copied into the order as it is now.
    std::optional<TableHiveModel> table{};
};

/// The local record of a restaurant order: a booking made for a table, a table order that
/// was paid, or one that was cancelled. Box "restaurant_order" under its `id`, record type
/// 73; it has a JSON writer and no reader.
///
/// A value record: two orders are equal when they hold the same data, their cart lines and
/// their table compared by content too, so an order read back from the store equals the
/// order written.
struct RestaurantOrder {
    QString id{};
    /// When the order was taken.
    DateTime orderedDate{};
    /// "active", "paid", "closed", "scheduled" or "cancelled" (see statusKind).
    QString status{};
    /// "dine_in", "takeaway" or "delivery" (see typeKind).
    QString type{};
    /// When the order ended (payment or cancellation).
    std::optional<DateTime> endDate{};
    std::optional<PosCustomerModel> customer{};
    QList<CartItemModel> items{};
    double totalAmount = 0.0;
    std::optional<QString> shippingAddress{};
    std::optional<QString> trackingNumber{};
    /// Free note; for a booking, the note typed in the booking dialog.
    std::optional<QString> notes{};
    DateTime createdAt{};
    DateTime updatedAt{};
    /// A copy of the table the order was taken at, as it was when the order was stored.
    std::optional<TableHiveModel> table{};
    /// Readers use displayBillNo, which stands in for an absent one.
    std::optional<QString> billNo{};
    /// Number of guests.
    std::optional<qint64> customerCount{};

    ZARV_RECORD_BASE(RestaurantOrder)
    static constexpr int storeTypeId = 73;
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(id, 0, "id"),
            ZARV_FIELD(orderedDate, 1, "orderedDate"),
            ZARV_FIELD(status, 2, "status"),
            ZARV_FIELD(type, 3, "type"),
            ZARV_FIELD(endDate, 4, "endDate"),
            ZARV_FIELD(customer, 5, "customer"),
            ZARV_FIELD(items, 6, "items"),
            ZARV_FIELD(totalAmount, 7, "totalAmount"),
            ZARV_FIELD(shippingAddress, 8, "shippingAddress"),
            ZARV_FIELD(trackingNumber, 9, "trackingNumber"),
            ZARV_FIELD(notes, 10, "notes"),
            ZARV_FIELD(createdAt, 11, "createdAt"),
            ZARV_FIELD(updatedAt, 12, "updatedAt"),
            ZARV_FIELD(table, 13, "table"),
            ZARV_FIELD(billNo, 14, "billNo"),
            ZARV_FIELD(customerCount, 15, "customerCount"),
        };
    }

    /// Every key in table order, absent fields as null, date-times as ISO 8601 text.
    nlohmann::ordered_json toJson() const;
    QString toString() const;
    bool operator==(const RestaurantOrder& other) const;
    size_t recordHash(size_t seed) const;
    friend size_t qHash(const RestaurantOrder& order, size_t seed = 0) { return order.recordHash(seed); }

    RestaurantOrderStatus statusKind() const;
    RestaurantOrderType typeKind() const;
    /// `billNo`, or "BILL-" followed by `id` when it is absent.
    QString displayBillNo() const;

    /// A booking of a table for `guests` guests, made now: a "scheduled" dine-in order
    /// without lines or amount, with the booking note, under an id of the current time in
    /// milliseconds followed by a random number from 0 to 999, billed as "BILL-" + id.
    static RestaurantOrder booking(qint64 guests, const std::optional<QString>& note);
    /// The record of a paid table order, ended now: the cart's lines, customer, amount and
    /// table; the cart's id (or "paid_" + the current milliseconds) and bill number (or the
    /// id). Nothing for a cart without lines.
    static std::optional<RestaurantOrder> paid(const TableOrderCart& cart);
    /// As paid, for a cancelled table order ("cancelled_" + the current milliseconds when the
    /// cart has no id).
    static std::optional<RestaurantOrder> cancelled(const TableOrderCart& cart);
};

} // namespace zarv
