// The server discount and promotion pricing of a cart against the fake back-office.
#include "discount_fixture.h"

#include "features/authentication/authentication_feature.h"
#include "features/home/home_feature.h"
#include "foundation/runtime/task_runner.h"
#include "utilities/clock.h"

using namespace zarv;
using namespace zarv::test;
using namespace std::chrono_literals;

namespace {

using Json = nlohmann::ordered_json;
using DiscountTest = DiscountFixture;

// One order line of a reply. The amounts are written as given and not derived, so the caller keeps
// them consistent: 3 units at 900 instead of 1000 give a discount of 300 and an amount of 2700.
Json pricedLine(const char* itemId, double qty, double priceUnit, double discountAmount, double amount)
{
    return Json{{"item_id", itemId}, {"qty", qty}, {"price_unit", priceUnit}, {"discount_amount", discountAmount}, {"amount", amount}};
}

// The default empty list of free products is not neutral: it tells the cart that no reward line
// should remain.
Json discountData(Json orderLines, Json freeProducts = Json::array(), double totalDiscount = 0.0)
{
    return Json{{"total_discount_amount", totalDiscount}, {"order_line", std::move(orderLines)}, {"free_product", std::move(freeProducts)}};
}

} // namespace

TEST_F(DiscountTest, ABurstOfAddsSendsOneRequestAfterTheLast)
{
    const auto milk = item({.pk = QStringLiteral("p1")});
    // The adds happen at 0, 300 and 600 ms, and the clock then stands at 900. Advancing 499 ms
    // reaches 1399, one short of the 800 ms delay counted from the last add.
    for (int i = 0; i < 3; ++i) {
        cart().addItem(milk);
        clock.advance(300ms);
    }
    clock.advance(499ms);
    EXPECT_TRUE(backend.requestsTo(kDiscountPath).isEmpty()) << "799 ms after the third add";
    EXPECT_FALSE(discount().isCalculating());
    clock.advance(1ms);
    EXPECT_TRUE(discount().isCalculating());
    EXPECT_TRUE(calculatingFlag());
    settleCalculation();
    EXPECT_FALSE(calculatingFlag());
    ASSERT_EQ(discountBodies().size(), 1);
    // The three adds went into one line, and the single request carries its final quantity.
    EXPECT_EQ(discountBodies().first()["hdr"]["order_lines"][0]["qty"], 3.0);
    EXPECT_EQ(lines().first().discountedPrice, 900.0) << "the seeded promotion takes a tenth off";
}

// A trigger on an empty cart or without a selection neither restarts nor cancels a running timer.
// The timer belongs to the cart it was started for, not to the one selected when it fires.
TEST_F(DiscountTest, ATriggerWithNothingToPriceLeavesThePendingTimer)
{
    const auto milk = item({.pk = QStringLiteral("p1")});
    cart().addItem(milk);
    const CartRef priced = cart().selectedCart();
    clock.advance(500ms);

    cart().addCart(); // selected and empty
    discount().triggerDiscountCalculation();
    cart().selection().select(nullptr);
    discount().triggerDiscountCalculation();
    EXPECT_TRUE(discount().isPending());

    // 500 + 300 ms completes the delay that began with the add. Had either trigger restarted the
    // timer, it would now fire only at 1300 ms and no request would have gone out.
    clock.advance(300ms);
    settleCalculation();
    ASSERT_EQ(discountBodies().size(), 1) << "the timer of the first cart fired 800 ms after its add";
    EXPECT_EQ(priced->id, bh().carts().first()->id);
    EXPECT_EQ(bh().carts().first()->items.first().discountedPrice, 900.0) << "the cart the timer was started for is priced";
}

