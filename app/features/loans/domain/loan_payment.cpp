/*
 * Turns the back-office's invoice JSON into a LoanPayment and back, and derives a loan's state
 * from its fields. One table ties each JSON key to the kind of value expected and to the member
 * that holds it; fromJson and toJson both walk that table, so a key is read and written under one
 * name. Reading is strict: a value of the wrong kind throws LoanRecordError, while an absent or
 * null one leaves its member unset. The status methods build on each other, with canPay resting on
 * lifecycleStatus and that on the returned and paid tests, and nothing is cached, so a changed
 * field counts at the next call.
 */
#include "features/loans/domain/loan_payment.h"

#include "utilities/money.h"

#include <array>
#include <variant>

namespace zarv {

namespace {

using Json = LoanPayment::Json;

// Has to agree with the member's type in the table: text goes with a QString member, number with a
// double, object and array with Json. A mismatch compiles, but std::get in fromJson then throws
// std::bad_variant_access instead of LoanRecordError. "account" is the exception, an object kept
// in a QString, and is handled before the switch.
enum class InvoiceKind { text, number, object, array };

using Member = std::variant<std::optional<QString> LoanPayment::*, std::optional<double> LoanPayment::*,
                            std::optional<Json> LoanPayment::*>;

// The table order is also the output order, because ordered_json keeps keys as they were inserted.
// A new field needs a row here and a matching array size; without a row it is neither read nor
// written.
struct InvoiceField {
    const char* key;
    InvoiceKind kind;
    Member member;
};

// The back-office's invoice object, key by key in its own order. "flag" and "account" are
// read and written by hand (any value as text; an object of which only "key" is kept).
const std::array<InvoiceField, 40> kFields{{
    {"pk", InvoiceKind::text, &LoanPayment::pk},
    {"flag", InvoiceKind::text, &LoanPayment::flag},
    {"invoice_number", InvoiceKind::text, &LoanPayment::invoiceNumber},
    {"internal_number", InvoiceKind::text, &LoanPayment::internalNumber},
    {"origin", InvoiceKind::text, &LoanPayment::origin},
    {"invoice_date", InvoiceKind::text, &LoanPayment::invoiceDate},
    {"invoice_duedate", InvoiceKind::text, &LoanPayment::invoiceDuedate},
    {"invoice_type", InvoiceKind::object, &LoanPayment::invoiceType},
    {"invoice_status", InvoiceKind::object, &LoanPayment::invoiceStatus},
    {"payment_status", InvoiceKind::text, &LoanPayment::paymentStatus},
    {"customer_id", InvoiceKind::text, &LoanPayment::customerId},
    {"customer_name", InvoiceKind::text, &LoanPayment::customerName},
    {"customer_code", InvoiceKind::text, &LoanPayment::customerCode},
    {"customer", InvoiceKind::object, &LoanPayment::customer},
    {"untaxed_amount", InvoiceKind::number, &LoanPayment::untaxedAmount},
    {"total_vat", InvoiceKind::number, &LoanPayment::totalVat},
    {"total_capital_tax", InvoiceKind::number, &LoanPayment::totalCapitalTax},
    {"taxes_amount", InvoiceKind::number, &LoanPayment::taxesAmount},
    {"total_discount", InvoiceKind::number, &LoanPayment::totalDiscount},
    {"total_amount", InvoiceKind::number, &LoanPayment::totalAmount},
    {"pre_amount", InvoiceKind::number, &LoanPayment::preAmount},
    {"total_paid", InvoiceKind::number, &LoanPayment::totalPaid},
    {"total_return_amount", InvoiceKind::number, &LoanPayment::totalReturnAmount},
    {"return_lines", InvoiceKind::array, &LoanPayment::returnLines},
    {"remaining_amount", InvoiceKind::number, &LoanPayment::remainingAmount},
    {"branch_id", InvoiceKind::text, &LoanPayment::branchId},
    {"branch_name", InvoiceKind::text, &LoanPayment::branchName},
    {"location_id", InvoiceKind::text, &LoanPayment::locationId},
    {"location_name", InvoiceKind::text, &LoanPayment::locationName},
    {"contract_number", InvoiceKind::text, &LoanPayment::contractNumber},
    {"closed_date", InvoiceKind::text, &LoanPayment::closedDate},
    {"doc_paths", InvoiceKind::array, &LoanPayment::docPaths},
    {"description", InvoiceKind::text, &LoanPayment::description},
    {"debit_account_id", InvoiceKind::text, &LoanPayment::debitAccountId},
    {"credit_account_id", InvoiceKind::text, &LoanPayment::creditAccountId},
    {"last_updated_format", InvoiceKind::text, &LoanPayment::lastUpdatedFormat},
    {"lines", InvoiceKind::array, &LoanPayment::lines},
    {"payments", InvoiceKind::array, &LoanPayment::payments},
    {"account", InvoiceKind::object, &LoanPayment::account},
    {"transaction", InvoiceKind::array, &LoanPayment::transaction},
}};

// Being noreturn, it lets callers use the value right after the check without an else. The key
// "total_amount" with "a number" gives: invoice field "total_amount" is not a number.
[[noreturn]] void wrongType(const char* key, const char* expected)
{
    throw LoanRecordError(std::string("invoice field \"") + key + "\" is not " + expected);
}

// Accepts any JSON value, so one field may come as text or as a number: "99", 99 and 99.0 all give
// "99".
QString textOf(const Json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number_integer())
        return QString::number(value.get<long long>());
    if (value.is_number_unsigned())
        return QString::number(value.get<unsigned long long>());
    // A whole double is printed without a fraction or exponent, so 99.0 equals the text "99" in
    // later comparisons. Other doubles get 17 significant digits, enough to read the same double
    // back; 1.5 stays "1.5".
    if (value.is_number_float()) {
        const double number = value.get<double>();
        return number == static_cast<double>(static_cast<long long>(number)) ? QString::number(static_cast<long long>(number))
                                                                             : QString::number(number, 'g', 17);
    }
    // Booleans, arrays, objects and null end up as their compact JSON text, so true becomes
    // "true".
    return QString::fromStdString(value.dump());
}

// Gives none for an unset object, a value that is no object, a missing key or a null. An empty
// text under the key still counts as a value.
std::optional<QString> keyText(const std::optional<Json>& object, const char* key)
{
    if (!object || !object->is_object())
        return std::nullopt;
    const auto it = object->find(key);
    if (it == object->end() || it->is_null())
        return std::nullopt;
    return textOf(*it);
}

// Never throws, unlike the checks in fromJson: a missing key, a null or a number sent as text such
// as "5" all give 0.
double numberOr0(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<double>() : 0.0;
}

} // namespace

