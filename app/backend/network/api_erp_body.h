#pragma once

#include "backend/network/api_request_body.h"

#include <QString>

#include <optional>

namespace zarv {

/// The conditional keys of the facade's ERP parameters.
namespace ApiErpBody {

using Json = nlohmann::ordered_json;

/// The text, or JSON null when absent: a key that is always sent.
inline Json textOrNull(const std::optional<QString>& value)
{
    return value ? ApiRequestBody::text(*value) : Json(nullptr);
}

/// `key` = the text when given.
inline void putWhenGiven(Json& params, const char* key, const std::optional<QString>& value)
{
    if (value)
        params[key] = ApiRequestBody::text(*value);
}

/// `key` = the text when given and not empty.
inline void putWhenNotEmpty(Json& params, const char* key, const std::optional<QString>& value)
{
    if (value && !value->isEmpty())
        params[key] = ApiRequestBody::text(*value);
}

/// `key` = the trimmed text when it is not blank.
inline void putWhenNotBlank(Json& params, const char* key, const QString& value)
{
    if (const std::optional<QString> trimmed = ApiRequestBody::notBlank(value))
        params[key] = ApiRequestBody::text(*trimmed);
}

/// `key` = the value when it is not JSON null.
inline void putWhenNotNull(Json& params, const char* key, const Json& value)
{
    if (!value.is_null())
        params[key] = value;
}

} // namespace ApiErpBody

} // namespace zarv
