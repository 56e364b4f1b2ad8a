// The product and service form as the template commands open it, against the fake
// back-office and the real store: the suggested code and the defaults of a new entry, the
// fields of each mode, the price filter, the checks and their toasts, the tax block's
// choices, the capital-tax switch, the edit of a stored item with its detail view, the
// barcode lookup, the save with its wait view, and the ERP and manager refusals.
#include "catalogue_form_fixture.h"

#include "backend/domain/pos_service.h"
#include "backend/state/user_access_notifier.h"
#include "features/inventory/presentation/upsert_product_desktop_screen.h"
#include "features/sale/sale_feature.h"
#include "kit/controls/default_check_button.h"
#include "kit/controls/default_check_selection.h"
#include "kit/controls/default_select_option_tile.h"
#include "kit/controls/permission_widget.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/qir_loading.h"
#include "kit/dialogs/dialog_frames.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/navigation/zarv_router.h"
#include "utilities/app_paths.h"
#include "support/kit_driver.h"
#include "foundation/runtime/task_runner.h"
#include "support/screenshot.h"
#include "support/lost_reply_arrange.h"
#include "backend/network/backoffice_writes.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <functional>

using namespace zarv;
using namespace zarv::test;

namespace {

using ProductForm = UpsertProductDesktopScreen;

// Fixture for the tests below. Its constructor fills the store with units, categories and public
// classification lists, so each test opens a form whose choices are known by pk, name and code.
// The helpers then open a form from a template command, fill its fields, and pick options the way
// a user would.
class ProductFormTest : public CatalogueFormFixture {
protected:
    ProductFormTest()
    {
        // The filling sits in its own void function because the fatal ASSERT macros return from
        // the function they are in and so cannot be used in a constructor. A failed ASSERT ends
        // storeCatalogue alone; the constructor goes on.
        storeCatalogue();
        // The request log starts empty, so a test that looks for requests sees those its own form
        // made and none from the setup.
        backend.clearRequests();
    }

    // This name hides the base's storePos, so the call below must be qualified to reach the base
    // version with its named options. The order of the two flags matters: storePos(true, false) is
    // an ERP-linked POS that pays no capital tax.
    void storePos(bool erpLinked, bool capitalTaxPayer)
    {
        CatalogueFormFixture::storePos({.erpLinked = erpLinked, .capitalTaxPayer = capitalTaxPayer});
    }
    static ItemCategoryModel category(const char* pk, const char* name, const char* type)
    {
        ItemCategoryModel c;
        c.pk = QString::fromUtf8(pk);
        c.name = QString::fromUtf8(name);
        c.itemType = QString::fromUtf8(type);
        return c;
    }
    // Stores two units, three categories and the three public lists. The pks are what the tests
    // check later: unit 3 is the default of a new product, unit 4 belongs to the stored medicine,
    // and h1, z1 and the like are the keys sent to the back-office.
    void storeCatalogue()
    {
        ASSERT_TRUE(storage->uomBox()->clear().ok());
        for (const auto& [pk, name] : {std::pair{"3", "ширхэг"}, std::pair{"4", "кг"}}) {
            UomModel unit;
            unit.pk = QString::fromUtf8(pk);
            unit.name = QString::fromUtf8(name);
            unit.uomCategory = ValueMap{{QStringLiteral("key"), Value(QStringLiteral("unit"))}};
            ASSERT_TRUE(storage->uomBox()->put(BoxKey(*unit.pk), unit).ok());
        }
        // The one category here that carries a tax block of its own. Choosing it must set the VAT
        // type, the classification h2 (code 3011), the tax code z1 (code 0501) and the capital-tax
        // flag together, which the VAT type test follows.
        ItemCategoryModel zero = category("13", "Экспорт", "product");
        zero.vatType = QStringLiteral("vat_zero");
        zero.publicInventoryCategory = ValueMap{{QStringLiteral("key"), Value(QStringLiteral("h2"))}};
        zero.taxProductCode = ValueMap{{QStringLiteral("key"), Value(QStringLiteral("z1"))}};
        zero.isCapitalTaxable = true;
        // Clearing first makes the three categories below the whole list. The service test
        // compares the offered product labels as an exact list, so a leftover product category
        // would break it.
        ASSERT_TRUE(storage->categoryBox()->clear().ok());
        for (const ItemCategoryModel& c : {category("12", "Сүү", "product"), category("21", "Засвар", "service"), zero})
            ASSERT_TRUE(storage->categoryBox()->put(BoxKey(*c.pk), c).ok());
        // The arguments are box, key, name and code. The choice dialog labels such an entry with
        // code and name, here "2211 - Сүүн бүтээгдэхүүн", while the tile shows the name alone once
        // it is picked, so tests pick by the long label and compare with the short one.
        storePublic(storage->hasVatPublicCategoryBox(), QStringLiteral("h1"), QStringLiteral("Сүүн бүтээгдэхүүн"), QStringLiteral("2211"));
        storePublic(storage->hasVatPublicCategoryBox(), QStringLiteral("h2"), QStringLiteral("Эм"), QStringLiteral("3011"));
        storePublic(storage->vatFreePublicCategoryBox(), QStringLiteral("f1"), QStringLiteral("Ногоо"), QStringLiteral("0101"));
        storePublic(storage->vatZeroPublicCategoryBox(), QStringLiteral("z1"), QStringLiteral("Экспортын бараа"), QStringLiteral("0501"));
        storePublic(storage->vatZeroPublicCategoryBox(), QStringLiteral("z2"), QStringLiteral("Вакцин"), QStringLiteral("0502"));
    }

