/*
 * Runs one payment operation against a card terminal or QR service and puts a failure into words
 * for the cashier. process takes the method named in its options or asks autoSelectMethod for one,
 * builds a strategy through m_factory, awaits the call that matches the operation and passes the
 * answer through toldToCashier. Auto-selection builds strategies of its own to probe with, and
 * process builds a fresh one for the real request.
 */
#include "features/payments/domain/payment_dispatcher.h"

#include "features/payments/domain/terminal_strategies.h"
#include "foundation/log/log_service.h"
#include "foundation/log/shown_failure.h"

namespace zarv {

QString toString(PaymentOperation operation)
{
    // Indexed by the enum's numeric value, so the names must keep the order of PaymentOperation:
    // refund is 5 and reads names[5], "refund". An enumerator added without a name here would read
    // past the array.
    static const char* const names[] = {"doSale", "voidSale", "cancel", "passMpm", "passCpm",
                                        "refund", "settlement", "checkConnection", "inquiry"};
    return QStringLiteral("PaymentOperation.") + QLatin1String(names[static_cast<int>(operation)]);
}

QString toString(PaymentOption option)
{
    // Must keep the order of PaymentOption for the cast below: ippos is 3 and gives
    // "PaymentOption.ippos".
    static const char* const names[] = {"goConnection", "android", "qpay", "ippos"};
    return QStringLiteral("PaymentOption.") + QLatin1String(names[static_cast<int>(option)]);
}

std::unique_ptr<QirTransactionBase> createPaymentStrategy(PaymentOption option, CartState cart, PaymentView view,
                                                          std::shared_ptr<CardSaleUpload> upload, bool sendToGate,
                                                          double amount, const PaymentProcessOptions& options)
{
    switch (option) {
    case PaymentOption::goConnection:
        return std::make_unique<GoConnection>(std::move(cart), std::move(view), std::move(upload), sendToGate, amount, options);
    case PaymentOption::android:
        return std::make_unique<AndroidConnection>(std::move(cart), std::move(view), std::move(upload), sendToGate, amount,
                                                   options);
    case PaymentOption::qpay:
        return std::make_unique<Qpay>(std::move(cart), std::move(view), std::move(upload), sendToGate, amount, options);
    case PaymentOption::ippos:
        return std::make_unique<Ippos>(std::move(cart), std::move(view), std::move(upload), sendToGate, amount, options);
    }
    throw PaymentOperationError("unknown payment method");
}

QString paymentFailedSentence(PaymentOperation operation, PaymentOption option, bool connected)
{
    // A failed connection check gets the connection sentence whatever `connected` says, so
    // checkConnection needs no case in the switch below.
    if (!connected || operation == PaymentOperation::checkConnection)
        return option == PaymentOption::qpay
                   ? QStringLiteral("Төлбөрийн үйлчилгээтэй холбогдсонгүй. Интернэт холболтоо шалгаад дахин оролдоно уу.")
                   : QStringLiteral("Картын терминалтай холбогдсонгүй. Терминал болон түүний програм ажиллаж байгаа эсэхийг "
                                    "шалгаад дахин оролдоно уу.");
    switch (operation) {
    case PaymentOperation::voidSale:
    case PaymentOperation::cancel:
    case PaymentOperation::refund:
        return QStringLiteral("Гүйлгээг буцааж чадсангүй. Терминалаа шалгаад дахин оролдоно уу.");
    case PaymentOperation::settlement:
        return QStringLiteral("Терминалын өдрийн тооцоо хийгдсэнгүй. Терминалаа шалгаад дахин оролдоно уу.");
    case PaymentOperation::inquiry:
        return QStringLiteral("Төлбөрийн төлөвийг шалгаж чадсангүй. Дахин шалгана уу.");
    // Takes doSale, passMpm and passCpm, where paying another way is also a remedy.
    default:
        return QStringLiteral("Гүйлгээ амжилтгүй боллоо. Дахин оролдох эсвэл өөр төлбөрийн хэлбэр сонгоно уу.");
    }
}

PaymentProcessResponse toldToCashier(PaymentProcessResponse answer, PaymentOperation operation, PaymentOption option)
{
    // An absent success also differs from false, so an undecided answer, such as an unpaid QR
    // invoice, leaves here unchanged with its own message.
    if (answer.success != false)
        return answer;
    const QString context = QStringLiteral("❌ [PaymentProcessor] ") + toString(option) + QLatin1Char(' ') + toString(operation)
                            + QStringLiteral(" failed");
    // An absent isConnected differs from false and counts as connected: the cashier is then told
    // about the operation, not the connection.
    answer.statusMessage = shownFailure(context, answer.statusMessage.value_or(QString()),
                                        paymentFailedSentence(operation, option, answer.isConnected != false));
    return answer;
}

// An empty factory, the default argument, is replaced by createPaymentStrategy, so m_factory can
// be called without a check.
PaymentProcessor::PaymentProcessor(StrategyFactory factory)
    : m_factory(factory ? std::move(factory) : StrategyFactory(createPaymentStrategy))
{
}

PaymentProcessor::~PaymentProcessor() = default;

QList<PaymentOption> PaymentProcessor::getAvailableCardMethods()
{
    // The order is the order of trial: goConnection wins when both are ready. android and qpay are
    // not auto-selected and run when the caller names them.
    return {PaymentOption::goConnection, PaymentOption::ippos};
}

std::unique_ptr<QirTransactionBase> PaymentProcessor::createPaymentMethod(CartState cart, PaymentView view, PaymentOption option,
                                                                          std::shared_ptr<CardSaleUpload> upload, bool sendToGate,
                                                                          double amount, const PaymentProcessOptions& options) const
{
    return m_factory(option, std::move(cart), std::move(view), std::move(upload), sendToGate, amount, options);
}

QCoro::Task<std::optional<PaymentOption>> PaymentProcessor::autoSelectMethod(CartState cart, PaymentView view,
                                                                            std::shared_ptr<CardSaleUpload> upload,
                                                                            bool sendToGate, double amount)
{
    // Cleared first so that no status of an earlier run remains; methods after the chosen one get
    // no entry.
    m_status.clear();
    std::optional<PaymentOption> chosen;
    for (const PaymentOption option : getAvailableCardMethods()) {
        try {
            // cart, view and upload are copied, not moved, because the next method in the loop may
            // need them too.
            const std::unique_ptr<QirTransactionBase> strategy =
                createPaymentMethod(cart, view, option, upload, sendToGate, amount, {});
            const PaymentProcessResponse configured = co_await strategy->verifyConfiguration();
            // An absent success counts as not configured, and the connection is then not tried.
            if (configured.success != true) {
                m_status[option] = QStringLiteral("Not Configured");
                continue;
            }
            const PaymentProcessResponse connected = co_await strategy->verifyConnection();
            if (connected.isConnected == true) {
                m_status[option] = QStringLiteral("Ready");
                chosen = option;
                break;
            }
            m_status[option] = QStringLiteral("Not Connected");
        } catch (const std::exception& error) {
            // An exception from one method is recorded and the loop goes on: if goConnection
            // throws and ippos is connected, ippos is still returned.
            m_status[option] = QStringLiteral("Error: ") + QString::fromUtf8(error.what());
        }
    }
    for (const auto& [option, status] : m_status)
        logInfo(QStringLiteral("[PaymentProcessor] %1: %2").arg(toString(option), status));
    co_return chosen;
}

QCoro::Task<PaymentProcessResponse> PaymentProcessor::process(CartState cart, PaymentView view, PaymentOperation operation,
                                                              std::shared_ptr<CardSaleUpload> upload, double amount,
                                                              PaymentProcessOptions options)
{
    std::optional<PaymentOption> method = options.paymentOption;
    if (!method)
        method = co_await autoSelectMethod(cart, view, upload, options.sendToGate, amount);
    // Checked after the await, because the view can close while auto-selection waits, and before
    // the method check, so a closed view is reported ahead of a missing method. An empty view
    // function counts as closed.
    if (!view || !view())
        throw std::runtime_error("Гүйлгээ хийхэд алдаа гарлаа !");
    if (!method)
        throw NoCardMethodError();
    // Owned by the coroutine frame, so the strategy outlives the suspension of the call awaited
    // below.
    const std::unique_ptr<QirTransactionBase> strategy =
        createPaymentMethod(std::move(cart), view, *method, std::move(upload), options.sendToGate, amount, options);
    PaymentProcessResponse answer;
    switch (operation) {
    case PaymentOperation::doSale: answer = co_await strategy->makeTransaction(); break;
    case PaymentOperation::voidSale: answer = co_await strategy->makeVoid(); break;
    case PaymentOperation::cancel: answer = co_await strategy->makeCancel(); break;
    case PaymentOperation::passMpm: answer = co_await strategy->makePassMpm(); break;
    case PaymentOperation::passCpm: answer = co_await strategy->makePassCpm(); break;
    case PaymentOperation::refund: answer = co_await strategy->makeRefund(); break;
    case PaymentOperation::settlement: answer = co_await strategy->makeSettlement(); break;
    case PaymentOperation::checkConnection: answer = co_await strategy->checkConnection(); break;
    case PaymentOperation::inquiry: {
        nlohmann::ordered_json request = nlohmann::ordered_json::object();
        // Without an order id the strategy gets an empty object, not a null orderId.
        if (options.orderId)
            request["orderId"] = options.orderId->toStdString();
        answer = co_await strategy->makeInquiry(std::move(request));
        break;
    }
    default: throw PaymentOperationError("unknown payment operation");
    }
    co_return toldToCashier(std::move(answer), operation, *method);
}

} // namespace zarv
