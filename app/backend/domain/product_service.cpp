/*
 * Serves catalogue reads from local data and refreshes the three public category boxes from the
 * back-office. Item lists, searches and pages ask builtIndex first and fall back to scanning the
 * stored items, so the same call can change its source once the index has been built.
 * searchCatalogue decides whether the full item list is needed and leaves the matching to
 * searchItems. init and loadPublicCategoriesAfterAuth both run loadPublicCategories, which asks
 * for one VAT type at a time and stores it before asking for the next. The product form's look-ups
 * bypass the stored items and post straight to the server.
 */
#include "backend/domain/product_service.h"

#include "backend/catalogue/product_cache_service.h"
#include "backend/domain/store_replace.h"
#include "backend/domain/user_service.h"
#include "backend/network/api_request_body.h"
#include "backend/network/api_service.h"
#include "backend/network/http_service.h"
#include "backend/settings/settings_keys.h"
#include "backend/storage/storage_service.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;
using CategoryBox = std::shared_ptr<Box<PublicItemCategoryModel>>;

/// One VAT type of the public categories: its name at the back-office and its box.
struct VatType {
    const char* name;
    // A pointer to the storage getter rather than to a box, so the box is asked for at each use
    // and one loop can serve the three types.
    CategoryBox (StorageService::*box)() const;
};

// The table order is the request order: an error at one type leaves the types above it refreshed
// and those below it untouched.
constexpr VatType kVatTypes[] = {
    {"has_vat", &StorageService::hasVatPublicCategoryBox},
    {"vat_free", &StorageService::vatFreePublicCategoryBox},
    {"vat_zero", &StorageService::vatZeroPublicCategoryBox},
};

// Only chooses which log lines a type gets; it has no effect on what is stored.
bool isHasVat(const VatType& type)
{
    return qstrcmp(type.name, "has_vat") == 0;
}

QString loadKindName(bool incremental)
{
    return incremental ? QStringLiteral("incremental") : QStringLiteral("full");
}

/// The text of a stored value: a text as it is, anything else but null in its text form.
std::optional<QString> textOf(const std::optional<Value>& value)
{
    // Absent and stored null become the same empty result, so callers need a single test.
    if (!value || value->isNull())
        return std::nullopt;
    if (value->kind() == ValueKind::text)
        return value->toText();
    return value->toString();
}

// `q` must already be lower-cased, since only `text` is lowered here. An absent text does not
// match, while an empty `q` matches any present text.
bool containsLower(const std::optional<QString>& text, const QString& q)
{
    return text && text->toLower().contains(q);
}

// Matches by substring, trying the item's barcode list first, then its single barcode, then its
// code: the query "12345678" finds a stored "0012345678".
bool barcodeMatches(const ItemModel& item, const QString& q)
{
    if (item.barcodes) {
        for (const ValueMap& entry : *item.barcodes) {
            // An entry without this key is passed over. textOf lets a barcode stored as a number
            // be compared by its digits.
            const Value* barcode = entry.find(QStringLiteral("barcode"));
            if (barcode && containsLower(textOf(*barcode), q))
                return true;
        }
    }
    return containsLower(item.barcode, q) || containsLower(item.code, q);
}

// With an empty `q` this passes items that have a code or a name and drops those with neither.
bool textMatches(const ItemModel& item, const QString& q)
{
    return containsLower(item.code, q) || containsLower(item.name, q);
}

// Keeps the source order and shares the same item objects. Null references are dropped before the
// predicate runs, so predicates may take a plain reference.
template<typename Matches>
QList<ItemRef> filtered(const QList<ItemRef>& source, Matches&& matches)
{
    QList<ItemRef> result;
    for (const ItemRef& item : source) {
        if (item && matches(*item))
            result.append(item);
    }
    return result;
}

