/*
 * Checks a record of sixty fields in its three forms: JSON, stored bytes and debug text. A record
 * with every field set shows that no field gets lost, and the default record shows which values
 * fill the gaps. The two readers follow different rules: JSON replaces absent and null keys with
 * defaults and converts between kinds of number, while the stored form supplies no defaults and
 * wants the exact kind. Expected JSON keys come from the record's own field table, whereas the
 * stored indices are written out by hand, so a changed index shows up as a failure.
 */
#include "foundation/records/system/info_model.h"

#include "system_records_support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zarv;
using namespace zarv::test;
using Json = nlohmann::ordered_json;

namespace {

// Every test gets its own registry holding just the InfoModel adapter. A failed registration in
// SetUp is fatal, so the test body does not run without the adapter.
class InfoModelTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(registerRecordAdapter<InfoModel>(registry).ok()); }
    AdapterRegistry registry;
};

// `ordered_json` keeps keys in the order they were written, so comparing this list checks the
// order of the output as well as its content. Plain `nlohmann::json` would sort the keys and hide
// a wrong order.
QList<QString> keysOf(const Json& object)
{
    QList<QString> keys;
    for (const auto& [key, value] : object.items())
        keys.append(QString::fromStdString(key));
    return keys;
}

/// Every JSON key of the record, in table order.
QList<QString> allJsonKeys()
{
    QList<QString> keys;
    // Walking the field table lets a new field join the expected lists by itself; the fixed count
    // of 60 in the tests then has to be raised with it.
    records::forEachField<InfoModel>([&](const auto& field) { keys.append(QLatin1String(field.jsonKey)); });
    return keys;
}

/// A record with every field set away from its default.
InfoModel everyFieldSet()
{
    // Some values matter for their kind: `posMaxAmount` is a real while its default is an integer,
    // `phone` is a list and `city` a map. A field added to the record needs a value here that
    // differs from its default, or the JSON round trip would still pass if that field were
    // dropped.
    return InfoModel{
        .pk = "pos-1",
        .serial = "S-001",
        .flag = "1",
        .isContractConfirmed = true,
        .isTermConfirmed = true,
        .companyFlag = "2",
        .companyBrc = "BRC9",
        .companyName = "Номин ХХК",
        .companyIsVatPayer = true,
        .companyTaxpayerNo = "5012345",
        .vatRate = 12.5,
        .capitalTaxRate = 1.0,
        .unitPriceHasVat = true,
        .prc = "PRC-7",
        .isCapitalTaxPayer = true,
        .itemPriceTaxType = "inclusive",
        .address = "Улаанбаатар",
        .gps = "47.9,106.9",
        .isVatpsConnected = true,
        .isItemPricesEditable = true,
        .isLoanEnabled = true,
        .isInternalExpenseEnabled = true,
        .lastUploadedDate = "2025-01-02",
        .lastDownloadedDate = "2025-01-03",
        .posLogoPath = "/logo.png",
        .posSmallLogoPath = "/logo-s.png",
        .posActivity = "CAFE",
        .shopName = "Shop",
        .footTextone = "one",
        .footTexttwo = "two",
        .shiftIndex = 4,
        .shiftDate = "2025-03-07",
        .isFreeZone = true,
        .isMostmoneyconfigured = true,
        .qpayConfigured = true,
        .inventoryLocationId = "loc-1",
        .inventoryLocationName = "Main",
        .notes = "Баярлалаа",
        .serviceCode = "SC1",
        .posApi30Enabled = true,
        .branchId = 17,
        .branchName = "Branch",
        .posMaxAmount = 2.5,
        .phone = ValueList{"99112233", "88112233"},
        .email = "a@b.mn",
        .city = ValueMap{{"key", "01"}, {"value", "УБ"}},
        .district = "SBD",
        .doAutoVoidWhenTxnFail = true,
        .passDigipayToken = "pass-token",
        .companyOwnerFirstName = "Бат",
        .companyOwnerLastName = "Дорж",
        .qpayUsername = "qpay-user",
        .qpayPassword = "qpay-secret",
        .qpayInvoiceCode = "INV",
        .serviceCharge = 3.5,
        .companyVatRate = 10.0,
        .isOdooEnabled = true,
        .connectToOdoo = true,
        .moduleType = QStringLiteral("2"),
        .companyId = 7,
    };
}

