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
    // The length test admits only the plain yyyy-MM-dd form, so "2025-03-07T08:05:00" is refused
    // even though it begins with a good date. An impossible day such as "2025-02-30" fails the
    // parse, and so does empty text.
    return QDate::fromString(text, Qt::ISODate).isValid() && text.size() == 10;
}

Json paymentTotals()
{
    // The amounts add up to 254300 + 812450.5 + 120000 = 1186750.5 and the counts to 31 + 58 + 9 =
    // 98. The shift and session reports below repeat these two sums as literals, so change them
    // together.
    return Json::array({Json{{"payment_type", "CASH"}, {"name", "Бэлэн"}, {"amount", 254300.0}, {"count", 31}},
                        Json{{"payment_type", "CARD"}, {"name", "Карт"}, {"amount", 812450.5}, {"count", 58}},
                        Json{{"payment_type", "QPAY"}, {"name", "QPay"}, {"amount", 120000.0}, {"count", 9}}});
}

/// An ERP report route: a well-formed JSON-RPC body with an integer "company_id".
void routeErpReport(FakeBackoffice& server, const QString& path, Json ret)
{
    // The handler keeps its own copy of ret, so each valid request to the path gets the same
    // figures whatever company or dates it names.
    routeUser(server, "POST", path, [ret](const RecordedRequest& request) {
        const Json params = rpcParams(request);
        // The object test must come first, because value() throws on anything else. A missing
        // company_id falls back to null and is refused, as are "7" and 7.0, since neither is a
        // JSON integer.
        if (!params.is_object() || !params.value("company_id", Json()).is_number_integer())
            return errorReply(QStringLiteral("company_id is required"), 400);
        // The date is optional, but one that is sent has to pass isDate().
        if (params.contains("date_from") && !isDate(textOf(params, "date_from")))
            return errorReply(QStringLiteral("date_from is not a date"), 400);
        Json answer = Json::object();
        answer["success"] = true;
        // The report's fields are placed beside "success", not nested under a key of their own.
        // They are copied after it, so ret must be an object and should not carry a "success"
        // field, which would replace the true set above.
        for (const auto& [key, value] : ret.items())
            answer[key] = value;
        return okReply(answer);
    });
}

/// The per-cashier section of the POS shift report.
Json shiftSellers()
{
    // Keyed by the cashier's name, so a second cashier would be another key and not an array
    // element. The figures tie together: cash 400000.5 + card 786750 = 1186750.5 paid, the one
    // bank carries the whole card sum, and the returned 2 × 2500 gives total_return 5000.
    return Json{{"Кассчин", Json{{"total_paid", 1186750.5}, {"total_cash", 400000.5}, {"total_card", 786750},
                                 {"total_qpay", 0}, {"total_loan", 0}, {"total_return", 5000}, {"bill_count", 98},
                                 {"total_discount_amount", 12000},
                                 {"total_bank", Json::array({Json{{"bank_name", "Голомт банк"}, {"total_amount", 786750}}})},
                                 {"lines", Json::array({Json{{"item_code", "1001"}, {"item_name", "Талх"}, {"unit_price", 2500},
                                                             {"quantity", 40}, {"total_price", 100000},
                                                             {"total_price_undiscounted", 100000}, {"discount_amount", 2000}}})},
                                 {"return_lines", Json::array({Json{{"item_code", "1001"}, {"quantity", 2},
                                                                    {"total_price", 5000}}})}}}};
}

