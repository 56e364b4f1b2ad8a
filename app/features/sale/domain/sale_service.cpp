/*
 * Connects the sale screens with the catalogue, the cart and the payment dialog. Item pages come
 * straight from the product index when nothing is filtered; otherwise filteredItems() finds the
 * matches, keeps them in one memo and pages are cut from that, with a slower catalogue search
 * while the index is not built. Cart commands arrive through onEvent() and run as detached
 * coroutines that log their own errors. The charge passes several guards before the payment state
 * is reset and the dialog opens. Work that continues after a worker's answer checks the service's
 * lifetime token before touching the service again.
 */
#include "features/sale/domain/sale_service.h"

#include "backend/catalogue/product_cache_service.h"
#include "backend/domain/product_service.h"
#include "backend/storage/storage_service.h"
#include "features/payments/payments_feature.h"
#include "features/sale/domain/qir_template_controller.h"
#include "features/sale/presentation/home/qir_sale_tabbar_state.h"
#include "foundation/log/log_service.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/hook_tables.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/records/record_store.h"
#include "foundation/runtime/task_runner.h"
#include "foundation/store/box_codecs.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/overlay/toast_service.h"
#include "utilities/background_worker.h"
#include "utilities/clock.h"
#include "utilities/qir_utils.h"

#include <QApplication>
#include <QDebug>
#include <QWidget>

#include <algorithm>
#include <stdexcept>

