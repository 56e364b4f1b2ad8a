// What the cashier is shown when a payment connector fails: the card terminal-link program,
// the IPPOS bridge and the QPay service (on the fake back-office), each answering every kind
// of failure it can, through the real card and QPay payments with the payment dialog open.
// The sentence shown is Mongolian (the outside text goes to the log) and shown once: on the
// payment's error page or in a toast, never both, never twice.
#include "qr_fixture.h"

#include "backend/domain/payment_service.h"
#include "backend/settings/deployment_settings.h"
#include "features/payments/domain/card_payment.h"
#include "foundation/log/shown_failure.h"

#include "fake_ippos.h"
#include "fake_terminal_link.h"

#include <QLabel>

#include <set>

using namespace zarv;
using namespace zarv::test;
using namespace std::chrono_literals;

namespace {

using Json = nlohmann::ordered_json;

/// The connectors a payment reaches, and the payment option each one is.
enum class Connector { terminalLink, ippos, qpay };
// The switch has no default, so a compiler can warn when a connector is added without its option.
// The return after it is reached just by a value outside the enum.
constexpr PaymentOption optionOf(Connector connector)
{
    switch (connector) {
    case Connector::terminalLink: return PaymentOption::goConnection;
    case Connector::ippos: return PaymentOption::ippos;
    case Connector::qpay: return PaymentOption::qpay;
    }
    return PaymentOption::android;
}

enum class FailureKind { declined, refusedWithMessage, noMessage, notJson, html, timeOut, connectionRefused };
// An enum cannot be walked in C++, so the coverage test loops over this array. A new kind must be
// listed here as well as in the enum to be checked.
constexpr FailureKind kFailures[] = {FailureKind::declined, FailureKind::refusedWithMessage, FailureKind::noMessage, FailureKind::notJson,
                                 FailureKind::html,     FailureKind::timeOut,            FailureKind::connectionRefused};

struct Case {
    const char* name;
    Connector connector;
    FailureKind failure;
};

// The rows run one after another on the same fixture, so a row must not depend on what an earlier
// one left. The name appears in the trace of a failing check.
const Case kCases[] = {
    {"link declines", Connector::terminalLink, FailureKind::declined},
    {"link refuses with a message", Connector::terminalLink, FailureKind::refusedWithMessage},
    {"link answers 500 without a message", Connector::terminalLink, FailureKind::noMessage},
    {"link answers a text that is not JSON", Connector::terminalLink, FailureKind::notJson},
    {"link answers an HTML 502", Connector::terminalLink, FailureKind::html},
    {"link never answers", Connector::terminalLink, FailureKind::timeOut},
    {"no terminal listens", Connector::terminalLink, FailureKind::connectionRefused},
    {"IPPOS declines", Connector::ippos, FailureKind::declined},
    {"QPay refuses with a message", Connector::qpay, FailureKind::refusedWithMessage},
    {"QPay answers 500 without a message", Connector::qpay, FailureKind::noMessage},
    {"QPay answers a text that is not JSON", Connector::qpay, FailureKind::notJson},
    {"QPay answers an HTML 502", Connector::qpay, FailureKind::html},
    {"QPay never answers", Connector::qpay, FailureKind::timeOut},
    {"no QPay service listens", Connector::qpay, FailureKind::connectionRefused},
};

/// The pairs without a row, each with why.
struct NotApplicable {
    Connector connector;
    FailureKind failure;
    const char* why;
};
// Three connectors and seven failures make 21 pairs: 14 are rows above and 7 are listed here. A
// pair belongs in exactly one of the two tables.
const NotApplicable kNotApplicable[] = {
    {Connector::ippos, FailureKind::refusedWithMessage, "the bridge answers every refusal with its code and description"},
    {Connector::ippos, FailureKind::noMessage, "the fake bridge has no answer without a description"},
    {Connector::ippos, FailureKind::notJson, "the fake bridge has no such answer; the bridge's reply is read as IPPOS data"},
    {Connector::ippos, FailureKind::html, "the fake bridge has no such answer"},
    {Connector::ippos, FailureKind::timeOut, "the fake bridge has no such answer"},
    {Connector::ippos, FailureKind::connectionRefused, "with neither bridge up the sale finds no card method: the row "
                                                   "\"no terminal listens\""},
    {Connector::qpay, FailureKind::declined, "a QR invoice is not declined; the service refuses to make it"},
};

class ConnectorFailureTest : public QrFixture {
protected:
    ConnectorFailureTest()
    {
        PaymentConfigModel config;
        config.terminal = TerminalModel{.terminal_id = QStringLiteral("13000123"), .trc = QStringLiteral("COM3")};
        runTaskOrThrow(PaymentService::instance()->updatePaymentConfig(config));
        card = std::make_unique<CardPayment>(payment());
        // The addresses set up so far are kept as the starting point for each case, before any
        // port is changed.
        m_addresses = DeploymentSettings::current();
        m_linkPort = link.start();
        m_ipposPort = ippos.start();
    }
    ~ConnectorFailureTest() override
    {
        card.reset();
        // The deployment settings are shared by the process, so they go back to their defaults.
        // Otherwise later tests would still look for the fakes on ports that are gone.
        DeploymentSettings::setCurrent(DeploymentSettings{});
    }

