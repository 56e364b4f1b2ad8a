/*
 * Carries an invoice payment from the chosen method to its registration at the back-office, and
 * keeps taken money in the local store until the result is known. Cash, card and the other methods
 * meet in finalizeInvoicePayment, which limits the amount, stores collected money and hands over
 * to registerPayment. A single store key holds the pending payment, so a terminal charge without
 * an answer is settled before a new payment starts. registerAgain resumes from that record, after
 * a restart too. A confirmed registration drops it, writes a local sale record and moves the state
 * to complete.
 */
#include "features/payments/domain/invoice_payment.h"

#include "backend/domain/pos_service.h"
#include "backend/domain/user_service.h"
#include "backend/network/api_service.h"
#include "backend/network/backoffice_writes.h"
#include "backend/settings/settings_keys.h"
#include "backend/storage/storage_service.h"
#include "backend/upload/txn_notifier.h"
#include "features/payments/domain/card_payment.h"
#include "features/payments/domain/payment_hooks.h"
#include "features/payments/domain/payment_notifier.h"
#include "features/payments/domain/terminal_transaction_base.h"
#include "foundation/log/log_service.h"
#include "foundation/log/shown_failure.h"
#include "foundation/runtime/hook_tables.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/store/hive_manager.h"
#include "kit/dialogs/manager_auth_dialog.h"
#include "utilities/clock.h"
#include "utilities/format.h"
#include "utilities/money.h"

#include <QStringList>

#include <cmath>
#include <stdexcept>

