/*
 * Turns each printer request into a coroutine over the configuration store, the system printer
 * handler and the PAX adapter. Connecting and both kinds of print go through the error handler's
 * retry, while configuration and drawer calls go straight to their target. The configuration in
 * force is set by initialize or configure and then supplies printImage's default printer. The
 * facade may be destroyed while a coroutine is suspended, so initialize, configure and printPdf
 * test an Alive before touching members again.
 */
#include "backend/printer/zarvpos_printer.h"

#include "foundation/log/log_service.h"

#include <QDebug>

namespace zarv::zarvpos_printer {

ZarvposPrinter::ZarvposPrinter(std::shared_ptr<SystemPrinting> printing, std::shared_ptr<ConfigManager> configManager)
    : m_configManager(configManager ? std::move(configManager) : std::make_shared<ConfigManager>())
    , m_usb(std::move(printing))
{}

std::shared_ptr<ZarvposPrinter> ZarvposPrinter::instance()
{
    // The static keeps its own reference until the process exits, so the facade outlives callers
    // that drop theirs.
    static const std::shared_ptr<ZarvposPrinter> printer = std::make_shared<ZarvposPrinter>();
    return printer;
}

QCoro::Task<bool> ZarvposPrinter::initialize()
{
    // Set only after a successful load, so a failed call can be repeated and a later one does not
    // overwrite the configuration.
    if (m_initialized)
        co_return true;
    const Alive alive(m_lifetime);
    try {
        co_await m_configManager->initialize();
        // Tested after each wait: once the facade is gone, even m_configManager may not be read.
        if (!alive)
            co_return false;
        auto loaded = co_await m_configManager->loadConfig();
        if (!alive)
            co_return false;
        m_config = std::move(loaded);
        m_initialized = true;
        co_return true;
    } catch (...) {
        if (alive)
            m_errorHandler.handleError(std::current_exception(), QStringLiteral("Failed to initialize printer system"));
    }
    co_return false;
}

QCoro::Task<> ZarvposPrinter::configure(PrinterConfig config)
{
    const Alive alive(m_lifetime);
    std::exception_ptr failed;
    try {
        const bool stored = co_await m_configManager->saveConfig(config);
        // A refusal becomes an exception so that it takes the same path as a store that threw.
        if (!stored)
            throw std::runtime_error("the preference store refused the configuration");
    } catch (...) {
        failed = std::current_exception();
    }
    // One test serves both outcomes: without the facade nothing is recorded or assigned, but the
    // caller still learns whether the store failed.
    if (!alive) {
        if (failed)
            std::rethrow_exception(failed);
        co_return;
    }
    if (failed) {
        m_errorHandler.handleError(failed, QStringLiteral("Failed to save configuration"));
        std::rethrow_exception(failed);
    }
    // Assigned last, so a failed save leaves the previous configuration in force.
    m_config = std::move(config);
}

QCoro::Task<bool> ZarvposPrinter::updateConfig(PrinterConfig config)
{
    try {
        co_await configure(std::move(config));
        co_return true;
    } catch (const std::exception& error) {
        qWarning().noquote() << "Failed to update config: " + QString::fromUtf8(error.what());
    }
    co_return false;
}

QCoro::Task<bool> ZarvposPrinter::connect(PrinterDevice device)
{
    auto connecting = m_errorHandler.executeWithRetry<bool>(
        [configs = m_configManager, device]() -> QCoro::Task<bool> {
            if (device.connectionType == ConnectionType::bluetooth)
                throw PrinterException(QStringLiteral("Bluetooth not supported on this platform"),
                                       PrinterErrorType::unsupported);
            co_await configs->addPrinterToHistory(device);
            co_await configs->setLastUsedPrinter(device.id, device.type);
            co_return true;
        },
        QStringLiteral("Connect Printer"));
    co_return co_await connecting;
}

QCoro::Task<QList<PrinterDevice>> ZarvposPrinter::getPrinterHistory()
{
    co_return co_await m_configManager->getPrinterHistory();
}

QCoro::Task<bool> ZarvposPrinter::printPdf(QByteArray pdf, QString jobName, PaperSize paperSize, QString printerId,
                                           std::optional<double> pageHeightMm)
{
    // Each print is a job of the queue's statistics, ended as completed or failed.
    const QString jobId = QStringLiteral("%1#%2").arg(jobName).arg(++m_jobCount);
    // Recorded outside the retried lambda, so a print that needs a second attempt still counts as
    // one job. The counter keeps equal names apart: two first prints named "receipt" become
    // "receipt#1" and "receipt#2".
    m_queue.record(jobId, PrintJobStatus::processing);
    auto printing = m_errorHandler.executeWithRetry<bool>(
        [this, pdf, jobName, paperSize, printerId, pageHeightMm]() {
            return m_usb.printPdf(jobName, paperSize, pdf, printerId, pageHeightMm);
        },
        QStringLiteral("Print PDF"));
    const Alive alive(m_lifetime);
    bool printed = false;
    try {
        printed = co_await printing;
    } catch (...) {
        if (alive)
            m_queue.record(jobId, PrintJobStatus::failed);
        throw;
    }
    // The queue went with the facade, so only the result is passed on.
    if (!alive)
        co_return printed;
    m_queue.record(jobId, printed ? PrintJobStatus::completed : PrintJobStatus::failed);
    co_return printed;
}

QString ZarvposPrinter::lastFailureReason() const
{
    const QString& reason = m_usb.adapter().lastPrinterReason();
    return reason.isEmpty() ? QString() : printerReasonText(reason);
}

QCoro::Task<bool> ZarvposPrinter::printImage(QByteArray imageBytes, std::optional<QString> printerId)
{
    // An id given by the caller wins over the configured main printer.
    if (!printerId && m_config)
        printerId = m_config->mainPrinterId;
    auto printing = m_errorHandler.executeWithRetry<bool>(
        [this, imageBytes, printerId]() -> QCoro::Task<bool> {
            // Tested first, so on a PAX terminal the printer id plays no part.
            if (m_pax.isPaxDevice()) {
                qDebug() << "Printing the image on the PAX terminal's printer";
                std::optional<PaxPrinterException> paxError;
                try {
                    const QString answer = co_await m_pax.printBitmap(imageBytes);
                    qDebug().noquote() << "PAX printer answered:" << answer;
                    co_return true;
                } catch (const PaxPrinterException& error) {
                    paxError = error;
                } catch (const std::exception& error) {
                    qDebug().noquote() << "PAX printing failed:" << error.what();
                    co_return false;
                }
                // Only this failure throws, which lets the error handler see it; the others end as
                // a plain false. The text is lowered first, so "Out of Paper" matches too.
                if (paxError->message().toLower().contains(QLatin1String("out of paper")))
                    throw PrinterException(QStringLiteral("Принтер цаас дууссан эсвэл гацсан байна."),
                                           PrinterErrorType::paperOut);
                qDebug().noquote() << "PAX printing failed:" << paxError->what();
                co_return false;
            }
            // A colon in the id marks a Bluetooth printer.
            if (printerId && printerId->contains(QLatin1Char(':'))) {
                qDebug() << "Bluetooth image printing is not implemented on this platform";
                co_return false;
            }
            if (!printerId) {
                qDebug() << "No supported printer found for image printing";
                co_return false;
            }
            qDebug() << "USB image printing is not implemented: system printers print PDF documents";
            co_return false;
        },
        QStringLiteral("Print Image"));
    co_return co_await printing;
}

QCoro::Task<bool> ZarvposPrinter::openCashbox()
{
    // Sent without the retry wrapper, and an exception from the channel reaches the caller. The
    // comparison is exact: "Success" would give false.
    const QString answer = co_await m_pax.openCashbox();
    co_return answer == QLatin1String("success");
}

} // namespace zarv::zarvpos_printer
