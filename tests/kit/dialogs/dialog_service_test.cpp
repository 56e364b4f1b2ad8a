/*
 * Opens the kit's dialogs in a test window and checks their behaviour, geometry, focus and results
 * through real widgets. A DialogHandler carries the title bar's actions and a close guard; frames
 * listen to it, and their close button or Escape asks the guard before closing, while a tap
 * outside or closeDialog() does not. Openers receive their result from the event loop, so the
 * tests call drain() before they look at an outcome or at replaced widgets, and settle() before
 * they measure a frame. Routes that may be deleted on closing are mostly held in a QPointer.
 */
#include "kit/dialogs/dialog_service.h"

#include "kit/basics/qir_shortcuts.h"

#include "support/dialog_driver.h"
#include "support/focus_watch.h"
#include "support/kit_driver.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <qcorosignal.h>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <stdexcept>

using namespace zarv;
using namespace zarv::test;

namespace {

/// A small form used as dialog content: a line of text and, when asked, a fixed height.
QWidget* form(const QString& text = QStringLiteral("Барааны нэр"), int height = 0)
{
    // Created without a parent and not deleted by the tests, which hand it to a dialog. The object
    // name matters: one test finds the content by it, and another expects it in the debug output.
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("formContent"));
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(text, w);
    label->setObjectName(QStringLiteral("formText"));
    column->addWidget(label);
    auto* field = new QLineEdit(w);
    field->setObjectName(QStringLiteral("formField"));
    column->addWidget(field);
    if (height > 0)
        w->setMinimumHeight(height);
    return w;
}

QStringList actionCaptions(DialogRoute* route)
{
    QStringList captions;
    // Returns an empty list both when the frame has no action area and when the area shows
    // nothing, so a test that must tell these apart has to look for the title bar itself.
    QWidget* area = DialogWindow::find<QWidget>(route, QStringLiteral("dialogActions"));
    if (!area)
        return captions;
    // Direct children are enough, and taking more would list the inner parts of a custom control
    // as actions of their own.
    for (QWidget* w : area->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!w->isVisible())
            continue; // replaced controls wait for deletion hidden
        // A control that is not a push button is listed by its object name in angle brackets, for
        // example "<customChip>", so it cannot be confused with a caption.
        if (auto* b = qobject_cast<QPushButton*>(w))
            captions << b->text();
        else
            captions << QStringLiteral("<") + w->objectName() + QStringLiteral(">");
    }
    return captions;
}

QToolButton* closeButtonOf(DialogRoute* route)
{
    // Null means that the frame has no close button, which several tests expect.
    return DialogWindow::find<QToolButton>(route, QStringLiteral("dialogCloseButton"));
}

/// A guard that answers what the test decides, when it decides.
struct ManualGuard {
    int asked = 0;

    /// Answers `value` to every question still waiting (a close pressed twice asks twice).
    void answer(bool value)
    {
        // The list is emptied before the answers go out. A question asked while this loop runs
        // lands in the fresh list, so it neither disturbs the iteration nor gets this answer.
        for (const std::function<void(bool)>& waiting : std::exchange(m_waiting, {}))
            waiting(value);
    }

    DialogHandler::CloseGuard guard()
    {
        // The lambda captures this, so the ManualGuard must outlive the questions asked through
        // it. Each call starts a coroutine with its own trigger and value, which keeps two waiting
        // questions apart.
        return [this]() -> QCoro::Task<bool> {
            ++asked;
            QPushButton trigger; // a signal the test fires through answer()
            bool value = false;
            // The stored function refers to locals of the coroutine, which stay alive while it is
            // suspended. The value is set before the signal fires, because the coroutine returns
            // it once the signal has arrived.
            m_waiting.push_back([&trigger, &value](bool v) {
                value = v;
                Q_EMIT trigger.clicked();
            });
            auto pressed = qCoro(&trigger, &QPushButton::clicked);
            co_await pressed;
            co_return value;
        };
    }

private:
    std::vector<std::function<void(bool)>> m_waiting;
};

DialogHandler::CloseGuard answering(bool value, int* asked = nullptr)
{
    // Answers without waiting for anything. When a counter is given it must live as long as a
    // handler can call the guard, since only its address is kept.
    return [value, asked]() -> QCoro::Task<bool> {
        if (asked)
            ++*asked;
        co_return value;
    };
}

// Gives each test its own window and dialog service, because gtest builds a new fixture object for
// every TEST_F. Dialogs left open by one test cannot show up in the next.
class DialogServiceTest : public ::testing::Test {
protected:
    DialogWindow ui;
};

} // namespace

// --- DialogHandler -------------------------------------------------------------------------

TEST(DialogHandler, ChangeReplacesActionsAndGuardAndFlipsTheFlag)
{
    // Created before the handler is used, so that it also catches the lines printed by the first
    // registration.
    KitDebugLines console;
    DialogHandler handler;
    EXPECT_FALSE(handler.changed());
    EXPECT_FALSE(handler.actions().has_value());
    EXPECT_FALSE(handler.onClose());

    int heard = 0;
    // Kept in a named variable so that the subscription lasts to the end of the test and counts
    // all the change calls.
    Subscription listening = handler.listen([&heard](const bool&) { ++heard; });

    handler.change(QList<DialogAction>{{.onTap = [] {}, .label = QStringLiteral("Хадгалах")},
                                       {.label = QStringLiteral("Устгах")}},
                   answering(true));
    EXPECT_TRUE(handler.changed());
    ASSERT_TRUE(handler.actions().has_value());
    EXPECT_EQ(handler.actions()->size(), 2);
    EXPECT_TRUE(handler.onClose());
    EXPECT_TRUE(console.contains(QStringLiteral("DialogHandler.register: 2")));

    // Actions alone remove the earlier guard.
    handler.change(QList<DialogAction>{{.label = QStringLiteral("Хадгалах")}});
    // The flag is back to false after the second call. It alternates with each registration, so a
    // listener sees a new value every time; it does not say whether anything is registered.
    EXPECT_FALSE(handler.changed());
    EXPECT_FALSE(handler.onClose());
    EXPECT_EQ(handler.actions()->size(), 1);

    // Guard alone: no actions any more.
    handler.change(std::nullopt, answering(false));
    EXPECT_TRUE(handler.onClose());
    EXPECT_FALSE(handler.actions().has_value());

    // A call without arguments clears both parts. It is logged as "null", where a list is logged
    // by its size, as with the "2" above.
    handler.change();
    EXPECT_FALSE(handler.actions().has_value());
    EXPECT_FALSE(handler.onClose());
    EXPECT_TRUE(console.contains(QStringLiteral("DialogHandler.register: null")));
    // Four change calls give four notifications; the one that only clears is counted as well.
    EXPECT_EQ(heard, 4);
}

// --- Frames and their handler --------------------------------------------------------------

