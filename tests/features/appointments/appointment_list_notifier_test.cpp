// The appointment list notifier over the real repository and the fake back-office: loads
// collapsed and paged, filters sent as the back-office reads them, failures kept beside the
// list, single orders refreshed wherever they stand, and the order actions with their toasts.
#include "appointments_fixture.h"

#include "foundation/records/record.h"
#include "foundation/runtime/task_runner.h"

#include <gtest/gtest.h>

using namespace zarv;
using namespace zarv::test;
namespace seed = zarv::fake::seed;

namespace {

// Tests drive a notifier built on the fixture's repository and fake back-office, then compare its
// state with the parameters the back-office recorded. Loads run asynchronously, so the usual step
// is to change something, wait until the list request count reaches the expected number and
// isLoading is false, and then read the state.
class AppointmentListNotifierTest : public AppointmentsFixture {
protected:
    // The count restarts whenever a test calls backend.clearRequests(), so an expected number such
    // as 2 means since the last clear, with the notifier's own first load included if it came
    // later.
    qsizetype listRequests() const { return paramsSentTo(kListPath).size(); }
    // On an empty list the index is -1, for which QList::value gives an empty string instead of
    // asserting, so a missing toast shows up as a failed comparison.
    QString lastToast() const { return toasts().value(toasts().size() - 1); }
    /// The seeded order with `number` as the list shows it.
    AppointmentRecord seeded(const QString& number)
    {
        // This asks the repository directly, so the notifier's state is untouched and the company
        // has to be given by hand. The first match is taken. A failed or empty answer records a
        // test failure and yields a default record, so the caller still runs on.
        const auto page = runTask(repository->getAppointments({.companyId = 2, .search = number}));
        EXPECT_TRUE(page && !page.value().appointments.isEmpty()) << number.toStdString();
        return page ? page.value().appointments.value(0) : AppointmentRecord{};
    }
    // Delays the list reply, 300 ms unless told otherwise, so that a test can act or look at the
    // state while a load is still in flight. The reply body is handed back unchanged.
    Json heldList(const Json& ret, std::chrono::milliseconds delay = std::chrono::milliseconds(300))
    {
        fake::Reply held = fake::okReply(ret);
        held.delay = delay;
        backend.overrideReply("POST", QString::fromLatin1(kListPath), held);
        return ret;
    }
};

} // namespace

TEST_F(AppointmentListNotifierTest, TheFirstLoadAsksForFiftyUnfilteredAndShowsTheSeed)
{
    // Built by hand instead of through loadedNotifier(), so that the test itself triggers the
    // first load and sees exactly what it sends.
    auto notifier = std::make_shared<AppointmentListNotifier>(repository);
    notifier->start();
    // isLoading on its own could still be false before the load has begun, so a total above 0 is
    // required too; it shows that a reply was applied.
    ASSERT_TRUE(eventually([&] { return !notifier->state().isLoading && notifier->state().total > 0; }));
    const Json sent = paramsSentTo(kListPath).value(0);
    EXPECT_EQ(sent["offset"], 0);
    EXPECT_EQ(sent["limit"], 50);
    // The keys have to be absent altogether: contains() is also true for a key sent with null or
    // an empty string, so those would fail here.
    for (const char* key : {"search", "date_from", "date_to", "remaining_balance"})
        EXPECT_FALSE(sent.contains(key)) << key;
    const AppointmentListState& state = notifier->state();
    // One page holds 50 rows while total counts every seeded order, which is why there is a next
    // page and why size and total differ.
    EXPECT_EQ(state.appointments.size(), 50);
    EXPECT_EQ(state.filteredAppointments, state.appointments);
    EXPECT_EQ(state.total, seed::saleOrderCount);
    EXPECT_TRUE(state.hasNextPage);
    EXPECT_EQ(state.errorMessage, std::nullopt);
}

// The first load is held back while three texts arrive. They are collapsed into one follow-up load
// that carries the last text, so the count ends at 1 + 1 = 2 and not at 1 + 3 = 4.
TEST_F(AppointmentListNotifierTest, SearchesDuringALoadGiveOneMoreLoadWithTheLastText)
{
    heldList(listOf(Json::array({order(1)}), 1));
    auto notifier = std::make_shared<AppointmentListNotifier>(repository);
    notifier->start();
    // The first request must have reached the back-office before the texts are set; otherwise the
    // first load itself might carry a search text and there would be nothing to collapse.
    ASSERT_TRUE(waitForRequests(backend, 1));
    notifier->setSearchText(QStringLiteral("S0"));
    notifier->setSearchText(QStringLiteral("S00"));
    notifier->setSearchText(QStringLiteral(" S001 "));
    ASSERT_TRUE(eventually([&] { return listRequests() == 2 && !notifier->state().isLoading; }));
    // eventually() returns as soon as the count is 2, so a surplus third load needs this extra
    // time to show itself before the count is checked again.
    settle();
    EXPECT_EQ(listRequests(), 2) << "three changes, one more load";
    EXPECT_EQ(paramsSentTo(kListPath).last()["search"], "S001") << "trimmed when sent";
    EXPECT_EQ(notifier->state().searchText, QStringLiteral(" S001 ")) << "kept as typed";

    backend.clearOverrides();
    // Three spaces trim down to nothing, and an empty search is left out of the request instead of
    // being sent as an empty string.
    notifier->setSearchText(QStringLiteral("   "));
    ASSERT_TRUE(eventually([&] { return listRequests() == 3 && !notifier->state().isLoading; }));
    EXPECT_FALSE(paramsSentTo(kListPath).last().contains("search"));
}

