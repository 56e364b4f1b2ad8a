/*
 * Runs ApiService's POST, GET and DELETE over HTTP against the fake backend that the fixture owns,
 * then checks three views of each exchange: the recorded request, the returned reply or error, and
 * the payment log. A POST is the talkative call: it carries the prc header, turns failures into
 * texts meant for the cashier and logs its steps, while GET and DELETE give plain English errors
 * and log nothing. An error also carries a Delivery value, which tells a caller whether the
 * service answered, was never reached, or may have acted without a readable answer. The timeout
 * case runs on the fixture's manual clock, so no test waits a real minute.
 */
#include "qr_fixture.h"

#include "backend/payment_connectors/third_party/api_service.h"

#include <QTcpServer>

using namespace zarv;
using namespace zarv::test;
using namespace zarv::third_party_payment;

namespace {

const QString kPath = QStringLiteral("/m25_new/qpay/invoice/");

// Adds a ready client and reply builders to QrFixture, which supplies the backend, token, clock,
// settings and log readers used below.
class PaymentRestClientTest : public QrFixture {
protected:
    ApiService client()
    {
        // The token and branch given here come back as the Authorization and BRC headers, which
        // the header test compares with the same two values.
        ApiService api(QrServiceContext{third_party_payment::DevelopmentMode::TESTING, token, QLatin1String(kBranch), nullptr});
        return api;
    }
    /// The names among `names` that `request` carried, in the order they came.
    static QStringList headerOrder(const fake::RecordedRequest& request, const QStringList& names)
    {
        // Names are matched without regard to case but returned as they were sent, so comparing
        // the result with a list checks spelling as well as order. Headers outside `names`, such
        // as those the HTTP library adds, are skipped.
        QStringList out;
        for (const QByteArray& name : request.headerOrder)
            if (names.contains(QString::fromLatin1(name), Qt::CaseInsensitive))
                out.append(QString::fromLatin1(name));
        return out;
    }
    static fake::Reply html(int status)
    {
        // The body says "Service Unavailable" whatever the status is. A 502 that must read "Bad
        // Gateway" therefore proves that the text is chosen by the status and not taken from the
        // page.
        fake::Reply reply = fake::Reply::json("<html><body>Service Unavailable</body></html>", status);
        reply.contentType = "text/html";
        return reply;
    }
    static fake::Reply htmlTyped(const QByteArray& body, int status)
    {
        // Pairs an HTML content type with any body, so that a valid JSON body can show that the
        // type alone is enough for a refusal.
        fake::Reply reply = fake::Reply::json(body, status);
        reply.contentType = "text/html; charset=utf-8";
        return reply;
    }
    static fake::Reply text(const QByteArray& body, int status)
    {
        // With a plain text type the HTML check on the content type does not apply, so the body
        // itself decides: empty, blank, doctype or broken JSON.
        fake::Reply reply = fake::Reply::json(body, status);
        reply.contentType = "text/plain";
        return reply;
    }
};

} // namespace

TEST_F(PaymentRestClientTest, HeadersComeInTheirOrderAndPrcOnlyOnPost)
{
    ApiService api = client();
    ASSERT_TRUE(runTask(api.post(kPath, {{"hdr", {{"amount", 1500.0}, {"bill_no", "B-1"}}}})));
    // The GET and DELETE are meant to fail on an unknown path. The backend records them all the
    // same, and their headers are all that is needed here.
    ASSERT_FALSE(runTask(api.get(kPath + QStringLiteral("missing/"))));
    ASSERT_FALSE(runTask(api.deleteRequest(kPath + QStringLiteral("missing/"))));

    const QList<fake::RecordedRequest> sent = backend.requests();
    ASSERT_EQ(sent.size(), 3);
    const QStringList names = {QStringLiteral("Content-Type"), QStringLiteral("prc"), QStringLiteral("Authorization"),
                               QStringLiteral("BRC")};
    // All four names, in exactly this order, on the POST. The loop below expects the same list
    // without prc.
    EXPECT_EQ(headerOrder(sent[0], names), names);
    EXPECT_EQ(sent[0].header("content-type"), "application/json");
    EXPECT_EQ(sent[0].header("prc"), kStoredPrc);
    EXPECT_EQ(sent[0].header("authorization"), "Bearer " + token.toUtf8());
    EXPECT_EQ(sent[0].header("brc"), kBranch);
    EXPECT_EQ(bodyOf(sent[0]).dump(), R"({"hdr":{"amount":1500.0,"bill_no":"B-1"}})");
    for (const fake::RecordedRequest& request : {sent[1], sent[2]}) {
        SCOPED_TRACE(request.method.constData());
        EXPECT_EQ(headerOrder(request, names),
                  QStringList({QStringLiteral("Content-Type"), QStringLiteral("Authorization"), QStringLiteral("BRC")}));
        EXPECT_FALSE(request.headers.contains("prc"));
    }
    // The whole log is compared, so the two lines of the POST must be the only ones, although the
    // GET and DELETE failed after it.
    EXPECT_EQ(paymentLogLines(), QStringList({QStringLiteral("INFO API: POST /m25_new/qpay/invoice/ to ") + backend.baseUrl().toString(),
                                              QStringLiteral("INFO API: Response status: 200")}))
        << "GET and DELETE log nothing";
}

