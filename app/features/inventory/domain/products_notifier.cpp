/*
 * Saves products, services and units on the back-office and copies what it accepted into the
 * till's local boxes. A product save checks its options, uploads new pictures, sends the body,
 * then hands the item's id to a mirror step that reads the record back and stores it. A unit save
 * builds its local record from the form's own values instead. Both run as coroutines: they hold
 * the notifier through a shared pointer, but touch the scope only after testing that it still
 * lives. The box is written before any cache is dropped or the refresh counter raised, so readers
 * woken by the counter find the new record.
 */
#include "features/inventory/domain/products_notifier.h"

#include "backend/catalogue/product_cache_service.h"
#include "backend/domain/product_service.h"
#include "backend/network/api_service.h"
#include "backend/network/read_back_write.h"
#include "backend/network/http_service.h"
#include "backend/settings/product_image_base.h"
#include "backend/settings/settings_keys.h"
#include "backend/state/sync_notifier.h"
#include "backend/storage/storage_service.h"
#include "features/sale/sale_feature.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "kit/overlay/toast_service.h"

#include <QVariantMap>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

// Texts shown in toasts, except the exception prefix, which goes to the log.
const QString kSaveFailed = QStringLiteral("Бараа бүртгэхэд алдаа гарлаа");
const QString kFailurePrefix = QStringLiteral("Алдаа: ");
const QString kExceptionLog = QStringLiteral("❌ Exception in upsertProduct: ");
/// What the manager reads when the back-office holds the record but this till could not
/// store it: the next sync brings it. The cause goes to the log only.
const QString kNotMirrored = QStringLiteral("Бүртгэл хадгалагдсан боловч энэ төхөөрөмжид шинэчлэгдсэнгүй. Дараагийн татан авалтаар шинэчлэгдэнэ.");
const QString kNotPrepared = QStringLiteral("Хадгалах мэдээлэл бүрэн биш байна");

// May give null, so callers test the result before showing a toast; a save does not depend on one.
std::shared_ptr<ToastService> productToasts()
{
    return getIt.find<ToastService>();
}

/// The text of a refused save: the message's body, its message, the reply's "message" or
/// "error", the first one present.
QString refusalText(const GenericResponse& reply)
{
    if (reply.msg && reply.msg->body)
        return *reply.msg->body;
    if (reply.msg && reply.msg->message)
        return *reply.msg->message;
    // A reply that is not a JSON object, or whose two keys give no text, ends at the general
    // failure text. With {"error": "x"} the first pass finds nothing and the second returns "x".
    for (const char* key : {"message", "error"}) {
        if (!reply.ret.is_object())
            break;
        const auto found = reply.ret.find(key);
        if (found != reply.ret.end())
            if (const std::optional<QString> text = Msg::asString(&*found))
                return *text;
    }
    return kSaveFailed;
}

/// The general failure before the back-office got the item: `detail` goes to the log, `shown`
/// (the manager's words) to the error toast.
bool failedBeforeSending(const QString& detail, const QString& shown = kNotPrepared)
{
    // Answers false itself, so a caller can log, show the toast and leave in one statement.
    logError(kExceptionLog + detail);
    if (const auto toasts = productToasts())
        toasts->showErrorToastMessage(kFailurePrefix + shown);
    return false;
}

/// Whether the item `itemId` at the back-office holds what `body` asked: every plain value
/// of the body that the stored record carries too is the same. Nothing when it cannot be read.
QCoro::Task<std::optional<bool>> holdsProduct(ProductService& products, QString itemId, Json body)
{
    // The record is taken from "data" when the reply has it, else the whole reply is the record.
    // Null, the third answer, keeps "could not be read" apart from "holds other values".
    auto reading = products.getProduct(itemId);
    const GenericResponse read = co_await reading;
    const auto data = read.ret.is_object() ? read.ret.find("data") : read.ret.end();
    const Json record = data != read.ret.end() ? *data : read.ret;
    if (!read.success || !record.is_object())
        co_return std::nullopt;
    // Keys the record lacks, and lists or maps on either side, are passed over, so they cannot
    // prove a mismatch. A sent 5 equals a stored 5.0, since JSON numbers compare by value, but a
    // stored text "5" differs and gives false.
    for (const auto& [key, value] : body.items()) {
        const auto held = record.find(key);
        if (held != record.end() && value.is_primitive() && held->is_primitive() && *held != value)
            co_return false;
    }
    co_return true;
}