/// The POS sale report of a date range: sold and returned items with their totals; the
/// range asked for is echoed.
Json posSaleReport(const Json& hdr)
{
    // Prices include tax, so the net is gross / 1.12 and the two taxes are 10% and 2% of that net.
    // For 40 × 2500 the gross is 100000, the net 89285.71, the VAT 8928.57 and the capital tax
    // 1785.71, which add up to the gross again. Note that total_price holds the net and
    // total_price_undiscounted the gross; the discount is only reported, not subtracted.
    const auto line = [](const char* name, int count, double price, double discount) {
        const double gross = count * price;
        return Json{{"name", name}, {"item_count", count}, {"unit_price_undiscounted", price},
                    {"total_price", gross / 1.12}, {"vats", gross / 1.12 * 0.1}, {"capital_tax_total", gross / 1.12 * 0.02},
                    {"discount_amount", discount}, {"total_price_undiscounted", gross}};
    };
    // The header must already hold both dates, since the const operator[] needs existing keys; the
    // route checks them before calling. The transaction totals are fixed and do not follow the
    // range.
    return Json{{"start_date", hdr["start_date"]},
                {"end_date", hdr["end_date"]},
                {"data", Json::array({line("Талх", 40, 2500, 2000), line("Сүү 1л", 12, 3200.5, 0), line("Өндөг", 30, 450, 500)})},
                {"return_data", Json::array({line("Талх", 2, 2500, 0)})},
                {"total_txn", Json{{"total_paid_total", 149906}, {"total_count", 98}}},
                {"return_total_txn", Json{{"total_paid_total", 5000}}}};
}

/// The payment-type report in its table form: one row per day (a list as "ret").
Json paymentDayRows(const Json& hdr)
{
    // The card sum is split 75% and 25% between two banks, so the bank totals add up to card_paid:
    // 64000 gives 48000 and 16000.
    const auto day = [](const std::string& date, double cash, double card, double loan) {
        return Json{{"date", date},
                    {"cash_paid", cash},
                    {"card_paid", card},
                    {"loan_paid", loan},
                    {"bank_total", Json::array({Json{{"bank_name", "Голомт банк"}, {"total_amount", card * 0.75}},
                                                Json{{"bank_name", "Хаан банк"}, {"total_amount", card * 0.25}}})}};
    };
    // The end is read first because it is the fallback for a missing start.
    const std::string end = hdr.value("end_date", std::string());
    const std::string start = hdr.value("start_date", end);
    Json rows = Json::array({day(start, 254300, 812450.5, 0)});
    // Only the first and last day of the range get a row. From 2025-03-01 to 2025-03-07 there are
    // two rows and nothing for the days between; a one-day range gives a single row, still inside
    // an array.
    if (start != end)
        rows.push_back(day(end, 120000, 64000, 15000));
    return rows;
}

/// The ERP's product sales of the branch.
Json erpProductSales()
{
    // The totals are the sums of the two products: 375000 + 84821.43 = 459821.43 untaxed, 420000 +
    // 95000 = 515000 with tax, and 140 + 38 = 178 pieces. The second product has no
    // product_default_code and uses integers where the first has decimals, so a reader meets both
    // shapes.
    return Json{{"products", Json::array({Json{{"product_name", "Сүү 1л"}, {"product_default_code", "M001"}, {"quantity", 140.0},
                                               {"amount_untaxed", 375000.0}, {"amount_total", 420000.0}},
                                          Json{{"product_name", "Талх"}, {"quantity", 38}, {"amount_untaxed", 84821.43},
                                               {"amount_total", 95000}}})},
                {"totals", Json{{"amount_total", 515000.0}, {"amount_untaxed", 459821.43}, {"quantity", 178.0}}},
                {"count", 2}};
}

/// The ERP's payments by type and day, with the bank statement lines of each day.
Json paymentsByDay()
{
    // These three objects are used in the days and again in the summary, so an edit to one shows
    // in both places. Card has an empty label, which leaves kind and method_key to identify it.
    const Json cash{{"label", "Бэлэн"}, {"kind", "cash"}, {"method_key", "cash"}, {"transaction_count", 31}, {"amount", 254300.0}};
    const Json card{{"label", ""}, {"kind", "card"}, {"method_key", "card"}, {"transaction_count", 58}, {"amount", 812450.5}};
    const Json qpay{{"label", "QPay"}, {"kind", "qpay"}, {"method_key", "qpay"}, {"transaction_count", 9}, {"amount", 120000.0}};
    // The two days add up to summary_totals: 520000 + 666750.5 = 1186750.5 and 40 + 58 = 98. They
    // differ in shape: the first gives its count as day_count and has bank lines, the second uses
    // day_transaction_count and has none.
    return Json{{"by_date", Json::array({Json{{"date", "2025-03-06"}, {"day_count", 40}, {"day_amount", 520000.0},
                                              {"methods", Json::array({cash, card})},
                                              {"bank_line_total", Json::array({Json{{"bank_name", "Голомт банк"},
                                                                                    {"total_amount", 265700.0}}})}},
                                         Json{{"date", "2025-03-07"}, {"day_transaction_count", 58}, {"day_amount", 666750.5},
                                              {"methods", Json::array({card, qpay})}}})},
                {"summary", Json::array({cash, card, qpay})},
                {"summary_totals", Json{{"amount", 1186750.5}, {"transaction_count", 98}}}};
}

} // namespace

