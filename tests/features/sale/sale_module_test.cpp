/*
 * Checks the sale module layer by layer: window size classes, the template bus, the commands and
 * controllers that put events on it, the home chosen for an activity, and the registration that
 * ties them to the app. Events are delivered on a later turn of the event loop, so a test posts,
 * runs processEvents and then looks. The controllers, the recorder, the sale home factory, the
 * page table and the service locator outlive a single test. Tests therefore drain leftovers first,
 * count signals with a spy of their own, or put back what they installed.
 */
#include "features/sale/sale_feature.h"

#include "features/home/home_feature.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"
#include "kit/navigation/unbuilt_screen.h"

#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMetaEnum>
#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

using namespace zarv;
using namespace zarv::test;

namespace {

// Goes through Value so that a record carried under "ret" is written out with its own fields. The
// ordered JSON type keeps the keys in insertion order, which the command test compares.
nlohmann::ordered_json jsonOf(const QirTemplateEvent& event)
{
    return Value(event).toJson();
}

/// The one subscriber of the process's bus in these tests: it notes every event.
struct BusRecorder {
    // Holds the raw events in delivery order since the last take(). A test that needs the C++
    // record inside an event must read it here, before take() clears the list.
    QList<QirTemplateEvent> events;

    // The first call creates the recorder and subscribes it; later calls return the same object.
    // It is never deleted, because the handler on the bus holds the plain pointer r for the rest
    // of the process.
    static BusRecorder& instance()
    {
        static BusRecorder* recorder = [] {
            auto* r = new BusRecorder();
            // onEvent reports through its result whether the subscription was taken. This check
            // runs once, inside whichever test calls instance() first, so a failure shows up in
            // that test.
            EXPECT_TRUE(QirTemplate().onEvent([r](const QirTemplateEvent& event) { r->events.append(event); }));
            return r;
        }();
        return *recorder;
    }
    /// The events delivered once the bus had its turn.
    QList<nlohmann::ordered_json> take()
    {
        // Events posted just before are still queued. Without this turn they would be missing here
        // and turn up in a later test's result.
        QApplication::processEvents();
        QList<nlohmann::ordered_json> out;
        for (const QirTemplateEvent& event : std::as_const(events))
            out.append(jsonOf(event));
        // Clearing here also makes take() a way to drain: the command tests call it first and
        // ignore the result.
        events.clear();
        return out;
    }
};

// The name is read as UTF-8 because the tests pass Cyrillic text; Latin-1, good enough for the
// keys, would turn every byte of it into a character of its own.
ItemModel itemNamed(const char* pk, const char* name)
{
    ItemModel item;
    item.pk = QString::fromLatin1(pk);
    item.name = QString::fromUtf8(name);
    return item;
}

} // namespace

// ---- Screen classes ----------------------------------------------------------------------

