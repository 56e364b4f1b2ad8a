/*
 * Builds a text input from its settings: a painted box holding an optional prefix, a single-line
 * or multi-line editor, a counter and a suffix or add button, with an error line beneath. The text
 * belongs to a TextController, either the caller's or one the field creates. Typing passes through
 * onUserEdit(), which formats and limits the text, stores it in the controller and then notifies
 * the caller; changes made on the controller come back through onControllerChanged(). The
 * m_writing flag keeps these two directions from triggering each other. validate() decides the
 * error and refreshError() shows it.
 */
#include "kit/controls/qir_input_field.h"

#include "kit/basics/kit_debug.h"
#include "kit/basics/kit_paint.h"
#include "kit/basics/kit_text.h"
#include "kit/controls/text_controller.h"
#include "kit/l10n/app_localizations.h"
#include "kit/layout/qir_responsive.h"
#include "kit/theme/theme_data.h"
#include "utilities/automation_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace zarv {

namespace {

constexpr int kErrorTextSize = 12;
constexpr double kErrorLineHeight = 1.2;

/// The field's box: fill and border, drawn under the editor.
class InputBox : public QWidget {
public:
    InputBox(const QirInputFieldSettings& settings, QWidget* parent) : QWidget(parent), m_settings(settings)
    {
        setObjectName(QStringLiteral("qirInputBox"));
    }
    // Only records the flag and schedules a repaint; the message below the box is handled by
    // refreshError().
    void setError(bool error)
    {
        m_error = error;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        const bool square = m_settings.borderType == BorderType::rectangle;
        const double radius = square ? 0 : m_settings.radius;
        const auto outline = [&](double width, double cornerRadius) {
            // Insetting by half the pen width keeps the whole stroke inside the widget: a 1.5 pen
            // is drawn 0.75 in, and width 0 gives the full rectangle for the fill.
            return roundedRectPath(r.adjusted(width / 2, width / 2, -width / 2, -width / 2), cornerRadius);
        };
        if (m_settings.fillColor)
            p.fillPath(outline(0, radius), QColor::fromRgba(*m_settings.fillColor));
        if (m_error) {
            // Whatever the border type: a red outline rounded by the radius setting.
            p.setPen(QPen(QColor::fromRgba(MaterialColors::red), 1.5));
            p.drawPath(outline(1.5, m_settings.radius));
            return;
        }
        switch (m_settings.borderType) {
        case BorderType::none: break;
        // Despite its name this draws a single line along the bottom edge. It is 0.25 thick and
        // centred 0.125 above the edge, so it is not clipped.
        case BorderType::vertical:
            p.setPen(QPen(QColor::fromRgba(MaterialColors::grey), 0.25));
            p.drawLine(QPointF(0, r.bottom() - 0.125), QPointF(r.right(), r.bottom() - 0.125));
            break;
        case BorderType::full:
            p.setPen(QPen(QColor::fromRgba(withOpacity(MaterialColors::grey, 0.5)), 0.5));
            p.drawPath(outline(0.5, m_settings.radius));
            break;
        case BorderType::rectangle:
            p.setPen(QPen(QColor::fromRgba(withOpacity(MaterialColors::black, 0.5)), 0.25));
            p.drawPath(outline(0.25, 0));
            break;
        }
    }

private:
    // A reference, not a copy: the box has to be given the field's own member, since a temporary
    // would be gone by the first paint.
    const QirInputFieldSettings& m_settings;
    bool m_error = false;
};

// The type name serves as the style sheet's selector and must match the widget's class. The
// enabled flag is fixed into the text colour when the sheet is built.
QString editorSheet(const char* type, bool enabled)
{
    return QStringLiteral("%1 { background: transparent; border: none; padding: 0px; font-size: 16px; color: %2; }")
        .arg(QLatin1String(type), cssColour(enabled ? MaterialColors::black : MaterialColors::grey));
}

// Hints steer an on-screen keyboard and do not filter what arrives from a physical one or the
// clipboard. Restricting the text itself is the job of the input formatters.
Qt::InputMethodHints hintsFor(KeyboardType type)
{
    switch (type) {
    case KeyboardType::text: return Qt::ImhNone;
    case KeyboardType::number: return Qt::ImhFormattedNumbersOnly;
    case KeyboardType::phone: return Qt::ImhDialableCharactersOnly;
    case KeyboardType::email: return Qt::ImhEmailCharactersOnly;
    case KeyboardType::url: return Qt::ImhUrlCharactersOnly;
    }
    return Qt::ImhNone;
}

} // namespace