TEST_F(AppointmentListNotifierTest, FiltersGoOutAsTheBackOfficeReadsThem)
{
    auto notifier = loadedNotifier();
    // Both ends belong to the range: orders dated 3 March and 9 March are accepted by the check
    // below.
    notifier->setDateRange(AppointmentDateRange{QDate(2025, 3, 3), QDate(2025, 3, 9)});
    ASSERT_TRUE(eventually([&] { return listRequests() == 2 && !notifier->state().isLoading; }));
    Json sent = paramsSentTo(kListPath).last();
    EXPECT_EQ(sent["date_from"], "2025-03-03");
    EXPECT_EQ(sent["date_to"], "2025-03-09");
    // Dates written as yyyy-MM-dd have a fixed width with the year first, so comparing them as
    // text orders them as dates.
    for (const AppointmentRecord& order : notifier->state().appointments)
        EXPECT_TRUE(order.date >= QLatin1String("2025-03-03") && order.date <= QLatin1String("2025-03-09")) << order.date.toStdString();

    // Pairs each filter with the value expected in remaining_balance. unpaid goes out under
    // another word, "pending", and all is expressed by leaving the key out, which nullptr stands
    // for here.
    const struct {
        AppointmentStatusFilter filter;
        const char* sent;
    } filters[] = {{AppointmentStatusFilter::unpaid, "pending"}, {AppointmentStatusFilter::paid, "paid"}, {AppointmentStatusFilter::all, nullptr}};
    for (const auto& f : filters) {
        // Read before the change, so that the wait below is tied to this filter's own request and
        // sent cannot be the parameters of the filter before it.
        const qsizetype before = listRequests();
        notifier->setStatusFilter(f.filter);
        ASSERT_TRUE(eventually([&] { return listRequests() == before + 1 && !notifier->state().isLoading; }));
        sent = paramsSentTo(kListPath).last();
        if (f.sent)
            EXPECT_EQ(sent["remaining_balance"], f.sent);
        else
            EXPECT_FALSE(sent.contains("remaining_balance"));
    }
    notifier->setDateRange(std::nullopt);
    // Six requests by now: the first load, the date range, three status filters, and this clearing
    // of the range.
    ASSERT_TRUE(eventually([&] { return listRequests() == 6 && !notifier->state().isLoading; }));
    EXPECT_FALSE(paramsSentTo(kListPath).last().contains("date_from"));
}

TEST_F(AppointmentListNotifierTest, PagingMovesTheOffsetByThePageSize)
{
    // The last page starts at the largest multiple of 50 below the total. A total of 100 gives 50,
    // since rows 50 to 99 fill the second page exactly; 101 gives 100, for the one row left over;
    // 0 has no such page.
    struct Case {
        qint64 total;
        std::optional<qint64> lastOffset;
    };
    for (const Case& c : {Case{100, 50}, Case{101, 100}, Case{0, std::nullopt}}) {
        SCOPED_TRACE(c.total);
        backend.clearOverrides();
        // The rows stay empty in each case, because the last page is worked out from the total
        // alone. Requests are cleared afterwards and before the notifier is made, so its first
        // load counts as request 1.
        answer(kListPath, listOf(Json::array(), c.total));
        backend.clearRequests();
        auto notifier = loadedNotifier();
        notifier->goToLastPage();
        if (c.lastOffset) {
            ASSERT_TRUE(eventually([&] { return listRequests() == 2 && !notifier->state().isLoading; }));
            EXPECT_EQ(paramsSentTo(kListPath).last()["offset"], *c.lastOffset);
        } else {
            // Nothing is expected to happen, so there is no condition to wait for; an unwanted
            // request is given time to arrive instead.
            settle();
            EXPECT_EQ(listRequests(), 1) << "nothing to page to";
        }
    }

    backend.clearOverrides();
    backend.clearRequests();
    auto notifier = loadedNotifier();
    notifier->goToPage(0);
    notifier->goToFirstPage();
    settle();
    EXPECT_EQ(listRequests(), 1) << "page 0 and the first page while on it do nothing";
    // Pages count from 1, so page 3 starts at (3 - 1) * 50 = 100. The list runs from the newest
    // order down, so with 130 orders row 100 is number 130 - 100 = 30, and the remaining 30 rows
    // leave no next page.
    notifier->goToPage(3);
    ASSERT_TRUE(eventually([&] { return listRequests() == 2 && !notifier->state().isLoading; }));
    EXPECT_EQ(notifier->state().offset, 100);
    EXPECT_EQ(notifier->state().appointments.first().orderNo, QStringLiteral("S00030"));
    EXPECT_FALSE(notifier->state().hasNextPage);
    notifier->previousPage();
    ASSERT_TRUE(eventually([&] { return listRequests() == 3 && !notifier->state().isLoading; }));
    EXPECT_EQ(notifier->state().offset, 50);
    notifier->goToFirstPage();
    ASSERT_TRUE(eventually([&] { return listRequests() == 4 && !notifier->state().isLoading; }));
    // Already at offset 0, the step back stops at 0 and does not go to -50. Unlike
    // goToFirstPage(), which sends nothing from here, this call still makes a request.
    notifier->previousPage();
    ASSERT_TRUE(eventually([&] { return listRequests() == 5 && !notifier->state().isLoading; }));
    EXPECT_EQ(paramsSentTo(kListPath).last()["offset"], 0) << "previous on the first page reloads it";
}

