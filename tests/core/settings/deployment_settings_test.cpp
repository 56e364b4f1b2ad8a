/*
 * Checks how the deployment settings are loaded, from the shipped file and from broken ones
 * written to a temporary directory, and how modes map to names and client pairs. A failed load
 * gives an empty result and puts its reason into the string passed by pointer. The last test
 * changes the static current client, which outlives it.
 */
#include "core/settings/deployment_settings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace zarv;

namespace {

// Each call overwrites the same file. `f` is closed when the function returns, so the text is
// fully written before the caller loads it.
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
    QString error;
    const auto settings = DeploymentSettings::load(QStringLiteral(ZARV_SOURCE_ASSET_DIR "/deployment.json"), &error);
    ASSERT_TRUE(settings) << error.toStdString();
    for (auto mode : {DevelopmentMode::TESTING, DevelopmentMode::DEVELOPMENT, DevelopmentMode::STAGING,
                      DevelopmentMode::PRODUCTION}) {
        EXPECT_TRUE(settings->addresses(mode).backend.startsWith(QStringLiteral("http://127.0.0.1:")));
        EXPECT_FALSE(settings->addresses(mode).backend.endsWith(QLatin1Char('/')));
    }
    // Only the lengths are compared, so another value of the same length would pass too.
    EXPECT_EQ(settings->mainClient.clientId.size(), 40);
    EXPECT_EQ(settings->mainClient.clientSecret.size(), 128);
    EXPECT_EQ(settings->developmentClient.clientId.size(), 21);
    EXPECT_EQ(settings->developmentClient.clientSecret.size(), 36);
    // DEVELOPMENT gets its own pair and STAGING the main one; the other two modes are not checked
    // here.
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
    // In the second case STAGING and PRODUCTION are absent too, but the reason must name
    // DEVELOPMENT.
    const Case cases[] = {
        {"not JSON", "{", "is not a JSON object"},
        {"an environment missing", R"({"environments":{"TESTING":{"backend":"http://a"}}})", "has no environment DEVELOPMENT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(DeploymentSettings::load(writeFile(dir, c.text), &error));
        // A partial match, so the message may say more than the reason.
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
    }
    QString error;
    EXPECT_FALSE(DeploymentSettings::load(dir.filePath(QStringLiteral("absent.json")), &error));
}

TEST(DeploymentSettings, ModeNamesRoundTripAndTheCurrentPairStartsAsTheMainOne)
{
    EXPECT_EQ(developmentModeFromString(QStringLiteral("STAGING")), DevelopmentMode::STAGING);
    // Names are case-sensitive, and an unknown one gives no mode instead of a default.
    EXPECT_EQ(developmentModeFromString(QStringLiteral("staging")), std::nullopt);
    EXPECT_EQ(toString(DevelopmentMode::PRODUCTION), QStringLiteral("PRODUCTION"));

    DeploymentSettings settings;
    settings.mainClient = {QStringLiteral("main-id"), QStringLiteral("main-secret")};
    // Makes the main pair the current one; `setCurrentClient` can still replace it afterwards.
    DeploymentSettings::setCurrent(settings);
    EXPECT_EQ(Config::currentClient().clientId, QStringLiteral("main-id"));
    Config::setCurrentClient({QStringLiteral("dev"), QStringLiteral("s")});
    EXPECT_EQ(Config::currentClient().clientId, QStringLiteral("dev"));
}
