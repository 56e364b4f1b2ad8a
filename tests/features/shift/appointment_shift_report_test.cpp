// The appointment business's shift report, built from the "transaction" box of a real
// store: the classification order of payments, returns, the bank merge, the sellers, the
// shift filter and the time range; and ApiService answering from it without a request.
#include "features/shift/shift_feature.h"

#include "backend/network/api_fixture.h"
#include "backend/settings/settings_keys.h"

#include "support/run_task.h"

namespace zarv::test {
namespace {

using Json = nlohmann::ordered_json;

// A bank or card number that is not given becomes an empty string, which the report must treat as
// missing.
PaymentLinesModel pay(double amount, const char* method, const char* bank = "", const char* pan = "")
{
    PaymentLinesModel line;
    line.amount = amount;
    line.paymentMethod = QString::fromUtf8(method);
    line.bankName = QString::fromUtf8(bank);
    line.maskedPan = QString::fromUtf8(pan);
    return line;
}

// Makes a record that belongs to shift 3 of 2025-03-07, the one report() asks for by default.
// Tests that need a record outside the shift change single fields afterwards.
TransactionSyncHiveModel sale(const char* user, std::optional<double> total, std::optional<double> paid,
                              QList<PaymentLinesModel> payments = {}, const char* type = "SALE")
{
    TransactionSyncHiveModel record;
    record.inventoryPosUser = QString::fromUtf8(user);
    record.transactionType = QString::fromLatin1(type);
    record.total = total;
    record.totalPaid = paid;
    record.shiftIndex = Number(3);
    record.shiftDate = QStringLiteral("2025-03-07");
    record.localTime = QStringLiteral("2025-03-07T09:30:00");
    // Without payments the field stays unset instead of holding an empty list, which is how a
    // record without payment lines looks to the builder.
    if (!payments.isEmpty())
        record.paymentLines = payments;
    return record;
}

class AppointmentShiftReportTest : public ApiFixture {
protected:
    AppointmentShiftReportTest() : builder(sharedService()) {}

    void add(const TransactionSyncHiveModel& record) { ASSERT_TRUE(m_service->transactionBox()->add(record).ok()); }
    Json report(qint64 shift = 3) { return builder.build(QStringLiteral("2025-03-07"), shift).ret; }

