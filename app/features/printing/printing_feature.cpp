/*
 * Registers the payment, printer and facade services and then starts them in a detached coroutine.
 * Registration finishes before registerPrinting returns, so other code can look the services up
 * while they are still starting.
 */
#include "features/printing/printing_feature.h"

#include "backend/domain/payment_service.h"
#include "backend/printing/printer_service.h"
#include "backend/printing/printer_service_wrapper.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/navigation/feature_registry.h"

#include <memory>

namespace zarv {

namespace {

// The services start one after another, each awaited start finishing before the next begins. The
// pointers are taken by value because the coroutine outlives the call that started it.
QCoro::Task<> startPrinting(std::shared_ptr<PrinterServiceWrapper> wrapper, std::shared_ptr<PrinterService> printers,
                            std::shared_ptr<PaymentService> payments)
{
    co_await wrapper->init();
    printers->init();
    co_await payments->onInit();
}

} // namespace

void registerPrinting(ProviderScope& /*session*/)
{
    if (!getIt.isRegistered<PaymentService>())
        getIt.registerSingleton<PaymentService>(PaymentService::instance());
    auto printers = std::make_shared<PrinterService>();
    getIt.registerSingleton<PrinterService>(printers);
    auto wrapper = std::make_shared<PrinterServiceWrapper>();
    getIt.registerSingleton<PrinterServiceWrapper>(wrapper);
    startDetached(startPrinting(wrapper, printers, getIt.find<PaymentService>()), QStringLiteral("[Printing] start"));
}

ZARV_FEATURE(printing, registerPrinting)

} // namespace zarv
