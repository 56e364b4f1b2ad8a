// The manager gate over the session's signed-in user, and the swipe row with its delete
// pane, driven with the mouse offscreen.
#include "kit/controls/permission_widget.h"
#include "kit/controls/swipe_row.h"

#include "backend/domain/user_service.h"
#include "backend/network/http_service.h"
#include "backend/state/user_access_notifier.h"
#include "backend/state/user_notifier.h"
#include "foundation/notifiers/provider_scope.h"
#include "support/kit_driver.h"
#include "support/screenshot.h"
#include "support/storage_fixture.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace zarv;
using namespace zarv::test;

namespace {

/// The session's user notifier over a real store in a temporary folder.
class PermissionWidgetTest : public StorageFixture {
protected:
    // The storage service has to be registered and set up before a UserService is built on it. The
    // notifier override comes last, and before any test reads the provider, so gates and sign-ins
    // share this one notifier.
    void SetUp() override
    {
        registerService();
        initService();
        users = std::make_shared<UserService>(sharedService(), std::make_shared<HttpService>());
        session.overrideWith(userNotifierProvider, std::make_shared<UserNotifier>(users));
    }
    // The users differ in their level alone, so a change in what the gate shows can come from
    // nothing else.
    static UserModel withLevel(std::optional<QString> level)
    {
        return UserModel{.pk = QStringLiteral("9"), .userLevel = std::move(level), .name = QStringLiteral("Болд")};
    }
    // Builds a gate with one label for managers and one for everybody else, placed in the window
    // so that isVisible() gives a real answer.
    PermissionWidget* gate()
    {
        auto* child = new QLabel(QStringLiteral("manager"));
        child->setObjectName(QStringLiteral("managerChild"));
        auto* fallback = new QLabel(QStringLiteral("fallback"));
        fallback->setObjectName(QStringLiteral("fallbackChild"));
        return ui.place(new PermissionWidget(session, child, fallback), QSize(200, 40));
    }
    UserNotifier& notifier() { return session.read(userNotifierProvider); }
    /// Signs `user` in (none: signs out) as the sign-in and the sign-out do: the session
    /// takes and stores it, the gates read the stored one again.
    void signIn(const std::optional<UserModel>& user)
    {
        if (user) {
            notifier().setCurrentUser(user);
        } else {
            // A sign-out takes two steps: the notifier drops its user, then the store is emptied
            // through the service. Both come before the refresh, because a refresh made earlier
            // would still find the old user in the store.
            notifier().setUser();
            users->setUser(std::nullopt);
        }
        session.read(userAccessNotifierProvider).refresh();
    }

    std::shared_ptr<UserService> users;
    ProviderScope session;
    // Members are destroyed in reverse order, so the window goes first, while the session that the
    // gates were built on is still alive.
    KitWindow ui;
};

} // namespace

