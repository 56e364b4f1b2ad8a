#pragma once

#include "backend/printer/config_manager.h"
#include "backend/printer/desktop_printer_adapter.h"
#include "backend/printer/pax_adapter.h"
#include "backend/printer/print_queue.h"
#include "backend/printer/printer_config.h"
#include "backend/printer/printer_device.h"
#include "backend/printer/printer_error_handler.h"
#include "backend/printer/system_printing.h"
#include "foundation/notifiers/lifetime.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <qcorotask.h>

#include <memory>
#include <optional>

namespace zarv::zarvpos_printer {

/// The printer package's facade, the application's only way into it: it holds the printer
/// configuration in force, registers printers in the history, prints PDF documents on
/// system printers (with one retry through the error handler), offers an image print and a
/// cash-drawer command for the built-in printer of a PAX terminal, and passes out the print
/// queue's statistics and events. One per process (instance()); tests make their own over
/// their own printing service and preference store. UI thread only.
class ZarvposPrinter {
public:
    explicit ZarvposPrinter(std::shared_ptr<SystemPrinting> printing = nullptr,
                            std::shared_ptr<ConfigManager> configManager = nullptr);
    ZarvposPrinter(const ZarvposPrinter&) = delete;
    ZarvposPrinter& operator=(const ZarvposPrinter&) = delete;

    /// The process's facade, created at first use over the platform's printing service.
    static std::shared_ptr<ZarvposPrinter> instance();

    /// Opens the preference store and loads the configuration (once). False, with
    /// "Failed to initialize printer system" recorded, when that fails.
    QCoro::Task<bool> initialize();
    /// Stores `config` and makes it the one in force. Throws, with "Failed to save
    /// configuration" recorded and the previous configuration still in force, when the
    /// store refused or failed.
    QCoro::Task<> configure(PrinterConfig config);
    /// configure; false instead of an error.
    QCoro::Task<bool> updateConfig(PrinterConfig config);
    /// Registers `device` in the history and as the last used printer of its type (no
    /// connection is made). Bluetooth devices are refused with PrinterException
    /// "Bluetooth not supported on this platform" (unsupported).
    QCoro::Task<bool> connect(PrinterDevice device);
    QCoro::Task<QList<PrinterDevice>> getPrinterHistory();
    /// Prints the PDF on the system printer `printerId`, retried once when it throws; true
    /// only when the system printed it in time (DesktopPrinterAdapter::printPdf).
    /// `pageHeightMm` is the document's page height, when the caller knows it.
    QCoro::Task<bool> printPdf(QByteArray pdf, QString jobName, PaperSize paperSize, QString printerId,
                               std::optional<double> pageHeightMm = std::nullopt);
    /// Why the last printPdf did not print, in the cashier's words (printerReasonText), when
    /// the printer named a reason; else "".
    QString lastFailureReason() const;
    /// Prints a PNG on a PAX terminal's built-in printer; false on every other printer.
    QCoro::Task<bool> printImage(QByteArray imageBytes, std::optional<QString> printerId = std::nullopt);
    /// Sends the drawer command to the PAX channel; true for the answer "success" (also
    /// where nothing answers the channel).
    QCoro::Task<bool> openCashbox();

    QMap<QString, int> getQueueStats() const { return m_queue.stats(); }
    /// The print queue's events.
    PrintQueue& eventStream() { return m_queue; }

    std::optional<PrinterConfig> currentConfig() const { return m_config; }
    bool isInitialized() const { return m_initialized; }
    PrinterErrorHandler& errorHandler() { return m_errorHandler; }
    SystemPrinting& systemPrinting() { return m_usb.adapter().systemPrinting(); }

private:
    PrintQueue m_queue;
    int m_jobCount = 0;
    std::shared_ptr<ConfigManager> m_configManager;
    PrinterErrorHandler m_errorHandler;
    UsbPrinterHandler m_usb;
    BluetoothPrinterHandler m_bluetooth;
    PaxAdapter m_pax;
    std::optional<PrinterConfig> m_config;
    bool m_initialized = false;
    Lifetime m_lifetime; ///< a print or a store of the configuration may end after the printer is gone
};

} // namespace zarv::zarvpos_printer
