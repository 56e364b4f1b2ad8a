// The opening ladder of the held table orders ("temp_cart"): a record that cannot be read
// costs only itself; a file of which nothing can be read is rebuilt and start-up goes on.

#include "foundation/store/store_test_support.h"

#include "support/storage_fixture.h"

using namespace zarv;
using namespace zarv::test;

namespace {

// The table string gives both ids: table "2" has bill "B-2" and tableId "2". The tests use the
// same string as the box key, so a record can be matched to its key.
TempCartModel heldOrder(const QString& table)
{
    TempCartModel order;
    order.billNo = QStringLiteral("B-") + table;
    order.tableId = table;
    order.isService = true;
    return order;
}

class OpenOrdersLadderTest : public StorageFixture {};

} // namespace

TEST_F(OpenOrdersLadderTest, AnUnreadableOrderStaysInTheFileAndTheOthersOpen)
{
    // The good orders stand under "1" and "3", on both sides of the bad "2", so a reader that
    // stopped at the first failure would lose "3".
    plantAll(QStringLiteral("temp_cart"), {{QStringLiteral("1"), Value::fromRecord(heldOrder(QStringLiteral("1")))},
                                           {QStringLiteral("3"), Value::fromRecord(heldOrder(QStringLiteral("3")))}});
    // These bytes go in without being encoded from a record, which is how an entry that no adapter
    // can decode gets into the file.
    plantBytes(QStringLiteral("temp_cart"), QStringLiteral("2"), QByteArray(1, char(0xF0)));

    initService();

    const auto orders = service().tempCartBox();
    ASSERT_TRUE(orders->isOpen());
    EXPECT_EQ(orders->keys(), (QList<BoxKey>{QStringLiteral("1"), QStringLiteral("3")}));
    EXPECT_EQ(orders->undecodableKeys(), QList<BoxKey>{QStringLiteral("2")});
    EXPECT_EQ(logMessagesWith(QStringLiteral("\"temp_cart\" holds open table orders")).size(), 1) << logDump();
    EXPECT_EQ(logMessagesWith(QStringLiteral("Salvaged 2 records of \"temp_cart\"; 1 unreadable records stay in its file "
                                             "untouched: \"2\""))
                  .size(),
              1)
        << logDump();
    EXPECT_TRUE(logMessagesWith(QStringLiteral("Last-resort recovery for \"temp_cart\"")).isEmpty());
    // Salvage must leave the stored byte exactly as it was, neither dropping nor rewriting it.
    EXPECT_EQ(rawEntries(QStringLiteral("temp_cart")).at(BoxKey(QStringLiteral("2"))), QByteArray(1, char(0xF0)));

    // A new store under the unreadable key replaces it.
    ASSERT_TRUE(orders->put(QStringLiteral("2"), heldOrder(QStringLiteral("2"))).ok());
    // The put takes the key off the undecodable list, and the count goes from the 2 salvaged
    // orders to 3.
    EXPECT_TRUE(orders->undecodableKeys().isEmpty());
    EXPECT_EQ(orders->count(), 3);
}

TEST_F(OpenOrdersLadderTest, AFileOfWhichNothingCanBeReadIsRebuiltAndStartupGoesOn)
{
    // This damages the file itself rather than one record, so there are no entries left to
    // salvage.
    writeFileBytes(store().filePaths(QStringLiteral("temp_cart")).at(0), QByteArray(8192, '\x17') + "damaged orders");

    initService();

    ASSERT_TRUE(service().tempCartBox()->isOpen());
    EXPECT_TRUE(service().tempCartBox()->isEmpty());
    // Both lines are expected: salvage is tried first, and only its failure leads to the rebuild.
    // A damaged file of unsent sales ends differently, with start-up failing.
    EXPECT_EQ(logMessagesWith(QStringLiteral("\"temp_cart\" could not be salvaged")).size(), 1) << logDump();
    EXPECT_EQ(logMessagesWith(QStringLiteral("Last-resort recovery for \"temp_cart\"")).size(), 1) << logDump();
    ASSERT_TRUE(service().tempCartBox()->put(QStringLiteral("1"), heldOrder(QStringLiteral("1"))).ok());
}
