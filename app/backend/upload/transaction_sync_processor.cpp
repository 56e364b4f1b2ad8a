/*
 * Turns a paid cart into an upload record, stores it on the terminal, sends it to the back-office
 * and merges the e-receipt answer into it. syncTransaction runs that path: buildRecord reads the
 * cart, the notifier stores the record before the first wait, the payment method keys are fetched
 * and filled in, and sendToZarv uploads. m_outcome and m_printData hold what became of the sale
 * beyond the plain true or false. Payment lines and method names are paired by position (cash,
 * loan, bank, leaving out amounts that are not above 0), so the functions that build either list
 * must keep the same order and conditions.
 */
#include "backend/upload/transaction_sync_processor.h"

#include "backend/domain/pos_service.h"
#include "backend/domain/user_service.h"
#include "backend/network/api_service.h"
#include "backend/services/user_prompts.h"
#include "backend/upload/sale_steps.h"
#include "backend/upload/txn_send_interrupted.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "utilities/clock.h"
#include "utilities/format.h"
#include "utilities/secret_mask.h"

#include <QRandomGenerator>

#include <chrono>
#include <memory>
#include <utility>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;
using NumberUtils::roundToDecimals;

// 30 days of 86,400 seconds, the term buildRecord gives a loan that carries no due date.
constexpr qint64 kLoanDefaultSeconds = 2'592'000;

/// The text under `key` of `object`: nothing when the key is missing or null; a value of
/// another kind cannot be built from.
std::optional<QString> textEntry(const std::optional<Json>& object, const char* key, const char* what)
{
    if (!object || !object->is_object())
        return std::nullopt;
    const auto it = object->find(key);
    if (it == object->end() || it->is_null())
        return std::nullopt;
    // A wrong kind is an error and not a missing value, so a number under "rrn" throws instead of
    // silently leaving the field out.
    if (!it->is_string())
        throw TxnBuildError(std::string(what) + " \"" + key + "\" is not a text");
    return QString::fromStdString(it->get<std::string>());
}

// The order of the candidates is their priority, and an empty text counts as present: it wins over
// a filled one after it. The callers' candidates are all read before this runs, so a later key of
// the wrong kind throws even when an earlier one would have been taken.
std::optional<QString> firstOf(std::initializer_list<std::optional<QString>> candidates)
{
    for (const std::optional<QString>& candidate : candidates)
        if (candidate)
            return candidate;
    return std::nullopt;
}

/// The key of the first entry whose value is `value`; nothing when none has it.
std::optional<QString> methodKey(const QList<PaymentMethodEntry>& methods, const QString& value)
{
    // A matching entry without a key gives an empty text, which is not the same as nothing:
    // lineMethod then returns it without its error line.
    for (const PaymentMethodEntry& entry : methods)
        if (entry.value == value)
            return entry.key.value_or(QString());
    return std::nullopt;
}

/// The method key of one payment line: its entry's key, or the empty text and an error line
/// when the back-office names no such method.
QString lineMethod(const QList<PaymentMethodEntry>& methods, const std::optional<QString>& value)
{
    if (value)
        if (std::optional<QString> key = methodKey(methods, *value))
            return *key;
    logError(QStringLiteral("[TransactionSync] no payment method for \"%1\": the payment line goes without a method key")
                 .arg(value.value_or(QStringLiteral("<none>"))));
    return QString();
}

// Pads to at least two digits (7 gives "07") but cuts nothing off, which is why returnCode takes
// the year modulo 100 first.
QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString trimmedOrEmpty(const std::optional<QString>& text)
{
    return text.value_or(QString()).trimmed();
}

// For log lines only. An empty text counts as missing here, unlike in firstOf.
QString orNa(const std::optional<QString>& text)
{
    return text && !text->isEmpty() ? *text : QStringLiteral("N/A");
}

void showTimedError(const QString& message, std::chrono::milliseconds duration)
{
    // The hook takes precedence and is the only one that gets the duration; the prompt service
    // receives just the message. With neither of them nothing is shown.
    if (txnHooks().showTimedError)
        txnHooks().showTimedError(message, duration);
    else if (auto prompts = getIt.find<UserPrompts>())
        prompts->showError(message);
}

// A context without an isShown callback counts as not shown.
bool shown(const TxnSyncContext& context)
{
    return context.isShown && context.isShown();
}

