// The registration screen of the Others tab, built by the inventory's registration: its
// entries and actions by the POS record, and the catalogue commands it posts on the sale
// module's bus (the template service then opens the label dialog).
#include "catalogue_dialogs_fixture.h"

#include "features/inventory/presentation/inventory_main_desktop_screen.h"
#include "features/inventory/presentation/product_label_dialog.h"
#include "kit/controls/qir_dynamic_button.h"

#include "features/sale/presentation/catalogue/catalogue_paged_list.h"
#include "features/sale/presentation/catalogue/qir_product_page.h"
#include "route_support.h"
#include "routes_sync.h"

#include "support/screenshot.h"

#include <QPushButton>
#include <QToolButton>

using namespace zarv;
using namespace zarv::test;

namespace {

/// The subscriber of the process's bus in these tests: it keeps every event delivered.
struct Posted {
    QList<QirTemplateEvent> events;
    // The static's initialiser runs on the first call and subscribes once; later calls return the
    // same recorder. The callback keeps a raw pointer to it, so the recorder is left allocated for
    // the life of the process.
    static Posted& instance()
    {
        static Posted* recorder = [] {
            auto* r = new Posted();
            EXPECT_TRUE(QirTemplate().onEvent([r](const QirTemplateEvent& event) { r->events.append(event); }));
            return r;
        }();
        return *recorder;
    }
    // Hands over the events gathered since the last call and empties the list, so each call covers
    // just the clicks made in between. The event loop is turned three times first, which lets
    // queued deliveries arrive, including ones queued while another is handled.
    QList<QirTemplateEvent> take()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        QList<QirTemplateEvent> out = events;
        events.clear();
        return out;
    }
};

class InventoryMainScreenTest : public CatalogueDialogsFixture {
protected:
    // The recorder outlives a test, so events left by an earlier one are thrown away here. In the
    // first test this call also makes the subscription.
    InventoryMainScreenTest() { Posted::instance().take(); }

    // Comes before openScreen() in each test; after changing the record, tests open the screen
    // again instead of expecting the open one to follow.
    void usePos(const QString& activity, bool erp)
    {
        InfoModel info;
        info.posActivity = activity;
        info.isOdooEnabled = erp;
        ASSERT_TRUE(pos->setPosInfo(info).ok());
    }
    /// The screen as the Others tab builds it, on the fixture's window.
    InventoryMainDesktopScreen* openScreen()
    {
        // Going through the registry makes a missing registration fail here. The checks are EXPECT
        // with a null return, because ASSERT can be used only in functions that return void;
        // callers assert on the pointer.
        const ScreenRegistry::SubScreenFactory* factory = ScreenRegistry::subScreen(Screen::inventory);
        EXPECT_NE(factory, nullptr);
        if (!factory)
            return nullptr;
        // The new page is created first and then the old one is deleted, so a screen pointer from
        // an earlier call is no longer valid and has to be reassigned.
        page.reset((*factory)(scope, [this] { ++backs; }, &window));
        // The page takes the window's size at this moment, so a test that wants another layout
        // resizes the window before opening the screen.
        page->resize(window.size());
        page->show();
        step(std::chrono::milliseconds(20));
        auto* screen = qobject_cast<InventoryMainDesktopScreen*>(page.get());
        EXPECT_NE(screen, nullptr);
        return screen;
    }
    static QStringList entryTexts(const InventoryMainDesktopScreen& screen)
    {
        QStringList texts;
        // The mark on the chosen entry lets a single comparison check the texts, their order and
        // the choice.
        for (const QPushButton* entry : screen.entries())
            texts.append(entry->text() + (entry->property("chosen").toBool() ? QStringLiteral(" *") : QString()));
        return texts;
    }
    /// What the chosen list offers: the menu's entries, or the button's label.
    static QStringList actionsOf(const InventoryMainDesktopScreen& screen)
    {
        // Menu and button are both looked at, so an empty result means that the list offers
        // neither. A button without a label adds an empty string and still shows up in the
        // comparison.
        QStringList out;
        if (screen.menu())
            for (const QirTabbarMenuItem& item : screen.menu()->items())
                out.append(item.label);
        if (screen.createButton())
            out.append(screen.createButton()->settings().label.value_or(QString()));
        return out;
    }

