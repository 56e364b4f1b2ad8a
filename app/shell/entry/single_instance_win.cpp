#include "shell/entry/single_instance.h"

#include <QtGlobal>

namespace zarv {

QString SingleInstance::serverName()
{
    // A pipe per user; the server restricts its access to that user (UserAccessOption).
    return QStringLiteral("zarvposv2-") + channelName() + QLatin1Char('-') + qEnvironmentVariable("USERNAME");
}

} // namespace zarv
