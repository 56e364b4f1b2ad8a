/*
 * Shows the amount of the selected cart and asks whether a receipt should be printed. Both answer
 * buttons run the same path, which stores the yes or no in the payment notifier and then asks it
 * to move to the payment types. The close button takes a second path: it closes the dialog
 * directly, or first awaits the opener's guard. The page keeps no copy of the answer, so what
 * later steps see is the notifier's state.
 */
#include "features/payments/presentation/payment_noat_selection.h"

#include "features/cart/cart_feature.h"
#include "features/payments/domain/payment_notifier.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_icons.h"
#include "kit/basics/kit_text.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/theme/theme_settings.h"
#include "utilities/qir_utils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zarv {

namespace {

constexpr int kButtonHeight = 60;

// Both arguments are taken by value, so the coroutine frame owns them while the guard is awaited,
// whatever happens to the page in between.
QCoro::Task<> closeWhenAllowed(QPointer<QWidget> page, DialogHandler::CloseGuard guard)
{
    const bool allowed = co_await guard();
    // The page can be destroyed while the guard waits; the QPointer is then null and there is
    // nothing left to close.
    if (allowed && page)
        closeDialog(page);
}

} // namespace

PaymentNoatSelection::PaymentNoatSelection(ProviderScope& scope, DialogHandler::CloseGuard onClose, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("paymentNoatSelection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 12, 20, 24);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("noatClose"));
    m_close->setAutoRaise(true);
    m_close->setIcon(kitIcon(KitIcon::close, MaterialColors::grey));
    m_close->setIconSize(QSize(30, 30));
    m_close->setCursor(Qt::PointingHandCursor);
    connect(m_close, &QToolButton::clicked, this, [this] { close(); });
    header->addWidget(m_close);
    header->addStretch(1);
    column->addLayout(header);
    column->addStretch(1); // the whole window: the question in the middle

    // Read once per build: the cart does not change while the question is asked.
    const auto cart = getIt.find<CartBHService>();
    // Without a cart service or a selected cart the label shows the currency text of 0.0.
    const CartRef selected = cart ? cart->selectedCart() : nullptr;
    m_amount = new QLabel(QirUtils::currency(selected ? selected->totalAmount : 0.0), this);
    m_amount->setObjectName(QStringLiteral("noatAmount"));
    m_amount->setAlignment(Qt::AlignCenter);
    setTextLook(m_amount, 40, FontWeight::w700, MaterialColors::black);
    column->addWidget(m_amount);

    auto* question = new QLabel(QStringLiteral("Баримт хэвлэх үү?"), this);
    question->setObjectName(QStringLiteral("noatQuestion"));
    question->setAlignment(Qt::AlignCenter);
    setTextLook(question, 20, FontWeight::w500, MaterialColors::black87);
    column->addWidget(question);
    column->addSpacing(8);

    // The lambda lives only during construction, but the tap handler it makes stays with the
    // button, so it copies the page pointer and `print` and refers to no local variable.
    const auto addButton = [this, column](const QString& label, const char* name, QirButtonStyle style, bool print) {
        QirDynamicButtonSettings settings;
        settings.height = kButtonHeight;
        settings.label = label;
        settings.fullWidth = true;
        settings.buttonStyle = style;
        settings.borderRadius = 10;
        settings.onTap = [this, print] { answer(print); };
        auto* button = new QirDynamicButton(std::move(settings), this);
        button->setObjectName(QLatin1String(name));
        column->addWidget(button);
    };
    addButton(QStringLiteral("Тийм"), "noatYes", QirButtonStyle::main, true);
    addButton(QStringLiteral("Үгүй"), "noatNo", QirButtonStyle::second, false);
    // Matches the stretch under the header, so the free height is shared above and below the
    // question.
    column->addStretch(1);
}

void PaymentNoatSelection::answer(bool print)
{
    // The answer is stored before the step to `type`, so it is already in the payment model when
    // the next page is asked for.
    PaymentNotifier& payment = m_scope.read(paymentNotifierProvider);
    payment.setSendToGate(print);
    payment.next(PaymentState::type);
}

void PaymentNoatSelection::close()
{
    // An empty guard means there is nobody to ask, so the dialog closes within the click itself.
    // With a guard the decision may come later, and the detached task carries a guarded pointer
    // instead of `this`.
    if (!m_onClose) {
        closeDialog(this);
        return;
    }
    startDetached(closeWhenAllowed(QPointer<QWidget>(this), m_onClose), QStringLiteral("[PaymentNoatSelection] close"));
}

} // namespace zarv