namespace zarv {

namespace {

// noquote() prints the text as it is; qDebug() would otherwise put a QString in quotes and escape
// it.
void saleDebugLine(const QString& text)
{
    qDebug().noquote() << text;
}

QString textOf(const QirTemplateEvent& event, const char* key)
{
    return event.value(QString::fromLatin1(key)).toText();
}

Value valueOf(const QirTemplateEvent& event, const char* key)
{
    return event.value(QString::fromLatin1(key));
}

/// The record carried under "ret"; throws when it holds another kind.
template<typename R>
const R& recordOf(const QirTemplateEvent& event, const char* what)
{
    const Value ret = valueOf(event, "ret");
    if (const R* record = ret.recordIf<R>())
        return *record;
    throw std::invalid_argument(std::string(what) + ": \"ret\" holds " + ret.kindName().toStdString());
}

/// Slices 20 items from `page` × 20; empty past the end.
template<typename List>
QList<ItemRef> itemPageOf(const List& list, int page)
{
    if (page < 0)
        return {};
    // Widened before the multiplication, so a large page number cannot overflow int. With 45
    // items, page 2 starts at 40 and returns 5 items; page 3 starts at 60 and is empty.
    const qsizetype from = qsizetype(page) * SaleService::kPageSize;
    if (from >= list.size())
        return {};
    return list.mid(from, SaleService::kPageSize);
}

// None and an empty string are different keys here, unlike in isBlank(), which treats both as no
// search.
bool sameKey(const std::optional<QString>& a, const std::optional<QString>& b)
{
    return a == b;
}

bool isBlank(const std::optional<QString>& text)
{
    return !text || text->isEmpty();
}

QList<ItemRef> keepMatching(QList<ItemRef> items, const std::optional<QString>& categoryPk,
                            const std::optional<QString>& itemType)
{
    // With no filter the list goes back untouched, in its original order.
    if (!categoryPk && !itemType)
        return items;
    QList<ItemRef> kept;
    // An item must pass both filters that are set. One without a category never matches a
    // requested category, because an empty optional differs from a set one.
    for (const ItemRef& item : items) {
        if (categoryPk && item->inventoryCategoryKey != categoryPk)
            continue;
        if (itemType && item->itemTypeKey != itemType)
            continue;
        kept.append(item);
    }
    return kept;
}

/// The positions of `index` (those of `within`, else all, in display order) whose item has
/// the category and item type asked for, read from the stored category and type alone.
std::vector<quint32> matchingPositions(const ProductSearchIndex& index, const AdapterRegistry& registry,
                                       const std::optional<std::vector<quint32>>& within,
                                       const std::optional<QString>& categoryPk, const std::optional<QString>& itemType)
{
    // Built once and shared by later calls; it limits decoding to the two fields the filters
    // compare.
    static const records::StoredFieldSet fields =
        records::storedFieldSet<ItemModel>(&ItemModel::inventoryCategoryKey, &ItemModel::itemTypeKey);
    const auto matches = [&](quint32 position) {
        // A record that cannot be decoded counts as no match, so one bad entry does not stop the
        // whole filter.
        const Result<ItemModel, CodecError> read = decodeRecordFields<ItemModel>(index.storedBytes(position), fields, registry);
        if (!read)
            return false;
        if (categoryPk && read.value().inventoryCategoryKey != categoryPk)
            return false;
        return !itemType || read.value().itemTypeKey == itemType;
    };
    std::vector<quint32> kept;
    // Walking the search hits in their given order keeps that order in the result. An empty
    // `within` list means the search found nothing and yields nothing, whereas no list at all
    // means the whole index is scanned.
    if (within) {
        for (const quint32 position : *within)
            if (matches(position))
                kept.push_back(position);
        return kept;
    }
    for (quint32 position = 0; position < quint32(index.itemCount()); ++position)
        if (matches(position))
            kept.push_back(position);
    return kept;
}

} // namespace

SaleService::SaleService(ProviderScope& scope, Services services) : m_scope(scope), m_services(std::move(services)) {}

// Finds the service in the locator or creates and registers it. The session passed in is used only
// by the call that creates the service; later calls get the existing one, bound to the first
// session.
std::shared_ptr<SaleService> SaleService::registered(ProviderScope& session)
{
    std::shared_ptr<SaleService> sale = getIt.find<SaleService>();
    if (!sale) {
        sale = std::make_shared<SaleService>(session);
        getIt.registerSingleton<SaleService>(sale);
    }
    return sale;
}

// ---- Collaborators -------------------------------------------------------------------------

ProductCacheService* SaleService::index()
{
    if (!m_services.index)
        m_services.index = getIt.find<ProductCacheService>();
    // Listens once per service, as soon as an index is available. A memo holds positions of one
    // index revision, so a change to another revision drops it; a notification with the same
    // revision leaves it in place.
    if (m_services.index && !m_indexWatch.isActive())
        m_indexWatch = m_services.index->listen([this](const quint64& revision) {
            if (m_memo && m_memo->revision != revision)
                m_memo.reset();
        });
    return m_services.index.get();
}

ProductCacheService* SaleService::readyIndex()
{
    // Callers get an index only when it is built, so a non-null result can be paged and searched
    // at once. Null covers both no index and one that is still unbuilt.
    ProductCacheService* held = index();
    return held && held->isBuilt() ? held : nullptr;
}

ProductService* SaleService::products()
{
    // Looked up on first need and then kept. A failed lookup is not remembered, so a catalogue
    // service registered later is still found.
    if (!m_services.products)
        m_services.products = getIt.find<ProductService>();
    return m_services.products.get();
}

// Prefers the storage handed to the constructor. Otherwise it asks the locator each time and keeps
// nothing, unlike index() and products().
StorageService* SaleService::storage() const
{
    if (m_services.storage)
        return m_services.storage.get();
    return getIt.find<StorageService>().get();
}

CartBHService* SaleService::cart() const
{
    return getIt.find<CartBHService>().get();
}

// Shows the first page before installing the loader, then hands the library state a callback that
// leads back to syncItems(). Calling it again replaces both the context and the callback.
SaleService& SaleService::initSale(QWidget* context)
{
    m_context = context;
    syncFirstPage();
    QirSaleState::instance().setSyncItem([this](int page, std::optional<QString> itemType, std::optional<QString> search,
                                                std::optional<QString> categoryPk) {
        return syncItems(page, std::move(itemType), std::move(search), std::move(categoryPk));
    });
    return *this;
}

// ---- Sale events -----------------------------------------------------------------------------

void SaleService::onEvent(const QirTemplateEvent& event)
{
    try {
        const QString section = textOf(event, "section");
        // The command runs detached, so onEvent() returns without waiting for it to finish. The
        // catch below covers reading the section and starting the command; cartEvent() logs errors
        // from the command itself.
        if (section == QLatin1String("cart"))
            startDetached(cartEvent(event), QStringLiteral("[SaleService] cart command"));
        // "checkout" and "menu" carry nothing the sale service acts on.
    } catch (const std::exception& e) {
        logError(QStringLiteral("❌ [SaleService.onEvent] ") + QString::fromUtf8(e.what()));
    }
}

// Takes the event by value: the coroutine may suspend after the sender's event is gone, and the
// copy lives in its frame until the end.
QCoro::Task<> SaleService::cartEvent(QirTemplateEvent event)
{
    try {
        const QString command = textOf(event, "command");
        if (command == QLatin1String("removeTempCart")) {
            // The key sits one level down, as "data" → "key". A missing map or key ends up as
            // empty text and is refused below.
            const QString key = valueOf(event, "data").toMap().value(QStringLiteral("key")).toText();
            if (key.isEmpty()) {
                logWarning(QStringLiteral("⚠️ removeTempCart: key is null/empty"));
                co_return;
            }
            saleDebugLine(QStringLiteral("🗑️ [SaleService] removeTempCart for key: ") + key);
            // The success line is printed only after the removal has completed; if it throws, the
            // catch at the end logs the error instead.
            co_await m_scope.read(cartPersistenceProvider).removeCart(key);
            saleDebugLine(QStringLiteral("✅ Temp cart removed via SaleService: ") + key);
        } else if (command == QLatin1String("editItem")) {
            const CartItemModel& line = recordOf<CartItemModel>(event, "editItem");
            openLineEditor(line, line.item ? line.item->name.value_or(QString()) : QString(), SaleDialogKind::custom);
        } else if (command == QLatin1String("changeAmount")) {
            // No screen acts on it.
        } else if (command == QLatin1String("quantityUp")) {
            saleDebugLine(QStringLiteral("quantityUp=============================="));
            // A copy, since the line is used for a call that suspends.
            const CartItemModel line = recordOf<CartItemModel>(event, "quantityUp");
            // A line without an item or without a key has no stored product to look up, so it is
            // passed over.
            if (line.item && line.item->pk)
                co_await updateQuantityDirect(*line.item->pk, true);
        } else if (command == QLatin1String("quantityDown") || command == QLatin1String("quantityChange")) {
            // Both commands run with `up` false, which skips the check for zero stock.
            const CartItemModel line = recordOf<CartItemModel>(event, "quantityDown");
            if (line.item && line.item->pk)
                co_await updateQuantityDirect(*line.item->pk, false);
        } else if (command == QLatin1String("addDiscount")) {
            if (const auto dialogs = getIt.find<DialogService>())
                startDetached(dialogs->showDialogBox(new QWidget(), QStringLiteral("Хямдралууд"),
                                                     {.contentPadding = QMargins(), .handler = std::make_shared<DialogHandler>()}),
                              QStringLiteral("[SaleService] discounts dialog"));
        } else if (command == QLatin1String("addCustomerToCart")) {
            const Value ret = valueOf(event, "ret");
            // Three cases: a customer record is set on the cart, a null "ret" changes nothing but
            // still refreshes the display, and another kind of value throws before the display is
            // told.
            if (const PosCustomerModel* customer = ret.recordIf<PosCustomerModel>())
                m_scope.read(cartBHProvider).setCustomer(*customer);
            else if (!ret.isNull())
                throw std::invalid_argument("addCustomerToCart: \"ret\" holds " + ret.kindName().toStdString());
            notifyToTemplate();
        } else if (command == QLatin1String("removeCustomerFromCart")) {
            m_scope.read(cartBHProvider).setCustomer(std::nullopt);
            notifyToTemplate();
        } else if (command == QLatin1String("customerNoteAdd")) {
            const PosCustomerModel& customer = recordOf<PosCustomerModel>(event, "customerNoteAdd");
            // The form is an optional hook; without it the command leaves only a debug line.
            if (m_screens.addCustomerNote)
                m_screens.addCustomerNote(customer);
            else
                saleDebugLine(QStringLiteral("[SaleService] the customer note form is not part of this build"));
        } else if (command == QLatin1String("searchByBarcode")) {
            searchByBarcode(valueOf(event, "ret").toText());
        }
    } catch (const std::exception& e) {
        logError(QStringLiteral("❌ [SaleService.cartEvent] ") + QString::fromUtf8(e.what()));
    }
}

void SaleService::searchByBarcode(const QString& barcode)
{
    ProductService* catalogue = products();
    // A blank barcode is never searched, so it takes the same path as an unknown one: the error
    // toast, and no change to the cart.
    const QList<ItemRef> hits =
        catalogue && !barcode.trimmed().isEmpty() ? catalogue->searchCatalogue(barcode.trimmed()) : QList<ItemRef>();
    if (hits.isEmpty()) {
        if (const auto toasts = getIt.find<ToastService>())
            toasts->showErrorToastMessage(QStringLiteral("Бараа олдсонгүй"));
        return;
    }
    // The first hit wins when several match. The cart receives its own copy, because catalogue
    // records are shared and const.
    if (CartBHService* carts = cart())
        carts->addItem(std::make_shared<ItemModel>(*hits.first()));
}

void SaleService::openLineEditor(const CartItemModel& line, const QString& title, SaleDialogKind kind)
{
    if (m_screens.editLine)
        m_screens.editLine(line, title, kind);
    else
        saleDebugLine(QStringLiteral("[SaleService] the line editor is not part of this build"));
}

// ---- Item loader -----------------------------------------------------------------------------

void SaleService::ensureCacheService()
{
    ProductCacheService* held = index();
    // Nothing to do without an index, with a built one, or after a start was already made.
    if (!held || held->isBuilt() || m_cacheInitStarted)
        return;
    // One start per service: the index's own lock queues further builds, and a failed build
    // is retried by the next sync or product save.
    m_cacheInitStarted = true;
    try {
        startDetached(held->initialize(), QStringLiteral("[SaleService] product index"));
    } catch (const std::exception& e) {
        logWarning(QStringLiteral("⚠️ [SaleService] Cache initialization failed: ") + QString::fromUtf8(e.what()));
    }
}

bool SaleService::canUseFastPath(const std::optional<QString>& itemType, const std::optional<QString>& search,
                                 const std::optional<QString>& categoryPk)
{
    // The index pages hold the whole catalogue in display order, so they answer only a query with
    // no search text, type or category. A true result also means that readyIndex() is not null,
    // which the callers rely on when they use it directly.
    return readyIndex() && isBlank(search) && !itemType && !categoryPk;
}

bool SaleService::Memo::answers(const std::optional<QString>& search, const std::optional<QString>& categoryPk,
                                const std::optional<QString>& type, quint64 at) const
{
    // The revision is part of the key: results found at revision 7 do not answer a query at
    // revision 8, even with the same filters. Results of the slow path carry revision 0.
    return sameKey(this->search, search) && sameKey(category, categoryPk) && sameKey(itemType, type) && revision == at;
}

qsizetype SaleService::Memo::size() const
{
    // Only one of the two lists is filled: `items` by the slow path, `found` by the index. When
    // both are empty the size is 0.
    return found.isEmpty() ? items.size() : found.size();
}

QList<ItemRef> SaleService::Memo::page(int index) const
{
    return found.isEmpty() ? itemPageOf(items, index) : itemPageOf(found, index);
}

// Answers from the memo when the filters and revision agree, otherwise searches anew and replaces
// it. Text is matched first, then category and type narrow those hits. The memo is returned by
// value, so a caller can page through it even if m_memo is reset meanwhile.
QCoro::Task<SaleService::Memo> SaleService::filteredItems(std::optional<QString> itemType, std::optional<QString> search,
                                                          std::optional<QString> categoryPk)
{
    ProductCacheService* ready = readyIndex();
    const quint64 revision = ready ? ready->revision() : 0;
    if (m_memo && m_memo->answers(search, categoryPk, itemType, revision))
        co_return *m_memo;

    if (!ready) {
        logWarning(QStringLiteral("⚠️ [SaleService] Cache not ready - using slow fallback path"));
        QList<ItemRef> base;
        if (ProductService* catalogue = products())
            base = catalogue->searchItems(catalogue->items(), search, categoryPk);
        // keepMatching() applies the item type, which searchItems() is not given, and checks the
        // category again. The whole result is kept, so further pages need no new search while the
        // index stays unready.
        m_memo = Memo{search, categoryPk, itemType, keepMatching(std::move(base), categoryPk, itemType), {}, revision};
        co_return *m_memo;
    }
    // The snapshot keeps one state of the index alive across the suspension, so the positions
    // found stay valid for it even if the index is rebuilt meanwhile.
    const std::shared_ptr<const ProductSearchIndex> snapshot = ready->snapshot();
    FoundItems found;
    std::optional<std::vector<quint32>> within;
    if (!isBlank(search)) {
        // Kept as found: the items are read when a page hands them out.
        found = ready->searchByText(*search);
        if (categoryPk || itemType) {
            const std::span<const quint32> positions = found.positions();
            within.emplace(positions.begin(), positions.end());
        }
    }
    if (categoryPk || itemType) {
        // Only the category and the item type of each item are read, on a worker.
        const Alive alive(m_lifetime);
        StorageService* store = storage();
        const SharedRegistry registry = store ? store->registry() : globalRegistry();
        // Everything is captured by value: the worker touches no member of the service, and its
        // shared pointers keep the index and the registry alive while it reads.
        auto matching = runInWorker([snapshot, registry, within, categoryPk, itemType] {
            return matchingPositions(*snapshot, *registry, within, categoryPk, itemType);
        });
        WorkerResult<std::vector<quint32>> kept = co_await matching;
        // The service may have been destroyed during the wait; m_memo must not be touched then,
        // and the caller gets an empty result.
        if (!alive)
            co_return Memo{};
        // If the worker gave no result, the same filter runs here on the calling thread: slower,
        // but with the same answer.
        if (!kept)
            kept = matchingPositions(*snapshot, *registry, within, categoryPk, itemType);
        found = FoundItems(snapshot, std::move(kept).value());
    } else if (isBlank(search)) {
        // With no filter at all, each position from 0 to the item count less one is listed, which
        // is the display order.
        std::vector<quint32> all(std::size_t(snapshot->itemCount()));
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = quint32(i);
        found = FoundItems(snapshot, std::move(all));
    }
    Memo made{search, categoryPk, itemType, {}, std::move(found), revision};
    // A later query may have been answered meanwhile: the memo keeps the latest made.
    m_memo = made;
    co_return made;
}

QCoro::Task<QList<ItemRef>> SaleService::syncItems(int page, std::optional<QString> itemType,
                                                   std::optional<QString> search, std::optional<QString> categoryPk)
{
    try {
        // Remembered even when the page comes from the fast path, because syncFirstPage() repeats
        // the last search with it.
        m_searchText = search;
        ensureCacheService();
        if (canUseFastPath(itemType, search, categoryPk))
            co_return readyIndex()->getPage(page);
        auto filtering = filteredItems(itemType, search, categoryPk);
        const Memo memo = co_await filtering;
        // A page past the end is empty. A failure below also gives an empty page, so the list sees
        // no exception.
        co_return memo.page(page);
    } catch (const std::exception& e) {
        logWarning(QStringLiteral("⚠️ [SaleService] item page failed: ") + QString::fromUtf8(e.what()));
        co_return {};
    }
}

QCoro::Task<int> SaleService::totalPagesFor(std::optional<QString> search, std::optional<QString> categoryPk)
{
    ensureCacheService();
    if (canUseFastPath(std::nullopt, search, categoryPk))
        co_return std::max<int>(1, int(readyIndex()->pageCount()));
    auto filtering = filteredItems(std::nullopt, search, categoryPk);
    const Memo memo = co_await filtering;
    // Rounds up and never goes below 1. At 20 a page, 41 items give 60 / 20 = 3 pages and 40 give
    // 59 / 20 = 2; no items give 0, raised to 1.
    co_return std::max<int>(1, int((memo.size() + kPageSize - 1) / kPageSize));
}

void SaleService::setSelectedCategory(const std::optional<QString>& categoryPk)
{
    // Choosing the same category again keeps the memo, so its pages need no new search.
    if (categoryPk == m_selectedCategory)
        return;
    m_selectedCategory = categoryPk;
    m_memo.reset();
}

void SaleService::invalidateItemCache()
{
    m_memo.reset();
}

// Sorts names from last to first by swapping the operands: "Tea" comes before "Milk". Items
// without a name compare as empty text and go last; equal names are ordered by ascending key, so
// the result does not depend on the input order.
bool SaleService::nameDescending(const ItemRef& a, const ItemRef& b)
{
    const QString nameA = a->name.value_or(QString());
    const QString nameB = b->name.value_or(QString());
    if (const int byName = QString::compare(nameB, nameA); byName != 0)
        return byName < 0;
    return a->pk.value_or(QString()) < b->pk.value_or(QString());
}

// Pushes page 0 for the remembered search and category by one of three routes: the index page when
// nothing is filtered, a sorted catalogue search while the index is not built, or filteredItems()
// otherwise. The first two set the items before returning; the last may do so later.
void SaleService::syncFirstPage()
{
    if (ProductCacheService* ready = readyIndex(); ready && isBlank(m_searchText) && !m_selectedCategory) {
        QirSaleState::instance().setItems(ready->getPage(0));
        return;
    }
    if (!readyIndex()) {
        QList<ItemRef> items;
        if (ProductService* catalogue = products())
            items = catalogue->searchItems(catalogue->items(), m_searchText, m_selectedCategory);
        std::stable_sort(items.begin(), items.end(), &SaleService::nameDescending);
        QirSaleState::instance().setItems(items.mid(0, kPageSize));
        return;
    }
    // A text search is answered at once; a chosen category is read on a worker first.
    startDetached(
        [](SaleService* self, Alive alive) -> QCoro::Task<> {
            // The lambda captures nothing and takes `self` and `alive` as parameters. Parameters
            // are copied into the coroutine's frame, while captures would be lost with the
            // temporary lambda at the first suspension.
            auto filtering = self->filteredItems(std::nullopt, self->m_searchText, self->m_selectedCategory);
            const Memo memo = co_await filtering;
            // After the wait the page is published only if the service still exists.
            if (alive)
                QirSaleState::instance().setItems(memo.page(0));
        }(this, Alive(m_lifetime)),
        QStringLiteral("[SaleService] the first item page"));
}

// ---- One item's refresh ----------------------------------------------------------------------

QCoro::Task<> SaleService::updateQuantityDirect(QString itemKey, bool up)
{
    StorageService* store = storage();
    const auto box = store ? store->productBox() : nullptr;
    const std::optional<ItemModel> stored = box ? box->get(BoxKey(itemKey)) : std::nullopt;
    if (!stored)
        co_return;
    // Only raising is refused, and only for a stock of exactly 0. An item with no recorded
    // quantity is not held back.
    if (up && stored->totalQty && stored->totalQty->toReal() == 0) {
        if (const auto toasts = getIt.find<ToastService>())
            toasts->showErrorToastMessage(QStringLiteral("Үлдэгдэл хүрэлцэхгүй"));
        co_return;
    }
    // Held until the coroutine ends, so refreshes run one after another. updateItem() reads the
    // box again by key, so a record that changed during the wait is shown in its newer form.
    auto turn = co_await m_quantityUpdates.lock();
    notifyToTemplate();
    updateItem(*stored);
}

// Uses only the key of `item` and takes the data from the product box. The item state gets the
// stored record, or an empty one when the box has none; the current library page is then changed
// only if it contains that key.
void SaleService::updateItem(const ItemModel& item)
{
    if (!item.pk)
        return;
    StorageService* store = storage();
    const auto box = store ? store->productBox() : nullptr;
    const std::optional<ItemModel> stored = box ? box->get(BoxKey(*item.pk)) : std::nullopt;
    saleDebugLine(QStringLiteral("updateItem============================== ") +
              (stored ? stored->pk.value_or(QString()) : QStringLiteral("none")));
    QirSaleItemState::instance().setItem(stored ? *stored : ItemModel());
    if (!stored)
        return;
    try {
        const std::optional<QList<ItemRef>>& current = QirSaleState::instance().items();
        if (!current)
            return;
        QList<ItemRef> copy = *current;
        for (ItemRef& entry : copy) {
            if (entry && entry->pk == item.pk) {
                // The entry gets a new record instead of an edit in place, since others may share
                // the old one. The loop stops at the first match.
                entry = std::make_shared<const ItemModel>(*stored);
                QirSaleState::instance().setItems(copy);
                return;
            }
        }
    } catch (const std::exception& e) {
        logError(QStringLiteral("❌ [SaleService.updateItem] Failed to update sale.items list: ") +
                 QString::fromUtf8(e.what()));
    }
}

// ---- The charge ------------------------------------------------------------------------------

bool SaleService::dialogBlocksCharge(const QWidget* origin)
{
    // The usual case: with no dialog open, the origin does not matter.
    if (!PaymentNotifier::isAnyDialogOpen())
        return false;
    // An open dialog blocks the charge unless the request came from inside that very dialog, as
    // when the checkout itself is shown in one. An origin outside a dialog, or none, is therefore
    // refused.
    const DialogRoute* host = origin ? DialogRoute::of(origin) : nullptr;
    if (!host)
        return true;
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs || dialogs->topDialog() != host || !host->isOpen())
        return true;
    // The checkout's own host is the top dialog: only a native modal window still refuses.
    return QApplication::activeModalWidget() != nullptr;
}

