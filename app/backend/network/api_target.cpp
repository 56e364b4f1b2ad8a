/*
 * Turns a request target into its stored name and back, with the reverse search built on the
 * forward one so that the two cannot disagree.
 */
#include "backend/network/api_target.h"

#include <array>

namespace zarv {

namespace {

// Has to list each enumerator: one missing here would still be written by toString but never be
// recognised when read back.
constexpr std::array kTargets{ApiTarget::zarvApi, ApiTarget::zarvRootApi, ApiTarget::foreign, ApiTarget::tunnel};

} // namespace

QString toString(ApiTarget target)
{
    switch (target) {
    case ApiTarget::zarvApi: return QStringLiteral("zarvApi");
    case ApiTarget::zarvRootApi: return QStringLiteral("zarvRootApi");
    case ApiTarget::foreign: return QStringLiteral("foreign");
    case ApiTarget::tunnel: return QStringLiteral("tunnel");
    }
    // Reached just for a value outside the enumerators. No listed target has an empty name, so an
    // empty text is never read back as one.
    return QString();
}

std::optional<ApiTarget> apiTargetFromString(const QString& name)
{
    for (ApiTarget target : kTargets)
        if (toString(target) == name)
            return target;
    return std::nullopt;
}

} // namespace zarv
