#pragma once

#include "utilities/result.h"

#include <QString>

#include <qcorotask.h>

#include <optional>

namespace zarv::fl_droid_connection {

/// What a channel call gave: the answer text, or nothing when the other side answered
/// nothing; the reason when the call itself failed (no handler on this platform).
using ChannelAnswer = Result<std::optional<QString>, QString>;

/// The method channel "fl_droid_connection" to the terminal application of an Android
/// device, whose other side belongs to the device. UI thread only.
class FlDroidChannel {
public:
    virtual ~FlDroidChannel() = default;

    /// Calls `method` with `argument` (a JSON text) or none.
    virtual QCoro::Task<ChannelAnswer> invokeMethod(QString method, std::optional<QString> argument) = 0;
    /// Whether the application `appId` is installed on the device.
    virtual QCoro::Task<bool> isApplicationInstalled(QString appId) = 0;
};

/// The channel of the desktop, which has no terminal application: every call fails as a
/// call without a handler, and nothing is installed.
class DesktopFlDroidChannel final : public FlDroidChannel {
public:
    QCoro::Task<ChannelAnswer> invokeMethod(QString method, std::optional<QString> argument) override;
    QCoro::Task<bool> isApplicationInstalled(QString appId) override;
};

} // namespace zarv::fl_droid_connection