// The indices have gaps, for example 5, 7, 12 and 62 to 77, so a field's place in this list is not
// its index. Stored bytes are matched to fields by these numbers, so renumbering a field would
// make existing bytes fail or land in the wrong field.
const int kTableIndices[] = {0,  1,  2,  3,  4,  6,  8,  9,  10, 11, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                             23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 36, 37, 38, 39, 40, 41, 43, 44,
                             45, 46, 47, 48, 49, 50, 51, 52, 53, 55, 56, 58, 59, 60, 61, 78, 79, 80, 81, 82};

} // namespace

TEST_F(InfoModelTest, DefaultRecord)
{
    const InfoModel info;
    EXPECT_EQ(info.pk, "");
    EXPECT_EQ(info.flag, "99");
    EXPECT_EQ(info.companyFlag, "99");
    EXPECT_EQ(info.vatRate, 10.0);
    EXPECT_EQ(info.capitalTaxRate, 2.0);
    EXPECT_EQ(info.shiftIndex, 1);
    // The kind is checked apart from the number because this field accepts any kind of value, and
    // an integer is what makes JSON print `5000000` without a decimal point.
    ASSERT_EQ(info.posMaxAmount.kind(), ValueKind::integer);
    EXPECT_EQ(info.posMaxAmount.toInteger(), 5000000);
    EXPECT_EQ(info.companyId, 2);
    EXPECT_EQ(info.serviceCharge, 0.0);
    EXPECT_EQ(info.lastUploadedDate, "2000-01-01");
    EXPECT_EQ(info.lastDownloadedDate, "2000-01-01");
    EXPECT_EQ(info.posApi30Enabled, Value(false));
    EXPECT_EQ(info.isOdooEnabled, false);
    EXPECT_EQ(info.connectToOdoo, false);
    // These open fields start as an empty text value, not as the null value, and therefore still
    // appear in the JSON of a default record.
    for (const Value* open : {&info.branchId, &info.branchName, &info.phone, &info.email, &info.city, &info.district})
        EXPECT_EQ(*open, Value(QString()));
    EXPECT_FALSE(info.isVatpsConnected);
    EXPECT_FALSE(info.isLoanEnabled);
    // From here on the checks are about presence: each of these optionals holds no value at all,
    // which is not the same as an empty text.
    EXPECT_FALSE(info.shiftDate);
    EXPECT_FALSE(info.serviceCode);
    EXPECT_FALSE(info.passDigipayToken);
    EXPECT_FALSE(info.companyOwnerFirstName);
    EXPECT_FALSE(info.companyOwnerLastName);
    EXPECT_FALSE(info.qpayUsername);
    EXPECT_FALSE(info.qpayPassword);
    EXPECT_FALSE(info.qpayInvoiceCode);
    EXPECT_FALSE(info.companyVatRate);
}

TEST_F(InfoModelTest, EmptyAndAllNullObjectsGiveTheDefaultRecord)
{
    Json allNull = Json::object();
    for (const QString& key : allJsonKeys())
        allNull[key.toStdString()] = nullptr;
    // The count guards against a shortened field table, with which the all-null case would prove
    // little.
    ASSERT_EQ(allNull.size(), 60u);

    for (const Json& json : {Json::object(), allNull}) {
        SCOPED_TRACE(json.dump());
        const auto read = InfoModel::fromJson(json);
        ASSERT_TRUE(read.ok()) << read.error().message.toStdString();
        // Null does not clear a field when JSON is read: `company_id` set to null gives the
        // default 2, not an absent id.
        EXPECT_EQ(read.value(), InfoModel{});
        EXPECT_EQ(read.value().toJson(), InfoModel{}.toJson());
    }
}

