// The child process of the upload kill test. It uploads cash sales one after another through
// the real sale upload (store, HTTP pipeline, back-office on loopback) and reports on
// standard output, each line only after what it names happened, until the parent kills it
// (report lines begin with "@"; the application's console lines go there too):
//   "W <unique bill no>"            the sale's first write (its failed twin) is committed
//   "D <unique bill no> <outcome>"  the upload ended: accepted, failed or none
//   "E <text>"                      something could not be set up; the child stops
// The parent has paired the terminal and stored a token in the store beforehand.
// Usage: txn_upload_child <store folder> <key folder> <base address> <first bill number> [card]
// With "card" the child uploads one approved card sale (the card-payment upload) and then
// waits to be killed.
#include "backend/domain/user_service.h"
#include "backend/network/api_service.h"
#include "backend/network/http_service.h"
#include "backend/network/network_reports.h"
#include "backend/settings/deployment_settings.h"
#include "backend/storage/storage_service.h"
#include "backend/upload/transaction_sync_processor.h"
#include "backend/upload/txn_notifier.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/store/adapter_registry.h"
#include "foundation/store/box_store.h"
#include "foundation/store/hive_manager.h"
#include "utilities/app_paths.h"
#include "utilities/clock.h"
#include "utilities/protector.h"

#include "test_cart.h"

#include <QCoreApplication>
#include <QSet>
#include <QTimer>

#include <qcorotask.h>

#include <cstdio>
#include <cstring>

using namespace zarv;

namespace {

void report(const QByteArray& line)
{
    const QByteArray out = "@" + line + '\n';
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fflush(stdout);
}

[[noreturn]] void fail(const QString& why)
{
    report("E " + why.toUtf8());
    std::exit(2);
}

const char* outcomeName(TxnOutcome outcome)
{
    switch (outcome) {
    case TxnOutcome::accepted:
        return "accepted";
    case TxnOutcome::storedAsFailed:
        return "failed";
    case TxnOutcome::notStored:
        break;
    }
    return "none";
}

QCoro::Task<> run(qint64 firstBill, bool cardSale)
{
    auto storage = getIt.require<StorageService>();
    if (const StoreStatus opened = co_await storage->init(); !opened)
        fail(QStringLiteral("init: ") + opened.error().message);
    removeSettledFailedTwins(*storage);

    auto http = std::make_shared<HttpService>(storage);
    getIt.registerSingleton<HttpService>(http);
    auto api = std::make_shared<ApiService>(http, storage);
    getIt.registerSingleton<ApiService>(api);
    auto users = std::make_shared<UserService>(storage, http);
    getIt.registerSingleton<UserService>(users);
    TxnNotifier notifier(storage, http, api);

    // Every failed twin that appears is a committed first write.
    QSet<QString> written;
    for (const TransactionSyncHiveModel& sale : storage->failedCardTxn()->values())
        written.insert(sale.uniqueBillNo.value_or(QString()));
    Subscription watch = notifier.listen([&written](const TxnState& state) {
        for (const TransactionSyncHiveModel& sale : state.failedtxnList) {
            const QString unique = sale.uniqueBillNo.value_or(QString());
            if (!written.contains(unique)) {
                written.insert(unique);
                report("W " + unique.toUtf8());
            }
        }
    });

    if (cardSale) {
        auto cart = test::cashCart(QString::number(firstBill));
        cart->cash = 0;
        cart->bank = 10000;
        cart->meta = nlohmann::ordered_json{{"mb_bank_no", "05"}, {"rrn", "RRN-77"}, {"pan", "4111111111111111"}, {"trace_no", "000123"}};
        TransactionSyncProcessor::Fields fields;
        fields.userService = users;
        fields.cart = cart;
        fields.info = test::testPosInfo();
        fields.api = api;
        TransactionSyncProcessor processor(std::move(fields));
        TxnSyncContext context;
        context.notifier = &notifier;
        context.isShown = [] { return false; };
        const bool accepted = co_await processor.syncTransaction(context, false);
        report(QByteArray("D card ") + (accepted ? "accepted" : "failed"));
        co_return;
    }
    for (qint64 bill = firstBill;; ++bill) {
        auto cart = test::cashCart(QString::number(bill));
        TransactionSyncProcessor::Fields fields;
        fields.userService = users;
        fields.cart = cart;
        fields.info = test::testPosInfo();
        fields.api = api;
        TransactionSyncProcessor processor(std::move(fields));
        TransactionSyncModel record = processor.buildTxnPayloadData(std::nullopt, QStringLiteral("u-7"), false, test::testPosInfo(), {},
                                                                    cart->paidAmount(), cart->changeAmount(), test::testMethods(),
                                                                    std::nullopt, std::nullopt);
        const TxnSendResult sent = co_await notifier.sendWithOutcome(record);
        report("D " + record.uniqueBillNo.value_or(QString()).toUtf8() + ' ' + outcomeName(sent.outcome));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 5 && !(argc == 6 && std::strcmp(argv[5], "card") == 0)) {
        std::fprintf(stderr, "usage: txn_upload_child <store folder> <key folder> <base address> <first bill number> [card]\n");
        return 1;
    }
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    const QString storeDir = QString::fromLocal8Bit(argv[1]);
    AppPaths::setApplicationSupportDir(storeDir);
    setProtectorKeyDir(QString::fromLocal8Bit(argv[2]));
    // The parent's token was issued on its test clock; this clock stands at the same time.
    ManualClock clock(DateTime::local(2025, 3, 7, 10, 0, 0));
    ScopedClock installed(clock);
    FixedNetworkReports network{{ConnectionKind::ethernet}};
    NetworkReports::setInstance(&network);

    DeploymentSettings settings;
    for (DevelopmentMode mode :
         {DevelopmentMode::TESTING, DevelopmentMode::DEVELOPMENT, DevelopmentMode::STAGING, DevelopmentMode::PRODUCTION})
        settings.environments[mode] = {QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[3])};
    DeploymentSettings::setCurrent(settings);

    auto registry = std::make_shared<AdapterRegistry>();
    if (auto registered = HiveManager::registerRecordAdapters(*registry); !registered)
        fail(QStringLiteral("adapters: ") + registered.error().message);
    auto store = std::make_shared<BoxStore>(storeDir, std::shared_ptr<Protector>(createPlatformProtector(protectorKeyDir())));
    HiveManager::setStore(store);
    getIt.registerSingleton<LogService>(std::make_shared<LogService>());
    getIt.registerSingleton<StorageService>(std::make_shared<StorageService>(store, registry));

    auto running = run(std::strtoll(argv[4], nullptr, 10), argc == 6);
    return app.exec();
}
