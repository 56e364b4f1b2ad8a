/*
 * Follows a sale from its record through the upload to the local boxes, and back again when it is
 * returned. A sale is written to the failed box before its request leaves, and the reply then
 * moves it to the synced box or leaves it there with an error message. The upload tests call the
 * notifier directly, the card tests go through the processor, and the return tests change product
 * stock. The fake back-office gives the replies, and the boxes, toasts, log and recorded requests
 * show the result. The last tests check the wording of failure messages with hand-made replies and
 * no network.
 */
#include "txn_fixture.h"

#include "api_routes.h"
#include "support/storage_fixture.h"

#include <QRegularExpression>

using namespace zarv;
using namespace zarv::test;
using Json = nlohmann::ordered_json;

namespace {

using UploadTest = TxnFixture;

// The false makes an unreadable body give a discarded value instead of a parse error. A JSON
// object without hdr gives null.
Json sentHdr(const fake::RecordedRequest& request)
{
    return Json::parse(request.body.toStdString(), nullptr, false).value("hdr", Json());
}

TEST_F(UploadTest, AnAcceptedSaleIsStoredOnceAsSynced)
{
    TransactionSyncModel record = recordOf(cashCart());
    const TxnSendResult sent = runWithClock(notifier->sendWithOutcome(record));

    EXPECT_TRUE(sent.reply.success) << sent.reply.body.toStdString();
    EXPECT_EQ(sent.outcome, TxnOutcome::accepted);
    ASSERT_EQ(synced().size(), 1);
    EXPECT_TRUE(failed().isEmpty());
    const TransactionSyncHiveModel stored = synced().first();
    // The record holds its date as epoch seconds, while the stored twin holds a readable date and
    // time, so the two fields cannot be compared directly.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")).match(stored.date.value_or(QString())).hasMatch())
        << stored.date.value_or(QString()).toStdString();
    // The record was built with the user's pk u-7. The stored twin carries the name of the
    // signed-in cashier instead.
    EXPECT_EQ(stored.inventoryPosUser, QStringLiteral("Болор"));
    EXPECT_EQ(stored.uniqueBillNo, record.uniqueBillNo);
    EXPECT_EQ(stored.tin, QStringLiteral("5123456"));
    EXPECT_EQ(stored.billId, QStringLiteral("000042"));
    // The notifier's lists are kept apart from the boxes, so both are checked: a write that did
    // not refresh the state would pass the box checks alone.
    EXPECT_EQ(notifier->state().txnlist.size(), 1);
    EXPECT_TRUE(notifier->state().failedtxnList.isEmpty());
    EXPECT_FALSE(notifier->state().isLoading);

    const QList<fake::RecordedRequest> requests = backend.requestsTo(QString::fromLatin1(kSyncPath));
    ASSERT_EQ(requests.size(), 1);
    const Json hdr = sentHdr(requests.first());
    EXPECT_EQ(hdr.value("bill_no", ""), "42");
    EXPECT_EQ(hdr["lines"][0].value("inventory_item", ""), "1001");
    EXPECT_TRUE(prompts->errors.isEmpty());
}

TEST_F(UploadTest, TheSaleIsInTheFailedBoxWhileItsRequestIsOnTheWay)
{
    // The delay leaves a gap between the arrival of the request and its reply, in which the boxes
    // can be read.
    fake::Reply slow = fake::Reply::json(R"({"status_code":"ok","ret":{}})");
    slow.delay = std::chrono::milliseconds(400);
    backend.overrideReply("POST", QString::fromLatin1(kSyncPath), slow, 1);
    TransactionSyncModel record = recordOf(cashCart());
    std::optional<TxnSendResult> sent;
    // The task only runs on while the event loop turns, and its keeper has to stay alive until the
    // result is there. The manual clock is left alone, since the reply is delayed in real time.
    auto running = keepResult(notifier->sendWithOutcome(record), sent);
    ASSERT_TRUE(waitForRequests(backend, 1));
    ASSERT_EQ(failed().size(), 1);
    // The entry already says that the upload was interrupted. If the program stops at this point,
    // the sale is found in the failed box with a fitting message and needs no further write.
    EXPECT_EQ(failed().first().errorMessage, TxnNotifier::interruptedMessage());
    EXPECT_EQ(failed().first().isFailed, true);
    EXPECT_TRUE(synced().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.has_value(); }, 5000));
    EXPECT_EQ(sent->outcome, TxnOutcome::accepted);
    EXPECT_EQ(synced().size(), 1);
    EXPECT_TRUE(failed().isEmpty());
}

