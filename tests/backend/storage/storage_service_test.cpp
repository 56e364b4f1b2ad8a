/*
 * Checks how StorageService opens, repairs, binds and wipes the boxes of a store, using real files
 * in the fixture's folder. A typical test plants values or raw bytes, runs init, and then compares
 * the bound boxes, the raw entries on disk and the log. The log matters as much as the data,
 * because its lines show which steps of the opening ladder ran and in what order. The ladder
 * starts with a typed open and a typed retry; what follows depends on the box: recovery of one
 * configuration record, migration of items, salvage of sales, or clearing and deleting. Planting
 * has to come before init, and a test that wants the files read anew closes the store first.
 */
#include "foundation/store/legacy_items.h"

#include "backend/storage/storage_service.h"
#include "foundation/records/key_value_pair.h"
#include "foundation/store/box_definition.h"
#include "foundation/store/box_file.h"
#include "foundation/store/box_store.h"
#include "foundation/store/value_codec.h"

#include "foundation/store/store_test_support.h"
#include "support/storage_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSet>

#include <cstring>

using namespace zarv;
using namespace zarv::test;

namespace {

/// A completed sale as the terminal keeps it.
TransactionSyncHiveModel sale(int number)
{
    // The number drives both the bill and the total, so sales with different numbers never compare
    // equal: sale(0) is "B-0" with 1500.5 and sale(3) is "B-3" with 6002. The date is fixed, so a
    // sale built again later equals the stored one.
    return TransactionSyncHiveModel{.date = QStringLiteral("2025-03-07 09:05:01"),
                                    .billNo = QStringLiteral("B-%1").arg(number),
                                    .total = 1500.5 * (number + 1),
                                    .lines = QList<LinesModel>{}};
}

// Log lines put box names in double quotes. Searching with the quotes keeps a short name such as
// "transaction" from matching the same word elsewhere in a message.
QString q(const char* name)
{
    return QLatin1Char('"') + QString::fromLatin1(name) + QLatin1Char('"');
}

/// The messages that the opening ladder logged, in order.
QStringList ladderLines()
{
    // The wipe logs under its own "[Harakiri]" tag, so its lines are not in this list. Tests
    // compare the size of the list to show that no further ladder step ran.
    return logMessagesWith(QStringLiteral("[StorageService]"));
}

/// The position of the first message that starts with `prefix`, or -1.
qsizetype indexOfLine(const QStringList& lines, const QString& prefix)
{
    // Only the start of a line is compared, because several ladder lines end in an error text that
    // the tests do not fix. The -1 also serves to assert that a line is absent.
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(prefix))
            return i;
    return -1;
}

// Adds to the storage fixture one uniform view of the service's box members, so a test can check
// them all in a loop whatever their record types are.
class StorageServiceTest : public StorageFixture {
protected:
    /// Every box handle the service binds, by member name.
    std::vector<std::pair<QString, std::shared_ptr<BoxBase>>> members()
    {
        // The handles are read at the moment of the call, so the list shows the state after the
        // latest init, and null pointers if init failed. It has 30 names but 29 different boxes,
        // since printerBox and paperBox share one. Being shared pointers, the handles keep their
        // boxes alive while the list is in use.
        StorageService& s = service();
        return {{"appBox", s.appBox()},
                {"configBox", s.configBox()},
                {"infoBox", s.infoBox()},
                {"elysDeviceBox", s.elysDeviceBox()},
                {"selCompanyBox", s.selCompanyBox()},
                {"authBox", s.authBox()},
                {"userBox", s.userBox()},
                {"productBox", s.productBox()},
                {"selectedKitchenCategory", s.selectedKitchenCategory()},
                {"categoryBox", s.categoryBox()},
                {"supplierBox", s.supplierBox()},
                {"bankAccountBox", s.bankAccountBox()},
                {"transactionBox", s.transactionBox()},
                {"tableBox", s.tableBox()},
                {"uomBox", s.uomBox()},
                {"bankListBox", s.bankListBox()},
                {"itemTagBox", s.itemTagBox()},
                {"hasVatPublicCategoryBox", s.hasVatPublicCategoryBox()},
                {"vatFreePublicCategoryBox", s.vatFreePublicCategoryBox()},
                {"vatZeroPublicCategoryBox", s.vatZeroPublicCategoryBox()},
                {"sectorBox", s.sectorBox()},
                {"tempCartBox", s.tempCartBox()},
                {"failedCardTxn", s.failedCardTxn()},
                {"healthCheckBox", s.healthCheckBox()},
                {"cityBox", s.cityBox()},
                {"printerBox", s.printerBox()},
                {"paperBox", s.paperBox()},
                {"paymentConfigBox", s.paymentConfigBox()},
                {"favouriteItemBox", s.favouriteItemBox()},
                {"restaurantOrderBox", s.restaurantOrderBox()}};
    }
};

// ---- The box table and a clean start ---------------------------------------------------------

TEST_F(StorageServiceTest, TheBoxTableOpensEveryBoxOfTheStoreInItsOrder)
{
    // An empty set of members is enough, since the walk only pairs names with slots and no box is
    // opened here. The callback takes the slot as auto& because the slots have different box
    // types.
    StorageService::Boxes boxes;
    QStringList names;
    StorageService::forEachBox(boxes, [&](const QString& name, auto&) { names.append(name); });
    QStringList expected;
    for (const BoxDefinition& definition : boxDefinitions())
        expected.append(definition.qName());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(names.size(), 38);
}

