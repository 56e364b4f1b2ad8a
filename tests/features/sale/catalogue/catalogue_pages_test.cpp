// The catalogue pages of the sale screen over the real store, the sale service's item
// loader and the core service's category loader; the commands they publish are read off
// the process's bus.

#include "backend/state/sync_notifier.h"
#include "features/sale/presentation/catalogue/catalogue_paged_list.h"
#include "features/sale/presentation/catalogue/qir_category_page.h"
#include "features/sale/presentation/catalogue/qir_navigation_screen_wrapper.h"
#include "features/sale/presentation/catalogue/qir_product_page.h"
#include "features/sale/presentation/catalogue/qir_unit_page.h"
#include "features/sale/presentation/catalogue/sale_catalogue_routes.h"
#include "features/sale/presentation/home/qir_main_tabbar_menu_options.h"
#include "features/sale/sale_fixture.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/qir_loading.h"
#include "kit/controls/text_controller.h"

#include "support/screenshot.h"

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QToolButton>

namespace zarv::test {
namespace {

/// The subscriber of the process's bus in these tests: it notes every event.
struct Published {
    QList<QirTemplateEvent> events;
    static Published& instance()
    {
        // Made on the first call and not freed: the handler given to the bus keeps the raw
        // pointer, so the recorder has to outlive every fixture.
        static Published* recorder = [] {
            auto* r = new Published();
            EXPECT_TRUE(QirTemplate().onEvent([r](const QirTemplateEvent& event) { r->events.append(event); }));
            return r;
        }();
        return *recorder;
    }
    /// "command isMobile" of every event delivered since the last call.
    QStringList take()
    {
        // Lets events still waiting in the loop arrive first, so that they count for this call and
        // not for the next one.
        QApplication::processEvents();
        QStringList out;
        for (const QirTemplateEvent& event : std::as_const(events))
            out.append(event.value(QStringLiteral("command")).toText() + QLatin1Char(' ') +
                       event.value(QStringLiteral("isMobile")).toString());
        events.clear();
        return out;
    }
};

// Puts the catalogue pages on the fixture's store with a core service beside the sale service.
// Part of the state lives in process-wide singletons (the event recorder, QirSaleState,
// ControllerCore), so the constructor and the destructor reset what one test could pass on to the
// next.
class CataloguePagesTest : public SaleFixture {
protected:
    CataloguePagesTest() : installed(clock)
    {
        // Subscribes on the first use and throws away commands that an earlier test published.
        Published::instance().take();
        core = std::make_shared<CoreService>(CoreService::Services{sharedService(), nullptr, nullptr, pos});
        core->init();
        // Routes item loads to this fixture's sale service, with the page number, type, search
        // text and category handed on as they came.
        QirSaleState::instance().setSyncItem(
            [this](int page, std::optional<QString> type, std::optional<QString> search, std::optional<QString> category) {
                ++itemLoads;
                return sale->syncItems(page, std::move(type), std::move(search), std::move(category));
            });
        ControllerCore::instance().setPosInfo(InfoModel{});
    }
    // ControllerCore outlives the fixture. Its loaders are replaced by empty functions so that
    // none can be called into services that are gone, and the POS data goes back to defaults.
    ~CataloguePagesTest() override
    {
        ControllerCore::instance().setSyncCategories({});
        ControllerCore::instance().setDownloadDiscounts({});
        ControllerCore::instance().setDownloadDiscountDetail({});
        ControllerCore::instance().setDownloadCustomers({});
        ControllerCore::instance().syncFavouriteItemTabs({});
        ControllerCore::instance().setPosInfo(InfoModel{});
    }