LoanPayment LoanPayment::fromJson(const Json& json)
{
    if (!json.is_object())
        throw LoanRecordError("an invoice is not an object");
    LoanPayment loan;
    for (const InvoiceField& field : kFields) {
        const std::string key = field.key;
        const auto it = json.find(key);
        const bool absent = it == json.end() || it->is_null();
        // Comes before the skip of absent values because "account" is the one required key; every
        // other key may be missing.
        if (key == "account") {
            if (absent || !it->is_object())
                wrongType(field.key, "an object");
            const auto accountKey = it->find("key");
            // The object must be there but its "key" need not be: a missing or null one leaves the
            // account unset, and anything else that is not text is refused.
            if (accountKey != it->end() && !accountKey->is_null()) {
                if (!accountKey->is_string())
                    wrongType("account.key", "a text");
                loan.account = QString::fromStdString(accountKey->get<std::string>());
            }
            continue;
        }
        if (absent)
            continue;
        // Handled ahead of the switch, where the text kind would refuse a flag sent as the number
        // 99.
        if (key == "flag") {
            loan.flag = textOf(*it);
            continue;
        }
        // Each case checks the JSON type before it converts, so the caller sees a LoanRecordError
        // naming the key and not the JSON library's own exception.
        switch (field.kind) {
        case InvoiceKind::text:
            if (!it->is_string())
                wrongType(field.key, "a text");
            loan.*std::get<std::optional<QString> LoanPayment::*>(field.member) = QString::fromStdString(it->get<std::string>());
            break;
        case InvoiceKind::number:
            if (!it->is_number())
                wrongType(field.key, "a number");
            loan.*std::get<std::optional<double> LoanPayment::*>(field.member) = it->get<double>();
            break;
        case InvoiceKind::object:
            if (!it->is_object())
                wrongType(field.key, "an object");
            loan.*std::get<std::optional<Json> LoanPayment::*>(field.member) = *it;
            break;
        case InvoiceKind::array:
            if (!it->is_array())
                wrongType(field.key, "an array");
            // Only "lines" has its elements checked. A single element that is not an object, a
            // null included, refuses the whole invoice.
            if (key == "lines")
                for (const Json& line : *it)
                    if (!line.is_object())
                        wrongType("lines[]", "an object");
            loan.*std::get<std::optional<Json> LoanPayment::*>(field.member) = *it;
            break;
        }
    }
    return loan;
}

