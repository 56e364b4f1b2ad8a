#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace zarv::test {

/// Points the application-support and documents folders, and the protector's key folder
/// (beside them, as in a real installation), at fresh temporary folders for the lifetime of
/// the object, and restores the platform's folders afterwards.
///
/// A kill test's child runs in the folder its parent names in ZARV_TEST_APP_DIR (created when
/// missing, kept afterwards), so that the next child starts on what the killed one left, as a
/// restart would.
class TempAppDir {
public:
    TempAppDir();
    ~TempAppDir();
    TempAppDir(const TempAppDir&) = delete;
    TempAppDir& operator=(const TempAppDir&) = delete;

    /// The variable that names the folder of a kill test's child.
    static constexpr const char* kChildFolderVariable = "ZARV_TEST_APP_DIR";

    QString path() const { return m_root; }
    QString applicationSupport() const;
    QString documents() const;
    /// A path inside the application-support folder.
    QString file(const QString& name) const { return applicationSupport() + QLatin1Char('/') + name; }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;
};

} // namespace zarv::test
