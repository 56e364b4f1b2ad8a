#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <optional>
#include <utility>

namespace zarv {

/// The pieces of the facade's requests: bodies, path segments and queries.
namespace ApiRequestBody {

using Json = nlohmann::ordered_json;

/// A text as a JSON string (UTF-8).
Json text(const QString& value);
/// A copy of a caller's map to set keys on: the map itself when it is an object, else the
/// empty object (a programmer error, logged).
Json objectCopy(const Json& map, const char* operation);
/// {"hdr": fields}.
Json headerBody(Json fields);
/// {"jsonrpc":"2.0","method":"call","params":params,"id":id}.
Json rpcBody(Json params, int id = 1);
/// Compact JSON text, non-ASCII written as it is; never throws (bytes that are not UTF-8
/// inside a caller's strings are replaced).
QString encode(const Json& body);

/// `value` percent-encoded for a path segment or a query value: everything but the
/// unreserved characters (letters, digits, "-", ".", "_", "~") is encoded, "/" included.
QString percentEncoded(const QString& value);
/// `prefix` (a path ending in "/"), the percent-encoded `id` and "/".
QString idPath(const char* prefix, const QString& id);
/// An HTML form query (application/x-www-form-urlencoded): each key and value
/// percent-encoded with blanks as "+", pairs joined by "&".
QString formQuery(std::initializer_list<std::pair<QString, QString>> pairs);

/// `value` with leading and trailing white space removed, or nothing when that is empty.
std::optional<QString> notBlank(const QString& value);

} // namespace ApiRequestBody

} // namespace zarv
