// The Pass and DiGi-Pay payments: the back-office's Pass order with its QR, its status checks
// and its cancel, and the terminal's Pass MPM without a ready card method.
#include "qr_fixture.h"

#include "backend/domain/payment_service.h"
#include "backend/settings/deployment_settings.h"
#include "fake_terminal_link.h"

using namespace zarv;
using namespace zarv::test;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

namespace {

// Drives the QR order flow from tile to stored sale against a fake backend. startOrder books a
// bank on the cart and waits until the order is being polled, orderStatus fixes what the next
// inquiries answer, and tick moves the time by one polling step. The tests then compare the
// requests sent, the payment state and the stored sales. An override holds until it is replaced or
// cleared, so a status has to be set before the tick that should see it. The two terminal tests
// leave these helpers aside and start mpm() directly, once with a terminal set up and once
// without.
const QString kOrderPath = QStringLiteral("/m25/pass_order/");
const QString kInquiryPath = QStringLiteral("/m25/pass_inquiry/");
const QString kCancelPath = QStringLiteral("/m25/pass_cancel/");

class MpmPaymentTest : public QrFixture {
protected:
    /// A cart of `price` booked on the Pass ("90") or DiGi-Pay ("80") tile and a Pass order of
    /// `amount` showing its QR.
    void startOrder(double price, bool pass, double amount)
    {
        cartOf(price);
        openDialog();
        ASSERT_NE(wrapper(), nullptr);
        BankListModel tile;
        tile.name = pass ? QStringLiteral("Pass") : QStringLiteral("DiGi-Pay");
        tile.mbBankNo = pass ? QStringLiteral("90") : QStringLiteral("80");
        tile.isSelected = true;
        // price is what the cart costs and what is booked on it, while amount is what the order
        // asks for. The tests here pass the same number for both.
        bh().setBankPaymentAmount(price);
        bh().setBankData(tile);
        // The order is started without waiting for its end, because the tests need control while
        // it is still being polled.
        startDetached(mpm->mpmOrder(amount), QStringLiteral("test mpm order"));
        // No inquiry has gone out when this returns: two ticks later the count is exactly 2. A
        // status set right after startOrder is therefore seen by the first poll.
        ASSERT_TRUE(settle([this] { return mpm->handler() && mpm->handler()->isMonitoring(); }));
    }
    void orderStatus(const char* status)
    {
        // The envelope always says ok and only ret.status varies, so "failed" here is a successful
        // inquiry about an order that failed, not a failed request.
        backend.overrideReply("POST", kInquiryPath,
                              fake::Reply::json(QByteArray::fromStdString(
                                  Json{{"status_code", "ok"}, {"ret", {{"order_id", "x"}, {"status", status}}}}.dump())));
    }
    // Counts since the last clearRequests(), not since the last step.
    int requests(const QString& path) const { return backend.requestsTo(path).size(); }
    void tick() { tickBy(2s, mpm->handler()); }
};

TEST_F(MpmPaymentTest, TheOrderCarriesTheAmountToTwoDecimalsAndItsIdIsTheQr)
{
    // The third decimal tells rounding from cutting: 1234.567 must be sent as 1234.57, where
    // cutting would give 1234.56.
    startOrder(1234.567, true, 1234.567);
    const QList<fake::RecordedRequest> orders = backend.requestsTo(kOrderPath);
    ASSERT_EQ(orders.size(), 1);
    // The whole body is compared, so an extra key in the order request fails as well.
    EXPECT_EQ(Json::parse(orders.first().body.toStdString()), Json::parse(R"({"hdr":{"amount":1234.57}})"));
    const QString orderId = mpm->handler()->orderId();
    EXPECT_TRUE(orderId.startsWith(QStringLiteral("PASS-"))) << orderId.toStdString();
    EXPECT_EQ(selected()->qrCode, orderId) << "a create reply without a QR key: the order id is the QR";
    EXPECT_EQ(mpm->handler()->providerName, QStringLiteral("Pass"));
    EXPECT_EQ(mpm->handler()->dialogQrText(), orderId);
}

TEST_F(MpmPaymentTest, FailedAndPendingKeepPollingAndPaidUploadsTheSaleOnce)
{
    struct Case {
        bool pass;
        QString provider;
    };
    // Both providers run in one fixture, so each round has to undo its own traces before the next
    // one starts.
    for (const Case& c : {Case{true, QStringLiteral("Pass")}, Case{false, QStringLiteral("DiGi-Pay")}}) {
        SCOPED_TRACE(c.provider.toStdString());
        // Stored sales pile up over the rounds, so the check is for one more than before and not
        // for a fixed number.
        const qsizetype before = synced().size();
        startOrder(8000, c.pass, 8000);
        EXPECT_EQ(mpm->handler()->providerName, c.provider);
        orderStatus("failed");
        tick();
        orderStatus("pending");
        tick();
        EXPECT_TRUE(mpm->handler()->isMonitoring()) << "a failed status does not end the order";
        EXPECT_EQ(requests(kInquiryPath), 2);
        backend.clearOverrides(); // the fake's order is paid now
        tick();
        ASSERT_TRUE(runUntil([this] { return paymentState() == PaymentState::complete; }));
        // Three ticks after the payment must add nothing: the inquiries stay at 3 (failed,
        // pending, paid), which shows that polling has ended.
        for (int i = 0; i < 3; ++i)
            tick();
        EXPECT_EQ(requests(kInquiryPath), 3);
        EXPECT_EQ(syncRequests(), 1);
        EXPECT_EQ(requests(kCancelPath), 0);
        const QList<TransactionSyncHiveModel> sales = synced();
        ASSERT_EQ(sales.size(), before + 1);
        // Searched by order id, because the list may still hold the sale of the previous provider.
        const auto sale = std::find_if(sales.cbegin(), sales.cend(), [&](const TransactionSyncHiveModel& s) {
            return s.description == mpm->handler()->orderId();
        });
        ASSERT_NE(sale, sales.cend());
        EXPECT_EQ(sale->cardPaid, 8000.0);
        EXPECT_EQ(sale->totalPaid, 8000.0);
        const Json sent = Json::parse(backend.requestsTo(QString::fromLatin1(kSyncPath)).first().body.toStdString());
        // Accepts the record under "hdr" or at the top level. The contains() check has to come
        // first, since operator[] on a const JSON object must not be given an absent key.
        const Json& record = sent.contains("hdr") ? sent["hdr"] : sent;
        bool tagged = false;
        // Both values must sit on the same line: "90" with PASS, or "80" with DIGIPAY. A match
        // spread over two lines does not count.
        for (const Json& line : record.value("payment_lines", Json::array()))
            tagged = tagged || (line.value("bank_id", Json()) == Json(c.pass ? "90" : "80")
                                && line.value("payment_method", Json()) == Json(c.pass ? "PASS" : "DIGIPAY"));
        EXPECT_TRUE(tagged) << record.value("payment_lines", Json()).dump();
        EXPECT_TRUE(cardChargeJournal::keptQrOrders().isEmpty()) << "the order is done once its sale is stored";

        for (DialogRoute* route : window.dialogs.openDialogs())
            route->close();
        drain();
        // Cleared after the drain, so requests sent by the closing dialogs go too. With the first
        // round's 3 inquiries left in, the next check for 2 would see 5.
        backend.clearRequests();
        cart().removeCart(selected());
        payment().leave(PaymentStateModel{});
        drain();
    }
}

TEST_F(MpmPaymentTest, ACancelRefusalShowsItsBodyAndReturnsToTheTypes)
{
    startOrder(8000, true, 8000);
    // Without this override the fake reports the order as paid at an inquiry, and the cancel would
    // no longer meet an open order.
    orderStatus("pending");
    backend.overrideReply("POST", kCancelPath,
                          fake::Reply::json(R"({"status_code":"error","msg":{"code":"400","body":"Захиалгыг цуцлах боломжгүй"}})"));
    mpm->handler()->cancel();
    // A refused cancel still ends the flow, so the cashier is not held on the QR.
    ASSERT_TRUE(settle([this] { return paymentState() == PaymentState::type; }));
    EXPECT_EQ(requests(kCancelPath), 1);
    EXPECT_TRUE(toasts().contains(QStringLiteral("Захиалгыг цуцлах боломжгүй")));
    EXPECT_TRUE(cardChargeJournal::keptQrOrders().isEmpty()) << "answered not paid: nothing is left to check";
    // The 8000 booked by startOrder must be taken back, or the cart would still count as paid by
    // bank. The QR check accepts both an absent and an empty code.
    EXPECT_EQ(selected()->bankPaymentAmount, 0.0);
    EXPECT_EQ(selected()->qrCode.value_or(QString()), QString());
    EXPECT_EQ(syncRequests(), 0);
}

TEST_F(MpmPaymentTest, TheTimeOutCancelsTheOrderWithoutAToast)
{
    startOrder(8000, false, 8000);
    orderStatus("pending");
    // 150 ticks of 2 seconds make 300 seconds, with each inquiry answered as pending.
    for (int i = 0; i < 150; ++i)
        tick();
    ASSERT_TRUE(settle([this] { return paymentState() == PaymentState::type; }));
    // The payment state alone cannot tell a time-out from a cancel, since both return to the
    // types; the outcome can.
    EXPECT_EQ(mpm->handler()->outcome(), QrPaymentHandler::Outcome::timedOut);
    EXPECT_EQ(requests(kCancelPath), 1);
    EXPECT_EQ(Json::parse(backend.requestsTo(kCancelPath).first().body.toStdString())["hdr"]["order_id"],
              mpm->handler()->orderId().toStdString());
    EXPECT_TRUE(toasts().isEmpty()) << toasts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(selected()->bankPaymentAmount, 0.0);
    EXPECT_EQ(selected()->qrCode.value_or(QString()), QString());
    EXPECT_TRUE(cardChargeJournal::keptQrOrders().isEmpty());
}

TEST_F(MpmPaymentTest, TerminalMpmUploadsTheApprovedSaleAsMpm)
{
    fake::FakeTerminalLink link;
    DeploymentSettings settings = DeploymentSettings::current();
    // The port is known only once the link has started, and the settings must carry it before the
    // payment begins. Only this field of the current settings is changed.
    settings.payments.terminalLinkPort = link.start();
    DeploymentSettings::setCurrent(settings);
    PaymentConfigModel config;
    config.terminal = TerminalModel{.terminal_id = QStringLiteral("13000123"), .trc = QStringLiteral("COM3")};
    runTaskOrThrow(PaymentService::instance()->updatePaymentConfig(config));

    cartOf(8000);
    openDialog();
    bh().setBankPaymentAmount(8000);
    // No bank tile is booked here: mpm() has the terminal take the payment, where mpmOrder() asks
    // the backend for an order.
    startDetached(mpm->mpm(8000), QStringLiteral("test mpm"));
    ASSERT_TRUE(runUntil([this] { return paymentState() == PaymentState::complete; }));
    EXPECT_EQ(link.serviceRequests(QStringLiteral("passMpmSaleQr")).size(), 1);
    EXPECT_EQ(syncRequests(), 1);
    const QList<TransactionSyncHiveModel> sales = synced();
    ASSERT_EQ(sales.size(), 1);
    // A terminal sale has no order id, so its description is this fixed text.
    EXPECT_EQ(sales.first().description, QStringLiteral("MPM_PAYMENT"));
    EXPECT_EQ(sales.first().totalPaid, 8000.0);
}

TEST_F(MpmPaymentTest, TerminalMpmWithoutAReadyCardMethodEndsInError)
{
    cartOf(8000);
    openDialog();
    // Neither a terminal nor a link was set up, which is the one difference that matters from the
    // test before.
    startDetached(mpm->mpm(8000), QStringLiteral("test mpm"));
    ASSERT_TRUE(runUntil([this] { return paymentState() == PaymentState::error; }));
    EXPECT_TRUE(model().errorText.has_value());
    EXPECT_EQ(syncRequests(), 0);
}

} // namespace
