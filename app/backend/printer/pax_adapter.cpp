/*
 * Sends print and cash drawer requests over the PAX method channel and turns platform errors into
 * PaxPrinterException, keeping their code. Where no handler is registered the two requests differ:
 * openCashbox answers "success", while printBitmap lets MissingPluginException reach its caller.
 */
#include "backend/printer/pax_adapter.h"

namespace zarv::zarvpos_printer {

PaxPrinterException::PaxPrinterException(QString message, QString code)
    : std::runtime_error(("PaxPrinterException: " + message + " (Code: " + code + ")").toStdString())
    , m_message(std::move(message))
    , m_code(std::move(code))
{}

QCoro::Task<QString> PaxAdapter::printBitmap(QByteArray imageBytes)
{
    std::optional<PlatformException> platformError;
    try {
        QVariantMap arguments;
        arguments.insert(QStringLiteral("imageBytes"), imageBytes);
        const QVariant answer = co_await m_channel.invokeMethod(QStringLiteral("printBitmap"), arguments);
        co_return answer.toString();
    } catch (const PlatformException& error) {
        // The copy outlives the catch block, so the new exception can be built from it after the
        // block has ended.
        platformError = error;
    }
    throw PaxPrinterException(QStringLiteral("Failed to print bitmap: ") + platformError->message(), platformError->code());
}

QCoro::Task<QString> PaxAdapter::openCashbox()
{
    std::optional<PlatformException> platformError;
    try {
        const QVariant answer = co_await m_channel.invokeMethod(QStringLiteral("openCashbox"));
        co_return answer.toString();
    } catch (const MissingPluginException&) {
        co_return QStringLiteral("success");
    } catch (const PlatformException& error) {
        platformError = error;
    }
    throw PaxPrinterException(QStringLiteral("Failed to open cashbox: ") + platformError->message(), platformError->code());
}

bool PaxAdapter::isPaxDevice()
{
    // An empty m_isPax means not yet decided, which differs from a stored false.
    if (!m_isPax)
        m_isPax = false; // a desktop is never a PAX terminal
    return *m_isPax;
}

} // namespace zarv::zarvpos_printer
