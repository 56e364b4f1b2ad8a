// The protector outside Windows: libsodium secretbox under a per-user key file.
#include "utilities/protector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zarv {

namespace {

/// Sealed form: this byte, the nonce, then the secretbox (MAC followed by the cipher text).
constexpr unsigned char kFormatSecretbox = 0x01;
constexpr auto kKeyFileName = "store.key";

// Reads the current errno, so call it straight after the failing call, before another call can
// change it.
QString errnoText(const char* what, const QString& path)
{
    return QStringLiteral("%1 %2: %3").arg(QLatin1String(what), path, QString::fromLocal8Bit(std::strerror(errno)));
}

/// Closes a descriptor on every path out of a scope.
class FileDescriptor {
public:
    // Takes ownership of `fd`; a negative value from a failed open is allowed and is not closed.
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same number twice, and by then the number could belong to another
    // file.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

/// Runs `io` (read or write) until `size` bytes went through; false on an error or an early end.
template<typename Io, typename Byte>
bool transferFully(Io io, int fd, Byte* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        // One call may move fewer bytes than asked: after 20 of 32, the next asks for 12 at offset
        // 20.
        const ssize_t n = io(fd, data + done, size - done);
        // A signal interrupted the call before any byte moved, so the same request is repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool readFully(int fd, unsigned char* out, size_t size)
{
    return transferFully(::read, fd, out, size);
}

bool writeFully(int fd, const unsigned char* data, size_t size)
{
    return transferFully(::write, fd, data, size);
}

// Loads its key lazily: protect and unprotect both go through ensureKey, which does the file work
// under the mutex. Once set, the key stays unchanged until the destructor, so the sealing and
// opening run outside the lock. The object must outlive any call in progress.
class SodiumProtector final : public Protector {
public:
    explicit SodiumProtector(QString keyDir) : m_keyDir(std::move(keyDir)) {}
    ~SodiumProtector() override
    {
        // sodium_free also wipes the key before giving the memory back.
        if (m_key)
            sodium_free(m_key);
    }
    SodiumProtector(const SodiumProtector&) = delete;
    SodiumProtector& operator=(const SodiumProtector&) = delete;

    Result<QByteArray, QString> protect(QByteArrayView plain) override
    {
        // Must come before the nonce is drawn, because ensureKey is also what initialises
        // libsodium.
        auto key = ensureKey();
        if (!key)
            return failure(key.error());
        // Format byte, 24-byte nonce, 16-byte MAC, then as many bytes as the secret: 5 clear bytes
        // give 46 sealed ones.
        QByteArray sealed(1 + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), Qt::Uninitialized);
        auto* out = reinterpret_cast<unsigned char*>(sealed.data());
        out[0] = kFormatSecretbox;
        unsigned char* nonce = out + 1;
        // The key is the same for all values, so each needs its own nonce; reusing one would break
        // secretbox's secrecy. It travels in clear because unprotect needs it.
        randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
        crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                              reinterpret_cast<const unsigned char*>(plain.data()),
                              static_cast<unsigned long long>(plain.size()), nonce, key.value());
        return sealed;
    }

    Result<QByteArray, QString> unprotect(QByteArrayView sealed) override
    {
        constexpr qsizetype overhead = 1 + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
        // Exactly `overhead` bytes is valid: it is the sealed form of an empty secret.
        if (sealed.size() < overhead)
            return failure(QStringLiteral("sealed value too short (%1 bytes)").arg(sealed.size()));
        const auto* in = reinterpret_cast<const unsigned char*>(sealed.data());
        if (in[0] != kFormatSecretbox)
            return failure(QStringLiteral("sealed value of unknown format %1").arg(int(in[0])));
        auto key = ensureKey();
        if (!key)
            return failure(key.error());
        const unsigned char* nonce = in + 1;
        const unsigned char* box = nonce + crypto_secretbox_NONCEBYTES;
        // The box is MAC plus cipher text: for 46 sealed bytes it is 21, of which 5 come back as
        // clear bytes.
        const auto boxSize = static_cast<unsigned long long>(sealed.size() - 1 - crypto_secretbox_NONCEBYTES);
        QByteArray plain(sealed.size() - overhead, Qt::Uninitialized);
        // The MAC is checked as part of opening, so altered bytes or a different key end here
        // instead of yielding garbage.
        if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), box, boxSize, nonce,
                                       key.value())
            != 0)
            return failure(QStringLiteral("sealed value does not open with this user's key"));
        return plain;
    }

