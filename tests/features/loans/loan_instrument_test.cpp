// Taking the money of a loan close: the card references, the card channel, the refusals, the
// Pass code read from a scanner reaching the terminal, and the Pass order paths.
#include "loans_fixture.h"

#include "backend/domain/payment_service.h"
#include "backend/settings/deployment_settings.h"
#include "features/loans/domain/pass_qr_monitor.h"
#include "features/loans/presentation/pass_code_dialog.h"

#include "fake_terminal_link.h"

#include <QLineEdit>

using namespace zarv;
using namespace zarv::test;
using Json = nlohmann::ordered_json;

namespace {

// Builds a bank entry that is usable by default: selected and with its device connected. The
// number is stored as given, spaces included, which lets a test check trimming.
BankListModel bank(const char* number, bool selected = true, bool connected = true)
{
    BankListModel b;
    b.mbBankNo = QString::fromLatin1(number);
    b.isSelected = selected;
    b.IsDeviceConnected = connected;
    return b;
}

} // namespace

TEST(LoanInstrumentRules, NormalizeCardInfoKeepsTheTerminalReferencesOnly)
{
    // Expected values are ordered_json, whose comparison takes key order into account, so a row
    // fails if the right keys come out in another sequence. In the second row rrn is null, so
    // ref_no is taken from the input's own "RF", and bank_mb_code "05" becomes terminal_bank_id,
    // which is placed first although it came last. Data with no known key gives no value at all,
    // not an object holding just the bank name.
    const struct {
        const char* name;
        std::optional<Json> data;
        std::optional<Json> metadata;
        std::optional<Json> expected;
    } cases[] = {
        {"the terminal's response object",
         Json{{"response", {{"rrn", "R1"}, {"auth_code", "A1"}, {"terminal_id", "T1"}}}},
         std::nullopt,
         Json{{"terminal_id", "T1"}, {"ref_no", "R1"}, {"approval_code", "A1"}, {"terminal_bank_name", "khanbank"}}},
        {"fallback keys and every key in order",
         Json{{"db_ref_no", "D"}, {"approval_code", "AP"}, {"ref_no", "RF"}, {"rrn", nullptr}, {"trace_no", "9"}, {"bank_mb_code", "05"}},
         std::nullopt,
         Json{{"terminal_bank_id", "05"}, {"trace_no", "9"}, {"ref_no", "RF"}, {"db_ref_no", "D"}, {"approval_code", "AP"},
              {"terminal_bank_name", "khanbank"}}},
        {"none of the keys", Json{{"status", "ok"}}, std::nullopt, std::nullopt},
        {"empty data falls back to the metadata", Json::object(), Json{{"rrn", "M1"}},
         Json{{"ref_no", "M1"}, {"terminal_bank_name", "khanbank"}}},
        {"nothing at all", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoanInstrumentService::normalizeCardInfo(c.data, c.metadata), c.expected);
    }
}

TEST(LoanInstrumentRules, TheCardChannelPrefersBank05AndNeedsASelectedConnectedDevice)
{
    using Option = std::optional<PaymentOption>;
    EXPECT_EQ(LoanInstrumentService::resolveCardOption({bank("15"), bank(" 05 ")}), Option(PaymentOption::goConnection));
    EXPECT_EQ(LoanInstrumentService::resolveCardOption({bank("15"), bank("05", true, false)}), Option(PaymentOption::ippos));
    EXPECT_EQ(LoanInstrumentService::resolveCardOption({bank("05", false, true), bank("15", true, false)}), Option());
    EXPECT_EQ(LoanInstrumentService::resolveCardOption({}), Option());

    // The bridge cart lets a loan payment travel through the card flow as if it were a sale. It
    // has no items, so its total, bank and paid amounts must all be given the sum itself, here
    // 4500, and its id and bill number are derived from the reference passed in.
    const CartState bridge = LoanInstrumentService::buildBridgeCart(QStringLiteral("customer_C1"), 4500);
    EXPECT_EQ(bridge.id, QStringLiteral("invoice_loan_customer_C1"));
    EXPECT_EQ(bridge.billNo, QStringLiteral("LOANcustomer_C1"));
    EXPECT_TRUE(bridge.items.isEmpty());
    EXPECT_EQ(bridge.totalAmount, 4500);
    EXPECT_EQ(bridge.bankPaymentAmount, 4500);
    EXPECT_EQ(bridge.paidAmount, 4500);
    EXPECT_FALSE(bridge.metadata);
}