InputFormatter digitsOnlyFormatter()
{
    return [](const QString&, const QString& after) {
        QString kept;
        for (QChar c : after) {
            // Compares with ASCII digits, so digits of other scripts are dropped as well: "12a-3"
            // becomes "123".
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                kept.append(c);
        }
        return kept;
    };
}

ViewFactory iconView(KitIcon icon, QRgb colour, int size)
{
    // The values are captured by copy because the factory is run later, when a field builds its
    // prefix or suffix.
    return [icon, colour, size](QWidget* parent) -> QWidget* { return kitIconLabel(icon, colour, size, parent); };
}

QirInputField::QirInputField(QirInputFieldSettings settings, QWidget* parent)
    : QWidget(parent), m_settings(std::move(settings))
{
    setObjectName(QStringLiteral("qirInputField"));
    // controller() falls back to this object, so it has to exist before anything below reads the
    // text.
    if (!m_settings.controller)
        m_ownController = new TextController(QString(), this);

    const bool expand = m_settings.expand.value_or(false);
    const int height = int(std::lround(m_settings.height.value_or(50)));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_box = new InputBox(m_settings, this);
    if (!expand)
        m_box->setFixedHeight(height);
    auto* row = new QHBoxLayout(m_box);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    if (m_settings.prefixIcon) {
        auto* slot = new QWidget(m_box);
        slot->setObjectName(QStringLiteral("qirInputPrefix"));
        slot->setMinimumSize(40, 40);
        auto* slotRow = new QHBoxLayout(slot);
        slotRow->setContentsMargins(0, 0, 0, 0);
        // A factory may return null; the slot then stays empty but still takes up its 40 by 40
        // space.
        if (QWidget* view = m_settings.prefixIcon(slot))
            slotRow->addWidget(view, 0, Qt::AlignCenter);
        row->addWidget(slot, 0, Qt::AlignVCenter);
        // The slot is wider than its icon needs and brings its own spacing, so the row's left
        // margin is dropped.
        row->setContentsMargins(0, 0, 12, 0);
    }
    buildEditor();
    // The multi-line editor gets no caption, so m_caption stays null there and refreshCounter()
    // has to test it.
    if (m_settings.labelWhenFilled && m_line) {
        // The caption sits over the text, both centred in the box together.
        auto* stack = new QVBoxLayout;
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
        m_caption = new QLabel(hintText(), m_box);
        m_caption->setObjectName(QStringLiteral("qirInputCaption"));
        setTextLook(m_caption, 11, FontWeight::w400, MaterialColors::grey);
        stack->addStretch(1);
        stack->addWidget(m_caption);
        stack->addWidget(editor());
        stack->addStretch(1);
        row->addLayout(stack, 1);
    } else {
        row->addWidget(editor(), 1);
    }

    m_counter = new QLabel(m_box);
    m_counter->setObjectName(QStringLiteral("qirInputCounter"));
    setTextLook(m_counter, 12, FontWeight::w400, MaterialColors::grey);
    // The label is created even without a limit and merely hidden, which lets refreshCounter()
    // write to it without a test.
    m_counter->setVisible(m_settings.maxLength.has_value());
    row->addWidget(m_counter, 0, Qt::AlignVCenter);

    // The add button takes the suffix's place: when both are set, suffixIcon is not used.
    if (m_settings.addMenu) {
        m_addButton = new QToolButton(m_box);
        m_addButton->setObjectName(QStringLiteral("qirInputAddButton"));
        m_addButton->setIcon(kitIcon(KitIcon::add, currentTheme().colorScheme.primary));
        m_addButton->setIconSize(QSize(24, 24));
        m_addButton->setAutoRaise(true);
        m_addButton->setCursor(Qt::PointingHandCursor);
        connect(m_addButton, &QToolButton::clicked, this, [this] { openCreateMenu(); });
        row->addWidget(m_addButton, 0, Qt::AlignVCenter);
    } else if (m_settings.suffixIcon) {
        if (QWidget* view = m_settings.suffixIcon(m_box))
            row->addWidget(view, 0, Qt::AlignVCenter);
    }
    column->addWidget(m_box, expand ? 1 : 0);

    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("qirInputError"));
    setTextLook(m_errorLabel, kErrorTextSize, FontWeight::w400, MaterialColors::red);
    // 12 * 1.2 is 14.4, rounded up to 15, and the 4 pixels of top margin set below make 19.
    const int lineHeight = int(std::ceil(kErrorTextSize * kErrorLineHeight)) + 4;
    m_errorLabel->setFixedHeight(lineHeight);
    m_errorLabel->setContentsMargins(12, 4, 0, 0);
    // A reserved line is visible from the start, so a message appearing later does not move the
    // widgets below the field.
    m_errorLabel->setVisible(m_settings.showErrorText && m_settings.reserveErrorLine);
    column->addWidget(m_errorLabel);
    // Without error text the field is exactly as tall as its box. An expanding field is left free
    // to grow.
    if (!m_settings.showErrorText && !expand)
        setFixedHeight(height);

    // Focus given to the field goes to the editor, so callers need not know which of the two kinds
    // is in use.
    setFocusProxy(editor());
    setEnabled(true);
    // The enabled setting reaches the editor alone, so it does not disable the add button or the
    // suffix beside it.
    editor()->setEnabled(m_settings.enabled);
    connect(&controller(), &TextController::changed, this, [this](const QString& t) { onControllerChanged(t); });
    // Brings a supplied controller's existing text into the editor. Its changed signal reports
    // later changes only, so the counter and caption also need a first refresh here.
    showEditorText(controller().text());
    refreshCounter();
}

