// The floor state: selecting tables, moving and merging orders, waiters, the time charge, and
// the catalogue lists that follow their boxes.
#include "restaurant_fixture.h"

#include "backend/state/sync_notifier.h"

#include "features/authentication/authentication_feature.h"
#include "features/home/home_feature.h"
#include "features/restaurant/presentation/waiter_choice.h"
#include "kit/controls/default_radio_selection.h"

using namespace zarv;
using namespace zarv::test;
using namespace std::chrono_literals;

namespace {

// Runs the floor notifier against real stores and a cart, and checks the result in three places:
// the shared table record, the stored table and the cart. The fixture class stores one hall and
// two tables, loads them, and then replaces the confirmation dialog with a coroutine that records
// the question and returns a preset answer. A test therefore sets the activity, puts orders on
// tables, calls the notifier, and reads toasts, questions and state afterwards. Time moves just
// when a test advances the clock, which makes the period counts of the time charge exact. Halls,
// tables and carts have to be in place before the call that reads them.
class FloorTest : public RestaurantFixture {
protected:
    // The load comes after the stores are filled, because it is what brings the two tables into
    // the notifier for `table()` to find. The replaced `confirm` takes its texts by value, so they
    // live in the coroutine's own frame, and it reads `answer` through `this` when it is called. A
    // test can therefore change the answer at any point before the move.
    FloorTest()
    {
        storeHall(QStringLiteral("1"), QStringLiteral("Үндсэн"));
        storeTable({.key = "10", .pk = QStringLiteral("10"), .name = QStringLiteral("A1")});
        storeTable({.key = "11", .pk = QStringLiteral("11"), .name = QStringLiteral("A2")});
        runTask(floor().loadSectorsAndTables());
        floor().confirm = [this](QString title, QString message, QString confirmText) -> QCoro::Task<bool> {
            asked.append({title, message, confirmText});
            co_return answer;
        };
    }
    // Hands out the notifier's own record and not a copy, so a test that edits the result changes
    // what the notifier works with. The store does not see such an edit until something writes it.
    TableHiveModelPtr table(const QString& pk) { return floor().getTableByPk(pk); }

    // One entry per confirmation, as title, message and button text. An empty list proves that a
    // move was stopped before the user was asked.
    QList<QStringList> asked;
    bool answer = true;
};

} // namespace

TEST_F(FloorTest, AMoveOutsideTheServiceActivitiesShowsOnlyTheServiceModeToast)
{
    // Toasts accumulate over both passes, which is why the same text is expected twice. The order
    // on table 10 is real, so the activity is the sole reason for the refusal.
    for (const QString& activity : {QStringLiteral("CAFE"), QStringLiteral("RESTAURANT")}) {
        setActivity(activity);
        orderOn(QStringLiteral("10"));
        runTask(floor().showMoveTableConfirmDialog(table(QStringLiteral("10")), table(QStringLiteral("11"))));
    }
    EXPECT_EQ(toasts(), (QStringList{QStringLiteral("Энэ үйлдэл зөвхөн үйлчилгээний горимд ажиллана."),
                                      QStringLiteral("Энэ үйлдэл зөвхөн үйлчилгээний горимд ажиллана.")}));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(cart->cartBH().hasCartItemsForTable(QStringLiteral("10")));
}

// SERVICE passes the activity check, so the missing order is what stops the move, and it does so
// before any question is asked.
TEST_F(FloorTest, AMoveWithoutASourceOrderIsRefused)
{
    setActivity(QStringLiteral("SERVICE"));
    runTask(floor().showMoveTableConfirmDialog(table(QStringLiteral("10")), table(QStringLiteral("11"))));
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("Эх ширээ дээр идэвхтэй захиалга алга.")});
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(FloorTest, AMoveCarriesTheOrderToAnEmptyTableAndItsHeldCart)
{
    setActivity(QStringLiteral("SERVICE"));
    orderOn(QStringLiteral("10"));
    // Action mode is switched on first so that the last expectation can see the move switch it
    // off. Selecting table 10 likewise gives the current table something to change from.
    floor().toggleActionMode();
    runTask(floor().selectTable(QStringLiteral("10")));

    runTask(floor().showMoveTableConfirmDialog(table(QStringLiteral("10")), table(QStringLiteral("11"))));

    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], (QStringList{QStringLiteral("Ширээ шилжүүлэх"), QStringLiteral("A1 ширээний захиалгыг A2 ширээ рүү шилжүүлэх үү?"),
                                     QStringLiteral("Шилжүүлэх")}));
    // The order has to leave one table and reach the other in the cart and in the held-cart store
    // alike. The held carts are keyed by the pk of the table, so the move must write key 11 and
    // drop key 10; a leftover under 10 would leave the same order on two tables.
    EXPECT_FALSE(cart->cartBH().hasCartItemsForTable(QStringLiteral("10")));
    EXPECT_TRUE(cart->cartBH().hasCartItemsForTable(QStringLiteral("11")));
    EXPECT_TRUE(service().tempCartBox()->contains(BoxKey("11")));
    EXPECT_FALSE(service().tempCartBox()->contains(BoxKey("10")));
    EXPECT_EQ(floor().state().currentTablePk, QStringLiteral("11"));
    EXPECT_FALSE(floor().state().isActionMode) << "a move ends action mode";
}