// This is a plain TEST without the fixture: it compares tables in memory and touches no store. The
// names are written out by hand, because a list taken from the definitions would follow any
// accidental rename and still agree.
TEST(BoxTable, TheDefinitionsTheMembersTheWipeOrderAndTheLadderAgreeWithTheStoredNames)
{
    // The names are the files on disk: a row renamed or moved would leave a store unopened.
    const QStringList stored{
        "app", "config", "pos_info", "elys", "selected_company", "oauth", "USERS", "purchase_item", "branch", "ITEMS",
        "SELECTED_KITCHEN_CATEGORY", "SELECTED_TEK_CATEGORY", "DECLARATION", "CATEGORY", "CUSTOMER", "BANK", "transaction",
        "table", "uom", "bank_list", "item_tag", "has_vat_public_category", "vat_free_public_category",
        "vat_zero_public_category", "sector", "settings", "temp_cart", "failed_card_txn", "epos_health_check",
        "inventory_item", "loan_payment", "FOOD_VOUCHERS_PRODUCT", "MEAT_PRODUCT", "CITY", "PRINTER_CONFIG",
        "payment_config", "FAVOURITE_ITEM", "restaurant_order"};
    // The wipe covers the same 38 names but in an order of its own: elys comes after oauth, table
    // before transaction, and bank_list after the VAT categories. A new box has to be added to
    // both lists.
    const QStringList wiped{
        "app", "config", "pos_info", "selected_company", "oauth", "elys", "USERS", "purchase_item", "branch", "ITEMS",
        "SELECTED_KITCHEN_CATEGORY", "SELECTED_TEK_CATEGORY", "DECLARATION", "CATEGORY", "CUSTOMER", "BANK", "table",
        "transaction", "uom", "item_tag", "has_vat_public_category", "vat_free_public_category",
        "vat_zero_public_category", "bank_list", "sector", "settings", "temp_cart", "failed_card_txn",
        "epos_health_check", "payment_config", "PRINTER_CONFIG", "inventory_item", "loan_payment",
        "FOOD_VOUCHERS_PRODUCT", "MEAT_PRODUCT", "CITY", "FAVOURITE_ITEM", "restaurant_order"};

    QStringList defined;
    for (const BoxDefinition& definition : boxDefinitions())
        defined.append(definition.qName());
    StorageService::Boxes boxes;
    QStringList visited;
    // Slots are told apart by address, held as const void* because their types differ. If two rows
    // were bound to one member, the set would end up smaller than the 38 names.
    QSet<const void*> bound;
    StorageService::forEachBox(boxes, [&](const QString& name, auto& slot) {
        visited.append(name);
        bound.insert(&slot);
    });
    EXPECT_EQ(defined, stored);
    EXPECT_EQ(visited, stored);
    // This guards the list itself: a name entered twice would collapse in the set and make it
    // smaller than the list.
    EXPECT_EQ(QSet<QString>(stored.begin(), stored.end()).size(), stored.size());
    EXPECT_EQ(bound.size(), stored.size()) << "every box has a member of its own";
    EXPECT_EQ(StorageService::wipeOrder(), wiped);

    // Pairs a predicate of the ladder with the exact names it must accept. The predicates decide
    // how far the ladder may go with a damaged box, so a wrong answer could send sales or items to
    // the clearing step.
    struct Set {
        const char* name;
        bool (*holds)(const QString&);
        QStringList members;
    };
    // The members are listed in stored order, because the loop below collects them by walking the
    // stored names. That is why PRINTER_CONFIG stands before payment_config.
    const Set sets[] = {
        {"critical configuration", &storage_ladder::isCriticalConfigBox, {"PRINTER_CONFIG", "payment_config"}},
        {"irreplaceable", &storage_ladder::isIrreplaceableBox, {"ITEMS"}},
        {"unsent sales", &storage_ladder::holdsUnsentSales, {"transaction", "failed_card_txn"}},
    };
    for (const Set& set : sets) {
        SCOPED_TRACE(set.name);
        QStringList members;
        // Every stored name is tried, not just the expected ones, so a predicate that accepts one
        // box too many fails as well.
        for (const QString& name : stored)
            if (set.holds(name))
                members.append(name);
        EXPECT_EQ(members, set.members);
    }
}

TEST_F(StorageServiceTest, ACleanStoreOpensWithoutLadderLinesBindsEveryMemberAndPrintsTheFourCounts)
{
    // The planted amounts differ (3 items, 2 categories, 1 user, no supplier), so a count printed
    // beside the wrong label would show.
    plantAll(QStringLiteral("ITEMS"), {{"i1", Value::fromRecord(catalogueItem("i1"))},
                                       {"i2", Value::fromRecord(catalogueItem("i2"))},
                                       {"i3", Value::fromRecord(catalogueItem("i3"))}});
    plantAll(QStringLiteral("CATEGORY"), {{"c1", Value::fromRecord(ItemCategoryModel{.pk = QStringLiteral("c1")})},
                                          {"c2", Value::fromRecord(ItemCategoryModel{.pk = QStringLiteral("c2")})}});
    plant(QStringLiteral("USERS"), "u1", Value::fromRecord(UserModel{.pk = QStringLiteral("u1")}));

    // The capture encloses init alone and ends before the first assertion; otherwise failure
    // messages written to stdout would be caught in the compared text.
    testing::internal::CaptureStdout();
    initService();
    const std::string console = testing::internal::GetCapturedStdout();

    // The text is compared whole, including the plural in "1 items" and the line for the empty
    // supplier box. Each line shows the member name, not the box name: supplierBox is stored as
    // CUSTOMER.
    EXPECT_EQ(console, "📊📊📊 [StorageService] init() complete - box counts:\n"
                       "   productBox: 3 items\n"
                       "   categoryBox: 2 items\n"
                       "   userBox: 1 items\n"
                       "   supplierBox: 0 items\n");
    EXPECT_TRUE(ladderLines().isEmpty()) << logDump();
    EXPECT_TRUE(logMessagesWith(QStringLiteral("box counts")).isEmpty()) << "the counts go to the console only";

    // The lookup below uses at(), which throws for a member that has no row here, so a member
    // added to members() needs a row in this map too.
    const std::map<QString, QString> expectedNames{
        {"appBox", "app"}, {"configBox", "config"}, {"infoBox", "pos_info"}, {"elysDeviceBox", "elys"},
        {"selCompanyBox", "selected_company"}, {"authBox", "oauth"}, {"userBox", "USERS"}, {"productBox", "ITEMS"},
        {"selectedKitchenCategory", "SELECTED_KITCHEN_CATEGORY"}, {"categoryBox", "CATEGORY"},
        {"supplierBox", "CUSTOMER"}, {"bankAccountBox", "BANK"}, {"transactionBox", "transaction"},
        {"tableBox", "table"}, {"uomBox", "uom"}, {"bankListBox", "bank_list"}, {"itemTagBox", "item_tag"},
        {"hasVatPublicCategoryBox", "has_vat_public_category"}, {"vatFreePublicCategoryBox", "vat_free_public_category"},
        {"vatZeroPublicCategoryBox", "vat_zero_public_category"}, {"sectorBox", "sector"}, {"tempCartBox", "temp_cart"},
        {"failedCardTxn", "failed_card_txn"}, {"healthCheckBox", "epos_health_check"}, {"cityBox", "CITY"},
        {"printerBox", "PRINTER_CONFIG"}, {"paperBox", "PRINTER_CONFIG"}, {"paymentConfigBox", "payment_config"},
        {"favouriteItemBox", "FAVOURITE_ITEM"}, {"restaurantOrderBox", "restaurant_order"}};
    for (const auto& [member, box] : members()) {
        SCOPED_TRACE(member.toStdString());
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isOpen());
        EXPECT_EQ(box->name(), expectedNames.at(member));
    }
    // Comparing shared pointers compares the objects they point to: both members must hold one and
    // the same box, not two handles on the same file.
    EXPECT_EQ(service().printerBox(), service().paperBox());
    // The boxes without a member are open as well.
    EXPECT_EQ(store().openBoxNames().size(), 38);
    EXPECT_EQ(service().productBox()->get("i2")->name, QStringLiteral("Бараа i2"));
}

