/*
 * Checks passenger, declaration and move records in JSON and in the stored form, including how
 * tolerant the reader is of index layout. Reserved indices are skipped when writing and ignored
 * when reading, and the order of the pairs does not matter to the reader. The move test proves
 * this by decoding its own bytes into raw pairs, sorting them and encoding them again. Equality is
 * by content and by type, so two passenger types with the same texts remain different.
 */
#include "sale_test_support.h"

#include "foundation/records/sale/declaration_model.h"
#include "foundation/records/sale/freezone_passenger.h"
#include "foundation/records/sale/move_list_model.h"

using namespace zarv;
using namespace zarv::test;

namespace {

using PassengerTest = SaleRecordTest;

// Mixes shapes within one record: txnId lists an integer and a text, and moveLines holds two maps
// with different keys. The two lines must differ, because a later test reverses them and expects
// the result to be unequal.
MoveListModel move()
{
    return MoveListModel{
        .brc = "BR1",
        .pk = "m1",
        .name = "MV/0001",
        .moveType = KeyValuePair{.key = "internal", .value = "Дотоод"},
        .moveSubtype = KeyValuePair{.key = "transfer"},
        .userId = KeyValuePair{.key = "u1"},
        .txnId = ValueList{1, "T-2"},
        .txn_Num = "N1",
        .totalAmount = Number(1500),
        .moveLines = ValueList{ValueMap{{"item", "a"}, {"qty", 2.5}}, ValueMap{{"item", "b"}}},
        .status = KeyValuePair{.key = "done"},
        .can_delete = false,
    };
}

} // namespace

TEST_F(PassengerTest, FreezonePassengerJson)
{
    // The JSON key passport_number fills the field passportnumber. The three fields not sent are
    // written back as null, not left out.
    const auto read = FreezonePassenger::fromJson(Json::parse(R"({"passport_number":"E123","name":"Anna"})"));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value(), (FreezonePassenger{.passportnumber = "E123", .name = "Anna"}));
    EXPECT_EQ(read.value().toJson().dump(),
              R"({"country":null,"sername":null,"passport_number":"E123","income_id":null,"name":"Anna"})");
    EXPECT_FALSE(FreezonePassenger::fromJson(Json::parse(R"({"income_id":5})")).ok());
    EXPECT_FALSE(FreezonePassenger::fromJson(Json::parse(R"(["E123"])")).ok());
}

TEST_F(PassengerTest, PassengersStoredFormsAndEquality)
{
    const FreezonePassenger passenger{.country = "RU", .sername = "Ivanova", .passportnumber = "E123",
                                      .income_id = "IN-1", .name = "Anna"};
    const QByteArray bytes = storedBytes(passenger, registry);
    EXPECT_EQ(quint8(bytes[0]), 32 + 28);
    EXPECT_EQ(storedIndexOrder(bytes, registry), indexRange(0, 4));
    EXPECT_EQ(readBack<FreezonePassenger>(bytes, registry), passenger);

    // Carries the same five texts, but with its own type number and another field order: name is
    // third here and last in the other type.
    const PassengerModel same{.country = "RU", .sername = "Ivanova", .name = "Anna", .passport_number = "E123",
                              .income_id = "IN-1"};
    const QByteArray other = storedBytes(same, registry);
    EXPECT_EQ(quint8(other[0]), 32 + 36);
    EXPECT_EQ(readBack<PassengerModel>(other, registry), same);
    // Wrapping both records in Value gives them a common type, without which they could not be
    // compared here.
    EXPECT_NE(Value::fromRecord(passenger), Value::fromRecord(same)) << "the two passenger types never equal each other";
    EXPECT_EQ(same.toJson().dump(),
              R"({"country":"RU","sername":"Ivanova","name":"Anna","passport_number":"E123","income_id":"IN-1"})");
    // 3c is 60 = 32 + 28, followed by one pair: index 0, tag 02 and the real 2.0. The wrong kind
    // makes the decoding fail.
    EXPECT_FALSE(decodeRecord<FreezonePassenger>(hexBytes("3c 01 00 02 0000000000000040"), registry).ok());
}