QirInputField::~QirInputField() = default;

void QirInputField::buildEditor()
{
    // An expanding field is multi-line whatever maxLines says; a maxLines of 0 or less counts as
    // one line.
    const bool oneLine = !m_settings.expand.value_or(false) && m_settings.maxLines <= 1;
    const QString hint = hintText();
    QPalette hintPalette;
    if (oneLine) {
        m_line = new QLineEdit(m_box);
        m_line->setStyleSheet(editorSheet("QLineEdit", m_settings.enabled));
        m_line->setPlaceholderText(hint);
        m_line->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_line->setFrame(false);
        // When the limit is not enforced the user can type past it, and the counter simply shows
        // it, for example 12/10.
        if (m_settings.maxLength && m_settings.enforceMaxLength)
            m_line->setMaxLength(*m_settings.maxLength);
        if (m_settings.obscureText)
            m_line->setEchoMode(QLineEdit::Password);
        m_line->setInputMethodHints(hintsFor(m_settings.keyboardType));
        // textEdited is emitted for the user's edits and not for setText(), so no m_writing test
        // is needed here, unlike for the multi-line editor.
        connect(m_line, &QLineEdit::textEdited, this, [this] { onUserEdit(); });
        connect(m_line, &QLineEdit::returnPressed, this, [this] {
            if (m_settings.onSubmitted)
                m_settings.onSubmitted(text());
        });
    } else {
        m_multi = new QPlainTextEdit(m_box);
        m_multi->setStyleSheet(editorSheet("QPlainTextEdit", m_settings.enabled));
        m_multi->setPlaceholderText(hint);
        m_multi->setFrameShape(QFrame::NoFrame);
        m_multi->setInputMethodHints(hintsFor(m_settings.keyboardType) | Qt::ImhMultiLine);
        if (!m_settings.expand.value_or(false)) {
            // The height follows the number of lines: 3 lines at a spacing of 20 give 72.
            const int lines = std::max(1, m_settings.maxLines);
            m_multi->setFixedHeight(QFontMetrics(m_multi->font()).lineSpacing() * lines + 12);
        }
        // QPlainTextEdit reports changes made by code through the same signal. Without the test,
        // showEditorText() would come back as a user edit.
        connect(m_multi, &QPlainTextEdit::textChanged, this, [this] {
            if (!m_writing)
                onUserEdit();
        });
    }
    QWidget* e = editor();
    QPalette palette = e->palette();
    palette.setColor(QPalette::PlaceholderText, QColor::fromRgba(MaterialColors::grey));
    e->setPalette(palette);
    AutomationHelper::withAutomationId(
        e, AutomationHelper::generateAutomationId(QStringLiteral("input_field"), QStringLiteral("input"),
                                                  QStringLiteral("qir_input_field")));
}

