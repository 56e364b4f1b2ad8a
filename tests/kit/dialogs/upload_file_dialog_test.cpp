/*
 * Exercises the dialog that sends the log file to the back-office, from the opening call down to
 * the multipart body received. The fixture writes a two-line log, points the settings at a fake
 * server and installs the upload; share() opens the dialog, waits for it to close and flushes the
 * log writer. The tests then compare the toast, the log file left on disk and the recorded
 * requests. One test replaces the HTTP upload with a coroutine it holds open, and the last checks
 * the request helpers without a dialog.
 */
#include "kit/dialogs/upload_file_dialog.h"

#include "backend/network/http_service.h"
#include "backend/settings/deployment_settings.h"
#include "foundation/log/log_service.h"
#include "foundation/log/log_writer.h"
#include "kit/controls/qir_loading.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/dialogs/http_log_upload.h"
#include "utilities/clock.h"

#include "fake_backoffice.h"
#include "routes_upload.h"

#include "support/kit_driver.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "support/temp_app_dir.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace zarv;
using namespace zarv::test;

namespace {

// A file that cannot be opened reads as "<missing>", which keeps a lost log apart from an emptied
// one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

/// The log service over a temporary application-support folder, the fake back-office on
/// loopback and HttpService::logFile installed as the program's log upload.
class UploadDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(backoffice.start(0), 0);
        // uploadStatus is read when a request arrives, so a test can still change it after the
        // set-up.
        backoffice.route("POST", QStringLiteral("/upload_file"), [this](const fake::RecordedRequest&) {
            return fake::Reply{uploadStatus, QByteArray("{\"status\":\"ok\"}")};
        });
        // All four modes get the fake server's address, so the upload goes there whichever mode is
        // current.
        DeploymentSettings settings = DeploymentSettings::current();
        const QString base = backoffice.baseUrl().toString();
        for (DevelopmentMode mode : {DevelopmentMode::TESTING, DevelopmentMode::STAGING, DevelopmentMode::PRODUCTION,
                                     DevelopmentMode::DEVELOPMENT})
            settings.environments[mode] = {base, base};
        DeploymentSettings::setCurrent(settings);
        getIt.registerSingleton<LogService>(log);
        http = std::make_shared<HttpService>(nullptr, log);
        installHttpLogFileUpload(http);
        // What the set-up logged (this client has no store) is written before the log below.
        LogWriter::instance().drain();
        QFile file(logPath());
        // WriteOnly truncates, so the log holds exactly these two lines when a test begins.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[2025-03-07T09:00:00.000] [INFO] shift started\n[2025-03-07T09:05:00.000] [ERROR] printer offline\n");
    }
    void TearDown() override
    {
        // The installed upload and the registered service outlive a test, so both are taken back
        // here; an empty function means that no upload is installed.
        installLogFileUpload({});
        getIt.unregister<LogService>();
    }
    QString logPath() const { return dir.file(QStringLiteral("zarvpos_log.txt")); }
    /// Opens the dialog the way the screens do and waits until it closed by itself.
    DialogRoute* share(const QString& brc)
    {
        DialogRoute* route = shareLogFile(*log, brc);
        // EXPECT and not ASSERT, because a fatal assertion needs a function returning void; the if
        // below guards the null case instead.
        EXPECT_NE(route, nullptr);
        if (route) {
            EXPECT_EQ(route->barrier(), Barrier::blocking) << "a click outside does not close it";
            // The route may be deleted while the wait runs the event loop, so the lambda watches
            // it through a QPointer. closed stays false if ten seconds pass with the dialog still
            // open.
            closed = QTest::qWaitFor([route = QPointer<DialogRoute>(route)] { return !route || !route->isOpen(); }, 10000);
        }
        // Lines still queued in the writer must be on disk before a test compares the file.
        LogWriter::instance().drain();
        // The route may be gone by now, so the pointer must not be followed; the tests here ignore
        // it and look at closed.
        return route;
    }
    // Body of the latest request, or empty if nothing was sent.
    QByteArray uploadedBody() const
    {
        const QList<fake::RecordedRequest> sent = backoffice.requestsTo(QStringLiteral("/upload_file"));
        return sent.isEmpty() ? QByteArray() : sent.last().body;
    }
    /// The parts of the last upload: name, file name (empty for a text field) and body.
    std::vector<std::tuple<QString, QString, QByteArray>> uploadedParts() const
    {
        std::vector<std::tuple<QString, QString, QByteArray>> out;
        const QList<fake::RecordedRequest> sent = backoffice.requestsTo(QStringLiteral("/upload_file"));
        if (sent.isEmpty())
            return out;
        // A body that cannot be parsed as form data gives no parts, which the size check in the
        // calling test then reports.
        for (const fake::FormPart& part : fake::parseFormData(sent.last()).value_or(QList<fake::FormPart>{}))
            out.emplace_back(part.name, part.filename.value_or(QString()), part.body);
        return out;
    }

    // Declared first, so the folder is in place before the log service is built and is removed
    // after the service is gone.
    TempAppDir dir;
    KitWindow ui;
    fake::FakeBackoffice backoffice;
    std::shared_ptr<LogService> log = std::make_shared<LogService>();
    std::shared_ptr<HttpService> http;
    int uploadStatus = 200;
    bool closed = false;
};

} // namespace

