/*
 * Checks how a cart, the POS information, the payment methods and the clock become one upload
 * record, and how that record becomes the JSON that is sent. Most tests change a few fields of a
 * cart, call build and compare single fields of the result, with no request involved. The time
 * comes from the fixture's manual clock, so a test that depends on it sets the clock before
 * building. One test asks the fake back-office for the payment methods, and the last needs no
 * fixture at all.
 */
#include "txn_fixture.h"

#include "support/storage_fixture.h"

#include <QRegularExpression>

using namespace zarv;
using namespace zarv::test;
using Json = nlohmann::ordered_json;

namespace {

class BuilderTest : public TxnFixture {
protected:
    // Makes a new processor for each call, so nothing carries over between two builds in one test.
    // The cart is shared, not copied: a test may change its fields and build again. The paid
    // amount and the change are read from the cart here and passed as arguments, as the caller of
    // the real method has to do.
    TransactionSyncModel build(const std::shared_ptr<TestCart>& cart, TxnBuildOptions options = {},
                               QList<PaymentMethodEntry> methods = testMethods(), bool person = true,
                               std::optional<Json> vatCustomer = std::nullopt)
    {
        TransactionSyncProcessor::Fields fields;
        fields.userService = users;
        fields.posService = pos;
        fields.cart = cart;
        fields.info = testPosInfo();
        fields.api = sharedApi;
        fields.isPerson = person;
        TransactionSyncProcessor processor(std::move(fields));
        return processor.buildTxnPayloadData(vatCustomer, QStringLiteral("u-7"), true, testPosInfo(), {}, cart->paidAmount(),
                                             cart->changeAmount(), methods, std::nullopt, std::nullopt, std::move(options));
    }
};

// One clock reading fills all three keys. A single millisecond past the second is enough to round
// up (…000'001 ms gives 1700000001), while an exact second stays as it is.
TEST_F(BuilderTest, TheThreeTimeKeysHoldTheEpochSecondsRoundedUp)
{
    struct Case {
        qint64 ms;
        const char* expected;
    };
    for (const Case& c : {Case{1'700'000'000'500, "1700000001"}, Case{1'700'000'000'000, "1700000000"},
                          Case{1'700'000'000'001, "1700000001"}}) {
        SCOPED_TRACE(c.ms);
        clock.setNow(DateTime::fromMillisecondsSinceEpoch(c.ms));
        const TransactionSyncModel record = build(cashCart());
        EXPECT_EQ(record.lastUploadedDate, QString::fromLatin1(c.expected));
        EXPECT_EQ(record.localTime, QString::fromLatin1(c.expected));
        EXPECT_EQ(record.date, QString::fromLatin1(c.expected));
    }
}

TEST_F(BuilderTest, BillNumbersUseTheTwelveHourClockAndTheReturnCodeTheBranch)
{
    // The number is built from four zeros, the taxpayer number 5012345, the serial ZP17, the date
    // 20250307, the time 010509 and the bill number 42. 13:05:09 is written as 010509.
    clock.setNow(DateTime::local(2025, 3, 7, 13, 5, 9));
    const TransactionSyncModel afternoon = build(cashCart());
    EXPECT_EQ(afternoon.uniqueBillNo, QStringLiteral("00005012345ZP172025030701050942"));
    // The first letter is not fixed, so a pattern is matched: one letter, then the branch B01, the
    // date as 250307 and the bill number 42.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z]B0125030742$")).match(afternoon.returnCode.value_or(QString())).hasMatch())
        << afternoon.returnCode.value_or(QString()).toStdString();

    clock.setNow(DateTime::local(2025, 3, 7, 1, 5, 9));
    EXPECT_EQ(build(cashCart()).uniqueBillNo, afternoon.uniqueBillNo);
    // The hour after midnight is written as 12, not 00, so 00:05:09 becomes 120509.
    clock.setNow(DateTime::local(2025, 3, 7, 0, 5, 9));
    EXPECT_EQ(build(cashCart()).uniqueBillNo, QStringLiteral("00005012345ZP172025030712050942"));
}

TEST_F(BuilderTest, FieldsOfACashSale)
{
    // The false says the buyer is not a person, which gives bill type 3 and takes the number and
    // name from the JSON. The last check of this test builds for a person and gets type 1.
    const TransactionSyncModel record = build(cashCart(), {}, testMethods(), false,
                                              Json{{"reg_no", "6543210"}, {"name", "Номин ХХК"}});
    EXPECT_EQ(record.billNo, QStringLiteral("42"));
    EXPECT_EQ(record.isEdit, false);
    EXPECT_EQ(record.transactionType, QStringLiteral("sale"));
    EXPECT_EQ(record.inventoryPosUser, QStringLiteral("u-7"));
    EXPECT_EQ(record.inventoryPosCustomer, QString());
    EXPECT_EQ(record.total, 10000.0);
    EXPECT_EQ(record.totalVat, 909.09090909);
    // The expected figure goes through the same rounding as the record, because the plain
    // difference of the doubles may differ in its last bits.
    EXPECT_EQ(record.totalNoTax, NumberUtils::roundToDecimals(10000 - 909.09090909 - 181.81818182));
    EXPECT_EQ(record.totalCapitalTax, 181.81818182);
    EXPECT_EQ(record.itemCount, 2.0);
    EXPECT_EQ(record.vatpsBillType, Number(qint64(3)));
    EXPECT_EQ(record.vatpsCustomerNo, QStringLiteral("6543210"));
    EXPECT_EQ(record.vatpsCustomerName, QStringLiteral("Номин ХХК"));
    EXPECT_EQ(record.shiftIndex, Number(qint64(3)));
    EXPECT_EQ(record.shiftDate, QStringLiteral("2025-03-07"));
    EXPECT_EQ(record.sendToGate, true);
    EXPECT_FALSE(record.invoiceDuedate.has_value());
    EXPECT_FALSE(record.bankLines.has_value());
    EXPECT_FALSE(record.cardTxnInfo.has_value());
    EXPECT_FALSE(record.vatServiceCode.has_value());
    const Json json = record.toJson();
    EXPECT_EQ(json["inventory_pos_customer_discount"], Json(0));
    // The comparison above would also accept 0.0, since the JSON library compares numbers by
    // value. This check pins the integer form.
    EXPECT_TRUE(json["inventory_pos_customer_discount"].is_number_integer());
    EXPECT_EQ(json["extra"], Json::object());
    EXPECT_EQ(build(cashCart(), {}, testMethods(), true).vatpsBillType, Number(qint64(1)));
}

TEST_F(BuilderTest, AnAmountOnlyCartCountsOneItem)
{
    // Without lines the record takes the entered amounts: total 100 and 100 - 9.09 - 1.82 = 89.09
    // without tax. The computed figures stay 0 here, so a build that used them would show at once,
    // and the item count is 1 although computedItems is 0.
    auto cart = std::make_shared<TestCart>();
    cart->total = 100;
    cart->vat = 9.09;
    cart->cityTax = 1.82;
    cart->cash = 100;
    const TransactionSyncModel record = build(cart);
    EXPECT_EQ(record.itemCount, 1.0);
    EXPECT_EQ(record.total, 100.0);
    EXPECT_EQ(record.totalNoTax, NumberUtils::roundToDecimals(100 - 9.09 - 1.82));
    EXPECT_EQ(record.lines, QList<LinesModel>());
}

TEST_F(BuilderTest, ALoanWithoutDueDateIsDueInThirtyDaysAndLogged)
{
    auto cart = cashCart();
    cart->cash = 4000;
    cart->loan = 6000;
    const TransactionSyncModel record = build(cart);
    // 2025-04-06 is 30 days after 2025-03-07. The default is also logged, since the date was not
    // entered by anyone.
    EXPECT_EQ(record.invoiceDuedate, QStringLiteral("2025-04-06"));
    EXPECT_FALSE(logMessagesWith(QStringLiteral("2025-04-06")).isEmpty()) << logDump();

    cart->dueDate = DateTime::local(2025, 5, 1);
    EXPECT_EQ(build(cart).invoiceDuedate, QStringLiteral("2025-05-01"));
    // A date set on the cart is kept even when no loan is left. Only the thirty-day default needs
    // a loan: the plain cash sale above has no due date.
    cart->loan = 0;
    EXPECT_EQ(build(cart).invoiceDuedate, QStringLiteral("2025-05-01"));
}

TEST_F(BuilderTest, PaymentLinesInOrderEachWithItsOwnMethod)
{
    // Three amounts give three lines in the order cash, loan, bank, whatever order the fields are
    // set in. The metadata names no bank, so the card line falls back to bank id 05 and to the
    // label of the CARD method. The card number is cut to its last four digits.
    auto cart = cashCart();
    cart->cash = 3000;
    cart->loan = 2000;
    cart->bank = 5000;
    cart->meta = Json{{"rrn", "RRN-1"}, {"auth_code", "A77"}, {"pan", "4111111111111111"}, {"terminal_id", "T-9"}};
    const QList<PaymentLinesModel> lines = build(cart).paymentLines.value();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].paymentMethod, QStringLiteral("CASH"));
    EXPECT_EQ(lines[0].amount, 3000.0);
    EXPECT_EQ(lines[1].paymentMethod, QStringLiteral("LOAN"));
    EXPECT_EQ(lines[2].paymentMethod, QStringLiteral("CARD"));
    EXPECT_EQ(lines[2].bankId, QStringLiteral("05"));
    EXPECT_EQ(lines[2].bankName, QStringLiteral("Картаар"));
    EXPECT_EQ(lines[2].refNo, QStringLiteral("RRN-1"));
    EXPECT_EQ(lines[2].approvalCode, QStringLiteral("A77"));
    EXPECT_EQ(lines[2].terminalId, QStringLiteral("T-9"));
    EXPECT_EQ(lines[2].maskedPan, QStringLiteral("***1111"));
    EXPECT_FALSE(lines[2].reference.has_value());
}

