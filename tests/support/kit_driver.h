#pragma once

// Drives the kit's controls in tests: a themed window with its dialog and toast services in
// the service locator, taps and key presses the way a cashier gives them, and the texts the
// cashier sees.

#include "foundation/runtime/service_locator.h"
#include "kit/dialogs/kit_user_prompts.h"
#include "kit/overlay/toast_service.h"
#include "utilities/clock.h"

#include "support/dialog_driver.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QPropertyAnimation>
#include <QTest>

#include <memory>

namespace zarv::test {

/// The messages of the toasts of `toasts` on screen, oldest first. A message shown whole
/// reads as it was given, though a word too wide for its line is shown broken over two; a
/// message cut short reads as shown, ending in "…".
inline QStringList toastMessages(const ToastService& toasts)
{
    QStringList out;
    for (QWidget* t : toasts.activeToasts())
        if (auto* label = t->findChild<QLabel*>(QStringLiteral("toastMessage")))
            out << (label->text().endsWith(QStringLiteral("…")) ? label->text() : label->property("fullText").toString());
    return out;
}

/// Waits until none of the toasts of `toasts` is sliding any more. Slides run in real time,
/// so this waits for them to stop rather than for a fixed time that a loaded machine may
/// overrun; false when one still slides after `timeoutMs`.
inline bool toastsStopSliding(const ToastService& toasts, int timeoutMs = 10000)
{
    const auto sliding = [&toasts] {
        for (QWidget* toast : toasts.activeToasts())
            for (const QPropertyAnimation* slide : toast->findChildren<QPropertyAnimation*>())
                if (slide->state() == QAbstractAnimation::Running)
                    return true;
        return false;
    };
    return QTest::qWaitFor([&] { return !sliding(); }, timeoutMs);
}

/// A DialogWindow whose dialog service and a toast service over the window are registered
/// in the service locator while it lives (controls find them there).
class KitWindow : public DialogWindow {
public:
    explicit KitWindow(QSize size = QSize(1280, 720)) : DialogWindow(size)
    {
        toasts.initialize(&window);
        getIt.registerSingleton<DialogService>(std::shared_ptr<DialogService>(&dialogs, [](DialogService*) {}));
        getIt.registerSingleton<ToastService>(std::shared_ptr<ToastService>(&toasts, [](ToastService*) {}));
        getIt.registerSingleton<UserPrompts>(std::make_shared<KitUserPrompts>());
    }
    ~KitWindow()
    {
        getIt.unregister<ToastService>();
        getIt.unregister<UserPrompts>();
        getIt.unregister<DialogService>();
    }

    /// Puts `control` on the window at (20, 20), `size` large (its own size hint when empty),
    /// shows it and lets the layout settle.
    template<typename W>
    W* place(W* control, QSize size = QSize())
    {
        control->setParent(&window);
        control->move(20, 20);
        if (size.isValid())
            control->resize(size);
        else
            control->adjustSize();
        control->show();
        settleEvents();
        return control;
    }

    /// The messages of the toasts on screen, oldest first.
    QStringList toastMessages() const { return zarv::test::toastMessages(toasts); }

    static void settleEvents()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    ToastService toasts;
};

/// A left click (press and release) in the middle of `widget`.
inline void tap(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
    KitWindow::settleEvents();
}

/// One key press and release on `widget`.
inline void press(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    ASSERT_NE(widget, nullptr);
    QTest::keyClick(widget, key, modifiers);
    KitWindow::settleEvents();
}

/// Types `text` into `widget` key by key, as a keyboard does (any script: characters beyond
/// ASCII arrive as key events carrying their text).
inline void typeText(QWidget* widget, const QString& text)
{
    ASSERT_NE(widget, nullptr);
    for (const QChar c : text) {
        if (c.unicode() < 128) {
            QTest::keyClick(widget, char(c.unicode()));
            continue;
        }
        QKeyEvent down(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &down);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &up);
    }
    KitWindow::settleEvents();
}

/// Whether `label` is on screen reading `text` in full: shown, with that text, as wide as the
/// text needs (a field's caption, a heading).
inline ::testing::AssertionResult showsWhole(const QLabel* label, const QString& text)
{
    if (!label || !label->isVisible())
        return ::testing::AssertionFailure() << "\"" << text.toStdString() << "\" is not shown";
    if (label->text() != text)
        return ::testing::AssertionFailure() << "shows \"" << label->text().toStdString() << "\" for \"" << text.toStdString() << "\"";
    const int needed = label->fontMetrics().horizontalAdvance(text);
    if (label->width() < needed)
        return ::testing::AssertionFailure() << "\"" << text.toStdString() << "\" is cut: " << label->width() << " < " << needed;
    return ::testing::AssertionSuccess();
}

/// The text of the label named `name` inside `in`; "<none>" when there is none.
inline QString labelText(const QWidget* in, const QString& name)
{
    const auto* label = in ? in->findChild<QLabel*>(name) : nullptr;
    return label ? label->text() : QStringLiteral("<none>");
}

/// One key press and release where the focus is (the active window when nothing has it), as
/// a keyboard delivers them.
inline void keyToFocus(int qtKey, const QString& text = QString(), Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                       bool autoRepeat = false)
{
    QWidget* target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, text, autoRepeat);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, qtKey, modifiers, text, autoRepeat);
    QApplication::sendEvent(target, &release);
}

/// Types `text` where the focus is, one character each `gap` on the manual `clock`.
inline void typeToFocus(ManualClock& clock, const QString& text, std::chrono::milliseconds gap)
{
    for (QChar ch : text) {
        clock.advance(gap);
        keyToFocus(ch == QLatin1Char(' ') ? int(Qt::Key_Space) : int(ch.toUpper().unicode()), QString(ch));
    }
}

} // namespace zarv::test
