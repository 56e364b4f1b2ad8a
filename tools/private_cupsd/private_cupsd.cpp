/*
 * Runs a separate CUPS server in a temporary folder with one cups-pdf queue, and hands back the
 * PDFs printed to it. start() writes the configuration, launches cupsd, waits for its socket and
 * then adds the queue; the calls that talk to the server depend on that having succeeded. Jobs are
 * listed over the same socket, and a job's id leads to its PDF, which cups-pdf writes to a folder
 * outside the temporary one. The destructor therefore cleans up there before it stops the server.
 */
#include "private_cupsd.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>

#include <cups/cups.h>

#include <algorithm>
#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace zarv::tools {

namespace {

const QString kPpd = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");
const QString kBackend = QStringLiteral("/usr/lib/cups/backend/cups-pdf");
const QString kLandingRoot = QStringLiteral("/var/spool/cups-pdf");

// The search path goes first; the fixed folders help when it lacks the sbin folders, where cupsd
// and lpadmin may live. An empty result means not found, which unavailableReason relies on.
QString findProgram(const QString& name)
{
    const QString found = QStandardPaths::findExecutable(name);
    if (!found.isEmpty())
        return found;
    return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/sbin")});
}

// Comparing the written count with the size makes a short write count as a failure too.
bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

} // namespace

// The name is "Z" and a random number below 10^12 in base 36, at most eight digits: 35 would give
// "Zz" and 36 "Z10". It is random because the cups-pdf log, named after the queue, lies in a
// folder shared with other servers.
PrivateCupsd::PrivateCupsd()
    : m_queue(QStringLiteral("Z%1").arg(QRandomGenerator::system()->generate64() % 1000000000000ULL, 0, 36))
{}

PrivateCupsd::~PrivateCupsd()
{
    // The clean-up has to come before the signal: jobs() asks the running server for the ids, and
    // without them the leftover PDFs could not be told from those of other servers.
    if (m_cupsd && m_cupsd->state() != QProcess::NotRunning) {
        // What cups-pdf wrote for this server outside its folder: the PDFs left unread and
        // its log of the queue.
        for (const Job& job : jobs())
            if (const QString landed = landedPdfPath(job.id); !landed.isEmpty())
                QFile::remove(landed);
        QFile::remove(QStringLiteral("/var/log/cups/cups-pdf-%1_log").arg(m_queue));
        // cupsd gets SIGTERM and ten seconds to end in order, and only then SIGKILL. The second
        // wait lets QProcess collect the ended process before it is destroyed.
        const qint64 pid = m_cupsd->processId();
        ::kill(pid_t(pid), SIGTERM);
        if (!m_cupsd->waitForFinished(10000)) {
            ::kill(pid_t(pid), SIGKILL);
            m_cupsd->waitForFinished(5000);
        }
    }
}

// Gives the first obstacle found, or an empty text when the server can be run. start() asks this
// itself, so calling it beforehand only serves to skip or explain early.
QString PrivateCupsd::unavailableReason()
{
    if (::geteuid() != 0)
        return QStringLiteral("a private cupsd needs root (cups-pdf runs only as root), and this process is not root");
    for (const char* program : {"cupsd", "lpadmin", "cupsdisable", "cupsreject"})
        if (findProgram(QString::fromLatin1(program)).isEmpty())
            return QStringLiteral("the program %1 is not installed (packages cups, cups-client)").arg(QLatin1String(program));
    if (!QFileInfo::exists(kBackend) || !QFileInfo::exists(kPpd))
        return QStringLiteral("the cups-pdf printer driver is not installed (package printer-driver-cups-pdf)");
    return {};
}

// The configuration, lpadmin, CUPS_SERVER and jobs() all take the path from here, so they cannot
// drift apart. CUPS treats a server name that starts with "/" as a local socket.
QString PrivateCupsd::socketPath() const
{
    return m_dir.filePath(QStringLiteral("cups.sock"));
}

// Returns false in every case so that a caller can report and leave in one statement. The last
// 4000 bytes of the server's log are added if it can be opened; before cupsd has run there is
// none.
bool PrivateCupsd::fail(const QString& message)
{
    m_error = message;
    QFile log(m_dir.filePath(QStringLiteral("log/error_log")));
    if (log.open(QIODevice::ReadOnly))
        m_error += QStringLiteral("\n--- cupsd error_log ---\n") + QString::fromUtf8(log.readAll().right(4000));
    return false;
}

