/*
 * Runs the card terminal's operations through the requester and turns each result into a
 * ConnectResponse. approved() decides whether a service reply counts as a success, and answerOf()
 * picks the failure text and carries over the delivery state of a failed exchange. guarded() wraps
 * every operation except the status query, which has its own success rule and error text. The QR
 * payment chains two requests, the second through pinPadInquiry(). The tasks use `this` after
 * suspending, so the service must outlive each task it starts.
 */
#include "backend/payment_connectors/terminal_link/payment_service.h"

#include "backend/payment_connectors/terminal_link/log_utils.h"
#include "backend/settings/deployment_settings.h"
#include "utilities/app_version.h"
#include "utilities/clock.h"

#include <QSysInfo>

#include <exception>

namespace zarv::qir_connect {

namespace {

std::chrono::milliseconds serviceTimeout()
{
    // Shared by the void, QR, inquiry, CPM and settlement requests; the sale uses kSaleTimeout
    // instead.
    return DeploymentSettings::current().payments.terminalLinkTimeout;
}

Json serviceRequest(const char* name, Json params)
{
    // Each inner list is a text followed by a value, which is why the Json constructor makes an
    // object here and not an array.
    return Json{{"service_name", name}, {"service_params", std::move(params)}};
}

/// The text at `path` inside `reply`, when every step is an object and the end a text.
std::optional<QString> textAt(const Json& reply, std::initializer_list<const char*> path)
{
    // Walks by pointer, so nothing is copied before the final text. For {"response":
    // {"response_code": "000"}} the path "response", "response_code" yields "000"; the number 0 in
    // that place yields nothing.
    const Json* at = &reply;
    for (const char* key : path) {
        if (!at->is_object())
            return std::nullopt;
        auto it = at->find(key);
        if (it == at->end())
            return std::nullopt;
        at = &*it;
    }
    return at->is_string() ? std::optional<QString>(QString::fromStdString(at->get<std::string>())) : std::nullopt;
}

/// The success rule of every service.
bool approved(const ApiResponse& response)
{
    if (!response.success || !response.data || !response.data->is_object())
        return false;
    // Both signs are required: "status" must be the boolean true, not the text "true", and the
    // code must be the text "000". A missing code compares unequal, so {"status": true} alone is a
    // decline.
    auto status = response.data->find("status");
    return status != response.data->end() && status->is_boolean() && status->get<bool>()
        && textAt(*response.data, {"response", "response_code"}) == QLatin1String("000");
}

/// The decline text of the sale, the void and the settlement.
QString declineMessage(const Json& reply)
{
    // An empty "response_msg" is still a text and wins over the exception's message. A reply that
    // is not an object ends at "Unknown error".
    return textAt(reply, {"response", "response_msg"})
        .value_or(textAt(reply, {"response", "Exception", "ErrorMessage"}).value_or(QStringLiteral("Unknown error")));
}

/// The answer of a service whose own failure text is `ownMessage` (none: the requester's
/// or the decline's).
ConnectResponse answerOf(const ApiResponse& response, std::optional<QString> ownMessage)
{
    // Approval is tested first, so the next branch holds replies that were read but declined;
    // these keep the default delivery, answered.
    if (approved(response))
        return ConnectResponse::success(*response.data);
    if (response.success)
        return ConnectResponse::error(ownMessage ? ownMessage : declineMessage(*response.data));
    // No usable reply came back, so the requester's delivery is passed on. This is how a sale that
    // timed out reaches the caller as outcomeUnknown, even when ownMessage replaces the text.
    return ConnectResponse::error(ownMessage ? ownMessage : response.message.value_or(QStringLiteral("Unknown error")),
                                  QStringLiteral("ng"), std::nullopt, response.delivery);
}

/// Runs `work`, answering an error raised inside it as "ng" with `prefix` and its text.
template<typename Work>
QCoro::Task<ConnectResponse> guarded(const char* operation, const char* prefix, Work work)
{
    // `work` is taken by value because a lambda coroutine reads its captures from the lambda
    // object, which therefore has to live in this frame until the awaited task ends. The two char
    // pointers are used after suspension as well, so they must point to literals or other lasting
    // text.
    try {
        auto running = work();
        ConnectResponse answer = co_await running;
        co_return answer;
    } catch (const std::exception& e) {
        LogUtils::e(QStringLiteral("Error in %1: ").arg(QLatin1String(operation)) + QString::fromUtf8(e.what()));
        co_return ConnectResponse::error(QLatin1String(prefix) + QString::fromUtf8(e.what()));
    }
}

} // namespace

Headers PaymentService::programHeaders()
{
    const AppVersion version = AppVersion::running();
    QString program;
    // A missing release is logged but does not stop the request; a placeholder program name is
    // sent instead.
    if (version.release.isEmpty()) {
        LogUtils::e(QStringLiteral("Error in _getHeaders: the application's version is not known"));
        program = QStringLiteral("Zarvpos/unknown");
    } else {
        program = QStringLiteral("Zarvpos/") + version.release + QLatin1Char('.') + version.buildNumber
            + QStringLiteral(", (Ravelin Desktop ") + QSysInfo::prettyProductName() + QLatin1Char(')');
    }
    // Content-Type is repeated because post() drops its default once headers are given.
    return {{"Content-Type", "application/json"}, {"msp_program_name", program.toUtf8()}};
}

QCoro::Task<ConnectResponse> PaymentService::pinPadSaleTransaction(PaymentRequest request)
{
    // The request is copied into the lambda, since this function returns its task while the work
    // may still be waiting for the terminal.
    return guarded("pinPadSaleTransaction", "Failed to process sale transaction: ", [this, request]() -> QCoro::Task<ConnectResponse> {
        // The request is sent as it stands, so the caller must have set its service name; the
        // other services are wrapped by serviceRequest().
        auto posting = m_requester.post(request.toJson(), programHeaders(), kSaleTimeout);
        const ApiResponse response = co_await posting;
        // A failed exchange has no data and was already logged by the requester. Just the summary
        // of a reply is printed, because the full reply may hold card data.
        if (response.data)
            LogUtils::d(QStringLiteral("res: ") + LogUtils::replySummary(*response.data));
        co_return answerOf(response, std::nullopt);
    });
}

QCoro::Task<ConnectResponse> PaymentService::pinPadVoidTransaction(QString dbRefNo, QString traceNo)
{
    return guarded("pinPadVoidTransaction", "Failed to process void transaction: ",
                   [this, dbRefNo, traceNo]() -> QCoro::Task<ConnectResponse> {
                       Json params = {{"db_ref_no", dbRefNo.toStdString()}, {"trace_no", traceNo.toStdString()}};
                       auto posting = m_requester.post(serviceRequest("voidTransaction", std::move(params)), programHeaders(),
                                                       serviceTimeout());
                       const ApiResponse response = co_await posting;
                       if (response.data)
                           LogUtils::d(QStringLiteral("pinPadVoidTransaction res: ") + LogUtils::replySummary(*response.data));
                       // Without an own message, the caller sees the terminal's decline text or
                       // the requester's error.
                       co_return answerOf(response, std::nullopt);
                   });
}

QCoro::Task<ConnectResponse> PaymentService::pinPadMpm(MPMRequest request)
{
    return guarded("pinPadMpm", "Failed to process mpm transaction: ", [this, request]() -> QCoro::Task<ConnectResponse> {
        auto posting = m_requester.post(serviceRequest("passMpmSaleQr", request.toJson()), std::nullopt, serviceTimeout());
        const ApiResponse qr = co_await posting;
        // Without an approved QR there is nothing to inquire about. This failure carries no
        // message, so the caller has to supply its own text.
        if (!approved(qr))
            co_return ConnectResponse::error(std::nullopt, QStringLiteral("ng"), std::nullopt,
                                             qr.success ? Delivery::answered : qr.delivery);
        // The same dbRefNo ties the inquiry to the QR request. A missing "qr_data" or
        // "payment_request_id" is sent as an empty text and does not stop the inquiry.
        InquiryRequest inquiry{textAt(*qr.data, {"response", "qr_data"}).value_or(QString()), request.dbRefNo,
                               textAt(*qr.data, {"response", "payment_request_id"}).value_or(QString())};
        auto asking = pinPadInquiry(std::move(inquiry));
        const ConnectResponse answer = co_await asking;
        // A failed inquiry is returned whole, with its message and delivery state.
        if (!answer.isSuccess())
            co_return answer;
        // On success the caller gets the reply to the QR request, not the inquiry's.
        co_return ConnectResponse::success(*qr.data);
    });
}

QCoro::Task<ConnectResponse> PaymentService::pinPadInquiry(InquiryRequest request)
{
    return guarded("pinPadInquiry", "Failed to process inquiry: ", [this, request]() -> QCoro::Task<ConnectResponse> {
        auto posting = m_requester.post(serviceRequest("passInquiry", request.toJson()), std::nullopt, serviceTimeout());
        const ApiResponse response = co_await posting;
        // "Pass" stands in for every failure text here, the terminal's decline as well as a
        // time-out; the delivery state still tells them apart.
        co_return answerOf(response, QStringLiteral("Pass"));
    });
}

QCoro::Task<ConnectResponse> PaymentService::pinPadCpm(CPMRequest request)
{
    return guarded("pinPadCpm", "Failed to process cpm transaction: ", [this, request]() -> QCoro::Task<ConnectResponse> {
        auto posting = m_requester.post(serviceRequest("passCpmSale", request.toJson()), std::nullopt, serviceTimeout());
        const ApiResponse response = co_await posting;
        // As with the inquiry, the fixed text hides the terminal's own reason, which is not logged
        // here either.
        co_return answerOf(response, QStringLiteral("CPM гүйлгээ хийхэд алдаа гарлаа"));
    });
}

QCoro::Task<ConnectResponse> PaymentService::doSettlement()
{
    return guarded("doSettlement", "Failed to process settlement: ", [this]() -> QCoro::Task<ConnectResponse> {
        const DateTime::Parts now = Clock::instance().now().toLocal().parts();
        // The reference is the local time as 14 digits: 5 March 2024, 09:07:02 gives
        // 20240305090702. The zero padding keeps the length fixed.
        const QString reference = QStringLiteral("%1%2%3%4%5%6")
                                      .arg(now.year, 4, 10, QLatin1Char('0'))
                                      .arg(now.month, 2, 10, QLatin1Char('0'))
                                      .arg(now.day, 2, 10, QLatin1Char('0'))
                                      .arg(now.hour, 2, 10, QLatin1Char('0'))
                                      .arg(now.minute, 2, 10, QLatin1Char('0'))
                                      .arg(now.second, 2, 10, QLatin1Char('0'));
        auto posting = m_requester.post(serviceRequest("doSettlement", Json{{"db_ref_no", reference.toStdString()}}),
                                        std::nullopt, serviceTimeout());
        const ApiResponse response = co_await posting;
        if (response.data)
            LogUtils::d(QStringLiteral("Settlement response: ") + LogUtils::replySummary(*response.data));
        co_return answerOf(response, std::nullopt);
    });
}

QCoro::Task<ConnectResponse> PaymentService::getPinPadStatusInfo()
{
    try {
        // The status query has its own time-out setting, apart from that of the services.
        auto getting = m_requester.get(DeploymentSettings::current().payments.terminalLinkStatusTimeout);
        const ApiResponse response = co_await getting;
        // Success here means that the program replied, not that it is ready: {"status_code":
        // "busy"} gives isSuccess() true with `ret` false, so callers must check `ret` too. The
        // comparison is case-sensitive, unlike isSuccess().
        if (response.success && response.data)
            co_return ConnectResponse::success(Json(textAt(*response.data, {"status_code"}) == QLatin1String("ok")));
        co_return ConnectResponse::error(response.message.value_or(QStringLiteral("Unknown error")), QStringLiteral("ng"),
                                         std::nullopt, response.delivery);
    } catch (const std::exception& e) {
        // Handled here and not by guarded(), which can put text before the error but not the
        // closing parenthesis after it.
        co_return ConnectResponse::error(QStringLiteral("Goconnection холболтоо шалгана уу (") + QString::fromUtf8(e.what())
                                         + QLatin1Char(')'));
    }
}

} // namespace zarv::qir_connect
