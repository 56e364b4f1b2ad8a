/*
 * Exercises keyboard shortcuts from key matching to the action that runs. A key event is matched
 * to a key set, the binding gives an intent, and the nearest enabled action for that intent is
 * looked up from the focused widget outwards through its parents. A handled key also writes one
 * boxed trace block. Some tests call the manager directly, while others install it and send real
 * Qt events, because only then do the widgets get the key first.
 */
#include "kit/basics/qir_shortcuts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointingDevice>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

using namespace zarv;

namespace {

// The event is built directly in the caller's storage, so no copy of a QKeyEvent is needed. The
// scan code stands for the native key and is separate from the Qt key and modifiers.
QKeyEvent keyPress(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, quint32 scanCode = 0)
{
    return QKeyEvent(QEvent::KeyPress, key, modifiers, scanCode, 0, 0);
}

/// A screen with a field and a button inside a panel, the panel inside the window.
struct ShortcutScreen {
    // The window comes first because the panel takes it as parent, and the field and button take
    // the panel. Parents delete their children, so the raw pointers below own nothing.
    QWidget window;
    QWidget* panel = new QWidget(&window);
    QLineEdit* field = new QLineEdit(panel);
    QPushButton* button = new QPushButton(QStringLiteral("Хадгалах"), panel);
    QirShortcutManager manager;
    QStringList traces;

    ShortcutScreen()
    {
        window.setObjectName(QStringLiteral("window"));
        panel->setObjectName(QStringLiteral("panel"));
        // This name turns up again in the trace, which reports the focused widget by class and
        // object name.
        field->setObjectName(QStringLiteral("sample_input_name"));
        auto* column = new QVBoxLayout(panel);
        column->addWidget(field);
        column->addWidget(button);
        (new QVBoxLayout(&window))->addWidget(panel);
        // Trace blocks are collected here instead of being printed, so a test can also prove that
        // an ignored key wrote nothing.
        manager.setTraceSink([this](const QString& block) { traces << block; });
    }
};

} // namespace

TEST(QirShortcuts, TheTwentyTwoBindings)
{
    const QList<ShortcutBinding> bindings = defaultShortcutBindings();
    ASSERT_EQ(bindings.size(), 22);
    QStringList intents;
    for (const ShortcutBinding& b : bindings)
        intents << intentName(b.intent);
    // The order is checked as well as the set, and the index lookups below depend on it:
    // SaveIntent is the ninth name, hence index 8. F12 is the odd one out among the function keys,
    // as it leads to ReceiptIntent.
    EXPECT_EQ(intents.join(QLatin1Char(' ')),
              QStringLiteral("UpIntent DownIntent LeftIntent RightIntent CloseIntent CopyIntent PasteIntent "
                             "SelectAllIntent SaveIntent TabIntent F1Intent F2Intent F3Intent F4Intent F5Intent "
                             "F6Intent F7Intent F8Intent F9Intent F10Intent F11Intent ReceiptIntent"));
    EXPECT_EQ(bindings.last().keys, qirShortcutF12);
    EXPECT_EQ(bindings[8].keys, qirShortcutSave);
}

