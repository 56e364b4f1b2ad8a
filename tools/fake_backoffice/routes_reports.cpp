// The POS shift report, the ERP shift and session reports, and the sales and payment
// reports by date range.
#include "api_routes.h"
#include "erp_routes.h"
#include "route_support.h"

#include <QDate>

namespace zarv::fake {

namespace {

bool isDate(const QString& text)
{
    return QDate::fromString(text, Qt::ISODate).isValid() && text.size() == 10;
}

Json paymentTotals()
{
    return Json::array({Json{{"payment_type", "CASH"}, {"name", "Бэлэн"}, {"amount", 254300.0}, {"count", 31}},
                        Json{{"payment_type", "CARD"}, {"name", "Карт"}, {"amount", 812450.5}, {"count", 58}},
                        Json{{"payment_type", "QPAY"}, {"name", "QPay"}, {"amount", 120000.0}, {"count", 9}}});
}

/// An ERP report route: a well-formed JSON-RPC body with an integer "company_id".
void routeErpReport(FakeBackoffice& server, const QString& path, Json ret)
{
    routeUser(server, "POST", path, [ret](const RecordedRequest& request) {
        const Json params = rpcParams(request);
        if (!params.is_object() || !params.value("company_id", Json()).is_number_integer())
            return errorReply(QStringLiteral("company_id is required"), 400);
        if (params.contains("date_from") && !isDate(textOf(params, "date_from")))
            return errorReply(QStringLiteral("date_from is not a date"), 400);
        Json answer = Json::object();
        answer["success"] = true;
        for (const auto& [key, value] : ret.items())
            answer[key] = value;
        return okReply(answer);
    });
}

} // namespace

void registerReportRoutes(FakeBackoffice& server)
{
    routeUser(server, "POST", QStringLiteral("/m25_new/v2/inventory_pos_shift_report/"), [](const RecordedRequest& request) {
        const Json hdr = hdrOf(request);
        if (!isDate(textOf(hdr, "shift_date")) || !hdr.contains("shift_index"))
            return errorReply(QStringLiteral("shift_date and shift_index are required"), 400);
        return okReply(Json{{"shift_date", hdr["shift_date"]}, {"shift_index", hdr["shift_index"]},
                            {"total_amount", 1186750.5}, {"transaction_count", 98}, {"payments", paymentTotals()}});
    });
    routeErpReport(server, QStringLiteral("/m25_new/pos_report_shift_v2/"),
                   Json{{"total_amount", 1186750.5}, {"order_count", 98}, {"payments", paymentTotals()}});
    routeErpReport(server, QStringLiteral("/m25_new/pos_report_session_revenue/"),
                   Json{{"revenue", 1186750.5}, {"tax", 107886.4}, {"discount", 12000.0}});
    routeErpReport(server, QStringLiteral("/m25_new/pos_report_session_payments/"), Json{{"payments", paymentTotals()}});
    routeErpReport(server, QStringLiteral("/m25_new/payments_by_sales/"),
                   Json{{"products", Json::array({Json{{"product", "Сүү 1л"}, {"qty", 140.0}, {"amount", 420000.0}}})}});
    routeErpReport(server, QStringLiteral("/m25_new/payments_by_type_and_date/"), Json{{"payments", paymentTotals()}});

    const auto dateRangeReport = [](const RecordedRequest& request) {
        const Json hdr = hdrOf(request);
        if (!isDate(textOf(hdr, "start_date")) || !isDate(textOf(hdr, "end_date")))
            return errorReply(QStringLiteral("start_date and end_date are required"), 400);
        return okReply(Json{{"start_date", hdr["start_date"]}, {"end_date", hdr["end_date"]}, {"data", paymentTotals()}});
    };
    routeUser(server, "POST", QStringLiteral("/m25_new/v2/pos_report_by_payment_type/"), dateRangeReport);
    routeUser(server, "POST", QStringLiteral("/m25_new/inventory_pos_sale_report/"), dateRangeReport);
}

} // namespace zarv::fake
