/*
 * Drives the restaurant floor. Each state change copies the state, edits the copy and hands it to
 * setState, so watchers see whole steps. Table records are objects shared with the restaurant
 * service: a change is made in place, stored through saveTable and announced through publishTable.
 * A move or merge runs from the confirmation into applyMoveMerge, which works on the carts, then
 * the store, then the table clocks. Starting a paid table's clock also starts a repeating tick,
 * which calls refreshTimeCharges until stopTimeItemSync ends it. Coroutines that use members after
 * a wait first check that the notifier still lives.
 */
#include "features/restaurant/domain/restaurant_ui_notifier.h"

#include "backend/domain/domain_toasts.h"
#include "backend/domain/pos_service.h"
#include "backend/storage/storage_service.h"
#include "features/cart/cart_feature.h"
#include "features/restaurant/data/restaurant_service.h"
#include "features/restaurant/domain/restaurant_order_list.h"
#include "features/restaurant/domain/restaurant_table.h"
#include "features/restaurant/domain/table_order_logic.h"
#include "features/restaurant/domain/time_charge.h"
#include "features/restaurant/presentation/waiter_choice.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "kit/dialogs/confirmation_dialog.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/dialogs/dialog_service.h"
#include "utilities/clock.h"

#include <algorithm>
#include <chrono>