TEST_F(BuilderTest, ChannelTagsPickTheCardLineMethodAndBank)
{
    struct Case {
        const char* name;
        std::optional<QString> tag;
        std::optional<Json> meta;
        const char* method;
        const char* bankName;
        const char* bankId;
    };
    // The tag picks the method key, and the metadata picks the bank. mb_bank_no wins over bank_id
    // (15, not 99), and either name or bank_name gives the bank's name. With qpay the name in the
    // metadata is passed over. Without bank data the id is 05 and the name is the CARD label, also
    // for tags with another method.
    const Case cases[] = {
        {"no metadata", std::nullopt, std::nullopt, "CARD", "Картаар", "05"},
        {"bank metadata", std::nullopt, Json{{"mb_bank_no", "15"}, {"name", "Хаан банк"}, {"bank_id", "99"}}, "CARD", "Хаан банк", "15"},
        {"bank_id and bank_name", std::nullopt, Json{{"bank_id", "04"}, {"bank_name", "Голомт"}}, "CARD", "Голомт", "04"},
        {"qpay", QStringLiteral("qpay"), Json{{"name", "ignored"}}, "QPAY", "Qpay", "05"},
        {"pass", QStringLiteral("Pass"), std::nullopt, "PASS", "Картаар", "05"},
        {"most money", QStringLiteral("Most money"), std::nullopt, "PASS", "Картаар", "05"},
        {"digipay", QStringLiteral("DiGi-Pay"), std::nullopt, "DIGI", "Картаар", "05"},
        {"mpm has no entry", QStringLiteral("mpm"), std::nullopt, "", "Картаар", "05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cart = cashCart();
        // With no cash and no loan the card line is the only one, so index 0 below is surely that
        // line.
        cart->cash = 0;
        cart->bank = 10000;
        cart->meta = c.meta;
        const QList<PaymentLinesModel> lines = build(cart, {.methods = c.tag}).paymentLines.value();
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines[0].paymentMethod, QString::fromUtf8(c.method));
        EXPECT_EQ(lines[0].bankName, QString::fromUtf8(c.bankName));
        EXPECT_EQ(lines[0].bankId, QString::fromUtf8(c.bankId));
    }
}

