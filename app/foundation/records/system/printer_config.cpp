/*
 * Reduces an earlier printer setting to one takeover choice, and picks a printer from the list a
 * terminal reports. In a takeover, a named system printer wins over a Bluetooth one. A
 * JsonReadFailure thrown while the list is converted comes back as an error result.
 */
#include "foundation/records/system/printer_config.h"

#include "foundation/records/system/raw_json.h"

#include <algorithm>

namespace zarv {

int PrinterConfig::paperWidthMm(const std::optional<QString>& paperSize)
{
    if (!paperSize)
        return 80;
    // Substrings are tested in order and the first match wins, so "58x48" gives 48.
    if (paperSize->contains(QLatin1String("48")))
        return 48;
    if (paperSize->contains(QLatin1String("58")) || paperSize->contains(QLatin1String("60")))
        return 60;
    if (paperSize->contains(QLatin1String("72")))
        return 72;
    return 80;
}

std::optional<PrinterTakeover> PrinterConfig::takeover() const
{
    // Both widths are filled in even when no kitchen printer follows; an absent paperSizeLabel
    // gives 80.
    PrinterTakeover taken{.mainPrinter = {},
                          .connection = PrinterTakeover::Connection::system,
                          .kitchenPrinter = std::nullopt,
                          .mainPaperMm = paperWidthMm(paperSize),
                          .kitchenPaperMm = paperWidthMm(paperSizeLabel)};
    if (usbPrinterName && !usbPrinterName->isEmpty()) {
        taken.mainPrinter = *usbPrinterName;
        if (secondUsbPrinter && !secondUsbPrinter->isEmpty())
            taken.kitchenPrinter = secondUsbPrinter;
        return taken;
    }
    if (bluetoothDevice && !bluetoothDevice->isEmpty()) {
        taken.mainPrinter = *bluetoothDevice;
        // Has to be set along with the address, because `taken` starts out as a system connection.
        // secondUsbPrinter is not looked at on this path.
        taken.connection = PrinterTakeover::Connection::bluetooth;
        return taken;
    }
    return std::nullopt;
}

Result<QList<PrinterModel>, JsonReadError> PrinterModel::listFromRawJson(QByteArrayView text)
{
    Result<nlohmann::ordered_json, JsonReadError> json = parseJsonArray(text, recordName);
    if (!json)
        return failure(json.error());
    try {
        return records::readJsonAs<QList<PrinterModel>>(json.value());
    } catch (const JsonReadFailure& failed) {
        // One failure discards the whole list, including entries already read.
        return failure(JsonReadError{QStringLiteral("PrinterModel list: %1").arg(failed.message())});
    }
}

std::optional<PrinterModel> PrinterModel::builtInPrinter(const QList<PrinterModel>& printers)
{
    // An entry without a componentID compares unequal and is passed over.
    const auto builtIn = std::find_if(printers.begin(), printers.end(), [](const PrinterModel& printer) {
        return printer.componentID == QLatin1String("built_in_printer");
    });
    if (builtIn != printers.end())
        return *builtIn;
    // first() requires a non-empty list, so this check must come before it.
    if (printers.isEmpty())
        return std::nullopt;
    return printers.first();
}

ZARV_RECORD_DEFINITIONS(PrinterConfig)
ZARV_RECORD_DEFINITIONS(PrinterModel)

} // namespace zarv
