// The shift-closing screen on real widgets offscreen against the fake back-office, a real
// store and the printer facade over a printing double: the refusal while unsent sales exist,
// the settlement rule, the print choice, printing and the sign-out after every close.
#include "features/shift/shift_feature.h"

#include "features/authentication/authentication_feature.h"
#include "features/printing/printing_feature.h"

#include "backend/domain/pos_service.h"
#include "backend/domain/user_service.h"
#include "backend/network/api_fixture.h"
#include "backend/printing/printer_service_wrapper.h"
#include "backend/settings/settings_keys.h"
#include "backend/state/app_providers.h"
#include "backend/state/base_root_notifier.h"
#include "foundation/notifiers/provider_scope.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/navigation/screen_registry.h"

#include "support/kit_driver.h"
#include "support/printing_support.h"
#include "support/root_services.h"
#include "support/run_task.h"
#include "support/screenshot.h"

#include <QImage>
#include <QLabel>
#include <QTest>

namespace zarv::test {
namespace {

using Json = nlohmann::ordered_json;

const QString kScreenChangePath = QStringLiteral("/m25_new/inventory_pos_shift_change_sync/");
const QString kScreenReportPath = QStringLiteral("/m25_new/v2/inventory_pos_shift_report/");

// Differs from a screen without printing in that the printer facade is registered from the start,
// over a printing double, while no printer is connected until connectPrinter() runs. A test
// therefore chooses between the path without a printer and real printing by that one call. The
// settlement hook is empty unless a test sets it.
class ShiftCloseScreenTest : public ApiFixture {
protected:
    ShiftCloseScreenTest()
    {
        sharedApi = std::make_shared<ApiService>(sharedHttp, sharedService());
        getIt.registerSingleton<ApiService>(sharedApi);
        posService = std::make_shared<PosService>(sharedApi, sharedService());
        InfoModel info;
        info.pk = QStringLiteral("17");
        info.shopName = QStringLiteral("Зарв Өргөө дэлгүүр");
        EXPECT_TRUE(posService->setPosInfo(info).ok());
        getIt.registerSingleton<PosService>(posService);
        getIt.registerSingleton<UserService>(std::make_shared<UserService>(sharedService(), nullptr));
        wrapper = std::make_shared<PrinterServiceWrapper>(printer, sharedService());
        getIt.registerSingleton<PrinterServiceWrapper>(wrapper);
        scope.overrideWith(baseRootNotifierProvider, std::make_shared<BaseRootNotifier>(testRootServices(sharedService())));
        sessionExitHooks().clearUserState = [this] { ++signOuts; };
        setConfig(SettingsKey::shiftIndex, Value(QStringLiteral("0007")));
        setConfig(SettingsKey::shiftDate, Value(QStringLiteral("2025-03-07")));
    }
    ~ShiftCloseScreenTest() override
    {
        // The screen goes first, while the scope and the registered services it works with still
        // exist; the events it leaves behind are then run before the hooks and services are
        // removed.
        delete screen;
        kit.settleEvents();
        sessionExitHooks() = SessionExitHooks{};
        // The hook is process-wide, and some tests put lambdas in it that refer to their own local
        // counters. Left in place, it would reach into a finished test.
        shiftSettlement() = nullptr;
        getIt.unregister<PrinterServiceWrapper>();
        getIt.unregister<UserService>();
        getIt.unregister<PosService>();
        getIt.unregister<ApiService>();
    }

    // Configures XP-80 as the main printer on 80 mm paper before connecting it by the same id.
    // Call it before the close, since the print step depends on the connection.
    void connectPrinter()
    {
        runTaskOrThrow(wrapper->configurePrinters({.mainPrinterId = QStringLiteral("XP-80"),
                                                   .mainPrinterName = QStringLiteral("XP-80"),
                                                   .mainPaperSize = zarvpos_printer::PaperSize::mm80}));
        ASSERT_TRUE(runTaskOrThrow(wrapper->connectPrinter(QStringLiteral("XP-80"))));
    }