    // Starts from a new InfoModel, so storing the ERP switch also puts the other fields, such as
    // the POS activity, back to their defaults.
    void setErp(bool on)
    {
        InfoModel info;
        info.isOdooEnabled = on;
        storePosInfo(info);
    }
    // The type decides whether the category page lists the entry: "product" and no type at all are
    // listed, "consu" is not.
    void storeCategory(const QString& pk, const QString& name, std::optional<QString> type)
    {
        ItemCategoryModel category;
        category.pk = pk;
        category.name = name;
        category.itemType = std::move(type);
        ASSERT_TRUE(service().categoryBox()->put(BoxKey(pk), category).ok());
    }
    /// Shows `page` as a window of `size` and lets its loads finish.
    template<typename P>
    P* show(P* page, QSize size = QSize(1000, 700))
    {
        // Sized before it is shown, since the width sets the screen class: in these tests 1000
        // counts as desktop and 390 as mobile.
        page->resize(size);
        page->show();
        (void)QTest::qWaitForWindowExposed(page);
        settle();
        return page;
    }
    // Runs several rounds because handling one event can post another, such as rows built after a
    // load. It does not wait for work on other threads; a test that depends on such work uses
    // QTest::qWaitFor.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    // Takes the first label with text in each row as its title. A row without one adds nothing, so
    // the result can be shorter than the list of rows.
    static QStringList titlesOf(const QList<QWidget*>& rows)
    {
        QStringList names;
        for (QWidget* row : rows)
            for (const QLabel* label : row->findChildren<QLabel*>())
                if (!label->text().isEmpty()) {
                    names.append(label->text());
                    break;
                }
        return names;
    }
    // Calls the row's action directly, without a mouse event. A row without an action does nothing
    // here and passes, so its effect has to be checked through the published commands.
    static void tap(QWidget* row)
    {
        auto* item = qobject_cast<QirLibraryItemData*>(row);
        ASSERT_NE(item, nullptr);
        if (item->data().onTap())
            item->data().onTap()();
    }
    // Gives an empty list for null or for a button of another type, so a missing menu shows as a
    // difference in the labels.
    static QStringList menuOf(QWidget* button)
    {
        QStringList labels;
        if (auto* menu = qobject_cast<QirMainTabbarMenuOptions*>(button))
            for (const QirTabbarMenuItem& item : menu->items())
                labels.append(item.label);
        return labels;
    }

