#pragma once

#include "backend/printer/zarvpos_printer.h"
#include "backend/printing/print_page.h"
#include "backend/printing/printer_service_exception.h"
#include "foundation/notifiers/lifetime.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace zarv {

class StorageService;
class UserPrompts;

/// The printers and papers to assign to the three roles; what is not given keeps the
/// configuration in force.
struct PrinterAssignment {
    std::optional<QString> mainPrinterId{};
    std::optional<QString> mainPrinterName{};
    std::optional<zarvpos_printer::PaperSize> mainPaperSize{};
    std::optional<QString> kitchenPrinterId{};
    std::optional<QString> kitchenPrinterName{};
    std::optional<zarvpos_printer::PaperSize> kitchenPaperSize{};
    std::optional<QString> labelPrinterId{};
    std::optional<QString> labelPrinterName{};
    std::optional<zarvpos_printer::PaperSize> labelPaperSize{};
};

/// New paper sizes of the roles; a size not given stays.
struct PaperSizeChange {
    std::optional<zarvpos_printer::PaperSize> mainPaperSize{};
    std::optional<zarvpos_printer::PaperSize> kitchenPaperSize{};
    std::optional<zarvpos_printer::PaperSize> labelPaperSize{};
};

/// The one entry through which the application prints. A caller lays its document out as a
/// widget (off screen) and hands it to printImage: the printer and paper of the requested
/// role come from the configuration, the widget is rasterised, cleaned up for a thermal
/// printer and printed as a one-page black-and-white PDF on the named system printer.
/// Besides: the start of the printer package and the one-time move of the older printer
/// record into it, the printers of the roles and their papers, connection checks, the cash
/// drawer and the layouts' pixel sizes. A process-lifetime service in getIt. UI thread only.
class PrinterServiceWrapper {
public:
    static constexpr std::chrono::milliseconds kSettlingWait{100};

    /// Over the package's facade (the process's by default); the record store and the
    /// prompts are taken from the locator at first use unless given. Starts the repair of
    /// the history's connection types without waiting for it.
    explicit PrinterServiceWrapper(std::shared_ptr<zarvpos_printer::ZarvposPrinter> printer = nullptr,
                                   std::shared_ptr<StorageService> storage = nullptr,
                                   std::shared_ptr<UserPrompts> prompts = nullptr);
    PrinterServiceWrapper(const PrinterServiceWrapper&) = delete;
    PrinterServiceWrapper& operator=(const PrinterServiceWrapper&) = delete;

    /// Starts the printer package (loads the stored configuration); never fails.
    QCoro::Task<> init();
    /// The configuration in force, after the one-time migration of the older printer record
    /// (tried until it ran once); nothing on any error.
    QCoro::Task<std::optional<zarvpos_printer::PrinterConfig>> getConfiguration();
    /// The registered printers, newest first; empty on any error.
    QCoro::Task<QList<zarvpos_printer::PrinterDevice>> getPrinterHistory();
    /// Why the last print that answered false did not print, in the cashier's words, when the
    /// printer named a reason (paper out, offline, cover open, paused, an error); else "".
    QString lastFailureReason() const;

    /// Prints the widget `boundary` on the main printer, or the kitchen printer with
    /// `isSecondPrinter`; `labelPrint` prints on the label paper, on a page as long as the
    /// label (die-cut stock is fed label by label). The job is named
    /// "ZarvPOS #<billNo>", or "Print Job" without a bill number. True when the system
    /// printed it; false when it did not (a failed or timed-out print, paper out). Throws
    /// PrintOperationException or PrinterConfigurationException for a missing widget,
    /// configuration, printer id or registration, and for a failure of the capture or print
    /// path.
    QCoro::Task<bool> printImage(QPointer<QWidget> boundary, std::optional<QString> billNo = std::nullopt,
                                 bool isSecondPrinter = false, bool labelPrint = false);

    /// Whether the main printer is registered as a Bluetooth printer, or as a system printer
    /// that the system lists under its name. Never throws.
    QCoro::Task<bool> isPrinterConnected();
    QCoro::Task<bool> isConnectedUsbPrint();
    QCoro::Task<bool> isConnectedBlueToothPrint();

    /// Registers the printer `printerId` in the history unless it is there; throws
    /// PrinterConnectionException "Failed to connect printer".
    QCoro::Task<bool> connectPrinter(QString printerId);
    /// Writes a configuration with the roles of `assignment` over those in force; throws
    /// PrinterConfigurationException "Failed to configure printers" (the previous one
    /// stays in force).
    QCoro::Task<> configurePrinters(PrinterAssignment assignment);
    /// Changes the paper sizes given; the store's answer. Throws
    /// PrinterConfigurationException "Failed to update paper size configuration".
    QCoro::Task<bool> updatePaperSize(PaperSizeChange change);
    /// Opens the cash drawer; throws PrintOperationException "Failed to open cashbox".
    QCoro::Task<> openCashbox();

    static double receiptWidthPxFor(zarvpos_printer::PaperSize paperSize);
    static double receiptFontPxFor(zarvpos_printer::PaperSize paperSize);
    /// Of the main paper size (mm80 without a configuration).
    QCoro::Task<double> getMainReceiptWidthPx();
    QCoro::Task<double> getMainReceiptFontPx();
    /// The label paper size (mm72 without a configuration) and its label width.
    QCoro::Task<zarvpos_printer::PaperSize> getLabelPaperSize();
    QCoro::Task<double> getLabelPaperWidthPx();

    QMap<QString, int> getQueueStats() const { return m_printer->getQueueStats(); }
    zarvpos_printer::PrintQueue& eventStream() { return m_printer->eventStream(); }

    zarvpos_printer::ZarvposPrinter& printer() { return *m_printer; }
    /// The capture of `widget` at `pixelRatio` device pixels per pixel, flattened on white
    /// (white where the widget paints nothing); drawn in slices with the event loop let
    /// through between them. Null when there is nothing to capture.
    static QCoro::Task<QImage> capture(QPointer<QWidget> widget, int pixelRatio);
    /// Keeps the text of a capture on the picture. Qt's paint engine takes a glyph from its
    /// glyph cache up to QT_MAX_CACHED_GLYPH_SIZE device pixels (64 unless set) and draws a
    /// larger one as an outline; the FreeType font engine renders cache images only up to 64
    /// pixels and answers a larger glyph with its metrics alone. With the limit above 64 the
    /// text between the two is drawn as nothing: a receipt's 23 px text at the pixel ratio of
    /// 3 (69 device pixels) vanished from the page. So a limit above 64 in the environment is
    /// lowered to 64; text up to 64 device pixels (the receipt's 20 px text on 48 mm paper at
    /// ratio 3, every receipt text at ratio 2) still comes from the cache. Call once before
    /// anything draws text: Qt reads the limit at the first text drawn.
    static void keepCapturedTextDrawn();

private:
    QCoro::Task<> migrateOnce();
    QCoro::Task<> repairHistory();
    QCoro::Task<bool> printThroughPdf(QImage flattened, zarvpos_printer::PrinterDevice device,
                                      zarvpos_printer::PaperSize paperSize, std::optional<QString> billNo,
                                      PageLength length);
    QCoro::Task<bool> printThroughImage(QImage flattened, QString printerId);
    std::shared_ptr<StorageService> storage();

    std::shared_ptr<zarvpos_printer::ZarvposPrinter> m_printer;
    std::shared_ptr<StorageService> m_storage;
    std::shared_ptr<UserPrompts> m_prompts;
    bool m_migrationAttempted = false;
    Lifetime m_lifetime; ///< a print or a check may end after the service is gone
};

} // namespace zarv