    /// Opens the screen and waits until its close button shows (report loaded, layout ready).
    void open()
    {
        screen = kit.place(new ShiftCloseDesktopScreen(scope), QSize(900, 640));
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->dataLoaded(); }, 10000));
        kit.settleEvents();
        // Loaded data alone does not make the screen ready. Checking this before the clock moves
        // proves that the second that follows is what completes the layout.
        EXPECT_FALSE(screen->layoutReady());
        clock.advance(std::chrono::milliseconds(1000));
        kit.settleEvents();
        ASSERT_TRUE(screen->layoutReady());
        ASSERT_TRUE(closeButton());
        // Forgets the report request of the load, so that an empty list after a close really means
        // that the close sent nothing.
        backend.clearRequests();
    }
    QirDynamicButton* closeButton() const { return screen->findChild<QirDynamicButton*>(QStringLiteral("shiftCloseButton")); }
    QAbstractButton* dialogButton(const QString& label) const
    {
        for (QAbstractButton* button : kit.window.findChildren<QAbstractButton*>())
            if (button->text() == label && button->isVisible())
                return button;
        return nullptr;
    }
    void closeAndWait()
    {
        // Returns once the close task has ended, whether it was refused or stopped at the print
        // choice; the buttons of that choice are then looked up with dialogButton().
        runTask(screen->closeShift());
        kit.settleEvents();
    }
    bool toastShown(const QString& text) const { return kit.toastMessages().contains(text); }
    void storeBank05()
    {
        BankListModel bank;
        bank.mbBankNo = QStringLiteral("05");
        bank.IsDeviceConnected = true;
        ASSERT_TRUE(m_service->bankListBox()->put(BoxKey(QStringLiteral("05")), bank).ok());
    }

    KitWindow kit;
    std::shared_ptr<ApiService> sharedApi;
    std::shared_ptr<PosService> posService;
    // Has to stay declared before printer, whose initialiser passes it on: members are initialised
    // in the order of their declaration.
    std::shared_ptr<PrintingDouble> printing = std::make_shared<PrintingDouble>();
    std::shared_ptr<zarvpos_printer::ZarvposPrinter> printer = std::make_shared<zarvpos_printer::ZarvposPrinter>(printing);
    std::shared_ptr<PrinterServiceWrapper> wrapper;
    ProviderScope scope;
    ShiftCloseDesktopScreen* screen = nullptr;
    int signOuts = 0;
};

TEST_F(ShiftCloseScreenTest, ShowsTheShiftOnceTheLayoutIsReadyAndLooksRight)
{
    open();
    const QStringList labels = [&] {
        QStringList out;
        // Hidden labels are left out, so a text that exists in the widget tree but is not shown
        // does not satisfy the check.
        for (QLabel* label : screen->findChildren<QLabel*>())
            if (label->isVisible())
                out << label->text();
        return out;
    }();
    // The shift is stored as 0007 and shown as 7. The seller's amount, 1,186,750.50, is the sum of
    // the 1,150,000.50 and 36,750.00 that the notifier reads from the default report as its two
    // totals.
    for (const char* text : {"Ээлжийн мэдээлэл", "Ээлж хаах огноо", "2025-03-07", "Ээлж", "7", "Ээлж эхлэх",
                             "2025-03-07 08:05:00", "Худалдагч", "Кассчин - 1,186,750.50₮"})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(text))) << text << " in " << labels.join('|').toStdString();
    EXPECT_EQ(closeButton()->text(), QStringLiteral("Ээлж хаах"));
    // The layout stays in the widget tree so that it can be captured for printing, and a container
    // of height 0 two levels up hides it from the page.
    EXPECT_EQ(screen->printLayout()->parentWidget()->parentWidget()->height(), 0) << "the layout takes no room";
    EXPECT_FALSE(saveScreenshot(kit.window, QStringLiteral("shift_close_screen")).isEmpty());
}

TEST_F(ShiftCloseScreenTest, AnUnsentSaleRefusesBeforeSettlementAndAnyRequest)
{
    storeBank05();
    int settlements = 0;
    // This connector would approve, so a settlement cannot be what stops the close; the counter
    // shows whether it was asked at all.
    shiftSettlement() = [&](QPointer<QWidget>, InfoModel) -> QCoro::Task<std::optional<ShiftSettlementResult>> {
        ++settlements;
        co_return ShiftSettlementResult{true, {}};
    };
    open();
    // The sale is stored after the screen has loaded, so the refusal has to come from a look at
    // the store at the moment of closing, not from something read at the start.
    TransactionSyncHiveModel unsent;
    unsent.billNo = QStringLiteral("F1");
    unsent.isFailed = true;
    ASSERT_TRUE(m_service->failedCardTxn()->add(unsent).ok());

    closeAndWait();

    EXPECT_TRUE(toastShown(QStringLiteral("Илгээгдээгүй гүйлгээ байна. Эхлээд гүйлгээгээ илгээнэ үү.")));
    EXPECT_TRUE(backend.requests().isEmpty());
    EXPECT_EQ(settlements, 0);
    EXPECT_EQ(m_service->failedCardTxn()->count(), 1);
    EXPECT_EQ(signOuts, 0);
    // Back to idle, so the cashier can press again once the sale has been sent.
    EXPECT_EQ(closeButton()->settings().buttonState, QirButtonState::idle);
}

