// The payment flow's state and its changes: the model's copy rules, the page table, the
// opening of the dialog by F12 and F11, the start at the dialog's first frame, the setters,
// the delayed reset on a manual clock and the one-operation-at-a-time rule.
#include "payments_fixture.h"

#include "backend/settings/settings_keys.h"
#include "backend/state/app_providers.h"

#include <stdexcept>

using namespace zarv;
using namespace zarv::test;

namespace {

// GoogleTest builds a new fixture object for each TEST_F, so the feature is registered before each
// test body runs. Cases looped inside one body share that fixture, so a loop has to delete its
// dialog or put the state back before its next round.
class PaymentFlowTest : public PaymentsFixture {
protected:
    PaymentFlowTest() { registerFeature(); }
};

} // namespace

// A plain TEST is enough here, as the model is a value that needs no providers. The invoice fields
// are all filled, so a field that copyWith loses or keeps wrongly shows up in the comparison.
TEST(PaymentStateModelTest, CopyWithKeepsWhatIsNotGivenAndClearsByItsFlags)
{
    PaymentStateModel invoice;
    invoice.isInvoicePayment = true;
    invoice.targetInvoice = invoiceOf(8000);
    invoice.invoiceEnteredAmount = 3000;
    invoice.invoicePaidAmount = 1000;
    // The error text is no invoice field: it is the control that shows clearInvoiceFields reaching
    // no further than the invoice.
    invoice.errorText = QStringLiteral("x");

    EXPECT_EQ(invoice.copyWith({}), invoice) << "copyWith alone never empties a field";

    // A value and the flag that clears the same field are given together: 5 is asked for, 3000 was
    // there, and the result is empty.
    const PaymentStateModel cleared = invoice.copyWith({.invoiceEnteredAmount = 5, .clearInvoiceFields = true});
    EXPECT_FALSE(cleared.isInvoicePayment);
    EXPECT_EQ(cleared.targetInvoice, std::nullopt);
    EXPECT_EQ(cleared.invoiceEnteredAmount, std::nullopt) << "the flag wins over the value given";
    EXPECT_EQ(cleared.invoicePaidAmount, std::nullopt);
    EXPECT_EQ(cleared.errorText, QStringLiteral("x"));

    // The narrower flag empties only the entered amount: 3000 goes, the paid amount moves from
    // 1000 to 5 and the target invoice stays.
    const PaymentStateModel paid = invoice.copyWith({.invoicePaidAmount = 5, .clearInvoiceEnteredAmount = true});
    EXPECT_TRUE(paid.isInvoicePayment);
    EXPECT_EQ(paid.targetInvoice, invoice.targetInvoice);
    EXPECT_EQ(paid.invoiceEnteredAmount, std::nullopt);
    EXPECT_EQ(paid.invoicePaidAmount, 5.0);

    const PaymentStateModel both = invoice.copyWith(
        {.invoiceEnteredAmount = 9, .clearInvoiceFields = true, .clearInvoiceEnteredAmount = true});
    EXPECT_FALSE(both.isInvoicePayment) << "clearing the invoice covers the entered amount";
    EXPECT_EQ(both.invoiceEnteredAmount, std::nullopt);

    // A fresh model has index 0 but no payment state, so index 0 alone does not mean that the noat
    // page was entered.
    const PaymentStateModel initial;
    EXPECT_EQ(initial.paymentState, std::nullopt);
    EXPECT_EQ(initial.index, 0);
    EXPECT_TRUE(initial.person);
    EXPECT_FALSE(initial.sendToGate);
    EXPECT_FALSE(initial.isInvoicePayment);
    EXPECT_EQ(initial.processor, nullptr);
}

