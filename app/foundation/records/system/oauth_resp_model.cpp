/*
 * Turns a token endpoint's reply into a record with an expiry time, and later judges that expiry
 * against the same process clock.
 */
#include "foundation/records/system/oauth_resp_model.h"

#include "foundation/records/system/raw_json.h"
#include "utilities/clock.h"

#include <algorithm>

namespace zarv {

Result<OAuthRespModel, JsonReadError> OAuthRespModel::fromRawJson(QByteArrayView text)
{
    return readRawJson<OAuthRespModel>(text);
}

Result<OAuthRespModel, JsonReadError> OAuthRespModel::fromTokenReply(QByteArrayView body)
{
    Result<OAuthRespModel, JsonReadError> reply = fromRawJson(body);
    if (!reply)
        return reply;
    OAuthRespModel token = std::move(reply).value();
    if (!token.lifeTime) {
        // Bounded so that a nonsensical reply cannot overflow the time arithmetic.
        constexpr qint64 longestGrant = qint64(100) * 366 * 24 * 3600;
        // The clamp is symmetric, so a negative grant stays negative and gives a token that is
        // already expired.
        const std::chrono::seconds grantedFor
            = token.expiresIn ? std::chrono::seconds(std::clamp(*token.expiresIn, -longestGrant, longestGrant))
                              : defaultExpiresIn;
        // With expires_in 3600 the token lapses 3000 s from now; with 600 or less it counts as
        // expired from the start.
        token.lifeTime = Clock::instance().now().toLocal() + grantedFor - expiryMargin;
    }
    return token;
}

bool OAuthRespModel::isValid() const
{
    return isValidAt(Clock::instance().now());
}

nlohmann::ordered_json OAuthRespModel::writeLocalTime(const std::optional<DateTime>& time)
{
    if (!time)
        return nullptr;
    return time->toLocal().toIso8601().toStdString();
}

ZARV_RECORD_DEFINITIONS(OAuthRespModel)
ZARV_RECORD_DEFINITIONS(AccessTokenReq)
ZARV_RECORD_DEFINITIONS(RefreshTokenReq)

} // namespace zarv