/// A number read from its text form (or a number); nothing when it does not read.
std::optional<double> numberFrom(const Json& value)
{
    // " 12.50 " reads as 12.5. An empty text, true or null gives nothing, and the caller then
    // keeps the figure it already had.
    if (value.is_number())
        return value.get<double>();
    if (value.is_string()) {
        bool ok = false;
        const double read = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
        if (ok)
            return read;
    }
    return std::nullopt;
}

} // namespace

// The cart has to be set: syncTransaction, buildRecord and fillPaymentMethods dereference m_cart
// without testing it. The callback m_onFailure may be left empty, as it is tested before its call.
TransactionSyncProcessor::TransactionSyncProcessor(Fields fields)
    : BaseTransactionSync(getIt.require(std::move(fields.logService)))
    , m_userService(getIt.require(std::move(fields.userService)))
    , m_posService(getIt.require(std::move(fields.posService)))
    , m_cart(std::move(fields.cart))
    , m_info(std::move(fields.info))
    , m_isPerson(fields.isPerson)
    , m_vatCustomer(std::move(fields.vatCustomer))
    , m_onFailure(std::move(fields.onFailure))
    , m_api(getIt.require(std::move(fields.api)))
{
}

// Whole seconds rounded up: 1700000000001 ms gives "1700000001", while exactly 1700000000000 ms
// stays "1700000000".
QString TransactionSyncProcessor::epochText(const DateTime& now)
{
    const qint64 ms = now.millisecondsSinceEpoch();
    const qint64 seconds = ms / 1000 + ((ms % 1000) > 0 ? 1 : 0);
    return QString::number(seconds);
}

// The stamp is year, month, day, hour, minute and second, with the hour on a 12-hour clock where 0
// and 12 are both written 12. On 7 March 2025 at 15:04:09 it is "20250307030409", and bill "123"
// then ends the number in "20250307030409123".
QString TransactionSyncProcessor::uniqueBillNo(const DateTime& now, const QString& billNo, const InfoModel& info)
{
    const DateTime::Parts p = now.parts();
    const int hour12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
    const QString stamp = QString::number(p.year) + twoDigits(p.month) + twoDigits(p.day) + twoDigits(hour12)
                          + twoDigits(p.minute) + twoDigits(p.second);
    return QStringLiteral("0000") + info.companyTaxpayerNo + info.serial + stamp + billNo;
}

// Starts with a random letter, so a second call for the same bill can give another code. The code
// belongs to the record it was built into; rebuilding the record may change it. The date part of 7
// March 2025 is "250307".
QString TransactionSyncProcessor::returnCode(const DateTime& now, const QString& billNo, const InfoModel& info)
{
    const DateTime::Parts p = now.parts();
    return getRandomString() + info.companyBrc + twoDigits(p.year % 100) + twoDigits(p.month) + twoDigits(p.day) + billNo;
}

// Gives a single letter. bounded(26) yields 0 to 25, so the index is always inside the alphabet.
QString TransactionSyncProcessor::getRandomString()
{
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    return QString(letters.at(int(QRandomGenerator::system()->bounded(quint32(letters.size())))));
}

// One line with a discounted total is enough to make the bonus 0, whatever the cart's discount
// amount; without such a line the whole cart discount, rounded, is reported as bonus.
double TransactionSyncProcessor::bonusPaidAmount(const SaleCartView& cart)
{
    return cart.hasDiscountedLine() ? 0.0 : roundToDecimals(cart.discountAmount());
}

QCoro::Task<QList<PaymentMethodEntry>> TransactionSyncProcessor::paymentMethods()
{
    co_return co_await fetchPaymentMethods(m_api);
}

void TransactionSyncProcessor::fillMissingPaymentMethods(QList<PaymentLinesModel>& lines, double cash, double loan, double bank,
                                                         const QList<PaymentMethodEntry>& methods)
{
    QList<std::optional<QString>> names;
    if (cash > 0)
        names.append(QStringLiteral("Бэлнээр"));
    if (loan > 0)
        names.append(QStringLiteral("Зээлээр"));
    if (bank > 0)
        names.append(std::nullopt); // by its bank name, below
    for (qsizetype i = 0; i < lines.size() && i < names.size(); ++i) {
        PaymentLinesModel& line = lines[i];
        // A line that already has a key keeps it but still takes up its position, so the names
        // after it stay aligned.
        if (line.paymentMethod && !line.paymentMethod->isEmpty())
            continue;
        std::optional<QString> name = names[i];
        // "Qpay" is the bank name buildRecord writes on the line and "QPay" the name looked up in
        // the method list; the two spellings are not interchangeable.
        if (!name)
            name = line.bankName == QStringLiteral("Qpay") ? QStringLiteral("QPay") : QStringLiteral("Картаар");
        line.paymentMethod = lineMethod(methods, name);
    }
}

