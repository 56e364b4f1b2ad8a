/*
 * Turns each network report into a stored choice of address for the HTTP client. init() connects
 * the reports, and onListen() runs as a detached task for each, pings when the first kind is
 * mobile, and writes the choice to the config box. Handlers can overlap while they wait, so each
 * takes a number from m_latestReport and writes only while that number is the newest.
 */
#include "backend/services/connectivity_service.h"

#include "backend/network/api_service.h"
#include "backend/network/api_target.h"
#include "backend/settings/settings_keys.h"
#include "backend/settings/storage_settings.h"
#include "backend/storage/storage_service.h"
#include "foundation/notifiers/lifetime.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "foundation/store/hive_manager.h"

namespace zarv {

namespace {

/// The target a mobile network gets from its two pings.
QString mobileTarget(bool ordinaryAnswered, bool tunnelAnswered)
{
    if (!ordinaryAnswered && tunnelAnswered)
        return toString(ApiTarget::tunnel);
    return toString(ApiTarget::zarvApi);
}

} // namespace

ConnectivityService::ConnectivityService(std::shared_ptr<StorageService> storage, NetworkReports* reports)
    : m_storage(getIt.require<StorageService>(std::move(storage)))
    , m_reports(reports ? reports : &NetworkReports::instance())
{
}

ConnectivityService::~ConnectivityService() = default;

void ConnectivityService::init()
{
    if (m_subscribed || !m_reports)
        return;
    m_subscribed = true;
    connect(m_reports, &NetworkReports::changed, this, [this](const QList<ConnectionKind>& kinds) {
        startDetached(onListen(kinds), QStringLiteral("[Connectivity] handling a network report"));
    });
}

QCoro::Task<> ConnectivityService::onListen(QList<ConnectionKind> kinds)
{
    const Alive alive(this);
    // If report 2 arrives while report 1 waits for a ping, the counter moves to 2, and the first
    // handler then finds 1 unequal to 2 and skips the write.
    const quint64 report = ++m_latestReport;
    // An empty report counts as no connection; like other kinds that are not mobile, it leads to
    // the ordinary address without a ping.
    const ConnectionKind first = kinds.isEmpty() ? ConnectionKind::none : kinds.first();
    m_lastResult = first;
    const std::shared_ptr<ApiService> api = getIt.find<ApiService>();
    if (m_storage)
        (void)getApiType(*m_storage); // stores "PRODUCTION" when no environment is stored yet

    QString target = toString(ApiTarget::zarvApi);
    if (first == ConnectionKind::mobile && api) {
        const bool ordinary = co_await api->ping();
        if (!alive)
            co_return;
        bool tunnel = false;
        // The tunnel is tried only after the ordinary address failed, since an ordinary answer
        // settles the choice alone.
        if (!ordinary)
            tunnel = co_await api->tunnelPing();
        if (!alive)
            co_return;
        target = mobileTarget(ordinary, tunnel);
    }

    // A report that arrived while this one waited for its pings decides instead.
    if (isLatest(report)) {
        std::shared_ptr<SettingsBox> config;
        if (m_storage)
            config = m_storage->configBox();
        const BoxKey key(SettingsKey::apiTarget);
        const Value value(target);
        QCoro::Task<> storing = HiveManager::setKeyValue(config, key, value);
        co_await storing;
        if (!alive)
            co_return;
    }
    Q_EMIT reportHandled();
}

} // namespace zarv
