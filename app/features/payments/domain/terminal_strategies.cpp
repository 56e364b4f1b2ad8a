/*
 * Carries out payments over four connectors: the GoConnection pin pad program, the Android
 * terminal, the Ippos bridge and the QPay service. A process method builds its request, awaits the
 * connector and returns an Answer, which is either the connector's raw reply or a finished
 * PaymentProcessResponse. handleResponse turns a raw reply into a result through statusRule and
 * leaves other answers to QirTransactionBase. In the card sales an approval for another amount
 * than the one sent becomes an unknown outcome instead of a refusal, because the customer may have
 * been charged.
 */
#include "features/payments/domain/terminal_strategies.h"

#include "backend/domain/payment_service.h"
#include "backend/domain/pos_service.h"
#include "backend/network/http_service.h"
#include "backend/payment_connectors/terminal_link/qir_android_connection.h"
#include "backend/settings/settings_keys.h"
#include "backend/settings/storage_settings.h"
#include "backend/storage/storage_service.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "utilities/clock.h"
#include "utilities/money.h"

#include <array>
#include <charconv>
#include <cmath>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;
using qir_connect::ConnectResponse;
using third_party_payment::PaymentAction;
using third_party_payment::PaymentProvider;
using third_party_payment::TppRequest;
using third_party_payment::TppResponse;

// The cashier's sentence when the status check fails without a text of its own.
const QString kGoConnectionDown = QStringLiteral("GoConnection холболтоо шалгана уу");

// Empty when no PosService is registered, so callers must cope with a till that has no POS
// information.
std::optional<InfoModel> posInfo()
{
    const auto pos = getIt.find<PosService>();
    return pos ? pos->posInfo() : std::nullopt;
}

// Reads a field as text whatever its JSON type: "12" and the number 12 both give 12, and true
// gives the word true. A missing key, a null or a map that is no object gives an empty text, so
// callers cannot tell these apart from an empty value.
QString textAt(const Json& map, const char* key)
{
    if (!map.is_object() || !map.contains(key) || map[key].is_null())
        return {};
    const Json& value = map[key];
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump());
}

QString requestText(const Json& request, const char* key)
{
    return textAt(request, key);
}

/// Whether an approval's own amount (when it carries one) is the amount sent, read as
/// whole tugrik (`scale` 100 for an amount in hundredths).
bool amountMatches(const Json& data, const char* key, double sent, double scale = 1)
{
    if (!data.is_object() || !data.contains(key) || data[key].is_null())
        return true;
    // Text that is no number fails the match. With `scale` 100 an approval of "150000" reads as
    // 1500 and matches 1500 sent, while "150100" reads as 1501 and does not.
    bool ok = false;
    const double got = textAt(data, key).toDouble(&ok);
    return ok && almostZero(got / scale - sent, 0.005);
}

/// A lost answer: the request went out and what came back cannot be trusted as an approval.
ConnectResponse lostConnectAnswer(const QString& why, std::optional<Json> data)
{
    logError(QStringLiteral("❌ [GoConnection] unusable approval: ") + why);
    // The delivery mark sets this apart from a refusal: handleResponse passes outcomeUnknown() on
    // to statusRule. The data stay attached to the answer.
    return ConnectResponse::error(why, QStringLiteral("ng"), std::move(data), Delivery::outcomeUnknown);
}

// Translates the till's own mode into the payment package's enum of the same name. Staging runs as
// testing there.
third_party_payment::DevelopmentMode packageMode()
{
    const auto mode = getApiType();
    // A mode that cannot be read counts as production, so a damaged setting does not send a real
    // payment to a test service.
    switch (mode.ok() ? mode.value() : DevelopmentMode::PRODUCTION) {
    case DevelopmentMode::TESTING:
    case DevelopmentMode::STAGING: return third_party_payment::DevelopmentMode::TESTING;
    case DevelopmentMode::DEVELOPMENT: return third_party_payment::DevelopmentMode::DEVELOPMENT;
    case DevelopmentMode::PRODUCTION: break;
    }
    return third_party_payment::DevelopmentMode::PRODUCTION;
}

} // namespace

// Cuts the fraction off instead of rounding, so 1500.75 gives "1500". Whoever compares an approval
// with this text must truncate the amount in the same way.
QString integerAmountText(double amount)
{
    return QString::number(static_cast<long long>(std::trunc(amount)));
}

// Writes the shortest text that reads back as the same double, with a decimal part: 1500 gives
// "1500.0" and 0.1 stays "0.1".
QString numberText(double value)
{
    std::array<char, 64> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    QString text = QString::fromLatin1(buffer.data(), ec == std::errc() ? end - buffer.data() : 0);
    // The letters stand for exponent, nan and inf forms, to which a ".0" must not be added.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n'))
        && !text.contains(QLatin1Char('i')))
        text += QStringLiteral(".0");
    return text;
}

