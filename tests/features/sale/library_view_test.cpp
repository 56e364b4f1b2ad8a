/*
 * Drives the product library of the sale screen over the real sale service: paging, searching,
 * scanning, categories and taps, after two tests of its static layout rules. The fixture wraps the
 * state's item loader, so that the page and search of each call are noted before the real loader
 * answers. Keys go to whatever has the focus, and results are read back from the grid, the cart
 * lines and the toasts. Delays are crossed by advancing a manual clock and settling the events.
 * Tests store their items first, then call buildIndex() and then open().
 */
#include "features/sale/sale_fixture.h"

#include "backend/state/sync_notifier.h"
#include "features/sale/presentation/elided_label.h"
#include "features/sale/presentation/item_data.h"
#include "features/sale/presentation/qir_main_sidebar.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/qir_loading.h"
#include "kit/controls/text_controller.h"
#include "utilities/automation_helper.h"

#include "support/built_tree_moves.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <functional>

using namespace zarv;
using namespace zarv::test;
using namespace std::chrono_literals;

namespace {

// ---- Pure rules -----------------------------------------------------------------------------

struct DotsCase {
    const char* name;
    // Counted from 0, so the last of 12 pages is 11.
    int current;
    int total;
    QList<int> dots; // -1 stands for "..."
};

// The window is the current page with three pages on either side, pushed inwards at the ends so
// that it keeps its size. With 12 pages, page 6 gives 3 to 9 and page 11 gives 5 to 11. The first
// and the last page are added outside it, and a gap mark stands only where pages are skipped.
TEST(LibraryPageDots, WindowOfSevenAroundTheCurrentPage)
{
    // With eight pages and page 5 current the window is 1 to 7. Page 0 comes directly before it,
    // so there is nothing to skip and no gap mark.
    const QList<DotsCase> cases{
        {"twelve_at_start", 0, 12, {0, 1, 2, 3, 4, 5, 6, -1, 11}},
        {"twelve_in_middle", 6, 12, {0, -1, 3, 4, 5, 6, 7, 8, 9, -1, 11}},
        {"twelve_at_end", 11, 12, {0, -1, 5, 6, 7, 8, 9, 10, 11}},
        {"eight_no_gap", 5, 8, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"seven_all", 3, 7, {0, 1, 2, 3, 4, 5, 6}},
        {"one_page", 0, 1, {0}},
    };
    for (const DotsCase& c : cases) {
        SCOPED_TRACE(c.name);
        QList<int> shown;
        // A dot without a value is a gap. Turning it into -1 lets the result be compared with the
        // plain numbers of the case.
        for (const std::optional<int>& dot : QirLibraryDynamicView::pageDots(c.current, c.total))
            shown.append(dot.value_or(-1));
        EXPECT_EQ(shown, c.dots);
    }
}

// The widths come in pairs around a limit: 399 and 400, 599 and 600, 999 and 1000. The limit
// itself already belongs to the wider layout, so 399 gives two columns and 400 gives three.
TEST(LibraryGridColumns, ByPageWidth)
{
    const QList<std::pair<double, int>> columns{{399, 2}, {400, 3}, {599, 3}, {600, 4}, {999, 5}, {1000, 6}};
    for (const auto& [width, expected] : columns)
        EXPECT_EQ(QirLibraryDynamicView::columnsFor(width), expected) << width;
    // The tile shape changes at 400 together with the column count, and the ratio grows from 0.7
    // below that limit to 1.0 at a width of 1000.
    EXPECT_DOUBLE_EQ(QirLibraryDynamicView::aspectRatioFor(399), 0.7);
    EXPECT_DOUBLE_EQ(QirLibraryDynamicView::aspectRatioFor(400), 0.8);
    EXPECT_DOUBLE_EQ(QirLibraryDynamicView::aspectRatioFor(1000), 1.0);
}

// ---- The library over the real sale service ---------------------------------------------

/// One call of the item loader the grid used.
struct Fetch {
    int page;
    QString search;
    // Lets whole lists of calls be compared, so that one assertion covers the pages, their order
    // and their number.
    bool operator==(const Fetch&) const = default;
};

// GoogleTest finds this function by argument-dependent lookup and uses it to print the calls when
// a comparison fails.
void PrintTo(const Fetch& f, std::ostream* out)
{
    *out << "{" << f.page << ", \"" << f.search.toStdString() << "\"}";
}

// Owns the view under test and the clock it runs on. The constructor only sizes the window; the
// view is made by open(), so a test can store items or resize the window before that.
class LibraryViewTest : public SaleFixture {
protected:
    LibraryViewTest()
    {
        window.window.resize(1280, 720);
    }
    ~LibraryViewTest() override
    {
        // The view goes while the clock, the fetch list and the base fixture still exist, because
        // members and base are destroyed only after this body. Settling then handles events the
        // deletion left in the queue. Deleting a null view does nothing.
        delete view;
        KitWindow::settleEvents();
    }

