/*
 * Checks what adding, removing, clearing and repricing do to the lines of the selected cart,
 * through CartBHService and the CartBH beneath it. Edits are followed from the line they touch to
 * the published total, the toasts and the number of discount calculations started. The item brings
 * its own stock, wholesale and tax data, while the tax split also needs the POS information,
 * stored before the line is added. Since an edit can put a new cart object in the old one's place,
 * lines() and selectedCart() are read afresh after it.
 */
#include "cart_fixture.h"

#include "utilities/clock.h"
#include "utilities/format.h"

using namespace zarv;
using namespace zarv::test;

namespace {

// Toast of a quantity edit that asks for more than the stock; unlike the one for an add, it does
// not name the item.
const QString kRefusedQuantity = QStringLiteral("Үлдэгдэл хүрэлцэхгүй");

// Toast of a refused add. The tests compare the whole text, so the quotes round the name and the
// space at the end count.
QString refusedAdd(const QString& name)
{
    return QLatin1Char('\'') + name + QStringLiteral("' үлдэгдэл хүрэлцэхгүй ");
}

using LineEditTest = CartFixture;

} // namespace

TEST_F(LineEditTest, AddingMergesIntoTheOpenLineOfTheItem)
{
    const auto milk = item({.pk = QStringLiteral("p1"), .price = 1200.0});
    for (int i = 0; i < 3; ++i)
        cart().addItem(milk);
    ASSERT_EQ(lines().size(), 1);
    EXPECT_EQ(lines().first().quantity, 3.0);
    EXPECT_EQ(lines().first().status, QStringLiteral("status_draft"));
    EXPECT_EQ(lines().first().item, milk);
    // Merging into an existing line starts the calculation just as opening a line does.
    EXPECT_EQ(discountStarts, 3);

    // A line sent to the kitchen, and a reward line, are never merged into.
    CartRef selected = cart().selectedCart();
    // Set on the cart's own line, so the next add finds the item there but no longer as a draft.
    selected->items[0].status = QStringLiteral("done");
    // Same item and draft status again, so the status cannot be what keeps the next add out of
    // this line.
    CartItemModel reward = selected->items[0].copyWith({.quantity = 1.0, .price = 0.0, .status = QStringLiteral("status_draft"),
                                                        .isPromotionItem = true});
    selected->items.append(reward);
    // The first add opens a third line and the second merges into it, which gives the quantity of
    // 2.
    cart().addItem(milk);
    cart().addItem(milk);
    ASSERT_EQ(lines().size(), 3);
    EXPECT_EQ(lines().at(2).quantity, 2.0);
    EXPECT_EQ(lines().at(2).status, QStringLiteral("status_draft"));
    EXPECT_EQ(lines().at(1).quantity, 1.0) << "the reward line stays";

    // An item without id changes nothing and starts nothing.
    auto nameless = std::make_shared<ItemModel>();
    const int starts = discountStarts;
    cart().addItem(nameless);
    EXPECT_EQ(lines().size(), 3);
    EXPECT_EQ(discountStarts, starts);

    // No price: the line is priced 0.
    cart().addItem(item({.pk = QStringLiteral("p2"), .price = std::nullopt}));
    EXPECT_EQ(lines().last().price, 0.0);
}

