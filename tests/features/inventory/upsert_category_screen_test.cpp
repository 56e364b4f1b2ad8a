// The category form as the template commands open it, against the fake back-office and the
// real store: the suggested code and the defaults of a new category, the checks of the save
// action, the priority, the body in its key order, the edit through the detail view's menu,
// the parent choices and their tile by the POS activity, the VAT type rules, the capital-tax
// switch, and the ERP and manager refusals.
#include "catalogue_form_fixture.h"

#include "features/inventory/domain/category_form_model.h"
#include "features/inventory/presentation/upsert_category_desktop_screen.h"
#include "kit/controls/default_check_button.h"
#include "kit/controls/permission_widget.h"


using namespace zarv;
using namespace zarv::test;

namespace {

using CategoryForm = UpsertCategoryDesktopScreen;

// Drives the category form as a user would: a helper opens it through a template command, fills or
// picks its values and presses save. The tests then read the outcome from two places, the requests
// recorded by the fake back-office and the category box of the real store. Every test starts with
// the same three categories and four public classifications, and several expectations depend on
// exactly that set.
class CategoryFormTest : public CatalogueFormFixture {
protected:
    static constexpr const char* kInsertCategory = "/m25_new/item_category_insert/";
    static constexpr const char* kEditCategory = "/m25_new/item_category_edit/";
    static constexpr const char* kSuggestCategory = "/b10/suggest_code/CAT/";

    CategoryFormTest()
    {
        storeCatalogue();
        // Drops whatever was recorded during setup, so the request checks in a test see only what
        // its own form sent.
        backend.clearRequests();
    }
    // The ASSERT macros contain a plain return, which a constructor cannot hold next to a streamed
    // failure, so the seeding needs a void method of its own. A failed assertion leaves this
    // method only; the constructor then carries on.
    void storeCatalogue()
    {
        // The tests refer to these entries by pk: h1 and h2 are unified codes, f1 is the exempt
        // code and z1 the zero-rated one. Each lives in the box of its VAT type, so f1 completes
        // only a vat_free category and z1 only a vat_zero one.
        storePublic(storage->hasVatPublicCategoryBox(), QStringLiteral("h1"), QStringLiteral("Сүүн бүтээгдэхүүн"), QStringLiteral("2211"));
        storePublic(storage->hasVatPublicCategoryBox(), QStringLiteral("h2"), QStringLiteral("Эм"), QStringLiteral("3011"));
        storePublic(storage->vatFreePublicCategoryBox(), QStringLiteral("f1"), QStringLiteral("Ногоо"), QStringLiteral("0101"));
        storePublic(storage->vatZeroPublicCategoryBox(), QStringLiteral("z1"), QStringLiteral("Экспортын бараа"), QStringLiteral("0501"));
        // Emptied first so that the box holds exactly the three categories below; the parent
        // choices are compared as a complete list.
        ASSERT_TRUE(storage->categoryBox()->clear().ok());
        for (const ItemCategoryModel& c : {milk(), repairs(), child()})
            ASSERT_TRUE(storage->categoryBox()->put(BoxKey(*c.pk), c).ok());
    }

    // Builds a top-level product category with VAT. It has no unified classification and no
    // parent; callers add those where a test needs them.
    static ItemCategoryModel category(const char* pk, const char* name, const char* code, qint64 erembe)
    {
        ItemCategoryModel c;
        c.pk = QString::fromUtf8(pk);
        c.name = QString::fromUtf8(name);
        c.code = QString::fromUtf8(code);
        c.itemType = QStringLiteral("product");
        c.vatType = QStringLiteral("has_vat");
        c.erembe = erembe;
        return c;
    }
    static ItemCategoryModel milk() { return category("12", "Сүү", "CAT000012", 1); }
    /// A service category, exempt from VAT, under "Сүү".
    static ItemCategoryModel repairs()
    {
        ItemCategoryModel c = category("21", "Засвар", "CAT000021", 2);
        c.itemType = QStringLiteral("service");
        c.vatType = QStringLiteral("vat_free");
        // References are stored as a map whose "key" entry is the pk of the target. Here f1 is
        // looked up among the exempt codes and h2 among the unified ones, which is why the edit
        // form shows "Ногоо" and "Эм".
        c.taxProductCode = ValueMap{{QStringLiteral("key"), Value(QStringLiteral("f1"))}};
        c.publicInventoryCategory = ValueMap{{QStringLiteral("key"), Value(QStringLiteral("h2"))}};
        c.parent = ValueMap{{QStringLiteral("key"), Value(QStringLiteral("12"))}};
        return c;
    }
    /// Saved here under "Сүү" before a sync brought its parent reference.
    static ItemCategoryModel child()
    {
        ItemCategoryModel c = category("31", "Тараг", "CAT000031", 3);
        // Only parentId is set, not the parent map. The form treats the two differently: editing
        // "Сүү" leaves this category out as its child, while a new category is still offered it as
        // a top-level parent.
        c.parentId = Value(QStringLiteral("12"));
        return c;
    }