TEST_F(UploadTest, FailedRepliesStoreTheSaleAsFailedWithTheirMessage)
{
    struct Case {
        const char* name;
        fake::Reply reply;
        QString message;
    };
    // A text from the back-office is shown as it came, whether it stands in detail, in the message
    // body or in error. Without one, a 5xx gets the server text with its code and a 403 the
    // general text. An HTTP success is not enough: a status_code of 400 inside the reply, or a
    // body that is cut off or empty, also makes the sale a failed one.
    const Case cases[] = {
        {"403 with detail", fake::Reply::json(R"({"detail":"Эрх хүрэлцэхгүй"})", 403), QStringLiteral("Эрх хүрэлцэхгүй")},
        {"403 without detail", fake::Reply::json(R"({})", 403), QStringLiteral("Алдаа гарлаа")},
        {"502 without a message", fake::Reply::json(R"({})", 502), QStringLiteral("Сервер алдаа гарлаа (502). Дахин оролдоно уу.")},
        {"a proxy's HTML 502", fake::Reply{502, "<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html"},
         QStringLiteral("Сервер алдаа гарлаа (502). Дахин оролдоно уу.")},
        {"500 without a message", fake::Reply::json(R"({"status_code":"500"})", 500),
         QStringLiteral("Сервер алдаа гарлаа (500). Дахин оролдоно уу.")},
        {"400 with a message body",
         fake::Reply::json(R"({"status_code":"400","msg":{"body":"Баримтын дугаар давхардсан байна"}})", 400),
         QStringLiteral("Баримтын дугаар давхардсан байна")},
        {"ok status with an error", fake::Reply::json(R"({"status_code":"400","error":"lines missing"})"),
         QStringLiteral("lines missing")},
        {"a reply cut off", fake::Reply::json(R"({"status_code":"200","ret":{"vatps_succ)"),
         QStringLiteral("Серверийн хариу хоосон эсвэл дутуу ирлээ. Гүйлгээг дахин илгээнэ үү.")},
        {"an empty reply", fake::Reply::json(""), QStringLiteral("Серверийн хариу хоосон эсвэл дутуу ирлээ. Гүйлгээг дахин илгээнэ үү.")},
    };
    // Counts the failed sales so far and also gives each sale its own bill number, 100 for the
    // first case and 108 for the ninth.
    int expectedFailed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.overrideReply("POST", QString::fromLatin1(kSyncPath), c.reply, 1);
        // Toasts add up over the cases, so the list is emptied to show that one failure gives
        // exactly one toast.
        prompts->errors.clear();
        TransactionSyncModel record = recordOf(cashCart(QString::number(100 + expectedFailed)));
        const TxnSendResult sent = runWithClock(notifier->sendWithOutcome(record));
        ++expectedFailed;
        EXPECT_FALSE(sent.reply.success);
        EXPECT_EQ(sent.outcome, TxnOutcome::storedAsFailed);
        ASSERT_EQ(failed().size(), expectedFailed) << "one record per failed sale";
        // The box appends, so its last entry belongs to this case. The notifier's own list runs
        // the other way, as the check after the loop shows with bill 108 in front.
        const TransactionSyncHiveModel stored = failed().last();
        EXPECT_EQ(stored.errorMessage, c.message);
        EXPECT_EQ(stored.isFailed, true);
        EXPECT_EQ(stored.uniqueBillNo, record.uniqueBillNo);
        EXPECT_EQ(prompts->errors, QStringList{c.message});
    }
    EXPECT_TRUE(synced().isEmpty());
    EXPECT_EQ(notifier->state().failedtxnList.size(), expectedFailed);
    EXPECT_EQ(notifier->state().failedtxnList.first().billNo, QString::number(100 + expectedFailed - 1)) << "newest first";
}

TEST_F(UploadTest, AFailedResendStoresNothingNew)
{
    // The reply is set for two requests, so that the first send and the resend both fail.
    backend.overrideReply("POST", QString::fromLatin1(kSyncPath), fake::Reply::json(R"({"detail":"x"})", 500), 2);
    TransactionSyncModel record = recordOf(cashCart());
    runWithClock(notifier->sendWithOutcome(record));
    ASSERT_EQ(failed().size(), 1);

    TxnSendOptions resend;
    // The sale is in the failed box already. With this option a second failure adds no entry, and
    // the outcome says that this send stored nothing, although the first entry is still there.
    resend.skipFailedSave = true;
    const TxnSendResult again = runWithClock(notifier->sendWithOutcome(record, resend));
    EXPECT_EQ(again.outcome, TxnOutcome::notStored);
    EXPECT_EQ(failed().size(), 1);
    EXPECT_TRUE(synced().isEmpty());
}

TEST_F(UploadTest, WhenTheFirstWriteFailsOnlyAChargedSaleIsSent)
{
    // A closed box refuses the write that comes before the request. The synced box stays open, so
    // an accepted sale can still be stored.
    m_service->failedCardTxn()->close();
    TransactionSyncModel cash = recordOf(cashCart());
    const TxnSendResult refused = runWithClock(notifier->sendWithOutcome(cash));
    EXPECT_EQ(refused.outcome, TxnOutcome::notStored);
    // The flag lets a caller tell a sale that was held back from one whose request went out and
    // failed. The user gets a toast in this case too.
    EXPECT_FALSE(refused.requestLeft);
    EXPECT_TRUE(backend.requestsTo(QString::fromLatin1(kSyncPath)).isEmpty()) << "a sale the terminal cannot keep is not sent";
    EXPECT_FALSE(prompts->errors.isEmpty());

    TxnSendOptions charged;
    // The customer's money has been taken, so holding the sale back would lose it on both sides.
    // The upload goes ahead without the entry in the failed box.
    charged.alreadyCharged = true;
    TransactionSyncModel card = recordOf(cashCart(QStringLiteral("43")));
    const TxnSendResult sent = runWithClock(notifier->sendWithOutcome(card, charged));
    EXPECT_EQ(sent.outcome, TxnOutcome::accepted);
    EXPECT_EQ(backend.requestsTo(QString::fromLatin1(kSyncPath)).size(), 1);
    EXPECT_EQ(synced().size(), 1);
}

