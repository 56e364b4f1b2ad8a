#pragma once

#include "features/transactions/domain/txn_day_groups.h"

#include <QAbstractListModel>
#include <QList>

#include <vector>

namespace zarv {

/// The rows of a sales list: for each day (newest first) a header row, then one row per sale
/// of that day that passes the search. A sale row knows its position in the full list.
class TransactionListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        isHeaderRole = Qt::UserRole + 1,
        positionRole, ///< the sale's position in the full list (-1 for a header)
        totalRole,    ///< the total as money
        namesRole,    ///< the line names joined by ", "
        timeRole,     ///< "HH:mm"
    };

    explicit TransactionListModel(TxnDateKind kind, QObject* parent = nullptr);

    void setRecords(QList<TransactionSyncHiveModel> records);
    /// The search text; it is lower-cased here.
    void setQuery(const QString& query);
    const QList<TransactionSyncHiveModel>& records() const { return m_records; }
    /// The row of the sale at `position`, or -1 when it is not shown.
    int rowOfPosition(qsizetype position) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Row {
        QString day;
        qsizetype position = -1;
    };
    /// A sale's texts as the search compares them, lower-cased.
    struct SearchTexts {
        QString names;
        QString money;
        QString date;
    };
    void rebuild();
    void prepareSearchTexts();

    TxnDateKind m_kind;
    QList<TransactionSyncHiveModel> m_records;
    /// Every day of the list with all its sales, newest first (the grouping without a search).
    QList<TxnDayGroup> m_days;
    std::vector<SearchTexts> m_texts;
    QString m_query;
    QList<Row> m_rows;
};

} // namespace zarv
