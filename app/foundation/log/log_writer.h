#pragma once

#include <QFuture>
#include <QSet>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace zarv {

/// The one writer of the log files. Every append, trim and clear runs on its own thread, one
/// at a time and in the order they were asked for, so lines are never mixed or lost while a
/// file is rewritten, and callers never wait for the disk. Lines are masked (see
/// maskSecrets) on the writer thread before they reach a file.
class LogWriter {
public:
    /// The size above which a level-form append cuts the file to its second half.
    static constexpr qint64 kMaxLogBytes = 10'485'760;

    static LogWriter& instance();

    enum class SizeCheck { None, TrimToSecondHalf };
    /// Appends `line` (already ended by "\n") to the file at `path`, creating it when
    /// absent. With TrimToSecondHalf the file is cut after the append when it passed
    /// `maxBytes`. An empty `path` means the application-support log file. Failures drop
    /// the line silently.
    void append(const QString& path, const QString& line, SizeCheck check, qint64 maxBytes = kMaxLogBytes);

    /// Runs `work` on the writer thread, after everything queued before it and before
    /// anything queued later. The future finishes when it has run.
    QFuture<void> run(std::function<void()> work);

    /// Blocks until everything queued so far has been written (shutdown and tests).
    void drain();

    /// The log file path in the current application-support folder ("" when there is none).
    static QString defaultLogFilePath();

    /// Cuts the file at `path` to the second half of its text when it is larger than
    /// `maxBytes`. Runs on the calling thread; used from work given to run().
    static void trimToSecondHalf(const QString& path, qint64 maxBytes = kMaxLogBytes);

    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

private:
    LogWriter();
    void loop();
    void enqueue(std::function<void()> op);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_queue;
    bool m_busy = false;
    bool m_stopping = false;
    /// The files made owner-only in this run; only the writer thread touches it. A member, not
    /// a function's static: the writer is itself a static and still writes the last lines
    /// while the program's statics are destroyed.
    QSet<QString> m_prepared;
    std::thread m_thread;
};

} // namespace zarv
