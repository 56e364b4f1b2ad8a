// The gift-card tab as a user sees it: the gate, the list with its search, programme cards,
// rows and refresh, and the tab's registration with its invalidation hooks.
#include "gift_cards_fixture.h"

#include "features/authentication/authentication_feature.h"
#include "features/gift_cards/gift_cards_feature.h"
#include "features/gift_cards/presentation/gift_card_list_screen.h"
#include "features/gift_cards/presentation/gift_card_table.h"
#include "features/gift_cards/presentation/gift_card_wrapper_screen.h"
#include "features/home/home_feature.h"
#include "kit/controls/qir_search_bar.h"

#include "support/screenshot.h"

#include <QBrush>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

namespace zarv::test {
namespace {

// Puts the wrapper screen into the kit's window and reads back what its widgets show, while the
// fixture's list and fake back-office supply the data. A test usually serves replies, signs in,
// calls showTab and then loaded, since showTab does not wait for the load.
class GiftCardScreensTest : public GiftCardsFixture {
protected:
    GiftCardWrapperScreen* showTab()
    {
        auto* tab = kit.place(new GiftCardWrapperScreen(scope), QSize(1200, 680));
        settle();
        drain();
        return tab;
    }
    /// Waits for the load to end.
    void loaded()
    {
        // A list that has not begun to load is not loading either, so at least one recorded
        // request is required as well. Requests from an earlier load satisfy this too; clear them
        // first when waiting for a new one.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !list->state().isLoading && !backend.requests().isEmpty(); }, 5000));
        drain();
    }
    static QStringList visibleTexts(QWidget* in, const QString& name)
    {
        QStringList out;
        // Visibility is judged relative to the given widget, so a label counts unless it or a
        // parent below that widget is hidden.
        for (QLabel* label : in->findChildren<QLabel*>(name))
            if (label->isVisibleTo(in))
                out.append(label->text());
        return out;
    }
    static GiftCardProgramGroupWidget* group(GiftCardListScreen* screen, qint64 id)
    {
        // Returns null when the programme is not listed, for example because the search filtered
        // it out, so callers check it before use.
        for (GiftCardProgramGroupWidget* g : screen->groups())
            if (g->group().programId == id)
                return g;
        return nullptr;
    }
    static QStringList shownProgrammes(GiftCardListScreen* screen)
    {
        QStringList out;
        for (GiftCardProgramGroupWidget* g : screen->groups())
            out.append(g->group().programName);
        return out;
    }
    /// The texts of one column of the programme's table, as its shown rows paint them.
    static QStringList columnTexts(GiftCardProgramGroupWidget* g, GiftCardColumns::Column column)
    {
        QStringList out;
        GiftCardTable* table = g->table();
        // A closed programme may have no table or a hidden one; both give an empty list, the same
        // as a table with no rows to show.
        if (!table || !table->isVisibleTo(g))
            return out;
        for (int row = 0; row < table->rowCount(); ++row)
            if (!table->isRowHidden(row))
                out.append(table->text(row, column));
        return out;
    }
    static QStringList rowCodes(GiftCardProgramGroupWidget* g) { return columnTexts(g, GiftCardColumns::code); }
    /// A tap in the middle of a cell of the programme's table.
    static void tapCell(GiftCardTable* table, int row, GiftCardColumns::Column column)
    {
        // Item views take their mouse events on the viewport, and visualRect gives positions in
        // the viewport's coordinates, so the click has to go there and not to the table itself.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->cards()->index(row, column)).center());
    }
};

TEST_F(GiftCardScreensTest, OnlyAManagerInAnyCaseMayView)
{
    for (const char* level : {"manager", "MANAGER", "Manager"})
        EXPECT_TRUE(GiftCardWrapperScreen::canViewGiftCards(QString::fromLatin1(level))) << level;
    // Case is ignored but blanks are not, so " manager" is refused, and so is a user with no level
    // at all.
    for (const char* level : {"cashier", "server", "", " manager"})
        EXPECT_FALSE(GiftCardWrapperScreen::canViewGiftCards(QString::fromLatin1(level))) << level;
    EXPECT_FALSE(GiftCardWrapperScreen::canViewGiftCards(std::nullopt));
}

TEST_F(GiftCardScreensTest, OthersSeeTheLockAndNothingIsFetchedUntilAManagerSignsIn)
{
    serveTwoProgrammes();
    for (const char* level : {"cashier", "server", ""}) {
        SCOPED_TRACE(level);
        signIn(QString::fromLatin1(level));
        GiftCardWrapperScreen* tab = showTab();
        ASSERT_NE(tab->lockedView(), nullptr);
        // The list screen is not merely covered by the lock: it does not exist, so there is no
        // table with balances behind it.
        EXPECT_EQ(tab->listScreen(), nullptr);
        EXPECT_EQ(labelText(tab, QStringLiteral("giftCardLockedMessage")), QStringLiteral("Ахлах хөтөч харах боломжтой."));
        EXPECT_TRUE(tab->findChildren<GiftCardTable*>().isEmpty());
        // Each tab is removed before the next level signs in, so every level is tested on a newly
        // built one.
        delete tab;
    }
    // With nobody signed in the lock shows as well, just as for the levels above.
    signOut();
    GiftCardWrapperScreen* tab = showTab();
    ASSERT_NE(tab->lockedView(), nullptr);
    saveScreenshot(*tab, QStringLiteral("gift_cards_locked"));
    // The lock takes the pointer: a click goes nowhere.
    QTest::mouseClick(tab->lockedView(), Qt::LeftButton, {}, QPoint(100, 100));
    settle();
    // The count covers the whole test so far: three locked tabs, the one without a user and the
    // click on the lock.
    EXPECT_TRUE(backend.requests().isEmpty());

    // The tab is already on show and is not rebuilt by the test. The sign-in itself swaps the lock
    // for the list and starts the load.
    signIn(QStringLiteral("MANAGER"));
    loaded();
    ASSERT_NE(tab->listScreen(), nullptr);
    EXPECT_EQ(tab->lockedView(), nullptr);
    EXPECT_EQ(shownProgrammes(tab->listScreen()), (QStringList{"Зуны карт", "Өвлийн карт"}));

    // The manager signs out: the balances go with the list.
    signIn(QStringLiteral("cashier"));
    EXPECT_EQ(tab->listScreen(), nullptr);
    EXPECT_TRUE(tab->findChildren<GiftCardTable*>().isEmpty());
}

TEST_F(GiftCardScreensTest, SearchOpensTheMatchingProgrammeWithItsRows)
{
    serveTwoProgrammes();
    signIn(QStringLiteral("manager"));
    GiftCardWrapperScreen* tab = showTab();
    loaded();
    GiftCardListScreen* screen = tab->listScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->searchBar()->lineEdit()->placeholderText(), QStringLiteral("Код / Ангилал / Харилцагч хайх"));
    EXPECT_EQ(labelText(screen, QStringLiteral("giftCardTitle")), QStringLiteral("Бэлгийн карт"));