    /// Installs the sale service as the item loader, with every call noted.
    void startSale()
    {
        sale->initSale(&window.window);
        // Copied after initSale() and before the replacement below, so that the wrapper forwards
        // to the loader installed at that moment and not to itself.
        const QirSaleState::SyncItem real = QirSaleState::instance().syncItem();
        QirSaleState::instance().setSyncItem(
            [this, real](int page, std::optional<QString> type, std::optional<QString> search, std::optional<QString> category) {
                // Noted before the call is forwarded, and before the next line moves the search
                // text away.
                fetches.append({page, search.value_or(QStringLiteral("<none>"))});
                return real(page, std::move(type), std::move(search), std::move(category));
            });
    }
    // The size is that of the view, not of the window, which matters because the layout follows
    // the view's width. The loader is wrapped before the view is built, so the pages fetched on
    // opening are in the list too; tests that don't want them clear it.
    void open(QSize size = QSize(1100, 680))
    {
        startSale();
        view = new QirLibraryView(scope, {}, &window.window);
        view->setGeometry(0, 0, size.width(), size.height());
        view->show();
        KitWindow::settleEvents();
        // Comes after show() and the settling, so that the listener is told about a view that is
        // already on the screen.
        view->barcodeListener()->reportVisibility();
    }
    QirLibraryDynamicView& grid() { return *view->grid(); }
    QLineEdit* searchLine() { return view->searchField()->lineEdit(); }

    static void key(int qtKey, const QString& text = QString()) { keyToFocus(qtKey, text); }
    // The gap decides what the typing is taken for: the tests use 10 ms a key for a scanner and
    // 200 ms for a hand.
    void type(const QString& text, std::chrono::milliseconds gap) { typeToFocus(clock, text, gap); }
    void enter() { key(Qt::Key_Return, QStringLiteral("\r")); }
    // A failed ASSERT returns from this helper only. The test that called it goes on, with the
    // failure recorded.
    void focusSearch()
    {
        searchLine()->setFocus();
        KitWindow::settleEvents();
        ASSERT_EQ(QApplication::focusWidget(), searchLine());
    }
    /// The searches that started from page 0, in order.
    QStringList firstPageSearches() const
    {
        QStringList searches;
        for (const Fetch& f : fetches)
            if (f.page == 0)
                searches.append(f.search);
        return searches;
    }
    /// The tiles on the page (the grid keeps spare ones hidden).
    QList<ProductTile*> shownTiles() const
    {
        // isHidden() tells whether the tile itself was hidden, not whether it can be seen, so a
        // tile counts even when its parent is not shown. Only tiles below the current page body
        // are looked at.
        QList<ProductTile*> shown;
        for (ProductTile* tile : view->grid()->pageBody()->findChildren<ProductTile*>())
            if (!tile->isHidden())
                shown.append(tile);
        return shown;
    }
    int tilesShown() const { return int(shownTiles().size()); }
    // Settles on both sides of the clock's step: the first pass lets queued work start its timers,
    // the second handles what the expired ones have queued. With 0 ms the clock stands still and
    // only events run.
    void settle(std::chrono::milliseconds by = 0ms)
    {
        KitWindow::settleEvents();
        if (by.count())
            clock.advance(by);
        KitWindow::settleEvents();
    }

    // Must stay above usingClock, which is built from it. Members are destroyed in reverse order,
    // so the scoped clock ends before the clock it uses.
    ManualClock clock;
    ScopedClock usingClock{clock};
    QirLibraryView* view = nullptr;
    QList<Fetch> fetches;
};

// Without items the grid still counts one page, so the indicator reads 1 / 1 and none of the four
// page buttons has anywhere to go. The placeholder has two texts, one for an empty catalogue and
// one for a search that found nothing.
TEST_F(LibraryViewTest, EmptyCatalogueShowsOnePageAndDisabledButtons)
{
    buildIndex();
    open();
    EXPECT_FALSE(grid().showsLoadingBlock());
    EXPECT_EQ(grid().indicatorText(), QStringLiteral("1 / 1"));
    for (const char* name : {"page_first", "page_previous", "page_next", "page_last"}) {
        auto* button = grid().findChild<QToolButton*>(QString::fromLatin1(name));
        ASSERT_TRUE(button) << name;
        EXPECT_FALSE(button->isEnabled()) << name;
    }
    auto* empty = qobject_cast<QirNoItemFound*>(grid().pageBody());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->detailLabel()->text(), QStringLiteral("Барааны жагсаалт\nхоосон байна"));
    EXPECT_TRUE(view->categoryFilter()->isHidden()) << "no categories, no strip";

    // The search can replace the page body, so the placeholder is looked up again after settling
    // instead of reading the earlier pointer.
    view->grid()->onTypicalSearch(QStringLiteral("сүү"));
    settle();
    empty = qobject_cast<QirNoItemFound*>(grid().pageBody());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->detailLabel()->text(), QStringLiteral("Шүүлтүүрт тохирох\nбараа олдсонгүй"));
}

