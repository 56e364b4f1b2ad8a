/*
 * Hands the JSON, text, equality and hash of PrinterDevice to the record kernel, with a check of
 * the required keys ahead of the reading.
 */
#include "backend/printer/printer_device.h"

namespace zarv::zarvpos_printer {

ZARV_RECORD_DEFINITIONS(PrinterCapabilities)

Result<PrinterDevice, JsonReadError> PrinterDevice::fromJson(const nlohmann::ordered_json& json)
{
    if (!json.is_object())
        return failure(JsonReadError{QStringLiteral("PrinterDevice: expected an object")});
    // Presence and kind are checked here, so an empty text passes; an unknown type name fails
    // later, in the table's reading.
    for (const char* key : {"id", "name", "type", "connectionType"}) {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_string())
            return failure(JsonReadError{QStringLiteral("PrinterDevice.%1: missing or not text").arg(QLatin1String(key))});
    }
    return records::readJson<PrinterDevice>(json);
}

nlohmann::ordered_json PrinterDevice::toJson() const
{
    return records::writeJson(*this);
}

QString PrinterDevice::toString() const
{
    return records::text(*this);
}

bool PrinterDevice::operator==(const PrinterDevice& other) const
{
    return records::equal(*this, other);
}

size_t PrinterDevice::recordHash(size_t seed) const
{
    return records::hash(*this, seed);
}

bool PrinterDevice::looksLikeBluetoothAddress(const QString& id)
{
    // The count of parts decides, not their content: "a:b:c:d:e:f" gives six and passes, "a:b:c"
    // gives three and does not.
    return id.contains(QLatin1Char(':')) && id.split(QLatin1Char(':')).size() == 6;
}

} // namespace zarv::zarvpos_printer