// Loading and error both map to page 2, so the index alone can't tell a running payment from a
// failed one; code that needs the difference has to read paymentState.
TEST_F(PaymentFlowTest, PageTableSharesTheProcessingPageBetweenLoadingAndError)
{
    const std::pair<PaymentState, int> pages[] = {{PaymentState::noat, 0},
                                                  {PaymentState::type, 1},
                                                  {PaymentState::loading, 2},
                                                  {PaymentState::complete, 3},
                                                  {PaymentState::error, 2}};
    for (const auto& [state, index] : pages) {
        SCOPED_TRACE(toString(state).toStdString());
        EXPECT_EQ(payment().pageIndexOf(state), index);
        // next() sets state and index together and needs neither a cart nor a dialog. It does not
        // police the order either: the table steps from complete straight to error and the model
        // follows.
        payment().next(state);
        EXPECT_EQ(model().paymentState, state);
        EXPECT_EQ(model().index, index);
    }
}

TEST_F(PaymentFlowTest, NoCartOrNoAmountOpensNothing)
{
    payment().requestNextState();
    payment().changeToAANReceipt();
    drain();
    cart().addCart(); // a cart without lines: total 0
    payment().requestNextState();
    payment().changeToAANReceipt();
    drain();
    EXPECT_TRUE(dialogs().isEmpty());
    // Two entry points, each tried without a cart and with an empty one, give 2 x 2 = 4 toasts; an
    // entry that gave up silently would lower the count.
    EXPECT_EQ(toasts().count(QStringLiteral("Үнийн дүн зөвшөөрөгдөөгүй байна")), 4) << toasts().join('|').toStdString();
}

// The page is chosen from two inputs, the setting and the invoice mode. sendToGate mirrors the
// choice: false when the question page is shown, true when the opening skips it.
TEST_F(PaymentFlowTest, OpeningStartsOnTheQuestionOnlyWhenItIsOnAndNoInvoiceIsPaid)
{
    struct Case {
        const char* name;
        std::optional<bool> hebValue;
        bool invoice;
        int index;
        PaymentState state;
        bool sendToGate;
    };
    // An absent setting counts as off. The invoice case has to stay last: opening the dialog does
    // not leave invoice mode, so a case placed after it would start as an invoice payment too.
    const Case cases[] = {
        {"setting absent", std::nullopt, false, 1, PaymentState::type, true},
        {"setting off", false, false, 1, PaymentState::type, true},
        {"setting on", true, false, 0, PaymentState::noat, false},
        {"invoice with the setting on", true, true, 1, PaymentState::type, true},
    };
    cartOf(5000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setHebValue(c.hebValue);
        if (c.invoice) {
            // Invoice mode is entered before the dialog is shown, because the start at the first
            // frame reads it to pick the page. With the setting on, a later call would find the
            // question page already chosen.
            payment().enterInvoiceMode(invoiceOf(8000));
            showPaymentDialog(scope, PaymentDialogLayout::centred, []() -> QCoro::Task<bool> { co_return true; });
            drain();
            // The starting state is set at the dialog's first frame, so the dialog is settled
            // before the model is read.
            DialogWindow::settle(window.dialogs.topDialog());
        } else {
            openByF12();
        }
        ASSERT_NE(wrapper(), nullptr);
        EXPECT_EQ(model().index, c.index);
        EXPECT_EQ(model().paymentState, c.state);
        EXPECT_EQ(model().sendToGate, c.sendToGate);
        EXPECT_TRUE(model().person);
        EXPECT_EQ(model().isInvoicePayment, c.invoice) << "init leaves the invoice fields as they were";
        // The model's index and the page on screen are checked separately, since the wrapper has
        // to follow the model.
        EXPECT_EQ(wrapper()->shownIndex(), c.index);
        // The dialog is destroyed so that the next case opens its own; F12 with a payment dialog
        // still up opens no second one.
        delete window.dialogs.topDialog();
        drain();
    }
}