    // The page has the window as its parent and is owned here as well. As a member of the derived
    // class it is destroyed before the base fixture's window, which then no longer has it as a
    // child to delete.
    std::unique_ptr<QWidget> page;
    int backs = 0;
};

TEST_F(InventoryMainScreenTest, TheEntriesFollowThePosActivityAndBackReturnsToTheMenu)
{
    usePos(QStringLiteral("SALE"), false);
    InventoryMainDesktopScreen* screen = openScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(entryTexts(*screen),
              (QStringList{QStringLiteral("Барааны жагсаалт *"), QStringLiteral("Үйлчилгээний жагсаалт"),
                           QStringLiteral("Ангиллын жагсаалт"), QStringLiteral("Хямдралын жагсаалт"),
                           QStringLiteral("Хэмжих нэгжийн жагсаалт")}));
    EXPECT_EQ(screen->listTitle()->text(), QStringLiteral("Барааны жагсаалт"));
    EXPECT_NE(qobject_cast<QirProductPage*>(screen->content()), nullptr);
    EXPECT_EQ(actionsOf(*screen), (QStringList{QStringLiteral("Бараа бүртгэх"), QStringLiteral("Шошго хэвлэх")}));
    const auto* left = screen->findChild<QWidget*>(QStringLiteral("splitLeftPane"));
    const auto* right = screen->findChild<QWidget*>(QStringLiteral("splitRightPane"));
    ASSERT_TRUE(left && right);
    // The cast avoids integer division, which would hide a wrong ratio. Panes of 300 and 900
    // pixels give 3.0, and the tolerance takes up the rounding to whole pixels.
    EXPECT_NEAR(double(right->width()) / left->width(), 3.0, 0.1);
    saveScreenshot(window, QStringLiteral("inventory_main_products"));

    // The search returns the first tool button it finds, so the tooltip is checked before the
    // click to show that it is the back button.
    auto* back = screen->findChild<QToolButton*>();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->toolTip(), QStringLiteral("Буцах"));
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(backs, 1);

    // This activity drops the categories and the units, which moves the discounts from index 3 to
    // index 2. The click below goes by position, while chosen() still answers with the list's own
    // constant.
    usePos(QStringLiteral("APPOINTMENT"), false);
    screen = openScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(entryTexts(*screen), (QStringList{QStringLiteral("Барааны жагсаалт *"), QStringLiteral("Үйлчилгээний жагсаалт"),
                                                QStringLiteral("Хямдралын жагсаалт")}));
    QTest::mouseClick(screen->entries()[2], Qt::LeftButton);
    EXPECT_EQ(screen->chosen(), InventoryMainDesktopScreen::discounts);
    EXPECT_EQ(entryTexts(*screen)[2], QStringLiteral("Хямдралын жагсаалт *"));
    EXPECT_NE(qobject_cast<QirDiscountPage*>(screen->content()), nullptr);
}

TEST_F(InventoryMainScreenTest, EachListOffersItsActionsByTheErpLink)
{
    struct Case {
        int list;
        QStringList withoutErp;
        QStringList withErp;
    };
    // The ERP link takes away the actions that register a record. Label printing stays, and the
    // discounts offer nothing in either state.
    const Case cases[] = {
        {InventoryMainDesktopScreen::products, {QStringLiteral("Бараа бүртгэх"), QStringLiteral("Шошго хэвлэх")},
         {QStringLiteral("Шошго хэвлэх")}},
        {InventoryMainDesktopScreen::services, {QStringLiteral("Бүртгэх")}, {}},
        {InventoryMainDesktopScreen::categories, {QStringLiteral("Бүртгэх")}, {}},
        {InventoryMainDesktopScreen::discounts, {}, {}},
        {InventoryMainDesktopScreen::units, {QStringLiteral("Бүртгэх")}, {}},
    };
    for (const bool erp : {false, true}) {
        usePos(QStringLiteral("SALE"), erp);
        InventoryMainDesktopScreen* screen = openScreen();
        ASSERT_NE(screen, nullptr);
        // One screen goes through all five lists, so this also checks that choosing a list removes
        // the actions of the one before, such as the products' menu once the services are chosen.
        for (const Case& c : cases) {
            SCOPED_TRACE(InventoryMainDesktopScreen::entryTitles({c.list}).join(QString()).toStdString() +
                         (erp ? " with the ERP link" : ""));
            screen->choose(c.list);
            EXPECT_EQ(actionsOf(*screen), erp ? c.withErp : c.withoutErp);
            EXPECT_EQ(screen->listTitle()->text(), InventoryMainDesktopScreen::entryTitles({c.list}).first());
        }
    }
}