// ---- Critical configuration --------------------------------------------------------------------

TEST_F(StorageServiceTest, ACriticalConfigBoxKeepsItsReadableRecordOrEndsEmpty)
{
    // Fields are given values that can be told from an empty record, so the recovered box really
    // holds something to keep.
    const PaymentConfigModel payment{.passValue = QStringLiteral("MPM_1"), .usePass = true, .printCustomerCopy = false};
    const PrinterConfig printer{.paperSize = QStringLiteral("80"), .usbPrinterName = QStringLiteral("POS-80")};
    struct Case {
        const char* name;
        const char* box;
        // With nullopt nothing is planted under that key. This differs from a value of the wrong
        // kind, which is present but unusable; both must end in an empty box.
        std::optional<Value> atItsKey; // the value under the key equal to the box name
        bool recovered = false;        // comes back with exactly that record
    };
    const Case cases[] = {
        {"readable payment configuration", "payment_config", Value::fromRecord(payment), true},
        {"readable printer configuration", "PRINTER_CONFIG", Value::fromRecord(printer), true},
        {"printer configuration of another kind", "PRINTER_CONFIG", Value("legacy printer text")},
        {"no value under the key", "payment_config", std::nullopt},
    };
    // The cases share one store and one log, so each has to begin by removing what the previous
    // one left behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.box);
        // The store is closed first so that no open box still holds the files about to be deleted.
        // The log is drained before its file is removed, so that late lines of the previous case
        // do not count for this one.
        store().closeAll();
        ASSERT_TRUE(store().deleteFromDisk(name).ok());
        LogWriter::instance().drain();
        QFile::remove(LogWriter::defaultLogFilePath());
        if (c.atItsKey)
            plant(name, name, *c.atItsKey);
        // This entry makes the typed open fail in every case. Without it the two readable cases
        // would open at the first attempt and the recovery would never run.
        plant(name, QStringLiteral("stray"), Value("an entry the typed open refuses"));

        initService();

        // The box type changes from case to case, so the test asks the store for the untyped base
        // handle, which is enough for keys and emptiness.
        const std::shared_ptr<BoxBase> box = store().openBox(name);
        ASSERT_NE(box, nullptr);
        const QStringList lines = ladderLines();
        ASSERT_GE(lines.size(), 3) << logDump();
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[StorageService] safeOpenBox failed for %1 (typed): ").arg(q(c.box))))
            << logDump();
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("[StorageService] Typed retry failed for %1: ").arg(q(c.box))));
        if (c.recovered) {
            // Recovery keeps the record under the box's own name and nothing else, so the stray
            // entry is gone.
            EXPECT_EQ(box->keys(), QList<BoxKey>{BoxKey(name)});
            ASSERT_EQ(lines.size(), 3) << logDump();
            EXPECT_EQ(lines[2], QStringLiteral("[StorageService] Recovered critical config box %1 without delete").arg(q(c.box)));
        } else {
            EXPECT_TRUE(box->isEmpty());
            // One arg() call fills both %1 marks of the first line, giving: for "payment_config"
            // key "payment_config". The three lines show that recovery was tried before the box
            // was cleared.
            EXPECT_EQ(lines.mid(2),
                      (QStringList{QStringLiteral("[StorageService] Critical recovery found no compatible value for %1 key %1")
                                       .arg(q(c.box)),
                                   QStringLiteral("[StorageService] Last-resort recovery for %1: clear/recreate").arg(q(c.box)),
                                   QStringLiteral("[StorageService] Cleared and recreated %1 as last resort").arg(q(c.box))}))
                << logDump();
        }
    }
    // The members hold the boxes of the last run: an empty payment box, and the printer
    // configuration recovered earlier under both printer members.
    EXPECT_TRUE(service().paymentConfigBox()->isEmpty());
    ASSERT_TRUE(service().printerBox()->isOpen());
    EXPECT_EQ(service().paperBox(), service().printerBox());
}

TEST_F(StorageServiceTest, TheRecoveredConfigurationIsTheStoredRecord)
{
    const PaymentConfigModel payment{.passValue = QStringLiteral("CPM"), .usePass = true};
    plant(QStringLiteral("payment_config"), "payment_config", Value::fromRecord(payment));
    // This entry differs from the real one in both ways, with an integer key and a number as
    // value, so the typed open cannot succeed.
    plant(QStringLiteral("payment_config"), 7, Value(12.5));

    initService();

    // The whole record is compared, not just its key, since a recovery that wrote a default record
    // would also leave one entry. The count of 1 shows that key 7 was dropped.
    EXPECT_EQ(service().paymentConfigBox()->get(QStringLiteral("payment_config")), payment);
    EXPECT_EQ(service().paymentConfigBox()->count(), 1);
    EXPECT_EQ(logMessagesWith(QStringLiteral("Recovered critical config box \"payment_config\" without delete")).size(), 1);
}

// ---- The item box ------------------------------------------------------------------------------

class ItemsLadderTest : public StorageServiceTest {
protected:
    // Builds the bytes of one item with the given value at the popularity index. The argument has
    // three forms: a value, an explicit null Value(), and nullopt when none is given.
    QByteArray item(const char* pk, std::optional<Value> popularity) const
    {
        return legacyItemBytes(catalogueItem(QString::fromLatin1(pk)), popularity, *m_registry);
    }
    RawRecord raw(const QByteArray& bytes) const { return rawItem(bytes, *m_registry); }
};

