/*
 * Keeps one process-wide BoxStore, fills an adapter registry from a constant table, and writes
 * settings keys through whichever box can take them. Start-up puts a store in place and then
 * registers the adapters; the helpers pick up the current store when a closed handle makes them
 * need it. A key write goes through writableSettingsBox, which yields the caller's open handle or
 * a box of the same name from the store, and then does a single put, remove or combined write on
 * it. setKeyValue and deleteKeyValue end a failure in the log, while setKeyValues also returns it.
 * clearBox finds its box by itself, because it accepts a handle of any record type.
 */
#include "foundation/store/hive_manager.h"

#include "foundation/log/log_service.h"
#include "foundation/records/catalogue/favourite_item_tab_model.h"
#include "foundation/records/catalogue/item_category_model.h"
#include "foundation/records/catalogue/item_model.h"
#include "foundation/records/catalogue/item_tag_model.h"
#include "foundation/records/catalogue/pos_sector_model.h"
#include "foundation/records/catalogue/public_item_category_model.h"
#include "foundation/records/catalogue/uom_model.h"
#include "foundation/records/key_value_pair.h"
#include "foundation/records/record_store.h"
#include "foundation/records/sale/cart_item_model.h"
#include "foundation/records/sale/customer_supplier_model.h"
#include "foundation/records/sale/declaration_model.h"
#include "foundation/records/sale/freezone_passenger.h"
#include "foundation/records/sale/lines_model.h"
#include "foundation/records/sale/move_list_model.h"
#include "foundation/records/sale/pos_customer_model.h"
#include "foundation/records/sale/restaurant_order.h"
#include "foundation/records/sale/table_hive_model.h"
#include "foundation/records/sale/temp_cart_model.h"
#include "foundation/records/sale/transaction_sync_hive_model.h"
#include "foundation/records/system/bank_list_model.h"
#include "foundation/records/system/city.h"
#include "foundation/records/system/device_info_model.h"
#include "foundation/records/system/epos_health_check_response.h"
#include "foundation/records/system/info_model.h"
#include "foundation/records/system/oauth_resp_model.h"
#include "foundation/records/system/payment_config_model.h"
#include "foundation/records/system/printer_config.h"
#include "foundation/records/system/product.h"
#include "foundation/records/system/report_by_loan_payments.h"
#include "foundation/records/system/settings_model.h"
#include "foundation/records/system/user_model.h"
#include "foundation/store/box_codecs.h"
#include "utilities/app_paths.h"
#include "utilities/protector.h"

#include <QMutex>

