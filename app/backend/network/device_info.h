#pragma once

#include "foundation/store/text_map.h"

#include <QString>

#include <qcorotask.h>

#include <optional>

namespace zarv {

/// The operating system as the platform names it: "Windows 10 Pro" and "22H2" on Windows.
struct OsIdentity {
    QString productName;
    QString displayVersion;
};

/// Reads the running system's product name and display version; nothing when they cannot
/// be read. One implementation per platform.
std::optional<OsIdentity> readOsIdentity();

/// What the device says about itself to the back-office.
struct PlatformIdentity {
    OsIdentity os;
    /// The application's name, version ("2.3.1") and build number ("45").
    QString appName;
    QString appVersion;
    QString buildNumber;
};

/// The running application's identity: its name and version as the program set them
/// (QCoreApplication), the version written "2.3.1+45" or "2.3.1.45" for build 45; and the
/// running system's. Nothing when the system cannot be read.
std::optional<PlatformIdentity> readPlatformIdentity();

/// The device map: "manufacturer" (the system's product name, " - ", its display version),
/// "Manufacturer" ("Microsoft"), "app_name" (in lower case), "version_number" (version,
/// ".", build number), in this order.
using DeviceInfo = TextMap<QString>;
DeviceInfo deviceInfoFrom(const PlatformIdentity& identity);

/// The device map of this device; an empty map when the platform cannot be read. Never
/// throws or logs.
QCoro::Task<DeviceInfo> getDeviceInfo();

/// "zarv shop/2.3.1.45 (Windows 10 Pro - 22H2; Pro)": the User-Agent of a device map.
QString userAgentFrom(const DeviceInfo& info);

} // namespace zarv
