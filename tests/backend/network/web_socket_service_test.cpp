/*
 * Checks a WebSocket client against real servers on loopback, while its time-outs, back-off and
 * pings run on a clock that the test moves by hand. An attempt ends connected, or fails and is
 * followed by a retry after a growing delay; a success starts the delays afresh and disconnect()
 * ends the cycle. Sockets work in real time and the timers do not, so the tests alternate between
 * advancing the clock and waiting for network events, and short real waits give unwanted traffic a
 * chance to show. The last test adds the store from which token and codes are read.
 */
#include "backend/network/web_socket_service.h"
#include "backend/settings/settings_keys.h"
#include "utilities/clock.h"

#include "support/run_task.h"
#include "support/storage_fixture.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>
#include <optional>

using namespace zarv;
using namespace std::chrono_literals;

namespace {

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
        // No port is given, so the system picks a free one, which the tests read back with
        // serverPort().
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Empties the whole queue, so that the count stays right even if more than one
            // connection is waiting when the signal comes.
            while (QTcpSocket* s = nextPendingConnection()) {
                ++attempts;
                // abort() drops the connection without an answer, so the client's handshake fails
                // although its TCP connection was accepted.
                s->abort();
                s->deleteLater();
            }
        });
    }
    int attempts = 0;
};

/// A peer that accepts TCP connections and never answers the WebSocket handshake.
class SilentPeer : public QTcpServer {
public:
    SilentPeer()
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                ++attempts;
                // The socket stays open and belongs to the peer. The client sees a live connection
                // on which no answer comes, so the attempt hangs until the client gives it up.
                s->setParent(this);
            }
        });
    }
    int attempts = 0;
};

/// A loopback port on which nothing listens: every connection is refused.
quint16 closedPort()
{
    // Listening for a moment lets the system choose a free port; after close() the number is known
    // and this probe no longer answers on it.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

/// The local order channel: a real WebSocket server on loopback.
class OrderChannel : public QObject {
public:
    OrderChannel() : server(QStringLiteral("orders"), QWebSocketServer::NonSecureMode)
    {
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket* client = server.nextPendingConnection()) {
                client->setParent(this); // the caller owns a pending connection: it goes with the channel
                clients.push_back(client);
                // The handshake request is kept by value, so a test can read its URL and headers
                // after the client has gone.
                requests.push_back(client->request());
                connect(client, &QWebSocket::textMessageReceived, this,
                        [this](const QString& text) { received.push_back(text); });
            }
        });
    }
    quint16 port() const { return server.serverPort(); }

    QWebSocketServer server;
    // A QPointer turns null when its socket is deleted. The index is the order of connection, the
    // same as in requests, so a reconnecting client appears as a second entry in both.
    std::vector<QPointer<QWebSocket>> clients;
    std::vector<QNetworkRequest> requests;
    std::vector<QString> received;
};

class WebSocketServiceTest : public ::testing::Test {
protected:
    // The clock has to be declared before the object that installs it: members are destroyed in
    // reverse order, so the installation ends while the clock still exists.
    ManualClock clock;
    ScopedClock installed{clock};
};

} // namespace

