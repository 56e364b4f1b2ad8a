// The restaurant's reading of stored tables and orders: ids, statuses, conversion, the server
// merge, order ids and the category order.
#include "features/restaurant/restaurant_feature.h"

#include "support/storage_fixture.h"
#include "utilities/clock.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zarv::restaurant {
namespace {
using Json = nlohmann::ordered_json;
}

// Checks how stored tables, orders and categories are read, mostly through plain functions that
// need no store. The conversions are lenient: unknown statuses and types fall back to a default
// and absent sizes are filled in. The merge of server data is strict and refuses a map with a
// wrong type as a whole. The last tests use a real store and a stopped clock, because order ids
// are made from the time and checked against the stored orders.
TEST(TableStatusTest, OnlyTheExactLowerCaseNamesCount)
{
    struct Case {
        std::optional<QString> stored;
        TableStatus status;
    };
    // The comparison is case-sensitive, so "Ordered" is no more a status than an unknown word.
    // Absent, empty and unknown texts share one fallback, available, so a bad record still gives a
    // usable table.
    const Case cases[] = {
        {std::nullopt, TableStatus::available},          {QStringLiteral(""), TableStatus::available},
        {QStringLiteral("Ordered"), TableStatus::available}, {QStringLiteral("notSaved"), TableStatus::available},
        {QStringLiteral("occupied"), TableStatus::occupied}, {QStringLiteral("reserved"), TableStatus::reserved},
        {QStringLiteral("ordered"), TableStatus::ordered},   {QStringLiteral("inactive"), TableStatus::inactive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(parseTableStatus(c.stored), c.status);
    }
}

TEST(RestaurantTableTest, ConversionFillsTheDefaultsAndNamesATableWithoutPkByItsKey)
{
    TableHiveModel table;
    table.name = QStringLiteral("Ширээ 3");
    table.sector = QStringLiteral("41");
    table.status = QStringLiteral("Ordered");
    table.waiter = KeyValuePair{QStringLiteral("7"), QStringLiteral("Болд")};

    // The table has no pk, so the numeric key 17 becomes the id "17". Once a pk is set further
    // down, the same key is ignored and the id is "9".
    const RestaurantTable converted = RestaurantTable::fromHiveModel(table, BoxKey(17));

    EXPECT_EQ(converted.id, QStringLiteral("17"));
    EXPECT_EQ(converted.sectorId, QStringLiteral("41"));
    EXPECT_EQ(converted.status, TableStatus::available);
    EXPECT_EQ(converted.width, 100.0);
    EXPECT_EQ(converted.height, 100.0);
    EXPECT_EQ(converted.shape, QStringLiteral("rectangle"));
    EXPECT_EQ(converted.tableType, QStringLiteral("free"));
    EXPECT_EQ(converted.capacity, 0);
    EXPECT_FALSE(converted.waiter) << "the stored waiter pair is never read as a user";
    table.pk = QStringLiteral("9");
    EXPECT_EQ(RestaurantTable::fromHiveModel(table, BoxKey(17)).id, QStringLiteral("9"));
}

TEST(ApplyServerDataTest, TakesTheMapThenTheEditedTableForTypeItemAndRate)
{
    TableHiveModel stored;
    stored.pk = QStringLiteral("12");
    stored.name = QStringLiteral("Хуучин");
    stored.status = QStringLiteral("ordered");
    stored.tableType = QStringLiteral("free");
    // The edited table fills in type, item and rate when the map does not name them. That is why
    // the empty map still turns "free" into "paid" and sets the rate to 3000.
    TableHiveModel edited;
    edited.tableType = QStringLiteral("paid");
    edited.timeRate = 3000;

    ASSERT_TRUE(applyServerData(stored, Json::object(), edited));
    EXPECT_EQ(stored.name, QStringLiteral("Хуучин")) << "an empty map changes only type, item and rate";
    EXPECT_EQ(stored.tableType, QStringLiteral("paid"));
    EXPECT_EQ(stored.timeRate, 3000);

    // The map wins where both sides have a value: its "free" replaces the "paid" of the edited
    // table. Numbers are fitted to the field, so 4.7 chairs are cut to 4 and the integer 90
    // becomes 90.0.
    ASSERT_TRUE(applyServerData(stored, Json{{"name", "Шинэ"}, {"chair", 4.7}, {"table_type", "free"}, {"rotation", 90}}, edited));
    EXPECT_EQ(stored.name, QStringLiteral("Шинэ"));
    EXPECT_EQ(stored.peopleCount, 4);
    EXPECT_EQ(stored.tableType, QStringLiteral("free"));
    EXPECT_EQ(stored.rotate, 90.0);
    EXPECT_EQ(stored.status, QStringLiteral("ordered")) << "the status is the terminal's";

    // The name is valid and just the sector has the wrong type. Since the old name survives, the
    // map must be checked in full before the first field is written.
    EXPECT_FALSE(applyServerData(stored, Json{{"name", "X"}, {"sector", 41}}, edited)) << "a number where a text belongs";
    EXPECT_EQ(stored.name, QStringLiteral("Шинэ")) << "a refused merge changes nothing";
}

TEST(OrderConversionTest, UnknownStatusesAndTypesAndTheBillNumber)
{
    // Two types share this name. Inside this namespace the short name means the converted order,
    // so the stored record needs its `zarv::` prefix.
    zarv::RestaurantOrder stored;
    stored.id = QStringLiteral("171");
    stored.status = QStringLiteral("Paid");
    stored.type = QStringLiteral("room_service");
    TableHiveModel table;
    table.pk = QStringLiteral("5");
    table.waiter = KeyValuePair{QStringLiteral("7"), QStringLiteral("Болд")};
    stored.table = table;

    const restaurant::RestaurantOrder order = restaurant::RestaurantOrder::fromHiveModel(stored);

    // "Paid" with a capital is not recognised and reads as active, while the lower-case "paid" at
    // the end of the test is. The bill number is derived from the id: "171" gives "BILL-171".
    EXPECT_EQ(order.status, OrderStatus::active);
    EXPECT_EQ(order.type, OrderType::dineIn);
    EXPECT_EQ(order.billNo, QStringLiteral("BILL-171"));
    ASSERT_TRUE(order.table);
    EXPECT_EQ(order.table->id, QStringLiteral("5"));
    EXPECT_EQ(orderStatusFromString(QStringLiteral("paid")), OrderStatus::paid);
}

// `std::sort` has undefined behaviour when its comparison is not a strict weak order, so
// `categoryLess` must hold for missing ranks too. The pk settles ties because `std::sort` does not
// keep equal elements in their old order.
TEST(CategoryOrderTest, IsAStrictWeakOrderWithMissingRanksLastAndTiesByPk)
{
    const auto category = [](const char* pk, std::optional<qint64> rank) {
        ItemCategoryModel c;
        c.pk = QString::fromUtf8(pk);
        c.erembe = rank;
        return c;
    };
    // Rank 1 puts e first, a and b share rank 2 and follow by pk, and c and d have no rank and
    // come last, again by pk.
    QList<ItemCategoryModel> list{category("d", std::nullopt), category("b", 2), category("c", std::nullopt), category("a", 2),
                                  category("e", 1)};
    std::sort(list.begin(), list.end(), categoryLess);
    QStringList pks;
    for (const ItemCategoryModel& c : list)
        pks.append(*c.pk);
    EXPECT_EQ(pks, (QStringList{"e", "a", "b", "c", "d"}));
    // Goes through all 25 ordered pairs, including the two without a rank, where a careless
    // comparison of empty values would break first.
    for (const ItemCategoryModel& a : list) {
        EXPECT_FALSE(categoryLess(a, a)) << "irreflexive";
        for (const ItemCategoryModel& b : list)
            EXPECT_FALSE(categoryLess(a, b) && categoryLess(b, a)) << "asymmetric";
    }
}

// Stops the clock at a known millisecond, so the first part of an order id is predictable and the
// suffix alone can tell ids apart.
class OrderIdTest : public test::StorageFixture {
protected:
    OrderIdTest() : clock(DateTime::fromMillisecondsSinceEpoch(1700000000123)), installed(clock)
    {
        initService();
        registerService();
    }
    // Declared before `installed`, which is built from it. Members are destroyed in reverse order,
    // so the clock outlives the object that refers to it.
    ManualClock clock;
    ScopedClock installed;
};

TEST_F(OrderIdTest, AnIdAlreadyStoredIsDrawnAgain)
{
    RestaurantNotifier notifier(sharedService());
    // Every id of this millisecond but one is taken: the draw must find the free one.
    for (int suffix = 0; suffix < 1000; ++suffix) {
        if (suffix == 417)
            continue;
        zarv::RestaurantOrder taken;
        // An id is the millisecond followed by a suffix without leading zeros, so suffix 7 gives
        // "17000000001237". With 999 of the 1000 suffixes stored, a draw that did not look at the
        // store would almost surely collide.
        taken.id = QStringLiteral("1700000000123") + QString::number(suffix);
        ASSERT_TRUE(service().restaurantOrderBox()->put(BoxKey(taken.id), taken).ok());
    }
    EXPECT_EQ(notifier.generateUniqueOrderId(), QStringLiteral("1700000000123417"));
}

TEST_F(OrderIdTest, DeletingTheCurrentOrderClearsItAndAnUnknownIdChangesNothing)
{
    RestaurantNotifier notifier(sharedService());
    // Both orders are made in the same millisecond, because the clock stands still, so their ids
    // differ by suffix alone.
    runTask(notifier.createOrder(2, std::nullopt));
    runTask(notifier.createOrder(4, QStringLiteral("Төрсөн өдөр")));
    ASSERT_EQ(notifier.state().orders.size(), 2);
    const QString current = notifier.state().currentOrder->id;
    EXPECT_EQ(notifier.state().orders.last().id, current) << "a new order is listed last";

    // An unknown id is not an error: the list keeps both orders and no error is set.
    runTask(notifier.deleteOrder(QStringLiteral("nothing")));
    EXPECT_EQ(notifier.state().orders.size(), 2);
    EXPECT_FALSE(notifier.state().error);

    runTask(notifier.deleteOrder(current));
    EXPECT_EQ(notifier.state().orders.size(), 1);
    // The current order is cleared and does not pass to the order that remains. The record also
    // leaves the store, or it would return with the next load.
    EXPECT_FALSE(notifier.state().currentOrder);
    EXPECT_FALSE(service().restaurantOrderBox()->contains(BoxKey(current)));
}

} // namespace zarv::restaurant