// Counts ASCII digits only and skips everything between them: "ab-1234 5678" gives "12345678",
// which has 8 digits and so makes the query a barcode one.
QString digitsOf(const QString& text)
{
    QString digits;
    for (QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    return digits;
}

// For log lines; anything that is not an object gives "[]".
QString keysOf(const Json& map)
{
    QStringList keys;
    if (map.is_object()) {
        for (auto it = map.begin(); it != map.end(); ++it)
            keys.append(QString::fromStdString(it.key()));
    }
    return QLatin1Char('[') + keys.join(QStringLiteral(", ")) + QLatin1Char(']');
}

/// The categories of one list of the reply, each under its pk. A record without a pk has
/// no key to live under and is left out (with a warning); a record that cannot be read
/// stops the load.
Result<std::vector<std::pair<BoxKey, PublicItemCategoryModel>>, QString> categoryEntries(const Json& list, const char* type)
{
    std::vector<std::pair<BoxKey, PublicItemCategoryModel>> entries;
    for (const Json& element : list) {
        Result<PublicItemCategoryModel, JsonReadError> read = PublicItemCategoryModel::fromJson(element);
        // One unreadable record rejects the whole list. A full load deletes the keys missing from
        // its list, so a partly read list would remove categories that still exist.
        if (!read)
            return failure(read.error().message);
        const PublicItemCategoryModel& category = read.value();
        if (!category.pk) {
            logWarning(QStringLiteral("   ⚠️ %1 category without pk left out").arg(QLatin1String(type)));
            continue;
        }
        entries.emplace_back(BoxKey(*category.pk), category);
    }
    return entries;
}

// A reply without a message and a message without a body both give an empty text.
QString messageBody(const GenericResponse& reply)
{
    if (!reply.msg)
        return QString();
    return reply.msg->body.value_or(QString());
}

void logFailedLoad(const ProductService::LoadError& error)
{
    logError(QStringLiteral("❌ [ProductService] Failed to load public categories: ") + error.message);
    logError(QStringLiteral("   Stack trace: ") + error.trace);
}

} // namespace

// The index alone is not required here: it may be registered after this service, and index() looks
// for it later.
ProductService::ProductService(std::shared_ptr<StorageService> storage, std::shared_ptr<HttpService> http,
                               std::shared_ptr<ApiService> api, std::shared_ptr<UserService> users,
                               std::shared_ptr<ProductCacheService> index)
    : m_storage(getIt.require<StorageService>(std::move(storage)))
    , m_http(getIt.require<HttpService>(std::move(http)))
    , m_api(getIt.require<ApiService>(std::move(api)))
    , m_users(getIt.require<UserService>(std::move(users)))
    , m_index(std::move(index))
{
}

// ---- Start and public categories -------------------------------------------------------

QCoro::Task<> ProductService::init()
{
    if (m_initialized)
        co_return;
    if (!m_users || !m_users->currentUser()) {
        // Being signed out counts as done, so later init calls return at once and the categories
        // then come through loadPublicCategoriesAfterAuth.
        m_initialized = true;
        co_return;
    }
    auto loading = loadPublicCategories();
    const Result<void, LoadError> loaded = co_await loading;
    if (!loaded) {
        logError(QStringLiteral("❌ [ProductService] Initialization failed: ") + loaded.error().message);
        logError(QStringLiteral("   Stack trace: ") + loaded.error().trace);
        // Leaves the flag unset on purpose of the retry: the next init runs the load again.
        co_return;
    }
    m_initialized = true;
}

// Neither reads nor sets the initialised flag, so each call with a signed-in user loads again.
QCoro::Task<> ProductService::loadPublicCategoriesAfterAuth()
{
    if (!m_users || !m_users->currentUser()) {
        logWarning(QStringLiteral("⚠️  [ProductService] Cannot load categories - user not authenticated"));
        co_return;
    }
    auto loading = loadPublicCategories();
    const Result<void, LoadError> loaded = co_await loading;
    if (!loaded)
        logFailedLoad(loaded.error());
}

