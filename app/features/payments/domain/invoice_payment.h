#pragma once

#include "features/payments/domain/payment_state.h"
#include "features/payments/domain/qpay_payment.h"
#include "features/payments/presentation/qr_payment_handler.h"
#include "foundation/records/sale/transaction_sync_model.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>
#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zarv {

class PaymentNotifier;
struct InfoModel;

/// The tax parts of one invoice payment.
struct InvoiceTaxSplit {
    double cityTax = 0.0;
    double noTax = 0.0;
    double vat = 0.0;

    bool operator==(const InvoiceTaxSplit&) const = default;
};

/// "Бэлнээр", "Картаар", "QPay", "MPM", "Pass/DiGi-Pay", "Шилжүүлэг"; any other method as given.
QString invoicePaymentMethodLabel(const QString& method);
/// "CASH", "CARD", …; any other method in upper case.
QString invoicePaymentTypeCode(const QString& method);
/// "[CODE] Төлбөрийн дугаар: <reference> — <memo>", or "[CODE] <memo>" without a reference.
QString invoicePaymentMemo(const TargetInvoice& invoice, const QString& method);
/// The reply's "result" when that is a map, else the reply itself.
nlohmann::ordered_json unwrapJsonRpcResultMap(const nlohmann::ordered_json& reply);
/// Its "vatps" map, or the map itself when it carries "billId", "qrcode" or "total_vat".
std::optional<nlohmann::ordered_json> extractVatpsFromInvoiceResponse(const nlohmann::ordered_json& map);
/// A number as itself, a text read as a decimal (0 when it does not read), anything else 0.
double asDouble(const nlohmann::ordered_json& value);
/// The tax parts of `amount`: from the e-receipt, else from the invoice's or the order's
/// totals, else from `vatRate` (10 without POS information). Rounded to 8 decimals.
InvoiceTaxSplit deriveInvoiceRecordTax(const TargetInvoice& invoice, const std::optional<nlohmann::ordered_json>& vatps,
                                       double amount, std::optional<double> vatRate);

/// What the local sale record of a registered invoice payment is built from.
struct InvoiceRecordInput {
    TargetInvoice invoice;
    QString method;
    double amount = 0.0;
    nlohmann::ordered_json reply = nlohmann::ordered_json::object();
    bool person = true;
    std::optional<nlohmann::ordered_json> customerInfo{};
    QString cashierName{};
    std::optional<InfoModel> info{};
};
/// The sale record listed among the till's sales, and the e-receipt map it was built with.
std::pair<TransactionSyncModel, std::optional<nlohmann::ordered_json>> invoicePaymentRecord(const InvoiceRecordInput& input);

/// A payment taken from the customer (card approval, paid QR) that the ERP has not
/// registered yet. It stays in the config box under kPendingKey until it is.
struct PendingInvoicePayment {
    static constexpr const char* kPendingKey = "pending_invoice_payment";

    QString method;
    double amount = 0.0;
    TargetInvoice invoice;
    /// Terminal references or the QR order id.
    nlohmann::ordered_json references = nlohmann::ordered_json::object();
    /// The last registration ended without an answer: it may have gone through.
    bool outcomeUnknown = false;
    /// Kept before the terminal was asked to take it, and the terminal's answer never came:
    /// whether the money was taken is for the cashier (and the manager) to say before the
    /// payment is registered or another one is taken.
    bool chargeUnconfirmed = false;

    nlohmann::ordered_json toJson() const;
    static std::optional<PendingInvoicePayment> fromJson(const nlohmann::ordered_json& json);
};

/// The stored payment still to register, if any.
std::optional<PendingInvoicePayment> storedPendingInvoicePayment();

/// "Нэхэмжлэхийн дүн хэтэрсэн. Дээд: " and the amount due with two decimals and "₮".
QString invoiceAmountLimitText(double due);
/// "Дахин бүртгэх"
QString registerAgainLabel();
/// Why no new card or QR payment starts while a taken one waits for its registration.
QString pendingRegistrationFirstText();
/// The warning before a second registration after a registration time-out.
QString registerAgainAfterTimeoutWarning();
/// The error text of a payment taken but not registered.
QString moneyReceivedNotRegisteredText(const QString& reason);
/// "Төлбөр авагдсан боловч хадгалж чадсангүй, нэхэмжлэхэд бүртгэсэнгүй. Менежерт мэдэгдэнэ үү.":
/// a payment taken that could not be kept, so it was not registered.
QString invoicePaymentNotKeptText();

/// The invoice mode of the payment flow: cash on the invoice, the end of every invoice
/// payment (`finalizeInvoicePayment`: the ERP registration, the local sale record and
/// `complete`), and the second registration of a payment taken but not registered. The
/// cart is never touched. UI thread only; nothing raises to the caller.
class InvoicePayment {
public:
    static constexpr std::chrono::seconds kRegisterTimeout{130};

    /// Collects `amount` (else the amount due) for `method` ("qpay", "mpm", "mpm_order") and
    /// answers what was taken with its references, or none when nothing was.
    struct Collected {
        double amount = 0.0;
        nlohmann::ordered_json references = nlohmann::ordered_json::object();
    };
    using Collector = std::function<QCoro::Task<std::optional<Collected>>(QString method, double amount)>;

