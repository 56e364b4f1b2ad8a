// The unit of measure form and its save, against the fake back-office and the real store:
// the defaults of a new unit, the input rule of the rounding and the factor, the checks with
// their toasts, the body in its key order, the edit of a "bigger" unit through the detail
// view's menu, the replies of the insert (with and without a pk, refused), and the ERP and
// manager refusals.
#include "catalogue_form_fixture.h"

#include "features/inventory/domain/unit_form_model.h"
#include "features/inventory/presentation/upsert_unit_desktop_screen.h"
#include "kit/controls/default_check_box.h"
#include "kit/controls/permission_widget.h"

#include "support/storage_fixture.h"

using namespace zarv;
using namespace zarv::test;

namespace {

using UnitForm = UpsertUnitDesktopScreen;

// Each test drives the form in a dialog: a press on save goes to `backend`, an accepted unit lands
// in `storage`, and `dialogs` tells whether the form is still open. A save is asynchronous, so a
// test waits for the dialog or the toast before it reads the requests or the box.
class UnitFormTest : public CatalogueFormFixture {
protected:
    static constexpr const char* kInsertUnit = "/m25_new/item_uom_insert/";
    static constexpr const char* kEditUnit = "/m25_new/item_uom_edit/";

    // The requests recorded so far are dropped, so that the checks for no request at all, or for
    // exactly one, count only what the test itself sends.
    UnitFormTest() { backend.clearRequests(); }

