// A barcode scanned while the payment dialog covers the sale screen: the scanner's burst
// reaches neither the cash keypad nor anything else of the payment, a toast says to scan once
// the payment is closed, and an amount typed by hand still arrives; with the payment closed
// the same scan goes to the cart. Real key events through the real dialog and keypad, the
// listener wrapping a stand-in for the product library, on the manual clock.
#include "cash_fixture.h"

#include "features/payments/presentation/payment_type_selection.h"
#include "features/sale/presentation/qir_hid_barcode_listener.h"
#include "kit/controls/default_custom_keyboard.h"

using namespace zarv;
using namespace zarv::test;
using namespace std::chrono_literals;

namespace {

const QString kBarcode = QStringLiteral("4901234567894");

// The listener stays in the window beneath the payment dialog, just as it does during a sale.
// Scans that get through end in the cart or in codes, so the tests can tell where the keys went.
class PaymentScanGuardTest : public CashFixture {
protected:
    PaymentScanGuardTest()
    {
        auto* library = new QWidget();
        library->setFocusPolicy(Qt::StrongFocus);
        // The known barcode adds a line of 1215 to the cart. Anything else lands in codes, so a
        // cut or mixed-up scan is noticed instead of vanishing.
        listener = new QirHidBarcodeListener(library, [this](const QString& code) {
            if (code == kBarcode)
                cartOf(1215, QStringLiteral("bread"));
            else
                codes << code;
        });
        // Qt hides a widget when its parent changes, so show() has to come after setParent().
        listener->setParent(&window.window);
        listener->setGeometry(0, 0, 1280, 720);
        listener->show();
        drain();
        listener->reportVisibility();
        library->setFocus();
        drain();
    }

    // The gap is the time between keys on the manual clock, and it is what sets a scanner's burst
    // apart from typing by hand.
    void type(const QString& text, std::chrono::milliseconds gap) { typeToFocus(clock, text, gap); }
    // Return is sent without moving the clock; a test that wants a pause before it has to advance
    // the time itself.
    static void enter() { keyToFocus(Qt::Key_Return, QStringLiteral("\r")); }

    /// The cash keypad of the payment types page, opened and holding the focus.
    DefaultCustomKeyboard* openCashKeypad()
    {
        if (!wrapper())
            openDialog();
        auto* types = page<PaymentGenericSelection>();
        if (!types)
            return nullptr;
        types->openCashAmountDialog();
        drain();
        // The top dialog is now the keypad's, no longer the payment's, and it is the one that
        // needs settling.
        DialogWindow::settle(window.dialogs.topDialog());
        drain();
        auto* keypad = window.dialogs.topDialog()->findChild<DefaultCustomKeyboard*>();
        // Keys go to whatever holds the focus, so a keypad without it would pass the tests simply
        // by receiving nothing.
        if (keypad && QApplication::focusWidget() != keypad) {
            keypad->setFocus();
            drain();
        }
        return keypad;
    }
    int lines() const
    {
        // cart() is not const, hence the cast; without a selected cart the count is 0.
        const CartRef selected = const_cast<PaymentScanGuardTest*>(this)->cart().selectedCart();
        return selected ? int(selected->items.size()) : 0;
    }

    QirHidBarcodeListener* listener = nullptr;
    QStringList codes;
};

} // namespace

// Each case types into a freshly opened keypad and compares its text, the cash amount, the cart
// and the toasts. The payment dialog itself stays open through the loop.
TEST_F(PaymentScanGuardTest, WhatTheKeypadGetsByHowTheKeysCame)
{
    struct Case {
        const char* name;
        QString typed;
        std::chrono::milliseconds gap;
        bool withEnter;
        /// What the keypad holds afterwards (it starts with the total, 1215).
        QString entry;
        bool refused;
    };
    // Typed digits are appended to the total: 1215 and "50" give 121550. The pair "00" comes at 15
    // ms, nearly as fast as a scanner, and still arrives as 121500, so speed alone doesn't make a
    // scan.
    const Case cases[] = {
        {"a scanner ending with Enter", kBarcode, 10ms, true, QStringLiteral("1215"), true},
        {"a scanner without an end key", kBarcode, 10ms, false, QStringLiteral("1215"), true},
        {"typed by hand", QStringLiteral("50"), 120ms, false, QStringLiteral("121550"), false},
        {"a quick pair by hand", QStringLiteral("00"), 15ms, false, QStringLiteral("121500"), false},
        {"a quick pair by hand, then Enter", QStringLiteral("00"), 15ms, true, QStringLiteral("121500"), false},
    };
    cartOf(1215);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DefaultCustomKeyboard* keypad = openCashKeypad();
        ASSERT_NE(keypad, nullptr);
        ASSERT_EQ(QApplication::focusWidget(), keypad);
        EXPECT_TRUE(listener->isGuarding());
        // Enter may destroy the keypad, so its survival is read through a QPointer; the raw
        // pointer would dangle.
        QPointer<DefaultCustomKeyboard> alive(keypad);
        // The count is compared as a difference, so a toast from an earlier case can't pass for a
        // new one.
        const qsizetype toastsBefore = toasts().count(QirHidBarcodeListener::scanRefusedMessage());
        type(c.typed, c.gap);
        if (c.withEnter) {
            clock.advance(10ms);
            enter();
        }
        // A full second goes past the scan's time-out, so the case without an end key is decided
        // too.
        advance(1s);
        // Only an accepted Enter submits. A refused scan's Enter must be swallowed along with its
        // digits, or it would submit 1215 as cash.
        if (c.withEnter && !c.refused) {
            EXPECT_FALSE(alive) << "Enter submitted the keypad";
            EXPECT_EQ(cart().selectedCart()->cashPaymentAmount, c.entry.toDouble());
        } else {
            ASSERT_TRUE(alive) << "the keypad is still open";
            EXPECT_EQ(keypad->typedText(), c.entry);
            EXPECT_EQ(cart().selectedCart()->cashPaymentAmount, 0.0);
            closeDialog(keypad);
            drain();
        }
        EXPECT_EQ(toasts().count(QirHidBarcodeListener::scanRefusedMessage()), toastsBefore + (c.refused ? 1 : 0));
        EXPECT_EQ(lines(), 1) << "nothing reached the cart";
        // A submitted amount stays in the cart, so it is set back to 0 for the zero check of the
        // next case.
        bh().setCashPaymentAmount(0);
        advance(4s); // the toasts go
    }
    EXPECT_EQ(model().paymentState, PaymentState::type);
    EXPECT_TRUE(synced().isEmpty()) << "nothing was paid";
    EXPECT_TRUE(codes.isEmpty());
}