TEST(QirShortcuts, KeySetsMatchExactlyTheirKeysWithEitherControl)
{
    struct Case {
        const char* name;
        ShortcutKeySet set;
        QKeyEvent event;
        bool matches;
    };
    // Left and right Control differ only in their native scan codes; both carry Control.
    const Case cases[] = {
        {"left control + S", qirShortcutSave, keyPress(Qt::Key_S, Qt::ControlModifier, 37), true},
        {"right control + S", qirShortcutSave, keyPress(Qt::Key_S, Qt::ControlModifier, 105), true},
        {"S alone", qirShortcutSave, keyPress(Qt::Key_S), false},
        {"control + shift + S", qirShortcutSave, keyPress(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier), false},
        {"F5", qirShortcutF5, keyPress(Qt::Key_F5), true},
        {"shift + F5", qirShortcutF5, keyPress(Qt::Key_F5, Qt::ShiftModifier), false},
        {"keypad arrow", qirShortcutUp, keyPress(Qt::Key_Up, Qt::KeypadModifier), true},
        {"escape", qirShortcutEscape, keyPress(Qt::Key_Escape), true},
        {"control + C is not V", qirShortcutPast, keyPress(Qt::Key_C, Qt::ControlModifier), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Shift must make a set fail when the set does not contain it, but the keypad flag must be
        // ignored, since some platforms add it to ordinary arrow keys.
        EXPECT_EQ(c.set.matches(c.event), c.matches);
    }
}

// A full line is the left edge and a space (2), the text padded to 91, and the right edge (1),
// which makes 94; the borders are 1 + 92 + 1. "short" has 5 characters and so gets 86 spaces. A
// text of 92 characters is neither cut nor wrapped: it fills the row to 94 and loses its right
// edge.
TEST(QirShortcuts, TheBoxIsNinetyFourWideWithLinesPaddedToNinetyOne)
{
    const QString line91(91, QLatin1Char('x'));
    const QString line92(92, QLatin1Char('y'));
    const QStringList lines = shortcutBox(QStringLiteral("short\n") + line91 + QLatin1Char('\n') + line92).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 6); // top, three lines, bottom, and the empty rest after the last newline
    EXPECT_EQ(lines[0], QStringLiteral("┌") + QString(92, QChar(0x2500)) + QStringLiteral("┐"));
    EXPECT_EQ(lines[1], QStringLiteral("│ short") + QString(86, QLatin1Char(' ')) + QStringLiteral("│"));
    EXPECT_EQ(lines[2], QStringLiteral("│ ") + line91 + QStringLiteral("│"));
    EXPECT_EQ(lines[3], QStringLiteral("│ ") + line92);
    EXPECT_EQ(lines[4], QStringLiteral("└") + QString(92, QChar(0x2500)) + QStringLiteral("┘"));
    EXPECT_EQ(lines[5], QString());
    EXPECT_EQ(lines[1].size(), 94);
}

TEST(QirShortcuts, AHandledShortcutRunsTheNearestActionAndWritesTheTrace)
{
    ShortcutScreen screen;
    int panelSaves = 0;
    int windowSaves = 0;
    int reloads = 0;
    // Save is registered on both the window and the panel, F5 only on the window. Starting from
    // the field, save must stop at the panel, while F5 has to pass the panel and reach the window.
    IntentActions::of(&screen.window).on(Intent::save, [&] { ++windowSaves; });
    IntentActions::of(&screen.window).on(Intent::f5, [&] { ++reloads; });
    IntentActions::of(screen.panel).on(Intent::save, [&] { ++panelSaves; });

    EXPECT_EQ(screen.manager.handleKeypress(screen.field, keyPress(Qt::Key_S, Qt::ControlModifier)), KeyEventResult::handled);
    EXPECT_EQ(panelSaves, 1);
    EXPECT_EQ(windowSaves, 0);

    EXPECT_EQ(screen.manager.handleKeypress(screen.field, keyPress(Qt::Key_F5)), KeyEventResult::handled);
    EXPECT_EQ(reloads, 1);
    ASSERT_EQ(screen.traces.size(), 2);
    // The second block belongs to F5. Its first line is the top border, so the text starts at
    // index 1.
    const QStringList lines = screen.traces[1].split(QLatin1Char('\n'));
    EXPECT_EQ(lines[1].toStdString(),
              (QStringLiteral("│ ") + QStringLiteral("Handled shortcut ").leftJustified(91) + QStringLiteral("│")).toStdString());
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("│ PhysicalKey.debugName: null ")));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("│ LogicalKey.label: F5 ")));
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("│ in QLineEdit(\"sample_input_name\")")));

    // Unbound key, bound key without an action around the focus, disabled action: nothing.
    EXPECT_EQ(screen.manager.handleKeypress(screen.field, keyPress(Qt::Key_X)), KeyEventResult::ignored);
    // F7 is bound to F7Intent, but neither the field nor its parents have an action for it, so the
    // key must be reported as ignored and stay free for others.
    EXPECT_EQ(screen.manager.handleKeypress(screen.field, keyPress(Qt::Key_F7)), KeyEventResult::ignored);
    // The second function tells whether the action is enabled. It returns false here, so Escape
    // finds an action that must not run; the failure inside the first function would expose it.
    IntentActions::of(screen.panel).on(Intent::close, [&] { ADD_FAILURE() << "disabled action ran"; }, [] { return false; });
    EXPECT_EQ(screen.manager.handleKeypress(screen.field, keyPress(Qt::Key_Escape)), KeyEventResult::ignored);
    EXPECT_EQ(screen.traces.size(), 2);
}

