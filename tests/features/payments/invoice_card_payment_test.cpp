// An invoice paid by card on the fake terminal-link program: the sale runs on the invoice's
// bridge cart without an upload, only an approved charge is registered with the ERP, and an
// approved charge whose registration is refused stays in the store for "Дахин бүртгэх".
#include "cash_fixture.h"

#include "backend/domain/payment_service.h"
#include "backend/settings/deployment_settings.h"
#include "features/payments/domain/invoice_payment.h"
#include "features/payments/domain/mpm_payment.h"
#include "features/payments/presentation/payment_dialog.h"
#include "foundation/store/hive_manager.h"
#include "features/payments/domain/terminal_transaction_base.h"
#include "support/run_task.h"

#include "fake_ippos.h"
#include "fake_terminal_link.h"

using namespace zarv;
using namespace zarv::test;

namespace {

using Json = nlohmann::ordered_json;
// Serves both as the filter in registrations() and as the path whose reply the refusal test
// overrides, so the two must stay the same string.
constexpr const char* kCardRegisterPath = "/m25_new/odoo_invoice_register_payment/";

// Connects the card flow to two loopback fakes. link records the sale requests and backend records
// the registrations, so a test can tell a charge that was asked for from one that was registered.
class InvoiceCardPaymentTest : public CashFixture {
protected:
    InvoiceCardPaymentTest()
    {
        // The fakes must be started first, because start() returns the port that goes into the
        // settings, and the settings are in place before the terminal is configured or the flow is
        // fetched.
        DeploymentSettings settings = DeploymentSettings::current();
        settings.payments.terminalLinkPort = link.start();
        settings.payments.ipposPort = ippos.start();
        DeploymentSettings::setCurrent(settings);
        PaymentConfigModel config;
        config.terminal = TerminalModel{.terminal_id = QStringLiteral("13000123"), .trc = QStringLiteral("COM3")};
        runTaskOrThrow(PaymentService::instance()->updatePaymentConfig(config));
        flow = installedInvoicePayment();
    }
    // The settings are shared by the whole process. The destructor body runs before the members
    // are destroyed, so the ports are dropped while both fakes still exist.
    ~InvoiceCardPaymentTest() override { DeploymentSettings::setCurrent(DeploymentSettings{}); }

    // Opens company 2's invoice 42 with no payment reference and with the five invoice and order
    // totals at zero, so residual is the one amount that varies. A failed ASSERT in here ends this
    // helper, not the test that called it.
    void openInvoice(double residual)
    {
        payment().initInvoicePayment(2, 42, QStringLiteral("Order S00042"), QStringLiteral("INV/2025/0042"), std::nullopt, residual,
                                     0, 0, 0, 0, 0);
        showPaymentDialog(scope, PaymentDialogLayout::centred, []() -> QCoro::Task<bool> { co_return true; });
        drain();
        DialogWindow::settle(window.dialogs.topDialog());
        drain();
        ASSERT_NE(wrapper(), nullptr);
    }
    // Starts the card payment without awaiting it and runs until the model reaches an end state.
    // Both complete and error stop the wait, so the caller has to check which one it got.
    void payByCard(double amount)
    {
        startDetached(flow->card(QPointer<QWidget>(wrapper()), amount), QStringLiteral("test invoice card"));
        ASSERT_TRUE(runUntil([this] {
            return model().paymentState == PaymentState::complete || model().paymentState == PaymentState::error;
        }));
    }
    // Counts the sale requests that reached the terminal, whatever the answer was: a declined sale
    // counts as one too.
    qsizetype linkSales() const { return link.serviceRequests(QStringLiteral("doSaleTransaction")).size(); }
    QList<Json> registrations() const
    {
        QList<Json> bodies;
        for (const fake::RecordedRequest& request : backend.requestsTo(QString::fromLatin1(kCardRegisterPath)))
            bodies.append(Json::parse(request.body.toStdString()));
        return bodies;
    }
    int uploads() const { return backend.requestsTo(QString::fromLatin1(kSyncPath)).size(); }

