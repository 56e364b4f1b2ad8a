#pragma once

#include "foundation/records/sale/transaction_sync_hive_model.h"
#include "utilities/date_time.h"

#include <QList>
#include <QString>

#include <optional>

namespace zarv {

/// One day of a sales list: its "yyyy-MM-dd" text and the positions (into the full list) of
/// its records, in list order.
struct TxnDayGroup {
    QString day;
    QList<qsizetype> positions;

    bool operator==(const TxnDayGroup&) const = default;
};

/// Which time a list reads from a record.
enum class TxnDateKind {
    /// A synced sale: its "date" text as stored ("yyyy-MM-dd HH:mm:ss"), local time.
    stored,
    /// A failed sale: whole epoch seconds, shown in local time like the synced sales, so
    /// that one sale shows the same time in both lists.
    epochSeconds,
};

/// The time of `record` as its list shows it; nothing when its date is absent or does not
/// read.
std::optional<DateTime> txnListTime(const TransactionSyncHiveModel& record, TxnDateKind kind);
/// "HH:mm" of txnListTime; "" without one.
QString txnTileTime(const TransactionSyncHiveModel& record, TxnDateKind kind);
/// The names of the record's lines that have one, joined by ", ".
QString txnLineNames(const TransactionSyncHiveModel& record);
/// A copy of a failed record whose date is shown as "yyyy-MM-dd HH:mm:ss" at UTC+8; the
/// record itself when its date is absent or not whole seconds.
TransactionSyncHiveModel withFormattedFailedDate(const TransactionSyncHiveModel& record);

/// Whether `record` passes the search `query` (already lower-cased): empty passes all;
/// otherwise the query occurs in the line names, the total as money or the date text, in
/// lower case (a failed sale's date as shown, "yyyy-MM-dd HH:mm:ss" at UTC+8).
bool txnMatchesQuery(const TransactionSyncHiveModel& record, const QString& query, TxnDateKind kind = TxnDateKind::stored);

/// The records of `records` that have a readable time, grouped by day, the newest day first
/// and each day in list order; days without a record passing `query` are left out. Sorting
/// the day texts is a strict order (each day is one group), and ties within a day keep the
/// list order.
QList<TxnDayGroup> groupTxnsByDay(const QList<TransactionSyncHiveModel>& records, TxnDateKind kind, const QString& query = {});

} // namespace zarv