// The local date as eight digits: 5 March 2024 gives "20240305". The zero padding keeps the length
// fixed. All calls on one local day give the same text.
QString dateReference()
{
    const DateTime::Parts now = Clock::instance().now().toLocal().parts();
    return QStringLiteral("%1%2%3")
        .arg(now.year, 4, 10, QLatin1Char('0'))
        .arg(now.month, 2, 10, QLatin1Char('0'))
        .arg(now.day, 2, 10, QLatin1Char('0'));
}

// ---- GoConnection ------------------------------------------------------------------------

Json GoConnection::prepareRequest() const
{
    // The key cpmCode is in the request even without a code, as null, while traceNo and dbRefNo
    // are added only when set. requestText reads null and missing alike as an empty text.
    Json request = QirTransactionBase::prepareRequest();
    request["cpmCode"] = m_options.cpmCode ? Json(m_options.cpmCode->toStdString()) : Json();
    if (m_options.traceNo)
        request["traceNo"] = m_options.traceNo->toStdString();
    if (m_options.dbRefNo)
        request["dbRefNo"] = m_options.dbRefNo->toStdString();
    return request;
}

// Builds the pin pad's sale from the cart: the charge in whole tugrik, the cart's totals as
// decimal text, and one stock entry for each line. Only the charge follows `amount`; the loyalty
// totals come from the cart, so in a split payment the two can differ.
qir_connect::PaymentRequest GoConnection::saleRequest(const CartState& cart, double amount, const std::optional<InfoModel>& info)
{
    qir_connect::PaymentRequest request;
    request.serviceName = QStringLiteral("doSaleTransaction");
    qir_connect::PaymentServiceParams& params = request.serviceParams;
    params.dbRefNo = dateReference();
    params.amount = integerAmountText(amount);
    params.vatpsBillType = QStringLiteral("1");
    qir_connect::LoyaltyData& loyalty = params.loyaltyData;
    loyalty.cityTax = QStringLiteral("0.0");
    // Without POS information the serial goes out empty and the sale is still sent.
    loyalty.posNo = info ? info->serial : QString();
    loyalty.taxType = QString::number(cart.taxType());
    loyalty.vat = QStringLiteral("0.0");
    loyalty.customerNo = cart.customer ? cart.customer->code.value_or(QString()) : QString();
    loyalty.billType = QStringLiteral("1");
    loyalty.amount = numberText(cart.totalAmount);
    loyalty.nonCashAmount = numberText(roundHalfAwayFromZero(cart.bankPaymentAmount, 2));
    loyalty.cashAmount = numberText(cart.cashPaymentAmount);
    for (const CartItemModel& line : cart.items) {
        qir_connect::StockItem stock;
        // A line without an item keeps the entry's default name and codes, but its quantity, taxes
        // and total are still sent.
        const ItemModel* item = line.item.get();
        if (item) {
            stock.pk = item->pk.value_or(QString());
            stock.name = item->name.value_or(QString());
            stock.code = item->code.value_or(QString());
            stock.barCode = item->barcode.value_or(QString());
            stock.measureUnit = item->price.value_or(0.0);
        }
        stock.qty = line.quantity;
        stock.vat = line.vat;
        stock.cityTax = line.cityTax;
        const double wholesaleQty = item ? item->wholeSaleQty.value_or(0.0) : 0.0;
        const double wholesalePrice = item ? item->wholeSalePrice.value_or(0.0) : 0.0;
        // A wholesale quantity without a wholesale price sells at the regular price.
        const bool wholesale = wholesaleQty != 0 && wholesaleQty <= line.quantity && wholesalePrice > 0;
        // The wholesale price applies to the whole line once the quantity reaches the limit. With
        // a limit of 10, a wholesale price of 900 and a regular price of 1000, 12 pieces cost 900
        // * 12 = 10800, while 9 pieces cost 1000 * 9 = 9000. A limit of 0 means no wholesale
        // price.
        stock.totalAmount = (wholesale ? wholesalePrice : line.price) * line.quantity;
        loyalty.stocks.append(stock);
    }
    return request;
}

