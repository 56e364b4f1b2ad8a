// The ordering page of a table beside its checkout panel: the grid and category column, the
// tap guard, the padlock, the time-charged table's header, and how the page looks.
#include "table_order_fixture.h"

#include "features/restaurant/domain/restaurant_catalogue.h"
#include "features/restaurant/presentation/ordering/qir_order_request_page.h"
#include "features/restaurant/presentation/ordering/qir_restaurant_main_sidebar.h"
#include "features/restaurant/presentation/ordering/restaurant_checkout.h"
#include "features/sale/sale_feature.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/navigation/nested_navigator.h"
#include "kit/navigation/qir_page_route.h"
#include "support/screenshot.h"

#include <QFontMetrics>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>

using namespace zarv;
using namespace zarv::test;
using namespace std::chrono_literals;

namespace {

// Seeds a small menu before a page exists, then lets each test open the ordering page in the
// fixture's window and read it back. The constructor writes to the category and product boxes, and
// openPage() builds the page over the shared scope and waits for the menu and the socket. Tests
// that need a current table set it themselves, since neither the constructor nor openPage() does.
class TableOrderPageTest : public TableOrderFixture {
protected:
    // EXPECT is used here because googletest's ASSERT macros cannot be used in a constructor. Both
    // categories carry a rising erembe, and the tests expect their rows in that order.
    TableOrderPageTest() : TableOrderFixture()
    {
        ItemCategoryModel hot;
        hot.pk = QStringLiteral("hot");
        hot.name = QStringLiteral("Халуун хоол");
        hot.erembe = 1;
        ItemCategoryModel drinks;
        drinks.pk = QStringLiteral("drinks");
        drinks.name = QStringLiteral("Ундаа");
        drinks.erembe = 2;
        EXPECT_TRUE(service().categoryBox()->put(BoxKey(QStringLiteral("hot")), hot).ok());
        EXPECT_TRUE(service().categoryBox()->put(BoxKey(QStringLiteral("drinks")), drinks).ok());
        // The counts asserted below rest on this menu: three dishes under "hot", one product under
        // "drinks" and one service with no category, five items in all. Adding an item here
        // changes the expected cells and counts of several tests.
        menuItem("d1", QStringLiteral("Цуйван"), 12000, "hot");
        menuItem("d2", QStringLiteral("Бууз"), 1500, "hot");
        menuItem("d3", QStringLiteral("Хуушуур"), 2500, "hot");
        menuItem("g1", QStringLiteral("Кола 0.5л"), 3000, "drinks", "product");
        // The time item. Tests that charge for time name it in the table's inventoryItemId, which
        // takes it out of the grid; for other tables it keeps an ordinary tile.
        menuItem("hour", QStringLiteral("Цагийн төлбөр"), 4000, "", "service");
    }
    // Stores one item under its pk. Stock is fixed at 20 and the unit at "ш", which is what the
    // grid's "ш: 20" text is checked against.
    void menuItem(const char* pk, const QString& name, double price, const char* category, const char* type = "dish")
    {
        ItemModel model;
        model.pk = QString::fromLatin1(pk);
        model.name = name;
        model.price = price;
        model.totalQty = Number(20);
        model.itemTypeKey = QString::fromLatin1(type);
        model.uomName = QStringLiteral("ш");
        // An empty category string leaves the key unset instead of storing an empty one. The first
        // character is read directly, so the argument must not be null.
        if (*category)
            model.inventoryCategoryKey = QString::fromLatin1(category);
        EXPECT_TRUE(service().productBox()->put(BoxKey(model.pk.value()), model).ok());
    }
    // Runs before the base fixture's members are destroyed, so the page goes while the scope and
    // window it uses still exist. The QPointer is null when no page was opened or a test has
    // deleted it already, and deleting null does nothing.
    ~TableOrderPageTest() override { delete page.data(); }