// Holds its own share of the service, so the service outlives the wait for the reply. A missing
// service, a refused reply or one without the list gives an empty list instead of an error, and
// the payment lines then go out with empty keys.
QCoro::Task<QList<PaymentMethodEntry>> TransactionSyncProcessor::fetchPaymentMethods(std::shared_ptr<ApiService> api)
{
    QList<PaymentMethodEntry> methods;
    if (!api)
        co_return methods;
    QStringList keys;
    keys.append(QString::fromLatin1("TRANSACTION_PAYMENT_METHOD"));
    const GenericResponse reply = co_await api->resources(std::move(keys));
    if (!reply.success || !reply.ret.is_object())
        co_return methods;
    const auto list = reply.ret.find("TRANSACTION_PAYMENT_METHOD");
    if (list == reply.ret.end() || !list->is_array())
        co_return methods;
    // One unreadable entry costs only itself; the others are still used.
    for (const Json& entry : *list) {
        auto read = PaymentMethodEntry::fromJson(entry);
        if (read)
            methods.append(std::move(read).value());
        else
            logWarning(QStringLiteral("[TransactionSync] unreadable payment method skipped: ") + read.error().message);
    }
    co_return methods;
}

// Builds and fills in one go for a caller that already has the method list. options.methods serves
// twice: buildRecord takes the bank name from it for "qpay", and fillPaymentMethods picks the
// method of the bank line by it.
TransactionSyncModel TransactionSyncProcessor::buildTxnPayloadData(
    const std::optional<nlohmann::ordered_json>& vatCustomer, const QString& userPk, bool sendToGate, const InfoModel& info,
    const QList<BankLinesModel>& bankLines, double paidAmount, double change, const QList<PaymentMethodEntry>& methods,
    const std::optional<nlohmann::ordered_json>& loyalty, const std::optional<FreezonePassenger>& passenger,
    TxnBuildOptions options) const
{
    TransactionSyncModel record = buildRecord(vatCustomer, userPk, sendToGate, info, bankLines, paidAmount, change, loyalty, passenger,
                                              options);
    fillPaymentMethods(record, methods, options.methods);
    return record;
}

// Gives one name for each payment line, under the same conditions and in the same order as
// buildRecord. With cash 2000, no loan, bank 5000 and the tag "Most money" the result is
// "Бэлнээр", "Pass".
QList<std::optional<QString>> TransactionSyncProcessor::paymentMethodNames(const SaleCartView& cart, const std::optional<QString>& tag)
{
    QList<std::optional<QString>> names;
    if (cart.cashPaymentAmount() > 0)
        names.append(QStringLiteral("Бэлнээр"));
    if (cart.loanPaymentAmount() > 0)
        names.append(QStringLiteral("Зээлээр"));
    if (cart.bankPaymentAmount() > 0) {
        std::optional<QString> value;
        if (!tag)
            value = QStringLiteral("Картаар");
        else if (*tag == QLatin1String("qpay"))
            value = QStringLiteral("QPay");
        else if (*tag == QLatin1String("DiGi-Pay"))
            value = QStringLiteral("DiGi-Pay");
        else if (*tag == QLatin1String("Pass") || *tag == QLatin1String("Most money"))
            value = QStringLiteral("Pass");
        // An unknown tag still appends an entry, without a name, so the list keeps its length;
        // lineMethod then logs it and gives an empty key.
        names.append(value);
    }
    return names;
}

// Overwrites every line's key, unlike fillMissingPaymentMethods. The names come from the cart as
// it is now, so its payment amounts must still be those the record was built from.
void TransactionSyncProcessor::fillPaymentMethods(TransactionSyncModel& record, const QList<PaymentMethodEntry>& methods,
                                                  const std::optional<QString>& tag) const
{
    if (!record.paymentLines)
        return;
    const QList<std::optional<QString>> names = paymentMethodNames(*m_cart, tag);
    QList<PaymentLinesModel>& lines = *record.paymentLines;
    // value(i) gives nothing past the end of the names, so a surplus line gets an empty key
    // instead of an access out of range.
    for (qsizetype i = 0; i < lines.size(); ++i)
        lines[i].paymentMethod = lineMethod(methods, names.value(i));
}

