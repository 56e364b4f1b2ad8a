#pragma once

// The sale service over the real cart engine and a real store in a temporary folder: the
// product index and the product service over the "ITEMS" box, the cart facade and the sale
// service registered in the service locator, the kit's toasts and dialogs on an offscreen
// window.

#include "backend/catalogue/product_cache_service.h"
#include "backend/domain/product_service.h"
#include "features/payments/payments_feature.h"
#include "features/sale/sale_feature.h"
#include "utilities/clock.h"

#include "features/cart/cart_fixture.h"

#include <memory>

namespace zarv::test {

/// A saleable catalogue item.
struct SaleItem {
    QString pk;
    QString name;
    std::optional<QString> category{};
    std::optional<Number> stock = Number(10);
    std::optional<QString> barcode{};
    std::optional<QString> type = QStringLiteral("product");
};

class SaleFixture : public CartFixture {
protected:
    SaleFixture()
    {
        index = std::make_shared<ProductCacheService>(sharedService());
        getIt.registerSingleton<ProductCacheService>(index);
        products = std::make_shared<ProductService>(sharedService(), nullptr, nullptr, nullptr, index);
        getIt.registerSingleton<ProductService>(products);
        getIt.registerSingleton<CartBHService>(std::shared_ptr<CartBHService>(&cart(), [](CartBHService*) {}));
        sale = std::make_shared<SaleService>(scope, SaleService::Services{sharedService(), products, index});
        getIt.registerSingleton<SaleService>(sale);
    }
    ~SaleFixture() override
    {
        QirSaleState::instance().setSyncItem({});
        getIt.unregister<SaleService>();
        getIt.unregister<CartBHService>();
        getIt.unregister<ProductService>();
        getIt.unregister<ProductCacheService>();
    }

    void store(const SaleItem& wanted)
    {
        ItemModel item;
        item.pk = wanted.pk;
        item.name = wanted.name;
        item.isForSale = true;
        item.price = 1000.0;
        item.totalQty = wanted.stock;
        item.inventoryCategoryKey = wanted.category;
        item.barcode = wanted.barcode;
        item.itemTypeKey = wanted.type;
        item.vatType = QStringLiteral("has_vat");
        ASSERT_TRUE(service().productBox()->put(BoxKey(wanted.pk), item).ok());
    }
    /// `count` items "<prefix> 1" … named with a two-digit number, keys "<prefix>-n".
    void storeMany(const QString& prefix, int count, std::optional<QString> category = std::nullopt)
    {
        for (int n = 1; n <= count; ++n)
            store({prefix + QLatin1Char('-') + QString::number(n),
                   prefix + QLatin1Char(' ') + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')), category});
    }
    void buildIndex() { runTaskOrThrow(index->rebuild()); }

    static QStringList namesOf(const QList<ItemRef>& items)
    {
        QStringList names;
        for (const ItemRef& item : items)
            names.append(item->name.value_or(QString()));
        return names;
    }

    std::shared_ptr<ProductCacheService> index;
    std::shared_ptr<ProductService> products;
    std::shared_ptr<SaleService> sale;
};

} // namespace zarv::test
