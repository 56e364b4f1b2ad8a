// The shift report screen against the fake back-office: the shift list and the report of
// its first shift, the ERP branch's requests and its no-session box; the rows and totals
// of the report view and the merge of the ERP session view.
#include "features/shift/shift_feature.h"

#include "backend/domain/pos_service.h"
#include "backend/network/api_fixture.h"
#include "backend/state/app_providers.h"
#include "foundation/notifiers/provider_scope.h"

#include "support/kit_driver.h"
#include "support/run_task.h"
#include "support/screenshot.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QTest>

namespace zarv::test {
namespace {

using Json = nlohmann::ordered_json;

// The constants serve two purposes: tests pick recorded requests out by them, and they key the
// replies that a test overrides. The first is asked on both branches, the next two belong to the
// ERP branch, and the last is the report of an ordinary POS.
const QString kListPath = QStringLiteral("/m25_new/inventory_pos_shift_list/");
const QString kStatusPath = QStringLiteral("/m25_new/inventory_pos_shift_session_status/");
const QString kV2Path = QStringLiteral("/m25_new/pos_report_shift_v2/");
const QString kPosReportPath = QStringLiteral("/m25_new/v2/inventory_pos_shift_report/");

// Registers the services the screen needs in getIt for one test and removes them again afterwards.
// A test calls storeInfo() first if it needs the ERP branch, then open(), and then reads the
// screen and the requests recorded by the backend.
class ShiftReportDetailTest : public ApiFixture {
protected:
    ShiftReportDetailTest()
    {
        sharedApi = std::make_shared<ApiService>(sharedHttp, sharedService());
        getIt.registerSingleton<ApiService>(sharedApi);
        getIt.registerSingleton<PosService>(std::make_shared<PosService>(sharedApi, sharedService()));
        // Tests compare the complete list of requests, so anything recorded before the screen
        // exists must be dropped here.
        backend.clearRequests();
    }
    // The order matters. The screen goes first, while its window, scope and services still exist,
    // and the events it leaves behind are settled before the services are unregistered. PosService
    // then leaves before the ApiService it was built on. Deleting the null pointer is harmless if
    // open() never ran.
    ~ShiftReportDetailTest() override
    {
        delete screen;
        kit.settleEvents();
        getIt.unregister<PosService>();
        getIt.unregister<ApiService>();
    }
    // Call this before open(), since the screen chooses its branch from the stored info. A failed
    // ASSERT inside this helper returns only from the helper, so the calling test carries on.
    void storeInfo(bool erp, const char* activity = "SHOP")
    {
        InfoModel info;
        info.pk = QStringLiteral("17");
        info.isOdooEnabled = erp;
        info.posActivity = QString::fromLatin1(activity);
        ASSERT_TRUE(getIt.get<PosService>().setPosInfo(info).ok());
    }
    // Waits up to ten seconds for either end state, so a load that fails also returns normally.
    // The caller has to check which of the two states was reached.
    void open()
    {
        screen = kit.place(new ShiftReportDetail(scope), QSize(1200, 700));
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->state() == ReprintState::success || screen->state() == ReprintState::error; },
                                    10000));
        kit.settleEvents();
    }
    // Keeps the order of recording, so comparing with a list checks the sequence and also that no
    // extra request was sent.
    QStringList paths() const
    {
        QStringList list;
        for (const fake::RecordedRequest& request : backend.requests())
            list.append(request.path);
        return list;
    }

    // Members are destroyed in reverse order of declaration, after the destructor body has already
    // deleted the screen that uses them.
    KitWindow kit;
    std::shared_ptr<ApiService> sharedApi;
    ProviderScope scope;
    ShiftReportDetail* screen = nullptr;
};