TEST_F(ShiftCloseScreenTest, SettlementRuleOfBank05)
{
    storeBank05();
    // The default report contains card amounts, and together with the stored bank "05" that makes
    // a settlement necessary.
    open();
    // Card amounts and no connector: the settlement fails and the shift stays open.
    closeAndWait();
    EXPECT_TRUE(toastShown(QStringLiteral("Settlement failed")));
    EXPECT_TRUE(backend.requestsTo(kScreenChangePath).isEmpty());

    // A terminal that refuses: its status message.
    shiftSettlement() = [](QPointer<QWidget>, InfoModel) -> QCoro::Task<std::optional<ShiftSettlementResult>> {
        co_return ShiftSettlementResult{false, QStringLiteral("Терминал холбогдсонгүй")};
    };
    // The second close runs on the same screen: a failed settlement must leave it able to try
    // again, this time with a connector that answers.
    closeAndWait();
    EXPECT_TRUE(toastShown(QStringLiteral("Терминал холбогдсонгүй")));
    EXPECT_TRUE(backend.requestsTo(kScreenChangePath).isEmpty());
    EXPECT_EQ(signOuts, 0);
}

TEST_F(ShiftCloseScreenTest, NoCardAmountSkipsSettlementAndNotPrintingSignsOutWithoutTheDrawer)
{
    storeBank05();
    int settlements = 0;
    shiftSettlement() = [&](QPointer<QWidget>, InfoModel) -> QCoro::Task<std::optional<ShiftSettlementResult>> {
        ++settlements;
        // A missing result counts as a failed settlement and would keep the shift open. The change
        // request found below is thus a second proof, besides the counter, that the settlement was
        // skipped.
        co_return std::nullopt;
    };
    // A total_card of 0 leaves nothing to settle although bank "05" is stored. The report is asked
    // for at the load and again after the close, so this reply has to serve both; its 5000 appears
    // as 5,000.00₮ behind the print choice.
    Json report{{"shift_index", 7}, {"data", Json{{"Кассчин", Json{{"total_paid", 5000}, {"total_card", 0}}}}}};
    backend.overrideReply("POST", kScreenReportPath, fake::okReply(report));
    connectPrinter();
    open();

    closeAndWait();
    EXPECT_EQ(settlements, 0);
    EXPECT_EQ(backend.requestsTo(kScreenChangePath).size(), 1);
    QAbstractButton* skip = dialogButton(QStringLiteral("Хэвлэхгүй"));
    ASSERT_TRUE(skip);
    // The closed shift stays on the page behind the choice, dimmed: its information and
    // its seller rows, not an empty page.
    QWidget* body = screen->findChild<QWidget*>(QStringLiteral("shiftBody"));
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->isVisible());
    QStringList shown;
    for (QLabel* label : body->findChildren<QLabel*>())
        if (label->isVisible())
            shown << label->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("Ээлжийн мэдээлэл"))) << shown.join('|').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Кассчин - 5,000.00₮"))) << shown.join('|').toStdString();
    EXPECT_FALSE(saveScreenshot(kit.window, QStringLiteral("shift_close_print_choice")).isEmpty());
    EXPECT_TRUE(dialogButton(QStringLiteral("Дэлгэрэнгүй хэвлэх")));
    EXPECT_TRUE(dialogButton(QStringLiteral("Хураангуй хэвлэх")));
    tap(skip);
    // The clock is not moved here, so declining to print signs out without the second that a
    // printed report waits for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return signOuts == 1; }, 5000));
    // A printer is connected, so the empty list is the result of the choice and not of a missing
    // printer.
    EXPECT_TRUE(printing->calls.isEmpty());
}

