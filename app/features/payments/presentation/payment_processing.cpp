/*
 * Draws one of two views into a single column, a waiting indicator or a failure report, and
 * rebuilds the column when the payment model moves between them. The state comes from the
 * constructor or from `paymentChanged`, while the error text and the invoice flag are read from
 * the notifier at build time. Leaving the failure view resets the payment state and closes the
 * dialog.
 */
#include "features/payments/presentation/payment_processing.h"

#include "features/payments/domain/invoice_payment.h"
#include "features/payments/domain/payment_notifier.h"
#include "features/payments/presentation/circle_container.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_text.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/controls/qir_loading.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/layout/kit_layout.h"
#include "kit/theme/theme_settings.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zarv {

PaymentProcessing::PaymentProcessing(ProviderScope& scope, std::optional<PaymentState> state, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_state(state), m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("paymentProcessing"));
    m_column->setContentsMargins(24, 24, 24, 24);
    m_column->setSpacing(16);
    build();
}

void PaymentProcessing::paymentChanged(const PaymentStateModel& model)
{
    // An unchanged state needs no rebuild, except `error`: a second failure can carry a different
    // text, which only a new build would show.
    if (model.paymentState == m_state && m_state != PaymentState::error)
        return;
    m_state = model.paymentState;
    build();
}

void PaymentProcessing::build()
{
    // Both views share the column, so the old one has to go first or they would stack up.
    clearLayout(m_column);
    if (m_state == PaymentState::loading) {
        QirLoadingSettings settings;
        settings.height = 56;
        settings.width = 56;
        settings.margin = QMargins(20, 20, 20, 20);
        settings.colour = MaterialColors::grey;
        settings.caption = QStringLiteral("Гүйлгээ хийгдэж байна ...");
        auto* loading = new QirLoading(settings, this);
        loading->setObjectName(QStringLiteral("paymentLoading"));
        m_column->addWidget(loading, 0, Qt::AlignCenter);
        return;
    }
    // Any other state, or none, leaves the page empty after the clearing above.
    if (m_state != PaymentState::error)
        return;

    m_column->addWidget(new CircleContainer(this), 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("Гүйлгээ амжилтгүй"), this);
    title->setObjectName(QStringLiteral("paymentErrorTitle"));
    title->setAlignment(Qt::AlignCenter);
    setTextLook(title, 24, FontWeight::w600, MaterialColors::black);
    m_column->addWidget(title);

    // Read once per build.
    const std::optional<QString>& errorText = m_scope.read(paymentNotifierProvider).state().errorText;
    // A failure without a text gives a blank label, and the title above still tells that the
    // payment failed.
    auto* error = new QLabel(errorText.value_or(QString()), this);
    error->setObjectName(QStringLiteral("paymentErrorText"));
    error->setAlignment(Qt::AlignCenter);
    error->setWordWrap(true);
    error->setMinimumHeight(error->fontMetrics().height());
    setTextLook(error, 16, FontWeight::w400, MaterialColors::red);
    m_column->addWidget(error);

    // An invoice payment taken from the customer but not registered: register it again.
    const std::shared_ptr<InvoicePayment> invoice = installedInvoicePayment();
    // The button needs three things: an installed invoice payment, a model that is paying an
    // invoice, and a payment that reports it can be registered again.
    if (invoice && m_scope.read(paymentNotifierProvider).state().isInvoicePayment && invoice->canRegisterAgain()) {
        QirDynamicButtonSettings again;
        again.height = 50;
        again.label = registerAgainLabel();
        again.fullWidth = true;
        again.borderRadius = 10;
        // Captures the shared pointer and not the page, so the handler keeps the invoice payment
        // alive by itself.
        again.onTap = [invoice] {
            startDetached(invoice->registerAgain(), QStringLiteral("[PaymentProcessing] register again"));
        };
        auto* button = new QirDynamicButton(std::move(again), this);
        button->setObjectName(QStringLiteral("paymentRegisterAgain"));
        m_column->addWidget(button);
    }

    QirDynamicButtonSettings settings;
    settings.height = 50;
    settings.label = QStringLiteral("Хаах");
    settings.fullWidth = true;
    settings.borderRadius = 10;
    settings.onTap = [this] {
        // The reset comes first because it reaches the notifier through this page, and the page
        // sits inside the dialog that is closed next.
        m_scope.read(paymentNotifierProvider).resetState();
        closeDialog(this);
    };
    auto* close = new QirDynamicButton(std::move(settings), this);
    close->setObjectName(QStringLiteral("paymentErrorClose"));
    m_column->addWidget(close);
}

} // namespace zarv
