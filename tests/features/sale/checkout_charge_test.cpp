/*
 * Drives the checkout sidebar with real cart and sale services and checks when a payment dialog
 * opens, which layout it asks for and what the sidebar pages show. The fixture replaces the last
 * step, opening the payment dialog, with one that records the layout and shows a plain label
 * through the real dialog service. A test places a page, changes the cart, user or providers, lets
 * events settle, and then reads the buttons, toasts and open dialogs. The sale service blocks a
 * repeated charge for a guard period, so a test that charges twice has to wait between the two.
 */
#include "features/sale/sale_feature.h"

#include "backend/state/keybind_notifier.h"
#include "backend/state/logical_keys.h"
#include "backend/state/user_notifier.h"
#include "features/payments/payments_feature.h"
#include "features/sale/domain/sale_service.h"
#include "features/sale/presentation/qir_customer_page.h"
#include "features/sale/presentation/qir_main_sidebar.h"
#include "features/sale/presentation/qir_sale_cashier.h"
#include "features/sale/presentation/qir_temp_carts.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/navigation/nested_navigator.h"
#include "kit/navigation/qir_page_route.h"

#include "features/cart/cart_fixture.h"
#include "support/run_task.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTest>

using namespace zarv;
using namespace zarv::test;

namespace {

/// The sidebar over the real sale service; the payment dialog's opener shows a real dialog
/// through the dialog service and notes the layout it was asked for.
class ChargeFixture : public CartFixture {
protected:
    ChargeFixture()
    {
        // The cart belongs to the base fixture, so the shared pointer gets a deleter that does
        // nothing. An ordinary one would delete the cart a second time.
        getIt.registerSingleton<CartBHService>(std::shared_ptr<CartBHService>(&cart(), [](CartBHService*) {}));
        sale = std::make_shared<SaleService>(scope);
        getIt.registerSingleton<SaleService>(sale);
        // Each opening leaves two traces: an entry in layouts and a real dialog in the window.
        // Tests can thus tell that a dialog was requested and that it is on screen.
        scope.read(paymentNotifierProvider).setDialogOpener([this](PaymentDialogLayout layout) {
            layouts.append(layout);
            window.dialogs.showCustomDialogBox(new QLabel(QStringLiteral("payment")), QString());
        });
    }
    ~ChargeFixture() override
    {
        // Dialogs a test left open are removed before the services are unregistered, so none of
        // them outlives the services.
        closeAllDialogs();
        getIt.unregister<SaleService>();
        getIt.unregister<CartBHService>();
    }

    // The page's request for the customer page is only noted, not carried out. The flag is kept
    // apart from the argument because the page may be opened with no customer, which the argument
    // alone could not tell from never being opened.
    QirSidebarTypeCheckout* placePage()
    {
        return window.place(new QirSidebarTypeCheckout(scope, [this](std::optional<PosCustomerModel> c) {
                                customerPageOpened = true;
                                customerArgument = std::move(c);
                            }),
                            QSize(420, 640));
    }
    // Adds one "milk" line and lets the page react. Several tests call this without addCart() and
    // can charge afterwards, so the first line brings its own selected cart.
    void addLine()
    {
        ItemFields fields;
        fields.pk = QStringLiteral("milk");
        bh().addItem(item(fields));
        KitWindow::settleEvents();
    }
    // Delivers the key synchronously to the focused widget, or to the active window when nothing
    // has focus. One of the two must exist. Whatever the key sets off later still needs
    // settleEvents().
    static void press(int key, bool autoRepeat = false)
    {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : qApp->activeWindow(), &down);
    }
    static void release(int key)
    {
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : qApp->activeWindow(), &up);
    }
    // Deletes the routes outright instead of calling close(), so a test can go on without waiting
    // for a dialog to finish closing.
    void closeAllDialogs()
    {
        for (DialogRoute* route : window.dialogs.openDialogs())
            delete route;
        KitWindow::settleEvents();
    }
    int openDialogs() const { return int(window.dialogs.openDialogs().size()); }

    std::shared_ptr<SaleService> sale;
    QList<PaymentDialogLayout> layouts;
    bool customerPageOpened = false;
    std::optional<PosCustomerModel> customerArgument;
};

} // namespace

