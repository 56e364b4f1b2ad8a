/*
 * Drives the partner picker dialog against a scripted back-office and checks its paging, retry,
 * search delay, error texts, selection and layout. A test seeds the partner route, opens the
 * picker, waits for the expected number of rows, then scrolls, types or taps. The back-office
 * records the requests, so the picker is judged both by its own state and by what it sent. Seeding
 * comes before opening, because the opened picker asks for its first page by itself. The search
 * delay runs on the test's clock, so typing tests advance it by hand.
 */
#include "create_order_fixture.h"

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>

using namespace zarv;
using namespace zarv::test;

namespace {

using Json = nlohmann::ordered_json;

/// The picker against a back-office whose partner list holds `count` persons ("Хэрэглэгч 1"
/// …), paged as the real one pages them.
class PartnerSelectTest : public CreateOrderFixture {
protected:
    // Filters first and cuts the page afterwards, so offsets count within the matches of the
    // search. The match is a lower-cased substring: "Хэрэглэгч 11" finds 11 and 110 to 119 when
    // 120 are seeded.
    void seedPartners(int count)
    {
        // `count` is captured by value because the handler answers requests long after this call
        // has returned.
        backend.route("POST", QString::fromLatin1(kPartners), [count](const fake::RecordedRequest& request) {
            const Json params = fake::rpcParams(request);
            const QString search = QString::fromStdString(params.value("search", std::string())).toLower();
            Json matching = Json::array();
            for (int i = 1; i <= count; ++i) {
                const QString name = QStringLiteral("Хэрэглэгч %1").arg(i);
                if (search.isEmpty() || name.toLower().contains(search))
                    matching.push_back(Json{{"id", 1000 + i}, {"name", name.toStdString()}, {"ref", QStringLiteral("REF%1").arg(i).toStdString()},
                                            {"phone", "9911"}, {"is_company", false}});
            }
            const qint64 offset = params.value("offset", 0);
            const qint64 limit = params.value("limit", 80);
            Json page = Json::array();
            // With 120 matches, offset 100 and limit 50 this yields the rows at 100 to 119, a
            // short page of 20. An offset past the end yields an empty page.
            for (qint64 i = offset; i < qint64(matching.size()) && i < offset + limit; ++i)
                page.push_back(matching[size_t(i)]);
            // `total` counts all matches, not the rows of this page; the picker's total is checked
            // against it.
            return fake::okReply(Json{{"success", true}, {"partners", page}, {"total", matching.size()}, {"limit", limit}});
        });
    }

    // The content is kept in `picker` for the other helpers, and each tapped customer lands in
    // `picked`. A `selected` customer opens the picker with that choice already made.
    PartnerSelectDialogContent* openPicker(std::optional<Customer> selected = std::nullopt)
    {
        picker = new PartnerSelectDialogContent({.title = QStringLiteral("Харилцагч (хувь хүн)"),
                                                 .subtitle = QStringLiteral("Захиалга үүсгэх харилцагч сонгоно уу"),
                                                 .selectedCustomer = std::move(selected),
                                                 .onSelected = [this](const Customer& c) { picked.append(c); }});
        DialogWindow::settle(kit.dialogs.showCustomDialogBox(picker, QString(), {.handler = std::make_shared<DialogHandler>()}));
        return picker;
    }
    // Waits for exactly `count` customers with both loading flags down, so a picker that ran on to
    // a further page by itself would not pass as loaded(50).
    bool loaded(int count)
    {
        return eventually([&] {
            drain();
            return picker->customers().size() == count && !picker->isLoading() && !picker->isLoadingMore();
        });
    }
    // The first drain lets the layout take in the newest rows, otherwise `maximum()` could still
    // be that of the shorter list. The second delivers what the scroll set off.
    void scrollToEnd()
    {
        drain();
        QScrollBar* bar = picker->list()->verticalScrollBar();
        bar->setValue(bar->maximum());
        drain();
    }
    // A request without an offset shows as -1, so it cannot be mistaken for the first page at 0.
    QList<qint64> offsetsAsked() const
    {
        QList<qint64> offsets;
        for (const fake::RecordedRequest& request : backend.requestsTo(QString::fromLatin1(kPartners)))
            offsets.append(fake::rpcParams(request).value("offset", qint64(-1)));
        return offsets;
    }