TEST(ResponsiveInfoTest, TheClassComesFromTheWindowSize)
{
    struct Case {
        double w, h;
        ScreenState state;
    };
    // The sizes sit on both sides of each switch. Upright windows change at 600 and 1024 wide,
    // landscape ones at 800 and 1200. A landscape desktop also needs a wide enough shape: 1200 x
    // 700 (1.714) passes, 1200 x 706 (1.6997) is still a tablet. A watch is below 300 on both
    // sides, so 299 x 300 is already mobile.
    const Case cases[] = {
        {299, 299, ScreenState::watch},   {299, 300, ScreenState::mobile},   {300, 299, ScreenState::mobile},
        {599, 900, ScreenState::mobile},  {600, 900, ScreenState::tablet},   {1023, 1200, ScreenState::tablet},
        {1024, 1200, ScreenState::desktop}, {1000, 1000, ScreenState::tablet}, {1200, 700, ScreenState::desktop},
        {1200, 706, ScreenState::tablet}, {1200, 800, ScreenState::tablet},  {1199, 600, ScreenState::tablet},
        {800, 600, ScreenState::tablet},  {799, 600, ScreenState::mobile},   {1920, 1080, ScreenState::desktop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        const ResponsiveInfo info = ResponsiveInfo::fromWindow(QSizeF(c.w, c.h));
        EXPECT_EQ(info.screenState, c.state);
        // The comparison is strict, so a square window such as 1000 x 1000 counts as portrait.
        EXPECT_EQ(info.orientation, c.w > c.h ? ScreenOrientation::landscape : ScreenOrientation::portrait);
    }
    // Zero height must not reach a plain division: 10 x 0 gives infinity, and 0 x 0 gives 0.0
    // where 0.0 / 0.0 would give NaN, which compares unequal to everything.
    EXPECT_EQ(ResponsiveInfo::fromWindow(QSizeF(10, 0)).aspectRatio, std::numeric_limits<double>::infinity());
    EXPECT_EQ(ResponsiveInfo::fromWindow(QSizeF(0, 0)).aspectRatio, 0.0);
}

// Lines are checked by their position, so adding, removing or moving a line in toString() means
// new indexes here as well.
TEST(ResponsiveInfoTest, ReportNamesTheClassAndTheFlags)
{
    const QString report = ResponsiveInfo::fromWindow(QSizeF(1200, 800), 1.25).toString();
    const QStringList lines = report.split(QLatin1Char('\n'));
    // An ASSERT, because the indexes below reach up to 16 and would read past the end of a shorter
    // list.
    ASSERT_EQ(lines.size(), 19);
    EXPECT_EQ(lines.first(), QStringLiteral("==== Responsive Info ===="));
    EXPECT_EQ(lines[1], QStringLiteral("Screen State     : tablet"));
    EXPECT_EQ(lines[2], QStringLiteral("Screen Size      : 1200 x 800"));
    // The divider and the closing rule are 25 characters long, the same width as the title line.
    EXPECT_EQ(lines[7], QString(25, QLatin1Char('-')));
    EXPECT_EQ(lines[9], QStringLiteral("isTablet         : true"));
    EXPECT_EQ(lines[16], QStringLiteral("isWindows        : true"));
    EXPECT_EQ(lines.last(), QString(25, QLatin1Char('=')));
}

// The view is 200 wide inside a window of 1280 x 720. Classed by its own size it would be mobile;
// desktop shows that the window's size decides.
TEST(ResponsiveViewTest, ANarrowPanelOfAWideWindowIsDesktopAndAResizeRebuildsIt)
{
    QWidget window;
    window.resize(1280, 720);
    QStringList built;
    auto* view = new QirResponsiveView(
        [&](const ResponsiveInfo& info, QWidget* parent) -> QWidget* {
            // Notes one name per build, so the last entry is the class most recently built and the
            // length of the list is the number of builds.
            built << QString::fromLatin1(QMetaEnum::fromType<ScreenState>().valueToKey(int(info.screenState)));
            return new QLabel(info.isMobile() ? QStringLiteral("mobile") : QStringLiteral("wide"), parent);
        },
        &window);
    view->setGeometry(0, 0, 200, 720);
    window.show();
    QApplication::processEvents();
    EXPECT_TRUE(view->info().isDesktop());
    EXPECT_EQ(built.last(), QStringLiteral("desktop"));

    // Made after the first show, so signals from the initial layout are not in the count.
    QSignalSpy changes(view, &QirResponsiveView::infoChanged);
    // 700 x 600 is landscape and below 800 wide, hence mobile.
    window.resize(700, 600);
    QApplication::processEvents();
    EXPECT_TRUE(view->info().isMobile());
    EXPECT_EQ(built.last(), QStringLiteral("mobile"));
    // The text comes from the label the builder returned, so this shows that the content widget
    // itself was replaced and not just the info.
    EXPECT_EQ(qobject_cast<QLabel*>(view->content())->text(), QStringLiteral("mobile"));
    const qsizetype builds = built.size();
    window.resize(710, 600); // same class: told, not rebuilt
    QApplication::processEvents();
    EXPECT_EQ(built.size(), builds);
    // One signal for 700 x 600 and one for 710 x 600: infoChanged follows the info, while a
    // rebuild follows the class.
    EXPECT_EQ(changes.count(), 2);
}

// ---- The bus -----------------------------------------------------------------------------

TEST(MethodChannelQirTemplateTest, EventsBeforeTheSubscriptionArriveAfterItInOrder)
{
    MethodChannelQirTemplate bus;
    bus.addEvent({{QStringLiteral("template"), QStringLiteral("core")}, {QStringLiteral("command"), QStringLiteral("a")}});
    bus.addEvent({{QStringLiteral("template"), QStringLiteral("sale")}, {QStringLiteral("command"), QStringLiteral("b")}});
    // A turn passes with no subscriber; the two events must stay queued and not be dropped.
    QApplication::processEvents();
    EXPECT_EQ(bus.pendingCount(), 2);

    QStringList seen;
    ASSERT_TRUE(bus.onEvent([&](const QirTemplateEvent& e) { seen << e.value(QStringLiteral("command")).toText(); }));
    EXPECT_TRUE(seen.isEmpty()) << "delivery waits for a later turn";
    // Posted after the subscription but before the backlog went out, so "c" has to line up behind
    // "a" and "b".
    bus.addEvent({{QStringLiteral("template"), QStringLiteral("restaurant")}, {QStringLiteral("command"), QStringLiteral("c")}});
    EXPECT_TRUE(seen.isEmpty());
    QApplication::processEvents();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));

    // One subscriber for the life of the bus.
    EXPECT_FALSE(bus.onEvent([](const QirTemplateEvent&) {}));
    // The refused handler must not displace the first one, which still receives "d". This event
    // names no template at all, so the bus delivers without looking at the addressee.
    bus.addEvent({{QStringLiteral("command"), QStringLiteral("d")}});
    QApplication::processEvents();
    EXPECT_EQ(seen.last(), QStringLiteral("d"));
}

