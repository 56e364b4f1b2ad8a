// Every hook the program calls is filled in the running program: the start-up's services,
// then every feature's registration exactly as the start-up runs them, and then each entry of
// every hook table is set, but for the few listed below with the reason they stay empty.
#include "shell/entry/unified_service_locator.h"

#include "startup_fixture.h"

#include "backend/customer_display/customer_display_hooks.h"
#include "backend/state/app_providers.h"
#include "backend/state/sync_notifier.h"
#include "backend/upload/txn_notifier.h"
#include "features/appointments/presentation/appointment_screen_hooks.h"
#include "features/authentication/domain/initial_sequence_state.h"
#include "features/authentication/domain/session_exit.h"
#include "features/authentication/domain/sign_in_state.h"
#include "features/authentication/presentation/sign_in_screen.h"
#include "features/cart/domain/cart_hooks.h"
#include "features/home/domain/home_hooks.h"
#include "features/payments/domain/payment_hooks.h"
#include "features/payments/domain/sale_completion_hooks.h"
#include "features/sale/domain/sale_service.h"
#include "features/sale/domain/template_service.h"
#include "features/shift/domain/shift_settlement.h"
#include "features/transactions/domain/transaction_return_flow.h"
#include "features/transactions/domain/transaction_screen_hooks.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"
#include "kit/controls/custom_date_time_guest_picker.h"
#include "kit/dialogs/upload_file_dialog.h"
#include "kit/navigation/feature_registry.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace zarv;
using namespace zarv::test;

namespace {

/// Stands for any field of an aggregate: the number of these that brace-initialise `T` is
/// its number of fields, so that a hook added to a table and not to the list below is caught.
struct AnyField {
    template<typename T>
    operator T() const;
};

template<typename T, typename... Fields>
constexpr std::size_t fieldCount()
{
    if constexpr (requires { T{Fields{}..., AnyField{}}; })
        return fieldCount<T, Fields..., AnyField>();
    else
        return sizeof...(Fields);
}

struct Entry {
    std::string name;
    bool set = false;
};

/// The entries of one hook table, and how many fields the table has.
struct Table {
    std::string name;
    std::size_t fields = 0;
    std::vector<Entry> entries;
};

#define ZARV_HOOK(table, field) Entry{#table "()." #field, static_cast<bool>(table().field)}

template<typename T>
Table table(std::string name, std::vector<Entry> entries)
{
    return Table{std::move(name), fieldCount<T>(), std::move(entries)};
}

/// The entries that may stay empty in this build, each with its reason. When the part that
/// fills one lands, its line goes (the test fails while it stays).
const std::map<std::string, std::string>& mayStayEmpty()
{
    static const std::map<std::string, std::string> entries{
        {"sessionExitHooks().clearUserState", "nothing but the user notifier holds the cashier until the POS users' state"},
        // Seams with a default of their own: unset, the program uses the registered service.
        {"saleCompletionHooks().printer", "unset, the payment pages print through the printer facade"},
        {"masterSyncSteps().syncBankList", "unset, the registered AppService fills the bank list"},
        {"masterSyncSteps().rebuildProductIndex", "unset, the registered ProductCacheService is rebuilt"},
    };
    return entries;
}

using FeatureHooksTest = StartupFixture;

} // namespace

