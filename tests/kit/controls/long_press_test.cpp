/*
 * Holds the mouse down on a widget under a clock that is moved by hand, so the long press is
 * tested to the millisecond without waiting.
 */
#include "kit/controls/long_press.h"

#include "utilities/clock.h"

#include "support/kit_driver.h"

#include <gtest/gtest.h>

#include <QTest>

namespace zarv::test {
namespace {

using namespace std::chrono_literals;

TEST(LongPressWatcherTest, FiresOnlyWhenTheWidgetIsHeldForALongPress)
{
    struct Case {
        const char* name;
        std::chrono::milliseconds releasedAfter; // 0: still held
        int fired;
    };
    // 499 ms is the longest press tried that must still count as short.
    const Case cases[] = {
        {"held", 0ms, 1},
        {"let go early", 499ms, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        ScopedClock installed{clock};
        KitWindow kit;
        auto* logo = kit.place(new QWidget, QSize(80, 40));
        int fired = 0;
        new LongPressWatcher(logo, [&fired] { ++fired; });

        QTest::mousePress(logo, Qt::LeftButton, Qt::NoModifier, logo->rect().center());
        if (c.releasedAfter > 0ms) {
            clock.advance(c.releasedAfter);
            QTest::mouseRelease(logo, Qt::LeftButton, Qt::NoModifier, logo->rect().center());
        }
        // After an early release this second shows that the press was really dropped: a timer left
        // running would fire now.
        clock.advance(1s);
        EXPECT_EQ(fired, c.fired);
    }
}

} // namespace
} // namespace zarv::test
