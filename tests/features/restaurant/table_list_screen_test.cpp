// The floor as the cashier sees it: halls as tabs, tables at their places in their states,
// taps per mode, the action-mode header, and the layout rule of the drawing.
#include "restaurant_fixture.h"

#include "features/restaurant/presentation/restaurant_main_wrapper.h"
#include "features/restaurant/presentation/restaurant_table_tile.h"
#include "features/restaurant/presentation/table_list_screen.h"
#include "kit/controls/one_line_label.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/navigation/nested_navigator.h"

#include "support/screenshot.h"

#include <QLabel>
#include <QPushButton>

namespace zarv::table_list {

using namespace zarv::test;
using namespace std::chrono_literals;

namespace {

// A bare table that is stored nowhere: no pk, name or status, and its place and size are in the
// floor's own units, which the layout scales to pixels.
TableHiveModelPtr placed(double x, double y, double w, double h, const char* shape = "rectangle")
{
    auto table = std::make_shared<TableHiveModel>();
    table->xPosition = x;
    table->yPosition = y;
    table->width = w;
    table->height = h;
    table->shape = QString::fromUtf8(shape);
    return table;
}

class TableListTest : public RestaurantFixture {
protected:
    /// The floor in a window of `size`, after its first load.
    TableListScreen* showFloor(QSize size = QSize(1280, 720))
    {
        // The screen gets 40 px less than the window each way, so a test that wants the screen
        // itself at an exact size passes that size plus 40.
        window.window.resize(size);
        auto* screen = window.place(new TableListScreen(scope, [this] { ++orderPagesOpened; }), size - QSize(40, 40));
        // An idle state alone does not show that the halls have arrived, so the wait also asks for
        // them. It gives up after 5 s with a failed expectation, and the screen is still returned.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !floor().state().isLoading && m_loadedOnce(); }, 5000));
        KitWindow::settleEvents();
        return screen;
    }
    // Searches the tiles on show, so a table of another hall gives null. Callers that use the
    // result unchecked count on having stored that table in the open hall.
    RestaurantTable* tileNamed(TableListScreen* screen, const QString& name) const
    {
        for (RestaurantTable* tile : screen->tiles())
            if (tile->table()->name == name)
                return tile;
        return nullptr;
    }
    // Counts calls of the callback handed to the screen, so a tap that merely selects a table
    // leaves it alone.
    int orderPagesOpened = 0;

private:
    // Either halls are in the state, or none are stored and there is nothing to wait for. Without
    // the second half a floor with no halls would wait out the whole timeout.
    bool m_loadedOnce() { return !floor().state().sectors.isEmpty() || service().sectorBox()->isEmpty(); }
};

} // namespace

TEST(TableViewportTest, ScaleOffsetAndExtentFollowTheTables)
{
    QList<TableHiveModelPtr> row;
    // Twenty tables side by side, the last from 57 to 60, so the row spans 60 units.
    for (int x = 0; x <= 57; x += 3)
        row.append(placed(x, 0, 3, 2));
    // Of the 1240 px, 1200 go to the drawing: 1200 / 60 units gives 20 px per unit, and the
    // tables' height of 2 units gives 40 px.
    const TableViewportLayout wide = resolveTableViewportLayout(1240, row);
    EXPECT_DOUBLE_EQ(wide.scale, 20.0);
    EXPECT_DOUBLE_EQ(wide.extent.width(), 1200.0);
    EXPECT_DOUBLE_EQ(wide.extent.height(), 40.0) << "as tall as the lowest table";

    // The right edge is 70 + 5 = 75 units, so the scale drops to 1200 / 75 = 16. The lowest edge
    // is 30 + 5 = 35 units, which sets the height.
    const TableViewportLayout beyond = resolveTableViewportLayout(1240, {placed(0, 0, 3, 3), placed(70, 30, 5, 5)});
    EXPECT_DOUBLE_EQ(beyond.scale, 16.0) << "span 75";
    EXPECT_DOUBLE_EQ(beyond.extent.width(), 1200.0) << "the table at x 70 is inside the drawing";
    EXPECT_DOUBLE_EQ(beyond.extent.height(), 35 * 16.0);

    // The leftmost table starts at -4, so everything moves 4 units right to begin at 0. The
    // topmost already starts at 0, so nothing moves down.
    const TableViewportLayout shifted = resolveTableViewportLayout(1240, {placed(-4, 2, 2, 2), placed(10, 0, 2, 2)});
    EXPECT_EQ(shifted.offset, QPointF(4, 0));

    // Two rules at once: a circle takes its longer side both ways, and a small floor is not blown
    // up to fill the width. Four units would allow 1200 / 4 = 300 px per unit, yet the scale stays
    // at 20.
    const TableViewportLayout round = resolveTableViewportLayout(1240, {placed(0, 0, 2, 4, "circular")});
    EXPECT_DOUBLE_EQ(round.extent.height(), 4 * 20.0) << "a circular 2 × 4 counts as 4 × 4";
    EXPECT_DOUBLE_EQ(resolveTableViewportLayout(10, {}).scale, 1.0) << "no room: scale 1";
}

TEST(TileLookTest, StatusColoursTooltipsAndSizes)
{
    // One table and one cart are changed step by step here, so each expectation builds on the
    // lines above it and their order matters.
    restaurant::RestaurantUiState floor;
    TableHiveModel table = *placed(1, 2, 2, 3);
    table.pk = QStringLiteral("10");
    auto cart = std::make_shared<CartState>();
    cart->tableId = QStringLiteral("10");
    cart->totalAmount = 12500;

    // At 40 px per unit the 2 by 3 table becomes 80 by 120, and its place (1, 2) becomes (40, 80).
    // The cart already has a total, but a total without lines does not count as an order.
    TileLook look = tileLook(table, 40, {}, floor, {cart}, std::nullopt);
    EXPECT_EQ(look.background, 0xFFFFFFFFu) << "a cart without lines leaves the table as stored";
    EXPECT_EQ(look.tooltip, QString());
    EXPECT_EQ(look.size, QSizeF(80, 120));
    EXPECT_EQ(look.position, QPointF(40, 80));

    // A single blank line is enough to make the table occupied. The tooltip's amount comes from
    // the cart's total, since the line itself carries no price.
    cart->items.append(CartItemModel{});
    look = tileLook(table, 40, {}, floor, {cart}, std::nullopt);
    EXPECT_EQ(look.background, 0xFFA5D6A7u);
    EXPECT_EQ(look.tooltip, QStringLiteral("Дүн: 12,500₮"));

    // A cart finds its table by comparing tableId with the pk, so the same cart no longer matches
    // once the pk is gone. The pk is put back for the steps below.
    table.pk.reset();
    EXPECT_EQ(tileLook(table, 40, {}, floor, {cart}, std::nullopt).background, 0xFFFFFFFFu) << "no pk, never occupied";
    table.pk = QStringLiteral("10");

    // Colour and tooltip are decided separately: the cart's lines win the colour, the booked date
    // wins the text. The waiter is set as well and does not show up in the tooltip.
    table.status = QStringLiteral("ordered");
    table.bookedDate = DateTime::local(2026, 12, 24, 19, 30);
    table.waiter = KeyValuePair{QStringLiteral("7"), QStringLiteral("Болд")};
    look = tileLook(table, 40, {}, floor, {cart}, std::nullopt);
    EXPECT_EQ(look.background, 0xFFA5D6A7u) << "lines make a booked table occupied";
    EXPECT_EQ(look.tooltip, QStringLiteral("Огноо: 2026-12-24 19:30")) << "the booking wins over the amount";

    // The longer side, 3 units at 40 px, is used for both width and height.
    table.shape = QStringLiteral("circular");
    EXPECT_EQ(tileLook(table, 40, {}, floor, {}, std::nullopt).size, QSizeF(120, 120));

    floor.isActionMode = true;
    // The selection is a separate copy of the table, so it has to be recognised by its contents
    // and not by its address.
    floor.selectedTable = std::make_shared<TableHiveModel>(table);
    look = tileLook(table, 40, {}, floor, {}, std::nullopt);
    EXPECT_EQ(look.borderWidth, 3);
    EXPECT_EQ(look.border, 0xFF2196F3u);
    // Move mode restyles the table that is already selected: grey replaces both its background and
    // the blue border of plain action mode.
    floor.isMoveTableMode = true;
    look = tileLook(table, 40, {}, floor, {}, std::nullopt);
    EXPECT_EQ(look.background, 0xFFE0E0E0u);
    EXPECT_EQ(look.border, 0xFF9E9E9Eu);
}

TEST(TileLookTest, ElapsedBadge)
{
    // Hours are not folded into days, so 100 hours keep three digits. Smaller parts are padded to
    // two.
    EXPECT_EQ(elapsedText(100h + 5min + 3s), QStringLiteral("100:05:03"));
    EXPECT_EQ(elapsedText(59s), QStringLiteral("00:00:59"));
    EXPECT_FALSE(elapsedText(-1s)) << "a timer in the future shows no badge";
}

TEST_F(TableListTest, NoHallsShowsTheEmptyFloor)
{
    // No hall is stored, so the wait in showFloor ends through the empty sector box.
    TableListScreen* screen = showFloor();
    bool found = false;
    // Visibility is checked along with the text, because a hidden label with the right words would
    // not tell the cashier anything.
    for (QLabel* label : screen->findChildren<QLabel*>())
        found = found || (label->isVisible() && label->text() == QStringLiteral("Заал бүртгэгдээгүй байна"));
    EXPECT_TRUE(found);
    saveScreenshot(*screen, QStringLiteral("floor_no_halls"));
}

TEST_F(TableListTest, TheFloorShowsEveryTableInItsStateAndTapsOpenOrders)
{
    storeHall(QStringLiteral("1"), QStringLiteral("Үндсэн заал"));
    storeHall(QStringLiteral("2"), QStringLiteral("VIP өрөө"));
    // Tables stored without a sector land in the first hall, which is why five tiles are expected
    // there and the one given sector "2" is left out.
    storeTable({.key = "10", .pk = QStringLiteral("10"), .name = QStringLiteral("A1"), .x = 2, .y = 2, .chair = 4});
    storeTable({.key = "11", .pk = QStringLiteral("11"), .name = QStringLiteral("A2"), .x = 10, .y = 2, .chair = 6,
                .status = QStringLiteral("ordered")});
    storeTable({.key = "12", .pk = QStringLiteral("12"), .name = QStringLiteral("A3"), .x = 18, .y = 2, .width = 5, .height = 5,
                .chair = 2, .shape = QStringLiteral("circular"), .tableType = QStringLiteral("paid")});
    storeTable({.key = "13", .pk = QStringLiteral("13"), .name = QStringLiteral("A4"), .x = 26, .y = 2, .status = QStringLiteral("inactive")});
    // This table ends at 70 + 6 = 76 units, beyond the 60 that fit at the full 20 px per unit, so
    // the floor has to shrink for it to be seen whole.
    storeTable({.key = "14", .pk = QStringLiteral("14"), .name = QStringLiteral("Баар"), .x = 70, .y = 12, .width = 6, .height = 3});
    storeTable({.key = "20", .pk = QStringLiteral("20"), .sector = QStringLiteral("2"), .name = QStringLiteral("V1")});
    // The record is copied out, changed and put back under the same key, as changes to the copy do
    // not reach the box by themselves. This has to happen before the floor loads.
    TableHiveModel timed = *service().tableBox()->get(BoxKey("12"));
    // Counted back from the test clock, which makes the badge exactly 01:05:03 below.
    timed.timer = clock.now() - (1h + 5min + 3s);
    ASSERT_TRUE(service().tableBox()->put(BoxKey("12"), timed).ok());
    // Gives A1 an open order, which turns its tile green although its stored status is empty.
    orderOn(QStringLiteral("10"));

    TableListScreen* screen = showFloor();
    ASSERT_EQ(screen->hallChips().size(), 2);
    // A tab's object name is a fixed prefix plus the hall's name in lower case.
    EXPECT_EQ(screen->hallChips()[0]->objectName(), QStringLiteral("table_list_screen_button_tab_үндсэн заал"));
    ASSERT_EQ(screen->tiles().size(), 5);
    EXPECT_EQ(tileNamed(screen, QStringLiteral("A1"))->look().background, 0xFFA5D6A7u);
    EXPECT_EQ(tileNamed(screen, QStringLiteral("A2"))->look().background, 0xFFFFCC80u);
    EXPECT_EQ(tileNamed(screen, QStringLiteral("A3"))->look().elapsed, QStringLiteral("01:05:03"));
    RestaurantTable* bar = tileNamed(screen, QStringLiteral("Баар"));
    // The lookup can return null and the next lines use the pointer, so the test stops here if the
    // tile is missing.
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    // The tile's geometry is in its parent's coordinates, so it is compared with the parent's rect
    // and not with the screen's.
    EXPECT_TRUE(bar->parentWidget()->rect().contains(bar->geometry())) << "the table at x 70 is drawn whole";
    saveScreenshot(*screen, QStringLiteral("floor_hall"));

    tap(bar);
    // The order page may open after the tap has returned, so the count is waited for. The state
    // must then hold the pk of the tapped table.
    EXPECT_TRUE(QTest::qWaitFor([this] { return orderPagesOpened == 1; }, 3000));
    EXPECT_EQ(floor().state().currentTablePk, QStringLiteral("14"));

    tap(screen->hallChips()[1]);
    // tiles() covers the hall that is open: after the change of tab the first hall's five are gone
    // from it.
    ASSERT_EQ(screen->tiles().size(), 1);
    EXPECT_EQ(screen->tiles()[0]->table()->name, QStringLiteral("V1"));
    saveScreenshot(*screen, QStringLiteral("floor_second_hall"));
}

TEST_F(TableListTest, TheLegendFollowsThePageAndAHallTabShowsAFocusRingOnlyForTheKeyboard)
{
    storeHall(QStringLiteral("1"), QStringLiteral("Үндсэн заал"));
    storeHall(QStringLiteral("2"), QStringLiteral("VIP өрөө"));
    storeTable({.key = "10", .pk = QStringLiteral("10"), .name = QStringLiteral("A1"), .x = 2, .y = 2});
    TableListScreen* screen = showFloor(QSize(1240, 840));
    // The till's window resized after the floor was first drawn: the legend stays 30 px from
    // the page's left and bottom edges.
    for (const QSize size : {QSize(1024, 768), QSize(1200, 800), QSize(1280, 800)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        window.window.resize(size);
        // The screen's size is set by hand, as showFloor did, with the same 40 px left around it.
        // The legend has to follow this resize.
        screen->resize(size - QSize(40, 40));
        KitWindow::settleEvents();
        auto* legend = screen->findChild<QWidget*>(QStringLiteral("restaurantTableStatus"));
        ASSERT_NE(legend, nullptr);
        EXPECT_EQ(legend->x(), 30);
        // The gap below the legend: the parent's height less the legend's bottom edge.
        EXPECT_EQ(legend->parentWidget()->height() - (legend->y() + legend->height()), 30);
    }

    // After a Tab somewhere in the window (the sign-in's), the style draws the focus of a
    // button; a hall tab shows it only when the keyboard brought the focus there.
    window.window.activateWindow();
    window.window.setAttribute(Qt::WA_KeyboardFocusChange);
    QWidget* chip = screen->hallChips().at(1);
    // Focus is parked on the screen so that the reference picture shows the tab without focus.
    screen->setFocus(Qt::OtherFocusReason);
    KitWindow::settleEvents();
    const QImage plain = chip->grab().toImage();
    for (const Qt::FocusReason reason : {Qt::MouseFocusReason, Qt::ActiveWindowFocusReason, Qt::OtherFocusReason}) {
        SCOPED_TRACE(int(reason));
        chip->setFocus(reason);
        KitWindow::settleEvents();
        // Without this check the comparison could pass merely because the tab never took the
        // focus.
        ASSERT_TRUE(chip->hasFocus());
        EXPECT_TRUE(chip->grab().toImage() == plain) << "no focus box";
        // Qt sends no focus event to a widget that already has the focus, so it must leave the tab
        // before the next reason can be tried.
        screen->setFocus(Qt::OtherFocusReason);
        KitWindow::settleEvents();
    }
    chip->setFocus(Qt::TabFocusReason);
    KitWindow::settleEvents();
    EXPECT_TRUE(chip->grab().toImage() != plain) << "the ring of the keyboard's focus";
    saveScreenshot(*chip, QStringLiteral("floor_hall_tab_keyboard_focus"));
}

TEST_F(TableListTest, ATableWithoutPkIsNotOpened)
{
    storeHall(QStringLiteral("1"), QStringLiteral("Үндсэн заал"));
    // Stored under a box key but without a pk, so the tile is drawn while there is no pk to open
    // an order with.
    storeTable({.key = "local", .name = QStringLiteral("Шинэ"), .x = 2, .y = 2});
    TableListScreen* screen = showFloor();
    ASSERT_EQ(screen->tiles().size(), 1);
    tap(screen->tiles()[0]);
    // Nothing is expected to happen, so there is no condition to wait for: pending events are run
    // first, and then the count must still be 0.
    KitWindow::settleEvents();
    EXPECT_EQ(orderPagesOpened, 0);
    // Comparing the whole list also proves that the message is logged exactly once.
    EXPECT_EQ(logMessagesWith(QStringLiteral("Table PK is null")),
              QStringList{QStringLiteral("[TableListScreen] Table PK is null, cannot navigate")});
}

TEST_F(TableListTest, ActionModeSelectsAndTheHeaderOffersWhatTheTableAllows)
{
    setActivity(QStringLiteral("SERVICE"));
    storeHall(QStringLiteral("1"), QStringLiteral("Үндсэн заал"));
    storeTable({.key = "10", .pk = QStringLiteral("10"), .name = QStringLiteral("A1"), .x = 2, .y = 2});
    storeTable({.key = "11", .pk = QStringLiteral("11"), .name = QStringLiteral("A2"), .x = 10, .y = 2});
    // The order on A1 and none on A2 make the two tables opposites: one can be moved but not
    // booked, the other booked but not moved.
    orderOn(QStringLiteral("10"));
    TableListScreen* screen = showFloor();
    tap(screen->findChild<QirDynamicButton*>(QStringLiteral("floorSettingsButton")));
    ASSERT_TRUE(floor().state().isActionMode);
    TableListHeader* header = screen->header();
    ASSERT_TRUE(header->isVisible());
    EXPECT_EQ(header->title()->text(), QStringLiteral("Ширээний жагсаалт"));
    // With no table selected there is nothing to book.
    EXPECT_FALSE(header->bookButton()->isEnabled());

    tap(tileNamed(screen, QStringLiteral("A1")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return header->title()->text() == QStringLiteral("Сонгогдсон ширээ (A1)"); }, 3000));
    EXPECT_TRUE(header->moveButton()->isEnabled());
    EXPECT_TRUE(header->waiterButton()->isEnabled());
    EXPECT_FALSE(header->bookButton()->isEnabled());
    EXPECT_EQ(tileNamed(screen, QStringLiteral("A1"))->look().borderWidth, 3);
    EXPECT_EQ(orderPagesOpened, 0) << "a tap in action mode selects";
    saveScreenshot(*screen, QStringLiteral("floor_action_mode"));

    tap(tileNamed(screen, QStringLiteral("A2")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return header->title()->text() == QStringLiteral("Сонгогдсон ширээ (A2)"); }, 3000));
    // Selecting A2 replaces A1, and the buttons are worked out again for a table without an order.
    EXPECT_FALSE(header->moveButton()->isEnabled());
    EXPECT_TRUE(header->bookButton()->isEnabled());

