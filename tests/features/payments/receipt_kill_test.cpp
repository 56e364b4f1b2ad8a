// A till killed while the receipt of a cash sale prints keeps the sale and its lowered stock.
// The test runs this executable again as a child that sells and holds its receipt print (the
// recording printer), kills it with SIGKILL and opens the child's store as a restart would.
#include "cash_fixture.h"

#include "utilities/protector.h"
#include "support/child_kill.h"
#include "support/run_task.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

using namespace zarv;
using namespace zarv::test;
using namespace std::chrono_literals;

namespace {

constexpr const char* kChildFilter = "ReceiptKillTest.DISABLED_ChildSellsAndHoldsTheReceipt";

class ReceiptKillTest : public CashFixture {};

} // namespace

TEST_F(ReceiptKillTest, DISABLED_ChildSellsAndHoldsTheReceipt)
{
    cartOf(1215);
    printer->holdPrint = true;
    ASSERT_NE(openDialog(), nullptr);
    bh().setCashPaymentAmount(1215);
    startDetached(payment().cash(wrapper()), QStringLiteral("child cash"));
    ASSERT_TRUE(runUntil([this] { return page<PaymentComplete>() != nullptr; }));
    advance(1s);
    ASSERT_TRUE(printer->events.isEmpty()) << "the receipt must still print";
    const QByteArray line = "@P " + m_dir.applicationSupport().toUtf8() + ' ' + protectorKeyDir().toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
    QTest::qWait(120'000); // until killed
}

TEST_F(ReceiptKillTest, AfterASigkillDuringThePrintTheSaleIsStoredAndItsStockLowered)
{
    QProcess child;
    runOwnTest(child, QLatin1String(kChildFilter));
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const KilledChild killed = killWhen(child, [](const QByteArray& output) { return !taggedLines(output, "@P ").isEmpty(); });
    ASSERT_TRUE(killed.reached && killed.killed) << killed.output.toStdString();
    const QList<QByteArray> parts = taggedLines(killed.output, "@P ").first().split(' ');
    ASSERT_EQ(parts.size(), 2) << killed.output.toStdString();
    const QString storeDir = QString::fromUtf8(parts[0]);
    const QString keyDir = QString::fromUtf8(parts[1]);

    {
        // The restart: the child's store opened anew.
        auto reopened = std::make_shared<BoxStore>(storeDir, std::shared_ptr<Protector>(createPlatformProtector(keyDir)));
        StorageService after(reopened, registry());
        const StoreStatus initialised = runTask(after.init());
        ASSERT_TRUE(initialised.ok()) << initialised.error().message.toStdString();
        removeSettledFailedTwins(after);
        const QList<TransactionSyncHiveModel> sales = after.transactionBox()->values();
        ASSERT_EQ(sales.size() + after.failedCardTxn()->values().size(), 1);
        ASSERT_EQ(sales.size(), 1);
        EXPECT_EQ(sales.first().total, 1215.0);
        const std::optional<ItemModel> milk = after.productBox()->get(BoxKey(QStringLiteral("milk")));
        ASSERT_TRUE(milk && milk->totalQty);
        EXPECT_EQ(milk->totalQty->toString(), QStringLiteral("9.0")) << "the stored sale's stock was lowered";
        reopened->closeAll();
    }
    QDir(QFileInfo(storeDir).absolutePath()).removeRecursively();
}
