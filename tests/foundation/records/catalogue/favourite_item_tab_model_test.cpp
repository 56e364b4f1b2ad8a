/*
 * Checks the stored bytes, the JSON form and the equality of favourite tabs, and that tabs saved
 * in a box keep the items as they were on saving. A tab holds a list of favourites, and each
 * favourite points to its item through a shared pointer. Equality follows that pointer, so what
 * has been stored and read back is compared through its JSON. The fixture registers the adapters
 * before each test, as encoding a tab also encodes the favourites and items nested in it.
 */
#include "catalogue_support.h"

#include "foundation/records/catalogue/favourite_item_tab_model.h"
#include "foundation/store/box_codecs.h"
#include "foundation/store/box_store.h"

#include "support/temp_app_dir.h"

using namespace zarv;
using namespace zarv::test;

namespace {

class FavouritesTest : public ::testing::Test {
protected:
    // Each test gets its own fixture object with an empty registry, so registering never meets an
    // id that is already taken.
    void SetUp() override { registerAll<KeyValuePair, ItemModel, FavouriteItemModel, FavouriteItemTabModel>(registry); }

    /// The empty item's body: count 49, then indices 0 to 48, each absent.
    static std::string emptyItemBody()
    {
        // Hex 31 is 49, the number of fields.
        std::string hex = "31";
        // Two hex digits for the index, then 00 for absent: index 10 gives "0a00". With the count
        // byte that makes 1 + 49 * 2 = 99 bytes.
        for (int index = 0; index <= 48; ++index)
            hex += QByteArray::number(index, 16).rightJustified(2, '0').toStdString() + "00";
        return hex;
    }

    // The codecs get a pointer that does not own the registry. As a fixture member it outlives the
    // stores, which are locals of the test body.
    AdapterRegistry registry;
};

// Each call makes a new object, so two calls with the same arguments give items of equal content
// that do not count as the same item.
std::shared_ptr<ItemModel> item(const char* pk, double price)
{
    return std::make_shared<ItemModel>(ItemModel{.pk = pk, .name = QString("Бараа ") + pk, .price = price});
}

} // namespace

TEST_F(FavouritesTest, StoredBodyOfATab)
{
    const FavouriteItemTabModel tab{
        .tabId = 1,
        .tabName = "Миний тохиргоо 1",
        .models = QList<FavouriteItemModel>{FavouriteItemModel{.item = std::make_shared<ItemModel>(), .index = 0}},
    };
    // Each field is its index, a kind byte and the value. Numbers take eight bytes, low byte
    // first, in the layout of a double even for integers. A text has a four-byte length that
    // counts UTF-8 bytes: 1d is 29, from 13 Cyrillic letters of two bytes each, two blanks and a
    // digit.
    const std::string hex = "64 03"                                     // tag 32 + 68, three fields
                            "00 01 000000000000f03f"                    // tabId 1
                            "01 04 1d000000 d09cd0b8d0bdd0b8d0b920d182d0bed185d0b8d180d0b3d0bed0be2031" // tabName
                            "02 0a 01000000"                            // models: a list of one
                            "   62 03"                                  //   favourite item, tag 32 + 66
                            "   00 00"                                  //   tabId absent
                            "   01 38" + emptyItemBody() +              //   the item, tag 32 + 24, all 49 fields
                            "   02 01 0000000000000000";                //   index 0
    EXPECT_EQ(hexOf(storedBytes(tab, registry)), hexOf(hexBytes(hex)));

    const FavouriteItemTabModel back = readBack<FavouriteItemTabModel>(hexBytes(hex), registry);
    EXPECT_EQ(back.tabName, "Миний тохиргоо 1");
    ASSERT_TRUE(back.models);
    ASSERT_EQ(back.models->size(), 1);
    ASSERT_TRUE(back.models->at(0).item);
    EXPECT_EQ(back.models->at(0).index, 0);
    EXPECT_FALSE(back.models->at(0).tabId.has_value());

    // A tab without models stores index 2 as absent.
    EXPECT_EQ(hexOf(storedBytes(FavouriteItemTabModel{.tabId = 2}, registry)),
              hexOf(hexBytes("64 03 00 01 0000000000000040 01 00 02 00")));
}

TEST_F(FavouritesTest, JsonWritesOnlyWhatIsSet)
{
    EXPECT_EQ((FavouriteItemTabModel{.tabId = 1, .tabName = "A"}).toJson().dump(), R"({"tab_id":1,"tab_name":"A"})");
    // Absent fields are left out here, down to an empty object, and are not written as null.
    EXPECT_EQ(FavouriteItemModel{}.toJson().dump(), "{}");

    const FavouriteItemTabModel tab{.tabId = 1,
                                    .models = QList<FavouriteItemModel>{FavouriteItemModel{.item = item("7", 1500), .index = 3}}};
    const Json written = tab.toJson();
    EXPECT_EQ(keysOf(written), (std::vector<std::string>{"tab_id", "models"}));
    ASSERT_EQ(written["models"].size(), 1u);
    EXPECT_EQ(keysOf(written["models"][0]), (std::vector<std::string>{"model", "index"}));
    // The item inside a favourite keeps its own rule: it writes all 49 keys, with null for the
    // absent ones.
    EXPECT_EQ(written["models"][0]["model"].size(), 49u);
    EXPECT_EQ(written["models"][0]["model"]["price"].dump(), "1500.0");
    EXPECT_TRUE(written["models"][0]["model"]["is_easy_mode"].is_null());
}

