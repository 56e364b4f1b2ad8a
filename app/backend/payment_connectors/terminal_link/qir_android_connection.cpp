/*
 * Puts one reading of the terminal application's reply behind the bridge operations. An operation
 * starts its call on the process-wide FlDroidConnectionPlatform and hands the pending task, a time
 * limit and a Kind to answerOf, which waits, parses the text and decides between success and
 * failure. Kind selects the success test and the settlement's special case. The installation query
 * goes straight to the platform and takes no part in this. No state is kept between calls.
 */
#include "backend/payment_connectors/terminal_link/qir_android_connection.h"

#include "backend/payment_connectors/android_bridge/fl_droid_connection_platform.h"
#include "backend/payment_connectors/terminal_link/log_utils.h"
#include "backend/settings/deployment_settings.h"
#include "foundation/runtime/task_runner.h"

namespace zarv::qir_connect {

using fl_droid_connection::ChannelAnswer;
using fl_droid_connection::FlDroidConnectionPlatform;
using fl_droid_connection::FlDroidConnectionRequest;

namespace {

// Asks the current deployment settings at each call, so no copy of the limit is held here. The
// sale does not use it.
std::chrono::milliseconds callTimeout()
{
    return DeploymentSettings::current().payments.androidTimeout;
}

/// The text at `outer`.`inner` of `answer`, when both are there and it is a text.
std::optional<QString> textIn(const Json& answer, const char* outer, const char* inner)
{
    // A missing key, an `outer` that is no object and an `inner` that is no text all give none.
    // The type tests come before get, which throws on another type. A "response_code" sent as the
    // number 0 therefore counts as absent, not as "000".
    auto object = answer.find(outer);
    if (object == answer.end() || !object->is_object())
        return std::nullopt;
    auto it = object->find(inner);
    if (it == object->end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

std::optional<QString> textOf(const Json& answer, const char* key)
{
    auto it = answer.find(key);
    if (it == answer.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

QCoro::Task<ConnectResponse> QirAndroidConnection::answerOf(QCoro::Task<ChannelAnswer> call, std::chrono::milliseconds limit,
                                                            Kind kind, bool logAnswer)
{
    // The result has two layers: the outer optional is empty when `limit` ran out, and the
    // ChannelAnswer inside tells whether the call itself worked. They are tested in that order,
    // because the inner one exists only when the wait ended in time.
    auto waiting = withTimeout(std::move(call), limit);
    const std::optional<ChannelAnswer> answer = co_await waiting;
    if (!answer) {
        LogUtils::e(QStringLiteral("FlDroidConnection: Connection timeout"));
        // The terminal may still finish the operation after the wait has ended, so the caller must
        // not take this for a payment that did not happen.
        co_return ConnectResponse::error(deviceTimeoutMessage(), QStringLiteral("ng"), std::nullopt, Delivery::outcomeUnknown);
    }
    if (!*answer) // the call itself failed: nothing reached the terminal application
        co_return ConnectResponse::error(answer->error(), QStringLiteral("ng"), std::nullopt, Delivery::notSent);

    // No answer is read as an empty text, which is no JSON.
    const std::string text = answer->value().value_or(QString()).toStdString();
    Json parsed;
    try {
        parsed = Json::parse(text);
    } catch (const Json::exception& e) {
        co_return ConnectResponse::error(QString::fromUtf8(e.what()), QStringLiteral("ng"), std::nullopt,
                                         Delivery::outcomeUnknown);
    }
    // Text such as [1] or "ok" is valid JSON and passes the parser, but has no fields to read. It
    // is stopped here with its type in the message, for instance "array".
    if (!parsed.is_object())
        co_return ConnectResponse::error(
            QStringLiteral("the answer is a JSON %1, not an object").arg(QString::fromLatin1(parsed.type_name())),
            QStringLiteral("ng"), std::nullopt, Delivery::outcomeUnknown);
    if (logAnswer)
        LogUtils::d(QStringLiteral("FlDroidConnection Response: ") + LogUtils::replySummary(parsed));

    // None when "msg" or its "code" is missing; comparing an empty optional with a text below is
    // simply false.
    const std::optional<QString> code = textIn(parsed, "msg", "code");
    if (kind == Kind::ping) {
        if (textOf(parsed, "pong") == QLatin1String("PONG"))
            co_return ConnectResponse::success(parsed);
        // Unlike a failed operation, a failed ping carries the parsed answer along.
        co_return ConnectResponse::error(code.value_or(QStringLiteral("Operation failed")), QStringLiteral("ng"), parsed);
    }
    // Both fields must agree. With "status_code" "ok", "response_code" "051" and "response_msg"
    // "Declined", this test fails and the last return answers "Declined".
    if (textOf(parsed, "status_code") == QLatin1String("ok") && textIn(parsed, "ret", "response_code") == QLatin1String("000"))
        co_return ConnectResponse::success(parsed);
    // Tested before the general failure, so the fixed text wins even if the answer has a
    // "response_msg". For another kind of operation the code "001" is only a fallback message.
    if (kind == Kind::settlement && code == QLatin1String("001"))
        co_return ConnectResponse::error(QStringLiteral("Төхөөрөмжийн холболтоо шалгана уу!"), QStringLiteral("001"));
    co_return ConnectResponse::error(
        textIn(parsed, "ret", "response_msg").value_or(code.value_or(QStringLiteral("Operation failed"))));
}

QCoro::Task<ConnectResponse> QirAndroidConnection::droidConnectionSale(QString amount)
{
    // The sale has its own fixed 60 s limit in place of the configured one, and its answer is
    // logged.
    return answerOf(FlDroidConnectionPlatform::instance().sale(FlDroidConnectionRequest{.amount = amount}), kSaleTimeout,
                    Kind::operation, true);
}

QCoro::Task<ConnectResponse> QirAndroidConnection::droidConnectionVoid(QString traceNo)
{
    return answerOf(FlDroidConnectionPlatform::instance().voidOperation(FlDroidConnectionRequest{.traceNo = traceNo}),
                    callTimeout(), Kind::operation, false);
}

QCoro::Task<ConnectResponse> QirAndroidConnection::droidConnectionPassMPM(QString amount)
{
    return answerOf(FlDroidConnectionPlatform::instance().passMpm(FlDroidConnectionRequest{.amount = amount}), callTimeout(),
                    Kind::operation, false);
}

QCoro::Task<ConnectResponse> QirAndroidConnection::droidConnectionPassCPM(QString amount, QString paymentToken)
{
    return answerOf(FlDroidConnectionPlatform::instance().passCpm(
                        FlDroidConnectionRequest{.amount = amount, .paymentToken = paymentToken}),
                    callTimeout(), Kind::operation, false);
}

QCoro::Task<ConnectResponse> QirAndroidConnection::droidConnectionSettlement()
{
    return answerOf(FlDroidConnectionPlatform::instance().settlement(), callTimeout(), Kind::settlement, false);
}

QCoro::Task<ConnectResponse> QirAndroidConnection::droidCheckConnection()
{
    return answerOf(FlDroidConnectionPlatform::instance().ping(), callTimeout(), Kind::ping, true);
}

QCoro::Task<bool> QirAndroidConnection::isTerminalApplicationInstalled()
{
    // No time limit is added here, since the call does not pass through answerOf.
    return FlDroidConnectionPlatform::instance().isInstalled();
}

} // namespace zarv::qir_connect