    ProductForm* open(QirTemplateEvent event) { return openForm<ProductForm>(std::move(event)); }
    ProductForm* topForm() { return CatalogueFormFixture::topForm<ProductForm>(); }
    /// A new product form, its code suggested.
    UpsertProductDesktopScreen* openNewProduct()
    {
        // The suggested code comes from the back-office after the form is already open, so the
        // helper waits up to five seconds for the field to fill. Without the wait a check of the
        // save button could run while the code is still blank and fail for that reason. The checks
        // are EXPECTs because ASSERT cannot be used in a function that returns a value; a caller
        // has to test the result for null.
        UpsertProductDesktopScreen* form = open(coreCommand("addProduct"));
        EXPECT_NE(form, nullptr);
        if (form)
            EXPECT_TRUE(QTest::qWaitFor([&] { return !form->field(QStringLiteral("code"))->text().isEmpty(); }, 5000));
        return form;
    }
    static void fill(ProductForm* form, const char* name, const QString& text) { fillField(form->field(QString::fromLatin1(name)), text); }
    // Goes through the tile's choice dialog by label, whereas the form's choose methods take the
    // key directly. Tests of what the user sees use this; setup such as completeProduct uses the
    // keys.
    void pick(ProductForm* form, const char* tile, const QString& label) { pickIn(form->tile(QString::fromLatin1(tile)), label); }
    static QString tileValue(ProductForm* form, const char* name) { return valueOf(form->tile(QString::fromLatin1(name))); }
    static bool tileShown(UpsertProductDesktopScreen* form, const char* name)
    {
        // isVisibleTo asks whether the tile would show if the form were shown, so the answer tells
        // what the form itself hides and does not depend on the state of the windows around it.
        return form->tile(QString::fromLatin1(name))->isVisibleTo(form);
    }
    /// A new product with everything the checks ask for.
    UpsertProductDesktopScreen* completeProduct()
    {
        // Unit, VAT type and code keep their defaults, and both wholesale fields stay blank, which
        // the checks accept as a pair. Tests that break one thing rely on the rest being valid
        // here.
        UpsertProductDesktopScreen* form = openNewProduct();
        if (!form)
            return nullptr;
        fill(form, "product_name", QStringLiteral("Сүү 1л"));
        fill(form, "price", QStringLiteral("1500"));
        form->chooseCategory(QStringLiteral("12"));
        form->choosePublicCategory(QStringLiteral("h1"));
        settle();
        return form;
    }
    /// The edit form of `item` in a dialog, as the catalogue opens it; `result` takes what the
    /// dialog closes with.
    QWidget* openEditDialog(const ItemModel& item, std::optional<std::optional<QVariant>>& result)
    {
        // The same handler goes to the form and to the dialog, which ties the two together: the
        // form's save can then close this dialog with a value.
        auto handler = std::make_shared<DialogHandler>();
        QWidget* form = templateForms().product(item, true, true, handler, {});
        // The lambda is a coroutine that outlives the call, so it captures nothing: its arguments
        // live in the coroutine frame, while captures would die with the temporary lambda. It
        // writes through the pointer when the dialog closes, so the caller's `result` must still
        // exist then. The outer optional is empty while the dialog is open; a close without a
        // value fills it with an empty inner optional.
        startDetached(
            [](QCoro::Task<std::optional<QVariant>> showing, std::optional<std::optional<QVariant>>* out) -> QCoro::Task<> {
                *out = co_await showing;
            }(dialogs.showDialogBox(form, QStringLiteral("Бараа засах"), {.handler = handler}), &result),
            QStringLiteral("test dialog"));
        DialogWindow::settle(dialogs.topDialog());
        settle();
        return form;
    }
    // The item behind the edit tests, with values chosen to show each conversion: a wholesale
    // price of 0 that the form leaves blank, two barcodes shown as "A, B", a classification held
    // by its code 3011, and a tax code held by its key z2.
    static ItemModel storedMedicine()
    {
        ItemModel item;
        item.pk = QStringLiteral("1001");
        item.name = QStringLiteral("Витамин");
        item.code = QStringLiteral("ITE1001");
        item.price = 1500;
        item.wholeSalePrice = 0;
        item.barcode = QStringLiteral("A");
        item.barcodes = QList<ValueMap>{ValueMap{{QStringLiteral("barcode"), Value(QStringLiteral("A"))}},
                                        ValueMap{{QStringLiteral("barcode"), Value(QStringLiteral("B"))}}};
        item.itemTypeKey = QStringLiteral("product");
        item.inventoryCategoryKey = QStringLiteral("12");
        item.uomId = QStringLiteral("4");
        item.vatType = QStringLiteral("vat_zero");
        item.publicInventoryCategoryCode = QStringLiteral("3011");
        item.taxProductCode = KeyValuePair{.key = QStringLiteral("z2"), .value = QStringLiteral("0502")};
        item.picturePaths = QList<QString>{QStringLiteral("B01/vitamin.png")};
        return item;
    }

};

// Walks one new product from its defaults through each missing piece to the save, then follows the
// save through its requests, the restarted lists and the closing dialog.
TEST_F(ProductFormTest, ANewProductStartsWithTheSuggestedCodeTheFirstUnitAndVatAndSavesOnlyWhenComplete)
{
    UpsertProductDesktopScreen* form = openNewProduct();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->gate()->showsManagerChild());
    EXPECT_EQ(form->field(QStringLiteral("code"))->text(), QStringLiteral("ITE002401"));
    EXPECT_EQ(tileValue(form, "item_type"), QStringLiteral("Бараа"));
    // Both positions are mapped into the form's coordinates because the two widgets may have
    // different parents and their own x values would not compare. The tile must start at or beyond
    // the right edge of the image box.
    EXPECT_GE(form->tile(QStringLiteral("item_type"))->mapTo(form, QPoint()).x(),
              form->imageView()->mapTo(form, QPoint()).x() + form->imageView()->width())
        << "the item type sits beside the image box";
    EXPECT_EQ(tileValue(form, "unit"), QStringLiteral("ширхэг"));
    EXPECT_EQ(tileValue(form, "vat_type"), QStringLiteral("НӨАТ тооцно"));
    EXPECT_TRUE(form->field(QStringLiteral("barcode"))->isVisibleTo(form));
    EXPECT_FALSE(tileShown(form, "vat_free_code"));
    EXPECT_FALSE(tileShown(form, "vat_zero_code"));
    EXPECT_FALSE(form->capitalTaxRow()->value());
    ASSERT_NE(form->searchButton(), nullptr);
    EXPECT_FALSE(form->searchButton()->isEnabled()) << "no barcode yet";
    EXPECT_EQ(form->field(QStringLiteral("price"))->objectName(), QStringLiteral("product_add_input_price"));
    EXPECT_EQ(form->tile(QStringLiteral("vat_type"))->objectName(), QStringLiteral("product_add_dropdown_vat_type"));

