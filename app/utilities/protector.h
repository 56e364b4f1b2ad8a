#pragma once

#include "utilities/result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

namespace zarv {

/// Seals secrets for keeping at rest so that only the same operating-system user on the
/// same machine can read them back. Windows uses the user's data protection (DPAPI);
/// elsewhere the sealing is libsodium's secretbox under a per-user 32-byte key kept in a
/// key file (mode 0600) in the key folder, which lies outside the record store's folder so
/// that a copy of the store alone never carries the key.
///
/// The sealed form starts with one format byte; it is opaque otherwise. Both calls are
/// thread-safe. Errors are texts for the log; they never contain the secret.
class Protector {
public:
    virtual ~Protector() = default;

    /// The sealed form of `plain`, different on every call (a fresh nonce or salt).
    virtual Result<QByteArray, QString> protect(QByteArrayView plain) = 0;
    /// The clear bytes of a sealed form made by `protect` for this user; fails on anything
    /// else (foreign, truncated or altered bytes, another user's key).
    virtual Result<QByteArray, QString> unprotect(QByteArrayView sealed) = 0;
};

/// The protector of this platform. `keyDir` holds the key file where the platform needs
/// one (it is created, mode 0700, on first use); Windows ignores it.
std::unique_ptr<Protector> createPlatformProtector(const QString& keyDir);

/// The folder for the protector's key: the per-user configuration folder of the
/// application (beside the application-support folder, never inside it), unless
/// `setProtectorKeyDir` replaced it.
QString protectorKeyDir();
/// Replaces the key folder for the rest of the process; an empty text restores the default.
/// Tests point it into their temporary folder.
void setProtectorKeyDir(const QString& dir);

} // namespace zarv
