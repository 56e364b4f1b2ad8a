#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <optional>

namespace zarv::tools {

/// A print server of its own for tests, benchmarks and the demo: a cupsd started as root
/// in a temporary folder (its configuration, spool, cache, logs and socket all there, nothing
/// of the machine's cupsd, /etc/cups or port 631 touched) with one cups-pdf queue, reached
/// through CUPS_SERVER. cups-pdf reads its own settings from /etc/cups and writes each job
/// as ".../job_<id>.pdf" under /var/spool/cups-pdf/<user>/; the job ids of each server
/// start at a random number, so that servers running side by side never share a file name.
class PrivateCupsd {
public:
    struct Job {
        int id = 0;
        QString title;
        /// The IPP job state: 3 pending … 9 completed.
        int state = 0;
    };

    PrivateCupsd();
    /// Removes what cups-pdf wrote for this server (unread PDFs, its queue's log), stops the
    /// server by its process id and removes its folder.
    ~PrivateCupsd();
    PrivateCupsd(const PrivateCupsd&) = delete;
    PrivateCupsd& operator=(const PrivateCupsd&) = delete;

    /// Why no private server can run on this machine (not root, a program or the cups-pdf
    /// driver missing), or an empty text.
    static QString unavailableReason();

    /// Writes the configuration, starts cupsd, waits for its socket and adds the queue.
    /// False, with error(), when any step failed.
    bool start();
    /// Points this process's CUPS clients at the server (CUPS_SERVER).
    void exportServer() const;

    QString error() const { return m_error; }
    QString socketPath() const;
    QString queueName() const { return m_queue; }

    /// Runs a CUPS administration program (cupsdisable, cupsreject, …) on the queue against
    /// this server; true when it ended with 0.
    bool administer(const QString& program);
    /// Every job the server knows (completed ones included), lowest id first.
    QList<Job> jobs() const;
    /// The PDF that cups-pdf wrote for `jobId`, read and then deleted; nothing when it did
    /// not appear within `wait`.
    std::optional<QByteArray> takeLandedPdf(int jobId, std::chrono::milliseconds wait = std::chrono::seconds(20));
    /// The file cups-pdf wrote for `jobId`, or an empty text.
    static QString landedPdfPath(int jobId);

private:
    bool fail(const QString& message);
    bool run(const QString& program, const QStringList& arguments, QString* output = nullptr);

    QTemporaryDir m_dir;
    QString m_queue;
    QString m_error;
    std::unique_ptr<QProcess> m_cupsd;
};

} // namespace zarv::tools
