// The QPay payment and the upload of a sale paid by QR, MPM or transfer.
#include "features/payments/domain/qpay_payment.h"

#include "backend/domain/pos_service.h"
#include "backend/domain/user_service.h"
#include "backend/upload/transaction_sync_processor.h"
#include "features/payments/domain/card_charge_journal.h"
#include "features/payments/domain/payment_hooks.h"
#include "features/payments/domain/payment_notifier.h"
#include "features/payments/domain/sale_upload.h"
#include "features/payments/presentation/qr_payment_handler.h"
#include "foundation/log/log_service.h"
#include "foundation/log/shown_failure.h"
#include "foundation/notifiers/lifetime.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/overlay/toast_service.h"
#include "utilities/money.h"

#include <stdexcept>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

const QString kQpayCancelled = QStringLiteral("Гүйлгээ цуцлагдлаа");
// The order of each list is its priority, because firstReplyText stops at the first key with text.
// Creation prefers "id" and the paid reply prefers "invoice_id": from {"id": 7, "invoice_id": 9}
// creation takes "7" and the paid sale's description takes "9".
const std::vector<const char*> kInvoiceIdKeys{"id", "invoice_id"};
const std::vector<const char*> kInvoiceQrKeys{"qr_code", "qr_text", "qPay_shortUrl", "qr"};
const std::vector<const char*> kPaidInvoiceIdKeys{"invoice_id", "id"};
const QString kQpayTimedOut = QStringLiteral("Гүйлгээ хийх хугацаа дууслаа");

/// The dispatcher's options of a QPay operation.
PaymentProcessOptions qpayOptions(bool sendToGate, std::optional<QString> orderId = std::nullopt)
{
    // A creation passes no order id; the inquiry and the cancellation name the order they are
    // about.
    PaymentProcessOptions options;
    options.paymentOption = PaymentOption::qpay;
    options.sendToGate = sendToGate;
    options.orderId = std::move(orderId);
    return options;
}

/// A reply value as text ("" for absent or null; numbers as written).
QString replyValueText(const Json& ret, const char* key)
{
    // The key must be known to exist before the read below, since operator[] on a const JSON
    // object does not insert a missing key.
    if (!ret.is_object() || !ret.contains(key) || ret[key].is_null())
        return {};
    const Json& value = ret[key];
    // A string is read directly because dump() would keep its quotation marks; the number 42
    // becomes "42".
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump());
}

} // namespace

QString qrStatusUnknownMessage(const QString& provider)
{
    return provider + QStringLiteral(" төлбөрийн төлөв шалгагдсангүй. Төлбөрийг дахин нээхэд дахин шалгана.");
}

QString qrOrderNotKeptMessage()
{
    return QStringLiteral("QR төлбөрийг хадгалж чадсангүй. Гүйлгээ цуцлагдлаа.");
}

// Null when the cart service is missing or no listed cart has the id. The QR callbacks keep the id
// and look the cart up when they need it, as it may have left the list while the customer was
// paying.
CartRef listedCartById(const QString& id)
{
    const auto carts = getIt.find<CartBHService>();
    if (!carts)
        return nullptr;
    for (const CartRef& cart : carts->cartBH().carts())
        if (cart && cart->id == id)
            return cart;
    return nullptr;
}

QString firstReplyText(const Json& ret, const std::vector<const char*>& keys)
{
    // An empty string counts as absent: with the keys "qr_code" and "qr_text", {"qr_code": "",
    // "qr_text": "abc"} gives "abc".
    for (const char* key : keys) {
        const QString text = replyValueText(ret, key);
        if (!text.isEmpty())
            return text;
    }
    return {};
}

QString qrOrderFailedSentence()
{
    return QStringLiteral("Төлбөрийн нэхэмжлэх үүсгэж чадсангүй. Дахин оролдох эсвэл өөр төлбөрийн хэлбэр сонгоно уу.");
}

QString qrRefusalSentence(const PaymentProcessResponse& created)
{
    const Json ret = created.ret.value_or(Json());
    // The service's own text ("msg"."body") goes to the log; the dispatcher's status message
    // is the cashier's sentence already.
    if (ret.is_object() && ret.contains("msg") && ret["msg"].is_object() && ret["msg"].value("body", Json()).is_string())
        return shownFailure(QStringLiteral("❌ [PaymentNotifier] QR invoice refused"),
                            QString::fromStdString(ret["msg"]["body"].get<std::string>()),
                            created.statusMessage.value_or(qrOrderFailedSentence()));
    // The status message is used only when success is explicitly false. An unset success, or a
    // reply that reports success but carries a refusal code, gets the general sentence.
    return created.success == false && created.statusMessage ? *created.statusMessage : qrOrderFailedSentence();
}

