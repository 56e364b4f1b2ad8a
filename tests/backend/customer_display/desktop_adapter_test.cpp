// The facade and the desktop adapter over screens of the test's choosing and real customer
// windows: the program itself, started as a child with "secondary_display".
#include "backend/customer_display/zarvpos_secondary_display.h"

#include "support/display_support.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <csignal>
#include <sys/types.h>

namespace zarv {
namespace {

using namespace std::chrono_literals;
using test::runTask;

// Holds one set of child windows behind a recorder: windows->calls shows what the adapter asked
// for, and answers shows what the children wrote back. Facades made in one test share these
// windows but each gets its own screens.
class DesktopAdapterTest : public ::testing::Test {
protected:
    DesktopAdapterTest()
        : children(std::make_shared<ChildProcessWindows>(QStringLiteral(ZARV_HOST_PROGRAM)))
        , windows(std::make_shared<test::RecordingWindows>(children))
    {
        // The connection belongs to this ChildProcessWindows. A test that puts another in its
        // place collects no answers from the new one unless it connects again.
        QObject::connect(children.get(), &ChildProcessWindows::answered, [this](int, const QByteArray& line) { answers.append(line); });
    }
    // Each call replaces screens, so that member belongs to the newest facade. The facade takes
    // windows as it is now, so a test that swaps windows must do so before calling this.
    std::unique_ptr<ZarvposSecondaryDisplay> facadeOver(int screenCount, double ratio = 1.0)
    {
        screens = std::make_shared<test::FakeScreens>(screenCount, ratio);
        return std::make_unique<ZarvposSecondaryDisplay>(ZarvposSecondaryDisplay::desktopAdapters(windows, screens));
    }
    // Counts from the start of the test, since answers is not cleared between calls: after three
    // answers, waiting for the next one means answered(4).
    bool answered(int count) { return test::waitUntil([&] { return answers.size() >= count; }); }