    restaurant::QirOrderRequestPage& openPage(int width = 1512) { return openPage(QSize(width, 680)); }
    // Replaces the tracked pointer without deleting the earlier page, so a test that opens a
    // second one deletes the first itself. The checks are EXPECT because ASSERT needs a function
    // returning void.
    restaurant::QirOrderRequestPage& openPage(QSize size)
    {
        page = window.place(new restaurant::QirOrderRequestPage(scope), size);
        // The menu's items are read on a worker: the grid shows them once they are in.
        EXPECT_TRUE(QTest::qWaitFor([&] { return scope.read(restaurant::itemsProvider).isCurrent(); }, 5000));
        settle();
        // The connection comes up asynchronously. Waiting for it here gives each test the same
        // starting state, with the channel already open.
        EXPECT_TRUE(QTest::qWaitFor([&] { return socket->state() == WsConnectionState::connected; }, 5000));
        return *page;
    }
    // Reads the grid row by row into pks. A cell without an item becomes "–", so a comparison
    // checks the position of the gaps as well as the items.
    QStringList cellPks() const
    {
        QStringList out;
        for (const auto& item : page->cells())
            out.append(item ? item->pk.value_or(QString()) : QStringLiteral("–"));
        return out;
    }
    QPointer<restaurant::QirOrderRequestPage> page;
};

} // namespace

TEST_F(TableOrderPageTest, ThreeColumnsPutTheGoodInTheLastColumnAndHideTheTimeItem)
{
    // The time item is set before the table becomes current and the page opens, so the first
    // layout already leaves it out.
    TableHiveModelPtr table = loaded(QStringLiteral("12"));
    table->inventoryItemId = QStringLiteral("hour");
    floor().setCurrentTable(QStringLiteral("12"));
    restaurant::QirOrderRequestPage& p = openPage(1512);
    ASSERT_EQ(p.columnCount(), 3);
    // With three columns, dishes fill the first two and goods the last. d1, d2 and g1 make the
    // first row; d3 starts the second, whose other cells stay empty because "hour" is hidden and
    // there is no second good.
    EXPECT_EQ(cellPks(), (QStringList{"d1", "d2", "g1", "d3", "–", "–"}));
    EXPECT_TRUE(p.showsBackButton());

    // The stored name is "Кола 0.5л", so the capitals also check that the search ignores case in
    // Cyrillic.
    p.setSearch(QStringLiteral("КОЛА"));
    EXPECT_EQ(cellPks(), (QStringList{"g1"})) << "goods alone fill the grid from its first column";
    const QList<QPair<QString, int>> rows = p.categoryRows();
    ASSERT_EQ(rows.size(), 3);
    // Five is 3 hot dishes + 1 drink + the time item: the count takes in an item that the grid
    // hides for this table.
    EXPECT_EQ(rows[0], (QPair<QString, int>{QStringLiteral("Бүгд"), 5})) << "counted over all items during a search";
    EXPECT_EQ(rows[1], (QPair<QString, int>{QStringLiteral("Халуун хоол"), 3}));
    EXPECT_EQ(p.grid()->stockText(0), QStringLiteral("ш: 20"));
    saveScreenshot(p, QStringLiteral("table_order_page_search"));

    // The search is cleared first so that the category alone decides what the grid shows. The
    // buttons are found by object names that end in the category's name in lower case.
    p.setSearch(QString());
    auto* drinks = p.findChild<QToolButton*>(QStringLiteral("qir_order_request_page_button_category_ундаа"));
    ASSERT_NE(drinks, nullptr);
    drinks->click();
    EXPECT_EQ(cellPks(), (QStringList{"g1"}));
    auto* all = p.findChild<QToolButton*>(QStringLiteral("qir_order_request_page_button_category_бүгд"));
    ASSERT_NE(all, nullptr);
    all->click();
    // Back to two rows of three, empty cells included; cells() counts places, not items.
    EXPECT_EQ(cellPks().size(), 6);
}

// Checks the two ways a tap can be dropped: while an earlier one is still being handled, and on a
// locked tile.
TEST_F(TableOrderPageTest, TwoFastTapsAddOneUnitAndALockedTileTakesNoTap)
{
    floor().setCurrentTable(QStringLiteral("12"));
    restaurant::QirOrderRequestPage& p = openPage();
    // No events are processed between the two taps, so the second arrives while the first is still
    // busy. Without the guard the line would read "d1 2".
    p.tapCell(0);
    p.tapCell(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.isBusy(); }, 2000));
    EXPECT_EQ(lineStates(), QStringList{"d1 1 status_draft"});

    // Cell 1 is d2. Settling after the tap gives a wrongly accepted one time to reach the cart, so
    // the unchanged lines mean that it was refused.
    p.toggleLock(1);
    p.tapCell(1);
    settle();
    EXPECT_EQ(lineStates(), QStringList{"d1 1 status_draft"});
    EXPECT_FALSE(service().productBox()->find(BoxKey(QStringLiteral("d2")))->isLocked.value_or(false)) << "never stored";
    // A second toggle opens the padlock again, and the same tile then adds d2 as the second line.
    // This shows that the lock, not something else about the tile, stopped the earlier tap.
    p.toggleLock(1);
    p.tapCell(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lineStates().size() == 2; }, 2000));
}

