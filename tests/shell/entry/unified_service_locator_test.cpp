/*
 * Runs the whole start-up against a real store in a temporary folder and checks what is
 * registered, opened and scheduled afterwards. A test prepares the folder first, by planting a
 * setting or damaging a box file, then calls start(), which runs the start-up coroutine to its end
 * and hands back its result. The two failure tests pin the order of the steps: a missing theme
 * preset stops start-up before the store opens, a refused box stops it before the product index,
 * the upload schedule and the connectivity watch. The last test leaves start-up aside and drives
 * the re-registration lock with overlapping calls. Registrations are process-wide, so each test
 * relies on the fixture's destructor to empty them.
 */
#include "shell/entry/unified_service_locator.h"

#include "startup_fixture.h"

#include "backend/catalogue/product_cache_service.h"
#include "backend/domain/app_service.h"
#include "backend/domain/asset_service.h"
#include "backend/domain/auth_service.h"
#include "backend/domain/contract_confirm_service.h"
#include "backend/domain/pos_service.h"
#include "backend/domain/product_service.h"
#include "backend/domain/transaction_service.h"
#include "backend/domain/user_service.h"
#include "backend/network/api_service.h"
#include "backend/network/http_service.h"
#include "backend/network/network_reports.h"
#include "backend/network/web_socket_service.h"
#include "backend/services/auto_log_upload_service.h"
#include "backend/services/connectivity_service.h"
#include "backend/settings/settings_keys.h"
#include "backend/storage/storage_service.h"
#include "foundation/log/log_service.h"
#include "foundation/store/box_codecs.h"
#include "foundation/store/hive_manager.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/l10n/app_localizations.h"
#include "kit/overlay/toast_service.h"
#include "kit/theme/theme_plugin.h"
#include "utilities/app_paths.h"
#include "utilities/clock.h"
#include "utilities/protector.h"

#include "support/run_task.h"
#include "support/storage_fixture.h"
#include "support/temp_app_dir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace zarv;
using namespace zarv::test;
using namespace std::chrono_literals;

namespace {

/// A process start (StartupFixture) that can plant or damage boxes before it.
class StartupTest : public StartupFixture {
protected:
    /// Stores `value` under `key` of the box `name` in the store folder before start-up.
    void plant(const QString& name, const BoxKey& key, const Value& value)
    {
        // A store of its own, separate from the one start-up opens later on the same folder. It
        // takes its protector from protectorKeyDir(), because what it writes has to be readable by
        // start-up's store.
        BoxStore store(m_dir.applicationSupport(), std::shared_ptr<Protector>(createPlatformProtector(protectorKeyDir())));
        // The codec gets an empty adapter registry of its own, so planting registers nothing in
        // the global one before start-up does. That suffices for plain values such as maps,
        // booleans and numbers.
        auto box = store.open(name, anyValueCodec(std::make_shared<AdapterRegistry>()));
        ASSERT_TRUE(box.ok()) << box.error().message.toStdString();
        // A failed ASSERT leaves this helper but not the calling test, which then goes on without
        // the planted value.
        ASSERT_TRUE(box.value()->put(key, value).ok());
        // Closed before start-up, so that two stores do not hold the same box open at once.
        box.value()->close();
    }
    /// Replaces the file of the box `name` by bytes that are no box file.
    void damage(const QString& name)
    {
        // No protector is needed here: the store is asked for the file's path and opens no box.
        BoxStore store(m_dir.applicationSupport(), nullptr);
        QFile file(store.filePaths(name).first());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(8192, 'z'));
    }

    StartupResult start() { return runTask(UnifiedServiceLocator::initialize()); }
};

/// A service for the re-registration: counts its starts.
struct Till {
    // Raised by the start hook, so it tells restarts of one object apart from the creation of a
    // new one.
    int starts = 0;
};

} // namespace

