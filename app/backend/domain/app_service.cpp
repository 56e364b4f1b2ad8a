/*
 * Runs application-wide jobs as coroutines on one service object: filling the bank box, switching
 * the backend environment, collecting promotion image addresses and checking an update feed. The
 * environment that setApiType stores is read back through storedMode, which decides both the asset
 * bucket and the feed channel. A job that waits for the network or the store checks afterwards
 * that the service still exists before touching its members. The update path runs from the feed's
 * titles through a build comparison and a confirmation callback to the detached hand-over to the
 * updater.
 */
#include "backend/domain/app_service.h"

#include "backend/domain/domain_toasts.h"
#include "backend/network/api_service.h"
#include "backend/network/http_exchange.h"
#include "backend/network/image_cache.h"
#include "backend/services/auto_updater.h"
#include "backend/services/user_prompts.h"
#include "backend/settings/settings_keys.h"
#include "backend/settings/storage_settings.h"
#include "backend/storage/storage_service.h"
#include "foundation/log/log_service.h"
#include "foundation/notifiers/lifetime.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "foundation/store/hive_manager.h"
#include "utilities/app_version.h"

#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>
#include <QWidget>
#include <QXmlStreamReader>

#include <vector>

namespace zarv {

using namespace std::chrono_literals;

namespace {

constexpr auto kFeedTimeout = 10s;
constexpr auto kScheduledCheckInterval = std::chrono::seconds(3600);

/// A whole number as the feed and the package information write it: an optional sign and
/// decimal digits only.
std::optional<qint64> wholeNumber(const QString& text)
{
    // Checked before the conversion because toLongLong ignores surrounding blanks, so " 12" would
    // otherwise count as a number. Being static, the pattern is compiled once.
    static const QRegularExpression digits(QStringLiteral(R"(^[+-]?[0-9]+$)"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // Digits alone are not enough: "9223372036854775808" matches the pattern but exceeds qint64,
    // and is then no number.
    if (!ok)
        return std::nullopt;
    return value;
}

// Shared by the check and the updater set-up, so both read the same document for a given base.
QString feedAddressOf(const QString& base)
{
    return base + QStringLiteral("/windows/appcast.xml");
}

/// The banks of a bank-list reply that run card terminals ("has_pos" exactly true), read
/// whole before anything is stored.
Result<std::vector<std::pair<BoxKey, BankListModel>>, QString> posBanksOf(const nlohmann::ordered_json& ret)
{
    std::vector<std::pair<BoxKey, BankListModel>> banks;
    const auto list = ret.find("list");
    if (list == ret.end() || !list->is_array())
        return failure(QStringLiteral("the reply holds no bank list"));
    for (const auto& element : *list) {
        // Comparing JSON values keeps the test strict: a missing "has_pos" becomes null, and
        // neither 1 nor "true" equals true. Banks skipped here are never parsed, so a malformed
        // one among them does not spoil the list.
        if (!element.is_object() || element.value("has_pos", nlohmann::ordered_json()) != nlohmann::ordered_json(true))
            continue;
        // One unreadable terminal bank fails the whole reply. A partial list would leave the box
        // non-empty, and syncBankList would then never ask for the rest.
        auto bank = BankListModel::fromJson(element);
        if (!bank)
            return failure(QStringLiteral("a bank cannot be read: ") + bank.error().message);
        if (!bank->mbBankNo)
            return failure(QStringLiteral("a bank has no \"mb_bank_no\""));
        // The key is built before the bank is moved into the list, since it reads a field of that
        // bank.
        const BoxKey key(*bank->mbBankNo);
        banks.emplace_back(key, std::move(bank).value());
    }
    return banks;
}

} // namespace

QString AppService::updateQuestion()
{
    return QStringLiteral("Програмын шинэ хувилбар гарсан байна татах уу ?");
}

AppService::AppService(AppServiceParts parts, QObject* parent) : QObject(parent), m_parts(std::move(parts))
{
    m_parts.api = getIt.require<ApiService>(std::move(m_parts.api));
    m_parts.storage = getIt.require<StorageService>(std::move(m_parts.storage));
    // An image cache is optional in the locator, hence find and not require; the private one at
    // the end guarantees that fetchPromotionImages has a cache to load into.
    if (!m_parts.images)
        m_parts.images = getIt.find<ImageCache>();
    if (!m_parts.images)
        m_parts.images = std::make_shared<ImageCache>();
    if (!m_parts.updater)
        m_parts.updater = std::make_shared<FeedAutoUpdater>();
}

AppService::~AppService() = default;

AppService& AppService::init(QWidget* context)
{
    // Held as a QPointer, so it turns null by itself once the widget is destroyed;
    // checkApplicationUpdate tests it before asking.
    m_context = context;
    return *this;
}

std::shared_ptr<UserPrompts> AppService::prompts() const
{
    return getIt.require(m_parts.prompts);
}

DevelopmentMode AppService::storedMode() const
{
    // An environment that cannot be read counts as PRODUCTION, the same default that setApiType
    // uses for no mode.
    return getApiType().valueOr(DevelopmentMode::PRODUCTION);
}

// ---- Bank list -----------------------------------------------------------------------------

QCoro::Task<bool> AppService::syncBankList()
{
    const Alive alive(this);
    std::shared_ptr<Box<BankListModel>> box;
    if (m_parts.storage)
        box = m_parts.storage->bankListBox();
    if (!box || !box->isOpen()) {
        logError(QStringLiteral("❌ [AppService] The bank list box is not open"));
        co_return false;
    }
    // A filled box ends the job before any request. After a refused or unreadable reply the box is
    // still empty, so the next call downloads again.
    if (!box->isEmpty())
        co_return false;
    ZARV_ASSERT_OR(m_parts.api, co_return false);
    auto asking = m_parts.api->getBankLists();
    const GenericResponse reply = co_await asking;
    // The service may have been destroyed during the request; the frame must end here without
    // using its members.
    if (!alive)
        co_return {};
    if (!reply.success) {
        DomainToasts::error(reply.msg.value_or(Msg{}).body.value_or(QString()));
        co_return false;
    }
    auto banks = posBanksOf(reply.ret);
    if (!banks) {
        logError(QStringLiteral("❌ [AppService] Bank list not kept: ") + banks.error());
        co_return false;
    }
    // The box may have been closed while the request ran, so it is tested again before the write.
    if (box->isOpen()) {
        if (StoreStatus stored = box->putMany(std::move(banks).value()); !stored) {
            logError(QStringLiteral("❌ [AppService] Bank list not kept: ") + stored.error().message);
            co_return false;
        }
    }
    co_return true;
}

// ---- Environment ---------------------------------------------------------------------------

QCoro::Task<> AppService::setApiType(std::optional<DevelopmentMode> mode)
{
    const DevelopmentMode chosen = mode.value_or(DevelopmentMode::PRODUCTION);
    // Guards only the signal: the client switch below uses no member and happens even if the
    // service is gone after the write.
    QPointer<AppService> self(this);
    if (m_parts.storage) {
        auto storing = HiveManager::setKeyValue(m_parts.storage->appBox(), BoxKey(SettingsKey::apiType), Value(toString(chosen)));
        co_await storing;
    }
    // Follows the awaited write, so listeners of changed() find both the stored name and the
    // selected client pair already updated.
    Config::setCurrentClient(DeploymentSettings::current().clientFor(chosen));
    if (self)
        Q_EMIT changed();
}

// ---- Promotion images ----------------------------------------------------------------------

QCoro::Task<QStringList> AppService::fetchPromotionImages(QWidget* context)
{
    const Alive alive(this);
    const QPointer<QWidget> screen(context);
    // An own reference keeps the cache alive across the awaits below, even when the service is
    // destroyed meanwhile.
    const std::shared_ptr<ImageCache> images = m_parts.images;
    ZARV_ASSERT_OR(m_parts.api, co_return QStringList{});
    auto asking = m_parts.api->zarvContent();
    const GenericResponse reply = co_await asking;
    if (!alive)
        co_return {};
    const DeploymentSettings& deployment = DeploymentSettings::current();
    QString base = deployment.productionAssetBucket;
    // The environment is read after the reply, so a switch made during the request already decides
    // the bucket.
    if (storedMode() == DevelopmentMode::TESTING)
        base = deployment.stagingAssetBucket;
    if (!reply.success)
        co_return QStringList{};

    QStringList addresses;
    const auto list = reply.ret.find("list");
    if (list != reply.ret.end() && list->is_array()) {
        for (const auto& element : *list) {
            if (!element.is_object() || !element.contains("image_path"))
                continue;
            const auto& path = element["image_path"];
            if (!path.is_string()) {
                logError(QStringLiteral("❌ [AppService] A promotion's \"image_path\" is not a text; no promotion images"));
                // One wrong path drops the addresses collected so far as well; entries without the
                // key are merely passed over.
                co_return QStringList{};
            }
            addresses.append(base + QString::fromStdString(path.get<std::string>()));
        }
    }
    // Images load one after another. When the screen goes away the remaining loads are skipped,
    // yet the full address list is still returned.
    for (const QString& address : addresses) {
        if (!screen)
            continue;
        auto loading = images->precache(address);
        co_await loading;
        if (!alive)
            co_return {};
    }
    co_return addresses;
}

// ---- Update check --------------------------------------------------------------------------

QString AppService::updateBase(DevelopmentMode mode)
{
    QString channel = QString::fromLatin1(kPreviewChannel);
    // Every mode other than PRODUCTION, TESTING and DEVELOPMENT included, reads the preview
    // channel.
    if (mode == DevelopmentMode::PRODUCTION)
        channel = QString::fromLatin1(kProductionChannel);
    return DeploymentSettings::current().updateHost + QStringLiteral("/pos") + channel;
}

std::optional<qint64> AppService::latestBuildInFeed(const QByteArray& feed)
{
    QXmlStreamReader xml(feed);
    qint64 latest = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.qualifiedName() != QLatin1String("title"))
            continue;
        // Child elements are read as text because the default behaviour would raise a parse error
        // on them. Splitting yields at least one part even for an empty title, so first() and
        // last() have something to return.
        const QStringList parts = xml.readElementText(QXmlStreamReader::IncludeChildElements).split(QLatin1Char('.'));
        if (!wholeNumber(parts.first()))
            continue;
        latest = wholeNumber(parts.last()).value_or(0);
    }
    // A document that breaks off or is malformed gives nothing, even if a title was already read
    // from it.
    if (xml.hasError())
        return std::nullopt;
    return latest;
}

qint64 AppService::runningBuildNumber()
{
    return wholeNumber(AppVersion::running().buildNumber).value_or(0);
}

QCoro::Task<bool> AppService::checkApplicationUpdate()
{
    QPointer<AppService> self(this);
    // Fixed before the request and captured by the callback below, so the update comes from the
    // channel that was checked even if the environment changes meanwhile.
    const QString base = updateBase(storedMode());
    const QString feed = feedAddressOf(base);
    QNetworkRequest request{QUrl(feed)};
    auto fetching = sendExchange(m_feedClient, QByteArrayLiteral("GET"), request, std::nullopt, kFeedTimeout,
                                 ReplyLimit::standard);
    const HttpExchange answer = co_await fetching;
    if (!self)
        co_return false;
    // No status means that no HTTP answer arrived at all; an answer other than 200 ends the check
    // silently.
    if (!answer.status) {
        logError(QStringLiteral("[AppService] Update check request failed (") + feed + QStringLiteral("): ") + answer.errorText);
        co_return false;
    }
    if (*answer.status != 200)
        co_return false;
    const std::optional<qint64> latest = latestBuildInFeed(answer.body);
    if (!latest)
        co_return false;
    // With build 57 running, a feed naming 57 starts nothing and 58 goes on to the question. A
    // feed without a counting title gives 0, which is never above an unknown running build, also
    // 0.
    if (runningBuildNumber() >= *latest)
        co_return false;

    // The update replaces the running program: it starts only once the cashier agreed.
    const std::shared_ptr<UserPrompts> userPrompts = prompts();
    if (!m_context || !userPrompts) {
        logWarning(QStringLiteral("[AppService] A newer build is out, but the update question cannot be asked (")
                   + (m_context ? QStringLiteral("no prompts") : QStringLiteral("no window")) + QStringLiteral("); no update"));
        co_return true;
    }
    // The answer is not awaited: the start goes on while the question is shown.
    userPrompts->askConfirmation(updateQuestion(), [self, base] {
        if (self)
            self->startWindowsAutoUpdate(base);
    });
    co_return true;
}

void AppService::startWindowsAutoUpdate(QString base)
{
    // The confirmation callback cannot await, so the coroutine runs detached, with a label to
    // identify it.
    startDetached(runWindowsAutoUpdate(std::move(base)), QStringLiteral("[AppService] the update"));
}

QCoro::Task<> AppService::runWindowsAutoUpdate(QString base)
{
    const Alive alive(this);
    const std::shared_ptr<AutoUpdater> updater = m_parts.updater;
    // The address must be set first, because the check that follows and the hourly ones work on
    // it. The local reference keeps the updater alive through all three steps.
    auto setting = updater->setFeedURL(feedAddressOf(base));
    co_await setting;
    if (!alive)
        co_return;
    auto checking = updater->checkForUpdates(false);
    co_await checking;
    if (!alive)
        co_return;
    auto scheduling = updater->setScheduledCheckInterval(kScheduledCheckInterval);
    co_await scheduling;
}

} // namespace zarv