    /// The seeded unit "3" of the fake, stored here as a box of twelve pieces.
    static UomModel box()
    {
        UomModel unit;
        unit.pk = QStringLiteral("3");
        unit.name = QStringLiteral("хайрцаг");
        unit.description = QStringLiteral("12 ширхэг");
        unit.uomCategory = ValueMap{{QStringLiteral("key"), Value(QStringLiteral("unit"))}};
        unit.uomType = ValueMap{{QStringLiteral("key"), Value(QStringLiteral("bigger"))}};
        unit.factor = 12;
        unit.rounding = 0.5;
        unit.isActive = true;
        return unit;
    }
    UnitForm* openNew() { return openForm<UnitForm>(coreCommand("addUnitOfMeasure")); }
    static void fill(UnitForm* form, const char* name, const QString& text) { fillField(form->field(QString::fromLatin1(name)), text); }
    static QString tileValue(UnitForm* form, const char* name) { return valueOf(form->tile(QString::fromLatin1(name))); }
    // isVisibleTo(form) asks for the field's state within the form, so the answer does not depend
    // on whether the form's window is on screen.
    static bool factorShown(UnitForm* form) { return form->field(QStringLiteral("factor"))->isVisibleTo(form); }
    /// A new unit with every text the checks ask for.
    UnitForm* completeNew()
    {
        // The rounding starts as 0.01 and a main unit needs no factor, so name and description are
        // all that a save still lacks. A null form is handed on for the test's own assertion.
        UnitForm* form = openNew();
        if (!form)
            return nullptr;
        fill(form, "name", QStringLiteral("кг"));
        fill(form, "description", QStringLiteral("Килограмм"));
        return form;
    }
    // True as soon as no dialog is open, false only after the full five seconds. A test that
    // expects the form to stay open therefore waits that long.
    bool closes() { return QTest::qWaitFor([&] { return dialogs.openDialogs().isEmpty(); }, 5000); }
    std::optional<UomModel> storedUnit(const QString& pk) const { return storage->uomBox()->get(BoxKey(pk)); }
};

TEST_F(UnitFormTest, ANewUnitStartsAsAMainPieceAndIsSentInKeyOrderAndStoredUnderTheReplysPk)
{
    UnitForm* form = openNew();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(titleOf(form), QStringLiteral("Хэмжих нэгж"));
    EXPECT_TRUE(form->gate()->showsManagerChild());
    EXPECT_EQ(tileValue(form, "category"), QStringLiteral("Ширхэг"));
    EXPECT_EQ(tileValue(form, "type"), QStringLiteral("Үндсэн хэмжих нэгж"));
    EXPECT_EQ(form->field(QStringLiteral("rounding"))->text(), QStringLiteral("0.01"));
    EXPECT_FALSE(factorShown(form)) << "a main unit has no factor";
    EXPECT_EQ(form->activeRow(), nullptr) << "only an existing unit shows the active flag";
    EXPECT_TRUE(saveEnabled(form)) << "always enabled";

    // Each missing text stops the save with its toast; nothing is sent.
    struct Step {
        const char* field;
        const char* text;
        const char* toast;
    };
    // The steps build on each other and fix the order of the checks. Name, rounding and
    // description all start empty: the first press reports the name; with "кг" filled in, the
    // second reports the rounding; with 0.01 back, the third reports the description, which is
    // filled only after the loop.
    const Step steps[] = {{"name", "", "Нэр оруулна уу"},
                          {"name", "кг", "Бөөрөнхийлөлт оруулна уу"},
                          {"rounding", "0.01", "Тайлбар оруулна уу"}};
    fill(form, "rounding", QString());
    for (const Step& step : steps) {
        SCOPED_TRACE(step.toast);
        fill(form, step.field, QString::fromUtf8(step.text));
        pressSave(form);
        EXPECT_EQ(lastToast(), QString::fromUtf8(step.toast));
    }
    EXPECT_TRUE(backend.requests().isEmpty());

    fill(form, "description", QStringLiteral("Килограмм"));
    pickIn(form->tile(QStringLiteral("category")), QStringLiteral("Жин"));
    EXPECT_EQ(tileValue(form, "category"), QStringLiteral("Жин"));
    expectFilledFieldsNamed(form);
    shoot(form, "inventory_unit_form_filled");
    const int refreshes = libraryRefreshes();
    pressSave(form);
    ASSERT_TRUE(closes());
    const QList<fake::RecordedRequest> sent = backend.requestsTo(QString::fromLatin1(kInsertUnit));
    ASSERT_EQ(sent.size(), 1);
    // The body is compared as text and not as parsed JSON, so the order of the keys and the way
    // numbers are written count too. The factor goes out as 1.0 and is_active as true although the
    // new form shows neither of them.
    EXPECT_EQ(sent.front().body.toStdString(),
              R"({"hdr":{"name":"кг","description":"Килограмм","is_active":true,"uom_category":"weight",)"
              R"("uom_type":"main_uom","rounding":0.01,"factor":1.0,"brc":"B01"}})");
    const std::optional<UomModel> stored = storedUnit(QStringLiteral("9"));
    ASSERT_TRUE(stored.has_value()) << "offered at once, before the next sync";
    EXPECT_EQ(stored->name, QStringLiteral("кг"));
    // The picked category is stored by its key, "weight", with an empty "value" beside it; a map
    // holding the key alone, as box() builds it, would not compare equal.
    EXPECT_EQ(stored->uomCategory,
              (ValueMap{{QStringLiteral("key"), Value(QStringLiteral("weight"))}, {QStringLiteral("value"), Value(QString())}}));
    EXPECT_EQ(stored->uomType,
              (ValueMap{{QStringLiteral("key"), Value(QStringLiteral("main_uom"))}, {QStringLiteral("value"), Value(QString())}}));
    EXPECT_EQ(stored->factor, 1.0);
    EXPECT_EQ(libraryRefreshes(), refreshes + 1);
    EXPECT_EQ(lastToast(), QStringLiteral("Хэмжих нэгж амжилттай бүртгэгдлээ"));
}

TEST_F(UnitFormTest, TwoPressesWhileTheInsertIsOutMakeOneUnit)
{
    UnitForm* form = completeNew();
    ASSERT_NE(form, nullptr);
    const qsizetype unitsBefore = storage->uomBox()->count();
    EXPECT_EQ(saveTwiceWhileHeld(form, kInsertUnit), 1);
    EXPECT_EQ(storage->uomBox()->count(), unitsBefore + 1);
}

TEST_F(UnitFormTest, TheRoundingAndTheFactorTakeDigitsWithOnePointAndTwoDecimals)
{
    UnitForm* form = openNew();
    ASSERT_NE(form, nullptr);
    // A new unit opens as a main unit, whose factor is hidden; another type has to be chosen
    // before both fields can be filled.
    form->chooseType(QStringLiteral("smaller"));
    ASSERT_TRUE(factorShown(form));
    // Typed key by key: a refused key leaves the text as it was, the next one is taken.
    const std::pair<const char*, const char*> cases[] = {
        {"1,5", "1.5"}, {"0.125", "0.12"}, {"1.2.3", "1.23"}, {"12ab", "12"}, {"ab", ""}, {",5", ".5"}};
    // Both fields must follow the same rule. In "0.125" the 5 would be a third decimal and is
    // refused, leaving "0.12". In "1.2.3" the second point is refused but the 3 after it is taken,
    // giving "1.23". A comma is taken as a point, so ",5" becomes ".5".
    for (const char* field : {"rounding", "factor"})
        for (const auto& [typed, shown] : cases) {
            SCOPED_TRACE(std::string(field) + " " + typed);
            fill(form, field, QString::fromUtf8(typed));
            EXPECT_EQ(form->field(QString::fromLatin1(field))->text(), QString::fromUtf8(shown));
        }
}

TEST_F(UnitFormTest, BothTilesOpenASearchableChoiceWithNothingPreselected)
{
    UnitForm* form = openNew();
    ASSERT_NE(form, nullptr);
    const std::pair<const char*, QStringList> cases[] = {
        {"category", {QStringLiteral("Ширхэг"), QStringLiteral("Жин"), QStringLiteral("Хугацаа"), QStringLiteral("Урт"), QStringLiteral("Эзлэхүүн")}},
        {"type", {QStringLiteral("Үндсэн хэмжих нэгж"), QStringLiteral("Үндсэн хэмжих нэгжээс их"), QStringLiteral("Үндсэн хэмжих нэгжээс бага")}},
    };
    for (const auto& [tile, labels] : cases) {
        SCOPED_TRACE(tile);
        DefaultCheckSelection* selection = openChoiceOf(form->tile(QString::fromLatin1(tile)));
        ASSERT_NE(selection, nullptr);
        EXPECT_EQ(labelsOf(selection), labels);
        EXPECT_NE(selection->searchField(), nullptr);
        EXPECT_EQ(selection->chosen(), nullptr);
        EXPECT_EQ(dialogs.openDialogs().last()->findChild<HalfScreenDialog*>(), nullptr) << "a custom dialog box";
        delete dialogs.openDialogs().last();
        settle();
    }
}

TEST_F(UnitFormTest, TheDetailViewsMenuOpensTheEditAndAHiddenFactorIsStillSent)
{
    ASSERT_TRUE(storage->uomBox()->put(BoxKey(QStringLiteral("3")), box()).ok());
    UnitForm* detail = openForm<UnitForm>(coreCommand("editUnitOfMeasure", Value::fromRecord(box())));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(titleOf(detail), QStringLiteral("Хэмжих нэгж"));
    EXPECT_FALSE(detail->canEdit());
    // With this attribute mouse events reach neither the widget nor its children, so the fields
    // can be read but not clicked.
    EXPECT_TRUE(detail->findChild<QWidget*>(QStringLiteral("uom_add_form"))->testAttribute(Qt::WA_TransparentForMouseEvents));
    const auto actions = handlerOf(detail)->actions();
    ASSERT_TRUE(actions && actions->size() == 1);
    EXPECT_FALSE(actions->first().onTap) << "no save action";
    // The action has no tap handler, only a builder for its control. The test owns the built
    // widget and frees it at its end; `menu` merely points at the same object.
    std::unique_ptr<QWidget> control(actions->first().customControl());
    auto* menu = qobject_cast<QirMainTabbarMenuOptions*>(control.get());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->items().size(), 1);
    EXPECT_EQ(menu->items().first().label, QStringLiteral("Хэмжих нэгж засах"));

