#pragma once

#include <QString>

namespace zarv {

/// The kind of report the sales report screen fetches, resolved from the screen's title.
enum class ReportType { sales, payment };

namespace ReportTypes {

/// The title of a kind: "sales" and "payment".
QString title(ReportType type);
/// The first kind whose title equals `text` exactly; `sales` when none does.
ReportType fromString(const QString& text);

} // namespace ReportTypes

} // namespace zarv
