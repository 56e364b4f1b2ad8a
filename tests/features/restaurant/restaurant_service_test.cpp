// The restaurant service against the fake back-office: halls and tables saved, deleted and
// synced, and bookings with their scheduled orders.
#include "restaurant_fixture.h"

#include "kit/navigation/unbuilt_screen.h"

#include <QAbstractButton>
#include <QLabel>

using namespace zarv;
using namespace zarv::test;

namespace {

using Json = nlohmann::ordered_json;
using RestaurantServiceTest = RestaurantFixture;

// Drives the restaurant service against a fake back-office and checks both ends: the request that
// was sent, and what the store, the shared records and the toasts show after the reply. Tables go
// out by POST, PUT or DELETE depending on their pk and the operation, and the store follows the
// answer and not the request. Bookings change the table and add a scheduled order, which a
// cancellation takes away again. The last test sends command events and looks for the widgets they
// open. Tests load stored records before using them, since the service works on its shared
// records.
const QString kTabPath = QStringLiteral("/m25_new/pos_tab_insert/");

// Parses into ordered JSON, which keeps the keys as they were sent, so a comparison of dumps also
// checks their order. A body that is not JSON throws and fails the test.
Json bodyOf(const fake::RecordedRequest& request)
{
    return Json::parse(request.body.toStdString());
}

} // namespace

TEST_F(RestaurantServiceTest, ANewTableGoesByPostAndTheReplyIsStoredUnderItsPk)
{
    // No pk is set, which is what makes this a new table and selects POST. The x position has
    // three decimals to show the rounding: 12.346 is sent as 12.35.
    auto table = std::make_shared<TableHiveModel>(tableOf({.key = "", .name = QStringLiteral("Ширээ 7"), .x = 12.346, .y = 3.0,
                                                           .tableType = QStringLiteral("paid")}));
    table->timeRate = 5000;
    // The reply gives pk and sector as numbers and leaves out type and rate. The expectations
    // below depend on this: the numbers are stored as text, and the missing values come from the
    // local table.
    backend.overrideReply("POST", kTabPath,
                          fake::okReply(Json{{"list", Json::array({Json{{"pk", 12}, {"sector", 43}, {"name", "Ширээ 7"},
                                                                        {"x_position", 12.35}, {"y_position", 3.0}}})}}),
                          1);

    const QList<FloorItemResult> results = runTask(restaurant->saveTables(QStringLiteral("43"), {table}));

    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results[0].ok);
    const QList<fake::RecordedRequest> sent = backend.requestsTo(kTabPath);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, "POST");
    // The record is copied out, because the parsed body is a temporary. The comparison by dump is
    // strict about key order and number form, so 4.0 and 4 would differ.
    const Json record = bodyOf(sent[0])["hdr"]["tabs"][0];
    EXPECT_EQ(record.dump(), Json({{"sector", "43"}, {"name", "Ширээ 7"}, {"x_position", 12.35}, {"y_position", 3.0},
                                   {"width", 4.0}, {"height", 4.0}, {"shape", nullptr}, {"rotation", 0.0},
                                   {"table_type", "paid"}, {"inventory_item_id", ""}, {"time_rate", 5000}})
                                 .dump());
    const std::optional<TableHiveModel> saved = stored(QStringLiteral("12"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->pk, QStringLiteral("12"));
    EXPECT_EQ(saved->sector, QStringLiteral("43")) << "a numeric sector is stored as text";
    EXPECT_EQ(saved->tableType, QStringLiteral("paid")) << "the local type wins over a reply without one";
    EXPECT_EQ(saved->timeRate, 5000);
    // The new table has to be found by its pk among the loaded records as well, without another
    // load from the store.
    ASSERT_TRUE(restaurant->records().byPk(QStringLiteral("12")));
}

