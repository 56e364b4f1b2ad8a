/*
 * Keeps held orders in the "temp_cart" box and mirrors them in a published map. A save turns the
 * cart into a record, refuses it when its bill is already a sale or a line has no item id, writes
 * the box and only then changes the map; saveCart is the same path without a source key. Removal
 * follows the same order, so a failed write leaves the map untouched. On construction the records
 * are read back into carts with totals computed anew, and paid orders are skipped.
 */
#include "features/cart/domain/cart_persistence.h"

#include "backend/storage/storage_service.h"
#include "backend/upload/sale_steps.h"
#include "backend/upload/txn_notifier.h"
#include "features/cart/domain/cart_pricing.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "utilities/clock.h"
#include "utilities/money.h"

namespace zarv {

namespace {

const QString kCartSaveFailed = QStringLiteral("Failed to save cart: ");
const QString kCartRemoveFailed = QStringLiteral("Failed to remove cart: ");

} // namespace

CartPersistence::CartPersistence(std::shared_ptr<StorageService> storage)
    : Notifier(PersistedCarts{}), m_storage(getIt.require<StorageService>(std::move(storage)))
{
    // Loading reads m_storage, so the base class starts with an empty map and the stored carts
    // follow once the member is set.
    setState(loadAllCartsFromStorage());
}

QString CartPersistence::storageKey(const CartState& cart)
{
    return cart.tableId ? *cart.tableId : cart.billNo;
}

PersistedCarts CartPersistence::loadAllCartsFromStorage() const
{
    PersistedCarts loaded;
    // Missing storage or a closed box gives an empty map, not an error.
    const std::shared_ptr<Box<TempCartModel>> box = m_storage ? m_storage->tempCartBox() : nullptr;
    if (!box || !box->isOpen())
        return loaded;
    for (const auto& [key, record] : box->entries()) {
        // The key type is tested first because both the paid check and the map need a text key.
        if (key.isText() && !heldOrderIsPaid(*m_storage, record, key.toText()))
            loaded.carts.insert(key.toText(), tempCartModelToCartState(record));
    }
    return loaded;
}

bool heldOrderIsPaid(const StorageService& storage, const TempCartModel& record, const QString& key)
{
    // The sale is looked up by bill number, then by table id, then by the key itself. A record
    // with no bill number and table id "T5" counts as paid when a sale is stored under "T5".
    return isBillStoredAsSale(storage, record.billNo.isEmpty() ? record.tableId.value_or(key) : record.billNo);
}

qsizetype dropPaidHeldOrders(StorageService& storage)
{
    const std::shared_ptr<Box<TempCartModel>> box = storage.tempCartBox();
    if (!box || !box->isOpen())
        return 0;
    // Keys are gathered first and deleted afterwards, so the box does not change while its entries
    // are being walked. Entries under integer keys are checked here too, unlike in the load.
    QList<BoxKey> paid;
    for (const auto& [key, record] : box->entries())
        if (heldOrderIsPaid(storage, record, key.isText() ? key.toText() : QString()))
            paid.append(key);
    for (const BoxKey& key : paid) {
        // A failed delete is logged and the loop goes on, so one bad record does not hold back the
        // others.
        if (const StoreStatus removed = box->remove(key); !removed)
            logError(QStringLiteral("[CartPersistence] the paid order held under %1 stays: %2").arg(key.debugText(), removed.error().message));
        else
            logWarning(QStringLiteral("[CartPersistence] the paid order held under %1 was left from a stop; it is removed").arg(key.debugText()));
    }
    return paid.size();
}

std::variant<TempCartModel, QString> CartPersistence::cartStateToTempCartModel(const CartState& cart)
{
    // One line without an item id refuses the whole cart, so no order is stored with lines
    // missing. saveMovedCart puts its prefix before the text, giving for instance: Failed to save
    // cart: a line of "Tea" has no item id.
    for (const CartItemModel& line : cart.items) {
        if (!line.item || !line.item->pk)
            return QStringLiteral("a line of \"%1\" has no item id")
                .arg(line.item ? line.item->name.value_or(QString()) : QStringLiteral("no item"));
    }
    TempCartModel record;
    record.billNo = cart.billNo;
    record.tableId = cart.tableId;
    // The list form keeps every line in cart order (a sent and a draft line of one item stay
    // two); the flag tells readers, and the restore at start, that the list holds the lines.
    record.isService = true;
    record.items = cart.items;
    record.cashPaymentAmount = cart.cashPaymentAmount;
    record.bankPaymentAmount = cart.bankPaymentAmount;
    record.loanPaymentAmount = cart.loanPaymentAmount;
    record.qpayAmount = cart.qpayAmount;
    // The cart's discount travels in m20Discount; tempCartModelToCartState reads it back from
    // there, as 0 when the record has none.
    record.m20Discount = cart.discountAmount;
    record.promotionNames = cart.promotionNames;
    record.promotionIds = cart.promotionIds;
    return record;
}

CartState CartPersistence::tempCartModelToCartState(const TempCartModel& record)
{
    CartState cart = CartState::empty();
    cart.items = record.lines();
    cart.id = record.tableId ? *record.tableId : record.billNo;
    // Records written by cartStateToTempCartModel have the flag set, so they come back as service
    // carts whatever type they were held with.
    cart.type = record.isService ? CartType::service : CartType::regular;

    // The record has no total, so it is summed from the lines: the discounted line total where
    // there is one, otherwise the line's amount. A line discounted to 4500 beside one of 1000
    // gives 5500.
    double total = 0.0;
    bool discounted = false;
    for (const CartItemModel& line : cart.items) {
        if (line.discountedTotalPrice) {
            discounted = true;
            total += *line.discountedTotalPrice;
        } else {
            total += line.amount();
        }
    }
    const CartPricing::CartTotals taxes = CartPricing::calculateTotals(cart.items);
    // One discounted line is enough to leave the sum unrounded, as in calculateTotals. Otherwise
    // rounding removes binary residue, so that 0.1 + 0.2 reads 0.3. Only the taxes are taken from
    // `taxes`, not its total.
    cart.totalAmount = discounted ? total : roundHalfAwayFromZero(total, 8);
    cart.vatAmount = taxes.vat;
    cart.cityTaxAmount = taxes.cityTax;

    cart.discountAmount = record.m20Discount.value_or(0.0);
    cart.billNo = record.billNo;
    cart.tableId = record.tableId;
    cart.promotionNames = record.promotionNames;
    cart.promotionIds = record.promotionIds;
    cart.cashPaymentAmount = record.cashPaymentAmount;
    cart.bankPaymentAmount = record.bankPaymentAmount;
    cart.loanPaymentAmount = record.loanPaymentAmount;
    cart.qpayAmount = record.qpayAmount.value_or(0.0);
    cart.customerId = record.customer ? record.customer->pk : std::nullopt;
    cart.lastUpdated = Clock::instance().now();
    return cart;
}

// Saves and removals both reach the box through here. An empty answer means success; the map is
// not touched, so callers update it only after that answer.
std::optional<QString> CartPersistence::write(std::vector<std::pair<BoxKey, TempCartModel>> puts,
                                              const QList<BoxKey>& removes) const
{
    const std::shared_ptr<Box<TempCartModel>> box = m_storage ? m_storage->tempCartBox() : nullptr;
    if (!box || !box->isOpen())
        return QStringLiteral("the box \"temp_cart\" is not open");
    if (const StoreStatus written = box->putAndRemove(std::move(puts), removes); !written)
        return written.error().message;
    return std::nullopt;
}

QCoro::Task<CartPersistenceResult> CartPersistence::saveCart(CartState cart)
{
    // A null source key marks a plain save: saveMovedCart then deletes no other record.
    auto saving = saveMovedCart(std::move(cart), QString());
    co_return co_await saving;
}

QCoro::Task<CartPersistenceResult> CartPersistence::saveMovedCart(CartState cart, QString sourceKey)
{
    // Taken before `cart` is moved into the map at the end.
    const QString key = storageKey(cart);
    if (m_storage && isBillStoredAsSale(*m_storage, cart.billNo))
        co_return CartPersistenceError{kCartSaveFailed + QStringLiteral("bill %1 is paid").arg(cart.billNo)};
    std::variant<TempCartModel, QString> record = cartStateToTempCartModel(cart);
    if (const QString* why = std::get_if<QString>(&record))
        co_return CartPersistenceError{kCartSaveFailed + *why};

    std::vector<std::pair<BoxKey, TempCartModel>> puts;
    puts.emplace_back(BoxKey(key), std::get<TempCartModel>(std::move(record)));
    QList<BoxKey> removes;
    // Moving from T1 to T2 puts the order under T2 and deletes T1. With equal keys nothing may be
    // deleted, since the delete would name the very record being stored.
    const bool moved = !sourceKey.isNull() && sourceKey != key;
    if (moved)
        removes.append(BoxKey(sourceKey));
    if (const std::optional<QString> failed = write(std::move(puts), removes))
        co_return CartPersistenceError{kCartSaveFailed + *failed};
    // Reached only after the write succeeded; a cart without lines does not count as a kept order.
    if (!cart.items.isEmpty())
        passSaleStep(SaleStep::cartKept);

    // Nothing is awaited between reading the map and setting it, so no other work on the UI thread
    // can change it in between.
    PersistedCarts next = state();
    if (moved)
        next.carts.remove(sourceKey);
    next.carts.insert(key, std::move(cart));
    setState(std::move(next));
    co_return CartPersistenceSuccess{QStringLiteral("Cart saved successfully")};
}

QCoro::Task<CartPersistenceResult> CartPersistence::removeCart(QString key)
{
    // The box goes first: if the delete fails, the cart stays in the map as it stays in the store.
    if (const std::optional<QString> failed = write({}, {BoxKey(key)}))
        co_return CartPersistenceError{kCartRemoveFailed + *failed};
    PersistedCarts next = state();
    next.carts.remove(key);
    setState(std::move(next));
    co_return CartPersistenceSuccess{QStringLiteral("Cart removed successfully")};
}

// The scope is not used; the storage comes from the service locator.
const NotifierProvider<CartPersistence> cartPersistenceProvider([](ProviderScope&) { return std::make_shared<CartPersistence>(); });

} // namespace zarv
