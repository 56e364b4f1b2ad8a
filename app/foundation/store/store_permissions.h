#pragma once

#include "utilities/result.h"

#include <QString>

namespace zarv::StorePermissions {

/// Owner-only access to the store: the folder may be entered and the box files read only by
/// the user the program runs as (modes 0700 and 0600 on POSIX). On Windows the folders under
/// the user's profile are private to that user already; there these functions only create
/// what is missing.

/// Creates `folder` when it is missing (its parents as well) and sets an existing folder of
/// another mode to owner-only. The error names the folder and the reason.
Result<void, QString> preparePrivateFolder(const QString& folder);

/// Creates an empty file at `path` when there is none and sets an existing file of another
/// mode to owner-only. SQLite accepts the empty file as a new database, and gives the
/// "-wal" and "-shm" files it creates beside a database the database file's mode.
Result<void, QString> preparePrivateFile(const QString& path);

/// Sets the file at `path` to owner-only when it exists with another mode; a missing file
/// is no error.
Result<void, QString> tightenExistingFile(const QString& path);

} // namespace zarv::StorePermissions
