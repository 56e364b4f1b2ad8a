// The loan list: which loans count as open, paid or returned, the search and the day groups,
// and the loads against the fake back-office (the two requests, a failed list, detail replies
// that arrive out of order).
#include "loans_fixture.h"

#include "features/loans/domain/loan_list_notifier.h"

using namespace zarv;
using namespace zarv::test;
using Json = nlohmann::ordered_json;

namespace {

// Exercises the loan book on hand-built loans first, then the notifier that fills one from
// back-office replies. The book tests set loans and returnedNumbers directly; the notifier tests
// script replies on the fixture's backend, start a coroutine and read list.state() once it has
// settled. Replies have to be scripted before the load that consumes them, and the coroutines hold
// the notifier by reference, so it must outlive them. loanOf turns a JSON record into the shared
// LoanRef that both the book and selectLoan take.
LoanRef loanOf(Json json)
{
    // LoanPayment::fromJson throws on a record without an account object, so the short literals
    // below get one here. An account passed in by the test is kept.
    if (!json.contains("account"))
        json["account"] = Json{{"key", "120100"}};
    return std::make_shared<LoanPayment>(LoanPayment::fromJson(json));
}

} // namespace

TEST(LoanBookTest, EveryLoanBelongsToOneFilterAndRefundsMarkReturnedNumbers)
{
    LoanBook book;
    // Each route into a filter appears: INV-1 is open by its amount, INV-2 is paid at 0, INV-7 is
    // open by itself but named by a refund, the empty number stays open, and flag 99 is returned
    // without any refund.
    book.loans = {
        loanOf({{"invoice_number", "INV-1"}, {"remaining_amount", 5000}}),
        loanOf({{"invoice_number", "INV-2"}, {"remaining_amount", 0}}),
        loanOf({{"invoice_number", "INV-7"}, {"remaining_amount", 3000}, {"customer_name", "Дорж"}}),
        loanOf({{"invoice_number", ""}, {"remaining_amount", 1000}}),
        loanOf({{"flag", 99}, {"remaining_amount", 1000}}),
    };
    // Entries that name no loan are skipped without an error: an empty reference, a null origin
    // and a bare 5 leave a set of one.
    book.returnedNumbers = returnedInvoiceNumbers(Json{{"data", Json::array({Json{{"origin", " INV-7 "}}, Json{{"reference", ""}}, Json{{"origin", nullptr}}, 5})}});
    EXPECT_EQ(book.returnedNumbers, (QSet<QString>{QStringLiteral("INV-7")}));
    EXPECT_TRUE(book.isReturned(*book.loans[2])) << "a refund's trimmed origin names the loan";
    EXPECT_FALSE(book.isReturned(*book.loans[3])) << "an empty invoice number never matches";
    EXPECT_EQ(book.countFor(LoanFilter::open), 2);
    EXPECT_EQ(book.countFor(LoanFilter::paid), 1);
    EXPECT_EQ(book.countFor(LoanFilter::returned), 2);
    // 2 + 1 + 2 = 5. A loan counted under two filters, or under none, would move the sum off the
    // list size.
    EXPECT_EQ(book.countFor(LoanFilter::open) + book.countFor(LoanFilter::paid) + book.countFor(LoanFilter::returned), book.loans.size());
    EXPECT_EQ(book.visible(LoanFilter::returned, QString()).first(), book.loans[2]);
}

