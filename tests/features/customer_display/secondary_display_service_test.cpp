// SecondaryDisplayService over the real facade and adapter, screens of the test's choosing and
// real customer windows (the program itself as a child), on a manual clock; the cart
// converter; the feature's hooks.
#include "backend/customer_display/customer_display_hooks.h"
#include "backend/customer_display/secondary_display_splash_screen.h"
#include "backend/customer_display/zarvpos_secondary_display.h"
#include "backend/domain/pos_service.h"
#include "backend/settings/settings_keys.h"
#include "backend/state/app_providers.h"
#include "features/authentication/authentication_feature.h"
#include "features/customer_display/customer_display_feature.h"
#include "features/home/home_feature.h"
#include "features/payments/payments_feature.h"
#include "features/payments/presentation/qr_payment_handler.h"
#include "features/payments/presentation/qr_payment_view.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/navigation/zarv_router.h"
#include "utilities/clock.h"

#include "support/display_support.h"
#include "support/kit_driver.h"
#include "support/screenshot.h"
#include "support/storage_fixture.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProcess>
#include <QScopeGuard>

#include <csignal>
#include <sys/types.h>

namespace zarv {
namespace {

using namespace std::chrono_literals;
using test::runTask;

std::shared_ptr<ItemModel> item(const QString& name)
{
    auto made = std::make_shared<ItemModel>();
    made->name = name;
    return made;
}

CartItemModel line(std::shared_ptr<ItemModel> of, double quantity, double price)
{
    CartItemModel made;
    made.item = std::move(of);
    made.quantity = quantity;
    made.price = price;
    return made;
}

// The total is given by the caller and not summed from the lines, because the display shows the
// cart's own total.
CartState cartOf(QList<CartItemModel> lines, double total)
{
    CartState cart;
    cart.id = QStringLiteral("cart_7");
    cart.items = std::move(lines);
    cart.totalAmount = total;
    return cart;
}

/// Every hook the customer-display feature fills, empty again.
void clearCustomerDisplayHooks()
{
    // Each hook set is a global reached by reference, so assigning a fresh value drops the
    // callbacks and whatever they captured. Left filled, they would reach for the service of a
    // test that is over.
    homeHooks() = HomeHooks{};
    signInHooks() = SignInHooks{};
    cartHooks() = CartHooks{};
    ebarimtQrDisplaySink() = EbarimtQrDisplaySink{};
    customerDisplayHooks() = CustomerDisplayHooks{};
    paymentHooks() = PaymentHooks{};
}

// Fixture with a display service whose screens are faked but whose customer windows are real child
// processes. RecordingWindows wraps the child windows and notes the calls made to them, which the
// tests read back as sent states. There is no service until a test calls startWith() with its
// screen count, and no window before initialize().
class SecondaryDisplayServiceTest : public test::StorageFixture {
protected:
    SecondaryDisplayServiceTest()
        : m_scoped(m_clock)
        , children(std::make_shared<ChildProcessWindows>(QStringLiteral(ZARV_HOST_PROGRAM)))
        , windows(std::make_shared<test::RecordingWindows>(children))
    {
    }
    ~SecondaryDisplayServiceTest() override
    {
        if (service)
            service->dispose();
        // A window leaves the list as its close begins; its process ends and is deleted as
        // the close, and with it the service's dispose, finishes.
        test::waitUntil([&] { return children->findChildren<QProcess*>().isEmpty(); }, 10);
        service.reset();
        // One test registers a PosService; left in place, its activity would go on choosing the
        // promotion images in later tests.
        getIt.unregister<PosService>();
    }
    void startWith(int screenCount)
    {
        // Built from the inside out: adapters over windows and screens, the display over the
        // adapters, the service over a plain pointer to the display. The display therefore has to
        // outlive the service.
        screens = std::make_shared<test::FakeScreens>(screenCount);
        display = std::make_unique<ZarvposSecondaryDisplay>(ZarvposSecondaryDisplay::desktopAdapters(windows, screens));
        service = std::make_unique<SecondaryDisplayService>(display.get());
    }
    /// The "updateState" arguments sent so far, as JSON texts.
    QStringList sentStates() const
    {
        QStringList states;
        for (const QString& call : windows->calls) {
            if (call.startsWith(QStringLiteral("updateState ")))
                states.append(call.section(QLatin1Char(' '), 2));
        }
        return states;
    }
    // With nothing sent the index is -1, for which QList::value() gives an empty string instead of
    // failing.
    QString lastState() const { return sentStates().value(sentStates().size() - 1); }

