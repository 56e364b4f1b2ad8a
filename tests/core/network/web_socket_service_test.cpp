/*
 * Drives the WebSocket service against two loopback peers: one that hangs up on each connection,
 * to exercise the retries, and a real server that records handshakes and frames. Back-off time
 * comes from a manual clock that the tests advance, while socket traffic runs in real time on the
 * Qt event loop. A test therefore advances the clock to make a retry due and then waits on a
 * signal or condition for the network to follow. Short real waits give an unwanted attempt or
 * frame the chance to show up.
 */
#include "core/network/web_socket_service.h"
#include "core/services/clock.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

using namespace zarv;
using namespace std::chrono_literals;

namespace {

// `extraQuery` is a raw query string such as "token=mine&x=1"; when empty, the URL has no query at
// all.
QUrl orderChannel(quint16 port, const QString& extraQuery = QString())
{
    QUrl url(QStringLiteral("ws://127.0.0.1:%1/ws/pos/B01/orders/").arg(port));
    if (!extraQuery.isEmpty())
        url.setQuery(extraQuery);
    return url;
}

/// A peer that accepts TCP connections and hangs up at once, counting the attempts.
class RefusingPeer : public QTcpServer {
public:
    RefusingPeer()
    {
        // No port is given, so the system picks a free one; tests read it back with
        // `serverPort()`.
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is drained.
            while (QTcpSocket* s = nextPendingConnection()) {
                ++attempts;
                // The TCP connection succeeds but is cut before any WebSocket handshake, so the
                // client sees a failed attempt. `deleteLater` puts off the deletion until control
                // is back in the event loop.
                s->abort();
                s->deleteLater();
            }
        });
    }
    int attempts = 0;
};

/// The local order channel: a real WebSocket server on loopback.
class OrderChannel : public QObject {
public:
    OrderChannel() : server(QStringLiteral("orders"), QWebSocketServer::NonSecureMode)
    {
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket* client = server.nextPendingConnection()) {
                // Clients and requests grow in step: index 0 is the first connection, index 1 the
                // one after a reconnect.
                clients.push_back(client);
                requests.push_back(client->request());
                connect(client, &QWebSocket::textMessageReceived, this,
                        [this](const QString& text) { received.push_back(text); });
            }
        });
    }
    quint16 port() const { return server.serverPort(); }

    QWebSocketServer server;
    // `QPointer` turns null when its socket is destroyed, so an entry cannot dangle.
    std::vector<QPointer<QWebSocket>> clients;
    std::vector<QNetworkRequest> requests;
    std::vector<QString> received;
};

class WebSocketServiceTest : public ::testing::Test {
protected:
    // Declared before `installed`, which refers to it, so the clock is built first and destroyed
    // last.
    ManualClock clock;
    ScopedClock installed{clock};
};

} // namespace

TEST_F(WebSocketServiceTest, RefusedConnectionsBackOffEightTimesThenStop)
{
    RefusingPeer peer;
    WebSocketService ws;
    QSignalSpy ended(&ws, &WebSocketService::attemptEnded);
    test::runTask(ws.connectToUrl(orderChannel(peer.serverPort())));
    EXPECT_EQ(peer.attempts, 1);
    EXPECT_EQ(ws.state(), WsConnectionState::reconnecting);

    // Delays in seconds before retries one to eight; they double up to 32, and the next step, 64,
    // is capped at 60.
    const int delays[] = {2, 4, 8, 16, 32, 60, 60, 60};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        // Stops 1 ms short of the delay to prove that the retry is not early; the last millisecond
        // then makes it due.
        clock.advance(std::chrono::seconds(delays[i]) - 1ms);
        EXPECT_EQ(peer.attempts, i + 1) << "no attempt before the back-off delay";
        const int before = static_cast<int>(ended.count());
        clock.advance(1ms);
        // The signal may already have come during `advance`. `wait` reports only a new one, so the
        // count is compared first.
        ASSERT_TRUE(ended.count() > before || ended.wait(5000));
        EXPECT_EQ(peer.attempts, i + 2);
    }
    EXPECT_EQ(ws.state(), WsConnectionState::disconnected);
    EXPECT_FALSE(ws.autoReconnect());
    // Far beyond the longest delay, so a ninth retry would be due by now. The total stays at 9:
    // the first attempt and eight retries.
    clock.advance(10min);
    QTest::qWait(50);
    EXPECT_EQ(peer.attempts, 9);
}

