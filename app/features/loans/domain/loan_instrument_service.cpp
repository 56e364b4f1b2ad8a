/*
 * Collects the money for a loan close and reports it as paid, cancelled or failed. Control enters
 * at collect, which settles cash and account at once and sends card and two of the Pass modes
 * through collectOnTerminal, while the remaining Pass mode creates an order at the back-office and
 * waits for its QR to be paid. The terminal path wraps the amount in a bridge cart, and resultFrom
 * turns the dispatcher's answer into a result with terminal references. The CPM dialog, the QR
 * monitor and the processor factory come from the process-wide ports, so the dialog and monitor
 * must be installed before those Pass modes can succeed.
 */
#include "features/loans/domain/loan_instrument_service.h"

#include "backend/domain/pos_service.h"
#include "backend/network/api_service.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"

#include <cmath>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

/// The value under `key`, when present and not null.
const Json* present(const Json& object, const char* key)
{
    // A value that is no JSON object also gives null, because find returns end() for it. The
    // pointer aims into `object` and holds only as long as that object lives unchanged.
    const auto it = object.find(key);
    return it != object.end() && !it->is_null() ? &*it : nullptr;
}

// Text comes out without JSON quotes, null as an empty string, and anything else as its JSON form,
// so an id sent as the number 981 reads "981".
QString replyText(const Json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return QString();
    return QString::fromStdString(value.dump());
}

/// The first present one of "qr_code", "qr_text" and "qr_url".
std::optional<QString> qrTextOf(const Json& ret)
{
    // The order is the preference. A key holding an empty string still counts as present and ends
    // the search.
    static const char* const keys[] = {"qr_code", "qr_text", "qr_url"};
    if (!ret.is_object())
        return std::nullopt;
    for (const char* key : keys)
        if (const Json* value = present(ret, key))
            return replyText(*value);
    return std::nullopt;
}

} // namespace

// Card and pass share "bank", so the method cannot be recovered from this code; nameOf gives the
// distinct names for that.
QString journalCodeOf(LoanPaymentMethod method)
{
    switch (method) {
    case LoanPaymentMethod::cash: return QStringLiteral("cash");
    case LoanPaymentMethod::card:
    case LoanPaymentMethod::pass: return QStringLiteral("bank");
    case LoanPaymentMethod::account: return QStringLiteral("account");
    }
    // Reached only by a value outside the enumerators, since the switch covers all four.
    return QString();
}

QString labelOf(LoanPaymentMethod method)
{
    switch (method) {
    case LoanPaymentMethod::cash: return QStringLiteral("Бэлэн");
    case LoanPaymentMethod::card: return QStringLiteral("Карт");
    case LoanPaymentMethod::pass: return QStringLiteral("Pass");
    case LoanPaymentMethod::account: return QStringLiteral("Данс");
    }
    return QString();
}

QString nameOf(LoanPaymentMethod method)
{
    switch (method) {
    case LoanPaymentMethod::cash: return QStringLiteral("cash");
    case LoanPaymentMethod::card: return QStringLiteral("card");
    case LoanPaymentMethod::pass: return QStringLiteral("pass");
    case LoanPaymentMethod::account: return QStringLiteral("account");
    }
    return QString();
}

// Goes through nameOf so that both directions agree. The match is exact and case-sensitive, and a
// new enumerator has to be added to this list or its name will not be found.
std::optional<LoanPaymentMethod> loanPaymentMethodNamed(const QString& name)
{
    for (LoanPaymentMethod m : {LoanPaymentMethod::cash, LoanPaymentMethod::card, LoanPaymentMethod::pass, LoanPaymentMethod::account})
        if (nameOf(m) == name)
            return m;
    return std::nullopt;
}

LoanInstrumentService::LoanInstrumentService(std::shared_ptr<ApiService> api, std::shared_ptr<PosService> pos)
    : m_api(getIt.require(std::move(api))), m_pos(getIt.require(std::move(pos)))
{
}

// One mutable instance, built on first use. A port changed here takes effect for later collects in
// every service object, as each reads it at the time of use.
LoanInstrumentService::Ports& LoanInstrumentService::defaultPorts()
{
    static Ports ports;
    return ports;
}

