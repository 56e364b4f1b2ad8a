#pragma once

// The payments feature: the payment dialog and the one payment flow behind it. Other
// features reach it only through this header: the payment state holder and its provider
// (paymentNotifierProvider; the sale service's charge calls openForSelectedCart), the
// dialog opener for openers with a close guard of their own, the hooks the flow calls in
// other subsystems (sale upload, customer display, and the sale completion's, which the
// restaurant fills), the page registry of the payment types and the completion, the split
// view, and the QR payment handler that every QR payment (QPay, Pass orders, loan closing)
// shows its QR and polls its status with.
#include "features/payments/domain/invoice_payment.h"
#include "features/payments/domain/payment_dispatcher.h"
#include "features/payments/domain/payment_hooks.h"
#include "features/payments/domain/payment_notifier.h"
#include "features/payments/domain/payment_state.h"
#include "features/payments/domain/payment_upload.h"
#include "features/payments/domain/sale_completion_hooks.h"
#include "features/payments/presentation/payment_dialog.h"
#include "features/payments/presentation/payment_pages.h"
#include "features/payments/presentation/payment_split.h"
#include "features/payments/presentation/qr_payment_handler.h"

namespace zarv {

class ProviderScope;

/// Builds the session's payment flow and, once the payment types page is registered (a
/// dialog without it would have no way on), gives it its dialog opener and fills the
/// home's F12 and F11 hooks.
void registerPayments(ProviderScope& session);

} // namespace zarv