// Checks the connection, sends the sale and accepts the approval only when it has a response
// object with a fitting amount. A failure before the sale is sent returns a finished response with
// `isConnected` false; afterwards the connector's reply is returned for handleResponse to judge.
QCoro::Task<QirTransactionBase::Answer> GoConnection::processTransaction(Json request)
{
    const double amount = request.value("amount", m_amount);
    logInfo(QStringLiteral("💳 [GoConnection] Карт гүйлгээ эхлүүлж байна - Amount: ") + QString::number(amount, 'f', 2));
    const PaymentProcessResponse check = co_await verifyConnection();
    // An unset `success` also counts as failed here. Leaving at this point is a plain failure, as
    // no sale has gone out yet.
    if (check.success != true) {
        logError(QStringLiteral("❌ [GoConnection] Холболт амжилтгүй, гүйлгээ хийх боломжгүй"));
        co_return PaymentProcessResponse{.success = false, .isConnected = false,
                                         .statusMessage = check.statusMessage.value_or(QStringLiteral("Connection failed"))};
    }
    const qir_connect::PaymentRequest sale = saleRequest(m_cart, amount, posInfo());
    ConnectResponse reply = co_await m_connect.pinPadSaleTransaction(sale);
    if (reply.isSuccess()) {
        // Points into `reply`, which therefore must not be moved from or changed until the last
        // use of `response` below.
        const Json* response = reply.ret && reply.ret->is_object() && reply.ret->contains("response")
                                       && (*reply.ret)["response"].is_object()
                                   ? &(*reply.ret)["response"]
                                   : nullptr;
        if (!response)
            co_return lostConnectAnswer(QStringLiteral("the approval carries no response"), reply.ret);
        // Compares with the truncated amount because that is what was sent: for 1500.75 the
        // terminal charges 1500, and comparing with the fraction would turn a good approval into a
        // lost answer. An approval without an amount passes.
        if (!amountMatches(*response, "amount", std::trunc(amount)))
            co_return lostConnectAnswer(QStringLiteral("the approved amount ") + textAt(*response, "amount")
                                            + QStringLiteral(" is not the amount sent ") + sale.serviceParams.amount,
                                        reply.ret);
        logInfo(QStringLiteral("✅ [GoConnection] Карт гүйлгээ амжилттай"));
        // Runs on its own, so the cashier does not wait for the back-office. A failure there
        // leaves the approval as it is.
        startDetached(makeSetBankTransaction(*response), QStringLiteral("❌ [GoConnection] Bank transaction save failed (non-critical)"));
    } else {
        logError(QStringLiteral("❌ [GoConnection] Карт гүйлгээ амжилтгүй - Success: false"));
        logError(QStringLiteral("❌ [GoConnection] Error message: ") + reply.msg.value_or(QString()));
    }
    co_return reply;
}

// Voids by the two references of the request, dbRefNo and traceNo, after the same connection check
// as a sale. A missing reference reaches the terminal as an empty text.
QCoro::Task<QirTransactionBase::Answer> GoConnection::processVoid(Json request)
{
    const QString traceNo = requestText(request, "traceNo");
    logInfo(QStringLiteral("🔁 [GoConnection] VOID гүйлгээ эхлүүлж байна - TraceNo: ") + traceNo);
    const PaymentProcessResponse check = co_await verifyConnection();
    if (check.success != true) {
        logError(QStringLiteral("❌ [GoConnection] Холболт амжилтгүй, VOID хийх боломжгүй"));
        co_return PaymentProcessResponse{.success = false, .isConnected = false,
                                         .statusMessage = check.statusMessage.value_or(QStringLiteral("Connection failed"))};
    }
    const QString dbRefNo = requestText(request, "dbRefNo");
    const ConnectResponse reply = co_await m_connect.pinPadVoidTransaction(dbRefNo, traceNo);
    if (reply.isSuccess())
        logInfo(QStringLiteral("✅ [GoConnection] VOID гүйлгээ амжилттай"));
    else
        logError(QStringLiteral("❌ [GoConnection] VOID гүйлгээ амжилтгүй - ") + reply.msg.value_or(QString()));
    co_return reply;
}

// Sends the request's amount, or the payment's own when the request has none, with the day's
// reference. Unlike a card sale it makes no connection check first, so a dead link shows in the
// reply itself.
QCoro::Task<QirTransactionBase::Answer> GoConnection::processPassMpm(Json request)
{
    qir_connect::MPMRequest mpm;
    mpm.amount = integerAmountText(request.value("amount", m_amount));
    mpm.dbRefNo = dateReference();
    ConnectResponse reply = co_await m_connect.pinPadMpm(mpm);
    co_return reply;
}

// Charges the code the customer presented. The amount is cut to whole tugrik as in a sale, and a
// successful reply is returned as it came.
QCoro::Task<QirTransactionBase::Answer> GoConnection::processPassCpm(Json request)
{
    const QString code = requestText(request, "cpmCode");
    // Refused before anything is sent, with `isConnected` true so that the failure does not read
    // as a connection fault.
    if (code.isEmpty())
        co_return PaymentProcessResponse{.success = false, .isConnected = true,
                                         .statusMessage = QStringLiteral("Payment code is required")};
    qir_connect::CPMRequest cpm;
    cpm.dbRefNo = dateReference();
    cpm.paymentToken = code;
    cpm.amount = integerAmountText(request.value("amount", m_amount));
    ConnectResponse reply = co_await m_connect.pinPadCpm(cpm);
    // The bank transaction is saved only when the reply has a response object; without one the
    // payment still counts and nothing is saved.
    if (reply.isSuccess() && reply.ret && reply.ret->is_object() && reply.ret->contains("response")
        && (*reply.ret)["response"].is_object())
        startDetached(makeSetBankTransaction((*reply.ret)["response"]),
                      QStringLiteral("❌ [GoConnection CPM] Bank transaction save failed (non-critical)"));
    co_return reply;
}

// Answers a refusal as JSON without calling the terminal. handleResponse passes this kind of
// answer to the base class.
QCoro::Task<QirTransactionBase::Answer> GoConnection::processRefund()
{
    co_return Json{{"status", "fail"}, {"error", "Refund not supported"}};
}