    // Typing goes through the real line edit, so this covers the path from the field to the list's
    // state and back to the groups on screen.
    typeText(screen->searchBar()->lineEdit(), QStringLiteral("abc"));
    drain();
    EXPECT_EQ(shownProgrammes(screen), (QStringList{"Зуны карт"}));
    GiftCardProgramGroupWidget* summer = group(screen, 1);
    ASSERT_NE(summer, nullptr);
    EXPECT_TRUE(summer->isExpanded());
    // The badge keeps the programme's full count of 2 while the search leaves a single row.
    EXPECT_EQ(summer->badge()->text(), QStringLiteral("2 карт"));
    EXPECT_EQ(rowCodes(summer), (QStringList{"GC-1"}));
    EXPECT_EQ(columnTexts(summer, GiftCardColumns::partner), (QStringList{"ABC Trade"}));

    // The field is emptied first so that "zzz" is searched on its own and not behind "abc".
    screen->searchBar()->lineEdit()->clear();
    typeText(screen->searchBar()->lineEdit(), QStringLiteral("zzz"));
    drain();
    EXPECT_TRUE(screen->groups().isEmpty());
    EXPECT_EQ(visibleTexts(screen, QStringLiteral("giftCardEmpty")), (QStringList{GiftCardListScreen::emptyText()}));

    // Clearing the search lists both programmes again and leaves them closed, so the one that
    // "abc" had opened does not stay open.
    QTest::mouseClick(screen->searchBar()->clearButton(), Qt::LeftButton);
    drain();
    EXPECT_EQ(list->state().searchText, QString());
    EXPECT_EQ(shownProgrammes(screen), (QStringList{"Зуны карт", "Өвлийн карт"}));
    for (GiftCardProgramGroupWidget* g : screen->groups())
        EXPECT_FALSE(g->isExpanded());

