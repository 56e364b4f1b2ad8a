/*
 * Checks sale lines and payment lines in JSON, stored bytes, equality and debug text. Absent
 * fields are treated differently by form: JSON leaves them out, the stored form writes their index
 * with an empty tag, and the debug text prints null. A stored record is a type byte, a count and
 * that many pairs of index and value. The decoder accepts a record with pairs missing but refuses
 * a value of the wrong kind, and its error names the field.
 */
#include "sale_test_support.h"

#include "foundation/records/sale/lines_model.h"

using namespace zarv;
using namespace zarv::test;

namespace {

using LinesModelTest = SaleRecordTest;

// Sets all 22 fields, in index order: itemNo is the seventeenth and has index 16 in the error text
// below. The amounts agree with each other, 3 × (2500 + 250 + 50) = 8400 = 9000 − 600, though no
// test here computes them.
LinesModel fullLine()
{
    return LinesModel{
        .pk = "item-1",
        .name = "Сүү 1л",
        .tempLineId = Number(7),
        .quantity = 3.0,
        .unitPrice = 2500.0,
        .vat = 250.0,
        .capitalTax = 50.0,
        .totalPrice = 8400.0,
        .totalPriceUndiscounted = 9000.0,
        .barcode = "8650000000017",
        .code = "MLK",
        .status = "status_draft",
        .barcodeType = "EAN_13",
        .classificationCode = "2211000",
        .taxProductCode = "305",
        .decNo = "D-77",
        .itemNo = 5,
        .discountAmount = 600.0,
        .unitPriceUnDiscounted = 3000.0,
        .isPromotionItem = false,
        .stockQr = "QR-1",
        .vatType = "has_vat",
    };
}

} // namespace

TEST_F(LinesModelTest, JsonReadingKeepsKindsAndWritesOnlyWhatIsSet)
{
    struct Case {
        const char* name;
        const char* json;
        std::optional<const char*> written; // empty: the reading fails
    };
    // Results are compared as text, which tells 3.0 from 3 and also fixes the key order. Keys come
    // out in the record's order, not the input's: total_price_undiscounted is sent last but
    // written first.
    const Case cases[] = {
        {"only pk and name", R"({"pk":"1","name":"A"})", R"({"pk":"1","name":"A"})"},
        {"an integer quantity is held as a real", R"({"quantity":3})", R"({"quantity":3.0})"},
        {"customs item number cut toward zero", R"({"customs_item_no":5.9})", R"({"customs_item_no":5})"},
        {"temp line id keeps an integer", R"({"temp_line_id":7})", R"({"temp_line_id":7})"},
        {"temp line id keeps a real", R"({"temp_line_id":7.5})", R"({"temp_line_id":7.5})"},
        {"keys of the customs and undiscounted fields",
         R"({"customs_dec_no":"D","unit_price_undiscounted":10,"total_price_undiscounted":12})",
         R"({"total_price_undiscounted":12.0,"customs_dec_no":"D","unit_price_undiscounted":10.0})"},
        {"nulls and unknown keys are left out", R"({"pk":null,"vat":null,"other":1,"is_promotion_item":true})",
         R"({"is_promotion_item":true})"},
        {"nothing set", "{}", "{}"},
        {"a number for a text", R"({"pk":1})", std::nullopt},
        {"a text for a real", R"({"quantity":"3"})", std::nullopt},
        {"a list for a text", R"({"name":["A"]})", std::nullopt},
        {"a number for a flag", R"({"is_promotion_item":1})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = LinesModel::fromJson(Json::parse(c.json));
        // Reading must succeed exactly when an expected text is given; otherwise the test ends
        // here, before value() is used.
        ASSERT_EQ(read.ok(), c.written.has_value());
        if (c.written) {
            EXPECT_EQ(read.value().toJson().dump(), *c.written);
        }
    }
    // Checks the kind held in memory, not just the written digits: this id stays an integer, while
    // quantity turns 3 into 3.0.
    const auto integerId = LinesModel::fromJson(Json::parse(R"({"temp_line_id":7})"));
    ASSERT_TRUE(integerId.ok());
    EXPECT_TRUE(integerId.value().tempLineId->isInteger());
}

TEST_F(LinesModelTest, PaymentLineJson)
{
    const PaymentLinesModel amountOnly{.amount = 5000.0};
    EXPECT_EQ(amountOnly.toJson().dump(), R"({"amount":5000.0})");
    const auto back = PaymentLinesModel::fromJson(amountOnly.toJson());
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value(), amountOnly);

    // The integer 12000 is accepted and held as the real 12000.0; the same digits sent as text are
    // refused at the end.
    const auto card = PaymentLinesModel::fromJson(Json::parse(
        R"({"amount":12000,"payment_method":"card","terminal_id":"T1","db_ref_no":"D","masked_pan":"4111********1111"})"));
    ASSERT_TRUE(card.ok());
    EXPECT_EQ(card.value(), (PaymentLinesModel{.amount = 12000.0, .paymentMethod = "card", .terminalId = "T1",
                                               .dbRefNo = "D", .maskedPan = "4111********1111"}));
    EXPECT_FALSE(PaymentLinesModel::fromJson(Json::parse(R"({"amount":"12000"})")).ok());
}