TEST_F(BuilderTest, ALineWithoutAMethodEntryGetsAnEmptyKeyNotThePreviousLines)
{
    // The cash line comes first and finds its key. The card line then finds no entry for mpm, and
    // must end with an empty key instead of keeping CASH from the line before.
    auto cart = cashCart();
    cart->cash = 4000;
    cart->bank = 6000;
    const QList<PaymentLinesModel> lines = build(cart, {.methods = QStringLiteral("mpm")}).paymentLines.value();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].paymentMethod, QStringLiteral("CASH"));
    EXPECT_EQ(lines[1].paymentMethod, QString());
    EXPECT_FALSE(logMessagesWith(QStringLiteral("no payment method for \"<none>\"")).isEmpty()) << logDump();

    // Without the back-office's list every key is empty.
    cart->loan = 1000;
    const TransactionSyncModel withoutList = build(cart, {}, {});
    // The size is checked first because the loop would pass on an empty list. The lines are still
    // made without the method list; only their keys are missing.
    ASSERT_EQ(withoutList.paymentLines->size(), 3);
    for (const PaymentLinesModel& line : *withoutList.paymentLines)
        EXPECT_EQ(line.paymentMethod, QString());
}

TEST_F(BuilderTest, BonusPaidIsTheDiscountUnlessALineWasDiscountedByTheBackOffice)
{
    auto cart = cashCart();
    // The discount is rounded to eight decimals: 123.456789012 becomes 123.45678901. Once a line
    // is marked as discounted, the same amount no longer counts as bonus and 0 is sent.
    cart->discount = 123.456789012;
    EXPECT_EQ(build(cart).bonusPaid, 123.45678901);
    cart->discountedLine = true;
    EXPECT_EQ(build(cart).bonusPaid, 0.0);
}