// The first payment leaves marks in each field that a reopening must reset: state, error text,
// processor, customer and receipt kind.
TEST_F(PaymentFlowTest, ReopeningAfterAFailureShowsNothingOfTheEarlierPayment)
{
    cartOf(5000);
    openByF12();
    ASSERT_TRUE(payment().beginOperation(QStringLiteral("cash")));
    payment().setCustomerInfo(QStringLiteral("1234567"), QStringLiteral("Тест ХХК"));
    // The order matters: setPerson(false) keeps the organisation set just before, while
    // setPerson(true) would drop it and leave the customer check below with nothing to prove.
    payment().setPerson(false);
    // What a failed operation leaves: an error text and the processor it made.
    payment().leave(
        model().copyWith({.paymentState = PaymentState::error, .index = 2, .errorText = QStringLiteral("Алдаа"),
                          .processor = std::make_shared<HeldUpload>()}));
    // Page 2 on screen confirms that the failure really reached the dialog before it is destroyed.
    ASSERT_EQ(wrapper()->shownIndex(), 2);
    delete window.dialogs.topDialog();
    drain();

    openByF12();
    EXPECT_EQ(model().paymentState, PaymentState::type);
    EXPECT_EQ(model().errorText, std::nullopt);
    EXPECT_EQ(model().processor, nullptr);
    EXPECT_EQ(model().customerInfo, std::nullopt);
    EXPECT_TRUE(model().person);
}

// The setters run in sequence on one model, so each check also depends on what the calls before it
// left behind.
TEST_F(PaymentFlowTest, Setters)
{
    payment().setCustomerInfo(QStringLiteral("5317878"), QStringLiteral("Номин"));
    const nlohmann::ordered_json organisation = {{"is_customer", false}, {"reg_no", "5317878"}, {"name", "Номин"}};
    EXPECT_EQ(model().customerInfo, organisation);
    EXPECT_EQ(model().customerInfo->dump(), organisation.dump()) << "keys in the order of the receipt's record";
    payment().setPerson(false);
    EXPECT_FALSE(model().person);
    EXPECT_EQ(model().customerInfo, organisation) << "an organisation receipt keeps its organisation";
    // The two directions differ: going to an organisation keeps customerInfo, going back to a
    // private person empties it.
    payment().setPerson(true);
    EXPECT_TRUE(model().person);
    EXPECT_EQ(model().customerInfo, std::nullopt);

    // Resetting is not the same as clearing: it leaves a record with empty reg_no and name, where
    // setPerson(true) leaves no record at all.
    payment().resetCustomerInfo();
    EXPECT_EQ(model().customerInfo, (nlohmann::ordered_json{{"is_customer", false}, {"reg_no", ""}, {"name", ""}}));
    payment().setSendToGate(true);
    EXPECT_TRUE(model().sendToGate);
    // The amount is stored although no invoice is targeted; the setter does not require invoice
    // mode.
    payment().setInvoiceEnteredAmount(2500);
    EXPECT_EQ(model().invoiceEnteredAmount, 2500.0);

    payment().enterInvoiceMode(invoiceOf(8000));
    payment().clearInvoicePaymentContext();
    EXPECT_FALSE(model().isInvoicePayment);
    EXPECT_EQ(model().targetInvoice, std::nullopt);
    EXPECT_EQ(model().invoiceEnteredAmount, std::nullopt);
}

