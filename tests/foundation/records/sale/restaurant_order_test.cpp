/*
 * Checks how restaurant orders are made, from a booking or from a table's cart, and how they are
 * classified, compared, stored and written as JSON. The fixture installs a manual clock, so ids
 * and dates taken from the current time can be predicted. A cart with lines becomes a paid or
 * cancelled order; an empty cart yields none. Orders compare by content, but copies of an order
 * still share the items their lines point to, while the table is a copy of its own.
 */
#include "sale_test_support.h"

#include "foundation/records/sale/restaurant_order.h"
#include "utilities/clock.h"

using namespace zarv;
using namespace zarv::test;

namespace {

// Runs each test under a clock set to 19:30 that the test controls. Member order matters:
// scopedClock is built from clock, and since members are destroyed in reverse, clock outlives it.
class RestaurantOrderTest : public SaleRecordTest {
protected:
    ManualClock clock{DateTime::local(2025, 3, 7, 19, 30)};
    ScopedClock scopedClock{clock};

    // The current time as text, in the form in which order ids embed it.
    QString nowMs() const { return QString::number(clock.now().millisecondsSinceEpoch()); }
};

// Allocates a new item on each call, so two lines share an item only when one was copied from the
// other.
CartItemModel lineFor(const QString& pk, double price)
{
    return CartItemModel{.item = std::make_shared<ItemModel>(ItemModel{.pk = pk}),
                         .quantity = 1,
                         .price = price,
                         .status = "status_draft"};
}

// Last changed at 18:45, 45 minutes before the fixture's clock, so a test can tell a date taken
// from the cart from one taken from the clock. The total matches the lines: 1500 + 2500 = 4000.
TableOrderCart tableCart()
{
    return TableOrderCart{
        .id = "cart-7",
        .lastChanged = DateTime::local(2025, 3, 7, 18, 45),
        .lines = {lineFor("a", 1500), lineFor("b", 2500)},
        .customer = PosCustomerModel{.pk = "c1", .name = "Бат", .discount = 5.0},
        .totalAmount = 4000,
        .billNo = "B-77",
        .table = TableHiveModel{.pk = "t7", .sector = "hall", .name = "7", .status = "occupied"},
    };
}

} // namespace

TEST_F(RestaurantOrderTest, BookingIsAScheduledDineInOrderWithoutLines)
{
    const RestaurantOrder booking = RestaurantOrder::booking(4, QStringLiteral("window"));
    EXPECT_EQ(booking.status, QStringLiteral("scheduled"));
    EXPECT_EQ(booking.statusKind(), RestaurantOrderStatus::scheduled);
    EXPECT_EQ(booking.type, QStringLiteral("dine_in"));
    EXPECT_TRUE(booking.items.isEmpty());
    EXPECT_EQ(booking.totalAmount, 0.0);
    EXPECT_EQ(booking.customerCount, 4);
    EXPECT_EQ(booking.notes, QStringLiteral("window"));
    EXPECT_EQ(booking.billNo, QStringLiteral("BILL-") + booking.id);
    EXPECT_FALSE(booking.endDate || booking.customer || booking.table);
    EXPECT_EQ(booking.orderedDate, clock.now());
    EXPECT_EQ(booking.createdAt, clock.now());
    EXPECT_EQ(booking.updatedAt, clock.now());

    // The id is the current milliseconds followed by a number from 0 to 999.
    ASSERT_TRUE(booking.id.startsWith(nowMs())) << booking.id.toStdString();
    // Whatever follows the milliseconds is the random part. It is not padded to three digits, so
    // its length is only bounded from above; an empty suffix fails because toInt then reports no
    // number.
    const QString suffix = booking.id.mid(nowMs().size());
    bool numeric = false;
    const int random = suffix.toInt(&numeric);
    EXPECT_TRUE(numeric && random >= 0 && random <= 999 && suffix.size() <= 3) << suffix.toStdString();
}