TEST_F(PaymentRestClientTest, TheDeploymentsPrcComesBeforeTheStoredOneAndNeitherIsLogged)
{
    // One client lives through all the setting changes below, so each POST has to look the prc up
    // afresh; a value kept from construction would fail the second check.
    ApiService api = client();
    ASSERT_TRUE(runTask(api.post(kPath, {{"hdr", {{"amount", 10.0}, {"bill_no", "B-2"}}}})));
    changePayments([](PaymentDeployment& payments) { payments.qrServicePrc = QStringLiteral("q482"); });
    ASSERT_TRUE(runTask(api.post(kPath, {{"hdr", {{"amount", 10.0}, {"bill_no", "B-3"}}}})));
    const QList<fake::RecordedRequest> sent = backend.requests();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].header("prc"), kStoredPrc);
    EXPECT_EQ(sent[1].header("prc"), "q482");

    // Without either, no value is made up.
    changePayments([](PaymentDeployment& payments) { payments.qrServicePrc.clear(); });
    // The deployment's prc is already cleared, so removing the stored one leaves no source at all.
    // The header must then be absent, not sent empty.
    runTask(HiveManager::deleteKeyValue(service().configBox(), BoxKey(SettingsKey::prcCode)));
    ASSERT_TRUE(runTask(api.post(kPath, {{"hdr", {{"amount", 10.0}, {"bill_no", "B-4"}}}})));
    EXPECT_FALSE(backend.requests().last().headers.contains("prc"));

    // Read after the last POST, so the search covers the stored prc, the deployment's prc and the
    // token over all three requests.
    const QString log = paymentLog();
    for (const QString& secret : {QStringLiteral("q482"), QString::fromLatin1(kStoredPrc), token})
        EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
}

