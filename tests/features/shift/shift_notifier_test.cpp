// The shift notifier against the fake back-office on loopback and a real store: the load of
// the stored shift, the close in its order with the store steps, the refusal while unsent
// sales exist, the ERP close check, and a past shift's report.
#include "features/shift/shift_feature.h"

#include "backend/network/api_fixture.h"
#include "backend/settings/settings_keys.h"
#include "backend/state/app_providers.h"
#include "backend/upload/txn_notifier.h"
#include "foundation/notifiers/provider_scope.h"

#include "backend/network/backoffice_writes.h"
#include "support/lost_reply_arrange.h"
#include "support/run_task.h"

namespace zarv::test {
namespace {

using Json = nlohmann::ordered_json;

const QString kChangePath = QStringLiteral("/m25_new/inventory_pos_shift_change_sync/");
const QString kReportPath = QStringLiteral("/m25_new/v2/inventory_pos_shift_report/");

// Builds a sale of 5000 that is fully paid, with the fixed day 2025-03-06. It is stored nowhere
// yet: the caller chooses the box, and a test that needs an unsent sale sets isFailed and adds it
// to failedCardTxn().
TransactionSyncHiveModel acceptedSale(const char* billNo, qint64 shift = 7)
{
    TransactionSyncHiveModel record;
    record.billNo = QString::fromLatin1(billNo);
    record.shiftIndex = Number(shift);
    record.shiftDate = QStringLiteral("2025-03-06");
    record.total = 5000.0;
    record.totalPaid = 5000.0;
    record.inventoryPosUser = QStringLiteral("Кассчин");
    return record;
}

// Drives the notifier directly, without a screen. The same object is used through the notifier
// member and through the scope, so closeShift(scope) and a read of shiftNotifierProvider work on
// one state. Results are read from three places: that state, the stored settings and boxes, and
// the requests the fake back-office recorded.
class ShiftNotifierTest : public ApiFixture {
protected:
    ShiftNotifierTest()
        : sharedApi(std::make_shared<ApiService>(sharedHttp, sharedService()))
        , notifier(std::make_shared<ShiftNotifier>(sharedApi, sharedService()))
    {
        getIt.registerSingleton<ApiService>(sharedApi);
        scope.overrideWith(shiftNotifierProvider, notifier);
        backend.clearRequests();
    }
    ~ShiftNotifierTest() override { getIt.unregister<ApiService>(); }

    // Gives nullopt both for a missing key and for a stored null, so a test that expects no value
    // accepts either. Other values come back as text, which is why flags are compared with "true"
    // and "false".
    std::optional<QString> config(QLatin1StringView key) const
    {
        const auto value = HiveManager::getKeyValue(m_service->configBox(), BoxKey(key));
        if (!value || value->isNull())
            return std::nullopt;
        return value->toString();
    }
    // Expects exactly one request on the path since the last clearRequests(). A different count is
    // reported but does not stop the test, and with no request at all a null Json is returned
    // instead of reading a missing first element.
    Json hdrOf(const QString& path) const
    {
        const QList<fake::RecordedRequest> sent = backend.requestsTo(path);
        EXPECT_EQ(sent.size(), 1) << path.toStdString();
        return sent.isEmpty() ? Json() : Json::parse(sent.first().body.toStdString())["hdr"];
    }
    // Lists the paths in the order in which they were recorded, so one comparison checks both
    // which requests were sent and their sequence.
    QStringList paths() const
    {
        QStringList list;
        for (const fake::RecordedRequest& request : backend.requests())
            list.append(request.path);
        return list;
    }
    // Adds a record rather than replacing one, so a test that switches the ERP flag has to clear
    // the box first.
    void storeErpInfo(bool erp)
    {
        InfoModel info;
        info.pk = QStringLiteral("17");
        info.isOdooEnabled = erp;
        ASSERT_TRUE(m_service->infoBox()->add(info).ok());
    }

