/*
 * Takes a wallet payment of the selected cart, either on the card terminal or through a
 * back-office order paid by QR. The terminal path runs from start to upload inside one coroutine.
 * The order path ends its own coroutine once the QR is set, and the callbacks given to the
 * QrPaymentHandler carry on from there. They run later, when another cart may be selected, so they
 * carry the order and cart ids and look the cart up again. The journal entry is written before the
 * QR is set and settled after the upload, so a stop in between leaves the order on record.
 */
#include "features/payments/domain/mpm_payment.h"

#include "backend/network/api_service.h"
#include "features/payments/domain/card_charge_journal.h"
#include "features/payments/domain/card_payment.h"
#include "features/payments/domain/payment_notifier.h"
#include "features/payments/domain/terminal_transaction_base.h"
#include "features/payments/presentation/qr_payment_handler.h"
#include "foundation/log/log_service.h"
#include "foundation/log/shown_failure.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "utilities/money.h"

#include <stdexcept>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

// Shown after a successful cancel or when there is no back-office to ask, and handed to
// shownFailure as the fallback sentence when the cancel was refused.
const QString kOrderCancelled = QStringLiteral("Гүйлгээ цуцлагдлаа");
const std::vector<const char*> kOrderIdKeys{"order_id"};
const std::vector<const char*> kOrderQrKeys{"qr_code", "qr_text", "qr_url"};
const std::vector<const char*> kOrderStatusKeys{"status"};

/// {"amount": amount to two decimals}.
Json orderBody(double amount)
{
    // Rounded here so that the back-office gets at most two decimals: 1234.567 is sent as 1234.57.
    return Json{{"amount", roundHalfAwayFromZero(amount, 2)}};
}

} // namespace

// The notifier is kept by reference and must outlive this object. The back-office may end up null,
// which is why m_api is tested before each use.
MpmPayment::MpmPayment(PaymentNotifier& payment, PaymentProcessor::StrategyFactory factory,
                       std::shared_ptr<ApiService> api)
    : m_payment(payment), m_factory(std::move(factory)), m_api(getIt.require<ApiService>(std::move(api)))
{
}

MpmPayment::~MpmPayment() = default;

// The cart setters used below take no cart id, so a late callback must first make sure that its
// own cart is the selected one. Without this check a finished order could clear the QR or the
// amounts of the cart the cashier has moved on to.
CartRef MpmPayment::selectedIf(const QString& cartId)
{
    const auto carts = getIt.find<CartBHService>();
    const CartRef selected = carts ? carts->selectedCart() : nullptr;
    return selected && selected->id == cartId ? selected : nullptr;
}

