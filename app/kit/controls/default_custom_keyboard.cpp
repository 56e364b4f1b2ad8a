/*
 * Edits an amount of money as text in m_typed and hands it on as a number. On-screen and hardware
 * keys end in the same actions, onKeyTap, onBackspace and onSubmitTap, so both follow the same
 * limits. The first two change the text and call render, which shows it as currency; the third
 * reads it, runs the callback and closes the dialog. The keys sit in a block without a layout, so
 * layoutKeys places them by hand, relying on the order in which the constructor added them.
 */
#include "kit/controls/default_custom_keyboard.h"

#include "foundation/log/log_service.h"
#include "kit/basics/kit_icons.h"
#include "kit/basics/kit_text.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/theme/theme_data.h"
#include "utilities/money.h"
#include "utilities/qir_utils.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>

namespace zarv {

namespace {

constexpr int kKeyMargin = 2;
constexpr int kMinimumKey = 90;

/// One square key: a caption of 48 or a glyph of 50, a thin light-grey border.
class KeypadKey : public QAbstractButton {
public:
    KeypadKey(const QString& name, QWidget* parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("keypadKey_") + name);
        setFocusPolicy(Qt::NoFocus); // the keypad keeps the focus for the hardware keys
        setCursor(Qt::PointingHandCursor);
    }
    void setGlyph(KitIcon glyph, QRgb colour)
    {
        m_glyph = glyph;
        m_colour = colour;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The extra half pixel puts the 1-wide pen on pixel centres, so that the border stays
        // sharp with antialiasing on.
        const QRectF box = QRectF(rect()).adjusted(kKeyMargin + 0.5, kKeyMargin + 0.5, -kKeyMargin - 0.5, -kKeyMargin - 0.5);
        p.fillRect(box, QColor::fromRgba(isDown() ? withOpacity(MaterialColors::grey, 0.2) : MaterialColors::white));
        p.setPen(QPen(QColor::fromRgba(MaterialColors::greyShade300), 1));
        p.drawRect(box);
        if (m_glyph) {
            // The glyph shrinks with the key: a key of 90 leaves a box of 85 and the full 50, a
            // key of 40 a box of 35 and a glyph of 31.
            const int side = std::min(50, int(std::min(box.width(), box.height())) - 4);
            const QRect target(int(box.center().x()) - side / 2, int(box.center().y()) - side / 2, side, side);
            p.drawPixmap(target, kitPixmap(*m_glyph, m_colour, side, devicePixelRatioF()));
            return;
        }
        QFont f = currentTheme().font();
        f.setPixelSize(std::min(48, int(box.height() * 0.6)));
        p.setFont(f);
        p.setPen(QColor::fromRgba(MaterialColors::greyShade700));
        p.drawText(box, Qt::AlignCenter, text());
    }

private:
    std::optional<KitIcon> m_glyph;
    QRgb m_colour = MaterialColors::grey;
};

} // namespace

DefaultCustomKeyboard::DefaultCustomKeyboard(double amount, std::function<void(double)> onSubmit, QWidget* parent)
    : QWidget(parent), m_amount(amount), m_onSubmit(std::move(onSubmit)), m_typed(initialText(amount))
{
    setObjectName(QStringLiteral("defaultCustomKeyboard"));
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(10);
    m_due = new QLabel(this);
    m_due->setObjectName(QStringLiteral("keypadDue"));
    m_due->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_due->setContentsMargins(20, 15, 20, 0);
    setTextLook(m_due, 20, FontWeight::w400, MaterialColors::grey);
    // With nothing due this line is hidden, and the entry below takes over its top margin of 15.
    m_due->setVisible(amount > 0);
    m_due->setText(QStringLiteral("Төлөх дүн: ") + QirUtils::currency(amount));
    column->addWidget(m_due);
    m_entry = new QLabel(this);
    m_entry->setObjectName(QStringLiteral("keypadEntry"));
    m_entry->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_entry->setContentsMargins(20, amount > 0 ? 0 : 15, 20, 15);
    setTextLook(m_entry, 64, FontWeight::w400, MaterialColors::grey);
    column->addWidget(m_entry);
    column->addSpacing(10);

    m_keyBlock = new QWidget(this);
    m_keyBlock->setObjectName(QStringLiteral("keypadKeys"));
    // Four rows of big touch keys; the dialog gives the block the rest of its height.
    m_keyBlock->setMinimumHeight(4 * kMinimumKey);
    column->addWidget(m_keyBlock, 1);
    const QStringList digits = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                                QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"),
                                QStringLiteral("9"), QStringLiteral("00"), QStringLiteral("0")};
    // layoutKeys addresses the keys by index: these fill 0 to 10, backspace is 11 and submit 12. A
    // key added in between shifts the ones after it.
    for (const QString& caption : digits) {
        auto* key = new KeypadKey(caption, m_keyBlock);
        key->setText(caption);
        connect(key, &QAbstractButton::clicked, this, [this, caption] { onKeyTap(caption); });
        m_keys.append(key);
    }
    auto* backspace = new KeypadKey(QStringLiteral("backspace"), m_keyBlock);
    backspace->setGlyph(KitIcon::arrowBack, MaterialColors::grey);
    backspace->setAccessibleName(QStringLiteral("backspace"));
    connect(backspace, &QAbstractButton::clicked, this, [this] { onBackspace(); });
    m_keys.append(backspace);
    auto* submit = new KeypadKey(QStringLiteral("submit"), m_keyBlock);
    submit->setGlyph(KitIcon::check, MaterialColors::green);
    submit->setAccessibleName(QStringLiteral("submit"));
    connect(submit, &QAbstractButton::clicked, this, [this] { onSubmitTap(); });
    m_keys.append(submit);
    render();
}

