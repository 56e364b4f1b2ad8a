/*
 * Builds a payment chooser from two fixed rows, cash and card, above a grid whose buttons are
 * deleted and created again when the pass setting changes. A tap on a button of either group ends
 * in choose, which passes the method to the owner's callback. The enabled flag is shared:
 * setEnabledOptions applies it to the buttons that exist, and rebuildGrid reads it for those it
 * creates, so a rebuild doesn't undo a disabled state.
 */
#include "features/loans/presentation/loan_payment_options.h"

#include "kit/basics/kit_icons.h"
#include "kit/controls/qir_dynamic_button.h"
#include "utilities/app_paths.h"
#include "utilities/qir_utils.h"

#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zarv {

namespace {

QLabel* amountTile(QWidget* parent)
{
    auto* tile = new QLabel(parent);
    tile->setMinimumHeight(50);
    tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    tile->setStyleSheet(QStringLiteral("background:#f5f5f5;border:1px solid #e0e0e0;border-radius:6px;padding:0 12px;font-size:16px;font-weight:600"));
    return tile;
}

constexpr QRgb kMethodColour = 0xFF263238;

/// A method's button: its icon, its label and the forward arrow, light on dark, filling the
/// width its column gives; it taps `onTap` while enabled.
QirDynamicButton* methodButton(const QString& label, KitIcon icon, const QString& objectName, QWidget* parent)
{
    // No onTap is given here; setEnabledOptions installs it, so a new button does nothing until
    // that has run.
    auto* button = new QirDynamicButton({.label = label, .fullWidth = true, .lightText = true, .leadingIcon = icon,
                                         .trailingIcon = KitIcon::arrowForward, .borderRadius = 6,
                                         .color = kMethodColour},
                                        parent);
    button->setObjectName(objectName);
    return button;
}

} // namespace

