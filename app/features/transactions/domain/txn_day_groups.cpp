/*
 * Turns stored sales into what a sales list shows: a time, the joined line names and day groups.
 * txnListTime is the base, since the tile time, the formatted failed date and the grouping read a
 * record's date through it. The groups hold positions instead of copies, so they are valid just
 * for the list they were made from.
 */
#include "features/transactions/domain/txn_day_groups.h"

#include "utilities/format.h"
#include "utilities/qir_utils.h"

#include <QMap>

#include <algorithm>

namespace zarv {

std::optional<DateTime> txnListTime(const TransactionSyncHiveModel& record, TxnDateKind kind)
{
    if (!record.date)
        return std::nullopt;
    if (kind == TxnDateKind::stored)
        return DateTime::parse(*record.date);
    bool ok = false;
    const qint64 seconds = record.date->trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    // The text must be whole seconds: "1700000000" becomes 1700000000000 ms, while "1.5" was
    // refused above.
    return DateTime::fromMillisecondsSinceEpoch(seconds * 1000);
}

QString txnTileTime(const TransactionSyncHiveModel& record, TxnDateKind kind)
{
    const std::optional<DateTime> time = txnListTime(record, kind);
    // In "2024-05-01 09:30:00" the five characters from index 11 are "09:30".
    return time ? Format::format(time).mid(11, 5) : QString();
}

QString txnLineNames(const TransactionSyncHiveModel& record)
{
    QStringList names;
    for (const LinesModel& line : record.lines.value_or(QList<LinesModel>()))
        if (line.name)
            names.append(*line.name);
    return names.join(QStringLiteral(", "));
}

TransactionSyncHiveModel withFormattedFailedDate(const TransactionSyncHiveModel& record)
{
    const std::optional<DateTime> time = txnListTime(record, TxnDateKind::epochSeconds);
    if (!time)
        return record;
    TransactionSyncHiveModel copy = record;
    copy.date = Format::format(time);
    return copy;
}

bool txnMatchesQuery(const TransactionSyncHiveModel& record, const QString& query, TxnDateKind kind)
{
    if (query.isEmpty())
        return true;
    return txnLineNames(record).toLower().contains(query) || QirUtils::currency(record.total.value_or(0)).toLower().contains(query)
        || (kind == TxnDateKind::stored ? record.date : withFormattedFailedDate(record).date).value_or(QString()).toLower().contains(query);
}

QList<TxnDayGroup> groupTxnsByDay(const QList<TransactionSyncHiveModel>& records, TxnDateKind kind, const QString& query)
{
    QMap<QString, QList<qsizetype>> byDay;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const std::optional<DateTime> time = txnListTime(records.at(i), kind);
        if (!time)
            continue;
        // The day is entered before the search is tested, so it may stay empty; the loop below
        // drops such days.
        QList<qsizetype>& day = byDay[Format::formats(time)];
        if (txnMatchesQuery(records.at(i), query, kind))
            day.append(i);
    }
    QList<TxnDayGroup> groups;
    for (auto it = byDay.cbegin(); it != byDay.cend(); ++it)
        if (!it.value().isEmpty())
            groups.append(TxnDayGroup{it.key(), it.value()});
    // QMap runs through its keys in ascending order, and "yyyy-MM-dd" texts sort like dates, so
    // reversing puts the newest day first.
    std::reverse(groups.begin(), groups.end());
    return groups;
}

} // namespace zarv
