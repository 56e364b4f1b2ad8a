/*
 * Checks the sale record kept for upload: the order of its stored pairs, what the reader accepts
 * and refuses, equality, copying with changes, and the diagnostic JSON. storedSale() supplies a
 * well-filled record for the round trip and comparison tests. Bodies the encoder would not
 * produce, with an unused index or a wrong type, are built by hand with a ValueWriter. Unlike held
 * carts, these records compare by content, so a decoded copy can be checked with == directly.
 */
#include "sale_test_support.h"

#include "foundation/records/sale/transaction_sync_hive_model.h"

using namespace zarv;
using namespace zarv::test;

namespace {

using TransactionSyncHiveModelTest = SaleRecordTest;

// The Number fields mix integers with reals, among them the whole real 2.0, so a reading that
// changes the kind shows up. The two lines differ, which lets a change in their order be noticed.
TransactionSyncHiveModel storedSale()
{
    return TransactionSyncHiveModel{
        .lastUploadedDate = "2025-03-07 09:10:00",
        .isEdit = false,
        .date = "2025-03-07 09:05:01",
        .billNo = "B-100",
        .inventoryPosUser = "Болд",
        .inventoryPosCustomerDiscount = Number(5),
        .inventoryPosCustomerDiscountedTotal = Number(9500.5),
        .itemCount = 2.0,
        .total = 10000.0,
        .cashPaid = 10000.0,
        .vatpsBillType = Number(3),
        .vatpsTaxType = Number(1),
        .sendToGate = true,
        .shiftIndex = Number(2.0),
        .passenger = FreezonePassenger{.country = "MN", .name = "Anna"},
        .lines = QList<LinesModel>{LinesModel{.pk = "i1", .quantity = 1.0, .itemNo = 3},
                                   LinesModel{.pk = "i2", .tempLineId = Number(7.5)}},
        .paymentLines = QList<PaymentLinesModel>{PaymentLinesModel{.amount = 10000.0, .paymentMethod = "cash"}},
        .isFailed = true,
        .errorMessage = "Сервертэй холбогдож чадсангүй",
        .tin = "T-55",
        .billId = "EB-1",
        .cardNo = "4111********1111",
    };
}

} // namespace

TEST_F(TransactionSyncHiveModelTest, StoredFormWritesTheLinesLastAndNeverIndex27)
{
    const QByteArray bytes = storedBytes(storedSale(), registry);
    EXPECT_EQ(quint8(bytes[0]), 32 + 34);
    EXPECT_EQ(quint8(bytes[1]), 43);
    // The four groups hold 27 + 6 + 8 + 2 = 43 indices, the count in the second byte.
    EXPECT_EQ(storedIndexOrder(bytes, registry),
              joined({indexRange(0, 26), indexRange(28, 33), indexRange(36, 43), {34, 35}}));
    // Even an empty record writes all 43 pairs.
    EXPECT_EQ(storedIndexOrder(storedBytes(TransactionSyncHiveModel{}, registry), registry).size(), 43u);
}

TEST_F(TransactionSyncHiveModelTest, ReadsBackEqualWithItsLines)
{
    const TransactionSyncHiveModel sale = storedSale();
    const auto back = readBack<TransactionSyncHiveModel>(storedBytes(sale, registry), registry);
    EXPECT_EQ(back, sale) << back;
    // Equal records must hash alike, so the hash has to depend on content and not on the object's
    // address.
    EXPECT_EQ(qHash(back), qHash(sale));
    ASSERT_TRUE(back.lines);
    EXPECT_TRUE(back.lines->at(1).tempLineId->isReal());
    // The 2.0 must not turn into an integer, although it has no fraction: the kind is stored
    // beside the value.
    EXPECT_TRUE(back.shiftIndex->isReal());
    EXPECT_TRUE(back.vatpsBillType->isInteger());
}