TEST_F(ShiftReportDetailTest, OrdinaryPosLoadsTheFirstShiftOfTheDayAndShowsItsView)
{
    open();
    // The list has to come first because the report request carries the index and date of a shift
    // taken from it. Neither ERP path may appear.
    EXPECT_EQ(paths(), QStringList({kListPath, kPosReportPath}));
    const Json hdr = Json::parse(backend.requestsTo(kPosReportPath).first().body.toStdString())["hdr"];
    EXPECT_EQ(hdr["shift_index"], "1");
    EXPECT_EQ(hdr["shift_date"], "2025-03-07");
    EXPECT_EQ(screen->state(), ReprintState::success);
    EXPECT_EQ(screen->shiftOptions().size(), 2u);
    EXPECT_EQ(scope.read(shiftNotifierProvider).state().index, QStringLiteral("1"));
    ASSERT_TRUE(screen->findChild<QWidget*>(QStringLiteral("shiftReportView")));
    // The dash stands where the report gives no readable closing time.
    EXPECT_EQ(labelText(screen, QStringLiteral("reportTimeRange")), QStringLiteral("Ээлж: 08:05 – —"));
    EXPECT_FALSE(saveScreenshot(kit.window, QStringLiteral("shift_report_view")).isEmpty());

    // The shift picker is a field framed all round; a stray line of its arrow's button alone
    // read as a broken box.
    auto* picker = screen->findChild<QComboBox*>(QStringLiteral("shiftReportShift"));
    ASSERT_NE(picker, nullptr);
    const QImage face = picker->grab().toImage();
    // Takes the darker of two pixels, the edge itself and one a quarter of the way in, so a line
    // drawn slightly inside the edge still counts. On the left, 6 / 4 = 1.5 rounds to 2, so x = 0
    // and x = 2 are sampled. The inner pixel must be more than 40 grey levels lighter: against a
    // white 255, the line must be below 215.
    const auto framed = [&](QPoint edge, QPoint inside) {
        const int ink = std::min(qGray(face.pixel(edge)), qGray(face.pixel(edge + (inside - edge) / 4)));
        return qGray(face.pixel(inside)) - ink > 40;
    };
    const int w = face.width(), h = face.height();
    EXPECT_TRUE(framed(QPoint(0, h / 2), QPoint(6, h / 2))) << "left";
    // A third of the way across lies away from the arrow at the right end, so a line belonging to
    // the arrow's button alone cannot satisfy the check.
    EXPECT_TRUE(framed(QPoint(w / 3, 0), QPoint(w / 3, 6))) << "top";
    EXPECT_TRUE(framed(QPoint(w / 3, h - 1), QPoint(w / 3, h - 7))) << "bottom";
}

TEST_F(ShiftReportDetailTest, ErpPosSendsOnlyTheConfigIdAndNoShiftIndexForAnOddKey)
{
    storeInfo(true);
    // The key "A1" is not a number, which is the case where the index is left out of the request
    // while the date is still sent.
    backend.overrideReply("POST", kListPath,
                          fake::okReply(Json{{"data", Json::array({Json{{"shift_index", "A1"}, {"shift_date", "2025-03-07"}}})}}));
    // The reply offers both ids, so the missing session_id below shows that the screen drops it,
    // not that it had none to send.
    backend.overrideReply("POST", kStatusPath, fake::okReply(Json{{"config_id", 5}, {"session_id", 9}}));
    open();
    ASSERT_EQ(backend.requestsTo(kV2Path).size(), 1);
    const Json params = Json::parse(backend.requestsTo(kV2Path).first().body.toStdString())["params"];
    EXPECT_EQ(params["config_id"], 5);
    // Tested with contains() because reading a missing key from a const Json with [] is undefined.
    EXPECT_FALSE(params.contains("session_id"));
    EXPECT_FALSE(params.contains("shift_index"));
    EXPECT_EQ(params["shift_date"], "2025-03-07");
    EXPECT_TRUE(backend.requestsTo(kPosReportPath).isEmpty());
}

TEST_F(ShiftReportDetailTest, ErpPosWithoutASessionShowsItsBoxAndADayWithoutShiftsKeepsTheReport)
{
    storeInfo(true);
    // An empty object carries neither a config id nor a session id, which leads to the error box.
    backend.overrideReply("POST", kStatusPath, fake::okReply(Json::object()));
    open();
    EXPECT_EQ(screen->state(), ReprintState::error);
    EXPECT_EQ(labelText(screen, QStringLiteral("shiftReportErrorText")),
              QStringLiteral("Идэвхтэй Odoo session олдсонгүй. Ээлж нээгээгүй байж магадгүй."));

    backend.overrideReply("POST", kListPath, fake::okReply(Json{{"data", Json::array()}}));
    // Drops the requests of the first load, so the list checked below belongs to the day change
    // alone.
    backend.clearRequests();
    screen->changeDay({DateTime::local(2025, 3, 5)});
    // Waits for the label and not for the state: the state is already error from the first load,
    // so waiting on it would end at once.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return labelText(screen, QStringLiteral("shiftReportNoShift")) == QStringLiteral("Ээлж олдсонгүй"); }, 5000));
    // An empty shift list ends the load, with no session or report request after it.
    EXPECT_EQ(paths(), QStringList({kListPath}));
    EXPECT_EQ(screen->state(), ReprintState::error) << "the box on screen stays";
}

