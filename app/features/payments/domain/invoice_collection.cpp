// Taking the money of an invoice payment before it is registered: the card and the terminal
// MPM on the invoice's bridge cart, and the QPay QR.
#include "features/payments/domain/invoice_payment.h"

#include "backend/network/api_service.h"
#include "features/payments/domain/payment_notifier.h"
#include "features/payments/presentation/qr_payment_handler.h"
#include "foundation/log/log_service.h"
#include "foundation/log/shown_failure.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "utilities/money.h"

#include <QCoroSignal>

#include <stdexcept>

namespace zarv {

using Json = nlohmann::ordered_json;

namespace {

// One cent of tolerance for keypad and rounding differences. The check adds a further 1e-6 so that
// binary rounding does not refuse a sum exactly one cent over: with 1000.00 due, 1000.01 passes
// and 1000.02 is refused.
constexpr double kBridgeLimitSlack = 0.01;

const std::vector<const char*> kBridgeOrderIdKeys{"id", "invoice_id"};
const std::vector<const char*> kBridgeQrKeys{"qr_code", "qr_text", "qPay_shortUrl", "qr"};
const std::vector<const char*> kPassOrderIdKeys{"order_id"};
const std::vector<const char*> kPassQrKeys{"qr_code", "qr_text", "qr_url"};
const std::vector<const char*> kPassStatusKeys{"status"};

// The order is asked for in two decimals, so 1500.456 goes out as 1500.46, while the payment
// itself is kept and registered with the unrounded amount.
nlohmann::ordered_json passOrderBody(double amount)
{
    return nlohmann::ordered_json{{"amount", roundHalfAwayFromZero(amount, 2)}};
}

} // namespace

// The processor works on carts, so the invoice is dressed as one. Invoice 42 gives the id
// "invoice_42" and the bill number "INV42". All three sums carry the amount being paid, not the
// invoice total, so a part payment of 400 on an invoice of 1000 makes a cart worth 400. No lines
// are filled in.
CartState InvoicePayment::bridgeCart(const TargetInvoice& invoice, double amount)
{
    CartState cart;
    cart.id = QStringLiteral("invoice_") + QString::number(invoice.id);
    cart.billNo = QStringLiteral("INV") + QString::number(invoice.id);
    cart.totalAmount = amount;
    cart.bankPaymentAmount = amount;
    cart.paidAmount = amount;
    return cart;
}

// The order of the steps matters: cheap refusals first, then beginOperation, then whatever an
// earlier payment left in the store, then the new record, and the terminal last. Nothing is sent
// to the terminal until the record is written. A success goes on to finalizeInvoicePayment; the
// other ways out leave the result in the payment state.
QCoro::Task<> InvoicePayment::card(QPointer<QWidget> element, double amount)
{
    logInfo(QStringLiteral("💳 [PaymentNotifier] Картаар төлбөр хийж байна - Amount: ") + QString::number(amount, 'f', 2));
    if (m_cardRunning) {
        logWarning(QStringLiteral("💳 [PaymentNotifier] a card payment is running; the new one is not started"));
        co_return;
    }
    // A copy of the state, so the invoice used for the bridge cart further down stays the one
    // checked here even if the notifier's state changes during the awaits.
    const PaymentStateModel model = m_payment.state();
    if (!model.targetInvoice) {
        logError(QStringLiteral("❌ [PaymentNotifier] Card invoice payment - targetInvoice is null"));
        m_payment.next(PaymentState::error);
        co_return;
    }
    const double residual = model.targetInvoice->amountResidual;
    // The widget may be gone by now, which drops the toast but not the move to the error state.
    if (amount <= 0) {
        if (element)
            paymentErrorToast(QStringLiteral("Төлбөрийн дүн 0-ээс их байх ёстой"));
        m_payment.next(PaymentState::error);
        co_return;
    }
    if (amount > residual + kBridgeLimitSlack + 1e-6) {
        logError(QStringLiteral("❌ [PaymentNotifier] Invoice card amount exceeds invoice: %1 > %2").arg(amount).arg(residual));
        if (element)
            paymentErrorToast(invoiceAmountLimitText(residual));
        m_payment.next(PaymentState::error);
        co_return;
    }
    if (!m_payment.beginOperation(QStringLiteral("card")))
        co_return;
    // False means the older charge has taken over the flow, either registered, undecided or
    // failed, and the state is already set. Starting the new sale after that could charge the
    // customer twice.
    if (!co_await settleUnconfirmedCharge())
        co_return;
    // This must follow the settling: a charge the cashier and manager declare not taken has been
    // dropped by then and no longer blocks. What is still kept here is taken or possibly
    // registered money, and the record written below would overwrite it.
    if (refuseWhilePending())
        co_return;
    // The guard's destructor clears the flag on each way out below, early returns and exceptions
    // included. Without it one failed payment would block later card payments.
    m_cardRunning = true;
    struct Running {
        bool& flag;
        ~Running() { flag = false; }
    } running{m_cardRunning};
    // The charge is on disk before it leaves: a lost answer or a process that dies before the
    // registration leaves it kept, to be settled before anything else on the invoice.
    if (!co_await keepBeforeTheTerminal(QStringLiteral("card"), amount))
        co_return;

    PaymentProcessResponse result;
    try {
        // The processor, view, cart and options are named locals, so they live in the coroutine
        // frame until the awaited sale has finished.
        PaymentProcessor dispatcher(m_factory);
        const PaymentView view = [element] { return !element.isNull(); };
        const CartState bridge = bridgeCart(*model.targetInvoice, amount);
        const PaymentProcessOptions options{.sendToGate = m_payment.state().sendToGate};
        QCoro::Task<PaymentProcessResponse> sale = dispatcher.process(bridge, view, PaymentOperation::doSale, nullptr, amount, options);
        result = co_await sale;
    } catch (const std::exception& error) {
        // Whether the terminal took it is not known: it stays kept for the cashier to settle.
        logError(QStringLiteral("❌ [PaymentNotifier] Exception: ") + QString::fromUtf8(error.what()));
        m_payment.apply({.errorText = QStringLiteral("Картын гүйлгээ амжилтгүй")});
        m_payment.next(PaymentState::error);
        co_return;
    }
    // An empty success counts as a failure, just like false.
    if (result.success != true) {
        // True means the answer was lost: the record stays and the error is already shown. False
        // means a definite refusal whose record has been dropped, so the terminal's own message
        // can be shown and the customer can pay again.
        if (co_await settleTerminalFailure(result))
            co_return;
        QString message = result.statusMessage.value_or(QString());
        if (message.isEmpty())
            message = QStringLiteral("Картын гүйлгээ амжилтгүй");
        logError(QStringLiteral("❌ [PaymentNotifier] Карт төлбөр амжилтгүй - ") + message);
        m_payment.apply({.errorText = message});
        m_payment.next(PaymentState::error);
        co_return;
    }
    logInfo(QStringLiteral("✅ [PaymentNotifier] Карт төлбөр амжилттай - Amount - : ") + QString::number(amount, 'f', 2));
    // The terminal's reply becomes the references kept with the payment. A reply without data
    // gives an empty object rather than null. finalizeInvoicePayment then writes it over the
    // unconfirmed record.
    Collected taken{.amount = amount, .references = result.ret.value_or(Json::object())};
    co_await finalizeInvoicePayment(QStringLiteral("card"), amount, std::move(taken));
}

// The returned function uses this object's members, so it must not be called after the object is
// gone. invoiceStep calls it with "qpay", "mpm" or "mpm_order", and the last of these is what
// reaches the final return. An empty result tells the caller that nothing is to be registered and
// that the state is already set.
InvoicePayment::Collector InvoicePayment::defaultCollector()
{
    return [this](QString method, double amount) -> QCoro::Task<std::optional<Collected>> {
        if (method == QLatin1String("qpay"))
            return collectQpay(amount);
        if (method == QLatin1String("mpm"))
            return collectTerminalMpm(amount);
        return collectPassOrder(amount);
    };
}

// The caller must have checked that a target invoice is set and that nothing is kept in the store,
// since both are taken for granted here. As with the card, the charge is recorded before the
// terminal hears of it.
QCoro::Task<std::optional<InvoicePayment::Collected>> InvoicePayment::collectTerminalMpm(double amount)
{
    const TargetInvoice invoice = *m_payment.state().targetInvoice;
    PaymentNotifier* payment = &m_payment;
    if (!co_await keepBeforeTheTerminal(QStringLiteral("mpm"), amount))
        co_return std::nullopt;
    try {
        PaymentProcessor processor(m_factory);
        PaymentProcessOptions options;
        options.sendToGate = m_payment.state().sendToGate;
        // The view here follows the payment dialog, not a widget handed in by the caller as the
        // card payment does.
        const PaymentProcessResponse answer = co_await processor.process(
            bridgeCart(invoice, amount), [payment] { return payment->isDialogShown(); }, PaymentOperation::passMpm, nullptr,
            amount, options);
        if (answer.success != true) {
            if (co_await settleTerminalFailure(answer))
                co_return std::nullopt;
            m_payment.apply({.errorText = answer.statusMessage.value_or(failedSentence())});
            m_payment.next(PaymentState::error);
            co_return std::nullopt;
        }
        co_return Collected{.amount = amount, .references = answer.ret.value_or(Json::object())};
    } catch (const std::exception& error) {
        // The record is left in place on an exception because the terminal may have taken the
        // money. The next payment then asks the cashier through settleUnconfirmedCharge.
        m_payment.apply({.errorText = shownFailure(QStringLiteral("❌ [PaymentNotifier] MPM error - Amount: %1").arg(amount), failedSentence())});
        m_payment.next(PaymentState::error);
        co_return std::nullopt;
    }
}

// Creates the order through the processor, then lets awaitQr follow it until it is paid or given
// up. Nothing is stored during the wait; a paid order is put in the store by
// finalizeInvoicePayment. The target invoice must be set.
QCoro::Task<std::optional<InvoicePayment::Collected>> InvoicePayment::collectQpay(double amount)
{
    const TargetInvoice invoice = *m_payment.state().targetInvoice;
    const CartState bridge = bridgeCart(invoice, amount);
    PaymentProcessOptions options;
    options.paymentOption = PaymentOption::qpay;
    options.sendToGate = m_payment.state().sendToGate;
    QString orderId;
    QString qr;
    try {
        PaymentProcessor processor(m_factory);
        PaymentNotifier* payment = &m_payment;
        const PaymentProcessResponse created = co_await processor.process(
            bridge, [payment] { return payment->isDialogShown(); }, PaymentOperation::doSale, nullptr, amount, options);
        const Json ret = created.ret.value_or(Json());
        // A refusal comes in two forms: a success that is not true, or an accepted call whose data
        // carries the status_code "ng".
        if (created.success != true || (ret.is_object() && ret.value("status_code", Json()) == "ng")) {
            m_payment.apply({.errorText = qrRefusalSentence(created)});
            // With the dialog closed nobody would see the error text in the state, so it is shown
            // as a toast as well.
            if (!m_payment.isDialogShown())
                paymentErrorToast(*m_payment.state().errorText);
            m_payment.next(PaymentState::error);
            co_return std::nullopt;
        }
        orderId = firstReplyText(ret, kBridgeOrderIdKeys);
        qr = firstReplyText(ret, kBridgeQrKeys);
    } catch (const std::exception& error) {
        m_payment.apply({.errorText = shownFailure(QStringLiteral("❌ [PaymentNotifier] QPay error - Amount: %1").arg(amount), failedSentence())});
        m_payment.next(PaymentState::error);
        co_return std::nullopt;
    }

    auto handler = std::make_shared<QrPaymentHandler>();
    handler->logoPath = QStringLiteral("assets/images/qpay.jpg");
    handler->providerName = QStringLiteral("Qpay");
    handler->qrCode = qr;
    auto factory = m_factory;
    // Shared between the status check, which fills it, and this coroutine, which reads it after
    // the wait. The optional tells "no paid answer seen" apart from a paid answer with empty data.
    auto lastPaid = std::make_shared<std::optional<Json>>();
    // Everything is captured by value, so the function does not depend on this coroutine's locals.
    // The view answers true whatever the dialog does, because an order has to be cancelled after
    // the dialog closes too. A failure is logged and swallowed, so awaitQr still returns the
    // cashier to the method choice.
    const QrPaymentHandler::OrderCancel cancelAtService = [factory, bridge, options, amount](QString id) -> QCoro::Task<> {
        try {
            PaymentProcessor processor(factory);
            PaymentProcessOptions cancel = options;
            cancel.orderId = id;
            co_await processor.process(bridge, [] { return true; }, PaymentOperation::cancel, nullptr, amount, cancel);
        } catch (const std::exception& error) {
            logError(QStringLiteral("❌ [PaymentNotifier] Cancel API failed: ") + QString::fromUtf8(error.what()));
        }
    };
    const QrPaymentHandler::StatusCheck check = [factory, bridge, options, lastPaid](QString id, std::optional<double> checked)
        -> QCoro::Task<std::optional<bool>> {
        PaymentProcessor processor(factory);
        PaymentProcessOptions inquiry = options;
        inquiry.orderId = id;
        const PaymentProcessResponse response = co_await processor.process(
            bridge, [] { return true; }, PaymentOperation::inquiry, nullptr, checked.value_or(0.0), inquiry);
        if (response.success == true)
            *lastPaid = response.ret.value_or(Json::object());
        co_return response.success;
    };
    std::optional<Collected> taken = co_await awaitQr(handler, orderId, amount, check, cancelAtService);
    // The references then hold both parts, as in {"order_id": "A17", "reply": {...}}, and are
    // stored with the payment.
    if (taken && *lastPaid)
        taken->references["reply"] = **lastPaid;
    co_return taken;
}

// Unlike QPay, this order goes straight to the back-office service and not through the payment
// processor.
QCoro::Task<std::optional<InvoicePayment::Collected>> InvoicePayment::collectPassOrder(double amount)
{
    const std::shared_ptr<ApiService> api = getIt.find<ApiService>();
    QString orderId;
    QString qr;
    try {
        // Thrown rather than returned, so that a missing service ends in the same error handling
        // as a failed call.
        if (!api)
            throw std::runtime_error("the back-office is not reachable in this build");
        const GenericResponse created = co_await api->passCreateOrder(passOrderBody(amount));
        if (!created.success) {
            m_payment.apply({.errorText = shownFailure(QStringLiteral("❌ [PaymentNotifier] MPM order refused"), created.messageOr(QString()),
                                                       qrOrderFailedSentence())});
            m_payment.next(PaymentState::error);
            co_return std::nullopt;
        }
        orderId = firstReplyText(created.ret, kPassOrderIdKeys);
        qr = firstReplyText(created.ret, kPassQrKeys);
        // A reply without a QR text is still usable: the order id itself becomes the content of
        // the code.
        if (qr.isEmpty())
            qr = orderId;
    } catch (const std::exception& error) {
        m_payment.apply({.errorText = shownFailure(QStringLiteral("❌ [PaymentNotifier] MPM order error"), failedSentence())});
        m_payment.next(PaymentState::error);
        co_return std::nullopt;
    }
    auto handler = std::make_shared<QrPaymentHandler>();
    handler->logoPath = QStringLiteral("assets/images/pass.png");
    handler->providerName = QStringLiteral("Pass");
    handler->qrCode = qr;
    // Only "paid" and "failed" decide the order. Another or a missing status gives an empty
    // result, meaning not known yet.
    const QrPaymentHandler::StatusCheck check = [api](QString id, std::optional<double>) -> QCoro::Task<std::optional<bool>> {
        const GenericResponse reply = co_await api->passOrderInquiry(id);
        const QString status = firstReplyText(reply.ret, kPassStatusKeys);
        if (status == QLatin1String("paid"))
            co_return true;
        if (status == QLatin1String("failed"))
            co_return false;
        co_return std::nullopt;
    };
    const QrPaymentHandler::OrderCancel cancel = [api](QString id) -> QCoro::Task<> {
        const GenericResponse reply = co_await api->passCancelOrder(id);
        if (!reply.success)
            logError(QStringLiteral("❌ [PaymentNotifier] Pass order %1 not cancelled: %2").arg(id, reply.messageOr(QString())));
    };
    co_return co_await awaitQr(handler, orderId, amount, check, cancel);
}

// The part both QR methods share: it wires the handler, starts the monitoring, waits for the end
// and turns the outcome into collected money or a return to the method choice. The success and
// failure callbacks are empty because the outcome is read here after the wait.
QCoro::Task<std::optional<InvoicePayment::Collected>> InvoicePayment::awaitQr(std::shared_ptr<QrPaymentHandler> handler, QString orderId,
                                                                             double amount, QrPaymentHandler::StatusCheck check,
                                                                             QrPaymentHandler::OrderCancel cancel)
{
    handler->context = m_payment.element();
    handler->getCart = [] { return CartRef(); };
    handler->cancelOrder = cancel;
    handler->onPaymentSuccess = [] {};
    handler->onPaymentFailed = [] {};
    handler->onCancel = [] {};
    m_handler = handler;
    handler->monitorPaymentStatus(orderId, std::move(check));
    // The handler can have its outcome before monitorPaymentStatus returns. Waiting for the
    // finished signal after it was emitted would hang, so the outcome is looked at first.
    if (handler->outcome() == QrPaymentHandler::Outcome::none)
        co_await qCoro(handler.get(), &QrPaymentHandler::finished);
    switch (handler->outcome()) {
    case QrPaymentHandler::Outcome::paid: {
        Json references = Json::object();
        references["order_id"] = orderId.toStdString();
        co_return Collected{.amount = amount, .references = std::move(references)};
    }
    // The order is cancelled at the service before the cashier can choose again, so the old QR is
    // dealt with before a new payment starts.
    case QrPaymentHandler::Outcome::cancelled:
        co_await cancel(orderId);
        paymentErrorToast(QStringLiteral("Гүйлгээ цуцлагдлаа"));
        m_payment.next(PaymentState::type);
        co_return std::nullopt;
    case QrPaymentHandler::Outcome::timedOut:
        paymentErrorToast(QStringLiteral("Гүйлгээ хийх хугацаа дууслаа"));
        m_payment.next(PaymentState::type);
        co_return std::nullopt;
    // Other outcomes return to the method choice without a toast.
    default:
        m_payment.next(PaymentState::type);
        co_return std::nullopt;
    }
}

} // namespace zarv