void paymentErrorToast(const QString& message)
{
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showErrorToastMessage(message);
}

// True tells the caller to stop, including when no step is set and the payment has already moved
// to the error state. False means cart mode, where the caller goes on with the sale itself.
QCoro::Task<bool> handledAsInvoicePayment(PaymentNotifier& payment, const InvoicePaymentStep& step, QString method,
                                          std::optional<double> registerAmount)
{
    if (!payment.state().isInvoicePayment)
        co_return false;
    if (!step) {
        logError(QStringLiteral("❌ [PaymentNotifier] invoice payments by %1 are not part of this build").arg(method));
        payment.apply({.errorText = QStringLiteral("invoice payments are not part of this build")});
        payment.next(PaymentState::error);
        co_return true;
    }
    co_await step(std::move(method), registerAmount);
    co_return true;
}

// ---- The paid sale ------------------------------------------------------------------------

QCoro::Task<> PaymentNotifier::uploadPaidSale(PaidSale sale)
{
    // Taken before the first suspension. Each co_await may outlast the notifier, so members are
    // touched afterwards only once this has been checked.
    const Alive alive(this);
    try {
        // The missing pieces are reported by throwing, so they share the catch below and end on
        // the error page instead of reaching the caller.
        if (!sale.cart)
            throw std::runtime_error("no paid cart to upload");
        const auto pos = getIt.find<PosService>();
        const std::optional<InfoModel> info = pos ? pos->posInfo() : std::nullopt;
        if (!info)
            throw std::runtime_error("no POS information to upload the sale with");
        const auto& create = paymentHooks().createUploadProcessor;
        if (!create)
            throw std::runtime_error("the sale upload is not part of this build");
        // One snapshot serves both the upload request and the record, so they agree on the receipt
        // even if the model changes while the payment methods are being fetched.
        const PaymentStateModel model = state();
        std::shared_ptr<PaymentUploadProcessor> processor =
            create(PaymentUploadRequest{sale.cart, *info, model.person, model.customerInfo});
        // The interface offers only the stored records; building the payload needs the sync
        // processor that SaleUpload exposes.
        auto* upload = dynamic_cast<SaleUpload*>(processor.get());
        if (!upload)
            throw std::runtime_error("the sale upload is not part of this build");
        // The model holds the processor before the upload starts, because the completion page
        // prints from its records.
        setState(state().copyWith({.processor = processor}));

        const auto users = getIt.find<UserService>();
        const std::optional<UserModel> cashier = users ? users->currentUser() : std::nullopt;
        const QString userPk = cashier ? cashier->pk.value_or(QString()) : QString();

        TransactionSyncProcessor& sync = upload->sync();
        const QList<PaymentMethodEntry> methods = co_await sync.paymentMethods();
        if (!alive)
            co_return;
        const std::optional<Json> loyalty = sale.cart->getLoyaltyData();
        std::optional<FreezonePassenger> passenger;
        if (const std::optional<Json> json = sale.cart->passenger()) {
            // Passenger data that cannot be read is left out of the record and does not stop the
            // sale.
            if (auto read = FreezonePassenger::fromJson(*json))
                passenger = std::move(read).value();
        }
        TransactionSyncModel record = sync.buildTxnPayloadData(
            model.customerInfo, userPk, model.sendToGate, sync.info(), {}, sale.totalPaid, sale.change, methods,
            loyalty && loyalty->is_object() ? loyalty : std::nullopt, passenger,
            TxnBuildOptions{.description = sale.description, .methods = sale.methodName});
        // The sale names its cart, which need not be the selected one by now, so the id is noted
        // before the payment is finalized.
        m_paidCartId = sale.cart->id;
        const bool dialogGone = !isDialogShown();
        co_await finalizeCartPayment(processor, std::move(record), sale.failureText, true);
        if (!alive)
            co_return;
        // The order of the conditions matters: the separate completion is opened only for a
        // completed sale that had no dialog, and the cart is cleared here only when that opening
        // returns false.
        if (dialogGone && state().paymentState == PaymentState::complete && !showCompletionWithoutDialog()) {
            // Nobody is left to print: the sale is recorded, the cart is done.
            logWarning(QStringLiteral("[PaymentNotifier] bill %1 paid without the payment dialog; finished without its receipt")
                           .arg(sale.cart->billNo));
            co_await clearCart();
            if (!alive)
                co_return;
        }
    } catch (const std::exception& error) {
        const QString shown = shownFailure(QStringLiteral("❌ [PaymentNotifier] the paid sale was not uploaded"), failedSentence());
        // A failed sale must not leave its cart behind as the last one paid.
        m_paidCartId.reset();
        setState(state().copyWith({.errorText = shown}));
        next(PaymentState::error);
    }
}

