// The payment types page: the cash, card and loan rows and their rules, the receipt kind
// with the organisation lookup, the checks before a payment, and one flow at a time.
#include "cash_fixture.h"

#include "features/payments/presentation/payment_type_selection.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/controls/qir_input_field.h"
#include "route_support.h"
#include "support/screenshot.h"

using namespace zarv;
using namespace zarv::test;

namespace {

const QString kLookupPath = QStringLiteral("/m25_new/vatps_register_info/");

// The helpers reach the page through typePage(), and the tests then start its flows directly or
// read its buttons. The flows are asynchronous, so a test waits for a visible end, such as a
// synced sale, before it checks anything.
class PaymentTypePageTest : public CashFixture {
protected:
    // This opens the dialog when none is there, so calling it after a payment has closed would
    // start a new one. That is why the waits for the end look at wrapper() instead. It returns
    // null when another page is shown.
    PaymentGenericSelection* typePage()
    {
        if (!wrapper())
            openDialog();
        drain();
        return page<PaymentGenericSelection>();
    }
    /// The pay button of a row ("typeCash", "typeCard", "typeLoan"); null when not shown.
    QirDynamicButton* payButton(const char* row)
    {
        PaymentGenericSelection* shown = typePage();
        return shown ? shown->findChild<QirDynamicButton*>(QLatin1String(row) + QStringLiteral("Button")) : nullptr;
    }
    // A button counts as enabled when it has a tap handler. A row that is not shown gives false as
    // well, so a test that must tell the two apart checks payButton() for null.
    bool enabled(const char* row)
    {
        QirDynamicButton* button = payButton(row);
        return button && static_cast<bool>(button->settings().onTap);
    }
};

} // namespace

// No cash is typed, so the flow itself fills in the remaining 5000.
TEST_F(PaymentTypePageTest, CashFillsTheRemainderAndPays)
{
    cartOf(5000);
    ASSERT_NE(typePage(), nullptr);
    EXPECT_TRUE(enabled("typeCash"));
    saveScreenshot(window.window, QStringLiteral("payment_type_page"));
    typePage()->runCashPaymentFlow();
    // Both ends are awaited: the sale has been synced and the dialog is gone.
    ASSERT_TRUE(runUntil([this] { return synced().size() == 1 && wrapper() == nullptr; }));
    EXPECT_EQ(synced().first().cashPaid, 5000.0);
    EXPECT_EQ(synced().first().total, 5000.0);
}

TEST_F(PaymentTypePageTest, CashButtonFollowsWhatRemains)
{
    cartOf(5000);
    ASSERT_NE(typePage(), nullptr);
    // A typed amount that covers only part, with 3000 of 5000 left, switches the cash button off;
    // with nothing typed it is on and fills the rest.
    bh().setCashPaymentAmount(2000);
    drain();
    EXPECT_FALSE(enabled("typeCash")) << "2000 typed on 5000";
    // The two rows judge the same 0.005 differently: cash tolerates it as covered, while the loan
    // goes by whether anything remains at all. Sharing one test between them would break one of
    // the rows.
    bh().setCashPaymentAmount(4999.995);
    drain();
    EXPECT_TRUE(enabled("typeCash")) << "0.005 remaining counts as covered";
    EXPECT_TRUE(typePage()->canProceedWithCashPayment());
    EXPECT_TRUE(typePage()->hasRemainingAmount());
    EXPECT_TRUE(enabled("typeLoan")) << "the loan stays open while anything remains";
    bh().setCashPaymentAmount(5000);
    drain();
    EXPECT_FALSE(enabled("typeLoan"));
}