    // Returns only after the suggested code has arrived, so a test can rely on the code field
    // being filled. A null form or a wait of over 5 seconds is recorded as a failure without
    // stopping the test, so callers must still check the pointer.
    CategoryForm* openNew()
    {
        CategoryForm* form = openForm<CategoryForm>(coreCommand("addCategory"));
        EXPECT_NE(form, nullptr);
        if (form)
            EXPECT_TRUE(QTest::qWaitFor([&] { return !form->field(QStringLiteral("code"))->text().isEmpty(); }, 5000));
        return form;
    }
    /// The editable form of `stored`, reached through the detail view's menu.
    CategoryForm* openEdit(const ItemCategoryModel& stored)
    {
        // The record travels with the command, so `stored` need not match what the box holds. One
        // test passes "Сүү" without its code this way.
        CategoryForm* detail = openForm<CategoryForm>(coreCommand("editCategory", Value::fromRecord(stored)));
        if (!detail)
            return nullptr;
        // The action hands out a factory, and each call makes a new widget that the caller owns.
        // The unique_ptr frees it when this method returns.
        std::unique_ptr<QWidget> control(handlerOf(detail)->actions()->first().customControl());
        qobject_cast<QirMainTabbarMenuOptions*>(control.get())->choose(0);
        // The edit form is opened only once this gap has passed after the menu choice, so without
        // this step the wait below would run out.
        pass(TemplateService::kDialogGap);
        // The detail view is a CategoryForm too, so finding one on top is not enough: it must be
        // another object and editable.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            CategoryForm* next = topForm<CategoryForm>();
            return next && next != detail && next->canEdit();
        }, 5000));
        return topForm<CategoryForm>();
    }
    static void fill(CategoryForm* form, const char* name, const QString& text) { fillField(form->field(QString::fromLatin1(name)), text); }
    void pick(CategoryForm* form, const char* tile, const QString& label) { pickIn(form->tile(QString::fromLatin1(tile)), label); }
    static QString tileValue(CategoryForm* form, const char* name) { return valueOf(form->tile(QString::fromLatin1(name))); }
    // isVisibleTo asks whether the tile would show if the form did, so the answer depends on the
    // form's own hiding of tiles and not on the window being on screen.
    static bool tileShown(CategoryForm* form, const char* name) { return form->tile(QString::fromLatin1(name))->isVisibleTo(form); }
    /// A new category with everything the save action asks for.
    CategoryForm* completeNew()
    {
        CategoryForm* form = openNew();
        if (!form)
            return nullptr;
        fill(form, "name", QStringLiteral("Ундаа"));
        // Chooses by pk without opening the choice dialog. With the default has_vat type no tax
        // code is needed, so name, suggested code and this classification are enough to enable the
        // save.
        form->choosePublicCategory(QStringLiteral("h1"));
        settle();
        return form;
    }
    /// Saves and waits for the dialog to close.
    bool saveAndClose(CategoryForm* form)
    {
        pressSave(form);
        // True only when no dialog at all is left open, so a choice dialog still showing would
        // make this fail as surely as a refused save.
        return QTest::qWaitFor([&] { return dialogs.openDialogs().isEmpty(); }, 5000);
    }
};

