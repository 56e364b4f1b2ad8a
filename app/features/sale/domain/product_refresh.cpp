#include "features/sale/domain/product_refresh.h"

#include "backend/catalogue/product_cache_service.h"
#include "backend/network/api_service.h"
#include "backend/network/http_service.h"
#include "backend/settings/product_image_base.h"
#include "backend/settings/settings_keys.h"
#include "backend/storage/storage_service.h"
#include "backend/sync/master_sync_store.h"
#include "backend/sync/sync_pages.h"
#include "features/sale/domain/method_channel_qir_template.h"
#include "foundation/log/log_service.h"
#include "foundation/records/catalogue/item_stock_quant_model.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/store/box_codecs.h"
#include "foundation/store/hive_manager.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/overlay/toast_service.h"
#include "utilities/background_worker.h"
#include "utilities/clock.h"

#include <QDebug>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

const QString kRefreshTag = QStringLiteral("[TemplateService]");

void refreshConsole(const QString& text)
{
    qDebug().noquote() << text;
}

QString refreshReplyText(const GenericResponse& reply)
{
    return reply.messageOr(QString());
}

/// The "sync_url" of one data set of the sync start's reply; empty when it has none.
QString refreshSyncUrlOf(const Json& entry)
{
    if (!entry.is_object())
        return QString();
    const auto found = entry.find("sync_url");
    return found != entry.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
}

/// The progress card: a busy bar above the text.
QWidget* refreshProgressCard()
{
    auto* card = new QWidget();
    card->setObjectName(QStringLiteral("product_refresh_progress"));
    auto* column = new QVBoxLayout(card);
    auto* bar = new QProgressBar(card);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(220);
    column->addWidget(bar, 0, Qt::AlignHCenter);
    auto* text = new QLabel(ProductRefresh::progressText(), card);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    return card;
}

/// A stored entry of "ITEMS" as the refresh reads it: its key and its stored bytes.
struct StoredEntry {
    BoxKey key;
    QByteArray bytes;
};

/// Entries taken between two passes through the event loop while the box is read.
constexpr qsizetype kEntriesAtOnce = 20000;

/// Every entry of `box` (key and shared bytes, nothing decoded), in key order, taken a part
/// at a time with the event loop let through between the parts; nothing when the box is
/// closed meanwhile. A part goes on after the last key taken, so writes in between are safe.
QCoro::Task<std::optional<std::vector<StoredEntry>>> storedEntriesOf(std::shared_ptr<Box<ItemModel>> box)
{
    std::vector<StoredEntry> taken;
    if (!box || !box->isOpen())
        co_return std::nullopt;
    taken.reserve(size_t(box->count()));
    while (true) {
        const auto& entries = box->entries();
        auto it = taken.empty() ? entries.begin() : entries.upper_bound(taken.back().key);
        for (qsizetype looked = 0; it != entries.end() && looked < kEntriesAtOnce; ++it, ++looked)
            taken.push_back(StoredEntry{it.key(), it.bytes()});
        if (it == entries.end())
            co_return taken;
        auto passing = passThroughEventLoop();
        co_await passing;
        if (!box->isOpen())
            co_return std::nullopt;
    }
}

/// What a refresh reads into the new catalogue, on a worker: both downloads and the stored
/// entries.
struct ReplacementJob {
    std::optional<Json> itemPages;
    std::optional<Json> stockPages;
    std::vector<StoredEntry> stored;
    SharedRegistry registry;
    QString imageBase;
};

/// What replaces the box: the items to put, the stored keys to remove (`replacesBox`: the
/// stored ones that the item download no longer holds) and what the stock rows did.
struct Replacement {
    /// The items to put, in parts of at most SyncKeyStore::kBatchRecords (one write each).
    std::vector<std::vector<std::pair<BoxKey, ItemModel>>> puts;
    qsizetype count = 0;
    QList<BoxKey> stale;
    bool replacesBox = false;
    std::optional<ProductRefresh::StockCounts> stockApplied;
};