TEST(MethodChannelQirTemplateTest, AFailingSubscriberLosesThatEventOnly)
{
    MethodChannelQirTemplate bus;
    QStringList seen;
    ASSERT_TRUE(bus.onEvent([&](const QirTemplateEvent& e) {
        const QString command = e.value(QStringLiteral("command")).toText();
        // The throw comes before the append, so "boom" never enters the list. The exception has to
        // end inside the bus, since nothing here catches it around processEvents.
        if (command == QLatin1String("boom"))
            throw std::runtime_error("no handler");
        seen << command;
    }));
    // An unknown addressee, a throwing handler, then a regular command: the last still arrives.
    bus.addEvent({{QStringLiteral("template"), QStringLiteral("pharmacy")}, {QStringLiteral("command"), QStringLiteral("x")}});
    bus.addEvent({{QStringLiteral("template"), QStringLiteral("core")}, {QStringLiteral("command"), QStringLiteral("boom")}});
    bus.addEvent({{QStringLiteral("template"), QStringLiteral("core")}, {QStringLiteral("command"), QStringLiteral("sync")}});
    QApplication::processEvents();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("x"), QStringLiteral("sync")}));
}

// Calls and expected maps are paired by position. A new command needs its call and its entry at
// the same place in both lists, and the fixed index 11 at the end moves if it goes in before
// remove_item.
TEST(SaleModuleCommandsTest, EveryCommandHasItsExactMap)
{
    BusRecorder& bus = BusRecorder::instance();
    // Drops whatever earlier tests in this process left behind; one leftover event would shift
    // every comparison below.
    bus.take();
    QirSaleState& sale = QirSaleState::instance();
    const ItemModel milk = itemNamed("p1", "Сүү");
    ItemCategoryModel drinks;
    drinks.pk = QStringLiteral("c1");
    drinks.name = QStringLiteral("Ундаа");
    UomModel kg;
    kg.name = QStringLiteral("кг");
    PosCustomerModel bat;
    bat.pk = QStringLiteral("7");
    bat.name = QStringLiteral("Бат");
    FavouriteItemTabModel tab;
    tab.tabId = 1;
    tab.tabName = QStringLiteral("Нүүр");

    sale.addProduct(true);
    sale.addCategory(false);
    sale.addService(true);
    sale.addUom(false);
    // Called without an argument, yet its event carries isMobile false. stockQrCheck and
    // addCustomer have no isMobile key at all.
    sale.printProductBarcode();
    sale.stockQrCheck();
    sale.addCustomer();
    sale.editProduct(milk, true);
    sale.editCategory(drinks, false);
    sale.editUom(kg, true);
    // This one leaves as the core command "sync" with an onClick event, although a restaurant
    // controller sends it; removeItem next to it is addressed to the restaurant cart.
    ControllerRestaurant::instance().syncCategories();
    ControllerRestaurant::instance().removeItem(QStringLiteral("p1"), 2);
    // The tabs travel as an array, even when there is just one.
    QirTemplateCommands::addToFavouriteProduct({tab});
    QirTemplateCommands::addCustomerToCart(bat);
    QirTemplateCommands::removeCustomerFromCart();
    QirTemplateCommands::customerNoteAdd(bat);

    using J = nlohmann::ordered_json;
    // Covers the commands with the keys template, command, isMobile in that order. The edit
    // commands put "ret" before isMobile, so they are spelled out below.
    const auto core = [](const char* command, bool isMobile) {
        return J{{"template", "core"}, {"command", command}, {"isMobile", isMobile}};
    };
    const J expected[] = {
        core("addProduct", true),
        core("addCategory", false),
        core("addService", true),
        core("addUnitOfMeasure", false),
        core("printProductBarcode", false),
        J{{"template", "core"}, {"command", "stockQrCheck"}},
        J{{"template", "core"}, {"command", "addCustomer"}},
        J{{"template", "core"}, {"command", "editProduct"}, {"ret", milk.toJson()}, {"isMobile", true}},
        J{{"template", "core"}, {"command", "editCategory"}, {"ret", drinks.toJson()}, {"isMobile", false}},
        J{{"template", "core"}, {"command", "editUnitOfMeasure"}, {"ret", kg.toJson()}, {"isMobile", true}},
        J{{"template", "core"}, {"command", "sync"}, {"event", "onClick"}},
        J{{"template", "restaurant"}, {"section", "cart"}, {"command", "remove_item"}, {"ret", {{"item", "p1"}, {"index", 2}}}},
        J{{"template", "core"}, {"command", "addToFavouriteProduct"}, {"ret", J::array({tab.toJson()})}},
        J{{"template", "sale"}, {"section", "cart"}, {"command", "addCustomerToCart"}, {"ret", bat.toJson()}},
        J{{"template", "sale"}, {"section", "cart"}, {"command", "removeCustomerFromCart"}},
        J{{"template", "sale"}, {"section", "cart"}, {"command", "customerNoteAdd"}, {"ret", bat.toJson()}},
    };
    const QList<J> seen = bus.take();
    // An ASSERT, because the loop uses one index for both lists and seen[11] is read after it.
    ASSERT_EQ(seen.size(), qsizetype(std::size(expected)));
    for (qsizetype i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i].dump(), expected[i].dump()) << "event " << i; // dump: key order counts
    // The index is an integer, not a real.
    EXPECT_TRUE(seen[11]["ret"]["index"].is_number_integer());
}