// Walks through the three states of the sidebar: no cart, an empty cart and a cart with a line.
// The charge button accepts taps only in the last one.
TEST_F(ChargeFixture, ButtonsNeedASelectedCartWithALine)
{
    QirSidebarTypeCheckout* page = placePage();
    EXPECT_FALSE(page->chargeButton()->acceptsTap());
    EXPECT_EQ(page->customerButton()->settings().label, QStringLiteral("Харилцагч сонгох"));
    // Without a line the customer button says why it opens nothing.
    QTest::mouseClick(page->customerButton(), Qt::LeftButton);
    KitWindow::settleEvents();
    EXPECT_FALSE(customerPageOpened);
    EXPECT_EQ(toasts(), QStringList{QirSidebarTypeCheckout::emptyCartCustomerMessage()});
    EXPECT_EQ(page->chargeButton()->settings().label, QStringLiteral("ТӨЛӨХ"));

    bh().addCart();
    KitWindow::settleEvents();
    EXPECT_FALSE(page->chargeButton()->acceptsTap()) << "an empty cart charges nothing";

    addLine();
    EXPECT_TRUE(page->chargeButton()->acceptsTap());
    EXPECT_TRUE(page->customerButton()->acceptsTap());
    EXPECT_EQ(page->chargeButton()->settings().buttonState, QirButtonState::confirm);

    PosCustomerModel customer;
    customer.pk = QStringLiteral("c1");
    customer.name = QStringLiteral("Болд");
    bh().setCustomer(customer);
    KitWindow::settleEvents();
    EXPECT_EQ(page->customerButton()->settings().label, QStringLiteral("Болд"));
    // Calls the tap handler directly; what matters here is that the cart's customer is handed on
    // to the page being opened.
    page->customerButton()->settings().onTap();
    EXPECT_TRUE(customerPageOpened);
    ASSERT_TRUE(customerArgument);
    EXPECT_EQ(customerArgument->pk, QStringLiteral("c1"));
}

// A discount calculation in progress blocks charging only when the POS information has the ERP
// link enabled; the button and the key must agree on it.
TEST_F(ChargeFixture, ARunningDiscountBlocksOnlyWithTheErpLink)
{
    QirSidebarTypeCheckout* page = placePage();
    addLine();
    scope.read(isCalculatingDiscountProvider).set(true);
    KitWindow::settleEvents();
    EXPECT_TRUE(page->chargeButton()->acceptsTap()) << "without the ERP link";

    InfoModel linked;
    linked.isOdooEnabled = true;
    storePosInfo(linked);
    // Switching the provider off and on makes it change after the new POS information is stored,
    // so the button is worked out again with the link in place. Setting true over true might leave
    // the page unchanged.
    scope.read(isCalculatingDiscountProvider).set(false);
    scope.read(isCalculatingDiscountProvider).set(true);
    KitWindow::settleEvents();
    EXPECT_FALSE(page->chargeButton()->acceptsTap());
    // The key must obey the same condition as the button, so no dialog may open here, while the
    // same press opens one after the calculation ends.
    press(Qt::Key_F12);
    KitWindow::settleEvents();
    EXPECT_EQ(openDialogs(), 0);

    scope.read(isCalculatingDiscountProvider).set(false);
    KitWindow::settleEvents();
    EXPECT_TRUE(page->chargeButton()->acceptsTap());
    press(Qt::Key_F12);
    KitWindow::settleEvents();
    EXPECT_EQ(openDialogs(), 1);
}

// Shows that only a fresh key-down of the bound key charges, that a burst of presses counts once,
// and that a new binding replaces the old key.
TEST_F(ChargeFixture, TheChargeKeyWorksOnKeyDownOnceAndFollowsItsBinding)
{
    placePage();
    addLine();

    release(Qt::Key_F12);
    press(Qt::Key_F12, /*autoRepeat=*/true);
    press(Qt::Key_F11);
    KitWindow::settleEvents();
    EXPECT_EQ(openDialogs(), 0) << "key-up, auto-repeat and other keys do not charge";

    // Two presses arrive before any event is processed and a third after the dialog is up, so both
    // the immediate repeat and the later one are covered.
    press(Qt::Key_F12);
    press(Qt::Key_F12);
    KitWindow::settleEvents();
    press(Qt::Key_F12);
    KitWindow::settleEvents();
    EXPECT_EQ(openDialogs(), 1) << "repeated presses open one payment dialog";
    ASSERT_EQ(layouts.size(), 1);
    EXPECT_EQ(layouts[0], PaymentDialogLayout::centred);
    closeAllDialogs();

    KeyBindings bindings = keybindDefaultKeyIds();
    // Starts from the defaults and changes only the charge key, so the other actions keep theirs.
    // The dereference requires that F7 is a key LogicalKeys knows.
    bindings.insert(KeybindAction::checkoutCharge, *LogicalKeys::fromQtKey(Qt::Key_F7));
    // The save is expected to give an empty or false result; that the binding took effect is shown
    // by the presses of F12 and F7 below.
    EXPECT_FALSE(runTaskOrThrow(scope.read(keybindNotifierProvider).saveBindings(bindings)));
    // The guard from the first charge must have run out. Otherwise F7 would be swallowed, and F12
    // would seem unbound merely because the guard was still active.
    QTest::qWait(int(SaleService::kPaymentGuard.count()) + 50);
    press(Qt::Key_F12);
    KitWindow::settleEvents();
    EXPECT_EQ(openDialogs(), 0) << "F12 no longer charges";
    press(Qt::Key_F7);
    KitWindow::settleEvents();
    EXPECT_EQ(openDialogs(), 1);
}

