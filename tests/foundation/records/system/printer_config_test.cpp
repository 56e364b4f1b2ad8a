/*
 * Pins the forms a printer's settings take: JSON, stored bytes, readable text, paper width in
 * millimetres and the setup taken over from them. Records are built in place and compared with
 * literals, so a changed key name, key order or field index fails here. Stored bytes go through
 * the registry that the fixture fills before each test. The last test covers a second record, the
 * terminal's printer list, read from parsed JSON and from raw text.
 */
#include "foundation/records/system/printer_config.h"

#include "system_records_support.h"

using namespace zarv;
using namespace zarv::test;
using Json = nlohmann::ordered_json;

namespace {

using PrinterRecordsTest = SystemRecordsTest;

} // namespace

TEST_F(PrinterRecordsTest, ConfigJsonAndStoredForm)
{
    // Absent fields leave no key behind, so an empty config gives an empty object and one set
    // field gives one key.
    EXPECT_EQ(PrinterConfig{}.toJson().dump(), "{}");
    EXPECT_EQ(PrinterConfig{.bluetoothDevice = "AA:BB:CC"}.toJson().dump(), R"({"bluetooth_device":"AA:BB:CC"})");
    const PrinterConfig full{.paperSize = "80",
                             .bluetoothDevice = "AA:BB",
                             .usbPrinterName = "EPSON TM-T20",
                             .paperSizeLabel = "58",
                             .secondBluetoothPrinter = "CC:DD",
                             .secondUsbPrinter = "Kitchen"};
    EXPECT_EQ(full.toJson().dump(), R"({"paper_size":"80","bluetooth_device":"AA:BB","usb_printer_name":"EPSON TM-T20",)"
                                    R"("paper_size_label":"58","second_bluetooth_printer":"CC:DD",)"
                                    R"("second_usb_printer":"Kitchen"})");
    EXPECT_TRUE(full.toString().startsWith("PrinterConfig(paperSize: 80, bluetoothDevice: AA:BB, "));

    const auto bytes = encodeRecord(full, registry);
    ASSERT_TRUE(bytes.ok());
    const StoredBody body = splitRecord(bytes.value(), registry);
    // The tag is 32 plus the type id: 32 + 67 = 99, the 63 that opens the hex text below.
    EXPECT_EQ(body.tag, 32 + 67);
    EXPECT_EQ(body.indices(), (QList<int>{0, 1, 2, 3, 4, 5}));
    const auto back = decodeRecord<PrinterConfig>(bytes.value(), registry);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value(), full);
    // Unlike the JSON form, the stored form keeps absent fields: after the count 06 come six
    // pairs, each an index byte and a 00 for the missing value.
    EXPECT_EQ(hexOf(encodeRecord(PrinterConfig{}, registry).value()), hexOf(hex("63 06 00 00 01 00 02 00 03 00 04 00 05 00")));

    const PrinterConfig connected = copyWith(PrinterConfig{}, with(&PrinterConfig::bluetoothDevice, QString("EE:FF")));
    EXPECT_EQ(connected, PrinterConfig{.bluetoothDevice = "EE:FF"});
}

TEST_F(PrinterRecordsTest, PaperWidths)
{
    struct Case {
        std::optional<QString> text;
        int mm;
    };
    // The mm suffix, with or without a blank, makes no difference. 58 gives 60, while A4, empty
    // text and no text fall back to 80.
    const Case cases[] = {
        {"48", 48}, {"48mm", 48}, {"58", 60}, {"58 mm", 60}, {"60", 60}, {"72", 72}, {"80", 80},
        {"80mm", 80}, {"A4", 80}, {"", 80}, {std::nullopt, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.value_or("(none)").toStdString());
        EXPECT_EQ(PrinterConfig::paperWidthMm(c.text), c.mm);
    }
}

