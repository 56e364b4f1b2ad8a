/*
 * Reads the deployment file into one settings object and keeps it for the process, together with
 * the OAuth pair in use. load() either fills a whole object or gives a reason; current() calls it
 * on first use and keeps the result, and setCurrent() puts another object in its place. The pair
 * starts as the main client of the current settings and can be overridden through Config, but
 * replacing the settings drops it.
 */
#include "backend/settings/deployment_settings.h"

#include "foundation/log/log_service.h"
#include "utilities/app_paths.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace zarv {

namespace {

// load() demands an environment for each mode listed here, and developmentModeFromString() finds
// no others, so a new mode must be added here as well as in toString().
const DevelopmentMode kModes[] = {DevelopmentMode::TESTING, DevelopmentMode::DEVELOPMENT, DevelopmentMode::STAGING,
                                  DevelopmentMode::PRODUCTION};

// Null until the first use. As a function static it is built when first asked for, so it does not
// depend on the order in which other statics are initialised.
std::unique_ptr<DeploymentSettings>& currentSettings()
{
    static std::unique_ptr<DeploymentSettings> settings;
    return settings;
}

// Empty means that no pair has been chosen yet, which makes currentClient() take the main client.
std::optional<OAuthClient>& currentPair()
{
    static std::optional<OAuthClient> pair;
    return pair;
}

// Removes all slashes at the end, so "host//" becomes "host" and a path that starts with a slash
// can be appended without doubling it.
QString withoutTrailingSlash(QString address)
{
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}

// An absent object or member yields empty strings, not an error.
OAuthClient readClient(const QJsonObject& object)
{
    return OAuthClient{object.value(QStringLiteral("client_id")).toString(),
                       object.value(QStringLiteral("client_secret")).toString()};
}

/// Reads the "payments" object into `out`; the reason when a value is of the wrong kind.
std::optional<QString> readPayments(const QJsonObject& object, PaymentDeployment& out)
{
    const QJsonObject addresses = object.value(QStringLiteral("qr_services")).toObject();
    // Assigned key by key, so entries that `out` already holds stay unless the file names them.
    for (auto it = addresses.begin(); it != addresses.end(); ++it)
        out.qrServiceAddresses[it.key()] = withoutTrailingSlash(it.value().toString());
    out.qrServicePrc = object.value(QStringLiteral("qr_service_prc")).toString();
    out.androidTerminalAppId = object.value(QStringLiteral("android_terminal_app_id")).toString();

    // An absent key keeps the value already in `out`; a present one must be a whole number from 1
    // to 65535. The cast drops the fraction, so 8080.5 becomes 8080, differs and is refused. The
    // range is tested first, which keeps numbers too large for the cast away from it.
    const auto port = [&object](const char* key, quint16& value) -> std::optional<QString> {
        const QJsonValue given = object.value(QLatin1String(key));
        if (given.isUndefined())
            return std::nullopt;
        const double number = given.toDouble(-1);
        if (!given.isDouble() || number < 1 || number > 65535 || number != double(qint64(number)))
            return QStringLiteral("payments.%1 is not a port number").arg(QLatin1String(key));
        value = quint16(number);
        return std::nullopt;
    };
    // Fractions are allowed: 2.5 in the file becomes 2500 ms. A present value must be above 0 and
    // at most 86400, which is one day.
    const auto seconds = [&object](const char* key, std::chrono::milliseconds& value) -> std::optional<QString> {
        const QJsonValue given = object.value(QLatin1String(key));
        if (given.isUndefined())
            return std::nullopt;
        if (!given.isDouble() || !(given.toDouble() > 0) || given.toDouble() > 86400)
            return QStringLiteral("payments.%1 is not a number of seconds").arg(QLatin1String(key));
        value = std::chrono::milliseconds(qint64(given.toDouble() * 1000));
        return std::nullopt;
    };
    // The list runs all the readers before the loop looks at a result, so good values are stored
    // even when another is refused. The first reason in this order is returned, and load() then
    // gives up the whole object, so half-read payments do not get out.
    for (const std::optional<QString>& wrong :
         {port("terminal_link_port", out.terminalLinkPort), port("ippos_port", out.ipposPort),
          seconds("qr_service_timeout_seconds", out.qrServiceTimeout),
          seconds("terminal_link_timeout_seconds", out.terminalLinkTimeout),
          seconds("terminal_link_status_timeout_seconds", out.terminalLinkStatusTimeout),
          seconds("ippos_timeout_seconds", out.ipposTimeout), seconds("android_timeout_seconds", out.androidTimeout)})
        if (wrong)
            return wrong;
    return std::nullopt;
}

} // namespace

QString toString(DevelopmentMode mode)
{
    switch (mode) {
    case DevelopmentMode::TESTING: return QStringLiteral("TESTING");
    case DevelopmentMode::DEVELOPMENT: return QStringLiteral("DEVELOPMENT");
    case DevelopmentMode::STAGING: return QStringLiteral("STAGING");
    case DevelopmentMode::PRODUCTION: return QStringLiteral("PRODUCTION");
    }
    return QString();
}

// Searches by way of toString(), so both directions share one spelling; case matters.
std::optional<DevelopmentMode> developmentModeFromString(const QString& name)
{
    for (DevelopmentMode mode : kModes)
        if (toString(mode) == name)
            return mode;
    return std::nullopt;
}