    // Each missing piece keeps the save disabled, silently.
    EXPECT_FALSE(saveEnabled(form));
    // With the name and price in, the code, unit and VAT type already count through their
    // defaults. Category and classification are still missing, and they are added one at a time so
    // that each shows its own effect on the button.
    fill(form, "product_name", QStringLiteral("Сүү 1л"));
    fill(form, "price", QStringLiteral("1500"));
    EXPECT_FALSE(saveEnabled(form));
    pick(form, "category", QStringLiteral("Сүү"));
    EXPECT_EQ(tileValue(form, "category"), QStringLiteral("Сүү"));
    EXPECT_FALSE(saveEnabled(form)) << "the unified classification is missing";
    pick(form, "public_category", QStringLiteral("2211 - Сүүн бүтээгдэхүүн"));
    EXPECT_EQ(tileValue(form, "public_category"), QStringLiteral("Сүүн бүтээгдэхүүн"));
    EXPECT_TRUE(saveEnabled(form));
    fill(form, "price", QStringLiteral("0"));
    EXPECT_FALSE(saveEnabled(form)) << "a price of 0";
    fill(form, "price", QStringLiteral("1500"));
    // The wholesale price and quantity go together: both blank passes, as does 100 with 10, but
    // either one alone fails.
    fill(form, "wholesale_price", QStringLiteral("100"));
    EXPECT_FALSE(saveEnabled(form)) << "a wholesale price without its quantity";
    fill(form, "wholesale_qty", QStringLiteral("10"));
    EXPECT_TRUE(saveEnabled(form));
    EXPECT_TRUE(toastTexts().empty()) << "the silent checks show nothing";
    expectFilledFieldsNamed(form);
    shoot(form, "inventory_product_form_product");

    // The save: the wait view, the insert and the read-back, the sale screen's list restarted,
    // the dialog closed.
    const int restarts = QirSaleState::instance().pagedListRestarts();
    const int refreshes = libraryRefreshes();
    backend.clearRequests();
    // The insert's reply is held while the wait view is looked at: once it is in, the save
    // may end within the press's own event rounds.
    backend.holdReplies(QString::fromLatin1(kInsertPath));
    pressSave(form);
    // One held reply means the insert has been sent and is unanswered, which is the moment the
    // wait view has to be up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.heldReplies(QString::fromLatin1(kInsertPath)) == 1; }, 5000));
    EXPECT_TRUE(form->showsBusy());
    EXPECT_EQ(form->busyView()->shownCaption(), QStringLiteral("Бараа бүртгэж байна ..."));
    EXPECT_EQ(form->busyView()->captionLabel()->objectName(), QStringLiteral("product_add_text_loading_message"));
    EXPECT_FALSE(saveEnabled(form)) << "no second save while one runs";
    backend.releaseHeld(QString::fromLatin1(kInsertPath));
    ASSERT_TRUE(received(kReadBackPath));
    // An exact list: the insert comes first, then one read-back, and nothing else is requested.
    // The read-back is what puts the product into the till's own store.
    EXPECT_EQ(pathsRequested(), (std::vector<QString>{kInsertPath, kReadBackPath}));
    const Json sent = headersTo(kInsertPath).front();
    EXPECT_EQ(sent["name"], "Сүү 1л");
    EXPECT_EQ(sent["code"], "ITE002401");
    // The default unit was never touched, so its pk 3 being sent shows that the preselected unit
    // is part of the model and not just a text in the tile.
    EXPECT_EQ(sent["uom_id"], "3");
    EXPECT_EQ(sent["inventory_category_id"], "12");
    EXPECT_EQ(sent["vat_type"], "has_vat");
    EXPECT_EQ(sent["public_inventory_category_id"], "h1");
    EXPECT_EQ(sent["wholesale_qty"], 10.0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->showsBusy(); }, 5000));
    EXPECT_EQ(scope.read(productAddStateNotifierProvider).state(), ProductWidgetState::finished);
    // The dialog does not close with the reply but after a short pause, and this lets it run out.
    // The form is not read after this point, since the dialog that holds it goes away.
    pass(std::chrono::milliseconds(30));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialogs.openDialogs().isEmpty(); }, 5000)) << "the dialog closes";
    EXPECT_EQ(QirSaleState::instance().pagedListRestarts(), restarts + 1);
    EXPECT_EQ(libraryRefreshes(), refreshes + 2) << "by the save and by the form";
    // The search text is in lower case while the saved name begins with a capital, so finding the
    // product also shows that the search ignores case. The result comes from the local index,
    // without any sync having been run.
    const QList<ItemRef> found = products->getPagedItems(0, QStringLiteral("сүү 1л"));
    ASSERT_EQ(found.size(), 1) << "on sale without a sync";
    EXPECT_EQ(found.first()->code, QStringLiteral("ITE002401"));
}

