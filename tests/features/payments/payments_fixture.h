#pragma once

// The payment flow over the real cart engine and store in a temporary folder: the session's
// scope with its payment notifier, the kit's dialogs and toasts on an offscreen window, a
// manual clock, and a stand-in page for the payment types (the pages of the payment
// operations register their own).

#include "features/cart/cart_fixture.h"

#include "backend/state/settings_notifier.h"
#include "features/home/home_feature.h"
#include "features/payments/payments_feature.h"
#include "features/payments/presentation/payment_wrapper.h"
#include "features/transactions/transactions_feature.h"
#include "kit/basics/qir_shortcuts.h"
#include "kit/dialogs/dialog_service.h"
#include "utilities/clock.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace zarv::test {

/// The page that stands for the payment types: a label and a close button that closes the
/// dialog, through the opener's guard when there is one.
inline QWidget* typePageStandIn(const PaymentPageContext& context, QWidget* parent)
{
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("typePageStandIn"));
    auto* column = new QVBoxLayout(page);
    column->addWidget(new QLabel(QStringLiteral("Төлбөрийн төрөл"), page));
    auto* close = new QPushButton(QStringLiteral("Хаах"), page);
    close->setObjectName(QStringLiteral("typeClose"));
    column->addWidget(close);
    QObject::connect(close, &QPushButton::clicked, page, [page] { closeDialog(page); });
    (void)context;
    return page;
}

/// An upload that holds nothing: what a payment keeps as its processor.
class HeldUpload : public PaymentUploadProcessor {
public:
    QList<TransactionSyncModel> syncedTransactions() const override { return {}; }
};

/// The manual clock, installed before the fixture's scope is built and removed after it went
/// (the payment flow's timers run on it).
struct ManualClockHolder {
    ManualClock clock;
    ScopedClock clockScope{clock};
};

/// The session's payment flow with a way into invoice mode, as the invoice payment's start
/// leaves the model before it opens the dialog with its own close guard.
class TestPaymentNotifier : public PaymentNotifier {
public:
    using PaymentNotifier::PaymentNotifier;

    void enterInvoiceMode(const TargetInvoice& invoice)
    {
        PaymentStateModel next;
        next.paymentState = PaymentState::type;
        next.index = pageIndexOf(PaymentState::type);
        next.isInvoicePayment = true;
        next.targetInvoice = invoice;
        next.invoiceEnteredAmount = invoice.amountResidual;
        setState(next);
    }
    /// What a payment operation leaves behind (a failure with its text and processor).
    void leave(PaymentStateModel model) { setState(std::move(model)); }
};

inline TargetInvoice invoiceOf(double residual)
{
    return TargetInvoice{.id = 7, .amountResidual = residual, .companyId = 1, .name = QStringLiteral("INV/7"),
                         .memo = QStringLiteral("  Order S0007 ")};
}

class PaymentsFixture : protected ManualClockHolder, public CartFixture {
protected:
    PaymentsFixture()
    {
        homeHooks() = HomeHooks{};
        paymentHooks() = PaymentHooks{};
        PaymentPages::resetForTests();
        PaymentPages::registerTypePage(typePageStandIn);
        m_payment = std::make_shared<TestPaymentNotifier>(scope);
        scope.overrideWith<PaymentNotifier>(paymentNotifierProvider, m_payment);
        getIt.registerSingleton<CartBHService>(std::shared_ptr<CartBHService>(&cart(), [](CartBHService*) {}));
    }
    ~PaymentsFixture() override
    {
        for (DialogRoute* route : window.dialogs.openDialogs())
            delete route;
        drain();
        getIt.unregister<CartBHService>();
        homeHooks() = HomeHooks{};
        paymentHooks() = PaymentHooks{};
        PaymentPages::resetForTests();
        setTransactionCardVoid(nullptr); // registerFeature() bound it to this fixture's flow
        setTransactionListOpened(nullptr);
    }

    TestPaymentNotifier& payment() { return *m_payment; }
    const PaymentStateModel& model() { return payment().state(); }

    /// The payment flow as the session registers it.
    void registerFeature() { registerPayments(scope); }

    /// A selected cart holding one line of `price`.
    void cartOf(double price)
    {
        cart().addItem(item({.pk = QStringLiteral("p%1").arg(++m_items), .price = price}));
    }
    void setHebValue(std::optional<bool> on)
    {
        PaymentConfigModel config;
        config.hebValue = on;
        scope.read(settingsNotifierProvider).setPaymentConfig(config);
    }
    void setActivity(const QString& activity)
    {
        InfoModel info;
        info.posActivity = activity;
        storePosInfo(info);
    }

    /// Lets queued work run: first frames, deletions, resumed coroutines.
    static void drain()
    {
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    void advance(std::chrono::milliseconds by)
    {
        clock.advance(std::chrono::duration_cast<std::chrono::microseconds>(by));
        drain();
    }

    QList<DialogRoute*> dialogs() const { return window.dialogs.openDialogs(); }
    PaymentWrapper* wrapper() const
    {
        DialogRoute* top = window.dialogs.topDialog();
        return top ? top->findChild<PaymentWrapper*>() : nullptr;
    }
    /// Opens the payment dialog through F12 with a cart and lets its first frame run.
    PaymentWrapper* openByF12()
    {
        payment().requestNextState();
        drain();
        DialogWindow::settle(window.dialogs.topDialog());
        drain();
        return wrapper();
    }
    /// Presses `key` where the focus is, the application's shortcut manager watching as at
    /// run time.
    void pressKey(Qt::Key key)
    {
        QirShortcutManager shortcuts;
        shortcuts.setTraceSink([](const QString&) {});
        shortcuts.install();
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, key);
        drain();
    }

private:
    std::shared_ptr<TestPaymentNotifier> m_payment;
    int m_items = 0;
};

} // namespace zarv::test
