/*
 * Runs HttpService against servers on loopback and checks the envelope it returns, the requests
 * that arrived and the text that reached the log. A test usually programs a reply for one path,
 * awaits a request with runTask and compares the results. Time-out tests start the request without
 * awaiting it, wait until the server has it and only then move the manual clock; the other order
 * could let the time pass before the request counts it. Tests of the token renewal first store a
 * pairing and a token, then let the server reject it. Log counts grow over a whole test, so a
 * check after a loop covers all its rows.
 */
#include "http_fixture.h"

#include "backend/network/pos_terminal_logout.h"
#include "foundation/runtime/service_locator.h"
#include "utilities/background_worker.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <vector>

using namespace zarv;
using namespace zarv::test;
using namespace std::chrono_literals;
using fake::Reply;
using Json = nlohmann::ordered_json;

namespace {

const QString kPath = QStringLiteral("/m25_new/pos_test/");

// Makes a missing value visible: it compares unequal to an empty text, and a failed check prints
// "<absent>".
QString text(const std::optional<QString>& value)
{
    return value.value_or(QStringLiteral("<absent>"));
}

/// A reply that never comes in the life of a test.
Reply never()
{
    // The content would be a success, so a test that sees a failure knows that it came from the
    // time-out and not from the reply.
    Reply r = Reply::json(R"({"status_code":"ok"})");
    // Longer than the longest time-out used here, which is 45 s.
    r.delay = 10min;
    return r;
}

/// Counts the forced sign-outs.
class CountingLogout final : public PosTerminalLogout {
public:
    // Only counts, so a test can tell whether and when the sign-out was started.
    void forcePosTerminalLogout() override { ++calls; }
    int calls = 0;
};

// The head is 35 bytes and the tail below 3, so a reply made from them has 38 bytes around its
// junk.
const QByteArray kJunkHead = R"({"status_code":"ok","ret":{"junk":")";
const QByteArray kJunkTail = R"("}})";

/// A successful reply of exactly `size` bytes: {"status_code":"ok","ret":{"junk":"jjj…"}}.
QByteArray replyOfSize(qsizetype size)
{
    // The size must be at least 38, the length of head and tail. A reply of 2,000 bytes holds
    // 1,962 letters.
    return kJunkHead + QByteArray(size - kJunkHead.size() - kJunkTail.size(), 'j') + kJunkTail;
}

/// The length of the junk text in a reply of `size` bytes.
size_t junkLength(qsizetype size)
{
    // Unsigned, to compare with the size of a std::string: 300,000 bytes give 299,962.
    return size_t(size - kJunkHead.size() - kJunkTail.size());
}

/// A server on loopback that answers every request with a 200 whose length it does not
/// announce: the body ends where the connection closes.
class UnannouncedLengthServer {
public:
    explicit UnannouncedLengthServer(QByteArray body) : m_body(std::move(body))
    {
        // No port is named, so the system picks a free one; url() reads it afterwards.
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request may arrive in several pieces, so they are gathered until the end
                    // of its head can be found.
                    m_received += socket->readAll();
                    // A blank line ends the head of a request. The property is unset at first and
                    // then reads as false; once set, it keeps later bytes on the same socket from
                    // causing a second answer.
                    if (!m_received.contains("\r\n\r\n") || socket->property("answered").toBool())
                        return;
                    socket->setProperty("answered", true);
                    ++requests;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
                    socket->write(m_body);
                    // Closes only after the pending bytes are written, so the whole body goes out
                    // before the close that marks its end.
                    socket->disconnectFromHost();
                });
                // The server owns its sockets until it is destroyed; this frees each one as soon
                // as it is disconnected.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/big").arg(m_server.serverPort()); }
    int requests = 0;

private:
    QTcpServer m_server;
    QByteArray m_body;
    QByteArray m_received;
};

class HttpServiceTest : public HttpFixture {};

} // namespace

// ---- Method override and time-outs -------------------------------------------------------------

TEST_F(HttpServiceTest, TheMethodAndTheTimeOutFollowTheBodyAndTheCaller)
{
    // A request without a body gets 30 s and one with a body 45 s, unless the caller gives a time
    // of its own. GET and DELETE turn into POST when they carry a body, while PUT stays PUT.
    struct Case {
        const char* name;
        ReqMethod method;
        std::optional<QString> body;
        std::optional<std::chrono::milliseconds> timeout;
        QByteArray sentAs;
        std::chrono::milliseconds cutOffAfter;
    };
    // The Cyrillic name makes the comparison of the received body cover its UTF-8 encoding as
    // well.
    const QString body = QStringLiteral(R"({"hdr":{"brc":"B01","name":"Сүү"}})");
    const Case cases[] = {
        {"GET", ReqMethod::get, std::nullopt, std::nullopt, "GET", 30s},
        {"GET with a body", ReqMethod::get, body, std::nullopt, "POST", 45s},
        {"DELETE", ReqMethod::delete_, std::nullopt, std::nullopt, "DELETE", 30s},
        {"DELETE with a body", ReqMethod::delete_, body, std::nullopt, "POST", 45s},
        {"POST", ReqMethod::post, body, std::nullopt, "POST", 45s},
        {"PUT with a body", ReqMethod::put, body, std::nullopt, "PUT", 45s},
        {"PUT with 3 s", ReqMethod::put, body, 3s, "PUT", 3s},
        {"GET with 3 s", ReqMethod::get, std::nullopt, 3s, "GET", 3s},
        {"POST with 3 s", ReqMethod::post, body, 3s, "POST", 3s},
    };
    // Programmed for any verb, because the verb that arrives is what the rows check, and without a
    // limit on its uses, so that it serves every row.
    backend.overrideReply("*", kPath, never());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearRequests();
        auto task = http->req(kPath, {.body = c.body, .method = c.method, .timeout = c.timeout});
        // The server must have the request before the clock moves, which also proves that the task
        // runs up to its send without being awaited.
        ASSERT_TRUE(waitForRequests(backend, 1));
        const fake::RecordedRequest sent = backend.requests().first();
        EXPECT_EQ(sent.method, c.sentAs);
        EXPECT_EQ(QString::fromUtf8(sent.body), c.body.value_or(QString()));

        // For a time-out of 30 s the clock stands at 29.9 s here and at 30.1 s after the next
        // step, so the cut-off is bracketed within 200 ms.
        clock.advance(c.cutOffAfter - 100ms);
        settle();
        EXPECT_FALSE(task.isReady()) << "cut off before its time-out";
        clock.advance(200ms);
        const GenericResponse r = runTask(std::move(task));
        EXPECT_FALSE(r.success);
        ASSERT_TRUE(r.msg);
        EXPECT_EQ(text(r.msg->code), QStringLiteral("timeout"));
        EXPECT_EQ(text(r.msg->body), QStringLiteral("Сервер хариу өгсөнгүй"));
        // Nothing was received, so body, payload and status stay empty; the message is the only
        // sign of what happened.
        EXPECT_EQ(r.body, QString());
        EXPECT_EQ(r.ret, Json::object());
        EXPECT_FALSE(r.httpStatusCode);
    }
    // One entry for each row, whatever its verb.
    EXPECT_EQ(logCount(QStringLiteral("\nerror: Сервер хариу өгсөнгүй")), qsizetype(std::size(cases)));
    // The log names the verb that was sent, not the one asked for: two rows ask for POST, and the
    // GET and the DELETE with a body make it four.
    EXPECT_EQ(logCount(QStringLiteral("ERROR: [ReqMethod.post] ") + address(backend) + kPath
                       + QStringLiteral("\nerror: Сервер хариу өгсөнгүй\n")),
              4);
}

