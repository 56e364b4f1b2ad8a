#pragma once

#include "backend/customer_display/multi_window_service.h"

#include <QObject>
#include <QPointer>
#include <QProcess>

#include <chrono>
#include <map>

namespace zarv {

/// The sub-windows as child processes of this program: a window is the program started again
/// with one argument, spoken to over its standard input only (WindowChannel). A window that
/// is still open when the owner quits is closed the same way (its input closes), and killed
/// after kCloseGrace; a crashed owner closes every window's input, so no window outlives it.
///
/// UI thread only.
class ChildProcessWindows : public QObject, public MultiWindowService {
    Q_OBJECT
public:
    /// How long a closing window has to end by itself before it is killed.
    static constexpr std::chrono::milliseconds kCloseGrace{2000};

    /// Windows of `program` (this program when empty).
    explicit ChildProcessWindows(QString program = QString(), QObject* parent = nullptr);
    ~ChildProcessWindows() override;

    QCoro::Task<int> createWindow(QString argument) override;
    QList<int> subWindowIds() const override;
    void setTitle(int windowId, const QString& title) override;
    void setFrame(int windowId, const QRectF& frame) override;
    void show(int windowId) override;
    void hide(int windowId) override;
    QCoro::Task<> close(int windowId) override;
    void invokeMethod(int windowId, const QString& method, const nlohmann::ordered_json& arguments) override;
    QMetaObject::Connection onWindowEnded(QObject* context, std::function<void(int windowId)> listener) override;

    /// The process of an open window, or null (tests and diagnostics).
    QProcess* process(int windowId) const;

Q_SIGNALS:
    /// An answer of the window (a JSON object line, without its "\n"). Its other output
    /// lines are console lines and are printed on this process's console.
    void answered(int windowId, const QByteArray& line);
    /// An open window's process ended (finished or failed) without close().
    void windowEnded(int windowId);

private:
    QProcess& running(int windowId) const;
    void send(int windowId, const QByteArray& line);
    void readAnswers(int windowId);
    /// Forgets the window of `process` once it has ended by itself, and tells the listeners.
    void ended(int windowId, QProcess* process);
    /// Closes the input of every open window and waits up to kCloseGrace for each, then kills
    /// what is left (the owner is going away).
    void closeAllNow();

    QString m_program;
    int m_nextId = 1;
    std::map<int, QPointer<QProcess>> m_windows;
};

} // namespace zarv
