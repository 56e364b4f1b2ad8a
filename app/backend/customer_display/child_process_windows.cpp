/*
 * Starts windows as child processes and talks to them in single lines: commands go out on a
 * child's standard input, answers come back on its standard output. m_windows maps each id to its
 * process and decides which windows count as open, while QObject parenthood keeps a process
 * reachable after its entry is gone. The setters, show, hide and invokeMethod go through send()
 * and running(), which throw when the window is not running. Code that ends a window itself erases
 * the entry first, so ended() stays silent and windowEnded tells only of ends nobody here asked
 * for.
 */
#include "backend/customer_display/child_process_windows.h"

#include "foundation/notifiers/lifetime.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>

#include <qcoroprocess.h>
#include <qcorosignal.h>

#include <stdexcept>

namespace zarv {

ChildProcessWindows::ChildProcessWindows(QString program, QObject* parent)
    : QObject(parent), m_program(program.isEmpty() ? QCoreApplication::applicationFilePath() : std::move(program))
{
    // Without an application object there is no quit signal, and the destructor alone closes the
    // windows.
    if (auto* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &ChildProcessWindows::closeAllNow);
}

ChildProcessWindows::~ChildProcessWindows()
{
    // Must run before ~QObject deletes the child processes, since deleting a running QProcess
    // kills it with no grace.
    closeAllNow();
}

QCoro::Task<int> ChildProcessWindows::createWindow(QString argument)
{
    // The number is used up even when the start fails: if window 1 fails, the next attempt gets 2,
    // so a late signal cannot hit a newer window.
    const int id = m_nextId++;
    // QFileInfo takes a bare name relative to the working directory and does not search PATH.
    if (!QFileInfo(m_program).isExecutable())
        co_return -1;
    QPointer<QProcess> process = new QProcess(this);
    process->setProgram(m_program);
    process->setArguments({argument});
    // The window's console lines stay visible beside ours; its answers are read here.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(process, &QProcess::readyReadStandardOutput, this, [this, id] { readAnswers(id); });
    m_windows[id] = process;
    // A window that crashes, is killed or fails later is gone at once, not at the next send.
    connect(process, &QProcess::finished, this, [this, id, raw = process.data()] { ended(id, raw); });
    connect(process, &QProcess::errorOccurred, this, [this, id, raw = process.data()](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart || error == QProcess::Crashed)
            ended(id, raw);
    });
    process->start(QIODevice::ReadWrite);
    const QPointer<ChildProcessWindows> self(this);
    const bool started = co_await qCoro(process.data()).waitForStarted(std::chrono::seconds(10));
    if (!self)
        co_return -1;
    // ended() may have run during the wait and scheduled the process for deletion, so the pointer
    // can be null by now.
    if (!started || !process || process->state() != QProcess::Running) {
        // Erased before the kill, so that the finish it causes is not told as a window's end.
        m_windows.erase(id);
        if (process) {
            process->kill();
            process->deleteLater();
        }
        co_return -1;
    }
    co_return id;
}

QList<int> ChildProcessWindows::subWindowIds() const
{
    QList<int> ids;
    for (const auto& [id, process] : m_windows) {
        // A window still starting is left out; the ids come in ascending order, as the map keeps
        // them.
        if (process && process->state() == QProcess::Running)
            ids.append(id);
    }
    return ids;
}

QProcess* ChildProcessWindows::process(int windowId) const
{
    const auto it = m_windows.find(windowId);
    return it == m_windows.end() ? nullptr : it->second.data();
}

QProcess& ChildProcessWindows::running(int windowId) const
{
    QProcess* found = process(windowId);
    if (!found || found->state() != QProcess::Running)
        throw std::runtime_error("window " + std::to_string(windowId) + " is not open");
    return *found;
}

void ChildProcessWindows::send(int windowId, const QByteArray& line)
{
    QProcess& target = running(windowId);
    // A full count means that QProcess has buffered the line, not that the window has read it.
    if (target.write(line) != line.size())
        throw std::runtime_error("window " + std::to_string(windowId) + " did not take the message");
}

void ChildProcessWindows::setTitle(int windowId, const QString& title)
{
    nlohmann::ordered_json fields = nlohmann::ordered_json::object();
    fields["title"] = title.toStdString();
    send(windowId, WindowChannel::line(QStringLiteral("setTitle"), fields));
}

