// The purchase screens as a user sees them: the entry dialog with its item table, the list
// by day with its search, and the detail of a purchase.
#include "purchases_fixture.h"

#include "features/purchases/presentation/purchase_add_desktop_screen.h"
#include "features/purchases/presentation/purchase_desktop_screen.h"
#include "features/purchases/presentation/purchase_detail_desktop_screen.h"
#include "features/purchases/presentation/purchase_item_row.h"
#include "kit/controls/default_check_selection.h"
#include "kit/controls/default_select_option_tile.h"
#include "kit/controls/qir_date_field.h"
#include "kit/controls/qir_input_field.h"
#include "kit/dialogs/dialog_handler.h"
#include "foundation/runtime/task_runner.h"
#include "support/tooltips.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QToolButton>

namespace zarv::test {
namespace {

// Drives the screens through taps and typed text and checks both what they show and what reaches
// the back-office. Tests that touch the entry call openEntry() first, because the save button is
// looked up in the dialog remembered there.
class PurchaseScreensTest : public PurchasesFixture {
protected:
    /// The entry as the list opens it, in its dialog, once it has started.
    PurchaseAddDesktopScreen* openEntry()
    {
        // The same handler goes to the screen and to the dialog call, which ties the screen to the
        // dialog it sits in.
        auto handler = std::make_shared<DialogHandler>();
        auto* entry = new PurchaseAddDesktopScreen(scope, handler);
        // Started without waiting for its end, since the test goes on working inside the dialog
        // while it is open.
        startDetached(kit.dialogs.showDialogBox(entry, PurchaseDesktopScreen::entryTitle(), {.handler = handler}),
                      QStringLiteral("entry"));
        // Taken now, while the entry is the topmost dialog; once a product choice opens above it,
        // topDialog() returns that one instead.
        m_entryRoute = topDialog();
        // The VAT choice is filled in during the start of the screen, so its presence marks the
        // entry as ready. EXPECT is used because a fatal ASSERT cannot stand in a function that
        // returns a value.
        EXPECT_TRUE(QTest::qWaitFor([&] { return entry->chosenVat().has_value(); }, 5000));
        settle();
        return entry;
    }
    // The search is limited to the entry's dialog, because the product choice has a button with
    // the same caption. It is repeated on each call, so a button that was rebuilt or removed is
    // noticed.
    QPushButton* saveButton() { return button(m_entryRoute, QStringLiteral("Хадгалах")); }
    void fillHeader(PurchaseAddDesktopScreen* entry, const QString& description = QStringLiteral("Сарын татан авалт"))
    {
        // Supplier and dates are set directly, while the description is typed into its editor.
        // Item lines are left alone, so a test adds what it needs.
        entry->chooseSupplier(QStringLiteral("2002"));
        entry->setCreatedDate(DateTime::local(2025, 3, 7));
        entry->setPaymentDate(DateTime::local(2025, 3, 20));
        typeText(entry->descriptionField()->editor(), description);
        settle();
    }
    /// Chooses product `pk` for the line at `position` through its choice dialog.
    void chooseProduct(PurchaseItemRow* table, int position, const QString& pk)
    {
        // The choice dialog opens above the entry, so it is the topmost one here. A failed ASSERT
        // leaves this helper only; the calling test carries on.
        table->showItemSelectionDialog(position);
        DialogRoute* route = topDialog();
        auto* selection = route ? route->findChild<DefaultCheckSelection*>() : nullptr;
        ASSERT_NE(selection, nullptr);
        // The rows are taken to match the visible options index by index, so the position of the
        // key is also the row to tap. A key that is not offered taps nothing, and the dialog is
        // saved without a new choice.
        const QList<CheckSelectionOption> visible = selection->visibleOptions();
        for (int i = 0; i < visible.size(); ++i)
            if (visible.at(i)->key == pk)
                tap(selection->rows().at(i));
        settle();
        QPushButton* save = button(route, QStringLiteral("Хадгалах"));
        ASSERT_NE(save, nullptr);
        tap(save);
        // Lets the closing of the choice dialog finish, so that the next topDialog() does not find
        // it again.
        DialogWindow::drain();
    }
    // It does not empty the field itself; a test that replaces a text first calls setText() with
    // an empty one.
    void typeInto(QirInputField* field, const QString& text)
    {
        ASSERT_NE(field, nullptr);
        typeText(field->editor(), text);
        settle();
    }
    /// The list as the Others menu builds it, once its first download is in.
    PurchaseDesktopScreen* openList(QSize size = QSize(1280, 800))
    {
        // Goes through the registry, so the test also covers that the purchase screen is
        // registered and that its factory builds the expected class.
        const ScreenRegistry::SubScreenFactory* factory = ScreenRegistry::subScreen(Screen::purchase);
        EXPECT_NE(factory, nullptr);
        if (!factory)
            return nullptr;
        auto* screen = qobject_cast<PurchaseDesktopScreen*>((*factory)(scope, [] {}, nullptr));
        EXPECT_NE(screen, nullptr);
        showOnWindow(screen, size);
        // Both conditions are needed: before the first request goes out the screen may not be
        // loading yet, and once it is out the list is not filled until loading ends.
        EXPECT_TRUE(QTest::qWaitFor([&] { return backend.requestsTo(kListPath).size() >= 1 && !screen->showsLoading(); }, 5000));
        settle();
        return screen;
    }
    static QStringList names(const PurchaseDesktopScreen::GroupView& group)
    {
        QStringList out;
        for (const auto& tile : group.tiles)
            out.append(tile.name);
        return out;
    }