TEST_F(PaymentTypePageTest, CardRowNeedsTheCardOperationAndAReadyBank)
{
    // Builds a bank from the three values the rule reads: number, selection and device connection.
    const auto bank = [](const char* number, bool selected, bool connected) {
        BankListModel model;
        model.mbBankNo = QString::fromLatin1(number);
        model.isSelected = selected;
        model.IsDeviceConnected = connected;
        return model;
    };
    // Banks 05 and 15 need a connected device, 01 does not. Spaces around the number are ignored,
    // and an unselected bank stays off even when its device is connected.
    EXPECT_FALSE(PaymentGenericSelection::bankEnablesCardPaymentUi(bank("05", true, false)));
    EXPECT_FALSE(PaymentGenericSelection::bankEnablesCardPaymentUi(bank("15", true, false)));
    EXPECT_TRUE(PaymentGenericSelection::bankEnablesCardPaymentUi(bank(" 05 ", true, true)));
    EXPECT_TRUE(PaymentGenericSelection::bankEnablesCardPaymentUi(bank("01", true, false)));
    EXPECT_FALSE(PaymentGenericSelection::bankEnablesCardPaymentUi(bank("01", false, true)));

    cartOf(5000);
    ASSERT_NE(typePage(), nullptr);
    // Null is checked here, not enabled(), because the row has to be absent and not merely
    // switched off.
    EXPECT_EQ(payButton("typeCard"), nullptr) << "no card operation in this build: no card row";
    EXPECT_FALSE(typePage()->cardEntryAvailable());
}

TEST_F(PaymentTypePageTest, ChecksBeforeAPaymentStopWithTheirToasts)
{
    cartOf(5000);
    ASSERT_NE(typePage(), nullptr);
    // Kind 1 is the organisation receipt, and no register number is entered, which is what both
    // flows have to stop on.
    typePage()->selectReceiptKind(1);
    drain();
    for (auto run : {&PaymentGenericSelection::runCashPaymentFlow, &PaymentGenericSelection::runLoanPaymentFlow}) {
        (typePage()->*run)();
        ASSERT_TRUE(runUntil([this] { return !typePage()->isFlowRunning(); }));
        EXPECT_TRUE(toasts().contains(QStringLiteral("Регистрийн дугаар оруулна уу"))) << toasts().join(" | ").toStdString();
    }
    EXPECT_EQ(window.dialogs.openDialogs().size(), 1) << "no loan entry, no print question";
    EXPECT_TRUE(synced().isEmpty());

    // The register is still empty, so the printer toast shows that a missing number does not keep
    // the cash flow from checking the printer.
    printer->connected = false;
    typePage()->runCashPaymentFlow();
    ASSERT_TRUE(runUntil([this] { return !typePage()->isFlowRunning(); }));
    EXPECT_TRUE(toasts().contains(QStringLiteral("Принтерийн холболт шалгана уу")));
    EXPECT_EQ(model().paymentState, PaymentState::type);
}

// The steps build on each other: the name found first has to survive a "not found" and an error
// reply, and only a new find replaces it.
TEST_F(PaymentTypePageTest, LookupKeepsTheEarlierNameAndGivesNoStandInName)
{
    cartOf(5000);
    ASSERT_NE(typePage(), nullptr);
    typePage()->selectReceiptKind(1);
    typePage()->registerField()->setText(QStringLiteral("ab1234"));
    struct Step {
        fake::Reply reply;
        std::optional<QString> name;
        std::optional<QString> toast;
    } const steps[] = {
        {fake::okReply({{"found", true}, {"name", "Зарв ХХК"}}), QStringLiteral("Зарв ХХК"), std::nullopt},
        {fake::okReply({{"found", false}}), QStringLiteral("Зарв ХХК"), QStringLiteral("И-баримтад бүртгэлгүй байна")},
        {fake::errorReply(QStringLiteral("Регистр буруу")), QStringLiteral("Зарв ХХК"), QStringLiteral("Регистр буруу")},
        {fake::okReply({{"found", true}}), QString(), std::nullopt},
    };
    for (const Step& step : steps) {
        backend.overrideReply("GET", kLookupPath, step.reply, 1);
        typePage()->lookupCompany();
        ASSERT_TRUE(runUntil([this] { return !typePage()->isLookupRunning(); }));
        EXPECT_EQ(typePage()->companyName(), step.name);
        if (step.toast) {
            EXPECT_TRUE(toasts().contains(*step.toast)) << toasts().join(" | ").toStdString();
        }
    }
    const fake::RecordedRequest sent = backend.requests().last();
    // The number is upper-cased only for the request; the model keeps ab1234 as typed, so the two
    // must not be expected to match.
    EXPECT_EQ(fake::formValue(sent, QStringLiteral("register_no")), QStringLiteral("AB1234"));
    ASSERT_TRUE(model().customerInfo);
    EXPECT_EQ(model().customerInfo->value("reg_no", ""), "ab1234") << "passed on as typed";
    saveScreenshot(window.window, QStringLiteral("payment_type_page_organisation"));

    typePage()->selectReceiptKind(0);
    // Going back to a private person removes the name altogether, unlike the empty string left by
    // the last lookup.
    EXPECT_EQ(typePage()->companyName(), std::nullopt);
    EXPECT_TRUE(typePage()->registerField()->text().isEmpty());
}

