#include "features/printing/printing_feature.h"

#include "core/services/service_locator.h"
#include "core/services/task_runner.h"
#include "shared/services/feature_registry.h"
#include "shared/services/payment_service.h"
#include "shared/services/printer_service.h"
#include "shared/services/printer_service_wrapper.h"

#include <memory>

namespace zarv {

namespace {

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
