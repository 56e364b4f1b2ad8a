// The gift-card records, the repository against the fake back-office and the list's load,
// search and expansion.
#include "gift_cards_fixture.h"

#include "foundation/log/log_service.h"

#include <gtest/gtest.h>

namespace zarv::test {
namespace {

using Json = nlohmann::ordered_json;

// A refused record is reported here and replaced by a default one, so the caller's own
// expectations still run and value() is read only after success.
GiftCardRecord readCard(const char* json)
{
    auto read = GiftCardRecord::fromJson(Json::parse(json));
    EXPECT_TRUE(read.ok());
    return read.ok() ? read.value() : GiftCardRecord{};
}

TEST(GiftCardRecordTest, ValuesOfTheWrongKindAreCoercedNotRefused)
{
    // Coercion is not the same for every field: the id 7.0 is a fraction type and gives 0, while
    // the text "4" gives programme id 4. The text "true" does not make a card active, and blank
    // text, the text "null" and false all count as missing, shown as "-" or held as no date.
    const GiftCardRecord odd = readCard(R"({"id": 7.0, "points": "12.5", "active": "true", "expiration_date": "  ",
                                            "code": "", "partner_name": "null", "program_name": false, "program_id": "4"})");
    EXPECT_EQ(odd.id, 0);
    EXPECT_DOUBLE_EQ(odd.points, 12.5);
    EXPECT_FALSE(odd.active);
    EXPECT_EQ(odd.expirationDate, std::nullopt);
    EXPECT_EQ(odd.code, "-");
    EXPECT_EQ(odd.partnerName, "-");
    EXPECT_EQ(odd.programName, "-");
    EXPECT_EQ(odd.programId, 4);

    // The number 1234 becomes the code "1234", points that are no number fall back to 0, and the
    // blanks around the date and the holder are trimmed.
    const GiftCardRecord plain = readCard(R"({"id": 9, "code": 1234, "points": "abc", "active": true,
                                              "expiration_date": " 2025-03-08 ", "partner_name": "  Бат  "})");
    EXPECT_EQ(plain.id, 9);
    EXPECT_EQ(plain.code, "1234");
    EXPECT_DOUBLE_EQ(plain.points, 0);
    EXPECT_TRUE(plain.active);
    EXPECT_EQ(plain.expirationDate, QStringLiteral("2025-03-08"));
    EXPECT_EQ(plain.partnerName, QStringLiteral("Бат"));
    EXPECT_EQ(plain.programName, "-"); // missing
    EXPECT_EQ(plain.formattedPoints(), QStringLiteral("0.00₮"));

    // Programmes follow the same rules as cards: an id given as text is read and an empty name
    // becomes "-".
    auto program = GiftCardProgram::fromJson(Json::parse(R"({"id": "3", "name": ""})"));
    ASSERT_TRUE(program.ok());
    EXPECT_EQ(program.value().id, 3);
    EXPECT_EQ(program.value().name, "-");
}

TEST(GiftCardRecordTest, ExpiryFollowsTheInjectedClock)
{
    // Time stands still at 10:00:00 on 7 March 2025. The clock is declared before its installer,
    // so the installer is destroyed first and never refers to a dead clock.
    ManualClock clock(DateTime::local(2025, 3, 7, 10, 0, 0));
    ScopedClock installed(clock);
    struct Case {
        const char* expires;
        bool expired;
    };
    // A date without a time counts from its midnight, so a card dated 2025-03-07 has already
    // expired at 10:00 that day. With a time, 09:59:59 is past and 10:00:01 is still one second
    // ahead, whether a T or a blank separates the parts. Text that is no date never expires a
    // card.
    const Case cases[] = {
        {"2025-03-06", true},          {"2025-03-07", true},          {"2025-03-07T09:59:59", true},
        {"2025-03-07 10:00:01", false}, {"2025-03-08", false},        {"not-a-date", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expires);
        GiftCardRecord card;
        // The empty case leaves the optional unset, so it tests a card with no date at all and not
        // one holding empty text.
        if (*c.expires)
            card.expirationDate = QString::fromUtf8(c.expires);
        EXPECT_EQ(card.isExpired(), c.expired);
    }
    GiftCardRecord rich;
    // Thousands are grouped and two decimals are always written, so 1234567.5 gains a trailing
    // zero.
    rich.points = 1234567.5;
    EXPECT_EQ(rich.formattedPoints(), QStringLiteral("1,234,567.50₮"));
}

