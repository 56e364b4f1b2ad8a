// The facade's POS shift report (built on the terminal for appointment businesses), the ERP
// shift and session reports and the sales and payment reports.
#include "api_fixture.h"
#include "backend/network/json_rpc_body.h"

#include "backend/network/local_shift_report_builder.h"

#include <gtest/gtest.h>

using namespace zarv;
using namespace zarv::test;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

namespace {

/// One sale of a shift as the terminal keeps it.
struct ShiftSale {
    // Compared as plain text with the asked date, so it has to be written in the same "2025-03-07"
    // form.
    QString shiftDate;
    qint64 shiftIndex = 0;
    QString paymentType;
    double amount = 0;
};

/// A shift report builder over sales kept in memory: the totals per payment type of the
/// sales of the asked shift, in the envelope of a successful report.
class SalesShiftReportBuilder : public LocalShiftReportBuilder {
public:
    explicit SalesShiftReportBuilder(QList<ShiftSale> sales) : m_sales(std::move(sales)) {}

    // Walks the sales once and adds each match to the grand total, the count and the sum of its
    // payment type. It awaits nothing, and it takes its arguments by value so that they live in
    // the coroutine's frame.
    QCoro::Task<GenericResponse> buildShiftReport(QString shiftDate, qint64 shiftIndex) override
    {
        // Starts as an empty object, not as null: value() below throws on null, and a shift
        // without sales then reports its payments as {}.
        Json payments = Json::object();
        double total = 0;
        int count = 0;
        for (const ShiftSale& sale : m_sales) {
            // Date and index must both match, because the same index can occur on several dates.
            if (sale.shiftDate != shiftDate || sale.shiftIndex != shiftIndex)
                continue;
            const std::string type = sale.paymentType.toStdString();
            // The 0.0 stands in for a payment type not met before. With cash sales of 85000 and
            // then 15000, "CASH" becomes 85000 and then 100000.
            payments[type] = payments.value(type, 0.0) + sale.amount;
            total += sale.amount;
            ++count;
        }
        GenericResponse report;
        report.success = true;
        report.ret = Json{{"shift_date", shiftDate.toStdString()}, {"shift_index", shiftIndex}, {"total_amount", total},
                          {"transaction_count", count}, {"payments", payments}};
        co_return report;
    }

private:
    QList<ShiftSale> m_sales;
};

// Adds to the API fixture the two things that the choice of shift report depends on: the stored
// activity and the builder in the locator.
class ApiServiceReportsTest : public ApiFixture {
protected:
    // The locator outlives a single test, so a builder left in it would answer for the next one.
    // This also runs after a test that registered none.
    ~ApiServiceReportsTest() override { getIt.unregister<LocalShiftReportBuilder>(); }

    void storeActivity(const QString& activity)
    {
        // A fresh model replaces the whole record under key 0, so every field other than the
        // activity goes back to its default.
        InfoModel info;
        info.posActivity = activity;
        // Inside a helper ASSERT_TRUE returns from the helper only: a failed write marks the test
        // as failed, but the test's own body carries on.
        ASSERT_TRUE(service().infoBox()->put(BoxKey(0), info).ok());
    }
};

const DateTime kMarchFirst = DateTime::local(2025, 3, 1);
// One second before midnight: the reports below expect "2025-03-07" for it, so the time must be
// dropped without the date rolling over.
const DateTime kMarchSeventhEvening = DateTime::local(2025, 3, 7, 23, 59, 59);

} // namespace

