/*
 * Names the payment states, derives changed copies of the dialog's model, and writes and reads the
 * receipt choice as JSON. Both copy functions leave the model they are called on untouched and
 * return a new one, which the notifier then sets whole. copyWith merges field by field, so a field
 * left empty means "keep", while withReceipt overwrites its three fields outright.
 */
#include "features/payments/domain/payment_state.h"

namespace zarv {

QString toString(PaymentState state)
{
    switch (state) {
    case PaymentState::noat: return QStringLiteral("noat");
    case PaymentState::type: return QStringLiteral("type");
    case PaymentState::loading: return QStringLiteral("loading");
    case PaymentState::complete: return QStringLiteral("complete");
    case PaymentState::error: return QStringLiteral("error");
    }
    return QStringLiteral("unknown");
}

namespace {

/// A given value replaces the field; none keeps it.
template<typename T>
void take(T& field, const std::optional<T>& given)
{
    if (given)
        field = *given;
}
// The take above cannot match a field that is itself optional: T would be deduced differently from
// the field and from the given value.
template<typename T>
void take(std::optional<T>& field, const std::optional<T>& given)
{
    if (given)
        field = given;
}

} // namespace

PaymentStateModel PaymentStateModel::copyWith(const Changes& changes) const
{
    PaymentStateModel next = *this;
    take(next.paymentState, changes.paymentState);
    take(next.index, changes.index);
    take(next.person, changes.person);
    take(next.sendToGate, changes.sendToGate);
    take(next.customerInfo, changes.customerInfo);
    take(next.errorText, changes.errorText);
    // Null means "keep", so copyWith cannot remove a processor.
    if (changes.processor)
        next.processor = changes.processor;
    take(next.isInvoicePayment, changes.isInvoicePayment);
    take(next.targetInvoice, changes.targetInvoice);
    take(next.invoiceEnteredAmount, changes.invoiceEnteredAmount);
    take(next.invoicePaidAmount, changes.invoicePaidAmount);
    // Runs after the takes, so clearing wins: an entered amount of 50 given together with
    // clearInvoiceFields still ends as none.
    if (changes.clearInvoiceFields) {
        next.isInvoicePayment = false;
        next.targetInvoice.reset();
        next.invoiceEnteredAmount.reset();
        next.invoicePaidAmount.reset();
    } else if (changes.clearInvoiceEnteredAmount) {
        next.invoiceEnteredAmount.reset();
    }
    return next;
}

PaymentStateModel PaymentStateModel::withReceipt(const ReceiptChoice& choice) const
{
    PaymentStateModel next = *this;
    next.sendToGate = choice.sendToGate;
    next.person = choice.person;
    next.customerInfo = choice.customerInfo;
    return next;
}

nlohmann::ordered_json ReceiptChoice::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["send_to_gate"] = sendToGate;
    json["person"] = person;
    // No organisation is written as JSON null, which fromJson's is_object check reads back as
    // none.
    json["customer_info"] = customerInfo ? *customerInfo : nlohmann::ordered_json();
    return json;
}

ReceiptChoice ReceiptChoice::fromJson(const nlohmann::ordered_json& json)
{
    ReceiptChoice choice;
    if (!json.is_object())
        return choice;
    if (const auto it = json.find("send_to_gate"); it != json.end() && it->is_boolean())
        choice.sendToGate = it->get<bool>();
    if (const auto it = json.find("person"); it != json.end() && it->is_boolean())
        choice.person = it->get<bool>();
    if (const auto it = json.find("customer_info"); it != json.end() && it->is_object())
        choice.customerInfo = *it;
    return choice;
}

} // namespace zarv
