#pragma once

// What the customer-display tests share: screens of our choosing, a home of its own for the
// child programs, the console lines of this process, and a recording of the calls made on
// the real child windows.
#include "backend/customer_display/child_process_windows.h"
#include "backend/customer_display/screen_info.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace zarv::test {

/// Screens of the test's choosing, or a failure to tell.
class FakeScreens : public ScreenInfo {
public:
    explicit FakeScreens(int count, double ratio = 1.0)
    {
        for (int i = 0; i < count; ++i)
            list.append({QSize(1920, 1080), ratio});
    }
    QList<ScreenDetails> screens() const override
    {
        if (fails)
            throw std::runtime_error("no screen information");
        return list;
    }
    QList<ScreenDetails> list;
    bool fails = false;
};

/// The child windows' calls as they were made (method, then the window id), forwarded to the
/// real child processes.
class RecordingWindows : public MultiWindowService {
public:
    explicit RecordingWindows(std::shared_ptr<ChildProcessWindows> real) : windows(std::move(real)) {}

    QCoro::Task<int> createWindow(QString argument) override
    {
        calls.append(QStringLiteral("create ") + argument);
        co_return co_await windows->createWindow(argument);
    }
    QList<int> subWindowIds() const override { return windows->subWindowIds(); }
    void setTitle(int id, const QString& title) override
    {
        calls.append(QStringLiteral("setTitle %1 ").arg(id) + title);
        windows->setTitle(id, title);
    }
    void setFrame(int id, const QRectF& frame) override
    {
        calls.append(QStringLiteral("setFrame %1 %2,%3,%4,%5").arg(id).arg(frame.left()).arg(frame.top()).arg(frame.width()).arg(frame.height()));
        windows->setFrame(id, frame);
    }
    void show(int id) override
    {
        calls.append(QStringLiteral("show %1").arg(id));
        windows->show(id);
    }
    void hide(int id) override
    {
        calls.append(QStringLiteral("hide %1").arg(id));
        windows->hide(id);
    }
    QCoro::Task<> close(int id) override
    {
        calls.append(QStringLiteral("close %1").arg(id));
        co_await windows->close(id);
    }
    void invokeMethod(int id, const QString& method, const nlohmann::ordered_json& arguments) override
    {
        calls.append(QStringLiteral("%1 %2 ").arg(method).arg(id) + QString::fromStdString(arguments.dump()));
        windows->invokeMethod(id, method, arguments);
    }
    QMetaObject::Connection onWindowEnded(QObject* context, std::function<void(int)> listener) override
    {
        return windows->onWindowEnded(context, std::move(listener));
    }

    std::shared_ptr<ChildProcessWindows> windows;
    QStringList calls;
};

/// The console lines (qDebug and up) of this process while it lives.
class ConsoleLines {
public:
    ConsoleLines()
    {
        lines().clear();
        m_previous = qInstallMessageHandler(&ConsoleLines::handle);
    }
    ~ConsoleLines() { qInstallMessageHandler(m_previous); }
    ConsoleLines(const ConsoleLines&) = delete;
    ConsoleLines& operator=(const ConsoleLines&) = delete;

    QStringList all() const { return lines(); }
    bool contains(const QString& line) const { return lines().contains(line); }
    int count(const QString& line) const { return int(lines().count(line)); }
    void clear() { lines().clear(); }

private:
    static QStringList& lines()
    {
        static QStringList collected;
        return collected;
    }
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) { lines().append(message); }
    QtMessageHandler m_previous = nullptr;
};

/// Child programs started while it lives get a home, data and configuration folder of their
/// own (they inherit this process's environment).
class ChildHome {
public:
    ChildHome()
    {
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            m_saved.append({name, qgetenv(name)});
        qputenv("HOME", m_dir.filePath(QStringLiteral("home")).toUtf8());
        qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_CACHE_HOME", m_dir.filePath(QStringLiteral("cache")).toUtf8());
    }
    ~ChildHome()
    {
        for (const auto& [name, value] : m_saved) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }

private:
    QTemporaryDir m_dir;
    QList<std::pair<const char*, QByteArray>> m_saved;
};

/// Runs the event loop until `done` holds, for at most `seconds`; whether it held.
inline bool waitUntil(const std::function<bool()>& done, int seconds = 20)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > seconds * 1000)
            return false;
        QTest::qWait(20);
    }
    return true;
}

} // namespace zarv::test