QCoro::Task<QirTransactionBase::Answer> GoConnection::processSettlement()
{
    const ConnectResponse reply = co_await m_connect.doSettlement();
    if (reply.isSuccess())
        logInfo(QStringLiteral("✅ [GoConnection] Settlement амжилттай"));
    else
        logError(QStringLiteral("❌ [GoConnection] Settlement амжилтгүй - ") + reply.msg.value_or(QString()));
    co_return reply;
}

// Asks the pin pad program for its status before a sale or a void. Exceptions of the connector end
// here as a failed response, so processTransaction and processVoid need no handler for this step.
QCoro::Task<PaymentProcessResponse> GoConnection::verifyConnection()
{
    logInfo(QStringLiteral("🔌 [GoConnection] Холболт шалгаж байна..."));
    try {
        // Two things must hold: the program answered, and its `ret` is the boolean true. A
        // successful reply with any other `ret` is a failure.
        const ConnectResponse status = co_await m_connect.getPinPadStatusInfo();
        // The program answering that its terminal is not "ok" counts as not connected.
        if (status.isSuccess() && status.ret && status.ret->is_boolean() && status.ret->get<bool>()) {
            logInfo(QStringLiteral("✅ [GoConnection] Холболт амжилттай"));
            co_return PaymentProcessResponse{.success = true, .isConnected = true};
        }
        logError(QStringLiteral("❌ [GoConnection] PinPad холболт амжилтгүй - Success: false"));
        logError(QStringLiteral("❌ [GoConnection] Error message: ") + status.msg.value_or(QString()));
        // The program's own text goes first; an empty one is treated like a missing one and
        // replaced by the general sentence.
        co_return PaymentProcessResponse{.success = false, .isConnected = false,
                                         .statusMessage = status.msg && !status.msg->isEmpty() ? *status.msg : kGoConnectionDown};
    } catch (const std::exception& error) {
        logError(QStringLiteral("❌ [GoConnection] Холболт шалгахад exception гарлаа: ") + QString::fromUtf8(error.what()));
        logError(QStringLiteral("❌ [GoConnection] Stack trace: (none)"));
        co_return PaymentProcessResponse{.success = false, .isConnected = false,
                                         .statusMessage = QStringLiteral("GoConnection холболтын алдаа гарлаа")};
    }
}

// Judges only raw connector replies here. The finished responses and the JSON of processRefund
// take the base class's path.
PaymentProcessResponse GoConnection::handleResponse(const Answer& answer) const
{
    if (const auto* reply = std::get_if<ConnectResponse>(&answer)) {
        if (reply->isSuccess()) {
            logInfo(QStringLiteral("✅ [GoConnection] Response амжилттай"));
        } else {
            logError(QStringLiteral("❌ [GoConnection] Response амжилтгүй - Message: ") + reply->msg.value_or(QString()));
            logError(QStringLiteral("❌ [GoConnection] Status Code: ") + reply->status);
        }
        return statusRule(reply->status, reply->ret, reply->msg, reply->outcomeUnknown());
    }
    return QirTransactionBase::handleResponse(answer);
}

// ---- AndroidConnection -------------------------------------------------------------------

Json AndroidConnection::prepareRequest() const
{
    // As in GoConnection, cpmCode is present as null when unset and traceNo only when given. No
    // dbRefNo is passed on for this terminal.
    Json request = QirTransactionBase::prepareRequest();
    request["cpmCode"] = m_options.cpmCode ? Json(m_options.cpmCode->toStdString()) : Json();
    if (m_options.traceNo)
        request["traceNo"] = m_options.traceNo->toStdString();
    return request;
}