TEST_F(CategoryFormTest, ANewCategoryGetsTheSuggestedCodeAndIsSentInKeyOrderAndStoredAtOnce)
{
    // The activity decides whether the parent tile is shown. Under the POS the fixture starts with
    // it stays hidden, as the detail view test checks.
    storePos({.activity = QStringLiteral("HOTEL")});
    CategoryForm* form = openNew();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(titleOf(form), QStringLiteral("Ангилал бүртгэх"));
    EXPECT_TRUE(form->gate()->showsManagerChild());
    EXPECT_EQ(form->field(QStringLiteral("code"))->text(), QStringLiteral("CAT000016"));
    EXPECT_EQ(tileValue(form, "item_type"), QStringLiteral("Бараа"));
    EXPECT_EQ(tileValue(form, "vat_type"), QStringLiteral("НӨАТ тооцно"));
    EXPECT_TRUE(tileShown(form, "parent")) << "a hotel files categories under others";
    EXPECT_FALSE(tileShown(form, "vat_free_code"));
    EXPECT_FALSE(tileShown(form, "vat_zero_code"));
    EXPECT_FALSE(form->capitalTaxRow()->value());
    EXPECT_FALSE(saveEnabled(form));

    fill(form, "name", QStringLiteral("Ундаа"));
    EXPECT_FALSE(saveEnabled(form)) << "the unified classification is missing";
    pick(form, "public_category", QStringLiteral("2211 - Сүүн бүтээгдэхүүн"));
    EXPECT_TRUE(saveEnabled(form));
    // The choice lists entries as "code - name", while the tile afterwards shows the name alone.
    pick(form, "parent", QStringLiteral("CAT000012 - Сүү"));
    EXPECT_EQ(tileValue(form, "parent"), QStringLiteral("Сүү"));
    fill(form, "priority", QStringLiteral("4"));
    shoot(form, "inventory_category_form_hotel");

    // Taken just before the save so that the check below counts only the refresh the save causes.
    const int refreshes = libraryRefreshes();
    ASSERT_TRUE(saveAndClose(form));
    const std::vector<Json> sent = headersTo(kInsertCategory);
    ASSERT_EQ(sent.size(), 1u);
    // Compares the order of the keys as well as their presence. There is no tax_product_code_id
    // because the type is has_vat, and no category_id because this is an insert; parent_id is
    // there because a parent was picked.
    EXPECT_EQ(keysOf(sent.front()), (std::vector<std::string>{"name", "code", "item_type", "vat_type", "is_capital_taxable",
                                                              "public_inventory_category_id", "erembe", "parent_id", "brc"}));
    EXPECT_EQ(sent.front()["code"], "CAT000016");
    EXPECT_EQ(sent.front()["item_type"], "product");
    // The priority typed as "4" goes out as a number, while the parent goes out as its pk in text.
    EXPECT_EQ(sent.front()["erembe"], 4);
    EXPECT_EQ(sent.front()["parent_id"], "12");
    const std::optional<ItemCategoryModel> stored = storage->categoryBox()->get(BoxKey(QStringLiteral("16")));
    ASSERT_TRUE(stored.has_value()) << "usable before the next sync";
    EXPECT_EQ(stored->name, QStringLiteral("Ундаа"));
    EXPECT_EQ(libraryRefreshes(), refreshes + 1);
    EXPECT_EQ(lastToast(), QStringLiteral("Амжилттай хадгалагдлаа")) << "the back-office's own words";
}

TEST_F(CategoryFormTest, TwoPressesWhileTheInsertIsOutMakeOneCategory)
{
    CategoryForm* form = completeNew();
    ASSERT_NE(form, nullptr);
    // Compared as a difference, so the check does not depend on how many categories are seeded: a
    // second insert under another pk would give before + 2.
    const qsizetype before = storage->categoryBox()->count();
    EXPECT_EQ(saveTwiceWhileHeld(form, kInsertCategory), 1);
    EXPECT_EQ(storage->categoryBox()->count(), before + 1);
}

