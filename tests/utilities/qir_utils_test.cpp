/*
 * Checks the text helpers for amounts, quantities and capitalised words, and the identifiers that
 * UI automation uses to find widgets. generateAutomationId() builds the text and
 * withAutomationId() then puts it on a widget. The widget part needs a QApplication to exist
 * before the test runs.
 */
#include "utilities/automation_helper.h"
#include "utilities/qir_utils.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QToolButton>

using namespace zarv;

TEST(QirUtils, CurrencyShowsDecimalsOnlyForFractions)
{
    struct Case {
        std::optional<double> amount;
        const char* text;
    };
    // A whole amount has no decimals and any other gets two, so 1234.5 becomes "1,234.50₮". A
    // missing amount reads as zero, and halves go up as in the money functions: 2.675 gives 2.68.
    const Case cases[] = {
        {1234567, "1,234,567₮"}, {1234.5, "1,234.50₮"}, {std::nullopt, "0₮"}, {0, "0₮"},
        {-5.25, "-5.25₮"},       {-1000, "-1,000₮"},     {0.125, "0.13₮"},   {2.675, "2.68₮"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(QirUtils::currency(c.amount).toStdString(), c.text);
    }
}

TEST(QirUtils, QuantityHasNoOrTwoDecimalsAndNoGrouping)
{
    struct Case {
        std::optional<double> value;
        const char* text;
    };
    // Unlike currency, 12345 stays without a comma. A third is cut to "0.33", and a missing
    // quantity is "0".
    const Case cases[] = {
        {2.0, "2"}, {2.5, "2.50"}, {1.0 / 3.0, "0.33"}, {std::nullopt, "0"}, {12345, "12345"}, {-1.5, "-1.50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(QirUtils::quantity(c.value).toStdString(), c.text);
    }
}

TEST(QirUtils, CapitalizeUpperCasesTheFirstCharacterOnly)
{
    EXPECT_EQ(QirUtils::capitalize(std::nullopt), QString());
    EXPECT_EQ(QirUtils::capitalize(QString()), QString());
    EXPECT_EQ(QirUtils::capitalize(QStringLiteral("бараа бүртгэх")), QStringLiteral("Бараа бүртгэх"));
    EXPECT_EQ(QirUtils::capitalize(QStringLiteral("өдөр")), QStringLiteral("Өдөр"));
    // The rest of the text keeps its case; a helper that lowered it would spoil the second word
    // here.
    EXPECT_EQ(QirUtils::capitalize(QStringLiteral("үнэ ӨНДӨР")), QStringLiteral("Үнэ ӨНДӨР"));
    EXPECT_EQ(QirUtils::capitalize(QStringLiteral("cash")), QStringLiteral("Cash"));
    EXPECT_EQ(QirUtils::capitalize(QStringLiteral("1 item")), QStringLiteral("1 item"));
}

TEST(AutomationHelper, IdentifiersJoinScreenKindNameAndOptionalPart)
{
    // The arguments come as name, kind, screen, but the identifier is joined as screen, kind,
    // name.
    EXPECT_EQ(AutomationHelper::generateAutomationId(QStringLiteral("last_name"), QStringLiteral("input"),
                                                     QStringLiteral("customer_add")),
              QStringLiteral("customer_add_input_last_name"));
    // An empty optional part adds no trailing underscore, and the result is in lower case.
    EXPECT_EQ(AutomationHelper::generateAutomationId(QStringLiteral("save"), QStringLiteral("button"),
                                                     QStringLiteral("Customer_Add"), QString()),
              QStringLiteral("customer_add_button_save"));
    // Lower-casing reaches Cyrillic letters too, while the blank inside the part is kept.
    EXPECT_EQ(AutomationHelper::generateAutomationId(QStringLiteral("tile"), QStringLiteral("product"),
                                                     QStringLiteral("sale"), QStringLiteral("Сүү 1Л")),
              QStringLiteral("sale_product_tile_сүү 1л"));
    EXPECT_EQ(AutomationHelper::generateAutomationId(QStringLiteral("row"), QStringLiteral("list"),
                                                     QStringLiteral("cart"), QStringLiteral("3")),
              QStringLiteral("cart_list_row_3"));

    QLineEdit field;
    const QString id = AutomationHelper::generateAutomationId(QStringLiteral("name"), QStringLiteral("input"),
                                                               QStringLiteral("sample"));
    // The same pointer comes back, so the call can wrap a widget right where it is passed on.
    EXPECT_EQ(AutomationHelper::withAutomationId(&field, id), &field);
    EXPECT_EQ(field.objectName(), id);
    EXPECT_EQ(field.accessibleName(), id);
    // The id is for automation; the tooltip stays the screen's, for the cashier.
    EXPECT_TRUE(field.toolTip().isEmpty());
    QToolButton refresh;
    refresh.setToolTip(QStringLiteral("Шинэчлэх"));
    // A tooltip that was set earlier must survive the call.
    AutomationHelper::withAutomationId(&refresh, id);
    EXPECT_EQ(refresh.toolTip(), QStringLiteral("Шинэчлэх"));
}
