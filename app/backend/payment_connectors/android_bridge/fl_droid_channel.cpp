/*
 * Completes both calls without suspending and ignores their arguments, so code awaiting the
 * channel also runs where no handler exists.
 */
#include "backend/payment_connectors/android_bridge/fl_droid_channel.h"

namespace zarv::fl_droid_connection {

QCoro::Task<ChannelAnswer> DesktopFlDroidChannel::invokeMethod(QString method, std::optional<QString>)
{
    co_return failure(QStringLiteral("No implementation found for method %1 on channel fl_droid_connection").arg(method));
}

QCoro::Task<bool> DesktopFlDroidChannel::isApplicationInstalled(QString)
{
    co_return false;
}

} // namespace zarv::fl_droid_connection
