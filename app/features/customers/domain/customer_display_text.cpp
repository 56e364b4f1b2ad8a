/*
 * Prepares a customer's register number and birth date for display, and neither function fails on
 * odd input: text it cannot treat comes back readable.
 */
#include "features/customers/domain/customer_display_text.h"

#include <QDate>
#include <QDateTime>

namespace zarv {

QString maskRegisterNo(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String("-") || trimmed.size() <= 4)
        return trimmed;
    // At least five characters remain here, so the star count is never below one.
    return QString(trimmed.size() - 4, QLatin1Char('*')) + trimmed.right(4);
}

QString formatDateOfBirth(const QString& text)
{
    if (text.isEmpty())
        return QStringLiteral("-");
    QDate date = QDate::fromString(text, Qt::ISODate);
    // The replacement works on a copy, leaving `text` intact for the fallback below.
    if (!date.isValid())
        date = QDateTime::fromString(QString(text).replace(QLatin1Char(' '), QLatin1Char('T')), Qt::ISODateWithMs).date();
    if (!date.isValid())
        return text;
    return QStringLiteral("%1/%2/%3").arg(date.year()).arg(date.month(), 2, 10, QLatin1Char('0')).arg(date.day(), 2, 10, QLatin1Char('0'));
}

} // namespace zarv
