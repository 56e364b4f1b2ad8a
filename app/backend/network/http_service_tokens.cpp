// The OAuth2 token grants and the stored token of the HTTP pipeline.
#include "backend/network/http_service.h"
#include "backend/network/http_trace.h"
#include "backend/network/network_reports.h"
#include "backend/settings/deployment_settings.h"
#include "backend/settings/settings_keys.h"
#include "backend/storage/storage_service.h"
#include "foundation/log/log_service.h"
#include "utilities/clock.h"
#include "utilities/secret_mask.h"

namespace zarv {

namespace {

using namespace std::chrono_literals;

// Obtains, checks and stores the OAuth2 token, and renews it for the requests that need one.
// renewToken runs one round at a time under a lock: refreshToken first, then accessToken with the
// stored name and password. Both grants go out through postTokenForm, and a successful reply
// passes through keepGrant to saveAuth, which checks it and writes it to the box. A grant counts
// as a success only after that write, and a refused reply leaves the old record in place. Requests
// that wait for the lock learn from m_renewalRounds that a round has ended and share its outcome.
const QString kTokenPath = QStringLiteral("/oauth2/token/");
// Requests waiting for a renewal wait for this too: a round in which both grants time out lasts
// about 20 s.
constexpr std::chrono::milliseconds kGrantTimeout = 10s;

// Names for the log the first reported kind, the one hasUsableNetwork goes by; an empty report
// reads as none.
QString connectivityText()
{
    const QList<ConnectionKind> kinds = NetworkReports::instance().current();
    const ConnectionKind first = kinds.isEmpty() ? ConnectionKind::none : kinds.first();
    return QStringLiteral("ConnectionKind.") + toString(first);
}

/// "key=value&…" with every key and value percent-encoded as UTF-8, in the fields' order.
QByteArray formEncode(const nlohmann::ordered_json& fields)
{
    QByteArrayList parts;
    for (const auto& [key, value] : fields.items()) {
        // Stays empty for a null field, which is then sent as "key=" and not dropped; a number or
        // a boolean goes out as its JSON text.
        QString text;
        if (value.is_string())
            text = QString::fromStdString(value.get<std::string>());
        else if (!value.is_null())
            text = QString::fromStdString(value.dump());
        // Encoding each part before the join keeps a "&" or "=" inside a password from splitting
        // the form: "a&b=1" becomes "a%26b%3D1". A space becomes "%20".
        parts << QUrl::toPercentEncoding(QString::fromStdString(key)) + '=' + QUrl::toPercentEncoding(text);
    }
    return parts.join('&');
}

// The envelope of a grant that got no HTTP answer. Its code "000" tells it from the "505" of
// refusedToken, where an answer came but could not be used.
GenericResponse noReply(const HttpExchange& exchange)
{
    Msg msg;
    msg.code = QStringLiteral("000");
    msg.body = exchange.shownErrorText();
    return GenericResponse::failure(QString(), msg);
}

/// A successful grant whose reply cannot be used as a token: a failure that names no text
/// of its own, so that callers show theirs.
GenericResponse refusedToken(GenericResponse grant)
{
    grant.success = false;
    Msg msg;
    msg.code = QStringLiteral("505");
    // The whole message is replaced, so a text that came with the reply is dropped, while the body
    // and ret stay as they were.
    grant.msg = msg;
    return grant;
}

QString retText(const GenericResponse& response)
{
    // By default dump throws on text that is not valid UTF-8; the replace handler keeps a log line
    // from making a grant throw. The indent of -1 puts the JSON on one line.
    return QString::fromStdString(response.ret.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

/// A field of the message, or "null".
QString msgField(const GenericResponse& response, std::optional<QString> Msg::*field)
{
    if (!response.msg || !((*response.msg).*field))
        return QStringLiteral("null");
    return *((*response.msg).*field);
}

// Meant for a reply that saveAuth has already refused: if the reading itself worked, a missing or
// empty access token is the one reason left.
QString refusalReason(const Result<OAuthRespModel, JsonReadError>& read)
{
    if (!read)
        return read.error().message;
    return QStringLiteral("the reply has no access token");
}

} // namespace

QString HttpService::maskUserName(const QString& username)
{
    if (username.size() <= 2)
        return QStringLiteral("***");
    // Three stars whatever the length, so the log does not show how long the name is: "cashier1"
    // gives "ca***1".
    return username.left(2) + QStringLiteral("***") + username.right(1);
}

QString HttpService::httpStatusMessage(int status)
{
    switch (status) {
    case 400: return QStringLiteral("Bad Request - Invalid credentials or request format");
    case 401: return QStringLiteral("Unauthorized - Authentication failed");
    case 403: return QStringLiteral("Forbidden - Access denied");
    case 404: return QStringLiteral("Not Found - Endpoint does not exist");
    case 500: return QStringLiteral("Internal Server Error");
    case 502: return QStringLiteral("Bad Gateway - Server is down");
    case 503: return QStringLiteral("Service Unavailable");
    case 504: return QStringLiteral("Gateway Timeout");
    // Any other status keeps its number: 429 gives "HTTP Error 429".
    default: return QStringLiteral("HTTP Error ") + QString::number(status);
    }
}

std::shared_ptr<Box<OAuthRespModel>> HttpService::authBox() const
{
    if (!m_storage)
        return nullptr;
    return m_storage->authBox();
}

bool HttpService::tokenLife(const std::optional<OAuthRespModel>& record)
{
    // No record counts as expired, so callers need not test for one first.
    return record && record->isValid();
}

std::optional<OAuthRespModel> HttpService::storedToken() const
{
    const auto box = authBox();
    if (!box || !box->isOpen())
        return std::nullopt;
    // Read by position and not by key, which fits saveAuth: it writes under whatever key stands at
    // position 0.
    return box->valueAt(0);
}

// Takes the form by value, so that its bytes live in the coroutine's frame for as long as the
// exchange runs.
QCoro::Task<HttpExchange> HttpService::postTokenForm(QByteArray form)
{
    QNetworkRequest request(fullUri(ApiTarget::zarvRootApi, kTokenPath));
    // Set here and not through fillHeaders: tokenHeader can itself ask for a renewal, and would
    // then wait for the lock held by the very round that is sending this grant.
    request.setRawHeader("Content-Type", "application/x-www-form-urlencoded; charset=utf-8");
    auto sending = sendExchange(m_client, QByteArrayLiteral("POST"), request, form, kGrantTimeout, ReplyLimit::small);
    HttpExchange exchange = co_await sending;
    co_return exchange;
}

QCoro::Task<GenericResponse> HttpService::accessToken(QString password, QString username)
{
    // refreshToken makes no such test. In a renewal round without a network the refresh grant
    // fails by itself, and this return ends the round without a second post.
    if (!hasUsableNetwork()) {
        logError(QStringLiteral("❌ [AccessToken] No internet connection\n   Connectivity: ") + connectivityText());
        co_return offlineResponse();
    }
    const OAuthClient client = Config::currentClient();
    AccessTokenReq grant;
    grant.clientId = client.clientId;
    grant.clientSecret = client.clientSecret;
    grant.username = username;
    grant.password = password;
    const QString url = fullUri(ApiTarget::zarvRootApi, kTokenPath).toString();
    const QString user = maskUserName(username);
    qCDebug(lcHttpTrace).noquote() << "[AccessToken] POST" << url << "user:" << user << "password: ***"
                                   << password.size() << "chars***";

    const DateTime started = Clock::instance().now();
    auto posting = postTokenForm(formEncode(grant.toJson()));
    const HttpExchange exchange = co_await posting;
    // Used only for the no-reply log entry; an answered grant does not report its duration.
    const qint64 elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::instance().now() - started).count();

    if (!exchange.isResponse()) {
        logError(QStringLiteral("❌ [AccessToken] Request failed\n   URL: ") + url + QStringLiteral("\n   Duration: ")
                 + QString::number(elapsedMs) + QStringLiteral("ms\n   Error Type: ") + exchange.errorType
                 + QStringLiteral("\n   Error: ") + exchange.errorText + QStringLiteral("\n   Username: ") + user
                 + QStringLiteral("\n   Connectivity: ") + connectivityText());
        // A second entry for the same failure, so one unanswered grant shows up as two errors in
        // the log.
        logError(QStringLiteral("❌ [AccessToken] Null response\n   URL: ") + url + QStringLiteral("\n   Username: ") + user
                 + QStringLiteral("\n   Error Type: ") + exchange.errorType + QStringLiteral("\n   Error: ")
                 + exchange.errorText
                 + QStringLiteral("\n   Possible causes:\n   - Network timeout\n   - Server unreachable\n"
                                  "   - SSL/TLS error\n   - Connection refused"));
        co_return noReply(exchange);
    }
    // Relies on the isResponse() test above: past it the exchange is taken to have a status.
    const int status = *exchange.status;
    // Only logs and does not return: the reply is still read as an envelope below, so the caller
    // gets the back-office's own message.
    if (status != 200)
        logError(QStringLiteral("❌ [AccessToken] HTTP Error\n   URL: ") + url + QStringLiteral("\n   Status Code: ")
                 + QString::number(status) + QStringLiteral("\n   Status Message: ") + httpStatusMessage(status)
                 + QStringLiteral("\n   Username: ") + user + QStringLiteral("\n   Response Body: ")
                 + loggedBody(exchange.body) + QStringLiteral("\n   Error: null\n   Headers: ")
                 + exchange.headersText());

    GenericResponse response = GenericResponse::fromResp(status, exchange.body);
    // A successful envelope is not yet a usable token: keepGrant can still turn it into a failure.
    // saveAuth logs that case, and the entry below is not written for it.
    if (response.success) {
        auto keeping = keepGrant(std::move(response));
        GenericResponse kept = co_await keeping;
        co_return kept;
    }
    logError(QStringLiteral("❌ [AccessToken] Failed (success=false)\n   URL: ") + url + QStringLiteral("\n   Status Code: ")
             + QString::number(status) + QStringLiteral("\n   Username: ") + user + QStringLiteral("\n   Message Code: ")
             + msgField(response, &Msg::code) + QStringLiteral("\n   Message Body: ")
             + msgField(response, &Msg::body) + QStringLiteral("\n   Response Ret: ")
             + loggedBody(retText(response)) + QStringLiteral("\n   Response Body: ") + loggedBody(response.body));
    co_return response;
}

QCoro::Task<GenericResponse> HttpService::refreshToken()
{
    const auto box = authBox();
    // A closed box ends the grant before any request, since saveAuth could not store the new token
    // either.
    if (!box || !box->isOpen()) {
        logError(QStringLiteral("❌ [RefreshToken] AuthBox is CLOSED\n   Cannot access stored tokens\n"
                                "   This may cause authentication to fail"));
        co_return GenericResponse{};
    }
    if (box->isEmpty()) {
        logError(QStringLiteral("❌ [RefreshToken] AuthBox is EMPTY\n   No tokens stored\n   User may need to re-authenticate"));
        co_return GenericResponse{};
    }
    const std::optional<OAuthRespModel> token = storedToken();
    // The box is known to hold an entry here, so nothing means that it could not be read as a
    // token record, not that it is missing.
    if (!token) {
        logError(QStringLiteral("❌ [RefreshToken] Unexpected error\n   Error Type: StoreError\n"
                                "   Error: the stored value is not a token record\n"
                                "   Stack trace may be available in debug logs"));
        logError(QStringLiteral("❌ [RefreshToken] Access token not found in authBox\n   AuthBox may be empty or closed\n"
                                "   User needs to re-authenticate"));
        co_return GenericResponse{};
    }
    const QString url = fullUri(ApiTarget::zarvRootApi, kTokenPath).toString();
    // Shared by the grant that cannot be formed and the one that gets no answer. It may hold url
    // by reference because both live in this coroutine's frame and the lambda is not passed on.
    auto logNoReply = [this, &url](const HttpExchange& failed, qint64 elapsedMs) {
        logError(QStringLiteral("❌ [RefreshToken] Request failed\n   URL: ") + url + QStringLiteral("\n   Duration: ")
                 + QString::number(elapsedMs) + QStringLiteral("ms\n   Error Type: ") + failed.errorType
                 + QStringLiteral("\n   Error: ") + failed.errorText
                 + QStringLiteral("\n   Impact: Will try to get new access token with username/password"));
        logError(QStringLiteral("❌ [RefreshToken] Null response\n   Error: ") + failed.errorText
                 + QStringLiteral("\n   Will fallback to full authentication"));
    };
    // No request goes out. The case is put in the shape of a failed exchange of 0 ms, so its log
    // entries and its "000" envelope match those of an unanswered grant.
    if (!token->refreshToken) {
        HttpExchange unformed;
        unformed.errorType = QStringLiteral("ArgumentError");
        unformed.errorText = QStringLiteral("the stored token has no refresh token");
        logNoReply(unformed, 0);
        co_return noReply(unformed);
    }
    RefreshTokenReq grant;
    grant.clientId = Config::currentClient().clientId;
    grant.refreshToken = token->refreshToken;

    const DateTime started = Clock::instance().now();
    auto posting = postTokenForm(formEncode(grant.toJson()));
    const HttpExchange exchange = co_await posting;
    const qint64 elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::instance().now() - started).count();

