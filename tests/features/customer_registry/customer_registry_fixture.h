#pragma once

// A paired terminal against the fake back-office on loopback with a real store, a window
// with toasts and dialogs, the services the registry works with (REST facade, POS, users,
// the sale module's CoreService), the feature's real registration in a session scope, and
// the stored POS users: 301 a manager, 302 a cashier.

#include "backend/domain/pos_service.h"
#include "backend/domain/user_service.h"
#include "backend/state/user_notifier.h"
#include "features/customer_registry/customer_registry_feature.h"
#include "features/customer_registry/presentation/add_customer_screen.h"
#include "features/customer_registry/presentation/customer_desktop_screen.h"
#include "features/customer_registry/presentation/customer_note_add.h"
#include "features/sale/sale_feature.h"
#include "kit/controls/swipe_row.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/navigation/screen_registry.h"
#include "support/screenshot.h"
#include "support/split_list_fixture.h"

#include <QLabel>

namespace zarv::test {

inline const QString kCustomerListPath = QStringLiteral("/b10/pos/customer_list/");
inline const QString kCustomerPath = QStringLiteral("/b10/pos/customer/");
inline const QString kNotePath = QStringLiteral("/b10/customer_note/");

class CustomerRegistryFixture : public SplitListFixture {
protected:
    CustomerRegistryFixture()
    {
        getIt.registerSingleton<StorageService>(m_service);
        core = std::make_shared<CoreService>(CoreService::Services{m_service, sharedApi, sharedHttp, pos});
        getIt.registerSingleton<CoreService>(core);
        storePosInfo(false);
        registerCustomerRegistry(scope);
        backend.clearRequests();
    }
    ~CustomerRegistryFixture() override
    {
        getIt.unregister<SaleService>();
        getIt.unregister<CoreService>();
        getIt.unregister<UserService>();
        getIt.unregister<PosService>();
        getIt.unregister<StorageService>();
        getIt.unregister<ApiService>();
    }

    void storePosInfo(bool erpLinked)
    {
        InfoModel info;
        info.pk = QStringLiteral("17");
        info.isOdooEnabled = erpLinked;
        ASSERT_TRUE(pos->setPosInfo(info).ok());
    }
    /// Signs in the manager ("301") or a cashier ("302").
    void signIn(const char* pk)
    {
        UserModel user;
        user.pk = QString::fromLatin1(pk);
        user.name = QStringLiteral("Сараа");
        user.userLevel = QString::fromLatin1(pk) == QLatin1String("301") ? QStringLiteral("manager") : QStringLiteral("cashier");
        scope.read(userNotifierProvider).setCurrentUser(user);
    }
    CustomerNotifier& customers() { return scope.read(customerNotifierProvider); }

    /// The registry as the Others menu builds it, on a window of `size`, once its list is in.
    CustomerDesktopScreen* openRegistry(QSize size = QSize(1280, 800))
    {
        backs = 0;
        const ScreenRegistry::SubScreenFactory* factory = ScreenRegistry::subScreen(Screen::customers);
        EXPECT_NE(factory, nullptr);
        auto* screen = qobject_cast<CustomerDesktopScreen*>((*factory)(scope, [this] { ++backs; }, nullptr));
        EXPECT_NE(screen, nullptr);
        showOnWindow(screen, size);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !customers().state().isLoading; }, 5000));
        settle();
        return screen;
    }
    /// The customer of the registry's list with `pk`, if it holds one now.
    std::optional<PosCustomerModel> findListed(const char* pk)
    {
        for (const PosCustomerModel& c : customers().state().customers)
            if (c.pk == QString::fromLatin1(pk))
                return c;
        return std::nullopt;
    }
    PosCustomerModel listed(const char* pk)
    {
        const std::optional<PosCustomerModel> found = findListed(pk);
        if (!found)
            ADD_FAILURE() << "no customer " << pk;
        return found.value_or(PosCustomerModel{});
    }
    static QStringList pks(const QList<PosCustomerModel>& list)
    {
        QStringList out;
        for (const PosCustomerModel& c : list)
            out.append(c.pk.value_or(QStringLiteral("<none>")));
        return out;
    }

    std::shared_ptr<CoreService> core;
};

} // namespace zarv::test