TEST_F(UploadTest, TerminalFieldsAreFilledForAnEposTerminal)
{
    // The terminal id and both versions come from this health reply, while model, firmware and
    // serial come from the device reader that the fixture installs.
    EposHealthCheckResponse health;
    health.terminalId = QStringLiteral("TID-5");
    health.eposVersion = QStringLiteral("3.1");
    health.sdkVersion = QStringLiteral("1.9");
    TxnSendOptions options;
    options.hasEpos = true;
    options.terminalInfo = health;
    TransactionSyncModel record = recordOf(cashCart());
    runWithClock(notifier->sendWithOutcome(record, options));
    const Json hdr = sentHdr(backend.requestsTo(QString::fromLatin1(kSyncPath)).value(0));
    EXPECT_EQ(hdr.value("terminal_id", ""), "TID-5");
    EXPECT_EQ(hdr.value("terminal_model", ""), "Model X");
    EXPECT_EQ(hdr.value("firmware_version", ""), "22H2");
    EXPECT_EQ(hdr.value("terminal_serial", ""), "dev-1");
    EXPECT_EQ(hdr.value("epos_version", ""), "3.1");
    EXPECT_EQ(hdr.value("sdk_version", ""), "1.9");
    EXPECT_TRUE(hdr.contains("app_version"));
}

TEST_F(UploadTest, SettledFailedTwinsAreRemovedAtStart)
{
    TransactionSyncModel record = recordOf(cashCart());
    // twinOf gives the form in which the boxes keep a record. Going through it makes the failed
    // entry and the synced one agree in all that the clean-up compares.
    std::optional<TransactionSyncHiveModel> twin = notifier->twinOf(record);
    ASSERT_TRUE(twin);
    // This is the state after a stop between two writes: the sale is in the synced box, but its
    // first entry in the failed box was not removed.
    TransactionSyncHiveModel pending = *twin;
    pending.isFailed = true;
    pending.errorMessage = TxnNotifier::interruptedMessage();
    ASSERT_TRUE(m_service->failedCardTxn()->add(pending).ok());
    // Another sale whose return code differs stays.
    TransactionSyncHiveModel other = pending;
    // Just the return code differs; the unique bill number is the same as the twin's. A match by
    // bill number alone would delete this entry too.
    other.returnCode = QStringLiteral("Z-other");
    ASSERT_TRUE(m_service->failedCardTxn()->add(other).ok());
    ASSERT_TRUE(m_service->transactionBox()->add(*twin).ok());

    EXPECT_EQ(removeSettledFailedTwins(*m_service), 1);
    ASSERT_EQ(failed().size(), 1);
    EXPECT_EQ(failed().first().returnCode, QStringLiteral("Z-other"));
    EXPECT_EQ(synced().size(), 1);
    // A second run finds nothing to remove, so the clean-up can run at each start.
    EXPECT_EQ(removeSettledFailedTwins(*m_service), 0);
}

// ---- The card-sale path ------------------------------------------------------------------

class CardSyncTest : public TxnFixture {
protected:
    // The cash sale paid by card instead: the amount moves from cash to bank, so the total still
    // fits. The metadata holds what the terminal answered, with the full card number, which lets
    // the tests see that just the masked form goes further.
    std::shared_ptr<TestCart> cardCart()
    {
        auto cart = cashCart();
        cart->cash = 0;
        cart->bank = 10000;
        cart->meta = Json{{"mb_bank_no", "05"}, {"rrn", "RRN-77"}, {"pan", "4111111111111111"}, {"terminal_id", "T-1"},
                          {"merchant_id", "M-1"}, {"isPass", false}};
        return cart;
    }
    TxnSyncContext context(bool isShown = true)
    {
        // The context holds a plain pointer to the notifier, so it must not be used after the
        // fixture is gone. The answers are captured by value because the context outlives this
        // call. The default terminal state reports no terminal data.
        TxnSyncContext ctx;
        ctx.notifier = notifier.get();
        ctx.isShown = [isShown] { return isShown; };
        ctx.terminalState = [] { return EposTerminalState{}; };
        return ctx;
    }
};

TEST_F(CardSyncTest, AnApprovedCardSaleIsUploadedEvenWithItsScreenClosed)
{
    auto processor = processorFor(cardCart());
    // The false stands for a screen that the user has left. The upload must not depend on it,
    // since the card has been charged.
    EXPECT_TRUE(runWithClock(processor->syncTransaction(context(false), false)));
    EXPECT_EQ(processor->outcome(), TxnOutcome::accepted);
    ASSERT_EQ(processor->syncedTransactions().size(), 1);
    const TransactionSyncModel& sent = processor->syncedTransactions().first();
    // The processor was not given a name; the pk from the user service would be u-7. The record
    // that was sent holds the cashier's name, like its stored twin.
    EXPECT_EQ(sent.inventoryPosUser, QStringLiteral("Болор"));
    ASSERT_TRUE(sent.cardTxnInfo.has_value());
    EXPECT_EQ(sent.cardTxnInfo->refNo, QStringLiteral("RRN-77"));
    EXPECT_EQ(sent.cardTxnInfo->cardNo, QStringLiteral("***1111"));
    ASSERT_EQ(synced().size(), 1);
    EXPECT_EQ(synced().first().cardNo, QStringLiteral("***1111"));
    EXPECT_EQ(synced().first().merchantId, QStringLiteral("M-1"));
    // The card number went in through the cart's metadata, so a log line that prints the metadata
    // as it is would be found here.
    EXPECT_TRUE(logMessagesWith(QStringLiteral("4111111111111111")).isEmpty()) << "a full card number reached the log";
}