    // A tap on a header opens the programme; one filtered empty shows its own text.
    QTest::mouseClick(group(screen, 2)->header(), Qt::LeftButton);
    drain();
    EXPECT_TRUE(group(screen, 2)->isExpanded());
    EXPECT_EQ(rowCodes(group(screen, 2)), (QStringList{"GC-3"}));
    QTest::qWait(300); // the opening runs its course before the picture
    saveScreenshot(*tab, QStringLiteral("gift_cards_list"));
}

TEST_F(GiftCardScreensTest, RowsShowBalanceExpiryAndStatusAndCopyTheCode)
{
    // At 10:00 on 7 March 2025.
    serve(Json::array({Json{{"id", 1}, {"name", "Зуны карт"}}}),
          Json::array({card(1, "EXP-1", 1, "Зуны карт", "А", 5000, true, "2025-03-06"),
                       card(2, "TODAY", 1, "Зуны карт", "Б", 5000, true, "2025-03-07"),
                       card(3, "ODD", 1, "Зуны карт", "В", 5000, false, "not-a-date"),
                       card(4, "ZERO", 1, "Зуны карт", "Г", 0, true, nullptr)}));
    signIn(QStringLiteral("manager"));
    GiftCardWrapperScreen* tab = showTab();
    loaded();
    // The programme is opened through the list and not by a tap, as only the rows matter here.
    list->toggleProgram(1);
    drain();
    GiftCardProgramGroupWidget* g = group(tab->listScreen(), 1);
    ASSERT_NE(g, nullptr);
    GiftCardTable* table = g->table();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 4);
    struct Expect {
        const char* status;
        const char* expiry;
        bool expiryRed;
        const char* balance;
        bool balanceGreen;
    };
    // These follow the served order. Expiry outranks the active flag, so the first two cards read
    // as expired though active, the second because its date counts from midnight. The unreadable
    // date is shown as it came and is not red, and that card is inactive by its flag. An empty
    // balance turns grey but leaves the card active.
    const Expect expected[] = {
        {"Хугацаа дууссан", "2025-03-06", true, "5,000.00₮", true},
        {"Хугацаа дууссан", "2025-03-07", true, "5,000.00₮", true},
        {"Идэвхгүй", "not-a-date", false, "5,000.00₮", true},
        {"Идэвхтэй", "-", false, "0.00₮", false},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table->text(i, GiftCardColumns::number), QString::number(i + 1));
        EXPECT_EQ(table->text(i, GiftCardColumns::status), QString::fromUtf8(expected[i].status));
        EXPECT_EQ(table->text(i, GiftCardColumns::expiry), QString::fromUtf8(expected[i].expiry));
        EXPECT_EQ(table->text(i, GiftCardColumns::balance), QString::fromUtf8(expected[i].balance));
        // The colour each cell is painted in.
        const auto textColour = [table, i](GiftCardColumns::Column column) {
            // The model hands out its text colour as a brush under the foreground role, so the
            // colour can be compared by name without painting.
            return qvariant_cast<QBrush>(table->cards()->index(i, column).data(Qt::ForegroundRole)).color().name();
        };
        // For a date that has not expired the test asks only that it is not red, without fixing
        // which other colour it has.
        EXPECT_EQ(textColour(GiftCardColumns::expiry) == QStringLiteral("#d32f2f"), expected[i].expiryRed);
        EXPECT_EQ(textColour(GiftCardColumns::balance), expected[i].balanceGreen ? QStringLiteral("#388e3c") : QStringLiteral("#757575"));
        // The string_view makes this a comparison of the text. Two plain character pointers would
        // be compared by address.
        EXPECT_EQ(textColour(GiftCardColumns::status), expected[i].status == std::string_view("Идэвхтэй") ? QStringLiteral("#388e3c")
                                                                                                       : QStringLiteral("#d32f2f"));
    }

    // The row under the pointer is tinted.
    QTest::qWait(300); // the opening runs its course
    // The pointer rests on the second row, index 1, and the tint is then read from a grab of the
    // viewport.
    const QRect second = table->visualRect(table->cards()->index(1, GiftCardColumns::program));
    QTest::mouseMove(table->viewport(), second.center());
    drain();
    EXPECT_EQ(table->hoveredRow(), 1);
    const QImage painted = table->viewport()->grab().toImage();
    // The sample point lies two pixels from the cell's right edge and three below its top, to keep
    // clear of the text. One cell height lower is the same spot in the third row, which must stay
    // white.
    EXPECT_EQ(painted.pixelColor(second.right() - 2, second.top() + 3).name(), QStringLiteral("#f7fbff"));
    EXPECT_EQ(painted.pixelColor(second.right() - 2, second.top() + 3 + GiftCardColumns::kCellHeight).name(), QStringLiteral("#ffffff"));

    // Row index 3 is the fourth card, whose code is "ZERO".
    tapCell(table, 3, GiftCardColumns::code);
    drain();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ZERO"));
    EXPECT_TRUE(kit.toastMessages().contains(QStringLiteral("Код хуулагдлаа")));
    // A tap elsewhere in the row copies nothing; Return on a code cell copies it.
    QGuiApplication::clipboard()->clear();
    tapCell(table, 0, GiftCardColumns::partner);
    drain();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
    table->setFocus();
    // Return acts on the current cell and not on the last tapped one: this selects the code of the
    // second row, so "TODAY" is copied.
    table->setCurrentIndex(table->cards()->index(1, GiftCardColumns::code));
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("TODAY"));
}

