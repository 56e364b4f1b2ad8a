/*
 * Guards the names and numbering of the interface enums, read through Qt's meta-object data. One
 * test fixes the "Type.value" text that enumText gives, the other fixes the full list of names in
 * order. Renaming, inserting or moving an enumerator therefore fails here, and code that relies on
 * the text or the index has to be checked with it.
 */
#include "backend/settings/pos_type.h"
#include "kit/basics/kit_enums.h"

#include <gtest/gtest.h>

using namespace zarv;

TEST(KitEnums, TextFormIsTypeDotValue)
{
    EXPECT_EQ(enumText(BorderType::full), QStringLiteral("BorderType.full"));
    EXPECT_EQ(enumText(QirPosType::sale), QStringLiteral("QirPosType.sale"));
    EXPECT_EQ(enumText(ScreenState::desktop), QStringLiteral("ScreenState.desktop"));
    EXPECT_EQ(enumText(Screen::transactionReturn), QStringLiteral("Screen.transactionReturn"));
    EXPECT_EQ(enumText(DateBorderType::rectangle), QStringLiteral("DateBorderType.rectangle"));
    EXPECT_EQ(enumText(SelectionOptionBorderType::underline), QStringLiteral("SelectionOptionBorderType.underline"));
    EXPECT_EQ(enumText(QirDateFieldType::range), QStringLiteral("QirDateFieldType.range"));
    EXPECT_EQ(enumText(QirButtonStyle::transparent), QStringLiteral("QirButtonStyle.transparent"));
    EXPECT_EQ(enumText(QirButtonState::load), QStringLiteral("QirButtonState.load"));
    EXPECT_EQ(enumText(ButtonType::normal), QStringLiteral("ButtonType.normal"));
    // The text repeats the enumerator's own spelling, so the capitals of TEXT are kept.
    EXPECT_EQ(enumText(InputType::TEXT), QStringLiteral("InputType.TEXT"));
}

TEST(KitEnums, ValuesKeepTheirDeclarationOrder)
{
    // Joins the enumerator names in declaration order and checks on the way that each numeric
    // value equals its position. An explicit number or a gap, such as values 0, 2, 3, would fail
    // even if the names were right.
    const auto names = [](const QMetaEnum& meta) {
        QStringList list;
        for (int i = 0; i < meta.keyCount(); ++i) {
            EXPECT_EQ(meta.value(i), i) << meta.key(i);
            list << QLatin1String(meta.key(i));
        }
        return list.join(QLatin1Char(' '));
    };
    EXPECT_EQ(names(QMetaEnum::fromType<QirPosType>()),
              QStringLiteral("service sale pharmacy patrolStation restaurant hotel appointment"));
    EXPECT_EQ(names(QMetaEnum::fromType<ScreenState>()), QStringLiteral("mobile tablet desktop watch"));
    EXPECT_EQ(names(QMetaEnum::fromType<Screen>()),
              QStringLiteral("main customers sellers settings purchase info shift loan transactionReturn inventory waiters"));
    EXPECT_EQ(names(QMetaEnum::fromType<BorderType>()), QStringLiteral("none vertical full rectangle"));
    EXPECT_EQ(names(QMetaEnum::fromType<DateBorderType>()), QStringLiteral("none underline full rectangle"));
    EXPECT_EQ(names(QMetaEnum::fromType<SelectionOptionBorderType>()), QStringLiteral("underline full"));
    EXPECT_EQ(names(QMetaEnum::fromType<QirDateFieldType>()), QStringLiteral("single range"));
    EXPECT_EQ(names(QMetaEnum::fromType<QirButtonStyle>()), QStringLiteral("main second transparent"));
    EXPECT_EQ(names(QMetaEnum::fromType<QirButtonState>()), QStringLiteral("idle load confirm"));
    EXPECT_EQ(names(QMetaEnum::fromType<ButtonType>()), QStringLiteral("normal textOnly select"));
    EXPECT_EQ(names(QMetaEnum::fromType<InputType>()), QStringLiteral("TEXT"));
    // Counting starts at zero: appointment is the seventh name in the list above, so its index is
    // 6.
    EXPECT_EQ(enumIndex(QirPosType::appointment), 6);
}
