/*
 * Translates a printer role into the texts, configuration fields and change requests used by the
 * printer settings. The readers pick one role's field out of a full configuration, while
 * assignment() and paperChange() go the other way and fill one role's fields in an otherwise
 * default object. Nothing is stored here; the caller has to pass the results on. The returns after
 * the switches serve only values outside the three roles.
 */
#include "features/settings/domain/printer_roles.h"

#include "backend/printing/printer_service_wrapper.h"

namespace zarv::PrinterRoles {

using zarvpos_printer::PaperSize;
using PackageConfig = zarvpos_printer::PrinterConfig;

QString chooserTitle(QirPrinterType role)
{
    switch (role) {
    case QirPrinterType::main: return QStringLiteral("Үндсэн хэвлэгч сонгох");
    case QirPrinterType::kitchen: return QStringLiteral("Гал тогооны хэвлэгч сонгох");
    case QirPrinterType::label: return QStringLiteral("Шошго хэвлэгч сонгох");
    }
    return QString();
}

QString connectedMessage(QirPrinterType role, const QString& printerName)
{
    switch (role) {
    case QirPrinterType::main: return QStringLiteral("Үндсэн хэвлэгч холбогдлоо: ") + printerName;
    case QirPrinterType::kitchen: return QStringLiteral("Гал тогооны хэвлэгч холбогдлоо: ") + printerName;
    case QirPrinterType::label: return QStringLiteral("Шошго хэвлэгч холбогдлоо: ") + printerName;
    }
    return QString();
}

QString paperDialogTitle(QirPrinterType role)
{
    QString word;
    switch (role) {
    case QirPrinterType::main: word = QStringLiteral("Үндсэн"); break;
    case QirPrinterType::kitchen: word = QStringLiteral("Гал тогоо"); break;
    case QirPrinterType::label: word = QStringLiteral("Label"); break;
    }
    return word + QStringLiteral(" хэвлэгч - Цаасны хэмжээ");
}

// An empty result means the role has no printer yet, which is the test assignment() uses to decide
// on the paper size.
std::optional<QString> printerId(const PackageConfig& config, QirPrinterType role)
{
    switch (role) {
    case QirPrinterType::main: return config.mainPrinterId;
    case QirPrinterType::kitchen: return config.kitchenPrinterId;
    case QirPrinterType::label: return config.labelPrinterId;
    }
    return std::nullopt;
}

std::optional<QString> printerName(const PackageConfig& config, QirPrinterType role)
{
    switch (role) {
    case QirPrinterType::main: return config.mainPrinterName;
    case QirPrinterType::kitchen: return config.kitchenPrinterName;
    case QirPrinterType::label: return config.labelPrinterName;
    }
    return std::nullopt;
}

PaperSize paperSize(const std::optional<PackageConfig>& config, QirPrinterType role)
{
    // This fallback is separate from the size given to a first printer: without a configuration
    // the main role reads as 48 mm, yet assignment() then gives it 80 mm.
    if (!config)
        return role == QirPrinterType::main ? PaperSize::mm48 : PaperSize::mm72;
    switch (role) {
    case QirPrinterType::main: return config->mainPaperSize;
    case QirPrinterType::kitchen: return config->kitchenPaperSize;
    case QirPrinterType::label: return config->labelPaperSize;
    }
    return PaperSize::mm72;
}

PrinterAssignment assignment(QirPrinterType role, const QString& name, const std::optional<PackageConfig>& current)
{
    // The paper a till was set up for stays when its printer is chosen again (or replaced).
    const bool hadPrinter = current && printerId(*current, role).has_value();
    // An empty size leaves the stored paper alone. For example, a kitchen role with printer A and
    // 60 mm that switches to B gets a new id and name but no size, while a kitchen role without an
    // id gets 72 mm.
    const auto firstPaper = [hadPrinter](PaperSize size) { return hadPrinter ? std::nullopt : std::optional<PaperSize>(size); };
    PrinterAssignment chosen;
    switch (role) {
    case QirPrinterType::main:
        // The name serves as both id and name, in this and the other roles, so a printer is
        // identified by its name alone.
        chosen.mainPrinterId = name;
        chosen.mainPrinterName = name;
        chosen.mainPaperSize = firstPaper(PaperSize::mm80);
        break;
    case QirPrinterType::kitchen:
        chosen.kitchenPrinterId = name;
        chosen.kitchenPrinterName = name;
        chosen.kitchenPaperSize = firstPaper(PaperSize::mm72);
        break;
    case QirPrinterType::label:
        chosen.labelPrinterId = name;
        chosen.labelPrinterName = name;
        chosen.labelPaperSize = firstPaper(PaperSize::mm72);
        break;
    }
    return chosen;
}

PaperSizeChange paperChange(QirPrinterType role, PaperSize size)
{
    PaperSizeChange change;
    switch (role) {
    case QirPrinterType::main: change.mainPaperSize = size; break;
    case QirPrinterType::kitchen: change.kitchenPaperSize = size; break;
    case QirPrinterType::label: change.labelPaperSize = size; break;
    }
    return change;
}

QList<PaperChoice> paperChoices(QirPrinterType role)
{
    // The leading number is the size that is stored and the bracket names the paper. 72 mm and 80
    // mm both go on 80 mm paper, so the bracket cannot tell them apart.
    const PaperChoice mm48{QStringLiteral("48mm (58mm цаас)"), PaperSize::mm48};
    const PaperChoice mm60{QStringLiteral("60mm (70mm цаас)"), PaperSize::mm60};
    const PaperChoice mm72{QStringLiteral("72mm (80mm цаас)"), PaperSize::mm72};
    const PaperChoice mm80{QStringLiteral("80mm (80mm цаас)"), PaperSize::mm80};
    if (role == QirPrinterType::main)
        return {mm48, mm80};
    return {mm48, mm60, mm72, mm80};
}

QString paperSizeText(PaperSize size)
{
    // Cuts the two-letter prefix off the enumerator's name and appends the unit: "mm48" becomes
    // "48" and then "48mm". An enumerator named in another pattern would give a wrong text.
    return zarvpos_printer::enumName(size).mid(2) + QStringLiteral("mm");
}

} // namespace zarv::PrinterRoles