    ManualClock m_clock;
    ScopedClock m_scoped;
    test::ChildHome home;
    std::shared_ptr<ChildProcessWindows> children;
    std::shared_ptr<test::RecordingWindows> windows;
    std::shared_ptr<test::FakeScreens> screens;
    std::unique_ptr<ZarvposSecondaryDisplay> display;
    std::unique_ptr<SecondaryDisplayService> service;
};

// States are compared as whole texts, so key order and number form count as well as the values.
const QString kSplash = QStringLiteral(R"({"mode":"splash","title":"ZarvPOS","subtitle":"Customer Display"})");
const QString kPromotional = QStringLiteral(R"({"mode":"promotional","promotionImages":["assets/images/promo.png"],"interval":8})");

TEST_F(SecondaryDisplayServiceTest, OneScreenLeavesTheServiceInitialisedAndQuiet)
{
    startWith(1);
    runTask(service->initialize());
    // Initialised without being connected: the single screen is a settled result, so the second
    // initialize() further down does not start over.
    EXPECT_TRUE(service->isInitialized());
    EXPECT_FALSE(service->isConnected());
    EXPECT_EQ(test::logMessagesWith(QStringLiteral("[SecondaryDisplayService]")),
              (QStringList{QStringLiteral("[SecondaryDisplayService] Initializing plugin..."),
                           QStringLiteral("[SecondaryDisplayService] ⚠️ No secondary display available")}));
    QList<DisplayState> states;
    QObject context;
    display->onStateChanged(&context, [&](const DisplayState& state) { states.append(state); });

    runTask(service->initialize());
    EXPECT_EQ(test::logMessagesWith(QStringLiteral("Initializing plugin")).size(), 1) << "a later start returns at once";
    runTask(service->sendDataToSecondDisplay(cartOf({line(item(QStringLiteral("Талх")), 1, 500)}, 500)));
    runTask(service->showPromotional());
    // Goes beyond the three seconds after which promotions would follow a splash. qWait() then
    // runs the event loop, so that a send queued by mistake would be seen.
    m_clock.advance(5s);
    QTest::qWait(20);
    EXPECT_TRUE(states.isEmpty());
    EXPECT_TRUE(windows->calls.isEmpty()) << "no child";
}

TEST_F(SecondaryDisplayServiceTest, ASecondScreenShowsTheSplashThenThePromotionsAndFollowsTheCart)
{
    startWith(2);
    runTask(service->initialize());
    ASSERT_TRUE(service->isConnected());
    EXPECT_EQ(children->subWindowIds().size(), 1);
    EXPECT_EQ(sentStates(), QStringList{kSplash});
    // One millisecond short of the three-second step nothing new is sent; the next one completes
    // it.
    m_clock.advance(2999ms);
    EXPECT_EQ(sentStates().size(), 1);
    m_clock.advance(1ms);
    // The event loop gets a moment to run, so that the step released by the clock can send its
    // state.
    QTest::qWait(10);
    EXPECT_EQ(lastState(), kPromotional);

    struct Case {
        const char* name;
        CartState cart;
        QString expected;
    };
    CartState withQr = cartOf({line(item(QStringLiteral("Талх")), 1, 500)}, 500);
    withQr.qrCode = QStringLiteral("0002010102");
    CartState emptyQr = cartOf({line(item(QStringLiteral("Талх")), 2, 500)}, 1000);
    emptyQr.qrCode = QString();
    // The first cart has a line, but its quantity of 0 makes the item count 0. The third has a QR
    // text that is empty, so the lines are shown instead, with 2×500 = 1000. A line whose item is
    // null is still shown, under the name "Unknown Item".
    const Case cases[] = {
        {"an item count of 0 shows the promotions", cartOf({line(item(QStringLiteral("Талх")), 0, 500)}, 0), kPromotional},
        {"a cart with a payment QR shows the QR", withQr,
         QStringLiteral(R"({"mode":"qr","title":"Scan to Pay","currentPromotionIndex":0,"qrData":"0002010102"})")},
        {"an empty QR shows the lines", emptyQr,
         QStringLiteral(R"({"mode":"cart","cartData":{"items":[{"name":"Талх","quantity":2.0,"price":500.0,"total":1000.0}],)"
                        R"("total":1000.0,"currency":"₮"}})")},
        {"a line without an item", cartOf({line(nullptr, 1, 250)}, 250),
         QStringLiteral(R"({"mode":"cart","cartData":{"items":[{"name":"Unknown Item","quantity":1.0,"price":250.0,"total":250.0}],)"
                        R"("total":250.0,"currency":"₮"}})")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counting as well as reading the last state shows that each cart leads to one send, not
        // several, and that the state is not left over from the case before.
        const qsizetype before = sentStates().size();
        runTask(service->sendDataToSecondDisplay(c.cart));
        ASSERT_EQ(sentStates().size(), before + 1);
        EXPECT_EQ(lastState(), c.expected);
    }

    runTask(service->showAppointmentPayment(QStringLiteral("Захиалга #12"), 1234567.6));
    EXPECT_EQ(lastState(), QStringLiteral(R"({"mode":"payment","title":"Төлбөр төлөх","currentPromotionIndex":0,)"
                                          R"("paymentNumber":"Захиалга #12","amount":1234567.6})"));
    EXPECT_TRUE(runTask(service->showQRCode(QStringLiteral("EB-1"), QStringLiteral("И-Баримт"))));

    service->dispose();
    EXPECT_FALSE(service->isConnected());
    // Closing a child window takes time, so the sent states are counted once the window is gone.
    ASSERT_TRUE(test::waitUntil([&] { return children->subWindowIds().isEmpty(); }));
    const qsizetype sent = sentStates().size();
    runTask(service->showPromotional());
    EXPECT_FALSE(runTask(service->showQRCode(QStringLiteral("x"), QStringLiteral("Scan to Pay"))));
    EXPECT_EQ(sentStates().size(), sent) << "nothing after dispose";
}

TEST_F(SecondaryDisplayServiceTest, AWindowThatWentAwayIsNotConnectedAndStartsAgain)
{
    startWith(2);
    runTask(service->initialize());
    ASSERT_TRUE(service->isConnected());
    const int first = children->subWindowIds().first();
    children->process(first)->kill();
    ASSERT_TRUE(test::waitUntil([&] { return !service->isConnected(); }));
    // A lost window leaves the service initialised but not connected. In that state initialize()
    // does start again, unlike on a single screen, where a later call returns at once.
    EXPECT_TRUE(service->isInitialized());
    EXPECT_FALSE(runTask(service->showQRCode(QStringLiteral("0002010102"), QStringLiteral("Scan to Pay"))))
        << "nobody would see it";

    runTask(service->initialize());
    ASSERT_TRUE(service->isConnected()) << "the window is started again";
    EXPECT_NE(children->subWindowIds().first(), first);
    // The clock has not moved, so the new window is still at its splash.
    EXPECT_EQ(lastState(), kSplash);
}

TEST_F(SecondaryDisplayServiceTest, AQrPaymentWhoseCustomerWindowIsKilledShowsTheSameQrToTheCashier)
{
    test::KitWindow kit;
    kit.window.show();
    startWith(2);
    // The feature's own wiring, over this test's windows and screens.
    const auto wired = std::make_shared<SecondaryDisplayService>(display.get());
    // The hooks reach the service passed in here, not the fixture's own, which stays uninitialised
    // in this test.
    installCustomerDisplay(wired);
    // Runs on every way out of the test, including a failed ASSERT that returns early. The window
    // is closed first, then the hooks that refer to the service are emptied, then the registration
    // goes.
    const auto unwire = qScopeGuard([&] {
        wired->dispose();
        clearCustomerDisplayHooks();
        getIt.unregister<SecondaryDisplayService>();
    });
    runTask(homeHooks().initializeSecondaryDisplay());
    ASSERT_TRUE(paymentHooks().customerDisplayAvailable());

    const QString qr = QStringLiteral("0002010102121531279404962794049600022310027138152045734530349654031005802MN");
    auto handler = std::make_shared<QrPaymentHandler>();
    handler->context = &kit.window;
    handler->providerName = QStringLiteral("Qpay");
    handler->logoPath = QStringLiteral("assets/images/qpay.jpg");
    handler->qrCode = qr;
    // The status check gives no result however often it is asked, so the payment stays open and
    // the QR has to move while monitoring still runs.
    handler->monitorPaymentStatus(QStringLiteral("ORDER-9"), [](QString, std::optional<double>) -> QCoro::Task<std::optional<bool>> {
        co_return std::nullopt;
    });
    // While a customer window is connected the QR goes there, and the cashier's dialog opens
    // without a QR view.
    ASSERT_TRUE(test::waitUntil([&] { return lastState().contains(QStringLiteral("\"mode\":\"qr\"")); })) << lastState().toStdString();
    EXPECT_TRUE(lastState().contains(qr));
    ASSERT_NE(handler->dialog(), nullptr);
    EXPECT_EQ(handler->qrView(), nullptr) << "the customer reads the QR on the display";

    // kill -9 of the customer window while its QR is shown: the cashier's screen shows it.
    QProcess* child = children->process(children->subWindowIds().first());
    ASSERT_NE(child, nullptr);
    // SIGKILL cannot be caught, so the window gets no chance to report its end; the loss has to be
    // noticed from outside.
    ASSERT_EQ(::kill(pid_t(child->processId()), SIGKILL), 0);
    ASSERT_TRUE(test::waitUntil([&] { return handler->qrView() != nullptr; })) << "the QR moves to the cashier";
    EXPECT_FALSE(wired->isConnected());
    test::KitWindow::settleEvents();
    EXPECT_EQ(handler->qrView()->symbol()->text(), qr);
    EXPECT_FALSE(handler->qrView()->symbol()->isWaiting());
    EXPECT_TRUE(handler->isMonitoring()) << "the payment goes on";
    ASSERT_NE(handler->dialog(), nullptr);
    EXPECT_TRUE(handler->dialog()->isOpen());
    EXPECT_EQ(kit.dialogs.openDialogs().size(), 1) << "the cancel dialog gave way";
    test::DialogWindow::settle(handler->dialog());
    test::saveScreenshot(kit.window, QStringLiteral("qr_payment_customer_window_killed"));

    // The next payment's question starts the window again.
    EXPECT_FALSE(paymentHooks().customerDisplayAvailable());
    EXPECT_TRUE(test::waitUntil([&] { return wired->isConnected(); })) << "the window is started again";
    handler.reset();
}

TEST_F(SecondaryDisplayServiceTest, TheThreeSecondStepIsSkippedAfterDispose)
{
    startWith(2);
    runTask(service->initialize());
    ASSERT_EQ(sentStates(), QStringList{kSplash});
    // The splash is out and the three-second step is pending when the service is disposed. The
    // clock then passes that moment, and no promotion may follow.
    service->dispose();
    ASSERT_TRUE(test::waitUntil([&] { return children->subWindowIds().isEmpty(); }));
    m_clock.advance(5s);
    QTest::qWait(20);
    EXPECT_EQ(sentStates(), QStringList{kSplash});

    // Started again: a new window, its own splash and promotions.
    runTask(service->initialize());
    EXPECT_TRUE(service->isConnected());
    m_clock.advance(3s);
    QTest::qWait(20);
    // Two splashes and one promotion: the step of the first start is not made up for, and the
    // second start counts its own three seconds.
    EXPECT_EQ(sentStates(), (QStringList{kSplash, kSplash, kPromotional}));
}

TEST_F(SecondaryDisplayServiceTest, AnAppointmentTerminalPromotesItsFiveImages)
{
    initService();
    registerService();
    auto pos = std::make_shared<PosService>(nullptr, sharedService());
    getIt.registerSingleton<PosService>(pos);
    EXPECT_EQ(SecondaryDisplayService::defaultPromotionImages(), QStringList{QStringLiteral("assets/images/promo.png")});
    InfoModel info;
    info.posActivity = QStringLiteral("APPOINTMENT");
    ASSERT_TRUE(pos->setPosInfo(info).ok());
    EXPECT_EQ(SecondaryDisplayService::defaultPromotionImages(),
              (QStringList{QStringLiteral("assets/images/tezo1.png"), QStringLiteral("assets/images/tezo2.png"),
                           QStringLiteral("assets/images/tezo3.png"), QStringLiteral("assets/images/tezo4.png"),
                           QStringLiteral("assets/images/tezo5.png")}));
    // Back to another activity: the images are worked out on each call and not remembered from the
    // appointment terminal.
    info.posActivity = QStringLiteral("SALE");
    ASSERT_TRUE(pos->setPosInfo(info).ok());
    EXPECT_EQ(SecondaryDisplayService::defaultPromotionImages(), QStringList{QStringLiteral("assets/images/promo.png")});
}

TEST(CartDataConverterTest, OneItemPerLineWithTheCartTotal)
{
    // Three kinds of name: one given, one missing and one empty. The middle line starts without an
    // item and gets one below whose name was never set. The total matches the lines: 2×500 + 1×0 +
    // 1.5×10 = 1015.
    CartState cart = cartOf({line(item(QStringLiteral("Талх")), 2, 500), line(nullptr, 1, 0), line(item(QString()), 1.5, 10)}, 1015);
    cart.items[1].item = std::make_shared<ItemModel>(); // an item without a name
    const CartData data = CartDataConverter::fromCartProvider(cart);
    ASSERT_EQ(data.items.size(), 3);
    EXPECT_EQ(data.items[0], (CartItem{QStringLiteral("Талх"), 2.0, 500.0, 1000.0}));
    EXPECT_EQ(data.items[1].name, QStringLiteral("Unknown Item"));
    EXPECT_EQ(data.items[2].name, QStringLiteral("Unknown Item"));
    EXPECT_EQ(data.items[2].total, 15.0);
    EXPECT_EQ(data.total, 1015.0);
    EXPECT_EQ(data.currency, QStringLiteral("₮"));
    EXPECT_FALSE(data.discount);
    EXPECT_FALSE(data.tax);
    // An empty cart converts to exactly a default-built CartData.
    EXPECT_EQ(CartDataConverter::fromCartProvider(CartState::empty()), CartData{});
}

/// The feature's registration over the process's own facade (the offscreen platform has one
/// screen): the hooks it fills and what they do without a customer window.
class CustomerDisplayFeatureTest : public test::StorageFixture {
protected:
    // The hooks are emptied before the registration, so that a filled hook in the tests is the
    // registration's own work.
    CustomerDisplayFeatureTest()
    {
        initService();
        registerService();
        clearCustomerDisplayHooks();
        registerCustomerDisplay(m_scope);
        service = getIt.find<SecondaryDisplayService>();
    }
    ~CustomerDisplayFeatureTest() override
    {
        // The hooks are emptied before the service they call is unregistered.
        clearCustomerDisplayHooks();
        getIt.unregister<SecondaryDisplayService>();
    }
    ProviderScope m_scope;
    std::shared_ptr<SecondaryDisplayService> service;
};

TEST_F(CustomerDisplayFeatureTest, TheHooksReachTheServiceAndTheShellClosesIt)
{
    ASSERT_TRUE(service);
    // Checked with ASSERT because hooks are called further down; an unset one ends the test here.
    ASSERT_TRUE(homeHooks().initializeSecondaryDisplay && homeHooks().showPromotional);
    ASSERT_TRUE(signInHooks().showPromotionalImages && cartHooks().notifyToTemplate);
    ASSERT_TRUE(ebarimtQrDisplaySink().isOpen && customerDisplayHooks().closeCustomerDisplay);
    ASSERT_TRUE(paymentHooks().customerDisplayAvailable && paymentHooks().showAppointmentPayment &&
                paymentHooks().showPromotional);

    runTask(homeHooks().initializeSecondaryDisplay());
    EXPECT_TRUE(service->isInitialized());
    EXPECT_FALSE(service->isConnected()) << "one screen offscreen";
    EXPECT_FALSE(ebarimtQrDisplaySink().isOpen());
    EXPECT_FALSE(paymentHooks().customerDisplayAvailable()) << "the payment dialog sends nothing";
    cartHooks().notifyToTemplate(nullptr); // nothing to show it on: no effect, no failure

    // The e-receipt QR: blanks, the flag off, or no open display send nothing.
    EbarimtQrDisplayNotifier notifier;
    runTask(notifier.showAfterPayment(QStringLiteral("   ")));
    // After the blanks comes a real text with the setting still off. The setting is turned on
    // below, which leaves the missing connection as the reason for not showing.
    runTask(notifier.showAfterPayment(QStringLiteral("EB-QR")));
    EXPECT_FALSE(notifier.state().isShown);
    runTask(HiveManager::setKeyValue(sharedService()->configBox(),
                                     BoxKey(SettingsKey::ebarimtQrOnSecondDisplay), Value(true)));
    ASSERT_TRUE(isEbarimtQrOnSecondDisplayEnabled());
    runTask(notifier.showAfterPayment(QStringLiteral("EB-QR")));
    EXPECT_FALSE(notifier.state().isShown) << "the display is not connected";
    // Hiding what was never shown is allowed and changes nothing.
    runTask(notifier.hide());
    EXPECT_FALSE(notifier.state().isShown);

    customerDisplayHooks().closeCustomerDisplay();
    // Closing through the hook also resets the initialised state, although no window was ever
    // open.
    EXPECT_FALSE(service->isInitialized());
}

TEST_F(CustomerDisplayFeatureTest, TheRouterShowsTheStandAloneSplash)
{
    ASSERT_TRUE(ZarvRouter::hasScreen(ZarvRoutes::secondaryDisplay));
    const PageRoute page = ZarvRouter::generateRoute({QStringLiteral("/secondary-display"), QVariant()});
    ASSERT_EQ(page.route, ZarvRoutes::secondaryDisplay);
    QWidget host;
    QWidget* screen = page.build(m_scope, &host);
    // The router hands back a plain QWidget, so the cast confirms which screen was built. The
    // labels are then found by object name, which the screen has to keep.
    ASSERT_NE(dynamic_cast<SecondaryDisplaySplashScreen*>(screen), nullptr);
    const auto* title = screen->findChild<QLabel*>(QStringLiteral("splash_screen_title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("ZarvPOS Customer Display"));
    const auto* subtitle = screen->findChild<QLabel*>(QStringLiteral("splash_screen_subtitle"));
    ASSERT_NE(subtitle, nullptr) << "the splash names what it is in the customer's words";
    EXPECT_EQ(subtitle->text(), QStringLiteral("Үйлчлүүлэгчийн дэлгэц"));
    // isHidden() and not isVisible(): the host is never shown, so nothing in it is visible, while
    // isHidden() tells whether the label itself was hidden.
    EXPECT_FALSE(subtitle->isHidden());
}

} // namespace
} // namespace zarv
