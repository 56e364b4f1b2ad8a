#pragma once

#include "foundation/records/record_json.h"

#include <QByteArrayView>

namespace zarv {

/// Decodes `text` as JSON and checks that it is an object; the error names `recordName`
/// ("OAuthRespModel: the text is not JSON", "...: expected an object, found an array").
Result<nlohmann::ordered_json, JsonReadError> parseJsonObject(QByteArrayView text, const char* recordName);

/// Decodes `text` as JSON and checks that it is an array.
Result<nlohmann::ordered_json, JsonReadError> parseJsonArray(QByteArrayView text, const char* recordName);

/// Reads `text` as one JSON object of record R (R::fromJson).
template<TableRecord R>
Result<R, JsonReadError> readRawJson(QByteArrayView text)
{
    Result<nlohmann::ordered_json, JsonReadError> json = parseJsonObject(text, R::recordName);
    if (!json)
        return failure(json.error());
    return R::fromJson(json.value());
}

} // namespace zarv