TEST_F(RestaurantServiceTest, AStoredTableGoesByPutWithItsPkAndTheWireDefaults)
{
    storeTable({.key = "501", .pk = QStringLiteral("501"), .name = QStringLiteral("Ширээ 1"), .x = 1.0, .y = 2.0});
    const TableHiveModelPtr table = loaded(QStringLiteral("501"));
    ASSERT_TRUE(table);
    // Editing the loaded record is the local change to be saved. It goes out as 7.0, since 7.004
    // rounds to two decimals.
    table->xPosition = 7.004;
    backend.overrideReply("PUT", kTabPath, fake::okReply(Json{{"list", Json::array({Json{{"pk", "501"}, {"name", "Ширээ 1"}}})}}), 1);

    const QList<FloorItemResult> results = runTask(restaurant->saveTables(QStringLiteral("43"), {table}));

    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results[0].ok);
    const QList<fake::RecordedRequest> sent = backend.requestsTo(kTabPath);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, "PUT");
    const Json record = bodyOf(sent[0])["hdr"]["tabs"][0];
    EXPECT_EQ(record["pk"], "501");
    EXPECT_EQ(record["x_position"], 7.0);
    // The default "free" belongs to the request alone. Neither the reply nor the local table names
    // a type, so the stored table stays without one.
    EXPECT_EQ(record["table_type"], "free") << "a table without type is sent as free";
    EXPECT_FALSE(stored(QStringLiteral("501"))->tableType) << "and keeps none in the store";
}

TEST_F(RestaurantServiceTest, AStoredTableIsUpdatedInPlaceFromTheReply)
{
    // The seeded table of the fake back-office, stored as the sync left it.
    storeTable({.key = "501", .pk = QStringLiteral("501"), .sector = QStringLiteral("41"), .name = QStringLiteral("Ширээ 1")});
    const TableHiveModelPtr table = loaded(QStringLiteral("501"));
    table->name = QStringLiteral("Цонхны ширээ");
    // The local 6 and the 4.7 of the reply disagree on purpose: the stored 4 shows that the
    // server's value wins, cut to a whole number.
    table->peopleCount = 6;
    backend.overrideReply("PUT", kTabPath,
                          fake::okReply(Json{{"list", Json::array({Json{{"pk", "501"}, {"name", "Цонхны ширээ"}, {"chair", 4.7}}})}}), 1);

    const QList<FloorItemResult> results = runTask(restaurant->saveTables(QStringLiteral("41"), {table}));

    ASSERT_TRUE(results.value(0).ok);
    EXPECT_EQ(stored(QStringLiteral("501"))->peopleCount, 4) << "4.7 chairs are four seats";
    EXPECT_EQ(stored(QStringLiteral("501"))->name, QStringLiteral("Цонхны ширээ"));
    EXPECT_EQ(table->peopleCount, 4) << "the shared record shows what was stored";
    // Compares pointers, not values. The save has to update the existing record, because whoever
    // holds this table would otherwise go on showing the old one.
    EXPECT_EQ(restaurant->records().byPk(QStringLiteral("501")).get(), table.get());
}

TEST_F(RestaurantServiceTest, ARefusedSaveIsReportedPerTable)
{
    storeTable({.key = "900", .pk = QStringLiteral("900"), .name = QStringLiteral("Алга")});
    const TableHiveModelPtr unknown = loaded(QStringLiteral("900"));
    auto unplaced = std::make_shared<TableHiveModel>(tableOf({.key = "", .name = QStringLiteral("Байргүй"), .x = std::nullopt}));

    // The results come back in the order of the tables, and a failure does not stop the rest. The
    // first table is sent and refused by the back-office; the second has no x position and fails
    // before it is sent, which is why one request is counted.
    const QList<FloorItemResult> results = runTask(restaurant->saveTables(QStringLiteral("41"), {unknown, unplaced}));

    ASSERT_EQ(results.size(), 2);
    EXPECT_FALSE(results[0].ok);
    EXPECT_EQ(results[0].message, QStringLiteral("Table not found"));
    EXPECT_FALSE(results[1].ok) << "a table without a position cannot be sent";
    EXPECT_EQ(backend.requestsTo(kTabPath).size(), 1);
}

