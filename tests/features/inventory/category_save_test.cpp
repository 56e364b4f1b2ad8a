// The category save: the body, the local record of an insert, the merge of an edit, the
// refusals, and the order of the list.
#include "inventory_fixture.h"

using namespace zarv;
using namespace zarv::test;

namespace {

using inventory::CategoryNotifier;

// Each test makes a notifier over the fixture's storage and api, answers its POST with a prepared
// reply, and then reads the category box, the notifier's state and the recorded requests. The box
// belongs to the fixture and not to the notifier, so rows can be put in before a notifier exists
// and read back after its save.
class CategorySaveTest : public InventoryFixture {
protected:
    static constexpr const char* kInsertCategory = "/m25_new/item_category_insert/";
    static constexpr const char* kEditCategory = "/m25_new/item_category_edit/";

    // A category with just the fields the ordering reads, plus a name built from the pk. The
    // priority has no default, so each call has to say whether it is present; leaving out the
    // update time keeps it null, which the ordering treats as a case of its own.
    static ItemCategoryModel category(const char* pk, std::optional<qint64> erembe, std::optional<DateTime> updated = std::nullopt)
    {
        ItemCategoryModel c;
        c.pk = QString::fromUtf8(pk);
        c.name = QStringLiteral("Ангилал ") + c.pk.value();
        c.erembe = erembe;
        c.lastUpdatedDate = updated;
        return c;
    }
    static QStringList pksOf(const QList<ItemCategoryModel>& categories)
    {
        QStringList pks;
        // A category without a pk adds an empty string instead of being skipped, so the result
        // keeps the length of the list and a missing pk shows as a mismatch.
        for (const ItemCategoryModel& c : categories)
            pks.append(c.pk.value_or(QString()));
        return pks;
    }
    // Gives a new notifier on each call, so a test that compares state before and after a save
    // must keep the pointer. Rows needed in the first state go into the box before the call.
    std::shared_ptr<CategoryNotifier> notifier() { return std::make_shared<CategoryNotifier>(storage, api); }
    // A form whose category is null, which makes the save an insert; setting that field turns the
    // same form into an edit. Parent, public category and tax code are null too, so a test sets
    // just the ones it checks.
    static CategoryUpsert drinks()
    {
        return CategoryUpsert{.category = std::nullopt,
                              .name = QStringLiteral("Ундаа"),
                              .code = QStringLiteral("CAT000016"),
                              .priority = 3,
                              .isCapitalTaxable = true,
                              .isProduct = true,
                              .publicCategory = std::nullopt,
                              .parent = std::nullopt,
                              .taxProductCode = std::nullopt,
                              .vatType = QStringLiteral("has_vat")};
    }
};

TEST_F(CategorySaveTest, TheListSortsByPriorityThenTheLatestUpdateThenThePk)
{
    const DateTime morning = DateTime::local(2025, 3, 7, 9, 0, 0);
    const DateTime noon = DateTime::local(2025, 3, 7, 12, 0, 0);
    struct Case {
        const char* name;
        QList<ItemCategoryModel> categories;
        QStringList order;
    };
    // Priorities sort upwards and a missing one ranks as 99, so 2, none and 0 in the first row
    // read as 2, 99 and 0 and give c, a, b. The third row needs the fixture's clock to stand later
    // than the morning time, since a missing update time is compared as the present.
    const Case cases[] = {
        {"priorities 2, none and 0", {category("a", 2), category("b", std::nullopt), category("c", 0)}, {"c", "a", "b"}},
        {"two of 5: the newer first", {category("old", 5, morning), category("new", 5, noon)}, {"new", "old"}},
        {"no update time counts as now", {category("dated", 5, morning), category("undated", 5)}, {"undated", "dated"}},
        {"99 and none tie; the pk decides", {category("z", 99, noon), category("y", std::nullopt, noon)}, {"y", "z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pks differ from case to case, so a put would not replace the earlier rows; without
        // the clear they would join the next list.
        ASSERT_TRUE(storage->categoryBox()->clear().ok());
        for (const ItemCategoryModel& stored : c.categories)
            ASSERT_TRUE(storage->categoryBox()->put(BoxKey(*stored.pk), stored).ok());
        EXPECT_EQ(pksOf(notifier()->state().categories), c.order);
    }
    ASSERT_TRUE(storage->categoryBox()->clear().ok());
    EXPECT_TRUE(notifier()->state().categories.isEmpty());
    EXPECT_TRUE(notifier()->parentCategories().isEmpty());
}

TEST_F(CategorySaveTest, ANewCategoryIsSentInKeyOrderAndStoredUnderTheReplysPk)
{
    // The form below carries the public category's pk alone, so the name and code checked in the
    // saved record have to be looked up from this row. No row is put in for the tax code 77, and
    // its record therefore holds nothing but the key.
    storePublic(storage->vatFreePublicCategoryBox(), QStringLiteral("31"), QStringLiteral("Ногоо"), QStringLiteral("0121"));
    CategoryUpsert save = drinks();
    save.parent = category("12", 1);
    save.publicCategory = PublicItemCategoryModel{.pk = QStringLiteral("31"), .name = std::nullopt, .code = std::nullopt};
    save.taxProductCode = PublicItemCategoryModel{.pk = QStringLiteral("77"), .name = std::nullopt, .code = std::nullopt};
    // The reply carries the pk at its top level only.
    backend.route("POST", kInsertCategory, [](const fake::RecordedRequest&) { return fake::okReply(Json{{"pk", "900"}}, "Хадгаллаа"); });
    const auto categories = notifier();
    backend.clearRequests();
    ASSERT_TRUE(runTask(categories->upsertCategory(save)));

    const std::vector<Json> sent = headersTo(kInsertCategory);
    ASSERT_EQ(sent.size(), 1u);
    // Comparing the dumped text checks the order of the keys as well as their values. The priority
    // 3 travels as erembe, the product flag becomes item_type, and brc is the branch code set in
    // the fixture's constructor.
    EXPECT_EQ(sent[0].dump(),
              R"({"name":"Ундаа","code":"CAT000016","item_type":"product","vat_type":"has_vat","is_capital_taxable":true,)"
              R"("public_inventory_category_id":"31","tax_product_code_id":"77","erembe":3,"parent_id":"12","brc":"B01"})");
    EXPECT_EQ(toastTexts(), std::vector<QString>{QStringLiteral("Хадгаллаа")});
    EXPECT_EQ(categories->state().categoryAddState, CategoryWidgetState::finished);
    EXPECT_EQ(toString(categories->state().categoryAddState), QStringLiteral("CategoryWidgetState.finished"));

    const std::optional<ItemCategoryModel> stored = storage->categoryBox()->get(BoxKey(QStringLiteral("900")));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->flag, QStringLiteral("10"));
    EXPECT_EQ(stored->name, QStringLiteral("Ундаа"));
    // The chosen parent is kept as its bare id 12, while the parent map stays empty. That is why
    // the new category is still listed among the parents at the end of this test.
    EXPECT_EQ(stored->parentId, Value(QStringLiteral("12")));
    EXPECT_FALSE(stored->parent);
    EXPECT_EQ(stored->erembe, 3);
    EXPECT_EQ(stored->isCapitalTaxable, true);
    EXPECT_EQ(stored->publicInventoryCategory,
              (ValueMap{{QStringLiteral("key"), Value(QStringLiteral("31"))}, {QStringLiteral("code"), Value(QStringLiteral("0121"))},
                        {QStringLiteral("name"), Value(QStringLiteral("Ногоо"))}}));
    EXPECT_EQ(stored->taxProductCode, (ValueMap{{QStringLiteral("key"), Value(QStringLiteral("77"))}}));
    // The exact comparison relies on the fixture's clock giving the same time during the save and
    // here.
    EXPECT_EQ(stored->lastUpdatedDate, clock.now());
    EXPECT_EQ(pksOf(categories->state().categories), QStringList{QStringLiteral("900")});
    EXPECT_EQ(pksOf(categories->parentCategories()), QStringList{QStringLiteral("900")}); // until a sync brings its parent
}

TEST_F(CategorySaveTest, AnInsertWithoutAPkIsAcceptedAndStoresNothing)
{
    // The reply is a success, but its data object is empty and there is no pk at the top level
    // either. The save still returns true because the back-office accepted it; with no key to file
    // the record under, the box stays empty and a log entry is the trace that remains.
    backend.route("POST", kInsertCategory, [](const fake::RecordedRequest&) { return fake::okReply(Json{{"data", Json::object()}}); });
    const auto categories = notifier();
    EXPECT_TRUE(runTask(categories->upsertCategory(drinks())));
    EXPECT_TRUE(storage->categoryBox()->isEmpty());
    EXPECT_GT(logCount(QStringLiteral("⚠️ [Category] addCategory response missing pk: ")), 0);
}

TEST_F(CategorySaveTest, AnEditMergesIntoTheStoredCategory)
{
    // The stored row holds values that the form does not supply, such as the description, parent
    // and flag, beside ones it changes. This lets the checks tell a merge from a replacement of
    // the whole record.
    ItemCategoryModel stored = category("12", 4, DateTime::local(2025, 3, 1, 9, 0, 0));
    stored.description = QStringLiteral("Хүйтэн ундаа");
    stored.taxProductCode = ValueMap{{QStringLiteral("key"), Value(QStringLiteral("40"))}};
    stored.publicInventoryCategory = ValueMap{{QStringLiteral("key"), Value(QStringLiteral("5"))}};
    stored.parent = ValueMap{{QStringLiteral("key"), Value(QStringLiteral("1"))}};
    stored.flag = QStringLiteral("10");
    ASSERT_TRUE(storage->categoryBox()->put(BoxKey(QStringLiteral("12")), stored).ok());

    const auto categories = notifier();
    backend.clearRequests();
    // No tax code chosen: the key is not sent and the stored code stays, whatever the VAT type.
    CategoryUpsert edit = drinks();
    // Setting the category sends the save to the edit path, with its pk 12 as category_id.
    edit.category = stored;
    edit.publicCategory = PublicItemCategoryModel{.pk = QStringLiteral("88"), .name = std::nullopt, .code = std::nullopt};
    ASSERT_TRUE(runTask(categories->upsertCategory(edit)));
    const std::vector<Json> sent = headersTo(kEditCategory);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value("category_id", ""), "12");
    EXPECT_FALSE(sent[0].contains("tax_product_code_id"));

    const std::optional<ItemCategoryModel> merged = storage->categoryBox()->get(BoxKey(QStringLiteral("12")));
    ASSERT_TRUE(merged);
    // Supplied fields win: the priority goes from 4 to 3 and the public category's key from 5 to
    // 88. The parent key 1 and the tax key 40 survive because the form leaves both null.
    EXPECT_EQ(merged->name, QStringLiteral("Ундаа"));
    EXPECT_EQ(merged->description, QStringLiteral("Хүйтэн ундаа"));
    EXPECT_EQ(merged->erembe, 3);
    EXPECT_EQ(merged->flag, QStringLiteral("10"));
    EXPECT_EQ(merged->parent, stored.parent);
    EXPECT_EQ(merged->taxProductCode, stored.taxProductCode);
    EXPECT_EQ(merged->publicInventoryCategory, (ValueMap{{QStringLiteral("key"), Value(QStringLiteral("88"))}}));
    EXPECT_EQ(merged->lastUpdatedDate, clock.now());

    // An empty tax code id clears the stored one.
    const GenericResponse cleared = runTask(categories->editCategory(Json{{"name", "Ундаа"}, {"tax_product_code_id", ""}}, QStringLiteral("12")));
    // A missing key and an empty id mean different things: the edit above left key 40 in place,
    // while the empty string removes it. The body goes to editCategory directly, so the empty
    // value is stated here and does not depend on the form.
    EXPECT_TRUE(cleared.success);
    EXPECT_FALSE(storage->categoryBox()->get(BoxKey(QStringLiteral("12")))->taxProductCode);
}

TEST_F(CategorySaveTest, ARefusalShowsBothToastsAndStoresNothing)
{
    struct Case {
        const char* name;
        fake::Reply reply;
        std::vector<QString> toasts;
    };
    // A refusal shows two toasts. Without a message each falls back to its own text, and the two
    // differ by the final full stop; with a message both repeat it.
    const Case cases[] = {
        {"no message body", fake::Reply::json(R"({"status_code":"error"})"), {QStringLiteral("Алдаа гарлаа"), QStringLiteral("Алдаа гарлаа.")}},
        {"a message body", refusedReply(QStringLiteral("Код давхцсан")), {QStringLiteral("Код давхцсан"), QStringLiteral("Код давхцсан")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer(QString::fromLatin1(kInsertCategory), c.reply);
        const auto categories = notifier();
        EXPECT_FALSE(runTask(categories->upsertCategory(drinks())));
        const std::vector<QString> shown = toastTexts();
        // Toasts from the case before may still be in the list, so the count is a minimum and the
        // last two are compared.
        ASSERT_GE(shown.size(), 2u);
        EXPECT_EQ(std::vector<QString>(shown.end() - 2, shown.end()), c.toasts);
        EXPECT_EQ(categories->state().categoryAddState, CategoryWidgetState::error);
        EXPECT_TRUE(storage->categoryBox()->isEmpty());
    }
}

} // namespace