std::optional<DeploymentSettings> DeploymentSettings::load(const QString& path, QString* error)
{
    // Lets each check below record its reason and leave in one statement; a null `error` means
    // that the caller does not want the reason.
    auto fail = [error](const QString& why) -> std::optional<DeploymentSettings> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot open %1").arg(path));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // One test covers both text that does not parse and valid JSON whose top level is something
    // else, such as an array.
    if (!document.isObject())
        return fail(QStringLiteral("%1 is not a JSON object: %2").arg(path, parseError.errorString()));
    const QJsonObject root = document.object();

    DeploymentSettings settings;
    const QJsonObject environments = root.value(QStringLiteral("environments")).toObject();
    for (DevelopmentMode mode : kModes) {
        const QJsonObject env = environments.value(toString(mode)).toObject();
        // A mode that is absent, not an object or an empty object arrives here as an empty object,
        // so all the modes must be filled in even if only one is used.
        if (env.isEmpty())
            return fail(QStringLiteral("%1 has no environment %2").arg(path, toString(mode)));
        settings.environments[mode] = EnvironmentAddresses{
            withoutTrailingSlash(env.value(QStringLiteral("backend")).toString()),
            withoutTrailingSlash(env.value(QStringLiteral("tunnel")).toString())};
    }
    const QJsonObject clients = root.value(QStringLiteral("oauth_clients")).toObject();
    settings.mainClient = readClient(clients.value(QStringLiteral("main")).toObject());
    settings.developmentClient = readClient(clients.value(QStringLiteral("development")).toObject());
    settings.supportPhone = root.value(QStringLiteral("support_phone")).toString();
    settings.updateHost = withoutTrailingSlash(root.value(QStringLiteral("update_host")).toString());
    settings.productSite = root.value(QStringLiteral("product_site")).toString();
    settings.supportSite = withoutTrailingSlash(root.value(QStringLiteral("support_site")).toString());
    settings.backOfficeWeb = root.value(QStringLiteral("back_office_web")).toString();
    settings.imageStore = withoutTrailingSlash(root.value(QStringLiteral("image_store")).toString());
    const QJsonObject buckets = root.value(QStringLiteral("asset_buckets")).toObject();
    settings.stagingAssetBucket = withoutTrailingSlash(buckets.value(QStringLiteral("staging")).toString());
    settings.productionAssetBucket = withoutTrailingSlash(buckets.value(QStringLiteral("production")).toString());
    // A missing "payments" object reads as an empty one, in which nothing is refused; only a value
    // that is present and wrong fails the load.
    if (const std::optional<QString> wrong = readPayments(root.value(QStringLiteral("payments")).toObject(), settings.payments))
        return fail(QStringLiteral("%1: %2").arg(path, *wrong));
    const QJsonObject orderChannel = root.value(QStringLiteral("order_channel")).toObject();
    // A blank or absent host leaves the default in place.
    if (const QString host = orderChannel.value(QStringLiteral("host")).toString(); !host.isEmpty())
        settings.orderChannelHost = host;
    // Follows the rule of the payment ports: an absent port keeps the default, while null, text or
    // a fraction fails the load.
    if (const QJsonValue port = orderChannel.value(QStringLiteral("port")); !port.isUndefined()) {
        const double number = port.toDouble(-1);
        if (!port.isDouble() || number < 1 || number > 65535 || number != double(qint64(number)))
            return fail(QStringLiteral("%1: order_channel.port is not a port number").arg(path));
        settings.orderChannelPort = quint16(number);
    }
    return settings;
}

const DeploymentSettings& DeploymentSettings::current()
{
    auto& settings = currentSettings();
    if (!settings) {
        QString error;
        auto loaded = load(AppPaths::assetDir() + QStringLiteral("/deployment.json"), &error);
        if (!loaded)
            logError(QStringLiteral("[Deployment] ❗ No deployment settings: ") + error);
        // After a failed load the default settings are kept as the current ones, so the error is
        // logged once and later calls do not read the file again.
        settings = std::make_unique<DeploymentSettings>(loaded.value_or(DeploymentSettings{}));
    }
    return *settings;
}

void DeploymentSettings::setCurrent(const DeploymentSettings& settings)
{
    // Destroys the previous object, so a reference obtained from current() must not be used after
    // this call.
    currentSettings() = std::make_unique<DeploymentSettings>(settings);
    // The pair may stem from the old settings. One chosen with setCurrentClient() is dropped too,
    // so it has to be set after this call, not before.
    currentPair().reset();
}

EnvironmentAddresses DeploymentSettings::addresses(DevelopmentMode mode) const
{
    // A mode without an entry gives a default-built pair of addresses, and the lookup adds nothing
    // to the map.
    auto it = environments.find(mode);
    return it == environments.end() ? EnvironmentAddresses{} : it->second;
}

OAuthClient DeploymentSettings::clientFor(DevelopmentMode mode) const
{
    // TESTING and STAGING share the main client with PRODUCTION.
    return mode == DevelopmentMode::DEVELOPMENT ? developmentClient : mainClient;
}

namespace Config {

OAuthClient currentClient()
{
    auto& pair = currentPair();
    // The main client is copied on the first call and kept, so later calls return the same pair
    // until it is set or the settings are replaced.
    if (!pair)
        pair = DeploymentSettings::current().mainClient;
    return *pair;
}

void setCurrentClient(const OAuthClient& client)
{
    currentPair() = client;
}

} // namespace Config

} // namespace zarv
