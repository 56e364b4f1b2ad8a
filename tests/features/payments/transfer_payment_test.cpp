// The bank transfer from a bank tile: the remaining amount as the bank amount, and the upload
// record with its description and its bank line.
#include "qr_fixture.h"

#include "support/screenshot.h"

using namespace zarv;
using namespace zarv::test;
using Json = nlohmann::ordered_json;

namespace {

class TransferPaymentTest : public QrFixture {};

TEST_F(TransferPaymentTest, ABankTileRecordsTheRemainderAsATransfer)
{
    // The bank is stored before the panel opens, so that its tile "04" is there to tap.
    storeBank(QStringLiteral("Хаан банк"), "04");
    cartOf(30000);
    ASSERT_NE(panel(), nullptr);
    // Cash covers 10000 of the 30000, which leaves 20000 for the transfer.
    bh().setCashPaymentAmount(10000);
    drain();
    // Holding the reply keeps the payment in its loading state, so the state, the bank amount and
    // the screenshot can be taken before the release below.
    backend.holdReplies(QString::fromLatin1(kSyncPath));
    tapTile("04");
    ASSERT_TRUE(settle([this] { return backend.heldReplies(QString::fromLatin1(kSyncPath)) == 1; }));
    EXPECT_EQ(paymentState(), PaymentState::loading);
    EXPECT_EQ(selected()->bankPaymentAmount, 20000.0);
    DialogWindow::settle(window.dialogs.topDialog());
    saveScreenshot(window.window, QStringLiteral("transfer_processing"));
    backend.releaseHeld(QString::fromLatin1(kSyncPath));
    ASSERT_TRUE(runUntil([this] { return paymentState() == PaymentState::complete; }));

    ASSERT_EQ(syncRequests(), 1);
    const Json sent = Json::parse(backend.requestsTo(QString::fromLatin1(kSyncPath)).first().body.toStdString());
    const Json& record = sent.contains("hdr") ? sent["hdr"] : sent;
    EXPECT_EQ(record.value("description", Json()), "BANK TRANSFER");
    EXPECT_EQ(record.value("card_paid", Json()), 20000.0);
    EXPECT_EQ(record.value("cash_paid", Json()), 10000.0);
    // Collects only the lines that name a bank, so a line for the cash part does not count.
    // Exactly one may remain, with the remainder of 20000 and not the total.
    Json bankLines = Json::array();
    for (const Json& line : record.value("payment_lines", Json::array()))
        if (line.contains("bank_id") && !line["bank_id"].is_null())
            bankLines.push_back(line);
    ASSERT_EQ(bankLines.size(), 1u) << record.value("payment_lines", Json()).dump();
    EXPECT_EQ(bankLines[0]["bank_id"], "04");
    EXPECT_EQ(bankLines[0]["bank_name"], "Хаан банк");
    EXPECT_EQ(bankLines[0]["amount"], 20000.0);
    EXPECT_EQ(bankLines[0]["payment_method"], "CARD") << "the \"Картаар\" entry of the payment methods";

    const QList<TransactionSyncHiveModel> sales = synced();
    ASSERT_EQ(sales.size(), 1);
    EXPECT_EQ(sales.first().description, QStringLiteral("BANK TRANSFER"));
}

TEST_F(TransferPaymentTest, ACoveredCartIsRecordedWithTheTotalAsTheBankAmount)
{
    storeBank(QStringLiteral("Хаан банк"), "04");
    cartOf(30000);
    openDialog();
    // The bank amount already equals the total, so the remainder is 0. The record must still show
    // 30000 as paid by bank, with no change.
    bh().setBankPaymentAmount(30000);
    // Calls the transfer directly instead of tapping a tile, so no bank has to be stored for this
    // test.
    startDetached(transfer->bankTransfer(QStringLiteral("bank_transfer")), QStringLiteral("test transfer"));
    ASSERT_TRUE(runUntil([this] { return paymentState() == PaymentState::complete; }));
    const QList<TransactionSyncHiveModel> sales = synced();
    ASSERT_EQ(sales.size(), 1);
    EXPECT_EQ(sales.first().cardPaid, 30000.0);
    EXPECT_EQ(sales.first().change, 0.0);
}

} // namespace