TEST_F(InventoryMainScreenTest, TheActionsPostCatalogueCommandsAndTheLabelCommandOpensTheDialog)
{
    usePos(QStringLiteral("SALE"), false);
    InventoryMainDesktopScreen* screen = openScreen();
    ASSERT_NE(screen, nullptr);
    // Flattens an event into its keys in the map's own order, joined by commas, followed by the
    // three values. A service command reads "template,command,isMobile core addService false", so
    // an extra, missing or reordered key fails the comparison.
    const auto mapOf = [](const QirTemplateEvent& event) {
        QStringList keys;
        for (auto it = event.begin(); it != event.end(); ++it)
            keys.append(it->first);
        return keys.join(QLatin1Char(',')) + QLatin1Char(' ') +
               event.value(QStringLiteral("template")).toText() + QLatin1Char(' ') +
               event.value(QStringLiteral("command")).toText() + QLatin1Char(' ') +
               event.value(QStringLiteral("isMobile")).toString();
    };
    struct Case {
        int list;
        const char* expected;
    };
    for (const Case c : {Case{InventoryMainDesktopScreen::units, "template,command,isMobile core addUnitOfMeasure false"},
                         Case{InventoryMainDesktopScreen::services, "template,command,isMobile core addService false"},
                         Case{InventoryMainDesktopScreen::categories, "template,command,isMobile core addCategory false"}}) {
        screen->choose(c.list);
        ASSERT_NE(screen->createButton(), nullptr);
        QTest::mouseClick(screen->createButton(), Qt::LeftButton);
        // Taking the events empties the recorder, so a size of 1 means that this one click posted
        // exactly one command.
        const QList<QirTemplateEvent> events = Posted::instance().take();
        ASSERT_EQ(events.size(), 1);
        EXPECT_EQ(mapOf(events[0]), QString::fromUtf8(c.expected));
    }

    screen->choose(InventoryMainDesktopScreen::products);
    // The products have two actions and so use a menu, addressed by position: 0 registers a
    // product and 1 prints labels, the order that the first test reads from it.
    screen->menu()->choose(0);
    QList<QirTemplateEvent> events = Posted::instance().take();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(mapOf(events[0]), QStringLiteral("template,command,isMobile core addProduct false"));
    screen->menu()->choose(1);
    events = Posted::instance().take();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(mapOf(events[0]), QStringLiteral("template,command,isMobile core printProductBarcode false"));

    // The template service opens the label dialog for it.
    runTaskOrThrow(templates.onEvent(events[0]));
    // On the bus the command reached the recorder; the test then gave it to the template service
    // itself, so the dialog found here comes from that call.
    DialogRoute* route = dialogs.topDialog();
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(titleOf(route), QStringLiteral("Шошго хэвлэх"));
    EXPECT_NE(route->findChild<ProductLabelDialog*>(), nullptr);
}

