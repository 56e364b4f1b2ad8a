/*
 * Writes values through raw boxes and then searches the bytes of the box files for them, so what a
 * reader gets is compared with what the disk holds. In config, protection depends on the key,
 * while the oauth and pos_info cases use the key 0. Values are sealed on the way to the file and
 * unsealed when the box is loaded, so a seal that cannot be opened fails the open and not a later
 * get. A missing protector likewise fails the put of a protected key.
 */
#include "store_test_support.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace zarv;
using namespace zarv::test;

namespace {

using BoxProtectionTest = StoreTest;

// None of these texts occurs in a key or box name used here, so finding one in a file means that a
// value was written unsealed.
const QByteArray kPassword = "Pairing-Pass-8472";
const QByteArray kToken = "eyJhbGciOiJIUzI1NiJ9.access-token-value";
const QByteArray kQrPassword = "qr-service-password-55";

} // namespace

TEST_F(BoxProtectionTest, ProtectedValuesNeverReachTheDiskInClear)
{
    struct Case {
        const char* box;
        BoxKey key;
        QByteArray secret;
    };
    const Case cases[] = {
        {"config", "AUTH_PASS", kPassword},
        {"config", "initialSeqToken", "signup-seq-token-123"},
        {"oauth", 0, kToken},
        {"pos_info", 0, kQrPassword},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.key.debugText().toStdString());
        const QString name = QString::fromLatin1(c.box);
        auto box = openRaw(name);
        ASSERT_TRUE(box);
        // The secret sits inside a larger value, so the searches below look for it anywhere in the
        // bytes and would notice a partly sealed value too.
        ASSERT_TRUE(box->put(c.key, "{\"secret\":\"" + c.secret + "\"}").ok());
        EXPECT_TRUE(box->get(c.key)->contains(c.secret)) << "readers get the clear value";

        // Neither the log that holds the fresh commit nor the database after a flush
        // contains the secret.
        EXPECT_FALSE(bytesOnDisk(name).contains(c.secret));
        ASSERT_TRUE(box->flush().ok());
        EXPECT_FALSE(bytesOnDisk(name).contains(c.secret));
        box->close();
        EXPECT_FALSE(bytesOnDisk(name).contains(c.secret));

        // An open box answers from memory, so the get above says nothing about unsealing. Loading
        // the file again does.
        auto reopened = openRaw(name);
        ASSERT_TRUE(reopened);
        EXPECT_TRUE(reopened->get(c.key)->contains(c.secret)) << "and get it back after a reopen";
    }
}

TEST_F(BoxProtectionTest, TheKeyLivesOutsideTheStoreFolder)
{
    auto oauth = openRaw(QStringLiteral("oauth"));
    ASSERT_TRUE(oauth);
    ASSERT_TRUE(oauth->put(0, kToken).ok());
    EXPECT_TRUE(keyDir().startsWith(m_dir.path() + QLatin1Char('/'))) << "tests keep their key in their own folder";
    // The slash on both sides makes this compare whole folder names: "/a/store2" starts with
    // "/a/store" but does not lie inside it.
    EXPECT_FALSE((keyDir() + QLatin1Char('/')).startsWith(m_dir.applicationSupport() + QLatin1Char('/')));
    const QStringList storeFiles = QDir(m_dir.applicationSupport()).entryList(QDir::Files);
    for (const QString& file : storeFiles)
        EXPECT_TRUE(file.startsWith(QStringLiteral("oauth.db"))) << file.toStdString();
}

TEST_F(BoxProtectionTest, OnlyTheListedSettingsAreSealed)
{
    auto config = openRaw(QStringLiteral("config"));
    ASSERT_TRUE(config);
    ASSERT_TRUE(config->put("AUTH_PASS", kPassword).ok());
    ASSERT_TRUE(config->put("AUTH_USER", "cashier-user-name").ok());
    ASSERT_TRUE(config->put("BRC_CODE", "BRC-000123").ok());
    ASSERT_TRUE(config->flush().ok());
    const QByteArray onDisk = bytesOnDisk(QStringLiteral("config"));
    EXPECT_FALSE(onDisk.contains(kPassword));
    // Finding the unprotected values shows that bytesOnDisk reads the place where values land,
    // which gives the failed search for the password its meaning.
    EXPECT_TRUE(onDisk.contains("cashier-user-name"));
    EXPECT_TRUE(onDisk.contains("BRC-000123"));
    EXPECT_TRUE(onDisk.contains("AUTH_PASS")) << "keys are not secrets";
}

TEST_F(BoxProtectionTest, SealsThatDoNotOpenFailTheOpenAsProtectionFailures)
{
    {
        auto oauth = openRaw(QStringLiteral("oauth"));
        ASSERT_TRUE(oauth);
        ASSERT_TRUE(oauth->put(0, kToken).ok());
        oauth->close();
    }
    struct Case {
        const char* name;
        std::shared_ptr<Protector> protector;
    };
    // A protector made for a different folder has a different key from the fixture's, so it can
    // try to unseal but must fail; the null one cannot try at all. Both have to end in the same
    // error kind.
    const Case cases[] = {
        {"another user's key", std::shared_ptr<Protector>(createPlatformProtector(m_dir.path() + QStringLiteral("/k2")))},
        {"no protector", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoxStore stranger(m_dir.applicationSupport(), c.protector);
        auto opened = stranger.open(QStringLiteral("oauth"), rawCodec());
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().kind, StoreErrorKind::protectionFailed);
        EXPECT_EQ(opened.error().key, BoxKey(0));
        EXPECT_FALSE(opened.error().message.contains(QString::fromLatin1(kToken)));
    }
    // Also shows that the two refused opens left the sealed entry in the file as it was.
    EXPECT_EQ(openRaw(QStringLiteral("oauth"))->get(0), kToken) << "the rightful key still opens it";
}

TEST_F(BoxProtectionTest, WithoutAProtectorProtectedWritesFailAndOthersWork)
{
    // This open succeeds because the folder holds no sealed entry yet; the lack of a protector
    // first matters at the put of AUTH_PASS.
    BoxStore store(m_dir.applicationSupport(), nullptr);
    auto config = store.open(QStringLiteral("config"), rawCodec());
    ASSERT_TRUE(config.ok());
    auto sealed = config.value()->put("AUTH_PASS", kPassword);
    ASSERT_FALSE(sealed.ok());
    EXPECT_EQ(sealed.error().kind, StoreErrorKind::protectionFailed);
    // The refused value must not stay in memory either, or readers would see an entry that is gone
    // after a restart.
    EXPECT_FALSE(config.value()->contains("AUTH_PASS"));
    EXPECT_TRUE(config.value()->put("BRC_CODE", "B1").ok());
    config.value()->close();
    EXPECT_FALSE(bytesOnDisk(QStringLiteral("config")).contains(kPassword));
}