TEST_F(WebSocketServiceTest, HandshakeCarriesTokenAndCodesOnlyWhenThereIsAToken)
{
    struct Case {
        const char* name;
        QString token;
        QString query;
        QString expectedToken;      // empty: no token parameter
        QByteArray authorization;   // empty: no header
    };
    // In the second case the two places differ on purpose: the URL keeps its own "mine" while the
    // header carries the stored "t0k".
    const Case cases[] = {
        {"stored token is added", QStringLiteral("t0k"), QString(), QStringLiteral("t0k"), "Bearer t0k"},
        {"the URL's own token is kept", QStringLiteral("t0k"), QStringLiteral("token=mine&x=1"),
         QStringLiteral("mine"), "Bearer t0k"},
        {"no token, no parameter, no header", QString(), QString(), QString(), QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrderChannel channel;
        WebSocketService ws;
        // Must be set before connecting, as the handshake is what carries the credentials.
        ws.setCredentialSource([&c] { return WsCredentials{c.token, QStringLiteral("B01"), QStringLiteral("P7")}; });
        test::runTask(ws.connectToUrl(orderChannel(channel.port(), c.query)));
        ASSERT_EQ(ws.state(), WsConnectionState::connected);
        ASSERT_EQ(channel.requests.size(), 1u);
        const QNetworkRequest& request = channel.requests[0];
        const QUrlQuery query(request.url());
        EXPECT_EQ(query.queryItemValue(QStringLiteral("token")), c.expectedToken);
        // `queryItemValue` is empty both for an absent and for an empty parameter, so presence is
        // checked separately.
        EXPECT_EQ(query.hasQueryItem(QStringLiteral("token")), !c.expectedToken.isEmpty());
        EXPECT_EQ(request.rawHeader("Authorization"), c.authorization);
        // Both codes are expected in each case, with or without a token.
        EXPECT_EQ(request.rawHeader("brc"), "B01");
        EXPECT_EQ(request.rawHeader("prc"), "P7");
        test::runTask(ws.disconnect());
    }
}

TEST_F(WebSocketServiceTest, FramesAreSentWhenConnectedAndBadFramesAreDropped)
{
    OrderChannel channel;
    WebSocketService ws;
    QSignalSpy messages(&ws, &WebSocketService::messageReceived);
    test::runTask(ws.connectToUrl(orderChannel(channel.port())));
    ASSERT_EQ(ws.state(), WsConnectionState::connected);

    ws.sendMessage({{"table", "A1"}, {"qty", 2}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !channel.received.empty(); }, 5000));
    const auto frame = nlohmann::ordered_json::parse(channel.received[0].toStdString());
    EXPECT_EQ(frame["type"], "order_send");
    EXPECT_EQ(frame["data"]["table"], "A1");
    EXPECT_EQ(frame["timestamp"], clock.now().toIso8601().toStdString());
    // `ordered_json` keeps the order of the text, so this checks the order on the wire; a sorting
    // JSON type would put "data" first.
    EXPECT_EQ(frame.begin().key(), "type");

    QWebSocket* peer = channel.clients[0];
    // Five frames to be dropped: a numeric type, an array as data, text that is not JSON, an array
    // at the top level, and a binary frame. The good frame goes last; since frames arrive in
    // order, the bad ones have been handled once it is received.
    peer->sendTextMessage(QStringLiteral(R"({"type":7,"data":{}})"));
    peer->sendTextMessage(QStringLiteral(R"({"type":"order","data":[1]})"));
    peer->sendTextMessage(QStringLiteral("not json"));
    peer->sendTextMessage(QStringLiteral("[1,2]"));
    peer->sendBinaryMessage("{\"type\":\"binary\"}");
    peer->sendTextMessage(QStringLiteral(R"({"type":"order_ready","data":{"id":5},"timestamp":"nonsense"})"));
    ASSERT_TRUE(messages.wait(5000));
    QTest::qWait(50);
    ASSERT_EQ(messages.count(), 1);
    const auto message = messages.at(0).at(0).value<WsMessage>();
    EXPECT_EQ(message.type, QStringLiteral("order_ready"));
    EXPECT_EQ(message.data["id"], 5);
    // Exact equality works because the manual clock has not moved.
    EXPECT_EQ(message.timestamp, clock.now()) << "an unreadable timestamp is the moment of reading";
}

