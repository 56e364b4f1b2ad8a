#pragma once

#include "foundation/log/log_writer.h"

#include <QString>

#include <qcorotask.h>

namespace zarv {

/// Appends "[<local time, T form>] [INFO] <message>" to the log file. Returns at once and
/// never fails towards the caller. Works from the first moment of the process.
void logInfo(const QString& message);
/// As logInfo, with the level WARNING.
void logWarning(const QString& message);
/// Prints "❌ <message>" on the console, then appends the ERROR line as logInfo does.
void logError(const QString& message);

/// The log service: the kept path of the log file and the service-form writers used by
/// the HTTP client and the record store ("[<local time, blank form>] ERROR: <message>").
/// The log functions above do not need it.
class LogService {
public:
    LogService();

    /// Appends "ERROR: " + message in the service form. Returns at once.
    void e(const QString& message);
    /// Appends "INFO: " + message in the service form. Returns at once.
    void i(const QString& message);

    /// Empties the log file when it exists; does nothing otherwise. Completes once done,
    /// after every line queued before it was written.
    QCoro::Task<> clearLogFile();

    /// The full path of the log file, worked out when the service was created.
    QString logFilePath() const { return m_logFilePath; }

private:
    void writeServiceLine(const QString& line);
    QFuture<void> startClear();

    QString m_logFilePath;
};

} // namespace zarv
