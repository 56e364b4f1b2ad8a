// The master-data sync against the fake back-office on loopback and a real store.
#include "backend/state/sync_notifier.h"

#include "backend/network/api_fixture.h"
#include "backend/sync/master_sync_store.h"
#include "backend/sync/sync_page_address.h"
#include "utilities/background_worker.h"

#include "support/display_support.h"
#include "routes_sync.h"

#include <QSemaphore>
#include <QThreadPool>

namespace zarv::test {
namespace {

using Json = nlohmann::ordered_json;

// Runs whole master-data syncs against the fake back-office and checks the requests sent, the
// boxes written and the state left behind. A run asks the start address, which names the keys and
// their page addresses, follows the pages of each key, syncs the banks, then takes the stock, and
// finally asks the end address for the time to store. Tests override the replies first and then
// call `runSync()`, which forgets earlier requests, so what they inspect belongs to that run. A
// failed page keeps the end request from being sent and the stored time from moving.
const QString kStartPath = QStringLiteral("/m25_new/v2/inventory_pos_sync_start/");
const QString kEndPath = QStringLiteral("/m25_new/v2/inventory_pos_sync_end/");

class SyncNotifierTest : public ApiFixture {
protected:
    SyncNotifierTest()
    {
        api.reset();
        sharedApi = std::make_shared<ApiService>(sharedHttp, m_service);
        MasterSyncSteps steps;
        // Sends the real bank request besides noting the event, so its place among the recorded
        // requests can be checked. The steps capture the fixture, which therefore has to outlive
        // the runs.
        steps.syncBankList = [this]() -> QCoro::Task<> {
            events.append(QStringLiteral("bank_list"));
            auto asking = sharedApi->getBankLists();
            co_await asking;
        };
        // Only noted: the tests care that the rebuild runs and how often, not what it builds.
        steps.rebuildProductIndex = [this]() -> QCoro::Task<> {
            events.append(QStringLiteral("rebuild"));
            co_return;
        };
        sync = std::make_shared<SyncNotifier>(sharedApi, sharedHttp, m_service, steps);
    }

    /// Serves a sync start with exactly `keys` (name → page address and count).
    void serveStart(const Json& keys)
    {
        // Json keeps the order of insertion, so the keys go out in the order the test lists them;
        // the order tests rely on that.
        Json ret = Json::object();
        ret["server_timestamp"] = "1741341600.512";
        for (const auto& [name, entry] : keys.items())
            ret[name] = entry;
        backend.overrideReply("GET", kStartPath, fake::okReply(ret));
    }
    // `count` is what the start announces. It is not tied to the number of records `servePage()`
    // later puts on the page.
    static Json keyEntry(const QString& key, int count)
    {
        return Json{{"sync_url", fake::syncPageUrl(key).toStdString()}, {"sync_item_count", count}};
    }
    /// Serves one page of `key` with `results`.
    void servePage(const QString& key, Json results, std::optional<int> nextPage = std::nullopt, int times = -1)
    {
        // The current count stays 0 whatever the results hold. Leaving out the next page is what
        // marks the last one.
        Json ret{{"results", std::move(results)}, {"current_count", 0}};
        if (nextPage)
            ret["next_page"] = *nextPage;
        // The reply is chosen by path, not by page number. With `times` at 1 it answers the first
        // request only, and another override on the same path can then answer page 2.
        backend.overrideReply("GET", fake::syncPagePath(key), fake::okReply(ret), times);
    }
    // Takes any Json, because the time may come as an integer, a real or a text.
    void serveEnd(const Json& lastDownloaded)
    {
        backend.overrideReply("GET", kEndPath, fake::okReply(Json{{"last_downloaded_date", lastDownloaded}}));
    }
    /// Stores one item and one category, so that an incremental run stays incremental.
    void seedCoreBoxes()
    {
        ItemModel item;
        item.pk = QStringLiteral("1");
        item.name = QStringLiteral("Хуучин бараа");
        // A quantity that the stock test later sees change from 7 to 12.
        item.totalQty = Number(7.0);
        ASSERT_TRUE(service().productBox()->put(BoxKey("1"), item).ok());
        ItemCategoryModel category;
        category.pk = QStringLiteral("10");
        ASSERT_TRUE(service().categoryBox()->put(BoxKey("10"), category).ok());
    }
    QStringList requestedPaths() const
    {
        QStringList paths;
        // The query is added in its encoded form, and the question mark only if there is a query,
        // so a bare path can be compared as it is.
        for (const fake::RecordedRequest& r : backend.requests())
            paths.append(r.path + (r.query.isEmpty() ? QString() : QStringLiteral("?") + r.query.query(QUrl::FullyEncoded)));
        return paths;
    }
    /// The generated catalogue of `items` items on pages of `pageSize`, its sync start listing
    /// the items only.
    void serveOnlyItems(int items, int pageSize)
    {
        fake::SyncCatalogueOptions options;
        options.items = items;
        options.pageSize = pageSize;
        // The catalogue has to be installed before the start reply is overridden: the pages come
        // from the first, the list of keys from the second.
        fake::installSyncCatalogue(backend, options);
        serveStart(Json{{"item", keyEntry("item", items)}});
    }
    /// The page numbers of the requests for the pages of `key`, in the order they came.
    QList<int> pagesAskedOf(const QString& key) const
    {
        QList<int> pages;
        for (const fake::RecordedRequest& r : backend.requests())
            if (r.path == fake::syncPagePath(key))
                pages.append(r.query.queryItemValue(QStringLiteral("page")).toInt());
        return pages;
    }
    // Forgets the requests recorded so far, then waits for the run to end. `events` is not cleared
    // and adds up over the runs of a test.
    void runSync(SyncScope scope = SyncScope::incremental)
    {
        backend.clearRequests();
        runTask(sync->syncAll(scope));
    }
    // Keeps "never stored" apart from an empty text.
    std::optional<QString> lastDateTime() const
    {
        const auto value = HiveManager::getKeyValue(m_service->configBox(), BoxKey(SettingsKey::lastDateTime));
        if (!value)
            return std::nullopt;
        return value->toString();
    }

