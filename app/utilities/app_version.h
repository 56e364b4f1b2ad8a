#pragma once

#include <QString>

namespace zarv {

/// A version of the program: its release ("2.3.1") and its build number ("45"). The program
/// writes its own version "2.3.1+45"; "2.3.1.45" (four parts, the last one the build) reads
/// the same.
struct AppVersion {
    QString release;
    /// Empty when the text names no build.
    QString buildNumber;

    /// Reads "2.3.1+45" or "2.3.1.45"; "2.3.1" has no build number.
    static AppVersion parse(const QString& text);
    /// The running program's, as QCoreApplication reports it.
    static AppVersion running();
    /// What this build was made as: the project version and the build number of the build.
    static AppVersion built();

    /// "2.3.1.45": the release, ".", the build number; the release alone without a build.
    QString numbered() const;
    /// "2.3.1+45": the form the program sets as its application version.
    QString toString() const;
};

/// Sets the built version (AppVersion::built()) as the application's version. The entry of
/// the program calls it once at start, before anything reads the version.
void installApplicationVersion();

} // namespace zarv
