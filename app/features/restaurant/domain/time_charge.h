#pragma once

#include "features/cart/cart_feature.h"
#include "foundation/records/catalogue/item_model.h"
#include "foundation/records/sale/table_hive_model.h"
#include "foundation/records/system/info_model.h"
#include "utilities/date_time.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace zarv::restaurant {

// The time charge of a time-charged table: a "paid" table whose clock runs (`timer`), with a
// rate of `timeRate` minutes per period and a catalogue item standing for one period
// (`inventoryItemId`), holds one line of that item in its cart. Its quantity is the number of
// periods started since the clock began; it counts as sent (it never goes on a kitchen
// ticket) and is brought up to date at every time-item tick, before a bill and before
// payment.
//
// When the order leaves the table (a move or a merge) its time line goes with it, brought up
// to the moment of the move and then kept as it is: its status becomes "done" (still sent),
// and no table's clock updates or removes it any more. The table it left starts afresh.

/// The periods started between `start` and `now` at `rateMinutes` a period: ⌈elapsed / rate⌉,
/// at least 1 once the clock runs; 0 for a rate of 0 or less.
qint64 startedPeriods(const DateTime& start, qint64 rateMinutes, const DateTime& now);

/// The charge of a table now: its item, the periods and the amount (periods × the item's
/// price, rounded to 8 decimals).
struct TimeCharge {
    std::shared_ptr<ItemModel> item{};
    qint64 periods = 0;
    double amount = 0;
};
/// The charge of `table`, or none when it is not a running time-charged table with a rate
/// above 0 and an item found by `findItem`.
std::optional<TimeCharge> timeChargeOf(const TableHiveModel& table, const DateTime& now,
                                       const std::function<std::shared_ptr<ItemModel>(const QString&)>& findItem);

/// `lines` with the time line of `itemPk` brought to `charge` (replacing every line of that
/// item in the place of the first; appended when there was none), or without any line of
/// that item when there is no charge. None when nothing changes. The new line's taxes are
/// split with `info`.
std::optional<QList<CartItemModel>> linesWithTimeCharge(const QList<CartItemModel>& lines, const QString& itemPk,
                                                       const std::optional<TimeCharge>& charge,
                                                       const std::optional<InfoModel>& info);

/// The status of a time line carried away from its table: sent, and no table's running line.
inline constexpr QLatin1StringView kCarriedTimeLineStatus("done");

/// Brings the time line of the cart of table `tableKey` up to date; true when the cart
/// changed. A table without cart is left alone.
bool applyTimeCharge(CartBH& carts, const QString& tableKey, const TableHiveModel& table, const DateTime& now,
                     const std::function<std::shared_ptr<ItemModel>(const QString&)>& findItem,
                     const std::optional<InfoModel>& info);

/// Brings the time line of the cart of table `tableKey` up to `now` and keeps it as a carried
/// line (kCarriedTimeLineStatus), for the order that is about to leave the table; true when
/// the cart changed.
bool carryTimeCharge(CartBH& carts, const QString& tableKey, const TableHiveModel& table, const DateTime& now,
                     const std::function<std::shared_ptr<ItemModel>(const QString&)>& findItem,
                     const std::optional<InfoModel>& info);

} // namespace zarv::restaurant