// Each row pairs one facade call with the exact request it must produce. Rows that clear the
// stored branch code expect a body without "brc", which shows that the key is left out and not
// sent empty.
TEST_F(ApiServiceReportsTest, EveryOperationSendsItsOneRequest)
{
    // Designated initializers must follow the order in which ApiCase declares its fields. A field
    // that a row leaves out keeps its default.
    const ApiCase cases[] = {
        {.name = "getPosShiftReport sends the index as a number",
         .call = [](ApiService& a) { return a.getPosShiftReport(QStringLiteral("2025-03-07"), 2); },
         .method = "POST",
         .path = "/m25_new/v2/inventory_pos_shift_report/",
         .body = R"({"hdr":{"shift_index":2,"shift_date":"2025-03-07"}})",
         .timeout = 45s},
        {.name = "reprintShiftReport sends the index as text",
         .call = [](ApiService& a) { return a.reprintShiftReport(QStringLiteral("2025-03-06"), QStringLiteral("1")); },
         .method = "POST",
         .path = "/m25_new/v2/inventory_pos_shift_report/",
         .body = R"({"hdr":{"shift_date":"2025-03-06","shift_index":"1"}})",
         .timeout = 45s},
        {.name = "odooShiftReportV2 with every key",
         .call = [](ApiService& a) {
             // The blanks around the date are trimmed: " 2025-03-07 " is sent as "2025-03-07". The
             // next row goes further, where a date of blanks only drops the key.
             return a.odooShiftReportV2({.companyId = 2, .configId = 5, .sessionId = 77, .shiftDate = QStringLiteral(" 2025-03-07 "),
                                         .shiftIndex = 2});
         },
         .method = "POST",
         .path = "/m25_new/pos_report_shift_v2/",
         .body = rpc(R"({"company_id":2,"config_id":5,"session_id":77,"shift_date":"2025-03-07","shift_index":2,"brc":"B01"})"),
         .timeout = 45s},
        {.name = "odooShiftReportV2 with the company only and no stored branch code",
         .call = [](ApiService& a) { return a.odooShiftReportV2({.companyId = 2, .shiftDate = QStringLiteral("  ")}); },
         .method = "POST",
         .path = "/m25_new/pos_report_shift_v2/",
         .body = rpc(R"({"company_id":2})"),
         .timeout = 45s,
         .storedBrc = std::nullopt},
        {.name = "odooSessionRevenueReport of a session",
         .call = [](ApiService& a) { return a.odooSessionRevenueReport({.companyId = 2, .sessionId = 77}); },
         .method = "POST",
         .path = "/m25_new/pos_report_session_revenue/",
         .body = rpc(R"({"company_id":2,"session_id":77,"brc":"B01"})"),
         .timeout = 45s},
        {.name = "odooSessionRevenueReport of a config and dates",
         .call = [](ApiService& a) {
             // No session is given, so "session_id" is absent from the body and the config with
             // its two dates selects the sessions.
             return a.odooSessionRevenueReport({.companyId = 2, .configId = 5, .dateFrom = QStringLiteral("2025-03-01"),
                                                .dateTo = QStringLiteral("2025-03-07")});
         },
         .method = "POST",
         .path = "/m25_new/pos_report_session_revenue/",
         .body = rpc(R"({"company_id":2,"config_id":5,"date_from":"2025-03-01","date_to":"2025-03-07","brc":"B01"})"),
         .timeout = 45s},
        {.name = "odooSessionPaymentsReport with a blank date and ids given as the status answered them",
         .call = [](ApiService& a) {
             // An id keeps the type it was given in: "5" stays a text here, while the row above
             // sends the number 5. The blank start date is left out and the end date loses its
             // trailing blank.
             return a.odooSessionPaymentsReport({.companyId = 2, .configId = "5", .dateFrom = QStringLiteral("   "),
                                                 .dateTo = QStringLiteral("2025-03-07 "), .sessionId = 77});
         },
         .method = "POST",
         .path = "/m25_new/pos_report_session_payments/",
         .body = rpc(R"({"company_id":2,"session_id":77,"config_id":"5","date_to":"2025-03-07"})"),
         .timeout = 45s,
         .storedBrc = std::nullopt},
        {.name = "reportByPaymentType",
         .call = [](ApiService& a) { return a.reportByPaymentType(kMarchFirst, kMarchSeventhEvening); },
         .method = "POST",
         .path = "/m25_new/v2/pos_report_by_payment_type/",
         .body = R"({"hdr":{"start_date":"2025-03-01","end_date":"2025-03-07"}})",
         .timeout = 45s},
        {.name = "reportPosSaleReport of a terminal",
         .call = [](ApiService& a) { return a.reportPosSaleReport(kMarchFirst, kMarchSeventhEvening, QStringLiteral("17")); },
         .method = "POST",
         .path = "/m25_new/inventory_pos_sale_report/",
         .body = R"({"hdr":{"start_date":"2025-03-01","end_date":"2025-03-07","pos_terminal_id":"17"}})",
         .timeout = 45s},
        {.name = "reportPosSaleReport of every terminal",
         .call = [](ApiService& a) { return a.reportPosSaleReport(kMarchFirst, kMarchSeventhEvening); },
         .method = "POST",
         .path = "/m25_new/inventory_pos_sale_report/",
         .body = R"({"hdr":{"start_date":"2025-03-01","end_date":"2025-03-07"}})",
         .timeout = 45s},
        {.name = "salesReportProductSales",
         .call = [](ApiService& a) {
             // The caller does not set "exclude_downpayment_lines", yet the body must carry it as
             // true.
             return a.salesReportProductSales({.brc = QStringLiteral("B01"), .companyId = 2, .from = kMarchFirst, .to = kMarchSeventhEvening});
         },
         .method = "POST",
         .path = "/m25_new/payments_by_sales/",
         .body = rpc(R"({"company_id":2,"date_from":"2025-03-01","date_to":"2025-03-07","brc":"B01","exclude_downpayment_lines":true})"),
         .timeout = 45s},
        {.name = "paymentsByTypeAndDate with an empty branch code",
         .call = [](ApiService& a) {
             // An empty branch code given by the caller means no "brc" at all. It is not replaced
             // by the stored "B01" that other rows receive, and the statement options are filled
             // in without being asked for.
             return a.paymentsByTypeAndDate({.brc = QString(), .companyId = 2, .from = kMarchFirst, .to = kMarchSeventhEvening});
         },
         .method = "POST",
         .path = "/m25_new/payments_by_type_and_date/",
         .body = rpc(R"({"company_id":2,"date_from":"2025-03-01","date_to":"2025-03-07","include_bank_statement_lines":true,)"
                     R"("statement_exclude_qpay_journals":true,"statement_match_mode":"reconciled_all",)"
                     R"("exclude_downpayment_invoice_payments":false})"),
         .timeout = 45s},
    };
    runCases(cases);
}