TransactionSyncModel TransactionSyncProcessor::buildRecord(const std::optional<nlohmann::ordered_json>& vatCustomer,
                                                           const QString& userPk, bool sendToGate, const InfoModel& info,
                                                           const QList<BankLinesModel>& bankLines, double paidAmount,
                                                           double change, const std::optional<nlohmann::ordered_json>& loyalty,
                                                           const std::optional<FreezonePassenger>& passenger,
                                                           const TxnBuildOptions& options) const
{
    const SaleCartView& cart = *m_cart;
    // Read once, so that the dates, the bill codes, the shift date fallback and the loan's due
    // date fallback all stem from the same moment.
    const DateTime now = Clock::instance().now();
    const QString epoch = epochText(now);

    double total = 0, vat = 0, cityTax = 0, noTax = 0, itemCount = 0;
    // A cart that has only an amount has no lines to compute from, so its own figures are used and
    // it counts as one item. The untaxed part is what remains before rounding: 1120 with 100 VAT
    // and 20 city tax leaves 1000. A cart with neither lines nor an amount takes the computed
    // totals below.
    if (!cart.hasLines() && cart.totalAmount() > 0) {
        total = cart.totalAmount();
        vat = cart.vatAmount();
        cityTax = cart.cityTaxAmount();
        noTax = cart.totalAmount() - cart.vatAmount() - cart.cityTaxAmount();
        itemCount = 1;
    } else {
        total = cart.calculateTotal();
        vat = cart.calculateTotalVat();
        cityTax = cart.calculateTotalCityTax();
        noTax = cart.calculateTotalNoTax();
        itemCount = cart.calculateItemCount();
    }

    const QString billNo = cart.billNo();
    const std::optional<PosCustomerModel> customer = cart.customer();
    const std::optional<Json> metadata = cart.metadata();
    const double cash = cart.cashPaymentAmount();
    const double bank = cart.bankPaymentAmount();
    const double loan = cart.loanPaymentAmount();

    TransactionSyncModel record;
    record.lastUploadedDate = epoch;
    record.isEdit = false;
    record.localTime = epoch;
    record.date = epoch;
    record.billNo = billNo;
    record.uniqueBillNo = uniqueBillNo(now, billNo, info);
    record.returnCode = returnCode(now, billNo, info);
    record.inventoryPosUser = userPk;
    record.inventoryPosCustomer = customer ? customer->pk.value_or(QString()) : QString();
    record.inventoryPosCustomerName = customer ? customer->name.value_or(QString()) : QString();
    record.inventoryPosCustomerDiscount = Number(qint64(0));
    record.inventoryPosCustomerDiscountedTotal = Number(qint64(0));
    record.description = options.description.value_or(QString());
    record.itemCount = roundToDecimals(itemCount);
    record.transactionType = QStringLiteral("sale");
    record.total = roundToDecimals(total);
    record.totalVat = roundToDecimals(vat);
    record.totalNoTax = roundToDecimals(noTax);
    record.totalCapitalTax = roundToDecimals(cityTax);
    record.cashPaid = roundToDecimals(cash);
    record.cardPaid = roundToDecimals(bank);
    record.loanPaid = roundToDecimals(loan);
    record.totalPaid = roundToDecimals(paidAmount);
    record.bonusPaid = bonusPaidAmount(cart);
    record.change = roundToDecimals(change);
    record.vatpsBillType = Number(qint64(m_isPerson ? 1 : 3));
    // No VAT customer gives an empty text, but a "reg_no" or "name" of another kind throws and no
    // record is built.
    record.vatpsCustomerNo = textEntry(vatCustomer, "reg_no", "the VAT customer's").value_or(QString());
    record.vatpsCustomerName = textEntry(vatCustomer, "name", "the VAT customer's").value_or(QString());
    record.vatpsTaxType = Number(qint64(cart.taxType()));
    record.extra = loyalty && loyalty->is_object() ? Value::fromJson(*loyalty).toMap() : ValueMap();
    record.sendToGate = sendToGate;
    record.shiftIndex = Number(info.shiftIndex);
    // Without a shift date the sale's own time stands in for it.
    record.shiftDate = info.shiftDate ? *info.shiftDate : Format::formats(now);
    record.lines = cart.getAllItemLines();
    if (info.serviceCode)
        record.vatServiceCode = info.serviceCode;

    if (loan > 0) {
        if (const std::optional<DateTime> due = cart.loanDueDate()) {
            record.invoiceDuedate = Format::formats(*due);
        } else {
            const QString fallback = Format::formats(now + std::chrono::seconds(kLoanDefaultSeconds));
            record.invoiceDuedate = fallback;
            logError(QStringLiteral("[TransactionSync] loan sale %1 without a due date: %2 is used").arg(billNo, fallback));
        }
    } else if (const std::optional<DateTime> due = cart.loanDueDate()) {
        record.invoiceDuedate = Format::formats(*due);
    }

    if (bank > 0)
        record.bankLines = bankLines;
    // Both conditions are needed: passenger data in the cart of a shop that is not a free zone is
    // dropped.
    if (info.isFreeZone && passenger) {
        record.passenger = passenger;
        record.isFreezoneTxn = true;
    }

    if (customer) {
        // A loan takes the first of code, system code and pk that is not blank, trimmed: a code of
        // "  " and a system code of " C7 " give "C7". If all three are blank, the pk is used as it
        // stands.
        if (loan > 0) {
            QString code;
            for (const std::optional<QString>& candidate : {customer->code, customer->systemCode, customer->pk}) {
                code = trimmedOrEmpty(candidate);
                if (!code.isEmpty())
                    break;
            }
            record.customerCode = code.isEmpty() ? customer->pk.value_or(QString()) : code;
        } else if (customer->code || customer->systemCode) {
            // Without a loan the code is taken untrimmed, and an empty code still wins over the
            // system code. The pk is not used here, so a customer with neither code leaves the
            // field unset.
            record.customerCode = customer->code ? *customer->code : *customer->systemCode;
        }
        if (customer->registerNo)
            record.customerRegisterNo = customer->registerNo;
    }

    // Each line carries the key of its own method (fillPaymentMethods); a method the
    // back-office does not list gives its line an empty key, never the key of the line before.
    QList<PaymentLinesModel> payments;
    if (cash > 0) {
        PaymentLinesModel line;
        line.amount = roundToDecimals(cash);
        payments.append(line);
    }
    if (loan > 0) {
        PaymentLinesModel line;
        line.amount = roundToDecimals(loan);
        payments.append(line);
    }
    if (bank > 0) {
        const std::optional<QString>& tag = options.methods;
        const auto meta = [&metadata](const char* key) { return textEntry(metadata, key, "the cart metadata's"); };
        PaymentLinesModel line;
        line.amount = roundToDecimals(bank);
        line.bankId = firstOf({meta("mb_bank_no"), meta("bank_id")}).value_or(QStringLiteral("05"));
        // The tag wins over any name in the metadata. fillMissingPaymentMethods later recognises
        // the payment by exactly this text.
        if (tag && *tag == QLatin1String("qpay"))
            line.bankName = QStringLiteral("Qpay");
        else
            line.bankName = firstOf({meta("name"), meta("bank_name")}).value_or(QStringLiteral("Картаар"));
        line.approvalCode = firstOf({meta("approval_code"), meta("auth_code")});
        line.traceNo = meta("trace_no");
        line.terminalId = meta("terminal_id");
        line.refNo = firstOf({meta("ref_no"), meta("rrn")});
        line.dbRefNo = meta("db_ref_no");
        // A masked number is taken as received; a full one goes through maskedCardNumber before it
        // is put on the line. The full number is not even looked up when a masked one is there.
        if (std::optional<QString> masked = meta("masked_pan"))
            line.maskedPan = masked;
        else if (std::optional<QString> pan = meta("pan"))
            line.maskedPan = maskedCardNumber(*pan);
        payments.append(line);
    }
    record.paymentLines = payments;
    return record;
}

