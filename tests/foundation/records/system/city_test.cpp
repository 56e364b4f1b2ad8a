/*
 * Covers three kinds of reference data: broadcast messages, cities, and the list replies that hold
 * cities or districts. Tables of JSON input show which shapes read and which fail, and the literal
 * records after them fix the written keys, the text form and equality. Cities also go through the
 * stored form by way of the fixture's registry. Messages leave absent members out of their JSON,
 * while cities and districts write them as null.
 */
#include "foundation/records/system/broadcast_message_model.h"
#include "foundation/records/system/city.h"

#include "system_records_support.h"

using namespace zarv;
using namespace zarv::test;
using Json = nlohmann::ordered_json;

namespace {

using ReferenceRecordsTest = SystemRecordsTest;

} // namespace

TEST_F(ReferenceRecordsTest, BroadcastMessages)
{
    struct Case {
        const char* json;
        const char* written; // nullptr: the reading fails
    };
    // Unknown keys are dropped, and a null level is treated as absent and not written. The expiry
    // date is plain text: "not a date" reads and comes back unchanged, but the number 20251231 is
    // refused because it is not a text.
    const Case cases[] = {
        {R"({"pk":"1","text":"Шинэчлэл гарлаа"})", R"({"pk":"1","text":"Шинэчлэл гарлаа"})"},
        {R"({"pk":"1","text":"t","flag":"f","level":"info","expire_date":"2025-12-31","extra":1})",
         R"({"pk":"1","text":"t","flag":"f","level":"info","expire_date":"2025-12-31"})"},
        {R"({"expire_date":"not a date","level":null})", R"({"expire_date":"not a date"})"},
        {R"({})", R"({})"},
        {R"({"pk":"1","level":3})", nullptr},
        {R"({"text":true})", nullptr},
        {R"({"expire_date":20251231})", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto message = BroadcastMessageModel::fromJson(Json::parse(c.json));
        ASSERT_EQ(message.ok(), c.written != nullptr);
        if (c.written) {
            EXPECT_EQ(message.value().toJson().dump(), c.written);
        }
    }
    const BroadcastMessageModel message{.pk = "1", .text = "t", .expireDate = "2025-12-31"};
    EXPECT_EQ(message.toString(), "BroadcastMessageModel(pk: 1, text: t, flag: null, level: null, expireDate: 2025-12-31)");
    EXPECT_EQ(message, (BroadcastMessageModel{.pk = "1", .text = "t", .expireDate = "2025-12-31"}));
    // Records that compare equal must also hash equally, or QHash and QSet could not find them
    // again.
    EXPECT_EQ(qHash(message), qHash(BroadcastMessageModel{.pk = "1", .text = "t", .expireDate = "2025-12-31"}));
    EXPECT_NE(message, (BroadcastMessageModel{.pk = "1", .text = "t"}));
}

TEST_F(ReferenceRecordsTest, Cities)
{
    const City ulaanbaatar{.pk = "11", .className = "city", .uuid = "u-11", .name = "Улаанбаатар", .code = "UB",
                           .taxCode = "01"};
    EXPECT_EQ(ulaanbaatar.toJson().dump(), R"({"pk":"11","class_name":"city","uuid":"u-11","name":"Улаанбаатар",)"
                                           R"("code":"UB","tax_code":"01"})");
    // Five members are absent here and still appear, so a written city has six keys however little
    // is set.
    EXPECT_EQ(City{.pk = "1"}.toJson().dump(),
              R"({"pk":"1","class_name":null,"uuid":null,"name":null,"code":null,"tax_code":null})");
    EXPECT_EQ(ulaanbaatar.toString(),
              "City(pk: 11, className: city, uuid: u-11, name: Улаанбаатар, code: UB, taxCode: 01)");
    EXPECT_FALSE(City::fromJson(Json::parse(R"({"pk": 11})")).ok());

    const auto bytes = encodeRecord(ulaanbaatar, registry);
    ASSERT_TRUE(bytes.ok());
    const StoredBody body = splitRecord(bytes.value(), registry);
    // 32 plus type number 62 gives 94 as the tag byte.
    EXPECT_EQ(body.tag, 32 + 62);
    EXPECT_EQ(body.indices(), (QList<int>{0, 1, 2, 3, 4, 5}));
    const auto back = decodeRecord<City>(bytes.value(), registry);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value(), ulaanbaatar);

    // A city stored before the tax code existed reads it as absent.
    const auto older = decodeRecord<City>(joinRecord(body.without(5), registry), registry);
    ASSERT_TRUE(older.ok());
    // Passing std::nullopt clears the tax code in the copy, which is different from leaving the
    // member out of copyWith and so keeping "01". Comparing whole records also shows that the
    // other five fields survived.
    EXPECT_EQ(older.value(), copyWith(ulaanbaatar, with(&City::taxCode, std::nullopt)));
}

