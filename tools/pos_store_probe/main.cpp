// Reads the POS's store after the POS has ended, for the demo's checks: the stored and the
// failed sales, the stored stock of the named items, the restaurant's orders (status, table
// and total) and the keys of the held table carts, as one JSON object on standard output.
// Runs with the POS's environment (its home and data folders), so that it opens the same
// store with the same key.
//   pos_store_probe <item pk>...
#include "backend/storage/storage_service.h"
#include "foundation/store/hive_manager.h"

#include <QCoreApplication>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <qcorotask.h>

#include <cstdio>

using namespace zarv;
using Json = nlohmann::ordered_json;

namespace {

Json salesOf(const QList<TransactionSyncHiveModel>& sales)
{
    Json list = Json::array();
    for (const TransactionSyncHiveModel& sale : sales)
        list.push_back(sale.toJson());
    return list;
}

QCoro::Task<int> probe(QStringList pks)
{
    if (const auto placed = co_await HiveManager::registerAdapters(); !placed) {
        std::fprintf(stderr, "pos_store_probe: %s\n", qPrintable(placed.error()));
        co_return 1;
    }
    StorageService storage;
    if (const StoreStatus opened = co_await storage.init(); !opened) {
        std::fprintf(stderr, "pos_store_probe: %s\n", qPrintable(opened.error().message));
        co_return 1;
    }
    Json out = Json::object();
    out["transaction"] = salesOf(storage.transactionBox()->values());
    out["failed_card_txn"] = salesOf(storage.failedCardTxn()->values());
    Json stock = Json::object();
    for (const QString& pk : pks) {
        const std::optional<ItemModel> item = storage.productBox()->get(BoxKey(pk));
        stock[pk.toStdString()] = item && item->totalQty ? Json(item->totalQty->toReal()) : Json();
    }
    out["stock"] = std::move(stock);
    Json orders = Json::array();
    for (const RestaurantOrder& order : storage.restaurantOrderBox()->values())
        orders.push_back(Json{{"status", order.status.toStdString()},
                              {"table", order.table && order.table->pk ? Json(order.table->pk->toStdString()) : Json()},
                              {"total", order.totalAmount}});
    out["restaurant_orders"] = std::move(orders);
    Json held = Json::array();
    for (const BoxKey& key : storage.tempCartBox()->keys())
        held.push_back(key.isText() ? Json(key.toText().toStdString()) : Json(key.toInt()));
    out["held_carts"] = std::move(held);
    std::printf("%s\n", out.dump().c_str());
    co_return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zarvposv2"));
    QCoreApplication::setOrganizationName(QStringLiteral("ZARV"));
    QStringList pks = QCoreApplication::arguments().mid(1);
    int code = 1;
    QTimer::singleShot(0, &app, [&] {
        [](QStringList items, int* result) -> QCoro::Task<> {
            *result = co_await probe(std::move(items));
            QCoreApplication::quit();
        }(pks, &code);
    });
    app.exec();
    return code;
}