TEST_F(CategoryFormTest, TheSaveActionWaitsForANameACodeAndTheClassificationsOfTheVatType)
{
    struct Case {
        const char* name;
        std::function<void(CategoryForm*)> change;
        bool enabled;
    };
    // Each change is applied to a form that could already be saved, so a disabled action can only
    // come from that change. A name of spaces still enables it, since only an empty name counts as
    // missing here; the spaces are caught when save is pressed. The pk "none" matches no seeded
    // entry and so leaves the classification unset.
    const Case cases[] = {
        {"complete", [](CategoryForm*) {}, true},
        {"no name", [](CategoryForm* f) { fill(f, "name", QString()); }, false},
        {"no code", [](CategoryForm* f) { fill(f, "code", QString()); }, false},
        {"a name of spaces", [](CategoryForm* f) { fill(f, "name", QStringLiteral("   ")); }, true},
        {"no unified code", [](CategoryForm* f) { f->choosePublicCategory(QStringLiteral("none")); }, false},
        {"VAT-exempt without its code", [](CategoryForm* f) { f->chooseVatType(QStringLiteral("vat_free")); f->choosePublicCategory(QStringLiteral("h1")); }, false},
        {"VAT-exempt with its code",
         [](CategoryForm* f) {
             // The VAT type must come first: leaving has_vat clears the unified code, so choosing
             // h1 before it would leave the form incomplete for a second reason.
             f->chooseVatType(QStringLiteral("vat_free"));
             f->choosePublicCategory(QStringLiteral("h1"));
             f->chooseTaxProductCode(QStringLiteral("f1"));
         },
         true},
        {"zero-rated without its code", [](CategoryForm* f) { f->chooseVatType(QStringLiteral("vat_zero")); f->choosePublicCategory(QStringLiteral("h1")); }, false},
        {"zero-rated with its code",
         [](CategoryForm* f) {
             f->chooseVatType(QStringLiteral("vat_zero"));
             f->choosePublicCategory(QStringLiteral("h1"));
             f->chooseTaxProductCode(QStringLiteral("z1"));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CategoryForm* form = completeNew();
        ASSERT_NE(form, nullptr);
        c.change(form);
        settle();
        EXPECT_EQ(saveEnabled(form), c.enabled);
        // Deleting the route takes the form with it, so the next case opens a fresh one with no
        // dialog left underneath.
        delete DialogRoute::of(form);
        settle();
    }
}

TEST_F(CategoryFormTest, EachTileOpensItsChoiceAsTabled)
{
    // The parent tile, hidden under the fixture's starting POS, is among those opened below, so
    // the activity is stored before the form opens.
    storePos({.activity = QStringLiteral("SERVICE")});
    // The defaults describe the commonest choice: has_vat, no search field, nothing preselected,
    // shown in a HalfScreenDialog. A row names only what differs, so "item_type" states its
    // preselected "product" and its other kind of dialog.
    struct Case {
        const char* tile;
        const char* title;
        const char* vatType = "has_vat";
        bool searchable = false;
        std::optional<QString> preselected{};
        bool halfScreen = true;
    };
    const Case cases[] = {
        {.tile = "item_type", .title = "Төрөл", .preselected = QStringLiteral("product"), .halfScreen = false},
        {.tile = "parent", .title = "Харъяалагдах үндсэн ангилал"},
        {.tile = "vat_type", .title = "НӨАТ төрөл", .preselected = QStringLiteral("has_vat"), .halfScreen = false},
        {.tile = "public_category", .title = "НӨАТУС нэгдсэн ангиллын код", .searchable = true},
        {.tile = "vat_free_code", .title = "НӨАТ-с чөлөөлөгдөх ангиллын код", .vatType = "vat_free", .searchable = true},
        {.tile = "vat_zero_code", .title = "НӨАТ 0 ангиллын код", .vatType = "vat_zero", .searchable = true},
    };
    CategoryForm* form = openNew();
    ASSERT_NE(form, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tile);
        // One form serves all rows, so the type is set for each. The exempt and zero-rated tiles
        // are shown only under their own VAT type.
        form->chooseVatType(QString::fromLatin1(c.vatType));
        settle();
        DefaultCheckSelection* selection = openChoiceOf(form->tile(QString::fromLatin1(c.tile)));
        ASSERT_NE(selection, nullptr);
        // The choice opens above the form, so its route is the last in the list.
        DialogRoute* route = dialogs.openDialogs().last();
        EXPECT_EQ(selection->titleLabel()->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(selection->subtitleLabel()->text(), QString::fromUtf8(c.title) + QStringLiteral(" сонгоно уу"));
        EXPECT_EQ(selection->searchField() != nullptr, c.searchable);
        EXPECT_EQ(selection->chosen() ? std::optional<QString>(selection->chosen()->key) : std::nullopt, c.preselected);
        EXPECT_EQ(route->findChild<HalfScreenDialog*>() != nullptr, c.halfScreen) << "a dialog box, else a custom one";
        // The heading is drawn by the choice itself, as checked above, so the route carries no
        // title of its own.
        EXPECT_EQ(titleOf(selection), QString());
        // Closes the choice only; the form under it stays open for the next row.
        delete route;
        settle();
    }
}

TEST_F(CategoryFormTest, ANameOfSpacesIsMarkedOnSaveAndNothingIsSent)
{
    CategoryForm* form = completeNew();
    ASSERT_NE(form, nullptr);
    fill(form, "name", QStringLiteral("   "));
    backend.clearRequests();
    // The press gets through because spaces are enough to enable the action; the check made during
    // the save is what stops it.
    pressSave(form);
    EXPECT_TRUE(form->field(QStringLiteral("name"))->error().has_value()) << "outlined in red";
    EXPECT_FALSE(form->field(QStringLiteral("priority"))->error().has_value()) << "the priority has no check";
    EXPECT_TRUE(toastTexts().empty());
    EXPECT_TRUE(headersTo(kInsertCategory).empty());
    EXPECT_EQ(dialogs.openDialogs().size(), 1);
    // No second press is made: editing the field alone must clear the mark.
    fill(form, "name", QStringLiteral("Ундаа"));
    EXPECT_FALSE(form->field(QStringLiteral("name"))->error().has_value()) << "checked again at the edit";
}

TEST_F(CategoryFormTest, APriorityThatIsNotAWholeNumberIsSentAsZero)
{
    // "2.5" gives 0 and not 2, so the text is either a whole number or counts as nothing; it is
    // not cut at the point. The row with 7 shows that a valid number does get through.
    const std::pair<const char*, int> cases[] = {{"2.5", 0}, {"ab", 0}, {"", 0}, {"7", 7}};
    for (const auto& [typed, sent] : cases) {
        SCOPED_TRACE(typed);
        CategoryForm* form = completeNew();
        ASSERT_NE(form, nullptr);
        fill(form, "priority", QString::fromUtf8(typed));
        // Without this the inserts of earlier rows would add up and the count of 1 would fail from
        // the second row on.
        backend.clearRequests();
        ASSERT_TRUE(saveAndClose(form));
        ASSERT_EQ(headersTo(kInsertCategory).size(), 1u);
        EXPECT_EQ(headersTo(kInsertCategory).front()["erembe"], sent);
    }
}

TEST_F(CategoryFormTest, TheDetailViewsMenuOpensTheEditAndAnUntouchedSaveSendsTheStoredCategory)
{
    // A sale POS hides the parent tile; the stored parent still goes out.
    CategoryForm* detail = openForm<CategoryForm>(coreCommand("editCategory", Value::fromRecord(repairs())));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(titleOf(detail), QStringLiteral("Ангилал дэлгэрэнгүй"));
    EXPECT_FALSE(detail->canEdit());
    EXPECT_TRUE(detail->findChild<QWidget*>(QStringLiteral("category_add_form"))->testAttribute(Qt::WA_TransparentForMouseEvents))
        << "deaf to the pointer";
    const auto actions = handlerOf(detail)->actions();
    ASSERT_TRUE(actions && actions->size() == 1);
    EXPECT_FALSE(actions->first().onTap) << "no save action";
    ASSERT_TRUE(actions->first().customControl);
    std::unique_ptr<QWidget> control(actions->first().customControl());
    auto* menu = qobject_cast<QirMainTabbarMenuOptions*>(control.get());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->items().size(), 1);
    EXPECT_EQ(menu->items().first().label, QStringLiteral("Ангилал засах"));

    menu->choose(0);
    // Looks through all open dialogs and not just the top one, so an edit form opened too early is
    // found even if the detail view still covers it.
    const auto editableOpen = [this] {
        for (DialogRoute* route : dialogs.openDialogs())
            if (const CategoryForm* open = route->findChild<CategoryForm*>(); open && open->canEdit())
                return true;
        return false;
    };
    // Stops 10 ms short of the gap, at 90 of 100 ms, where nothing may have opened yet; the next
    // 10 ms reach it exactly.
    pass(TemplateService::kDialogGap - std::chrono::milliseconds(10));
    EXPECT_FALSE(editableOpen()) << "not before 100 ms";
    pass(std::chrono::milliseconds(10));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        CategoryForm* next = topForm<CategoryForm>();
        return next && next->canEdit();
    }, 5000));
    CategoryForm* form = topForm<CategoryForm>();
    EXPECT_EQ(titleOf(form), QStringLiteral("Ангилал засах"));
    EXPECT_EQ(dialogs.openDialogs().size(), 1) << "the detail view closed";
    EXPECT_EQ(form->field(QStringLiteral("code"))->text(), QStringLiteral("CAT000021")) << "its own code";
    EXPECT_EQ(tileValue(form, "item_type"), QStringLiteral("Үйлчилгээ"));
    EXPECT_EQ(tileValue(form, "vat_type"), QStringLiteral("НӨАТ-с чөлөөлөгдөх"));
    EXPECT_EQ(tileValue(form, "vat_free_code"), QStringLiteral("Ногоо"));
    EXPECT_EQ(tileValue(form, "public_category"), QStringLiteral("Эм"));
    EXPECT_EQ(form->field(QStringLiteral("priority"))->text(), QStringLiteral("2"));
    EXPECT_FALSE(tileShown(form, "parent"));

    ASSERT_TRUE(saveAndClose(form));
    EXPECT_TRUE(backend.requestsTo(QString::fromLatin1(kSuggestCategory)).isEmpty()) << "no code asked for";
    const std::vector<Json> sent = headersTo(kEditCategory);
    ASSERT_EQ(sent.size(), 1u);
    // Compared with an insert, tax_product_code_id appears because the type is vat_free, and
    // category_id comes last, after brc. parent_id is sent although its tile is hidden, so an edit
    // at this POS does not detach the category from its parent.
    EXPECT_EQ(keysOf(sent.front()),
              (std::vector<std::string>{"name", "code", "item_type", "vat_type", "is_capital_taxable", "public_inventory_category_id",
                                        "tax_product_code_id", "erembe", "parent_id", "brc", "category_id"}));
    EXPECT_EQ(sent.front()["item_type"], "service");
    EXPECT_EQ(sent.front()["tax_product_code_id"], "f1");
    EXPECT_EQ(sent.front()["parent_id"], "12");
    EXPECT_EQ(sent.front()["category_id"], "21");
}

