/*
 * Puts sale records through a full write and read of real box files. A test builds a record,
 * encodes it with the adapters of the fixture's registry, stores the bytes under a key in a named
 * box, then reads and decodes them again. The writing store is destroyed before the reading store
 * is made, so the two share only the fixture's directory and registry. One test repeats the cycle
 * after changing what it read; the other stores a cart and the order made from it.
 */
#include "sale_test_support.h"

#include "foundation/records/sale/restaurant_order.h"
#include "foundation/records/sale/table_hive_model.h"
#include "foundation/records/sale/temp_cart_model.h"
#include "foundation/store/box_store.h"
#include "utilities/clock.h"

#include "support/temp_app_dir.h"

using namespace zarv;
using namespace zarv::test;

namespace {

/// The sale records through real box files: each record is put as the bytes the store
/// keeps for it, the store is closed, and a new store reads the files again.
class SaleBoxTest : public SaleRecordTest {
protected:
    template<typename R>
    void put(const QString& boxName, const QString& key, const R& record)
    {
        // Local to the call, so its destructor runs before get() or a later put() opens the same
        // directory.
        BoxStore store(dir.applicationSupport(), nullptr);
        auto box = store.open(boxName, rawCodec());
        // A fatal failure here returns from put() alone; the calling test carries on to its read.
        ASSERT_TRUE(box.ok()) << box.error().message.toStdString();
        ASSERT_TRUE(box.value()->put(key, storedBytes(record, registry)).ok());
    }

    template<typename R>
    std::optional<R> get(const QString& boxName, const QString& key)
    {
        BoxStore store(dir.applicationSupport(), nullptr);
        auto box = store.open(boxName, rawCodec());
        // ASSERT_TRUE needs a function that returns void, so this one records the failure and
        // returns by hand.
        EXPECT_TRUE(box.ok()) << box.error().message.toStdString();
        if (!box.ok())
            return std::nullopt;
        const std::optional<QByteArray> bytes = box.value()->get(key);
        // A missing key gives nullopt without recording a failure, so the caller has to assert on
        // the result before using it.
        if (!bytes)
            return std::nullopt;
        return readBack<R>(*bytes, registry);
    }

    TempAppDir dir;
    ManualClock clock{DateTime::local(2025, 3, 7, 20, 0)};
    // Declared after clock because it is built from it; members are destroyed in reverse order, so
    // it also goes first.
    ScopedClock scopedClock{clock};
};

} // namespace

TEST_F(SaleBoxTest, ATableChangedInPlaceAndSavedKeepsItsKey)
{
    const auto table = std::make_shared<TableHiveModel>(TableHiveModel{
        .pk = "t7", .sector = "hall-1", .name = "7", .tableType = "paid"});
    table->timer = clock.now();
    table->waiter = KeyValuePair{.key = "u1", .value = "Бат"};
    put(QStringLiteral("table"), *table->pk, *table);

    // Read back, change in place (the charge stops after payment) and save under the same key.
    std::optional<TableHiveModel> stored = get<TableHiveModel>(QStringLiteral("table"), QStringLiteral("t7"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->timer, clock.now());
    EXPECT_EQ(stored->waiter, table->waiter);
    stored->timer.reset();
    stored->status = "available";
    put(QStringLiteral("table"), *stored->pk, *stored);

    const auto again = get<TableHiveModel>(QStringLiteral("table"), QStringLiteral("t7"));
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->timer);
    EXPECT_EQ(again->status, QStringLiteral("available"));
    // Compared as JSON because == on tables is true only for the same object, and each read makes
    // a new one.
    EXPECT_EQ(again->toJson(), stored->toJson());
}

TEST_F(SaleBoxTest, HeldCartAndRestaurantOrderOutliveTheProcess)
{
    auto item = std::make_shared<ItemModel>(ItemModel{.pk = "tea", .name = "Цай", .price = 3000.0});
    const CartItemModel line{.item = item, .quantity = 2, .price = 3000, .vat = 272.73, .status = "status_draft"};

    TempCartModel cart{.billNo = "B-9", .tableId = "t7", .isService = false, .qpayAmount = 1000.0};
    // With isService false the line goes into itemsByPk, so this covers the keyed form of the
    // cart.
    cart.setLines({line});
    cart.promotionNames = QList<QString>{"Оройн хямдрал"};
    put(QStringLiteral("temp_cart"), QStringLiteral("t7"), cart);

    const auto order = RestaurantOrder::paid(TableOrderCart{
        .id = "cart-9",
        .lines = {line},
        .customer = PosCustomerModel{.pk = "c1", .name = "Бат"},
        .totalAmount = cart.calculateTotal(),
        .billNo = cart.billNo,
        .table = TableHiveModel{.pk = "t7", .sector = "hall-1", .name = "7"},
    });
    ASSERT_TRUE(order);
    put(QStringLiteral("restaurant_order"), order->id, *order);

    const auto heldBack = get<TempCartModel>(QStringLiteral("temp_cart"), QStringLiteral("t7"));
    ASSERT_TRUE(heldBack);
    EXPECT_TRUE(records::equalContent(*heldBack, cart));
    // One line of 2 x 3000 gives 6000, and its VAT 2 x 272.73 gives 545.46.
    EXPECT_EQ(heldBack->calculateTotal(), 6000.0);
    EXPECT_EQ(heldBack->calculateTotalVat(), 545.46);

    // The order was put under its own id, so finding it here also shows that paid() took the id of
    // the cart.
    const auto orderBack = get<RestaurantOrder>(QStringLiteral("restaurant_order"), QStringLiteral("cart-9"));
    ASSERT_TRUE(orderBack);
    EXPECT_EQ(*orderBack, *order);
    EXPECT_EQ(orderBack->customer->name, QStringLiteral("Бат"));
}
