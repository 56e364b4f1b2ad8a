// A till killed with SIGKILL right after the card terminal approved a sale: after the restart
// the charge ends in exactly one recorded sale and the terminal is not charged again. The
// terminal link is served by this process for both children, so every charge it took is
// counted here: a first child pays by card and is killed a few milliseconds after the
// approval left the link; a second child starts on its folder as the restart and settles what
// it finds, the cashier saying the terminal charged.
#include "cash_fixture.h"

#include "backend/domain/payment_service.h"
#include "backend/settings/deployment_settings.h"
#include "features/home/domain/home_hooks.h"
#include "features/payments/domain/card_charge_journal.h"
#include "features/payments/domain/card_payment.h"

#include "fake_terminal_link.h"
#include "support/child_kill.h"

#include <QProcessEnvironment>
#include <QTemporaryDir>

using namespace zarv;
using namespace zarv::test;
using namespace std::chrono_literals;

namespace {

constexpr const char* kLinkPortVariable = "ZARV_TEST_LINK_PORT";
constexpr const char* kPayingChild = "CardKillTest.DISABLED_ChildPaysByCard";
constexpr const char* kRestartChild = "CardKillTest.DISABLED_ChildRestartsAndSettlesTheCharge";

class CardKillTest : public CashFixture {
protected:
    CardKillTest()
    {
        // A child charges on the link of the parent.
        if (const int port = qEnvironmentVariableIntValue(kLinkPortVariable); port > 0) {
            DeploymentSettings settings = DeploymentSettings::current();
            settings.payments.terminalLinkPort = quint16(port);
            DeploymentSettings::setCurrent(settings);
        }
        PaymentConfigModel config;
        config.terminal = TerminalModel{.terminal_id = QStringLiteral("13000123"), .trc = QStringLiteral("COM3")};
        runTaskOrThrow(PaymentService::instance()->updatePaymentConfig(config));
    }
    ~CardKillTest() override { DeploymentSettings::setCurrent(DeploymentSettings{}); }

    qsizetype linkSales() const { return link.serviceRequests(QStringLiteral("doSaleTransaction")).size(); }
    int uploads() const
    {
        int count = 0;
        for (const fake::RecordedRequest& request : backend.requests())
            count += request.path == QLatin1String(kSyncPath) ? 1 : 0;
        return count;
    }
    /// A child of this executable running `filter` in `folder`, charging on this link.
    void prepareChild(QProcess& child, const char* filter, const QString& folder) const
    {
        runOwnTest(child, QLatin1String(filter));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(TempAppDir::kChildFolderVariable), folder);
        environment.insert(QLatin1String(kLinkPortVariable), QString::number(linkPort));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }

    fake::FakeTerminalLink link;
    quint16 linkPort = 0;
};

} // namespace

