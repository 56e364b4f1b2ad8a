/*
 * Collects what the application and the operating system report about themselves, and shapes it
 * into the device map and the user agent text. getDeviceInfo chains the two steps, reading the
 * identity and flattening it into the map, and gives an empty map when the system identity can't
 * be read. userAgentFrom then works from that map alone.
 */
#include "core/network/device_info.h"

#include <QCoreApplication>

namespace zarv {

std::optional<PlatformIdentity> readPlatformIdentity()
{
    std::optional<OsIdentity> os = readOsIdentity();
    if (!os)
        return std::nullopt;
    PlatformIdentity identity;
    identity.os = std::move(*os);
    identity.appName = QCoreApplication::applicationName();
    const QString version = QCoreApplication::applicationVersion();
    // Splits at the first plus: "1.4.2+37" gives version "1.4.2" and build "37", while "1.4.2"
    // leaves the build number unset.
    const qsizetype plus = version.indexOf(QLatin1Char('+'));
    if (plus >= 0) {
        identity.appVersion = version.left(plus);
        identity.buildNumber = version.mid(plus + 1);
    } else {
        identity.appVersion = version;
    }
    return identity;
}

DeviceInfo deviceInfoFrom(const PlatformIdentity& identity)
{
    QString versionNumber = identity.appVersion;
    if (!identity.buildNumber.isEmpty())
        versionNumber += QLatin1Char('.') + identity.buildNumber;
    DeviceInfo info;
    info.insert(QStringLiteral("manufacturer"), identity.os.productName + QStringLiteral(" - ") + identity.os.displayVersion);
    info.insert(QStringLiteral("Manufacturer"), QStringLiteral("Microsoft"));
    info.insert(QStringLiteral("app_name"), identity.appName.toLower());
    info.insert(QStringLiteral("version_number"), versionNumber);
    return info;
}

QCoro::Task<DeviceInfo> getDeviceInfo()
{
    const std::optional<PlatformIdentity> identity = readPlatformIdentity();
    if (!identity)
        co_return DeviceInfo{};
    co_return deviceInfoFrom(*identity);
}

QString userAgentFrom(const DeviceInfo& info)
{
    return QStringLiteral("zarv shop/") + info.value(QStringLiteral("version_number")) + QStringLiteral(" (")
        + info.value(QStringLiteral("manufacturer")) + QStringLiteral("; Pro)");
}

} // namespace zarv
