// A paid table through the registrations the program runs: the payments and the restaurant
// features fill the completion's hooks, so that paying a time-charged table's cart stops its
// clock, drops it as the current table, takes the tables tab back to the floor and lists the
// paid order.
#include "cash_fixture.h"

#include "backend/state/sync_notifier.h"
#include "features/authentication/authentication_feature.h"
#include "features/restaurant/presentation/restaurant_main_wrapper.h"
#include "features/restaurant/restaurant_feature.h"
#include "features/sale/sale_feature.h"
#include "kit/navigation/nested_navigator.h"

using namespace zarv;
using namespace zarv::test;

namespace {

class TablePaymentTest : public CashFixture {
protected:
    TablePaymentTest() { registerRestaurant(scope); }
    ~TablePaymentTest() override
    {
        for (DialogRoute* route : window.dialogs.openDialogs())
            delete route;
        drain();
        templateRestaurantRoute() = TemplateRestaurantRoute{};
        masterSyncSteps() = MasterSyncSteps{};
        signInHooks() = SignInHooks{};
        HomePages::resetForTests();
        getIt.unregister<RestaurantService>();
    }
};

} // namespace

TEST_F(TablePaymentTest, APaidTimeChargedTableStopsItsClockAndReturnsToTheFloor)
{
    const QString key = QStringLiteral("t-5");
    TableHiveModel table;
    table.pk = QStringLiteral("5");
    table.sector = QStringLiteral("1");
    table.name = QStringLiteral("Ширээ 5");
    table.tableType = QStringLiteral("paid");
    table.timer = clock.now();
    ASSERT_TRUE(m_service->tableBox()->put(BoxKey(key), table).ok());
    runTask(getIt.get<RestaurantService>().loadFromDatabase());

    restaurant::RestaurantNotifier& orders = scope.read(restaurant::restaurantNotifierProvider);
    ASSERT_TRUE(orders.state().orders.isEmpty());
    restaurant::RestaurantUiNotifier& floor = scope.read(restaurant::restaurantUiNotifierProvider);
    floor.setCurrentTable(QStringLiteral("5"));
    ASSERT_EQ(floor.state().currentTablePk, QStringLiteral("5"));
    ASSERT_NE(cart().selectedCart(), nullptr) << "the table's cart is open";

    // The tables tab shows the table's ordering page over the floor.
    RestaurantMainWrapper tab(scope, HomePageContext{});
    tab.pushOrderRequestPage();
    drain();
    ASSERT_EQ(tab.navigator()->pages().size(), 2);

    cartOf(10000);
    bh().setCashPaymentAmount(10000);
    ASSERT_NE(openDialog(), nullptr);
    startDetached(payment().cash(QPointer<QWidget>(wrapper())), QStringLiteral("test cash"));
    ASSERT_TRUE(runUntil([this] { return cart().selectedCart() == nullptr && wrapper() == nullptr; }));

    const std::optional<TableHiveModel> stored = m_service->tableBox()->get(BoxKey(key));
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->timer) << "the time charge of the paid table stopped";
    EXPECT_FALSE(floor.state().currentTablePk) << "the paid table is no longer the current one";
    EXPECT_FALSE(floor.state().currentTableModel);
    EXPECT_EQ(tab.navigator()->pages().size(), 1) << "the tables tab is back on the floor";
    ASSERT_EQ(orders.state().orders.size(), 1) << "the order list was reloaded with the paid order";
    EXPECT_EQ(orders.state().orders.first().status, RestaurantOrderStatus::paid);
}
