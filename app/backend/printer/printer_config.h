#pragma once

#include "backend/printer/printer_enums.h"
#include "foundation/records/record.h"

#include <QString>

#include <optional>

namespace zarv::zarvpos_printer {

/// The printer package's configuration of the three printer roles (main, kitchen, label).
/// Not the record store's older PrinterConfig (zarv::PrinterConfig), which only the older
/// printer service and the one-time migration read. The JSON form always holds all 18 keys
/// in table order (absent values as null); a missing paper size or encoding takes its
/// default, an unknown name fails the reading. The encodings, the Bluetooth address,
/// autoCut, openDrawer, copies and customSettings are carried along: nothing acts on them.
struct PrinterConfig {
    /// The `id` of a history entry: a system printer's name or a Bluetooth address.
    std::optional<QString> mainPrinterId{};
    std::optional<QString> mainPrinterName{};
    EnumField<PaperSize> mainPaperSize = PaperSize::mm48;
    EnumField<PrinterEncoding> mainEncoding = PrinterEncoding::cp866;
    std::optional<QString> kitchenPrinterId{};
    std::optional<QString> kitchenPrinterName{};
    EnumField<PaperSize> kitchenPaperSize = PaperSize::mm72;
    EnumField<PrinterEncoding> kitchenEncoding = PrinterEncoding::cp866;
    std::optional<QString> labelPrinterId{};
    std::optional<QString> labelPrinterName{};
    /// The paper of label jobs.
    EnumField<PaperSize> labelPaperSize = PaperSize::mm72;
    EnumField<PrinterEncoding> labelEncoding = PrinterEncoding::cp866;
    /// Which of the three label templates is printed.
    QString labelTemplate = QStringLiteral("1");
    std::optional<QString> bluetoothAddress{};
    bool autoCut = true;
    bool openDrawer = false;
    int copies = 1;
    std::optional<ValueMap> customSettings{};

    ZARV_RECORD(PrinterConfig)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(mainPrinterId, notStored, "mainPrinterId"),
            ZARV_FIELD(mainPrinterName, notStored, "mainPrinterName"),
            ZARV_FIELD(mainPaperSize, notStored, "mainPaperSize").readJsonWith(&EnumField<PaperSize>::readJson).writeJsonWith(&EnumField<PaperSize>::writeJson),
            ZARV_FIELD(mainEncoding, notStored, "mainEncoding").readJsonWith(&EnumField<PrinterEncoding>::readJson).writeJsonWith(&EnumField<PrinterEncoding>::writeJson),
            ZARV_FIELD(kitchenPrinterId, notStored, "kitchenPrinterId"),
            ZARV_FIELD(kitchenPrinterName, notStored, "kitchenPrinterName"),
            ZARV_FIELD(kitchenPaperSize, notStored, "kitchenPaperSize").readJsonWith(&EnumField<PaperSize>::readJson).writeJsonWith(&EnumField<PaperSize>::writeJson),
            ZARV_FIELD(kitchenEncoding, notStored, "kitchenEncoding").readJsonWith(&EnumField<PrinterEncoding>::readJson).writeJsonWith(&EnumField<PrinterEncoding>::writeJson),
            ZARV_FIELD(labelPrinterId, notStored, "labelPrinterId"),
            ZARV_FIELD(labelPrinterName, notStored, "labelPrinterName"),
            ZARV_FIELD(labelPaperSize, notStored, "labelPaperSize").readJsonWith(&EnumField<PaperSize>::readJson).writeJsonWith(&EnumField<PaperSize>::writeJson),
            ZARV_FIELD(labelEncoding, notStored, "labelEncoding").readJsonWith(&EnumField<PrinterEncoding>::readJson).writeJsonWith(&EnumField<PrinterEncoding>::writeJson),
            ZARV_FIELD(labelTemplate, notStored, "labelTemplate"),
            ZARV_FIELD(bluetoothAddress, notStored, "bluetoothAddress"),
            ZARV_FIELD(autoCut, notStored, "autoCut"),
            ZARV_FIELD(openDrawer, notStored, "openDrawer"),
            ZARV_FIELD(copies, notStored, "copies"),
            ZARV_FIELD(customSettings, notStored, "customSettings"),
        };
    }
};

} // namespace zarv::zarvpos_printer
