/*
 * Loads the JSON message tables on demand and keeps them for the life of the process. A request
 * takes the lock, looks in the map and, on a miss, parses the asset file into a hash that the map
 * then owns. Nothing here removes or changes a stored table, so a caller may keep the returned
 * pointer and read through it without the lock.
 */
#include "kit/l10n/message_tables.h"

#include "foundation/log/log_service.h"
#include "utilities/app_paths.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

#include <map>
#include <memory>

namespace zarv::MessageTables {

namespace {

struct Cache {
    QMutex mutex;
    std::map<QString, std::unique_ptr<const MessageTable>> tables;
};

Cache& cache()
{
    static Cache* c = new Cache; // outlives every reader, also during exit
    return *c;
}

std::unique_ptr<const MessageTable> readTable(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        logWarning(QStringLiteral("[AppLocalizations] cannot read the message table %1: %2").arg(path, file.errorString()));
        return nullptr;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // A syntax error leaves a null document, so this one check turns away both broken JSON and a
    // valid file whose top level is an array.
    if (!document.isObject()) {
        logWarning(QStringLiteral("[AppLocalizations] the message table %1 is not a JSON object: %2").arg(path, error.errorString()));
        return nullptr;
    }
    auto table = std::make_unique<MessageTable>();
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString()) {
            logWarning(QStringLiteral("[AppLocalizations] the message %1 in %2 is not a text").arg(it.key(), path));
            // One value that is not a string rejects the whole table, so callers never get a
            // partly filled one.
            return nullptr;
        }
        table->insert(it.key(), it.value().toString());
    }
    return table;
}

} // namespace

QString assetPath(const QString& name)
{
    return AppPaths::assetDir() + QStringLiteral("/l10n/app_") + name + QStringLiteral(".json");
}

const MessageTable* find(const QString& name)
{
    if (name != QLatin1String("mn") && name != QLatin1String("en"))
        return nullptr;
    Cache& c = cache();
    // Held while the file is read as well, so two threads asking for the same name cannot both
    // load it.
    QMutexLocker lock(&c.mutex);
    auto it = c.tables.find(name);
    if (it != c.tables.end())
        return it->second.get();
    std::unique_ptr<const MessageTable> table = readTable(assetPath(name));
    if (!table)
        return nullptr;
    // Taken before the move empties `table`; the address stays valid because the map holds the
    // pointer, not the hash itself.
    const MessageTable* kept = table.get();
    c.tables.emplace(name, std::move(table));
    return kept;
}

} // namespace zarv::MessageTables
