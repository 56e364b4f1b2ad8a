/*
 * Checks ProductService against a scripted back-office and local boxes, from the order and
 * filtering of saleable items through search and paging to the loading of three public category
 * lists, form look-ups and tags. A test fills boxes through `storage`, scripts replies by path,
 * runs the service's coroutines to their end with runTask, then compares lists, recorded requests
 * and log lines. The fixture's `product` works without a product index, while indexedService()
 * builds a second service with one over the same storage, so both ways of answering can be
 * compared. Items must be stored before the index is built, and the user signed in before
 * categories are loaded.
 */
#include "domain_fixture.h"

#include "backend/catalogue/product_cache_service.h"
#include "backend/domain/product_service.h"
#include "backend/domain/user_service.h"

#include <gtest/gtest.h>

using namespace zarv;
using namespace zarv::test;

namespace {

const QString kCategoryPath = QStringLiteral("/m20/public_inventory_item_category_list_new/");

// One product as a test writes it, with designated initialisers. Fields left out stay absent
// rather than empty or zero, which the sort and search rules tell apart. The exception is
// isForSale, which starts as true so that a row is saleable unless it says otherwise.
struct ItemRow {
    const char* pk;
    std::optional<QString> name{};
    std::optional<Number> totalQty{};
    std::optional<bool> isEasyMode{};
    std::optional<bool> isForSale = true;
    std::optional<QString> code{};
    std::optional<QString> barcode{};
    std::optional<QList<ValueMap>> barcodes{};
    std::optional<QString> category{};
};

// Copies the optionals as they are, so an absent quantity reaches the model as absent and not as
// 0.
ItemModel itemOf(const ItemRow& row)
{
    ItemModel item;
    item.pk = QString::fromUtf8(row.pk);
    item.name = row.name;
    item.totalQty = row.totalQty;
    item.isEasyMode = row.isEasyMode;
    item.isForSale = row.isForSale;
    item.code = row.code;
    item.barcode = row.barcode;
    item.barcodes = row.barcodes;
    item.inventoryCategoryKey = row.category;
    return item;
}

// The type is always EAN_13, whatever the length of the barcode; the tests also pass entries of
// other lengths to match parts of them.
ValueMap barcodeEntry(const char* barcode)
{
    ValueMap entry;
    entry.insert(QStringLiteral("barcode"), Value(QString::fromUtf8(barcode)));
    entry.insert(QStringLiteral("type"), Value(QStringLiteral("EAN_13")));
    return entry;
}

std::vector<QString> pksOf(const QList<ItemRef>& items)
{
    std::vector<QString> pks;
    // An item without a key shows up as an empty string, so the result keeps the length and order
    // of the list.
    for (const ItemRef& item : items)
        pks.push_back(item->pk.value_or(QString()));
    return pks;
}

using Pks = std::vector<QString>;

class ProductServiceTest : public DomainFixture {
protected:
    // Writes the rows in one batch, with the item's pk also serving as box key. A failed
    // ASSERT_TRUE leaves only this helper; the calling test runs on, already marked as failed.
    void storeItems(std::initializer_list<ItemRow> rows)
    {
        std::vector<std::pair<BoxKey, ItemModel>> entries;
        for (const ItemRow& row : rows)
            entries.emplace_back(BoxKey(QString::fromUtf8(row.pk)), itemOf(row));
        ASSERT_TRUE(storage->productBox()->putMany(std::move(entries)).ok());
    }
    /// A product service over a product index built from the box as it is now.
    std::unique_ptr<ProductService> indexedService()
    {
        // The index is kept in the fixture as well as handed to the service, so a test can ask it
        // directly and compare the answers.
        index = std::make_shared<ProductCacheService>(storage);
        runTask(index->initialize());
        EXPECT_TRUE(index->isBuilt());
        return std::make_unique<ProductService>(storage, sharedHttp, api, users, index);
    }
    // Works on the UserService that `product` already holds, so a test can sign in after the
    // service was constructed and the next call sees the user.
    void signIn() { users->setUser(UserModel{.pk = QStringLiteral("1"), .code = QStringLiteral("1001")}); }
    static PublicItemCategoryModel category(const char* pk, const char* name)
    {
        return PublicItemCategoryModel{.pk = QString::fromUtf8(pk), .name = QString::fromUtf8(name), .code = std::nullopt};
    }
    static std::vector<QString> namesOf(const QList<PublicItemCategoryModel>& categories)
    {
        std::vector<QString> names;
        for (const PublicItemCategoryModel& c : categories)
            names.push_back(c.name.value_or(QString()));
        return names;
    }
    /// Answers each VAT type with its own reply.
    void answerCategories(const fake::Reply& hasVat, const fake::Reply& vatFree, const fake::Reply& vatZero)
    {
        // The handler outlives this call, so it captures the replies by value; references to the
        // parameters would dangle by the time a request arrives. The type is read from the request
        // body, because the three requests share one path. Any type other than has_vat and
        // vat_free gets the vat_zero reply.
        backend.route("POST", kCategoryPath, [=](const fake::RecordedRequest& request) {
            const std::string type = bodyOf(request)["hdr"].value("vat_type", "");
            if (type == "has_vat")
                return hasVat;
            return type == "vat_free" ? vatFree : vatZero;
        });
    }
    // Puts the records under "data", where the loader looks for its array. A reply built without
    // this helper stands for one that has no list.
    static fake::Reply categoryList(const Json& data) { return okReply(Json{{"data", data}}); }
    /// The "hdr" of every category request, in order.
    std::vector<Json> categoryRequests() const
    {
        std::vector<Json> headers;
        for (const fake::RecordedRequest& request : backend.requestsTo(kCategoryPath))
            headers.push_back(bodyOf(request)["hdr"]);
        return headers;
    }

