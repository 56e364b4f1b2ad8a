#include "features/payments/payments_feature.h"

#include "core/services/log_service.h"
#include "core/services/task_runner.h"
#include "features/payments/domain/card_payment.h"
#include "features/home/home_feature.h"
#include "features/payments/domain/sale_upload.h"
#include "features/payments/presentation/payment_complete.h"
#include "features/payments/presentation/payment_type_selection.h"
#include "shared/providers/provider_scope.h"
#include "shared/services/feature_registry.h"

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
    // Card payments on the terminal: one card flow for the notifier, as long-lived as it.
    if (!payment.hasCardOperation()) {
        auto card = std::make_shared<CardPayment>(payment);
        payment.setCardOperation([card, &payment](double amount) {
            startDetached(card->card(payment.element(), amount), QStringLiteral("[PaymentNotifier] card payment"));
        });
    }

    HomeHooks& home = homeHooks();
    home.requestNextPaymentState = [scope](QWidget* shell) {
        scope->read(paymentNotifierProvider).requestNextState(shell);
    };
    home.changeToAANReceipt = [scope] { scope->read(paymentNotifierProvider).changeToAANReceipt(); };
}

ZARV_FEATURE(payments, registerPayments)

} // namespace zarv
