#pragma once

#include "features/inventory/domain/product_widget_state.h"
#include "foundation/notifiers/auto_dispose_provider.h"
#include "foundation/notifiers/notifier.h"
#include "foundation/records/catalogue/item_model.h"
#include "foundation/records/catalogue/product_search_index.h"
#include "foundation/records/system/product.h"

#include <QList>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace zarv {

class ProductService;

/// What the price-label dialog shows: the saleable items loaded so far in pages of 50 with
/// their name filter, and the dialog's print state. `products`, `filteredProducts` and
/// `categories` have no local source and stay empty.
struct ProductsState {
    QList<Product> products{};
    QList<Product> filteredProducts{};
    QList<ItemModel> categories{};
    /// The pages loaded so far, in page order.
    QList<ItemRef> items{};
    QString searchQuery{};
    bool isLoading = false;
    bool isLoadingCategories = false;
    std::optional<QString> errorMessage{};
    /// Set to 0 by a refresh; not otherwise kept up.
    int currentPage = 1;
    bool hasMoreProducts = false;
    ProductWidgetState labelPrintState = ProductWidgetState::idle;

    bool operator==(const ProductsState&) const = default;
};

/// The paged saleable items of the label dialog, read from the local catalogue only.
///
/// One page loads at a time. A refresh or a new query that comes while a page loads drops
/// that page when it arrives and loads again for the current query, so the list never
/// holds a page of a query that is no longer asked for. UI thread only.
class PagedProductsNotifier : public Notifier<ProductsState>, public std::enable_shared_from_this<PagedProductsNotifier> {
public:
    /// One page: at most 50 saleable items whose name contains the query, after `offset`.
    using PageSource = std::function<QCoro::Task<QList<ItemRef>>(qsizetype offset, QString query)>;

    /// `items` starts as the first page of the unfiltered list; `pages` is
    /// ProductService::getPagedItems unless given.
    explicit PagedProductsNotifier(std::shared_ptr<ProductService> products = nullptr, PageSource pages = {});

    /// Makes a notifier whose initial load (categories, products, then the first page) runs
    /// after the current turn of the event loop.
    static std::shared_ptr<PagedProductsNotifier> create(std::shared_ptr<ProductService> products = nullptr, PageSource pages = {});

    /// Loads the next page of the current query. `refresh` starts the list again; a
    /// `searchQuery` that differs from the current one replaces it.
    QCoro::Task<> loadItems(bool refresh = false, std::optional<QString> searchQuery = std::nullopt);
    void changeLabelPrintState(ProductWidgetState next);
    QCoro::Task<> loadProducts();
    QCoro::Task<> loadCategories();

private:
    QCoro::Task<> initialLoad();

    PageSource m_pages;
    /// Raised by every refresh and every change of the query: a page asked for under an
    /// older generation is dropped.
    quint64 m_generation = 0;
};

/// Auto-disposed: a new state each time the label dialog opens after it was closed.
extern const AutoDisposeProvider<PagedProductsNotifier> pagedProductsNotifierProvider;

} // namespace zarv
