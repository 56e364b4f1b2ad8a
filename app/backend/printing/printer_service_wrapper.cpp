/*
 * Carries a widget to a receipt or label printer and manages the configuration this needs.
 * printImage reads the configuration and the printer history, captures the widget slice by slice,
 * and then follows the device's connection type: USB goes through a PDF page built on a worker,
 * Bluetooth through a black-and-white PNG. The history is therefore the key shared state, as a
 * device missing from it cannot be printed on. Reading the configuration through getConfiguration
 * also takes over the older stored setting when there is no newer one. Coroutines that use members
 * after a wait generally check m_lifetime first.
 */
#include "backend/printing/printer_service_wrapper.h"

#include "backend/printing/capture_image.h"
#include "backend/services/user_prompts.h"
#include "backend/storage/storage_service.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "utilities/background_worker.h"
#include "utilities/clock.h"

#include <QBuffer>
#include <QDebug>
#include <QLayout>
#include <QPainter>

#include <algorithm>

namespace zarv {

using zarvpos_printer::ConnectionType;
using zarvpos_printer::enumName;
using zarvpos_printer::enumText;
using zarvpos_printer::EnumField;
using zarvpos_printer::MissingPluginException;
using zarvpos_printer::PaperSize;
using zarvpos_printer::PrinterCapabilities;
using zarvpos_printer::PrinterDevice;
using zarvpos_printer::PrinterEncoding;
using zarvpos_printer::PrinterErrorType;
using zarvpos_printer::PrinterException;
using zarvpos_printer::PrinterType;
using zarvpos_printer::SystemPrinter;
using zarvpos_printer::ZarvposPrinter;
/// The printer package's configuration (not the record store's older PrinterConfig).
using PackageConfig = zarvpos_printer::PrinterConfig;

namespace {

const QString kPaperOutMessage = QStringLiteral("Принтер цаас дууссан эсвэл гацсан байна.");
/// Rows of device pixels rendered before the event loop gets a turn.
constexpr int kCaptureSliceRows = 384;
/// The largest glyph, in device pixels, that the FreeType font engine renders for the glyph
/// cache (Qt's QT_MAX_CACHED_GLYPH_SIZE, fixed when Qt is built).
constexpr int kFontEngineCachedGlyphPixels = 64;

// An absent text becomes an invalid QVariant, which the exception's context text writes as null.
QVariant optionalText(const std::optional<QString>& text)
{
    return text ? QVariant(*text) : QVariant();
}

QVariant optionalPaper(const std::optional<PaperSize>& paper)
{
    return paper ? QVariant(enumName(*paper)) : QVariant();
}

// The id doubles as the name. For a USB printer it has to be the system printer's name, because
// isConnectedUsbPrint compares the device name with the names the system lists. The connection
// type follows from the shape of the id alone: whatever does not look like a Bluetooth address
// counts as USB.
PrinterDevice deviceFor(const QString& printerId)
{
    PrinterDevice device;
    device.id = printerId;
    device.name = printerId;
    device.type = PrinterType::thermal;
    device.connectionType =
        PrinterDevice::looksLikeBluetoothAddress(printerId) ? ConnectionType::bluetooth : ConnectionType::usb;
    device.isAvailable = true;
    device.isBuiltIn = false;
    device.capabilities = PrinterCapabilities{.paperWidthMm = 80,
                                              .maxPrintWidthDots = 384,
                                              .supportsCut = true,
                                              .supportsBarcode = true,
                                              .supportsQRCode = true,
                                              .supportsColor = false,
                                              .supportsDrawer = false,
                                              .supportedFeatures = std::nullopt};
    return device;
}

// The common starting point of migrateOnce and configurePrinters. The printer ids, names, paper
// sizes and label template are left for the caller to fill in.
PackageConfig newConfiguration()
{
    PackageConfig config;
    config.mainEncoding = PrinterEncoding::cp866;
    config.kitchenEncoding = PrinterEncoding::cp866;
    config.labelEncoding = PrinterEncoding::cp866;
    config.autoCut = true;
    config.openDrawer = false;
    config.copies = 1;
    return config;
}

// Widths without a case of their own fall to mm80: 60 gives mm60, while 80, 58 and 0 all give
// mm80.
PaperSize paperOfWidth(int mm)
{
    switch (mm) {
    case 48:
        return PaperSize::mm48;
    case 60:
        return PaperSize::mm60;
    case 72:
        return PaperSize::mm72;
    default:
        return PaperSize::mm80;
    }
}

} // namespace

// The repair starts in the body, once every member is initialised, since the coroutine uses
// m_printer and m_lifetime straight away. Storage and prompts are kept as given and looked up
// later when they are null.
PrinterServiceWrapper::PrinterServiceWrapper(std::shared_ptr<ZarvposPrinter> printer,
                                             std::shared_ptr<StorageService> storage,
                                             std::shared_ptr<UserPrompts> prompts)
    : m_printer(printer ? std::move(printer) : ZarvposPrinter::instance())
    , m_storage(std::move(storage))
    , m_prompts(std::move(prompts))
{
    startDetached(repairHistory(), QStringLiteral("[Printer] history repair"));
}

// The lookup waits until the store is first needed, and its result is kept. While the result is
// null, the next call looks again.
std::shared_ptr<StorageService> PrinterServiceWrapper::storage()
{
    if (!m_storage)
        m_storage = getIt.require<StorageService>();
    return m_storage;
}

QString PrinterServiceWrapper::lastFailureReason() const
{
    return m_printer->lastFailureReason();
}

QCoro::Task<> PrinterServiceWrapper::init()
{
    // A failed start is logged and not passed on, so the caller of init can carry on without a
    // printer.
    try {
        co_await m_printer->initialize();
    } catch (const std::exception& error) {
        logWarning(QStringLiteral("[Printer] start of the printer package failed: ") + QString::fromUtf8(error.what()));
    }
}

// Each read first gives migrateOnce its chance. An empty result can mean that nothing is
// configured, that reading failed or that the service is gone; callers cannot tell these apart.
QCoro::Task<std::optional<PackageConfig>> PrinterServiceWrapper::getConfiguration()
{
    const Alive alive(m_lifetime);
    try {
        co_await migrateOnce();
        if (!alive)
            co_return std::nullopt;
        co_return m_printer->currentConfig();
    } catch (const std::exception& error) {
        logWarning(QStringLiteral("[Printer] configuration unavailable: ") + QString::fromUtf8(error.what()));
    }
    co_return std::nullopt;
}

QCoro::Task<> PrinterServiceWrapper::migrateOnce()
{
    if (m_migrationAttempted)
        co_return;
    // Raised before anything can suspend, so that a second read arriving during configure does not
    // start another takeover. That second read returns from here at once and sees whatever
    // configuration is current at that moment. The flag is lowered again when the store is not
    // ready or the takeover throws; the other exits leave it up, and later reads skip the work.
    m_migrationAttempted = true;
    // A configuration already in the printer package wins: the older setting is not even looked
    // at.
    if (m_printer->currentConfig())
        co_return;

    std::shared_ptr<Box<zarv::PrinterConfig>> box;
    const std::shared_ptr<StorageService> store = storage();
    if (store)
        box = store->printerBox();
    if (!box || !box->isOpen()) {
        m_migrationAttempted = false; // the store is not ready: the next read tries again
        co_return;
    }
    // An open but empty box is a final answer, unlike a closed one, so the flag stays raised.
    if (box->isEmpty())
        co_return;

    try {
        // The upper-case key is tried first, the lower-case one just when the first holds nothing.
        std::optional<zarv::PrinterConfig> legacy = box->get(BoxKey(QStringLiteral("PRINTER_CONFIG")));
        if (!legacy)
            legacy = box->get(BoxKey(QStringLiteral("printer_config")));
        if (!legacy)
            co_return;
        const std::optional<PrinterTakeover> taken = legacy->takeover();
        if (!taken)
            co_return;
        // The older setting supplies one text per printer, used both as id and as name, and a
        // paper width in millimetres. A main width of 72 becomes mm72, and an unlisted one such as
        // 58 becomes mm80. The label paper and template are not taken from it and get fixed
        // values.
        PackageConfig config = newConfiguration();
        config.mainPrinterId = taken->mainPrinter;
        config.mainPrinterName = taken->mainPrinter;
        config.mainPaperSize = paperOfWidth(taken->mainPaperMm);
        config.kitchenPrinterId = taken->kitchenPrinter;
        config.kitchenPrinterName = taken->kitchenPrinter;
        config.kitchenPaperSize = paperOfWidth(taken->kitchenPaperMm);
        config.labelPaperSize = PaperSize::mm72;
        config.labelTemplate = QStringLiteral("1");
        co_await m_printer->configure(config);
        logInfo(QStringLiteral("[Printer] the older printer setting was taken over: ") + taken->mainPrinter);
    } catch (const std::exception& error) {
        m_migrationAttempted = false;
        logWarning(QStringLiteral("[Printer] taking over the older printer setting failed: ") +
                   QString::fromUtf8(error.what()));
    }
}

// Looks for devices whose id has the form of a Bluetooth address but which are recorded with
// another connection type. printImage chooses its route by that type, so such a device would be
// sent the wrong way, and connectPrinter would not correct it because it accepts a known id as it
// stands. The loop runs over its own copy of the history, which the connect calls cannot disturb.
QCoro::Task<> PrinterServiceWrapper::repairHistory()
{
    const Alive alive(m_lifetime);
    try {
        const QList<PrinterDevice> history = co_await m_printer->getPrinterHistory();
        if (!alive)
            co_return;
        for (const PrinterDevice& device : history) {
            if (!PrinterDevice::looksLikeBluetoothAddress(device.id) || device.connectionType == ConnectionType::bluetooth)
                continue;
            PrinterDevice repaired = device;
            repaired.connectionType = ConnectionType::bluetooth;
            co_await m_printer->connect(repaired);
            if (!alive)
                co_return;
        }
    } catch (const std::exception&) {
        // The first refusal ends the walk: this platform registers no Bluetooth printer.
    }
}

// An unreadable history comes back as an empty list, so printImage reports the printer as not
// found instead of passing on the reading error.
QCoro::Task<QList<PrinterDevice>> PrinterServiceWrapper::getPrinterHistory()
{
    try {
        co_return co_await m_printer->getPrinterHistory();
    } catch (const std::exception& error) {
        logWarning(QStringLiteral("[Printer] printer history unavailable: ") + QString::fromUtf8(error.what()));
    }
    co_return QList<PrinterDevice>{};
}

// Lowers the limit but does not raise it: 256 becomes 64, while 48 or an unset variable stays as
// it is. The change applies to the environment of the whole process.
void PrinterServiceWrapper::keepCapturedTextDrawn()
{
    // Qt reads the variable as a number (0, the unset value, for any other text).
    if (qEnvironmentVariableIntValue("QT_MAX_CACHED_GLYPH_SIZE") > kFontEngineCachedGlyphPixels)
        qputenv("QT_MAX_CACHED_GLYPH_SIZE", QByteArray::number(kFontEngineCachedGlyphPixels));
}

// A null image stands for every failure: no widget, an empty size, no memory for the picture, or a
// widget destroyed between two slices. The QPointer is tested again at the start of each slice
// because the event loop runs in between and may delete the widget. Widgets may be painted on the
// UI thread alone, which is why the work is cut into slices and not moved to a worker.
QCoro::Task<QImage> PrinterServiceWrapper::capture(QPointer<QWidget> widget, int pixelRatio)
{
    if (!widget)
        co_return QImage();
    // A widget that was not shown yet can still have styling and layout pending. Both are settled
    // before size() is read; otherwise the picture could get the wrong dimensions.
    widget->ensurePolished();
    if (QLayout* layout = widget->layout())
        layout->activate();
    const QSize logical = widget->size();
    if (logical.isEmpty())
        co_return QImage();
    // Painted over opaque white: the same picture as a transparent capture composited over
    // white afterwards, without a second full-size copy.
    QImage image = newCaptureImage(logical * pixelRatio);
    if (image.isNull())
        co_return QImage();
    // With the ratio set, the painter works in the widget's logical coordinates while the image
    // holds pixelRatio times as many pixels each way.
    image.setDevicePixelRatio(pixelRatio);
    // At ratio 3 a slice is 384 / 3 = 128 logical rows, at ratio 2 it is 192. A widget 300 rows
    // high at ratio 3 is painted as rows 0–127, 128–255 and 256–299. The lower bound of 1 keeps
    // the loop advancing even for a ratio above 384.
    const int sliceRows = std::max(1, kCaptureSliceRows / pixelRatio);
    for (int top = 0; top < logical.height(); top += sliceRows) {
        if (!widget)
            co_return QImage();
        const QRect slice(0, top, logical.width(), std::min(sliceRows, logical.height() - top));
        QPainter painter(&image);
        painter.fillRect(slice, Qt::white); // slice by slice: a long receipt's capture is large
        // The region limits painting to this slice, and the offset puts it at its own place in the
        // image; with a zero offset each slice would land at the top. DrawChildren without
        // DrawWindowBackground keeps the white just filled in.
        widget->render(&painter, slice.topLeft(), QRegion(slice), QWidget::DrawChildren);
        // Ended before the wait, so no painter is open on the image while other events run. After
        // the last slice there is nothing left to wait for.
        painter.end();
        if (top + sliceRows < logical.height())
            co_await passThroughEventLoop();
    }
    // Back to 1, so that later steps measure the picture in plain pixels.
    image.setDevicePixelRatio(1);
    co_return image;
}

// Missing preconditions are thrown as exceptions: no widget, no configuration, no printer id, a
// printer unknown to the history, an empty capture. False means that the service went away, that
// paper-out was reported and shown, or that the print call itself answered false.
QCoro::Task<bool> PrinterServiceWrapper::printImage(QPointer<QWidget> boundary, std::optional<QString> billNo,
                                                    bool isSecondPrinter, bool labelPrint)
{
    const Alive alive(m_lifetime);
    co_await sleepFor(kSettlingWait);
    if (!alive)
        co_return false;
    if (!boundary)
        throw PrintOperationException(QStringLiteral("Failed to get RenderObject from GlobalKey"), nullptr,
                                      PrintErrorContext{{QStringLiteral("labelPrint"), labelPrint},
                                                        {QStringLiteral("isSecondPrinter"), isSecondPrinter}});

    const std::optional<PackageConfig> config = co_await getConfiguration();
    if (!alive)
        co_return false;
    if (!config)
        throw PrinterConfigurationException(QStringLiteral("No printer configuration found"), nullptr,
                                            PrintErrorContext{{QStringLiteral("isSecondPrinter"), isSecondPrinter}});
    const std::optional<QString> printerId = isSecondPrinter ? config->kitchenPrinterId : config->mainPrinterId;
    if (!printerId)
        throw PrinterConfigurationException(QStringLiteral("No printer ID configured"), nullptr,
                                            PrintErrorContext{{QStringLiteral("isSecondPrinter"), isSecondPrinter}});
    // The label paper takes precedence when both flags are set.
    const PaperSize paperSize = labelPrint        ? config->labelPaperSize.value()
                                : isSecondPrinter ? config->kitchenPaperSize.value()
                                                  : config->mainPaperSize.value();

    const QList<PrinterDevice> history = co_await getPrinterHistory();
    if (!alive)
        co_return false;
    const auto found = std::find_if(history.begin(), history.end(),
                                    [&](const PrinterDevice& device) { return device.id == *printerId; });
    // Also reached when the history could not be read, as getPrinterHistory then returns an empty
    // list.
    if (found == history.end())
        throw PrinterConfigurationException(QStringLiteral("Printer not found in history. Please reconnect in Settings"),
                                            nullptr,
                                            PrintErrorContext{{QStringLiteral("printerId"), *printerId},
                                                              {QStringLiteral("isSecondPrinter"), isSecondPrinter}});
    const PrinterDevice device = *found;

    const bool isBluetooth = device.connectionType == ConnectionType::bluetooth;
    // The ratio sets the capture's resolution: a widget 576 wide gives 1728 pixels for USB and
    // 1152 otherwise. The PDF route scales its picture to the paper afterwards.
    const int pixelRatio = device.connectionType == ConnectionType::usb ? 3 : 2;
    qDebug().noquote() << "isBluetooth: " + QString::fromLatin1(isBluetooth ? "true" : "false");
    qDebug().noquote() << "paperSize: " + enumText(paperSize);
    qDebug().noquote() << "pixelRatio: " + QString::number(pixelRatio);

    // Tested a second time because the widget may have been destroyed while the configuration and
    // the history were being read.
    if (!boundary)
        throw PrintOperationException(QStringLiteral("Failed to get RenderObject from GlobalKey"), nullptr,
                                      PrintErrorContext{{QStringLiteral("labelPrint"), labelPrint},
                                                        {QStringLiteral("isSecondPrinter"), isSecondPrinter}});
    const QImage captured = co_await capture(boundary, pixelRatio);
    if (!alive)
        co_return false;
    if (captured.isNull())
        throw PrintOperationException(QStringLiteral("Failed to convert image to bytes"));

    // The handlers just note what happened. The decision comes after the lifetime check, so a
    // service destroyed during the print ends with false and m_prompts is not touched.
    std::exception_ptr failed;
    bool paperOut = false;
    try {
        if (device.connectionType == ConnectionType::usb)
            co_return co_await printThroughPdf(captured, device, paperSize, billNo,
                                               labelPrint ? PageLength::picture : PageLength::roll);
        if (isBluetooth)
            co_return co_await printThroughImage(captured, *printerId);
        // Thrown inside the try on purpose of form: it reaches the caller as the cause of the
        // "Failed to print image" exception below, like the other failures.
        throw PrintOperationException(QStringLiteral("Unsupported printer connection type"), nullptr,
                                      PrintErrorContext{{QStringLiteral("connectionType"), device.connectionType.name()},
                                                        {QStringLiteral("printerId"), *printerId}});
    } catch (const PrinterException& error) {
        // Paper-out arriving here as a PrinterException is an everyday event that the cashier can
        // settle, so it becomes a toast and false. Other errors are wrapped and thrown.
        if (error.type() == PrinterErrorType::paperOut)
            paperOut = true;
        else
            failed = std::current_exception();
    } catch (...) {
        failed = std::current_exception();
    }
    if (!alive)
        co_return false;
    if (paperOut) {
        if (const std::shared_ptr<UserPrompts> prompts = getIt.require(m_prompts))
            prompts->showError(kPaperOutMessage);
        co_return false;
    }
    // The original exception travels along as the cause, so its text appears under "Caused by" in
    // what(), next to the printer and paper it happened with.
    throw PrintOperationException(QStringLiteral("Failed to print image"), failed,
                                  PrintErrorContext{{QStringLiteral("printerId"), *printerId},
                                                    {QStringLiteral("printerName"), device.name},
                                                    {QStringLiteral("connectionType"), device.connectionType.name()},
                                                    {QStringLiteral("paperSize"), enumName(paperSize)}});
}

QCoro::Task<bool> PrinterServiceWrapper::printThroughPdf(QImage flattened, PrinterDevice device, PaperSize paperSize,
                                                         std::optional<QString> billNo, PageLength length)
{
    const Alive alive(m_lifetime);
    std::optional<QString> failure;
    try {
        // The lambda captures copies and not `this`, so the worker can finish even if the service
        // is destroyed meanwhile. Copying a QImage shares its pixels, which keeps the capture
        // cheap.
        auto building = runInWorker([flattened, paperSize, length] { return PrintPicture::buildPdfPage(flattened, paperSize, length); });
        WorkerResult<PrintPage> built = co_await building;
        if (!alive)
            co_return false;
        // A worker failure arrives as a value; throwing it here sends it through the same handler
        // as an error from printPdf.
        if (!built)
            throw std::runtime_error(("the page could not be made: " + built.error().message).toStdString());
        const PrintPage& page = built.value();
        const QString jobName = billNo ? QStringLiteral("ZarvPOS #") + *billNo : QStringLiteral("Print Job");
        // The page's own height goes along with the paper size, since the length varies with the
        // receipt or label. A bill number "123" gives the job name "ZarvPOS #123".
        co_return co_await m_printer->printPdf(page.pdf, jobName, paperSize, device.id, page.pageHeightMm);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    throw PrintOperationException(QStringLiteral("PDF хэвлэхэд алдаа гарлаа: ") + *failure);
}

QCoro::Task<bool> PrinterServiceWrapper::printThroughImage(QImage flattened, QString printerId)
{
    // Grey has to come first because threshold looks at the red channel alone. Pure red has 255
    // there and would turn white; its luminance lies well below 128, so after toGrey it prints
    // black.
    const QImage blackAndWhite = PrintPicture::threshold(PrintPicture::toGrey(flattened));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    blackAndWhite.save(&buffer, "PNG", 100 - 3 * 10); // zlib level 3
    // Decoding the bytes again checks the encoding before anything is sent: a failed save leaves
    // data that does not decode. The decoded picture also supplies the dimensions for the error
    // below.
    const QImage decoded = QImage::fromData(png, "PNG");
    if (decoded.isNull())
        throw PrintOperationException(QStringLiteral("Failed to decode image for Bluetooth printing"), nullptr,
                                      PrintErrorContext{{QStringLiteral("printerId"), printerId},
                                                        {QStringLiteral("imageSize"), png.size()}});
    const bool printed = co_await m_printer->printImage(png, printerId);
    // A refusal is turned into an exception, so this method either returns true or throws.
    if (!printed)
        throw PrintOperationException(QStringLiteral("Bluetooth image printing failed"), nullptr,
                                      PrintErrorContext{{QStringLiteral("printerId"), printerId},
                                                        {QStringLiteral("imageWidth"), decoded.width()},
                                                        {QStringLiteral("imageHeight"), decoded.height()}});
    co_return true;
}

// True needs all three: a main printer is configured, the history lists it as USB, and the system
// currently lists a printer of exactly that name. Errors count as not connected.
QCoro::Task<bool> PrinterServiceWrapper::isConnectedUsbPrint()
{
    const Alive alive(m_lifetime);
    try {
        const std::optional<PackageConfig> config = co_await getConfiguration();
        if (!alive || !config || !config->mainPrinterId)
            co_return false;
        const QList<PrinterDevice> history = co_await getPrinterHistory();
        if (!alive)
            co_return false;
        const auto device = std::find_if(history.begin(), history.end(),
                                         [&](const PrinterDevice& d) { return d.id == *config->mainPrinterId; });
        if (device == history.end() || device->connectionType != ConnectionType::usb)
            co_return false;
        const QList<SystemPrinter> printers = co_await m_printer->systemPrinting().listPrinters();
        co_return std::any_of(printers.begin(), printers.end(),
                              [&](const SystemPrinter& printer) { return printer.name == device->name; });
    } catch (const std::exception& error) {
        logWarning(QStringLiteral("[Printer] USB check failed: ") + QString::fromUtf8(error.what()));
    }
    co_return false;
}

// The history entry decides on its own; no connection is tried here. After the second wait just
// local values are used, so no further lifetime check is needed.
QCoro::Task<bool> PrinterServiceWrapper::isConnectedBlueToothPrint()
{
    const Alive alive(m_lifetime);
    try {
        const std::optional<PackageConfig> config = co_await getConfiguration();
        if (!alive || !config || !config->mainPrinterId)
            co_return false;
        const QList<PrinterDevice> history = co_await getPrinterHistory();
        co_return std::any_of(history.begin(), history.end(), [&](const PrinterDevice& d) {
            return d.id == *config->mainPrinterId && d.connectionType == ConnectionType::bluetooth;
        });
    } catch (const std::exception&) {
    }
    co_return false;
}

// Both checks run, even when the first one already answered true. The lifetime check between them
// is needed because the second is again a call on this object.
QCoro::Task<bool> PrinterServiceWrapper::isPrinterConnected()
{
    const Alive alive(m_lifetime);
    const bool bluetooth = co_await isConnectedBlueToothPrint();
    if (!alive)
        co_return false;
    const bool usb = co_await isConnectedUsbPrint();
    co_return bluetooth || usb;
}

QCoro::Task<bool> PrinterServiceWrapper::connectPrinter(QString printerId)
{
    const Alive alive(m_lifetime);
    std::exception_ptr failed;
    try {
        const QList<PrinterDevice> history = co_await m_printer->getPrinterHistory();
        if (!alive)
            co_return false;
        // A printer already in the history counts as connected and is not contacted. A new one is
        // registered from its id alone, and a false from connect is passed on, while exceptions
        // are wrapped.
        if (std::any_of(history.begin(), history.end(), [&](const PrinterDevice& d) { return d.id == printerId; }))
            co_return true;
        co_return co_await m_printer->connect(deviceFor(printerId));
    } catch (...) {
        failed = std::current_exception();
    }
    throw PrinterConnectionException(QStringLiteral("Failed to connect printer"), failed,
                                     PrintErrorContext{{QStringLiteral("printerId"), printerId}});
}

QCoro::Task<> PrinterServiceWrapper::configurePrinters(PrinterAssignment assignment)
{
    std::exception_ptr failed;
    try {
        // Read straight from the package and not through getConfiguration, so an assignment does
        // not trigger the takeover of the older setting.
        const std::optional<PackageConfig> current = m_printer->currentConfig();
        // The given value wins, then the current one, then nothing. An assignment naming just a
        // kitchen printer keeps the main and label printers. It also follows that an id can be
        // replaced this way but not cleared, because an empty field means "keep".
        const auto keep = [&](const std::optional<QString>& given, std::optional<QString> PackageConfig::*member) {
            return given ? given : current ? (*current).*member : std::nullopt;
        };
        // Works like keep, with a fixed size as the last step, because a paper size must have a
        // value: 80 mm for the main printer, 72 mm for the kitchen and label printers.
        const auto keepPaper = [&](std::optional<PaperSize> given, EnumField<PaperSize> PackageConfig::*member,
                                   PaperSize fallback) {
            return given ? *given : current ? ((*current).*member).value() : fallback;
        };
        PackageConfig config = newConfiguration();
        config.mainPrinterId = keep(assignment.mainPrinterId, &PackageConfig::mainPrinterId);
        config.mainPrinterName = keep(assignment.mainPrinterName, &PackageConfig::mainPrinterName);
        config.mainPaperSize = keepPaper(assignment.mainPaperSize, &PackageConfig::mainPaperSize, PaperSize::mm80);
        config.kitchenPrinterId = keep(assignment.kitchenPrinterId, &PackageConfig::kitchenPrinterId);
        config.kitchenPrinterName = keep(assignment.kitchenPrinterName, &PackageConfig::kitchenPrinterName);
        config.kitchenPaperSize = keepPaper(assignment.kitchenPaperSize, &PackageConfig::kitchenPaperSize, PaperSize::mm72);
        config.labelPrinterId = keep(assignment.labelPrinterId, &PackageConfig::labelPrinterId);
        config.labelPrinterName = keep(assignment.labelPrinterName, &PackageConfig::labelPrinterName);
        config.labelPaperSize = keepPaper(assignment.labelPaperSize, &PackageConfig::labelPaperSize, PaperSize::mm72);
        config.labelTemplate = current ? current->labelTemplate : QStringLiteral("1");
        co_await m_printer->configure(config);
        co_return;
    } catch (...) {
        failed = std::current_exception();
    }
    throw PrinterConfigurationException(QStringLiteral("Failed to configure printers"), failed,
                                        PrintErrorContext{{QStringLiteral("mainPrinterId"), optionalText(assignment.mainPrinterId)},
                                                          {QStringLiteral("kitchenPrinterId"), optionalText(assignment.kitchenPrinterId)},
                                                          {QStringLiteral("labelPrinterId"), optionalText(assignment.labelPrinterId)}});
}

QCoro::Task<bool> PrinterServiceWrapper::updatePaperSize(PaperSizeChange change)
{
    // Built up front because both exceptions below carry it.
    const PrintErrorContext context{{QStringLiteral("mainPaperSize"), optionalPaper(change.mainPaperSize)},
                                    {QStringLiteral("kitchenPaperSize"), optionalPaper(change.kitchenPaperSize)}};
    const Alive alive(m_lifetime);
    std::exception_ptr failed;
    try {
        const std::optional<PackageConfig> current = co_await getConfiguration();
        if (!alive)
            co_return false;
        // Thrown within the try, so the caller receives "Failed to update paper size
        // configuration" with this exception as its cause.
        if (!current)
            throw PrinterConfigurationException(QStringLiteral("No printer configuration found"), nullptr, context);
        // Starts from a full copy, so printers, encodings and copies carry over and sizes missing
        // from the change stay as they are. customSettings is the exception: it is handed on
        // empty.
        PackageConfig next = *current;
        if (change.mainPaperSize)
            next.mainPaperSize = *change.mainPaperSize;
        if (change.kitchenPaperSize)
            next.kitchenPaperSize = *change.kitchenPaperSize;
        if (change.labelPaperSize)
            next.labelPaperSize = *change.labelPaperSize;
        next.customSettings = std::nullopt;
        co_return co_await m_printer->updateConfig(next);
    } catch (...) {
        failed = std::current_exception();
    }
    throw PrinterConfigurationException(QStringLiteral("Failed to update paper size configuration"), failed, context);
}

// A platform without the plugin is treated as having no drawer to open and returns quietly. A
// drawer that answers false is an error, and other exceptions pass through unchanged.
QCoro::Task<> PrinterServiceWrapper::openCashbox()
{
    bool opened = false;
    try {
        opened = co_await m_printer->openCashbox();
    } catch (const MissingPluginException&) {
        co_return;
    }
    if (!opened)
        throw PrintOperationException(QStringLiteral("Failed to open cashbox"), nullptr, PrintErrorContext{});
}

double PrinterServiceWrapper::receiptWidthPxFor(PaperSize paperSize)
{
    return paperMetrics(paperSize).receiptWidthPx;
}

double PrinterServiceWrapper::receiptFontPxFor(PaperSize paperSize)
{
    return paperMetrics(paperSize).receiptFontPx;
}

QCoro::Task<double> PrinterServiceWrapper::getMainReceiptWidthPx()
{
    // Without a readable configuration the layout still gets a width, that of 80 mm paper, which
    // is also the main printer's default in configurePrinters.
    const std::optional<PackageConfig> config = co_await getConfiguration();
    co_return receiptWidthPxFor(config ? config->mainPaperSize.value() : PaperSize::mm80);
}

QCoro::Task<double> PrinterServiceWrapper::getMainReceiptFontPx()
{
    const std::optional<PackageConfig> config = co_await getConfiguration();
    co_return receiptFontPxFor(config ? config->mainPaperSize.value() : PaperSize::mm80);
}

// Falls back to 72 mm, the label default used by migrateOnce and configurePrinters as well.
QCoro::Task<PaperSize> PrinterServiceWrapper::getLabelPaperSize()
{
    const std::optional<PackageConfig> config = co_await getConfiguration();
    co_return config ? config->labelPaperSize.value() : PaperSize::mm72;
}

QCoro::Task<double> PrinterServiceWrapper::getLabelPaperWidthPx()
{
    // Goes through getLabelPaperSize so that the width and the reported size share one fallback.
    const PaperSize paperSize = co_await getLabelPaperSize();
    co_return paperMetrics(paperSize).labelWidthPx;
}

} // namespace zarv
