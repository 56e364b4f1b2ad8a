// The log upload dialog end to end: the dialog, HttpService::logFile installed as the
// program's upload, and the fake back-office on loopback.
#include "shared/ui/upload_file_dialog.h"

#include "core/network/http_log_upload.h"
#include "core/network/http_service.h"
#include "core/services/log_service.h"
#include "core/services/log_writer.h"
#include "core/settings/deployment_settings.h"
#include "shared/services/dialog_route.h"

#include "fake_backoffice.h"
#include "routes_upload.h"

#include "support/kit_driver.h"
#include "support/run_task.h"
#include "support/temp_app_dir.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace zarv;
using namespace zarv::test;

namespace {

// A file that cannot be opened gives a marker instead of an empty array, so a deleted log is not
// mistaken for an emptied one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class HttpUploadDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // If the server does not start, the fatal check skips the test body, while TearDown still
        // runs.
        ASSERT_NE(backoffice.start(0), 0);
        // The base address comes from the running server, so the start has to come first. All four
        // modes get the same address, so the upload goes to the fake back-office whichever mode is
        // active.
        DeploymentSettings settings = DeploymentSettings::current();
        const QString base = backoffice.baseUrl().toString();
        for (DevelopmentMode mode : {DevelopmentMode::TESTING, DevelopmentMode::STAGING, DevelopmentMode::PRODUCTION,
                                     DevelopmentMode::DEVELOPMENT})
            settings.environments[mode] = {base, base};
        DeploymentSettings::setCurrent(settings);
        getIt.registerSingleton<LogService>(log);
        http = std::make_shared<HttpService>(nullptr, log);
        // The client is created after the settings are replaced, and the installed upload goes
        // through it. The fixture keeps the owning pointer, which one test drops on purpose.
        installHttpLogFileUpload(http);
        // The file object closes at the end of SetUp, so both lines are on disk before a dialog
        // reads the log.
        QFile file(log->logFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[2025-03-07T09:00:00.000] [INFO] shift started\n[2025-03-07T09:05:00.000] [ERROR] printer offline\n");
    }
    void TearDown() override
    {
        // The upload hook and the service registration outlive a single test, so both are removed
        // here before the next fixture registers its own.
        installLogFileUpload({});
        getIt.unregister<LogService>();
    }
    /// Opens the dialog the way the screens do and waits until it closed by itself.
    bool share(const QString& brc)
    {
        DialogRoute* route = log->shareLogFile(brc);
        if (!route)
            return false;
        // The route may be deleted once it has closed, so the wait holds it through a guarded
        // pointer and treats a null pointer as closed. The wait keeps the event loop running for
        // up to 10 seconds, which the dialog and the upload need to make progress.
        const bool closed
            = QTest::qWaitFor([route = QPointer<DialogRoute>(route)] { return !route || !route->isOpen(); }, 10000);
        // Callers read the log file next, so lines still waiting in the writer have to reach it
        // first.
        LogWriter::instance().drain();
        return closed;
    }
    /// The parts of the last upload: name, file name (empty for a text field) and body.
    std::vector<std::tuple<QString, QString, QByteArray>> uploadedParts() const
    {
        std::vector<std::tuple<QString, QString, QByteArray>> out;
        const QList<fake::RecordedRequest> sent = backoffice.requestsTo(QStringLiteral("/upload_file"));
        if (sent.isEmpty())
            return out;
        // A body that cannot be parsed gives an empty list, so the caller's check on the number of
        // parts fails cleanly. Parts keep the order in which they were sent.
        for (const fake::FormPart& part : fake::parseFormData(sent.last()).value_or(QList<fake::FormPart>{}))
            out.emplace_back(part.name, part.filename.value_or(QString()), part.body);
        return out;
    }

    // Members are built in this order and destroyed in reverse, so the temporary folder exists
    // before the log service is created and is removed after it.
    TempAppDir dir;
    KitWindow ui;
    fake::FakeBackoffice backoffice;
    std::shared_ptr<LogService> log = std::make_shared<LogService>();
    std::shared_ptr<HttpService> http;
};

} // namespace