    // Members are initialised in the order of their declaration, so `users` has to stay above
    // `product`, which is constructed from it.
    std::shared_ptr<UserService> users = std::make_shared<UserService>(storage, sharedHttp);
    // Null until indexedService() is called.
    std::shared_ptr<ProductCacheService> index;
    ProductService product{storage, sharedHttp, api, users};
};

} // namespace

// ---- Saleable items ------------------------------------------------------------------------

TEST_F(ProductServiceTest, StoredItemsComeEasyModeFirstByNameAndInStockBeforeTheRest)
{
    // The rows cover every rank of the sort: easy mode or not, positive, zero, negative and
    // unknown quantity, and a missing name. The two rows without a true isForSale have names that
    // would sort near the front, so they would be noticed if they slipped through.
    storeItems({
        {.pk = "minus", .name = QStringLiteral("Dates"), .totalQty = Number(-2)},
        {.pk = "five", .name = QStringLiteral("banana"), .totalQty = Number(5)},
        {.pk = "zero", .name = QStringLiteral("Cherry"), .totalQty = Number(0.0)},
        {.pk = "absent", .name = QStringLiteral("  Apple ")},
        {.pk = "easy-out", .name = QStringLiteral("Zucchini"), .totalQty = Number(0), .isEasyMode = true},
        {.pk = "easy-in", .name = QStringLiteral("Yam"), .totalQty = Number(1.5), .isEasyMode = true},
        {.pk = "nameless", .totalQty = Number(3)},
        {.pk = "not-for-sale", .name = QStringLiteral("Aaa"), .isForSale = false},
        {.pk = "sale-unknown", .name = QStringLiteral("Aab"), .isForSale = std::nullopt},
    });

    // Stock decides first, and an unknown quantity counts as in stock: easy-in (1.5), nameless
    // (3), absent (none) and five (5) come before easy-out (0), zero (0) and minus (-2). Within
    // each half easy mode leads, then the name, with a missing name ahead of the others. That is
    // why easy-out stands fifth although it is an easy-mode item.
    EXPECT_EQ(pksOf(product.items()), (Pks{"easy-in", "nameless", "absent", "five", "easy-out", "zero", "minus"}));
}