// Lines on the target turn the same call into a merge, with its own title, message and button
// text. Both tables hold the same item once, and the merge adds the quantities into the existing
// line: 1 + 1 = 2.
TEST_F(FloorTest, ATargetWithLinesIsAMerge)
{
    setActivity(QStringLiteral("HOTEL"));
    orderOn(QStringLiteral("10"));
    orderOn(QStringLiteral("11"));
    runTask(floor().showMoveTableConfirmDialog(table(QStringLiteral("10")), table(QStringLiteral("11"))));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].value(0), QStringLiteral("Ширээ нэгтгэх"));
    EXPECT_EQ(asked[0].value(1), QStringLiteral("A1 ширээний захиалгыг A2 ширээтэй нэгтгэх үү?"));
    EXPECT_EQ(asked[0].value(2), QStringLiteral("Нэгтгэх"));
    EXPECT_EQ(cart->cartBH().getCartByTableId(QStringLiteral("11"))->items.value(0).quantity, 2.0);
}

TEST_F(FloorTest, AnOrderWithoutACartFailsTheMove)
{
    setActivity(QStringLiteral("SERVICE"));
    // An old paid order of the source counts as an order, but there is no cart to move.
    TableOrderCart paid;
    paid.id = QStringLiteral("cart_9");
    CartItemModel line;
    line.item = item(QStringLiteral("p1"));
    line.quantity = 1;
    paid.lines = {line};
    paid.table = *table(QStringLiteral("10"));
    const std::optional<RestaurantOrder> record = RestaurantOrder::paid(paid);
    // The notifier keeps its own list of orders, so the stored record counts for the move after
    // `loadOrders` has run. The failure toast, and not the one about a missing source order, shows
    // that the paid record passed the order check and that the move itself then failed.
    ASSERT_TRUE(service().restaurantOrderBox()->put(BoxKey(record->id), *record).ok());
    orders().loadOrders();

    runTask(floor().showMoveTableConfirmDialog(table(QStringLiteral("10")), table(QStringLiteral("11"))));

    EXPECT_EQ(toasts(), QStringList{QStringLiteral("Ширээ шилжүүлэх үйлдэл амжилтгүй боллоо.")});
}

TEST_F(FloorTest, AFailedStoreWriteOfAMoveOrMergeIsShownAndTheOrdersStayPut)
{
    setActivity(QStringLiteral("SERVICE"));
    orderOn(QStringLiteral("10"));
    // Closing the box makes the write of the held cart fail. It happens after the order is placed,
    // so the order is in the cart and the move is the step that breaks.
    service().tempCartBox()->close();

    runTask(floor().showMoveTableConfirmDialog(table(QStringLiteral("10")), table(QStringLiteral("11"))));
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("Ширээ шилжүүлэх үйлдэл амжилтгүй боллоо.")});
    EXPECT_TRUE(cart->cartBH().hasCartItemsForTable(QStringLiteral("10"))) << "the store still has it at table 10";
    EXPECT_FALSE(cart->cartBH().hasCartItemsForTable(QStringLiteral("11")));

    // With lines on table 11 the same call now takes the merge path. Quantities of 1 on both sides
    // show that the failed write left no half-done merge, which would read 2 on the target.
    orderOn(QStringLiteral("11"));
    runTask(floor().showMoveTableConfirmDialog(table(QStringLiteral("10")), table(QStringLiteral("11"))));
    EXPECT_EQ(toasts().size(), 2);
    EXPECT_EQ(cart->cartBH().getCartByTableId(QStringLiteral("10"))->items.value(0).quantity, 1.0);
    EXPECT_EQ(cart->cartBH().getCartByTableId(QStringLiteral("11"))->items.value(0).quantity, 1.0) << "no merge either";
}