TEST_F(TransactionSyncHiveModelTest, ReaderIgnoresIndex27AndTakesPairsInAnyOrder)
{
    // billNo (4) after the lines list (34), and a text under the unused index 27.
    ValueWriter writer(registry);
    writer.writeByte(32 + 34);
    // The pair under index 27 is counted too; the reader has to read past its text to reach the
    // lines.
    writer.writeByte(3);
    writer.writeByte(27);
    writer.writeText(QStringLiteral("ignored"));
    writer.writeByte(34);
    writer.writeValue(Value(ValueList{Value::fromRecord(LinesModel{.pk = "i1"})}));
    writer.writeByte(4);
    writer.writeText(QStringLiteral("B-7"));
    const auto back = decodeRecord<TransactionSyncHiveModel>(writer.bytes(), registry);
    ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
    // Nothing of the ignored text remains, and every field without a pair is simply absent.
    EXPECT_EQ(back.value(), (TransactionSyncHiveModel{.billNo = "B-7", .lines = QList<LinesModel>{LinesModel{.pk = "i1"}}}));

    struct Case {
        const char* name;
        Value value;
        quint8 index;
    };
    // Each body holds one pair with a known index and a value of the wrong type. No field is
    // required here, as the three-pair body above shows, so the type alone causes the refusal. In
    // the last case the payment line is a valid record with its own adapter, but not a LinesModel.
    const Case refused[] = {
        {"a text under a real", Value("1000"), 14},
        {"a real under a text", Value(1.5), 4},
        {"a list of texts as lines", Value::textList({"a"}), 34},
        {"a payment line among the sale lines", Value(ValueList{Value::fromRecord(PaymentLinesModel{})}), 34},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        ValueWriter bad(registry);
        bad.writeByte(32 + 34);
        bad.writeByte(1);
        bad.writeByte(c.index);
        bad.writeValue(c.value);
        EXPECT_FALSE(decodeRecord<TransactionSyncHiveModel>(bad.bytes(), registry).ok());
    }
}

TEST_F(TransactionSyncHiveModelTest, EqualityComparesLinesInOrder)
{
    TransactionSyncHiveModel a = storedSale();
    TransactionSyncHiveModel b = storedSale();
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));

    std::swap((*b.lines)[0], (*b.lines)[1]);
    EXPECT_NE(a, b);

    const TransactionSyncHiveModel absentPayments{.billNo = "B"};
    const TransactionSyncHiveModel emptyPayments{.billNo = "B", .paymentLines = QList<PaymentLinesModel>{}};
    // An absent list and an empty one are different states, and the debug text keeps them apart as
    // well.
    EXPECT_NE(absentPayments, emptyPayments);
    EXPECT_TRUE(absentPayments.toString().contains(QStringLiteral("paymentLines: null")));
    EXPECT_TRUE(emptyPayments.toString().contains(QStringLiteral("paymentLines: []")));
}

TEST_F(TransactionSyncHiveModelTest, CopyWithMarksAFailedUpload)
{
    const TransactionSyncHiveModel sale{.billNo = "B-1", .isFailed = false};
    // Each with() pairs a member with its new value, and fields not named, such as billNo, are
    // carried over.
    const TransactionSyncHiveModel failed = copyWith(sale, with(&TransactionSyncHiveModel::isFailed, true),
                                                     with(&TransactionSyncHiveModel::errorMessage, QString("403")),
                                                     with(&TransactionSyncHiveModel::date, QString("2025-03-07")));
    EXPECT_EQ(failed, (TransactionSyncHiveModel{.date = "2025-03-07", .billNo = "B-1", .isFailed = true,
                                                .errorMessage = "403"}));
    // The source must stay as it was: copyWith() returns a changed copy.
    EXPECT_EQ(sale.isFailed, false);
}

TEST_F(TransactionSyncHiveModelTest, DiagnosticJsonWritesEveryKey)
{
    const Json json = TransactionSyncHiveModel{.billNo = "B-1"}.toJson();
    ASSERT_EQ(json.size(), 43u);
    int nulls = 0;
    for (const auto& [key, value] : json.items())
        nulls += value.is_null() ? 1 : 0;
    // Only billNo is set, so 43 - 1 = 42 keys are null.
    EXPECT_EQ(nulls, 42);
    EXPECT_EQ(keysOf(json).front(), "last_uploaded_date");
    EXPECT_EQ(keysOf(json)[38], "billId");

    const Json full = storedSale().toJson();
    // The two nested kinds treat absent fields differently: the passenger writes them as null,
    // while a sale line leaves their keys out. The line's itemNo appears under "customs_item_no".
    EXPECT_EQ(full["passenger"].dump(), R"({"country":"MN","sername":null,"passport_number":null,"income_id":null,"name":"Anna"})");
    EXPECT_EQ(full["lines"].dump(), R"([{"pk":"i1","quantity":1.0,"customs_item_no":3},{"pk":"i2","temp_line_id":7.5}])");
}
