/*
 * Builds the surroundings a settings page needs and takes them down again after each test. The
 * constructor opens the store first, then puts the printer, payment and POS services over it into
 * the global locator, and last sets up the navigator and publishes it as the navigator key. The
 * destructor undoes this from the other end, so the next test can register its own. Pages under
 * test are shown in the kit's window, and asynchronous work is driven by the waiting helpers,
 * since no event loop runs by itself between two test lines.
 */
#pragma once

// The settings pages over real parts: the record store in a temporary folder, a themed window
// with its dialog and toast services, the POS information service, the printer facade over a
// printing double (or the platform's CUPS back end) and a root navigator for pushed pages.

#include "backend/domain/payment_service.h"
#include "backend/domain/pos_service.h"
#include "backend/printing/printer_service_wrapper.h"
#include "backend/state/settings_notifier.h"
#include "features/settings/presentation/config_status_bar.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/task_runner.h"
#include "kit/navigation/root_navigator.h"
#include "kit/navigation/zarv_router.h"

#include "support/kit_driver.h"
#include "support/printing_support.h"
#include "support/screenshot.h"
#include "support/storage_fixture.h"

#include <QTest>

#include <memory>

namespace zarv::test {

/// A printing service whose printers carry an address and an availability flag.
class ListedPrintingDouble final : public zarvpos_printer::SystemPrinting {
public:
    QList<zarvpos_printer::SystemPrinterInfo> listed;
    // Makes both listing calls fail; printing is not affected. The throw happens inside a
    // coroutine, so it reaches the caller where the task is awaited.
    bool failListing = false;

    QCoro::Task<QList<zarvpos_printer::SystemPrinter>> listPrinters() override
    {
        if (failListing)
            throw std::runtime_error("the print server is not reachable");
        QList<zarvpos_printer::SystemPrinter> names;
        for (const auto& printer : listed)
            names.append({printer.name});
        co_return names;
    }
    QCoro::Task<QList<zarvpos_printer::SystemPrinterInfo>> listPrinterDetails() override
    {
        if (failListing)
            throw std::runtime_error("the print server is not reachable");
        // Hands out a copy, so a caller that changes its list leaves the double's printers as they
        // were.
        co_return QList<zarvpos_printer::SystemPrinterInfo>(listed);
    }
    QCoro::Task<zarvpos_printer::PrintOutcome> printPdf(QString printer, QString, zarvpos_printer::PageFormat, QByteArray) override
    {
        // The printer's name is noted before the outcome is given, so a job that is told to fail
        // through printOutcome is listed as well. The document itself is dropped.
        printedOn.append(printer);
        co_return zarvpos_printer::PrintOutcome{printOutcome, {}, 1};
    }
    QStringList printedOn;
    bool printOutcome = true;
};

class SettingsFixture : public StorageFixture {
protected:
    // Without an argument the fixture makes three listed printers, two available and one not, and
    // keeps them in double_. With a printing service passed in, double_ stays null and must not be
    // used.
    explicit SettingsFixture(std::shared_ptr<zarvpos_printer::SystemPrinting> printing = nullptr)
    {
        // The store and its registration come first because the services below are built on
        // sharedService().
        initService();
        registerService();
        if (!printing) {
            auto listed = std::make_shared<ListedPrintingDouble>();
            listed->listed = {{QStringLiteral("XP-80"), QStringLiteral("usb://Xprinter/XP-80"), true},
                              {QStringLiteral("Kitchen-58"), QStringLiteral("usb://Xprinter/XP-58"), true},
                              {QStringLiteral("Offline-80"), QStringLiteral("usb://Other/80"), false}};
            double_ = listed;
            printing = listed;
        }
        printer = std::make_shared<zarvpos_printer::ZarvposPrinter>(printing);
        wrapper = std::make_shared<PrinterServiceWrapper>(printer, sharedService());
        getIt.registerSingleton<PrinterServiceWrapper>(wrapper);
        payments = std::make_shared<PaymentService>(sharedService());
        getIt.registerSingleton<PaymentService>(payments);
        pos = std::make_shared<PosService>(nullptr, sharedService());
        getIt.registerSingleton<PosService>(pos);
        navigator = std::make_unique<RootNavigator>(scope, &kit.window);
        navigator->resize(kit.window.size());
        navigator->show();
        setNavigatorKey(navigator.get());
    }
    ~SettingsFixture() override
    {
        // The key is cleared before the navigator is destroyed, so nothing can reach a dead
        // navigator through it.
        setNavigatorKey(nullptr);
        navigator.reset();
        getIt.unregister<PosService>();
        getIt.unregister<PaymentService>();
        getIt.unregister<PrinterServiceWrapper>();
    }

    void storeActivity(const QString& activity)
    {
        InfoModel info;
        info.posActivity = activity;
        // A failed ASSERT leaves just this helper, not the test that called it; the test goes on
        // with the failure recorded.
        ASSERT_TRUE(pos->setPosInfo(info).ok());
    }
    /// Lets detached work and posted calls run, `rounds` times.
    static void settle(int rounds = 20)
    {
        // One posted call may post the next, so a single pass is not enough. The rounds do not
        // wait for time to pass; for work that needs a timer or another process use eventually().
        for (int i = 0; i < rounds; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    /// Waits until `condition` holds; false after 5 s.
    static bool eventually(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 5000); }
    /// Whether every status row of `in` has answered its check.
    static bool checksDone(QWidget* in)
    {
        // A widget without any status row counts as done, so a caller that needs the rows must
        // check for them as well.
        for (auto* row : in->findChildren<ConfigStatusBar*>())
            if (row->isChecking())
                return false;
        return true;
    }
    QStringList toasts() const { return kit.toastMessages(); }
    void dropToasts()
    {
        // The toasts are deleted at once and not through deleteLater, so no event pass is needed
        // before the next step.
        for (QWidget* toast : kit.toasts.activeToasts())
            delete toast;
    }
    DialogRoute* topDialog() const { return kit.dialogs.topDialog(); }

    // kit and scope stand before navigator because the navigator is built from both.
    KitWindow kit{QSize(1280, 800)};
    ProviderScope scope;
    std::shared_ptr<ListedPrintingDouble> double_;
    std::shared_ptr<zarvpos_printer::ZarvposPrinter> printer;
    std::shared_ptr<PrinterServiceWrapper> wrapper;
    std::shared_ptr<PaymentService> payments;
    std::shared_ptr<PosService> pos;
    std::unique_ptr<RootNavigator> navigator;
};

} // namespace zarv::test
