// The product refresh against the fake back-office on loopback and the real store in a
// temporary folder, with the kit's dialogs and toasts on an offscreen window.

#include "backend/catalogue/product_cache_service.h"
#include "backend/network/api_fixture.h"
#include "features/sale/domain/product_refresh.h"
#include "features/sale/sale_feature.h"
#include "kit/overlay/toast_service.h"

#include "support/kit_driver.h"

#include <QLabel>
#include <QTest>

namespace zarv::test {
namespace {

using Json = nlohmann::ordered_json;

// The same constants register the routes on the fake back-office and build the sync_url values in
// the start reply, so a changed path stays consistent in both places.
const QString kItemPath = QStringLiteral("/m25_new/v2/inventory_pos_sync_item/");
const QString kStockPath = QStringLiteral("/m25_new/v2/inventory_pos_sync_stock_quant/");
const QString kStartPath = QStringLiteral("/m25_new/v2/inventory_pos_sync_start/");
const QString kEndPath = QStringLiteral("/m25_new/v2/inventory_pos_sync_end/");

// Builds one item row in the shape of an item page reply. Without stock the total_qty key is left
// out altogether rather than sent as null, and the tests use that gap to check that a stored stock
// survives.
Json item(const char* pk, std::optional<Json> stock = std::nullopt, Json extra = Json::object())
{
    Json json{{"pk", pk}, {"name", std::string("Бараа ") + pk}, {"item_type_key", "product"}, {"price", 1000.0}, {"is_for_sale", true}};
    if (stock)
        json["total_qty"] = *stock;
    // The extra fields are assigned last, so a key that repeats a default, such as price, replaces
    // it instead of adding a second one.
    for (const auto& [key, value] : extra.items())
        json[key] = value;
    return json;
}

class ProductRefreshTest : public ApiFixture {
protected:
    // Builds the services in dependency order: the refresh takes sharedApi, so that must exist
    // first. The product index goes into getIt as a singleton, and the fixture keeps the same
    // pointer so that a test can inspect the instance the application code resolves.
    ProductRefreshTest()
    {
        // Copies the current settings and changes one field, so the rest of the deployment setup
        // stays as the base fixture left it. The host set here is the prefix expected for relative
        // image paths.
        DeploymentSettings settings = DeploymentSettings::current();
        settings.imageStore = QStringLiteral("https://img.example");
        DeploymentSettings::setCurrent(settings);
        sharedApi = std::make_shared<ApiService>(sharedHttp, sharedService());
        refresh = std::make_unique<ProductRefresh>(ProductRefresh::Services{sharedApi, sharedHttp, sharedService()});
        index = std::make_shared<ProductCacheService>(sharedService());
        getIt.registerSingleton<ProductCacheService>(index);

        // The start reply tells the refresh where to download from. Its urls end in an open
        // "page=" for a page number to be appended, and carry "since=ldd" as a marker to be
        // replaced. The item count of 4 matches the rows spread over the three item pages.
        routeUser(backend, "GET", kStartPath, [](const fake::RecordedRequest&) {
            return fake::okReply(Json{{"server_timestamp", "1741341600.512"},
                                      {"category", {{"sync_url", "/m25_new/v2/inventory_pos_sync_category/?since=ldd&page="}, {"sync_item_count", 1}}},
                                      {"stock_quant", {{"sync_url", (kStockPath + QStringLiteral("?since=ldd&page=")).toStdString()}, {"sync_item_count", 2}}},
                                      {"item", {{"sync_url", (kItemPath + QStringLiteral("?since=ldd&page=")).toStdString()}, {"sync_item_count", 4}}}});
        });
        routeUser(backend, "GET", kEndPath,
                  [](const fake::RecordedRequest&) { return fake::okReply(Json{{"last_downloaded_date", "1741400000.250"}}); });
        // The handler reads itemPages when a request arrives, not when the route is registered, so
        // the data filled in further down is what gets served.
        routeUser(backend, "GET", kItemPath, [this](const fake::RecordedRequest& request) {
            // A request without a page gives an empty string, which toInt turns into 0. That falls
            // below the valid range and is answered with an empty last page.
            const int page = fake::formValue(request, QStringLiteral("page")).value_or(QString()).toInt();
            if (page < 1 || page > int(itemPages.size()))
                return fake::okReply(Json{{"results", Json::array()}, {"next_page", nullptr}});
            // Pages count from 1 in the request and from 0 in the vector, so page 3 reads
            // itemPages[2].
            Json ret{{"results", itemPages[size_t(page - 1)]}, {"current_count", itemPages[size_t(page - 1)].size()}};
            // With three pages, page 1 announces 2, page 2 announces 3, and page 3 sends null,
            // which ends the download.
            ret["next_page"] = page < int(itemPages.size()) ? Json(page + 1) : Json(nullptr);
            return fake::okReply(ret);
        });
        routeUser(backend, "GET", kStockPath, [this](const fake::RecordedRequest&) {
            return fake::okReply(Json{{"results", stockRows}, {"current_count", stockRows.size()}, {"next_page", nullptr}});
        });

        // Each item covers a different image source: "a" has a list of pictures, "b" an empty list
        // with a single picture_path beside it, "c" a complete url in image_path, and "d" nothing.
        // Of the four, "a" alone brings its own total_qty.
        itemPages = {Json::array({item("a", 3.0, {{"picture_paths", {"img/a1.png", "img/a2.png"}}}),
                                  item("b", std::nullopt, {{"picture_paths", Json::array()}, {"picture_path", "img/b.png"}})}),
                     Json::array({item("c", std::nullopt, {{"image_path", "https://cdn.other/c.png"}})}),
                     Json::array({item("d")})};
        // One row matches a downloaded item, one names an item that is in no page, and one has no
        // item_id.
        stockRows = Json::array({{{"item_id", "d"}, {"quantity", 9}}, {{"item_id", "ghost"}, {"quantity", 4}}, {{"quantity", 1}}});
    }
    // Runs before the ApiFixture destructor, so the services are released while the base fixture
    // still stands. The index has to leave getIt here because the next test's constructor
    // registers a new one.
    ~ProductRefreshTest() override
    {
        getIt.unregister<ProductCacheService>();
        refresh.reset();
        sharedApi.reset();
    }