// At 200 ms a key the typing is a hand's, and each change of the text searches at once. Enter
// makes a barcode of the text only from five characters on: 1234 stays as it was and starts no
// fetch, while one more digit turns it into the barcode 12345.
TEST_F(LibraryViewTest, TypingSearchesOnEveryChangeAndOnlyLongSubmitsAreBarcodes)
{
    storeMany(QStringLiteral("abc"), 3);
    buildIndex();
    open();
    focusSearch();
    fetches.clear();

    type(QStringLiteral("abc"), 200ms);
    EXPECT_EQ(firstPageSearches(), QStringList({"a", "ab", "abc"}));
    EXPECT_EQ(grid().currentPage(), 0);

    searchLine()->clear();
    type(QStringLiteral("1234"), 200ms);
    // The typing has searched as it should. Clearing the list here leaves only what Enter itself
    // would cause.
    fetches.clear();
    enter();
    settle();
    EXPECT_FALSE(grid().isBarcodeSearch()) << "four characters are no barcode";
    EXPECT_TRUE(fetches.isEmpty());

    type(QStringLiteral("5"), 200ms);
    enter();
    EXPECT_TRUE(grid().isBarcodeSearch());
    EXPECT_EQ(grid().searchQuery(), QStringLiteral("12345"));

    // A space and four digits are five characters as typed.
    view->onBarcodeEntry(QStringLiteral(" 1234"));
    // The space counts towards the five characters and stays in the query. Trimmed to 1234, the
    // entry would be too short for a barcode.
    EXPECT_EQ(grid().searchQuery(), QStringLiteral(" 1234"));
}

// The first digit is searched as text, since a single key has no gap to judge it by. The twelve
// that follow at 10 ms are held back, and Enter submits the thirteen digits as one barcode. Its
// single hit goes to the cart, after which the field and the query are cleared.
TEST_F(LibraryViewTest, AScanIntoTheFocusedFieldSearchesItsFirstCharacterThenOnceAsABarcode)
{
    store({QStringLiteral("m"), QStringLiteral("Сүү"), std::nullopt, Number(10), QStringLiteral("4901234567894")});
    buildIndex();
    open();
    focusSearch();
    fetches.clear();

    type(QStringLiteral("4901234567894"), 10ms);
    EXPECT_EQ(searchLine()->text(), QStringLiteral("4901234567894")) << "the field shows what was scanned";
    enter();
    settle();
    // The first key is not known to be a scanner's yet; the others wait for the scan's end.
    const QStringList searches = firstPageSearches();
    // Only the first two searches are compared; the listing that follows the reset is covered by
    // the count at the end.
    EXPECT_EQ(searches.mid(0, 2), (QStringList{QStringLiteral("4"), QStringLiteral("4901234567894")}))
        << searches.join(u',').toStdString();
    EXPECT_EQ(lines().size(), 1) << "the single hit was added";

    // The time passes in steps, so that a late second submission of the same code would show as
    // another line or as a quantity of 2.
    settle(100ms);
    settle(200ms);
    EXPECT_EQ(lines().size(), 1) << "and only once";
    EXPECT_EQ(lines().first().quantity, 1.0);
    settle(300ms);
    EXPECT_TRUE(searchLine()->text().isEmpty());
    EXPECT_FALSE(grid().searchQuery());
    EXPECT_EQ(firstPageSearches().size(), 3) << "the reset's listing, and no search from the submit or a held character";
}

/// A key press as the window system hands it over: stamped with the time it was pressed,
/// queued for the focused control, handled when the event loop comes to it.
void postKey(int qtKey, const QString& text, quint64 pressedAtMs)
{
    // With nothing focused the keys go to the active window, so the cases without a focused field
    // still have a receiver.
    QWidget* target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    ASSERT_NE(target, nullptr);
    auto* press = new QKeyEvent(QEvent::KeyPress, qtKey, Qt::NoModifier, text);
    press->setTimestamp(pressedAtMs);
    // postEvent() takes ownership of the event, so it is not deleted here. It only queues: nothing
    // is handled until the caller lets the event loop run.
    QCoreApplication::postEvent(target, press);
    auto* release = new QKeyEvent(QEvent::KeyRelease, qtKey, Qt::NoModifier, text);
    release->setTimestamp(pressedAtMs + 1);
    QCoreApplication::postEvent(target, release);
}