// Covers the repairable case of the item migration: a bool where an int is expected. The next test
// covers a kind that the migration refuses.
TEST_F(ItemsLadderTest, FlagsAtThePopularityIndexAreEmptiedAndNothingElseChanges)
{
    // A and D hold flags and need repair. B holds a proper int, C was given no value and E an
    // explicit null, so these three must pass through unchanged.
    const std::map<BoxKey, QByteArray> planted{
        {BoxKey("A"), item("A", Value(true))},     {BoxKey("B"), item("B", Value(5))},
        {BoxKey("C"), item("C", std::nullopt)}, {BoxKey("D"), item("D", Value(false))},
        {BoxKey("E"), item("E", Value())},
    };
    plantAllBytes(QStringLiteral("ITEMS"), {planted.begin(), planted.end()});

    initService();

    const QStringList lines = ladderLines();
    // Four lines are the full path of a successful migration: two failed typed opens, the repair,
    // and the typed open after it. A fifth line would mean that another step ran.
    EXPECT_EQ(lines.size(), 4) << logDump();
    EXPECT_EQ(indexOfLine(lines, QStringLiteral("[StorageService] safeOpenBox failed for \"ITEMS\" (typed): ")), 0);
    EXPECT_EQ(indexOfLine(lines, QStringLiteral("[StorageService] Typed retry failed for \"ITEMS\": ")), 1);
    EXPECT_EQ(lines.value(2), QStringLiteral("[StorageService] Compatibility migration for \"ITEMS\" repaired legacy data"));
    EXPECT_EQ(lines.value(3), QStringLiteral("[StorageService] \"ITEMS\" opened successfully after compatibility migration"));

    // The box is open for the item type, with every record.
    const auto items = service().productBox();
    ASSERT_EQ(items->count(), 5);
    for (const char* pk : {"A", "B", "C", "D", "E"}) {
        SCOPED_TRACE(pk);
        const ItemModel* read = items->find(pk);
        ASSERT_NE(read, nullptr);
        ItemModel expected = catalogueItem(QString::fromLatin1(pk));
        // A flag becomes empty rather than a number: true does not turn into 1, nor false into 0.
        // Only B keeps a popularity, its 5.
        expected.popularity = std::strcmp(pk, "B") == 0 ? std::optional<qint64>(5) : std::nullopt;
        EXPECT_TRUE(records::equalContent(*read, expected)) << read->toString().toStdString();
    }
    // Only the records with a flag were written again; their other fields, the unknown index
    // included, are as they were.
    const std::map<BoxKey, QByteArray> after = rawEntries(QStringLiteral("ITEMS"));
    // These are compared as bytes, which also proves that they were not decoded and written again
    // in a slightly different form.
    for (const char* untouched : {"B", "C", "E"})
        EXPECT_EQ(after.at(untouched), planted.at(untouched)) << untouched;
    for (const char* repaired : {"A", "D"}) {
        SCOPED_TRACE(repaired);
        RawRecord expected = raw(planted.at(repaired));
        // The expected record is the planted one with only index 48, the popularity, set to null.
        // Comparing raw records covers fields that ItemModel does not know and would drop.
        expected.setField(48, Value());
        EXPECT_EQ(raw(after.at(repaired)), expected);
    }
    // Type id 24 must again lead to the typed item adapter once the migration is over. With any
    // other adapter left there, later reads of items would not give ItemModel records.
    EXPECT_EQ(m_registry->adapterFor(24)->recordType(), std::type_index(typeid(ItemModel)));
}

TEST_F(ItemsLadderTest, AnotherKindAtThePopularityIndexFailsStartupAndBindsNothing)
{
    // The order matters: A can be repaired, B stops the migration, and C would need repair but
    // comes after B. Each record thus shows a different stage of the stop.
    plantAllBytes(QStringLiteral("ITEMS"),
                  {{"A", item("A", Value(true))}, {"B", item("B", Value("seven"))}, {"C", item("C", Value(false))}});
    // Taken before init, so that the later comparison can show that C still has its flag.
    const QByteArray cBefore = rawEntries(QStringLiteral("ITEMS")).at("C");

    // init() is run directly because its failed status is what the test examines.
    const StoreStatus done = runTask(service().init());

    ASSERT_FALSE(done.ok());
    const QStringList lines = ladderLines();
    ASSERT_EQ(lines.size(), 5) << logDump();
    // Start-up fails with the error of the first typed open.
    EXPECT_EQ(lines[0], QStringLiteral("[StorageService] safeOpenBox failed for \"ITEMS\" (typed): ") + done.error().message);
    EXPECT_TRUE(done.error().message.contains(QStringLiteral("\"A\""))) << done.error().message.toStdString();
    // The message names the record, the field index, the kind found and the kind expected, so the
    // damaged entry can be located from the log alone.
    EXPECT_EQ(lines[2],
              QStringLiteral("[StorageService] Compatibility migration for \"ITEMS\" failed: Cannot open box \"ITEMS\": "
                             "record \"B\" has an unexpected QString at field 48 (ItemModel.popularity expects int?). "
                             "Refusing to guess - this looks like real data corruption rather than the known bool/int "
                             "field collision."));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("[StorageService] Stack trace: "))) << lines[3].toStdString();
    EXPECT_EQ(lines[4], QStringLiteral("[StorageService] \"ITEMS\" holds irreplaceable data and could not be opened or "
                                       "migrated - refusing to clear/delete it. Failing startup instead of risking silent "
                                       "data loss."));

    // The record before the corrupt one was repaired, nothing after it changed, nothing was
    // cleared, and the typed item reading is in place.
    const std::map<BoxKey, QByteArray> after = rawEntries(QStringLiteral("ITEMS"));
    // The repair of A stays on disk although the migration failed, so records are written as it
    // goes and not rolled back. C still has its old bytes, which shows that the run ended at B.
    ASSERT_EQ(after.size(), 3u);
    EXPECT_TRUE(raw(after.at("A")).field(48)->isNull());
    EXPECT_EQ(after.at("C"), cBefore);
    EXPECT_EQ(m_registry->adapterFor(24)->recordType(), std::type_index(typeid(ItemModel)));

    // Every other open finished, and no member is bound.
    EXPECT_EQ(store().openBoxNames().size(), 37);
    EXPECT_FALSE(store().isOpen(QStringLiteral("ITEMS")));
    for (const auto& [member, box] : members())
        EXPECT_EQ(box, nullptr) << member.toStdString();
}