// resetState() only schedules the change. The model keeps the error for 500 ms, and whether the
// invoice survives depends on the argument; the entered amount is gone in both cases.
TEST_F(PaymentFlowTest, ResetLandsAfterHalfASecondOnTheInjectedClock)
{
    struct Case {
        const char* name;
        PaymentNotifier::ClearInvoice clear;
        bool invoiceKept;
    };
    for (const Case& c : {Case{"keeps the invoice", PaymentNotifier::ClearInvoice::no, true},
                          Case{"drops the invoice", PaymentNotifier::ClearInvoice::yes, false}}) {
        SCOPED_TRACE(c.name);
        payment().enterInvoiceMode(invoiceOf(8000));
        // In the second round this also shows that leave() and the reset ended the first
        // operation; otherwise the start would be refused.
        ASSERT_TRUE(payment().beginOperation(QStringLiteral("cash")));
        payment().leave(
            model().copyWith({.paymentState = PaymentState::error, .index = 2, .errorText = QStringLiteral("Алдаа")}));

        payment().resetState(c.clear);
        // 499 ms is the last millisecond before the reset is due, and the single one added below
        // makes 500, which pins the delay from both sides.
        advance(std::chrono::milliseconds(499));
        EXPECT_EQ(model().paymentState, PaymentState::error);
        advance(std::chrono::milliseconds(1));
        EXPECT_EQ(model().paymentState, PaymentState::type);
        EXPECT_EQ(model().index, 1);
        EXPECT_EQ(model().errorText, std::nullopt);
        EXPECT_EQ(model().invoiceEnteredAmount, std::nullopt);
        EXPECT_EQ(model().isInvoicePayment, c.invoiceKept);
        EXPECT_EQ(model().targetInvoice.has_value(), c.invoiceKept);
        // Once the reset has landed nothing may stay pending, or a later opening would have a
        // stale one to drop.
        EXPECT_FALSE(payment().hasPendingReset());
    }
}

// A reset that waits belongs to the payment that scheduled it. Both ways of starting again,
// opening the dialog and beginning an operation, have to cancel it.
TEST_F(PaymentFlowTest, ALateResetNeverLandsOnTheNextPayment)
{
    cartOf(10000);
    openByF12();
    ASSERT_TRUE(payment().beginOperation(QStringLiteral("cash")));
    payment().next(PaymentState::error);
    QPushButton* close = wrapper()->findChild<QPushButton*>(QStringLiteral("paymentErrorClose"));
    ASSERT_NE(close, nullptr);
    // The button closes the dialog at once but only schedules the reset, so for half a second the
    // model still holds the old error with no dialog open.
    tap(close);
    drain();
    EXPECT_TRUE(dialogs().isEmpty()) << "\"Хаах\" closes at once";
    ASSERT_TRUE(payment().hasPendingReset());

    // The reset is due 500 ms after the tap. Reopening at 200 and advancing 600 more reaches 800,
    // well past that moment, so an uncancelled reset would have turned loading back into type.
    advance(std::chrono::milliseconds(200));
    openByF12(); // F12 again within the half second
    ASSERT_NE(wrapper(), nullptr);
    EXPECT_FALSE(payment().hasPendingReset()) << "the opening dropped the waiting reset";
    ASSERT_TRUE(payment().beginOperation(QStringLiteral("cash")));
    advance(std::chrono::milliseconds(600));
    EXPECT_EQ(model().paymentState, PaymentState::loading);
    EXPECT_EQ(wrapper()->shownIndex(), 2) << "the running payment keeps its processing page";

    // An operation that starts while a reset waits drops it too.
    payment().next(PaymentState::error);
    payment().resetState();
    // Here the dialog stays open, so only beginOperation() can drop the reset; 600 ms again passes
    // its due time.
    ASSERT_TRUE(payment().beginOperation(QStringLiteral("card")));
    advance(std::chrono::milliseconds(600));
    EXPECT_EQ(model().paymentState, PaymentState::loading);
}

// beginOperation() is the lock: it enters loading before it returns, and while that state lasts a
// further call returns false and logs the refused operation by name.
TEST_F(PaymentFlowTest, OneOperationAtATime)
{
    ASSERT_TRUE(payment().beginOperation(QStringLiteral("cash")));
    EXPECT_EQ(model().paymentState, PaymentState::loading);
    EXPECT_EQ(model().index, 2) << "loading is entered at once";
    EXPECT_FALSE(payment().beginOperation(QStringLiteral("card"))) << "a second tap or F12 starts nothing";
    EXPECT_EQ(logMessagesWith(QStringLiteral("card refused: another payment operation is running")).size(), 1);
    // Moving on to the error state is enough to release the lock; no reset has to land first.
    payment().next(PaymentState::error);
    EXPECT_TRUE(payment().beginOperation(QStringLiteral("card"))) << "after a failure the cashier may try again";
}