// Success means that no record failed to read and no write failed, not that each type was
// refreshed: a failed reply or one without a list skips its type and keeps what its box held.
QCoro::Task<Result<void, ProductService::LoadError>> ProductService::loadPublicCategories()
{
    std::optional<QString> ldd = textOf(HiveManager::getKeyValue(m_storage->configBox(), BoxKey(SettingsKey::lastDateTime)));
    // A blank stored date counts as no date, which makes the load a full one.
    if (ldd && ldd->trimmed().isEmpty())
        ldd.reset();
    // Changes since a date would leave empty boxes without their older categories, so the date is
    // dropped when all three boxes are missing or empty. One filled box is enough to keep it.
    const bool allEmpty = std::all_of(std::begin(kVatTypes), std::end(kVatTypes), [this](const VatType& type) {
        // The outer parentheses are needed because a call binds tighter than `.*`.
        const CategoryBox box = ((*m_storage).*type.box)();
        return !box || box->isEmpty();
    });
    if (allEmpty)
        ldd.reset();
    // Decided once, before the loop. On a first load the has_vat box is filled in the first round,
    // yet the other two types must still run as full loads.
    const bool incremental = ldd.has_value();

    for (const VatType& type : kVatTypes) {
        const QString typeName = QLatin1String(type.name);
        auto asking = m_api->getInventorItemCategoryList(typeName, ldd);
        const GenericResponse reply = co_await asking;
        if (!reply.success) {
            if (isHasVat(type)) {
                logError(QStringLiteral("   ❌ has_vat API failed - success: false, msg: ") + messageBody(reply));
            }
            continue;
        }
        // The order of the tests matters: `at` throws on a missing key, so it may run only after
        // `contains` has confirmed it.
        const bool hasList = reply.ret.is_object() && reply.ret.contains("data") && reply.ret.at("data").is_array();
        if (!hasList) {
            // An incremental reply without a list is passed over silently; only a full load warns
            // about it.
            if (!incremental && isHasVat(type)) {
                logWarning(QStringLiteral("   ⚠️ has_vat response has no data array or not a List"));
                logWarning(QStringLiteral("   ⚠️ ret keys: ") + keysOf(reply.ret));
            } else if (!incremental) {
                logWarning(QStringLiteral("   ⚠️ %1 response has no data array").arg(typeName));
            }
            continue;
        }

        auto entries = categoryEntries(reply.ret.at("data"), type.name);
        if (!entries) {
            const LoadError error{entries.error(), QStringLiteral("ProductService::loadPublicCategories reading ") + typeName};
            logFailedLoad(error);
            co_return failure(error);
        }
        // Taken from the reply because the entries are moved into the store below. It includes
        // records left out for want of a pk: 10 received with one such record logs 10 and stores
        // 9.
        const qsizetype count = qsizetype(reply.ret.at("data").size());
        // Fetched after the wait for the reply, since the box may have been closed in the
        // meantime.
        const CategoryBox box = ((*m_storage).*type.box)();
        // An incremental list is merged, a full one replaces. With A and B stored and B and C
        // received, the merge ends with A, B, C and the replacement with B, C.
        StoreStatus stored;
        if (!box)
            stored = StoreError{StoreErrorKind::boxClosed, typeName + QStringLiteral(" category box is not open"), std::nullopt};
        else if (incremental)
            stored = box->putMany(std::move(entries).value());
        else
            stored = replaceEntries(*box, std::move(entries).value());
        if (!stored) {
            const LoadError error{stored.error().message, QStringLiteral("ProductService::loadPublicCategories storing ") + typeName};
            logFailedLoad(error);
            co_return failure(error);
        }
        logInfo(QStringLiteral("   ✅ Loaded %1 %2 categories (%3)").arg(count).arg(typeName, loadKindName(incremental)));
    }
    logInfo(QStringLiteral("✅ [ProductService] Public categories loaded successfully"));
    co_return Result<void, LoadError>{};
}

QList<PublicItemCategoryModel> ProductService::hasVatPublicItemCategories() const
{
    return m_storage->safeValues(m_storage->hasVatPublicCategoryBox(), QStringLiteral("hasVatPublicCategoryBox"));
}

QList<PublicItemCategoryModel> ProductService::vatFreePublicItemCategories() const
{
    return m_storage->safeValues(m_storage->vatFreePublicCategoryBox(), QStringLiteral("vatFreePublicCategoryBox"));
}

QList<PublicItemCategoryModel> ProductService::vatZeroPublicItemCategories() const
{
    return m_storage->safeValues(m_storage->vatZeroPublicCategoryBox(), QStringLiteral("vatZeroPublicCategoryBox"));
}

namespace {
// A missing box and an unknown id give the same empty result, so callers cannot tell them apart.
std::optional<PublicItemCategoryModel> categoryIn(const CategoryBox& box, const QString& id)
{
    return box ? box->get(BoxKey(id)) : std::nullopt;
}
} // namespace

std::optional<PublicItemCategoryModel> ProductService::getPublicInventoryCategoryItem(const QString& id) const
{
    return categoryIn(m_storage->hasVatPublicCategoryBox(), id);
}

std::optional<PublicItemCategoryModel> ProductService::getVatFreeProductItemById(const QString& id) const
{
    return categoryIn(m_storage->vatFreePublicCategoryBox(), id);
}

std::optional<PublicItemCategoryModel> ProductService::getVatZeroProductItemById(const QString& id) const
{
    return categoryIn(m_storage->vatZeroPublicCategoryBox(), id);
}

// ---- Items ---------------------------------------------------------------------------------

ProductCacheService* ProductService::index() const
{
    // The locator is asked at each call until it has the index. The kept share then holds the
    // object alive behind the raw pointer returned.
    if (!m_index)
        m_index = getIt.find<ProductCacheService>();
    return m_index.get();
}