TEST_F(PaymentRestClientTest, EveryKindOfPostReplyHasItsText)
{
    // One reply and what a POST must make of it. `logged` is checked only when it is filled in, so
    // a row without it says nothing about extra log lines.
    struct Case {
        const char* name;
        fake::Reply reply;
        const char* message;      // empty: success
        Delivery delivery = Delivery::answered;
        const char* logged = "";  // an ERROR line of the payment log
    };
    // The status decides the delivery. A 200 that cannot be read as a JSON object is
    // outcomeUnknown, because the service may have carried out the request, while a 4xx or 5xx
    // counts as answered even when its body is unreadable. For an error in JSON, "message" comes
    // before "error": the row holding both expects "Дүн буруу" and not "x". With neither, the
    // status goes into the text, as in "Алдаа гарлаа (400)".
    const Case cases[] = {
        {"JSON object", fake::Reply::json(R"({"status_code":"ok","ret":{"id":1}})"), ""},
        {"empty 200", text("", 200), "Сервер хоосон хариу буцаалаа", Delivery::outcomeUnknown, "ERROR API: Empty response body"},
        {"blank 200", text(" \n\t ", 200), "Сервер хоосон хариу буцаалаа", Delivery::outcomeUnknown},
        {"doctype 200", text("<!doctype html><html></html>", 200), "Сервер буруу форматтай хариу буцаалаа",
         Delivery::outcomeUnknown, "ERROR API: Received HTML instead of JSON (status: 200)"},
        {"JSON sent as HTML 200", htmlTyped(R"({"status_code":"ok"})", 200), "Сервер буруу форматтай хариу буцаалаа",
         Delivery::outcomeUnknown},
        {"broken JSON 200", text(R"({"status_code": "ok",)", 200), "Сервер буруу форматтай хариу буцаалаа",
         Delivery::outcomeUnknown, "ERROR API: FormatException parsing JSON: "},
        {"JSON list 200", fake::Reply::json("[1,2]"), "Failed to perform POST request: the reply is a JSON array, not an object",
         Delivery::outcomeUnknown},
        {"400 with message", fake::Reply::json(R"({"message":"Дүн буруу","error":"x"})", 400), "Дүн буруу", Delivery::answered,
         "ERROR API: API error: Дүн буруу"},
        {"400 with error", fake::Reply::json(R"({"error":"bill_no is required"})", 400), "bill_no is required"},
        {"400 empty object", fake::Reply::json("{}", 400), "Алдаа гарлаа (400)"},
        {"400 not JSON", text("bad request", 400), "Алдаа гарлаа (400)", Delivery::answered,
         "ERROR API: Failed to parse error response as JSON: "},
        {"503 HTML", html(503), "Сервер засварт байна (Service Unavailable). Дахин оролдоно уу.", Delivery::answered,
         "ERROR API: HTTP error: 503 - Сервер засварт байна (Service Unavailable). Дахин оролдоно уу. (HTML response)"},
        {"502 HTML", html(502), "Сервер алдаа гарлаа (Bad Gateway). Дахин оролдоно уу."},
        {"504 HTML", html(504), "Сервер хариу өгсөнгүй (Gateway Timeout). Дахин оролдоно уу."},
        {"500 HTML", html(500), "Сервер алдаа гарлаа (500). Дахин оролдоно уу."},
        {"404 HTML", html(404), "Алдаа гарлаа (404)"},
    };
    ApiService api = client();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts with no log, since the checks below rely on the position of a line, on
        // the last line and on a count of one.
        QFile::remove(third_party_payment::paymentLogFilePath());
        backend.overrideReply("POST", QStringLiteral("/probe/"), c.reply, 1);
        const ApiService::Reply reply = runTask(api.post(QStringLiteral("/probe/"), {{"hdr", Json::object()}}));
        const QStringList log = paymentLogLines();
        // Guards the index below: the request line comes first and the status line second, also
        // for replies that fail later.
        ASSERT_GE(log.size(), 2);
        EXPECT_EQ(log[1], QStringLiteral("INFO API: Response status: %1").arg(c.reply.status));
        if (!*c.message) {
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->dump(), R"({"status_code":"ok","ret":{"id":1}})");
            continue;
        }
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error().message, QString::fromUtf8(c.message));
        EXPECT_EQ(reply.error().delivery, c.delivery);
        // The closing line repeats the error's message after a fixed prefix. The JSON list row
        // therefore logs "POST request failed: " followed by "Failed to perform POST request:
        // ...".
        EXPECT_EQ(log.last(), QStringLiteral("ERROR API: POST request failed: ") + QString::fromUtf8(c.message));
        if (*c.logged) {
            // Matched as a part of the line, because some entries, such as "FormatException
            // parsing JSON: ", stop where the parser's own wording begins.
            EXPECT_EQ(log.filter(QString::fromUtf8(c.logged)).size(), 1) << log.join(QLatin1Char('\n')).toStdString();
        }
    }
}

