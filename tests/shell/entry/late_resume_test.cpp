// Owners that go while their work is out: a notifier of a disposed scope, a closed screen, a
// service torn down. Each row starts an operation whose reply the fake back-office holds (or
// whose worker is still busy), destroys the owner, then lets the reply come: the operation
// resumes and must leave its owner alone (foundation/notifiers/lifetime.h). A coroutine that
// touched it would read freed memory: the sanitized build (scripts/test --sanitize) reports it
// and stops the test; the ordinary build may go on unharmed, so run this there after a change
// to such an owner. A new owner is held to the rule by the source check in
// tests/architecture/owner_lifetime_test.cpp; this table proves the rule at run time.

#include "backend/catalogue/product_cache_service.h"
#include "backend/state/user_notifier.h"
#include "features/customer_registry/customer_registry_fixture.h"
#include "features/customer_registry/domain/customer_notifier.h"
#include "foundation/runtime/task_runner.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace zarv::test {
namespace {

/// What a row built: destroying it destroys the owner (the screen before its scope).
struct Owner {
    std::unique_ptr<ProviderScope> scope = std::make_unique<ProviderScope>();
    std::unique_ptr<QWidget> screen;
    std::shared_ptr<void> service;
    void destroy()
    {
        screen.reset();
        service.reset();
        scope.reset();
    }
};

class LateResumeTest : public CustomerRegistryFixture {
protected:
    /// Lets the released reply (or the worker) arrive and every resumed step run.
    void letEverythingArrive(const QString& held)
    {
        if (!held.isEmpty())
            EXPECT_TRUE(QTest::qWaitFor([&] { return backend.heldReplies(held) == 0; }, 5000));
        for (int i = 0; i < 20; ++i) {
            QTest::qWait(10);
            settle();
        }
    }
};

struct Case {
    const char* name;
    /// The path whose reply is held while the owner goes; empty: the owner's work runs on a
    /// worker thread instead.
    QString heldPath;
    /// Builds the owner into `owner` and starts its operation.
    std::function<void(Owner&)> start;
};

TEST_F(LateResumeTest, AnOperationThatResumesAfterItsOwnerWentLeavesItAlone)
{
    signIn("301");
    const PosCustomerModel customer = [&] {
        runTask(customers().downloadCustomers());
        return listed("2001");
    }();
    const Case cases[] = {
        {"the registry's notifier, its list load out", kCustomerListPath,
         [](Owner& owner) {
             startDetached(owner.scope->read(customerNotifierProvider).downloadCustomers(), QStringLiteral("list"));
         }},
        {"the registry's notifier, a customer's notes out", QStringLiteral("/b10/pos/customer/2001/"),
         [customer](Owner& owner) {
             CustomerNotifier& notifier = owner.scope->read(customerNotifierProvider);
             notifier.setSelected(customer);
             startDetached(notifier.downloadCustomerNote(customer), QStringLiteral("notes"));
         }},
        {"the registry's notifier, a note being added", kNotePath,
         [](Owner& owner) {
             startDetached(owner.scope->read(customerNotifierProvider).addCustomerNote({{"customer", "2001"}, {"note", "Н"}}),
                           QStringLiteral("note"));
         }},
        {"the registry screen closed while a customer's notes load", QStringLiteral("/b10/pos/customer/2001/"),
         [this, customer](Owner& owner) {
             const ScreenRegistry::SubScreenFactory* factory = ScreenRegistry::subScreen(Screen::customers);
             ASSERT_NE(factory, nullptr);
             auto* screen = qobject_cast<CustomerDesktopScreen*>((*factory)(*owner.scope, [] {}, nullptr));
             ASSERT_NE(screen, nullptr);
             owner.screen.reset(screen);
             owner.scope->read(userNotifierProvider).setCurrentUser(scope.read(userNotifierProvider).state().currentUser);
             showOnWindow(screen, QSize(1280, 800));
             ASSERT_TRUE(QTest::qWaitFor([&] { return !owner.scope->read(customerNotifierProvider).state().isLoading; }, 5000));
             screen->onCustomerTap(customer);
         }},
        {"the user register's notifier, a delete out", QStringLiteral("/m25_new/v2/inventory_pos_user/302/"),
         [this](Owner& owner) {
             auto notifier = std::make_shared<UserNotifier>(users);
             UserModel cashier;
             cashier.pk = QStringLiteral("302");
             startDetached(notifier->deletePosUser(cashier), QStringLiteral("delete"));
             owner.service = notifier;
         }},
        {"the product index, a build on its worker", QString(),
         [this](Owner& owner) {
             auto index = std::make_shared<ProductCacheService>(m_service);
             startDetached(index->rebuild(), QStringLiteral("rebuild"));
             owner.service = index;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.heldPath.isEmpty())
            backend.holdReplies(c.heldPath);
        Owner owner;
        c.start(owner);
        if (HasFatalFailure())
            return;
        if (!c.heldPath.isEmpty())
            ASSERT_TRUE(QTest::qWaitFor([&] { return backend.heldReplies(c.heldPath) > 0; }, 5000)) << "the request is out";
        owner.destroy();
        if (!c.heldPath.isEmpty())
            backend.releaseHeld(c.heldPath);
        letEverythingArrive(c.heldPath);
    }
}

} // namespace
} // namespace zarv::test