// Follows the request through five rounds. Each round ends with fireAndSettle, so the bodies can
// be read by index in the order of the rounds.
TEST_F(DiscountTest, TheRequestCarriesTheOrdinaryLinesInOrder)
{
    const auto milk = item({.pk = QStringLiteral("p1"), .price = 1000.0});
    const auto bread = item({.pk = QStringLiteral("p2"), .price = 1234.567891234});
    for (int i = 0; i < 3; ++i)
        cart().addItem(milk);
    cart().addItem(bread);
    // A reward line from an earlier reply is never sent.
    CartState withReward = *cart().selectedCart();
    CartItemModel reward = withReward.items.first().copyWith({.quantity = 1.0, .price = 0.0, .status = QStringLiteral("done"), .isPromotionItem = true});
    withReward.items.append(reward);
    bh().setCartDate(withReward);
    fireAndSettle();

    ASSERT_EQ(discountBodies().size(), 1);
    // The whole text is compared, which fixes the key order as well as the values. Prices and
    // amounts are sent with eight decimals: 1234.567891234 becomes 1234.56789123.
    EXPECT_EQ(discountBodies().first().dump(),
              R"({"hdr":{"brc":"B01","date_order":"2025-03-07","location_id":"12","available_on_pos":true,"order_lines":[)"
              R"({"item_id":"p1","price_unit":1000.0,"qty":3.0,"amount":3000.0},)"
              R"({"item_id":"p2","price_unit":1234.56789123,"qty":1.0,"amount":1234.56789123}]}})");

    // A line an earlier reply discounted is sent at its discounted price; the customer id
    // goes last, and only when it is not empty.
    PosCustomerModel customer;
    customer.pk = QStringLiteral("2001");
    // Setting or clearing the customer starts the calculation by itself, so these rounds need no
    // call to checkDiscount.
    bh().setCustomer(customer);
    fireAndSettle();
    const Json withCustomer = discountBodies().at(1)["hdr"];
    // The first reply brought the milk from 1000 to 900, and the second request builds on that: 3
    // x 900 = 2700.
    EXPECT_EQ(withCustomer["order_lines"][0]["price_unit"], 900.0);
    EXPECT_EQ(withCustomer["order_lines"][0]["amount"], 2700.0);
    EXPECT_EQ(withCustomer.items().begin().key(), "brc");
    // The JSON type keeps insertion order, so stepping back from the end gives the key that was
    // added last.
    EXPECT_EQ((--withCustomer.end()).key(), "customer_id");
    EXPECT_EQ(withCustomer["customer_id"], "2001");

    customer.pk = QString();
    bh().setCustomer(customer);
    fireAndSettle();
    EXPECT_FALSE(discountBodies().at(2)["hdr"].contains("customer_id")) << "an empty customer id";
    bh().setCustomer(std::nullopt);
    fireAndSettle();
    EXPECT_FALSE(discountBodies().at(3)["hdr"].contains("customer_id")) << "no customer";

    // A till open past midnight prices for the new day; a POS without a location sends null.
    InfoModel noLocation;
    // Replaces the fixture's POS record, which had the location 12, with one whose location is
    // unset.
    storePosInfo(noLocation);
    // The first add would fire at 23:59:59.8, still on the old day. The second, at 23:59:59.5,
    // restarts the delay and moves the end past midnight, which shows that the date is taken when
    // the request is made and not when the timer starts.
    clock.setNow(DateTime::local(2025, 3, 7, 23, 59, 59));
    cart().addItem(milk);
    clock.advance(500ms);
    cart().addItem(milk); // the timer now ends at 00:00:00.3
    fireAndSettle();
    ASSERT_EQ(discountBodies().size(), 5);
    EXPECT_EQ(discountBodies().at(4)["hdr"]["date_order"], "2025-03-08");
    EXPECT_TRUE(discountBodies().at(4)["hdr"]["location_id"].is_null());
}

