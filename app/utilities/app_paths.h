#pragma once

#include <QString>

namespace zarv {

/// The per-user folders the application writes to. Tests point them at temporary folders.
namespace AppPaths {

/// The per-user application-support folder (roaming application data, in the program's own
/// sub-folder), created when missing. Empty when the platform has none and it cannot be made.
QString applicationSupportDir();
/// The user's documents folder.
QString documentsDir();
/// The asset folder installed next to the program.
QString assetDir();

/// Replaces the folder for the rest of the process; an empty text restores the platform's.
void setApplicationSupportDir(const QString& dir);
void setDocumentsDir(const QString& dir);
void setAssetDir(const QString& dir);

} // namespace AppPaths

} // namespace zarv