// No time item is set on the table here, so "hour" keeps its tile at index 4 and only index 5 is
// empty.
TEST_F(TableOrderPageTest, AClickTakesTheTileUnderItAndTheGapsBetweenTilesTakeNone)
{
    floor().setCurrentTable(QStringLiteral("12"));
    restaurant::QirOrderRequestPage& p = openPage(1512);
    ASSERT_EQ(p.columnCount(), 3);
    QList<int> tapped;
    QObject::connect(p.grid(), &restaurant::ItemGridView::tapped, p.grid(), [&](int index) { tapped.append(index); });
    // Cell rectangles are in floating point while QTest clicks on whole pixels, so each position
    // is rounded. The points aimed at lie well inside a tile or a gap, where rounding does not
    // move them across an edge.
    const auto click = [&](QPointF at) { QTest::mouseClick(p.grid(), Qt::LeftButton, {}, at.toPoint()); };
    // d1 d2 g1 / d3 hour –: the centre of each tile and of the empty cell, the gap left of the
    // second tile and the edge beyond the last column.
    for (int index = 0; index < 6; ++index)
        click(p.grid()->cellRect(index).center());
    click(p.grid()->cellRect(1).topLeft() + QPointF(-5, 10));
    click(QPointF(p.grid()->cellRect(2).right() + 2, p.grid()->cellRect(2).center().y()));
    // Eight clicks give five taps: the empty cell 5, the gap and the outer edge report nothing.
    EXPECT_EQ(tapped, (QList<int>{0, 1, 2, 3, 4}));
}

// No current table is set, so the page falls back to a table with the pk "default". It has no way
// back to a floor and no clock, yet its orders still land in a cart, held under that same pk.
TEST_F(TableOrderPageTest, WithoutATableThePageOrdersForTheDefaultPlaceholder)
{
    restaurant::QirOrderRequestPage& p = openPage();
    EXPECT_EQ(p.table()->pk, QStringLiteral("default"));
    EXPECT_FALSE(p.showsBackButton());
    EXPECT_TRUE(p.timeText().isEmpty());
    p.tapCell(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.isBusy(); }, 2000));
    const CartRef placeholder = cart->cartBH().getCartByTableId(QStringLiteral("default"));
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->items.size(), 1);
}

// The pay button serves as the reference for the disabled look: both actions are off on an empty
// cart, so their faces can be compared without naming a colour in the test.
TEST_F(TableOrderPageTest, OnAnEmptyCartThePrintButtonIsGreyedOutAsTheOtherDisabledButtons)
{
    floor().setCurrentTable(QStringLiteral("12"));
    restaurant::QirOrderRequestPage& p = openPage();
    settle();
    restaurant::RestaurantCheckout* checkout = p.checkout();
    ASSERT_FALSE(checkout->actions().printBill);
    ASSERT_FALSE(checkout->actions().pay);
    QirDynamicButton* print = checkout->printButton();
    QirDynamicButton* pay = checkout->payButton();
    ASSERT_TRUE(print->isVisible() && pay->isVisible());
    EXPECT_FALSE(print->acceptsTap());
    saveScreenshot(*checkout, QStringLiteral("table_checkout_empty_cart"));
    // Both faces, sampled beside the caption, are the same grey.
    const auto face = [](QWidget* button) {
        const QImage drawn = button->grab().toImage();
        // grab() returns physical pixels, so the 6 pixel inset is scaled by the device ratio: at a
        // ratio of 2 it reads column 12. The middle row near the left edge keeps the sample on the
        // face and off the caption.
        return drawn.pixelColor(int(6 * drawn.devicePixelRatio()), drawn.height() / 2);
    };
    // Compared as "#rrggbb" strings so that a failure prints both colours in readable form.
    EXPECT_EQ(face(print).name().toStdString(), face(pay).name().toStdString());
}