// For key "42" and 15000 the id is "invoice_loan_42", the bill number "LOAN42", and all three
// amounts are 15000, so the cart stands for one payment in full.
CartState LoanInstrumentService::buildBridgeCart(const QString& key, double amount)
{
    CartState cart;
    cart.id = QStringLiteral("invoice_loan_") + key;
    cart.type = CartType::regular;
    cart.billNo = QStringLiteral("LOAN") + key;
    cart.totalAmount = amount;
    cart.bankPaymentAmount = amount;
    cart.paidAmount = amount;
    return cart;
}

std::optional<PaymentOption> LoanInstrumentService::resolveCardOption(const QList<BankListModel>& bankList)
{
    // One and the same entry must carry the number, be selected and have its device connected. The
    // number is trimmed first, so " 05 " matches "05"; a missing number matches neither code.
    const auto ready = [&](const QString& number) {
        for (const BankListModel& bank : bankList)
            if (bank.mbBankNo.value_or(QString()).trimmed() == number && bank.isSelected && bank.IsDeviceConnected)
                return true;
        return false;
    };
    // "05" is tried before "15" whatever their order in the list, so with both ready the answer is
    // goConnection.
    if (ready(QStringLiteral("05")))
        return PaymentOption::goConnection;
    if (ready(QStringLiteral("15")))
        return PaymentOption::ippos;
    return std::nullopt;
}

std::optional<Json> LoanInstrumentService::normalizeCardInfo(const std::optional<Json>& data, const std::optional<Json>& metadata)
{
    // Picks one source: the nested "response" object when there is one, otherwise `data` itself.
    // The metadata is used only when that gives nothing or an empty object; the two are never
    // merged.
    std::optional<Json> source;
    if (data && data->is_object()) {
        const auto response = data->find("response");
        source = response != data->end() && response->is_object() ? *response : *data;
    }
    if ((!source || source->empty()) && metadata)
        source = *metadata;
    if (!source || !source->is_object() || source->empty())
        return std::nullopt;
    // The older of two names is not assumed: "rrn" wins over "ref_no" and "auth_code" over
    // "approval_code", with the second taken when the first is missing or null. These pointers aim
    // into `source`, which outlives their use.
    const Json* ref = present(*source, "rrn");
    if (!ref)
        ref = present(*source, "ref_no");
    const Json* approval = present(*source, "auth_code");
    if (!approval)
        approval = present(*source, "approval_code");
    Json out = Json::object();
    // Absent values leave no key at all, so the close request gets no null references.
    const auto put = [&](const char* key, const Json* value) {
        if (value)
            out[key] = *value;
    };
    put("terminal_bank_id", present(*source, "bank_mb_code"));
    put("terminal_id", present(*source, "terminal_id"));
    put("trace_no", present(*source, "trace_no"));
    put("ref_no", ref);
    put("db_ref_no", present(*source, "db_ref_no"));
    put("approval_code", approval);
    // Tested before the fixed bank name is added, so that name alone never passes for a terminal
    // reference. A source of {"rrn": "123"} gives "ref_no" "123" plus the bank name.
    if (out.empty())
        return std::nullopt;
    out["terminal_bank_name"] = "khanbank";
    return out;
}

LoanInstrumentResult LoanInstrumentService::resultFrom(const PaymentProcessResponse& response, const CartState& bridge,
                                                       const QString& fallback)
{
    // An approved payment stays paid even when no references could be read from it; cardInfo is
    // then simply none.
    if (response.success == true) {
        LoanInstrumentResult result = LoanInstrumentResult::paid();
        result.cardInfo = normalizeCardInfo(response.ret, bridge.metadata);
        return result;
    }
    // A missing message and an empty one are treated alike, so a failure from here shows the
    // caller's fallback instead of blank text.
    const QString message = response.statusMessage.value_or(QString());
    return LoanInstrumentResult::failed(message.isEmpty() ? fallback : message);
}

