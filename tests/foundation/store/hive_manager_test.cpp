/*
 * Checks the static helpers of HiveManager from store set-up to single key/value reads and writes.
 * The set-up tests compare the adapter table with a fixed order of type ids, then follow init and
 * registerAdapters, which must run in that order because the second moves the store that the first
 * made. The key/value tests open a settings box through the fixture and pass its handle to the
 * helpers while it is open, closed or null. A closed handle still carries its box name, so reads
 * fall back to an open box of that name, while writes and clears also work when no such box is
 * open.
 */
#include "foundation/store/box_codecs.h"
#include "foundation/store/hive_manager.h"
#include "foundation/store/raw_record.h"

#include "support/storage_fixture.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <set>

using namespace zarv;
using namespace zarv::test;

namespace {

// ---- Set-up of the store ------------------------------------------------------------------------

TEST(HiveManagerAdapters, TheRowsFollowTheStartupOrderOfTypeIds)
{
    const std::vector<int> startupOrder{57, 0,  40, 24, 26, 25, 28, 30, 49, 27, 38, 32, 34, 36, 37, 35, 46, 44, 48, 47, 51,
                                        52, 54, 53, 1,  2,  63, 3,  4,  5,  6,  58, 60, 59, 61, 64, 62, 65, 67, 66, 68, 73};
    std::vector<int> ids;
    for (const HiveManager::AdapterRow& row : HiveManager::adapterRows())
        ids.push_back(row.typeId);
    // The comparisons below step startupOrder.size() places into ids, so a shorter table has to
    // end the test here before an iterator passes the end.
    ASSERT_GE(ids.size(), startupOrder.size());
    EXPECT_EQ(std::vector<int>(ids.begin(), ids.begin() + qsizetype(startupOrder.size())), startupOrder);
    // After the table: the customer that held carts and restaurant orders carry.
    EXPECT_EQ(std::vector<int>(ids.begin() + qsizetype(startupOrder.size()), ids.end()), (std::vector<int>{74, 75}));
    // A set drops duplicates, so equal sizes prove that no type id occurs twice, including between
    // the startup rows and the two after them.
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), ids.size());
}

TEST(HiveManagerAdapters, EveryRowRegistersItsRecordUnderItsId)
{
    AdapterRegistry registry;
    ASSERT_TRUE(HiveManager::registerRecordAdapters(registry).ok());
    for (const HiveManager::AdapterRow& row : HiveManager::adapterRows()) {
        SCOPED_TRACE(row.recordName);
        ASSERT_TRUE(registry.isRegistered(row.typeId));
        EXPECT_EQ(registry.adapterFor(row.typeId)->typeName(), QString::fromLatin1(row.recordName));
    }
}

TEST(HiveManagerSetUp, TheStoreMovesFromTheDocumentsToTheApplicationSupportFolder)
{
    TempAppDir dir;
    ASSERT_TRUE(runTask(HiveManager::init()).ok());
    // init alone leaves the store in the documents folder; the move is part of registerAdapters,
    // checked next.
    EXPECT_EQ(HiveManager::store()->folder(), dir.documents());

    AdapterRegistry registry;
    ASSERT_TRUE(runTask(HiveManager::registerAdapters(registry)).ok());
    EXPECT_EQ(HiveManager::store()->folder(), dir.applicationSupport());
    EXPECT_TRUE(registry.isRegistered(40));

    // No adapter is registered twice: a second registration into the same registry fails.
    const auto again = runTask(HiveManager::registerAdapters(registry));
    ASSERT_FALSE(again.ok());
    // 57 is the first id of the table, so the repeated registration is refused at its first row.
    EXPECT_EQ(again.error(), QStringLiteral("There is already a TypeAdapter for typeId 57."));
    // The store is static and outlives this test, so it is dropped while the temporary folders
    // still exist.
    HiveManager::setStore(nullptr);
}

// ---- Key/value helpers ----------------------------------------------------------------------------

class KeyValueTest : public StorageFixture {
protected:
    // Returns null when the open fails, after recording the failure, so a caller's next use of the
    // handle depends on the open having worked.
    std::shared_ptr<SettingsBox> openSettings(const QString& name)
    {
        auto box = store().open(name, anyValueCodec(registry()));
        EXPECT_TRUE(box.ok());
        return box.ok() ? box.value() : nullptr;
    }
};

TEST_F(KeyValueTest, GetKeyValueReadsTheHandleOrTheOpenBoxOfItsNameAndNeverOpensOne)
{
    auto config = openSettings(QStringLiteral("config"));
    ASSERT_TRUE(config->put(QStringLiteral("BRC_CODE"), Value("B01")).ok());
    EXPECT_EQ(HiveManager::getKeyValue(config, QStringLiteral("BRC_CODE")), Value("B01"));
    EXPECT_EQ(HiveManager::getKeyValue(config, QStringLiteral("PRC_CODE")), std::nullopt);

    config->close();
    EXPECT_EQ(HiveManager::getKeyValue(config, QStringLiteral("BRC_CODE")), std::nullopt) << "no box of that name is open";
    // The failed lookup must not have opened the box as a side effect.
    EXPECT_FALSE(store().isOpen(QStringLiteral("config")));

    auto reopened = openSettings(QStringLiteral("config"));
    // The call still passes the old closed handle; only its name leads to the reopened box.
    EXPECT_EQ(HiveManager::getKeyValue(config, QStringLiteral("BRC_CODE")), Value("B01")) << "the reopened box answers";
    EXPECT_EQ(HiveManager::getKeyValue(std::shared_ptr<SettingsBox>(), QStringLiteral("BRC_CODE")), std::nullopt);
}

