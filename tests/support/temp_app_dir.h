#pragma once

#include <QString>
#include <QTemporaryDir>

namespace zarv::test {

/// Points the application-support and documents folders, and the protector's key folder
/// (beside them, as in a real installation), at fresh temporary folders for the lifetime of
/// the object, and restores the platform's folders afterwards.
class TempAppDir {
public:
    TempAppDir();
    ~TempAppDir();
    TempAppDir(const TempAppDir&) = delete;
    TempAppDir& operator=(const TempAppDir&) = delete;

    QString path() const { return m_dir.path(); }
    QString applicationSupport() const;
    QString documents() const;
    /// A path inside the application-support folder.
    QString file(const QString& name) const { return applicationSupport() + QLatin1Char('/') + name; }

private:
    QTemporaryDir m_dir;
};

} // namespace zarv::test
