#pragma once

#include "features/payments/domain/payment_state.h"
#include "kit/dialogs/dialog_handler.h"

#include <functional>
#include <optional>

class QWidget;

namespace zarv {

class ProviderScope;

/// What the payment dialog hands the page it builds for the current index.
struct PaymentPageContext {
    ProviderScope& scope;
    /// The dialog's context: the wrapper, inside the dialog that the page closes.
    QWidget* dialog;
    /// The opener's close guard; empty when the opener gave none (the page then closes at
    /// once from its own close button).
    DialogHandler::CloseGuard closeGuard;
    /// The payment state when the page was built.
    std::optional<PaymentState> paymentState;
};

/// Builds one page of the payment dialog; the page belongs to `parent`.
using PaymentPageFactory = std::function<QWidget*(const PaymentPageContext& context, QWidget* parent)>;

/// A page that follows the payment model while its index stays (the processing page between
/// `loading` and `error`).
class PaymentPageUpdates {
public:
    virtual ~PaymentPageUpdates() = default;
    virtual void paymentChanged(const PaymentStateModel& model) = 0;
};

/// The pages of the payment dialog that the payment operations bring: the payment types
/// (index 1) and the completion (index 3). The e-receipt question (0) and the processing
/// page (2) are the dialog's own. A page not registered shows as an empty body.
namespace PaymentPages {

void registerTypePage(PaymentPageFactory factory);
void registerCompletePage(PaymentPageFactory factory);
/// Whether the payment types are registered: without them the dialog has no way on and
/// does not open.
bool hasTypePage();
const PaymentPageFactory& typePage();
const PaymentPageFactory& completePage();
/// Forgets both (tests).
void resetForTests();

} // namespace PaymentPages

} // namespace zarv
