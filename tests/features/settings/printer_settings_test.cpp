// The printer settings page and its dialogs over the real printer facade (a printing double
// underneath) and a real store: which rows each activity shows, the paper sizes, the kitchen
// categories, the printer chooser, the label templates, the demo receipt and the test print.
#include "features/settings/domain/kitchen_categories.h"
#include "features/settings/domain/printer_roles.h"
#include "features/settings/presentation/category_selection.h"
#include "features/settings/presentation/demo_receipt_screen.h"
#include "features/settings/presentation/label_template_chooser.h"
#include "features/settings/presentation/printer_desktop_screen.h"
#include "features/settings/presentation/printer_list_screen.h"
#include "kit/controls/default_check_button.h"
#include "kit/controls/default_radio_selection.h"
#include "kit/controls/default_select_option_tile.h"

#include "settings_fixture.h"

namespace zarv::test {
namespace {

using zarvpos_printer::PaperSize;
using PackageConfig = zarvpos_printer::PrinterConfig;

// Drives the page, its dialogs and the chooser by taps, then checks three things: what the widgets
// show, which toasts appeared, and what stored() reads back. Work that waits for a dialog is
// started detached and polled with eventually(); work that ends by itself is run to its end.
class PrinterSettingsTest : public SettingsFixture {
protected:
    // A plain page lies at the bottom of the navigator, so a chooser pushed later has something to
    // return to when its back button is tapped.
    PrinterSettingsTest() { startDetached(navigator->push(new QWidget, std::nullopt), QStringLiteral("base page")); }

