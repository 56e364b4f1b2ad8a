#pragma once

#include <QKeyCombination>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <map>

class QKeyEvent;
class QWidget;

namespace zarv {

/// What a key set asks the screen under the focus to do. Plain, without data.
enum class Intent {
    up, down, left, right, close, copy, paste, selectAll, save, tab,
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11,
    receipt, ///< bound to F12
};

/// "UpIntent", "CloseIntent", "F5Intent", "ReceiptIntent", …
QString intentName(Intent intent);

/// Keys that must be down together: one key and exactly these modifiers (Control matches
/// either Control key; the keypad flag plays no part).
struct ShortcutKeySet {
    QKeyCombination keys;

    bool matches(const QKeyEvent& event) const;
    bool operator==(const ShortcutKeySet&) const = default;
};

inline constexpr ShortcutKeySet qirShortcutUp{Qt::Key_Up};
inline constexpr ShortcutKeySet qirShortcutDown{Qt::Key_Down};
inline constexpr ShortcutKeySet qirShortcutLeft{Qt::Key_Left};
inline constexpr ShortcutKeySet qirShortcutRight{Qt::Key_Right};
inline constexpr ShortcutKeySet qirShortcutEscape{Qt::Key_Escape};
inline constexpr ShortcutKeySet qirShortcutCopy{Qt::ControlModifier | Qt::Key_C};
inline constexpr ShortcutKeySet qirShortcutPast{Qt::ControlModifier | Qt::Key_V};
inline constexpr ShortcutKeySet qirShortcutSelectAll{Qt::ControlModifier | Qt::Key_A};
inline constexpr ShortcutKeySet qirShortcutSave{Qt::ControlModifier | Qt::Key_S};
inline constexpr ShortcutKeySet qirShortcutTab{Qt::Key_Tab};
inline constexpr ShortcutKeySet qirShortcutF1{Qt::Key_F1};
inline constexpr ShortcutKeySet qirShortcutF2{Qt::Key_F2};
inline constexpr ShortcutKeySet qirShortcutF3{Qt::Key_F3};
inline constexpr ShortcutKeySet qirShortcutF4{Qt::Key_F4};
inline constexpr ShortcutKeySet qirShortcutF5{Qt::Key_F5};
inline constexpr ShortcutKeySet qirShortcutF6{Qt::Key_F6};
inline constexpr ShortcutKeySet qirShortcutF7{Qt::Key_F7};
inline constexpr ShortcutKeySet qirShortcutF8{Qt::Key_F8};
inline constexpr ShortcutKeySet qirShortcutF9{Qt::Key_F9};
inline constexpr ShortcutKeySet qirShortcutF10{Qt::Key_F10};
inline constexpr ShortcutKeySet qirShortcutF11{Qt::Key_F11};
inline constexpr ShortcutKeySet qirShortcutF12{Qt::Key_F12};

struct ShortcutBinding {
    ShortcutKeySet keys;
    Intent intent;
};

/// The 22 bindings the root shell installs: arrows, Escape → close, Control+C/V/A/S, Tab,
/// F1 … F11 → F1Intent … F11Intent, F12 → ReceiptIntent.
QList<ShortcutBinding> defaultShortcutBindings();

/// The actions a widget offers for intents while the keyboard focus is inside it. Created
/// on first use as a child of the widget, so the actions go away with it.
///
///     IntentActions::of(this).on(Intent::save, [this] { save(); });
class IntentActions : public QObject {
    Q_OBJECT
public:
    using Action = std::function<void()>;
    using Enabled = std::function<bool()>;

    /// The actions of `scope`, created when it has none.
    static IntentActions& of(QWidget* scope);
    /// The actions of `scope`, or null.
    static IntentActions* find(const QWidget* scope);

    /// Sets the action for `intent`, replacing an earlier one; `enabled` (when given) is
    /// asked before each run, and a disabled action lets the key pass on.
    void on(Intent intent, Action action, Enabled enabled = {});
    void remove(Intent intent);
    /// Runs the action for `intent` when there is one and it is enabled.
    bool invoke(Intent intent) const;
    bool offers(Intent intent) const;

private:
    explicit IntentActions(QWidget* scope);

    struct Entry {
        Action action;
        Enabled enabled;
    };
    std::map<Intent, Entry> m_actions;
};

enum class KeyEventResult { handled, ignored, skipRemainingHandlers };

/// The application's shortcut manager. Installed on the application, it sees the key
/// presses that no widget under the focus took (a text field keeps its own editing keys)
/// and, for a binding's key set, runs the action of the nearest widget around the focus
/// that offers the bound intent. Each handled shortcut writes a boxed trace to the console.
/// Not modal: unmatched keys pass on. It also keeps the style's focus cues to keyboard use:
/// shown once a Tab moved the focus, hidden again by the next click or touch. UI thread only.
class QirShortcutManager : public QObject {
    Q_OBJECT
public:
    using TraceSink = std::function<void(const QString& block)>;

    explicit QirShortcutManager(QList<ShortcutBinding> bindings = defaultShortcutBindings(), QObject* parent = nullptr);

    /// Starts watching the application's key presses (until this object is destroyed).
    void install();

    /// Matches `event` against the bindings and runs the action for its intent around
    /// `focused`: handled when an enabled action ran (and the trace was written), ignored
    /// otherwise.
    KeyEventResult handleKeypress(QWidget* focused, const QKeyEvent& event);

    /// Where traces go (the console by default; tests collect them).
    void setTraceSink(TraceSink sink) { m_traceSink = std::move(sink); }
    const QList<ShortcutBinding>& bindings() const { return m_bindings; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<ShortcutBinding> m_bindings;
    TraceSink m_traceSink;
};

/// The label of a key as traces show it: "F5", "Arrow Up", "Escape", "Tab", "S", …
QString keyLabel(int key);
/// A widget as traces show it: its class name and, when set, its object name in quotes.
QString widgetDescription(const QWidget* widget);
/// The text of a handled shortcut: "Handled shortcut ", "PhysicalKey.debugName: null ",
/// "LogicalKey.label: <label> " and "in <widget>", one per line.
QString handledShortcutText(const QKeyEvent& event, const QWidget* focused);
/// The boxed block of a text: "┌", 92 × "─", "┐"; each line as "│ " + the line padded to 91
/// characters + "│" (a longer line without the closing bar); "└", 92 × "─", "┘"; each line
/// ended by a newline.
QString shortcutBox(const QString& text);
/// Writes shortcutBox(text) to the console in one piece.
void shortcutPrint(const QString& text);

} // namespace zarv