TEST_F(CardSyncTest, TheChargedSaleIsStoredBeforeThePaymentMethodsAreAsked)
{
    const QString methodsPath = QStringLiteral("/v2/resources/");
    // The list holds CARD alone, which is enough for the one payment line of this cart.
    const Json methods = Json{{"status_code", "ok"},
                              {"ret", {{"TRANSACTION_PAYMENT_METHOD", Json::array({Json{{"key", "CARD"}, {"value", "Картаар"}}})}}}};
    struct Case {
        const char* name;
        fake::Reply methodsReply;
        QString cardKey;
    };
    // Both replies are late on purpose. The checks in the middle of the loop need a moment in
    // which the question has been asked but not answered.
    fake::Reply slow = fake::Reply::json(QByteArray::fromStdString(methods.dump()));
    slow.delay = std::chrono::milliseconds(300);
    fake::Reply slowFailure = fake::Reply{502, "<html><body>Bad Gateway</body></html>", "text/html"};
    slowFailure.delay = std::chrono::milliseconds(300);
    // The second case refuses the list. The sale is then uploaded with an empty method key,
    // because a missing key must not hold back a sale that is paid.
    const Case cases[] = {{"methods answered", slow, QStringLiteral("CARD")}, {"methods refused", slowFailure, QString()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Requests and synced sales of the case before would spoil the counts below. The failed
        // box needs no clearing, as the case before has to leave it empty.
        backend.clearRequests();
        ASSERT_TRUE(m_service->transactionBox()->clear().ok());
        backend.overrideReply("POST", methodsPath, c.methodsReply, 1);
        auto processor = processorFor(cardCart());
        std::optional<bool> accepted;
        auto running = keepResult(processor->syncTransaction(context(), false), accepted);

        // While the payment methods are on their way (a stop here must not lose the sale),
        // the charged sale waits in the failed box with the terminal's references.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !backend.requestsTo(methodsPath).isEmpty(); }, 5000));
        // No upload has begun, so the entry found next was written before the payment methods were
        // known.
        EXPECT_TRUE(backend.requestsTo(QString::fromLatin1(kSyncPath)).isEmpty());
        ASSERT_EQ(failed().size(), 1);
        EXPECT_EQ(failed().first().errorMessage, TxnNotifier::interruptedMessage());
        EXPECT_EQ(failed().first().cardNo, QStringLiteral("***1111"));
        EXPECT_EQ(failed().first().total, 10000.0);

        // The upload then carries the method keys, and its end leaves the sale in one box only.
        ASSERT_TRUE(QTest::qWaitFor([&] { return accepted.has_value(); }, 5000));
        EXPECT_TRUE(*accepted);
        const QList<fake::RecordedRequest> sent = backend.requestsTo(QString::fromLatin1(kSyncPath));
        ASSERT_EQ(sent.size(), 1);
        // The key shows that the record was completed after it was first stored: CARD when the
        // list came, empty when it was refused.
        EXPECT_EQ(sentHdr(sent.first())["payment_lines"][0].value("payment_method", ""), c.cardKey.toStdString());
        EXPECT_TRUE(failed().isEmpty()) << "the stored entry is the one the upload settles";
        ASSERT_EQ(synced().size(), 1);
        // The number contains the time of the build. Comparing the stored sale with the sent one
        // shows that both come from the same build, without which a returned or repeated sale
        // could not be matched.
        EXPECT_EQ(synced().first().uniqueBillNo, QString::fromStdString(sentHdr(sent.first()).value("unique_bill_no", "")));
    }
}

TEST_F(CardSyncTest, AFailedUploadRewritesTheEntryStoredBeforeIt)
{
    backend.overrideReply("POST", QString::fromLatin1(kSyncPath), fake::Reply::json(R"({"detail":"Хаагдсан ээлж"})", 403), 1);
    auto processor = processorFor(cardCart());
    EXPECT_FALSE(runWithClock(processor->syncTransaction(context(), false)));
    // The sale is written before the payment methods are asked for and again when the upload
    // fails. The second write has to replace the first, or the cashier would see one sale as two
    // failed ones.
    ASSERT_EQ(failed().size(), 1) << "one entry per sale, however many writes";
    EXPECT_EQ(failed().first().errorMessage, QStringLiteral("Хаагдсан ээлж"));
    ASSERT_TRUE(failed().first().paymentLines.has_value());
    // The first write came before the method list, so a key in the entry proves that the whole
    // record was written again and not just the error message.
    EXPECT_EQ(failed().first().paymentLines->first().paymentMethod, QStringLiteral("CARD")) << "the rewrite holds the method keys";
}

TEST_F(CardSyncTest, TheEReceiptReplyChangesTheRecordInMemoryNotTheStoredTwin)
{
    // The amounts come as texts. 900.5 and 180.25 can be read and replace the cart's figures,
    // while oops cannot, and the cart's own value is kept in its place instead of 0.
    backend.overrideReply("POST", QString::fromLatin1(kSyncPath),
                          fake::Reply::json(R"({"status_code":"ok","ret":{"vatps_success":true,"qrcode":"QR","billId":"B-1",
                              "total_vat":"900.5","total_no_tax":"oops","total_city_tax":"180.25","customer_no":"6543210"}})"),
                          1);
    auto processor = processorFor(cardCart());
    ASSERT_TRUE(runWithClock(processor->syncTransaction(context(), false)));
    const TransactionSyncModel& sent = processor->syncedTransactions().first();
    EXPECT_EQ(sent.totalVat, 900.5);
    EXPECT_EQ(sent.totalNoTax, NumberUtils::roundToDecimals(10000 - 909.09090909 - 181.81818182)) << "an unreadable figure stays";
    EXPECT_EQ(sent.totalCapitalTax, 180.25);
    EXPECT_EQ(sent.registerNo, QStringLiteral("6543210"));
    ASSERT_TRUE(sent.ebarimt.has_value());
    EXPECT_EQ(sent.ebarimt->qrCode, QStringLiteral("QR"));
    // The twin keeps the VAT worked out from the cart, 909.09090909, while the record in memory
    // has 900.5 from the reply. The bill id of the reply does reach the twin.
    EXPECT_EQ(synced().first().totalVat, 909.09090909);
    EXPECT_EQ(synced().first().billId, QStringLiteral("B-1"));
}

