// Reads the POS's store after the POS has ended, for the demo's checks: the stored and the
// failed sales, the stored stock of the named items, the restaurant's orders (status, table
// and total), the keys of the held table carts and the card charges kept without a recorded
// sale, as one JSON object on standard output. Runs with the POS's environment (its home and
// data folders), so that it opens the same store with the same key.
//   pos_store_probe <item pk>...
// Before the POS's first start it sets a new installation up for card sales instead: the
// card terminal of the terminal-link program, the question whether to print the receipt
// during a payment, and one bank, selected for card payments (what the payment settings
// store when a manager sets them).
//   pos_store_probe --card-till <terminal id> <bank number> <bank name>
#include "backend/storage/storage_service.h"
#include "features/payments/domain/card_charge_journal.h"
#include "foundation/store/hive_manager.h"

#include <QCoreApplication>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <qcorotask.h>

#include <cstdio>
#include <memory>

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

/// The POS's store, opened; null, with the reason on standard error, when it cannot be.
QCoro::Task<std::shared_ptr<StorageService>> openStore()
{
    if (const auto placed = co_await HiveManager::registerAdapters(); !placed) {
        std::fprintf(stderr, "pos_store_probe: %s\n", qPrintable(placed.error()));
        co_return std::shared_ptr<StorageService>();
    }
    auto storage = std::make_shared<StorageService>();
    if (const StoreStatus opened = co_await storage->init(); !opened) {
        std::fprintf(stderr, "pos_store_probe: %s\n", qPrintable(opened.error().message));
        co_return std::shared_ptr<StorageService>();
    }
    co_return storage;
}

QCoro::Task<int> probe(QStringList pks)
{
    auto opening = openStore();
    const std::shared_ptr<StorageService> opened = co_await opening;
    if (!opened)
        co_return 1;
    StorageService& storage = *opened;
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
    const std::optional<Value> charges = HiveManager::getKeyValue(storage.configBox(), BoxKey(CardChargeInProgress::kStoreKey));
    out["card_charges"] = charges && charges->kind() == ValueKind::text
                              ? Json::parse(charges->toText().toStdString(), nullptr, false)
                              : Json::object();
    std::printf("%s\n", out.dump().c_str());
    co_return 0;
}

QCoro::Task<int> prepareCardTill(QString terminalId, QString bankNumber, QString bankName)
{
    auto opening = openStore();
    const std::shared_ptr<StorageService> opened = co_await opening;
    if (!opened)
        co_return 1;
    StorageService& storage = *opened;
    PaymentConfigModel config;
    config.terminal = TerminalModel{.terminal_id = terminalId, .trc = QStringLiteral("COM3")};
    config.shouldPrintDocument = true;
    const BankListModel bank{.name = bankName, .mbBankNo = bankNumber, .isSelected = true};
    for (const StoreStatus& stored : {storage.paymentConfigBox()->put(BoxKey(QStringLiteral("payment_config")), config),
                                      storage.bankListBox()->put(BoxKey(bankNumber), bank)}) {
        if (!stored) {
            std::fprintf(stderr, "pos_store_probe: %s\n", qPrintable(stored.error().message));
            co_return 1;
        }
    }
    co_return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zarvposv2"));
    QCoreApplication::setOrganizationName(QStringLiteral("ZARV"));
    QStringList arguments = QCoreApplication::arguments().mid(1);
    int code = 1;
    QTimer::singleShot(0, &app, [&] {
        [](QStringList arguments, int* result) -> QCoro::Task<> {
            if (arguments.value(0) == QLatin1String("--card-till")) {
                if (arguments.size() != 4) {
                    std::fprintf(stderr, "pos_store_probe: --card-till <terminal id> <bank number> <bank name>\n");
                    *result = 2;
                } else {
                    *result = co_await prepareCardTill(arguments[1], arguments[2], arguments[3]);
                }
            } else {
                *result = co_await probe(std::move(arguments));
            }
            QCoreApplication::quit();
        }(arguments, &code);
    });
    app.exec();
    return code;
}
