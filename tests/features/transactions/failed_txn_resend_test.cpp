#include "backend/upload/txn_fixture.h"
#include "features/transactions/domain/failed_txn_resend.h"
#include "kit/dialogs/manager_auth_dialog.h"

#include "api_routes.h"
#include "synced_sales.h"

using namespace zarv;
using namespace zarv::test;
using Json = nlohmann::ordered_json;

namespace {

Json sentHdr(const fake::RecordedRequest& request)
{
    return Json::parse(request.body.toStdString(), nullptr, false).value("hdr", Json());
}

LinesModel line(const char* name, std::optional<double> quantity)
{
    LinesModel out;
    out.pk = QStringLiteral("1001");
    out.name = QString::fromUtf8(name);
    out.quantity = quantity;
    return out;
}

class ResendTest : public TxnFixture {
protected:
    ResendTest()
    {
        manager.pk = QStringLiteral("7b0c7f0e-1d2a-4c3b-9e8f-001122334455");
        manager.name = QStringLiteral("Сараа");
        manager.userLevel = QStringLiteral("manager");
        users->setUser(manager);
        UserModel cashier;
        cashier.pk = QStringLiteral("u-7");
        cashier.name = QStringLiteral("Болор");
        cashier.code = QStringLiteral("1007");
        EXPECT_TRUE(m_service->userBox()->put(BoxKey(QStringLiteral("u-7")), cashier).ok());
        EXPECT_TRUE(pos->setPosInfo(testPosInfo()).ok());
    }

    /// A failed card sale as the upload stored it, dated 2026-03-03 14:05:09 local time.
    TransactionSyncHiveModel storeFailed(std::optional<QString> unique = std::nullopt)
    {
        TransactionSyncHiveModel record;
        record.billNo = QStringLiteral("42");
        record.uniqueBillNo = std::move(unique);
        record.returnCode = QStringLiteral("R42");
        record.date = QString::number(saleTime.millisecondsSinceEpoch() / 1000);
        record.inventoryPosUser = QStringLiteral("Болор");
        record.total = 10000;
        record.cardPaid = 10000;
        record.totalPaid = 10000;
        record.lines = QList<LinesModel>{line("Талх", 1), line("Сүү", 2.5), line("Ус", std::nullopt)};
        PaymentLinesModel card;
        card.amount = 10000;
        card.traceNo = QStringLiteral("000123");
        card.maskedPan = QStringLiteral("4111********1111");
        card.accountNumber = QStringLiteral("5001");
        record.paymentLines = QList<PaymentLinesModel>{card};
        record.isFailed = true;
        record.errorMessage = QStringLiteral("Алдаа гарлаа");
        EXPECT_TRUE(m_service->failedCardTxn()->add(record).ok());
        notifier->loadInitialData();
        return record;
    }

    ResendOutcome resend(const TransactionSyncHiveModel& record)
    {
        ResendContext context;
        context.notifier = notifier.get();
        context.storage = m_service;
        return runWithClock(resendFailedTransaction(context, record));
    }

    QList<fake::RecordedRequest> uploads() const { return backend.requestsTo(QString::fromLatin1(kSyncPath)); }

