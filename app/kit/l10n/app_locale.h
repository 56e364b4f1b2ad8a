#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace zarv {

/// A locale as the localisation asks for it: a language code with optional script and
/// country codes. A country code that is present but empty counts as no country.
struct AppLocale {
    QString languageCode;
    std::optional<QString> scriptCode;
    std::optional<QString> countryCode;

    /// The language code when the country code is empty; otherwise language, "_" and the
    /// script when there is one, "_" and the country when there is one ("mn", "en_US").
    QString name() const;
    bool operator==(const AppLocale&) const = default;
};

/// Locale-name rules of the message lookup.
namespace LocaleNames {

/// "C" → "en_ISO"; a name of at most four characters unchanged; otherwise with a "-" or "_"
/// at the third (else fourth) position: the part before it, "_", and the part after it
/// upper-cased when shorter than four characters ("en-us" → "en_US", "mn_en" → "mn_EN").
QString canonicalized(const QString& name);
/// The lower-cased language part ("en_US" → "en", "MN" → "mn").
QString shortLocale(const QString& name);
/// The first of these forms that is in `known`: the name, its canonical form, its
/// language-and-region form, its short form, and the withdrawn/current language swaps
/// (iw/he, fil/tl, id/in, no/nb) of the name, of its short and of its canonical form.
/// None when no form is known.
std::optional<QString> match(const QString& name, const QStringList& known);

} // namespace LocaleNames

} // namespace zarv
