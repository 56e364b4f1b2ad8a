/*
 * Uploads the application's log file on a repeating timer and trims the file after a successful
 * upload. initialize reads the stored configuration and, when it is enabled, arms the timers;
 * their ticks start a run that checks the network, the file and its size, sends the file, records
 * the time and then trims. The configuration in memory is the state the steps share, so it has to
 * be loaded before the timers are armed. A busy flag keeps two runs from overlapping. Runs suspend
 * while sending and trimming, so steps that go on to use the service first check that it still
 * exists.
 */
#include "backend/services/auto_log_upload_service.h"

#include "backend/network/http_service.h"
#include "backend/network/network_reports.h"
#include "backend/settings/settings_keys.h"
#include "backend/storage/storage_service.h"
#include "foundation/log/log_service.h"
#include "foundation/log/log_writer.h"
#include "foundation/notifiers/lifetime.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "foundation/store/hive_manager.h"
#include "utilities/clock.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QVariantMap>

#include <qcorofuture.h>

#include <memory>

namespace zarv {

namespace {

const QString kTag = QStringLiteral("[AutoLogUpload] ");

QString hoursText(std::chrono::hours interval)
{
    return QString::number(interval.count());
}

/// The config box when the store is registered and the box is open.
std::shared_ptr<SettingsBox> openConfigBox(const std::shared_ptr<StorageService>& storage)
{
    if (!storage)
        return nullptr;
    std::shared_ptr<SettingsBox> box = storage->configBox();
    return box && box->isOpen() ? box : nullptr;
}

/// The configuration held by `stored`, or nothing when a value has another type or form
/// than the configuration gives it.
std::optional<AutoLogUploadConfig> readConfig(const ValueMap& stored)
{
    // Starts from the defaults, so an entry that is absent or null leaves its default in place. An
    // entry of the wrong kind rejects the whole map instead: "interval_hours" stored as the text
    // "24" yields nothing, even if "enabled" was read well.
    AutoLogUploadConfig config;
    const Value enabled = stored.value(QStringLiteral("enabled"));
    if (!enabled.isNull()) {
        if (enabled.kind() != ValueKind::boolean)
            return std::nullopt;
        config.enabled = enabled.toBool();
    }
    const Value hours = stored.value(QStringLiteral("interval_hours"));
    if (!hours.isNull()) {
        if (hours.kind() != ValueKind::integer)
            return std::nullopt;
        // A schedule needs a positive interval; anything else keeps the default.
        if (hours.toInteger() > 0)
            config.interval = std::chrono::hours(hours.toInteger());
    }
    const Value last = stored.value(QStringLiteral("last_upload"));
    if (!last.isNull()) {
        if (last.kind() != ValueKind::text)
            return std::nullopt;
        // Text that is no date also rejects the whole map; a parsed time is turned to local time,
        // the form in which saveConfig writes it.
        const std::optional<DateTime> parsed = DateTime::parse(last.toText());
        if (!parsed)
            return std::nullopt;
        config.lastUpload = parsed->toLocal();
    }
    return config;
}

/// What the trim of the log file did, for the log line that follows it.
struct ArchiveOutcome {
    bool done = false;
    qsizetype piecesBefore = 0;
    QString error;
};

/// Keeps the last kKeptPieces pieces of the file (split at every "\n"), or empties it when
/// it has no more than that. The kept part replaces the file only once it is written whole,
/// so a failure leaves the file as it was. Runs on the log writer's thread.
void trimToLastPieces(const QString& path, ArchiveOutcome& outcome)
{
    // Reports through `outcome` instead of throwing: `done` stays false on each early return, with
    // the reason in `error`.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        outcome.error = file.errorString();
        return;
    }
    // A file that ends in "\n" yields an empty last piece: "a\nb\n" gives three pieces, "a", "b"
    // and "". That piece counts towards the limit, and joining it back keeps the final line break,
    // so the next log line starts on a line of its own.
    const QStringList pieces = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // Closed before the replacement below, since Windows does not let a file be replaced while it
    // is held open this way.
    file.close();
    outcome.piecesBefore = pieces.size();
    QString kept;
    // `kept` stays empty unless there are more pieces than the limit, and writing it then empties
    // the file. With a limit of 3 and 5 pieces, mid(2) keeps the last three; with exactly 3 pieces
    // nothing is kept.
    if (pieces.size() > AutoLogUploadService::kKeptPieces)
        kept = pieces.mid(pieces.size() - AutoLogUploadService::kKeptPieces).join(QLatin1Char('\n'));
    // QSaveFile writes to a temporary file and puts it in place at commit; leaving without a
    // commit discards it and keeps the old log.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        outcome.error = out.errorString();
        return;
    }
    const QByteArray bytes = kept.toUtf8();
    if (out.write(bytes) != bytes.size() || !out.commit()) {
        outcome.error = QStringLiteral("the kept part could not replace the file (%1)").arg(out.errorString());
        return;
    }
    outcome.done = true;
}

} // namespace