// Blocks for up to 30 seconds. The channels are merged so that error messages reach output as
// well, and success takes both a normal exit and code 0, as the exit code of a crashed program
// means nothing.
bool PrivateCupsd::run(const QString& program, const QStringList& arguments, QString* output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(findProgram(program), arguments);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        if (output)
            *output = QStringLiteral("%1 did not finish").arg(program);
        return false;
    }
    if (output)
        *output = QString::fromUtf8(process.readAll());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool PrivateCupsd::start()
{
    if (const QString reason = unavailableReason(); !reason.isEmpty())
        return fail(reason);
    if (!m_dir.isValid())
        return fail(QStringLiteral("no temporary folder"));
    // The folders must exist before the files are written, because opening cache/job.cache for
    // writing does not create its folder.
    const QDir dir(m_dir.path());
    for (const char* sub : {"root", "cache", "state", "spool", "log", "tmp"})
        dir.mkpath(QString::fromLatin1(sub));
    // Filters run as lp: the folder and the temporary folder must be reachable for it.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther);
    // Mode 01777 is that of /tmp: everyone may write, but the sticky bit keeps users from removing
    // each other's files. QFile's permission flags have no sticky bit, hence chmod.
    if (::chmod(dir.filePath(QStringLiteral("tmp")).toLocal8Bit().constData(), 01777) != 0)
        return fail(QStringLiteral("cannot make the temporary folder shared"));

    // The socket is the single Listen entry, so no network port is opened. With abort-job a
    // failing job is dropped and the queue goes on, instead of stopping or trying again.
    const QByteArray cupsdConf = "Listen " + socketPath().toUtf8() +
                                 "\n"
                                 "ErrorPolicy abort-job\n"
                                 "LogLevel info\n"
                                 "Browsing No\n"
                                 "WebInterface No\n"
                                 "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                 "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    // Each path points into the temporary folder, which keeps this server's state and logs apart
    // from those of a system-wide cupsd.
    const QByteArray filesConf = "ServerRoot " + dir.filePath(QStringLiteral("root")).toUtf8() +
                                 "\nCacheDir " + dir.filePath(QStringLiteral("cache")).toUtf8() +
                                 "\nStateDir " + dir.filePath(QStringLiteral("state")).toUtf8() +
                                 "\nRequestRoot " + dir.filePath(QStringLiteral("spool")).toUtf8() +
                                 "\nTempDir " + dir.filePath(QStringLiteral("tmp")).toUtf8() +
                                 "\nErrorLog " + dir.filePath(QStringLiteral("log/error_log")).toUtf8() +
                                 "\nAccessLog " + dir.filePath(QStringLiteral("log/access_log")).toUtf8() +
                                 "\nPageLog " + dir.filePath(QStringLiteral("log/page_log")).toUtf8() +
                                 "\nPrintcap " + dir.filePath(QStringLiteral("printcap")).toUtf8() +
                                 "\nUser lp\nGroup lp\nSystemGroup root\n";
    // Job ids start at a random number: cups-pdf names its files after them, in a folder
    // shared with every other server on the machine.
    const quint32 firstJob = 100000 + QRandomGenerator::system()->bounded(2000000000u);
    // bounded() excludes its limit, so the first id lies between 100000 and 2000099999. That stays
    // below 2147483647, the largest int, with room for the ids that follow. cupsd reads this file
    // when it starts, so it must be in place before then.
    const QByteArray jobCache = "# Job cache file for CUPS\nNextJobId " + QByteArray::number(firstJob) + "\n";
    if (!writeFile(dir.filePath(QStringLiteral("cupsd.conf")), cupsdConf) ||
        !writeFile(dir.filePath(QStringLiteral("cups-files.conf")), filesConf) ||
        !writeFile(dir.filePath(QStringLiteral("cache/job.cache")), jobCache))
        return fail(QStringLiteral("cannot write the server's configuration"));

    m_cupsd = std::make_unique<QProcess>();
    m_cupsd->setProcessChannelMode(QProcess::MergedChannels);
    // Sent to a file because nobody reads the pipe here while the server runs.
    m_cupsd->setStandardOutputFile(dir.filePath(QStringLiteral("log/cupsd.out")));
    // The -f keeps cupsd in the foreground; otherwise it would move to a background process, and
    // the destructor would not have the server's own process id to signal.
    m_cupsd->start(findProgram(QStringLiteral("cupsd")),
                   {QStringLiteral("-c"), dir.filePath(QStringLiteral("cupsd.conf")), QStringLiteral("-s"),
                    dir.filePath(QStringLiteral("cups-files.conf")), QStringLiteral("-f")});
    if (!m_cupsd->waitForStarted(10000))
        return fail(QStringLiteral("cupsd did not start: ") + m_cupsd->errorString());

    // A started process is not yet a server that answers, and lpadmin would fail without the
    // socket. So the loop looks for it every 20 ms, for 20 seconds at most.
    const QDeadlineTimer ready(std::chrono::seconds(20));
    while (!QFileInfo::exists(socketPath())) {
        if (m_cupsd->state() == QProcess::NotRunning)
            return fail(QStringLiteral("cupsd ended at once"));
        if (ready.hasExpired())
            return fail(QStringLiteral("cupsd opened no socket within 20 s"));
        QThread::msleep(20);
    }
    QString output;
    // The place of -E matters to lpadmin: after -p it enables the queue and lets it accept jobs,
    // while before -p it would ask for encryption.
    if (!run(QStringLiteral("lpadmin"),
             {QStringLiteral("-h"), socketPath(), QStringLiteral("-p"), m_queue, QStringLiteral("-v"),
              QStringLiteral("cups-pdf:/") + m_queue, QStringLiteral("-P"), kPpd, QStringLiteral("-E")},
             &output))
        return fail(QStringLiteral("lpadmin could not add the queue: ") + output);
    return true;
}