TEST_F(WebSocketServiceTest, RefusedConnectionsBackOffEightTimesThenStop)
{
    struct Case {
        const char* name;
        RefusingPeer* hangingUp; // none: a port where nothing listens
    };
    RefusingPeer peer;
    const Case cases[] = {{"the peer hangs up at once", &peer}, {"the connection is refused", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const quint16 port = c.hangingUp ? c.hangingUp->serverPort() : closedPort();
        // The attempts as the peer counts them, or as the service reports them ending.
        WebSocketService ws;
        QSignalSpy ended(&ws, &WebSocketService::attemptEnded);
        auto attempts = [&] { return c.hangingUp ? c.hangingUp->attempts : static_cast<int>(ended.count()); };
        test::runTask(ws.connectToUrl(orderChannel(port)));
        EXPECT_EQ(attempts(), 1);
        EXPECT_EQ(ws.state(), WsConnectionState::reconnecting);

        // The waits before the eight retries: 2 s, doubled up to 32 s, then held at 60 s. Together
        // with the first attempt that makes the nine that the last check expects.
        const int delays[] = {2, 4, 8, 16, 32, 60, 60, 60};
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            // Stops one millisecond short of the delay to show that the retry does not come early,
            // then steps over it.
            clock.advance(std::chrono::seconds(delays[i]) - 1ms);
            EXPECT_EQ(attempts(), i + 1) << "no attempt before the back-off delay";
            // Taken before the clock moves, because the attempt may already end inside advance().
            // In that case the wait below is skipped; it would look for a further signal and time
            // out.
            const int before = static_cast<int>(ended.count());
            clock.advance(1ms);
            ASSERT_TRUE(ended.count() > before || ended.wait(5000));
            EXPECT_EQ(attempts(), i + 2);
        }
        EXPECT_EQ(ws.state(), WsConnectionState::disconnected);
        EXPECT_FALSE(ws.autoReconnect());
        // Ten minutes are well beyond the longest delay of 60 s, so a retry that was still
        // scheduled would show up here.
        clock.advance(10min);
        QTest::qWait(50);
        EXPECT_EQ(attempts(), 9);
    }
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
    // The query parameter and the header are decided apart: a token already in the URL stays, yet
    // Authorization carries the one from the credentials. The last row needs encoding: sent raw,
    // the '&' would cut the parameter off after "a+b/c=d".
    const Case cases[] = {
        {"stored token is added", QStringLiteral("t0k"), QString(), QStringLiteral("t0k"), "Bearer t0k"},
        {"the URL's own token is kept", QStringLiteral("t0k"), QStringLiteral("token=mine&x=1"),
         QStringLiteral("mine"), "Bearer t0k"},
        {"no token, no parameter, no header", QString(), QString(), QString(), QByteArray()},
        {"a token with reserved characters arrives unchanged", QStringLiteral("a+b/c=d&e f%2"), QStringLiteral("x=1"),
         QStringLiteral("a+b/c=d&e f%2"), "Bearer a+b/c=d&e f%2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrderChannel channel;
        WebSocketService ws;
        // The codes are the same in each row and must arrive even in the one without a token; the
        // token parameter and the Authorization header alone depend on it.
        ws.setCredentialSource([&c] { return WsCredentials{c.token, QStringLiteral("B01"), QStringLiteral("P7")}; });
        test::runTask(ws.connectToUrl(orderChannel(channel.port(), c.query)));
        ASSERT_EQ(ws.state(), WsConnectionState::connected);
        ASSERT_EQ(channel.requests.size(), 1u);
        const QNetworkRequest& request = channel.requests[0];
        const QUrlQuery query(request.url());
        EXPECT_EQ(query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded), c.expectedToken);
        // queryItemValue() gives an empty string for a missing parameter too, so this line is what
        // tells a missing token from an empty one.
        EXPECT_EQ(query.hasQueryItem(QStringLiteral("token")), !c.expectedToken.isEmpty());
        EXPECT_EQ(request.rawHeader("Authorization"), c.authorization);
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

    // The caller's object becomes the data field of a frame that also has a type and the clock's
    // time. The manual clock stands still, so the timestamp can be compared exactly.
    EXPECT_TRUE(ws.sendMessage({{"table", "A1"}, {"qty", 2}})) << "written";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !channel.received.empty(); }, 5000));
    const auto frame = nlohmann::ordered_json::parse(channel.received[0].toStdString());
    EXPECT_EQ(frame["type"], "order_send");
    EXPECT_EQ(frame["data"]["table"], "A1");
    EXPECT_EQ(frame["timestamp"], clock.now().toIso8601().toStdString());
    EXPECT_EQ(frame.begin().key(), "type");

    QWebSocket* peer = channel.clients[0];
    // Five frames that must be dropped: a type that is no string, data that is no object, text
    // that is not JSON, JSON that is no object, and a binary frame. The valid one goes last,
    // because frames of one connection arrive in order: once it is reported, the others have been
    // dealt with.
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
    EXPECT_EQ(message.timestamp, clock.now()) << "an unreadable timestamp is the moment of reading";
}

TEST_F(WebSocketServiceTest, ASuccessResetsTheBackOffAndNothingIsSentWhileReconnecting)
{
    OrderChannel channel;
    WebSocketService ws;
    test::runTask(ws.connectToUrl(orderChannel(channel.port())));
    ASSERT_EQ(ws.state(), WsConnectionState::connected);

    QSignalSpy states(&ws, &WebSocketService::stateChanged);
    // The peer closes and not the client, so the service takes it for a loss and plans a retry.
    channel.clients[0]->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ws.state() == WsConnectionState::reconnecting; }, 5000));
    // The retry counts from the moment it is planned: the clock has not moved yet, so it cannot
    // have run.
    EXPECT_EQ(ws.reconnectAttempts(), 1);
    EXPECT_FALSE(ws.sendMessage({{"lost", true}})) << "reported as not written";

    clock.advance(2s); // the first delay again
    ASSERT_TRUE(QTest::qWaitFor([&] { return ws.state() == WsConnectionState::connected; }, 5000));
    EXPECT_EQ(ws.reconnectAttempts(), 0);
    EXPECT_EQ(channel.requests.size(), 2u);
    // The connection is up again by now, so a frame that had been queued in the meantime would
    // arrive during this wait.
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
    // Five minutes are longer than all eight back-off delays together (242 s), so an uncancelled
    // cycle would have made further attempts.
    clock.advance(5min);
    QTest::qWait(50);
    EXPECT_EQ(peer.attempts, 1);
}

