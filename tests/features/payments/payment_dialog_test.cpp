// The payment dialog as the cashier sees it: the wrapper's pages and close guard, Escape,
// the appointment amount on the customer display, the e-receipt question, the processing
// and failure page, the split view, and the feature's registration. Real widgets offscreen;
// each page is also saved as a screenshot.
#include "payments_fixture.h"

#include "features/home/presentation/desktop_screen_handler.h"
#include "features/payments/presentation/circle_container.h"
#include "features/payments/presentation/payment_noat_selection.h"
#include "features/payments/presentation/payment_processing.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/qir_loading.h"

#include "support/screenshot.h"

#include <QImage>
#include <QToolButton>

using namespace zarv;
using namespace zarv::test;

namespace {

// Opens the real dialog, moves it between pages through the payment notifier and checks what the
// wrapper shows and when it may close. The notifier's index selects the page: 0 is the e-receipt
// question, 1 the payment types, 3 the completion, and an index outside the range gives an empty
// page. State changes reach the widgets only when events run, so a step is followed by drain()
// before its result is read. Guard and DisplayLog stand in for an opener's close question and for
// the customer display, and both record what they were asked to do.
class PaymentDialogTest : public PaymentsFixture {
protected:
    PaymentDialogTest() { registerFeature(); }

    QWidget* topFrame() const
    {
        DialogRoute* top = window.dialogs.topDialog();
        return top ? top->frame() : nullptr;
    }
    void shoot(const QString& name)
    {
        // Layout and pending events are finished first, so the picture shows the final page. Only
        // the saving is checked; the picture is not compared with anything.
        DialogWindow::settle(window.dialogs.topDialog());
        drain();
        EXPECT_FALSE(saveScreenshot(window.window, name).isEmpty());
    }
};

/// A guard that counts its questions and answers `answer`.
struct Guard {
    bool answer = false;
    int asked = 0;
    // The returned guard points back to this object, so the object must live as long as the guard
    // can be asked. answer is read anew at each question, which lets a test change it between two
    // key presses.
    DialogHandler::CloseGuard get()
    {
        return [this]() -> QCoro::Task<bool> {
            ++asked;
            co_return answer;
        };
    }
};

/// What the customer display was sent, in order.
struct DisplayLog {
    QStringList sent;
    void install(bool available)
    {
        paymentHooks().customerDisplayAvailable = [available] { return available; };
        // The memo is taken by value because a coroutine copies its parameters into its own frame,
        // while a reference could outlive the caller's string.
        paymentHooks().showAppointmentPayment = [this](QString memo, double amount) -> QCoro::Task<> {
            // arg() writes a double with six significant digits, so 12500 appears as "12500". An
            // amount of 1000000 would appear as "1e+06", so expected texts need smaller amounts.
            sent.append(QStringLiteral("payment '%1' %2").arg(memo).arg(amount));
            co_return;
        };
        paymentHooks().showPromotional = [this]() -> QCoro::Task<> {
            sent.append(QStringLiteral("promotional"));
            co_return;
        };
    }
};

} // namespace

TEST_F(PaymentDialogTest, EscapeClosesAnOrdinaryPaymentDialogOnlyWhileNoPaymentRuns)
{
    cartOf(10000);
    openByF12();
    ASSERT_NE(wrapper(), nullptr);
    payment().enterInvoiceMode(invoiceOf(8000)); // left over, as an earlier invoice payment might
    // Each running state is tried with Escape and with the frame's own close control, so both ways
    // of closing are shown to meet the same refusal.
    for (const PaymentState running : {PaymentState::loading, PaymentState::complete}) {
        SCOPED_TRACE(toString(running).toStdString());
        payment().next(running);
        drain();
        pressKey(Qt::Key_Escape);
        EXPECT_EQ(dialogs().size(), 1) << "closed while a payment runs";
        // The frame's own close control asks the same guard.
        auto* frame = qobject_cast<TitledDialogFrame*>(topFrame());
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(frame->handler() && frame->handler()->onClose());
        frame->requestClose();
        drain();
        EXPECT_EQ(dialogs().size(), 1);
    }
    // The fields are gone although each close was refused: the guard clears them while it still
    // says no.
    EXPECT_FALSE(model().isInvoicePayment) << "the wrapper's guard clears the invoice fields";
    EXPECT_EQ(model().targetInvoice, std::nullopt);

    // Back at the types no payment runs any more, and the same key now closes the dialog.
    payment().next(PaymentState::type);
    drain();
    pressKey(Qt::Key_Escape);
    EXPECT_TRUE(dialogs().isEmpty()) << "Escape left the payment types open";
}