    // A QPointer, since the content is a widget shown in a dialog and turns null here once it is
    // destroyed.
    QPointer<PartnerSelectDialogContent> picker;
    QList<Customer> picked;
};

TEST_F(PartnerSelectTest, PagesOfFiftyUntilAllAreLoaded)
{
    seedPartners(120);
    openPicker();
    ASSERT_TRUE(loaded(50));
    EXPECT_EQ(picker->total(), 120);
    const Json first = fake::rpcParams(backend.requestsTo(QString::fromLatin1(kPartners)).front());
    EXPECT_EQ(first["limit"], 50);
    EXPECT_EQ(first["is_company"], false);
    // Holds both when `search` is left out and when it is sent empty.
    EXPECT_FALSE(first.contains("search") && !first["search"].get<std::string>().empty());
    scrollToEnd();
    ASSERT_TRUE(loaded(100));
    scrollToEnd();
    ASSERT_TRUE(loaded(120));
    // All 120 are loaded by now, so this scroll must not ask for offset 120; the list of offsets
    // below would show a fourth entry.
    scrollToEnd();
    settle();
    EXPECT_EQ(offsetsAsked(), (QList<qint64>{0, 50, 100}));
}

TEST_F(PartnerSelectTest, AFailedNextPageIsRetriedOnlyByItsButton)
{
    seedPartners(120);
    openPicker();
    ASSERT_TRUE(loaded(50));
    // The override answers one request only, so the retry further down reaches the seeded route
    // again.
    backend.overrideReply("POST", QString::fromLatin1(kPartners), fake::errorReply(QStringLiteral("down"), 500), 1);
    scrollToEnd();
    ASSERT_TRUE(eventually([&] { return picker->loadMoreFailed(); }));
    drain();
    ASSERT_NE(picker->retryButton(), nullptr);
    EXPECT_EQ(picker->retryButton()->text(), QStringLiteral("Дараагийнхыг дахин татах"));
    const qsizetype asked = backend.requestsTo(QString::fromLatin1(kPartners)).size();
    // The bar is taken to the top first, because setting a scroll bar to the value it already has
    // signals no change and would prove nothing.
    picker->list()->verticalScrollBar()->setValue(0);
    scrollToEnd();
    settle();
    EXPECT_EQ(backend.requestsTo(QString::fromLatin1(kPartners)).size(), asked) << "scrolling sends nothing";
    QTest::mouseClick(picker->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(loaded(100));
}

TEST_F(PartnerSelectTest, FastTypingSendsOneSearchAndOlderRepliesAreDropped)
{
    seedPartners(120);
    openPicker();
    ASSERT_TRUE(loaded(50));
    backend.clearRequests();
    // Each text restarts the wait: 900 ms pass over the three texts, yet no pause reaches the full
    // delay, so nothing is sent.
    for (const char* text : {"Х", "Хэ", "Хэрэглэгч 1"}) {
        picker->searchField()->setText(QString::fromUtf8(text));
        picker->searchField()->settings().onChanged(QString::fromUtf8(text));
        clock.advance(std::chrono::milliseconds(300));
        drain();
    }
    EXPECT_TRUE(backend.requestsTo(QString::fromLatin1(kPartners)).isEmpty());
    // Now 400 ms have passed since the last text, and only that text is searched.
    clock.advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(requestsReach(kPartners, 1));
    ASSERT_TRUE(eventually([&] { return !picker->isLoading(); }));
    EXPECT_EQ(backend.requestsTo(QString::fromLatin1(kPartners)).size(), 1);
    EXPECT_EQ(fake::rpcParams(backend.requestsTo(QString::fromLatin1(kPartners)).front())["search"], "Хэрэглэгч 1");
    EXPECT_EQ(picker->total(), 32) << "1, 10-19, 100-120";

    // Two searches out at once: the reply of the older comes last and is dropped.
    backend.holdReplies(QString::fromLatin1(kPartners));
    picker->searchField()->setText(QStringLiteral("Хэрэглэгч 11"));
    picker->searchField()->settings().onChanged(QStringLiteral("Хэрэглэгч 11"));
    clock.advance(std::chrono::milliseconds(400));
    // The count includes the first search, as the requests were not cleared since; the two held
    // ones are the second and third.
    ASSERT_TRUE(requestsReach(kPartners, 2));
    picker->searchField()->setText(QStringLiteral("Хэрэглэгч 120"));
    picker->searchField()->settings().onChanged(QStringLiteral("Хэрэглэгч 120"));
    clock.advance(std::chrono::milliseconds(400));
    ASSERT_TRUE(requestsReach(kPartners, 3));
    ASSERT_TRUE(eventually([&] { return backend.heldReplies(QString::fromLatin1(kPartners)) == 2; }));
    // Reversed order lets the reply for "Хэрэглэгч 120" out first and the older one last. The
    // older search matches 11 rows and the newer a single one, so the size below tells which reply
    // was kept.
    backend.releaseHeld(QString::fromLatin1(kPartners), fake::FakeBackoffice::Hold::stop, fake::FakeBackoffice::ReleaseOrder::reversed);
    ASSERT_TRUE(eventually([&] { return !picker->isLoading(); }));
    settle();
    drain();
    ASSERT_EQ(picker->customers().size(), 1) << picker->customers().front().name.toStdString();
    EXPECT_EQ(picker->customers().front().name, QStringLiteral("Хэрэглэгч 120"));
}

// Clearing the field to blanks still reloads the list after the delay, but as an unfiltered
// request.
TEST_F(PartnerSelectTest, BlankSearchSendsNoSearch)
{
    seedPartners(3);
    openPicker();
    ASSERT_TRUE(loaded(3));
    backend.clearRequests();
    picker->searchField()->setText(QStringLiteral("   "));
    picker->searchField()->settings().onChanged(QStringLiteral("   "));
    clock.advance(std::chrono::milliseconds(400));
    ASSERT_TRUE(requestsReach(kPartners, 1));
    EXPECT_FALSE(fake::rpcParams(backend.requestsTo(QString::fromLatin1(kPartners)).front()).contains("search")
                 && !fake::rpcParams(backend.requestsTo(QString::fromLatin1(kPartners)).front())["search"].get<std::string>().empty());
}

TEST_F(PartnerSelectTest, ErrorTextsAndTheRetry)
{
    struct Case {
        QString error;
        QString shown;
    };
    // The "Exception:" prefix is cut and the rest shown. When nothing is left after it, or the
    // prefix is missing, the general text stands in.
    for (const Case& c : {Case{QStringLiteral("Exception: Нэр"), QStringLiteral("Нэр")},
                          Case{QStringLiteral("Exception:   "), QStringLiteral("Харилцагчийн мэдээлэл татахад алдаа гарлаа")},
                          Case{QStringLiteral("socket closed"), QStringLiteral("Харилцагчийн мэдээлэл татахад алдаа гарлаа")}}) {
        SCOPED_TRACE(c.error.toStdString());
        EXPECT_EQ(PartnerSelectDialogContent::describeError(c.error), c.shown);
    }
    seedPartners(5);
    backend.overrideReply("POST", QString::fromLatin1(kPartners), fake::Reply::json(QByteArray::fromStdString(Json{{"status_code", "error"}, {"error", "Сервер унтарсан"}}.dump())), 1);
    openPicker();
    ASSERT_TRUE(eventually([&] { return picker->error().has_value(); }));
    drain();
    EXPECT_EQ(*picker->error(), QStringLiteral("Сервер унтарсан"));
    ASSERT_NE(picker->retryButton(), nullptr);
    // A failed first page has its own button text, different from the one for a failed next page.
    EXPECT_EQ(picker->retryButton()->text(), QStringLiteral("Дахин татах"));
    saveScreenshot(kit.window, QStringLiteral("partner_picker_error"));
    QTest::mouseClick(picker->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(loaded(5));
}

TEST_F(PartnerSelectTest, TheChosenPartnerIsMarkedAndATapHandsItBack)
{
    seedPartners(3);
    Customer chosen;
    // The ids seeded are 1000 + i, so "1002" is the second tile; the picker has to match this text
    // against a numeric id in the reply.
    chosen.id = QStringLiteral("1002");
    openPicker(chosen);
    ASSERT_TRUE(loaded(3));
    drain();
    ASSERT_EQ(picker->tiles().size(), 3);
    EXPECT_FALSE(picker->tiles()[0]->property("marked").toBool());
    EXPECT_TRUE(picker->tiles()[1]->property("marked").toBool());
    EXPECT_EQ(customerSelectionDescription(picker->customers()[1]), QStringLiteral("REF2 | 9911 | 1002"));
    saveScreenshot(kit.window, QStringLiteral("partner_picker"));
    QTest::mouseClick(picker->tiles()[2], Qt::LeftButton);
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked.front().name, QStringLiteral("Хэрэглэгч 3"));

    // The name is no part of the description, so a customer with only a name gives the dash.
    Customer bare;
    bare.name = QStringLiteral("Нэргүй");
    EXPECT_EQ(customerSelectionDescription(bare), QStringLiteral("-"));
}

} // namespace

TEST_F(PartnerSelectTest, AFullListScrollsAloneInsideTheDialogAtTheTillsSizes)
{
    // One scroll bar: the list gives up height to the card's room, so the card around it
    // never scrolls as well, and the list still shows more than a row or two.
    seedPartners(120);
    // The route seeded once serves all three rounds, and each round opens a new picker at its own
    // window size.
    for (const QSize window : {QSize(1024, 768), QSize(1280, 800), QSize(1920, 1080)}) {
        SCOPED_TRACE(window.width());
        kit.window.resize(window);
        drain();
        openPicker();
        ASSERT_TRUE(loaded(50));
        drain();
        DialogRoute* route = kit.dialogs.topDialog();
        ASSERT_NE(route, nullptr);
        auto* card = route->findChild<QScrollArea*>(QStringLiteral("dialogScroll"));
        ASSERT_NE(card, nullptr);
        // A maximum of 0 means the card has nothing to scroll, while the list's own bar must have
        // a range.
        EXPECT_EQ(card->verticalScrollBar()->maximum(), 0) << "the card scrolls by " << card->verticalScrollBar()->maximum();
        EXPECT_GT(picker->list()->verticalScrollBar()->maximum(), 0);
        EXPECT_GE(picker->list()->height(), 150);
        EXPECT_LE(picker->list()->height(), 400);
        // Closed before the next size, so that `topDialog()` finds the new picker's route and not
        // this one.
        route->close();
        drain();
    }
}
