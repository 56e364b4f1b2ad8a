// The register-number check of the customer and user forms.
#include "utilities/customer_validation.h"

#include <gtest/gtest.h>

using namespace zarv;
using CustomerValidation::RegisterKind;

// The table expects two Cyrillic letters of either case and eight digits for a person, and exactly
// seven digits for a company, so "1234567" fails as one kind and passes as the other.
TEST(CustomerValidationTest, RegisterNumbersOfPersonsAndCompanies)
{
    struct Case {
        const char* value;
        RegisterKind kind;
        bool valid;
    };
    const Case cases[] = {
        {"УБ99112233", RegisterKind::person, true},
        {"ЁБ99112233", RegisterKind::person, true},  // the whole Cyrillic block
        {"өү12345678", RegisterKind::person, true},
        {"УБ9911223", RegisterKind::person, false},  // nine characters
        {"УБ991122334", RegisterKind::person, false},
        {"UB99112233", RegisterKind::person, false}, // Latin letters
        {"1234567", RegisterKind::person, false},
        {"1234567", RegisterKind::company, true},
        {"123456", RegisterKind::company, false},
        {"12345678", RegisterKind::company, false},
        {"УБ99112233", RegisterKind::company, false},
        {"", RegisterKind::person, true},
        {"", RegisterKind::company, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Decoding from UTF-8 makes the length count characters: "УБ99112233" has 12 bytes but ten
        // characters.
        EXPECT_EQ(CustomerValidation::validateRegisterNo(QString::fromUtf8(c.value), c.kind), c.valid);
    }
    // A missing value passes, so the check does not make the field mandatory.
    EXPECT_TRUE(CustomerValidation::validateRegisterNo(std::nullopt, RegisterKind::person));
}

// The last part of a domain may have four letters ("shop") but not five ("shops"), and a domain
// without a dot is refused.
TEST(CustomerValidationTest, EmailsAndTheMaskedRegisterNumber)
{
    EXPECT_TRUE(CustomerValidation::isValidEmail(QStringLiteral("a@b.shop")));
    EXPECT_TRUE(CustomerValidation::isValidEmail(QStringLiteral("bold.b-1@mail.example.mn")));
    EXPECT_TRUE(CustomerValidation::isValidEmail(QString()));
    EXPECT_FALSE(CustomerValidation::isValidEmail(QStringLiteral("a@b.shops")));
    EXPECT_FALSE(CustomerValidation::isValidEmail(QStringLiteral("a@b")));
    EXPECT_FALSE(CustomerValidation::isValidEmail(QStringLiteral("бат@b.mn")));

    // Ten characters keep the first three and the last, with six stars between. The texts of seven
    // and nine characters below come back unmasked.
    EXPECT_EQ(CustomerValidation::maskRegisterNo(QStringLiteral("УБ99112233")), QStringLiteral("УБ9******3"));
    EXPECT_EQ(CustomerValidation::maskRegisterNo(QStringLiteral("1234567")), QStringLiteral("1234567"));
    EXPECT_EQ(CustomerValidation::maskRegisterNo(QStringLiteral("УБ9911223")), QStringLiteral("УБ9911223"));
    EXPECT_EQ(CustomerValidation::maskRegisterNo(std::nullopt), QString());
}
