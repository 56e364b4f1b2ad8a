// Which texts contain a needle, against a scan of every text, all at once and one by one:
// short and long needles, surrogate pairs, unknown units, alphabets small enough for direct
// numbering and too large for it, and lists of texts long enough to be listed in parts.
#include "utilities/substring_index.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <random>

namespace zarv::test {
namespace {

// The reference answer: positions in ascending order, found by QString::contains. An empty needle
// is contained in every text, so it yields all positions, and the index has to agree.
std::vector<quint32> scan(const QStringList& texts, const QString& needle)
{
    std::vector<quint32> found;
    for (int at = 0; at < texts.size(); ++at)
        if (texts[at].contains(needle))
            found.push_back(quint32(at));
    return found;
}

// The views borrow the characters of `texts` instead of copying them; the randomized test keeps
// its list alive for as long as it queries the index.
SubstringIndex indexOver(const QStringList& texts, SubstringIndex::Units units = SubstringIndex::Units::any)
{
    std::vector<QStringView> views(texts.begin(), texts.end());
    return SubstringIndex(std::move(views), units);
}

TEST(SubstringIndexTest, FindsWhatAScanFinds)
{
    const QString astral = QString::fromUcs4(U"\U0001F34E");
    struct Case {
        const char* name;
        QStringList alphabet;
        SubstringIndex::Units units = SubstringIndex::Units::any;
        int texts = 500;
    };
    QStringList wide;
    for (char16_t unit = 0x4E00; unit < 0x4E00 + 300; ++unit)
        wide.append(QString(QChar(unit)));
    // 302 different units in all, against ten or fewer in the other alphabets.
    wide << "a" << "b";
    // The rows with Units::digits are held to the same full scan as the others, also for needles
    // with letters or dashes, so that setting must never change an answer.
    const Case cases[] = {
        {"digits and letters", {"0", "1", "2", "8", "6", "5", "-", "p"}},
        {"Cyrillic with a surrogate pair", {"с", "ү", "ү", "т", "а", " ", astral, "1"}},
        {"an alphabet too large to number directly", wide},
        {"digit runs only, in codes with letters", {"0", "1", "2", "3", "8", "6", "5", "9", "-", "p"}, SubstringIndex::Units::digits},
        {"digit runs only, in barcodes", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, SubstringIndex::Units::digits},
        {"digit runs only, texts listed in parts", {"0", "1", "2", "8", "6", "5", "-"}, SubstringIndex::Units::digits, 9000},
        {"many texts of any units", {"0", "1", "с", "ү", " ", "a"}, SubstringIndex::Units::any, 9000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fixed seed, set anew for each case, gives the same texts and needles on every run,
        // whatever cases come before. Taking remainders avoids the standard distributions, whose
        // results differ between libraries.
        std::mt19937 random(7);
        const auto word = [&](int length) {
            QString text;
            for (int i = 0; i < length; ++i)
                text += c.alphabet[int(random() % c.alphabet.size())];
            return text;
        };
        QStringList texts;
        // Lengths run from 0 to 13 entries, so some texts are empty.
        for (int n = 0; n < c.texts; ++n)
            texts.append(word(int(random() % 14)));
        const SubstringIndex index = indexOver(texts, c.units);
        ASSERT_EQ(index.size(), texts.size());

        // Fixed needles: the empty one, a letter in no alphabet, a surrogate pair and each of its
        // halves, and a pair of units from the large alphabet.
        QStringList needles = {QString(), "z", astral, astral.left(1), astral.right(1), QString(QChar(0x4E00)) + "a"};
        for (int n = 0; n < 400; ++n) {
            const QString& source = texts[int(random() % texts.size())];
            // An empty source would mean a remainder by zero.
            const int from = source.isEmpty() ? 0 : int(random() % source.size());
            // One needle in four is a random word that may occur nowhere; the others are cut from
            // a text, so they have at least one match. The cut counts UTF-16 units and can split a
            // surrogate pair.
            needles.append(n % 4 == 0 ? word(1 + int(random() % 6)) : source.mid(from, 1 + int(random() % 7)));
        }
        for (const QString& needle : needles) {
            SCOPED_TRACE(needle.toStdString());
            const std::vector<quint32> expected = scan(texts, needle);
            ASSERT_EQ(index.find(needle), expected);
            std::vector<quint32> oneByOne;
            SubstringIndex::Matches matches = index.matches(needle);
            // Stepping through the matches must give the same positions in the same order as find.
            for (quint32 position; matches.next(position);)
                oneByOne.push_back(position);
            ASSERT_EQ(oneByOne, expected);
        }
    }
}

TEST(SubstringIndexTest, AnEmptyIndexFindsNothingButListsNoTexts)
{
    const SubstringIndex none;
    EXPECT_TRUE(none.find(u"a").empty());
    EXPECT_TRUE(none.find(QStringView()).empty());
    quint32 position = 0;
    EXPECT_FALSE(none.matches(u"a").next(position));
    EXPECT_FALSE(none.matches(QStringView()).next(position));
    // Unlike the index with no texts, two empty texts do contain the empty needle, so both
    // positions are listed.
    const SubstringIndex blanks = indexOver({"", ""});
    EXPECT_EQ(blanks.find(QStringView()), (std::vector<quint32>{0, 1}));
    EXPECT_TRUE(blanks.find(u"a").empty());
}

} // namespace
} // namespace zarv::test