// An empty path is allowed: getLogFile then asks the log writer for its default path at each run.
AutoLogUploadService::AutoLogUploadService(QString logFilePath, QObject* parent)
    : QObject(parent), m_logFilePath(std::move(logFilePath))
{
}

AutoLogUploadService::~AutoLogUploadService() = default;

QString AutoLogUploadService::uploadFileName(const DateTime& now)
{
    // Named by milliseconds since the epoch, so the name does not depend on the time zone:
    // 1700000000000 gives "zarvpos_auto_log_1700000000000.txt".
    return QStringLiteral("zarvpos_auto_log_") + QString::number(now.millisecondsSinceEpoch()) + QStringLiteral(".txt");
}

QCoro::Task<> AutoLogUploadService::initialize()
{
    try {
        // Must come before startAutoUpload, which takes both the interval and the time of the last
        // upload from m_config.
        loadConfig();
        if (m_config.enabled) {
            startAutoUpload();
            logInfo(QStringLiteral("📤 ") + kTag + QStringLiteral("Автоматик лог upload эхэллээ - Interval: ")
                    + hoursText(m_config.interval) + QStringLiteral(" цаг"));
        } else {
            logInfo(QStringLiteral("📤 ") + kTag + QStringLiteral("Автоматик лог upload идэвхгүй байна"));
        }
    } catch (const std::exception& e) {
        logError(QStringLiteral("❌ ") + kTag + QStringLiteral("Initialize хийхэд алдаа гарлаа: ") + QString::fromUtf8(e.what()));
        logError(QStringLiteral("❌ ") + kTag + QStringLiteral("Stack trace: AutoLogUploadService::initialize"));
    }
    co_return;
}

void AutoLogUploadService::loadConfig()
{
    // Each path assigns m_config as a whole, either the defaults or a fully read configuration, so
    // values of a rejected map never mix with the ones in force.
    const AutoLogUploadConfig defaults;
    const std::shared_ptr<StorageService> storage = getIt.find<StorageService>();
    if (!storage) {
        logWarning(QStringLiteral("⚠️ ") + kTag + QStringLiteral("StorageService бүртгэгдээгүй байна"));
        m_config = defaults;
        return;
    }
    try {
        const std::shared_ptr<SettingsBox> box = openConfigBox(storage);
        std::optional<AutoLogUploadConfig> read = defaults;
        if (box) {
            const std::optional<Value> stored = box->get(BoxKey(SettingsKey::autoLogUploadConfig));
            // Nothing stored yet, or something other than a map, gives the defaults without a
            // warning.
            if (!stored || stored->kind() != ValueKind::map) {
                m_config = defaults;
                return;
            }
            read = readConfig(stored->toMap());
        }
        // One warning serves two cases: no open box, and a stored map that readConfig rejected.
        if (!box || !read) {
            logWarning(QStringLiteral("⚠️ ") + kTag
                       + QStringLiteral("configBox initialized биш байна - өгөгдмөл утга ашиглана"));
            m_config = defaults;
            return;
        }
        m_config = *read;
    } catch (const std::exception& e) {
        logWarning(QStringLiteral("⚠️ ") + kTag + QStringLiteral("Тохиргоо уншихад алдаа: ") + QString::fromUtf8(e.what()));
        m_config = defaults;
    }
}