/// The new catalogue of `job`: the downloaded items (each with the stock stored for it when
/// it brings none) or, without an item download, the stored ones, with the stock rows
/// applied. Fails with the text of the refresh on an unreadable item or stock row. Frees
/// what it read before it returns, on the thread it runs on.
Result<Replacement, QString> replacementOf(ReplacementJob job)
{
    static const records::StoredFieldSet stockFields = records::storedFieldSet<ItemModel>(&ItemModel::pk, &ItemModel::totalQty);
    Replacement replacement;
    QList<ItemModel> items;
    replacement.replacesBox = job.itemPages.has_value();
    if (job.itemPages) {
        QHash<QString, Number> remembered;
        remembered.reserve(qsizetype(job.stored.size()));
        for (const StoredEntry& entry : job.stored) {
            const Result<ItemModel, CodecError> read = decodeRecordFields<ItemModel>(entry.bytes, stockFields, *job.registry);
            if (read && read.value().pk && read.value().totalQty)
                remembered.insert(*read.value().pk, *read.value().totalQty);
        }
        Result<QList<ItemModel>, QString> read = ProductRefresh::itemsOf(*job.itemPages, remembered, job.imageBase);
        job.itemPages.reset();
        if (!read)
            return failure(read.error());
        items = std::move(read).value();
    } else {
        items.reserve(qsizetype(job.stored.size()));
        for (const StoredEntry& entry : job.stored)
            if (Result<ItemModel, CodecError> read = decodeStoredRecord<ItemModel>(entry.bytes, *job.registry))
                items.append(std::move(read).value());
    }

    if (job.stockPages) {
        QHash<QString, qsizetype> positions;
        positions.reserve(items.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (items[i].pk)
                positions.insert(*items[i].pk, i);
        }
        try {
            replacement.stockApplied = ProductRefresh::applyStock(*job.stockPages, positions, items);
        } catch (const std::exception& e) {
            return failure(QString::fromUtf8(e.what()));
        }
        job.stockPages.reset();
    }

    std::vector<BoxKey> kept;
    kept.reserve(size_t(items.size()));
    for (ItemModel& item : items) {
        if (!item.pk)
            continue;
        if (replacement.puts.empty() || replacement.puts.back().size() >= size_t(SyncKeyStore::kBatchRecords)) {
            replacement.puts.emplace_back();
            replacement.puts.back().reserve(size_t(SyncKeyStore::kBatchRecords));
        }
        BoxKey key(*item.pk);
        kept.push_back(key);
        replacement.puts.back().emplace_back(std::move(key), std::move(item));
    }
    replacement.count = qsizetype(kept.size());
    items = {};
    if (replacement.replacesBox) {
        std::sort(kept.begin(), kept.end());
        for (const StoredEntry& entry : job.stored)
            if (!std::binary_search(kept.begin(), kept.end(), entry.key))
                replacement.stale.append(entry.key);
    }
    job.stored = {};
    return replacement;
}

} // namespace

ProductRefresh::ProductRefresh(Services services) : m_services(std::move(services)) {}

ApiService* ProductRefresh::api() const
{
    return getIt.require(m_services.api).get();
}

HttpService* ProductRefresh::http() const
{
    return getIt.require(m_services.http).get();
}

StorageService* ProductRefresh::storage() const
{
    return getIt.require(m_services.storage).get();
}

QString ProductRefresh::progressText()
{
    return QStringLiteral("Барааны мэдээлэл шинэчлэж байна...");
}

void ProductRefresh::openProgress()
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs || !dialogs->window()) {
        logWarning(QStringLiteral("⚠️ [TemplateService] Could not show loading dialog: no window"));
        return;
    }
    DialogOptions options;
    options.dismissible = false;
    options.withTitle = false;
    m_progress = dialogs->showCustomDialogBox(refreshProgressCard(), QString(), options);
    if (!m_progress)
        logWarning(QStringLiteral("⚠️ [TemplateService] Could not show loading dialog: it did not open"));
}

void ProductRefresh::closeProgress()
{
    // Only the dialog this refresh opened: a dialog opened over it meanwhile stays.
    if (DialogRoute* route = m_progress.data(); route && route->isOpen())
        route->close();
    m_progress.clear();
}

QCoro::Task<Result<Json, QString>> ProductRefresh::downloadAll(QString syncUrl, QString what)
{
    HttpService* client = http();
    if (!client)
        co_return failure(QStringLiteral("Failed to fetch %1: no HTTP service").arg(what));
    ReqOptions options;
    options.method = ReqMethod::get;
    options.printResp = false;
    auto reading = readAllSyncPages(*client, std::move(syncUrl), QString(), options);
    Result<Json, QString> pages = co_await reading;
    if (!pages) {
        const QString message = QStringLiteral("Failed to fetch %1: ").arg(what) + pages.error();
        logError(kRefreshTag + QLatin1Char(' ') + message);
        co_return failure(message);
    }
    co_return std::move(pages).value();
}

Result<QList<ItemModel>, QString> ProductRefresh::itemsOf(const Json& downloaded, const QHash<QString, Number>& remembered,
                                                          const QString& imageBase)
{
    QList<ItemModel> items;
    for (const Json& entry : downloaded) {
        Result<ItemModel, JsonReadError> read = ItemModel::fromJson(entry);
        if (!read)
            return failure(QStringLiteral("Failed to sync products: ") + read.error().message);
        ItemModel item = std::move(read).value();
        item.setImagePath(imageBase);
        if (item.pk && !item.totalQty) {
            if (const auto found = remembered.find(*item.pk); found != remembered.end())
                item.totalQty = *found;
        }
        items.append(std::move(item));
    }
    return items;
}

