#pragma once

#include "backend/printer/printer_enums.h"
#include "utilities/clock.h"
#include "utilities/date_time.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <stdexcept>

namespace zarv::zarvpos_printer {

/// A printer failure of a known kind. Text form: "PrinterException(PrinterErrorType.<kind>):
/// <message>".
class PrinterException : public std::runtime_error {
public:
    PrinterException(QString message, PrinterErrorType type);
    const QString& message() const { return m_message; }
    PrinterErrorType type() const { return m_type; }
    QString toString() const;

private:
    QString m_message;
    PrinterErrorType m_type;
};

/// One recorded printer error.
struct PrinterErrorInfo {
    QString message;
    PrinterErrorType type = PrinterErrorType::operationFailed;
    /// Local time of recording.
    DateTime timestamp;

    /// "PrinterError(PrinterErrorType.<kind>): <message> at <timestamp>".
    QString toString() const;
};

/// Runs the printer package's operations with one retry and keeps the last failures: the
/// history holds at most 100, newest first; each recorded error is also published on
/// `errorRecorded`, delivered from the event loop. UI thread only.
class PrinterErrorHandler : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kHistoryLimit = 100;
    static constexpr std::chrono::milliseconds kRetryPause{1000};

    /// Runs `operation` and answers its result; a false result is an ordinary result. When
    /// it throws, waits 1 s on the process clock and runs it once more; when that throws
    /// too, records "<name> failed after 2 attempts" and throws the second error on.
    template<typename T>
    QCoro::Task<T> executeWithRetry(std::function<QCoro::Task<T>()> operation, QString name)
    {
        for (int attempt = 1;; ++attempt) {
            std::exception_ptr failed;
            try {
                co_return co_await operation();
            } catch (...) {
                failed = std::current_exception();
            }
            if (attempt >= 2) {
                handleError(failed, name + QStringLiteral(" failed after ") + QString::number(attempt) +
                                        QStringLiteral(" attempts"));
                std::rethrow_exception(failed);
            }
            co_await sleepFor(kRetryPause);
        }
    }

    /// Records `message` (type operationFailed, now); the error object itself is not kept.
    void handleError(std::exception_ptr error, const QString& message);

    /// The recorded errors, newest first.
    const QList<PrinterErrorInfo>& history() const { return m_history; }

Q_SIGNALS:
    void errorRecorded(const zarv::zarvpos_printer::PrinterErrorInfo& error);

private:
    QList<PrinterErrorInfo> m_history;
};

} // namespace zarv::zarvpos_printer