    // Set by openEntry() and not reset when the dialog closes, so it may be used only while that
    // entry is open.
    DialogRoute* m_entryRoute = nullptr;
};

// Opens the entry twice. The first round fills it and closes it without saving; the second must
// find the same blank start, which shows that nothing is carried over through the shared notifier.
TEST_F(PurchaseScreensTest, TheEntryStartsWithOneEmptyLineAndHasVatEveryTime)
{
    signIn(true);
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        PurchaseAddDesktopScreen* entry = openEntry();
        ASSERT_EQ(entry->itemTable()->rowCount(), 1);
        EXPECT_EQ(entry->vatTile()->valueView()->text(), QStringLiteral("НӨАТ тооцно"));
        EXPECT_EQ(entry->supplierTile()->valueView()->text(), QString());
        EXPECT_FALSE(entry->chosenSupplier());
        // The tile's own label says what to do; its value is the product, "Бараа сонгох" on a desktop.
        EXPECT_EQ(entry->itemTable()->productTile(0)->valueView()->text(),
                  entry->itemTable()->isMobileLayout() ? QString() : PurchaseItemRow::chooseProductText());
        // The last remaining line cannot be deleted, so an entry has at least one.
        EXPECT_FALSE(entry->itemTable()->deleteButton(0)->isEnabled());
        ASSERT_NE(saveButton(), nullptr);
        EXPECT_FALSE(saveButton()->isEnabled());
        if (opening == 0) {
            fillHeader(entry);
            entry->itemTable()->quantityField(0)->setText(QStringLiteral("3"));
            tap(m_entryRoute->findChild<QToolButton*>(QStringLiteral("dialogCloseButton")));
            ASSERT_TRUE(QTest::qWaitFor([&] { return kit.dialogs.openDialogs().isEmpty(); }, 5000));
            DialogWindow::drain();
            // Closing the dialog has to empty the lines in the notifier too, as they live there
            // and not in the screen.
            EXPECT_TRUE(purchases().state().purchaseItemList.isEmpty());
        }
    }
}

// Both dates are tried alone before they are set together. The item line stays empty throughout,
// so the button depends on the header inputs; the lines are checked when it is pressed.
TEST_F(PurchaseScreensTest, SaveIsEnabledOnlyWithEveryHeaderInput)
{
    PurchaseAddDesktopScreen* entry = openEntry();
    entry->chooseSupplier(QStringLiteral("2002"));
    typeText(entry->descriptionField()->editor(), QStringLiteral("x"));
    entry->setPaymentDate(DateTime::local(2025, 3, 20));
    settle();
    EXPECT_FALSE(saveButton()->isEnabled()) << "only the payment date";
    // Empties the payment date again, so that the creation date is tested on its own.
    entry->setPaymentDate(std::nullopt);
    entry->setCreatedDate(DateTime::local(2025, 3, 7));
    settle();
    EXPECT_FALSE(saveButton()->isEnabled()) << "only the creation date";
    entry->setPaymentDate(DateTime::local(2025, 3, 20));
    settle();
    EXPECT_TRUE(saveButton()->isEnabled());
}

// Takes the faults one after another: blank description, blank price, line without product, line
// with quantity 0. Each is repaired before the next is expected, and the last check covers the
// attempts together: none of them reached the back-office.
TEST_F(PurchaseScreensTest, BlankInputsAndIncompleteLinesSendNothing)
{
    signIn(true);
    PurchaseAddDesktopScreen* entry = openEntry();
    // Three spaces count as text for enabling the button, but not for the check made on saving.
    fillHeader(entry, QStringLiteral("   "));
    PurchaseItemRow* table = entry->itemTable();
    typeInto(table->quantityField(0), QStringLiteral("1"));
    typeInto(table->priceField(0), QStringLiteral("1"));
    ASSERT_TRUE(saveButton()->isEnabled());
    tap(saveButton());
    settle();
    EXPECT_TRUE(entry->descriptionField()->error().has_value()) << "a description of spaces is marked";
    // setText() replaces the typed price with nothing, while the quantity keeps its 1, so the
    // price alone is to be marked in this line.
    table->priceField(0)->setText(QString());
    tap(saveButton());
    settle();
    EXPECT_TRUE(table->priceField(0)->error().has_value()) << "a blank unit price is marked";
    EXPECT_FALSE(table->quantityField(0)->error().has_value());
    table->priceField(0)->setText(QStringLiteral("1"));

    entry->descriptionField()->setText(QStringLiteral("Сарын татан авалт"));
    tap(entry->addRowButton());
    settle();
    ASSERT_EQ(table->rowCount(), 2);
    chooseProduct(table, 1, QStringLiteral("1001"));
    typeInto(table->quantityField(1), QStringLiteral("0"));
    typeInto(table->priceField(1), QStringLiteral("5"));
    tap(saveButton());
    EXPECT_TRUE(toasted(PurchaseAddDesktopScreen::noProductMessage())) << kit.toastMessages().join('|').toStdString();
    chooseProduct(table, 0, QStringLiteral("1002"));
    tap(saveButton());
    EXPECT_TRUE(toasted(PurchaseAddDesktopScreen::noQuantityMessage()));
    EXPECT_TRUE(backend.requestsTo(kInsertPath).isEmpty());
}

TEST_F(PurchaseScreensTest, TheItemTableKeepsItsInputRulesAndAmounts)
{
    signIn(true);
    PurchaseAddDesktopScreen* entry = openEntry();
    PurchaseItemRow* table = entry->itemTable();
    // The third decimal is cut off, not rounded: 12.345 becomes 12.34, where rounding half up
    // would give 12.35.
    typeInto(table->priceField(0), QStringLiteral("12.345"));
    EXPECT_EQ(table->priceField(0)->text(), QStringLiteral("12.34"));
    EXPECT_EQ(purchaseDecimalInput(QString(), QStringLiteral(".5")), QStringLiteral("0.5"));
    typeInto(table->quantityField(0), QStringLiteral("12345"));
    EXPECT_EQ(table->quantityField(0)->counterText(), QStringLiteral("5/5"));
    // Emptied first, so that the 3 does not join the five digits already there.
    table->quantityField(0)->setText(QString());
    typeInto(table->quantityField(0), QStringLiteral("3"));
    // The pointer is kept to see whether the row is rebuilt while typing; a new field in its place
    // would lose the cursor and the focus.
    QirInputField* price = table->priceField(0);
    price->setText(QString());
    typeInto(price, QStringLiteral("1000"));
    EXPECT_EQ(table->priceField(0), price) << "an edit refreshes the amounts, the input stays";
    // 3 x 1000 = 3000, of which 3000 / 11 = 272.73 is VAT. With a single line the summary shows
    // the same VAT as the row.
    EXPECT_EQ(table->vatLabel(0)->text(), QStringLiteral("272.73₮"));
    EXPECT_EQ(table->totalLabel(0)->text(), QStringLiteral("3,000.00₮"));
    EXPECT_EQ(entry->vatSummary()->text(), QStringLiteral("272.73₮"));

    // The product choice leaves the amounts alone; services and products not bought are not offered.
    QStringList offered;
    for (const ItemRef& product : table->purchasableProducts())
        offered.append(*product->pk);
    // Sorted, so the check does not depend on the order in which the products are stored.
    offered.sort();
    EXPECT_EQ(offered, (QStringList{QStringLiteral("1001"), QStringLiteral("1002")}));
    table->showItemSelectionDialog(0);
    auto* selection = topDialog()->findChild<DefaultCheckSelection*>();
    ASSERT_NE(selection, nullptr);
    selection->filter(QStringLiteral("777001002"));
    ASSERT_EQ(selection->visibleOptions().size(), 1) << "any barcode finds its product";
    EXPECT_EQ(selection->visibleOptions().first()->key, QStringLiteral("1002"));
    // Closed without a choice before the helper opens its own dialog; otherwise two choice dialogs
    // would lie above the entry.
    topDialog()->close();
    DialogWindow::drain();
    chooseProduct(table, 0, QStringLiteral("1001"));
    EXPECT_EQ(table->productTile(0)->valueView()->text(), QStringLiteral("Талх"));
    EXPECT_EQ(table->totalLabel(0)->text(), QStringLiteral("3,000.00₮"));

    // Changing the mode must refresh the row that is already shown as well as the summary below
    // it.
    entry->chooseVat(QStringLiteral("vat_free"));
    settle();
    EXPECT_EQ(entry->vatTile()->valueView()->text(), QStringLiteral("НӨАТ-гүй"));
    EXPECT_EQ(table->vatLabel(0)->text(), QStringLiteral("0.00₮"));
    EXPECT_EQ(entry->vatSummary()->text(), QStringLiteral("0.00₮"));

    // Two lines: deleting the first moves the second up with its own inputs.
    tap(entry->addRowButton());
    settle();
    typeInto(table->quantityField(1), QStringLiteral("7"));
    EXPECT_TRUE(table->deleteButton(0)->isEnabled());
    EXPECT_EQ(table->deleteButton(0)->toolTip(), PurchaseItemRow::deleteTooltip());
    tap(table->deleteButton(0));
    // The row does not have to be gone right after the tap, so the test waits for the count before
    // it reads row 0.
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->rowCount() == 1; }, 2000));
    settle();
    // Row 0 held 3 before; 7 shows that the inputs moved up with their line instead of staying at
    // their position.
    EXPECT_EQ(table->quantityField(0)->text(), QStringLiteral("7"));
    EXPECT_FALSE(table->deleteButton(0)->isEnabled());
    saveScreenshot(*m_entryRoute, QStringLiteral("purchase_entry"));
}

