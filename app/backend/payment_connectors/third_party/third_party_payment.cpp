/*
 * Takes one payment request, checks it against the rules of its provider and action, and routes it
 * to the service that carries it out. thirdPartyPayment picks a coroutine and returns its task
 * without awaiting it. The small run functions each own their service while its request is pending
 * and map the action to one of its methods. Requests refused here come back as failures marked not
 * sent.
 */
#include "backend/payment_connectors/third_party/third_party_payment.h"

#include "backend/payment_connectors/third_party/ippos_service.h"
#include "backend/payment_connectors/third_party/most_money_service.h"
#include "backend/payment_connectors/third_party/qpay_service.h"
#include "backend/payment_connectors/third_party/quick_qr_qpay_service.h"

namespace zarv::third_party_payment {

// The rules are tested in a fixed order and the first broken one wins: a MostMoney create with
// neither BRC nor amount reports only the BRC.
std::optional<QString> ThirdPartyPayment::validationError(const TppRequest& request)
{
    const bool create = request.action == PaymentAction::create;
    // False for zero, for negative amounts and for NaN.
    const bool validAmount = request.amount > 0;
    switch (request.provider) {
    case PaymentProvider::qpay:
        // Only a create needs an amount; check and cancel identify the invoice by its id.
        if (create && !validAmount)
            return QStringLiteral("Valid amount is required for QPay");
        break;
    case PaymentProvider::MostMoney:
        if (request.brc.isEmpty())
            return QStringLiteral("BRC is required for MostMoney");
        if (request.token.isEmpty())
            return QStringLiteral("Token is required for MostMoney");
        if (create && !validAmount)
            return QStringLiteral("Valid amount is required for MostMoney");
        if (create && request.billNo.isEmpty())
            return QStringLiteral("Valid billNo is required for MostMoney");
        break;
    case PaymentProvider::ippos:
        // Applies to each action, whereas the terminal rules below hold for a create only;
        // handleIpposPayment tests id and port again for the rest.
        if (request.requestId.isEmpty())
            return QStringLiteral("RequestId is required");
        if (create && (!request.terminalId || request.terminalId->isEmpty()))
            return QStringLiteral("Terminal ID is required for IPPOS");
        if (create && (!request.terminalPort || request.terminalPort->isEmpty()))
            return QStringLiteral("Terminal Port is required for IPPOS");
        break;
    }
    return std::nullopt;
}

namespace {

// Context and request are taken by value because thirdPartyPayment returns before the work is
// done, and references to its locals would then dangle.
QCoro::Task<TppResponse> runQuickQr(QrServiceContext context, TppRequest request)
{
    QuickQrQPayService service(context);
    // Only the chosen branch is evaluated, so exactly one request is started. Any action other
    // than create and check ends in the cancel.
    auto running = request.action == PaymentAction::create ? service.createInvoice(request.amount, request.billNo)
        : request.action == PaymentAction::check           ? service.checkPayment(request.requestId)
                                                           : service.cancelInvoice(request.requestId);
    TppResponse result = co_await running;
    co_return result;
}

QCoro::Task<TppResponse> runQPay(QrServiceContext context, TppRequest request)
{
    QPayService service(context);
    // Here requestId plays two parts: the bill number for a create, the invoice id for check and
    // cancel.
    auto running = request.action == PaymentAction::create ? service.qPayCreateOrder(request.amount, request.requestId)
        : request.action == PaymentAction::check           ? service.qPayCheckPayment(request.requestId)
                                                           : service.qPayCancelPayment(request.requestId);
    TppResponse result = co_await running;
    co_return result;
}

QCoro::Task<TppResponse> runMostMoney(QrServiceContext context, TppRequest request)
{
    // validationError lets a MostMoney check or cancel through when BRC and token are given, so
    // the refusal is made here, before a service exists.
    if (request.action != PaymentAction::create)
        co_return TppResponse::failure(toString(request.action) + QStringLiteral(" is not offered for MostMoney"),
                                       Delivery::notSent);
    MostMoneyService service(context);
    auto creating = service.createPayment(request.amount, request.billNo);
    TppResponse result = co_await creating;
    co_return result;
}

// Wraps a ready refusal in a task, so that callers await it like the result of a real request.
QCoro::Task<TppResponse> refused(QString message)
{
    co_return TppResponse::failure(std::move(message), Delivery::notSent);
}

} // namespace

// A plain function, not a coroutine: validation runs during the call itself, and the request is
// copied into whichever coroutine is chosen.
QCoro::Task<TppResponse> ThirdPartyPayment::thirdPartyPayment(TppRequest request)
{
    if (const std::optional<QString> rule = validationError(request))
        return refused(*rule);
    const QrServiceContext context{request.mode, request.token, request.brc, request.storage};
    switch (request.provider) {
    case PaymentProvider::qpay: return request.useQuickQr ? runQuickQr(context, request) : runQPay(context, request);
    case PaymentProvider::MostMoney: return runMostMoney(context, request);
    case PaymentProvider::ippos:
        return handleIpposPayment(request.cardEntryMode, request.operationCode, request.terminalId, request.terminalPort,
                                  request.amount);
    }
    // Reached only when the provider matches none of the cases, for instance a number cast to the
    // enum.
    return refused(QStringLiteral("Unknown payment provider"));
}

} // namespace zarv::third_party_payment