TEST_F(CategoryFormTest, AnEditWhoseReplyIsLostIsSentAgainWithTheSameValues)
{
    // Each round has its own name, so a value left over from the round before cannot satisfy the
    // check on the store.
    const auto name = [](int round) { return QStringLiteral("Засвар %1").arg(round); };
    driveRepeatedEdit<CategoryForm>(
        kEditCategory,
        [&](int round) {
            // Read again in every round, so the form starts from what the previous round stored
            // and not from the seeded record.
            const ItemCategoryModel stored = *storage->categoryBox()->get(BoxKey(QStringLiteral("21")));
            CategoryForm* form = openEditThroughMenu<CategoryForm>(coreCommand("editCategory", Value::fromRecord(stored)));
            if (form)
                fill(form, "name", name(round));
            return form;
        },
        [&](int round) {
            EXPECT_EQ(storage->categoryBox()->get(BoxKey(QStringLiteral("21")))->name, name(round)) << "the till stores the category as sent";
        });
}

TEST_F(CategoryFormTest, AStoredCategoryWithoutACodeGetsTheSuggestion)
{
    ItemCategoryModel uncoded = milk();
    // The code has to be emptied for the check to mean anything: the stored CAT000012 also begins
    // with "CAT0000" and would pass without any suggestion.
    uncoded.code = QString();
    CategoryForm* form = openEdit(uncoded);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->field(QStringLiteral("code"))->text().startsWith(QStringLiteral("CAT0000")); }, 5000));
}