TEST_F(WebSocketServiceTest, PeersOffLoopbackAreRefusedWithoutAnAttempt)
{
    WebSocketService ws;
    QSignalSpy states(&ws, &WebSocketService::stateChanged);
    test::runTask(ws.connectToUrl(QUrl(QStringLiteral("ws://192.0.2.10:8000/ws/pos/B01/orders/"))));
    EXPECT_EQ(ws.state(), WsConnectionState::disconnected);
    EXPECT_FALSE(ws.autoReconnect());
    clock.advance(5min);
    // Zero signals mean that the service did not pass through any other state, neither on the call
    // nor in the five minutes after it.
    EXPECT_EQ(states.count(), 0);
}

TEST(WebSocketService, BackoffAndRedaction)
{
    std::vector<long> delays;
    // From n = 0 on the delay is 2 s doubled n times and capped at 60: n = 4 gives 32, and n = 5
    // would give 64 and so gives 60. A negative n counts as 0, and the values up to 11 show that
    // the cap holds.
    for (int n = -1; n <= 11; ++n)
        delays.push_back(static_cast<long>(WebSocketService::backoffDelay(n).count()));
    EXPECT_EQ(delays, (std::vector<long>{2, 2, 4, 8, 16, 32, 60, 60, 60, 60, 60, 60, 60}));
    // The token's value is replaced and its parameter moves to the end of the query, while the
    // other parameter stays readable.
    EXPECT_EQ(WebSocketService::redactedUrl(QUrl(QStringLiteral("ws://127.0.0.1:8000/ws/?token=secret&a=1"))),
              QStringLiteral("ws://127.0.0.1:8000/ws/?a=1&token=***"));
}

TEST_F(WebSocketServiceTest, AnAttemptThatIsNeverAnsweredEndsByTimeOutDisconnectANewURLOrTheServiceGoing)
{
    SilentPeer silent;
    OrderChannel channel;
    // Declared after the two servers and so destroyed before them. It is held by pointer because
    // one case destroys the service in the middle of an attempt.
    std::unique_ptr<WebSocketService> ws;
    struct Case {
        const char* name;
        std::function<void()> end;
        std::optional<WsConnectionState> after; // none: the service is gone
    };
    // The time-out row needs just 1 ms, because the loop has already moved the clock to that
    // distance from the limit.
    const Case cases[] = {
        {"15 s without a handshake", [&] { clock.advance(1ms); }, WsConnectionState::reconnecting},
        {"disconnect", [&] { test::runTask(ws->disconnect()); }, WsConnectionState::disconnected},
        {"another URL", [&] { test::runTask(ws->connectToUrl(orderChannel(channel.port()))); }, WsConnectionState::connected},
        {"the service destroyed", [&] { ws.reset(); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!ws)
            ws = std::make_unique<WebSocketService>();
        // Cancels the retry or closes the connection that the previous case left behind; a late
        // retry would otherwise spoil the count taken next.
        test::runTask(ws->disconnect());
        const int before = silent.attempts;
        bool ended = false;
        const QUrl silentUrl = orderChannel(silent.serverPort());
        // The flag goes in as a parameter: the closure is gone once the task is made.
        auto connecting = [](QCoro::Task<> attempt, bool& finished) -> QCoro::Task<> {
            // The coroutine starts at once and suspends here, so the test goes on while the
            // attempt is open. It writes to a local of this round through a reference and must
            // finish before the round ends, which the runTask() below sees to.
            co_await attempt;
            finished = true;
        }(ws->connectToUrl(silentUrl), ended);
        // Once the peer has counted the connection, what remains open is the handshake and not the
        // TCP connect.
        ASSERT_TRUE(QTest::qWaitFor([&] { return silent.attempts == before + 1; }, 5000));
        clock.advance(WebSocketService::kConnectTimeout - 1ms);
        QTest::qWait(30);
        EXPECT_FALSE(ended) << "the attempt is still open";
        c.end();
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 5000)) << "whoever waited for the attempt resumes";
        test::runTask(std::move(connecting));
        if (c.after)
            EXPECT_EQ(ws->state(), *c.after);
        else
            EXPECT_FALSE(ws);
    }
    EXPECT_EQ(silent.attempts, 4) << "one attempt per case, no retry in between";
}

