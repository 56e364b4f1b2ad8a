/*
 * Splits version texts into release and build number and joins them again in two forms. At start
 * installApplicationVersion stores the built version in QCoreApplication, and running parses it
 * back from there, so it must be installed before running is used.
 */
#include "utilities/app_version.h"

#include <QCoreApplication>
#include <QStringList>

// The build passes both (see the top-level CMakeLists.txt).
#ifndef ZARV_VERSION
#error "ZARV_VERSION is not defined by the build"
#endif
#ifndef ZARV_BUILD_NUMBER
#error "ZARV_BUILD_NUMBER is not defined by the build"
#endif

namespace zarv {

AppVersion AppVersion::parse(const QString& text)
{
    const qsizetype plus = text.indexOf(QLatin1Char('+'));
    if (plus >= 0)
        return {text.left(plus), text.mid(plus + 1)};
    const qsizetype lastDot = text.lastIndexOf(QLatin1Char('.'));
    if (text.count(QLatin1Char('.')) >= 3)
        return {text.left(lastDot), text.mid(lastDot + 1)};
    return {text, QString()};
}

AppVersion AppVersion::running()
{
    return parse(QCoreApplication::applicationVersion());
}

AppVersion AppVersion::built()
{
    // Both macros must expand to string literals.
    return {QStringLiteral(ZARV_VERSION), QStringLiteral(ZARV_BUILD_NUMBER)};
}

QString AppVersion::numbered() const
{
    if (buildNumber.isEmpty())
        return release;
    return release + QLatin1Char('.') + buildNumber;
}

QString AppVersion::toString() const
{
    if (buildNumber.isEmpty())
        return release;
    return release + QLatin1Char('+') + buildNumber;
}

void installApplicationVersion()
{
    QCoreApplication::setApplicationVersion(AppVersion::built().toString());
}

} // namespace zarv