TEST_F(PaymentTypePageTest, SecondTapWhileAFlowRunsStartsNothing)
{
    cartOf(5000);
    ASSERT_NE(typePage(), nullptr);
    // Holding the printer check freezes the first flow midway, which gives the later taps a
    // running flow to meet.
    printer->holdCheck = true;
    typePage()->runCashPaymentFlow();
    advance(std::chrono::milliseconds(50));
    typePage()->runCashPaymentFlow();
    typePage()->runLoanPaymentFlow();
    advance(std::chrono::milliseconds(50));
    // One check after three starts means that the second cash tap and the loan tap were turned
    // away before reaching the printer.
    EXPECT_EQ(printer->checks, 1);
    printer->holdCheck = false;
    ASSERT_TRUE(runUntil([this] { return synced().size() == 1 && wrapper() == nullptr; }));
    EXPECT_EQ(printer->checks, 1);
}

// The question is asked only because the print setting is on. It opens over the payment, hence two
// dialogs, and the flow waits for its answer.
TEST_F(PaymentTypePageTest, PrintQuestionDecidesSendToGate)
{
    runTaskOrThrow(scope.read(settingsNotifierProvider).setShouldPrintDocument(true));
    cartOf(5000);
    ASSERT_NE(typePage(), nullptr);
    typePage()->runCashPaymentFlow();
    ASSERT_TRUE(runUntil([this] { return window.dialogs.openDialogs().size() == 2; }));
    DialogRoute* question = window.dialogs.topDialog();
    ASSERT_NE(question, nullptr);
    EXPECT_NE(question->findChild<ConfirmationDialog*>(), nullptr);
    // Dismissed: no receipt goes to the gate.
    closeDialog(question->findChild<ConfirmationDialog*>());
    ASSERT_TRUE(runUntil([this] { return wrapper() == nullptr && synced().size() == 1; }));
    // Guards against an empty pass: without a sync request the loop would check nothing.
    bool found = false;
    for (const fake::RecordedRequest& request : backend.requests()) {
        if (request.path != QLatin1String(kSyncPath))
            continue;
        found = true;
        const nlohmann::ordered_json body = nlohmann::ordered_json::parse(request.body.toStdString());
        // The default is true, so a request that lacks send_to_gate fails as well.
        EXPECT_EQ(body["hdr"].value("send_to_gate", true), false);
    }
    EXPECT_TRUE(found);
}

// The setting is the same as in the test before, and only the activity differs. No one answers a
// question here, so if one appeared the wait for the synced sale would not be met.
TEST_F(PaymentTypePageTest, NoPrintQuestionInAppointments)
{
    runTaskOrThrow(scope.read(settingsNotifierProvider).setShouldPrintDocument(true));
    InfoModel info = testPosInfo();
    info.posActivity = QStringLiteral("APPOINTMENT");
    setPosInfo(info);
    cartOf(5000);
    ASSERT_NE(typePage(), nullptr);
    typePage()->runCashPaymentFlow();
    ASSERT_TRUE(runUntil([this] { return synced().size() == 1 && wrapper() == nullptr; }));
}