ProductRefresh::StockCounts ProductRefresh::applyStock(const Json& rows, const QHash<QString, qsizetype>& positions,
                                                       QList<ItemModel>& items)
{
    StockCounts applied;
    for (const Json& row : rows) {
        Result<ItemStockQuantModel, JsonReadError> read = ItemStockQuantModel::fromJson(row);
        if (!read)
            throw std::runtime_error(("Failed to sync stock quantities: " + read.error().message).toStdString());
        const ItemStockQuantModel stock = std::move(read).value();
        if (!stock.itemId || stock.itemId->isEmpty()) {
            logWarning(QStringLiteral("⚠️ [TemplateService] Stock item has no itemId, skipping"));
            ++applied.skipped;
            continue;
        }
        const auto found = positions.find(*stock.itemId);
        if (found == positions.end()) {
            logWarning(QStringLiteral("⚠️ [TemplateService] No stored product found for the stock update: ") + *stock.itemId);
            ++applied.skipped;
            continue;
        }
        ItemModel& item = items[*found];
        item.totalQty = stock.quantity ? std::optional<Number>(Number(*stock.quantity)) : std::nullopt;
        ++applied.updated;
    }
    return applied;
}

QCoro::Task<Result<void, QString>> ProductRefresh::replaceStored(std::shared_ptr<Box<ItemModel>> box, SharedRegistry registry,
                                                                  std::optional<Json> itemPages, std::optional<Json> stockPages)
{
    // The stored entries are taken here (their keys and shared bytes, nothing decoded), a
    // part at a time; a worker reads them and the downloads into the new catalogue.
    auto taking = storedEntriesOf(box);
    std::optional<std::vector<StoredEntry>> stored = co_await taking;
    if (!stored)
        co_return failure(QStringLiteral("the catalogue store is not ready"));
    auto job = std::make_shared<ReplacementJob>(
        ReplacementJob{std::move(itemPages), std::move(stockPages), std::move(*stored), std::move(registry), productImageBase()});
    auto working = runInWorker([job] { return replacementOf(std::move(*job)); });
    WorkerResult<Result<Replacement, QString>> worked = co_await working;
    if (!worked && worked.error().kind == WorkerError::Kind::notStarted)
        worked = replacementOf(std::move(*job));
    if (!worked)
        co_return failure(QStringLiteral("Failed to sync products: ") + worked.error().message);
    if (!worked.value())
        co_return failure(worked.value().error());
    Replacement& replacement = worked.value().value();
    if (replacement.stockApplied)
        refreshConsole(QStringLiteral("✅ [TemplateService] Stock quantities: %1 updated, %2 skipped")
                           .arg(replacement.stockApplied->updated)
                           .arg(replacement.stockApplied->skipped));
    if (!box->isOpen())
        co_return failure(QStringLiteral("the catalogue store is not ready"));
    QList<BoxKey> stale = std::move(replacement.stale);
    if (replacement.replacesBox)
        stale.append(box->undecodableKeys());
    // The new catalogue, then the removal of what it no longer holds with its last part,
    // encoded and committed on a worker part by part, as the sync writes its pages, so that
    // memory takes each part on this thread without holding it up. The parts go into the
    // product index by one build after the last one, not one each.
    ProductCacheService::BuildHold oneBuild;
    if (const auto index = getIt.find<ProductCacheService>())
        oneBuild = index->holdBuilds();
    if (replacement.puts.empty())
        replacement.puts.emplace_back();
    for (size_t part = 0; part < replacement.puts.size(); ++part) {
        auto writing = part + 1 < replacement.puts.size()
                           ? box->putManyInBackground(std::move(replacement.puts[part]))
                           : box->putAndRemoveInBackground(std::move(replacement.puts[part]), std::move(stale));
        const StoreStatus written = co_await writing;
        if (!written)
            co_return failure(QStringLiteral("Failed to sync products: ") + written.error().message);
    }
    const qsizetype kept = replacement.count;
    refreshConsole(QStringLiteral("✅ [TemplateService] %1 items stored").arg(kept));
    co_return Result<void, QString>();
}

