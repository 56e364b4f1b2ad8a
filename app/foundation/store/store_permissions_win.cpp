// On Windows the store lives under the user's profile, whose folders are private to that
// user already; nothing but the folder itself needs creating.
#include "foundation/store/store_permissions.h"

#include <QDir>

namespace zarv::StorePermissions {

Result<void, QString> preparePrivateFolder(const QString& folder)
{
    if (folder.isEmpty())
        return failure(QStringLiteral("the store folder is not set"));
    if (!QDir().mkpath(folder))
        return failure(QStringLiteral("cannot create the folder %1").arg(folder));
    return {};
}

Result<void, QString> preparePrivateFile(const QString&)
{
    return {};
}

Result<void, QString> tightenExistingFile(const QString&)
{
    return {};
}

} // namespace zarv::StorePermissions
