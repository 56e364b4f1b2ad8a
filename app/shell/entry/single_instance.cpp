/*
 * Lets a later process pass its arguments to the one already running, over a local socket. The
 * later side connects, writes one line of JSON and waits for "ok"; the running side reads the
 * line, raises its window, answers and then emits the arguments. Both sides must use the same
 * name. Call listen only after handToRunningInstance has returned false, because listen may remove
 * an existing socket of that name.
 */
#include "shell/entry/single_instance.h"

#include "foundation/log/log_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

#include <qcorolocalsocket.h>

namespace zarv {

namespace {

// The two waits follow each other, so a handover that gets a connection but no answer can hold
// start-up for about 3 seconds (1000 + 2000 ms).
constexpr int kConnectMs = 1000;
constexpr int kHandOverMs = 2000;
constexpr qsizetype kMaxMessage = 64 * 1024;

// The newline marks the end of the message. Compact JSON holds no raw line breaks, and one inside
// an argument is written as an escape, so the first newline received is always the terminator.
QByteArray encodeArguments(const QStringList& arguments)
{
    return QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact) + '\n';
}

// Text that is not a JSON array gives an empty list, and an element that is not a string becomes
// an empty string; neither stops the handover.
QStringList decodeArguments(const QByteArray& line)
{
    QStringList arguments;
    for (const QJsonValue& value : QJsonDocument::fromJson(line.trimmed()).array())
        arguments << value.toString();
    return arguments;
}

} // namespace

QString SingleInstance::channelName()
{
    return QStringLiteral("instance_checker");
}

SingleInstance::SingleInstance(QString name, QObject* parent) : QObject(parent), m_name(std::move(name)) {}

SingleInstance::~SingleInstance() = default;

QCoro::Task<bool> SingleInstance::handToRunningInstance(QStringList arguments)
{
    QLocalSocket socket;
    auto awaitable = qCoro(socket); // kept alive across the awaits below
    auto connecting = awaitable.connectToServer(m_name, QIODevice::ReadWrite, std::chrono::milliseconds(kConnectMs));
    const bool connected = co_await connecting;
    if (!connected)
        co_return false;
    socket.write(encodeArguments(arguments));
    // The running instance answers once it has raised its window.
    auto answering = awaitable.readAll(std::chrono::milliseconds(kHandOverMs));
    const QByteArray answer = co_await answering;
    socket.disconnectFromServer();
    co_return answer.startsWith("ok");
}

bool SingleInstance::listen(QWidget* window)
{
    m_window = window;
    if (!m_server) {
        m_server = new QLocalServer(this);
        // Has to be set before listen, since the access rights are applied when the socket is
        // created.
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptPending);
    }
    // A repeated call only changes the window to raise; the server and its connection stay as they
    // are.
    if (m_server->isListening())
        return true;
    if (m_server->listen(m_name))
        return true;
    // A socket left behind by an instance that did not end cleanly: nobody answered on it
    // (handToRunningInstance failed), so it is safe to replace.
    QLocalServer::removeServer(m_name);
    if (m_server->listen(m_name))
        return true;
    logWarning(QStringLiteral("[SingleInstance] cannot listen on the instance channel: ") + m_server->errorString());
    return false;
}

void SingleInstance::acceptPending()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // readyRead can fire with part of a line. The bytes stay in the socket until a later
            // signal completes it, but more than 65536 bytes without a newline drop the
            // connection.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxMessage)
                    socket->abort();
                return;
            }
            const QStringList arguments = decodeArguments(socket->readLine(kMaxMessage));
            logInfo(QStringLiteral("[SingleInstance] a later instance started; bringing the window to the front"));
            // m_window turns null when the window is destroyed; bringToFront then does nothing and
            // the later instance still gets its "ok".
            bringToFront(m_window);
            socket->write("ok\n");
            socket->flush();
            socket->disconnectFromServer();
            // Emitted after the reply was flushed, so the work of a receiver does not use up the
            // time the later instance waits.
            Q_EMIT argumentsReceived(arguments);
        });
    }
}

void bringToFront(QWidget* window)
{
    if (!window)
        return;
    // show alone would leave a minimised window minimised, so that state needs showNormal.
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

} // namespace zarv
