#pragma once

// A paired terminal against the fake back-office on loopback with a real store, a window
// with toasts and dialogs, the POS and user services, and the root shell's notifier in a
// session scope: what the Others tab and the session-ending operations work with.

#include "backend/domain/pos_service.h"
#include "backend/domain/user_service.h"
#include "backend/network/api_fixture.h"
#include "backend/state/base_root_notifier.h"
#include "features/authentication/domain/session_exit.h"
#include "foundation/notifiers/provider_scope.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/dialogs/kit_user_prompts.h"
#include "kit/overlay/overlay_layer.h"
#include "kit/overlay/toast_service.h"
#include "kit/theme/theme_data.h"
#include "kit/theme/theme_plugin.h"
#include "support/kit_driver.h"
#include "support/root_services.h"
#include "utilities/app_paths.h"

#include <QLabel>
#include <QTest>

namespace zarv::test {

/// The path the feedback form posts to.
inline const QString kFeedbackPath = QStringLiteral("/m25_new/inventory_pos_feedback/");

class OthersFixture : public ApiFixture {
protected:
    OthersFixture()
    {
        registerSessionServices();

        toasts = std::make_shared<ToastService>();
        toasts->initialize(&shell.window);
        getIt.registerSingleton<ToastService>(toasts);
        getIt.registerSingleton<UserPrompts>(std::make_shared<KitUserPrompts>());
        getIt.registerSingleton<DialogService>(std::shared_ptr<DialogService>(&shell.dialogs, [](DialogService*) {}));

        root = std::make_shared<BaseRootNotifier>(testRootServices(sharedService()));
        scope.overrideWith(baseRootNotifierProvider, root);

        sessionExitHooks() = SessionExitHooks{};
        sessionExitHooks().clearCarts = [this] { ++cartClears; };
        sessionExitHooks().clearUserState = [this] { ++userStateClears; };
        backend.clearRequests();
    }
    ~OthersFixture() override
    {
        sessionExitHooks() = SessionExitHooks{};
        getIt.unregister<DialogService>();
        getIt.unregister<ToastService>();
        getIt.unregister<UserPrompts>();
    }

    /// Empties a box and expects it to work.
    static void clear(const std::shared_ptr<BoxBase>& box)
    {
        const StoreStatus cleared = runTask(HiveManager::clearBox(box));
        ASSERT_TRUE(cleared.ok());
    }
    /// Stores POS information of `activity` with the loan and ERP flags.
    void storePosInfo(const QString& activity, bool loans = false, bool erpLinked = false,
                      const QString& company = QStringLiteral("Номин Трейд ХХК"))
    {
        InfoModel info;
        info.serial = QStringLiteral("POS-0042");
        info.companyBrc = QStringLiteral("B01");
        info.companyName = company;
        info.companyTaxpayerNo = QStringLiteral("5123456");
        info.companyIsVatPayer = true;
        info.isCapitalTaxPayer = false;
        info.isVatpsConnected = true;
        info.isLoanEnabled = loans;
        info.posActivity = activity;
        info.shopName = QStringLiteral("Төв салбар");
        info.inventoryLocationName = QStringLiteral("Агуулах 1");
        info.isOdooEnabled = erpLinked;
        ASSERT_TRUE(pos->setPosInfo(info).ok());
    }
    static UserModel cashier(const QString& name = QStringLiteral("Болд"), const QString& level = QStringLiteral("cashier"))
    {
        UserModel user;
        user.pk = QStringLiteral("17");
        user.name = name;
        user.code = QStringLiteral("1002");
        user.userLevel = level;
        return user;
    }
    void signIn(const UserModel& user = cashier()) { users->setUser(user); }

    /// Starts over with a toast service without toasts.
    void freshToasts()
    {
        for (QWidget* toast : toasts->activeToasts())
            delete toast;
        toasts = std::make_shared<ToastService>();
        toasts->initialize(&shell.window);
        getIt.registerSingleton<ToastService>(toasts);
        getIt.registerSingleton<UserPrompts>(std::make_shared<KitUserPrompts>());
    }
    /// The texts of the toasts on screen.
    QStringList toastTexts() const { return toastMessages(*toasts); }
public:
    /// Lets queued work (detached tasks, posted calls) run.
    static void settle(int rounds = 10)
    {
        for (int i = 0; i < rounds; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
protected:
    /// Waits until the root shell shows `state` (the decisions run without being awaited).
    bool rootReaches(BaseRootStateEnums state)
    {
        return QTest::qWaitFor([&] { return !root->state().isLoading && root->state().state == state; }, 3000);
    }

    /// The themed window with its overlay layer; its dialog service is registered, while the
    /// toast service is the fixture's own, so that a case can start over with a fresh one.
    DialogWindow shell{QSize(1280, 800)};
    std::shared_ptr<ToastService> toasts;
    std::shared_ptr<BaseRootNotifier> root;
    ProviderScope scope;
    int cartClears = 0;
    int userStateClears = 0;
};

} // namespace zarv::test