TEST_F(ProductFormTest, ANewServiceHasNeitherBarcodeNorUnitAndTheTypeChoiceClearsTheCategory)
{
    // Opened with its own command, the service form starts with the type already set. It is then
    // completed without a barcode, and its unit is taken away on purpose.
    UpsertProductDesktopScreen* form = open(coreCommand("addService"));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(tileValue(form, "item_type"), QStringLiteral("Үйлчилгээ"));
    EXPECT_FALSE(form->field(QStringLiteral("barcode"))->isVisibleTo(form));
    EXPECT_FALSE(tileShown(form, "unit"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->field(QStringLiteral("code"))->text().isEmpty(); }, 5000));
    fill(form, "product_name", QStringLiteral("Засвар үйлчилгээ"));
    fill(form, "price", QStringLiteral("25000"));
    pick(form, "category", QStringLiteral("Засвар"));
    pick(form, "public_category", QStringLiteral("3011 - Эм"));
    // The key "none" stands for no choice. The unit is unset here to show that the save does not
    // ask a service for one, although the same step makes a product fail in the test of the
    // checks.
    form->chooseUnit(QStringLiteral("none"));
    settle();
    EXPECT_TRUE(saveEnabled(form)) << "a service needs no unit";
    shoot(form, "inventory_product_form_service");

    // Categories belong to one item type, so a category kept across the switch would put a product
    // under a service category. The form drops it, and the save is disabled until a new one is
    // chosen.
    pick(form, "item_type", QStringLiteral("Бараа"));
    EXPECT_EQ(tileValue(form, "category"), QString()) << "the category goes with the type";
    EXPECT_TRUE(form->field(QStringLiteral("barcode"))->isVisibleTo(form));
    EXPECT_TRUE(tileShown(form, "unit"));
    EXPECT_FALSE(saveEnabled(form));
    tapInView(form->tile(QStringLiteral("category")));
    settle();
    // The choice opens over the form, so it is the last open dialog. Its options are compared as a
    // full list, which shows both that the service category "Засвар" is left out and that the
    // order holds.
    auto* offered = dialogs.openDialogs().last()->findChild<DefaultCheckSelection*>();
    ASSERT_NE(offered, nullptr);
    QStringList labels;
    for (const CheckSelectionOption& option : offered->visibleOptions())
        labels.append(option->label);
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Сүү"), QStringLiteral("Экспорт")})) << "product categories only";
}

// Each case starts from a complete form, spoils one thing and expects the matching toast. A fresh
// form for each case keeps one failure from hiding another.
TEST_F(ProductFormTest, TheChecksRunInOrderAndTheFirstFailureShowsItsToast)
{
    struct Case {
        const char* toast;
        std::function<void(UpsertProductDesktopScreen*)> breakIt;
    };
    // A blank price and a price of 0 are separate failures with separate toasts. The wholesale
    // cases each fill one half of the pair, so the toast names the other half: a price of 100
    // alone asks for the quantity, a quantity of 10 alone asks for the price.
    const Case cases[] = {
        {"Нэр хоосон байна", [](auto* f) { fill(f, "product_name", QString()); }},
        {"Дотоод код хоосон байна", [](auto* f) { fill(f, "code", QString()); }},
        {"Үнэ хоосон байна", [](auto* f) { fill(f, "price", QString()); }},
        {"Борлуулах үнэ 0-ээс их байх ёстой", [](auto* f) { fill(f, "price", QStringLiteral("0")); }},
        {"Бөөний тоо хэмжээ 0-ээс их байх ёстой", [](auto* f) { fill(f, "wholesale_price", QStringLiteral("100")); }},
        {"Бөөний үнэ 0-ээс их байх ёстой", [](auto* f) { fill(f, "wholesale_qty", QStringLiteral("10")); }},
        {"Хэмжих нэгж сонгоогүй", [](auto* f) { f->chooseUnit(QStringLiteral("none")); }},
        {"Ангилал сонгоогүй", [](auto* f) { f->chooseCategory(QStringLiteral("none")); }},
        {"НӨАТУС нэгдсэн ангиллын код сонгоогүй", [](auto* f) { f->choosePublicCategory(QStringLiteral("none")); }},
        {"Татварын ангиллын код сонгоогүй",
         [](auto* f) {
             // Changing from has_vat to vat_free clears the classification, so it is chosen again.
             // Otherwise two things would be missing and the toast could be the one for the
             // classification instead of the tax code.
             f->chooseVatType(QStringLiteral("vat_free"));
             f->choosePublicCategory(QStringLiteral("h1"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toast);
        UpsertProductDesktopScreen* form = completeProduct();
        ASSERT_NE(form, nullptr);
        // Proves that the form is valid before it is spoiled, so the failure below can come from
        // breakIt alone. The argument true asks for the silent check, and false shows the toast of
        // the first failure.
        ASSERT_TRUE(form->onValidate(true));
        c.breakIt(form);
        settle();
        EXPECT_FALSE(saveEnabled(form));
        EXPECT_FALSE(form->onValidate(false));
        EXPECT_EQ(lastToast(), QString::fromUtf8(c.toast));
        // The form goes with its route, so the pointer is dead after this line. The next case
        // opens its own form and does not find this one underneath.
        delete DialogRoute::of(form);
        settle();
    }
}

TEST_F(ProductFormTest, ThePriceFieldsTakeDigitsAndOnePointWithTwoDecimals)
{
    UpsertProductDesktopScreen* form = openNewProduct();
    ASSERT_NE(form, nullptr);
    struct Case {
        const char* field;
        const char* typed;
        const char* shown;
    };
    // The extra decimal is cut off, not rounded: 12.345 stays 12.34. A leading point gains a zero,
    // and a trailing point is kept because the user may still be typing the decimals. In 1.2.3
    // just the refused character is lost, which gives 1.23.
    const Case cases[] = {
        {"price", "12.345", "12.34"},
        {"price", ".5", "0.5"},
        {"price", "1.2.3", "1.23"}, // the second point is refused, the digit after it is taken
        {"wholesale_price", "12a", "12"},
        {"wholesale_qty", "7.", "7."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        fill(form, c.field, QString::fromUtf8(c.typed));
        EXPECT_EQ(form->field(QString::fromLatin1(c.field))->text(), QString::fromUtf8(c.shown));
    }
    // A pasted text with two points leaves the text as it was.
    QirInputField* price = form->field(QStringLiteral("price"));
    // The first call sets an accepted text, and the second hands the line edit a whole new text at
    // once. That change is judged as one piece, so it is refused entirely and 4.5 stays, unlike
    // the typed 1.2.3 above.
    price->setText(QStringLiteral("4.5"));
    price->lineEdit()->setText(QStringLiteral("1.2.3"));
    settle();
    EXPECT_EQ(price->text(), QStringLiteral("4.5"));
}

TEST_F(ProductFormTest, AStoredItemShowsInTheDetailViewAndItsEditSavesItUnchanged)
{
    storeItem(storedMedicine());
    // The command opens an item in the read-only detail view first. Editing is reached from there
    // through the menu in the dialog's title actions, which the test works by hand below.
    UpsertProductDesktopScreen* detail = open(coreCommand("editProduct", Value::fromRecord(storedMedicine())));
    ASSERT_NE(detail, nullptr);
    EXPECT_FALSE(detail->canEdit());
    EXPECT_FALSE(detail->field(QStringLiteral("price"))->settings().enabled);
    EXPECT_FALSE(detail->onValidate(true)) << "the detail view never saves";
    const auto detailHandler = handlerOf(detail);
    ASSERT_TRUE(detailHandler && detailHandler->actions());
    ASSERT_EQ(detailHandler->actions()->size(), 1);
    ASSERT_TRUE(detailHandler->actions()->first().customControl) << "the caller's menu";
    // customControl is a factory, and calling it here makes the test the owner of the new control.
    // The unique_ptr has to live past menu->choose(0), because `menu` points into it.
    std::unique_ptr<QWidget> control(detailHandler->actions()->first().customControl());
    auto* menu = qobject_cast<QirMainTabbarMenuOptions*>(control.get());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->items().size(), 1);
    EXPECT_EQ(menu->items().first().label, QStringLiteral("Бараа засах"));
    // The item already has a code, and a suggestion would overwrite it or at least cost a needless
    // request.
    EXPECT_TRUE(backend.requestsTo(QStringLiteral("/b10/suggest_code/ITE/")).isEmpty()) << "no code asked for an item";
    shoot(detail, "inventory_product_form_detail");

    // Choosing the entry closes the detail view and opens the edit form after the dialog gap. The
    // wait compares `detail` by address only, so it holds even if that form has been destroyed by
    // then.
    menu->choose(0);
    pass(TemplateService::kDialogGap);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        UpsertProductDesktopScreen* next = topForm();
        return next && next != detail && next->canEdit();
    }, 5000));
    UpsertProductDesktopScreen* form = topForm();
    // The stored values as the form writes them: the price 1500 gets one decimal, the wholesale
    // price 0 becomes blank so that the pair check passes, and the two barcodes are joined with a
    // comma.
    EXPECT_EQ(form->field(QStringLiteral("price"))->text(), QStringLiteral("1500.0"));
    EXPECT_EQ(form->field(QStringLiteral("wholesale_price"))->text(), QString());
    EXPECT_EQ(form->field(QStringLiteral("barcode"))->text(), QStringLiteral("A, B"));
    EXPECT_EQ(form->searchButton(), nullptr) << "no lookup when editing";
    EXPECT_EQ(tileValue(form, "unit"), QStringLiteral("кг"));
    EXPECT_EQ(tileValue(form, "vat_type"), QStringLiteral("НӨАТ 0%"));
    EXPECT_EQ(tileValue(form, "public_category"), QStringLiteral("Эм")) << "by its code";
    EXPECT_TRUE(tileShown(form, "vat_zero_code"));
    EXPECT_EQ(tileValue(form, "vat_zero_code"), QStringLiteral("Вакцин")) << "by its pk";
    ASSERT_EQ(form->imageView()->images()->size(), 1);
    EXPECT_TRUE(form->imageView()->images()->first().isUploaded);

    backend.clearRequests();
    pressSave(form);
    EXPECT_EQ(form->busyView()->shownCaption(), QStringLiteral("Бараа шинэчилж байна ..."));
    ASSERT_TRUE(received(kReadBackPath));
    const Json sent = headersTo(kEditPath).front();
    EXPECT_EQ(sent["item_id"], "1001");
    // The barcodes travel twice, as the joined text of the field and as a list split from it. Both
    // have to match what was stored, as the form was saved without a change.
    EXPECT_EQ(sent["barcode"], "A, B");
    EXPECT_EQ(sent["barcode_values"], Json::array({"A", "B"}));
    EXPECT_EQ(sent["vat_type"], "vat_zero");
    EXPECT_EQ(sent["tax_product_code_id"], "z2");
    EXPECT_EQ(sent["picture_paths"], Json::array({"B01/vitamin.png"})) << "the stored picture is kept";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->showsBusy(); }, 5000));
    pass(std::chrono::milliseconds(30));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialogs.openDialogs().isEmpty(); }, 5000));
}

