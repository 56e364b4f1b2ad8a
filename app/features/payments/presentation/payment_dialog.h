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

} // namespace zarv