// ---- QPay ---------------------------------------------------------------------------------

QpayPayment::QpayPayment(PaymentNotifier& payment, PaymentProcessor::StrategyFactory factory)
    : m_payment(payment), m_factory(std::move(factory))
{
}

QpayPayment::~QpayPayment() = default;

// The returned check captures the notifier and not this object, and asks anew at each call whether
// the dialog shows. Only the creation of an invoice uses it; inquiry and cancellation pass a view
// that is always true, since they must run with the dialog closed too.
PaymentView QpayPayment::view() const
{
    PaymentNotifier* payment = &m_payment;
    return [payment] { return payment->isDialogShown(); };
}

// The text is applied before the move to the error state, so the page has its message as soon as
// it shows. With `toast` false a closed dialog gets no toast either.
void QpayPayment::fail(const QString& message, bool toast)
{
    // The payment's error page shows the message; a toast only where no dialog shows it.
    m_payment.apply({.errorText = message});
    if (toast && !m_payment.isDialogShown())
        paymentErrorToast(message);
    m_payment.next(PaymentState::error);
}

QCoro::Task<> QpayPayment::qpay(double amount)
{
    logInfo(QStringLiteral("💰 [PaymentNotifier] QPay payment - Amount: ") + QString::number(amount, 'f', 2));
    // On success the model is already in `loading`, so from here on every way out has to lead to
    // another state. On refusal nothing has been changed yet.
    if (!m_payment.beginOperation(QStringLiteral("qpay")))
        co_return;
    const bool invoice = co_await handledAsInvoicePayment(m_payment, m_invoice, QStringLiteral("qpay"), amount);
    if (invoice)
        co_return;
    co_await create(amount);
}

// Creates the invoice, keeps it in the journal, shows its QR and starts the status checks, in that
// order. A refusal and an exception both reset the cart's payments and end in fail.
QCoro::Task<> QpayPayment::create(double amount)
{
    const auto carts = getIt.find<CartBHService>();
    const CartRef cart = carts ? carts->selectedCart() : nullptr;
    try {
        if (!cart)
            throw std::runtime_error("no selected cart to pay");
        PaymentProcessor processor(m_factory);
        const PaymentProcessOptions options = qpayOptions(m_payment.state().sendToGate);
        const PaymentProcessResponse created =
            co_await processor.process(*cart, view(), PaymentOperation::doSale, nullptr, amount, options);
        const Json ret = created.ret.value_or(Json());
        // value() throws on anything but an object, hence the check before it. The code "ng" makes
        // the reply a refusal even when success is true.
        const bool refused = ret.is_object() && ret.value("status_code", Json()) == "ng";
        // success is optional, so an unset one is not taken as created and falls through to the
        // refusal below.
        if (created.success == true && !refused) {
            const QString orderId = firstReplyText(ret, kInvoiceIdKeys);
            if (!m_payment.isDialogShown()) {
                // Nobody will see the QR: the invoice must not stay open at the service.
                logWarning(QStringLiteral("💰 [PaymentNotifier] the payment dialog closed while QPay invoice %1 was created; "
                                          "it is cancelled")
                               .arg(orderId));
                co_await cancelAtService(orderId, *cart, amount);
                co_return;
            }
            // On disk before the customer sees the QR: a payment nobody saw the end of is
            // looked up again, after a restart too.
            CardChargeInProgress order = CardChargeInProgress::of(*cart, amount, QStringLiteral("QPay"), QStringLiteral("qpay"));
            order.orderId = orderId;
            // Copied from the model now, because the next opening of the dialog sets the receipt
            // back to its defaults.
            order.receipt = m_payment.state().receipt();
            // Without a journal entry the QR is not shown: the invoice is cancelled at the service
            // and the payment fails.
            if (!co_await cardChargeJournal::keepQrOrder(std::move(order))) {
                co_await cancelAtService(orderId, *cart, amount);
                carts->cartBH().resetPayments();
                fail(qrOrderNotKeptMessage(), true);
                co_return;
            }
            const QString qr = firstReplyText(ret, kInvoiceQrKeys);
            if (qr.isEmpty()) {
                // Only the names of the reply's fields are logged, not their values.
                QStringList keys;
                if (ret.is_object())
                    for (auto it = ret.begin(); it != ret.end(); ++it)
                        keys.append(QString::fromStdString(it.key()));
                logError(QStringLiteral("❌ [PaymentNotifier] QPay reply without a QR; keys: ") + keys.join(QStringLiteral(", ")));
            }
            // carts cannot be null here, since the selected cart was found through it.
            carts->cartBH().setQrCode(qr);

            startMonitoring(orderId, *cart, amount);
            co_return;
        }

        logError(QStringLiteral("❌ [PaymentNotifier] QPay invoice not created: success %1, data %2, message %3")
                     .arg(created.success ? (*created.success ? "true" : "false") : "null",
                          QString::fromStdString(ret.dump()), created.statusMessage.value_or(QString())));
        const QString message = qrRefusalSentence(created);
        if (carts)
            carts->cartBH().resetPayments();
        fail(message, true);
    } catch (const std::exception& error) {
        const QString shown = shownFailure(QStringLiteral("❌ [PaymentNotifier] QPay error - Amount: %1").arg(amount), failedSentence());
        // The exception may be the one for a missing cart, in which case the service itself may be
        // missing too.
        if (carts)
            carts->cartBH().resetPayments();
        fail(shown, false);
    }
}