TEST_F(ProductFormTest, TheVatTypeClearsWhatItNoLongerNeedsAndACategorySetsTheBlockInOneStep)
{
    UpsertProductDesktopScreen* form = completeProduct();
    ASSERT_NE(form, nullptr);
    // Picking the type that is already set must count as no change; a plain reset at each pick
    // would lose the classification.
    pick(form, "vat_type", QStringLiteral("НӨАТ тооцно"));
    EXPECT_EQ(tileValue(form, "public_category"), QStringLiteral("Сүүн бүтээгдэхүүн")) << "the same type clears nothing";

    pick(form, "vat_type", QStringLiteral("НӨАТ-с чөлөөлөгдөх"));
    EXPECT_EQ(tileValue(form, "public_category"), QString());
    EXPECT_TRUE(tileShown(form, "vat_free_code"));
    EXPECT_EQ(form->tile(QStringLiteral("vat_free_code"))->labelView()->text(), QStringLiteral("НӨАТ-с чөлөөлөгдөх ангиллын код"));
    EXPECT_FALSE(tileShown(form, "vat_zero_code"));
    pick(form, "public_category", QStringLiteral("2211 - Сүүн бүтээгдэхүүн"));
    pick(form, "vat_free_code", QStringLiteral("0101 - Ногоо"));
    EXPECT_TRUE(saveEnabled(form));

    // The move from vat_free to vat_zero drops the tax code, because each of the two types has its
    // own code list and f1 means nothing among the zero-rated codes. The classification is common
    // to both and stays, as it does on the way back to has_vat.
    pick(form, "vat_type", QStringLiteral("НӨАТ 0%"));
    EXPECT_FALSE(tileShown(form, "vat_free_code"));
    EXPECT_TRUE(tileShown(form, "vat_zero_code"));
    EXPECT_EQ(tileValue(form, "vat_zero_code"), QString()) << "the tax code goes";
    EXPECT_EQ(tileValue(form, "public_category"), QStringLiteral("Сүүн бүтээгдэхүүн"));
    pick(form, "vat_zero_code", QStringLiteral("0502 - Вакцин"));

    pick(form, "vat_type", QStringLiteral("НӨАТ тооцно"));
    EXPECT_FALSE(tileShown(form, "vat_zero_code"));
    // The tile is hidden now and could not show a leftover, so the model is asked directly. A code
    // left there could be sent with the save.
    EXPECT_FALSE(form->model().taxProductCode()) << "the tax code goes";
    EXPECT_EQ(tileValue(form, "public_category"), QStringLiteral("Сүүн бүтээгдэхүүн")) << "the classification stays";

    // A zero-rated category brings its type, both codes and its flag, on a non-paying POS too.
    pick(form, "category", QStringLiteral("Экспорт"));
    EXPECT_EQ(tileValue(form, "vat_type"), QStringLiteral("НӨАТ 0%"));
    EXPECT_EQ(tileValue(form, "public_category"), QStringLiteral("Эм"));
    EXPECT_EQ(tileValue(form, "vat_zero_code"), QStringLiteral("Экспортын бараа"));
    EXPECT_TRUE(form->capitalTaxRow()->value());
    EXPECT_TRUE(toastTexts().empty());
    // That flag can be switched off again without a toast.
    tapInView(form->capitalTaxRow());
    EXPECT_FALSE(form->capitalTaxRow()->value());
    EXPECT_TRUE(toastTexts().empty());
}

