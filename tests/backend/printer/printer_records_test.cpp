/*
 * Pins down how printer configuration, device and receipt records turn into JSON and text, and how
 * the first two are read back. Reading is lenient about absent optional keys, which take defaults,
 * and strict about names it does not know, which refuse the whole record. Several checks compare
 * complete JSON text, so renaming, adding or moving a key shows up here.
 */
#include "backend/printer/printer_config.h"
#include "backend/printer/printer_device.h"
#include "backend/printer/receipt.h"

#include <gtest/gtest.h>

using zarv::DateTime;
using zarv::Value;
using zarv::ValueMap;
using namespace zarv::zarvpos_printer;
using Json = nlohmann::ordered_json;

TEST(PrinterRecords, ConfigurationReadsDefaultsAndRefusesUnknownNames)
{
    // Only two keys are given. All other expectations below are defaults, and the fractional 2.7
    // copies are cut to 2, not rounded to 3.
    const auto read = PrinterConfig::fromJson(Json::parse(R"({"mainPrinterId":"XP-80","copies":2.7})"));
    ASSERT_TRUE(read.ok()) << read.error().message.toStdString();
    // The main printer's default width differs from that of the kitchen and label printers.
    EXPECT_EQ(read->mainPaperSize, PaperSize::mm48);
    EXPECT_EQ(read->kitchenPaperSize, PaperSize::mm72);
    EXPECT_EQ(read->labelPaperSize, PaperSize::mm72);
    EXPECT_EQ(read->labelTemplate, QStringLiteral("1"));
    EXPECT_EQ(read->copies, 2);
    EXPECT_EQ(read->mainEncoding, PrinterEncoding::cp866);
    EXPECT_TRUE(read->autoCut);

    // An unknown size or encoding fails the read; it does not quietly fall back to the default.
    EXPECT_FALSE(PrinterConfig::fromJson(Json::parse(R"({"mainPaperSize":"mm58"})")).ok());
    EXPECT_FALSE(PrinterConfig::fromJson(Json::parse(R"({"labelEncoding":"latin1"})")).ok());
}

TEST(PrinterRecords, ConfigurationWritesAllKeysInOrderAndReadsBackEqual)
{
    PrinterConfig config;
    config.mainPrinterId = QStringLiteral("XP-80");
    config.mainPaperSize = PaperSize::mm80;
    ValueMap custom;
    // Given as an integer, so it has to be written as 3 and come back as an equal value for the
    // round trip below to hold.
    custom.insert(QStringLiteral("density"), Value(qint64(3)));
    custom.insert(QStringLiteral("logo"), Value(QStringLiteral("top")));
    config.customSettings = custom;

    const Json json = config.toJson();
    // Unset printers are written as null, so every key is present whatever the configuration
    // holds.
    EXPECT_EQ(json.dump(),
              R"({"mainPrinterId":"XP-80","mainPrinterName":null,"mainPaperSize":"mm80","mainEncoding":"cp866",)"
              R"("kitchenPrinterId":null,"kitchenPrinterName":null,"kitchenPaperSize":"mm72","kitchenEncoding":"cp866",)"
              R"("labelPrinterId":null,"labelPrinterName":null,"labelPaperSize":"mm72","labelEncoding":"cp866",)"
              R"("labelTemplate":"1","bluetoothAddress":null,"autoCut":true,"openDrawer":false,"copies":1,)"
              R"("customSettings":{"density":3,"logo":"top"}})");
    const auto back = PrinterConfig::fromJson(json);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value(), config);
    // Only the start is compared. Enum values are printed with their type name, and absent texts
    // as null.
    EXPECT_TRUE(config.toString().startsWith(QStringLiteral("PrinterConfig(mainPrinterId: XP-80, mainPrinterName: null, "
                                                            "mainPaperSize: PaperSize.mm80")))
        << config.toString().toStdString();
}

TEST(PrinterRecords, DeviceNeedsItsIdentityAndKnownKinds)
{
    const auto good = PrinterDevice::fromJson(
        Json::parse(R"({"id":"XP-80","name":"XP-80","type":"thermal","connectionType":"usb","capabilities":{"paperWidthMm":80.9}})"));
    ASSERT_TRUE(good.ok()) << good.error().message.toStdString();
    EXPECT_TRUE(good->isAvailable);
    EXPECT_FALSE(good->isBuiltIn);
    ASSERT_TRUE(good->capabilities);
    // 80.9 is cut to 80. The 384 dots are a default of their own, since the input gives only the
    // width.
    EXPECT_EQ(good->capabilities->paperWidthMm, 80);
    EXPECT_EQ(good->capabilities->maxPrintWidthDots, 384);

    // In turn: no id, an id that is a number, no name, no type, and an unknown connection type.
    // None of these has a default to fall back on.
    for (const char* bad : {R"({"name":"a","type":"thermal","connectionType":"usb"})",
                            R"({"id":7,"name":"a","type":"thermal","connectionType":"usb"})",
                            R"({"id":"a","type":"thermal","connectionType":"usb"})",
                            R"({"id":"a","name":"a","connectionType":"usb"})",
                            R"({"id":"a","name":"a","type":"thermal","connectionType":"wifi"})"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(PrinterDevice::fromJson(Json::parse(bad)).ok());
    }
    EXPECT_TRUE(PrinterDevice::looksLikeBluetoothAddress(QStringLiteral("00:11:22:AA:BB:CC")));
    // A colon alone is not enough: a host with a port must not be taken for a Bluetooth address.
    EXPECT_FALSE(PrinterDevice::looksLikeBluetoothAddress(QStringLiteral("host:9100")));
}

TEST(PrinterRecords, ReceiptWritesNullsAndComparesLinesInOrder)
{
    Receipt receipt;
    receipt.billNo = QStringLiteral("42");
    receipt.transactionDate = DateTime::local(2025, 3, 7, 9, 5, 1);
    // Two different lines, so that swapping them below really changes the receipt.
    receipt.items = {ReceiptItem{.name = QStringLiteral("Талх"), .quantity = 2},
                     ReceiptItem{.name = QStringLiteral("Сүү"), .quantity = 1}};
    const Json json = receipt.toJson();
    EXPECT_TRUE(json.at("ebarimtInfo").is_null());
    EXPECT_TRUE(json.at("metadata").is_null());
    EXPECT_EQ(json.at("paymentMethod"), "cash");
    EXPECT_EQ(json.at("barcodeType"), "code128");
    // Local time with milliseconds and no zone offset, so the text alone does not tell the zone.
    EXPECT_EQ(json.at("transactionDate"), "2025-03-07T09:05:01.000");
    // Counts all keys, null ones included; a new receipt field that is written out has to raise
    // this number.
    EXPECT_EQ(json.size(), 36u);

    Receipt swapped = receipt;
    std::swap(swapped.items[0], swapped.items[1]);
    // The same lines in another order make a different receipt.
    EXPECT_NE(swapped, receipt);
    Receipt copy = receipt;
    EXPECT_EQ(copy, receipt);
    // Equal receipts must hash alike, or lookups in Qt's hash containers would miss them.
    EXPECT_EQ(qHash(copy), qHash(receipt));
    // Empty texts print as nothing after the colon, unlike the null that an absent configuration
    // value shows.
    EXPECT_TRUE(receipt.toString().startsWith(QStringLiteral("Receipt(businessName: , businessAddress: ")));
    EXPECT_TRUE(receipt.items[0].toString().startsWith(QStringLiteral("ReceiptItem(name: Талх, quantity: 2")));
}