QCoro::Task<> AutoLogUploadService::saveConfig()
{
    const std::shared_ptr<StorageService> storage = getIt.find<StorageService>();
    if (!storage) {
        logWarning(QStringLiteral("⚠️ ") + kTag + QStringLiteral("StorageService бүртгэгдээгүй - тохиргоо хадгалах боломжгүй"));
        co_return;
    }
    const std::shared_ptr<SettingsBox> box = openConfigBox(storage);
    if (!box) {
        logWarning(QStringLiteral("⚠️ ") + kTag + QStringLiteral("configBox initialized биш байна - тохиргоо хадгалагдсангүй"));
        co_return;
    }
    // The three keys and their kinds must match what readConfig accepts; a changed kind would make
    // it reject the whole map at the next start.
    ValueMap stored;
    stored.insert(QStringLiteral("enabled"), Value(m_config.enabled));
    stored.insert(QStringLiteral("interval_hours"), Value(qint64(m_config.interval.count())));
    Value last;
    if (m_config.lastUpload)
        last = Value(m_config.lastUpload->toLocal().toIso8601(DateTime::Separator::T));
    stored.insert(QStringLiteral("last_upload"), last);
    // A failed write is only logged. m_config keeps the new values, so they hold until the process
    // ends.
    if (StoreStatus written = box->put(BoxKey(SettingsKey::autoLogUploadConfig), Value(std::move(stored))); !written)
        logError(QStringLiteral("❌ ") + kTag + QStringLiteral("Тохиргоо хадгалахад алдаа: ") + written.error().message);
}

bool AutoLogUploadService::isScheduled() const
{
    // Looks at the repeating timer alone; a pending single-shot run does not count.
    return m_timer && m_timer->isActive();
}

bool AutoLogUploadService::shouldUploadNow() const
{
    // With no upload recorded, one is due at once. Otherwise the age must exceed the interval: at
    // 24 hours, an upload 25 hours old is due, one exactly 24 hours old is not. A recorded time in
    // the future gives a negative age and is not due.
    if (!m_config.lastUpload)
        return true;
    return (Clock::instance().now() - *m_config.lastUpload) > m_config.interval;
}

void AutoLogUploadService::startAutoUpload()
{
    // Drops the earlier timers first, so calling this again replaces the schedule instead of
    // adding a second one.
    stopAutoUpload();
    m_timer = Clock::instance().createTimer(ClockTimer::Mode::Repeating, this);
    connect(m_timer, &ClockTimer::timeout, this, &AutoLogUploadService::startDetachedRun);
    m_timer->start(m_config.interval);
    logInfo(QStringLiteral("✅ ") + kTag + QStringLiteral("Автоматик upload timer эхэлсэн - ") + hoursText(m_config.interval)
            + QStringLiteral(" цаг тутам"));
    // The repeating timer first fires a full interval after this call, however old the last upload
    // is. Without the extra single shot, an application restarted more often than the interval
    // would never upload.
    if (shouldUploadNow()) {
        m_dueRun = Clock::instance().createTimer(ClockTimer::Mode::SingleShot, this);
        connect(m_dueRun, &ClockTimer::timeout, this, &AutoLogUploadService::startDetachedRun);
        m_dueRun->start(kDueRunDelay);
    }
}

void AutoLogUploadService::stopAutoUpload()
{
    for (ClockTimer* timer : {m_timer.data(), m_dueRun.data()}) {
        if (!timer)
            continue;
        timer->stop();
        // Deletion waits for the event loop, so a timer may be stopped even from within its own
        // timeout signal.
        timer->deleteLater();
    }
    m_timer = nullptr;
    m_dueRun = nullptr;
    logInfo(QStringLiteral("🛑 ") + kTag + QStringLiteral("Автоматик upload зогссон"));
}

void AutoLogUploadService::startDetachedRun()
{
    startDetached(performAutoUpload(), kTag + QStringLiteral("auto upload"));
}

