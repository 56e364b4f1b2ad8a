/*
 * Opens the payment dialog, or just the completion page for a sale paid without that dialog, and
 * returns the route, or null when the dialog service, its window or the registered page is
 * missing. Both dialogs cannot be dismissed, have no title and refuse barcode scans. They differ
 * in content: a PaymentWrapper that receives the close guard, or a bare holder around the
 * registered page.
 */
#include "features/payments/presentation/payment_dialog.h"

#include "features/payments/presentation/payment_pages.h"
#include "features/payments/presentation/payment_wrapper.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/dialogs/dialog_service.h"

#include <QVBoxLayout>

namespace zarv {

DialogRoute* showPaymentDialog(ProviderScope& scope, PaymentDialogLayout layout, DialogHandler::CloseGuard onClose)
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs || !dialogs->window()) {
        logWarning(QStringLiteral("[PaymentWrapper] no dialog service: the payment dialog cannot open"));
        return nullptr;
    }
    // One handler is shared by the wrapper and the dialog options, so both work on the same
    // object.
    auto handler = std::make_shared<DialogHandler>();
    auto* wrapper = new PaymentWrapper(scope, handler, std::move(onClose));
    DialogOptions options;
    options.contentPadding = QMargins(0, 0, 0, 0);
    options.dismissible = false;
    options.handler = handler;
    options.withTitle = false;
    DialogRoute* route = layout == PaymentDialogLayout::fullScreen
                             ? dialogs->showFullscreenDialogBox(wrapper, QString(), options)
                             : dialogs->showModal(new HalfScreenDialog(QString(), wrapper, options), Barrier::blocking,
                                                  DialogTransition::frame());
    // A barcode scanned while the payment is open must not become an amount in it.
    if (route)
        route->setRefusesScans(true);
    return route;
}

DialogRoute* showPaymentCompletion(ProviderScope& scope)
{
    const auto dialogs = getIt.find<DialogService>();
    const PaymentPageFactory& page = PaymentPages::completePage();
    if (!dialogs || !dialogs->window() || !page) {
        logWarning(QStringLiteral("[PaymentWrapper] the completion of a sale paid without the payment dialog cannot show"));
        return nullptr;
    }
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("paymentCompletion"));
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    // The holder takes the role of the dialog in the context: PaymentComplete closes itself
    // through it and checks on it whether it is still shown. The state is fixed to complete, as no
    // wrapper switches pages here.
    const PaymentPageContext context{scope, holder, {}, PaymentState::complete};
    column->addWidget(page(context, holder));
    DialogOptions options;
    options.contentPadding = QMargins(0, 0, 0, 0);
    options.dismissible = false;
    options.withTitle = false;
    DialogRoute* route = dialogs->showModal(new HalfScreenDialog(QString(), holder, options), Barrier::blocking,
                                            DialogTransition::frame());
    if (route)
        route->setRefusesScans(true);
    return route;
}

} // namespace zarv