// An add is refused when the selected cart already holds the whole stock: with 2 in stock the
// third add leaves the quantity at 2. Units in other carts do not count for the check.
TEST_F(LineEditTest, AddStockCheckLooksAtTheSelectedCartOnly)
{
    const auto stocked = item({.pk = QStringLiteral("p1"), .stock = Number(2), .name = QStringLiteral("Талх")});
    cart().addItem(stocked);
    cart().addItem(stocked);
    EXPECT_TRUE(toasts().isEmpty());
    const int starts = discountStarts;
    cart().addItem(stocked);
    EXPECT_EQ(toasts(), QStringList{refusedAdd(QStringLiteral("Талх"))});
    EXPECT_EQ(lines().first().quantity, 2.0);
    EXPECT_EQ(discountStarts, starts + 1) << "the discount calculation starts after a refusal too";

    // A second cart may hold two units as well.
    cart().addCart();
    cart().addItem(stocked);
    cart().addItem(stocked);
    EXPECT_EQ(lines().first().quantity, 2.0);
    EXPECT_EQ(toasts().size(), 1);
    // getStock, unlike the add check, takes off what every open cart holds: 2 in stock less 2 in
    // each of two carts gives -2. The figure can therefore go below zero.
    EXPECT_EQ(cart().getStock(QStringLiteral("p1")).toString(), QStringLiteral("-2.0"));
}