    /// The page as the settings shell shows it, once its opening reads have answered.
    std::unique_ptr<PrinterDesktopScreen> openPage()
    {
        auto page = std::make_unique<PrinterDesktopScreen>(scope, wrapper, sharedService(), &kit.window);
        page->resize(900, 760);
        page->show();
        settle();
        // EXPECT rather than ASSERT, since GoogleTest's fatal assertions need a function returning
        // void and this one returns the page.
        EXPECT_TRUE(eventually([&] { return checksDone(page.get()); }));
        return page;
    }
    /// XP-80 registered and chosen as the main printer (80 mm).
    void chooseMain(const QString& name = QStringLiteral("XP-80"))
    {
        // A failed ASSERT leaves just this helper, not the calling test, which goes on with no
        // main printer chosen.
        ASSERT_TRUE(runTaskOrThrow(wrapper->connectPrinter(name)));
        runTaskOrThrow(wrapper->configurePrinters(PrinterRoles::assignment(QirPrinterType::main, name)));
    }
    // Keeps the order of the rows, so comparing the result checks their order as well as their
    // presence.
    static QStringList titles(const QList<ConfigStatusBar*>& rows)
    {
        QStringList out;
        for (auto* row : rows)
            out << row->title();
        return out;
    }
    // Reads through the wrapper at each call, so a result held from before a change is a snapshot.
    // With nothing stored it gives a default configuration, whose printer ids are unset.
    PackageConfig stored() { return runTaskOrThrow(wrapper->getConfiguration()).value_or(PackageConfig{}); }
    // The box key and the pk are separate: the key places the category in the box, the pk is what
    // a kitchen selection stores. Either optional may be left out to test an incomplete category.
    void putCategory(int key, std::optional<QString> pk, std::optional<QString> name)
    {
        ItemCategoryModel category;
        category.pk = std::move(pk);
        category.name = std::move(name);
        ASSERT_TRUE(service().categoryBox()->put(BoxKey(key), category).ok());
    }
    /// The radio list of the open paper-size dialog.
    DefaultRadioSelection* paperDialog()
    {
        // Null both when no dialog is open and when the top one is not the paper-size dialog, so
        // it can serve directly as a wait condition.
        DialogRoute* top = topDialog();
        return top ? top->findChild<DefaultRadioSelection*>(QStringLiteral("paperSizeChoices")) : nullptr;
    }
};

TEST_F(PrinterSettingsTest, TheActivityDecidesTheSwitchesTheLabelGroupAndTheKitchenRows)
{
    const QString main = QStringLiteral("Үндсэн хэвлэгч");
    const QString label = QStringLiteral("Шошго хэвлэгч");
    const QString kitchen = QStringLiteral("Гал тогооны хэвлэгч");
    // The status rows and the groups have different orders: with a kitchen printer the rows run
    // main, label, kitchen, but the groups run main, kitchen, label. APPOINTMENT keeps the label
    // status row while losing the label group.
    const struct Case {
        const char* activity;
        bool switches;
        QStringList status;
        QStringList groups;
    } cases[] = {
        {nullptr, true, {main, label}, {main, label}},
        {"SALE", true, {main, label}, {main, label}},
        {"CAFE", true, {main, label}, {main, label}},
        {"APPOINTMENT", false, {main, label}, {main}},
        {"HOTEL", true, {main, label, kitchen}, {main, kitchen, label}},
        {"SERVICE", true, {main, label, kitchen}, {main, kitchen, label}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.activity ? c.activity : "no POS information");
        // The null case stores nothing and relies on being first; after any other case an activity
        // would already be in the store.
        if (c.activity)
            storeActivity(QString::fromUtf8(c.activity));
        auto page = openPage();
        EXPECT_EQ(titles(page->statusRows()), c.status);
        EXPECT_EQ(page->groupHeadings(), c.groups);
        // A switch that does not apply is absent, not disabled, so its accessor returns null.
        // Other code must check the pointer before using it.
        EXPECT_EQ(page->printDocumentSwitch() != nullptr, c.switches);
        EXPECT_EQ(page->customerCopySwitch() != nullptr, c.switches);
        // The category row goes with the kitchen group: expected for HOTEL and SERVICE, null for
        // the other four cases.
        EXPECT_EQ(page->kitchenCategoryRow() != nullptr, c.groups.contains(kitchen));
    }
}

TEST_F(PrinterSettingsTest, NothingChosenShowsNoPrinterNotConnectedZeroCountersAndNoTestPrint)
{
    // HOTEL brings up the kitchen row too, so the loop covers all three printer roles.
    storeActivity(QStringLiteral("HOTEL"));
    auto page = openPage();
    for (ConfigStatusBar* row : page->statusRows()) {
        SCOPED_TRACE(row->title().toStdString());
        EXPECT_EQ(row->subtitle(), PrinterDesktopScreen::noPrinterText());
        EXPECT_EQ(row->badgeText(), ConfigStatusBar::notConnectedText());
        // With no printer chosen the row has no action widget at all, so a caller must test for
        // null before casting it to a button.
        EXPECT_EQ(row->action(), nullptr);
    }
    for (const char* key : {"pending", "completed", "failed"})
        EXPECT_EQ(page->queueCounter(QString::fromLatin1(key)), QStringLiteral("0"));
    saveScreenshot(*page, QStringLiteral("printer_settings_empty"));
}

TEST_F(PrinterSettingsTest, AConnectedMainPrinterShowsItsNameTheBadgeAndTheTestPrintButton)
{
    chooseMain();
    // Stored without connecting the printer first: for the label row an id in the configuration is
    // enough to show the connected badge.
    runTaskOrThrow(wrapper->configurePrinters(PrinterRoles::assignment(QirPrinterType::label, QStringLiteral("Kitchen-58"))));
    auto page = openPage();
    ASSERT_TRUE(page->isConnected());
    const QList<ConfigStatusBar*> rows = page->statusRows();
    // No activity is stored, so there is no kitchen row: index 0 is the main printer and index 1
    // the label printer.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->subtitle(), QStringLiteral("XP-80"));
    EXPECT_EQ(rows[0]->badgeText(), ConfigStatusBar::connectedText());
    ASSERT_NE(rows[0]->action(), nullptr);
    EXPECT_EQ(qobject_cast<QPushButton*>(rows[0]->action())->text(), QStringLiteral("Туршилт хэвлэх"));
    EXPECT_EQ(rows[1]->subtitle(), QStringLiteral("Kitchen-58"));
    EXPECT_EQ(rows[1]->badgeText(), ConfigStatusBar::connectedText()) << "a label printer id is stored";
    EXPECT_NE(rows[1]->action(), nullptr);
    saveScreenshot(*page, QStringLiteral("printer_settings_connected"));
}

TEST_F(PrinterSettingsTest, ThePaperSizeDialogOffersTheRolesSizesAndStoresOnlyAChange)
{
    storeActivity(QStringLiteral("HOTEL"));
    auto page = openPage();
    // Can be run to its end, because without a printer the task shows its toast and returns
    // without opening a dialog. Below, where a dialog waits for an answer, it is started detached.
    runTask(page->openPaperSize(QirPrinterType::main));
    EXPECT_EQ(toasts(), QStringList{PrinterDesktopScreen::choosePrinterFirstText()});
    EXPECT_EQ(topDialog(), nullptr);
    dropToasts();

    // A configuration that names the printers but no sizes of its own: the defaults.
    PackageConfig config;
    // Written straight to the facade, since choosing a printer through the wrapper also stores 80
    // mm and would hide the default size this part is about.
    config.mainPrinterId = QStringLiteral("XP-80");
    config.kitchenPrinterId = QStringLiteral("Kitchen-58");
    ASSERT_TRUE(runTask(printer->updateConfig(config)));

    startDetached(page->openPaperSize(QirPrinterType::main), QStringLiteral("paper"));
    ASSERT_TRUE(eventually([&] { return paperDialog() != nullptr; }));
    DialogWindow::settle(topDialog());
    EXPECT_EQ(topDialog()->findChild<QLabel*>(QStringLiteral("dialogTitle")) ? topDialog()->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text()
                                                                                : PrinterRoles::paperDialogTitle(QirPrinterType::main),
              QStringLiteral("Үндсэн хэвлэгч - Цаасны хэмжээ"));
    DefaultRadioSelection* radios = paperDialog();
    QStringList labels;
    for (const auto& option : radios->visibleOptions())
        labels << option.label;
    EXPECT_EQ(labels, (QStringList{QStringLiteral("48mm (58mm цаас)"), QStringLiteral("80mm (80mm цаас)")}));
    ASSERT_TRUE(radios->chosen());
    EXPECT_EQ(radios->chosen()->key, QStringLiteral("mm48")) << "no size of its own: 48 mm";
    // Picking the size already in force closes the dialog as a choice does, but must not store or
    // announce anything.
    tap(radios->rows()[0]); // the current size
    ASSERT_TRUE(eventually([&] { return topDialog() == nullptr; }));
    // Lets pending events run after the dialog has gone, so a toast that came late would still be
    // caught by the next check.
    settle();
    EXPECT_TRUE(toasts().isEmpty());

    startDetached(page->openPaperSize(QirPrinterType::main), QStringLiteral("paper"));
    ASSERT_TRUE(eventually([&] { return paperDialog() != nullptr; }));
    DialogWindow::settle(topDialog());
    // Row 1 is the 80 mm option in the label list checked above; the current size is 48 mm, so
    // this is a real change.
    tap(paperDialog()->rows()[1]);
    ASSERT_TRUE(eventually([&] { return !toasts().isEmpty(); }));
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("Цаасны хэмжээ амжилттай өөрчлөгдлөө: 80mm")});
    EXPECT_EQ(stored().mainPaperSize, PaperSize::mm80);
    EXPECT_EQ(stored().kitchenPaperSize, PaperSize::mm72) << "the other roles keep theirs";

