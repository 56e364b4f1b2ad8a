#pragma once

#include "features/payments/domain/payment_state.h"
#include "features/payments/presentation/payment_pages.h"

#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace zarv {

class ProviderScope;

/// The page of `loading` and `error`: a waiting indicator while a payment runs, and the
/// failure view (the badge, "Гүйлгээ амжилтгүй", the error text in red, "Хаах") when it
/// failed. "Хаах" asks for the payment types again (after the reset delay) and closes the
/// dialog; the cart's payment amounts stay as they are.
class PaymentProcessing : public QWidget, public PaymentPageUpdates {
    Q_OBJECT
public:
    PaymentProcessing(ProviderScope& scope, std::optional<PaymentState> state, QWidget* parent = nullptr);

    void paymentChanged(const PaymentStateModel& model) override;
    std::optional<PaymentState> shownState() const { return m_state; }

private:
    void build();

    ProviderScope& m_scope;
    std::optional<PaymentState> m_state;
    QVBoxLayout* m_column;
};

} // namespace zarv