// F12 means different things by situation: open the dialog, pay the remainder by card on the types
// page, or nothing. The test walks through these in order with one cart.
TEST_F(PaymentFlowTest, F12OpensOneDialogAndOnTheTypesPaysTheRemainderByCard)
{
    QList<double> cardPayments;
    // The recorder returns without moving the state, so the page stays on the types and the key's
    // effect can be read from the list alone.
    payment().setCardOperation([&cardPayments](double amount) { cardPayments.append(amount); });
    cartOf(7500);

    // The sidebar's charge and the shell's F12 hear the same key: whichever comes second finds
    // the dialog open before its first frame and starts nothing.
    ASSERT_TRUE(payment().openForSelectedCart(PaymentDialogLayout::centred));
    payment().requestNextState();
    drain();
    EXPECT_EQ(dialogs().size(), 1);
    EXPECT_TRUE(cardPayments.isEmpty()) << "the page index of the last payment is no reason to charge a card";

    // After the first frame the index is 1, and from here the same key pays: nothing is paid yet,
    // so the remainder is the full 7500.
    DialogWindow::settle(window.dialogs.topDialog());
    drain();
    ASSERT_EQ(model().index, 1);
    payment().requestNextState();
    EXPECT_EQ(cardPayments, QList<double>{7500.0});
    EXPECT_EQ(dialogs().size(), 1);

    payment().next(PaymentState::noat);
    payment().requestNextState();
    EXPECT_EQ(cardPayments.size(), 1) << "F12 on any other page does nothing";
}

// A model left on the types page is not enough for F12 to pay: the dialog on top has to be the
// payment's own. The one dialog counted at the end is the unrelated one.
TEST_F(PaymentFlowTest, F12OverAnotherDialogChargesNothing)
{
    QList<double> cardPayments;
    payment().setCardOperation([&cardPayments](double amount) { cardPayments.append(amount); });
    cartOf(7500);
    payment().next(PaymentState::type); // left behind by the last payment
    window.dialogs.showModal(new HalfScreenDialog(QStringLiteral("Мөр засах"), new QLabel(QStringLiteral("…"))),
                             Barrier::blocking, DialogTransition::frame());
    payment().requestNextState();
    EXPECT_TRUE(cardPayments.isEmpty());
    EXPECT_EQ(dialogs().size(), 1);
}

// An empty card operation is a supported setup. F12 must then leave the state on type instead of
// entering loading, which nothing would end.
TEST_F(PaymentFlowTest, F12OnTheTypesWithoutCardPaymentsOnlyLogs)
{
    cartOf(7500);
    payment().setCardOperation({}); // as a build without card payments leaves it
    openByF12();
    ASSERT_EQ(model().index, 1);
    payment().requestNextState();
    EXPECT_EQ(model().paymentState, PaymentState::type);
    EXPECT_EQ(logMessagesWith(QStringLiteral("F12: card payments are not part of this build")).size(), 1);
}

// F11 opens the dialog full screen and switches the receipt kind 200 ms later. The delay matters
// because the dialog's start sets person to true, so a switch made before that would be undone.
TEST_F(PaymentFlowTest, F11OpensTheWholeWindowAndSwitchesToAnOrganisationReceipt)
{
    cartOf(7500);
    payment().changeToAANReceipt();
    drain();
    ASSERT_EQ(dialogs().size(), 1);
    EXPECT_NE(qobject_cast<FullScreenDialog*>(dialogs().first()->frame()), nullptr);
    DialogWindow::settle(dialogs().first());
    drain();
    EXPECT_TRUE(model().person) << "the dialog starts on a private person's receipt";
    // At 199 ms the receipt is still private and one more millisecond completes the 200.
    advance(std::chrono::milliseconds(199));
    EXPECT_TRUE(model().person);
    advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(model().person);

    // With the dialog open: no second dialog, and the running payment switches.
    payment().setPerson(true);
    payment().changeToAANReceipt();
    advance(std::chrono::milliseconds(200));
    EXPECT_EQ(dialogs().size(), 1);
    EXPECT_FALSE(model().person);
}