    // Writes a record straight into the product box. The name "old b" differs from the downloaded
    // "Бараа b", which lets a test tell which of the two is stored. A failed ASSERT returns from
    // this helper but does not stop the calling test.
    void storeItem(const QString& pk, std::optional<Number> stock)
    {
        ItemModel stored;
        stored.pk = pk;
        stored.name = QStringLiteral("old ") + pk;
        stored.totalQty = stock;
        ASSERT_TRUE(service().productBox()->put(BoxKey(pk), stored).ok());
    }
    // Returns nullopt when the key is missing, which is distinct from a stored empty string.
    std::optional<QString> lastDateTime()
    {
        const std::optional<Value> value = HiveManager::getKeyValue(service().configBox(), BoxKey(SettingsKey::lastDateTime));
        return value ? std::optional<QString>(value->toString()) : std::nullopt;
    }
    /// Runs the whole refresh, moving the test clock past its pauses.
    bool runRefresh()
    {
        // Stays empty until the run has finished, so the wait can tell "still running" from
        // "finished with false".
        std::optional<bool> result;
        auto running = keepResult(refresh->refreshProductsFromBackend(), result);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // The pauses follow the test clock, which does not move by itself. Each poll
                // advances it by 20 ms, while the 5000 ms limit below is real time.
                clock.advance(std::chrono::milliseconds(20));
                return result.has_value();
            },
            5000));
        // A run that timed out also returns false here. The EXPECT above is what separates it from
        // a refresh that reported failure.
        return result.value_or(false);
    }
    // Folds three situations into one text: "absent" for no record, "none" for a record without
    // stock, otherwise the number as written. The text keeps whole and decimal values apart, so
    // "5" and "5.0" do not compare equal.
    QString stockOf(const QString& pk)
    {
        const std::optional<ItemModel> stored = service().productBox()->get(BoxKey(pk));
        if (!stored)
            return QStringLiteral("absent");
        return stored->totalQty ? stored->totalQty->toString() : QStringLiteral("none");
    }

    KitWindow window;
    std::shared_ptr<ApiService> sharedApi;
    std::unique_ptr<ProductRefresh> refresh;
    std::shared_ptr<ProductCacheService> index;
    // The routes read itemPages and stockRows through the fixture, so a test may change them
    // before it starts the refresh.
    std::vector<Json> itemPages;
    Json stockRows;
};