    /// The connectors answer as `c` asks: the failing one fails, the card method before it
    /// is down, everything else as usual.
    void arrange(const Case& c)
    {
        // Each case changes a fresh copy, so a port moved for one row does not carry over to the
        // next.
        DeploymentSettings settings = m_addresses;
        settings.payments.terminalLinkPort = m_linkPort;
        // IPPOS is kept unreachable unless the row is its own, so it cannot approve a card sale
        // that the terminal link is meant to fail.
        settings.payments.ipposPort = unusedLoopbackPort();
        // The fakes keep their last script and the back-office its overrides, so both are set back
        // to normal before the one failure is arranged.
        link.script(QStringLiteral("doSaleTransaction"), fake::TerminalOutcome::approve);
        ippos.setOutcome(fake::IpposOutcome::approve);
        backend.clearOverrides();
        const QString invoice = QString::fromLatin1(kInvoicePath);
        switch (c.connector) {
        case Connector::terminalLink: {
            // An empty result means that nobody listens. That is no answer the fake could give, so
            // it is arranged below by pointing the link at an unused port.
            const auto outcome = [&]() -> std::optional<fake::TerminalOutcome> {
                switch (c.failure) {
                case FailureKind::declined: return fake::TerminalOutcome::decline;
                case FailureKind::refusedWithMessage: return fake::TerminalOutcome::serverErrorJson;
                case FailureKind::noMessage: return fake::TerminalOutcome::serverErrorBare;
                case FailureKind::notJson: return fake::TerminalOutcome::serverErrorText;
                case FailureKind::html: return fake::TerminalOutcome::badGatewayHtml;
                case FailureKind::timeOut: return fake::TerminalOutcome::none;
                case FailureKind::connectionRefused: return std::nullopt;
                }
                return std::nullopt;
            }();
            if (outcome)
                link.script(QStringLiteral("doSaleTransaction"), *outcome);
            else
                settings.payments.terminalLinkPort = unusedLoopbackPort();
            break;
        }
        case Connector::ippos:
            // The terminal link comes before IPPOS, so it has to be down for the sale to reach the
            // bridge at all.
            settings.payments.terminalLinkPort = unusedLoopbackPort();
            settings.payments.ipposPort = m_ipposPort;
            ippos.setOutcome(fake::IpposOutcome::refuse);
            break;
        case Connector::qpay:
            switch (c.failure) {
            case FailureKind::refusedWithMessage:
                // This refusal is told by the status_code in the body and no HTTP error status is
                // passed, unlike the failures below. A client that looked just at the HTTP status
                // would miss it.
                backend.overrideReply("POST", invoice,
                                      fake::Reply::json(R"({"status_code":"error","msg":{"code":"400","body":"amount is required"}})"));
                break;
            case FailureKind::noMessage: backend.overrideReply("POST", invoice, fake::Reply::json(R"({"error":"internal"})", 500)); break;
            case FailureKind::notJson: {
                fake::Reply reply = fake::Reply::json("Internal Server Error", 500);
                // The content type is changed to fit the body, so the client meets plain text that
                // is announced as plain text.
                reply.contentType = "text/plain";
                backend.overrideReply("POST", invoice, reply);
                break;
            }
            case FailureKind::html: {
                fake::Reply reply = fake::Reply::json("<html><body><h1>502 Bad Gateway</h1></body></html>", 502);
                reply.contentType = "text/html";
                backend.overrideReply("POST", invoice, reply);
                break;
            }
            case FailureKind::timeOut: {
                fake::Reply reply = fake::Reply::json("{}");
                // The delay is far beyond the limit in pay(), so the payment can end just by
                // giving up on its own.
                reply.delay = std::chrono::hours(1);
                backend.overrideReply("POST", invoice, reply);
                break;
            }
            case FailureKind::connectionRefused:
                // The loop binds by reference and moves the address of each QR mode, so the test
                // does not depend on which mode the payment picks.
                for (auto& [mode, address] : settings.payments.qrServiceAddresses)
                    address = QStringLiteral("http://127.0.0.1:%1").arg(unusedLoopbackPort());
                break;
            case FailureKind::declined: break;
            }
            break;
        }
        // The settings take effect here in one step, once the ports and addresses of the case are
        // settled.
        DeploymentSettings::setCurrent(settings);
    }