// ItemModel also occurs nested in other boxes. If the migration's raw reading of items reached
// those boxes while they open, their nested items would come back in the wrong form.
TEST_F(ItemsLadderTest, ItemsInsideOtherBoxesAreNeverReadRawWhileTheItemBoxIsMigrated)
{
    std::vector<std::pair<BoxKey, QByteArray>> legacy;
    // Every record carries a flag, true for even and false for odd numbers, so all 2000 need
    // repair and the migration has real work to do while other boxes are being opened.
    for (int i = 0; i < 2000; ++i)
        legacy.emplace_back(i, item("L", Value(i % 2 == 0)));
    plantAllBytes(QStringLiteral("ITEMS"), std::move(legacy));
    // Held carts and favourites carry their own copies of items, of the current form.
    const auto inCart = std::make_shared<ItemModel>(catalogueItem(QStringLiteral("cart-item")));
    std::vector<std::pair<BoxKey, Value>> carts;
    std::vector<std::pair<BoxKey, Value>> tabs;
    // One item object goes into all 300 carts and all 300 tabs, so after reading back a single
    // value serves for all 600 comparisons.
    for (int i = 0; i < 300; ++i) {
        TempCartModel cart;
        cart.billNo = QStringLiteral("B-%1").arg(i);
        cart.isService = true;
        cart.items = {CartItemModel{.item = inCart, .quantity = 2, .price = 1500.5}};
        carts.emplace_back(QStringLiteral("table-%1").arg(i), Value::fromRecord(cart));
        FavouriteItemTabModel tab{.tabId = i, .tabName = QStringLiteral("Миний тохиргоо"),
                                  .models = QList<FavouriteItemModel>{{.tabId = i, .item = inCart, .index = 0}}};
        tabs.emplace_back(i, Value::fromRecord(tab));
    }
    plantAll(QStringLiteral("temp_cart"), std::move(carts));
    plantAll(QStringLiteral("FAVOURITE_ITEM"), std::move(tabs));

    initService();

    ASSERT_EQ(logMessagesWith(QStringLiteral("repaired legacy data")).size(), 1) << logDump();
    ASSERT_EQ(service().tempCartBox()->count(), 300);
    for (const auto& [key, cart] : service().tempCartBox()->entries()) {
        // The size is asserted first because the next line indexes the list.
        ASSERT_EQ(cart.items.size(), 1) << key.debugText().toStdString();
        // Items read from disk are new objects, so the pointers are dereferenced and the contents
        // compared.
        EXPECT_TRUE(records::equalContent(*cart.items[0].item, *inCart));
    }
    ASSERT_EQ(service().favouriteItemBox()->count(), 300);
    for (const auto& [key, tab] : service().favouriteItemBox()->entries())
        EXPECT_TRUE(records::equalContent(*tab.models->at(0).item, *inCart)) << key.debugText().toStdString();
    // The four lines are those of the ITEMS migration. Any trouble in temp_cart or FAVOURITE_ITEM
    // would have added lines of its own.
    EXPECT_EQ(ladderLines().size(), 4) << "only the item box took the ladder\n" << logDump();
}

// Covers the longest path for an ordinary box. Clearing needs a file that can be opened, so with
// garbage in its place the ladder must go on to deleting the file.
TEST_F(StorageServiceTest, AGarbageFileIsDeletedAndRecreatedAndStartupGoesOn)
{
    writeFileBytes(store().filePaths(QStringLiteral("uom")).at(0), QByteArray(4096, '\x5a') + "not a database");

    initService();

    EXPECT_TRUE(service().uomBox()->isOpen());
    EXPECT_TRUE(service().uomBox()->isEmpty());
    const QStringList lines = ladderLines();
    // This is one line more than for a box that only holds a wrong kind: the failed clear is
    // logged before the deletion.
    ASSERT_EQ(lines.size(), 5) << logDump();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[StorageService] safeOpenBox failed for \"uom\" (typed): ")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("[StorageService] Typed retry failed for \"uom\": ")));
    EXPECT_EQ(lines[2], QStringLiteral("[StorageService] Last-resort recovery for \"uom\": clear/recreate"));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("[StorageService] Clear/recreate failed for \"uom\", deleting from disk: ")));
    EXPECT_EQ(lines[4], QStringLiteral("[StorageService] Deleted and recreated \"uom\" from disk"));
    // A write shows that the recreated file works, not just that the handle reports itself open.
    ASSERT_TRUE(service().uomBox()->put(0, UomModel{}).ok());
}

// Contrast this with the sales and configuration boxes: here nothing is salvaged, and the readable
// sector under key 0 goes together with the stray text under key 1.
TEST_F(StorageServiceTest, AnOrdinaryBoxHoldingAnotherKindIsClearedAndRecreated)
{
    plant(QStringLiteral("sector"), 0, Value::fromRecord(PosSectorModel{}));
    plant(QStringLiteral("sector"), 1, Value("a value of another kind"));

    initService();

    EXPECT_TRUE(service().sectorBox()->isOpen());
    EXPECT_TRUE(service().sectorBox()->isEmpty());
    const QStringList lines = ladderLines();
    // The file itself is sound, so clearing succeeds and no line about deleting from disk appears.
    ASSERT_EQ(lines.size(), 4) << logDump();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[StorageService] safeOpenBox failed for \"sector\" (typed): ")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("[StorageService] Typed retry failed for \"sector\": ")));
    EXPECT_EQ(lines[2], QStringLiteral("[StorageService] Last-resort recovery for \"sector\": clear/recreate"));
    EXPECT_EQ(lines[3], QStringLiteral("[StorageService] Cleared and recreated \"sector\" as last resort"));
}

// A box sealed with a foreign key cannot be read at all, so it is treated like a damaged file:
// deleted and created again, with start-up going on.
TEST_F(StorageServiceTest, AProtectedBoxWhoseSealDoesNotOpenIsRebuilt)
{
    {
        // This second store writes into the same folder as the store under test but takes its keys
        // from another place. The block ends its life before init, so it no longer has the file
        // open.
        BoxStore foreign(m_dir.applicationSupport(),
                         std::shared_ptr<Protector>(createPlatformProtector(m_dir.path() + QStringLiteral("/other-keys"))));
        auto box = foreign.open(QStringLiteral("oauth"), anyValueCodec(registry()));
        ASSERT_TRUE(box.ok());
        ASSERT_TRUE(box.value()->put(0, Value("sealed under another user's key")).ok());
    }

    initService();

    EXPECT_TRUE(service().authBox()->isOpen());
    EXPECT_TRUE(service().authBox()->isEmpty());
    EXPECT_EQ(logMessagesWith(QStringLiteral("Deleted and recreated \"oauth\" from disk")).size(), 1) << logDump();
    ASSERT_TRUE(service().authBox()->put(0, OAuthRespModel{}).ok());
}

