// The other settings page against the fake back-office: the effective download mode, the
// shift reconciliation, the success and failure toasts, a download held past its limit on
// the manual clock, and the log upload's branch code.

#include "backend/domain/pos_service.h"
#include "backend/network/api_fixture.h"
#include "backend/settings/deployment_settings.h"
#include "backend/settings/settings_keys.h"
#include "backend/settings/stored_setting.h"
#include "backend/state/sync_notifier.h"
#include "features/authentication/authentication_feature.h"
#include "features/settings/domain/settings_download.h"
#include "features/settings/presentation/other_config_desktop_screen.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/task_runner.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/dialogs/dialog_route.h"

#include "routes_sync.h"
#include "support/kit_driver.h"
#include "support/run_task.h"
#include "support/screenshot.h"

#include <QLabel>
#include <QTest>

namespace zarv::test {

namespace {

using fake::Json;

// These paths serve both to replace the fake back-office's replies and to count the requests it
// received, so they must match what the services call.
const QString kOtherShiftStartPath = QStringLiteral("/m25_new/inventory_pos_shift_start/");
const QString kOtherShiftStatusPath = QStringLiteral("/m25_new/inventory_pos_shift_session_status/");
const QString kOtherSyncStartPath = QStringLiteral("/m25_new/v2/inventory_pos_sync_start/");

} // namespace

// Runs the page with real ApiService, PosService and SyncNotifier objects against the fake
// back-office. The page and the download find them in two ways, through the service locator and
// through the provider scope, so the constructor fills both before a page is opened. The tests
// then run a sync and look at the toasts, the recorded requests and the stored shift flag.
class OtherSettingsTest : public ApiFixture {
protected:
    OtherSettingsTest()
    {
        api.reset();
        sharedApi = std::make_shared<ApiService>(sharedHttp, m_service);
        getIt.registerSingleton<ApiService>(sharedApi);
        pos = std::make_shared<PosService>(sharedApi, m_service);
        getIt.registerSingleton<PosService>(pos);
        // The bank list and product index steps are replaced with coroutines that finish at once,
        // so the sync in these tests is about the catalogue download alone. They are set before
        // the notifier is built, since it takes the steps in its constructor.
        MasterSyncSteps steps;
        steps.syncBankList = []() -> QCoro::Task<> { co_return; };
        steps.rebuildProductIndex = []() -> QCoro::Task<> { co_return; };
        sync = std::make_shared<SyncNotifier>(sharedApi, sharedHttp, m_service, steps);
        scope.overrideWith(syncNotifierProvider, sync);
        fake::SyncCatalogueOptions small;
        // Four items and one customer keep each download short.
        small.items = 4;
        small.customers = 1;
        fake::installSyncCatalogue(backend, small);
        backend.clearRequests();
    }
    // The service locator outlives the fixture, so both registrations are taken back here in
    // reverse order. Otherwise the next test would register the same types again on top of them.
    ~OtherSettingsTest() override
    {
        getIt.unregister<PosService>();
        getIt.unregister<ApiService>();
    }

    // Clears both boxes first and then puts at most one record in each, so false means an empty
    // box whatever the test or the previous case left there. An ASSERT here ends only this helper,
    // not the calling test.
    void fillCatalogue(bool items, bool categories)
    {
        ASSERT_TRUE(service().productBox()->clear().ok());
        ASSERT_TRUE(service().categoryBox()->clear().ok());
        if (items) {
            ItemModel item;
            item.pk = QStringLiteral("1");
            ASSERT_TRUE(service().productBox()->put(BoxKey("1"), item).ok());
        }
        if (categories) {
            ItemCategoryModel category;
            category.pk = QStringLiteral("10");
            ASSERT_TRUE(service().categoryBox()->put(BoxKey("10"), category).ok());
        }
    }
    // Stores the POS information locally and makes the back-office give the same answer, so a
    // download does not replace the activity or the ERP flag under test. The branch code is fixed,
    // and the log upload test relies on it.
    void storeInfo(const QString& activity, bool erp)
    {
        InfoModel info;
        info.posActivity = activity;
        info.isOdooEnabled = erp;
        info.companyBrc = QStringLiteral("BRC-9");
        ASSERT_TRUE(pos->setPosInfo(info).ok());
        // The download fetches the POS information again: the back-office answers the same.
        backend.overrideReply("GET", QStringLiteral("/m25_new/inventory_pos_info/"), fake::okReply(info.toJson()));
    }
    // A failed read and a flag that was never stored both come back as nullopt, so a comparison
    // with "true" or "false" fails in either case.
    std::optional<QString> shiftFlag()
    {
        const auto read = readStoredText(service().configBox(), SettingsKey::shiftActive);
        return read ? read.value() : std::nullopt;
    }
    // The page is a child of the kit window, but the tests delete it themselves, while the scope
    // and the services it uses still exist.
    OtherConfigDesktopScreen* openPage()
    {
        auto* page = new OtherConfigDesktopScreen(scope, &kit.window);
        page->resize(kit.window.size());
        page->show();
        return page;
    }
    std::string toastDump() const { return kit.toastMessages().join(QLatin1Char('|')).toStdString(); }

