#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <qcorotask.h>

class QLocalServer;
class QWidget;

namespace zarv {

/// One POS window per user. The first instance listens on a local socket whose name is
/// private to the user (a socket in the user's runtime folder; on Windows a pipe of the
/// user's name restricted to that user); a later instance hands its arguments to it and
/// ends. The running instance then shows its main window and gives it the focus.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    /// "instance_checker", as the channel's base name.
    static QString channelName();
    /// The user's private server name for the channel.
    static QString serverName();

    explicit SingleInstance(QString name = serverName(), QObject* parent = nullptr);
    ~SingleInstance() override;

    /// Hands `arguments` to a running instance; true when one took them (this process should
    /// then end with exit code 0). False when none is running or it did not answer in time.
    QCoro::Task<bool> handToRunningInstance(QStringList arguments);

    /// Starts listening for later instances, replacing a stale socket left by a crashed one.
    /// Each later instance's arguments raise `window` (when still there). False when the
    /// server cannot listen; start-up then goes on without the check.
    bool listen(QWidget* window);

    QString name() const { return m_name; }

Q_SIGNALS:
    /// A later instance's arguments, after the window was raised.
    void argumentsReceived(const QStringList& arguments);

private:
    void acceptPending();

    QString m_name;
    QLocalServer* m_server = nullptr;
    QPointer<QWidget> m_window;
};

/// Shows `window`, lifts it above the others and gives it the focus.
void bringToFront(QWidget* window);

} // namespace zarv
