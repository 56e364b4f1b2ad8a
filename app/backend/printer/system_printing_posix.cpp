// The CUPS printing service. Every call to libcups runs on a worker thread over its own
// connection to the server that CUPS_SERVER (or the client configuration) names, so the UI
// thread never waits on the print server. No command line tool is ever run.
#include "backend/printer/system_printing.h"

#include "utilities/background_worker.h"

#include <QDeadlineTimer>
#include <QTemporaryFile>
#include <QThread>

#include <cups/cups.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace zarv::zarvpos_printer {

namespace {

/// How long an accepted job is watched for a failure before it counts as printed; below the
/// callers' 10 s limit, so that the answer comes first.
constexpr std::chrono::milliseconds kJobWatch{9000};
constexpr unsigned long kJobPollMs = 50;

struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};
using Connection = std::unique_ptr<http_t, HttpClose>;

struct IppDelete {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

QString lastCupsError()
{
    return QString::fromUtf8(cupsLastErrorString());
}

/// A connection to this thread's idea of the server, read anew from the environment.
Connection connectToServer()
{
    cupsSetServer(nullptr);
    Connection http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr));
    if (!http)
        throw std::runtime_error(("cannot reach the print server " + QString::fromUtf8(cupsServer()) + ": " +
                                  lastCupsError())
                                     .toStdString());
    return http;
}

QByteArray printerUri(const QString& printer)
{
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", 0, "/printers/%s",
                     printer.toUtf8().constData());
    return QByteArray(uri);
}

struct QueueState {
    bool found = false;
    bool stopped = false;
    bool accepting = false;
    QString message;
    /// The first of the printer's state reasons that keeps a job from printing, or "".
    QString stoppingReason;
};

QueueState queueState(http_t* http, const QString& printer)
{
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri(printer).constData());
    static const char* const wanted[] = {"printer-state", "printer-is-accepting-jobs", "printer-state-message",
                                         "printer-state-reasons"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4, nullptr, wanted);
    Ipp response(cupsDoRequest(http, request, "/"));
    QueueState state;
    if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_CONFLICTING) {
        state.message = lastCupsError();
        return state;
    }
    state.found = true;
    if (ipp_attribute_t* attr = ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM))
        state.stopped = ippGetInteger(attr, 0) == IPP_PSTATE_STOPPED;
    if (ipp_attribute_t* attr = ippFindAttribute(response.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
        state.accepting = ippGetBoolean(attr, 0);
    if (ipp_attribute_t* attr = ippFindAttribute(response.get(), "printer-state-message", IPP_TAG_TEXT))
        state.message = QString::fromUtf8(ippGetString(attr, 0, nullptr));
    if (ipp_attribute_t* attr = ippFindAttribute(response.get(), "printer-state-reasons", IPP_TAG_KEYWORD)) {
        QStringList reasons;
        for (int i = 0; i < ippGetCount(attr); ++i)
            reasons.append(QString::fromUtf8(ippGetString(attr, i, nullptr)));
        state.stoppingReason = stoppingPrinterReason(reasons);
    }
    return state;
}

/// The job's state, or 0 when it cannot be read.
int jobState(http_t* http, int jobId)
{
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", 0, "/jobs/%d", jobId);
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-state");
    Ipp response(cupsDoRequest(http, request, "/"));
    if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_CONFLICTING)
        return 0;
    ipp_attribute_t* attr = ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM);
    return attr ? ippGetInteger(attr, 0) : 0;
}