TEST_F(RestaurantOrderTest, PaidAndCancelledTableOrders)
{
    const TableOrderCart cart = tableCart();
    struct Case {
        const char* name;
        std::optional<RestaurantOrder> order;
        const char* status;
    };
    const Case cases[] = {
        {"paid", RestaurantOrder::paid(cart), "paid"},
        {"cancelled", RestaurantOrder::cancelled(cart), "cancelled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both makers return an optional, so it must be checked before it is dereferenced.
        ASSERT_TRUE(c.order);
        const RestaurantOrder& order = *c.order;
        EXPECT_EQ(order.id, QStringLiteral("cart-7"));
        EXPECT_EQ(order.status, QString::fromLatin1(c.status));
        EXPECT_EQ(order.type, QStringLiteral("dine_in"));
        // Ordered and created dates come from the cart, 18:45, while updated and end dates come
        // from the clock, 19:30.
        EXPECT_EQ(order.orderedDate, *cart.lastChanged);
        EXPECT_EQ(order.createdAt, *cart.lastChanged);
        EXPECT_EQ(order.updatedAt, clock.now());
        EXPECT_EQ(order.endDate, clock.now());
        EXPECT_EQ(order.customer, cart.customer);
        EXPECT_EQ(order.items.size(), 2);
        EXPECT_EQ(order.totalAmount, 4000.0);
        EXPECT_EQ(order.billNo, QStringLiteral("B-77"));
        ASSERT_TRUE(order.table);
        EXPECT_EQ(order.table->pk, QStringLiteral("t7"));
        EXPECT_FALSE(order.notes || order.customerCount || order.shippingAddress || order.trackingNumber);
    }

    // Without an id, a date or a bill number the order falls back on the clock: the id is the
    // status, an underscore and the milliseconds, with no random part, and the ordered date is the
    // current time.
    TableOrderCart anonymous = cart;
    anonymous.id.clear();
    anonymous.billNo.clear();
    anonymous.lastChanged.reset();
    const auto paid = RestaurantOrder::paid(anonymous);
    ASSERT_TRUE(paid);
    EXPECT_EQ(paid->id, QStringLiteral("paid_") + nowMs());
    EXPECT_EQ(paid->billNo, paid->id) << "a cart without a bill number is billed under the order's id";
    EXPECT_EQ(paid->orderedDate, clock.now());
    const auto cancelled = RestaurantOrder::cancelled(anonymous);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->id, QStringLiteral("cancelled_") + nowMs());

    // No lines means no order, even though the cart still has an id, a total and a table.
    TableOrderCart empty = cart;
    empty.lines.clear();
    EXPECT_FALSE(RestaurantOrder::paid(empty));
    EXPECT_FALSE(RestaurantOrder::cancelled(empty));
}

TEST_F(RestaurantOrderTest, ReadersMapStatusTypeAndBillNumber)
{
    struct Case {
        const char* status;
        RestaurantOrderStatus kind;
    };
    // "pending" and the empty text are not known statuses and fall back to active; in the same
    // way, the unknown type "drive" counts as dine-in.
    const Case statuses[] = {
        {"active", RestaurantOrderStatus::active},       {"paid", RestaurantOrderStatus::paid},
        {"closed", RestaurantOrderStatus::closed},       {"scheduled", RestaurantOrderStatus::scheduled},
        {"cancelled", RestaurantOrderStatus::cancelled}, {"pending", RestaurantOrderStatus::active},
        {"", RestaurantOrderStatus::active},
    };
    for (const Case& c : statuses) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(RestaurantOrder{.status = c.status}.statusKind(), c.kind);
    }
    EXPECT_EQ(RestaurantOrder{.type = "takeaway"}.typeKind(), RestaurantOrderType::takeaway);
    EXPECT_EQ(RestaurantOrder{.type = "delivery"}.typeKind(), RestaurantOrderType::delivery);
    EXPECT_EQ(RestaurantOrder{.type = "dine_in"}.typeKind(), RestaurantOrderType::dineIn);
    EXPECT_EQ(RestaurantOrder{.type = "drive"}.typeKind(), RestaurantOrderType::dineIn);
    // With no bill number the display text is BILL- plus the id, so 42 gives BILL-42; a bill
    // number that is set is shown unchanged.
    EXPECT_EQ(RestaurantOrder{.id = "42"}.displayBillNo(), QStringLiteral("BILL-42"));
    EXPECT_EQ((RestaurantOrder{.id = "42", .billNo = "B-1"}.displayBillNo()), QStringLiteral("B-1"));
}

TEST_F(RestaurantOrderTest, StoredOrderReadsBackEqualToTheOrderWritten)
{
    // Dereferenced without a check, which is valid because tableCart has two lines and paid then
    // returns an order.
    const RestaurantOrder order = *RestaurantOrder::paid(tableCart());
    const QByteArray bytes = storedBytes(order, registry);
    EXPECT_EQ(quint8(bytes[0]), 32 + 73);
    EXPECT_EQ(storedIndexOrder(bytes, registry), indexRange(0, 15));
    const RestaurantOrder back = readBack<RestaurantOrder>(bytes, registry);
    // The lines read back point to newly decoded items, so this holds only because items are
    // compared by content, not by pointer.
    EXPECT_EQ(back, order) << back;
    EXPECT_EQ(qHash(back), qHash(order));
    EXPECT_EQ(back.customer, order.customer);

    // Covers the opposite case: no lines, and no customer, table, end date or notes.
    const RestaurantOrder booking = RestaurantOrder::booking(2, std::nullopt);
    EXPECT_EQ(readBack<RestaurantOrder>(storedBytes(booking, registry), registry), booking);
}

