// The bank "05" settlement of the shift close through the card-payment connector, against the
// fake terminal-link program on loopback: an approved settlement lets the close go on, a
// refused or impossible one keeps the shift open.
#include "shift_close_fixture.h"

#include "backend/settings/deployment_settings.h"
#include "features/payments/domain/card_settlement.h"

#include "fake_terminal_link.h"

namespace zarv::test {
namespace {

using Json = nlohmann::ordered_json;

class SettlementTest : public ShiftCloseFixture {
protected:
    SettlementTest()
    {
        DeploymentSettings settings = DeploymentSettings::current();
        settings.payments.terminalLinkPort = terminal.start();
        DeploymentSettings::setCurrent(settings);
        installCardSettlement();
        storeBank05();
    }
    QList<fake::RecordedRequest> settlements() const { return terminal.serviceRequests(QStringLiteral("doSettlement")); }

    fake::FakeTerminalLink terminal;
};

TEST_F(SettlementTest, AnApprovedSettlementLetsTheCloseGoOn)
{
    open();
    closeAndWait();
    ASSERT_EQ(settlements().size(), 1);
    EXPECT_EQ(fake::FakeTerminalLink::bodyOf(settlements().first())["service_params"].value("db_ref_no", Json()), "20250307100001")
        << "the local time of the request";
    EXPECT_EQ(backend.requestsTo(kChangePath).size(), 1) << "the close went on to the back-office";
    EXPECT_FALSE(toastShown(QStringLiteral("Терминалын өдрийн тооцоо хийгдсэнгүй. Терминалаа шалгаад дахин оролдоно уу.")));
    EXPECT_TRUE(dialogButton(QStringLiteral("Хэвлэхгүй"))) << "the print choice follows the close";
}

TEST_F(SettlementTest, ARefusedSettlementKeepsTheShiftOpen)
{
    terminal.script(QStringLiteral("doSettlement"), fake::TerminalOutcome::decline);
    open();
    closeAndWait();
    EXPECT_EQ(settlements().size(), 1);
    EXPECT_TRUE(toastShown(QString::fromUtf8(fake::FakeTerminalLink::declineMessage)));
    EXPECT_TRUE(backend.requestsTo(kChangePath).isEmpty());
    const std::optional<Value> stored = HiveManager::getKeyValue(m_service->configBox(), BoxKey(SettingsKey::shiftIndex));
    EXPECT_EQ(stored ? stored->toText() : QString(), QStringLiteral("0007")) << "still the open shift";
    EXPECT_EQ(signOuts, 0);
}

TEST_F(SettlementTest, ASettlementThatCannotRunCountsAsFailed)
{
    // The screen that asked is gone: nothing reaches the terminal and no result comes.
    EXPECT_FALSE(runTaskOrThrow(settleCardTerminal(QPointer<QWidget>(), InfoModel{})));
    EXPECT_TRUE(settlements().isEmpty());

    // Through the screen: the sentence that says what to do when no result came.
    shiftSettlement() = [](QPointer<QWidget>, InfoModel info) { return settleCardTerminal(QPointer<QWidget>(), info); };
    open();
    closeAndWait();
    EXPECT_TRUE(toastShown(QStringLiteral("Терминалын өдрийн тооцоо хийгдсэнгүй. Терминалаа шалгаад дахин оролдоно уу.")));
    EXPECT_TRUE(backend.requestsTo(kChangePath).isEmpty());
    EXPECT_TRUE(settlements().isEmpty());
}

} // namespace
} // namespace zarv::test
