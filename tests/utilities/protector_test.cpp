/*
 * Checks that a Protector seals bytes and opens them again, and how it looks after the key it
 * keeps on disk. protect() and unprotect() return a result that must be tested with ok() before
 * value() is read. Protectors made for the same folder share one key file, created on first use,
 * which is what lets a later run open earlier values. The tests cover altered data, file
 * permissions, damaged or linked key files and threads racing to create the first key.
 */
#include "utilities/protector.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>

#include <thread>
#include <vector>

using namespace zarv;

namespace {

// Google Test's ASSERT macros need a void function, so a failure is recorded with EXPECT and an
// empty array returned; the calling test carries on. The error text is evaluated only when the
// expectation fails.
QByteArray sealOrFail(Protector& protector, const QByteArray& plain)
{
    auto sealed = protector.protect(plain);
    EXPECT_TRUE(sealed.ok()) << sealed.error().toStdString();
    return sealed.ok() ? sealed.value() : QByteArray();
}

// Qt reports "winnt" as the kernel type on Windows, where the key-file tests are skipped.
bool keepsKeyFile()
{
    return QSysInfo::kernelType() != QStringLiteral("winnt");
}

class ProtectorTest : public ::testing::Test {
protected:
    // The fixture does not create this subfolder, so the protector has to do it.
    QString keyDir() const { return m_dir.path() + QStringLiteral("/keys"); }
    QString keyFile() const { return keyDir() + QStringLiteral("/store.key"); }