// Fixture that points the payment settings at a fake terminal and collects money through the real
// service, so tests can compare the result with what the terminal and the back-office received.
class LoanInstrumentTest : public LoansFixture {
protected:
    LoanInstrumentTest()
    {
        // Only the port is changed on a copy of the current settings. The link has to be started
        // here because start() returns the port that the settings need.
        DeploymentSettings settings = DeploymentSettings::current();
        settings.payments.terminalLinkPort = link.start();
        DeploymentSettings::setCurrent(settings);
        PaymentConfigModel config;
        config.terminal = TerminalModel{.terminal_id = QStringLiteral("13000123"), .trc = QStringLiteral("COM3")};
        // The configuration must be stored before a test collects anything, so the task is run to
        // its end here and a failure throws out of the constructor.
        runTaskOrThrow(PaymentService::instance()->updatePaymentConfig(config));
        view = kit.place(new QWidget, QSize(200, 100));
    }
    // The settings are global to the process; restoring the defaults keeps later tests from using
    // the port of a link that is gone.
    ~LoanInstrumentTest() override { DeploymentSettings::setCurrent(DeploymentSettings{}); }

    // Runs one collection to its end and returns the result. The service is a local, which works
    // because runWithClock does not return before the task is finished. By default the single bank
    // is 05, the one that leads to the terminal connection.
    LoanInstrumentResult collect(LoanPaymentMethod method, double amount, QString passValue = QString(),
                                 QList<BankListModel> banks = {bank("05")})
    {
        LoanInstrumentService service;
        return runWithClock(service.collect(banks, view, QStringLiteral("L1"), method, passValue, amount));
    }

    fake::FakeTerminalLink link;
    // A QPointer turns null when the widget is destroyed, so code still waiting on the view can
    // notice that it has gone.
    QPointer<QWidget> view;
};

// An amount of 0 is accepted for cash and account, which collect nothing here, but refused for
// card and pass. The empty request list at the end shows that the refusal comes before the
// terminal is contacted.
TEST_F(LoanInstrumentTest, CashAndAccountNeedNothingWhileCardAndPassNeedAnAmount)
{
    EXPECT_EQ(collect(LoanPaymentMethod::cash, 0), LoanInstrumentResult::paid());
    EXPECT_EQ(collect(LoanPaymentMethod::account, 0), LoanInstrumentResult::paid());
    for (LoanPaymentMethod method : {LoanPaymentMethod::card, LoanPaymentMethod::pass}) {
        SCOPED_TRACE(nameOf(method).toStdString());
        EXPECT_EQ(collect(method, 0, QStringLiteral("CPM")).message, QStringLiteral("Төлөх дүн 0-ээс их байх ёстой"));
    }
    EXPECT_TRUE(link.requests().isEmpty());
}

TEST_F(LoanInstrumentTest, ACardSaleOnTheTerminalBringsItsReferencesAndUploadsNoSale)
{
    const LoanInstrumentResult result = collect(LoanPaymentMethod::card, 45000);
    ASSERT_TRUE(result.success) << result.message.value_or(QString()).toStdString();
    ASSERT_TRUE(result.cardInfo);
    EXPECT_TRUE(result.cardInfo->contains("ref_no"));
    EXPECT_TRUE(result.cardInfo->contains("approval_code"));
    EXPECT_EQ((*result.cardInfo)["terminal_bank_name"], "khanbank");
    EXPECT_EQ(link.serviceRequests(QStringLiteral("doSaleTransaction")).size(), 1);
    EXPECT_TRUE(backend.requestsTo(QString::fromLatin1(kSyncPath)).isEmpty()) << "a bridge cart uploads no sale";

    // From here the terminal declines the sale. That must come back as a failure with a message
    // and not as a cancellation, which is a separate outcome in the result.
    link.script(QStringLiteral("doSaleTransaction"), fake::TerminalOutcome::decline);
    const LoanInstrumentResult declined = collect(LoanPaymentMethod::card, 45000);
    EXPECT_FALSE(declined.success);
    EXPECT_FALSE(declined.cancelled);
    EXPECT_FALSE(declined.message.value_or(QString()).isEmpty());
}