    test::ConsoleLines console;
    test::ChildHome home;
    std::shared_ptr<ChildProcessWindows> children;
    std::shared_ptr<test::RecordingWindows> windows;
    std::shared_ptr<test::FakeScreens> screens;
    QList<QByteArray> answers;
};

// With one screen, initialize gives false and no window is asked for, yet later calls are accepted
// and only logged.
TEST_F(DesktopAdapterTest, OneScreenOpensNoWindowAndSendsNothing)
{
    auto display = facadeOver(1);
    EXPECT_FALSE(runTask(display->initialize()));
    EXPECT_FALSE(display->isAvailable());
    EXPECT_TRUE(windows->calls.isEmpty());
    EXPECT_TRUE(console.contains(QStringLiteral("[DesktopAdapter] Detected 1 display(s)")));
    EXPECT_TRUE(console.contains(QStringLiteral("[DesktopAdapter] ⚠️  Single display - secondary display disabled")));

    QList<DisplayState> states;
    QObject context;
    display->onStateChanged(&context, [&](const DisplayState& state) { states.append(state); });
    // Cleared so that the line looked for next can only come from showQR.
    console.clear();
    runTask(display->showQR(QStringLiteral("000201"), QStringLiteral("Scan to Pay")));
    EXPECT_TRUE(console.contains(QStringLiteral("[DesktopAdapter] Secondary display not available")));
    // Nothing is expected to arrive, so there is no condition to wait for; running the event loop
    // for a while gives a late state change the chance to show up.
    QTest::qWait(50);
    EXPECT_TRUE(states.isEmpty());

    // A second start drops that adapter and counts the screens again.
    console.clear();
    // The facade holds this same screens object, so the failure takes effect at its next count.
    screens->fails = true;
    EXPECT_FALSE(runTask(display->initialize()));
    EXPECT_TRUE(console.contains(QStringLiteral("[ZarvposSecondaryDisplay] Adapter not valid, reinitializing...")));
    EXPECT_TRUE(console.contains(QStringLiteral("[DesktopAdapter] Error getting display count: no screen information")));
    EXPECT_TRUE(windows->calls.isEmpty());
}

TEST_F(DesktopAdapterTest, TwoScreensOpenOneTitledChildThatIsReusedAndClosedByDispose)
{
    auto display = facadeOver(2);
    ASSERT_TRUE(runTask(display->initialize()));
    QList<bool> created;
    QList<DisplayState> states;
    QObject context;
    // The listeners are added only after initialize has returned, and the window's creation must
    // still reach them; that is why the check on created below waits first.
    display->onDisplayChanged(&context, [&](bool value) { created.append(value); });
    display->onStateChanged(&context, [&](const DisplayState& state) { states.append(state); });
    EXPECT_TRUE(display->isAvailable());
    ASSERT_EQ(children->subWindowIds().size(), 1);
    const int id = children->subWindowIds().first();
    // The whole list is compared, so the order counts too: the window gets its title and frame
    // before it is shown.
    EXPECT_EQ(windows->calls, (QStringList{QStringLiteral("create {\"args\":[\"secondary_display\"]}"),
                                           QStringLiteral("setTitle %1 ZarvPOS Customer Display").arg(id),
                                           QStringLiteral("setFrame %1 1220,100,700,600").arg(id),
                                           QStringLiteral("show %1").arg(id)}));
    // Four calls are recorded but three answers awaited, because create starts the process and is
    // not a line sent to it.
    ASSERT_TRUE(answered(3)) << "the child carried out title, frame and show";
    EXPECT_EQ(answers.first(), QByteArray("{\"success\":true}"));
    test::waitUntil([&] { return !created.isEmpty(); }, 5);
    EXPECT_EQ(created, QList<bool>{true});

    CartData cart;
    cart.items = {{QStringLiteral("Талх"), 2.0, 500.0, 1000.0}};
    cart.total = 1000.0;
    runTask(display->updateCart(cart));
    ASSERT_TRUE(answered(4));
    test::waitUntil([&] { return !states.isEmpty(); }, 5);
    ASSERT_EQ(states.size(), 1);
    EXPECT_EQ(states.first(), DisplayState::cart(cart));
    // The whole number 2 must be sent as 2.0, so that the window reads a real.
    EXPECT_TRUE(windows->calls.last().contains(QStringLiteral("\"quantity\":2.0")));

    // Another facade over the same windows finds the child, shows it, and neither titles nor
    // places it again.
    windows->calls.clear();
    auto second = facadeOver(2);
    ASSERT_TRUE(runTask(second->initialize()));
    // Stays empty to the end: neither finding the existing window nor disposing of it may be
    // announced to this listener.
    QList<bool> createdAgain;
    second->onDisplayChanged(&context, [&](bool value) { createdAgain.append(value); });
    EXPECT_EQ(windows->calls, QStringList{QStringLiteral("show %1").arg(id)});
    EXPECT_EQ(children->subWindowIds(), QList<int>{id});

    // A QPointer, because dispose may delete the process object; it then turns null, and the check
    // below accepts that as well as a stopped process.
    QPointer<QProcess> child = children->process(id);
    ASSERT_TRUE(child);
    runTask(second->dispose());
    EXPECT_TRUE(children->subWindowIds().isEmpty());
    EXPECT_TRUE(!child || child->state() == QProcess::NotRunning);
    EXPECT_FALSE(second->isAvailable());
    EXPECT_TRUE(createdAgain.isEmpty());
    EXPECT_THROW(test::runTaskOrThrow(second->showSplash(QStringLiteral("x"))), std::logic_error);
    // EXPECT_THROW shows only the type of the exception, so a second guarded call is caught by
    // hand to compare its text.
    try {
        test::runTaskOrThrow(second->hide());
        ADD_FAILURE() << "a guarded call after dispose";
    } catch (const std::logic_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("ZarvposSecondaryDisplay not initialized. Call initialize() first."));
    }
    // The second facade has already closed the shared window, so this dispose has to finish with
    // no child left.
    runTask(display->dispose());
}

TEST_F(DesktopAdapterTest, AWindowThatCannotStartLeavesTheDisplayUnavailable)
{
    // Both are replaced before facadeOver: the recorder has to wrap the new children, and the
    // facade has to be given the new recorder.
    children = std::make_shared<ChildProcessWindows>(QStringLiteral("/nonexistent/zarvposv2"));
    windows = std::make_shared<test::RecordingWindows>(children);
    auto display = facadeOver(2);
    EXPECT_FALSE(runTask(display->initialize()));
    EXPECT_FALSE(display->isAvailable());
    EXPECT_TRUE(console.contains(QStringLiteral("[DesktopAdapter] Failed to create secondary window")));
    EXPECT_TRUE(children->subWindowIds().isEmpty());
    // Initialised without a window: guarded calls pass and send nothing.
    EXPECT_NO_THROW(test::runTaskOrThrow(display->showSplash(QStringLiteral("Customer Display"))));
    EXPECT_TRUE(console.contains(QStringLiteral("[DesktopAdapter] Secondary display not available")));
}

// Follows one window through its loss: opened, killed from outside, reported as gone, then
// replaced by another with a new id.
TEST_F(DesktopAdapterTest, AKilledWindowMakesTheDisplayUnavailableAtOnceAndTheNextStartOpensAnother)
{
    auto display = facadeOver(2);
    ASSERT_TRUE(runTask(display->initialize()));
    QList<bool> changes;
    QObject context;
    display->onDisplayChanged(&context, [&](bool value) { changes.append(value); });
    ASSERT_EQ(children->subWindowIds().size(), 1);
    const int first = children->subWindowIds().first();
    QProcess* child = children->process(first);
    ASSERT_NE(child, nullptr);
    // The notice of the opening is waited for and cleared first; otherwise its true could land in
    // the list that must hold a single false below.
    test::waitUntil([&] { return !changes.isEmpty(); }, 5);
    changes.clear();

    // kill -9 from outside: nothing is sent to it any more, and the listeners hear of it.
    ASSERT_EQ(::kill(pid_t(child->processId()), SIGKILL), 0);
    ASSERT_TRUE(test::waitUntil([&] { return !display->isAvailable(); }));
    EXPECT_TRUE(children->subWindowIds().isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return !changes.isEmpty(); }, 5));
    EXPECT_EQ(changes, QList<bool>{false});
    console.clear();
    windows->calls.clear();
    runTask(display->showQR(QStringLiteral("000201"), QStringLiteral("Scan to Pay")));
    EXPECT_TRUE(console.contains(QStringLiteral("[DesktopAdapter] Secondary display not available")));
    EXPECT_TRUE(windows->calls.isEmpty());

    // The next start (the test page's restart, a payment) opens a new window.
    ASSERT_TRUE(runTask(display->initialize()));
    EXPECT_TRUE(display->isAvailable());
    ASSERT_EQ(children->subWindowIds().size(), 1);
    // A different id shows that the dead window was not taken up again.
    EXPECT_NE(children->subWindowIds().first(), first);
    EXPECT_EQ(children->process(children->subWindowIds().first())->state(), QProcess::Running);
    runTask(display->dispose());
}

