/*
 * Loads a picture from the asset folder by its asset name.
 */
#include "features/settings/presentation/settings_assets.h"

#include "utilities/app_paths.h"

namespace zarv {

QPixmap packagedPicture(const QString& assetName)
{
    QString relative = assetName;
    // The prefix is 7 characters long: "assets/images/logo.png" becomes "images/logo.png".
    if (relative.startsWith(QLatin1String("assets/")))
        relative = relative.mid(7);
    return QPixmap(AppPaths::assetDir() + QLatin1Char('/') + relative);
}

} // namespace zarv
