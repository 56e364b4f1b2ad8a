/*
 * Tracks print jobs by id and reports how many are in each status. record updates the table and
 * then emits the event; stats recounts the table at each call.
 */
#include "backend/printer/print_queue.h"

namespace zarv::zarvpos_printer {

QMap<QString, int> PrintQueue::stats() const
{
    QMap<QString, int> counts{{QStringLiteral("total"), int(m_jobs.size())},
                              {QStringLiteral("pending"), 0},
                              {QStringLiteral("processing"), 0},
                              {QStringLiteral("completed"), 0},
                              {QStringLiteral("failed"), 0},
                              {QStringLiteral("cancelled"), 0}};
    // Indexed by the status's integer value, so the order must match PrintJobStatus.
    static const char* const names[] = {"pending", "processing", "completed", "failed", "cancelled"};
    for (const PrintJob& job : m_jobs)
        ++counts[QString::fromLatin1(names[int(job.status)])];
    return counts;
}

void PrintQueue::record(const QString& id, PrintJobStatus status)
{
    // Adds a default job for a new id; a known id is updated, so it still counts once.
    PrintJob& job = m_jobs[id];
    job.id = id;
    job.status = status;
    Q_EMIT printerEvent(PrinterEvent{id, status});
}

} // namespace zarv::zarvpos_printer
