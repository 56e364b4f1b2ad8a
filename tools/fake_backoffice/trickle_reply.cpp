/*
 * Sends a reply's head at once and its body in chunks from a timer on the socket, whose callback
 * holds all the progress.
 */
#include "trickle_reply.h"

#include "fake_backoffice.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace zarv::fake {

void startTrickle(QTcpSocket* socket, const Reply& reply)
{
    const QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Trickle\r\nContent-Type: "
        + reply.contentType + "\r\nContent-Length: " + QByteArray::number(reply.body.size())
        + "\r\nConnection: close\r\n\r\n";
    socket->write(head);

    // The timer belongs to the socket, so it stops when the peer hangs up.
    auto* timer = new QTimer(socket);
    QPointer<QTcpSocket> guard(socket);
    qsizetype sent = 0;
    // Copied because the timer fires after `reply` may be gone.
    const QByteArray body = reply.body;
    const qsizetype step = std::max(1, reply.trickleBytes);
    QObject::connect(timer, &QTimer::timeout, socket, [guard, timer, body, step, sent]() mutable {
        // The tick after the last chunk stops the timer: 10 bytes in steps of 4 go out as 4, 4 and
        // 2, and the fourth tick ends it.
        if (!guard || guard->state() != QAbstractSocket::ConnectedState || sent >= body.size()) {
            timer->stop();
            return;
        }
        const QByteArray chunk = body.mid(sent, step);
        guard->write(chunk);
        sent += chunk.size();
    });
    timer->start(reply.trickleInterval);
}

} // namespace zarv::fake