void PrivateCupsd::exportServer() const
{
    // This changes the environment of the whole process, so programs started from it afterwards
    // inherit the server too. The methods here do not depend on it, as they pass the socket path
    // themselves.
    qputenv("CUPS_SERVER", socketPath().toLocal8Bit());
}

// Suits CUPS commands that take the queue as their last argument, such as cupsdisable. The error
// text is set only on failure, so after a success it may still hold an older message.
bool PrivateCupsd::administer(const QString& program)
{
    QString output;
    const bool done = run(program, {QStringLiteral("-h"), socketPath(), m_queue}, &output);
    if (!done)
        m_error = program + QStringLiteral(": ") + output;
    return done;
}

QList<PrivateCupsd::Job> PrivateCupsd::jobs() const
{
    QList<Job> found;
    http_t* http = httpConnect2(socketPath().toLocal8Bit().constData(), ippPort(), nullptr, AF_UNSPEC,
                                HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr);
    if (!http)
        return found;
    cups_job_t* jobs = nullptr;
    // Asks for the jobs of all users, finished ones included, since a PDF is collected after its
    // job has ended. On failure the count is -1 and the loop adds nothing.
    const int count = cupsGetJobs2(http, &jobs, m_queue.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
    for (int i = 0; i < count; ++i)
        found.append(Job{jobs[i].id, QString::fromUtf8(jobs[i].title), int(jobs[i].state)});
    // The titles have been copied into QStrings by now, so the CUPS array can be released.
    cupsFreeJobs(count, jobs);
    httpClose(http);
    std::sort(found.begin(), found.end(), [](const Job& a, const Job& b) { return a.id < b.id; });
    return found;
}

// Matches the end of the file name: job 100123 looks for "*job_100123.pdf", and the "job_" before
// the digits keeps job 23 from matching job_123.pdf. Subfolders are searched as well; an empty
// result means nothing has landed yet.
QString PrivateCupsd::landedPdfPath(int jobId)
{
    const QString suffix = QStringLiteral("job_%1.pdf").arg(jobId);
    QDirIterator files(kLandingRoot, {QStringLiteral("*") + suffix}, QDir::Files, QDirIterator::Subdirectories);
    return files.hasNext() ? files.next() : QString();
}

// Waits for the PDF of a job and removes the file once read, so a second call for the same job
// finds nothing and returns nullopt after its wait.
std::optional<QByteArray> PrivateCupsd::takeLandedPdf(int jobId, std::chrono::milliseconds wait)
{
    const QDeadlineTimer until(wait);
    for (;;) {
        const QString path = landedPdfPath(jobId);
        if (!path.isEmpty()) {
            // cups-pdf has finished the file when the job is no longer under way.
            bool underWay = false;
            // The IPP states pending (3), held (4) and processing (5) lie below stopped (6);
            // canceled, aborted and completed lie above it, so for those the file is taken.
            for (const Job& job : jobs())
                if (job.id == jobId && job.state < IPP_JSTATE_STOPPED)
                    underWay = true;
            if (!underWay) {
                QFile file(path);
                if (file.open(QIODevice::ReadOnly)) {
                    QByteArray content = file.readAll();
                    file.close();
                    QFile::remove(path);
                    return content;
                }
            }
        }
        // Tested after an attempt, so even a wait of zero looks once. A file that is there but
        // still being written, or cannot be opened, is tried again until the time is up.
        if (until.hasExpired())
            return std::nullopt;
        QThread::msleep(50);
    }
}

} // namespace zarv::tools