TEST_F(ShiftCloseScreenTest, NoSalesOnAnOrdinaryPosKeepsTheShiftOpen)
{
    // An empty data object means no seller has any sales, and no bank "05" is stored, so the close
    // has to stop with its toast before it sends a request.
    backend.overrideReply("POST", kScreenReportPath, fake::okReply(Json{{"shift_index", 7}, {"data", Json::object()}}));
    open();
    closeAndWait();
    EXPECT_TRUE(toastShown(QStringLiteral("Гүйлгээ гараагүй байна.")));
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(ShiftCloseScreenTest, NoPrinterShowsItsToastAndSignsOut)
{
    open();
    closeAndWait();
    QAbstractButton* detailed = dialogButton(QStringLiteral("Дэлгэрэнгүй хэвлэх"));
    ASSERT_TRUE(detailed);
    tap(detailed);
    // A missing printer must not leave the user on a closed shift: the sign-out still comes,
    // without a step of the clock.
    EXPECT_TRUE(QTest::qWaitFor([&] { return signOuts == 1; }, 5000));
    EXPECT_TRUE(toastShown(QStringLiteral("Принтер холбогдоогүй байна")));
    EXPECT_TRUE(printing->calls.isEmpty());
}

TEST_F(ShiftCloseScreenTest, PrintingTheDetailedReportSignsOutASecondLater)
{
    connectPrinter();
    open();
    closeAndWait();
    QAbstractButton* detailed = dialogButton(QStringLiteral("Дэлгэрэнгүй хэвлэх"));
    ASSERT_TRUE(detailed);
    tap(detailed);
    // The facade lets the layout settle 100 ms on the process clock before it captures.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Time moves in steps of 20 ms, so the 100 ms wait needs about five of them, and it
            // stops as soon as the print call is recorded. Moving on further would eat into the
            // second before the sign-out, which is checked next.
            if (printing->calls.isEmpty())
                clock.advance(std::chrono::milliseconds(20));
            return !printing->calls.isEmpty();
        },
        10000));
    // The button pressed decides the form of the layout that is captured, so the screen must be in
    // its detailed form by the time printing happens.
    EXPECT_TRUE(screen->isDetailed());
    kit.settleEvents();
    EXPECT_EQ(signOuts, 0) << "the drawer gets its second first";
    clock.advance(std::chrono::milliseconds(1000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return signOuts == 1; }, 5000));
    EXPECT_EQ(printing->calls.first().printer, QStringLiteral("XP-80"));
    EXPECT_EQ(backend.requestsTo(kScreenChangePath).size(), 1);
}

TEST_F(ShiftCloseScreenTest, TheMainScreenHoldsTheMenuAndTheClosingScreen)
{
    // The registry is process-wide; it is emptied here and again at the end so that registrations
    // do not pass between tests.
    ScreenRegistry::resetForTests();
    registerShift(scope);
    const ScreenRegistry::SubScreenFactory* factory = ScreenRegistry::subScreen(Screen::shift);
    ASSERT_TRUE(factory);
    int backs = 0;
    // The factory gets the back action as a callback and the window as parent. The fixture's own
    // screen pointer stays null in this test.
    QWidget* main = (*factory)(scope, [&] { ++backs; }, &kit.window);
    main->resize(1280, 720);
    main->show();
    kit.settleEvents();
    ASSERT_TRUE(main->findChild<ShiftCloseDesktopScreen*>());
    EXPECT_EQ(labelText(main, QStringLiteral("shiftMenuTitle")), QStringLiteral("Ээлж"));
    EXPECT_EQ(labelText(main, QStringLiteral("shiftRightTitle")), QStringLiteral("Ээлж хаах"));
    auto* back = main->findChild<QAbstractButton*>(QStringLiteral("shiftBackButton"));
    ASSERT_TRUE(back);
    tap(back);
    EXPECT_EQ(backs, 1);
    // Finding the closing screen is not enough, because its load runs on its own; the message
    // prints the notifier's status, error and request count in case the wait runs out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->findChild<ShiftCloseDesktopScreen*>()->dataLoaded(); }, 10000))
        << int(scope.read(shiftNotifierProvider).state().status) << " "
        << scope.read(shiftNotifierProvider).error().value_or(QStringLiteral("-")).toStdString() << " requests "
        << backend.requests().size();
    kit.settleEvents();
    clock.advance(std::chrono::milliseconds(1000));
    kit.settleEvents();
    EXPECT_FALSE(saveScreenshot(*main, QStringLiteral("shift_main_screen")).isEmpty());
    EXPECT_TRUE(getIt.find<LocalShiftReportBuilder>());
    // The fixture's destructor does not remove this registration, so the test does it itself.
    getIt.unregister<LocalShiftReportBuilder>();
    // The fixture deletes just the widget that open() placed, so this one has to be deleted here,
    // while the scope it was given is still alive.
    delete main;
    ScreenRegistry::resetForTests();
}

} // namespace
} // namespace zarv::test