ProductCacheService* ProductService::builtIndex() const
{
    // Tested at each call, so readers move from the box to the index as soon as it is built. A
    // non-null result can be queried without a further check.
    ProductCacheService* cache = index();
    return cache && cache->isBuilt() ? cache : nullptr;
}

QList<ItemRef> ProductService::items() const
{
    if (ProductCacheService* cache = builtIndex())
        return cache->saleableItems();
    return storedSaleableItems();
}

QList<ItemRef> ProductService::storedSaleableItems() const
{
    // Carries the sort keys beside the item, so the name is trimmed and lower-cased once per item
    // and not in each comparison.
    struct Sorted {
        ItemRef item;
        bool easyMode;
        QString name;
        bool inStock;
    };
    const auto box = m_storage ? m_storage->productBox() : nullptr;
    std::vector<Sorted> kept;
    qsizetype storedCount = 0;
    if (box && box->isOpen()) {
        storedCount = box->count();
        for (const auto& entry : box->entries()) {
            const ItemModel& item = entry.second;
            // An absent flag is not equal to true, so such items are left out as well.
            if (item.isForSale != true)
                continue;
            // An unknown quantity counts as in stock; zero and negative ones do not.
            const bool inStock = !item.totalQty || item.totalQty->toReal() > 0;
            kept.push_back({std::make_shared<const ItemModel>(item), item.isEasyMode == true,
                            item.name.value_or(QString()).trimmed().toLower(), inStock});
        }
    }
    logInfo(QStringLiteral("[ProductService] %1 stored items, %2 for sale").arg(storedCount).arg(kept.size()));
    if (storedCount > 0 && kept.empty())
        logWarning(QStringLiteral("⚠️ [ProductService] WARNING: All %1 products were filtered out because isForSale == false")
                       .arg(storedCount));

    // Easy-mode items first, then by name; equal keys keep the box order.
    std::stable_sort(kept.begin(), kept.end(), [](const Sorted& a, const Sorted& b) {
        if (a.easyMode != b.easyMode)
            return a.easyMode;
        return a.name < b.name;
    });
    // Runs after the sort and must be stable to keep that order inside both groups. Easy-mode A
    // out of stock, easy-mode C and plain B in stock sort as A, C, B and end as C, B, A: stock
    // outranks easy mode.
    std::stable_partition(kept.begin(), kept.end(), [](const Sorted& s) { return s.inStock; });

    QList<ItemRef> result;
    result.reserve(qsizetype(kept.size()));
    for (Sorted& s : kept)
        result.append(std::move(s.item));
    return result;
}

QList<ItemRef> ProductService::searchItems(const QList<ItemRef>& source, const std::optional<QString>& query,
                                           const std::optional<QString>& selectedCategoryPk) const
{
    // Lowered once here, as the matching helpers expect.
    const QString q = query.value_or(QString()).toLower();
    ProductCacheService* cache = builtIndex();
    QList<ItemRef> result;
    // Only the number of digits decides, but the look-ups below use the whole query, including its
    // other characters.
    if (digitsOf(q).size() >= kBarcodeDigits) {
        ItemRef hit;
        if (cache) {
            hit = cache->getByBarcode(q);
            if (!hit)
                hit = cache->getByCode(q);
        }
        // An exact hit is the whole answer, even when the item is not in `source`.
        if (hit)
            result.append(hit);
        else
            result = filtered(source, [&q](const ItemModel& item) { return barcodeMatches(item, q); });
    } else if (cache && !q.isEmpty()) {
        // The index answers from its own items, so `source` has no influence on this branch.
        result = cache->searchByText(q).toList();
    } else {
        // Also reached with a built index when the query is empty.
        result = filtered(source, [&q](const ItemModel& item) { return textMatches(item, q); });
    }
    // Applied last: a barcode hit from another category leaves an empty result, with no second
    // search through `source`.
    if (selectedCategoryPk) {
        result = filtered(result, [&selectedCategoryPk](const ItemModel& item) {
            return item.inventoryCategoryKey == *selectedCategoryPk;
        });
    }
    return result;
}

QList<ItemRef> ProductService::searchCatalogue(const std::optional<QString>& query,
                                               const std::optional<QString>& selectedCategoryPk) const
{
    const QString q = query.value_or(QString()).toLower();
    if (ProductCacheService* cache = builtIndex(); cache && !q.isEmpty()) {
        // Mirrors the branches of searchItems that ignore `source`, which is why an empty list can
        // be passed. If those branches change, this test must change with them, or matches would
        // be lost.
        if (digitsOf(q).size() < kBarcodeDigits || cache->getByBarcode(q) || cache->getByCode(q))
            return searchItems({}, query, selectedCategoryPk);
    }
    return searchItems(items(), query, selectedCategoryPk);
}

