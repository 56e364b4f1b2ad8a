/*
 * Reads and writes item records in the product box, and publishes the first page of them as
 * notifier state. The repository functions answer a missing store, a closed box or a refused write
 * with a failure text instead of throwing. The notifier is created first and loads from a
 * zero-delay timer, so its watchers start from the default loading state. load() then replaces
 * that state with a page or an error, and setFirstItemAsEasyMode() works only on a state that
 * load() has filled.
 */
#include "features/inventory/domain/product_repository.h"

#include "backend/storage/storage_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"

#include <QTimer>

namespace zarv {

const AutoDisposeProvider<ProductRepository> productRepositoryProvider(
    [](ProviderScope&) { return std::make_shared<ProductRepositoryImpl>(); });

const AutoDisposeProvider<StoredProductsNotifier> storedProductsNotifierProvider(
    [](ProviderScope& scope) { return StoredProductsNotifier::create(productRepositoryProvider.watch(scope)); });

ProductRepositoryImpl::ProductRepositoryImpl(std::shared_ptr<StorageService> storage)
    : m_storage(getIt.require<StorageService>(std::move(storage)))
{
}

QCoro::Task<Result<ProductPage, QString>> ProductRepositoryImpl::getProductPage(qsizetype from)
{
    const std::shared_ptr<Box<ItemModel>> box = m_storage ? m_storage->productBox() : nullptr;
    if (!box || !box->isOpen())
        co_return failure(QStringLiteral("Failed to get products: the box ITEMS is not open"));
    ProductPage page;
    page.total = box->count();
    // Passing an entry reads nothing; only the page's own entries are decoded.
    auto at = box->entries().begin();
    const auto end = box->entries().end();
    // The walk also stops at the end of the box, so a position past it gives an empty page that
    // still carries the total. With 120 records and `from` 100, 100 entries are passed, 20 are
    // read and the total is 120.
    for (qsizetype skipped = 0; skipped < from && at != end; ++skipped)
        ++at;
    for (; at != end && page.items.size() < kPageSize; ++at)
        page.items.append((*at).second);
    co_return page;
}

QCoro::Task<Result<void, QString>> ProductRepositoryImpl::updateProduct(ItemModel item)
{
    const std::shared_ptr<Box<ItemModel>> box = m_storage ? m_storage->productBox() : nullptr;
    if (!box || !box->isOpen())
        co_return failure(QStringLiteral("Failed to update product: the box ITEMS is not open"));
    if (!item.pk || item.pk->isEmpty())
        co_return failure(QStringLiteral("Failed to update product: the item has no pk"));
    if (const StoreStatus stored = box->put(BoxKey(*item.pk), item); !stored)
        co_return failure(QStringLiteral("Failed to update product: ") + stored.error().message);
    co_return Result<void, QString>();
}

QCoro::Task<Result<void, QString>> ProductRepositoryImpl::updateStoredProduct(QString pk, std::function<void(ItemModel&)> change)
{
    const std::shared_ptr<Box<ItemModel>> box = m_storage ? m_storage->productBox() : nullptr;
    if (!box || !box->isOpen())
        co_return failure(QStringLiteral("Failed to update product: the box ITEMS is not open"));
    std::optional<ItemModel> stored = pk.isEmpty() ? std::nullopt : box->get(BoxKey(pk));
    if (!stored)
        co_return failure(QStringLiteral("Failed to update product: no item %1 is stored").arg(pk));
    // Nothing is awaited between the get and the put, so no other coroutine of this thread can
    // write the record in between. An await here would let `change` work on an outdated copy.
    change(*stored);
    if (const StoreStatus written = box->put(BoxKey(pk), std::move(*stored)); !written)
        co_return failure(QStringLiteral("Failed to update product: ") + written.error().message);
    co_return Result<void, QString>();
}

StoredProductsNotifier::StoredProductsNotifier(std::shared_ptr<ProductRepository> repository)
    : Notifier(StoredProducts{}), m_repository(std::move(repository))
{
}

std::shared_ptr<StoredProductsNotifier> StoredProductsNotifier::create(std::shared_ptr<ProductRepository> repository)
{
    auto notifier = std::make_shared<StoredProductsNotifier>(std::move(repository));
    // The load cannot start in the constructor, where weak_from_this() is still empty. The weak
    // pointer lets a notifier that was released before the timer fires go without loading.
    QTimer::singleShot(0, [weak = std::weak_ptr<StoredProductsNotifier>(notifier)] {
        if (const auto self = weak.lock())
            startDetached(self->load(), QStringLiteral("[StoredProducts] the load"));
    });
    return notifier;
}

QCoro::Task<> StoredProductsNotifier::load()
{
    // Held in the coroutine frame, this keeps the notifier alive until the awaited read has
    // returned and the state is set.
    const auto self = weak_from_this().lock();
    if (!m_repository) {
        setState({.status = StoredProducts::Status::failed,
                  .items = {},
                  .total = 0,
                  .error = QStringLiteral("Failed to load products: no repository")});
        co_return;
    }
    auto reading = m_repository->getProductPage(0);
    const Result<ProductPage, QString> read = co_await reading;
    // The loading status is not set again on a reload, so the earlier list stays published until
    // the result arrives. A failure then replaces it with an empty one.
    if (read)
        setState({.status = StoredProducts::Status::loaded, .items = read.value().items, .total = read.value().total, .error = {}});
    else
        setState({.status = StoredProducts::Status::failed,
                  .items = {},
                  .total = 0,
                  .error = QStringLiteral("Failed to load products: ") + read.error()});
}

QCoro::Task<Result<void, QString>> StoredProductsNotifier::setFirstItemAsEasyMode()
{
    const auto self = weak_from_this().lock();
    if (state().status != StoredProducts::Status::loaded || state().items.isEmpty())
        co_return Result<void, QString>();
    StoredProducts next = state();
    next.items[0].isEasyMode = true;
    // A first item without a pk gives the empty text, which updateStoredProduct() answers with a
    // failure.
    const QString pk = next.items.first().pk.value_or(QString());
    // The list is published before the write is awaited, so watchers see the flag without waiting
    // for the store.
    setState(next);
    auto storing = m_repository->updateStoredProduct(pk, [](ItemModel& item) { item.isEasyMode = true; });
    const Result<void, QString> stored = co_await storing;
    if (!stored)
        co_return failure(QStringLiteral("Failed to set first item as easy mode: ") + stored.error());
    co_return Result<void, QString>();
}

} // namespace zarv
