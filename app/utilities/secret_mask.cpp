#include "utilities/secret_mask.h"

#include <QRegularExpression>

namespace zarv {

namespace {

// The key alternatives shared by the JSON and the form patterns.
const QString kSecretKey = QStringLiteral(
    R"re((?:password|passwd|pin|token|access_token|refresh_token|client_secret|secret|auth_pass|)re"
    R"re([a-z0-9_]*_(?:password|token|secret|pin)|(?:password|pin)_repeat))re");
const QString kCardKey = QStringLiteral(R"re((?:card_no|cardno|card_number|pan))re");

// The patterns below are made on first use and never destroyed: the log writer's thread masks
// the last lines while the program's statics are being destroyed at exit.

// A value cut off by the end of the text (a reply cut in half) is masked too.
const QRegularExpression& jsonString()
{
    static const QRegularExpression& re = *new QRegularExpression(
        QStringLiteral(R"re(("(%1|%2)"\s*:\s*)"((?:[^"\\]|\\.)*)(?:"|\\?$))re").arg(kSecretKey, kCardKey),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& jsonNumber()
{
    static const QRegularExpression& re = *new QRegularExpression(
        QStringLiteral(R"re(("(%1|%2)"\s*:\s*)(-?[0-9][0-9.eE+-]*))re").arg(kSecretKey, kCardKey),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& formField()
{
    static const QRegularExpression& re = *new QRegularExpression(
        QStringLiteral(R"re((^|[?&\s;,])((%1|%2)=)([^&\s;,]*))re").arg(kSecretKey, kCardKey),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& authScheme()
{
    // Case-sensitive, as HTTP writes them, so that ordinary words are left alone.
    static const QRegularExpression& re = *new QRegularExpression(QStringLiteral(R"re(\b(Bearer|Basic) +[A-Za-z0-9._~+/=-]{8,})re"));
    return re;
}

const QRegularExpression& cardKeyOnly()
{
    static const QRegularExpression& re = *new QRegularExpression(QStringLiteral("^%1$").arg(kCardKey),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// A cheap test that lets most lines through without running the patterns.
bool mayHoldSecret(const QString& text)
{
    static const char* const hints[] = {"pass", "pin", "token", "secret", "card", "pan", "Bearer", "Basic"};
    for (const char* hint : hints)
        if (text.contains(QLatin1String(hint), Qt::CaseInsensitive))
            return true;
    return false;
}

QString maskedValue(const QString& key, const QString& value)
{
    return cardKeyOnly().match(key).hasMatch() ? maskCardNumber(value) : QStringLiteral("***");
}

// Replaces capture `valueGroup` of every match of `re`, keeping everything else.
QString replaceValues(const QString& text, const QRegularExpression& re, int keyGroup, int prefixEnd,
                      int valueGroup, const QString& around)
{
    QString out;
    qsizetype last = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(text).mid(last, m.capturedEnd(prefixEnd) - last);
        out += around + maskedValue(m.captured(keyGroup), m.captured(valueGroup)) + around;
        last = m.capturedEnd(0);
    }
    out += QStringView(text).mid(last);
    return out;
}

} // namespace

QString maskCardNumber(const QString& cardNumber)
{
    QString digits = cardNumber;
    digits.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    if (digits.size() <= 4)
        return QStringLiteral("***");
    return QStringLiteral("***") + digits.right(4);
}

QString maskedCardNumber(const QString& cardNumber)
{
    return cardNumber.contains(QLatin1Char('*')) ? cardNumber : maskCardNumber(cardNumber);
}

QString loggedBody(const QByteArray& body)
{
    const QString masked = maskSecrets(QString::fromUtf8(body));
    const QByteArray bytes = masked.toUtf8();
    if (bytes.size() <= kLoggedBodyBytes)
        return masked;
    qsizetype cut = kLoggedBodyBytes;
    while (cut > 0 && (static_cast<unsigned char>(bytes.at(cut)) & 0xC0) == 0x80)
        --cut; // never split a character
    return QString::fromUtf8(bytes.left(cut))
        + QStringLiteral("… [%1 of %2 bytes]").arg(cut).arg(body.size());
}

QString loggedBody(const QString& body)
{
    return loggedBody(body.toUtf8());
}

QString maskSecrets(const QString& text)
{
    if (!mayHoldSecret(text))
        return text;
    QString out = replaceValues(text, jsonString(), 2, 1, 3, QStringLiteral("\""));
    out = replaceValues(out, jsonNumber(), 2, 1, 3, QStringLiteral("\""));
    out = replaceValues(out, formField(), 3, 2, 4, QString());
    out.replace(authScheme(), QStringLiteral("\\1 ***"));
    return out;
}

} // namespace zarv
