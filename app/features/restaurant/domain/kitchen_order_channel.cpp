/*
 * Sends kitchen orders as JSON frames over a loopback web socket and keeps the ones the socket did
 * not take in the config box. A new order joins the end of m_pending, and flush writes that list
 * from the front, both right after an order and whenever the socket reports connected. Openers are
 * counted, so the connection is dropped when the last one closes. Kept frames can also hold the
 * channel open themselves: deliverKept takes an opener's place and flush gives it back once the
 * list is empty.
 */
#include "features/restaurant/domain/kitchen_order_channel.h"

#include "backend/network/web_socket_service.h"
#include "backend/settings/deployment_settings.h"
#include "backend/settings/settings_keys.h"
#include "backend/storage/storage_service.h"
#include "foundation/log/log_service.h"
#include "foundation/notifiers/lifetime.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "foundation/store/hive_manager.h"
#include "kit/overlay/toast_service.h"
#include "utilities/clock.h"

#include <QHostAddress>

namespace zarv::restaurant {

QString KitchenOrderChannel::keptMessage()
{
    return QStringLiteral("Гал тогоотой холболт алга: захиалга холболт сэргэхэд илгээгдэнэ.");
}

KitchenOrderChannel::KitchenOrderChannel(std::shared_ptr<WebSocketService> socket, std::shared_ptr<StorageService> storage,
                                         QObject* parent)
    : QObject(parent), m_socket(std::move(socket)), m_storage(std::move(storage))
{
    if (!m_socket)
        m_socket = getIt.find<WebSocketService>();
    if (!m_socket)
        m_socket = std::make_shared<WebSocketService>();
    // The socket may be shared and outlive the channel; `this` as context ends the connection when
    // the channel is destroyed.
    connect(m_socket.get(), &WebSocketService::stateChanged, this, [this](WsConnectionState state) {
        if (state == WsConnectionState::connected)
            flush();
    });
}

KitchenOrderChannel::~KitchenOrderChannel() = default;

std::shared_ptr<KitchenOrderChannel> KitchenOrderChannel::shared()
{
    if (auto channel = getIt.find<KitchenOrderChannel>())
        return channel;
    auto channel = std::make_shared<KitchenOrderChannel>();
    // Registered so that later callers get the same pending list and opener count.
    getIt.registerSingleton<KitchenOrderChannel>(channel);
    return channel;
}

std::optional<QUrl> KitchenOrderChannel::addressFor(const QString& host, quint16 port, const QString& branchCode)
{
    if (branchCode.isEmpty())
        return std::nullopt;
    const QHostAddress address(host);
    // QHostAddress parses literal addresses and resolves no names, so "localhost" has to be
    // matched as text.
    if (host != QLatin1String("localhost") && !(!address.isNull() && address.isLoopback()))
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("ws"));
    url.setHost(host);
    url.setPort(port);
    // The code is already percent-encoded, and TolerantMode keeps it so: branch "A/1" gives
    // "/ws/pos/A%2F1/orders/". The default decoded mode would encode the percent sign again.
    url.setPath(QStringLiteral("/ws/pos/") + QString::fromLatin1(QUrl::toPercentEncoding(branchCode)) +
                    QStringLiteral("/orders/"),
                QUrl::TolerantMode);
    return url;
}

QCoro::Task<> KitchenOrderChannel::open()
{
    // Counted before any early return, so each open needs its own close even when no connection
    // was attempted.
    ++m_openers;
    loadKept();
    const std::shared_ptr<StorageService> storage = getIt.require(m_storage);
    QString branch;
    if (storage)
        if (const std::optional<Value> stored = HiveManager::getKeyValue(storage->configBox(), BoxKey(QString(SettingsKey::brcCode))))
            branch = stored->toText();
    const DeploymentSettings& deployment = DeploymentSettings::current();
    const std::optional<QUrl> url = addressFor(deployment.orderChannelHost, deployment.orderChannelPort, branch);
    if (!url) {
        // addressFor also refuses an empty branch code; the warning is meant for the host alone.
        if (!branch.isEmpty())
            logWarning(QStringLiteral("[OrderChannel] the order channel's host is not a loopback address"));
        co_return;
    }
    co_await m_socket->connectToUrl(*url);
}

QCoro::Task<> KitchenOrderChannel::close()
{
    // Two ordering screens may stand at once (the tab and a table's page): the channel stays
    // up until the last of them is gone, so that kept frames still find it.
    if (m_openers > 0)
        --m_openers;
    if (m_openers == 0)
        co_await m_socket->disconnect();
}

QCoro::Task<> KitchenOrderChannel::deliverKept()
{
    const Alive alive(this);
    // While a delivery is under way its opener is already counted; a second one would never be
    // given back, as flush closes once.
    if (m_delivering || pending().isEmpty())
        co_return;
    m_delivering = true;
    logInfo(QStringLiteral("[OrderChannel] %1 kept order frames wait for the channel").arg(m_pending.size()));
    co_await open();
    // The channel may be destroyed while open is suspended, so no member is touched before this
    // check.
    if (!alive)
        co_return;
    flush();
}