// Tests both sides of the sealing: the clear text must not be found in the files, and readers must
// still get it back.
TEST_F(StorageServiceTest, SecretsReachTheFilesOfTheStoreSealedOnly)
{
    initService();
    // Each secret is a distinct, unusual string, so a match in the files cannot be a coincidence
    // and the failure message tells which one leaked.
    const QString token = QStringLiteral("access-token-4f1d9c");
    const QString qpayPassword = QStringLiteral("qpay-password-77a1");
    const QString pairingPassword = QStringLiteral("pairing-password-93b2");
    // The refresh token is the access token plus "-r", so one search for the access token covers
    // both.
    ASSERT_TRUE(service().authBox()->put(0, OAuthRespModel{.accessToken = token, .refreshToken = token + "-r"}).ok());
    InfoModel info;
    info.qpayPassword = qpayPassword;
    ASSERT_TRUE(service().infoBox()->put(0, info).ok());
    runTask(HiveManager::setKeyValue(service().configBox(), QStringLiteral("AUTH_PASS"), Value(pairingPassword)));
    runTask(HiveManager::setKeyValue(service().configBox(), QStringLiteral("AUTH_USER"), Value("pos-user-5521")));
    const QString pinDigest = QStringLiteral("7c4a8d09ca3762af61e59520943dc26494f8941b");
    ASSERT_TRUE(service().userBox()->put("u1", UserModel{.pk = QStringLiteral("u1"), .pin = pinDigest}).ok());

    // The bytes of all files of a box are joined, so a clear value left in the write-ahead log
    // would be found as well. The check for emptiness keeps the search from passing on nothing.
    for (const char* name : {"oauth", "pos_info", "config", "USERS"}) {
        QByteArray onDisk;
        for (const QString& path : store().filePaths(QString::fromLatin1(name)))
            onDisk += readFileBytes(path);
        ASSERT_FALSE(onDisk.isEmpty()) << name;
        for (const QString& secret : {token, qpayPassword, pairingPassword, pinDigest})
            EXPECT_FALSE(onDisk.contains(secret.toUtf8())) << name << " holds " << secret.toStdString();
    }
    // The user name is no secret: it is stored as it is, so the check above can see clear text.
    QByteArray config;
    for (const QString& path : store().filePaths(QStringLiteral("config")))
        config += readFileBytes(path);
    EXPECT_TRUE(config.contains("pos-user-5521"));

    // Readers get the clear values back, also after the store reads the files anew.
    store().closeAll();
    initService();
    // These values come from the reopened files, not from memory, so they prove that what was
    // sealed can be opened again.
    EXPECT_EQ(service().authBox()->get(0)->accessToken, token);
    EXPECT_EQ(service().infoBox()->get(0)->qpayPassword, qpayPassword);
    EXPECT_EQ(HiveManager::getKeyValue(service().configBox(), QStringLiteral("AUTH_PASS")), Value(pairingPassword));
    EXPECT_EQ(service().userBox()->get("u1")->pin, pinDigest);
}

TEST_F(StorageServiceTest, TheClearUsersOfAnOlderStoreAreSealedInPlaceWhenTheBoxOpens)
{
    // An older version kept the users in clear: write them as it did, bypassing the sealing.
    const QString digests[] = {QStringLiteral("7c4a8d09ca3762af61e59520943dc26494f8941b"),
                               QStringLiteral("f7c3bc1d808e04732adf679965ccc34ca7ae3441")};
    // The path is asked of the store, so the hand-written file lands exactly where init will look
    // for it.
    const QString usersFile = store().filePaths(QStringLiteral("USERS")).at(0);
    {
        // The definition carries just the name and the file gets no protector, so the entries are
        // written as plain encoded bytes. The enclosing block releases the file before init opens
        // it.
        const BoxDefinition clearUsers{"USERS"};
        auto file = BoxFile::open(usersFile, clearUsers, nullptr);
        ASSERT_TRUE(file.ok()) << file.error().message.toStdString();
        std::vector<BoxFile::Entry> entries;
        for (int i = 0; i < 2; ++i) {
            const QString pk = QStringLiteral("u%1").arg(i);
            auto bytes = encodeValue(Value::fromRecord(UserModel{.pk = pk, .pin = digests[i]}), *registry());
            ASSERT_TRUE(bytes.ok());
            entries.push_back({BoxKey(pk), bytes.value()});
        }
        ASSERT_TRUE(file.value()->write(entries, {}).ok());
    }
    // Without this check the test could pass on a fixture that was sealed from the start and so
    // prove nothing.
    ASSERT_TRUE(readFileBytes(usersFile).contains(digests[0].toUtf8())) << "the fixture is an older clear box";

    initService();
    // Sealing old entries is part of a normal open, not a repair, so the ladder must stay silent.
    EXPECT_TRUE(ladderLines().isEmpty()) << logDump();
    EXPECT_EQ(service().userBox()->get("u0")->pin, digests[0]);
    EXPECT_EQ(service().userBox()->get("u1")->pin, digests[1]);

    // The files are read after closing and all together, so a clear digest left behind in any of
    // them would fail the test.
    store().closeAll();
    QByteArray onDisk;
    for (const QString& path : store().filePaths(QStringLiteral("USERS")))
        onDisk += readFileBytes(path);
    for (const QString& digest : digests)
        EXPECT_FALSE(onDisk.contains(digest.toUtf8()));
    // The sealed box opens as any sealed box does.
    initService();
    // The first open had clear entries to convert and this one finds them sealed, so both ways
    // into the box are covered.
    EXPECT_EQ(service().userBox()->get("u1")->pin, digests[1]);
}

// ---- Unsent sales are never discarded -----------------------------------------------------------

