/*
 * Checks the ordering and equality of box keys, and the table that names each box, its file and
 * the keys it protects. Integer keys sort before text keys, and texts sort by their UTF-8 bytes.
 * The table tests look boxes up by exact name and then ask the definition found about single keys.
 */
#include "foundation/store/box_definition.h"
#include "foundation/store/box_key.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <random>

using namespace zarv;

TEST(BoxKey, OrderIsIntegersAscendingThenTextsInUtf8ByteOrder)
{
    // Listed in the expected order. The texts cover ASCII, Cyrillic, a private-use character
    // (U+E000) and one outside the basic plane (U+1F600): UTF-16 code-unit order would put
    // the emoji (surrogates D83D DE00) before U+E000, UTF-8 byte order puts it after.
    const QList<BoxKey> ordered = {
        BoxKey(qint64(-5)),
        BoxKey(0),
        BoxKey(2),
        BoxKey(12),
        BoxKey(qint64(1) << 40),
        BoxKey(""),
        BoxKey("12"),
        BoxKey("AUTH_PASS"),
        BoxKey("Z"),
        BoxKey("a"),
        BoxKey("ab"),
        BoxKey(QStringLiteral("Бараа")),
        BoxKey(QStringLiteral("бараа")),
        BoxKey(QString(QChar(0xE000))),
        BoxKey(QStringLiteral("😀")),
    };
    // Only neighbours are compared, and the sort below checks the list as a whole.
    for (qsizetype i = 0; i + 1 < ordered.size(); ++i) {
        SCOPED_TRACE(ordered[i].debugText().toStdString() + " < " + ordered[i + 1].debugText().toStdString());
        EXPECT_LT(ordered[i], ordered[i + 1]);
        EXPECT_GT(ordered[i + 1], ordered[i]);
        // The text comparison agrees with comparing the UTF-8 bytes.
        if (ordered[i].isText()) {
            // No integer follows a text in the list, so when this key is a text the next one is
            // too.
            EXPECT_LT(ordered[i].toText().toUtf8(), ordered[i + 1].toText().toUtf8());
        }
    }

    QList<BoxKey> shuffled = ordered;
    // The seed is fixed, so a failure can be repeated.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, ordered);
}

TEST(BoxKey, IntegerAndTextKeysNeverEqual)
{
    EXPECT_NE(BoxKey(12), BoxKey("12"));
    EXPECT_EQ(BoxKey(12), BoxKey(qint64(12)));
    EXPECT_EQ(BoxKey("a"), BoxKey(QStringLiteral("a")));
    EXPECT_EQ(BoxKey(0).debugText(), QStringLiteral("0"));
    // Text keys print with quotes, so 0 and "0" can be told apart in messages.
    EXPECT_EQ(BoxKey("0").debugText(), QStringLiteral("\"0\""));

    // The second 12 is a duplicate and the text "12" is a key of its own, which leaves two.
    QSet<BoxKey> keys{BoxKey(12), BoxKey("12"), BoxKey(12)};
    EXPECT_EQ(keys.size(), 2);
}

TEST(BoxDefinition, TableHoldsEveryBoxOnceWithDistinctFiles)
{
    QSet<QString> names;
    QSet<QString> files;
    for (const BoxDefinition& definition : boxDefinitions()) {
        names.insert(definition.qName());
        files.insert(definition.fileName());
        // The addresses are compared: the lookup must return the table's own entry and not a copy.
        // With a repeated name it could match only one of the two.
        EXPECT_EQ(findBoxDefinition(definition.qName()), &definition);
    }
    EXPECT_EQ(boxDefinitions().size(), 38u);
    EXPECT_EQ(names.size(), 38);
    EXPECT_EQ(files.size(), 38) << "file names must stay distinct on case-insensitive file systems";

    // The lookup is exact: other letter case, a trailing blank or a path around a known name finds
    // nothing.
    for (const char* name : {"items", "Items", "ITEMS ", "../ITEMS", "", "zarvpos_log"})
        EXPECT_EQ(findBoxDefinition(QString::fromUtf8(name)), nullptr) << name;
}

TEST(BoxDefinition, ProtectsThePairingSecretsTheTokensThePosInformationAndTheUsers)
{
    struct Case {
        const char* box;
        BoxKey key;
        bool protectedAtRest;
    };
    // In config the key decides: AUTH_PASS is protected and AUTH_USER is not. In oauth both an
    // integer and an arbitrary text key are protected. The same AUTH_PASS in ITEMS is not, so the
    // box counts as well as the key.
    const Case cases[] = {
        {"config", "AUTH_PASS", true},
        {"config", "initialSeqToken", true},
        {"config", "AUTH_USER", false},
        {"config", "BRC_CODE", false},
        {"config", 0, false},
        {"oauth", 0, true},
        {"oauth", "anything", true},
        {"pos_info", 0, true},
        {"USERS", "u1", true},
        {"app", "api_type", false},
        {"ITEMS", "AUTH_PASS", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.key.debugText().toStdString());
        const BoxDefinition* definition = findBoxDefinition(QString::fromLatin1(c.box));
        ASSERT_NE(definition, nullptr);
        EXPECT_EQ(definition->protects(c.key), c.protectedAtRest);
    }
}