QCoro::Task<> AutoLogUploadService::performAutoUpload()
{
    const Alive alive(this);
    // A run can still be sending when the next tick comes, or when the single shot and the
    // repeating timer fall close together. The later one is skipped, not queued, and does not emit
    // runFinished.
    if (m_busy) {
        logInfo(QStringLiteral("⏳ ") + kTag + QStringLiteral("Upload хийгдэж байгаа тул алгасав"));
        co_return;
    }
    // Set before the first suspension, so that a tick arriving while this run waits finds it.
    m_busy = true;
    logInfo(QStringLiteral("📤 ") + kTag + QStringLiteral("Автоматик upload эхэлж байна..."));
    try {
        QCoro::Task<> run = runOnce();
        co_await run;
        if (!alive)
            co_return;
    } catch (const std::exception& e) {
        logError(QStringLiteral("❌ ") + kTag + QStringLiteral("Auto upload хийхэд алдаа гарлаа: ") + QString::fromUtf8(e.what()));
        logError(QStringLiteral("❌ ") + kTag + QStringLiteral("Stack trace: AutoLogUploadService::performAutoUpload"));
    }
    // Reached after a success, an early end and a caught exception alike, so a failed run does not
    // block later ones. runFinished therefore tells that a run ended, not that a file was sent.
    m_busy = false;
    Q_EMIT runFinished();
}

QCoro::Task<> AutoLogUploadService::runOnce()
{
    const Alive alive(this);
    if (!checkNetworkConnection()) {
        logWarning(QStringLiteral("⚠️ ") + kTag + QStringLiteral("Network холболт байхгүй байна"));
        co_return;
    }
    const std::optional<QString> path = getLogFile();
    if (!path || !QFileInfo::exists(*path)) {
        logInfo(QStringLiteral("ℹ️ ") + kTag + QStringLiteral("Лог файл олдсонгүй"));
        co_return;
    }
    // Measured before the trim, because the closing log line reports this size: 1572864 bytes
    // shows as "1.50 MB".
    const qint64 length = QFileInfo(*path).size();
    // A file of exactly kMinUploadBytes is sent.
    if (length < kMinUploadBytes) {
        logInfo(QStringLiteral("ℹ️ ") + kTag + QStringLiteral("Лог файл хэт бага байна (")
                + QString::number(double(length) / 1024.0, 'f', 1) + QStringLiteral(" KB)"));
        co_return;
    }
    QCoro::Task<bool> uploading = uploadLogFile(*path);
    const bool sent = co_await uploading;
    if (!alive)
        co_return;
    if (!sent) {
        logError(QStringLiteral("❌ ") + kTag + QStringLiteral("Лог файл илгээхэд алдаа гарлаа"));
        co_return;
    }
    // Recorded only after a successful send, so a failed one stays due at the next start. It is
    // saved before the trim, so that a trim that fails does not cause the same upload again.
    m_config.lastUpload = Clock::instance().now().toLocal();
    QCoro::Task<> saving = saveConfig();
    co_await saving;
    if (!alive)
        co_return;
    QCoro::Task<> archiving = archiveLogFile(*path);
    co_await archiving;
    if (!alive)
        co_return;
    logInfo(QStringLiteral("✅ ") + kTag + QStringLiteral("Лог файл амжилттай илгээгдлээ (")
            + QString::number(double(length) / 1024.0 / 1024.0, 'f', 2) + QStringLiteral(" MB)"));
}

