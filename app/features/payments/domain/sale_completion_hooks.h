#pragma once

#include "backend/upload/transaction_sync_processor.h"
#include "foundation/records/sale/pos_customer_model.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace zarv {

/// The printer as the payment pages use it: the main printer's receipt, the cash drawer and
/// the connection check. Over PrinterServiceWrapper of the service locator in this build
/// (defaultPaymentPrinter); a bench or a test may put another in SaleCompletionHooks.
class PaymentPrinter {
public:
    virtual ~PaymentPrinter() = default;
    /// Prints the rendered `boundary` on the main printer; true when printed. May throw.
    virtual QCoro::Task<bool> printImage(QPointer<QWidget> boundary, std::optional<QString> billNo) = 0;
    /// Opens the cash drawer. May throw.
    virtual QCoro::Task<> openCashbox() = 0;
    /// Whether a main printer is configured and present. Never throws.
    virtual QCoro::Task<bool> isPrinterConnected() = 0;
    /// Why the last print that answered false did not print, in the cashier's words, when
    /// the printer named a reason; else "".
    virtual QString lastFailureReason() const { return {}; }
};

/// The printer of SaleCompletionHooks when one is set, else the adapter over the service
/// locator's PrinterServiceWrapper (which throws "no printer facade" without one).
std::shared_ptr<PaymentPrinter> paymentPrinter();

/// What finishing a sale calls in subsystems that the payments do not own. Each owner sets
/// its entries when it registers; an unset entry is skipped.
struct SaleCompletionHooks {
    /// The printer of the payment pages; unset: the printer facade.
    std::shared_ptr<PaymentPrinter> printer{};
    /// The card terminal's ePOS state handed to the upload; unset: no ePOS terminal.
    std::function<EposTerminalState()> terminalState{};

    // Restaurant (unset outside the restaurant mode).
    /// The restaurant state reloads its orders from "restaurant_order".
    std::function<void()> reloadRestaurantOrders{};
    /// The restaurant view drops its current and selected table.
    std::function<void()> popCurrentTable{};
    /// The restaurant pages go back to their first page.
    std::function<void()> popRestaurantPages{};
    /// Clears the time charge of the table `tableKey` (pk or key) and saves it.
    std::function<void(const QString& tableKey)> stopTableTimerAfterPayment{};

    /// The registered customers the loan picker lists; unset: the back-office's customer list
    /// (ApiService::customerList, customers only). Empty on failure.
    std::function<QCoro::Task<QList<PosCustomerModel>>()> loadCustomers{};

    /// The other payment types panel at the foot of the payment types page; unset: none.
    std::function<QWidget*(QWidget* paymentDialog, QWidget* parent)> otherTypesPanel{};
    /// The completion page of an invoice payment; unset: the dialog closes and the payment
    /// state is reset with its invoice fields.
    std::function<QWidget*(QWidget* paymentDialog, QWidget* parent)> invoiceCompletePage{};
};

/// The process-wide hooks (UI thread only).
SaleCompletionHooks& saleCompletionHooks();

} // namespace zarv
