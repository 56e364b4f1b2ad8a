#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

namespace zarv::zarvpos_printer {

enum class PrintJobStatus { pending, processing, completed, failed, cancelled };

/// A print job of this run: every PDF print of the printer facade is one, so that the
/// printer settings page counts what was printed and what failed.
struct PrintJob {
    QString id;
    PrintJobStatus status = PrintJobStatus::pending;
    QByteArray document;
};

/// Something that happened to a queued job.
struct PrinterEvent {
    QString jobId;
    PrintJobStatus status = PrintJobStatus::pending;
};

/// The print queue: a table of jobs by id and a broadcast of printer events (delivered from
/// the event loop). UI thread only.
class PrintQueue : public QObject {
    Q_OBJECT
public:
    /// {"total", "pending", "processing", "completed", "failed", "cancelled"}: the number of
    /// jobs in the table and in each status.
    QMap<QString, int> stats() const;
    /// Sets the job `id` (added when new) to `status` and tells the listeners.
    void record(const QString& id, PrintJobStatus status);

Q_SIGNALS:
    void printerEvent(const zarv::zarvpos_printer::PrinterEvent& event);

private:
    QMap<QString, PrintJob> m_jobs;
};

} // namespace zarv::zarvpos_printer