TEST_F(FloorTest, AMovedOrderTakesItsTimeChargeAndTheTableItLeftStartsAfresh)
{
    // The order of the cases matters: the second one turns table 11 into a time-charged table and
    // nothing turns it back, so the ordinary target has to run first.
    struct Case {
        const char* name;
        bool timeChargedTarget;
        QStringList target; // the target's lines ten minutes after the move
    };
    const Case cases[] = {
        {"to an ordinary table", false, {"p1 1 status_done", "hour 3 done"}},
        {"to a time-charged table, whose own clock starts at the move", true,
         {"p1 1 status_done", "hour 3 done", "hour 1 status_done"}},
    };
    setActivity(QStringLiteral("SERVICE"));
    // The charge is a cart line for the item named by the table's `inventoryItemId`, so that item
    // must exist before a clock starts.
    item(QStringLiteral("hour"), 4000);
    // Turns a cart into short texts of pk, quantity and status, such as "hour 3 done", so that one
    // comparison covers number, order and content of the lines. A table without a cart gives an
    // empty list.
    const auto lines = [this](const QString& pk) {
        QStringList out;
        if (const CartRef c = cart->cartBH().getCartByTableId(pk))
            for (const CartItemModel& line : c->items)
                out.append(QStringLiteral("%1 %2 %3").arg(line.item->pk.value_or(QString())).arg(line.quantity).arg(line.status));
        return out;
    };
    // Changes the shared record and writes it to the store, so both agree from the start. The
    // lambda must return nothing, because `ASSERT_TRUE` leaves its function with a plain `return`.
    const auto timeCharged = [this](const QString& pk) {
        TableHiveModelPtr t = table(pk);
        t->tableType = QStringLiteral("paid");
        t->timeRate = 15;
        t->inventoryItemId = QStringLiteral("hour");
        ASSERT_TRUE(service().tableBox()->put(BoxKey(pk), *t).ok());
    };
    // The draft lines become done before the clock starts, as when an order is sent. This gives
    // "p1 1 status_done", and the start adds the first "hour" line.
    const auto orderAndSend = [&](const QString& pk) {
        orderOn(pk);
        cart->cartBH().setDraftItemsToDone(cart->cartBH().getCartByTableId(pk)->id);
        floor().startPaidTableTimerOnOrderSent(pk);
    };
    timeCharged(QStringLiteral("10"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.timeChargedTarget)
            timeCharged(QStringLiteral("11"));
        orderAndSend(QStringLiteral("10"));
        // With periods of 15 minutes, 31 minutes lie in the third period (0 to 15, 15 to 30, 30 to
        // 45), so the charge stands at 3 when the order moves.
        clock.advance(31min);

        runTask(floor().showMoveTableConfirmDialog(table(QStringLiteral("10")), table(QStringLiteral("11"))));
        ASSERT_TRUE(cart->cartBH().hasCartItemsForTable(QStringLiteral("11")));
        EXPECT_FALSE(table(QStringLiteral("10"))->timer) << "the clock of the table left stops";
        EXPECT_FALSE(stored(QStringLiteral("10"))->timer);

        // The carried line stays at 3 with the status "done", which tells it from a running charge
        // with "status_done". A time-charged target adds its own line: 10 minutes after the move
        // it is still in its first period, so it shows 1.
        clock.advance(10min);
        floor().refreshTimeCharges();
        EXPECT_EQ(lines(QStringLiteral("11")), c.target) << "31 minutes at 15 a period: 3, charged at the move";

        // The next guests of table 10 pay for their own time only.
        orderAndSend(QStringLiteral("10"));
        EXPECT_EQ(lines(QStringLiteral("10")), (QStringList{"p1 1 status_done", "hour 1 status_done"}));

        // Both cases share the tables and the cart. A start that is still set would be kept by the
        // next order, so the timers are reset on the shared records before the next case.
        cart->clearCarts();
        table(QStringLiteral("10"))->timer.reset();
        table(QStringLiteral("11"))->timer.reset();
    }
}

TEST_F(FloorTest, ACancelledConfirmationChangesNothing)
{
    setActivity(QStringLiteral("SERVICE"));
    orderOn(QStringLiteral("10"));
    answer = false;
    runTask(floor().showMoveTableConfirmDialog(table(QStringLiteral("10")), table(QStringLiteral("11"))));
    EXPECT_TRUE(cart->cartBH().hasCartItemsForTable(QStringLiteral("10")));
}

