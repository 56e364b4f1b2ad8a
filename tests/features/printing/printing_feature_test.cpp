/*
 * Checks what registerPrinting leaves in the service locator and that it gets the shared printer
 * initialized. One case starts with none of the three printing services registered, the other with
 * a payment service put there beforehand. The locator outlives a single case, so TearDown takes
 * the three registrations out again; a case that leaves one of them missing changes what TearDown
 * finds.
 */
#include "features/printing/printing_feature.h"

#include "backend/domain/payment_service.h"
#include "backend/printing/printer_service.h"
#include "backend/printing/printer_service_wrapper.h"
#include "foundation/notifiers/provider_scope.h"
#include "shell/entry/unified_service_locator.h"

#include "support/run_task.h"
#include "support/storage_fixture.h"

#include <gtest/gtest.h>

#include <QTest>

using namespace zarv;
using zarv::test::runTaskOrThrow;

namespace {

class PrintingFeatureTest : public test::StorageFixture {
protected:
    void SetUp() override
    {
        initService();
        registerService();
    }
    void TearDown() override
    {
        getIt.unregister<PrinterServiceWrapper>();
        getIt.unregister<PrinterService>();
        getIt.unregister<PaymentService>();
    }
};

} // namespace

TEST_F(PrintingFeatureTest, RegistersAndStartsThePrintingServices)
{
    ProviderScope scope;
    registerPrinting(scope);
    ASSERT_TRUE(getIt.isRegistered<PaymentService>());
    ASSERT_TRUE(getIt.isRegistered<PrinterService>());
    ASSERT_TRUE(getIt.isRegistered<PrinterServiceWrapper>());
    EXPECT_EQ(getIt.find<PaymentService>(), PaymentService::instance());
    EXPECT_EQ(&getIt.get<PrinterServiceWrapper>().printer(), zarvpos_printer::ZarvposPrinter::instance().get());
    // Initialization may end after registerPrinting has returned, so the state is polled for up to
    // 5000 ms while events keep running.
    EXPECT_TRUE(QTest::qWaitFor([] { return zarvpos_printer::ZarvposPrinter::instance()->isInitialized(); }, 5000));

    // The root state's re-registration puts the same payment service back.
    getIt.unregister<PaymentService>();
    runTaskOrThrow(UnifiedServiceLocator::reRegisterPaymentService());
    EXPECT_EQ(getIt.find<PaymentService>(), PaymentService::instance());
    // Run again with the service still registered: the second call meets a duplicate and must end
    // with the same instance.
    runTaskOrThrow(UnifiedServiceLocator::reRegisterPaymentService());
    EXPECT_EQ(getIt.find<PaymentService>(), PaymentService::instance());
}

TEST_F(PrintingFeatureTest, APaymentServiceRegisteredBeforeIsKept)
{
    auto own = std::make_shared<PaymentService>(sharedService());
    getIt.registerSingleton<PaymentService>(own);
    ProviderScope scope;
    registerPrinting(scope);
    // Compares the pointers, so a replacement with equal contents would fail too.
    EXPECT_EQ(getIt.find<PaymentService>(), own);
}
