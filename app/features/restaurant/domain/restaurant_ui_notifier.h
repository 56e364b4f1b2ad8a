#pragma once

#include "features/restaurant/domain/table_records.h"
#include "foundation/notifiers/notifier.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/records/catalogue/item_category_model.h"
#include "foundation/records/catalogue/item_model.h"
#include "foundation/records/catalogue/pos_sector_model.h"
#include "foundation/records/sale/table_hive_model.h"
#include "foundation/records/system/info_model.h"
#include "foundation/records/system/user_model.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace zarv {

class ClockTimer;
class PosService;
class RestaurantService;
class StorageService;

namespace restaurant {

/// The working state of the floor. The table records are the shared objects of
/// RestaurantService's TableRecords.
struct RestaurantUiState {
    bool isLoading = false;
    std::optional<QString> error{};
    bool isActionMode = false;
    bool isMoveTableMode = false;
    /// The current table's id; "default" stands for ordering without a table.
    std::optional<QString> currentTablePk{};
    TableHiveModelPtr currentTableModel{};
    TableHiveModelPtr selectedTable{};
    /// Whether the time-item tick of time-charged tables runs.
    bool timeItemSyncRunning = false;
    QList<PosSectorModel> sectors{};
    QList<TableHiveModelPtr> tables{};
};

/// The category order of the restaurant: by `erembe`, a category without one after those
/// with one, ties (and two without) by `pk`. A strict weak order.
bool categoryLess(const ItemCategoryModel& a, const ItemCategoryModel& b);

/// What RestaurantUiNotifier works with; the service locator's where left null.
struct RestaurantUiParts {
    std::shared_ptr<StorageService> storage{};
    std::shared_ptr<RestaurantService> restaurant{};
    std::shared_ptr<PosService> pos{};
};

/// The restaurant floor: halls and tables, the current and the selected table, action and move
/// mode, waiter assignment, bookings, moving and merging a table's order, and the time charge
/// of time-charged tables. UI thread only; nothing here throws.
class RestaurantUiNotifier : public Notifier<RestaurantUiState> {
public:
    using Services = RestaurantUiParts;
    /// `scope` is the session's: carts, held carts and orders are read from it.
    explicit RestaurantUiNotifier(ProviderScope& scope, Services services = {});
    ~RestaurantUiNotifier() override;

    QList<TableHiveModelPtr> tables() const;
    QList<PosSectorModel> sectors() const;
    QList<ItemCategoryModel> categories() const;
    /// The stored users of level "server".
    QList<UserModel> waiters() const;
    TableHiveModelPtr selectedTable() const { return state().selectedTable; }
    TableHiveModelPtr getTableByPk(const QString& pk) const;

    void setCurrentTablePk(const std::optional<QString>& pk);
    void setCurrentTableModel(TableHiveModelPtr table);
    void setSelectedTable(TableHiveModelPtr table);
    void setError(const std::optional<QString>& error);
    void setLoading(bool loading);

    /// Makes the table with this pk or store key current and, with `openCart`, opens its cart.
    void setCurrentTable(const QString& pk, bool openCart = true);
    QCoro::Task<> selectTable(QString pk);
    QCoro::Task<> toggleTableSelection(QString pk);
    void popCurrentTable();
    void toggleActionMode();
    void setActionMode();
    void setMoveTableMode();
    QCoro::Task<> loadSectorsAndTables();
    QCoro::Task<> addItem(std::shared_ptr<ItemModel> item);
    /// Opens the waiter choice for the selected table.
    void setWaiterMode();
    /// Assigns `waiter` to the selected table (what the waiter choice does on a pick).
    void assignWaiter(const UserModel& waiter);
    void showBookTableDialog();
    /// Moves or merges the order of `source` into `target` after the cashier confirms. The
    /// order takes the source's time charge with it (see carryTimeCharge) and the source's
    /// clock stops; the order is kept in the store at the target in one write, and when that
    /// write fails the cashier is told and every cart stays as the store holds it.
    QCoro::Task<> showMoveTableConfirmDialog(TableHiveModelPtr source, TableHiveModelPtr target);
    /// Whether the table has an order: its cart has lines, or an order of the list names it.
    bool hasOrder(const QString& pk) const;

    void startPaidTableTimerOnOrderSent(const QString& tableId);
    QCoro::Task<> stopTableTimerAfterPayment(QString tableId);
    void startTimeItemSync();
    void stopTimeItemSync();
    /// Brings the time line of every running time-charged table's cart up to date (the
    /// time-item tick's work; also run before a bill and before payment).
    void refreshTimeCharges();

    /// The confirmation of a move or merge; a test replaces it to answer without a dialog.
    std::function<QCoro::Task<bool>(QString title, QString message, QString confirm)> confirm;

private:
    QCoro::Task<bool> applyMoveMerge(bool isMerge, QString sourcePk, QString targetPk);
    bool saveTable(const TableHiveModelPtr& table);
    /// Finds a catalogue item in the "ITEMS" box by pk (a record of its own), or null.
    std::function<std::shared_ptr<ItemModel>(const QString&)> storedItemFinder() const;
    std::optional<InfoModel> posInfo() const;
    void publishTable(const TableHiveModelPtr& table);

    ProviderScope& m_scope;
    Services m_services;
    ClockTimer* m_timeItemTick = nullptr;
};

extern const NotifierProvider<RestaurantUiNotifier> restaurantUiNotifierProvider;

} // namespace restaurant
} // namespace zarv
