#pragma once

#include "features/cart/cart_feature.h"
#include "features/restaurant/domain/restaurant_order_list.h"
#include "foundation/records/sale/table_hive_model.h"
#include "utilities/date_time.h"

#include <QList>
#include <QRgb>
#include <QString>

#include <chrono>
#include <optional>

namespace zarv::restaurant {

/// One row of the order list: an open table cart or a stored restaurant order.
struct OrderEntry {
    QString id{};
    QString displayNo{};
    DateTime time{};
    /// "active", "paid", "closed", "scheduled" or "cancelled".
    QString status{};
    /// "dine_in", "takeaway" or "delivery".
    QString type{};
    double amount = 0.0;
    int itemCount = 0;
    std::optional<QString> tableId{};
    std::optional<QString> tableName{};
    std::optional<QString> customerName{};
    std::optional<QString> notes{};
    bool isLiveCart = false;
    std::optional<RestaurantOrder> order{};

    static OrderEntry fromOrder(const RestaurantOrder& order);
    /// A cart without bill number shows "#" and the first 6 characters of its id; a cart
    /// never edited counts as made `now`.
    static OrderEntry fromCart(const CartState& cart, const QList<TableHiveModelPtr>& tables, const DateTime& now);

    std::chrono::microseconds waitingDuration(const DateTime& now) const;
    /// Only a stored active order can be cancelled from the list.
    bool canCancel() const { return status == QLatin1String("active") && !isLiveCart; }
};

enum class OrderSortMode { newest, oldest, highestAmount, longestWaiting };

/// The rows of the list: first every open cart of a table with lines, then every stored
/// order but the active ones of a table that has such a cart (the cart stands for them).
QList<OrderEntry> buildOrderEntries(const QList<CartRef>& carts, const QList<RestaurantOrder>& orders,
                                    const QList<TableHiveModelPtr>& tables, const DateTime& now);

/// The header figures, over every row whatever the filters.
struct OrderFigures {
    int active = 0;
    int paid = 0;
    int cancelled = 0;
    /// The paid amounts of rows of today's calendar day.
    double todayTakings = 0.0;
};
OrderFigures orderFigures(const QList<OrderEntry>& entries, const DateTime& now);

struct OrderFilter {
    /// 0 all, 1 dine-in, 2 takeaway, 3 delivery.
    int typeIndex = 0;
    std::optional<QString> status{};
    QString search{};
};

/// The rows of `filter`, sorted by `mode`. Ties keep the rows' order (a stable sort), and
/// "now" is taken once for the whole sort.
QList<OrderEntry> applyOrderFilters(QList<OrderEntry> entries, const OrderFilter& filter, OrderSortMode mode, const DateTime& now);

/// "Өнөөдөр", "Өчигдөр" or the day as "yyyy-MM-dd", in local time.
QString orderDateKey(const DateTime& time, const DateTime& now);

struct OrderDayGroup {
    QString key{};
    QList<OrderEntry> rows{};
    double total = 0.0;
};
/// The rows grouped by day, in their order within a day; the newest day first whatever the
/// sort.
QList<OrderDayGroup> groupOrdersByDay(const QList<OrderEntry>& entries, const DateTime& now);

/// "Одоо", "5мн өмнө", "2ц өмнө", "3ө өмнө" (whole units, a future time is "Одоо").
QString waitingText(std::chrono::microseconds waiting);
/// An active row waiting more than 30 whole minutes.
bool isOverdue(const OrderEntry& entry, const DateTime& now);

inline constexpr QRgb kOverdueColour = 0xFFEF5350;
inline constexpr QRgb kWaitingColour = 0xFF9E9E9E;

struct OrderStatusLook {
    QString text;
    QRgb colour;
};
/// The row and summary text of a status with its colour ("Тодорхойгүй", grey, for others).
OrderStatusLook orderStatusLook(const QString& status);
/// The text of a status in the order detail ("paid" reads "Төлбөр төлөгдсөн" there).
OrderStatusLook orderDetailStatusLook(const QString& status);
/// "Эндээ идэх", "Авч явах", "Хүргэлт", else the type itself.
QString orderTypeText(const QString& type);

/// The status chips of the list in their order: the label and the status (none: every one).
struct OrderStatusChip {
    QString label;
    std::optional<QString> status;
};
QList<OrderStatusChip> orderStatusChips();

/// The two letters of a line's tile: the initials of the first two words, or the first
/// two letters of a single word, upper-cased; "?" for a blank name.
QString itemAbbreviation(const QString& name);
/// A booking's end as "5 Jan, 09:05 GMT+8", read from the value's own day and time.
QString bookingEndText(const DateTime& end);

} // namespace zarv::restaurant