TEST_F(ProductServiceTest, NoSaleableStoredItemIsWarnedAbout)
{
    // An unset flag is treated like false: both items are dropped, and both are counted in the
    // "All 2 products" of the warning.
    storeItems({{.pk = "1", .isForSale = false}, {.pk = "2", .isForSale = std::nullopt}});
    EXPECT_TRUE(product.items().isEmpty());
    EXPECT_EQ(logCount(QStringLiteral("⚠️ [ProductService] WARNING: All 2 products were filtered out because isForSale == false")), 1);
}

TEST_F(ProductServiceTest, BuiltIndexAnswersWithItsOwnList)
{
    storeItems({{.pk = "a", .name = QStringLiteral("A"), .totalQty = Number(0)}, {.pk = "b", .name = QStringLiteral("B")}});
    const std::unique_ptr<ProductService> indexed = indexedService();
    const QList<ItemRef> fromIndex = index->saleableItems();
    const QList<ItemRef> items = indexed->items();
    ASSERT_EQ(items.size(), fromIndex.size());
    // Compares addresses, not contents: the service must hand on the very objects the index holds,
    // not equal copies read from the box.
    for (qsizetype i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i].get(), fromIndex[i].get());
}

// ---- Search --------------------------------------------------------------------------------

TEST_F(ProductServiceTest, SearchTakesTheBarcodePathForEightDigitsAndTheTextPathOtherwise)
{
    // The values overlap on purpose. 45678901 is the tail of bread's listed barcode 12345678901,
    // 11112222 lies inside its main barcode, and a run of thirteen sevens lies inside bottle's
    // longer one. The item "bare" has neither name nor code, so it must stay out of the empty
    // query's result.
    storeItems({
        {.pk = "milk", .name = QStringLiteral("Сүү"), .code = QStringLiteral("S-1"), .barcode = QStringLiteral("4901234567894"),
         .category = QStringLiteral("C1")},
        {.pk = "bread", .name = QStringLiteral("Талх"), .code = QStringLiteral("T-100"), .barcode = QStringLiteral("8801111222233"),
         .barcodes = QList<ValueMap>{barcodeEntry("12345678901")}, .category = QStringLiteral("C2")},
        {.pk = "bottle", .name = QStringLiteral("Milk 2L"), .code = QStringLiteral("M2"),
         .barcodes = QList<ValueMap>{barcodeEntry("99777777777777777")}, .category = QStringLiteral("C2")},
        {.pk = "bare"},
    });
    const std::unique_ptr<ProductService> indexed = indexedService();
    const QList<ItemRef> all = product.items();
    // A source list that lacks milk. It lets the first case show that an exact index hit is
    // returned even when the item is not in the list being searched.
    const QList<ItemRef> onlyBottle = product.searchItems(all, QStringLiteral("M2"));
    ASSERT_EQ(pksOf(onlyBottle), Pks{"bottle"});

    struct Case {
        const char* name;
        bool withIndex;
        // The list handed to the search. The filters pick from it, but an exact barcode hit in the
        // index does not depend on it.
        QList<ItemRef> source;
        std::optional<QString> query;
        std::optional<QString> category{};
        Pks expected;
    };
    // With an index, a barcode is first looked up as a whole; without a hit, the search falls back
    // to filtering the source by partial match. So 4901234567894 finds milk by look-up, while
    // 45678901 finds bread by the filter. The category is applied to an index hit too: milk
    // belongs to C1, so asking for C2 gives nothing. Text is matched without regard to case, in
    // the name ("MILK 2l") or the code ("t-1" in T-100).
    const Case cases[] = {
        {"stored 13-digit barcode found through the index outside the given list", true, onlyBottle,
         QStringLiteral("4901234567894"), std::nullopt, {"milk"}},
        {"13 digits without an index hit filter the given list", true, all, QStringLiteral("7777777777777"), std::nullopt, {"bottle"}},
        {"13 digits matching nothing", true, all, QStringLiteral("4901234599999"), std::nullopt, {}},
        {"part of a stored barcode: the barcode filter finds it", true, all, QStringLiteral("45678901"), std::nullopt, {"bread"}},
        {"part of a stored barcode without the index", false, all, QStringLiteral("45678901"), std::nullopt, {"bread"}},
        {"seven digits are text, not a barcode", false, all, QStringLiteral("2222333"), std::nullopt, {}},
        {"eight digits of the main barcode", false, all, QStringLiteral("11112222"), std::nullopt, {"bread"}},
        {"a barcode hit of another category is dropped", true, all, QStringLiteral("4901234567894"), QStringLiteral("C2"), {}},
        {"a barcode hit of its category stays", true, all, QStringLiteral("4901234567894"), QStringLiteral("C1"), {"milk"}},
        {"letters with two digits are text, index", true, all, QStringLiteral("MILK 2l"), std::nullopt, {"bottle"}},
        {"letters with two digits are text, filter", false, all, QStringLiteral("MILK 2l"), std::nullopt, {"bottle"}},
        {"code contains the text", false, all, QStringLiteral("t-1"), std::nullopt, {"bread"}},
        {"empty query: every item with a code or a name", false, all, std::nullopt, std::nullopt, {"milk", "bread", "bottle"}},
        {"empty query with a category", false, all, QString(), QStringLiteral("C2"), {"bread", "bottle"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both services read the same storage, so a difference in the result comes from the index
        // alone.
        const ProductService& service = c.withIndex ? *indexed : product;
        Pks found = pksOf(service.searchItems(c.source, c.query, c.category));
        Pks expected = c.expected;
        // The expected keys are written in a readable order, not in the sorted order of `all`, so
        // they are rearranged to follow the source. Cases with an index expect at most one item
        // and need no rearranging.
        if (!c.withIndex) {
            // The filters keep the order of the given list; compare as sets of that order.
            Pks ordered;
            for (const ItemRef& item : c.source) {
                if (std::find(expected.begin(), expected.end(), item->pk.value_or(QString())) != expected.end())
                    ordered.push_back(item->pk.value_or(QString()));
            }
            expected = ordered;
        }
        EXPECT_EQ(found, expected);
    }
}

TEST_F(ProductServiceTest, PagesAreFiftyItemsFromAnItemOffset)
{
    std::vector<std::pair<BoxKey, ItemModel>> entries;
    for (int i = 0; i < 130; ++i) {
        // Padding to three digits makes the order by name equal to the numeric order; unpadded,
        // "Item 10" would sort before "Item 2" and the expected first keys would be wrong.
        const QString pk = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
        const QString name = i < 120 ? QStringLiteral("Item ") + pk : QStringLiteral("Other ") + pk;
        // ItemRow takes its key as a plain C string, so it is left empty here and the computed key
        // is set on the stored model in the next step.
        entries.emplace_back(BoxKey(pk), itemOf({.pk = "", .name = name}));
        entries.back().second.pk = pk;
    }
    ASSERT_TRUE(storage->productBox()->putMany(std::move(entries)).ok());

    struct Case {
        qsizetype offset;
        QString query;
        qsizetype count;
        QString first{};
    };
    // The offset counts items of the filtered list, not pages. 120 names contain "item", so offset
    // 100 leaves 20, beginning with 100, and offset 120 lies just past the end and gives an empty
    // page. Without a query all 130 items count, and offset 100 leaves 30. "other" matches only
    // 120 to 129, so its first page begins at 120.
    const Case cases[] = {
        {0, QString(), 50, QStringLiteral("000")},
        {100, QStringLiteral("ITEM"), 20, QStringLiteral("100")},
        {120, QStringLiteral("item"), 0},
        {100, QString(), 30, QStringLiteral("100")},
        {0, QStringLiteral("other"), 10, QStringLiteral("120")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " " << c.query.toStdString());
        const QList<ItemRef> page = product.getPagedItems(c.offset, c.query);
        ASSERT_EQ(page.size(), c.count);
        if (c.count > 0) {
            EXPECT_EQ(page.first()->pk, c.first);
        }
    }
}

// ---- Public categories ---------------------------------------------------------------------

TEST_F(ProductServiceTest, StoredDownloadTimeWithThreeEmptyBoxesIsAFullLoadWithoutLdd)
{
    // A download time alone does not make the load incremental. With all three category boxes
    // empty there is nothing to update, and asking only for changes since that time could leave
    // out older records.
    setConfig(SettingsKey::lastDateTime, Value(QStringLiteral("2025-03-01 08:00:00")));
    answerCategories(categoryList(Json::array({{{"pk", "h1"}, {"name", "НӨАТ 1"}}, {{"pk", "h2"}, {"name", "НӨАТ 2"}}})),
                     categoryList(Json::array({{{"pk", "f1"}, {"name", "Чөлөөлөгдсөн"}}})),
                     categoryList(Json::array()));
    signIn();

    runTask(product.loadPublicCategoriesAfterAuth());

    // The whole "hdr" objects are compared, so an extra ldd key would fail the test, as would
    // another order of the types.
    EXPECT_EQ(categoryRequests(),
              (std::vector<Json>{{{"vat_type", "has_vat"}}, {{"vat_type", "vat_free"}}, {{"vat_type", "vat_zero"}}}));
    EXPECT_EQ(namesOf(product.hasVatPublicItemCategories()), (std::vector<QString>{"НӨАТ 1", "НӨАТ 2"}));
    EXPECT_EQ(namesOf(product.vatFreePublicItemCategories()), std::vector<QString>{"Чөлөөлөгдсөн"});
    EXPECT_TRUE(product.vatZeroPublicItemCategories().isEmpty());
    EXPECT_EQ(product.getPublicInventoryCategoryItem(QStringLiteral("h2"))->name, QStringLiteral("НӨАТ 2"));
    EXPECT_EQ(product.getVatFreeProductItemById(QStringLiteral("f1"))->name, QStringLiteral("Чөлөөлөгдсөн"));
    // The look-ups are separate for each type: f1 is stored as vat_free and must not be found
    // among the vat_zero records.
    EXPECT_FALSE(product.getVatZeroProductItemById(QStringLiteral("f1")));
    EXPECT_EQ(logCount(QStringLiteral("   ✅ Loaded 2 has_vat categories (full)")), 1);
    EXPECT_EQ(logCount(QStringLiteral("✅ [ProductService] Public categories loaded successfully")), 1);
}

TEST_F(ProductServiceTest, FullLoadLeavesOnlyTheNewCategories)
{
    // This test fills a box but stores no download time, the opposite of the test before. That too
    // leads to a full load, and the record "old", which the reply does not mention, has to
    // disappear.
    ASSERT_TRUE(storage->hasVatPublicCategoryBox()->put(BoxKey("old"), category("old", "Хуучин")).ok());
    answerCategories(categoryList(Json::array({{{"pk", "h1"}, {"name", "Шинэ"}}})), categoryList(Json::array()),
                     categoryList(Json::array()));
    signIn();

    runTask(product.loadPublicCategoriesAfterAuth());

    EXPECT_EQ(categoryRequests().front(), (Json{{"vat_type", "has_vat"}}));
    EXPECT_EQ(namesOf(product.hasVatPublicItemCategories()), std::vector<QString>{"Шинэ"});
}

TEST_F(ProductServiceTest, IncrementalLoadOverwritesOnlyTheChangedRecord)
{
    setConfig(SettingsKey::lastDateTime, Value(QStringLiteral("2025-03-01 08:00:00")));
    // One filled box is enough, together with the download time, to make the load incremental for
    // all three types; the vat_free and vat_zero boxes are still empty here.
    ASSERT_TRUE(storage->hasVatPublicCategoryBox()->put(BoxKey("h1"), category("h1", "Нэг")).ok());
    ASSERT_TRUE(storage->hasVatPublicCategoryBox()->put(BoxKey("h2"), category("h2", "Хоёр")).ok());
    answerCategories(categoryList(Json::array({{{"pk", "h2"}, {"name", "Хоёр (засварласан)"}}})), okReply(Json{{"count", 0}}),
                     categoryList(Json::array({{{"pk", "z1"}, {"name", "Тэг"}}})));
    signIn();

    runTask(product.loadPublicCategoriesAfterAuth());

    for (const Json& hdr : categoryRequests())
        EXPECT_EQ(hdr.value("ldd", ""), "2025-03-01 08:00:00");
    // The reply names only h2, which is overwritten under its key; h1 is kept, because an
    // incremental load does not clear the box first.
    EXPECT_EQ(namesOf(product.hasVatPublicItemCategories()), (std::vector<QString>{"Нэг", "Хоёр (засварласан)"}));
    EXPECT_EQ(namesOf(product.vatZeroPublicItemCategories()), std::vector<QString>{"Тэг"});
    EXPECT_EQ(logCount(QStringLiteral("vat_free response has no data array")), 0) << "warned on a full load only";
    EXPECT_EQ(logCount(QStringLiteral("   ✅ Loaded 1 has_vat categories (incremental)")), 1);
}

TEST_F(ProductServiceTest, FailingTypeDoesNotStopTheOthers)
{
    // Gives the three types three outcomes: a refusal, a usable list and an accepted reply without
    // a list. Nothing is stored beforehand, so the load is full and the missing list is worth a
    // warning.
    answerCategories(refusedReply(QStringLiteral("Алдаа гарлаа")), categoryList(Json::array({{{"pk", "f1"}, {"name", "Ч"}}})),
                     okReply(Json{{"count", 0}}));
    signIn();

    runTask(product.loadPublicCategoriesAfterAuth());

    // A refused reply ends only its own type; the other two are still requested. A record that
    // cannot be read is stricter and ends the whole load, as the next test shows.
    EXPECT_EQ(categoryRequests().size(), 3u);
    EXPECT_TRUE(product.hasVatPublicItemCategories().isEmpty());
    EXPECT_EQ(namesOf(product.vatFreePublicItemCategories()), std::vector<QString>{"Ч"});
    EXPECT_EQ(logCount(QStringLiteral("   ❌ has_vat API failed - success: false, msg: Алдаа гарлаа")), 1);
    EXPECT_EQ(logCount(QStringLiteral("   ⚠️ vat_zero response has no data array")), 1);
}

TEST_F(ProductServiceTest, InitLoadsOnlyForASignedInUserAndRetriesAfterAFailure)
{
    // The reply is accepted, but the name is a number where text is expected, so the failure
    // happens while the record is read and not in the request.
    answerCategories(categoryList(Json::array({{{"pk", "h1"}, {"name", 5}}})), categoryList(Json::array()), categoryList(Json::array()));

    runTask(product.loadPublicCategoriesAfterAuth());
    EXPECT_TRUE(categoryRequests().empty());
    EXPECT_EQ(logCount(QStringLiteral("⚠️  [ProductService] Cannot load categories - user not authenticated")), 1);

    // A separate service, because init() without a user counts as done and sets the initialised
    // flag. Using `product` here would turn its later calls into no-ops.
    ProductService signedOut(storage, sharedHttp, api, users);
    runTask(signedOut.init());
    EXPECT_TRUE(signedOut.isInitialized());
    EXPECT_TRUE(categoryRequests().empty());

    signIn();
    runTask(product.init());
    EXPECT_FALSE(product.isInitialized()) << "a category that cannot be read fails the load";
    EXPECT_EQ(categoryRequests().size(), 1u) << "the load stops at the first error";
    EXPECT_EQ(logCount(QStringLiteral("❌ [ProductService] Initialization failed: ")), 1);

    // Scripts good replies for the same path. The failed attempt left the service uninitialised,
    // so this init() loads again.
    answerCategories(categoryList(Json::array({{{"pk", "h1"}, {"name", "Нэг"}}})), categoryList(Json::array()), categoryList(Json::array()));
    runTask(product.init());
    EXPECT_TRUE(product.isInitialized());
    EXPECT_EQ(namesOf(product.hasVatPublicItemCategories()), std::vector<QString>{"Нэг"});
    // Forgets the requests of the earlier attempts, so the check below sees only what the last
    // init() sends.
    backend.clearRequests();
    runTask(product.init());
    EXPECT_TRUE(categoryRequests().empty()) << "once initialised, init does nothing";
}

// ---- Product form look-ups, units and tags -------------------------------------------------

TEST_F(ProductServiceTest, ProductFormLookUpsPostHeaderBodies)
{
    answer(QStringLiteral("/m25_new/item_get_by_id/"), okReply(Json{{"pk", "77"}}));
    answer(QStringLiteral("/m25_new/tank_barcode_check/"), okReply(Json{{"items", Json::array({{{"name", "АИ-92"}}})}}));

    EXPECT_EQ(runTask(product.getProduct(QStringLiteral("77"))).ret["pk"], "77");
    const GenericResponse barcode = runTask(product.getBarcodeType(QStringLiteral("T-92")));
    EXPECT_EQ(barcode.ret["items"][0]["name"], "АИ-92");

    const QList<fake::RecordedRequest> sent = backend.requests();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].method, QByteArray("POST"));
    // The body is compared as text, so the order of the keys and the absence of spaces are part of
    // the check. The caller passes only the item id; the branch code "brc" is added by the
    // service.
    EXPECT_EQ(QString::fromUtf8(sent[0].body), QStringLiteral(R"({"hdr":{"item_id":"77","brc":"B01"}})"));
    EXPECT_EQ(QString::fromUtf8(sent[1].body), QStringLiteral(R"({"hdr":{"barcode":"T-92"}})"));
    EXPECT_FALSE(sent[0].header("authorization").isEmpty());
}

