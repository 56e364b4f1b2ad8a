#pragma once

#include "backend/network/connector_exchange.h"
#include "backend/payment_connectors/third_party/tpp_response.h"
#include "utilities/result.h"

#include <QString>

#include <qcorotask.h>

#include <memory>
#include <optional>

namespace zarv {
class StorageService;
}

namespace zarv::third_party_payment {

/// Why a request of the QR services' REST client failed: the text for the cashier and what
/// became of the request.
struct RestFailure {
    QString message{};
    Delivery delivery = Delivery::answered;
};

/// The credentials and environment of one QR service object: a new object per call.
struct QrServiceContext {
    DevelopmentMode mode = DevelopmentMode::PRODUCTION;
    QString token{};
    QString brc{};
    /// The store for the terminal's POS registration code; the locator's when null.
    std::shared_ptr<StorageService> storage{};
};

/// The QR services' own REST client (not the application's back-office facade). It adds
/// the package's headers, sends JSON, reads JSON object replies and turns every kind of
/// failure into a RestFailure whose text is meant for the cashier. POST requests and their
/// outcome go to the payment log; GET and DELETE log nothing. Every request is bounded by
/// the deployment's QR service time-out. UI thread only.
class ApiService {
public:
    using Reply = Result<Json, RestFailure>;

    /// `baseUrl` is the address that every path is appended to. The store (for the
    /// terminal's POS registration code) comes from the service locator unless given.
    explicit ApiService(QString baseUrl, std::shared_ptr<StorageService> storage = nullptr);
    /// The client of a QR service object: the address of the context's environment, its
    /// token and branch code.
    explicit ApiService(const QrServiceContext& context);

    /// The deployment's QR service address of the package environment `mode`.
    static QString baseUrlFor(DevelopmentMode mode);

    QString baseUrl() const { return m_baseUrl; }
    /// The bearer token and the branch code of the following requests; none or empty: the
    /// header is left out.
    void setToken(std::optional<QString> token) { m_token = std::move(token); }
    void setBranchCode(std::optional<QString> branchCode) { m_branchCode = std::move(branchCode); }

    /// GET `path`: the reply when it is a 2xx JSON object, else "Failed to perform GET
    /// request: …".
    QCoro::Task<Reply> get(QString path);
    /// DELETE `path`, as get ("Failed to perform DELETE request: …").
    QCoro::Task<Reply> deleteRequest(QString path);
    /// POST `body` as JSON to `path`, with the "prc" header: the reply when it is a 2xx JSON
    /// object; otherwise the back-office's message or the status text (Mongolian) for HTML,
    /// empty and malformed replies.
    QCoro::Task<Reply> post(QString path, Json body);

    /// The header set of every request, in order: "Content-Type", then "Authorization"
    /// (Bearer) and "BRC" when set.
    QList<QPair<QByteArray, QByteArray>> headers() const;

private:
    QCoro::Task<Reply> getOrDelete(QByteArray verb, QString path);
    /// The "prc" value: the deployment's, else the terminal's stored code; none when
    /// neither exists.
    std::optional<QString> prc() const;

    QString m_baseUrl;
    std::shared_ptr<StorageService> m_storage;
    std::optional<QString> m_token;
    std::optional<QString> m_branchCode;
};

/// The failure as a payment result: "ng" with its message and delivery.
TppResponse failedResponse(const RestFailure& failure);

/// True when `id` may stand as one path segment: letters, digits, "_" and "-" only, at
/// least one. Invoice ids come from service replies; no other id goes into a path.
bool isSafeInvoiceId(const QString& id);

/// The failure of a request whose invoice id was refused, logged under `source`: nothing
/// was sent.
TppResponse refusedInvoiceId(const QString& source, const QString& id);

} // namespace zarv::third_party_payment
