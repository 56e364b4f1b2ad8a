#pragma once

#include "backend/state/keybind_notifier.h"

#include <QMap>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <optional>

class QKeyEvent;
class QPushButton;
class QVBoxLayout;

namespace zarv {

/// The hot-key dialog: one row per payment action with the key bound to it. A row's button
/// waits for the next key press ("Товч дарна уу..."); digits, Space/Enter and a modifier
/// alone are refused with a warning and the wait goes on. "Хадгалах" hands the working copy
/// to the hot-key store, which validates it; "Default болгох" restores the defaults and
/// keeps the dialog open. While a key is awaited every key event stops here.
class KeybindConfigDialog : public QWidget {
    Q_OBJECT
public:
    static QString waitingText() { return QStringLiteral("Товч дарна уу..."); }
    static QString hintText() { return QStringLiteral("Mac/Windows дээр ажилна. Space, Enter, Тоо сонгох боломжгүй."); }

    explicit KeybindConfigDialog(KeybindNotifier& store, QWidget* parent = nullptr);

    /// Makes `action` the capture target and takes the keyboard focus.
    void startCapture(const QString& action);
    const std::optional<QString>& captureTarget() const { return m_target; }
    /// Whether the dialog consumed `event` (and what it did with it).
    bool handleCapture(QKeyEvent* event);
    const KeyBindings& workingCopy() const { return m_local; }
    /// The text of an action's button.
    QString buttonText(const QString& action) const;
    QPushButton* rowButton(const QString& action) const { return m_buttons.value(action); }

    QCoro::Task<> save();
    QCoro::Task<> reset();

protected:
    bool event(QEvent* event) override;

private:
    void rebuildRows();

    KeybindNotifier& m_store;
    KeyBindings m_local;
    std::optional<QString> m_target;
    QVBoxLayout* m_rows;
    QMap<QString, QPushButton*> m_buttons;
};

} // namespace zarv
