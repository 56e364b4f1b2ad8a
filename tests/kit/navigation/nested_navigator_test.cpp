// The page route of the nested navigators (a slide over a darkening backdrop) and the nested
// navigator that stacks such pages, offscreen. The transition is stepped by hand, so no test
// waits for real time.
#include "kit/navigation/nested_navigator.h"
#include "kit/navigation/qir_page_route.h"

#include "kit/theme/theme_data.h"

#include "support/built_tree_moves.h"
#include "support/kit_driver.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QVariantAnimation>

using namespace zarv;
using namespace zarv::test;

namespace {

// The text doubles as the object name, so a test can tell which screen was built from objectName()
// alone.
QWidget* navigatorLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setObjectName(text);
    return label;
}

// The label is built without a parent and handed over afterwards; from then on the parent owns and
// deletes it. The one-argument call inside resolves to the overload above, so there is no
// recursion.
QWidget* navigatorLabel(const QString& text, QWidget* parent)
{
    QWidget* label = navigatorLabel(text);
    label->setParent(parent);
    return label;
}

// "/third" and "/nowhere" must stay out of this map: the tests use them as unknown names and
// expect a page whose screen() is null.
const QirUtils::PageRoutes kNavigatorRoutes{
    {QStringLiteral("/"), [](QWidget* parent) { return navigatorLabel(QStringLiteral("first"), parent); }},
    {QStringLiteral("/second"), [](QWidget* parent) { return navigatorLabel(QStringLiteral("second"), parent); }},
};

// Gives the map the signature NestedNavigator wants for its page generator. An unknown name still
// yields a page, not a null pointer.
QirPageRoute* generateNavigatorPage(const RouteSettings& settings)
{
    return QirUtils::createPageRoute(settings, kNavigatorRoutes);
}

/// What the observer was told, as "push <page> over <previous>" and "pop <page> to <previous>".
class RecordingNavigatorObserver : public NavigatorObserver {
public:
    // `previous` is null for the very first page, which is recorded as "nothing".
    void didPush(QirPageRoute* route, QirPageRoute* previous) override
    {
        events << QStringLiteral("push %1 over %2").arg(route->name(), previous ? previous->name() : QStringLiteral("nothing"));
    }
    void didPop(QirPageRoute* route, QirPageRoute* previous) override
    {
        // Needs a page below the popped one, since `previous` is read without a null check. The
        // navigator keeps to that by refusing to pop its first page.
        events << QStringLiteral("pop %1 to %2").arg(route->name(), previous->name());
    }
    QStringList events;
};

/// A white page of 400 × 300 under the route, so that the backdrop shows in a picture.
struct PageRouteStage {
    PageRouteStage()
    {
        below.setParent(&ui.window);
        below.setGeometry(0, 0, 400, 300);
        // A child widget does not paint its palette's Window colour by itself; without this the
        // white set below would not be in the grabbed picture.
        below.setAutoFillBackground(true);
        QPalette white = below.palette();
        white.setColor(QPalette::Window, Qt::white);
        below.setPalette(white);
        below.show();
    }
    // Makes the page a child of `below`, which then owns it. No layout is involved, so the page is
    // given its full size by hand before enter() is called.
    void put(QirPageRoute* page)
    {
        page->setParent(&below);
        page->setGeometry(below.rect());
        page->show();
    }
    // Grabbing `below` paints its children too, so the pixel is the blend of the white page, the
    // backdrop and the sliding surface.
    QColor pixel(QPoint at) { return below.grab().toImage().pixelColor(at); }

    // `below` is declared after `ui` and so is destroyed first, which takes it out of the window's
    // children. In the other order the window would try to delete a member that is not on the
    // heap.
    KitWindow ui{QSize(400, 300)};
    QWidget below;
};

} // namespace

TEST(QirPageRoute, SlidesInFromTheRightOverABackdropDarkeningToSixTenthsInSevenHundredMilliseconds)
{
    PageRouteStage stage;
    QirPageRoute* page = QirUtils::createPageRoute({QStringLiteral("/second")}, kNavigatorRoutes);
    stage.put(page);
    EXPECT_EQ(page->name(), QStringLiteral("/second"));
    ASSERT_NE(page->screen(), nullptr);
    EXPECT_EQ(page->screen()->objectName(), QStringLiteral("second"));
    EXPECT_EQ(page->transition()->duration(), QirPageRoute::kTransitionMs);
    EXPECT_EQ(QirPageRoute::kTransitionMs, 700);

    // The spy has to be connected before enter(), or an early signal would be missed.
    QSignalSpy settled(page, &QirPageRoute::settled);
    page->enter();
    // Pausing stops real time from moving the animation, while setCurrentTime() still updates it,
    // so each check below sees one exact moment.
    page->transition()->pause();
    auto* surface = page->findChild<QWidget*>(QStringLiteral("qirPageSurface"));
    ASSERT_NE(surface, nullptr);
    EXPECT_DOUBLE_EQ(page->progress(), 0.0);
    EXPECT_EQ(surface->x(), 400) << "one full width to the right";
    EXPECT_DOUBLE_EQ(page->backdropOpacity(), 0.0);

    // 175 of 700 ms is a quarter of the time; a linear curve would give exactly 0.25 here.
    page->transition()->setCurrentTime(175);
    EXPECT_GT(page->progress(), 0.0);
    EXPECT_LT(page->progress(), 0.25) << "an ease-in-out curve starts slowly";

    // Half the time gives progress 0.5, so the backdrop is at 0.5 × 0.6 = 0.3 and the surface at
    // 400 × (1 − 0.5) = 200.
    page->transition()->setCurrentTime(350);
    EXPECT_NEAR(page->progress(), 0.5, 1e-3) << "and is halfway at half the time";
    EXPECT_NEAR(page->backdropOpacity(), 0.3, 1e-3);
    EXPECT_NEAR(surface->x(), 200, 1);
    // The left half shows the page below under the black layer at 30 %.
    const QColor dimmed = stage.pixel(QPoint(50, 150));
    // White under 30 % black is 255 × 0.7 = 178.5; the tolerance of 2 absorbs rounding. The
    // sampled x of 50 lies left of the surface, which starts near 200.
    EXPECT_NEAR(dimmed.red(), 255 * 0.7, 2);
    EXPECT_NEAR(dimmed.blue(), 255 * 0.7, 2);
    EXPECT_FALSE(saveScreenshot(stage.below, QStringLiteral("page_route_halfway")).isEmpty());
    EXPECT_FALSE(page->isSettled());
    EXPECT_EQ(settled.count(), 0);

    page->transition()->setCurrentTime(700);
    EXPECT_DOUBLE_EQ(page->progress(), 1.0);
    EXPECT_DOUBLE_EQ(page->backdropOpacity(), 0.6);
    EXPECT_EQ(surface->x(), 0);
    EXPECT_TRUE(page->isSettled());
    EXPECT_EQ(settled.count(), 1);
    EXPECT_EQ(stage.pixel(QPoint(50, 150)), QColor::fromRgba(currentTheme().scaffoldBackgroundColor))
        << "the screen in place on the page background hides the backdrop";
}