// Sends the sale to the Android terminal, brings its card data under the keys the upload reads,
// compares the amount and then waits for the bank transaction. Where GoConnection detaches that
// last step, the result here depends on it.
QCoro::Task<QirTransactionBase::Answer> AndroidConnection::processTransaction(Json request)
{
    const double amount = request.value("amount", m_amount);
    logInfo(QStringLiteral("💳 [AndroidConnection] Карт гүйлгээ эхлүүлж байна - Amount: ") + QString::number(amount, 'f', 2));
    const QString amountText = integerAmountText(amount);
    const ConnectResponse reply = co_await m_connect.droidConnectionSale(amountText);
    // A reply without data becomes JSON null, from which textAt reads empty texts, so the checks
    // below need no separate case for it.
    const Json data = reply.ret.value_or(Json());
    const QString code = textAt(data, "status_code");
    const QString message = textAt(data, "status_message");
    // The transport's success is not enough: the terminal can still refuse inside the data with
    // the status code "ng". A reply without a code passes.
    if (reply.isSuccess() && code != QStringLiteral("ng")) {
        if (!data.is_object())
            co_return reply;
        logInfo(QStringLiteral("✅ [AndroidConnection] Карт гүйлгээ амжилттай"));
        // The card data may lie under an inner "ret" or directly in the reply; both shapes are
        // read the same way from here on.
        Json card = data.contains("ret") && data["ret"].is_object() ? data["ret"] : data;
        // Adds the second name beside the first and replaces a value already stored there. A
        // missing source leaves the target as it is.
        const auto copy = [&card](const char* from, const char* to) {
            if (card.contains(from))
                card[to] = card[from];
        };
        copy("pan", "card_no");
        copy("rrn", "ref_no");
        copy("auth_code", "approval_code");
        logInfo(QStringLiteral("💳 [AndroidConnection] Transaction details:"));
        // A field the terminal left out is logged as N/A, so the log shows the same five entries
        // for each approval.
        for (const auto& [label, key] : {std::pair{"   ↳ RRN: ", "rrn"}, std::pair{"   ↳ Auth Code: ", "auth_code"},
                                         std::pair{"   ↳ Trace No: ", "trace_no"}, std::pair{"   ↳ Terminal ID: ", "terminal_id"},
                                         std::pair{"   ↳ Merchant ID: ", "merchant_id"}}) {
            const QString value = textAt(card, key);
            logInfo(QString::fromUtf8(label) + (value.isEmpty() ? QStringLiteral("N/A") : value));
        }
        // The sale went out truncated, so the truncated amount is compared. A mismatch carries the
        // terminal's full data and the unknown mark, because the card may have been charged.
        if (!amountMatches(card, "amount", std::trunc(amount)))
            co_return ConnectResponse::error(QStringLiteral("the approved amount is not the amount sent"), QStringLiteral("ng"),
                                             data, Delivery::outcomeUnknown);
        bool synced = false;
        if (!card.empty()) {
            auto sync = makeSetBankTransaction(card);
            synced = co_await sync;
        }
        if (synced)
            co_return PaymentProcessResponse{.success = true, .isConnected = true, .ret = card};
        logError(QStringLiteral("❌ [AndroidConnection] Backend sync FAILED"));
        co_return PaymentProcessResponse{.success = false, .isConnected = true, .statusMessage = QStringLiteral("Backend sync failed")};
    }
    logError(QStringLiteral("❌ [AndroidConnection] Карт гүйлгээ амжилтгүй"));
    logError(QStringLiteral("   ↳ isSuccess: ") + (reply.isSuccess() ? QStringLiteral("true") : QStringLiteral("false")));
    logError(QStringLiteral("   ↳ msg: ") + reply.msg.value_or(QString()));
    // An unknown outcome has to leave through statusRule with its flag. The plain failure below
    // would read as a refusal, and the cashier could charge the card a second time.
    if (reply.outcomeUnknown())
        co_return statusRule(reply.status, reply.ret, reply.msg, true);
    // Picks the first text that is not empty: the terminal's status message, the connector's
    // message, then a general sentence.
    co_return PaymentProcessResponse{
        .success = false, .isConnected = true,
        .statusMessage = !message.isEmpty() ? message : reply.msg && !reply.msg->isEmpty() ? *reply.msg : QStringLiteral("Алдаа гарлаа")};
}

QCoro::Task<QirTransactionBase::Answer> AndroidConnection::processVoid(Json request)
{
    const QString traceNo = requestText(request, "traceNo");
    ConnectResponse reply = co_await m_connect.droidConnectionVoid(traceNo);
    co_return reply;
}

// Raises instead of answering. The co_return after the throw is never reached, but it makes this a
// coroutine, so the exception arrives where the task is awaited and not at the call.
QCoro::Task<QirTransactionBase::Answer> AndroidConnection::processCancel(Json)
{
    throw PaymentOperationError("cancel is not implemented for the Android terminal");
    co_return Answer{};
}

QCoro::Task<QirTransactionBase::Answer> AndroidConnection::processPassMpm(Json request)
{
    const QString amount = integerAmountText(request.value("amount", m_amount));
    ConnectResponse reply = co_await m_connect.droidConnectionPassMPM(amount);
    co_return reply;
}

// The amount and the customer's code go to the terminal as they are read from the request; the
// judgement is left to handleResponse.
QCoro::Task<QirTransactionBase::Answer> AndroidConnection::processPassCpm(Json request)
{
    const QString amount = integerAmountText(request.value("amount", m_amount));
    const QString code = requestText(request, "cpmCode");
    ConnectResponse reply = co_await m_connect.droidConnectionPassCPM(amount, code);
    co_return reply;
}

QCoro::Task<QirTransactionBase::Answer> AndroidConnection::processSettlement()
{
    ConnectResponse reply = co_await m_connect.droidConnectionSettlement();
    co_return reply;
}

// Applies the same two-part test as a sale: the connector must succeed and the data must not carry
// the status code "ng". The failure text is chosen in the same order too.
QCoro::Task<PaymentProcessResponse> AndroidConnection::verifyConnection()
{
    logInfo(QStringLiteral("🔌 [AndroidConnection] Холболт шалгаж байна..."));
    const ConnectResponse reply = co_await m_connect.droidCheckConnection();
    const Json data = reply.ret.value_or(Json());
    const QString code = textAt(data, "status_code");
    const QString message = textAt(data, "status_message");
    if (reply.isSuccess() && code != QStringLiteral("ng")) {
        logInfo(QStringLiteral("✅ [AndroidConnection] Холболт амжилттай"));
        co_return PaymentProcessResponse{.success = true, .isConnected = true};
    }
    logError(QStringLiteral("❌ [AndroidConnection] Холболт амжилтгүй"));
    co_return PaymentProcessResponse{
        .success = false, .isConnected = false,
        .statusMessage = !message.isEmpty() ? message : reply.msg && !reply.msg->isEmpty() ? *reply.msg : QStringLiteral("Холболтоо шалгана уу")};
}

