#pragma once

#include "foundation/records/record.h"

#include <QList>
#include <QString>

#include <optional>

namespace zarv {

// The records of an attached point-of-sale device. Their adapters are registered so that
// any such record in the store reads and writes; nothing in the system makes or reads one
// (box "elys" is only ever emptied). DeviceInfoModel and its five parts have no JSON form,
// compare by identity and require every field in the stored form.

/// A printer of the device.
struct ElysPrinterModel {
    bool enable = false;
    bool isExtra = false;
    QString type{};
    QString name{};
    QString componentId{};
    qint64 paperSpecifications = 0;
    QString commMode{};
    QString brand{};
    QString model{};

    ZARV_STORED_RECORD(ElysPrinterModel, 2)
    static constexpr auto equality = Equality::identity;
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(enable, 0, notInJson),
            ZARV_FIELD(isExtra, 1, notInJson),
            ZARV_FIELD(type, 2, notInJson),
            ZARV_FIELD(name, 3, notInJson),
            ZARV_FIELD(componentId, 4, notInJson),
            ZARV_FIELD(paperSpecifications, 5, notInJson),
            ZARV_FIELD(commMode, 6, notInJson),
            ZARV_FIELD(brand, 7, notInJson),
            ZARV_FIELD(model, 8, notInJson),
        };
    }
};

/// A storage volume of the device.
struct StorageModel {
    QString name{};
    QString type{};
    QString path{};
    bool isRemovable = false;
    bool isAvailable = false;
    qint64 totalBytes = 0;
    qint64 freeBytes = 0;

    ZARV_STORED_RECORD(StorageModel, 3)
    static constexpr auto equality = Equality::identity;
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(name, 0, notInJson),
            ZARV_FIELD(type, 1, notInJson),
            ZARV_FIELD(path, 2, notInJson),
            ZARV_FIELD(isRemovable, 3, notInJson),
            ZARV_FIELD(isAvailable, 4, notInJson),
            ZARV_FIELD(totalBytes, 5, notInJson),
            ZARV_FIELD(freeBytes, 6, notInJson),
        };
    }
};

/// A screen of the device (the same layout as StorageModel, another type).
struct ScreenModel {
    QString name{};
    QString type{};
    QString resolution{};
    bool isTouch = false;
    bool isPrimary = false;
    qint64 width = 0;
    qint64 height = 0;

    ZARV_STORED_RECORD(ScreenModel, 4)
    static constexpr auto equality = Equality::identity;
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(name, 0, notInJson),
            ZARV_FIELD(type, 1, notInJson),
            ZARV_FIELD(resolution, 2, notInJson),
            ZARV_FIELD(isTouch, 3, notInJson),
            ZARV_FIELD(isPrimary, 4, notInJson),
            ZARV_FIELD(width, 5, notInJson),
            ZARV_FIELD(height, 6, notInJson),
        };
    }
};

/// A camera of the device.
struct CameraModel {
    bool isFront = false;
    bool isAvailable = false;
    QString name{};
    QString type{};
    QString resolution{};
    QString componentId{};

    ZARV_STORED_RECORD(CameraModel, 5)
    static constexpr auto equality = Equality::identity;
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(isFront, 0, notInJson),
            ZARV_FIELD(isAvailable, 1, notInJson),
            ZARV_FIELD(name, 2, notInJson),
            ZARV_FIELD(type, 3, notInJson),
            ZARV_FIELD(resolution, 4, notInJson),
            ZARV_FIELD(componentId, 5, notInJson),
        };
    }
};

/// A code scanner of the device.
struct ScannerModel {
    QString name{};
    QString type{};
    QString componentId{};
    bool isEnabled = false;
    bool isBuiltIn = false;
    QString brand{};
    QString model{};
    QString firmwareVersion{};

    ZARV_STORED_RECORD(ScannerModel, 6)
    static constexpr auto equality = Equality::identity;
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(name, 0, notInJson),
            ZARV_FIELD(type, 1, notInJson),
            ZARV_FIELD(componentId, 2, notInJson),
            ZARV_FIELD(isEnabled, 3, notInJson),
            ZARV_FIELD(isBuiltIn, 4, notInJson),
            ZARV_FIELD(brand, 5, notInJson),
            ZARV_FIELD(model, 6, notInJson),
            ZARV_FIELD(firmwareVersion, 7, notInJson),
        };
    }
};

/// An attached point-of-sale device with the lists of its parts.
struct DeviceInfoModel {
    QString deviceId{};
    QString brand{};
    QString model{};
    QString serialNumber{};
    QString manufacturer{};
    QString osVersion{};
    QString firmwareVersion{};
    bool isPaxDevice = false;
    bool isEmulator = false;
    QString sdkVersion{};
    QString ipAddress{};
    QString macAddress{};
    QList<ElysPrinterModel> printers{};
    QList<StorageModel> storages{};
    QList<ScreenModel> screens{};
    QList<CameraModel> cameras{};
    QList<ScannerModel> scanners{};

    ZARV_STORED_RECORD(DeviceInfoModel, 1)
    static constexpr auto equality = Equality::identity;
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(deviceId, 0, notInJson),
            ZARV_FIELD(brand, 1, notInJson),
            ZARV_FIELD(model, 2, notInJson),
            ZARV_FIELD(serialNumber, 3, notInJson),
            ZARV_FIELD(manufacturer, 4, notInJson),
            ZARV_FIELD(osVersion, 5, notInJson),
            ZARV_FIELD(firmwareVersion, 6, notInJson),
            ZARV_FIELD(isPaxDevice, 7, notInJson),
            ZARV_FIELD(isEmulator, 8, notInJson),
            ZARV_FIELD(sdkVersion, 9, notInJson),
            ZARV_FIELD(ipAddress, 10, notInJson),
            ZARV_FIELD(macAddress, 11, notInJson),
            ZARV_FIELD(printers, 12, notInJson),
            ZARV_FIELD(storages, 13, notInJson),
            ZARV_FIELD(screens, 14, notInJson),
            ZARV_FIELD(cameras, 15, notInJson),
            ZARV_FIELD(scanners, 16, notInJson),
        };
    }
};

/// The identity of a connected device of the Elys line (box "elys"). The JSON form uses
/// the camel-case field names and leaves out every empty field.
struct ElysDeviceModel {
    std::optional<QString> deviceModel{};
    std::optional<QString> firmwareVersion{};
    std::optional<QString> deviceName{};
    std::optional<QString> deviceID{};
    std::optional<QString> connectionType{};
    std::optional<QString> router{};

    ZARV_STORED_RECORD(ElysDeviceModel, 63)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(deviceModel, 0, "deviceModel").omitWhenEmpty(),
            ZARV_FIELD(firmwareVersion, 1, "firmwareVersion").omitWhenEmpty(),
            ZARV_FIELD(deviceName, 2, "deviceName").omitWhenEmpty(),
            ZARV_FIELD(deviceID, 3, "deviceID").omitWhenEmpty(),
            ZARV_FIELD(connectionType, 4, "connectionType").omitWhenEmpty(),
            ZARV_FIELD(router, 5, "router").omitWhenEmpty(),
        };
    }
};

} // namespace zarv