// Runs the terminal operation on the selected cart, then uploads the sale and settles the journal
// by bill number. Each failure ends in the error state with a text where one is known; a missing
// cart is thrown to the catch block below, so it ends the same way.
QCoro::Task<> MpmPayment::mpm(double amount)
{
    logInfo(QStringLiteral("💳 [PaymentNotifier] MPM payment - Amount: ") + QString::number(amount, 'f', 2));
    if (!m_payment.beginOperation(QStringLiteral("mpm")))
        co_return;
    // A payment handled as an invoice ends here, before any cart is looked up.
    const bool invoice = co_await handledAsInvoicePayment(m_payment, m_invoice, QStringLiteral("mpm"), std::nullopt);
    if (invoice)
        co_return;
    try {
        const auto carts = getIt.find<CartBHService>();
        const CartRef cart = carts ? carts->selectedCart() : nullptr;
        if (!cart)
            throw std::runtime_error("no selected cart to pay");
        // The dialog test captures only the notifier, the one object it needs while the terminal
        // is working.
        PaymentNotifier* payment = &m_payment;
        PaymentProcessor processor(m_factory);
        PaymentProcessOptions options;
        options.sendToGate = m_payment.state().sendToGate;
        const PaymentProcessResponse answer = co_await processor.process(
            *cart, [payment] { return payment->isDialogShown(); }, PaymentOperation::passMpm, nullptr, amount, options);
        // Anything but an explicit true is a failure. The branch then separates a lost reply,
        // where money may have been taken, from a plain refusal, which leaves no mark on the cart.
        if (answer.success != true) {
            if (answer.outcomeUnknown) {
                // The terminal may have taken the payment: the cart keeps the attempt, and its
                // next payment first asks what the terminal did.
                markLostTerminalReply(cart->id, amount, LostTerminalCharge::mpm);
                m_payment.apply({.errorText = cardReplyLostMessage()});
            } else {
                m_payment.apply({.errorText = answer.statusMessage.value_or(failedSentence())});
            }
            m_payment.next(PaymentState::error);
            co_return;
        }
        logInfo(QStringLiteral("✅ [PaymentNotifier] MPM төлбөр амжилттай - Amount: ") + QString::number(amount, 'f', 2));
        // The cart is fetched again by id because the wait for the terminal may have changed the
        // list or the selection. If it is gone, the sale is not uploaded and the journal is not
        // settled.
        const CartRef paid = listedCartById(cart->id);
        if (!paid) {
            logError(QStringLiteral("❌ [MPM] updatedCart null"));
            m_payment.next(PaymentState::error);
            co_return;
        }
        PaymentNotifier::PaidSale sale;
        sale.cart = paid;
        sale.totalPaid = amount;
        sale.change = 0.0;
        sale.methodName = QStringLiteral("mpm");
        sale.description = QStringLiteral("MPM_PAYMENT");
        sale.failureText = QStringLiteral("MPM error");
        // Read before the sale is moved into the upload, so the journal is settled under the bill
        // number the cart had when it was paid.
        const QString billNo = paid->billNo;
        co_await m_payment.uploadPaidSale(std::move(sale));
        co_await cardChargeJournal::settle(billNo);
    } catch (const std::exception& error) {
        m_payment.apply({.errorText = shownFailure(QStringLiteral("❌ [PaymentNotifier] MPM error - Amount: %1").arg(amount), failedSentence())});
        m_payment.next(PaymentState::error);
    }
}

// Creates the order, keeps it in the journal, sets the QR on the cart and starts the status
// checks, in that order. It returns while the order is still open; the sale is uploaded later by
// orderPaid.
QCoro::Task<> MpmPayment::mpmOrder(double amount)
{
    logInfo(QStringLiteral("💳 [PaymentNotifier] MPM order - Amount: ") + QString::number(amount, 'f', 2));
    if (!m_payment.beginOperation(QStringLiteral("mpmOrder")))
        co_return;
    const bool invoice = co_await handledAsInvoicePayment(m_payment, m_invoice, QStringLiteral("mpm_order"), std::nullopt);
    if (invoice)
        co_return;
    try {
        const auto carts = getIt.find<CartBHService>();
        const CartRef cart = carts ? carts->selectedCart() : nullptr;
        if (!cart)
            throw std::runtime_error("no selected cart to pay");
        // Decided once and passed along, so that the journal entry, the logo, the provider name
        // and the sale's method name agree even if the cart changes during the payment.
        const bool isPass = cart->isPassMeta();
        if (!m_api)
            throw std::runtime_error("the back-office is not reachable in this build");
        const GenericResponse created = co_await m_api->passCreateOrder(orderBody(amount));
        if (!created.success) {
            m_payment.next(PaymentState::error);
            co_return;
        }
        // The order id ties everything after this together: the journal entry, the status checks,
        // the cancel and the sale's description.
        const QString orderId = firstReplyText(created.ret, kOrderIdKeys);
        // On disk before the customer sees the QR: a payment nobody saw the end of is
        // looked up again, after a restart too.
        CardChargeInProgress order = CardChargeInProgress::of(*cart, amount, isPass ? QStringLiteral("Pass") : QStringLiteral("DiGi-Pay"),
                                                              QStringLiteral("mpm_order"));
        order.orderId = orderId;
        order.receipt = m_payment.state().receipt();
        // An order that cannot be kept must not be offered for payment, since a restart would lose
        // track of it. It is cancelled at once, the cart's payments are reset and no QR is set.
        if (!co_await cardChargeJournal::keepQrOrder(std::move(order))) {
            co_await cancelAtService(orderId);
            carts->cartBH().resetPayments();
            // On the error page; a toast only where no dialog shows it.
            if (!m_payment.isDialogShown())
                paymentErrorToast(qrOrderNotKeptMessage());
            m_payment.apply({.errorText = qrOrderNotKeptMessage()});
            m_payment.next(PaymentState::error);
            co_return;
        }
        // A reply without any of the QR fields still gives a code to show: the order id itself
        // becomes the QR content.
        QString qr = firstReplyText(created.ret, kOrderQrKeys);
        if (qr.isEmpty())
            qr = orderId;
        carts->cartBH().setQrCode(qr);

        startMonitoring(orderId, cart->id, amount, isPass);
    } catch (const std::exception& error) {
        m_payment.apply({.errorText = shownFailure(QStringLiteral("❌ [PaymentNotifier] MPM order error"), failedSentence())});
        m_payment.next(PaymentState::error);
    }
}

