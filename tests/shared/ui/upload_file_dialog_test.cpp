/*
 * Checks the log upload dialog from opening to closing, with a small multipart upload in place of
 * the real client. The fixture starts a fake server, registers the log service and installs the
 * upload; a test then opens the dialog through the log service and waits for it to close by
 * itself. The outcome is read from three places: the toast, the log file on disk and the request
 * the server recorded. Further tests hold an upload open to watch the progress caption, and call
 * the request helpers directly.
 */
#include "shared/ui/upload_file_dialog.h"

#include "core/services/clock.h"
#include "core/services/log_service.h"
#include "core/services/log_writer.h"
#include "shared/services/dialog_route.h"
#include "shared/ui/qir_loading.h"

#include "fake_backoffice.h"

#include "support/kit_driver.h"
#include "support/multipart_log_upload.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "support/temp_app_dir.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace zarv;
using namespace zarv::test;

namespace {

// The marker keeps a missing file apart from an empty one; without it, the check for an emptied
// log would also pass if the file had been deleted.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

/// The log service over a temporary application-support folder, the fake back-office on
/// loopback and its upload installed as the program's log upload.
class UploadDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(backoffice.start(0), 0);
        // The handler reads the status member at the time of each request, so a test can still
        // change the answer after SetUp.
        backoffice.route("POST", QStringLiteral("/upload_file"), [this](const fake::RecordedRequest&) {
            return fake::Reply{uploadStatus, QByteArray("{\"status\":\"ok\"}")};
        });
        getIt.registerSingleton<LogService>(log);
        // The upload is built with the server's address, so the server has to be running by now.
        installLogFileUpload(multipartLogUpload(backoffice.baseUrl()));
        QFile file(logPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[2025-03-07T09:00:00.000] [INFO] shift started\n[2025-03-07T09:05:00.000] [ERROR] printer offline\n");
    }
    void TearDown() override
    {
        // An empty function replaces the installed upload, whose address points to this fixture's
        // server, which is about to go away.
        installLogFileUpload({});
        getIt.unregister<LogService>();
    }
    QString logPath() const { return dir.file(QStringLiteral("zarvpos_log.txt")); }
    /// Opens the dialog the way the screens do and waits until it closed by itself.
    DialogRoute* share(const QString& brc)
    {
        DialogRoute* route = log->shareLogFile(brc);
        EXPECT_NE(route, nullptr);
        // Without a route the wait is skipped and closed stays false, so the test fails on its own
        // check instead of through a null pointer.
        if (route) {
            EXPECT_EQ(route->barrier(), Barrier::blocking) << "a click outside does not close it";
            // Waiting runs the event loop, which may delete the route once it has closed; the
            // guarded pointer turns null then, and that counts as closed too.
            closed = QTest::qWaitFor([route = QPointer<DialogRoute>(route)] { return !route || !route->isOpen(); }, 10000);
        }
        // Log lines that are still queued must be in the file before a test compares its content.
        LogWriter::instance().drain();
        return route;
    }
    QByteArray uploadedBody() const
    {
        // With no request the result is empty, so the content checks fail plainly; with several
        // requests the last one counts.
        const QList<fake::RecordedRequest> sent = backoffice.requestsTo(QStringLiteral("/upload_file"));
        return sent.isEmpty() ? QByteArray() : sent.last().body;
    }

    // The folder comes first so that it outlives the log service, which is created further down
    // and works with a file inside it.
    TempAppDir dir;
    KitWindow ui;
    fake::FakeBackoffice backoffice;
    std::shared_ptr<LogService> log = std::make_shared<LogService>();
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
    EXPECT_EQ(readFile(logPath()), QByteArray()) << "the log is emptied";
    const QByteArray body = uploadedBody();
    // In a multipart body a blank line separates the headers of a part from its value. Matching
    // the name, the blank line and the value in one piece proves that the value belongs to this
    // field.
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
    // Here the whole file is compared, so this failure must not add a line to the log.
    EXPECT_EQ(readFile(logPath()), before) << "the log stays for a later try";
    EXPECT_TRUE(uploadedBody().contains("name=\"brc\"\r\n\r\nBRC-0042\r\n")) << "a branch code goes unchanged";
}

