/*
 * Builds the services from the bottom up and registers each in the global getIt, so that code
 * under test finds the same objects the test holds. Tests put records into the boxes with the
 * store helpers, which bypass the services, and then call loaded() or the service's own load to
 * bring them into memory. The cart and restaurant services share one provider scope with the floor
 * and order notifiers, so a change made through a service can be read from them. The destructor
 * unregisters the services in reverse order, which leaves the locator free for the next test.
 */
#pragma once

// The restaurant over the real pieces: the fake back-office on loopback (paired, with a live
// token), the store in a temporary folder, the manual clock, the session's cart notifiers in a
// scope of their own, the kit's toasts and dialogs on an offscreen window, and the restaurant
// service and floor state as the feature registers them.

#include "backend/domain/pos_service.h"
#include "backend/network/api_service.h"
#include "backend/network/http_fixture.h"
#include "features/cart/cart_feature.h"
#include "features/restaurant/restaurant_feature.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"

#include "route_support.h"
#include "support/kit_driver.h"

namespace zarv::test {

/// A stored table as the tests write it.
struct TableFields {
    // The key of the record in the box, separate from pk, which may be absent. Tests can thus
    // store a table that is known by its key alone.
    QString key;
    std::optional<QString> pk{};
    QString sector = QStringLiteral("1");
    QString name = QStringLiteral("Ширээ");
    // Position and size are optional so that a test can store a table without them; by default it
    // is 4 by 4 at the origin.
    std::optional<double> x = 0.0;
    std::optional<double> y = 0.0;
    std::optional<double> width = 4.0;
    std::optional<double> height = 4.0;
    std::optional<qint64> chair{};
    std::optional<QString> status{};
    std::optional<QString> shape{};
    std::optional<QString> tableType{};
};

class RestaurantFixture : public HttpFixture {
protected:
    using Json = nlohmann::ordered_json;

    // The order matters: ApiService needs the HTTP service, PosService needs ApiService, and
    // RestaurantService takes both. The cart hooks are global, so they are emptied before the cart
    // and restaurant services exist; doing it later would also wipe hooks set while those are
    // built.
    RestaurantFixture() : m_sharedHttp(std::make_shared<HttpService>())
    {
        getIt.registerSingleton<HttpService>(m_sharedHttp);
        api = std::make_shared<ApiService>(m_sharedHttp, sharedService());
        getIt.registerSingleton<ApiService>(api);
        pos = std::make_shared<PosService>(api, sharedService());
        getIt.registerSingleton<PosService>(pos);
        pair();
        grantToken();
        cartHooks() = CartHooks{};
        cart = std::make_shared<CartBHService>(scope, sharedService());
        getIt.registerSingleton<CartBHService>(cart);
        restaurant = std::make_shared<RestaurantService>(scope, RestaurantServiceParts{sharedService(), api, pos});
        getIt.registerSingleton<RestaurantService>(restaurant);
    }
    // The services that depend on others leave the locator first. The hooks are cleared so that
    // none stays behind to reach into this test's scope once it is gone.
    ~RestaurantFixture() override
    {
        getIt.unregister<RestaurantService>();
        getIt.unregister<CartBHService>();
        cartHooks() = CartHooks{};
        getIt.unregister<PosService>();
        getIt.unregister<ApiService>();
        getIt.unregister<HttpService>();
    }

    void setActivity(const QString& activity)
    {
        InfoModel info;
        info.posActivity = activity;
        // A failed assertion here leaves only this helper: it is recorded, but the test that
        // called it carries on.
        ASSERT_TRUE(pos->setPosInfo(info).ok());
    }
    void storeHall(const QString& pk, const QString& name, const QString& flag = QStringLiteral("10"))
    {
        PosSectorModel hall;
        hall.pk = pk;
        hall.name = name;
        hall.flag = flag;
        ASSERT_TRUE(service().sectorBox()->put(BoxKey(pk), hall).ok());
    }
    TableHiveModel tableOf(const TableFields& fields) const
    {
        // The key is not part of the record, so it is not copied here; storeTable uses it for the
        // box. The chair field becomes peopleCount.
        TableHiveModel table;
        table.pk = fields.pk;
        table.sector = fields.sector;
        table.name = fields.name;
        table.xPosition = fields.x;
        table.yPosition = fields.y;
        table.width = fields.width;
        table.height = fields.height;
        table.peopleCount = fields.chair;
        table.status = fields.status;
        table.shape = fields.shape;
        table.tableType = fields.tableType;
        return table;
    }
    void storeTable(const TableFields& fields)
    {
        ASSERT_TRUE(service().tableBox()->put(BoxKey(fields.key), tableOf(fields)).ok());
    }
    /// Reloads the service's lists from the store and hands out the shared record of `key`.
    TableHiveModelPtr loaded(const QString& key)
    {
        // Reloading first makes records written by storeTable visible. The lookup accepts either
        // the pk or the box key.
        runTask(restaurant->loadFromDatabase());
        return restaurant->records().byPkOrKey(key);
    }
    // Reads what is in the store now, so a test can compare it with the shared record that
    // loaded() gives.
    std::optional<TableHiveModel> stored(const QString& key) const { return m_service->tableBox()->get(BoxKey(key)); }

    restaurant::RestaurantUiNotifier& floor() { return scope.read(restaurant::restaurantUiNotifierProvider); }
    restaurant::RestaurantNotifier& orders() { return scope.read(restaurant::restaurantNotifierProvider); }
    std::shared_ptr<ItemModel> item(const QString& pk, double price = 1000.0)
    {
        ItemModel model;
        model.pk = pk;
        model.name = QStringLiteral("Хуушуур");
        model.price = price;
        model.totalQty = Number(100);
        model.itemTypeKey = QStringLiteral("service");
        // The item is stored as a product and also returned as a separate copy, so changing the
        // returned one does not touch the store. The check is an EXPECT because an ASSERT cannot
        // be used in a function that returns a value.
        EXPECT_TRUE(service().productBox()->put(BoxKey(pk), model).ok());
        return std::make_shared<ItemModel>(model);
    }
    /// One line on the cart of table `pk`.
    void orderOn(const QString& pk)
    {
        // addItem names no cart, so the table's cart has to be chosen first for the line to land
        // on it.
        cart->getOrCreateCartForTable(pk);
        cart->addItem(item(QStringLiteral("p1")));
    }
    QStringList toasts() const { return window.toastMessages(); }

    KitWindow window;
    std::shared_ptr<ApiService> api;
    std::shared_ptr<PosService> pos;
    // Declared before the cart and restaurant services, which are built on it; members are
    // destroyed in reverse order, so the fixture lets go of those services before the scope ends.
    ProviderScope scope;
    std::shared_ptr<CartBHService> cart;
    std::shared_ptr<RestaurantService> restaurant;

private:
    std::shared_ptr<HttpService> m_sharedHttp;
};

} // namespace zarv::test
