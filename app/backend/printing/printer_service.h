#pragma once

#include "backend/printer/system_printing.h"
#include "backend/printing/bluetooth_thermal_printing.h"
#include "foundation/notifiers/lifetime.h"
#include "foundation/records/system/printer_config.h"

#include <QString>

#include <qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace zarv {

class LogService;
class StorageService;
class UserPrompts;

/// The older printer service. It keeps its setting in the record store (the older
/// PrinterConfig under "PRINTER_CONFIG" of the box of that name) and, at start-up, reconnects
/// the Bluetooth printer that setting names and finds the system printers of its USB names.
/// Nothing prints through it. Never throws to its callers. UI thread only.
class PrinterService {
public:
    static constexpr int kConnectAttempts = 3;
    static constexpr std::chrono::milliseconds kBeforeAttempt{500};
    static constexpr std::chrono::milliseconds kBetweenAttempts{1000};

    /// Over the services of the locator unless given.
    explicit PrinterService(std::shared_ptr<StorageService> storage = nullptr,
                            std::shared_ptr<zarvpos_printer::SystemPrinting> printing = nullptr,
                            std::shared_ptr<BluetoothThermalPrinting> bluetooth = nullptr,
                            std::shared_ptr<UserPrompts> prompts = nullptr);

    /// Loads the stored setting (reconnecting its Bluetooth printer without waiting), then
    /// starts finding the system printers without waiting.
    void init();
    /// The setting in force, or an empty one (not stored) before it was loaded.
    PrinterConfig printerConfig() const;
    /// Reconnects the Bluetooth printer `address`: up to 3 attempts, each after 500 ms, 1 s
    /// apart; the outcome is shown as a toast. True when it connected.
    QCoro::Task<bool> setConnect(QString address);
    /// Stores a copy of the setting naming the Bluetooth printer `address`.
    QCoro::Task<> setBluetoothDevice(QString address);

    /// The system printers found for the setting's two USB names.
    std::optional<zarvpos_printer::SystemPrinter> mainSystemPrinter() const { return m_mainPrinter; }
    std::optional<zarvpos_printer::SystemPrinter> secondSystemPrinter() const { return m_secondPrinter; }
    /// Completes once the search started by init has ended.
    QCoro::Task<> resolveUsbPrinters();

    /// Whether two printer names are alike: equal with "-" as "_" and in lower case, equal in
    /// lower case, or one containing the other.
    static bool isSimilarPrinterName(const QString& a, const QString& b);

private:
    QCoro::Task<std::optional<zarvpos_printer::SystemPrinter>> findSystemPrinter(QString name);
    void showError(const QString& message) const;
    void showSuccess(const QString& message) const;

    std::shared_ptr<LogService> m_log;
    std::shared_ptr<StorageService> m_storage;
    std::shared_ptr<zarvpos_printer::SystemPrinting> m_printing;
    std::shared_ptr<BluetoothThermalPrinting> m_bluetooth;
    std::shared_ptr<UserPrompts> m_prompts;
    std::optional<PrinterConfig> m_config;
    std::optional<zarvpos_printer::SystemPrinter> m_mainPrinter;
    std::optional<zarvpos_printer::SystemPrinter> m_secondPrinter;
    Lifetime m_lifetime; ///< a search or a connection may end after the service is gone
};

} // namespace zarv
