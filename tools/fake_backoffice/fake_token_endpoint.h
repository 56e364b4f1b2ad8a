#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <optional>

namespace zarv::fake {

class FakeBackoffice;
struct RecordedRequest;
struct Reply;

/// The OAuth2 token path "/oauth2/token/" of the back-office: the password grant and the
/// refresh grant (refresh tokens rotate), form-encoded as the terminal posts them. It also
/// tells whether a request carries a live bearer token, for routes that need one.
///
/// Without a configured client or accounts it accepts any client and any credentials.
class FakeTokenEndpoint {
public:
    static constexpr const char* path = "/oauth2/token/";

    /// Installs the route on `server`.
    explicit FakeTokenEndpoint(FakeBackoffice& server);

    /// Only this client is accepted from now on (the secret is checked on password grants).
    void setClient(const QString& clientId, const QString& clientSecret);
    /// Accepts this user name and password on password grants; once an account exists,
    /// others are refused with 400 "invalid_grant".
    void addAccount(const QString& username, const QString& password);

    /// How the token reply states its life.
    enum class Expiry {
        /// "expires_in" with the given seconds (the default, 36000).
        expiresIn,
        /// "expires_in" and a "life_time" text of the back-office's own.
        lifeTime,
        /// Neither.
        none,
    };
    void setExpiry(Expiry expiry, qint64 expiresInSeconds = 36000, const QString& lifeTime = QString());

    /// The next `times` grants that would succeed answer 200 with `body` instead of a
    /// token (and issue nothing).
    void answerMalformedNext(const QByteArray& body, int times = 1);

    /// True when the request carries "Authorization: Bearer <a live access token>".
    bool authorizes(const RecordedRequest& request) const;
    /// Every access token issued so far stops being accepted (as when they expire on the
    /// back-office); refresh tokens stay valid.
    void expireAccessTokens();
    /// Serves `method` `path` like FakeBackoffice::route, but answers 401 to a request
    /// without a live bearer token.
    void routeWithToken(const QByteArray& method, const QString& path, std::function<Reply(const RecordedRequest&)> handler);

    /// The form fields of every grant received, in order.
    QList<QUrlQuery> grants() const;
    /// The last access and refresh token issued (empty before the first grant).
    QString lastAccessToken() const { return m_lastAccess; }
    QString lastRefreshToken() const { return m_lastRefresh; }

private:
    Reply answer(const RecordedRequest& request);
    Reply issue();

    FakeBackoffice& m_server;
    std::optional<std::pair<QString, QString>> m_client;
    QList<std::pair<QString, QString>> m_accounts;
    Expiry m_expiry = Expiry::expiresIn;
    qint64 m_expiresIn = 36000;
    QString m_lifeTime;
    QByteArray m_malformedBody;
    int m_malformedLeft = 0;
    QSet<QString> m_liveAccess;
    QSet<QString> m_liveRefresh;
    QString m_lastAccess;
    QString m_lastRefresh;
    int m_issued = 0;
};

} // namespace zarv::fake