namespace zarv::HiveManager {

namespace {

using Registration = AdapterRegistry::Registration;

// Gives every record type a plain function of the same signature, so that its address fits
// AdapterRow::registerInto and the table can be constexpr. The constraint turns a row whose type
// is not a StoredRecord into a compile error.
template<StoredRecord R>
Result<void, CodecError> registerAdapterOf(AdapterRegistry& registry, Registration registration)
{
    return registerRecordAdapter<R>(registry, registration);
}

/// The adapters in the order of the start-up.
constexpr AdapterRow kAdapterRows[] = {
    {57, "InfoModel", &registerAdapterOf<InfoModel>},
    {0, "OAuthRespModel", &registerAdapterOf<OAuthRespModel>},
    {40, "KeyValuePair", &registerAdapterOf<KeyValuePair>},
    {24, "ItemModel", &registerAdapterOf<ItemModel>},
    {26, "UserModel", &registerAdapterOf<UserModel>},
    {25, "ItemCategoryModel", &registerAdapterOf<ItemCategoryModel>},
    {28, "FreezonePassenger", &registerAdapterOf<FreezonePassenger>},
    {30, "DeclarationModel", &registerAdapterOf<DeclarationModel>},
    {49, "BankListModel", &registerAdapterOf<BankListModel>},
    {27, "CustomerSupplierModel", &registerAdapterOf<CustomerSupplierModel>},
    {38, "TableHiveModel", &registerAdapterOf<TableHiveModel>},
    {32, "BankAccModel", &registerAdapterOf<BankAccModel>},
    {34, "TransactionSyncHiveModel", &registerAdapterOf<TransactionSyncHiveModel>},
    {36, "PassengerModel", &registerAdapterOf<PassengerModel>},
    {37, "PaymentLinesModel", &registerAdapterOf<PaymentLinesModel>},
    {35, "LinesModel", &registerAdapterOf<LinesModel>},
    {46, "MoveListModel", &registerAdapterOf<MoveListModel>},
    {44, "UomModel", &registerAdapterOf<UomModel>},
    {48, "PublicItemCategoryModel", &registerAdapterOf<PublicItemCategoryModel>},
    {47, "ItemTagModel", &registerAdapterOf<ItemTagModel>},
    {51, "PosSectorModel", &registerAdapterOf<PosSectorModel>},
    {52, "SettingsModel", &registerAdapterOf<SettingsModel>},
    {54, "TempCartModel", &registerAdapterOf<TempCartModel>},
    {53, "CartItemModel", &registerAdapterOf<CartItemModel>},
    {1, "DeviceInfoModel", &registerAdapterOf<DeviceInfoModel>},
    {2, "ElysPrinterModel", &registerAdapterOf<ElysPrinterModel>},
    {63, "ElysDeviceModel", &registerAdapterOf<ElysDeviceModel>},
    {3, "StorageModel", &registerAdapterOf<StorageModel>},
    {4, "ScreenModel", &registerAdapterOf<ScreenModel>},
    {5, "CameraModel", &registerAdapterOf<CameraModel>},
    {6, "ScannerModel", &registerAdapterOf<ScannerModel>},
    {58, "EposHealthCheckResponse", &registerAdapterOf<EposHealthCheckResponse>},
    {60, "ReportByInventoryItems", &registerAdapterOf<ReportByInventoryItems>},
    {59, "ReportByLoanPayments", &registerAdapterOf<ReportByLoanPayments>},
    {61, "Product", &registerAdapterOf<Product>},
    {64, "PaymentConfigModel", &registerAdapterOf<PaymentConfigModel>},
    {62, "City", &registerAdapterOf<City>},
    {65, "TerminalModel", &registerAdapterOf<TerminalModel>},
    {67, "PrinterConfig", &registerAdapterOf<PrinterConfig>},
    {66, "FavouriteItemModel", &registerAdapterOf<FavouriteItemModel>},
    {68, "FavouriteItemTabModel", &registerAdapterOf<FavouriteItemTabModel>},
    {73, "RestaurantOrder", &registerAdapterOf<RestaurantOrder>},
    // The customer that held carts and stored restaurant orders carry, and its operations.
    {74, "PosCustomerModel", &registerAdapterOf<PosCustomerModel>},
    {75, "ControlOperations", &registerAdapterOf<ControlOperations>},
};

// The mutex guards the pointer alone, not the store behind it: a caller that has copied the
// shared_ptr works on the store without this lock.
struct CurrentStore {
    QMutex mutex;
    std::shared_ptr<BoxStore> store;
};

// The static is built on the first call, which the language makes thread-safe, so the holder is
// ready whichever code asks for it first.
CurrentStore& currentStore()
{
    static CurrentStore current;
    return current;
}

// Builds a store without putting it in use; that takes a setStore call. The protector's key
// directory does not depend on `folder`, so init and registerAdapters ask for it in the same way
// although their folders differ.
std::shared_ptr<BoxStore> makeStore(const QString& folder)
{
    return std::make_shared<BoxStore>(folder, std::shared_ptr<Protector>(createPlatformProtector(protectorKeyDir())));
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// An integer key 7 becomes the text 7, which logHelperFailure then quotes, so it looks the same in
// the log as the text key "7".
QString keyText(const BoxKey& key)
{
    return key.isText() ? key.toText() : QString::number(key.toInt());
}

// The four texts go into one arg() call, which fills all places in a single pass. With chained
// calls, a key or box name containing "%3" would itself be taken for a place to fill.
void logHelperFailure(const char* operation, const QString& boxName, const BoxKey& key, const QString& error)
{
    logWarning(QStringLiteral("⚠️ [HiveManager] %1 %2 in %3 failed: %4")
                   .arg(QLatin1String(operation), quoted(keyText(key)), quoted(boxName), error));
}

/// The open box to write a settings key into: the handle when open, else the box of the same
/// name opened without a record type.
QCoro::Task<StoreResult<std::shared_ptr<SettingsBox>>> writableSettingsBox(std::shared_ptr<SettingsBox> box)
{
    // A null handle has no name to look up in the store, so this case ends before the store is
    // asked.
    if (!box)
        co_return failure(StoreError{StoreErrorKind::boxClosed, QStringLiteral("the box is not bound"), std::nullopt});
    // An open handle is used without consulting the store, so writing through it works even when
    // no store is set.
    if (box->isOpen())
        co_return box;
    // This copy keeps the store alive across the await below, even if setStore puts another one in
    // use meanwhile.
    const std::shared_ptr<BoxStore> current = store();
    if (!current)
        co_return failure(StoreError{StoreErrorKind::io, QStringLiteral("the store is not set up"), std::nullopt});
    const QString name = box->name();
    // Records inside the values are handled by the adapters of the global registry. Adapters that
    // registerAdapters put into a registry passed by its caller play no part here.
    const BoxCodec<Value> codec = anyValueCodec(globalRegistry());
    auto opening = current->openAsync(name, codec);
    StoreResult<std::shared_ptr<SettingsBox>> opened = co_await opening;
    co_return opened;
}

// Gives the callers a name for their log lines before they know whether the handle is set.
QString boxNameOf(const std::shared_ptr<BoxBase>& box)
{
    return box ? box->name() : QStringLiteral("(unbound)");
}

} // namespace

// The span views a constant of static storage, so it stays valid for the whole run and needs no
// owner.
std::span<const AdapterRow> adapterRows()
{
    return kAdapterRows;
}

// The loop undoes nothing on a refusal. If the third row (type id 40) is refused, the rows for 57
// and 0 have already been registered and the row for 24 is not tried.
Result<void, CodecError> registerRecordAdapters(AdapterRegistry& registry)
{
    for (const AdapterRow& row : kAdapterRows) {
        if (auto registered = row.registerInto(registry, Registration::normal); !registered)
            return registered;
    }
    return {};
}

// The body awaits nothing, and QCoro starts a task at once, so the store is already in place when
// the call returns its task.
QCoro::Task<Result<void, QString>> init()
{
    const QString documents = AppPaths::documentsDir();
    // Checked before makeStore, so that a failure leaves the store in use as it was.
    if (documents.isEmpty())
        co_return failure(QStringLiteral("The documents folder is not known."));
    setStore(makeStore(documents));
    co_return Result<void, QString>();
}

// The store is replaced before the adapters are registered. A refused adapter therefore gives a
// failure while the new store is already the current one.
QCoro::Task<Result<void, QString>> registerAdapters(AdapterRegistry& registry)
{
    const QString folder = AppPaths::applicationSupportDir();
    // An unknown folder ends the call before either the store or the registry is touched.
    if (folder.isEmpty())
        co_return failure(QStringLiteral("The application-support folder is not known."));
    setStore(makeStore(folder));
    if (auto registered = registerRecordAdapters(registry); !registered)
        co_return failure(registered.error().message);
    co_return Result<void, QString>();
}

// Returns a shared owner, not a reference into the holder, so the caller's store survives a later
// setStore. The copy is made before the lock is released.
std::shared_ptr<BoxStore> store()
{
    QMutexLocker lock(&currentStore().mutex);
    return currentStore().store;
}

// Callers that already hold the old store keep using it. If nobody does, its destructor runs in
// this assignment with the mutex held, so it must not call store() or setStore(): a QMutex is not
// recursive.
void setStore(std::shared_ptr<BoxStore> store)
{
    QMutexLocker lock(&currentStore().mutex);
    currentStore().store = std::move(store);
}

// The parameters are taken by value so that the coroutine frame owns them; references could dangle
// once the task suspends and the caller moves on.
QCoro::Task<> setKeyValue(std::shared_ptr<SettingsBox> box, BoxKey key, Value value)
{
    const QString name = boxNameOf(box);
    auto finding = writableSettingsBox(box);
    StoreResult<std::shared_ptr<SettingsBox>> target = co_await finding;
    if (!target) {
        // A box that could not be had and a put that failed share the same log wording; the error
        // text at its end tells them apart.
        logHelperFailure("Storing", name, key, target.error().message);
        co_return;
    }
    // The value can be moved because this is its last use, while the key is still needed for the
    // log line.
    if (StoreStatus stored = target.value()->put(key, std::move(value)); !stored)
        logHelperFailure("Storing", name, key, stored.error().message);
}

// Follows the same path as setKeyValue, so removing a key through a closed handle may open a box
// just for that.
QCoro::Task<> deleteKeyValue(std::shared_ptr<SettingsBox> box, BoxKey key)
{
    const QString name = boxNameOf(box);
    auto finding = writableSettingsBox(box);
    StoreResult<std::shared_ptr<SettingsBox>> target = co_await finding;
    if (!target) {
        logHelperFailure("Removing", name, key, target.error().message);
        co_return;
    }
    if (StoreStatus removed = target.value()->remove(key); !removed)
        logHelperFailure("Removing", name, key, removed.error().message);
}

QCoro::Task<StoreStatus> setKeyValues(std::shared_ptr<SettingsBox> box, std::vector<std::pair<BoxKey, Value>> puts,
                                      QList<BoxKey> removes)
{
    const QString name = boxNameOf(box);
    // Counted before the puts are moved away, as their size is not dependable afterwards. Three
    // puts and two removes are logged as 5 keys.
    const qsizetype count = qsizetype(puts.size()) + removes.size();
    auto finding = writableSettingsBox(box);
    StoreResult<std::shared_ptr<SettingsBox>> target = co_await finding;
    // Both branches below assign it, so a box that could not be had and a failed transaction meet
    // in one place, are logged once and are returned alike.
    StoreStatus written;
    if (target)
        written = target.value()->putAndRemove(std::move(puts), removes);
    else
        written = failure(target.error());
    if (!written)
        logWarning(QStringLiteral("⚠️ [HiveManager] Writing %1 keys in %2 failed: %3")
                       .arg(QString::number(count), quoted(name), written.error().message));
    co_return written;
}

QCoro::Task<StoreStatus> clearBox(std::shared_ptr<BoxBase> box)
{
    // This failure goes to the caller without a log line, the reverse of what happens to failures
    // further down.
    if (box && box->isOpen()) {
        StoreStatus cleared = box->clear();
        co_return cleared;
    }
    const QString name = boxNameOf(box);
    const std::shared_ptr<BoxStore> current = store();
    if (!box || !current) {
        // The unset handle takes precedence: when both the box and the store are missing, the log
        // names the box.
        QString why = QStringLiteral("the box is not bound");
        if (box)
            why = QStringLiteral("the store is not set up");
        logWarning(QStringLiteral("⚠️ [HiveManager] Clearing %1 failed: %2").arg(quoted(name), why));
        // A default StoreStatus means success, so here only the log shows that nothing was
        // cleared.
        co_return StoreStatus();
    }
    // Asked first because clear() needs no more than a BoxBase: a box that is already open serves
    // whatever record type it was opened with.
    std::shared_ptr<BoxBase> target = current->openBox(name);
    if (!target) {
        // A BoxBase handle does not tell the record type here, so the box is opened with the codec
        // for values of any kind, which is enough to empty it.
        const BoxCodec<Value> codec = anyValueCodec(globalRegistry());
        auto opening = current->openAsync(name, codec);
        StoreResult<std::shared_ptr<SettingsBox>> opened = co_await opening;
        if (!opened) {
            logWarning(QStringLiteral("⚠️ [HiveManager] Clearing %1 failed: %2").arg(quoted(name), opened.error().message));
            co_return StoreStatus();
        }
        target = opened.value();
    }
    // `target` may be the box found open or the one just opened; either way the failure stops at
    // the log.
    if (StoreStatus cleared = target->clear(); !cleared)
        logWarning(QStringLiteral("⚠️ [HiveManager] Clearing %1 failed: %2").arg(quoted(name), cleared.error().message));
    co_return StoreStatus();
}

} // namespace zarv::HiveManager