TEST_F(StartupTest, InitializeRegistersAndStartsEveryServiceOnce)
{
    // Planted before start(), since the schedule is set up from the stored configuration during
    // start-up. The stored 2 has to come back as an interval of 2h.
    ValueMap autoUpload;
    autoUpload.insert(QStringLiteral("enabled"), Value(true));
    autoUpload.insert(QStringLiteral("interval_hours"), Value(qint64(2)));
    plant(QStringLiteral("config"), BoxKey(SettingsKey::autoLogUploadConfig), Value(autoUpload));

    const StartupResult started = start();
    // The failing step, its message and the log are printed together, as the result alone would
    // not show how far start-up came.
    ASSERT_TRUE(started.ok()) << started.error().step.toStdString() << ": " << started.error().message.toStdString()
                              << "\n" << logDump();
    EXPECT_TRUE(UnifiedServiceLocator::isInitialized());

    EXPECT_TRUE(getIt.isRegistered<LogService>());
    EXPECT_TRUE(getIt.isRegistered<WebSocketService>());
    EXPECT_TRUE(getIt.isRegistered<HttpService>());
    EXPECT_TRUE(getIt.isRegistered<ApiService>());
    EXPECT_TRUE(getIt.isRegistered<AssetService>());
    EXPECT_TRUE(getIt.isRegistered<AppService>());
    EXPECT_TRUE(getIt.isRegistered<PosService>());
    EXPECT_TRUE(getIt.isRegistered<UserService>());
    EXPECT_TRUE(getIt.isRegistered<TransactionService>());
    EXPECT_TRUE(getIt.isRegistered<AuthService>());
    EXPECT_TRUE(getIt.isRegistered<ContractConfirmService>());
    EXPECT_TRUE(getIt.isRegistered<ToastService>());
    EXPECT_TRUE(getIt.isRegistered<DialogService>());
    EXPECT_TRUE(getIt.isRegistered<AppLocalizations>());

    // The boxes are open, the product index is built.
    StorageService& storage = getIt.get<StorageService>();
    ASSERT_NE(storage.configBox(), nullptr);
    EXPECT_TRUE(storage.configBox()->isOpen());
    EXPECT_TRUE(getIt.get<ProductCacheService>().isBuilt());
    EXPECT_TRUE(getIt.get<ProductService>().isInitialized()); // no signed-in user: only the flag

    // The automatic upload read its configuration once the store was open.
    const AutoLogUploadService& uploads = getIt.get<AutoLogUploadService>();
    EXPECT_TRUE(uploads.config().enabled);
    EXPECT_EQ(uploads.config().interval, 2h);
    EXPECT_TRUE(uploads.isScheduled());
    // Ends the schedule which the planted configuration switched on, so that it does not run
    // through the rest of the test.
    getIt.get<AutoLogUploadService>().stopAutoUpload();

    // Both theme presets under their names, and nothing else.
    const ThemeMap& themes = getIt.get<ThemeMap>();
    ASSERT_EQ(themes.size(), 2u);
    // Loaded a second time from the same asset folder, to compare the registered themes with the
    // shipped ones by value.
    const ThemePresetsResult shipped = ThemePlugin::loadPresets();
    ASSERT_TRUE(shipped.presets.has_value());
    EXPECT_EQ(themes.at(QStringLiteral("lightTheme")), shipped.presets->lightTheme);
    EXPECT_EQ(themes.at(QStringLiteral("darkTheme")), shipped.presets->darkTheme);

    // The connectivity watch follows reports.
    QSignalSpy handled(&getIt.get<ConnectivityService>(), &ConnectivityService::reportHandled);
    // The fixture begins on ethernet, so wifi is a real change. The spy has to exist before the
    // report, or the signal could be missed.
    network.report({ConnectionKind::wifi});
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled.size() == 1; }, 5000));
    EXPECT_EQ(storage.configBox()->get(BoxKey(SettingsKey::apiTarget)), Value(QStringLiteral("zarvApi")));
    EXPECT_EQ(getIt.get<ConnectivityService>().lastResult(), ConnectionKind::wifi);

    // A second call returns at once and registers nothing.
    LogService* log = &getIt.get<LogService>();
    // Taking one service out serves as a probe: had the second call run the registrations again,
    // this service would be back. The unchanged LogService address shows that existing objects
    // were not replaced either.
    getIt.unregister<ContractConfirmService>();
    EXPECT_TRUE(start().ok());
    EXPECT_EQ(&getIt.get<LogService>(), log);
    EXPECT_FALSE(getIt.isRegistered<ContractConfirmService>());
}

TEST_F(StartupTest, ARefusedItemBoxFailsStartUpBeforeAnyLaterStep)
{
    // Must come before start(), which reads the box file while it opens the store.
    damage(QStringLiteral("ITEMS"));

    const StartupResult started = start();

    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error().step, QStringLiteral("StorageService.init"));
    ASSERT_TRUE(started.error().storeError.has_value());
    // The step's message is the store's own, passed on unchanged, so a caller can show it without
    // unpacking storeError.
    EXPECT_EQ(started.error().message, started.error().storeError->message);
    EXPECT_FALSE(started.error().message.isEmpty());
    EXPECT_FALSE(UnifiedServiceLocator::isInitialized());

    // The registrations made stay; nothing of the later steps ran.
    ASSERT_TRUE(getIt.isRegistered<ThemeMap>());
    EXPECT_EQ(getIt.get<StorageService>().configBox(), nullptr);
    EXPECT_FALSE(getIt.get<ProductCacheService>().isBuilt());
    EXPECT_FALSE(getIt.get<ProductService>().isInitialized());
    EXPECT_FALSE(getIt.get<AutoLogUploadService>().isScheduled());
    EXPECT_TRUE(logMessagesWith(QStringLiteral("[AutoLogUpload]")).isEmpty()) << logDump();
    QSignalSpy handled(&getIt.get<ConnectivityService>(), &ConnectivityService::reportHandled);
    network.report({ConnectionKind::wifi});
    // An absent signal cannot be waited for, so the event loop gets 50 ms in which a subscribed
    // watch could have handled the report.
    QTest::qWait(50);
    EXPECT_EQ(handled.size(), 0); // the watch never subscribed
}

