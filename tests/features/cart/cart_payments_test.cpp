// The payment amounts, customer, due date, bank, QR code and metadata of the selected cart,
// and the kitchen send of a table's lines.
#include "cart_fixture.h"

#include "utilities/clock.h"

using namespace zarv;
using namespace zarv::test;

namespace {

using Json = nlohmann::ordered_json;

// Counts each publication of the cart list, which lets a test tell an edit that was published from
// one that was skipped even when the cart object stays the same.
class CartPaymentsTest : public CartFixture {
protected:
    CartPaymentsTest()
    {
        m_published = bh().listen([this](const OpenCarts&) { ++publications; });
    }
    /// A selected cart with one line of 1000.
    CartRef pricedCart()
    {
        // No cart is open at this point: adding the item opens one and selects it, so the cart
        // returned is not null.
        cart().addItem(item({.pk = QStringLiteral("p1"), .price = 1000.0}));
        return cart().selectedCart();
    }

    int publications = 0;
    ManualClock clock;
    // Declared after the clock it refers to, so it is destroyed before it. The base fixture is
    // constructed before this clock is installed.
    ScopedClock installedClock{clock};

private:
    // Declared last and so destroyed first, while the counter that its callback increments still
    // exists.
    Subscription m_published;
};

BankListModel bank(const char* number)
{
    BankListModel model;
    model.name = QStringLiteral("Хаан банк");
    model.mbBankNo = QString::fromLatin1(number);
    model.isSelected = true;
    return model;
}

} // namespace

TEST_F(CartPaymentsTest, EachAmountAddsTheOthersAsTheyStood)
{
    const CartRef before = pricedCart();
    bh().setBankPaymentAmount(3000);
    bh().setCashPaymentAmount(5000);
    CartRef paid = cart().selectedCart();
    // Each setter writes one amount and derives the paid amount from the parts already on the
    // cart: 3000 bank + 5000 cash = 8000, which against a total of 1000 leaves 7000 change.
    EXPECT_NE(paid, before) << "a copy takes the cart's place";
    EXPECT_EQ(paid->cashPaymentAmount, 5000.0);
    EXPECT_EQ(paid->paidAmount, 8000.0);
    EXPECT_EQ(paid->totalAmount, 1000.0) << "the total is recomputed";
    EXPECT_EQ(paid->changeAmount(), 7000.0);

    // The card setter writes the bank amount and replaces it rather than adding to it: 3000
    // becomes 7000, so the paid amount is 7000 + 5000 = 12000.
    bh().setCardPaymentAmount(7000);
    EXPECT_EQ(cart().selectedCart()->bankPaymentAmount, 7000.0);
    EXPECT_EQ(cart().selectedCart()->cashPaymentAmount, 5000.0);
    EXPECT_EQ(cart().selectedCart()->paidAmount, 12000.0);

    bh().setLoanPaymentAmount(500);
    EXPECT_EQ(cart().selectedCart()->paidAmount, 12500.0);

    // The QR amount is cleared; the paid amount keeps the cash and loan parts.
    CartState withQr = *cart().selectedCart();
    // The state is edited directly and stored with setCartDate, so the paid amount still reads
    // 12500 until the next setter derives it anew as 5000 cash + 500 loan = 5500.
    withQr.bankPaymentAmount = 0;
    withQr.qpayAmount = 200;
    bh().setCartDate(withQr);
    bh().setQpayPaymentAmount();
    EXPECT_EQ(cart().selectedCart()->qpayAmount, 0.0);
    EXPECT_EQ(cart().selectedCart()->paidAmount, 5500.0);

    bh().resetPayments();
    paid = cart().selectedCart();
    for (double amount : {paid->cashPaymentAmount, paid->bankPaymentAmount, paid->loanPaymentAmount, paid->qpayAmount, paid->paidAmount})
        EXPECT_EQ(amount, 0.0);
}