TEST_F(PaymentRestClientTest, GetAndDeleteFailuresNameTheirRequest)
{
    ApiService api = client();
    backend.overrideReply("GET", QStringLiteral("/probe/"), fake::Reply::json(R"({"detail":"Not found."})", 404), 1);
    ApiService::Reply reply = runTask(api.get(QStringLiteral("/probe/")));
    ASSERT_FALSE(reply);
    // Unlike a POST, a GET does not pass on the body's text: "Not found." is dropped and just the
    // status code is named.
    EXPECT_EQ(reply.error().message, QStringLiteral("Failed to perform GET request: Failed with status code: 404"));
    EXPECT_EQ(reply.error().delivery, Delivery::answered);

    backend.overrideReply("DELETE", QStringLiteral("/probe/"), fake::Reply::json("[]"), 1);
    reply = runTask(api.deleteRequest(QStringLiteral("/probe/")));
    ASSERT_FALSE(reply);
    // An array is valid JSON but still a failure, with the verb in the message. The service may
    // have done the deletion, hence outcomeUnknown.
    EXPECT_EQ(reply.error().message, QStringLiteral("Failed to perform DELETE request: the reply is a JSON array, not an object"));
    EXPECT_EQ(reply.error().delivery, Delivery::outcomeUnknown);

    backend.overrideReply("GET", QStringLiteral("/probe/"), fake::Reply::json(R"({"ret":{"invoice_status":"PAID"}})"), 1);
    reply = runTask(api.get(QStringLiteral("/probe/")));
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["ret"]["invoice_status"], "PAID");
    // Covers all three requests above, the two failures and the success.
    EXPECT_TRUE(paymentLog().isEmpty());
}

TEST_F(PaymentRestClientTest, ALostAnswerIsToldFromARefusedConnection)
{
    ApiService api = client();

    // Nothing listens: nothing was sent.
    QTcpServer closed;
    // Listening without a port number lets the system pick a free one. The number has to be read
    // before close(), as a closed server reports port 0; after that a connection to it is refused.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    // This client is built from a bare address instead of a service context, so the token has to
    // be set separately.
    ApiService nowhere(QStringLiteral("http://127.0.0.1:%1").arg(port));
    nowhere.setToken(token);
    ApiService::Reply reply = runTask(nowhere.post(kPath, {{"hdr", Json::object()}}));
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().delivery, Delivery::notSent);
    EXPECT_FALSE(reply.error().message.isEmpty());

    // The connection closes after the request went out: the service may have acted on it.
    fake::Reply dropped;
    dropped.dropConnection = true;
    backend.overrideReply("POST", QStringLiteral("/probe/"), dropped, 1);
    reply = runTask(api.post(QStringLiteral("/probe/"), {{"hdr", Json::object()}}));
    ASSERT_FALSE(reply);
    // Compare with the refused connection above: both end without an answer, but here the request
    // had left, so a caller must not treat the payment as not made.
    EXPECT_EQ(reply.error().delivery, Delivery::outcomeUnknown) << reply.error().message.toStdString();
    EXPECT_EQ(backend.requestsTo(QStringLiteral("/probe/")).size(), 1) << "a POST is never sent twice";

    // No answer within the bound of 60 s.
    fake::Reply silent = fake::Reply::json("{}");
    // An hour is far beyond the 60 s bound, so the client's own limit has to end the wait, not the
    // reply.
    silent.delay = std::chrono::hours(1);
    backend.overrideReply("POST", QStringLiteral("/slow/"), silent, 1);
    // Two levels: the optional is filled when the task ends, and the Reply inside it tells success
    // from failure. Hence has_value() first and `*late` afterwards.
    std::optional<ApiService::Reply> late;
    auto waiting = keepResult(api.post(QStringLiteral("/slow/"), {{"hdr", Json::object()}}), late);
    // The clock may move only once the request has arrived. Advancing it earlier could use up the
    // time before the client has begun to wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !backend.requestsTo(QStringLiteral("/slow/")).isEmpty(); }, 5000));
    clock.advance(59s);
    // Lets a timer that fired too early deliver its result, so that the check at 59 s can really
    // fail. One more second makes the 60.
    QCoreApplication::processEvents();
    EXPECT_FALSE(late.has_value()) << "still waiting before the bound";
    clock.advance(1s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return late.has_value(); }, 5000));
    ASSERT_FALSE(*late);
    EXPECT_EQ(late->error().message, timeoutErrorText());
    EXPECT_EQ(late->error().delivery, Delivery::outcomeUnknown);
    EXPECT_TRUE(paymentLogLines().last().startsWith(QStringLiteral("ERROR API: POST request failed: ")));
}