    fake::FakeTerminalLink link;
    fake::FakeIppos ippos;
    std::shared_ptr<InvoicePayment> flow;
};

TEST_F(InvoiceCardPaymentTest, ApprovedChargeIsRegisteredOnceWithoutAnUpload)
{
    struct Case {
        double amount;
        bool charged;
    };
    // The limit is the residual plus 0.01: 5000.02 and 0 are refused before the terminal is asked,
    // 5000.01 is charged. The charged case comes last, so its dialog needs no removal for a later
    // pass.
    for (const Case& c : {Case{5000.02, false}, Case{0, false}, Case{5000.01, true}}) {
        SCOPED_TRACE(testing::Message() << "card " << c.amount);
        openInvoice(5000);
        // The fake link keeps its count across the passes, so each pass compares with the count
        // taken just before its own payment.
        const qsizetype before = linkSales();
        payByCard(c.amount);
        EXPECT_EQ(model().paymentState, c.charged ? PaymentState::complete : PaymentState::error);
        EXPECT_EQ(linkSales(), before + (c.charged ? 1 : 0));
        if (!c.charged) {
            // The dialog of a refused payment is removed by hand, so that the next openInvoice()
            // does not find it.
            for (DialogRoute* route : window.dialogs.openDialogs())
                delete route;
            drain();
        }
    }
    EXPECT_TRUE(toasts().contains(QStringLiteral("Нэхэмжлэхийн дүн хэтэрсэн. Дээд: 5000.00₮"))) << toasts().join(" | ").toStdString();
    EXPECT_TRUE(toasts().contains(QStringLiteral("Төлбөрийн дүн 0-ээс их байх ёстой")));
    EXPECT_EQ(uploads(), 0) << "the bridge cart is not uploaded";
    const QList<Json> sent = registrations();
    // Three attempts were made, so one registration means that both refused amounts stopped before
    // the ERP.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first()["params"]["amount"], 5000.01);
    EXPECT_EQ(sent.first()["params"]["memo"], "[CARD] Order S00042");
    ASSERT_EQ(synced().size(), 1);
    EXPECT_EQ(synced().first().cardPaid, 5000.01);
    EXPECT_EQ(synced().first().cashPaid, 0.0);
    EXPECT_EQ(cart().selectedCart(), nullptr) << "the bridge cart is never listed";
    EXPECT_FALSE(storedPendingInvoicePayment());
}

TEST_F(InvoiceCardPaymentTest, DeclinedChargeRegistersNothing)
{
    link.script(QStringLiteral("doSaleTransaction"), fake::TerminalOutcome::decline);
    openInvoice(5000);
    payByCard(2000);
    EXPECT_EQ(model().paymentState, PaymentState::error);
    // The one request shows that the error came from the terminal's decline and not from the
    // amount check, which would have sent nothing.
    EXPECT_EQ(linkSales(), 1);
    EXPECT_TRUE(registrations().isEmpty());
    EXPECT_FALSE(storedPendingInvoicePayment());
    EXPECT_TRUE(synced().isEmpty());
}

TEST_F(InvoiceCardPaymentTest, ApprovedButRefusedIsKeptWithItsReferencesAndRegisteredAgain)
{
    // The envelope says ok while ret.success is false. Code that looked at status_code alone would
    // take this refusal for a registration.
    const Json refusal{{"status_code", "ok"}, {"ret", {{"success", false}, {"error_message_mn", "Нэхэмжлэх түгжигдсэн"}}}};
    backend.overrideReply("POST", QString::fromLatin1(kCardRegisterPath), fake::Reply::json(QByteArray::fromStdString(refusal.dump())));
    openInvoice(5000);
    payByCard(2000);
    ASSERT_EQ(model().paymentState, PaymentState::error);
    // The ERP's reason is wrapped in a text that also says the money was received, unlike a
    // refusal of a payment that was not collected.
    EXPECT_EQ(model().errorText, moneyReceivedNotRegisteredText(QStringLiteral("Нэхэмжлэх түгжигдсэн")));
    const std::optional<PendingInvoicePayment> kept = storedPendingInvoicePayment();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->method, QStringLiteral("card"));
    EXPECT_EQ(kept->amount, 2000.0);
    EXPECT_FALSE(kept->references.empty()) << "the terminal's answer is kept with the payment";