TEST_F(PassengerTest, DeclarationSkipsIndex7)
{
    const DeclarationModel declaration{.IMPEXPDCLRNO = "D-1", .R = 1, .TOTITEMCNT = 3, .IMPCOMPNM = "ХХК",
                                       .EXPCOMPNM = "LLC", .TOTALSTATSVAL = Number(1234.5), .SUBCUSTCD = "S"};
    const QByteArray bytes = storedBytes(declaration, registry);
    EXPECT_EQ(quint8(bytes[0]), 32 + 30);
    // Seven indices up to 6 and eight from 8 to 15 make 15 fields, matching the 15 JSON keys
    // below.
    EXPECT_EQ(storedIndexOrder(bytes, registry), joined({indexRange(0, 6), indexRange(8, 15)}));
    EXPECT_EQ(readBack<DeclarationModel>(bytes, registry), declaration);
    // A value under the reserved index is ignored.
    const QByteArray withSeven = hexBytes("3e 02 07 04 01000000 78 00 04 01000000 44");
    EXPECT_EQ(readBack<DeclarationModel>(withSeven, registry), DeclarationModel{.IMPEXPDCLRNO = "D"});

    const Json json = declaration.toJson();
    EXPECT_EQ(keysOf(json), (std::vector<std::string>{"IMPEXPDCLRNO", "EXPCOMPCD", "R", "TOTITEMCNT", "CUSTOMSCD",
                                                      "IMPCOMPCD", "IMPCOMPNM", "EXPCOMPNM", "PRGSSTATUSFGCD",
                                                      "DCLRTYPECD", "RECVDATE", "TOTALSTATSVAL", "GOODSLOCCD",
                                                      "GOODSLOCNM", "SUBCUSTCD"}));
    EXPECT_EQ(json["TOTALSTATSVAL"].dump(), "1234.5");
    EXPECT_TRUE(declaration.toString().startsWith(QStringLiteral("DeclarationModel(IMPEXPDCLRNO: D-1, EXPCOMPCD: null, R: 1")));
}

TEST_F(PassengerTest, MoveWritesItsOpenListsLast)
{
    const MoveListModel original = move();
    const QByteArray bytes = storedBytes(original, registry);
    EXPECT_EQ(quint8(bytes[0]), 32 + 46);
    // Indices 21 and 25 follow 27, and 8 is not written: 8 + 12 + 5 + 2 = 27 pairs.
    EXPECT_EQ(storedIndexOrder(bytes, registry),
              joined({indexRange(0, 7), indexRange(9, 20), {22, 23, 24, 26, 27, 21, 25}}));
    const MoveListModel back = readBack<MoveListModel>(bytes, registry);
    EXPECT_EQ(back, original) << back;
    EXPECT_EQ(qHash(back), qHash(original));

    // The pairs in ascending order (and a value under the reserved index 8) read the same.
    ValueWriter writer(registry);
    // The lambda copies the type byte and gathers the pairs in a map, which sorts them by index.
    // Its real result is what it puts into the outer writer, so it returns an empty value.
    const auto rebuilt = decodeWith(
        bytes,
        [&](ValueReader& reader) {
            writer.writeByte(reader.readByte());
            const int count = reader.readByte();
            std::map<int, Value> pairs;
            for (int i = 0; i < count; ++i) {
                // The index is read in its own statement because an assignment evaluates its right
                // side first, which would read the value before the index.
                const int index = reader.readByte();
                pairs[index] = reader.readValue();
            }
            // Has to be added before the count is written: the record now has 28 pairs, and a
            // count of 27 would leave the last one unread.
            pairs[8] = Value("reserved");
            writer.writeByte(quint8(pairs.size()));
            for (const auto& [index, value] : pairs) {
                writer.writeByte(quint8(index));
                writer.writeValue(value);
            }
            return Value();
        },
        registry);
    ASSERT_TRUE(rebuilt.ok());
    EXPECT_EQ(readBack<MoveListModel>(writer.bytes(), registry), original);
}

TEST_F(PassengerTest, MoveEqualityAndJson)
{
    MoveListModel reversed = move();
    std::reverse(reversed.moveLines->begin(), reversed.moveLines->end());
    // Lists compare in order, so the same two lines reversed make a different move.
    EXPECT_NE(reversed, move());
    MoveListModel reorderedMap = move();
    (*reorderedMap.moveLines)[0] = ValueMap{{"qty", 2.5}, {"item", "a"}};
    EXPECT_EQ(reorderedMap, move()) << "maps inside the lines compare in any key order";

    const Json json = move().toJson();
    EXPECT_EQ(json.size(), 27u);
    EXPECT_EQ(json["txn_id"].dump(), R"([1,"T-2"])");
    EXPECT_EQ(json["move_type"].dump(), R"({"key":"internal","value":"Дотоод"})");
    // The total keeps its integer kind, hence 1500 and not 1500.0.
    EXPECT_EQ(json["total_amount"].dump(), "1500");
    EXPECT_TRUE(json["origin"].is_null());
    EXPECT_EQ(keysOf(json).back(), "can_delete");
}