TEST_F(LoanInstrumentTest, TheScannedPassCodeCompletesAtEighteenAndReachesTheTerminal)
{
    // Puts the real code dialog behind the port, and does so before the service is created, so it
    // is in place however early the service reads it.
    LoanInstrumentService::defaultPorts().askCpmCode = [](QPointer<QWidget> context) { return PassCodeDialog::ask(context); };
    LoanInstrumentService service;
    std::optional<LoanInstrumentResult> result;
    // Starts the collection without waiting for it, so the test can type while it is pending;
    // result stays empty until it ends. The service and result are declared before running and so
    // outlive it.
    auto running = keepResult(service.collect({bank("05")}, view, QStringLiteral("L1"), LoanPaymentMethod::pass, QStringLiteral("CPM"), 9000),
                              result);
    ASSERT_TRUE(QTest::qWaitFor([&] { return kit.dialogs.topDialog() && kit.dialogs.topDialog()->findChild<PassCodeDialog*>(); }, 5000));
    DialogRoute* dialog = kit.dialogs.topDialog();
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("passCodeField"));
    ASSERT_NE(field, nullptr);
    const QString code = QStringLiteral("281234567890123456");
    // Types the first 17 of the 18 characters; the single key sent later adds the last one. No
    // Enter is sent, so the length alone has to complete the dialog.
    QTest::keyClicks(field, code.left(17));
    drain();
    EXPECT_TRUE(dialog->isOpen()) << "17 characters keep the dialog open";
    EXPECT_FALSE(result);
    QTest::keyClicks(field, code.right(1));
    ASSERT_TRUE(runUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->success) << result->message.value_or(QString()).toStdString();
    const QList<fake::RecordedRequest> cpm = link.serviceRequests(QStringLiteral("passCpmSale"));
    ASSERT_EQ(cpm.size(), 1);
    // The terminal must receive the code unchanged, as the payment token of exactly one sale.
    EXPECT_EQ(fake::FakeTerminalLink::bodyOf(cpm.first())["service_params"]["payment_token"], code.toStdString());
}

TEST_F(LoanInstrumentTest, PassOnTheIpposBridgeNeverReportsAPayment)
{
    // With bank 15 as the only device the channel resolves to ippos. Both modes must then end as
    // plain failures, so a caller cannot close the loan on them.
    const QList<BankListModel> ippos{bank("15")};
    for (const char* mode : {"MPM_1", "CPM"}) {
        SCOPED_TRACE(mode);
        // Answers at once with a full code of 18 characters, so the CPM run is not held up by a
        // dialog and the refusal cannot be blamed on a missing code.
        LoanInstrumentService::defaultPorts().askCpmCode = [](QPointer<QWidget>) -> QCoro::Task<std::optional<QString>> {
            co_return QStringLiteral("281234567890123456");
        };
        const LoanInstrumentResult result = collect(LoanPaymentMethod::pass, 9000, QString::fromLatin1(mode), ippos);
        EXPECT_FALSE(result.success);
        EXPECT_FALSE(result.cancelled);
    }
}

