/*
 * Maps box names to files in one folder and keeps track of which boxes are open. Paths are built
 * from the definition found for a name, so an unknown name never reaches the disk. Opening goes
 * through resolve, which prepares the folder; the lookups and the deletion do not prepare it. Open
 * boxes sit in a registry shared with the boxes themselves.
 */
#include "foundation/store/box_store.h"

#include "foundation/store/store_permissions.h"
#include "utilities/protector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zarv {

BoxStore::BoxStore(QString folder, std::shared_ptr<Protector> protector)
    : m_folder(std::move(folder)), m_protector(std::move(protector)), m_registry(std::make_shared<detail::OpenBoxRegistry>())
{
}

BoxStore::~BoxStore()
{
    closeAll();
}

// The name is checked before the folder is prepared, so a refused name changes nothing on disk.
// This runs on every open, even when the box is open already.
StoreResult<BoxStore::Target> BoxStore::resolve(QStringView name) const
{
    const BoxDefinition* definition = findBoxDefinition(name);
    if (!definition)
        return failure(StoreError{StoreErrorKind::unknownBox,
                                  QStringLiteral("no box is called \"%1\"").arg(name.toString()), std::nullopt});
    // Also tightens a folder that an older version left open to others.
    if (auto prepared = StorePermissions::preparePrivateFolder(m_folder); !prepared)
        return failure(StoreError{StoreErrorKind::io,
                                  QStringLiteral("%1: the store folder \"%2\" cannot be prepared: %3")
                                      .arg(definition->qName(), m_folder, prepared.error()),
                                  std::nullopt});
    return Target{definition, QDir(m_folder).filePath(definition->fileName())};
}

QStringList BoxStore::filePaths(QStringView name) const
{
    const BoxDefinition* definition = findBoxDefinition(name);
    if (!definition)
        return {};
    const QString db = QDir(m_folder).filePath(definition->fileName());
    return {db, db + QStringLiteral("-wal"), db + QStringLiteral("-shm")};
}

bool BoxStore::existsOnDisk(QStringView name) const
{
    // The first path is the database, so a leftover "-wal" alone does not count. The empty check
    // covers unknown names.
    const QStringList paths = filePaths(name);
    return !paths.isEmpty() && QFileInfo::exists(paths.first());
}

bool BoxStore::isOpen(QStringView name) const
{
    return openBox(name) != nullptr;
}

std::shared_ptr<BoxBase> BoxStore::openBox(QStringView name) const
{
    auto it = m_registry->boxes.find(name.toString());
    return it == m_registry->boxes.end() ? nullptr : it->second;
}

QStringList BoxStore::openBoxNames() const
{
    QStringList names;
    for (const auto& entry : m_registry->boxes)
        names.append(entry.first);
    return names;
}

StoreStatus BoxStore::deleteFromDisk(QStringView name)
{
    const BoxDefinition* definition = findBoxDefinition(name);
    if (!definition)
        return failure(StoreError{StoreErrorKind::unknownBox,
                                  QStringLiteral("no box is called \"%1\"").arg(name.toString()), std::nullopt});
    // The local handle keeps the box alive while close() takes it out of the registry.
    if (auto box = openBox(name))
        box->close();
    const QString db = QDir(m_folder).filePath(definition->fileName());
    // The log first: a database file left behind without its log is merely older, while a
    // log left behind could be replayed into the next file of that name.
    for (const QString& path : {db + QStringLiteral("-wal"), db + QStringLiteral("-shm"), db + QStringLiteral("-journal"), db}) {
        // Missing files are skipped, so a repeated call after a failure carries on with what is
        // left. If "-wal" cannot be deleted, the database is still in place.
        if (QFileInfo::exists(path) && !QFile::remove(path))
            return failure(StoreError{StoreErrorKind::io,
                                      QStringLiteral("%1: cannot delete %2").arg(definition->qName(), path), std::nullopt});
    }
    return {};
}

void BoxStore::closeAll()
{
    // Closing removes a box from the registry, so work on a copy.
    const auto open = m_registry->boxes;
    // The copy shares ownership, so no box is destroyed during its own close().
    for (const auto& entry : open)
        entry.second->close();
}

} // namespace zarv