TEST_F(UploadDialogTest, ASuccessfulUploadShowsTheSuccessToastAndEmptiesTheLog)
{
    const QByteArray before = readFile(logPath());
    share(QString());
    EXPECT_TRUE(closed) << "the dialog closes by itself";
    EXPECT_EQ(ui.toastMessages(), QStringList{QStringLiteral("Лог файл амжилттай илгээлээ.")});
    // A missing file would read as "<missing>", so this also proves that the file itself is still
    // there.
    EXPECT_EQ(readFile(logPath()), QByteArray()) << "the log is emptied";
    const QByteArray body = uploadedBody();
    // In a multipart body an empty line parts the headers from the value, so the match covers the
    // field name together with its complete value.
    EXPECT_TRUE(body.contains("name=\"brc\"\r\n\r\npublic\r\n")) << "an empty branch code goes as public";
    EXPECT_TRUE(body.contains("name=\"filename\"\r\n\r\nzarvpos_log.txt\r\n"));
    EXPECT_TRUE(body.contains("filename=\"zarvpos_log.txt\""));
    EXPECT_TRUE(body.contains(before)) << "the file itself is sent";
}

TEST_F(UploadDialogTest, AFailedUploadShowsTheErrorToastAndKeepsTheLog)
{
    uploadStatus = 500;
    const QByteArray before = readFile(logPath());
    share(QStringLiteral("BRC-0042"));
    EXPECT_TRUE(closed);
    EXPECT_EQ(ui.toastMessages(), QStringList{QStringLiteral("Лог файл илгээх үйлдэл амжилтгүй!!!")});
    // Full equality: the failed attempt must not add a line of its own either.
    EXPECT_EQ(readFile(logPath()), before) << "the log stays for a later try";
    EXPECT_TRUE(uploadedBody().contains("name=\"brc\"\r\n\r\nBRC-0042\r\n")) << "a branch code goes unchanged";
}

TEST_F(UploadDialogTest, WithoutAnInstalledUploadNothingIsClaimedAndTheLogStays)
{
    // Takes away the upload that SetUp installed.
    installLogFileUpload({});
    const QByteArray before = readFile(logPath());
    share(QStringLiteral("BRC-0042"));
    EXPECT_TRUE(closed);
    EXPECT_EQ(ui.toastMessages(), QStringList{QStringLiteral("Лог файл илгээх үйлдэл амжилтгүй!!!")});
    const QByteArray after = readFile(logPath());
    // Only the beginning is compared, since the dialog appends its reason to the same log.
    EXPECT_TRUE(after.startsWith(before)) << "the log is kept";
    EXPECT_TRUE(after.contains("[UploadFileDialog] no log upload is installed")) << "and says why";
    EXPECT_TRUE(backoffice.requestsTo(QStringLiteral("/upload_file")).isEmpty());
}