TEST(ShiftReportRowsTest, RowsCountEveryReturnOfTheirCodeAndAddUpToTheTotals)
{
    // The first user sells 4000 + 1500.5 = 5500.5 and takes back 1000 + 1000 + 600 = 2600. Code Z
    // is returned without a sale line, and the second user has a return but no sales at all.
    const Json perUser{{"Бат", Json{{"bill_count", 3},
                                    {"lines", Json::array({Json{{"item_code", "A"}, {"quantity", 4}, {"total_price", 4000}},
                                                           Json{{"item_code", "B"}, {"quantity", 1}, {"total_price", 1500.5},
                                                                {"discount_amount", 100}}})},
                                    {"return_lines", Json::array({Json{{"item_code", "A"}, {"quantity", 1}, {"total_price", 1000}},
                                                                  Json{{"item_code", "A"}, {"quantity", 1}, {"total_price", 1000}},
                                                                  Json{{"item_code", "Z"}, {"quantity", 2}, {"total_price", 600}}})}}},
                       {"Дорж", Json{{"bill_count", 1}, {"return_lines", Json::array({Json{{"total_price", 50}}})}}}};
    const QList<ShiftReportRows::UserTable> tables = ShiftReportRows::userTables(perUser);
    ASSERT_EQ(tables.size(), 1) << "a user without sale lines gets no table";
    // Both return lines of A are summed on its single sale row: 1 + 1 pieces and 1000 + 1000 in
    // money, leaving 4000 - 2000 net.
    EXPECT_DOUBLE_EQ(tables[0].rows[0].returnQuantity, 2.0);
    EXPECT_DOUBLE_EQ(tables[0].rows[0].returnAmount, 2000.0);
    EXPECT_DOUBLE_EQ(tables[0].rows[0].net, 2000.0);
    // The totals include the 600 of Z, which has no row of its own. Rows therefore add up to the
    // totals only when every returned code was also sold.
    EXPECT_DOUBLE_EQ(tables[0].totals.returnAmount, 2600.0);
    // The discount of 100 is not subtracted from the net.
    EXPECT_DOUBLE_EQ(tables[0].totals.net, 5500.5 - 2600.0);
    const ShiftReportRows::ShiftTotals totals = ShiftReportRows::shiftTotals(perUser);
    EXPECT_EQ(totals.bills, 4);
    EXPECT_DOUBLE_EQ(totals.sales, 5500.5);
    // Shift totals also cover users who get no table: 2600 + 50 from the second user.
    EXPECT_DOUBLE_EQ(totals.returns, 2650.0);
    EXPECT_DOUBLE_EQ(totals.discount, 100.0);

    // Either a space or a T may separate date and time, and the hour is shown as written, even
    // with a trailing Z.
    EXPECT_EQ(ShiftReportRows::formatShiftTimeRange(QStringLiteral("2025-03-07 08:05:00"), QStringLiteral("2025-03-07T17:30:00Z")),
              QStringLiteral("Ээлж: 08:05 – 17:30"));
    // One value present, even an unreadable one, gives the label with dashes; only two absent
    // values give an empty string.
    EXPECT_EQ(ShiftReportRows::formatShiftTimeRange(std::nullopt, QStringLiteral("later")), QStringLiteral("Ээлж: — – —"));
    EXPECT_EQ(ShiftReportRows::formatShiftTimeRange(std::nullopt, std::nullopt), QString());
    EXPECT_EQ(ShiftReportDetail::shiftDateOnly(QStringLiteral(" 2025-03-07T09:00:00 ")), QStringLiteral("2025-03-07"));
    // The text is cut at the space without being checked as a date, while blank input gives no
    // value.
    EXPECT_EQ(ShiftReportDetail::shiftDateOnly(QStringLiteral("07/03 x")), QStringLiteral("07/03"));
    EXPECT_FALSE(ShiftReportDetail::shiftDateOnly(QStringLiteral("  ")));
}