TextController& QirInputField::controller() const
{
    // With no controller supplied the constructor has created its own, so one of the two pointers
    // is set.
    return m_settings.controller ? *m_settings.controller : *m_ownController;
}

QString QirInputField::text() const
{
    // Reads the controller and not the editor, so callers see the text after formatting and
    // limiting.
    return controller().text();
}

void QirInputField::setText(const QString& text)
{
    // The editor follows through the controller's changed signal. This path skips onUserEdit(), so
    // the formatters, onChanged and alwaysValidate do not run.
    controller().setText(text);
}

QWidget* QirInputField::editor() const
{
    // buildEditor() creates exactly one of the two editors; before it has run this returns null.
    return m_line ? static_cast<QWidget*>(m_line) : static_cast<QWidget*>(m_multi);
}

QString QirInputField::editorText() const
{
    return m_line ? m_line->text() : m_multi->toPlainText();
}

void QirInputField::showEditorText(const QString& text)
{
    // Rewriting equal text would needlessly move the cursor and drop the undo history.
    if (editorText() == text)
        return;
    m_writing = true;
    if (m_line) {
        m_line->setText(text);
    } else {
        m_multi->setPlainText(text);
        // setPlainText() leaves the cursor at the start, where further typing would go in front of
        // the text.
        m_multi->moveCursor(QTextCursor::End);
    }
    // Cleared outright rather than restored, so this must not be called while another method holds
    // m_writing. onControllerChanged() tests the flag first for that reason.
    m_writing = false;
}

void QirInputField::onUserEdit()
{
    // The controller still holds the last accepted text, which makes it the "before" value for the
    // formatters.
    const QString before = controller().text();
    QString after = editorText();
    // Formatters form a chain: each receives the previous one's result but the same "before" text,
    // so their order matters.
    for (const InputFormatter& formatter : m_settings.inputFormatters)
        if (formatter)
            after = formatter(before, after);
    if (m_settings.maxLength && m_settings.enforceMaxLength && after.size() > *m_settings.maxLength)
        after = after.left(*m_settings.maxLength);
    if (after != editorText()) {
        // Read before the rewrite, which moves the cursor to the end, and then clamped because the
        // new text may be shorter.
        const int cursor = m_line ? m_line->cursorPosition() : 0;
        showEditorText(after);
        if (m_line)
            m_line->setCursorPosition(std::min<int>(cursor, int(after.size())));
    }
    // With digits only, typing "a" after "12" gives "12a", which is formatted back to "12". The
    // editor is corrected, the cursor goes from 3 to 2, and onChanged is not called because
    // nothing changed.
    if (after == before)
        return;
    // The flag tells onControllerChanged() that this change came from the editor, which already
    // shows the text.
    m_writing = true;
    controller().setText(after);
    m_writing = false;
    refreshCounter();
    // m_writing is already cleared, so a handler that calls setText() still reaches the editor.
    // validate() runs afterwards and reads whatever text the handler left.
    if (m_settings.onChanged)
        m_settings.onChanged(after);
    if (m_settings.alwaysValidate)
        validate();
}

