/*
 * Hands a Pass order and its QR text to a QrPaymentHandler, waits until the handler has finished
 * and translates its outcome for the loan instrument. The coroutine holds the handler until then.
 */
#include "features/loans/domain/pass_qr_monitor.h"

#include <QCoroSignal>

namespace zarv {

PassQrMonitor passQrMonitor()
{
    return [](QPointer<QWidget> context, QString orderId, QString qrText, std::function<QCoro::Task<std::optional<bool>>()> check,
              std::function<QCoro::Task<>()> cancelOrder) -> QCoro::Task<PassQrOutcome> {
        auto handler = std::make_shared<QrPaymentHandler>();
        handler->context = context;
        handler->getCart = [] { return CartRef(); };
        handler->logoPath = QStringLiteral("assets/images/pass.png");
        handler->providerName = QStringLiteral("Pass");
        handler->qrCode = qrText;
        // The time-out and a view that went away cancel the order inside the handler; the
        // cashier's cancel leaves it to the owner, below.
        handler->cancelOrder = [cancelOrder](QString) -> QCoro::Task<> { co_await cancelOrder(); };
        // The handler may finish inside monitorPaymentStatus, before anything waits for the
        // signal. The flag records that, since waiting for a signal already sent would never end.
        auto done = std::make_shared<bool>(false);
        QObject::connect(handler.get(), &QrPaymentHandler::finished, handler.get(), [done] { *done = true; });
        handler->monitorPaymentStatus(orderId, [check](QString, std::optional<double>) { return check(); });
        if (!*done)
            co_await qCoro(handler.get(), &QrPaymentHandler::finished);
        switch (handler->outcome()) {
        case QrPaymentHandler::Outcome::paid: co_return PassQrOutcome::paid;
        case QrPaymentHandler::Outcome::timedOut: co_return PassQrOutcome::timedOut;
        // Awaits the cancelling of the order before the outcome is returned, so the caller resumes
        // only after that attempt.
        case QrPaymentHandler::Outcome::cancelled: co_await cancelOrder(); co_return PassQrOutcome::cancelled;
        // Both cases fall through to the cancelled result at the end, without a second cancel call
        // here.
        case QrPaymentHandler::Outcome::tornDown:
        case QrPaymentHandler::Outcome::none: break;
        }
        co_return PassQrOutcome::cancelled;
    };
}

} // namespace zarv
