#pragma once

#include "features/payments/domain/payment_notifier.h"
#include "kit/dialogs/dialog_handler.h"

namespace zarv {

class DialogRoute;
class ProviderScope;

/// Puts a new PaymentWrapper with a dialog handler of its own into a dialog that a tap
/// outside does not close, without title and inner margin: the half-screen card or the whole
/// window. `onClose` is the opener's close guard (the appointments' invoice payment); the
/// invoice fields are the opener's business. Null without a dialog service or a window.
DialogRoute* showPaymentDialog(ProviderScope& scope, PaymentDialogLayout layout, DialogHandler::CloseGuard onClose = {});

/// The completion page of the payment model as it stands (state `complete`, its processor
/// holding the stored sale) in a half-screen dialog of its own that a tap outside does not
/// close: a sale finished without the payment dialog (one an earlier run left open) prints
/// its receipt and clears its cart as any other. Null without a dialog service, a window or
/// a registered completion page.
DialogRoute* showPaymentCompletion(ProviderScope& scope);

} // namespace zarv