TEST_F(AppointmentListNotifierTest, APageRunOffTheEndLoadsTheFirstPageAndAnEmptyOneStays)
{
    auto notifier = loadedNotifier();
    notifier->goToPage(4); // offset 150 of 130
    // Three requests: the first load, the one at offset 150 that lies past the end, and the
    // fallback to the first page that the notifier makes by itself.
    ASSERT_TRUE(eventually([&] { return listRequests() == 3 && !notifier->state().isLoading; }));
    EXPECT_EQ(paramsSentTo(kListPath)[1]["offset"], 150);
    EXPECT_EQ(paramsSentTo(kListPath)[2]["offset"], 0);
    EXPECT_EQ(notifier->state().offset, 0);
    EXPECT_EQ(notifier->state().appointments.size(), 50);

    // With a total of 0 there is no first page worth falling back to, so the empty answer is taken
    // and the offset stays at (2 - 1) * 50 = 50. The settle() below gives an unwanted fallback
    // time to appear.
    answer(kListPath, listOf(Json::array(), 0));
    notifier->goToPage(2);
    ASSERT_TRUE(eventually([&] { return listRequests() == 4 && !notifier->state().isLoading; }));
    settle();
    EXPECT_EQ(listRequests(), 4);
    EXPECT_EQ(notifier->state().offset, 50) << "a total of 0 is applied as it is";
    EXPECT_TRUE(notifier->state().appointments.isEmpty());

    // The edge of hasNextPage: 50 rows from offset 0 end at 50, so a total of 51 leaves one more
    // row while a total of 50 leaves none.
    for (const auto& [total, next] : {std::pair{51, true}, std::pair{50, false}}) {
        Json orders = Json::array();
        for (int i = 1; i <= 50; ++i)
            orders.push_back(order(i));
        backend.clearOverrides();
        answer(kListPath, listOf(orders, total));
        notifier->goToFirstPage();
        ASSERT_TRUE(eventually([&] { return !notifier->state().isLoading; }));
        // On the second round the notifier is already on the first page, where goToFirstPage()
        // sends nothing, so this explicit load is what picks up the new total.
        runTask(notifier->loadAppointments());
        EXPECT_EQ(notifier->state().hasNextPage, next) << total;
    }
}

TEST_F(AppointmentListNotifierTest, AFailedReloadKeepsTheListBesideItsError)
{
    Json forty = Json::array();
    for (int i = 1; i <= 40; ++i)
        forty.push_back(order(i));
    // The last argument limits how many requests get this answer. It is used up by the first load,
    // which leaves the way free for the failure set below.
    answer(kListPath, listOf(forty, 40), 1);
    auto notifier = loadedNotifier();
    ASSERT_EQ(notifier->state().appointments.size(), 40);

    // A reply with success false counts as a failed load even though it arrived. The rows stay,
    // loading ends, and the back-office's own text is put in brackets after the notifier's
    // message.
    answer(kListPath, Json{{"success", false}, {"error", "x"}}, 1);
    runTask(notifier->loadAppointments());
    EXPECT_EQ(notifier->state().appointments.size(), 40);
    EXPECT_FALSE(notifier->state().isLoading);
    EXPECT_EQ(notifier->state().errorMessage, QStringLiteral("Захиалгын мэдээлэл татахад алдаа гарлаа (x)"));

    heldList(listOf(forty, 40));
    // The two checks that follow run before the task is handed to runTask, so the call itself has
    // to clear the error and set isLoading before it first waits. The held reply keeps the load
    // open long enough to see that.
    auto retry = notifier->retryLoadAppointments();
    EXPECT_EQ(notifier->state().errorMessage, std::nullopt) << "cleared before the load";
    EXPECT_TRUE(notifier->state().isLoading);
    runTask(std::move(retry));
    EXPECT_FALSE(notifier->state().isLoading);
}

TEST_F(AppointmentListNotifierTest, AnotherCompanyClearsFiltersAndPageBeforeTheNextRequest)
{
    auto notifier = loadedNotifier();
    notifier->setSearchText(QStringLiteral("S0001"));
    notifier->setStatusFilter(AppointmentStatusFilter::unpaid);
    // The two changes may be collapsed into one load or give two, hence at least 2. The settle()
    // and the check after it make sure that no load with the old filters is still running when the
    // company changes.
    ASSERT_TRUE(eventually([&] { return listRequests() >= 2 && !notifier->state().isLoading; }));
    settle();
    ASSERT_FALSE(notifier->state().isLoading);
    setCompany(3);
    // The test starts this load itself after switching company. The change has to be noticed
    // before the parameters are put together, or the new company would be searched with the
    // filters of the old one.
    runTask(notifier->loadAppointments());
    const Json sent = paramsSentTo(kListPath).last();
    EXPECT_EQ(sent["company_id"], 3);
    EXPECT_FALSE(sent.contains("search"));
    EXPECT_FALSE(sent.contains("remaining_balance"));
    EXPECT_EQ(notifier->state().searchText, QString());
    EXPECT_EQ(notifier->state().statusFilter, AppointmentStatusFilter::all);

    setCompany(std::nullopt);
    runTask(notifier->loadAppointments());
    EXPECT_EQ(paramsSentTo(kListPath).last()["company_id"], 1) << "no company: 1";
}