// Two cases that behave differently: with a null selection the setters return without publishing,
// while a selected cart that is not in the list still causes one publication of the unchanged
// list.
TEST_F(CartPaymentsTest, WithoutASelectedCartNothingChanges)
{
    const CartRef open = pricedCart();
    cart().selection().select(nullptr);
    const int published = publications;
    bh().setCashPaymentAmount(5000);
    bh().resetPayments();
    bh().setQrCode(QStringLiteral("QR"));
    bh().updateMetaData(Json{{"billId", "1"}});
    EXPECT_EQ(publications, published) << "nothing is published";
    EXPECT_EQ(bh().carts().first(), open);
    EXPECT_EQ(open->cashPaymentAmount, 0.0);

    // A selected id that names no listed cart: the list is published unchanged.
    CartState gone = CartState::empty();
    gone.id = QStringLiteral("cart_999");
    // The selection holds a cart object rather than a position in the list, so it can name a cart
    // the list does not contain. The setters look the cart up by id and find no match.
    cart().selection().select(std::make_shared<CartState>(gone));
    bh().setCashPaymentAmount(5000);
    EXPECT_EQ(publications, published + 1);
    EXPECT_EQ(bh().carts().first(), open);
    EXPECT_EQ(open->cashPaymentAmount, 0.0);

    // setCartDate for a cart no longer listed leaves the list as it was.
    bh().setCartDate(gone);
    ASSERT_EQ(bh().carts().size(), 1);
    EXPECT_EQ(bh().carts().first(), open);
}

TEST_F(CartPaymentsTest, TheCustomerStartsTheDiscountCalculation)
{
    pricedCart();
    // Taken after the cart is filled, because adding a line also starts the discount calculation
    // and would otherwise be counted here.
    const int starts = discountStarts;
    PosCustomerModel customer;
    customer.pk = QStringLiteral("2001");
    customer.name = QStringLiteral("Бат");
    bh().setCustomer(customer);
    EXPECT_EQ(cart().selectedCart()->customerId, QStringLiteral("2001"));
    EXPECT_EQ(cart().selectedCart()->customer->name, QStringLiteral("Бат"));
    EXPECT_EQ(discountStarts, starts + 1);

    // Removing the customer clears both the id and the record, and has to start a calculation too,
    // since the request carries the customer id and the prices may depend on it.
    bh().setCustomer(std::nullopt);
    EXPECT_FALSE(cart().selectedCart()->customerId);
    EXPECT_FALSE(cart().selectedCart()->customer);
    EXPECT_EQ(discountStarts, starts + 2);

    CartState gone = CartState::empty();
    gone.id = QStringLiteral("cart_999");
    cart().selection().select(std::make_shared<CartState>(gone));
    bh().setCustomer(customer);
    EXPECT_EQ(discountStarts, starts + 3) << "also when the selected cart is not listed";
}

TEST_F(CartPaymentsTest, MetadataOfBankQrCodeAndEReceipt)
{
    const CartRef open = pricedCart();
    // Written straight into the shared cart object, without a publication. The JSON type keeps
    // keys in insertion order, and the dump comparisons below rely on that order.
    open->metadata = Json{{"passenger", Json{{"name", "Дорж"}}}, {"bank_id", "05"}};

    bh().setQrCode(QStringLiteral("0002010102"));
    EXPECT_EQ(cart().selectedCart()->qrCode, QStringLiteral("0002010102"));
    // The code is kept twice, in the cart's own field and as a metadata key. A new key goes to the
    // end and the existing keys stay where they were.
    EXPECT_EQ(cart().selectedCart()->metadata->dump(), R"({"passenger":{"name":"Дорж"},"bank_id":"05","qrCode":"0002010102"})");
    // An empty code is stored as an empty text in both places; the metadata key is not removed.
    bh().setQrCode(QString());
    EXPECT_EQ(cart().selectedCart()->qrCode, QString());
    EXPECT_EQ((*cart().selectedCart()->metadata)["qrCode"], "");

    // Merged, never removed.
    bh().updateMetaData(Json{{"qrCode", "QR-77"}, {"lottery", "AB 12345678"}, {"billId", "000012"}});
    // qrCode already exists, so it takes the new value in its old position, while lottery and
    // billId are appended in the order given.
    EXPECT_EQ(cart().selectedCart()->metadata->dump(),
              R"({"passenger":{"name":"Дорж"},"bank_id":"05","qrCode":"QR-77","lottery":"AB 12345678","billId":"000012"})");
    EXPECT_TRUE(logMessagesWith(QStringLiteral("AB 12345678")).isEmpty()) << "e-receipt data never reaches the log file";
    EXPECT_TRUE(logMessagesWith(QStringLiteral("updateMetaData")).isEmpty());

    // The bank replaces the metadata, in place.
    const CartRef selected = cart().selectedCart();
    const int published = publications;
    bh().setBankData(bank("90"));
    // The same cart object stays selected, so a listener that compares pointers would see no
    // change; the publication is what announces the edit.
    EXPECT_EQ(cart().selectedCart(), selected);
    EXPECT_EQ(publications, published + 1);
    // The passenger, QR code and e-receipt keys are gone, because the bank's record replaces the
    // whole object. The isPass flag depends on the bank number: true for 90, false for 80 and
    // absent for 05.
    EXPECT_EQ(selected->metadata->dump(), R"({"name":"Хаан банк","mb_bank_no":"90","is_selected":true,"is_device_connected":false,"isPass":true})");
    EXPECT_TRUE(selected->isPassMeta());
    bh().setBankData(bank("80"));
    EXPECT_EQ((*selected->metadata)["isPass"], false);
    bh().setBankData(bank("05"));
    EXPECT_FALSE(selected->metadata->contains("isPass"));
    EXPECT_FALSE(selected->metadata->contains("passenger"));

    bh().setDueDate(DateTime::local(2025, 4, 1));
    EXPECT_EQ(selected->loanDueDate, DateTime::local(2025, 4, 1));
    // Three setBankData calls and one setDueDate, each publishing once.
    EXPECT_EQ(publications, published + 4);
}