// Three tables take the three ways a delete can end. Without a pk the back-office cannot know the
// table, so it is dropped locally with no request. An answer that the table does not exist counts
// as success, and a refusal keeps the table in the store.
TEST_F(RestaurantServiceTest, DeletingTablesDropsATableWithoutPkLocallyAndReportsRefusals)
{
    storeTable({.key = "local-1", .name = QStringLiteral("Шинэ")});
    storeTable({.key = "900", .pk = QStringLiteral("900"), .name = QStringLiteral("Алга")});
    storeTable({.key = "901", .pk = QStringLiteral("901"), .name = QStringLiteral("Захиалгатай")});
    backend.overrideReply("DELETE", QStringLiteral("/m25_new/pos_tab_view/901/"), fake::errorReply(QStringLiteral("Захиалгатай ширээ"), 200, "400"), 1);
    const TableHiveModelPtr local = loaded(QStringLiteral("local-1"));
    const TableHiveModelPtr unknown = restaurant->records().byPk(QStringLiteral("900"));
    const TableHiveModelPtr ordered = restaurant->records().byPk(QStringLiteral("901"));

    // The result of each table stands at its place in the argument list, so the refusal of 901 is
    // found at index 2, although it was the second request.
    const QList<FloorItemResult> results = runTask(restaurant->deleteTables({local, unknown, ordered}));

    ASSERT_EQ(results.size(), 3);
    EXPECT_TRUE(results[0].ok);
    EXPECT_TRUE(results[1].ok) << "the back-office has no table 900 (404): it is gone, as the delete asked";
    EXPECT_FALSE(results[2].ok) << "the back-office refused table 901";
    EXPECT_FALSE(stored(QStringLiteral("local-1")));
    EXPECT_FALSE(stored(QStringLiteral("900")));
    EXPECT_TRUE(stored(QStringLiteral("901"))) << "a refused delete keeps the table";
    const QList<fake::RecordedRequest> deletes = backend.requests();
    ASSERT_EQ(deletes.size(), 2) << "no DELETE with an empty id";
    EXPECT_EQ(deletes[0].path, QStringLiteral("/m25_new/pos_tab_view/900/"));
    EXPECT_EQ(deletes[1].path, QStringLiteral("/m25_new/pos_tab_view/901/"));
}

TEST_F(RestaurantServiceTest, SyncReplacesAndRemovesHallsByFlagAndKeepsTheUnmentioned)
{
    storeHall(QStringLiteral("1"), QStringLiteral("Үндсэн"));
    storeHall(QStringLiteral("2"), QStringLiteral("Дээд давхар"));
    storeHall(QStringLiteral("3"), QStringLiteral("Гадна"));
    // The flag decides what the sync does with a hall: "10" stores it over the old one and "20"
    // removes it. Hall 3 is not in the list and must stay, since the sync brings changes and not
    // the full set.
    PosSectorModel renamed;
    renamed.pk = QStringLiteral("1");
    renamed.name = QStringLiteral("Том заал");
    renamed.flag = QStringLiteral("10");
    PosSectorModel removed;
    removed.pk = QStringLiteral("2");
    removed.flag = QStringLiteral("20");

    restaurant->syncSectors({renamed, removed});
    runTask(restaurant->loadFromDatabase());

    EXPECT_EQ(service().sectorBox()->get(BoxKey("1"))->name, QStringLiteral("Том заал"));
    EXPECT_FALSE(service().sectorBox()->contains(BoxKey("2")));
    EXPECT_TRUE(service().sectorBox()->contains(BoxKey("3")));
    // Three halls less the removed one leaves two, and they are listed after the load from the
    // store.
    EXPECT_EQ(restaurant->sectors().size(), 2);
}

TEST_F(RestaurantServiceTest, DeletingTheSelectedHallSelectsTheFirstRemaining)
{
    storeHall(QStringLiteral("41"), QStringLiteral("Үндсэн заал")); // seeded on the back-office
    storeHall(QStringLiteral("7"), QStringLiteral("Дээд"));
    runTask(restaurant->loadFromDatabase());
    // Hall 41 has to be the selected one before it is deleted. Otherwise the test would not show
    // that the selection moves on to hall 7 and does not keep pointing at a deleted hall.
    restaurant->setSector(*service().sectorBox()->get(BoxKey("41")));

    EXPECT_TRUE(runTask(restaurant->deleteSectorByPk(QStringLiteral("41"))));

    EXPECT_EQ(restaurant->selectedSector().pk, QStringLiteral("7"));
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("Амжилттай устгалаа")});
    EXPECT_EQ(backend.requests().value(0).path, QStringLiteral("/m25_new/pos_sector_view/41/"));
}

TEST_F(RestaurantServiceTest, AddingHallsReportsEachRefusalAndSendsNothingForAStoredOne)
{
    PosSectorModel fresh;
    fresh.name = QStringLiteral("Тагт");
    PosSectorModel nameless;
    PosSectorModel known;
    known.pk = QStringLiteral("41");
    known.name = QStringLiteral("Үндсэн заал");

    // Three halls go in and two results come out: the hall that already has a pk is skipped and
    // gets no result. The nameless hall is sent, so its message comes from the back-office; hence
    // two requests.
    const QList<FloorItemResult> results = runTask(restaurant->addSector({fresh, nameless, known}));

    ASSERT_EQ(results.size(), 2);
    EXPECT_TRUE(results[0].ok);
    EXPECT_FALSE(results[1].ok);
    EXPECT_EQ(results[1].message, QStringLiteral("Нэр оруулна уу"));
    EXPECT_EQ(backend.requestsTo(QStringLiteral("/m25_new/pos_sector_insert/")).size(), 2);
    // One record is stored, for the accepted hall. The refused one leaves nothing behind, and the
    // skipped one is not written either.
    EXPECT_EQ(service().sectorBox()->count(), 1);
}