TEST_F(CategoryFormTest, TheParentChoicesLeaveOutTheEditedCategoryAndItsChildren)
{
    storePos({.activity = QStringLiteral("HOTEL")});
    CategoryForm* form = openEdit(milk());
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(tileShown(form, "parent"));
    DefaultCheckSelection* offered = openChoiceOf(form->tile(QStringLiteral("parent")));
    ASSERT_NE(offered, nullptr);
    EXPECT_EQ(offered->titleLabel()->text(), QStringLiteral("Харъяалагдах үндсэн ангилал"));
    // All three seeded categories drop out: "Сүү" is the one being edited, "Засвар" names it in
    // its parent map and "Тараг" in its parentId.
    EXPECT_TRUE(labelsOf(offered).isEmpty()) << labelsOf(offered).join('|').toStdString();
    delete dialogs.openDialogs().last();
    settle();

    // A new category may go under any top-level one, the not yet synced child included.
    delete DialogRoute::of(form);
    form = openNew();
    ASSERT_NE(form, nullptr);
    offered = openChoiceOf(form->tile(QStringLiteral("parent")));
    ASSERT_NE(offered, nullptr);
    // "Засвар" is missing because its parent map is set, which makes it a category of the second
    // level.
    EXPECT_EQ(labelsOf(offered), (QStringList{QStringLiteral("CAT000012 - Сүү"), QStringLiteral("CAT000031 - Тараг")}));
}

