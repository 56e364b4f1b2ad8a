/*
 * Builds the text forms of printer failures and records them: each one is logged, put at the front
 * of a bounded history and then announced through a queued signal.
 */
#include "backend/printer/printer_error_handler.h"

#include "foundation/log/log_service.h"
#include "utilities/background_worker.h"

#include <QMetaObject>

namespace zarv::zarvpos_printer {

// The base class is initialised first, so `message` is still whole when the text is built and is
// moved into the member afterwards.
PrinterException::PrinterException(QString message, PrinterErrorType type)
    : std::runtime_error((QStringLiteral("PrinterException(") + enumText(type) + QStringLiteral("): ") + message)
                             .toStdString())
    , m_message(std::move(message))
    , m_type(type)
{}

QString PrinterException::toString() const
{
    return QString::fromUtf8(what());
}

QString PrinterErrorInfo::toString() const
{
    return QStringLiteral("PrinterError(") + enumText(type) + QStringLiteral("): ") + message + QStringLiteral(" at ") +
           timestamp.toIso8601(DateTime::Separator::Blank);
}

void PrinterErrorHandler::handleError(std::exception_ptr error, const QString& message)
{
    PrinterErrorInfo info{message, PrinterErrorType::operationFailed, Clock::instance().now()};
    logError(QStringLiteral("[Printer] ") + message + (error ? QStringLiteral(": ") + detail::exceptionText(error) : QString()));
    m_history.prepend(info);
    // Newest entries sit in front, so cutting the end drops the oldest: the 101st error pushes out
    // the first.
    if (m_history.size() > kHistoryLimit)
        m_history.resize(kHistoryLimit);
    // Queued, so receivers run after this call has returned; the lambda carries its own copy of
    // `info`, as the history may have changed by then.
    QMetaObject::invokeMethod(this, [this, info] { Q_EMIT errorRecorded(info); }, Qt::QueuedConnection);
}

} // namespace zarv::zarvpos_printer
