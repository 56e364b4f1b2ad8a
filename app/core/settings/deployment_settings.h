#pragma once

#include <QString>

#include <map>
#include <optional>

namespace zarv {

/// The backend environments, in their stored order ("app" box key "api_type").
enum class DevelopmentMode { TESTING, DEVELOPMENT, STAGING, PRODUCTION };
QString toString(DevelopmentMode mode);
std::optional<DevelopmentMode> developmentModeFromString(const QString& name);

/// An OAuth2 client pair sent with the token grants.
struct OAuthClient {
    QString clientId;
    QString clientSecret;
    bool operator==(const OAuthClient&) const = default;
};

/// Where one environment's backend lives: scheme and host (and port) without a trailing slash.
struct EnvironmentAddresses {
    QString backend;
    QString tunnel;
};

/// The settings of a deployment, read from "deployment.json" in the asset folder: base
/// addresses per environment, the two OAuth2 client pairs, the support phone, the update
/// host, the web addresses and the promotion asset buckets. Nothing of it is compiled in.
class DeploymentSettings {
public:
    /// Reads `path`; on any failure the error text says what is wrong and nothing is kept.
    static std::optional<DeploymentSettings> load(const QString& path, QString* error = nullptr);
    /// The settings of the asset folder's deployment.json, loaded once. When the file is
    /// missing or unreadable every address is empty, so requests fail clearly instead of
    /// going somewhere unintended.
    static const DeploymentSettings& current();
    /// Replaces the process's settings (tests, and the demo pointing at its back-office).
    static void setCurrent(const DeploymentSettings& settings);

    EnvironmentAddresses addresses(DevelopmentMode mode) const;
    /// The development pair in DEVELOPMENT, the main pair otherwise.
    OAuthClient clientFor(DevelopmentMode mode) const;

    std::map<DevelopmentMode, EnvironmentAddresses> environments;
    OAuthClient mainClient;
    OAuthClient developmentClient;
    QString supportPhone;
    QString updateHost;
    QString productSite;
    QString backOfficeWeb;
    QString imageStore;
    QString stagingAssetBucket;
    QString productionAssetBucket;
};

/// The OAuth2 client pair in force, read by the token grants and switched with the
/// environment. Starts with the deployment's main pair.
namespace Config {
OAuthClient currentClient();
void setCurrentClient(const OAuthClient& client);
} // namespace Config

} // namespace zarv
