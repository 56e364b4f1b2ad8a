#include "features/sale/sale_home_fixture.h"

#include "features/sale/presentation/catalogue/sale_catalogue_routes.h"
#include "features/sale/presentation/favourites/qir_favourite_name_change_view.h"
#include "features/sale/presentation/home/qir_main_tabbar_menu_options.h"
#include "foundation/runtime/task_runner.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/controls/qir_input_field.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/navigation/nested_navigator.h"
#include "kit/navigation/qir_page_route.h"

#include "support/run_task.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace zarv;
using namespace zarv::test;
using namespace std::chrono_literals;

namespace {

QStringList pageSummary(const QirSaleTabbarState::FavouriteMap& map)
{
    QStringList out;
    for (const auto& [key, tab] : map)
        out.append(QString::number(key) + QLatin1Char('=') + QString::number(tab.tabId.value_or(-1)) + QLatin1Char(':') +
                   tab.tabName.value_or(QStringLiteral("<none>")) + QLatin1Char('/') +
                   QString::number(tab.models ? tab.models->size() : -1));
    return out;
}

// ---- Saving the favourite pages ---------------------------------------------------------------

TEST(SaleHomeFavouriteSave, EmptyPagesGoAndTheRestAreNumberedFromOne)
{
    struct Case {
        const char* name;
        QList<FavouriteItemTabModel> pages;
        QStringList kept; // key=id:name/entries
    };
    FavouriteItemTabModel unlisted{4, QStringLiteral("Нэргүй"), std::nullopt};
    const QList<Case> cases{
        {"empty first page dropped",
         {favouritePage(1, QStringLiteral("Миний бараа"), {}), favouritePage(2, QStringLiteral("Ундаа"), {0, 3}),
          favouritePage(3, QStringLiteral("Талх"), {5})},
         {QStringLiteral("1=1:Ундаа/2"), QStringLiteral("2=2:Талх/1")}},
        {"default names follow the new position",
         {favouritePage(2, QStringLiteral("Миний тохиргоо 4"), {1}), favouritePage(5, QStringLiteral("Сүү"), {2}),
          favouritePage(7, QStringLiteral("Миний тохиргоо"), {0})},
         {QStringLiteral("1=1:Миний тохиргоо/1"), QStringLiteral("2=2:Сүү/1"), QStringLiteral("3=3:Миний тохиргоо 2/1")}},
        {"a page without a list is dropped", {unlisted, favouritePage(9, QStringLiteral("Х"), {0})},
         {QStringLiteral("1=1:Х/1")}},
        {"all empty", {favouritePage(1, QStringLiteral("Миний бараа"), {})}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QirSaleTabbarState::FavouriteMap map;
        for (const FavouriteItemTabModel& page : c.pages)
            map.append({page.tabId.value_or(0), page});
        EXPECT_EQ(pageSummary(QirSaleTabbarState::filterAndReindexTabs(map)), c.kept);
    }
}

class SaleHomeStateTest : public SaleHomeFixture {};

TEST_F(SaleHomeStateTest, ConfirmPublishesThePagesAndTheSidebarReturnsHalfASecondLater)
{
    ManualClock clock;
    ScopedClock installed(clock);
    QWidget homeStandIn;
    state().attachHome(&homeStandIn, &scope);

    struct Case {
        const char* name;
        QList<FavouriteItemTabModel> pages;
        QList<qint64> publishedIds;
    };
    const QList<Case> cases{
        {"pages 1 (empty), 2 (two), 3 (one)",
         {favouritePage(1, QStringLiteral("Миний бараа"), {}), favouritePage(2, QStringLiteral("Миний бараа 1"), {0, 1}),
          favouritePage(3, QStringLiteral("Миний бараа 2"), {4})},
         {1, 2}},
        {"every page empty", {favouritePage(1, QStringLiteral("Миний бараа"), {})}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state().clearAllItems();
        for (const FavouriteItemTabModel& page : c.pages) {
            state().addFavouriteTab(*page.tabName, *page.tabId);
            state().setCurrentIndex(int(*page.tabId));
            for (const FavouriteItemModel& entry : *page.models)
                state().addTempFavouriteItem(*page.tabName, entry);
        }
        state().setEditfavourite(true);
        ASSERT_EQ(sidebarType(), QirMainSideBarType::confirmation);

        std::optional<bool> done;
        const qsizetype before = pendingBusEvents();
        startDetached([](QirSaleTabbarState& s, std::optional<bool>& out) -> QCoro::Task<> {
            co_await s.onConfirmSidebar();
            out = true;
        }(state(), done),
                      QStringLiteral("confirm"));
        EXPECT_EQ(pendingBusEvents() - before, 1) << "one addToFavouriteProduct with the pages left";
        QList<qint64> ids;
        for (const auto& [key, tab] : state().favourites()) {
            EXPECT_EQ(key, tab.tabId);
            ids.append(key);
        }
        EXPECT_EQ(ids, c.publishedIds);
        EXPECT_FALSE(state().editFavourite());

        clock.advance(499ms);
        EXPECT_EQ(sidebarType(), QirMainSideBarType::confirmation);
        EXPECT_FALSE(done);
        clock.advance(1ms);
        QApplication::processEvents();
        EXPECT_TRUE(done);
        EXPECT_EQ(sidebarType(), QirMainSideBarType::checkout);
    }
}

TEST_F(SaleHomeStateTest, AHomeClosedDuringTheWaitLeavesTheSidebarAlone)
{
    ManualClock clock;
    ScopedClock installed(clock);
    auto* homeStandIn = new QWidget;
    state().attachHome(homeStandIn, &scope);
    state().addFavouriteTab(QStringLiteral("Миний бараа"), 1);
    state().setEditfavourite(true);
    startDetached(state().onConfirmSidebar(), QStringLiteral("confirm"));
    delete homeStandIn;
    clock.advance(600ms);
    QApplication::processEvents();
    EXPECT_EQ(sidebarType(), QirMainSideBarType::confirmation);
    EXPECT_TRUE(state().favourites().isEmpty());
}

TEST_F(SaleHomeStateTest, AddingAndRemovingEntriesFollowTheCurrentPage)
{
    state().addFavouriteTab(QStringLiteral("Миний бараа"), 1);
    state().setCurrentIndex(1);
    const auto entry = [](const char* pk, qint64 slot) {
        return FavouriteItemModel{std::nullopt, std::make_shared<ItemModel>(*catalogueItem(QString::fromLatin1(pk),
                                                                                           QString::fromLatin1(pk))),
                                  slot};
    };
    state().addTempFavouriteItem(QStringLiteral("ignored"), entry("a", 0));
    state().addTempFavouriteItem(QStringLiteral("ignored"), entry("b", 3));
    state().setCurrentIndex(5); // no page 5 yet: made with the name given
    state().addTempFavouriteItem(QStringLiteral("Шинэ"), entry("c", 0));
    EXPECT_EQ(pageSummary(state().favourites()),
              (QStringList{QStringLiteral("1=1:Миний бараа/2"), QStringLiteral("5=5:Шинэ/1")}));

    state().removeTempFavouriteItem(1, 3);
    state().changeName(QStringLiteral("Ундаа"), 1);
    state().changeName(QStringLiteral("Хоосон"), 8); // a key without a page: a page without a list
    EXPECT_EQ(pageSummary(state().favourites()),
              (QStringList{QStringLiteral("1=1:Ундаа/1"), QStringLiteral("5=5:Шинэ/1"), QStringLiteral("8=8:Хоосон/-1")}));
}

// ---- The home and its tab strip ---------------------------------------------------------------

class SaleHomeTest : public SaleHomeFixture {};

TEST_F(SaleHomeTest, FirstStartShowsTheLibraryAndTheDefaultPageAndAddedPagesAreNumbered)
{
    const qsizetype before = pendingBusEvents();
    openHome();
    ASSERT_NE(tabView(), nullptr);
    EXPECT_EQ(stripLabels(), (QStringList{QStringLiteral("Бүх бараа"), QStringLiteral("Миний бараа")}));
    EXPECT_EQ(pageSummary(state().favourites()), QStringList{QStringLiteral("1=1:Миний бараа/0")});
    EXPECT_EQ(pendingBusEvents(), before) << "nothing is stored before a confirmation";
    ASSERT_NE(home->sidebar(), nullptr);
    ASSERT_NE(home->testHook(), nullptr);

    state().setEditfavourite(true);
    settle();
    for (const auto& [label, id] : {std::pair{QStringLiteral("Миний бараа 1"), 2}, {QStringLiteral("Миний бараа 2"), 3}}) {
        SCOPED_TRACE(label.toStdString());
        QPushButton* add = tabView()->tabbar()->addPageButton();
        ASSERT_NE(add, nullptr);
        add->click();
        settle();
        EXPECT_EQ(stripLabels().last(), label);
        EXPECT_EQ(stripIds().last(), id);
        EXPECT_EQ(tabView()->controller()->index(), id);
        EXPECT_EQ(state().currentIndex(), id);
        EXPECT_EQ(tabView()->currentPage(), tabView()->favouritePage(id));
        EXPECT_TRUE(tabView()->tabbar()->showsEditMark(id));
    }
}

TEST_F(SaleHomeTest, TheStripIsBuiltOnceAtTheOpeningAndAgainAfterAChange)
{
    sale->initSale(&window.window);
    home = new QirSaleHome(scope, &window.window);
    home->setGeometry(QRect(QPoint(0, 0), QSize(1366, 768)));
    home->show();
    const QPointer<QirMainTabbar> first = tabView()->tabbar();
    ASSERT_TRUE(first);
    settle();
    EXPECT_EQ(tabView()->tabbar(), first) << "nothing changed since the home was built";
    EXPECT_EQ(stripLabels(), (QStringList{QStringLiteral("Бүх бараа"), QStringLiteral("Миний бараа")}));

    state().setEditfavourite(true);
    settle();
    EXPECT_NE(tabView()->tabbar(), first.data());
    EXPECT_NE(tabView()->tabbar()->addPageButton(), nullptr) << "the strip of the edit mode";
}

TEST_F(SaleHomeTest, StoredPagesReplaceTheDefaultPageAfterTheNextFrame)
{
    storeFavourites({favouritePage(1, QStringLiteral("Ундаа"), {0}), favouritePage(2, QStringLiteral("Талх"), {1, 2})});
    openHome();
    EXPECT_EQ(stripLabels(), (QStringList{QStringLiteral("Бүх бараа"), QStringLiteral("Ундаа"), QStringLiteral("Талх")}));
    EXPECT_EQ(stripIds(), (QList<qint64>{0, 1, 2}));
    EXPECT_EQ(tabView()->favouritePage(2)->gridItems().at(2)->item()->pk, QStringLiteral("fav-2-2"));

    // Everything confirmed away: the default page comes back.
    state().clearAllItems();
    settle();
    EXPECT_EQ(stripLabels(), (QStringList{QStringLiteral("Бүх бараа"), QStringLiteral("Миний бараа")}));
}

TEST_F(SaleHomeTest, TapsSelectAndTheSelectedFavouriteTabRenamesInEditMode)
{
    ManualClock clock;
    ScopedClock installed(clock);
    storeFavourites({favouritePage(1, QStringLiteral("Ундаа"), {0}), favouritePage(2, QStringLiteral("Талх"), {1})});
    openHome();
    const auto tapTab = [this](int position) {
        tabView()->tabbar()->tapTab(position);
        settle();
    };
    const auto renameOpen = [this] {
        DialogRoute* top = window.dialogs.topDialog();
        return top && top->findChild<QirFavouriteNameChangeView*>();
    };

    // Outside edit mode a tap only selects, even on the selected tab.
    tapTab(1);
    tapTab(1);
    EXPECT_EQ(state().currentIndex(), 1);
    EXPECT_FALSE(renameOpen());

    state().setEditfavourite(true);
    tapTab(0);
    tapTab(0);
    EXPECT_FALSE(renameOpen()) << "the library tab is never renamed";
    tapTab(2);
    EXPECT_EQ(state().currentIndex(), 2);
    EXPECT_FALSE(renameOpen()) << "an unselected tab is selected first";
    tapTab(2);
    EXPECT_FALSE(renameOpen()) << "not while the strip still slides to it";
    clock.advance(std::chrono::milliseconds(QirTabController::kAnimationMs));
    tapTab(2);
    ASSERT_TRUE(renameOpen());

    auto* rename = window.dialogs.topDialog()->findChild<QirFavouriteNameChangeView*>();
    EXPECT_EQ(rename->button()->settings().onTap, nullptr) << "disabled while the field is empty";
    rename->field()->lineEdit()->setText(QStringLiteral("   "));
    typeText(rename->field()->lineEdit(), QStringLiteral(" "));
    ASSERT_TRUE(rename->button()->settings().onTap) << "a name of spaces is a name";
    rename->button()->settings().onTap();
    settle();
    EXPECT_FALSE(renameOpen());
    EXPECT_EQ(state().favourite(2)->tabName, QStringLiteral("    "));
    EXPECT_EQ(state().favourite(2)->models->size(), 1);
}

TEST_F(SaleHomeTest, TheCashierHeaderStartsEditingAndHadgalahEndsIt)
{
    ManualClock clock;
    ScopedClock installed(clock);
    openHome();
    QirSaleCashier* cashier = home->sidebar()->findChild<QirSaleCashier*>();
    ASSERT_NE(cashier, nullptr);
    cashier->openFavourites();
    settle();
    EXPECT_TRUE(state().editFavourite());
    EXPECT_EQ(state().currentIndex(), 1);
    EXPECT_EQ(tabView()->controller()->index(), 1);
    EXPECT_EQ(sidebarType(), QirMainSideBarType::confirmation);
    auto* confirmation = home->sidebar()->findChild<QirSidebarTypeConfirmation*>();
    ASSERT_NE(confirmation, nullptr);
    EXPECT_EQ(confirmation->button()->settings().label, QStringLiteral("Хадгалах"));
    EXPECT_EQ(home->confirmationConfig().title, QStringLiteral("Бараа тохируулах"));
    EXPECT_EQ(home->confirmationConfig().buttonText, QStringLiteral("Хадгалах"));

    confirmation->button()->click();
    settle();
    EXPECT_FALSE(state().editFavourite());
    EXPECT_EQ(sidebarType(), QirMainSideBarType::confirmation);
    clock.advance(QirSaleTabbarState::kSidebarReturnDelay);
    settle();
    EXPECT_EQ(sidebarType(), QirMainSideBarType::checkout);
    EXPECT_NE(home->sidebar()->findChild<QirSidebarTypeCheckout*>(), nullptr);
}

TEST_F(SaleHomeTest, TheConfirmationPageShowsTheTitleOfItsConfig)
{
    for (const QString& title : {QStringLiteral("Бараа тохируулах"), QStringLiteral("Үнэ тохируулах")}) {
        QirSidebarTypeConfirmation page(QirSidebarConfirmationConfig{title, QStringLiteral("Хадгалах"), {}});
        const auto* heading = page.findChild<QLabel*>(QStringLiteral("confirmationTitle"));
        ASSERT_NE(heading, nullptr);
        EXPECT_EQ(heading->text(), title);
    }
}

TEST_F(SaleHomeTest, TheNavigatorPushesOnlyItsCatalogueRoutes)
{
    openHome();
    QirSaleMainWrapper* main = home->mainWrapper();
    EXPECT_FALSE(main->push(QStringLiteral("/customer_page")));
    EXPECT_FALSE(main->push(QStringLiteral("/")));
    EXPECT_EQ(main->navigator()->depth(), 1);
    for (const QString& route : QirSaleMainWrapper::catalogueRoutes()) {
        SCOPED_TRACE(route.toStdString());
        QWidget* probe = createSaleCatalogueRoute(route, scope, nullptr);
        const bool available = probe != nullptr;
        delete probe;
        EXPECT_EQ(main->push(route), available);
        main->popToRoot();
        settle();
        EXPECT_EQ(main->navigator()->depth(), 1);
    }
    // The library's "Бараа" shortcut pushes "/product"; F6 brings the strip back.
    QWidget* probe = createSaleCatalogueRoute(QStringLiteral("/product"), scope, nullptr);
    const int expectedDepth = probe ? 2 : 1;
    delete probe;
    const QList<QirLibraryItemConfig>& options = tabView()->libraryView()->options();
    ASSERT_FALSE(options.isEmpty());
    EXPECT_EQ(options.first().title, QStringLiteral("Бараа"));
    options.first().onTap();
    settle();
    EXPECT_EQ(main->navigator()->depth(), expectedDepth);
    state().requestFocusSearchItem();
    settle();
    EXPECT_EQ(main->navigator()->depth(), 1);
}

TEST_F(SaleHomeTest, F6FromACataloguePageReturnsToTheStripAndFocusesTheSearch)
{
    openHome();
    QirSaleMainWrapper* main = home->mainWrapper();
    QLineEdit* search = tabView()->libraryView()->searchField()->lineEdit();
    for (const QString& route : QirSaleMainWrapper::catalogueRoutes()) {
        SCOPED_TRACE(route.toStdString());
        if (!main->push(route))
            continue;
        settle();
        ASSERT_EQ(main->navigator()->depth(), 2);
        // The cursor sits on the catalogue page when the key comes.
        const QList<QWidget*> stops = main->tabStops();
        if (!stops.isEmpty()) {
            stops.first()->setFocus();
            settle();
        }
        sale->requestFocusSearchItem();
        settle();
        EXPECT_EQ(main->navigator()->depth(), 1);
        EXPECT_EQ(QApplication::focusWidget(), search);
        search->clearFocus();
    }
}

TEST_F(SaleHomeTest, TabAndBacktabWrapInsideThePageOnTop)
{
    openHome();
    QirSaleMainWrapper* main = home->mainWrapper();
    const auto press = [](Qt::Key key) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key);
        settle();
    };
    // Strip page: the checkout sidebar beside it has controls of its own, which Tab never reaches.
    const QList<QWidget*> stripStops = main->tabStops();
    ASSERT_GE(stripStops.size(), 2);
    stripStops.first()->setFocus();
    settle();
    ASSERT_EQ(QApplication::focusWidget(), stripStops.first());
    for (qsizetype i = 1; i <= stripStops.size(); ++i) {
        press(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), stripStops.at(i % stripStops.size())) << "Tab " << i;
    }
    press(Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), stripStops.last());
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), stripStops.first());

    // A catalogue page on top: the covered strip is out of reach as well.
    ASSERT_TRUE(main->push(QStringLiteral("/discount")));
    settle();
    QWidget* top = main->navigator()->top();
    const QList<QWidget*> pageStops = main->tabStops();
    ASSERT_FALSE(pageStops.isEmpty());
    for (QWidget* stop : pageStops)
        EXPECT_TRUE(top->isAncestorOf(stop));
    pageStops.last()->setFocus();
    settle();
    for (qsizetype i = 0; i <= stripStops.size() + pageStops.size(); ++i) {
        press(Qt::Key_Tab);
        EXPECT_TRUE(top->isAncestorOf(QApplication::focusWidget())) << "Tab " << i;
    }
    press(Qt::Key_Backtab);
    EXPECT_TRUE(top->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(SaleHomeTest, MobileScreensHaveNoSidebarAndASegmentedStrip)
{
    openHome(QSize(400, 800));
    EXPECT_EQ(home->sidebar(), nullptr);
    QirMainTabbar* bar = tabView()->tabbar();
    EXPECT_TRUE(bar->mobileLayout());
    EXPECT_EQ(bar->syncButton(), nullptr);
    EXPECT_EQ(bar->layoutButton(), nullptr);
    EXPECT_EQ(bar->tabButtons().size(), 2);
    saveScreenshot(window.window, QStringLiteral("sale_home_mobile_400x800"));
}

TEST_F(SaleHomeTest, TheMenuControlRunsTheChosenRow)
{
    QStringList ran;
    QirMainTabbarMenuOptions menu({{QStringLiteral("Шошго хэвлэх"), [&ran] { ran << QStringLiteral("label"); }},
                                   {QStringLiteral("Засах"), [&ran] { ran << QStringLiteral("edit"); }}});
    ASSERT_EQ(menu.menu()->actions().size(), 2);
    EXPECT_EQ(menu.menu()->actions().at(1)->text(), QStringLiteral("Засах"));
    menu.menu()->actions().at(1)->trigger();
    menu.choose(0);
    menu.choose(7);
    EXPECT_EQ(ran, (QStringList{QStringLiteral("edit"), QStringLiteral("label")}));
}

TEST_F(SaleHomeTest, At1024By768TheSaleScreenIsWhole)
{
    store({QStringLiteral("p1"), QStringLiteral("Ёотон, үзэмтэй")});
    store({QStringLiteral("p2"), QStringLiteral("Өрөмтэй сүү 1л")});
    buildIndex();
    window.window.resize(1024, 768);
    openHome(QSize(1024, 768));
    for (const char* pk : {"p1", "p2", "p2"})
        cart().addItem(QirFavouriteGridItem::currentItem(*catalogueItem(QString::fromLatin1(pk), QString())));
    settle();
    saveScreenshot(window.window, QStringLiteral("sale_home_desktop_1024x768"));
    EXPECT_LE(home->minimumSizeHint().width(), 1024);
    const QRect shown(QPoint(0, 0), QSize(1024, 768));
    const auto whole = [&](const QWidget* widget) {
        return widget && widget->isVisible() && shown.contains(QRect(widget->mapTo(home, QPoint(0, 0)), widget->size()));
    };
    QirSidebarTypeCheckout* checkout = home->sidebar()->findChild<QirSidebarTypeCheckout*>();
    ASSERT_NE(checkout, nullptr);
    EXPECT_TRUE(whole(checkout->chargeButton())) << "the charge key is off screen";
    EXPECT_TRUE(whole(checkout->customerButton())) << "the customer button is off screen";
    for (const QirDynamicButton* button : {checkout->chargeButton(), checkout->customerButton()})
        EXPECT_EQ(button->shownCaption(), button->settings().label.value_or(QString())) << "the caption is cut";
    QList<QWidget*> lines;
    for (QWidget* line : checkout->findChildren<QWidget*>(QStringLiteral("qirCheckoutItem")))
        if (line->isVisible())
            lines.append(line);
    ASSERT_EQ(lines.size(), 2);
    for (const QWidget* line : lines)
        for (const char* part : {"lineName", "lineQuantity", "lineAmount"})
            EXPECT_TRUE(whole(line->findChild<QWidget*>(QLatin1String(part)))) << part << " is cut";
}

TEST_F(SaleHomeTest, Screenshots)
{
    store({QStringLiteral("p1"), QStringLiteral("Сүү 1л")});
    store({QStringLiteral("p2"), QStringLiteral("Талх")});
    store({QStringLiteral("p3"), QStringLiteral("Ус 0.5л")});
    buildIndex();
    QList<FavouriteItemModel> placed;
    qint64 slot = 0;
    for (const char* pk : {"p1", "p2", "p3"})
        placed.append({std::nullopt, QirFavouriteGridItem::currentItem(*catalogueItem(QString::fromLatin1(pk), QString())),
                       slot += 2});
    storeFavourites({FavouriteItemTabModel{1, QStringLiteral("Ундаа"), placed}});
    openHome();
    for (const char* pk : {"p1", "p2", "p2", "p3"})
        cart().addItem(QirFavouriteGridItem::currentItem(*catalogueItem(QString::fromLatin1(pk), QString())));
    settle();
    saveScreenshot(window.window, QStringLiteral("sale_home_desktop_1366x768"));
    state().setCurrentIndex(1);
    tabView()->controller()->setIndex(1);
    state().setEditfavourite(true);
    settle();
    saveScreenshot(window.window, QStringLiteral("sale_home_desktop_edit"));
}

} // namespace