TEST_F(DiscountTest, TheReplyPricesEachLine)
{
    // The members up to eReceipt set up the case and the rest describe the line and cart after the
    // reply. An expected price left unset means the line must carry none.
    struct Case {
        const char* name;
        Json reply;
        double quantity = 3;
        bool erp = false;
        bool eReceipt = false;
        // Expected line after the reply.
        double qty = 3;
        std::optional<double> discountedPrice{};
        std::optional<double> discountedTotal{};
        std::optional<double> discountAmount{};
        // Both taxes are per unit, while a reply gives them for the whole line. With a quantity of
        // 2, a tax of 200 becomes 100, and 30 city tax + 10 other tax becomes 20.
        double vat = 0;
        double cityTax = 0;
        double cartTotal = 0;
    };
    // Without an amount in the reply the line counts what it stood at before: 500 x 3 = 1500, or
    // 500 x 2 = 1000 in the second ERP case. There the VAT amount of 150 is not 0, so the tax of
    // 200 is ignored and the unit VAT is 75. The e-receipt case takes 900 / 11 = 81.81818182 from
    // the reply's unit price.
    const Case cases[] = {
        {.name = "a discount",
         .reply = pricedLine("p1", 3, 900, 300, 2700),
         .discountedPrice = 900.0, .discountedTotal = 2700.0, .discountAmount = 300.0, .cartTotal = 2700},
        {.name = "no discount clears the earlier one",
         .reply = pricedLine("p1", 3, 1000, 0, 3000),
         .cartTotal = 3000},
        {.name = "a reply without an amount counts the old line amount (at its earlier discounted price)",
         .reply = Json{{"item_id", "p1"}, {"price_unit", 900.0}, {"discount_amount", 300}},
         .discountedPrice = 900.0, .discountedTotal = 1500.0, .discountAmount = 300.0, .cartTotal = 1500},
        {.name = "ERP taxes: VAT from the tax when the VAT amount is 0, other taxes with the city tax",
         .reply = Json{{"item_id", "p1"}, {"qty", 2}, {"price_unit", 1000}, {"discount_amount", 0}, {"amount", 2000},
                       {"vat_amount", 0}, {"tax", 200}, {"city_tax_amount", 30}, {"other_tax_amount", 10}},
         .quantity = 2, .erp = true, .qty = 2, .vat = 100, .cityTax = 20, .cartTotal = 2000},
        {.name = "ERP taxes from the VAT amount",
         .reply = Json{{"item_id", "p1"}, {"qty", 2}, {"vat_amount", 150.0}, {"tax", 200}},
         .quantity = 2, .erp = true, .qty = 2, .vat = 75, .cartTotal = 1000},
        {.name = "e-receipt split at the reply's unit price",
         .reply = pricedLine("p1", 3, 900, 300, 2700),
         .eReceipt = true, .discountedPrice = 900.0, .discountedTotal = 2700.0, .discountAmount = 300.0,
         .vat = 81.81818182, .cartTotal = 2700},
        {.name = "the reply's quantity",
         .reply = pricedLine("p1", 4, 900, 400, 3600),
         .qty = 4, .discountedPrice = 900.0, .discountedTotal = 3600.0, .discountAmount = 400.0, .cartTotal = 3600},
    };
    const auto milk = item({.pk = QStringLiteral("p1"), .price = 1000.0, .vatType = QStringLiteral("has_vat")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InfoModel info;
        info.inventoryLocationId = QStringLiteral("12");
        // These two flags choose where the line's taxes come from: the reply's tax fields for ERP,
        // or a split of the unit price for the e-receipt. With neither set, both taxes end at 0.
        info.isOdooEnabled = c.erp;
        info.isVatpsConnected = c.eReceipt;
        info.companyIsVatPayer = true;
        storePosInfo(info);
        // The line starts discounted, so that a reply that grants nothing must clear it.
        cart().clearCarts();
        cart().addItem(milk);
        bh().changeItem(*milk, c.quantity);
        // The edit is made on a copy and stored with setCartDate. The starting VAT of 7 and the
        // cash amount of 100 show afterwards which fields the reply overwrites and which it
        // leaves.
        CartState start = *cart().selectedCart();
        start.items[0].discountedPrice = 500.0;
        start.items[0].discountedTotalPrice = 500.0 * c.quantity;
        start.items[0].discountAmount = 500.0 * c.quantity;
        start.items[0].vat = 7.0;
        start.cashPaymentAmount = 100.0;
        bh().setCartDate(start);
        // The reply has to be in place before the delay ends, because the request goes out at that
        // moment.
        scriptReply(discountData(Json::array({c.reply}), Json::array(), 300.0));
        discount().checkDiscount();
        fireAndSettle();

        ASSERT_EQ(lines().size(), 1);
        const CartItemModel line = lines().first(); // a copy: the list returned is a temporary
        EXPECT_EQ(line.quantity, c.qty);
        EXPECT_EQ(line.price, 1000.0);
        EXPECT_EQ(line.discountedPrice, c.discountedPrice);
        EXPECT_EQ(line.discountedTotalPrice, c.discountedTotal);
        EXPECT_EQ(line.discountAmount, c.discountAmount);
        EXPECT_DOUBLE_EQ(line.vat, c.vat);
        EXPECT_DOUBLE_EQ(line.cityTax, c.cityTax);
        const CartRef priced = cart().selectedCart();
        EXPECT_EQ(priced->totalAmount, c.cartTotal);
        // The cart's taxes are the unit taxes times the quantity after the reply, for example 100
        // x 2 = 200 VAT.
        EXPECT_DOUBLE_EQ(priced->vatAmount, c.vat * c.qty);
        EXPECT_DOUBLE_EQ(priced->cityTaxAmount, c.cityTax * c.qty);
        EXPECT_EQ(priced->discountAmount, 300.0);
        EXPECT_EQ(priced->cashPaymentAmount, 100.0) << "the other fields stay as the cart has them";
        EXPECT_EQ(priced->lastUpdated, clock.now());
        ASSERT_FALSE(displayed.isEmpty());
        // Compared by pointer: the display is handed the cart object that is now selected, not the
        // one from before the reply.
        EXPECT_EQ(displayed.last(), priced) << "the customer display is told afterwards";
    }
}

// Three ways for a line and a reply to miss each other: the milk has no reply line, the bread's is
// ignored because of its status, and p3 is not in the cart. The total stays 1000 + 500.
TEST_F(DiscountTest, LinesTheReplyDoesNotPriceKeepTheirPrices)
{
    const auto milk = item({.pk = QStringLiteral("p1"), .price = 1000.0});
    const auto bread = item({.pk = QStringLiteral("p2"), .price = 500.0});
    cart().addItem(milk);
    cart().addItem(bread);
    // The bread line was sent to the kitchen; its reply line is not used.
    CartState start = *cart().selectedCart();
    start.items[1].status = QStringLiteral("status_done");
    bh().setCartDate(start);
    scriptReply(discountData(Json::array({pricedLine("p2", 1, 400, 100, 400), pricedLine("p3", 1, 1, 1, 1)})));
    fireAndSettle();
    ASSERT_EQ(lines().size(), 2);
    EXPECT_FALSE(lines().at(0).discountedPrice) << "no reply line";
    EXPECT_FALSE(lines().at(1).discountedPrice) << "a sent line";
    EXPECT_EQ(cart().selectedCart()->totalAmount, 1500.0);
}

// A reward of the same item shares its stock with the purchased line. The purchased line may be
// lowered to make room for it, but not down to nothing; in that case the purchase stays and the
// reward gets what is left, if anything.
TEST_F(DiscountTest, RewardLinesAndThePurchasedLineCap)
{
    struct Case {
        const char* name;
        double stock;
        double sold;
        Json free;
        // Left null, this stands for a reply line at the full price of 1000 for the quantity sold.
        Json reply = Json();
        std::optional<double> wholesaleQty{};
        std::optional<double> wholesalePrice{};
        // Expected.
        double purchased;
        std::optional<double> reward{};
        double cartTotal;
        std::optional<double> discountedTotal{};
    };
    // With stock 5 and 5 sold, a reward of 1 lowers the purchase to 4; at a unit price of 900 the
    // line total becomes 4 x 900 = 3600, not the 4500 of the reply. With stock 3, 2 sold and a
    // reward of 3, lowering would leave 3 - 3 = 0, so 2 stay sold and the reward is 3 - 2 = 1. A
    // free product without a quantity counts as 1, and one without is_reward_product counts as a
    // reward.
    const Case cases[] = {
        {.name = "the purchase makes room for the reward", .stock = 5, .sold = 5,
         .free = Json::array({Json{{"item_id", "p1"}, {"qty", 1}}}), .purchased = 4, .reward = 1.0, .cartTotal = 4000},
        {.name = "the lowered line keeps the reply's unit price", .stock = 5, .sold = 5,
         .free = Json::array({Json{{"item_id", "p1"}}}), .reply = pricedLine("p1", 5, 900, 500, 4500),
         .purchased = 4, .reward = 1.0, .cartTotal = 3600, .discountedTotal = 3600.0},
        {.name = "enough stock for both", .stock = 10, .sold = 5,
         .free = Json::array({Json{{"item_id", "p1"}, {"qty", 2}, {"is_reward_product", true}}}), .purchased = 5, .reward = 2.0,
         .cartTotal = 5000},
        {.name = "no stock to spare: the purchase stays, no reward", .stock = 1, .sold = 1,
         .free = Json::array({Json{{"item_id", "p1"}, {"qty", 1}}}), .purchased = 1, .cartTotal = 1000},
        {.name = "the reward is cut to what the stock leaves", .stock = 3, .sold = 2,
         .free = Json::array({Json{{"item_id", "p1"}, {"qty", 3}}}), .purchased = 2, .reward = 1.0, .cartTotal = 2000},
        {.name = "not a reward product", .stock = 5, .sold = 5,
         .free = Json::array({Json{{"item_id", "p1"}, {"is_reward_product", false}}}), .purchased = 5, .cartTotal = 5000},
        {.name = "a reward that reaches the wholesale quantity is still free", .stock = 10, .sold = 1,
         .free = Json::array({Json{{"item_id", "p1"}, {"qty", 2}}}), .wholesaleQty = 2.0, .wholesalePrice = 800.0,
         .purchased = 1, .reward = 2.0, .cartTotal = 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored again under the same key in each case, so the stock and wholesale terms of the
        // previous case do not carry over.
        const auto milk = item({.pk = QStringLiteral("p1"), .stock = Number(c.stock), .price = 1000.0,
                                .wholesaleQty = c.wholesaleQty, .wholesalePrice = c.wholesalePrice});
        cart().clearCarts();
        cart().addItem(milk);
        bh().changeItem(*milk, c.sold);
        Json replyLines = c.reply.is_null() ? Json::array({pricedLine("p1", c.sold, 1000, 0, 1000 * c.sold)}) : Json::array({c.reply});
        scriptReply(discountData(replyLines, c.free));
        discount().checkDiscount();
        fireAndSettle();

        ASSERT_GE(lines().size(), 1);
        EXPECT_EQ(lines().first().quantity, c.purchased);
        // The flag is optional: unset and false both pass as an ordinary line.
        EXPECT_NE(lines().first().isPromotionItem, true);
        EXPECT_EQ(lines().first().discountedTotalPrice, c.discountedTotal);
        ASSERT_EQ(lines().size(), c.reward ? 2 : 1);
        if (c.reward) {
            const CartItemModel reward = lines().last(); // a copy: the list returned is a temporary
            EXPECT_EQ(reward.quantity, *c.reward);
            EXPECT_EQ(reward.price, 0.0);
            // With this status the line is not a draft, so setDraftItemsToDone leaves it alone.
            EXPECT_EQ(reward.status, QStringLiteral("done"));
            EXPECT_EQ(reward.isPromotionItem, true);
            EXPECT_EQ(reward.item->pk, QStringLiteral("p1"));
        }
        EXPECT_EQ(cart().selectedCart()->totalAmount, c.cartTotal);
        // The total set from the reply and the one computed from the lines must agree, or the
        // amount would jump at the next edit of the cart.
        bh().calcTotalAmt();
        EXPECT_EQ(cart().selectedCart()->totalAmount, c.cartTotal) << "the same when the total is recomputed";
    }
}

// The list of free products in a reply is complete, not a set of changes: reward lines it names
// are added or updated, and those it leaves out are removed.
TEST_F(DiscountTest, RewardLinesFollowTheLatestReply)
{
    const auto milk = item({.pk = QStringLiteral("p1")});
    // The gifts are only stored and not added to the cart, because the calculation looks up the
    // item of a reward line in the store by its id.
    item({.pk = QStringLiteral("g1"), .name = QStringLiteral("Бэлэг")});
    item({.pk = QStringLiteral("g2"), .name = QStringLiteral("Цүнх")});
    cart().addItem(milk);
    scriptReply(discountData(Json::array({pricedLine("p1", 1, 1000, 0, 1000)}),
                             Json::array({Json{{"item_id", "g1"}}, Json{{"item_id", "g2"}, {"qty", 2}}, Json{{"item_id", "missing"}}})));
    fireAndSettle();
    ASSERT_EQ(lines().size(), 3) << "an item missing from the store gives no reward line";
    EXPECT_EQ(lines().at(1).item->pk, QStringLiteral("g1"));
    EXPECT_EQ(lines().at(2).quantity, 2.0);

    // A list that no longer names g2: its reward line goes; g1's is updated in place.
    scriptReply(discountData(Json::array({pricedLine("p1", 1, 1000, 0, 1000)}), Json::array({Json{{"item_id", "g1"}, {"qty", 3}}})));
    // Nothing in the cart was edited since the last reply, so the calculation has to be started
    // explicitly.
    discount().checkDiscount();
    fireAndSettle();
    ASSERT_EQ(lines().size(), 2);
    EXPECT_EQ(lines().at(1).item->pk, QStringLiteral("g1"));
    EXPECT_EQ(lines().at(1).quantity, 3.0);

    // An empty list: no reward line remains.
    scriptReply(discountData(Json::array({pricedLine("p1", 1, 1000, 0, 1000)})));
    discount().checkDiscount();
    fireAndSettle();
    ASSERT_EQ(lines().size(), 1);

    // A cart of reward lines alone sends nothing: the rewards go, the totals stay.
    CartState rewardsOnly = *cart().selectedCart();
    // The one line left is the milk; flagged as a reward, it leaves no ordinary line to send.
    rewardsOnly.items[0].isPromotionItem = true;
    rewardsOnly.totalAmount = 1234.0;
    rewardsOnly.discountAmount = 55.0;
    bh().setCartDate(rewardsOnly);
    // Counted before the calculation so that the check below compares against it, whatever number
    // of requests went out earlier.
    const qsizetype sent = backend.requestsTo(kDiscountPath).size();
    discount().checkDiscount();
    fireAndSettle();
    EXPECT_EQ(backend.requestsTo(kDiscountPath).size(), sent);
    EXPECT_TRUE(lines().isEmpty());
    // Without a reply there is nothing to derive totals from, so they keep their values even
    // though the cart is now empty.
    EXPECT_EQ(cart().selectedCart()->totalAmount, 1234.0);
    EXPECT_EQ(cart().selectedCart()->discountAmount, 55.0);
}

// A reply is applied as a whole or not at all. A cart must not end up half priced because a later
// part of the reply could not be read.
TEST_F(DiscountTest, AFailedCalculationLeavesTheCartAsItWas)
{
    const auto milk = item({.pk = QStringLiteral("p1")});
    cart().addItem(milk);
    // A server error, then replies that arrive but have the wrong shape: no data, an id that is a
    // number, an amount that is a text, an object in place of the line list, and a text in place
    // of the list of free products.
    const fake::Reply failures[] = {
        fake::errorReply(QStringLiteral("Promotion engine is down"), 500),
        fake::okReply(Json{{"other", 1}}),
        fake::okReply(Json{{"data", discountData(Json::array({Json{{"item_id", 1001}}}))}}),
        fake::okReply(Json{{"data", discountData(Json::array({Json{{"item_id", "p1"}, {"amount", "900"}}}))}}),
        fake::okReply(Json{{"data", Json{{"order_line", Json::object()}}}}),
        fake::okReply(Json{{"data", Json{{"free_product", "p1"}}}}),
    };
    int n = 0;
    for (const fake::Reply& failure : failures) {
        SCOPED_TRACE(n++);
        const CartRef before = cart().selectedCart();
        backend.overrideReply("POST", kDiscountPath, failure, 1);
        discount().checkDiscount();
        fireAndSettle();
        // Comparing pointers is stricter than comparing fields: even an equal copy put in the
        // cart's place would fail.
        EXPECT_EQ(cart().selectedCart(), before) << "not replaced";
        EXPECT_FALSE(lines().first().discountedPrice);
        EXPECT_FALSE(calculatingFlag());
    }
    // One request for each failure, so a failed calculation is not repeated by itself. The add
    // before the loop shares the timer with the first checkDiscount and sends no request of its
    // own.
    EXPECT_EQ(backend.requestsTo(kDiscountPath).size(), static_cast<qsizetype>(std::size(failures)));

    // A line whose item has no id fails before anything is sent.
    CartState nameless = *cart().selectedCart();
    // A fresh ItemModel has no id. The request cannot be built, and the calculating flag must
    // still be cleared on that path.
    nameless.items[0].item = std::make_shared<ItemModel>();
    bh().setCartDate(nameless);
    discount().checkDiscount();
    fireAndSettle();
    EXPECT_EQ(backend.requestsTo(kDiscountPath).size(), static_cast<qsizetype>(std::size(failures)));
    EXPECT_FALSE(calculatingFlag());
}

// A reply that was asked for with 3 units must not be written over a cart that now has 5. It is
// dropped, and the cart is priced again as it stands.
TEST_F(DiscountTest, AnEditWhileTheRequestIsOutIsKept)
{
    const auto milk = item({.pk = QStringLiteral("p1"), .price = 1000.0});
    cart().addItem(milk);
    bh().changeItem(*milk, 3);
    // Has to come before the delay ends, so that the reply to the first request is already held
    // back when it is due.
    backend.holdReplies(kDiscountPath);
    discount().checkDiscount();
    clock.advance(CartDiscount::debounce);
    ASSERT_TRUE(QTest::qWaitFor([this] { return backend.heldReplies(kDiscountPath) == 1; }, 5000));
    EXPECT_TRUE(calculatingFlag());

    bh().changeItem(*milk, 5);
    // Releases the first reply and goes on holding, so the second request can be examined while
    // its own reply is still out.
    backend.releaseHeld(kDiscountPath, fake::FakeBackoffice::Hold::keep);
    // The clock has not moved since the first request, so the second one comes from the dropped
    // reply and not from the debounce timer.
    ASSERT_TRUE(QTest::qWaitFor([this] { return backend.requestsTo(kDiscountPath).size() == 2; }, 5000))
        << "the reply for 3 is dropped and the cart priced again";
    EXPECT_EQ(lines().first().quantity, 5.0);
    EXPECT_FALSE(lines().first().discountedPrice);
    EXPECT_EQ(discountBodies().at(1)["hdr"]["order_lines"][0]["qty"], 5.0);

    ASSERT_TRUE(QTest::qWaitFor([this] { return backend.heldReplies(kDiscountPath) == 1; }, 5000));
    backend.releaseHeld(kDiscountPath);
    settleCalculation();
    EXPECT_EQ(lines().first().quantity, 5.0);
    // The second reply was priced for the current quantity: 5 x 900 = 4500.
    EXPECT_EQ(lines().first().discountedTotalPrice, 4500.0);
    EXPECT_EQ(backend.requestsTo(kDiscountPath).size(), 2);
}

// Here the debounce timer also ends while a request is out. That must neither send a second
// request alongside the first nor add a third one later.
TEST_F(DiscountTest, ALineAddedWhileTheRequestIsOutIsPricedAfterIt)
{
    const auto milk = item({.pk = QStringLiteral("p1"), .price = 1000.0});
    const auto bread = item({.pk = QStringLiteral("p2"), .price = 500.0});
    cart().addItem(milk);
    backend.holdReplies(kDiscountPath);
    clock.advance(CartDiscount::debounce);
    ASSERT_TRUE(QTest::qWaitFor([this] { return backend.heldReplies(kDiscountPath) == 1; }, 5000));

    // The add restarts the timer, which fires while the request is out: nothing is sent then.
    cart().addItem(bread);
    clock.advance(CartDiscount::debounce);
    // Gives a wrongly sent request the chance to arrive before the count is checked; without it
    // the check could pass too early.
    settle();
    EXPECT_EQ(backend.requestsTo(kDiscountPath).size(), 1) << "one request at a time";

    backend.releaseHeld(kDiscountPath, fake::FakeBackoffice::Hold::keep);
    ASSERT_TRUE(QTest::qWaitFor([this] { return backend.requestsTo(kDiscountPath).size() == 2; }, 5000));
    EXPECT_FALSE(lines().first().discountedPrice) << "the reply for one line is dropped";
    // The second request is built from the cart as it is after the drop, so it holds both lines.
    EXPECT_EQ(discountBodies().at(1)["hdr"]["order_lines"].size(), 2u);

    ASSERT_TRUE(QTest::qWaitFor([this] { return backend.heldReplies(kDiscountPath) == 1; }, 5000));
    backend.releaseHeld(kDiscountPath);
    settleCalculation();
    // Settles once more after the calculation has ended, so that a late extra request would show
    // up in the count.
    settle();
    EXPECT_EQ(backend.requestsTo(kDiscountPath).size(), 2) << "the dropped calculation and the new one are the same";
    // The bread gets a tenth off too: 500 becomes 450.
    EXPECT_EQ(lines().at(1).discountedPrice, 450.0);
}

TEST_F(DiscountTest, AReplyForARemovedCartChangesNothing)
{
    const auto milk = item({.pk = QStringLiteral("p1")});
    cart().addItem(milk);
    const CartRef first = cart().selectedCart();
    cart().addCart();
    cart().addItem(milk);
    backend.holdReplies(kDiscountPath);
    // Calls the calculation directly for the first cart, since the second is selected and a
    // trigger would price that one. It runs detached so the test can go on while the reply is
    // held.
    startDetached(discount().calculateDiscounts(first->id), QStringLiteral("test"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return backend.heldReplies(kDiscountPath) == 1; }, 5000));
    cart().removeCart(first);
    // Read again after the removal, as the expected survivor of the list.
    const CartRef second = cart().selectedCart();
    backend.releaseHeld(kDiscountPath);
    settleCalculation();
    ASSERT_EQ(bh().carts().size(), 1);
    EXPECT_EQ(bh().carts().first(), second);
    // The second cart holds the same item, so a reply applied by item or to the selected cart,
    // instead of by cart id, would show up here.
    EXPECT_FALSE(second->items.first().discountedPrice);
}

TEST_F(DiscountTest, TheCartFeatureWiresItsOwnCalculation)
{
    getIt.registerSingleton<ApiService>(api);
    // A destructor rather than lines at the end of the test, because a failing ASSERT returns
    // early and the registrations would otherwise leak into later tests. It is set up before
    // registerCart for the same reason.
    struct Unwire {
        ~Unwire()
        {
            homeHooks() = HomeHooks{};
            sessionExitHooks() = SessionExitHooks{};
            signInHooks() = SignInHooks{};
            getIt.unregister<CartBHService>();
            getIt.unregister<ApiService>();
        }
    } unwire;
    // Drops the hooks set by the fixtures, so that whatever starts the calculation below was wired
    // by registerCart.
    cartHooks() = CartHooks{};
    registerCart(scope);
    const auto facade = getIt.find<CartBHService>();
    ASSERT_TRUE(facade);
    facade->addItem(item({.pk = QStringLiteral("p1")}));
    CartDiscount& wired = scope.read(cartDiscountProvider);
    EXPECT_TRUE(wired.isPending()) << "the add started the session's calculation";
    // The session's calculation uses the same delay and the installed test clock, so advancing by
    // the debounce time is enough to send the request.
    clock.advance(CartDiscount::debounce);
    EXPECT_TRUE(QTest::qWaitFor([&wired] { return !wired.isCalculating(); }, 5000));
    EXPECT_EQ(discountBodies().size(), 1);
    EXPECT_EQ(facade->selectedCart()->items.first().discountedPrice, 900.0);
}
