/*
 * Checks the masking of secrets in logged text with tables of inputs and exact expected outputs.
 * Masking by key name comes first, then the two card number functions, and last loggedBody, which
 * masks a body and cuts it to a byte limit. The tables pair values that must vanish with
 * lookalikes that must survive, so a change that masks too much fails just as one that masks too
 * little.
 */
#include "utilities/secret_mask.h"

#include <gtest/gtest.h>

using namespace zarv;

TEST(SecretMask, MasksSecretsByKeyAndLeavesTheRest)
{
    struct Case {
        const char* name;
        const char* in;
        const char* out;
    };
    // Several rows fix a boundary. An escaped quote does not end a password, a bare number such as
    // 1234 becomes the quoted "***" so the JSON stays valid, and token_type and
    // grant_type=password are kept because the key decides, not the value. In the url row the
    // value ends at the space, and in the cut-off reply it runs to the end of the text with no
    // closing quote.
    const Case cases[] = {
        {"json password", R"({"username":"pos01","password":"p@\"ss"})", R"({"username":"pos01","password":"***"})"},
        {"json tokens, any case", R"({"Access_Token": "abc.def", "refresh_token":"r1","token_type":"Bearer"})",
         R"({"Access_Token": "***", "refresh_token":"***","token_type":"Bearer"})"},
        {"numeric pin", R"({"pin": 1234, "qty": 2})", R"({"pin": "***", "qty": 2})"},
        {"key ending in _password", R"({"qpay_password":"x1"})", R"({"qpay_password":"***"})"},
        {"repetitions and keys ending in _pin", R"({"code":"0420","pin_repeat":"0071","password_repeat":"s","card_pin":7})",
         R"({"code":"0420","pin_repeat":"***","password_repeat":"***","card_pin":"***"})"},
        {"form fields", "grant_type=password&username=u&password=s3&client_secret=cs",
         "grant_type=password&username=u&password=***&client_secret=***"},
        {"query in a url", "GET /x?brc=1&token=abc def", "GET /x?brc=1&token=*** def"},
        {"card number keeps last four", R"({"card_no":"4111 1111 1111 1234","pan":"5500000000000004"})",
         R"({"card_no":"***1234","pan":"***0004"})"},
        {"a token cut off by the end of a reply", R"({"token_type":"Bearer","access_token":"eyJhbGciOi.J9)",
         R"({"token_type":"Bearer","access_token":"***")"},
        {"authorization header", "Authorization: Bearer eyJhbGciOi.J9.x", "Authorization: Bearer ***"},
        {"ordinary words are kept", "Pinned the basic cart; spanner", "Pinned the basic cart; spanner"},
        {"no secret at all", "[ProductCache] ✅ built 2000 items", "[ProductCache] ✅ built 2000 items"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One row holds an emoji, so the text goes in and comes back out as UTF-8.
        EXPECT_EQ(maskSecrets(QString::fromUtf8(c.in)).toStdString(), std::string(c.out));
    }
}

TEST(SecretMask, ShortCardNumbersAreFullyMasked)
{
    // Four digits are the whole number, so showing the last four would hide nothing; five is the
    // shortest input that keeps them.
    EXPECT_EQ(maskCardNumber(QStringLiteral("1234")), QStringLiteral("***"));
    EXPECT_EQ(maskCardNumber(QStringLiteral("12345")), QStringLiteral("***2345"));
}

TEST(SecretMask, ACardNumberMaskedOnceKeepsItsLastFourDigitsWhenMaskedAgain)
{
    struct Case {
        const char* number;
        const char* masked;
    };
    // A number already masked, with three stars or with its first digits showing, comes back
    // unchanged.
    for (const Case& c : {Case{"4622123456781234", "***1234"}, Case{"4622 1234 5678 1234", "***1234"},
                          Case{"***1234", "***1234"}, Case{"4622********1234", "4622********1234"}, Case{"12", "***"}}) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(maskedCardNumber(QString::fromUtf8(c.number)), QString::fromUtf8(c.masked));
        // For "12" the second pass gets "***", which has no digits left and must still stay as it
        // is.
        EXPECT_EQ(maskedCardNumber(maskedCardNumber(QString::fromUtf8(c.number))), QString::fromUtf8(c.masked));
    }
}

TEST(SecretMask, ALoggedBodyIsMaskedThenCutWithItsFullSize)
{
    const QByteArray filler(1990, 'x');
    struct Case {
        const char* name;
        QByteArray body;
        QString expected; // the whole logged text
    };
    // The token's value begins some 40 bytes before the cut and ends after it.
    const QByteArray head = "{\"a\":\"" + filler + "\",\"token\":\"";
    const QByteArray tail = "\",\"rest\":\"" + QByteArray(200, 'y') + "\"}";
    // The head is 6 + 1990 + 11 = 2007 bytes and the token 56, so a cut at 2048 falls 41 bytes
    // into the token. Masked, the body is still 2222 bytes and is cut, but the note gives the size
    // before masking, 2275.
    const QByteArray straddling = head + "abcdef-secret-1234567890-abcdef-secret-1234567890-abcdef" + tail;
    // 1500 letters make 3000 bytes, and 2048 bytes hold exactly 1024 of them. With "x" in front,
    // byte 2048 would be the first half of a letter, so the cut moves back to 1 + 2 × 1023 = 2047.
    const QByteArray mongolian = QString(1500, QChar(0x0411)).toUtf8(); // "Б", two bytes each
    const Case cases[] = {
        {"a body within the limit is only masked", R"({"password":"p1","n":1})",
         QStringLiteral(R"({"password":"***","n":1})")},
        {"exactly the limit stays whole", QByteArray(kLoggedBodyBytes, 'y'), QString(kLoggedBodyBytes, QLatin1Char('y'))},
        {"a secret across the cut is masked before the cut", straddling,
         QString::fromLatin1(QByteArray(head + "***" + tail).left(kLoggedBodyBytes))
             + QStringLiteral("… [2048 of %1 bytes]").arg(straddling.size())},
        {"a cut never splits a character", mongolian,
         QString(1024, QChar(0x0411)) + QStringLiteral("… [2048 of 3000 bytes]")},
        {"an odd cut backs off to the last whole character", "x" + mongolian,
         QStringLiteral("x") + QString(1023, QChar(0x0411)) + QStringLiteral("… [2047 of 3001 bytes]")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(loggedBody(c.body), c.expected);
        // This piece of the token lies within its first 41 bytes, so cutting before masking could
        // let it through.
        EXPECT_FALSE(loggedBody(c.body).contains(QStringLiteral("secret-123")));
    }
}