// In the stalled cases the clock and the key stamps drift apart. With three digits handled, the
// clock moves 30 ms and then jumps by 300 ms, while the ten digits and the Enter in the queue
// still carry stamps 10 ms apart. The scan has to be recognised by when its keys were pressed, not
// by when they were handled.
TEST_F(LibraryViewTest, OneScanIsOneUnitWhateverTheTimingOfItsKeys)
{
    const QString code = QStringLiteral("4901234567894");
    struct Case {
        const char* name;
        /// The scanner's Enter, this long after the last digit, with the loop idle.
        std::chrono::milliseconds enterAfter = 0ms;
        /// The loop is busy this long after handling the first `handledBeforeStall` keys; the
        /// scanner typed on at 10 ms a key, and what it typed is handled after the stall.
        std::chrono::milliseconds stall = 0ms;
        // Counted in digits of the 13 in the code; at 13 only the Enter waits in the queue.
        int handledBeforeStall = 0;
        bool focusSearch = true;
    };
    // Fields left out keep their defaults. enterAfter is read only when stall is 0 ms, and
    // handledBeforeStall only when it is not.
    const Case cases[] = {
        {.name = "Enter at once"},
        {.name = "Enter after 100 ms", .enterAfter = 100ms},
        {.name = "Enter after 200 ms", .enterAfter = 200ms},
        {.name = "Enter after 400 ms", .enterAfter = 400ms},
        {.name = "Enter after 200 ms, nothing focused", .enterAfter = 200ms, .focusSearch = false},
        {.name = "busy before the Enter", .stall = 300ms, .handledBeforeStall = 13},
        {.name = "busy within the digits", .stall = 300ms, .handledBeforeStall = 3},
        {.name = "busy after the first digit", .stall = 100ms, .handledBeforeStall = 1},
        {.name = "busy within the digits, nothing focused", .stall = 300ms, .handledBeforeStall = 3, .focusSearch = false},
    };
    store({QStringLiteral("m"), QStringLiteral("Сүү"), std::nullopt, Number(100), code});
    // A code cut short by a busy loop ("901234567894", "1234567894") finds this one too.
    store({QStringLiteral("k"), QStringLiteral("Кефир"), std::nullopt, Number(100), QStringLiteral("8901234567894")});
    buildIndex();
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one view and one cart. Without this, the line from the previous scan
        // would be counted again.
        cart().clearCarts();
        settle();
        if (c.focusSearch) {
            focusSearch();
        } else {
            // There may be no focused widget at all, for instance when the case before has already
            // cleared it.
            if (QWidget* focused = QApplication::focusWidget())
                focused->clearFocus();
            settle();
        }
        if (c.stall == 0ms) {
            type(code, 10ms);
            settle(c.enterAfter);
            enter();
        } else {
            // The scanner's keys, 10 ms apart, each stamped when pressed; the loop handles
            // the first ones as they come, then stalls while the rest queue up.
            quint64 pressedAt = 1'000'000;
            for (int i = 0; i < code.size(); ++i) {
                // The stamps are milliseconds and don't depend on the clock: the first digit gets
                // 1,000,010, the thirteenth 1,000,130 and the Enter 1,000,140.
                pressedAt += 10;
                // Only keys that are handled as they come move the clock. The time in which the
                // others were typed lies within the stall.
                clock.advance(i < c.handledBeforeStall ? 10ms : 0ms);
                postKey(int(code.at(i).unicode()), QString(code.at(i)), pressedAt);
                if (i < c.handledBeforeStall)
                    QCoreApplication::sendPostedEvents();
            }
            // Posted events of equal priority are delivered in order, so the Enter is handled
            // after the digits still waiting.
            postKey(Qt::Key_Return, QStringLiteral("\r"), pressedAt + 10);
            clock.advance(c.stall); // the time-outs expire while the keys wait
            settle();
        }
        // One more second of clock in five steps, which gives a leftover time-out the chance to
        // submit the code a second time before the lines are counted.
        for (int i = 0; i < 5; ++i)
            settle(200ms);
        // Has to be an ASSERT: first() on an empty list is not allowed, and the next two lines
        // call it.
        ASSERT_EQ(lines().size(), 1) << "the scan added no line, or two";
        EXPECT_EQ(lines().first().item->pk, QStringLiteral("m")) << "the code scanned, whole";
        EXPECT_EQ(lines().first().quantity, 1.0) << "one scan, one unit";
    }
}

// The 2 is held back like a scanner's key, so at first only 1 has been searched. No Enter follows
// and no further key changes the text, so the search for 12 has to come from the listener giving
// up.
TEST_F(LibraryViewTest, AQuickPairTypedByHandIsSearchedAsTextOnceTheScanIsDropped)
{
    storeMany(QStringLiteral("Сүү"), 3);
    buildIndex();
    open();
    focusSearch();
    fetches.clear();

    type(QStringLiteral("12"), 10ms); // quick enough for a scanner, too short for a code
    settle();
    EXPECT_EQ(firstPageSearches(), QStringList{QStringLiteral("1")});
    settle(200ms); // the listener drops the scan
    settle(100ms);
    EXPECT_EQ(firstPageSearches(), (QStringList{QStringLiteral("1"), QStringLiteral("12")}))
        << "the text the dropped scan left is searched";
    EXPECT_EQ(grid().searchQuery(), std::optional<QString>(QStringLiteral("12")));
    EXPECT_TRUE(lines().isEmpty());
}