// Looks at the event before it becomes JSON: a subscriber in the same process can get the typed
// record back, with its fields unchanged.
TEST(SaleModuleCommandsTest, TheRecordsTravelAsTheyAre)
{
    BusRecorder& bus = BusRecorder::instance();
    bus.take();
    ItemModel milk = itemNamed("p9", "Сүү");
    milk.totalQty = Number(5);
    QirSaleState::instance().editProduct(milk, false);
    // Runs the loop by hand, since take() would convert the event and clear the list before the
    // record could be read.
    QApplication::processEvents();
    ASSERT_EQ(bus.events.size(), 1);
    const ItemModel* carried = bus.events.first().value(QStringLiteral("ret")).recordIf<ItemModel>();
    ASSERT_NE(carried, nullptr);
    EXPECT_EQ(carried->pk, QStringLiteral("p9"));
    EXPECT_EQ(carried->totalQty, Number(5));
    // The recorder outlives this test, so its event is removed here.
    bus.take();
}

// ---- Controllers -------------------------------------------------------------------------

TEST(SaleControllersTest, SettersStoreAndNotify)
{
    ControllerCore& core = ControllerCore::instance();
    // The controller is shared by the whole process; a spy made here counts just the changes of
    // this test.
    QSignalSpy coreChanges(&core, &ControllerCore::changed);
    InfoModel info;
    core.setPosInfo(info);
    core.setCustomers({PosCustomerModel{}});
    // The coroutine finishes at once with an empty list. It is stored and tested for presence
    // below, never run.
    core.setSyncCategories([](int, std::optional<QString>, std::optional<QString>) -> QCoro::Task<QList<ItemCategoryModel>> {
        co_return QList<ItemCategoryModel>{};
    });
    EXPECT_EQ(coreChanges.count(), 3);
    EXPECT_TRUE(core.posInfo().has_value());
    EXPECT_EQ(core.customers().size(), 1);
    EXPECT_TRUE(static_cast<bool>(core.syncCategories()));

    ControllerRestaurant& restaurant = ControllerRestaurant::instance();
    QSignalSpy restaurantChanges(&restaurant, &ControllerRestaurant::changed);
    // Empty lists still notify, and so does items(), which takes no argument: four calls, four
    // signals.
    restaurant.sectors({});
    restaurant.tables({});
    restaurant.categories({});
    restaurant.items();
    EXPECT_EQ(restaurantChanges.count(), 4);
}

