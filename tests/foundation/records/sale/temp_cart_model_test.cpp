/*
 * Checks how a held cart keeps its lines, adds them up and passes through the stored form. A cart
 * has two line containers, the list items and the map itemsByPk, and its isService flag decides
 * which one setLines() fills and the totals read. The tests describe lines as short LineRow values
 * that line() turns into cart lines, and encode carts with the registry filled by the shared
 * fixture. Content is compared with records::equalContent, because == on carts is true only for
 * the same object.
 */
#include "sale_test_support.h"

#include "foundation/records/sale/temp_cart_model.h"

using namespace zarv;
using namespace zarv::test;

namespace {

using TempCartModelTest = SaleRecordTest;

// The defaults let a case name only the values it is about: an unset quantity is 1, price and VAT
// are 0, and an empty optional stays absent in the line or its item.
struct LineRow {
    QString pk = QStringLiteral("item");
    double quantity = 1;
    double price = 0;
    double vat = 0;
    std::optional<double> wholeSaleQty{};
    std::optional<double> wholeSalePrice{};
    std::optional<double> discountedPrice{};
    std::optional<double> discountedTotalPrice{};
    std::optional<bool> isPromotionItem{};
};

// The pk and the wholesale values go to the item, the rest to the line. Every call makes a new
// item, so two lines with the same pk hold different item objects and can be matched only by pk.
CartItemModel line(const LineRow& row)
{
    auto item = std::make_shared<ItemModel>(
        ItemModel{.pk = row.pk, .wholeSalePrice = row.wholeSalePrice, .wholeSaleQty = row.wholeSaleQty});
    return CartItemModel{.item = item,
                         .quantity = row.quantity,
                         .price = row.price,
                         .vat = row.vat,
                         .status = "status_draft",
                         .discountedPrice = row.discountedPrice,
                         .discountedTotalPrice = row.discountedTotalPrice,
                         .isPromotionItem = row.isPromotionItem};
}

// The flag has to be set before setLines(), which goes by it to choose the container.
TempCartModel serviceCart(const QList<CartItemModel>& lines)
{
    TempCartModel cart{.billNo = "B-1", .tableId = "room-1", .isService = true};
    cart.setLines(lines);
    return cart;
}

} // namespace

TEST_F(TempCartModelTest, NewCartHasItsDefaults)
{
    const TempCartModel cart{.billNo = "B-1", .isService = false};
    EXPECT_EQ(cart.billType, 1);
    EXPECT_EQ(cart.cashPaymentAmount, 0.0);
    EXPECT_EQ(cart.bankPaymentAmount, 0.0);
    EXPECT_EQ(cart.loanPaymentAmount, 0.0);
    EXPECT_EQ(cart.discount, 0.0);
    // A new cart starts with 0 here, whereas a stored cart that lacks index 35 is read with no
    // amount at all.
    EXPECT_EQ(cart.qpayAmount, 0.0);
    EXPECT_FALSE(cart.tableId || cart.customer || cart.spareText || cart.m20Discount);
    EXPECT_TRUE(cart.items.isEmpty());
    EXPECT_TRUE(cart.itemsByPk.isEmpty());
    EXPECT_EQ(cart.calculateTotal(), 0.0);
    EXPECT_EQ(cart.calculateTotalVat(), 0.0);
    EXPECT_EQ(cart.toString(), QStringLiteral("Instance of 'TempCartModel'"));
}