TEST_F(GiftCardScreensTest, AnOpenTableFollowsItsCardsThroughAReload)
{
    serveTwoProgrammes();
    signIn(QStringLiteral("manager"));
    GiftCardWrapperScreen* tab = showTab();
    loaded();
    list->toggleProgram(1);
    drain();
    // The pointer is kept to be compared after the reload.
    GiftCardTable* table = group(tab->listScreen(), 1)->table();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(columnTexts(group(tab->listScreen(), 1), GiftCardColumns::status), (QStringList{"Идэвхтэй", "Идэвхтэй"}));

    // The same cards come back, GC-2 now inactive with a new holder: its row shows it.
    serve(Json::array({Json{{"id", 1}, {"name", "Зуны карт"}}, Json{{"id", 2}, {"name", "Өвлийн карт"}}}),
          Json::array({card(11, "GC-1", 1, "Зуны карт", "ABC Trade"), card(12, "GC-2", 1, "Зуны карт", "Ган", 1000, false),
                       card(21, "GC-3", 2, "Өвлийн карт", "Дорж")}));
    QTest::mouseClick(tab->listScreen()->refreshButton(), Qt::LeftButton);
    // Only the loading flag is awaited, so the click must already have started the load by the
    // time it returns.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !list->state().isLoading; }, 5000));
    drain();
    GiftCardProgramGroupWidget* summer = group(tab->listScreen(), 1);
    ASSERT_NE(summer, nullptr);
    // It is the same table widget as before: a reload updates the open table in place and neither
    // rebuilds nor closes it.
    EXPECT_EQ(summer->table(), table);
    EXPECT_EQ(columnTexts(summer, GiftCardColumns::status), (QStringList{"Идэвхтэй", "Идэвхгүй"}));
    EXPECT_EQ(columnTexts(summer, GiftCardColumns::partner), (QStringList{"ABC Trade", "Ган"}));

    // The search reads the reloaded holders.
    typeText(tab->listScreen()->searchBar()->lineEdit(), QStringLiteral("ган"));
    drain();
    EXPECT_EQ(shownProgrammes(tab->listScreen()), (QStringList{"Зуны карт"}));
    EXPECT_EQ(rowCodes(group(tab->listScreen(), 1)), (QStringList{"GC-2"}));

    // A card missing after a reload loses its row.
    QTest::mouseClick(tab->listScreen()->searchBar()->clearButton(), Qt::LeftButton);
    drain();
    // Clearing the search has closed every programme, so the first one is opened again before the
    // last reload.
    ASSERT_TRUE(list->state().expandedProgramIds.isEmpty());
    list->toggleProgram(1);
    serve(Json::array({Json{{"id", 1}, {"name", "Зуны карт"}}}), Json::array({card(12, "GC-2", 1, "Зуны карт", "Ган")}));
    QTest::mouseClick(tab->listScreen()->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !list->state().isLoading; }, 5000));
    drain();
    EXPECT_EQ(rowCodes(group(tab->listScreen(), 1)), (QStringList{"GC-2"}));
    // Numbers follow the row's place and not the card: GC-2 was number 2 and becomes 1 once GC-1
    // is gone.
    EXPECT_EQ(columnTexts(group(tab->listScreen(), 1), GiftCardColumns::number), (QStringList{"1"}));
}