namespace zarv {

using Json = nlohmann::ordered_json;

namespace {

const QString kNoInvoice = QStringLiteral("Invoice мэдээлэл олдсонгүй");
// One cent of tolerance, used both for the upper limit of a payment and for deciding whether the
// amount due has fallen by it.
constexpr double kLimitSlack = 0.01;

// Tax parts keep eight decimals: 1000 / 1.1 becomes 909.09090909.
double parts(double value)
{
    return roundHalfAwayFromZero(value, 8);
}

// The pointer turns null when the widget is destroyed, and the message is then dropped.
void errorToast(const QPointer<QWidget>& element, const QString& message)
{
    if (element)
        paymentErrorToast(message);
}

// The whole invoice is written, not just its id, so that a kept payment can be registered and
// recorded after a restart, when no invoice is loaded. A missing payment reference is written as
// null, which keeps it apart from an empty one when read back.
Json targetToJson(const TargetInvoice& invoice)
{
    Json json = Json::object();
    json["id"] = invoice.id;
    json["amount_residual"] = invoice.amountResidual;
    json["company_id"] = invoice.companyId;
    json["name"] = invoice.name.toStdString();
    json["memo"] = invoice.memo.toStdString();
    json["payment_reference"] = invoice.paymentReference ? Json(invoice.paymentReference->toStdString()) : Json();
    json["amount_total"] = invoice.amountTotal;
    json["amount_untaxed"] = invoice.amountUntaxed;
    json["order_amount_total"] = invoice.orderAmountTotal;
    json["order_amount_untaxed"] = invoice.orderAmountUntaxed;
    json["order_amount_tax"] = invoice.orderAmountTax;
    return json;
}

// A missing key, a null and a value that is not text all give an empty string.
QString textOf(const Json& json, const char* key)
{
    const auto it = json.find(key);
    return it != json.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// The counterpart of targetToJson. Amounts go through asDouble, so a missing or null amount reads
// as 0 and does not make the whole record unreadable.
TargetInvoice targetFromJson(const Json& json)
{
    TargetInvoice invoice;
    invoice.id = json.value("id", 0);
    invoice.amountResidual = asDouble(json.value("amount_residual", Json()));
    invoice.companyId = json.value("company_id", 0);
    invoice.name = textOf(json, "name");
    invoice.memo = textOf(json, "memo");
    if (json.contains("payment_reference") && json["payment_reference"].is_string())
        invoice.paymentReference = textOf(json, "payment_reference");
    invoice.amountTotal = asDouble(json.value("amount_total", Json()));
    invoice.amountUntaxed = asDouble(json.value("amount_untaxed", Json()));
    invoice.orderAmountTotal = asDouble(json.value("order_amount_total", Json()));
    invoice.orderAmountUntaxed = asDouble(json.value("order_amount_untaxed", Json()));
    invoice.orderAmountTax = asDouble(json.value("order_amount_tax", Json()));
    return invoice;
}

// There is one key for all pending payments, so writing replaces what was kept. Callers either
// know the place is free or are updating the same payment. False covers both a missing storage
// service and a failed write, and the caller must not go on as if the payment were kept.
QCoro::Task<bool> storePending(const PendingInvoicePayment& pending)
{
    const auto storage = getIt.find<StorageService>();
    if (!storage)
        co_return false;
    std::vector<std::pair<BoxKey, Value>> puts;
    puts.emplace_back(BoxKey(QString::fromLatin1(PendingInvoicePayment::kPendingKey)),
                      Value(QString::fromStdString(pending.toJson().dump())));
    const StoreStatus status = co_await HiveManager::setKeyValues(storage->configBox(), std::move(puts), {});
    co_return status.ok();
}

// Without a storage service this does nothing, and the outcome of the delete is not reported.
QCoro::Task<> dropPending()
{
    if (const auto storage = getIt.find<StorageService>())
        co_await HiveManager::deleteKeyValue(storage->configBox(), BoxKey(QString::fromLatin1(PendingInvoicePayment::kPendingKey)));
}

// Empty when nobody is signed in or the user has no name.
QString cashierName()
{
    if (const auto users = getIt.find<UserService>())
        if (const std::optional<UserModel> user = users->currentUser())
            return user->name.value_or(QString());
    return QString();
}

} // namespace

// ---- Texts and rules -----------------------------------------------------------------------

QString invoicePaymentMethodLabel(const QString& method)
{
    // A method outside this list is shown by its own name, so a new one still gives a readable, if
    // untranslated, label.
    if (method == QLatin1String("cash"))
        return QStringLiteral("Бэлнээр");
    if (method == QLatin1String("card"))
        return QStringLiteral("Картаар");
    if (method == QLatin1String("qpay"))
        return QStringLiteral("QPay");
    if (method == QLatin1String("mpm"))
        return QStringLiteral("MPM");
    if (method == QLatin1String("mpm_order"))
        return QStringLiteral("Pass/DiGi-Pay");
    if (method == QLatin1String("bank_transfer"))
        return QStringLiteral("Шилжүүлэг");
    return method;
}

QString invoicePaymentTypeCode(const QString& method)
{
    // The table's codes are the method names in upper case, "other_card" included.
    return method.toUpper();
}

// For method "card", memo "May" and reference "R7" this gives "[CARD] Төлбөрийн дугаар: R7 — May";
// without a reference it gives "[CARD] May". A reference of nothing but spaces counts as none.
QString invoicePaymentMemo(const TargetInvoice& invoice, const QString& method)
{
    const QString code = invoicePaymentTypeCode(method);
    const QString reference = invoice.paymentReference.value_or(QString()).trimmed();
    if (!reference.isEmpty())
        return QStringLiteral("[") + code + QStringLiteral("] Төлбөрийн дугаар: ") + reference + QStringLiteral(" — ") + invoice.memo;
    return QStringLiteral("[") + code + QStringLiteral("] ") + invoice.memo;
}

// Takes {"result": {...}} to its inner object and leaves a reply without such an object as it is.
// A reply that is no object becomes an empty one, because callers use value() on the result and
// that throws on other types.
Json unwrapJsonRpcResultMap(const Json& reply)
{
    if (reply.is_object() && reply.contains("result") && reply["result"].is_object())
        return reply["result"];
    return reply.is_object() ? reply : Json::object();
}

// The receipt comes in two shapes: nested under "vatps", which is tried first, or flat, recognised
// by at least one of three of its keys. Without either there is no receipt, and the tax has to be
// derived from the invoice.
std::optional<Json> extractVatpsFromInvoiceResponse(const Json& map)
{
    if (!map.is_object() || map.empty())
        return std::nullopt;
    if (map.contains("vatps") && map["vatps"].is_object())
        return map["vatps"];
    if (map.contains("billId") || map.contains("qrcode") || map.contains("total_vat"))
        return map;
    return std::nullopt;
}

// Reads a number or numeric text, so 12.5 and " 12.5 " give the same. Null, other types,
// unreadable text and texts such as "inf" or "nan" give 0, which keeps non-finite values read from
// text out of the sums.
double asDouble(const Json& value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string()) {
        bool ok = false;
        const double read = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
        return ok && std::isfinite(read) ? read : 0.0;
    }
    return 0.0;
}

// Tries the sources from the most to the least exact: the receipt's own totals, the invoice's
// untaxed share, an order without tax, the order's untaxed share, and last the VAT rate. The split
// is for the amount being paid, which may be a part of the invoice. City tax is known from the
// receipt alone and is 0 on the other paths.
InvoiceTaxSplit deriveInvoiceRecordTax(const TargetInvoice& invoice, const std::optional<Json>& vatps, double amount,
                                       std::optional<double> vatRate)
{
    constexpr double eps = 0.001;
    if (vatps && vatps->is_object()) {
        const double vat = asDouble(vatps->value("total_vat", Json()));
        const double noTax = asDouble(vatps->value("total_no_tax", Json()));
        const double city = asDouble(vatps->value("total_city_tax", Json()));
        // A receipt with all three totals at zero counts as giving no split, and the next source
        // is tried. Totals that are given are used as they stand, not scaled to the amount.
        if (std::abs(vat) > eps || std::abs(noTax) > eps || std::abs(city) > eps)
            return {.cityTax = parts(city), .noTax = parts(noTax), .vat = parts(vat)};
    }
    // Paying 550 on an invoice of 1100 with 1000 untaxed gives 500 without tax and 50 VAT. Both
    // callers have checked that the total is above zero. The checks let the untaxed sum exceed the
    // total by a hair, which would make the VAT slightly negative, hence the lower bound of 0.
    const auto byRatio = [amount](double untaxed, double total) {
        const double noTax = parts(amount * untaxed / total);
        return InvoiceTaxSplit{.cityTax = 0.0, .noTax = noTax, .vat = std::max(0.0, parts(amount - noTax))};
    };
    // An untaxed sum of 0 is treated as not filled in, so it falls through to the order's figures
    // and does not turn the whole payment into VAT.
    if (invoice.amountTotal > eps && invoice.amountUntaxed >= -eps && invoice.amountUntaxed <= invoice.amountTotal + eps
        && invoice.amountUntaxed > eps)
        return byRatio(invoice.amountUntaxed, invoice.amountTotal);
    // An order that has a total but no tax is untaxed, so the full amount goes to the part without
    // tax. This must come before the ratio, which needs a filled-in untaxed sum to reach the same
    // result.
    if (invoice.orderAmountTotal > eps && std::abs(invoice.orderAmountTax) < eps)
        return {.cityTax = 0.0, .noTax = parts(amount), .vat = 0.0};
    if (invoice.orderAmountTotal > eps && invoice.orderAmountUntaxed >= -eps
        && invoice.orderAmountUntaxed <= invoice.orderAmountTotal + eps)
        return byRatio(invoice.orderAmountUntaxed, invoice.orderAmountTotal);
    // The last resort takes the VAT out of a price that includes it: 1100 at 10 percent gives 1000
    // and 100. The 10 stands in for a missing rate; a given rate of 0 is respected and leaves no
    // VAT.
    const double rate = vatRate.value_or(10.0);
    const double noTax = parts(amount / (1.0 + rate / 100.0));
    return {.cityTax = 0.0, .noTax = noTax, .vat = parts(amount - noTax)};
}

// Presents the payment as a sale with one line and one payment line, which stand for the invoice
// and not for its goods. It reads nothing but its input and the clock. The receipt block is
// returned beside the record because the caller needs it in raw form for storing.
std::pair<TransactionSyncModel, std::optional<Json>> invoicePaymentRecord(const InvoiceRecordInput& input)
{
    const TargetInvoice& invoice = input.invoice;
    const std::optional<Json> vatps = extractVatpsFromInvoiceResponse(unwrapJsonRpcResultMap(input.reply));
    const QString name = invoice.name.trimmed();
    // An invoice without a name is called by its number, "INV42" for id 42. The label also stands
    // in as bill number when there is no payment reference.
    const QString label = name.isEmpty() ? QStringLiteral("INV") + QString::number(invoice.id) : name;
    const QString reference = invoice.paymentReference.value_or(QString()).trimmed();
    const QString billNo = reference.isEmpty() ? label : reference;
    const InvoiceTaxSplit tax =
        deriveInvoiceRecordTax(invoice, vatps, input.amount, input.info ? std::optional<double>(input.info->vatRate) : std::nullopt);
    const double amount = input.amount;

    LinesModel line;
    line.code = QStringLiteral("INV") + QString::number(invoice.id);
    line.name = QStringLiteral("Нэхэмжлэх: ") + label;
    line.quantity = 1.0;
    // Unit prices are without tax and total prices with it: a payment of 1100 at 10 percent has a
    // unit price of 1000, VAT of 100 and a total of 1100.
    line.unitPrice = tax.noTax;
    line.unitPriceUnDiscounted = tax.noTax;
    line.totalPrice = amount;
    line.totalPriceUndiscounted = amount;
    line.vat = tax.vat;
    line.capitalTax = tax.cityTax;
    line.discountAmount = 0.0;

    PaymentLinesModel payment;
    payment.amount = amount;
    payment.paymentMethod = invoicePaymentMethodLabel(input.method);
    payment.dbRefNo = billNo;
    payment.reference = label;

    // Read once, so that the date and the return code name the same moment.
    const DateTime now = Clock::instance().now();
    TransactionSyncModel record;
    record.date = Format::format(now);
    record.billNo = billNo;
    record.uniqueBillNo = billNo;
    // Several part payments of one invoice share its bill number. The milliseconds at the end tell
    // their records apart.
    record.returnCode = QStringLiteral("INV-%1-%2").arg(invoice.id).arg(now.millisecondsSinceEpoch());
    record.inventoryPosUser = input.cashierName;
    record.description = invoicePaymentMemo(invoice, input.method);
    record.itemCount = 1.0;
    record.transactionType = QStringLiteral("SALE");
    record.total = amount;
    record.totalPaid = amount;
    record.totalVat = tax.vat;
    record.totalNoTax = tax.noTax;
    record.totalCapitalTax = tax.cityTax;
    // Cash and card have sums of their own. The other methods leave both at 0 and appear through
    // the payment line's label.
    record.cashPaid = input.method == QLatin1String("cash") ? amount : 0.0;
    record.cardPaid = input.method == QLatin1String("card") ? amount : 0.0;
    record.loanPaid = 0.0;
    record.bonusPaid = 0.0;
    record.change = 0.0;
    record.vatpsBillType = Number(input.person ? 1 : 3);
    QString customerNo;
    if (!input.person && input.customerInfo && input.customerInfo->is_object() && input.customerInfo->contains("reg_no")) {
        // The register number may arrive as text or as a number, and 1234567 becomes "1234567"
        // either way. Null is handled separately because dump() would write the word "null" into
        // the customer number.
        const Json& regNo = (*input.customerInfo)["reg_no"];
        customerNo = regNo.is_string() ? QString::fromStdString(regNo.get<std::string>())
                     : regNo.is_null() ? QString()
                                       : QString::fromStdString(regNo.dump());
    }
    record.vatpsCustomerNo = customerNo;
    record.vatpsTaxType = Number(1);
    record.sendToGate = true;
    if (input.info) {
        record.shiftIndex = Number(input.info->shiftIndex);
        record.shiftDate = input.info->shiftDate;
    }
    record.lines = QList<LinesModel>{line};
    record.paymentLines = QList<PaymentLinesModel>{payment};
    if (vatps) {
        // A receipt block that cannot be read costs the record its receipt, not the record itself.
        if (auto ebarimt = TxnEbarimtModel::fromJson(*vatps))
            record.ebarimt = std::move(ebarimt).value();
        else
            logWarning(QStringLiteral("[finalizeInvoicePayment] unreadable e-receipt block: ") + ebarimt.error().message);
    }
    return {std::move(record), vatps};
}

// ---- The payment kept until registered -----------------------------------------------------

Json PendingInvoicePayment::toJson() const
{
    Json json = Json::object();
    json["method"] = method.toStdString();
    json["amount"] = amount;
    json["invoice"] = targetToJson(invoice);
    json["references"] = references;
    json["outcome_unknown"] = outcomeUnknown;
    // The mark is written when set and left out otherwise; fromJson reads a missing mark as false.
    if (chargeUnconfirmed)
        json["charge_unconfirmed"] = true;
    return json;
}

std::optional<PendingInvoicePayment> PendingInvoicePayment::fromJson(const Json& json)
{
    // Without an invoice object and a method there is nothing to register, so such a record counts
    // as none. The remaining fields have defaults. Text that failed to parse is no object either
    // and ends here too.
    if (!json.is_object() || !json.contains("invoice") || !json["invoice"].is_object() || !json.contains("method"))
        return std::nullopt;
    PendingInvoicePayment pending;
    pending.method = textOf(json, "method");
    pending.amount = asDouble(json.value("amount", Json()));
    pending.invoice = targetFromJson(json["invoice"]);
    pending.references = json.value("references", Json::object());
    pending.outcomeUnknown = json.value("outcome_unknown", false);
    pending.chargeUnconfirmed = json.value("charge_unconfirmed", false);
    return pending;
}

// Reads the store anew on each call, which makes the store the one source of truth across awaits
// and restarts. Callers that need a stable picture hold on to the returned copy.
std::optional<PendingInvoicePayment> storedPendingInvoicePayment()
{
    const auto storage = getIt.find<StorageService>();
    if (!storage)
        return std::nullopt;
    const std::optional<Value> value =
        HiveManager::getKeyValue(storage->configBox(), BoxKey(QString::fromLatin1(PendingInvoicePayment::kPendingKey)));
    if (!value || value->kind() != ValueKind::text)
        return std::nullopt;
    // Parsing without exceptions gives a discarded value for broken text, which fromJson turns
    // into an empty result.
    const Json json = Json::parse(value->toText().toStdString(), nullptr, false);
    return PendingInvoicePayment::fromJson(json);
}

QString invoiceAmountLimitText(double due)
{
    return QStringLiteral("Нэхэмжлэхийн дүн хэтэрсэн. Дээд: ") + QString::number(roundHalfAwayFromZero(due, 2), 'f', 2)
           + QStringLiteral("₮");
}

QString registerAgainLabel()
{
    return QStringLiteral("Дахин бүртгэх");
}

QString registerAgainAfterTimeoutWarning()
{
    return QStringLiteral("Өмнөх бүртгэлийн хариу ирээгүй: төлбөр ERP-д бүртгэгдсэн байж магадгүй. ERP-д шалгаад дахин дарж бүртгэнэ үү.");
}

QString pendingRegistrationFirstText()
{
    return QStringLiteral("Бүртгэгдээгүй төлбөр байна. Эхлээд \"Дахин бүртгэх\"-ээр бүртгэнэ үү.");
}

// True means the caller must stop; the error state and its text are already set. It refuses on
// whatever is kept, unconfirmed charges included, so settleUnconfirmedCharge has to run first or
// the cashier would be told to register a charge that may not have been taken.
bool InvoicePayment::refuseWhilePending()
{
    const std::optional<PendingInvoicePayment> kept = storedPendingInvoicePayment();
    if (!kept)
        return false;
    // A second taken payment would replace the kept one in the store.
    logError(QStringLiteral("❌ [PaymentNotifier] a taken %1 payment of %2 on invoice %3 is not registered yet")
                 .arg(kept->method, QString::number(kept->amount, 'f', 2))
                 .arg(kept->invoice.id));
    fail(pendingRegistrationFirstText());
    return true;
}

QString moneyReceivedNotRegisteredText(const QString& reason)
{
    return QStringLiteral("Төлбөр хүлээн авсан боловч нэхэмжлэхэд бүртгэгдээгүй: ") + reason;
}

QString invoicePaymentNotKeptText()
{
    return QStringLiteral("Төлбөр авагдсан боловч хадгалж чадсангүй, нэхэмжлэхэд бүртгэсэнгүй. Менежерт мэдэгдэнэ үү.");
}

// ---- A terminal payment whose answer was lost ------------------------------------------------

InvoicePayment::InvoicePayment(PaymentNotifier& payment, PaymentProcessor::StrategyFactory factory)
    : m_payment(payment), m_factory(std::move(factory)), m_question([] { return askAboutALostAnswer(cardLostReplyQuestion()); }),
      m_managerCheck([] { return showManagerAuthDialog(); })
{
}

// Writes the charge as unconfirmed, before it is known whether the terminal will take it. On false
// nothing may be sent, because a lost answer would then leave no trace; the error is already
// shown. Needs a target invoice, and a store without another kept payment, which this write would
// replace.
QCoro::Task<bool> InvoicePayment::keepBeforeTheTerminal(const QString& method, double amount)
{
    PendingInvoicePayment pending{.method = method, .amount = amount, .invoice = *m_payment.state().targetInvoice,
                                  .chargeUnconfirmed = true};
    if (co_await storePending(pending))
        co_return true;
    logError(QStringLiteral("❌ [PaymentNotifier] the invoice %1 payment could not be kept; nothing was sent").arg(method));
    paymentErrorToast(cardChargeNotKeptMessage());
    fail(cardChargeNotKeptMessage());
    co_return false;
}

// Called for an answer that is not a success. True means the outcome is unknown, the record stays
// and the error state is set. False means the terminal definitely refused, so the record is
// dropped and the caller shows the reason itself.
QCoro::Task<bool> InvoicePayment::settleTerminalFailure(const PaymentProcessResponse& answer)
{
    if (answer.outcomeUnknown) {
        const std::optional<PendingInvoicePayment> kept = storedPendingInvoicePayment();
        logError(QStringLiteral("❌ [PaymentNotifier] the terminal's answer to the invoice %1 payment of %2 was lost; it stays kept")
                     .arg(kept ? kept->method : QString(), kept ? QString::number(kept->amount, 'f', 2) : QString()));
        fail(cardReplyLostMessage());
        co_return true;
    }
    co_await dropPending();
    co_return false;
}

// True lets the caller go on: there was no unconfirmed charge, or it was found not to have been
// taken. False stops the caller, with the state already set. The cashier's answer decides between
// dropping the record and registering it, and in both cases a manager has to confirm.
QCoro::Task<bool> InvoicePayment::settleUnconfirmedCharge()
{
    const std::optional<PendingInvoicePayment> kept = storedPendingInvoicePayment();
    if (!kept || !kept->chargeUnconfirmed)
        co_return true;
    logWarning(QStringLiteral("💳 [PaymentNotifier] the %1 payment of %2 on invoice %3 has no answer from the terminal; asking")
                   .arg(kept->method, QString::number(kept->amount, 'f', 2))
                   .arg(kept->invoice.id));
    // The compiler mishandles co_await inside ?: and ||, so each await stands alone.
    std::optional<bool> taken;
    // The answer has three values: taken, not taken, or no answer. A flow without a question ends
    // up as no answer.
    if (m_question) {
        auto asked = m_question();
        taken = co_await asked;
    }
    // The manager confirms a "no" as well as a "yes", since a wrong "no" would lose a payment and
    // a wrong "yes" would invent one. If the check fails or does not exist, the answer is thrown
    // away.
    if (taken && m_managerCheck) {
        auto checking = m_managerCheck();
        if (!co_await checking)
            taken.reset();
    } else if (taken) {
        taken.reset();
    }
    // Undecided: the record stays as it was, so the same question comes back at the next attempt.
    if (!taken) {
        m_payment.next(PaymentState::type);
        co_return false;
    }
    if (!*taken) {
        logWarning(QStringLiteral("💳 [PaymentNotifier] the terminal did not take the %1 payment of invoice %2, the cashier and "
                                  "the manager say")
                       .arg(kept->method)
                       .arg(kept->invoice.id));
        co_await dropPending();
        co_return true;
    }
    // The confirmation is stored before the registration starts. If the process ends in between,
    // the payment can be registered again without asking a second time.
    PendingInvoicePayment confirmed = *kept;
    confirmed.chargeUnconfirmed = false;
    if (!co_await storePending(confirmed)) {
        fail(invoicePaymentNotKeptText());
        co_return false;
    }
    logWarning(QStringLiteral("💳 [PaymentNotifier] the terminal took the %1 payment of invoice %2; registered without its "
                              "references")
                   .arg(kept->method)
                   .arg(kept->invoice.id));
    // After a restart the state holds no invoice, so the kept one is put in for the screens. An
    // invoice already there is left alone; registerPayment works with the kept one in either case.
    if (!m_payment.state().targetInvoice)
        m_payment.apply({.isInvoicePayment = true, .targetInvoice = kept->invoice});
    m_warnedAfterTimeout = false;
    // False follows even when this succeeds: the older payment has used up this operation, and the
    // caller's new payment must not run on top of its result.
    co_await registerPayment(kept->method, kept->amount, true);
    co_return false;
}

// ---- The flow --------------------------------------------------------------------------------

void InvoicePayment::fail(const QString& text)
{
    // The text goes in before the state changes, so that it is in place when the error state is
    // entered.
    m_payment.apply({.errorText = text});
    m_payment.next(PaymentState::error);
}

// No money is collected or stored here beforehand. The cash payment goes straight to registration,
// and a record is kept for it if that registration has no clear answer.
QCoro::Task<> InvoicePayment::cash(QPointer<QWidget> element, std::optional<double> payAmount)
{
    const PaymentStateModel model = m_payment.state();
    if (!model.targetInvoice) {
        logError(QStringLiteral("❌ [PaymentNotifier] Cash invoice — targetInvoice is null"));
        fail(kNoInvoice);
        co_return;
    }
    if (!co_await settleUnconfirmedCharge())
        co_return;
    // A payment whose registration is not known is settled first, never paid over.
    if (refuseWhilePending())
        co_return;
    // The caller's amount wins whenever it is given. A given 0 is therefore refused below and not
    // replaced by the amount entered earlier.
    const std::optional<double> amount = payAmount ? payAmount : model.invoiceEnteredAmount;
    if (amount && *amount > 0) {
        // Checked here although finalizeInvoicePayment also limits the amount, because there it is
        // lowered without a word and the cashier would have counted out a different sum.
        if (*amount > model.targetInvoice->amountResidual + kLimitSlack + 1e-6) {
            errorToast(element, invoiceAmountLimitText(model.targetInvoice->amountResidual));
            m_payment.next(PaymentState::error);
            co_return;
        }
        co_await finalizeInvoicePayment(QStringLiteral("cash"), *amount);
        co_return;
    }
    errorToast(element, QStringLiteral("Төлбөрийн дүн оруулна уу (0-ээс их)"));
    m_payment.next(PaymentState::error);
}

// The entry for methods other than the plain cash and card paths. QPay, MPM and MPM orders collect
// the money first and then register it; the rest, bank transfers for example, are registered
// directly.
QCoro::Task<> InvoicePayment::invoiceStep(QString method, std::optional<double> registerAmount)
{
    const bool collects = method == QLatin1String("qpay") || method == QLatin1String("mpm") || method == QLatin1String("mpm_order");
    if (!co_await settleUnconfirmedCharge())
        co_return;
    if (!collects) {
        co_await finalizeInvoicePayment(std::move(method), registerAmount);
        co_return;
    }
    // Read after the settling, which can take a while and change the state.
    const PaymentStateModel model = m_payment.state();
    if (!model.targetInvoice) {
        logError(QStringLiteral("❌ [PaymentNotifier] ") + method + QStringLiteral(" invoice — targetInvoice is null"));
        fail(kNoInvoice);
        co_return;
    }
    const double residual = model.targetInvoice->amountResidual;
    // QPay hands the keypad's amount; the MPM tiles pay what was entered, else the amount due.
    const std::optional<double> entered =
        registerAmount ? registerAmount : model.invoiceEnteredAmount;
    // With 1000 due, an entry of 400 pays 400, while no entry, 0 or a negative one pays the full
    // 1000.
    const double amount = entered && *entered > 0 ? *entered : residual;
    if (amount > residual + kLimitSlack + 1e-6) {
        paymentErrorToast(invoiceAmountLimitText(residual));
        m_payment.next(PaymentState::error);
        co_return;
    }
    if (refuseWhilePending())
        co_return;
    if (!m_collector) {
        // Registering money that was never collected would record a payment nobody made.
        logError(QStringLiteral("❌ [PaymentNotifier] invoice payments by %1 cannot collect in this build").arg(method));
        fail(QStringLiteral("invoice payments by %1 are not part of this build").arg(method));
        co_return;
    }
    std::optional<Collected> taken;
    try {
        taken = co_await m_collector(method, amount);
    } catch (const std::exception& error) {
        const QString shown = shownFailure(QStringLiteral("❌ [PaymentNotifier] invoice %1 collection failed").arg(method), failedSentence());
        // A collector may have moved the state on before it threw. The error is set just while the
        // payment is still loading, so a state already chosen is not overwritten.
        if (m_payment.state().paymentState == PaymentState::loading)
            fail(shown);
        co_return;
    }
    if (!taken)
        co_return; // cancelled, timed out or refused: the collector has set the state
    co_await finalizeInvoicePayment(std::move(method), taken->amount, taken);
}

// The common last step before registration. With collected money given, it writes the record
// first, replacing an unconfirmed terminal charge by a confirmed payment with its references.
// Without it, as for cash, nothing is stored yet. If the write fails, the payment is logged in
// full and not registered.
QCoro::Task<> InvoicePayment::finalizeInvoicePayment(QString method, std::optional<double> registerAmount,
                                                     std::optional<Collected> taken)
{
    const PaymentStateModel model = m_payment.state();
    if (!model.targetInvoice) {
        logError(QStringLiteral("❌ [finalizeInvoicePayment] targetInvoice is null"));
        fail(kNoInvoice);
        co_return;
    }
    const TargetInvoice& invoice = *model.targetInvoice;
    // No amount means all that is due. With 1000 due, 1000.01 stays as it is and 1000.02 is
    // lowered to 1000.
    double amount = registerAmount.value_or(invoice.amountResidual);
    if (amount > invoice.amountResidual + kLimitSlack + 1e-6)
        amount = invoice.amountResidual;
    if (taken) {
        // The customer has paid: the payment is in the store before anything else can fail.
        PendingInvoicePayment pending{.method = method, .amount = amount, .invoice = invoice, .references = taken->references};
        if (!co_await storePending(pending)) {
            // Registered without a kept copy, a failed registration would lose the payment.
            logError(QStringLiteral("❌ [finalizeInvoicePayment] the taken payment could not be kept in the store and is not "
                                    "registered: ")
                     + QString::fromStdString(pending.toJson().dump()));
            paymentErrorToast(invoicePaymentNotKeptText());
            fail(invoicePaymentNotKeptText());
            co_return;
        }
    }
    // A new payment starts without the warning, so a lost answer to this one is pointed out again.
    m_warnedAfterTimeout = false;
    co_await registerPayment(std::move(method), amount, taken.has_value());
}

// Sends the registration and handles three outcomes. Done drops the record and completes; unknown
// keeps the payment marked for a lookup; refused shows the reason and keeps money that was already
// taken. With pending set, the record is expected in the store. Without it the state must hold an
// invoice.
QCoro::Task<> InvoicePayment::registerPayment(QString method, double amount, bool pending)
{
    // The kept invoice goes before the one in the state, because after a restart or a change of
    // invoice the state may hold a different one.
    const std::optional<PendingInvoicePayment> kept = pending ? storedPendingInvoicePayment() : std::nullopt;
    const TargetInvoice invoice = kept ? kept->invoice : *m_payment.state().targetInvoice;
    try {
        const auto api = getIt.find<ApiService>();
        // Thrown so that it ends in the handler below, which adds that the money was received when
        // that is the case.
        if (!api)
            throw std::runtime_error("the back-office is not reachable in this build");
        InvoicePaymentRequest request;
        if (const auto storage = getIt.find<StorageService>())
            if (const std::optional<Value> brc = HiveManager::getKeyValue(storage->configBox(), BoxKey(QString(SettingsKey::brcCode))))
                if (!brc->isNull() && !brc->toText().isEmpty())
                    request.brc = brc->toText();
        request.companyId = invoice.companyId;
        request.invoiceId = invoice.id;
        request.memo = invoicePaymentMemo(invoice, method);
        request.paymentDate = Format::formats(Clock::instance().now());
        request.amount = amount;
        const GenericResponse reply = co_await api->odooInvoiceRegisterPayment(request);
        // The ERP relay answers a refusal inside an accepted envelope: {"success": false, …}.
        const Json result = unwrapJsonRpcResultMap(reply.ret);
        // Just an explicit false is a refusal. A reply without "success" compares as null, which
        // is not equal to false.
        const bool refused = result.value("success", Json()) == Json(false);
        WriteOutcome outcome = writeOutcome(reply, refused);
        Json registered = reply.ret;
        if (outcome == WriteOutcome::unknown) {
            // No answer: the ERP may have registered it. What it holds decides, not a repeat.
            logWarning(QStringLiteral("[finalizeInvoicePayment] Odoo %1: no answer; the invoice is read again").arg(method));
            auto reading = registeredMeanwhile(invoice, amount);
            const std::optional<bool> found = co_await std::move(reading);
            // A lookup that answers settles the matter either way; one that does not leaves the
            // outcome unknown.
            if (found)
                outcome = *found ? WriteOutcome::done : WriteOutcome::refused;
            // There is no usable reply, so the local record takes its tax split from the invoice
            // or the VAT rate.
            registered = Json::object();
        }
        if (outcome == WriteOutcome::done) {
            logInfo(QStringLiteral("✅ [finalizeInvoicePayment] Odoo ") + method + QStringLiteral(" success"));
            co_await completeRegistered(invoice, method, registered, amount, kept.has_value());
            co_return;
        }
        if (outcome == WriteOutcome::unknown) {
            // Kept, cash included, until a lookup tells: "Дахин бүртгэх" reads first.
            PendingInvoicePayment next = kept.value_or(PendingInvoicePayment{.method = method, .amount = amount, .invoice = invoice});
            next.outcomeUnknown = true;
            co_await storePending(next);
            logError(QStringLiteral("❌ [finalizeInvoicePayment] Odoo ") + method + QStringLiteral(": not known whether it is registered"));
            fail(writeOutcomeNotKnownText());
            co_return;
        }
        // The refusal's own text comes first, then the message of the reply. If both are empty a
        // general sentence is used below.
        QString body = refused ? reply.retErrorMessage().value_or(QString()) : QString();
        if (body.isEmpty() && reply.msg && reply.msg->body)
            body = *reply.msg->body;
        logError(QStringLiteral("❌ [finalizeInvoicePayment] Odoo ") + method + QStringLiteral(" error: ") + body);
        if (kept) {
            PendingInvoicePayment next = *kept;
            // A definite refusal clears the doubt, so the next attempt may send without reading
            // the amount due first.
            next.outcomeUnknown = false;
            if (next.method == QLatin1String("cash"))
                co_await dropPending(); // not registered, and no money was taken for it yet
            else
                co_await storePending(next);
        }
        // The text that money was received is for methods that collect before registering. A kept
        // cash payment has just been dropped and shows the plain reason.
        const bool taken = kept && kept->method != QLatin1String("cash");
        const QString reason = body.isEmpty() ? QStringLiteral("Алдаа гарлаа") : body;
        fail(taken ? moneyReceivedNotRegisteredText(reason) : reason);
    } catch (const std::exception& error) {
        const QString reason = shownFailure(QStringLiteral("❌ [finalizeInvoicePayment] Exception"), failedSentence());
        // The stored record is not touched on an exception, so a collected payment can still be
        // registered again.
        fail(pending ? moneyReceivedNotRegisteredText(reason) : reason);
    }
}

// Judges by the amount due and not by a payment id. Empty means it could not be found out, which
// callers must not take for "not registered". With 1000 due before and a payment of 400, a due of
// 600 now means registered and 1000 means not.
QCoro::Task<std::optional<bool>> InvoicePayment::registeredMeanwhile(TargetInvoice invoice, double amount)
{
    if (!paymentHooks().invoiceAmountDue)
        co_return std::nullopt;
    const std::optional<double> due = co_await paymentHooks().invoiceAmountDue(invoice.id);
    if (!due)
        co_return std::nullopt;
    // Registered: the amount due fell by the payment (within the cent the limits allow).
    co_return *due <= invoice.amountResidual - amount + kLimitSlack + 1e-6;
}

// The record is dropped first: once the payment is registered, nothing that happens later may
// offer it for registration again. The local sale record logs its own failures, so the state still
// reaches complete. The arguments are copies, so they stay valid across the await.
QCoro::Task<> InvoicePayment::completeRegistered(TargetInvoice invoice, QString method, Json reply, double amount, bool kept)
{
    if (kept)
        co_await dropPending();
    saveInvoicePaymentRecord(invoice, method, reply, amount);
    m_payment.apply({.invoicePaidAmount = amount});
    m_payment.next(PaymentState::complete);
}

// True for an unconfirmed terminal charge as well; registerAgain then asks about it before it
// registers.
bool InvoicePayment::canRegisterAgain() const
{
    return storedPendingInvoicePayment().has_value();
}

// False means that no operation ran: nothing is kept, another operation is in the way, or the
// cashier was just warned. True means one ran, whatever its result, which is found in the payment
// state.
QCoro::Task<bool> InvoicePayment::registerAgain()
{
    const std::optional<PendingInvoicePayment> kept = storedPendingInvoicePayment();
    if (!kept)
        co_return false;
    if (kept->chargeUnconfirmed) {
        // Nothing is registered that the terminal may not have taken: asked first.
        if (!m_payment.beginOperation(QStringLiteral("registerInvoicePaymentAgain")))
            co_return false;
        // True here means the terminal did not take the charge and the record is gone. Nothing is
        // left to register, so the cashier returns to the method choice.
        if (co_await settleUnconfirmedCharge())
            m_payment.next(PaymentState::type);
        co_return true;
    }
    if (kept->outcomeUnknown) {
        // The last registration had no answer: the ERP is read before anything is sent.
        auto reading = registeredMeanwhile(kept->invoice, kept->amount);
        const std::optional<bool> found = co_await std::move(reading);
        // When the lookup gives no answer, the first press just warns that the payment may already
        // be registered. A second press goes on and sends it. A lookup that says "not registered"
        // needs no warning.
        if (!found && !m_warnedAfterTimeout) {
            m_warnedAfterTimeout = true;
            paymentErrorToast(registerAgainAfterTimeoutWarning());
            co_return false;
        }
        // Already registered, so nothing is sent. The payment is completed with an empty reply,
        // which drops the record and writes the local sale.
        if (found && *found) {
            if (!m_payment.beginOperation(QStringLiteral("registerInvoicePaymentAgain")))
                co_return false;
            if (!m_payment.state().targetInvoice)
                m_payment.apply({.isInvoicePayment = true, .targetInvoice = kept->invoice});
            logInfo(QStringLiteral("[finalizeInvoicePayment] the kept %1 payment of %2 is registered at the ERP")
                        .arg(kept->method, QString::number(kept->amount, 'f', 2)));
            co_await completeRegistered(kept->invoice, kept->method, Json::object(), kept->amount, true);
            co_return true;
        }
    }
    // Cleared before sending, so that another lost answer leads to a warning again.
    m_warnedAfterTimeout = false;
    if (!m_payment.beginOperation(QStringLiteral("registerInvoicePaymentAgain")))
        co_return false;
    if (!m_payment.state().targetInvoice)
        m_payment.apply({.isInvoicePayment = true, .targetInvoice = kept->invoice});
    logInfo(QStringLiteral("[finalizeInvoicePayment] registering the kept %1 payment of %2 again")
                .arg(kept->method, QString::number(kept->amount, 'f', 2)));
    co_await registerPayment(kept->method, kept->amount, true);
    co_return true;
}

// Writes the local sale record after the back-office has accepted the payment. A failure is
// therefore logged and not shown as a failed payment, which could lead the cashier to take the
// money twice.
void InvoicePayment::saveInvoicePaymentRecord(const TargetInvoice& invoice, const QString& method, const Json& reply,
                                              double amount)
{
    try {
        const PaymentStateModel model = m_payment.state();
        const auto pos = getIt.find<PosService>();
        InvoiceRecordInput input{.invoice = invoice,
                                 .method = method,
                                 .amount = amount,
                                 .reply = reply,
                                 .person = model.person,
                                 .customerInfo = model.customerInfo,
                                 .cashierName = cashierName(),
                                 .info = pos ? pos->posInfo() : std::nullopt};
        auto [record, vatps] = invoicePaymentRecord(input);
        TxnNotifier& txn = m_payment.scope().read(txnNotifierProvider);
        const std::optional<ValueMap> ebarimtData = vatps ? std::optional<ValueMap>(Value::fromJson(*vatps).toMap()) : std::nullopt;
        const std::optional<TransactionSyncHiveModel> twin = txn.twinOf(record, ebarimtData);
        // Both a missing stored form and a refused write are thrown, so they share the logging
        // below.
        if (!twin)
            throw std::runtime_error("the sale record has no stored form");
        if (!txn.addToBox(*twin))
            throw std::runtime_error("the sale record could not be stored");
    } catch (const std::exception& error) {
        logWarning(QStringLiteral("[finalizeInvoicePayment] the invoice payment record was not stored: ") + QString::fromUtf8(error.what()));
        logWarning(QStringLiteral("[finalizeInvoicePayment] at saveInvoicePaymentRecord, invoice %1, method %2").arg(invoice.id).arg(method));
    }
}

// ---- PaymentNotifier ------------------------------------------------------------------------

void PaymentNotifier::initInvoicePayment(int companyId, int invoiceId, QString memo, QString name,
                                         std::optional<QString> paymentReference, double amountResidual, double amountTotal,
                                         double amountUntaxed, double orderAmountTax, double orderAmountTotal,
                                         double orderAmountUntaxed)
{
    TargetInvoice invoice{.id = invoiceId,
                          .amountResidual = amountResidual,
                          .companyId = companyId,
                          .name = std::move(name),
                          .memo = std::move(memo),
                          .paymentReference = std::move(paymentReference),
                          .amountTotal = amountTotal,
                          .amountUntaxed = amountUntaxed,
                          .orderAmountTotal = orderAmountTotal,
                          .orderAmountUntaxed = orderAmountUntaxed,
                          .orderAmountTax = orderAmountTax};
    // Starts from a fresh model, so nothing from an earlier sale, such as its error text or
    // customer, carries over into the invoice payment.
    PaymentStateModel next;
    next.paymentState = PaymentState::type;
    next.index = pageIndexOf(PaymentState::type);
    next.person = true;
    next.sendToGate = false;
    next.isInvoicePayment = true;
    next.targetInvoice = std::move(invoice);
    // The full amount due is the starting entry, so cash without a typed amount pays the invoice
    // in full.
    next.invoiceEnteredAmount = amountResidual;
    setState(std::move(next));
}

} // namespace zarv

namespace zarv {

namespace {
// Weak: the flow lives as long as the payment notifier's operations that hold it.
std::weak_ptr<InvoicePayment>& invoiceFlow()
{
    static std::weak_ptr<InvoicePayment> flow;
    return flow;
}
} // namespace

// Keeps no ownership: the caller must hold the flow elsewhere, or it is gone as soon as its last
// owner lets go. A later call replaces the earlier flow.
void installInvoicePayment(std::shared_ptr<InvoicePayment> flow)
{
    invoiceFlow() = flow;
}

// Null when no flow was installed or it no longer exists. The returned pointer keeps the flow
// alive for as long as the caller holds it, which an operation with awaits depends on.
std::shared_ptr<InvoicePayment> installedInvoicePayment()
{
    return invoiceFlow().lock();
}

ZARV_HOOK_SEAM(installedInvoicePayment, installedInvoicePayment)

} // namespace zarv