TEST_F(TempCartModelTest, Totals)
{
    struct Case {
        const char* name;
        QList<LineRow> lines;
        double total;
        double totalVat;
    };
    // Wholesale applies once the quantity reaches the item's limit: 12 against 10 gives 12 x 900 =
    // 10800, while 5 gives 5 x 1000. A limit of 0 means no wholesale, so 12 x 1000. A discounted
    // unit price replaces the price, 3 x 800 = 2400, and a discounted total replaces the whole
    // product, giving 2000. VAT is per unit: 2 x 136.36 + 1 x 10 = 282.72.
    const Case cases[] = {
        {"one line", {{.quantity = 2, .price = 1500, .vat = 136.36}}, 3000, 272.72},
        {"a promotion reward adds nothing to the amount but its VAT counts",
         {{.pk = "a", .quantity = 2, .price = 1500, .vat = 136.36},
          {.pk = "b", .quantity = 1, .price = 0, .vat = 10, .isPromotionItem = true}},
         3000, 282.72},
        {"wholesale reached", {{.quantity = 12, .price = 1000, .wholeSaleQty = 10, .wholeSalePrice = 900}}, 10800, 0},
        {"wholesale not reached", {{.quantity = 5, .price = 1000, .wholeSaleQty = 10, .wholeSalePrice = 900}}, 5000, 0},
        {"wholesale quantity 0", {{.quantity = 12, .price = 1000, .wholeSaleQty = 0, .wholeSalePrice = 900}}, 12000, 0},
        // A wholesale quantity without a wholesale price sells at the regular price.
        {"wholesale without a price", {{.quantity = 6, .price = 1000, .wholeSaleQty = 5}}, 6000, 0},
        {"the discounted unit price", {{.quantity = 3, .price = 1000, .discountedPrice = 800}}, 2400, 0},
        {"the discounted total wins", {{.quantity = 3, .price = 1000, .discountedPrice = 800, .discountedTotalPrice = 2000}},
         2000, 0},
        // Every total is rounded to 8 places, discounted totals included.
        {"discounted totals of 0.1 and 0.2",
         {{.pk = "a", .discountedTotalPrice = 0.1}, {.pk = "b", .discountedTotalPrice = 0.2}}, 0.3, 0},
        {"prices of 0.1 and 0.2", {{.pk = "a", .price = 0.1}, {.pk = "b", .price = 0.2}}, 0.3, 0},
        {"VAT rounded at the end", {{.pk = "a", .quantity = 3, .vat = 0.1}, {.pk = "b", .quantity = 1, .vat = 0.2}}, 0,
         0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<CartItemModel> lines;
        for (const LineRow& row : c.lines)
            lines.append(line(row));
        // Both containers must give the same totals. Cases with two lines need different pks, or
        // the keyed cart would keep only the later line.
        for (bool isService : {true, false}) {
            SCOPED_TRACE(isService ? "service cart" : "keyed cart");
            TempCartModel cart{.billNo = "B", .isService = isService};
            cart.setLines(lines);
            // The comparison is exact: 0.1 + 0.2 in doubles is 0.30000000000000004 and equals 0.3
            // only after the rounding.
            EXPECT_EQ(cart.calculateTotal(), c.total);
            EXPECT_EQ(cart.calculateTotalVat(), c.totalVat);
        }
    }
}

TEST_F(TempCartModelTest, TheServiceFlagChoosesTheLineContainer)
{
    TempCartModel keyed{.billNo = "B", .tableId = "T1", .isService = false};
    // Both containers are filled by hand, past setLines(), with prices of 999 and 100, so the
    // total shows which one was read.
    keyed.items = {line({.pk = "x", .price = 999})};
    keyed.itemsByPk.insert("a", line({.pk = "a", .price = 100}));
    EXPECT_EQ(keyed.calculateTotal(), 100.0);
    EXPECT_EQ(keyed.lines().size(), 1);

    TempCartModel service{.billNo = "B", .isService = true};
    service.items = {line({.pk = "x", .price = 999})};
    service.itemsByPk.insert("a", line({.pk = "a", .price = 100}));
    EXPECT_EQ(service.calculateTotal(), 999.0);

    // In the keyed form a later line for the same item replaces the earlier one in place.
    TempCartModel cart{.billNo = "B", .isService = false};
    cart.setLines({line({.pk = "a", .price = 1}), line({.pk = "b", .price = 2}), line({.pk = "a", .price = 3})});
    ASSERT_EQ(cart.itemsByPk.size(), 2);
    EXPECT_EQ(cart.lines()[0].price, 3.0);
    EXPECT_EQ(cart.lines()[1].price, 2.0);
    EXPECT_TRUE(cart.items.isEmpty());
}

TEST_F(TempCartModelTest, StoredFormRoundTripsEveryField)
{
    TempCartModel cart = serviceCart({line({.pk = "a", .quantity = 2, .price = 1500, .vat = 136.36}),
                                      line({.pk = "b", .price = 0, .isPromotionItem = true})});
    // The address field takes a Value, here a boolean instead of a text, and operations is a
    // record inside a nested record, so both must survive two levels of encoding.
    cart.customer = PosCustomerModel{.pk = "c1", .name = "Бат", .address = Value(false),
                                     .operations = ControlOperations{.canView = true}};
    cart.passenger = FreezonePassenger{.passportnumber = "E1"};
    cart.loanDueDate = DateTime::local(2025, 4, 1, 12);
    cart.traceNo = "000111";
    cart.tc = "TC";
    cart.cashPaymentAmount = 1000.0;
    cart.bankPaymentAmount = 2000.0;
    cart.billType = 3;
    cart.m20Discount = 50.0;
    cart.promotionIds = QList<QString>{"p1"};
    cart.promotionNames = QList<QString>{"Хямдрал"};
    cart.qpayAmount = 250.0;
    cart.restaurantOrder = RestaurantOrder{.id = "o1", .status = "active", .type = "dine_in"};
    cart.notes = "гал тогоо";
    cart.spareText = "spare";

    const QByteArray bytes = storedBytes(cart, registry);
    EXPECT_EQ(quint8(bytes[0]), 32 + 54);
    // All 39 indices are written in ascending order without a gap.
    EXPECT_EQ(storedIndexOrder(bytes, registry), indexRange(0, 38));
    const TempCartModel back = readBack<TempCartModel>(bytes, registry);
    EXPECT_TRUE(records::equalContent(back, cart));
    EXPECT_EQ(back.spareText, QStringLiteral("spare"));
    EXPECT_EQ(back.customer, cart.customer);
    EXPECT_EQ(back.calculateTotal(), 3000.0);

    TempCartModel keyed{.billNo = "B-2", .isService = false};
    keyed.setLines({line({.pk = "a", .price = 5})});
    const TempCartModel keyedBack = readBack<TempCartModel>(storedBytes(keyed, registry), registry);
    EXPECT_TRUE(records::equalContent(keyedBack, keyed));
    // The map must come back under the item's pk, not merely with the same lines.
    EXPECT_TRUE(keyedBack.itemsByPk.contains("a"));
}

TEST_F(TempCartModelTest, HeldCartWithoutCustomerWritesIndexOneAbsent)
{
    const TempCartModel cart{.billNo = "B"};
    const QByteArray bytes = storedBytes(cart, registry);
    // Tag, count, index 0 and the text "B", then index 1 as tag 0 alone.
    EXPECT_EQ(hexOf(bytes.left(12)), "56 27 00 04 01 00 00 00 42 01 00 02");
}

TEST_F(TempCartModelTest, StoredFormMissingFields)
{
    const TempCartModel cart{.billNo = "B", .tableId = "T"};
    const QByteArray full = storedBytes(cart, registry);

    // Rebuilds the body without the pair of `dropped` (or with all pairs when -1).
    const auto without = [&](int dropped) {
        // Copies the body pair by pair, so the result differs from the full one only in the
        // dropped pair and the count.
        ValueWriter writer(registry);
        const auto read = decodeWith(
            full,
            [&](ValueReader& reader) {
                writer.writeByte(reader.readByte());
                const int count = reader.readByte();
                // The count has to go down with the dropped pair; otherwise decoding would fail
                // for lack of bytes, whichever index was dropped.
                writer.writeByte(quint8(dropped < 0 ? count : count - 1));
                for (int i = 0; i < count; ++i) {
                    const quint8 index = reader.readByte();
                    // The value is read even when its pair is dropped, since that is what moves
                    // the reader on to the next index.
                    const Value value = reader.readValue();
                    if (index == dropped)
                        continue;
                    writer.writeByte(index);
                    writer.writeValue(value);
                }
                // The callback has to return a Value; the real result is what has gathered in
                // writer.
                return Value();
            },
            registry);
        EXPECT_TRUE(read.ok());
        return writer.bytes();
    };

    const auto noQpay = decodeRecord<TempCartModel>(without(35), registry);
    ASSERT_TRUE(noQpay.ok()) << noQpay.error().message.toStdString();
    EXPECT_FALSE(noQpay.value().qpayAmount.has_value()) << "a stored cart without index 35 has no QR amount";
    EXPECT_TRUE(decodeRecord<TempCartModel>(without(38), registry).ok());
    EXPECT_TRUE(decodeRecord<TempCartModel>(without(3), registry).ok());

    // The defaults of a new cart don't stand in for these nine when a stored body lacks them;
    // index 0, for one, is billNo.
    for (int required : {0, 4, 5, 6, 27, 28, 29, 30, 31}) {
        SCOPED_TRACE(required);
        EXPECT_FALSE(decodeRecord<TempCartModel>(without(required), registry).ok());
    }
    // The count still says 39, but the last pair has lost its final byte.
    const auto cut = decodeRecord<TempCartModel>(full.left(full.size() - 1), registry);
    ASSERT_FALSE(cut.ok());
    EXPECT_EQ(cut.error().message, QStringLiteral("Not enough bytes available."));
}

TEST_F(TempCartModelTest, HeldCartsAreEqualOnlyToThemselves)
{
    const TempCartModel a{.billNo = "B"};
    // Same content as a, and still unequal.
    const TempCartModel b{.billNo = "B"};
    EXPECT_EQ(a, a);
    EXPECT_NE(a, b);
}
