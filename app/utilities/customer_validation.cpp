/*
 * Register numbers and e-mail addresses are matched against anchored patterns, each compiled on
 * first use and shared by later calls. Masking uses the same test as the validation of a person's
 * number. An absent or empty value passes both validators, so a required field needs its own
 * check.
 */
#include "utilities/customer_validation.h"

#include <QRegularExpression>

namespace zarv::CustomerValidation {

namespace {

const QRegularExpression& personPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[\x{0400}-\x{04FF}]{2}[0-9]{8}$)"));
    return pattern;
}

const QRegularExpression& companyPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[0-9]{7}$)"));
    return pattern;
}

const QRegularExpression& emailPattern()
{
    // \w is ASCII here: letters, digits and "_".
    static const QRegularExpression pattern(QStringLiteral(R"(^[\w.-]+@([\w-]+\.)+[\w-]{2,4}$)"));
    return pattern;
}

bool isPersonNumber(const QString& value)
{
    // The size test matters because `$` also matches before a final line break.
    return value.size() == 10 && personPattern().match(value).hasMatch();
}

} // namespace

bool validateRegisterNo(const std::optional<QString>& value, RegisterKind kind)
{
    if (!value || value->isEmpty())
        return true;
    if (kind == RegisterKind::person)
        return isPersonNumber(*value);
    return value->size() == 7 && companyPattern().match(*value).hasMatch();
}

bool isValidEmail(const std::optional<QString>& value)
{
    if (!value || value->isEmpty())
        return true;
    return emailPattern().match(*value).hasMatch();
}

QString maskRegisterNo(const std::optional<QString>& value)
{
    if (!value || value->isEmpty())
        return QString();
    if (!isPersonNumber(*value))
        return *value;
    // Three characters, six stars and one character keep the length of ten: АБ12345678 becomes
    // АБ1******8.
    return value->left(3) + QStringLiteral("******") + value->right(1);
}

} // namespace zarv::CustomerValidation
