// The completion page: the receipt prints once, then the customer copy, the merchant copy
// and the drawer as the sale calls for them; the dialog closes and the paid cart goes with
// its stock lowered, also when the receipt did not print (the reprint dialog then follows).
#include "cash_fixture.h"

#include "support/screenshot.h"

using namespace zarv;
using namespace zarv::test;

namespace {

// Puts a finished sale in front of the completion page and reads from a recording printer what was
// printed, and in which order. complete() stores the sale records in the payment model through a
// processor and then steps to the completion state; from there the page works by itself. holdPrint
// keeps a print open and throwPrints makes one fail, so both have to be set before complete() is
// called. A sale counts as finished when the cart and the dialog are both gone.
TransactionSyncModel saleRecord(double cash, double card, std::optional<QString> traceNo = std::nullopt)
{
    TransactionSyncModel sale;
    sale.billNo = QStringLiteral("17");
    sale.date = QStringLiteral("2025-03-07 10:00:00");
    sale.total = cash + card;
    sale.totalVat = 0;
    sale.totalNoTax = cash + card;
    sale.cashPaid = cash;
    sale.cardPaid = card;
    // A single line of quantity 1 carries the whole amount, so line, total and paid sums agree:
    // saleRecord(0, 10000) has a line, a total and a card part of 10000 each.
    LinesModel line;
    line.name = QStringLiteral("Сүү");
    line.quantity = 1;
    line.unitPriceUnDiscounted = cash + card;
    line.totalPriceUndiscounted = cash + card;
    sale.lines = QList<LinesModel>{line};
    // Only a sale with a card part has card details. The trace number stays absent unless the
    // caller gives one, and that decides whether a merchant copy is printed.
    if (card > 0) {
        CardTxnInfoModel info;
        info.terminalId = QStringLiteral("T-100");
        info.merchantId = QStringLiteral("M-200");
        info.cardNo = QStringLiteral("4111111111111234");
        info.approvalCode = QStringLiteral("A1");
        info.refNo = QStringLiteral("R-9");
        info.traceNo = traceNo;
        info.entryMode = QStringLiteral("CHIP");
        sale.cardTxnInfo = info;
    }
    return sale;
}

class PaymentCompleteTest : public CashFixture {
protected:
    /// The dialog on the completion page of a sale of `records`, the cart of 10000 paid.
    PaymentComplete* complete(QList<TransactionSyncModel> records)
    {
        // The tests pass records that add up to 10000, the same as this cart.
        cartOf(10000);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_NE(openDialog(), nullptr);
        auto processor = std::make_shared<RecordsUpload>(std::move(records));
        payment().beginOperation(QStringLiteral("test"));
        // The processor has to be in the model before the step to complete, because the page is
        // built on that step and needs the records.
        payment().leave(model().copyWith({.processor = processor}));
        payment().next(PaymentState::complete);
        drain();
        return page<PaymentComplete>();
    }
    // Both are checked because a failed print also removes the cart, but leaves a dialog open for
    // the reprint.
    bool finished() { return cart().selectedCart() == nullptr && wrapper() == nullptr; }
    void setCustomerCopy(bool on)
    {
        // Waits for the setting to be stored, so the page started next already finds it.
        runTaskOrThrow(scope.read(settingsNotifierProvider).setPrintCustomerCopy(on));
    }
};

} // namespace

TEST_F(PaymentCompleteTest, CashSalePrintsTheReceiptAndOpensTheDrawer)
{
    printer->holdPrint = true;
    PaymentComplete* page = complete({saleRecord(10000, 0)});
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("completePrinting")));
    saveScreenshot(window.window, QStringLiteral("payment_complete_printing"));
    // Time alone must not end the print: after 600 ms the event list is still empty, and neither
    // the cart nor the dialog may go on without it.
    advance(std::chrono::milliseconds(600));
    ASSERT_EQ(printer->events, QStringList()) << "the receipt is still printing";
    EXPECT_EQ(storedStock(QStringLiteral("milk")), QStringLiteral("10")) << "the stock went with the sale's first write, not here";
    EXPECT_NE(cart().selectedCart(), nullptr) << "the cart stays until the print ends";
    printer->holdPrint = false;
    ASSERT_TRUE(runUntil([this] { return finished(); }));
    EXPECT_EQ(printer->events, (QStringList{"receipt", "drawer"}));
    EXPECT_EQ(printer->billNos.first(), QStringLiteral("17"));
    EXPECT_EQ(storedStock(QStringLiteral("milk")), QStringLiteral("10")) << "the cart goes without lowering the stock again";
    EXPECT_TRUE(toasts().contains(QStringLiteral("Баримт хэвлэгдлээ")));
    ASSERT_FALSE(printer->images.isEmpty());
    EXPECT_FALSE(printer->images.first().isNull());
}

