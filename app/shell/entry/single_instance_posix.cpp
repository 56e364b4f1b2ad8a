#include "shell/entry/single_instance.h"

#include <QDir>
#include <QStandardPaths>

namespace zarv {

QString SingleInstance::serverName()
{
    // The runtime folder belongs to the user alone (mode 0700), so no other user can take
    // or reach the name.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    return QDir(folder).filePath(QStringLiteral("zarvposv2-") + channelName());
}

} // namespace zarv