    std::shared_ptr<ApiService> sharedApi;
    std::shared_ptr<SyncNotifier> sync;
    QStringList events;
};

TEST_F(SyncNotifierTest, AStartWithOnlyTheServerTimeSyncsBanksEndsAndCompletes)
{
    serveStart(Json::object());
    serveEnd(1700000000);
    runSync(SyncScope::full);

    const SyncState& s = sync->state();
    EXPECT_FALSE(s.error) << s.error.value_or(QString()).toStdString();
    EXPECT_FALSE(s.isSyncing);
    // The start names no key, yet one item is counted, so the progress has a total above zero
    // against which to reach 1.
    EXPECT_EQ(s.totalItemsToSync, 1);
    EXPECT_DOUBLE_EQ(s.syncProgress, 1.0);
    EXPECT_TRUE(s.lastSyncTime);
    EXPECT_EQ(events, (QStringList{QStringLiteral("bank_list"), QStringLiteral("rebuild")}));
    const QStringList paths = requestedPaths();
    // Start, bank list and end, and nothing else. The check stops the test before the entries are
    // read by index.
    ASSERT_EQ(paths.size(), 3) << paths.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(paths[0].startsWith(kStartPath));
    EXPECT_EQ(paths[1], QStringLiteral("/b01/bank_list/"));
    EXPECT_TRUE(paths[2].startsWith(kEndPath));
    // The end reply carries a number; it is stored as text.
    EXPECT_EQ(lastDateTime(), QStringLiteral("1700000000"));
}

TEST_F(SyncNotifierTest, KeysRunInReplyOrderWithStockAfterTheBankList)
{
    // The stock comes first in the reply but must run last: its rows set quantities on items
    // already stored and skip unknown ones. The other two keep the order of the reply.
    serveStart(Json{{"stock_quant", keyEntry("stock_quant", 0)}, {"customer", keyEntry("customer", 0)},
                    {"item_uom", keyEntry("item_uom", 0)}});
    for (const char* key : {"stock_quant", "customer", "item_uom"})
        servePage(QString::fromLatin1(key), Json::array());
    serveEnd(1741341600);
    runSync(SyncScope::full);

    QStringList order;
    // Cuts the query off, because only the order of the paths matters here.
    for (const QString& path : requestedPaths())
        order.append(path.section(QLatin1Char('?'), 0, 0));
    const QStringList expected{kStartPath,
                               fake::syncPagePath(QStringLiteral("customer")),
                               fake::syncPagePath(QStringLiteral("item_uom")),
                               QStringLiteral("/b01/bank_list/"),
                               fake::syncPagePath(QStringLiteral("stock_quant")),
                               kEndPath};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(sync->state().syncStatus.value(QStringLiteral("stock_quant")), true);
}

TEST_F(SyncNotifierTest, PagesAreFollowedUntilNoNextPageWithTheLastDownloadInPlaceOfLdd)
{
    seedCoreBoxes();
    // The time the page addresses must carry in place of their placeholder.
    setConfig(SettingsKey::lastDateTime, Value(QStringLiteral("1700000000")));
    fake::SyncCatalogueOptions options;
    // Five records on pages of two make three pages, of 2, 2 and 1, so the test expects pages 1 to
    // 3.
    options.changedRecords = 5;
    options.pageSize = 2;
    fake::installSyncCatalogue(backend, options);
    runSync(SyncScope::incremental);

    QStringList itemPages;
    for (const QString& path : requestedPaths())
        if (path.startsWith(fake::syncPagePath(QStringLiteral("item"))))
            itemPages.append(path);
    const QString base = fake::syncPagePath(QStringLiteral("item")) + QStringLiteral("?since=1700000000&page=");
    EXPECT_EQ(itemPages, (QStringList{base + QLatin1Char('1'), base + QLatin1Char('2'), base + QLatin1Char('3')}));
    // An incremental run adds to the box: the seeded item is not sent and still stays.
    EXPECT_EQ(service().productBox()->count(), 1 + 5) << "the five changed items beside the stored one";
    EXPECT_FALSE(sync->state().error);
}

TEST_F(SyncNotifierTest, TheDemoBackofficeAnswersAnIncrementalRunWithWhatItsStartAnnounced)
{
    // The routes every fake back-office serves (no generated catalogue installed).
    runSync(SyncScope::full);
    // The error is dereferenced only if the check fails, because the streamed message is evaluated
    // only then.
    ASSERT_FALSE(sync->state().error) << sync->state().error->toStdString();
    runSync(SyncScope::incremental);
    ASSERT_FALSE(sync->state().error) << sync->state().error->toStdString();

    // One line per run, in order. The second run builds on the store the first one filled and
    // receives 12 items instead of 2400.
    EXPECT_EQ(logMessagesWith(QStringLiteral("✅ [Sync] item: ")),
              (QStringList{QStringLiteral("✅ [Sync] item: 2400 received, 2400 stored, 0 removed, 0 skipped"),
                           QStringLiteral("✅ [Sync] item: 12 received, 12 stored, 0 removed, 0 skipped")}));
}

TEST_F(SyncNotifierTest, AFullRunSendsNoLddAndEmptyTextInPageAddressesButTheStoredOneAtTheEnd)
{
    // A time is stored, so a full run must leave it out on purpose rather than for lack of one.
    setConfig(SettingsKey::lastDateTime, Value(QStringLiteral("1700000000")));
    fake::SyncCatalogueOptions options;
    options.items = 3;
    fake::installSyncCatalogue(backend, options);
    runSync(SyncScope::full);

    const QList<fake::RecordedRequest> received = backend.requests();
    ASSERT_FALSE(received.isEmpty());
    // The parameter is missing altogether, while in the page addresses the value is merely empty.
    EXPECT_FALSE(received.first().query.hasQueryItem(QStringLiteral("ldd")));
    for (const fake::RecordedRequest& r : received) {
        if (r.path == fake::syncPagePath(QStringLiteral("item"))) {
            EXPECT_EQ(r.query.queryItemValue(QStringLiteral("since")), QString());
        }
    }
    // The end request does carry the stored time, even after a full run.
    EXPECT_EQ(backend.requestsTo(kEndPath).last().query.queryItemValue(QStringLiteral("ldd")), QStringLiteral("1700000000"));
}

TEST_F(SyncNotifierTest, AnEmptyKeyClearsItsBoxInAFullRunAndLeavesItInAnIncrementalOne)
{
    struct Case {
        const char* name;
        SyncScope scope;
        qsizetype customersAfter;
    };
    // In a full run an empty answer means that no records are left; in an incremental one it means
    // that nothing changed.
    const Case cases[] = {
        {"full", SyncScope::full, 0},
        {"incremental", SyncScope::incremental, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearOverrides();
        // Repeated for both rows, as is the customer, because the full run has emptied the
        // customer box by the time the second row starts.
        seedCoreBoxes();
        CustomerSupplierModel customer;
        customer.pk = QStringLiteral("2001");
        ASSERT_TRUE(service().supplierBox()->put(BoxKey("2001"), customer).ok());
        serveStart(Json{{"customer", keyEntry("customer", 0)}});
        servePage(QStringLiteral("customer"), Json::array());
        runSync(c.scope);
        EXPECT_EQ(service().supplierBox()->count(), c.customersAfter);
        EXPECT_FALSE(sync->state().error);
    }
}

TEST_F(SyncNotifierTest, TablesOfFlagTenAreUpsertedAndOthersRemoved)
{
    seedCoreBoxes();
    // Stored with flag 10, while the reply sends the same pk with flag 20, so this row has to
    // disappear.
    TableHiveModel stale;
    stale.pk = QStringLiteral("502");
    stale.flag = QStringLiteral("10");
    ASSERT_TRUE(service().tableBox()->put(BoxKey("502"), stale).ok());
    serveStart(Json{{"tab", keyEntry("tab", 3)}});
    servePage(QStringLiteral("tab"), Json::array({Json{{"pk", "501"}, {"flag", "10"}, {"name", "Ширээ 1"}},
                                                  Json{{"pk", "502"}, {"flag", "20"}, {"name", "Ширээ 2"}},
                                                  Json{{"pk", ""}, {"flag", "10"}, {"name", "no pk"}}}));
    runSync(SyncScope::incremental);

    EXPECT_TRUE(service().tableBox()->contains(BoxKey("501")));
    EXPECT_FALSE(service().tableBox()->contains(BoxKey("502")));
    // Of the three rows sent, 501 is stored, 502 removes its record, and the one with an empty pk
    // is skipped: one is left.
    EXPECT_EQ(service().tableBox()->count(), 1);
}

TEST_F(SyncNotifierTest, AFullUserRunKeepsTheSignedInUser)
{
    UserModel signedIn;
    signedIn.pk = QStringLiteral("301");
    signedIn.name = QStringLiteral("Сараа");
    ASSERT_TRUE(service().userBox()->put(BoxKey("currentUser"), signedIn).ok());
    // The same user under an ordinary key that the reply does not send; it has to go, while the
    // entry under "currentUser" stays.
    ASSERT_TRUE(service().userBox()->put(BoxKey("999"), signedIn).ok());
    serveStart(Json{{"user", keyEntry("user", 1)}});
    servePage(QStringLiteral("user"), Json::array({fake::generatedRecord(QStringLiteral("user"), 0)}));
    runSync(SyncScope::full);

    // The generated user also has pk 301. It gets an entry of its own and does not overwrite the
    // signed-in copy, whose name is checked next.
    EXPECT_EQ(service().userBox()->keys(), (QList<BoxKey>{BoxKey("301"), BoxKey("currentUser")}));
    EXPECT_EQ(service().userBox()->get(BoxKey("currentUser"))->name, QStringLiteral("Сараа"));
}

TEST_F(SyncNotifierTest, TheLastDownloadTimeIsGuardedAgainstTheFuture)
{
    const qint64 nowSeconds = clock.now().millisecondsSinceEpoch() / 1000;
    // Taken once, before the runs, and compared exactly; this relies on the fixture's clock giving
    // the same time while they go on.
    const QString localTime = secondsWithMilliseconds(clock.now());
    struct Case {
        const char* name;
        Json received;
        QString stored;
    };
    // The limit is inclusive: 300 seconds ahead is kept, 301 is replaced by the local time, and so
    // is a text that is no number. Accepted values keep their form: ".25" is not rounded away, and
    // a whole real keeps its ".0".
    const Case cases[] = {
        {"more than 300 s ahead", Json(nowSeconds + 301), localTime},
        {"exactly 300 s ahead", Json(nowSeconds + 300), QString::number(nowSeconds + 300)},
        {"an integer", Json(1700000000), QStringLiteral("1700000000")},
        {"a text with a fraction", Json("1700000000.25"), QStringLiteral("1700000000.25")},
        {"a whole real", Json(1700000000.0), QStringLiteral("1700000000.0")},
        {"not a number", Json("yesterday"), localTime},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the start and end replies of the row before, so each row is answered with its own
        // time.
        backend.clearOverrides();
        serveStart(Json::object());
        serveEnd(c.received);
        runSync(SyncScope::full);
        EXPECT_EQ(lastDateTime(), c.stored);
    }
}

TEST_F(SyncNotifierTest, AFailedPageKeepsTheLastDownloadTimeAndEndsInTheErrorState)
{
    seedCoreBoxes();
    setConfig(SettingsKey::lastDateTime, Value(QStringLiteral("1700000000")));
    serveStart(Json{{"customer", keyEntry("customer", 3)}, {"item_uom", keyEntry("item_uom", 1)}});
    // Answers once and names page 2; the request for that page then meets the error set up next on
    // the same path.
    servePage(QStringLiteral("customer"), Json::array({fake::generatedRecord(QStringLiteral("customer"), 0)}), 2, 1);
    backend.overrideReply("GET", fake::syncPagePath(QStringLiteral("customer")), fake::errorReply(QStringLiteral("busy"), 500));
    servePage(QStringLiteral("item_uom"), Json::array({fake::generatedRecord(QStringLiteral("item_uom"), 0)}));
    runSync(SyncScope::incremental);

    const SyncState& s = sync->state();
    ASSERT_TRUE(s.error);
    EXPECT_TRUE(s.error->startsWith(QStringLiteral("Sync failed: Failed to fetch customer"))) << s.error->toStdString();
    EXPECT_FALSE(s.isSyncing);
    // The old time stays, so that the next incremental run asks again for the period this one did
    // not finish.
    EXPECT_EQ(lastDateTime(), QStringLiteral("1700000000"));
    // Without the end request the back-office is not told that the run was completed.
    EXPECT_TRUE(backend.requestsTo(kEndPath).isEmpty());
    EXPECT_TRUE(service().supplierBox()->contains(BoxKey("2001"))) << "the page that arrived is stored";
    EXPECT_EQ(service().uomBox()->count(), 1) << "the other keys still ran";
    // The failed key is marked false, not left out, so a reader can tell which one stopped the
    // run.
    EXPECT_EQ(s.syncStatus.value(QStringLiteral("customer")), false);
}

TEST_F(SyncNotifierTest, AFullRunReplacesABoxOnlyOnceAllOfItsPagesArrived)
{
    // Three items, 900 to 902, that neither of the replies below contains.
    for (int i = 0; i < 3; ++i) {
        ItemModel old;
        old.pk = QString::number(900 + i);
        ASSERT_TRUE(service().productBox()->put(BoxKey(*old.pk), old).ok());
    }
    serveStart(Json{{"item", keyEntry("item", 4)}});
    servePage(QStringLiteral("item"), Json::array({fake::generatedRecord(QStringLiteral("item"), 0),
                                                   fake::generatedRecord(QStringLiteral("item"), 1)}),
              2, 1);
    backend.overrideReply("GET", fake::syncPagePath(QStringLiteral("item")), fake::errorReply(QStringLiteral("timeout"), 504));
    runSync(SyncScope::full);

    EXPECT_TRUE(sync->state().error);
    // Two items came on the first page, but the old ones may go only after the last page. Removing
    // them sooner would leave the shop with two items after a broken run.
    EXPECT_EQ(service().productBox()->count(), 3 + 2) << "old items kept beside the first page";

    // The error reply has to go, or the second run would meet it again on the same path.
    backend.clearOverrides();
    serveStart(Json{{"item", keyEntry("item", 2)}});
    servePage(QStringLiteral("item"), Json::array({fake::generatedRecord(QStringLiteral("item"), 0),
                                                   fake::generatedRecord(QStringLiteral("item"), 1)}));
    runSync(SyncScope::full);
    EXPECT_FALSE(sync->state().error);
    // Now that the single page was the whole answer, the three old items and nothing else are
    // removed.
    EXPECT_EQ(service().productBox()->keys(), (QList<BoxKey>{BoxKey("100000"), BoxKey("100001")}));
}

TEST_F(SyncNotifierTest, AFullRunRemovesManyRecordsNoLongerSentInBatches)
{
    // The same with and without a background worker to work out what goes.
    for (const bool withWorker : {true, false}) {
        SCOPED_TRACE(withWorker ? "worker" : "no worker");
        // Filled only in the second pass, and gone at the end of it.
        std::optional<ScopedWorkerFault> noWorker;
        if (!withWorker)
            noWorker.emplace(WorkerError::Kind::notStarted, QStringLiteral("no threads"));
        // The first pass leaves its two items behind; both passes start from an empty box.
        ASSERT_TRUE(service().productBox()->clear().ok());
        // Two and a half batches, so that both full batches and a shorter last one occur.
        const qsizetype staleCount = 2 * SyncKeyStore::kRemovalBatch + SyncKeyStore::kRemovalBatch / 2;
        std::vector<std::pair<BoxKey, ItemModel>> old;
        for (qsizetype i = 0; i < staleCount; ++i) {
            ItemModel item;
            item.pk = QStringLiteral("old-%1").arg(i);
            old.emplace_back(BoxKey(*item.pk), item);
        }
        // Stored in one call, before the listener is connected, so that only changes made by the
        // run are counted.
        ASSERT_TRUE(service().productBox()->putMany(std::move(old)).ok());
        QList<qsizetype> removals;
        // Context of the connection: it is destroyed before `removals` at the end of the pass,
        // which ends the connection while the list is still there.
        QObject listening;
        QObject::connect(service().productBox().get(), &BoxBase::changed, &listening, [&removals](const BoxChange& change) {
            if (change.kind == BoxChange::Kind::removed)
                removals.append(change.keys.size());
        });
        serveStart(Json{{"item", keyEntry("item", 2)}});
        servePage(QStringLiteral("item"), Json::array({fake::generatedRecord(QStringLiteral("item"), 0),
                                                       fake::generatedRecord(QStringLiteral("item"), 1)}));
        runSync(SyncScope::full);

        ASSERT_FALSE(sync->state().error) << sync->state().error->toStdString();
        EXPECT_EQ(service().productBox()->keys(), (QList<BoxKey>{BoxKey("100000"), BoxKey("100001")}));
        // Two full batches and a half one. A single large removal, or one for each record, would
        // give a different list.
        EXPECT_EQ(removals, (QList<qsizetype>{SyncKeyStore::kRemovalBatch, SyncKeyStore::kRemovalBatch, SyncKeyStore::kRemovalBatch / 2}));
    }
}

TEST_F(SyncNotifierTest, ItemsAndStockAreWrittenInWholePagesNeverRecordByRecord)
{
    // Pages that are read by the time the page before them is stored go into its write, so a
    // write takes one or more whole pages; never a record at a time.
    fake::SyncCatalogueOptions options;
    options.items = 1000;
    options.pageSize = 250;
    fake::installSyncCatalogue(backend, options);
    // The number of keys in each write, in order; item pages and stock rows both write into this
    // box.
    QList<qsizetype> itemPuts;
    QObject listening;
    QObject::connect(service().productBox().get(), &BoxBase::changed, &listening, [&itemPuts](const BoxChange& change) {
        if (change.kind == BoxChange::Kind::put)
            itemPuts.append(change.keys.size());
    });
    runSync(SyncScope::full);

    ASSERT_FALSE(sync->state().error) << sync->state().error->toStdString();
    EXPECT_EQ(service().productBox()->count(), 1000);
    // Four item pages, then two stock pages (500 rows, page size 250).
    ASSERT_GE(itemPuts.size(), 2);
    // The lower bound is one write for the items and one for the stock. The upper one is a write
    // for each page: 1000 / 250 = 4 item pages and 500 / 250 = 2 stock pages.
    EXPECT_LE(itemPuts.size(), 4 + 2);
    qsizetype written = 0;
    for (const qsizetype keys : itemPuts) {
        // A multiple of 250 means whole pages; writing record by record would give 1.
        EXPECT_EQ(keys % options.pageSize, 0) << keys << " keys in one write";
        written += keys;
    }
    // The 500 stock rows rewrite items already stored, so 1500 keys are written although the box
    // ends with 1000.
    EXPECT_EQ(written, 1000 + 500);
}

/// Keeps every thread of the global pool busy until released, so that whatever is handed to
/// a worker meanwhile (the reading of a large reply) waits.
class HeldWorkers {
public:
    // Starts as many tasks as the pool may run at a time.
    HeldWorkers() : m_threads(QThreadPool::globalInstance()->maxThreadCount())
    {
        for (int i = 0; i < m_threads; ++i)
            QThreadPool::globalInstance()->start([this] {
                // Tells the constructor that this task has its thread, then blocks the thread
                // until `release()`.
                m_started.release();
                m_released.acquire();
            });
        // Waits until all the tasks are running. Returning sooner could leave a thread free to
        // read the reply that is meant to wait.
        m_started.acquire(m_threads);
    }
    // Lets the tasks end even if a test stops early, so that the pool does not stay blocked for
    // the tests that follow.
    ~HeldWorkers() { release(); }
    void release()
    {
        m_released.release(m_threads);
        // Makes a second call add nothing, as when the destructor runs after a test has already
        // released the workers.
        m_threads = 0;
    }

private:
    int m_threads;
    QSemaphore m_started;
    QSemaphore m_released;
};

TEST_F(SyncNotifierTest, TheNextPagesAreAskedForWhileTheReplyBeforeThemIsStillBeingRead)
{
    // Four pages of 500 items, each reply large enough to be read on a worker; while the
    // workers are held, the first reply is in but cannot be read.
    const int items = 2000;
    serveOnlyItems(items, 500);
    const auto pagesAsked = [this] { return pagesAskedOf(QStringLiteral("item")); };
    struct Reader {
        const char* name;
        std::function<QCoro::Task<bool>()> read;
    };
    // Both ways of reading must ask ahead alike. These lambdas are coroutines that use their
    // captures after being suspended, so they are kept in the array until the test ends.
    const Reader readers[] = {
        {"a sync run",
         [&]() -> QCoro::Task<bool> {
             auto running = sync->syncAll(SyncScope::full);
             co_await running;
             co_return !sync->state().error && service().productBox()->count() == items;
         }},
        {"readSyncKeyRecords",
         [&]() -> QCoro::Task<bool> {
             auto reading = readSyncKeyRecords(QStringLiteral("item"), sharedApi, sharedHttp);
             const std::optional<QList<Json>> records = co_await reading;
             co_return records && records->size() == items;
         }},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        backend.clearRequests();
        // Has to take the threads before the reading starts, or the first reply could be read at
        // once.
        HeldWorkers held;
        // Runs up to its first wait and returns an unfinished task; the result is collected after
        // the release.
        QCoro::Task<bool> reading = reader.read();
        // The pages the replies name are asked for, SyncPageRequests::kAskedAhead beyond the one
        // waiting to be read, one after another as each reply comes in.
        EXPECT_TRUE(waitUntil([&] { return pagesAsked().size() >= 3; }, 10)) << pagesAsked().size() << " pages asked";
        // Gives a fourth request time to arrive, so that the next check also shows that reading
        // ahead stops.
        QTest::qWait(100);
        // Page 1 is in and waits to be read, and two more are asked for beyond it.
        EXPECT_EQ(pagesAsked(), (QList<int>{1, 2, 3}));
        // Must come before waiting for the result, since the reading cannot finish while the
        // workers are held.
        held.release();
        EXPECT_TRUE(runTask(std::move(reading)));
        EXPECT_EQ(pagesAsked(), (QList<int>{1, 2, 3, 4})) << "each page once, in order";
    }
}

TEST_F(SyncNotifierTest, APageAskedForOnAPeekThatTheReplyReadWholeDoesNotNameIsDropped)
{
    // The first reply's body peeks as naming page 2, but read whole (its second "ret", under
    // an escaped name) it names page 3: page 2 is asked for, and dropped.
    serveOnlyItems(6, 2);
    // Records 100 and 101 lie outside the six items of the catalogue, so their keys, 100100 and
    // 100101, show what came from this reply.
    const std::string records = Json::array({fake::generatedRecord(QStringLiteral("item"), 100),
                                             fake::generatedRecord(QStringLiteral("item"), 101)})
                                    .dump();
    // The raw text sends the escape as it is written. Once unescaped, the second name is "ret" as
    // well, and a whole read goes by that later member, with its records and page 3.
    const QByteArray firstPage = QByteArray::fromStdString(R"({"status_code":"ok","ret":{"results":[],"next_page":2},)"
                                                           R"("r\u0065t":{"results":)" + records + R"(,"next_page":3}})");
    const QString itemPages = fake::syncPagePath(QStringLiteral("item"));
    // Used for the first request only; pages 2 and 3 come from the catalogue.
    backend.overrideReply("GET", itemPages, fake::Reply::json(firstPage), 1);
    runSync(SyncScope::full);

    ASSERT_FALSE(sync->state().error) << sync->state().error->toStdString();
    // Page 2 is really requested, so the peek was acted on, and page 3 follows once the reply has
    // been read whole.
    EXPECT_EQ(pagesAskedOf(QStringLiteral("item")), (QList<int>{1, 2, 3}));
    // Page 3 of six items in pairs holds 100004 and 100005. Items 100002 and 100003 from page 2
    // are missing, which shows that it was dropped.
    EXPECT_EQ(service().productBox()->keys(),
              (QList<BoxKey>{BoxKey("100004"), BoxKey("100005"), BoxKey("100100"), BoxKey("100101")}));
}

TEST_F(SyncNotifierTest, AFirstSyncThatStopsMidwayLeavesWholePagesAndTheNextRunCompletesTheCatalogue)
{
    // The pages are written on a worker, each in one transaction: a first sync that stops
    // after two of four item pages leaves exactly those, no last download time, and the next
    // run (a sign-in's incremental one) fetches and stores everything.
    fake::SyncCatalogueOptions options;
    options.items = 1000;
    options.pageSize = 250;
    fake::installSyncCatalogue(backend, options);
    const QString itemPages = fake::syncPagePath(QStringLiteral("item"));
    QObject watching;
    QObject::connect(&backend, &fake::FakeBackoffice::requestReceived, &watching, [&](const fake::RecordedRequest& request) {
        // Heard before the request is answered: the third page is refused.
        if (request.path == itemPages && request.query.queryItemValue(QStringLiteral("page")) == QLatin1String("3"))
            backend.refuseRequests(itemPages, 1, 500);
    });
    runSync(SyncScope::full);
    ASSERT_TRUE(sync->state().error);
    EXPECT_EQ(service().productBox()->count(), 500) << "two whole pages";
    // With no time stored, the next run cannot ask just for changes since the broken one.
    EXPECT_EQ(lastDateTime(), std::nullopt);

    // Otherwise page 3 would be refused again in the second run.
    QObject::disconnect(&backend, nullptr, &watching, nullptr);
    runSync(SyncScope::incremental);
    ASSERT_FALSE(sync->state().error) << sync->state().error->toStdString();
    EXPECT_EQ(service().productBox()->count(), 1000);
    // Looks at a sample of 14 of the 500 stock rows, from 0 to 481.
    for (int row = 0; row < 500; row += 37) {
        // Stock rows belong to every second item: row 37 sets item 100074 to 37, and row 74 sets
        // item 100148 to 74 % 40 = 34.
        const std::optional<ItemModel> item = service().productBox()->get(BoxKey(QString::number(100000 + 2 * row)));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->totalQty, Number(double(row % 40))) << "the stock row of item " << 100000 + 2 * row;
    }
    EXPECT_TRUE(lastDateTime());
}

TEST_F(SyncNotifierTest, StockRowsSetTheQuantityOfStoredItemsAndSkipUnknownOnes)
{
    seedCoreBoxes();
    serveStart(Json{{"stock_quant", keyEntry("stock_quant", 2)}});
    // Only the first row names a stored item. The second names an unknown one and the third names
    // none; both are passed over without failing the run.
    servePage(QStringLiteral("stock_quant"), Json::array({Json{{"item_id", "1"}, {"quantity", 12}},
                                                          Json{{"item_id", "404"}, {"quantity", 3}},
                                                          Json{{"quantity", 3}}}));
    runSync(SyncScope::incremental);
    EXPECT_EQ(service().productBox()->get(BoxKey("1"))->totalQty, Number(12.0));
    // One item as before: a stock row never creates an item.
    EXPECT_EQ(service().productBox()->count(), 2 - 1);
}

TEST_F(SyncNotifierTest, PageAddressesThatLeaveTheBaseAddressAreRefused)
{
    struct Case {
        const char* url;
    };
    // A full address with a host of its own, one whose two leading slashes also name a host, one
    // that climbs out of the base path with "..", and one without a leading slash.
    const Case cases[] = {{"http://evil.example/steal?ldd=ldd&page="}, {"//evil.example/x?page="},
                          {"/m25_new/../admin/?page="}, {"relative/path?page="}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        backend.clearOverrides();
        serveStart(Json{{"customer", Json{{"sync_url", c.url}, {"sync_item_count", 1}}}});
        runSync(SyncScope::full);
        // Such an address ends the run in the error state; the key is not quietly skipped.
        EXPECT_TRUE(sync->state().error);
        // The ".." row stays on the same host, so it would show up here as a request for "admin"
        // if it were followed.
        for (const fake::RecordedRequest& r : backend.requests())
            EXPECT_FALSE(r.path.contains(QStringLiteral("evil")) || r.path.contains(QStringLiteral("admin")));
    }
}

TEST_F(SyncNotifierTest, AFailedStartEndsTheRunWithItsMessage)
{
    backend.overrideReply("GET", kStartPath, fake::errorReply(QStringLiteral("Түр алдаа"), 500));
    runSync(SyncScope::full);
    // The message is built in layers: the sync's own prefix, the step that failed, and the text
    // from the back-office.
    EXPECT_EQ(sync->state().error, QStringLiteral("Sync failed: syncStart failed: Түр алдаа"));
    // Neither the bank list nor the rebuild runs after a failed start.
    EXPECT_TRUE(events.isEmpty());
}

/// Awaits `task`, then sets `done`.
QCoro::Task<> markWhenDone(QCoro::Task<> task, std::shared_ptr<bool> done)
{
    // The flag is set after this line, so it stays false if the task ends by throwing.
    co_await task;
    *done = true;
}

TEST_F(SyncNotifierTest, ARunAskedForDuringAnotherWaitsForItsEnd)
{
    Json ret = Json::object();
    ret["server_timestamp"] = "1741341600.512";
    fake::Reply slowStart = fake::okReply(ret);
    // Holds the first run at its start long enough for the second to be asked for meanwhile.
    slowStart.delay = std::chrono::milliseconds(300);
    backend.overrideReply("GET", kStartPath, slowStart);
    serveEnd(1700000000);
    backend.clearRequests();

    auto firstDone = std::make_shared<bool>(false);
    auto secondDone = std::make_shared<bool>(false);
    QCoro::Task<> first = markWhenDone(sync->syncAll(SyncScope::full), firstDone);
    // The first run is known to be under way once its start request has arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.requestsTo(kStartPath).size() == 1; }, 5000));
    QCoro::Task<> second = markWhenDone(sync->syncAll(SyncScope::full), secondDone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return *firstDone; }, 5000));
    // The second run has sent nothing while the first went on.
    EXPECT_EQ(backend.requestsTo(kStartPath).size(), 1);
    EXPECT_FALSE(*secondDone);
    // The second run goes on by itself when the first has ended; nothing here asks for it again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return *secondDone; }, 5000));
    // Two start requests: the waiting run is carried out in full, not merged with the one before
    // it.
    EXPECT_EQ(backend.requestsTo(kStartPath).size(), 2);
    EXPECT_FALSE(sync->state().isSyncing);
    EXPECT_FALSE(sync->state().error) << sync->state().error.value_or(QString()).toStdString();
    EXPECT_EQ(events.count(QStringLiteral("rebuild")), 2);
}

TEST(SyncNotifierWithoutServices, IsMadeAndItsRunsFailInsteadOfThrowing)
{
    // Makes sure that no earlier test left a service registered, which the notifier could
    // otherwise find and use.
    ASSERT_FALSE(getIt.isRegistered<ApiService>() || getIt.isRegistered<StorageService>());
    std::shared_ptr<SyncNotifier> sync;
    ASSERT_NO_THROW(sync = std::make_shared<SyncNotifier>());
    // The missing services turn up as an error in the state, and the busy flag is down again
    // afterwards.
    runTask(sync->syncAll(SyncScope::full));
    EXPECT_FALSE(sync->state().isSyncing);
    EXPECT_TRUE(sync->state().error);
    // A single-key sync reports the same failure through its result instead of throwing.
    EXPECT_FALSE(runTask(sync->syncCategories()).ok());
}

} // namespace
} // namespace zarv::test
