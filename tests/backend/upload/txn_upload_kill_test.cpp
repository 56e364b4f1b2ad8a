/*
 * Kills a child process while it uploads sales, then reopens the files it left and checks that no
 * known sale was lost or stored twice. The child reports progress on standard output in lines that
 * start with '@', and a fake back-office records what reached it; together the two name the sales
 * that must be on disk. Test and child use the same files in turn, so the fixture's store is
 * closed before a child starts and the reopened store is closed before the next one.
 */
#include "txn_fixture.h"

#include "route_support.h"
#include "support/child_kill.h"
#include "support/storage_fixture.h"

#include <QProcess>

#include <map>
#include <random>
#include <set>

using namespace zarv;
using namespace zarv::test;
using Json = nlohmann::ordered_json;

namespace {

/// What the child reported over all rounds.
struct Reported {
    // Unique bill numbers from the `W` lines, the sales whose first write the child reported.
    std::set<QString> written;
    // Unique bill number to the outcome word of its `D` line; a later line for the same number
    // replaces the earlier one.
    std::map<QString, QString> outcomes;
    int lines = 0;
};

/// Applies the complete report lines of `output` (a trailing partial line was cut short by the
/// kill).
/// Answers the child's error line, if any.
QString applyReports(const QByteArray& output, Reported& reported)
{
    const QList<QByteArray> lines = output.split('\n');
    // `split` leaves whatever follows the last newline as the last element, so the loop stops one
    // short: of "@W a\n@D a acc" only the `W` line is applied. If the output ends in a newline,
    // the skipped element is just empty.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (!lines[i].startsWith('@'))
            continue; // a console line of the application
        const QList<QByteArray> parts = lines[i].mid(1).split(' ');
        // An `E` line is the child's own error, and a line without a second part is malformed.
        // Both end the reading, so later reports are not applied.
        if (parts.value(0) == "E" || parts.size() < 2)
            return QString::fromUtf8(lines[i]);
        ++reported.lines;
        const QString unique = QString::fromUtf8(parts[1]);
        if (parts[0] == "W")
            reported.written.insert(unique);
        else if (parts[0] == "D" && parts.size() == 3)
            reported.outcomes[unique] = QString::fromUtf8(parts[2]);
        else
            return QStringLiteral("unknown report: ") + QString::fromUtf8(lines[i]);
    }
    return QString();
}

class UploadKillTest : public TxnFixture {
protected:
    /// The unique bill numbers of every sale the back-office received.
    std::set<QString> received() const
    {
        // A set, so a sale sent in several attempts still counts once.
        std::set<QString> uniques;
        for (const fake::RecordedRequest& request : backend.requestsTo(QString::fromLatin1(kSyncPath))) {
            const Json hdr = Json::parse(request.body.toStdString(), nullptr, false).value("hdr", Json());
            uniques.insert(fake::textOf(hdr, "unique_bill_no"));
        }
        return uniques;
    }
};

TEST_F(UploadKillTest, EverySaleSentOrWrittenIsInExactlyOneBoxAfterSigkill)
{
    constexpr int kRounds = 24;
    // The seed is shown with a failure, but it repeats only the chosen kill points; process timing
    // still varies between runs.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);

    // The back-office answers 200, 403, 502 and a late 200 in turn.
    int turn = 0;
    // `turn` runs on across the rounds, so the cycle of answers does not restart with each child.
    backend.route("POST", QString::fromLatin1(kSyncPath), [&turn](const fake::RecordedRequest&) {
        switch (turn++ % 4) {
        case 0:
            return fake::okReply(Json{{"vatps_success", true}, {"billId", "B"}, {"tin", "5123456"}});
        case 1:
            return fake::Reply::json(R"({"detail":"Ээлж хаагдсан"})", 403);
        case 2:
            return fake::Reply::json(R"({})", 502);
        default: {
            // The delay widens the span in which the back-office has the sale on record while the
            // child has no answer yet.
            fake::Reply late = fake::okReply(Json::object());
            late.delay = std::chrono::milliseconds(60);
            return late;
        }
        }
    });
    store().closeAll(); // the child owns the files while it runs

    Reported reported;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        QProcess child;
        child.setProgram(QStringLiteral(ZARV_TXN_UPLOAD_CHILD));
        child.setArguments({m_dir.applicationSupport(), protectorKeyDir(), address(backend), QString::number(1000 * (round + 1))});
        // Standard error goes straight to the test's own, which leaves the captured output to the
        // reports and console lines.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);

        // Kill at a random moment: some rounds while the child still starts, most between or
        // inside uploads. The event loop runs meanwhile, so the back-office answers.
        const int reportsBeforeKill = round % 5 == 0 ? 0 : int(random() % 24);
        const auto extra = std::chrono::milliseconds(random() % 40);
        // The condition counts "\n@", so a report on the very first output line is not counted. A
        // target of 0 is met at once, which rounds 0, 5, 10, 15 and 20 rely on. `extra` adds 0 to
        // 39 ms.
        const KilledChild killed = killWhen(
            child, [reportsBeforeKill](const QByteArray& output) { return output.count("\n@") >= reportsBeforeKill; }, extra,
            std::chrono::seconds(20));
        EXPECT_TRUE(killed.reached) << "the child reported too little";
        EXPECT_TRUE(killed.killed) << "the child must have been killed, not have stopped";
        const QByteArray& output = killed.output;
        // `reported` lives outside the loop, so each round also checks the sales of the rounds
        // before it again.
        const QString childError = applyReports(output, reported);
        ASSERT_TRUE(childError.isEmpty()) << childError.toStdString();

        // Every box opens, and after the start-up step every sale the back-office received or
        // whose first write was reported is in exactly one of the two boxes.
        auto reopened = std::make_shared<BoxStore>(m_dir.applicationSupport(),
                                                   std::shared_ptr<Protector>(createPlatformProtector(protectorKeyDir())));
        // The raw codec tests the box files on their own, before the service reads them as sales.
        // Each box is closed again so that the service opens it afresh.
        for (const BoxDefinition& definition : boxDefinitions()) {
            auto opened = reopened->open(definition.qName(), rawCodec());
            ASSERT_TRUE(opened.ok()) << definition.qName().toStdString() << ": " << opened.error().message.toStdString();
            opened.value()->close();
        }
        StorageService after(reopened, registry());
        const StoreStatus initialised = runTask(after.init());
        ASSERT_TRUE(initialised.ok()) << initialised.error().message.toStdString();
        // The boxes are counted only after this step, because a kill can leave a sale in both of
        // them.
        removeSettledFailedTwins(after);

        // Sales without a unique number are counted together under the empty string.
        std::map<QString, int> synced, failed;
        for (const TransactionSyncHiveModel& sale : after.transactionBox()->values())
            ++synced[sale.uniqueBillNo.value_or(QString())];
        for (const TransactionSyncHiveModel& sale : after.failedCardTxn()->values())
            ++failed[sale.uniqueBillNo.value_or(QString())];
        std::set<QString> expected = received();
        expected.insert(reported.written.begin(), reported.written.end());
        for (const QString& unique : expected) {
            // A sum of 0 means the sale is lost, 2 that it is in both boxes or twice in one.
            // Indexing adds a zero entry for an absent number, which the duplicate check below
            // tolerates.
            ASSERT_EQ(synced[unique] + failed[unique], 1)
                << unique.toStdString() << ": " << synced[unique] << " synced, " << failed[unique] << " failed";
            const auto outcome = reported.outcomes.find(unique);
            if (outcome != reported.outcomes.end()) {
                // Holds in both directions: an accepted sale must be in the synced box, and one
                // with another outcome must not be, which by the sum above puts it in the failed
                // box.
                EXPECT_EQ(outcome->second == QLatin1String("accepted"), synced[unique] == 1) << unique.toStdString();
            }
        }
        // Also covers sales outside `expected`, such as one whose report was cut short.
        for (const auto& [unique, count] : synced)
            ASSERT_LE(count, 1) << unique.toStdString() << " is synced twice";
        reopened->closeAll();
    }
    EXPECT_GT(reported.outcomes.size(), 40u) << "the rounds uploaded too little to mean anything";
    RecordProperty("reported_lines", reported.lines);
}

