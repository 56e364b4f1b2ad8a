#pragma once

#include "foundation/records/catalogue/item_tag_model.h"
#include "foundation/records/catalogue/product_search_index.h"
#include "foundation/records/catalogue/public_item_category_model.h"
#include "foundation/records/catalogue/uom_model.h"
#include "foundation/responses/generic_response.h"
#include "utilities/result.h"

#include <QList>
#include <QString>

#include <qcorotask.h>

#include <memory>
#include <optional>

namespace zarv {

class ApiService;
class HttpService;
class ProductCacheService;
class StorageService;
class UserService;

/// The stored catalogue for the sale screens and the catalogue forms: the saleable items
/// (from the product index once it is built, else from the "ITEMS" box), their search and
/// paging, the tax authority's public item categories in their three boxes, and the two
/// item look-ups of the product form.
///
/// A process-wide singleton of the service locator's business group, started by the
/// locator's start step (`init`). UI thread only; nothing here throws.
class ProductService {
public:
    static constexpr qsizetype kPageSize = 50;
    /// A query with at least this many digits is a barcode.
    static constexpr qsizetype kBarcodeDigits = 8;

    /// Why the public category load stopped: the error, and the step it happened in.
    struct LoadError {
        QString message;
        QString trace;
    };

    /// Takes its collaborators from the service locator unless given. The product index is
    /// looked up in the locator on first need (unless given here) and then kept.
    explicit ProductService(std::shared_ptr<StorageService> storage = nullptr, std::shared_ptr<HttpService> http = nullptr,
                            std::shared_ptr<ApiService> api = nullptr, std::shared_ptr<UserService> users = nullptr,
                            std::shared_ptr<ProductCacheService> index = nullptr);
    ProductService(const ProductService&) = delete;
    ProductService& operator=(const ProductService&) = delete;

    /// Once per process: without a signed-in user it only marks itself initialised (the
    /// categories load after sign-in instead); otherwise it loads the public categories
    /// first. A failed load is logged and leaves it uninitialised, so a later init tries
    /// again.
    QCoro::Task<> init();
    bool isInitialized() const { return m_initialized; }

    /// Loads the public categories when a user is signed in (else logs a warning). Failures
    /// are logged, never passed on.
    QCoro::Task<> loadPublicCategoriesAfterAuth();

    /// The public categories of the three VAT types, in store order (empty when the box is
    /// closed).
    QList<PublicItemCategoryModel> hasVatPublicItemCategories() const;
    QList<PublicItemCategoryModel> vatFreePublicItemCategories() const;
    QList<PublicItemCategoryModel> vatZeroPublicItemCategories() const;
    /// The category under `id` in the has-VAT, VAT-free and VAT-zero box.
    std::optional<PublicItemCategoryModel> getPublicInventoryCategoryItem(const QString& id) const;
    std::optional<PublicItemCategoryModel> getVatFreeProductItemById(const QString& id) const;
    std::optional<PublicItemCategoryModel> getVatZeroProductItemById(const QString& id) const;

    /// The saleable items. With the index built: its own list, in its display order.
    /// Otherwise the items of "ITEMS" whose is_for_sale is exactly true: easy-mode ones
    /// first, then by name trimmed and lower-cased (ties keep the box order); within that,
    /// the items in stock (total_qty above 0 or absent) before the others.
    QList<ItemRef> items() const;

    /// The items matching `query` (lower-cased). A query with 8 or more digits is a
    /// barcode: the index's exact barcode, else code, look-up when built; without an index
    /// hit, the items of `source` whose barcodes, barcode or code contain it. Any other
    /// non-empty query goes to the index's text search when built; else the items of
    /// `source` whose code or name contains it (an empty query: every item with a code or
    /// a name). With `selectedCategoryPk`, only the items of that category remain. The
    /// result keeps the order of its source.
    QList<ItemRef> searchItems(const QList<ItemRef>& source, const std::optional<QString>& query,
                               const std::optional<QString>& selectedCategoryPk = std::nullopt) const;
    /// searchItems over items(), which are read only when the index cannot answer alone (not
    /// built, or a barcode query that neither its barcodes nor its codes hold).
    QList<ItemRef> searchCatalogue(const std::optional<QString>& query,
                                   const std::optional<QString>& selectedCategoryPk = std::nullopt) const;

    /// At most 50 items of `items()` after skipping `offset` items, keeping only those whose
    /// name contains `query` (both lower-cased) when it is not empty. Over a built index it
    /// reads only the items it looks at.
    QList<ItemRef> getPagedItems(qsizetype offset, const QString& query) const;

    /// POST "/m25_new/item_get_by_id/" {"hdr": {"item_id", "brc" as stored}}; the reply as it is.
    QCoro::Task<GenericResponse> getProduct(QString itemId);
    /// POST "/m25_new/tank_barcode_check/" {"hdr": {"barcode"}}; the reply as it is.
    QCoro::Task<GenericResponse> getBarcodeType(QString barcode);

    QList<UomModel> uomList() const;
    QList<ItemTagModel> itemTags() const;
    /// The item tags whose active flag is exactly true, in store order.
    QList<ItemTagModel> activeItemTags() const;

private:
    /// Loads the three category lists; stops at the first store or reading error.
    QCoro::Task<Result<void, LoadError>> loadPublicCategories();
    /// The product index once it is registered (kept from then on), else null.
    ProductCacheService* index() const;
    /// The index when it is built, else null.
    ProductCacheService* builtIndex() const;
    QList<ItemRef> storedSaleableItems() const;
    QCoro::Task<GenericResponse> postHeaderBody(QString path, nlohmann::ordered_json fields);

    std::shared_ptr<StorageService> m_storage;
    std::shared_ptr<HttpService> m_http;
    std::shared_ptr<ApiService> m_api;
    std::shared_ptr<UserService> m_users;
    mutable std::shared_ptr<ProductCacheService> m_index;
    bool m_initialized = false;
};

} // namespace zarv
