/*
 * Checks the payment settings record: its JSON, its stored bytes, and what is derived from it,
 * namely whether a card terminal is set and which pass mode applies. A record with every field
 * filled serves as the common base, and the tests copy it with a field or two changed and compare
 * the rest against it. The two forms treat absence differently, since JSON leaves the key out
 * while the bytes keep a pair holding null. The request that links a terminal is checked together
 * with the debug texts.
 */
#include "foundation/records/system/payment_config_model.h"

#include "system_records_support.h"

using namespace zarv;
using namespace zarv::test;

namespace {

using PaymentConfigTest = SystemRecordsTest;

// `isD135` and `shouldPrintDocument` are set to false, a value that must not be confused with an
// absent one. `passValue` and `passMpmType` agree with each other, MPM_1 with 1.
const PaymentConfigModel kFull{
    .terminal = TerminalModel{.terminal_id = "T-100", .trc = "TRC"},
    .ipposTerminal = TerminalModel{.terminal_id = "7", .trc = "8080"},
    .isD135 = false,
    .haveCardReader = true,
    .hebValue = true,
    .passValue = "MPM_1",
    .passMpmType = 1,
    .usePass = true,
    .pinPadConnection = "usb",
    .isFileUploaded = true,
    .deviceName = "Reader",
    .bluetoothDevice = "AA:BB",
    .shouldPrintDocument = false,
    .printCustomerCopy = true,
};

} // namespace