TEST_F(AppointmentListNotifierTest, AnOrderOnALaterPageOfAFilteredListIsRefreshedInItsRow)
{
    auto notifier = loadedNotifier();
    notifier->setStatusFilter(AppointmentStatusFilter::unpaid);
    ASSERT_TRUE(eventually([&] { return listRequests() == 2 && !notifier->state().isLoading; }));
    // A third page exists only with more than 100 unpaid orders. The target is then the last row
    // of a filtered page well away from the first, where reloading the first page would not reach
    // it.
    ASSERT_GT(notifier->state().total, 100);
    notifier->goToPage(3);
    ASSERT_TRUE(eventually([&] { return listRequests() == 3 && !notifier->state().isLoading; }));
    const AppointmentRecord target = notifier->state().appointments.last();

    backend.clearRequests();
    // After the update the notifier looks the order up by its number and puts the answer in the
    // row with the same id. Page, filter and position stay as they were, which the checks below
    // confirm one by one.
    ASSERT_TRUE(runTask(notifier->updateAppointmentStatus(target, QStringLiteral("checked_in"))));
    EXPECT_EQ(lastToast(), QStringLiteral("Цаг захиалгын төлөв амжилттай шинэчлэгдлээ"));
    const QList<Json> lists = paramsSentTo(kListPath);
    ASSERT_FALSE(lists.isEmpty());
    EXPECT_EQ(lists.first()["search"], target.orderNo.toStdString()) << "searched by its number";
    const std::optional<AppointmentRecord> refreshed = findAppointment(notifier->state(), target.id);
    ASSERT_TRUE(refreshed);
    EXPECT_EQ(refreshed->appointmentStatus, QStringLiteral("checked_in"));
    EXPECT_EQ(notifier->state().appointments.last().id, target.id) << "in its own row";
    EXPECT_EQ(notifier->state().offset, 100);

    // Replacing goes by id and adds nothing: a record whose id is not in the list is refused, even
    // if all its other fields match a row.
    AppointmentRecord stranger = target;
    stranger.id = QStringLiteral("999");
    EXPECT_FALSE(notifier->replaceAppointment(stranger));
    // A full copy to compare with, so a lookup that finds nothing may leave no trace at all, be it
    // in the rows, the offset, the loading flag or the error.
    const AppointmentListState before = notifier->state();
    EXPECT_FALSE(runTask(notifier->refreshAppointmentById(QStringLiteral("999"))));
    EXPECT_EQ(notifier->state(), before);
    EXPECT_EQ(paramsSentTo(kListPath).last()["limit"], 30) << "the lookup asks for at least 30";
}

