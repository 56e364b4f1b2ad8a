// A sale stopped at any durable step of its road comes back exactly once. For every (road,
// step) of the roads' one list of steps, a child of this executable pays a sale and is stopped
// at the step (the test build's hook ends it there as a kill would; the upload is cut once
// the back-office has it); then a till starts again on the child's folder, as the program
// starts, and finishes what the cashier is asked. One back-office and one terminal link,
// served by this process, see both runs: one sale, one sale key uploaded, one charge, the
// stock lowered once, the receipt printed once (the cashier asked for it), the table free,
// nothing left open in the store.
#include "qr_fixture.h"

#include "backend/domain/payment_service.h"
#include "backend/upload/sale_steps.h"
#include "features/transactions/domain/transaction_screen_hooks.h"

#include "fake_terminal_link.h"
#include "support/child_kill.h"
#include "utilities/test_hooks.h"

#include <QProcessEnvironment>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>

using namespace zarv;
using namespace zarv::test;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

namespace {

constexpr const char* kLinkPortVariable = "ZARV_TEST_LINK_PORT";
constexpr const char* kRoadVariable = "ZARV_TEST_SWEEP_ROAD";
constexpr const char* kPayingChild = "SaleKillSweepTill.DISABLED_ChildPaysAndIsStopped";
const QString kTable = QStringLiteral("5");
const QString kItem = QStringLiteral("milk");

double priceOf(SaleRoad road)
{
    switch (road) {
    case SaleRoad::cash:
        return 1215;
    case SaleRoad::card:
        return 10000;
    case SaleRoad::qpay:
        return 5000;
    case SaleRoad::table:
        return 3285;
    }
    return 0;
}

std::optional<SaleRoad> roadNamed(const QString& name)
{
    for (SaleRoad road : saleRoads())
        if (saleRoadName(road) == name)
            return road;
    return std::nullopt;
}

/// The interrupted sales a stop left in "failed_card_txn".
qsizetype interruptedSales(StorageService& storage)
{
    qsizetype count = 0;
    for (const TransactionSyncHiveModel& sale : storage.failedCardTxn()->values())
        count += sale.errorMessage == TxnNotifier::interruptedMessage() ? 1 : 0;
    return count;
}

/// What a till holds once it settled what it found.
struct Found {
    qsizetype synced = 0;
    qsizetype failed = 0;
    double stock = 0;
    int receipts = 0;
    qsizetype tableLines = 0;
    bool tableHeld = false;
    qsizetype paidOrders = 0;
    qsizetype openCharges = 0;
    qsizetype openQrOrders = 0;
    qsizetype owedReceipts = 0;
    qsizetype interrupted = 0;
    /// The cashier was told that a sale the stop left pending went up.
    bool toldOfPending = false;
    bool settled = false;
};

/// One run of a till on the folder ZARV_TEST_APP_DIR names, against the back-office and the
/// terminal link this test serves: paired, a card terminal and bank "04" set up, a manager and
/// a table stored, every print also told on the standard output.
class SaleKillSweepTill : public QrFixture {
protected:
    SaleKillSweepTill()
    {
        DeploymentSettings settings = DeploymentSettings::current();
        if (const QString office = qEnvironmentVariable(kSharedBackofficeVariable); !office.isEmpty())
            for (const char* mode : {"DEVELOPMENT", "TESTING", "STAGING", "PRODUCTION"})
                settings.payments.qrServiceAddresses[QLatin1String(mode)] = office;
        if (const int port = qEnvironmentVariableIntValue(kLinkPortVariable); port > 0)
            settings.payments.terminalLinkPort = quint16(port);
        DeploymentSettings::setCurrent(settings);
        PaymentConfigModel config;
        config.terminal = TerminalModel{.terminal_id = QStringLiteral("13000123"), .trc = QStringLiteral("COM3")};
        runTaskOrThrow(PaymentService::instance()->updatePaymentConfig(config));
        storeBank(QStringLiteral("Худалдаа хөгжлийн банк"), "04");
        storeManager();
        TableHiveModel table;
        table.pk = kTable;
        table.name = QStringLiteral("Ширээ 5");
        EXPECT_TRUE(m_service->tableBox()->put(BoxKey(QStringLiteral("t-5")), table).ok());
        printer->echo = true;
    }
    ~SaleKillSweepTill() override { DeploymentSettings::setCurrent(DeploymentSettings{}); }