TEST_F(StorageServiceTest, UnsentSalesKeepEveryReadableRecordAndTheUnreadableOnesStayInTheFile)
{
    // Both sales boxes get the same damage before a single init, so each must be salvaged without
    // relying on the other.
    for (const char* name : {"transaction", "failed_card_txn"}) {
        SCOPED_TRACE(name);
        const QString box = QString::fromLatin1(name);
        plantAll(box, {{0, Value::fromRecord(sale(0))}, {1, Value::fromRecord(sale(1))}, {3, Value::fromRecord(sale(3))}});
        plantBytes(box, 2, QByteArray(1, char(0xF0))); // a record type nobody registered
    }

    initService();

    // Both members have the same box type, which is what lets the two pairs stand in one braced
    // list.
    for (const auto& [name, sales] : {std::pair{"transaction", service().transactionBox()},
                                      std::pair{"failed_card_txn", service().failedCardTxn()}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(sales->isOpen());
        // Reading goes past the gap: sale 3 lies behind the unreadable key 2 and must still be
        // there.
        EXPECT_EQ(sales->keys(), (QList<BoxKey>{0, 1, 3}));
        EXPECT_EQ(sales->get(3), sale(3));
        EXPECT_EQ(sales->undecodableKeys(), QList<BoxKey>{2});
        const QStringList lines = logMessagesWith(q(name));
        // Index 2 places this line right after the two failed typed opens. It marks the turn to
        // salvage, where another box would go on to be cleared.
        EXPECT_EQ(indexOfLine(lines, QStringLiteral("[StorageService] %1 holds unsent sales").arg(q(name))), 2) << logDump();
        EXPECT_TRUE(lines.contains(QStringLiteral("[StorageService] Salvaged 3 records of %1; 1 unreadable records stay in "
                                                  "its file untouched: \"2\"")
                                       .arg(q(name))))
            << logDump();
        EXPECT_EQ(indexOfLine(lines, QStringLiteral("[StorageService] Last-resort")), -1);
        // A new sale goes under a new key: the unreadable one keeps its own.
        auto added = sales->add(sale(4));
        // The highest key is 3, so add() gives 4. It must not fill the gap at 2, because that
        // would overwrite the unreadable sale.
        ASSERT_TRUE(added.ok());
        EXPECT_EQ(added.value(), BoxKey(4));
        const std::map<BoxKey, QByteArray> onDisk = rawEntries(QString::fromLatin1(name));
        // Five entries: three readable sales, the new one, and the unreadable one, whose byte is
        // still the same after the write.
        EXPECT_EQ(onDisk.size(), 5u);
        EXPECT_EQ(onDisk.at(2), QByteArray(1, char(0xF0)));
    }
}

// An unreadable sale does not show in the box's own count, so hasUnsentSales() has to consider
// undecodable entries too. Otherwise a sale that was never sent would be reported as settled.
TEST_F(StorageServiceTest, UnreadSalesKeptInTheFileStillCountAsUnsent)
{
    initService();
    EXPECT_FALSE(service().hasUnsentSales());
    ASSERT_TRUE(service().failedCardTxn()->add(sale(1)).ok());
    EXPECT_TRUE(service().hasUnsentSales());

    // The readable sale from above is removed with its file; if it stayed, it alone would make the
    // last check true.
    store().closeAll();
    ASSERT_TRUE(store().deleteFromDisk(QStringLiteral("failed_card_txn")).ok());
    plantBytes(QStringLiteral("failed_card_txn"), 0, QByteArray(1, char(0xF0)));
    initService();
    // The two results belong together: the box looks empty to its readers while the service still
    // reports something unsent.
    EXPECT_TRUE(service().failedCardTxn()->isEmpty());
    EXPECT_TRUE(service().hasUnsentSales()) << "the unreadable sale is still in the file";
}

// With no readable entry there is nothing to salvage, and for sales the ladder stops there.
// Failing start-up keeps the file for a later rescue, whereas a rebuild would destroy it.
TEST_F(StorageServiceTest, AnUnsentSalesFileThatCannotBeReadAtAllIsKeptAndStartupFails)
{
    const QString path = store().filePaths(QStringLiteral("failed_card_txn")).at(0);
    // Kept in a variable so that the file can be compared byte for byte after the failed start.
    const QByteArray garbage = QByteArray(8192, '\x17') + "damaged sales";
    writeFileBytes(path, garbage);

    const StoreStatus done = runTask(service().init());

    ASSERT_FALSE(done.ok());
    // The caller gets the kind of error as well as a message, and can tell a damaged file from
    // other failures.
    EXPECT_EQ(done.error().kind, StoreErrorKind::corruptFile);
    EXPECT_EQ(readFileBytes(path), garbage);
    EXPECT_EQ(logMessagesWith(QStringLiteral("\"failed_card_txn\" could not be salvaged")).size(), 1) << logDump();
    EXPECT_TRUE(logMessagesWith(QStringLiteral("Last-resort recovery for \"failed_card_txn\"")).isEmpty());
    // A failed init binds no member, so callers must expect null handles after it.
    EXPECT_EQ(service().failedCardTxn(), nullptr);
}

// The failure here comes from how the box is already in use, not from its data, so repairing it
// would destroy good records. safeOpenBox is called directly, without init.
TEST_F(StorageServiceTest, ABoxOpenWithAnotherCodecIsNeverRepaired)
{
    plant(QStringLiteral("uom"), 0, Value::fromRecord(UomModel{.name = QStringLiteral("kg")}));
    // The handle lives to the end of the test, which keeps the box open with the untyped codec
    // while the typed open is tried.
    auto untyped = store().open(QStringLiteral("uom"), anyValueCodec(registry()));
    ASSERT_TRUE(untyped.ok());

    auto opened = runTask(service().safeOpenBox<UomModel>(QStringLiteral("uom")));

    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().kind, StoreErrorKind::openWithOtherCodec);
    EXPECT_EQ(untyped.value()->count(), 1) << "nothing was cleared";
    // One line means that the ladder stopped after the first failed open, without the retry or any
    // later step.
    EXPECT_EQ(ladderLines().size(), 1) << logDump();
}

// ---- ensureBoxOpen and safeValues ---------------------------------------------------------------

TEST_F(StorageServiceTest, EnsureBoxOpenReopensAClosedBoxWithoutRebindingTheMember)
{
    initService();
    const auto uom = service().uomBox();
    ASSERT_TRUE(uom->put(0, UomModel{.name = QStringLiteral("kg")}).ok());

    // An open box is handed back as it is, and the single log line expected at the end shows that
    // nothing was logged for it.
    auto same = runTask(service().ensureBoxOpen(uom, QStringLiteral("uom")));
    ASSERT_TRUE(same.ok());
    EXPECT_EQ(same.value(), uom);

    // The local handle and the service's member are the same object, so this closes the member
    // too.
    uom->close();
    auto reopened = runTask(service().ensureBoxOpen(uom, QStringLiteral("uom")));
    ASSERT_TRUE(reopened.ok());
    // Reopening gives a new box object with the stored data. A caller must go on with the returned
    // handle, since the old one remains closed.
    EXPECT_NE(reopened.value(), uom);
    EXPECT_EQ(reopened.value()->get(0)->name, QStringLiteral("kg"));
    EXPECT_FALSE(service().uomBox()->isOpen()) << "the member stays what it was";

    // The only line comes from the reopening. It also shows that init logged nothing on a clean
    // store.
    const QList<LogLine> lines = logLines();
    ASSERT_EQ(lines.size(), 1) << logDump();
    EXPECT_EQ(lines[0].level, QStringLiteral("service INFO"));
    EXPECT_EQ(lines[0].message, QStringLiteral("[StorageService] Box \"uom\" was closed, reopening..."));
}

