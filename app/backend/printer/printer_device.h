#pragma once

#include "backend/printer/printer_enums.h"
#include "foundation/records/record.h"

#include <QList>
#include <QString>

#include <optional>

namespace zarv::zarvpos_printer {

/// What a printer can do. JSON keys are the field names; numbers are cut to integers.
struct PrinterCapabilities {
    int paperWidthMm = 58;
    int maxPrintWidthDots = 384;
    bool supportsCut = true;
    bool supportsBarcode = false;
    bool supportsQRCode = false;
    bool supportsColor = false;
    bool supportsDrawer = false;
    std::optional<QList<QString>> supportedFeatures{};

    ZARV_RECORD(PrinterCapabilities)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(paperWidthMm, notStored, "paperWidthMm"),
            ZARV_FIELD(maxPrintWidthDots, notStored, "maxPrintWidthDots"),
            ZARV_FIELD(supportsCut, notStored, "supportsCut"),
            ZARV_FIELD(supportsBarcode, notStored, "supportsBarcode"),
            ZARV_FIELD(supportsQRCode, notStored, "supportsQRCode"),
            ZARV_FIELD(supportsColor, notStored, "supportsColor"),
            ZARV_FIELD(supportsDrawer, notStored, "supportsDrawer"),
            ZARV_FIELD(supportedFeatures, notStored, "supportedFeatures"),
        };
    }
};

/// One registered printer of the history. Reading one from JSON fails when "id" or "name"
/// is missing or not text, or "type" or "connectionType" is missing or not one of the names.
struct PrinterDevice {
    /// A system printer's name, or a Bluetooth address of six colon-separated parts.
    QString id{};
    QString name{};
    EnumField<PrinterType> type = PrinterType::thermal;
    EnumField<ConnectionType> connectionType = ConnectionType::usb;
    std::optional<QString> address{};
    std::optional<QString> model{};
    std::optional<QString> manufacturer{};
    bool isAvailable = true;
    bool isBuiltIn = false;
    std::optional<PrinterCapabilities> capabilities{};
    std::optional<ValueMap> metadata{};

    ZARV_RECORD_BASE(PrinterDevice)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(id, notStored, "id"),
            ZARV_FIELD(name, notStored, "name"),
            ZARV_FIELD(type, notStored, "type").readJsonWith(&EnumField<PrinterType>::readJson).writeJsonWith(&EnumField<PrinterType>::writeJson),
            ZARV_FIELD(connectionType, notStored, "connectionType")
                .readJsonWith(&EnumField<ConnectionType>::readJson)
                .writeJsonWith(&EnumField<ConnectionType>::writeJson),
            ZARV_FIELD(address, notStored, "address"),
            ZARV_FIELD(model, notStored, "model"),
            ZARV_FIELD(manufacturer, notStored, "manufacturer"),
            ZARV_FIELD(isAvailable, notStored, "isAvailable"),
            ZARV_FIELD(isBuiltIn, notStored, "isBuiltIn"),
            ZARV_FIELD(capabilities, notStored, "capabilities"),
            ZARV_FIELD(metadata, notStored, "metadata"),
        };
    }

    /// The table's reading, after checking that the four required keys are present.
    static Result<PrinterDevice, JsonReadError> fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;
    QString toString() const;
    bool operator==(const PrinterDevice& other) const;
    size_t recordHash(size_t seed) const;
    friend size_t qHash(const PrinterDevice& device, size_t seed = 0) { return device.recordHash(seed); }

    /// Whether `id` has the form of a Bluetooth hardware address: it contains ":" and splits
    /// at ":" into exactly six parts.
    static bool looksLikeBluetoothAddress(const QString& id);
};

} // namespace zarv::zarvpos_printer