QCoro::Task<LoanInstrumentResult> LoanInstrumentService::collect(QList<BankListModel> bankList, QPointer<QWidget> context,
                                                                 QString key, LoanPaymentMethod method, QString passValue,
                                                                 double amount)
{
    // Cash and account involve no device or service, so they return before the amount check and
    // without a reference.
    if (method != LoanPaymentMethod::card && method != LoanPaymentMethod::pass)
        co_return LoanInstrumentResult::paid();
    // Zero and negative amounts stop here, before a terminal is started or an order is created.
    if (!(amount > 0) && !std::isnan(amount))
        co_return LoanInstrumentResult::failed(LoanInstrumentTexts::amountNotPositive());
    // None is a valid outcome: it is passed on as it is and leaves the choice of channel to the
    // dispatcher. The QR order path does not use it.
    const std::optional<PaymentOption> option = resolveCardOption(bankList);
    logInfo(QStringLiteral("💳 [LoanInstrument] Картын суваг: ")
            + (option ? toString(*option) : QStringLiteral("тохиргоогүй — автоматаар сонгоно")));
    if (method == LoanPaymentMethod::card) {
        logInfo(QStringLiteral("💳 [LoanInstrument] Карт гүйлгээ эхлүүлж байна - Amount: ") + QString::number(amount, 'f', 2));
        co_return co_await collectOnTerminal(Terminal::sale, option, context, key, amount, std::nullopt,
                                             QStringLiteral("Картаар төлбөр хийхэд алдаа гарлаа"));
    }
    // The mode is compared exactly. Whatever is neither "CPM" nor "MPM_1" ends in the QR order,
    // with a warning logged first unless it is "MPM_2".
    if (passValue == QLatin1String("CPM"))
        co_return co_await collectPassCpm(option, context, key, amount);
    if (passValue == QLatin1String("MPM_1"))
        co_return co_await collectOnTerminal(Terminal::passMpm, option, context, key, amount, std::nullopt,
                                             QStringLiteral("Pass төлбөр амжилтгүй боллоо"));
    if (passValue != QLatin1String("MPM_2"))
        logWarning(QStringLiteral("⚠️ [LoanInstrument] passValue тодорхойгүй (\"") + passValue + QStringLiteral("\") — MPM_2 руу шилжив"));
    co_return co_await collectPassOrder(context, amount);
}

// The arguments are taken by value because the coroutine suspends: its frame owns them until the
// terminal has answered, whatever the caller does meanwhile.
QCoro::Task<LoanInstrumentResult> LoanInstrumentService::collectOnTerminal(Terminal operation, std::optional<PaymentOption> option,
                                                                           QPointer<QWidget> context, QString key, double amount,
                                                                           std::optional<QString> cpmCode, QString fallback)
{
    const CartState bridge = buildBridgeCart(key, amount);
    // The bridge cart uploads no sale, so the POS information is all the upload side needs.
    if (!m_pos || !m_pos->posInfo())
        co_return LoanInstrumentResult::failed(LoanInstrumentTexts::noPosInfo());
    const Ports& ports = defaultPorts();
    // Held in the frame so that the processor lives until its process call has finished.
    std::unique_ptr<PaymentProcessor> processor = ports.makeProcessor ? ports.makeProcessor() : std::make_unique<PaymentProcessor>();
    // `cpmCode` is filled only by the CPM path; sale and MPM pass none.
    PaymentProcessOptions options{.paymentOption = option, .sendToGate = false, .cpmCode = std::move(cpmCode)};
    const PaymentOperation what = operation == Terminal::sale      ? PaymentOperation::doSale
                                  : operation == Terminal::passMpm ? PaymentOperation::passMpm
                                                                   : PaymentOperation::passCpm;
    // The QPointer turns null when the widget is destroyed, so each call of this tells whether the
    // screen still exists at that moment.
    const PaymentView view = [context] { return !context.isNull(); };
    const PaymentProcessResponse response = co_await processor->process(bridge, view, what, nullptr, amount, options);
    co_return resultFrom(response, bridge, fallback);
}

QCoro::Task<LoanInstrumentResult> LoanInstrumentService::collectPassCpm(std::optional<PaymentOption> option,
                                                                        QPointer<QWidget> context, QString key, double amount)
{
    const CpmCodeAsk& ask = defaultPorts().askCpmCode;
    std::optional<QString> code;
    if (ask)
        code = co_await ask(context);
    else
        logError(QStringLiteral("❌ [LoanInstrument] no Pass code dialog"));
    // A missing dialog port, a cancelled dialog and an empty code all end as a cancel. The context
    // is tested again because the screen may have closed while the dialog was awaited; the
    // terminal has not been started yet.
    if (!code || code->isEmpty() || !context)
        co_return LoanInstrumentResult::cancel();
    co_return co_await collectOnTerminal(Terminal::passCpm, option, context, key, amount, code,
                                         QStringLiteral("Pass төлбөр амжилтгүй боллоо"));
}

