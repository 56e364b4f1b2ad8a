#pragma once

#include <QString>

#include <chrono>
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

/// The settings of the payment connectors ("payments" in deployment.json). A value the file
/// leaves out keeps the default written here: the ports that the local programs listen on
/// and the upper bounds of the requests that have no time-out of their own.
struct PaymentDeployment {
    /// The QR services' base address per environment of the payment package, by its name
    /// ("DEVELOPMENT", "TESTING", "PRODUCTION"), without a trailing slash.
    std::map<QString, QString> qrServiceAddresses;
    /// The "prc" header of the QR service requests; empty: the terminal's stored POS
    /// registration code.
    QString qrServicePrc;
    /// The upper bound of one QR service request.
    std::chrono::milliseconds qrServiceTimeout{std::chrono::seconds(60)};
    /// The terminal-link program on this machine.
    quint16 terminalLinkPort = 27028;
    /// The bound of its requests that have no time-out of their own (all but the sale).
    std::chrono::milliseconds terminalLinkTimeout{std::chrono::seconds(300)};
    /// The bound of its status query, which runs before every card sale and void.
    std::chrono::milliseconds terminalLinkStatusTimeout{std::chrono::seconds(10)};
    /// The IPPOS bridge on this machine.
    quint16 ipposPort = 8500;
    /// The bound of one IPPOS request: above the 540 s that the message gives the terminal.
    std::chrono::milliseconds ipposTimeout{std::chrono::seconds(600)};
    /// The id of the Android terminal application: the prefix of its channel methods.
    QString androidTerminalAppId;
    /// The bound of an Android bridge call that has no time-out of its own (all but the sale).
    std::chrono::milliseconds androidTimeout{std::chrono::seconds(300)};
};

/// The settings of a deployment, read from "deployment.json" in the asset folder: base
/// addresses per environment, the two OAuth2 client pairs, the support phone, the update
/// host, the web addresses, the promotion asset buckets and the payment connectors'
/// settings. Nothing of it is compiled in.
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
    /// Where the remote-support tool is downloaded: scheme and host, without a trailing slash.
    QString supportSite;
    QString backOfficeWeb;
    QString imageStore;
    QString stagingAssetBucket;
    QString productionAssetBucket;
    PaymentDeployment payments;
    /// The local order channel of the restaurant ("order_channel": "host", "port"); a loopback
    /// address only.
    QString orderChannelHost = QStringLiteral("127.0.0.1");
    quint16 orderChannelPort = 8000;
};

/// The OAuth2 client pair in force, read by the token grants and switched with the
/// environment. Starts with the deployment's main pair.
namespace Config {
OAuthClient currentClient();
void setCurrentClient(const OAuthClient& client);
} // namespace Config

} // namespace zarv