TEST_F(HttpUploadDialogTest, TheBackOfficeDecidesBetweenSuccessAndFailure)
{
    struct Case {
        const char* name;
        std::optional<fake::Reply> reply; // none: the back-office's own route
        QString brc;
        QByteArray sentBrc;
        QString toast;
        bool emptied;
    };
    // The status code decides the outcome, not the body: 200 with plain text counts as success,
    // while 503 fails although its body is valid JSON. The first case also shows that an empty
    // branch code is sent as public.
    const Case cases[] = {
        {"accepted, no branch code", std::nullopt, QString(), "public", QStringLiteral("Лог файл амжилттай илгээлээ."), true},
        {"accepted with a body that is no JSON", fake::Reply{200, "OK", "text/plain"}, QStringLiteral("B01"), "B01",
         QStringLiteral("Лог файл амжилттай илгээлээ."), true},
        {"refused", fake::Reply::json(R"({"detail":"busy"})", 503), QStringLiteral("B01"), "B01",
         QStringLiteral("Лог файл илгээх үйлдэл амжилтгүй!!!"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both are cleared in each pass, so an earlier canned reply cannot leak into this case and
        // the recorded request belongs to this upload.
        backoffice.clearOverrides();
        backoffice.clearRequests();
        if (c.reply)
            backoffice.overrideReply("POST", QStringLiteral("/upload_file"), *c.reply);
        // Taken just before the upload, this is compared both with the bytes that were sent and
        // with the file left afterwards.
        const QByteArray before = readFile(log->logFilePath());
        ASSERT_FALSE(before.isEmpty());

        EXPECT_TRUE(share(c.brc)) << "the dialog closes by itself";
        const QStringList toasts = ui.toastMessages();
        ASSERT_FALSE(toasts.isEmpty());
        // The window is shared by all cases and messages of earlier passes may still be listed, so
        // just the last one is checked.
        EXPECT_EQ(toasts.last(), c.toast);
        const auto parts = uploadedParts();
        // A fatal check, since the three lines below index into the list.
        ASSERT_EQ(parts.size(), 3u);
        EXPECT_EQ(parts[0], std::make_tuple(QStringLiteral("brc"), QString(), c.sentBrc));
        EXPECT_EQ(parts[1], std::make_tuple(QStringLiteral("filename"), QString(), QByteArray("zarvpos_log.txt")));
        EXPECT_EQ(parts[2], std::make_tuple(QStringLiteral("data"), QStringLiteral("zarvpos_log.txt"), before));
        const QByteArray after = readFile(log->logFilePath());
        if (c.emptied) {
            EXPECT_EQ(after, QByteArray()) << "the log is emptied";
        } else {
            // A prefix is compared instead of the whole file, because lines may be logged during
            // the failed attempt.
            EXPECT_TRUE(after.startsWith(before)) << "the log stays for a later try";
        }
        // The next case starts with a log to send.
        QFile file(log->logFilePath());
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("[2025-03-07T10:00:00.000] [INFO] next\n");
    }
}

TEST_F(HttpUploadDialogTest, AnUploadAfterTheClientIsGoneFailsWithoutSending)
{
    // This drops the fixture's reference while the upload stays installed. The installed function
    // must cope with the client being gone: it reports a failure and does not keep the client
    // alive by itself.
    http.reset();
    const QByteArray before = readFile(log->logFilePath());
    EXPECT_TRUE(share(QStringLiteral("B01")));
    EXPECT_EQ(ui.toastMessages(), QStringList{QStringLiteral("Лог файл илгээх үйлдэл амжилтгүй!!!")});
    EXPECT_TRUE(readFile(log->logFilePath()).startsWith(before));
    // The failure has to happen before anything goes out, so the server must not have seen a
    // request.
    EXPECT_TRUE(backoffice.requestsTo(QStringLiteral("/upload_file")).isEmpty());
}
