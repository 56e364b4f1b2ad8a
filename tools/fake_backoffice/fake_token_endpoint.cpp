/*
 * Answers the password and refresh grants of the fake server and keeps the sets of tokens that are
 * still live. A grant passes the client check, then the check of its credentials or refresh token,
 * and ends either in a queued malformed body or in a fresh token pair. The bearer check of
 * protected routes reads the same live set that issuing fills.
 */
#include "fake_token_endpoint.h"

#include "fake_backoffice.h"

#include <nlohmann/json.hpp>

namespace zarv::fake {

namespace {

Reply oauthError(int status, const char* error, const char* description)
{
    nlohmann::ordered_json body{{"error", error}, {"error_description", description}};
    return Reply::json(QByteArray::fromStdString(body.dump()), status);
}

QString field(const QUrlQuery& form, const char* name)
{
    // An absent field reads as empty text, so the checks in answer() treat it like a field sent
    // empty.
    return form.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

} // namespace

FakeTokenEndpoint::FakeTokenEndpoint(FakeBackoffice& server) : m_server(server)
{
    // The route captures this object by pointer, so it must stay at its address for as long as the
    // server can call the route.
    server.route("POST", QString::fromLatin1(path), [this](const RecordedRequest& request) { return answer(request); });
}

void FakeTokenEndpoint::setClient(const QString& clientId, const QString& clientSecret)
{
    m_client = std::make_pair(clientId, clientSecret);
}

void FakeTokenEndpoint::addAccount(const QString& username, const QString& password)
{
    m_accounts.append({username, password});
}

void FakeTokenEndpoint::setExpiry(Expiry expiry, qint64 expiresInSeconds, const QString& lifeTime)
{
    m_expiry = expiry;
    m_expiresIn = expiresInSeconds;
    m_lifeTime = lifeTime;
}

void FakeTokenEndpoint::answerMalformedNext(const QByteArray& body, int times)
{
    m_malformedBody = body;
    m_malformedLeft = times;
}

bool FakeTokenEndpoint::authorizes(const RecordedRequest& request) const
{
    const QString authorization = QString::fromUtf8(request.header("authorization"));
    if (!authorization.startsWith(QLatin1String("Bearer ")))
        return false;
    // "Bearer " is 7 characters long, so "Bearer access-1-Zq8r" is looked up as "access-1-Zq8r".
    return m_liveAccess.contains(authorization.mid(7).trimmed());
}

void FakeTokenEndpoint::expireAccessTokens()
{
    m_liveAccess.clear();
}

void FakeTokenEndpoint::routeWithToken(const QByteArray& method, const QString& routePath,
                                       std::function<Reply(const RecordedRequest&)> handler)
{
    // The token is checked on each request, not at registration, so expireAccessTokens() also
    // closes routes installed before it.
    m_server.route(method, routePath, [this, handler = std::move(handler)](const RecordedRequest& request) {
        if (!authorizes(request))
            return Reply::json(R"({"detail":"Authentication credentials were not provided."})", 401);
        return handler(request);
    });
}

QList<QUrlQuery> FakeTokenEndpoint::grants() const
{
    QList<QUrlQuery> out;
    // Selected by path alone, so grants that were refused or got a malformed answer are listed
    // too.
    for (const RecordedRequest& request : m_server.requestsTo(QString::fromLatin1(path)))
        out.append(QUrlQuery(QString::fromUtf8(request.body)));
    return out;
}

Reply FakeTokenEndpoint::answer(const RecordedRequest& request)
{
    const QUrlQuery form(QString::fromUtf8(request.body));
    const QString grantType = field(form, "grant_type");
    if (m_client && field(form, "client_id") != m_client->first)
        return oauthError(401, "invalid_client", "Client authentication failed.");

    if (grantType == QLatin1String("password")) {
        if (m_client && field(form, "client_secret") != m_client->second)
            return oauthError(401, "invalid_client", "Client authentication failed.");
        const std::pair<QString, QString> credentials{field(form, "username"), field(form, "password")};
        if (!m_accounts.isEmpty() && !m_accounts.contains(credentials))
            return oauthError(400, "invalid_grant", "Invalid credentials given.");
    } else if (grantType == QLatin1String("refresh_token")) {
        const QString refresh = field(form, "refresh_token");
        if (!m_liveRefresh.contains(refresh))
            return oauthError(400, "invalid_grant", "Invalid refresh token.");
        // While a malformed answer is pending the token stays live, so a client that got the
        // broken body can retry with it.
        if (m_malformedLeft == 0)
            m_liveRefresh.remove(refresh); // rotated
    } else {
        return oauthError(400, "unsupported_grant_type", "The grant type is not supported.");
    }

    // Comes after the checks, so a refused grant uses up no malformed answer: with `times` 2, two
    // valid grants get the body and the third gets tokens.
    if (m_malformedLeft > 0) {
        --m_malformedLeft;
        return Reply::json(m_malformedBody);
    }
    return issue();
}

Reply FakeTokenEndpoint::issue()
{
    // The counter keeps the pairs distinct: the first is "access-1-Zq8r" and "refresh-1-Wt3k".
    // Older access tokens stay live beside the new one.
    ++m_issued;
    m_lastAccess = QStringLiteral("access-%1-Zq8r").arg(m_issued);
    m_lastRefresh = QStringLiteral("refresh-%1-Wt3k").arg(m_issued);
    m_liveAccess.insert(m_lastAccess);
    m_liveRefresh.insert(m_lastRefresh);

    nlohmann::ordered_json body;
    body["access_token"] = m_lastAccess.toStdString();
    if (m_expiry != Expiry::none)
        body["expires_in"] = m_expiresIn;
    body["token_type"] = "Bearer";
    body["scope"] = "read write";
    body["refresh_token"] = m_lastRefresh.toStdString();
    if (m_expiry == Expiry::lifeTime)
        body["life_time"] = m_lifeTime.toStdString();
    return Reply::json(QByteArray::fromStdString(body.dump()));
}

} // namespace zarv::fake
