#pragma once

#include "backend/network/http_service.h"
#include "backend/network/network_reports.h"
#include "backend/settings/deployment_settings.h"
#include "backend/settings/settings_keys.h"
#include "utilities/clock.h"

#include "fake_backoffice.h"
#include "fake_token_endpoint.h"
#include "support/run_task.h"
#include "support/storage_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <memory>

/// Texts in test output as text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace zarv::test {

using namespace std::chrono_literals;

/// The whole log file, once everything queued is written (log messages may span lines).
inline QString logText()
{
    LogWriter::instance().drain();
    QFile file(LogWriter::defaultLogFilePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

/// How often `part` occurs in the log file.
inline qsizetype logCount(const QString& part)
{
    return logText().count(part);
}

/// The longest run of `c` in the log file: how much of a body made of it reached the log.
inline qsizetype longestRunInLog(QChar c)
{
    const QString log = logText();
    qsizetype longest = 0;
    qsizetype run = 0;
    for (QChar next : log) {
        run = next == c ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

/// The client pair of the test deployment.
inline const OAuthClient kTestClient{QStringLiteral("u8jzPde0IgxLd6GncfBAepfJBd0Kh8oOOL8dKLzd"),
                                     QStringLiteral("secret-of-the-test-client;with&odd=chars")};

/// A terminal against fake back-offices on loopback: the production backend, the
/// development backend and the tunnel are three servers, so that a test sees where a
/// request went. The real store in a temporary folder, registered in the locator; a
/// manual clock starting at 10:00:00; a wired network report; an HttpService.
class HttpFixture : public StorageFixture {
public:
    /// The base address of a back-office that every till of the process talks to instead of
    /// its own (kill tests).
    static constexpr const char* kSharedBackofficeVariable = "ZARV_TEST_SHARED_BACKOFFICE";

protected:
    HttpFixture() : clock(DateTime::local(2025, 3, 7, 10, 0, 0)), installedClock(clock)
    {
        EXPECT_NE(backend.start(), 0);
        EXPECT_NE(devBackend.start(), 0);
        EXPECT_NE(tunnel.start(), 0);
        DeploymentSettings settings;
        // A till of a kill test (a child, or a restart) talks to the test's own back-office,
        // so that one back-office sees every run.
        const QString shared = qEnvironmentVariable(kSharedBackofficeVariable);
        for (DevelopmentMode mode : {DevelopmentMode::TESTING, DevelopmentMode::STAGING, DevelopmentMode::PRODUCTION})
            settings.environments[mode] = {shared.isEmpty() ? address(backend) : shared, address(tunnel)};
        settings.environments[DevelopmentMode::DEVELOPMENT] = {address(devBackend), address(tunnel)};
        settings.mainClient = kTestClient;
        settings.developmentClient = {QStringLiteral("667127684268465632122"), QStringLiteral("330792440268599528907866661760313721")};
        settings.supportPhone = QStringLiteral("7011-2233");
        DeploymentSettings::setCurrent(settings);
        NetworkReports::setInstance(&network);

        registerService();
        initService();
        http = std::make_unique<HttpService>();
    }
    ~HttpFixture() override
    {
        http.reset();
        NetworkReports::setInstance(nullptr);
    }

    static QString address(const fake::FakeBackoffice& server) { return server.baseUrl().toString(); }

    /// Stores a settings value in the config box and waits for the write.
    void setConfig(QLatin1StringView key, const Value& value)
    {
        runTask(HiveManager::setKeyValue(service().configBox(), BoxKey(key), value));
    }
    void setApp(QLatin1StringView key, const Value& value)
    {
        runTask(HiveManager::setKeyValue(service().appBox(), BoxKey(key), value));
    }
    /// The pairing keys of a paired terminal.
    void pair(const QString& user = QStringLiteral("cashier01"), const QString& password = QStringLiteral("p@ss w0rd&1"))
    {
        setConfig(SettingsKey::authUser, Value(user));
        setConfig(SettingsKey::authPass, Value(password));
        setConfig(SettingsKey::brcCode, Value(QStringLiteral("B01")));
        setConfig(SettingsKey::prcCode, Value(QStringLiteral("P-77")));
    }

    /// Puts `token` as the only record of the "oauth" box.
    void storeToken(const OAuthRespModel& token)
    {
        auto box = service().authBox();
        ASSERT_TRUE(box->clear().ok());
        ASSERT_TRUE(box->put(BoxKey(0), token).ok());
    }
    /// A token that the back-office issued now (through a password grant) and that the
    /// terminal stored.
    OAuthRespModel grantToken()
    {
        const GenericResponse granted = runTask(http->accessToken(QStringLiteral("p@ss w0rd&1"), QStringLiteral("cashier01")));
        EXPECT_TRUE(granted.success) << granted.body.toStdString();
        backend.clearRequests();
        return http->storedToken().value_or(OAuthRespModel{});
    }

    /// Waits (in real time, bounded) until `server` has received `count` requests.
    static bool waitForRequests(const fake::FakeBackoffice& server, qsizetype count)
    {
        return QTest::qWaitFor([&] { return server.requests().size() >= count; }, 5000);
    }
    /// Lets the event loop run briefly, so that anything that would happen now happens.
    static void settle() { QTest::qWait(30); }

    ManualClock clock;
    ScopedClock installedClock;
    FixedNetworkReports network{{ConnectionKind::ethernet}};
    fake::FakeBackoffice backend;
    fake::FakeBackoffice devBackend;
    fake::FakeBackoffice tunnel;
    std::unique_ptr<HttpService> http;
};

} // namespace zarv::test