void SaleService::makePayment(bool isMobile, const QWidget* origin)
{
    saleDebugLine(QStringLiteral("🔄 [SaleService] makePayment command received, isMobile: ") +
              (isMobile ? QStringLiteral("true") : QStringLiteral("false")));
    const DateTime now = Clock::instance().now();
    // Repeated presses are stopped twice: by the flag until its timer fires, and by the time since
    // the last accepted request. A refused press does not move that time, so constant pressing
    // cannot extend the wait.
    if (m_paymentBusy)
        return;
    if (m_lastPaymentRequest &&
        std::chrono::duration_cast<std::chrono::milliseconds>(now - *m_lastPaymentRequest) < kPaymentGuard)
        return;
    if (dialogBlocksCharge(origin))
        return;

    m_lastPaymentRequest = now;
    m_paymentBusy = true;
    // The timer belongs to m_timerOwner, so it is destroyed with its owner and cannot call back
    // afterwards. It starts before the cart is read, which means the flag is released even when
    // there is no cart or the opening throws.
    ClockTimer* release = Clock::instance().createTimer(ClockTimer::Mode::SingleShot, &m_timerOwner);
    QObject::connect(release, &ClockTimer::timeout, release, [this, release] {
        m_paymentBusy = false;
        release->deleteLater();
    });
    release->start(kPaymentGuard);

    try {
        const CartRef selected = cart() ? cart()->selectedCart() : nullptr;
        if (!selected)
            return;
        saleDebugLine(QStringLiteral("💰 [SaleService] - Items count: ") + QString::number(selected->itemCount()));
        saleDebugLine(QStringLiteral("💰 [SaleService] - Total amount: ") + QString::number(selected->totalAmount));
        saleDebugLine(QStringLiteral("💰 [SaleService] - Remaining amount: ") + QString::number(selected->remainingAmount()));
        // Must come before the dialog opens, so that amounts and the bank from an earlier attempt
        // are not carried into this one.
        resetPaymentState();
        m_scope.read(paymentNotifierProvider)
            .openForSelectedCart(isMobile ? PaymentDialogLayout::fullScreen : PaymentDialogLayout::centred);
    } catch (const std::exception& e) {
        saleDebugLine(QStringLiteral("❌ [SaleService] Error opening payment dialog: ") + QString::fromUtf8(e.what()));
    }
}