TEST_F(UploadDialogTest, WithoutAnInstalledUploadNothingIsClaimedAndTheLogStays)
{
    // This replaces the upload from SetUp with an empty function, as if the program had never
    // installed one.
    installLogFileUpload({});
    const QByteArray before = readFile(logPath());
    share(QStringLiteral("BRC-0042"));
    EXPECT_TRUE(closed);
    EXPECT_EQ(ui.toastMessages(), QStringList{QStringLiteral("Лог файл илгээх үйлдэл амжилтгүй!!!")});
    const QByteArray after = readFile(logPath());
    // The dialog appends its reason to the log, so the old content is just the beginning of the
    // file now.
    EXPECT_TRUE(after.startsWith(before)) << "the log is kept";
    EXPECT_TRUE(after.contains("[UploadFileDialog] no log upload is installed")) << "and says why";
    EXPECT_TRUE(backoffice.requestsTo(QStringLiteral("/upload_file")).isEmpty());
}

TEST_F(UploadDialogTest, AMissingFileEndsTheDialogAsAFailure)
{
    // The server would accept an upload here, so the failure can come only from the missing file,
    // and no request may be sent for it.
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
    // The upload below captures these locals by reference. It has to finish before the test
    // returns, which is why the test ends by waiting for the dialog to close.
    bool finish = false;
    bool answer = true;
    UploadFileDialogSettings settings{.filePath = logPath(), .brc = QString(),
                                      .upload = [&](QVariantMap, std::function<void(double)> onProgress) -> QCoro::Task<bool> {
                                          // The progress callback is kept so that the test can
                                          // report values itself, at moments of its own choosing.
                                          report = std::move(onProgress);
                                          // The upload sleeps in short steps instead of blocking,
                                          // so the event loop can go on painting the dialog and
                                          // handling clicks until the test sets the flag.
                                          while (!finish)
                                              co_await sleepFor(std::chrono::milliseconds(5));
                                          co_return answer;
                                      }};
    auto* view = new UploadFileDialog(std::move(settings));
    DialogRoute* route = ui.dialogs.showCustomDialogBox(view, QStringLiteral("Лог файл илгээж байна"),
                                                        {.dismissible = false, .withTitle = false});
    DialogWindow::settle(route);
    // The upload has to be running before the caption is read, and calling the callback while it
    // is still empty would throw.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(report); }, 2000));
    EXPECT_EQ(view->loading()->shownCaption(), QStringLiteral("0%"));
    EXPECT_EQ(DialogWindow::find<QWidget>(route, QStringLiteral("dialogTitleBar")), nullptr) << "no title row";
    // Progress arrives in per cent, not as a fraction, and is rounded to the nearest whole number:
    // 42.6 shows as 43%.
    report(42.6);
    EXPECT_EQ(view->loading()->shownCaption(), QStringLiteral("43%"));
    ASSERT_FALSE(saveScreenshot(ui.window, QStringLiteral("upload_file_dialog")).isEmpty());
    ui.tapOutside(route);
    EXPECT_TRUE(route->isOpen()) << "the user cannot close it";
    // From here on the view must not be used any more, because the dialog closes as soon as the
    // upload returns.
    finish = true;
    ASSERT_TRUE(QTest::qWaitFor([route = QPointer<DialogRoute>(route)] { return !route || !route->isOpen(); }, 5000));
}

TEST(UploadRequest, NamesFollowTheLastSlashAndAnEmptyCodeIsPublic)
{
    // The path mixes both separators. The name starts after the last forward slash, so the
    // backslashes earlier in the path play no part.
    EXPECT_EQ(UploadFileDialog::fileNameOf(QStringLiteral("C:\\Users\\kassa\\AppData/ZARV/zarvpos_log.txt")),
              QStringLiteral("zarvpos_log.txt"));
    // Several files share one request: their names are joined with a comma and no space, and the
    // paths stay a list in the same order.
    const QVariantMap request = UploadFileDialog::uploadRequest(
        {{QStringLiteral("/a/one.txt"), QStringLiteral("one.txt"), 3}, {QStringLiteral("/b/two.txt"), QStringLiteral("two.txt"), 4}},
        QString());
    EXPECT_EQ(request.value(QStringLiteral("brc")).toString(), QStringLiteral("public"));
    EXPECT_EQ(request.value(QStringLiteral("filename")).toString(), QStringLiteral("one.txt,two.txt"));
    EXPECT_EQ(request.value(QStringLiteral("data")).toStringList(), (QStringList{"/a/one.txt", "/b/two.txt"}));
    int calls = 0;
    // This upload would report success, so the false result below can only come from the check for
    // an empty file list, made before the upload is called.
    const LogFileUpload counting = [&](QVariantMap, std::function<void(double)>) -> QCoro::Task<bool> {
        ++calls;
        co_return true;
    };
    EXPECT_FALSE(runTask(UploadFileDialog::uploadFile({}, QStringLiteral("X"), counting, {})));
    EXPECT_EQ(calls, 0) << "no files: false at once";
}