TEST_F(ProductServiceTest, ActiveTagsAreThoseFlaggedExactlyTrue)
{
    // Builds a tag whose flag may be true, false or unset, the three states that the filter has to
    // tell apart.
    const auto tag = [](const char* pk, std::optional<bool> active) {
        ItemTagModel t;
        t.pk = QString::fromUtf8(pk);
        t.isActive = active;
        return t;
    };
    ASSERT_TRUE(storage->itemTagBox()->put(BoxKey("1"), tag("1", true)).ok());
    ASSERT_TRUE(storage->itemTagBox()->put(BoxKey("2"), tag("2", false)).ok());
    ASSERT_TRUE(storage->itemTagBox()->put(BoxKey("3"), tag("3", std::nullopt)).ok());
    ASSERT_TRUE(storage->itemTagBox()->put(BoxKey("4"), tag("4", true)).ok());

    EXPECT_EQ(product.itemTags().size(), 4);
    // Tags 2 (false) and 3 (unset) are dropped; 1 and 4 remain in their stored order.
    const QList<ItemTagModel> active = product.activeItemTags();
    ASSERT_EQ(active.size(), 2);
    EXPECT_EQ(active[0].pk, QStringLiteral("1"));
    EXPECT_EQ(active[1].pk, QStringLiteral("4"));
    EXPECT_TRUE(product.uomList().isEmpty());
}
