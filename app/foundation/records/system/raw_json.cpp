/*
 * Decodes a text and checks that its top level has the kind the caller needs, giving any failure
 * back as an error value that names the record. Both public functions share parseJson and differ
 * only in the kind they accept.
 */
#include "foundation/records/system/raw_json.h"

#include <string_view>

namespace zarv {

namespace {

Result<nlohmann::ordered_json, JsonReadError> parseJson(QByteArrayView text, const char* recordName)
{
    // The last argument turns parse exceptions off, so malformed text comes back as a discarded
    // value, tested below.
    nlohmann::ordered_json json
        = nlohmann::ordered_json::parse(std::string_view(text.data(), size_t(text.size())), nullptr, false);
    if (json.is_discarded())
        return failure(JsonReadError{QStringLiteral("%1: the text is not JSON").arg(QLatin1String(recordName))});
    return json;
}

JsonReadError wrongKind(const char* recordName, const char* expected, const nlohmann::ordered_json& found)
{
    return JsonReadError{QStringLiteral("%1: expected %2, found %3")
                             .arg(QLatin1String(recordName), QLatin1String(expected), records::jsonKindName(found))};
}

} // namespace

Result<nlohmann::ordered_json, JsonReadError> parseJsonObject(QByteArrayView text, const char* recordName)
{
    Result<nlohmann::ordered_json, JsonReadError> json = parseJson(text, recordName);
    // A parse error passes through unchanged, as value() may be read only after the success test.
    if (json && !json.value().is_object())
        return failure(wrongKind(recordName, "an object", json.value()));
    return json;
}

Result<nlohmann::ordered_json, JsonReadError> parseJsonArray(QByteArrayView text, const char* recordName)
{
    Result<nlohmann::ordered_json, JsonReadError> json = parseJson(text, recordName);
    if (json && !json.value().is_array())
        return failure(wrongKind(recordName, "an array", json.value()));
    return json;
}

} // namespace zarv