TEST_F(TableOrderPageTest, ARunningTimeChargedTableShowsItsClockAndChargeBesideTheCheckout)
{
    // The rate of 15 minutes, the item priced at 4000 and a start time from the test clock
    // together make up the charge. They are set before the table becomes current.
    TableHiveModelPtr table = loaded(QStringLiteral("12"));
    table->tableType = QStringLiteral("paid");
    table->timeRate = 15;
    table->inventoryItemId = QStringLiteral("hour");
    table->timer = clock.now();
    floor().setCurrentTable(QStringLiteral("12"));
    // The cart is filled through the floor before the page opens, so the checkout has to show
    // lines that it did not see being added.
    for (const char* pk : {"d1", "g1", "g1"})
        runTask(floor().addItem(std::make_shared<ItemModel>(*service().productBox()->find(BoxKey(QString::fromLatin1(pk))))));
    restaurant::QirOrderRequestPage& p = openPage();
    p.checkout()->setNotes(QStringLiteral("Халуун хоолыг түрүүлж гаргана уу"));
    clock.advance(31min);
    settle();
    // A started period counts in full: 31 minutes at 15 per unit is just over two periods, so
    // three are charged, 3 × 4000 = 12,000.
    EXPECT_EQ(p.timeText(), QStringLiteral("00:31:00 (12,000.00₮)"));
    // The lines are still drafts, so the order can be sent while the bill cannot be printed yet.
    EXPECT_FALSE(p.checkout()->actions().printBill);
    EXPECT_TRUE(p.checkout()->actions().send);
    EXPECT_FALSE(saveScreenshot(p, QStringLiteral("table_order_page")).isEmpty());
}

// Builds a sent and an unsent line on two tables, then reads them through a second cart service
// that shares only the store with the first.
TEST_F(TableOrderPageTest, ACafesTableOrdersAreHeldWithTheirSentLinesForTheNextStart)
{
    setActivity(QStringLiteral("CAFE"));
    storeTable({.key = "13", .pk = QStringLiteral("13"), .name = QStringLiteral("A2")});
    // Table 13 was stored after the fixture's own setup, so the floor is loaded again before it
    // can be made current.
    runTask(floor().loadSectorsAndTables());
    openPage();
    const auto dish = std::make_shared<ItemModel>(*service().productBox()->find(BoxKey(QStringLiteral("d1"))));
    for (const QString& table : {QStringLiteral("12"), QStringLiteral("13")}) {
        floor().setCurrentTable(table);
        runTask(floor().addItem(dish));
        // Marking the first unit as sent makes the next add of the same dish open a new draft line
        // rather than raise the sent one. Each table therefore ends with two lines of one unit.
        cart->cartBH().setDraftItemsToDone(cart->cartBH().getCartByTableId(table)->id);
        runTask(floor().addItem(dish));
    }
    settle();

    // The till starts again over the same store: both tables come back with what was sent.
    ProviderScope restarted;
    // A fresh scope carries none of the running providers' state, so whatever this service finds
    // has come from the shared store.
    CartBHService again(restarted, sharedService());
    for (const QString& table : {QStringLiteral("12"), QStringLiteral("13")}) {
        SCOPED_TRACE(table.toStdString());
        const CartRef held = again.cartBH().getCartByTableId(table);
        ASSERT_TRUE(held);
        QStringList states;
        for (const CartItemModel& line : held->items)
            states.append(QStringLiteral("%1 %2 %3").arg(*line.item->pk).arg(line.quantity).arg(line.status));
        // Both the order of the lines and their status must survive: if "status_done" were lost,
        // the kitchen would be sent the first dish again.
        EXPECT_EQ(states, (QStringList{"d1 1 status_done", "d1 1 status_draft"}));
    }
}

