#include "features/sale/presentation/qir_sale_cashier.h"

#include "backend/domain/pos_service.h"
#include "backend/network/api_fixture.h"
#include "backend/state/sync_notifier.h"
#include "foundation/notifiers/provider_scope.h"
#include "routes_sync.h"
#include "support/kit_driver.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>

using namespace zarv;
using namespace zarv::test;

namespace {

/// The cashier header's sync entry against the fake back-office.
class CashierSyncTest : public ApiFixture {
protected:
    CashierSyncTest()
    {
        api.reset();
        sharedApi = std::make_shared<ApiService>(sharedHttp, m_service);
        getIt.registerSingleton<ApiService>(sharedApi);
        pos = std::make_shared<PosService>(sharedApi, m_service);
        getIt.registerSingleton<PosService>(pos);
        MasterSyncSteps steps;
        steps.syncBankList = []() -> QCoro::Task<> { co_return; };
        steps.rebuildProductIndex = []() -> QCoro::Task<> { co_return; };
        sync = std::make_shared<SyncNotifier>(sharedApi, sharedHttp, m_service, steps);
        scope.overrideWith(syncNotifierProvider, sync);
    }
    ~CashierSyncTest() override
    {
        getIt.unregister<PosService>();
        getIt.unregister<ApiService>();
    }
    /// Runs "Өгөгдөл татах" from the header's menu and waits for the sync to end.
    void runSyncEntry()
    {
        const qsizetype before = window.toastMessages().size();
        QirSaleCashier header(QStringLiteral("Сараа"), QStringLiteral("cashier"), scope);
        header.menu()->actions()[1]->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.toastMessages().size() > before; }, 20000));
    }

    KitWindow window;
    ProviderScope scope;
    std::shared_ptr<ApiService> sharedApi;
    std::shared_ptr<PosService> pos;
    std::shared_ptr<SyncNotifier> sync;
};

} // namespace

TEST_F(CashierSyncTest, SuccessToastOnlyAfterASuccessfulSync)
{
    fake::SyncCatalogueOptions small;
    small.items = 2;
    small.customers = 1;
    fake::installSyncCatalogue(backend, small);
    runSyncEntry();
    EXPECT_FALSE(sync->state().error);
    EXPECT_EQ(window.toastMessages(), QStringList({"Өгөгдөл амжилттай татлаа"}));
    EXPECT_FALSE(sync->state().isSyncing) << "the sync was marked finished";
}

TEST_F(CashierSyncTest, AFailedSyncShowsAMongolianSentenceInstead)
{
    // The sync state's error is its own English text ("Sync failed: syncStart failed: …"),
    // kept for the log.
    fake::Reply dropped;
    dropped.dropConnection = true;
    const std::pair<const char*, fake::Reply> failures[] = {
        {"refused", fake::Reply::json(R"({"detail":"down"})", 500)},
        {"cut off", dropped},
    };
    for (const auto& [name, reply] : failures) {
        SCOPED_TRACE(name);
        fake::SyncCatalogueOptions small;
        small.items = 2;
        fake::installSyncCatalogue(backend, small);
        backend.overrideReply("GET", QStringLiteral("/m25_new/v2/inventory_pos_sync_start/"), reply);
        runSyncEntry();
        ASSERT_TRUE(sync->state().error);
        EXPECT_EQ(window.toastMessages().last(), QStringLiteral("Өгөгдөл татахад алдаа гарлаа. Дахин оролдоно уу."));
        EXPECT_FALSE(window.toastMessages().contains(QStringLiteral("Өгөгдөл амжилттай татлаа")));
    }
}