TEST_F(CartPaymentsTest, DraftLinesAreMarkedSentOnce)
{
    const CartRef open = pricedCart();
    CartState lines = *open;
    // The cart gets three lines: the first as addItem left it, a second already at status_done and
    // a third at done. Marking changes the first to status_done, and done is kept as it is rather
    // than turned into status_done.
    CartItemModel sent = lines.items.first().copyWith({.status = QStringLiteral("status_done")});
    CartItemModel done = lines.items.first().copyWith({.status = QStringLiteral("done")});
    lines.items.append(sent);
    lines.items.append(done);
    bh().setCartDate(lines);

    EXPECT_TRUE(bh().setDraftItemsToDone(open->id));
    const CartRef marked = cart().selectedCart();
    EXPECT_EQ(marked->items.at(0).status, QStringLiteral("status_done"));
    EXPECT_EQ(marked->items.at(2).status, QStringLiteral("done"));
    EXPECT_EQ(marked->lastUpdated, clock.now());

    const int published = publications;
    // The return value says whether a line changed. On the second call no draft line is left, and
    // an unknown cart id gives the same false answer.
    EXPECT_FALSE(bh().setDraftItemsToDone(open->id));
    EXPECT_FALSE(bh().setDraftItemsToDone(QStringLiteral("cart_999")));
    EXPECT_EQ(publications, published) << "nothing changed, nothing is published";
    EXPECT_EQ(cart().selectedCart(), marked);
}

// The revision belongs to one cart and grows with each edit, whether the edit replaces the cart by
// a copy or changes it in place.
TEST_F(CartPaymentsTest, EveryEditRaisesTheRevisionAndARecomputationDoesNot)
{
    const auto milk = item({.pk = QStringLiteral("p1"), .price = 1000.0});
    cart().addItem(milk);
    quint64 revision = cart().selectedCart()->revision;
    // Compares with the revision seen by the previous call and then remembers the new one, so each
    // check covers just the edits made since the check before it.
    const auto raised = [&] {
        const quint64 now = cart().selectedCart()->revision;
        const bool up = now > revision;
        revision = now;
        return up;
    };
    cart().addItem(milk);
    EXPECT_TRUE(raised()) << "an add";
    bh().changeItem(*milk, 5);
    EXPECT_TRUE(raised()) << "a quantity edit on a copy";
    bh().changeItemPrice(*milk, 900);
    EXPECT_TRUE(raised()) << "a price edit in place";
    bh().setCashPaymentAmount(100);
    EXPECT_TRUE(raised()) << "a payment";
    PosCustomerModel customer;
    customer.pk = QStringLiteral("2001");
    bh().setCustomer(customer);
    EXPECT_TRUE(raised()) << "a customer";
    bh().updateMetaData(Json{{"tin", "5123456"}});
    EXPECT_TRUE(raised()) << "metadata";

    bh().calcTotalAmt();
    cart().addCart();
    bh().setCashPaymentAmount(5); // another cart
    // addCart selected the new cart, so the first one has to be selected again before its revision
    // is read.
    cart().selection().select(bh().carts().first());
    EXPECT_FALSE(raised()) << "a recomputation, another cart's edit";
}
