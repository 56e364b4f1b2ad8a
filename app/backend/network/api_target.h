#pragma once

#include <QString>

#include <optional>

namespace zarv {

/// Which base address a request goes to. The order is fixed: the HTTP client branches on it.
/// Stored by name under the "config" box key "api_target" ("zarvApi" or "tunnel").
enum class ApiTarget { zarvApi, zarvRootApi, foreign, tunnel };

/// The name of a target as it is stored ("zarvApi").
QString toString(ApiTarget target);
/// The target whose name equals `name` exactly (case matters), or nothing.
std::optional<ApiTarget> apiTargetFromString(const QString& name);

} // namespace zarv