TEST(LoanBookTest, SearchLowerCasesTheQueryAndGroupsRunNewestDayFirst)
{
    LoanBook book;
    book.loans = {
        loanOf({{"customer_name", "abc"}, {"invoice_number", "X-1"}, {"remaining_amount", 100}, {"total_amount", 1500},
                {"invoice_date", "2025-03-01T09:00:00"}}),
        loanOf({{"customer_name", "Дорж"}, {"invoice_number", "Y-2"}, {"remaining_amount", 200}, {"total_amount", 2500.5},
                {"invoice_date", "2025-03-07T10:00:00"}}),
        loanOf({{"customer_name", "Сараа"}, {"invoice_number", "Z-3"}, {"remaining_amount", 300}, {"total_amount", 3000}}),
        loanOf({{"customer_name", "Бат"}, {"invoice_number", "W-4"}, {"remaining_amount", 400}, {"total_amount", 4000},
                {"invoice_date", "2025-03-07T18:00:00"}}),
    };
    // "y-2" finding "Y-2" shows that the stored text is lower-cased as well as the query. The
    // query is not trimmed, so " abc" finds nothing, and an empty query lets all four loans
    // through. Total amount and date are searched as text too.
    const struct {
        const char* query;
        int count;
    } searches[] = {{"ABC", 1}, {"y-2", 1}, {"2500.5", 1}, {"2025-03-07", 2}, {" abc", 0}, {"", 4}};
    for (const auto& s : searches) {
        SCOPED_TRACE(s.query);
        EXPECT_EQ(book.visible(LoanFilter::open, QString::fromUtf8(s.query)).size(), s.count);
    }
    const QList<LoanGroup> groups = book.groups(LoanFilter::open, QString());
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].dateKey, QStringLiteral("2025-03-07"));
    EXPECT_EQ(groups[0].loans, (QList<LoanRef>{book.loans[1], book.loans[3]})) << "load order within a day";
    // 200 + 400; summing the total amounts would give 6500.5.
    EXPECT_EQ(groups[0].sum, 600) << "the remaining amounts under open";
    EXPECT_EQ(groups[1].dateKey, QStringLiteral("2025-03-01"));
    // A loan without an invoice date is kept under "-" and sorts after the dated days.
    EXPECT_EQ(groups[2].dateKey, QStringLiteral("-"));
    EXPECT_EQ(book.groups(LoanFilter::paid, QString()).size(), 0);
}

class LoanListNotifierTest : public LoansFixture {};

TEST_F(LoanListNotifierTest, LoadsLoansAndRefundsTogetherAndSelectsTheFirstOpenLoan)
{
    serveList(Json::array({invoice("L1", "INV-1", 5000), invoice("L2", "INV-7", 3000)}),
              Json::array({Json{{"origin", "INV-7"}}}));
    serveDetails(Json::array({invoice("L1", "INV-1", 5000)}));
    // Holding both replies lets the test count the requests in flight. A notifier that awaited the
    // list before asking for refunds would stay at one held reply and run into the timeout.
    backend.holdReplies(QString::fromLatin1(kListPath));
    LoanListNotifier list;
    std::optional<bool> ended;
    // The lambda captures nothing because a coroutine reaches captures through the lambda object,
    // and this one is a temporary that dies with the statement. The notifier and the flag go in as
    // parameters instead.
    auto loading = [](LoanListNotifier& l, std::optional<bool>& done) -> QCoro::Task<> {
        co_await l.fetchLoanList();
        done = true;
    }(list, ended);
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.heldReplies(QString::fromLatin1(kListPath)) == 2; }, 5000))
        << "the refund lookup leaves before the loan list has answered";
    backend.releaseHeld(QString::fromLatin1(kListPath));
    // A false detailLoading alone would not tell a loaded detail from one that was never
    // requested, so the detail itself is awaited too.
    ASSERT_TRUE(runUntil([&] { return ended.has_value() && !list.state().detailLoading && list.state().detail; }));

    const QList<fake::RecordedRequest> sent = backend.requestsTo(QString::fromLatin1(kListPath));
    // Both requests share one path; the invoice type in their header tells them apart, and the
    // loan list is sent first.
    EXPECT_EQ(fake::hdrOf(sent[0])["invoice_type"], "in_invoice");
    EXPECT_EQ(fake::hdrOf(sent[1])["invoice_type"], "in_refund");
    EXPECT_EQ(fake::hdrOf(sent[0])["location_id"], "12");
    EXPECT_EQ(list.state().book.countFor(LoanFilter::open), 1);
    EXPECT_EQ(list.state().book.countFor(LoanFilter::returned), 1);
    EXPECT_EQ(list.state().detail->pk, QStringLiteral("L1"));
    EXPECT_EQ(list.state().returnCode, QStringLiteral("RC1"));
    EXPECT_EQ(list.state().billNo, QStringLiteral("B01-0042"));
}

