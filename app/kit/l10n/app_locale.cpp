/*
 * Builds locale names and finds the known name that fits a requested one. The helpers cut a name
 * at its separator and rewrite the parts; match tries the rewritten forms from the most exact to
 * the loosest. Names that a helper cannot split come back whole, so an unusual name simply fails
 * to match.
 */
#include "kit/l10n/app_locale.h"

namespace zarv {

QString AppLocale::name() const
{
    // A present but empty country also drops the script: "zh" with "Hans" and "" gives "zh",
    // whereas without any country code it gives "zh_Hans".
    if (countryCode && countryCode->isEmpty())
        return languageCode;
    QString text = languageCode;
    if (scriptCode && !scriptCode->isEmpty())
        text += QLatin1Char('_') + *scriptCode;
    if (countryCode)
        text += QLatin1Char('_') + *countryCode;
    return text;
}

namespace LocaleNames {

namespace {

bool isSeparator(QChar c)
{
    return c == QLatin1Char('-') || c == QLatin1Char('_');
}

/// The position of a "-" or "_" at the third or fourth character, or -1.
qsizetype separatorIndex(const QString& name)
{
    if (name.size() < 3)
        return -1;
    if (isSeparator(name.at(2)))
        return 2;
    if (name.size() < 4)
        return -1;
    if (isSeparator(name.at(3)))
        return 3;
    return -1;
}

/// Language and region only: a script code after the separator is dropped.
QString languageAndRegion(const QString& name)
{
    // A language, a four-letter script and a two-letter region take at least 10 characters, as in
    // "zh_Hans_CN", so shorter names have no script to drop.
    if (name.size() <= 9)
        return name;
    const qsizetype separator = separatorIndex(name);
    if (separator < 0)
        return name;
    QString rest = name.mid(separator + 1);
    // For "zh_Hans_CN" the rest is "Hans_CN"; its fifth character is a separator, so "CN" remains
    // and the result is "zh_CN".
    if (rest.size() > 4 && isSeparator(rest.at(4)))
        rest = rest.mid(5);
    if (rest.size() < 4)
        rest = rest.toUpper();
    return name.left(separator) + QLatin1Char('_') + rest;
}

QString swappedLanguage(const QString& name)
{
    // Each pair works in both directions: "iw" gives "he" and "he" gives "iw".
    static const std::pair<const char*, const char*> pairs[] = {{"iw", "he"}, {"fil", "tl"}, {"id", "in"}, {"no", "nb"}};
    for (const auto& [a, b] : pairs) {
        if (name == QLatin1String(a))
            return QString::fromLatin1(b);
        if (name == QLatin1String(b))
            return QString::fromLatin1(a);
    }
    return name;
}

} // namespace

QString canonicalized(const QString& name)
{
    if (name == QLatin1String("C"))
        return QStringLiteral("en_ISO");
    if (name.size() <= 4)
        return name;
    const qsizetype separator = separatorIndex(name);
    if (separator < 0)
        return name;
    QString region = name.mid(separator + 1);
    if (region.size() < 4)
        region = region.toUpper();
    return name.left(separator) + QLatin1Char('_') + region;
}

QString shortLocale(const QString& name)
{
    if (name.size() < 2)
        return name;
    const qsizetype separator = separatorIndex(name);
    if (separator < 0)
        return name.size() <= 3 ? name.toLower() : name;
    return name.left(separator).toLower();
}

std::optional<QString> match(const QString& name, const QStringList& known)
{
    // The order decides which name wins when several are known. For "en_US" with "en" and "mn"
    // known, the first three forms fail and the short form "en" matches.
    const QString forms[] = {
        name,
        canonicalized(name),
        languageAndRegion(name),
        shortLocale(name),
        swappedLanguage(name),
        swappedLanguage(shortLocale(name)),
        swappedLanguage(canonicalized(name)),
    };
    for (const QString& form : forms) {
        if (known.contains(form))
            return form;
    }
    return std::nullopt;
}

} // namespace LocaleNames

} // namespace zarv
