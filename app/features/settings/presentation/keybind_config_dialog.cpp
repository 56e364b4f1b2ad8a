/*
 * Edits a working copy of the hot-key bindings and hands it to the store on save. A row button
 * calls startCapture, which sets m_target and takes the focus; event() then routes key events to
 * handleCapture, which refuses the key or writes it to m_local and rebuilds the rows. A set
 * m_target is what marks a capture in progress. save() and reset() are coroutines that may finish
 * after the dialog has gone, so they guard it with a QPointer.
 */
#include "features/settings/presentation/keybind_config_dialog.h"

#include "backend/state/logical_keys.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/layout/kit_layout.h"
#include "kit/overlay/toast_service.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zarv {

namespace {

void keybindWarn(const QString& message)
{
    // Toasts are optional: with no service registered, the message is dropped silently.
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showWarningToastMessage(message);
}

void keybindToast(bool success, const QString& message)
{
    const auto toasts = getIt.find<ToastService>();
    if (!toasts)
        return;
    if (success)
        toasts->showSuccessToastMessage(message);
    else
        toasts->showErrorToastMessage(message);
}

} // namespace

// The store is kept by reference and must outlive the dialog. m_local starts as its current
// bindings, so closing without saving discards the edits.
KeybindConfigDialog::KeybindConfigDialog(KeybindNotifier& store, QWidget* parent)
    : QWidget(parent), m_store(store), m_local(store.state().keyIds)
{
    setObjectName(QStringLiteral("keybindConfigDialog"));
    setFocusPolicy(Qt::StrongFocus);
    setFixedWidth(560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(12);
    column->addLayout(m_rows);
    auto* hint = new QLabel(hintText(), this);
    hint->setStyleSheet(QStringLiteral("QLabel { color: #757575; font-size: 12px; }"));
    hint->setAlignment(Qt::AlignLeft);
    column->addWidget(hint);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    QPointer<KeybindConfigDialog> self(this);
    QirDynamicButtonSettings resetButton;
    resetButton.label = QStringLiteral("Default болгох");
    resetButton.height = 50;
    resetButton.fullWidth = true;
    resetButton.onTap = [self] {
        if (self)
            startDetached(self->reset(), QStringLiteral("[Keybind] reset"));
    };
    auto* resetWidget = new QirDynamicButton(resetButton, this);
    resetWidget->setObjectName(QStringLiteral("keybindReset"));
    // Neither this button nor the others may take the focus: the awaited key press has to reach
    // the dialog itself, and a focused button would react to Space.
    resetWidget->setFocusPolicy(Qt::NoFocus);
    // Copied for the height and the full width; the label and the tap handler are then replaced.
    QirDynamicButtonSettings saveButton = resetButton;
    saveButton.label = QStringLiteral("Хадгалах");
    saveButton.onTap = [self] {
        if (self)
            startDetached(self->save(), QStringLiteral("[Keybind] save"));
    };
    auto* saveWidget = new QirDynamicButton(saveButton, this);
    saveWidget->setObjectName(QStringLiteral("keybindSave"));
    saveWidget->setFocusPolicy(Qt::NoFocus);
    buttons->addWidget(resetWidget, 1);
    buttons->addWidget(saveWidget, 1);
    column->addLayout(buttons);
    rebuildRows();
}

// The order matters: the waiting text hides the bound key, a key in the working copy comes before
// the default, and an action with neither shows the label of id 0.
QString KeybindConfigDialog::buttonText(const QString& action) const
{
    if (m_target && *m_target == action)
        return waitingText();
    if (const quint64* id = m_local.find(action))
        return keyIdToLabel(*id);
    if (const quint64* fallback = keybindDefaultKeyIds().find(action))
        return keyIdToLabel(*fallback);
    return keyIdToLabel(0);
}

void KeybindConfigDialog::rebuildRows()
{
    clearLayout(m_rows);
    // The map holds plain pointers to the buttons of the rows just cleared, so it is emptied
    // before the new ones go in.
    m_buttons.clear();
    for (const QString& action : keybindActions()) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(keybindActionLabel(action), this);
        row->addWidget(label, 2);
        auto* button = new QPushButton(buttonText(action), this);
        button->setObjectName(QStringLiteral("keybindButton_") + action);
        button->setFocusPolicy(Qt::NoFocus);
        button->setMinimumHeight(40);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #BDBDBD; border-radius: 8px; background: white; padding: 6px; }"));
        // `action` is captured by value because the loop reference is gone by the time of the
        // click.
        connect(button, &QPushButton::clicked, this, [this, action] { startCapture(action); });
        row->addWidget(button, 1);
        m_buttons.insert(action, button);
        m_rows->addLayout(row);
    }
}