TEST_F(DialogServiceTest, FrameFollowsEveryRegistrationOfItsHandler)
{
    KitDebugLines console;
    // Shared ownership lets the test go on using the handler after the frame that follows it has
    // closed.
    auto handler = std::make_shared<DialogHandler>();
    // A registration made before the frame exists is shown at once.
    handler->change(QList<DialogAction>{{.onTap = [] {}, .label = QStringLiteral("Хадгалах")}});
    // The dialog is already open when this call returns, so topDialog() finds it without running
    // the event loop. follow() gives access to the task's outcome, which this test does not need.
    follow(ui.dialogs.showDialogBox(form(), QStringLiteral("Бараа"), {.handler = handler}));
    DialogRoute* route = ui.dialogs.topDialog();
    ASSERT_NE(route, nullptr);
    EXPECT_TRUE(console.contains(QStringLiteral("HalfScreenDialog.initState: true")));
    EXPECT_EQ(actionCaptions(route), QStringList{QStringLiteral("Хадгалах")});

    DialogWindow::settle(route);
    int saved = 0;
    handler->change(QList<DialogAction>{{.onTap = [&saved] { ++saved; }, .label = QStringLiteral("Хадгалах")},
                                        {.label = QStringLiteral("Хэвлэх")}});
    // The registration made before the frame existed turned the flag to true, so this second one
    // turns it to false, and that is the value the frame reports.
    EXPECT_TRUE(console.contains(QStringLiteral("HandlerChange: false")));
    EXPECT_EQ(actionCaptions(route), (QStringList{QStringLiteral("Хадгалах"), QStringLiteral("Хэвлэх")}));
    // Replaced buttons stay in the tree, hidden, until the event loop deletes them. Without this
    // step a lookup of dialogAction_1 could find the old button.
    DialogWindow::drain();
    // Buttons are named by their place in the list, counted from 1, so the names stay the same
    // when the actions are replaced.
    auto* save = DialogWindow::find(route, QStringLiteral("dialogAction_1"));
    auto* print = DialogWindow::find(route, QStringLiteral("dialogAction_2"));
    ASSERT_TRUE(save && print);
    EXPECT_TRUE(save->isEnabled());
    EXPECT_FALSE(print->isEnabled()) << "an action without onTap is disabled";
    EXPECT_EQ(save->height(), 70);
    EXPECT_EQ(save->property("qirButtonStyle").toString(), QStringLiteral("main"));
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(saved, 1);

    // An action may replace the actions while its own button is being pressed.
    DialogHandler* h = handler.get();
    // The action holds a raw pointer, because a shared_ptr stored in the handler's own list would
    // make the handler own itself. The empty list removes the button whose click is still being
    // handled, so that button must survive until the event loop runs.
    handler->change(QList<DialogAction>{{.onTap = [h] { h->change(QList<DialogAction>{}); },
                                         .label = QStringLiteral("Илгээх")}});
    DialogWindow::drain();
    QTest::mouseClick(DialogWindow::find(route, QStringLiteral("dialogAction_1")), Qt::LeftButton);
    DialogWindow::drain();
    EXPECT_TRUE(actionCaptions(route).isEmpty());
    // The earlier save action has the same button name but was replaced, so the click on the new
    // button must not have run it again.
    EXPECT_EQ(saved, 1);

    handler->change();
    EXPECT_TRUE(actionCaptions(route).isEmpty());

    closeDialog(route->frame());
    DialogWindow::drain();
    handler->change(QList<DialogAction>{{.label = QStringLiteral("Хожуу")}}); // no frame listens: nothing fails
    // The listener has gone with the frame. One left behind would be called by the registration
    // above for a frame that no longer exists.
    EXPECT_EQ(handler->listenerCount(), 0u);
}

