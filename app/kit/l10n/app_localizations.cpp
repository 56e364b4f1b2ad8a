/*
 * Answers text requests from the current message table, with Mongolian as the fallback. load
 * registers a table and sets the default locale; the accessors and text then read through
 * MessageLookup, so loading again changes the answers of existing instances too.
 */
#include "kit/l10n/app_localizations.h"

#include "kit/l10n/message_lookup.h"
#include "kit/l10n/message_tables.h"

#include <QLocale>

namespace zarv {

namespace {

QString message(const QString& key, const QString& mongolian)
{
    return MessageLookup::lookup(key).value_or(mongolian);
}

} // namespace

AppLocalizations AppLocalizations::load(const AppLocale& locale)
{
    // One canonical name serves the message lookup and Qt: "en-us" becomes "en_US", which the
    // lookup later resolves to the "en" table.
    const QString canonical = LocaleNames::canonicalized(locale.name());
    MessageLookup::initializeMessages(canonical);
    MessageLookup::setDefaultLocaleName(canonical);
    QLocale::setDefault(QLocale(canonical));
    return AppLocalizations();
}

QString AppLocalizations::text(const QString& key) const
{
    if (std::optional<QString> found = MessageLookup::lookup(key))
        return *found;
    // Read directly from the tables, so this works even when Mongolian was never registered with
    // the lookup.
    if (const MessageTable* mongolian = MessageTables::find(QStringLiteral("mn"))) {
        const auto it = mongolian->constFind(key);
        if (it != mongolian->constEnd())
            return *it;
    }
    return key;
}

// The included list expands to one definition per message. The header includes the same list to
// declare the accessors, so both macros must take the same three arguments.
#define ZARV_MESSAGE(accessor, key, mongolian) \
    QString AppLocalizations::accessor() const { return message(QStringLiteral(key), QStringLiteral(mongolian)); }
#include "kit/l10n/app_localizations_messages.h"
#undef ZARV_MESSAGE

namespace AppLocalizationDelegate {

QList<AppLocale> supportedLocales()
{
    return {AppLocale{QStringLiteral("mn"), std::nullopt, std::nullopt},
            AppLocale{QStringLiteral("en"), std::nullopt, std::nullopt}};
}

bool isSupported(const AppLocale& locale)
{
    for (const AppLocale& supported : supportedLocales()) {
        if (supported.languageCode == locale.languageCode)
            return true;
    }
    return false;
}

AppLocalizations load(const AppLocale& locale)
{
    return AppLocalizations::load(locale);
}

} // namespace AppLocalizationDelegate

} // namespace zarv
