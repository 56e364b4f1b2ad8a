/*
 * Keeps the process-wide registry of message tables and looks up keys in the table of the default
 * locale. initializeMessages adds a table, setDefaultLocaleName chooses the name, and lookup
 * resolves that name to a table and remembers the result. One non-recursive mutex guards the
 * shared state, so a function holding it must not call another that locks it.
 */
#include "kit/l10n/message_lookup.h"

#include "kit/l10n/app_locale.h"

#include <QMutex>

#include <map>

namespace zarv::MessageLookup {

namespace {

// A table whose name is missing here cannot be registered, because initializeMessages matches
// against this list first.
const QStringList kTableNames = {QStringLiteral("en"), QStringLiteral("mn")};

struct State {
    QMutex mutex;
    std::optional<QString> defaultLocale;
    std::optional<std::map<QString, const MessageTable*>> registry; // none until the first registration
    std::optional<QString> cachedName;
    const MessageTable* cachedTable = nullptr;
};

State& state()
{
    // Allocated once and not deleted, so a lookup still works while static objects are being
    // destroyed at exit.
    static State* s = new State;
    return *s;
}

QStringList keysOf(const std::map<QString, const MessageTable*>& registry)
{
    QStringList names;
    for (const auto& entry : registry)
        names << entry.first;
    return names;
}

} // namespace

bool initializeMessages(const QString& localeName)
{
    const std::optional<QString> matched = LocaleNames::match(localeName, kTableNames);
    if (!matched)
        return false;
    State& s = state();
    QMutexLocker lock(&s.mutex);
    if (s.registry && s.registry->contains(*matched))
        return true;
    const QString canonical = LocaleNames::canonicalized(*matched);
    const std::optional<QString> tableName = LocaleNames::match(canonical, kTableNames);
    const MessageTable* table = tableName ? MessageTables::find(*tableName) : nullptr;
    if (!table)
        return false;
    if (!s.registry)
        s.registry.emplace();
    (*s.registry)[*matched] = table;
    (*s.registry)[canonical] = table;
    // A lookup made under this name before the registration has cached a null table; without the
    // reset it would go on finding nothing.
    if (s.cachedName == matched) {
        s.cachedName.reset();
        s.cachedTable = nullptr;
    }
    return true;
}

void setDefaultLocaleName(const QString& name)
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    s.defaultLocale = name;
}

std::optional<QString> defaultLocaleName()
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    return s.defaultLocale;
}

std::optional<QString> lookup(const QString& key)
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    const QString name = s.defaultLocale.value_or(QString());
    // Resolving a name builds and compares several strings, so it is done only when the default
    // name has changed. A null table is cached as well.
    if (s.cachedName != name) {
        const MessageTable* table = nullptr;
        if (s.registry) {
            // With "en" registered and "en_US" as default, match yields "en". If nothing matches,
            // the name itself is tried and the table stays null.
            const QString registered = LocaleNames::match(name, keysOf(*s.registry)).value_or(name);
            const auto it = s.registry->find(registered);
            table = it == s.registry->end() ? nullptr : it->second;
        }
        s.cachedName = name;
        s.cachedTable = table;
    }
    if (!s.cachedTable)
        return std::nullopt;
    const auto it = s.cachedTable->constFind(key);
    if (it == s.cachedTable->constEnd())
        return std::nullopt;
    return *it;
}

QStringList registeredNames()
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    return s.registry ? keysOf(*s.registry) : QStringList();
}

void resetForTests()
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    s.defaultLocale.reset();
    s.registry.reset();
    s.cachedName.reset();
    s.cachedTable = nullptr;
}

} // namespace zarv::MessageLookup
