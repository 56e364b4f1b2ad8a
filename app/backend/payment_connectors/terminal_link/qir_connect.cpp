/*
 * Routes the facade's calls to one shared pair of objects: PaymentService for the terminal-link
 * program and QirAndroidConnection for the Android bridge. Terminal-link answers go back as the
 * service made them. Bridge operations pass through wrapped, which reduces them to a plain "ok" or
 * "ng", while the connection check skips that step. QirConnect holds nothing itself, so its
 * objects all work on the same pair.
 */
#include "backend/payment_connectors/terminal_link/qir_connect.h"

#include "backend/payment_connectors/terminal_link/payment_service.h"
#include "backend/payment_connectors/terminal_link/qir_android_connection.h"

namespace zarv::qir_connect {

namespace {

/// The facade's form of a bridge answer: "ok" with the bridge's data, or "ng" with its
/// message.
QCoro::Task<ConnectResponse> wrapped(QCoro::Task<ConnectResponse> call)
{
    const ConnectResponse answer = co_await call;
    // Only `ret` is carried into the new success answer.
    if (answer.isSuccess())
        co_return ConnectResponse::success(answer.ret);
    // A settlement that failed with status "001" leaves here as "ng" with its message kept, so
    // callers cannot tell it apart by status. The delivery is passed on because a time-out must
    // stay outcomeUnknown; the failed answer's data is dropped.
    co_return ConnectResponse::error(answer.msg.value_or(QStringLiteral("Unknown error")), QStringLiteral("ng"), std::nullopt,
                                     answer.delivery);
}

PaymentService& service()
{
    return QirConnectPlatform::instance().paymentService();
}

QirAndroidConnection& android()
{
    return QirConnectPlatform::instance().androidConnection();
}

} // namespace

QirConnectPlatform::QirConnectPlatform()
    : m_paymentService(std::make_unique<PaymentService>()), m_android(std::make_unique<QirAndroidConnection>())
{}

// Defined here, where PaymentService and QirAndroidConnection are complete types; unique_ptr
// cannot delete the types that the header only declares.
QirConnectPlatform::~QirConnectPlatform() = default;

QirConnectPlatform& QirConnectPlatform::instance()
{
    // Built on the first call and kept until the program ends, so the references handed out by
    // service and android stay valid between calls.
    static QirConnectPlatform platform;
    return platform;
}

QCoro::Task<ConnectResponse> QirConnect::pinPadSaleTransaction(PaymentRequest request)
{
    return service().pinPadSaleTransaction(std::move(request));
}

QCoro::Task<ConnectResponse> QirConnect::pinPadVoidTransaction(QString dbRefNo, QString traceNo)
{
    return service().pinPadVoidTransaction(std::move(dbRefNo), std::move(traceNo));
}

QCoro::Task<ConnectResponse> QirConnect::pinPadMpm(MPMRequest request)
{
    return service().pinPadMpm(std::move(request));
}

QCoro::Task<ConnectResponse> QirConnect::pinPadCpm(CPMRequest request)
{
    return service().pinPadCpm(std::move(request));
}

QCoro::Task<ConnectResponse> QirConnect::doSettlement()
{
    return service().doSettlement();
}

QCoro::Task<ConnectResponse> QirConnect::getPinPadStatusInfo()
{
    return service().getPinPadStatusInfo();
}

QCoro::Task<ConnectResponse> QirConnect::droidConnectionSale(QString amount)
{
    return wrapped(android().droidConnectionSale(std::move(amount)));
}

QCoro::Task<ConnectResponse> QirConnect::droidConnectionVoid(QString traceNo)
{
    return wrapped(android().droidConnectionVoid(std::move(traceNo)));
}

QCoro::Task<ConnectResponse> QirConnect::droidConnectionPassMPM(QString amount)
{
    return wrapped(android().droidConnectionPassMPM(std::move(amount)));
}

QCoro::Task<ConnectResponse> QirConnect::droidConnectionPassCPM(QString amount, QString paymentToken)
{
    return wrapped(android().droidConnectionPassCPM(std::move(amount), std::move(paymentToken)));
}

QCoro::Task<ConnectResponse> QirConnect::droidConnectionSettlement()
{
    return wrapped(android().droidConnectionSettlement());
}

QCoro::Task<ConnectResponse> QirConnect::droidCheckConnection()
{
    // Returned without wrapped, which would drop the parsed answer that a failed ping carries.
    return android().droidCheckConnection();
}

} // namespace zarv::qir_connect