TEST_F(PaymentDialogTest, TheOpenersGuardDecidesAndKeepsTheInvoice)
{
    Guard guard;
    // Invoice mode is entered before the dialog opens, as an opener does it, and the guard given
    // below takes the place of the wrapper's own.
    payment().enterInvoiceMode(invoiceOf(8000));
    showPaymentDialog(scope, PaymentDialogLayout::centred, guard.get());
    DialogWindow::settle(window.dialogs.topDialog());
    drain();
    ASSERT_NE(wrapper(), nullptr);

    pressKey(Qt::Key_Escape);
    // One question for one key press: a second would show the cashier a confirmation twice.
    EXPECT_EQ(guard.asked, 1);
    EXPECT_EQ(dialogs().size(), 1) << "the guard said no";
    EXPECT_TRUE(model().isInvoicePayment);

    guard.answer = true;
    pressKey(Qt::Key_Escape);
    EXPECT_EQ(guard.asked, 2);
    EXPECT_TRUE(dialogs().isEmpty());
    // Compare the ordinary dialog, where the guard clears these fields. With an opener's guard
    // they must survive even a successful close.
    EXPECT_TRUE(model().isInvoicePayment) << "the wrapper leaves the invoice to its opener";
    EXPECT_TRUE(model().targetInvoice.has_value());
}

TEST_F(PaymentDialogTest, EachIndexHasItsPageBuiltAnewWhenTheIndexChanges)
{
    cartOf(10000);
    openByF12();
    // This pointer holds for the whole test, but page() has to be asked again after each change of
    // index, because the page is replaced.
    PaymentWrapper* shown = wrapper();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->page()->objectName(), QStringLiteral("typePageStandIn"));

    payment().next(PaymentState::loading);
    drain();
    auto* processing = qobject_cast<PaymentProcessing*>(shown->page());
    ASSERT_NE(processing, nullptr);
    payment().next(PaymentState::error);
    drain();
    // The pointers are compared, so a rebuilt page would fail even if it looked the same. Only the
    // state shown on the page changes.
    EXPECT_EQ(shown->page(), processing) << "loading and error share one page";
    EXPECT_EQ(processing->shownState(), PaymentState::error);

    payment().next(PaymentState::complete);
    drain();
    EXPECT_EQ(shown->shownIndex(), 3);
    EXPECT_EQ(shown->page()->objectName(), QStringLiteral("paymentEmptyPage")) << "no completion page in this build";

    payment().next(PaymentState::noat);
    drain();
    EXPECT_NE(qobject_cast<PaymentNoatSelection*>(shown->page()), nullptr);

    // One value just below the valid range of 0 to 3, one just above it and one further off.
    // leave() is used because next() takes a state and could not set such an index.
    for (const int outside : {-1, 4, 7}) {
        payment().leave(model().copyWith({.index = outside}));
        drain();
        EXPECT_EQ(shown->shownIndex(), outside);
        EXPECT_EQ(shown->page()->objectName(), QStringLiteral("paymentEmptyPage")) << outside;
        // The empty page must hold nothing at all, not leftovers of the page before it.
        EXPECT_TRUE(shown->page()->findChildren<QWidget*>().isEmpty());
    }
}