TEST_F(CategoryFormTest, TheVatTypeClearsTheCodesItNoLongerNeeds)
{
    CategoryForm* form = completeNew();
    ASSERT_NE(form, nullptr);
    // The steps go from has_vat to vat_free, to vat_free again and then to vat_zero. Only the
    // first clears the unified code; the last clears the exempt code, since the two tax codes come
    // from different lists; the repeated choice clears nothing.
    pick(form, "vat_type", QStringLiteral("НӨАТ-с чөлөөлөгдөх"));
    EXPECT_EQ(tileValue(form, "public_category"), QString()) << "leaving has_vat clears the unified code";
    EXPECT_TRUE(tileShown(form, "vat_free_code"));
    EXPECT_FALSE(saveEnabled(form));
    pick(form, "public_category", QStringLiteral("2211 - Сүүн бүтээгдэхүүн"));
    EXPECT_FALSE(saveEnabled(form)) << "the exempt code is still missing";
    pick(form, "vat_free_code", QStringLiteral("0101 - Ногоо"));
    EXPECT_TRUE(saveEnabled(form));

    pick(form, "vat_type", QStringLiteral("НӨАТ-с чөлөөлөгдөх"));
    EXPECT_EQ(tileValue(form, "vat_free_code"), QStringLiteral("Ногоо")) << "the same type clears nothing";
    pick(form, "vat_type", QStringLiteral("НӨАТ 0%"));
    EXPECT_FALSE(tileShown(form, "vat_free_code"));
    EXPECT_TRUE(tileShown(form, "vat_zero_code"));
    EXPECT_EQ(tileValue(form, "vat_zero_code"), QString());
    EXPECT_EQ(tileValue(form, "public_category"), QStringLiteral("Сүүн бүтээгдэхүүн")) << "the unified code stays";
    EXPECT_FALSE(saveEnabled(form));
}