TEST_F(GiftCardScreensTest, RefreshIsDisabledWhileLoadingAndShowingAgainSendsNothing)
{
    serveTwoProgrammes();
    signIn(QStringLiteral("manager"));
    // Holding the programme reply keeps the load under way for as long as the test needs to look
    // at the button.
    backend.holdReplies(QString::fromLatin1(kProgramsPath));
    GiftCardWrapperScreen* tab = showTab();
    ASSERT_TRUE(waitForRequests(backend, 1));
    drain();
    QToolButton* refresh = tab->listScreen()->refreshButton();
    EXPECT_EQ(refresh->toolTip(), QStringLiteral("Шинэчлэх"));
    EXPECT_FALSE(refresh->isEnabled());
    // A click on the disabled button must not send anything, so the count stays at the single held
    // request.
    QTest::mouseClick(refresh, Qt::LeftButton);
    settle();
    EXPECT_EQ(backend.requests().size(), 1);
    backend.releaseHeld(QString::fromLatin1(kProgramsPath));
    loaded();
    EXPECT_TRUE(refresh->isEnabled());
    // The held programme request and one card request for each of the two programmes make three.
    EXPECT_EQ(backend.requests().size(), 3);

    // A list that is already loaded is not fetched again when its tab comes back into view.
    tab->hide();
    tab->show();
    settle();
    EXPECT_EQ(backend.requests().size(), 3);

    QTest::mouseClick(refresh, Qt::LeftButton);
    // The refresh repeats all three requests, which brings the total to six. Waiting for the count
    // as well rules out a list that has simply not started loading.
    ASSERT_TRUE(QTest::qWaitFor([this] { return backend.requests().size() == 6 && !list->state().isLoading; }, 5000));
}

TEST_F(GiftCardScreensTest, TheRegistrationInstallsTheTabAndItsInvalidations)
{
    serveTwoProgrammes();
    signIn(QStringLiteral("manager"));
    ProviderScope session;
    // The user notifier belongs to the fixture's scope and is only lent to this one. The empty
    // deleter keeps the shared pointer from destroying it a second time.
    session.overrideWith(userNotifierProvider, std::shared_ptr<UserNotifier>(&scope.read(userNotifierProvider), [](UserNotifier*) {}));
    // Both scopes share one list, so the fixture's loaded() and the state checks below see what
    // the registered tab does.
    session.overrideWith(giftCardListProvider, list);
    registerGiftCards(session);
    ASSERT_TRUE(HomePages::hasPage(HomePage::giftCards));
    QWidget* tab = HomePages::create(HomePage::giftCards, session, HomePageContext{}, nullptr);
    // The home page hands back a plain QWidget, so the cast is what shows that the gift-card tab
    // was created.
    ASSERT_NE(qobject_cast<GiftCardWrapperScreen*>(tab), nullptr);
    kit.place(tab, QSize(1200, 680));
    loaded();
    EXPECT_EQ(backend.requests().size(), 3);

    struct Case {
        const char* name;
        std::function<void()> invalidate;
    };
    // The list is reached by two separate routes: the hooks run when a session ends and the steps
    // run when a terminal is paired. Each must empty it by itself.
    const Case cases[] = {
        {"the reset and the forced sign-out",
         [] {
             for (const auto& [feature, invalidate] : sessionExitHooks().invalidateSessionLists)
                 invalidate();
         }},
        {"pairing", [&session] { InitialSequenceState::stepsOf(session).invalidateLists(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tab is hidden first, so the invalidation only empties the list and the reload waits
        // until the tab is shown again.
        tab->hide();
        // Without this the requests of the previous load would let loaded() return before the new
        // one had begun.
        backend.clearRequests();
        c.invalidate();
        EXPECT_TRUE(list->state().allCards.isEmpty());
        settle();
        EXPECT_TRUE(backend.requests().isEmpty());
        tab->show();
        loaded();
        // Showing the tab fetches everything again, so both routes leave a list that is due for
        // loading and not one that stays empty.
        EXPECT_EQ(backend.requests().size(), 3);
        EXPECT_EQ(list->state().allCards.size(), 3);
    }
    // The tab was created with the local session scope, which ends with this function, while the
    // kit's window lives on in the fixture. The tab must therefore go first.
    delete tab;
}

} // namespace
} // namespace zarv::test
