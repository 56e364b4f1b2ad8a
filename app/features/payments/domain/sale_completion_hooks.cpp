/*
 * Gives the payment pages their printer and holds the process-wide table of sale completion hooks.
 * paymentPrinter() hands out the printer set in the hooks when there is one, else a shared adapter
 * that forwards to the printer facade of the service locator. The adapter looks the facade up at
 * each call and keeps no state of its own.
 */
#include "features/payments/domain/sale_completion_hooks.h"

#include "backend/printing/printer_service_wrapper.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/hook_tables.h"
#include "foundation/runtime/service_locator.h"

#include <stdexcept>

namespace zarv {

namespace {

/// The payment pages' printer over the printer facade of the service locator.
class FacadePrinter final : public PaymentPrinter {
public:
    QCoro::Task<bool> printImage(QPointer<QWidget> boundary, std::optional<QString> billNo) override
    {
        const std::shared_ptr<PrinterServiceWrapper> wrapper = facade();
        co_return co_await wrapper->printImage(boundary, billNo);
    }
    QCoro::Task<> openCashbox() override
    {
        const std::shared_ptr<PrinterServiceWrapper> wrapper = facade();
        co_await wrapper->openCashbox();
    }
    // Looks the facade up without facade(), so a missing one gives an empty reason here, where
    // printing and opening the drawer raise.
    QString lastFailureReason() const override
    {
        const std::shared_ptr<PrinterServiceWrapper> wrapper = getIt.find<PrinterServiceWrapper>();
        return wrapper ? wrapper->lastFailureReason() : QString();
    }
    QCoro::Task<bool> isPrinterConnected() override
    {
        const std::shared_ptr<PrinterServiceWrapper> wrapper = getIt.find<PrinterServiceWrapper>();
        if (!wrapper)
            co_return false;
        if (co_await wrapper->isPrinterConnected())
            co_return true;
        // These two probes only feed the warning: a Bluetooth or USB printer that is found does
        // not change the false answer.
        const bool bluetooth = co_await wrapper->isConnectedBlueToothPrint();
        const bool usb = co_await wrapper->isConnectedUsbPrint();
        logWarning(QStringLiteral("[PaymentPrinter] no main printer: bluetooth %1, usb/system %2")
                       .arg(bluetooth ? "yes" : "no", usb ? "yes" : "no"));
        co_return false;
    }

private:
    static std::shared_ptr<PrinterServiceWrapper> facade()
    {
        std::shared_ptr<PrinterServiceWrapper> wrapper = getIt.find<PrinterServiceWrapper>();
        if (!wrapper)
            throw std::runtime_error("no printer facade in this build");
        return wrapper;
    }
};

} // namespace

ZARV_HOOK_TABLE(SaleCompletionHooks, saleCompletionHooks)

std::shared_ptr<PaymentPrinter> paymentPrinter()
{
    if (saleCompletionHooks().printer)
        return saleCompletionHooks().printer;
    // Built at the first call without a hook and shared from then on; a printer set in the hooks
    // later still wins, as the hook is read first at each call.
    static const std::shared_ptr<PaymentPrinter> facade = std::make_shared<FacadePrinter>();
    return facade;
}

} // namespace zarv
