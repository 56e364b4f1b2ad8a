/*
 * Loads deployment settings from the shipped JSON file and from small files written to a temporary
 * directory, and checks what is accepted, refused or filled in with a default. A refused file
 * gives an empty result and puts the reason into the `error` argument, which the tests also print
 * when a load fails unexpectedly. The last test covers the mode names and the current client pair,
 * which is held in static state behind Config rather than in a settings object.
 */
#include "backend/settings/deployment_settings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace zarv;

namespace {

// The name is fixed and WriteOnly truncates, so a further call replaces the previous text and a
// test holds one such file at a time. QFile closes on return, so the text is on disk before the
// caller loads it. The file lives as long as `dir`.
QString writeFile(const QTemporaryDir& dir, const QByteArray& text)
{
    const QString path = dir.filePath(QStringLiteral("deployment.json"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}

} // namespace

TEST(DeploymentSettings, TheShippedFileNamesEveryEnvironmentAndBothClientPairs)
{
    // The macro has to expand to a string literal, since it is joined to the file name at compile
    // time.
    QString error;
    const auto settings = DeploymentSettings::load(QStringLiteral(ZARV_SOURCE_ASSET_DIR "/deployment.json"), &error);
    ASSERT_TRUE(settings) << error.toStdString();
    for (auto mode : {DevelopmentMode::TESTING, DevelopmentMode::DEVELOPMENT, DevelopmentMode::STAGING,
                      DevelopmentMode::PRODUCTION}) {
        EXPECT_TRUE(settings->addresses(mode).backend.startsWith(QStringLiteral("http://127.0.0.1:")));
        EXPECT_FALSE(settings->addresses(mode).backend.endsWith(QLatin1Char('/')));
    }
    // The four lengths differ, so swapping the two pairs, or an id with its secret, fails here
    // without the values being spelled out.
    EXPECT_EQ(settings->mainClient.clientId.size(), 40);
    EXPECT_EQ(settings->mainClient.clientSecret.size(), 128);
    EXPECT_EQ(settings->developmentClient.clientId.size(), 21);
    EXPECT_EQ(settings->developmentClient.clientSecret.size(), 36);
    EXPECT_EQ(settings->clientFor(DevelopmentMode::DEVELOPMENT), settings->developmentClient);
    EXPECT_EQ(settings->clientFor(DevelopmentMode::STAGING), settings->mainClient);
    EXPECT_FALSE(settings->supportPhone.isEmpty());
}

TEST(DeploymentSettings, BrokenFilesAreRefusedWithAReason)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray text;
        const char* reason;
    };
    // The first text fails as JSON. The second parses but holds just TESTING, and DEVELOPMENT is
    // the environment reported as absent. Reasons are matched as a part of the message, so the
    // wording around them may change.
    const Case cases[] = {
        {"not JSON", "{", "is not a JSON object"},
        {"an environment missing", R"({"environments":{"TESTING":{"backend":"http://a"}}})", "has no environment DEVELOPMENT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(DeploymentSettings::load(writeFile(dir, c.text), &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
    }
    QString error;
    // A file that does not exist is refused like a broken one; its reason is left open.
    EXPECT_FALSE(DeploymentSettings::load(dir.filePath(QStringLiteral("absent.json")), &error));
}

TEST(DeploymentSettings, PaymentConnectorSettingsAndTheirDefaults)
{
    QString error;
    const auto shipped = DeploymentSettings::load(QStringLiteral(ZARV_SOURCE_ASSET_DIR "/deployment.json"), &error);
    ASSERT_TRUE(shipped) << error.toStdString();
    const PaymentDeployment& payments = shipped->payments;
    for (const char* mode : {"DEVELOPMENT", "TESTING", "PRODUCTION"})
        EXPECT_TRUE(payments.qrServiceAddresses.at(QLatin1String(mode)).startsWith(QStringLiteral("http://127.0.0.1:")));
    EXPECT_TRUE(payments.qrServicePrc.isEmpty()) << "the terminal's own code unless a deployment names one";
    EXPECT_EQ(payments.terminalLinkPort, 27028);
    EXPECT_EQ(payments.ipposPort, 8500);
    EXPECT_EQ(payments.qrServiceTimeout, std::chrono::seconds(60));
    EXPECT_GT(payments.ipposTimeout, std::chrono::seconds(540));
    EXPECT_FALSE(payments.androidTerminalAppId.isEmpty());

    QTemporaryDir dir;
    // The smallest content that loads: all four environments, with no client pairs and no payments
    // section. Even "a" passes as a backend, so load() does not demand a full URL. The outer
    // braces are left to the caller, so that a payments member can be appended after it.
    const QByteArray environments = R"("environments":{"TESTING":{"backend":"a"},"DEVELOPMENT":{"backend":"a"},)"
                                    R"("STAGING":{"backend":"a"},"PRODUCTION":{"backend":"a"}})";
    const auto bare = DeploymentSettings::load(writeFile(dir, "{" + environments + "}"), &error);
    ASSERT_TRUE(bare) << error.toStdString();
    EXPECT_EQ(bare->payments.terminalLinkPort, 27028) << "left out: the default";
    EXPECT_EQ(bare->payments.terminalLinkTimeout, std::chrono::seconds(300));
    // Leaving a key out gives the default, but a present key with a bad value refuses the whole
    // file. The three cases are a port of 0, a port given as text and a negative timeout; the
    // first one loads {"environments":{...},"payments":{"ippos_port":0}}. The message must carry
    // the "payments." prefix so that the reader can find the key.
    for (const QByteArray& wrong : {QByteArray(R"("ippos_port":0)"), QByteArray(R"("terminal_link_port":"27028")"),
                                    QByteArray(R"("ippos_timeout_seconds":-1)")}) {
        EXPECT_FALSE(DeploymentSettings::load(writeFile(dir, "{" + environments + R"(,"payments":{)" + wrong + "}}"), &error))
            << wrong.constData();
        EXPECT_TRUE(error.contains(QStringLiteral("payments."))) << error.toStdString();
    }
}

TEST(DeploymentSettings, ModeNamesRoundTripAndTheCurrentPairStartsAsTheMainOne)
{
    // Names match by exact case: "staging" gives nullopt, not a default mode.
    EXPECT_EQ(developmentModeFromString(QStringLiteral("STAGING")), DevelopmentMode::STAGING);
    EXPECT_EQ(developmentModeFromString(QStringLiteral("staging")), std::nullopt);
    EXPECT_EQ(toString(DevelopmentMode::PRODUCTION), QStringLiteral("PRODUCTION"));

    // setCurrent() makes the main pair current, and a later setCurrentClient() replaces it.
    // Calling them the other way round would not show the replacement.
    DeploymentSettings settings;
    settings.mainClient = {QStringLiteral("main-id"), QStringLiteral("main-secret")};
    DeploymentSettings::setCurrent(settings);
    EXPECT_EQ(Config::currentClient().clientId, QStringLiteral("main-id"));
    Config::setCurrentClient({QStringLiteral("dev"), QStringLiteral("s")});
    EXPECT_EQ(Config::currentClient().clientId, QStringLiteral("dev"));
}
