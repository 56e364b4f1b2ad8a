/*
 * Checks a typed password against a stored digest: matches hashes the password with sha1Hex and
 * compares the two texts through constantTimeEquals.
 */
#include "utilities/password_digest.h"

#include <QCryptographicHash>

namespace zarv::PasswordDigest {

QString sha1Hex(const QString& password)
{
    const QByteArray digest = QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha1);
    return QString::fromLatin1(digest.toHex());
}

bool constantTimeEquals(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    // Differing bits pile up in `difference` with no early exit, which keeps the timing
    // independent of the contents.
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

bool matches(const std::optional<QString>& pin, const QString& password)
{
    if (!pin)
        return false;
    const QByteArray expected = pin->toUtf8();
    const QByteArray typed = sha1Hex(password).toLatin1();
    return constantTimeEquals(expected, typed);
}

} // namespace zarv::PasswordDigest