// Refused text stays in the field with its reason below, counts as no number in the total and
// blocks saving. The limits are tried on both sides: 5 digits pass and 6 fail for a quantity, 12
// pass and 13 fail for a price.
TEST_F(PurchaseScreensTest, ANumberThatIsNoQuantityOrPriceIsRefusedWithItsReasonAsTyped)
{
    signIn(true);
    PurchaseAddDesktopScreen* entry = openEntry();
    // Header and product are valid from the start, so the number under test is the one thing that
    // can stop the save.
    fillHeader(entry);
    PurchaseItemRow* table = entry->itemTable();
    chooseProduct(table, 0, QStringLiteral("1001"));
    enum class Input { quantity, price };
    struct Case {
        Input input;
        const char* typed;
        // An empty reason marks input that must be accepted.
        QString reason{};
    };
    const QString negativeQuantity = QStringLiteral("Тоо ширхэг сөрөг байж болохгүй.");
    const QString letteredQuantity = QStringLiteral("Тоо ширхэгийг зөвхөн тоогоор оруулна уу.");
    const QString longQuantity = QStringLiteral("Тоо ширхэг 5 оронгоос урт байж болохгүй.");
    const QString negativePrice = QStringLiteral("Нэгж үнэ сөрөг байж болохгүй.");
    const QString letteredPrice = QStringLiteral("Нэгж үнийг зөвхөн тоогоор оруулна уу.");
    const QString longPrice = QStringLiteral("Нэгж үнэ 12 оронгоос урт байж болохгүй.");
    // A text such as 1e5 is refused as not numeric, although a general number parser would read it
    // as 100000.
    const Case cases[] = {
        {Input::quantity, "-3", negativeQuantity},       {Input::quantity, "1e5", letteredQuantity},
        {Input::quantity, "абв", letteredQuantity},      {Input::quantity, "1.2.3", letteredQuantity},
        {Input::quantity, "3 ш", letteredQuantity},      {Input::quantity, "123456", longQuantity},
        {Input::quantity, "2.5"},                        {Input::quantity, "12345"},
        {Input::price, "-1000", negativePrice},          {Input::price, "1e5", letteredPrice},
        {Input::price, "12.34.a", letteredPrice},        {Input::price, "1 000", letteredPrice},
        {Input::price, "1234567890123", longPrice},      {Input::price, "1000.5"},
        {Input::price, "123456789012"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        QirInputField* field = c.input == Input::quantity ? table->quantityField(0) : table->priceField(0);
        QirInputField* other = c.input == Input::quantity ? table->priceField(0) : table->quantityField(0);
        // The other input gets a valid 3, so a refused number that was still counted would show:
        // -3 x 3 would give a total other than 0.00.
        other->setText(QString());
        typeInto(other, QStringLiteral("3"));
        field->setText(QString());
        typeInto(field, QString::fromUtf8(c.typed));
        EXPECT_EQ(field->text(), QString::fromUtf8(c.typed)) << "kept as typed, never made another number";
        if (c.reason.isEmpty()) {
            EXPECT_FALSE(field->error().has_value());
            EXPECT_FALSE(field->errorLabel()->isVisible());
            // Accepted input is not saved, since that would record the purchase and break the
            // check that no request was sent.
            continue;
        }
        EXPECT_EQ(field->error().value_or(QString()), c.reason);
        EXPECT_TRUE(field->errorLabel()->isVisible());
        EXPECT_EQ(field->errorLabel()->text(), c.reason) << "said under the input as it is typed";
        EXPECT_EQ(table->totalLabel(0)->text(), QStringLiteral("0.00₮")) << "a refused number counts as none";
        tap(saveButton());
        settle();
        EXPECT_TRUE(backend.requestsTo(kInsertPath).isEmpty()) << "nothing is sent";
        // Pressing save must not replace the specific reason with a general message about a
        // missing value.
        EXPECT_EQ(field->errorLabel()->text(), c.reason);
    }
    saveScreenshot(*m_entryRoute, QStringLiteral("purchase_entry_number_refused"));
}

// Checks that the captions are still shown uncut once the fields hold values, when a date and its
// caption share the space.
TEST_F(PurchaseScreensTest, AFilledEntryKeepsEveryFieldsName)
{
    signIn(true);
    PurchaseAddDesktopScreen* entry = openEntry();
    ASSERT_NE(entry, nullptr);
    fillHeader(entry);
    const auto* created = entry->findChild<QirDateField*>(QStringLiteral("purchase_created_date"));
    const auto* payment = entry->findChild<QirDateField*>(QStringLiteral("purchase_payment_date"));
    ASSERT_TRUE(created && payment);
    EXPECT_TRUE(showsWhole(created->caption(), created->settings().hintText));
    EXPECT_TRUE(showsWhole(payment->caption(), QStringLiteral("Төлөх огноо")));
    EXPECT_TRUE(showsWhole(entry->descriptionField()->caption(), entry->descriptionField()->hintText()));
    saveScreenshot(*m_entryRoute, QStringLiteral("purchase_entry_filled"));
}

// The entry still works for a cashier with its single line; what is missing is the means to add
// more.
TEST_F(PurchaseScreensTest, ACashierHasNoAddRowButton)
{
    signIn(false);
    PurchaseAddDesktopScreen* entry = openEntry();
    EXPECT_EQ(entry->addRowButton(), nullptr);
    EXPECT_EQ(entry->itemTable()->rowCount(), 1);
}

TEST_F(PurchaseScreensTest, SavingRecordsOnceAndClosesTheDialog)
{
    signIn(true);
    // The list is opened before the entry, so that its purchases are loaded when they are counted
    // and its loading state can be watched during the save.
    PurchaseDesktopScreen* list = openList();
    ASSERT_NE(list, nullptr);
    const qsizetype before = purchases().state().purchase.size();
    PurchaseAddDesktopScreen* entry = openEntry();
    QPointer<PurchaseAddDesktopScreen> alive(entry);
    fillHeader(entry);
    chooseProduct(entry->itemTable(), 0, QStringLiteral("1001"));
    typeInto(entry->itemTable()->quantityField(0), QStringLiteral("3"));
    typeInto(entry->itemTable()->priceField(0), QStringLiteral("1000"));
    // Holding the reply freezes the save halfway, which leaves time to look at the loading state
    // and to try a second save.
    backend.holdReplies(kInsertPath);
    QPushButton* save = saveButton();
    ASSERT_TRUE(save && save->isEnabled());
    tap(save);
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.heldReplies(kInsertPath) == 1; }, 5000));
    EXPECT_TRUE(entry->showsLoading());
    EXPECT_TRUE(list->showsLoading());
    // A second tap on the title bar and a direct second save both do nothing.
    if (QPushButton* again = saveButton(); again && again->isVisible())
        tap(again);
    // Calls the save directly, past any disabled button, so the screen itself has to refuse a
    // second run while the first is pending.
    startDetached(entry->onSave(), QStringLiteral("second save"));
    settle();
    backend.releaseHeld(kInsertPath);
    ASSERT_TRUE(QTest::qWaitFor([&] { return kit.dialogs.openDialogs().isEmpty(); }, 5000));
    DialogWindow::drain();
    EXPECT_EQ(backend.requestsTo(kInsertPath).size(), 1);
    const nlohmann::ordered_json hdr = sentHdr(kInsertPath);
    EXPECT_EQ(hdr["date"], "2025-03-07");
    EXPECT_EQ(hdr["payment_date"], "2025-03-20");
    EXPECT_EQ(hdr["description"], "Сарын татан авалт");
    EXPECT_EQ(hdr["customer_id"], "2002");
    // The screen must be destroyed along with its dialog, not merely hidden.
    EXPECT_FALSE(alive);
    EXPECT_EQ(storedQty("1001"), 8.0);
    settle();
    // One more than before, which requires that the list was reloaded after the recording.
    EXPECT_EQ(purchases().state().purchase.size(), before + 1);
    ASSERT_FALSE(list->groups().isEmpty());
    EXPECT_EQ(list->groups().first().day, QStringLiteral("2025-03-07"));
    // The new purchase comes ahead of the ones already listed for that day.
    EXPECT_EQ(list->groups().first().tiles.first().number, QStringLiteral("#PO-1001"));
    EXPECT_EQ(list->groups().first().tiles.first().amount, QStringLiteral("3,000₮"));
}