TEST(ShiftReportRowsTest, AReturnCountsOnceOnTheFirstSaleLineOfItsCode)
{
    // Item A sold on two lines (two prices), one return of A, one return of B.
    const Json perUser{{"Бат", Json{{"lines", Json::array({Json{{"item_code", "A"}, {"quantity", 2}, {"total_price", 2000}},
                                                           Json{{"item_code", "B"}, {"quantity", 1}, {"total_price", 700}},
                                                           Json{{"item_code", "A"}, {"quantity", 1}, {"total_price", 900}}})},
                                    {"return_lines", Json::array({Json{{"item_code", "A"}, {"quantity", 1}, {"total_price", 1000}},
                                                                  Json{{"item_code", "B"}, {"quantity", 1}, {"total_price", 700}}})}}}};
    const QList<ShiftReportRows::UserTable> tables = ShiftReportRows::userTables(perUser);
    ASSERT_EQ(tables.size(), 1);
    const QList<ShiftReportRows::ItemRow>& rows = tables[0].rows;
    ASSERT_EQ(rows.size(), 3);
    // The first A row takes the whole return, 2000 - 1000 = 1000, and the later A row keeps its
    // 900. Charging the return to both rows would raise the returned sum from 1700 to 2700 and
    // break the match with the totals.
    const double expected[][3] = {{1, 1000, 1000}, {1, 700, 0}, {0, 0, 900}}; // returned quantity, amount, net
    double returnedSum = 0;
    double netSum = 0;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(rows[i].returnQuantity, expected[i][0]);
        EXPECT_DOUBLE_EQ(rows[i].returnAmount, expected[i][1]);
        EXPECT_DOUBLE_EQ(rows[i].net, expected[i][2]);
        returnedSum += rows[i].returnAmount;
        netSum += rows[i].net;
    }
    EXPECT_DOUBLE_EQ(returnedSum, tables[0].totals.returnAmount) << "the rows add up to the totals row";
    EXPECT_DOUBLE_EQ(netSum, tables[0].totals.net);
    EXPECT_DOUBLE_EQ(tables[0].totals.returnQuantity, 2.0);
}

TEST(ErpSessionReportTest, KindsInFixedOrderOthersAfterAndRevenueByUntaxedAmount)
{
    // The first session's methods add up to only 3800 against a stated total of 9000, which shows
    // which figure totalPaid uses. The second session has unusable totals, but its methods still
    // count.
    const Json payments{{"sessions", Json::array({
        Json{{"totals", Json{{"amount", 9000}, {"transaction_count", 4}}},
             {"methods", Json::array({Json{{"kind", "qpay"}, {"amount", 1000}, {"transaction_count", 1}},
                                      Json{{"method_key", "gift"}, {"label", ""}, {"amount", 500}, {"transaction_count", 1}},
                                      Json{{"kind", "cash"}, {"amount", 2000}, {"transaction_count", 1}},
                                      Json{{"amount", 300}, {"transaction_count", 1}}})}},
        Json{{"totals", "bad"}, {"methods", Json::array({Json{{"kind", "cash"}, {"amount", 700}, {"transaction_count", 2}}})}},
    })}};
    const ErpSessionReport::Report report = ErpSessionReport::build(payments);
    // The unreadable totals of the second session add nothing, though it is still counted as a
    // session.
    EXPECT_DOUBLE_EQ(report.totalPaid, 9000.0);
    EXPECT_EQ(report.sessions, 2);
    ASSERT_EQ(report.payments.size(), 4);
    EXPECT_EQ(report.payments[0].label, QStringLiteral("Бэлэн мөнгө"));
    // Cash is merged across sessions, 2000 + 700, and comes first although qpay precedes it in the
    // input.
    EXPECT_DOUBLE_EQ(report.payments[0].amount, 2700.0);
    EXPECT_EQ(report.payments[1].label, QStringLiteral("QPay"));
    EXPECT_EQ(report.payments[2].label, QStringLiteral("—")) << "unclassified without kind or label";
    // An empty label falls back to the method key. This entry follows the unclassified one despite
    // its larger amount and earlier place in the input.
    EXPECT_EQ(report.payments[3].label, QStringLiteral("gift"));

    const Json revenue{{"sessions", Json::array({Json{{"products", Json::array({
        Json{{"product_id", 1}, {"product_name", "Талх"}, {"quantity", 2}, {"amount_untaxed", 100}, {"amount_total", 110}},
        Json{{"product_id", 2}, {"product_name", "Сүү"}, {"quantity", 1}, {"amount_untaxed", 300}, {"amount_total", 330}},
        Json{{"product_id", 1}, {"product_name", "Талх шинэ"}, {"quantity", 1}, {"amount_untaxed", 50}, {"amount_total", 55}}})}}})}};
    const QList<ErpSessionReport::ProductRow> rows = ErpSessionReport::revenue(revenue);
    ASSERT_EQ(rows.size(), 2);
    // Lines merge by product id, so product 1 has 100 + 50 = 150 untaxed and sorts below the 300
    // of product 2.
    EXPECT_EQ(rows[0].name, QStringLiteral("Сүү"));
    // When lines of one product differ in name, the later name is kept.
    EXPECT_EQ(rows[1].name, QStringLiteral("Талх шинэ"));
    EXPECT_DOUBLE_EQ(rows[1].qty, 3.0);
    EXPECT_TRUE(ErpSessionReport::revenue(std::nullopt).isEmpty());
}

} // namespace
} // namespace zarv::test