TEST_F(TableOrderPageTest, TheSidePanelShowsTheCartPanelAndSlidesTheCustomerPageOverIt)
{
    floor().setCurrentTable(QStringLiteral("12"));
    restaurant::QirOrderRequestPage& p = openPage();
    restaurant::QirRestaurantMainSidebar* sidebar = p.sidebar();
    ASSERT_NE(sidebar, nullptr);
    ASSERT_NE(p.checkout(), nullptr) << "the checkout page shows the cart panel";
    // A depth of 1 means that the checkout page alone is on the panel's navigator. The customer
    // page raises it to 2, and the pop below must bring it back to 1.
    EXPECT_EQ(sidebar->navigator()->depth(), 1);

    // The cart panel's customer button opens the customer page on the panel's navigator; its
    // close brings the cart panel back.
    tap(p.checkout()->findChild<QToolButton*>(QStringLiteral("customerButton")));
    settle();
    ASSERT_EQ(sidebar->navigator()->depth(), 2);
    EXPECT_NE(sidebar->navigator()->top()->findChild<QirCustomerPage*>(), nullptr);
    EXPECT_TRUE(window.dialogs.openDialogs().isEmpty()) << "not a dialog of its own";
    saveScreenshot(p, QStringLiteral("table_order_page_customer"));
    sidebar->navigator()->pop();
    settle();
    EXPECT_EQ(sidebar->navigator()->depth(), 1);
    ASSERT_NE(p.checkout(), nullptr);

    // The confirmation page needs a configuration the restaurant panel has none of: refused,
    // an empty area; the checkout page comes back with the cart panel.
    scope.read(qirSidebarProvider).showSidebar(QirMainSideBarType::confirmation);
    settle();
    // checkout() gives null while the panel shows something else, so callers have to check it
    // after the sidebar changes.
    EXPECT_EQ(p.checkout(), nullptr);
    // At least one message is enough, so a panel that is built more than once and logs again does
    // not fail the test.
    EXPECT_TRUE(test::logMessagesWith(QStringLiteral("Sidebar Confirmation type required config .")).size() >= 1);
    scope.read(qirSidebarProvider).showSidebar(QirMainSideBarType::checkout);
    settle();
    EXPECT_NE(p.checkout(), nullptr);
}