LoanPayment::Json LoanPayment::toJson() const
{
    Json out = Json::object();
    for (const InvoiceField& field : kFields) {
        // The visitor is compiled once per member type, and if constexpr picks the conversion:
        // QString has to become std::string for the JSON library, while doubles and Json are
        // assigned as they are.
        std::visit(
            [&](auto member) {
                const auto& value = this->*member;
                if (!value)
                    out[field.key] = nullptr;
                else if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, QString>)
                    out[field.key] = value->toStdString();
                else
                    out[field.key] = *value;
            },
            field.member);
    }
    return out;
}

// Lenient where fromJson is strict: elements that are not objects are skipped, which matters for a
// LoanPayment whose lines were set without fromJson.
QList<LoanLine> LoanPayment::loanLines() const
{
    QList<LoanLine> out;
    if (!lines || !lines->is_array())
        return out;
    for (const Json& line : *lines) {
        if (!line.is_object())
            continue;
        LoanLine l;
        if (const auto it = line.find("description"); it != line.end() && !it->is_null())
            l.description = textOf(*it);
        l.quantity = numberOr0(line, "quantity");
        l.priceUnit = numberOr0(line, "price_unit");
        l.amount = numberOr0(line, "amount");
        // Only a JSON true marks a promotion item; 1 or "true" gives false.
        const auto promo = line.find("isPromotionItem");
        l.isPromotionItem = promo != line.end() && promo->is_boolean() && promo->get<bool>();
        out.append(l);
    }
    return out;
}

std::optional<QString> LoanPayment::invoiceTypeKey() const
{
    // "value" is tried only when "key" is missing or null, so {"key": null, "value": "IN_REFUND"}
    // gives "in_refund". An empty "key" is kept and stops the search.
    std::optional<QString> key = keyText(invoiceType, "key");
    if (!key)
        key = keyText(invoiceType, "value");
    if (!key)
        return std::nullopt;
    return key->toLower();
}

// Any one of the five signs is enough, and they are tried in turn. Unset fields never match, so a
// loan without any of them is not returned.
bool LoanPayment::isCancelledOrReturned() const
{
    const double returned = totalReturnAmount.value_or(0.0);
    // The almostZero test keeps a rounding remainder in the returned amount from marking the loan
    // as returned.
    if (returned > 0 && !almostZero(returned))
        return true;
    if (returnLines && returnLines->is_array() && !returnLines->empty())
        return true;
    if (flag == QStringLiteral("99"))
        return true;
    if (invoiceTypeKey() == QStringLiteral("in_refund"))
        return true;
    if (const std::optional<QString> status = keyText(invoiceStatus, "key")) {
        static const QStringList words{QStringLiteral("returned"), QStringLiteral("cancel"),   QStringLiteral("cancelled"),
                                       QStringLiteral("canceled"), QStringLiteral("reject"),   QStringLiteral("rejected"),
                                       QStringLiteral("refund"),   QStringLiteral("in_refund")};
        // The status is lower-cased first because the words are stored in lower case; "Cancelled"
        // matches, while a longer text that merely contains a word does not.
        if (words.contains(status->toLower()))
            return true;
    }
    return false;
}

// A returned loan is never fully paid, even with nothing left to pay. Otherwise the status "paid",
// in exactly that case, wins over a remaining amount.
bool LoanPayment::isFullyPaid() const
{
    if (isCancelledOrReturned())
        return false;
    if (paymentStatus == QStringLiteral("paid"))
        return true;
    // An absent remaining amount reads as 0, so such a loan counts as paid unless it was returned.
    // An overpaid loan, with a negative remainder, counts as paid too.
    const double left = remaining();
    return left <= 0 || almostZero(left);
}

LoanLifecycleStatus LoanPayment::lifecycleStatus() const
{
    if (isCancelledOrReturned())
        return LoanLifecycleStatus::cancelledOrReturned;
    if (isFullyPaid())
        return LoanLifecycleStatus::fullyPaid;
    return LoanLifecycleStatus::open;
}

// With 5000 left and no sign of return, the loan can be paid; with the same 5000 but the payment
// status "paid" it cannot, because the lifecycle is then fullyPaid.
bool LoanPayment::canPay() const
{
    const double left = remaining();
    return lifecycleStatus() == LoanLifecycleStatus::open && left > 0 && !almostZero(left);
}

} // namespace zarv