TEST_F(CardKillTest, DISABLED_ChildPaysByCard)
{
    cartOf(10000);
    ASSERT_NE(openDialog(), nullptr);
    payment().card(10000); // the card flow the payment feature registered
    QTest::qWait(120'000); // until killed
}

TEST_F(CardKillTest, DISABLED_ChildRestartsAndSettlesTheCharge)
{
    // The start-up steps of the program: the settled failed twins go, then what an earlier run
    // left open is shown.
    removeSettledFailedTwins(*m_service);
    storeManager();
    const QList<CardChargeInProgress> kept = cardChargeJournal::kept();
    ASSERT_LE(kept.size(), 1);
    // A charge whose sale is in no box is asked about; one whose sale is stored is not.
    const bool asked = !kept.isEmpty() && !cardChargeJournal::saleRecorded(kept.first().billNo);
    ASSERT_TRUE(homeHooks().resumeOpenPayments);
    homeHooks().resumeOpenPayments();
    if (asked) {
        answerLostReply(true); // the cashier sees the approval on the terminal
        authorise();
    }
    ASSERT_TRUE(runUntil([] { return cardChargeJournal::kept().isEmpty(); })) << "the kept charge was not settled";
    ASSERT_TRUE(runUntil([this] { return synced().size() + failed().size() >= 1; })) << "the charged sale is lost";
    advance(2s); // an upload the restart started ends
    ASSERT_TRUE(runUntil([this] { return synced().size() + failed().size() >= 1; }));
    const QList<TransactionSyncHiveModel> sales = synced() + failed();
    ASSERT_EQ(sales.size(), 1) << synced().size() << " synced, " << failed().size() << " failed";
    EXPECT_EQ(sales.first().cardPaid, 10000.0);
    EXPECT_LE(uploads(), 1);
    // The card line as recorded: approval code, RRN and trace number ("-" for none).
    QByteArray references;
    const PaymentLinesModel card = sales.first().paymentLines.value_or(QList<PaymentLinesModel>()).value(0);
    for (const std::optional<QString>& value : {card.approvalCode, card.refNo, card.traceNo})
        references += ' ' + (value.value_or(QString()).isEmpty() ? QByteArray("-") : value->toUtf8());
    const QByteArray line = QByteArrayLiteral("@R ") + QByteArray::number(synced().size()) + ' ' +
                            QByteArray::number(failed().size()) + ' ' + QByteArray(asked ? "asked" : kept.isEmpty() ? "settled" : "stored") +
                            references + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
    // The receipt's copies print one after another, each after its pause on this clock: the
    // child lets them end before it does.
    for (int step = 0; step < 20; ++step)
        advance(100ms);
}

TEST_F(CardKillTest, ASaleKilledRightAfterTheTerminalApprovedItEndsInOneSaleChargedOnce)
{
    linkPort = link.start();
    const std::chrono::milliseconds delays[] = {0ms, 2ms, 5ms, 10ms, 20ms, 35ms, 45ms, 60ms, 150ms};
    for (const std::chrono::milliseconds delay : delays) {
        SCOPED_TRACE("killed " + std::to_string(delay.count()) + " ms after the approval");
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        link.clearRequests();

        QProcess paying;
        prepareChild(paying, kPayingChild, folder.path());
        const KilledChild killed = killWhen(paying, [this](const QByteArray&) { return linkSales() >= 1; }, delay);
        ASSERT_TRUE(killed.reached) << "the child never charged: " << killed.output.toStdString();
        ASSERT_TRUE(killed.killed) << killed.output.toStdString();

        QProcess restart;
        prepareChild(restart, kRestartChild, folder.path());
        restart.start();
        ASSERT_TRUE(restart.waitForStarted(10'000));
        // The event loop runs meanwhile: the link answers the restart's own requests.
        const bool ended = QTest::qWaitFor([&] { return restart.state() != QProcess::Running; }, 120'000);
        const QByteArray output = restart.readAllStandardOutput();
        ASSERT_TRUE(ended) << output.toStdString();
        EXPECT_EQ(restart.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(restart.exitCode(), 0) << output.toStdString();
        const QList<QByteArray> report = taggedLines(output, "@R ");
        ASSERT_EQ(report.size(), 1) << output.toStdString();
        // "<synced> <failed> <what the restart found> <approval code> <RRN> <trace>" (asked: the
        // charge had no sale yet).
        RecordProperty("killed_after_" + std::to_string(delay.count()) + "ms", report.first().toStdString());
        const QList<QByteArray> fields = report.first().split(' ');
        ASSERT_EQ(fields.size(), 6) << report.first().toStdString();
        // The answer leaves the link as it records the request: a kill within a few
        // milliseconds may come before the till had the answer, and then nobody has the
        // references. From 20 ms on the till has had it, and its approval is on disk before
        // anything else is done with it.
        if (delay >= 20ms)
            for (int i = 3; i < 6; ++i)
                EXPECT_NE(fields[i], "-") << "the recovered sale lost the terminal's references: " << report.first().toStdString();
        EXPECT_EQ(linkSales(), 1) << "the terminal was charged again";
    }
}
