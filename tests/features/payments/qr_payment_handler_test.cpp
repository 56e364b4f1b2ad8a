// The QR payment handler on its own: where the QR is shown (customer display or the cashier's
// dialog), the checks on the clock, one outcome once, and the customer display afterwards.
#include "qr_fixture.h"

#include "support/screenshot.h"

#include <deque>

using namespace zarv;
using namespace zarv::test;
using namespace std::chrono_literals;

namespace {

// Drives a QrPaymentHandler through scripted status answers and a test clock, then reads back
// counters and the recorded customer display. A test builds the handler with handlerOver(), fills
// `answers` if it needs any, and starts polling with monitor(). Each status check takes one answer
// from the queue, and the callbacks only bump counters, so a missing or doubled outcome shows up
// as a wrong number. The lambdas capture the fixture itself, so a handler must not call them once
// the fixture is gone.
class QrPaymentHandlerTest : public QrFixture {
protected:
    /// A handler over the main window with a check that answers `answers` one after the other
    /// (then none), counting the callbacks.
    std::shared_ptr<QrPaymentHandler> handlerOver(std::optional<QString> cartQr, bool withCart = true)
    {
        auto handler = std::make_shared<QrPaymentHandler>();
        handler->context = &window.window;
        // Without a cart, getCart stays unset, which is a different case from a cart that has no
        // QR code.
        if (withCart) {
            cartOf(5000);
            if (cartQr)
                bh().setQrCode(*cartQr);
            // The lambda asks the service on each call, so the handler sees the cart selected at
            // that moment and not the one selected here.
            CartBHService* service = &cart();
            handler->getCart = [service] { return service->selectedCart(); };
        }
        handler->providerName = QStringLiteral("Qpay");
        handler->logoPath = QStringLiteral("assets/images/qpay.jpg");
        handler->onPaymentSuccess = [this] { ++paid; };
        handler->onPaymentFailed = [this] { ++timedOut; };
        handler->onCancel = [this] {
            ++cancelled;
            bh().setQrCode(QString()); // as the owners do before the display is reset
        };
        // Kept apart from onCancel: the time-out test expects this counter at 1 and `cancelled` at
        // 0, the cancel test the reverse.
        handler->cancelOrder = [this](QString) -> QCoro::Task<> {
            ++cancelledAtService;
            co_return;
        };
        return handler;
    }
    void monitor(const std::shared_ptr<QrPaymentHandler>& handler, const QString& orderId = QStringLiteral("ORDER-1"))
    {
        handler->monitorPaymentStatus(orderId, [this](QString, std::optional<double>) -> QCoro::Task<std::optional<bool>> {
            ++asked;
            std::optional<bool> answer;
            // An exhausted queue answers with an empty optional, which counts as "not known yet"
            // and keeps the polling going; a test that queues nothing therefore never gets paid.
            if (!answers.empty()) {
                answer = answers.front();
                answers.pop_front();
            }
            co_return answer;
        });
        drain();
    }
    /// The labels of the handler's dialog outside its content: the frame's title.
    QStringList frameTitles(const std::shared_ptr<QrPaymentHandler>& handler)
    {
        QStringList titles;
        if (!handler->dialog())
            return titles;
        // findChildren searches the whole tree, so labels inside the QR view come back too;
        // walking up each label's parents sorts those out and leaves the frame's own.
        for (QLabel* label : handler->dialog()->findChildren<QLabel*>()) {
            bool inView = false;
            for (QWidget* up = label; up; up = up->parentWidget())
                inView = inView || qobject_cast<QrPaymentView*>(up);
            if (!inView && !label->text().isEmpty())
                titles.append(label->text());
        }
        return titles;
    }

