#pragma once

#include "backend/printer/printer_enums.h"
#include "backend/printer/system_printing.h"
#include "foundation/notifiers/lifetime.h"

#include <QByteArray>
#include <QString>

#include <qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace zarv::zarvpos_printer {

/// Prints PDF documents on the operating system's printers.
class DesktopPrinterAdapter {
public:
    /// The longest a print call may take before it counts as failed.
    static constexpr std::chrono::milliseconds kPrintLimit{10000};

    explicit DesktopPrinterAdapter(std::shared_ptr<SystemPrinting> printing = nullptr);

    /// Prints `pdf` on the first system printer whose name equals `printerId` or contains
    /// it, on paper of `paperSize`'s width and `pageHeightMm` high (when not given: the
    /// height read from the PDF, else 15 times the width). True only when the printing
    /// service reports the document printed within 10 s (on the process clock). Throws when
    /// the printers cannot be listed or there is none; every later failure (no printer with
    /// that name, a refused or failed job, the time limit) answers false and is logged.
    QCoro::Task<bool> printPdf(QString jobName, PaperSize paperSize, QByteArray pdf, QString printerId,
                               std::optional<double> pageHeightMm = std::nullopt);

    SystemPrinting& systemPrinting() const { return *m_printing; }
    /// The printer's own reason why the last print did not print (PrintOutcome::printerReason),
    /// or "" when it printed or failed for no reason the printer named.
    const QString& lastPrinterReason() const { return m_lastPrinterReason; }

    /// The paper width the system printer is given: 48, 60, 72, and 72 for mm80.
    static double pageWidthMm(PaperSize paperSize);
    /// The page height in millimetres from the first MediaBox within the PDF's first 8192
    /// bytes; nothing when there is none there.
    static std::optional<double> pageHeightFromPdf(const QByteArray& pdf);

private:
    std::shared_ptr<SystemPrinting> m_printing;
    QString m_lastPrinterReason;
    Lifetime m_lifetime; ///< a print may end after the adapter is gone
};

/// The package's handler of the operating system's printers.
class UsbPrinterHandler {
public:
    explicit UsbPrinterHandler(std::shared_ptr<SystemPrinting> printing = nullptr) : m_adapter(std::move(printing)) {}

    QCoro::Task<bool> printPdf(QString jobName, PaperSize paperSize, QByteArray pdf, QString printerId,
                               std::optional<double> pageHeightMm = std::nullopt)
    {
        return m_adapter.printPdf(std::move(jobName), paperSize, std::move(pdf), std::move(printerId), pageHeightMm);
    }
    DesktopPrinterAdapter& adapter() { return m_adapter; }
    const DesktopPrinterAdapter& adapter() const { return m_adapter; }

private:
    DesktopPrinterAdapter m_adapter;
};

/// The package's handler of Bluetooth printers: this platform has none to offer, and no
/// operation of it is used.
class BluetoothPrinterHandler {};

} // namespace zarv::zarvpos_printer