QList<ItemRef> ProductService::getPagedItems(qsizetype offset, const QString& query) const
{
    // A negative offset would turn into a huge position in the unsigned conversion below.
    offset = std::max<qsizetype>(offset, 0);
    // Over the index, only the items of the page are read (and, with a name filter, those
    // that the index's words say may match), not the whole catalogue: a page of a large
    // catalogue comes at once, and so does a rare name.
    const ProductCacheService* cache = builtIndex();
    // Holding the snapshot keeps one index alive for the whole page, even if the cache takes a new
    // one.
    if (const std::shared_ptr<const ProductSearchIndex> index = cache ? cache->snapshot() : nullptr) {
        QList<ItemRef> page;
        if (query.isEmpty()) {
            const auto count = quint32(index->itemCount());
            // Capping the offset at the count makes a page past the end empty. With 120 items,
            // offset 100 gives positions 100 to 119 and offset 500 starts at 120 and gives none.
            for (auto position = quint32(std::min<qsizetype>(offset, count)); position < count && page.size() < kPageSize; ++position)
                page.append(index->item(position));
            return page;
        }
        const QString q = query.toLower();
        const FoundItems candidates = index->nameCandidates(q);
        qsizetype passed = 0;
        for (qsizetype at = 0; at < candidates.size() && page.size() < kPageSize; ++at) {
            ItemRef item = candidates.at(at);
            // Candidates may still fail the real substring test, so it is repeated here; a missing
            // name counts as empty and fails.
            if (!item->name.value_or(QString()).toLower().contains(q))
                continue;
            // The offset counts matches, not candidates. With offset 50, the first 50 matches are
            // skipped as `passed` climbs to 50, and the 51st opens the page.
            if (passed++ < offset)
                continue;
            page.append(std::move(item));
        }
        return page;
    }
    // Without an index the whole list is built and filtered for each page.
    QList<ItemRef> matching = items();
    if (!query.isEmpty()) {
        const QString q = query.toLower();
        matching = filtered(matching, [&q](const ItemModel& item) { return item.name.value_or(QString()).toLower().contains(q); });
    }
    return matching.mid(std::max<qsizetype>(offset, 0), kPageSize);
}

// ---- Look-ups of the product form ----------------------------------------------------------

QCoro::Task<GenericResponse> ProductService::getProduct(QString itemId)
{
    Json fields = Json::object();
    fields["item_id"] = ApiRequestBody::text(itemId);
    const std::optional<Value> brc = HiveManager::getKeyValue(m_storage->configBox(), BoxKey(SettingsKey::brcCode));
    // A missing code is sent as JSON null, so the field is present either way; a stored one keeps
    // its JSON type.
    fields["brc"] = brc ? brc->toJson() : Json(nullptr);
    return postHeaderBody(QStringLiteral("/m25_new/item_get_by_id/"), std::move(fields));
}

QCoro::Task<GenericResponse> ProductService::getBarcodeType(QString barcode)
{
    Json fields = Json::object();
    fields["barcode"] = ApiRequestBody::text(barcode);
    return postHeaderBody(QStringLiteral("/m25_new/tank_barcode_check/"), std::move(fields));
}

// A plain function, not a coroutine, as are its two callers: the body is built at the call, so a
// later change of the stored code does not reach a task already made.
QCoro::Task<GenericResponse> ProductService::postHeaderBody(QString path, nlohmann::ordered_json fields)
{
    ReqOptions options;
    options.body = ApiRequestBody::encode(ApiRequestBody::headerBody(std::move(fields)));
    options.method = ReqMethod::post;
    options.maxReplyBytes = ReplyLimit::standard;
    return m_http->req(std::move(path), std::move(options));
}

// ---- Units and tags ------------------------------------------------------------------------

QList<UomModel> ProductService::uomList() const
{
    return m_storage->safeValues(m_storage->uomBox(), QStringLiteral("uomBox"));
}

QList<ItemTagModel> ProductService::itemTags() const
{
    return m_storage->safeValues(m_storage->itemTagBox(), QStringLiteral("itemTagBox"));
}

QList<ItemTagModel> ProductService::activeItemTags() const
{
    QList<ItemTagModel> active;
    for (const ItemTagModel& tag : itemTags()) {
        // An absent flag counts as inactive.
        if (tag.isActive == true)
            active.append(tag);
    }
    return active;
}

} // namespace zarv
