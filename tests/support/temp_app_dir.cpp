/*
 * Redirects the process-wide application folders and the protector's key folder to one root while
 * the object lives. Two such objects must not overlap, since whichever is destroyed first resets
 * the paths for both.
 */
#include "support/temp_app_dir.h"

#include "foundation/log/log_writer.h"
#include "utilities/app_paths.h"
#include "utilities/protector.h"

#include <QDir>

namespace zarv::test {

TempAppDir::TempAppDir()
{
    m_root = qEnvironmentVariable(kChildFolderVariable);
    if (m_root.isEmpty()) {
        // Stays null for an inherited folder, so nothing here removes that one; a folder made here
        // is deleted with this member, after the destructor's drain.
        m_dir = std::make_unique<QTemporaryDir>();
        m_root = m_dir->path();
    }
    QDir().mkpath(applicationSupport());
    QDir().mkpath(documents());
    AppPaths::setApplicationSupportDir(applicationSupport());
    AppPaths::setDocumentsDir(documents());
    setProtectorKeyDir(m_root + QStringLiteral("/keys"));
}

TempAppDir::~TempAppDir()
{
    // Lines still queued for this folder must land before it goes away.
    LogWriter::instance().drain();
    AppPaths::setApplicationSupportDir(QString());
    AppPaths::setDocumentsDir(QString());
    setProtectorKeyDir(QString());
}

QString TempAppDir::applicationSupport() const
{
    return m_root + QStringLiteral("/support");
}

QString TempAppDir::documents() const
{
    return m_root + QStringLiteral("/documents");
}

} // namespace zarv::test