TEST_F(ReferenceRecordsTest, ListRepliesReadListAndWriteData)
{
    struct Case {
        const char* json;
        qsizetype cities; // -1: the reading fails
    };
    // A reply is read from "list" alone: in the third row the city under "data" is ignored and the
    // result is empty. A missing or null list counts as empty. One bad element fails the whole
    // reply instead of being skipped, and so does a list that is an object.
    const Case cases[] = {
        {R"({"list": []})", 0},
        {R"({})", 0},
        {R"({"list": null, "data": [{"pk": "1"}]})", 0},
        {R"({"list": [{"pk": "1", "name": "Дархан"}, {"pk": "2"}]})", 2},
        {R"({"list": [{"pk": "1"}, "Дархан"]})", -1},
        {R"({"list": [{"pk": 1}]})", -1},
        {R"({"list": {"pk": "1"}})", -1},
        {R"([])", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto reply = CityResponse::fromJson(Json::parse(c.json));
        ASSERT_EQ(reply.ok(), c.cities >= 0);
        if (reply.ok()) {
            // A failed reading has no list to measure, which is why this runs only for good
            // replies; -1 in the table marks the others.
            EXPECT_EQ(reply.value().list.size(), c.cities);
        }
    }

    const CityResponse two{.list = {City{.pk = "1", .name = "Дархан"}, City{.pk = "2"}}};
    // Writing uses "data" where reading uses "list", so a written reply does not read back:
    // fromJson would find no list and return an empty one.
    const Json written = two.toJson();
    ASSERT_EQ(written.size(), 1u);
    ASSERT_TRUE(written.contains("data"));
    ASSERT_EQ(written["data"].size(), 2u);
    EXPECT_EQ(written["data"][0].size(), 6u);
    // The second city has only its pk, yet the nested object still gets all six keys.
    EXPECT_EQ(written["data"][1].size(), 6u);
    EXPECT_EQ(written["data"][0]["name"], "Дархан");

    // The second district has no value and carries an unknown key; the first is left absent and
    // the other ignored, so it equals a district with just a key and is written with a null value.
    const auto districts = DistrictResponse::fromJson(
        Json::parse(R"({"list": [{"key": "01", "value": "Сүхбаатар"}, {"key": "02", "extra": 1}]})"));
    ASSERT_TRUE(districts.ok());
    EXPECT_EQ(districts.value().list,
              (QList<District>{District{.key = "01", .value = "Сүхбаатар"}, District{.key = "02"}}));
    EXPECT_EQ(districts.value().toJson().dump(),
              R"({"data":[{"key":"01","value":"Сүхбаатар"},{"key":"02","value":null}]})");
    // District keys must be texts too, so the number 1 fails the reply just as a numeric pk does
    // for cities.
    EXPECT_FALSE(DistrictResponse::fromJson(Json::parse(R"({"list": [{"key": 1}]})")).ok());
    EXPECT_EQ(District{.key = "1"}.toString(), "District(key: 1, value: null)");
}