// Each throw is followed by supplying one more requirement, so the three failures are met in turn:
// a selected cart, the POS information, then the hook that creates the upload.
TEST_F(PaymentFlowTest, TheProcessorIsBuiltFromTheSelectedCartAndTheReceiptKind)
{
    EXPECT_THROW(payment().initializeProcessor(), std::runtime_error) << "no cart";
    cartOf(3000);
    EXPECT_THROW(payment().initializeProcessor(), std::runtime_error) << "no POS information";
    setActivity(QStringLiteral("SALE"));
    EXPECT_THROW(payment().initializeProcessor(), std::runtime_error) << "no sale upload in the build";

    std::optional<PaymentUploadRequest> asked;
    // The request is copied into an optional that outlives the call, so its contents can be
    // checked afterwards and an uncalled hook shows as empty.
    paymentHooks().createUploadProcessor = [&asked](const PaymentUploadRequest& request) {
        asked = request;
        return std::make_shared<HeldUpload>();
    };
    payment().setCustomerInfo(QStringLiteral("5317878"), QStringLiteral("Номин"));
    payment().setPerson(false);
    const auto processor = payment().initializeProcessor();
    ASSERT_NE(processor, nullptr);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->cart, cart().selectedCart());
    EXPECT_EQ(asked->posInfo.posActivity, QStringLiteral("SALE"));
    EXPECT_FALSE(asked->person);
    EXPECT_EQ(asked->customerInfo, model().customerInfo);
}

TEST_F(PaymentFlowTest, TheEReceiptQrGoesToTheCustomerDisplayWhenItIsOn)
{
    QStringList shown;
    ebarimtQrDisplaySink().isOpen = [] { return true; };
    // The strings are taken by value because a coroutine may resume after the caller's arguments
    // are gone.
    ebarimtQrDisplaySink().showQr = [&shown](QString qr, QString caption) -> QCoro::Task<bool> {
        shown.append(caption + QLatin1Char(':') + qr);
        co_return true;
    };
    runTask(HiveManager::setKeyValue(service().configBox(), BoxKey(SettingsKey::ebarimtQrOnSecondDisplay), Value(true)));

    // The three calls trace the choice of key: qr_code is used when it stands alone, qrcode wins
    // when both are present, and a null qrcode shows nothing. Three calls therefore give two
    // entries.
    runTaskOrThrow(payment().showEbarimtQrOnSecondDisplay({{"qr_code", "QR-2"}}));
    runTaskOrThrow(payment().showEbarimtQrOnSecondDisplay({{"qrcode", "QR-1"}, {"qr_code", "QR-2"}}));
    runTaskOrThrow(payment().showEbarimtQrOnSecondDisplay({{"qrcode", nullptr}}));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("И-Баримт:QR-2"), QStringLiteral("И-Баримт:QR-1")}));

    // The unreachable co_return makes this lambda a coroutine, so the exception travels inside the
    // task. Without it the lambda would throw at the call itself, before there was a task to
    // await.
    ebarimtQrDisplaySink().showQr = [](QString, QString) -> QCoro::Task<bool> {
        throw std::runtime_error("display gone");
        co_return false;
    };
    // The display is a side output: its failure must stay inside the call and not reach the
    // payment.
    EXPECT_NO_THROW(runTaskOrThrow(payment().showEbarimtQrOnSecondDisplay({{"qrcode", "QR-3"}})));
    // The sink is reached through a function and not owned by the fixture, so it is emptied here
    // to keep later tests from inheriting these callbacks.
    ebarimtQrDisplaySink() = EbarimtQrDisplaySink{};
}
