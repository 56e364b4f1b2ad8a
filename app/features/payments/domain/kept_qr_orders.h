#pragma once

#include "features/payments/domain/card_charge_journal.h"

#include <QString>

#include <qcorotask.h>

#include <memory>
#include <optional>
#include <set>

namespace zarv {

class MpmPayment;
class PaymentNotifier;
class QpayPayment;

/// Settles the QR orders kept in the card-charge journal (QPay invoices and Pass/DiGi-Pay
/// orders that were shown to a customer and whose outcome is not known: the program stopped,
/// or their last status check got no answer). Each is looked up at its provider:
/// - paid: the order's cart (the open cart of its bill, else its kept copy opened again)
///   becomes its sale, uploaded once, and the order is forgotten once the sale is stored;
/// - answered and not paid: the order is cancelled at the provider and forgotten;
/// - no answer: it stays kept for the next check.
/// The cashier is told of each order settled. An order whose sale is stored already is
/// forgotten without asking; a check of an order while one of it runs does nothing, so a
/// check that runs twice sells nothing twice. UI thread only; nothing raises to the caller.
class KeptQrOrderCheck {
public:
    explicit KeptQrOrderCheck(PaymentNotifier& payment);
    ~KeptQrOrderCheck();

    /// Checks every kept order, or only those of the bill `billNo`.
    QCoro::Task<> run(std::optional<QString> billNo = std::nullopt);

private:
    QCoro::Task<> settle(CardChargeInProgress order);
    /// One status check at the order's provider: true paid, false answered and not paid;
    /// none when no answer came.
    QCoro::Task<std::optional<bool>> check(const CardChargeInProgress& order);
    QCoro::Task<> cancel(const CardChargeInProgress& order);
    /// Opens the order's cart again (or takes the open one of its bill), selected; null when
    /// there are no carts.
    CartRef reopenCart(const CardChargeInProgress& order);

    PaymentNotifier& m_payment;
    std::shared_ptr<QpayPayment> m_qpay;
    std::shared_ptr<MpmPayment> m_mpm;
    /// The order ids being checked.
    std::set<QString> m_checking;
};

/// What the cashier is told of a kept QR order of `provider` ("QPay", "Pass", "DiGi-Pay") for
/// `amount`: paid and recorded, paid but not recorded (checked again later), not paid and
/// cancelled.
QString keptQrOrderRecordedMessage(const QString& provider, double amount);
QString keptQrOrderNotRecordedMessage(const QString& provider, double amount);
QString keptQrOrderCancelledMessage(const QString& provider, double amount);

} // namespace zarv
