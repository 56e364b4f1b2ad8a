/*
 * Gathers the identity of the system and the application, flattens it into the device map, and
 * builds the User-Agent text from that map. When the system cannot be read, the map stays empty
 * rather than carrying the application's part alone.
 */
#include "backend/network/device_info.h"

#include "utilities/app_version.h"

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
    const AppVersion version = AppVersion::running();
    identity.appVersion = version.release;
    identity.buildNumber = version.buildNumber;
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
    // Reads the lower-case "manufacturer", which holds the system's name and display version; the
    // capitalised key is a separate entry.
    return QStringLiteral("zarv shop/") + info.value(QStringLiteral("version_number")) + QStringLiteral(" (")
        + info.value(QStringLiteral("manufacturer")) + QStringLiteral("; Pro)");
}

} // namespace zarv