TEST(GiftCardRepositoryTest, PayloadIsTheRetOrTheParsedBody)
{
    // A ret already parsed into the response is returned as it is, and the body is not needed.
    GenericResponse withRet;
    withRet.ret = Json{{"programs", Json::array()}};
    EXPECT_EQ(GiftCardRepository::extractPayload(withRet), withRet.ret);

    // With no parsed ret, an object under "ret" in the body is taken out, and its sibling "x" is
    // dropped.
    GenericResponse bodyRet;
    bodyRet.body = QStringLiteral(R"({"ret": {"cards": [1]}, "x": 1})");
    EXPECT_EQ(GiftCardRepository::extractPayload(bodyRet), Json::parse(R"({"cards": [1]})"));

    GenericResponse bodyOnly;
    // Here "ret" is the number 5 and not an object, so it cannot be the payload and the whole body
    // is returned with it.
    bodyOnly.body = QStringLiteral(R"({"cards": [], "ret": 5})");
    EXPECT_EQ(GiftCardRepository::extractPayload(bodyOnly), Json::parse(R"({"cards": [], "ret": 5})"));

    // An array, invalid JSON and an empty body all give an empty object, so the result is an
    // object even when nothing usable arrived.
    for (const char* body : {"[1, 2]", "not json", ""}) {
        GenericResponse none;
        none.body = QString::fromUtf8(body);
        EXPECT_EQ(GiftCardRepository::extractPayload(none), Json::object()) << body;
    }
}

using GiftCardListTest = GiftCardsFixture;

TEST_F(GiftCardListTest, LoadsProgrammesThenTheirCardsWithCompanyAndBranch)
{
    serveTwoProgrammes();
    load();
    const GiftCardListState& s = list->state();
    EXPECT_FALSE(s.isLoading);
    ASSERT_EQ(s.programs.size(), 2);
    EXPECT_EQ(codes(s.allCards), (QStringList{"GC-1", "GC-2", "GC-3"}));

    // One request fetches the programmes and then each programme gets a card request of its own: 1
    // and 2 for the two served here.
    const auto programs = backend.requestsTo(QString::fromLatin1(kProgramsPath));
    const auto cards = backend.requestsTo(QString::fromLatin1(kCardsPath));
    ASSERT_EQ(programs.size(), 1);
    ASSERT_EQ(cards.size(), 2);
    const Json params = fake::rpcParams(programs[0]);
    EXPECT_EQ(params["company_id"], 2);
    EXPECT_EQ(params["brc"], "B01");
    QList<qint64> asked;
    for (const auto& request : cards) {
        const Json p = fake::rpcParams(request);
        EXPECT_EQ(p["company_id"], 2);
        EXPECT_EQ(p["brc"], "B01");
        asked.append(p["program_id"].get<qint64>());
    }
    // Card requests overlap, so the back-office may see them in either order. Only the set of
    // programme ids is compared, hence the sort.
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (QList<qint64>{1, 2}));
}