TEST_F(LoanInstrumentTest, PassOrdersByQr)
{
    int monitors = 0;
    PassQrOutcome answer = PassQrOutcome::paid;
    // Stands in for the QR window: it runs one status check, then ends with whatever answer
    // currently holds. Both locals are captured by reference, so the blocks below steer it by
    // assigning answer, and it must not be called after this test returns.
    LoanInstrumentService::defaultPorts().monitorPassQr = [&](QPointer<QWidget>, QString orderId, QString qrText, auto check,
                                                              auto cancel) -> QCoro::Task<PassQrOutcome> {
        ++monitors;
        EXPECT_FALSE(orderId.isEmpty());
        EXPECT_EQ(qrText, orderId) << "without a QR text the order id is shown";
        const std::optional<bool> paid = co_await check();
        EXPECT_EQ(paid, std::optional<bool>(true)) << "the seeded inquiry answers paid";
        // Cancelling the order is the monitor's task, through the callback it was given. The
        // single pass_cancel request counted below shows that the service does not send a second
        // one on its own.
        if (answer == PassQrOutcome::cancelled)
            co_await cancel();
        co_return answer;
    };
    {
        SCOPED_TRACE("an unknown mode takes the order path");
        const LoanInstrumentResult paid = collect(LoanPaymentMethod::pass, 9000, QString());
        EXPECT_TRUE(paid.success);
        EXPECT_TRUE(paid.passOrderId);
        EXPECT_EQ(fake::hdrOf(backend.requestsTo(QStringLiteral("/m25/pass_order/")).first())["amount"], 9000.0);
    }
    {
        SCOPED_TRACE("left by the cashier");
        answer = PassQrOutcome::cancelled;
        const LoanInstrumentResult left = collect(LoanPaymentMethod::pass, 9000, QStringLiteral("MPM_2"));
        EXPECT_TRUE(left.cancelled);
        EXPECT_EQ(backend.requestsTo(QStringLiteral("/m25/pass_cancel/")).size(), 1);
    }
    {
        SCOPED_TRACE("timed out");
        answer = PassQrOutcome::timedOut;
        EXPECT_EQ(collect(LoanPaymentMethod::pass, 9000, QStringLiteral("MPM_2")).message, QStringLiteral("Төлбөрийн хугацаа дууслаа"));
    }
    {
        SCOPED_TRACE("an order without an id");
        // The reply succeeds but carries only a status. Without an order id there is nothing to
        // show or to inquire about, so collection ends with its own message and the monitor count
        // stays as it was.
        backend.overrideReply("POST", QStringLiteral("/m25/pass_order/"), fake::okReply(Json{{"status", "pending"}}), 1);
        const int before = monitors;
        EXPECT_EQ(collect(LoanPaymentMethod::pass, 9000, QStringLiteral("MPM_2")).message, QStringLiteral("Pass захиалгын дугаар ирсэнгүй"));
        EXPECT_EQ(monitors, before) << "no QR is shown";
    }
}

TEST_F(LoanInstrumentTest, APassQrLeftByItsScreenStillEndsAndCancelsTheOrderAfterALastCheck)
{
    // Uses the real monitor, unlike the previous test, because its behaviour on losing its screen
    // is what is being checked.
    LoanInstrumentService::defaultPorts().monitorPassQr = passQrMonitor();
    // The seeded inquiry answers paid, which would end the wait at once; a pending reply keeps the
    // monitor polling until the screen is deleted.
    backend.overrideReply("POST", QStringLiteral("/m25/pass_inquiry/"), fake::okReply(Json{{"status", "pending"}}));
    auto* screen = kit.place(new QWidget, QSize(300, 200));
    LoanInstrumentService service;
    std::optional<LoanInstrumentResult> result;
    // The bank list is empty because the order path needs no card device.
    auto running = keepResult(service.collect({}, screen, QStringLiteral("L1"), LoanPaymentMethod::pass, QStringLiteral("MPM_2"), 9000), result);
    ASSERT_TRUE(runUntil([&] { return !backend.requestsTo(QStringLiteral("/m25/pass_inquiry/")).isEmpty(); }));
    // Counted immediately before the delete, with no event processing in between, so a higher
    // count afterwards can only come from a check made once the screen was gone.
    const qsizetype checksBefore = backend.requestsTo(QStringLiteral("/m25/pass_inquiry/")).size();
    // Destroys the screen while collect is still suspended. The monitor must then make its last
    // check, which still says pending, cancel the order once and let collect finish as cancelled.
    delete screen;
    ASSERT_TRUE(runUntil([&] { return result.has_value(); })) << "collect completes when its screen is gone";
    EXPECT_TRUE(result->cancelled);
    EXPECT_FALSE(result->success);
    EXPECT_GT(backend.requestsTo(QStringLiteral("/m25/pass_inquiry/")).size(), checksBefore) << "a last status check";
    EXPECT_EQ(backend.requestsTo(QStringLiteral("/m25/pass_cancel/")).size(), 1);
}