TEST_F(InfoModelTest, JsonReadingByKind)
{
    // `ok` and `check` have defaults, so an accepted input brings a callback and a refused one
    // ends after `false`.
    struct Case {
        const char* json;
        bool ok = true;
        std::function<void(const InfoModel&)> check = {};
    };
    // Numbers convert between kinds: 12 becomes 12.0, and 3.9 is cut to 3. Text is not parsed, so
    // "2" is refused for an integer, and 1 is refused for a flag. Open fields keep what they get,
    // together with its kind. One value of the wrong kind refuses the whole record, while unknown
    // keys are skipped, among them `is_odoo_enabled`, which therefore cannot override
    // `isOdooEnabled`.
    const Case cases[] = {
        {R"({"vat_rate": 12})", true, [](const InfoModel& i) { EXPECT_EQ(i.vatRate, 12.0); }},
        {R"({"capital_tax_rate": 0})", true, [](const InfoModel& i) { EXPECT_EQ(i.capitalTaxRate, 0.0); }},
        {R"({"shift_index": 3.9})", true, [](const InfoModel& i) { EXPECT_EQ(i.shiftIndex, 3); }},
        {R"({"company_id": 7.0})", true, [](const InfoModel& i) { EXPECT_EQ(i.companyId, 7); }},
        {R"({"service_charge": 5})", true, [](const InfoModel& i) { EXPECT_EQ(i.serviceCharge, 5.0); }},
        {R"({"branch_id": 17})", true,
         [](const InfoModel& i) {
             // Kind and output are both checked, as 17 must turn neither into text nor into 17.0
             // on its way through.
             ASSERT_EQ(i.branchId.kind(), ValueKind::integer);
             EXPECT_EQ(i.toJson()["branch_id"].dump(), "17");
         }},
        {R"({"pos_max_amount": "many"})", true, [](const InfoModel& i) { EXPECT_EQ(i.posMaxAmount, Value("many")); }},
        {R"({"phone": ["1", 2]})", true, [](const InfoModel& i) { EXPECT_EQ(i.phone, Value(ValueList{"1", 2})); }},
        {R"({"isOdooEnabled": true, "is_odoo_enabled": false})", true,
         [](const InfoModel& i) { EXPECT_EQ(i.isOdooEnabled, true); }},
        {R"({"most_money_configured": true, "posapi30_enabled": "yes"})", true,
         [](const InfoModel& i) {
             EXPECT_TRUE(i.isMostmoneyconfigured);
             EXPECT_EQ(i.posApi30Enabled, Value("yes"));
         }},
        {R"({"company_qpay_password": "p", "pass_digipay_token": "t"})", true,
         [](const InfoModel& i) {
             EXPECT_EQ(i.qpayPassword, "p");
             EXPECT_EQ(i.passDigipayToken, "t");
         }},
        {R"({"unknown_key": [1, 2], "pk": "7"})", true, [](const InfoModel& i) { EXPECT_EQ(i.pk, "7"); }},
        {R"({"company_id": "2"})", false},
        {R"({"pk": 5})", false},
        {R"({"vat_rate": "10"})", false},
        {R"({"shift_index": "1"})", false},
        {R"({"is_loan_enabled": 1})", false},
        {R"({"shift_date": 20250307})", false},
        {R"({"isOdooEnabled": "true"})", false},
        {R"([])", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto read = InfoModel::fromJson(Json::parse(c.json));
        ASSERT_EQ(read.ok(), c.ok) << (read.ok() ? std::string() : read.error().message.toStdString());
        // Refused cases carry no callback, so `value()` is not touched on a failed result.
        if (c.check)
            c.check(read.value());
    }
}

TEST_F(InfoModelTest, DefaultRecordWritesAndOmitsTheListedKeys)
{
    // These ten optionals have no default, so a default record has nothing to write for them.
    // Taking them out of the full table leaves 50 expected keys, still in table order.
    const QList<QString> omittedWhenAbsent = {
        "shift_date", "service_code", "pass_digipay_token", "company_owner_first_name", "company_owner_last_name",
        "company_qpay_username", "company_qpay_password", "company_qpay_invoice_code", "company_vat_rate", "module_type"};
    QList<QString> expected = allJsonKeys();
    for (const QString& key : omittedWhenAbsent)
        expected.removeOne(key);

    const Json json = InfoModel{}.toJson();
    EXPECT_EQ(keysOf(json), expected);
    // The printed text tells the kinds apart: a real keeps its `.0` and an integer has none, so a
    // rate printed as `10` would fail here.
    EXPECT_EQ(json["vat_rate"].dump(), "10.0");
    EXPECT_EQ(json["capital_tax_rate"].dump(), "2.0");
    EXPECT_EQ(json["pos_max_amount"].dump(), "5000000");
    EXPECT_EQ(json["company_id"].dump(), "2");
    EXPECT_EQ(json["service_charge"].dump(), "0.0");
    EXPECT_EQ(json["shift_index"].dump(), "1");
    EXPECT_EQ(json["posapi30_enabled"].dump(), "false");
    EXPECT_EQ(json["isOdooEnabled"].dump(), "false");
    EXPECT_EQ(json["connect_to_odoo"].dump(), "false");
    EXPECT_EQ(json["branch_id"].dump(), "\"\"");
    EXPECT_EQ(json["flag"].dump(), "\"99\"");
    EXPECT_EQ(json["last_uploaded_date"].dump(), "\"2000-01-01\"");

    // Every listed key goes once its field is absent, and the others stay whatever they hold.
    InfoModel bare;
    // For an open field the null value is what counts as absent; an empty text would still be
    // written.
    bare.posApi30Enabled = bare.branchId = bare.branchName = bare.posMaxAmount = bare.phone = bare.email = bare.city
        = bare.district = Value();
    bare.serviceCharge = std::nullopt;
    bare.isOdooEnabled = bare.connectToOdoo = std::nullopt;
    bare.companyId = std::nullopt;
    // The 22 are the ten keys a default record lacks anyway and the twelve cleared here: eight
    // open fields, the service charge, two Odoo flags and the company id. That leaves 38.
    EXPECT_EQ(bare.toJson().size(), 60u - 22u);
    EXPECT_FALSE(bare.toJson().contains("pos_max_amount"));
    EXPECT_TRUE(bare.toJson().contains("do_auto_void_when_txn_fail"));
}

TEST_F(InfoModelTest, JsonRoundTripOfEveryField)
{
    const InfoModel info = everyFieldSet();
    const Json json = info.toJson();
    // With every field set nothing may be left out, so the keys must match the whole table in
    // order.
    EXPECT_EQ(keysOf(json), allJsonKeys());
    // Going through text and the parser also tests the Cyrillic strings and the printed numbers,
    // which handing over the object itself would skip.
    const auto back = InfoModel::fromJson(Json::parse(json.dump()));
    ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
    EXPECT_EQ(back.value(), info);
    // Equal records must hash equally, or a lookup in a QHash or QSet could miss one.
    EXPECT_EQ(qHash(back.value()), qHash(info));
}

TEST_F(InfoModelTest, StoredFormHasSixtyPairsInIndexOrder)
{
    const InfoModel info = everyFieldSet();
    const auto bytes = encodeRecord(info, registry);
    ASSERT_TRUE(bytes.ok()) << bytes.error().message.toStdString();
    // The first byte is the tag, 32 + 57 = 89, and the second is the number of pairs.
    EXPECT_EQ(quint8(bytes.value()[0]), 32 + 57);
    EXPECT_EQ(quint8(bytes.value()[1]), 60);

    const StoredBody body = splitRecord(bytes.value(), registry);
    EXPECT_EQ(body.indices(), QList<int>(std::begin(kTableIndices), std::end(kTableIndices)));
    // Index 47 is `posMaxAmount`, set to 2.5, 45 is `branchId`, set to 17, and 33 is `shiftIndex`.
    // The kind is stored along with the value, so an open field comes back as what was put in.
    EXPECT_EQ(body.at(47).kind(), ValueKind::real);
    EXPECT_EQ(body.at(45).kind(), ValueKind::integer);
    EXPECT_EQ(body.at(33).kind(), ValueKind::integer);

    const auto back = decodeRecord<InfoModel>(bytes.value(), registry);
    ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
    EXPECT_EQ(back.value(), info);

    // The default record: absent optionals are written as the null value, still 60 pairs.
    const auto defaults = encodeRecord(InfoModel{}, registry);
    ASSERT_TRUE(defaults.ok());
    const StoredBody defaultBody = splitRecord(defaults.value(), registry);
    EXPECT_EQ(defaultBody.pairs.size(), 60);
    // Index 34 is `shiftDate`. Its pair stays in the body with a null in it, whereas JSON drops
    // the key.
    EXPECT_TRUE(defaultBody.at(34).isNull());
    // The same index held a real above and holds an integer now, as the field has no fixed kind of
    // its own.
    EXPECT_EQ(defaultBody.at(47), Value(5000000));
    const auto defaultBack = decodeRecord<InfoModel>(defaults.value(), registry);
    ASSERT_TRUE(defaultBack.ok());
    EXPECT_EQ(defaultBack.value(), InfoModel{});
}

TEST_F(InfoModelTest, StoredReadingHasNoDefaults)
{
    const auto bytes = encodeRecord(InfoModel{}, registry);
    ASSERT_TRUE(bytes.ok());
    const StoredBody body = splitRecord(bytes.value(), registry);

    struct Case {
        const char* name;
        StoredBody body;
        bool ok;
        std::function<void(const InfoModel&)> check = {};
    };
    // A missing plain field fails the read, while a missing optional or open field reads as no
    // value even where a new record has a default: without index 47 the amount is null, not
    // 5000000. Kinds of number must match, so the integer 10 is refused for `vatRate` although
    // JSON accepts it. Indices outside the table, such as 5 and 200, are ignored, so bytes with
    // additional pairs can still be read.
    const Case cases[] = {
        {"missing index 0", body.without(0), false},
        {"missing vatRate", body.without(13), false},
        {"missing shiftIndex", body.without(33), false},
        {"missing a flag", body.without(3), false},
        {"a flag where the real is", body.with(13, Value(true)), false},
        {"an integer where the real is", body.with(13, Value(10)), false},
        {"a real where the integer is", body.with(33, Value(1.0)), false},
        {"missing isOdooEnabled", body.without(79), true,
         [](const InfoModel& i) { EXPECT_FALSE(i.isOdooEnabled.has_value()); }},
        {"missing posMaxAmount", body.without(47), true, [](const InfoModel& i) { EXPECT_TRUE(i.posMaxAmount.isNull()); }},
        {"missing companyId and serviceCharge", body.without(81).without(61), true,
         [](const InfoModel& i) {
             // A new record has 2 and 0.0 in these fields, and neither default may slip in when
             // the pair is missing.
             EXPECT_FALSE(i.companyId);
             EXPECT_FALSE(i.serviceCharge);
         }},
        {"unknown indices", body.with(5, Value("x")).with(200, Value(ValueList{1, 2})), true,
         [](const InfoModel& i) { EXPECT_EQ(i, InfoModel{}); }},
        {"any kind in an open field", body.with(45, Value(ValueMap{{"a", 1}})), true,
         [](const InfoModel& i) { EXPECT_EQ(i.branchId, Value(ValueMap{{"a", 1}})); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The changed body is turned into bytes again, so each case passes through the same
        // decoding as a stored record.
        const auto read = decodeRecord<InfoModel>(joinRecord(c.body, registry), registry);
        ASSERT_EQ(read.ok(), c.ok) << (read.ok() ? std::string() : read.error().message.toStdString());
        if (c.check)
            c.check(read.value());
    }
}

TEST_F(InfoModelTest, DebugTextNamesEveryFieldAndMasksTheCredentials)
{
    const QString defaults = InfoModel{}.toString();
    // An empty text prints as nothing after the colon and an absent value as `null`, so the two
    // states can be told apart in the output.
    EXPECT_TRUE(defaults.startsWith("InfoModel(pk: , serial: , flag: 99, isContractConfirmed: false"))
        << defaults.toStdString();
    EXPECT_TRUE(defaults.endsWith(", connectToOdoo: false, moduleType: null, companyId: 2)")) << defaults.toStdString();
    EXPECT_TRUE(defaults.contains(", vatRate: 10.0, capitalTaxRate: 2.0, "));
    EXPECT_TRUE(defaults.contains(", shiftDate: null, "));
    EXPECT_TRUE(defaults.contains(", posMaxAmount: 5000000, "));

    const QString text = everyFieldSet().toString();
    // Searching for the raw values catches a credential printed under any field name. The masks
    // are checked separately, so leaving the two fields out of the text would not pass either.
    EXPECT_FALSE(text.contains("qpay-secret"));
    EXPECT_FALSE(text.contains("pass-token"));
    EXPECT_TRUE(text.contains(", passDigipayToken: ***, "));
    EXPECT_TRUE(text.contains(", qpayPassword: ***, "));
    // The mask is tied to the credentials themselves; the user name beside them stays readable.
    EXPECT_TRUE(text.contains(", qpayUsername: qpay-user, "));
    EXPECT_TRUE(text.contains(", city: {key: 01, value: УБ}, "));
}