private:
    /// The key, loaded from the key file or created there on first use. A failure is not
    /// kept: the next call tries again.
    Result<const unsigned char*, QString> ensureKey()
    {
        // Held through the file work, so that two threads making the first call do not both load
        // or create the key.
        std::lock_guard lock(m_mutex);
        if (m_key)
            return static_cast<const unsigned char*>(m_key);
        // A repeated initialisation returns 1, which is fine; only a negative result is a failure.
        if (sodium_init() < 0)
            return failure(QStringLiteral("libsodium could not be initialised"));
        if (m_keyDir.isEmpty())
            return failure(QStringLiteral("no folder for the protection key"));
        if (!QDir().mkpath(m_keyDir))
            return failure(QStringLiteral("cannot create the key folder %1").arg(m_keyDir));
        const QByteArray dir = QFile::encodeName(m_keyDir);
        ::chmod(dir.constData(), 0700);

        // Filled through a local pointer and stored in m_key only when complete, so a failed
        // attempt leaves m_key null and the next call starts afresh.
        auto* key = static_cast<unsigned char*>(sodium_malloc(crypto_secretbox_KEYBYTES));
        if (!key)
            return failure(QStringLiteral("no memory for the protection key"));
        const QString path = m_keyDir + QLatin1Char('/') + QLatin1String(kKeyFileName);
        QString error;
        KeyFile outcome = readKey(path, key, &error);
        if (outcome == KeyFile::missing)
            outcome = createKey(path, key, &error);
        // The buffer now holds our own unpublished key; reading again overwrites it with the one
        // the other process published, so both seal under the same key.
        if (outcome == KeyFile::missing) // another process published one between our two steps
            outcome = readKey(path, key, &error);
        if (outcome != KeyFile::ready) {
            if (outcome == KeyFile::missing)
                error = QStringLiteral("the key file %1 vanished while it was being created").arg(path);
            sodium_free(key);
            return failure(error);
        }
        m_key = key;
        return static_cast<const unsigned char*>(m_key);
    }

    // `missing` comes from readKey when no file exists and from createKey when one already does;
    // in both cases `error` is left unset.
    enum class KeyFile { ready, missing, failed };

    /// Reads the key file into `key`.
    static KeyFile readKey(const QString& path, unsigned char* key, QString* error)
    {
        const auto fail = [error](QString text) {
            *error = std::move(text);
            return KeyFile::failed;
        };
        const QByteArray native = QFile::encodeName(path);
        FileDescriptor fd(::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.valid()) {
            if (errno == ENOENT)
                return KeyFile::missing;
            return fail(errnoText("cannot open the key file", path));
        }
        // Inspects the opened descriptor rather than the path, so the checks apply to the very
        // file that is read below.
        struct stat info {};
        if (::fstat(fd.get(), &info) != 0)
            return fail(errnoText("cannot inspect the key file", path));
        if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            return fail(QStringLiteral("the key file %1 is not a regular file of this user").arg(path));
        // A file of the wrong size is reported, not replaced.
        if (info.st_size != crypto_secretbox_KEYBYTES)
            return fail(QStringLiteral("the key file %1 has %2 bytes instead of %3")
                            .arg(path)
                            .arg(qint64(info.st_size))
                            .arg(crypto_secretbox_KEYBYTES));
        // The mask picks the group and other bits: 0644 & 077 is 044, so the mode is tightened to
        // 0600.
        if ((info.st_mode & 077) != 0)
            ::fchmod(fd.get(), 0600); // the key stays usable; only its owner may read it from now on
        if (!readFully(fd.get(), key, crypto_secretbox_KEYBYTES))
            return fail(errnoText("cannot read the key file", path));
        return KeyFile::ready;
    }

    /// Makes a new key and publishes it under `path` in one step (a private temporary file
    /// linked into place), so that no reader ever sees a partial key. `missing` when another
    /// process published one first.
    static KeyFile createKey(const QString& path, unsigned char* key, QString* error)
    {
        const auto fail = [error](QString text) {
            *error = std::move(text);
            return KeyFile::failed;
        };
        crypto_secretbox_keygen(key);
        unsigned char suffix[8];
        randombytes_buf(suffix, sizeof suffix);
        const QString temp = path + QStringLiteral(".new-")
                             + QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(suffix), sizeof suffix).toHex());
        const QByteArray nativeTemp = QFile::encodeName(temp);
        const QByteArray nativePath = QFile::encodeName(path);
        {
            FileDescriptor fd(::open(nativeTemp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!fd.valid())
                return fail(errnoText("cannot create the key file", temp));
            // Synced before it is linked, so that a crash cannot leave the final name on a file
            // whose bytes never reached the disk.
            if (!writeFully(fd.get(), key, crypto_secretbox_KEYBYTES) || ::fsync(fd.get()) != 0) {
                // Taken before unlink, which may change errno.
                const QString text = errnoText("cannot write the key file", temp);
                ::unlink(nativeTemp.constData());
                return fail(text);
            }
        }
        // link fails when the name exists, whereas rename would replace the file and make
        // everything sealed under the earlier key unreadable.
        const int linked = ::link(nativeTemp.constData(), nativePath.constData());
        const int linkErrno = errno;
        ::unlink(nativeTemp.constData());
        if (linked != 0) {
            if (linkErrno == EEXIST)
                return KeyFile::missing;
            // Restored for errnoText, since the unlink above may have changed it.
            errno = linkErrno;
            return fail(errnoText("cannot publish the key file", path));
        }
        const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
        // Syncing the folder makes the new name itself durable; the key counts as ready even if
        // the folder cannot be opened.
        FileDescriptor dirFd(::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dirFd.valid())
            ::fsync(dirFd.get());
        return KeyFile::ready;
    }

    const QString m_keyDir;
    std::mutex m_mutex;
    // Owned, allocated by sodium_malloc; null until the first successful ensureKey, and written
    // only under m_mutex.
    unsigned char* m_key = nullptr;
};

} // namespace

// Touches no file: a bad key folder shows up at the first protect, or the first unprotect that
// gets past its format checks.
std::unique_ptr<Protector> createPlatformProtector(const QString& keyDir)
{
    return std::make_unique<SodiumProtector>(keyDir);
}

} // namespace zarv