// Covers the groups first and the search after, on the same six purchases. Each search replaces
// the one before, and clearing the field at the end must bring back the full count.
TEST_F(PurchaseScreensTest, TheListGroupsByDayAndSearches)
{
    signIn(true);
    PurchaseDesktopScreen* list = openList();
    ASSERT_NE(list, nullptr);
    const QList<PurchaseDesktopScreen::GroupView> groups = list->groups();
    QStringList days;
    for (const auto& g : groups)
        days.append(g.day);
    EXPECT_EQ(days, (QStringList{QStringLiteral("2025-03-07"), QStringLiteral("2025-03-06"), QStringLiteral("2025-03-05"),
                                 QStringLiteral("2023-01-01")}));
    // The sum of the day adds up its purchases: 1,500 for PO-0001 and 1,500.50 for PO-0002.
    // Decimals appear when the amount has a fraction.
    EXPECT_EQ(groups.first().sum, QStringLiteral("3,000.50₮"));
    EXPECT_EQ(list->countText(), QStringLiteral("6 гүйлгээ"));
    // A purchase without a supplier name still gets a tile, with fixed signs in place of the
    // initial and the name.
    const auto nameless = groups.at(1).tiles.at(1);
    EXPECT_EQ(nameless.badge, QStringLiteral("#"));
    EXPECT_EQ(nameless.name, QStringLiteral("-"));
    EXPECT_EQ(groups.first().tiles.first().badge, QStringLiteral("Г"));
    EXPECT_EQ(groups.first().tiles.first().quantity, QStringLiteral("4.50ш"));
    EXPECT_TRUE(groups.first().tiles.first().highlighted);
    ASSERT_NE(list->addButton(), nullptr);
    EXPECT_EQ(list->addButton()->objectName(), QStringLiteral("purchase_button_add_purchase_desktop"));
    // The back button's tip is a word for the cashier, not its automation id.
    auto* back = list->findChild<QToolButton*>(QStringLiteral("purchase_button_back_button"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->toolTip(), QStringLiteral("Буцах"));
    saveScreenshot(*list, QStringLiteral("purchase_list"));

    // Mixed case on purpose: the search has to ignore case for Cyrillic letters too.
    typeText(list->searchField()->editor(), QStringLiteral("гОВь"));
    settle();
    for (const auto& g : list->groups())
        for (const QString& name : names(g))
            EXPECT_EQ(name, QStringLiteral("Говь Трейд ХХК"));
    // The loop above would also pass on an empty list, so this count is what proves that matches
    // were found.
    EXPECT_EQ(list->countText(), QStringLiteral("3 гүйлгээ"));
    // The search covers the purchase number as well, again without regard to case.
    list->searchField()->setText(QStringLiteral("po-0004"));
    settle();
    EXPECT_EQ(list->countText(), QStringLiteral("1 гүйлгээ"));
    list->searchField()->setText(QStringLiteral("zzz"));
    settle();
    EXPECT_TRUE(list->groups().isEmpty());
    EXPECT_EQ(list->emptyText(), PurchaseDesktopScreen::emptySearchText());
    // A search without a match is not an empty list, so the offer to add a first purchase must not
    // appear.
    EXPECT_EQ(list->emptyAddButton(), nullptr);
    auto* clear = list->findChild<QToolButton*>(QStringLiteral("purchase_search_clear"));
    ASSERT_NE(clear, nullptr);
    tap(clear);
    settle();
    EXPECT_EQ(list->countText(), QStringLiteral("6 гүйлгээ"));
}

// Measures the tiles at two window sizes. In each, a tile must lie within the visible width of the
// list and show its amount uncut.
TEST_F(PurchaseScreensTest, TheTilesFitTheListPaneWithTheirAmountsWhole)
{
    signIn(true);
    // The list pane is a quarter of the window: about 256 px at 1024 x 768.
    for (const QSize size : {QSize(1280, 800), QSize(1024, 768)}) {
        const QString shot = QStringLiteral("purchase_list_%1x%2").arg(size.width()).arg(size.height());
        SCOPED_TRACE(shot.toStdString());
        // Owned here, so that the screen is destroyed before the next size opens a new one.
        std::unique_ptr<PurchaseDesktopScreen> list(openList(size));
        ASSERT_NE(list, nullptr);
        for (const auto& g : list->groups())
            for (const auto& tile : g.tiles)
                if (tile.number == QStringLiteral("#PO-0002"))
                    tap(tile.widget);
        // PO-0001 is at position 0, so a position of 1 or more shows that the tap on PO-0002 has
        // moved the selection.
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->selectedPosition() >= 1; }, 2000));
        settle();
        const QWidget* view = list->listArea()->viewport();
        EXPECT_FALSE(list->listArea()->horizontalScrollBar()->isVisible()) << "the rows scroll sideways";
        int tiles = 0;
        for (const auto& g : list->groups()) {
            for (const auto& tile : g.tiles) {
                ++tiles;
                // The tile is measured in the coordinates of the viewport, so its nesting inside
                // groups does not matter.
                const QRect box(tile.widget->mapTo(view, QPoint(0, 0)), tile.widget->size());
                EXPECT_GE(box.left(), 0) << tile.number.toStdString();
                EXPECT_LE(box.right(), view->rect().right()) << tile.number.toStdString() << " reaches past the list";
                // The amount is never the part that gives way: whole and inside the tile.
                const QLabel* amount = nullptr;
                // The label is found by its full text; one whose text had been shortened would not
                // match, and the ASSERT below would report it.
                for (const QLabel* label : tile.widget->findChildren<QLabel*>())
                    if (label->text() == tile.amount)
                        amount = label;
                ASSERT_NE(amount, nullptr) << tile.number.toStdString();
                EXPECT_GE(amount->width(), amount->fontMetrics().horizontalAdvance(tile.amount)) << tile.amount.toStdString();
                EXPECT_LE(amount->geometry().right(), tile.widget->contentsRect().right()) << tile.amount.toStdString();
            }
        }
        // Guards the loops: with fewer tiles the checks above would pass without having looked at
        // them all.
        EXPECT_EQ(tiles, 6);
        EXPECT_EQ(idTooltips(list.get()), QStringList());
        saveScreenshot(kit.window, shot);
    }
}