// The sidebar stands beside the library and shows either the cart or the customer page. While the
// cart is covered, a scan gives a toast and no line, whether its keys go to the search field or to
// no field at all. Once the cart is back, the same code adds one unit.
TEST_F(LibraryViewTest, AScanWhileTheCustomerPickerCoversTheCartIsRefusedAndAddsNothing)
{
    store({QStringLiteral("m"), QStringLiteral("Сүү"), std::nullopt, Number(10), QStringLiteral("4901234567894")});
    buildIndex();
    open(QSize(760, 680));
    auto* sidebar = new QirMainSidebar(scope, std::nullopt, &window.window);
    sidebar->setGeometry(760, 0, 420, 680);
    sidebar->show();
    settle();
    ASSERT_TRUE(sidebar->showsCart());

    sidebar->openCustomerPage(std::nullopt);
    // The page change is given 400 ms of clock before the sidebar is asked what it shows.
    settle(400ms);
    ASSERT_FALSE(sidebar->showsCart());
    struct Road {
        const char* name;
        bool focusSearch;
    } const roads[] = {{"nothing focused", false}, {"into the focused search field", true}};
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        if (road.focusSearch)
            focusSearch();
        else if (QWidget* focused = QApplication::focusWidget())
            focused->clearFocus();
        type(QStringLiteral("4901234567894"), 10ms);
        enter();
        // Waits past the delays that follow a scan, so that a line added late would be seen as
        // well.
        settle(600ms);
        EXPECT_TRUE(lines().isEmpty()) << "a line went into the hidden cart";
        EXPECT_TRUE(window.toastMessages().contains(QirLibraryView::scanWhileCartHiddenMessage()));
    }

    // Back on the cart, the same scan adds its line where the cashier sees it.
    sidebar->navigator()->pop();
    settle(400ms);
    ASSERT_TRUE(sidebar->showsCart());
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    type(QStringLiteral("4901234567894"), 10ms);
    enter();
    settle(600ms);
    ASSERT_EQ(lines().size(), 1);
    EXPECT_EQ(lines().first().quantity, 1.0);
    // The window is the parent and would delete the sidebar later. Deleting it here takes it out
    // of the window's children and ends it before the fixture is torn down.
    delete sidebar;
}

// An unknown barcode is answered by a single toast and not by the placeholder that a text search
// gets. After the delay the field and the query are empty, and the full listing of three items is
// back.
TEST_F(LibraryViewTest, BarcodeWithoutHitWarnsOnceAndResets)
{
    storeMany(QStringLiteral("Сүү"), 3);
    buildIndex();
    open();
    view->searchController()->setText(QStringLiteral("99999"));
    view->onBarcodeEntry(QStringLiteral("99999"));
    settle();
    // A second round without moving the clock, in case work queued by the first one would repeat
    // the toast.
    settle();
    EXPECT_EQ(toasts(), QStringList({"Бүртгэлгүй бараа"}));
    EXPECT_FALSE(qobject_cast<QirNoItemFound*>(grid().pageBody())) << "no placeholder for it";

    settle(100ms);
    EXPECT_EQ(toasts().size(), 1);
    EXPECT_FALSE(grid().searchQuery());
    EXPECT_TRUE(view->searchController()->text().isEmpty());
    EXPECT_EQ(tilesShown(), 3) << "the listing without a search is back";
    EXPECT_TRUE(lines().isEmpty());
}

// Part of a code is enough for a hit: 77700 finds 777001, 777002 and 777003. Several hits are only
// listed, since the choice is the cashier's. Selecting a category keeps the barcode query, and
// once that leaves a single hit, it goes to the cart just as a direct scan would.
TEST_F(LibraryViewTest, SeveralBarcodeHitsAreListedAndACategoryNarrowsToOne)
{
    store({QStringLiteral("a"), QStringLiteral("Сүү 1"), QStringLiteral("dairy"), Number(5), QStringLiteral("777001")});
    store({QStringLiteral("b"), QStringLiteral("Сүү 2"), QStringLiteral("drinks"), Number(5), QStringLiteral("777002")});
    store({QStringLiteral("c"), QStringLiteral("Сүү 3"), QStringLiteral("drinks"), Number(5), QStringLiteral("777003")});
    buildIndex();
    open();

    view->onBarcodeEntry(QStringLiteral("77700"));
    settle(200ms);
    EXPECT_EQ(tilesShown(), 3);
    EXPECT_TRUE(grid().isBarcodeSearch());
    EXPECT_TRUE(lines().isEmpty());

    grid().onCategorySelected(QStringLiteral("dairy"));
    settle();
    EXPECT_EQ(lines().size(), 1) << "the one hit of the category went to the cart";
    EXPECT_EQ(lines().first().item->pk, QStringLiteral("a"));
    settle(QirLibraryDynamicView::kResetDelay); // the view resets after the hit went to the cart
}

// A scanned item may lie outside the selected category, so a barcode entry drops the filter. The
// service and the view each keep the selection, and both have to be cleared.
TEST_F(LibraryViewTest, AScanClearsASelectedChipAndTheServiceCategoryFirst)
{
    ItemCategoryModel dairy;
    dairy.pk = QStringLiteral("dairy");
    dairy.name = QStringLiteral("Сүүн");
    ASSERT_TRUE(service().categoryBox()->put(BoxKey(*dairy.pk), dairy).ok());
    store({QStringLiteral("a"), QStringLiteral("Сүү"), QStringLiteral("dairy")});
    buildIndex();
    open();

    view->categoryFilter()->chip(QStringLiteral("Сүүн"))->click();
    settle();
    EXPECT_EQ(sale->selectedCategory(), QStringLiteral("dairy"));
    EXPECT_EQ(view->activeCategoryPk(), QStringLiteral("dairy"));

    view->onBarcodeEntry(QStringLiteral("12345"));
    // Nothing is settled in between: the selection is already gone when onBarcodeEntry() returns.
    EXPECT_FALSE(sale->selectedCategory());
    EXPECT_FALSE(view->activeCategoryPk());
    EXPECT_TRUE(view->categoryFilter()->chip(QStringLiteral("Бүгд"))->isChecked());

    // Tapping the selected chip again selects "Бүгд".
    view->categoryFilter()->chip(QStringLiteral("Сүүн"))->click();
    view->categoryFilter()->chip(QStringLiteral("Сүүн"))->click();
    EXPECT_FALSE(view->activeCategoryPk());
}