    // Only the company service modes move and merge orders: elsewhere the button is not there.
    EXPECT_TRUE(header->moveButton()->isVisible());
    // Being enabled depends on the table, being visible on the activity. The move button was
    // disabled but still visible for A2; after the change it must be gone, while the waiter button
    // stays.
    setActivity(QStringLiteral("CAFE"));
    header->refresh();
    EXPECT_FALSE(header->moveButton()->isVisible());
    EXPECT_TRUE(header->waiterButton()->isVisible());

    // Closing the header must also drop the selection, which lives in the floor's state and not in
    // the header.
    tap(header->closeButton());
    EXPECT_FALSE(header->isVisible());
    EXPECT_FALSE(floor().state().selectedTable);
}

TEST_F(TableListTest, AtTheSmallDesktopSizeTheActionHeaderKeepsItsButtonsWholeAndCutsItsTitle)
{
    // The service till's header has all four buttons; a long table name gives way.
    setActivity(QStringLiteral("SERVICE"));
    storeHall(QStringLiteral("1"), QStringLiteral("Үндсэн заал"));
    storeTable({.key = "10", .pk = QStringLiteral("10"), .name = QStringLiteral("Гадна талбайн ширээ 12"), .x = 2, .y = 2});
    orderOn(QStringLiteral("10"));
    for (const QSize size : {QSize(1024, 768), QSize(1200, 800)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        // Adding 40 cancels what showFloor takes off, so the screen itself has the size under
        // test.
        TableListScreen* screen = showFloor(size + QSize(40, 40));
        tap(screen->findChild<QirDynamicButton*>(QStringLiteral("floorSettingsButton")));
        tap(tileNamed(screen, QStringLiteral("Гадна талбайн ширээ 12")));
        TableListHeader* header = screen->header();
        ASSERT_TRUE(QTest::qWaitFor([&] { return header->title()->text().startsWith(QStringLiteral("Сонгогдсон ширээ (")); }, 3000));
        KitWindow::settleEvents();
        saveScreenshot(*screen, QStringLiteral("floor_action_header_%1x%2").arg(size.width()).arg(size.height()));
        auto* title = qobject_cast<OneLineLabel*>(header->title());
        ASSERT_NE(title, nullptr) << "the title ends in an ellipsis when cut";
        const QString shown = title->shownText();
        // Either the text fits and is shown whole, or it ends in the ellipsis character U+2026. A
        // plain cut without it fails.
        EXPECT_TRUE(shown == title->text() || shown.endsWith(QChar(0x2026))) << shown.toStdString();
        // Title and buttons are mapped to the screen's coordinates, since their own positions are
        // relative to their parents and could not be compared otherwise.
        const QRect titleAt(title->mapTo(screen, QPoint(0, 0)), title->size());
        for (QirDynamicButton* button : {header->moveButton(), header->waiterButton(), header->bookButton(), header->closeButton()}) {
            SCOPED_TRACE(button->text().toStdString());
            ASSERT_TRUE(button->isVisible());
            const QRect at(button->mapTo(screen, QPoint(0, 0)), button->size());
            EXPECT_TRUE(screen->rect().contains(at)) << "on screen";
            EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text())) << "the caption is whole";
            EXPECT_FALSE(at.intersects(titleAt)) << "clear of the title";
        }
        // The floor's state outlives the screen, so the selection is closed before the screen is
        // deleted. The next size then starts from a fresh floor.
        tap(header->closeButton());
        delete screen;
        KitWindow::settleEvents();
    }
}

