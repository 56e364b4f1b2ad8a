#pragma once

#include "backend/payment_connectors/terminal_link/payment_request.h"
#include "backend/payment_connectors/terminal_link/qir_connect.h"
#include "backend/payment_connectors/third_party/third_party_payment.h"
#include "features/payments/domain/terminal_transaction_base.h"

#include <QString>

#include <optional>

namespace zarv {

struct InfoModel;

/// The amount truncated toward zero as a decimal integer (1500.75 → "1500").
QString integerAmountText(double amount);
/// The shortest decimal text that reads back to `value`, with ".0" kept for whole numbers.
QString numberText(double value);
/// Today's local date as "yyyyMMdd" (the injectable clock).
QString dateReference();

/// The card terminal behind the terminal-link program on this machine.
class GoConnection : public QirTransactionBase {
public:
    using QirTransactionBase::QirTransactionBase;

    Json prepareRequest() const override;
    QCoro::Task<Answer> processTransaction(Json request) override;
    QCoro::Task<Answer> processVoid(Json request) override;
    QCoro::Task<Answer> processPassMpm(Json request) override;
    QCoro::Task<Answer> processPassCpm(Json request) override;
    QCoro::Task<Answer> processRefund() override;
    QCoro::Task<Answer> processSettlement() override;
    /// Ready only when the program answers and reports its terminal "ok".
    QCoro::Task<PaymentProcessResponse> verifyConnection() override;
    PaymentProcessResponse handleResponse(const Answer& answer) const override;

    /// The "doSaleTransaction" request of `cart` for `amount`.
    static qir_connect::PaymentRequest saleRequest(const CartState& cart, double amount, const std::optional<InfoModel>& info);

protected:
    QString terminalName() const override { return toString(PaymentOption::goConnection); }

private:
    qir_connect::QirConnect m_connect;
};

/// The card terminal application of an Android device.
class AndroidConnection : public QirTransactionBase {
public:
    using QirTransactionBase::QirTransactionBase;

    Json prepareRequest() const override;
    QCoro::Task<Answer> processTransaction(Json request) override;
    QCoro::Task<Answer> processVoid(Json request) override;
    QCoro::Task<Answer> processCancel(Json request) override;
    QCoro::Task<Answer> processPassMpm(Json request) override;
    QCoro::Task<Answer> processPassCpm(Json request) override;
    QCoro::Task<Answer> processSettlement() override;
    QCoro::Task<PaymentProcessResponse> verifyConnection() override;
    QCoro::Task<PaymentProcessResponse> verifyConfiguration() override;
    PaymentProcessResponse handleResponse(const Answer& answer) const override;

protected:
    QString terminalName() const override { return toString(PaymentOption::android); }

private:
    qir_connect::QirConnect m_connect;
};

/// The card terminal behind the IPPOS bridge.
class Ippos : public QirTransactionBase {
public:
    using QirTransactionBase::QirTransactionBase;

    QCoro::Task<Answer> processTransaction(Json request) override;
    /// The bridge's operation "26".
    QCoro::Task<PaymentProcessResponse> verifyConnection() override;
    PaymentProcessResponse handleResponse(const Answer& answer) const override;

protected:
    QString terminalName() const override { return toString(PaymentOption::ippos); }
};

/// QPay QR invoices.
class Qpay : public QirTransactionBase {
public:
    Qpay(CartState cart, PaymentView view, std::shared_ptr<CardSaleUpload> upload, bool sendToGate, double amount,
         PaymentProcessOptions options = {});

    Json prepareRequest() const override;
    QCoro::Task<Answer> processTransaction(Json request) override;
    QCoro::Task<Answer> processCancel(Json request) override;
    QCoro::Task<Answer> processInquiry(Json request) override;
    QCoro::Task<Answer> processVoid(Json request) override;
    QCoro::Task<Answer> processPassMpm(Json request) override;
    QCoro::Task<Answer> processPassCpm(Json request) override;
    QCoro::Task<Answer> processRefund() override;
    QCoro::Task<Answer> processSettlement() override;
    QCoro::Task<PaymentProcessResponse> verifyConnection() override;
    PaymentProcessResponse handleResponse(const Answer& answer) const override;

private:
    third_party_payment::TppRequest baseRequest(third_party_payment::PaymentAction action) const;
    std::optional<QString> orderIdOf(const Json& request) const;

    std::optional<QString> m_orderId;
};

} // namespace zarv