TEST_F(PrinterRecordsTest, Takeover)
{
    using Connection = PrinterTakeover::Connection;
    struct Case {
        const char* name;
        PrinterConfig config;
        std::optional<PrinterTakeover> taken;
    };
    // A system printer wins over a Bluetooth one, as the row with both Main and AA shows. Empty
    // names count as absent, and a second USB printer without a main one gives no takeover. Behind
    // a Bluetooth main printer the second USB printer K is not carried over. Widths follow the
    // values above: 58 becomes 60.
    const Case cases[] = {
        {"nothing stored", PrinterConfig{}, std::nullopt},
        {"empty names", PrinterConfig{.bluetoothDevice = "", .usbPrinterName = "", .secondUsbPrinter = "K"},
         std::nullopt},
        {"a system printer with a kitchen printer",
         PrinterConfig{.paperSize = "58", .bluetoothDevice = "AA", .usbPrinterName = "Main", .paperSizeLabel = "80mm",
                       .secondUsbPrinter = "Kitchen"},
         PrinterTakeover{.mainPrinter = "Main", .connection = Connection::system, .kitchenPrinter = "Kitchen",
                         .mainPaperMm = 60, .kitchenPaperMm = 80}},
        {"a system printer alone", PrinterConfig{.usbPrinterName = "Main", .secondUsbPrinter = ""},
         PrinterTakeover{.mainPrinter = "Main", .connection = Connection::system, .kitchenPrinter = std::nullopt,
                         .mainPaperMm = 80, .kitchenPaperMm = 80}},
        {"a Bluetooth printer", PrinterConfig{.paperSize = "48", .bluetoothDevice = "AA:BB", .secondUsbPrinter = "K"},
         PrinterTakeover{.mainPrinter = "AA:BB", .connection = Connection::bluetooth, .kitchenPrinter = std::nullopt,
                         .mainPaperMm = 48, .kitchenPaperMm = 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.config.takeover(), c.taken);
    }
}

TEST_F(PrinterRecordsTest, TerminalPrinterList)
{
    const auto full = PrinterModel::fromJson(Json::parse(
        R"({"enable":true,"isExtra":false,"type":"thermal","name":"Built-in","componentID":"built_in_printer",)"
        R"("paperSpecifications":80.0,"commMode":"internal","commProtocol":"esc","btName":null,"btMac":"00:11",)"
        R"("usbParam":"u","brand":"PAX","model":"A920","sn":"SN1","ip":"10.0.0.2","port":9100.7,"binderId":"b",)"
        R"("firmwareVersion":"1.0","wififirmwareVersion":"2.0"})"));
    ASSERT_TRUE(full.ok()) << full.error().message.toStdString();
    EXPECT_EQ(full.value().paperSpecifications, 80);
    // Whole-number fields accept a JSON real and drop its fraction: 9100.7 becomes 9100, where
    // rounding would give 9101.
    EXPECT_EQ(full.value().port, 9100);
    EXPECT_EQ(full.value().wifiFirmwareVersion, "2.0");
    const std::string written = full.value().toJson().dump();
    // The JSON key has a small f in the middle, unlike the member name, and the member's spelling
    // must not be written.
    EXPECT_NE(written.find(R"("wififirmwareVersion":"2.0")"), std::string::npos);
    EXPECT_EQ(written.find("wifiFirmwareVersion"), std::string::npos);
    EXPECT_NE(written.find(R"("paperSpecifications":80,)"), std::string::npos);
    // An empty model still writes its 19 keys, where an empty PrinterConfig writes none.
    EXPECT_EQ(PrinterModel{}.toJson().size(), 19u);
    EXPECT_TRUE(PrinterModel{}.toString().startsWith("PrinterModel(enable: null, isExtra: null, "));

    const char* failing[] = {R"({"paperSpecifications":"80"})", R"({"enable":1})", R"({"name":5})", R"({"port":"9100"})"};
    for (const char* json : failing) {
        SCOPED_TRACE(json);
        EXPECT_FALSE(PrinterModel::fromJson(Json::parse(json)).ok());
    }

    const auto list = PrinterModel::listFromRawJson(
        QByteArray(R"([{"name":"USB","componentID":"usb_1"},{"name":"Inner","componentID":"built_in_printer"}])"));
    ASSERT_TRUE(list.ok()) << list.error().message.toStdString();
    ASSERT_EQ(list.value().size(), 2);
    // The entry with the componentID built_in_printer is chosen although it stands second. Without
    // such an entry the first one is taken, and an empty list gives nothing.
    EXPECT_EQ(PrinterModel::builtInPrinter(list.value())->name, "Inner");
    const auto withoutBuiltIn = PrinterModel::listFromRawJson(QByteArray(R"([{"name":"First"},{"name":"Second"}])"));
    ASSERT_TRUE(withoutBuiltIn.ok());
    EXPECT_EQ(PrinterModel::builtInPrinter(withoutBuiltIn.value())->name, "First");
    EXPECT_FALSE(PrinterModel::builtInPrinter({}));

    // The input must be an array of objects, and one entry with a wrong type fails the whole list.
    for (const char* text : {"", "{}", R"([{"name":1}])", R"(["x"])", "not json"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(PrinterModel::listFromRawJson(QByteArray(text)).ok());
    }
}