TEST_F(PurchaseScreensTest, TheDetailShowsTheSelectedPurchase)
{
    PurchaseDesktopScreen* list = openList();
    ASSERT_NE(list, nullptr);
    // The first purchase is selected as soon as the list is loaded, without a tap.
    ASSERT_NE(list->detail(), nullptr);
    const PurchaseDetailDesktopScreen* first = list->detail();
    ASSERT_TRUE(first->purchase());
    EXPECT_EQ(first->purchase()->number, QStringLiteral("PO-0001"));
    EXPECT_EQ(first->infoRows().size(), 4);
    EXPECT_EQ(first->infoRows().last().last(), QString());
    EXPECT_EQ(first->infoRows().at(2).first(), QStringLiteral("Гүйлгээний дугаар: PO-0001"));
    ASSERT_EQ(first->lineRows().size(), 3);
    EXPECT_EQ(first->lineRows().at(1), (QStringList{QStringLiteral("Талх"), QStringLiteral("2"), QStringLiteral("500₮"), QStringLiteral("1,000₮")}));
    // A whole quantity is shown without decimals, a fraction with two: 2 above, 2.50 here.
    // Together they make the 4.50 of the summary.
    EXPECT_EQ(first->lineRows().at(2).at(1), QStringLiteral("2.50"));
    EXPECT_EQ(first->summaryRows().last().second, QStringLiteral("1,500₮"));
    EXPECT_EQ(first->summaryRows().at(1).second, QStringLiteral("4.50"));
    saveScreenshot(*list, QStringLiteral("purchase_detail"));

    // PO-0002 (1,500.50) and PO-0005 (no lines), chosen by their tiles.
    struct Pick {
        QString number;
        QString total;
    };
    // PO-0005 has to come last, because the checks after the loop look at the purchase without
    // lines that is then still selected.
    for (const Pick& pick : {Pick{QStringLiteral("PO-0002"), QStringLiteral("1,500.50₮")}, Pick{QStringLiteral("PO-0005"), QStringLiteral("0₮")}}) {
        SCOPED_TRACE(pick.number.toStdString());
        for (const auto& g : list->groups())
            for (const auto& tile : g.tiles)
                if (tile.number == QStringLiteral("#") + pick.number)
                    tap(tile.widget);
        const QString wanted = pick.number;
        // Waits for the number and not just for a detail, since the previous purchase is on show
        // until the selection has changed. The detail is asked for anew each time, as it may have
        // been replaced.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return list->detail() && list->detail()->purchase() && list->detail()->purchase()->number == wanted; }, 2000));
        EXPECT_EQ(list->detail()->summaryRows().last().second, pick.total);
    }
    EXPECT_TRUE(list->detail()->lineRows().isEmpty());
    bool noLines = false;
    for (QLabel* label : list->detail()->findChildren<QLabel*>())
        noLines = noLines || label->text() == PurchaseDetailDesktopScreen::noLinesText();
    EXPECT_TRUE(noLines);
    EXPECT_EQ(list->detail()->summaryRows().first().second, QStringLiteral("0"));

    // The selection is a position: a reload that leaves fewer purchases shows the placeholder.
    ASSERT_GE(list->selectedPosition(), 1);
    backend.overrideReply("POST", kListPath,
                          fake::Reply::json(R"({"status_code":"ok","ret":{"data":[{"number":"PO-7","date":"2025-04-01"}]}})"));
    auto* refresh = list->findChild<QToolButton*>(QStringLiteral("purchase_button_refresh_purchases"));
    ASSERT_NE(refresh, nullptr);
    tap(refresh);
    ASSERT_TRUE(QTest::qWaitFor([&] { return purchases().state().purchase.size() == 1 && !list->showsLoading(); }, 5000));
    settle();
    ASSERT_NE(list->detail(), nullptr);
    // The detail widget stays in place but holds no purchase.
    EXPECT_FALSE(list->detail()->purchase());
    EXPECT_EQ(list->countText(), QStringLiteral("1 гүйлгээ"));
}

