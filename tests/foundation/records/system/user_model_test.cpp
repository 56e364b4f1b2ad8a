/*
 * Checks how a user record is read from JSON, written back, stored as bytes and printed, and where
 * it lets the user work. The list of assigned terminals is read leniently, while a wrong type in
 * the other fields tried here makes the whole read fail. The stored-form test sends one fully
 * filled user through JSON and bytes and expects an equal record back. That path needs the
 * fixture's registry, which knows both the user record and the key-value record nested in its
 * status.
 */
#include "foundation/records/system/user_model.h"

#include "system_records_support.h"

#include <gtest/gtest.h>

using namespace zarv;
using namespace zarv::test;
using Json = nlohmann::ordered_json;

namespace {

class UserModelTest : public ::testing::Test {
protected:
    // Both adapters are needed: a user's status is itself a stored record, so encoding a user with
    // a status also goes through the KeyValuePair adapter. GoogleTest builds a new fixture for
    // each test, so no registration carries over.
    void SetUp() override
    {
        ASSERT_TRUE(registerRecordAdapter<KeyValuePair>(registry).ok());
        ASSERT_TRUE(registerRecordAdapter<UserModel>(registry).ok());
    }
    AdapterRegistry registry;
};

// Every field is set, so a field lost in a round trip shows up as an inequality. The empty notes
// must come back as an empty text and not as unset.
const UserModel kCashier{
    .pk = "u-1",
    .flag = "1",
    .userLevel = "cashier",
    .status = KeyValuePair{.key = "active", .value = "Идэвхтэй"},
    .name = "Бат",
    .code = "1001",
    .pin = "7c4a8d09ca3762af61e59520943dc26494f8941b",
    .permission = "all",
    .employeeId = "E-7",
    .posType = "desktop",
    .regNo = "УБ90010101",
    .lastName = "Дорж",
    .phone = "99112233",
    .notes = "",
    .assignedPosTerminalIds = QList<QString>{"12", "A7"},
};

} // namespace

