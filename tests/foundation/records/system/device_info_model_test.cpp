/*
 * Checks how the device record, its typed parts, the Elys device and the settings record are
 * written to bytes and read back. The tests encode a record with the fixture's registry, split the
 * bytes into a tag and indexed pairs, drop or replace a pair, join the rest again and decode it,
 * so that a refusal can be tied to a single pair. The device record and its parts refuse a body
 * with any pair gone, while ElysDeviceModel reads from a body with no pairs at all. SettingsModel
 * lies between the two, since it needs only its `enabled` flag.
 */
#include "foundation/records/system/device_info_model.h"
#include "foundation/records/system/settings_model.h"

#include "system_records_support.h"

using namespace zarv;
using namespace zarv::test;

namespace {

using DeviceRecordsTest = SystemRecordsTest;

// The entries within a list differ from each other, so a changed order would show. `totalBytes`
// lies above the 32-bit range, and `scanners` stays empty to cover a list with no elements.
DeviceInfoModel aDevice()
{
    return DeviceInfoModel{
        .deviceId = "dev-1",
        .brand = "PAX",
        .model = "A920",
        .serialNumber = "SN-1",
        .manufacturer = "PAX Technology",
        .osVersion = "10",
        .firmwareVersion = "1.0.3",
        .isPaxDevice = true,
        .isEmulator = false,
        .sdkVersion = "29",
        .ipAddress = "10.0.0.5",
        .macAddress = "00:11:22:33:44:55",
        .printers = {ElysPrinterModel{.enable = true, .name = "Inner", .paperSpecifications = 58},
                     ElysPrinterModel{.isExtra = true, .name = "Extra"}},
        .storages = {StorageModel{.name = "internal", .totalBytes = 16000000000, .freeBytes = 1234}},
        .screens = {ScreenModel{.name = "main", .isTouch = true, .width = 720, .height = 1280}},
        .cameras = {CameraModel{.isFront = true, .name = "front"}, CameraModel{.name = "back"}},
        .scanners = {},
    };
}

/// R writes `fieldCount` pairs with the indices 0 to fieldCount - 1, reads that body back,
/// and fails to read it without any one of them.
template<typename R>
void expectEveryFieldRequired(const AdapterRegistry& registry, int fieldCount)
{
    const auto bytes = encodeRecord(R{}, registry);
    // A failed assertion here leaves only this helper; the calling test goes on with its next
    // type.
    ASSERT_TRUE(bytes.ok()) << bytes.error().message.toStdString();
    const StoredBody body = splitRecord(bytes.value(), registry);
    QList<int> indices;
    for (int index = 0; index < fieldCount; ++index)
        indices.append(index);
    // Comparing the whole list pins the count, the order and the absence of gaps: for a count of 7
    // it must be exactly 0 to 6.
    EXPECT_EQ(body.indices(), indices);
    // The untouched bytes must decode first, otherwise the refusals below could come from
    // something other than the missing pair.
    EXPECT_TRUE(decodeRecord<R>(bytes.value(), registry).ok());
    for (int index : indices) {
        SCOPED_TRACE(index);
        // Each round starts from the full body again, so exactly one pair is missing at a time.
        EXPECT_FALSE(decodeRecord<R>(joinRecord(body.without(index), registry), registry).ok());
    }
}

} // namespace

TEST_F(DeviceRecordsTest, DeviceInformationReadsBackWithTypedParts)
{
    const DeviceInfoModel device = aDevice();
    const auto bytes = encodeRecord(device, registry);
    ASSERT_TRUE(bytes.ok()) << bytes.error().message.toStdString();
    const StoredBody body = splitRecord(bytes.value(), registry);
    EXPECT_EQ(body.tag, 32 + 1);
    EXPECT_EQ(body.indices(), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    // Index 12 holds the printers. The size is asserted before element 0 is touched, and that
    // element must be a typed printer record, not a plain map.
    ASSERT_EQ(body.at(12).toList().size(), 2);
    EXPECT_NE(body.at(12).toList()[0].recordIf<ElysPrinterModel>(), nullptr);

    const auto back = decodeRecord<DeviceInfoModel>(bytes.value(), registry);
    ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
    const DeviceInfoModel& read = back.value();
    // Equality goes by object for this type, so a decoded copy differs from its source even with
    // equal contents. The text form and the single fields are compared instead.
    EXPECT_NE(read, device) << "device records equal only themselves";
    EXPECT_EQ(read.toString(), device.toString());
    ASSERT_EQ(read.printers.size(), 2);
    EXPECT_EQ(read.printers[0].name, "Inner");
    EXPECT_EQ(read.printers[0].paperSpecifications, 58);
    EXPECT_TRUE(read.printers[1].isExtra);
    ASSERT_EQ(read.storages.size(), 1);
    EXPECT_EQ(read.storages[0].totalBytes, 16000000000);
    ASSERT_EQ(read.screens.size(), 1);
    EXPECT_EQ(read.screens[0].height, 1280);
    ASSERT_EQ(read.cameras.size(), 2);
    EXPECT_TRUE(read.cameras[0].isFront);
    EXPECT_TRUE(read.scanners.isEmpty());
    EXPECT_TRUE(read.isPaxDevice);

    // This covers index 16 as well: the empty scanner list has to be present as an empty list,
    // since a missing pair is not taken for one.
    for (int index : body.indices()) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(decodeRecord<DeviceInfoModel>(joinRecord(body.without(index), registry), registry).ok());
    }
    // A screen where a storage volume belongs is not read as one.
    const StoredBody swapped = body.with(13, body.at(14));
    // Index 13 holds the storages and 14 the screens. Both values are lists, so the refusal has to
    // come from the type of the elements.
    EXPECT_FALSE(decodeRecord<DeviceInfoModel>(joinRecord(swapped, registry), registry).ok());
}

