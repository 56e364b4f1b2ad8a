/*
 * Writes the payment services' log lines and shortens amounts and invoice ids for them. Callers
 * apply the sanitizers themselves before passing a message to logPayment.
 */
#include "backend/payment_connectors/third_party/payment_log.h"

#include "foundation/log/log_writer.h"
#include "utilities/app_paths.h"
#include "utilities/clock.h"
#include "utilities/money.h"

namespace zarv::third_party_payment {

QString paymentLogFilePath()
{
    const QString dir = AppPaths::applicationSupportDir();
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/zarvpos_payment_log.txt");
}

void logPayment(PaymentLogLevel level, const QString& source, const QString& message)
{
    const QString path = paymentLogFilePath();
    if (path.isEmpty())
        return; // an empty path would mean the application log
    // The line carries its own newline, so entries stay separate in the file.
    const QString line = QLatin1Char('[') + Clock::instance().now().toLocal().toIso8601(DateTime::Separator::T)
        + QStringLiteral("] [") + (level == PaymentLogLevel::error ? QStringLiteral("ERROR") : QStringLiteral("INFO"))
        + QStringLiteral("] [Payment:") + source + QStringLiteral("] ") + message + QLatin1Char('\n');
    LogWriter::instance().append(path, line, LogWriter::SizeCheck::TrimToSecondHalf, kPaymentLogMaxBytes);
}

QString sanitizeAmount(double amount)
{
    // An amount of 1250 becomes 12.5, rounds to 13 and is written as "~1300".
    return QStringLiteral("~") + decimalText(roundHalfAwayFromZero(amount / 100.0, 0) * 100.0, 0);
}

QString sanitizeInvoiceId(const QString& id)
{
    // Up to 8 characters the two ends would meet or overlap, so shortening would hide nothing.
    if (id.size() <= 8)
        return id;
    return id.left(4) + QStringLiteral("...") + id.right(4);
}

} // namespace zarv::third_party_payment