// Joins the two category lists with the VAT-free ones first; mirror passes the result on to
// normalisedReadBack.
QList<PublicItemCategoryModel> vatFreeThenZero(const ProductService& products)
{
    QList<PublicItemCategoryModel> categories = products.vatFreePublicItemCategories();
    categories.append(products.vatZeroPublicItemCategories());
    return categories;
}

} // namespace

// The notifier keeps a reference to this scope, so its methods must not use the scope after it has
// ended.
const AutoDisposeProvider<ProductsNotifier> productsNotifierProvider(
    [](ProviderScope& scope) { return std::make_shared<ProductsNotifier>(scope); });

ProductsNotifier::ProductsNotifier(ProviderScope& scope, Services services)
    : Notifier(QList<ItemRef>{})
    , m_scope(scope)
    , m_services{getIt.require<ApiService>(std::move(services.api)), getIt.require<HttpService>(std::move(services.http)),
                 getIt.require<StorageService>(std::move(services.storage)),
                 getIt.require<ProductService>(std::move(services.products)), std::move(services.index)}
{
    // The index is optional, unlike the other four services: without it itemWithBarcode scans the
    // item list and mirror skips the rebuild.
    if (!m_services.index)
        m_services.index = getIt.find<ProductCacheService>();
}

ItemRef ProductsNotifier::itemWithBarcode(const QString& barcode) const
{
    // The index's first item under the folded barcode is the one sought when its own barcode
    // is the code as it stands: any item before it with that barcode is under that key too.
    if (const auto index = m_services.index ? m_services.index->snapshot() : nullptr) {
        // Null here is final: nothing is under the folded barcode, so no item can have the exact
        // one either. An item that got here by its folded or extra barcode does not answer the
        // question, and the full scan below decides.
        ItemRef first = index->firstByBarcode(barcode);
        if (!first || first->barcode == barcode)
            return first;
    }
    if (!m_services.products)
        return nullptr;
    // Compares the barcode exactly and returns the first match, so the order of items() decides
    // between duplicates.
    for (const ItemRef& item : m_services.products->items())
        if (item && item->barcode == barcode)
            return item;
    return nullptr;
}