// On a desktop a cashier gets no add button at all; in the mobile layout the button is there, but
// it leads to a question first. Closing that question must not open the entry.
TEST_F(PurchaseScreensTest, ACashierIsAskedForAManagerBeforeTheEntryOpens)
{
    signIn(false);
    PurchaseDesktopScreen* desktop = openList();
    ASSERT_NE(desktop, nullptr);
    EXPECT_EQ(desktop->addButton(), nullptr);
    // The desktop screen is removed before the same screen is built again at a narrow size.
    delete desktop;

    PurchaseDesktopScreen* mobile = openList(QSize(400, 800));
    ASSERT_NE(mobile, nullptr);
    ASSERT_TRUE(mobile->isMobileLayout());
    // A tap on a purchase opens it full screen under its number.
    tap(mobile->groups().first().tiles.first().widget);
    ASSERT_TRUE(QTest::qWaitFor([&] { return kit.dialogs.openDialogs().size() == 1; }, 5000));
    DialogRoute* shown = topDialog();
    ASSERT_NE(shown->findChild<PurchaseDetailDesktopScreen*>(), nullptr);
    EXPECT_EQ(shown->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("PO-0001"));
    // The detail has to be closed before the add button is tapped, so that the one open dialog
    // counted next is the new one.
    shown->close();
    DialogWindow::drain();
    ASSERT_TRUE(kit.dialogs.openDialogs().isEmpty());
    ASSERT_NE(mobile->addButton(), nullptr);
    EXPECT_EQ(mobile->addButton()->objectName(), QStringLiteral("purchase_button_add_purchase"));
    tap(mobile->addButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return kit.dialogs.openDialogs().size() == 1; }, 5000));
    DialogRoute* asking = topDialog();
    // The dialog that opened is not the entry, so the cashier has not reached it yet.
    EXPECT_EQ(asking->findChild<PurchaseAddDesktopScreen*>(), nullptr);
    asking->close();
    DialogWindow::drain();
    settle();
    EXPECT_TRUE(kit.dialogs.openDialogs().isEmpty()) << "without approval nothing opens";
}

} // namespace
} // namespace zarv::test