/// `mm` to the hundredth, rounded up: the media is never shorter than the page it carries
/// (cups-pdf takes the media in whole points, cutting what lies beyond).
QString millimetres(double mm)
{
    QString text = QString::number(std::ceil(mm * 100 - 1e-6) / 100, 'f', 2);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

struct CupsJob {
    QString printer;
    QString title;
    PageFormat format;
    QByteArray pdf;
};

PrintOutcome failed(QString reason, std::optional<int> jobId = std::nullopt, QString printerReason = {})
{
    return PrintOutcome{false, std::move(reason), jobId, std::move(printerReason)};
}

/// A queue that must not be given a job, or that no longer prints one: why, or nothing.
std::optional<PrintOutcome> refusal(const QueueState& queue, const QString& printer, std::optional<int> jobId)
{
    if (queue.stopped)
        return failed(QStringLiteral("the printer \"%1\" is stopped (%2): %3")
                          .arg(printer, queue.stoppingReason.isEmpty() ? QStringLiteral("stopped") : queue.stoppingReason, queue.message),
                      jobId, queue.stoppingReason.isEmpty() ? QStringLiteral("stopped") : queue.stoppingReason);
    if (!queue.stoppingReason.isEmpty())
        return failed(QStringLiteral("the printer \"%1\" reports %2: %3").arg(printer, queue.stoppingReason, queue.message), jobId,
                      queue.stoppingReason);
    return std::nullopt;
}

PrintOutcome printOnCups(const CupsJob& job)
{
    const QDeadlineTimer watchEnd(kJobWatch);
    Connection http = connectToServer();

    const QueueState before = queueState(http.get(), job.printer);
    if (!before.found)
        return failed(QStringLiteral("no printer named \"%1\": %2").arg(job.printer, before.message));
    if (std::optional<PrintOutcome> refused = refusal(before, job.printer, std::nullopt))
        return *refused;
    if (!before.accepting)
        return failed(QStringLiteral("the printer \"%1\" does not accept jobs").arg(job.printer));

    QTemporaryFile document;
    if (!document.open() || document.write(job.pdf) != job.pdf.size() || !document.flush())
        return failed(QStringLiteral("cannot write the document for the print server: ") + document.errorString());

    const QByteArray media = QStringLiteral("Custom.%1x%2mm")
                                 .arg(millimetres(job.format.widthMm()), millimetres(job.format.heightMm()))
                                 .toLatin1();
    cups_option_t* options = nullptr;
    int optionCount = cupsAddOption("media", media.constData(), 0, &options);
    optionCount = cupsAddOption("document-format", "application/pdf", optionCount, &options);
    // Our pages are drawn for the roll as it runs: their top is the paper's leading edge,
    // whatever their proportions. The pdftopdf filter would otherwise turn every page whose
    // orientation differs from the media's by 90° (a short page of 44 × 45 mm on 48 × 45 mm
    // media is "portrait" on "landscape" paper), and the printer would print it sideways.
    optionCount = cupsAddOption("pdfAutoRotate", "false", optionCount, &options);
    const int jobId = cupsPrintFile2(http.get(), job.printer.toUtf8().constData(),
                                     document.fileName().toLocal8Bit().constData(), job.title.toUtf8().constData(),
                                     optionCount, options);
    cupsFreeOptions(optionCount, options);
    if (jobId <= 0)
        return failed(QStringLiteral("the print server refused the job: ") + lastCupsError());

    const auto cancel = [&](const QString& reason, const QString& printerReason = {}) {
        cupsCancelJob2(http.get(), job.printer.toUtf8().constData(), jobId, 0);
        return failed(reason, jobId, printerReason);
    };
    for (;;) {
        const int state = jobState(http.get(), jobId);
        switch (state) {
        case 0:
            // Nobody can tell whether it printed: it did not, as far as the sale knows.
            return cancel(QStringLiteral("job %1 cannot be read: %2").arg(jobId).arg(lastCupsError()));
        case IPP_JSTATE_COMPLETED:
            return PrintOutcome{true, {}, jobId, {}};
        case IPP_JSTATE_ABORTED:
            return failed(QStringLiteral("job %1 was aborted").arg(jobId), jobId);
        case IPP_JSTATE_CANCELED:
            return failed(QStringLiteral("job %1 was cancelled").arg(jobId), jobId);
        case IPP_JSTATE_STOPPED:
            return cancel(QStringLiteral("job %1 stopped").arg(jobId));
        case IPP_JSTATE_HELD:
            return cancel(QStringLiteral("job %1 is held").arg(jobId));
        default:
            break;
        }
        const QueueState now = queueState(http.get(), job.printer);
        if (!now.found)
            return cancel(QStringLiteral("the printer \"%1\" cannot be read: %2").arg(job.printer, now.message));
        if (std::optional<PrintOutcome> refused = refusal(now, job.printer, jobId))
            return cancel(refused->reason, refused->printerReason);
        if (watchEnd.hasExpired())
            return PrintOutcome{true, {}, jobId, {}}; // accepted and under way on a working printer
        QThread::msleep(kJobPollMs);
    }
}

class CupsSystemPrinting final : public SystemPrinting {
public:
    QCoro::Task<QList<SystemPrinter>> listPrinters() override
    {
        auto listing = listPrinterDetails();
        const QList<SystemPrinterInfo> details = co_await listing;
        QList<SystemPrinter> printers;
        for (const SystemPrinterInfo& printer : details)
            printers.append(SystemPrinter{printer.name});
        co_return printers;
    }

    QCoro::Task<QList<SystemPrinterInfo>> listPrinterDetails() override
    {
        auto listing = runInWorker([]() -> Result<QList<SystemPrinterInfo>, QString> {
            Connection http = connectToServer();
            cups_dest_t* dests = nullptr;
            const int count = cupsGetDests2(http.get(), &dests);
            if (count == 0 && cupsLastError() > IPP_STATUS_OK_CONFLICTING && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND)
                return failure(lastCupsError());
            QList<SystemPrinterInfo> printers;
            for (int i = 0; i < count; ++i) {
                const cups_dest_t& dest = dests[i];
                if (dest.instance)
                    continue;
                const auto option = [&dest](const char* name) {
                    const char* value = cupsGetOption(name, dest.num_options, dest.options);
                    return value ? QString::fromUtf8(value) : QString();
                };
                QString url = option("device-uri");
                if (url.isEmpty())
                    url = option("printer-uri-supported");
                // Ready: not stopped (printer-state 5) and taking jobs.
                const bool stopped = option("printer-state") == QLatin1String("5");
                const bool refusing = option("printer-is-accepting-jobs") == QLatin1String("false");
                printers.append(SystemPrinterInfo{QString::fromUtf8(dest.name), url, !stopped && !refusing});
            }
            cupsFreeDests(count, dests);
            return printers;
        });
        WorkerResult<Result<QList<SystemPrinterInfo>, QString>> listed = co_await listing;
        if (!listed)
            throw std::runtime_error(("cannot list the printers: " + listed.error().message).toStdString());
        if (!listed.value())
            throw std::runtime_error(("cannot list the printers: " + listed.value().error()).toStdString());
        co_return listed.value().value();
    }

    QCoro::Task<PrintOutcome> printPdf(QString printerName, QString jobName, PageFormat format, QByteArray pdf) override
    {
        CupsJob job{std::move(printerName), std::move(jobName), format, std::move(pdf)};
        auto printing = runInWorker([job = std::move(job)]() { return printOnCups(job); });
        WorkerResult<PrintOutcome> printed = co_await printing;
        if (!printed)
            co_return PrintOutcome{false, QStringLiteral("the print worker failed: ") + printed.error().message, {}};
        co_return printed.value();
    }
};

} // namespace

std::shared_ptr<SystemPrinting> createPlatformSystemPrinting()
{
    return std::make_shared<CupsSystemPrinting>();
}

} // namespace zarv::zarvpos_printer