TEST_F(CategoryFormTest, TheCapitalTaxSwitchTurnsOffAlwaysAndOnOnlyForAPayingPos)
{
    ItemCategoryModel taxed = milk();
    // Stored as taxable while the POS is not a payer, so the first tap can show that turning off
    // is allowed and the second that turning on is refused.
    taxed.isCapitalTaxable = true;
    CategoryForm* form = openEdit(taxed);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->capitalTaxRow()->value()) << "as stored";
    tapInView(form->capitalTaxRow());
    EXPECT_FALSE(form->capitalTaxRow()->value()) << "a non-paying POS may still correct it";
    EXPECT_TRUE(toastTexts().empty());
    tapInView(form->capitalTaxRow());
    EXPECT_FALSE(form->capitalTaxRow()->value());
    EXPECT_EQ(lastToast(), QStringLiteral("Нийслэл хотын албан татвар төлөгч биш тул сонгох боломжгүй"));

    // The form is still open, so this also shows that the switch goes by the POS as it is at the
    // tap and not as it was when the form opened.
    storePos({.capitalTaxPayer = true});
    tapInView(form->capitalTaxRow());
    EXPECT_TRUE(form->capitalTaxRow()->value());
}

TEST_F(CategoryFormTest, AnErpLinkedPosOrASellerSendsNothing)
{
    CategoryForm* form = completeNew();
    ASSERT_NE(form, nullptr);
    storePos({.erpLinked = true});
    backend.clearRequests();
    pressSave(form);
    EXPECT_EQ(lastToast(), QStringLiteral("Энэ үйлдэлийг хийх боломжгүй байна. (Odoo ERP холбогдсон байна)"));

    // The user changes while the form is open: the gate follows and the save refuses.
    storePos({});
    signIn(QStringLiteral("cashier"));
    settle();
    EXPECT_FALSE(form->gate()->showsManagerChild());
    EXPECT_EQ(form->gate()->fallback()->property("text").toString(), QStringLiteral("Эрхгүй байна"));
    // Calls the save directly because the gate now shows its fallback in place of the form. The
    // refusal must therefore come from the save itself and not only from the hidden controls.
    runTask(form->onSave());
    settle();
    // The requests were last cleared before the ERP attempt, so this covers both refusals.
    EXPECT_TRUE(headersTo(kInsertCategory).empty());
    EXPECT_EQ(dialogs.openDialogs().size(), 1);
}

TEST_F(CategoryFormTest, ARefusedSaveKeepsTheFormOpenWithItsInput)
{
    // Set before the form opens and for the insert path only, so the suggested code still arrives
    // as usual.
    answer(QString::fromLatin1(kInsertCategory), refusedReply(QStringLiteral("Код давхцаж байна")));
    CategoryForm* form = completeNew();
    ASSERT_NE(form, nullptr);
    pressSave(form);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastToast() == QStringLiteral("Код давхцаж байна"); }, 5000));
    settle();
    EXPECT_EQ(dialogs.openDialogs().size(), 1);
    EXPECT_EQ(form->field(QStringLiteral("name"))->text(), QStringLiteral("Ундаа"));
    EXPECT_TRUE(saveEnabled(form)) << "a second save may start";
    // 16 is the pk under which an accepted insert is stored in the first test, so its absence
    // shows that a refused category is not kept locally.
    EXPECT_FALSE(storage->categoryBox()->get(BoxKey(QStringLiteral("16"))).has_value());
}

// Needs no fixture, since the model takes its lists as arguments. Both hold the pk "x", and the
// stored type is vat_free, yet the zero-rated entry is returned: the lookup goes by pk with the
// zero-rated list taking precedence, whatever the type says.
TEST(CategoryFormModel, TheZeroRatedListWinsWhenBothListsHoldThePk)
{
    const PublicItemCategoryModel exempt{.pk = QStringLiteral("x"), .name = QStringLiteral("Чөлөөлөгдөх"), .code = QStringLiteral("1")};
    const PublicItemCategoryModel zero{.pk = QStringLiteral("x"), .name = QStringLiteral("Тэг"), .code = QStringLiteral("2")};
    ItemCategoryModel stored;
    stored.pk = QStringLiteral("5");
    stored.vatType = QStringLiteral("vat_free");
    stored.taxProductCode = ValueMap{{QStringLiteral("key"), Value(QStringLiteral("x"))}};
    const CategoryFormModel model(stored, true, CategoryFormCatalogue{.vatFree = {exempt}, .vatZero = {zero}});
    ASSERT_TRUE(model.taxProductCode().has_value());
    EXPECT_EQ(model.taxProductCode()->name, QStringLiteral("Тэг"));
}

} // namespace