TEST_F(LinesModelTest, StoredFormsWriteEveryIndexInOrder)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        int tag;
        int count;
    };
    // The type byte is 32 plus the type number, so 67 for a sale line and 69 for a payment line.
    // The count does not depend on what is set: an empty sale line writes the same 22 indices as a
    // full one.
    const Case cases[] = {
        {"full sale line", storedBytes(fullLine(), registry), 32 + 35, 22},
        {"empty sale line", storedBytes(LinesModel{}, registry), 32 + 35, 22},
        {"payment line", storedBytes(PaymentLinesModel{.amount = 1.0}, registry), 32 + 37, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(quint8(c.bytes[0]), c.tag);
        // Indices start at 0, so a count of 22 ends at index 21.
        EXPECT_EQ(storedIndexOrder(c.bytes, registry), indexRange(0, c.count - 1));
    }
    // Absent fields are tag 0: the empty payment line is the count and twelve (index, 0) pairs.
    EXPECT_EQ(hexOf(storedBytes(PaymentLinesModel{}, registry)),
              hexOf(hexBytes("45 0c 00 00 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08 00 09 00 0a 00 0b 00")));
    // The temporary line id keeps its kind in the store: tag 1 for 7, tag 2 for 7.5.
    const auto prefix = [&](const LinesModel& line) { return hexOf(storedBytes(line, registry).left(16)); };
    // The 16 bytes are type 43, count 16 (22 in decimal), two absent pairs of two bytes each, then
    // index 02, its tag and eight value bytes. Both kinds are stored as a little-endian double, 7
    // ending in 1c 40 and 7.5 in 1e 40, so the tag is what tells an integer from a real.
    EXPECT_EQ(prefix(LinesModel{.tempLineId = Number(7)}), "43 16 00 00 01 00 02 01 00 00 00 00 00 00 1c 40");
    EXPECT_EQ(prefix(LinesModel{.tempLineId = Number(7.5)}), "43 16 00 00 01 00 02 02 00 00 00 00 00 00 1e 40");
}

TEST_F(LinesModelTest, StoredLinesReadBackEqualAndRefuseWrongKinds)
{
    const LinesModel line = fullLine();
    const LinesModel back = readBack<LinesModel>(storedBytes(line, registry), registry);
    EXPECT_EQ(back, line);
    EXPECT_EQ(qHash(back), qHash(line));
    const LinesModel realId = readBack<LinesModel>(storedBytes(LinesModel{.tempLineId = Number(7.5)}, registry), registry);
    EXPECT_TRUE(realId.tempLineId->isReal());

    // traceNo is text, so its leading zeros must survive the round trip.
    const PaymentLinesModel payment{.amount = 100.0, .bankName = "Хаан банк", .traceNo = "000123"};
    EXPECT_EQ(readBack<PaymentLinesModel>(storedBytes(payment, registry), registry), payment);

    struct Case {
        const char* name;
        const char* bytes;
        const char* error; // empty: readable
    };
    // A text is tag 04, a four-byte little-endian length and the characters, so the first case
    // holds just "A" under index 1. The second puts the real 5.0 under index 0x10 = 16 and is
    // refused although the number is whole; JSON is looser and cuts 5.9 to 5. The last announces
    // two pairs but ends after one.
    const Case cases[] = {
        {"missing indices are absent", "43 01 01 04 01000000 41", ""},
        {"a real item number", "43 01 10 02 0000000000001440", "LinesModel.itemNo (index 16): expected an integer"},
        {"a text quantity", "43 01 03 04 01000000 33", "LinesModel.quantity (index 3): expected a real"},
        {"cut short", "43 02 00 00", "Not enough bytes available."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = decodeRecord<LinesModel>(hexBytes(c.bytes), registry);
        ASSERT_EQ(read.ok(), *c.error == '\0');
        if (!read.ok()) {
            // Only the start of the message is compared, so whatever follows it may change without
            // failing the test.
            EXPECT_TRUE(read.error().message.startsWith(QString::fromUtf8(c.error)))
                << read.error().message.toStdString();
        }
    }
}

TEST_F(LinesModelTest, ValueSemantics)
{
    EXPECT_EQ(fullLine(), fullLine());
    EXPECT_EQ(qHash(fullLine()), qHash(fullLine()));
    LinesModel other = fullLine();
    other.quantity = 4.0;
    EXPECT_NE(other, fullLine());
    // 5 equals 5.0 in an either-number field, and hashes alike.
    EXPECT_EQ(LinesModel{.tempLineId = Number(5)}, LinesModel{.tempLineId = Number(5.0)});
    // Equal values must share a hash, or a hash container would miss an entry stored under the
    // other number kind.
    EXPECT_EQ(qHash(LinesModel{.tempLineId = Number(5)}), qHash(LinesModel{.tempLineId = Number(5.0)}));

    EXPECT_TRUE(LinesModel{}.toString().startsWith(QStringLiteral("LinesModel(pk: null, name: null, tempLineId: null")));
    // The amount is printed as a real, 1500.0, and the eleven absent fields still appear, in a
    // fixed order.
    EXPECT_EQ(PaymentLinesModel{.amount = 1500.0}.toString().toStdString(),
              "PaymentLinesModel(amount: 1500.0, paymentMethod: null, terminalId: null, bankId: null, bankName: null, "
              "approvalCode: null, dbRefNo: null, refNo: null, traceNo: null, reference: null, accountNumber: null, "
              "maskedPan: null)");
}
