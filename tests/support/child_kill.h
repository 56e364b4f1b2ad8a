#pragma once

// The kill tests' one way of running a child process up to a chosen moment and ending it with
// SIGKILL, as a power cut or the task manager would.

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <thread>

namespace zarv::test {

/// What a child left when it was killed.
struct KilledChild {
    /// Its standard output up to its end.
    QByteArray output;
    /// The moment came: `ready` held while the child still ran.
    bool reached = false;
    /// It ended by the signal (not by itself before it).
    bool killed = false;
};

/// Runs this process's event loop for up to `wait` (the loop is what answers the child on
/// the fakes this process serves).
inline void runEventsFor(std::chrono::microseconds wait)
{
    using namespace std::chrono;
    const auto end = steady_clock::now() + wait;
    while (true) {
        const auto left = duration_cast<milliseconds>(end - steady_clock::now());
        if (left.count() <= 0)
            break;
        QEventLoop loop;
        QTimer::singleShot(std::min<milliseconds>(left, milliseconds(5)), Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (const auto rest = end - steady_clock::now(); rest.count() > 0)
        std::this_thread::sleep_for(rest);
}

/// Starts `child` (program, arguments, environment and channels set by the caller), runs
/// the event loop until `ready(its output so far)` holds, waits `after` more and kills it
/// with SIGKILL. The moment is checked every millisecond or so; a child that is still not
/// there after `timeout` is killed all the same (`reached` false).
inline KilledChild killWhen(QProcess& child, const std::function<bool(const QByteArray& output)>& ready,
                            std::chrono::microseconds after = {}, std::chrono::milliseconds timeout = std::chrono::seconds(60))
{
    KilledChild result;
    child.start();
    if (!child.waitForStarted(10'000))
        return result;
    const QDeadlineTimer deadline(timeout);
    while (child.state() == QProcess::Running && !deadline.hasExpired()) {
        result.output += child.readAllStandardOutput();
        if (ready(result.output)) {
            result.reached = true;
            break;
        }
        QEventLoop loop;
        QTimer::singleShot(1, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (result.reached)
        runEventsFor(after);
    result.killed = child.state() == QProcess::Running;
    child.kill(); // SIGKILL
    child.waitForFinished(10'000);
    result.output += child.readAllStandardOutput();
    result.killed = result.killed && child.exitStatus() == QProcess::CrashExit;
    return result;
}

/// Makes `child` this test executable running only its disabled test `filter` (the kill
/// tests' child side).
inline void runOwnTest(QProcess& child, const QString& filter)
{
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + filter});
}

/// The complete lines of `output` that start with `tag` (a last line cut short by the kill
/// is left out), without the tag.
inline QList<QByteArray> taggedLines(const QByteArray& output, const QByteArray& tag)
{
    QList<QByteArray> found;
    const QList<QByteArray> lines = output.split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].startsWith(tag))
            found.append(lines[i].mid(tag.size()));
    return found;
}

} // namespace zarv::test