TEST_F(PaymentDialogTest, NoPageOfTheLastPaymentShowsBeforeTheFlowStarts)
{
    cartOf(10000);
    payment().next(PaymentState::complete); // the last payment's end, its reset not yet landed
    payment().requestNextState();
    PaymentWrapper* shown = wrapper();
    ASSERT_NE(shown, nullptr);
    // Checked before any event has run. The model still has the completion state, so a page built
    // at once would briefly show the end of the last payment.
    EXPECT_EQ(shown->shownIndex(), -1);
    EXPECT_EQ(shown->page(), nullptr);
    drain();
    // The first page built is the payment types, index 1, and not index 3 of the payment that
    // ended.
    EXPECT_EQ(shown->shownIndex(), 1);
}

TEST_F(PaymentDialogTest, AppointmentAmountOnTheCustomerDisplay)
{
    // sent is the full list expected by the end of a round; its first entry is what must already
    // be there once the dialog is shown.
    struct Case {
        const char* name;
        QString activity;
        bool window;
        bool invoice;
        QStringList sent;
    };
    // With an invoice the display gets the invoice's amount and memo, 8000 and 'Order S0007',
    // although the cart comes to 12500. For a cart the memo is empty. Without a display window, or
    // outside appointments, nothing is sent, not even the promotional images.
    const Case cases[] = {
        {"appointment, cart", QStringLiteral("APPOINTMENT"), true, false,
         {QStringLiteral("payment '' 12500"), QStringLiteral("promotional")}},
        {"appointment, invoice", QStringLiteral("APPOINTMENT"), true, true,
         {QStringLiteral("payment 'Order S0007' 8000"), QStringLiteral("promotional")}},
        {"appointment without a display window", QStringLiteral("APPOINTMENT"), false, false, {}},
        {"sale", QStringLiteral("SALE"), true, false, {}},
    };
    cartOf(12500);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one round only, while the installed hooks point to it. That is why the hooks
        // are reset at the end of each round.
        DisplayLog display;
        display.install(c.window);
        setActivity(c.activity);
        if (c.invoice) {
            payment().enterInvoiceMode(invoiceOf(8000));
            showPaymentDialog(scope, PaymentDialogLayout::centred, []() -> QCoro::Task<bool> { co_return true; });
        } else {
            payment().requestNextState();
        }
        drain();
        // mid(0, 1) gives the first entry, or an empty list where none is expected, so one check
        // serves all the cases.
        EXPECT_EQ(display.sent, c.sent.mid(0, 1)) << "the amount at the first frame";
        // Deleted and not closed, so no guard is asked: the promotional images must come back
        // whenever the wrapper goes, however that happens.
        delete window.dialogs.topDialog();
        drain();
        EXPECT_EQ(display.sent, c.sent) << "the promotional images when the wrapper goes";
        paymentHooks() = PaymentHooks{};
    }
}

TEST_F(PaymentDialogTest, TheEReceiptQuestion)
{
    // Set before the dialog opens, because it decides the first page: index 0 here, index 1 in the
    // tests without it.
    setHebValue(true);
    cartOf(12500);
    openByF12();
    ASSERT_EQ(model().index, 0);
    auto* noat = qobject_cast<PaymentNoatSelection*>(wrapper()->page());
    ASSERT_NE(noat, nullptr);
    EXPECT_EQ(noat->amountLabel()->text(), QStringLiteral("12,500₮"));
    EXPECT_EQ(labelText(noat, QStringLiteral("noatQuestion")), QStringLiteral("Баримт хэвлэх үү?"));
    EXPECT_EQ(noat->findChild<QPushButton*>(QStringLiteral("noatYes"))->text(), QStringLiteral("Тийм"));
    EXPECT_EQ(noat->findChild<QPushButton*>(QStringLiteral("noatNo"))->text(), QStringLiteral("Үгүй"));
    shoot(QStringLiteral("payment_noat_selection"));

    tap(noat->findChild<QPushButton*>(QStringLiteral("noatNo")));
    drain();
    // Both answers lead to index 1; only sendToGate keeps the difference. No leaves it false, Yes
    // sets it to true.
    EXPECT_FALSE(model().sendToGate);
    EXPECT_EQ(model().index, 1);
    EXPECT_EQ(model().paymentState, PaymentState::type);

    // Going back builds a new question page, so the buttons are looked up again and the old
    // pointer is not used.
    payment().next(PaymentState::noat);
    drain();
    tap(wrapper()->page()->findChild<QPushButton*>(QStringLiteral("noatYes")));
    drain();
    EXPECT_TRUE(model().sendToGate);
    EXPECT_EQ(model().index, 1);

    payment().next(PaymentState::noat);
    drain();
    auto* again = qobject_cast<PaymentNoatSelection*>(wrapper()->page());
    ASSERT_NE(again, nullptr);
    // The question's own close button, not the frame's control or Escape.
    tap(again->closeButton());
    drain();
    EXPECT_TRUE(dialogs().isEmpty()) << "without an opener's guard the close button closes at once";
}