TEST_F(HttpServiceTest, AServerThatTricklesBytesIsCutOffAtTheTimeOut)
{
    // About 4,000 bytes at one byte every 10 ms need some 40 s, far beyond the 3 s allowed.
    Reply slow = Reply::json(QByteArray(R"({"status_code":"ok","ret":")") + QByteArray(4000, 'x') + R"("})");
    slow.trickleInterval = 10ms;
    slow.trickleBytes = 1;
    backend.overrideReply("GET", kPath, slow);

    auto task = http->req(kPath, {.timeout = 3s});
    ASSERT_TRUE(waitForRequests(backend, 1));
    // Bytes keep arriving between the clock's steps: a time-out that restarts on every
    // byte would never fire.
    for (int step = 0; step < 29; ++step) {
        // A pause in real time, longer than the interval between two bytes, so that something can
        // arrive before each step of the clock.
        QTest::qWait(15);
        // 29 steps of 100 ms make 2.9 s, which is still inside the limit. The 150 ms after the
        // loop bring it to 3.05 s.
        clock.advance(100ms);
    }
    settle();
    EXPECT_FALSE(task.isReady());
    clock.advance(150ms);
    const GenericResponse r = runTask(std::move(task));
    ASSERT_TRUE(r.msg);
    EXPECT_EQ(text(r.msg->code), QStringLiteral("timeout"));
    EXPECT_EQ(text(r.msg->body), QStringLiteral("Сервер хариу өгсөнгүй"));
}

TEST_F(HttpServiceTest, OnTheSystemClockATricklingServerEndsInATimeOutToo)
{
    // Takes the manual clock away, so the time-out has to fire by itself in real time; no other
    // test step moves it on.
    Clock::setInstance(nullptr);
    Reply slow = Reply::json(QByteArray(R"({"ret":")") + QByteArray(2000, 'y') + R"("})");
    slow.trickleInterval = 20ms;
    backend.overrideReply("GET", kPath, slow);
    const GenericResponse r = runTask(http->req(kPath, {.timeout = 1s}));
    ASSERT_TRUE(r.msg);
    EXPECT_EQ(text(r.msg->code), QStringLiteral("timeout"));
    // Puts the fixture's clock back, so that the rest of the test's life runs on the clock it was
    // set up with.
    Clock::setInstance(&clock);
}

TEST_F(HttpServiceTest, ABodyThatTricklesInWithinTheTimeOutIsRead)
{
    // The 34 bytes come in nine pieces of at most four, so the service has to join them before it
    // can parse anything.
    Reply slow = Reply::json(R"({"status_code":"ok","ret":{"n":1}})");
    slow.trickleInterval = 5ms;
    slow.trickleBytes = 4;
    backend.overrideReply("GET", kPath, slow);
    const GenericResponse r = runTask(http->req(kPath));
    EXPECT_TRUE(r.success) << r.body.toStdString();
    EXPECT_EQ(r.ret, Json::parse(R"({"n":1})"));
}

// ---- Transport failures and the offline short-cut ----------------------------------------------

TEST_F(HttpServiceTest, ADroppedOrRefusedConnectionIsCode000WithAMongolianSentence)
{
    // The network's own text ("Connection refused", …) is English: it goes to the log, the
    // envelope carries the sentence that screens show.
    const QString sentence = QStringLiteral("Сервертэй холбогдоход алдаа гарлаа. Дахин оролдоно уу.");
    Reply dropped;
    dropped.dropConnection = true;
    backend.overrideReply("GET", kPath, dropped);
    const GenericResponse r = runTask(http->req(kPath));
    ASSERT_TRUE(r.msg);
    EXPECT_EQ(text(r.msg->code), QStringLiteral("000"));
    EXPECT_EQ(text(r.msg->body), sentence);
    // The sentence for code "000" does not count as a message of the server: messageOr() prefers
    // the caller's own text although a body is set.
    EXPECT_EQ(r.messageOr(QStringLiteral("fallback")), QStringLiteral("fallback"));
    EXPECT_EQ(r.body, QString());
    EXPECT_FALSE(r.httpStatusCode);

    // A port that nobody listens on.
    QTcpServer probe;
    // Listening for a moment yields a port that is free; after close() a connection to it is
    // refused.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QString dead = QStringLiteral("http://127.0.0.1:%1/x").arg(probe.serverPort());
    probe.close();
    // The foreign target takes the address as it stands and puts no base address in front of it.
    const GenericResponse refused = runTask(http->req(dead, {.target = ApiTarget::foreign}));
    ASSERT_TRUE(refused.msg);
    EXPECT_EQ(text(refused.msg->code), QStringLiteral("000"));
    EXPECT_EQ(text(refused.msg->body), sentence);
    // Both failures are logged under the request's verb, and each keeps the network's own wording:
    // one closed connection and one refused.
    EXPECT_EQ(logMessagesWith(QStringLiteral("[ReqMethod.get] ")).size(), 2) << logDump();
    EXPECT_EQ(logMessagesWith(QStringLiteral("Connection closed")).size(), 1) << logDump();
    EXPECT_EQ(logMessagesWith(QStringLiteral("Connection refused")).size(), 1) << logDump();
}

TEST_F(HttpServiceTest, WithoutAUsableNetworkNothingIsSent)
{
    // The first kind in the list decides. VPN before wifi counts as offline here, while further
    // down wifi before VPN is usable.
    const QList<ConnectionKind> offline[] = {{ConnectionKind::bluetooth},
                                            {},
                                            {ConnectionKind::none},
                                            {ConnectionKind::vpn, ConnectionKind::wifi},
                                            {ConnectionKind::other}};
    for (const QList<ConnectionKind>& kinds : offline) {
        // An empty list has no first kind, so it needs a label of its own.
        SCOPED_TRACE(kinds.isEmpty() ? std::string("no kind") : toString(kinds.first()).toStdString());
        network.report(kinds);
        const GenericResponse r = runTask(http->req(kPath, {.body = QStringLiteral("{}"), .method = ReqMethod::post}));
        EXPECT_FALSE(r.success);
        // Unlike a time-out, which leaves the body empty, the offline envelope has "{}" as its
        // body.
        EXPECT_EQ(r.body, QStringLiteral("{}"));
        EXPECT_EQ(r.ret, Json::object());
        ASSERT_TRUE(r.msg);
        // Compares the whole message, so it also proves that no code is set.
        EXPECT_EQ(*r.msg, Msg::withBody(QStringLiteral("Интернет холболтоо шалгана уу.")));
        EXPECT_FALSE(r.httpStatusCode);
        EXPECT_FALSE(r.statusCode);
    }
    EXPECT_TRUE(backend.requests().isEmpty());
    for (ConnectionKind usable : {ConnectionKind::wifi, ConnectionKind::mobile, ConnectionKind::ethernet}) {
        network.report({usable, ConnectionKind::vpn});
        EXPECT_TRUE(runTask(http->req(QStringLiteral("/ping"), {.headerType = HeaderType::noHeader})).success);
    }
    EXPECT_EQ(backend.requests().size(), 3);
}

// ---- The envelope of every reply ---------------------------------------------------------------

TEST_F(HttpServiceTest, EveryReplyBecomesAnEnvelopeWithAMessage)
{
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        QByteArray contentType = "application/json";
        bool success = false;
        Json ret = Json::object();
        std::optional<QString> msgCode{};
        std::optional<QString> msgBody{};
        bool hasStatus = true;
    };
    // The number is the support phone that the fixture puts into the deployment settings.
    const QString support = QStringLiteral("ЗАРВ туслахтай холбогдоно уу. 7011-2233");
    // On success a list is wrapped as {"list": …} and an integer as {"value": …}, while a real
    // number gives an empty object. On failure the whole JSON reply becomes the payload. A failure
    // that is not JSON gets the code "505" and a sentence with its real status, worded differently
    // for 404 than for 500 and 502. A 417 shows the support text whatever the server wrote.
    const Case cases[] = {
        {"a list", 200, R"({"status_code":"ok","ret":[1,2]})", "application/json", true, Json::parse(R"({"list":[1,2]})")},
        {"an integer", 200, R"({"ret":42})", "application/json", true, Json::parse(R"({"value":42})")},
        {"a real", 200, R"({"ret":4.5})", "application/json", true, Json::object()},
        {"a bare OK", 200, "OK", "text/plain", true, Json::object()},
        {"a failure with a message", 200, R"({"status_code":"error","msg":{"body":"x"},"ret":{"a":1}})",
         "application/json", false, Json::parse(R"({"status_code":"error","msg":{"body":"x"},"ret":{"a":1}})"),
         std::nullopt, QStringLiteral("x")},
        {"a server error page", 500, "Internal Server Error", "text/plain", false, Json::object(),
         QStringLiteral("505"), QStringLiteral("Сервер алдаа гарлаа (500). Дахин оролдоно уу.")},
        {"a proxy's HTML 502", 502, "<html><head><title>502 Bad Gateway</title></head><body>nginx</body></html>", "text/html",
         false, Json::object(), QStringLiteral("505"), QStringLiteral("Сервер алдаа гарлаа (502). Дахин оролдоно уу.")},
        {"an HTML 404", 404, "<!doctype html><p>Not Found</p>", "text/html", false, Json::object(), QStringLiteral("505"),
         QStringLiteral("Алдаа гарлаа (404)")},
        {"error_msg without msg", 400, R"({"error_msg":"Бараа олдсонгүй"})", "application/json", false,
         Json::parse(R"({"error_msg":"Бараа олдсонгүй"})"), std::nullopt, QStringLiteral("Бараа олдсонгүй")},
        {"error_msg that is not a text", 400, R"({"error_msg":12})", "application/json", false,
         Json::parse(R"({"error_msg":12})")},
        {"417 with its own message", 417, R"({"msg":{"body":"own text","code":"E1"}})", "application/json", false,
         Json::parse(R"({"msg":{"body":"own text","code":"E1"}})"), std::nullopt, support},
        {"417 without a body", 417, "", "text/plain", false, Json::object(), std::nullopt, support},
        {"403 with a detail", 403, R"({"detail":"Эрхгүй"})", "application/json", false,
         Json::parse(R"({"detail":"Эрхгүй"})")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Used up by one request, so every row meets only its own reply.
        backend.overrideReply("GET", kPath, Reply{c.status, c.body, c.contentType}, 1);
        const GenericResponse r = runTask(http->req(kPath));
        EXPECT_EQ(r.success, c.success);
        EXPECT_EQ(r.ret, c.ret) << r.ret.dump();
        // The fields of the message are read next, so the test stops here if there is none.
        ASSERT_TRUE(r.msg) << "the pipeline always sets msg";
        EXPECT_EQ(r.msg->code, c.msgCode);
        EXPECT_EQ(r.msg->body, c.msgBody);
        // Comparing the whole message shows that the server's own code "E1" is gone too, not just
        // its text.
        if (QByteArray(c.name).startsWith("417")) {
            Msg only = Msg::withBody(support);
            EXPECT_EQ(*r.msg, only) << "the support text is the only field";
        }
        EXPECT_EQ(r.httpStatusCode.has_value(), c.hasStatus);
        if (c.hasStatus) {
            EXPECT_EQ(*r.httpStatusCode, c.status);
        }
    }
    // Eight of the rows have a status other than 200. The failure that came with a 200 is not
    // logged with an HTTP code.
    EXPECT_EQ(logCount(QStringLiteral("\nHTTP code: ")), 8) << logDump();
    // Pins the exact layout of the entry, in which status, error and body follow one another
    // without separators.
    EXPECT_EQ(logCount(QStringLiteral("ERROR: [ReqMethod.get] ") + address(backend) + kPath
                       + QStringLiteral("\nHTTP code: 500error: nullbody: Internal Server Error\n")),
              1)
        << logDump();
}

TEST_F(HttpServiceTest, AReplyWithoutMsgShowsItsErrorMsgOrAnEmptyMessage)
{
    backend.overrideReply("GET", kPath, Reply::json(R"({"status_code":"ok","ret":{"error_msg":"ignored?"}})"), 1);
    const GenericResponse r = runTask(http->req(kPath));
    EXPECT_TRUE(r.success);
    ASSERT_TRUE(r.msg);
    // The payload's own "error_msg" is what a reply without "msg" shows, success or not.
    EXPECT_EQ(text(r.msg->body), QStringLiteral("ignored?"));
    backend.overrideReply("GET", kPath, Reply::json(R"({"status_code":"ok","ret":{"a":1}})"), 1);
    const GenericResponse plain = runTask(http->req(kPath));
    ASSERT_TRUE(plain.msg);
    // With neither "msg" nor "error_msg" the message is present but has no field set, so readers
    // need no check for its presence.
    EXPECT_EQ(*plain.msg, Msg{});
}

// ---- The forced sign-out ----------------------------------------------------------------------

TEST_F(HttpServiceTest, AnUnresolvedTerminalStartsTheSignOutAndStillAnswersTheCaller)
{
    // The test keeps its own pointer, to read the counter after handing the object to the locator.
    auto logout = std::make_shared<CountingLogout>();
    getIt.registerSingleton<PosTerminalLogout>(logout);
    const QByteArray unresolved = R"({"status_code":"error","msg":{"body":"pos_terminal_not_resolved"}})";
    backend.overrideReply("POST", kPath, Reply::json(unresolved, 403), 1);

    const GenericResponse r = runTask(http->req(kPath, {.body = QStringLiteral("{}"), .method = ReqMethod::post}));
    EXPECT_FALSE(r.success);
    ASSERT_TRUE(r.msg);
    EXPECT_EQ(text(r.msg->body), QStringLiteral("pos_terminal_not_resolved"));
    EXPECT_EQ(*r.httpStatusCode, 403);
    EXPECT_EQ(logout->calls, 0) << "started from the event loop, after the caller has its envelope";
    // Lets the event loop run, which is where the queued sign-out gets its turn.
    settle();
    EXPECT_EQ(logout->calls, 1);
    EXPECT_EQ(logCount(QStringLiteral("pos_terminal_not_resolved - forcing logout to SignInScreen")), 1);
    // The same single entry again, now with the request line in front of it: the reason is logged
    // together with the address that caused it.
    EXPECT_EQ(logCount(QStringLiteral("ERROR: [ReqMethod.post] ") + address(backend) + kPath
                       + QStringLiteral("\npos_terminal_not_resolved - forcing logout to SignInScreen")),
              1);

    // Another message does not sign out; nor does the text elsewhere in the reply.
    backend.overrideReply("GET", kPath, Reply::json(R"({"status_code":"error","error_msg":"pos_terminal_not_resolved"})"), 1);
    // The envelope shows "error_msg" as its message as well, yet no sign-out starts: only the
    // reply's own "msg" counts.
    runTask(http->req(kPath));
    settle();
    EXPECT_EQ(logout->calls, 1);
    // Needed for the last part, which has to find no sign-out in the locator, and for the tests
    // that follow.
    getIt.unregister<PosTerminalLogout>();

    // Without a registered sign-out the envelope still comes back, and the gap is logged.
    backend.overrideReply("GET", kPath, Reply::json(unresolved), 1);
    // This reply comes without the 403 of the first one, so the text and not the status is what
    // marks an unresolved terminal.
    const GenericResponse unhandled = runTask(http->req(kPath));
    EXPECT_EQ(text(unhandled.msg->body), QStringLiteral("pos_terminal_not_resolved"));
    EXPECT_EQ(logMessagesWith(QStringLiteral("no sign-out is registered")).size(), 1);
}

// ---- Where requests go -------------------------------------------------------------------------

TEST_F(HttpServiceTest, TheStoredEnvironmentAndTargetChooseTheServerAtEveryRequest)
{
    struct Case {
        const char* name;
        std::optional<QString> apiType;
        std::optional<QString> apiTarget;
        ApiTarget asked;
        fake::FakeBackoffice* reached;
    };
    // A stored tunnel overrides what the caller asked for, while a stored "zarvApi" leaves the
    // request at the production server. Names are matched by case: "Tunnel" and "development" are
    // unknown and fall back to it. Staging reaches the same server as production because the
    // fixture gives both one address.
    const Case cases[] = {
        {"nothing stored", std::nullopt, std::nullopt, ApiTarget::zarvRootApi, &backend},
        {"zarvApi", std::nullopt, std::nullopt, ApiTarget::zarvApi, &backend},
        {"asked for the tunnel", std::nullopt, std::nullopt, ApiTarget::tunnel, &tunnel},
        {"stored tunnel over zarvRootApi", std::nullopt, QStringLiteral("tunnel"), ApiTarget::zarvRootApi, &tunnel},
        {"stored tunnel over zarvApi", std::nullopt, QStringLiteral("tunnel"), ApiTarget::zarvApi, &tunnel},
        {"stored zarvApi", std::nullopt, QStringLiteral("zarvApi"), ApiTarget::zarvRootApi, &backend},
        {"a target of no name", std::nullopt, QStringLiteral("Tunnel"), ApiTarget::zarvRootApi, &backend},
        {"development", QStringLiteral("DEVELOPMENT"), std::nullopt, ApiTarget::zarvRootApi, &devBackend},
        {"staging", QStringLiteral("STAGING"), std::nullopt, ApiTarget::zarvRootApi, &backend},
        {"an environment of no name", QStringLiteral("development"), std::nullopt, ApiTarget::zarvRootApi, &backend},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored values survive from row to row, so a row that names none must write a neutral
        // one: PRODUCTION here and an empty value for the target below.
        setApp(SettingsKey::apiType, c.apiType ? Value(*c.apiType) : Value(QStringLiteral("PRODUCTION")));
        setConfig(SettingsKey::apiTarget, c.apiTarget ? Value(*c.apiTarget) : Value());
        for (fake::FakeBackoffice* server : {&backend, &devBackend, &tunnel})
            server->clearRequests();
        const GenericResponse r
            = runTask(http->req(QStringLiteral("/ping"), {.headerType = HeaderType::noHeader, .target = c.asked}));
        EXPECT_TRUE(r.success) << r.body.toStdString();
        EXPECT_EQ(c.reached->requests().size(), 1);
        // Together with the line above: the expected server got the request and the other two got
        // nothing.
        EXPECT_EQ(backend.requests().size() + devBackend.requests().size() + tunnel.requests().size(), 1);
    }
}

TEST_F(HttpServiceTest, AddressesKeepTheirHostAndEncodeQueryValues)
{
    const QString base = address(backend);
    // A query that is already part of the path is kept as it is.
    EXPECT_EQ(http->fullUri(ApiTarget::zarvRootApi, QStringLiteral("/a/b/?page=2")).toString(), base + "/a/b/?page=2");
    // "&" and "=" inside a value are escaped, so "a b&c=d" stays one value and does not split into
    // two pairs. A blank becomes %20, and Cyrillic letters become their UTF-8 bytes.
    EXPECT_EQ(http->fullUri(ApiTarget::zarvApi, QStringLiteral("/x"),
                            TextMap<QString>{{QStringLiteral("q"), QStringLiteral("a b&c=d")},
                                             {QStringLiteral("name"), QStringLiteral("Сүү")}})
                  .toString(QUrl::FullyEncoded),
              base + "/x?q=a%20b%26c%3Dd&name=%D0%A1%D2%AF%D2%AF");
    // An empty map is not the same as no map: it still adds the "?".
    EXPECT_EQ(http->fullUri(ApiTarget::zarvRootApi, QStringLiteral("/x"), TextMap<QString>{}).toString(), base + "/x?");
    EXPECT_EQ(http->fullUri(ApiTarget::foreign, QStringLiteral("http://127.0.0.1:1/full?x=1")).toString(),
              QStringLiteral("http://127.0.0.1:1/full?x=1"));
    // A path that does not start with "/" cannot move the request to another host.
    const QUrl sneaky = http->fullUri(ApiTarget::zarvRootApi, QStringLiteral("@198.51.100.7/steal"));
    // Joined directly to the base address, everything before the "@" would be read as user name
    // and password, and what follows it as the host.
    EXPECT_EQ(sneaky.host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(sneaky.port(), backend.port());
}

TEST_F(HttpServiceTest, ABodyWithoutAContentTypeIsLabelledAsUtf8Text)
{
    const QString body = QStringLiteral(R"({"name":"Сүү"})");
    // The replies are not looked at in this test; the server's record of the requests is what
    // counts.
    runTask(http->req(kPath, {.body = body, .headerType = HeaderType::noHeader, .method = ReqMethod::post}));
    runTask(http->req(kPath, {.body = body, .method = ReqMethod::put}));
    ASSERT_EQ(backend.requests().size(), 2);
    // The label is added only where the headers bring none: the PUT with the default headers keeps
    // "application/json".
    EXPECT_EQ(backend.requests().at(0).header("content-type"), "text/plain; charset=utf-8");
    EXPECT_EQ(backend.requests().at(0).body, body.toUtf8());
    EXPECT_EQ(backend.requests().at(1).header("content-type"), "application/json");
    EXPECT_EQ(backend.requests().at(1).method, "PUT");
}

// ---- 401: renew and resend -------------------------------------------------------------------

TEST_F(HttpServiceTest, ThreeRejectionsThenSuccessYieldTheSuccessAfterThreeRefreshGrants)
{
    // The pairing is stored first, then a token is granted. That grant is cleared from the record,
    // so the counts below start from zero.
    pair();
    grantToken();
    // The lasting answer of the path, reached only when the programmed rejections below are used
    // up.
    backend.tokens().routeWithToken("GET", kPath, [](const fake::RecordedRequest&) {
        return Reply::json(R"({"status_code":"ok","ret":{"done":true}})");
    });
    // Rejects three requests whatever token they carry, so even a freshly renewed token is turned
    // down twice.
    backend.overrideReply("GET", kPath, Reply::json(R"({"detail":"Given token not valid"})", 401), 3);

    const GenericResponse r = runTask(http->req(kPath));
    EXPECT_TRUE(r.success) << r.body.toStdString();
    EXPECT_EQ(r.ret, Json::parse(R"({"done":true})"));
    EXPECT_EQ(*r.httpStatusCode, 200);

    const QList<fake::RecordedRequest> sends = backend.requestsTo(kPath);
    // The first send and three resends, with one grant between each two of them.
    ASSERT_EQ(sends.size(), 4);
    const QList<fake::RecordedRequest> grants = backend.requestsTo(QStringLiteral("/oauth2/token/"));
    ASSERT_EQ(grants.size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QUrlQuery form(QString::fromUtf8(grants[i].body));
        QStringList keys;
        for (const auto& [key, value] : form.queryItems())
            keys << key;
        // Compares names and order, so any additional field in the form would fail here.
        EXPECT_EQ(keys, (QStringList{"client_id", "refresh_token", "grant_type"}));
        EXPECT_EQ(form.queryItemValue("grant_type"), QStringLiteral("refresh_token"));
        EXPECT_EQ(form.queryItemValue("client_id"), kTestClient.clientId);
        EXPECT_FALSE(form.hasQueryItem("client_secret"));
        // Each resend carries the token that the grant before it brought.
        EXPECT_EQ(sends[i + 1].header("authorization"), "Bearer  access-" + QByteArray::number(i + 2) + "-Zq8r");
    }
    EXPECT_EQ(logCount(QStringLiteral("\nHTTP code: 401")), 3);
}

// Three renewals are the limit. The caller gets the reply to the fourth send, not the one to the
// first, and no fourth grant is tried.
TEST_F(HttpServiceTest, FourRejectionsYieldTheFailedEnvelopeOfTheFourth)
{
    pair();
    grantToken();
    // The two programmed replies are used in turn, the first three times and the second once.
    // Their different texts show which one reached the caller.
    backend.overrideReply("GET", kPath, Reply::json(R"({"detail":"first"})", 401), 3);
    backend.overrideReply("GET", kPath, Reply::json(R"({"detail":"fourth","error_msg":"Нэвтрэх эрхгүй"})", 401), 1);
    const GenericResponse r = runTask(http->req(kPath));
    EXPECT_FALSE(r.success);
    EXPECT_EQ(*r.httpStatusCode, 401);
    EXPECT_EQ(r.ret, Json::parse(R"({"detail":"fourth","error_msg":"Нэвтрэх эрхгүй"})"));
    ASSERT_TRUE(r.msg);
    EXPECT_EQ(text(r.msg->body), QStringLiteral("Нэвтрэх эрхгүй"));
    EXPECT_EQ(backend.requestsTo(kPath).size(), 4);
    EXPECT_EQ(backend.requestsTo(QStringLiteral("/oauth2/token/")).size(), 3);
}

TEST_F(HttpServiceTest, AFailedRefreshFallsBackToThePasswordGrantWithTheStoredPairing)
{
    pair(QStringLiteral("cashier01"), QStringLiteral("p@ss w0rd&1"));
    // The life time lies an hour ahead, so the terminal takes the token for valid and sends it.
    // Only the server's 401 starts the renewal, and the server does not know the refresh token
    // either.
    storeToken({.accessToken = QStringLiteral("revoked"), .refreshToken = QStringLiteral("unknown-to-the-server"),
                .lifeTime = clock.now() + 1h});
    backend.tokens().routeWithToken("GET", kPath, [](const fake::RecordedRequest&) {
        return Reply::json(R"({"status_code":"ok","ret":[]})");
    });

    const GenericResponse r = runTask(http->req(kPath));
    EXPECT_TRUE(r.success) << r.body.toStdString();
    const QList<QUrlQuery> grants = backend.tokens().grants();
    ASSERT_EQ(grants.size(), 2);
    EXPECT_EQ(grants[0].queryItemValue("grant_type"), QStringLiteral("refresh_token"));
    EXPECT_EQ(grants[1].queryItemValue("grant_type"), QStringLiteral("password"));
    // Decoded before the comparison, because the password contains a blank and "&", which travel
    // escaped in the form.
    EXPECT_EQ(grants[1].queryItemValue("username", QUrl::FullyDecoded), QStringLiteral("cashier01"));
    EXPECT_EQ(grants[1].queryItemValue("password", QUrl::FullyDecoded), QStringLiteral("p@ss w0rd&1"));
    EXPECT_EQ(grants[1].queryItemValue("client_secret", QUrl::FullyDecoded), kTestClient.clientSecret);
    // One send and one resend: the refresh and the password grant belong to the same renewal, so
    // the failed refresh causes no resend in between.
    EXPECT_EQ(backend.requestsTo(kPath).size(), 2);
    EXPECT_EQ(backend.requestsTo(kPath).at(1).header("authorization"), "Bearer  " + backend.tokens().lastAccessToken().toUtf8());
    // Neither the password nor the new token may appear in the log, although both went through
    // this exchange.
    EXPECT_FALSE(logText().contains(QStringLiteral("p@ss w0rd&1")));
    EXPECT_FALSE(logText().contains(backend.tokens().lastAccessToken()));
}

TEST_F(HttpServiceTest, RequestsRejectedTogetherShareOneRenewal)
{
    pair();
    grantToken();
    backend.tokens().routeWithToken("GET", kPath, [](const fake::RecordedRequest&) {
        return Reply::json(R"({"status_code":"ok"})");
    });
    // Expires the tokens on the server only; the terminal does not know and sends the old one
    // three times.
    backend.tokens().expireAccessTokens();

    // All three are started before the first is awaited, so their rejections meet while a renewal
    // is under way.
    auto first = http->req(kPath);
    auto second = http->req(kPath);
    auto third = http->req(kPath);
    EXPECT_TRUE(runTask(std::move(first)).success);
    EXPECT_TRUE(runTask(std::move(second)).success);
    EXPECT_TRUE(runTask(std::move(third)).success);
    EXPECT_EQ(backend.tokens().grants().size(), 1) << "one refresh for the three rejections";
    // Three rejected sends and three resends. With a renewal each, the later ones could also
    // invalidate the token of the earlier ones.
    EXPECT_EQ(backend.requestsTo(kPath).size(), 6);
}

TEST_F(HttpServiceTest, RequestsThatWaitedForAFailedRenewalTakeItsOutcome)
{
    pair();
    grantToken();
    // This route does not look at the token, so the requests can succeed although their renewal
    // has failed.
    backend.route("GET", kPath, [](const fake::RecordedRequest&) { return Reply::json(R"({"status_code":"ok"})"); });
    backend.overrideReply("POST", QStringLiteral("/oauth2/token/"), never());
    // The stored token is out of date before anything is sent, so the renewal comes ahead of the
    // requests and not after a 401.
    clock.setNow(DateTime::local(2025, 3, 8, 10, 0, 0)); // past the stored token's life time

    std::vector<QCoro::Task<GenericResponse>> requests;
    for (int i = 0; i < 3; ++i)
        requests.push_back(http->req(kPath));
    // One round for all three: the refresh grant, then the password grant, each cut off
    // after its 10 s.
    ASSERT_TRUE(waitForRequests(backend, 1));
    // Ends the refresh grant, which never gets an answer; the wait below then sees the password
    // grant as the second request.
    clock.advance(10s);
    ASSERT_TRUE(waitForRequests(backend, 2));
    clock.advance(10s);
    // The clock stands still from here on. A request that began a round of its own would hang on
    // the silent token server, and this wait would run out after 5 s.
    const bool allEnded = QTest::qWaitFor(
        [&] { return std::all_of(requests.begin(), requests.end(), [](const auto& r) { return r.isReady(); }); }, 5000);
    ASSERT_TRUE(allEnded) << "a request started a round of its own; grants: "
                          << backend.requestsTo(QStringLiteral("/oauth2/token/")).size();

    const QList<QUrlQuery> grants = backend.tokens().grants();
    ASSERT_EQ(grants.size(), 2);
    EXPECT_EQ(grants[0].queryItemValue("grant_type"), QStringLiteral("refresh_token"));
    EXPECT_EQ(grants[1].queryItemValue("grant_type"), QStringLiteral("password"));
    // A failed renewal does not fail the requests: they are still sent, and each succeeds on the
    // unchecked route.
    for (auto& request : requests)
        EXPECT_TRUE(runTask(std::move(request)).success);
    EXPECT_EQ(backend.requestsTo(kPath).size(), 3);
}

TEST_F(HttpServiceTest, ARejectedRequestThatCarriedNoBearerStillRenewsTheStoredToken)
{
    pair();
    grantToken();
    backend.route("GET", kPath, [](const fake::RecordedRequest&) { return Reply::json(R"({"status_code":"ok"})"); });
    // Given to all three header types, so that the custom one has something to send.
    const HeaderMap own{{QStringLiteral("X-Till"), QStringLiteral("7")}};
    for (HeaderType type : {HeaderType::noHeader, HeaderType::initial, HeaderType::customHeader}) {
        SCOPED_TRACE(int(type));
        backend.clearRequests();
        backend.overrideReply("GET", kPath, Reply::json(R"({"detail":"Authentication credentials were not provided."})", 401),
                              1);
        const GenericResponse r = runTask(http->req(kPath, {.headerType = type, .headers = own}));
        EXPECT_TRUE(r.success) << r.body.toStdString();
        const QList<QUrlQuery> grants = backend.tokens().grants();
        ASSERT_EQ(grants.size(), 1) << "the stored token is renewed as after any 401";
        EXPECT_EQ(grants[0].queryItemValue("grant_type"), QStringLiteral("refresh_token"));
        const QList<fake::RecordedRequest> sends = backend.requestsTo(kPath);
        ASSERT_EQ(sends.size(), 2);
        // The resend is built with the same header type as the first send, so the renewed token is
        // stored but not attached.
        EXPECT_FALSE(sends[1].headers.contains("authorization"));
    }
}

// ---- Reply limits ----------------------------------------------------------------------------

TEST_F(HttpServiceTest, AReplyLargerThanItsLimitIsRefusedAsItArrives)
{
    struct Case {
        const char* name;
        int status = 200;
        qsizetype size;
        std::optional<qint64> limit;
        bool refused;
    };
    // The limit itself is still allowed: 100,000 bytes pass and 100,001 do not. The 502 shows that
    // error replies are bound by the same limit.
    const Case cases[] = {
        {.name = "exactly the limit", .size = 100'000, .limit = 100'000, .refused = false},
        {.name = "one byte more", .size = 100'001, .limit = 100'000, .refused = true},
        {.name = "a 502 far over it", .status = 502, .size = 3'000'000, .limit = 100'000, .refused = true},
        {.name = "no limit: any size", .size = 6'000'000, .limit = std::nullopt, .refused = false},
    };
    const QString refusal = QStringLiteral("[ReqMethod.get] ") + address(backend) + kPath
        + QStringLiteral("\nerror: Серверийн хариу хэт том тул хүлээн авсангүй\nthe reply is larger than 100000 bytes");
    qsizetype refusals = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearRequests();
        backend.overrideReply("GET", kPath, Reply::json(replyOfSize(c.size), c.status), 1);
        const GenericResponse r = runTask(http->req(kPath, {.maxReplyBytes = c.limit}));
        EXPECT_EQ(backend.requestsTo(kPath).size(), 1);
        if (!c.refused) {
            EXPECT_EQ(r.success, c.status == 200);
            // The size of a QString counts UTF-16 units, not bytes. The two agree here because the
            // reply is plain ASCII.
            EXPECT_EQ(r.body.size(), c.size);
            continue;
        }
        EXPECT_FALSE(r.success);
        // Not even the status is passed on, so a refused 502 looks the same to the caller as a
        // refused 200.
        EXPECT_FALSE(r.httpStatusCode);
        EXPECT_EQ(r.body, QString());
        EXPECT_EQ(r.ret, Json::object());
        ASSERT_TRUE(r.msg);
        EXPECT_EQ(text(r.msg->code), QStringLiteral("505"));
        EXPECT_EQ(text(r.msg->body), QStringLiteral("Серверийн хариу хэт том тул хүлээн авсангүй"));
        // The log keeps the entries of earlier rows, so the expected count grows by one with each
        // refusal.
        EXPECT_EQ(logCount(refusal), ++refusals) << logDump();
    }
    // Zero means that not a single "j" is in the log, so no message logged up to here may contain
    // that letter.
    EXPECT_EQ(longestRunInLog(QLatin1Char('j')), 0) << "nothing of a refused body is logged";

    // A reply that does not announce its length is cut off once it has outgrown the limit.
    UnannouncedLengthServer unannounced(replyOfSize(8'000'000));
    // With no announced length there is nothing to refuse in advance; only the bytes counted so
    // far can show that the limit is passed.
    const GenericResponse r =
        runTask(http->req(unannounced.url(), {.target = ApiTarget::foreign, .maxReplyBytes = 100'000}));
    ASSERT_TRUE(r.msg);
    EXPECT_EQ(text(r.msg->code), QStringLiteral("505"));
    EXPECT_EQ(text(r.msg->body), QStringLiteral("Серверийн хариу хэт том тул хүлээн авсангүй"));
    EXPECT_EQ(unannounced.requests, 1);
}

// Both ways of reading must give the same envelope. The size decides whether a worker is asked,
// and a worker that cannot start costs the caller nothing but a log entry.
TEST_F(HttpServiceTest, ALargeReplyIsReadOnAWorkerAndWithoutOneWhereItArrives)
{
    struct Case {
        const char* name;
        qsizetype size;
        int workersAsked;
    };
    const Case cases[] = {
        {"a small reply is read at once", 2'000, 0},
        {"a large one goes to a worker", 300'000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Served twice, once for the pass with workers and once for the pass without. The 502
        // makes it a failure, whose body is also logged.
        backend.overrideReply("GET", kPath, Reply::json(replyOfSize(c.size), 502), 2);
        {
            const GenericResponse onAWorker = runTask(http->req(kPath));
            // A failure keeps the whole reply as its payload, so the server's own "ret" is one
            // level deeper.
            EXPECT_EQ(onAWorker.ret["ret"]["junk"].get<std::string>().size(), junkLength(c.size));
        }
        // From here to the end of the pass no worker starts; the inner block above had to finish
        // its request before that.
        ScopedWorkerFault noWorker(WorkerError::Kind::notStarted, QStringLiteral("the pool is full"));
        const GenericResponse here = runTask(http->req(kPath));
        // The small reply does not even ask for a worker, while the large one asks once and is
        // then read in place.
        EXPECT_EQ(noWorker.startsAsked(), c.workersAsked);
        EXPECT_FALSE(here.success);
        EXPECT_EQ(here.httpStatusCode, 502);
        EXPECT_EQ(here.ret["ret"]["junk"].get<std::string>().size(), junkLength(c.size));
    }
    // Two rows with two requests each: the log entry is the same whichever way the reply was read.
    EXPECT_EQ(logCount(QStringLiteral("\nHTTP code: 502error: nullbody: {\"status_code\":\"ok\",\"ret\":{\"junk\":\"jjj")), 4);
    EXPECT_EQ(logCount(QStringLiteral("No worker read the reply of ")), 1);
}

// ---- Redirects, other hosts and what reaches the log -------------------------------------------

TEST_F(HttpServiceTest, ARedirectReachesTheCallerAsAFailureAndNothingFollowsIt)
{
    pair();
    grantToken();
    struct Case {
        const char* name;
        ReqMethod method;
        std::optional<QString> body;
        int status;
        QByteArray verb;
    };
    // A 307 and a 308 ask the client to repeat the verb and the body, so following them would hand
    // this password to the other server.
    const QString secretBody = QStringLiteral(R"({"password":"p@ss w0rd&1"})");
    const Case cases[] = {
        {"302 on a GET", ReqMethod::get, std::nullopt, 302, "GET"},
        {"301 on a GET", ReqMethod::get, std::nullopt, 301, "GET"},
        {"307 on a POST", ReqMethod::post, secretBody, 307, "POST"},
        {"308 on a PUT", ReqMethod::put, secretBody, 308, "PUT"},
    };
    // The same path on a different server, so a redirect that was followed would show up in that
    // server's record.
    const QUrl elsewhere = devBackend.baseUrl().resolved(QUrl(kPath));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.overrideReply(c.verb, kPath, Reply::redirect(c.status, elsewhere), 1);
        const GenericResponse r = runTask(http->req(kPath, {.body = c.body, .method = c.method}));
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.httpStatusCode, c.status);
        ASSERT_EQ(backend.requestsTo(kPath).size(), 1);
        EXPECT_FALSE(backend.requestsTo(kPath).first().header("authorization").isEmpty()) << "the home server has it";
        // A followed redirect would arrive a moment later, so the event loop gets time before the
        // record is checked.
        settle();
        EXPECT_TRUE(devBackend.requests().isEmpty()) << "the other server received " << devBackend.requests().size();
        backend.clearRequests();
        devBackend.clearRequests();
    }
    // The open end "30" matches 301, 302, 307 and 308, one entry for each row.
    EXPECT_EQ(logCount(QStringLiteral("\nHTTP code: 30")), 4) << logDump();
}

// A request to a foreign address keeps its general headers and the caller's own, but loses branch
// code, terminal code and token. Its 401 says nothing about the stored token, so it must not start
// a renewal.
TEST_F(HttpServiceTest, AnotherHostGetsNoCredentialsAndItsRejectionRenewsNothing)
{
    pair();
    grantToken();
    const QString elsewhere = devBackend.baseUrl().toString() + kPath;
    devBackend.overrideReply("*", kPath, Reply::json(R"({"detail":"no"})", 401));
    const HeaderMap extra{{QStringLiteral("X-Till"), QStringLiteral("7")}};
    for (HeaderType type : {HeaderType::user, HeaderType::token, HeaderType::additionalHeader, HeaderType::initial}) {
        SCOPED_TRACE(int(type));
        const GenericResponse r =
            runTask(http->req(elsewhere, {.headerType = type, .headers = extra, .target = ApiTarget::foreign}));
        EXPECT_EQ(r.httpStatusCode, 401);
        ASSERT_EQ(devBackend.requests().size(), 1) << "a 401 of another host is not resent";
        const fake::RecordedRequest got = devBackend.requests().first();
        for (const char* credential : {"brc", "prc", "authorization"})
            EXPECT_FALSE(got.headers.contains(credential)) << credential;
        EXPECT_EQ(got.header("content-type"), "application/json");
        EXPECT_FALSE(got.header("user-agent").isEmpty());
        // The caller's own header goes out only with the type that asks for it; the other types
        // ignore the map.
        EXPECT_EQ(got.headers.contains("x-till"), type == HeaderType::additionalHeader);
        // Cleared in each pass, because the check for a single request counts from here.
        devBackend.clearRequests();
    }
    EXPECT_TRUE(backend.requests().isEmpty()) << "no token grant for another host";
}

TEST_F(HttpServiceTest, ALargeReplyBodyIsLoggedMaskedAndCutWithItsFullSize)
{
    // The JSON is left unclosed and labelled as HTML, so the token has to be masked in the raw
    // text; parsing the body would fail.
    const QByteArray junk = QByteArray(R"({"access_token":"leak-abcdef123456","junk":")") + QByteArray(3'000'000, 'j');
    backend.overrideReply("GET", kPath, Reply{502, junk, "text/html"}, 1);
    EXPECT_FALSE(runTask(http->req(kPath)).success);
    const QString log = logText();
    EXPECT_EQ(log.count(QStringLiteral("\nHTTP code: 502error: nullbody: {\"access_token\":\"***\",\"junk\":\"jjj")), 1)
        << logDump();
    // The note gives the full size of the body, although only its first 2048 bytes were kept.
    EXPECT_EQ(log.count(QStringLiteral("jjj… [2048 of %1 bytes]\n").arg(junk.size())), 1);
    // The kept part begins with the two keys, so fewer than 2048 letters of junk can follow them.
    EXPECT_FALSE(log.contains(QString(2048, QLatin1Char('j'))));
    EXPECT_FALSE(log.contains(QStringLiteral("leak-")));
}

// When the connection drops, the server may already have acted on the request. Sending it again
// could carry out the same operation twice, so the caller gets the failure instead.
TEST_F(HttpServiceTest, APostWhoseConnectionDropsIsSentOnce)
{
    Reply dropped;
    dropped.dropConnection = true;
    for (ReqMethod method : {ReqMethod::post, ReqMethod::put}) {
        SCOPED_TRACE(toString(method).toStdString());
        // Only the first send is dropped; a repeated one would get another answer and be counted
        // below.
        backend.overrideReply(httpVerb(method), kPath, dropped, 1);
        const GenericResponse r = runTask(http->req(kPath, {.body = QStringLiteral(R"({"n":1})"), .method = method}));
        ASSERT_TRUE(r.msg);
        EXPECT_EQ(text(r.msg->code), QStringLiteral("000"));
        // Leaves time for a delayed second send before the requests are counted.
        settle();
        EXPECT_EQ(backend.requestsTo(kPath).size(), 1);
        backend.clearRequests();
    }
}
