/*
 * Flattens the day groups of a sales list into rows, a header followed by its sales, and filters
 * them by the search text. setRecords groups the full list once, and rebuild then picks the rows
 * from m_days for the present query. m_texts is filled at the first search and runs parallel to
 * m_records. Sale rows hold a position in m_records, so records, days, texts and rows have to be
 * renewed together.
 */
#include "features/transactions/presentation/transaction_list_model.h"

#include "utilities/qir_utils.h"

namespace zarv {

TransactionListModel::TransactionListModel(TxnDateKind kind, QObject* parent) : QAbstractListModel(parent), m_kind(kind) {}

void TransactionListModel::setRecords(QList<TransactionSyncHiveModel> records)
{
    m_records = std::move(records);
    // What a keystroke of the search reads is made once per list: the days here, each
    // sale's texts (as txnMatchesQuery compares them) at the first search.
    m_days = groupTxnsByDay(m_records, m_kind);
    // Emptied so that prepareSearchTexts fills it again; old texts would be matched against other
    // sales by position.
    m_texts.clear();
    rebuild();
}

void TransactionListModel::prepareSearchTexts()
{
    if (!m_texts.empty() || m_records.isEmpty())
        return;
    m_texts.reserve(std::size_t(m_records.size()));
    for (const TransactionSyncHiveModel& record : std::as_const(m_records)) {
        // Has to build the same three texts as txnMatchesQuery, or this search and that function
        // would disagree.
        const std::optional<QString> date = m_kind == TxnDateKind::stored ? record.date : withFormattedFailedDate(record).date;
        m_texts.push_back(SearchTexts{txnLineNames(record).toLower(), QirUtils::currency(record.total.value_or(0)).toLower(),
                                      date.value_or(QString()).toLower()});
    }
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
    if (!m_query.isEmpty())
        prepareSearchTexts();
    // The texts are prepared before the reset begins, and m_rows changes just between begin and
    // end, as attached views require.
    beginResetModel();
    m_rows.clear();
    const auto matches = [this](qsizetype position) {
        if (m_query.isEmpty())
            return true;
        const SearchTexts& texts = m_texts[std::size_t(position)];
        return texts.names.contains(m_query) || texts.money.contains(m_query) || texts.date.contains(m_query);
    };
    for (const TxnDayGroup& group : std::as_const(m_days)) {
        const qsizetype header = m_rows.size();
        for (qsizetype position : group.positions) {
            if (!matches(position))
                continue;
            // The header is added with the first match of its day: three sales with one match give
            // two rows, no match gives none.
            if (m_rows.size() == header)
                m_rows.append(Row{group.day, -1});
            m_rows.append(Row{group.day, position});
        }
    }
    endResetModel();
}

// Expects a position of 0 or more; -1 would find the first header.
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
        // A sale row falls through, so its display text is the total.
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
    // Headers stay enabled but cannot be selected.
    return data(index, isHeaderRole).toBool() ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace zarv
