/*
 * Settles QR orders kept in the card charge journal whose outcome is still open. For each matching
 * order, one after another, it asks the payment service for the status, then either cancels the
 * unpaid order or reopens its cart and runs the same paid step a live payment would use. The
 * journal is the shared state: an order that is still listed there is unsettled, and it is read
 * again after waits instead of trusting the copy in hand. A check without a clear answer changes
 * nothing, so the order stays for a later run.
 */
#include "features/payments/domain/kept_qr_orders.h"

#include "features/payments/domain/mpm_payment.h"
#include "features/payments/domain/payment_notifier.h"
#include "features/payments/domain/qpay_payment.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "kit/overlay/toast_service.h"
#include "utilities/format.h"

#include <stdexcept>

namespace zarv {

namespace {

const QString kQpayMethod = QStringLiteral("qpay");
const QString kMpmOrderMethod = QStringLiteral("mpm_order");

// Reads the journal afresh on each call, so it also tells whether a step that was just awaited has
// forgotten the order.
bool stillKept(const QString& orderId)
{
    for (const CardChargeInProgress& order : cardChargeJournal::keptQrOrders())
        if (order.orderId == orderId)
            return true;
    return false;
}

/// The provider the cashier knows the order by.
QString providerOf(const CardChargeInProgress& order)
{
    // A stored terminal name wins. Without one, "qpay" gives "QPay" and every other method gives
    // "Pass".
    if (!order.terminal.isEmpty())
        return order.terminal;
    return order.method == kQpayMethod ? QStringLiteral("QPay") : QStringLiteral("Pass");
}

} // namespace

QString keptQrOrderRecordedMessage(const QString& provider, double amount)
{
    // Both values go into one arg() call, so a "%2" inside the provider's name would not be
    // replaced by the amount.
    return QStringLiteral("Өмнөх %1 төлбөр (%2) төлөгдсөн байна. Гүйлгээ бүртгэгдлээ.").arg(provider, Format::formatCurrency(amount));
}

QString keptQrOrderNotRecordedMessage(const QString& provider, double amount)
{
    return QStringLiteral("Өмнөх %1 төлбөр (%2) төлөгдсөн боловч гүйлгээ бүртгэгдсэнгүй. Дахин шалгана.")
        .arg(provider, Format::formatCurrency(amount));
}

QString keptQrOrderCancelledMessage(const QString& provider, double amount)
{
    return QStringLiteral("Өмнөх %1 төлбөр (%2) төлөгдөөгүй тул цуцлагдлаа.").arg(provider, Format::formatCurrency(amount));
}

KeptQrOrderCheck::KeptQrOrderCheck(PaymentNotifier& payment)
    : m_payment(payment), m_qpay(std::make_shared<QpayPayment>(payment)), m_mpm(std::make_shared<MpmPayment>(payment))
{
}

KeptQrOrderCheck::~KeptQrOrderCheck() = default;

QCoro::Task<> KeptQrOrderCheck::run(std::optional<QString> billNo)
{
    // Without a bill number every kept order is checked; with one, only the orders of that bill.
    for (const CardChargeInProgress& order : cardChargeJournal::keptQrOrders()) {
        if (billNo && order.billNo != *billNo)
            continue;
        co_await settle(order);
    }
}

// Three answers: true is paid, false is a definite "not paid" that lets settle() cancel the order,
// and none means unknown, which must never lead to a cancellation.
QCoro::Task<std::optional<bool>> KeptQrOrderCheck::check(const CardChargeInProgress& order)
{
    try {
        if (order.method == kQpayMethod) {
            const std::optional<bool> paid = co_await m_qpay->qpayInquiry(order.orderId, std::nullopt, order.openCart(order.cartId));
            // Only a status settles it: a failed check (an error answer) leaves it kept.
            if (paid == false)
                co_return std::nullopt;
            // Here the inquiry gave true or none. None is the unpaid status, so it becomes false:
            // true -> true, none -> false, while a false inquiry has already left as none.
            co_return paid == true;
        }
        if (order.method == kMpmOrderMethod) {
            const std::optional<bool> paid = co_await m_mpm->mpmInquiry(order.orderId);
            if (paid == true)
                co_return true;
            // Anything but true is ambiguous, so the reply decides: a successful reply means the
            // order is really unpaid, a missing or failed one leaves it unknown. It is read with
            // no suspension after the inquiry, since m_mpm is shared by the checks of all orders.
            const std::optional<GenericResponse>& reply = m_mpm->lastCheck();
            if (reply && reply->success)
                co_return false;
            co_return std::nullopt;
        }
        logError(QStringLiteral("❌ [KeptQrOrders] order %1 of bill %2 has an unknown method \"%3\"; it stays kept")
                     .arg(order.orderId, order.billNo, order.method));
    } catch (const std::exception& error) {
        // An exception from the inquiry counts as no answer, so run() can go on to the next order.
        logWarning(QStringLiteral("⚠️ [KeptQrOrders] order %1 of bill %2: no answer: %3")
                       .arg(order.orderId, order.billNo, QString::fromUtf8(error.what())));
    }
    co_return std::nullopt;
}

QCoro::Task<> KeptQrOrderCheck::cancel(const CardChargeInProgress& order)
{
    if (order.method == kQpayMethod)
        co_await m_qpay->cancelAtService(order.orderId, order.openCart(order.cartId), order.amount);
    else
        co_await m_mpm->cancelAtService(order.orderId);
}

// The order is taken by value, so it stays valid in the coroutine frame across every co_await.
QCoro::Task<> KeptQrOrderCheck::settle(CardChargeInProgress order)
{
    const QString id = order.orderId;
    // Two overlapping runs could reach the same order while one is suspended; insert() reports
    // false for the second, which leaves without asking or recording again.
    if (!m_checking.insert(id).second)
        co_return; // a check of it runs
    // Releases the id on every way out, early co_return and exception included; otherwise the
    // order could not be checked again through this object.
    struct Checking {
        std::set<QString>& ids;
        QString id;
        ~Checking() { ids.erase(id); }
    } checking{m_checking, id};

    // An earlier check may have settled it since the list was read.
    if (!stillKept(id))
        co_return;
    // Must come before the status check: the service would still report the order as paid, and
    // completing it would record the bill a second time.
    if (cardChargeJournal::saleRecorded(order.billNo)) {
        logInfo(QStringLiteral("💰 [KeptQrOrders] the sale of bill %1 is stored; its kept QR order %2 is done").arg(order.billNo, id));
        co_await cardChargeJournal::forgetQrOrder(id);
        co_return;
    }
    const std::optional<bool> paid = co_await check(order);
    if (!paid)
        co_return;
    const QString provider = providerOf(order);
    if (!*paid) {
        logInfo(QStringLiteral("💰 [KeptQrOrders] kept QR order %1 of bill %2 was not paid; it is cancelled").arg(id, order.billNo));
        co_await cancel(order);
        paymentErrorToast(keptQrOrderCancelledMessage(provider, order.amount));
        co_return;
    }

    logInfo(QStringLiteral("💰 [KeptQrOrders] kept QR order %1 was paid; bill %2 completes").arg(id, order.billNo));
    // The charged cart has to be open before the payment can be completed on it; when it cannot be
    // reopened, nothing is recorded and the order is not forgotten here.
    const CartRef cart = reopenChargedCart(order, [&order](const QString& cartId) { return order.openCart(cartId); });
    if (!cart)
        co_return;
    if (!m_payment.beginOperation(order.method)) {
        // Paid, but the cart cannot be finished now: the next check finds it paid again.
        logWarning(QStringLiteral("⚠️ [KeptQrOrders] the paid QR order %1 waits: another payment runs").arg(id));
        co_return;
    }
    // The amount and the receipt choice come from the kept order and are put back before the paid
    // step runs.
    if (const auto carts = getIt.find<CartBHService>())
        carts->cartBH().setBankPaymentAmount(order.amount);
    // Recorded as the cashier asked for it when the QR was shown.
    m_payment.restoreReceipt(order.receipt);
    if (order.method == kQpayMethod)
        co_await m_qpay->paid(id, cart->id);
    else
        co_await m_mpm->orderPaid(id, cart->id, order.amount, cart->isPassMeta());
    // The paid step forgets the order once its sale is stored.
    if (stillKept(id))
        paymentErrorToast(keptQrOrderNotRecordedMessage(provider, order.amount));
    else if (const auto toasts = getIt.find<ToastService>())
        toasts->showSuccessToastMessage(keptQrOrderRecordedMessage(provider, order.amount));
}

} // namespace zarv