TEST_F(ProductFormTest, TheCapitalTaxSwitchNeedsAPayingPos)
{
    UpsertProductDesktopScreen* form = openNewProduct();
    ASSERT_NE(form, nullptr);
    // The POS does not pay the capital tax yet, so the tap is undone and explained.
    tapInView(form->capitalTaxRow());
    EXPECT_FALSE(form->capitalTaxRow()->value());
    EXPECT_EQ(lastToast(), QStringLiteral("Нийслэл хотын албан татвар төлөгч биш тул сонгох боломжгүй"));

    // The POS changes while the form is open, and the next tap already follows the new value, so
    // the form must read the setting at the tap and not once when it opens.
    storePos(false, true);
    tapInView(form->capitalTaxRow());
    EXPECT_TRUE(form->capitalTaxRow()->value());
    tapInView(form->capitalTaxRow());
    EXPECT_FALSE(form->capitalTaxRow()->value());
    // Still the single toast of the first tap: neither switching on nor switching off added one.
    EXPECT_EQ(toastTexts().size(), 1u);
}

TEST_F(ProductFormTest, TheBarcodeLookupNamesTheProduct)
{
    UpsertProductDesktopScreen* form = openNewProduct();
    ASSERT_NE(form, nullptr);
    // The blanks around the number are typed on purpose. The request checked below must carry it
    // trimmed.
    fill(form, "barcode", QStringLiteral(" 86510000005 "));
    ASSERT_TRUE(form->searchButton()->isEnabled());
    tapInView(form->searchButton());
    ASSERT_TRUE(received("/m25_new/tank_barcode_check/"));
    EXPECT_EQ(headersTo("/m25_new/tank_barcode_check/").front()["barcode"], "86510000005");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->field(QStringLiteral("product_name"))->text().isEmpty(); }, 5000));

    fill(form, "product_name", QStringLiteral("Миний нэр"));
    fill(form, "barcode", QStringLiteral("123"));
    tapInView(form->searchButton());
    // The log was not cleared after the first lookup, so the second one is awaited as request
    // number two. The name was changed by hand before it, so a lookup that wrote an empty result
    // into the field would show.
    ASSERT_TRUE(received("/m25_new/tank_barcode_check/", 2));
    settle();
    EXPECT_EQ(form->field(QStringLiteral("product_name"))->text(), QStringLiteral("Миний нэр")) << "no match changes nothing";
}

TEST_F(ProductFormTest, AFailedSaveReturnsToTheFilledFormAndAnErpLinkedPosSendsNothing)
{
    UpsertProductDesktopScreen* form = completeProduct();
    ASSERT_NE(form, nullptr);
    // The refusal is arranged before the press, as the save sends its insert at once. The form
    // must come back from its wait view with its contents, ready for another try.
    answer(QString::fromLatin1(kInsertPath), refusedReply(QStringLiteral("Код давхцаж байна")));
    pressSave(form);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->showsBusy(); }, 5000));
    EXPECT_EQ(scope.read(productAddStateNotifierProvider).state(), ProductWidgetState::error);
    EXPECT_EQ(dialogs.openDialogs().size(), 1) << "the form stays open";
    EXPECT_EQ(form->field(QStringLiteral("product_name"))->text(), QStringLiteral("Сүү 1л"));
    EXPECT_TRUE(saveEnabled(form)) << "a second save may start at once";
    pass(std::chrono::milliseconds(30)); // the save's pause after its reply ends

    // Linked to the ERP while the form stays open. The save has to see this by itself and stop
    // with a toast before any request; the log is cleared first so that the refused insert above
    // does not count.
    storePos(true, false);
    backend.clearRequests();
    pressSave(form);
    EXPECT_EQ(lastToast(), QStringLiteral("Энэ үйлдэлийг хийх боломжгүй байна. (Odoo ERP холбогдсон байна)"));
    settle();
    EXPECT_TRUE(headersTo(kInsertPath).empty());
    EXPECT_FALSE(form->showsBusy());
}

TEST_F(ProductFormTest, ABlankRequiredFieldIsOutlinedAndChecksItselfFromThenOn)
{
    UpsertProductDesktopScreen* form = completeProduct();
    ASSERT_NE(form, nullptr);
    // Three blanks are not empty for the silent check, so the button stays enabled. The press runs
    // the stricter check of the fields, which outlines the name and ends the save before the wait
    // view or a request.
    fill(form, "product_name", QStringLiteral("   "));
    ASSERT_TRUE(saveEnabled(form)) << "blanks pass the silent checks";
    backend.clearRequests();
    pressSave(form);
    QirInputField* name = form->field(QStringLiteral("product_name"));
    EXPECT_TRUE(name->error().has_value()) << "outlined in red";
    EXPECT_FALSE(form->field(QStringLiteral("wholesale_price"))->error().has_value()) << "optional";
    EXPECT_TRUE(toastTexts().empty()) << "without a message";
    EXPECT_FALSE(form->showsBusy());
    EXPECT_TRUE(headersTo(kInsertPath).empty());
    // After the first failure the field validates at each edit, so the outline goes as soon as
    // there is text and not at the next press of the button.
    fill(form, "product_name", QStringLiteral("Сүү"));
    EXPECT_FALSE(name->error().has_value()) << "checked again at the edit";
}