TEST_F(DesktopAdapterTest, GetDisplaysReportsLogicalSizesAndOnlyTheFirstAsPrimary)
{
    auto display = facadeOver(1);
    EXPECT_THROW(test::runTaskOrThrow(display->getDisplays()), std::logic_error);
    // One screen makes this return false, but the call is enough to let getDisplays through the
    // guard that threw above.
    runTask(display->initialize());
    // Set after initialize, so getDisplays has to read the screens afresh. Physical sizes are
    // divided by the ratio and rounded: 2880x1620 at 1.5 gives 1920x1080, and 1081 / 1.5 = 720.67
    // gives 721, where cutting off would give 720.
    screens->list = {{QSize(2880, 1620), 1.5}, {QSize(1920, 1081), 1.5}};
    const QList<DisplayInfo> displays = runTask(display->getDisplays());
    ASSERT_EQ(displays.size(), 2);
    // Ids count from 0 while the names count from 1.
    EXPECT_EQ(displays[0].toString(), QStringLiteral("DisplayInfo(id: 0, name: Display 1, 1920x1080, primary: true)"));
    EXPECT_EQ(displays[1].toString(), QStringLiteral("DisplayInfo(id: 1, name: Display 2, 1280x721, primary: false)"));
    EXPECT_EQ(displays[1].devicePixelRatio, 1.5);
}

} // namespace
} // namespace zarv
