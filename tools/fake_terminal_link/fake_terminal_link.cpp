/*
 * Plays a card terminal's HTTP service: a POST to "/" names a service and its parameters, and the
 * answer follows the outcome scripted for that service, or an approval when none is. answerService
 * checks the request first and then picks the answer, and approval builds the successful bodies. A
 * payment request handed out by passMpmSaleQr is remembered in m_paymentRequests, and a later
 * passInquiry succeeds only for such an id. The trace counter gives each approval its own numbers.
 */
#include "fake_terminal_link.h"

namespace zarv::fake {

namespace {

// A name outside this list gets a 400 whatever is scripted for it, since answerService tests the
// list before it looks up an outcome.
const QStringList kServices = {QStringLiteral("doSaleTransaction"), QStringLiteral("voidTransaction"),
                               QStringLiteral("passMpmSaleQr"),     QStringLiteral("passInquiry"),
                               QStringLiteral("passCpmSale"),       QStringLiteral("doSettlement")};

Reply jsonReply(const FakeTerminalLink::Json& body, int status = 200)
{
    return Reply::json(QByteArray::fromStdString(body.dump()), status);
}

// Gives an empty text when params is no object, or the key is missing or holds something other
// than a text. A numeric amount of 100 therefore comes back as "", and callers need no checks of
// their own.
QString textIn(const FakeTerminalLink::Json& params, const char* key)
{
    if (!params.is_object() || !params.contains(key) || !params[key].is_string())
        return QString();
    return QString::fromStdString(params[key].get<std::string>());
}

} // namespace

// The match is exact and case-sensitive; an unknown or empty name gives nullopt, which lets the
// caller report it.
std::optional<TerminalOutcome> terminalOutcomeFromName(const QString& name)
{
    static const QHash<QString, TerminalOutcome> names = {
        {QStringLiteral("approve"), TerminalOutcome::approve},
        {QStringLiteral("decline"), TerminalOutcome::decline},
        {QStringLiteral("decline-exception"), TerminalOutcome::declineException},
        {QStringLiteral("server-error-json"), TerminalOutcome::serverErrorJson},
        {QStringLiteral("server-error-text"), TerminalOutcome::serverErrorText},
        {QStringLiteral("server-error-bare"), TerminalOutcome::serverErrorBare},
        {QStringLiteral("bad-gateway-html"), TerminalOutcome::badGatewayHtml},
        {QStringLiteral("late"), TerminalOutcome::late},
        {QStringLiteral("none"), TerminalOutcome::none},
        {QStringLiteral("socket-closed"), TerminalOutcome::socketClosed},
    };
    auto it = names.constFind(name);
    return it == names.cend() ? std::nullopt : std::optional<TerminalOutcome>(*it);
}

FakeTerminalLink::FakeTerminalLink(QObject* parent) : FakeBackoffice(Routes::none, parent)
{
    // The base class is told to add no routes of its own, so these two are set here. Both handlers
    // capture this, and the status handler reads m_ready when it is called, so a later setReady
    // changes the next answer.
    route("POST", QStringLiteral("/"), [this](const RecordedRequest& request) { return answerService(request); });
    route("GET", QStringLiteral("/ajax/get-status-info"), [this](const RecordedRequest&) {
        return jsonReply(Json{{"status_code", m_ready ? "ok" : "ng"},
                              {"terminal_id", "13000123"},
                              {"device", m_ready ? "connected" : "disconnected"}});
    });
}

// A second call for the same service replaces its outcome, which then holds for every later
// request until changed again.
void FakeTerminalLink::script(const QString& service, TerminalOutcome outcome)
{
    m_outcomes.insert(service, outcome);
}

FakeTerminalLink::Json FakeTerminalLink::bodyOf(const RecordedRequest& request)
{
    // The last argument turns exceptions off, so broken JSON yields a discarded value. It is
    // mapped to null, which textIn treats like any other body without the key.
    Json body = Json::parse(request.body.constData(), request.body.constData() + request.body.size(), nullptr, false);
    return body.is_discarded() ? Json() : body;
}

QList<RecordedRequest> FakeTerminalLink::serviceRequests(const QString& service) const
{
    QList<RecordedRequest> out;
    // The requests are filtered by the name in their body, not by how they were answered, so one
    // refused with 400 for bad service_params is listed too.
    for (const RecordedRequest& request : requestsTo(QStringLiteral("/"))) {
        const Json body = bodyOf(request);
        if (textIn(body, "service_name") == service)
            out.append(request);
    }
    return out;
}

FakeTerminalLink::Json FakeTerminalLink::approval(const QString& service, const Json& params)
{
    // The counter is raised first and padded to six digits: from its initial 120 the first
    // approval gets "000121". An inquiry or a settlement uses up a number as well.
    const QString trace = QStringLiteral("%1").arg(++m_trace, 6, 10, QLatin1Char('0'));
    Json response = {{"response_code", "000"}, {"response_msg", "Approved"}, {"db_ref_no", textIn(params, "db_ref_no").toStdString()}};
    if (service == QLatin1String("passMpmSaleQr")) {
        const QString id = QStringLiteral("PRQ-%1").arg(trace);
        // This must be stored for passInquiry to find it; ids stay known for the life of the
        // object, so the same one can be inquired about repeatedly.
        m_paymentRequests.insert(id);
        response["qr_data"] = "0002010102121531279404962794049600022205100000" + trace.toStdString();
        response["payment_request_id"] = id.toStdString();
    } else if (service == QLatin1String("passInquiry")) {
        // An unknown id is refused inside the body, with "status" false, while the HTTP status
        // stays 200.
        if (!m_paymentRequests.contains(textIn(params, "payment_request_id")))
            return Json{{"status", false}, {"response", {{"response_code", "404"}, {"response_msg", "Payment request not found"}}}};
        response["payment_status"] = "PAID";
    } else if (service == QLatin1String("doSettlement")) {
        response["sale_count"] = 3;
        response["sale_amount"] = "45000.00";
    } else {
        // Built as QStrings: g++ 12 at -O3 warns falsely (-Wrestrict) on "literal" + std::string.
        response["rrn"] = (QStringLiteral("50610") + trace + u'1').toStdString();
        // With trace "000121" the rrn above is "506100001211", twelve digits, and mid(1) drops the
        // first zero to make the auth_code "A00121", six characters.
        response["auth_code"] = (u'A' + trace.mid(1)).toStdString();
        response["trace_no"] = trace.toStdString();
        response["terminal_id"] = "13000123";
        response["merchant_id"] = "000000000104512";
        response["pan"] = "4622********1234";
        response["amount"] = textIn(params, "amount").toStdString();
    }
    return Json{{"status", true}, {"response", response}};
}

Reply FakeTerminalLink::answerService(const RecordedRequest& request)
{
    const Json body = bodyOf(request);
    const QString service = textIn(body, "service_name");
    // The order matters: a body that is not an object gives an empty service name, which is not in
    // the list, so the key lookups after it run only on an object.
    if (!kServices.contains(service) || !body.contains("service_params") || !body["service_params"].is_object())
        return jsonReply(Json{{"message", "Unknown service request"}}, 400);
    const Json& params = body["service_params"];

    switch (m_outcomes.value(service, TerminalOutcome::approve)) {
    case TerminalOutcome::approve: return jsonReply(approval(service, params));
    case TerminalOutcome::decline:
        return jsonReply(Json{{"status", false}, {"response", {{"response_code", "051"}, {"response_msg", declineMessage}}}});
    case TerminalOutcome::declineException:
        return jsonReply(
            Json{{"status", false}, {"response", {{"response_code", "999"}, {"Exception", {{"ErrorMessage", exceptionMessage}}}}}});
    case TerminalOutcome::serverErrorJson: return jsonReply(Json{{"message", serverErrorMessage}}, 500);
    case TerminalOutcome::serverErrorText: {
        Reply reply = Reply::json("Internal Server Error", 500);
        reply.contentType = "text/plain";
        return reply;
    }
    case TerminalOutcome::serverErrorBare: return jsonReply(Json::object(), 500);
    case TerminalOutcome::badGatewayHtml: {
        Reply reply = Reply::json("<html><head><title>502 Bad Gateway</title></head><body>Bad Gateway</body></html>", 502);
        reply.contentType = "text/html";
        return reply;
    }
    case TerminalOutcome::late: {
        // The approval is made at once and only its sending is delayed, so the trace number is
        // used and a payment request is already known while the client still waits.
        Reply reply = jsonReply(approval(service, params));
        reply.delay = m_lateDelay;
        return reply;
    }
    case TerminalOutcome::none: {
        Reply reply = jsonReply(approval(service, params));
        // A day is longer than a client would wait, so this acts as no answer, though the approval
        // has taken effect here just as for a late one.
        reply.delay = std::chrono::hours(24);
        return reply;
    }
    case TerminalOutcome::socketClosed: {
        Reply reply;
        reply.dropConnection = true;
        return reply;
    }
    }
    // Each enumerator returns inside the switch; this line gives the function a result for a value
    // outside them.
    return jsonReply(Json{{"message", "Unknown outcome"}}, 500);
}

} // namespace zarv::fake