// The layout depends on the shorter side of the window, not on its width. At 599 by 900 the
// shorter side is 599 and the dialog is full screen; at 900 by 600 it is 600 and the dialog is
// centred.
TEST_F(ChargeFixture, TheShortestWindowSideChoosesTheDialogLayout)
{
    QirSidebarTypeCheckout* page = placePage();
    addLine();
    window.window.resize(599, 900);
    KitWindow::settleEvents();
    EXPECT_TRUE(page->isMobileWindow());
    page->triggerCharge();
    KitWindow::settleEvents();
    closeAllDialogs();
    // Without this wait the second charge would fall inside the guard period and layouts would
    // hold one entry instead of two.
    QTest::qWait(int(SaleService::kPaymentGuard.count()) + 50);
    window.window.resize(900, 600);
    KitWindow::settleEvents();
    EXPECT_FALSE(page->isMobileWindow());
    page->triggerCharge();
    KitWindow::settleEvents();
    ASSERT_EQ(layouts.size(), 2);
    EXPECT_EQ(layouts[0], PaymentDialogLayout::fullScreen);
    EXPECT_EQ(layouts[1], PaymentDialogLayout::centred);
}

// The manager level gets its own title, while the cashier level and an empty level share the other
// one. With no user signed in, the name reads "Unknown".
TEST_F(ChargeFixture, HeaderNamesTheRole)
{
    EXPECT_EQ(QirSaleCashier::headerText(QStringLiteral("Сараа"), QStringLiteral("manager")), QStringLiteral("Менежер: Сараа"));
    EXPECT_EQ(QirSaleCashier::headerText(QStringLiteral("Сараа"), QStringLiteral("cashier")),
              QStringLiteral("Худалдагч: Сараа"));
    EXPECT_EQ(QirSaleCashier::headerText(QStringLiteral("Сараа"), QString()), QStringLiteral("Худалдагч: Сараа"));

    QirSidebarTypeCheckout* page = placePage();
    EXPECT_EQ(page->cashier()->text(), QStringLiteral("Худалдагч: Unknown"));
    // The page is rebuilt here to check the header as first created; the change of user at the end
    // is checked on a page that stays alive.
    delete page;
    UserModel user;
    user.name = QStringLiteral("Сараа");
    user.userLevel = QStringLiteral("manager");
    scope.read(userNotifierProvider).setCurrentUser(user);
    page = placePage();
    EXPECT_EQ(page->cashier()->text(), QStringLiteral("Менежер: Сараа"));
    QStringList entries;
    for (QAction* action : page->cashier()->menu()->actions())
        entries << action->text();
    EXPECT_EQ(entries, QStringList({"Лог илгээх", "Өгөгдөл татах", "Миний бараа"}));

    bool favourites = false;
    QirSaleCashier::setOpenFavourites([&] { favourites = true; });
    // Index 2 is the favourites entry, as the list compared above fixes the order of the menu.
    page->cashier()->menu()->actions()[2]->trigger();
    // The hook is static and its lambda refers to a local variable, so it has to be cleared before
    // the test ends.
    QirSaleCashier::setOpenFavourites({});
    EXPECT_TRUE(favourites);

    // "Худалдагч солих": another cashier signs in while the page stays.
    UserModel next;
    next.name = QStringLiteral("Болд");
    next.userLevel = QStringLiteral("cashier");
    scope.read(userNotifierProvider).setCurrentUser(next);
    KitWindow::settleEvents();
    EXPECT_EQ(page->cashier()->text(), QStringLiteral("Худалдагч: Болд"));
}