// Runs in a fixed order: check the options, upload pictures, choose the unit, send, show the
// result, mirror. Until the back-office accepts the item each failure answers false; after that
// the answer is true whatever the mirror reports.
QCoro::Task<bool> ProductsNotifier::upsertProduct(ProductUpsert save)
{
    // A save runs to its end even when the screen that asked let go of the notifier; the
    // scope may end meanwhile (a sign-out), so it is used after a wait only while it lives.
    const std::shared_ptr<ProductsNotifier> self = weak_from_this().lock();
    const Alive session(&m_scope);
    // Only the services the save cannot do without are tested. A missing http service just leaves
    // new pictures out, and a missing index skips the rebuild.
    if (!m_services.api || !m_services.storage || !m_services.products)
        co_return failedBeforeSending(QStringLiteral("the catalogue services are not registered"));
    const Json& options = save.productData;
    if (!options.is_object())
        co_return failedBeforeSending(QStringLiteral("the product options are not a map"));

    // An absent or null "product" means a new item. A present one must be a map with a text "pk":
    // {"pk": 12} is refused here, because carrying on without the id would turn the edit into an
    // insert and create a second item.
    const auto product = options.find("product");
    const bool isEdit = product != options.end() && !product->is_null();
    QString editedId;
    if (isEdit) {
        const auto pk = product->is_object() ? product->find("pk") : product->end();
        if (!product->is_object() || pk == product->end() || !pk->is_string())
            co_return failedBeforeSending(QStringLiteral("the edited item's id is not a text"));
        editedId = QString::fromStdString(pk->get<std::string>());
    }

    // An absent or null list means no pictures; a value of another type stops the save before
    // anything is sent.
    Json imageList = Json::array();
    if (const auto images = options.find("imageList"); images != options.end() && !images->is_null()) {
        if (!images->is_array())
            co_return failedBeforeSending(QStringLiteral("imageList is not a list"));
        imageList = *images;
    }
    auto uploading = picturePaths(std::move(imageList));
    const QStringList paths = co_await uploading;

    // A product keeps the unit chosen in the form. A service gets its unit from the units stored
    // on this till, and when none fits the save stops before the item is sent.
    std::optional<QString> uomId = save.uomId;
    if (!save.isProduct) {
        const auto unit = serviceUnit(m_services.storage->safeValues(m_services.storage->uomBox(), QStringLiteral("uom")), save.uomId);
        if (!unit)
            co_return failedBeforeSending(QStringLiteral("no stored unit of the category \"unit\" for a service"),
                                          QStringLiteral("Ширхэгийн хэмжих нэгж бүртгэгдээгүй байна"));
        uomId = *unit;
    }

    // Built once and copied into both callbacks below, so the check after a lost reply compares
    // exactly the values that were sent.
    const Json body = productBody(save, uomId, paths);
    GenericResponse reply;
    bool foundDone = false;
    // Only an edit can be settled this way, as its id is known beforehand. An insert whose reply
    // is lost has no id to look up, so it is sent once and its reply taken as it is.
    if (isEdit) {
        // A lost reply of an edit is settled by reading the item: found with the sent values,
        // the edit is made.
        auto settling = settleWrite(
            QStringLiteral("editProduct ") + editedId, [api = m_services.api, editedId, body] { return api->editProduct(editedId, body); },
            [products = m_services.products, editedId, body] { return holdsProduct(*products, editedId, body); });
        SettledWrite settled = co_await settling;
        // Neither accepted nor refused: nothing is mirrored, and the manager gets a text of its
        // own instead of a refusal.
        if (settled.outcome == WriteOutcome::unknown) {
            if (const auto shown = productToasts())
                shown->showErrorToastMessage(writeOutcomeNotKnownText());
            co_return false;
        }
        foundDone = settled.foundDone;
        // The lost reply is replaced by a successful one holding just the edited pk, so the steps
        // below treat both cases alike.
        reply = settled.foundDone ? GenericResponse{.success = true, .ret = Json{{"pk", editedId.toStdString()}}} : std::move(settled.reply);
    } else {
        auto sending = m_services.api->addProduct(body);
        reply = co_await sending;
    }
    if (!reply.success) {
        if (const auto shown = productToasts())
            shown->showErrorToastMessage(refusalText(reply));
        co_return false;
    }
    if (const auto shown = productToasts())
        shown->showSuccessToastMessage(foundDone ? writeFoundDoneText()
                                                 : QStringLiteral("Бараа амжилттай ") +
                                                       (isEdit ? QStringLiteral("засагдлаа") : QStringLiteral("бүртгэгдлээ")));

    // The back-office holds the item now: whatever fails below leaves it there, so the save
    // answers true and the next sync brings the item (a second save would make a copy).
    const Result<QString, QString> id = replyItemId(reply.ret);
    Result<void, QString> mirrored = Result<void, QString>();
    // Three cases: an unreadable id counts as a failed mirror and brings the warning toast; an
    // empty id is logged and the save ends as done, since there is nothing to read back; any other
    // id is mirrored.
    if (!id) {
        mirrored = failure(id.error());
    } else if (id.value().isEmpty()) {
        logWarning(QStringLiteral("⚠️ Insert response missing pk"));
        co_return true;
    } else {
        // The scope's guard made before the first wait is handed on, so mirror can tell whether
        // the scope ended at any point of the save.
        auto mirroring = mirror(id.value(), save.wholesalePrice, save.wholesaleQty, session);
        mirrored = co_await mirroring;
    }
    if (!mirrored) {
        logError(kExceptionLog + mirrored.error());
        if (const auto shown = productToasts())
            shown->showWarningToastMessage(kFailurePrefix + kNotMirrored);
    }
    co_return true;
}

// "uom_id" is added last and only for an edit; an insert body has no such key. The JSON type keeps
// insertion order, so the order of these lines is the order sent.
Json ProductsNotifier::uomBody(const UomUpsert& save)
{
    Json body = Json::object();
    body["name"] = save.name.toStdString();
    body["description"] = save.description.toStdString();
    body["is_active"] = save.isActive;
    body["uom_category"] = save.category.toStdString();
    body["uom_type"] = save.type.toStdString();
    body["rounding"] = save.rounding;
    body["factor"] = save.factor;
    if (save.isEdit)
        body["uom_id"] = save.pk.value_or(QString()).toStdString();
    return body;
}