void registerReportRoutes(FakeBackoffice& server)
{
    routeUser(server, "POST", QStringLiteral("/m25_new/v2/inventory_pos_shift_report/"), [](const RecordedRequest& request) {
        const Json hdr = hdrOf(request);
        // Any shift_index passes as long as the key is there, including 0, and it is echoed
        // unchanged.
        if (!isDate(textOf(hdr, "shift_date")) || !hdr.contains("shift_index"))
            return errorReply(QStringLiteral("shift_date and shift_index are required"), 400);
        // Receipted and unreceipted sales make up the whole: 1150000.5 + 36750 = 1186750.5 and 95
        // + 3 = 98. The start time is the requested date plus a fixed hour, as in "2025-03-07
        // 08:05:00".
        return okReply(Json{{"shift_date", hdr["shift_date"]}, {"shift_index", hdr["shift_index"]},
                            {"total_amount", 1186750.5}, {"transaction_count", 98}, {"payments", paymentTotals()},
                            {"shift_start", textOf(hdr, "shift_date").toStdString() + " 08:05:00"},
                            {"ebarimt_total", 1150000.5}, {"ebarimt_count", 95},
                            {"no_receipt_total", 36750}, {"no_receipt_count", 3},
                            {"data", shiftSellers()}});
    });
    routeErpReport(server, QStringLiteral("/m25_new/pos_report_shift_v2/"),
                   Json{{"total_amount", 1186750.5}, {"order_count", 98}, {"payments", paymentTotals()}});
    // The tax is one eleventh of the revenue, 1186750.5 / 11 = 107886.4, and the discount matches
    // total_discount_amount in shiftSellers().
    routeErpReport(server, QStringLiteral("/m25_new/pos_report_session_revenue/"),
                   Json{{"revenue", 1186750.5}, {"tax", 107886.4}, {"discount", 12000.0}});
    routeErpReport(server, QStringLiteral("/m25_new/pos_report_session_payments/"), Json{{"payments", paymentTotals()}});
    routeErpReport(server, QStringLiteral("/m25_new/payments_by_sales/"), erpProductSales());
    routeErpReport(server, QStringLiteral("/m25_new/payments_by_type_and_date/"), paymentsByDay());

    routeUser(server, "POST", QStringLiteral("/m25_new/v2/pos_report_by_payment_type/"), [](const RecordedRequest& request) {
        const Json hdr = hdrOf(request);
        if (!isDate(textOf(hdr, "start_date")) || !isDate(textOf(hdr, "end_date")))
            return errorReply(QStringLiteral("start_date and end_date are required"), 400);
        // This reply carries a bare array, unlike the other reports here, which answer with an
        // object.
        return okReply(paymentDayRows(hdr));
    });
    routeUser(server, "POST", QStringLiteral("/m25_new/inventory_pos_sale_report/"), [](const RecordedRequest& request) {
        const Json hdr = hdrOf(request);
        // Both dates are required here because posSaleReport() looks them up without a fallback.
        if (!isDate(textOf(hdr, "start_date")) || !isDate(textOf(hdr, "end_date")))
            return errorReply(QStringLiteral("start_date and end_date are required"), 400);
        return okReply(posSaleReport(hdr));
    });
}

} // namespace zarv::fake
