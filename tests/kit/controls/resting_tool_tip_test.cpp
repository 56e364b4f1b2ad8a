/*
 * Drives a delayed tooltip with synthetic pointer events and a manually advanced clock, so the 400
 * ms wait is checked to the millisecond without sleeping. One test takes a single target through
 * resting, moving, leaving the part that has a text and leaving the widget. Each step starts from
 * the state the one before it left.
 */
#include "kit/controls/resting_tool_tip.h"

#include "utilities/clock.h"

#include "support/kit_driver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QTest>
#include <QToolTip>

namespace zarv::test {
namespace {

using namespace std::chrono_literals;

// A type other than Enter is sent as a mouse move with no button held. sendEvent delivers before
// it returns, so a caller can advance the clock straight away.
void pointerAt(QWidget& target, QPoint at, QEvent::Type type)
{
    const QPointF local(at);
    const QPointF global(target.mapToGlobal(at));
    if (type == QEvent::Enter) {
        QEnterEvent enter(local, local, global);
        QApplication::sendEvent(&target, &enter);
    } else {
        QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &move);
    }
}

TEST(RestingToolTipTest, ShowsOnlyAfterThePointerRestsAndOnlyWhereThereIsAText)
{
    ManualClock clock;
    ScopedClock installed{clock};
    QWidget target;
    target.resize(200, 40);
    target.setToolTip(QStringLiteral("платформын"));
    target.setMouseTracking(true);
    target.show();
    // Only the left half explains itself.
    auto* tip = new RestingToolTip(&target, 400ms, [](QPoint at) { return at.x() < 100 ? QStringLiteral("Зүүн тал") : QString(); });
    EXPECT_EQ(tip->delay(), 400ms);

    pointerAt(target, QPoint(150, 20), QEvent::Enter);
    clock.advance(1s);
    EXPECT_FALSE(tip->isShowing()) << "nothing to say on the right half";

    // The second move comes 300 ms into the wait and restarts it: 699 ms after the first move the
    // tip is still hidden, at 700 ms it shows.
    pointerAt(target, QPoint(50, 20), QEvent::MouseMove);
    clock.advance(300ms);
    pointerAt(target, QPoint(52, 20), QEvent::MouseMove);
    clock.advance(399ms);
    EXPECT_FALSE(tip->isShowing()) << "a move starts the wait again";
    clock.advance(1ms);
    EXPECT_TRUE(tip->isShowing());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Зүүн тал"));

    QHelpEvent platform(QEvent::ToolTip, QPoint(50, 20), target.mapToGlobal(QPoint(50, 20)));
    QApplication::sendEvent(&target, &platform);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Зүүн тал")) << "the platform's own tooltip is swallowed";

    pointerAt(target, QPoint(150, 20), QEvent::MouseMove);
    EXPECT_FALSE(tip->isShowing()) << "moving off the part hides it";
    // Starts a fresh wait over the left half, so the leave has something to cancel.
    pointerAt(target, QPoint(50, 20), QEvent::MouseMove);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&target, &leave);
    clock.advance(1s);
    EXPECT_FALSE(tip->isShowing()) << "leaving cancels the wait";
    // QToolTip hides on a real timer that the manual clock does not move, hence the polling.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));
}

} // namespace
} // namespace zarv::test