    /// Pays a cart of 10,000 with the connector of `c`, the dialog open, until the payment
    /// ends, noting every toast that showed meanwhile.
    void pay(const Case& c)
    {
        cartOf(10000);
        ASSERT_NE(openDialog(), nullptr);
        if (c.connector == Connector::qpay) {
            bh().setBankPaymentAmount(10000);
            startDetached(qpay->qpay(10000), QStringLiteral("test qpay"));
        } else {
            startDetached(card->card(QPointer<QWidget>(wrapper()), 10000), QStringLiteral("test card"));
        }
        // The loop steps the clock by 20 ms and looks at the toasts each time. A plain wait for
        // the end would miss a toast that came and went before it.
        const bool ended = QTest::qWaitFor(
            [&] {
                advance(20ms);
                noteToasts();
                // The error state alone is not enough: the card payment may still be running and
                // show something more.
                return model().paymentState == PaymentState::error && !card->running();
            },
            60000);
        ASSERT_TRUE(ended) << "the payment did not end in its error state";
        // One more step catches a toast that is shown just after the state turned to error.
        advance(20ms);
        noteToasts();
    }
    void noteToasts()
    {
        for (QWidget* toast : window.toasts.activeToasts()) {
            // A toast stays up over many polls and is noted once, by its widget. Two toasts with
            // the same text are two widgets, so a repeated message is still counted twice.
            if (m_seen.count(toast))
                continue;
            m_seen.insert(toast);
            if (auto* label = toast->findChild<QLabel*>(QStringLiteral("toastMessage")))
                shownToasts << label->text();
        }
    }
    /// The error page's text when the dialog shows it, else "".
    QString pageText() const
    {
        DialogRoute* top = window.dialogs.topDialog();
        const auto* label = top ? top->findChild<QLabel*>(QStringLiteral("paymentErrorText")) : nullptr;
        // isVisibleTo() asks whether the label would show if the dialog did, so a label on a
        // hidden page counts as no text even though it exists.
        return label && label->isVisibleTo(top) ? label->text() : QString();
    }
    void reset()
    {
        for (DialogRoute* route : window.dialogs.openDialogs())
            route->close();
        drain();
        if (const CartRef selected = cart().selectedCart())
            cart().removeCart(selected);
        payment().leave(PaymentStateModel{});
        // The toasts must expire before the seen set is cleared, or one still showing would be
        // noted again in the next case. Clearing it also matters because a new toast may get the
        // address of a deleted one.
        advance(5s); // the toasts go
        m_seen.clear();
        shownToasts.clear();
    }

    fake::FakeTerminalLink link;
    fake::FakeIppos ippos;
    std::unique_ptr<CardPayment> card;
    QStringList shownToasts;

private:
    DeploymentSettings m_addresses;
    quint16 m_linkPort = 0;
    quint16 m_ipposPort = 0;
    std::set<QWidget*> m_seen;
};

} // namespace

TEST_F(ConnectorFailureTest, EveryConnectorFailureHasARowOrAReason)
{
    // A connector or a failure kind added without a row fails here.
    for (const Connector connector : {Connector::terminalLink, Connector::ippos, Connector::qpay}) {
        for (const FailureKind failure : kFailures) {
            int rows = 0;
            for (const Case& c : kCases)
                rows += c.connector == connector && c.failure == failure ? 1 : 0;
            for (const NotApplicable& n : kNotApplicable)
                rows += n.connector == connector && n.failure == failure ? 1 : 0;
            // Exactly one is required, so a pair listed twice, or both as a row and as not
            // applicable, fails like a missing one.
            EXPECT_EQ(rows, 1) << "connector " << int(connector) << ", failure " << int(failure);
        }
    }
    // Every payment option is one of these connectors, but the Android bridge: it runs on
    // the Android terminal only.
    std::set<PaymentOption> covered;
    for (const Case& c : kCases)
        covered.insert(optionOf(c.connector));
    // The loop takes the options as consecutive numbers from 0 and ippos as the last. An option
    // added after it would need a new upper bound here.
    for (int option = 0; option <= int(PaymentOption::ippos); ++option) {
        if (PaymentOption(option) == PaymentOption::android)
            continue;
        EXPECT_TRUE(covered.count(PaymentOption(option))) << toString(PaymentOption(option)).toStdString();
    }
}

TEST_F(ConnectorFailureTest, TheCashierIsToldOnceInMongolian)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        arrange(c);
        pay(c);
        // The page is read before reset() closes the dialog, since afterwards there is no label to
        // read.
        const QString page = pageText();
        const QString sentence = model().errorText.value_or(QString());
        EXPECT_FALSE(sentence.isEmpty()) << "nothing says what went wrong";
        EXPECT_TRUE(readsAsMongolian(sentence)) << sentence.toStdString();
        EXPECT_EQ(page, sentence) << "the error page shows the sentence";
        // Other toasts may appear, but they too have to read as Mongolian, so no outside text
        // reaches the cashier that way.
        for (const QString& toast : std::as_const(shownToasts))
            EXPECT_TRUE(readsAsMongolian(toast)) << toast.toStdString();
        // The page counts as one showing and each toast with the same text as one more. The page
        // with no such toast gives 0 + 1 = 1, while the page and a toast together give 2 and fail.
        const qsizetype shown = shownToasts.count(sentence) + (page == sentence ? 1 : 0);
        EXPECT_EQ(shown, 1) << "toasts: " << shownToasts.join(u'|').toStdString();
        reset();
    }
}