TEST_F(WebSocketServiceTest, AnOpenConnectionPingsEveryTwentyFiveSeconds)
{
    OrderChannel channel;
    WebSocketService ws;
    // The server's socket answers a ping by itself, so a pong proves that a ping went out and
    // arrived.
    QSignalSpy pongs(&ws, &WebSocketService::pongReceived);
    test::runTask(ws.connectToUrl(orderChannel(channel.port())));
    ASSERT_EQ(ws.state(), WsConnectionState::connected);
    for (int i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        clock.advance(WebSocketService::kPingInterval - 1ms);
        // Real time for a ping and its answer to make the round trip, so that an early one would
        // be seen.
        QTest::qWait(50);
        EXPECT_EQ(pongs.count(), i - 1) << "no ping before 25 s";
        clock.advance(1ms);
        ASSERT_TRUE(QTest::qWaitFor([&] { return pongs.count() == i; }, 5000));
    }
    test::runTask(ws.disconnect());
    // If the timer still ran, four intervals would bring further pings and raise the count above
    // 2.
    clock.advance(WebSocketService::kPingInterval * 4);
    QTest::qWait(50);
    EXPECT_EQ(pongs.count(), 2) << "no pings once closed";
}

namespace {

/// The store in a temporary folder, registered in the service locator, on a manual clock.
class WebSocketStoreTest : public test::StorageFixture {
protected:
    WebSocketStoreTest()
    {
        // Members are initialised before the constructor body runs, so the manual clock is already
        // in place when the store is registered and opened.
        registerService();
        initService();
    }
    void setConfig(QLatin1StringView key, const Value& value)
    {
        test::runTask(HiveManager::setKeyValue(service().configBox(), BoxKey(key), value));
    }

    ManualClock clock;
    ScopedClock installed{clock};
};

} // namespace

TEST_F(WebSocketStoreTest, TheHandshakeReadsTheTokenAndCodesFromTheStoreAtEveryAttempt)
{
    OrderChannel channel;
    WebSocketService ws; // the store of the service locator by default

    // Nothing stored: no token parameter, no Authorization, empty codes.
    test::runTask(ws.connectToUrl(orderChannel(channel.port())));
    ASSERT_EQ(ws.state(), WsConnectionState::connected);
    ASSERT_EQ(channel.requests.size(), 1u);
    EXPECT_FALSE(QUrlQuery(channel.requests[0].url()).hasQueryItem(QStringLiteral("token")));
    EXPECT_FALSE(channel.requests[0].hasRawHeader("Authorization"));
    // rawHeader() gives an empty array for a missing header as well, so these two checks hold
    // whether the codes are sent empty or left out. For Authorization, hasRawHeader() above proves
    // the absence.
    EXPECT_EQ(channel.requests[0].rawHeader("brc"), QByteArray());
    EXPECT_EQ(channel.requests[0].rawHeader("prc"), QByteArray());
    EXPECT_EQ(channel.requests[0].rawHeader("Content-Type"), "application/json");

    // Stored later: the next attempt carries them.
    OAuthRespModel token;
    token.accessToken = QStringLiteral("stored-access");
    ASSERT_TRUE(service().authBox()->put(BoxKey(0), token).ok());
    setConfig(SettingsKey::brcCode, Value(QStringLiteral("B01")));
    setConfig(SettingsKey::prcCode, Value(QStringLiteral("P-77")));
    // Storing the values does not touch the open connection. Losing it forces a new attempt, due
    // after the first delay of 2 s, and that attempt reads the store again.
    channel.clients[0]->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ws.state() == WsConnectionState::reconnecting; }, 5000));
    clock.advance(2s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ws.state() == WsConnectionState::connected; }, 5000));
    ASSERT_EQ(channel.requests.size(), 2u);
    const QNetworkRequest& request = channel.requests[1];
    EXPECT_EQ(QUrlQuery(request.url()).queryItemValue(QStringLiteral("token")), QStringLiteral("stored-access"));
    EXPECT_EQ(request.rawHeader("Authorization"), "Bearer stored-access");
    EXPECT_EQ(request.rawHeader("brc"), "B01");
    EXPECT_EQ(request.rawHeader("prc"), "P-77");
    test::runTask(ws.disconnect());

    // Without a store the result is three empty texts and not a failure, so a handshake can still
    // be built from it.
    const WsCredentials none = WebSocketService::storedCredentials(nullptr);
    EXPECT_TRUE(none.accessToken.isEmpty() && none.branchCode.isEmpty() && none.posRegistrationCode.isEmpty());
}
