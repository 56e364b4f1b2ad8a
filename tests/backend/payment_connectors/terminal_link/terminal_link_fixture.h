#pragma once

#include "backend/payment_connectors/terminal_link/qir_connect.h"
#include "backend/settings/deployment_settings.h"
#include "utilities/clock.h"

#include "fake_terminal_link.h"
#include "support/run_task.h"
#include "support/temp_app_dir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTest>

/// Texts in test output as text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace zarv::test {

using namespace std::chrono_literals;

/// The answer when the terminal-link program cannot be reached, and when the card terminal
/// does not answer in time.
inline const QString kLinkDown = QStringLiteral("Холболт амжилтгүй. Та QIR Link програм ажиллаж байгаа эсэхийг шалгана уу.");
inline const QString kDeviceTimeout =
    QStringLiteral("Карт уншигч төхөөрөмжтэй холбогдоход алдаа гарлаа\nТа төхөөрөмжийн холболтоо шалгана уу");

/// The fake terminal-link program on a free loopback port as the deployment's terminal-link
/// program, a manual clock at 2025-03-07 13:05:09, and the facade.
class TerminalLinkFixture : public ::testing::Test {
protected:
    using Json = qir_connect::Json;

    TerminalLinkFixture() : installedClock(clock)
    {
        const quint16 port = program.start();
        EXPECT_NE(port, 0);
        DeploymentSettings settings;
        settings.payments.terminalLinkPort = port;
        settings.payments.androidTerminalAppId = QStringLiteral("mn.zarv.terminal");
        DeploymentSettings::setCurrent(settings);
    }
    ~TerminalLinkFixture() override { DeploymentSettings::setCurrent(DeploymentSettings{}); }

    /// Points the client at a loopback port where nothing listens.
    static void programDown()
    {
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost);
        DeploymentSettings settings = DeploymentSettings::current();
        settings.payments.terminalLinkPort = closed.serverPort();
        closed.close();
        DeploymentSettings::setCurrent(settings);
    }

    /// Waits (in real time, bounded) until the program has received `count` requests.
    bool waitForRequests(qsizetype count) const
    {
        return QTest::qWaitFor([&] { return program.requests().size() >= count; }, 5000);
    }

    static Json bodyOf(const fake::RecordedRequest& request) { return fake::FakeTerminalLink::bodyOf(request); }

    TempAppDir appDir;
    ManualClock clock{DateTime::local(2025, 3, 7, 13, 5, 9)};
    ScopedClock installedClock;
    fake::FakeTerminalLink program;
    qir_connect::QirConnect link;
};

} // namespace zarv::test
