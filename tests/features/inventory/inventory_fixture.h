/*
 * Gives the inventory tests a working set of catalogue services, with helpers to fill the local
 * store and to read back what was sent. The services are built over the base fixture's storage,
 * http and api, and share one product index. The constructor registers three of them in getIt,
 * sets the branch code and finishes the index's initialisation before a test body runs; the
 * destructor takes the registrations out again. A test usually stores its rows, runs a notifier or
 * service, and then inspects the requests by path.
 */
#pragma once

// A paired terminal against the fake back-office on loopback with the real store in a
// temporary folder, the catalogue services over it (the product service and the product
// index), the toasts of a window, a stored branch code, and the session's scope.

#include "backend/domain/domain_fixture.h"

#include "backend/catalogue/product_cache_service.h"
#include "backend/domain/product_service.h"
#include "backend/domain/user_service.h"
#include "backend/state/sync_notifier.h"
#include "features/inventory/domain/product_save_form.h"
#include "features/inventory/inventory_feature.h"
#include "foundation/notifiers/provider_scope.h"

#include "route_support.h"

#include <QApplication>

#include <memory>

namespace zarv::test {

class InventoryFixture : public DomainFixture {
protected:
    static constexpr const char* kInsertPath = "/m25_new/item_insert/";
    static constexpr const char* kEditPath = "/m25_new/item_edit/";
    static constexpr const char* kReadBackPath = "/m25_new/item_get_by_id/";
    static constexpr const char* kUploadPath = "/upload_files";

    // The members at the end of the class already exist when this body runs, so getIt receives the
    // same objects that catalogue() hands out.
    InventoryFixture()
    {
        getIt.registerSingleton<ApiService>(api);
        getIt.registerSingleton<ProductService>(products);
        getIt.registerSingleton<ProductCacheService>(index);
        setConfig(SettingsKey::brcCode, Value(QStringLiteral("B01")));
        runTask(index->initialize());
    }
    // Members are destroyed after this body, so the services are still alive while they are
    // removed, in the reverse order of registration.
    ~InventoryFixture() override
    {
        getIt.unregister<ProductCacheService>();
        getIt.unregister<ProductService>();
        getIt.unregister<ApiService>();
    }

    ProductsNotifier::Services catalogue() const
    {
        return {.api = api, .http = sharedHttp, .storage = storage, .products = products, .index = index};
    }

    /// A new product as the form saves it.
    static ProductUpsert milk()
    {
        // Category 12 and unit 3 are bare ids: this function puts no rows for them in the store.
        return ProductUpsert{.productData = Json::object(),
                             .barcode = QStringLiteral("8650001"),
                             .code = QStringLiteral("ITE000001"),
                             .isProduct = true,
                             .name = QStringLiteral("Сүү 1л"),
                             .price = 1500,
                             .wholesalePrice = 0,
                             .wholesaleQty = 0,
                             .categoryId = QStringLiteral("12"),
                             .tags = {},
                             .uomId = QStringLiteral("3")};
    }

    void storeItem(ItemModel item)
    {
        // The pk is copied out first, because the order in which arguments are evaluated is not
        // fixed and the same call moves the item away.
        const QString pk = item.pk.value_or(QString());
        ASSERT_TRUE(storage->productBox()->put(BoxKey(pk), std::move(item)).ok());
    }
    // Replaces the whole unit box. The second string of each pair serves as both the unit's name
    // and its category key. A failed ASSERT returns from this helper alone, so the calling test
    // carries on.
    void storeUnits(const QList<std::pair<QString, QString>>& pkAndCategory)
    {
        ASSERT_TRUE(storage->uomBox()->clear().ok());
        for (const auto& [pk, kind] : pkAndCategory) {
            UomModel unit;
            unit.pk = pk;
            unit.name = kind;
            unit.uomCategory = ValueMap{{QStringLiteral("key"), Value(kind)}};
            ASSERT_TRUE(storage->uomBox()->put(BoxKey(pk), unit).ok());
        }
    }
    static void storePublic(const std::shared_ptr<Box<PublicItemCategoryModel>>& box, const QString& pk, const QString& name,
                            const QString& code)
    {
        ASSERT_TRUE(box->put(BoxKey(pk), PublicItemCategoryModel{.pk = pk, .name = name, .code = code}).ok());
    }

    /// The "hdr" of the requests to `path`, in order.
    std::vector<Json> headersTo(const char* path) const
    {
        // One entry for each request, so the size also tells how often the path was called; no
        // request gives an empty vector.
        std::vector<Json> headers;
        for (const fake::RecordedRequest& request : backend.requestsTo(QString::fromLatin1(path)))
            headers.push_back(bodyOf(request)["hdr"]);
        return headers;
    }
    /// The keys of `object`, in order.
    static std::vector<std::string> keysOf(const Json& object)
    {
        std::vector<std::string> keys;
        for (auto it = object.begin(); it != object.end(); ++it)
            keys.push_back(it.key());
        return keys;
    }
    std::vector<QString> pathsRequested() const
    {
        std::vector<QString> paths;
        for (const fake::RecordedRequest& request : backend.requests())
            paths.push_back(request.path);
        return paths;
    }
    int libraryRefreshes() { return scope.read(libraryRefreshProvider).state(); }

    // Members are built in the order of declaration. The product service takes the user service
    // and the index, so both must stay above it, or it would be given pointers that are not yet
    // constructed.
    std::shared_ptr<UserService> users = std::make_shared<UserService>(storage, sharedHttp);
    std::shared_ptr<ProductCacheService> index = std::make_shared<ProductCacheService>(storage);
    std::shared_ptr<ProductService> products = std::make_shared<ProductService>(storage, sharedHttp, api, users, index);
    ProviderScope scope;
};

} // namespace zarv::test