void SaleService::resetPaymentState()
{
    m_scope.read(paymentNotifierProvider).clearInvoicePaymentContext();
    CartBH& carts = m_scope.read(cartBHProvider);
    carts.setCashPaymentAmount(0);
    carts.setBankPaymentAmount(0);
    // Read after the two amounts were set to 0, because the copy below replaces the whole cart and
    // must not be taken from the earlier state.
    const CartRef selected = carts.selectedCart();
    if (!selected || !selected->metadata || !selected->metadata->is_object())
        return;
    // Without either bank key there is nothing to remove, and the cart is not replaced needlessly.
    if (!selected->metadata->contains("bank_id") && !selected->metadata->contains("bank_name"))
        return;
    // The metadata update of the cart only merges keys: the copy without the two bank keys
    // takes the cart's place instead.
    CartState copy = *selected;
    // Erasing an absent key does nothing, so a cart with only one of the two needs no separate
    // case.
    copy.metadata->erase("bank_id");
    copy.metadata->erase("bank_name");
    carts.setCartDate(copy);
}

// ---- Customer display and hot keys -------------------------------------------------------------

void SaleService::notifyToTemplate(const CartRef& cart)
{
    try {
        // An unset hook means no display is attached. Errors are logged and go no further, so a
        // failing display does not interrupt the cart command that called this.
        if (const auto& notify = cartHooks().notifyToTemplate)
            notify(cart);
    } catch (const std::exception& e) {
        logWarning(QStringLiteral("⚠️ [SaleService] Failed to send data to secondary display: ") +
                   QString::fromUtf8(e.what()));
    }
}