// The burst runs once with the keypad open and once with the focus on the widget under the dialog,
// as the guard has to hold wherever the keys arrive.
TEST_F(PaymentScanGuardTest, ABurstOfScansChangesNothingAndIsToldOnce)
{
    struct Case {
        const char* name;
        bool keypad;
    };
    const Case cases[] = {{"over the cash keypad", true}, {"over the payment types", false}};
    cartOf(1215);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<DefaultCustomKeyboard> keypad;
        if (c.keypad) {
            keypad = openCashKeypad();
            ASSERT_TRUE(keypad);
            // The cashier typed an amount before the burst.
            type(QStringLiteral("0"), 200ms);
            advance(200ms);
            ASSERT_EQ(keypad->typedText(), QStringLiteral("12150"));
        } else {
            if (!wrapper())
                openDialog();
            ASSERT_NE(page<PaymentGenericSelection>(), nullptr);
            // The focus goes to the listener's child on purpose: the keys arrive where a scan
            // normally would, and only the guard keeps them out of the cart.
            listener->child()->setFocus();
            drain();
        }
        EXPECT_TRUE(listener->isGuarding());
        // Twenty scans; their Enter at once, late (after the time-out) or missing.
        for (int scan = 0; scan < 20; ++scan) {
            type(kBarcode, 10ms);
            switch (scan % 3) {
            case 0:
                enter();
                break;
            case 1:
                advance(200ms);
                enter();
                break;
            default:
                break;
            }
            // The pause keeps a scan without Enter from running into the next one.
            advance(300ms);
        }
        if (c.keypad) {
            ASSERT_TRUE(keypad) << "the burst closed the keypad";
            EXPECT_EQ(keypad->typedText(), QStringLiteral("12150")) << "the amount as typed";
        }
        EXPECT_EQ(model().paymentState, PaymentState::type);
        EXPECT_EQ(cart().selectedCart()->cashPaymentAmount, 0.0);
        // The pauses alone last 20 x 300 ms = 6 s, yet one toast is expected. The second round
        // again finds 1 and not 2, because the first ends by advancing 4 s.
        EXPECT_EQ(toasts().count(QirHidBarcodeListener::scanRefusedMessage()), 1) << toasts().join(u'|').toStdString();
        EXPECT_EQ(lines(), 1) << "nothing reached the cart";
        // The pointer is null in the round without a keypad, so there is nothing to close.
        if (keypad)
            closeDialog(keypad);
        advance(4s);
    }
    EXPECT_TRUE(synced().isEmpty()) << "nothing was paid";
    EXPECT_TRUE(codes.isEmpty());
}

// The same barcode is scanned twice, so the only difference between refusal and a new line is
// whether the payment is open.
TEST_F(PaymentScanGuardTest, OnceThePaymentIsClosedTheScanAddsTheLine)
{
    cartOf(1215);
    ASSERT_NE(openCashKeypad(), nullptr);
    type(kBarcode, 10ms);
    enter();
    advance(1s);
    EXPECT_EQ(lines(), 1);

    // The keypad lies above the payment, so it is closed first and the types page after it.
    closeDialog(window.dialogs.topDialog()->findChild<DefaultCustomKeyboard*>());
    drain();
    page<PaymentGenericSelection>()->closePayment();
    // The scan below has to meet a closed payment, so the test waits until no dialog is left.
    ASSERT_TRUE(runUntil([this] { return window.dialogs.openDialogs().isEmpty(); }));
    listener->child()->setFocus();
    drain();
    EXPECT_TRUE(listener->isArmed());
    type(kBarcode, 10ms);
    enter();
    drain();
    EXPECT_EQ(lines(), 2);
}