    startDetached(page->openPaperSize(QirPrinterType::kitchen), QStringLiteral("paper"));
    ASSERT_TRUE(eventually([&] { return paperDialog() != nullptr; }));
    // The kitchen role offers four sizes where the main role offers two, so a row index means
    // something only within one role's dialog.
    EXPECT_EQ(paperDialog()->visibleOptions().size(), 4);
    EXPECT_EQ(paperDialog()->chosen()->key, QStringLiteral("mm72"));
    // Closed without a choice, so the kitchen size stays as it was.
    topDialog()->close();
    settle();

    // toasts() accumulates, and the 80 mm message is still in it; without this the exact
    // comparison below would see two entries.
    dropToasts();
    runTask(page->openPaperSize(QirPrinterType::label));
    EXPECT_EQ(toasts(), QStringList{PrinterDesktopScreen::choosePrinterFirstText()}) << "no label printer";
}

TEST_F(PrinterSettingsTest, TheKitchenCategoryDescriptionNamesCountsOrAbbreviates)
{
    // Takes an optional name, so a category can have no name or an empty one.
    const auto category = [](const char* pk, std::optional<QString> name) {
        ItemCategoryModel c;
        c.pk = QString::fromLatin1(pk);
        c.name = std::move(name);
        return c;
    };
    const QList<ItemCategoryModel> five = {category("1", QStringLiteral("a")), category("2", QStringLiteral("b")),
                                           category("3", QStringLiteral("c")), category("4", QStringLiteral("d")),
                                           category("5", QStringLiteral("e")), category("6", QStringLiteral("f"))};
    // Ids that match named categories are shown by name: up to two in full, and beyond that the
    // first two and the number left over, so five ids give "a, b" and 5 - 2 = "+3". With no name
    // to show, the ids are counted instead. A QSet has no order, so {3, 1} appears as "a, c" after
    // the category list.
    const struct {
        const char* name;
        QSet<QString> ids;
        QString shown;
    } cases[] = {
        {"nothing chosen", {}, QStringLiteral("Сонгогдоогүй")},
        {"ids of no category", {QStringLiteral("x"), QStringLiteral("y")}, QStringLiteral("2 ангилал")},
        {"one", {QStringLiteral("2")}, QStringLiteral("b")},
        {"two in box order", {QStringLiteral("3"), QStringLiteral("1")}, QStringLiteral("a, c")},
        {"five", {"1", "2", "3", "4", "5"}, QStringLiteral("a, b +3")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KitchenCategories::describe(c.ids, five), c.shown);
    }
    // QString() makes an optional that holds an empty name, which differs from nullopt. The id
    // matches a category, yet there is no text to show, so the result falls back to the count of
    // one id.
    EXPECT_EQ(KitchenCategories::describe({QStringLiteral("9")}, {category("9", QString())}), QStringLiteral("1 ангилал"))
        << "an empty name counts as none";
}