TEST_F(PaymentDialogTest, TheEReceiptQuestionWithoutACartAndWithAGuardThatRefuses)
{
    setHebValue(true);
    Guard guard;
    showPaymentDialog(scope, PaymentDialogLayout::centred, guard.get());
    DialogWindow::settle(window.dialogs.topDialog());
    drain();
    auto* noat = qobject_cast<PaymentNoatSelection*>(wrapper()->page());
    ASSERT_NE(noat, nullptr);
    // Without a cart the amount falls back to zero instead of staying empty.
    EXPECT_EQ(noat->amountLabel()->text(), QStringLiteral("0₮"));
    tap(noat->closeButton());
    drain();
    EXPECT_EQ(guard.asked, 1);
    EXPECT_EQ(dialogs().size(), 1);
    EXPECT_EQ(model().index, 0) << "the question stays";

    // The refused close changed no index, so the page was not rebuilt and the earlier pointer
    // still holds.
    tap(noat->findChild<QPushButton*>(QStringLiteral("noatYes")));
    drain();
    EXPECT_EQ(model().index, 1) << "both answers move on without a cart";
}

TEST_F(PaymentDialogTest, ProcessingAndFailure)
{
    cartOf(10000);
    openByF12();
    // Starting an operation is enough to show the loading page; no separate next() is needed. It
    // must return true, which means the operation was accepted.
    ASSERT_TRUE(payment().beginOperation(QStringLiteral("cash")));
    drain();
    auto* loading = wrapper()->page()->findChild<QirLoading*>(QStringLiteral("paymentLoading"));
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->shownCaption(), QStringLiteral("Гүйлгээ хийгдэж байна ..."));
    shoot(QStringLiteral("payment_processing_loading"));

    payment().next(PaymentState::error); // a failure without a text
    drain();
    QWidget* page = wrapper()->page();
    // The loading sign must be gone, because loading and error are drawn on the same page.
    EXPECT_EQ(page->findChild<QirLoading*>(), nullptr);
    EXPECT_NE(page->findChild<CircleContainer*>(), nullptr);
    EXPECT_EQ(labelText(page, QStringLiteral("paymentErrorTitle")), QStringLiteral("Гүйлгээ амжилтгүй"));
    // The title appears even without a text, and the text label stays empty.
    EXPECT_EQ(labelText(page, QStringLiteral("paymentErrorText")), QString());
    shoot(QStringLiteral("payment_processing_error_empty"));

    // The text is put into the model first and has to survive the two steps that follow. Going
    // through loading makes the page draw the error anew.
    payment().leave(model().copyWith({.errorText = QStringLiteral("Төлбөр бүрэн төлөгдөөгүй байна. Үлдэгдэл: 0.02₮")}));
    payment().next(PaymentState::loading);
    payment().next(PaymentState::error);
    drain();
    page = wrapper()->page();
    EXPECT_EQ(labelText(page, QStringLiteral("paymentErrorText")),
              QStringLiteral("Төлбөр бүрэн төлөгдөөгүй байна. Үлдэгдэл: 0.02₮"));
    shoot(QStringLiteral("payment_processing_error"));

    // Taken before the close, so the last check can show that neither the close nor the later
    // reset touches what the cart still owes.
    const double remainingBefore = cart().selectedCart()->remainingAmount();
    tap(page->findChild<QPushButton*>(QStringLiteral("paymentErrorClose")));
    drain();
    EXPECT_TRUE(dialogs().isEmpty());
    EXPECT_EQ(model().paymentState, PaymentState::error) << "the reset waits its half second";
    // Time is moved by exactly the notifier's delay. Before it the old error state is still there,
    // after it the flow is back at the types with no text.
    advance(PaymentNotifier::kResetDelay);
    EXPECT_EQ(model().paymentState, PaymentState::type);
    EXPECT_EQ(model().index, 1);
    EXPECT_EQ(model().errorText, std::nullopt);
    EXPECT_EQ(cart().selectedCart()->remainingAmount(), remainingBefore) << "the cart's amounts stay";
}

