#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <exception>
#include <optional>
#include <stdexcept>

namespace zarv {

/// The context of a print failure: named values in the order given.
using PrintErrorContext = QList<QPair<QString, QVariant>>;

/// A failure of the print path. Text form: "PrinterServiceException: <message>", then
/// "\nContext: {k: v, …}" when there is a context, "\nCaused by: <error>" when there is an
/// underlying error and "\nStack trace:\n<trace>" when there is a trace.
class PrinterServiceException : public std::runtime_error {
public:
    PrinterServiceException(QString message, std::exception_ptr cause = nullptr,
                            std::optional<PrintErrorContext> context = std::nullopt,
                            std::optional<QString> stackTrace = std::nullopt);

    const QString& message() const { return m_message; }
    std::exception_ptr cause() const { return m_cause; }
    /// The text of the underlying error; empty without one.
    QString causeText() const;
    const std::optional<PrintErrorContext>& context() const { return m_context; }
    /// The value of `key` in the context, or an invalid QVariant.
    QVariant contextValue(const QString& key) const;
    const std::optional<QString>& stackTrace() const { return m_stackTrace; }
    QString toString() const;

private:
    QString m_message;
    std::exception_ptr m_cause;
    std::optional<PrintErrorContext> m_context;
    std::optional<QString> m_stackTrace;
};

/// Missing configuration or printer id, a printer not registered, a failed write of the
/// configuration.
class PrinterConfigurationException : public PrinterServiceException {
public:
    using PrinterServiceException::PrinterServiceException;
};

/// Capture, decoding, PDF and print failures; a failed cash drawer.
class PrintOperationException : public PrinterServiceException {
public:
    using PrinterServiceException::PrinterServiceException;
};

/// A failure while registering a printer.
class PrinterConnectionException : public PrinterServiceException {
public:
    using PrinterServiceException::PrinterServiceException;
};

/// A failed print as the cashier is told of it: the message of a printer's or the print
/// path's exception when that is a Mongolian sentence ("Принтер цаас дууссан эсвэл гацсан
/// байна."), else `fallback`; the exception's whole text goes to the log under `context`.
QString shownPrintFailure(const std::exception_ptr& error, const QString& context, const QString& fallback);

} // namespace zarv
