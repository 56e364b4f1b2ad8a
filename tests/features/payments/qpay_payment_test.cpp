// The QPay payment against the fake back-office: the QR invoice, its status checks every 2 s,
// the paid sale uploaded exactly once, and the QR given up (time-out, cancel, the dialog
// closed) cancelled at the service unless the customer paid in the meantime.
#include "qr_fixture.h"

#include "features/payments/presentation/payment_type_selection.h"
#include "support/screenshot.h"

using namespace zarv;
using namespace zarv::test;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

namespace {

// Adds clock stepping and access to the one stored sale to the QR fixture. Tests that loop over
// several cases share one fixture object, so each round has to undo its dialog, cart, recorded
// requests and payment state itself.
class QpayPaymentTest : public QrFixture {
protected:
    /// Moves on in 2 s steps until the clock stands `until` after the QR was shown.
    void pollUntil(std::chrono::seconds until)
    {
        // Expects the clock to stand where the QR was shown, and `until` to be a multiple of 2 s.
        // For example, 298s gives 149 steps, at 2, 4, ... 298 s, and each step waits until its
        // check is answered.
        for (std::chrono::seconds at = 2s; at <= until; at += 2s)
            tickBy(2s);
    }
    // Returns null when nothing was stored. The size check does not stop the test, so callers
    // assert on the pointer before they read it.
    const TransactionSyncHiveModel* onlySale()
    {
        const QList<TransactionSyncHiveModel> sales = synced();
        EXPECT_EQ(sales.size(), 1);
        // The local list dies on return, so the pointer has to lead into a member. It holds until
        // the next call replaces that list.
        m_sales = sales;
        return m_sales.isEmpty() ? nullptr : &m_sales.first();
    }

private:
    // Owns the sale that onlySale() points to.
    QList<TransactionSyncHiveModel> m_sales;
};

TEST_F(QpayPaymentTest, FirstCheckAfterTwoSecondsAndThePaidSaleIsUploadedOnce)
{
    startQpay(5000);
    const QString qr = selected()->qrCode.value_or(QString());
    EXPECT_TRUE(qr.startsWith(QStringLiteral("000201"))) << "the invoice's qr_text is the cart's QR: " << qr.toStdString();
    QrPaymentView* view = qpay->handler()->qrView();
    ASSERT_NE(view, nullptr) << "no customer display: the cashier's QR dialog";
    EXPECT_FALSE(view->symbol()->isWaiting());
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("qrInstruction"))->text(), QStringLiteral("Qr-ийг уншуулж төлбөрөө төлнө үү"));
    DialogWindow::settle(window.dialogs.topDialog());
    saveScreenshot(window.window, QStringLiteral("qpay_qr_dialog"));

    // Approaches the interval from both sides: at 1900 ms no check may have gone out, and the next
    // 100 ms bring the clock to exactly 2 s and the first one.
    tickBy(1900ms);
    EXPECT_EQ(checks(), 0);
    tickBy(100ms);
    EXPECT_EQ(checks(), 1) << "the fake answers PENDING first";
    EXPECT_EQ(paymentState(), PaymentState::loading);
    EXPECT_TRUE(qpay->handler()->isMonitoring());

    // No status is scripted in this test, so the fake's own sequence applies: PENDING for the
    // first check, PAID for the second.
    tickBy(2s); // PAID
    ASSERT_TRUE(runUntil([this] { return paymentState() == PaymentState::complete; }));
    EXPECT_EQ(checks(), 2);
    EXPECT_EQ(qpay->handler()->outcome(), QrPaymentHandler::Outcome::paid);
    EXPECT_EQ(qpay->handler()->dialog(), nullptr);

    // Nothing more: no further check, no second upload, no cancel.
    for (int i = 0; i < 5; ++i)
        tickBy(2s);
    // The five steps add 10 s of clock time. Polling that was still running would have raised the
    // count from 2 to as many as 7.
    EXPECT_EQ(checks(), 2);
    EXPECT_EQ(syncRequests(), 1);
    EXPECT_EQ(cancels(), 0);
    const TransactionSyncHiveModel* sale = onlySale();
    ASSERT_NE(sale, nullptr);
    // The sale carries the invoice's id as its description, which ties the stored sale to the QR
    // payment that paid for it.
    EXPECT_EQ(sale->description, qpay->handler()->orderId());
    EXPECT_EQ(sale->total, 5000.0);
    EXPECT_TRUE(cardChargeJournal::keptQrOrders().isEmpty()) << "the invoice is done once its sale is stored";
}