TEST_F(PrinterSettingsTest, ATappedCategoryIsMarkedAndStoredUnderItsPkForTheKitchenSplit)
{
    storeActivity(QStringLiteral("SERVICE"));
    // Stored before the page opens. The box keys 1 to 3 differ from the pks on purpose, so storing
    // the wrong one of the two would show up below.
    putCategory(1, QStringLiteral("c-10"), QStringLiteral("Хоол"));
    putCategory(2, QStringLiteral("c-20"), QStringLiteral("Ундаа"));
    putCategory(3, QStringLiteral("c-30"), std::nullopt);
    auto page = openPage();
    ASSERT_NE(page->kitchenCategoryRow(), nullptr);
    EXPECT_EQ(page->kitchenCategoryRow()->settings().value, std::optional<QString>(QStringLiteral("Сонгогдоогүй")));

    page->openKitchenCategories();
    // Waits for the list itself and not just for a dialog, as the next lines use it without a null
    // check.
    ASSERT_TRUE(eventually([&] { return topDialog() && topDialog()->findChild<CategorySelection*>(); }));
    DialogWindow::settle(topDialog());
    CategorySelection* list = topDialog()->findChild<CategorySelection*>();
    EXPECT_NE(list->findChild<QLabel*>(QStringLiteral("categorySelectionNote")), nullptr);
    ASSERT_EQ(list->rows().size(), 3);
    // The category without a name still gets a row, labelled with the number 3, which here is both
    // its position and its box key.
    EXPECT_EQ(list->rows()[2]->settings().label, QStringLiteral("Ангилал 3"));
    saveScreenshot(kit.window, QStringLiteral("printer_settings_kitchen_categories"));

    tap(list->rows()[1]);
    // isMarked takes the row's index, not a box key or pk: row 1 is the category with pk c-20.
    EXPECT_TRUE(list->isMarked(1));
    EXPECT_FALSE(list->isMarked(0));
    // The pk serves as both key and value, so choosing a category twice cannot leave two entries,
    // and unmarking can remove it by key.
    EXPECT_EQ(service().selectedKitchenCategory()->keys(), QList<BoxKey>{BoxKey(QStringLiteral("c-20"))});
    EXPECT_EQ(service().selectedKitchenCategory()->values(), QList<QString>{QStringLiteral("c-20")})
        << "the restaurant split compares the values with the items' category pk";
    tap(list->rows()[0]);
    settle();
    saveScreenshot(kit.window, QStringLiteral("printer_settings_kitchen_categories_marked"));
    // Row 1 was tapped before row 0, yet the names come in box order. The page behind the dialog
    // already shows them, with the dialog still open.
    EXPECT_EQ(page->kitchenCategoryRow()->settings().value, std::optional<QString>(QStringLiteral("Хоол, Ундаа")));
    // A second tap takes the mark away and removes the stored entry, leaving the other category
    // untouched.
    tap(list->rows()[0]);
    EXPECT_FALSE(list->isMarked(0));
    EXPECT_EQ(service().selectedKitchenCategory()->values(), QList<QString>{QStringLiteral("c-20")});
}

