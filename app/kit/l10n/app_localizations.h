#pragma once

#include "kit/l10n/app_locale.h"

#include <QList>
#include <QString>

namespace zarv {

/// The fixed texts of screens and services, one accessor per message key. Holds no data:
/// every instance answers alike, from the process-wide message lookup. An accessor returns
/// its key's text in the table of the last loaded locale, or its own Mongolian text when
/// that table lacks the key or no table is loaded. Construct one wherever a text is needed
/// (the start-up order also registers one in the service locator).
class AppLocalizations {
public:
    AppLocalizations() = default;

    /// Registers the table of `locale` and makes the locale's canonical name the default
    /// locale of message lookup and of Qt's number and date formatting. Completes at once;
    /// a locale without a table still becomes the default (accessors then answer Mongolian).
    static AppLocalizations load(const AppLocale& locale);

    /// The text of any key, also those without an accessor: the current table's entry, else
    /// the Mongolian table's, else the key itself.
    QString text(const QString& key) const;

#define ZARV_MESSAGE(accessor, key, mongolian) QString accessor() const;
#include "kit/l10n/app_localizations_messages.h"
#undef ZARV_MESSAGE
};

/// The loader the application hands its locale to.
namespace AppLocalizationDelegate {

/// Mongolian, then English (language codes alone).
QList<AppLocale> supportedLocales();
/// Whether the locale's language code is exactly "mn" or "en" (script and country play no
/// part; "MN" and "ru" are not supported).
bool isSupported(const AppLocale& locale);
/// AppLocalizations::load.
AppLocalizations load(const AppLocale& locale);
/// A rebuilt application keeps the texts it loaded.
constexpr bool shouldReload() { return false; }

} // namespace AppLocalizationDelegate

} // namespace zarv