void KeybindConfigDialog::startCapture(const QString& action)
{
    m_target = action;
    // Only the texts change here, since the call comes from a row button's click and a rebuild
    // would replace that button while its signal is being handled. Refreshing every row also
    // returns a previously waiting button to its key label.
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it)
        it.value()->setText(buttonText(it.key()));
    setFocus(Qt::OtherFocusReason);
}

bool KeybindConfigDialog::handleCapture(QKeyEvent* event)
{
    if (!m_target)
        return false;
    // Releases and auto-repeats are swallowed without effect, so holding a key down cannot bind it
    // by repetition.
    if (event->type() != QEvent::KeyPress || event->isAutoRepeat())
        return true;
    const std::optional<quint64> id = LogicalKeys::fromKeyEvent(*event);
    if (!id)
        return true; // a key outside the key table cannot be bound
    if (isNumberKey(*id)) {
        keybindWarn(QStringLiteral("Тоо сонгох боломжгүй"));
        return true;
    }
    if (isRestrictedKeybindKey(*id)) {
        keybindWarn(QStringLiteral("Space болон Enter товч сонгох боломжгүй"));
        return true;
    }
    if (isModifierOnlyKey(*id)) {
        keybindWarn(QStringLiteral("Shift/Ctrl/Alt дангаар нь сонгож болохгүй"));
        return true;
    }
    // The target is read for the insert, then cleared before the rebuild; otherwise the button
    // would still show the waiting text. A key already used by another action is accepted at this
    // point, and the store has its say on save.
    m_local.insert(*m_target, *id);
    m_target.reset();
    rebuildRows();
    return true;
}

bool KeybindConfigDialog::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // While a key is awaited no shortcut of the dialog or the application fires.
        if (m_target) {
            event->accept();
            return true;
        }
        break;
    // Keys are taken here and not in keyPressEvent because QWidget::event uses Tab and Backtab to
    // move the focus before that handler runs. The release of an accepted key finds no target and
    // goes on to QWidget.
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (handleCapture(static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

QCoro::Task<> KeybindConfigDialog::save()
{
    QPointer<KeybindConfigDialog> self(this);
    auto saving = m_store.saveBindings(m_local);
    const std::optional<QString> refused = co_await saving;
    // A returned text is the reason for the refusal. The dialog stays open with the working copy
    // intact, so the user can correct it.
    if (refused) {
        keybindToast(false, *refused);
        co_return;
    }
    keybindToast(true, QStringLiteral("Keybind амжилттай хадгаллаа"));
    if (self)
        closeDialog(self.data());
}

QCoro::Task<> KeybindConfigDialog::reset()
{
    QPointer<KeybindConfigDialog> self(this);
    auto resetting = m_store.resetToDefault();
    co_await resetting;
    if (!self)
        co_return;
    // Any pending capture is dropped and the working copy is replaced by the defaults, which also
    // discards unsaved edits.
    m_target.reset();
    m_local = keybindDefaultKeyIds();
    rebuildRows();
    keybindToast(true, QStringLiteral("Keybind default боллоо"));
}

} // namespace zarv