TEST_F(UploadDialogTest, AMissingFileEndsTheDialogAsAFailure)
{
    // With no file to read the dialog must fail before any request is made, yet still show its
    // toast and close.
    QFile::remove(logPath());
    share(QString());
    EXPECT_TRUE(closed);
    EXPECT_EQ(ui.toastMessages(), QStringList{QStringLiteral("Лог файл илгээх үйлдэл амжилтгүй!!!")});
    EXPECT_TRUE(backoffice.requestsTo(QStringLiteral("/upload_file")).isEmpty());
}

TEST_F(UploadDialogTest, TheCaptionReadsTheProgressInPerCent)
{
    // An upload held open by the test: the caption shows 0% until the first report.
    std::function<void(double)> report;
    // The upload coroutine reads both flags by reference, so this test may not return before the
    // coroutine has ended.
    bool finish = false;
    bool answer = true;
    // This lambda is itself a coroutine and reaches its captures through the closure object, so
    // the closure has to live until the upload ends.
    UploadFileDialogSettings settings{.filePath = logPath(), .brc = QString(),
                                      .upload = [&](QVariantMap, std::function<void(double)> onProgress) -> QCoro::Task<bool> {
                                          // Keeps the dialog's progress callback, through which
                                          // the test reports progress later on.
                                          report = std::move(onProgress);
                                          // Checks the flag every 5 ms and gives control back to
                                          // the event loop in between, so the dialog goes on
                                          // painting and handling input.
                                          while (!finish)
                                              co_await sleepFor(std::chrono::milliseconds(5));
                                          co_return answer;
                                      }};
    auto* view = new UploadFileDialog(std::move(settings));
    DialogRoute* route = ui.dialogs.showCustomDialogBox(view, QStringLiteral("Лог файл илгээж байна"),
                                                        {.dismissible = false, .withTitle = false});
    DialogWindow::settle(route);
    // report is filled once the upload has started; calling it earlier would call an empty
    // function.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(report); }, 2000));
    EXPECT_EQ(view->loading()->shownCaption(), QStringLiteral("0%"));
    EXPECT_EQ(DialogWindow::find<QWidget>(route, QStringLiteral("dialogTitleBar")), nullptr) << "no title row";
    // Progress comes in per cent from 0 to 100, not as a fraction, and is rounded: 42.6 reads as
    // 43%.
    report(42.6);
    EXPECT_EQ(view->loading()->shownCaption(), QStringLiteral("43%"));
    ASSERT_FALSE(saveScreenshot(ui.window, QStringLiteral("upload_file_dialog")).isEmpty());
    ui.tapOutside(route);
    EXPECT_TRUE(route->isOpen()) << "the user cannot close it";
    finish = true;
    // Waiting for the close also lets the coroutine finish while the locals it refers to still
    // exist.
    ASSERT_TRUE(QTest::qWaitFor([route = QPointer<DialogRoute>(route)] { return !route || !route->isOpen(); }, 5000));
}

