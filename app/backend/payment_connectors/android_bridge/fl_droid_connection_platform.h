#pragma once

#include "backend/payment_connectors/android_bridge/fl_droid_channel.h"
#include "backend/payment_connectors/android_bridge/fl_droid_connection_request.h"

#include <QString>

#include <qcorotask.h>

#include <memory>

namespace zarv::fl_droid_connection {

/// The Android terminal bridge's operations: one channel method per operation, each
/// answering the terminal application's raw answer text.
class FlDroidConnectionPlatform {
public:
    virtual ~FlDroidConnectionPlatform() = default;

    /// The process instance: made on first use as a MethodChannelFlDroidConnection over the
    /// platform's channel (on the desktop, one without a handler).
    static FlDroidConnectionPlatform& instance();
    /// Replaces the process instance (null restores the default on next use).
    static void setInstance(std::shared_ptr<FlDroidConnectionPlatform> platform);

    virtual QCoro::Task<ChannelAnswer> sale(FlDroidConnectionRequest request) = 0;
    virtual QCoro::Task<ChannelAnswer> voidOperation(FlDroidConnectionRequest request) = 0;
    virtual QCoro::Task<ChannelAnswer> passMpm(FlDroidConnectionRequest request) = 0;
    virtual QCoro::Task<ChannelAnswer> passCpm(FlDroidConnectionRequest request) = 0;
    virtual QCoro::Task<ChannelAnswer> settlement() = 0;
    virtual QCoro::Task<ChannelAnswer> ping() = 0;
    /// Whether the terminal application is installed; false on any error.
    virtual QCoro::Task<bool> isInstalled() = 0;
};

/// The operations over a channel: the method is the terminal application's id (the
/// deployment's setting) followed by ".SALE", ".VOID", ".PASS_MPM", ".PASS_CPM",
/// ".SETTLEMENT" or ".PING"; the argument is the request's JSON text (none for the
/// settlement and the ping).
class MethodChannelFlDroidConnection final : public FlDroidConnectionPlatform {
public:
    explicit MethodChannelFlDroidConnection(std::shared_ptr<FlDroidChannel> channel);

    /// The terminal application's id.
    static QString applicationId();

    QCoro::Task<ChannelAnswer> sale(FlDroidConnectionRequest request) override;
    QCoro::Task<ChannelAnswer> voidOperation(FlDroidConnectionRequest request) override;
    QCoro::Task<ChannelAnswer> passMpm(FlDroidConnectionRequest request) override;
    QCoro::Task<ChannelAnswer> passCpm(FlDroidConnectionRequest request) override;
    QCoro::Task<ChannelAnswer> settlement() override;
    QCoro::Task<ChannelAnswer> ping() override;
    QCoro::Task<bool> isInstalled() override;

private:
    QCoro::Task<ChannelAnswer> call(const char* suffix, std::optional<QString> argument);

    std::shared_ptr<FlDroidChannel> m_channel;
};

} // namespace zarv::fl_droid_connection
