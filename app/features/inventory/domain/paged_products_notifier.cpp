#include "features/inventory/domain/paged_products_notifier.h"

#include "backend/domain/product_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"

#include <QTimer>

#include <exception>

namespace zarv {

const AutoDisposeProvider<PagedProductsNotifier> pagedProductsNotifierProvider(
    [](ProviderScope&) { return PagedProductsNotifier::create(); });

PagedProductsNotifier::PagedProductsNotifier(std::shared_ptr<ProductService> products, PageSource pages)
    : Notifier(ProductsState{}), m_pages(std::move(pages))
{
    const std::shared_ptr<ProductService> source = getIt.require<ProductService>(std::move(products));
    if (source) {
        // The first page, so that the dialog has rows at its first frame; the whole catalogue
        // would make the dialog build a row for each of tens of thousands of items first.
        ProductsState initial;
        initial.items = source->getPagedItems(0, QString());
        setState(std::move(initial));
    }
    if (!m_pages) {
        m_pages = [source](qsizetype offset, QString query) -> QCoro::Task<QList<ItemRef>> {
            co_return source ? source->getPagedItems(offset, query) : QList<ItemRef>{};
        };
    }
}

std::shared_ptr<PagedProductsNotifier> PagedProductsNotifier::create(std::shared_ptr<ProductService> products, PageSource pages)
{
    auto notifier = std::make_shared<PagedProductsNotifier>(std::move(products), std::move(pages));
    QTimer::singleShot(0, [weak = std::weak_ptr<PagedProductsNotifier>(notifier)] {
        if (const auto self = weak.lock())
            startDetached(self->initialLoad(), QStringLiteral("[PagedProducts] the initial load"));
    });
    return notifier;
}

QCoro::Task<> PagedProductsNotifier::initialLoad()
{
    const auto self = shared_from_this();
    co_await loadCategories();
    co_await loadProducts();
    co_await loadItems();
}

QCoro::Task<> PagedProductsNotifier::loadItems(bool refresh, std::optional<QString> searchQuery)
{
    const auto self = weak_from_this().lock();
    ProductsState next = state();
    if (refresh) {
        next.items.clear();
        next.currentPage = 0;
        ++m_generation;
    }
    if (searchQuery && *searchQuery != next.searchQuery) {
        next.searchQuery = *searchQuery;
        ++m_generation;
    }
    setState(next);
    if (state().isLoading)
        co_return; // the running load sees the new generation and loads again
    next.isLoading = true;
    next.errorMessage = std::nullopt;
    setState(next);

    try {
        for (;;) {
            const quint64 generation = m_generation;
            auto asking = m_pages(state().items.size(), state().searchQuery);
            const QList<ItemRef> page = co_await asking;
            if (generation != m_generation)
                continue; // asked for a list that was refreshed or re-queried meanwhile
            if (!page.isEmpty()) {
                ProductsState loaded = state();
                loaded.items.append(page);
                setState(loaded);
            }
            break;
        }
    } catch (const std::exception&) {
        // A failed page is not reported; the list stays as it was.
    }
    ProductsState done = state();
    done.isLoading = false;
    setState(done);
}

void PagedProductsNotifier::changeLabelPrintState(ProductWidgetState next)
{
    ProductsState changed = state();
    changed.labelPrintState = next;
    setState(changed);
}

QCoro::Task<> PagedProductsNotifier::loadProducts()
{
    ProductsState next = state();
    next.isLoading = true;
    next.errorMessage = std::nullopt;
    setState(next);
    // There is no local source of these records: both readings answer nothing.
    const QList<Product> products;
    next.products = products;
    next.filteredProducts = products;
    next.hasMoreProducts = products.size() > 19;
    next.isLoading = false;
    setState(next);
    co_return;
}

QCoro::Task<> PagedProductsNotifier::loadCategories()
{
    ProductsState next = state();
    next.isLoadingCategories = true;
    setState(next);
    next.categories = {};
    next.isLoadingCategories = false;
    setState(next);
    co_return;
}

} // namespace zarv
