/*
 * Exercises the sale upload record from JSON text to record and back, then from record to stored
 * transaction. Two tables pair JSON input with either the expected output or a failed reading,
 * while completedSale() supplies the filled-in record for the tests of key order, equality, text
 * form and conversion. Written JSON is mostly compared as dumped text, so key order and the
 * difference between 1 and 1.0 both count. The conversion tests pass the cashier and the e-receipt
 * data as arguments and check which values come from them, which from the record, and which are
 * left absent.
 */
#include "sale_test_support.h"

#include "foundation/records/sale/transaction_sync_model.h"

using namespace zarv;
using namespace zarv::test;

namespace {

/// An upload record with every field the stored transaction copies, and some it drops.
TransactionSyncModel completedSale()
{
    // Designated initializers must follow the member order of the struct, and expectedKeys in the
    // full-record test lists the same fields in the same order, so a field added here needs its
    // key added there. The amounts agree with each other: 9090.91 + 909.09 gives the total of
    // 10000, and cash 4000 + card 6000 gives totalPaid and matches the two payment lines. Members
    // not named here, such as the card block and the notes, stay absent.
    return TransactionSyncModel{
        .lastUploadedDate = "2025-03-07 09:10:00",
        .isEdit = false,
        .localTime = "2025-03-07 09:05:00",
        .date = "2025-03-07 09:05:01",
        .billNo = "B-100",
        .registerNo = "REG-9",
        .uniqueBillNo = "U-100",
        .returnCode = "RC-1",
        .inventoryPosUser = "user-pk-7",
        .inventoryPosCustomer = "cust-1",
        .inventoryPosCustomerName = "Бат",
        .inventoryPosCustomerDiscount = Number(5),
        .inventoryPosCustomerDiscountedTotal = Number(9500.5),
        .description = "note",
        .itemCount = 2.0,
        .transactionType = "sale",
        .total = 10000.0,
        .totalVat = 909.09,
        .totalNoTax = 9090.91,
        .totalCapitalTax = 0.0,
        .cashPaid = 4000.0,
        .cardPaid = 6000.0,
        .totalPaid = 10000.0,
        .loanPaid = 0.0,
        .bonusPaid = 0.0,
        .change = 0.0,
        .vatpsBillType = Number(1),
        .vatpsCustomerNo = "1234567",
        .vatpsCustomerName = "ХХК",
        .vatpsTaxType = Number(1),
        .extra = ValueMap{{"k", "v"}},
        .sendToGate = true,
        .shiftIndex = Number(2),
        .shiftDate = "2025-03-07",
        .isFreezoneTxn = false,
        .invoiceDuedate = "2025-04-01",
        .passenger = FreezonePassenger{.passportnumber = "E123", .name = "Anna"},
        .lines = QList<LinesModel>{LinesModel{.pk = "i1", .quantity = 1.0}, LinesModel{.pk = "i2", .quantity = 2.0}},
        .bankLines = QList<BankLinesModel>{BankLinesModel{.amount = 6000.0}},
        .paymentLines = QList<PaymentLinesModel>{PaymentLinesModel{.amount = 4000.0, .paymentMethod = "cash"},
                                                 PaymentLinesModel{.amount = 6000.0, .paymentMethod = "card"}},
        .ebarimt = TxnEbarimtModel{.billId = "EB-1"},
        .terminalId = "T-1",
        .appVersion = "2.0.0",
    };
}

} // namespace