// The entries are put in as "b", 7, "a" and come back as 7, "a", "b": integer keys precede text
// keys, and each group is sorted.
TEST_F(StorageServiceTest, SafeValuesListsAnOpenBoxInKeyOrderAndAClosedOneAsEmpty)
{
    initService();
    const auto uom = service().uomBox();
    ASSERT_TRUE(uom->put(QStringLiteral("b"), UomModel{.name = QStringLiteral("litre")}).ok());
    ASSERT_TRUE(uom->put(7, UomModel{.name = QStringLiteral("piece")}).ok());
    ASSERT_TRUE(uom->put(QStringLiteral("a"), UomModel{.name = QStringLiteral("kg")}).ok());

    QStringList names;
    // The second argument is a label for the log, not a box name to look up: the box is "uom", but
    // the message below says "uomBox".
    for (const UomModel& unit : service().safeValues(uom, QStringLiteral("uomBox")))
        names.append(unit.name.value_or(QString()));
    EXPECT_EQ(names, (QStringList{"piece", "kg", "litre"}));
    EXPECT_TRUE(logLines().isEmpty());

    uom->close();
    // A closed box gives an empty list plus an error line, so a caller cannot tell it from an
    // empty box by the result alone.
    EXPECT_TRUE(service().safeValues(uom, QStringLiteral("uomBox")).isEmpty());
    const QList<LogLine> lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].level, QStringLiteral("service ERROR"));
    EXPECT_EQ(lines[0].message, QStringLiteral("[StorageService] Box \"uomBox\" is closed, returning empty list"));
}

// ---- harakiri ------------------------------------------------------------------------------------

TEST_F(StorageServiceTest, HarakiriClearsOpenBoxesDeletesClosedOnesAndTheMembersStayUsable)
{
    // The members must be open before the wipe, because open boxes are cleared in place while
    // closed ones lose their files.
    initService();
    ASSERT_TRUE(service().configBox()->put(QStringLiteral("LAST_DATE_TIME"), Value("2025-03-07")).ok());
    ASSERT_TRUE(service().configBox()->put(QStringLiteral("AUTH_PASS"), Value("secret")).ok());
    ASSERT_TRUE(service().transactionBox()->put(0, sale(0)).ok());
    ASSERT_TRUE(service().selectedKitchenCategory()->put(0, QStringLiteral("kitchen")).ok());
    // "settings" is not open (as after a failed open): its files are deleted instead.
    store().openBox(QStringLiteral("settings"))->close();
    // The file has to exist beforehand, or its absence after the wipe would prove nothing.
    ASSERT_TRUE(store().existsOnDisk(QStringLiteral("settings")));

    runTask(service().harakiri());

    EXPECT_FALSE(store().existsOnDisk(QStringLiteral("settings")));
    // Being open and empty after the wipe means that no member needs binding again, so parts of
    // the program that kept a handle can go on using it.
    for (const auto& [member, box] : members()) {
        SCOPED_TRACE(member.toStdString());
        EXPECT_TRUE(box->isOpen());
        EXPECT_TRUE(box->isEmpty());
    }
    // All 38 boxes less "settings", which the wipe deletes but does not open again.
    EXPECT_EQ(store().openBoxNames().size(), 37);
    ASSERT_TRUE(service().configBox()->put(QStringLiteral("BRC_CODE"), Value("B01")).ok());
    // A count of 1 shows that the two values stored before the wipe are gone and that the new one
    // was accepted.
    EXPECT_EQ(service().configBox()->count(), 1);
    EXPECT_EQ(logMessagesWith(QStringLiteral("[Harakiri]")),
              (QStringList{QStringLiteral("🧹 [Harakiri] Starting complete storage cleanup..."),
                           QStringLiteral("✅ [Harakiri] Storage cleanup completed - all boxes cleared")}));

    // init afterwards brings the deleted box back and binds the same open boxes again.
    const auto config = service().configBox();
    // init finds config already open and returns the same object, so running it again after a wipe
    // does not split readers between two handles.
    initService();
    EXPECT_EQ(service().configBox(), config);
    EXPECT_TRUE(store().isOpen(QStringLiteral("settings")));
}

TEST_F(StorageServiceTest, HarakiriGoesOnPastABoxThatCanBeNeitherClearedNorDeleted)
{
    initService();
    const QString name = QStringLiteral("SELECTED_TEK_CATEGORY");
    // Closing the box makes the wipe choose deletion, the step that is blocked below.
    store().openBox(name)->close();
    // A folder where the write-ahead log belongs cannot be removed as a file.
    const QString blocked = store().filePaths(name).at(1);
    // The inner folder also keeps the blocked path from being empty, so removing it as an empty
    // directory would fail too.
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/inside")));

    runTask(service().harakiri());

    EXPECT_EQ(logMessagesWith(QStringLiteral("Error clearing SELECTED_TEK_CATEGORY: ")).size(), 1) << logDump();
    const QList<LogLine> lines = logLines();
    // The level is checked as well as the text, so the search goes over whole log lines and not
    // just messages.
    const auto failed = std::find_if(lines.begin(), lines.end(), [](const LogLine& line) {
        return line.message.startsWith(QStringLiteral("   ❌ Failed to clear SELECTED_TEK_CATEGORY: "));
    });
    ASSERT_NE(failed, lines.end()) << logDump();
    EXPECT_EQ(failed->level, QStringLiteral("ERROR"));
    // The closing line comes after the failure, so the wipe went through to its end rather than
    // stopping at the blocked box.
    EXPECT_TRUE(lines.last().message.startsWith(QStringLiteral("✅ [Harakiri]")));
    EXPECT_TRUE(store().existsOnDisk(name)) << "the box stays as it was";
    // The obstacle is removed by the test itself, since the store could not delete it.
    QDir(blocked).removeRecursively();
}

} // namespace
