/*
 * Builds the picture address prefix from the current deployment settings, afresh at each call.
 */
#include "backend/settings/product_image_base.h"

#include "backend/settings/deployment_settings.h"

namespace zarv {

QString productImageBase()
{
    const QString store = DeploymentSettings::current().imageStore;
    return store.isEmpty() ? store : store + QLatin1Char('/');
}

} // namespace zarv