TEST_F(RestaurantOrderTest, StoredOrderRequiresItsKeyFields)
{
    const RestaurantOrder order = RestaurantOrder::booking(2, std::nullopt);
    // Positions that may not be null. In the key order listed in JsonAndDebugText they are id,
    // orderedDate, status, type, items, totalAmount, createdAt and updatedAt. Others may be
    // absent: the booking with no customer or table reads back in the previous test.
    for (int required : {0, 1, 2, 3, 6, 7, 11, 12}) {
        SCOPED_TRACE(required);
        // A new writer per pass; otherwise the bytes of earlier passes would stand in front of
        // this record.
        ValueWriter writer(registry);
        const auto rebuilt = decodeWith(
            storedBytes(order, registry),
            [&](ValueReader& reader) {
                writer.writeByte(reader.readByte());
                const int count = reader.readByte();
                writer.writeByte(quint8(count));
                for (int i = 0; i < count; ++i) {
                    const quint8 index = reader.readByte();
                    // Read even when it will be replaced, so that the reader stands at the next
                    // index. The pair itself is kept with a null value, which leaves the count
                    // correct.
                    const Value value = reader.readValue();
                    writer.writeByte(index);
                    writer.writeValue(index == required ? Value() : value);
                }
                return Value();
            },
            registry);
        ASSERT_TRUE(rebuilt.ok());
        EXPECT_FALSE(decodeRecord<RestaurantOrder>(writer.bytes(), registry).ok());
    }
}

TEST_F(RestaurantOrderTest, EqualityComparesLinesAndTableByContent)
{
    const RestaurantOrder order = *RestaurantOrder::paid(tableCart());
    RestaurantOrder copy = order; // copies of the lines and the table
    EXPECT_EQ(copy, order);
    EXPECT_EQ(qHash(copy), qHash(order));

    RestaurantOrder otherLine = order;
    otherLine.items[1].item->pk = "changed"; // the items are shared with the cart
    EXPECT_EQ(otherLine, order) << "both still share the changed item";
    // Same price as the line it replaces, but a new item with another pk, so the comparison must
    // look inside the item.
    otherLine.items[1] = lineFor("c", 2500);
    EXPECT_NE(otherLine, order);

    // The same two lines in another order make a different order.
    RestaurantOrder swapped = order;
    std::swap(swapped.items[0], swapped.items[1]);
    EXPECT_NE(swapped, order);

    RestaurantOrder otherTable = order;
    // Touches only this copy: the table is held by value, unlike the shared items above.
    otherTable.table->status = "ordered";
    EXPECT_NE(otherTable, order);
    RestaurantOrder noTable = order;
    noTable.table.reset();
    EXPECT_NE(noTable, order);
}

TEST_F(RestaurantOrderTest, TheOrderKeepsItsOwnCopyOfTheTable)
{
    const auto stored = std::make_shared<TableHiveModel>(TableHiveModel{.pk = "t7", .name = "7", .status = "occupied"});
    TableOrderCart cart = tableCart();
    // Copies the table into the cart, and the order is built before the stored table changes. Its
    // status must therefore stay "occupied" afterwards.
    cart.table = *stored;
    const RestaurantOrder order = *RestaurantOrder::paid(cart);
    stored->status = "available";
    stored->timer.reset();
    EXPECT_EQ(order.table->status, QStringLiteral("occupied"));
}

TEST_F(RestaurantOrderTest, JsonAndDebugText)
{
    // The total of 1500 does not match the lines, 1 + 2, so the check below shows that the given
    // total is written and not a sum.
    const RestaurantOrder order{
        .id = "o1",
        .orderedDate = DateTime::local(2025, 3, 7, 18, 0),
        .status = "paid",
        .type = "dine_in",
        .items = {lineFor("a", 1), lineFor("b", 2)},
        .totalAmount = 1500,
        .createdAt = DateTime::local(2025, 3, 7, 18, 0),
        .updatedAt = DateTime::local(2025, 3, 7, 19, 0),
        .customerCount = 2,
    };
    const Json json = order.toJson();
    // All 16 keys are written in a fixed order, absent ones as null.
    EXPECT_EQ(keysOf(json), (std::vector<std::string>{"id", "orderedDate", "status", "type", "endDate", "customer",
                                                      "items", "totalAmount", "shippingAddress", "trackingNumber",
                                                      "notes", "createdAt", "updatedAt", "table", "billNo",
                                                      "customerCount"}));
    EXPECT_EQ(json["orderedDate"], "2025-03-07T18:00:00.000");
    EXPECT_EQ(json["totalAmount"].dump(), "1500.0");
    EXPECT_EQ(json["customerCount"].dump(), "2");
    EXPECT_TRUE(json["endDate"].is_null() && json["table"].is_null() && json["customer"].is_null());
    // Checked first because the next line indexes into the list.
    ASSERT_EQ(json["items"].size(), 2u);
    EXPECT_EQ(json["items"][0]["price"].dump(), "1.0");

    const QString text = order.toString();
    // The debug text puts a space between date and time where JSON has a T, and it shows lines
    // only by type name, not by content.
    EXPECT_TRUE(text.startsWith(QStringLiteral("RestaurantOrder(id: o1, orderedDate: 2025-03-07 18:00:00.000, ")));
    EXPECT_TRUE(text.contains(QStringLiteral("items: [Instance of 'CartItemModel', Instance of 'CartItemModel'], "
                                             "totalAmount: 1500.0")));
}