TEST_F(PaymentCompleteTest, CardSalePrintsCopiesInOrderAndNoDrawer)
{
    setCustomerCopy(true);
    complete({saleRecord(0, 10000, QStringLiteral("000123"))});
    // Waits for the three events as well as the end, since the copies may still be printing when
    // the dialog has closed.
    ASSERT_TRUE(runUntil([this] { return finished() && printer->events.size() == 3; }));
    // Gives an unwanted further event, such as the drawer, time to appear before the list is
    // compared.
    advance(std::chrono::milliseconds(500));
    EXPECT_EQ(printer->events, (QStringList{"receipt", "customerCopy", "merchantCopy"}));
    EXPECT_TRUE(printer->merchantRows.contains(QStringLiteral("Карт : ***1234"))) << printer->merchantRows.join(" | ").toStdString();
    // The rows are joined so that the full card number is looked for in all of them, not only in
    // the masked row.
    EXPECT_FALSE(printer->merchantRows.join(" ").contains(QStringLiteral("4111111111111234")));
    EXPECT_TRUE(printer->merchantRows.contains(QStringLiteral("TraceNo : 000123")));
    // Pins the layout of the slip: a row lost or added fails here even if the rows checked above
    // are right.
    EXPECT_EQ(printer->merchantRows.size(), 17);
}

TEST_F(PaymentCompleteTest, CardSaleWithoutTraceNumberPrintsNoMerchantCopy)
{
    complete({saleRecord(0, 10000)});
    ASSERT_TRUE(runUntil([this] { return finished(); }));
    advance(std::chrono::milliseconds(500));
    EXPECT_EQ(printer->events, (QStringList{"receipt"}));
}

TEST_F(PaymentCompleteTest, ReadyTwiceStartsOnePrint)
{
    printer->holdPrint = true;
    PaymentComplete* page = complete({saleRecord(10000, 0)});
    ASSERT_NE(page, nullptr);
    // The page prints without being told, as the cash test shows, so these are extra calls made
    // while that print is still held.
    page->receiptReady(page->receipt());
    page->receiptReady(page->receipt());
    printer->holdPrint = false;
    ASSERT_TRUE(runUntil([this] { return finished(); }));
    EXPECT_EQ(printer->events.count(QStringLiteral("receipt")), 1);
}

TEST_F(PaymentCompleteTest, FailedPrintOffersAReprint)
{
    // Only the first print fails, so the reprint below succeeds.
    printer->throwPrints = 1;
    complete({saleRecord(10000, 0)});
    // The cart must go although nothing was printed, because the sale is already paid. finished()
    // would not do here: it does not look for the reprint panel.
    ASSERT_TRUE(runUntil([this] { return cart().selectedCart() == nullptr && window.dialogs.topDialog()
                                           && window.dialogs.topDialog()->findChild<ReceiptReprintPanel*>(); }));
    EXPECT_EQ(storedStock(QStringLiteral("milk")), QStringLiteral("10")) << "the stock went with the sale's first write, not here";
    EXPECT_EQ(printer->events, (QStringList{"receipt"})) << "no drawer before a receipt printed";
    EXPECT_TRUE(m_service->restaurantOrderBox()->values().isEmpty()) << "the paid order went with the sale's first write, not here";
    auto* panel = window.dialogs.topDialog()->findChild<ReceiptReprintPanel*>();
    ASSERT_TRUE(runUntil([panel] { return panel->isReady(); }));
    DialogWindow::settle(window.dialogs.topDialog());
    saveScreenshot(window.window, QStringLiteral("payment_reprint_dialog"));
    panel->reprint();
    ASSERT_TRUE(runUntil([this] { return window.dialogs.openDialogs().isEmpty(); }));
    // The failed attempt is recorded too, hence two receipts. The drawer follows the first one
    // that succeeded.
    EXPECT_EQ(printer->events, (QStringList{"receipt", "receipt", "drawer"}));
    EXPECT_TRUE(toasts().contains(QStringLiteral("Баримт хэвлэгдлээ")));
}

TEST_F(PaymentCompleteTest, TableTimerStopsForTheCartsTable)
{
    QStringList stopped;
    saleCompletionHooks().stopTableTimerAfterPayment = [&stopped](const QString& key) { stopped.append(key); };
    int popped = 0;
    saleCompletionHooks().popCurrentTable = [&popped] { ++popped; };
    // The table's cart is made before complete() adds the product and pays, so the page finds a
    // cart that belongs to a table.
    cart().getOrCreateCartForTable(QStringLiteral("t-5"));
    complete({saleRecord(10000, 0)});
    ASSERT_TRUE(runUntil([this] { return wrapper() == nullptr; }));
    EXPECT_EQ(stopped, QStringList{QStringLiteral("t-5")});
    // Exactly one: leaving the table twice would step back one screen too many.
    EXPECT_EQ(popped, 1);
}
