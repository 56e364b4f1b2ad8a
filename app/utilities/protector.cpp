/*
 * Keeps a process-wide, mutex-guarded override of the key folder and falls back to the standard
 * configuration location while it is empty.
 */
#include "utilities/protector.h"

#include <QMutex>
#include <QStandardPaths>

namespace zarv {

namespace {

struct KeyDirOverride {
    QMutex mutex;
    QString dir;
};

KeyDirOverride& keyDirOverride()
{
    static KeyDirOverride o;
    return o;
}

} // namespace

QString protectorKeyDir()
{
    {
        QMutexLocker lock(&keyDirOverride().mutex);
        // The returned copy is made while the lock is still held.
        if (!keyDirOverride().dir.isEmpty())
            return keyDirOverride().dir;
    }
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

void setProtectorKeyDir(const QString& dir)
{
    QMutexLocker lock(&keyDirOverride().mutex);
    keyDirOverride().dir = dir;
}

} // namespace zarv
