/*
 * Runs the two multipart uploads of HttpService, logFile and uploadFile, against fake servers and
 * checks both what was sent and what the caller gets back. Most tests walk a table of cases: a
 * reply is set for the upload path, the task is run to its end, and the form recorded by the
 * server is parsed and compared part by part. Recorded requests, reply overrides and the log
 * outlive a single case, so each table either clears them or counts from a starting value. Time
 * limits are tested by moving the fixture's clock instead of waiting.
 */
#include "http_fixture.h"

#include "utilities/app_paths.h"

#include "routes_upload.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>

using namespace zarv;
using namespace zarv::test;
using namespace std::chrono_literals;
using fake::FormPart;
using fake::Reply;

namespace {

const QString kLogPath = QStringLiteral("/upload_file");
const QString kImagesPath = QStringLiteral("/upload_files");

// One form part in a shape that compares and prints easily. A missing filename marks a text field,
// which differs from a file part whose filename is empty.
struct SentPart {
    QString name;
    std::optional<QString> filename;
    QByteArray body;
    bool operator==(const SentPart&) const = default;
};

// GoogleTest finds this function by its name when a comparison fails. It prints the size of the
// body, since bodies may be binary or very long.
void PrintTo(const SentPart& part, std::ostream* out)
{
    *out << part.name.toStdString() << " [" << part.filename.value_or(QStringLiteral("<text>")).toStdString()
         << "] " << part.body.size() << " bytes";
}

/// The parts of the last form that `server` received on `path`, in order; none when it
/// received none or the form was not well formed.
std::optional<std::vector<SentPart>> lastForm(const fake::FakeBackoffice& server, const QString& path)
{
    const QList<fake::RecordedRequest> sent = server.requestsTo(path);
    if (sent.isEmpty())
        return std::nullopt;
    // Only the latest request is parsed, so a caller that cares about how many were sent has to
    // count them itself.
    const std::optional<QList<FormPart>> parts = fake::parseFormData(sent.last());
    if (!parts)
        return std::nullopt;
    std::vector<SentPart> out;
    for (const FormPart& part : *parts)
        out.push_back({part.name, part.filename, part.body});
    return out;
}

SentPart field(const char* name, const QByteArray& value)
{
    return {QString::fromLatin1(name), std::nullopt, value};
}

SentPart filePart(const char* name, const QString& filename, const QByteArray& body)
{
    return {QString::fromLatin1(name), filename, body};
}

/// A reply that never comes: the connection closes instead.
Reply droppedConnection()
{
    Reply reply;
    reply.dropConnection = true;
    return reply;
}

class HttpUploadTest : public HttpFixture {
protected:
    /// Starts a case afresh: no requests seen, and `path` answered with `reply` (none: the
    /// back-office's own route).
    void answer(const QString& path, const std::optional<Reply>& reply)
    {
        // Overrides are removed before the new one is set, so a reply left by the previous case
        // cannot answer this one.
        backend.clearRequests();
        backend.clearOverrides();
        if (reply)
            backend.overrideReply("POST", path, *reply);
    }
    /// Writes `content` to a file named `name` in the test's documents folder.
    QString writeFile(const QString& name, const QByteArray& content)
    {
        const QString path = QDir(AppPaths::documentsDir()).filePath(name);
        QFile file(path);
        // The ASSERT macros need a function that returns void, so a failed open is only recorded
        // here. The file is closed, and with that flushed, when the function returns.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    // No test writes a file of this name, so opening the path for reading fails.
    QString missingFile() const { return QDir(AppPaths::documentsDir()).filePath(QStringLiteral("gone.txt")); }
};

} // namespace

// ---- logFile ---------------------------------------------------------------------------------

TEST_F(HttpUploadTest, TheLogFormCarriesItsFieldsAndOneDataPartPerFile)
{
    const QByteArray log = "[2025-03-07T09:00:00.000] [ERROR] printer offline\n";
    // The bytes include a NUL, an invalid UTF-8 byte and a line that looks like a form boundary,
    // so a body handled as text or split at the wrong place would not compare equal.
    static const char secondBytes[] = "\x00\x01\xff binary\r\n--not-a-boundary\r\n";
    const QByteArray second(secondBytes, sizeof secondBytes - 1); // with its NUL byte, without the final one
    const QString logPath = writeFile(QStringLiteral("zarvpos_log.txt"), log);
    // The Cyrillic letters and the quotation marks have to survive the filename parameter of the
    // part header, where a plain quote would end the value.
    const QString otherPath = writeFile(QStringLiteral("Тайлан \"3\".bin"), second);

    struct Case {
        const char* name;
        QVariantMap request;
        std::vector<SentPart> parts;
    };
    // The order of the parts counts in the comparison: brc, then filename, then one data part for
    // each file. The name of a file part comes from the path on disk and not from the filename
    // field, as the automatic upload shows.
    const Case cases[] = {
        {"two files, a null entry skipped",
         {{"brc", "B01"}, {"filename", "zarvpos_log.txt,Тайлан \"3\".bin"},
          {"data", QVariantList{logPath, QVariant(), otherPath}}},
         {field("brc", "B01"), field("filename", QStringLiteral("zarvpos_log.txt,Тайлан \"3\".bin").toUtf8()),
          filePart("data", QStringLiteral("zarvpos_log.txt"), log),
          filePart("data", QStringLiteral("Тайлан \"3\".bin"), second)}},
        {"the automatic upload: one path as a text",
         {{"brc", "public"}, {"filename", "zarvpos_auto_log_1741312800000.txt"}, {"data", logPath}},
         {field("brc", "public"), field("filename", "zarvpos_auto_log_1741312800000.txt"),
          filePart("data", QStringLiteral("zarvpos_log.txt"), log)}},
        {"absent fields are empty and no list sends no file", {}, {field("brc", ""), field("filename", "")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearRequests();
        EXPECT_TRUE(runTask(http->logFile(c.request)));
        EXPECT_EQ(lastForm(backend, kLogPath), c.parts);
    }
    // The requests were last cleared before the final case, so this is the form without files,
    // which still has to go out as multipart.
    const fake::RecordedRequest sent = backend.requestsTo(kLogPath).last();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_TRUE(sent.header("content-type").startsWith("multipart/form-data"));
}

TEST_F(HttpUploadTest, TheLogUploadSucceedsExactlyOnA200)
{
    const QString path = writeFile(QStringLiteral("zarvpos_log.txt"), "line\n");
    struct Case {
        const char* name;
        std::optional<Reply> reply; // none: the back-office's own route
        QStringList data;
        bool accepted;
        bool sent; // whether the back-office received it
    };
    // Status 200 alone decides: a body that is no JSON is accepted with it, while a 201 is
    // refused. In the last row one file exists and one does not, and nothing is sent at all, not
    // even the good file.
    const Case cases[] = {
        {"the back-office accepts", std::nullopt, {path}, true, true},
        {"a 200 whose body is no JSON", Reply{200, "OK", "text/plain"}, {path}, true, true},
        {"a 201", Reply::json("{}", 201), {path}, false, true},
        {"a 500", Reply::json(R"({"detail":"boom"})", 500), {path}, false, true},
        {"the connection drops", droppedConnection(), {path}, false, true},
        {"a redirect elsewhere", Reply::redirect(307, devBackend.baseUrl().resolved(QUrl(kLogPath))), {path}, false, true},
        {"a file that does not exist", std::nullopt, {path, missingFile()}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer(kLogPath, c.reply);
        const QVariantMap request{{"brc", "B01"}, {"filename", "zarvpos_log.txt"}, {"data", c.data}};
        EXPECT_EQ(runTask(http->logFile(request)), c.accepted);
        EXPECT_EQ(!backend.requestsTo(kLogPath).isEmpty(), c.sent);
        settle();
        // A 307 asks the client to repeat the POST with its body at the new address, so a followed
        // redirect would show up on devBackend. Its requests are not cleared between cases, so the
        // check covers the earlier ones too.
        EXPECT_TRUE(devBackend.requests().isEmpty()) << "an upload is never sent on to another server";
    }
    EXPECT_EQ(logCount(QStringLiteral("File upload error occurred")), 0) << "log upload failures stay off the log";
}

TEST_F(HttpUploadTest, AnUploadWhoseConnectionDropsIsSentOnlyOnce)
{
    const QString path = writeFile(QStringLiteral("front.png"), "png");
    struct Case {
        const char* name;
        QString uploadPath;
        std::function<bool(HttpService&)> upload; // true when the back-office took it
    };
    // Each upload gives a bool so that one loop can drive them: uploadFile counts as taken when it
    // returns at least one name, logFile when it returns true.
    const Case cases[] = {
        {"product images", kImagesPath,
         [&](HttpService& h) {
             return !runTask(h.uploadFile({{"brc", "B01"}, {"filenames", "front.png"}, {"datas", path}})).isEmpty();
         }},
        {"log files", kLogPath,
         [&](HttpService& h) { return runTask(h.logFile({{"brc", "B01"}, {"filename", "log.txt"}, {"data", path}})); }},
        {"a log form of text fields only", kLogPath, [](HttpService& h) { return runTask(h.logFile({{"brc", "B01"}})); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Were the form sent again, the back-office's own route would take it.
        answer(c.uploadPath, std::nullopt);
        // The override is good for one request only. A second attempt would succeed and be caught
        // twice, by the result and by the request count.
        backend.overrideReply("POST", c.uploadPath, droppedConnection(), 1);
        EXPECT_FALSE(c.upload(*http));
        settle();
        EXPECT_EQ(backend.requestsTo(c.uploadPath).size(), 1);
    }
}

TEST_F(HttpUploadTest, ProgressIsReportedInPerCentUpToTheWholeForm)
{
    // Three MiB are meant to go out in more than one piece, so that there is a sequence of reports
    // to look at.
    QByteArray big(3 * 1024 * 1024, 'x');
    const QString path = writeFile(QStringLiteral("zarvpos_log.txt"), big);
    std::vector<double> reports;
    EXPECT_TRUE(runTask(http->logFile({{"brc", "B01"}, {"filename", "zarvpos_log.txt"}, {"data", QStringList{path}}},
                                      [&](double percent) { reports.push_back(percent); })));
    // front() and back() on an empty vector are undefined, so the test has to stop here when
    // nothing was reported.
    ASSERT_FALSE(reports.empty());
    // Equal neighbours pass this check; only a step backwards fails it.
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_GE(reports.front(), 0.0);
    EXPECT_DOUBLE_EQ(reports.back(), 100.0);

    struct Case {
        qint64 sent;
        qint64 total;
        std::optional<double> percent;
    };
    // A total of zero or less gives no percentage, as nothing can be divided by it. Otherwise the
    // share is held between 0 and 100: 50 of 200 gives 25, 300 of 200 would be 150 and becomes
    // 100, and -5 becomes 0.
    const Case cases[] = {
        {0, 0, std::nullopt},   {10, 0, std::nullopt}, {10, -1, std::nullopt}, {0, 200, 0.0},
        {50, 200, 25.0},        {200, 200, 100.0},     {300, 200, 100.0},      {-5, 200, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sent << " of " << c.total);
        EXPECT_EQ(HttpService::uploadPercent(c.sent, c.total), c.percent);
    }
}

TEST_F(HttpUploadTest, UploadsCarryNoHeaderSetAndFollowTheStoredTunnel)
{
    // Without a token in place, a missing authorization header would prove nothing about the
    // upload.
    pair();
    grantToken();
    const QString path = writeFile(QStringLiteral("photo.png"), "png");
    EXPECT_TRUE(runTask(http->logFile({{"brc", "B01"}, {"data", QStringList{path}}})));
    EXPECT_EQ(runTask(http->uploadFile({{"brc", "B01"}, {"filenames", "photo.png"}, {"datas", QStringList{path}}})),
              QStringList{QStringLiteral("B01/photo.png")});
    for (const QString& target : {kLogPath, kImagesPath}) {
        SCOPED_TRACE(target.toStdString());
        const QList<fake::RecordedRequest> sent = backend.requestsTo(target);
        // The test stops unless exactly one request came, because sent[0] is read below.
        ASSERT_EQ(sent.size(), 1);
        // No header of the terminal's sets (the client library's own User-Agent aside).
        for (const QByteArray header : {"authorization", "brc", "prc", "acv", "device-model", "manufacturer"})
            EXPECT_FALSE(sent[0].headers.contains(header)) << header.constData();
    }

    // Only the stored setting changes between the two rounds. The same two calls must now arrive
    // at the tunnel, and the cleared backend must stay empty.
    setConfig(SettingsKey::apiTarget, Value(QStringLiteral("tunnel")));
    backend.clearRequests();
    EXPECT_TRUE(runTask(http->logFile({{"brc", "B01"}, {"data", QStringList{path}}})));
    EXPECT_EQ(runTask(http->uploadFile({{"brc", "B01"}, {"filenames", "photo.png"}, {"datas", QStringList{path}}})).size(), 1);
    EXPECT_EQ(tunnel.requestsTo(kLogPath).size(), 1);
    EXPECT_EQ(tunnel.requestsTo(kImagesPath).size(), 1);
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(HttpUploadTest, AStalledUploadIsCutOffOnlyAfterAMinuteWithoutProgress)
{
    const QString path = writeFile(QStringLiteral("zarvpos_log.txt"), "line\n");
    Reply silent = Reply::json("{}");
    // The reply is held back far longer than the idle limit, so the upload can end here only by
    // being cut off.
    silent.delay = 10min;
    backend.overrideReply("POST", kLogPath, silent);

    bool done = false;
    // Starts as true so that the false expected at the end has to come from the upload itself.
    bool accepted = true;
    const QVariantMap request{{"brc", "B01"}, {"data", QStringList{path}}};
    // What the task writes goes in as parameters: the closure is gone once the task is made.
    auto sending = [](QCoro::Task<bool> uploading, bool& accepted, bool& done) -> QCoro::Task<> {
        accepted = co_await uploading;
        done = true;
    }(http->logFile(request), accepted, done);
    // The request has to be on its way before the clock moves, or the time would pass before the
    // wait under test has begun.
    ASSERT_TRUE(waitForRequests(backend, 1));
    settle();
    // The clock stops one second short of the limit and then moves by that second, which pins the
    // cut-off between the two points.
    clock.advance(HttpService::kUploadIdleTimeout - 1s);
    settle();
    EXPECT_FALSE(done) << "still waiting before a minute of silence";
    clock.advance(1s);
    // These 5000 ms are real time for the event loop to deliver the timeout; the idle limit itself
    // runs on the fixture's clock.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    EXPECT_FALSE(accepted);
    runTask(std::move(sending));

    // A large upload that keeps moving outlives the idle limit: every report comes 40 s
    // after the last one on the process clock.
    backend.clearOverrides();
    // Four MiB give the upload room for several progress reports, which the check at the end
    // depends on.
    const QString big = writeFile(QStringLiteral("big.txt"), QByteArray(4 * 1024 * 1024, 'y'));
    int reports = 0;
    EXPECT_TRUE(runTask(http->logFile({{"brc", "B01"}, {"data", QStringList{big}}}, [&](double) {
        ++reports;
        clock.advance(40s);
    })));
    // Two reports move the clock by 80 s, more than the minute allowed without progress. The
    // upload can only succeed if a report starts the wait again, as each single gap of 40 s stays
    // below the limit.
    EXPECT_GE(reports, 2) << "the exchange took longer than the idle limit in all";
}

// ---- uploadFile ------------------------------------------------------------------------------

TEST_F(HttpUploadTest, ImagesGoAsDatasPartsAndTheStoredNamesComeBackInOrder)
{
    // The length is given by hand: one byte for the escape, then "PNG front" with nine characters,
    // makes 10.
    const QByteArray front("\x89PNG front", 10);
    const QByteArray back("\x89PNG back", 9);
    const QString frontPath = writeFile(QStringLiteral("front.png"), front);
    const QString backPath = writeFile(QStringLiteral("back.png"), back);
    struct Case {
        const char* name;
        QString brc;
        QString sentBrc;
    };
    // A null branch code is sent as "public", and the fake server puts the code it received in
    // front of the stored names, so the result shows it as well.
    const Case cases[] = {
        {"a branch code", QStringLiteral("B01"), QStringLiteral("B01")},
        {"no branch code", QString(), QStringLiteral("public")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearRequests();
        const QStringList names = runTask(http->uploadFile(
            {{"brc", c.brc}, {"filenames", "front.png,back.png"}, {"datas", QStringList{frontPath, backPath}}}));
        EXPECT_EQ(names, (QStringList{c.sentBrc + "/front.png", c.sentBrc + "/back.png"}));
        // The filenames field goes out as one text with commas, while the images follow as
        // separate parts in the order of the given paths.
        EXPECT_EQ(lastForm(backend, kImagesPath),
                  (std::vector<SentPart>{field("brc", c.sentBrc.toUtf8()), field("filenames", "front.png,back.png"),
                                         filePart("datas", QStringLiteral("front.png"), front),
                                         filePart("datas", QStringLiteral("back.png"), back)}));
    }
}

TEST_F(HttpUploadTest, AnImageUploadWithoutStoredNamesIsAnEmptyListAndALogLine)
{
    const QString path = writeFile(QStringLiteral("front.png"), "png");
    struct Case {
        const char* name;
        std::optional<Reply> reply; // none: the back-office's own route
        QStringList datas;
        QStringList names;
        QString logged; // empty: nothing logged
    };
    // Unlike logFile, the status does not matter here: a 500 with a path list still yields its
    // names, and the number 7 is turned into the text "7". Each row without names has to leave one
    // log line that tells the reason.
    const Case cases[] = {
        {"the names of any status count", Reply::json(R"({"path":["a.png",7]})", 500), {path}, {"a.png", "7"}, {}},
        {"no path list", Reply::json(R"({"detail":"saved"})"), {path}, {}, "the reply has no \"path\" list"},
        {"path is not a list", Reply::json(R"({"path":"a.png"})"), {path}, {}, "the reply has no \"path\" list"},
        {"not JSON", Reply{200, "<html>busy</html>", "text/html"}, {path}, {}, "the reply is not a JSON object"},
        {"a JSON list", Reply::json(R"(["a.png"])"), {path}, {}, "the reply is not a JSON object"},
        {"the connection drops", droppedConnection(), {path}, {}, "File upload error occurred: "},
        {"a missing file sends nothing", std::nullopt, {path, missingFile()}, {}, "gone.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer(kImagesPath, c.reply);
        // The log keeps growing through the loop, so each case compares with the count taken just
        // before its upload.
        const qsizetype before = logCount(QStringLiteral("File upload error occurred: "));
        const QStringList names = runTask(http->uploadFile({{"brc", "B01"}, {"filenames", "x"}, {"datas", c.datas}}));
        EXPECT_EQ(names, c.names);
        const QString log = logText();
        EXPECT_EQ(logCount(QStringLiteral("File upload error occurred: ")), before + (c.logged.isEmpty() ? 0 : 1));
        if (!c.logged.isEmpty()) {
            EXPECT_TRUE(log.contains(c.logged)) << log.right(400).toStdString();
        }
    }
    // answer() cleared the requests at the start of the last case, so this check speaks for that
    // row only and needs the missing file to stay last in the table.
    EXPECT_TRUE(backend.requests().isEmpty()) << "the missing file stopped the last upload before sending";
}
