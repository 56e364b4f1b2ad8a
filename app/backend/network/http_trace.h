#pragma once

#include "backend/network/http_types.h"
#include "foundation/responses/generic_response.h"

#include <QLoggingCategory>
#include <QString>

#include <optional>

namespace zarv {

/// The developer traces of the HTTP pipeline: console only, never the log file. Off
/// unless enabled with QT_LOGGING_RULES="zarv.http.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcHttpTrace)

namespace http_trace {

/// "[GET] <url> tryCount: 1\nheaders: {…}" and, for all but GET, "\nreq body: " with the
/// body indented by two blanks, masked and cut (loggedBody). The Authorization value is
/// never shown.
QString requestText(ReqMethod method, const QString& url, int tryCount, const std::optional<HeaderMap>& headers,
                    const std::optional<QString>& body);
void request(ReqMethod method, const QString& url, int tryCount, const std::optional<HeaderMap>& headers,
             const std::optional<QString>& body);

/// The reply's status, URL, try count, success, ret and msg, framed by rules. Sync paths
/// show a long ret as its item count; other long texts are cut.
QString responseText(const QString& path, const QString& url, int tryCount, const GenericResponse& response);
void response(const QString& path, const QString& url, int tryCount, const GenericResponse& response);

/// The shown form of a `ret` or `msg` text for `path` (the size limits of the trace).
QString limitRet(const QString& path, const QString& text, const nlohmann::ordered_json& ret);
QString limitMsg(const QString& path, const QString& text);

} // namespace http_trace

} // namespace zarv