    // Members are destroyed in reverse order, so the scope goes first and the window last.
    KitWindow kit{QSize(1280, 800)};
    std::shared_ptr<ApiService> sharedApi;
    std::shared_ptr<PosService> pos;
    std::shared_ptr<SyncNotifier> sync;
    ProviderScope scope;
};

TEST_F(OtherSettingsTest, TheDownloadIsFullWhileTheCatalogueIsMissingExceptCategoriesOfTheAppointmentPos)
{
    // askedFull is what the caller requests; full is what effectiveFull must answer once it has
    // looked at the boxes and the POS activity.
    struct Case {
        const char* name;
        bool items, categories;
        QString activity;
        bool askedFull, full;
    };
    // An empty product box or an empty category box turns an ordinary request into a full one.
    // With the activity APPOINTMENT, missing categories are accepted: the second and third rows
    // differ only in the activity, and the answer changes from true to false. The last row shows
    // that a full request stays full when nothing is missing.
    const Case cases[] = {
        {"empty items", false, true, QStringLiteral("SHOP"), false, true},
        {"empty categories", true, false, QStringLiteral("SHOP"), false, true},
        {"empty categories, appointment", true, false, QStringLiteral("APPOINTMENT"), false, false},
        {"all there", true, true, QStringLiteral("SHOP"), false, false},
        {"asked for full", true, true, QStringLiteral("SHOP"), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fillCatalogue(c.items, c.categories);
        storeInfo(c.activity, false);
        // Built anew for each case, after the boxes and the POS information are in place.
        SettingsDownload download(scope, SettingsDownload::Services::fromServiceLocator());
        EXPECT_EQ(download.effectiveFull(c.askedFull), c.full);
    }
}

TEST_F(OtherSettingsTest, AnEmptyProductBoxRunsAFullDownloadAndOpensTheShiftOnlyWhenTheBackOfficeStartedIt)
{
    fillCatalogue(false, true);
    storeInfo(QStringLiteral("SHOP"), false);
    OtherConfigDesktopScreen* page = openPage();
    saveScreenshot(*page, QStringLiteral("other_config"));
    // runSync asks for an ordinary download. The product box is empty, so it becomes a full one
    // and the full success message is expected.
    runTask(page->runSync());
    EXPECT_TRUE(kit.toastMessages().contains(SettingsDownload::fullSuccessMessage())) << toastDump();
    // One start request goes out, and its accepted reply is what turns the stored flag into the
    // text "true".
    EXPECT_EQ(backend.requestsTo(kOtherShiftStartPath).size(), 1);
    EXPECT_EQ(shiftFlag(), QStringLiteral("true"));
    EXPECT_FALSE(sync->state().isSyncing);
    // The refresh counter must have moved at least once, which tells readers of the library to
    // load it again.
    EXPECT_GE(scope.read(libraryRefreshProvider).state(), 1);

    // The flag is "true" now: a second download starts no shift.
    backend.clearRequests();
    // The first run filled the product box, so the same call is now incremental. The earlier full
    // message may still be in the toast list; the check looks only for the incremental one.
    runTask(page->runSync());
    EXPECT_TRUE(backend.requestsTo(kOtherShiftStartPath).isEmpty());
    EXPECT_TRUE(kit.toastMessages().contains(SettingsDownload::incrementalSuccessMessage())) << toastDump();
    delete page;
}

TEST_F(OtherSettingsTest, ARefusedShiftStartLeavesTheFlagAndWarns)
{
    fillCatalogue(true, true);
    storeInfo(QStringLiteral("SHOP"), false);
    // A stored "false" rather than no flag at all, so the check after the run can tell an
    // untouched flag from a missing one.
    setConfig(SettingsKey::shiftActive, Value(QStringLiteral("false")));
    backend.overrideReply("POST", kOtherShiftStartPath, fake::errorReply(QStringLiteral("Ээлж нээлттэй биш")));
    OtherConfigDesktopScreen* page = openPage();
    runTask(page->runSync());
    EXPECT_EQ(shiftFlag(), QStringLiteral("false"));
    EXPECT_TRUE(kit.toastMessages().contains(SettingsDownload::shiftStartFailedMessage())) << toastDump();
    // Both toasts are expected from one run: the refused shift gives a warning, and the catalogue
    // is still downloaded.
    EXPECT_TRUE(kit.toastMessages().contains(SettingsDownload::incrementalSuccessMessage())) << "the download goes on";
    delete page;
}

TEST_F(OtherSettingsTest, AnErpPosWhoseSessionIsOpenStartsNoShiftAndMarksItOpen)
{
    fillCatalogue(true, true);
    storeInfo(QStringLiteral("SHOP"), true);
    // With the ERP flag on, the session status is asked for first. An active session means the
    // shift is already open, so the flag becomes "true" without a start request.
    backend.overrideReply("POST", kOtherShiftStatusPath, fake::okReply(Json{{"session_active", true}}));
    OtherConfigDesktopScreen* page = openPage();
    // The catalogue is complete here, so the full success message comes from asking for a full
    // sync and not from an empty box.
    runTask(page->runFullSync());
    EXPECT_EQ(backend.requestsTo(kOtherShiftStatusPath).size(), 1);
    EXPECT_TRUE(backend.requestsTo(kOtherShiftStartPath).isEmpty());
    EXPECT_EQ(shiftFlag(), QStringLiteral("true"));
    EXPECT_TRUE(kit.toastMessages().contains(SettingsDownload::fullSuccessMessage())) << toastDump();
    delete page;
}

TEST_F(OtherSettingsTest, TheFeedbackRowOpensTheFormThatClosesAfterItsSend)
{
    std::optional<bool> closeAfterSend;
    OrgInfoActions& actions = signInOrgInfoActions();
    // signInOrgInfoActions returns a reference to shared actions, so a copy is kept to put them
    // back for other tests.
    const OrgInfoActions before = actions;
    // The replacement captures a local by reference and must not stay in the shared actions after
    // this test. They are restored right after the form is opened, before an ASSERT can end the
    // test early.
    actions.feedbackScreen = [&closeAfterSend](bool close) {
        closeAfterSend = close;
        return static_cast<QWidget*>(new QLabel(QStringLiteral("form")));
    };
    // Held by a unique_ptr so the page is deleted even when the ASSERT below returns early.
    std::unique_ptr<OtherConfigDesktopScreen> page(openPage());
    page->openFeedback();
    actions = before;
    EXPECT_EQ(closeAfterSend, true);
    DialogRoute* dialog = kit.dialogs.topDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(dialog->findChild<QLabel*>(), nullptr);
}

TEST_F(OtherSettingsTest, ADownloadThatEndsInTheSyncErrorStateShowsTheErrorToast)
{
    fillCatalogue(true, true);
    storeInfo(QStringLiteral("SHOP"), false);
    // With the shift already marked open, no shift start takes part and the failure can only come
    // from the download.
    setConfig(SettingsKey::shiftActive, Value(QStringLiteral("true")));
    // Only the item page answers with status 500, so the sync starts normally and fails on the
    // way.
    backend.overrideReply("GET", fake::syncPagePath(QStringLiteral("item")), fake::Reply::json(R"({"detail":"down"})", 500));
    OtherConfigDesktopScreen* page = openPage();
    runTask(page->runSync());
    EXPECT_TRUE(kit.toastMessages().contains(SettingsDownload::failureMessage())) << toastDump();
    EXPECT_FALSE(kit.toastMessages().contains(SettingsDownload::incrementalSuccessMessage()));
    EXPECT_FALSE(sync->state().isSyncing) << "the sync is marked finished";
    delete page;
}

TEST_F(OtherSettingsTest, ADownloadHeldPastItsLimitOnTheClockReportsTheErrorWhileItGoesOn)
{
    fillCatalogue(true, true);
    storeInfo(QStringLiteral("SHOP"), false);
    setConfig(SettingsKey::shiftActive, Value(QStringLiteral("true")));
    // This also drops the POS information reply that storeInfo had installed, which is why
    // storeInfo is called a second time before the catalogue is installed again.
    backend.clearOverrides();
    storeInfo(QStringLiteral("SHOP"), false);
    fake::installSyncCatalogue(backend, fake::SyncCatalogueOptions{});
    // The sync start answers only after a while; meanwhile the limit passes on the clock.
    backend.overrideReply("POST", kOtherSyncStartPath, fake::Reply{200, R"({"status_code":"success","ret":{}})", "application/json", std::chrono::milliseconds(1500)});
    OtherConfigDesktopScreen* page = openPage();
    // runTask would wait for the end of the download. Started detached, it stays pending while the
    // test moves the clock.
    startDetached(page->runSync(), QStringLiteral("download"));
    // The clock may move only once the sync start request has gone out, otherwise the limit would
    // not pass during a running download.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !backend.requestsTo(kOtherSyncStartPath).isEmpty(); }, 5000));
    // The manual clock jumps 31 seconds at once, past the download's limit, while the waits around
    // it run in real time.
    clock.advance(std::chrono::seconds(31));
    ASSERT_TRUE(QTest::qWaitFor([&] { return kit.toastMessages().contains(SettingsDownload::failureMessage()); }, 5000)) << toastDump();
    EXPECT_FALSE(kit.toastMessages().contains(SettingsDownload::incrementalSuccessMessage()));
    // The download itself was not cancelled: it ends on its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sync->state().isSyncing; }, 10000));
    // The wait above also keeps the page alive until the sync is marked finished, since the
    // detached download was started from it.
    delete page;
}

TEST_F(OtherSettingsTest, TheLogUploadTakesTheBranchCodeOrNothing)
{
    OtherConfigDesktopScreen* page = openPage();
    // No POS information is stored yet. Qt treats a null and an empty string as equal, so either
    // one passes.
    EXPECT_EQ(page->logBranchCode(), QString());
    storeInfo(QStringLiteral("SHOP"), false);
    // The same page object gives the new code, so the branch code is read at each call and not
    // kept from when the page was opened.
    EXPECT_EQ(page->logBranchCode(), QStringLiteral("BRC-9"));
    EXPECT_EQ(page->rowButtons().size(), 6);
    delete page;
}

TEST_F(OtherSettingsTest, TheSupportPageOpensOnTheDeploymentsHost)
{
    QList<QUrl> opened;
    // Collects the address instead of opening a browser.
    OtherConfigDesktopScreen::setUrlOpener([&](const QUrl& url) { opened.append(url); });
    DeploymentSettings settings = DeploymentSettings::current();
    // The current settings are process-wide, so the untouched copy is kept to restore them at the
    // end.
    const DeploymentSettings before = settings;
    settings.supportSite = QStringLiteral("http://127.0.0.1:1/support");
    DeploymentSettings::setCurrent(settings);
    OtherConfigDesktopScreen* page = openPage();
    page->openSupportPage();
    // An ASSERT, because first() on an empty list is not allowed.
    ASSERT_EQ(opened.size(), 1);
    // The page adds "/downloads/" to the support site, which is set above without a trailing
    // slash.
    EXPECT_EQ(opened.first(), QUrl(QStringLiteral("http://127.0.0.1:1/support/downloads/")));
    delete page;
    DeploymentSettings::setCurrent(before);
    // An empty opener replaces the lambda, which refers to the local list and must not be called
    // after this test.
    OtherConfigDesktopScreen::setUrlOpener({});
}

} // namespace zarv::test