TEST_F(ProductFormTest, APickedPictureIsUploadedWithTheSave)
{
    UpsertProductDesktopScreen* form = completeProduct();
    ASSERT_NE(form, nullptr);
    const QString path = m_dir.applicationSupport() + QStringLiteral("/milk.png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("png bytes");
    file.close();
    // Stands in for the system's file dialog. The entry has both a real file on disk and the same
    // content in memory, and the size 9 is the length of "png bytes", so the entry is consistent
    // whichever of them the upload reads.
    form->imageView()->setPicker([path]() -> QCoro::Task<ImageList> {
        co_return ImageList{ImageEntry{.file = PickedFile{.path = path, .name = QStringLiteral("milk.png"), .size = 9,
                                                          .bytes = QByteArray("png bytes")}}};
    });
    form->imageView()->pick();
    settle();
    backend.clearRequests();
    pressSave(form);
    ASSERT_TRUE(received(kReadBackPath));
    // The upload has to come first, because the insert names the picture by the path the upload
    // gives back.
    EXPECT_EQ(pathsRequested().front(), QString::fromLatin1(kUploadPath));
    const Json sent = headersTo(kInsertPath).front();
    ASSERT_TRUE(sent.contains("picture_paths"));
    EXPECT_EQ(sent["picture_paths"].size(), 1u);
}

TEST_F(ProductFormTest, TheSavedFormClosesItsDialogWithTrue)
{
    storeItem(storedMedicine());
    std::optional<std::optional<QVariant>> result;
    QWidget* form = openEditDialog(storedMedicine(), result);
    pressSave(form);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scope.read(productAddStateNotifierProvider).state() == ProductWidgetState::finished; }, 5000));
    pass(std::chrono::milliseconds(30));
    // Three steps for the nested optional: the dialog has closed, it closed with a value, and the
    // value is true. A dialog that is dismissed would pass the first step and fail the second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ(**result, QVariant(true));
}

// Runs one edit for each way a reply can be lost. After each, the back-office must have taken the
// edit once, the user must have been told what happened, and the till must hold the new name.
TEST_F(ProductFormTest, AnEditWhoseReplyIsLostIsReadBackAndMadeOnce)
{
    storeItem(storedMedicine());
    int round = 0;
    for (const Lost lost : kLosses) {
        SCOPED_TRACE(nameOf(lost));
        // A name of its own for each round, "Витамин 1", "Витамин 2" and so on, so that finding it
        // in the store proves this round's edit and not the one before.
        const QString name = QStringLiteral("Витамин %1").arg(++round);
        // The toasts of the round before run out first.
        pass(std::chrono::minutes(1));
        const auto shown = [&] {
            const std::vector<QString> all = toastTexts();
            return QStringList(all.begin(), all.end());
        };
        backend.clearRequests();
        std::optional<std::optional<QVariant>> result;
        // A QPointer, because the dialog destroys the form when it closes. It turns null then, and
        // the check further down can tell an open form from a closed one.
        QPointer<QWidget> form = openEditDialog(storedMedicine(), result);
        fill(qobject_cast<ProductForm*>(form.data()), "product_name", name);
        // The loss has to be set up after the form is filled and before the press, so that it
        // meets this edit and its read-back.
        arrangeLost(backend, lost, QString::fromLatin1(kEditPath), QString::fromLatin1(kReadBackPath));
        pressSave(form);
        ASSERT_TRUE(received(kEditPath));
        passTimeOut(backend, clock, lost, QString::fromLatin1(kEditPath));
        const auto saveState = [&] { return scope.read(productAddStateNotifierProvider).state(); };
        ASSERT_TRUE(QTest::qWaitFor([&] { return saveState() == ProductWidgetState::finished || saveState() == ProductWidgetState::error; }, 5000));
        pass(std::chrono::milliseconds(30));
        // Either the first save settled the matter, or the form stayed open for a second press.
        // That press must end in finished: it sends the edit again after a refusal, and otherwise
        // looks up whether the first one arrived.
        if (saveState() == ProductWidgetState::error) {
            EXPECT_FALSE(toldAtOnce(lost)) << "only a refusal, or an outcome not known yet, keeps the form for another save: "
                                           << shown().join('|').toStdString();
            EXPECT_EQ(shown().contains(writeOutcomeNotKnownText()), lost == Lost::droppedAndLookupFails);
            ASSERT_TRUE(form) << "the form stays open";
            ASSERT_TRUE(saveEnabled(form));
            pressSave(form);
            ASSERT_TRUE(QTest::qWaitFor([&] { return saveState() == ProductWidgetState::finished; }, 5000)) << shown().join('|').toStdString();
            pass(std::chrono::milliseconds(30));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000)) << "the form closes once the edit is held";
        // The second press after an unknown outcome adds no edit request, so the count stays at 1.
        // A refused edit was not applied, so it is the one kind that is sent twice.
        EXPECT_EQ(headersTo(kEditPath).size(), lost == Lost::refused ? 2u : 1u) << "sent again only after a refusal";
        EXPECT_EQ(shown().contains(writeFoundDoneText()), lost != Lost::refused) << shown().join('|').toStdString();
        // The till stores the item the back-office holds, and the index shows it.
        const std::optional<ItemModel> item = storage->productBox()->get(BoxKey(QStringLiteral("1001")));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->name, name);
        // The index follows the store with a delay, so the new name is awaited and not read at
        // once. The barcode A belongs to the medicine in each round.
        ASSERT_TRUE(QTest::qWaitFor([&] { const ItemRef found = index->getByBarcode(QStringLiteral("A")); return found && found->name == name; }, 5000));
        // Closes whatever is still open, so that the next round's form is again the top dialog.
        for (DialogRoute* open : dialogs.openDialogs())
            delete open;
        settle();
    }
}