TEST_F(RestaurantServiceTest, TooManyGuestsAreRefusedAndLeaveTheTable)
{
    storeTable({.key = "5", .pk = QStringLiteral("5"), .chair = 4});
    const TableHiveModelPtr table = loaded(QStringLiteral("5"));

    // Six guests do not fit four chairs. The check has to come before the first change, so the
    // shared record, the stored table and the order list stay as they were.
    runTask(restaurant->bookTable(bookingMapOf(clock.now(), 6, QString()), table));

    EXPECT_EQ(toasts(), QStringList{QStringLiteral("Суудлын тооноос их зочин оруулах боломжгүй.")});
    EXPECT_FALSE(table->status);
    EXPECT_FALSE(stored(QStringLiteral("5"))->guests);
    EXPECT_TRUE(orders().state().orders.isEmpty());
}

TEST_F(RestaurantServiceTest, ABookingAndItsCancellation)
{
    storeTable({.key = "5", .pk = QStringLiteral("5"), .chair = 4});
    const TableHiveModelPtr table = loaded(QStringLiteral("5"));
    ValueMap booking = bookingMapOf(clock.now(), 1, QStringLiteral("Цонхны дэргэд"));
    // Replaces the guest count of the map with a text, as a form field would deliver it. The
    // booking must read "3" as the number 3, for the table and for the order.
    booking.insert(QStringLiteral("guestCount"), Value(QStringLiteral("3")));

    runTask(restaurant->bookTable(booking, table));

    const std::optional<TableHiveModel> booked = stored(QStringLiteral("5"));
    EXPECT_EQ(booked->status, QStringLiteral("ordered"));
    EXPECT_EQ(booked->guests, 3);
    EXPECT_EQ(booked->isActive, true);
    EXPECT_EQ(booked->bookedDate, clock.now());
    // One booking yields one order, scheduled and with a zero total, because nothing has been
    // ordered yet. These references are used just until the cancellation, which empties the list.
    const QList<restaurant::RestaurantOrder>& list = orders().state().orders;
    ASSERT_EQ(list.size(), 1);
    const restaurant::RestaurantOrder& order = list.last();
    EXPECT_EQ(order.status, restaurant::OrderStatus::scheduled);
    EXPECT_EQ(order.type, restaurant::OrderType::dineIn);
    EXPECT_EQ(order.totalAmount, 0.0);
    EXPECT_EQ(order.customerCount, 3);
    EXPECT_EQ(order.billNo, QStringLiteral("BILL-") + order.id);
    EXPECT_EQ(order.tablePk, QStringLiteral("5")) << "the booking's order carries its table";
    EXPECT_TRUE(service().restaurantOrderBox()->contains(BoxKey(order.id)));
    EXPECT_TRUE(toasts().contains(QStringLiteral("Ширээ захиалга амжилттай бүртгэгдлээ.")));

    runTask(restaurant->cancelBooking(table));

    const std::optional<TableHiveModel> cancelled = stored(QStringLiteral("5"));
    // The status is set to an empty text and not removed: an optional without a value would not
    // equal `QString()`. Guests and booking date, by contrast, are cleared to no value.
    EXPECT_EQ(cancelled->status, QString());
    EXPECT_FALSE(cancelled->guests);
    EXPECT_FALSE(cancelled->bookedDate);
    EXPECT_EQ(cancelled->isActive, false);
    // The scheduled order has to go from the notifier's list and from the store. If the record
    // stayed stored, the next load would bring the cancelled booking back.
    EXPECT_TRUE(orders().state().orders.isEmpty());
    EXPECT_EQ(service().restaurantOrderBox()->count(), 0);
    EXPECT_TRUE(toasts().contains(QStringLiteral("Ширээ захиалга амжилттай цуцлагдлаа.")));
}

