// The appointment repository against the fake back-office: the page load and its errors,
// the reading of every reply, the invoice creation with its confirmation, and the lines an
// upsert re-sends.
#include "appointments_fixture.h"

#include <gtest/gtest.h>

using namespace zarv;
using namespace zarv::test;
using namespace std::chrono_literals;
namespace seed = zarv::fake::seed;

namespace {

// Calls the repository directly, without a notifier or a screen, so what is checked is the request
// it sends and the value it makes of the reply. A test arranges a reply with answer or
// backend.overrideReply, runs the task to its end with runTask, then reads the result or the
// recorded requests. The arrangement has to come before the call, and a trailing count of 1 spends
// it on one request.
class AppointmentRepositoryTest : public AppointmentsFixture {
protected:
    Result<AppointmentPageResult, AppointmentListLoadException> firstPage(AppointmentPageQuery query = {.companyId = 2})
    {
        return runTask(repository->getAppointments(query));
    }
    // Loads the list once against `ret` and returns the text of the failure. The EXPECT does not
    // stop the test, so an unexpected success must not reach page.error(); it gives an empty
    // string, which matches none of the texts the callers compare with.
    QString failureOf(const Json& ret)
    {
        answer(kListPath, ret, 1);
        const auto page = firstPage();
        EXPECT_FALSE(page);
        return page ? QString() : page.error().message;
    }
};

} // namespace

TEST_F(AppointmentRepositoryTest, AFirstPageOfTheSeedWithItsTotalAndTheParamsInOrder)
{
    const auto page = firstPage({.companyId = 2, .pageSize = 50, .offset = 0});
    ASSERT_TRUE(page) << page.error().message.toStdString();
    EXPECT_EQ(page.value().total, seed::saleOrderCount);
    EXPECT_EQ(page.value().limit, 50);
    ASSERT_EQ(page.value().appointments.size(), 50);
    EXPECT_EQ(page.value().appointments.first().orderNo, QStringLiteral("S00130")) << "newest first";

    const auto filtered = firstPage({.companyId = 2, .pageSize = 50, .offset = 0, .search = QStringLiteral("S0004"),
                                     .dateFrom = QStringLiteral("2025-03-03"), .dateTo = QStringLiteral("2025-03-09"),
                                     .remainingBalance = QStringLiteral("pending")});
    ASSERT_TRUE(filtered);
    for (const AppointmentRecord& order : filtered.value().appointments) {
        EXPECT_TRUE(order.orderNo.startsWith(QLatin1String("S0004"))) << order.orderNo.toStdString();
        EXPECT_GE(order.date, QStringLiteral("2025-03-03"));
        EXPECT_LE(order.date, QStringLiteral("2025-03-09"));
        EXPECT_GT(order.residualAmountValue, 0.01);
    }
    const Json sent = paramsSentTo(kListPath).last();
    QStringList keys;
    // Json keeps the keys in the order they were put in, so this loop reads the order that was
    // sent; sorted keys would begin with "brc".
    for (const auto& [key, value] : sent.items())
        keys.append(QString::fromStdString(key));
    // states, include_deliveries and brc are not in the query: the repository adds them itself.
    EXPECT_EQ(keys, (QStringList{"company_id", "states", "limit", "offset", "include_deliveries", "brc", "search", "date_from", "date_to",
                                 "remaining_balance"}));
    EXPECT_EQ(sent["brc"], "B01");
    EXPECT_EQ(sent["remaining_balance"], "pending");
}

// A Mongolian message from the back-office is trimmed and used in place of the code. Without one,
// a known code gets its own text, an unknown code such as x stands in brackets after the general
// text, and with no code the general text stands alone.
TEST_F(AppointmentRepositoryTest, ListRefusalsBecomeTheTextsTheListShows)
{
    EXPECT_EQ(failureOf(Json{{"success", false}, {"error", "invalid_remaining_balance_filter"}}),
              QStringLiteral("Төлбөрийн шүүлтүүрийн утга буруу байна."));
    EXPECT_EQ(failureOf(Json{{"success", false}, {"error", "x"}}), QStringLiteral("Захиалгын мэдээлэл татахад алдаа гарлаа (x)"));
    EXPECT_EQ(failureOf(Json{{"success", false}, {"error", "x"}, {"error_message_mn", " Өөр текст "}}), QStringLiteral("Өөр текст"));
    EXPECT_EQ(failureOf(Json{{"success", false}}), QStringLiteral("Захиалгын мэдээлэл татахад алдаа гарлаа"));
    EXPECT_EQ(failureOf(Json{{"success", true}, {"orders", Json::array({Json{{"id", 1}, {"invoices", Json::array({1})}}})}}),
              QStringLiteral("Захиалгын мэдээлэл татахад алдаа гарлаа"))
        << "an invoice that is no object ends the load";
    EXPECT_EQ(failureOf(Json{{"success", true}, {"orders", Json::array()}, {"total", "many"}}), QStringLiteral("Захиалгын мэдээлэл татахад алдаа гарлаа"));

    answer(kListPath, Json{{"success", true}, {"total", 3}}, 1);
    const auto noOrders = firstPage();
    ASSERT_TRUE(noOrders);
    EXPECT_EQ(noOrders.value().total, 0) << "no orders list: an empty page";

    // Here the bad entry is the order itself: the 3 is dropped and order 7 stays, unlike a bad
    // invoice inside an order, which fails the load.
    answer(kListPath, Json{{"success", true}, {"orders", Json::array({3, Json{{"id", 7}}})}, {"total", 2}, {"limit", 20}}, 1);
    const auto skipped = firstPage();
    ASSERT_TRUE(skipped);
    EXPECT_EQ(skipped.value().appointments.size(), 1) << "an order that is no object is skipped";
    EXPECT_EQ(skipped.value().limit, 20);

    backend.overrideReply("POST", QString::fromLatin1(kListPath), fake::errorReply(QStringLiteral(" Хандах эрхгүй "), 200, "403"), 1);
    EXPECT_EQ(firstPage().error().message, QStringLiteral("Хандах эрхгүй"));
}