TEST_F(TableListTest, TheWrapperOpensTheOrderingStandIn)
{
    storeHall(QStringLiteral("1"), QStringLiteral("Үндсэн заал"));
    window.window.resize(1280, 720);
    auto* wrapper = window.place(new RestaurantMainWrapper(scope, HomePageContext{}), QSize(1240, 680));
    // The static accessor must give the navigator of the wrapper that is now alive.
    EXPECT_EQ(RestaurantMainWrapper::navigatorKey(), wrapper->navigator());
    wrapper->pushOrderRequestPage();
    KitWindow::settleEvents();
    // The hall view counts as one level, so the order page on top makes two, and the reset returns
    // to one.
    EXPECT_EQ(wrapper->navigator()->depth(), 2);
    wrapper->resetToHallView();
    EXPECT_EQ(wrapper->navigator()->depth(), 1);
}

TEST_F(TableListTest, ASidewaysSwipeOverTheFloorStepsBetweenHalls)
{
    storeHall(QStringLiteral("1"), QStringLiteral("Үндсэн заал"));
    storeHall(QStringLiteral("2"), QStringLiteral("VIP өрөө"));
    storeTable({.key = "10", .pk = QStringLiteral("10"), .name = QStringLiteral("A1"), .x = 2, .y = 2});
    TableListScreen* screen = showFloor();
    // Press and release without moves between them, so the swipe is judged by its two end points.
    // It starts near the canvas's lower edge, away from the table at the top.
    const auto swipe = [screen](int dx, int dy) {
        QWidget* canvas = screen->findChild<QWidget*>(QStringLiteral("hallCanvas"));
        ASSERT_NE(canvas, nullptr);
        const QPoint from(canvas->width() / 2, std::max(10, canvas->height() - 20));
        QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, from + QPoint(dx, dy));
        KitWindow::settleEvents();
    };
    swipe(-40, 0);
    EXPECT_EQ(screen->activeIndex(), 0) << "a short move is no swipe";
    // Leftwards goes to the next hall, and a drift of 30 px down against 200 px sideways still
    // counts as a swipe.
    swipe(-200, 30);
    EXPECT_EQ(screen->activeIndex(), 1);
    swipe(-200, 0);
    EXPECT_EQ(screen->activeIndex(), 1) << "there is no hall after the last";
    swipe(200, 10);
    EXPECT_EQ(screen->activeIndex(), 0);
    swipe(150, 180);
    EXPECT_EQ(screen->activeIndex(), 0) << "a mostly vertical move scrolls, it does not swipe";
}

} // namespace zarv::table_list