    if (!exchange.isResponse()) {
        logNoReply(exchange, elapsedMs);
        co_return noReply(exchange);
    }
    const int status = *exchange.status;
    // As in accessToken, an HTTP error is logged and the reply is still read for its message.
    if (status != 200)
        logError(QStringLiteral("❌ [RefreshToken] HTTP Error\n   URL: ") + url + QStringLiteral("\n   Status Code: ")
                 + QString::number(status) + QStringLiteral("\n   Status Message: ") + httpStatusMessage(status)
                 + QStringLiteral("\n   Response Body: ") + loggedBody(exchange.body)
                 + QStringLiteral("\n   Error: null\n   Impact: Token refresh failed, will try full re-authentication"));

    GenericResponse response = GenericResponse::fromResp(status, exchange.body);
    if (response.success) {
        auto keeping = keepGrant(std::move(response));
        GenericResponse kept = co_await keeping;
        co_return kept;
    }
    logError(QStringLiteral("❌ [RefreshToken] Failed (success=false)\n   Status Code: ") + QString::number(status)
             + QStringLiteral("\n   Message Code: ") + msgField(response, &Msg::code)
             + QStringLiteral("\n   Message Body: ") + msgField(response, &Msg::body)
             + QStringLiteral("\n   Response: ") + loggedBody(retText(response)));
    co_return response;
}

QCoro::Task<GenericResponse> HttpService::keepGrant(GenericResponse grant)
{
    // Passes a copy, because the envelope is needed after the wait, either as the answer or as the
    // base of the refusal.
    auto saving = saveAuth(grant);
    const bool saved = co_await saving;
    if (!saved)
        co_return refusedToken(std::move(grant));
    co_return grant;
}

QCoro::Task<bool> HttpService::saveAuth(GenericResponse grant)
{
    const auto box = authBox();
    if (!box || !box->isOpen()) {
        logError(QStringLiteral("❌ [SaveAuth] AuthBox is CLOSED\n   The token reply is not stored"));
        co_return false;
    }
    Result<OAuthRespModel, JsonReadError> read = OAuthRespModel::fromTokenReply(grant.body.toUtf8());
    // Everything is checked before the box is touched, so a reply that is unreadable or has no
    // access token leaves the stored token as it was.
    if (!read || !read->accessToken || read->accessToken->isEmpty()) {
        logError(QStringLiteral("❌ [SaveAuth] Token reply refused\n   Error: ") + refusalReason(read)
                 + QStringLiteral("\n   The stored token is kept"));
        co_return false;
    }
    // The new record replaces the old one whole; nothing, not even the refresh token, is carried
    // over.
    const OAuthRespModel token = std::move(read).value();
    // One put under the key of the current record: the box never goes without a token.
    const BoxKey key = box->keyAt(0).value_or(BoxKey(0));
    // Comes before the removal below: if this put fails, the method returns with no record
    // deleted.
    if (const StoreStatus stored = box->put(key, token); !stored) {
        logError(QStringLiteral("❌ [SaveAuth] Token not stored\n   Error: ") + stored.error().message);
        co_return false;
    }
    // Leaves a single record. With keys 3, 7 and 9 and 3 at position 0, the token is written under
    // 3, then 7 and 9 are removed. A failed removal is logged but does not fail the save, as the
    // new token is already stored.
    QList<BoxKey> others = box->keys();
    others.removeAll(key);
    if (!others.isEmpty())
        if (const StoreStatus removed = box->removeMany(others); !removed)
            logError(QStringLiteral("❌ [SaveAuth] Older token records not removed\n   Error: ") + removed.error().message);
    m_log->i(QStringLiteral("✅ [SaveAuth] Token saved: ") + token.toString());
    co_return true;
}

QCoro::Task<> HttpService::renewToken(Renewal why, std::optional<QString> rejectedToken)
{
    // Has to be read before the lock is awaited; read afterwards it would match every time, and
    // each waiting request would send its own grants. Say three requests arrive at count 4: the
    // first runs the round and sets 5, and the other two find 5 instead of 4 and return.
    const quint64 roundsBefore = m_renewalRounds;
    // The guard lives until the coroutine ends, so the lock covers both grants and every early
    // return gives it back.
    AsyncMutex::Guard guard = co_await m_renewal.lock();
    if (m_renewalRounds != roundsBefore)
        co_return; // a round ran while this request waited: its outcome, good or bad, is this one's too
    // The counter does not show a sign-in that called accessToken directly, as that takes no lock
    // and ends no round. The store does, so it is read once the lock is held.
    const std::optional<OAuthRespModel> current = storedToken();
    if (why == Renewal::expired && tokenLife(current))
        co_return; // renewed meanwhile, by a sign-in for example
    // Both tokens must be known. A request refused without a bearer never counts as replaced and
    // goes on to the grants.
    const bool replaced = rejectedToken && current && current->accessToken && current->accessToken != rejectedToken;
    if (why == Renewal::rejected && replaced)
        co_return; // the rejected token was replaced meanwhile
    auto refreshing = refreshToken();
    const GenericResponse refreshed = co_await refreshing;
    if (!refreshed.success) {
        auto granting = accessToken(configText(SettingsKey::authPass), configText(SettingsKey::authUser));
        // The result is not looked at, since renewToken hands nothing back: a caller learns the
        // outcome by reading the store again, as tokenHeader does.
        co_await granting;
    }
    // Counted whether the grants worked or not; otherwise each waiting request would repeat a
    // failed round. It changes while the guard is still held, so the next one to get the lock sees
    // it. The early returns leave it alone, and the next request then judges the store for itself.
    ++m_renewalRounds;
}

} // namespace zarv
