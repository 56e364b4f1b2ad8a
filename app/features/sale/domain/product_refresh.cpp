#include "features/sale/domain/product_refresh.h"

#include "backend/catalogue/product_cache_service.h"
#include "backend/network/api_service.h"
#include "backend/network/http_service.h"
#include "backend/settings/product_image_base.h"
#include "backend/settings/settings_keys.h"
#include "backend/storage/storage_service.h"
#include "backend/sync/sync_pages.h"
#include "features/sale/domain/method_channel_qir_template.h"
#include "foundation/log/log_service.h"
#include "foundation/records/catalogue/item_stock_quant_model.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/store/hive_manager.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/overlay/toast_service.h"
#include "utilities/clock.h"

#include <QDebug>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <set>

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

ProductRefresh::Applied ProductRefresh::applyStock(const Json& rows, QHash<QString, qsizetype>& positions,
                                                   QList<ItemModel>& items)
{
    Applied applied;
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

    Box<ItemModel>& box = *store->productBox();
    QList<ItemModel> items;
    if (itemPages) {
        QHash<QString, Number> remembered;
        for (const ItemModel& stored : box.values()) {
            if (stored.pk && stored.totalQty)
                remembered.insert(*stored.pk, *stored.totalQty);
        }
        Result<QList<ItemModel>, QString> read = itemsOf(*itemPages, remembered, productImageBase());
        if (!read)
            co_return failure(read.error());
        items = std::move(read).value();
    } else if (stockPages) {
        items = box.values();
    }

    QHash<QString, qsizetype> positions;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i].pk)
            positions.insert(*items[i].pk, i);
    }
    if (stockPages) {
        try {
            const Applied applied = applyStock(*stockPages, positions, items);
            refreshConsole(QStringLiteral("✅ [TemplateService] Stock quantities: %1 updated, %2 skipped")
                        .arg(applied.updated)
                        .arg(applied.skipped));
        } catch (const std::exception& e) {
            co_return failure(QString::fromUtf8(e.what()));
        }
    }

    if (itemPages || stockPages) {
        std::vector<std::pair<BoxKey, ItemModel>> puts;
        std::set<BoxKey> kept;
        for (ItemModel& item : items) {
            if (!item.pk)
                continue;
            BoxKey key(*item.pk);
            kept.insert(key);
            puts.emplace_back(std::move(key), std::move(item));
        }
        QList<BoxKey> stale;
        if (itemPages) {
            for (const BoxKey& key : box.keys()) {
                if (!kept.contains(key))
                    stale.append(key);
            }
            stale.append(box.undecodableKeys());
        }
        // The new catalogue and the removal of what it no longer holds: one transaction.
        if (StoreStatus written = box.putAndRemove(std::move(puts), stale); !written)
            co_return failure(QStringLiteral("Failed to sync products: ") + written.error().message);
        refreshConsole(QStringLiteral("✅ [TemplateService] %1 items stored").arg(kept.size()));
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