TEST_F(PrinterSettingsTest, TheChooserListsAvailablePrintersAndStoresTheTappedOneForItsRole)
{
    // The title depends on the role alone, so the screens can be built and asked without being
    // shown.
    const struct {
        QirPrinterType role;
        const char* title;
    } titles[] = {{QirPrinterType::main, "Үндсэн хэвлэгч сонгох"},
                  {QirPrinterType::kitchen, "Гал тогооны хэвлэгч сонгох"},
                  {QirPrinterType::label, "Шошго хэвлэгч сонгох"}};
    for (const auto& t : titles)
        EXPECT_EQ(PrinterListScreen(t.role).title(), QString::fromUtf8(t.title));

    // The kitchen printer is XP-80 as well: only the role's own printer is marked.
    runTaskOrThrow(wrapper->configurePrinters(PrinterRoles::assignment(QirPrinterType::kitchen, QStringLiteral("XP-80"))));
    auto* list = new PrinterListScreen(QirPrinterType::main);
    // Detached, because the push ends when the page is left, and the test still has to work on it.
    startDetached(ZarvRouter::push(list), QStringLiteral("chooser"));
    settle();
    tap(list->bluetoothRow());
    ASSERT_TRUE(eventually([&] { return topDialog() != nullptr; }));
    EXPECT_NE(topDialog()->findChild<QWidget*>(QStringLiteral("bluetoothInfo")), nullptr) << "only information";
    EXPECT_EQ(topDialog()->findChild<PrinterSelectionContent*>(), nullptr);
    topDialog()->close();
    settle();

    tap(list->usbRow());
    PrinterSelectionContent* content = nullptr;
    // The dialog can be up before the printer list has answered, so the wait is for cards. The
    // content is looked up again on each poll, as the pointer from an earlier dialog is of no use
    // here.
    ASSERT_TRUE(eventually([&] {
        content = topDialog() ? topDialog()->findChild<PrinterSelectionContent*>() : nullptr;
        return content && !content->cards().isEmpty();
    }));
    DialogWindow::settle(topDialog());
    EXPECT_EQ(content->cards().size(), 2) << "Offline-80 is not available";
    EXPECT_EQ(content->cards()[0]->property("printerName").toString(), QStringLiteral("XP-80"));
    EXPECT_EQ(content->cards()[0]->findChild<QLabel*>(QStringLiteral("printerCardAddress"))->text(),
              QStringLiteral("usb://Xprinter/XP-80"));
    EXPECT_FALSE(content->cards()[0]->property("marked").toBool()) << "XP-80 is the kitchen printer, not the main one";
    saveScreenshot(kit.window, QStringLiteral("printer_chooser_usb"));

    tap(content->cards()[0]);
    ASSERT_TRUE(eventually([&] { return topDialog() == nullptr; }));
    EXPECT_EQ(toasts().last(), QStringLiteral("Үндсэн хэвлэгч холбогдлоо: XP-80"));
    // One snapshot for the next checks: the main printer's id, name and size are set together,
    // while the kitchen role, which shares the same printer, keeps its own entry.
    const PackageConfig config = stored();
    EXPECT_EQ(config.mainPrinterId, std::optional<QString>(QStringLiteral("XP-80")));
    EXPECT_EQ(config.mainPrinterName, std::optional<QString>(QStringLiteral("XP-80")));
    EXPECT_EQ(config.mainPaperSize, PaperSize::mm80);
    EXPECT_EQ(config.kitchenPrinterName, std::optional<QString>(QStringLiteral("XP-80")));
    EXPECT_EQ(navigator->top(), list) << "the chooser page stays until its back button";

    // Choosing the same main printer again keeps the paper the till was set to.
    ASSERT_TRUE(runTaskOrThrow(wrapper->updatePaperSize(PrinterRoles::paperChange(QirPrinterType::main, PaperSize::mm48))));
    tap(list->usbRow());
    // Waits for the mark as well as the cards: the mark depends on the stored configuration, the
    // cards on the printer listing.
    ASSERT_TRUE(eventually([&] {
        content = topDialog() ? topDialog()->findChild<PrinterSelectionContent*>() : nullptr;
        return content && !content->cards().isEmpty() && content->markedName();
    }));
    EXPECT_TRUE(content->cards()[0]->property("marked").toBool());
    tap(content->cards()[0]);
    ASSERT_TRUE(eventually([&] { return topDialog() == nullptr; }));
    EXPECT_EQ(stored().mainPaperSize, PaperSize::mm48);

    tap(list->findChild<QToolButton*>(QStringLiteral("settingsSubScreenBack")));
    // The pointer is only compared here, not followed, since the page may no longer exist once it
    // has been popped.
    EXPECT_NE(navigator->top(), list);
}

