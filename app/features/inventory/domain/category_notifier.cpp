/*
 * Saves inventory categories on the server, mirrors them in the local category box and publishes
 * the sorted list as state. upsertCategory sets the loading state, builds one request body and
 * passes it to addCategory or editCategory. After a successful reply these write the record to the
 * box and reload, so the published list comes from the box and not from the reply. The save ends
 * in the finished or the error state.
 */
#include "features/inventory/domain/category_notifier.h"

#include "backend/network/api_service.h"
#include "backend/network/read_back_write.h"
#include "backend/state/sync_notifier.h"
#include "backend/storage/storage_service.h"
#include "features/restaurant/restaurant_feature.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "kit/overlay/toast_service.h"
#include "utilities/clock.h"

#include <algorithm>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

std::shared_ptr<ToastService> categoryToasts()
{
    return getIt.find<ToastService>();
}

void toastError(const GenericResponse& reply, const QString& fallback)
{
    // The toast service is optional; without it the message is dropped and the save goes on.
    if (const auto shown = categoryToasts())
        shown->showErrorToastMessage(reply.messageOr(fallback));
}

/// The body's value under `key` when it holds one that is not null.
const Json* bodyValue(const Json& body, const char* key)
{
    // The returned pointer leads into body, so it may be used only while that object lives and is
    // not changed.
    const auto found = body.find(key);
    return found == body.end() || found->is_null() ? nullptr : &*found;
}

/// The text form of a value: a text as it is, a number as its digits; none for null.
std::optional<QString> jsonText(const Json* value)
{
    return Msg::asString(value);
}

std::optional<QString> bodyText(const Json& body, const char* key)
{
    return jsonText(bodyValue(body, key));
}

std::optional<bool> bodyFlag(const Json& body, const char* key)
{
    const Json* value = bodyValue(body, key);
    // A value of another type, such as the text "true", reads as absent and not as false.
    return value && value->is_boolean() ? std::optional<bool>(value->get<bool>()) : std::nullopt;
}

std::optional<qint64> bodyInteger(const Json& body, const char* key)
{
    const Json* value = bodyValue(body, key);
    // Fractions pass the number test and are cut off: 2.7 becomes 2.
    return value && value->is_number() ? std::optional<qint64>(value->get<qint64>()) : std::nullopt;
}

QString replyText(const GenericResponse& reply)
{
    return QString::fromStdString(reply.toJson().dump());
}

} // namespace

QString toString(CategoryWidgetState state)
{
    switch (state) {
    case CategoryWidgetState::idle:
        return QStringLiteral("CategoryWidgetState.idle");
    case CategoryWidgetState::loading:
        return QStringLiteral("CategoryWidgetState.loading");
    case CategoryWidgetState::finished:
        return QStringLiteral("CategoryWidgetState.finished");
    case CategoryWidgetState::error:
        return QStringLiteral("CategoryWidgetState.error");
    }
    return QStringLiteral("CategoryWidgetState.idle");
}

