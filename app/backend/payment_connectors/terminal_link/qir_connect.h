#pragma once

#include "backend/payment_connectors/terminal_link/connect_response.h"
#include "backend/payment_connectors/terminal_link/payment_request.h"

#include <QString>

#include <qcorotask.h>

namespace zarv::qir_connect {

class PaymentService;
class QirAndroidConnection;

/// The package's one implementation: the terminal-link services and the Android bridge,
/// made on first use and shared by every facade object.
class QirConnectPlatform {
public:
    static QirConnectPlatform& instance();

    PaymentService& paymentService() { return *m_paymentService; }
    QirAndroidConnection& androidConnection() { return *m_android; }

    ~QirConnectPlatform();

private:
    QirConnectPlatform();

    std::unique_ptr<PaymentService> m_paymentService;
    std::unique_ptr<QirAndroidConnection> m_android;
};

/// The facade of the card terminals: the terminal-link program "QIR Link" on this machine
/// (loopback, the deployment's terminal-link port) and the Android terminal bridge. Every
/// operation answers a ConnectResponse and never throws; a failure is "ng" with a message,
/// and an answer that never came is marked outcomeUnknown. Stateless. UI thread only.
class QirConnect {
public:
    /// "doSaleTransaction", answered within 60 s or failed with the device time-out.
    QCoro::Task<ConnectResponse> pinPadSaleTransaction(PaymentRequest request);
    QCoro::Task<ConnectResponse> pinPadVoidTransaction(QString dbRefNo, QString traceNo);
    QCoro::Task<ConnectResponse> pinPadMpm(MPMRequest request);
    QCoro::Task<ConnectResponse> pinPadCpm(CPMRequest request);
    QCoro::Task<ConnectResponse> doSettlement();
    /// Whether the program runs: "ok" with `ret` = whether it reported its terminal ready.
    QCoro::Task<ConnectResponse> getPinPadStatusInfo();

    // The Android terminal bridge. All but the connection check answer "ok" with the
    // bridge's data when the bridge said "ok", else "ng" with its message ("Unknown error"
    // when it has none).
    QCoro::Task<ConnectResponse> droidConnectionSale(QString amount);
    QCoro::Task<ConnectResponse> droidConnectionVoid(QString traceNo);
    QCoro::Task<ConnectResponse> droidConnectionPassMPM(QString amount);
    QCoro::Task<ConnectResponse> droidConnectionPassCPM(QString amount, QString paymentToken);
    QCoro::Task<ConnectResponse> droidConnectionSettlement();
    /// The bridge's answer to the ping, unchanged.
    QCoro::Task<ConnectResponse> droidCheckConnection();
};

} // namespace zarv::qir_connect