TEST_F(TableOrderPageTest, OnTheSmallDesktopScreensEveryCaptionAndCountIsWholeInItsPane)
{
    // A third category with a long name and a comma tests the narrow column. No item belongs to
    // it, which leaves the counts of the others as they were.
    ItemCategoryModel starters;
    starters.pk = QStringLiteral("starters");
    starters.name = QStringLiteral("Хүйтэн зууш, салат");
    starters.erembe = 3;
    ASSERT_TRUE(service().categoryBox()->put(BoxKey(QStringLiteral("starters")), starters).ok());
    TableHiveModelPtr table = loaded(QStringLiteral("12"));
    // The long table name, the booking and the two draft lines fill the panel, so a layout that
    // fits only short content fails here.
    table->name = QStringLiteral("Гадна талбай, ширээ 12");
    table->status = QStringLiteral("ordered");
    table->bookedDate = clock.now();
    floor().setCurrentTable(QStringLiteral("12"));
    for (const char* pk : {"d1", "g1"})
        runTask(floor().addItem(std::make_shared<ItemModel>(*service().productBox()->find(BoxKey(QString::fromLatin1(pk))))));

    for (const QSize size : {QSize(1024, 768), QSize(1280, 800)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        // The window is resized before the page is placed in it, so the page is laid out within
        // the screen size under test.
        window.window.resize(size);
        restaurant::QirOrderRequestPage& p = openPage(size);
        settle();
        saveScreenshot(p, QStringLiteral("table_order_page_%1x%2").arg(size.width()).arg(size.height()));
        // True when the widget is visible and lies wholly within both its pane and the screen. A
        // widget at x 280 and 40 wide ends at 320 and fails in a pane of 300. mapTo() needs the
        // pane to be an ancestor of the widget.
        const auto inside = [&](const QWidget* widget, const QWidget* pane) {
            return widget && pane && widget->isVisible() &&
                   QRect(QPoint(0, 0), pane->size()).contains(QRect(widget->mapTo(pane, QPoint(0, 0)), widget->size())) &&
                   QRect(QPoint(0, 0), size).contains(QRect(widget->mapTo(&p, QPoint(0, 0)), widget->size()));
        };

        // The category rows: each name and its count whole, the row inside the column.
        const QWidget* column = p.findChild<QScrollArea*>()->viewport();
        const QList<QPair<QString, int>> rows = p.categoryRows();
        // The row for all items plus three categories, the two seeded ones and the one added
        // above.
        ASSERT_EQ(rows.size(), 4);
        for (const auto& [name, count] : rows) {
            SCOPED_TRACE(name.toStdString());
            auto* row = p.findChild<QToolButton*>(QStringLiteral("qir_order_request_page_button_category_") + name.toLower());
            ASSERT_NE(row, nullptr);
            EXPECT_TRUE(inside(row, column)) << "the row is outside the category column";
            auto* drawn = qobject_cast<restaurant::CategoryRow*>(row);
            ASSERT_NE(drawn, nullptr);
            // On one line, whole or cut with "…".
            const QString shown = drawn->shownName();
            EXPECT_EQ(drawn->shownLines(), 1) << shown.toStdString();
            // For a shortened name the final "…" is dropped and the rest must be a true beginning
            // of the name, so "Хүйтэн…" passes while text cut from the middle does not.
            if (shown != name) {
                EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << "the name is cut: " << shown.toStdString();
                EXPECT_TRUE(name.startsWith(shown.chopped(1))) << shown.toStdString();
            }
            EXPECT_EQ(drawn->countText(), QString::number(count));
            EXPECT_TRUE(QRect(QPoint(0, 0), row->size()).contains(drawn->countRect())) << "the count is cut";
        }

        // The cart panel: the table's name, its booking and customer buttons and the four actions.
        restaurant::RestaurantCheckout* checkout = p.checkout();
        ASSERT_NE(checkout, nullptr);
        EXPECT_TRUE(inside(checkout, &p));
        EXPECT_TRUE(inside(checkout->bookingButton(), checkout)) << "the booking button is cut";
        EXPECT_TRUE(inside(checkout->findChild<QToolButton*>(QStringLiteral("customerButton")), checkout))
            << "the customer button is cut";
        const auto* tableName = checkout->findChild<QLabel*>(QStringLiteral("tableName"));
        ASSERT_NE(tableName, nullptr);
        EXPECT_TRUE(inside(tableName, checkout));
        EXPECT_EQ(tableName->text(), QStringLiteral("Гадна талбай, ширээ 12"));
        // QLabel's text() returns the full string even when the label is too narrow to draw it, so
        // the drawn width has to be measured against the room inside the label.
        EXPECT_LE(QFontMetrics(tableName->font()).horizontalAdvance(tableName->text()), tableName->contentsRect().width())
            << "the table's name is cut";
        for (const QirDynamicButton* button :
             {checkout->printButton(), checkout->payButton(), checkout->sendButton(), checkout->cancelButton()}) {
            const QString label = button->settings().label.value_or(QString());
            SCOPED_TRACE(label.toStdString());
            EXPECT_TRUE(inside(button, checkout)) << "the button is cut";
            // Compares the caption as drawn with the one configured, which catches an elided
            // caption on a button that itself fits the panel.
            EXPECT_EQ(button->shownCaption(), label) << "the caption is cut";
        }
        // Deleted before the next size opens its page, because the pointer tracks one page at a
        // time. After the last size it is null, and the fixture's destructor has nothing left to
        // delete.
        delete page.data();
        settle();
    }
}

// The name is a single word without a space, so wrapping cannot help, and the four-digit count
// takes part of the 150 pixels. The row is only resized and never shown, so its layout has to work
// without a window.
TEST(CategoryRowTest, ANameNoLineCanHoldIsElidedAndTheCountStaysWhole)
{
    restaurant::CategoryRow row(QStringLiteral("Хүүхдийнтусгайхоолныцэс"), 1234, QColor(0xFF2F6E54), false);
    row.resize(150, 60);
    const QString shown = row.shownName();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // Three characters are the least accepted: two letters of the name and the "…". A bare
    // ellipsis would pass the other checks, since an empty text begins any name.
    EXPECT_GE(shown.size(), 3) << "a beginning of the name is shown: " << shown.toStdString();
    EXPECT_TRUE(QStringLiteral("Хүүхдийнтусгайхоолныцэс").startsWith(shown.chopped(1))) << shown.toStdString();
    EXPECT_EQ(row.countText(), QStringLiteral("1234"));
    EXPECT_TRUE(QRect(QPoint(0, 0), row.size()).contains(row.countRect()));
}