TEST_F(FloorTest, WaitersAreTheServerUsersAndAPickIsStoredOnTheTable)
{
    // The names are Cyrillic in UTF-8 source text, so they are converted with `fromUtf8`; a
    // Latin-1 conversion would garble them.
    const auto user = [](const char* pk, const char* level, const char* code, const char* name) {
        UserModel u;
        u.pk = QString::fromUtf8(pk);
        u.userLevel = QString::fromUtf8(level);
        u.code = QString::fromUtf8(code);
        u.name = QString::fromUtf8(name);
        return u;
    };
    ASSERT_TRUE(service().userBox()->put(BoxKey("u1"), user("u1", "cashier", "C01", "Сараа")).ok());
    ASSERT_TRUE(service().userBox()->put(BoxKey("u2"), user("u2", "server", "W07", "Болд")).ok());
    // The pick is stored on the selected table, so table 10 is selected before the waiter mode
    // opens the choice.
    floor().toggleActionMode();
    runTask(floor().selectTable(QStringLiteral("10")));

    floor().setWaiterMode();
    // The choice is looked up after the pending events have run, because the widget need not exist
    // when `setWaiterMode` returns.
    KitWindow::settleEvents();
    auto* choice = window.window.findChild<restaurant::WaiterChoice*>();
    ASSERT_NE(choice, nullptr);
    // Two users are stored, but the cashier is left out because the list takes the level "server".
    // The label joins code and name, while the table keeps the pk and the name as a pair.
    ASSERT_EQ(choice->list()->visibleOptions().size(), 1);
    EXPECT_EQ(choice->list()->visibleOptions()[0].label, QStringLiteral("W07 - Болд"));
    tap(choice->list()->rows().value(0));

    EXPECT_EQ(stored(QStringLiteral("10"))->waiter, (KeyValuePair{QStringLiteral("u2"), QStringLiteral("Болд")}));
    EXPECT_EQ(table(QStringLiteral("10"))->waiter->value, QStringLiteral("Болд"));
    EXPECT_TRUE(toasts().contains(QStringLiteral("Болд зөөгч хуваарилагдлаа.")));
    EXPECT_FALSE(floor().state().isActionMode);
}

TEST_F(FloorTest, SelectionTogglesAndAnUnknownTableIsAnError)
{
    floor().toggleActionMode();
    runTask(floor().toggleTableSelection(QStringLiteral("10")));
    EXPECT_EQ(floor().state().selectedTable.get(), table(QStringLiteral("10")).get()) << "the shared record";
    // Move mode is on when the same table is toggled again, so the second toggle has two things to
    // undo. It drops the selection and the move mode but stays in action mode, ready for another
    // table.
    floor().setMoveTableMode();
    runTask(floor().toggleTableSelection(QStringLiteral("10")));
    EXPECT_FALSE(floor().state().selectedTable);
    EXPECT_FALSE(floor().state().isMoveTableMode);
    EXPECT_TRUE(floor().state().isActionMode);

    // A failed selection must also end the loading state, or the screen would stay busy behind the
    // error.
    runTask(floor().selectTable(QStringLiteral("404")));
    EXPECT_EQ(floor().state().error, QStringLiteral("Table not found"));
    EXPECT_FALSE(floor().state().isLoading);

    // The text "default" stands for no table here: it leaves the current table unset and is not
    // kept as a pk.
    floor().setCurrentTable(QStringLiteral("default"));
    EXPECT_FALSE(floor().state().currentTablePk);
}

TEST_F(FloorTest, TheTimeChargeStartsOnceAndStopsAfterPayment)
{
    const TableHiveModelPtr paid = table(QStringLiteral("11"));
    // The type alone decides that a clock starts; no rate or item is set here. The edit touches
    // just the shared record, and the start is what writes the table with its timer to the store.
    paid->tableType = QStringLiteral("paid");
    const DateTime first = clock.now();

    floor().startPaidTableTimerOnOrderSent(QStringLiteral("11"));
    clock.advance(60s);
    floor().startPaidTableTimerOnOrderSent(QStringLiteral("11"));

    EXPECT_EQ(stored(QStringLiteral("11"))->timer, first) << "a second order keeps the first start";
    EXPECT_TRUE(floor().state().timeItemSyncRunning);
    floor().startPaidTableTimerOnOrderSent(QStringLiteral("10"));
    EXPECT_FALSE(stored(QStringLiteral("10"))->timer) << "a free table has no time charge";

    // The stop has to clear the stored and the shared timer. If one survived, the next order would
    // keep the old start, as the second order above does.
    runTask(floor().stopTableTimerAfterPayment(QStringLiteral("11")));
    EXPECT_FALSE(stored(QStringLiteral("11"))->timer);
    EXPECT_FALSE(paid->timer);
}

