#pragma once

#include "utilities/date_time.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcorotask.h>

#include <chrono>
#include <optional>

namespace zarv {

class ClockTimer;

/// The configuration stored under "AUTO_LOG_UPLOAD_CONFIG" in the config box: a map with
/// "enabled" (bool), "interval_hours" (int) and "last_upload" (local time, T form, or null).
struct AutoLogUploadConfig {
    bool enabled = false;
    std::chrono::hours interval{6};
    std::optional<DateTime> lastUpload{};

    bool operator==(const AutoLogUploadConfig&) const = default;
};

/// Sends the application log file to the back-office on a schedule and then trims it, so
/// that support receives a terminal's log without anybody at the till acting. Off unless the
/// stored configuration switches it on; it rewrites that configuration only after a
/// successful upload. Files under 100 KiB are not sent, an offline terminal skips the run,
/// and a failed upload changes nothing, so the next run sends the file again. Every step
/// logs its outcome to the very log it uploads. UI thread only.
class AutoLogUploadService : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMinUploadBytes = 102'400;
    static constexpr qsizetype kKeptPieces = 1000;
    static constexpr std::chrono::hours kDefaultInterval{6};
    static constexpr std::chrono::seconds kDueRunDelay{30};

    /// Uploads the file at `logFilePath`; empty: the application log file. Sends through
    /// the logFile of the HttpService registered at the time of the run.
    explicit AutoLogUploadService(QString logFilePath = {}, QObject* parent = nullptr);
    ~AutoLogUploadService() override;

    /// Reads the configuration from the config box and, when it is on, starts the schedule.
    /// Called once the record store is open. Never fails.
    QCoro::Task<> initialize();
    /// (Re)starts the schedule with the current interval: one run per interval counted from
    /// now, and one extra run 30 s from now when an upload is due (none yet, or the last one
    /// older than the interval).
    void startAutoUpload();
    /// Cancels the schedule, the pending extra run included.
    void stopAutoUpload();

    /// One upload run: skipped while another runs, when offline, without a log file or
    /// below 100 KiB; on success the configuration gets the new last upload and the file
    /// keeps only its last 1000 pieces. Never fails.
    QCoro::Task<> performAutoUpload();

    /// Whether an upload is due now: no last upload, or one older than the interval.
    bool shouldUploadNow() const;

    AutoLogUploadConfig config() const { return m_config; }
    bool isBusy() const { return m_busy; }
    /// Whether the periodic timer runs.
    bool isScheduled() const;

    /// "zarvpos_auto_log_" + epoch milliseconds of `now` + ".txt".
    static QString uploadFileName(const DateTime& now);

Q_SIGNALS:
    /// A run has ended, whatever its outcome.
    void runFinished();

private:
    void loadConfig();
    QCoro::Task<> saveConfig();
    bool checkNetworkConnection() const;
    std::optional<QString> getLogFile() const;
    QCoro::Task<bool> uploadLogFile(QString path);
    QCoro::Task<> archiveLogFile(QString path);
    QCoro::Task<> runOnce();
    void startDetachedRun();

    QString m_logFilePath;
    AutoLogUploadConfig m_config;
    bool m_busy = false;
    QPointer<ClockTimer> m_timer;
    QPointer<ClockTimer> m_dueRun;
};

} // namespace zarv