TEST(TransactionSyncModel, JsonReadingAndWriting)
{
    struct Case {
        const char* name;
        const char* json;
        std::optional<const char*> written; // empty: the reading fails
    };
    // Each row covers one reading rule. A plain real field turns 1000 into 1000.0, while an
    // either-number field remembers which kind it was given, so 1 stays 1 and 2.0 stays 2.0. An
    // absent list writes no key, but an empty one writes []. Output follows the record's own
    // order, which is why register_no comes out before reissue_date although it was read after it.
    // In the failing rows a single wrong kind, even deep inside one line, makes the whole reading
    // fail.
    const Case cases[] = {
        {"an integer total is held as a real", R"({"total":1000})", R"({"total":1000.0})"},
        {"an either-number keeps an integer", R"({"vatps_tax_type":1})", R"({"vatps_tax_type":1})"},
        {"an either-number keeps a real", R"({"shift_index":2.0})", R"({"shift_index":2.0})"},
        {"a null list stays absent", R"({"lines":null})", "{}"},
        {"an empty list is kept", R"({"lines":[]})", R"({"lines":[]})"},
        {"keys of register number and reissue date", R"({"reissue_date":"d","register_no":"r"})",
         R"({"register_no":"r","reissue_date":"d"})"},
        {"the passenger writes every key",
         R"({"passenger":{"name":"A"}})",
         R"({"passenger":{"country":null,"sername":null,"passport_number":null,"income_id":null,"name":"A"}})"},
        {"bonus line pairs write every key, the line itself only what is set",
         R"({"bonus_lines":[{"pos_customer":{"key":"c1"},"debit":5}]})",
         R"({"bonus_lines":[{"pos_customer":{"key":"c1","value":null},"debit":5.0}]})"},
        {"the extra map is kept in its order", R"({"extra":{"b":1,"a":[true]}})", R"({"extra":{"b":1,"a":[true]}})"},
        {"a list element that is not an object", R"({"lines":[1]})", std::nullopt},
        {"a list that is an object", R"({"lines":{"pk":"1"}})", std::nullopt},
        {"a wrong kind inside a line", R"({"lines":[{"pk":"1"},{"quantity":"x"}]})", std::nullopt},
        {"a wrong kind inside the card block", R"({"card_txn_info":{"card_no":1234}})", std::nullopt},
        {"a passenger that is a text", R"({"passenger":"Anna"})", std::nullopt},
        {"extra that is a list", R"({"extra":[1]})", std::nullopt},
        {"a text total", R"({"total":"1000"})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = TransactionSyncModel::fromJson(Json::parse(c.json));
        // Stops the test on a mismatch, because value() below may only be asked of a successful
        // reading. The message asks for error() only when the reading failed.
        ASSERT_EQ(read.ok(), c.written.has_value()) << (read.ok() ? "" : read.error().message.toStdString());
        if (c.written) {
            // Compares text rather than JSON values: nlohmann treats 1 and 1.0 as equal numbers,
            // so only the dump shows whether the kind was kept.
            EXPECT_EQ(read.value().toJson().dump(), *c.written);
        }
    }
}

TEST(TransactionSyncModel, BillNumberAndEmptyLinesWriteExactlyTwoKeys)
{
    // An engaged but empty list is something to write, unlike a list that was never set; the
    // default-constructed record below therefore writes no keys at all.
    const TransactionSyncModel sale{.billNo = "B-1", .lines = QList<LinesModel>{}};
    EXPECT_EQ(sale.toJson().dump(), R"({"bill_no":"B-1","lines":[]})");
    EXPECT_EQ(TransactionSyncModel{}.toJson().dump(), "{}");
}

TEST(TransactionSyncModel, FullRecordWritesKeysInDeclarationOrderAndReadsBack)
{
    const TransactionSyncModel sale = completedSale();
    const Json json = sale.toJson();
    // Holds keys only for members that completedSale() sets. card_txn_info and bonus_lines are
    // missing because absent members are not written, so setting either in the helper would break
    // this comparison.
    const std::vector<std::string> expectedKeys{
        "last_uploaded_date", "is_edit", "local_time", "date", "bill_no", "register_no", "unique_bill_no",
        "return_code", "inventory_pos_user", "inventory_pos_customer", "inventory_pos_customer_name",
        "inventory_pos_customer_discount", "inventory_pos_customer_discounted_total", "description", "item_count",
        "transaction_type", "total", "total_vat", "total_no_tax", "total_capital_tax", "cash_paid", "card_paid",
        "total_paid", "loan_paid", "bonus_paid", "change", "vatps_bill_type", "vatps_customer_no",
        "vatps_customer_name", "vatps_tax_type", "extra", "send_to_gate", "shift_index", "shift_date",
        "is_freezone_txn", "invoice_duedate", "passenger", "lines", "bank_lines", "payment_lines", "ebarimt",
        "terminal_id", "app_version"};
    EXPECT_EQ(keysOf(json), expectedKeys);
    // The discount was given as the integer 5 and the discounted total as the real 9500.5; both
    // are either-number fields and must not be forced to one kind.
    EXPECT_EQ(json["inventory_pos_customer_discount"].dump(), "5");
    EXPECT_EQ(json["inventory_pos_customer_discounted_total"].dump(), "9500.5");
    EXPECT_EQ(json["lines"].dump(), R"([{"pk":"i1","quantity":1.0},{"pk":"i2","quantity":2.0}])");
    EXPECT_EQ(json["ebarimt"].dump(), R"({"billId":"EB-1"})");

    const auto back = TransactionSyncModel::fromJson(json);
    ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
    // The round trip is checked through JSON because upload records are equal only to themselves:
    // comparing back.value() with sale would fail even when every field matches.
    EXPECT_EQ(back.value().toJson(), json);
}

TEST(TransactionSyncModel, EReceiptAndCardBlocks)
{
    // bill_type arrives as the real 3.0 but is held as an integer, so it is written back as 3.
    // That is the opposite of the real fields, which turn 3 into 3.0.
    const auto ebarimt = TxnEbarimtModel::fromJson(Json::parse(R"({"vatps_success":true,"billId":"X","bill_type":3.0})"));
    ASSERT_TRUE(ebarimt.ok());
    EXPECT_EQ(ebarimt.value().vatpsSuccesss, true);
    EXPECT_EQ(ebarimt.value().billId, QStringLiteral("X"));
    EXPECT_EQ(ebarimt.value().billType, 3);
    EXPECT_EQ(ebarimt.value().toJson().dump(), R"({"vatps_success":true,"billId":"X","bill_type":3})");
    // The text form prints member names, not JSON keys, so the spelling vatpsSuccesss shows up
    // here while the key stays vatps_success. Absent members print as null.
    EXPECT_TRUE(ebarimt.value().toString().startsWith(QStringLiteral("TxnEbarimtModel(vatpsSuccesss: true, qrCode: null")));

    struct Case {
        const char* json;
        bool readable;
    };
    // The total of this block is a text: "15000.00" reads and the number 15000 is refused. The
    // upload record has it the other way round, taking a number for its total and refusing a text.
    // vatps_data must be an object.
    const Case ebarimtCases[] = {
        {R"({"total":"15000.00","qrcode":"Q","vatps_data":{"a":1}})", true},
        {R"({"total":15000})", false},
        {R"({"bill_type":"3"})", false},
        {R"({"vatps_data":"x"})", false},
    };
    for (const Case& c : ebarimtCases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(TxnEbarimtModel::fromJson(Json::parse(c.json)).ok(), c.readable);
    }

    // The unrelated key is ignored on reading, even with an object as its value, and does not come
    // back on writing. The three known keys are written in the record's order, not in that of the
    // input.
    const auto card = CardTxnInfoModel::fromJson(
        Json::parse(R"({"kb_usable_lp":"120","card_no":"4111********1111","unrelated":{"x":1},"merchant_id":"M1"})"));
    ASSERT_TRUE(card.ok());
    EXPECT_EQ(card.value().usableLp, QStringLiteral("120"));
    EXPECT_EQ(card.value().merchantId, QStringLiteral("M1"));
    EXPECT_EQ(card.value().toJson().dump(),
              R"({"merchant_id":"M1","card_no":"4111********1111","kb_usable_lp":"120"})");

    // Whole numbers given to real fields gain a fraction when written: flag 1 becomes 1.0 and
    // amount 10 becomes 10.0.
    const auto special = SpecialLinesModel::fromJson(Json::parse(R"({"flag":1,"total_price":300})"));
    ASSERT_TRUE(special.ok());
    EXPECT_EQ(special.value().toJson().dump(), R"({"flag":1.0,"total_price":300.0})");
    const auto bank = BankLinesModel::fromJson(Json::parse(R"({"amount":10,"bank_account_info_id":"A"})"));
    ASSERT_TRUE(bank.ok());
    EXPECT_EQ(bank.value().toJson().dump(), R"({"amount":10.0,"bank_account_info_id":"A"})");
}

TEST(TransactionSyncModel, UploadRecordsAreEqualOnlyToThemselves)
{
    // Both records come from the same helper and hold the same content, so only object identity
    // can tell them apart.
    const TransactionSyncModel a = completedSale();
    const TransactionSyncModel b = completedSale();
    EXPECT_EQ(a, a);
    EXPECT_NE(a, b);
    // Checks just the two ends of the text, which fixes the first and the last printed members;
    // notes must stay last for this to hold.
    EXPECT_TRUE(a.toString().startsWith(QStringLiteral("TransactionSyncModel(lastUploadedDate: 2025-03-07 09:10:00, ")));
    EXPECT_TRUE(a.toString().endsWith(QStringLiteral("vatServiceCode: null, notes: null)")));
}

TEST(TransactionSyncModel, ParseToHiveModelCopiesTheSaleAndTakesTheCashierAndEReceipt)
{
    // The card block is added here because completedSale() leaves it absent; the merchant id and
    // the card number of the stored transaction come from it, while its tc value does not appear
    // in the expected record.
    TransactionSyncModel sale = completedSale();
    sale.cardTxnInfo = CardTxnInfoModel{.merchantId = "M-9", .cardNo = "4111********1111", .tc = "TC"};
    // The first argument takes the place of the record's own user, so "user-pk-7" becomes "Болд".
    // The map supplies tin, which the upload record in this test does not set.
    const auto parsed = sale.parseToHiveModel(QStringLiteral("Болд"), ValueMap{{"tin", "T-55"}, {"billId", "EB-1"}});
    ASSERT_TRUE(parsed.ok()) << parsed.error().message.toStdString();
    // Stored transactions compare by content, unlike upload records, so a separately built record
    // can be the expectation. Members not named here, such as registerNo, bankLines and
    // terminalId, are expected to be absent.
    const TransactionSyncHiveModel expected{
        .lastUploadedDate = "2025-03-07 09:10:00",
        .date = "2025-03-07 09:05:01",
        .billNo = "B-100",
        .returnCode = "RC-1",
        .inventoryPosUser = "Болд",
        .inventoryPosCustomer = "cust-1",
        .description = "note",
        .total = 10000.0,
        .totalVat = 909.09,
        .totalNoTax = 9090.91,
        .totalCapitalTax = 0.0,
        .cashPaid = 4000.0,
        .cardPaid = 6000.0,
        .totalPaid = 10000.0,
        .loanPaid = 0.0,
        .bonusPaid = 0.0,
        .change = 0.0,
        .vatpsBillType = Number(1),
        .vatpsCustomerNo = "1234567",
        .vatpsTaxType = Number(1),
        .shiftIndex = Number(2),
        .shiftDate = "2025-03-07",
        .passenger = FreezonePassenger{.passportnumber = "E123", .name = "Anna"},
        .lines = sale.lines,
        .paymentLines = sale.paymentLines,
        .tin = "T-55",
        .billId = "EB-1",
        .merchantId = "M-9",
        .cardNo = "4111********1111",
    };
    EXPECT_EQ(parsed.value(), expected) << parsed.value();
    // Left absent although the upload record has them.
    EXPECT_FALSE(parsed.value().uniqueBillNo || parsed.value().itemCount || parsed.value().transactionType
                 || parsed.value().isEdit || parsed.value().localTime || parsed.value().sendToGate
                 || parsed.value().invoiceDuedate || parsed.value().inventoryPosCustomerDiscount
                 || parsed.value().isFailed || parsed.value().errorMessage);
}

TEST(TransactionSyncModel, ParseToHiveModelWithoutEReceiptDataOrCardBlock)
{
    // Every member set here must fail to reach the result: three are not carried over, and the
    // user is replaced by the argument.
    const TransactionSyncModel sale{.uniqueBillNo = "U", .inventoryPosUser = "own-user", .itemCount = 3.0,
                                    .transactionType = "sale"};
    const auto parsed = sale.parseToHiveModel(QString());
    ASSERT_TRUE(parsed.ok());
    // A null QString as cashier still gives a present, empty text. The record's "own-user" is not
    // used as a fallback, and the member does not become absent.
    EXPECT_EQ(parsed.value(), TransactionSyncHiveModel{.inventoryPosUser = ""});

    struct Case {
        const char* name;
        ValueMap data;
        bool converts;
        std::optional<QString> tin;
    };
    // A null value and a missing key both leave tin absent and the conversion succeeds. A value of
    // the wrong kind fails the whole conversion; in the last row a good tin does not make up for a
    // bill id that is a flag.
    const Case cases[] = {
        {"null tin", ValueMap{{"tin", Value()}, {"billId", "B"}}, true, std::nullopt},
        {"missing keys", ValueMap{{"other", 1}}, true, std::nullopt},
        {"a numeric tin", ValueMap{{"tin", 123}}, false, std::nullopt},
        {"a flag bill id", ValueMap{{"tin", "T"}, {"billId", true}}, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = sale.parseToHiveModel(QStringLiteral("u"), c.data);
        // Must be an ASSERT, since the checks below ask for the value of a successful conversion.
        ASSERT_EQ(result.ok(), c.converts);
        if (c.converts) {
            EXPECT_EQ(result.value().tin, c.tin);
            // With no card block on the sale, both card members stay absent whatever the e-receipt
            // map holds.
            EXPECT_FALSE(result.value().merchantId || result.value().cardNo);
        }
    }
}