// 160 items at 20 a page make 8 pages. Opening loads page 0 and the two after it; going to page 3
// fetches that page and page 4. Five pages may stay in the cache, and a sixth makes it drop those
// more than two away from the current one.
TEST_F(LibraryViewTest, PagingPreloadsNeighboursAndKeepsFivePages)
{
    storeMany(QStringLiteral("Бараа"), 160);
    buildIndex();
    open();
    EXPECT_EQ(grid().totalPages(), 8);
    EXPECT_EQ(grid().cachedPages(), QList<int>({0, 1, 2}));

    grid().goToPage(3);
    // Checked before any event runs: page 3 is not in the cache, so a spinner stands in until its
    // items arrive.
    EXPECT_EQ(grid().pageBody()->objectName(), QStringLiteral("library_page_spinner"));
    settle();
    EXPECT_EQ(grid().cachedPages(), QList<int>({0, 1, 2, 3, 4}));
    EXPECT_EQ(tilesShown(), 20) << "the page fetched replaces its spinner";
    grid().goToPage(4);
    settle();
    // Page 5 was fetched; six pages are too many, so only those within 2 to 6 remain.
    EXPECT_EQ(grid().cachedPages(), QList<int>({2, 3, 4, 5}));
    // The indicator counts from 1, so page 4 reads as 5.
    EXPECT_EQ(grid().indicatorText(), QStringLiteral("5 / 8"));
    EXPECT_EQ(tilesShown(), 20);
}

// Each bump starts the half second anew. They come at 0, 200 and 400 ms, so nothing has happened
// at 899 ms and the one reload runs at 900 ms. It fetches page 0 up to the current page 2, once
// each, with the query still set.
TEST_F(LibraryViewTest, RefreshBumpsWithinHalfASecondReloadOnceKeepingQueryAndPage)
{
    storeMany(QStringLiteral("Бараа"), 100);
    buildIndex();
    open();
    grid().onTypicalSearch(QStringLiteral("бараа"));
    grid().goToPage(2);
    settle();
    // Drops the calls made by opening, searching and paging, so that the list below holds the
    // reload alone.
    fetches.clear();

    LibraryRefreshNotifier& counter = scope.read(libraryRefreshProvider);
    counter.increment();
    clock.advance(200ms);
    counter.increment();
    clock.advance(200ms);
    counter.increment();
    settle(499ms);
    EXPECT_TRUE(fetches.isEmpty());
    settle(1ms);
    EXPECT_EQ(fetches, QList<Fetch>({{0, "бараа"}, {1, "бараа"}, {2, "бараа"}}));
    EXPECT_EQ(grid().currentPage(), 2);
    EXPECT_EQ(grid().searchQuery(), QStringLiteral("бараа"));
}

// The watcher exists before open(), so the building of the first page is observed too. Its record
// is read at the very end, after a change of width and two changes of layout.
TEST_F(LibraryViewTest, PagesAreFilledWhereTheyAreShownNeverMovedThereOnceBuilt)
{
    // The layout lives in a shared instance and may be left over from another test.
    // changeViewType() toggles, so it is called only when the grid is not set already.
    if (QirSaleState::instance().viewType() != QirLibraryViewType::grid)
        QirSaleState::instance().changeViewType();
    storeMany(QStringLiteral("Бараа"), 30);
    buildIndex();
    // A move of anything that holds the rows of a page (tiles or list rows).
    BuiltTreeMoves moves([](const QWidget& widget) {
        return !widget.findChildren<ProductTile*>().isEmpty() || !widget.findChildren<QirLibraryItemData*>().isEmpty();
    });
    open();
    settle();
    ASSERT_EQ(tilesShown(), 20);
    EXPECT_EQ(grid().pageBody()->objectName(), QStringLiteral("library_grid_page"));
    EXPECT_TRUE(grid().pageBody()->isVisible());

    // Another width builds a new grid page, the list layout a list page.
    view->setGeometry(0, 0, 700, 680);
    settle();
    ASSERT_EQ(tilesShown(), 20);
    QirSaleState::instance().changeViewType();
    settle();
    EXPECT_EQ(grid().pageBody()->objectName(), QStringLiteral("library_list_page"));
    EXPECT_EQ(grid().pageBody()->findChildren<QirLibraryItemData*>().size(), 20);
    EXPECT_TRUE(grid().pageBody()->isVisible());
    QirSaleState::instance().changeViewType();
    settle();
    EXPECT_EQ(tilesShown(), 20);
    EXPECT_TRUE(moves.moved.isEmpty()) << moves.moved.join(QStringLiteral(", ")).toStdString();
}

