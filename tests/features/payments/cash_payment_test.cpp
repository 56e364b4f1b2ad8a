// The cash payment of a cart: what remains unpaid decides, the sale is uploaded once and
// stored, the e-receipt reply goes into the cart and the printed record, and the paid cart
// is cleared with its stock lowered. A sale the upload kept as failed completes as well.
#include "cash_fixture.h"

#include "features/authentication/authentication_feature.h"
#include "features/payments/domain/paid_order.h"
#include "route_support.h"

using namespace zarv;
using namespace zarv::test;

namespace {

// The completion prints and then clears the cart, so a test that looks afterwards finds nothing
// left to compare. payCash therefore copies the cart and the print data at the moment the state
// turns complete, and finishCompletion waits for the clearing.
class CashPaymentTest : public CashFixture {
protected:
    /// Opens the dialog on a cart of 10000 with `cash` (and `card`) entered, pays cash and
    /// waits until the payment ended.
    void payCash(double cash, double card = 0.0)
    {
        cartOf(10000);
        bh().setCashPaymentAmount(cash);
        // With no card amount the setter is not called, so the bank amount stays as the new cart
        // has it.
        if (card > 0)
            bh().setBankPaymentAmount(card);
        ASSERT_NE(openDialog(), nullptr);
        // A test may pay several times in a loop. A snapshot left from an earlier sale would make
        // the listener below return at once, and the test would compare the wrong cart.
        atComplete.reset();
        printedAtComplete.clear();
        Subscription watch = payment().listen([this](const PaymentStateModel& next) {
            // The first complete state that still has a selected cart is the one kept. Later
            // complete states are ignored, so nothing after it can overwrite the snapshot.
            if (next.paymentState != PaymentState::complete || atComplete)
                return;
            if (const CartRef selected = cart().selectedCart())
                atComplete = *selected;
            if (next.processor)
                printedAtComplete = next.processor->syncedTransactions();
        });
        // The listener is registered before the payment starts, so a quick completion cannot slip
        // past it.
        startDetached(payment().cash(QPointer<QWidget>(wrapper())), QStringLiteral("test cash"));
        // The wait ends on any state but loading, refused or accepted alike, so the caller checks
        // which one it got. A failing ASSERT here returns from this helper alone and the test body
        // goes on.
        ASSERT_TRUE(runUntil([this] { return model().paymentState != PaymentState::loading; }));
    }
    /// The paid cart and the print data when the payment reached `complete`.
    std::optional<CartState> atComplete;
    QList<TransactionSyncModel> printedAtComplete;
    int uploads() const
    {
        // Requests are counted by path whatever the reply was, so an upload answered with 502
        // counts as well.
        int count = 0;
        for (const fake::RecordedRequest& request : backend.requests())
            count += request.path == QLatin1String(kSyncPath) ? 1 : 0;
        return count;
    }
    /// The completion printed and the paid cart went.
    void finishCompletion()
    {
        // Both conditions matter: the cart goes, and the pending reset brings the payment state
        // back. A new payCash before that would start on a state still about to be reset.
        ASSERT_TRUE(runUntil([this] { return cart().selectedCart() == nullptr && !payment().hasPendingReset(); }));
    }
};

} // namespace

