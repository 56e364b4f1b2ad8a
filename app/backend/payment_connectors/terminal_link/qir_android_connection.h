#pragma once

#include "backend/payment_connectors/android_bridge/fl_droid_channel.h"
#include "backend/payment_connectors/terminal_link/connect_response.h"

#include <QString>

#include <qcorotask.h>

#include <chrono>

namespace zarv::qir_connect {

/// The Android terminal bridge seen from the payment side: builds the bridge request,
/// reads the terminal application's answer and gives a ConnectResponse. The calls go
/// through the process FlDroidConnectionPlatform. Nothing throws. UI thread only.
///
/// An operation succeeds when the answer's "status_code" is "ok" and its
/// "ret"."response_code" is "000" (the ping: "pong" is "PONG"), carrying the whole answer;
/// otherwise it is "ng" with "ret"."response_msg", else "msg"."code", else "Operation
/// failed". A settlement whose "msg"."code" is "001" answers status "001" with
/// "Төхөөрөмжийн холболтоо шалгана уу!".
class QirAndroidConnection {
public:
    /// The sale waits this long for the terminal application; then the answer is the
    /// device time-out.
    static constexpr std::chrono::seconds kSaleTimeout{60};

    QCoro::Task<ConnectResponse> droidConnectionSale(QString amount);
    QCoro::Task<ConnectResponse> droidConnectionVoid(QString traceNo);
    QCoro::Task<ConnectResponse> droidConnectionPassMPM(QString amount);
    QCoro::Task<ConnectResponse> droidConnectionPassCPM(QString amount, QString paymentToken);
    QCoro::Task<ConnectResponse> droidConnectionSettlement();
    QCoro::Task<ConnectResponse> droidCheckConnection();

    /// Whether the terminal application is installed; false on any error.
    QCoro::Task<bool> isTerminalApplicationInstalled();

private:
    enum class Kind { operation, settlement, ping };
    /// Waits for `call` at most `limit` and reads its answer as an operation of `kind`.
    static QCoro::Task<ConnectResponse> answerOf(QCoro::Task<fl_droid_connection::ChannelAnswer> call,
                                                 std::chrono::milliseconds limit, Kind kind, bool logAnswer);
};

} // namespace zarv::qir_connect