TEST_F(PaymentConfigTest, JsonHoldsOnlyTheFieldsWithAValue)
{
    struct Case {
        const char* name;
        PaymentConfigModel config;
        const char* json;
    };
    // The key for `isFileUploaded` is `isFileUpload`, so the member name does not find it in the
    // JSON. Absent fields are left out at both levels: a terminal without `trc` writes one key,
    // and a terminal that is set but empty writes `{}` rather than vanishing.
    const Case cases[] = {
        {"nothing stored", PaymentConfigModel{}, "{}"},
        {"only usePass", PaymentConfigModel{.usePass = true}, R"({"usePass":true})"},
        {"a false flag is a value", PaymentConfigModel{.hebValue = false}, R"({"hebValue":false})"},
        {"isFileUploaded", PaymentConfigModel{.isFileUploaded = true}, R"({"isFileUpload":true})"},
        {"a terminal without trc", PaymentConfigModel{.terminal = TerminalModel{.terminal_id = "T1"}},
         R"({"terminal":{"terminal_id":"T1"}})"},
        {"an empty terminal", PaymentConfigModel{.ipposTerminal = TerminalModel{}}, R"({"ipposTerminal":{}})"},
        {"every field", kFull,
         R"({"terminal":{"terminal_id":"T-100","trc":"TRC"},"ipposTerminal":{"terminal_id":"7","trc":"8080"},)"
         R"("isD135":false,"haveCardReader":true,"hebValue":true,"passValue":"MPM_1","passMpmType":1,)"
         R"("usePass":true,"pinPadConnection":"usb","isFileUpload":true,"deviceName":"Reader",)"
         R"("bluetoothDevice":"AA:BB","shouldPrintDocument":false,"printCustomerCopy":true})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.config.toJson().dump(), c.json);
    }
}

TEST_F(PaymentConfigTest, StoredForm)
{
    // The empty record goes through the same checks: it too must write 14 pairs and come back
    // equal, with its absent fields still absent.
    for (const PaymentConfigModel& config : {kFull, PaymentConfigModel{}}) {
        SCOPED_TRACE(config.toString().toStdString());
        const auto bytes = encodeRecord(config, registry);
        ASSERT_TRUE(bytes.ok()) << bytes.error().message.toStdString();
        const StoredBody body = splitRecord(bytes.value(), registry);
        EXPECT_EQ(body.tag, 32 + 64);
        EXPECT_EQ(body.indices(), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
        const auto back = decodeRecord<PaymentConfigModel>(bytes.value(), registry);
        ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
        EXPECT_EQ(back.value(), config);
    }
    const auto bytes = encodeRecord(kFull, registry);
    ASSERT_TRUE(bytes.ok());
    const StoredBody body = splitRecord(bytes.value(), registry);
    const TerminalModel* terminal = body.at(0).recordIf<TerminalModel>();
    ASSERT_NE(terminal, nullptr);
    EXPECT_EQ(*terminal, kFull.terminal);
    // 0x61 is the tag 32 + 65, followed by a count of two pairs. Index 0 has kind 04 for text, a
    // four-byte little-endian length of 1 and then 0x37, the character 7. Index 1 is the absent
    // `trc`, written as null.
    EXPECT_EQ(hexOf(encodeRecord(TerminalModel{.terminal_id = "7"}, registry).value()),
              hexOf(hex("61 02  00 04 01000000 37  01 00")));
    // A bare id in place of the terminal record refuses the whole config; it is not read as a
    // config without a terminal.
    EXPECT_FALSE(decodeRecord<PaymentConfigModel>(joinRecord(body.with(0, Value("T-100")), registry), registry).ok());
    // Bytes lacking the pairs 13 and 1 must still be readable, with just those two fields absent.
    const auto older = decodeRecord<PaymentConfigModel>(joinRecord(body.without(13).without(1), registry), registry);
    ASSERT_TRUE(older.ok());
    EXPECT_FALSE(older.value().printCustomerCopy);
    EXPECT_FALSE(older.value().ipposTerminal);
}

TEST_F(PaymentConfigTest, CardTerminalAndPassMode)
{
    EXPECT_TRUE(kFull.hasCardTerminal());
    EXPECT_FALSE(PaymentConfigModel{}.hasCardTerminal());
    // Having a terminal record is not enough: without a non-empty `terminal_id` there is no card
    // terminal, even if `trc` is set.
    EXPECT_FALSE(PaymentConfigModel{.terminal = TerminalModel{.terminal_id = ""}}.hasCardTerminal());
    EXPECT_FALSE(PaymentConfigModel{.terminal = TerminalModel{.trc = "x"}}.hasCardTerminal());

    struct Case {
        const char* mode;
        std::optional<qint64> mpmType;
        const char* effective;
    };
    // The number follows the mode: MPM_1 sets 1, MPM_2 sets 2, and CPM has to clear the 1 that
    // `kFull` carries.
    const Case cases[] = {{"MPM_1", 1, "MPM_1"}, {"MPM_2", 2, "MPM_2"}, {"CPM", std::nullopt, "CPM"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // `withPassMode` returns a changed copy and leaves `kFull` alone, so each round starts
        // from the same base.
        const PaymentConfigModel chosen = kFull.withPassMode(c.mode);
        EXPECT_EQ(chosen.passValue, c.mode);
        EXPECT_EQ(chosen.passMpmType, c.mpmType);
        EXPECT_EQ(chosen.effectivePassValue(), c.effective);
        // Every other field is kept, both terminal pairs included.
        EXPECT_EQ(copyWith(chosen, with(&PaymentConfigModel::passValue, kFull.passValue),
                           with(&PaymentConfigModel::passMpmType, kFull.passMpmType)),
                  kFull);
    }
    // MPM_2 is the fallback for an absent mode, an empty one and `mpm_1`, the last because the
    // match is case-sensitive.
    EXPECT_EQ(PaymentConfigModel{}.effectivePassValue(), "MPM_2");
    EXPECT_EQ(PaymentConfigModel{.passValue = ""}.effectivePassValue(), "MPM_2");
    EXPECT_EQ(PaymentConfigModel{.passValue = "mpm_1"}.effectivePassValue(), "MPM_2");

    // `copyWith` replaces just the named field, so `passMpmType` keeps its 1 beside CPM here;
    // `withPassMode` is the call that changes both together.
    const PaymentConfigModel changed = copyWith(kFull, with(&PaymentConfigModel::passValue, QString("CPM")));
    EXPECT_EQ(changed.terminal, kFull.terminal);
    EXPECT_EQ(changed.ipposTerminal, kFull.ipposTerminal);
    EXPECT_NE(changed, kFull);
}

TEST_F(PaymentConfigTest, TerminalLinkRequestAndDebugTexts)
{
    const UlvamarkTerminalLinkDto link{.terminalId = "T-100", .terminalName = "Номин", .merchantId = "M-9"};
    // `requestBody` wraps the three fields in a `hdr` object, while `toJson` gives the inner
    // object alone.
    EXPECT_EQ(link.requestBody().dump(), R"({"hdr":{"terminal_id":"T-100","terminal_name":"Номин","merchant_id":"M-9"}})");
    // Unset fields are empty texts here and are still written, unlike the absent fields of the
    // config.
    EXPECT_EQ(UlvamarkTerminalLinkDto{}.toJson().dump(), R"({"terminal_id":"","terminal_name":"","merchant_id":""})");
    EXPECT_EQ(link.toString(), "UlvamarkTerminalLinkDto(terminalId: T-100, terminalName: Номин, merchantId: M-9)");
    EXPECT_EQ(TerminalModel{.terminal_id = "7"}.toString(), "TerminalModel(terminal_id: 7, trc: null)");
    EXPECT_TRUE(PaymentConfigModel{}.toString().startsWith("PaymentConfigModel(terminal: null, ipposTerminal: null, "));
}