TEST_F(ProductRefreshTest, ReplacesTheCatalogueFromEveryPageAndAppliesTheStock)
{
    // The three old records have different fates: "b" and "c" come back in pages without a
    // total_qty and must keep 5 and 2, while "gone" is in no page and must disappear.
    storeItem(QStringLiteral("b"), Number(5));
    storeItem(QStringLiteral("c"), Number(2));
    storeItem(QStringLiteral("gone"), Number(1));
    setConfig(SettingsKey::lastDateTime, Value(QStringLiteral("1700000000")));

    ASSERT_TRUE(runRefresh());

    // Three pages, numbered 1, 2, 3, each asking for everything ("ldd" removed).
    QList<int> pages;
    for (const fake::RecordedRequest& request : backend.requestsTo(kItemPath)) {
        pages.append(fake::formValue(request, QStringLiteral("page")).value_or(QString()).toInt());
        // The value is an optional, so this passes when the since parameter is present and empty,
        // and fails when it is missing.
        EXPECT_EQ(fake::formValue(request, QStringLiteral("since")), QString());
        EXPECT_FALSE(request.query.query().contains(QStringLiteral("ldd")));
    }
    // Checks order and count together: a repeated page, or a fourth request after the null
    // next_page, would fail here.
    EXPECT_EQ(pages, (QList<int>{1, 2, 3}));
    // The start reply offers a category url as well, but this refresh must leave it alone.
    EXPECT_TRUE(backend.requestsTo(QStringLiteral("/m25_new/v2/inventory_pos_sync_category/")).isEmpty());

    // The box holds exactly the new items.
    QStringList keys;
    for (const BoxKey& key : service().productBox()->keys())
        keys.append(key.debugText());
    // Sorted because this check is about which keys exist, not the order in which the box returns
    // them.
    keys.sort();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("\"a\""), QStringLiteral("\"b\""), QStringLiteral("\"c\""), QStringLiteral("\"d\"")}));

    // The reply's stock wins, a stored one is kept when the reply has none, stock rows set
    // the new items' stock (rows for unknown items or without an id are skipped).
    EXPECT_EQ(stockOf(QStringLiteral("a")), QStringLiteral("3.0"));
    EXPECT_EQ(stockOf(QStringLiteral("b")), QStringLiteral("5"));
    EXPECT_EQ(stockOf(QStringLiteral("c")), QStringLiteral("2"));
    // The row's whole number 9 reads back as "9.0", unlike the kept 5 and 2, which retain the form
    // they were stored in.
    EXPECT_EQ(stockOf(QStringLiteral("d")), QStringLiteral("9.0"));
    EXPECT_EQ(stockOf(QStringLiteral("ghost")), QStringLiteral("absent"));

    const auto imageOf = [&](const char* pk) {
        return service().productBox()->get(BoxKey(QString::fromLatin1(pk)))->imagePath.value_or(QStringLiteral("<none>"));
    };
    // The first of the two picture_paths is used, joined to the image store host with a slash. The
    // complete url of "c" below must come through without that prefix.
    EXPECT_EQ(imageOf("a"), QStringLiteral("https://img.example/img/a1.png"));
    EXPECT_EQ(imageOf("b"), QStringLiteral("https://img.example/img/b.png"));
    EXPECT_EQ(imageOf("c"), QStringLiteral("https://cdn.other/c.png"));
    EXPECT_EQ(imageOf("d"), QStringLiteral("<none>"));

    // The sale screen's index follows the new catalogue.
    ASSERT_TRUE(index->isBuilt());
    EXPECT_EQ(index->getPage(0).size(), 4);

    // The new time is the last_downloaded_date of the end reply, not the server_timestamp of the
    // start reply.
    EXPECT_EQ(lastDateTime(), QStringLiteral("1741400000.250"));
    EXPECT_TRUE(window.toastMessages().contains(QStringLiteral("Барааны мэдээлэл шинэчлэгдлээ")));
    // A closed dialog may still be in the list, so either an empty list or a closed last entry is
    // accepted. The empty check must come first because last() needs an element.
    EXPECT_TRUE(window.dialogs.openDialogs().isEmpty() || !window.dialogs.openDialogs().last()->isOpen());
}

TEST_F(ProductRefreshTest, WithoutAWorkerTheCatalogueIsReplacedAllTheSame)
{
    storeItem(QStringLiteral("b"), Number(5));
    storeItem(QStringLiteral("gone"), Number(1));
    // Must stay in scope until the refresh has finished, since the fault is tied to the lifetime
    // of this object.
    const ScopedWorkerFault noWorker(WorkerError::Kind::notStarted, QStringLiteral("no threads"));
    ASSERT_TRUE(runRefresh());
    QStringList keys;
    for (const BoxKey& key : service().productBox()->keys())
        keys.append(key.debugText());
    // Compared without sorting, so this test also fixes the order in which the box lists its keys.
    EXPECT_EQ(keys, (QStringList{QStringLiteral("\"a\""), QStringLiteral("\"b\""), QStringLiteral("\"c\""), QStringLiteral("\"d\"")}));
    EXPECT_EQ(stockOf(QStringLiteral("b")), QStringLiteral("5"));
    EXPECT_EQ(stockOf(QStringLiteral("d")), QStringLiteral("9.0"));
    EXPECT_EQ(index->getPage(0).size(), 4);
}

