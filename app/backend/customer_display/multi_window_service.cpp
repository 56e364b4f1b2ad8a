/*
 * Builds the newline-terminated JSON lines of the window channel; each call line starts with
 * "method" and passes through one helper that ends it.
 */
#include "backend/customer_display/multi_window_service.h"

namespace zarv::WindowChannel {

namespace {

QByteArray terminatedLine(const nlohmann::ordered_json& map)
{
    // dump() without an indent escapes line breaks inside strings, so the appended one is the only
    // one in the line.
    QByteArray bytes = QByteArray::fromStdString(map.dump());
    bytes.append('\n');
    return bytes;
}

} // namespace

QByteArray line(const QString& method)
{
    return line(method, nlohmann::ordered_json::object());
}

QByteArray line(const QString& method, const nlohmann::ordered_json& fields)
{
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    map["method"] = method.toStdString();
    // Fields that are not an object add nothing.
    if (fields.is_object()) {
        for (const auto& [key, value] : fields.items())
            map[key] = value;
    }
    return terminatedLine(map);
}

QByteArray callLine(const QString& method, const nlohmann::ordered_json& arguments)
{
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    map["method"] = method.toStdString();
    map["arguments"] = arguments;
    return terminatedLine(map);
}

QByteArray successLine()
{
    return QByteArrayLiteral("{\"success\":true}\n");
}

} // namespace zarv::WindowChannel
