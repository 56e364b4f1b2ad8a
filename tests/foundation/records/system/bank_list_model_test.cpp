/*
 * Checks three bank-related records against both of their outside forms, JSON and the stored
 * bytes. Each test reads a record from JSON, checks what it writes and prints, then encodes it
 * with the fixture's registry and decodes it again, also from bytes with fields left out or added.
 * The records differ in their rules: a bank account compares by content, while a listed bank and a
 * terminal health check equal only themselves, so their round trips are compared through JSON.
 */
#include "foundation/records/system/bank_list_model.h"
#include "foundation/records/system/epos_health_check_response.h"

#include "system_records_support.h"

using namespace zarv;
using namespace zarv::test;
using Json = nlohmann::ordered_json;

namespace {

using BankRecordsTest = SystemRecordsTest;

} // namespace

TEST_F(BankRecordsTest, BankAccounts)
{
    const auto read = BankAccModel::fromJson(Json::parse(
        R"({"pk":"b1","bank_name":"Хаан банк","account_number":"5000123","is_most_money_connected":true})"));
    ASSERT_TRUE(read.ok());
    const BankAccModel account = read.value();
    EXPECT_EQ(account.isMostConnected, true);
    // Members that were never set are still written, as null, so the output has seven keys
    // although only four were read.
    EXPECT_EQ(account.toJson().dump(), R"({"pk":"b1","flag":null,"bank_name":"Хаан банк","account_number":"5000123",)"
                                       R"("account_owner":null,"description":null,"is_most_money_connected":true})");
    EXPECT_EQ(account.toString(), "BankAccModel(pk: b1, flag: null, bankName: Хаан банк, accountNumber: 5000123, "
                                  "accountOwner: null, description: null, isMostConnected: true)");
    // A flag must be a JSON boolean; the number 1 is not taken as true.
    EXPECT_FALSE(BankAccModel::fromJson(Json::parse(R"({"is_most_money_connected":1})")).ok());

    const auto bytes = encodeRecord(account, registry);
    ASSERT_TRUE(bytes.ok());
    const StoredBody body = splitRecord(bytes.value(), registry);
    // The first stored byte is 32 plus the record's type number. Here that is 64, the 40 in hex
    // that opens the bytes decoded below.
    EXPECT_EQ(body.tag, 32 + 32);
    EXPECT_EQ(body.indices(), (QList<int>{0, 1, 2, 3, 4, 5, 6}));
    const auto back = decodeRecord<BankAccModel>(bytes.value(), registry);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value(), account);
    EXPECT_EQ(back.value().isMostConnected, true);
    // One field only: tag 40, count 01, then index 0 with kind 04 (text), length 2 in
    // little-endian order and the bytes 62 31, "b1". Fields that are not in the bytes come back
    // absent.
    const auto partial = decodeRecord<BankAccModel>(hex("40 01  00 04 02000000 6231"), registry);
    ASSERT_TRUE(partial.ok());
    EXPECT_EQ(partial.value(), BankAccModel{.pk = "b1"});
}

TEST_F(BankRecordsTest, BankList)
{
    // has_pos is not a known key and disappears on writing. The two flags are missing from the
    // input yet are written as false, because they have a default instead of an absent state.
    const auto read = BankListModel::fromJson(Json::parse(R"({"name":"Голомт","mb_bank_no":"15","has_pos":true})"));
    ASSERT_TRUE(read.ok());
    BankListModel bank = read.value();
    EXPECT_FALSE(bank.isSelected);
    EXPECT_FALSE(bank.IsDeviceConnected);
    EXPECT_EQ(bank.toJson().dump(), R"({"name":"Голомт","mb_bank_no":"15","is_selected":false,"is_device_connected":false})");
    // In JSON an explicit null counts the same as a missing key and gives false. The stored form
    // is stricter, as the cases below show.
    const auto nulls = BankListModel::fromJson(Json::parse(R"({"is_selected":null,"is_device_connected":null})"));
    ASSERT_TRUE(nulls.ok());
    EXPECT_FALSE(nulls.value().isSelected);
    EXPECT_FALSE(BankListModel::fromJson(Json::parse(R"({"is_selected":1})")).ok());

    bank.isSelected = true;
    bank.IsDeviceConnected = true;
    const auto bytes = encodeRecord(bank, registry);
    ASSERT_TRUE(bytes.ok());
    // Tag 51 is 81 in decimal, or 32 + 49. Four fields follow, numbered from 1: the name has
    // length 0c, 12 bytes for six Cyrillic letters of two bytes each; the bank number is 31 35,
    // "15"; both flags have kind 03 and value 01. Passing this through hex and hexOf removes the
    // spacing before the comparison.
    const std::string expected = "51 04  01 04 0c000000 d093d0bed0bbd0bed0bcd182  02 04 02000000 3135  03 03 01  04 03 01";
    EXPECT_EQ(hexOf(bytes.value()), hexOf(hex(expected.c_str())));
    const auto back = decodeRecord<BankListModel>(bytes.value(), registry);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value().toJson(), bank.toJson());
    EXPECT_NE(back.value(), bank) << "a bank equals only itself";
    EXPECT_EQ(bank, bank);

    struct Case {
        const char* name;
        const char* bytes;
        bool ok;
    };
    // Both flags must be present and not null in stored bytes, whereas name and bank number may be
    // null (kind 00). In the last row the unknown index 0 holds the one-letter text 78; it has to
    // be read and dropped for the fields after it to line up.
    const Case cases[] = {
        {"only indices 1 and 2", "51 02  01 00  02 04 02000000 3135", false},
        {"no index 4", "51 03  01 00  02 00  03 03 01", false},
        {"an absent flag", "51 04  01 00  02 00  03 00  04 03 00", false},
        {"an index 0 is ignored", "51 05  00 04 01000000 78  01 00  02 00  03 03 00  04 03 01", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeRecord<BankListModel>(hex(c.bytes), registry).ok(), c.ok);
    }
    // Member names are printed as they are declared, so IsDeviceConnected keeps its capital
    // letter.
    EXPECT_EQ(bank.toString(), "BankListModel(name: Голомт, mbBankNo: 15, isSelected: true, IsDeviceConnected: true)");
}