TEST_F(FavouritesTest, EqualityFollowsTheItemObject)
{
    const auto shared = item("7", 1500);
    const FavouriteItemModel a{.item = shared, .index = 2};
    const FavouriteItemModel b{.item = shared, .index = 2};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, (FavouriteItemModel{.item = shared, .index = 3}));
    EXPECT_NE(a, (FavouriteItemModel{.tabId = 1, .item = shared, .index = 2}));
    // Same pk, name and price, but another item object, so the favourites differ.
    EXPECT_NE(a, (FavouriteItemModel{.item = item("7", 1500), .index = 2}));

    const FavouriteItemModel firstRead = readBack<FavouriteItemModel>(storedBytes(a, registry), registry);
    // Each read builds its own item, so two reads of the same bytes are unequal although their
    // JSON agrees.
    const FavouriteItemModel secondRead = readBack<FavouriteItemModel>(storedBytes(a, registry), registry);
    EXPECT_NE(firstRead, secondRead);
    EXPECT_EQ(firstRead.item->toJson(), secondRead.item->toJson());

    // A tab equals only itself.
    const FavouriteItemTabModel tab{.tabId = 1};
    EXPECT_EQ(tab, tab);
    EXPECT_NE(tab, (FavouriteItemTabModel{.tabId = 1}));
}

TEST_F(FavouritesTest, TabsStoredInABoxKeepOrderAndItemCopies)
{
    // Declared before the stores and so destroyed after them; the directory is still there while
    // they close.
    TempAppDir dir;
    BoxStore store(dir.applicationSupport(), nullptr);
    auto items = store.open(QStringLiteral("ITEMS"), recordCodec<ItemModel>(sharedRegistry(registry)));
    auto favourites = store.open(QStringLiteral("FAVOURITE_ITEM"), recordCodec<FavouriteItemTabModel>(sharedRegistry(registry)));
    ASSERT_TRUE(items.ok() && favourites.ok());

    ASSERT_TRUE(items.value()->put(BoxKey(QStringLiteral("7")), *item("7", 1500)).ok());
    ASSERT_TRUE(items.value()->put(BoxKey(QStringLiteral("8")), *item("8", 800)).ok());

    // Place copies of the stored items on two tabs, the second one first in neither key nor
    // name order, and save the tabs in list order.
    auto placed = [&](const char* pk) { return std::make_shared<ItemModel>(*items.value()->get(BoxKey(QString(pk)))); };
    // Tab 2 is saved before tab 1, and its items are 8 before 7, so sorting by id, name or key on
    // the way would show.
    const QList<FavouriteItemTabModel> tabs{
        FavouriteItemTabModel{.tabId = 2, .tabName = "Б",
                              .models = QList<FavouriteItemModel>{FavouriteItemModel{.item = placed("8"), .index = 0},
                                                                  FavouriteItemModel{.item = placed("7"), .index = 5}}},
        FavouriteItemTabModel{.tabId = 1, .tabName = "А",
                              .models = QList<FavouriteItemModel>{FavouriteItemModel{.item = placed("7"), .index = 1}}},
    };
    for (const FavouriteItemTabModel& tab : tabs)
        ASSERT_TRUE(favourites.value()->add(tab).ok());

    // The catalogue changes after the tabs were saved.
    ItemModel repriced = *items.value()->get(BoxKey(QStringLiteral("7")));
    // Changes a copy; the box has the new price only after the put below.
    repriced.price = 1700.0;
    ASSERT_TRUE(items.value()->put(BoxKey(QStringLiteral("7")), repriced).ok());

    // The first store is closed before the second opens the same directory, so the tabs below are
    // read from what was written to disk.
    store.closeAll();
    BoxStore reopened(dir.applicationSupport(), nullptr);
    auto read = reopened.open(QStringLiteral("FAVOURITE_ITEM"), recordCodec<FavouriteItemTabModel>(sharedRegistry(registry)));
    ASSERT_TRUE(read.ok()) << read.error().message.toStdString();
    const QList<FavouriteItemTabModel> back = read.value()->values();
    ASSERT_EQ(back.size(), 2);
    for (qsizetype i = 0; i < back.size(); ++i) {
        SCOPED_TRACE(i);
        // Compared as JSON, because tabs and items that were read back are new objects and would
        // not equal the originals.
        EXPECT_EQ(back[i].toJson(), tabs[i].toJson());
    }
    EXPECT_EQ(back[0].tabName, "Б");
    // The price at the time of saving, not the 1700 now stored under key 7 in the item box.
    EXPECT_EQ(back[0].models->at(1).item->price, 1500.0);
    EXPECT_EQ(back[1].models->at(0).item->price, 1500.0);
    EXPECT_EQ(back[0].models->at(0).item->name, "Бараа 8");
}
