/*
 * Reads a user's terminal list from the shapes the backend may send, and answers from it whether
 * the user may work at a given terminal.
 */
#include "foundation/records/system/user_model.h"

#include <string_view>

namespace zarv {

namespace {

QList<QString> textsOf(const nlohmann::ordered_json& array)
{
    QList<QString> texts;
    texts.reserve(qsizetype(array.size()));
    for (const auto& element : array)
        texts.append(Value::fromJson(element).toString());
    return texts;
}

} // namespace

std::optional<QList<QString>> UserModel::assignedPosTerminalIdsFromJson(const nlohmann::ordered_json& json)
{
    if (json.is_null())
        return std::nullopt;
    if (json.is_array())
        return textsOf(json);
    // A list may also arrive as text: "[12,15]" is parsed a second time and gives "12" and "15".
    if (json.is_string() && !json.get_ref<const std::string&>().empty()) {
        const auto decoded = nlohmann::ordered_json::parse(json.get_ref<const std::string&>(), nullptr, false);
        if (!decoded.is_discarded() && decoded.is_array())
            return textsOf(decoded);
    }
    return QList<QString>{};
}

bool UserModel::isAllowedAtPos(const std::optional<QString>& posPk, const std::optional<QString>& posPrc) const
{
    if (!assignedPosTerminalIds || assignedPosTerminalIds->isEmpty())
        return true;
    if (posPk && assignedPosTerminalIds->contains(*posPk))
        return true;
    // With a non-empty list, an absent id matches nothing, so the answer is no when both are
    // absent.
    return posPrc && assignedPosTerminalIds->contains(*posPrc);
}

ZARV_RECORD_DEFINITIONS(UserModel)

} // namespace zarv