    // Google Test builds a new fixture for each test and QTemporaryDir deletes its folder when
    // destroyed, so no key carries over from one test to the next.
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(ProtectorTest, SealedValuesOpenAgainAndNeverShowTheClearText)
{
    auto protector = createPlatformProtector(keyDir());
    const QByteArray secrets[] = {
        QByteArray(),
        "s3cret-pairing-password",
        QStringLiteral("Нууц үг 🔑").toUtf8(),
        QByteArray(100'000, 'x'),
    };
    for (const QByteArray& plain : secrets) {
        // Cut to 30 bytes so that the 100,000-byte case does not flood the failure message.
        SCOPED_TRACE(plain.left(30).toStdString());
        const QByteArray sealed = sealOrFail(*protector, plain);
        const QByteArray again = sealOrFail(*protector, plain);
        // Were the two equal, stored values could be matched with each other without opening them.
        EXPECT_NE(sealed, again) << "every seal is fresh";
        // Every byte array contains the empty one, so the check below would fail for the empty
        // secret.
        if (plain.size() > 4) {
            EXPECT_FALSE(sealed.contains(plain));
        }
        auto opened = protector->unprotect(sealed);
        ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
        EXPECT_EQ(opened.value(), plain);
    }
}

TEST_F(ProtectorTest, AlteredOrForeignBytesDoNotOpen)
{
    auto protector = createPlatformProtector(keyDir());
    const QByteArray sealed = sealOrFail(*protector, "token-value");
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    QByteArray flippedLast = sealed;
    // XOR with a non-zero mask always changes the byte: here the lowest bit of the last byte,
    // below one bit of the first.
    flippedLast[flippedLast.size() - 1] = char(flippedLast.back() ^ 0x01);
    QByteArray flippedFormat = sealed;
    flippedFormat[0] = char(flippedFormat[0] ^ 0x40);
    const Case cases[] = {
        {"empty", QByteArray()},
        {"clear text", "token-value"},
        {"truncated", sealed.left(sealed.size() - 1)},
        {"one bit changed", flippedLast},
        {"unknown format byte", flippedFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto opened = protector->unprotect(c.bytes);
        ASSERT_FALSE(opened.ok());
        // One case passes in the clear text itself, so an error that quoted its input would be
        // caught.
        EXPECT_FALSE(opened.error().contains(QStringLiteral("token-value")));
    }
}

TEST_F(ProtectorTest, KeyFileIsPrivateAndSharedByLaterProtectors)
{
    if (!keepsKeyFile())
        GTEST_SKIP() << "this platform's protector keeps no key file";
    // The temporary protector is gone after this statement, so what remains for a later one is the
    // key file.
    const QByteArray sealed = sealOrFail(*createPlatformProtector(keyDir()), "pin 1234");

    const QFileInfo key(keyFile());
    ASSERT_TRUE(key.exists());
    EXPECT_EQ(key.size(), 32);
    // The owner bits are masked out, along with the User bits Qt uses for the current user.
    // Whatever is left must be nothing, so an execute bit fails as well as group or other access.
    EXPECT_EQ(key.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner | QFile::WriteOwner),
              QFileDevice::Permissions()) << "only the owner may read or write the key";
    EXPECT_EQ(QFileInfo(keyDir()).permissions()
                  & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                     | QFile::ExeOther),
              QFileDevice::Permissions());

    // A protector made later (the next run) opens what the first one sealed.
    auto later = createPlatformProtector(keyDir());
    auto opened = later->unprotect(sealed);
    ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
    EXPECT_EQ(opened.value(), QByteArray("pin 1234"));

    // Another key (another user, another machine) does not.
    auto stranger = createPlatformProtector(m_dir.path() + QStringLiteral("/other-keys"));
    EXPECT_FALSE(stranger->unprotect(sealed).ok());
}

TEST_F(ProtectorTest, KeyFileProblems)
{
    if (!keepsKeyFile())
        GTEST_SKIP() << "this platform's protector keeps no key file";
    // Loose permissions are tightened and the key stays usable.
    const QByteArray sealed = sealOrFail(*createPlatformProtector(keyDir()), "value");
    ASSERT_TRUE(QFile::setPermissions(keyFile(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                     | QFile::ReadOther | QFile::ReadUser | QFile::WriteUser));
    auto reopened = createPlatformProtector(keyDir())->unprotect(sealed);
    ASSERT_TRUE(reopened.ok()) << reopened.error().toStdString();
    // A new QFileInfo reads the permissions from disk; an existing one may return cached values.
    EXPECT_EQ(QFileInfo(keyFile()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFileDevice::Permissions());

    // A key file of the wrong size is refused and left alone (never silently replaced,
    // which would make every sealed value unreadable for good).
    QFile broken(keyFile());
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("short");
    // Closing flushes the five bytes of "short" to disk before the next protector reads the file.
    broken.close();
    auto refused = createPlatformProtector(keyDir())->protect("x");
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().contains(QStringLiteral("5 bytes"))) << refused.error().toStdString();
    EXPECT_EQ(QFileInfo(keyFile()).size(), 5);

    // A link in place of the key file is not followed.
    ASSERT_TRUE(QFile::remove(keyFile()));
    QFile target(m_dir.path() + QStringLiteral("/elsewhere.key"));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    // The target has the valid length of 32 bytes, so a refusal cannot be put down to its size.
    target.write(QByteArray(32, 'k'));
    target.close();
    ASSERT_TRUE(QFile::link(target.fileName(), keyFile()));
    EXPECT_FALSE(createPlatformProtector(keyDir())->protect("x").ok());
}

TEST_F(ProtectorTest, ProtectorsRacingForTheFirstKeyAgreeOnOne)
{
    constexpr int kThreads = 8;
    std::vector<std::unique_ptr<Protector>> protectors;
    for (int i = 0; i < kThreads; ++i)
        protectors.push_back(createPlatformProtector(keyDir()));
    // Sized before the threads start, so each one writes to its own element, nothing is
    // reallocated and no lock is needed.
    std::vector<QByteArray> sealed(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // i is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, i] {
            auto result = protectors[size_t(i)]->protect(QByteArray::number(i));
            if (result.ok())
                sealed[size_t(i)] = result.value();
        });
    }
    // The sealed values may be read only after every thread has finished.
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < kThreads; ++i) {
        for (int j = 0; j < kThreads; ++j) {
            // A thread that failed left an empty array, which does not open. Had two threads ended
            // up with different keys, some pair among the 64 would fail.
            auto opened = protectors[size_t(j)]->unprotect(sealed[size_t(i)]);
            ASSERT_TRUE(opened.ok()) << i << " sealed, " << j << " opened: " << opened.error().toStdString();
            EXPECT_EQ(opened.value(), QByteArray::number(i));
        }
    }
}

TEST(ProtectorKeyDir, DefaultsOutsideTheStoreFolderAndCanBeReplaced)
{
    const QString platformDefault = protectorKeyDir();
    EXPECT_FALSE(platformDefault.isEmpty());
    const QString storeFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // The added slashes make this compare whole folder names: without them "/data/app-keys" would
    // count as lying inside "/data/app".
    EXPECT_FALSE((platformDefault + QLatin1Char('/')).startsWith(storeFolder + QLatin1Char('/')))
        << platformDefault.toStdString() << " lies inside " << storeFolder.toStdString();
    setProtectorKeyDir(QStringLiteral("/tmp/somewhere"));
    EXPECT_EQ(protectorKeyDir(), QStringLiteral("/tmp/somewhere"));
    // The folder is a process-wide setting, so going back to the default also keeps later tests
    // from using the replaced one.
    setProtectorKeyDir(QString());
    EXPECT_EQ(protectorKeyDir(), platformDefault);
}
