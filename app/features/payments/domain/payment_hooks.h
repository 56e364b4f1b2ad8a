#pragma once

#include "features/cart/cart_feature.h"
#include "features/payments/domain/payment_upload.h"

#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace zarv {

/// What the payment flow calls in subsystems that it does not own. Each owner sets its
/// entries when it registers; an unset entry does what its comment says.
struct PaymentHooks {
    // Sale upload.
    /// Builds the upload of one payment's sale (the transaction sync processor, with the user,
    /// POS and log services and an on-failure hook that does nothing). Unset: a payment that
    /// needs one fails with "the sale upload is not part of this build".
    std::function<std::shared_ptr<PaymentUploadProcessor>(const PaymentUploadRequest&)> createUploadProcessor{};

    // Customer display (SecondaryDisplayService).
    /// Whether the display service is registered, initialised and its window available.
    /// Unset: not available, and nothing is sent.
    std::function<bool()> customerDisplayAvailable{};
    /// SecondaryDisplayService::showAppointmentPayment(memo, amount).
    std::function<QCoro::Task<>(QString memo, double amount)> showAppointmentPayment{};
    /// SecondaryDisplayService::showPromotional with its default images.
    std::function<QCoro::Task<>()> showPromotional{};
    /// SecondaryDisplayService::showQRCode(qr, title): the payment QR under `title`.
    std::function<QCoro::Task<>(QString qr, QString title)> showQrCode{};
    /// SecondaryDisplayService::onWindowLost(context, lost): `lost` each time the customer
    /// window goes away, while `context` lives. Unset: a lost window goes unnoticed.
    std::function<QMetaObject::Connection(QObject* context, std::function<void()> lost)> onCustomerDisplayLost{};
    /// SecondaryDisplayService::sendDataToSecondDisplay(cart): the cart's QR or its lines.
    std::function<QCoro::Task<>(CartState cart)> sendCartToDisplay{};

    // ERP invoices (the appointments).
    /// The amount still due on the ERP invoice `invoiceId` as the ERP holds it now, read
    /// afresh; none when it cannot be read. Asked after a payment registration whose reply
    /// was lost. Unset: none, and the registration stays not known.
    std::function<QCoro::Task<std::optional<double>>(qint64 invoiceId)> invoiceAmountDue{};
};

/// The process-wide hooks (UI thread only).
PaymentHooks& paymentHooks();

} // namespace zarv