TEST_F(KeyValueTest, SetKeyValueReplacesAValueInOneAtomicPut)
{
    auto config = openSettings(QStringLiteral("config"));
    ASSERT_TRUE(config->put(QStringLiteral("api_target"), Value("zarvApi")).ok());
    // The spy starts after the first put, so it counts only what setKeyValue causes.
    QSignalSpy changes(config.get(), &BoxBase::changed);

    runTask(HiveManager::setKeyValue(config, QStringLiteral("api_target"), Value("tunnel")));

    ASSERT_EQ(changes.size(), 1) << "one write, no removal before it";
    // The first index picks the emission, the second its first argument.
    const auto change = changes.at(0).at(0).value<BoxChange>();
    EXPECT_EQ(change.kind, BoxChange::Kind::put);
    EXPECT_EQ(change.keys, QList<BoxKey>{QStringLiteral("api_target")});
    EXPECT_EQ(config->get(QStringLiteral("api_target")), Value("tunnel"));
    EXPECT_EQ(rawEntries(QStringLiteral("config")).size(), 1u);
}

TEST_F(KeyValueTest, AClosedHandleWritesIntoTheBoxOfItsNameAndStaysClosed)
{
    auto app = openSettings(QStringLiteral("app"));
    app->close();

    runTask(HiveManager::setKeyValue(app, QStringLiteral("lastBillNo"), Value(42)));

    EXPECT_FALSE(app->isOpen());
    // Nothing in the test reopened the box, so a non-null result shows that setKeyValue opened it
    // and left it open.
    const auto reopened = store().openBoxAs<Value>(QStringLiteral("app"));
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->get(QStringLiteral("lastBillNo")), Value(42));

    runTask(HiveManager::deleteKeyValue(app, QStringLiteral("lastBillNo")));
    // Removing an absent key counts as success, which the empty log below confirms.
    runTask(HiveManager::deleteKeyValue(app, QStringLiteral("never stored")));
    EXPECT_TRUE(reopened->isEmpty());
    EXPECT_TRUE(logLines().isEmpty()) << logDump();
}

TEST_F(KeyValueTest, AFailedWriteIsLoggedWithoutItsValue)
{
    auto config = openSettings(QStringLiteral("config"));
    // A record of a type that has no adapter cannot be stored.
    const Value unstorable = Value::fromRecord(RawRecord{200, {{0, Value("secret-value-0042")}}});

    runTask(HiveManager::setKeyValue(config, QStringLiteral("KEYBIND_CONFIG"), unstorable));
    // A null handle has no box name to fall back on, so nothing is stored and the log line says
    // "(unbound)" instead.
    runTask(HiveManager::setKeyValue(std::shared_ptr<SettingsBox>(), QStringLiteral("BRC_CODE"), Value("B01")));

    EXPECT_FALSE(config->contains(QStringLiteral("KEYBIND_CONFIG")));
    const QList<LogLine> lines = logLines();
    ASSERT_EQ(lines.size(), 2) << logDump();
    EXPECT_EQ(lines[0].level, QStringLiteral("WARNING"));
    EXPECT_TRUE(lines[0].message.startsWith(
        QStringLiteral("⚠️ [HiveManager] Storing \"KEYBIND_CONFIG\" in \"config\" failed: ")))
        << lines[0].message.toStdString();
    // The value sits inside the record that failed to encode, so this also covers the error text
    // appended to the message.
    EXPECT_FALSE(lines[0].message.contains(QStringLiteral("secret-value-0042")));
    EXPECT_TRUE(lines[1].message.startsWith(QStringLiteral("⚠️ [HiveManager] Storing \"BRC_CODE\" in \"(unbound)\" failed: ")));
}

TEST_F(KeyValueTest, ClearBoxEmptiesTheHandleOrTheBoxOfItsName)
{
    struct Case {
        const char* name;
        bool closeHandle = false;
    };
    for (const Case& c : {Case{"open handle"}, Case{"closed handle", true}}) {
        SCOPED_TRACE(c.name);
        auto elys = openSettings(QStringLiteral("elys"));
        ASSERT_TRUE(elys->putMany({{0, Value("device")}, {1, Value("printer")}}).ok());
        if (c.closeHandle)
            elys->close();

        const StoreStatus cleared = runTask(HiveManager::clearBox(elys));

        ASSERT_TRUE(cleared.ok());
        EXPECT_TRUE(rawEntries(QStringLiteral("elys")).empty());
        // Clearing through a closed handle empties the box of its name without reviving the handle
        // itself.
        EXPECT_EQ(elys->isOpen(), !c.closeHandle);
        // Both cases use the same box name, so each starts with no box left open by the other.
        store().closeAll();
    }
}

} // namespace