TEST_F(InventoryMainScreenTest, TheProductAndServiceListsShowTheItemsTheBackOfficeListed)
{
    usePos(QStringLiteral("SALE"), false);
    // Twenty items as the master sync stores them; the tenth and the twentieth are services.
    QList<ItemModel> listed;
    for (int i = 0; i < 20; ++i) {
        Result<ItemModel, JsonReadError> read = ItemModel::fromJson(fake::generatedRecord(QStringLiteral("item"), i));
        ASSERT_TRUE(read.ok());
        listed.append(read.value());
    }
    // The items are stored before the screen opens, so the first load of the list can already find
    // them.
    storeSaleable(listed);
    // The sale module's loader, as the sale screen installs it.
    SaleService sale(scope);
    // The loader is kept in a shared instance but refers to the local sale service, so it must not
    // outlive this test.
    QirSaleState::instance().setSyncItem(
        [&sale](int page, std::optional<QString> type, std::optional<QString> search, std::optional<QString> category) {
            return sale.syncItems(page, std::move(type), std::move(search), std::move(category));
        });
    // Declared after the service and therefore destroyed before it, also when an ASSERT leaves the
    // test early. Without it, later tests would find a loader that refers to a destroyed service.
    struct Uninstall {
        ~Uninstall() { QirSaleState::instance().setSyncItem({}); }
    } uninstall;

    InventoryMainDesktopScreen* screen = openScreen();
    ASSERT_NE(screen, nullptr);
    // Both lists are shown by the same page class, so the object name tells them apart. Any other
    // content gives -1, which keeps a wrong page from passing for an empty list with 0 rows.
    const auto rowsShown = [&](const char* pageName) -> qsizetype {
        auto* list = qobject_cast<CatalogueItemPage*>(screen->content());
        return list && list->objectName() == QLatin1String(pageName) ? list->list()->rows().size() : -1;
    };
    // The rows may arrive some time after the screen opens, so the count is polled for up to two
    // seconds. Twenty items less the services at i = 9 and i = 19 leave 18; the services page then
    // has to show the other 2.
    EXPECT_TRUE(stepUntil([&] { return rowsShown("qir_product_page") == 18; }, std::chrono::seconds(2))) << rowsShown("qir_product_page");
    saveScreenshot(window, QStringLiteral("inventory_main_products"));
    QTest::mouseClick(screen->entries()[1], Qt::LeftButton);
    step(std::chrono::milliseconds(20));
    EXPECT_TRUE(stepUntil([&] { return rowsShown("qir_service_page") == 2; }, std::chrono::seconds(2))) << rowsShown("qir_service_page");
}

TEST_F(InventoryMainScreenTest, OnAMobileWindowTheEntriesBecomeAStripAboveTheList)
{
    usePos(QStringLiteral("SALE"), false);
    // The width has to be set before the screen opens, because openScreen() copies the window's
    // size to the page.
    window.resize(420, 800);
    InventoryMainDesktopScreen* screen = openScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->mobileLayout());
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("splitLeftPane")), nullptr);
    ASSERT_EQ(screen->entries().size(), 5);
    EXPECT_EQ(screen->entries()[0]->y(), screen->entries()[4]->y()); // one row
    // y() is relative to each widget's own parent, so both positions are mapped to the screen
    // before they are compared.
    EXPECT_LT(screen->entries()[0]->mapTo(screen, QPoint()).y(), screen->content()->mapTo(screen, QPoint()).y());
    // Every entry is shown whole, by its short name, inside the window.
    QStringList shown;
    for (QPushButton* entry : screen->entries()) {
        // Polishing applies the style's font first; otherwise the text could be measured in a font
        // other than the one shown.
        entry->ensurePolished();
        shown.append(entry->text());
        // The entry must be at least 12 pixels wider than its text, so a text of 40 pixels needs a
        // button of 52 or more.
        EXPECT_GE(entry->width(), entry->fontMetrics().horizontalAdvance(entry->text()) + 12) << entry->text().toStdString();
        // Maps the entry's right edge into the window, where it may not pass the width of 420.
        EXPECT_LE(entry->mapTo(&window, QPoint(entry->width(), 0)).x(), window.width()) << entry->text().toStdString();
    }
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Бараа"), QStringLiteral("Үйлчилгээ"), QStringLiteral("Ангилал"),
                                  QStringLiteral("Хямдрал"), QStringLiteral("Хэмжих нэгж")}));
    saveScreenshot(window, QStringLiteral("inventory_main_mobile"));
}

} // namespace