TEST_F(CardSyncTest, AFailedCardUploadIsKeptAsFailedAndPrintable)
{
    backend.overrideReply("POST", QString::fromLatin1(kSyncPath), fake::Reply::json(R"({"detail":"Хаагдсан ээлж"})", 403), 1);
    int callbacks = 0;
    // Built by hand because processorFor offers no place for the failure callback.
    TransactionSyncProcessor::Fields fields;
    fields.userService = users;
    fields.posService = pos;
    fields.cart = cardCart();
    fields.info = testPosInfo();
    fields.api = sharedApi;
    fields.onFailure = [&callbacks](const TransactionSyncModel&) { ++callbacks; };
    TransactionSyncProcessor processor(std::move(fields));
    EXPECT_FALSE(runWithClock(processor.syncTransaction(context(), false)));
    EXPECT_EQ(processor.outcome(), TxnOutcome::storedAsFailed);
    // A failed sale is not listed as synced, but its print data is there all the same, so the
    // customer can still get a slip.
    EXPECT_TRUE(processor.syncedTransactions().isEmpty());
    ASSERT_TRUE(processor.printData().has_value());
    ASSERT_EQ(failed().size(), 1);
    EXPECT_EQ(failed().first().errorMessage, QStringLiteral("Хаагдсан ээлж"));
    EXPECT_EQ(callbacks, 0) << "the sale is stored already; the callback would store it twice";
    // The notifier shows the reason first, and the processor then adds that the sale was saved.
    // The order matters to the reader of the two toasts.
    ASSERT_EQ(prompts->errors.size(), 2);
    EXPECT_EQ(prompts->errors[0], QStringLiteral("Хаагдсан ээлж"));
    EXPECT_TRUE(prompts->errors[1].startsWith(QStringLiteral("Борлуулалтыг и-баримт руу илгээхэд алдаа гарсан")));

    // With the kit's toasts the saved-sale message stands for 10 seconds.
    std::chrono::milliseconds shownFor{0};
    // With this hook set, the saved-sale message goes through it together with a duration. The
    // hook is shared by the whole process and points at a local variable, so it is cleared again
    // before the test ends.
    txnHooks().showTimedError = [&shownFor](const QString&, std::chrono::milliseconds duration) { shownFor = duration; };
    backend.overrideReply("POST", QString::fromLatin1(kSyncPath), fake::Reply::json(R"({})", 502), 1);
    // The same processor runs a second time. This counts as a new failed upload with its own
    // entry, which is why the box holds two in the end.
    EXPECT_FALSE(runWithClock(processor.syncTransaction(context(), false)));
    txnHooks().showTimedError = nullptr;
    EXPECT_EQ(shownFor, std::chrono::seconds(10));
    EXPECT_EQ(failed().size(), 2);
}

TEST_F(CardSyncTest, WithoutTheTerminalDataTheSaleIsSentOnceMore)
{
    struct Case {
        const char* name;
        bool terminalStateThrows;
        bool deviceThrows;
    };
    // The two cases fail at different points: the first when the terminal is asked for its state,
    // the second when the device values are read after the state was given.
    for (const Case& c : {Case{"terminal state", true, false}, Case{"device values", false, true}}) {
        SCOPED_TRACE(c.name);
        backend.clearRequests();
        ASSERT_TRUE(m_service->transactionBox()->clear().ok());
        TxnSyncContext ctx = context();
        if (c.terminalStateThrows)
            ctx.terminalState = []() -> EposTerminalState { throw std::runtime_error("no terminal"); };
        else
            ctx.terminalState = [] {
                EposHealthCheckResponse health;
                health.terminalId = QStringLiteral("TID-5");
                // The terminal has to count as present here, so that the device values are asked
                // for and the reader below gets its chance to throw.
                return EposTerminalState{true, health};
            };
        // Replaces the reader set by the fixture. The flag is captured by value because the
        // notifier keeps the reader after this turn of the loop.
        notifier->setDeviceReader([throws = c.deviceThrows]() -> TerminalDevice {
            if (throws)
                throw std::runtime_error("no device");
            return {};
        });
        auto processor = processorFor(cardCart());
        EXPECT_TRUE(runWithClock(processor->syncTransaction(ctx, false)));
        const QList<fake::RecordedRequest> requests = backend.requestsTo(QString::fromLatin1(kSyncPath));
        // The first attempt breaks off before anything is sent. The second goes out without the
        // terminal fields, so the back-office sees the sale once.
        ASSERT_EQ(requests.size(), 1) << "the request that never left is not counted";
        EXPECT_FALSE(sentHdr(requests.first()).contains("terminal_model"));
        EXPECT_EQ(synced().size(), 1);
        // The entry written before the first attempt is settled by the second one; a new entry for
        // each attempt would leave one behind.
        EXPECT_TRUE(failed().isEmpty());
    }
}

// ---- Returns -------------------------------------------------------------------------------