TEST_F(FeatureHooksTest, EveryHookTheProgramCallsIsFilledByTheFeatures)
{
    const StartupResult started = runTask(UnifiedServiceLocator::initialize());
    ASSERT_TRUE(started.ok()) << started.error().step.toStdString() << ": " << started.error().message.toStdString();
    ProviderScope session;
    FeatureRegistry::registerAll(session);
    const std::shared_ptr<SaleService> sale = getIt.find<SaleService>();

    const std::vector<Table> tables{
        table<SaleCompletionHooks>("saleCompletionHooks",
                                   {ZARV_HOOK(saleCompletionHooks, printer), ZARV_HOOK(saleCompletionHooks, terminalState),
                                    ZARV_HOOK(saleCompletionHooks, reloadRestaurantOrders),
                                    ZARV_HOOK(saleCompletionHooks, popCurrentTable),
                                    ZARV_HOOK(saleCompletionHooks, popRestaurantPages),
                                    ZARV_HOOK(saleCompletionHooks, stopTableTimerAfterPayment),
                                    ZARV_HOOK(saleCompletionHooks, loadCustomers),
                                    ZARV_HOOK(saleCompletionHooks, otherTypesPanel),
                                    ZARV_HOOK(saleCompletionHooks, invoiceCompletePage)}),
        table<PaymentHooks>("paymentHooks",
                            {ZARV_HOOK(paymentHooks, createUploadProcessor), ZARV_HOOK(paymentHooks, customerDisplayAvailable),
                             ZARV_HOOK(paymentHooks, showAppointmentPayment), ZARV_HOOK(paymentHooks, showPromotional),
                             ZARV_HOOK(paymentHooks, showQrCode), ZARV_HOOK(paymentHooks, onCustomerDisplayLost),
                             ZARV_HOOK(paymentHooks, sendCartToDisplay)}),
        table<TxnHooks>("txnHooks", {ZARV_HOOK(txnHooks, coreNotify), ZARV_HOOK(txnHooks, showTimedError)}),
        table<CartHooks>("cartHooks",
                         {ZARV_HOOK(cartHooks, notifyToTemplate), ZARV_HOOK(cartHooks, triggerDiscountCalculation)}),
        table<HomeHooks>("homeHooks",
                         {ZARV_HOOK(homeHooks, initializeSecondaryDisplay), ZARV_HOOK(homeHooks, showPromotional),
                          ZARV_HOOK(homeHooks, initSale), ZARV_HOOK(homeHooks, removeLastItem),
                          ZARV_HOOK(homeHooks, editLastItem), ZARV_HOOK(homeHooks, addCart),
                          ZARV_HOOK(homeHooks, receiptReverse), ZARV_HOOK(homeHooks, requestFocusSearchItem),
                          ZARV_HOOK(homeHooks, setCurrentRestaurantTable), ZARV_HOOK(homeHooks, selectedCartTotal),
                          ZARV_HOOK(homeHooks, selectedBillNo), ZARV_HOOK(homeHooks, requestNextPaymentState),
                          ZARV_HOOK(homeHooks, changeToAANReceipt), ZARV_HOOK(homeHooks, resumeOpenPayments)}),
        table<SignInHooks>("signInHooks",
                           {ZARV_HOOK(signInHooks, loadRestaurantData), ZARV_HOOK(signInHooks, invalidateAllStockProviders),
                            ZARV_HOOK(signInHooks, openDueDocuments), ZARV_HOOK(signInHooks, invalidateSaleItemCache),
                            ZARV_HOOK(signInHooks, syncSaleItems), ZARV_HOOK(signInHooks, showPromotionalImages),
                            ZARV_HOOK(signInHooks, setFirstItemAsEasyMode)}),
        table<OrgInfoActions>("signInOrgInfoActions",
                              {ZARV_HOOK(signInOrgInfoActions, disconnectPos), ZARV_HOOK(signInOrgInfoActions, feedbackScreen),
                               ZARV_HOOK(signInOrgInfoActions, shareLogFile)}),
        table<SessionExitHooks>("sessionExitHooks",
                                {ZARV_HOOK(sessionExitHooks, clearCarts), ZARV_HOOK(sessionExitHooks, clearUserState),
                                 Entry{"sessionExitHooks().invalidateSessionLists",
                                       !sessionExitHooks().invalidateSessionLists.empty()},
                                 ZARV_HOOK(sessionExitHooks, reloadTransactions), ZARV_HOOK(sessionExitHooks, clearSaleTabs),
                                 ZARV_HOOK(sessionExitHooks, resetSeqToken)}),
        table<MasterSyncSteps>("masterSyncSteps",
                               {ZARV_HOOK(masterSyncSteps, syncBankList), ZARV_HOOK(masterSyncSteps, syncSectors),
                                ZARV_HOOK(masterSyncSteps, rebuildProductIndex)}),
        table<CustomerDisplayHooks>("customerDisplayHooks", {ZARV_HOOK(customerDisplayHooks, closeCustomerDisplay)}),
        table<TemplateForms>("templateForms",
                             {ZARV_HOOK(templateForms, product), ZARV_HOOK(templateForms, category),
                              ZARV_HOOK(templateForms, unit), ZARV_HOOK(templateForms, customer),
                              ZARV_HOOK(templateForms, sellerList), ZARV_HOOK(templateForms, productLabel),
                              ZARV_HOOK(templateForms, stockQrCheck)}),
        table<TemplateRestaurantRoute>("templateRestaurantRoute", {ZARV_HOOK(templateRestaurantRoute, initRestaurant),
                                                                   ZARV_HOOK(templateRestaurantRoute, onEvent)}),
        Table{"pairingListInvalidations", 1,
              {Entry{"pairingListInvalidations()", !pairingListInvalidations().empty()}}},
        Table{"shiftSettlement", 1, {Entry{"shiftSettlement()", static_cast<bool>(shiftSettlement())}}},
        Table{"bookingCustomerSource", 1, {Entry{"bookingCustomerSource()", static_cast<bool>(bookingCustomerSource())}}},
        table<SaleServiceScreens>("SaleService::screens",
                                  {Entry{"SaleService::screens().editLine",
                                         sale && static_cast<bool>(sale->screens().editLine)},
                                   Entry{"SaleService::screens().addCustomerNote",
                                         sale && static_cast<bool>(sale->screens().addCustomerNote)}}),
        table<TransactionReturnPorts>("transactionReturnPorts",
                                      {ZARV_HOOK(transactionReturnPorts, cardVoid),
                                       ZARV_HOOK(transactionReturnPorts, printMerchantCopy),
                                       ZARV_HOOK(transactionReturnPorts, printReturnReceipt),
                                       ZARV_HOOK(transactionReturnPorts, openCashbox),
                                       ZARV_HOOK(transactionReturnPorts, invalidateStock)}),
        table<TransactionScreenHooks>("transactionScreenHooks", {ZARV_HOOK(transactionScreenHooks, checkOpenPayments)}),
        table<AppointmentScreenHooks>("appointmentScreenHooks", {ZARV_HOOK(appointmentScreenHooks, detailPanel),
                                                                 ZARV_HOOK(appointmentScreenHooks, pickPaymentCustomer)}),
        table<EbarimtQrDisplaySink>("ebarimtQrDisplaySink",
                                    {ZARV_HOOK(ebarimtQrDisplaySink, isOpen), ZARV_HOOK(ebarimtQrDisplaySink, showQr),
                                     ZARV_HOOK(ebarimtQrDisplaySink, showPromotional)}),
    };

    std::string unset;
    std::string filledButListed;
    for (const Table& t : tables) {
        EXPECT_EQ(t.entries.size(), t.fields) << t.name << "() has " << t.fields << " entries: list each of them here";
        for (const Entry& e : t.entries) {
            const bool allowed = mayStayEmpty().contains(e.name);
            if (!e.set && !allowed)
                unset += "\n  " + e.name;
            if (e.set && allowed)
                filledButListed += "\n  " + e.name;
        }
    }
    EXPECT_TRUE(static_cast<bool>(installedLogFileUpload())) << "nothing installed the log-file upload";
    EXPECT_TRUE(unset.empty()) << "hooks that no registration fills:" << unset;
    EXPECT_TRUE(filledButListed.empty()) << "filled now, so their lines in mayStayEmpty() go:" << filledButListed;
}