TEST_F(ApiServiceReportsTest, TheShiftReportOfAnAppointmentBusinessIsBuiltOnTheTerminal)
{
    // Only the first three sales belong to shift 2 of 2025-03-07: 85000 + 40000.5 + 15000 =
    // 140000.5. The last two differ in the index or in the date alone, so a filter on one key
    // would give 217777.5 or 239999.5.
    getIt.registerSingleton<LocalShiftReportBuilder>(std::make_shared<SalesShiftReportBuilder>(QList<ShiftSale>{
        {QStringLiteral("2025-03-07"), 2, QStringLiteral("CASH"), 85000},
        {QStringLiteral("2025-03-07"), 2, QStringLiteral("CARD"), 40000.5},
        {QStringLiteral("2025-03-07"), 2, QStringLiteral("CASH"), 15000},
        {QStringLiteral("2025-03-07"), 1, QStringLiteral("CASH"), 99999},
        {QStringLiteral("2025-03-06"), 2, QStringLiteral("CASH"), 77777},
    }));
    storeActivity(QStringLiteral("APPOINTMENT"));

    struct Case {
        const char* name;
        bool online;
    };
    // The report comes from the terminal's own sales, so the result has to be the same with and
    // without a network.
    for (const Case& c : {Case{"online", true}, Case{"offline", false}}) {
        SCOPED_TRACE(c.name);
        network.report({c.online ? ConnectionKind::ethernet : ConnectionKind::none});
        // Cleared in each pass, so that the check for no requests covers this call alone.
        backend.clearRequests();
        const GenericResponse report = runTask(api->getPosShiftReport(QStringLiteral("2025-03-07"), 2));
        EXPECT_TRUE(backend.requests().isEmpty());
        ASSERT_TRUE(report.success);
        EXPECT_EQ(report.ret["total_amount"], 140000.5);
        EXPECT_EQ(report.ret["transaction_count"], 3);
        // Two cash sales are merged into one entry, which is why there are three transactions but
        // two payment types.
        EXPECT_EQ(report.ret["payments"], (Json{{"CASH", 100000.0}, {"CARD", 40000.5}}));
    }

    // The loop ended offline. Without a usable network the reprint would be refused before
    // anything is sent, and the count below would be 0.
    network.report({ConnectionKind::ethernet});
    backend.clearRequests();
    const GenericResponse reprinted = runTask(api->reprintShiftReport(QStringLiteral("2025-03-07"), QStringLiteral("2")));
    EXPECT_TRUE(reprinted.success) << reprinted.body.toStdString();
    EXPECT_EQ(backend.requests().size(), 1) << "a reprint always asks the back-office";
}

TEST_F(ApiServiceReportsTest, OtherActivitiesAskTheBackOffice)
{
    // A builder is registered on purpose, but without sales. If it were used by mistake, the total
    // would be 0 and no request would arrive, so both checks below would notice.
    getIt.registerSingleton<LocalShiftReportBuilder>(std::make_shared<SalesShiftReportBuilder>(QList<ShiftSale>{}));
    // "appointment" shows that the match is case-sensitive, and the empty text that a missing
    // activity falls to the back-office as well.
    for (const char* activity : {"SALE", "RESTAURANT", "appointment", ""}) {
        SCOPED_TRACE(activity);
        storeActivity(QString::fromUtf8(activity));
        EXPECT_FALSE(api->usesAppointmentLocalShiftReport());
        backend.clearRequests();
        const GenericResponse report = runTask(api->getPosShiftReport(QStringLiteral("2025-03-07"), 2));
        EXPECT_TRUE(report.success) << report.body.toStdString();
        EXPECT_EQ(backend.requests().size(), 1);
        // This total comes from the fake back-office; the empty builder could not have produced
        // it.
        EXPECT_EQ(report.ret["total_amount"], 1186750.5);
    }
}

// The activity alone decides for the local report. When nothing can build it, the call fails and
// does not fall back to the back-office, so the caller needs a message to show.
TEST_F(ApiServiceReportsTest, AnAppointmentBusinessWithoutABuilderGetsAFailureAndNoRequest)
{
    storeActivity(QStringLiteral("APPOINTMENT"));
    const GenericResponse report = runTask(api->getPosShiftReport(QStringLiteral("2025-03-07"), 2));
    EXPECT_FALSE(report.success);
    // Both the message and its text are optional. The test stops here if either is absent, because
    // the next line dereferences both.
    ASSERT_TRUE(report.msg && report.msg->body);
    EXPECT_FALSE(report.msg->body->isEmpty());
    EXPECT_TRUE(backend.requests().isEmpty());
}