class ReturnTest : public TxnFixture {
protected:
    // The three products differ in how they can be found and in their stock. Bread has 5 in stock;
    // milk and juice have no quantity at all. Milk lists a second barcode with spaces around it,
    // and juice has a code but no barcode.
    void SetUp() override
    {
        ItemModel bread;
        bread.pk = QStringLiteral("1001");
        bread.name = QStringLiteral("Талх");
        bread.code = QStringLiteral("B-1");
        bread.totalQty = Number(5.0);
        ItemModel milk;
        milk.pk = QStringLiteral("1002");
        milk.name = QStringLiteral("Сүү");
        milk.barcode = QStringLiteral("111");
        milk.barcodes = QList<ValueMap>{ValueMap{{QStringLiteral("barcode"), Value(QStringLiteral(" 8650002 "))}}};
        ItemModel juice;
        juice.pk = QStringLiteral("1003");
        juice.name = QStringLiteral("Жүүс");
        juice.code = QStringLiteral("J-1");
        ASSERT_TRUE(m_service->productBox()->put(BoxKey(QStringLiteral("1001")), bread).ok());
        ASSERT_TRUE(m_service->productBox()->put(BoxKey(QStringLiteral("1002")), milk).ok());
        ASSERT_TRUE(m_service->productBox()->put(BoxKey(QStringLiteral("1003")), juice).ok());
    }
    // Sales are appended, so the order of the calls decides which one is the older. A failed
    // assertion ends just this helper, not the test that called it.
    void storeSale(const QString& returnCode, const QString& bill)
    {
        TransactionSyncHiveModel sale;
        sale.returnCode = returnCode;
        sale.billNo = bill;
        ASSERT_TRUE(m_service->transactionBox()->add(sale).ok());
    }
    double stockOf(const char* pk) const
    {
        const std::optional<ItemModel> item = m_service->productBox()->get(BoxKey(QString::fromLatin1(pk)));
        // -1 means that the product is missing or has no quantity, which keeps an untouched
        // product apart from one whose stock is 0.
        return item && item->totalQty ? item->totalQty->toReal() : -1;
    }
    static LinesModel line(std::optional<QString> pk, double quantity, std::optional<QString> code = std::nullopt,
                           std::optional<QString> barcode = std::nullopt)
    {
        LinesModel l;
        l.pk = std::move(pk);
        l.quantity = quantity;
        l.code = std::move(code);
        l.barcode = std::move(barcode);
        return l;
    }
    // A code that the fake back-office knows. The check of any return in these tests that goes to
    // the server succeeds with it unless a reply is overridden.
    const QString code = fake::seed::returnCode;
};

TEST_F(ReturnTest, AFailedRecordsCheckSucceedsWithoutARequest)
{
    // The true marks a sale that sits in the failed box. The back-office does not have it, so
    // there is nothing to ask. The request list is read before the next two checks, which do go to
    // the server.
    const GenericResponse checked = runWithClock(notifier->returnTransactionCheck(code, true));
    EXPECT_TRUE(checked.success);
    EXPECT_EQ(checked.messageOr(QString()), QStringLiteral("Буцаалтын гүйлгээ шалгалт амжилттай"));
    EXPECT_TRUE(backend.requests().isEmpty());
    EXPECT_TRUE(runWithClock(notifier->returnTransactionCheck(code, false)).success);
    EXPECT_FALSE(runWithClock(notifier->returnTransactionCheck(QStringLiteral("nope"), false)).success);
}

TEST_F(ReturnTest, AReturnRestoresStockAndDeletesTheOlderSaleOfItsCode)
{
    storeSale(code, QStringLiteral("1"));
    storeSale(code, QStringLiteral("2"));
    int notified = 0;
    txnHooks().coreNotify = [&notified] { ++notified; };
    // Line by line: 1001 with -2 counts as 2 and gives 5 + 2 = 7; the barcode matches milk once
    // its spaces are trimmed and gives 1; the code J-1 matches juice after trimming and gives 3; a
    // quantity of 0 changes nothing; 9999 has no product, is logged and does not stop the others.
    const GenericResponse returned = runWithClock(notifier->returnTransaction(
        code, {line(QStringLiteral("1001"), -2), line(std::nullopt, 1, std::nullopt, QStringLiteral("8650002")),
               line(std::nullopt, 3, QStringLiteral(" J-1 ")), line(QStringLiteral("1001"), 0), line(QStringLiteral("9999"), 1)}));
    // Cleared before the checks, since a failed assertion would leave the hook pointing at a local
    // variable.
    txnHooks().coreNotify = nullptr;
    EXPECT_TRUE(returned.success) << returned.body.toStdString();
    EXPECT_EQ(stockOf("1001"), 7.0);
    EXPECT_EQ(stockOf("1002"), 1.0) << "found by an entry of its barcode list";
    EXPECT_EQ(stockOf("1003"), 3.0) << "an absent quantity ends at the returned one";
    ASSERT_EQ(synced().size(), 1);
    // Both sales share the return code, but one return deletes one sale. The older, bill 1, goes
    // and bill 2 stays.
    EXPECT_EQ(synced().first().billNo, QStringLiteral("2"));
    EXPECT_EQ(notifier->state().txnlist.size(), 1);
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(logMessagesWith(QStringLiteral("📦 STOCK RESTORED: Талх | 5 → 7")).isEmpty()) << logDump();
    EXPECT_FALSE(logMessagesWith(QStringLiteral("pk 9999")).isEmpty());
}

TEST_F(ReturnTest, ALineWithoutPkTakesTheFirstMatchingProductInStoreOrder)
{
    // "1002" lists the barcode, "1003" has the code and comes later: the earlier one wins,
    // whichever of the two the line matched by.
    ItemModel juice = *m_service->productBox()->get(BoxKey(QStringLiteral("1003")));
    juice.barcode = QStringLiteral("8650002");
    ASSERT_TRUE(m_service->productBox()->put(BoxKey(QStringLiteral("1003")), juice).ok());
    ItemModel milk = *m_service->productBox()->get(BoxKey(QStringLiteral("1002")));
    milk.code = QStringLiteral("J-1");
    ASSERT_TRUE(m_service->productBox()->put(BoxKey(QStringLiteral("1002")), milk).ok());
    // The first line has a pk that no product has, so it falls back to its code. Both products now
    // carry J-1 and 8650002. Milk takes both lines, 1 + 2 = 3, and juice would show a quantity if
    // either line had gone to it. The final true keeps the return local.
    runWithClock(notifier->returnTransaction(code, {line(QStringLiteral("no-such-pk"), 1, QStringLiteral("J-1")),
                                                    line(std::nullopt, 2, std::nullopt, QStringLiteral("8650002"))},
                                             std::nullopt, true));
    EXPECT_EQ(stockOf("1002"), 3.0);
    EXPECT_EQ(stockOf("1003"), -1) << "the later product stays untouched";
}