namespace zarv::restaurant {

using namespace std::chrono_literals;

// Ranks 5, none and 2 sort as 2, 5, none.
bool categoryLess(const ItemCategoryModel& a, const ItemCategoryModel& b)
{
    // Missing `erembe` last; equal ranks (and two missing) by pk, so the order is strict weak.
    if (a.erembe.has_value() != b.erembe.has_value())
        return a.erembe.has_value();
    // Past the first test both ranks are set or both are missing, so checking `a` alone makes
    // reading `b` valid too.
    if (a.erembe && *a.erembe != *b.erembe)
        return *a.erembe < *b.erembe;
    return a.pk.value_or(QString()) < b.pk.value_or(QString());
}

// Parts passed in win over the service locator's. Storage and restaurant are required, but the POS
// service may stay null, so its uses test for that.
RestaurantUiNotifier::RestaurantUiNotifier(ProviderScope& scope, Services services)
    : Notifier(RestaurantUiState{}), m_scope(scope), m_services(std::move(services))
{
    m_services.storage = getIt.require(m_services.storage);
    m_services.restaurant = getIt.require(m_services.restaurant);
    if (!m_services.pos)
        m_services.pos = getIt.find<PosService>();
    // The default confirmation. The strings are taken by value because the coroutine reads them
    // from its own frame, which outlives the caller's temporaries.
    confirm = [](QString title, QString message, QString confirmText) -> QCoro::Task<bool> {
        const auto dialogs = getIt.find<DialogService>();
        // With no dialog service the answer is no, so an order is never moved unconfirmed.
        if (!dialogs)
            co_return false;
        ConfirmationDialogConfig config;
        config.title = title;
        config.message = message;
        config.confirmText = confirmText;
        config.cancelText = QStringLiteral("Цуцлах");
        // Nothing to do on confirm: the decision travels back as the awaited answer.
        config.onConfirm = [] {};
        const std::optional<bool> answer = co_await dialogs->showConfirmationDialogBox(config, Barrier::blocking);
        // A dialog closed without an answer counts as a refusal.
        co_return answer.value_or(false);
    };
}

// The tick's handler holds a bare `this`, so the tick must be gone before the notifier is.
RestaurantUiNotifier::~RestaurantUiNotifier()
{
    stopTimeItemSync();
}

QList<TableHiveModelPtr> RestaurantUiNotifier::tables() const
{
    return m_services.restaurant->tables();
}

QList<PosSectorModel> RestaurantUiNotifier::sectors() const
{
    return m_services.storage->safeValues(m_services.storage->sectorBox(), QStringLiteral("sectorBox"));
}

QList<ItemCategoryModel> RestaurantUiNotifier::categories() const
{
    QList<ItemCategoryModel> out = m_services.storage->safeValues(m_services.storage->categoryBox(), QStringLiteral("categoryBox"));
    std::sort(out.begin(), out.end(), categoryLess);
    return out;
}

// The level is compared exactly, so "Server" would not match. The result holds copies, in the
// order the box yields them.
QList<UserModel> RestaurantUiNotifier::waiters() const
{
    QList<UserModel> out;
    for (const UserModel& user : m_services.storage->safeValues(m_services.storage->userBox(), QStringLiteral("userBox")))
        if (user.userLevel == QLatin1String("server"))
            out.append(user);
    return out;
}

// Looks up by pk alone. Callers that may hold a store key instead go through byPkOrKey on the
// records.
TableHiveModelPtr RestaurantUiNotifier::getTableByPk(const QString& pk) const
{
    return m_services.restaurant->records().byPk(pk);
}

void RestaurantUiNotifier::setCurrentTablePk(const std::optional<QString>& pk)
{
    RestaurantUiState next = state();
    next.currentTablePk = pk;
    setState(next);
}

void RestaurantUiNotifier::setCurrentTableModel(TableHiveModelPtr table)
{
    RestaurantUiState next = state();
    next.currentTableModel = std::move(table);
    setState(next);
}

void RestaurantUiNotifier::setSelectedTable(TableHiveModelPtr table)
{
    RestaurantUiState next = state();
    next.selectedTable = std::move(table);
    setState(next);
}

void RestaurantUiNotifier::setError(const std::optional<QString>& error)
{
    RestaurantUiState next = state();
    next.error = error;
    setState(next);
}

void RestaurantUiNotifier::setLoading(bool loading)
{
    RestaurantUiState next = state();
    next.isLoading = loading;
    setState(next);
}

// Resolves the table first and changes the state once. An empty pk or an unknown table clears both
// current fields together, so the id and the record do not point at different tables. The
// selection and the modes are left as they are.
void RestaurantUiNotifier::setCurrentTable(const QString& pk, bool openCart)
{
    RestaurantUiState next = state();
    if (pk.isEmpty()) {
        next.currentTableModel.reset();
        next.currentTablePk.reset();
        setState(next);
        return;
    }
    const TableHiveModelPtr table = m_services.restaurant->records().byPkOrKey(pk);
    if (!table) {
        // The placeholder of ordering without a table is no stored table, and no fault.
        if (pk != kDefaultTableKey)
            logError(QStringLiteral("⚠️ [RestaurantUI] setCurrentTable: table not found for pk=") + pk);
        next.currentTableModel.reset();
        next.currentTablePk.reset();
        setState(next);
        return;
    }
    // Keeps the text the caller passed, which for a table found by its store key is that key and
    // not a pk.
    next.currentTablePk = pk;
    next.currentTableModel = table;
    setState(next);
    // The state is set before the cart is opened, so the table stays current even when no cart
    // service is registered.
    if (openCart)
        if (const auto cart = getIt.find<CartBHService>())
            cart->getOrCreateCartForTable(pk);
}

// Publishes the loading state, then either an error or the table as both current and selected,
// then ends loading. An unknown pk leaves the previous current and selected tables in place.
QCoro::Task<> RestaurantUiNotifier::selectTable(QString pk)
{
    RestaurantUiState next = state();
    next.isLoading = true;
    next.error.reset();
    setState(next);
    // Read again after publishing, so the edits below build on what the state holds now.
    next = state();
    const TableHiveModelPtr table = getTableByPk(pk);
    if (!table) {
        next.error = QStringLiteral("Table not found");
        next.isLoading = false;
        setState(next);
        co_return;
    }
    next.currentTablePk = pk;
    next.currentTableModel = table;
    next.selectedTable = table;
    setState(next);
    // The table is already selected here. A missing cart service adds an error but does not undo
    // the selection.
    if (const auto cart = getIt.find<CartBHService>())
        cart->getOrCreateCartForTable(pk);
    else
        setError(QStringLiteral("Error selecting table: the cart is not available"));
    setLoading(false);
}

// A second tap on the selected table deselects it, ends move mode and clears the current table;
// another table is selected instead. A selected table without a pk equals no text, so it falls
// through to selectTable.
QCoro::Task<> RestaurantUiNotifier::toggleTableSelection(QString pk)
{
    if (state().selectedTable && state().selectedTable->pk == pk) {
        RestaurantUiState next = state();
        next.isMoveTableMode = false;
        next.selectedTable.reset();
        next.currentTablePk.reset();
        next.currentTableModel.reset();
        setState(next);
        co_return;
    }
    co_await selectTable(pk);
}

// Leaves action and move mode as they are, unlike the mode methods below.
void RestaurantUiNotifier::popCurrentTable()
{
    RestaurantUiState next = state();
    next.currentTableModel.reset();
    next.currentTablePk.reset();
    next.selectedTable.reset();
    setState(next);
}

// Flips action mode. Both directions also end move mode and drop the selection, so a half-made
// move does not carry over into the other mode.
void RestaurantUiNotifier::toggleActionMode()
{
    RestaurantUiState next = state();
    next.isActionMode = !next.isActionMode;
    next.isMoveTableMode = false;
    next.selectedTable.reset();
    setState(next);
}

// Returns the floor to rest: both modes off and nothing selected, whatever was on before. The
// current table stays. Waiter assignment, booking and a finished move end with this call.
void RestaurantUiNotifier::setActionMode()
{
    RestaurantUiState next = state();
    next.isActionMode = false;
    next.isMoveTableMode = false;
    next.selectedTable.reset();
    setState(next);
}

void RestaurantUiNotifier::setMoveTableMode()
{
    RestaurantUiState next = state();
    next.isMoveTableMode = true;
    setState(next);
}

// Opens both boxes in turn, then fills the state in one step. On failure the earlier halls and
// tables stay in the state, and the hall box's message is the one shown when both fail.
QCoro::Task<> RestaurantUiNotifier::loadSectorsAndTables()
{
    // Lets the coroutine notice, after each wait, that the notifier was destroyed; touching a
    // member then would be invalid.
    const Alive alive(this);
    setLoading(true);
    StorageService& storage = *m_services.storage;
    const auto sectors = co_await storage.ensureBoxOpen(storage.sectorBox(), QStringLiteral("sector"));
    if (!alive)
        co_return;
    const auto tables = co_await storage.ensureBoxOpen(storage.tableBox(), QStringLiteral("table"));
    if (!alive)
        co_return;
    RestaurantUiState next = state();
    if (!sectors || !tables) {
        const QString failure = !sectors ? sectors.error().message : tables.error().message;
        logError(QStringLiteral("❌ [RestaurantUiNotifier] Failed to load sectors and tables: ") + failure);
        logError(QStringLiteral("   Stack trace: (none)"));
        next.error = QStringLiteral("Failed to load sectors and tables: ") + failure;
    } else {
        next.sectors = sectors.value()->values();
        // Reload before reading the tables, so the state receives the record objects the service
        // now holds and not the ones from before.
        m_services.restaurant->records().reload(*tables.value());
        next.tables = m_services.restaurant->records().tables();
    }
    next.isLoading = false;
    setState(next);
}

// Opens the current table's cart before adding. Without a current table the item goes straight to
// the cart service.
QCoro::Task<> RestaurantUiNotifier::addItem(std::shared_ptr<ItemModel> item)
{
    const auto cart = getIt.find<CartBHService>();
    if (!cart) {
        logError(QStringLiteral("   ❌ Failed to add item to cart: the cart is not available"));
        co_return;
    }
    if (state().currentTablePk && !state().currentTablePk->isEmpty())
        cart->getOrCreateCartForTable(*state().currentTablePk);
    cart->addItem(item);
}

// False when the table box is missing or the records could not save. The caller decides what to
// tell the user.
bool RestaurantUiNotifier::saveTable(const TableHiveModelPtr& table)
{
    const auto box = m_services.storage->tableBox();
    return box && m_services.restaurant->records().save(*box, table);
}

void RestaurantUiNotifier::publishTable(const TableHiveModelPtr& table)
{
    // The records are shared: republishing the same objects tells the watchers they changed.
    RestaurantUiState next = state();
    // Swaps in this object where the list holds another one for the same pk. Entries without a pk
    // are never matched, since two missing pks would otherwise compare equal.
    for (TableHiveModelPtr& entry : next.tables)
        if (entry.get() != table.get() && entry->pk && entry->pk == table->pk)
            entry = table;
    setState(next);
}

void RestaurantUiNotifier::setWaiterMode()
{
    const TableHiveModelPtr table = state().selectedTable;
    const auto dialogs = getIt.find<DialogService>();
    if (!table || !dialogs)
        return;
    auto handler = std::make_shared<DialogHandler>();
    auto* choice = new WaiterChoice(waiters(), [this](const UserModel& waiter) { assignWaiter(waiter); });
    dialogs->showCustomDialogBox(choice, QStringLiteral("Зөөгч хуваарилах"), {.handler = handler});
}

// Writes the waiter's pk and name into the shared record of the selected table, then stores and
// publishes it. Does nothing without a selection.
void RestaurantUiNotifier::assignWaiter(const UserModel& waiter)
{
    const TableHiveModelPtr table = state().selectedTable;
    if (!table)
        return;
    table->waiter = KeyValuePair{waiter.pk, waiter.name};
    if (!saveTable(table))
        logError(QStringLiteral("[RestaurantUI] the waiter of table ") + table->name + QStringLiteral(" could not be stored"));
    RestaurantUiState next = state();
    next.selectedTable = table;
    setState(next);
    publishTable(table);
    DomainToasts::success(waiter.name.value_or(QString()) + QStringLiteral(" зөөгч хуваарилагдлаа."));
    // Last, because it clears the selection that the steps above set.
    setActionMode();
}

// The callback returns the floor to rest; the booking dialog itself belongs to the restaurant
// service.
void RestaurantUiNotifier::showBookTableDialog()
{
    const TableHiveModelPtr table = state().selectedTable;
    if (!table)
        return;
    m_services.restaurant->openBookingDialog(table, [this] { setActionMode(); });
}

// Asks the cart first and searches the order list only when the cart has no lines. Orders without
// a table are skipped.
bool RestaurantUiNotifier::hasOrder(const QString& pk) const
{
    if (m_scope.read(cartBHProvider).hasCartItemsForTable(pk))
        return true;
    const QList<RestaurantOrder>& orders = m_scope.read(restaurantNotifierProvider).state().orders;
    return std::any_of(orders.begin(), orders.end(), [&](const RestaurantOrder& o) { return o.table && o.table->id == pk; });
}

// Checks in order: the POS runs in service mode, both tables have a pk, and the source has
// something to move. Each refusal shows its own message, and no dialog opens.
QCoro::Task<> RestaurantUiNotifier::showMoveTableConfirmDialog(TableHiveModelPtr source, TableHiveModelPtr target)
{
    const Alive alive(this);
    const std::optional<InfoModel> info = m_services.pos ? m_services.pos->posInfo() : std::nullopt;
    // No POS service or no stored info counts as the wrong mode and refuses the move.
    if (!info || !CartPricing::isCompanyServiceActivity(info->posActivity)) {
        DomainToasts::error(QStringLiteral("Энэ үйлдэл зөвхөн үйлчилгээний горимд ажиллана."));
        co_return;
    }
    if (!source || !target || !source->pk || !target->pk) {
        DomainToasts::error(QStringLiteral("Ширээний мэдээлэл бүрэн бус байна."));
        co_return;
    }
    if (!hasOrder(*source->pk)) {
        DomainToasts::error(QStringLiteral("Эх ширээ дээр идэвхтэй захиалга алга."));
        co_return;
    }
    // The target decides the kind: with an order at table 1, a free table 3 means a move, while a
    // table 3 that has its own order means a merge. Title, question and button follow from this.
    const bool isMerge = hasOrder(*target->pk);
    const QString title = isMerge ? QStringLiteral("Ширээ нэгтгэх") : QStringLiteral("Ширээ шилжүүлэх");
    const QString message = isMerge ? source->name + QStringLiteral(" ширээний захиалгыг ") + target->name + QStringLiteral(" ширээтэй нэгтгэх үү?")
                                    : source->name + QStringLiteral(" ширээний захиалгыг ") + target->name + QStringLiteral(" ширээ рүү шилжүүлэх үү?");
    const QString confirmText = isMerge ? QStringLiteral("Нэгтгэх") : QStringLiteral("Шилжүүлэх");
    const bool confirmed = co_await confirm(title, message, confirmText);
    // The dialog may stay open for long, so the notifier's life is checked before its members are
    // used again.
    if (!alive)
        co_return;
    if (!confirmed)
        co_return;
    co_await applyMoveMerge(isMerge, *source->pk, *target->pk);
}

// Carries out a confirmed move or merge and returns true once it is stored. Until the store has
// accepted it, each failure puts the carts back as they were and shows an error. Clocks change
// only after that point, so a failed move leaves the source's time running.
QCoro::Task<bool> RestaurantUiNotifier::applyMoveMerge(bool isMerge, QString sourcePk, QString targetPk)
{
    const Alive alive(this);
    const QString failed = QStringLiteral("Ширээ шилжүүлэх үйлдэл амжилтгүй боллоо.");
    CartBH& carts = m_scope.read(cartBHProvider);
    // Taken before the time charge is carried over, so putting it back undoes that line as well as
    // the move.
    const CartBH::Snapshot before = carts.snapshot();
    const TableHiveModelPtr source = m_services.restaurant->records().byPkOrKey(sourcePk);
    // The time the source's guests used goes with their order, charged up to now.
    if (source)
        carryTimeCharge(carts, sourcePk, *source, Clock::instance().now(), storedItemFinder(), posInfo());
    const CartRef moved = isMerge ? carts.mergeCartToTable(sourcePk, targetPk) : carts.moveCartToTable(sourcePk, targetPk);
    if (!moved) {
        carts.putBack(before);
        DomainToasts::error(failed);
        co_return false;
    }
    // One transaction: the order is held at the target or still at the source, never lost.
    const CartPersistenceResult saved = co_await m_scope.read(cartPersistenceProvider).saveMovedCart(*moved, sourcePk);
    // A destroyed notifier answers false and leaves carts and clocks alone, even if the store has
    // taken the move.
    if (!alive)
        co_return {};
    if (!isSuccess(saved)) {
        // The store still holds the order at the source: so does the till.
        logError(QStringLiteral("[RestaurantUI] move of the held cart failed: ") + messageOf(saved));
        carts.putBack(before);
        DomainToasts::error(failed);
        co_return false;
    }
    // The source's clock stops with the order it charged; the next guests start their own.
    if (source && source->timer) {
        // Resetting the timer means a later start for this table is not turned away by the check
        // for a running clock.
        source->timer.reset();
        if (!saveTable(source))
            logError(QStringLiteral("[RestaurantUI] the stopped clock of table ") + source->name +
                     QStringLiteral(" could not be stored"));
        publishTable(source);
    }
    // At a time-charged target the moved guests' time runs from the move on.
    const bool sent = std::any_of(moved->items.begin(), moved->items.end(),
                                  [](const CartItemModel& line) { return CartBH::isDoneItemStatus(line.status); });
    // Only lines whose status counts as done start the target's clock; a cart without such a line
    // starts nothing here.
    if (sent)
        startPaidTableTimerOnOrderSent(targetPk);
    // Makes the target current and opens its cart. The call below then clears the selection again
    // but leaves the target current.
    co_await selectTable(targetPk);
    if (!alive)
        co_return {};
    setActionMode();
    co_return true;
}

// Starts the clock of a "paid" table, stores it and makes sure the tick runs. A table of another
// type, or one whose clock already runs, is left alone, so a second order does not restart the
// time.
void RestaurantUiNotifier::startPaidTableTimerOnOrderSent(const QString& tableId)
{
    if (tableId.isEmpty())
        return;
    TableRecords& records = m_services.restaurant->records();
    TableHiveModelPtr table = records.byPk(tableId);
    // The records are searched by pk only, so a table known just by its store key may be found
    // here as the current one.
    if (!table)
        table = state().currentTableModel;
    if (!table)
        return;
    const std::optional<BoxKey> key = records.keyOf(table.get());
    // Guards the fallback: the current table must really be the one asked for. For id "7", a table
    // without a pk stored under key 7 passes, while a current table with pk "9" does not.
    if (table->pk != tableId && !(key && keyText(*key) == tableId))
        return;
    if (table->tableType != QLatin1String("paid") || table->timer)
        return;
    table->timer = Clock::instance().now();
    saveTable(table);
    if (state().currentTableModel && state().currentTableModel->pk == table->pk)
        setCurrentTableModel(table);
    publishTable(table);
    startTimeItemSync();
    // Updates the charges at once instead of leaving them until the next tick, up to five minutes
    // away.
    refreshTimeCharges();
}

// Clears the table's clock and stores the record. An unknown table or one without a running clock
// ends here, so calling it twice does no harm.
QCoro::Task<> RestaurantUiNotifier::stopTableTimerAfterPayment(QString tableId)
{
    const TableHiveModelPtr table = m_services.restaurant->records().byPkOrKey(tableId);
    if (!table || !table->timer)
        co_return;
    table->timer.reset();
    if (!saveTable(table)) {
        logError(QStringLiteral("❌ [RestaurantUI] stopTableTimerAfterPayment failed: the table could not be stored"));
        logError(QStringLiteral("   Stack trace: (none)"));
        co_return;
    }
    RestaurantUiState next = state();
    if (next.currentTableModel && next.currentTableModel->pk == table->pk)
        next.currentTableModel = table;
    setState(next);
    publishTable(table);
}

// Safe to call for each table that starts: the timer is created once and the running flag is
// published only when it changes.
void RestaurantUiNotifier::startTimeItemSync()
{
    if (!m_timeItemTick) {
        m_timeItemTick = Clock::instance().createTimer(ClockTimer::Mode::Repeating);
        // The timer is its own connection context, so deleting it also drops the handler.
        QObject::connect(m_timeItemTick, &ClockTimer::timeout, m_timeItemTick, [this] { refreshTimeCharges(); });
    }
    // A running timer is not restarted. If a second table starts four minutes in, the tick still
    // comes one minute later and does not wait another five.
    if (!m_timeItemTick->isActive())
        m_timeItemTick->start(300s);
    if (!state().timeItemSyncRunning) {
        RestaurantUiState next = state();
        next.timeItemSyncRunning = true;
        setState(next);
    }
}

// The returned function holds the product box itself and not the notifier. It gives a copy of the
// item, so changes to it do not reach the stored record; a missing box or pk gives null.
std::function<std::shared_ptr<ItemModel>(const QString&)> RestaurantUiNotifier::storedItemFinder() const
{
    return [products = m_services.storage->productBox()](const QString& pk) -> std::shared_ptr<ItemModel> {
        const ItemModel* stored = products ? products->find(BoxKey(pk)) : nullptr;
        return stored ? std::make_shared<ItemModel>(*stored) : nullptr;
    };
}

std::optional<InfoModel> RestaurantUiNotifier::posInfo() const
{
    return m_services.pos ? m_services.pos->posInfo() : std::nullopt;
}

// Goes through all table records, not just the current one. Item finder, POS info and time are
// read once before the loop, so the tables are charged up to the same instant.
void RestaurantUiNotifier::refreshTimeCharges()
{
    const auto findItem = storedItemFinder();
    const std::optional<InfoModel> info = posInfo();
    const DateTime now = Clock::instance().now();
    CartBH& carts = m_scope.read(cartBHProvider);
    const TableRecords& records = m_services.restaurant->records();
    for (const TableHiveModelPtr& table : records.tables()) {
        // Without a time-charge item there is nothing to put on the cart.
        if (!table || table->inventoryItemId.value_or(QString()).isEmpty())
            continue;
        const std::optional<BoxKey> key = records.keyOf(table.get());
        // Passes the store key as text beside the record, so a table without a pk can still be
        // matched to its cart.
        applyTimeCharge(carts, tableKeyOf(table.get(), key ? std::optional<QString>(keyText(*key)) : std::nullopt), *table,
                        now, findItem, info);
    }
}

// Can be called at any time, also when no tick exists. The pointer is nulled so that a later start
// creates a new timer.
void RestaurantUiNotifier::stopTimeItemSync()
{
    if (m_timeItemTick) {
        m_timeItemTick->stop();
        delete m_timeItemTick;
        m_timeItemTick = nullptr;
    }
}

// Built without explicit parts, so this notifier takes its services from the locator, which must
// hold storage and restaurant by then.
const NotifierProvider<RestaurantUiNotifier> restaurantUiNotifierProvider(
    [](ProviderScope& scope) { return std::make_shared<RestaurantUiNotifier>(scope); });

} // namespace zarv::restaurant