TEST_F(ProductRefreshTest, ARefusedPageLeavesTheStoreAsItWas)
{
    struct Case {
        const char* name;
        QString path;
    };
    // The stock case first: it leaves the item pages answering.
    const Case cases[] = {{"stock page refused", kStockPath}, {"second item page refused", kItemPath}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeded anew in each round because the box is cleared at the end of the loop.
        storeItem(QStringLiteral("b"), Number(5));
        storeItem(QStringLiteral("gone"), Number(1));
        setConfig(SettingsKey::lastDateTime, Value(QStringLiteral("1700000000")));
        // The item path answers its first page, then refuses.
        auto calls = std::make_shared<int>(0);
        // The handler stays registered after this round ends, so it holds its own copies of the
        // page and the path and shares ownership of the counter.
        const Json first = itemPages[0];
        const QString path = c.path;
        routeUser(backend, "GET", c.path, [calls, first, path](const fake::RecordedRequest&) {
            ++*calls;
            // On the item path, call 1 delivers a page that points to page 2, and call 2 gets the
            // 500. On the stock path the very first call is refused, after the item pages have
            // been delivered.
            if (path == kItemPath && *calls == 1)
                return fake::okReply(Json{{"results", first}, {"next_page", 2}});
            return fake::errorReply(QStringLiteral("server busy"), 500, "500");
        });

        EXPECT_FALSE(runRefresh());
        QStringList keys;
        for (const BoxKey& key : service().productBox()->keys())
            keys.append(key.debugText());
        keys.sort();
        // "gone" being present shows that old records are not removed before the whole download
        // has succeeded.
        EXPECT_EQ(keys, (QStringList{QStringLiteral("\"b\""), QStringLiteral("\"gone\"")}));
        EXPECT_EQ(stockOf(QStringLiteral("b")), QStringLiteral("5"));
        // The first page, with its new "b", was delivered in both rounds, so the old name proves
        // that downloaded items were not written early.
        EXPECT_EQ(service().productBox()->get(BoxKey(QStringLiteral("b")))->name, QStringLiteral("old b"));
        EXPECT_EQ(lastDateTime(), QStringLiteral("1700000000"));
        const QStringList shown = window.toastMessages();
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_TRUE(shown.last().startsWith(QStringLiteral("Бараа шинэчлэхэд алдаа гарлаа: "))) << shown.last().toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("Барааны мэдээлэл шинэчлэгдлээ")));
        // The end request would confirm the download to the back-office, so a failed run must not
        // send it.
        EXPECT_TRUE(backend.requestsTo(kEndPath).isEmpty());
        ASSERT_TRUE(service().productBox()->clear().ok());
    }
}

TEST_F(ProductRefreshTest, AFailedStartKeepsTheLastDownloadTime)
{
    backend.overrideReply("GET", kStartPath, fake::errorReply(QStringLiteral("down"), 500, "500"));
    storeItem(QStringLiteral("b"), Number(5));
    EXPECT_FALSE(runRefresh());
    EXPECT_EQ(lastDateTime(), std::nullopt); // never stored before, and not left empty
    EXPECT_EQ(stockOf(QStringLiteral("b")), QStringLiteral("5"));
    const QStringList shown = window.toastMessages();
    ASSERT_FALSE(shown.isEmpty());
    // The prefix is the same as for a refused page, followed by the step that failed. The text
    // after it is left open.
    EXPECT_TRUE(shown.last().startsWith(QStringLiteral("Бараа шинэчлэхэд алдаа гарлаа: Exception: syncStart failed: ")));
}

TEST_F(ProductRefreshTest, ClosesOnlyTheProgressDialogItOpened)
{
    // Holding the item reply stops the run at a known point, with the progress dialog on screen
    // for as long as the test needs it.
    backend.holdReplies(kItemPath);
    std::optional<bool> result;
    auto running = keepResult(refresh->refreshProductsFromBackend(), result);
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.heldReplies(kItemPath) == 1; }, 5000));
    ASSERT_EQ(window.dialogs.openDialogs().size(), 1);
    // Kept as a pointer because a second dialog joins the list later, and the checks at the end
    // must refer to this one.
    DialogRoute* progress = window.dialogs.openDialogs().first();
    QStringList texts;
    for (const QLabel* label : progress->findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(ProductRefresh::progressText()));

    // Another dialog opens over the progress meanwhile; it must survive the end of the run.
    DialogRoute* other = window.dialogs.showCustomDialogBox(new QLabel(QStringLiteral("other")), QStringLiteral("Other"));
    ASSERT_NE(other, nullptr);
    // Besides the held first page, pages 2 and 3 must now be answered too, or the run could not
    // finish within the wait.
    backend.releaseHeld(kItemPath, fake::FakeBackoffice::Hold::stop);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            clock.advance(std::chrono::milliseconds(20));
            return result.has_value();
        },
        5000));
    EXPECT_TRUE(*result);
    EXPECT_FALSE(progress->isOpen());
    // The other dialog was opened last, so a refresh that simply closed the topmost dialog would
    // fail here and leave its own progress open.
    EXPECT_TRUE(other->isOpen());
}

} // namespace
} // namespace zarv::test
