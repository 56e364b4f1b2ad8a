#pragma once

#include "foundation/records/catalogue/item_model.h"
#include "foundation/store/box.h"
#include "utilities/result.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace zarv {

class ApiService;
class DialogRoute;
class HttpService;
class StorageService;

/// The cashier's on-demand re-read of the catalogue: every page of the sync keys "item" and
/// "stock_quant" (no other key), applied to the "ITEMS" box, under a modal progress dialog.
///
/// Nothing is written until both downloads arrived whole: a refused page, an unreadable
/// reply or a page address that leaves the back-office fails the whole refresh, so the box
/// keeps its items, "LAST_DATE_TIME" keeps its value and the error toast tells the cashier.
/// The new items then replace the stored ones: a stored stock is kept for an item that comes
/// without one, pictures get the image store's address, and the stock rows set the
/// quantities of the new items. They are read on a worker and written on workers in
/// transactions of at most SyncKeyStore::kBatchRecords items, as the sync writes its pages;
/// the stored items the download no longer holds are removed with the last of them, so a
/// refresh that stops midway leaves the old catalogue with some of its items new (the next
/// refresh completes it). The product index is rebuilt once after.
///
/// One per process in the service locator; UI thread only.
class ProductRefresh {
public:
    static constexpr std::chrono::milliseconds kReloadDelay{200};

    /// The collaborators; the service locator's when not given.
    struct Services {
        std::shared_ptr<ApiService> api;
        std::shared_ptr<HttpService> http;
        std::shared_ptr<StorageService> storage;
    };

    explicit ProductRefresh(Services services = {});
    ProductRefresh(const ProductRefresh&) = delete;
    ProductRefresh& operator=(const ProductRefresh&) = delete;

    /// The whole refresh: progress dialog, sync start, both downloads, the store write, sync
    /// end, then (200 ms later) the reload of the product views and the success toast; on a
    /// failure the error toast "Бараа шинэчлэхэд алдаа гарлаа: …". Never fails; true when
    /// the store was refreshed.
    QCoro::Task<bool> refreshProductsFromBackend();

    /// Every page of `syncUrl` ("ldd" removed, the page number appended), collected; fails
    /// with a readable text on a refused page or an unreadable reply. `what` names the data
    /// in the messages ("products", "stock quantities").
    QCoro::Task<Result<nlohmann::ordered_json, QString>> downloadAll(QString syncUrl, QString what);

    /// The items that replace the box: `downloaded` read as items, each with its picture
    /// address under `imageBase` and the stock of `remembered` when it brings none.
    static Result<QList<ItemModel>, QString> itemsOf(const nlohmann::ordered_json& downloaded,
                                                     const QHash<QString, Number>& remembered,
                                                     const QString& imageBase);

    /// The text of the progress dialog.
    static QString progressText();

    /// How many stock rows set an item's stock, and how many were skipped.
    struct StockCounts {
        int updated = 0;
        int skipped = 0;
    };
    /// Writes each stock row's quantity into its item of `items` (`positions`: an item's
    /// place by its pk); rows without an item id or for an unknown item are skipped with a
    /// log line. Throws on a row that cannot be read. From any thread.
    static StockCounts applyStock(const nlohmann::ordered_json& rows, const QHash<QString, qsizetype>& positions,
                                  QList<ItemModel>& items);

private:
    QCoro::Task<Result<void, QString>> run();
    /// Replaces the "ITEMS" box with the downloaded items (or, without them, the stored ones)
    /// with the stock rows applied: read on a worker, written on workers.
    static QCoro::Task<Result<void, QString>> replaceStored(std::shared_ptr<Box<ItemModel>> box, SharedRegistry registry,
                                                            std::optional<nlohmann::ordered_json> itemPages,
                                                            std::optional<nlohmann::ordered_json> stockPages);
    void openProgress();
    void closeProgress();

    ApiService* api() const;
    HttpService* http() const;
    StorageService* storage() const;

    Services m_services;
    QPointer<DialogRoute> m_progress;
};

} // namespace zarv
