/*
 * Talks to the fake back-office over real HTTP and checks both what it answers and what it
 * records. The fixture gives each test its own started server and network manager. call() sends
 * one request as a coroutine, runTask drives it to its end, and the Answer it gives holds the
 * status, body and transport error that the expectations read.
 */
#include "fake_backoffice.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <qcoronetworkreply.h>

using namespace zarv::fake;
using namespace std::chrono_literals;

namespace {

// The status is 0 when no HTTP response arrived, as after a cut connection, because toInt() of an
// unset attribute gives 0; the error field then tells why.
struct Answer {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

QCoro::Task<Answer> call(QNetworkAccessManager& nam, QByteArray method, QUrl url, QByteArray body = {},
                         std::chrono::milliseconds timeout = 5s)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    request.setRawHeader("brc", "B01");
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = nam.sendCustomRequest(request, method, body);
    // Resumes once the reply has finished, also after a timeout or a network error, so failures
    // come back as data in the Answer.
    co_await reply;
    Answer a{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(), reply->error()};
    reply->deleteLater();
    co_return a;
}

class FakeBackofficeTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp skips the test body, so no request goes to a server that did not
    // start.
    void SetUp() override { ASSERT_NE(server.start(), 0); }
    QUrl url(const QString& path) const { return server.baseUrl().resolved(QUrl(path)); }

    FakeBackoffice server;
    QNetworkAccessManager nam;
};

} // namespace

TEST_F(FakeBackofficeTest, AnswersPingOnALoopbackPortAndRecordsRequests)
{
    EXPECT_EQ(server.baseUrl().host(), QStringLiteral("127.0.0.1"));
    const Answer a = zarv::test::runTask(call(nam, "GET", url(QStringLiteral("/ping?x=1"))));
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, R"({"status":"ok"})");

    zarv::test::runTask(call(nam, "POST", url(QStringLiteral("/m25_new/unknown/")), R"({"hdr":{}})"));
    // The ping above is request 0 and the POST request 1; the fatal check guards the access by
    // index below.
    ASSERT_EQ(server.requests().size(), 2);
    const RecordedRequest& post = server.requests().at(1);
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.path, QStringLiteral("/m25_new/unknown/"));
    // call() sends this header as "brc", so the lookup has to ignore case.
    EXPECT_EQ(post.header("BRC"), "B01");
    EXPECT_EQ(post.body, R"({"hdr":{}})");
    // The request went to /ping?x=1: requests are found by the path alone, and the query is kept
    // beside it.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/ping")).at(0).query.queryItemValue(QStringLiteral("x")),
              QStringLiteral("1"));
}

TEST_F(FakeBackofficeTest, TheContentListsPromotionPicturesAreServedAsDrawn)
{
    struct Case {
        const char* path;
        QSize size;
    };
    const Case cases[] = {
        {"/assets/media/content/spring_sale.png", QSize(1280, 720)},
        {"/assets/media/content/new_arrivals.png", QSize(1280, 720)},
        {"/assets-staging/media/content/qpay_cashback.png", QSize(1280, 720)},
        {"/assets/media/content/a.png", QSize(1, 1)}, // a name the content list does not use
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Answer a = zarv::test::runTask(call(nam, "GET", url(QString::fromLatin1(c.path))));
        ASSERT_EQ(a.status, 200);
        // Decoding the body proves that it is a real PNG of the expected size; the unlisted name
        // still gets a 1 by 1 picture, not a 404.
        EXPECT_EQ(QImage::fromData(a.body, "PNG").size(), c.size);
    }
}

TEST_F(FakeBackofficeTest, OverridesAnswerTheirStatusForAsManyTimesAsAsked)
{
    // The last argument limits the override to one answer: the first GET gets 403, the second the
    // usual 200.
    server.overrideReply("GET", QStringLiteral("/ping"), Reply::json(R"({"detail":"pos_terminal_not_resolved"})", 403), 1);
    const Answer first = zarv::test::runTask(call(nam, "GET", url(QStringLiteral("/ping"))));
    EXPECT_EQ(first.status, 403);
    EXPECT_TRUE(first.body.contains("pos_terminal_not_resolved"));
    EXPECT_EQ(zarv::test::runTask(call(nam, "GET", url(QStringLiteral("/ping")))).status, 200);
    EXPECT_EQ(zarv::test::runTask(call(nam, "GET", url(QStringLiteral("/nowhere")))).status, 404);
}

TEST_F(FakeBackofficeTest, DelayedAnswerTimesOutAClientThatWillNotWait)
{
    Reply late = Reply::json(R"({"status":"ok"})");
    late.delay = 400ms;
    server.overrideReply("GET", QStringLiteral("/ping"), late);
    // The client gives up after 100 ms, well before the 400 ms delay ends; Qt aborts the transfer
    // and reports that as a cancelled operation.
    const Answer impatient = zarv::test::runTask(call(nam, "GET", url(QStringLiteral("/ping")), {}, 100ms));
    EXPECT_EQ(impatient.error, QNetworkReply::OperationCanceledError);
    const Answer patient = zarv::test::runTask(call(nam, "GET", url(QStringLiteral("/ping")), {}, 5s));
    EXPECT_EQ(patient.status, 200);

    Reply dropped;
    dropped.dropConnection = true;
    // The delayed answer is removed first, so that only the dropping one applies to /ping.
    server.clearOverrides();
    server.overrideReply("GET", QStringLiteral("/ping"), dropped);
    const Answer cut = zarv::test::runTask(call(nam, "GET", url(QStringLiteral("/ping")), {}, 2s));
    EXPECT_NE(cut.error, QNetworkReply::NoError);
}