TEST(QirShortcuts, InstalledItActsOnlyOnKeysNoWidgetTook)
{
    ShortcutScreen screen;
    // Installing connects the manager to the application's event handling, so the key clicks below
    // go through normal Qt delivery instead of handleKeypress.
    screen.manager.install();
    int reloads = 0;
    int selectAlls = 0;
    IntentActions::of(screen.panel).on(Intent::f5, [&] { ++reloads; });
    IntentActions::of(screen.panel).on(Intent::selectAll, [&] { ++selectAlls; });
    screen.window.show();
    screen.field->setFocus();
    screen.field->setText(QStringLiteral("Сүү"));

    QTest::keyClick(screen.field, Qt::Key_F5);
    EXPECT_EQ(reloads, 1);
    // The text field keeps its own editing keys: Control+A selects its text.
    QTest::keyClick(screen.field, Qt::Key_A, Qt::ControlModifier);
    // QLineEdit handles Control+A itself, so the selectAll action on the panel must not run
    // although it is registered and bound.
    EXPECT_EQ(selectAlls, 0);
    EXPECT_EQ(screen.field->selectedText(), QStringLiteral("Сүү"));
    // A key that nothing binds passes on and writes nothing.
    QTest::keyClick(screen.field, Qt::Key_F9);
    // Only F5 wrote a block. F9 has a default binding but no action on this screen, so it leaves
    // no trace.
    EXPECT_EQ(screen.traces.size(), 1);

    // Actions go away with their widget.
    delete screen.panel;
    // Deleting the panel also deletes the field and the button, so their pointers must not be used
    // from here on. That is why the next key goes to the window.
    screen.panel = nullptr;
    QTest::keyClick(&screen.window, Qt::Key_F5);
    // The count stays at 1: an action that outlived its panel would have raised it to 2.
    EXPECT_EQ(reloads, 1);
}

TEST(QirShortcuts, TheStyleDrawsFocusCuesAfterATabAndNoLongerAfterAClickOrATouch)
{
    ShortcutScreen screen;
    screen.manager.install();
    screen.window.show();
    // A widget has keyboard focus only in the active window, so without this the hasFocus check
    // below could fail.
    QApplication::setActiveWindow(&screen.window);
    for (const QEvent::Type pointer : {QEvent::MouseButtonPress, QEvent::TouchBegin}) {
        SCOPED_TRACE(int(pointer));
        // Each round starts on the field again, with a mouse reason so that this move does not
        // count as keyboard navigation. The Tab that follows has to switch the cue on by itself.
        screen.field->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(screen.field, Qt::Key_Tab);
        // Qt's default tab order follows creation order, and the button was created right after
        // the field. If the focus did not move, the checks below would mean nothing.
        ASSERT_TRUE(screen.button->hasFocus());
        // Qt keeps this attribute on the top-level window, and styles consult it when deciding
        // whether to draw a focus frame.
        EXPECT_TRUE(screen.window.testAttribute(Qt::WA_KeyboardFocusChange)) << "the Tab shows the focus";
        if (pointer == QEvent::MouseButtonPress) {
            QTest::mouseClick(screen.field, Qt::LeftButton);
        } else {
            // Created once and kept, so running the test repeatedly in one process does not
            // register another touch device each time.
            static QPointingDevice* const touchScreen = QTest::createTouchDevice();
            // The temporary sequence sends its events when it is destroyed at the end of the
            // statement, so press and release arrive as two separate touch events.
            QTest::touchEvent(&screen.window, touchScreen).press(0, QPoint(5, 5));
            QTest::touchEvent(&screen.window, touchScreen).release(0, QPoint(5, 5));
        }
        EXPECT_FALSE(screen.window.testAttribute(Qt::WA_KeyboardFocusChange)) << "the pointer hides it again";
    }
}
