#pragma once

#include "backend/payment_connectors/terminal_link/connect_response.h"
#include "backend/payment_connectors/third_party/tpp_response.h"
#include "features/payments/domain/payment_dispatcher.h"
#include "features/payments/domain/payment_state.h"

#include <QString>

#include <nlohmann/json.hpp>
#include <qcorotask.h>

#include <memory>
#include <optional>
#include <variant>

namespace zarv {

/// Where an approved card sale goes: the upload of the cart being paid (its metadata holds
/// the terminal's answer by then). The sale must be recorded whether or not the payment
/// view is still shown.
class CardSaleUpload {
public:
    virtual ~CardSaleUpload() = default;
    /// Uploads and stores the approved sale of `cart`. True when the back-office accepted it.
    virtual QCoro::Task<bool> syncTransaction(CartState cart, bool sendToGate) = 0;
    /// Whom the sale's e-receipt goes to (its `sendToGate` is the strategy's to set).
    virtual ReceiptChoice receipt() const = 0;
};

/// "Картын гүйлгээний хариу ирсэнгүй. Терминал дээрх сүүлийн гүйлгээг шалгана уу.": a card
/// operation whose answer never came.
QString cardReplyLostMessage();
/// "Энэ үйлдлийг төхөөрөмж дэмжихгүй": an operation with no device behind it.
QString unsupportedOnDeviceMessage();
/// "Картын гүйлгээг хадгалж чадсангүй. Гүйлгээ илгээгдсэнгүй.": a card charge that could
/// not be kept in the store before it left, so it was not sent.
QString cardChargeNotKeptMessage();

/// The base of the payment strategies: keeps what one operation needs, runs the operations
/// the dispatcher names and turns every kind of answer into one PaymentProcessResponse. A
/// strategy lives for one operation. UI thread only.
class QirTransactionBase {
public:
    using Json = nlohmann::ordered_json;
    /// What a strategy operation may answer: nothing, a response, a terminal-link or bridge
    /// answer, a payment-service answer, or a plain map {"status", "refId" | "error"}.
    using Answer = std::variant<std::monostate, PaymentProcessResponse, qir_connect::ConnectResponse,
                                third_party_payment::TppResponse, Json>;

    QirTransactionBase(CartState cart, PaymentView view, std::shared_ptr<CardSaleUpload> upload, bool sendToGate,
                       double amount, PaymentProcessOptions options = {});
    virtual ~QirTransactionBase();

    /// {"amount": the amount} with the strategy's own keys.
    virtual Json prepareRequest() const;

    QCoro::Task<PaymentProcessResponse> makeTransaction();
    QCoro::Task<PaymentProcessResponse> makeVoid();
    QCoro::Task<PaymentProcessResponse> makeCancel();
    QCoro::Task<PaymentProcessResponse> makePassMpm();
    QCoro::Task<PaymentProcessResponse> makePassCpm();
    QCoro::Task<PaymentProcessResponse> makeRefund();
    QCoro::Task<PaymentProcessResponse> makeSettlement();
    /// Raises PaymentOperationError when the strategy answers anything but a response.
    QCoro::Task<PaymentProcessResponse> makeInquiry(Json request);
    QCoro::Task<PaymentProcessResponse> checkConnection() { return verifyConnection(); }

    virtual QCoro::Task<Answer> processTransaction(Json request) = 0;
    virtual QCoro::Task<Answer> processVoid(Json request);
    virtual QCoro::Task<Answer> processCancel(Json request);
    virtual QCoro::Task<Answer> processPassMpm(Json request);
    virtual QCoro::Task<Answer> processPassCpm(Json request);
    virtual QCoro::Task<Answer> processRefund();
    virtual QCoro::Task<Answer> processSettlement();
    virtual QCoro::Task<Answer> processInquiry(Json request);
    virtual QCoro::Task<PaymentProcessResponse> verifyConnection() = 0;
    /// Configured (only the Android strategy checks anything).
    virtual QCoro::Task<PaymentProcessResponse> verifyConfiguration();
    /// The base rule: a response unchanged; a map with "status" "success" → success with
    /// {"amount", "refId"}; anything else → failure with {"amount", "error"}.
    virtual PaymentProcessResponse handleResponse(const Answer& answer) const;

    /// Hands an approved card sale over: replaces the paid cart's metadata with `data` (card
    /// numbers masked) and, unless the cart is an invoice bridge cart, uploads the sale.
    /// Runs to its end even when the view went away, so the charged sale is recorded.
    QCoro::Task<bool> makeSetBankTransaction(Json data);

    double amount() const { return m_amount; }
    const CartState& cart() const { return m_cart; }
    bool viewShown() const { return m_view && m_view(); }

protected:
    /// The status rule of the terminal-link and payment-service answers, shared by the
    /// strategies: "ok" (any case) → success; a lost answer → the lost-reply failure;
    /// otherwise a failure with the answer's message. Nothing is shown here: the dispatcher
    /// turns the message into the cashier's sentence and its caller shows that once.
    PaymentProcessResponse statusRule(const QString& status, const std::optional<Json>& data,
                                      const std::optional<QString>& message, bool lost) const;
    /// The answer of an operation with no device behind it.
    static PaymentProcessResponse notOnDevice();
    /// A sale charge on the terminal (`mpm`: its MPM payment), kept in the store from before
    /// it leaves (card strategies, not an invoice bridge cart) until its sale is stored, a
    /// decline or a refusal.
    QCoro::Task<PaymentProcessResponse> makeKeptCharge(bool mpm);
    /// The name a card strategy keeps its charges in progress under; empty for a method
    /// that charges no card (its sale is kept by nothing before it leaves).
    virtual QString terminalName() const { return {}; }

    PaymentView m_view;
    double m_amount;
    std::shared_ptr<CardSaleUpload> m_upload;
    CartState m_cart;
    bool m_sendToGate;
    PaymentProcessOptions m_options;
    /// An approval was handed to the upload: the kept charge is the upload's from then on.
    bool m_handedOver = false;
    /// The charge of this operation is in the card-charge journal.
    bool m_chargeKept = false;
};

} // namespace zarv