TEST_F(AppointmentListNotifierTest, AnInvalidOrderIdSendsNothing)
{
    auto notifier = loadedNotifier();
    AppointmentRecord invalid = notifier->state().appointments.first();
    // One id that is a number but not a usable one, one that is empty and one that is no number.
    // Each action has to refuse them before anything is sent.
    for (const char* id : {"0", "", "abc"}) {
        SCOPED_TRACE(id);
        invalid.id = QString::fromLatin1(id);
        backend.clearRequests();
        EXPECT_FALSE(runTask(notifier->updateAppointmentStatus(invalid, QStringLiteral("completed"))));
        EXPECT_FALSE(runTask(notifier->updateAppointmentDate(invalid, QStringLiteral("2026-03-05T09:08:00+08:00"))));
        EXPECT_FALSE(runTask(notifier->validateDeliveryPicking(invalid)));
        EXPECT_FALSE(runTask(notifier->updatePaymentCustomer(invalid, 15)));
        EXPECT_FALSE(runTask(notifier->cancelAppointment(invalid)));
        EXPECT_FALSE(runTask(notifier->submitRefund(invalid, std::nullopt, std::nullopt)));
        EXPECT_EQ(runTask(notifier->createInvoiceWithParams(invalid, {})), std::nullopt);
        EXPECT_EQ(runTask(notifier->fetchRefundPreview(invalid)), std::nullopt);
        // This action reports through its result, in a text of its own, where the others return
        // false or nullopt. That text is not the last toast, as the check below shows.
        EXPECT_EQ(runTask(notifier->appendOrderLine(invalid, Json::object())),
                  (AppendOrderLineResult{.ok = false, .message = QStringLiteral("Захиалгын дугаар буруу байна")}));
        EXPECT_TRUE(backend.requests().isEmpty());
        EXPECT_EQ(lastToast(), QStringLiteral("Sale order id буруу байна"));
    }
    AppointmentRecord noPicking = notifier->state().appointments.first();
    // None of these three states can be validated: done and cancel are finished, and draft is not
    // accepted either. The refusal comes from the record alone, without a request.
    noPicking.pickings = {{.id = 1, .state = "done"}, {.id = 2, .state = "cancel"}, {.id = 3, .state = "draft"}};
    EXPECT_FALSE(runTask(notifier->validateDeliveryPicking(noPicking)));
    EXPECT_EQ(lastToast(), QStringLiteral("Баталгаажуулах боломжтой хүргэлт олдсонгүй"));
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(AppointmentListNotifierTest, InvoiceAmountsAreCheckedAgainstTheUninvoicedAmount)
{
    auto notifier = loadedNotifier();
    // Total and remaining balance are set alike, so the whole total is still open to be invoiced
    // and serves as the limit.
    const auto withTotal = [](double total) { return recordOf(order(seed::saleOrderId, Json{{"amount_total", total}, {"remaining_balance", total}})); };
    // A case without a refusal expects a request. An empty sent object then means that none of the
    // amount keys may go out.
    struct Case {
        const char* name;
        double total;
        InvoiceCreationParams params;
        std::optional<QString> refusal{};
        Json sent = Json::object();
    };
    // A percentage is turned into money before it is sent: 50 percent of 300 goes out as a fixed
    // amount of 300 * 50 / 100 = 150. A regular invoice ignores both numbers, so 500 percent and
    // 1e9 are neither refused nor sent.
    const Case cases[] = {
        {"half of 300", 300, {.method = InvoicePaymentMethod::percentage, .percentage = 50}, std::nullopt,
         Json{{"advance_payment_method", "fixed"}, {"fixed_amount", 150.0}}},
        {"all of 100 by percent", 100, {.method = InvoicePaymentMethod::percentage, .percentage = 100}, std::nullopt,
         Json{{"advance_payment_method", "fixed"}, {"fixed_amount", 100.0}}},
        {"0 percent", 100, {.method = InvoicePaymentMethod::percentage, .percentage = 0}, QStringLiteral("Урьдчилгааны хувь 0–100 хооронд байх ёстой")},
        {"100.5 percent", 100, {.method = InvoicePaymentMethod::percentage, .percentage = 100.5},
         QStringLiteral("Урьдчилгааны хувь 0–100 хооронд байх ёстой")},
        {"100.01 of 100", 100, {.method = InvoicePaymentMethod::fixed, .fixedAmount = 100.01}, std::nullopt,
         Json{{"advance_payment_method", "fixed"}, {"fixed_amount", 100.01}}},
        {"100.02 of 100", 100, {.method = InvoicePaymentMethod::fixed, .fixedAmount = 100.02},
         QStringLiteral("Нэхэмжлэлийн дүн үлдэгдэл 100.00₮-с их байж болохгүй")},
        {"nothing", 100, {.method = InvoicePaymentMethod::fixed, .fixedAmount = 0}, QStringLiteral("Нэхэмжлэлийн дүн 0-ээс их байх ёстой")},
        {"a whole invoice", 100, {.method = InvoicePaymentMethod::regular, .percentage = 500, .fixedAmount = 1e9}, std::nullopt, Json::object()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer("/m25_new/sale_order_create_invoice/", Json{{"success", true}, {"invoice_ids", Json::array({77})}}, 1);
        backend.clearRequests();
        const std::optional<QList<qint64>> ids = runTask(notifier->createInvoiceWithParams(withTotal(c.total), c.params));
        const QList<Json> sent = paramsSentTo("/m25_new/sale_order_create_invoice/");
        if (c.refusal) {
            EXPECT_EQ(ids, std::nullopt);
            EXPECT_EQ(lastToast(), *c.refusal);
            EXPECT_TRUE(sent.isEmpty());
            // A refused case sends nothing, so its one-time answer is still waiting and has to be
            // dropped before the next case.
            backend.clearOverrides();
            continue;
        }
        EXPECT_EQ(ids, QList<qint64>{77});
        ASSERT_EQ(sent.size(), 1);
        // A missing key reads as null on both sides, so a key that was sent without being expected
        // fails as well. No case expects "amount", so it may not be sent at all.
        for (const char* key : {"advance_payment_method", "fixed_amount", "amount"})
            EXPECT_EQ(sent[0].value(key, Json()), c.sent.value(key, Json())) << key;
    }
    // Refused and successful calls alike must take the order off the processing list, or it would
    // stay marked as busy.
    EXPECT_TRUE(notifier->state().processingOrderIds.isEmpty());
}

TEST_F(AppointmentListNotifierTest, InvoiceOutcomesTellTheUserAndRefreshTheOrder)
{
    auto notifier = loadedNotifier();
    // Searching by the full number narrows the list to one row, so the refresh afterwards has a
    // row to land in. EXPECT_TRUE is used because an ASSERT macro returns without a value, which a
    // lambda returning a record does not allow.
    const auto showOnly = [&](const char* number) {
        notifier->setSearchText(QString::fromLatin1(number));
        EXPECT_TRUE(eventually([&] { return !notifier->state().isLoading && notifier->state().appointments.size() == 1; }));
        return notifier->state().appointments.value(0);
    };
    const AppointmentRecord draft = showOnly("S00011");
    ASSERT_EQ(draft.rawState, QStringLiteral("draft"));
    backend.clearRequests();
    // A draft has to be confirmed before it can be invoiced, and the one call does both, which is
    // why the toast names both steps.
    const std::optional<QList<qint64>> ids = runTask(notifier->createInvoiceWithParams(draft, {}));
    ASSERT_TRUE(ids);
    EXPECT_EQ(*ids, QList<qint64>{seed::invoiceId + 1});
    EXPECT_EQ(lastToast(), QStringLiteral("Захиалга баталгаажиж, нэхэмжлэл амжилттай үүслээ"));
    EXPECT_EQ(findAppointment(notifier->state(), draft.id).value().invoiceCount, 1) << "refreshed after the invoice";

    const AppointmentRecord sale = showOnly("S00042");
    // A reply can succeed and still bring no invoice ids. That is treated as nothing to invoice,
    // so the caller gets nullopt and not an empty list.
    answer("/m25_new/sale_order_create_invoice/", Json{{"success", true}, {"invoice_ids", Json::array()}}, 1);
    EXPECT_EQ(runTask(notifier->createInvoiceWithParams(sale, {})), std::nullopt);
    EXPECT_EQ(lastToast(), QStringLiteral("Нэхэмжлэх боломжтой мөр олдсонгүй"));

    AppointmentRecord empty = sale;
    // Only the copy is changed; the order in the back-office keeps its lines. The check therefore
    // works on the record passed in.
    empty.lineCount = 0;
    EXPECT_EQ(runTask(notifier->createInvoiceWithParams(empty, {})), std::nullopt);
    EXPECT_EQ(lastToast(), QStringLiteral("Энэ захиалгад нэхэмжлэл үүсгэх боломжгүй байна"));

    // The invoice goes through while the list requests fail. The two outcomes are kept apart: the
    // caller still gets the ids, and the user sees the success first and then a notice that the
    // list is out of date.
    answer(kListPath, Json{{"success", false}}, 4);
    const std::optional<QList<qint64>> unlisted = runTask(notifier->createInvoiceWithParams(sale, {}));
    EXPECT_TRUE(unlisted) << "the ids still come back";
    EXPECT_EQ(toasts().mid(toasts().size() - 2),
              (QStringList{"Нэхэмжлэл амжилттай үүслээ", "Нэхэмжлэл үүслээ. Жагсаалт шинэчлэгдсэнгүй — дэлгэцээ дахин ачаална уу."}));
}

TEST_F(AppointmentListNotifierTest, AnUpsertIsNeverBuiltOnAnOrderKnownToBeOld)
{
    auto notifier = loadedNotifier();
    const AppointmentRecord order = notifier->state().appointments.first();
    const Json line{{"item_id", nullptr}, {"product_id", 503}, {"product_uom_qty", 1.0}, {"name", "Маникюр"}};

    // A line saved, but its refresh failed: the list still holds the order without it. (A
    // refresh asks for the order by its number, then for the first page.)
    answer(kListPath, Json{{"success", false}}, 2);
    // The result speaks for the save alone; the failed refresh does not turn it into a failure.
    // The notifier does remember that its copy of this order is old, which the next steps rely on.
    const AppendOrderLineResult first = runTask(notifier->appendOrderLine(order, line));
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(lastToast(), QStringLiteral("Мөр амжилттай хадгалагдлаа"));
    const qsizetype linesAfterFirst = findAppointment(notifier->state(), order.id)->orderLines.size();

    // Two actions follow, and each first tries to refresh the old order with two list requests, so
    // four failures cover both.
    answer(kListPath, Json{{"success", false}}, 4);
    backend.clearRequests();
    const AppendOrderLineResult refused = runTask(notifier->appendOrderLine(order, line));
    EXPECT_EQ(refused, (AppendOrderLineResult{.ok = false, .message = QStringLiteral("Мөр хадгалахад алдаа гарлаа")}));
    EXPECT_TRUE(paramsSentTo(kUpsertPath).isEmpty()) << "nothing re-sent on the old lines";
    // Changing the customer is held back by the same rule, because its upsert carries the order's
    // lines too. Built on the old copy, it would send them without the line just saved.
    EXPECT_FALSE(runTask(notifier->updatePaymentCustomer(order, 15)));
    EXPECT_EQ(lastToast(), QStringLiteral("Төлбөрийн харилцагч шинэчлэхэд алдаа гарлаа"));

    backend.clearOverrides();
    backend.clearRequests();
    // The record passed in is still the copy from the start of the test. With n lines in the list,
    // the back-office holds n + 1 and this upsert sends n + 2, so the lines must come from the
    // refreshed order and not from the argument.
    ASSERT_TRUE(runTask(notifier->appendOrderLine(order, line)).ok);
    ASSERT_EQ(backend.requests().first().path, QString::fromLatin1(kListPath)) << "refreshed first";
    const Json sent = paramsSentTo(kUpsertPath).value(0);
    EXPECT_EQ(qsizetype(sent["order_line"].size()), linesAfterFirst + 2) << "the saved line is re-sent with the new one";
    EXPECT_EQ(findAppointment(notifier->state(), order.id)->orderLines.size(), linesAfterFirst + 2);

    // A customer id of 0 removes the payment customer and has its own toast; a positive id sets
    // one.
    EXPECT_TRUE(runTask(notifier->updatePaymentCustomer(order, 0)));
    EXPECT_EQ(lastToast(), QStringLiteral("Төлбөрийн харилцагч амжилттай хасагдлаа"));
    EXPECT_TRUE(runTask(notifier->updatePaymentCustomer(order, 15)));
    EXPECT_EQ(lastToast(), QStringLiteral("Төлбөрийн харилцагч амжилттай шинэчлэгдлээ"));
    EXPECT_EQ(paramsSentTo(kUpsertPath).last()["order_line"].size(), sent["order_line"].size());
}

TEST_F(AppointmentListNotifierTest, CancellationHoldsItsMarkUntilTheOrderIsRefreshed)
{
    auto notifier = loadedNotifier();
    const AppointmentRecord unpaid = seeded(QStringLiteral("S00011"));
    std::vector<std::pair<bool, bool>> seen; // (marked, still listed as a draft)
    // The callback writes to seen, which is declared before the subscription and so outlives it
    // when the test ends.
    Subscription watching = notifier->listen([&](const AppointmentListState& state) {
        const std::optional<AppointmentRecord> listed = findAppointment(state, unpaid.id);
        seen.emplace_back(state.processingOrderIds.contains(unpaid.id), listed && listed->rawState == QLatin1String("draft"));
    });
    notifier->setSearchText(unpaid.orderNo);
    ASSERT_TRUE(eventually([&] { return !notifier->state().isLoading && findAppointment(notifier->state(), unpaid.id); }));
    // Drops what the search recorded, so that the first pair left belongs to the cancellation.
    seen.clear();
    EXPECT_TRUE(runTask(notifier->cancelAppointment(unpaid)));
    EXPECT_EQ(lastToast(), QStringLiteral("Захиалга амжилттай цуцлагдлаа"));
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen.front().first) << "marked first";
    EXPECT_FALSE(seen.back().first) << "unmarked at the end";

    // An order with money paid on it cannot be cancelled and goes through a refund request
    // instead, as shown below. A refused cancel must leave no mark behind either.
    const AppointmentRecord paid = seeded(QStringLiteral("S00013"));
    ASSERT_GT(paid.paidAmountValue, 0.01);
    EXPECT_FALSE(runTask(notifier->cancelAppointment(paid)));
    EXPECT_EQ(lastToast(), QStringLiteral("Төлбөр төлөгдсөн тул цуцлах боломжгүй"));
    EXPECT_TRUE(notifier->state().processingOrderIds.isEmpty());

    EXPECT_TRUE(runTask(notifier->submitRefund(paid, QStringLiteral("Үйлчилгээ цуцлагдсан"), std::nullopt)));
    EXPECT_EQ(lastToast(), QStringLiteral("Буцаалтын хүсэлт илгээгдлээ. Нягтлан баталгаажуулж буцаалтыг гүйцэтгэнэ."));
    const Json refund = paramsSentTo("/m25_new/sale_order_refund_submit/").value(0);
    EXPECT_EQ(refund["reason"], "Үйлчилгээ цуцлагдсан");
    EXPECT_FALSE(refund.contains("remark"));
}

TEST_F(AppointmentListNotifierTest, OrderCreationBankStatementAndInvoiceCancel)
{
    auto notifier = loadedNotifier();
    // Starts away from the first page, so that an offset of 0 after the creation shows a real
    // move.
    notifier->goToPage(3);
    ASSERT_TRUE(eventually([&] { return listRequests() == 2 && !notifier->state().isLoading; }));
    ASSERT_TRUE(runTask(notifier->createAppointmentOrder({.appointmentAt = QStringLiteral("2026-03-05T09:08:00+08:00"),
                                                          .partnerId = seed::partnerId,
                                                          .quantity = 2,
                                                          .priceUnit = 45000,
                                                          .productId = 503,
                                                          .itemId = QStringLiteral("1001")})));
    EXPECT_EQ(lastToast(), QStringLiteral("Захиалга амжилттай үүслээ"));
    EXPECT_EQ(notifier->state().offset, 0) << "back on the first page";
    EXPECT_EQ(notifier->state().appointments.first().orderNo, QStringLiteral("S00131"));
    const Json created = paramsSentTo(kUpsertPath).value(0);
    // Comparing the dumped text also fixes the order of the keys and the number type: the quantity
    // 2 and the price 45000 go out as 2.0 and 45000.0.
    EXPECT_EQ(created["order_line"].dump(), R"([{"item_id":"1001","product_id":503,"product_uom_qty":2.0,"price_unit":45000.0}])");
    EXPECT_EQ(created["appointment_status"], "scheduled");
    EXPECT_EQ(created["qir_service_appointment_at"], "2026-03-05T09:08:00+08:00");

    answer(kUpsertPath, Json{{"success", false}}, 1);
    EXPECT_FALSE(runTask(notifier->createAppointmentOrder({.appointmentAt = QStringLiteral("x"), .partnerId = seed::partnerId})));
    EXPECT_EQ(lastToast(), QStringLiteral("Захиалга үүсгэхэд алдаа гарлаа"));

    backend.clearRequests();
    runTask(notifier->fetchBankStatement());
    EXPECT_EQ(lastToast(), QStringLiteral("Банкны хуулга амжилттай татагдлаа"));
    EXPECT_EQ(listRequests(), 1) << "the page is reloaded before the toast";
    EXPECT_FALSE(notifier->state().isBankStatementFetching);

    heldList(listOf(Json::array(), 0));
    // Started detached because runTask would wait for the load to end, and the point is to ask for
    // the bank statement while it is still running.
    startDetached(notifier->loadAppointments(), QStringLiteral("test load"));
    ASSERT_TRUE(eventually([&] { return notifier->state().isLoading; }));
    backend.clearRequests();
    runTask(notifier->fetchBankStatement());
    EXPECT_TRUE(paramsSentTo("/m25_new/bank_statement_fetch/").isEmpty()) << "not during a load";
    // The held load has to end before the requests are cleared, so that the count of 0 below is
    // about the invoice cancel alone.
    ASSERT_TRUE(eventually([&] { return !notifier->state().isLoading; }));

    backend.clearRequests();
    EXPECT_FALSE(runTask(notifier->cancelInvoice(seed::invoiceId)));
    EXPECT_EQ(lastToast(), QStringLiteral("Төлбөр бүртгэгдсэн тул цуцлах боломжгүй"));
    EXPECT_EQ(listRequests(), 0) << "an invoice cancel refreshes nothing";
}

TEST_F(AppointmentListNotifierTest, ARefundOrCancelShowsTheOrderAsTheBackOfficeHoldsItCancelled)
{
    auto notifier = loadedNotifier();
    const AppointmentRecord paid = seeded(QStringLiteral("S00013"));
    const AppointmentRecord unpaid = seeded(QStringLiteral("S00024"));
    for (const AppointmentRecord& order : {paid, unpaid}) {
        notifier->setSearchText(order.orderNo);
        ASSERT_TRUE(eventually([&] { return !notifier->state().isLoading && findAppointment(notifier->state(), order.id); }));
        ASSERT_EQ(findAppointment(notifier->state(), order.id)->rawState, QStringLiteral("sale"));
    }
    // The list is left on the unpaid order; the paid one is refunded from wherever it is.
    notifier->setSearchText(QStringLiteral("S0001"));
    ASSERT_TRUE(eventually([&] { return !notifier->state().isLoading && findAppointment(notifier->state(), paid.id); }));
    ASSERT_TRUE(runTask(notifier->submitRefund(paid, std::nullopt, std::nullopt)));
    const std::optional<AppointmentRecord> refunded = findAppointment(notifier->state(), paid.id);
    ASSERT_TRUE(refunded);
    EXPECT_EQ(refunded->rawState, QStringLiteral("cancel")) << "the refreshed order, not the one before the refund";
    EXPECT_EQ(refunded->invoiceCount, paid.invoiceCount + 1) << "with its credit note";
    // Looks at the last list request. Its states have to include "cancel"; without it a freshly
    // cancelled order would be filtered out of the lookup and its row could not be refreshed.
    for (const Json& sent : paramsSentTo(kListPath).mid(paramsSentTo(kListPath).size() - 1))
        EXPECT_NE(std::find(sent["states"].begin(), sent["states"].end(), "cancel"), sent["states"].end());

    notifier->setSearchText(unpaid.orderNo);
    ASSERT_TRUE(eventually([&] { return !notifier->state().isLoading && findAppointment(notifier->state(), unpaid.id); }));
    ASSERT_TRUE(runTask(notifier->cancelAppointment(unpaid)));
    EXPECT_EQ(findAppointment(notifier->state(), unpaid.id)->rawState, QStringLiteral("cancel"));
    EXPECT_FALSE(runTask(notifier->createInvoiceWithParams(*findAppointment(notifier->state(), unpaid.id), {})).has_value())
        << "a cancelled order offers no invoice";
}

TEST_F(AppointmentListNotifierTest, AnInvoiceThatFailedOrLostItsReplyReadsTheOrderAgainAndIsNeverMadeTwice)
{
    auto notifier = loadedNotifier();
    // Reads the row afresh at each use, because records taken earlier do not follow the list.
    // value() throws if the row has gone.
    const auto listed = [&](const AppointmentRecord& order) { return findAppointment(notifier->state(), order.id).value(); };
    const AppointmentRecord draft = seeded(QStringLiteral("S00011"));
    notifier->setSearchText(QStringLiteral("S0001"));
    ASSERT_TRUE(eventually([&] { return !notifier->state().isLoading && findAppointment(notifier->state(), draft.id); }));
    ASSERT_EQ(listed(draft).rawState, QStringLiteral("draft"));

    // The confirmation goes through, the invoice is refused: the list shows the confirmed
    // order, and the retry confirms nothing again.
    answer("/m25_new/sale_order_create_invoice/", Json{{"success", false}, {"error_message_mn", "Түр алдаа"}}, 1);
    EXPECT_EQ(runTask(notifier->createInvoiceWithParams(listed(draft), {})), std::nullopt);
    EXPECT_EQ(lastToast(), QStringLiteral("Түр алдаа"));
    EXPECT_EQ(listed(draft).rawState, QStringLiteral("sale"));
    EXPECT_TRUE(runTask(notifier->createInvoiceWithParams(listed(draft), {})).has_value());
    // Counts both calls, since no requests were cleared in between. The second call was given the
    // refreshed row, already in state "sale", and so skipped the confirmation.
    EXPECT_EQ(paramsSentTo("/m25_new/sale_order_confirm/").size(), 1);
    EXPECT_EQ(listed(draft).invoiceCount, 1);

    // Half of an order invoiced, its reply lost after the back-office made it: the list
    // shows the invoice and it goes on to its payment; nothing is invoiced twice.
    const AppointmentRecord sale = seeded(QStringLiteral("S00042"));
    notifier->setSearchText(sale.orderNo);
    ASSERT_TRUE(eventually([&] { return !notifier->state().isLoading && findAppointment(notifier->state(), sale.id); }));
    ASSERT_EQ(listed(sale).invoiceCount, 0);
    // The back-office carries out the request but its reply never arrives, so the notifier cannot
    // tell from the call alone whether an invoice exists and has to read the order again.
    backend.dropRepliesAfterActing(QStringLiteral("/m25_new/sale_order_create_invoice/"));
    backend.clearRequests();
    const std::optional<QList<qint64>> made =
        runTask(notifier->createInvoiceWithParams(listed(sale), {.method = InvoicePaymentMethod::percentage, .percentage = 50}));
    EXPECT_EQ(paramsSentTo("/m25_new/sale_order_create_invoice/").size(), 1);
    ASSERT_EQ(listed(sale).invoiceCount, 1) << "the row shows the invoice the back-office made";
    ASSERT_TRUE(made.has_value());
    // With no reply to take an id from, the id returned is that of the invoice found on the
    // refreshed order.
    EXPECT_EQ(*made, QList<qint64>{listed(sale).invoices.first().id});
    // Half was invoiced, so half is left: an order of 300 would have 150 still open. The 0.01
    // allows for rounding.
    EXPECT_NEAR(listed(sale).uninvoicedAmountValue(), sale.totalAmountValue / 2, 0.01);
    EXPECT_TRUE(notifier->state().processingOrderIds.isEmpty());

    // The reply lost and the order unreadable: the order is read first on the retry, and
    // nothing is asked while it cannot be.
    backend.dropRepliesAfterActing(QStringLiteral("/m25_new/sale_order_create_invoice/"));
    // Two failures make up one whole refresh, the lookup by number and then the first page, so the
    // outcome stays unknown and the order counts as old.
    answer(kListPath, Json{{"success", false}}, 2);
    EXPECT_EQ(runTask(notifier->createInvoiceWithParams(listed(sale), {.method = InvoicePaymentMethod::percentage, .percentage = 50})),
              std::nullopt);
    // Two more failures for the read that the retry makes first. As that read fails too, the retry
    // stops there and sends no invoice request.
    answer(kListPath, Json{{"success", false}}, 2);
    backend.clearRequests();
    EXPECT_EQ(runTask(notifier->createInvoiceWithParams(listed(sale), {.method = InvoicePaymentMethod::percentage, .percentage = 50})),
              std::nullopt);
    EXPECT_TRUE(paramsSentTo("/m25_new/sale_order_create_invoice/").isEmpty()) << "not asked on an order known to be old";
    EXPECT_EQ(lastToast(), QStringLiteral("Нэхэмжлэл үүсгэхэд алдаа гарлаа"));
}
