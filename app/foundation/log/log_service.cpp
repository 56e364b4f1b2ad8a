/*
 * Formats log lines in two forms and queues them on the one LogWriter, whose thread does the file
 * work. The free functions write level lines to the default file and let it be trimmed; LogService
 * writes to its kept path without trimming. The time is read on the calling thread, so a line
 * shows when it was logged, not when it reached the disk.
 */
#include "foundation/log/log_service.h"

#include "utilities/clock.h"
#include "utilities/secret_mask.h"

#include <QFile>

#include <qcorofuture.h>

#include <cstdio>
#include <mutex>

namespace zarv {

namespace {

void writeLevelLine(const char* level, const QString& message)
{
    const QString line = QLatin1Char('[') + Clock::instance().now().toLocal().toIso8601(DateTime::Separator::T)
        + QStringLiteral("] [") + QLatin1String(level) + QStringLiteral("] ") + message + QLatin1Char('\n');
    LogWriter::instance().append(QString(), line, LogWriter::SizeCheck::TrimToSecondHalf);
}

QString serviceLine(const QString& prefixedMessage)
{
    return QLatin1Char('[') + Clock::instance().now().toLocal().toIso8601(DateTime::Separator::Blank)
        + QStringLiteral("] ") + prefixedMessage + QLatin1Char('\n');
}

} // namespace

void logInfo(const QString& message)
{
    writeLevelLine("INFO", message);
}

void logWarning(const QString& message)
{
    writeLevelLine("WARNING", message);
}

void logError(const QString& message)
{
    {
        static std::mutex console;
        // LogWriter masks only what goes to a file, so the console copy is masked here.
        const QByteArray text = (QStringLiteral("❌ ") + maskSecrets(message) + QLatin1Char('\n')).toUtf8();
        // Held over write and flush, so lines from two threads don't mix.
        std::lock_guard lock(console);
        std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
        std::fflush(stdout);
    }
    writeLevelLine("ERROR", message);
}

LogService::LogService() : m_logFilePath(LogWriter::defaultLogFilePath()) {}

void LogService::writeServiceLine(const QString& line)
{
    // An empty path is looked up again at each call until a folder is found.
    if (m_logFilePath.isEmpty())
        m_logFilePath = LogWriter::defaultLogFilePath();
    LogWriter::instance().append(m_logFilePath, line, LogWriter::SizeCheck::None);
}

void LogService::e(const QString& message)
{
    writeServiceLine(serviceLine(QStringLiteral("ERROR: ") + message));
}

void LogService::i(const QString& message)
{
    writeServiceLine(serviceLine(QStringLiteral("INFO: ") + message));
}

QFuture<void> LogService::startClear()
{
    if (m_logFilePath.isEmpty())
        m_logFilePath = LogWriter::defaultLogFilePath();
    // Being queued, the clear also erases lines logged just before it, while later ones land in
    // the emptied file. The path is copied, so the job does not need this object.
    return LogWriter::instance().run([path = m_logFilePath] {
        QFile file(path);
        // Truncate does the emptying; without the exists check, WriteOnly would create a missing
        // file.
        if (file.exists() && file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.close();
    });
}

QCoro::Task<> LogService::clearLogFile()
{
    QFuture<void> done = startClear();
    co_await done;
}

} // namespace zarv