bool AutoLogUploadService::checkNetworkConnection() const
{
    try {
        const QList<ConnectionKind> kinds = NetworkReports::instance().current();
        // One kind other than none is enough; an empty list counts as no connection, and so does
        // an exception below.
        return std::any_of(kinds.begin(), kinds.end(), [](ConnectionKind kind) { return kind != ConnectionKind::none; });
    } catch (const std::exception& e) {
        logWarning(QStringLiteral("⚠️ ") + kTag + QStringLiteral("Network холболт шалгахад алдаа: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

std::optional<QString> AutoLogUploadService::getLogFile() const
{
    QString path = m_logFilePath;
    if (path.isEmpty())
        path = LogWriter::defaultLogFilePath();
    if (path.isEmpty()) {
        logError(QStringLiteral("❌ ") + kTag + QStringLiteral("Лог файл авахад алдаа: the application-support folder is not known"));
        return std::nullopt;
    }
    return path;
}

QCoro::Task<bool> AutoLogUploadService::uploadLogFile(QString path)
{
    const std::shared_ptr<StorageService> storage = getIt.find<StorageService>();
    if (!storage) {
        logWarning(QStringLiteral("⚠️ ") + kTag + QStringLiteral("StorageService бүртгэгдээгүй - upload боломжгүй"));
        co_return false;
    }
    // "public" stays in use when no code is stored, the box is not open or the stored value is not
    // text; the last two also log a warning.
    QString brc = QStringLiteral("public");
    const std::shared_ptr<SettingsBox> box = openConfigBox(storage);
    std::optional<Value> storedBrc;
    if (box)
        storedBrc = box->get(BoxKey(SettingsKey::brcCode));
    if (!box || (storedBrc && storedBrc->kind() != ValueKind::text)) {
        logWarning(QStringLiteral("⚠️ ") + kTag + QStringLiteral("configBox initialized биш байна - 'public' ашиглана"));
    } else if (storedBrc) {
        brc = storedBrc->toText();
    }

    QVariantMap request;
    request.insert(QStringLiteral("brc"), brc);
    request.insert(QStringLiteral("filename"), uploadFileName(Clock::instance().now()));
    // A list with the single path; the request carries the file's path, not its contents.
    request.insert(QStringLiteral("data"), QStringList{path});
    const std::shared_ptr<HttpService> http = getIt.find<HttpService>();
    if (!http) {
        logError(QStringLiteral("❌ ") + kTag + QStringLiteral("Лог файл upload хийхэд алдаа: HttpService is not registered"));
        co_return false;
    }
    try {
        std::function<void(double)> ignoreProgress = [](double) {};
        QCoro::Task<bool> sending = http->logFile(std::move(request), std::move(ignoreProgress));
        // Nothing after this wait touches a member, so no check that the service still exists is
        // needed here.
        const bool sent = co_await sending;
        co_return sent;
    } catch (const std::exception& e) {
        logError(QStringLiteral("❌ ") + kTag + QStringLiteral("Лог файл upload хийхэд алдаа: ") + QString::fromUtf8(e.what()));
        logError(QStringLiteral("❌ ") + kTag + QStringLiteral("Stack trace: AutoLogUploadService::uploadLogFile"));
        co_return false;
    }
}

QCoro::Task<> AutoLogUploadService::archiveLogFile(QString path)
{
    const Alive alive(this);
    // Shared with the task on the log writer's thread, so it outlives this coroutine if the
    // service goes first. It is read here only once the future has finished, so the two threads
    // never use it together.
    auto outcome = std::make_shared<ArchiveOutcome>();
    // The trim runs in turn with every other write to the log, so no line is lost to it.
    QFuture<void> trimming = LogWriter::instance().run([path, outcome] { trimToLastPieces(path, *outcome); });
    co_await trimming;
    if (!alive)
        co_return;
    // Has to be tested first: when the file could not be opened, piecesBefore is still 0 and the
    // next branch would report an emptied file.
    if (!outcome->done) {
        logError(QStringLiteral("❌ ") + kTag + QStringLiteral("Лог файл цэвэрлэхэд алдаа: ") + outcome->error);
    } else if (outcome->piecesBefore <= kKeptPieces) {
        logInfo(QStringLiteral("📋 ") + kTag + QStringLiteral("Лог файл бүтнээр цэвэрлэгдлээ"));
    } else {
        logInfo(QStringLiteral("📋 ") + kTag + QStringLiteral("Лог файл цэвэрлэгдлээ - ") + QString::number(outcome->piecesBefore)
                + QStringLiteral(" -> ") + QString::number(kKeptPieces) + QStringLiteral(" мөр"));
    }
}

} // namespace zarv