TEST_F(WebSocketServiceTest, ASuccessResetsTheBackOffAndNothingIsSentWhileReconnecting)
{
    OrderChannel channel;
    WebSocketService ws;
    test::runTask(ws.connectToUrl(orderChannel(channel.port())));
    ASSERT_EQ(ws.state(), WsConnectionState::connected);

    QSignalSpy states(&ws, &WebSocketService::stateChanged);
    channel.clients[0]->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ws.state() == WsConnectionState::reconnecting; }, 5000));
    // The count is already 1 while the first retry is still pending.
    EXPECT_EQ(ws.reconnectAttempts(), 1);
    ws.sendMessage({{"lost", true}});

    clock.advance(2s); // the first delay again
    ASSERT_TRUE(QTest::qWaitFor([&] { return ws.state() == WsConnectionState::connected; }, 5000));
    EXPECT_EQ(ws.reconnectAttempts(), 0);
    // The second handshake shows a new connection, not the old one living on.
    EXPECT_EQ(channel.requests.size(), 2u);
    QTest::qWait(50);
    EXPECT_TRUE(channel.received.empty()) << "a frame sent while reconnecting is dropped";
}

TEST_F(WebSocketServiceTest, DisconnectCancelsAPendingRetry)
{
    RefusingPeer peer;
    WebSocketService ws;
    test::runTask(ws.connectToUrl(orderChannel(peer.serverPort())));
    ASSERT_EQ(ws.state(), WsConnectionState::reconnecting);
    test::runTask(ws.disconnect());
    EXPECT_EQ(ws.state(), WsConnectionState::disconnected);
    // Well past the 2 seconds after which the first retry would have been due.
    clock.advance(5min);
    QTest::qWait(50);
    EXPECT_EQ(peer.attempts, 1);
}

TEST_F(WebSocketServiceTest, PeersOffLoopbackAreRefusedWithoutAnAttempt)
{
    WebSocketService ws;
    QSignalSpy states(&ws, &WebSocketService::stateChanged);
    // An address from the range reserved for documentation; the call returns normally and the
    // refusal shows only in the state.
    test::runTask(ws.connectToUrl(QUrl(QStringLiteral("ws://192.0.2.10:8000/ws/pos/B01/orders/"))));
    EXPECT_EQ(ws.state(), WsConnectionState::disconnected);
    EXPECT_FALSE(ws.autoReconnect());
    clock.advance(5min);
    // No state change at all, so the service did not even pass through a connecting state.
    EXPECT_EQ(states.count(), 0);
}

TEST(WebSocketService, BackoffAndRedaction)
{
    std::vector<long> delays;
    // Covers both edges: -1 gives the same 2 seconds as 0, and from 5 on the delay stays at 60.
    for (int n = -1; n <= 11; ++n)
        delays.push_back(static_cast<long>(WebSocketService::backoffDelay(n).count()));
    EXPECT_EQ(delays, (std::vector<long>{2, 2, 4, 8, 16, 32, 60, 60, 60, 60, 60, 60, 60}));
    // The token's value is masked and its parameter moves to the end; the others stay readable.
    EXPECT_EQ(WebSocketService::redactedUrl(QUrl(QStringLiteral("ws://127.0.0.1:8000/ws/?token=secret&a=1"))),
              QStringLiteral("ws://127.0.0.1:8000/ws/?a=1&token=***"));
}