LoanPaymentOptions::LoanPaymentOptions(double amount, OnMethodSelected onMethodSelected, bool usePass, QWidget* parent)
    : QWidget(parent), m_onMethodSelected(std::move(onMethodSelected)), m_usePass(usePass)
{
    setObjectName(QStringLiteral("loanPaymentOptions"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The amount tiles take the width the buttons leave; the buttons share one column, as
    // wide as the wider of them, so that the two rows line up.
    auto* rows = new QGridLayout;
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setHorizontalSpacing(6);
    rows->setVerticalSpacing(8);
    // Only column 0 stretches, so extra width goes to the amounts and not to the buttons.
    rows->setColumnStretch(0, 1);
    m_cashAmount = amountTile(this);
    m_cash = methodButton(QStringLiteral("Бэлнээр төлөх"), KitIcon::pointOfSale, QStringLiteral("loanPayCash"), this);
    m_cardAmount = amountTile(this);
    m_card = methodButton(QStringLiteral("Картаар төлөх"), KitIcon::card, QStringLiteral("loanPayCard"), this);
    rows->addWidget(m_cashAmount, 0, 0);
    rows->addWidget(m_cash, 0, 1);
    rows->addWidget(m_cardAmount, 1, 0);
    rows->addWidget(m_card, 1, 1);
    column->addLayout(rows);
    column->addSpacing(12);

    m_grid = new QWidget(this);
    m_grid->setObjectName(QStringLiteral("loanOtherMethods"));
    // rebuildGrid casts this widget's layout to QGridLayout without a check, so a layout of that
    // type must be in place before its first call.
    new QGridLayout(m_grid);
    column->addWidget(m_grid);

    // Needs m_cash and m_card to exist, and gives them their tap handlers. The grid list is still
    // empty here; rebuildGrid below applies the flag to its own buttons.
    setEnabledOptions(true);
    setAmount(amount);
    rebuildGrid();
}

void LoanPaymentOptions::setAmount(double amount)
{
    const QString text = QStringLiteral("  ") + QirUtils::currency(amount);
    m_cashAmount->setText(text);
    m_cardAmount->setText(text);
}

void LoanPaymentOptions::setEnabledOptions(bool enabled)
{
    m_enabled = enabled;
    for (const LoanPaymentMethod method : {LoanPaymentMethod::cash, LoanPaymentMethod::card}) {
        QirDynamicButton* button = method == LoanPaymentMethod::cash ? m_cash : m_card;
        // Works on a local copy of the settings, so the label, icons and colour set at creation
        // are kept and only onTap changes. Disabling replaces it with an empty function.
        QirDynamicButtonSettings settings = button->settings();
        settings.onTap = enabled ? std::function<void()>([this, method] { choose(method); }) : std::function<void()>();
        button->setSettings(std::move(settings));
    }
    for (QPushButton* button : m_gridButtons)
        button->setEnabled(enabled);
}

void LoanPaymentOptions::setUsePass(bool usePass)
{
    // An unchanged value keeps the existing buttons; a change deletes them all, so grid pointers
    // obtained earlier from buttonFor become invalid.
    if (usePass == m_usePass)
        return;
    m_usePass = usePass;
    rebuildGrid();
}

QPushButton* LoanPaymentOptions::buttonFor(LoanPaymentMethod method) const
{
    if (method == LoanPaymentMethod::cash)
        return m_cash;
    if (method == LoanPaymentMethod::card)
        return m_card;
    // The two grid lists run in parallel, so a method's index is also its button's. A method not
    // in the grid, such as pass while it is switched off, gives -1 and so a null pointer.
    const qsizetype at = m_gridMethods.indexOf(method);
    return at >= 0 ? m_gridButtons.at(at) : nullptr;
}

void LoanPaymentOptions::rebuildGrid()
{
    // Deleting a button also takes it out of the layout. The lists must be cleared straight after,
    // as they would otherwise hold dangling pointers.
    qDeleteAll(m_gridButtons);
    m_gridButtons.clear();
    m_gridMethods.clear();
    if (m_usePass)
        m_gridMethods.append(LoanPaymentMethod::pass);
    m_gridMethods.append(LoanPaymentMethod::account);
    auto* grid = static_cast<QGridLayout*>(m_grid->layout());
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    int cell = 0;
    for (LoanPaymentMethod method : m_gridMethods) {
        auto* button = new QPushButton(labelOf(method), m_grid);
        button->setObjectName(QStringLiteral("loanMethod_") + nameOf(method));
        button->setFixedHeight(70);
        button->setIconSize(QSize(35, 35));
        if (method == LoanPaymentMethod::pass) {
            const QString path = AppPaths::assetDir() + QStringLiteral("/images/pass.png");
            const QIcon image(path);
            // The null pixmap test covers a file that exists but cannot be decoded, which would
            // otherwise leave the button without an icon.
            button->setIcon(QFile::exists(path) && !image.pixmap(35).isNull() ? image : kitIcon(KitIcon::qrCode, qRgb(0, 0, 0)));
        } else {
            button->setIcon(kitIcon(KitIcon::bank, qRgb(0, 0, 0)));
        }
        button->setStyleSheet(QStringLiteral("QPushButton{background:white;border:1px solid #e0e0e0;border-radius:8px;font-size:14px;font-weight:600;min-height:70px;max-height:70px}"
                                             "QPushButton:disabled{color:#9e9e9e}"));
        button->setEnabled(m_enabled);
        connect(button, &QPushButton::clicked, this, [this, method] { choose(method); });
        // Fills rows of four: with pass on, pass is at (0, 0) and account at (0, 1); a fifth
        // method would start row 1.
        grid->addWidget(button, cell / 4, cell % 4);
        m_gridButtons.append(button);
        ++cell;
    }
    // All four columns share the width equally even when empty, so a lone account button takes
    // about a quarter of the row instead of all of it.
    for (int column = 0; column < 4; ++column)
        grid->setColumnStretch(column, 1);
}

void LoanPaymentOptions::choose(LoanPaymentMethod method)
{
    // Calling an empty std::function would throw, so a chooser built without a callback ignores
    // taps.
    if (m_enabled && m_onMethodSelected)
        m_onMethodSelected(method);
}

} // namespace zarv