QCoro::Task<LoanInstrumentResult> LoanInstrumentService::collectPassOrder(QPointer<QWidget> context, double amount)
{
    // The local copy keeps the facade alive across the awaits and inside the two lambdas below,
    // independent of this service object.
    std::shared_ptr<ApiService> api = m_api;
    if (!api)
        co_return LoanInstrumentResult::failed(QStringLiteral("Pass захиалга үүсгэхэд алдаа гарлаа"));
    Json order = Json::object();
    order["amount"] = amount;
    const GenericResponse created = co_await api->passCreateOrder(std::move(order));
    if (!created.success)
        co_return LoanInstrumentResult::failed(created.messageOr(QStringLiteral("Pass захиалга үүсгэхэд алдаа гарлаа")));
    const Json& ret = created.ret;
    const QString orderId = ret.is_object() && present(ret, "order_id") ? replyText(ret["order_id"]) : QString();
    // The order id is the QR text of last resort, replaced when the reply brings one of the QR
    // fields.
    QString qrText = orderId;
    if (const std::optional<QString> shown = qrTextOf(ret))
        qrText = *shown;
    // Inquiry and cancel both work by this id, so an order without one cannot be followed and its
    // QR is not shown.
    if (orderId.isEmpty())
        co_return LoanInstrumentResult::failed(LoanInstrumentTexts::noPassOrderId());
    if (!context)
        co_return LoanInstrumentResult::cancel();
    const PassQrMonitor& monitor = defaultPorts().monitorPassQr;
    if (!monitor) {
        // Without a QR to show, nobody can pay the order: it is cancelled at once.
        logError(QStringLiteral("❌ [LoanInstrument] no Pass QR monitor; order ") + orderId + QStringLiteral(" is cancelled"));
        co_await api->passCancelOrder(orderId);
        co_return LoanInstrumentResult::failed(QStringLiteral("Pass төлбөр амжилтгүй боллоо"));
    }
    // Only "paid" and "failed" decide. Any other status, or a reply without a readable one, gives
    // none, so a lost inquiry is not mistaken for a failed payment. The captures live in the
    // closure, which has to outlive each run of the coroutine.
    auto check = [api, orderId]() -> QCoro::Task<std::optional<bool>> {
        const GenericResponse reply = co_await api->passOrderInquiry(orderId);
        const QString status = reply.ret.is_object() && present(reply.ret, "status") ? replyText(reply.ret["status"]) : QString();
        if (status == QLatin1String("paid"))
            co_return true;
        if (status == QLatin1String("failed"))
            co_return false;
        co_return std::nullopt;
    };
    // A refused cancel is only logged; it does not change the outcome the cashier gets.
    auto cancelOrder = [api, orderId]() -> QCoro::Task<> {
        const GenericResponse reply = co_await api->passCancelOrder(orderId);
        if (!reply.success)
            logWarning(QStringLiteral("⚠️ [LoanInstrument] Pass cancel of ") + orderId + QStringLiteral(" failed: ")
                       + reply.messageOr(QString()));
    };
    const PassQrOutcome outcome = co_await monitor(context, orderId, qrText, check, cancelOrder);
    // Only a paid order hands its id to the result. Running out of time is a failure with a text
    // to show, while leaving the dialog is a cancel with none.
    switch (outcome) {
    case PassQrOutcome::paid: {
        LoanInstrumentResult result = LoanInstrumentResult::paid();
        result.passOrderId = orderId;
        co_return result;
    }
    case PassQrOutcome::timedOut: co_return LoanInstrumentResult::failed(LoanInstrumentTexts::timedOut());
    case PassQrOutcome::cancelled: co_return LoanInstrumentResult::cancel();
    }
    co_return LoanInstrumentResult::cancel();
}

} // namespace zarv
