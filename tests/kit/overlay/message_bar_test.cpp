// The message bar: one message at a time at the bottom of the window, each for its own time
// on the manual clock, the next one after it.
#include "kit/overlay/message_bar.h"

#include "kit/overlay/overlay_layer.h"
#include "utilities/clock.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

using namespace zarv;
using namespace std::chrono_literals;

namespace {

class MessageBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(1200, 800);
        OverlayLayer::install(&window);
        window.show();
        inner.setParent(&window);
        inner.show();
    }
    /// The message shown at each of `moments` (ms of the manual clock from now).
    QStringList shownAt(std::initializer_list<int> moments)
    {
        QStringList out;
        int now = 0;
        for (const int at : moments) {
            clock.advance(std::chrono::milliseconds(at - now));
            now = at;
            QApplication::processEvents();
            out.append(MessageBar::shownMessage(&window));
        }
        return out;
    }

    ManualClock clock;
    ScopedClock installed{clock};
    QWidget window;
    QWidget inner;
};

TEST_F(MessageBarTest, OneMessageAtATimeAtTheBottomEachForItsTime)
{
    MessageBar::show(&inner, QStringLiteral("Хэвлэх бараа сонгоно уу"));
    MessageBar::show(&inner, QStringLiteral("Принтер холбогдоогүй байна"), MessageBar::kLong);
    MessageBar::show(&inner, QString()); // nothing to show
    EXPECT_EQ(MessageBar::waiting(&inner), 1);
    auto* bar = window.findChild<QWidget*>(QStringLiteral("messageBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->geometry().bottom(), window.height() - 1);
    EXPECT_EQ(bar->width(), window.width());
    EXPECT_EQ(shownAt({0, 1990, 2010, 5990, 6010}),
              (QStringList{QStringLiteral("Хэвлэх бараа сонгоно уу"), QStringLiteral("Хэвлэх бараа сонгоно уу"),
                           QStringLiteral("Принтер холбогдоогүй байна"), QStringLiteral("Принтер холбогдоогүй байна"),
                           QString()}));
    EXPECT_EQ(MessageBar::waiting(&inner), 0);
}

TEST_F(MessageBarTest, AWidgetWithoutAWindowShowsNothingAndNeverFails)
{
    MessageBar::show(nullptr, QStringLiteral("x"));
    EXPECT_EQ(MessageBar::shownMessage(nullptr), QString());
}

} // namespace
