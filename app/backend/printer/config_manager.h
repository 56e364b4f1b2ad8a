#pragma once

#include "backend/printer/preference_store.h"
#include "backend/printer/printer_config.h"
#include "backend/printer/printer_device.h"

#include <QList>
#include <QString>

#include <qcorotask.h>

#include <memory>
#include <optional>

namespace zarv::zarvpos_printer {

/// Keeps the printer configuration, the printer history (newest first, at most 10) and the
/// last used printer per type in the preference store. Never throws to its callers except
/// when the preference store itself cannot be opened: failed reads give nothing or an empty
/// list, failed writes false or nothing, each logged.
class ConfigManager {
public:
    static constexpr const char* kConfigKey = "zarvpos_printer_config";
    static constexpr const char* kHistoryKey = "zarvpos_printer_history";
    static constexpr const char* kLastUsedPrefix = "last_used_";
    static constexpr qsizetype kHistoryLimit = 10;

    /// Over `store` (the default: the application-support folder's preference file).
    explicit ConfigManager(std::shared_ptr<PreferenceStore> store = nullptr);

    /// Opens the preference store at the first call; later calls do nothing. Throws
    /// PreferenceStoreError when it cannot be opened (and tries again at the next call).
    QCoro::Task<> initialize();
    QCoro::Task<std::optional<PrinterConfig>> loadConfig();
    /// True when the store accepted the configuration's JSON text.
    QCoro::Task<bool> saveConfig(PrinterConfig config);
    /// The history as stored; an entry that cannot be read is left out (and logged), the
    /// others kept.
    QCoro::Task<QList<PrinterDevice>> getPrinterHistory();
    /// Puts `device` at the front, removing any entry with its id, and keeps the newest 10.
    QCoro::Task<> addPrinterToHistory(PrinterDevice device);
    QCoro::Task<> setLastUsedPrinter(QString printerId, PrinterType type);

private:
    void ensureOpen();
    QList<PrinterDevice> readHistory() const;

    std::shared_ptr<PreferenceStore> m_store;
    bool m_opened = false;
};

} // namespace zarv::zarvpos_printer
