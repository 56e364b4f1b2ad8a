/*
 * Checks that a text row puts its label on the left and its value flush right, and that the border
 * choice sets its role property.
 */
#include "kit/controls/default_row_text.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include <memory>

using namespace zarv;

TEST(DefaultRowText, LabelLeftValueRightFiftyHigh)
{
    // The row has no parent, so the unique_ptr has to delete it.
    std::unique_ptr<QWidget> row(defaultRowText(QStringLiteral("Нийт дүн"), QStringLiteral("1,234.00₮")));
    row->resize(400, 50);
    row->show();
    EXPECT_EQ(row->height(), 50);
    EXPECT_EQ(row->property("qirRole").toString(), QStringLiteral("rowWithBorder"));
    auto* label = row->findChild<QLabel*>(QStringLiteral("rowLabel"));
    auto* value = row->findChild<QLabel*>(QStringLiteral("rowValue"));
    ASSERT_NE(label, nullptr);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Нийт дүн"));
    EXPECT_EQ(label->property("qirTextRole").toString(), QStringLiteral("bodyMedium"));
    EXPECT_FALSE(label->wordWrap());
    EXPECT_EQ(value->text(), QStringLiteral("1,234.00₮"));
    EXPECT_LT(label->geometry().right(), value->geometry().left());
    // QRect::right() is left + width - 1, so a value touching the edge of a 400 wide row ends at
    // 399.
    EXPECT_EQ(value->geometry().right(), row->width() - 1);

    std::unique_ptr<QWidget> plain(defaultRowText(QStringLiteral("Нэр"), QString(), RowBorder::none));
    EXPECT_EQ(plain->property("qirRole").toString(), QStringLiteral("row"));
}