// Checks only that the terminal's application is installed on the device. It says nothing about
// the connection, so `isConnected` is not set.
QCoro::Task<PaymentProcessResponse> AndroidConnection::verifyConfiguration()
{
    const bool installed = co_await qir_connect::QirConnectPlatform::instance().androidConnection().isTerminalApplicationInstalled();
    co_return PaymentProcessResponse{.success = installed};
}

// Passes the unknown mark along with the status, so that a lost answer of a void or a pass payment
// is not taken for a refusal.
PaymentProcessResponse AndroidConnection::handleResponse(const Answer& answer) const
{
    if (const auto* reply = std::get_if<ConnectResponse>(&answer))
        return statusRule(reply->status, reply->ret, reply->msg, reply->outcomeUnknown());
    return QirTransactionBase::handleResponse(answer);
}

// ---- Ippos -------------------------------------------------------------------------------

namespace {

// The common part of the bridge's requests. The bill number serves as the request id, so a request
// can be traced back to its cart.
TppRequest ipposRequest(const CartState& cart, double amount, const QString& operationCode, const QString& cardEntryMode)
{
    const PaymentConfigModel config = PaymentService::instance()->paymentConfig();
    TppRequest request;
    request.mode = third_party_payment::DevelopmentMode::TESTING;
    request.action = PaymentAction::create;
    request.provider = PaymentProvider::ippos;
    request.requestId = cart.billNo;
    request.amount = amount;
    request.operationCode = operationCode;
    request.cardEntryMode = cardEntryMode;
    // The terminal's id and port come from the payment configuration. Without a configured
    // terminal the request keeps its defaults for both.
    if (config.terminal) {
        request.terminalId = config.terminal->terminal_id;
        request.terminalPort = config.terminal->trc;
    }
    return request;
}

} // namespace

// Sends the sale through the bridge and prepares its card data for the upload. A refusal returns
// untouched; an approval is returned with the renamed data in its `ret`, so handleResponse hands
// these keys on.
QCoro::Task<QirTransactionBase::Answer> Ippos::processTransaction(Json request)
{
    const double amount = request.value("amount", m_amount);
    logInfo(QStringLiteral("💳 [Ippos] Карт гүйлгээ эхлүүлж байна - Amount: ") + QString::number(amount, 'f', 2));
    const TppRequest sale = ipposRequest(m_cart, amount, QStringLiteral("1"), QStringLiteral("1"));
    TppResponse reply = co_await third_party_payment::ThirdPartyPayment::thirdPartyPayment(sale);
    if (!reply.isSuccess())
        co_return reply;
    // An approval needs a card object that is not empty and an amount that fits. The bridge
    // answers in hundredths, so 1500 sent must come back as 150000; the amount is compared without
    // truncation because it was sent with its fraction.
    if (!reply.ret || !reply.ret->is_object() || reply.ret->empty() || !amountMatches(*reply.ret, "amount", amount, 100)) {
        logError(QStringLiteral("❌ [Ippos] the approval carries no usable card data"));
        // Built as an unknown outcome and not as a refusal, since the bridge did report success.
        // The cashier gets the lost-reply message and the data stay attached.
        co_return TppResponse{.statusCode = QStringLiteral("ng"), .ret = reply.ret, .msg = cardReplyLostMessage(),
                              .delivery = Delivery::outcomeUnknown};
    }
    // The bridge's card data under the keys the upload reads.
    Json card = *reply.ret;
    // Fills a key only when it is absent, so a value the bridge already gave under the target name
    // is kept.
    const auto copy = [&card](const char* from, const char* to) {
        if (card.contains(from) && !card.contains(to))
            card[to] = card[from];
    };
    copy("traceNo", "trace_no");
    copy("rrn", "ref_no");
    copy("authCode", "approval_code");
    copy("pan", "card_no");
    copy("terminalID", "terminal_id");
    logInfo(QStringLiteral("✅ [Ippos] Карт гүйлгээ амжилттай"));
    // Awaited, but the result changes only the log: the card has been charged, so the approval
    // stands when the back-office does not accept it.
    if (!co_await makeSetBankTransaction(card))
        logError(QStringLiteral("❌ [Ippos] the approved sale was not accepted by the back-office; it is kept for a resend"));
    reply.ret = card;
    co_return reply;
}

// Sends a request with amount 0 and no card entry mode. The bridge's single answer sets both
// `success` and `isConnected`, and its message is passed on.
QCoro::Task<PaymentProcessResponse> Ippos::verifyConnection()
{
    const TppRequest check = ipposRequest(m_cart, 0, QStringLiteral("26"), QString());
    const TppResponse reply = co_await third_party_payment::ThirdPartyPayment::thirdPartyPayment(check);
    const bool ok = reply.isSuccess();
    co_return PaymentProcessResponse{.success = ok, .isConnected = ok, .statusMessage = reply.msg};
}