TEST_F(ReturnTest, InALargeCatalogueTheFirstMatchInStoreOrderStillWins)
{
    // Large enough to be read in several ranges at once: matches in early and late ranges.
    std::vector<std::pair<BoxKey, ItemModel>> items;
    for (int i = 0; i < 10'000; ++i) {
        ItemModel item;
        // Five digits with leading zeros make the order of the keys as texts the same as the order
        // of i, so that \"earlier\" in the store means a smaller i.
        item.pk = QStringLiteral("p%1").arg(i, 5, 10, QLatin1Char('0'));
        item.code = QStringLiteral("C-%1").arg(i);
        // Stock starts at 0, so a product that was passed over reads 0 below and not -1.
        item.totalQty = Number(0.0);
        // The same code stands twice, far apart and with spaces. A search that takes whichever
        // range ends first could return 9000 instead of 2000.
        if (i == 2'000 || i == 9'000)
            item.code = QStringLiteral(" DUP ");
        // The earlier product has the barcode in its list and the later one, at 8000, in its main
        // field. Position must decide, not the kind of match.
        if (i == 6'000)
            item.barcodes = QList<ValueMap>{ValueMap{{QStringLiteral("barcode"), Value(QStringLiteral("B-DUP"))}}};
        if (i == 8'000)
            item.barcode = QStringLiteral("B-DUP");
        if (i == 9'500)
            item.barcode = QStringLiteral("B-LATE");
        // A no-break space takes two bytes in UTF-8, and a trim that knows just ASCII spaces would
        // leave it. Then 7001, which has the same code without spaces, would win.
        if (i == 7'000)
            item.code = QStringLiteral("\u00A0Сүү-7\u00A0"); // trimmed as a text, not as bytes
        if (i == 7'001)
            item.code = QStringLiteral("Сүү-7");
        items.emplace_back(BoxKey(*item.pk), item);
    }
    ASSERT_TRUE(m_service->productBox()->putMany(std::move(items)).ok());
    // Four different quantities, 1 to 4, show which line reached which product. The signs are
    // dropped, as in the smaller return above.
    runWithClock(notifier->returnTransaction(code, {line(std::nullopt, -1, QStringLiteral("DUP")),
                                                    line(std::nullopt, -2, std::nullopt, QStringLiteral("B-DUP")),
                                                    line(std::nullopt, -3, std::nullopt, QStringLiteral("B-LATE")),
                                                    line(std::nullopt, -4, QStringLiteral("Сүү-7"))},
                                             std::nullopt, true));
    EXPECT_EQ(stockOf("p02000"), 1.0);
    EXPECT_EQ(stockOf("p09000"), 0.0);
    EXPECT_EQ(stockOf("p06000"), 2.0) << "a barcode listed under \"barcodes\" of an earlier product";
    EXPECT_EQ(stockOf("p08000"), 0.0);
    EXPECT_EQ(stockOf("p09500"), 3.0);
    EXPECT_EQ(stockOf("p07000"), 4.0);
    EXPECT_EQ(stockOf("p07001"), 0.0);
}

TEST_F(ReturnTest, CanReturnFalseIsAFailureWithTheDescription)
{
    storeSale(code, QStringLiteral("1"));
    // The request itself succeeds; the refusal is in can_return. The description is trimmed before
    // it is used in the reply, the toast and the state.
    backend.overrideReply("GET", QStringLiteral("/m25_new/inventory_pos_transaction_return/"),
                          fake::Reply::json(R"({"status_code":"ok","ret":{"can_return":false,"description":" Хугацаа хэтэрсэн ","status":"x"}})"));
    const GenericResponse returned = runWithClock(notifier->returnTransaction(code, {line(QStringLiteral("1001"), 1)}));
    EXPECT_FALSE(returned.success);
    EXPECT_EQ(returned.messageOr(QString()), QStringLiteral("Хугацаа хэтэрсэн"));
    EXPECT_EQ(prompts->errors, QStringList{QStringLiteral("Хугацаа хэтэрсэн")});
    EXPECT_EQ(notifier->state().error, QStringLiteral("Хугацаа хэтэрсэн"));
    // Stock and stored sale are checked because both may be changed only after the back-office has
    // agreed to the return.
    EXPECT_EQ(stockOf("1001"), 5.0);
    EXPECT_EQ(synced().size(), 1);

    // The first override has no limit on its use, so it is removed before the next reply is set.
    // That one has no description and leads to the standard text.
    backend.clearOverrides();
    backend.overrideReply("GET", QStringLiteral("/m25_new/inventory_pos_transaction_return/"),
                          fake::Reply::json(R"({"status_code":"ok","ret":{"can_return":false}})"));
    EXPECT_EQ(runWithClock(notifier->returnTransaction(code, {})).messageOr(QString()),
              QStringLiteral("Гүйлгээг буцаах боломжгүй байна."));
}

TEST_F(ReturnTest, AFailedRecordIsReturnedLocallyAndStaysInItsBox)
{
    TransactionSyncHiveModel sale;
    sale.returnCode = code;
    sale.isFailed = true;
    ASSERT_TRUE(m_service->failedCardTxn()->add(sale).ok());
    // The entry was put into the box directly, so the notifier has to read the boxes before its
    // state knows of it.
    notifier->loadInitialData();
    const GenericResponse returned = runWithClock(notifier->returnTransaction(code, {line(QStringLiteral("1001"), 1)}, std::nullopt, true));
    EXPECT_TRUE(returned.success);
    EXPECT_TRUE(backend.requests().isEmpty());
    // The stock goes from 5 to 6 although no request was made. The entry stays in the failed box,
    // because the return looks for a sale to delete among the synced ones, finds none and logs
    // that.
    EXPECT_EQ(stockOf("1001"), 6.0);
    EXPECT_EQ(failed().size(), 1);
    EXPECT_FALSE(logMessagesWith(QStringLiteral("no stored sale with return code")).isEmpty());
}

} // namespace

namespace {

TEST(UploadFailureMessageTest, TheMessageChainAndTheServerErrorRule)
{
    struct Case {
        const char* name;
        std::optional<int> status;
        std::optional<QString> body;
        std::optional<QString> message;
        Json ret;
        QString expected;
    };
    const QString server502 = QStringLiteral("Сервер алдаа гарлаа (502). Дахин оролдоно уу.");
    // The first text found wins: body, message, error in ret, message in ret, then the general
    // text. A number in ret is turned into a text, so 12 becomes \"12\". With a 5xx, a web page or
    // a parse error is no use to a cashier and gives way to the server text, but a readable
    // sentence is kept.
    const Case cases[] = {
        {"the body first", 400, QStringLiteral("Тэмдэглэл"), QStringLiteral("other"), Json::object(), QStringLiteral("Тэмдэглэл")},
        {"then the message", 400, std::nullopt, QStringLiteral("Мессеж"), Json::object(), QStringLiteral("Мессеж")},
        {"then ret error", 400, std::nullopt, std::nullopt, Json{{"error", "E"}, {"message", "M"}}, QStringLiteral("E")},
        {"then ret message", 400, std::nullopt, std::nullopt, Json{{"message", 12}}, QStringLiteral("12")},
        {"the fallback", 400, std::nullopt, std::nullopt, Json::object(), QStringLiteral("Алдаа гарлаа")},
        {"502 HTML page", 502, QStringLiteral("<!doctype html><html>Bad Gateway</html>"), std::nullopt, Json::object(), server502},
        {"502 parse error", 502, QStringLiteral("FormatException: not JSON"), std::nullopt, Json::object(), server502},
        {"502 fallback", 502, std::nullopt, std::nullopt, Json::object(), server502},
        {"502 with a sentence", 502, QStringLiteral("Засвар хийгдэж байна"), std::nullopt, Json::object(),
         QStringLiteral("Засвар хийгдэж байна")},
        {"an upper-case doctype is a sentence", 503, QStringLiteral("<!DOCTYPE html>"), std::nullopt, Json::object(),
         QStringLiteral("<!DOCTYPE html>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled by hand in the shape the API layer would give, so the rule is checked without
        // boxes, clock or network.
        GenericResponse reply;
        reply.httpStatusCode = c.status;
        Msg msg;
        msg.body = c.body;
        msg.message = c.message;
        reply.msg = msg;
        reply.ret = c.ret;
        EXPECT_EQ(uploadFailureMessage(reply), c.expected);
    }
}

TEST(UploadFailureMessageTest, AReplyThatNeverCameOrCannotBeReadIsToldInMongolian)
{
    struct Case {
        const char* name;
        std::optional<int> status;
        QString code;
        QString transportText;
        QString expected;
    };
    const QString cutOff = QStringLiteral("Серверийн хариу хоосон эсвэл дутуу ирлээ. Гүйлгээг дахин илгээнэ үү.");
    // A missing HTTP status means that no reply came, and the code then tells a timeout from a
    // broken connection. A status of 200 with a parse error is a reply cut short. A 502 with the
    // same parse error keeps the server text, so the status is looked at before the parse error.
    const Case cases[] = {
        {"a truncated reply", 200, QStringLiteral("505"), QStringLiteral("FormatException: the reply is not JSON: {\"status_co"), cutOff},
        {"an empty reply", 200, QStringLiteral("505"), QStringLiteral("FormatException: the reply is not JSON: "), cutOff},
        {"a connection reset", std::nullopt, QStringLiteral("000"), QStringLiteral("Connection closed"),
         QStringLiteral("Сервертэй холбогдож чадсангүй эсвэл холболт тасарлаа. Гүйлгээг дахин илгээнэ үү.")},
        {"an unknown transport error", std::nullopt, QStringLiteral("000"), QStringLiteral("Unknown error"),
         QStringLiteral("Сервертэй холбогдож чадсангүй эсвэл холболт тасарлаа. Гүйлгээг дахин илгээнэ үү.")},
        {"the time ran out", std::nullopt, QStringLiteral("timeout"), QStringLiteral("Operation canceled"),
         QStringLiteral("Сервер хугацаандаа хариу өгсөнгүй. Гүйлгээг дахин илгээнэ үү.")},
        {"a 502 keeps the server rule", 502, QStringLiteral("505"), QStringLiteral("FormatException: not JSON"),
         QStringLiteral("Сервер алдаа гарлаа (502). Дахин оролдоно уу.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GenericResponse reply;
        reply.httpStatusCode = c.status;
        Msg msg;
        msg.code = c.code;
        // The technical text sits in the body, which comes first in the message chain. It has to
        // be recognised and replaced, or the cashier would read it in English.
        msg.body = c.transportText;
        reply.msg = msg;
        EXPECT_EQ(uploadFailureMessage(reply), c.expected);
    }
}

} // namespace
