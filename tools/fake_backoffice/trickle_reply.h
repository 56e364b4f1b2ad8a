#pragma once

class QTcpSocket;

namespace zarv::fake {

struct Reply;

/// Answers `reply` on `socket` slowly: the status line and headers at once (with the
/// length of the whole body), then `reply.trickleBytes` bytes of the body every
/// `reply.trickleInterval`, until the body is sent or the peer goes away.
void startTrickle(QTcpSocket* socket, const Reply& reply);

} // namespace zarv::fake
