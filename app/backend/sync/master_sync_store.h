#pragma once

#include "backend/network/api_service.h"
#include "foundation/records/catalogue/item_category_model.h"
#include "foundation/records/catalogue/item_model.h"
#include "foundation/records/catalogue/pos_sector_model.h"
#include "foundation/records/system/user_model.h"
#include "foundation/store/box.h"
#include "foundation/store/box_key.h"
#include "utilities/async_mutex.h"
#include "utilities/result.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <qcorotask.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zarv {

class StorageService;

/// Stores the records of one master-data sync key page by page, as the pages arrive. Each
/// page is one bulk write (one transaction) of the key's box; nothing is cleared first.
///
/// For the keys whose box the back-office owns ("item", "category", "user", "customer",
/// "bank_account_info", "item_uom", "item_tag", "tab") a full run replaces the box: once
/// the last page arrived (`finish` with complete), every stored key that no page of this
/// run wrote is removed (for "user" the signed-in "currentUser" stays). A full run whose
/// download broke off keeps the stored records it did not get, so a failed download never
/// leaves the box empty or partial. An incremental run only writes what arrived. The keys to
/// remove are worked out on a worker and removed in batches of `kRemovalBatch`, with the
/// event loop let through between them, so replacing a large box does not hold up the UI.
///
/// The rules per key: items get their image address under the image store and, in an
/// incremental run, keep a stored stock quantity when they bring none; records without
/// `pk` are skipped (and counted); "tab" follows the floor-plan rule (FloorPlanSync);
/// "stock_quant" writes each row's quantity into the stored item it names (rows for
/// unknown items are skipped); "sector" hands the whole list over to `syncSectors` at the
/// end; "broadcast" and "price_list" are read and not stored; other keys store nothing.
/// Items, categories and users are read on a worker and unreadable ones are dropped; for
/// every other key a record that cannot be read is a failure that ends the run. The large
/// writes (items, categories, users, stock rows) are encoded and committed on a worker, so
/// that a catalogue of many pages does not hold up the UI. Pages are stored in the order they
/// came, whole: the pages read by the time the one before them is stored go together into one
/// transaction (storeInTurn), so a run that stops midway leaves whole pages stored and the
/// next run completes them.
///
/// Held by shared pointer: a page handed to storeInTurn keeps the store alive until it is
/// stored.
class SyncKeyStore : public std::enable_shared_from_this<SyncKeyStore> {
public:
    struct Hooks {
        /// Takes the halls of the "sector" key (RestaurantService::syncSectors).
        std::function<QCoro::Task<>(QList<PosSectorModel>)> syncSectors{};
        /// The base address of product pictures.
        QString imageBase{};
    };

    SyncKeyStore(std::shared_ptr<StorageService> storage, QString key, SyncScope scope, Hooks hooks);
    ~SyncKeyStore();

    /// A stock row read into the stored item it names: the item as it was stored when the
    /// page was read (its bytes), with the row's quantity set (none when the worker could not
    /// read it).
    struct StockUpdate {
        BoxKey key;
        QByteArray bytes;
        std::optional<double> quantity;
        std::optional<ItemModel> item;
    };
    /// One page's records as the key stores them: items, categories and users read into
    /// records (on a worker), stock rows into the items they name (on a worker), the other
    /// keys' records as they came (read when stored).
    struct ReadPage {
        qsizetype received = 0;
        nlohmann::ordered_json records;
        QList<ItemModel> items;
        QList<ItemCategoryModel> categories;
        QList<UserModel> users;
        std::vector<StockUpdate> stock;
        /// Stock rows without an item id or for an item that is not stored.
        int stockSkipped = 0;
        /// Why the page cannot be stored (a stock row that cannot be read).
        std::optional<QString> unreadable;
    };
    /// Reads the records of one page (a JSON array; anything else counts as none) for
    /// storeInTurn. Touches nothing of this store, so the next pages may be read while one is
    /// stored.
    QCoro::Task<ReadPage> readPage(nlohmann::ordered_json records) const;
    /// Stores the page that `reading` (readPage) reads, after every page handed over before
    /// it; the pages that are read by the time its turn comes and follow it go into the same
    /// write, up to kBatchRecords records (each page whole). Items, categories and users are
    /// encoded and written on a worker (Box::putManyInBackground), and so are the stock rows,
    /// read into their items there; the other keys here. Completes once the page is in the
    /// box. Fails with a readable text when a record cannot be read or the store refuses a
    /// write; the pages after a failed one are not stored and fail with the same text.
    QCoro::Task<Result<void, QString>> storeInTurn(QCoro::Task<ReadPage> reading);
    /// Ends the key: `complete` when every page arrived. Removes what a complete full run did
    /// not bring, flushes the category box, hands the halls over and logs the counts.
    QCoro::Task<Result<void, QString>> finish(bool complete);

    /// How many records one write of pages takes at most (a single larger page is written
    /// whole).
    static constexpr qsizetype kBatchRecords = 2000;
    /// How many no-longer-sent records one removal transaction takes at most.
    static constexpr qsizetype kRemovalBatch = 250;
    /// How many of the box's keys are taken between two passes through the event loop while
    /// the records no longer sent are worked out.
    static constexpr qsizetype kKeysAtOnce = 20000;

    /// Records received so far (all pages).
    int received() const { return m_received; }
    /// Whether the key's records go to a box this store replaces in a full run.
    static bool replacesBox(const QString& key);

private:
    /// A page handed to storeInTurn: read (or not yet), stored (by its own write or an
    /// earlier page's) or waiting.
    struct HandedPage {
        std::optional<QCoro::Task<>> reading;
        std::optional<ReadPage> read;
        bool stored = false;
    };
    /// Stores the records of `page` (one or more pages taken together) in one write.
    QCoro::Task<Result<void, QString>> storeRead(ReadPage page);
    /// Reads every record as R (the first unreadable one fails) and puts those with a pk.
    template<typename R>
    Result<void, QString> readAndPut(Box<R>& box, const nlohmann::ordered_json& records);
    /// The keys whose records are read here on the calling thread.
    Result<void, QString> storeOnThisThread(const nlohmann::ordered_json& records);
    /// "stock_quant": each row's quantity into the stored item it names (readPage).
    QCoro::Task<ReadPage> readStock(nlohmann::ordered_json records) const;
    /// Writes the items of the stock rows; an item written since its page was read is read
    /// again as it is stored now.
    QCoro::Task<Result<void, QString>> storeStock(std::vector<StockUpdate> updates);
    Result<void, QString> storeParsed(const QString& what, StoreStatus written, qsizetype count);
    std::shared_ptr<BoxBase> ownedBox() const;

    std::shared_ptr<StorageService> m_storage;
    QString m_key;
    SyncScope m_scope;
    Hooks m_hooks;
    int m_received = 0;
    int m_written = 0;
    int m_skipped = 0;
    int m_removed = 0;
    /// Every key this run wrote, in arrival order (a key sent twice is listed twice).
    std::vector<BoxKey> m_writtenKeys;
    QList<PosSectorModel> m_halls;
    /// The pages handed over and not yet stored, in order; the first one holds the turn.
    std::deque<std::shared_ptr<HandedPage>> m_handed;
    AsyncMutex m_turn;
    /// The failure of a write: the pages after it are not stored.
    std::optional<QString> m_failure;
};

} // namespace zarv