TEST_F(CashPaymentTest, WhatRemainsUnpaidDecidesWithinOneHundredth)
{
    // Against a total of 10000 the cash leaves 0.005, 0.01 and 0.02, and the limit lies between
    // the last two. In doubles 10000 - 9999.99 comes out slightly above 0.01, so the second row
    // also guards the comparison at the limit. 12000 leaves a negative rest and is accepted, and
    // so is a card amount of 5000 with the cash left at 0.
    struct Case {
        double cash;
        double card;
        bool accepted;
    } const cases[] = {{9999.995, 0, true}, {9999.99, 0, true}, {9999.98, 0, false}, {0, 5000, true}, {12000, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cash " << c.cash << ", card " << c.card);
        payCash(c.cash, c.card);
        if (c.accepted) {
            EXPECT_EQ(model().paymentState, PaymentState::complete);
            finishCompletion();
        } else {
            EXPECT_EQ(model().paymentState, PaymentState::error);
            // The rest named in the toast is 10000 - 9999.98 = 0.02, shown with two decimals.
            EXPECT_TRUE(toasts().contains(QStringLiteral("Төлбөр бүрэн төлөгдөөгүй байна. Үлдэгдэл: 0.02₮"))) << toasts().join(" | ").toStdString();
            EXPECT_NE(cart().selectedCart(), nullptr) << "a refused sale keeps its cart";
            // A refusal leaves the dialog and the cart behind. Both are removed by hand here,
            // since the next row builds its own cart and opens its own dialog.
            for (DialogRoute* route : window.dialogs.openDialogs())
                delete route;
            drain();
            cart().removeCart(cart().selectedCart());
        }
    }
    // The counts run over the whole loop: five rows, one of them refused, give four.
    EXPECT_EQ(uploads(), 4) << "one upload per accepted sale, none for the refused one";
    EXPECT_EQ(synced().size(), 4);
}

TEST_F(CashPaymentTest, AcceptedSaleIsStoredPrintedAndItsStockLowered)
{
    payCash(10000);
    ASSERT_EQ(model().paymentState, PaymentState::complete);
    ASSERT_TRUE(atComplete);
    // This points into the copy in atComplete, not at the live cart, so it can still be read after
    // finishCompletion has cleared the cart.
    const CartState* paid = &*atComplete;
    // An absent metadata becomes an empty object, because value() throws on a JSON null. The
    // checks below then fail with a readable difference.
    const nlohmann::ordered_json metadata = paid->metadata.value_or(nlohmann::ordered_json::object());
    EXPECT_EQ(metadata.value("qrCode", ""), "QR-" + paid->billNo.toStdString());
    EXPECT_EQ(metadata.value("lottery", ""), "AB 12345678");
    EXPECT_TRUE(metadata.contains("billId") && metadata.contains("billDate") && metadata.contains("tin"));

    const QList<TransactionSyncModel> printed = printedAtComplete;
    ASSERT_EQ(printed.size(), 1);
    ASSERT_TRUE(printed.first().ebarimt);
    EXPECT_EQ(printed.first().ebarimt->lottery, QStringLiteral("AB 12345678"));
    EXPECT_EQ(printed.first().inventoryPosUser, QStringLiteral("Болор"));
    // The prefix stops after the first digit of the minutes, so any time from 10:00 to 10:09
    // passes while the test clock moves on.
    EXPECT_TRUE(printed.first().date.value_or(QString()).startsWith(QStringLiteral("2025-03-07 10:0")));

    finishCompletion();
    EXPECT_EQ(uploads(), 1);
    EXPECT_EQ(synced().size(), 1);
    EXPECT_TRUE(failed().isEmpty());
    // The list is compared in order: the receipt is printed first, then the drawer opens, and
    // neither happens twice.
    EXPECT_EQ(printer->events, (QStringList{"receipt", "drawer"}));
    EXPECT_EQ(storedStock(QStringLiteral("milk")), QStringLiteral("9.0"));
    EXPECT_TRUE(toasts().contains(QStringLiteral("Баримт хэвлэгдлээ")));
    EXPECT_TRUE(window.dialogs.openDialogs().isEmpty()) << "the payment dialog closed";
    EXPECT_EQ(model().paymentState, PaymentState::type) << "the state was reset";
    const QList<RestaurantOrder> orders = m_service->restaurantOrderBox()->values();
    ASSERT_EQ(orders.size(), 1);
    EXPECT_EQ(orders.first().status, QStringLiteral("paid"));
    EXPECT_EQ(orders.first().id, paid->id);
}

TEST_F(CashPaymentTest, ReplyMergeReadsQrCodeAndLeavesTotalsWithoutVatpsSuccess)
{
    // "qr_code" alone, no e-receipt success: the five keys still land, the totals stay built.
    backend.overrideReply("POST", QLatin1String(kSyncPath),
                          fake::okReply({{"vatps_success", false}, {"qr_code", "QR-B"}, {"total_vat", "1.0"}}));
    payCash(10000);
    ASSERT_EQ(model().paymentState, PaymentState::complete);
    ASSERT_TRUE(atComplete);
    const nlohmann::ordered_json metadata = atComplete->metadata.value_or(nlohmann::ordered_json::object());
    EXPECT_EQ(metadata.value("qrCode", "?"), "QR-B");
    // The default "?" tells a missing key from an empty one: the check passes when the key was
    // written with an empty string, and fails when it was left out.
    for (const char* key : {"lottery", "billId", "billDate", "tin"})
        EXPECT_EQ(metadata.value(key, "?"), "") << key;
    ASSERT_EQ(printedAtComplete.size(), 1);
    const TransactionSyncModel record = printedAtComplete.first();
    EXPECT_FALSE(record.ebarimt);
    // The reply did carry a total_vat of 1.0, but without the success flag it must not replace the
    // total built from the cart.
    EXPECT_NE(record.totalVat, 1.0);
    finishCompletion();
}

TEST_F(CashPaymentTest, UnreadableEreceiptTotalKeepsTheBuiltOneOnceStored)
{
    // The two totals are read independently: "n/a" is no number, so the built VAT total stays,
    // while the text "12.5" is readable and replaces the built value with 12.5.
    backend.overrideReply("POST", QLatin1String(kSyncPath),
                          fake::okReply({{"vatps_success", true}, {"qrcode", "Q"}, {"total_vat", "n/a"}, {"total_no_tax", "12.5"}}));
    payCash(10000);
    ASSERT_EQ(model().paymentState, PaymentState::complete) << model().errorText.value_or(QString()).toStdString();
    ASSERT_EQ(printedAtComplete.size(), 1);
    const TransactionSyncModel record = printedAtComplete.first();
    EXPECT_NE(record.totalVat, std::nullopt);
    EXPECT_EQ(record.totalNoTax, 12.5);
    finishCompletion();
}

TEST_F(CashPaymentTest, SaleStoredAsFailedFinishesLikeAnAcceptedOne)
{
    backend.overrideReply("POST", QLatin1String(kSyncPath), fake::Reply::json("<html>bad gateway</html>", 502));
    payCash(10000);
    ASSERT_EQ(model().paymentState, PaymentState::complete);
    // The toasts are joined first because the quoted words are part of a longer sentence, and
    // contains() on a string list matches whole entries.
    EXPECT_TRUE(toasts().join(" ").contains(QStringLiteral("'АМЖИЛТГҮЙ ТАСАЛБАРУУД'")));
    ASSERT_EQ(printedAtComplete.size(), 1);
    EXPECT_FALSE(printedAtComplete.first().ebarimt) << "printed without e-receipt data";
    finishCompletion();
    // The sale is held in the failed list and not in the synced one, yet the receipt, the drawer
    // and the stock below are the same as for an accepted sale.
    ASSERT_EQ(failed().size(), 1);
    EXPECT_TRUE(synced().isEmpty());
    EXPECT_EQ(printer->events, (QStringList{"receipt", "drawer"}));
    EXPECT_EQ(storedStock(QStringLiteral("milk")), QStringLiteral("9.0"));
}

TEST_F(CashPaymentTest, TheStockGoesOnceWithTheSalesFirstWriteWhileItsUploadIsStillOut)
{
    // payCash cannot be used here: it waits until loading ends, which does not happen while the
    // reply is held.
    cartOf(10000);
    bh().setCashPaymentAmount(10000);
    ASSERT_NE(openDialog(), nullptr);
    backend.holdReplies(QLatin1String(kSyncPath));
    startDetached(payment().cash(QPointer<QWidget>(wrapper())), QStringLiteral("held cash"));
    // One held reply proves that the request has reached the back-office, so what is checked next
    // is the state during the upload and not before it.
    ASSERT_TRUE(runUntil([this] { return backend.heldReplies(QLatin1String(kSyncPath)) == 1; }));
    // A till stopped now keeps the pending sale and its lowered stock.
    ASSERT_EQ(failed().size(), 1);
    EXPECT_EQ(storedStock(QStringLiteral("milk")), QStringLiteral("9.0"));
    backend.releaseHeld(QLatin1String(kSyncPath));
    ASSERT_TRUE(runUntil([this] { return model().paymentState == PaymentState::complete; }));
    finishCompletion();
    // The same figure as before the release: a second lowering at completion would change it.
    EXPECT_EQ(storedStock(QStringLiteral("milk")), QStringLiteral("9.0")) << "lowered once";
    EXPECT_EQ(synced().size(), 1);
}

TEST_F(CashPaymentTest, SecondCashWhileOneRunsStartsNothing)
{
    cartOf(10000);
    bh().setCashPaymentAmount(10000);
    ASSERT_NE(openDialog(), nullptr);
    backend.holdReplies(QLatin1String(kSyncPath));
    startDetached(payment().cash(QPointer<QWidget>(wrapper())), QStringLiteral("first"));
    ASSERT_TRUE(runUntil([this] { return backend.heldReplies(QLatin1String(kSyncPath)) == 1; }));
    startDetached(payment().cash(QPointer<QWidget>(wrapper())), QStringLiteral("second"));
    // The second call gets time to send something while the first is still held. Releasing the
    // reply earlier could let the first sale finish and hide a second upload.
    advance(std::chrono::milliseconds(200));
    backend.releaseHeld(QLatin1String(kSyncPath));
    ASSERT_TRUE(runUntil([this] { return model().paymentState == PaymentState::complete; }));
    finishCompletion();
    EXPECT_EQ(uploads(), 1);
}

TEST(PaidOrderTest, RecordOfThePaidCart)
{
    // The time is passed in, so the id built from its milliseconds and the order date can be
    // compared exactly.
    const DateTime now = DateTime::local(2025, 3, 7, 12, 0, 0);
    TableHiveModel table;
    table.pk = QStringLiteral("t-1");
    CartState cart;
    cart.items.append(CartItemModel{});
    cart.totalAmount = 4500;
    cart.tableId = QStringLiteral("t-1");

    const RestaurantOrder withoutId = paidOrderOf(cart, now, {table});
    EXPECT_EQ(withoutId.id, QStringLiteral("paid_%1").arg(now.millisecondsSinceEpoch()));
    EXPECT_EQ(withoutId.billNo, withoutId.id) << "no bill number: the id stands in";
    ASSERT_TRUE(withoutId.table);
    EXPECT_EQ(withoutId.table->pk, QStringLiteral("t-1"));
    EXPECT_EQ(withoutId.status, QStringLiteral("paid"));
    EXPECT_EQ(withoutId.type, QStringLiteral("dine_in"));
    EXPECT_EQ(withoutId.orderedDate, now);

    cart.id = QStringLiteral("cart_7");
    cart.billNo = QStringLiteral("7");
    // No table in the list has this key. The record then carries no table, while the id and bill
    // number are now taken from the cart.
    cart.tableId = QStringLiteral("t-9");
    const RestaurantOrder unknownTable = paidOrderOf(cart, now, {table});
    EXPECT_EQ(unknownTable.id, QStringLiteral("cart_7"));
    EXPECT_EQ(unknownTable.billNo, QStringLiteral("7"));
    EXPECT_FALSE(unknownTable.table);
}

TEST_F(CashPaymentTest, CartWithoutLinesStoresNoPaidOrder)
{
    cart().addCart();
    ASSERT_NE(cart().selectedCart(), nullptr);
    // The clearing is called directly, without a payment, on a cart that has no items: the cart
    // goes but no paid order is written.
    runTaskOrThrow(payment().clearCart());
    EXPECT_TRUE(m_service->restaurantOrderBox()->values().isEmpty());
    EXPECT_EQ(cart().selectedCart(), nullptr);
}

TEST_F(CashPaymentTest, TheCardTerminalsLastHealthCheckGoesWithTheUpload)
{
    // The built-in terminal's companion answered the sign-in's health check.
    EposCompanion companion;
    companion.isInstalled = []() -> QCoro::Task<bool> { co_return true; };
    companion.healthCheck = []() -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral(R"({"terminal_id":"T-42","merchant_id":"M-1","merchant_name":"Дэлгүүр","epos_version":"3.1","sdk_version":"2.0"})");
    };
    auto epos = std::make_shared<EPosSdkNotifier>(companion, m_service);
    scope.overrideWith<EPosSdkNotifier>(eposSdkNotifierProvider, epos);
    // The health check has to finish before the payment, since its stored result is what the
    // upload carries.
    runTask(epos->startHealthCheck());
    ASSERT_TRUE(epos->state().hasEpos);

    payCash(10000);
    ASSERT_EQ(model().paymentState, PaymentState::complete);
    finishCompletion();
    QByteArray body;
    for (const fake::RecordedRequest& request : backend.requests())
        if (request.path == QLatin1String(kSyncPath))
            body = request.body;
    // The last argument turns exceptions off, so an unreadable body gives a discarded value that
    // the next line reports with its text.
    const nlohmann::ordered_json sent = nlohmann::ordered_json::parse(body.toStdString(), nullptr, false);
    ASSERT_FALSE(sent.is_discarded()) << body.toStdString();
    // The search runs on the dumped text, so it does not matter how deep the field sits. dump()
    // without an indent writes no spaces, which the searched text relies on.
    EXPECT_EQ(sent.dump().find("\"terminal_id\":\"T-42\"") != std::string::npos, true) << sent.dump();
    EXPECT_EQ(sent.dump().find("\"epos_version\":\"3.1\"") != std::string::npos, true) << sent.dump();
}