    std::shared_ptr<ApiService> sharedApi;
    std::shared_ptr<ShiftNotifier> notifier;
    ProviderScope scope;
};

TEST_F(ShiftNotifierTest, LoadAsksShiftOneOfTodayWithoutAStoredShiftAndAppliesTheReport)
{
    // No shift number is stored while an old day still is. The load must then ignore that day too:
    // it asks for shift 1 of 2025-03-07, the test clock's today, and not of 2025-03-01.
    storeConfig(SettingsKey::shiftIndex, std::nullopt);
    storeConfig(SettingsKey::shiftDate, Value(QStringLiteral("2025-03-01")));
    runTask(notifier->loadShiftData());

    const Json hdr = hdrOf(kReportPath);
    EXPECT_EQ(hdr["shift_index"], 1);
    EXPECT_EQ(hdr["shift_date"], "2025-03-07");
    const ShiftState& s = notifier->state();
    EXPECT_EQ(s.status, ShiftStatus::init);
    EXPECT_FALSE(s.isLoading);
    EXPECT_FALSE(s.error);
    EXPECT_EQ(s.index, QStringLiteral("1"));
    EXPECT_EQ(s.shiftDate, QStringLiteral("2025-03-07"));
    EXPECT_EQ(s.startShiftDate, QStringLiteral("2025-03-07 08:05:00"));
    // The default report is of a shift that is still open, so there is no end time to show.
    EXPECT_FALSE(s.endShiftDate);
    EXPECT_TRUE(s.shiftData.contains("Кассчин"));
    EXPECT_DOUBLE_EQ(s.ebarimtTotal, 1150000.5);
    EXPECT_EQ(s.ebarimtCount, 95);
    EXPECT_DOUBLE_EQ(s.noReceiptTotal, 36750.0);
    EXPECT_EQ(s.noReceiptCount, 3);
}

TEST_F(ShiftNotifierTest, LoadFailuresEndInTheirTextsAndKeepTheReport)
{
    // "A1" cannot be read as a number, so the request falls back to 1 while the state keeps the
    // text as it was stored.
    storeConfig(SettingsKey::shiftIndex, Value(QStringLiteral("A1")));
    storeConfig(SettingsKey::shiftDate, Value(QStringLiteral("2025-03-06")));
    // A number that does not read sends 1 and still shows the stored text.
    backend.overrideReply("POST", kReportPath, fake::Reply::json(R"({"status_code":"ok","ret":{"data":{}}})"), 1);
    runTask(notifier->loadShiftData());
    EXPECT_EQ(hdrOf(kReportPath)["shift_index"], 1);
    EXPECT_EQ(notifier->state().index, QStringLiteral("A1"));

    backend.clearRequests();
    // The reply has HTTP status 200 and carries the failure in its body, so the notifier has to
    // judge the body, and it shows the message found there.
    backend.overrideReply("POST", kReportPath, fake::errorReply(QStringLiteral("Тайлан алга"), 200), 1);
    runTask(notifier->loadShiftData());
    EXPECT_EQ(notifier->error(), QStringLiteral("Тайлан алга"));

    backend.overrideReply("POST", kReportPath,
                          fake::Reply::json(R"({"status_code":"ok","ret":{"data":{"x":{}},"shift_start":"soon"}})"), 1);
    // "soon" is not a time, so reading the report fails after its data was received. The user gets
    // a general text and the detail goes to the log.
    runTask(notifier->loadShiftData());
    EXPECT_EQ(notifier->error(), QStringLiteral("Ээлжийн мэдээлэл ачаалахад алдаа гарлаа")) << "the parser's English stays in the log";
    EXPECT_EQ(logMessagesWith(QStringLiteral("[ShiftNotifier] loading the shift failed: ")).size(), 1);
    EXPECT_EQ(notifier->state().status, ShiftStatus::init);
    EXPECT_FALSE(notifier->state().isLoading);
    // The first reply had left the report empty. If the broken one had been applied in part, the
    // key "x" would be found here.
    EXPECT_TRUE(notifier->shiftData().empty()) << "the report of before stays";
}

TEST_F(ShiftNotifierTest, CloseRunsInOrderStoresTheNextShiftAndEmptiesOnlyTheAcceptedSales)
{
    // The leading zeros matter: requests carry the number 7, while the print number and the state
    // keep the text 0007.
    storeConfig(SettingsKey::shiftIndex, Value(QStringLiteral("0007")));
    storeConfig(SettingsKey::shiftDate, Value(QStringLiteral("2025-03-06")));
    ASSERT_TRUE(m_service->transactionBox()->add(acceptedSale("B1")).ok());
    ASSERT_TRUE(m_service->transactionBox()->add(acceptedSale("B2")).ok());
    // Reading the provider before the close creates the sales notifier with both sales in its
    // list. Its empty list at the end therefore shows a reload, not a first read of an already
    // empty box.
    TxnNotifier& txns = scope.read(txnNotifierProvider);
    ASSERT_EQ(txns.state().txnlist.size(), 2);
    backend.overrideReply("POST", kChangePath,
                          fake::okReply(Json{{"shift_index", 8}, {"shift_date", "2025-03-07"}}), 1);

    EXPECT_TRUE(runTask(notifier->closeShift(scope)));

    // The close request goes out first and the report second. The report asks for the shift just
    // closed, 7 of 2025-03-06, although the store ends up holding 8 of 2025-03-07.
    EXPECT_EQ(paths(), QStringList({kChangePath, kReportPath}));
    const Json close = hdrOf(kChangePath);
    EXPECT_EQ(close["shift_index"], 7);
    EXPECT_EQ(close["shift_date"], "2025-03-07") << "today, not the stored day";
    const Json report = hdrOf(kReportPath);
    EXPECT_EQ(report["shift_index"], 7);
    EXPECT_EQ(report["shift_date"], "2025-03-06");
    // The number of the closed shift is kept under its own key, because shiftIndex itself moves on
    // to 8.
    EXPECT_EQ(config(SettingsKey::shiftIndexForPrint), QStringLiteral("0007"));
    EXPECT_EQ(config(SettingsKey::shiftIndex), QStringLiteral("8"));
    EXPECT_EQ(config(SettingsKey::shiftDate), QStringLiteral("2025-03-07"));
    EXPECT_EQ(config(SettingsKey::shiftActive), QStringLiteral("false"));
    EXPECT_TRUE(m_service->transactionBox()->isEmpty());
    EXPECT_TRUE(txns.state().txnlist.isEmpty()) << "the lists were reloaded";
    const ShiftState& s = notifier->state();
    EXPECT_EQ(s.status, ShiftStatus::init);
    // The state still describes the closed shift after the stored one has moved on, as the screen
    // shows and prints it next.
    EXPECT_EQ(s.index, QStringLiteral("0007"));
    EXPECT_EQ(s.shiftDate, QStringLiteral("2025-03-06"));
    EXPECT_TRUE(s.shiftData.contains("Кассчин"));
}

// Loses the reply to a close in several ways and checks that the shift is closed once. When the
// reply is missing, the list of the day's shifts tells whether the close took effect: if it shows
// the next shift, the close counts as done, and if that cannot be learned, the press ends without
// a close and a second press settles it.
TEST_F(ShiftNotifierTest, AShiftIsClosedOnceWhateverBecomesOfItsReply)
{
    const QString listPath = QStringLiteral("/m25_new/inventory_pos_shift_list/");
    qint64 shift = 10;
    for (const Lost lost : kLosses) {
        SCOPED_TRACE(nameOf(lost));
        // Rounds are five apart, so the pairs 15 and 16, then 20 and 21, do not meet. A shift left
        // over from an earlier round cannot be taken for the one that follows this round's.
        shift += 5;
        storeConfig(SettingsKey::shiftIndex, Value(QString::number(shift)));
        storeConfig(SettingsKey::shiftDate, Value(QStringLiteral("2025-03-07")));
        ASSERT_TRUE(m_service->transactionBox()->add(acceptedSale("B1", shift)).ok());
        backend.clearRequests();
        arrangeLost(backend, lost, kChangePath, listPath);
        auto closing = notifier->closeShift(scope);
        if (lost == Lost::heldPastTimeOut) {
            // The clock may move only once the request has reached the back-office and is held
            // there; the 46 seconds then carry the waiting request past its time-out.
            ASSERT_TRUE(QTest::qWaitFor([&] { return backend.heldReplies(kChangePath) >= 1; }, 5000));
            clock.advance(std::chrono::seconds(46));
        }
        bool closed = runTask(std::move(closing));
        // Lets go of a reply still being held, so that it does not remain for the second press or
        // the next round.
        backend.releaseHeld(kChangePath);
        EXPECT_EQ(closed, toldAtOnce(lost)) << "closed in the same press once the day's shifts show the next one";
        if (!closed) {
            if (lost == Lost::droppedAndLookupFails)
                EXPECT_EQ(notifier->error(), writeOutcomeNotKnownText());
            // An unknown outcome must change nothing in the store: with the old number and the
            // sale still there, the next press can work out what happened to the same shift.
            EXPECT_EQ(config(SettingsKey::shiftIndex), QString::number(shift)) << "still the open shift";
            EXPECT_EQ(m_service->transactionBox()->count(), 1);
            // The second press stands for the cashier trying again. Where the first request did
            // take effect, it has to find this out and finish the store steps without another
            // change request.
            closed = runTask(notifier->closeShift(scope));
        }
        EXPECT_TRUE(closed);
        // A refused close did nothing at the back-office, so the second press has to send it
        // again, which makes two requests. In the other cases the first one was enough.
        EXPECT_EQ(backend.requestsTo(kChangePath).size(), lost == Lost::refused ? 2 : 1) << "never sent again blind";
        EXPECT_EQ(config(SettingsKey::shiftIndex), QString::number(shift + 1)) << "the next shift is stored";
        EXPECT_EQ(config(SettingsKey::shiftActive), QStringLiteral("false"));
        EXPECT_TRUE(m_service->transactionBox()->isEmpty()) << "the closed shift's sales are emptied once";
    }
}

TEST_F(ShiftNotifierTest, CloseRefusesWhileUnsentSalesExistWithoutARequest)
{
    storeConfig(SettingsKey::shiftIndex, Value(QStringLiteral("7")));
    storeConfig(SettingsKey::shiftActive, Value(QStringLiteral("true")));
    TransactionSyncHiveModel unsent = acceptedSale("F1");
    // One sale waits in the failed box and another is already accepted. The refusal must leave
    // both where they are, since emptying belongs to a finished close.
    unsent.isFailed = true;
    ASSERT_TRUE(m_service->failedCardTxn()->add(unsent).ok());
    ASSERT_TRUE(m_service->transactionBox()->add(acceptedSale("B1")).ok());

    EXPECT_FALSE(runTask(notifier->closeShift(scope)));

    EXPECT_TRUE(backend.requests().isEmpty());
    EXPECT_EQ(notifier->error(), QStringLiteral("Илгээгдээгүй гүйлгээ байна. Эхлээд гүйлгээгээ илгээнэ үү."));
    EXPECT_EQ(notifier->state().status, ShiftStatus::init);
    EXPECT_EQ(m_service->failedCardTxn()->count(), 1);
    EXPECT_EQ(m_service->transactionBox()->count(), 1);
    // The print number is the first thing a close stores, so its absence shows that the refusal
    // comes before the store steps. A close refused by the back-office does leave it behind.
    EXPECT_FALSE(config(SettingsKey::shiftIndexForPrint));
    EXPECT_EQ(config(SettingsKey::shiftActive), QStringLiteral("true"));
}

TEST_F(ShiftNotifierTest, ASaleThatArrivesWhileTheCloseRunsIsNeverEmptied)
{
    // One moment of the close and the sale that arrives in it: heldPath names the request that is
    // kept waiting, arrivesUnsent selects the box, and keptBills lists what the transaction box
    // must hold at the end.
    struct Case {
        const char* what;
        QString heldPath;
        bool arrivesUnsent;
        QStringList keptBills;
    };
    const Case cases[] = {
        {"accepted while the close request is out", kChangePath, false, {"B1"}},
        {"accepted while the closed shift's report is fetched", kReportPath, false, {"B1"}},
        {"an upload failed meanwhile: the accepted twins stay for its resend", kReportPath, true, {"A1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The earlier round leaves its kept sales behind, so both boxes are emptied to let each
        // case start from A1 alone.
        ASSERT_TRUE(m_service->transactionBox()->clear().ok());
        ASSERT_TRUE(m_service->failedCardTxn()->clear().ok());
        storeConfig(SettingsKey::shiftIndex, Value(QStringLiteral("7")));
        ASSERT_TRUE(m_service->transactionBox()->add(acceptedSale("A1")).ok());
        backend.overrideReply("POST", kChangePath, fake::okReply(Json{{"shift_index", 8}, {"shift_date", "2025-03-07"}}), 1);
        backend.holdReplies(c.heldPath);
        std::optional<bool> closed;
        // The outcome is written to closed when the task ends, so the test can go on working with
        // the store while the close is suspended.
        auto closing = keepResult(notifier->closeShift(scope), closed);
        // Waits until the request is really out. A sale added earlier would be present when the
        // close began, and the case would no longer test an arrival in the middle.
        ASSERT_TRUE(QTest::qWaitFor([&] { return backend.heldReplies(c.heldPath) == 1; }, 5000));
        if (c.arrivesUnsent) {
            // With F1 unsent, the close still succeeds but A1 stays in the box, unlike in the
            // first two cases, where A1 is emptied.
            TransactionSyncHiveModel unsent = acceptedSale("F1", 8);
            unsent.isFailed = true;
            ASSERT_TRUE(m_service->failedCardTxn()->add(unsent).ok());
        } else {
            // B1 belongs to shift 8 and was not there when the close of 7 began. Emptying the
            // whole box would lose it; the close must remove A1 and leave B1.
            ASSERT_TRUE(m_service->transactionBox()->add(acceptedSale("B1", 8)).ok());
        }
        backend.releaseHeld(c.heldPath);
        ASSERT_TRUE(QTest::qWaitFor([&] { return closed.has_value(); }, 5000));
        EXPECT_TRUE(*closed) << "the back-office closed the shift";
        QStringList kept;
        for (const TransactionSyncHiveModel& sale : m_service->transactionBox()->values())
            kept.append(sale.billNo.value_or(QString()));
        EXPECT_EQ(kept, c.keptBills);
        EXPECT_EQ(m_service->failedCardTxn()->count(), c.arrivesUnsent ? 1 : 0);
        EXPECT_EQ(config(SettingsKey::shiftActive), QStringLiteral("false"));
    }
}

TEST_F(ShiftNotifierTest, ANotifierGoneWhileItsRequestIsOutIsLeftAloneAndAnAcceptedCloseIsStillStored)
{
    // The notifier (with its scope) may go while a load or a close is on its way; the reply
    // that comes after must not reach it. The close the back-office accepted still moves the
    // stored shift on, so the next close does not close this one again.
    storeConfig(SettingsKey::shiftIndex, Value(QStringLiteral("7")));
    storeConfig(SettingsKey::shiftDate, Value(QStringLiteral("2025-03-06")));
    storeConfig(SettingsKey::shiftActive, Value(QStringLiteral("true")));
    {
        SCOPED_TRACE("the load");
        auto gone = std::make_shared<ShiftNotifier>(sharedApi, sharedService());
        backend.holdReplies(kReportPath);
        std::optional<bool> done;
        // The lambda captures nothing and takes the notifier as a parameter, because a coroutine
        // keeps its parameters in its own frame, whereas captures would go with the temporary
        // lambda at the first suspension.
        auto loading = keepResult(
            [](std::shared_ptr<ShiftNotifier> n) -> QCoro::Task<bool> {
                std::weak_ptr<ShiftNotifier> weak = n;
                auto running = n->loadShiftData();
                // The caller moved its pointer in, so this was the test's last reference, and it
                // is given up while the load is waiting for its reply.
                n.reset();
                co_await running;
                co_return weak.expired();
            }(std::move(gone)),
            done);
        ASSERT_TRUE(QTest::qWaitFor([&] { return backend.heldReplies(kReportPath) == 1; }, 5000));
        backend.releaseHeld(kReportPath);
        ASSERT_TRUE(QTest::qWaitFor([&] { return done.has_value(); }, 5000));
        EXPECT_TRUE(*done) << "the notifier was gone before its reply came";
    }
    {
        SCOPED_TRACE("the close");
        ASSERT_TRUE(m_service->transactionBox()->add(acceptedSale("B1")).ok());
        backend.overrideReply("POST", kChangePath, fake::okReply(Json{{"shift_index", 8}, {"shift_date", "2025-03-07"}}), 1);
        backend.holdReplies(kChangePath);
        // A second notifier with a scope of its own is used, since the fixture holds on to its own
        // pair until the end of the test.
        auto gone = std::make_shared<ShiftNotifier>(sharedApi, sharedService());
        auto goneScope = std::make_unique<ProviderScope>();
        goneScope->overrideWith(shiftNotifierProvider, gone);
        std::optional<bool> closed;
        auto closing = keepResult(gone->closeShift(*goneScope), closed);
        ASSERT_TRUE(QTest::qWaitFor([&] { return backend.heldReplies(kChangePath) == 1; }, 5000));
        gone.reset();
        // The override keeps another reference to the notifier, so resetting gone alone would not
        // let it go. The scope is held by unique_ptr to make it possible to destroy it before the
        // close has ended.
        goneScope.reset();
        // Clears the list after the close request was recorded, so that the check for a report
        // request covers just what follows the reply.
        backend.clearRequests();
        backend.releaseHeld(kChangePath);
        ASSERT_TRUE(QTest::qWaitFor([&] { return closed.has_value(); }, 5000));
        EXPECT_TRUE(*closed) << "the back-office closed the shift";
        EXPECT_EQ(config(SettingsKey::shiftIndex), QStringLiteral("8"));
        EXPECT_EQ(config(SettingsKey::shiftDate), QStringLiteral("2025-03-07"));
        EXPECT_EQ(config(SettingsKey::shiftActive), QStringLiteral("false"));
        EXPECT_TRUE(m_service->transactionBox()->isEmpty()) << "the closed shift's sales went";
        EXPECT_TRUE(backend.requestsTo(kReportPath).isEmpty()) << "no report for a notifier that is gone";
    }
}

TEST_F(ShiftNotifierTest, ErpCloseFailureStoresOnlyThePrintNumberAndOrdinaryPosIgnoresIt)
{
    // The back-office closed its own shift and names 8 as the next, but reports that the ERP
    // session did not close. Whether this counts as a failure depends on isOdooEnabled of the
    // stored POS information.
    const Json refused{{"shift_index", 8}, {"shift_date", "2025-03-07"}, {"odoo_close_success", false},
                       {"odoo_close_error", "session locked"}};
    storeConfig(SettingsKey::shiftIndex, Value(QStringLiteral("7")));
    storeConfig(SettingsKey::shiftDate, Value(QStringLiteral("2025-03-07")));
    ASSERT_TRUE(m_service->transactionBox()->add(acceptedSale("B1")).ok());
    storeErpInfo(true);
    backend.overrideReply("POST", kChangePath, fake::okReply(refused), 1);

    EXPECT_FALSE(runTask(notifier->closeShift(scope)));
    EXPECT_EQ(notifier->error(), QStringLiteral("Odoo session хаахад алдаа гарлаа: session locked"));
    EXPECT_EQ(config(SettingsKey::shiftIndexForPrint), QStringLiteral("7"));
    // The 8 in the reply must not be stored: the shift stays at 7 with its sale in the box, so the
    // close can be repeated. No report is fetched either.
    EXPECT_EQ(config(SettingsKey::shiftIndex), QStringLiteral("7"));
    EXPECT_EQ(config(SettingsKey::shiftDate), QStringLiteral("2025-03-07"));
    EXPECT_FALSE(config(SettingsKey::shiftActive));
    EXPECT_EQ(m_service->transactionBox()->count(), 1);
    EXPECT_EQ(paths(), QStringList({kChangePath}));

    ASSERT_TRUE(m_service->infoBox()->clear().ok());
    storeErpInfo(false);
    // The same reply is given again with the ERP flag off, so the flag alone makes the difference
    // between the two results.
    backend.overrideReply("POST", kChangePath, fake::okReply(refused), 1);
    EXPECT_TRUE(runTask(notifier->closeShift(scope)));
    EXPECT_EQ(config(SettingsKey::shiftIndex), QStringLiteral("8"));
}

TEST_F(ShiftNotifierTest, CloseFailuresAndPartialReplies)
{
    storeConfig(SettingsKey::shiftIndex, Value(QStringLiteral("7")));
    storeConfig(SettingsKey::shiftDate, Value(QStringLiteral("2025-03-07")));
    ASSERT_TRUE(m_service->transactionBox()->add(acceptedSale("B1")).ok());

    // Refused by the back-office: its message, nothing stored but the print number.
    backend.overrideReply("POST", kChangePath, fake::errorReply(QStringLiteral("Ээлж нээлттэй биш")), 1);
    EXPECT_FALSE(runTask(notifier->closeShift(scope)));
    EXPECT_EQ(notifier->error(), QStringLiteral("Ээлж нээлттэй биш"));
    EXPECT_EQ(m_service->transactionBox()->count(), 1);

    // Accepted, but without the next date and with a failing report: the key is removed, the
    // close still ends and the earlier report stays.
    notifier->setError(std::nullopt);
    // A JSON null for the date must remove the stored day. Writing it as text would leave the word
    // "null" where a day is expected.
    backend.overrideReply("POST", kChangePath, fake::okReply(Json{{"shift_index", 8}, {"shift_date", nullptr}}), 1);
    backend.overrideReply("POST", kReportPath, fake::errorReply(QStringLiteral("down"), 500), 1);
    // The shift is closed once the back-office accepts it, so a report that fails afterwards with
    // status 500 cannot turn the result into a failure.
    EXPECT_TRUE(runTask(notifier->closeShift(scope)));
    EXPECT_EQ(config(SettingsKey::shiftIndex), QStringLiteral("8"));
    EXPECT_FALSE(config(SettingsKey::shiftDate)) << "no stored \"null\"";
    EXPECT_TRUE(m_service->transactionBox()->isEmpty());
    EXPECT_TRUE(notifier->shiftData().empty());
    // The message of the earlier refusal was cleared before this close, so an error found here
    // would come from the failed report, which must not show one.
    EXPECT_FALSE(notifier->error());
}

TEST_F(ShiftNotifierTest, PastShiftReportFillsTheReprintDataOrFails)
{
    const std::optional<Json> report = runTask(notifier->getShiftReport(QStringLiteral("2025-03-05"), QStringLiteral("3")));
    ASSERT_TRUE(report);
    // The number travels as the text "3" here, just as the caller passed it, whereas the load and
    // the close send a number.
    EXPECT_EQ(hdrOf(kReportPath)["shift_index"], "3");
    // The past report goes into reprintData, while the receipt counts are filled from it as they
    // are at a load.
    EXPECT_EQ(notifier->state().reprintData, *report);
    EXPECT_EQ(notifier->state().ebarimtCount, 95);
    EXPECT_FALSE(notifier->state().isLoading);

    backend.overrideReply("POST", kReportPath, fake::errorReply(QStringLiteral("no")), 1);
    EXPECT_FALSE(runTask(notifier->getShiftReport(QStringLiteral("2025-03-05"), QStringLiteral("4"))));
    // The user sees a fixed text saying that the report was not found, not the back-office's own
    // "no".
    EXPECT_EQ(notifier->error(), QStringLiteral("Ээлжийн тайлан олдсонгүй"));
}

TEST(ShiftNotifierSelection, SelectedShiftFollowsTheKey)
{
    // The using-declaration makes setState public in this local type, so the state can be seeded
    // without a request. The notifier is built without services, as choosing a seller needs none.
    struct Seeded : ShiftNotifier {
        using ShiftNotifier::setState;
    } notifier;
    ShiftState s;
    s.shiftData = Json{{"A", Json{{"total_paid", 10}}}};
    notifier.setState(s);
    notifier.setSelectedShiftData(QStringLiteral("A"));
    EXPECT_EQ(notifier.state().selectedShift, (Json{{"total_paid", 10}}));
    notifier.setSelectedShiftData(QStringLiteral("B"));
    // "B" is not in the report, so the choice becomes an empty object. Keeping the earlier one
    // would show the amounts of "A" under another name.
    EXPECT_EQ(notifier.state().selectedShift, Json::object());
}

} // namespace
} // namespace zarv::test