// Pins the three outcomes of reading the list: the ids as texts, an empty list for a value of the
// wrong shape, and no list for null or a missing key.
TEST_F(UserModelTest, AssignedTerminalsAreReadLeniently)
{
    struct Case {
        const char* value;
        std::optional<QList<QString>> expected;
    };
    // A JSON text is parsed a second time, so the text holding [12,"A7"] gives the same two ids as
    // the plain list. The text "5" also parses, but to a number and not a list, so it ends as an
    // empty list. Inside a list, items that are not texts become their JSON text: 1.5 gives "1.5"
    // and null gives "null".
    const Case cases[] = {
        {R"([12, "A7"])", QList<QString>{"12", "A7"}},
        {R"("[12,\"A7\"]")", QList<QString>{"12", "A7"}},
        {R"([1.5, null, true, "x"])", QList<QString>{"1.5", "null", "true", "x"}},
        {R"([])", QList<QString>{}},
        {R"("[]")", QList<QString>{}},
        {R"("")", QList<QString>{}},
        {R"("5")", QList<QString>{}},
        {R"("not json")", QList<QString>{}},
        {R"("{\"a\": [1]}")", QList<QString>{}},
        {R"({})", QList<QString>{}},
        {R"({"ids": [1]})", QList<QString>{}},
        {R"(true)", QList<QString>{}},
        {R"(7)", QList<QString>{}},
        {R"(null)", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(UserModel::assignedPosTerminalIdsFromJson(Json::parse(c.value)), c.expected);

        // Runs the same value through the whole record. The case 7 becomes
        // {"assigned_pos_terminal_ids": 7}, which must still read without an error.
        const auto user = UserModel::fromJson(Json::parse(std::string(R"({"assigned_pos_terminal_ids": )") + c.value + "}"));
        ASSERT_TRUE(user.ok()) << user.error().message.toStdString();
        EXPECT_EQ(user.value().assignedPosTerminalIds, c.expected);
        // The first half of the condition skips the null case, where there is no list to look
        // into. An empty list restricts nothing, so such a user is allowed at any terminal.
        if (c.expected && c.expected->isEmpty()) {
            EXPECT_TRUE(user.value().isAllowedAtPos("p1", "PRC1"));
        }
    }

    // A missing key behaves like null. Unset is written as null and an empty list as [], so the
    // two states stay distinct in JSON.
    const auto missing = UserModel::fromJson(Json::parse(R"({"pk": "1"})"));
    ASSERT_TRUE(missing.ok());
    EXPECT_FALSE(missing.value().assignedPosTerminalIds);
    EXPECT_TRUE(missing.value().toJson()["assigned_pos_terminal_ids"].is_null());
    EXPECT_EQ(UserModel{.assignedPosTerminalIds = QList<QString>{}}.toJson()["assigned_pos_terminal_ids"].dump(), "[]");
}

// A wrong type in one of these fields fails the whole read and is not converted, unlike the items
// of the terminal list.
TEST_F(UserModelTest, OtherFieldsAreStrict)
{
    // The status cases cover both levels: a text where an object belongs, and an object whose own
    // key has the wrong type. The last case is a reply that is no object at all.
    const char* failing[] = {
        R"({"pk": 1})",
        R"({"pin": null, "code": 1001})",
        R"({"status": "active"})",
        R"({"status": {"key": 1}})",
        R"({"user_level": ["cashier"]})",
        R"("user")",
    };
    for (const char* json : failing) {
        SCOPED_TRACE(json);
        EXPECT_FALSE(UserModel::fromJson(Json::parse(json)).ok());
    }
    // Null leaves a field unset and an unknown key is ignored. Comparing with a user that has only
    // its code set proves that nothing else was filled in.
    const auto read = UserModel::fromJson(Json::parse(R"({"status": null, "code": "1", "unknown": 3})"));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value(), (UserModel{.code = "1"}));
}

TEST_F(UserModelTest, WhereTheUserMayWork)
{
    using Ids = std::optional<QList<QString>>;
    struct Case {
        const char* name;
        Ids ids;
        std::optional<QString> pk;
        std::optional<QString> prc;
        bool allowed;
    };
    // An entry may match either the terminal's pk or its registration code: with the list p2, PRC1
    // the pk p1 fails but PRC1 matches. Once the list has entries, missing POS information means
    // no match and so no access. Without entries the POS information does not matter.
    const Case cases[] = {
        {"no list", std::nullopt, "p1", "PRC1", true},
        {"no list, no POS information", std::nullopt, std::nullopt, std::nullopt, true},
        {"empty list", QList<QString>{}, std::nullopt, std::nullopt, true},
        {"this terminal's pk", QList<QString>{"p0", "p1"}, "p1", "PRC1", true},
        {"another terminal only", QList<QString>{"p2"}, "p1", "PRC1", false},
        {"another pk but this registration code", QList<QString>{"p2", "PRC1"}, "p1", "PRC1", true},
        {"a list and no POS information", QList<QString>{"p1"}, std::nullopt, std::nullopt, false},
        {"exact text equality", QList<QString>{"P1"}, "p1", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ((UserModel{.assignedPosTerminalIds = c.ids}.isAllowedAtPos(c.pk, c.prc)), c.allowed);
    }
}

TEST_F(UserModelTest, CashierLevel)
{
    // The level is compared as exact text, so a capital letter is enough to miss. An unset level
    // is not a cashier either.
    EXPECT_TRUE(UserModel{.userLevel = "cashier"}.isCashier());
    EXPECT_FALSE(UserModel{.userLevel = "Cashier"}.isCashier());
    EXPECT_FALSE(UserModel{.userLevel = "manager"}.isCashier());
    EXPECT_FALSE(UserModel{}.isCashier());
}

TEST_F(UserModelTest, JsonStoredFormAndDebugText)
{
    // The ordered JSON type keeps insertion order, so this comparison pins the order of the keys
    // as well as their values.
    EXPECT_EQ(kCashier.toJson().dump(),
              R"({"pk":"u-1","flag":"1","user_level":"cashier","status":{"key":"active","value":"Идэвхтэй"},)"
              R"("name":"Бат","code":"1001","pin":"7c4a8d09ca3762af61e59520943dc26494f8941b","permission":"all",)"
              R"("employee_id":"E-7","pos_type":"desktop","reg_no":"УБ90010101","last_name":"Дорж",)"
              R"("phone":"99112233","notes":"","assigned_pos_terminal_ids":["12","A7"]})");
    // Unset fields still get their key, so an empty user has the same 15 keys as a full one.
    EXPECT_EQ(UserModel{}.toJson().size(), 15u);
    const auto fromJson = UserModel::fromJson(kCashier.toJson());
    ASSERT_TRUE(fromJson.ok());
    EXPECT_EQ(fromJson.value(), kCashier);

    const auto bytes = encodeRecord(kCashier, registry);
    ASSERT_TRUE(bytes.ok()) << bytes.error().message.toStdString();
    const StoredBody body = splitRecord(bytes.value(), registry);
    // The tag is the type id plus 32, so id 26 is stored as 58. The byte after it holds the number
    // of fields.
    EXPECT_EQ(body.tag, 32 + 26);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(body.indices(), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
    EXPECT_EQ(quint8(bytes.value()[1]), 15);
    EXPECT_NE(body.at(3).recordIf<KeyValuePair>(), nullptr);
    EXPECT_EQ(body.at(14).listKind(), ListKind::text);

    const auto back = decodeRecord<UserModel>(bytes.value(), registry);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value(), kCashier);
    // Equal records must hash equally, or hashed containers would miss them. The next check shows
    // that the order of the terminal ids counts in equality.
    EXPECT_EQ(qHash(back.value()), qHash(kCashier));
    EXPECT_NE(back.value(), copyWith(kCashier, with(&UserModel::assignedPosTerminalIds, QList<QString>{"A7", "12"})));

    // A body lacking the indices of the list (14) and the status (3) still decodes, with both
    // fields unset. Index numbers must therefore keep their meaning, since they alone tie stored
    // values to fields.
    const auto older = decodeRecord<UserModel>(joinRecord(body.without(14).without(3), registry), registry);
    ASSERT_TRUE(older.ok());
    EXPECT_FALSE(older.value().assignedPosTerminalIds);
    EXPECT_FALSE(older.value().status);
    // Index 5 is the code. An integer there is refused, so the stored form is as strict about this
    // field as the JSON form.
    EXPECT_FALSE(decodeRecord<UserModel>(joinRecord(body.with(5, Value(1001)), registry), registry).ok());

    const QString text = kCashier.toString();
    EXPECT_TRUE(text.startsWith("UserModel(pk: u-1, flag: 1, userLevel: cashier, status: KeyValuePair(key: active, "))
        << text.toStdString();
    // The debug text masks the pin. An unset pin prints the same mask, so the text does not even
    // tell whether there is one.
    EXPECT_TRUE(text.contains(", code: 1001, pin: ***, permission: all, "));
    EXPECT_FALSE(text.contains("7c4a8d09"));
    EXPECT_TRUE(text.endsWith(", assignedPosTerminalIds: [12, A7])"));
    EXPECT_TRUE(UserModel{}.toString().contains("pin: ***"));
}
