#pragma once

// The discount calculation over the real pieces: the fake back-office on loopback (paired,
// with a live token), the store in a temporary folder, the manual clock, the session's cart
// notifiers in a scope of their own with the cart's discount hook wired as the cart feature
// wires it, and the customer-display hook recorded.

#include "cart_fixture.h"

#include "backend/network/http_fixture.h"
#include "foundation/runtime/service_locator.h"

#include "route_support.h"

#include <QTest>

namespace zarv::test {

inline const QString kDiscountPath = QStringLiteral("/m25_new/compute_discount_promotion/");

class DiscountFixture : public HttpFixture {
protected:
    using Json = nlohmann::ordered_json;

    DiscountFixture() : m_sharedHttp(std::make_shared<HttpService>())
    {
        getIt.registerSingleton<HttpService>(m_sharedHttp);
        api = std::make_shared<ApiService>(m_sharedHttp, sharedService());
        pos = std::make_shared<PosService>(api, sharedService());
        getIt.registerSingleton<PosService>(pos);
        pair();
        grantToken();
        InfoModel info;
        info.inventoryLocationId = QStringLiteral("12");
        storePosInfo(info);

        cartHooks() = CartHooks{};
        cartHooks().notifyToTemplate = [this](const CartRef& cart) { displayed.append(cart); };
        cartHooks().triggerDiscountCalculation = [this] { discount().triggerDiscountCalculation(); };
    }
    ~DiscountFixture() override
    {
        m_cart.reset();
        cartHooks() = CartHooks{};
        getIt.unregister<PosService>();
        getIt.unregister<HttpService>();
    }

    CartBHService& cart()
    {
        if (!m_cart)
            m_cart = std::make_unique<CartBHService>(scope, sharedService());
        return *m_cart;
    }
    CartBH& bh() { return cart().cartBH(); }
    /// The scope's discount calculation over the fixture's services, made on first use.
    CartDiscount& discount()
    {
        if (!scope.contains(cartDiscountProvider))
            scope.overrideWith(cartDiscountProvider,
                               std::make_shared<CartDiscount>(bh(), scope.read(isCalculatingDiscountProvider),
                                                              CartDiscount::Services{sharedService(), pos, api}));
        return scope.read(cartDiscountProvider);
    }
    bool calculatingFlag() { return scope.read(isCalculatingDiscountProvider).state(); }

    /// Stores the item under its pk in "ITEMS" and returns a record of its own.
    std::shared_ptr<ItemModel> item(const ItemFields& fields)
    {
        const ItemModel model = itemModelOf(fields);
        EXPECT_TRUE(service().productBox()->put(BoxKey(fields.pk), model).ok());
        return std::make_shared<ItemModel>(model);
    }
    void storePosInfo(const InfoModel& info) { ASSERT_TRUE(pos->setPosInfo(info).ok()); }

    QList<CartItemModel> lines()
    {
        const CartRef selected = cart().selectedCart();
        return selected ? selected->items : QList<CartItemModel>();
    }

    /// The discount requests the back-office received, as JSON.
    QList<Json> discountBodies() const
    {
        QList<Json> bodies;
        for (const fake::RecordedRequest& request : backend.requestsTo(kDiscountPath))
            bodies.append(Json::parse(request.body.toStdString()));
        return bodies;
    }
    /// Answers the next discount request with `data` under "ret".
    void scriptReply(const Json& data)
    {
        backend.overrideReply("POST", kDiscountPath, fake::okReply(Json{{"data", data}}), 1);
    }
    /// Moves the clock past the debounce and waits (bounded, in real time) until the
    /// calculation that it started has ended.
    void fireAndSettle()
    {
        clock.advance(CartDiscount::debounce);
        settleCalculation();
    }
    void settleCalculation()
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !discount().isCalculating(); }, 5000));
    }

    std::shared_ptr<ApiService> api;
    std::shared_ptr<PosService> pos;
    ProviderScope scope;
    QList<CartRef> displayed;

private:
    std::shared_ptr<HttpService> m_sharedHttp;
    std::unique_ptr<CartBHService> m_cart;
};

} // namespace zarv::test