TEST(SaleControllersTest, TheLibraryStateKeepsItsOwnCopyAndEmptiesTheItemState)
{
    QirSaleState& sale = QirSaleState::instance();
    QirSaleItemState& item = QirSaleItemState::instance();
    // Filled first, so that finding it empty after setItems() is an effect of that call and not
    // the starting state.
    item.setItem(itemNamed("p1", "Сүү"));
    ASSERT_TRUE(item.item().has_value());

    QList<ItemRef> page{std::make_shared<const ItemModel>(itemNamed("p1", "Сүү")),
                        std::make_shared<const ItemModel>(itemNamed("p2", "Талх"))};
    QSignalSpy restarts(&sale, &QirSaleState::itemsRestarted);
    sale.setItems(page);
    // The caller's list becomes p1, p3 after it was handed over. The state must still show p1, p2;
    // if it shared the caller's list, entry 1 would be p3.
    page.removeLast();
    page.append(std::make_shared<const ItemModel>(itemNamed("p3", "Өндөг")));
    ASSERT_TRUE(sale.items().has_value());
    ASSERT_EQ(sale.items()->size(), 2);
    EXPECT_EQ(sale.items()->at(1)->pk, QStringLiteral("p2"));
    EXPECT_FALSE(item.item().has_value());
    EXPECT_EQ(restarts.count(), 1);

    // Created after setItems(), so a notification from that call cannot be mistaken for one from
    // refreshItems().
    QSignalSpy changes(&sale, &QirSaleState::changed);
    sale.refreshItems();
    EXPECT_EQ(restarts.count(), 2);
    EXPECT_EQ(changes.count(), 0) << "a refresh restarts the pages without notifying";

    // Read and not assumed, because an earlier test may have left either view. Two toggles lead
    // back to it, so the shared state ends as it was found.
    const QirLibraryViewType start = sale.viewType();
    sale.changeViewType();
    EXPECT_NE(sale.viewType(), start);
    sale.changeViewType();
    EXPECT_EQ(sale.viewType(), start);
    EXPECT_EQ(changes.count(), 2);
}

TEST(SaleControllersTest, TheWrapperHandsEveryScreenTheControllers)
{
    auto* screen = new QLabel(QStringLiteral("sale"));
    QirTemplateWrapper wrapper(screen);
    EXPECT_EQ(QirTemplateWrapper::of(screen), &wrapper);
    // Compares addresses: both ways must reach the same state object, since a separate copy would
    // miss later changes.
    EXPECT_EQ(&QirTemplateWrapper::of(screen)->saleState(), &QirTemplate().controller().saleState());
    EXPECT_EQ(&wrapper.core(), &ControllerCore::instance());
    QLabel alone;
    // Outside a wrapper the lookup gives null, so code that may run there has to test the result.
    EXPECT_EQ(QirTemplateWrapper::of(&alone), nullptr);
}

// ---- Home per activity -------------------------------------------------------------------

