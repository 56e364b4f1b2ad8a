// Texts numbered in the order they are first met, across the table's growth.
#include "utilities/text_numbering.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

namespace zarv::test {
namespace {

TEST(TextNumberingTest, NumbersTextsInTheOrderTheyAreFirstMet)
{
    QStringList texts;
    for (int n = 0; n < 5000; ++n)
        texts.append(QStringLiteral("сүү-%1").arg(n % 1700));
    texts.append(QString());
    // Equal texts in other buffers.
    QStringList again;
    for (int n = 0; n < 1700; ++n)
        again.append(QStringLiteral("сүү-") + QString::number(n));

    TextNumbering numbering; // starts small and grows
    for (int n = 0; n < texts.size(); ++n) {
        const auto [number, made] = numbering.number(texts[n]);
        if (n < 1700) {
            ASSERT_EQ(number, quint32(n));
            ASSERT_TRUE(made);
        } else if (n < 5000) {
            ASSERT_EQ(number, quint32(n % 1700));
            ASSERT_FALSE(made);
        }
    }
    EXPECT_EQ(numbering.size(), 1701u);
    EXPECT_EQ(numbering.find(QString()), 1700u);
    for (int n = 0; n < again.size(); ++n)
        ASSERT_EQ(numbering.find(again[n]), quint32(n));
    EXPECT_EQ(numbering.find(u"сүү-1700"), std::nullopt);
    EXPECT_EQ(numbering.texts()[42], QStringLiteral("сүү-42"));
    EXPECT_EQ(TextNumbering().find(u"x"), std::nullopt);
}

} // namespace
} // namespace zarv::test