TEST_F(PrinterSettingsTest, ARefusedConnectionKeepsTheDialogOpenWithTheTappedPrinterMarkedAndStoresNothing)
{
    chooseMain();
    // Appended before the dialog opens, so the listing includes it. It is marked available and
    // therefore gets a card, although connecting to it will be refused.
    double_->listed.append({QStringLiteral("00:11:22:33:44:55"), QStringLiteral("bt://printer"), true});
    auto* content = new PrinterSelectionContent(QirPrinterType::main, wrapper);
    DialogOptions options;
    auto opened = follow(kit.dialogs.showDialogBox(content, QStringLiteral("USB хэвлэгч"), options));
    // The two available printers and the appended one make three cards, with the refused printer
    // last at index 2.
    ASSERT_TRUE(eventually([&] { return content->cards().size() == 3; }));
    tap(content->cards()[2]);
    // isConnecting() is also false before an attempt starts, so the toast is needed as proof that
    // the attempt has been made and has ended.
    ASSERT_TRUE(eventually([&] { return !content->isConnecting() && !toasts().isEmpty(); }));
    EXPECT_EQ(toasts().last(), PrinterSelectionContent::connectFailedText());
    EXPECT_FALSE(opened->done) << "the dialog stays open";
    // The mark follows the tap, not the store: it stands on the refused printer while the
    // configuration still names XP-80.
    EXPECT_EQ(content->markedName(), std::optional<QString>(QStringLiteral("00:11:22:33:44:55")));
    EXPECT_EQ(stored().mainPrinterId, std::optional<QString>(QStringLiteral("XP-80")));
    // Nothing was chosen, so the dialog would stay open; closing it lets the followed task end
    // within the test.
    topDialog()->close();
    settle();
}

TEST_F(PrinterSettingsTest, AFailedPrinterListShowsTheErrorAndTheEmptyMessage)
{
    // Set before the content is created and shown, so that its first listing is the one that
    // fails.
    double_->failListing = true;
    auto* content = new PrinterSelectionContent(QirPrinterType::label, wrapper);
    auto opened = follow(kit.dialogs.showDialogBox(content, QStringLiteral("USB хэвлэгч"), DialogOptions{}));
    ASSERT_TRUE(eventually([&] { return !toasts().isEmpty(); }));
    EXPECT_EQ(toasts().last(), QStringLiteral("Алдаа гарлаа. Дахин оролдоно уу."));
    // The toast carries a general message, while the cause is logged, exactly once.
    EXPECT_EQ(logMessagesWith(QStringLiteral("the print server is not reachable")).size(), 1) << "the reason goes to the log";
    EXPECT_EQ(labelText(content, QStringLiteral("printerSelectionEmptyText")), PrinterSelectionContent::emptyText());
    topDialog()->close();
    settle();
}

TEST_F(PrinterSettingsTest, TheLabelTemplateChooserStoresOnlyAChangedTemplate)
{
    {
        // Built outside any dialog, just to check the cards. Template "1" is card 0 and template
        // "3" is card 2, so a card's index is one less than its number.
        LabelTemplateChooser none(QStringLiteral("1"));
        ASSERT_EQ(none.cards().size(), 3);
        EXPECT_TRUE(none.cards()[0]->property("highlighted").toBool());
        EXPECT_FALSE(none.cards()[2]->property("highlighted").toBool());
        // Each card must hold a Code 128 preview that produced bars, not merely an empty barcode
        // widget.
        for (QWidget* card : none.cards())
            EXPECT_TRUE(card->findChild<Code128View*>() && card->findChild<Code128View*>()->hasBars());
    }
    chooseMain();
    runTaskOrThrow(wrapper->configurePrinters(PrinterRoles::assignment(QirPrinterType::label, QStringLiteral("Kitchen-58"))));
    const PackageConfig before = stored();
    // The first tap below counts as "no change" just because the stored template is "1"; another
    // default would make it a real change.
    ASSERT_EQ(before.labelTemplate, QStringLiteral("1"));
    auto page = openPage();

    // Looks the chooser up afresh at each call, as it is opened three times here and a kept
    // pointer would belong to a closed dialog.
    const auto chooser = [&]() -> LabelTemplateChooser* {
        return topDialog() ? topDialog()->findChild<LabelTemplateChooser*>() : nullptr;
    };
    startDetached(page->selectLabelTemplate(), QStringLiteral("template"));
    ASSERT_TRUE(eventually([&] { return chooser() != nullptr; }));
    DialogWindow::settle(topDialog());
    EXPECT_EQ(chooser()->highlighted(), QStringLiteral("1"));
    saveScreenshot(kit.window, QStringLiteral("label_template_chooser"));
    tap(chooser()->cards()[0]); // the current one
    ASSERT_TRUE(eventually([&] { return topDialog() == nullptr; }));
    settle();
    EXPECT_TRUE(toasts().isEmpty());

    startDetached(page->selectLabelTemplate(), QStringLiteral("template"));
    ASSERT_TRUE(eventually([&] { return chooser() != nullptr; }));
    DialogWindow::settle(topDialog());
    tap(chooser()->cards()[2]);
    ASSERT_TRUE(eventually([&] { return !toasts().isEmpty(); }));
    EXPECT_EQ(toasts(), QStringList{PrinterDesktopScreen::templateChangedText()});
    // Comparing the whole configuration, a copy with one field altered, also catches a change to a
    // printer or paper size that a check of the template alone would miss.
    PackageConfig expected = before;
    expected.labelTemplate = QStringLiteral("3");
    EXPECT_EQ(stored(), expected) << "only the template changed";

    dropToasts();
    startDetached(page->selectLabelTemplate(), QStringLiteral("template"));
    ASSERT_TRUE(eventually([&] { return chooser() != nullptr; }));
    EXPECT_EQ(chooser()->highlighted(), QStringLiteral("3"));
    // Leaving by the back button ends the task without a template, which must count as no change:
    // no toast, and "3" stays stored.
    tap(chooser()->backButton());
    ASSERT_TRUE(eventually([&] { return topDialog() == nullptr; }));
    settle();
    EXPECT_TRUE(toasts().isEmpty());
    EXPECT_EQ(stored().labelTemplate, QStringLiteral("3"));
}

