/*
 * Pins the stored bytes, JSON and text of three report records: products, inventory rows and loan
 * payment rows. Small records are compared with bodies written out in hex, in both directions. The
 * loan payment row is encoded, taken apart, altered in one pair and joined again to see what the
 * decoder accepts. These records equal only themselves, so contents are compared by field, by JSON
 * or by text.
 */
#include "foundation/records/system/product.h"
#include "foundation/records/system/report_by_loan_payments.h"

#include "system_records_support.h"

using namespace zarv;
using namespace zarv::test;
using Json = nlohmann::ordered_json;

namespace {

using ReportRecordsTest = SystemRecordsTest;

// A failed encoding is recorded as a test failure and gives an empty string, so value() is not
// called on an error and the caller's loop goes on to its next case.
template<typename R>
std::string storedHex(const R& record, const AdapterRegistry& registry)
{
    const auto bytes = encodeRecord(record, registry);
    EXPECT_TRUE(bytes.ok()) << bytes.error().message.toStdString();
    return bytes.ok() ? hexOf(bytes.value()) : std::string();
}

} // namespace

// Bodies written out byte by byte: tag 32 + type id, the field count, then index byte and
// tagged value per field (texts: tag 4, 4-byte little-endian length, UTF-8; integers tag 1
// and reals tag 2, both as a little-endian double; 0 for absent).
TEST_F(ReportRecordsTest, ProductBodies)
{
    struct Case {
        const char* name;
        Product product;
        const char* bytes;
    };
    // 5d is 93, that is 32 + 61, and 03 is the field count. Status 2 is the double
    // 4000000000000000 with its bytes reversed, hence the 40 at the end. The name takes 06 bytes
    // for three letters, as each needs two in UTF-8. An empty barcode is stored as a text of
    // length 0, while an absent one is a single 00.
    const Case cases[] = {
        {"barcode A1, no name, status 2", Product{.barcode = "A1", .status = 2},
         "5d 03  00 04 02000000 4131  01 00  02 01 0000000000000040"},
        {"status 1", Product{.status = 1}, "5d 03  00 00  01 00  02 01 000000000000f03f"},
        {"every field absent", Product{}, "5d 03  00 00  01 00  02 00"},
        {"a name in Mongolian", Product{.barcode = "", .name = "Сүү", .status = -1},
         "5d 03  00 04 00000000  01 04 06000000 d0a1d2afd2af  02 01 000000000000f0bf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(storedHex(c.product, registry), hexOf(hex(c.bytes)));
        const auto back = decodeRecord<Product>(hex(c.bytes), registry);
        ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
        // Fields are compared one by one because a decoded Product is another object and so never
        // equals the original.
        EXPECT_EQ(back.value().barcode, c.product.barcode);
        EXPECT_EQ(back.value().name, c.product.name);
        EXPECT_EQ(back.value().status, c.product.status);
    }

    const char* unreadable[] = {
        "5d 03  00 00  01 00  02 04 01000000 32",       // a text where the status is
        "5d 03  00 00  01 00  02 02 0000000000000040",  // a real where the status is
        "5d 03  00 01 000000000000f03f  01 00  02 00",  // a number where the barcode is
        "5d 03  00 00  01 00",                          // three pairs announced, two there
    };
    for (const char* bytes : unreadable) {
        SCOPED_TRACE(bytes);
        EXPECT_FALSE(decodeRecord<Product>(hex(bytes), registry).ok());
    }
    // The last body again, now for its message: it must fail for running out of bytes, not for a
    // wrong type.
    const auto shortBody = decodeRecord<Product>(hex("5d 03 00 00 01 00"), registry);
    ASSERT_FALSE(shortBody.ok());
    EXPECT_EQ(shortBody.error().message, "Not enough bytes available.");
    // A body with fewer fields still reads: one pair is announced and present, and the fields
    // without a pair stay absent.
    const auto olderForm = decodeRecord<Product>(hex("5d 01  00 04 02000000 4131"), registry);
    ASSERT_TRUE(olderForm.ok());
    EXPECT_EQ(olderForm.value().barcode, "A1");
    EXPECT_FALSE(olderForm.value().status);
}

TEST_F(ReportRecordsTest, InventoryItemBodies)
{
    struct Case {
        const char* name;
        ReportByInventoryItems row;
        const char* bytes;
    };
    // 5c is 92, that is 32 + 60. The date has length 0a, its ten characters. Quantity and price
    // carry the real tag 02: 1.5 is 3ff8 followed by zeros, stored from its low byte up, so it
    // ends in f83f.
    const Case cases[] = {
        {"every field absent", ReportByInventoryItems{}, "5c 05  00 00  01 00  02 00  03 00  04 00"},
        {"a full row",
         ReportByInventoryItems{
             .date = "2025-03-07", .code = "C1", .name = "Сүү", .quantity = 1.5, .totalPrice = 4500.0},
         "5c 05  00 04 0a000000 323032352d30332d3037  01 04 02000000 4331  02 04 06000000 d0a1d2afd2af"
         "  03 02 000000000000f83f  04 02 000000000094b140"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(storedHex(c.row, registry), hexOf(hex(c.bytes)));
        const auto back = decodeRecord<ReportByInventoryItems>(hex(c.bytes), registry);
        ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
        EXPECT_EQ(back.value().toJson(), c.row.toJson());
    }
    // An integer where a real is expected cannot be read.
    EXPECT_FALSE(decodeRecord<ReportByInventoryItems>(hex("5c 01  03 01 000000000000f03f"), registry).ok());
}

TEST_F(ReportRecordsTest, JsonFormsWriteEveryKey)
{
    // Absent fields are written as null here, so readers of the JSON find the same keys in each
    // record.
    EXPECT_EQ(Product{}.toJson().dump(), R"({"barcode":null,"name":null,"status":null})");
    EXPECT_EQ((Product{.barcode = "A1", .name = "Сүү", .status = 1}.toJson().dump()),
              R"({"barcode":"A1","name":"Сүү","status":1})");
    EXPECT_EQ(ReportByInventoryItems{.quantity = 2.0}.toJson().dump(),
              R"({"date":null,"code":null,"name":null,"quantity":2.0,"total_price":null})");

    // The member total goes out under the key qpay_total, next to the separate qpay_paid.
    const Json total = ReportByLoanPayments{.total = 12.5}.toJson();
    EXPECT_EQ(total.dump(), R"({"pk":null,"date":null,"datetime":null,"pos_terminal_serial":null,"bill_no":null,)"
                            R"("inventory_pos_customer":null,"cash_paid":null,"card_paid":null,"loan_paid":null,)"
                            R"("qpay_paid":null,"qpay_total":12.5,"bank_total":null})");
    const Json five = ReportByLoanPayments{.total = 5}.toJson();
    // The total is held as a real, so an integer 5 is written as 5.0.
    EXPECT_EQ(five["qpay_total"].dump(), "5.0");
    EXPECT_FALSE(five.contains("total"));

    const ReportByLoanPayments row{.billNo = "B-1",
                                   .inventoryPosCustomer = ValueMap{{"name", "Бат"}, {"id", 3}},
                                   .bankTotal = ValueList{ValueMap{{"bank", "05"}, {"amount", 1000.0}}, "x"}};
    // The map keeps the order in which its entries were given: name stays before id, where sorting
    // would swap them.
    EXPECT_EQ(row.toJson()["inventory_pos_customer"].dump(), R"({"name":"Бат","id":3})");
    EXPECT_EQ(row.toJson()["bank_total"].dump(), R"([{"bank":"05","amount":1000.0},"x"])");
}

TEST_F(ReportRecordsTest, LoanPaymentRowsInTheStore)
{
    const ReportByLoanPayments row{.pk = "1",
                                   .date = "2025-03-07",
                                   .datetime = "2025-03-07 10:00",
                                   .posTerminalSerial = "S-1",
                                   .billNo = "B-1",
                                   .inventoryPosCustomer = ValueMap{{"name", "Бат"}, {"tags", ValueList{1, 2}}},
                                   .cashPaid = 1000.0,
                                   .cardPaid = 0.0,
                                   .loanPaid = 500.5,
                                   .qpayPaid = 0.0,
                                   .total = 1500.5,
                                   .bankTotal = ValueList{ValueMap{{"bank", "05"}}}};
    const auto bytes = encodeRecord(row, registry);
    ASSERT_TRUE(bytes.ok());
    const StoredBody body = splitRecord(bytes.value(), registry);
    // The tag is 32 + 59 = 91, and the twelve pairs follow in index order even where a value is
    // 0.0.
    EXPECT_EQ(body.tag, 32 + 59);
    EXPECT_EQ(body.indices(), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(body.at(5).kind(), ValueKind::map);
    EXPECT_EQ(body.at(11).kind(), ValueKind::list);
    const auto back = decodeRecord<ReportByLoanPayments>(bytes.value(), registry);
    ASSERT_TRUE(back.ok());
    EXPECT_NE(back.value(), row) << "a report row equals only itself";
    // With equality going by object, the JSON and the text are what show that the contents
    // survived.
    EXPECT_EQ(back.value().toJson(), row.toJson());
    EXPECT_EQ(back.value().toString(), row.toString());

    // A list of texts at index 11 reads back unchanged; an integer where a real is expected
    // does not read.
    const StoredBody texts = body.with(11, Value::textList({"05", "15"}));
    // Makes sure the joined bytes really hold a list of the text kind, since otherwise the
    // decoding below would prove nothing about that kind.
    ASSERT_EQ(splitRecord(joinRecord(texts, registry), registry).at(11).listKind(), ListKind::text);
    const auto withTexts = decodeRecord<ReportByLoanPayments>(joinRecord(texts, registry), registry);
    ASSERT_TRUE(withTexts.ok());
    EXPECT_EQ(withTexts.value().bankTotal, (ValueList{"05", "15"}));
    // with() drops pair 6 and appends the new one, so the other eleven pairs keep their values and
    // only the kind of the sixth index changes. Value(1000) is an integer, while cashPaid needs a
    // real.
    EXPECT_FALSE(decodeRecord<ReportByLoanPayments>(joinRecord(body.with(6, Value(1000)), registry), registry).ok());
    EXPECT_FALSE(decodeRecord<ReportByLoanPayments>(joinRecord(body.with(5, Value("x")), registry), registry).ok());

    const QString text = row.toString();
    EXPECT_TRUE(text.startsWith("ReportByLoanPayments(pk: 1, date: 2025-03-07, ")) << text.toStdString();
    // The text form uses the member name total, not the JSON key qpay_total.
    EXPECT_TRUE(text.contains(", total: 1500.5, bankTotal: [{bank: 05}])"));
    EXPECT_EQ(Product{.barcode = "A1"}.toString(), "Product(barcode: A1, name: null, status: null)");
    EXPECT_EQ(ReportByInventoryItems{}.toString(),
              "ReportByInventoryItems(date: null, code: null, name: null, quantity: null, totalPrice: null)");
}

TEST_F(ReportRecordsTest, RecordsEqualOnlyThemselves)
{
    const Product product{.barcode = "A1"};
    // A copy has the same content at another address, which is enough to make it unequal.
    const Product sameContent = product;
    EXPECT_EQ(product, product);
    EXPECT_NE(product, sameContent);
    const ReportByInventoryItems row{};
    EXPECT_EQ(row, row);
    EXPECT_NE(row, ReportByInventoryItems{});
}