TEST_F(QpayPaymentTest, TimeOutAfterThreeHundredSecondsCancelsTheInvoiceOnce)
{
    startQpay(5000);
    // Has to follow startQpay(), because the scripted path and body contain the order id of the
    // running handler.
    invoiceStatus("PENDING");
    pollUntil(298s);
    EXPECT_EQ(paymentState(), PaymentState::loading);
    EXPECT_EQ(cancels(), 0);

    // The 150th step brings the clock to exactly 300 s. At 298 s the payment was still loading and
    // nothing had been cancelled, so the limit lies within this step.
    tickBy(2s);
    // settle() waits for the loopback replies without moving the clock, so the time-out is seen at
    // 300 s and not at some later time.
    ASSERT_TRUE(settle([this] { return paymentState() == PaymentState::type; }));
    EXPECT_EQ(qpay->handler()->outcome(), QrPaymentHandler::Outcome::timedOut);
    EXPECT_EQ(cancels(), 1) << "the given-up QR must not take money";
    EXPECT_EQ(toasts().count(QStringLiteral("Гүйлгээ хийх хугацаа дууслаа")), 1);
    // The cart goes back to its state before the QR: no code and no booked bank amount, so the
    // 5000 can be paid in another way.
    EXPECT_EQ(selected()->qrCode.value_or(QString()), QString());
    EXPECT_EQ(selected()->bankPaymentAmount, 0.0);
    EXPECT_EQ(qpay->handler()->dialog(), nullptr);

    // Five more intervals pass after the time-out, to show that neither a second cancel nor a late
    // upload follows.
    tickBy(10s);
    EXPECT_EQ(cancels(), 1);
    EXPECT_EQ(syncRequests(), 0);
    EXPECT_TRUE(synced().isEmpty());
    EXPECT_TRUE(cardChargeJournal::keptQrOrders().isEmpty()) << "answered not paid: nothing is left to check";
}

TEST_F(QpayPaymentTest, PaymentFoundByTheLastCheckBeforeTheTimeOutIsPaid)
{
    startQpay(5000);
    invoiceStatus("PENDING");
    pollUntil(298s);
    invoiceStatus("PAID"); // the customer pays in the last two seconds
    // This is the same step to 300 s that times out a PENDING invoice. Here the check finds PAID,
    // and the payment has to win over the time-out: no cancel, no time-out toast, one upload.
    tickBy(2s);
    ASSERT_TRUE(runUntil([this] { return paymentState() == PaymentState::complete; }));
    EXPECT_EQ(qpay->handler()->outcome(), QrPaymentHandler::Outcome::paid);
    EXPECT_EQ(cancels(), 0);
    EXPECT_EQ(toasts().count(QStringLiteral("Гүйлгээ хийх хугацаа дууслаа")), 0);
    EXPECT_EQ(syncRequests(), 1);
    EXPECT_EQ(synced().size(), 1);
}