    menu->choose(0);
    pass(TemplateService::kDialogGap);
    // Detail view and edit are the same class, so finding a UnitForm on top is not enough. Only
    // canEdit() tells that the edit has replaced the detail view.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        UnitForm* next = topForm<UnitForm>();
        return next && next->canEdit();
    }, 5000));
    UnitForm* form = topForm<UnitForm>();
    EXPECT_EQ(titleOf(form), QStringLiteral("Хэмжих нэгж засах"));
    EXPECT_EQ(tileValue(form, "type"), QStringLiteral("Үндсэн хэмжих нэгжээс их"));
    EXPECT_EQ(form->field(QStringLiteral("rounding"))->text(), QStringLiteral("0.5")) << "its own rounding";
    EXPECT_TRUE(factorShown(form));
    EXPECT_EQ(form->field(QStringLiteral("factor"))->text(), QStringLiteral("12"));
    ASSERT_NE(form->activeRow(), nullptr);
    EXPECT_EQ(form->activeBox()->value(), std::optional<bool>(true));
    shoot(form, "inventory_unit_form_bigger");

    // Changing the type hides the factor but leaves its text, so the 12 is still there for the
    // save below.
    pickIn(form->tile(QStringLiteral("type")), QStringLiteral("Үндсэн хэмжих нэгж"));
    EXPECT_FALSE(factorShown(form));
    tapInView(form->activeBox());
    EXPECT_EQ(form->activeBox()->value(), std::optional<bool>(false));
    pressSave(form);
    ASSERT_TRUE(closes());
    const std::vector<Json> sent = headersTo(kEditUnit);
    ASSERT_EQ(sent.size(), 1u);
    // An edit sends the keys of an insert in the same order and puts uom_id before the closing
    // brc.
    EXPECT_EQ(keysOf(sent.front()), (std::vector<std::string>{"name", "description", "is_active", "uom_category", "uom_type",
                                                              "rounding", "factor", "uom_id", "brc"}));
    EXPECT_EQ(sent.front()["uom_type"], "main_uom");
    EXPECT_EQ(sent.front()["factor"], 12.0) << "the hidden factor still counts";
    EXPECT_EQ(sent.front()["is_active"], false);
    EXPECT_EQ(sent.front()["uom_id"], "3");
    EXPECT_EQ(storedUnit(QStringLiteral("3"))->uomType->value(QStringLiteral("key")), Value(QStringLiteral("main_uom")));
    EXPECT_EQ(lastToast(), QStringLiteral("Хэмжих нэгж амжилттай бүртгэгдлээ")) << "for an edit too";
}