// The first show at a width of 599 toggles the layout from grid to list. A second toggle would
// lead back to the grid, so finding the list at the end also shows that the switch was not
// repeated.
TEST_F(LibraryViewTest, ANarrowFirstShowSwitchesGridToListOnce)
{
    if (QirSaleState::instance().viewType() != QirLibraryViewType::grid)
        QirSaleState::instance().changeViewType();
    storeMany(QStringLiteral("Бараа"), 4);
    buildIndex();
    window.window.resize(599, 700);
    open(QSize(599, 700));
    settle();
    EXPECT_EQ(QirSaleState::instance().viewType(), QirLibraryViewType::list);
    EXPECT_TRUE(grid().pageBody()->objectName() == QStringLiteral("library_list_page"));
    saveScreenshot(*view, QStringLiteral("library_list_narrow"));
    // Back to the grid, because the shared instance keeps the layout after this view is gone.
    QirSaleState::instance().changeViewType();
}

// Бүгд leads the strip. The categories follow by erembe and then by name: the one without either
// comes first under the label Ангилал, then Ундаа with 1, then Сүү and Талх, which share 2.
TEST_F(LibraryViewTest, ChipsAreSortedAndReloadOnceAfterABurstOfChanges)
{
    // Only writes to the box. The strip is not told, so a later reload shows that it noticed the
    // change by itself.
    const auto category = [this](const char* pk, std::optional<QString> name, std::optional<qint64> erembe) {
        ItemCategoryModel c;
        c.pk = QString::fromLatin1(pk);
        c.name = std::move(name);
        c.erembe = erembe;
        ASSERT_TRUE(service().categoryBox()->put(BoxKey(*c.pk), c).ok());
    };
    category("1", QStringLiteral("Талх"), 2);
    category("2", QStringLiteral("Сүү"), 2);
    category("3", std::nullopt, std::nullopt);
    category("4", QStringLiteral("Ундаа"), 1);
    storeMany(QStringLiteral("Бараа"), 30);
    buildIndex();
    open();
    EXPECT_EQ(view->categoryFilter()->chipLabels(), QStringList({"Бүгд", "Ангилал", "Ундаа", "Сүү", "Талх"}));
    saveScreenshot(*view, QStringLiteral("library_grid_chips"));

    const int loads = view->categoryFilter()->loadCount();
    category("5", QStringLiteral("Мах"), 0);
    clock.advance(100ms);
    category("6", QStringLiteral("Жимс"), 0);
    clock.advance(100ms);
    category("7", QStringLiteral("Ногоо"), 0);
    // The 300 ms run from the last of the three changes. The strip is still quiet at 299 ms and
    // loads once at 300 ms, which is 500 ms after the first change.
    settle(299ms);
    EXPECT_EQ(view->categoryFilter()->loadCount(), loads);
    settle(1ms);
    EXPECT_EQ(view->categoryFilter()->loadCount(), loads + 1);
    // Seven categories and the chip Бүгд.
    EXPECT_EQ(view->categoryFilter()->chipLabels().size(), 8);
}

// The query finds 12 of the 16 items, and a click on the first tile puts one unit of its item into
// the cart.
TEST_F(LibraryViewTest, ATapAddsOneUnitAndTheSearchShows)
{
    storeMany(QStringLiteral("Сүү"), 12);
    storeMany(QStringLiteral("Талх"), 4);
    buildIndex();
    open();
    view->searchController()->setText(QStringLiteral("сүү"));
    grid().onTypicalSearch(QStringLiteral("сүү"));
    settle();
    EXPECT_EQ(tilesShown(), 12);
    saveScreenshot(*view, QStringLiteral("library_grid_search"));

    ProductTile* tile = shownTiles().first();
    QTest::mouseClick(tile, Qt::LeftButton);
    settle();
    ASSERT_EQ(lines().size(), 1);
    EXPECT_EQ(lines().first().quantity, 1.0);
}