TEST_F(StartupTest, AMissingThemePresetFailsStartUpBeforeTheStoreOpens)
{
    // Replaces the asset folder set by the fixture's constructor. The directory object has to live
    // through the test, because it deletes its folder when it goes.
    QTemporaryDir emptyAssets;
    AppPaths::setAssetDir(emptyAssets.path());

    const StartupResult started = start();

    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error().step, QStringLiteral("ThemePlugin.loadPresets"));
    // The asset folder is still the empty one, so loading again yields the same error text to
    // compare with.
    EXPECT_EQ(started.error().message, ThemePlugin::loadPresets().error);
    EXPECT_FALSE(started.error().storeError.has_value());
    EXPECT_FALSE(UnifiedServiceLocator::isInitialized());
    // These three checks place the failing step: localizations are registered before it, the theme
    // map and the opened store would come after it.
    EXPECT_TRUE(getIt.isRegistered<AppLocalizations>());
    EXPECT_FALSE(getIt.isRegistered<ThemeMap>());
    EXPECT_EQ(getIt.get<StorageService>().configBox(), nullptr);
}

TEST_F(StartupTest, ReRegistrationKeepsTheSameInstanceAndRunsOneCallAfterTheOther)
{
    const auto till = std::make_shared<Till>();
    QStringList events;
    int callNo = 0;
    // Each call takes its own number, which its hook writes into the events. The list then shows
    // whether two calls overlapped: without the lock, "start 3" would appear before "end 2".
    const auto reRegister = [&] {
        const int call = ++callNo;
        std::function<std::shared_ptr<Till>()> instance = [till] { return till; };
        std::function<QCoro::Task<>(Till&)> startHook = [&events, call](Till& registered) -> QCoro::Task<> {
            events << QStringLiteral("start %1").arg(call);
            ++registered.starts;
            // Suspends in the middle of the hook, which opens the gap where an unlocked second
            // call would remove the registration.
            co_await sleepFor(20ms);
            // The other call must not have removed the registration meanwhile.
            const QString state = getIt.isRegistered<Till>() ? QStringLiteral("registered") : QStringLiteral("removed");
            events << QStringLiteral("end %1 ").arg(call) + state;
        };
        return UnifiedServiceLocator::reRegisterUnderPaymentLock<Till>(std::move(instance), std::move(startHook));
    };

    // Not registered: registered and started.
    runTask(reRegister());
    EXPECT_EQ(&getIt.get<Till>(), till.get());
    EXPECT_EQ(till->starts, 1);

    // Registered: removed and registered again, the very same object, one call after the other.
    QCoro::Task<> second = reRegister();
    QCoro::Task<> third = reRegister();
    EXPECT_EQ(UnifiedServiceLocator::paymentServiceLock().waiting(), 1);
    runTask(std::move(second));
    runTask(std::move(third));
    EXPECT_EQ(events, (QStringList{"start 1", "end 1 registered", "start 2", "end 2 registered", "start 3",
                                   "end 3 registered"}));
    EXPECT_EQ(&getIt.get<Till>(), till.get());
    EXPECT_EQ(till->starts, 3);

    // A failing start hook passes its error on and releases the lock.
    std::function<std::shared_ptr<Till>()> instance = [till] { return till; };
    // Throws after a suspension, so the error travels through the awaiting coroutine instead of
    // coming straight out of the first call.
    std::function<QCoro::Task<>(Till&)> failing = [](Till&) -> QCoro::Task<> {
        co_await sleepFor(1ms);
        throw std::runtime_error("start failed");
    };
    // Turns the outcome into text: the error's message if the hook's exception arrives here, an
    // empty string if it was swallowed.
    const auto failed = [&]() -> QCoro::Task<QString> {
        try {
            QCoro::Task<> running = UnifiedServiceLocator::reRegisterUnderPaymentLock<Till>(instance, failing);
            co_await running;
        } catch (const std::runtime_error& error) {
            co_return QString::fromUtf8(error.what());
        }
        co_return QString();
    };
    EXPECT_EQ(runTask(failed()), QStringLiteral("start failed"));
    EXPECT_FALSE(UnifiedServiceLocator::paymentServiceLock().isLocked());
    // Goes through the real payment entry point after the failure, and has to leave the lock free
    // again.
    runTask(UnifiedServiceLocator::reRegisterPaymentService());
    EXPECT_FALSE(UnifiedServiceLocator::paymentServiceLock().isLocked());
}
