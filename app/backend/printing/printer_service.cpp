/*
 * Restores a stored printer setting at start-up and brings its printers back without holding the
 * caller up. init loads the setting into m_config, then launches two detached coroutines:
 * setConnect for the Bluetooth address and resolveUsbPrinters for the USB names, whose results
 * land in m_mainPrinter and m_secondPrinter. A successful setConnect goes through
 * setBluetoothDevice, which writes the store first and m_config second. Both detached coroutines
 * can outlive the service, so they test m_lifetime after a wait before touching a member again.
 */
#include "backend/printing/printer_service.h"

#include "backend/printing/printer_service_exception.h"
#include "backend/services/user_prompts.h"
#include "backend/storage/storage_service.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "utilities/background_worker.h"
#include "utilities/clock.h"

#include <stdexcept>

namespace zarv {

namespace {

const QString kLegacyKey = QStringLiteral("PRINTER_CONFIG");

QString normalisedName(QString name)
{
    return name.replace(QLatin1Char('-'), QLatin1Char('_')).toLower();
}

} // namespace

// Storage is resolved here, while prompts are kept as given, possibly null, and resolved each time
// a message is shown. Printing and Bluetooth fall back to the platform's implementation when none
// is passed.
PrinterService::PrinterService(std::shared_ptr<StorageService> storage,
                               std::shared_ptr<zarvpos_printer::SystemPrinting> printing,
                               std::shared_ptr<BluetoothThermalPrinting> bluetooth, std::shared_ptr<UserPrompts> prompts)
    : m_log(getIt.require<LogService>())
    , m_storage(getIt.require(std::move(storage)))
    , m_printing(printing ? std::move(printing) : zarvpos_printer::SystemPrinting::platform())
    , m_bluetooth(bluetooth ? std::move(bluetooth) : BluetoothThermalPrinting::platform())
    , m_prompts(std::move(prompts))
{}

void PrinterService::init()
{
    // A failed read is logged and start-up goes on: printerConfig then answers with a default
    // setting, and the system printer search below still starts because it stands outside the try.
    try {
        const std::shared_ptr<Box<PrinterConfig>> box = m_storage ? m_storage->printerBox() : nullptr;
        std::optional<PrinterConfig> stored = box ? box->get(BoxKey(kLegacyKey)) : std::nullopt;
        m_config = stored ? *stored : PrinterConfig{};
        if (m_config->bluetoothDevice)
            startDetached(setConnect(*m_config->bluetoothDevice), QStringLiteral("[Printer] Bluetooth reconnection"));
    } catch (const std::exception& error) {
        logWarning(QStringLiteral("[Printer] the older printer setting could not be read: ") + QString::fromUtf8(error.what()));
    }
    startDetached(resolveUsbPrinters(), QStringLiteral("[Printer] system printer search"));
}

PrinterConfig PrinterService::printerConfig() const
{
    return m_config.value_or(PrinterConfig{});
}

// "POS-80" and "pos_80" match because both normalise to "pos_80". The containment test is
// case-sensitive: "Kitchen" matches "Kitchen (Copy 1)", but "kitchen" does not. An empty name is
// contained in every name and so matches them all.
bool PrinterService::isSimilarPrinterName(const QString& a, const QString& b)
{
    return normalisedName(a) == normalisedName(b) || a.toLower() == b.toLower() || a.contains(b) || b.contains(a);
}

// Three passes from strict to loose: the exact name, then the first similar one, then the first
// printer of the list. An exact match late in the list therefore beats a similar one near its
// start, and nullopt comes back just when the system lists no printer.
QCoro::Task<std::optional<zarvpos_printer::SystemPrinter>> PrinterService::findSystemPrinter(QString name)
{
    const QList<zarvpos_printer::SystemPrinter> printers = co_await m_printing->listPrinters();
    for (const auto& printer : printers)
        if (printer.name == name)
            co_return printer;
    for (const auto& printer : printers)
        if (isSimilarPrinterName(name, printer.name))
            co_return printer;
    if (!printers.isEmpty())
        co_return printers.first();
    co_return std::nullopt;
}

// The two names are searched one after the other on a copy of the setting, so a change of m_config
// during a wait does not affect the search. An exception in the first search also skips the
// second.
QCoro::Task<> PrinterService::resolveUsbPrinters()
{
    const Alive alive(m_lifetime);
    try {
        const PrinterConfig config = printerConfig();
        if (config.usbPrinterName) {
            std::optional<zarvpos_printer::SystemPrinter> found = co_await findSystemPrinter(*config.usbPrinterName);
            if (!alive)
                co_return;
            m_mainPrinter = std::move(found);
        }
        if (config.secondUsbPrinter) {
            std::optional<zarvpos_printer::SystemPrinter> found = co_await findSystemPrinter(*config.secondUsbPrinter);
            if (!alive)
                co_return;
            m_secondPrinter = std::move(found);
        }
    } catch (const std::exception&) {
        // The search ends silently: nothing reads its result before the next start.
    }
}

QCoro::Task<bool> PrinterService::setConnect(QString address)
{
    const Alive alive(m_lifetime);
    std::exception_ptr failed;
    try {
        const QList<BluetoothDevice> paired = co_await m_bluetooth->pairedDevices();
        if (!alive)
            co_return false;
        const bool known = std::any_of(paired.begin(), paired.end(),
                                       [&](const BluetoothDevice& device) { return device.macAddress == address; });
        // An unpaired address fails at once: the throw skips the retry loop and ends in the
        // handler below, which turns it into a toast and false.
        if (!known)
            throw std::runtime_error("Exception: Printer device not found in paired devices");
        // With three attempts the waits alone add up to 3 × 500 ms + 2 × 1000 ms = 3.5 s, on top
        // of the time the connection calls take.
        for (int attempt = 1; attempt <= kConnectAttempts; ++attempt) {
            co_await sleepFor(kBeforeAttempt);
            if (!alive)
                co_return false;
            // The error is carried out of the handler because C++ forbids co_await inside a catch
            // block, and the retry path has to wait. It is declared inside the loop, so each
            // attempt starts without the error of the one before.
            std::exception_ptr attemptError;
            bool connected = false;
            try {
                connected = co_await m_bluetooth->connect(address);
            } catch (...) {
                attemptError = std::current_exception();
            }
            if (!alive)
                co_return false;
            if (!attemptError && connected) {
                co_await setBluetoothDevice(address);
                if (!alive)
                    co_return false;
                showSuccess(QStringLiteral("Bluetooth принтер холбогдлоо"));
                co_return true;
            }
            if (attempt < kConnectAttempts) {
                co_await sleepFor(kBetweenAttempts);
                if (!alive)
                    co_return false;
                continue;
            }
            if (!attemptError) {
                showError(QStringLiteral("Принтертэй холбогдож чадсангүй. Принтер асаалттай эсэхийг шалгаад дахин оролдоно уу!"));
                co_return false;
            }
            showError(shownPrintFailure(attemptError, QStringLiteral("[PrinterService] the Bluetooth printer did not connect"),
                                        QStringLiteral("Принтертэй холбогдож чадсангүй. Принтер асаалттай эсэхийг шалгаад дахин оролдоно уу!")));
            std::rethrow_exception(attemptError);
        }
    } catch (...) {
        failed = std::current_exception();
    }
    if (!alive)
        co_return false;
    showError(shownPrintFailure(failed, QStringLiteral("[PrinterService] connecting failed"), QStringLiteral("Холболт амжилтгүй")));
    co_return false;
}

// There is no co_await in here, so no lifetime check is needed. m_config changes just after both
// put and flush report success; a refused write leaves the setting in force as it was. Exceptions
// are logged and do not reach setConnect.
QCoro::Task<> PrinterService::setBluetoothDevice(QString address)
{
    try {
        PrinterConfig next = printerConfig();
        next.bluetoothDevice = address;
        const std::shared_ptr<Box<PrinterConfig>> box = m_storage ? m_storage->printerBox() : nullptr;
        if (!box)
            co_return;
        if (!box->put(BoxKey(kLegacyKey), next) || !box->flush())
            co_return;
        m_config = next;
    } catch (const std::exception& error) {
        logWarning(QStringLiteral("[Printer] the Bluetooth printer could not be stored: ") + QString::fromUtf8(error.what()));
    }
}

void PrinterService::showError(const QString& message) const
{
    // The prompts are looked up per message, and without any the message is dropped silently.
    if (const std::shared_ptr<UserPrompts> prompts = getIt.require(m_prompts))
        prompts->showError(message);
}

void PrinterService::showSuccess(const QString& message) const
{
    if (const std::shared_ptr<UserPrompts> prompts = getIt.require(m_prompts))
        prompts->showSuccess(message);
}

} // namespace zarv