TEST_F(BuilderTest, CustomerCodeAndRegisterNumber)
{
    struct Case {
        const char* name;
        PosCustomerModel customer;
        double loan;
        std::optional<QString> code;
    };
    PosCustomerModel spaced;
    spaced.pk = QStringLiteral("c-1");
    spaced.code = QStringLiteral("  ");
    spaced.systemCode = QStringLiteral(" SYS-9 ");
    spaced.registerNo = QStringLiteral("АБ99112233");
    PosCustomerModel pkOnly;
    pkOnly.pk = QStringLiteral(" c-2 ");
    // With a loan the codes are trimmed and the first one with text left is taken: two spaces
    // count as empty, so \" SYS-9 \" gives SYS-9, and the pk is the last resort. Without a loan
    // the code goes out as it is, spaces included, and neither the system code nor the pk stands
    // in for it.
    const Case cases[] = {
        {"loan: first non-empty trimmed", spaced, 500, QStringLiteral("SYS-9")},
        {"loan: the pk", pkOnly, 500, QStringLiteral("c-2")},
        {"no loan: the code untrimmed", spaced, 0, QStringLiteral("  ")},
        {"no loan, no codes: none", pkOnly, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cart = cashCart();
        cart->buyer = c.customer;
        cart->loan = c.loan;
        cart->dueDate = DateTime::local(2025, 4, 1);
        const TransactionSyncModel record = build(cart);
        EXPECT_EQ(record.customerCode, c.code);
        EXPECT_EQ(record.customerRegisterNo, c.customer.registerNo);
        // The pk itself is sent untrimmed in this field, also where its trimmed form serves as the
        // customer code.
        EXPECT_EQ(record.inventoryPosCustomer, c.customer.pk.value_or(QString()));
    }
}

TEST_F(BuilderTest, AMetadataEntryThatIsNotATextEndsTheBuild)
{
    auto cart = cashCart();
    // The bank amount gives the cart a card line, whose bank id is read from mb_bank_no. A number
    // there is not turned into a text but ends the build, as does a number in reg_no below.
    cart->bank = 100;
    cart->meta = Json{{"mb_bank_no", 5}};
    EXPECT_THROW(build(cart), TxnBuildError);
    EXPECT_THROW(build(cashCart(), {}, testMethods(), false, Json{{"reg_no", 6543210}}), TxnBuildError);
}

TEST_F(BuilderTest, PaymentMethodsComeFromTheBackOfficeAndAFailureGivesNone)
{
    auto processor = processorFor(cashCart());
    const QList<PaymentMethodEntry> methods = runWithClock(processor->paymentMethods());
    ASSERT_FALSE(methods.isEmpty());
    EXPECT_EQ(methods[0].key, QStringLiteral("CASH"));
    EXPECT_EQ(methods[0].value, QStringLiteral("Бэлнээр"));

    // Both a refused request and a good reply without the list end as an empty list instead of an
    // exception, so a sale can go on with empty method keys.
    backend.overrideReply("POST", QStringLiteral("/v2/resources/"), fake::Reply::json(R"({"detail":"down"})", 500));
    EXPECT_TRUE(runWithClock(processor->paymentMethods()).isEmpty());
    backend.overrideReply("POST", QStringLiteral("/v2/resources/"), fake::Reply::json(R"({"status_code":"ok","ret":{}})"));
    EXPECT_TRUE(runWithClock(processor->paymentMethods()).isEmpty());
}

TEST(SendFormTest, LinesCarryTheirPkAsInventoryItemAndTheVatCustomerNameIsLeftOut)
{
    TransactionSyncModel record;
    record.billNo = QStringLiteral("7");
    record.vatpsCustomerName = QStringLiteral("Номин ХХК");
    // An unset field is left out of the form, but lines is sent as an empty array even when the
    // record has none.
    EXPECT_EQ(toTxnJsonforSendTxn(record), (Json{{"bill_no", "7"}, {"lines", Json::array()}}));

    LinesModel withPk;
    withPk.pk = QStringLiteral("1001");
    withPk.quantity = 1.0;
    LinesModel withoutPk;
    withoutPk.name = QStringLiteral("Үйлчилгээ");
    record.lines = QList<LinesModel>{withPk, withoutPk};
    const Json form = toTxnJsonforSendTxn(record);
    EXPECT_FALSE(form.contains("vatps_customer_name"));
    ASSERT_EQ(form["lines"].size(), 2u);
    // Objects of this JSON type compare their keys in order, so inventory_item has to come after
    // the line's own fields. A line without a pk keeps the key with null.
    EXPECT_EQ(form["lines"][0], (Json{{"quantity", 1.0}, {"inventory_item", "1001"}}));
    EXPECT_EQ(form["lines"][1], (Json{{"name", "Үйлчилгээ"}, {"inventory_item", nullptr}}));
}

} // namespace