TEST_F(FloorTest, TheCatalogueListsRecomputeOncePerTurnOfChanges)
{
    auto& items = scope.read(restaurant::itemsProvider);
    // The recomputation is put off until the event loop runs, so the count stays put right after
    // the three writes and rises by one for them together.
    const int before = items.recomputations();
    item(QStringLiteral("a"));
    item(QStringLiteral("b"));
    item(QStringLiteral("c"));
    EXPECT_EQ(items.recomputations(), before);
    KitWindow::settleEvents();
    EXPECT_EQ(items.recomputations(), before + 1) << "three changes in one turn, one recomputation";
    // A counted recomputation does not mean that the result has arrived, since the items are read
    // on a worker. The test waits until the list is current, for 5 seconds at most, before it
    // looks at the state.
    ASSERT_TRUE(QTest::qWaitFor([&] { return items.isCurrent(); }, 5000)) << "the items are read on a worker";
    ASSERT_EQ(items.state().size(), 3);
    EXPECT_EQ(items.state()[0].pk, QStringLiteral("a")) << "in store order";
    EXPECT_EQ(items.state()[2].pk, QStringLiteral("c"));

    ItemCategoryModel drinks;
    drinks.pk = QStringLiteral("c1");
    ItemCategoryModel food;
    food.pk = QStringLiteral("c2");
    food.erembe = 1;
    auto& categories = scope.read(restaurant::categoriesProvider);
    // The category without a rank is stored first, so store order would give c1, c2. The expected
    // c2 at the front shows that the list is sorted by `erembe`.
    ASSERT_TRUE(service().categoryBox()->put(BoxKey("c1"), drinks).ok());
    ASSERT_TRUE(service().categoryBox()->put(BoxKey("c2"), food).ok());
    KitWindow::settleEvents();
    ASSERT_EQ(categories.state().size(), 2);
    EXPECT_EQ(categories.state()[0].pk, QStringLiteral("c2")) << "a category without erembe comes last";
}

TEST_F(FloorTest, TheRegistrationInstallsTheTablesTabAndFillsTheHooks)
{
    registerRestaurant(scope);
    EXPECT_TRUE(HomePages::hasPage(HomePage::restaurantTables));
    ASSERT_TRUE(signInHooks().loadRestaurantData);
    runTask(signInHooks().loadRestaurantData());
    ASSERT_TRUE(homeHooks().setCurrentRestaurantTable);
    // Setting the table through the hook does more than note its pk: it also opens a cart for a
    // table on which nothing was ordered.
    homeHooks().setCurrentRestaurantTable(QStringLiteral("11"));
    EXPECT_EQ(floor().state().currentTablePk, QStringLiteral("11"));
    EXPECT_TRUE(cart->cartBH().getCartByTableId(QStringLiteral("11"))) << "the table's cart is open";
    EXPECT_TRUE(HomePages::hasPage(HomePage::orderInfo));
    EXPECT_TRUE(HomePages::hasPage(HomePage::restaurantMenu));

    // A master sync hands its halls to the registered service, which stores and lists them.
    ASSERT_TRUE(masterSyncSteps().syncSectors);
    // The flag "10" marks a hall to be stored. The check then asks the registered service, which
    // shows that the sync step and the app use the same one.
    PosSectorModel hall;
    hall.pk = QStringLiteral("41");
    hall.name = QStringLiteral("Танхим 1");
    hall.flag = QStringLiteral("10");
    runTask(masterSyncSteps().syncSectors({hall}));
    const QList<PosSectorModel> listed = getIt.require<RestaurantService>()->sectors();
    EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [](const PosSectorModel& h) { return h.pk == QLatin1String("41") && h.name == QStringLiteral("Танхим 1"); }));
    // The hooks, sync steps and pages are reached through global accessors and outlive this test.
    // They are emptied here so that later tests in the process do not call into its scope.
    masterSyncSteps().syncSectors = {};

    HomePages::resetForTests();
    signInHooks().loadRestaurantData = {};
    homeHooks().setCurrentRestaurantTable = {};
}