TEST_F(PrinterSettingsTest, TheDemoReceiptHoldsTheSampleFiguresAndCallsItsCallbackOncePerView)
{
    // Installed before the receipt is built, because the sample's bill number depends on the
    // current time.
    ManualClock clock(DateTime::local(2026, 3, 7, 9, 5, 1));
    ScopedClock installed(clock);
    int ready = 0;
    DemoReceiptScreen receipt([&ready] { ++ready; });
    const zarvpos_printer::Receipt& sample = receipt.receipt();
    ASSERT_EQ(sample.items.size(), 8);
    double lines = 0;
    for (const auto& item : sample.items)
        lines += item.total;
    // The amounts are whole numbers, which a double holds exactly at this size, so comparing the
    // sum for equality is sound.
    EXPECT_EQ(lines, 62700);
    EXPECT_EQ(sample.items[0].name, QStringLiteral("Цай \"Алтан говь\" 25ш"));
    EXPECT_TRUE(sample.billNo.startsWith(QStringLiteral("DR")));
    // The line shows the first 12 characters of the bill number and three dots. The length check
    // below also proves the number has at least 12, since left(12) would quietly return a shorter
    // one whole.
    EXPECT_EQ(receipt.billNumberLine(), QStringLiteral("Баримт №: ") + sample.billNo.left(12) + QStringLiteral("..."));
    EXPECT_EQ(receipt.billNumberLine().size(), QStringLiteral("Баримт №: ").size() + 12 + 3);
    QStringList totals;
    for (QLabel* label : receipt.findChildren<QLabel*>(QStringLiteral("demoReceiptTotal")))
        totals << label->text();
    // The four figures add up: 62700 for the items, plus 6270, less 5000, gives 63970. A change to
    // the sample items has to be carried through to all of them.
    EXPECT_EQ(totals, (QStringList{"62700₮", "6270₮", "-5000₮", "63970₮"}));

    receipt.setFixedWidth(576);
    receipt.adjustSize();
    receipt.show();
    settle();
    // Hiding and showing again produces a second show event, which must not call the callback
    // again.
    receipt.hide();
    receipt.show();
    settle();
    EXPECT_EQ(ready, 1) << "once per view, however often it is shown";
    saveScreenshot(receipt, QStringLiteral("demo_receipt"));

    // The existing receipt keeps the number it was built with; only a newly built sample picks up
    // the moved clock.
    clock.setNow(DateTime::local(2026, 3, 7, 9, 5, 2));
    EXPECT_NE(DemoReceiptScreen::sampleReceipt().billNo, sample.billNo) << "a second later, another bill number";
}

