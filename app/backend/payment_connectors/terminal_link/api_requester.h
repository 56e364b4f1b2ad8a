#pragma once

#include "backend/network/connector_exchange.h"
#include "backend/payment_connectors/terminal_link/connect_response.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <qcorotask.h>

#include <chrono>
#include <optional>

namespace zarv::qir_connect {

/// The answer of ApiRequester: the decoded reply on success, a message on failure.
struct ApiResponse {
    bool success = false;
    /// The decoded JSON reply, on success.
    std::optional<Json> data{};
    /// On failure.
    std::optional<QString> message{};
    /// What became of the request.
    Delivery delivery = Delivery::answered;

    static ApiResponse withData(Json data);
    static ApiResponse withError(QString message, Delivery delivery);
};

/// Request headers in the order they are sent.
using Headers = QList<QPair<QByteArray, QByteArray>>;

/// The HTTP layer of the terminal-link program "QIR Link": plain HTTP on the loopback
/// address at the deployment's terminal-link port. Every request is bounded by the given
/// time-out. Never throws.
class ApiRequester {
public:
    /// "Холболт амжилтгүй. Та QIR Link програм ажиллаж байгаа эсэхийг шалгана уу.": the
    /// message when the program cannot be reached.
    static QString connectionFailedMessage();

    /// POSTs the JSON text of `body` to "/", with `headers` or, when none are given, only
    /// "Content-Type: application/json".
    QCoro::Task<ApiResponse> post(Json body, std::optional<Headers> headers, std::chrono::milliseconds timeout);
    /// GETs the status path "/ajax/get-status-info".
    QCoro::Task<ApiResponse> get(std::chrono::milliseconds timeout);

private:
    /// The reply of any status parsed as JSON: 2xx → the reply; another status → its
    /// "message" or "Unknown error occurred"; a body that is not JSON → the parse error.
    static ApiResponse read(const HttpExchange& exchange, const char* verb);
};

} // namespace zarv::qir_connect