TEST_F(UnitFormTest, AnEditWhoseReplyIsLostIsSentAgainWithTheSameValues)
{
    ASSERT_TRUE(storage->uomBox()->put(BoxKey(QStringLiteral("3")), box()).ok());
    // The round number makes every name different, so the check at the end of a round cannot pass
    // on a name that an earlier round stored.
    const auto name = [](int round) { return QStringLiteral("хайрцаг %1").arg(round); };
    driveRepeatedEdit<UnitForm>(
        kEditUnit,
        [&](int round) {
            // Each round opens the unit as the box holds it now, not box(), so it starts from what
            // the round before saved.
            UnitForm* form = openEditThroughMenu<UnitForm>(coreCommand("editUnitOfMeasure", Value::fromRecord(*storedUnit(QStringLiteral("3")))));
            if (form)
                fill(form, "name", name(round));
            return form;
        },
        [&](int round) { EXPECT_EQ(storedUnit(QStringLiteral("3"))->name, name(round)) << "the till stores the unit as sent"; });
}

TEST_F(UnitFormTest, AnEmptyFactorOfABiggerUnitIsMarkedWithoutAToast)
{
    UnitForm* form = completeNew();
    ASSERT_NE(form, nullptr);
    form->chooseType(QStringLiteral("bigger"));
    settle();
    pressSave(form);
    // A missing factor is reported on the field itself, unlike a missing name, rounding or
    // description, which raise a toast. Either way nothing is sent.
    EXPECT_TRUE(form->field(QStringLiteral("factor"))->error().has_value());
    EXPECT_FALSE(form->field(QStringLiteral("name"))->error().has_value());
    EXPECT_TRUE(toastTexts().empty());
    EXPECT_TRUE(backend.requests().isEmpty());
    fill(form, "factor", QStringLiteral("6"));
    EXPECT_FALSE(form->field(QStringLiteral("factor"))->error().has_value()) << "checked again at the edit";
}

