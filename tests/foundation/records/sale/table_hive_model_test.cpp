/*
 * Fixes the behaviour of the table record: reading and writing JSON, the stored bytes, equality,
 * the debug text, and the state and time charge worked out from its fields. The JSON and byte
 * tests run lists of good and bad inputs, and a good JSON input is written out again and compared
 * as text. Encoding and decoding go through the registry that SetUp() fills. Whole tables are
 * compared through toJson() or toString(), since == only tells whether both sides are the same
 * object.
 */
#include "foundation/records/sale/table_hive_model.h"

#include <gtest/gtest.h>

using namespace zarv;
using Json = nlohmann::ordered_json;

namespace {

class TableHiveModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The waiter field is a KeyValuePair nested in the table, so its adapter is needed next to
        // the table's own.
        ASSERT_TRUE(registerRecordAdapter<KeyValuePair>(registry).ok());
        ASSERT_TRUE(registerRecordAdapter<TableHiveModel>(registry).ok());
    }
    AdapterRegistry registry;
};

// Sets all 21 fields, so that one lost in storage can't pass for a field that was absent from the
// start. The dates mix local and UTC times, and one carries milliseconds.
TableHiveModel fullTable()
{
    return TableHiveModel{
        .pk = "t-7",
        .sector = "hall-1",
        .isActive = true,
        .xPosition = 12.5,
        .yPosition = 40.0,
        .name = "Ширээ 7",
        .peopleCount = 4,
        .shape = "circular",
        .status = "ordered",
        .flag = "10",
        .lastUpdatedDate = DateTime::local(2025, 3, 7, 9, 5, 1, 250),
        .rotate = 90.0,
        .width = 3.0,
        .height = 2.5,
        .bookedDate = DateTime::utc(2025, 3, 8, 19),
        .guests = 3,
        .timer = DateTime::local(2025, 3, 7, 18, 30),
        .inventoryItemId = "item-9",
        .waiter = KeyValuePair{.key = "u1", .value = "Бат"},
        .timeRate = 15,
        .tableType = "paid",
    };
}

} // namespace

