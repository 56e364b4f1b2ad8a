/*
 * Covers resending a sale whose card upload failed, from the functions that rebuild the record up
 * to the whole resend against a fake back-office. The fixture signs in a manager and keeps one
 * cashier in the user box; storeFailed() writes a sale to the failed box, and resend() runs the
 * task to its end under the test clock. Tests then compare the recorded requests, the failed and
 * synced lists and the collected prompts. The unique bill number ties these together, because the
 * fake uses it to recognise a second upload of the same sale.
 */
#include "backend/upload/txn_fixture.h"
#include "features/transactions/domain/failed_txn_resend.h"
#include "kit/dialogs/manager_auth_dialog.h"

#include "api_routes.h"
#include "synced_sales.h"

using namespace zarv;
using namespace zarv::test;
using Json = nlohmann::ordered_json;

namespace {

// Gives a null Json when the body is an object without "hdr". The ordered type keeps the keys as
// they were sent, so a dump in a failure message reads like the request.
Json sentHdr(const fake::RecordedRequest& request)
{
    return Json::parse(request.body.toStdString(), nullptr, false).value("hdr", Json());
}

// An absent quantity stays unset instead of becoming 0, which lets the tests check how the item
// count treats such a line. The lines share one pk and differ by name and quantity.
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
        // Differs from the cashier's "u-7", so a resend that credited the signed-in manager would
        // show up in the seller checks.
        manager.pk = QStringLiteral("7b0c7f0e-1d2a-4c3b-9e8f-001122334455");
        manager.name = QStringLiteral("Сараа");
        manager.userLevel = QStringLiteral("manager");
        users->setUser(manager);
        UserModel cashier;
        cashier.pk = QStringLiteral("u-7");
        cashier.name = QStringLiteral("Болор");
        cashier.code = QStringLiteral("1007");
        // Stored under its own pk. storeFailed() keeps only the name "Болор" on the record, and
        // the resend has to find "u-7" through this entry.
        EXPECT_TRUE(m_service->userBox()->put(BoxKey(QStringLiteral("u-7")), cashier).ok());
        EXPECT_TRUE(pos->setPosInfo(testPosInfo()).ok());
    }

    /// A failed card sale as the upload stored it, dated 2026-03-03 14:05:09 local time.
    TransactionSyncHiveModel storeFailed(std::optional<QString> unique = std::nullopt)
    {
        TransactionSyncHiveModel record;
        record.billNo = QStringLiteral("42");
        // Left out, the record has no unique bill number and the resend must make one. Tests that
        // need the record to stay unchanged, or to have a twin, pass a fixed number.
        record.uniqueBillNo = std::move(unique);
        record.returnCode = QStringLiteral("R42");
        // Epoch seconds as text, from milliseconds divided by 1000. The sale happened at 10:00:00
        // while several tests set the clock to 14:05:09, so the sale's time and the resend's time
        // can't be confused.
        record.date = QString::number(saleTime.millisecondsSinceEpoch() / 1000);
        record.inventoryPosUser = QStringLiteral("Болор");
        record.total = 10000;
        record.cardPaid = 10000;
        record.totalPaid = 10000;
        // Quantities of 1, 2.5 and none, which must add up to an item count of 3.5.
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
        // The box was written directly, so the notifier reloads in order that its own failed list
        // holds the sale too.
        notifier->loadInitialData();
        return record;
    }

    // The context only borrows the notifier. Waiting for the outcome here means the task has ended
    // before the local context goes away.
    ResendOutcome resend(const TransactionSyncHiveModel& record)
    {
        ResendContext context;
        context.notifier = notifier.get();
        context.storage = m_service;
        return runWithClock(resendFailedTransaction(context, record));
    }

    // Filters on the sync path, so requests to other routes never count as uploads.
    QList<fake::RecordedRequest> uploads() const { return backend.requestsTo(QString::fromLatin1(kSyncPath)); }

    UserModel manager;
    const DateTime saleTime = DateTime::local(2026, 3, 3, 10, 0, 0);
};