TEST_F(DeviceRecordsTest, PartsRequireEveryField)
{
    // The traces stay active to the end of the test, so a failure among the scanners prints all
    // five labels; the one added last names the type concerned.
    SCOPED_TRACE("printer");
    expectEveryFieldRequired<ElysPrinterModel>(registry, 9);
    SCOPED_TRACE("storage");
    expectEveryFieldRequired<StorageModel>(registry, 7);
    SCOPED_TRACE("screen");
    expectEveryFieldRequired<ScreenModel>(registry, 7);
    SCOPED_TRACE("camera");
    expectEveryFieldRequired<CameraModel>(registry, 6);
    SCOPED_TRACE("scanner");
    expectEveryFieldRequired<ScannerModel>(registry, 8);

    // Storage volumes and screens share a layout but not a type.
    const QByteArray storage = encodeRecord(StorageModel{}, registry).value();
    // Both types use the indices 0 to 6, so the tag is what tells them apart: 35 for a volume, 36
    // for a screen.
    EXPECT_FALSE(decodeRecord<ScreenModel>(storage, registry).ok());
    EXPECT_EQ(quint8(storage[0]), 32 + 3);
    EXPECT_EQ(quint8(encodeRecord(ScreenModel{}, registry).value()[0]), 32 + 4);
}

TEST_F(DeviceRecordsTest, ElysDevice)
{
    // A field without a value gets no key, so an empty record gives `{}` and a record with just a
    // name gives one key.
    EXPECT_EQ(ElysDeviceModel{}.toJson().dump(), "{}");
    EXPECT_EQ(ElysDeviceModel{.deviceName = "Elys"}.toJson().dump(), R"({"deviceName":"Elys"})");
    const ElysDeviceModel device{.deviceModel = "E1", .firmwareVersion = "2", .deviceName = "Elys", .deviceID = "D1",
                                 .connectionType = "usb", .router = "r"};
    EXPECT_EQ(device.toJson().dump(), R"({"deviceModel":"E1","firmwareVersion":"2","deviceName":"Elys",)"
                                      R"("deviceID":"D1","connectionType":"usb","router":"r"})");
    EXPECT_EQ(device.toString(), "ElysDeviceModel(deviceModel: E1, firmwareVersion: 2, deviceName: Elys, deviceID: D1, "
                                 "connectionType: usb, router: r)");
    EXPECT_EQ(device, ElysDeviceModel(device));
    // Equality compares contents here, unlike for DeviceInfoModel, so clearing one field is enough
    // to break it.
    EXPECT_NE(device, copyWith(device, with(&ElysDeviceModel::router, std::nullopt)));

    const auto bytes = encodeRecord(device, registry);
    ASSERT_TRUE(bytes.ok());
    const StoredBody body = splitRecord(bytes.value(), registry);
    EXPECT_EQ(body.tag, 32 + 63);
    EXPECT_EQ(body.indices(), (QList<int>{0, 1, 2, 3, 4, 5}));
    const auto back = decodeRecord<ElysDeviceModel>(bytes.value(), registry);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value(), device);
    // 0x5f is 95, the tag 32 + 63 checked above, and 00 is the number of pairs. Missing pairs read
    // as absent fields, so the result is an empty record.
    const auto bare = decodeRecord<ElysDeviceModel>(hex("5f 00"), registry);
    ASSERT_TRUE(bare.ok());
    EXPECT_EQ(bare.value(), ElysDeviceModel{});
}

TEST_F(DeviceRecordsTest, SettingsRecord)
{
    const SettingsModel settings{.enabled = true};
    const auto bytes = encodeRecord(settings, registry);
    ASSERT_TRUE(bytes.ok());
    // Tag 0x54, a count of seven pairs, then an index and a kind byte for each. An absent field is
    // written as kind 00 with nothing after it; `01 03 01` is index 1, kind 03 for a flag, value
    // true.
    EXPECT_EQ(hexOf(bytes.value()), hexOf(hex("54 07  00 00  01 03 01  02 00  03 00  04 00  05 00  06 00")));
    const auto back = decodeRecord<SettingsModel>(bytes.value(), registry);
    ASSERT_TRUE(back.ok());
    EXPECT_TRUE(back.value().enabled);
    EXPECT_FALSE(back.value().id);
    EXPECT_FALSE(back.value().label);
    EXPECT_FALSE(back.value().secondValue);
    EXPECT_NE(back.value(), settings) << "a settings record equals only itself";

    const SettingsModel full{.id = 3, .enabled = false, .firstOption = true, .secondOption = false, .label = "x",
                             .firstValue = 1.5, .secondValue = -2.0};
    const auto fullBack = decodeRecord<SettingsModel>(encodeRecord(full, registry).value(), registry);
    ASSERT_TRUE(fullBack.ok());
    // `enabled` and `secondOption` are false here and must come back as stored false values, not
    // as absent ones. The texts are compared because a decoded copy is not equal to its source.
    EXPECT_EQ(fullBack.value().toString(), full.toString());

    // `enabled` at index 1 has to be present and has to be a flag. It is refused when missing,
    // when null and when it is a number, while a body holding just this pair with the value false
    // is accepted.
    EXPECT_FALSE(decodeRecord<SettingsModel>(hex("54 01  00 00"), registry).ok());
    EXPECT_FALSE(decodeRecord<SettingsModel>(hex("54 01  01 00"), registry).ok());
    EXPECT_FALSE(decodeRecord<SettingsModel>(hex("54 01  01 01 000000000000f03f"), registry).ok());
    EXPECT_TRUE(decodeRecord<SettingsModel>(hex("54 01  01 03 00"), registry).ok());
}
