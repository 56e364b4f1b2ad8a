/*
 * Builds the text of print failures for two readers. The constructor assembles the full form, with
 * context, cause and trace, once and hands it to std::runtime_error, so what() and toString give
 * the same text. shownPrintFailure picks the short sentence for the cashier and passes it with the
 * error to shownFailure.
 */
#include "backend/printing/printer_service_exception.h"

#include "backend/printer/printer_error_handler.h"
#include "foundation/log/shown_failure.h"
#include "utilities/background_worker.h"

#include <QStringList>

namespace zarv {

namespace {

// Gives for example "{printerId: 58, labelPrint: true}"; an invalid QVariant is written as null,
// so an unset value stays visible.
QString contextText(const PrintErrorContext& context)
{
    QStringList parts;
    for (const auto& [key, value] : context)
        parts.append(key + QStringLiteral(": ") + (value.isValid() ? value.toString() : QStringLiteral("null")));
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

QString textOf(const QString& message, std::exception_ptr cause, const std::optional<PrintErrorContext>& context,
               const std::optional<QString>& stackTrace)
{
    QString text = QStringLiteral("PrinterServiceException: ") + message;
    if (context && !context->isEmpty())
        text += QStringLiteral("\nContext: ") + contextText(*context);
    if (cause)
        text += QStringLiteral("\nCaused by: ") + detail::exceptionText(cause);
    if (stackTrace)
        text += QStringLiteral("\nStack trace:\n") + *stackTrace;
    return text;
}

} // namespace

// The base class is initialised before the members, so textOf reads the parameters while they are
// still whole; the moves come afterwards.
PrinterServiceException::PrinterServiceException(QString message, std::exception_ptr cause,
                                                 std::optional<PrintErrorContext> context,
                                                 std::optional<QString> stackTrace)
    : std::runtime_error(textOf(message, cause, context, stackTrace).toStdString())
    , m_message(std::move(message))
    , m_cause(std::move(cause))
    , m_context(std::move(context))
    , m_stackTrace(std::move(stackTrace))
{}

QString PrinterServiceException::causeText() const
{
    return m_cause ? detail::exceptionText(m_cause) : QString();
}

QVariant PrinterServiceException::contextValue(const QString& key) const
{
    // The first entry wins when a key occurs twice. A key stored with an invalid value looks the
    // same as a missing one.
    if (m_context)
        for (const auto& [name, value] : *m_context)
            if (name == key)
                return value;
    return {};
}

QString PrinterServiceException::toString() const
{
    return QString::fromUtf8(what());
}

QString shownPrintFailure(const std::exception_ptr& error, const QString& context, const QString& fallback)
{
    QString shown = fallback;
    try {
        // Rethrowing is how the type behind the pointer is found; `error` must not be null. Other
        // types keep the fallback.
        std::rethrow_exception(error);
    } catch (const PrinterServiceException& failed) {
        if (readsAsMongolian(failed.message()))
            shown = failed.message();
    } catch (const zarvpos_printer::PrinterException& failed) {
        if (readsAsMongolian(failed.message()))
            shown = failed.message();
    } catch (...) {
    }
    return shownFailure(error, context, shown);
}

} // namespace zarv