QCoro::Task<Result<void, QString>> ProductRefresh::run()
{
    StorageService* store = storage();
    ApiService* backend = api();
    if (!store || !backend || !store->productBox() || !store->productBox()->isOpen())
        co_return failure(QStringLiteral("the catalogue store is not ready"));

    auto starting = backend->syncStart();
    const GenericResponse started = co_await starting;
    if (!started.success) {
        logError(QStringLiteral("🔄 [TemplateService] syncStart failed: ") + refreshReplyText(started));
        co_return failure(QStringLiteral("Exception: syncStart failed: ") + refreshReplyText(started));
    }

    // Both downloads complete before anything is written.
    std::optional<Json> itemPages;
    std::optional<Json> stockPages;
    if (started.ret.is_object()) {
        for (const auto& [key, entry] : started.ret.items()) {
            if (key == "server_timestamp")
                continue;
            if (key == "item" && !itemPages) {
                auto downloading = downloadAll(refreshSyncUrlOf(entry), QStringLiteral("products"));
                Result<Json, QString> got = co_await downloading;
                if (!got)
                    co_return failure(got.error());
                itemPages = std::move(got).value();
            }
        }
        for (const auto& [key, entry] : started.ret.items()) {
            if (key == "stock_quant" && !stockPages) {
                auto downloading = downloadAll(refreshSyncUrlOf(entry), QStringLiteral("stock quantities"));
                Result<Json, QString> got = co_await downloading;
                if (!got)
                    co_return failure(got.error());
                stockPages = std::move(got).value();
            }
        }
    }

    if (itemPages || stockPages) {
        auto replacing = replaceStored(store->productBox(), store->registry(), std::move(itemPages), std::move(stockPages));
        Result<void, QString> replaced = co_await replacing;
        if (!replaced)
            co_return replaced;
    }
    // The sale screen's lists read the product index: it follows the new catalogue.
    if (const auto index = getIt.find<ProductCacheService>()) {
        auto rebuilding = index->rebuild();
        co_await rebuilding;
    }

    auto ending = backend->syncEnd();
    const GenericResponse ended = co_await ending;
    if (ended.success) {
        const auto found = ended.ret.find("last_downloaded_date");
        if (found != ended.ret.end() && !found->is_null()) {
            // The back-office's own text of the time: a text as it is, a number in its
            // decimal form.
            QString stored;
            if (found->is_string())
                stored = QString::fromStdString(found->get<std::string>());
            else if (found->is_number_integer())
                stored = QString::number(found->get<qint64>());
            else if (found->is_number())
                stored = realToText(found->get<double>());
            else
                stored = QString::fromStdString(found->dump());
            auto storing = HiveManager::setKeyValue(store->configBox(), BoxKey(SettingsKey::lastDateTime), Value(stored));
            co_await storing;
        }
    }
    co_return Result<void, QString>();
}

QCoro::Task<bool> ProductRefresh::refreshProductsFromBackend()
{
    openProgress();
    StorageService* store = storage();
    std::optional<Value> previous;
    if (store)
        previous = HiveManager::getKeyValue(store->configBox(), BoxKey(SettingsKey::lastDateTime));

    Result<void, QString> outcome = failure(QStringLiteral("the catalogue store is not ready"));
    if (store) {
        // An empty last-download time asks the sync start and end for all data.
        auto clearing = HiveManager::setKeyValue(store->configBox(), BoxKey(SettingsKey::lastDateTime), Value(QString()));
        co_await clearing;
        auto running = run();
        outcome = co_await running;
    }

    if (outcome) {
        co_await sleepFor(kReloadDelay);
        ValueMap reload{{QStringLiteral("template"), QStringLiteral("core")},
                        {QStringLiteral("command"), QStringLiteral("refreshProductsUI")}};
        QirTemplatePlatform::instance().addEvent(std::move(reload));
        if (const auto toasts = getIt.find<ToastService>())
            toasts->showSuccessToastMessage(QStringLiteral("Барааны мэдээлэл шинэчлэгдлээ"));
        closeProgress();
        co_return true;
    }

    logError(QStringLiteral("❌ [TemplateService] Full sync failed: ") + outcome.error());
    if (store) {
        // The last-download time goes back to exactly what it was.
        if (previous) {
            auto restoring = HiveManager::setKeyValue(store->configBox(), BoxKey(SettingsKey::lastDateTime), *previous);
            co_await restoring;
        } else {
            auto removing = HiveManager::deleteKeyValue(store->configBox(), BoxKey(SettingsKey::lastDateTime));
            co_await removing;
        }
    }
    closeProgress();
    logError(QStringLiteral("❌ [TemplateService] Failed to refresh products from backend: ") + outcome.error());
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showErrorToastMessage(QStringLiteral("Бараа шинэчлэхэд алдаа гарлаа: ") + outcome.error());
    co_return false;
}

} // namespace zarv