// Reads the bridge's reply, including the unknown mark that processTransaction sets on unusable
// approvals.
PaymentProcessResponse Ippos::handleResponse(const Answer& answer) const
{
    if (const auto* reply = std::get_if<TppResponse>(&answer))
        return statusRule(reply->statusCode, reply->ret, reply->msg, reply->outcomeUnknown());
    return QirTransactionBase::handleResponse(answer);
}

// ---- Qpay --------------------------------------------------------------------------------

Qpay::Qpay(CartState cart, PaymentView view, std::shared_ptr<CardSaleUpload> upload, bool sendToGate, double amount,
           PaymentProcessOptions options)
    : QirTransactionBase(std::move(cart), std::move(view), std::move(upload), sendToGate, amount, options),
      m_orderId(options.orderId)
{
}

// The key is present even without an order, as null; orderIdOf reads that as no order.
Json Qpay::prepareRequest() const
{
    Json request = QirTransactionBase::prepareRequest();
    request["orderId"] = m_orderId ? Json(m_orderId->toStdString()) : Json();
    return request;
}

// Fills in what create, check and cancel have in common. The caller adds the request id: the bill
// number for a create, the order id for the other two.
TppRequest Qpay::baseRequest(PaymentAction action) const
{
    TppRequest request;
    request.mode = packageMode();
    request.action = action;
    request.provider = PaymentProvider::qpay;
    // QPay takes the amount with two decimals, so unlike the pin pad sale the fraction is kept.
    request.amount = roundHalfAwayFromZero(m_amount, 2);
    // The branch code is set only when the storage is there, its box is open and the value is
    // text. Otherwise the field keeps its default and the request still goes out.
    if (const auto storage = getIt.find<StorageService>())
        if (const auto box = storage->configBox(); box && box->isOpen())
            if (const std::optional<Value> brc = box->get(BoxKey(SettingsKey::brcCode)); brc && brc->kind() == ValueKind::text)
                request.brc = brc->toText();
    // Without a stored token the request keeps its default; a token record without an access token
    // gives an empty text.
    if (const auto http = getIt.find<HttpService>())
        if (const auto token = http->storedToken())
            request.token = token->accessToken.value_or(QString());
    const std::optional<InfoModel> info = posInfo();
    // Quick QR is on by default: missing POS information or an unset flag gives true, and only an
    // explicit false turns it off.
    request.useQuickQr = !info || info->connectToOdoo.value_or(true);
    return request;
}

// The order given with the options wins over the one in the request. An empty id counts as none in
// both places, so callers need to test only for a missing value.
std::optional<QString> Qpay::orderIdOf(const Json& request) const
{
    if (m_orderId && !m_orderId->isEmpty())
        return m_orderId;
    const QString fromRequest = requestText(request, "orderId");
    return fromRequest.isEmpty() ? std::nullopt : std::optional<QString>(fromRequest);
}

// Creates the QR invoice and does not wait for the payment: success here means that the invoice
// exists. Whether it was paid is asked later through processInquiry.
QCoro::Task<QirTransactionBase::Answer> Qpay::processTransaction(Json)
{
    logInfo(QStringLiteral("💰 [Qpay] QPay гүйлгээ эхлүүлж байна - Amount: ") + QString::number(roundHalfAwayFromZero(m_amount, 2), 'f', 2));
    TppRequest request = baseRequest(PaymentAction::create);
    request.requestId = m_cart.billNo;
    request.billNo = m_cart.billNo;
    logInfo(QStringLiteral("💰 [Qpay] action %1, provider %2, mode %3, branch %4, bill %5, quick QR %6")
                .arg(toString(request.action), toString(request.provider), toString(request.mode), request.brc, request.billNo,
                     request.useQuickQr ? QStringLiteral("true") : QStringLiteral("false")));
    // The reply goes back raw on success, so that its `ret` reaches statusRule through
    // handleResponse.
    const TppResponse reply = co_await third_party_payment::ThirdPartyPayment::thirdPartyPayment(request);
    if (reply.isSuccess()) {
        logInfo(QStringLiteral("✅ [Qpay] QPay гүйлгээ үүссэн"));
        co_return reply;
    }
    logError(QStringLiteral("❌ [Qpay] QPay гүйлгээ амжилтгүй - Success: false"));
    logError(QStringLiteral("❌ [Qpay] Message: ") + reply.msg.value_or(QString()));
    co_return PaymentProcessResponse{.success = false, .isConnected = true,
                                     .statusMessage = reply.msg && !reply.msg->isEmpty() ? *reply.msg : QStringLiteral("Алдаа гарлаа")};
}