void ChildProcessWindows::setFrame(int windowId, const QRectF& frame)
{
    nlohmann::ordered_json fields = nlohmann::ordered_json::object();
    fields["left"] = frame.left();
    fields["top"] = frame.top();
    fields["width"] = frame.width();
    fields["height"] = frame.height();
    send(windowId, WindowChannel::line(QStringLiteral("setFrame"), fields));
}

void ChildProcessWindows::show(int windowId)
{
    send(windowId, WindowChannel::line(QStringLiteral("show")));
}

void ChildProcessWindows::hide(int windowId)
{
    send(windowId, WindowChannel::line(QStringLiteral("hide")));
}

void ChildProcessWindows::invokeMethod(int windowId, const QString& method, const nlohmann::ordered_json& arguments)
{
    send(windowId, WindowChannel::callLine(method, arguments));
}

namespace {

/// Waits until `process` ends, at most `limit`; whether it has ended.
QCoro::Task<bool> processEnded(QPointer<QProcess> process, std::chrono::milliseconds limit)
{
    // A process that has already ended emits finished no more, so waiting for it would use up the
    // whole limit.
    if (!process || process->state() == QProcess::NotRunning)
        co_return true;
    co_await qCoro(process.data(), &QProcess::finished, limit);
    // The wait also returns on timeout, so the state decides; a deleted process counts as ended.
    co_return !process || process->state() == QProcess::NotRunning;
}

} // namespace

QCoro::Task<> ChildProcessWindows::close(int windowId)
{
    const Alive alive(this);
    // Throws for a window that is not open; the caller gets the exception when awaiting the task.
    QPointer<QProcess> target(&running(windowId));
    m_windows.erase(windowId);
    target->write(WindowChannel::line(QStringLiteral("close")));
    // The channel closes only once the pending data is written, so the close line still goes out.
    target->closeWriteChannel();
    QCoro::Task<bool> ending = processEnded(target, kCloseGrace);
    const bool ended = co_await ending;
    if (!alive)
        co_return;
    if (!ended && target) {
        target->kill();
        QCoro::Task<bool> killing = processEnded(target, kCloseGrace);
        co_await killing;
        if (!alive)
            co_return;
    }
    if (target)
        target->deleteLater();
}

QMetaObject::Connection ChildProcessWindows::onWindowEnded(QObject* context, std::function<void(int windowId)> listener)
{
    return connect(this, &ChildProcessWindows::windowEnded, context, std::move(listener));
}

void ChildProcessWindows::ended(int windowId, QProcess* process)
{
    const auto it = m_windows.find(windowId);
    // A window closed here, or one whose end was already told, is not in the list any more.
    if (it == m_windows.end() || it->second.data() != process)
        return;
    // Erased before the signal, so that listeners no longer find the window in subWindowIds(). A
    // crash raises both errorOccurred and finished; the second call finds no entry and returns.
    m_windows.erase(it);
    qDebug().noquote() << QStringLiteral("[ChildProcessWindows] window %1 ended: %2").arg(windowId).arg(process->errorString());
    // Deletion is deferred because this runs inside one of the process's own signals.
    process->deleteLater();
    Q_EMIT windowEnded(windowId);
}

void ChildProcessWindows::readAnswers(int windowId)
{
    QProcess* source = process(windowId);
    if (!source)
        return;
    // One signal may bring several lines or part of one; an unfinished line stays buffered until
    // its line break arrives.
    while (source->canReadLine()) {
        const QByteArray line = source->readLine().trimmed();
        // The window's console lines share its output with the answers (objects).
        if (line.startsWith('{'))
            Q_EMIT answered(windowId, line);
        else if (!line.isEmpty())
            qDebug().noquote() << QString::fromUtf8(line);
    }
}

void ChildProcessWindows::closeAllNow()
{
    // Emptied first, so that processes finishing during the waits below raise no windowEnded.
    m_windows.clear();
    // Windows that are closing (their input already closed) are children here too.
    for (QProcess* process : findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->closeWriteChannel();
        // Blocks the thread, as no event loop can be counted on here. The windows are handled in
        // turn, each taking up to two graces: two that hang can take 4 × 2000 ms = 8 s.
        if (!process->waitForFinished(int(kCloseGrace.count()))) {
            process->kill();
            process->waitForFinished(int(kCloseGrace.count()));
        }
    }
}

} // namespace zarv