QString DefaultCustomKeyboard::initialText(double amount)
{
    QString text = decimalText(amount, kMaxDecimals);
    // Zeros are cut only behind a decimal point, otherwise 15000 would shrink to 15. "15000.00"
    // loses its zeros and then the point left at the end.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

double DefaultCustomKeyboard::readAmount(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : 0.0;
}

double DefaultCustomKeyboard::enteredAmount() const
{
    return readAmount(m_typed);
}

QAbstractButton* DefaultCustomKeyboard::key(const QString& caption) const
{
    for (QAbstractButton* k : m_keys)
        if (k->objectName() == QStringLiteral("keypadKey_") + caption)
            return k;
    return nullptr;
}

bool DefaultCustomKeyboard::accepts(const QString& next) const
{
    // The whole text after the key is checked, not the key alone: "00" after "1.2" would make
    // three decimals, so it is refused without taking one of its zeros. A leading minus does not
    // count as a digit.
    const qsizetype dot = next.indexOf(QLatin1Char('.'));
    QString integer = dot < 0 ? next : next.left(dot);
    if (integer.startsWith(QLatin1Char('-')))
        integer.remove(0, 1);
    if (integer.size() > kMaxIntegerDigits)
        return false;
    return dot < 0 || next.size() - dot - 1 <= kMaxDecimals;
}

void DefaultCustomKeyboard::onKeyTap(const QString& key)
{
    // A lone "0" is replaced, not extended, so 5 gives "5". The point replaces it too, and a 5
    // after that gives ".5", read as 0.5.
    const QString next = m_typed == QStringLiteral("0") ? key : m_typed + key;
    if (!accepts(next))
        return;
    m_typed = next;
    render();
}

void DefaultCustomKeyboard::onBackspace()
{
    if (!m_typed.isEmpty())
        m_typed.chop(1);
    // Deleting the last digit leaves "0", which the next key then replaces in onKeyTap.
    if (m_typed.isEmpty())
        m_typed = QStringLiteral("0");
    render();
}

void DefaultCustomKeyboard::onSubmitTap()
{
    if (m_typed.isEmpty())
        return;
    const double value = enteredAmount();
    if (m_onSubmit) {
        // Qt does not support exceptions thrown through its event handling, so they end here. The
        // dialog is closed after a failed callback as well.
        try {
            m_onSubmit(value);
        } catch (const std::exception& e) {
            logError(QStringLiteral("[DefaultCustomKeyboard] onSubmit failed: ") + QString::fromUtf8(e.what()));
        } catch (...) {
            logError(QStringLiteral("[DefaultCustomKeyboard] onSubmit failed"));
        }
    }
    closeDialog(this);
}

void DefaultCustomKeyboard::render()
{
    // Shows the number read from the text: "12.5" and "12.50" look the same here, while m_typed
    // keeps the difference for Backspace.
    m_entry->setText(QirUtils::currency(enteredAmount()));
}

void DefaultCustomKeyboard::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    // Numeric pad digits are taken by key code, other digits by the text they produce, which also
    // covers layouts where a digit needs Shift.
    if (keypad && key >= Qt::Key_0 && key <= Qt::Key_9) {
        onKeyTap(QString(QChar('0' + (key - Qt::Key_0))));
    } else if (event->text().size() == 1 && event->text()[0] >= QLatin1Char('0') && event->text()[0] <= QLatin1Char('9')) {
        onKeyTap(event->text());
    } else if (key == Qt::Key_Period || (keypad && key == Qt::Key_Comma)) {
        // A second point would make the text unreadable as a number, and accepts looks for the
        // first one only.
        if (!m_typed.contains(QLatin1Char('.')))
            onKeyTap(QStringLiteral("."));
    } else if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        onBackspace();
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        onSubmitTap();
    } else {
        // The return skips the accept below, so that a key not used here can go on to the parent.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void DefaultCustomKeyboard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutKeys();
}

void DefaultCustomKeyboard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    layoutKeys();
    // Only the first show asks for the focus; a later one leaves it where it is.
    if (m_focusAsked)
        return;
    m_focusAsked = true;
    // After the first frame the keypad takes the focus, so that hardware keys reach it.
    QMetaObject::invokeMethod(this, [self = QPointer<DefaultCustomKeyboard>(this)] {
        if (self)
            self->setFocus(Qt::OtherFocusReason);
    }, Qt::QueuedConnection);
}

void DefaultCustomKeyboard::layoutKeys()
{
    // Three quarters of the width hold the digit keys (three columns of square keys, "00"
    // twice as wide), the last quarter backspace above submit.
    const int width = m_keyBlock->width();
    // The tighter direction sets the size: a block of 500 by 400 gives a cell of 100 and a left
    // edge of 50. The lower bound keeps the cell positive while the block has no real size.
    const int cell = std::max(1, std::min(width / 4, m_keyBlock->height() / 4));
    const int left = (width - 4 * cell) / 2;
    for (int i = 0; i < 9; ++i)
        m_keys[i]->setGeometry(left + (i % 3) * cell, (i / 3) * cell, cell, cell);
    m_keys[9]->setGeometry(left, 3 * cell, 2 * cell, cell);      // "00"
    m_keys[10]->setGeometry(left + 2 * cell, 3 * cell, cell, cell); // "0"
    m_keys[11]->setGeometry(left + 3 * cell, 0, cell, cell);     // backspace
    m_keys[12]->setGeometry(left + 3 * cell, cell, cell, cell);  // submit
}

} // namespace zarv