TEST_F(UploadKillTest, AChargedCardSaleKilledWhileThePaymentMethodsAreAskedStaysStored)
{
    // The payment methods never come in time: the child is killed while it waits for them.
    fake::Reply never = fake::Reply::json(R"({"status_code":"ok","ret":{}})");
    // Longer than the 20-second limit for the kill, so the answer cannot arrive first.
    never.delay = std::chrono::seconds(60);
    backend.overrideReply("POST", QStringLiteral("/v2/resources/"), never);
    store().closeAll(); // the child owns the files while it runs

    QProcess child;
    child.setProgram(QStringLiteral(ZARV_TXN_UPLOAD_CHILD));
    child.setArguments({m_dir.applicationSupport(), protectorKeyDir(), address(backend), QStringLiteral("77"), QStringLiteral("card")});
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The trigger is the request seen at the back-office, not the child's output, so the child has
    // certainly got as far as asking.
    const KilledChild killed = killWhen(
        child, [this](const QByteArray&) { return !backend.requestsTo(QStringLiteral("/v2/resources/")).isEmpty(); }, {},
        std::chrono::seconds(20));
    const QByteArray& output = killed.output;
    ASSERT_TRUE(killed.reached && killed.killed) << "the child never asked for the payment methods: " << output.toStdString();
    Reported reported;
    const QString childError = applyReports(output, reported);
    ASSERT_TRUE(childError.isEmpty()) << childError.toStdString();
    EXPECT_TRUE(reported.outcomes.empty()) << "the upload must not have ended";
    // No sale was sent, so it can survive only in the child's files.
    EXPECT_TRUE(backend.requestsTo(QString::fromLatin1(kSyncPath)).isEmpty());

    auto reopened = std::make_shared<BoxStore>(m_dir.applicationSupport(),
                                               std::shared_ptr<Protector>(createPlatformProtector(protectorKeyDir())));
    StorageService after(reopened, registry());
    const StoreStatus initialised = runTask(after.init());
    ASSERT_TRUE(initialised.ok()) << initialised.error().message.toStdString();
    removeSettledFailedTwins(after);
    const QList<TransactionSyncHiveModel> failed = after.failedCardTxn()->values();
    ASSERT_EQ(failed.size(), 1) << "the approved sale was lost";
    EXPECT_EQ(failed.first().billNo, QStringLiteral("77"));
    EXPECT_EQ(failed.first().cardPaid, 10000.0);
    EXPECT_EQ(failed.first().errorMessage, TxnNotifier::interruptedMessage());
    ASSERT_TRUE(failed.first().paymentLines.has_value());
    EXPECT_EQ(failed.first().paymentLines->first().traceNo, QStringLiteral("000123"));
    // Exactly one write was reported, for this very sale, so it was stored before the kill and not
    // first on restart.
    EXPECT_EQ(reported.written, std::set<QString>{failed.first().uniqueBillNo.value_or(QString())});
    EXPECT_TRUE(after.transactionBox()->values().isEmpty());
    reopened->closeAll();
}

} // namespace
