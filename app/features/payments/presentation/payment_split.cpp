/*
 * Works out equal shares of the selected cart's total and writes the chosen one into a text field.
 * A tap on a number reads the cart at that moment, divides its total in `shareText` and replaces
 * the field's text; nothing is written back to the cart. The page also sets its own margins from
 * the size of the window it stands in, each time it is resized.
 */
#include "features/payments/presentation/payment_split.h"

#include "features/cart/cart_feature.h"
#include "foundation/runtime/service_locator.h"
#include "kit/basics/kit_text.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/controls/qir_input_field.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/theme/theme_settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <array>
#include <charconv>
#include <cmath>

namespace zarv {

namespace {

// One button is made per entry, and the entry is the divisor.
constexpr int kPartCounts[] = {1, 2, 4};
constexpr int kSplitButtonHeight = 80;

/// The shortest decimal digits that read back as `value`, always with a decimal point and
/// at least one digit after it (2500 → "2500.0", 5000.5 → "5000.5").
QString shortestDecimal(double value)
{
    // Infinite and NaN values have no digits to print and would otherwise get a ".0" appended
    // below, so they return early as words.
    if (!std::isfinite(value))
        return std::isnan(value) ? QStringLiteral("NaN") : (value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity"));
    // Fixed notation of a double can run to more than 300 characters at both ends of its range,
    // which 400 covers. `to_chars` without a precision gives the shortest digits that read back
    // exactly.
    std::array<char, 400> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    QString text = ec == std::errc() ? QString::fromLatin1(buffer.data(), int(end - buffer.data())) : QString::number(value);
    // Whole numbers come out without a point: 10000 in 4 gives "2500", which becomes "2500.0",
    // while 10001 in 4 is already "2500.25".
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    setTextLook(label, 18, FontWeight::w500, MaterialColors::black87);
    return label;
}

} // namespace

SplitOptionText::SplitOptionText(const QString& label, std::function<void()> onTap, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 10, 0);
    QirDynamicButtonSettings settings;
    settings.height = kSplitButtonHeight;
    settings.label = label;
    settings.fullWidth = true;
    settings.buttonStyle = QirButtonStyle::main;
    settings.borderRadius = 10;
    settings.onTap = std::move(onTap);
    m_button = new QirDynamicButton(std::move(settings), this);
    row->addWidget(m_button);
}

PaymentSplit::PaymentSplit(QWidget* parent) : QWidget(parent), m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("paymentSplit"));
    m_column->setSpacing(12);
    m_column->addWidget(caption(QStringLiteral("Хуваах үнийн дүн"), this));

    QirInputFieldSettings field;
    field.hint = QString();
    field.borderType = BorderType::full;
    m_amount = new QirInputField(std::move(field), this);
    m_amount->setObjectName(QStringLiteral("splitAmount"));
    m_column->addWidget(m_amount);

    m_column->addWidget(caption(QStringLiteral("Хуваах"), this));
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    for (const int parts : kPartCounts) {
        auto* option = new SplitOptionText(
            QString::number(parts),
            [this, parts] {
                // The cart is looked up on the tap, not when the page is built, so the share
                // follows the total as it is then.
                const auto cart = getIt.find<CartBHService>();
                const CartRef selected = cart ? cart->selectedCart() : nullptr;
                m_amount->setText(shareText(selected ? std::optional<double>(selected->totalAmount) : std::nullopt, parts));
            },
            this);
        option->button()->setObjectName(QStringLiteral("split%1").arg(parts));
        row->addWidget(option, 1);
    }
    // Enabled, and does nothing: the split only shows the shares.
    auto* split = new SplitOptionText(QStringLiteral("Хуваах"), [] {}, this);
    split->button()->setObjectName(QStringLiteral("splitConfirm"));
    row->addWidget(split, 1);
    m_column->addLayout(row);
    m_column->addStretch(1);
}

void PaymentSplit::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The card is as tall as its content, so the top and bottom margins follow the height
    // the card may take in its window rather than its own height (which they would change).
    const QWidget* top = window();
    // A page that is its own window has no surrounding window to measure, so its own new height is
    // used instead.
    const double cardHeight = top && top != this ? DialogGeometry::halfScreen(QSizeF(top->size())).maxHeight
                                                 : double(event->size().height());
    // The sides follow the page's own width: at 500 wide each side gets 60. With a card height of
    // 400 the top and bottom get 60 as well.
    const int side = int(std::lround(event->size().width() * 0.12));
    const int edge = int(std::lround(cardHeight * 0.15));
    const QMargins wanted(side, edge, side, edge);
    // Margins influence the size the layout asks for, so they are touched only when they differ
    // and a resize that changes nothing ends here.
    if (m_column->contentsMargins() != wanted)
        m_column->setContentsMargins(wanted);
}

QString PaymentSplit::shareText(std::optional<double> total, int parts)
{
    // A missing total counts as 0 and a divisor of 0 gives 0 instead of infinity, so the field
    // then reads "0.0₮".
    const double share = parts != 0 ? total.value_or(0.0) / parts : 0.0;
    return shortestDecimal(share) + QStringLiteral("₮");
}

DialogRoute* PaymentSplit::show()
{
    const auto dialogs = getIt.find<DialogService>();
    // Checked before the dialog and the page are created, so no widget is left without an owner.
    if (!dialogs)
        return nullptr;
    return dialogs->showModal(new HalfScreenDialog(QStringLiteral("Хувааж төлөх"), new PaymentSplit), Barrier::dismissible,
                              DialogTransition::frame());
}

} // namespace zarv