// Calls the builder directly, without fixture or network, so each expected field can be traced to
// the record, the clock, the terminal info or the seller key passed in.
TEST(ResendRecord, IsRebuiltFieldByField)
{
    TransactionSyncHiveModel record;
    record.billNo = QStringLiteral("42");
    // Stands for 02:00:00 UTC on 2026-03-03. The builder has to hand this text through as it is
    // and not replace it with the time of the resend.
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
    // 1 + 2.5 + 0: the line without a quantity adds nothing.
    EXPECT_EQ(out.itemCount, 3.5);
    // Four zeros, the taxpayer number, the terminal serial, a timestamp and the bill number, in
    // that order. The hour is on the 12-hour clock, so 14:05:09 gives 020509 and the whole stamp
    // is 20260303020509.
    EXPECT_EQ(out.uniqueBillNo, QStringLiteral("0000") + info.companyTaxpayerNo + info.serial + QStringLiteral("20260303020509") + "42");
    EXPECT_EQ(out.date, QStringLiteral("1772503200")) << "the sale's own time travels";
    // Local time and last upload time come from the resend's clock, unlike the date above, which
    // belongs to the sale.
    EXPECT_EQ(out.localTime, TransactionSyncProcessor::epochText(now));
    EXPECT_EQ(out.lastUploadedDate, TransactionSyncProcessor::epochText(now));
    EXPECT_EQ(out.transactionType, QStringLiteral("sale"));
    EXPECT_EQ(out.sendToGate, true);
    EXPECT_EQ(out.isEdit, false);
    EXPECT_EQ(out.description, QString());
    // The key passed in replaces whatever seller the record names; choosing that key is the job of
    // resendUserPk().
    EXPECT_EQ(out.inventoryPosUser, QStringLiteral("u-7"));
    EXPECT_EQ(out.vatServiceCode, QStringLiteral("SC1"));
    ASSERT_TRUE(out.paymentLines && out.paymentLines->size() == 1);
    EXPECT_EQ(out.paymentLines->first().traceNo, QStringLiteral("9"));
    EXPECT_EQ(out.paymentLines->first().maskedPan, QStringLiteral("4111********1111")) << "as its live upload sent it";
    EXPECT_EQ(out.paymentLines->first().reference, QStringLiteral("ref"));

    // A record without any line list counts as zero items.
    EXPECT_EQ(resendItemCount(std::nullopt), 0.0);
    // Without terminal info there is no taxpayer number or serial to build from, so the number
    // falls back to the epoch text of now followed by the bill number.
    EXPECT_EQ(resendUniqueBillNo(record, now, std::nullopt), TransactionSyncProcessor::epochText(now) + "42");
}