    UserModel manager;
    const DateTime saleTime = DateTime::local(2026, 3, 3, 10, 0, 0);
};

TEST(ResendRecord, IsRebuiltFieldByField)
{
    TransactionSyncHiveModel record;
    record.billNo = QStringLiteral("42");
    record.date = QStringLiteral("1772503200");
    record.lines = QList<LinesModel>{line("Талх", 1), line("Сүү", 2.5), line("Ус", std::nullopt)};
    PaymentLinesModel card;
    card.amount = 500;
    card.traceNo = QStringLiteral("9");
    card.maskedPan = QStringLiteral("4111********1111");
    card.reference = QStringLiteral("ref");
    record.paymentLines = QList<PaymentLinesModel>{card};
    InfoModel info = testPosInfo();
    info.serviceCode = QStringLiteral("SC1");
    const DateTime now = DateTime::local(2026, 3, 3, 14, 5, 9);

    const TransactionSyncModel out = buildResendRecord(record, now, info, QStringLiteral("u-7"));
    EXPECT_EQ(out.itemCount, 3.5);
    EXPECT_EQ(out.uniqueBillNo, QStringLiteral("0000") + info.companyTaxpayerNo + info.serial + QStringLiteral("20260303020509") + "42");
    EXPECT_EQ(out.date, QStringLiteral("1772503200")) << "the sale's own time travels";
    EXPECT_EQ(out.localTime, TransactionSyncProcessor::epochText(now));
    EXPECT_EQ(out.lastUploadedDate, TransactionSyncProcessor::epochText(now));
    EXPECT_EQ(out.transactionType, QStringLiteral("sale"));
    EXPECT_EQ(out.sendToGate, true);
    EXPECT_EQ(out.isEdit, false);
    EXPECT_EQ(out.description, QString());
    EXPECT_EQ(out.inventoryPosUser, QStringLiteral("u-7"));
    EXPECT_EQ(out.vatServiceCode, QStringLiteral("SC1"));
    ASSERT_TRUE(out.paymentLines && out.paymentLines->size() == 1);
    EXPECT_EQ(out.paymentLines->first().traceNo, QStringLiteral("9"));
    EXPECT_FALSE(out.paymentLines->first().maskedPan);
    EXPECT_FALSE(out.paymentLines->first().reference);

    EXPECT_EQ(resendItemCount(std::nullopt), 0.0);
    EXPECT_EQ(resendUniqueBillNo(record, now, std::nullopt), TransactionSyncProcessor::epochText(now) + "42");
}

TEST(ResendRecord, UserValueBecomesAKey)
{
    UserModel bolor;
    bolor.pk = QStringLiteral("u-7");
    bolor.name = QStringLiteral("Болор");
    bolor.code = QStringLiteral("1007");
    UserModel current;
    current.pk = QStringLiteral("u-1");
    const QString uuid = QStringLiteral("7B0C7F0E-1D2A-4C3B-9E8F-001122334455");
    struct Case {
        std::optional<QString> stored;
        std::optional<UserModel> current;
        std::optional<QString> sent;
    };
    const QList<Case> cases{
        {QStringLiteral("Болор"), current, QStringLiteral("u-7")},
        {QStringLiteral("1007"), current, QStringLiteral("u-7")},
        {QStringLiteral("Нэргүй"), current, QStringLiteral("u-1")},
        {QStringLiteral("Нэргүй"), std::nullopt, QStringLiteral("Нэргүй")},
        {uuid, current, uuid},
        {std::nullopt, current, QStringLiteral("u-1")},
        {QString(), std::nullopt, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resendUserPk(c.stored, {bolor}, c.current), c.sent) << c.stored.value_or(QStringLiteral("<none>")).toStdString();
}

TEST_F(ResendTest, AnAcceptedResendMovesTheSaleToTheSyncedListOnce)
{
    clock.setNow(DateTime::local(2026, 3, 3, 14, 5, 9));
    const TransactionSyncHiveModel record = storeFailed();

    EXPECT_EQ(resend(record), ResendOutcome::sent);

    ASSERT_EQ(uploads().size(), 1);
    const Json hdr = sentHdr(uploads().first());
    EXPECT_EQ(hdr.value("inventory_pos_user", ""), "u-7");
    EXPECT_EQ(hdr.value("date", ""), record.date->toStdString());
    EXPECT_NE(hdr.value("unique_bill_no", "").find("20260303020509"), std::string::npos) << hdr.dump();
    EXPECT_EQ(hdr.value("item_count", 0.0), 3.5);
    EXPECT_TRUE(failed().isEmpty());
    EXPECT_TRUE(notifier->state().failedtxnList.isEmpty());
    ASSERT_EQ(synced().size(), 1);
    EXPECT_EQ(synced().first().uniqueBillNo, QString::fromStdString(hdr.value("unique_bill_no", "")));
    EXPECT_EQ(prompts->successes, QStringList{QStringLiteral("Гүйлгээ амжилттай дахин илгээгдлээ")});
    EXPECT_EQ(fake::syncedSales(backend).stored, 1);
}

TEST_F(ResendTest, ALostReplyKeepsTheFailedRecordAndTheNextResendIsTheSameSale)
{
    clock.setNow(DateTime::local(2026, 3, 3, 14, 5, 9));
    const TransactionSyncHiveModel record = storeFailed();
    fake::syncedSales(backend).dropRepliesAfterStore = 1;

    EXPECT_EQ(resend(record), ResendOutcome::failed);
    EXPECT_EQ(fake::syncedSales(backend).stored, 1) << "the back-office has the sale";
    ASSERT_EQ(failed().size(), 1) << "the terminal keeps it until a reply says so";
    EXPECT_TRUE(synced().isEmpty());
    const QString unique = failed().first().uniqueBillNo.value_or(QString());
    EXPECT_FALSE(unique.isEmpty()) << "the bill number made for the resend is kept with the record";

    clock.setNow(DateTime::local(2026, 3, 3, 15, 0, 0));
    EXPECT_EQ(resend(failed().first()), ResendOutcome::sent);
    ASSERT_EQ(uploads().size(), 2);
    EXPECT_EQ(sentHdr(uploads().at(0)).value("unique_bill_no", ""), sentHdr(uploads().at(1)).value("unique_bill_no", ""));
    EXPECT_EQ(QString::fromStdString(sentHdr(uploads().at(1)).value("unique_bill_no", "")), unique);
    EXPECT_EQ(fake::syncedSales(backend).stored, 1) << "still one sale at the back-office";
    EXPECT_TRUE(failed().isEmpty());
    EXPECT_EQ(synced().size(), 1);
}

TEST_F(ResendTest, TheFakeAnswersASecondUploadOfABillWithItsFirstReply)
{
    const TransactionSyncHiveModel record = storeFailed(QStringLiteral("U-42"));
    TransactionSyncModel upload = buildResendRecord(record, clock.now(), std::nullopt, QStringLiteral("u-7"));
    const TxnSendResult first = runWithClock(notifier->sendWithOutcome(upload, TxnSendOptions{false, std::nullopt, true, false}));
    upload.total = 1; // whatever else differs, the bill number decides
    const TxnSendResult second = runWithClock(notifier->sendWithOutcome(upload, TxnSendOptions{false, std::nullopt, true, false}));
    ASSERT_TRUE(first.reply.success && second.reply.success);
    EXPECT_EQ(first.reply.ret.value("billId", ""), second.reply.ret.value("billId", ""));
    EXPECT_EQ(fake::syncedSales(backend).stored, 1);
}

TEST_F(ResendTest, ARefusedResendAddsNoFailedRecordAndShowsTwoToasts)
{
    const TransactionSyncHiveModel record = storeFailed(QStringLiteral("U-42"));
    backend.overrideReply("POST", QString::fromLatin1(kSyncPath),
                          fake::Reply::json(R"({"status_code":"error","msg":{"body":"Баримт давхардсан"}})", 400), 1);

    EXPECT_EQ(resend(record), ResendOutcome::failed);
    ASSERT_EQ(failed().size(), 1);
    EXPECT_EQ(failed().first(), record) << "the failed record stays as it was";
    EXPECT_TRUE(synced().isEmpty());
    EXPECT_EQ(prompts->errors, (QStringList{QStringLiteral("Баримт давхардсан"), QStringLiteral("Баримт давхардсан")}));
}

TEST_F(ResendTest, OnlyAManagerResendsAndAReturnedRecordIsNotResent)
{
    const TransactionSyncHiveModel record = storeFailed(QStringLiteral("U-42"));
    UserModel cashier;
    cashier.pk = QStringLiteral("u-7");
    cashier.userLevel = QStringLiteral("cashier");
    users->setUser(cashier);
    EXPECT_EQ(resend(record), ResendOutcome::notAllowed);
    EXPECT_EQ(prompts->errors, QStringList{ManagerAuthDialog::notManagerMessage()});

    users->setUser(manager);
    TransactionSyncHiveModel returned = record;
    returned.errorMessage = returnedFailedMessage();
    EXPECT_EQ(resend(returned), ResendOutcome::notAllowed);
    EXPECT_TRUE(uploads().isEmpty());
    EXPECT_EQ(failed().size(), 1);
}

} // namespace