// Wires the handler's callbacks to this payment. They capture `this`, so this object must outlive
// them, and they hold their own copies of the id and the cart because the parameters are
// references. Inquiry and cancellation work on the cart as it was when the QR was made, while
// getCart finds the listed one.
void QpayPayment::startMonitoring(const QString& orderId, const CartState& paidCart, double amount)
{
    const QString cartId = paidCart.id;
    auto handler = std::make_shared<QrPaymentHandler>();
    handler->context = m_payment.element();
    handler->getCart = [cartId] { return listedCartById(cartId); };
    handler->logoPath = QStringLiteral("assets/images/qpay.jpg");
    handler->providerName = QStringLiteral("Qpay");
    // The callback is a plain function, so the coroutine is started detached; paid takes its
    // arguments by value and does not depend on the closure.
    handler->onPaymentSuccess = [this, orderId, cartId] {
        startDetached(paid(orderId, cartId), QStringLiteral("[PaymentNotifier] QPay paid"));
    };
    // A timeout goes back to the payment types and not to the error page. It does not cancel the
    // invoice; cancelOrder does that.
    handler->onPaymentFailed = [this, orderId, cartId] {
        logWarning(QStringLiteral("⚠️ [PaymentNotifier] QPay timed out - Order ID: ") + orderId);
        clearCartQr(cartId);
        m_payment.next(PaymentState::type);
        paymentErrorToast(kQpayTimedOut);
    };
    handler->onCancel = [this, orderId, cartId, paidCart, amount] {
        // The QR is taken off the cart before the cancellation waits for the service, so it cannot
        // be scanned from there meanwhile.
        clearCartQr(cartId);
        startDetached(cancelled(orderId, paidCart, amount), QStringLiteral("[PaymentNotifier] QPay cancel"));
    };
    // Only logs: the journal entry stays, which is what lets the order be looked up again.
    handler->keepOrder = [cartId](QString id) {
        logWarning(QStringLiteral("⚠️ [PaymentNotifier] QPay order %1 of cart %2 stays kept: its status is unknown").arg(id, cartId));
    };
    handler->cancelOrder = [this, cartId, paidCart, amount](QString id) -> QCoro::Task<> {
        clearCartQr(cartId);
        co_await cancelAtService(std::move(id), paidCart, amount);
    };
    // Stored before monitoring starts, because cancelled asks this handler for its order id and
    // whether its last check was answered.
    m_handler = handler;
    handler->monitorPaymentStatus(orderId, [this, paidCart](QString id, std::optional<double> checked) {
        return qpayInquiry(std::move(id), checked, paidCart);
    });
}

// Returns the service's answer, which may be unset, and throws when there was none, so that "not
// paid" and "not known" stay apart. Treating a lost connection as false would let an order be
// cancelled that the customer may have paid.
QCoro::Task<std::optional<bool>> QpayPayment::qpayInquiry(QString orderId, std::optional<double> amount, CartState cart)
{
    PaymentProcessor processor(m_factory);
    const PaymentProcessOptions options = qpayOptions(m_payment.state().sendToGate, orderId);
    const PaymentProcessResponse response = co_await processor.process(
        std::move(cart), [] { return true; }, PaymentOperation::inquiry, nullptr, amount.value_or(0.0), options);
    // Stored before the throw below, so it also holds checks without an answer; paid therefore
    // tests success again.
    m_lastCheck = response;
    // isConnected is optional: only an explicit false counts as no connection.
    if (response.outcomeUnknown || response.isConnected == false)
        throw std::runtime_error("the QPay status check got no answer: "
                                 + response.statusMessage.value_or(QString()).toStdString());
    co_return response.success;
}