TEST_F(DialogServiceTest, CustomControlShowsOnlyInTheHalfScreenFrame)
{
    // Builds a fresh handler for each frame, so that the three frames do not react to one
    // another's registrations.
    const auto makeHandler = [] {
        auto handler = std::make_shared<DialogHandler>();
        // The control comes from a function and not as a ready widget, so each call makes a new
        // one. The label is empty on purpose: frames that ignore the control fall back to a button
        // with this caption.
        handler->change(QList<DialogAction>{{.label = QStringLiteral(""), .customControl = [] {
                                                 auto* chip = new QLabel(QStringLiteral("Тусгай"));
                                                 chip->setObjectName(QStringLiteral("customChip"));
                                                 return static_cast<QWidget*>(chip);
                                             }}});
        return handler;
    };
    follow(ui.dialogs.showDialogBox(form(), QStringLiteral("Хагас"), {.handler = makeHandler()}));
    EXPECT_EQ(actionCaptions(ui.dialogs.topDialog()), QStringList{QStringLiteral("<customChip>")});

    DialogRoute* custom = ui.dialogs.showCustomDialogBox(form(), QStringLiteral("Гүйлгэх"), {.handler = makeHandler()});
    DialogWindow::settle(custom);
    // A list holding one empty string differs from an empty list: the button is there, but it has
    // no text. The action's height also depends on the frame: 50 here, 67 in the full-screen frame
    // and 70 in the half-screen one.
    EXPECT_EQ(actionCaptions(custom), QStringList{QString()});
    auto* button = DialogWindow::find(custom, QStringLiteral("dialogAction_1"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->height(), 50);

    DialogRoute* full = ui.dialogs.showFullscreenDialogBox(form(), QStringLiteral("Бүтэн"), {.handler = makeHandler()});
    DialogWindow::settle(full);
    EXPECT_EQ(actionCaptions(full), QStringList{QString()});
    EXPECT_EQ(DialogWindow::find(full, QStringLiteral("dialogAction_1"))->height(), 67);
}

TEST_F(DialogServiceTest, FrameWithoutHandlerClosesAtOnceFromItsCloseButton)
{
    KitDebugLines console;
    auto outcome = follow(ui.dialogs.showDialogBox(form(), QStringLiteral("Бараа")));
    DialogRoute* route = ui.dialogs.topDialog();
    EXPECT_TRUE(console.contains(QStringLiteral("HalfScreenDialog.initState: false")));
    EXPECT_TRUE(actionCaptions(route).isEmpty());
    QTest::mouseClick(closeButtonOf(route), Qt::LeftButton);
    DialogWindow::drain();
    EXPECT_TRUE(ui.dialogs.openDialogs().isEmpty());
    ASSERT_TRUE(outcome->done);
    // Closing with the button gives the opener an empty result, not a value that it would have to
    // interpret.
    EXPECT_FALSE(outcome->value.has_value());
}

TEST_F(DialogServiceTest, CloseButtonClosesOnlyWhenTheGuardAnswersTrue)
{
    struct Case {
        const char* name;
        // Hides the difference between the calls: showDialogBox returns a task, so its route has
        // to be fetched with topDialog(), while the other two return the route directly.
        std::function<DialogRoute*(DialogService&, std::shared_ptr<DialogHandler>)> open;
    };
    const Case cases[] = {
        {"half-screen",
         [](DialogService& d, std::shared_ptr<DialogHandler> h) {
             follow(d.showDialogBox(form(), QStringLiteral("Хагас"), {.handler = h}));
             return d.topDialog();
         }},
        {"custom", [](DialogService& d, std::shared_ptr<DialogHandler> h) {
             return d.showCustomDialogBox(form(), QStringLiteral("Гүйлгэх"), {.handler = h});
         }},
        {"full-screen", [](DialogService& d, std::shared_ptr<DialogHandler> h) {
             return d.showFullscreenDialogBox(form(), QStringLiteral("Бүтэн"), {.handler = h});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto handler = std::make_shared<DialogHandler>();
        ManualGuard guard;
        // An empty list is still a registration of actions, so this covers a guard that is
        // registered together with a list and not on its own.
        handler->change(QList<DialogAction>{}, guard.guard());
        // The route may be deleted once it has closed, and the QPointer then turns null. That is
        // why the checks below accept either a null pointer or a closed route.
        QPointer<DialogRoute> route = c.open(ui.dialogs, handler);
        ASSERT_TRUE(route);

        QTest::mouseClick(closeButtonOf(route), Qt::LeftButton);
        EXPECT_EQ(guard.asked, 1);
        EXPECT_TRUE(route->isOpen()) << "open while the guard thinks";
        guard.answer(false);
        DialogWindow::drain();
        EXPECT_TRUE(route && route->isOpen());

        // The close button stays usable while a guard runs: a second press asks again.
        QTest::mouseClick(closeButtonOf(route), Qt::LeftButton);
        // One question from before and two presses now make three. Both waiting questions are then
        // answered with true, so the second answer reaches a dialog that the first one may already
        // have closed.
        QTest::mouseClick(closeButtonOf(route), Qt::LeftButton);
        EXPECT_EQ(guard.asked, 3);
        guard.answer(true);
        DialogWindow::drain();
        EXPECT_TRUE(!route || !route->isOpen());
        EXPECT_TRUE(ui.dialogs.openDialogs().isEmpty());
    }
}

TEST_F(DialogServiceTest, GuardThatFailsOrAnswersLateClosesNothing)
{
    // A guard that throws leaves the dialog open.
    auto handler = std::make_shared<DialogHandler>();
    // The co_return after the throw cannot be reached, but it makes the lambda a coroutine. The
    // exception is therefore held in the task and appears where the guard is awaited, instead of
    // being thrown at the caller of the lambda.
    handler->change(std::nullopt, []() -> QCoro::Task<bool> {
        throw std::runtime_error("guard broke");
        co_return true;
    });
    QPointer<DialogRoute> failing = ui.dialogs.showCustomDialogBox(form(), QStringLiteral("A"), {.handler = handler});
    QTest::mouseClick(closeButtonOf(failing), Qt::LeftButton);
    DialogWindow::drain();
    ASSERT_TRUE(failing);
    EXPECT_TRUE(failing->isOpen());

    // A guard that answers true after its own dialog already closed pops nothing else.
    auto late = std::make_shared<DialogHandler>();
    ManualGuard guard;
    late->change(std::nullopt, guard.guard());
    QPointer<DialogRoute> upper = ui.dialogs.showCustomDialogBox(form(), QStringLiteral("B"), {.handler = late});
    QTest::mouseClick(closeButtonOf(upper), Qt::LeftButton);
    // Closes the dialog from its content while the guard is still waiting. closeDialog() does not
    // ask the guard, so the question outlives its dialog.
    closeDialog(upper->frame()->findChild<QWidget*>(QStringLiteral("formContent")));
    DialogWindow::drain();
    guard.answer(true);
    DialogWindow::drain();
    // The first dialog is still open beneath and is now the topmost one. It would be the one to
    // disappear if the late answer closed whatever is on top instead of its own dialog.
    EXPECT_EQ(ui.dialogs.openDialogs(), QList<DialogRoute*>{failing.data()});
}

TEST_F(DialogServiceTest, TapOutsideClosesOnlyDismissibleDialogsAndNeverAsksTheGuard)
{
    int asked = 0;
    auto handler = std::make_shared<DialogHandler>();
    // This guard would refuse. The dialog closing while the counter stays at 0 shows that a tap
    // outside passes it by.
    handler->change(std::nullopt, answering(false, &asked));
    auto outcome = follow(ui.dialogs.showDialogBox(form(), QStringLiteral("Бараа"), {.handler = handler}));
    DialogRoute* route = ui.dialogs.topDialog();
    // A click on the card itself is not a tap outside.
    QTest::mouseClick(route, Qt::LeftButton, Qt::NoModifier, route->frame()->geometry().center());
    EXPECT_TRUE(route->isOpen());
    ui.tapOutside(route);
    DialogWindow::drain();
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(ui.dialogs.openDialogs().isEmpty());
    ASSERT_TRUE(outcome->done);
    EXPECT_FALSE(outcome->value.has_value());

    struct Case {
        const char* name;
        std::function<DialogRoute*(DialogService&)> open;
        bool closeButton;
    };
    // Being non-dismissible blocks the tap outside in all three kinds, but the half-screen frame
    // also loses its close button, while the other two keep theirs.
    const Case blocking[] = {
        {"half-screen", [](DialogService& d) {
             follow(d.showDialogBox(form(), QStringLiteral("Төлбөр"), {.dismissible = false}));
             return d.topDialog();
         }, false},
        {"custom", [](DialogService& d) {
             return d.showCustomDialogBox(form(), QStringLiteral("Лог"), {.dismissible = false});
         }, true},
        {"full-screen", [](DialogService& d) {
             return d.showFullscreenDialogBox(form(), QStringLiteral("Бүтэн"), {.dismissible = false});
         }, true},
    };
    for (const Case& c : blocking) {
        SCOPED_TRACE(c.name);
        QPointer<DialogRoute> open = c.open(ui.dialogs);
        ui.tapOutside(open);
        DialogWindow::drain();
        ASSERT_TRUE(open);
        EXPECT_TRUE(open->isOpen());
        EXPECT_EQ(closeButtonOf(open) != nullptr, c.closeButton);
        // Code can still close a dialog that the user cannot dismiss. It is also needed here,
        // because the rounds share one window and a leftover dialog would lie under the next one.
        closeDialog(open->frame());
        DialogWindow::drain();
    }
}

TEST_F(DialogServiceTest, NonDismissibleHalfScreenKeepsTheLeftThirdEmptyAndNoTitleMeansNoBar)
{
    auto handler = std::make_shared<DialogHandler>();
    handler->change(QList<DialogAction>{{.onTap = [] {}, .label = QStringLiteral("Хадгалах")}});
    follow(ui.dialogs.showDialogBox(form(), QStringLiteral("Төлбөр"), {.dismissible = false, .handler = handler}));
    DialogRoute* route = ui.dialogs.topDialog();
    DialogWindow::settle(route);
    EXPECT_EQ(closeButtonOf(route), nullptr);
    auto* title = DialogWindow::find<QLabel>(route, QStringLiteral("dialogTitle"));
    ASSERT_NE(title, nullptr);
    // The title keeps the centre third: its centre is the card's centre.
    const QPoint titleCentre = title->mapTo(route->frame(), title->rect().center());
    // Two pixels of tolerance allow for the integer rounding of odd widths in both centres.
    EXPECT_NEAR(titleCentre.x(), route->frame()->width() / 2, 2);

    // Uses the same handler, whose action is still registered, so the missing button below is due
    // to the missing title bar and not to an empty list.
    follow(ui.dialogs.showDialogBox(form(), QStringLiteral("Нуугдсан"), {.handler = handler, .withTitle = false}));
    DialogRoute* bare = ui.dialogs.topDialog();
    EXPECT_EQ(DialogWindow::find<QWidget>(bare, QStringLiteral("dialogTitleBar")), nullptr);
    EXPECT_EQ(closeButtonOf(bare), nullptr);
    EXPECT_TRUE(actionCaptions(bare).isEmpty()) << "registered actions are not shown without a title bar";
}

TEST_F(DialogServiceTest, ATitleIsCutOnlyWhenTheRoomTheSidesLeaveIsTooSmall)
{
    const QString title = QStringLiteral("Захиалга цуцлах — буцаалт");
    DialogRoute* route = ui.dialogs.showCustomDialogBox(form(), title, {.dismissible = true, .handler = std::make_shared<DialogHandler>()});
    DialogWindow::settle(route);
    auto* label = DialogWindow::find<QLabel>(route, QStringLiteral("dialogTitle"));
    ASSERT_NE(label, nullptr);
    // Compares the label's width with the width of the full text in its own font. A narrower label
    // would have to cut the title.
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(title)) << "whole while there is room";
    const QPoint centre = label->mapTo(route->frame(), label->rect().center());
    EXPECT_NEAR(centre.x(), route->frame()->width() / 2, 2) << "still centred";

    // With an action the sides widen alike: the action is whole and the title still centred.
    auto handler = std::make_shared<DialogHandler>();
    handler->change(QList<DialogAction>{{.onTap = [] {}, .label = QStringLiteral("Хадгалах")}});
    DialogRoute* withAction = ui.dialogs.showCustomDialogBox(form(), title, {.handler = handler});
    DialogWindow::settle(withAction);
    const QList<QPushButton*> actions = withAction->findChildren<QPushButton*>(QStringLiteral("dialogAction_1"));
    ASSERT_FALSE(actions.isEmpty());
    EXPECT_GE(actions.first()->width(), actions.first()->sizeHint().width()) << "the action keeps its width";
    // The button's position is relative to its parent, so it is mapped to the frame before it is
    // compared with the frame's own rectangle.
    const QRect action(actions.first()->mapTo(withAction->frame(), QPoint(0, 0)), actions.first()->size());
    EXPECT_TRUE(withAction->frame()->rect().contains(action)) << action.x() << ".." << action.right() << " in " << withAction->frame()->width();
    auto* second = DialogWindow::find<QLabel>(withAction, QStringLiteral("dialogTitle"));
    const QPoint secondCentre = second->mapTo(withAction->frame(), second->rect().center());
    // The action takes room on one side, so the title stays in the middle only if the other side
    // gives up the same room.
    EXPECT_NEAR(secondCentre.x(), withAction->frame()->width() / 2, 2);
    EXPECT_FALSE(saveScreenshot(ui.window, QStringLiteral("dialog_long_title")).isEmpty());
}

TEST_F(DialogServiceTest, InANarrowWindowTheTitleLeavesTheCentreRatherThanBeCutBesideAWideAction)
{
    // A 1024 window: the card is 512 wide, the action as wide as the title itself.
    ui.window.resize(1024, 768);
    const QString title = QStringLiteral("Нэхэмжлэл үүсгэх");
    auto handler = std::make_shared<DialogHandler>();
    handler->change(QList<DialogAction>{{.onTap = [] {}, .label = title}});
    DialogRoute* route = ui.dialogs.showCustomDialogBox(form(), title, {.handler = handler});
    DialogWindow::settle(route);
    auto* label = DialogWindow::find<QLabel>(route, QStringLiteral("dialogTitle"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(showsWhole(label, title));
    const QList<QPushButton*> actions = route->findChildren<QPushButton*>(QStringLiteral("dialogAction_1"));
    ASSERT_FALSE(actions.isEmpty());
    const QRect action(actions.first()->mapTo(route->frame(), QPoint(0, 0)), actions.first()->size());
    const QRect text(label->mapTo(route->frame(), QPoint(0, 0)), label->size());
    EXPECT_GE(action.width(), actions.first()->sizeHint().width()) << "the action keeps its width";
    EXPECT_TRUE(route->frame()->rect().contains(action));
    // The text is centred in its label, so its right end lies at x plus half of the label width
    // and text width together. A label at 60 that is 300 wide with a text of 200 ends at 60 + 250
    // = 310, and the action may then start at 316 at the earliest.
    EXPECT_LE(text.x() + (text.width() + label->fontMetrics().horizontalAdvance(title)) / 2 + 6, action.x()) << "the title's text ends clear of the action";
    QToolButton* close = closeButtonOf(route);
    ASSERT_NE(close, nullptr);
    // This compares the whole label and not just its text, so the title may not run under the
    // close button even with its empty margin.
    EXPECT_FALSE(QRect(close->mapTo(route->frame(), QPoint(0, 0)), close->size()).intersects(text));
    EXPECT_FALSE(saveScreenshot(ui.window, QStringLiteral("dialog_title_beside_a_wide_action_1024")).isEmpty());
}

// --- Geometry ------------------------------------------------------------------------------

TEST(DialogGeometry, InsetsFollowTheWindowsOrientation)
{
    const QSizeF landscape(1280, 720);
    const QSizeF portrait(720, 1280);
    // A sixth of the width on each side leaves two thirds for the half-screen card. The custom
    // card below has a quarter on each side, 320 of 1280, and so takes half of the window.
    EXPECT_DOUBLE_EQ(DialogGeometry::halfScreen(landscape).horizontalInset, 1280.0 / 6.0); // 213⅓
    EXPECT_DOUBLE_EQ(DialogGeometry::custom(landscape).horizontalInset, 320.0);
    // In portrait the inset no longer depends on the width: both cards keep 56 on each side.
    EXPECT_DOUBLE_EQ(DialogGeometry::halfScreen(portrait).horizontalInset, 56.0);
    EXPECT_DOUBLE_EQ(DialogGeometry::custom(portrait).horizontalInset, 56.0);
    EXPECT_DOUBLE_EQ(DialogGeometry::halfScreen(landscape).verticalInset, 28.0);
    EXPECT_DOUBLE_EQ(DialogGeometry::custom(landscape).verticalInset, 56.0);
    // With a window height of 720 the limits are 612 for the half-screen card and 576 for the
    // custom one. The card tests below use these numbers.
    EXPECT_DOUBLE_EQ(DialogGeometry::halfScreen(landscape).maxHeight, 720 * 0.85);
    EXPECT_DOUBLE_EQ(DialogGeometry::custom(landscape).maxHeight, 720 * 0.8);
    EXPECT_DOUBLE_EQ(DialogGeometry::confirmationWidth(landscape), 1280.0 / 3.0);
    EXPECT_DOUBLE_EQ(DialogGeometry::confirmationWidth(portrait), 720 / 1.5);
    // Here the inset is a third, so the option card itself is the remaining third, as wide as a
    // confirmation in landscape.
    EXPECT_DOUBLE_EQ(DialogGeometry::selectOption(landscape).horizontalInset, 1280.0 / 3.0);
    // A square window is not landscape.
    EXPECT_DOUBLE_EQ(DialogGeometry::halfScreen(QSizeF(800, 800)).horizontalInset, 56.0);
}

TEST(DialogGeometry, CardsSitBetweenTheirInsetsAndNeverPassTheirHeightLimit)
{
    struct Case {
        const char* name;
        QSize window;
        bool custom;
        int contentHeight; // 0: a short form
        QRect expectedHorizontal; // x and width only
        int maxHeight;
    };
    // The half-screen card would run from 213.33 to 1066.67. Its edges are rounded to 213 and
    // 1067, which gives a width of 854 and not 853. In portrait, 720 − 2 × 56 = 608, and the
    // height limits are 85% and 80% of 1280.
    const Case cases[] = {
        {"half landscape, short", {1280, 720}, false, 0, {213, 0, 854, 0}, 612},
        {"half landscape, tall", {1280, 720}, false, 2000, {213, 0, 854, 0}, 612},
        {"custom landscape, tall", {1280, 720}, true, 2000, {320, 0, 640, 0}, 576},
        {"half portrait, tall", {720, 1280}, false, 3000, {56, 0, 608, 0}, 1088},
        {"custom portrait, tall", {720, 1280}, true, 3000, {56, 0, 608, 0}, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a window of its own size, so it is built inside the loop and goes away
        // with its dialogs at the end of the round.
        DialogWindow ui(c.window);
        DialogRoute* route = nullptr;
        if (c.custom) {
            route = ui.dialogs.showCustomDialogBox(form(QStringLiteral("Агуулга"), c.contentHeight), QStringLiteral("Гүйлгэх"));
        } else {
            follow(ui.dialogs.showDialogBox(form(QStringLiteral("Агуулга"), c.contentHeight), QStringLiteral("Хагас")));
            route = ui.dialogs.topDialog();
        }
        ASSERT_NE(route, nullptr);
        DialogWindow::settle(route);
        const QRect card = route->frame()->geometry();
        EXPECT_EQ(card.x(), c.expectedHorizontal.x());
        EXPECT_EQ(card.width(), c.expectedHorizontal.width());
        // QRect::right() is x + width − 1, hence the extra 1: 1280 − 1 − 1066 = 213, the same as
        // the left inset.
        EXPECT_EQ(c.window.width() - 1 - card.right(), card.x()) << "the same inset on both sides";
        EXPECT_LE(card.height(), c.maxHeight);
        if (c.contentHeight > 0) {
            EXPECT_EQ(card.height(), c.maxHeight) << "a tall content fills the limit";
        } else {
            EXPECT_LT(card.height(), 300) << "a short content keeps the card short";
        }
        EXPECT_NEAR(card.center().y(), c.window.height() / 2, 1) << "centred";
    }
}

TEST(DialogGeometry, TheScrollableCardHoldsAContentOfAFixedWidthWhole)
{
    // A content that asks for a fixed width (the hot-key dialog asks for 560) has it where the
    // card has room, and is as wide as the card where it has not: its right-hand controls stay
    // on the card (at 1024 the card is 512 wide).
    struct Case {
        QSize window;
        int fixedWidth;
        int expectedWidth;
    };
    // The custom card is half as wide as the window, and 40 of that is not available to the
    // content. At 1024 this leaves 472, less than the 560 asked for; at 1200 it leaves exactly
    // 560; at 1280 it leaves 600, and the content is not stretched to fill it.
    const Case cases[] = {
        {{1024, 768}, 560, 512 - 40},
        {{1200, 800}, 560, 560},
        {{1280, 800}, 560, 560},
        {{1024, 768}, 300, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 wide, content %2").arg(c.window.width()).arg(c.fixedWidth).toStdString());
        DialogWindow ui(c.window);
        QWidget* content = form();
        // setFixedWidth sets the minimum as well as the maximum, so the content ends at 472 in the
        // first case only if its own minimum does not win over the card.
        content->setFixedWidth(c.fixedWidth);
        auto* action = new QPushButton(QStringLiteral("Хадгалах"), content);
        action->setObjectName(QStringLiteral("formAction"));
        content->layout()->addWidget(action);
        DialogRoute* route = ui.dialogs.showCustomDialogBox(content, QStringLiteral("Keybind тохиргоо"));
        ASSERT_NE(route, nullptr);
        DialogWindow::settle(route);
        const QRect card = route->frame()->geometry();
        EXPECT_EQ(content->width(), c.expectedWidth);
        // The card's geometry is relative to the route, which covers the whole window, so window
        // coordinates of the button can be compared with it directly.
        const QRect actionOnWindow(action->mapTo(&ui.window, QPoint(0, 0)), action->size());
        EXPECT_TRUE(card.contains(actionOnWindow)) << "the action lies on the card";
    }
}

TEST(DialogGeometry, ACardKeepsItsTopEdgeWhileItsContentGrowsAndShrinks)
{
    // A tab at the top of the content opens a block of fields below it, as the e-receipt
    // customer dialog's organisation tab does; the tab must stay under the pointer. Both
    // cards that hold a caller's content follow the one rule (the full-screen frame fills the
    // window; the other frames hold contents of their own).
    struct Case {
        const char* name;
        bool custom; // the scrollable card, else the half-screen one
    };
    const Case cases[] = {
        {"half-screen card", false},
        {"scrollable card", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool custom = c.custom;
        DialogWindow ui(QSize(1200, 800));
        // The frame follows its content's layout from the event loop.
        const auto relaid = [] {
            // A layout change is passed on by posted events, so the frame still has its old size
            // right after a block is shown or resized. Measuring without this wait would read the
            // old geometry.
            QTest::qWait(50);
            DialogWindow::drain();
        };
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        auto* tab = new QPushButton(QStringLiteral("Байгууллага"), content);
        tab->setObjectName(QStringLiteral("tab"));
        column->addWidget(tab);
        auto* block = new QWidget(content);
        block->setFixedHeight(160);
        // Hidden before the dialog opens, so the layout gives it neither height nor spacing and
        // the card starts at the size of the tab alone.
        block->hide();
        column->addWidget(block);
        DialogRoute* route = nullptr;
        if (custom) {
            route = ui.dialogs.showCustomDialogBox(content, QStringLiteral("Баримт"));
        } else {
            follow(ui.dialogs.showDialogBox(content, QStringLiteral("Баримт")));
            route = ui.dialogs.topDialog();
        }
        ASSERT_NE(route, nullptr);
        DialogWindow::settle(route);
        const QRect before = route->frame()->geometry();
        const QPoint tabAt = tab->mapTo(&ui.window, QPoint(0, 0));
        EXPECT_NEAR(before.center().y(), 400, 1) << "opened centred";

        block->show();
        relaid();
        const QRect grown = route->frame()->geometry();
        // Showing the block adds its 160 and also one layout spacing, because the column now has
        // two visible items.
        EXPECT_EQ(grown.height(), before.height() + 160 + column->spacing());
        EXPECT_EQ(grown.top(), before.top()) << "grows downwards";
        EXPECT_EQ(tab->mapTo(&ui.window, QPoint(0, 0)), tabAt) << "the tab stays under the pointer";

        block->setFixedHeight(900); // more than the room below the top edge
        relaid();
        // At 900 the block is taller than the window, so the card needs more room than there is
        // below its old top edge and has to move up.
        const QRect tall = route->frame()->geometry();
        EXPECT_LT(tall.top(), before.top()) << "moves up only as far as it must";
        // The bottom may not pass 744 for the scrollable card or 772 for the half-screen one,
        // which are 800 less their vertical insets of 56 and 28.
        EXPECT_LE(tall.bottom(), 800 - (custom ? 56 : 28)) << "keeps its bottom inset";
        EXPECT_GE(tall.top(), 0);

        block->setFixedHeight(160);
        block->hide();
        relaid();
        // The top is compared with the tall card and not with the first position: after shrinking,
        // the card stays where it was pushed and does not jump back to the centre.
        EXPECT_EQ(route->frame()->geometry().top(), tall.top()) << "shrinks upwards without moving its top";

        ui.window.resize(1024, 768);
        relaid();
        // Half of the new height of 768 is 384. A resize of the window drops the kept top edge and
        // centres the card again.
        EXPECT_NEAR(route->frame()->geometry().center().y(), 384, 1) << "a new window size places it afresh";
    }
}

TEST_F(DialogServiceTest, FullScreenFrameFillsTheWindowAndSaysWhatItShows)
{
    KitDebugLines console;
    DialogRoute* route = ui.dialogs.showFullscreenDialogBox(form(), QStringLiteral("Төлбөр"));
    // The line names the content by its class and object name, so it depends on the name that
    // form() sets.
    EXPECT_TRUE(console.contains(QStringLiteral("🔍 [DialogService] showFullscreenDialogBox: QWidget(\"formContent\")")));
    EXPECT_TRUE(console.contains(QStringLiteral("FullScreenDialog.initState: false")));
    DialogWindow::settle(route);
    EXPECT_EQ(route->frame()->geometry(), ui.window.rect());
    EXPECT_EQ(DialogWindow::find<QWidget>(route, QStringLiteral("dialogTitleBar"))->height(), 84);
    EXPECT_EQ(DialogWindow::find<QLabel>(route, QStringLiteral("dialogTitle"))->font().pixelSize(), 21);

    DialogRoute* mobile =
        ui.dialogs.showFullscreenDialogBox(form(), QStringLiteral("Утас"), {.screenState = ScreenState::mobile});
    DialogWindow::settle(mobile);
    // The screen state changes the title's font from 21 to 16 pixels, although the window itself
    // has kept its size.
    EXPECT_EQ(DialogWindow::find<QLabel>(mobile, QStringLiteral("dialogTitle"))->font().pixelSize(), 16);
}

// --- Results, stacking and modality --------------------------------------------------------

TEST_F(DialogServiceTest, ContentClosesItsDialogWithAValue)
{
    QWidget* content = form();
    auto outcome = follow(ui.dialogs.showDialogBox(content, QStringLiteral("Бараа")));
    // Called with a field deep inside the content: the dialog is found from any widget within it,
    // so content needs no pointer to its own route.
    EXPECT_TRUE(closeDialog(content->findChild<QLineEdit*>(), QVariant(QStringLiteral("ш"))));
    EXPECT_FALSE(outcome->done) << "the opener resumes from the event loop";
    DialogWindow::drain();
    ASSERT_TRUE(outcome->done);
    ASSERT_TRUE(outcome->value.has_value());
    EXPECT_EQ(outcome->value->toString(), QStringLiteral("ш"));

    QLabel outsider;
    // A widget that is in no dialog gives false, and nothing is closed.
    EXPECT_FALSE(closeDialog(&outsider));
}

TEST_F(DialogServiceTest, ClosingTheLowerOfTwoStackedDialogsLeavesTheUpperOpen)
{
    auto lowerOutcome = follow(ui.dialogs.showDialogBox(form(QStringLiteral("Доод")), QStringLiteral("Доод")));
    QPointer<DialogRoute> lower = ui.dialogs.topDialog();
    QPointer<DialogRoute> upper = ui.dialogs.showCustomDialogBox(form(QStringLiteral("Дээд")), QStringLiteral("Дээд"));
    // The list runs from the bottom dialog to the top one, and its last entry is what topDialog()
    // returns.
    EXPECT_EQ(ui.dialogs.openDialogs(), (QList<DialogRoute*>{lower.data(), upper.data()}));

    // The lower dialog's own close button (its content could do the same).
    closeButtonOf(lower)->click();
    DialogWindow::drain();
    EXPECT_TRUE(lowerOutcome->done);
    ASSERT_TRUE(upper);
    EXPECT_TRUE(upper->isOpen());
    // The lower route is taken out of the middle of the stack. Closing must look for its own route
    // and not remove the last entry.
    EXPECT_EQ(ui.dialogs.openDialogs(), QList<DialogRoute*>{upper.data()});
    EXPECT_EQ(ui.dialogs.topDialog(), upper.data());
}

TEST_F(DialogServiceTest, BarrierDimsTheWindowAndKeepsClicksAndFocusFromTheScreenBelow)
{
    auto* below = new QPushButton(QStringLiteral("Доорх"), &ui.window);
    below->setObjectName(QStringLiteral("belowButton"));
    below->setGeometry(10, 10, 150, 40);
    below->show();
    auto* field = new QLineEdit(&ui.window);
    field->setGeometry(10, 60, 150, 30);
    field->show();
    // The field gets the focus first, so that the dialog has something to take away and the later
    // attempt to go back to it has a meaning.
    field->setFocus();
    int clicked = 0;
    QObject::connect(below, &QPushButton::clicked, [&clicked] { ++clicked; });

    DialogRoute* route = ui.dialogs.showCustomDialogBox(form(), QStringLiteral("Гүйлгэх"), {.dismissible = false});
    // Checked before settle(), because the focus has to be gone as soon as the dialog opens and
    // not after its layout is done.
    EXPECT_FALSE(field->hasFocus()) << "the custom dialog takes the focus away first";
    DialogWindow::settle(route);
    EXPECT_EQ(route->geometry(), ui.window.rect());
    QTest::mouseClick(&ui.window, Qt::LeftButton, Qt::NoModifier, QPoint(30, 20)); // where the button is
    QTest::mouseClick(route, Qt::LeftButton, Qt::NoModifier, QPoint(30, 20));
    EXPECT_EQ(clicked, 0);
    auto* inside = route->findChild<QLineEdit*>(QStringLiteral("formField"));
    ASSERT_NE(inside, nullptr);
    inside->setFocus();
    // Tries to pull the focus out of the open dialog. The checks below expect it to return to the
    // field that had it, since returning to the frame alone would lose the next keys typed.
    field->setFocus();
    EXPECT_EQ(DialogRoute::of(QApplication::focusWidget()), route) << "focus stays inside the dialog";
    EXPECT_TRUE(inside->hasFocus()) << "the dialog's field keeps the keys typed next, not the dialog's frame";

    // 0x8A000000 over the white page: 255 × (1 − 138/255) = 117.
    const QImage shot = ui.window.grab().toImage();
    // A pixel near the corner lies outside the card, so it shows the page through the barrier. The
    // position is taken from the image's own size, which may differ from the window's on a scaled
    // screen.
    const QColor dimmed = shot.pixelColor(shot.width() - 5, shot.height() - 5);
    EXPECT_NEAR(dimmed.red(), 117, 2);
    EXPECT_NEAR(dimmed.green(), 117, 2);
    EXPECT_NEAR(dimmed.blue(), 117, 2);
    EXPECT_EQ(DialogRoute::kBarrierColour, 0x8A000000u);
}

TEST_F(DialogServiceTest, AClosedDialogGivesTheFocusBackToItsOpenerAndNeverAsATab)
{
    // Two buttons below, in tab order: the opener and the one after it.
    auto* opener = new QPushButton(QStringLiteral("Нээх"), &ui.window);
    opener->setGeometry(10, 10, 150, 40);
    auto* after = new QPushButton(QStringLiteral("Дараах"), &ui.window);
    after->setGeometry(10, 60, 150, 40);
    opener->show();
    after->show();
    // Qt gives keyboard focus only within the active window, so without this focusWidget() would
    // not follow the setFocus calls.
    QApplication::setActiveWindow(&ui.window);
    std::vector<Qt::FocusReason> tabbedIn;
    FocusReasonWatch watch([&tabbedIn](Qt::FocusReason reason) {
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
            tabbedIn.push_back(reason);
    });
    // Both buttons are watched, because Qt moves the focus onward as if by Tab when a focused
    // widget is hidden, and that could land on the opener or on the button after it.
    opener->installEventFilter(&watch);
    after->installEventFilter(&watch);
    struct Case {
        const char* name;
        std::function<DialogRoute*()> open;
        QWidget* back; // where the focus lands after the close
    };
    // The expected place differs: the half-screen dialog returns the focus to the opener, while
    // the scrollable one has cleared the focus before opening, so there is no button to return to.
    for (const Case& c : {Case{"half-screen", [&] { ui.dialogs.showDialogBox(form(), QStringLiteral("Бараа")); return ui.dialogs.topDialog(); }, opener},
                          // The scrollable card takes the focus from its opener first: the window keeps it.
                          Case{"scrollable", [&] { return ui.dialogs.showCustomDialogBox(form(), QStringLiteral("Гүйлгэх")); }, &ui.window}}) {
        SCOPED_TRACE(c.name);
        opener->setFocus(Qt::MouseFocusReason);
        DialogRoute* route = c.open();
        DialogWindow::settle(route);
        // Puts the focus into the dialog, so that closing removes the focused widget. The mouse
        // reason keeps the test itself from adding a Tab entry to the record.
        route->findChild<QLineEdit*>(QStringLiteral("formField"))->setFocus(Qt::MouseFocusReason);
        route->close();
        DialogWindow::drain();
        EXPECT_EQ(QApplication::focusWidget(), c.back);
        EXPECT_TRUE(tabbedIn.empty()) << "no view below was focused as by a Tab";
        // Emptied so that a failure in one round does not make the next one fail too.
        tabbedIn.clear();
    }
}

TEST_F(DialogServiceTest, ADialogMayAskForItsOwnBarrierColourAndOthersKeepTheUsualOne)
{
    // One channel is enough, because a black barrier over a white page gives a grey with equal
    // red, green and blue.
    const auto dimmedGrey = [this] {
        const QImage shot = ui.window.grab().toImage();
        return shot.pixelColor(shot.width() - 5, shot.height() - 5).red();
    };
    DialogRoute* lighter = ui.dialogs.showCustomDialogBox(form(), QStringLiteral("Дэлгэрэнгүй"), {.barrierColour = 0x66000000});
    DialogWindow::settle(lighter);
    EXPECT_EQ(lighter->barrierColour(), 0x66000000u);
    // 0x66000000 over the white page: 255 × (1 − 102/255) = 153.
    EXPECT_NEAR(dimmedGrey(), 153, 2);
    lighter->close();

    DialogRoute* usual = ui.dialogs.showCustomDialogBox(form(), QStringLiteral("Гүйлгэх"));
    DialogWindow::settle(usual);
    EXPECT_EQ(usual->barrierColour(), DialogRoute::kBarrierColour);
    // This also shows that the lighter barrier is gone. If both were still painted, the page would
    // be darkened twice, to about 153 × 117 / 255 = 70.
    EXPECT_NEAR(dimmedGrey(), 117, 2);
}

TEST_F(DialogServiceTest, EscapeActsAsTheCloseButtonWhereTheDialogHasOne)
{
    QirShortcutManager shortcuts;
    // An empty sink takes the trace lines that the manager would otherwise put out for each key.
    shortcuts.setTraceSink([](const QString&) {});
    // Hands the key straight to the shortcut manager with the focused widget as its target, so the
    // result does not depend on how the application installs its key filter.
    const auto escape = [&shortcuts] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        return shortcuts.handleKeypress(QApplication::focusWidget(), press);
    };

    int asked = 0;
    auto handler = std::make_shared<DialogHandler>();
    handler->change(std::nullopt, answering(false, &asked));
    QPointer<DialogRoute> guarded = ui.dialogs.showCustomDialogBox(form(), QStringLiteral("Хамгаалсан"), {.handler = handler});
    // The key counts as handled although the guard then refuses. The dialog has taken the key,
    // whatever the answer is.
    EXPECT_EQ(escape(), KeyEventResult::handled);
    DialogWindow::drain();
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(guarded);
    EXPECT_TRUE(guarded->isOpen());

    // Replaces the guard of the open dialog. The next Escape has to use the new one, so the frame
    // may not keep the guard it was opened with.
    handler->change(std::nullopt, answering(true, &asked));
    escape();
    DialogWindow::drain();
    EXPECT_FALSE(guarded && guarded->isOpen());

    follow(ui.dialogs.showDialogBox(form(), QStringLiteral("Төлбөр"), {.dismissible = false}));
    QPointer<DialogRoute> payment = ui.dialogs.topDialog();
    escape();
    DialogWindow::drain();
    EXPECT_TRUE(payment && payment->isOpen()) << "no close button, no Escape";
}

// --- Confirmation and option dialogs -------------------------------------------------------

TEST_F(DialogServiceTest, ConfirmationShowsItsLabelsAndAnswersTrueOnlyWhenConfirmed)
{
    // One row per way of answering. Texts left empty select the built-in captions, and the two
    // counters state how often each callback must have run.
    struct Case {
        const char* name;
        std::optional<QString> confirmText, cancelText;
        bool withCancelCallback;
        enum { confirm, cancel, outside } act;
        bool expectResult;
        int expectConfirm, expectCancel;
        QString shownConfirm, shownCancel;
    };
    // Cancelling runs its callback where there is one, but gives no result. A tap outside gives no
    // result either and runs neither callback, so a caller that needs to notice it must look at
    // the outcome.
    const Case cases[] = {
        {"defaults, confirm", {}, {}, true, Case::confirm, true, 1, 0, "Тийм", "Үгүй"},
        {"defaults, cancel", {}, {}, true, Case::cancel, false, 0, 1, "Тийм", "Үгүй"},
        {"cancel without callback", {}, {}, false, Case::cancel, false, 0, 0, "Тийм", "Үгүй"},
        {"outside runs nothing", {}, {}, true, Case::outside, false, 0, 0, "Тийм", "Үгүй"},
        {"own labels", QStringLiteral("Устгах"), QStringLiteral("Хаах"), true, Case::confirm, true, 1, 0, "Устгах", "Хаах"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int confirmed = 0, cancelled = 0;
        ConfirmationDialogConfig config{.title = QStringLiteral("Устгах уу?"),
                                        .message = QStringLiteral("Сонгосон барааг устгана."),
                                        .confirmText = c.confirmText,
                                        .cancelText = c.cancelText,
                                        .onConfirm = [&confirmed] { ++confirmed; }};
        // Left unset in one case to check that the cancel button closes the dialog without a
        // callback to run.
        if (c.withCancelCallback)
            config.onCancel = [&cancelled] { ++cancelled; };
        auto outcome = follow(ui.dialogs.showConfirmationDialogBox(config));
        DialogRoute* route = ui.dialogs.topDialog();
        ASSERT_NE(route, nullptr);
        DialogWindow::settle(route);
        auto* yes = DialogWindow::find(route, QStringLiteral("confirmation_dialog_button_confirm"));
        auto* no = DialogWindow::find(route, QStringLiteral("confirmation_dialog_button_cancel"));
        ASSERT_TRUE(yes && no);
        EXPECT_EQ(yes->text(), c.shownConfirm);
        EXPECT_EQ(no->text(), c.shownCancel);
        EXPECT_EQ(yes->property("qirButtonStyle").toString(), QStringLiteral("main"));
        EXPECT_EQ(no->property("qirButtonStyle").toString(), QStringLiteral("transparent"));
        EXPECT_EQ(yes->height(), 50);
        EXPECT_EQ(DialogWindow::find<QLabel>(route, QStringLiteral("confirmationTitle"))->text(), QStringLiteral("Устгах уу?"));
        switch (c.act) {
        case Case::confirm: QTest::mouseClick(yes, Qt::LeftButton); break;
        case Case::cancel: QTest::mouseClick(no, Qt::LeftButton); break;
        case Case::outside: ui.tapOutside(route); break;
        }
        // Checked before drain(): the dialog leaves the stack within the click, while the opener's
        // outcome is ready only after the event loop has run.
        EXPECT_TRUE(ui.dialogs.openDialogs().isEmpty()) << "closed at once";
        DialogWindow::drain();
        ASSERT_TRUE(outcome->done);
        // A refusal is an empty optional and not false, so the value may be read only in the
        // confirmed case, as the next check does.
        EXPECT_EQ(outcome->value.has_value(), c.expectResult);
        if (c.expectResult) {
            EXPECT_TRUE(*outcome->value);
        }
        EXPECT_EQ(confirmed, c.expectConfirm);
        EXPECT_EQ(cancelled, c.expectCancel);
    }
}

TEST_F(DialogServiceTest, ConfirmationGeometryAndItsRefusals)
{
    // The title is left out here, which gives an empty string, and the card then has no title line
    // at all.
    auto outcome = follow(ui.dialogs.showConfirmationDialogBox({.message = QStringLiteral("Үргэлжлүүлэх үү?"),
                                                                .onConfirm = [] {}},
                                                               Barrier::blocking));
    DialogRoute* route = ui.dialogs.topDialog();
    DialogWindow::settle(route);
    // A third of 1280 is 426.67, which is rounded up to 427.
    EXPECT_EQ(route->frame()->width(), 427); // 1280 / 3
    EXPECT_EQ(DialogWindow::find<QLabel>(route, QStringLiteral("confirmationTitle")), nullptr) << "no title line for \"\"";
    ui.tapOutside(route);
    DialogWindow::drain();
    EXPECT_TRUE(route->isOpen()) << "a non-dismissible question stays";
    EXPECT_FALSE(outcome->done);
    // The buttons remain the way out of a blocking question: cancel ends it although no onCancel
    // was given.
    QTest::mouseClick(DialogWindow::find(route, QStringLiteral("confirmation_dialog_button_cancel")), Qt::LeftButton);
    DialogWindow::drain();
    EXPECT_TRUE(outcome->done);

    // Without onConfirm the config is invalid: nothing opens, the answer is none.
    auto refused = follow(ui.dialogs.showConfirmationDialogBox({.message = QStringLiteral("?")}));
    DialogWindow::drain();
    EXPECT_TRUE(ui.dialogs.openDialogs().isEmpty());
    // The refused call still finishes its task, so an opener that awaits it is not left waiting
    // for a dialog that was not shown.
    ASSERT_TRUE(refused->done);
    EXPECT_FALSE(refused->value.has_value());
}

TEST_F(DialogServiceTest, SelectOptionClosesFirstThenRunsTheItemWhichMayOpenAnotherDialog)
{
    QStringList events;
    DialogRoute* opened = nullptr;
    // The callbacks refer to locals of this test, so those have to outlive the dialog. The first
    // one records how many dialogs are open when it runs and then opens another; the last item has
    // no callback.
    SelectOptionDialogConfig config{.items = {
        {QStringLiteral("Хэвлэх"), QirButtonStyle::main, [&] {
             events << QStringLiteral("print, open dialogs: %1").arg(ui.dialogs.openDialogs().size());
             opened = ui.dialogs.showCustomDialogBox(form(), QStringLiteral("Хэвлэгч"));
         }},
        {QStringLiteral("Илгээх"), QirButtonStyle::second, [&] { events << QStringLiteral("send"); }},
        {QStringLiteral("Болих"), QirButtonStyle::transparent, {}},
    }};
    QPointer<DialogRoute> route = ui.dialogs.showSelectOptionDialogBox(config);
    DialogWindow::settle(route);
    QStringList labels, styles;
    // Starts below any valid position, so that the first button passes the order check even at y =
    // 0.
    int lastTop = -1;
    for (int i = 1; i <= 3; ++i) {
        auto* b = DialogWindow::find(route, QStringLiteral("select_option_dialog_button_option_%1").arg(i));
        ASSERT_NE(b, nullptr);
        labels << b->text();
        styles << b->property("qirButtonStyle").toString();
        EXPECT_EQ(b->height(), 50);
        EXPECT_EQ(b->width(), route->frame()->width() - 40);
        EXPECT_GT(b->y(), lastTop) << "top to bottom in item order";
        lastTop = b->y();
    }
    EXPECT_EQ(labels, (QStringList{"Хэвлэх", "Илгээх", "Болих"}));
    EXPECT_EQ(styles, (QStringList{"main", "second", "transparent"}));
    // The inset is a third of 1280, rounded from 426.67 to 427.
    EXPECT_EQ(route->frame()->x(), 427);
    EXPECT_EQ(closeButtonOf(route), nullptr);

    ui.tapOutside(route);
    DialogWindow::drain();
    ASSERT_TRUE(route);
    EXPECT_TRUE(route->isOpen()) << "a tap outside leaves it open";

    QTest::mouseClick(DialogWindow::find(route, QStringLiteral("select_option_dialog_button_option_1")), Qt::LeftButton);
    // The count of 0 shows the order: the option dialog has already left the stack when the
    // callback runs. Otherwise the new dialog would open above one that is about to close.
    EXPECT_EQ(events, QStringList{QStringLiteral("print, open dialogs: 0")});
    ASSERT_NE(opened, nullptr);
    DialogWindow::drain();
    EXPECT_EQ(ui.dialogs.openDialogs(), QList<DialogRoute*>{opened});
}

// --- Screenshots ---------------------------------------------------------------------------

TEST_F(DialogServiceTest, ScreenshotsOfEveryDialogKind)
{
    auto* page = new QLabel(QStringLiteral("Борлуулалтын дэлгэц"), &ui.window);
    page->setGeometry(40, 40, 400, 40);
    page->show();
    // Each picture shows its dialog open over the page with the texts it was given.
    const auto shoot = [this](DialogRoute* route, const char* name, const QStringList& texts) {
        SCOPED_TRACE(name);
        // An ASSERT inside this lambda leaves only the lambda, so a picture that fails here does
        // not stop the ones after it.
        ASSERT_NE(route, nullptr);
        DialogWindow::settle(route);
        EXPECT_TRUE(route->isOpen());
        EXPECT_TRUE(route->frame()->isVisible());
        // Collects the texts of visible labels and buttons at any depth, so titles, messages and
        // captions can be looked up alike and hidden leftovers do not count.
        QStringList shown;
        for (const QLabel* label : route->findChildren<QLabel*>())
            if (label->isVisible())
                shown << label->text();
        for (const QAbstractButton* button : route->findChildren<QAbstractButton*>())
            if (button->isVisible())
                shown << button->text();
        for (const QString& text : texts)
            EXPECT_TRUE(shown.contains(text)) << text.toStdString() << " in " << shown.join(u'|').toStdString();
        EXPECT_FALSE(saveScreenshot(ui.window, QString::fromLatin1(name)).isEmpty());
        // Closes from code, which asks no guard, and drains, so that the next picture does not
        // show this dialog beneath its own.
        closeDialog(route->frame());
        DialogWindow::drain();
    };
    auto handler = std::make_shared<DialogHandler>();
    handler->change(QList<DialogAction>{{.onTap = [] {}, .label = QStringLiteral("Хадгалах")}});
    follow(ui.dialogs.showDialogBox(form(), QStringLiteral("Бараа нэмэх"), {.handler = handler}));
    shoot(ui.dialogs.topDialog(), "dialog_half_screen", {QStringLiteral("Бараа нэмэх"), QStringLiteral("Хадгалах")});

    // A handler of its own for each frame kind, so no registration made for one picture reaches
    // another.
    auto customHandler = std::make_shared<DialogHandler>();
    customHandler->change(QList<DialogAction>{{.onTap = [] {}, .label = QStringLiteral("Хадгалах")}});
    shoot(ui.dialogs.showCustomDialogBox(form(QStringLiteral("Тайлбар"), 900), QStringLiteral("Харилцагч"),
                                         {.handler = customHandler}),
          "dialog_custom", {QStringLiteral("Харилцагч"), QStringLiteral("Хадгалах")});
    auto fullHandler = std::make_shared<DialogHandler>();
    fullHandler->change(QList<DialogAction>{{.onTap = [] {}, .label = QStringLiteral("Хадгалах")}});
    shoot(ui.dialogs.showFullscreenDialogBox(form(), QStringLiteral("Төлбөр төлөх"), {.handler = fullHandler}),
          "dialog_full_screen", {QStringLiteral("Төлбөр төлөх"), QStringLiteral("Хадгалах")});

    follow(ui.dialogs.showConfirmationDialogBox({.title = QStringLiteral("Гүйлгээ буцаах"),
                                                 .message = QStringLiteral("Та энэ гүйлгээг буцаахдаа итгэлтэй байна уу?"),
                                                 .confirmText = QStringLiteral("Буцаалт хийх"),
                                                 .cancelText = QStringLiteral("Цуцлах"),
                                                 .onConfirm = [] {}}));
    shoot(ui.dialogs.topDialog(), "dialog_confirmation",
          {QStringLiteral("Гүйлгээ буцаах"), QStringLiteral("Та энэ гүйлгээг буцаахдаа итгэлтэй байна уу?"),
           QStringLiteral("Буцаалт хийх"), QStringLiteral("Цуцлах")});

    // The items have no callbacks, because this test only looks at the buttons and does not press
    // them.
    shoot(ui.dialogs.showSelectOptionDialogBox({.items = {{QStringLiteral("Баримт хэвлэх"), QirButtonStyle::main, {}},
                                                          {QStringLiteral("И-мэйлээр илгээх"), QirButtonStyle::second, {}},
                                                          {QStringLiteral("Болих"), QirButtonStyle::transparent, {}}}}),
          "dialog_select_option",
          {QStringLiteral("Баримт хэвлэх"), QStringLiteral("И-мэйлээр илгээх"), QStringLiteral("Болих")});
}