TEST_F(QpayPaymentTest, CancelWhileACheckIsInFlight)
{
    struct Case {
        const char* status;
        bool paid;
    };
    // The same cancel is played twice. What the service answers decides the end: PENDING leads
    // back to the payment types, PAID completes the sale in spite of the cancel.
    for (const Case& c : {Case{"PENDING", false}, Case{"PAID", true}}) {
        SCOPED_TRACE(c.status);
        startQpay(5000);
        invoiceStatus(c.status);
        backend.holdReplies(invoicePath());
        // Uses advance() and not tickBy(), because tickBy() waits until no check is running, and
        // that cannot happen while the reply is held.
        advance(2s);
        ASSERT_TRUE(settle([this] { return backend.heldReplies(invoicePath()) == 1; }));
        advance(2s); // a tick while the check is out is skipped
        drain();
        EXPECT_EQ(checks(), 1);

        // The cancel arrives while the first check is still unanswered. Its reply is released only
        // afterwards, so the flow has to wait for that answer before it decides.
        qpay->handler()->cancel();
        drain();
        backend.releaseHeld(invoicePath());
        if (c.paid) {
            ASSERT_TRUE(runUntil([this] { return paymentState() == PaymentState::complete; }));
            EXPECT_EQ(cancels(), 0);
            EXPECT_EQ(syncRequests(), 1);
            EXPECT_EQ(toasts().count(QStringLiteral("Гүйлгээ цуцлагдлаа")), 0);
        } else {
            ASSERT_TRUE(settle([this] { return paymentState() == PaymentState::type; }));
            // One check was held and one more is made after it, which gives 2. The tick at 4 s
            // added none.
            EXPECT_EQ(checks(), 2) << "the one last check after the check in flight";
            EXPECT_EQ(cancels(), 1);
            EXPECT_EQ(syncRequests(), 0);
            EXPECT_EQ(toasts().count(QStringLiteral("Гүйлгээ цуцлагдлаа")), 1);
            EXPECT_EQ(qpay->handler()->outcome(), QrPaymentHandler::Outcome::cancelled);
        }
        for (int i = 0; i < 3; ++i)
            tickBy(2s);
        EXPECT_EQ(syncRequests(), c.paid ? 1 : 0);
        EXPECT_TRUE(cardChargeJournal::keptQrOrders().isEmpty());

        // Clears the round away for the next case. The upload count is read from a fixed path, so
        // without clearRequests() it would add up over the rounds, and a leftover override could
        // answer for the wrong case.
        for (DialogRoute* route : window.dialogs.openDialogs())
            route->close();
        drain();
        backend.clearOverrides();
        backend.clearRequests();
        cart().removeCart(selected());
        payment().leave(PaymentStateModel{});
        drain();
    }
}

TEST_F(QpayPaymentTest, ClosingThePaymentDialogGivesTheQrUp)
{
    struct Case {
        const char* status;
        bool paid;
    };
    for (const Case& c : {Case{"PENDING", false}, Case{"PAID", true}}) {
        SCOPED_TRACE(c.status);
        startQpay(5000);
        // Kept by id because the paid case ends with the cart gone from the list, when selected()
        // can no longer be used to find it.
        const QString cartId = selected()->id;
        invoiceStatus(c.status);
        // Closes the whole payment dialog from outside, without calling cancel() on the handler.
        // The handler stays reachable through `qpay`, which the later tickBy() calls and outcome
        // checks rely on.
        DialogRoute::of(wrapper())->close();
        drain();
        tickBy(2s);
        if (c.paid) {
            // The customer paid: the sale is recorded and the cart done, without the dialog.
            ASSERT_TRUE(runUntil([&] { return synced().size() == 1 && !listedCartById(cartId); }));
            EXPECT_EQ(cancels(), 0);
        } else {
            ASSERT_TRUE(settle([this] { return cancels() == 1; }));
            // Closing the dialog has an outcome of its own, apart from `cancelled`. It shows no
            // toast and does not return to the payment types, since no page is left to show them.
            EXPECT_EQ(qpay->handler()->outcome(), QrPaymentHandler::Outcome::tornDown);
            EXPECT_EQ(syncRequests(), 0);
            EXPECT_TRUE(toasts().isEmpty()) << "no callback: " << toasts().join(QLatin1Char('|')).toStdString();
            EXPECT_NE(paymentState(), PaymentState::type);
            // The unpaid cart stays listed and only loses its QR.
            EXPECT_EQ(listedCartById(cartId)->qrCode.value_or(QString()), QString());
        }
        EXPECT_EQ(qpay->handler()->dialog(), nullptr);
        EXPECT_TRUE(window.dialogs.openDialogs().isEmpty());
        for (int i = 0; i < 3; ++i)
            tickBy(2s);
        EXPECT_EQ(syncRequests(), c.paid ? 1 : 0);
        EXPECT_EQ(cancels(), c.paid ? 0 : 1);

        backend.clearOverrides();
        backend.clearRequests();
        // Only the unpaid round still has a cart to remove; in the paid round it already left the
        // list with the sale.
        if (const CartRef left = listedCartById(cartId))
            cart().removeCart(left);
        payment().leave(PaymentStateModel{});
        drain();
    }
}