    // Declared before `installed`, which is built from it and destroyed before it.
    ManualClock clock;
    ScopedClock installed;
    std::shared_ptr<CoreService> core;
    int itemLoads = 0;
};

TEST_F(CataloguePagesTest, ErpLinkAndScreenClassShapeTheCommands)
{
    storeMany(QStringLiteral("p"), 2);
    store({QStringLiteral("s-1"), QStringLiteral("Засвар"), std::nullopt, std::nullopt, std::nullopt, QStringLiteral("service")});
    storeCategory(QStringLiteral("c1"), QStringLiteral("Ундаа"), QStringLiteral("product"));
    buildIndex();

    struct Case {
        bool erp;
        QSize window;
        QStringList published;
        QStringList productMenu;
    };
    // The commands stand in the order in which the loop triggers them: create a category, tap one,
    // create a service, tap one, tap a product, choose the first menu entry. A tapped service
    // publishes editProduct as well, hence the pair. With the ERP link on, the create buttons and
    // row actions are gone and the menu starts with label printing, so one command remains. The
    // word after each command is its isMobile value.
    const Case cases[] = {
        {false, QSize(1000, 700),
         {QStringLiteral("addCategory false"), QStringLiteral("editCategory false"), QStringLiteral("addService false"),
          QStringLiteral("editProduct false"), QStringLiteral("editProduct false"), QStringLiteral("addProduct false")},
         {QStringLiteral("Бараа бүртгэх"), QStringLiteral("Шошго хэвлэх")}},
        {false, QSize(390, 800),
         {QStringLiteral("addCategory true"), QStringLiteral("editCategory true"), QStringLiteral("addService true"),
          QStringLiteral("editProduct true"), QStringLiteral("editProduct true"), QStringLiteral("addProduct true")},
         {QStringLiteral("Бараа бүртгэх"), QStringLiteral("Шошго хэвлэх")}},
        {true, QSize(1000, 700), {QStringLiteral("printProductBarcode false")}, {QStringLiteral("Шошго хэвлэх")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.erp ? "ERP" : "local") + (c.window.width() < 600 ? " mobile" : " desktop"));
        setErp(c.erp);
        std::unique_ptr<QirCategoryPage> categories(show(new QirCategoryPage(scope, true), c.window));
        std::unique_ptr<QirServicePage> services(show(new QirServicePage(true), c.window));
        std::unique_ptr<QirProductPage> products(show(new QirProductPage(true), c.window));

        EXPECT_EQ(categories->createButton() != nullptr, !c.erp);
        EXPECT_EQ(services->createButton() != nullptr, !c.erp);
        EXPECT_EQ(menuOf(products->menuButton()), c.productMenu);
        if (auto* create = categories->createButton())
            create->settings().onTap();
        ASSERT_EQ(categories->list()->rows().size(), 1);
        tap(categories->list()->rows().first());
        // The cast gives null both for a missing button and for another type, so with the ERP link
        // on this step is skipped.
        if (auto* create = qobject_cast<QirDynamicButton*>(services->createButton()))
            create->settings().onTap();
        ASSERT_EQ(services->list()->rows().size(), 1);
        tap(services->list()->rows().first());
        ASSERT_EQ(products->list()->rows().size(), 2);
        tap(products->list()->rows().first());
        auto* menu = qobject_cast<QirMainTabbarMenuOptions*>(products->menuButton());
        ASSERT_NE(menu, nullptr);
        // Entry 0 registers a product without the ERP link and prints labels with it, as the menu
        // then has just that entry.
        menu->choose(0);
        EXPECT_EQ(Published::instance().take(), c.published);
        // The title gives way on a mobile window.
        const auto* frame = products->findChild<QirNavigationScreenWrapper*>();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->titleLabel()->isVisible(), c.window.width() >= 600);
    }
}

TEST_F(CataloguePagesTest, BackArrowFollowsThePosActivity)
{
    // An empty activity stands for a POS that has none set and gets the arrow, the same as a
    // restaurant.
    const std::pair<QString, bool> cases[] = {{QStringLiteral("HOTEL"), false},
                                              {QStringLiteral("SERVICE"), false},
                                              {QStringLiteral("RESTAURANT"), true},
                                              {QString(), true}};
    for (const auto& [activity, arrow] : cases) {
        SCOPED_TRACE(activity.toStdString());
        InfoModel info;
        info.posActivity = activity;
        ControllerCore::instance().setPosInfo(info);
        for (const QString& route : {QStringLiteral("/category"), QStringLiteral("/service"), QStringLiteral("/product"),
                                    QStringLiteral("/discount")}) {
            // The POS data is set before the route builds its page, and every pass builds a new
            // page, so none carries over the arrow of the activity before.
            std::unique_ptr<QWidget> page(createSaleCatalogueRoute(route, scope, nullptr));
            ASSERT_NE(page, nullptr);
            const auto* frame = page->findChild<QirNavigationScreenWrapper*>();
            ASSERT_NE(frame, nullptr);
            EXPECT_EQ(frame->backButton() != nullptr, arrow) << route.toStdString();
        }
    }
    // A path outside the catalogue gives null and no substitute page.
    EXPECT_EQ(createSaleCatalogueRoute(QStringLiteral("/"), scope, nullptr), nullptr);
}

TEST_F(CataloguePagesTest, CategoryListEndsOnlyWhereTheLoaderEnds)
{
    // A whole page of "consu" categories comes first; the list still reaches the others.
    for (int n = 0; n < 20; ++n)
        storeCategory(QStringLiteral("k%1").arg(n, 2, 10, QLatin1Char('0')), QStringLiteral("Түүхий эд %1").arg(n),
                      QStringLiteral("consu"));
    // These two follow k00 to k19 in key order, so the first page of 20 holds nothing the list may
    // show.
    storeCategory(QStringLiteral("m1"), QStringLiteral("Ундаа"), QStringLiteral("product"));
    storeCategory(QStringLiteral("m2"), QStringLiteral("Цай"), std::nullopt);

    std::unique_ptr<QirCategoryPage> page(new QirCategoryPage(scope, true));
    EXPECT_EQ(page->list()->requestCount(), 0); // nothing loads before the list shows
    show(page.get());
    EXPECT_TRUE(page->list()->hasEnded());
    EXPECT_EQ(titlesOf(page->list()->rows()), (QStringList{QStringLiteral("Ундаа"), QStringLiteral("Цай")}));
    // Keys count from 0. The 22 categories fill page 0 with 20 and page 1 with 2, and page 2 comes
    // back empty and ends the list. Ending at the first page without visible rows would have
    // hidden both names.
    EXPECT_EQ(page->list()->requestedKey(), 2);

    // Capitals find what small letters find.
    for (const QString& search : {QStringLiteral("ЦАЙ"), QStringLiteral("цай")}) {
        page->searchField()->controller().setText(search);
        // Setting the text alone is not enough for this page, so the test calls onChanged itself,
        // as typing would. The unit page below filters on setText().
        page->searchField()->settings().onChanged(search);
        settle();
        EXPECT_EQ(titlesOf(page->list()->rows()), QStringList{QStringLiteral("Цай")}) << search.toStdString();
    }
}

TEST_F(CataloguePagesTest, LibraryRefreshCounterReloadsCategories)
{
    storeCategory(QStringLiteral("c1"), QStringLiteral("Ундаа"), QStringLiteral("product"));
    std::unique_ptr<QirCategoryPage> page(show(new QirCategoryPage(scope, false)));
    // Read after the page has shown and settled, so that the first load is not taken for the
    // reload.
    const int before = page->list()->requestCount();
    LibraryRefreshNotifier& counter = scope.read(libraryRefreshProvider);
    counter.increment();
    settle();
    EXPECT_GT(page->list()->requestCount(), before);
    // Still one row: the reload replaces the list and does not append to it.
    EXPECT_EQ(page->list()->rows().size(), 1);
}

TEST_F(CataloguePagesTest, NotificationsRedrawTheRowsWithoutLoading)
{
    storeCategory(QStringLiteral("c1"), QStringLiteral("Ундаа"), QStringLiteral("product"));
    storeMany(QStringLiteral("p"), 2);
    buildIndex();
    std::unique_ptr<QirCategoryPage> categories(show(new QirCategoryPage(scope, false)));
    std::unique_ptr<QirProductPage> products(show(new QirProductPage(false)));
    const int categoryLoads = categories->list()->requestCount();
    const int productLoads = products->list()->requestCount();
    const auto actionOf = [](QWidget* row) { return bool(qobject_cast<QirLibraryItemData*>(row)->data().onTap()); };
    // Both rows must have an action at first, or the missing one at the end would prove nothing.
    ASSERT_TRUE(actionOf(categories->list()->rows().first()));
    ASSERT_TRUE(actionOf(products->list()->rows().first()));
    // A QPointer turns null when its row is deleted, so a rebuilt row fails the comparison even if
    // it lands at the same address.
    const QPointer<QWidget> categoryRow = categories->list()->rows().first();
    const QPointer<QWidget> productRow = products->list()->rows().first();
    const QStringList productTitles = titlesOf(products->list()->rows());

    // The ERP link comes on: the rows shown stay, with no action and the same texts, and
    // nothing was loaded.
    setErp(true);
    ControllerCore::instance().notifyListeners();
    // The changed stock would lead to a reload after the quiet time, but the manual clock stands
    // still in this test, so only the redraw can happen.
    setStoredStock(QStringLiteral("p-2"), Number(3));
    settle();
    EXPECT_EQ(categories->list()->requestCount(), categoryLoads);
    EXPECT_EQ(products->list()->requestCount(), productLoads);
    ASSERT_EQ(categories->list()->rows().size(), 1);
    ASSERT_EQ(products->list()->rows().size(), 2);
    EXPECT_EQ(categories->list()->rows().first(), categoryRow.data());
    EXPECT_EQ(products->list()->rows().first(), productRow.data());
    EXPECT_EQ(titlesOf(products->list()->rows()), productTitles);
    EXPECT_FALSE(actionOf(categories->list()->rows().first()));
    EXPECT_FALSE(actionOf(products->list()->rows().first()));
    // Without an action the row also loses its clickable look: the cursor is the plain arrow.
    EXPECT_EQ(products->list()->rows().first()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(CataloguePagesTest, ProductListOfTwentyAsksForAnEmptySecondPage)
{
    storeMany(QStringLiteral("p"), 20);
    buildIndex();
    std::unique_ptr<QirProductPage> page(show(new QirProductPage(true), QSize(1000, 400)));
    EXPECT_EQ(page->list()->rows().size(), 20);
    // A full page of 20 does not show whether more follow, so the list has to ask for page 1. That
    // one is empty, which ends the list and leaves the 20 rows as they are.
    page->list()->loadMore(); // the cashier scrolls to the end
    settle();
    EXPECT_EQ(page->list()->requestedKey(), 1);
    EXPECT_TRUE(page->list()->hasEnded());
    EXPECT_EQ(page->list()->rows().size(), 20);
    saveScreenshot(*page, QStringLiteral("catalogue_product_page"));
}

TEST_F(CataloguePagesTest, AStoreBurstReloadsOnceAfterTheQuietTime)
{
    storeMany(QStringLiteral("p"), 3);
    buildIndex();
    std::unique_ptr<QirProductPage> products(show(new QirProductPage(false)));
    // The item changed below is a product, yet the service list is expected to reload as well:
    // both pages follow the same store.
    std::unique_ptr<QirServicePage> services(show(new QirServicePage(false)));
    const int productLoads = products->list()->refreshCount();
    const int serviceLoads = services->list()->refreshCount();

    // Ten changes 250 ms apart last 2.5 seconds without a reload, so each one must restart the
    // quiet time. The 300 ms after the loop make 550 ms since the last change, and exactly one
    // reload follows for the whole burst.
    for (int n = 0; n < 10; ++n) {
        setStoredStock(QStringLiteral("p-1"), Number(n));
        clock.advance(std::chrono::milliseconds(250));
        settle();
    }
    EXPECT_EQ(products->list()->refreshCount(), productLoads);
    EXPECT_EQ(services->list()->refreshCount(), serviceLoads);
    clock.advance(std::chrono::milliseconds(300));
    settle();
    EXPECT_EQ(products->list()->refreshCount(), productLoads + 1);
    EXPECT_EQ(services->list()->refreshCount(), serviceLoads + 1);
    // The reloaded page's rows are read off the UI thread: a loaded machine brings them after
    // the settle's few event rounds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return products->list()->rows().size() == 3; }, 5000))
        << "the reloaded page shows the stored products, found " << products->list()->rows().size();
}

TEST_F(CataloguePagesTest, UnitPageFiltersTheStoredUnits)
{
    for (const auto& [pk, name] : {std::pair{"u1", "Ширхэг"}, std::pair{"u2", "Килограмм"}, std::pair{"u3", "Литр"}}) {
        UomModel unit;
        // The keys are ASCII while the names are Cyrillic, so the names need fromUtf8() to come
        // out right.
        unit.pk = QString::fromLatin1(pk);
        unit.name = QString::fromUtf8(name);
        ASSERT_TRUE(service().uomBox()->put(BoxKey(unit.pk.value()), unit).ok());
    }
    std::unique_ptr<QirUnitPage> page(show(new QirUnitPage()));
    EXPECT_EQ(page->rows().size(), 3);
    EXPECT_FALSE(page->emptyText()->isVisible());

    // Capitals find "Литр" as well. No settle() follows, because the filter runs inside setText()
    // and the rows are already the new ones on the next line.
    page->searchField()->controller().setText(QStringLiteral("ЛИТ"));
    EXPECT_EQ(titlesOf(page->rows()), QStringList{QStringLiteral("Литр")});
    tap(page->rows().first());
    EXPECT_EQ(Published::instance().take(), QStringList{QStringLiteral("editUnitOfMeasure false")});

    // None of the three unit names contains this text, so the message takes the place of the rows.
    page->searchField()->controller().setText(QStringLiteral("метр"));
    EXPECT_TRUE(page->rows().isEmpty());
    EXPECT_TRUE(page->emptyText()->isVisible());
    EXPECT_EQ(page->emptyText()->text(), QStringLiteral("UOM олдсонгүй"));
}

TEST_F(CataloguePagesTest, FramedPagesLookRight)
{
    storeMany(QStringLiteral("Сүү"), 6);
    buildIndex();
    for (const auto& [pk, name] : {std::pair{"c1", "Ундаа"}, std::pair{"c2", "Сүүн бүтээгдэхүүн"}, std::pair{"c3", "Талх"}})
        storeCategory(QString::fromLatin1(pk), QString::fromUtf8(name), QStringLiteral("product"));
    std::unique_ptr<QirCategoryPage> categories(show(new QirCategoryPage(scope, true)));
    // All three categories are of type "product", so none is filtered out.
    EXPECT_EQ(categories->list()->rows().size(), 3);
    saveScreenshot(*categories, QStringLiteral("catalogue_category_page"));

    // An empty product list shows its message.
    std::unique_ptr<QirServicePage> services(show(new QirServicePage(true)));
    // The six items stored above are not services, so this list stays empty although the store is
    // not.
    EXPECT_TRUE(services->list()->rows().isEmpty());
    const auto* empty = services->findChild<QirNoItemFound*>();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->detailLabel()->text(), QStringLiteral("Үйлчилгээний жагсаалт\nхоосон байна"));
    saveScreenshot(*services, QStringLiteral("catalogue_service_page_empty"));
}

} // namespace
} // namespace zarv::test