TEST(CircleContainerTest, ARingAroundACross)
{
    // The size is fixed by the widget itself, since no layout or parent is involved. The pixel
    // positions below depend on it.
    CircleContainer badge;
    EXPECT_EQ(badge.size(), QSize(140, 140));
    // Filled with white first, so whatever the badge does not paint stays white and can be told
    // from its black strokes.
    QImage image(140, 140, QImage::Format_ARGB32);
    image.fill(Qt::white);
    // Only what the badge paints: the window background depends on the style in use.
    badge.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // The full black arc over the ring at the top, the cross in the middle, white between.
    EXPECT_EQ(QColor(image.pixel(70, 3)).lightness(), 0);
    // The limit of 80 leaves room for smoothed edges, while the ring above must be fully black.
    EXPECT_LT(QColor(image.pixel(70, 70)).lightness(), 80);
    EXPECT_EQ(QColor(image.pixel(70, 12)), QColor(Qt::white));
    // The corner lies outside the circle: it is 67 pixels from the centre both ways, about 95 in
    // all, and the radius is 70.
    EXPECT_EQ(QColor(image.pixel(3, 3)), QColor(Qt::white));
}

TEST_F(PaymentDialogTest, SplitSharesTheTotalAndRecordsNothing)
{
    struct Case {
        std::optional<double> total;
        int parts;
        QString text;
    };
    // The share is the plain quotient, not rounded to whole money: 10001 by 4 gives 2500.25. A
    // whole result keeps one decimal, as in 2500.0, and a very large one is written out in digits
    // without an exponent. No total counts as 0.
    const Case cases[] = {
        {10001, 2, QStringLiteral("5000.5₮")},  {10001, 4, QStringLiteral("2500.25₮")},
        {10000, 4, QStringLiteral("2500.0₮")},  {10000, 1, QStringLiteral("10000.0₮")},
        {std::nullopt, 2, QStringLiteral("0.0₮")}, {100, 4, QStringLiteral("25.0₮")},
        {1, 4, QStringLiteral("0.25₮")},        {10, 4, QStringLiteral("2.5₮")},
        {0.3, 1, QStringLiteral("0.3₮")},       {1e21, 1, QStringLiteral("1000000000000000000000.0₮")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PaymentSplit::shareText(c.total, c.parts), c.text) << c.parts;

    DialogRoute* route = PaymentSplit::show();
    ASSERT_NE(route, nullptr);
    auto* split = route->findChild<PaymentSplit*>();
    ASSERT_NE(split, nullptr);
    tap(split->findChild<QPushButton*>(QStringLiteral("split2")));
    // The view opens and answers without a cart. The share is worked out at the tap, so the cart
    // added below is picked up without opening the view again.
    EXPECT_EQ(split->amountField()->text(), QStringLiteral("0.0₮")) << "no cart";

    cartOf(10001);
    // A full copy of the payment model, compared after the confirmation to show that no field has
    // changed.
    const PaymentStateModel before = model();
    tap(split->findChild<QPushButton*>(QStringLiteral("split4")));
    EXPECT_EQ(split->amountField()->text(), QStringLiteral("2500.25₮"));
    auto* confirm = split->findChild<QPushButton*>(QStringLiteral("splitConfirm"));
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->isEnabled());
    // The button is enabled but has no effect: the dialog stays open, the model is unchanged and
    // nothing is booked as paid.
    tap(confirm);
    EXPECT_EQ(dialogs().size(), 1);
    EXPECT_EQ(model(), before);
    EXPECT_EQ(cart().selectedCart()->paidAmount, 0.0);
    shoot(QStringLiteral("payment_split"));
}

