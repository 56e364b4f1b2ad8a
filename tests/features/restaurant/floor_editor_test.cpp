// The floor-plan editor: its editing model (slots, selection, lasso, group drag, resize,
// toolbar sizes, normalisation) and the save against the fake back-office, where each table
// must reach the back-office once and as edited.
#include "restaurant_fixture.h"

#include "features/restaurant/domain/table_edit_model.h"
#include "features/restaurant/presentation/editor/floor_canvas.h"
#include "features/restaurant/presentation/editor/restaurant_table_edit_screen.h"
#include "features/restaurant/presentation/editor/sector_tile.h"
#include "features/restaurant/presentation/editor/table_toolbar.h"

#include "kit/controls/one_line_label.h"
#include "support/lost_reply_arrange.h"
#include "support/screenshot.h"

#include <QScrollArea>
#include <QScrollBar>

namespace zarv::restaurant {

using namespace zarv::test;

namespace {

using Json = nlohmann::ordered_json;
// Creating and updating a table share this path and differ by method, POST or PUT, which is why
// sentTables filters by method. Deletions go to a path of their own that contains the table's pk.
const QString kFloorTabPath = QStringLiteral("/m25_new/pos_tab_insert/");

// Position and size are in canvas units, not pixels. The pk, shape and rotation are left unset.
// The model edits the very object it is given, so a test can keep the returned pointer and read
// the result of a drag or resize from it.
TableHiveModelPtr tableAt(double x, double y, double w = 3.0, double h = 3.0, const QString& name = QStringLiteral("Ш"))
{
    auto table = std::make_shared<TableHiveModel>();
    table->name = name;
    table->xPosition = x;
    table->yPosition = y;
    table->width = w;
    table->height = h;
    return table;
}

/// A model over a 600 × 600 pixel canvas: 10 pixels per unit, 60 × 60 units.
TableEditModel modelOf(QList<TableHiveModelPtr> tables)
{
    TableEditModel model;
    model.setCanvasSize(QSizeF(600, 600));
    model.setTables(std::move(tables));
    return model;
}

// The records carry a name and no position, because addTables chooses the slot. The names count
// from "Заал 1", which is the name the refused save below reports.
QList<TableHiveModel> newRecords(int count)
{
    QList<TableHiveModel> out;
    for (int i = 0; i < count; ++i) {
        TableHiveModel table;
        table.name = QStringLiteral("Заал ") + QString::number(i + 1);
        out.append(table);
    }
    return out;
}

} // namespace

// addTables returns an empty string when it placed the whole list and a message when the limit cut
// it short, so the text is the success flag. The sector passed in is written to each new table.
TEST(FloorEditorModel, NewTablesTakeTheFreeSlotsRowByRowUpTo150)
{
    TableEditModel empty = modelOf({});
    EXPECT_EQ(empty.addTables(newRecords(5), QStringLiteral("43")), QString());
    QList<QPointF> corners;
    for (const TableHiveModelPtr& t : empty.tables()) {
        corners.append(QPointF(*t->xPosition, *t->yPosition));
        EXPECT_EQ(t->width, 3.0);
        EXPECT_EQ(t->height, 3.0);
        EXPECT_EQ(t->shape, QStringLiteral("rectangle"));
        EXPECT_EQ(t->sector, QStringLiteral("43"));
    }
    // Slots start at 10,10 and lie four units apart in the row, so tables three units wide keep a
    // gap of one unit.
    EXPECT_EQ(corners, (QList<QPointF>{{10, 10}, {14, 10}, {18, 10}, {22, 10}, {26, 10}}));

    // A table touching a slot's edge leaves it free; one overlapping it takes it.
    TableEditModel touched = modelOf({tableAt(7, 10), tableAt(14.5, 10)});
    // The table at 7 is 3 wide and ends at exactly 10, where the slot begins. Sharing an edge does
    // not count as overlap, so the slot from 10 to 13 is free.
    EXPECT_EQ(touched.findEmpty(), QPointF(10, 10));
    touched.addTables(newRecords(2), QString());
    // Index 3 is the second new table, after the two given ones. The first took 10; the slot from
    // 14 to 17 collides with the table lying from 14.5 to 17.5, so the next free one starts at 18.
    EXPECT_EQ(*touched.tables()[3]->xPosition, 18.0) << "the slot at 14 overlaps the table at 14.5";

    // The 148 small tables all lie on one another in the corner, clear of the slots, so it is the
    // number of tables that stops the adding and not a lack of room.
    QList<TableHiveModelPtr> many;
    for (int i = 0; i < 148; ++i)
        many.append(tableAt(0, 0, 1, 1));
    TableEditModel nearlyFull = modelOf(many);
    // A message does not mean that nothing happened: 148 and two make 150, and the other three of
    // the five are dropped.
    EXPECT_EQ(nearlyFull.addTables(newRecords(5), QString()), QStringLiteral("Grid-ийн хязгаар хэтэрсэн байна!"));
    EXPECT_EQ(nearlyFull.tables().size(), 150) << "the two that fit stay";
    EXPECT_EQ(nearlyFull.addTables(newRecords(1), QString()), QStringLiteral("Grid-ийн хязгаар хэтэрсэн байна!"));
    EXPECT_EQ(nearlyFull.tables().size(), 150);
}

// Tapping toggles one table and leaves the rest of the selection alone, while a lasso can add
// tables but not remove them. Lasso points are in canvas pixels, ten to the unit here.
TEST(FloorEditorModel, TapsAndTheLassoSelect)
{
    // The fractions show that the fields cut off rather than round: 3.7 appears as "3", not "4".
    const TableHiveModelPtr a = tableAt(2, 2, 3.7, 2.2);
    const TableHiveModelPtr b = tableAt(20, 20);
    TableEditModel model = modelOf({a, b});
    model.tapTable(a);
    EXPECT_EQ(model.widthText(), QStringLiteral("3")) << "one selected table fills the fields in whole units";
    EXPECT_EQ(model.heightText(), QStringLiteral("2"));
    model.tapTable(b);
    EXPECT_EQ(model.widthText(), QStringLiteral("3"));
    EXPECT_EQ(model.selected().size(), 2);
    model.tapTable(a);
    EXPECT_EQ(model.selected(), QList<TableHiveModelPtr>{b});

    // A drag shorter than 8 pixels is no lasso and keeps the selection.
    model.lassoStart(QPointF(300, 300));
    // The pointer moved 5 and 4 pixels, about 6.4 in a straight line, which is under the limit of
    // 8.
    model.lassoUpdate(QPointF(305, 304));
    model.lassoEnd();
    EXPECT_EQ(model.selected(), QList<TableHiveModelPtr>{b});

    // A lasso that only touches a's right edge (x 57) selects nothing; one over it adds a.
    model.lassoStart(QPointF(57, 0));
    // Table a covers x 20 to 57 and y 20 to 42 in pixels, because 2 + 3.7 units is 5.7. Table b
    // starts at 200, far outside this rectangle.
    model.lassoUpdate(QPointF(90, 90));
    model.lassoEnd();
    EXPECT_EQ(model.selected().size(), 1);
    // One pixel further left the rectangle overlaps a by a single pixel, and that is enough; the
    // table need not lie wholly inside.
    model.lassoStart(QPointF(56, 0));
    model.lassoUpdate(QPointF(90, 90));
    EXPECT_TRUE(model.isLassoActive());
    model.lassoEnd();
    // The selection keeps the order in which tables were added, so b stands before a.
    EXPECT_EQ(model.selected(), (QList<TableHiveModelPtr>{b, a})) << "the lasso adds and never clears";
    model.tapEmpty();
    EXPECT_TRUE(model.selected().isEmpty());
}

// Each dragUpdate takes the movement since the previous one, in screen pixels, and the zoom. The
// limits and the final snap are applied to the group as a whole, so its tables keep their
// distances to one another.
TEST(FloorEditorModel, AGroupDragStaysInsideAndSnapsItsCorner)
{
    const TableHiveModelPtr a = tableAt(1.3, 2.6);
    const TableHiveModelPtr b = tableAt(5.0, 4.0, 2.5, 2.0);
    const TableHiveModelPtr alone = tableAt(30, 30);
    TableEditModel model = modelOf({a, b, alone});
    model.tapTable(a);
    model.tapTable(b);

    // Table b is already selected, so the drag takes the whole selection along.
    model.dragStart(b);
    // Table a is leftmost at 1.3, so the group can move left by 1.3 units at most, which puts b at
    // 5.0 - 1.3 = 3.7.
    model.dragUpdate(QPointF(-100, 0), 1.0); // ten units left: stops at the left edge
    EXPECT_DOUBLE_EQ(*a->xPosition, 0.0);
    EXPECT_DOUBLE_EQ(*b->xPosition, 3.7);
    // At ten pixels per unit and zoom 2, 12 pixels are 0.6 units and 4.2 pixels 0.21. The corner
    // goes from 0 to 0.6 and from 2.6 to 2.81, which dragEnd rounds to 1 and 3.
    model.dragUpdate(QPointF(12, 4.2), 2.0); // at zoom 2: 0.6 and 0.21 units
    model.dragEnd();
    EXPECT_DOUBLE_EQ(*a->xPosition, 1.0) << "the group's corner lands on whole units";
    EXPECT_DOUBLE_EQ(*a->yPosition, 3.0);
    EXPECT_NEAR(*b->xPosition - *a->xPosition, 3.7, 1e-9) << "offsets inside the group stay";
    EXPECT_NEAR(*b->yPosition - *a->yPosition, 1.4, 1e-9);
    EXPECT_EQ(*alone->xPosition, 30.0);

    // Dragging an unselected table moves it alone.
    model.dragStart(alone);
    // Starting on a table outside the selection replaces the selection, so a and b stay where they
    // are.
    EXPECT_EQ(model.selected(), QList<TableHiveModelPtr>{alone});
    model.dragUpdate(QPointF(1000, 1000), 1.0);
    model.dragEnd();
    // The movement is 100 units, but a table 3 wide on a canvas of 60 units can go no further than
    // 57.
    EXPECT_EQ(*alone->xPosition, 57.0);
    EXPECT_EQ(*alone->yPosition, 57.0);

    // A group wider than the canvas cannot move sideways.
    const TableHiveModelPtr wide = tableAt(0, 0, 80, 3);
    TableEditModel tooWide = modelOf({wide});
    tooWide.dragStart(wide);
    // The allowed sideways range is empty for 80 units on a canvas of 60, so x stays at 0 while y
    // still moves by 50 pixels, or 5 units.
    tooWide.dragUpdate(QPointF(50, 50), 1.0);
    EXPECT_EQ(*wide->xPosition, 0.0);
    EXPECT_EQ(*wide->yPosition, 5.0);
}

// A resize runs in two steps: resizedFrame works out the new frame in canvas pixels from the frame
// at the start of the drag, and writeResize turns that into the table's position and size in
// units. Dereferencing tableAt copies the table, so each case edits its own.
TEST(FloorEditorModel, ResizeHandlesKeepOneUnitAndStopAtTheLeftEdge)
{
    const double u = 10.0;
    TableHiveModel table = *tableAt(4, 2, 3, 2);
    // The frame's corner stands 10 pixels above and left of the table's corner, while its width
    // and height are the table's own. Position and size must therefore be converted back
    // differently.
    const ResizeFrame start{QPointF(4 * u - 10, 2 * u - 10), 3 * u, 2 * u};

    // 30 pixels less 100 would be negative, so the width stops at 10 pixels, one unit. The right
    // handle leaves the table's left edge at 4.
    ResizeFrame frame = resizedFrame(ResizeHandleType::right, false, start, QPointF(-100, 0), 1.0, u);
    writeResize(table, frame, false, u);
    EXPECT_DOUBLE_EQ(*table.width, 1.0) << "ten units left on a 3-wide table leaves one unit";
    EXPECT_DOUBLE_EQ(*table.xPosition, 4.0);

    TableHiveModel left = *tableAt(2, 2, 3, 2);
    const ResizeFrame leftStart{QPointF(2 * u - 10, 2 * u - 10), 3 * u, 2 * u};
    // The left handle keeps the right edge where it was: the table spanned 2 to 5 and now spans 0
    // to 5.
    writeResize(left, resizedFrame(ResizeHandleType::left, false, leftStart, QPointF(-500, 0), 1.0, u), false, u);
    EXPECT_DOUBLE_EQ(*left.xPosition, 0.0);
    EXPECT_DOUBLE_EQ(*left.width, 5.0) << "it grows by exactly the two units to the edge";

    // At zoom 2 a movement of 2u screen pixels adds one unit; sizes stay fractional.
    TableHiveModel zoomed = *tableAt(4, 2, 3, 2);
    // The pointer moves 27.4 screen pixels, which is 13.7 canvas pixels at zoom 2 and so 1.37
    // units on top of 3.
    writeResize(zoomed, resizedFrame(ResizeHandleType::right, false, start, QPointF(2 * u * 1.37, 0), 2.0, u), false, u);
    EXPECT_NEAR(*zoomed.width, 4.37, 1e-9);

    TableHiveModel round = *tableAt(4, 2, 3, 5);
    // The round table is stored as 3 by 5, but its frame starts as a square of the larger side, 50
    // pixels. Pulling the bottom handle by 20 makes both sides 70 pixels, or 7 units.
    const ResizeFrame roundStart{QPointF(30, 10), 50, 50};
    writeResize(round, resizedFrame(ResizeHandleType::bottom, true, roundStart, QPointF(0, 20), 1.0, u), true, u);
    EXPECT_DOUBLE_EQ(*round.width, 7.0);
    EXPECT_DOUBLE_EQ(*round.height, 7.0);
}

// Toolbar changes apply to the whole selection, so the three tables are tapped first. The second
// half tries normalise, which brings sizes and positions back within the canvas.
TEST(FloorEditorModel, ToolbarSizesShapesAndTheSaveNormalisation)
{
    const TableHiveModelPtr a = tableAt(1, 1);
    const TableHiveModelPtr b = tableAt(10, 1);
    const TableHiveModelPtr c = tableAt(20, 1);
    TableEditModel model = modelOf({a, b, c});
    for (const auto& t : {a, b, c})
        model.tapTable(t);
    model.applyWidthText(QStringLiteral("4.5"));
    for (const auto& t : {a, b, c})
        EXPECT_EQ(t->width, 4.5);
    for (const QString& ignored : {QString(), QStringLiteral("abc"), QStringLiteral("-2"), QStringLiteral("inf")})
        model.applyWidthText(ignored);
    EXPECT_EQ(a->width, 4.5) << "empty, non-numeric, negative and infinite texts change nothing";

    model.setShape(false);
    EXPECT_EQ(c->shape, QStringLiteral("circular"));
    // Its width had become 4.5 while its height was still 3, so the larger value wins for both.
    EXPECT_EQ(c->height, 4.5) << "a table made round takes its larger side";
    model.setRotation(45);
    EXPECT_EQ(b->rotate, 45.0);

    const TableHiveModelPtr wide = tableAt(30, 2, 80, 3);
    auto tall = tableAt(2, 58, 3, 5);
    tall->shape = QStringLiteral("circular");
    TableEditModel normalising = modelOf({wide, tall});
    // The width stays at 600 pixels, so a unit is still ten pixels and only the height shrinks,
    // from 60 to 40 units.
    normalising.setCanvasSize(QSizeF(600, 400)); // 60 × 40 units
    normalising.normalise();
    EXPECT_EQ(*wide->width, 60.0);
    // Once cut to 60 units the table fills the canvas, so its old x of 30 has to become 0.
    EXPECT_EQ(*wide->xPosition, 0.0);
    EXPECT_EQ(*tall->width, 5.0);
    EXPECT_EQ(*tall->height, 5.0);
    // The circle first gets its larger side of 5 for both sizes; at y 58 it would then end at 63,
    // so it moves up to 40 - 5 = 35.
    EXPECT_EQ(*tall->yPosition, 35.0);
}

// Saves a model against the fake back-office for one hall, which is stored, loaded and selected in
// that order, because sectors() and currentTables() serve what has been loaded. The hall starts
// without tables. Tests that store some must load again and hand the new list to the model.
class FloorEditorSave : public RestaurantFixture {
protected:
    FloorEditorSave()
    {
        storeHall(QStringLiteral("43"), QStringLiteral("Үндсэн заал"));
        runTask(restaurant->loadFromDatabase());
        restaurant->setSector(restaurant->sectors().first());
        model.setCanvasSize(QSizeF(600, 600));
        model.setTables(restaurant->currentTables());
    }
    QList<Json> sentTables(const QByteArray& method) const
    {
        QList<Json> out;
        // Takes the first entry of "tabs" from each matching request, so the length of the result
        // is the number of requests sent with that method.
        for (const fake::RecordedRequest& request : backend.requestsTo(kFloorTabPath))
            if (request.method == method)
                out.append(Json::parse(request.body.toStdString())["hdr"]["tabs"][0]);
        return out;
    }
    TableEditModel model;
};

TEST_F(FloorEditorSave, ASecondSaveUpdatesTheCreatedTablesInsteadOfCreatingThemAgain)
{
    // These tables have no pk until the first save. The second save tells an update from a
    // creation by the pk that the first one brought back.
    model.addTables(newRecords(2), restaurant->selectedSector().pk);
    FloorSaveOutcome first = runTask(model.save(*restaurant));
    EXPECT_TRUE(first.ok);
    EXPECT_EQ(first.message, QStringLiteral("Амжилттай хадгаллаа!"));
    ASSERT_EQ(sentTables("POST").size(), 2);
    ASSERT_EQ(model.tables().size(), 2);
    EXPECT_TRUE(model.tables()[0]->pk) << "the shown tables are the stored ones, with their pks";

    *model.tables()[1]->xPosition += 7.25;
    const FloorSaveOutcome second = runTask(model.save(*restaurant));
    EXPECT_TRUE(second.ok);
    EXPECT_EQ(sentTables("POST").size(), 2) << "nothing created twice";
    const QList<Json> puts = sentTables("PUT");
    // Both tables are sent although one of them did not move: a save updates the whole hall, not
    // just the changes.
    ASSERT_EQ(puts.size(), 2);
    // The second new table had the slot at 14, and 14 + 7.25 = 21.25; the save keeps the fraction
    // instead of snapping it.
    EXPECT_EQ(puts[1]["x_position"], 21.25);
    EXPECT_EQ(restaurant->currentTables().size(), 2);
}

TEST_F(FloorEditorSave, ARefusedTableIsReportedAndARetryCreatesItOnce)
{
    model.addTables(newRecords(2), restaurant->selectedSector().pk);
    // The last argument limits the refusal to one POST, so the second table of this save and the
    // later retry are accepted.
    backend.overrideReply("POST", kFloorTabPath, fake::errorReply(QStringLiteral("Нэр давхардсан"), 200, "400"), 1);

    const FloorSaveOutcome refused = runTask(model.save(*restaurant));
    EXPECT_FALSE(refused.ok);
    // The message names the refused table and then gives the back-office's own reason, so the user
    // knows which table to correct.
    EXPECT_EQ(refused.message, QStringLiteral("Хадгалах үед алдаа гарлаа: Заал 1: Нэр давхардсан"));
    ASSERT_EQ(model.tables().size(), 2) << "the refused table stays on the canvas";

    const FloorSaveOutcome retried = runTask(model.save(*restaurant));
    EXPECT_TRUE(retried.ok);
    // The first save sends two POSTs and has one refused; the retry sends a third for that table.
    // The other one already has its pk, so the retry sends it as the single PUT.
    EXPECT_EQ(sentTables("POST").size(), 3) << "one refused, then each table created once";
    EXPECT_EQ(sentTables("PUT").size(), 1);
    EXPECT_EQ(restaurant->currentTables().size(), 2);
}

// The order inside a save matters here: deleting 502 leads to a reload from the store, where 501
// still lies at 1.0, so the unsaved move to 12.0 has to survive that.
TEST_F(FloorEditorSave, QueuedDeletionsGoFirstAndMovedTablesAreSavedAsEdited)
{
    storeTable({.key = "501", .pk = QStringLiteral("501"), .sector = QStringLiteral("43"), .name = QStringLiteral("Ширээ 1"), .x = 1.0, .y = 1.0});
    storeTable({.key = "502", .pk = QStringLiteral("502"), .sector = QStringLiteral("43"), .name = QStringLiteral("Ширээ 2"), .x = 9.0, .y = 1.0});
    backend.overrideReply("PUT", kFloorTabPath, fake::okReply(Json{{"list", Json::array({Json{{"pk", "501"}, {"x_position", 12.0}}})}}), 1);
    backend.overrideReply("DELETE", QStringLiteral("/m25_new/pos_tab_view/502/"), fake::okReply(Json::object()), 1);
    // The fixture loaded the hall before these two tables were stored, so it has to be loaded
    // again to see them.
    runTask(restaurant->loadFromDatabase());
    model.setTables(restaurant->currentTables());
    ASSERT_EQ(model.tables().size(), 2);
    const TableHiveModelPtr kept = model.tables()[0];
    model.tapTable(model.tables()[1]);
    // Takes the table off the canvas and queues it; the request to the back-office goes out with
    // the save.
    model.deleteSelected();
    kept->xPosition = 12.0;

    const FloorSaveOutcome outcome = runTask(model.save(*restaurant));

    EXPECT_TRUE(outcome.ok) << outcome.message.toStdString();
    ASSERT_EQ(backend.requestsTo(QStringLiteral("/m25_new/pos_tab_view/502/")).size(), 1);
    const QList<Json> puts = sentTables("PUT");
    // Table 502 must not be updated after its deletion, so one PUT is left, the one for 501.
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(puts[0]["x_position"], 12.0) << "the reload after the deletion does not undo the move";
    EXPECT_EQ(stored(QStringLiteral("501"))->xPosition, 12.0);
    EXPECT_FALSE(stored(QStringLiteral("502")));
    EXPECT_TRUE(model.deleted().isEmpty());
}

TEST_F(FloorEditorSave, TheEditorScreenShowsTheHallAndSavesFromItsButton)
{
    storeTable({.key = "501", .pk = QStringLiteral("501"), .sector = QStringLiteral("43"), .name = QStringLiteral("Ширээ 1"), .x = 4.0, .y = 4.0,
                .width = 9.0, .height = 7.0});
    storeTable({.key = "502", .pk = QStringLiteral("502"), .sector = QStringLiteral("43"), .name = QStringLiteral("Ширээ 2"), .x = 22.0, .y = 4.0,
                .width = 7.0, .height = 7.0, .shape = QStringLiteral("circular")});
    storeTable({.key = "503", .pk = QStringLiteral("503"), .sector = QStringLiteral("43"), .name = QStringLiteral("VIP"), .x = 40.0, .y = 16.0,
                .width = 12.0, .height = 6.0});
    runTask(restaurant->loadFromDatabase());
    auto* screen = window.place(new RestaurantTableEditScreen(scope), QSize(1240, 680));
    KitWindow::settleEvents();
    ASSERT_EQ(screen->model().tables().size(), 3);
    screen->model().tapTable(screen->model().tables()[0]);
    screen->model().tapTable(screen->model().tables()[2]);
    // The taps went to the model directly and not through the canvas, so the screen has to be told
    // to redraw its labels.
    screen->refresh();
    EXPECT_EQ(screen->selectedCountLabel()->text(), QStringLiteral("Сонгосон ширээ: 2"));
    ASSERT_EQ(screen->sectorTiles().size(), 1);
    EXPECT_EQ(screen->sectorTiles()[0]->countText(), QStringLiteral("Ширээ: 3"));
    saveScreenshot(*screen, QStringLiteral("floor_editor"));

    // Three replies, one per table, because the save sends all three although none was changed.
    backend.overrideReply("PUT", kFloorTabPath, fake::okReply(Json{{"list", Json::array()}}), 3);
    screen->openAddHall();
    ASSERT_FALSE(window.dialogs.openDialogs().isEmpty());
    DialogWindow::settle(window.dialogs.openDialogs().last());
    saveScreenshot(window.window, QStringLiteral("hall_dialog_card"));
    ASSERT_FALSE(window.dialogs.openDialogs().isEmpty());
    // The dialog was opened for its picture alone and is closed again before the save.
    window.dialogs.openDialogs().last()->close();
    KitWindow::settleEvents();

    runTask(screen->onSave());
    EXPECT_EQ(sentTables("PUT").size(), 3);
    // The toast is read after the sliding has ended, so the check does not depend on the moment of
    // the animation.
    EXPECT_TRUE(toastsStopSliding(window.toasts));
    EXPECT_TRUE(toasts().contains(QStringLiteral("Амжилттай хадгаллаа!")));
}

} // namespace zarv::restaurant