// An empty text and no value mean different things to the caller: the first is an accepted unit
// whose pk is unknown, the second a save that did not complete.
QCoro::Task<std::optional<QString>> ProductsNotifier::upsertUom(UomUpsert save)
{
    const std::shared_ptr<ProductsNotifier> self = weak_from_this().lock();
    const Alive session(&m_scope);
    // Serves failures on both sides of the request; `shown` tells them apart: kNotPrepared before
    // anything was sent, kNotMirrored once the back-office holds the unit.
    const auto failed = [](const QString& detail, const QString& shown) -> std::optional<QString> {
        logError(QStringLiteral("❌ [ProductsNotifier.upsertUom] Exception: ") + detail);
        if (const auto toasts = productToasts())
            toasts->showErrorToastMessage(kFailurePrefix + shown);
        return std::nullopt;
    };
    if (!m_services.api || !m_services.storage)
        co_return failed(QStringLiteral("the catalogue services are not registered"), kNotPrepared);

    const Json body = uomBody(save);
    const QString editedPk = save.pk.value_or(QString());
    auto sending = save.isEdit ? m_services.api->editUom(editedPk, body) : m_services.api->addUom(body);
    const GenericResponse reply = co_await sending;
    // The reply's own message is shown without the failure prefix, and the fixed text stands in
    // when it has none.
    if (!reply.success) {
        const QString message = reply.messageOr(QStringLiteral("Хэмжих нэгж бүртгэхэд алдаа гарлаа"));
        logError(QStringLiteral("❌ [ProductsNotifier.upsertUom] Server error: ") + message);
        if (const auto shown = productToasts())
            shown->showErrorToastMessage(message);
        co_return std::nullopt;
    }

    // "data"/"pk" wins when it is a non-empty text. For an insert, {"data": {}, "pk": "u7"} finds
    // nothing in "data" and falls back to "u7". For an edit the fallback is the pk that was
    // edited, and a top-level "pk" is not looked at.
    std::optional<QString> pk;
    if (const auto data = reply.ret.is_object() ? reply.ret.find("data") : reply.ret.end();
        data != reply.ret.end() && data->is_object())
        if (const auto found = data->find("pk"); found != data->end())
            pk = Msg::asString(&*found);
    if (!pk || pk->isEmpty()) {
        if (save.isEdit) {
            pk = editedPk;
        } else if (const auto found = reply.ret.is_object() ? reply.ret.find("pk") : reply.ret.end(); found != reply.ret.end()) {
            pk = Msg::asString(&*found);
        }
    }
    const QString saved = pk.value_or(QString());
    // A unit under the empty key would take the place of another one stored there.
    if (saved.isEmpty()) {
        logWarning(QStringLiteral("⚠️ [ProductsNotifier.upsertUom] the reply names no unit: ") +
                   QString::fromStdString(reply.ret.dump()));
    } else {
        // Filled from the form's values, not from the reply, so no second request is needed.
        UomModel unit;
        unit.pk = saved;
        unit.name = save.name;
        unit.description = save.description;
        unit.isActive = save.isActive;
        unit.factor = save.factor;
        unit.rounding = save.rounding;
        // Only the key is known here, so the label is left blank. The unit form needs just the
        // key: it looks it up in its own label lists.
        unit.uomCategory = ValueMap{{QStringLiteral("key"), Value(save.category)}, {QStringLiteral("value"), Value(QString())}};
        unit.uomType = ValueMap{{QStringLiteral("key"), Value(save.type)}, {QStringLiteral("value"), Value(QString())}};
        // A closed box or a failed write leaves at once, so the counter is not raised for a unit
        // this till does not hold.
        const std::shared_ptr<Box<UomModel>> box = m_services.storage->uomBox();
        if (!box)
            co_return failed(QStringLiteral("the box uom is not open"), kNotMirrored);
        if (const StoreStatus stored = box->put(BoxKey(saved), unit); !stored)
            co_return failed(stored.error().message, kNotMirrored);
    }
    // The scope may have ended while the request was out, and m_scope is a plain reference, so the
    // guard must be tested first.
    if (session)
        m_scope.read(libraryRefreshProvider).increment();
    if (const auto shown = productToasts())
        shown->showSuccessToastMessage(QStringLiteral("Хэмжих нэгж амжилттай бүртгэгдлээ"));
    co_return saved;
}

// Handles the entries one after another, so the paths keep the order of the list. With a kept
// a.jpg, a new picture whose upload fails and a kept c.jpg, the result is a.jpg, c.jpg. The
// storage service must be set; upsertProduct has tested it.
QCoro::Task<QStringList> ProductsNotifier::picturePaths(Json imageList)
{
    const Alive alive(this);
    // A missing setting becomes an empty branch, which blocks uploads below but still lets kept
    // pictures through.
    const std::optional<Value> brc = HiveManager::getKeyValue(m_services.storage->configBox(), BoxKey(SettingsKey::brcCode));
    const QString branch = brc ? brc->toString() : QString();
    QStringList paths;
    for (const Json& entry : imageList) {
        const ImageListEntry read = readImageListEntry(entry);
        if (const auto* kept = std::get_if<KeptImage>(&read)) {
            paths.append(kept->path);
            continue;
        }
        const auto* picked = std::get_if<NewImage>(&read);
        if (!picked)
            continue;
        // Pictures go into the branch's own folder of the image store, never a shared one.
        if (branch.isEmpty() || !m_services.http) {
            logWarning(QStringLiteral("[Inventory] no branch code is stored: the picture %1 is not uploaded").arg(picked->fileName));
            continue;
        }
        // One picture per request, so a failed upload costs only that picture and the first
        // returned path belongs to it.
        QVariantMap fields;
        fields.insert(QStringLiteral("brc"), branch);
        fields.insert(QStringLiteral("filenames"), picked->fileName);
        fields.insert(QStringLiteral("datas"), QStringList{picked->localPath});
        auto uploading = m_services.http->uploadFile(fields);
        const QStringList stored = co_await uploading;
        // The next round reads m_services again, which must not happen once the notifier is gone.
        if (!alive)
            co_return {};
        if (!stored.isEmpty())
            paths.append(stored.first());
    }
    co_return paths;
}

