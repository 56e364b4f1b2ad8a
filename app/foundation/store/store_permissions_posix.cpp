// Owner-only modes of the store outside Windows.
#include "foundation/store/store_permissions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zarv::StorePermissions {

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

QString errnoText(const char* what, const QString& path)
{
    return QStringLiteral("%1 %2: %3").arg(QLatin1String(what), path, QString::fromLocal8Bit(std::strerror(errno)));
}

/// Sets the mode of the existing `native` to `mode` unless it has it already.
Result<void, QString> setMode(const QByteArray& native, const QString& path, mode_t mode)
{
    struct stat status {};
    if (::stat(native.constData(), &status) != 0)
        return failure(errnoText("cannot read the mode of", path));
    if ((status.st_mode & 07777) == mode)
        return {};
    if (::chmod(native.constData(), mode) != 0)
        return failure(errnoText("cannot make private", path));
    return {};
}

} // namespace

Result<void, QString> preparePrivateFolder(const QString& folder)
{
    if (folder.isEmpty())
        return failure(QStringLiteral("the store folder is not set"));
    const QString clean = QDir::cleanPath(folder);
    const QByteArray native = QFile::encodeName(clean);
    // Created owner-only at once, so that it is never open to others, even for a moment.
    // Missing parents get the usual mode: only the store folder itself is private.
    int made = ::mkdir(native.constData(), kFolderMode);
    if (made != 0 && errno == ENOENT && QDir().mkpath(QFileInfo(clean).absolutePath()))
        made = ::mkdir(native.constData(), kFolderMode);
    if (made != 0 && errno != EEXIST)
        return failure(errnoText("cannot create the folder", clean));
    if (!QFileInfo(clean).isDir())
        return failure(QStringLiteral("cannot create the folder %1: a file has that name").arg(clean));
    return setMode(native, clean, kFolderMode);
}

Result<void, QString> preparePrivateFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    if (fd >= 0)
        ::close(fd);
    else if (errno != EEXIST)
        return failure(errnoText("cannot create", path));
    // The umask may have taken more than asked for; an older file may be looser.
    return setMode(native, path, kFileMode);
}

Result<void, QString> tightenExistingFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat status {};
    if (::lstat(native.constData(), &status) != 0) {
        if (errno == ENOENT)
            return {};
        return failure(errnoText("cannot read the mode of", path));
    }
    return setMode(native, path, kFileMode);
}

} // namespace zarv::StorePermissions
