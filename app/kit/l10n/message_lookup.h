#pragma once

#include "kit/l10n/message_tables.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace zarv {

/// The process-wide message lookup behind AppLocalizations: the default locale name, the
/// registry of loaded tables and a one-entry cache of the last table sought. Safe from any
/// thread.
namespace MessageLookup {

/// Registers the table that `localeName` matches ("mn" or "en", see LocaleNames::match)
/// under the matched name and its canonical form. False, changing nothing, when the name
/// matches no table or the table cannot be read. Registering again adds nothing.
bool initializeMessages(const QString& localeName);

/// The locale whose table answers from now on (set by AppLocalizations::load).
void setDefaultLocaleName(const QString& name);
/// None until the first load.
std::optional<QString> defaultLocaleName();

/// The text of `key` in the table of the default locale (the registered name it matches);
/// none when there is no such table or it lacks the key.
std::optional<QString> lookup(const QString& key);

/// The names tables are registered under (tests).
QStringList registeredNames();
/// Forgets the default locale, the registry and the cache (tests only).
void resetForTests();

} // namespace MessageLookup

} // namespace zarv