TEST_F(QpayPaymentTest, AnInvoiceCreatedAfterTheDialogClosedIsCancelled)
{
    // Spells out the steps of startQpay(), which cannot be used here: it waits for a monitoring
    // handler, and none appears while the create reply is held.
    cartOf(5000);
    openDialog();
    bh().setBankPaymentAmount(5000);
    const QString create = QString::fromLatin1(kInvoicePath);
    backend.holdReplies(create);
    startDetached(qpay->qpay(5000), QStringLiteral("test qpay"));
    ASSERT_TRUE(settle([&] { return backend.heldReplies(create) == 1; }));
    // The dialog closes between the create request and its reply, so the invoice id arrives when
    // there is no longer a place to show the QR.
    DialogRoute::of(wrapper())->close();
    drain();
    backend.releaseHeld(create);
    const auto cancelled = [this] {
        // cancels() builds its path from the handler's order id, and here there is no handler. The
        // recorded requests are searched instead for a DELETE below the invoice path.
        for (const fake::RecordedRequest& request : backend.requests())
            if (request.method == "DELETE" && request.path.startsWith(QString::fromLatin1(kInvoicePath)))
                return true;
        return false;
    };
    ASSERT_TRUE(settle(cancelled)) << "nobody sees the QR: it must not stay payable";
    EXPECT_EQ(qpay->handler(), nullptr);
    EXPECT_TRUE(window.dialogs.openDialogs().isEmpty());
}

TEST_F(QpayPaymentTest, AFailingCancelStillEndsCancelled)
{
    startQpay(5000);
    invoiceStatus("PENDING");
    // Set after invoiceStatus(), which clears all overrides and would drop this one. The DELETE is
    // answered with 500, yet the cashier must see the same end as after a successful cancel.
    backend.overrideReply("DELETE", invoicePath(), fake::Reply::json(R"({"detail":"boom"})", 500));
    qpay->handler()->cancel();
    ASSERT_TRUE(settle([this] { return paymentState() == PaymentState::type; }));
    EXPECT_EQ(cancels(), 1);
    EXPECT_EQ(toasts().count(QStringLiteral("Гүйлгээ цуцлагдлаа")), 1);
    EXPECT_EQ(selected()->bankPaymentAmount, 0.0);
    EXPECT_EQ(selected()->qrCode.value_or(QString()), QString());
}

