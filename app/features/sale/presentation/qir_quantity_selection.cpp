/*
 * A quantity stepper: a minus and a plus button around a text field, all working on the single
 * number m_value. The buttons change the number and rewrite the text, while typing changes only
 * the number and leaves the text alone. Both paths report the new number through the callback. The
 * text is brought into its standard form when the field loses the focus, without another report.
 */
#include "features/sale/presentation/qir_quantity_selection.h"

#include "features/sale/presentation/sale_palette.h"
#include "kit/basics/kit_icons.h"
#include "kit/controls/qir_input_field.h"
#include "kit/theme/theme_data.h"
#include "utilities/automation_helper.h"
#include "utilities/money.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpression>
#include <QToolButton>

#include <cmath>

namespace zarv {

namespace {

constexpr QRgb kStepperBorder = 0xFFBDBDBD;
const QString kStepperScreen = QStringLiteral("qir_quantity_selection");

/// Keeps only the leading part of the text that matches `pattern`.
InputFormatter stepperLeadingMatch(const QString& pattern)
{
    // Compiled once and copied into the returned formatter. Both patterns used here can match
    // nothing at all, so text with no valid start becomes empty instead of failing.
    const QRegularExpression expression(pattern);
    return [expression](const QString&, const QString& after) {
        return expression.match(after).captured(0);
    };
}

} // namespace

QirQuantitySelection::QirQuantitySelection(bool allowDecimal, double initialValue,
                                           std::function<void(double)> onValueChanged, QWidget* parent)
    : QWidget(parent), m_allowDecimal(allowDecimal), m_value(initialValue), m_onValueChanged(std::move(onValueChanged))
{
    setObjectName(QStringLiteral("qirQuantitySelection"));
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#qirQuantitySelection { border: 1px solid %1; }").arg(cssColour(kStepperBorder)));

    const QRgb primary = currentTheme().colorScheme.primary;
    const auto makeButton = [&](KitIcon icon, const QString& name, const QString& tip) {
        auto* button = new QToolButton(this);
        button->setIcon(kitIcon(icon, primary));
        button->setIconSize(QSize(24, 24));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        button->setAutoRaise(true);
        button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; }").arg(cssColour(mainGreyBackColor)));
        AutomationHelper::withAutomationId(button, AutomationHelper::generateAutomationId(name, QStringLiteral("button"), kStepperScreen));
        button->setToolTip(tip);
        return button;
    };
    m_minus = makeButton(KitIcon::remove, QStringLiteral("decrement"), QStringLiteral("Хасах"));
    m_plus = makeButton(KitIcon::add, QStringLiteral("increment"), QStringLiteral("Нэмэх"));

    QirInputFieldSettings settings;
    // Two pixels less than the widget, matching the one-pixel row margins that keep the border
    // visible above and below.
    settings.height = kHeight - 2;
    settings.hint = QString();
    settings.keyboardType = KeyboardType::number;
    // With decimals "12.345" is cut to "12.34"; without them "12.5" is cut to "12".
    settings.inputFormatters = {stepperLeadingMatch(allowDecimal ? QStringLiteral("^\\d*\\.?\\d{0,2}") : QStringLiteral("^\\d*"))};
    settings.onChanged = [this](const QString& text) { setFromText(text); };
    settings.onSubmitted = [this](const QString& text) { setFromText(text); };
    m_field = new QirInputField(settings, this);
    m_field->setText(formatQuantity(m_value));
    m_field->lineEdit()->setAlignment(Qt::AlignCenter);
    // The focus goes to the inner line edit, so its FocusOut has to be watched there for
    // eventFilter() to tidy the text.
    m_field->lineEdit()->installEventFilter(this);
    AutomationHelper::withAutomationId(m_field, AutomationHelper::generateAutomationId(QStringLiteral("quantity_input"), QStringLiteral("input"), kStepperScreen));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    row->addWidget(m_minus, 3);
    row->addWidget(m_field, 20);
    row->addWidget(m_plus, 3);

    connect(m_minus, &QToolButton::clicked, this, [this] {
        // At 0 the button does nothing and reports nothing. A fraction below 1 stops at 0: 0.5
        // would give -0.5, which max() lifts to 0.
        if (m_value > 0)
            setFromButton(std::max(0.0, m_value - 1));
    });
    connect(m_plus, &QToolButton::clicked, this, [this] { setFromButton(m_value + 1); });
}

QLineEdit* QirQuantitySelection::lineEdit() const
{
    return m_field->lineEdit();
}

// Two fixed decimals or none: 2.5 shows as "2.50" with decimals allowed, 3 as "3" without.
QString QirQuantitySelection::formatQuantity(double value) const
{
    return QString::number(value, 'f', m_allowDecimal ? 2 : 0);
}

// Drops unusable characters instead of rejecting the text: "12a3" gives 123, and with decimals
// "1.2.5" loses its second point and gives 1.25. An empty text or a lone "." does not convert and
// counts as 0.
double QirQuantitySelection::parseTyped(const QString& text) const
{
    QString kept;
    bool point = false;
    for (const QChar c : text) {
        if (c.isDigit() && c.unicode() < 128) {
            kept.append(c);
        } else if (m_allowDecimal && c == QLatin1Char('.') && !point) {
            kept.append(c);
            point = true;
        }
    }
    bool ok = false;
    const double number = kept.toDouble(&ok);
    if (!ok)
        return 0.0;
    // Rounds to two places by way of text, so 1.239 becomes 1.24 and the number agrees with what
    // formatQuantity() shows.
    if (m_allowDecimal)
        return QString::number(number, 'f', 2).toDouble();
    return roundHalfAwayFromZero(number, 0);
}

void QirQuantitySelection::setFromButton(double value)
{
    // With decimals a step keeps the fraction, so 1.25 goes to 2.25; otherwise the result is
    // rounded to a whole number, which matters when the initial value had a fraction.
    m_value = m_allowDecimal ? value : roundHalfAwayFromZero(value, 0);
    writeValue();
    if (m_onValueChanged)
        m_onValueChanged(m_value);
}

void QirQuantitySelection::setFromText(const QString& text)
{
    // The field is not rewritten here: turning "1." into "1.00" in mid-typing would disturb the
    // entry and move the cursor.
    m_value = parseTyped(text);
    if (m_onValueChanged)
        m_onValueChanged(m_value);
}

void QirQuantitySelection::writeValue()
{
    m_field->setText(formatQuantity(m_value));
    m_field->lineEdit()->setCursorPosition(int(m_field->lineEdit()->text().size()));
}

bool QirQuantitySelection::eventFilter(QObject* watched, QEvent* event)
{
    // Replaces whatever was typed with the formatted value, so an emptied field shows "0" or
    // "0.00". The event is still passed on, so the line edit handles its focus loss as usual.
    if (watched == m_field->lineEdit() && event->type() == QEvent::FocusOut)
        writeValue();
    return QWidget::eventFilter(watched, event);
}

} // namespace zarv
