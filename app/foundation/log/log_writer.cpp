#include "foundation/log/log_writer.h"

#include "foundation/store/store_permissions.h"
#include "utilities/app_paths.h"
#include "utilities/secret_mask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QSaveFile>
#include <QSet>

namespace zarv {

namespace {

/// Creates the log file owner-only, or makes an older one so, once per file and run: the log
/// tells the till's work (masked, but still the shop's) to nobody else on the machine.
/// `prepared` is the writer's own list of the files made so.
void makePrivate(QSet<QString>& prepared, const QString& path)
{
    if (prepared.contains(path) && QFileInfo::exists(path))
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (StorePermissions::preparePrivateFile(path))
        prepared.insert(path);
}

bool appendToFile(QSet<QString>& prepared, const QString& path, const QByteArray& bytes)
{
    makePrivate(prepared, path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        // The folder may have gone away since it was worked out.
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
    }
    return file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

LogWriter& LogWriter::instance()
{
    static LogWriter writer;
    return writer;
}

LogWriter::LogWriter() : m_thread([this] { loop(); }) {}

LogWriter::~LogWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

QString LogWriter::defaultLogFilePath()
{
    const QString dir = AppPaths::applicationSupportDir();
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/zarvpos_log.txt");
}

void LogWriter::enqueue(std::function<void()> op)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(op));
    }
    m_wake.notify_one();
}

void LogWriter::append(const QString& path, const QString& line, SizeCheck check, qint64 maxBytes)
{
    // The folder is worked out here, while the application's names are still known.
    QString target = path.isEmpty() ? defaultLogFilePath() : path;
    enqueue([this, target = std::move(target), line, check, maxBytes] {
        if (target.isEmpty())
            return;
        if (!appendToFile(m_prepared, target, maskSecrets(line).toUtf8()))
            return;
        if (check == SizeCheck::TrimToSecondHalf)
            trimToSecondHalf(target, maxBytes);
    });
}

QFuture<void> LogWriter::run(std::function<void()> work)
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    enqueue([promise, work = std::move(work)] {
        try {
            work();
        } catch (...) {
        }
        promise->finish();
    });
    return future;
}

void LogWriter::drain()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

void LogWriter::trimToSecondHalf(const QString& path, qint64 maxBytes)
{
    if (QFileInfo(path).size() <= maxBytes)
        return;
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return;
    // Undecodable bytes become U+FFFD rather than failing the cut.
    const QString text = QString::fromUtf8(in.readAll());
    in.close();
    qsizetype cut = text.size() / 2;
    // Never start the kept half with the second unit of a surrogate pair.
    if (cut > 0 && cut < text.size() && text.at(cut).isLowSurrogate() && text.at(cut - 1).isHighSurrogate())
        ++cut;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return;
    out.write(QStringView(text).mid(cut).toUtf8());
    // The trimmed file is a new one: it gets the owner-only mode again (a failure leaves it to
    // the next run's first line).
    if (out.commit())
        static_cast<void>(StorePermissions::tightenExistingFile(path));
}

void LogWriter::loop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty()) {
            if (m_stopping)
                return;
            continue;
        }
        auto op = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        lock.unlock();
        try {
            op();
        } catch (...) {
            // A log write never fails towards anyone; the entry is dropped.
        }
        lock.lock();
        m_busy = false;
        if (m_queue.empty())
            m_idle.notify_all();
    }
}

} // namespace zarv