TEST_F(PaymentDialogTest, RegistrationFillsTheHomeOnlyWithATypesPage)
{
    // Hooks, pages and the opener were already filled by the fixture. All three are emptied, so
    // what is found afterwards must come from registerPayments().
    homeHooks() = HomeHooks{};
    PaymentPages::resetForTests();
    // Kept as a reference, so that a later check can show that registering again does not replace
    // the notifier.
    PaymentNotifier& flow = payment();
    flow.setDialogOpener({});
    registerPayments(scope);
    // The build brings its own payment types and completion pages.
    EXPECT_TRUE(PaymentPages::hasTypePage());
    EXPECT_TRUE(PaymentPages::completePage());
    EXPECT_TRUE(homeHooks().requestNextPaymentState);
    EXPECT_TRUE(flow.hasDialogOpener());
    cartOf(5000);

    homeHooks() = HomeHooks{};
    PaymentPages::resetForTests();
    // This round registers a types page before registerPayments() runs, so the dialog below has a
    // simple page to show.
    PaymentPages::registerTypePage(typePageStandIn);
    registerPayments(scope);
    ASSERT_TRUE(homeHooks().requestNextPaymentState);
    ASSERT_TRUE(homeHooks().changeToAANReceipt);
    EXPECT_EQ(&scope.read(paymentNotifierProvider), &flow);
    // Called twice with no events in between, so the second request arrives before the first
    // dialog has settled.
    homeHooks().requestNextPaymentState(&window.window);
    homeHooks().requestNextPaymentState(&window.window);
    drain();
    EXPECT_EQ(dialogs().size(), 1) << "one dialog for two F12 presses";
    // A different entry point with the dialog already open: it must use that dialog and not add a
    // second.
    homeHooks().changeToAANReceipt();
    drain();
    EXPECT_EQ(dialogs().size(), 1);
}

TEST_F(PaymentDialogTest, FullScreenDialogScreenshot)
{
    setHebValue(true);
    // A long amount with a fraction, to show how the page copes with its width.
    cartOf(1234567.5);
    // This entry point opens the dialog by itself. With the e-receipt setting on it starts at the
    // question, index 0.
    payment().changeToAANReceipt();
    shoot(QStringLiteral("payment_noat_selection_full_screen"));
    EXPECT_EQ(model().index, 0);
}

TEST_F(PaymentDialogTest, F12OnTheSaleScreenOpensOneDialogAndInItPaysByCard)
{
    // The card operation is replaced by one that only notes the amount, so pressing the key starts
    // no real card payment.
    QList<double> cardPayments;
    payment().setCardOperation([&cardPayments](double amount) { cardPayments.append(amount); });
    HomePages::resetForTests();
    auto* shell = new DesktopScreenHandler(scope, QStringLiteral("SALE"), &window.window);
    shell->resize(window.window.size());
    shell->show();
    drain();
    cartOf(6000);

    QWidget* page = shell->tabPage(shell->currentIndex());
    ASSERT_NE(page, nullptr);
    // A key press goes to the widget with the focus. Without this F12 might not reach the sale
    // screen at all.
    page->setFocus(Qt::OtherFocusReason);
    pressKey(Qt::Key_F12);
    ASSERT_EQ(dialogs().size(), 1);
    DialogWindow::settle(window.dialogs.topDialog());
    drain();
    ASSERT_EQ(model().index, 1);
    // The first F12 only opens the dialog. The same key pays by card only when it is pressed
    // inside it.
    EXPECT_TRUE(cardPayments.isEmpty());

    pressKey(Qt::Key_F12); // the focus is in the dialog now
    EXPECT_EQ(dialogs().size(), 1);
    // The amount is the whole total of the cart, and it is booked once for one press.
    EXPECT_EQ(cardPayments, QList<double>{6000.0});
    // The dialog goes before the shell it was opened from, and pending events run in between.
    delete window.dialogs.topDialog();
    drain();
    delete shell;
    // The home pages are shared by the whole process, so they are reset again for the tests that
    // follow.
    HomePages::resetForTests();
}
