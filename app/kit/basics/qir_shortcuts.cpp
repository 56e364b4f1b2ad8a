/*
 * Maps key presses to intents and runs the action that the nearest enclosing widget registers for
 * them. An application-wide event filter catches a key press that has reached a window, finds the
 * first binding that matches, and climbs from the focused widget through its parents until a table
 * of actions offers the intent. These tables are child objects of the widgets they serve, so they
 * are found through the object tree and go when the widget goes. A shortcut that ran is reported
 * as a framed block to a trace sink, at first the console.
 */
#include "kit/basics/qir_shortcuts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QStringList>
#include <QWidget>

#include <cstdio>
#include <mutex>

namespace zarv {

namespace {

constexpr int kBoxWidth = 92;
// One less than the box is wide: a line begins with "│ ", whose space takes a column, and 91
// characters fill the rest.
constexpr int kLineWidth = 91;

/// One console write, so that blocks of two callers never interleave.
void writeConsole(const QString& text)
{
    // Shared by all callers; the text is converted before the lock is taken, so only the write and
    // the flush happen under it.
    static std::mutex console;
    const QByteArray bytes = text.toUtf8();
    std::lock_guard lock(console);
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace

QString intentName(Intent intent)
{
    switch (intent) {
    case Intent::up: return QStringLiteral("UpIntent");
    case Intent::down: return QStringLiteral("DownIntent");
    case Intent::left: return QStringLiteral("LeftIntent");
    case Intent::right: return QStringLiteral("RightIntent");
    case Intent::close: return QStringLiteral("CloseIntent");
    case Intent::copy: return QStringLiteral("CopyIntent");
    case Intent::paste: return QStringLiteral("PasteIntent");
    case Intent::selectAll: return QStringLiteral("SelectAllIntent");
    case Intent::save: return QStringLiteral("SaveIntent");
    case Intent::tab: return QStringLiteral("TabIntent");
    case Intent::receipt: return QStringLiteral("ReceiptIntent");
    default: break;
    }
    // Needs f1 to f11 to be consecutive values: f3 lies 2 after f1, and 2 + 1 gives "F3Intent".
    return QStringLiteral("F%1Intent").arg(int(intent) - int(Intent::f1) + 1);
}

bool ShortcutKeySet::matches(const QKeyEvent& event) const
{
    // Qt flags keypad keys, and on macOS the arrow keys too, with KeypadModifier; dropping it lets
    // them match the same bindings. The other modifiers must match exactly, so Ctrl+Shift+C is not
    // taken for Ctrl+C.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    return event.key() == int(keys.key()) && modifiers == keys.keyboardModifiers();
}

QList<ShortcutBinding> defaultShortcutBindings()
{
    return {
        {qirShortcutUp, Intent::up},         {qirShortcutDown, Intent::down},
        {qirShortcutLeft, Intent::left},     {qirShortcutRight, Intent::right},
        {qirShortcutEscape, Intent::close},  {qirShortcutCopy, Intent::copy},
        {qirShortcutPast, Intent::paste},    {qirShortcutSelectAll, Intent::selectAll},
        {qirShortcutSave, Intent::save},     {qirShortcutTab, Intent::tab},
        {qirShortcutF1, Intent::f1},         {qirShortcutF2, Intent::f2},
        {qirShortcutF3, Intent::f3},         {qirShortcutF4, Intent::f4},
        {qirShortcutF5, Intent::f5},         {qirShortcutF6, Intent::f6},
        {qirShortcutF7, Intent::f7},         {qirShortcutF8, Intent::f8},
        {qirShortcutF9, Intent::f9},         {qirShortcutF10, Intent::f10},
        {qirShortcutF11, Intent::f11},       {qirShortcutF12, Intent::receipt},
    };
}

IntentActions::IntentActions(QWidget* scope) : QObject(scope) {}

IntentActions& IntentActions::of(QWidget* scope)
{
    if (IntentActions* existing = find(scope))
        return *existing;
    return *new IntentActions(scope);
}

IntentActions* IntentActions::find(const QWidget* scope)
{
    // Direct children only, or the table of a nested widget would pass for this widget's own.
    return scope ? scope->findChild<IntentActions*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void IntentActions::on(Intent intent, Action action, Enabled enabled)
{
    // A second registration for an intent replaces the first.
    m_actions[intent] = Entry{std::move(action), std::move(enabled)};
}

void IntentActions::remove(Intent intent)
{
    m_actions.erase(intent);
}

bool IntentActions::offers(Intent intent) const
{
    return m_actions.contains(intent);
}

// False means nothing ran: no entry, an empty action, or an enabled check that said no. Without a
// check the action counts as enabled.
bool IntentActions::invoke(Intent intent) const
{
    const auto it = m_actions.find(intent);
    if (it == m_actions.end() || !it->second.action)
        return false;
    if (it->second.enabled && !it->second.enabled())
        return false;
    const Action action = it->second.action; // the action may replace itself
    action();
    return true;
}

QirShortcutManager::QirShortcutManager(QList<ShortcutBinding> bindings, QObject* parent)
    : QObject(parent), m_bindings(std::move(bindings)), m_traceSink(writeConsole)
{
}

void QirShortcutManager::install()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

KeyEventResult QirShortcutManager::handleKeypress(QWidget* focused, const QKeyEvent& event)
{
    for (const ShortcutBinding& binding : m_bindings) {
        if (!binding.keys.matches(event))
            continue;
        // The nearest table that offers the intent decides. If its action is disabled the search
        // stops, so an outer widget's action for the same intent does not run instead.
        for (QWidget* w = focused; w; w = w->parentWidget()) {
            const IntentActions* actions = IntentActions::find(w);
            if (actions && actions->offers(binding.intent)) {
                if (!actions->invoke(binding.intent))
                    return KeyEventResult::ignored;
                if (m_traceSink)
                    m_traceSink(shortcutBox(handledShortcutText(event, focused)));
                return KeyEventResult::handled;
            }
        }
        // The first matching binding settles the key; later ones for the same keys are not tried.
        return KeyEventResult::ignored;
    }
    return KeyEventResult::ignored;
}

bool QirShortcutManager::eventFilter(QObject* watched, QEvent* event)
{
    // An application filter also sees events of objects that are not widgets; this check is what
    // makes the casts to QWidget below valid.
    if (!watched->isWidgetType())
        return false;
    // The style draws focus cues in a window once a Tab has moved the focus there; a click
    // or a touch hides them again (Qt would keep them for good, so every view that takes the
    // focus later, a tapped button or the first view of a new page, would show its box).
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::TouchBegin) {
        QWidget* window = static_cast<QWidget*>(watched)->window();
        if (window->testAttribute(Qt::WA_KeyboardFocusChange)) {
            window->setAttribute(Qt::WA_KeyboardFocusChange, false);
            window->update();
        }
        return false;
    }
    // A key press reaches a window only when no widget under the focus accepted it.
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!window->isWindow())
        return false;
    // In a window without a focus widget the search starts at the window itself.
    QWidget* focused = window->focusWidget();
    if (!focused)
        focused = window;
    // True stops the event here; an ignored shortcut goes on to the window as an ordinary key
    // press.
    return handleKeypress(focused, *static_cast<QKeyEvent*>(event)) == KeyEventResult::handled;
}

QString keyLabel(int key)
{
    switch (key) {
    case Qt::Key_Up: return QStringLiteral("Arrow Up");
    case Qt::Key_Down: return QStringLiteral("Arrow Down");
    case Qt::Key_Left: return QStringLiteral("Arrow Left");
    case Qt::Key_Right: return QStringLiteral("Arrow Right");
    case Qt::Key_Escape: return QStringLiteral("Escape");
    case Qt::Key_Tab: return QStringLiteral("Tab");
    case Qt::Key_Return: return QStringLiteral("Enter");
    default: break;
    }
    // Other keys take Qt's portable name, which does not change with the platform or language:
    // Key_F5 gives "F5".
    return QKeySequence(key).toString(QKeySequence::PortableText);
}

QString widgetDescription(const QWidget* widget)
{
    if (!widget)
        return QStringLiteral("null");
    QString text = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        text += QStringLiteral("(\"%1\")").arg(widget->objectName());
    return text;
}

QString handledShortcutText(const QKeyEvent& event, const QWidget* focused)
{
    return QStringLiteral("Handled shortcut \nPhysicalKey.debugName: null \nLogicalKey.label: %1 \nin %2")
        .arg(keyLabel(event.key()), widgetDescription(focused));
}

QString shortcutBox(const QString& text)
{
    const QString rule(kBoxWidth, QChar(0x2500)); // ─
    QString block = QChar(0x250C) + rule + QChar(0x2510) + QLatin1Char('\n');
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // A 5-character line is padded with 86 spaces before its right edge; one over 91
        // characters is kept whole, without a right edge, so no text is lost.
        if (line.size() > kLineWidth)
            block += QStringLiteral("│ ") + line + QLatin1Char('\n');
        else
            block += QStringLiteral("│ ") + line.leftJustified(kLineWidth, QLatin1Char(' ')) + QStringLiteral("│\n");
    }
    block += QChar(0x2514) + rule + QChar(0x2518) + QLatin1Char('\n');
    return block;
}

void shortcutPrint(const QString& text)
{
    writeConsole(shortcutBox(text));
}

} // namespace zarv
