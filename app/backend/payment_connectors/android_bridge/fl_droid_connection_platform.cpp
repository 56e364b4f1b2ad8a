/*
 * Maps each terminal operation to a channel method name and passes the channel's answer back
 * unchanged. Callers reach the shared object through instance(), which creates a default when none
 * is set. The four payment operations send their request as JSON text through call(), while
 * settlement() and ping() send no argument.
 */
#include "backend/payment_connectors/android_bridge/fl_droid_connection_platform.h"

#include "backend/settings/deployment_settings.h"

namespace zarv::fl_droid_connection {

namespace {

std::shared_ptr<FlDroidConnectionPlatform>& processInstance()
{
    static std::shared_ptr<FlDroidConnectionPlatform> instance;
    return instance;
}

} // namespace

FlDroidConnectionPlatform& FlDroidConnectionPlatform::instance()
{
    // Bound by reference, so the assignment below fills the shared slot and later calls find the
    // same object.
    auto& instance = processInstance();
    if (!instance)
        instance = std::make_shared<MethodChannelFlDroidConnection>(std::make_shared<DesktopFlDroidChannel>());
    return *instance;
}

void FlDroidConnectionPlatform::setInstance(std::shared_ptr<FlDroidConnectionPlatform> platform)
{
    // The slot gives up its share of the previous object, so a reference obtained earlier from
    // instance() dangles unless someone else still holds that object.
    processInstance() = std::move(platform);
}

MethodChannelFlDroidConnection::MethodChannelFlDroidConnection(std::shared_ptr<FlDroidChannel> channel)
    : m_channel(std::move(channel))
{}

QString MethodChannelFlDroidConnection::applicationId()
{
    return DeploymentSettings::current().payments.androidTerminalAppId;
}

QCoro::Task<ChannelAnswer> MethodChannelFlDroidConnection::call(const char* suffix, std::optional<QString> argument)
{
    // The suffix brings its own dot: an id of "a.b" and ".SALE" give "a.b.SALE". The id is read
    // from the settings again on each call.
    return m_channel->invokeMethod(applicationId() + QLatin1String(suffix), std::move(argument));
}

QCoro::Task<ChannelAnswer> MethodChannelFlDroidConnection::sale(FlDroidConnectionRequest request)
{
    return call(".SALE", request.toRawJson());
}

QCoro::Task<ChannelAnswer> MethodChannelFlDroidConnection::voidOperation(FlDroidConnectionRequest request)
{
    return call(".VOID", request.toRawJson());
}

QCoro::Task<ChannelAnswer> MethodChannelFlDroidConnection::passMpm(FlDroidConnectionRequest request)
{
    return call(".PASS_MPM", request.toRawJson());
}

QCoro::Task<ChannelAnswer> MethodChannelFlDroidConnection::passCpm(FlDroidConnectionRequest request)
{
    return call(".PASS_CPM", request.toRawJson());
}

QCoro::Task<ChannelAnswer> MethodChannelFlDroidConnection::settlement()
{
    return call(".SETTLEMENT", std::nullopt);
}

QCoro::Task<ChannelAnswer> MethodChannelFlDroidConnection::ping()
{
    return call(".PING", std::nullopt);
}

QCoro::Task<bool> MethodChannelFlDroidConnection::isInstalled()
{
    return m_channel->isApplicationInstalled(applicationId());
}

} // namespace zarv::fl_droid_connection
