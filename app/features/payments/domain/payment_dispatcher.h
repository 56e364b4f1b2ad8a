#pragma once

#include "features/cart/cart_feature.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace zarv {

class CardSaleUpload;
class QirTransactionBase;

/// What a dispatched payment operation does; the order is the order of dispatch.
enum class PaymentOperation { doSale, voidSale, cancel, passMpm, passCpm, refund, settlement, checkConnection, inquiry };
/// "PaymentOperation.doSale", …
QString toString(PaymentOperation operation);

/// The payment methods; the order fixes the index.
enum class PaymentOption { goConnection, android, qpay, ippos };
/// "PaymentOption.goConnection", …
QString toString(PaymentOption option);

/// The result of every dispatched operation.
struct PaymentProcessResponse {
    /// True: went through; false: failed; absent: not decided (a QR invoice not paid yet).
    std::optional<bool> success{};
    /// False when the connection check failed and nothing was sent; true on every answer
    /// that came from a device, bridge or service.
    std::optional<bool> isConnected{};
    /// What the terminal, bridge or service returned.
    std::optional<nlohmann::ordered_json> ret{};
    std::optional<QString> statusMessage{};
    /// The request went out and no usable answer came back: the terminal may have carried
    /// the operation out (a card charged). Never set together with `success` true.
    bool outcomeUnknown = false;

    bool operator==(const PaymentProcessResponse&) const = default;
};

/// An operation a strategy does not offer, or an answer of the wrong kind.
class PaymentOperationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Whether the view that started a payment is still shown.
using PaymentView = std::function<bool()>;

/// The named arguments of PaymentProcessor::process.
struct PaymentProcessOptions {
    /// Absent: the first ready card method.
    std::optional<PaymentOption> paymentOption{};
    /// Passed unchanged to the transaction upload.
    bool sendToGate = false;
    /// The QR order id (the `qpay` strategy and `inquiry`).
    std::optional<QString> orderId{};
    /// The customer's payment code of a Pass CPM payment ("cpmCode" of the request).
    std::optional<QString> cpmCode{};
    /// The sale a dispatched void voids ("traceNo", "dbRefNo" of the request).
    std::optional<QString> traceNo{};
    std::optional<QString> dbRefNo{};
};

/// The single entry through which card terminal and QR service operations run: picks the
/// strategy (auto-selecting among the card methods when none is named), builds it over the
/// cart being paid and runs the operation. Holds no state but the last auto-selection's
/// diagnostics; callers make one per payment. UI thread only.
class PaymentProcessor {
public:
    /// Builds the strategy of one option (tests may replace it).
    using StrategyFactory = std::function<std::unique_ptr<QirTransactionBase>(
        PaymentOption option, CartState cart, PaymentView view, std::shared_ptr<CardSaleUpload> upload, bool sendToGate,
        double amount, const PaymentProcessOptions& options)>;

    explicit PaymentProcessor(StrategyFactory factory = {});
    ~PaymentProcessor();

    /// Runs `operation`. A failed answer's status message is the cashier's sentence (see
    /// toldToCashier); nothing is shown here: the caller shows it, once. Raises "Гүйлгээ хийхэд алдаа гарлаа !" when the view is gone and a
    /// NoCardMethodError when no method is ready (nothing is sent either way), and what the
    /// strategy raises for an operation it does not offer.
    QCoro::Task<PaymentProcessResponse> process(CartState cart, PaymentView view, PaymentOperation operation,
                                                std::shared_ptr<CardSaleUpload> upload, double amount,
                                                PaymentProcessOptions options = {});
    /// The first card method whose configuration and connection checks pass, tried one
    /// after the other; none when none does. Never raises.
    QCoro::Task<std::optional<PaymentOption>> autoSelectMethod(CartState cart, PaymentView view,
                                                               std::shared_ptr<CardSaleUpload> upload, bool sendToGate,
                                                               double amount);
    /// [goConnection, ippos].
    static QList<PaymentOption> getAvailableCardMethods();
    /// The last auto-selection's status per method: "Ready", "Not Configured", "Not
    /// Connected" or "Error: " and the error (diagnostics only).
    const std::map<PaymentOption, QString>& selectionStatus() const { return m_status; }

private:
    std::unique_ptr<QirTransactionBase> createPaymentMethod(CartState cart, PaymentView view, PaymentOption option,
                                                            std::shared_ptr<CardSaleUpload> upload, bool sendToGate,
                                                            double amount, const PaymentProcessOptions& options) const;

    StrategyFactory m_factory;
    std::map<PaymentOption, QString> m_status;
};

/// The cashier's sentence for a failed `operation` of `option`: what to do next.
QString paymentFailedSentence(PaymentOperation operation, PaymentOption option, bool connected);
/// `answer` as its caller shows it: a failure's status message is the outside party's text
/// only when that is a Mongolian sentence, else paymentFailedSentence; the outside text goes
/// to the log. Any other answer is left as it is.
PaymentProcessResponse toldToCashier(PaymentProcessResponse answer, PaymentOperation operation, PaymentOption option);

/// No card method is ready: nothing reached a terminal.
class NoCardMethodError : public std::runtime_error {
public:
    NoCardMethodError() : std::runtime_error("no card payment method is ready") {}
};

/// The strategy of `option` (the default StrategyFactory).
std::unique_ptr<QirTransactionBase> createPaymentStrategy(PaymentOption option, CartState cart, PaymentView view,
                                                          std::shared_ptr<CardSaleUpload> upload, bool sendToGate,
                                                          double amount, const PaymentProcessOptions& options);

} // namespace zarv