    void serviceActivity()
    {
        InfoModel info = testPosInfo();
        info.posActivity = QStringLiteral("SERVICE");
        setPosInfo(info);
    }
    /// The cashier answered "Тийм" to "Баримт хэвлэх үү?".
    void receiptAsked()
    {
        PaymentStateModel asked = model();
        asked.sendToGate = true;
        payment().leave(asked);
    }
    bool paidCartGone(const QString& billNo)
    {
        for (const CartRef& open : cart().cartBH().carts())
            if (open && open->billNo == billNo && !open->items.isEmpty())
                return false;
        return true;
    }

public:
    /// Pays a sale of `road` to its end (the step hook ends the process before that).
    void pay(SaleRoad road)
    {
        const double price = priceOf(road);
        if (road == SaleRoad::table) {
            serviceActivity();
            bh().getOrCreateCartForTable(kTable);
        }
        cartOf(price, kItem);
        const QString billNo = cart().selectedCart()->billNo;
        if (road == SaleRoad::table) {
            // The ordering page holds the table's order as it changes.
            const CartPersistenceResult held = runTask(scope.read(cartPersistenceProvider).saveCart(*cart().selectedCart()));
            ASSERT_TRUE(std::holds_alternative<CartPersistenceSuccess>(held));
        }
        ASSERT_NE(openDialog(), nullptr);
        receiptAsked();
        switch (road) {
        case SaleRoad::cash:
        case SaleRoad::table:
            bh().setCashPaymentAmount(price);
            startDetached(payment().cash(QPointer<QWidget>(wrapper())), QStringLiteral("sweep cash"));
            break;
        case SaleRoad::card:
            payment().card(price);
            break;
        case SaleRoad::qpay:
            bh().setBankPaymentAmount(price);
            startDetached(qpay->qpay(price), QStringLiteral("sweep qpay"));
            break;
        }
        ASSERT_TRUE(runUntil([&] { return paidCartGone(billNo) && !printer->events.isEmpty(); }, 30'000));
    }

    /// The start of the program on what the paying run left: the start-up's store steps, the
    /// open payments of the earlier run, every question answered as the cashier would (the
    /// terminal charged when `terminalCharged`, the manager authorising), the sales list opened
    /// while a QR order is still open; then the table opened.
    Found restart(SaleRoad road, bool terminalCharged)
    {
        removeSettledFailedTwins(*m_service);
        dropPaidHeldOrders(*m_service);
        if (road == SaleRoad::table)
            serviceActivity();
        homeHooks().resumeOpenPayments();
        int ticks = 0;
        const auto settledNow = [&] {
            if (auto* question = topFrame<ConfirmationDialog>()) {
                const QList<QPushButton*> buttons = question->findChildren<QPushButton*>();
                if (buttons.size() >= 2)
                    tap(buttons[terminalCharged ? 0 : 1]);
                return false;
            }
            if (auto* manager = topFrame<ManagerAuthDialog>()) {
                typeText(manager->codeField()->lineEdit(), QStringLiteral("1001"));
                typeText(manager->passwordField()->lineEdit(), QStringLiteral("4321"));
                manager->submit();
                return false;
            }
            if (!cardChargeJournal::keptQrOrders().isEmpty() && ++ticks % 100 == 0 && transactionScreenHooks().checkOpenPayments)
                transactionScreenHooks().checkOpenPayments();
            return cardChargeJournal::kept().isEmpty() && cardChargeJournal::keptQrOrders().isEmpty() &&
                   owedReceipts::all().isEmpty() && interruptedSales(*m_service) == 0 && window.dialogs.openDialogs().isEmpty();
        };
        Found found;
        found.settled = runUntil(settledNow, 30'000);
        advance(2s); // what the settling started ends
        drain();
        if (road == SaleRoad::table) {
            const CartRef table = bh().getOrCreateCartForTable(kTable);
            found.tableLines = table ? table->items.size() : 0;
            const TempCartModel* held = m_service->tempCartBox()->find(BoxKey(kTable));
            found.tableHeld = held && !held->lines().isEmpty();
        }
        found.synced = synced().size();
        found.failed = failed().size();
        found.stock = storedStock(kItem).toDouble();
        found.receipts = int(printer->events.count(QStringLiteral("receipt")));
        found.paidOrders = m_service->restaurantOrderBox()->values().size();
        found.openCharges = cardChargeJournal::kept().size();
        found.openQrOrders = cardChargeJournal::keptQrOrders().size();
        found.owedReceipts = owedReceipts::all().size();
        found.interrupted = interruptedSales(*m_service);
        for (const QString& told : prompts->successes + toasts())
            found.toldOfPending = found.toldOfPending || told.startsWith(QStringLiteral("Өмнө тасалдсан борлуулалт"));
        return found;
    }
};

/// The restarted till, made in this process.
class RestartedTill final : public SaleKillSweepTill {
public:
    void TestBody() override {}
};

/// What this process serves both runs of a row: the back-office and the terminal link, and
/// the folder the two runs share.
class Hub {
public:
    Hub()
    {
        EXPECT_NE(office.start(), 0);
        EXPECT_NE(link.start(), 0);
        qputenv(TempAppDir::kChildFolderVariable, m_folder.path().toUtf8());
        qputenv(HttpFixture::kSharedBackofficeVariable, office.baseUrl().toString().toUtf8());
        qputenv(kLinkPortVariable, QByteArray::number(link.baseUrl().port()));
    }
    ~Hub()
    {
        qunsetenv(TempAppDir::kChildFolderVariable);
        qunsetenv(HttpFixture::kSharedBackofficeVariable);
        qunsetenv(kLinkPortVariable);
    }
    QList<fake::RecordedRequest> uploads() const { return office.requestsTo(QString::fromLatin1(TxnNotifier::kSyncPath)); }
    qsizetype charges() const { return link.serviceRequests(QStringLiteral("doSaleTransaction")).size(); }

    fake::FakeBackoffice office;
    fake::FakeTerminalLink link;

private:
    QTemporaryDir m_folder;
};

/// The upload record of a sync request.
Json uploadedRecord(const fake::RecordedRequest& request)
{
    const Json body = Json::parse(request.body.toStdString(), nullptr, false);
    return body.is_object() && body.contains("hdr") ? body["hdr"] : Json::object();
}

/// How the row's run is stopped.
enum class Stop {
    atStep, ///< the test build's hook ends the child at the step
    onWire, ///< the child is killed once the back-office has its upload; the answer never comes
};

struct Row {
    SaleRoad road;
    SaleStep step;
    /// The sale exists once both runs are done (false: the stop came before any sale).
    bool sold = true;
    /// The terminal's approval reached the store before the stop: the upload carries its
    /// references.
    bool approved = false;
    Stop stop = Stop::atStep;
    /// The paid order was written before the stop. (Stopped between the stock and the paid
    /// order, the sale goes without its paid-order record: the two are separate stores, and
    /// the paid order is not made again from the stored sale.)
    bool paidOrder = true;
};

std::string rowName(const Row& row)
{
    return (saleRoadName(row.road) + QStringLiteral(", stopped at ") + saleStepName(row.step)).toStdString();
}

} // namespace

TEST_F(SaleKillSweepTill, DISABLED_ChildPaysAndIsStopped)
{
    const std::optional<SaleRoad> road = roadNamed(qEnvironmentVariable(kRoadVariable));
    ASSERT_TRUE(road);
    pay(*road);
    std::puts("@DONE");
    std::fflush(stdout);
}

TEST(SaleKillSweepTest, ASaleStoppedAtAnyDurableStepOfItsRoadComesBackExactlyOnce)
{
    using S = SaleStep;
    using R = SaleRoad;
    const Row rows[] = {
        {R::cash, S::stockLowered, true, false, Stop::atStep, false},
        {R::cash, S::paidOrderStored},
        {R::cash, S::saleWritten},
        {R::cash, S::uploadSent, true, false, Stop::onWire},
        {R::cash, S::uploadAnswered},
        {R::cash, S::receiptPrinted},
        {R::cash, S::cartRemoved},

        {R::card, S::chargeKept, false},
        {R::card, S::approvalKept, true, true},
        {R::card, S::stockLowered, true, true, Stop::atStep, false},
        {R::card, S::paidOrderStored, true, true},
        {R::card, S::saleWritten, true, true},
        {R::card, S::uploadSent, true, true, Stop::onWire},
        {R::card, S::uploadAnswered, true, true},
        {R::card, S::receiptPrinted, true, true},
        {R::card, S::cartRemoved, true, true},

        // Not paid when the till stopped (its first status check is still pending): the order
        // is cancelled at the start, nothing is sold.
        {R::qpay, S::qrOrderKept, false},
        {R::qpay, S::stockLowered, true, false, Stop::atStep, false},
        {R::qpay, S::paidOrderStored},
        {R::qpay, S::saleWritten},
        {R::qpay, S::uploadSent, true, false, Stop::onWire},
        {R::qpay, S::uploadAnswered},
        {R::qpay, S::receiptPrinted},
        {R::qpay, S::cartRemoved},

        {R::table, S::cartKept, false},
        {R::table, S::stockLowered, true, false, Stop::atStep, false},
        {R::table, S::paidOrderStored},
        {R::table, S::tableFreed},
        {R::table, S::saleWritten},
        {R::table, S::uploadSent, true, false, Stop::onWire},
        {R::table, S::uploadAnswered},
        {R::table, S::receiptPrinted},
        {R::table, S::cartRemoved},
    };
    // Every named step of every road has its row: a new step is swept from the day it is named.
    for (SaleRoad road : saleRoads())
        for (SaleStep step : saleRoadSteps(road))
            EXPECT_TRUE(std::any_of(std::begin(rows), std::end(rows), [&](const Row& row) { return row.road == road && row.step == step; }))
                << "no row for " << rowName(Row{road, step});
    for (const Row& row : rows)
        EXPECT_TRUE(saleRoadSteps(row.road).contains(row.step)) << rowName(row) << " is not a step of its road";

    for (const Row& row : rows) {
        SCOPED_TRACE(rowName(row));
        Hub hub;
        const QString syncPath = QString::fromLatin1(TxnNotifier::kSyncPath);
        if (row.stop == Stop::onWire)
            hub.office.holdReplies(syncPath);

        QProcess paying;
        runOwnTest(paying, QLatin1String(kPayingChild));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(kRoadVariable), saleRoadName(row.road));
        if (row.stop == Stop::atStep)
            environment.insert(QLatin1String(kStopAtStepVariable), saleStepName(row.step));
        paying.setProcessEnvironment(environment);
        paying.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const KilledChild run = killWhen(
            paying, [&](const QByteArray&) { return row.stop == Stop::onWire && !hub.uploads().isEmpty(); }, {}, 90s);
        if (row.stop == Stop::atStep) {
            ASSERT_EQ(paying.exitStatus(), QProcess::NormalExit) << run.output.toStdString();
            ASSERT_EQ(paying.exitCode(), kStoppedAtStepExit) << "the child never reached the step: " << run.output.toStdString();
        } else {
            ASSERT_TRUE(run.reached && run.killed) << "the upload never reached the back-office: " << run.output.toStdString();
        }
        hub.office.releaseHeld(syncPath);
        const int printedBefore = int(taggedLines(run.output, "@PRINT ").count("receipt"));
        const bool terminalCharged = hub.charges() > 0;

        Found found;
        {
            RestartedTill restarted;
            found = restarted.restart(row.road, terminalCharged);
        }
        EXPECT_TRUE(found.settled) << "the restart left something open";
        const qsizetype sales = row.sold ? 1 : 0;
        EXPECT_EQ(found.synced, sales) << "the sale is stored once and accepted";
        EXPECT_EQ(found.failed, 0);
        EXPECT_EQ(found.stock, row.sold ? 9.0 : 10.0) << "the stock is lowered once";
        EXPECT_EQ(printedBefore + found.receipts, sales) << "printed before the stop " << printedBefore << ", after " << found.receipts;
        EXPECT_EQ(found.paidOrders, row.sold && row.paidOrder ? 1 : 0) << "the paid order is stored once";
        EXPECT_EQ(found.openCharges + found.openQrOrders + found.owedReceipts + found.interrupted, 0) << "the store is left sound";
        // Stopped with its upload pending, the sale went up at the start, and the cashier was told.
        const QList<SaleStep> steps = saleRoadSteps(row.road);
        const bool pending = steps.indexOf(row.step) >= steps.indexOf(SaleStep::stockLowered) &&
                             steps.indexOf(row.step) <= steps.indexOf(SaleStep::uploadSent);
        EXPECT_EQ(found.toldOfPending, pending);
        if (row.road == SaleRoad::card)
            EXPECT_EQ(hub.charges(), row.sold ? 1 : 0) << "the terminal is charged once";
        if (row.road == SaleRoad::table) {
            EXPECT_EQ(found.tableLines, row.sold ? 0 : 1) << "a paid table is free; an unpaid one keeps its order";
            EXPECT_EQ(found.tableHeld, !row.sold);
        }

        // The back-office knows one sale: every upload carries the same sale key, and a second
        // one only follows an upload whose answer was lost.
        const QList<fake::RecordedRequest> uploads = hub.uploads();
        QSet<std::string> keys;
        for (const fake::RecordedRequest& upload : uploads)
            keys.insert(uploadedRecord(upload).value("unique_bill_no", std::string()));
        EXPECT_EQ(keys.size(), sales);
        EXPECT_LE(uploads.size(), row.stop == Stop::onWire ? 2 : sales);
        if (row.road != SaleRoad::card || uploads.isEmpty())
            continue;
        for (const fake::RecordedRequest& upload : uploads) {
            // Resent or live, the card line is the charge's: its method, bank and references.
            const Json lines = uploadedRecord(upload).value("payment_lines", Json::array());
            ASSERT_EQ(lines.size(), 1u) << lines.dump();
            const Json& card = lines[0];
            EXPECT_FALSE(card.value("payment_method", std::string()).empty()) << card.dump();
            EXPECT_EQ(card.value("bank_id", std::string()), "04") << card.dump();
            if (row.approved) {
                for (const char* key : {"approval_code", "trace_no", "ref_no", "terminal_id", "masked_pan"})
                    EXPECT_FALSE(card.value(key, std::string()).empty()) << key << " in " << card.dump();
            }
        }
    }
}