void QpayPayment::clearCartQr(const QString& cartId)
{
    const auto carts = getIt.find<CartBHService>();
    const CartRef selected = carts ? carts->selectedCart() : nullptr;
    // The setters below take no cart id. Without this check, the payments of another cart selected
    // in the meantime could be reset.
    if (!selected || selected->id != cartId)
        return;
    carts->cartBH().setQpayPaymentAmount();
    carts->cartBH().setQrCode(QString());
    carts->cartBH().resetPayments();
}

// Cancels the invoice and then removes its journal entry. A refused or failing cancellation is
// logged and not passed on, so callers carry on the same way. Call it only for an order known to
// be unpaid or whose QR was never shown, because afterwards the journal no longer brings it up.
QCoro::Task<> QpayPayment::cancelAtService(QString orderId, CartState cart, double amount)
{
    try {
        PaymentProcessor processor(m_factory);
        const PaymentProcessOptions options = qpayOptions(m_payment.state().sendToGate, orderId);
        const PaymentProcessResponse answer = co_await processor.process(
            std::move(cart), [] { return true; }, PaymentOperation::cancel, nullptr, amount, options);
        // An unset success counts as not cancelled and is logged too.
        if (answer.success != true)
            logError(QStringLiteral("❌ [PaymentNotifier] QPay invoice %1 not cancelled: %2")
                         .arg(orderId, answer.statusMessage.value_or(QString())));
    } catch (const std::exception& error) {
        logError(QStringLiteral("❌ [PaymentNotifier] Cancel API failed: ") + QString::fromUtf8(error.what()));
    }
    // The service said it was not paid, and its QR is shown to nobody any more.
    co_await cardChargeJournal::forgetQrOrder(orderId);
}

QCoro::Task<> QpayPayment::cancelled(QString orderId, CartState cart, double amount)
{
    // The order is kept only when the current handler belongs to it and its last check got no
    // answer. If "A" is cancelled while the handler already follows "B", B's unanswered check says
    // nothing about A, and the cancellation goes ahead.
    if (m_handler && m_handler->orderId() == orderId && !m_handler->lastCheckAnswered()) {
        logWarning(QStringLiteral("⚠️ [PaymentNotifier] QPay order %1 of cart %2 stays kept: its status is unknown").arg(orderId, cart.id));
        paymentErrorToast(qrStatusUnknownMessage(QStringLiteral("QPay")));
        m_payment.next(PaymentState::type);
        co_return;
    }
    // Awaited before the toast, so the cashier reads "cancelled" only after the attempt at the
    // service has ended.
    co_await cancelAtService(orderId, std::move(cart), amount);
    paymentErrorToast(kQpayCancelled);
    m_payment.next(PaymentState::type);
}

QCoro::Task<> QpayPayment::paid(QString orderId, QString cartId)
{
    // The sale is recorded only on the strength of a stored inquiry that says paid; the callback
    // alone is not enough.
    if (!m_lastCheck || m_lastCheck->success != true)
        co_return;
    const Json ret = m_lastCheck->ret.value_or(Json());
    // Looked up again by id, as the cart may have been removed since the QR was shown; without it
    // there is nothing to upload.
    const CartRef cart = listedCartById(cartId);
    if (!cart) {
        logError(QStringLiteral("❌ [PaymentNotifier] Failed to create updatedCart for QPay sync"));
        m_payment.next(PaymentState::error);
        co_return;
    }
    QString description = firstReplyText(ret, kPaidInvoiceIdKeys);
    // If the paid reply carries no id, the id from the creation identifies the payment in the
    // record.
    if (description.isEmpty())
        description = orderId;
    PaymentNotifier::PaidSale sale;
    sale.cart = cart;
    // The amount comes from the listed cart and not from the inquiry's reply.
    sale.totalPaid = cart->paidAmount;
    sale.change = 0.0;
    sale.methodName = QStringLiteral("qpay");
    sale.description = description;
    sale.failureText = QStringLiteral("Гүйлгээ амжилтгүй");
    // Read before the upload, which may finish by clearing the cart.
    const QString billNo = cart->billNo;
    co_await m_payment.uploadPaidSale(std::move(sale));
    // Comes last: until the upload has ended the order stays in the journal, so a program that
    // stops halfway still finds it at the next start.
    co_await cardChargeJournal::settleQrOrder(orderId, billNo);
}

} // namespace zarv
