#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <qcorotask.h>

#include <memory>
#include <optional>

namespace zarv::zarvpos_printer {

/// A printer of the operating system.
struct SystemPrinter {
    QString name;
    bool operator==(const SystemPrinter&) const = default;
};

/// A printer of the operating system as a printer chooser lists it: its name, its address
/// (the device URI) and whether it is ready to take jobs.
struct SystemPrinterInfo {
    QString name;
    QString url;
    bool isAvailable = true;
    bool operator==(const SystemPrinterInfo&) const = default;
};

/// The page a document is printed on, in points; margins are all zero here.
struct PageFormat {
    static constexpr double kPointsPerMm = 2.834645669291339;
    double widthPt = 0;
    double heightPt = 0;
    double marginPt = 0;

    static PageFormat fromMillimetres(double widthMm, double heightMm)
    {
        return PageFormat{widthMm * kPointsPerMm, heightMm * kPointsPerMm, 0};
    }
    double widthMm() const { return widthPt / kPointsPerMm; }
    double heightMm() const { return heightPt / kPointsPerMm; }
};

/// What became of a print: printed, or not with the reason.
struct PrintOutcome {
    bool printed = false;
    QString reason;
    /// The system's job id, when it accepted the job.
    std::optional<int> jobId;
};

/// The operating system's printing service: its printers by name, and a PDF printed
/// directly on one of them under a job name and a page format. One implementation per
/// platform (system_printing_posix.cpp: CUPS; system_printing_win.cpp: Win32).
class SystemPrinting {
public:
    virtual ~SystemPrinting() = default;

    /// The printers; throws when the printing service cannot be asked.
    virtual QCoro::Task<QList<SystemPrinter>> listPrinters() = 0;
    /// The printers with their addresses and availability; throws as listPrinters. A service
    /// that knows neither lists every printer as available, without an address.
    virtual QCoro::Task<QList<SystemPrinterInfo>> listPrinterDetails();

    /// Prints `pdf` on the printer named `printerName`. Printed means: the system accepted
    /// the job, the printer is not stopped or refusing jobs, and the job did not end
    /// aborted, cancelled or stopped while it was watched (until it completes or about 9 s
    /// have passed). A job found failed after it was accepted is cancelled. Never throws.
    virtual QCoro::Task<PrintOutcome> printPdf(QString printerName, QString jobName, PageFormat format, QByteArray pdf) = 0;

    /// The process's printing service of this platform, created at first use.
    static std::shared_ptr<SystemPrinting> platform();
};

/// The printing service of this platform.
std::shared_ptr<SystemPrinting> createPlatformSystemPrinting();

} // namespace zarv::zarvpos_printer