TEST_F(PermissionWidgetTest, OnlyTheLevelManagerExactlySeesTheManagerChild)
{
    struct Case {
        const char* name;
        std::optional<UserModel> user;
        bool manager = false;
    };
    // The comparison is exact and case matters: "Manager" is turned away just like an empty level,
    // a missing level or no user. Cases that leave out the last value expect the fallback.
    const Case cases[] = {
        {"manager", withLevel(QStringLiteral("manager")), true},
        {"Manager in capitals", withLevel(QStringLiteral("Manager"))},
        {"an empty level", withLevel(QString())},
        {"no level", withLevel(std::nullopt)},
        {"cashier", withLevel(QStringLiteral("cashier"))},
        {"nobody signed in", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        signIn(c.user);
        PermissionWidget* g = gate();
        EXPECT_EQ(g->showsManagerChild(), c.manager);
        // Both children are checked, since a gate that showed the two together, or neither, would
        // satisfy one of these checks.
        EXPECT_EQ(g->managerChild()->isVisible(), c.manager);
        EXPECT_EQ(g->fallback()->isVisible(), !c.manager);
        // The static check must agree with the widget, as it answers the same question without
        // building a gate.
        EXPECT_EQ(PermissionWidget::signedInIsManager(session), c.manager);
        delete g;
    }
}

TEST_F(PermissionWidgetTest, TheGateFollowsASignOutAndTheNextSignInAtOnce)
{
    signIn(withLevel(QStringLiteral("manager")));
    // The same gate is kept through all the sign-ins below, so it has to react to the session and
    // cannot rely on being built anew.
    PermissionWidget* g = gate();
    ASSERT_TRUE(g->managerChild()->isVisible());

    signIn(std::nullopt);
    EXPECT_FALSE(g->managerChild()->isVisible());
    EXPECT_TRUE(g->fallback()->isVisible());

    signIn(withLevel(QStringLiteral("manager")));
    EXPECT_TRUE(g->managerChild()->isVisible());
    // This goes from manager to cashier with no sign-out between them, so a change of user alone
    // must be enough to hide the child.
    signIn(withLevel(QStringLiteral("cashier")));
    EXPECT_FALSE(g->managerChild()->isVisible());
}

TEST_F(PermissionWidgetTest, WithoutAFallbackTheGateTakesNoRoomForOthers)
{
    signIn(withLevel(QStringLiteral("cashier")));
    auto* button = new QToolButton;
    auto* host = ui.place(new QWidget, QSize(300, 60));
    auto* row = new QVBoxLayout(host);
    auto* g = new PermissionWidget(session, button, nullptr, host);
    row->addWidget(g);
    KitWindow::settleEvents();
    EXPECT_FALSE(button->isVisible());
    // A hidden child is not enough: a size hint above zero would still claim space in the layout
    // around the gate.
    EXPECT_EQ(g->sizeHint(), QSize(0, 0));
}

namespace {

/// A swipe row of `width` × 56 in a scrolling list of rows, the first one the row under test.
class SwipeRowTest : public ::testing::Test {
protected:
    // Builds the scrolling list before each test. The row's action only adds to a counter, so a
    // test can tell a tap on the tile from a tap on the content.
    SwipeRowTest()
    {
        scroll = ui.place(new QScrollArea, QSize(500, 200));
        auto* list = new QWidget;
        auto* rows = new QVBoxLayout(list);
        content = new TapCounter;
        row = new SwipeRow(content, [this] { ++actions; });
        row->setFixedHeight(56);
        rows->addWidget(row);
        // With the row under test this makes 11 rows of 56, at least 616 pixels in a view 200
        // high, so the list really can scroll.
        for (int i = 0; i < 10; ++i) {
            auto* filler = new QLabel(QStringLiteral("row %1").arg(i));
            filler->setFixedHeight(56);
            rows->addWidget(filler);
        }
        scroll->setWidget(list);
        scroll->setWidgetResizable(true);
        KitWindow::settleEvents();
    }

    /// Content that counts the taps it gets.
    class TapCounter : public QLabel {
    public:
        TapCounter() : QLabel(QStringLiteral("Сараа")) {}
        int taps = 0;

    protected:
        // Counts releases, since that is where a tap ends. A release that the swipe row keeps for
        // itself never gets here.
        void mouseReleaseEvent(QMouseEvent*) override { ++taps; }
    };

    /// Presses on the content, drags `dx` sideways and releases.
    void drag(int dx)
    {
        const QPoint from = content->rect().center();
        QTest::mousePress(content, Qt::LeftButton, Qt::NoModifier, from);
        // The move comes in two steps, as from a real pointer: drag(-80) passes -40 on its way to
        // -80.
        QTest::mouseMove(content, from + QPoint(dx / 2, 0));
        QTest::mouseMove(content, from + QPoint(dx, 0));
        QTest::mouseRelease(content, Qt::LeftButton, Qt::NoModifier, from + QPoint(dx, 0));
        KitWindow::settleEvents();
    }

    KitWindow ui;
    QScrollArea* scroll = nullptr;
    TapCounter* content = nullptr;
    SwipeRow* row = nullptr;
    int actions = 0;
};

} // namespace

TEST_F(SwipeRowTest, ADragToTheStartRevealsARedTileAFifthOfTheRowWide)
{
    // A negative distance drags to the left, which uncovers the tile at the right edge of the row.
    drag(-80);
    ASSERT_TRUE(row->isOpen());
    QToolButton* tile = row->actionButton();
    EXPECT_TRUE(tile->isVisible());
    // Whole-number division, so a row whose width is no multiple of 5 gets a tile rounded down.
    EXPECT_EQ(tile->width(), row->width() / 5);
    EXPECT_EQ(tile->geometry().right(), row->rect().right());
    EXPECT_TRUE(tile->text().isEmpty()) << "an icon, no label";
    EXPECT_EQ(content->taps, 0) << "the end of a drag is no tap";
    saveScreenshot(ui.window, QStringLiteral("swipe_row_open"));

    tap(tile);
    EXPECT_EQ(actions, 1);
    EXPECT_FALSE(row->isOpen()) << "the action closes the row";
}

TEST_F(SwipeRowTest, TapsStillReachAClosedRowAndOnlyCloseAnOpenOne)
{
    tap(content);
    EXPECT_EQ(content->taps, 1);
    // Opened by a call and not by a drag, so the content sees no mouse events before the tap that
    // follows.
    row->open();
    tap(content);
    // Still 1: the tap on the open row was used up by closing it.
    EXPECT_EQ(content->taps, 1);
    EXPECT_FALSE(row->isOpen());
    EXPECT_EQ(actions, 0);
}

TEST_F(SwipeRowTest, ADisabledRowNeverOpensAndDisablingClosesIt)
{
    // The row starts open to show that disabling also closes it, and does not merely block later
    // swipes.
    row->open();
    row->setSwipeEnabled(false);
    EXPECT_FALSE(row->isOpen());
    drag(-80);
    EXPECT_FALSE(row->isOpen());
    EXPECT_FALSE(row->actionButton()->isVisible());
    // Calling open() in code is refused while swiping is off, just like the drag above.
    row->open();
    EXPECT_FALSE(row->isOpen());
}

TEST_F(SwipeRowTest, AShortDragDoesNotOpenAndScrollingTheListClosesAnOpenRow)
{
    // Four pixels short of the opening distance, so the row has to fall back to closed on release.
    drag(-(SwipeRow::kOpenDistance - 4));
    EXPECT_FALSE(row->isOpen());
    drag(-80);
    ASSERT_TRUE(row->isOpen());
    // Moves the list through its scroll bar, without any mouse event on the row, so the row has to
    // notice the scrolling itself.
    scroll->verticalScrollBar()->setValue(30);
    EXPECT_FALSE(row->isOpen());
}