TEST_F(UnitFormTest, TheInsertsReplyDecidesWhereTheUnitIsStoredAndWhetherTheDialogCloses)
{
    // A unit that already sits under the empty key. A reply without a pk must not overwrite it,
    // which a save under an empty pk would do.
    UomModel earlier;
    earlier.pk = QString();
    earlier.name = QStringLiteral("хуучин");
    struct Case {
        const char* name;
        fake::Reply reply;
        std::optional<QString> storedUnder; // none: "uom" stays as it was
        const char* toast;
        bool closes;
    };
    // The pk may come as text or as a number; 10 becomes the key "10". The refusal brings no text
    // of its own, so a general error toast is expected.
    const Case cases[] = {
        {"the pk under data", okReply(Json{{"data", {{"pk", "9"}}}}), QStringLiteral("9"), "Хэмжих нэгж амжилттай бүртгэгдлээ", true},
        {"a top-level pk", okReply(Json{{"pk", 10}}), QStringLiteral("10"), "Хэмжих нэгж амжилттай бүртгэгдлээ", true},
        {"no pk", okReply(Json::object()), std::nullopt, "Хэмжих нэгж амжилттай бүртгэгдлээ", true},
        {"a refusal without a message", refusedReply(QString()), std::nullopt, "Хэмжих нэгж бүртгэхэд алдаа гарлаа", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for every case, so that the sizes below are exact: one for the earlier unit
        // alone, two with the new one beside it.
        ASSERT_TRUE(storage->uomBox()->clear().ok());
        ASSERT_TRUE(storage->uomBox()->put(BoxKey(QString()), earlier).ok());
        answer(QString::fromLatin1(kInsertUnit), c.reply);
        UnitForm* form = completeNew();
        ASSERT_NE(form, nullptr);
        pressSave(form);
        ASSERT_TRUE(QTest::qWaitFor([&] { return lastToast() == QString::fromUtf8(c.toast); }, 5000)) << lastToast().toStdString();
        EXPECT_EQ(closes(), c.closes);
        const QList<UomModel> units = storage->safeValues(storage->uomBox(), QStringLiteral("uom"));
        EXPECT_EQ(units.size(), c.storedUnder ? 2 : 1);
        EXPECT_EQ(storedUnit(QString())->name, QStringLiteral("хуучин")) << "the unit under the empty key is untouched";
        if (c.storedUnder)
            EXPECT_EQ(storedUnit(*c.storedUnder)->name, QStringLiteral("кг"));
        for (DialogRoute* route : dialogs.openDialogs())
            delete route;
        settle();
    }
    // The logs are counted over all four cases: one is refused, which gives the first two lines,
    // and one is accepted without a pk, which gives the last.
    EXPECT_EQ(logMessagesWith(QStringLiteral("[UOM Save] Save failed, keeping dialog open")).size(), 1);
    EXPECT_EQ(logMessagesWith(QStringLiteral("[ProductsNotifier.upsertUom] Server error: Хэмжих нэгж бүртгэхэд алдаа гарлаа")).size(), 1);
    EXPECT_EQ(logMessagesWith(QStringLiteral("[ProductsNotifier.upsertUom] the reply names no unit")).size(), 1);
}

TEST_F(UnitFormTest, AStoreFailureAfterTheAcceptedInsertShowsTheErrorAndAnswersNothing)
{
    // With the box closed the back-office still accepts the insert, but the unit cannot be stored
    // afterwards. The notifier is called directly, without a form.
    storage->uomBox()->close();
    ProductsNotifier notifier(scope, catalogue());
    const std::optional<QString> saved = runTask(notifier.upsertUom(UomUpsert{.description = QStringLiteral("Килограмм"),
                                                                               .name = QStringLiteral("кг"),
                                                                               .category = QStringLiteral("weight"),
                                                                               .type = QStringLiteral("main_uom")}));
    EXPECT_FALSE(saved.has_value());
    EXPECT_TRUE(lastToast().startsWith(QStringLiteral("Алдаа: "))) << lastToast().toStdString();
    EXPECT_EQ(logMessagesWith(QStringLiteral("❌ [ProductsNotifier.upsertUom] Exception: ")).size(), 1);
}

TEST_F(UnitFormTest, AnErpLinkedPosOrASellerSendsNothing)
{
    // All texts are filled in, so a refusal can only come from the ERP link or the role and not
    // from the input checks.
    UnitForm* form = completeNew();
    ASSERT_NE(form, nullptr);
    storePos({.erpLinked = true});
    pressSave(form);
    EXPECT_EQ(lastToast(), QStringLiteral("Энэ үйлдэлийг хийх боломжгүй байна. (Odoo ERP холбогдсон байна)"));

    storePos({});
    signIn(QStringLiteral("cashier"));
    settle();
    EXPECT_FALSE(form->gate()->showsManagerChild());
    // The gate no longer shows the manager's content, so the save is called directly: it has to
    // refuse the cashier by itself.
    runTask(form->onSave());
    settle();
    EXPECT_TRUE(backend.requests().isEmpty());
    EXPECT_EQ(dialogs.openDialogs().size(), 1);
}

TEST(UnitFormModel, AWholeTextKeepsItsLeadingRunAndAStoredUnitFillsTheFormWithFallbacks)
{
    // A whole text stops at the first character that does not fit, where typing skips it: "1.2.3"
    // keeps "1.2" here but "1.23" key by key. "2,505.1" reads as "2.505.1" and ends after the
    // second decimal, "2.50".
    const std::pair<const char*, const char*> texts[] = {{"2,505.1", "2.50"}, {"1.2.3", "1.2"}, {"abc", ""}, {"007", "007"}};
    for (const auto& [typed, kept] : texts)
        EXPECT_EQ(UnitFormModel::filterDecimal(QString::fromUtf8(typed)), QString::fromUtf8(kept)) << typed;

    UomModel odd;
    odd.pk = QStringLiteral("8");
    odd.uomCategory = ValueMap{{QStringLiteral("key"), Value(QStringLiteral("mass"))}};
    UnitFormModel model(odd, true);
    EXPECT_EQ(model.category(), QStringLiteral("unit")) << "an unknown category opens as the first";
    EXPECT_EQ(model.type(), QStringLiteral("main_uom"));
    EXPECT_EQ(model.rounding, QStringLiteral("0.01"));
    EXPECT_FALSE(model.isActive) << "off when absent";
    // A lone point is a step on the way to ".5", which the field accepts, but it is no number; the
    // save falls back to 0.01 instead of sending it.
    model.rounding = QStringLiteral(".");
    const UomUpsert save = model.upsert();
    EXPECT_EQ(save.rounding, 0.01) << "an unreadable rounding";
    EXPECT_EQ(save.factor, 1.0) << "no factor";
    EXPECT_TRUE(save.isEdit);
    EXPECT_EQ(save.pk, QStringLiteral("8"));
}

} // namespace
