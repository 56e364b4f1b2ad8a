#pragma once

#include "foundation/records/record.h"

#include <QByteArrayView>
#include <QString>

#include <chrono>
#include <optional>

namespace zarv {

/// The token endpoint's reply: the only record of the "oauth" box (stored protected at
/// rest). Every authenticated request carries `accessToken`; the refresh grant sends
/// `refreshToken`; the token counts as valid while `lifeTime` lies in the future.
///
/// The debug text never shows the two tokens.
struct OAuthRespModel {
    std::optional<QString> accessToken{};
    std::optional<QString> refreshToken{};
    std::optional<QString> tokenType{};
    /// Seconds, as the endpoint gives them; a real is cut toward zero.
    std::optional<qint64> expiresIn{};
    /// Until when the token is taken as valid (local time).
    std::optional<DateTime> lifeTime{};

    ZARV_STORED_RECORD(OAuthRespModel, 0)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(accessToken, 0, "access_token").masked(),
            ZARV_FIELD(refreshToken, 1, "refresh_token").masked(),
            ZARV_FIELD(tokenType, 2, "token_type"),
            ZARV_FIELD(expiresIn, 3, "expires_in"),
            ZARV_FIELD(lifeTime, 4, "life_time").writeJsonWith(&writeLocalTime),
        };
    }

    /// The life time the endpoint grants when its reply names none.
    static constexpr std::chrono::seconds defaultExpiresIn{36000};
    /// How long before the endpoint's expiry the token is already taken as expired.
    static constexpr std::chrono::seconds expiryMargin{600};

    /// Decodes `text` as JSON, which must be an object, and reads it with fromJson.
    static Result<OAuthRespModel, JsonReadError> fromRawJson(QByteArrayView text);

    /// Reads a successful token reply as it is saved: a reply without "life_time" (or with
    /// null there) gets one of now + expires_in (36000 s when absent) − 600 s, on the
    /// process clock; a reply that carries "life_time" keeps it.
    static Result<OAuthRespModel, JsonReadError> fromTokenReply(QByteArrayView body);

    /// Whether the token is still valid at `now`: `lifeTime` lies after it. A record
    /// without `lifeTime` counts as expired.
    bool isValidAt(const DateTime& now) const { return lifeTime && lifeTime->isAfter(now); }
    /// isValidAt the process clock's now.
    bool isValid() const;

    /// "life_time" as local ISO 8601 text without a zone designator.
    static nlohmann::ordered_json writeLocalTime(const std::optional<DateTime>& time);
};

/// The body of the password grant, posted form-encoded to the token path. All five keys
/// are always written; the debug text never shows the client secret or the password.
struct AccessTokenReq {
    QString clientId{};
    QString clientSecret{};
    /// The pairing user name.
    QString username{};
    /// The pairing password.
    QString password{};
    QString grantType = QStringLiteral("password");

    ZARV_RECORD(AccessTokenReq)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(clientId, notStored, "client_id"),
            ZARV_FIELD(clientSecret, notStored, "client_secret").masked(),
            ZARV_FIELD(username, notStored, "username"),
            ZARV_FIELD(password, notStored, "password").masked(),
            ZARV_FIELD(grantType, notStored, "grant_type"),
        };
    }
};

/// The body of the refresh grant. It carries no client secret; all three keys are always
/// written, an absent refresh token as null. The debug text never shows the token.
struct RefreshTokenReq {
    QString clientId{};
    std::optional<QString> refreshToken{};
    QString grantType = QStringLiteral("refresh_token");

    ZARV_RECORD(RefreshTokenReq)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(clientId, notStored, "client_id"),
            ZARV_FIELD(refreshToken, notStored, "refresh_token").masked(),
            ZARV_FIELD(grantType, notStored, "grant_type"),
        };
    }
};

} // namespace zarv