TEST_F(QpayPaymentTest, TheQrIsTakenFromTheFirstKeyOfTheCreateReply)
{
    struct Case {
        Json ret;
        QString qr;
    };
    // Each of the first four cases leaves out the key that won before it, which fixes the order
    // qr_code, qr_text, qPay_shortUrl, qr. The fourth also has both ids, and the last has no QR at
    // all.
    const std::vector<Case> cases{
        {Json{{"invoice_id", "I-1"}, {"qr_code", "A"}, {"qr_text", "B"}, {"qPay_shortUrl", "C"}, {"qr", "D"}}, "A"},
        {Json{{"invoice_id", "I-2"}, {"qr_text", "B"}, {"qPay_shortUrl", "C"}, {"qr", "D"}}, "B"},
        {Json{{"invoice_id", "I-3"}, {"qPay_shortUrl", "C"}, {"qr", "D"}}, "C"},
        {Json{{"id", "I-4"}, {"invoice_id", "I-x"}, {"qr", "D"}}, "D"},
        {Json{{"invoice_id", "I-5"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ret.dump());
        const Json body{{"status_code", "ok"}, {"ret", c.ret}};
        backend.overrideReply("POST", QString::fromLatin1(kInvoicePath), fake::Reply::json(QByteArray::fromStdString(body.dump())), 1);
        startQpay(5000);
        // The fallback text tells an unset code from an empty one: for I-5 the cart must hold an
        // empty string, not nothing.
        EXPECT_EQ(selected()->qrCode.value_or(QStringLiteral("<none>")), c.qr);
        // Works out the expected order id: `id` goes before `invoice_id`, so the fourth case
        // expects I-4 and not I-x.
        const QString id = QString::fromStdString(c.ret.contains("id") ? c.ret["id"].get<std::string>()
                                                                        : c.ret["invoice_id"].get<std::string>());
        EXPECT_EQ(qpay->handler()->orderId(), id);
        ASSERT_NE(qpay->handler()->qrView(), nullptr);
        EXPECT_EQ(qpay->handler()->qrView()->symbol()->isWaiting(), c.qr.isEmpty());
        if (c.qr.isEmpty()) {
            tickBy(2s);
            EXPECT_EQ(checks(), 1) << "polling goes on without a QR";
            // A QR that reaches the cart later is drawn in the open dialog.
            bh().setQrCode(QStringLiteral("LATE"));
            drain();
            EXPECT_FALSE(qpay->handler()->qrView()->symbol()->isWaiting());
            DialogWindow::settle(window.dialogs.topDialog());
        }
        qpay->handler()->cancel();
        ASSERT_TRUE(settle([this] { return paymentState() == PaymentState::type; }));
        for (DialogRoute* route : window.dialogs.openDialogs())
            route->close();
        drain();
        cart().removeCart(selected());
        backend.clearRequests();
    }
}

TEST_F(QpayPaymentTest, ARefusedCreateEndsInErrorWithTheServiceMessage)
{
    struct Case {
        const char* what;
        fake::Reply reply;
        QString message;
    };
    // The first reply is "ok" outside but refused inside `ret`, and its Mongolian text is shown as
    // it is. The second is refused at the top level, and its English text is replaced by the
    // general failure sentence.
    const std::vector<Case> cases{
        {"ret status_code ng",
         fake::Reply::json(R"({"status_code":"ok","ret":{"status_code":"ng","msg":{"body":"Мерчант идэвхгүй"}}})"),
         QStringLiteral("Мерчант идэвхгүй")},
        {"service error in English", fake::Reply::json(R"({"status_code":"error","msg":{"code":"400","body":"amount is required"}})"),
         paymentFailedSentence(PaymentOperation::doSale, PaymentOption::qpay, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        backend.overrideReply("POST", QString::fromLatin1(kInvoicePath), c.reply, 1);
        // startQpay() would fail here, as it asserts that a handler starts monitoring, and a
        // refused create leaves none.
        cartOf(5000);
        openDialog();
        bh().setBankPaymentAmount(5000);
        startDetached(qpay->qpay(5000), QStringLiteral("test qpay"));
        ASSERT_TRUE(settle([this] { return paymentState() == PaymentState::error; }));
        EXPECT_EQ(model().errorText, c.message);
        EXPECT_FALSE(toasts().contains(c.message)) << "told once, on the error page";
        EXPECT_EQ(selected()->bankPaymentAmount, 0.0) << "the payments are reset";
        EXPECT_EQ(qpay->handler(), nullptr);
        for (DialogRoute* route : window.dialogs.openDialogs())
            route->close();
        drain();
        cart().removeCart(selected());
        payment().leave(PaymentStateModel{});
    }
}

TEST_F(QpayPaymentTest, OnlyPaidCountsAsPaid)
{
    startQpay(5000);
    const CartState paidCart = *selected();
    // The lower-case "paid" is in the list because the comparison is case-sensitive: only the
    // exact "PAID" counts.
    for (const char* status : {"PAID", "PENDING", "CANCELLED", "EXPIRED", "paid"}) {
        SCOPED_TRACE(status);
        invoiceStatus(status);
        // The outer optional tells that the inquiry has finished, the inner one is its answer. An
        // unpaid status gives an empty inner value, not false.
        std::optional<std::optional<bool>> answer;
        auto keeper = keepResult(qpay->qpayInquiry(qpay->handler()->orderId(), std::nullopt, paidCart), answer);
        ASSERT_TRUE(settle([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, QLatin1String(status) == QLatin1String("PAID") ? std::optional<bool>(true) : std::nullopt);
    }
}

} // namespace

TEST_F(QpayPaymentTest, AQrGivenUpWithoutAnAnswerIsKeptAndPaidAtTheNextOpen)
{
    startQpay(5000);
    const QString cartId = selected()->id;
    const QString orderId = qpay->handler()->orderId();
    // Reads the journal anew at each call, so the same helper shows the order kept, still kept and
    // finally gone.
    const auto keptIds = [] {
        QStringList ids;
        for (const CardChargeInProgress& order : cardChargeJournal::keptQrOrders())
            ids.append(order.orderId);
        return ids;
    };
    EXPECT_EQ(keptIds(), QStringList{orderId}) << "kept from before its QR was shown";
    // The service cannot be reached any more.
    const auto serviceAt = [](const QString& address) {
        // Changes a copy of the current settings and puts it back as a whole. The address is set
        // for all four modes, so the result does not depend on the mode in use.
        DeploymentSettings settings = DeploymentSettings::current();
        for (const char* mode : {"DEVELOPMENT", "TESTING", "STAGING", "PRODUCTION"})
            settings.payments.qrServiceAddresses[QLatin1String(mode)] = address;
        DeploymentSettings::setCurrent(settings);
    };
    serviceAt(QStringLiteral("http://127.0.0.1:%1").arg(unusedLoopbackPort()));
    tickBy(2s);
    // The last check gets no answer, so it is unknown whether the customer paid. The order
    // therefore stays in the journal together with its cart's id.
    qpay->handler()->cancel();
    ASSERT_TRUE(settle([this] { return paymentState() == PaymentState::type; }));
    EXPECT_FALSE(qpay->handler()->lastCheckAnswered());
    EXPECT_EQ(cancels(), 0) << "not cancelled blind";
    ASSERT_EQ(keptIds(), QStringList{orderId});
    EXPECT_EQ(cardChargeJournal::keptQrOrders().first().cartId, cartId);

    // The next open while the service is still silent: still kept, nothing paid.
    const auto reopen = [this] {
        // Closes through the page's own close and waits until the dialog is gone before opening
        // again, because opening is what makes the kept orders be checked.
        page<PaymentGenericSelection>()->closePayment();
        EXPECT_TRUE(runUntil([this] { return window.dialogs.openDialogs().isEmpty(); }));
        openDialog();
        EXPECT_NE(panel(), nullptr);
    };
    reopen();
    drain();
    // The log line naming this order is the sign that the check at opening has run. Without this
    // wait the two checks below could pass before anything was asked.
    ASSERT_TRUE(settle([&] { return logCount(QStringLiteral("order ") + orderId + QStringLiteral(" of bill")) > 0; }));
    EXPECT_EQ(keptIds(), QStringList{orderId});
    EXPECT_EQ(syncRequests(), 0);

    // The customer had paid: the next open finds it and the sale completes once, as QPay.
    serviceAt(backend.baseUrl().toString());
    backend.clearOverrides();
    const Json paid{{"status_code", "ok"}, {"ret", {{"invoice_id", orderId.toStdString()}, {"invoice_status", "PAID"}}}};
    backend.overrideReply("GET", invoicePath(), fake::Reply::json(QByteArray::fromStdString(paid.dump())));
    reopen();
    // Accepts either sign of success first, then waits for the cart to be gone, so the counts
    // below are read after the sale has ended.
    ASSERT_TRUE(runUntil([this] { return paymentState() == PaymentState::complete || !synced().isEmpty(); }));
    ASSERT_TRUE(runUntil([this] { return cart().selectedCart() == nullptr; }));
    EXPECT_TRUE(keptIds().isEmpty());
    EXPECT_EQ(cancels(), 0);
    EXPECT_EQ(syncRequests(), 1);
    const TransactionSyncHiveModel* sale = onlySale();
    ASSERT_NE(sale, nullptr);
    // The sale carries the id of the first QR, so it was completed from the kept order and not
    // from a new invoice.
    EXPECT_EQ(sale->description, orderId);
    EXPECT_EQ(sale->total, 5000.0);
    EXPECT_EQ(sale->totalPaid, 5000.0);
}
