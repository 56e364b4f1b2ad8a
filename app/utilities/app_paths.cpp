/*
 * Answers where the application keeps its data, documents and assets, preferring a folder set by a
 * caller over the platform's. The overrides live in one process-wide structure behind a mutex, so
 * folders may be asked for and replaced from different threads. The support and documents folders
 * are created on request, while the asset folder is only named.
 */
#include "utilities/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QStandardPaths>

namespace zarv::AppPaths {

namespace {

struct Overrides {
    // Guards the strings below. It is not recursive, so code that holds it must not call the
    // public functions here.
    QMutex mutex;
    QString applicationSupport;
    QString documents;
    QString assets;
    QString resolvedSupport; // the created application-support folder, once known
};

Overrides& overrides()
{
    // Never destroyed: the log writer may still ask for a folder while the process exits.
    static Overrides* o = new Overrides;
    return *o;
}

QString ensured(const QString& dir)
{
    if (dir.isEmpty())
        return dir;
    // An empty result tells the caller that the folder could not be made.
    if (!QDir().mkpath(dir))
        return QString();
    return dir;
}

} // namespace

QString applicationSupportDir()
{
    QMutexLocker lock(&overrides().mutex);
    if (!overrides().resolvedSupport.isEmpty())
        return overrides().resolvedSupport;
    QString dir = overrides().applicationSupport;
    const bool fromPlatform = dir.isEmpty();
    if (fromPlatform)
        dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // After a failure the result is empty, and an empty resolvedSupport counts as not known, so
    // the next call tries again.
    dir = ensured(dir);
    // The platform's answer depends on the application's names: keep it only once they are set.
    if (!fromPlatform || QCoreApplication::instance())
        overrides().resolvedSupport = dir;
    return dir;
}

QString documentsDir()
{
    // The override is copied under the lock, and the folder is created after the lock is released.
    QString dir;
    {
        QMutexLocker lock(&overrides().mutex);
        dir = overrides().documents;
    }
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return ensured(dir);
}

QString assetDir()
{
    {
        QMutexLocker lock(&overrides().mutex);
        if (!overrides().assets.isEmpty())
            return overrides().assets;
    }
    return QCoreApplication::applicationDirPath() + QStringLiteral("/assets");
}

void setApplicationSupportDir(const QString& dir)
{
    QMutexLocker lock(&overrides().mutex);
    overrides().applicationSupport = dir;
    // Drops the remembered folder, or the new setting would not be seen.
    overrides().resolvedSupport.clear();
}

void setDocumentsDir(const QString& dir)
{
    QMutexLocker lock(&overrides().mutex);
    overrides().documents = dir;
}

void setAssetDir(const QString& dir)
{
    QMutexLocker lock(&overrides().mutex);
    overrides().assets = dir;
}

} // namespace zarv::AppPaths
