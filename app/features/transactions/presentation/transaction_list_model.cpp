#include "features/transactions/presentation/transaction_list_model.h"

#include "shared/helpers/qir_utils.h"

namespace zarv {

TransactionListModel::TransactionListModel(TxnDateKind kind, QObject* parent) : QAbstractListModel(parent), m_kind(kind) {}

void TransactionListModel::setRecords(QList<TransactionSyncHiveModel> records)
{
    m_records = std::move(records);
    rebuild();
}

void TransactionListModel::setQuery(const QString& query)
{
    const QString lowered = query.toLower();
    if (lowered == m_query)
        return;
    m_query = lowered;
    rebuild();
}

void TransactionListModel::rebuild()
{
    beginResetModel();
    m_rows.clear();
    for (const TxnDayGroup& group : groupTxnsByDay(m_records, m_kind, m_query)) {
        m_rows.append(Row{group.day, -1});
        for (qsizetype position : group.positions)
            m_rows.append(Row{group.day, position});
    }
    endResetModel();
}

int TransactionListModel::rowOfPosition(qsizetype position) const
{
    for (qsizetype row = 0; row < m_rows.size(); ++row)
        if (m_rows.at(row).position == position)
            return static_cast<int>(row);
    return -1;
}

int TransactionListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant TransactionListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows.at(index.row());
    const bool header = row.position < 0;
    switch (role) {
    case isHeaderRole: return header;
    case positionRole: return QVariant::fromValue(static_cast<qlonglong>(row.position));
    case Qt::DisplayRole:
        if (header)
            return row.day;
        [[fallthrough]];
    case totalRole: return header ? QVariant() : QVariant(QirUtils::currency(m_records.at(row.position).total.value_or(0)));
    case namesRole: return header ? QVariant() : QVariant(txnLineNames(m_records.at(row.position)));
    case timeRole: return header ? QVariant() : QVariant(txnTileTime(m_records.at(row.position), m_kind));
    default: return {};
    }
}

Qt::ItemFlags TransactionListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return data(index, isHeaderRole).toBool() ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace zarv