TEST_F(AppointmentRepositoryTest, AListThatDoesNotAnswerInSixtySecondsIsATimeOut)
{
    // The reply is delayed by ten minutes, far past the limit of 60 seconds, so the load has to
    // end by its own time-out.
    fake::Reply held = fake::okReply(listOf(Json::array(), 0));
    held.delay = std::chrono::minutes(10);
    backend.overrideReply("POST", QString::fromLatin1(kListPath), held);
    auto task = repository->getAppointments({.companyId = 2});
    // The request has to be out before the clock moves; a time-out that starts after the jump
    // would still have its 60 seconds ahead.
    ASSERT_TRUE(waitForRequests(backend, 1));
    // 100 ms past the limit is enough to fire it, and `waited` below must still say 60s: it names
    // the limit, not the 60.1 seconds that went by.
    clock.advance(60s + 100ms);
    const auto page = runTask(std::move(task));
    ASSERT_FALSE(page);
    EXPECT_EQ(page.error().toString(), QStringLiteral("AppointmentListLoadException: Сервер 60 секундэд хариу өгсөнгүй (timeout)."));
    EXPECT_TRUE(page.error().isTimeout);
    EXPECT_EQ(page.error().waited, 60s);
}

TEST_F(AppointmentRepositoryTest, RepliesSucceedByTheirPayloadAndRefuseWithTheirTexts)
{
    struct Case {
        const char* name;
        Json ret;
        bool ok;
        std::optional<QString> message{};
    };
    // From top to bottom: status_code "ng" beats a success of true; the Mongolian text beats the
    // error code; an error inside a nested ret is found although the flag stands outside it; the
    // word "null" as error counts as no text; and with no flag at all the good envelope makes it a
    // success.
    const Case cases[] = {
        {"ng wins over success", Json{{"success", true}, {"status_code", "ng"}, {"error", "busy"}}, false, QStringLiteral("busy")},
        {"a flag of false", Json{{"success", false}, {"error", "e"}, {"error_message_mn", "Монгол"}}, false, QStringLiteral("Монгол")},
        {"nested ret", Json{{"ret", Json{{"error", "inside"}}}, {"success", false}}, false, QStringLiteral("inside")},
        {"no usable text", Json{{"success", false}, {"error", "null"}}, false},
        {"no flag: the envelope", Json{{"anything", 1}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer("/m25_new/sale_order_upsert/", c.ret, 1);
        const CancelOrderResult result = runTask(repository->updateAppointmentStatus(QStringLiteral("checked_in"), 2, seed::partnerId, 42));
        EXPECT_EQ(result, (CancelOrderResult{.ok = c.ok, .message = c.message}));
    }

    // A blocked cancel has a text of its own and an unknown code gets the general text, but with
    // no error at all the message stays unset, so a caller must be ready for a refusal without
    // words.
    const struct {
        Json ret;
        std::optional<QString> message;
    } cancels[] = {{Json{{"success", false}, {"error", "cancel_blocked_payments"}}, QStringLiteral("Төлбөр төлөгдсөн тул цуцлах боломжгүй")},
                   {Json{{"success", false}, {"error", "other"}}, QStringLiteral("Захиалга цуцлахад алдаа гарлаа")},
                   {Json{{"success", false}}, std::nullopt}};
    for (const auto& c : cancels) {
        answer("/m25_new/sale_order_cancel/", c.ret, 1);
        EXPECT_EQ(runTask(repository->cancelOrder(2, 42)).message, c.message);
    }
    answer("/m25_new/sale_order_invoice_cancel/", Json{{"success", false}, {"error", "invoice_has_payment"}}, 1);
    EXPECT_EQ(runTask(repository->cancelInvoiceById(2, 9001)).message, QStringLiteral("Төлбөр бүртгэгдсэн тул цуцлах боломжгүй"));
}

TEST_F(AppointmentRepositoryTest, ADraftIsConfirmedBeforeItsInvoiceAndASaleIsNot)
{
    const auto page = firstPage({.companyId = 2, .pageSize = 50, .search = QStringLiteral("S00011")});
    ASSERT_TRUE(page);
    const AppointmentRecord draft = page.value().appointments.value(0);
    ASSERT_EQ(draft.rawState, QStringLiteral("draft"));

    // The list load is wiped from the record; confirm and create must then be requests 0 and 1, in
    // that order.
    backend.clearRequests();
    const AppointmentInvoiceCreationResult created =
        runTask(repository->createInvoiceForOrder(std::nullopt, 2, std::nullopt, std::nullopt, *draft.parsedOrderId(), draft.rawState));
    EXPECT_TRUE(created.ok);
    EXPECT_TRUE(created.created);
    ASSERT_EQ(backend.requests().size(), 2);
    EXPECT_EQ(backend.requests()[0].path, QStringLiteral("/m25_new/sale_order_confirm/"));
    EXPECT_EQ(backend.requests()[1].path, QStringLiteral("/m25_new/sale_order_create_invoice/"));
    EXPECT_EQ(fake::jsonBody(backend.requests()[1])["brc"], "B01") << "the branch code on the envelope";
    EXPECT_EQ(created.invoiceIds, (QList<qint64>{seed::invoiceId + 1}));

    backend.clearRequests();
    // The state passed in decides whether to confirm: "sale" goes straight to the invoice, with no
    // lookup of order 42 first.
    const AppointmentInvoiceCreationResult again = runTask(repository->createInvoiceForOrder(std::nullopt, 2, std::nullopt, std::nullopt, 42, "sale"));
    EXPECT_TRUE(again.created);
    ASSERT_EQ(backend.requests().size(), 1) << "a confirmed order is not confirmed again";

    answer("/m25_new/sale_order_confirm/", Json{{"success", false}}, 1);
    backend.clearRequests();
    const AppointmentInvoiceCreationResult refused = runTask(repository->createInvoiceForOrder(std::nullopt, 2, std::nullopt, std::nullopt, 11, "draft"));
    // The whole result is compared, so ok, created and the invoice ids must keep their defaults
    // beside the message.
    EXPECT_EQ(refused, (AppointmentInvoiceCreationResult{.message = QStringLiteral("Захиалгыг баталгаажуулахад алдаа гарлаа")}));
    EXPECT_EQ(backend.requests().size(), 1) << "nothing is invoiced after a failed confirmation";

    // Of the three ids one survives: 0 is dropped, the text "12" is read as a number, and 13.0 is
    // dropped as a floating-point value.
    answer("/m25_new/sale_order_create_invoice/", Json{{"success", true}, {"invoice_ids", Json::array({0, "12", 13.0})}}, 1);
    const AppointmentInvoiceCreationResult partly = runTask(repository->createInvoiceForOrder(QStringLiteral("fixed"), 2, 10.0, std::nullopt, 42, "sale"));
    EXPECT_EQ(partly.invoiceIds, QList<qint64>{12});
}

TEST_F(AppointmentRepositoryTest, AnUpsertResendsTheLinesThatCarrySomething)
{
    // The first line is dropped: its name alone carries nothing, and a total of 0.005 is as good
    // as zero. The third stays because -5 is a real amount.
    const QList<OrderLineRecord> lines{
        {.id = 0, .productId = 0, .name = "Хоосон", .quantity = 0, .priceTotal = 0.005},
        {.id = 7, .productId = 501, .name = " Үс засалт ", .quantity = 1, .priceUnit = 85000, .discount = 0, .priceTotal = 85000},
        {.id = 0, .productId = 0, .name = "  ", .quantity = 0, .priceUnit = -5, .priceTotal = -5},
    };
    const Json payload = appointmentOrderLinesToUpsertPayload(lines);
    // The dump fixes the key order and the number form as well. An id of 0 and a name of blanks
    // are left out of the object, while product_id is sent even as 0; the kept name is trimmed.
    EXPECT_EQ(payload.dump(), R"([{"product_id":501,"product_uom_qty":1.0,"price_unit":85000.0,"discount":0.0,"id":7,"name":"Үс засалт"},)"
                              R"({"product_id":0,"product_uom_qty":0.0,"price_unit":-5.0,"discount":0.0}])");

    AppointmentRecord record;
    record.orderLines = lines;
    backend.clearRequests();
    // The two lines that carry something go out again ahead of the new one, which makes three with
    // product 503 at index 2. The record's empty line must not come back to the order.
    const AppendOrderLineResult appended =
        runTask(repository->appendOrderLine(record, 2, Json{{"product_id", 503}, {"product_uom_qty", 1.0}}, seed::partnerId, 42));
    EXPECT_TRUE(appended.ok);
    const Json sent = paramsSentTo(kUpsertPath).value(0);
    EXPECT_EQ(sent["order_line"].size(), 3);
    EXPECT_EQ(sent["order_line"][2]["product_id"], 503);
    EXPECT_EQ(sent["id"], 42);

    // A payment customer of 0 takes the customer off the order, so it must reach the back-office
    // and not be treated as a missing value.
    const CancelOrderResult cleared = runTask(repository->updatePaymentCustomer(record, 2, seed::partnerId, 0, 42));
    EXPECT_TRUE(cleared.ok);
    EXPECT_EQ(paramsSentTo(kUpsertPath).last()["partner_invoice_id"], 0) << "an id below 1 goes as it is";

    answer(kUpsertPath, Json{{"success", false}}, 1);
    EXPECT_EQ(runTask(repository->appendOrderLine(record, 2, Json::object(), seed::partnerId, 42)).message,
              QStringLiteral("Мөр хадгалахад алдаа гарлаа"));
}

TEST_F(AppointmentRepositoryTest, RefundPreviewBankStatementAndOrderByNumber)
{
    const std::optional<RefundPreview> preview = runTask(repository->refundPreview(2, 3));
    ASSERT_TRUE(preview);
    EXPECT_TRUE(preview->penaltyApplies);
    EXPECT_DOUBLE_EQ(preview->penaltyPercent, 10);
    EXPECT_DOUBLE_EQ(preview->refundLineRatio, 0.9);

    // A ratio of 0 is read as 1, a full refund. The invoices add up to 60 + 40 = 100: the amount
    // sent as text counts, and the entry 5, which is no object, is passed over.
    answer("/m25_new/sale_order_refund_preview/",
           Json{{"success", true}, {"refund_line_ratio", 0}, {"posted_invoices", Json::array({Json{{"amount_total", 60}}, 5, Json{{"amount_total", "40"}}})}}, 1);
    const std::optional<RefundPreview> plain = runTask(repository->refundPreview(2, 3));
    ASSERT_TRUE(plain);
    EXPECT_DOUBLE_EQ(plain->refundLineRatio, 1);
    EXPECT_DOUBLE_EQ(plain->postedInvoicesTotal, 100);
    answer("/m25_new/sale_order_refund_preview/", Json{{"success", false}}, 1);
    EXPECT_EQ(runTask(repository->refundPreview(2, 3)), std::nullopt);

    EXPECT_TRUE(runTask(repository->fetchBankStatement(QStringLiteral("B01"), 2)));
    backend.overrideReply("POST", QStringLiteral("/m25_new/bank_statement_fetch/"),
                          fake::Reply::json(R"({"status_code":"ok","ret":{},"result":"done"})"), 1);
    EXPECT_TRUE(runTask(repository->fetchBankStatement(QString(), 2))) << "only a result that says false fails";
    backend.overrideReply("POST", QStringLiteral("/m25_new/bank_statement_fetch/"), fake::errorReply(QStringLiteral("x"), 500), 1);
    EXPECT_FALSE(runTask(repository->fetchBankStatement(QString(), 2)));
    backend.overrideReply("POST", QStringLiteral("/m25_new/bank_statement_fetch/"),
                          fake::Reply::json(R"({"status_code":"ok","ret":{},"result":{"success":false}})"), 1);
    EXPECT_FALSE(runTask(repository->fetchBankStatement(QString(), 2)));

    // Order 5 stands on the third page of 50; searched by its number it is found all the same.
    const auto found = runTask(repository->getAppointmentById(QStringLiteral("5"), QStringLiteral("S00005"), 2, 30));
    ASSERT_TRUE(found);
    // Two layers are unwrapped: the Result says whether the load went through, the optional inside
    // whether the order was found.
    ASSERT_TRUE(found.value());
    EXPECT_EQ(found.value()->orderNo, QStringLiteral("S00005"));
    EXPECT_EQ(paramsSentTo(kListPath).last()["search"], "S00005");
    // Order 130 is the newest and so stands on the first page. The search for S99999 finds
    // nothing, a second request goes out without a search, and the order is picked there by its
    // id.
    const auto unknownNumber = runTask(repository->getAppointmentById(QStringLiteral("130"), QStringLiteral("S99999"), 2, 30));
    ASSERT_TRUE(unknownNumber);
    ASSERT_TRUE(unknownNumber.value()) << "falls back to the first page";
    EXPECT_FALSE(paramsSentTo(kListPath).last().contains("search"));
}