// Checks the order in which a seller is looked up. A key kept with the record decides at once;
// only a record without one goes through the known users by name and code, and a value that
// matches nobody is sent as it stands.
TEST(ResendRecord, TheSellerIsTheKeyKeptWithTheRecordNeverTheResender)
{
    UserModel bolor;
    bolor.pk = QStringLiteral("u-7");
    bolor.name = QStringLiteral("Болор");
    bolor.code = QStringLiteral("1007");
    // Belongs to no user in the list passed below, so it must come back unchanged, including its
    // upper case.
    const QString uuid = QStringLiteral("7B0C7F0E-1D2A-4C3B-9E8F-001122334455");
    // Absent and empty differ here: a nullopt storedPk marks an older record and starts the
    // lookup, while an empty QString is a kept key and ends it.
    struct Case {
        const char* name;
        std::optional<QString> storedName;
        std::optional<QString> storedPk;
        std::optional<QString> sent;
    };
    const Case cases[] = {
        {"the kept key wins over a name of another user", QStringLiteral("Болор"), QStringLiteral("u-9"), QStringLiteral("u-9")},
        {"a kept empty key stays empty", QStringLiteral("Болор"), QString(), QString()},
        {"an older record: the name", QStringLiteral("Болор"), std::nullopt, QStringLiteral("u-7")},
        {"an older record: the code", QStringLiteral("1007"), std::nullopt, QStringLiteral("u-7")},
        {"an older record: an unknown name is sent as stored", QStringLiteral("Нэргүй"), std::nullopt, QStringLiteral("Нэргүй")},
        {"an older record: a key", uuid, std::nullopt, uuid},
        {"an older record without a seller", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransactionSyncHiveModel record;
        record.inventoryPosUser = c.storedName;
        record.inventoryPosUserPk = c.storedPk;
        EXPECT_EQ(resendUserPk(record, {bolor}), c.sent);
    }
}

TEST_F(ResendTest, AnAcceptedResendMovesTheSaleToTheSyncedListOnce)
{
    // Set before the resend because the new bill number takes its timestamp from this clock.
    clock.setNow(DateTime::local(2026, 3, 3, 14, 5, 9));
    const TransactionSyncHiveModel record = storeFailed();

    // One accepted upload has to change both lists: the sale leaves the failed one and appears
    // once in the synced one.
    EXPECT_EQ(resend(record), ResendOutcome::sent);

    ASSERT_EQ(uploads().size(), 1);
    const Json hdr = sentHdr(uploads().first());
    EXPECT_EQ(hdr.value("inventory_pos_user", ""), "u-7");
    // The sale's own 10:00:00, although the resend runs at 14:05:09.
    EXPECT_EQ(hdr.value("date", ""), record.date->toStdString());
    EXPECT_NE(hdr.value("unique_bill_no", "").find("20260303020509"), std::string::npos) << hdr.dump();
    EXPECT_EQ(hdr.value("item_count", 0.0), 3.5);
    EXPECT_TRUE(failed().isEmpty());
    EXPECT_TRUE(notifier->state().failedtxnList.isEmpty());
    ASSERT_EQ(synced().size(), 1);
    // The synced record must carry the number that was really sent, otherwise a later lookup by
    // bill number would miss the back-office's copy.
    EXPECT_EQ(synced().first().uniqueBillNo, QString::fromStdString(hdr.value("unique_bill_no", "")));
    EXPECT_EQ(prompts->successes, QStringList{QStringLiteral("Гүйлгээ амжилттай дахин илгээгдлээ")});
    EXPECT_EQ(fake::syncedSales(backend).stored, 1);
}

TEST_F(ResendTest, ALostReplyKeepsTheFailedRecordAndTheNextResendIsTheSameSale)
{
    clock.setNow(DateTime::local(2026, 3, 3, 14, 5, 9));
    const TransactionSyncHiveModel record = storeFailed();
    // The fake stores the sale and then loses one reply. The terminal sees a failure although the
    // sale has arrived, which is the case where a second resend could double it.
    fake::syncedSales(backend).dropRepliesAfterStore = 1;

    EXPECT_EQ(resend(record), ResendOutcome::failed);
    EXPECT_EQ(fake::syncedSales(backend).stored, 1) << "the back-office has the sale";
    ASSERT_EQ(failed().size(), 1) << "the terminal keeps it until a reply says so";
    EXPECT_TRUE(synced().isEmpty());
    const QString unique = failed().first().uniqueBillNo.value_or(QString());
    EXPECT_FALSE(unique.isEmpty()) << "the bill number made for the resend is kept with the record";

    // Moving the clock gives the check below its force: a number made anew would contain 030000
    // instead of 020509, so equal numbers prove that the first one was reused.
    clock.setNow(DateTime::local(2026, 3, 3, 15, 0, 0));
    // Resends the stored record, not the local copy, because only the stored one received the bill
    // number made during the first try.
    EXPECT_EQ(resend(failed().first()), ResendOutcome::sent);
    ASSERT_EQ(uploads().size(), 2);
    EXPECT_EQ(sentHdr(uploads().at(0)).value("unique_bill_no", ""), sentHdr(uploads().at(1)).value("unique_bill_no", ""));
    EXPECT_EQ(QString::fromStdString(sentHdr(uploads().at(1)).value("unique_bill_no", "")), unique);
    EXPECT_EQ(fake::syncedSales(backend).stored, 1) << "still one sale at the back-office";
    EXPECT_TRUE(failed().isEmpty());
    EXPECT_EQ(synced().size(), 1);
}

// Tests the fake itself. The lost-reply test relies on it to count a repeated bill number as one
// sale, so its count of stored sales means little unless this holds.
TEST_F(ResendTest, TheFakeAnswersASecondUploadOfABillWithItsFirstReply)
{
    const TransactionSyncHiveModel record = storeFailed(QStringLiteral("U-42"));
    TransactionSyncModel upload = buildResendRecord(record, clock.now(), std::nullopt, QStringLiteral("u-7"));
    const TxnSendResult first = runWithClock(notifier->sendWithOutcome(upload, TxnSendOptions{false, std::nullopt, true, false}));
    upload.total = 1; // whatever else differs, the bill number decides
    const TxnSendResult second = runWithClock(notifier->sendWithOutcome(upload, TxnSendOptions{false, std::nullopt, true, false}));
    ASSERT_TRUE(first.reply.success && second.reply.success);
    // The same bill id shows that the second answer repeats the first one and that no new bill was
    // made.
    EXPECT_EQ(first.reply.ret.value("billId", ""), second.reply.ret.value("billId", ""));
    EXPECT_EQ(fake::syncedSales(backend).stored, 1);
}

TEST_F(ResendTest, ARefusedResendAddsNoFailedRecordAndShowsTwoToasts)
{
    // The number is given up front, so the resend has none to add and the record can be compared
    // as a whole afterwards.
    const TransactionSyncHiveModel record = storeFailed(QStringLiteral("U-42"));
    backend.overrideReply("POST", QString::fromLatin1(kSyncPath),
                          fake::Reply::json(R"({"status_code":"error","msg":{"body":"Баримт давхардсан"}})", 400), 1);

    EXPECT_EQ(resend(record), ResendOutcome::failed);
    ASSERT_EQ(failed().size(), 1);
    EXPECT_EQ(failed().first(), record) << "the failed record stays as it was";
    EXPECT_TRUE(synced().isEmpty());
    // The back-office's message text is shown twice for a single refusal, so the list holds the
    // same string two times.
    EXPECT_EQ(prompts->errors, (QStringList{QStringLiteral("Баримт давхардсан"), QStringLiteral("Баримт давхардсан")}));
}

TEST_F(ResendTest, AResentSaleKeepsTheSellerAndTheCustomerItWasSoldWith)
{
    // Sold by a seller who is not among the local users any more, to a named customer; the
    // first upload is refused and the manager resends it.
    UserModel seller;
    // Never put into the user box, which holds only "u-7" here, so the resend can't find this
    // seller by name and must use the key kept with the failed record.
    seller.pk = QStringLiteral("u-9");
    seller.name = QStringLiteral("Дулмаа");
    users->setUser(seller);
    auto cart = cashCart();
    cart->buyer = PosCustomerModel{};
    cart->buyer->pk = QStringLiteral("c-5");
    cart->buyer->name = QStringLiteral("Цэцэг");
    TransactionSyncModel sale = processorFor(cart)->buildTxnPayloadData(std::nullopt, QStringLiteral("u-9"), false, testPosInfo(), {},
                                                                        cart->paidAmount(), cart->changeAmount(), testMethods(),
                                                                        std::nullopt, std::nullopt);
    // The refusal applies to one request; the manager's resend then gets the fake's normal answer.
    backend.overrideReply("POST", QString::fromLatin1(kSyncPath), fake::Reply::json(R"({"status_code":"error","msg":{"body":"Түр алдаа"}})", 500), 1);
    EXPECT_EQ(runWithClock(notifier->sendWithOutcome(sale)).outcome, TxnOutcome::storedAsFailed);
    ASSERT_EQ(failed().size(), 1);

    // The signed-in user changes between the two uploads, so a seller taken from the session would
    // now be the manager.
    users->setUser(manager);
    EXPECT_EQ(resend(failed().first()), ResendOutcome::sent);
    ASSERT_EQ(uploads().size(), 2);
    const Json first = sentHdr(uploads().at(0));
    const Json resent = sentHdr(uploads().at(1));
    // Compares the two uploads with each other, so that whatever the first one sent, the resend
    // has to repeat it.
    for (const char* key : {"inventory_pos_user", "inventory_pos_customer", "inventory_pos_customer_name", "inventory_pos_customer_discount",
                            "inventory_pos_customer_discounted_total"}) {
        SCOPED_TRACE(key);
        // Must come before the lookup: operator[] on a const Json requires the key to exist.
        ASSERT_TRUE(resent.contains(key)) << resent.dump();
        EXPECT_EQ(resent[key], first[key]);
    }
    EXPECT_EQ(resent["inventory_pos_user"], "u-9");
    EXPECT_EQ(resent["inventory_pos_customer_name"], "Цэцэг");
    ASSERT_EQ(synced().size(), 1);
    // The request carries the seller's key "u-9", while the synced record carries the name.
    EXPECT_EQ(synced().first().inventoryPosUser, QStringLiteral("Дулмаа")) << "credited to the seller, not to the manager who resent it";
}

TEST_F(ResendTest, AResendIsRefusedWhileTheFirstUploadOfItsSaleIsOut)
{
    const QString methodsPath = QStringLiteral("/v2/resources/");
    auto card = cashCart();
    // Moves the whole 10000 from cash to bank, which turns the cart into a card sale.
    card->cash = 0;
    card->bank = 10000;
    card->meta = Json{{"mb_bank_no", "05"}, {"rrn", "RRN-77"}, {"terminal_id", "T-1"}, {"isPass", false}};
    // Each case names the route whose reply is held back and the task to be caught there. The
    // closures live in the array, so what they captured stays valid while their coroutines are
    // suspended.
    struct Case {
        const char* name;
        QString heldPath;
        std::function<QCoro::Task<bool>()> firstUpload;
    };
    TxnSyncContext context;
    context.notifier = notifier.get();
    context.isShown = [] { return true; };
    context.terminalState = [] { return EposTerminalState{}; };
    auto processor = processorFor(card);
    const Case cases[] = {
        {"a cash sale whose upload is held", QString::fromLatin1(kSyncPath),
         [this]() -> QCoro::Task<bool> {
             TransactionSyncModel sale = recordOf(cashCart());
             const TxnSendResult sent = co_await notifier->sendWithOutcome(sale);
             co_return sent.outcome == TxnOutcome::accepted;
         }},
        {"a card sale stored before its payment methods are read", methodsPath,
         [&]() -> QCoro::Task<bool> { co_return co_await processor->syncTransaction(context, false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the synced sale, the requests and the errors of the previous case, since the
        // counts below are meant for one case alone.
        ASSERT_TRUE(m_service->transactionBox()->clear().ok());
        backend.clearRequests();
        prompts->errors.clear();
        // The hold has to be in place before the upload starts, or the reply could arrive before
        // the resend is tried.
        backend.holdReplies(c.heldPath);
        std::optional<bool> accepted;
        auto running = keepResult(c.firstUpload(), accepted);
        // Once one reply is held, the first upload is known to be under way. Waiting for this
        // replaces a guess about timing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return backend.heldReplies(c.heldPath) == 1; }, 5000));
        ASSERT_EQ(notifier->state().failedtxnList.size(), 1) << "the sale waits in the failed list meanwhile";

        // Refused although a manager is signed in and the sale is in the failed list: the running
        // upload is the only obstacle.
        EXPECT_EQ(resend(notifier->state().failedtxnList.first()), ResendOutcome::notAllowed);
        EXPECT_EQ(prompts->errors, QStringList{uploadUnderWayMessage()});

        backend.releaseHeld(c.heldPath);
        ASSERT_TRUE(QTest::qWaitFor([&] { return accepted.has_value(); }, 5000));
        EXPECT_TRUE(*accepted);
        // Counts the sync route only, so the held request for payment methods in the second case
        // adds nothing.
        EXPECT_EQ(uploads().size(), 1) << "the back-office saw one upload";
        EXPECT_EQ(synced().size(), 1) << "one synced record for the bill";
        EXPECT_TRUE(failed().isEmpty());
    }
}

TEST_F(ResendTest, AResendOfASaleAcceptedBeforeRemovesItsFailedTwinAndSendsNothing)
{
    const TransactionSyncHiveModel record = storeFailed(QStringLiteral("U-42"));
    // The same sale as a synced record: equal in all fields except the failed flag and the error
    // message, which are cleared.
    TransactionSyncHiveModel accepted = record;
    accepted.isFailed.reset();
    accepted.errorMessage.reset();
    ASSERT_TRUE(m_service->transactionBox()->add(accepted).ok());
    // Another sale of the same bill number but another return code is not its twin.
    TransactionSyncHiveModel other = record;
    other.returnCode = QStringLiteral("R-other");
    ASSERT_TRUE(m_service->failedCardTxn()->add(other).ok());

    // Reported as sent although nothing goes out, because the back-office already has the sale.
    EXPECT_EQ(resend(record), ResendOutcome::sent);
    EXPECT_TRUE(uploads().isEmpty());
    // Only the twin is removed. Matching on the bill number alone would also have deleted the
    // record with the other return code.
    EXPECT_EQ(failed(), QList<TransactionSyncHiveModel>{other});
    EXPECT_EQ(synced().size(), 1);
}

TEST_F(ResendTest, OnlyAManagerResendsAndAReturnedRecordIsNotResent)
{
    const TransactionSyncHiveModel record = storeFailed(QStringLiteral("U-42"));
    UserModel cashier;
    cashier.pk = QStringLiteral("u-7");
    cashier.userLevel = QStringLiteral("cashier");
    users->setUser(cashier);
    // The same record that a manager could resend is refused for the cashier, with the message of
    // the manager dialog.
    EXPECT_EQ(resend(record), ResendOutcome::notAllowed);
    EXPECT_EQ(prompts->errors, QStringList{ManagerAuthDialog::notManagerMessage()});

    users->setUser(manager);
    TransactionSyncHiveModel returned = record;
    // Only the error message marks a record as returned, so a copy with that text is enough to
    // have the resend refused.
    returned.errorMessage = returnedFailedMessage();
    EXPECT_EQ(resend(returned), ResendOutcome::notAllowed);
    // Covers both attempts above: neither reached the back-office, and the stored record is still
    // there.
    EXPECT_TRUE(uploads().isEmpty());
    EXPECT_EQ(failed().size(), 1);
}

} // namespace