// The sidebar starts on the checkout page, swaps its root page when the provider names another
// type, and puts the customer page on top of the root.
TEST_F(ChargeFixture, SidebarShowsThePageOfItsNotifierAndSlidesTheCustomerPageIn)
{
    bool confirmed = false;
    QirSidebarConfirmationConfig config{QStringLiteral("Бараа тохируулах"), QStringLiteral("Хадгалах"), [&] { confirmed = true; }};
    auto* sidebar = window.place(new QirMainSidebar(scope, config), QSize(420, 640));
    EXPECT_NE(qobject_cast<QirSidebarTypeCheckout*>(sidebar->rootPage()), nullptr);
    scope.read(qirSidebarProvider).showSidebar(QirMainSideBarType::confirmation);
    KitWindow::settleEvents();
    auto* confirmation = qobject_cast<QirSidebarTypeConfirmation*>(sidebar->rootPage());
    ASSERT_NE(confirmation, nullptr);
    confirmation->button()->settings().onTap();
    EXPECT_TRUE(confirmed);
    scope.read(qirSidebarProvider).showSidebar(QirMainSideBarType::checkout);
    KitWindow::settleEvents();
    EXPECT_NE(qobject_cast<QirSidebarTypeCheckout*>(sidebar->rootPage()), nullptr);

    sidebar->openCustomerPage(std::nullopt);
    KitWindow::settleEvents();
    // Depth 2 means that the root page stays underneath, so leaving the customer page can return
    // to it.
    ASSERT_EQ(sidebar->navigator()->depth(), 2);
    EXPECT_NE(qobject_cast<QirCustomerPage*>(sidebar->navigator()->top()->screen()), nullptr);

    EXPECT_EQ(toString(QirMainSideBarType::confirmation), QStringLiteral("QirMainSideBarType.confirmation"));
    // A confirmation page can't be built without its configuration, and asking for one is an error
    // rather than an empty page.
    EXPECT_THROW(QirMainSidebar::buildPage(QirMainSideBarType::confirmation, scope, std::nullopt, {}, nullptr),
                 std::invalid_argument);
}

// The search looks for a part of the text in any of the three fields. Customer 2 has neither last
// name nor phone, so unset fields are covered as well.
TEST_F(ChargeFixture, CustomerSearchIgnoresCaseOverNameLastNameAndPhone)
{
    // Names are Cyrillic and must be read as UTF-8, while keys and phones are plain ASCII. A null
    // pointer leaves the field unset instead of storing an empty text.
    const auto customer = [](const char* pk, const char* name, const char* last, const char* phone) {
        PosCustomerModel c;
        c.pk = QString::fromLatin1(pk);
        c.name = QString::fromUtf8(name);
        if (last)
            c.lastName = QString::fromUtf8(last);
        if (phone)
            c.phone = QString::fromLatin1(phone);
        return c;
    };
    const QList<PosCustomerModel> all{customer("1", "Болд", "батын", "99112233"), customer("2", "САРАА", nullptr, nullptr),
                                      customer("3", "Дорж", "Гомбо", "88001122")};
    const auto pks = [](const QList<PosCustomerModel>& list) {
        QStringList out;
        for (const PosCustomerModel& c : list)
            out << *c.pk;
        return out;
    };
    // Here "БАТ" is found in the last name "батын"; next, "сараа" finds a name in capitals, "0011"
    // lies inside 88001122, and "о" occurs in customers 1 and 3.
    EXPECT_EQ(pks(QirCustomerPage::filterCustomers(all, QStringLiteral("БАТ"))), QStringList({"1"}));
    EXPECT_EQ(pks(QirCustomerPage::filterCustomers(all, QStringLiteral("сараа"))), QStringList({"2"}));
    EXPECT_EQ(pks(QirCustomerPage::filterCustomers(all, QStringLiteral("0011"))), QStringList({"3"}));
    EXPECT_EQ(pks(QirCustomerPage::filterCustomers(all, QStringLiteral("о"))), QStringList({"1", "3"}));

    ControllerCore::instance().setCustomers(all);
    int closes = 0;
    auto* page = window.place(new QirCustomerPage(all[0], [&] { ++closes; }), QSize(420, 640));
    ASSERT_EQ(page->rows().size(), 3);
    EXPECT_TRUE(page->rows()[0]->selected());
    EXPECT_FALSE(page->rows()[1]->selected());
    // Choosing a customer is expected to call the close callback exactly once.
    page->tapCustomer(all[1]);
    EXPECT_EQ(closes, 1);
    // Emptying the list brings up the placeholder, and it also keeps these customers from staying
    // in the shared ControllerCore instance after the test.
    ControllerCore::instance().setCustomers({});
    KitWindow::settleEvents();
    EXPECT_TRUE(page->showsPlaceholder());
}

// Builds a checkout with two carts, the second holding bread added twice, and checks only that an
// image was saved, not how it looks.
TEST_F(ChargeFixture, ScreenshotOfTheCheckoutPage)
{
    UserModel user;
    user.name = QStringLiteral("Сараа");
    user.userLevel = QStringLiteral("manager");
    scope.read(userNotifierProvider).setCurrentUser(user);
    auto* sidebar = window.place(new QirMainSidebar(scope), QSize(420, 700));
    addLine();
    bh().addCart();
    ItemFields bread;
    bread.pk = QStringLiteral("bread");
    bread.name = QStringLiteral("Талх");
    bread.price = 2500;
    bh().addItem(item(bread));
    bh().addItem(item(bread));
    KitWindow::settleEvents();
    EXPECT_FALSE(saveScreenshot(*sidebar, QStringLiteral("checkout_sidebar")).isEmpty());
}
