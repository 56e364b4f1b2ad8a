#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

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
    /// The printer's own reason that stopped the print (a "printer-state-reasons" keyword
    /// such as "media-empty-error"), when it named one.
    QString printerReason{};
};

/// The first of a printer's state reasons that keeps a job from printing: offline,
/// media-empty, media-needed, media-jam, door-open, cover-open, paused, stopped, shutdown or
/// any "…-error" (with or without the "-error", "-warning" or "-report" suffix for the named
/// ones); "" when none does ("none", "…-warning", "…-report" of other reasons).
QString stoppingPrinterReason(const QStringList& reasons);
/// The cashier's sentence for a stopping reason of stoppingPrinterReason, ending with the
/// keyword itself in brackets: "Принтер цаас дууссан эсвэл гацсан байна. (media-empty-error)".
QString printerReasonText(const QString& reason);
/// Whether `reason` means the paper ran out or jammed.
bool isPaperOutReason(const QString& reason);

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
    /// the job, and it completed, or it is still under way after about 9 s on a printer that
    /// is neither stopped nor refusing jobs nor reports a stopping reason
    /// (stoppingPrinterReason). A printer that reports one, a job that ended aborted,
    /// cancelled, stopped or held, and a job whose state cannot be read are not printed; a
    /// job found failed after it was accepted is cancelled. Never throws.
    virtual QCoro::Task<PrintOutcome> printPdf(QString printerName, QString jobName, PageFormat format, QByteArray pdf) = 0;

    /// The process's printing service of this platform, created at first use.
    static std::shared_ptr<SystemPrinting> platform();
};

/// The printing service of this platform.
std::shared_ptr<SystemPrinting> createPlatformSystemPrinting();

} // namespace zarv::zarvpos_printer
