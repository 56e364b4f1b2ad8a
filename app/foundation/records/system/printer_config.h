#pragma once

#include "foundation/records/record.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace zarv {

/// What the printing package takes over from an earlier PrinterConfig.
struct PrinterTakeover {
    enum class Connection { system, bluetooth };

    /// A system printer's name or a Bluetooth printer's address.
    QString mainPrinter;
    Connection connection = Connection::system;
    /// The second (kitchen) system printer, when one is named; only with a system main
    /// printer.
    std::optional<QString> kitchenPrinter;
    int mainPaperMm = 80;
    int kitchenPaperMm = 80;

    bool operator==(const PrinterTakeover&) const = default;
};

/// The terminal's earlier printer setting: one main and one second printer, each a system
/// printer by name or a Bluetooth printer, with a paper size each. Kept under the key
/// "PRINTER_CONFIG" of the box of the same name; the JSON form holds only the fields that
/// have a value.
struct PrinterConfig {
    /// The main printer's paper width in millimetres, as text ("80", "58mm").
    std::optional<QString> paperSize{};
    /// The MAC address of the paired Bluetooth printer used as main printer.
    std::optional<QString> bluetoothDevice{};
    /// The system printer used as main printer.
    std::optional<QString> usbPrinterName{};
    /// The second printer's paper width, as `paperSize`.
    std::optional<QString> paperSizeLabel{};
    std::optional<QString> secondBluetoothPrinter{};
    /// The system printer used as second (kitchen) printer.
    std::optional<QString> secondUsbPrinter{};

    ZARV_STORED_RECORD(PrinterConfig, 67)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(paperSize, 0, "paper_size").omitWhenEmpty(),
            ZARV_FIELD(bluetoothDevice, 1, "bluetooth_device").omitWhenEmpty(),
            ZARV_FIELD(usbPrinterName, 2, "usb_printer_name").omitWhenEmpty(),
            ZARV_FIELD(paperSizeLabel, 3, "paper_size_label").omitWhenEmpty(),
            ZARV_FIELD(secondBluetoothPrinter, 4, "second_bluetooth_printer").omitWhenEmpty(),
            ZARV_FIELD(secondUsbPrinter, 5, "second_usb_printer").omitWhenEmpty(),
        };
    }

    /// The paper width a paper-size text names: one containing "48" gives 48, "58" or "60"
    /// gives 60, "72" gives 72; anything else, or no text, 80.
    static int paperWidthMm(const std::optional<QString>& paperSize);

    /// The configuration to take over: the main printer is `usbPrinterName` when it is not
    /// empty (with `secondUsbPrinter` as kitchen printer), else `bluetoothDevice` when that
    /// is not empty; with neither there is nothing to take over.
    std::optional<PrinterTakeover> takeover() const;
};

/// One printer as the software of an Android-based payment terminal reports it (a JSON
/// list of these comes back from its native channel); never stored. The keys are the
/// terminal's camel-case names.
struct PrinterModel {
    std::optional<bool> enable{};
    std::optional<bool> isExtra{};
    std::optional<QString> type{};
    std::optional<QString> name{};
    /// "built_in_printer" marks the built-in printer.
    std::optional<QString> componentID{};
    std::optional<qint64> paperSpecifications{};
    std::optional<QString> commMode{};
    std::optional<QString> commProtocol{};
    std::optional<QString> btName{};
    std::optional<QString> btMac{};
    std::optional<QString> usbParam{};
    std::optional<QString> brand{};
    std::optional<QString> model{};
    std::optional<QString> sn{};
    std::optional<QString> ip{};
    std::optional<qint64> port{};
    std::optional<QString> binderId{};
    std::optional<QString> firmwareVersion{};
    std::optional<QString> wifiFirmwareVersion{};

    ZARV_RECORD(PrinterModel)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(enable, notStored, "enable"),
            ZARV_FIELD(isExtra, notStored, "isExtra"),
            ZARV_FIELD(type, notStored, "type"),
            ZARV_FIELD(name, notStored, "name"),
            ZARV_FIELD(componentID, notStored, "componentID"),
            ZARV_FIELD(paperSpecifications, notStored, "paperSpecifications"),
            ZARV_FIELD(commMode, notStored, "commMode"),
            ZARV_FIELD(commProtocol, notStored, "commProtocol"),
            ZARV_FIELD(btName, notStored, "btName"),
            ZARV_FIELD(btMac, notStored, "btMac"),
            ZARV_FIELD(usbParam, notStored, "usbParam"),
            ZARV_FIELD(brand, notStored, "brand"),
            ZARV_FIELD(model, notStored, "model"),
            ZARV_FIELD(sn, notStored, "sn"),
            ZARV_FIELD(ip, notStored, "ip"),
            ZARV_FIELD(port, notStored, "port"),
            ZARV_FIELD(binderId, notStored, "binderId"),
            ZARV_FIELD(firmwareVersion, notStored, "firmwareVersion"),
            ZARV_FIELD(wifiFirmwareVersion, notStored, "wififirmwareVersion"),
        };
    }

    /// Reads the terminal's printer list: a JSON text holding an array of printer objects.
    static Result<QList<PrinterModel>, JsonReadError> listFromRawJson(QByteArrayView text);

    /// The built-in printer of a list: the first entry whose `componentID` is
    /// "built_in_printer", else the first entry; nothing for an empty list.
    static std::optional<PrinterModel> builtInPrinter(const QList<PrinterModel>& printers);
};

} // namespace zarv