const QList<nlohmann::ordered_json>& KitchenOrderChannel::pending()
{
    // The returned reference is to the live list, which later sends and flushes change.
    loadKept();
    return m_pending;
}

void KitchenOrderChannel::sendOrder(const nlohmann::ordered_json& data)
{
    // Loaded before the new frame is appended and counted, so earlier frames stand ahead of it and
    // are part of `waiting`.
    loadKept();
    nlohmann::ordered_json frame = nlohmann::ordered_json::object();
    frame["type"] = "order_send";
    frame["data"] = data;
    frame["timestamp"] = Clock::instance().now().toIso8601().toStdString();
    // Frames kept earlier go first; whatever the channel does not take now is kept.
    m_pending.append(frame);
    const qsizetype waiting = m_pending.size();
    flush();
    if (m_pending.isEmpty())
        return;
    // An unchanged size means flush wrote nothing and so stored nothing. With 3 waiting, 2 sent
    // leaves 1, which flush has stored already; 0 sent leaves 3, and the new frame still has to be
    // stored here.
    if (m_pending.size() == waiting && !storeKept())
        logError(QStringLiteral("[OrderChannel] a kept order frame is held in memory only"));
    logWarning(QStringLiteral("[OrderChannel] an order frame is kept until the channel connects (%1 waiting)")
                   .arg(m_pending.size()));
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showWarningToastMessage(keptMessage());
}

void KitchenOrderChannel::flush()
{
    loadKept();
    qsizetype written = 0;
    while (written < m_pending.size() && m_socket->state() == WsConnectionState::connected) {
        // Stops at the first frame refused, so no later order overtakes it.
        if (!m_socket->send(m_pending.at(written)))
            break;
        ++written;
    }
    if (written == 0)
        return;
    // Taken off the list only now that the socket wrote them.
    m_pending.remove(0, written);
    logInfo(QStringLiteral("[OrderChannel] %1 kept order frames sent (%2 waiting)").arg(written).arg(m_pending.size()));
    storeKept();
    if (m_delivering && m_pending.isEmpty()) {
        // Cleared before close, so the delivery's opener is given back once. With a screen open
        // the count goes from 2 to 1 and the socket stays up; without one it reaches 0 and
        // disconnects.
        m_delivering = false;
        startDetached(close(), QStringLiteral("[OrderChannel] the kept frames are delivered"));
    }
}

void KitchenOrderChannel::loadKept()
{
    if (m_loaded)
        return;
    const std::shared_ptr<StorageService> storage = getIt.require(m_storage);
    // m_loaded stays false here, so the next call tries again once the box is open.
    if (!storage || !storage->configBox() || !storage->configBox()->isOpen())
        return;
    m_loaded = true;
    const std::optional<Value> stored = storage->configBox()->get(BoxKey(QLatin1StringView(kStoreKey)));
    if (!stored || stored->kind() != ValueKind::text)
        return;
    // Parsing without exceptions: broken text yields a discarded value, which fails the array
    // check below.
    const nlohmann::ordered_json kept = nlohmann::ordered_json::parse(stored->toText().toStdString(), nullptr, false);
    if (!kept.is_array()) {
        logError(QStringLiteral("[OrderChannel] the kept order frames cannot be read"));
        return;
    }
    QList<nlohmann::ordered_json> earlier;
    for (const nlohmann::ordered_json& frame : kept)
        if (frame.is_object())
            earlier.append(frame);
    if (earlier.isEmpty())
        return;
    logInfo(QStringLiteral("[OrderChannel] %1 order frames kept from an earlier run").arg(earlier.size()));
    // Frames added before the box could be read go behind the stored ones, keeping the order of
    // sending.
    m_pending = earlier + m_pending;
}

bool KitchenOrderChannel::storeKept()
{
    // Before the earlier frames are read, a write would drop them.
    const std::shared_ptr<StorageService> storage = getIt.require(m_storage);
    if (!m_loaded || !storage || !storage->configBox())
        return false;
    const BoxKey key{QLatin1StringView(kStoreKey)};
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (const nlohmann::ordered_json& frame : m_pending)
        all.push_back(frame);
    // The whole list is written each time; an empty one removes the key, so the next run finds
    // nothing to deliver.
    const StoreStatus status = m_pending.isEmpty() ? storage->configBox()->remove(key)
                                                   : storage->configBox()->put(key, Value(QString::fromStdString(all.dump())));
    if (!status.ok())
        logError(QStringLiteral("[OrderChannel] kept order frames not stored: ") + status.error().message);
    return status.ok();
}

} // namespace zarv::restaurant