QCoro::Task<> TransactionSyncProcessor::showEbarimtQrCode()
{
    try {
        co_await sleepFor(std::chrono::milliseconds(500));
    } catch (const std::exception& error) {
        throw std::runtime_error(std::string("QR code generation failed: ") + error.what());
    }
}

// True means the back-office took the sale. On false, m_outcome tells whether the sale is at least
// stored on the terminal. The coroutine uses members and the cart after its waits, so this object
// and the cart have to live until it finishes.
QCoro::Task<bool> TransactionSyncProcessor::syncTransaction(TxnSyncContext context, bool sendToGate)
{
    // Cleared first, so that a run which ends early does not leave the result or the receipt of
    // the run before it.
    m_outcome.reset();
    m_printData.reset();
    const SaleCartView& cart = *m_cart;
    const std::optional<UserModel> user = m_userService ? m_userService->currentUser() : std::nullopt;
    const QString userName = user ? user->name.value_or(QString()) : QString();
    const QString userPk = user ? user->pk.value_or(QString()) : QString();
    logInfo(QStringLiteral("[TransactionSync] cashier %1 (%2)").arg(userName, userPk));
    // A missing cashier does not stop the sale; the record goes out with an empty user.
    if (userPk.isEmpty()) {
        logWarning(QStringLiteral("[TransactionSync] ⚠️ no signed-in user for the sale"));
        logWarning(QStringLiteral("[TransactionSync] ⚠️ the sale goes without a cashier"));
    }

    const std::optional<Json> metadata = cart.metadata();
    std::optional<Json> loyalty;
    std::optional<FreezonePassenger> passenger;
    // Both are optional extras: an entry that is not an object, or a passenger that cannot be
    // read, is left out and the sale goes on.
    if (metadata && metadata->is_object()) {
        if (auto it = metadata->find("loyalty"); it != metadata->end() && it->is_object())
            loyalty = *it;
        if (auto it = metadata->find("passenger"); it != metadata->end() && it->is_object())
            if (auto read = FreezonePassenger::fromJson(*it))
                passenger = std::move(read).value();
    }
    // The method keys come from the back-office below, once the sale is stored.
    TransactionSyncModel record =
        buildRecord(m_vatCustomer, userPk, sendToGate, m_info, {}, cart.paidAmount(), cart.changeAmount(), loyalty, passenger, {});

    if (cart.bankPaymentAmount() > 0 && metadata && metadata->is_object()) {
        // The money has already been taken at this point, so an unreadable card result may cost
        // the record its cardTxnInfo but must not end the sale. Whatever is thrown in here is
        // logged and goes no further.
        try {
            Json card = *metadata;
            // Fills the second name of a value from the first, on a copy, so the cart's metadata
            // stays as it was. A result with only "rrn" gets the same value as "ref_no"; a target
            // that is present is kept, even when it is empty or null.
            const auto copyIfMissing = [&card](const char* target, const char* source) {
                if (!card.contains(target) && card.contains(source))
                    card[target] = card[source];
            };
            copyIfMissing("card_no", "pan");
            copyIfMissing("ref_no", "rrn");
            copyIfMissing("approval_code", "auth_code");
            // Has to come after the copies: a number that arrived as "pan" is in "card_no" by now,
            // and the log line below prints that entry.
            if (card.contains("card_no") && card["card_no"].is_string())
                card["card_no"] = maskedCardNumber(QString::fromStdString(card["card_no"].get<std::string>())).toStdString();
            const auto text = [&card](const char* key) { return textEntry(card, key, "the card result's"); };
            logInfo(QStringLiteral("[TransactionSync] 💳 card %1, ref %2, approval %3, trace %4, terminal %5, merchant %6")
                        .arg(orNa(text("card_no")), orNa(text("ref_no")), orNa(text("approval_code")), orNa(text("trace_no")),
                             orNa(text("terminal_id")), orNa(text("merchant_id"))));
            // "rrn" is tested as well, because an empty "ref_no" is not replaced by the copy
            // above: an empty "ref_no" beside the rrn "123" still counts as a reference. Without
            // any of the three the card result is not attached.
            const bool hasReference = !text("trace_no").value_or(QString()).isEmpty()
                                      || !text("ref_no").value_or(QString()).isEmpty()
                                      || !text("rrn").value_or(QString()).isEmpty();
            if (hasReference) {
                auto info = CardTxnInfoModel::fromJson(card);
                if (!info)
                    throw TxnBuildError(info.error().message.toStdString());
                record.cardTxnInfo = std::move(info).value();
            } else {
                logWarning(QStringLiteral("[TransactionSync] the card result has no trace or reference number"));
            }
        } catch (const std::exception& error) {
            logWarning(QStringLiteral("[TransactionSync] the sale goes without its card result: ") + QString::fromUtf8(error.what()));
        }
    }

    // The card was charged: the sale is on the terminal before anything else can fail or
    // wait, the back-office's payment methods included. The send rewrites this entry.
    std::optional<BoxKey> pending;
    if (context.notifier)
        pending = context.notifier->storePending(record);
    // The callback is emptied before it runs, so the context copied into sendToZarv no longer
    // carries it. When no pending entry was stored it stays in place for the send's own first
    // write.
    if (pending && context.firstWrite)
        std::exchange(context.firstWrite, nullptr)(record);
    // Passed only after the callback, since the step stands for the sale together with what is
    // settled with it. The hold is not waited for here.
    if (pending)
        passSaleStep(SaleStep::saleWritten);
    QList<PaymentMethodEntry> methods;
    // The list only supplies keys, so failing to get it is no reason to hold back the upload: the
    // lines then go out with empty keys.
    try {
        methods = co_await paymentMethods();
    } catch (const std::exception& error) {
        logWarning(QStringLiteral("[TransactionSync] the payment methods could not be read: ") + QString::fromUtf8(error.what()));
    }
    // No tag is given, so a bank payment is looked up as "Картаар".
    fillPaymentMethods(record, methods, std::nullopt);

    logInfo(QStringLiteral("[TransactionSync] sending bill %1, total %2")
                .arg(record.billNo.value_or(QString()), QString::number(record.total.value_or(0.0), 'f', 2)));

    // A charged card sale is uploaded (or stored) whether or not its screen is still shown.
    const bool accepted = co_await sendToZarv(context, record, pending);
    // Set for a sale that was uploaded or at least stored. In the remaining case it stays empty
    // and there is nothing to print from.
    if (m_outcome == TxnOutcome::accepted || m_outcome == TxnOutcome::storedAsFailed)
        m_printData = record;
    if (accepted) {
        logInfo(QStringLiteral("[TransactionSync] ✅ bill %1 uploaded").arg(record.billNo.value_or(QString())));
        // From here on the record is for display: a readable date replaces the epoch seconds and
        // the cashier's name replaces the pk. This must stay behind the upload, which sends the
        // original values.
        record.date = Format::format(Clock::instance().now());
        record.inventoryPosUser = userName;
        m_syncedTransactions = {record};
        m_printData = record;
        if (m_info.isVatpsConnected && shown(context))
            co_await showEbarimtQrCode();
        co_return true;
    }

    logError(QStringLiteral("[TransactionSync] ❌ bill %1 was not uploaded").arg(record.billNo.value_or(QString())));
    // A failed sale without a bank part ends with the log line above; the failure callback and the
    // message are for charged cards only.
    if (cart.bankPaymentAmount() > 0) {
        logError(QStringLiteral("[TransactionSync] ❌ the card was charged %1").arg(QString::number(cart.bankPaymentAmount(), 'f', 2)));
        const bool kept = m_outcome == TxnOutcome::storedAsFailed;
        logError(kept ? QStringLiteral("[TransactionSync] ❌ the sale is kept for a resend")
                      : QStringLiteral("[TransactionSync] ❌ the sale could not be stored on the terminal"));
        // The failure callback stores the sale where the upload could not.
        if (!kept && shown(context) && m_onFailure)
            m_onFailure(record);
        // The message tells the cashier that the sale is in the list of failed receipts, so it may
        // appear only when it really was stored. It does not depend on the sale screen still being
        // shown.
        if (kept)
            showTimedError(QStringLiteral("Борлуулалтыг и-баримт руу илгээхэд алдаа гарсан тул 'АМЖИЛТГҮЙ ТАСАЛБАРУУД' хэсэгт "
                                          "мэдээллийг хадгаллаа. Цэснээс сонгож дахин илгээх эсвэл буцаана уу."),
                           std::chrono::seconds(10));
    }
    co_return false;
}

