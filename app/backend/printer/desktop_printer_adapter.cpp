/*
 * Prints a PDF through SystemPrinting: it lists the printers, picks one by name, works out the
 * page size and hands the job over under a time limit. printPdf can suspend while listing and
 * while printing, and the adapter may be destroyed meanwhile, so the lifetime token is checked
 * after each wait before members are used again.
 */
#include "backend/printer/desktop_printer_adapter.h"

#include "foundation/log/log_service.h"
#include "foundation/runtime/task_runner.h"

#include <QRegularExpression>

#include <stdexcept>

namespace zarv::zarvpos_printer {

DesktopPrinterAdapter::DesktopPrinterAdapter(std::shared_ptr<SystemPrinting> printing)
    : m_printing(printing ? std::move(printing) : SystemPrinting::platform())
{}

double DesktopPrinterAdapter::pageWidthMm(PaperSize paperSize)
{
    switch (paperSize) {
    case PaperSize::mm48:
        return 48;
    case PaperSize::mm60:
        return 60;
    case PaperSize::mm72:
    case PaperSize::mm80:
        // Leaves the switch so that the final return serves mm72, mm80 and a value outside the
        // enumerators.
        break;
    }
    return 72;
}

std::optional<double> DesktopPrinterAdapter::pageHeightFromPdf(const QByteArray& pdf)
{
    // Captures only the fourth number, the box's upper y, and takes it as the height, which holds
    // for a box that starts at 0: [0 0 204 567] gives 567 points.
    static const QRegularExpression mediaBox(
        QStringLiteral(R"(/MediaBox\s*\[\s*[\d.]+\s+[\d.]+\s+[\d.]+\s+([\d.]+)\s*\])"));
    // Latin-1 maps each byte to one character, so binary data in the PDF cannot upset the
    // decoding.
    const QString head = QString::fromLatin1(pdf.left(8192));
    const QRegularExpressionMatch match = mediaBox.match(head);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double points = match.captured(1).toDouble(&ok);
    // The pattern admits texts such as "1.2.3", which are not numbers and end here.
    if (!ok)
        return std::nullopt;
    return points / PageFormat::kPointsPerMm;
}

QCoro::Task<bool> DesktopPrinterAdapter::printPdf(QString jobName, PaperSize paperSize, QByteArray pdf,
                                                  QString printerId, std::optional<double> pageHeightMm)
{
    const Alive alive(m_lifetime);
    auto listing = m_printing->listPrinters();
    const QList<SystemPrinter> printers = co_await listing;
    if (!alive)
        co_return false;
    if (printers.isEmpty())
        throw std::runtime_error("no system printer to print on");

    const SystemPrinter* chosen = nullptr;
    for (const SystemPrinter& printer : printers) {
        if (printer.name == printerId || printer.name.contains(printerId)) {
            chosen = &printer;
            break;
        }
    }
    // Every name contains the empty text, so an empty id would have picked the first printer; it
    // is refused here.
    if (!chosen || printerId.isEmpty()) {
        logError(QStringLiteral("[Printer] Not printed: no system printer is named \"%1\"").arg(printerId));
        co_return false;
    }

    const double widthMm = pageWidthMm(paperSize);
    // Computed before pdf is moved into the job below. With neither a given height nor a MediaBox,
    // mm80 gets 15 * 72 = 1080 mm.
    const double heightMm = pageHeightMm.value_or(pageHeightFromPdf(pdf).value_or(15 * widthMm));
    const PageFormat format = PageFormat::fromMillimetres(widthMm, heightMm);
    const QString printerName = chosen->name;
    // Cleared before the job starts, so that a timeout or exception does not leave an earlier
    // job's reason standing.
    m_lastPrinterReason.clear();
    try {
        auto printing = withTimeout(m_printing->printPdf(printerName, jobName, format, std::move(pdf)), kPrintLimit);
        const std::optional<PrintOutcome> outcome = co_await printing;
        if (!alive)
            co_return false;
        // No outcome means the time limit passed first, unlike an outcome whose printed is false.
        if (!outcome) {
            logError(QStringLiteral("[Printer] Not printed on \"%1\": Print operation timed out").arg(printerName));
            co_return false;
        }
        if (!outcome->printed) {
            logError(QStringLiteral("[Printer] Not printed on \"%1\": %2").arg(printerName, outcome->reason));
            m_lastPrinterReason = outcome->printerReason;
            co_return false;
        }
        co_return true;
    } catch (const std::exception& error) {
        logError(QStringLiteral("[Printer] Not printed on \"%1\": %2").arg(printerName, QString::fromUtf8(error.what())));
    }
    co_return false;
}

} // namespace zarv::zarvpos_printer