    AppointmentShiftReportBuilder builder;
};

TEST_F(AppointmentShiftReportTest, ReturnsAndPaymentClassesAddUpPerSeller)
{
    // The odd spelling shows that the type is compared without regard to case.
    add(sale("Бат", 5000, 5000, {}, "ReTuRn"));
    // A negative total makes a return even though the type says SALE, and the blanks around the
    // name are trimmed away. The returns add up as 5000 + 3000 = 8000. With no paid amount the
    // total stands in, so total_paid gets -3000.
    add(sale(" Бат ", -3000, std::nullopt));
    // The six payments add up to the 9000 paid and each tries one rule: the bank name QPay wins
    // over the loan method, a loan, no method as cash, no method but a card number as card, and
    // two card payments whose bank differs only by blanks.
    add(sale("Бат", 9000, 9000,
             {pay(1000, "зээл", "QPay"), pay(2000, "Зээл"), pay(500, ""), pay(3000, "", "", "4111********1111"),
              pay(1500, "card", "Голомт"), pay(1000, "карт", " Голомт ")}));
    // A second record for the same bank: 1500 + 1000 from the sale above and 4000 from here merge
    // into the 6500 expected for it.
    add(sale("Бат", 4000, 4000, {pay(4000, "Карт", "Голомт")}));
    // An empty seller name is gathered under "Нийт". The record has no payment lines, so its cash
    // comes from cashPaid.
    TransactionSyncHiveModel old = sale("", 700, 700);
    old.cashPaid = 700;
    old.localTime.reset();
    add(old);

    const Json r = report();
    ASSERT_EQ(r["data"].size(), 2u);
    const Json& bat = r["data"]["Бат"];
    EXPECT_DOUBLE_EQ(bat["total_return"].get<double>(), 8000.0);
    EXPECT_DOUBLE_EQ(bat["total_paid"].get<double>(), 5000.0 - 3000.0 + 9000.0 + 4000.0);
    // The two returns count as bills beside the two sales.
    EXPECT_EQ(bat["bill_count"], 4);
    EXPECT_DOUBLE_EQ(bat["total_qpay"].get<double>(), 1000.0) << "QPay comes before the loan rule";
    EXPECT_DOUBLE_EQ(bat["total_loan"].get<double>(), 2000.0);
    EXPECT_DOUBLE_EQ(bat["total_cash"].get<double>(), 500.0);
    EXPECT_DOUBLE_EQ(bat["total_card"].get<double>(), 3000.0 + 1500.0 + 1000.0 + 4000.0);
    // The card payment without a bank name is listed as "Картаар". The two entries, 3000 and 6500,
    // together make the card total of 9500.
    EXPECT_EQ(bat["total_bank"], (Json::array({Json{{"bank_name", "Картаар"}, {"total_amount", 3000.0}},
                                               Json{{"bank_name", "Голомт"}, {"total_amount", 6500.0}}})));
    const Json& none = r["data"]["Нийт"];
    EXPECT_DOUBLE_EQ(none["total_cash"].get<double>(), 700.0);
    EXPECT_EQ(r["shift_start"], "2025-03-07 09:30:00");
    EXPECT_FALSE(r.contains("shift_end")) << "no stored SHIFT_INDEX: the shift is open";
}

TEST_F(AppointmentShiftReportTest, ShiftFilterTimesLinesAndClosedShift)
{
    TransactionSyncHiveModel early = sale("Бат", 1000, 1000);
    // A time of nothing but blanks counts as missing, so the start of the shift is taken from
    // date, 08:01:02.
    early.localTime = QStringLiteral("  ");
    early.date = QStringLiteral("2025-03-07T08:01:02");
    LinesModel line;
    line.code = QStringLiteral("A1");
    line.name = QStringLiteral("Үсчин");
    line.quantity = 2;
    line.totalPrice = 900;
    line.discountAmount = 100;
    early.lines = QList<LinesModel>{line};
    add(early);
    // Without a shift date the record still counts, having the right shift index and a local time
    // on that day. The totals 1000, 2000, 4000 and 8000 are chosen so that each sum names its
    // records: the 3000 expected below can only be the first two.
    TransactionSyncHiveModel noDate = sale("Бат", 2000, 2000);
    noDate.shiftDate.reset();
    noDate.localTime = QStringLiteral("2025-03-07T11:00:00");
    add(noDate);
    TransactionSyncHiveModel otherDay = sale("Бат", 4000, 4000);
    otherDay.shiftDate = QStringLiteral("2025-03-06");
    add(otherDay);
    TransactionSyncHiveModel noShift = sale("Бат", 8000, 8000);
    noShift.shiftIndex.reset();
    add(noShift);

    // The stored index is 4 and the report asks for 3, so that shift is closed and gets an end,
    // the latest time among its records. The index is stored as text and must still be understood.
    setConfig(SettingsKey::shiftIndex, Value(QStringLiteral("4")));
    const Json r = report();
    EXPECT_DOUBLE_EQ(r["data"]["Бат"]["total_paid"].get<double>(), 3000.0);
    EXPECT_EQ(r["data"]["Бат"]["lines"], (Json::array({Json{{"item_code", "A1"}, {"item_name", "Үсчин"}, {"quantity", 2.0},
                                                            {"total_price_undiscounted", 900.0}, {"discount_amount", 100.0}}})));
    EXPECT_DOUBLE_EQ(r["data"]["Бат"]["total_discount_amount"].get<double>(), 100.0);
    EXPECT_EQ(r["shift_start"], "2025-03-07 08:01:02");
    EXPECT_EQ(r["shift_end"], "2025-03-07 11:00:00");

    // No record has shift 9, so the range cannot come from records: it runs from midnight of the
    // day asked for to the present.
    const Json empty = report(9);
    EXPECT_TRUE(empty["data"].empty());
    EXPECT_EQ(empty["shift_start"], "2025-03-07 00:00:00");
    EXPECT_EQ(empty["shift_end"], "2025-03-07 10:00:00") << "the present time of the clock";
    EXPECT_EQ(empty["shift_index"], 9);
}

TEST_F(AppointmentShiftReportTest, ApiServiceAnswersAppointmentReportsLocally)
{
    InfoModel info;
    info.posActivity = QStringLiteral("APPOINTMENT");
    ASSERT_TRUE(m_service->infoBox()->add(info).ok());
    add(sale("Бат", 1000, 1000));
    // The service finds the local builder through the locator. It is taken out right after the
    // call, because the locator outlives this test.
    getIt.registerSingleton<LocalShiftReportBuilder>(std::make_shared<AppointmentShiftReportBuilder>(sharedService()));
    ApiService service(sharedHttp, sharedService());
    // Requests made before this point are forgotten, so the empty list at the end speaks for the
    // report call alone.
    backend.clearRequests();

    const GenericResponse reply = runTask(service.getPosShiftReport(QStringLiteral("2025-03-07"), 3));
    getIt.unregister<LocalShiftReportBuilder>();
    EXPECT_TRUE(reply.success);
    // The body is a fixed marker; the report itself travels in ret.
    EXPECT_EQ(reply.body, QStringLiteral(R"({"ret":"appointment_hive_shift"})"));
    EXPECT_EQ(reply.ret["data"]["Бат"]["bill_count"], 1);
    EXPECT_TRUE(backend.requests().isEmpty());
}

} // namespace
} // namespace zarv::test
