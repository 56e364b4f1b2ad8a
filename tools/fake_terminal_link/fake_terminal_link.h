#pragma once

#include "fake_backoffice.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>

namespace zarv::fake {

/// How the fake terminal-link program answers one service.
enum class TerminalOutcome {
    /// 200, "status" true and "response" with "response_code" "000" and the terminal's data
    /// (rrn, auth_code, trace_no, terminal_id, merchant_id, a masked pan, db_ref_no).
    approve,
    /// 200, "status" false and "response" with a "response_code" and a "response_msg".
    decline,
    /// 200, "status" false and "response" with only "Exception"."ErrorMessage".
    declineException,
    /// 500 with a JSON {"message"}.
    serverErrorJson,
    /// 500 with a text that is not JSON.
    serverErrorText,
    /// 500 with a JSON object without a message.
    serverErrorBare,
    /// 502 with an HTML page (a proxy in front of the program).
    badGatewayHtml,
    /// The approval, after the late delay.
    late,
    /// Holds the connection and never answers.
    none,
    /// Closes the connection after reading the request, without answering.
    socketClosed,
};

/// "approve", "decline", …: the names of the program's command line.
std::optional<TerminalOutcome> terminalOutcomeFromName(const QString& name);

/// The terminal-link program "QIR Link" on loopback: JSON service requests POSTed to "/"
/// and the status path "/ajax/get-status-info". Scriptable per service; every service
/// approves unless told otherwise, and the status says "ok". Records every request.
class FakeTerminalLink : public FakeBackoffice {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    static constexpr const char* declineMessage = "Гүйлгээ татгалзсан: үлдэгдэл хүрэлцэхгүй";
    static constexpr const char* exceptionMessage = "Карт уншигдсангүй";
    static constexpr const char* serverErrorMessage = "Pin pad is busy";

    explicit FakeTerminalLink(QObject* parent = nullptr);

    /// From now on `service` ("doSaleTransaction", "passInquiry", …) answers `outcome`.
    void script(const QString& service, TerminalOutcome outcome);
    /// What the status path reports: "ok" when ready, "ng" otherwise.
    void setReady(bool ready) { m_ready = ready; }
    /// How late a `late` answer comes.
    void setLateDelay(std::chrono::milliseconds delay) { m_lateDelay = delay; }

    /// The service requests received for `service`, in order.
    QList<RecordedRequest> serviceRequests(const QString& service) const;
    /// The JSON body of a recorded request (null when it is not JSON).
    static Json bodyOf(const RecordedRequest& request);

private:
    Reply answerService(const RecordedRequest& request);
    Json approval(const QString& service, const Json& params);

    QHash<QString, TerminalOutcome> m_outcomes;
    bool m_ready = true;
    std::chrono::milliseconds m_lateDelay{500};
    int m_trace = 120;
    QSet<QString> m_paymentRequests;
};

} // namespace zarv::fake
