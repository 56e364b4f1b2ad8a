/*
 * Keeps printer settings as texts in a PreferenceStore: the configuration and the history as JSON,
 * the last used printer as a plain id under a key ending in the printer type's name. Each public
 * operation goes through ensureOpen before it touches the store. The coroutines never suspend on
 * another task, so the read, change and rewrite of the history is not interleaved with other calls
 * on the same thread.
 */
#include "backend/printer/config_manager.h"

#include "foundation/log/log_service.h"

namespace zarv::zarvpos_printer {

namespace {

QString preferenceKey(const char* key)
{
    return QString::fromLatin1(key);
}

QString jsonText(const nlohmann::ordered_json& json)
{
    return QString::fromStdString(json.dump());
}

} // namespace

// A null store is replaced by a default one, so the methods use m_store without a null test.
ConfigManager::ConfigManager(std::shared_ptr<PreferenceStore> store)
    : m_store(store ? std::move(store) : std::make_shared<PreferenceStore>())
{}

void ConfigManager::ensureOpen()
{
    if (m_opened)
        return;
    // Set only after open() has returned: if it throws, the flag stays false and the next call
    // tries again.
    m_store->open();
    m_opened = true;
}

QCoro::Task<> ConfigManager::initialize()
{
    ensureOpen();
    co_return;
}

QCoro::Task<std::optional<PrinterConfig>> ConfigManager::loadConfig()
{
    ensureOpen();
    const std::optional<QString> text = m_store->getString(preferenceKey(kConfigKey));
    if (!text)
        co_return std::nullopt;
    // The false argument turns parse exceptions off; broken text gives a discarded value, which
    // the log below reports as "not JSON".
    const auto json = nlohmann::ordered_json::parse(text->toStdString(), nullptr, false);
    Result<PrinterConfig, JsonReadError> config = PrinterConfig::fromJson(json);
    if (!config) {
        const QString reason = json.is_discarded() ? QStringLiteral("not JSON") : config.error().message;
        logWarning(QStringLiteral("[Printer] Failed to load config: ") + reason);
        co_return std::nullopt;
    }
    co_return std::move(config).value();
}

QCoro::Task<bool> ConfigManager::saveConfig(PrinterConfig config)
{
    ensureOpen();
    if (m_store->setString(preferenceKey(kConfigKey), jsonText(config.toJson())))
        co_return true;
    logWarning(QStringLiteral("[Printer] Failed to save config: the preference store refused the write (%1)")
                   .arg(m_store->filePath()));
    co_return false;
}

// Being const, this cannot open the store, so callers must run ensureOpen first; an unopened store
// would look like an empty history.
QList<PrinterDevice> ConfigManager::readHistory() const
{
    const std::optional<QString> text = m_store->getString(preferenceKey(kHistoryKey));
    if (!text)
        return {};
    const auto json = nlohmann::ordered_json::parse(text->toStdString(), nullptr, false);
    // A discarded value is not an array either, so this one test covers broken text and JSON of
    // another kind.
    if (!json.is_array()) {
        logWarning(QStringLiteral("[Printer] Failed to load printer history: not a JSON array"));
        return {};
    }
    QList<PrinterDevice> devices;
    int position = 0;
    for (const auto& element : json) {
        Result<PrinterDevice, JsonReadError> device = PrinterDevice::fromJson(element);
        if (device)
            devices.append(std::move(device).value());
        else
            logWarning(QStringLiteral("[Printer] Failed to load printer history entry %1, skipped: %2")
                           .arg(position)
                           .arg(device.error().message));
        // Counts skipped entries too, so the logged number is the zero-based index in the stored
        // array.
        ++position;
    }
    return devices;
}

QCoro::Task<QList<PrinterDevice>> ConfigManager::getPrinterHistory()
{
    ensureOpen();
    co_return readHistory();
}

QCoro::Task<> ConfigManager::addPrinterToHistory(PrinterDevice device)
{
    ensureOpen();
    QList<PrinterDevice> history = readHistory();
    // Must run before the prepend, or it would remove the new entry as well. With A, B, C stored,
    // adding B gives B, A, C.
    history.removeIf([&](const PrinterDevice& entry) { return entry.id == device.id; });
    history.prepend(device);
    // The test matters because resize would also lengthen a shorter list, filling it with default
    // devices.
    if (history.size() > kHistoryLimit)
        history.resize(kHistoryLimit);
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const PrinterDevice& entry : history)
        array.push_back(entry.toJson());
    if (!m_store->setString(preferenceKey(kHistoryKey), jsonText(array))) {
        logWarning(QStringLiteral("[Printer] Failed to save printer history: the preference store refused the write"));
    }
    co_return;
}

QCoro::Task<> ConfigManager::setLastUsedPrinter(QString printerId, PrinterType type)
{
    ensureOpen();
    if (!m_store->setString(preferenceKey(kLastUsedPrefix) + enumName(type), printerId))
        logWarning(QStringLiteral("[Printer] Failed to save the last used printer"));
    co_return;
}

} // namespace zarv::zarvpos_printer