    // No second charge may replace the kept one.
    for (DialogRoute* route : window.dialogs.openDialogs())
        delete route;
    drain();
    openInvoice(5000);
    payByCard(1000);
    // The new payment of 1000 stops at the kept one: the terminal still has one sale request, and
    // the stored amount is still 2000.
    EXPECT_EQ(model().errorText, pendingRegistrationFirstText());
    EXPECT_EQ(linkSales(), 1);
    EXPECT_EQ(storedPendingInvoicePayment()->amount, 2000.0);

    // The refusal stays in force until it is cleared, so this must come before registerAgain(),
    // which takes no amount and works from the stored payment.
    backend.clearOverrides();
    startDetached(flow->registerAgain(), QStringLiteral("test register again"));
    ASSERT_TRUE(runUntil([this] { return model().paymentState == PaymentState::complete; }));
    EXPECT_EQ(linkSales(), 1) << "no second charge";
    // The refused registration and the accepted one. The local sale list gets a single entry,
    // because the refusal listed nothing.
    EXPECT_EQ(registrations().size(), 2);
    EXPECT_FALSE(storedPendingInvoicePayment());
    ASSERT_EQ(synced().size(), 1);
    EXPECT_EQ(synced().first().cardPaid, 2000.0);
}

TEST_F(InvoiceCardPaymentTest, ALostTerminalAnswerIsKeptAndSettledBeforeTheInvoiceIsPaidOrRegisteredAgain)
{
    storeManager();
    MpmPayment mpm(payment());
    // Gives the local MPM flow the same last step as the card flow, so a lost terminal MPM is kept
    // in the same store and settled by whichever method is tried next.
    mpm.setInvoiceStep([this](QString method, std::optional<double> amount) { return flow->invoiceStep(std::move(method), amount); });
    // What the cashier does after the lost answer. Each choice has to settle the kept payment
    // before it does anything of its own.
    enum class Next { cardAgain, cash, registerAgain };
    struct Case {
        const char* name;
        const char* service;
        Next next;
        bool taken;
        const char* memo; // the one registration, or none
    } const cases[] = {
        {"card lost, card again, taken: registered as the card payment", "doSaleTransaction", Next::cardAgain, true, "[CARD] Order S00042"},
        {"terminal MPM lost, cash, taken: registered as MPM, no cash", "passMpmSaleQr", Next::cash, true, "[MPM] Order S00042"},
        {"card lost, register again, not taken: forgotten", "doSaleTransaction", Next::registerAgain, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearRequests();
        // Both services go back to approve first and the lost one is scripted after that. In the
        // reverse order the approve would replace the socketClosed outcome.
        link.script(QStringLiteral("doSaleTransaction"), fake::TerminalOutcome::approve);
        link.script(QStringLiteral("passMpmSaleQr"), fake::TerminalOutcome::approve);
        link.script(QString::fromLatin1(c.service), fake::TerminalOutcome::socketClosed);
        openInvoice(5000);
        // mpm(0) carries no amount of its own, so the MPM pass takes its 2000 from here; the card
        // call passes 2000 itself.
        payment().setInvoiceEnteredAmount(2000);
        if (c.next == Next::cash)
            startDetached(mpm.mpm(0), QStringLiteral("test invoice mpm"));
        else
            startDetached(flow->card(QPointer<QWidget>(wrapper()), 2000), QStringLiteral("test invoice card"));
        ASSERT_TRUE(runUntil([this] { return model().paymentState == PaymentState::error; }));
        EXPECT_EQ(model().errorText, cardReplyLostMessage());
        EXPECT_TRUE(registrations().isEmpty()) << "nothing is registered that may not have been taken";
        const std::optional<PendingInvoicePayment> kept = storedPendingInvoicePayment();
        ASSERT_TRUE(kept) << "the payment the terminal may have taken is kept";
        // Marks a payment whose charge is itself in doubt, which differs from an approved charge
        // that the ERP refused.
        EXPECT_TRUE(kept->chargeUnconfirmed);
        EXPECT_EQ(kept->amount, 2000.0);
        EXPECT_TRUE(flow->canRegisterAgain());

        for (DialogRoute* route : window.dialogs.openDialogs())
            delete route;
        drain();
        openInvoice(5000);
        // Adds up both terminal services, since a repeated charge could go out through either of
        // them.
        const auto terminalPayments = [this] {
            return linkSales() + link.serviceRequests(QStringLiteral("passMpmSaleQr")).size();
        };
        const qsizetype charges = terminalPayments();
        switch (c.next) {
        case Next::cardAgain:
            // The second attempt asks for 1000, yet the registration expected below is 2000. The
            // difference shows that the kept payment is settled and the new amount is not used.
            startDetached(flow->card(QPointer<QWidget>(wrapper()), 1000), QStringLiteral("test invoice card again"));
            break;
        case Next::cash:
            startDetached(flow->cash(QPointer<QWidget>(wrapper()), 1000), QStringLiteral("test invoice cash"));
            break;
        case Next::registerAgain:
            startDetached(flow->registerAgain(), QStringLiteral("test register again"));
            break;
        }
        // Tells the flow whether the customer was charged. With taken true the kept payment is
        // registered and the state ends in complete; with false it is dropped and the dialog
        // returns to the type page.
        answerLostReply(c.taken);
        authorise();
        ASSERT_TRUE(runUntil([&] { return model().paymentState == (c.taken ? PaymentState::complete : PaymentState::type); }))
            << model().errorText.value_or(QString()).toStdString();
        EXPECT_EQ(terminalPayments(), charges) << "the terminal is not asked again";
        const QList<Json> sent = registrations();
        // backend.clearRequests() at the top of the pass makes this the count for this case alone.
        ASSERT_EQ(sent.size(), c.memo ? 1 : 0);
        if (c.memo) {
            EXPECT_EQ(sent.first()["params"]["amount"], 2000.0);
            EXPECT_EQ(sent.first()["params"]["memo"], c.memo);
        }
        // Holds for both answers: a registered payment and one that was not taken both leave the
        // store empty.
        EXPECT_FALSE(storedPendingInvoicePayment());
        for (DialogRoute* route : window.dialogs.openDialogs())
            delete route;
        drain();
    }
}

} // namespace