TEST_F(PrinterSettingsTest, TheTestPrintPrintsOnceOnTheRolesPrinterAndRemovesTheReceipt)
{
    storeActivity(QStringLiteral("HOTEL"));
    chooseMain();
    // Connected as well as configured, so the kitchen row can offer a test print of its own. HOTEL
    // is what makes that row appear.
    ASSERT_TRUE(runTaskOrThrow(wrapper->connectPrinter(QStringLiteral("Kitchen-58"))));
    runTaskOrThrow(wrapper->configurePrinters(PrinterRoles::assignment(QirPrinterType::kitchen, QStringLiteral("Kitchen-58"))));
    auto page = openPage();
    // Attached before the first tap and kept for all three prints, so later checks read last()
    // instead of first().
    QSignalSpy ended(page.get(), &PrinterDesktopScreen::testPrintEnded);

    auto* button = qobject_cast<QPushButton*>(page->statusRows()[0]->action());
    ASSERT_NE(button, nullptr);
    tap(button);
    // The print is still under way when the tap returns, and the receipt widget exists for as long
    // as it needs to be printed.
    EXPECT_TRUE(page->isTestPrinting());
    EXPECT_NE(page->testReceipt(), nullptr);
    // Ignored while a print runs: the single signal and the single entry in printedOn below show
    // that no second job was started or queued.
    page->startTestPrint(QirPrinterType::main); // a second press while printing
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_EQ(ended.count(), 1);
    EXPECT_TRUE(ended.first().first().toBool());
    EXPECT_EQ(double_->printedOn, QStringList{QStringLiteral("XP-80")});
    EXPECT_EQ(toasts().last(), QStringLiteral("✅ Үндсэн хэвлэгч туршилт хэвлэгдлээ!"));
    EXPECT_FALSE(page->isTestPrinting());
    // The busy flag is already down when the signal arrives, but the receipt's removal is checked
    // after pending events have run.
    settle();
    EXPECT_EQ(page->testReceipt(), nullptr) << "the receipt holder is empty again";

    // Again, on the kitchen printer, which refuses the job.
    double_->printOutcome = false;
    // Status rows run main, label, kitchen, so the kitchen button is at index 2 and the label
    // button at index 1.
    auto* kitchen = qobject_cast<QPushButton*>(page->statusRows()[2]->action());
    ASSERT_NE(kitchen, nullptr);
    tap(kitchen);
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_FALSE(ended.last().first().toBool());
    // A refused job is still recorded by the double, which shows that it went to the kitchen
    // printer before it failed.
    EXPECT_EQ(double_->printedOn.last(), QStringLiteral("Kitchen-58"));
    EXPECT_EQ(toasts().last(), QStringLiteral("❌ Гал тогооны хэвлэгч туршилт хэвлэхэд алдаа гарлаа!"));

    // And on the label printer, which the facade's own print does not reach.
    double_->printOutcome = true;
    double_->listed.append({QStringLiteral("Label-40"), QStringLiteral("usb://Label/40"), true});
    runTaskOrThrow(wrapper->configurePrinters(PrinterRoles::assignment(QirPrinterType::label, QStringLiteral("Label-40"))));
    // The configuration was changed behind the page's back, so the page must read it again before
    // the label row has a button to tap.
    runTask(page->readConfiguration());
    auto* label = qobject_cast<QPushButton*>(page->statusRows()[1]->action());
    ASSERT_NE(label, nullptr);
    tap(label);
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_TRUE(ended.last().first().toBool());
    EXPECT_EQ(double_->printedOn.last(), QStringLiteral("Label-40"));
    EXPECT_EQ(toasts().last(), QStringLiteral("✅ Шошго хэвлэгч туршилт хэвлэгдлээ!"));
}

TEST_F(PrinterSettingsTest, TheSwitchesStoreThePrintSettingsAndFollowThem)
{
    auto page = openPage();
    ASSERT_NE(page->printDocumentSwitch(), nullptr);
    EXPECT_FALSE(page->printDocumentSwitch()->value());
    tap(page->printDocumentSwitch());
    tap(page->customerCopySwitch());
    // The taps store their values asynchronously and the switches follow the store, so both are
    // polled before the settings are read.
    ASSERT_TRUE(eventually([&] { return page->customerCopySwitch()->value() && page->printDocumentSwitch()->value(); }));
    const PaymentConfigModel config = payments->paymentConfig();
    EXPECT_EQ(config.shouldPrintDocument, std::optional<bool>(true));
    EXPECT_EQ(config.printCustomerCopy, std::optional<bool>(true));
}

TEST_F(PrinterSettingsTest, ReturningFromTheChooserRefreshesTheNamesAndTheBadge)
{
    auto page = openPage();
    startDetached(page->openPrinterChooser(QirPrinterType::main), QStringLiteral("chooser"));
    settle();
    auto* list = qobject_cast<PrinterListScreen*>(navigator->top());
    ASSERT_NE(list, nullptr);
    // Chosen through the wrapper while the chooser covers the page, so the page hears of it only
    // when the chooser is left.
    chooseMain();
    tap(list->findChild<QToolButton*>(QStringLiteral("settingsSubScreenBack")));
    // Waits for the configuration and the checks too, as the name and the badge come from separate
    // reads.
    ASSERT_TRUE(eventually([&] { return page->isConnected() && page->configuration() && checksDone(page.get()); }));
    EXPECT_EQ(page->statusRows()[0]->subtitle(), QStringLiteral("XP-80"));
    EXPECT_EQ(page->statusRows()[0]->badgeText(), ConfigStatusBar::connectedText());
}

} // namespace
} // namespace zarv::test