// Wires the handler's outcomes to this class. The ids, the amount and the provider flag are
// captured by value because the callbacks run after mpmOrder has returned and its locals are gone.
void MpmPayment::startMonitoring(const QString& orderId, const QString& cartId, double amount, bool isPass)
{
    auto handler = std::make_shared<QrPaymentHandler>();
    handler->context = m_payment.element();
    // Asks for the selected cart at each call instead of holding on to the one of this moment.
    handler->getCart = [] {
        const auto service = getIt.find<CartBHService>();
        return service ? service->selectedCart() : nullptr;
    };
    handler->logoPath = isPass ? QStringLiteral("assets/images/pass.png") : QStringLiteral("assets/images/digipay_logo.png");
    handler->providerName = isPass ? QStringLiteral("Pass") : QStringLiteral("DiGi-Pay");
    // The callback is a plain function and cannot await, so the upload is started as a detached
    // task with a name for the log.
    handler->onPaymentSuccess = [this, orderId, cartId, amount, isPass] {
        startDetached(orderPaid(orderId, cartId, amount, isPass), QStringLiteral("[PaymentNotifier] MPM order paid"));
    };
    // Clears the amount and the QR and goes back to the choice of payment type. It neither cancels
    // the order nor touches the journal.
    handler->onPaymentFailed = [this, cartId] {
        if (const CartRef current = selectedIf(cartId)) {
            const auto service = getIt.find<CartBHService>();
            service->cartBH().setBankPaymentAmount(0);
            service->cartBH().setQrCode(QString());
        }
        m_payment.next(PaymentState::type);
    };
    // Also resets the cart's payments, then leaves the decision between cancelling and keeping to
    // orderCancelled. The provider name is copied in because capturing the shared handler would
    // make it own itself and never be freed.
    handler->onCancel = [this, orderId, cartId, provider = handler->providerName] {
        if (const CartRef current = selectedIf(cartId)) {
            const auto service = getIt.find<CartBHService>();
            service->cartBH().setBankPaymentAmount(0);
            service->cartBH().setQrCode(QString());
            service->cartBH().resetPayments();
        }
        startDetached(orderCancelled(orderId, provider), QStringLiteral("[PaymentNotifier] MPM order cancel"));
    };
    // Nothing has to be written: the journal entry made before the QR was shown simply stays.
    handler->keepOrder = [cartId](QString id) {
        logWarning(QStringLiteral("⚠️ [PaymentNotifier] MPM order %1 of cart %2 stays kept: its status is unknown").arg(id, cartId));
    };
    handler->cancelOrder = [this, cartId](QString id) -> QCoro::Task<> {
        if (const CartRef current = selectedIf(cartId))
            getIt.find<CartBHService>()->cartBH().setQrCode(QString());
        co_await cancelAtService(std::move(id));
    };
    // Stored before monitoring starts, because orderCancelled reads the order id and the last
    // check from this member.
    m_handler = handler;
    handler->monitorPaymentStatus(orderId, [this](QString id, std::optional<double> checked) {
        return mpmInquiry(std::move(id), checked);
    });
}

