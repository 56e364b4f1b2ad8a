/*
 * Reads the system's identity from QSysInfo; an empty version is accepted, an empty name is not.
 */
#include "backend/network/device_info.h"

#include <QSysInfo>

namespace zarv {

std::optional<OsIdentity> readOsIdentity()
{
    OsIdentity os{QSysInfo::prettyProductName(), QSysInfo::productVersion()};
    if (os.productName.isEmpty())
        return std::nullopt;
    return os;
}

} // namespace zarv
