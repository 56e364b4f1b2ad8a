/*
 * Connects stored sales to the rest of a session. The setters and registerTransactions fill shared
 * tables of callbacks (the return ports and the screen, session-exit and upload hooks), which
 * other code calls later. Printing, stock and toast callbacks look up their services or paper size
 * when they run, so a service may be missing at registration. Prints and the cash drawer are
 * started detached, so the return that triggers them does not wait for the printer.
 */
#include "features/transactions/transactions_feature.h"

#include "backend/printing/printer_service_wrapper.h"
#include "backend/storage/storage_service.h"
#include "backend/upload/txn_notifier.h"
#include "features/authentication/authentication_feature.h"
#include "features/cart/cart_feature.h"
#include "features/home/home_feature.h"
#include "features/transactions/domain/failed_txn_resend.h"
#include "features/transactions/domain/transaction_return_flow.h"
#include "features/transactions/domain/transaction_screen_hooks.h"
#include "features/transactions/presentation/transaction_list_screen.h"
#include "features/transactions/presentation/transaction_receipts.h"
#include "foundation/log/log_service.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/navigation/feature_registry.h"
#include "kit/navigation/screen_registry.h"
#include "kit/overlay/toast_service.h"

namespace zarv {

void setTransactionCardVoid(std::function<QCoro::Task<CardVoidOutcome>(QString traceNo, QString dbRefNo)> cardVoid)
{
    transactionReturnPorts().cardVoid = std::move(cardVoid);
}

void setTransactionListOpened(std::function<void()> check)
{
    transactionScreenHooks().checkOpenPayments = std::move(check);
}

QCoro::Task<int> resumeInterruptedSales(ProviderScope& session)
{
    // The context carries only the session's own notifier; everything else in it keeps its
    // default.
    ResendContext context;
    context.notifier = &session.read(txnNotifierProvider);
    co_return co_await resendInterruptedSales(std::move(context));
}

void registerTransactions(ProviderScope& session)
{
    // Runs before the page and screen below are registered, so neither can be built from here
    // while settled twins are still stored. Without a store the cleanup is skipped and
    // registration goes on.
    if (auto storage = getIt.find<StorageService>())
        removeSettledFailedTwins(*storage);
    else
        logWarning(QStringLiteral("[Transactions] no store: settled failed sales are left for the next start"));

    HomePages::registerPage(HomePage::transactions, [](ProviderScope& scope, const HomePageContext&, QWidget* parent) -> QWidget* {
        return new TransactionDesktopScreen(scope, parent);
    });
    ScreenRegistry::registerSubScreen(Screen::transactionReturn,
                                      [](ProviderScope& scope, std::function<void()> back, QWidget* parent) -> QWidget* {
                                          return new TransactionFailDesktopScreen(scope, std::move(back), parent);
                                      });

    // What a return prints and opens: the return receipt, the card merchant copy, the drawer.
    TransactionReturnPorts& ports = transactionReturnPorts();
    // Each port is filled only while it is empty, so a callback installed before registration is
    // kept, and registering again does not replace one.
    if (!ports.printReturnReceipt)
        ports.printReturnReceipt = [](const TransactionSyncHiveModel& record) {
            // The sale is passed as a by-value parameter, not a capture: the lambda object is a
            // temporary and is gone once the call expression ends, while the parameter lives in
            // the coroutine frame until printing finishes.
            startDetached(
                [](TransactionSyncHiveModel sale) -> QCoro::Task<> {
                    const QString paper = co_await loadMainPaperSize();
                    co_await rePrintTransaction(sale, true, paper);
                }(record),
                QStringLiteral("return receipt"));
        };
    if (!ports.printMerchantCopy)
        ports.printMerchantCopy = [](const TransactionSyncHiveModel& record) {
            startDetached(
                [](TransactionSyncHiveModel sale) -> QCoro::Task<> {
                    const QString paper = co_await loadMainPaperSize();
                    co_await rePrintMerchantCopy(sale, paper);
                }(record),
                QStringLiteral("merchant copy"));
        };
    // The stock figures of the returned items, as the sale screen shows them.
    if (!ports.invalidateStock)
        ports.invalidateStock = [](const QList<LinesModel>& lines) {
            // Without a cart service no figures are refreshed. Lines with an absent or empty pk
            // are skipped, and an item that stands on two lines is refreshed twice.
            const auto carts = getIt.find<CartBHService>();
            if (!carts)
                return;
            for (const LinesModel& line : lines)
                if (line.pk && !line.pk->isEmpty())
                    carts->cartBH().refreshItemStock(*line.pk);
        };
    if (!ports.openCashbox)
        ports.openCashbox = [] {
            if (auto printer = getIt.find<PrinterServiceWrapper>())
                startDetached(printer->openCashbox(), QStringLiteral("cash drawer"));
        };

    // Unlike the ports, these two hooks are assigned unconditionally and replace what was there.
    // The session is captured by reference, so it must outlive the hook.
    sessionExitHooks().reloadTransactions = [&session]() -> QCoro::Task<> {
        session.read(txnNotifierProvider).loadInitialData();
        co_return;
    };
    txnHooks().showTimedError = [](const QString& message, std::chrono::milliseconds duration) {
        if (auto toasts = getIt.find<ToastService>())
            toasts->showErrorToastMessage(message, duration);
    };
}

ZARV_FEATURE(transactions, registerTransactions)

} // namespace zarv