TEST_F(RestaurantServiceTest, CancellingABookingKeepsThePaidOrdersOfTheTable)
{
    storeTable({.key = "5", .pk = QStringLiteral("5")});
    const TableHiveModelPtr table = loaded(QStringLiteral("5"));
    TableOrderCart paidCart;
    paidCart.id = QStringLiteral("cart_1");
    CartItemModel line;
    line.item = item(QStringLiteral("p1"));
    line.quantity = 1;
    paidCart.lines = {line};
    paidCart.totalAmount = 5000;
    paidCart.table = *table;
    const std::optional<RestaurantOrder> paid = RestaurantOrder::paid(paidCart);
    ASSERT_TRUE(paid);
    // The paid order goes straight into the store, so `loadOrders` has to run before the notifier
    // knows it. With the booking that makes two orders for the same table.
    ASSERT_TRUE(service().restaurantOrderBox()->put(BoxKey(paid->id), *paid).ok());
    orders().loadOrders();
    runTask(restaurant->bookTable(bookingMapOf(clock.now(), 2, QString()), table));
    ASSERT_EQ(orders().state().orders.size(), 2);

    // Both orders belong to table 5, so picking by table alone would delete the paid one too. The
    // cancellation takes the scheduled order and leaves the record of the payment.
    runTask(restaurant->cancelBooking(table));

    ASSERT_EQ(orders().state().orders.size(), 1);
    EXPECT_EQ(orders().state().orders[0].status, restaurant::OrderStatus::paid);
}

namespace {

/// Whether a label with `text` is on the window.
bool showsText(const KitWindow& window, const QString& text)
{
    for (const QLabel* label : window.window.findChildren<QLabel*>())
        if (label->isVisible() && label->text() == text)
            return true;
    return false;
}

// Builds the map the service expects: the template, the command, and its payload under `ret`.
// Without a second argument the payload is an empty value.
ValueMap event(const char* command, Value ret = Value())
{
    ValueMap map;
    map.insert(QStringLiteral("template"), Value("restaurant"));
    map.insert(QStringLiteral("command"), Value(command));
    map.insert(QStringLiteral("ret"), ret);
    return map;
}

} // namespace

TEST_F(RestaurantServiceTest, RestaurantCommandsOpenTheirDialogsOrNothing)
{
    // A menu name that opens nothing, an empty map and a number where a record belongs must all
    // end without a dialog. Events are settled before the check, so a dialog opened late would
    // still be seen.
    restaurant->onEvent(event("menu", Value("add_category")));
    restaurant->onEvent(event("set_table", Value(ValueMap{})));
    restaurant->onEvent(event("remove_item", Value(42))); // a payload of the wrong kind ends quietly
    KitWindow::settleEvents();
    EXPECT_TRUE(window.dialogs.openDialogs().isEmpty());

    setActivity(QStringLiteral("HOTEL"));
    restaurant->onEvent(event("menu", Value("sector_table")));
    KitWindow::settleEvents();
    EXPECT_TRUE(showsText(window, QStringLiteral("Заал, Өрөө бүртгэл")));
    EXPECT_NE(window.window.findChild<QWidget*>(QStringLiteral("restaurantTableEditScreen")), nullptr) << "the floor-plan editor opens";
    restaurant->onEvent(event("menu", Value("category")));
    // Screens are looked up by object name once the events have run, since they may be built after
    // `onEvent` returns.
    KitWindow::settleEvents();
    EXPECT_NE(window.window.findChild<QWidget*>(QStringLiteral("restaurantEditCategory")), nullptr) << "the category screen opens";

    // The status "ordered" makes this a booked table, and that is what brings the cancel button
    // into the booking dialog.
    storeTable({.key = "5", .pk = QStringLiteral("5"), .chair = 4, .status = QStringLiteral("ordered")});
    const TableHiveModelPtr table = loaded(QStringLiteral("5"));
    ValueMap ret;
    // The table travels inside the payload as a record value, so the service has to read it back
    // from the event before it can open the dialog.
    ret.insert(QStringLiteral("table"), Value::fromRecord(*table));
    restaurant->onEvent(event("bookTable", Value(ret)));
    KitWindow::settleEvents();
    EXPECT_TRUE(showsText(window, QStringLiteral("Огноо сонгох")));
    bool cancelOffered = false;
    // Goes through the visible buttons, because a hidden cancel button would not be an offer to
    // the user.
    for (const QAbstractButton* button : window.window.findChildren<QAbstractButton*>())
        cancelOffered = cancelOffered || (button->isVisible() && button->text() == QStringLiteral("Захиалга цуцлах"));
    EXPECT_TRUE(cancelOffered) << "a booked table offers the cancellation";
}