namespace {

// Adds the MPM flow to the card fixture, so both methods share one terminal, one store and one
// registration step.
class InvoiceMpmPaymentTest : public InvoiceCardPaymentTest {
protected:
    InvoiceMpmPaymentTest()
    {
        mpm->setInvoiceStep([this](QString method, std::optional<double> amount) {
            return flow->invoiceStep(std::move(method), amount);
        });
    }
    // Built after the base constructor, which has already set flow, and before this class's
    // constructor body, which needs mpm to exist.
    std::shared_ptr<MpmPayment> mpm = std::make_shared<MpmPayment>(payment());
};

TEST_F(InvoiceMpmPaymentTest, TerminalMpmTakesTheEnteredAmountBeforeItIsRegistered)
{
    openInvoice(5000);
    // The entered amount is what gets collected: mpm(0) still ends in a registration of 1500, not
    // 0 and not the residual of 5000.
    payment().setInvoiceEnteredAmount(1500);
    startDetached(mpm->mpm(0), QStringLiteral("test invoice mpm"));
    ASSERT_TRUE(runUntil([this] { return model().paymentState == PaymentState::complete; }))
        << model().errorText.value_or(QString()).toStdString();
    const QList<fake::RecordedRequest> taken = link.serviceRequests(QStringLiteral("passMpmSaleQr"));
    ASSERT_EQ(taken.size(), 1) << "the terminal collects first";
    const QList<Json> sent = registrations();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first()["params"]["amount"], 1500.0);
    EXPECT_EQ(sent.first()["params"]["memo"], "[MPM] Order S00042");
    ASSERT_EQ(synced().size(), 1);
    EXPECT_EQ(synced().first().totalPaid, 1500.0);
}

TEST_F(InvoiceMpmPaymentTest, RefusedTerminalMpmRegistersNothing)
{
    // The decline arrives before any money is taken, so the flow has nothing to keep and nothing
    // to offer for registration later.
    link.script(QStringLiteral("passMpmSaleQr"), fake::TerminalOutcome::decline);
    openInvoice(5000);
    startDetached(mpm->mpm(0), QStringLiteral("test invoice mpm"));
    ASSERT_TRUE(runUntil([this] { return model().paymentState == PaymentState::error; }));
    EXPECT_TRUE(registrations().isEmpty()) << "nothing registered that was not taken";
    EXPECT_TRUE(synced().isEmpty());
    EXPECT_FALSE(storedPendingInvoicePayment());
}

} // namespace