// Status "paid" gives true and "failed" gives false; any other text, such as "pending" or "PAID",
// gives none, as the comparison is exact. The amount parameter is not used.
QCoro::Task<std::optional<bool>> MpmPayment::mpmInquiry(QString orderId, std::optional<double>)
{
    if (!m_api)
        co_return std::nullopt;
    const GenericResponse reply = co_await m_api->passOrderInquiry(orderId);
    // Stored before the throw below, so lastCheck() also shows a check that got no answer.
    m_lastCheck = reply;
    // Only a failure without an HTTP status counts as no answer. A failure that carries one, such
    // as 500, did reach a server, so its status text is still read.
    if (!reply.success && !reply.httpStatusCode)
        throw std::runtime_error("the Pass order check got no answer: " + reply.messageOr(QString()).toStdString());
    const QString status = firstReplyText(reply.ret, kOrderStatusKeys);
    if (status == QLatin1String("paid"))
        co_return true;
    if (status == QLatin1String("failed"))
        co_return false;
    co_return std::nullopt;
}

// The journal entry is dropped whether or not the cancel succeeds; a refusal is only logged.
QCoro::Task<> MpmPayment::cancelAtService(QString orderId)
{
    if (m_api) {
        const GenericResponse reply = co_await m_api->passCancelOrder(orderId);
        if (!reply.success)
            logError(QStringLiteral("❌ [PaymentNotifier] Pass order %1 not cancelled: %2").arg(orderId, reply.messageOr(QString())));
    }
    // The back-office said it was not paid, and its QR is shown to nobody any more.
    co_await cardChargeJournal::forgetQrOrder(orderId);
}

QCoro::Task<> MpmPayment::orderCancelled(QString orderId, QString provider)
{
    // The order is kept only when the handler still belongs to it and its last check went
    // unanswered. If the handler has moved on to another order, its last check says nothing about
    // this one and the cancel goes ahead.
    if (m_handler && m_handler->orderId() == orderId && !m_handler->lastCheckAnswered()) {
        // The customer may have paid: nobody knows, so nothing is cancelled blind.
        logWarning(QStringLiteral("⚠️ [PaymentNotifier] MPM order %1 stays kept: its status is unknown").arg(orderId));
        paymentErrorToast(qrStatusUnknownMessage(provider));
        m_payment.next(PaymentState::type);
        co_return;
    }
    // Stays empty when there is no back-office, which the messages below tell apart from a refused
    // cancel.
    std::optional<GenericResponse> reply;
    if (m_api)
        reply = co_await m_api->passCancelOrder(orderId);
    co_await cardChargeJournal::forgetQrOrder(orderId);
    if (reply && reply->success)
        paymentErrorToast(kOrderCancelled);
    else
        paymentErrorToast(reply ? shownFailure(QStringLiteral("❌ [PaymentNotifier] MPM order cancel"), reply->messageOr(QString()),
                                               kOrderCancelled)
                                : kOrderCancelled);
    m_payment.next(PaymentState::type);
}

QCoro::Task<> MpmPayment::orderPaid(QString orderId, QString cartId, double amount, bool isPass)
{
    // Written before the cart is read below, since the sale takes its paid total and change from
    // the cart and not from the amount parameter.
    if (const CartRef current = selectedIf(cartId))
        getIt.find<CartBHService>()->cartBH().setBankPaymentAmount(amount);
    const CartRef cart = listedCartById(cartId);
    // Returning here skips settleQrOrder, so the paid order stays in the journal when its cart is
    // no longer listed.
    if (!cart) {
        logError(QStringLiteral("❌ [MPM_ORDER] updatedCart null after payment"));
        m_payment.next(PaymentState::error);
        co_return;
    }
    PaymentNotifier::PaidSale sale;
    sale.cart = cart;
    sale.totalPaid = cart->paidAmount;
    sale.change = cart->changeAmount();
    sale.methodName = isPass ? QStringLiteral("Pass") : QStringLiteral("DiGi-Pay");
    sale.description = orderId;
    sale.failureText = QStringLiteral("MPM_ORDER error");
    const QString billNo = cart->billNo;
    co_await m_payment.uploadPaidSale(std::move(sale));
    // Comes after the upload, so an interruption during the upload leaves the entry in place.
    co_await cardChargeJournal::settleQrOrder(orderId, billNo);
}

} // namespace zarv