TEST_F(LineEditTest, OnlyTheTypeKeyProductIsStockChecked)
{
    struct Case {
        const char* name;
        std::optional<QString> type;
        bool checked;
    };
    const Case cases[] = {
        {"product", QStringLiteral("product"), true},
        {"capital P is another key", QStringLiteral("Product"), false},
        {"service", QStringLiteral("service"), false},
        {"no type key", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cart().clearCarts();
        // With a stock of 0 a single add is enough to be refused wherever the check applies.
        const auto none = item({.pk = QStringLiteral("p0"), .stock = Number(0), .type = c.type, .name = QStringLiteral("Ус")});
        cart().addItem(none);
        EXPECT_EQ(lines().size(), c.checked ? 0 : 1);
        // A cart opened for a refused item stays open and selected.
        EXPECT_TRUE(cart().selectedCart());
    }
    // Toasts add up over the four cases, so a single one shows that just the "product" case was
    // refused.
    EXPECT_EQ(toasts(), QStringList{refusedAdd(QStringLiteral("Ус"))});
}

TEST_F(LineEditTest, ChangeItemChecksTheStoredStockAlone)
{
    const auto stocked = item({.pk = QStringLiteral("p1"), .stock = Number(5)});
    cart().addItem(stocked);
    // The new quantity replaces the old one, so it is compared with the stock as it stands: 6
    // against 5 is refused, and 5 is accepted below although one unit is already in the cart.
    cart().changeItem(*stocked, 6);
    EXPECT_EQ(toasts(), QStringList{kRefusedQuantity});
    EXPECT_EQ(lines().first().quantity, 1.0);

    // A fixed time makes lastUpdated predictable. The clock is a local object, so it is taken out
    // again right after the edit, before it goes out of scope.
    ManualClock clock(DateTime::local(2025, 5, 1, 12, 30));
    Clock::setInstance(&clock);
    const CartRef before = cart().selectedCart();
    cart().changeItem(*stocked, 5);
    Clock::setInstance(nullptr);
    EXPECT_EQ(lines().first().quantity, 5.0) << "the stock itself is accepted";
    EXPECT_EQ(toasts().size(), 1);
    // A reference taken before the edit keeps pointing to the replaced cart; the list of open
    // carts holds just the new one.
    EXPECT_NE(cart().selectedCart(), before) << "the edited cart takes the old one's place";
    EXPECT_EQ(bh().carts(), QList<CartRef>{cart().selectedCart()});
    EXPECT_EQ(cart().selectedCart()->lastUpdated, DateTime::local(2025, 5, 1, 12, 30));
    EXPECT_EQ(cart().totalAmt().state(), 5000.0);

    // The cart now holds all 5 units, so one more would make 6.
    cart().addItem(stocked);
    EXPECT_EQ(toasts().size(), 2) << "no unit left for an add";
    EXPECT_EQ(toasts().last(), refusedAdd(QStringLiteral("Сүү")));
}

TEST_F(LineEditTest, RemoveAndClearTakeOffTheMatchingLine)
{
    const auto milk = item({.pk = QStringLiteral("p1")});
    cart().addItem(milk);
    // Quantities may be fractions. Removing takes off one whole unit, so 1.5 becomes 0.5, and the
    // next removal has less than a unit left and drops the line instead of going below zero.
    cart().changeItem(*milk, 1.5);
    bh().removeItem(*milk);
    EXPECT_EQ(lines().first().quantity, 0.5);
    bh().removeItem(*milk);
    EXPECT_TRUE(lines().isEmpty());

    cart().addItem(milk);
    cart().addItem(item({.pk = QStringLiteral("p2")}));
    // Clearing takes the line off whatever its quantity, and the total falls to the 1000 of the
    // item that stays.
    cart().clearItem(*milk);
    ASSERT_EQ(lines().size(), 1);
    EXPECT_EQ(lines().first().item->pk, QStringLiteral("p2"));
    EXPECT_EQ(cart().totalAmt().state(), 1000.0);
}

TEST_F(LineEditTest, WithoutASelectedCartTheEditsDoNothing)
{
    const auto milk = item({.pk = QStringLiteral("p1")});
    cart().addItem(milk);
    // Keeps hold of the cart after it is deselected, so that the end of the test can see that no
    // edit reached it.
    const CartRef open = cart().selectedCart();
    cart().selection().select(nullptr);
    const int starts = discountStarts;
    int publications = 0;
    // Counts what CartBH publishes: an edit without a selected cart must not even announce an
    // unchanged list.
    Subscription watching = bh().listen([&](const OpenCarts&) { ++publications; });
    cart().removeItem(*milk);
    cart().clearItem(*milk);
    cart().changeItem(*milk, 4);
    cart().changeItemPrice(*milk, 10);
    bh().setPriceByItem(QStringLiteral("p1"), 10);
    EXPECT_EQ(publications, 0);
    EXPECT_EQ(discountStarts, starts);
    EXPECT_EQ(open->items.first().quantity, 1.0);
    EXPECT_EQ(open->items.first().price, 1000.0);
}

// The price includes its taxes, and the split takes them out of it by their rates. VAT of 10 alone
// is 1100 * 10 / 110 = 100; with city tax of 2 both share the divisor 112, so 1120 gives 100 and
// 20. A VAT-free item divides by 102: 1020 gives 20.
TEST_F(LineEditTest, TaxSplitWhileLinkedToTheEReceiptSystem)
{
    // The defaults describe a linked VAT payer selling an item with VAT; a case names only what
    // differs from that.
    struct Case {
        const char* name;
        double price;
        double vat;
        double cityTax;
        bool linked = true;
        bool vatPayer = true;
        bool cityTaxPayer = false;
        QString activity = QStringLiteral("SALE");
        std::optional<QString> vatType = QStringLiteral("has_vat");
        std::optional<bool> cityTaxable{};
        double vatRate = 10;
        double cityRate = 2;
    };
    // The last case depends on the order of rounding: 1000 / 112 becomes 8.92857143 first, and ten
    // times that is 89.2857143. Rounding only the end result would give 89.28571429.
    const Case cases[] = {
        {.name = "VAT 10", .price = 1100, .vat = 100, .cityTax = 0},
        {.name = "VAT 10 and city tax 2", .price = 1120, .vat = 100, .cityTax = 20, .cityTaxPayer = true, .cityTaxable = true},
        {.name = "city tax on a VAT-free item", .price = 1020, .vat = 0, .cityTax = 20, .cityTaxPayer = true,
         .vatType = QStringLiteral("vat_free"), .cityTaxable = true},
        {.name = "the item's flag decides outside hotel and service", .price = 1100, .vat = 100, .cityTax = 0, .cityTaxPayer = true},
        {.name = "hotel: city tax on every item", .price = 1120, .vat = 100, .cityTax = 20, .cityTaxPayer = true,
         .activity = QStringLiteral("HOTEL")},
        {.name = "service: city tax on every item", .price = 1120, .vat = 100, .cityTax = 20, .cityTaxPayer = true,
         .activity = QStringLiteral("SERVICE")},
        {.name = "hotel, but the company pays no city tax", .price = 1100, .vat = 100, .cityTax = 0,
         .activity = QStringLiteral("HOTEL")},
        {.name = "not linked: unchanged", .price = 1100, .vat = 0, .cityTax = 0, .linked = false, .cityTaxPayer = true,
         .cityTaxable = true},
        {.name = "no VAT payer", .price = 1100, .vat = 0, .cityTax = 0, .vatPayer = false},
        {.name = "rates of the POS information", .price = 1150, .vat = 150, .cityTax = 0, .vatRate = 15},
        {.name = "VAT rounded to 8 places", .price = 999, .vat = 90.81818182, .cityTax = 0},
        {.name = "each step rounded to 8 places", .price = 1000, .vat = 89.2857143, .cityTax = 17.85714286,
         .cityTaxPayer = true, .cityTaxable = true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InfoModel info;
        info.isVatpsConnected = c.linked;
        info.companyIsVatPayer = c.vatPayer;
        info.isCapitalTaxPayer = c.cityTaxPayer;
        info.posActivity = c.activity;
        info.vatRate = c.vatRate;
        info.capitalTaxRate = c.cityRate;
        // Must come before the add, because the line is split when it is added.
        storePosInfo(info);
        cart().clearCarts();
        cart().addItem(item({.pk = QStringLiteral("t%1").arg(++n), .price = c.price, .vatType = c.vatType, .cityTaxable = c.cityTaxable}));
        ASSERT_EQ(lines().size(), 1);
        EXPECT_EQ(lines().first().vat, c.vat);
        EXPECT_EQ(lines().first().cityTax, c.cityTax);
    }
}

// The wholesale price holds from the wholesale quantity itself: 10 units cost 900 each, 9 cost
// 1000 again.
TEST_F(LineEditTest, WholesalePriceFromTheWholesaleQuantityOn)
{
    const auto crate = item({.pk = QStringLiteral("p1"), .price = 1000.0, .wholesaleQty = 10.0, .wholesalePrice = 900.0});
    cart().addItem(crate);
    EXPECT_EQ(lines().first().price, 1000.0);
    cart().changeItem(*crate, 10);
    EXPECT_EQ(lines().first().price, 900.0);
    EXPECT_EQ(cart().totalAmt().state(), 9000.0);
    cart().changeItem(*crate, 9);
    EXPECT_EQ(lines().first().price, 1000.0);
    cart().changeItem(*crate, 10);
    // Removing a unit leaves the line price alone, so 9 units stay at 900 and come to 8100, below
    // the wholesale quantity.
    bh().removeItem(*crate);
    EXPECT_EQ(lines().first().quantity, 9.0);
    EXPECT_EQ(lines().first().price, 900.0) << "only a quantity edit applies the rule to the line price";
    EXPECT_EQ(cart().totalAmt().state(), 8100.0);
    EXPECT_EQ(cart().selectedCart()->calculateTotal(), 8100.0);

    // A wholesale quantity without a wholesale price sells at the regular price.
    const auto noWholesalePrice = item({.pk = QStringLiteral("p2"), .price = 1000.0, .wholesaleQty = 10.0});
    cart().addItem(noWholesalePrice);
    cart().changeItem(*noWholesalePrice, 12);
    EXPECT_EQ(lines().last().price, 1000.0);
    EXPECT_EQ(lines().last().amount(), 12000.0);
}

TEST_F(LineEditTest, PriceEditsAndTheSplitThatFollows)
{
    InfoModel info;
    info.isVatpsConnected = true;
    info.companyIsVatPayer = true;
    storePosInfo(info);
    const auto milk = item({.pk = QStringLiteral("p1"), .price = 1100.0});
    cart().addItem(milk);
    EXPECT_EQ(lines().first().vat, 100.0);

    // On a line without a server discount this changes the price and the total but leaves the VAT
    // of the old price.
    cart().changeItemPrice(*milk, 2200);
    EXPECT_EQ(lines().first().price, 2200.0);
    EXPECT_EQ(lines().first().vat, 100.0) << "no split of its own";
    EXPECT_EQ(cart().totalAmt().state(), 2200.0);

    const CartRef before = cart().selectedCart();
    // The price is the same as before, so the VAT moving from 100 to 200 comes from the new split
    // alone.
    bh().setPriceByItem(QStringLiteral("p1"), 2200);
    EXPECT_EQ(lines().first().vat, 200.0);
    EXPECT_NE(cart().selectedCart(), before);
    // An id that no line has leaves the lines as they are.
    bh().setPriceByItem(QStringLiteral("absent"), 5);
    EXPECT_EQ(lines().first().price, 2200.0);
}

// A discount from the server belongs to the quantity and price it was worked out for. After an
// edit the total is the new quantity times the undiscounted price, until the server prices the
// cart again.
TEST_F(LineEditTest, AServerDiscountGoesWhenTheQuantityOrThePriceChanges)
{
    // Three units of 1100 priced by the server at 900 each; what each later edit leaves to pay.
    struct Case {
        const char* name;
        std::function<void(CartBHService&, const ItemModel&)> edit;
        double total;
    };
    // Totals are 4, 2 and 5 units at 1100, then 3 units at 800. The first case adds a copy of the
    // item, so the line has to be found by its id and not by the object.
    const Case cases[] = {
        {"one more", [](CartBHService& c, const ItemModel& i) { c.addItem(std::make_shared<ItemModel>(i)); }, 4400},
        {"one less", [](CartBHService& c, const ItemModel& i) { c.removeItem(i); }, 2200},
        {"quantity set", [](CartBHService& c, const ItemModel& i) { c.changeItem(i, 5); }, 5500},
        {"price set", [](CartBHService& c, const ItemModel& i) { c.changeItemPrice(i, 800); }, 2400},
        {"price set with its split", [](CartBHService& c, const ItemModel& i) { c.cartBH().setPriceByItem(*i.pk, 800); }, 2400},
    };
    InfoModel info;
    info.isVatpsConnected = true;
    info.companyIsVatPayer = true;
    storePosInfo(info);
    const auto milk = item({.pk = QStringLiteral("p1"), .price = 1100.0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cart().clearCarts();
        for (int i = 0; i < 3; ++i)
            cart().addItem(milk);
        // Refers to the line inside the cart, so the values below stand in for a server reply: 3 *
        // 900 = 2700 to pay, 3 * 200 = 600 off, and the VAT contained in 900.
        CartItemModel& line = cart().selectedCart()->items.first();
        line.discountedPrice = 900;
        line.discountedTotalPrice = 2700;
        line.discountAmount = 600;
        line.vat = 900.0 / 11.0;
        // Writing the fields directly does not publish a total, so it is worked out here before
        // the edit.
        bh().calcTotalAmt();
        ASSERT_EQ(cart().totalAmt().state(), 2700.0);

        c.edit(cart(), *milk);
        const CartItemModel edited = lines().first();
        EXPECT_FALSE(edited.discountedPrice);
        EXPECT_FALSE(edited.discountedTotalPrice);
        EXPECT_FALSE(edited.discountAmount);
        EXPECT_EQ(cart().totalAmt().state(), c.total);
        EXPECT_EQ(cart().selectedCart()->calculateTotal(), c.total);
        // The VAT is per unit: 100 for the quantity edits and 72.72727273 at a price of 800. Here
        // changeItemPrice splits again too, as the VAT on the line was that of the dropped
        // discount.
        EXPECT_EQ(edited.vat, NumberUtils::roundToDecimals(edited.price * 10.0 / 110.0)) << "the taxes follow the undiscounted price";
    }
}