TEST(QirTemplateHomeTest, TheHomeFollowsTheActivity)
{
    ProviderScope scope;
    QirTemplateHome::setSaleHomeFactory({});
    struct Case {
        int position;
        QirTemplateHome::HomeKind kind;
    };
    // Positions are plain integers, as the constructor takes them. The bare 7 and 12 end up under
    // construction as well, while service and restaurant get an empty home.
    const Case cases[] = {
        {int(QirPosType::service), QirTemplateHome::HomeKind::empty},
        {int(QirPosType::sale), QirTemplateHome::HomeKind::saleHome},
        {int(QirPosType::pharmacy), QirTemplateHome::HomeKind::underConstruction},
        {int(QirPosType::patrolStation), QirTemplateHome::HomeKind::underConstruction},
        {int(QirPosType::restaurant), QirTemplateHome::HomeKind::empty},
        {int(QirPosType::hotel), QirTemplateHome::HomeKind::underConstruction},
        {int(QirPosType::appointment), QirTemplateHome::HomeKind::underConstruction},
        {7, QirTemplateHome::HomeKind::underConstruction},
        {12, QirTemplateHome::HomeKind::underConstruction},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        QirTemplateHome home(c.position, scope);
        EXPECT_EQ(home.homeKind(), c.kind);
        if (c.kind == QirTemplateHome::HomeKind::underConstruction) {
            auto* text = home.findChild<QLabel*>(QStringLiteral("underConstructionText"));
            // The text is read through this pointer, so a missing label must stop the test here.
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->text(), QStringLiteral("This type development in progress"));
        }
        if (c.kind == QirTemplateHome::HomeKind::empty) {
            EXPECT_EQ(home.view()->objectName(), QStringLiteral("emptyHome"));
        }
    }

    // The sale activity shows the sale home once it is installed; the stand-in before.
    {
        // The table already gave saleHome with no factory set. The kind names the activity; the
        // view tells whether a real home was supplied.
        QirTemplateHome home(QirPosType::sale, scope);
        EXPECT_NE(qobject_cast<UnbuiltScreen*>(home.view()), nullptr);
    }
    QirTemplateHome::setSaleHomeFactory([](ProviderScope&, QWidget* parent) -> QWidget* {
        // Created under the parent it is handed, so Qt deletes the label together with that
        // widget.
        auto* sale = new QLabel(QStringLiteral("QirSaleHome"), parent);
        sale->setObjectName(QStringLiteral("QirSaleHome"));
        return sale;
    });
    QirTemplateHome home(QirPosType::sale, scope);
    EXPECT_EQ(home.view()->objectName(), QStringLiteral("QirSaleHome"));
    // Left in place, this factory would also serve sale homes built by later tests.
    QirTemplateHome::setSaleHomeFactory({});
}

TEST(QirTemplateHomeTest, ThePlaceholderHasItsMenus)
{
    UnderConstructionHome home;
    home.resize(800, 500);
    const auto* bar = home.findChild<QMenuBar*>(QStringLiteral("underConstructionMenu"));
    ASSERT_NE(bar, nullptr);
    // Flattens the menus into one list, with entries indented by two spaces and separators left
    // out, so a single comparison covers wording, order and which menu an entry belongs to.
    QStringList titles;
    for (QAction* menu : bar->actions()) {
        titles << menu->text();
        // Needs a submenu behind each action on the bar, as menu() is null for a plain action.
        for (QAction* item : menu->menu()->actions())
            if (!item->isSeparator())
                titles << QStringLiteral("  ") + item->text();
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Үйл ажиллагаа"), QStringLiteral("  Хөгжүүлэлтийн горим солих"),
                                   QStringLiteral("  Ээлж солих"), QStringLiteral("  Гарах"), QStringLiteral("Тохиргоо"),
                                   QStringLiteral("  Посын  тохиргоо"), QStringLiteral("  Посын төрөл солих")}));
    home.show();
    // Lets the show and paint events run before the picture is taken.
    QApplication::processEvents();
    EXPECT_FALSE(saveScreenshot(home, QStringLiteral("sale_under_construction_home")).isEmpty());
}

TEST(SaleFeatureTest, TheRegistrationInstallsTheTemplateHomeAndThePictureLoader)
{
    ProviderScope scope;
    // Empties the page table first, so that the page found below can only come from
    // registerSale().
    HomePages::resetForTests();
    registerSale(scope);
    EXPECT_NE(getIt.find<NetworkImageLoader>(), nullptr);
    // The shared loader and the one in the locator must be one object, not two loaders side by
    // side.
    EXPECT_EQ(&NetworkImageLoader::shared(), getIt.find<NetworkImageLoader>().get());
    ASSERT_TRUE(HomePages::hasPage(HomePage::templateHome));
    QWidget parent;
    // Goes through the page table as the app would. The pharmacy activity in the context has to
    // reach the home, which the under-construction kind below confirms. The page is a child of the
    // local parent and is deleted with it.
    QWidget* page = HomePages::create(HomePage::templateHome, scope, HomePageContext{.posType = QirPosType::pharmacy}, &parent);
    auto* home = qobject_cast<QirTemplateHome*>(page);
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->homeKind(), QirTemplateHome::HomeKind::underConstruction);
    // Takes back both registrations, so that later tests start without the page and the loader.
    HomePages::resetForTests();
    getIt.unregister<NetworkImageLoader>();
}
