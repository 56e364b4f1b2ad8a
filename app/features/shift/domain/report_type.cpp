/*
 * Maps report kinds to titles and back; the reverse lookup compares against title itself, so both
 * directions share one spelling, and unmatched text becomes sales.
 */
#include "features/shift/domain/report_type.h"

namespace zarv::ReportTypes {

QString title(ReportType type)
{
    switch (type) {
    case ReportType::sales: return QStringLiteral("sales");
    case ReportType::payment: return QStringLiteral("payment");
    }
    return QStringLiteral("sales");
}

ReportType fromString(const QString& text)
{
    for (const ReportType type : {ReportType::sales, ReportType::payment})
        if (title(type) == text)
            return type;
    return ReportType::sales;
}

} // namespace zarv::ReportTypes