// Each case sets the search on the same list, so it also shows that a new search replaces the
// programmes opened by the one before.
TEST_F(GiftCardListTest, SearchExpandsTheProgrammesOfMatchingCards)
{
    serveTwoProgrammes();
    load();
    struct Case {
        const char* name;
        QString search;
        QList<qint64> listed;
        QSet<qint64> expanded;
        QStringList firstProgrammeCards;
    };
    // A holder match keeps only that card, whereas a match on the programme name carried by the
    // cards keeps both. For "gc-3" only programme 2 is listed, so programme 1 yields no cards.
    // Blank text filters nothing and opens nothing, although the state keeps it exactly as typed.
    const Case cases[] = {
        {"a holder", "abc", {1}, {1}, {"GC-1"}},
        {"blanks only", "   ", {1, 2}, {}, {"GC-1", "GC-2"}},
        {"cleared", "", {1, 2}, {}, {"GC-1", "GC-2"}},
        {"nothing", "zzz", {}, {}, {}},
        {"a code in another case", "gc-3", {2}, {2}, {}},
        {"the cards' programme name", "ЗУН", {1}, {1}, {"GC-1", "GC-2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list->setSearchText(c.search);
        EXPECT_EQ(list->state().searchText, c.search);
        QList<qint64> listed;
        for (const GiftCardProgramGroup& g : programGroups(list->state())) {
            listed.append(g.programId);
            // The count covers all the programme's cards and not the matching ones: "abc" leaves
            // one card to show, yet the count stays 2.
            if (g.programId == 1) {
                EXPECT_EQ(g.cardCount, 2);
            }
        }
        EXPECT_EQ(listed, c.listed);
        EXPECT_EQ(list->state().expandedProgramIds, c.expanded);
        EXPECT_EQ(codes(cardsForProgram(list->state(), 1)), c.firstProgrammeCards);
    }
}

TEST_F(GiftCardListTest, TheSearchReadsTheCardsOfTheLatestLoad)
{
    serveTwoProgrammes();
    load();
    // The search stays set across the next load, so the results below change only because the
    // cards did.
    list->setSearchText(QStringLiteral("abc"));
    EXPECT_EQ(codes(cardsForProgram(list->state(), 1)), (QStringList{"GC-1"}));
    // The holders swap and a card moves to the other programme.
    serve(Json::array({Json{{"id", 1}, {"name", "Зуны карт"}}, Json{{"id", 2}, {"name", "Өвлийн карт"}}}),
          Json::array({card(11, "GC-1", 1, "Зуны карт", "Бат"), card(12, "GC-2", 1, "Зуны карт", "ABC Trade"),
                       card(21, "GC-3", 2, "Өвлийн карт", "Дорж"), card(13, "GC-4", 2, "Өвлийн карт", "abc")}));
    load();
    // "abc" now finds GC-2 through its new holder and no longer GC-1. An index left from the first
    // load would still answer GC-1.
    EXPECT_EQ(codes(cardsForProgram(list->state(), 1)), (QStringList{"GC-2"}));
    EXPECT_EQ(codes(cardsForProgram(list->state(), 2)), (QStringList{"GC-4"}));
    EXPECT_EQ(giftCardById(list->state(), 11)->partnerName, QStringLiteral("Бат"));
    EXPECT_EQ(giftCardById(list->state(), 13)->programId, 2);
    // Both programmes now hold a match, "ABC Trade" in the first and "abc" in the second, so both
    // open, whatever the case of the search.
    list->setSearchText(QStringLiteral("ABC"));
    EXPECT_EQ(list->state().expandedProgramIds, (QSet<qint64>{1, 2}));
    // Each read uses the index made with the cards rather than making one.
    list->toggleProgram(1);
    EXPECT_TRUE(list->state().isIndexed());
}

/// A list whose state a test sets directly.
class SettableList : public GiftCardListNotifier {
public:
    // The base gets a null pointer, so these tests only set the state and search it and never
    // start a load. The using line below makes setState callable from a test.
    SettableList() : GiftCardListNotifier(nullptr) {}
    using GiftCardListNotifier::setState;
};

TEST(GiftCardListStateTest, CardsWrittenWithoutSetCardsAreStillReadRight)
{
    // setCards indexes this starting state. The cases then write to allCards directly, which
    // leaves the index describing cards that are no longer there.
    GiftCardListState loaded;
    loaded.programs = {GiftCardProgram{.id = 1, .name = "Зуны карт"}};
    GiftCardRecord first;
    first.id = 11;
    first.code = "GC-1";
    first.programId = 1;
    first.partnerName = "Бат";
    loaded.setCards({first});

    struct Case {
        const char* name;
        std::function<void(GiftCardListState&)> write;
    };
    const Case cases[] = {
        {"a field changed in place", [](GiftCardListState& s) { s.allCards[0].code = "NEW-1"; }},
        {"a card added", [](GiftCardListState& s) {
             // The copy keeps programme 1 and the holder, and differs from the first card only in
             // its id and code.
             GiftCardRecord added = s.allCards[0];
             added.id = 12;
             added.code = "NEW-2";
             s.allCards.append(added);
         }},
        {"the list replaced", [](GiftCardListState& s) {
             GiftCardRecord other = s.allCards[0];
             other.code = "NEW-3";
             s.allCards = {other};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettableList list;
        // Each case changes its own copy, so no write carries over into the next one.
        GiftCardListState next = loaded;
        c.write(next);
        list.setState(next);
        // The state must notice that its cards are not the indexed ones, whether a field, the
        // length or the whole list changed.
        EXPECT_FALSE(list.state().isIndexed());
        // "new" appears in none of the original texts, so a match can come only from the cards as
        // they are now.
        list.setSearchText(QStringLiteral("new"));
        EXPECT_EQ(list.state().expandedProgramIds, (QSet<qint64>{1}));
        ASSERT_EQ(programGroups(list.state()).size(), 1);
        const QList<GiftCardRecord> shown = cardsForProgram(list.state(), 1);
        // One card shows in every case. Where a card was added there are two, but GC-1 does not
        // contain "new" and is filtered out.
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].code.startsWith("NEW"));
        // Lookup by id must agree with the search. The shown card has id 12 in the added case and
        // keeps id 11 in the other two.
        EXPECT_EQ(giftCardById(list.state(), shown[0].id)->code, shown[0].code);
    }
}

TEST_F(GiftCardListTest, ToggleAndProgrammesWithoutCards)
{
    serve(Json::array({Json{{"id", 1}, {"name", "Зуны карт"}}, Json{{"id", 5}, {"name", "Хоосон"}}}),
          Json::array({card(11, "GC-1", 1, "Зуны карт", "Бат")}));
    load();
    const QList<GiftCardProgramGroup> groups = programGroups(list->state());
    ASSERT_EQ(groups.size(), 2);
    // A programme without cards still gets a group, with a count of 0, and takes its place after
    // the programme that has one.
    EXPECT_EQ(groups[1], (GiftCardProgramGroup{.programId = 5, .programName = "Хоосон", .cardCount = 0}));
    // Programme 5 is toggled twice and ends closed, while programme 1 is toggled once and stays
    // open.
    list->toggleProgram(5);
    list->toggleProgram(1);
    list->toggleProgram(5);
    EXPECT_EQ(list->state().expandedProgramIds, (QSet<qint64>{1}));
    list->setSearchText(QStringLiteral("хоос"));
    // "хоос" matches the name of programme 5 only. The search also drops programme 1 from the open
    // ones, though a tap had opened it.
    ASSERT_EQ(programGroups(list->state()).size(), 1);
    EXPECT_TRUE(list->state().expandedProgramIds.isEmpty()); // a name match alone opens nothing

    EXPECT_EQ(giftCardById(list->state(), 11)->code, "GC-1");
    EXPECT_EQ(giftCardById(list->state(), 99), std::nullopt);
}

TEST_F(GiftCardListTest, NoProgrammesAsksForNoCards)
{
    serve(Json::array(), Json::array());
    load();
    EXPECT_TRUE(programGroups(list->state()).isEmpty());
    EXPECT_TRUE(backend.requestsTo(QString::fromLatin1(kCardsPath)).isEmpty());
}

TEST_F(GiftCardListTest, AMalformedOrFailedCardListEmptiesBothLists)
{
    struct Case {
        const char* name;
        Json cardsPayload;
        bool toast;
    };
    // An entry that is no object fails the whole load, even beside a good one, and takes the
    // programmes with it. A reply that has no "cards" key is not a failure: the programmes stay
    // and no toast appears.
    const Case cases[] = {
        {"a number among the cards", Json{{"cards", Json::array({Json{{"id", 1}}, 5})}}, true},
        {"a text among the cards", Json{{"cards", Json::array({"x"})}}, true},
        {"no list", Json{{"success", false}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serveTwoProgrammes();
        load();
        // Every case starts from a good load of three cards, so the empty lists checked later must
        // come from the second load.
        ASSERT_EQ(list->state().allCards.size(), 3);
        list->setSearchText(QStringLiteral("abc"));
        const Json payload = c.cardsPayload;
        backend.route("POST", QString::fromLatin1(kCardsPath), [payload](const fake::RecordedRequest&) { return fake::okReply(payload); });
        // Toasts of the previous case are removed, otherwise the third case would find the failure
        // message of the second.
        for (QWidget* t : kit.toasts.activeToasts())
            delete t;
        load();
        EXPECT_FALSE(list->state().isLoading);
        if (c.toast) {
            EXPECT_TRUE(list->state().programs.isEmpty());
            EXPECT_TRUE(list->state().allCards.isEmpty());
            EXPECT_TRUE(kit.toastMessages().contains(GiftCardListNotifier::loadFailedMessage()));
        } else {
            EXPECT_EQ(list->state().programs.size(), 2); // a reply without a list is an empty list
            EXPECT_TRUE(list->state().allCards.isEmpty());
            EXPECT_FALSE(kit.toastMessages().contains(GiftCardListNotifier::loadFailedMessage()));
        }
        EXPECT_EQ(list->state().searchText, "abc"); // kept through the failure
    }
}

TEST_F(GiftCardListTest, CardsJoinInProgrammeOrderWhateverOrderTheyAnswerIn)
{
    Json programs = Json::array();
    Json cards = Json::array();
    // Nine programmes exceed the limit of six requests at once, so the load needs more than one
    // round. Programme p has the cards Cp0 and Cp1, for example C30 and C31.
    for (int p = 1; p <= 9; ++p) {
        programs.push_back(Json{{"id", p}, {"name", "P" + std::to_string(p)}});
        for (int k = 0; k < 2; ++k)
            cards.push_back(card(p * 10 + k, ("C" + std::to_string(p * 10 + k)).c_str(), p, "P", "H"));
    }
    serve(programs, cards);
    backend.holdReplies(QString::fromLatin1(kCardsPath));
    auto loading = list->loadCards();
    // At most six card requests are out at once; answering them in reverse frees the rest.
    ASSERT_TRUE(waitForRequests(backend, 1 + GiftCardListNotifier::kMaxCardRequests));
    drain();
    EXPECT_EQ(backend.heldReplies(QString::fromLatin1(kCardsPath)), GiftCardListNotifier::kMaxCardRequests);
    EXPECT_TRUE(list->state().isLoading);
    // Replies stay on hold after each release, so the later card requests are caught as well and
    // the limit is checked in every round.
    while (!loading.isReady()) {
        backend.releaseHeld(QString::fromLatin1(kCardsPath), fake::FakeBackoffice::Hold::keep,
                            fake::FakeBackoffice::ReleaseOrder::reversed);
        QTest::qWait(20);
        EXPECT_LE(backend.heldReplies(QString::fromLatin1(kCardsPath)), GiftCardListNotifier::kMaxCardRequests);
    }
    runTask(std::move(loading));
    QStringList expected;
    for (int p = 1; p <= 9; ++p)
        expected << QStringLiteral("C%1").arg(p * 10) << QStringLiteral("C%1").arg(p * 10 + 1);
    // The cards run from C10 to C91 although the replies were released in reverse, so they are
    // joined by programme and not by arrival.
    EXPECT_EQ(codes(list->state().allCards), expected);
    EXPECT_EQ(backend.requestsTo(QString::fromLatin1(kCardsPath)).size(), 9);
}

TEST_F(GiftCardListTest, TheNewestLoadWins)
{
    serveTwoProgrammes();
    // The first request finds both programmes, the second only programme 2.
    auto calls = std::make_shared<int>(0);
    backend.route("POST", QString::fromLatin1(kProgramsPath), [calls](const fake::RecordedRequest&) {
        Json programs = Json::array({Json{{"id", 2}, {"name", "Өвлийн карт"}}});
        if ((*calls)++ == 0)
            programs.insert(programs.begin(), Json{{"id", 1}, {"name", "Зуны карт"}});
        return fake::okReply(Json{{"programs", programs}});
    });
    backend.holdReplies(QString::fromLatin1(kProgramsPath));
    auto older = list->loadCards();
    ASSERT_TRUE(waitForRequests(backend, 1));
    auto newer = list->loadCards();
    ASSERT_TRUE(waitForRequests(backend, 2));
    // The newer load is answered first and the older one last, which is the order in which a late
    // reply could overwrite fresh cards.
    backend.releaseHeld(QString::fromLatin1(kProgramsPath), fake::FakeBackoffice::Hold::stop,
                        fake::FakeBackoffice::ReleaseOrder::reversed);
    runTask(std::move(newer));
    runTask(std::move(older));
    // GC-3 alone is the result of the newer load. Had the older one been applied, GC-1 and GC-2
    // would be here too.
    EXPECT_EQ(codes(list->state().allCards), (QStringList{"GC-3"}));
    EXPECT_EQ(list->state().programs.size(), 1);
    EXPECT_FALSE(list->state().isLoading);
}

TEST_F(GiftCardListTest, InvalidateStartsAfreshAndDropsALoadUnderWay)
{
    serveTwoProgrammes();
    load();
    list->setSearchText(QStringLiteral("abc"));
    backend.holdReplies(QString::fromLatin1(kProgramsPath));
    auto running = list->loadCards();
    // The finished load made three requests, so the fourth is the programme request of the load
    // now held.
    ASSERT_TRUE(waitForRequests(backend, 4));
    list->invalidate();
    // The state equals a default one, so the search text goes as well as the programmes, the cards
    // and the loading flag.
    EXPECT_EQ(list->state(), GiftCardListState{});
    backend.releaseHeld(QString::fromLatin1(kProgramsPath));
    runTask(std::move(running));
    // The dropped load runs to its end after its reply is released, but must not write into the
    // fresh state.
    EXPECT_EQ(list->state(), GiftCardListState{});
    backend.clearRequests();
    list->ensureLoaded();
    // After the invalidation a load is due again: one request for the programmes and two for their
    // cards.
    ASSERT_TRUE(waitForRequests(backend, 3));
    drain();
    list->ensureLoaded(); // loaded once: nothing more
    // The short wait gives an unwanted second load time to send something before the requests are
    // counted.
    QTest::qWait(50);
    EXPECT_EQ(backend.requests().size(), 3);
    EXPECT_EQ(list->state().allCards.size(), 3);
}

} // namespace
} // namespace zarv::test
