#pragma once

#include "foundation/records/sale/table_hive_model.h"
#include "foundation/store/box.h"

#include <QList>

#include <memory>
#include <optional>

namespace zarv::restaurant {

/// A stored table with the key it is stored under.
struct StoredTable {
    BoxKey key;
    TableHiveModelPtr table;
};

/// One shared record object per stored table of the box "table": the service, the floor state
/// and the screens hold the same objects, change a record in place and save it with one put
/// under its key. A reload keeps each key's object and only replaces its content, so every
/// holder sees the stored state. UI thread only.
class TableRecords {
public:
    /// The box's tables in key order, each as its shared object (made on first sight).
    QList<StoredTable> reload(const Box<TableHiveModel>& box);
    /// The tables as of the last reload.
    const QList<StoredTable>& all() const { return m_tables; }
    QList<TableHiveModelPtr> tables() const;

    /// The key `table` is stored under (by object identity), or none.
    std::optional<BoxKey> keyOf(const TableHiveModel* table) const;
    /// The first table whose `pk` is `pk`.
    TableHiveModelPtr byPk(const QString& pk) const;
    /// The first table whose `pk`, or store key written as text, is `id`.
    TableHiveModelPtr byPkOrKey(const QString& id) const;
    /// The shared object of `key`, made (empty) when unknown; it is listed at the next reload.
    TableHiveModelPtr objectFor(const BoxKey& key);

    /// Writes `table` under its key in one atomic put. False when it has no key or the write
    /// failed.
    bool save(Box<TableHiveModel>& box, const TableHiveModelPtr& table);

private:
    QList<StoredTable> m_tables;
    QList<StoredTable> m_unlisted;
};

} // namespace zarv::restaurant