// Needs a non-empty id and the product and storage services, all tested by the caller. A failed or
// malformed read-back is only logged and counts as success; an unreadable model, a closed box or a
// failed write returns an error, which the caller turns into a warning toast.
QCoro::Task<Result<void, QString>> ProductsNotifier::mirror(QString itemId, double wholesalePrice, double wholesaleQty,
                                                            Alive session)
{
    const Alive alive(this);
    auto reading = m_services.products->getProduct(itemId);
    const GenericResponse readBack = co_await reading;
    if (!alive)
        co_return {};
    if (!readBack.success) {
        logWarning(QStringLiteral("⚠️ Failed to fetch product after save"));
        co_return Result<void, QString>();
    }
    // As in holdsProduct, the record is "data" when present, else the reply itself.
    const auto data = readBack.ret.is_object() ? readBack.ret.find("data") : readBack.ret.end();
    const Json record = data != readBack.ret.end() ? *data : readBack.ret;
    if (!record.is_object()) {
        logWarning(QStringLiteral("⚠️ Unexpected product format"));
        co_return Result<void, QString>();
    }

    // The form's wholesale price and quantity and the VAT categories go in beside the record, and
    // the item is parsed from the normalised result, not from the raw reply.
    const Json normalised = normalisedReadBack(record, wholesalePrice, wholesaleQty, m_services.products->hasVatPublicItemCategories(),
                                               vatFreeThenZero(*m_services.products));
    Result<ItemModel, JsonReadError> read = ItemModel::fromJson(normalised);
    if (!read)
        co_return failure(read.error().message);
    ItemModel item = std::move(read).value();
    // The pk becomes the box key below, so a record without one takes the id it was read by;
    // otherwise it would be stored under an empty key.
    if (!item.pk || item.pk->isEmpty())
        item.pk = itemId;
    // A picture path that fails the check does not stop the mirror: the base is not applied, the
    // path is logged and the item is stored all the same.
    if (const std::optional<QString> shown = item.imagePathUnder(QString())) {
        if (isRelativeStorePath(*shown))
            item.setImagePath(productImageBase());
        else
            logWarning(QStringLiteral("[Inventory] the picture path of item %1 is not a path of the image store: %2").arg(*item.pk, *shown));
    }

    const std::shared_ptr<Box<ItemModel>> box = m_services.storage->productBox();
    if (!box)
        co_return failure(QStringLiteral("the box ITEMS is not open"));
    // The stock is the till's own figure (a sale or a purchase here moves it): a read-back
    // without one keeps the stored figure, as a sync does, instead of wiping it.
    if (!item.totalQty)
        if (const ItemModel* stored = box->find(BoxKey(*item.pk)))
            item.totalQty = stored->totalQty;
    // The write comes before the rebuild, the cache drop and the counter; a failure here leaves
    // all three undone.
    if (const StoreStatus stored = box->put(BoxKey(*item.pk), item); !stored)
        co_return failure(stored.error().message);

    // The index takes the write by itself; the lists below read it once it shows it.
    if (m_services.index) {
        // Waiting here keeps the order: the sale cache is dropped and the counter raised only when
        // the rebuild has finished, so lists that refresh do not read the old index.
        auto settling = m_services.index->rebuild();
        co_await settling;
        if (!alive)
            co_return {};
    }
    // The sale service may be absent, and then there is no cache to drop. This comes before the
    // counter, so a screen that reacts to it does not get the old cached items.
    if (const auto sale = getIt.find<SaleService>())
        sale->invalidateItemCache();
    if (session)
        m_scope.read(libraryRefreshProvider).increment();
    co_return Result<void, QString>();
}

} // namespace zarv