TEST_F(LoanListNotifierTest, AFailedOrUnreadableListIsAnErrorNotAnEmptyList)
{
    LoanListNotifier list;
    backend.overrideReply("POST", QString::fromLatin1(kListPath), fake::errorReply(QStringLiteral("Сервер завгүй"), 500, "500"));
    runWithClock([](LoanListNotifier& l) -> QCoro::Task<bool> {
        co_await l.fetchLoanList();
        co_return true;
    }(list));
    ASSERT_TRUE(list.state().listError);
    EXPECT_TRUE(list.state().listError->startsWith(QStringLiteral("Жагсаалт татахад алдаа гарлаа: "))) << list.state().listError->toStdString();
    EXPECT_FALSE(list.state().listLoading);

    // Takes the scripted 500 away so that the second load on the same notifier gets the served
    // list.
    backend.clearOverrides();
    serveList(Json::array({Json{{"pk", "L1"}}})); // no "account"
    runWithClock([](LoanListNotifier& l) -> QCoro::Task<bool> {
        co_await l.fetchLoanList();
        co_return true;
    }(list));
    ASSERT_TRUE(list.state().listError);
    // The word "account" does not occur in the first failure's text, so this error must come from
    // the second load.
    EXPECT_TRUE(list.state().listError->contains(QStringLiteral("account")));
}

TEST_F(LoanListNotifierTest, AnEarlierDetailReplyNeverReplacesTheLastSelection)
{
    const Json first = invoice("L1", "INV-1", 5000);
    const Json second = invoice("L2", "INV-2", 3000);
    // The first selection's reply comes late, after the second one's.
    backend.route("POST", QString::fromLatin1(kDetailPath), [first, second](const fake::RecordedRequest& request) {
        const bool isFirst = fake::hdrOf(request).value("invoice_id", "") == "L1";
        fake::Reply reply = fake::okReply(Json{{"invoice", isFirst ? first : second}, {"transaction", {{"return_code", isFirst ? "RC1" : "RC2"}}}});
        if (isFirst)
            reply.delay = std::chrono::milliseconds(400);
        return reply;
    });
    LoanListNotifier list;
    std::optional<bool> firstDone;
    std::optional<bool> secondDone;
    // The loan is taken by value, so the coroutine keeps its own reference after the temporary
    // from loanOf is gone.
    const auto select = [](LoanListNotifier& l, LoanRef loan) -> QCoro::Task<bool> {
        co_await l.selectLoan(loan);
        co_return true;
    };
    auto a = keepResult(select(list, loanOf(first)), firstDone);
    // The second selection starts after the first request has reached the backend, which fixes the
    // order in which the two leave.
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.requestsTo(QString::fromLatin1(kDetailPath)).size() == 1; }, 5000));
    auto b = keepResult(select(list, loanOf(second)), secondDone);
    // Waits for both selections, the delayed one included. Checking after the second alone would
    // pass even if the late L1 reply overwrote L2 afterwards.
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstDone && secondDone; }, 10000));
    ASSERT_TRUE(list.state().detail);
    EXPECT_EQ(list.state().detail->pk, QStringLiteral("L2"));
    EXPECT_EQ(list.state().returnCode, QStringLiteral("RC2"));
    EXPECT_EQ(list.state().selected->pk, QStringLiteral("L2"));
    EXPECT_FALSE(list.state().detailLoading);
}