    /// Whether the terminal took a payment whose answer was lost: true "Тийм", false "Үгүй",
    /// none when the question was closed otherwise.
    using LostReplyQuestion = std::function<QCoro::Task<std::optional<bool>>()>;
    /// The manager's authorisation.
    using ManagerCheck = std::function<QCoro::Task<bool>()>;

    explicit InvoicePayment(PaymentNotifier& payment, PaymentProcessor::StrategyFactory factory = {});

    /// The card payment of `amount` on the invoice (invoice_collection.cpp): the terminal sale
    /// on the invoice's bridge cart, then the registration under "card".
    QCoro::Task<> card(QPointer<QWidget> element, double amount);
    /// The collector of this build: QPay and terminal MPM through the payment dispatcher on
    /// the bridge cart, the QPay QR shown by a QR payment handler.
    Collector defaultCollector();
    /// The QR handler of the running QPay collection (tests), null before the first.
    const std::shared_ptr<QrPaymentHandler>& handler() const { return m_handler; }
    /// The bridge cart that stands for the invoice on the terminal and the QR services.
    static CartState bridgeCart(const TargetInvoice& invoice, double amount);

    /// `cash` in invoice mode (the flow is already `loading`).
    QCoro::Task<> cash(QPointer<QWidget> element, std::optional<double> payAmount);
    /// Registers `registerAmount` (else the amount due, cut to it when more than 0.01 above)
    /// under `method`. `taken`: the money is already with us (card, QR), so it is kept in the
    /// store before the request and removed only once registered.
    QCoro::Task<> finalizeInvoicePayment(QString method, std::optional<double> registerAmount,
                                         std::optional<Collected> taken = std::nullopt);
    /// The step of the QR, MPM and transfer flows in invoice mode: "qpay", "mpm" and
    /// "mpm_order" collect through the collector first; every other method registers at once.
    QCoro::Task<> invoiceStep(QString method, std::optional<double> registerAmount);
    /// "Дахин бүртгэх": registers the stored payment once more, collecting nothing. After a
    /// time-out the first press only warns (false); the next registers.
    QCoro::Task<bool> registerAgain();
    /// Whether the error page offers "Дахин бүртгэх".
    bool canRegisterAgain() const;

    void setCollector(Collector collector) { m_collector = std::move(collector); }
    void setLostReplyQuestion(LostReplyQuestion question) { m_question = std::move(question); }
    void setManagerCheck(ManagerCheck check) { m_managerCheck = std::move(check); }
    /// Builds and stores the local sale record; any failure is only logged.
    void saveInvoicePaymentRecord(const TargetInvoice& invoice, const QString& method, const nlohmann::ordered_json& reply,
                                  double amount);

private:
    QCoro::Task<> registerPayment(QString method, double amount, bool pending);
    /// After a registration without an answer: whether the ERP holds it (its amount due fell
    /// by `amount`); none when that cannot be read.
    QCoro::Task<std::optional<bool>> registeredMeanwhile(TargetInvoice invoice, double amount);
    /// The end of a registered payment: the kept copy dropped (`kept`), the local sale record
    /// and `complete`.
    QCoro::Task<> completeRegistered(TargetInvoice invoice, QString method, nlohmann::ordered_json reply, double amount, bool kept);
    /// True (and `error` with pendingRegistrationFirstText) while a taken payment is kept.
    bool refuseWhilePending();
    /// A kept terminal payment whose answer was lost is settled before anything else is paid
    /// or registered: the cashier says whether the terminal took it, and the manager agrees;
    /// taken, it is registered; not taken, it is forgotten. True when the flow may go on (no
    /// such payment, or it was not taken); false when it was registered, or stays kept.
    QCoro::Task<bool> settleUnconfirmedCharge();
    /// Keeps `method`'s payment of `amount` on the invoice before the terminal is asked to
    /// take it; false (and `error`) when it could not be kept, and then nothing is sent.
    QCoro::Task<bool> keepBeforeTheTerminal(const QString& method, double amount);
    /// After the terminal's answer to a kept payment: a refusal forgets it; a lost answer keeps
    /// it unconfirmed and says so (true).
    QCoro::Task<bool> settleTerminalFailure(const PaymentProcessResponse& answer);
    void fail(const QString& text);

    QCoro::Task<std::optional<Collected>> collectQpay(double amount);
    QCoro::Task<std::optional<Collected>> collectTerminalMpm(double amount);
    QCoro::Task<std::optional<Collected>> collectPassOrder(double amount);
    /// Shows `qr` through a new QR handler and waits for its one outcome; the collected
    /// amount when paid, else none with the flow back on the payment types.
    QCoro::Task<std::optional<Collected>> awaitQr(std::shared_ptr<QrPaymentHandler> handler, QString orderId, double amount,
                                                  QrPaymentHandler::StatusCheck check, QrPaymentHandler::OrderCancel cancel);

    PaymentNotifier& m_payment;
    PaymentProcessor::StrategyFactory m_factory;
    Collector m_collector;
    std::shared_ptr<QrPaymentHandler> m_handler;
    LostReplyQuestion m_question;
    ManagerCheck m_managerCheck;
    bool m_cardRunning = false;
    bool m_warnedAfterTimeout = false;
};

} // namespace zarv

namespace zarv {

/// The session's invoice flow, as the payment feature installs it (null before and once its
/// payment notifier is gone).
void installInvoicePayment(std::shared_ptr<InvoicePayment> flow);
std::shared_ptr<InvoicePayment> installedInvoicePayment();

} // namespace zarv