// 25 items fill page 0 with 20 and page 1 with 5. Changing the page refills tiles that exist and
// hides the other 15, so the pointers taken on page 0 stay valid and can be compared to prove the
// reuse.
TEST_F(LibraryViewTest, TilesAreKeptFromPageToPageAndActForTheirNewItems)
{
    storeMany(QStringLiteral("Сүү"), 25);
    buildIndex();
    open();
    settle();
    const QList<ProductTile*> first = shownTiles();
    ASSERT_EQ(first.size(), 20);
    const QString firstName = first.at(0)->name();

    grid().goToPage(1);
    settle();
    const QList<ProductTile*> second = shownTiles();
    ASSERT_EQ(second.size(), 5) << "the tiles over the last page's items are hidden";
    EXPECT_TRUE(first.contains(second.at(0))) << "the tile is kept";
    EXPECT_TRUE(first.last()->isHidden());
    EXPECT_TRUE(first.last()->objectName().isEmpty()) << "a spare tile has no automation id";
    EXPECT_NE(second.at(0)->name(), firstName) << "and shows the new page's item";
    const auto* name = second.at(0)->findChild<ElidedLabel*>(QStringLiteral("tileName"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->fullText(), second.at(0)->name());
    // The automation id contains the item's name, so it has to be renewed whenever a tile is
    // refilled. A stale one would point a script at the wrong item.
    EXPECT_EQ(second.at(0)->objectName(), AutomationHelper::generateAutomationId(
                                              QStringLiteral("library_grid_item"), QStringLiteral("button"),
                                              QString::fromLatin1(QirLibraryDynamicView::kScreen), second.at(0)->name()));

    // A tap on a kept tile adds the item it shows now, and the tile can take the next page.
    QTest::mouseClick(second.at(0), Qt::LeftButton);
    settle();
    ASSERT_EQ(lines().size(), 1);
    EXPECT_EQ(lines().first().item->name, second.at(0)->name());
    grid().goToPage(0);
    settle();
    // The lists hold pointers, so equality means the same tiles in the same order, not just tiles
    // that look alike.
    EXPECT_EQ(shownTiles(), first) << "the spare tiles come back";
    EXPECT_EQ(shownTiles().at(0)->name(), firstName);
}

} // namespace

TEST_F(LibraryViewTest, TheGridKeepsItsTilesOverAPageWithoutItems)
{
    // Whatever shows between two pages of items, the tiles that come back are the ones the
    // grid had: a search after one without a hit does not build the grid anew.
    storeMany(QStringLiteral("Бараа"), 160);
    buildIndex();
    open();
    settle();
    const QList<ProductTile*> tiles = shownTiles();
    ASSERT_EQ(tiles.size(), 20);
    struct Case {
        const char* name;
        std::function<void()> away;
        const char* shownAway;
        std::function<void()> back;
    };
    // Each case leaves the page of items in its own way and comes back; shownAway is the object
    // name of the body in between. Page 7 is the last of eight and outside the pages preloaded
    // around page 0, which is why it starts with a spinner.
    const Case cases[] = {
        {"a search without a hit", [&] { grid().onTypicalSearch(QStringLiteral("щщщ")); }, "library_page_empty",
         [&] { grid().onTypicalSearch(QString()); }},
        {"a barcode without a hit", [&] { view->onBarcodeEntry(QStringLiteral("99999")); }, "library_page_none",
         [&] { settle(QirLibraryDynamicView::kResetDelay); }},
        {"a page not fetched yet", [&] { grid().goToPage(7); }, "library_page_spinner", [&] { grid().goToPage(0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.away();
        // Read before settling, since the spinner would give way to tiles as soon as its page
        // arrives.
        EXPECT_EQ(grid().pageBody()->objectName(), QString::fromLatin1(c.shownAway));
        // isVisible() takes the parents into account, unlike the isHidden() in shownTiles(). It is
        // also false for a tile that is not hidden itself but lies in a page taken off the screen.
        for (const ProductTile* tile : tiles)
            EXPECT_FALSE(tile->isVisible());
        settle();
        // For the barcode case going back means only letting time pass, as the view resets itself
        // after kResetDelay.
        c.back();
        settle();
        EXPECT_EQ(shownTiles(), tiles);
        ASSERT_EQ(grid().currentPage(), 0);
        EXPECT_EQ(shownTiles().first()->objectName(),
                  AutomationHelper::generateAutomationId(QStringLiteral("library_grid_item"), QStringLiteral("button"),
                                                         QString::fromLatin1(QirLibraryDynamicView::kScreen),
                                                         shownTiles().first()->name()));
        EXPECT_TRUE(shownTiles().first()->isVisible());
    }
}

TEST_F(LibraryViewTest, TheQrButtonAnswersAShortClickAsEveryButtonDoes)
{
    buildIndex();
    open();
    QToolButton* qr = nullptr;
    for (QToolButton* button : view->searchField()->findChildren<QToolButton*>())
        if (button->text() == QStringLiteral("QR"))
            qr = button;
    ASSERT_NE(qr, nullptr);
    // What a pointer at the button's middle reaches is the button itself.
    QWidget* top = qr->window();
    const QPoint middle = qr->rect().center();
    // childAt() returns the topmost child at that point, so a widget laid over the button, even a
    // transparent one, would come back in its place.
    EXPECT_EQ(top->childAt(qr->mapTo(top, middle)), qr) << "something lies over the QR button";
    QSignalSpy clicked(qr, &QToolButton::clicked);
    // Through the window, as a pointer's press and release a moment later arrive.
    ASSERT_NE(top->windowHandle(), nullptr);
    // Events sent to the window handle go through Qt's own search for the widget under the
    // pointer, whereas events sent to the button would bypass anything above it. The release
    // follows 80 ms after the press.
    QTest::mousePress(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, qr->mapTo(top, middle));
    QTest::mouseRelease(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, qr->mapTo(top, middle), 80);
    settle();
    EXPECT_EQ(clicked.count(), 1) << "a short click is not taken";
}
