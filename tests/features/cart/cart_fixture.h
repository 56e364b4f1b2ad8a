#pragma once

// The cart engine over a real store in a temporary folder: the session's cart notifiers in a
// scope of their own, the POS service over the store, the kit's toasts on an offscreen window,
// and the customer-display and discount hooks recorded.

#include "backend/domain/pos_service.h"
#include "backend/network/api_service.h"
#include "backend/network/http_service.h"
#include "features/cart/cart_feature.h"
#include "foundation/notifiers/provider_scope.h"

#include "support/kit_driver.h"
#include "support/storage_fixture.h"

#include <memory>

namespace zarv::test {

/// A catalogue item as the tests store it.
struct ItemFields {
    QString pk;
    std::optional<Number> stock = Number(100);
    std::optional<double> price = 1000.0;
    std::optional<QString> type = QStringLiteral("product");
    QString name = QStringLiteral("Сүү");
    std::optional<double> wholesaleQty{};
    std::optional<double> wholesalePrice{};
    std::optional<QString> vatType = QStringLiteral("has_vat");
    std::optional<bool> cityTaxable{};
};

/// The catalogue record of `fields`.
inline ItemModel itemModelOf(const ItemFields& fields)
{
    ItemModel model;
    model.pk = fields.pk;
    model.name = fields.name;
    model.totalQty = fields.stock;
    model.price = fields.price;
    model.itemTypeKey = fields.type;
    model.wholeSaleQty = fields.wholesaleQty;
    model.wholeSalePrice = fields.wholesalePrice;
    model.vatType = fields.vatType;
    model.isCapitalTaxable = fields.cityTaxable;
    return model;
}

class CartFixture : public StorageFixture {
protected:
    CartFixture()
    {
        initService();
        registerService();
        m_http = std::make_shared<HttpService>(sharedService());
        m_api = std::make_shared<ApiService>(m_http, sharedService());
        pos = std::make_shared<PosService>(m_api, sharedService());
        getIt.registerSingleton<PosService>(pos);
        cartHooks() = CartHooks{};
        cartHooks().notifyToTemplate = [this](const CartRef& cart) { displayed.append(cart); };
        cartHooks().triggerDiscountCalculation = [this] { ++discountStarts; };
    }
    ~CartFixture() override
    {
        m_cart.reset();
        cartHooks() = CartHooks{};
        getIt.unregister<PosService>();
    }

    /// The facade over the fixture's scope, made on first use.
    CartBHService& cart()
    {
        if (!m_cart)
            m_cart = std::make_unique<CartBHService>(scope, sharedService());
        return *m_cart;
    }
    CartBH& bh() { return cart().cartBH(); }

    /// Stores the item under its pk in "ITEMS" and returns the catalogue's record of it: a
    /// record of its own, as the screens load it.
    std::shared_ptr<ItemModel> item(const ItemFields& fields)
    {
        const ItemModel model = itemModelOf(fields);
        EXPECT_TRUE(service().productBox()->put(BoxKey(fields.pk), model).ok());
        return std::make_shared<ItemModel>(model);
    }
    /// Replaces the stored stock of `pk` (another writer than the cart, such as the sync).
    void setStoredStock(const QString& pk, std::optional<Number> stock)
    {
        std::optional<ItemModel> stored = service().productBox()->get(BoxKey(pk));
        ASSERT_TRUE(stored);
        stored->totalQty = stock;
        ASSERT_TRUE(service().productBox()->put(BoxKey(pk), *stored).ok());
    }
    /// The stored stock of `pk` as text ("7.0", "10"); "none" without one, "absent" without
    /// a record.
    QString storedStock(const QString& pk) const
    {
        const std::optional<ItemModel> stored = m_service->productBox()->get(BoxKey(pk));
        if (!stored)
            return QStringLiteral("absent");
        return stored->totalQty ? stored->totalQty->toString() : QStringLiteral("none");
    }
    void storePosInfo(const InfoModel& info) { ASSERT_TRUE(pos->setPosInfo(info).ok()); }

    /// The lines of the selected cart.
    QList<CartItemModel> lines()
    {
        const CartRef selected = cart().selectedCart();
        return selected ? selected->items : QList<CartItemModel>();
    }
    QStringList toasts() const { return window.toastMessages(); }

    KitWindow window;
    std::shared_ptr<PosService> pos;
    ProviderScope scope;
    /// Every cart handed to the customer display, in order (null: "no cart named").
    QList<CartRef> displayed;
    int discountStarts = 0;

private:
    std::shared_ptr<HttpService> m_http;
    std::shared_ptr<ApiService> m_api;
    std::unique_ptr<CartBHService> m_cart;
};

} // namespace zarv::test