TEST_F(ProductFormTest, ANewProductWhoseReplyIsLostIsFoundInTheSyncedItemsByItsCodeAndMadeOnce)
{
    const auto name = [](int round) { return QStringLiteral("Тараг %1").arg(round); };
    // The shared driver goes through the kinds of loss for an insert. The first function gives it
    // a filled form for the round, or null if none opened; the second checks the store once the
    // round is over.
    driveLostInsert<ProductForm>(
        kInsertPath,
        [&](int round) {
            ProductForm* form = completeProduct();
            if (form)
                fill(form, "product_name", name(round));
            return form;
        },
        [&](int round) {
            const QList<ItemModel> items = storage->productBox()->values();
            // Counted by the round's own name. A product kept a second time, for example once from
            // the save and once from the lookup, would give 2.
            const auto held = std::count_if(items.begin(), items.end(), [&](const ItemModel& item) { return item.name == name(round); });
            EXPECT_EQ(held, 1) << "the till stores the product once, under the back-office's pk";
        });
}

TEST_F(ProductFormTest, OnAMobileWindowTheVatTypeChoiceFillsTheWindowWithoutSearch)
{
    // Resized before the form opens, so that the form and its choice dialog are both built for the
    // narrow window.
    window.resize(420, 800);
    settle();
    UpsertProductDesktopScreen* form = openNewProduct();
    ASSERT_NE(form, nullptr);
    tapInView(form->tile(QStringLiteral("vat_type")));
    settle();
    // The form and the choice on top of it. The choice is the last one, and it is searched for the
    // full-screen frame and the missing search field.
    ASSERT_EQ(dialogs.openDialogs().size(), 2);
    DialogRoute* route = dialogs.openDialogs().last();
    EXPECT_NE(route->findChild<FullScreenDialog*>(), nullptr);
    auto* selection = route->findChild<DefaultCheckSelection*>();
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection->searchField(), nullptr);
    ASSERT_NE(selection->chosen(), nullptr);
    EXPECT_EQ(selection->chosen()->key, QStringLiteral("has_vat")) << "the current type preselected";
}

TEST_F(ProductFormTest, OnlyAManagerSeesTheFormAndSavesIt)
{
    UpsertProductDesktopScreen* form = completeProduct();
    ASSERT_NE(form, nullptr);
    // The user changes while the form is open: the gate follows and the save refuses.
    signIn(QStringLiteral("cashier"));
    settle();
    EXPECT_FALSE(form->gate()->showsManagerChild());
    EXPECT_EQ(form->gate()->fallback()->property("text").toString(), QStringLiteral("Эрхгүй байна"));
    backend.clearRequests();
    // Called directly and not through the button, which the gate now hides. The save must
    // therefore refuse by its own check; the state staying idle shows that it stopped before it
    // began.
    runTask(form->onSave());
    settle();
    EXPECT_TRUE(headersTo(kInsertPath).empty());
    EXPECT_EQ(scope.read(productAddStateNotifierProvider).state(), ProductWidgetState::idle);
    delete DialogRoute::of(form);
    settle();

    // A cashier who asks for the form gets the command's refusal in its place.
    runTask(dispatcher.onEvent(coreCommand("addProduct")));
    settle();
    ASSERT_EQ(dialogs.openDialogs().size(), 1);
    DialogRoute* route = dialogs.openDialogs().last();
    // Gathers the visible labels alone, so a refusal text that exists but is hidden would not
    // satisfy the check.
    QStringList texts;
    for (const QLabel* label : route->findChildren<QLabel*>())
        if (label->isVisibleTo(route))
            texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("Худалдагч бүртгэх үйлдэл хийх эрхгүй"))) << texts.join('|').toStdString();
}

TEST_F(ProductFormTest, ASuggestedCodeAfterTheFormClosedChangesNothing)
{
    // Uses open and not openNewProduct, which would wait for the code. The form is deleted while
    // its suggestion is still to come, the request having been made or about to be.
    UpsertProductDesktopScreen* form = open(coreCommand("addProduct"));
    ASSERT_NE(form, nullptr);
    delete DialogRoute::of(form);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !backend.requestsTo(QStringLiteral("/b10/suggest_code/ITE/")).isEmpty(); }, 5000));
    // Gives the reply many event rounds to arrive after the form is gone. A handler that still
    // touched the form would fail here, and one that reopened or changed a dialog would show in
    // the check below.
    for (int i = 0; i < 20; ++i)
        settle();
    EXPECT_TRUE(dialogs.openDialogs().isEmpty());
}

} // namespace

// The form is reached here by its route name and not by a template command: the name must resolve
// to the route, the route must have a screen, and showing that screen must open the form.
TEST_F(ProductFormTest, TheNamedRouteAddProductOpensTheFormToCreateAProduct)
{
    const PageRoute page = ZarvRouter::generateRoute({QStringLiteral("add_product"), QVariant()});
    ASSERT_EQ(page.route, ZarvRoutes::addProduct);
    ASSERT_TRUE(ZarvRouter::hasScreen(ZarvRoutes::addProduct));
    QWidget* screen = page.build(scope, &window);
    ASSERT_NE(screen, nullptr);
    screen->setGeometry(window.rect());
    screen->show();
    // The built screen is not the form. It opens the form in a dialog of its own accord once
    // shown, which takes some event rounds, so the form is looked for in the dialog's route and
    // not among the screen's children.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.openDialogs().isEmpty(); }, 5000)) << "no form opened";
    DialogRoute* route = dialogs.openDialogs().last();
    auto* form = route->findChild<UpsertProductDesktopScreen*>();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->model().item().has_value()) << "a new product, no item given";
    EXPECT_TRUE(form->canEdit());
    // The test built the screen, so it removes it here and does not leave it to its parent, the
    // window.
    delete screen;
}