QCoro::Task<bool> TransactionSyncProcessor::sendToZarv(TxnSyncContext context, TransactionSyncModel& record)
{
    co_return co_await sendToZarv(std::move(context), record, std::nullopt);
}

// Tries the send with the card terminal's state first and, if that attempt ends before the request
// has left, once more without it. Standard exceptions end here as a log line and false; the caller
// learns from m_outcome what became of the sale.
QCoro::Task<bool> TransactionSyncProcessor::sendToZarv(TxnSyncContext context, TransactionSyncModel& record,
                                                       std::optional<BoxKey> pending)
{
    const QString bill = record.billNo.value_or(QString());
    if (!context.notifier) {
        logError(QStringLiteral("[TransactionSync] ❌ sendToZarv failed for bill %1: no transaction holder").arg(bill));
        co_return false;
    }
    TxnNotifier& notifier = *context.notifier;
    // The options common to both attempts. The first works on a copy with the terminal data added,
    // so the second starts without them.
    TxnSendOptions charged;
    charged.alreadyCharged = true;
    charged.pendingKey = pending;
    // Without a pending twin the send's own first write is the sale's; once, though the
    // send may be tried twice.
    if (!pending && context.firstWrite) {
        // Shared because the options are copied for the first attempt: both copies have to see the
        // same function being emptied, or each would run it once.
        auto once = std::make_shared<std::function<void(const TransactionSyncModel&)>>(std::move(context.firstWrite));
        charged.firstWrite = [once](const TransactionSyncModel& sale) {
            if (*once)
                std::exchange(*once, nullptr)(sale);
        };
    }
    try {
        std::optional<TxnSendResult> sent;
        try {
            TxnSendOptions options = charged;
            if (context.terminalState) {
                const EposTerminalState terminal = context.terminalState();
                options.hasEpos = terminal.hasEpos;
                options.terminalInfo = terminal.healthCheckResponse;
            }
            sent = co_await notifier.sendWithOutcome(record, options);
        } catch (const TxnSendInterrupted& interrupted) {
            // Once the request has left, the back-office may already have the sale, and sending
            // again could enter it twice. The rethrow skips the second attempt and ends in the
            // outer handler, which returns false.
            if (interrupted.requestLeft()) {
                m_outcome = interrupted.saleKept() ? TxnOutcome::storedAsFailed : TxnOutcome::notStored;
                throw;
            }
            logWarning(QStringLiteral("[TransactionSync] sending bill %1 again without the terminal data: %2")
                           .arg(bill, QString::fromUtf8(interrupted.what())));
        } catch (const std::exception& error) {
            logWarning(QStringLiteral("[TransactionSync] the card terminal state cannot be read (%1); bill %2 goes without it")
                           .arg(QString::fromUtf8(error.what()), bill));
        }
        // Still empty only when the first attempt threw without the request being reported as
        // sent, for example when the terminal state could not be read.
        if (!sent) {
            try {
                sent = co_await notifier.sendWithOutcome(record, charged);
            } catch (const TxnSendInterrupted& interrupted) {
                m_outcome = interrupted.saleKept() ? TxnOutcome::storedAsFailed : TxnOutcome::notStored;
                throw;
            }
        }
        // Taken before the reply is looked at, so a refused sale also reports whether it was
        // stored.
        m_outcome = sent->outcome;
        const GenericResponse& reply = sent->reply;
        if (!reply.success)
            co_return false;
        // The back-office has accepted the sale by now. Trouble while reading its e-receipt is
        // only logged, and the answer stays true, as false would report an uploaded sale as
        // failed.
        try {
            const Json& ret = reply.ret;
            // The kind is tested first because value() throws on anything but an object. Only a
            // JSON true counts; a missing entry or the text "true" skips the merge.
            if (ret.is_object() && ret.value("vatps_success", Json()) == true) {
                auto ebarimt = TxnEbarimtModel::fromJson(ret);
                if (!ebarimt)
                    throw TxnBuildError(ebarimt.error().message.toStdString());
                record.ebarimt = std::move(ebarimt).value();
                // Each total of the reply replaces the till's own only when it reads as a number:
                // "110.00" becomes 110, while a missing or empty entry leaves the computed figure.
                if (auto vat = numberFrom(ret.value("total_vat", Json())))
                    record.totalVat = vat;
                if (auto noTax = numberFrom(ret.value("total_no_tax", Json())))
                    record.totalNoTax = noTax;
                if (auto cityTax = numberFrom(ret.value("total_city_tax", Json())))
                    record.totalCapitalTax = cityTax;
                const Json customerNo = ret.value("customer_no", Json());
                const std::optional<QString> text = Msg::asString(&customerNo);
                if (text && !text->isEmpty())
                    record.registerNo = text;
            }
        } catch (const std::exception& error) {
            logWarning(QStringLiteral("[TransactionSync] the e-receipt reply of bill %1 is not merged: %2")
                           .arg(bill, QString::fromUtf8(error.what())));
        }
        co_return true;
    } catch (const std::exception& error) {
        logError(QStringLiteral("[TransactionSync] ❌ sendToZarv failed for bill ") + bill + QStringLiteral(": ")
                 + QString::fromUtf8(error.what()));
        co_return false;
    }
}

} // namespace zarv