void SaleService::removeLastItem()
{
    CartBHService* carts = cart();
    const CartRef selected = carts ? carts->selectedCart() : nullptr;
    if (!selected || selected->items.isEmpty())
        return;
    // A reference into the cart held by `selected`, which stays in scope until the removal is
    // done.
    const CartItemModel& last = selected->items.last();
    if (last.item && last.item->pk)
        carts->removeItem(*last.item);
}

void SaleService::editLastItem()
{
    CartBHService* carts = cart();
    const CartRef selected = carts ? carts->selectedCart() : nullptr;
    if (!selected || selected->items.isEmpty())
        return;
    // Copied, so the editor receives a line that does not depend on the cart's own list.
    const CartItemModel last = selected->items.last();
    if (!last.item || !last.item->pk)
        return;
    // The title is the item name, a space and the line's price as currency; a missing name leaves
    // the part before the space empty.
    openLineEditor(last, last.item->name.value_or(QString()) + QLatin1Char(' ') + QirUtils::currency(last.price),
                   SaleDialogKind::standard);
}

void SaleService::addCart()
{
    if (CartBHService* carts = cart())
        carts->addCart();
    // Sent even when no cart service is registered, in which case no cart was added.
    notifyToTemplate();
}

void SaleService::receiptReverse()
{
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showToastMessage(QStringLiteral("Баримтын буцаалт\nТун удахгүй"));
}

void SaleService::requestFocusSearchItem()
{
    QirSaleTabbarState::instance().requestFocusSearchItem();
}

// The screens the registered service opens; none while no service is registered.
ZARV_HOOK_PROBE(saleServiceScreens, "SaleService::screens()", "SaleServiceScreens", [] {
    // Only looks the service up and does not create it, so probing has no side effect. Without a
    // service the answer has one false per field, the same length as the real one.
    const std::shared_ptr<SaleService> sale = getIt.find<SaleService>();
    return sale ? HookTables::fieldsSet(sale->screens())
                : std::vector<bool>(HookTables::fieldCount<SaleServiceScreens>(), false);
})

} // namespace zarv
