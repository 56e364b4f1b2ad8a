#include "features/payments/payments_feature.h"

#include "features/authentication/authentication_feature.h"
#include "features/home/home_feature.h"
#include "features/payments/domain/bank_transfer_payment.h"
#include "features/payments/domain/card_payment.h"
#include "features/payments/domain/card_settlement.h"
#include "features/payments/domain/invoice_payment.h"
#include "features/payments/domain/kept_qr_orders.h"
#include "features/payments/domain/mpm_payment.h"
#include "features/payments/domain/qpay_payment.h"
#include "features/payments/domain/sale_completion_hooks.h"
#include "features/payments/domain/sale_upload.h"
#include "features/payments/presentation/invoice_keypads.h"
#include "features/payments/presentation/invoice_payment_complete.h"
#include "features/payments/presentation/other_payment_types.h"
#include "features/payments/presentation/payment_complete.h"
#include "features/payments/presentation/payment_dialog.h"
#include "features/payments/presentation/payment_type_selection.h"
#include "features/payments/presentation/sale_receipt_print.h"
#include "features/transactions/transactions_feature.h"
#include "foundation/log/log_service.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/task_runner.h"
#include "kit/navigation/feature_registry.h"

namespace zarv {

void registerPayments(ProviderScope& session)
{
    PaymentNotifier& payment = session.read(paymentNotifierProvider);
    // The pages of the payment operations (PaymentPages) are registered above this line.
    // The cash, card and loan entries with the completion and the sale upload they use; a
    // page registered before (a stand-in) keeps its place, and nothing of these comes then.
    if (!PaymentPages::hasTypePage()) {
        PaymentPages::registerTypePage(createPaymentTypePage);
        PaymentPages::registerCompletePage(createPaymentCompletePage);
        if (!paymentHooks().createUploadProcessor)
            paymentHooks().createUploadProcessor = createSaleUpload;
    }
    if (!PaymentPages::hasTypePage()) {
        logInfo(QStringLiteral("[Payments] the payment types page is not part of this build: the payment dialog "
                               "stays closed"));
        return;
    }
    // The session scope lives as long as the process, and with it the notifier.
    ProviderScope* scope = &session;
    payment.setDialogOpener([scope](PaymentDialogLayout layout) { showPaymentDialog(*scope, layout); });
    payment.setCompletionOpener([scope] { return showPaymentCompletion(*scope) != nullptr; });
    installCardSettlement(); // the bank "05" settlement of the shift close
    // Invoice mode: cash on the invoice and the end of every invoice payment.
    auto invoice = std::make_shared<InvoicePayment>(payment);
    invoice->setCollector(invoice->defaultCollector());
    payment.setInvoiceCashOperation([invoice](QPointer<QWidget> element, std::optional<double> payAmount) {
        return invoice->cash(std::move(element), payAmount);
    });
    const InvoicePaymentStep invoiceStep = [invoice](QString method, std::optional<double> registerAmount) {
        return invoice->invoiceStep(std::move(method), registerAmount);
    };
    installInvoicePayment(invoice);
    // Every sale's upload carries the card terminal's state as the sign-in's health check
    // left it.
    saleCompletionHooks().terminalState = [scope] {
        const EPosSdkState& epos = scope->read(eposSdkNotifierProvider).state();
        return EposTerminalState{epos.hasEpos, epos.healthCheckResponse};
    };
    if (!saleCompletionHooks().invoiceCompletePage) {
        saleCompletionHooks().invoiceCompletePage = [scope](QWidget* dialog, QWidget* parent) -> QWidget* {
            return new InvoicePaymentComplete(*scope, dialog, parent);
        };
    }

    // Card payments on the terminal: one card flow for the notifier, as long-lived as it.
    // A card sale taken back on the sales list is voided on the terminal by the same flow.
    auto card = std::make_shared<CardPayment>(payment);
    if (!payment.hasCardOperation()) {
        payment.setCardOperation([card, invoice, &payment](double amount) {
            if (payment.state().isInvoicePayment)
                startDetached(invoice->card(payment.element(), amount), QStringLiteral("[PaymentNotifier] invoice card payment"));
            else
                startDetached(card->card(payment.element(), amount), QStringLiteral("[PaymentNotifier] card payment"));
        });
    }
    // A cart whose card answer was lost is paid otherwise only once the cashier has said
    // whether the terminal charged.
    payment.setLostCardReplyGuard([card, &payment](QPointer<QWidget> element) -> QCoro::Task<bool> {
        auto resolving = card->resolveLostReply(element, true);
        const CardPayment::LostReplyResolution resolution = co_await resolving;
        if (resolution == CardPayment::LostReplyResolution::open && payment.state().paymentState == PaymentState::loading)
            payment.next(PaymentState::type);
        co_return resolution == CardPayment::LostReplyResolution::cleared;
    });
    setTransactionCardVoid(
        [card](QString traceNo, QString dbRefNo) { return card->cardVoid(std::move(traceNo), std::move(dbRefNo)); });

    // QR orders whose outcome nobody saw (QPay invoices, Pass and DiGi-Pay orders): looked up
    // at their provider when the payment opens for their cart, when the sales list opens and
    // at the start.
    auto keptOrders = std::make_shared<KeptQrOrderCheck>(payment);
    setTransactionListOpened([keptOrders] {
        startDetached(keptOrders->run(), QStringLiteral("[Payments] the kept QR orders"));
    });

    // The other payment types (QPay, Pass and DiGi-Pay, bank transfer) at the foot of the
    // payment types page, with their flows as long-lived as the notifier.
    if (!saleCompletionHooks().otherTypesPanel) {
        OtherPaymentFlows flows{std::make_shared<QpayPayment>(payment), std::make_shared<MpmPayment>(payment),
                                      std::make_shared<BankTransferPayment>(payment)};
        flows.keptOrders = keptOrders;
        flows.qpay->setInvoiceStep(invoiceStep);
        flows.mpm->setInvoiceStep(invoiceStep);
        flows.transfer->setInvoiceStep(invoiceStep);
        flows.invoiceQpay = [scope, qpay = flows.qpay](QPointer<QWidget>) -> QCoro::Task<> {
            openInvoiceQpayAmountDialog(*scope, qpay);
            co_return;
        };
        saleCompletionHooks().otherTypesPanel = [scope, flows](QWidget* dialog, QWidget* parent) -> QWidget* {
            return new PaymentTypeOther(*scope, dialog, flows, parent);
        };
    }

    HomeHooks& home = homeHooks();
    home.requestNextPaymentState = [scope](QWidget* shell) {
        scope->read(paymentNotifierProvider).requestNextState(shell);
    };
    home.changeToAANReceipt = [scope] { scope->read(paymentNotifierProvider).changeToAANReceipt(); };
    // What an earlier run left open: sales whose upload never answered, receipts owed, card
    // charges without a recorded sale, then QR orders whose outcome nobody saw.
    home.resumeOpenPayments = [scope, card, keptOrders] {
        startDetached(
            [](ProviderScope* session, std::shared_ptr<CardPayment> charges, std::shared_ptr<KeptQrOrderCheck> orders) -> QCoro::Task<> {
                co_await resumeInterruptedSales(*session);
                co_await SaleReceiptPrint::printOwedReceipts(*session);
                co_await charges->resumeChargesInProgress();
                co_await orders->run();
            }(scope, card, keptOrders),
            QStringLiteral("[Payments] the open payments of an earlier run"));
    };
}

ZARV_FEATURE(payments, registerPayments)

} // namespace zarv
