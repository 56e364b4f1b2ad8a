/*
 * Keeps one shared record object per key of the box, so that code holding a pointer sees every
 * reload without a new lookup. Lookups by pk search m_tables, the list of the last reload; keyOf
 * and objectFor also search m_unlisted, which holds objects made since then. save finds the key by
 * pointer, so a copy of a record cannot be saved.
 */
#include "features/restaurant/domain/table_records.h"

#include "features/restaurant/domain/restaurant_table.h"

namespace zarv::restaurant {

QList<StoredTable> TableRecords::reload(const Box<TableHiveModel>& box)
{
    QList<StoredTable> next;
    const QList<BoxKey> keys = box.keys();
    next.reserve(keys.size());
    for (const BoxKey& key : keys) {
        const TableHiveModel* stored = box.find(key);
        if (!stored)
            continue;
        // Both old lists must still be filled here, since objectFor finds the existing object
        // through them. The copy that follows overwrites unsaved changes in it.
        TableHiveModelPtr object = objectFor(key);
        *object = *stored;
        next.append({key, object});
    }
    // A key gone from the box drops out here: holders keep their object, but keyOf gives none for
    // it and save returns false.
    m_tables = next;
    m_unlisted.clear();
    return m_tables;
}

QList<TableHiveModelPtr> TableRecords::tables() const
{
    QList<TableHiveModelPtr> out;
    out.reserve(m_tables.size());
    for (const StoredTable& entry : m_tables)
        out.append(entry.table);
    return out;
}

std::optional<BoxKey> TableRecords::keyOf(const TableHiveModel* table) const
{
    for (const QList<StoredTable>* list : {&m_tables, &m_unlisted})
        for (const StoredTable& entry : *list)
            if (entry.table.get() == table)
                return entry.key;
    return std::nullopt;
}

TableHiveModelPtr TableRecords::byPk(const QString& pk) const
{
    for (const StoredTable& entry : m_tables)
        if (entry.table->pk == pk)
            return entry.table;
    return nullptr;
}

TableHiveModelPtr TableRecords::byPkOrKey(const QString& id) const
{
    // Both ids are tested in one pass, so an earlier table matching by key wins over a later one
    // matching by pk.
    for (const StoredTable& entry : m_tables)
        if (entry.table->pk == id || keyText(entry.key) == id)
            return entry.table;
    return nullptr;
}

TableHiveModelPtr TableRecords::objectFor(const BoxKey& key)
{
    for (const QList<StoredTable>* list : {&m_tables, &m_unlisted})
        for (const StoredTable& entry : *list)
            if (entry.key == key)
                return entry.table;
    auto object = std::make_shared<TableHiveModel>();
    m_unlisted.append({key, object});
    return object;
}

bool TableRecords::save(Box<TableHiveModel>& box, const TableHiveModelPtr& table)
{
    const std::optional<BoxKey> key = table ? keyOf(table.get()) : std::nullopt;
    if (!key)
        return false;
    return box.put(*key, *table).ok();
}

} // namespace zarv::restaurant