void QirInputField::onControllerChanged(const QString& text)
{
    if (!m_writing)
        showEditorText(text);
    refreshCounter();
}

void QirInputField::refreshCounter()
{
    m_counter->setText(counterText());
    // The caption repeats the hint, so it appears once there is text and the placeholder has gone.
    if (m_caption)
        m_caption->setVisible(!text().isEmpty());
}

QString QirInputField::counterText() const
{
    if (!m_settings.maxLength)
        return QString();
    // Three characters with a limit of 10 read "3/10". The size counts UTF-16 units, so an emoji
    // can count as two.
    return QString::number(text().size()) + QLatin1Char('/') + QString::number(*m_settings.maxLength);
}

QString QirInputField::hintText() const
{
    // A field without a hint of its own falls back to the localized search text, which also serves
    // as its caption.
    return m_settings.hint.value_or(AppLocalizations().search());
}

bool QirInputField::validate()
{
    const QString value = text();
    // A validator replaces the required check completely, so it has to reject empty text itself.
    // Without one, a field is required unless told otherwise, and blanks alone count as empty.
    if (m_settings.validator) {
        m_error = m_settings.validator(value);
    } else if (m_settings.required.value_or(true) && value.trimmed().isEmpty()) {
        m_error = QString(); // red outline, no message
    } else {
        m_error.reset();
    }
    refreshError();
    // m_error has three meanings: no value is valid, an empty string is an error without a
    // message, and any other string is the message. Test has_value(), not the string.
    return !m_error.has_value();
}

bool QirInputField::validateForm(QWidget* form)
{
    if (!form)
        return true;
    bool valid = true;
    QList<QirInputField*> fields = form->findChildren<QirInputField*>();
    // findChildren() searches all descendants but not the form itself, so a field passed as the
    // form is added here.
    if (auto* self = qobject_cast<QirInputField*>(form))
        fields.prepend(self);
    for (QirInputField* field : fields)
        valid = field->validate() && valid;
    return valid;
}

void QirInputField::refreshError()
{
    static_cast<InputBox*>(m_box)->setError(m_error.has_value());
    if (!m_settings.showErrorText)
        return; // only the outline shows
    const QString message = m_error.value_or(QString());
    m_errorLabel->setText(message.isEmpty() ? QStringLiteral(" ") : message);
    // Without a reserved line the label takes up space only while there is an error, even one with
    // no message, and the field's height changes with it.
    m_errorLabel->setVisible(m_settings.reserveErrorLine || m_error.has_value());
}

void QirInputField::openCreateMenu()
{
    if (m_menu)
        return;
    const AppLocalizations texts;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("qirCreateMenu"));
    // A new menu is built at each opening, so a closed one is deleted instead of piling up as a
    // child of the field.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0px 16px; }"));
    const std::pair<QString, CreateEntry> entries[] = {
        {texts.createItem(), CreateEntry::createItem},
        {texts.addService(), CreateEntry::addService},
        {texts.addCategory(), CreateEntry::addCategory},
    };
    // Taken when the menu opens and passed on with the choice, even if the window is resized in
    // between.
    const bool mobile = screenStateOf(this) == ScreenState::mobile;
    for (const auto& [label, entry] : entries) {
        QAction* action = menu->addAction(label);
        // The entry is captured by copy because the array is gone when the action fires: popup()
        // returns at once, without waiting for a choice.
        connect(action, &QAction::triggered, this, [this, chosen = entry, mobile] {
            if (m_settings.onCreate)
                m_settings.onCreate(chosen, mobile);
            else
                kitDebug(QStringLiteral("QirInputField: the create menu has no handler"));
        });
    }
    m_menu = menu;
    // Over the field; the menu closes itself after a choice or a click elsewhere.
    menu->popup(mapToGlobal(QPoint(0, 0)));
}

} // namespace zarv
