// The purchase notifier: the line arithmetic, lines found by identity, the recording at the
// fake back-office with its stock increase and list reload, refusals, a reply that arrives
// after the entry changed, and the list grouped by day.
#include "purchases_fixture.h"

#include "kit/controls/text_controller.h"

#include <QLabel>

namespace zarv::test {
namespace {

using Json = nlohmann::ordered_json;

class PurchaseNotifierTest : public PurchasesFixture {};

// With has_vat the VAT is already inside the total, so it is total / 11: 3 x 1000 = 3000 holds
// 272.73 VAT and leaves 2727.27 untaxed. With vat_free the VAT is 0 and the untaxed amount equals
// the total.
TEST_F(PurchaseNotifierTest, LinesAreComputedAtTheRateOfThePosInformation)
{
    struct Case {
        const char* name;
        double qty;
        double price;
        // Designated initializers have to follow the order of declaration, so a case that names a
        // mode puts it between price and total.
        const char* mode = "has_vat";
        double total;
        double vat;
        double untaxed;
        // A negative value means the case does not check the quantity held by the line.
        double heldQty = -1;
    };
    // The nearest double to 0.35 lies slightly below it, so 1.5 x 0.35 is expected as 0.52 and not
    // as the 0.53 of decimal half-up rounding. The last case rounds 1.123456789 at the ninth
    // decimal to 1.12345679, while its total is still 1.12.
    const Case cases[] = {
        {.name = "VAT taken out of the total", .qty = 3, .price = 1000, .total = 3000.0, .vat = 272.73, .untaxed = 2727.27},
        {.name = "without VAT", .qty = 3, .price = 1000, .mode = "vat_free", .total = 3000.0, .vat = 0, .untaxed = 3000.0},
        {.name = "0.525 just below the half", .qty = 1.5, .price = 0.35, .mode = "vat_free", .total = 0.52, .vat = 0, .untaxed = 0.52},
        {.name = "quantity to 8 decimals", .qty = 1.123456789, .price = 1, .mode = "vat_free", .total = 1.12, .vat = 0,
         .untaxed = 1.12, .heldQty = 1.12345679},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same notifier serves the whole loop, so the previous line has to go first. The mode
        // is set before the new line is added, so that the line is computed under it.
        purchases().clear();
        purchases().setNoatType(QString::fromLatin1(c.mode));
        const PurchaseLineRef line = addLine("1001", c.qty, c.price);
        // EXPECT_DOUBLE_EQ tolerates a few units in the last place and no more, so the amounts
        // must already be rounded to two decimals: an unrounded 272.7272... would fail.
        EXPECT_DOUBLE_EQ(line->totalAmount->toReal(), c.total);
        EXPECT_DOUBLE_EQ(line->vat->toReal(), c.vat);
        EXPECT_DOUBLE_EQ(line->untaxedAmount->toReal(), c.untaxed);
        EXPECT_EQ(line->itemId, QStringLiteral("1001"));
        if (c.heldQty >= 0)
            EXPECT_DOUBLE_EQ(line->qty->toReal(), c.heldQty);
    }
}

TEST_F(PurchaseNotifierTest, ChangingTheVatModeRecomputesEveryLine)
{
    purchases().setNoatType(QStringLiteral("has_vat"));
    addLine("1001", 3, 1000);
    addLine("1002", 1, 110);
    // The totals are sums over the lines: 272.73 + 10.00 = 282.73 VAT, and 3000 + 110 = 3110.
    EXPECT_DOUBLE_EQ(purchases().totalVat(), 282.73);
    EXPECT_DOUBLE_EQ(purchases().totalAmount(), 3110.0);
    purchases().setNoatType(QStringLiteral("vat_free"));
    EXPECT_DOUBLE_EQ(purchases().totalVat(), 0.0);
    // The untaxed amount has to be recomputed along with the VAT; zeroing the VAT alone would
    // leave 2727.27 beside a total of 3000.
    for (const PurchaseLineRef& line : purchases().state().purchaseItemList) {
        EXPECT_DOUBLE_EQ(line->vat->toReal(), 0.0);
        EXPECT_DOUBLE_EQ(line->untaxedAmount->toReal(), line->totalAmount->toReal());
    }
    // No mode at all is kept as an empty text, which in Qt compares equal to a null QString.
    purchases().setNoatType(std::nullopt);
    EXPECT_EQ(purchases().state().noatType, QString());
}

TEST_F(PurchaseNotifierTest, LinesAreFoundByIdentityNotByValue)
{
    // Two untouched lines hold the same values, so a lookup by value could not tell them apart and
    // might drop the wrong one.
    purchases().addItem();
    purchases().addItem();
    // This copy keeps the old lists after the removal, but its controllers are shared with the
    // live state: a text set through the copy is read back from the state taken later.
    const PurchaseState before = purchases().state();
    ASSERT_EQ(before.purchaseItemList.size(), 2);
    before.qtyCntrllrList.at(0)->setText(QStringLiteral("first"));
    before.qtyCntrllrList.at(1)->setText(QStringLiteral("second"));
    purchases().removeItem(1, before.purchaseItemList.at(1));
    const PurchaseState after = purchases().state();
    ASSERT_EQ(after.purchaseItemList.size(), 1);
    EXPECT_EQ(after.purchaseItemList.first(), before.purchaseItemList.first());
    EXPECT_EQ(after.qtyCntrllrList.first()->text(), QStringLiteral("first"));
    // The controller lists run parallel to the lines, so a removal has to shorten them at the same
    // index.
    EXPECT_EQ(after.priceCntrllrList.size(), 1);

    // A removed line recomputed later changes nothing.
    const PurchaseLineRef gone = before.purchaseItemList.at(1);
    // The earlier copy of the state still holds the removed line, so it can be edited and
    // recomputed as a late change would do.
    gone->qty = 2.0;
    purchases().calculateNoatAndTotal(gone);
    EXPECT_EQ(purchases().state(), after);
}

TEST_F(PurchaseNotifierTest, ARecordingSendsThePurchaseAndRaisesTheStock)
{
    purchases().setNoatType(QStringLiteral("has_vat"));
    addLine("1001", 3, 1000);
    const GenericResponse reply = runTask(purchases().insertPurchase(nullptr, supplier("2002"), QStringLiteral("2025-03-07"),
                                                                     QStringLiteral("2025-03-20"), QStringLiteral("Сарын татан авалт")));
    ASSERT_TRUE(reply.success) << reply.body.toStdString();
    const Json hdr = sentHdr(kInsertPath);
    // ordered_json keeps insertion order, so comparing the dump pins the order of the keys and the
    // form of the numbers (3.0, not 3) besides the values.
    EXPECT_EQ(hdr.dump(),
              R"({"brc":"B01","is_procurement":false,"is_draft":false,"reference":"","customer_id":"2002",)"
              R"("customer_name":"Говь Трейд ХХК","customer_code":"CUS000002","location_id":"12","location_name":"Төв агуулах",)"
              R"("date":"2025-03-07","payment_date":"2025-03-20","description":"Сарын татан авалт","vat_type":"has_vat",)"
              R"("order_line":[{"vat":272.73,"item_id":"1001","qty":3.0,"price_unit":1000.0,"untaxed_amount":2727.27,"total_amount":3000.0}]})");
    // The stored quantity of 1001 starts at 5, and 5 + 3 = 8.
    EXPECT_EQ(storedQty("1001"), 8.0);
    EXPECT_TRUE(toasted(QStringLiteral("Худалдан авалт амжилттай бүртгэгдлээ")));
    // Cleared, reloaded, and listed first under its day.
    EXPECT_TRUE(purchases().state().purchaseItemList.isEmpty());
    // The recording triggers this reload by itself; the test makes no call to downloadPurchase().
    EXPECT_EQ(backend.requestsTo(kListPath).size(), 1);
    EXPECT_EQ(sentHdr(kListPath).dump(), R"({"brc":"B01","detailed":true,"location_id":"12"})");
    const PurchaseState& state = purchases().state();
    EXPECT_EQ(state.purchaseAddState, PurchaseWidgetState::idle);
    ASSERT_FALSE(state.purchase.isEmpty());
    EXPECT_EQ(state.purchase.first().customerName, QStringLiteral("Говь Трейд ХХК"));
    // The groups are keyed by the local day without a time, so a key built from year, month and
    // day finds them.
    EXPECT_EQ(state.purchasesByDate.value(DateTime::local(2025, 3, 7)).first(), state.purchase.first());
}

// Product 1002 has no stored quantity at first, which counts as 0, so 0 + 3 = 3. Product 9999 is
// not in the box: it is skipped, neither created nor reported as a failed stock update.
TEST_F(PurchaseNotifierTest, TheStockRisesForStoredProductsOnly)
{
    purchases().setNoatType(QStringLiteral("vat_free"));
    addLine("1001", 3, 10);
    addLine("1002", 3, 10);
    addLine("9999", 3, 10); // not stored
    const GenericResponse reply = runTask(purchases().insertPurchase(nullptr, supplier("2003"), QStringLiteral("2025-03-07"),
                                                                     QStringLiteral("2025-03-07"), QStringLiteral("x")));
    ASSERT_TRUE(reply.success);
    EXPECT_EQ(storedQty("1001"), 8.0);
    EXPECT_EQ(storedQty("1002"), 3.0);
    EXPECT_FALSE(service().productBox()->get(BoxKey(QStringLiteral("9999"))));
    EXPECT_FALSE(kit.toastMessages().join('|').contains(PurchaseNotifier::stockUpdateFailedPrefix()));
}

// The toast takes its text from msg.body or, in the other shape of reply, from ret.error_msg. The
// lines survive a refusal, which is why the second case can send the ones added before the loop.
TEST_F(PurchaseNotifierTest, ARefusalKeepsTheEntryAndReloadsNothing)
{
    struct Case {
        const char* name;
        QByteArray reply;
        QString toast;
    };
    const Case cases[] = {
        {"message body", R"({"status_code":"error","msg":{"code":"400","body":"X"}})", QStringLiteral("X")},
        {"ret error_msg", R"({"status_code":"error","ret":{"error_msg":"Бараа олдсонгүй"}})", QStringLiteral("Бараа олдсонгүй")},
    };
    purchases().setNoatType(QStringLiteral("has_vat"));
    addLine("1001", 3, 1000);
    const QList<PurchaseLineRef> lines = purchases().state().purchaseItemList;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.overrideReply("POST", kInsertPath, fake::Reply::json(c.reply), 1);
        // Drops the requests of the previous case, so that the check for a missing reload covers
        // this case alone.
        backend.clearRequests();
        const GenericResponse reply = runTask(purchases().insertPurchase(nullptr, supplier("2002"), QStringLiteral("2025-03-07"),
                                                                         QStringLiteral("2025-03-07"), QStringLiteral("x")));
        EXPECT_FALSE(reply.success);
        EXPECT_TRUE(toasted(c.toast)) << kit.toastMessages().join('|').toStdString();
        EXPECT_EQ(purchases().state().purchaseItemList, lines);
        EXPECT_EQ(purchases().state().purchaseAddState, PurchaseWidgetState::idle);
        EXPECT_TRUE(backend.requestsTo(kListPath).isEmpty());
        EXPECT_EQ(storedQty("1001"), 5.0);
    }
}

// Follows a recording whose reply comes after its entry was replaced. The stock increase and the
// dialog to close must come from what was sent, not from the current state: 1001 goes from 5 to 8,
// while 1002, entered meanwhile, still has no quantity.
TEST_F(PurchaseNotifierTest, OnlyTheLinesSentRaiseTheStockAndOnlyTheirDialogCloses)
{
    purchases().setNoatType(QStringLiteral("vat_free"));
    addLine("1001", 3, 10);
    auto* sender = new QLabel(QStringLiteral("entry"));
    kit.dialogs.showCustomDialogBox(sender, QStringLiteral("Худалдан авалт бүртгэх"));
    ASSERT_EQ(kit.dialogs.openDialogs().size(), 1);
    backend.holdReplies(kInsertPath);
    auto recording = purchases().insertPurchase(sender, supplier("2002"), QStringLiteral("2025-03-07"),
                                                QStringLiteral("2025-03-07"), QStringLiteral("x"));
    // Waits until the request has reached the back-office; replacing the lines any earlier could
    // change what is sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.heldReplies(kInsertPath) == 1; }, 5000));
    // Meanwhile the dialog is closed and another one opened with other lines.
    kit.dialogs.topDialog()->close();
    DialogWindow::drain();
    purchases().clear();
    addLine("1002", 7, 10);
    auto* other = new QLabel(QStringLiteral("other entry"));
    // It has the same title as the first dialog and lies on top, so closing by title or closing
    // the topmost dialog would hit the wrong one.
    kit.dialogs.showCustomDialogBox(other, QStringLiteral("Худалдан авалт бүртгэх"));
    // A QPointer turns null when its object is destroyed, so it can be tested after the reply even
    // if the label is gone.
    QPointer<QLabel> otherAlive(other);
    backend.releaseHeld(kInsertPath);
    const GenericResponse reply = runTask(std::move(recording));
    ASSERT_TRUE(reply.success);
    EXPECT_EQ(storedQty("1001"), 8.0);
    EXPECT_EQ(storedQty("1002"), std::nullopt);
    DialogWindow::drain();
    EXPECT_TRUE(otherAlive);
    EXPECT_EQ(kit.dialogs.openDialogs().size(), 1);
}

// Posts straight to the fake back-office without the notifier, so that a recording it accepts in
// the other tests is known to carry a branch, a supplier and lines with product and quantity. Each
// refused body differs from the complete one in a single point.
TEST_F(PurchaseNotifierTest, TheBackOfficeRefusesAnIncompletePurchase)
{
    struct Case {
        const char* name;
        const char* hdr;
        bool accepted = false;
    };
    const Case cases[] = {
        {"complete", R"({"brc":"B01","customer_id":"2002","order_line":[{"item_id":"1001","qty":1.0}]})", true},
        {"no branch", R"({"customer_id":"2002","order_line":[{"item_id":"1001","qty":1.0}]})"},
        {"no supplier", R"({"brc":"B01","order_line":[{"item_id":"1001","qty":1.0}]})"},
        {"no line", R"({"brc":"B01","customer_id":"2002","order_line":[]})"},
        {"a line without a product", R"({"brc":"B01","customer_id":"2002","order_line":[{"qty":1.0}]})"},
        {"a line of quantity 0", R"({"brc":"B01","customer_id":"2002","order_line":[{"item_id":"1001","qty":0.0}]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString body = QStringLiteral(R"({"hdr":%1})").arg(QString::fromUtf8(c.hdr));
        const GenericResponse reply = runTask(sharedHttp->req(kInsertPath, ReqOptions{.body = body, .method = ReqMethod::post}));
        EXPECT_EQ(reply.success, c.accepted) << reply.body.toStdString();
    }
}

TEST_F(PurchaseNotifierTest, TheListIsGroupedByDayNewestFirst)
{
    const GenericResponse reply = runTask(purchases().downloadPurchase());
    ASSERT_TRUE(reply.success);
    const PurchaseState& state = purchases().state();
    ASSERT_EQ(state.purchase.size(), 6);
    EXPECT_EQ(state.sortedDates, (QList<DateTime>{DateTime::local(2025, 3, 7), DateTime::local(2025, 3, 6),
                                                   DateTime::local(2025, 3, 5), DateTime::local(2023, 1, 1)}));
    QStringList march7;
    for (const PurchaseHiveModel& p : state.purchasesByDate.value(DateTime::local(2025, 3, 7)))
        march7.append(p.number.value_or(QString()));
    EXPECT_EQ(march7, (QStringList{QStringLiteral("PO-0001"), QStringLiteral("PO-0002")}));
    // The purchase is listed under undatedDay() instead of being dropped; first() needs that group
    // to exist, as it must not be called on an empty list.
    EXPECT_EQ(state.purchasesByDate.value(PurchaseNotifier::undatedDay()).first().number, QStringLiteral("PO-0004"));
}

TEST_F(PurchaseNotifierTest, AnUnusableListReplyKeepsThePreviousList)
{
    // Loads the six purchases that the first case has to find unchanged.
    ASSERT_TRUE(runTask(purchases().downloadPurchase()).success);

    struct Case {
        const char* name;
        QByteArray reply;
        qsizetype purchases;
    };
    // The order matters. The first reply has no data list and leaves the 6 loaded above; the
    // second has one and replaces them, and with its malformed element skipped 1 remains. Both
    // count as success.
    const Case cases[] = {
        {"no data list", R"({"status_code":"ok","ret":{"items":[]}})", 6},
        {"an unreadable element is skipped", R"({"status_code":"ok","ret":{"data":[{"number":"PO-9","date":"2025-04-01"},{"number":[1]}]}})", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.overrideReply("POST", kListPath, fake::Reply::json(c.reply), 1);
        ASSERT_TRUE(runTask(purchases().downloadPurchase()).success);
        EXPECT_EQ(purchases().state().purchase.size(), c.purchases);
        EXPECT_EQ(purchases().state().purchaseAddState, PurchaseWidgetState::idle);
    }
}

TEST_F(PurchaseNotifierTest, WithoutPosInformationNothingIsSent)
{
    ASSERT_TRUE(runTask(HiveManager::clearBox(service().infoBox())).ok());
    // With a line in the entry the recording has something to send, and the end of the test can
    // see that the failed attempt kept it.
    addLine("1001", 1, 1);
    EXPECT_FALSE(runTask(purchases().downloadPurchase()).success);
    EXPECT_FALSE(runTask(purchases().insertPurchase(nullptr, supplier("2002"), QStringLiteral("2025-03-07"),
                                                    QStringLiteral("2025-03-07"), QStringLiteral("x")))
                     .success);
    // Both calls must stop before the network and must not leave the state busy.
    EXPECT_TRUE(backend.requests().isEmpty());
    EXPECT_EQ(purchases().state().purchaseAddState, PurchaseWidgetState::idle);
    EXPECT_EQ(purchases().state().purchaseItemList.size(), 1);
}

} // namespace
} // namespace zarv::test