    RecordedDisplay display;
    std::deque<std::optional<bool>> answers;
    int asked = 0;
    int paid = 0;
    int timedOut = 0;
    int cancelled = 0;
    int cancelledAtService = 0;
};

TEST_F(QrPaymentHandlerTest, ChecksEveryTwoSecondsUntilPaidAndReportsOnce)
{
    auto handler = handlerOver(QStringLiteral("QR-TEXT"));
    // The fourth answer, at 8 s, pays. The fifth is a spare `true`: if polling went on after the
    // payment, `asked` would reach 5 and `paid` might reach 2.
    answers = {false, std::nullopt, false, true, true};
    monitor(handler);
    // Stops 1 ms short of the interval, so the next 1 ms tick pins the first check to exactly 2 s
    // and shows that none is made at the start.
    tickBy(1999ms, handler);
    EXPECT_EQ(asked, 0);
    tickBy(1ms, handler);
    EXPECT_EQ(asked, 1);
    tickBy(2s, handler);
    tickBy(2s, handler);
    EXPECT_EQ(asked, 3) << "false and none keep polling";
    EXPECT_EQ(paid, 0);
    EXPECT_TRUE(handler->isMonitoring());
    tickBy(2s, handler);
    EXPECT_EQ(paid, 1);
    EXPECT_EQ(handler->outcome(), QrPaymentHandler::Outcome::paid);
    tickBy(10s, handler);
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(paid, 1);
    EXPECT_EQ(timedOut + cancelled + cancelledAtService, 0);
    // A timer left running would keep polling an order that is already settled.
    EXPECT_EQ(clock.activeTimers(), 0);
}

TEST_F(QrPaymentHandlerTest, WithTheCustomerDisplayTheCashierSeesOnlyTheCancelDialog)
{
    display.install();
    auto handler = handlerOver(QStringLiteral("QR-TEXT"));
    monitor(handler);
    // Comparing the whole list also proves that the QR was sent to the display only once.
    EXPECT_EQ(display.shown, QStringList{QStringLiteral("qr:QR-TEXT|Qpay")});
    ASSERT_NE(handler->dialog(), nullptr);
    EXPECT_EQ(handler->qrView(), nullptr) << "no QR on the cashier's screen";
    EXPECT_TRUE(frameTitles(handler).contains(QStringLiteral("Qpay")));
    auto* instruction = handler->dialog()->findChild<QLabel*>(QStringLiteral("qrInstruction"));
    ASSERT_NE(instruction, nullptr);
    EXPECT_EQ(instruction->text(), QStringLiteral("Qr-ийг хоёр дахь дэлгэц дээр уншуулж төлбөрөө төлнө үү"));
}

TEST_F(QrPaymentHandlerTest, TheCustomerDisplayQrFallsBackToTheOrderIdOnlyWithoutAnyValue)
{
    struct Case {
        const char* what;
        bool withCart;
        // nullopt leaves the cart's QR code untouched, while an empty QString is set on it; the
        // last row depends on that difference.
        std::optional<QString> cartQr;
        QStringList shown;
        bool cashierQrDialog;
    };
    // The order id stands in only where no value exists. An empty value counts as present, so
    // nothing reaches the customer display and the cashier's dialog opens with a waiting symbol
    // instead.
    const std::vector<Case> cases{
        {"no cart", false, std::nullopt, {QStringLiteral("qr:ORDER-1|Qpay")}, false},
        {"a cart without QR", true, std::nullopt, {QStringLiteral("qr:ORDER-1|Qpay")}, false},
        {"an empty cart QR", true, QString(), {}, true},
    };
    display.install();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        display.shown.clear();
        auto handler = handlerOver(c.cartQr, c.withCart);
        monitor(handler);
        EXPECT_EQ(display.shown, c.shown);
        ASSERT_NE(handler->dialog(), nullptr);
        EXPECT_EQ(handler->qrView() != nullptr, c.cashierQrDialog);
        if (c.cashierQrDialog) {
            EXPECT_TRUE(handler->qrView()->symbol()->isWaiting());
            DialogWindow::settle(handler->dialog());
            saveScreenshot(window.window, QStringLiteral("qr_dialog_waiting"));
        }
        // The handler goes before its cart, and the cart is removed so that the next row doesn't
        // start with this one's still selected. The first row has no cart to remove.
        handler.reset();
        drain();
        if (const CartRef left = selected())
            cart().removeCart(left);
    }
}

TEST_F(QrPaymentHandlerTest, AfterACancelTheCustomerDisplayShowsTheCartOrThePromotion)
{
    display.install();
    for (bool withLines : {true, false}) {
        SCOPED_TRACE(withLines ? "cart lines" : "empty cart");
        display.shown.clear();
        auto handler = handlerOver(QStringLiteral("QR-TEXT"));
        // Must run before monitor(), while the handler is still idle; handlerOver() always puts a
        // line in the cart.
        if (!withLines)
            bh().clearItems(selected()); // the cart stays selected without lines
        monitor(handler);
        handler->cancel();
        // Cancelling finishes asynchronously, so wait for the outcome and for the second display
        // entry: the QR is the first, its replacement the second.
        ASSERT_TRUE(settle([&] { return handler->outcome() == QrPaymentHandler::Outcome::cancelled && display.shown.size() == 2; }));
        EXPECT_EQ(cancelled, 1);
        // The clock is never advanced here, so this check comes from cancel() and not from the
        // polling.
        EXPECT_EQ(asked, 1) << "one last check before giving up";
        EXPECT_EQ(cancelledAtService, 0) << "the owner's cancel reports the service's answer itself";
        EXPECT_EQ(display.shown.last(), withLines ? QStringLiteral("cart:lines") : QStringLiteral("promotional"));
        EXPECT_EQ(handler->dialog(), nullptr);
        // Both passes share one fixture; without the reset the second would count 2 cancels and 2
        // checks.
        cancelled = 0;
        asked = 0;
        cart().removeCart(selected());
    }
}

TEST_F(QrPaymentHandlerTest, TheTimeOutAsksOnceMoreThenCancelsAtTheService)
{
    auto handler = handlerOver(QStringLiteral("QR-TEXT"));
    monitor(handler);
    // 149 ticks of 2 s reach 298 s, one interval before the time-out, with every check answered by
    // none.
    for (int i = 0; i < 149; ++i)
        tickBy(2s, handler);
    EXPECT_EQ(asked, 149);
    EXPECT_EQ(timedOut, 0);
    tickBy(2s, handler);
    ASSERT_TRUE(settle([&] { return timedOut == 1; }));
    EXPECT_EQ(asked, 150) << "the 300 s tick is the time-out's last check";
    EXPECT_EQ(cancelledAtService, 1);
    // A time-out is an outcome of its own, so neither the paid nor the cancel callback may run
    // beside it.
    EXPECT_EQ(paid + cancelled, 0);
    EXPECT_EQ(handler->dialog(), nullptr);
}

} // namespace