namespace inventory {

const NotifierProvider<CategoryNotifier> categoryNotifierProvider(
    [](ProviderScope&) { return std::make_shared<CategoryNotifier>(); });

CategoryNotifier::CategoryNotifier(std::shared_ptr<StorageService> storage, std::shared_ptr<ApiService> api)
    : Notifier(CategoryState{})
    , m_storage(getIt.require<StorageService>(std::move(storage)))
    , m_api(getIt.require<ApiService>(std::move(api)))
{
    // Fills the list during construction, so the first reader of the state already sees the stored
    // categories.
    loadCategories();
}

CategoryNotifier::Json CategoryNotifier::categoryBody(const CategoryUpsert& save)
{
    Json body = Json::object();
    body["name"] = save.name.toStdString();
    body["code"] = save.code.toStdString();
    body["item_type"] = save.isProduct ? "product" : "service";
    body["vat_type"] = save.vatType.toStdString();
    body["is_capital_taxable"] = save.isCapitalTaxable;
    // A reference that was not chosen is left out of the body instead of being sent as null.
    // editCategory relies on the difference between an absent key and a null one when it merges.
    if (save.publicCategory && save.publicCategory->pk)
        body["public_inventory_category_id"] = save.publicCategory->pk->toStdString();
    if (save.taxProductCode && save.taxProductCode->pk)
        body["tax_product_code_id"] = save.taxProductCode->pk->toStdString();
    body["erembe"] = save.priority;
    if (save.parent && save.parent->pk)
        body["parent_id"] = save.parent->pk->toStdString();
    return body;
}

QCoro::Task<bool> CategoryNotifier::upsertCategory(CategoryUpsert save)
{
    // The coroutine holds a strong reference to its notifier, so the members it uses after an
    // await still exist if every other owner has let go.
    const auto self = weak_from_this().lock();
    changeProductAddState(CategoryWidgetState::loading);
    const Json body = categoryBody(save);
    const bool isEdit = save.category.has_value();
    auto saving = isEdit ? editCategory(body, save.category->pk.value_or(QString())) : addCategory(body);
    const GenericResponse reply = co_await saving;
    if (!reply.success) {
        toastError(reply, QStringLiteral("Алдаа гарлаа."));
        changeProductAddState(CategoryWidgetState::error);
        co_return false;
    }
    // The restaurant data is read again before the finished state is set, so listeners to that
    // state act on reloaded data. Without the service the step is skipped.
    if (const auto restaurant = getIt.find<RestaurantService>()) {
        auto reloading = restaurant->loadFromDatabase();
        co_await reloading;
    }
    changeProductAddState(CategoryWidgetState::finished);
    // Needed for the successes that return before their own reload: an added category whose reply
    // has no pk, or an edited one that is not stored locally.
    loadCategories();
    co_return true;
}

QCoro::Task<GenericResponse> CategoryNotifier::addCategory(Json body)
{
    const auto self = weak_from_this().lock();
    // A lost reply is settled by the category list of the sync: the category of the sent code
    // (or, without one, name) with the sent values is the one this insert made.
    const bool byCode = !bodyText(body, "code").value_or(QString()).isEmpty();
    const QString identity = bodyText(body, byCode ? "code" : "name").value_or(QString());
    // Shared between this coroutine and the look-up callback, which may run while the coroutine is
    // suspended. It is read only when the write was settled by finding the record.
    const auto found = std::make_shared<Json>();
    // The callbacks hold copies of the api pointer and the body and do not capture this, so they
    // do not depend on the notifier or on this function's variables.
    auto settling = settleWrite(
        QStringLiteral("addCategory ") + identity, [api = m_api, body] { return api->addCategory(body); },
        [body, byCode, found] {
            return lookUpSyncedRecord(QStringLiteral("category"), body, {byCode ? "code" : "name"}, {"name", "code", "vat_type", "parent_id"}, found);
        });
    SettledWrite settled = co_await settling;
    // The save's caller shows the refusal's text.
    if (settled.outcome == WriteOutcome::unknown)
        co_return GenericResponse{.msg = Msg{.body = writeOutcomeNotKnownText()}};
    // A write settled by the look-up gets a reply built from the found record's pk, so the code
    // below handles it like a normal success. A record without a pk gives an empty text and ends
    // at the warning.
    const GenericResponse reply =
        settled.foundDone ? GenericResponse{.success = true, .ret = Json{{"pk", found->value("pk", Json(""))}}} : std::move(settled.reply);
    if (!reply.success) {
        toastError(reply, QStringLiteral("Алдаа гарлаа"));
        co_return reply;
    }
    if (const auto shown = categoryToasts())
        shown->showSuccessToastMessage(settled.foundDone ? writeFoundDoneText() : reply.messageOr(QString()));

    // The pk is looked for in "data" first and then at the top level: {"data": {"pk": "7"}} and
    // {"pk": "7"} both give "7". The reply built above has the second form.
    std::optional<QString> pk;
    if (const auto data = reply.ret.find("data"); data != reply.ret.end() && data->is_object())
        pk = jsonText(bodyValue(*data, "pk"));
    if (!pk || pk->isEmpty())
        pk = jsonText(bodyValue(reply.ret, "pk"));
    // Without a pk there is no key for the box. The server has accepted the category, so the
    // successful reply is still returned and only the local copy is left out.
    if (!pk || pk->isEmpty()) {
        logWarning(QStringLiteral("⚠️ [Category] addCategory response missing pk: ") + replyText(reply));
        co_return reply;
    }

    // The local record is made from the values that were sent; the reply contributes only the pk.
    ItemCategoryModel category;
    category.pk = *pk;
    category.flag = QStringLiteral("10");
    category.name = bodyText(body, "name");
    category.code = bodyText(body, "code");
    category.itemType = bodyText(body, "item_type");
    category.vatType = bodyText(body, "vat_type");
    category.isCapitalTaxable = bodyFlag(body, "is_capital_taxable");
    category.erembe = bodyInteger(body, "erembe");
    if (const Json* parent = bodyValue(body, "parent_id"))
        category.parentId = Value::fromJson(*parent);
    category.publicInventoryCategory = publicReference(body.value("public_inventory_category_id", Json()));
    // Stored as a map with the id under "key" alone, while publicReference also adds code and name
    // when it finds the entry.
    if (const std::optional<QString> tax = bodyText(body, "tax_product_code_id"); tax && !tax->isEmpty())
        category.taxProductCode = ValueMap{{QStringLiteral("key"), Value(*tax)}};
    category.lastUpdatedDate = Clock::instance().now();

    const std::shared_ptr<Box<ItemCategoryModel>> box = m_storage->categoryBox();
    // A missing box is turned into the same kind of error as a failed put, so one check covers
    // both. The error is only logged, because the server already holds the category.
    const StoreStatus stored = box ? box->put(BoxKey(*pk), category) : StoreStatus(StoreError{StoreErrorKind::boxClosed, QStringLiteral("the box CATEGORY is not open"), std::nullopt});
    if (!stored)
        logError(QStringLiteral("⚠️ [Category] Failed to save category locally: ") + stored.error().message);
    loadCategories();
    co_return reply;
}

QCoro::Task<GenericResponse> CategoryNotifier::editCategory(Json body, QString pk)
{
    const auto self = weak_from_this().lock();
    auto sending = m_api->editCategory(pk, body);
    const GenericResponse reply = co_await sending;
    if (!reply.success) {
        toastError(reply, QStringLiteral("Алдаа гарлаа"));
        co_return reply;
    }
    if (const auto shown = categoryToasts())
        shown->showSuccessToastMessage(reply.messageOr(QString()));

    const std::shared_ptr<Box<ItemCategoryModel>> box = m_storage->categoryBox();
    // A missing box gives no record either, so past the check below the box is known to exist and
    // the later put needs no test of its own.
    std::optional<ItemCategoryModel> stored = box ? box->get(BoxKey(pk)) : std::nullopt;
    if (!stored) {
        logWarning(QStringLiteral("⚠️ [Category] editCategory: category %1 is not stored locally").arg(pk));
        co_return reply;
    }

    // The merge starts from the stored record, so fields that the request does not carry keep
    // their values.
    ItemCategoryModel merged = *stored;
    // Overwrites a field only when the body holds a value that is not null. categoryBody sends no
    // "description", for example, so the stored one survives.
    const auto keep = [&body](std::optional<QString>& field, const char* key) {
        if (std::optional<QString> value = bodyText(body, key))
            field = std::move(value);
    };
    keep(merged.name, "name");
    keep(merged.code, "code");
    keep(merged.description, "description");
    keep(merged.itemType, "item_type");
    keep(merged.vatType, "vat_type");
    if (const std::optional<bool> taxable = bodyFlag(body, "is_capital_taxable"))
        merged.isCapitalTaxable = taxable;
    if (const Json* parent = bodyValue(body, "parent_id"))
        merged.parentId = Value::fromJson(*parent);
    if (const std::optional<qint64> erembe = bodyInteger(body, "erembe"))
        merged.erembe = erembe;
    // The test is for the key and not for a value: an absent key keeps the stored reference, while
    // a null or empty id clears it. The tax code below follows the same rule.
    if (body.contains("public_inventory_category_id"))
        merged.publicInventoryCategory = publicReference(body["public_inventory_category_id"]);
    if (body.contains("tax_product_code_id")) {
        const std::optional<QString> tax = bodyText(body, "tax_product_code_id");
        if (tax && !tax->isEmpty())
            merged.taxProductCode = ValueMap{{QStringLiteral("key"), Value(*tax)}};
        else
            merged.taxProductCode = std::nullopt;
    }
    merged.lastUpdatedDate = Clock::instance().now();

    if (const StoreStatus put = box->put(BoxKey(pk), merged); !put)
        logError(QStringLiteral("⚠️ [Category] Failed to update category locally: ") + put.error().message);
    loadCategories();
    co_return reply;
}

std::optional<ValueMap> CategoryNotifier::publicReference(const Json& id) const
{
    const std::optional<QString> key = jsonText(id.is_null() ? nullptr : &id);
    // A null or empty id means no reference at all, as opposed to an id that is merely not found.
    if (!key || key->isEmpty())
        return std::nullopt;
    // The lists are searched in the order has_vat, vat_free, vat_zero, and the first entry with
    // the pk supplies the code and name.
    QList<PublicItemCategoryModel> all = m_storage->safeValues(m_storage->hasVatPublicCategoryBox(), QStringLiteral("has_vat_public_category"));
    all.append(m_storage->safeValues(m_storage->vatFreePublicCategoryBox(), QStringLiteral("vat_free_public_category")));
    all.append(m_storage->safeValues(m_storage->vatZeroPublicCategoryBox(), QStringLiteral("vat_zero_public_category")));
    for (const PublicItemCategoryModel& entry : all) {
        if (entry.pk != key)
            continue;
        if (entry.pk->isEmpty())
            break;
        const auto text = [](const std::optional<QString>& value) { return value ? Value(*value) : Value(); };
        return ValueMap{{QStringLiteral("key"), Value(*entry.pk)},
                        {QStringLiteral("code"), text(entry.code)},
                        {QStringLiteral("name"), text(entry.name)}};
    }
    // An id found in none of the lists is kept as a bare key, so the reference is not lost while
    // the lists lack its entry.
    return ValueMap{{QStringLiteral("key"), Value(*key)}};
}

QList<ItemCategoryModel> CategoryNotifier::parentCategories() const
{
    return topLevelCategories(state().categories);
}

void CategoryNotifier::changeProductAddState(CategoryWidgetState next)
{
    // Changes a copy of the whole state, so the category list is carried over when only the
    // progress of a save changes.
    CategoryState changed = state();
    changed.categoryAddState = next;
    setState(changed);
}

void CategoryNotifier::sort(QList<ItemCategoryModel>& categories)
{
    // Read once for the whole sort. Entries without a date then compare as equal; a fresh reading
    // at each comparison could give contradictory answers, which std::stable_sort does not allow.
    const DateTime now = Clock::instance().now();
    std::stable_sort(categories.begin(), categories.end(), [&now](const ItemCategoryModel& a, const ItemCategoryModel& b) {
        // Lower ranks come first and a missing one counts as 99, so 0, 5 and none sort in that
        // order. Equal ranks put the latest update first, and equal dates fall back to the pk
        // compared as text, where "10" precedes "9".
        const qint64 rankA = a.erembe.value_or(99);
        const qint64 rankB = b.erembe.value_or(99);
        if (rankA != rankB)
            return rankA < rankB;
        const DateTime updatedA = a.lastUpdatedDate.value_or(now);
        const DateTime updatedB = b.lastUpdatedDate.value_or(now);
        if (updatedA != updatedB)
            return updatedA > updatedB;
        return a.pk.value_or(QString()) < b.pk.value_or(QString());
    });
}

void CategoryNotifier::loadCategories()
{
    QList<ItemCategoryModel> categories = m_storage ? m_storage->safeValues(m_storage->categoryBox(), QStringLiteral("CATEGORY"))
                                                    : QList<ItemCategoryModel>{};
    sort(categories);
    // Starts from the current state so that categoryAddState is kept; a reload in the middle of a
    // save must not reset its progress.
    CategoryState next = state();
    next.categories = std::move(categories);
    setState(next);
}

} // namespace inventory

} // namespace zarv
