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

/// The per-cashier section of the POS shift report.
Json shiftSellers()
{
    return Json{{"Кассчин", Json{{"total_paid", 1186750.5}, {"total_cash", 400000.5}, {"total_card", 786750},
                                 {"total_qpay", 0}, {"total_loan", 0}, {"total_return", 5000}, {"bill_count", 98},
                                 {"total_discount_amount", 12000},
                                 {"total_bank", Json::array({Json{{"bank_name", "Голомт банк"}, {"total_amount", 786750}}})},
                                 {"lines", Json::array({Json{{"item_code", "1001"}, {"item_name", "Талх"}, {"unit_price", 2500},
                                                             {"quantity", 40}, {"total_price", 100000},
                                                             {"discount_amount", 2000}}})},
                                 {"return_lines", Json::array({Json{{"item_code", "1001"}, {"quantity", 2},
                                                                    {"total_price", 5000}}})}}}};
}

} // namespace

void registerReportRoutes(FakeBackoffice& server)
{
    routeUser(server, "POST", QStringLiteral("/m25_new/v2/inventory_pos_shift_report/"), [](const RecordedRequest& request) {
        const Json hdr = hdrOf(request);
        if (!isDate(textOf(hdr, "shift_date")) || !hdr.contains("shift_index"))
            return errorReply(QStringLiteral("shift_date and shift_index are required"), 400);
        return okReply(Json{{"shift_date", hdr["shift_date"]}, {"shift_index", hdr["shift_index"]},
                            {"total_amount", 1186750.5}, {"transaction_count", 98}, {"payments", paymentTotals()},
                            {"shift_start", textOf(hdr, "shift_date").toStdString() + " 08:05:00"},
                            {"ebarimt_total", 1150000.5}, {"ebarimt_count", 95},
                            {"no_receipt_total", 36750}, {"no_receipt_count", 3},
                            {"data", shiftSellers()}});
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
