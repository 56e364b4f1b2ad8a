#include "features/restaurant/domain/kitchen_order_channel.h"

#include "backend/network/web_socket_service.h"
#include "backend/settings/deployment_settings.h"
#include "backend/settings/settings_keys.h"
#include "backend/storage/storage_service.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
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
    getIt.registerSingleton<KitchenOrderChannel>(channel);
    return channel;
}

std::optional<QUrl> KitchenOrderChannel::addressFor(const QString& host, quint16 port, const QString& branchCode)
{
    if (branchCode.isEmpty())
        return std::nullopt;
    const QHostAddress address(host);
    if (host != QLatin1String("localhost") && !(!address.isNull() && address.isLoopback()))
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("ws"));
    url.setHost(host);
    url.setPort(port);
    url.setPath(QStringLiteral("/ws/pos/") + QString::fromLatin1(QUrl::toPercentEncoding(branchCode)) +
                    QStringLiteral("/orders/"),
                QUrl::TolerantMode);
    return url;
}

QCoro::Task<> KitchenOrderChannel::open()
{
    ++m_openers;
    const std::shared_ptr<StorageService> storage = getIt.require(m_storage);
    QString branch;
    if (storage)
        if (const std::optional<Value> stored = HiveManager::getKeyValue(storage->configBox(), BoxKey(QString(SettingsKey::brcCode))))
            branch = stored->toText();
    const DeploymentSettings& deployment = DeploymentSettings::current();
    const std::optional<QUrl> url = addressFor(deployment.orderChannelHost, deployment.orderChannelPort, branch);
    if (!url) {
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

void KitchenOrderChannel::sendOrder(const nlohmann::ordered_json& data)
{
    nlohmann::ordered_json frame = nlohmann::ordered_json::object();
    frame["type"] = "order_send";
    frame["data"] = data;
    frame["timestamp"] = Clock::instance().now().toIso8601().toStdString();
    if (m_pending.isEmpty() && m_socket->state() == WsConnectionState::connected) {
        m_socket->send(frame);
        return;
    }
    m_pending.append(frame);
    logWarning(QStringLiteral("[OrderChannel] an order frame is kept until the channel connects (%1 waiting)")
                   .arg(m_pending.size()));
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showWarningToastMessage(keptMessage());
}

void KitchenOrderChannel::flush()
{
    while (!m_pending.isEmpty() && m_socket->state() == WsConnectionState::connected)
        m_socket->send(m_pending.takeFirst());
}

} // namespace zarv::restaurant