TEST_F(TableHiveModelTest, JsonReading)
{
    struct Case {
        const char* name;
        const char* json;
        std::optional<const char*> written; // empty: the reading fails
    };
    // In the second case guests -2.7 becomes -2, not -3, while the integer width 3 is written as
    // 3.0 because that field holds a real. In the third, the time zone mark survives: the date
    // read with Z is written with Z, the other without. Each failing input has a single key, so
    // the refusal can only come from that key's value.
    const Case cases[] = {
        {"text pk, null name and sector give empty texts", R"({"pk":"7","name":null,"sector":null})",
         R"({"pk":"7","sector":"","is_active":null,"x_position":null,"y_position":null,"name":"","chair":null,)"
         R"("shape":null,"status":null,"flag":null,"last_updated_date":null,"rotation":null,"width":null,)"
         R"("height":null,"booked_date":null,"guests":null,"timer":null,"inventory_item_id":null,"waiter":null,)"
         R"("time_rate":null,"table_type":null})"},
        {"integers cut toward zero, reals kept as reals",
         R"({"chair":4.9,"guests":-2.7,"time_rate":3,"width":3,"height":2.5,"x_position":-1,"rotation":0})",
         R"({"pk":null,"sector":"","is_active":null,"x_position":-1.0,"y_position":null,"name":"","chair":4,)"
         R"("shape":null,"status":null,"flag":null,"last_updated_date":null,"rotation":0.0,"width":3.0,)"
         R"("height":2.5,"booked_date":null,"guests":-2,"timer":null,"inventory_item_id":null,"waiter":null,)"
         R"("time_rate":3,"table_type":null})"},
        {"dates and the waiter",
         R"({"timer":"2025-03-07T18:30:00","booked_date":"2025-03-08T19:00:00Z","waiter":{"key":"u1","value":"Бат"}})",
         R"({"pk":null,"sector":"","is_active":null,"x_position":null,"y_position":null,"name":"","chair":null,)"
         R"("shape":null,"status":null,"flag":null,"last_updated_date":null,"rotation":null,"width":null,)"
         R"("height":null,"booked_date":"2025-03-08T19:00:00.000Z","guests":null,"timer":"2025-03-07T18:30:00.000",)"
         R"("inventory_item_id":null,"waiter":{"key":"u1","value":"Бат"},"time_rate":null,"table_type":null})"},
        {"numeric pk", R"({"pk":7})", std::nullopt},
        {"numeric sector", R"({"sector":1})", std::nullopt},
        {"text chair", R"({"chair":"4"})", std::nullopt},
        {"unparsable date", R"({"timer":"yesterday"})", std::nullopt},
        {"waiter as text", R"({"waiter":"Бат"})", std::nullopt},
        {"flag as number", R"({"is_active":1})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = TableHiveModel::fromJson(Json::parse(c.json));
        // Must be fatal: value() is read below when a text is expected, and a failed reading has
        // none.
        ASSERT_EQ(read.ok(), c.written.has_value()) << (read.ok() ? "" : read.error().message.toStdString());
        if (c.written) {
            // The dumped text is compared, not the JSON values, because nlohmann treats 3 and 3.0
            // as equal. Text also makes the order of the keys count.
            EXPECT_EQ(read.value().toJson().dump(), *c.written);
        }
    }
}

TEST_F(TableHiveModelTest, NullNameAndSectorAreEmptyAndTheRestAbsent)
{
    const auto read = TableHiveModel::fromJson(Json::parse(R"({"pk":"7","name":null,"sector":null})"));
    ASSERT_TRUE(read.ok());
    const TableHiveModel& table = read.value();
    EXPECT_EQ(table.pk, QStringLiteral("7"));
    EXPECT_EQ(table.name, QString());
    EXPECT_EQ(table.sector, QString());
    // Each operand tests presence, not content, so an isActive that held false would fail here as
    // well.
    EXPECT_FALSE(table.peopleCount || table.status || table.timer || table.waiter || table.isActive);
    const Json written = table.toJson();
    EXPECT_EQ(written.size(), 21u);
    int nulls = 0;
    for (const auto& [key, value] : written.items())
        nulls += value.is_null() ? 1 : 0;
    EXPECT_EQ(nulls, 18); // every key but pk, sector and name
}

TEST_F(TableHiveModelTest, StoredFormRoundTripsEveryField)
{
    const TableHiveModel table = fullTable();
    const auto bytes = encodeRecord(table, registry);
    ASSERT_TRUE(bytes.ok()) << bytes.error().message.toStdString();
    // Tag 32 + 38, the count 21, then index 0 first.
    EXPECT_EQ(quint8(bytes.value()[0]), 70);
    EXPECT_EQ(quint8(bytes.value()[1]), 21);
    EXPECT_EQ(quint8(bytes.value()[2]), 0);

    const auto back = decodeRecord<TableHiveModel>(bytes.value(), registry);
    ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
    EXPECT_EQ(back.value().toJson(), table.toJson());
    EXPECT_EQ(back.value().toString(), table.toString());
    EXPECT_EQ(back.value().waiter, table.waiter);
    // A separate object: an identity record never equals a copy.
    EXPECT_FALSE(back.value() == table);
}

TEST_F(TableHiveModelTest, StoredFormRequiresSectorAndName)
{
    // An empty table: 21 pairs, all absent but sector (1) and name (5), which are "".
    const TableHiveModel empty;
    const auto bytes = encodeRecord(empty, registry);
    ASSERT_TRUE(bytes.ok());
    // 0x46 is 70, the tag 32 + 38, and 0x15 is the count 21.
    QByteArray expected = QByteArray::fromHex("46 15");
    for (int index = 0; index <= 20; ++index) {
        expected.append(char(index));
        // An empty text takes five bytes, its tag 04 and a four-byte length of 0; an absent value
        // is the tag 00 alone. The body is thus 2 + 21 index bytes + 19 x 1 + 2 x 5 = 52 bytes
        // long.
        expected.append(index == 1 || index == 5 ? QByteArray::fromHex("04 00000000") : QByteArray(1, '\0'));
    }
    EXPECT_EQ(bytes.value().toHex(' '), expected.toHex(' '));

    struct Case {
        const char* name;
        const char* body;
        bool readable;
    };
    // Only indices 1 and 5 must be present, and a present value must have the type of its field:
    // index 5 refuses an integer, index 6 a real. An absent tag under index 1 is refused just like
    // a missing pair. The last body announces three pairs but holds two.
    const Case cases[] = {
        {"only the two required texts", "46 02 01 04 00000000 05 04 01000000 41", true},
        {"name missing", "46 01 01 04 00000000", false},
        {"sector absent", "46 02 01 00 05 04 01000000 41", false},
        {"name as integer", "46 02 01 04 00000000 05 01 0000000000001040", false},
        {"chair as real", "46 03 01 04 00000000 05 04 00000000 06 02 0000000000001040", false},
        {"cut short", "46 03 01 04 00000000 05 04 00000000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = decodeRecord<TableHiveModel>(QByteArray::fromHex(c.body), registry);
        EXPECT_EQ(read.ok(), c.readable) << (read.ok() ? "" : read.error().message.toStdString());
    }
    // Both required texts are in this body, so the error comes from running out of bytes at the
    // third pair and not from a missing field.
    const auto cut = decodeRecord<TableHiveModel>(QByteArray::fromHex("46 03 01 04 00000000 05 04 00000000"), registry);
    ASSERT_FALSE(cut.ok());
    EXPECT_EQ(cut.error().message, QStringLiteral("Not enough bytes available."));
}

TEST_F(TableHiveModelTest, IdentityAndSharing)
{
    const TableHiveModelPtr shared = std::make_shared<TableHiveModel>(fullTable());
    const TableHiveModelPtr sameTable = shared;
    // Copies every field into a new object: same content, other identity.
    const TableHiveModelPtr copy = std::make_shared<TableHiveModel>(*shared);

    EXPECT_TRUE(*shared == *sameTable);
    EXPECT_FALSE(*shared == *copy);
    // Equal objects must have equal hashes for QHash and QSet to find them. The copy's hash is not
    // checked, since unequal objects may share one.
    EXPECT_EQ(qHash(*shared), qHash(*sameTable));

    // A change made through one holder is seen by the other; the copy keeps its value.
    shared->timer.reset();
    EXPECT_FALSE(sameTable->timer.has_value());
    EXPECT_TRUE(copy->timer.has_value());
}

TEST_F(TableHiveModelTest, DebugTextNamesFieldsInTableOrder)
{
    // The empty sector prints as nothing, while absent values print as null. The names are those
    // of the fields, not the JSON keys: peopleCount is "chair" in JSON and rotate is "rotation".
    const TableHiveModel table{.pk = "7", .name = "A", .peopleCount = 4, .width = 3.0};
    EXPECT_EQ(table.toString().toStdString(),
              "TableHiveModel(pk: 7, sector: , isActive: null, xPosition: null, yPosition: null, name: A, "
              "peopleCount: 4, shape: null, status: null, flag: null, lastUpdatedDate: null, rotate: null, "
              "width: 3.0, height: null, bookedDate: null, guests: null, timer: null, inventoryItemId: null, "
              "waiter: null, timeRate: null, tableType: null)");
}

TEST_F(TableHiveModelTest, StateAndTimeCharge)
{
    struct Case {
        std::optional<QString> status;
        TableState state;
    };
    // An absent, empty or "notSaved" status counts as available, and "ordered" gives booked rather
    // than occupied.
    const Case cases[] = {
        {std::nullopt, TableState::available},   {QStringLiteral("notSaved"), TableState::available},
        {QStringLiteral("available"), TableState::available}, {QStringLiteral(""), TableState::available},
        {QStringLiteral("ordered"), TableState::booked},     {QStringLiteral("occupied"), TableState::occupied},
        {QStringLiteral("reserved"), TableState::reserved},  {QStringLiteral("inactive"), TableState::inactive},
    };
    for (const Case& c : cases) {
        // The placeholder keeps the absent status apart from the empty one in a failure message.
        SCOPED_TRACE(c.status.value_or(QStringLiteral("<absent>")).toStdString());
        EXPECT_EQ(TableHiveModel{.status = c.status}.state(), c.state);
    }
    // An absent table type counts as not charged, the same as "free".
    EXPECT_TRUE(TableHiveModel{.tableType = "paid"}.isTimeCharged());
    EXPECT_FALSE(TableHiveModel{.tableType = "free"}.isTimeCharged());
    EXPECT_FALSE(TableHiveModel{}.isTimeCharged());
}