TEST_F(BankRecordsTest, CardTerminalHealthCheck)
{
    const auto empty = EposHealthCheckResponse::fromRawJson(QByteArray("{}"));
    ASSERT_TRUE(empty.ok());
    const Json written = empty.value().toJson();
    // Fixes the number of keys before the loop, which would otherwise pass without checking
    // anything if the object were empty.
    ASSERT_EQ(written.size(), 13u);
    for (const auto& [key, value] : written.items())
        EXPECT_TRUE(value.is_null()) << key;
    EXPECT_EQ(written.dump(), R"({"merchant_name":null,"merchant_id":null,"terminal_id":null,"sdk_version":null,)"
                              R"("epos_version":null,"refNo":null,"card_no":null,"trace_no":null,"batch_no":null,)"
                              R"("dbRef_no":null,"amount":null,"auth_code":null,"json_ret":null})");
    EXPECT_FALSE(empty.value().hasTerminal());

    // Bad input of each sort gives a failed result: a list instead of an object, a number or a
    // flag where a text is expected, and bytes that are not JSON.
    for (const char* text : {"[]", R"({"amount": 1000})", "not json", R"({"refNo": true})"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(EposHealthCheckResponse::fromRawJson(QByteArray(text)).ok());
    }

    // Every value is a text, including the amount and json_ret, whose "{}" is kept as it stands
    // and not parsed.
    const auto answer = EposHealthCheckResponse::fromRawJson(QByteArray(
        R"({"merchant_name":"Номин","merchant_id":"M-9","terminal_id":"T-100","sdk_version":"1.2","epos_version":"3.4",)"
        R"("refNo":"R1","card_no":"4111111111111111","dbRef_no":"D1","amount":"1000.00","json_ret":"{}"})"));
    ASSERT_TRUE(answer.ok()) << answer.error().message.toStdString();
    const EposHealthCheckResponse check = answer.value();
    EXPECT_TRUE(check.hasTerminal());
    EXPECT_EQ(check.refNo, "R1");
    EXPECT_EQ(check.dbRefNo, "D1");
    EXPECT_EQ(check.amount, "1000.00");
    // Even a direct copy is unequal to its source, because equality looks at the object and not at
    // its content.
    EXPECT_NE(check, EposHealthCheckResponse(check)) << "a health check equals only itself";

    const QString text = check.toString();
    EXPECT_TRUE(text.startsWith("EposHealthCheckResponse(merchantName: Номин, merchantId: M-9, terminalId: T-100, "))
        << text.toStdString();
    // The card number is masked in the text form, while the absent trace number next to it prints
    // as null.
    EXPECT_TRUE(text.contains(", refNo: R1, cardNo: ***, traceNo: null, "));
    EXPECT_FALSE(text.contains("4111"));

    const auto bytes = encodeRecord(check, registry);
    ASSERT_TRUE(bytes.ok());
    const StoredBody body = splitRecord(bytes.value(), registry);
    EXPECT_EQ(body.tag, 32 + 58);
    // Absent members such as traceNo are stored too, so all thirteen indices are present.
    EXPECT_EQ(body.indices(), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    const auto back = decodeRecord<EposHealthCheckResponse>(bytes.value(), registry);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value().toJson(), check.toJson());
    // Index 9 is dbRefNo. Taking it out of the body leaves that member absent, while the others,
    // such as terminalId, still read.
    const auto withoutDbRef = decodeRecord<EposHealthCheckResponse>(joinRecord(body.without(9), registry), registry);
    ASSERT_TRUE(withoutDbRef.ok());
    EXPECT_FALSE(withoutDbRef.value().dbRefNo);
    EXPECT_EQ(withoutDbRef.value().terminalId, "T-100");
}