namespace zarv::restaurant {

// Lays the screen out at two sizes and compares real geometry. Positions are given in different
// widgets' coordinates, so each comparison first maps both sides into the same widget.
TEST_F(FloorEditorSave, AtTheSmallDesktopSizeTheToolbarCoversNoTableAndItsActionsAreWhole)
{
    // Tables in the hall's top left corner, where the toolbar first stands.
    storeTable({.key = "501", .pk = QStringLiteral("501"), .sector = QStringLiteral("43"), .name = QStringLiteral("Ширээ 1"), .x = 0.0, .y = 0.0,
                .width = 6.0, .height = 6.0});
    storeTable({.key = "502", .pk = QStringLiteral("502"), .sector = QStringLiteral("43"), .name = QStringLiteral("Ширээ 2"), .x = 1.0, .y = 12.0,
                .width = 4.0, .height = 4.0});
    runTask(restaurant->loadFromDatabase());
    for (const QSize size : {QSize(1024, 768), QSize(1280, 800)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        auto* screen = window.place(new RestaurantTableEditScreen(scope), size);
        KitWindow::settleEvents();
        ASSERT_EQ(screen->model().tables().size(), 2);
        // With a table selected, the edit and delete buttons are enabled, which the loop over the
        // actions expects.
        screen->model().tapTable(screen->model().tables()[0]);
        screen->refresh();
        KitWindow::settleEvents();
        saveScreenshot(*screen, QStringLiteral("floor_editor_%1x%2").arg(size.width()).arg(size.height()));
        TableToolbar* toolbar = screen->toolbar();
        QWidget* area = toolbar->parentWidget();
        // Read anew for each size, because the unit is derived from the size of the canvas.
        const double u = screen->model().unitSize();
        for (const TableHiveModelPtr& table : screen->model().tables()) {
            const QRectF onCanvas(table->xPosition.value_or(0) * u, table->yPosition.value_or(0) * u,
                                  table->width.value_or(1) * u, table->height.value_or(1) * u);
            // Both corners are converted, not just the position, so the canvas's zoom and offset
            // are in the drawn size as well.
            const QRectF drawn(screen->canvas()->toWidget(onCanvas.topLeft()), screen->canvas()->toWidget(onCanvas.bottomRight()));
            // The toolbar's geometry() is relative to its parent, so the table's rectangle is
            // mapped into that parent before the two are compared.
            const QRect inArea(screen->canvas()->mapTo(area, drawn.topLeft().toPoint()), drawn.size().toSize());
            EXPECT_FALSE(toolbar->geometry().intersects(inArea))
                << table->name.toStdString() << " lies under the toolbar";
        }
        for (QPushButton* action : {toolbar->editButton(), toolbar->deleteButton()}) {
            SCOPED_TRACE(action->text().toStdString());
            EXPECT_TRUE(action->isEnabled());
            EXPECT_LE(action->sizeHint().width(), action->width()) << "the caption is cut";
            EXPECT_TRUE(toolbar->rect().contains(QRect(action->mapTo(toolbar, QPoint(0, 0)), action->size())))
                << "the action runs past the panel";
        }
        // The hall panel keeps the page's inset from the window's edge, its tiles fit it
        // without a sideways scroll, and a hall's name is whole or ends in "…".
        auto* panel = screen->findChild<QWidget*>(QStringLiteral("tableEditHallPanel"));
        ASSERT_NE(panel, nullptr);
        // Only the right and bottom edges are drawn in: a window of 1024 by 768 leaves 1008 by 752
        // for the parts.
        const QRect inset = QRect(QPoint(0, 0), size).adjusted(0, 0, -16, -16);
        std::vector<QWidget*> parts{screen->findChild<QWidget*>(QStringLiteral("tableEditAddTables")),
                                    screen->findChild<QWidget*>(QStringLiteral("tableEditAddHall"))};
        ASSERT_FALSE(screen->sectorTiles().isEmpty());
        for (SectorTile* tile : screen->sectorTiles())
            parts.push_back(tile);
        for (QWidget* part : parts) {
            ASSERT_NE(part, nullptr);
            SCOPED_TRACE(part->objectName().toStdString());
            const QRect at(part->mapTo(screen, QPoint(0, 0)), part->size());
            EXPECT_TRUE(inset.contains(at)) << at.x() << ".." << at.right() << " of " << size.width();
        }
        for (auto* scroll : panel->findChildren<QScrollArea*>())
            EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << "the halls scroll sideways";
        for (SectorTile* tile : screen->sectorTiles()) {
            auto* name = tile->findChild<OneLineLabel*>(QStringLiteral("sectorTileName"));
            ASSERT_NE(name, nullptr);
            EXPECT_TRUE(name->shownText() == name->text() || name->shownText().endsWith(QChar(0x2026))) << name->shownText().toStdString();
            EXPECT_TRUE(tile->rect().contains(QRect(name->mapTo(tile, QPoint(0, 0)), name->size())));
        }
        // Removes the screen and lets pending events finish, so the next size starts with an empty
        // window.
        delete screen;
        KitWindow::settleEvents();
    }
}

// Sends real mouse and key events to the widgets, in contrast to the tests that call the model, so
// it covers the way from pixels and typed text to the table's values.
TEST_F(FloorEditorSave, TheCanvasTapsDragsAndTypesIntoTheTables)
{
    storeTable({.key = "501", .pk = QStringLiteral("501"), .sector = QStringLiteral("43"), .name = QStringLiteral("Ширээ 1"), .x = 4.0, .y = 4.0,
                .width = 6.0, .height = 4.0});
    runTask(restaurant->loadFromDatabase());
    auto* screen = window.place(new RestaurantTableEditScreen(scope), QSize(1240, 680));
    KitWindow::settleEvents();
    ASSERT_EQ(screen->model().tables().size(), 1);
    const TableHiveModelPtr table = screen->model().tables().first();
    FloorCanvas* canvas = screen->canvas();
    const double u = screen->model().unitSize();
    // The table spans 4 to 10 and 4 to 8 units, which puts its centre at 7, 6.
    const QPoint centre = canvas->toWidget(QPointF(7 * u, 6 * u)).toPoint();

    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, centre);
    KitWindow::settleEvents();
    EXPECT_EQ(screen->model().selected(), QList<TableHiveModelPtr>{table});
    EXPECT_EQ(screen->selectedCountLabel()->text(), QStringLiteral("Сонгосон ширээ: 1"));
    EXPECT_EQ(screen->toolbar()->widthField()->text(), QStringLiteral("6"));

    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, centre);
    // Built by hand so that the event lists the left button as held while naming no button of its
    // own; that is how a move during a drag looks to the canvas.
    QMouseEvent move(QEvent::MouseMove, QPointF(centre + QPoint(int(3.4 * u), 0)), canvas->mapToGlobal(QPointF(centre + QPoint(int(3.4 * u), 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, centre + QPoint(int(3.4 * u), 0));
    KitWindow::settleEvents();
    // The movement is cut to whole pixels, giving about 7.4, which snaps to 7.
    EXPECT_DOUBLE_EQ(*table->xPosition, 7.0) << "moved about 3.4 units and snapped to whole units";
    EXPECT_DOUBLE_EQ(*table->yPosition, 4.0);

    typeText(screen->toolbar()->widthField(), QStringLiteral("5"));
    // The field already held "6", so typing "5" makes "65". The value is taken over as typed,
    // although it is wider than the canvas's 60 units; selecting the text first makes the next
    // input replace it.
    EXPECT_EQ(table->width, 65.0) << "typing into the field sizes the selected table";
    screen->toolbar()->widthField()->selectAll();
    typeText(screen->toolbar()->widthField(), QStringLiteral("4.5"));
    EXPECT_EQ(table->width, 4.5);
    tap(screen->toolbar()->circleButton());
    EXPECT_EQ(table->shape, QStringLiteral("circular"));
    // The height was 4, so the circle takes the larger side, the width of 4.5.
    EXPECT_EQ(table->height, 4.5);
}

} // namespace zarv::restaurant

namespace zarv::restaurant {

// A refusal undoes the deletion on the canvas: the table leaves at once when deleted, and the
// failed save brings it back from the store.
TEST_F(FloorEditorSave, ARefusedDeletionIsAnErrorAndTheTableComesBack)
{
    storeTable({.key = "502", .pk = QStringLiteral("502"), .sector = QStringLiteral("43"), .name = QStringLiteral("Ширээ 2"), .x = 9.0, .y = 1.0});
    backend.overrideReply("DELETE", QStringLiteral("/m25_new/pos_tab_view/502/"), fake::errorReply(QStringLiteral("Захиалгатай ширээ"), 200, "400"), 1);
    backend.overrideReply("PUT", kFloorTabPath, fake::okReply(Json{{"list", Json::array()}}), 1);
    runTask(restaurant->loadFromDatabase());
    model.setTables(restaurant->currentTables());
    model.tapTable(model.tables().first());
    model.deleteSelected();
    ASSERT_TRUE(model.tables().isEmpty());

    const FloorSaveOutcome outcome = runTask(model.save(*restaurant));

    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message, QStringLiteral("Хадгалах үед алдаа гарлаа: Ширээ 2: Захиалгатай ширээ"));
    EXPECT_TRUE(stored(QStringLiteral("502")));
    EXPECT_EQ(model.tables().size(), 1) << "the table the back-office kept is shown again";
    // The queue is emptied even though the request was refused, so the table has to be deleted
    // again by hand and the next save does not retry it.
    EXPECT_TRUE(model.deleted().isEmpty());
}

} // namespace zarv::restaurant

namespace zarv::restaurant {

// Runs a move and a deletion through every kind of loss in kLosses. Whether the reply or the
// request went missing, the back-office and the till must agree after the change has been sent
// twice.
TEST_F(FloorEditorSave, AMovedOrDeletedTableWhoseReplyIsLostIsSavedAgainToTheSameEnd)
{
    struct Case {
        // Names the case in the failure trace and does nothing else; `remove` decides what is done
        // and which path is watched.
        const char* operation;
        bool remove = false;
    };
    const Case cases[] = {{"putTab"}, {"deleteTab", true}};
    // All rounds share one fixture, so the number keeps them apart. Round 1 uses table "Ширээ 1"
    // in hall "901" and moves it to x 11.
    int round = 0;
    for (const Case& c : cases) {
        for (const Lost lost : kLosses) {
            SCOPED_TRACE(std::string(c.operation) + ", " + nameOf(lost));
            ++round;
            // A table of the hall at the back-office and on the till.
            const QString name = QStringLiteral("Ширээ %1").arg(round);
            // The table is created at the fake first, so that it has a pk the back-office knows;
            // the same pk is then stored on the till.
            const GenericResponse created = runTask(api->addTab(Json{{"tabs", Json::array({Json{{"sector", "43"}, {"name", name.toStdString()},
                                                                                                 {"x_position", 1.0}, {"y_position", 1.0}}})}}));
            ASSERT_TRUE(created.success);
            const QString pk = QString::fromStdString(created.ret["tabs"][0].value("pk", std::string()));
            // A hall of its own, so that the save sends this table alone.
            const QString hallPk = QStringLiteral("90%1").arg(round);
            storeHall(hallPk, QStringLiteral("Заал %1").arg(round));
            storeTable({.key = pk, .pk = pk, .sector = hallPk, .name = name, .x = 1.0, .y = 1.0});
            runTask(restaurant->loadFromDatabase());
            for (const PosSectorModel& hall : restaurant->sectors())
                if (hall.pk == hallPk)
                    restaurant->setSector(hall);
            model.setTables(restaurant->currentTables());
            // Looks the table up by pk at every use, because a save can replace the model's table
            // objects and a pointer kept from before would show old values.
            const auto shown = [&] {
                for (const TableHiveModelPtr& table : model.tables())
                    if (table->pk == pk)
                        return table;
                return TableHiveModelPtr();
            };
            ASSERT_TRUE(shown());
            // Can be run twice with the same result: it sets a fixed x instead of adding to the
            // old one, and a deletion names the same table again.
            const auto change = [&] {
                if (c.remove) {
                    model.tapTable(shown());
                    model.deleteSelected();
                } else {
                    shown()->xPosition = 10.0 + round;
                }
            };
            change();
            // Forgets the creation above, which went to the back-office too and must not be
            // counted among the save's requests.
            backend.clearRequests();
            const QString path = c.remove ? QStringLiteral("/m25_new/pos_tab_view/%1/").arg(pk) : kFloorTabPath;
            // Nothing is read back: a failed read is no different from a lost reply here.
            arrangeLost(backend, lost, path, QString());
            // Kept as a task and awaited later, so that passTimeOut has its turn while the reply
            // is outstanding.
            auto saving = model.save(*restaurant);
            passTimeOut(backend, clock, lost, path);
            FloorSaveOutcome outcome = runTask(std::move(saving));
            // Some losses may be made good within the save itself, others end it with an error. In
            // both cases the change goes out twice.
            if (!outcome.ok) {
                // The editor shows the table as the back-office may not have it; the manager
                // makes the change again and saves.
                if (c.remove)
                    ASSERT_TRUE(shown()) << "the table comes back to be deleted again";
                change();
                outcome = runTask(model.save(*restaurant));
            }
            EXPECT_TRUE(outcome.ok) << outcome.message.toStdString();
            // The requests that change this table (a save puts every table of the hall).
            QList<Json> sent;
            for (const fake::RecordedRequest& request : backend.requestsTo(path)) {
                // Parsing without exceptions gives a discarded value for a body that is not JSON,
                // and is_object() then passes over it. A deletion needs no look at the body, since
                // its path already names the table.
                const Json body = Json::parse(request.body.toStdString(), nullptr, false);
                if (c.remove || (body.is_object() && body["hdr"]["tabs"][0].value("pk", std::string()) == pk.toStdString()))
                    sent.append(body);
            }
            // One request whose reply was lost and one repeat; a third would mean that the change
            // was sent again after it had already succeeded.
            EXPECT_EQ(sent.size(), 2) << "the change is sent again, to the same end";
            if (c.remove) {
                EXPECT_FALSE(stored(pk)) << "gone from the till as from the back-office";
                EXPECT_FALSE(shown());
            } else {
                for (const Json& body : sent)
                    EXPECT_EQ(body["hdr"]["tabs"][0]["x_position"], 10.0 + round) << "a repeat sets the same values";
                ASSERT_TRUE(stored(pk));
                EXPECT_EQ(stored(pk)->xPosition, 10.0 + round);
            }
        }
    }
}

} // namespace zarv::restaurant
