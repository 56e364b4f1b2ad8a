#include "backend/network/device_info.h"

#include <QSettings>

namespace zarv {

std::optional<OsIdentity> readOsIdentity()
{
    // The names that Windows shows in its own "About" page.
    const QSettings current(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"),
                            QSettings::NativeFormat);
    OsIdentity os;
    os.productName = current.value(QStringLiteral("ProductName")).toString();
    os.displayVersion = current.value(QStringLiteral("DisplayVersion")).toString();
    if (os.displayVersion.isEmpty()) // before 20H2 the display version was the release id
        os.displayVersion = current.value(QStringLiteral("ReleaseId")).toString();
    if (os.productName.isEmpty())
        return std::nullopt;
    return os;
}

} // namespace zarv