// Gives three answers through `success`: true when the invoice is paid, unset while it is not paid
// yet, false when the check itself failed. A caller that polls must not treat unset as a failure.
QCoro::Task<QirTransactionBase::Answer> Qpay::processInquiry(Json request)
{
    const std::optional<QString> orderId = orderIdOf(request);
    logInfo(QStringLiteral("🔍 [Qpay] QPay inquiry хийж байна - Order ID: ") + orderId.value_or(QString()));
    // Refused before a request is built, since a check without an order has nothing to ask for.
    if (!orderId) {
        logError(QStringLiteral("❌ [Qpay] Order ID байхгүй байна"));
        co_return PaymentProcessResponse{.success = false, .isConnected = true, .statusMessage = QStringLiteral("Order ID is missing")};
    }
    TppRequest check = baseRequest(PaymentAction::check);
    check.requestId = *orderId;
    const TppResponse reply = co_await third_party_payment::ThirdPartyPayment::thirdPartyPayment(check);
    if (reply.isSuccess()) {
        if (reply.ret && reply.ret->is_object() && reply.ret->contains("ret") && (*reply.ret)["ret"].is_object()) {
            const Json& invoice = (*reply.ret)["ret"];
            // The status lies one level down: a reply whose `ret` holds {"ret": {"invoice_status":
            // "PAID"}} is paid. Any other status, or none, leaves `success` unset and the invoice
            // counts as still open.
            const bool paid = textAt(invoice, "invoice_status") == QStringLiteral("PAID");
            co_return PaymentProcessResponse{.success = paid ? std::optional<bool>(true) : std::nullopt, .isConnected = true,
                                             .ret = invoice, .statusMessage = reply.msg};
        }
        logError(QStringLiteral("❌ [Qpay] Inquiry response missing 'ret' data"));
        // With `success` unset this reads as not paid yet, so an answer without invoice data does
        // not end the payment.
        co_return PaymentProcessResponse{.isConnected = true, .statusMessage = QStringLiteral("Invalid inquiry response")};
    }
    logError(QStringLiteral("❌ [Qpay] Inquiry failed: ") + reply.msg.value_or(QString()));
    // A check that did not reach the service, or whose answer was lost, tells nothing of the
    // invoice.
    co_return PaymentProcessResponse{.success = false, .isConnected = reply.delivery != Delivery::notSent,
                                     .statusMessage = reply.msg, .outcomeUnknown = reply.outcomeUnknown()};
}

// Cancels the invoice under the order id. `success` is true or false here and not unset as in a
// check, and the service's data and message are passed on for the caller to log.
QCoro::Task<QirTransactionBase::Answer> Qpay::processCancel(Json request)
{
    const std::optional<QString> orderId = orderIdOf(request);
    if (!orderId)
        co_return PaymentProcessResponse{.success = false, .isConnected = true, .statusMessage = QStringLiteral("Order ID is missing")};
    TppRequest cancel = baseRequest(PaymentAction::cancel);
    cancel.requestId = *orderId;
    const TppResponse reply = co_await third_party_payment::ThirdPartyPayment::thirdPartyPayment(cancel);
    co_return PaymentProcessResponse{.success = reply.isSuccess(), .isConnected = true, .ret = reply.ret, .statusMessage = reply.msg};
}

// Like the four operations below, this raises when it is awaited; the unreachable co_return keeps
// it a coroutine.
QCoro::Task<QirTransactionBase::Answer> Qpay::processVoid(Json)
{
    throw PaymentOperationError("void is not an operation of QPay");
    co_return Answer{};
}

QCoro::Task<QirTransactionBase::Answer> Qpay::processPassMpm(Json)
{
    throw PaymentOperationError("Pass MPM is not an operation of QPay");
    co_return Answer{};
}

QCoro::Task<QirTransactionBase::Answer> Qpay::processPassCpm(Json)
{
    throw PaymentOperationError("Pass CPM is not an operation of QPay");
    co_return Answer{};
}

QCoro::Task<QirTransactionBase::Answer> Qpay::processRefund()
{
    throw PaymentOperationError("refund is not an operation of QPay");
    co_return Answer{};
}

QCoro::Task<QirTransactionBase::Answer> Qpay::processSettlement()
{
    throw PaymentOperationError("settlement is not an operation of QPay");
    co_return Answer{};
}

// Answers connected without sending anything. A service that cannot be reached therefore shows
// only at the create, check or cancel that follows.
QCoro::Task<PaymentProcessResponse> Qpay::verifyConnection()
{
    logInfo(QStringLiteral("🔌 [Qpay] Холболт шалгаж байна..."));
    logInfo(QStringLiteral("✅ [Qpay] Холболт амжилттай"));
    co_return PaymentProcessResponse{.success = true, .isConnected = true};
}

// Only a successful create arrives here as a raw reply, because failed creates, checks and cancels
// are already finished responses. That is why the unknown flag is a plain false; a lost check
// carries its own flag in the finished response.
PaymentProcessResponse Qpay::handleResponse(const Answer& answer) const
{
    if (const auto* reply = std::get_if<TppResponse>(&answer))
        return statusRule(reply->statusCode, reply->ret, reply->msg, false);
    return QirTransactionBase::handleResponse(answer);
}

} // namespace zarv
