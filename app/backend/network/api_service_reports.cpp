// The POS shift report (built on the terminal for appointment businesses), the ERP shift and
// session reports, and the sales and payment reports by date range.
#include "backend/network/api_erp_body.h"
#include "backend/network/api_service.h"
#include "backend/network/local_shift_report_builder.h"
#include "backend/storage/storage_service.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "utilities/format.h"

namespace zarv {

using namespace ApiRequestBody;
using namespace ApiErpBody;

namespace {

// Used by both getPosShiftReport and reprintShiftReport, so a first print and a reprint ask the
// same endpoint.
const QString kShiftReportPath = QStringLiteral("/m25_new/v2/inventory_pos_shift_report/");

/// The answer of an appointment business's shift report when nothing can build it.
GenericResponse noLocalBuilder()
{
    // The message serves as the failure text and as the message body, while the log line names the
    // technical cause. Callers get an ordinary failed response and need no separate path for a
    // missing builder.
    const QString message = QStringLiteral("Ээлжийн тайлан бэлтгэх боломжгүй байна.");
    logError(QStringLiteral("❌ [ApiService] getPosShiftReport: no local shift report builder is registered"));
    return GenericResponse::failure(message, Msg::withBody(message));
}

} // namespace

// Chooses between the terminal and the server for the shift report. The information is read afresh
// on each call, so a changed activity takes effect with the next report. Missing storage, a closed
// box or an empty entry all answer false, which leads to the server report.
bool ApiService::usesAppointmentLocalShiftReport() const
{
    if (!m_storage)
        return false;
    const auto box = m_storage->infoBox();
    if (!box || !box->isOpen())
        return false;
    // The POS information is taken from index 0 of the box. The comparison is exact, so
    // "appointment" in lower case would not match.
    const std::optional<InfoModel> info = box->valueAt(0);
    return info && info->posActivity == QLatin1String("APPOINTMENT");
}

// ---- POS shift report ----------------------------------------------------------------------

QCoro::Task<GenericResponse> ApiService::getPosShiftReport(QString shiftDate, qint64 shiftIndex)
{
    if (usesAppointmentLocalShiftReport()) {
        // The shared pointer is held in the coroutine frame, which keeps the builder alive while
        // its task is awaited.
        const std::shared_ptr<LocalShiftReportBuilder> builder = getIt.find<LocalShiftReportBuilder>();
        // An appointment business never falls back to the server report: without a builder the
        // call fails instead of showing figures from the other source.
        if (!builder)
            co_return noLocalBuilder();
        auto building = builder->buildShiftReport(shiftDate, shiftIndex);
        co_return co_await building;
    }
    Json fields = Json::object();
    // The index is sent as a number here, while reprintShiftReport receives it as text and sends
    // it as text: 2 here, "2" there.
    fields["shift_index"] = shiftIndex;
    fields["shift_date"] = text(shiftDate);
    auto asking = postHeaderBody(kShiftReportPath, std::move(fields));
    co_return co_await asking;
}

// Goes straight to the server without asking usesAppointmentLocalShiftReport, so a reprint is not
// built on the terminal even for an appointment business.
QCoro::Task<GenericResponse> ApiService::reprintShiftReport(QString shiftDate, QString shiftIndex)
{
    Json fields = Json::object();
    fields["shift_date"] = text(shiftDate);
    fields["shift_index"] = text(shiftIndex);
    return postHeaderBody(kShiftReportPath, std::move(fields));
}

// ---- ERP shift and session reports ---------------------------------------------------------

QCoro::Task<GenericResponse> ApiService::odooShiftReportV2(ErpShiftReportQuery query)
{
    Json params = Json::object();
    params["company_id"] = query.companyId;
    putWhenNotNull(params, "config_id", query.configId);
    putWhenNotNull(params, "session_id", query.sessionId);
    putWhenNotBlank(params, "shift_date", query.shiftDate);
    // Tests that an index was given, not its value, so shift 0 is still sent.
    if (query.shiftIndex)
        params["shift_index"] = *query.shiftIndex;
    putWhenNotEmpty(params, "brc", storedBrcText());
    return postRpc(QStringLiteral("/m25_new/pos_report_shift_v2/"), rpcBody(std::move(params)));
}

QCoro::Task<GenericResponse> ApiService::odooSessionRevenueReport(ErpSessionReportQuery query)
{
    return erpSessionReport(QStringLiteral("/m25_new/pos_report_session_revenue/"), query);
}

QCoro::Task<GenericResponse> ApiService::odooSessionPaymentsReport(ErpSessionReportQuery query)
{
    return erpSessionReport(QStringLiteral("/m25_new/pos_report_session_payments/"), query);
}

// The revenue and payments reports take the same query and differ by path alone, so a new filter
// added here reaches both. The session, the register configuration and the dates are each optional
// and add no key when missing; the company is always sent.
QCoro::Task<GenericResponse> ApiService::erpSessionReport(QString path, const ErpSessionReportQuery& query) const
{
    Json params = Json::object();
    params["company_id"] = query.companyId;
    putWhenNotNull(params, "session_id", query.sessionId);
    putWhenNotNull(params, "config_id", query.configId);
    putWhenNotBlank(params, "date_from", query.dateFrom);
    putWhenNotBlank(params, "date_to", query.dateTo);
    putWhenNotEmpty(params, "brc", storedBrcText());
    return postRpc(std::move(path), rpcBody(std::move(params)));
}

// ---- Sales and payment reports -------------------------------------------------------------

QCoro::Task<GenericResponse> ApiService::reportByPaymentType(DateTime start, DateTime end)
{
    Json fields = Json::object();
    fields["start_date"] = text(Format::formats(start));
    fields["end_date"] = text(Format::formats(end));
    return postHeaderBody(QStringLiteral("/m25_new/v2/pos_report_by_payment_type/"), std::move(fields));
}

QCoro::Task<GenericResponse> ApiService::reportPosSaleReport(DateTime start, DateTime end, std::optional<QString> posTerminalId)
{
    Json fields = Json::object();
    fields["start_date"] = text(Format::formats(start));
    fields["end_date"] = text(Format::formats(end));
    // The terminal is an optional restriction: its key is added just when the caller names one,
    // while the two dates are always sent.
    putWhenGiven(fields, "pos_terminal_id", posTerminalId);
    return postHeaderBody(QStringLiteral("/m25_new/inventory_pos_sale_report/"), std::move(fields));
}

QCoro::Task<GenericResponse> ApiService::salesReportProductSales(ErpDateRangeQuery query)
{
    // The double braces matter. nlohmann::json reads a list of name and value pairs as an object,
    // giving {"exclude_downpayment_lines": true}. With single braces it would be an array of two
    // elements, and erpDateRangeReport would add the keys "0" and "1".
    return erpDateRangeReport(QStringLiteral("/m25_new/payments_by_sales/"), query, Json{{"exclude_downpayment_lines", true}});
}

QCoro::Task<GenericResponse> ApiService::paymentsByTypeAndDate(ErpDateRangeQuery query)
{
    // These switches are fixed for this report and are not open to the caller; they are merged
    // into the params next to the company and the dates.
    const Json flags{{"include_bank_statement_lines", true},
                     {"statement_exclude_qpay_journals", true},
                     {"statement_match_mode", "reconciled_all"},
                     {"exclude_downpayment_invoice_payments", false}};
    return erpDateRangeReport(QStringLiteral("/m25_new/payments_by_type_and_date/"), query, flags);
}

// Shared by the two reports above, with their differences passed in as flags. Both references are
// read before the task is returned, so a temporary flags object, as in salesReportProductSales,
// has to live just as long as the call.
QCoro::Task<GenericResponse> ApiService::erpDateRangeReport(QString path, const ErpDateRangeQuery& query, const Json& flags) const
{
    Json params = Json::object();
    params["company_id"] = query.companyId;
    params["date_from"] = text(Format::formats(query.from));
    params["date_to"] = text(Format::formats(query.to));
    // The brc comes from the query here, not from storage as in the shift and session reports, so
    // a caller that leaves it empty sends none.
    putWhenNotEmpty(params, "brc", query.brc);
    // Merged last, so a flag named like one of the keys above, "brc" for example, would replace
    // it.
    for (const auto& [key, value] : flags.items())
        params[key] = value;
    return postRpc(std::move(path), rpcBody(std::move(params)));
}

} // namespace zarv
