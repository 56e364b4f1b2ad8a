#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

namespace zarv {

class PaymentUploadProcessor;

/// The states of the payment dialog. Each names the page the dialog shows through the
/// notifier's page table (PaymentNotifier::pageIndexOf); the enumeration's order plays no
/// part.
enum class PaymentState {
    noat,     ///< the cashier chooses whether the receipt is printed
    type,     ///< the cashier chooses how the customer pays
    loading,  ///< an operation is running
    complete, ///< the payment succeeded; the receipt is printed
    error,    ///< the payment failed; the processing page shows why
};

/// "noat", "type", "loading", "complete", "error".
QString toString(PaymentState state);

/// The ERP invoice paid in invoice mode, as the appointment screens hand it over.
struct TargetInvoice {
    /// The ERP invoice id.
    int id = 0;
    /// What is still due on the invoice.
    double amountResidual = 0.0;
    /// The ERP company the invoice belongs to.
    int companyId = 0;
    /// The invoice's name (its number).
    QString name{};
    /// The text of the payment memo: the invoice's note, or "Order " and the order's name.
    QString memo{};
    std::optional<QString> paymentReference{};
    /// The invoice's total, taxes included.
    double amountTotal = 0.0;
    /// The invoice's total without taxes.
    double amountUntaxed = 0.0;
    double orderAmountTotal = 0.0;
    double orderAmountUntaxed = 0.0;
    double orderAmountTax = 0.0;

    bool operator==(const TargetInvoice&) const = default;
};

/// What the cashier chose for a sale's receipt: whether it is printed ("send_to_gate" of
/// the upload) and whom the e-receipt goes to. A charge or QR order kept on disk holds it, so
/// that a sale finished at the next start goes up as the cashier asked for it.
struct ReceiptChoice {
    bool sendToGate = false;
    /// True: a private person; false: the organisation of `customerInfo`.
    bool person = true;
    /// {"is_customer": false, "reg_no", "name"} of an organisation receipt, or none.
    std::optional<nlohmann::ordered_json> customerInfo{};

    /// {"send_to_gate", "person", "customer_info"} (null without an organisation).
    nlohmann::ordered_json toJson() const;
    /// The choice of `json` as toJson writes it; a field absent or of another kind keeps its
    /// default (no printing, a private person).
    static ReceiptChoice fromJson(const nlohmann::ordered_json& json);

    bool operator==(const ReceiptChoice&) const = default;
};

/// The payment dialog's state, replaced whole on every change. The flow outlives the
/// dialog: the next opening starts from the model left behind, corrected by
/// PaymentNotifier::init.
struct PaymentStateModel {
    /// None until the first opening.
    std::optional<PaymentState> paymentState{};
    /// The page the dialog shows.
    int index = 0;
    /// True: the e-receipt goes to a private person; false: to the organisation of
    /// `customerInfo`.
    bool person = true;
    /// The answer to the print question; goes into the upload record as "send_to_gate".
    bool sendToGate = false;
    /// The organisation of an organisation receipt: {"is_customer": false, "reg_no", "name"}.
    std::optional<nlohmann::ordered_json> customerInfo{};
    /// Shown on the error page.
    std::optional<QString> errorText{};
    /// The sale upload of the running payment; its stored records are the completion
    /// page's print data.
    std::shared_ptr<PaymentUploadProcessor> processor{};
    /// An invoice is paid rather than the selected cart.
    bool isInvoicePayment = false;
    std::optional<TargetInvoice> targetInvoice{};
    /// The amount typed for an invoice payment.
    std::optional<double> invoiceEnteredAmount{};
    /// The amount registered for the invoice after success.
    std::optional<double> invoicePaidAmount{};

    /// What copyWith changes: a field given a value takes it, a field left empty keeps its
    /// value (so copyWith alone never empties a field). `clearInvoiceFields` turns invoice
    /// mode off and empties the invoice, the entered and the paid amount whatever was given
    /// for them; otherwise `clearInvoiceEnteredAmount` empties the entered amount whatever
    /// was given. Name the fields: `model.copyWith({.person = false})`.
    struct Changes {
        std::optional<PaymentState> paymentState{};
        std::optional<int> index{};
        std::optional<bool> person{};
        std::optional<bool> sendToGate{};
        std::optional<nlohmann::ordered_json> customerInfo{};
        std::optional<QString> errorText{};
        std::shared_ptr<PaymentUploadProcessor> processor{};
        std::optional<bool> isInvoicePayment{};
        std::optional<TargetInvoice> targetInvoice{};
        std::optional<double> invoiceEnteredAmount{};
        std::optional<double> invoicePaidAmount{};
        bool clearInvoiceFields = false;
        bool clearInvoiceEnteredAmount = false;
    };
    PaymentStateModel copyWith(const Changes& changes) const;

    /// The receipt fields as one choice.
    ReceiptChoice receipt() const { return {sendToGate, person, customerInfo}; }
    /// The model with the receipt fields of `choice`, the organisation emptied where it has
    /// none.
    PaymentStateModel withReceipt(const ReceiptChoice& choice) const;

    bool operator==(const PaymentStateModel&) const = default;
};

} // namespace zarv
