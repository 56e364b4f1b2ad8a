#pragma once

#include "backend/network/connector_exchange.h"
#include "backend/payment_connectors/third_party/payment_log.h"
#include "backend/settings/deployment_settings.h"
#include "backend/settings/settings_keys.h"
#include "utilities/clock.h"

#include "fake_backoffice.h"
#include "support/run_task.h"
#include "support/storage_fixture.h"

#include <gtest/gtest.h>

#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTest>

#include <nlohmann/json.hpp>

/// Texts in test output as text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace zarv::test {

using namespace std::chrono_literals;

/// A paired terminal (branch "B01", registration code "P-77") with the real store in a
/// temporary folder, the fake back-office on a free loopback port as the QR services of
/// every package environment, a live bearer token of it, and a manual clock.
class QrFixture : public StorageFixture {
protected:
    static constexpr const char* kBranch = "B01";
    static constexpr const char* kStoredPrc = "P-77";

    QrFixture() : installedClock(clock)
    {
        EXPECT_NE(backend.start(), 0);
        DeploymentSettings settings;
        for (const char* mode : {"DEVELOPMENT", "TESTING", "PRODUCTION"})
            settings.payments.qrServiceAddresses[QLatin1String(mode)] = backend.baseUrl().toString();
        DeploymentSettings::setCurrent(settings);
        registerService();
        initService();
        setConfig(SettingsKey::brcCode, QLatin1String(kBranch));
        setConfig(SettingsKey::prcCode, QLatin1String(kStoredPrc));
        token = grantToken();
        backend.clearRequests();
    }
    ~QrFixture() override { DeploymentSettings::setCurrent(DeploymentSettings{}); }

    void setConfig(QLatin1StringView key, const QString& text)
    {
        runTask(HiveManager::setKeyValue(service().configBox(), BoxKey(key), Value(text)));
    }
    /// Changes the payment settings of the deployment in force.
    template<typename Change>
    static void changePayments(Change change)
    {
        DeploymentSettings settings = DeploymentSettings::current();
        change(settings.payments);
        DeploymentSettings::setCurrent(settings);
    }

    /// A password grant on the fake back-office's token path: its access token.
    QString grantToken()
    {
        QNetworkRequest request(QUrl(backend.baseUrl().toString() + QStringLiteral("/oauth2/token/")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        const HttpExchange reply = runTask(sendExchange(connectorNetwork(), "POST", request,
                                                        QByteArrayLiteral("grant_type=password&username=cashier01&password=x"), 10s));
        const auto body = nlohmann::ordered_json::parse(reply.body.toStdString(), nullptr, false);
        EXPECT_TRUE(body.is_object() && body.contains("access_token")) << reply.body.constData();
        return body.is_object() ? QString::fromStdString(body.value("access_token", std::string())) : QString();
    }

    /// The payment log as it is once everything queued is written.
    QString paymentLog() const
    {
        LogWriter::instance().drain();
        QFile file(third_party_payment::paymentLogFilePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    /// The payment log's lines as "LEVEL source: message".
    QStringList paymentLogLines() const
    {
        static const QRegularExpression form(QStringLiteral(R"(^\[[^\]]+\] \[(\w+)\] \[Payment:(\w+)\] (.*)$)"),
                                             QRegularExpression::DotMatchesEverythingOption);
        QStringList out;
        for (const QString& line : paymentLog().split(QRegularExpression(QStringLiteral(R"(\n(?=\[))")), Qt::SkipEmptyParts)) {
            const auto m = form.match(line.trimmed());
            out.append(m.hasMatch() ? m.captured(1) + QLatin1Char(' ') + m.captured(2) + QStringLiteral(": ") + m.captured(3)
                                    : QStringLiteral("malformed: ") + line);
        }
        return out;
    }

    static nlohmann::ordered_json bodyOf(const fake::RecordedRequest& request)
    {
        return nlohmann::ordered_json::parse(request.body.toStdString(), nullptr, false);
    }

    /// Waits (in real time, bounded) until `server` has received `count` requests.
    static bool waitForRequests(const fake::FakeBackoffice& server, qsizetype count)
    {
        return QTest::qWaitFor([&] { return server.requests().size() >= count; }, 5000);
    }

    ManualClock clock{DateTime::local(2025, 3, 7, 13, 5, 9)};
    ScopedClock installedClock;
    fake::FakeBackoffice backend;
    QString token;
};

} // namespace zarv::test
