/*
 * Sets up a registered service set, a stored shift and a window, and drives the closing screen
 * through one close. The constructor fills getIt, the scope and the session hooks, and the
 * destructor takes the process-wide parts down again so that the next test starts without them. A
 * test calls storeBank05() or usePrinter() first if it needs them, then open(), then
 * closeAndWait(), and reads the outcome from the recorded requests, the toasts, the dialog buttons
 * and signOuts. Because open() drops the requests of the load, what is counted afterwards belongs
 * to the close.
 */
#pragma once

// The shift-closing screen against the fake back-office and a real store, with the printer
// facade over a printing service the test chooses: a paired terminal at shift 7 of
// 2025-03-07, a POS information record, sign-outs counted.
#include "features/shift/shift_feature.h"

#include "backend/domain/pos_service.h"
#include "backend/domain/user_service.h"
#include "backend/network/api_fixture.h"
#include "backend/printing/printer_service_wrapper.h"
#include "backend/settings/settings_keys.h"
#include "backend/state/app_providers.h"
#include "backend/state/base_root_notifier.h"
#include "features/authentication/authentication_feature.h"
#include "foundation/notifiers/provider_scope.h"
#include "kit/controls/qir_dynamic_button.h"

#include "support/kit_driver.h"
#include "support/root_services.h"
#include "support/run_task.h"

#include <QAbstractButton>
#include <QTest>

namespace zarv::test {

class ShiftCloseFixture : public ApiFixture {
protected:
    ShiftCloseFixture()
    {
        sharedApi = std::make_shared<ApiService>(sharedHttp, sharedService());
        getIt.registerSingleton<ApiService>(sharedApi);
        posService = std::make_shared<PosService>(sharedApi, sharedService());
        InfoModel info;
        info.pk = QStringLiteral("17");
        info.shopName = QStringLiteral("Зарв Өргөө дэлгүүр");
        EXPECT_TRUE(posService->setPosInfo(info).ok());
        getIt.registerSingleton<PosService>(posService);
        getIt.registerSingleton<UserService>(std::make_shared<UserService>(sharedService(), nullptr));
        scope.overrideWith(baseRootNotifierProvider, std::make_shared<BaseRootNotifier>(testRootServices(sharedService())));
        sessionExitHooks().clearUserState = [this] { ++signOuts; };
        setConfig(SettingsKey::shiftIndex, Value(QStringLiteral("0007")));
        setConfig(SettingsKey::shiftDate, Value(QStringLiteral("2025-03-07")));
    }
    ~ShiftCloseFixture() override
    {
        // Members are destroyed in reverse order, so scope goes before kit. Deleting the screen
        // here keeps it from outliving the scope it was built with; the pointer is null if open()
        // was not called, which delete accepts.
        delete screen;
        kit.settleEvents();
        // The hook captures this fixture, so it has to be emptied before the fixture goes.
        sessionExitHooks() = SessionExitHooks{};
        shiftSettlement() = nullptr;
        // Runs as well for tests that did not call usePrinter() and so registered no wrapper.
        getIt.unregister<PrinterServiceWrapper>();
        getIt.unregister<UserService>();
        getIt.unregister<PosService>();
        getIt.unregister<ApiService>();
    }

    /// The printer facade over `printing` with `printer` as the main printer on 80 mm paper.
    void usePrinter(std::shared_ptr<zarvpos_printer::SystemPrinting> printing, const QString& printer)
    {
        wrapper = std::make_shared<PrinterServiceWrapper>(std::make_shared<zarvpos_printer::ZarvposPrinter>(std::move(printing)),
                                                          sharedService());
        getIt.registerSingleton<PrinterServiceWrapper>(wrapper);
        runTaskOrThrow(wrapper->configurePrinters(
            {.mainPrinterId = printer, .mainPrinterName = printer, .mainPaperSize = zarvpos_printer::PaperSize::mm80}));
        ASSERT_TRUE(runTaskOrThrow(wrapper->connectPrinter(printer)));
    }

    /// Opens the screen and waits until its close button shows (report loaded, layout ready).
    void open()
    {
        screen = kit.place(new ShiftCloseDesktopScreen(scope), QSize(900, 640));
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->dataLoaded(); }, 10000));
        kit.settleEvents();
        // The layout becomes ready only after time has passed on the test clock. Events run before
        // the step so that the wait has begun, and after it so that its end is handled.
        clock.advance(std::chrono::milliseconds(1000));
        kit.settleEvents();
        ASSERT_TRUE(screen->layoutReady());
        backend.clearRequests();
    }
    QAbstractButton* dialogButton(const QString& label) const
    {
        // Searches the whole window and skips hidden buttons, so null means that no visible button
        // has exactly this label.
        for (QAbstractButton* button : kit.window.findChildren<QAbstractButton*>())
            if (button->text() == label && button->isVisible())
                return button;
        return nullptr;
    }
    void closeAndWait()
    {
        // The close task ends while the print choice is still open, so a test can look for its
        // buttons after this returns.
        runTask(screen->closeShift());
        kit.settleEvents();
    }
    bool toastShown(const QString& text) const { return kit.toastMessages().contains(text); }
    /// Bank "05" with its card terminal connected.
    void storeBank05()
    {
        BankListModel bank;
        bank.mbBankNo = QStringLiteral("05");
        bank.IsDeviceConnected = true;
        ASSERT_TRUE(m_service->bankListBox()->put(BoxKey(QStringLiteral("05")), bank).ok());
    }

    static inline const QString kChangePath = QStringLiteral("/m25_new/inventory_pos_shift_change_sync/");
    static inline const QString kReportPath = QStringLiteral("/m25_new/v2/inventory_pos_shift_report/");

    KitWindow kit;
    std::shared_ptr<ApiService> sharedApi;
    std::shared_ptr<PosService> posService;
    std::shared_ptr<PrinterServiceWrapper> wrapper;
    ProviderScope scope;
    ShiftCloseDesktopScreen* screen = nullptr;
    int signOuts = 0;
};

} // namespace zarv::test