TEST(QirPageRoute, WithoutAnimationThePageIsThereAtOnce)
{
    PageRouteStage stage;
    QirPageRoute* page = QirUtils::createPageRoute({QStringLiteral("/second")}, kNavigatorRoutes, {.animate = false});
    stage.put(page);
    QSignalSpy settled(page, &QirPageRoute::settled);
    // No events are processed between this call and the checks, so the page must settle and signal
    // inside enter() itself.
    page->enter();
    EXPECT_EQ(page->transition()->duration(), 0);
    EXPECT_TRUE(page->isSettled());
    EXPECT_EQ(settled.count(), 1);
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("qirPageSurface"))->x(), 0) << "no slide";
}

TEST(QirPageRoute, ANameMissingFromTheMapGivesAnEmptyPage)
{
    // This page never gets a parent, so the test has to own it.
    std::unique_ptr<QirPageRoute> page(QirUtils::createPageRoute({QStringLiteral("/third")}, kNavigatorRoutes));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->name(), QStringLiteral("/third"));
    EXPECT_EQ(page->screen(), nullptr);
}

TEST(NestedNavigator, PagesAndTheirScreensAreBuiltInsideTheNavigator)
{
    KitWindow ui{QSize(400, 300)};
    auto* holder = ui.place(new QWidget(), QSize(400, 300));
    // Recording starts once the holder is in the window, so placing the holder is not counted. The
    // navigator gets its parent in the constructor for the same reason, instead of being placed
    // afterwards.
    BuiltTreeMoves moves;
    auto* navigator = new NestedNavigator(generateNavigatorPage, {}, QStringLiteral("/"), holder);
    QirPageRoute* second = navigator->pushNamed(QStringLiteral("/second"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(navigator->top()->parentWidget(), navigator);
    EXPECT_EQ(second->screen()->objectName(), QStringLiteral("second"));
    EXPECT_TRUE(second->isAncestorOf(second->screen()));
    EXPECT_TRUE(moves.moved.isEmpty()) << moves.moved.join(QStringLiteral(", ")).toStdString();
}

TEST(NestedNavigator, StartsInPlaceOnItsFirstRouteAndSlidesLaterPagesOverIt)
{
    KitWindow ui{QSize(400, 300)};
    auto observer = std::make_shared<RecordingNavigatorObserver>();
    // The observer goes in through the constructor because the first push already happens there.
    // The start route is left to its default, which the checks below expect to be "/".
    auto* navigator = ui.place(new NestedNavigator(generateNavigatorPage, {observer}), QSize(400, 300));
    ASSERT_EQ(navigator->depth(), 1);
    QirPageRoute* first = navigator->top();
    EXPECT_EQ(first->name(), QStringLiteral("/"));
    EXPECT_TRUE(first->isSettled()) << "the first page does not slide in";
    EXPECT_EQ(first->geometry(), navigator->rect());
    EXPECT_EQ(observer->events, QStringList{QStringLiteral("push / over nothing")});

    QirPageRoute* second = navigator->pushNamed(QStringLiteral("/second"));
    ASSERT_NE(second, nullptr);
    second->transition()->pause();
    EXPECT_EQ(navigator->top(), second);
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_EQ(observer->events.last(), QStringLiteral("push /second over /"));
    EXPECT_TRUE(first->isVisible()) << "the page below shows while the new one slides in";
    second->transition()->setCurrentTime(QirPageRoute::kTransitionMs);
    EXPECT_TRUE(second->isSettled());
    EXPECT_FALSE(first->isVisible()) << "a covered page is not drawn";

    // An unknown name is pushed as a page with no screen and counts towards the depth, now 3. That
    // is why two pops are needed to get back to the first page.
    EXPECT_EQ(navigator->pushNamed(QStringLiteral("/nowhere"))->screen(), nullptr);
    EXPECT_TRUE(navigator->pop());
    EXPECT_TRUE(navigator->pop());
    EXPECT_EQ(navigator->top(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(observer->events.last(), QStringLiteral("pop /second to /"));
    EXPECT_FALSE(navigator->pop()) << "the first page stays";
    EXPECT_EQ(navigator->depth(), 1);
}