TEST_F(UploadDialogTest, TheBackOfficeDecidesBetweenSuccessAndFailure)
{
    struct Case {
        const char* name;
        std::optional<fake::Reply> reply; // none: the fixture's route
        QString brc;
        QByteArray sentBrc;
        QString toast;
        bool emptied;
    };
    // The status decides and not the body: a plain "OK" with 200 succeeds, while valid JSON with
    // 503 fails.
    const Case cases[] = {
        {"accepted, no branch code", std::nullopt, QString(), "public", QStringLiteral("Лог файл амжилттай илгээлээ."), true},
        {"accepted with a body that is no JSON", fake::Reply{200, "OK", "text/plain"}, QStringLiteral("B01"), "B01",
         QStringLiteral("Лог файл амжилттай илгээлээ."), true},
        {"refused", fake::Reply::json(R"({"detail":"busy"})", 503), QStringLiteral("B01"), "B01",
         QStringLiteral("Лог файл илгээх үйлдэл амжилтгүй!!!"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without these two calls an earlier case's reply would still answer, and an earlier
        // request could pass for this one's.
        backoffice.clearOverrides();
        backoffice.clearRequests();
        if (c.reply)
            backoffice.overrideReply("POST", QStringLiteral("/upload_file"), *c.reply);
        // Read anew for each case because the log differs: the first case sends the two lines of
        // the set-up, the next two only the "next" line, since the log was emptied before it was
        // added.
        const QByteArray before = readFile(log->logFilePath());
        ASSERT_FALSE(before.isEmpty());

        share(c.brc);
        EXPECT_TRUE(closed) << "the dialog closes by itself";
        const QStringList toasts = ui.toastMessages();
        ASSERT_FALSE(toasts.isEmpty());
        // Toasts of earlier cases may still be in the list, so only the latest one counts.
        EXPECT_EQ(toasts.last(), c.toast);
        const auto parts = uploadedParts();
        // Fatal, because the three parts are indexed below. Their order is fixed too: brc,
        // filename, then the file itself under data.
        ASSERT_EQ(parts.size(), 3u);
        EXPECT_EQ(parts[0], std::make_tuple(QStringLiteral("brc"), QString(), c.sentBrc));
        EXPECT_EQ(parts[1], std::make_tuple(QStringLiteral("filename"), QString(), QByteArray("zarvpos_log.txt")));
        EXPECT_EQ(parts[2], std::make_tuple(QStringLiteral("data"), QStringLiteral("zarvpos_log.txt"), before));
        const QByteArray after = readFile(log->logFilePath());
        if (c.emptied) {
            EXPECT_EQ(after, QByteArray()) << "the log is emptied";
        } else {
            // The refused attempt may log lines of its own, so only the beginning must match.
            EXPECT_TRUE(after.startsWith(before)) << "the log stays for a later try";
        }
        // The next case starts with a log to send.
        QFile file(log->logFilePath());
        // Append leaves a log that was kept as it is and starts a new one where it was emptied.
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("[2025-03-07T10:00:00.000] [INFO] next\n");
    }
}

TEST_F(UploadDialogTest, AnUploadAfterTheClientIsGoneFailsWithoutSending)
{
    // The installed upload remains, but the fixture held the pointer that kept the client alive.
    // The upload has to notice that and report failure without a request.
    http.reset();
    const QByteArray before = readFile(log->logFilePath());
    share(QStringLiteral("B01"));
    EXPECT_TRUE(closed);
    EXPECT_EQ(ui.toastMessages(), QStringList{QStringLiteral("Лог файл илгээх үйлдэл амжилтгүй!!!")});
    EXPECT_TRUE(readFile(log->logFilePath()).startsWith(before));
    EXPECT_TRUE(backoffice.requestsTo(QStringLiteral("/upload_file")).isEmpty());
}

TEST(UploadRequest, NamesFollowTheLastSlashAndAnEmptyCodeIsPublic)
{
    // The text after the last '/' is the name; the backslashes earlier in this mixed path play no
    // part.
    EXPECT_EQ(UploadFileDialog::fileNameOf(QStringLiteral("C:\\Users\\kassa\\AppData/ZARV/zarvpos_log.txt")),
              QStringLiteral("zarvpos_log.txt"));
    // Several files share one request: the names are joined by a comma without a space, and data
    // lists the paths in the same order.
    const QVariantMap request = UploadFileDialog::uploadRequest(
        {{QStringLiteral("/a/one.txt"), QStringLiteral("one.txt"), 3}, {QStringLiteral("/b/two.txt"), QStringLiteral("two.txt"), 4}},
        QString());
    EXPECT_EQ(request.value(QStringLiteral("brc")).toString(), QStringLiteral("public"));
    EXPECT_EQ(request.value(QStringLiteral("filename")).toString(), QStringLiteral("one.txt,two.txt"));
    EXPECT_EQ(request.value(QStringLiteral("data")).toStringList(), (QStringList{"/a/one.txt", "/b/two.txt"}));
    int calls = 0;
    const LogFileUpload counting = [&](QVariantMap, std::function<void(double)>) -> QCoro::Task<bool> {
        ++calls;
        co_return true;
    };
    // An empty file list must end with false before the upload function is entered, which the
    // counter proves.
    EXPECT_FALSE(runTask(UploadFileDialog::uploadFile({}, QStringLiteral("X"), counting, {})));
    EXPECT_EQ(calls, 0) << "no files: false at once";
}
