#pragma once

#include "backend/printer/printer_config.h"
#include "backend/printer/printer_enums.h"

#include <QList>
#include <QString>

#include <optional>

namespace zarv {

struct PaperSizeChange;
struct PrinterAssignment;

/// The printer roles, in this order: the receipt printer, the kitchen printer, the label
/// printer.
enum class QirPrinterType { main, kitchen, label };

/// What the settings pages show and store per role.
namespace PrinterRoles {

/// "Үндсэн хэвлэгч сонгох", "Гал тогооны хэвлэгч сонгох", "Шошго хэвлэгч сонгох".
QString chooserTitle(QirPrinterType role);
/// The toast after a printer was chosen: "Үндсэн хэвлэгч холбогдлоо: " … and the name.
QString connectedMessage(QirPrinterType role, const QString& printerName);
/// The paper-size dialog's title: "Үндсэн", "Гал тогоо", "Label" + " хэвлэгч - Цаасны хэмжээ".
QString paperDialogTitle(QirPrinterType role);

/// The role's printer id, name and paper size in `config`.
std::optional<QString> printerId(const zarvpos_printer::PrinterConfig& config, QirPrinterType role);
std::optional<QString> printerName(const zarvpos_printer::PrinterConfig& config, QirPrinterType role);
/// The role's size; with no configuration mm48 for the main printer and mm72 for the others.
zarvpos_printer::PaperSize paperSize(const std::optional<zarvpos_printer::PrinterConfig>& config, QirPrinterType role);

/// What choosing `name` for the role stores: its id and name, and for a role that had no
/// printer in `current` 80 mm (main) or 72 mm (kitchen, label) paper; a role that had one
/// keeps its stored paper size. The other roles are left as they are.
PrinterAssignment assignment(QirPrinterType role, const QString& name,
                             const std::optional<zarvpos_printer::PrinterConfig>& current = std::nullopt);
/// A size change of the role alone.
PaperSizeChange paperChange(QirPrinterType role, zarvpos_printer::PaperSize size);

/// One choice of the paper-size dialog.
struct PaperChoice {
    QString label;
    zarvpos_printer::PaperSize size;
};
/// "48mm (58mm цаас)" and "80mm (80mm цаас)" for the main printer; all four for the others.
QList<PaperChoice> paperChoices(QirPrinterType role);
/// The text of a paper size in messages: "48mm", "60mm", "72mm", "80mm".
QString paperSizeText(zarvpos_printer::PaperSize size);

} // namespace PrinterRoles

} // namespace zarv
