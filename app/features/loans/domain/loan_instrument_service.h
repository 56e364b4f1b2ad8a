#pragma once

#include "features/payments/payments_feature.h"
#include "foundation/records/system/bank_list_model.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>
#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace zarv {

class ApiService;
class PosService;

/// The ways of paying a loan off, in index order.
enum class LoanPaymentMethod { cash, card, pass, account };
/// "cash", "bank", "bank", "account": sent as "journal_type".
QString journalCodeOf(LoanPaymentMethod method);
/// "Бэлэн", "Карт", "Pass", "Данс".
QString labelOf(LoanPaymentMethod method);
/// The method whose enum name is `name` ("cash", "card", "pass", "account").
std::optional<LoanPaymentMethod> loanPaymentMethodNamed(const QString& name);
QString nameOf(LoanPaymentMethod method);

/// What a collect did: the money was taken (success), the cashier left (cancelled, no error
/// to show), or it failed with a message.
struct LoanInstrumentResult {
    bool success = false;
    bool cancelled = false;
    std::optional<QString> message{};
    /// The terminal's references, merged into the close request.
    std::optional<nlohmann::ordered_json> cardInfo{};
    /// The Pass order that was paid by QR.
    std::optional<QString> passOrderId{};

    static LoanInstrumentResult paid() { return {.success = true}; }
    static LoanInstrumentResult cancel() { return {.cancelled = true}; }
    static LoanInstrumentResult failed(QString message) { return {.message = std::move(message)}; }
    bool operator==(const LoanInstrumentResult&) const = default;
};

/// Texts of the results that recur.
namespace LoanInstrumentTexts {
inline QString amountNotPositive() { return QStringLiteral("Төлөх дүн 0-ээс их байх ёстой"); }
inline QString noPosInfo() { return QStringLiteral("ПОС-ийн мэдээлэл олдсонгүй"); }
inline QString noPassOrderId() { return QStringLiteral("Pass захиалгын дугаар ирсэнгүй"); }
inline QString timedOut() { return QStringLiteral("Төлбөрийн хугацаа дууслаа"); }
} // namespace LoanInstrumentTexts

/// How a Pass order paid by QR ended.
enum class PassQrOutcome { paid, timedOut, cancelled };

/// Shows a Pass order's QR and watches it until it is paid, given up after its time, or left
/// by the cashier (a closed dialog or a view that went away counts as left). `check` answers
/// true for paid, false for failed at the service, none for not decided. Always completes.
/// An order that is left is checked a last time (a paid answer counts as paid) before
/// `cancelOrder` cancels it at the service.
using PassQrMonitor = std::function<QCoro::Task<PassQrOutcome>(
    QPointer<QWidget> context, QString orderId, QString qrText, std::function<QCoro::Task<std::optional<bool>>()> check,
    std::function<QCoro::Task<>()> cancelOrder)>;

/// Asks the customer's Pass payment code (18 characters from a scanner) in a dialog; none
/// when the cashier cancelled.
using CpmCodeAsk = std::function<QCoro::Task<std::optional<QString>>(QPointer<QWidget> context)>;

/// Takes the money of a loan close: cash and account at once, card on a terminal through the
/// payment dispatcher over a bridge cart (no sale is uploaded for it), Pass by the terminal's
/// MPM or CPM, or by a back-office order paid by QR. Stateless between calls; the screens keep
/// the busy flag that allows one collect at a time.
class LoanInstrumentService {
public:
    struct Ports {
        /// The dispatcher (a new one per operation by default).
        std::function<std::unique_ptr<PaymentProcessor>()> makeProcessor{};
        CpmCodeAsk askCpmCode{};
        PassQrMonitor monitorPassQr{};
    };

    /// Takes the facade and the POS service from the service locator unless given.
    explicit LoanInstrumentService(std::shared_ptr<ApiService> api = nullptr, std::shared_ptr<PosService> pos = nullptr);

    /// The process-wide ports: the CPM dialog and the QR monitor are installed by the loans
    /// feature; tests replace them.
    static Ports& defaultPorts();

    /// Takes `amount` by `method`. `key` names the loan (its pk) or the customer
    /// ("customer_" + id); `passValue` is the Pass mode ("CPM", "MPM_1", "MPM_2"). Raises
    /// what the dispatcher raises (a view that is gone, no ready card method).
    QCoro::Task<LoanInstrumentResult> collect(QList<BankListModel> bankList, QPointer<QWidget> context, QString key,
                                              LoanPaymentMethod method, QString passValue, double amount);

    /// The terminal references of an approved payment (see the close request).
    static std::optional<nlohmann::ordered_json> normalizeCardInfo(const std::optional<nlohmann::ordered_json>& data,
                                                                   const std::optional<nlohmann::ordered_json>& metadata);
    /// goConnection for a selected, connected bank "05"; else ippos for "15"; else none.
    static std::optional<PaymentOption> resolveCardOption(const QList<BankListModel>& bankList);
    /// The cart that stands for the loan at the dispatcher.
    static CartState buildBridgeCart(const QString& key, double amount);

private:
    enum class Terminal { sale, passMpm, passCpm };
    QCoro::Task<LoanInstrumentResult> collectOnTerminal(Terminal operation, std::optional<PaymentOption> option,
                                                        QPointer<QWidget> context, QString key, double amount,
                                                        std::optional<QString> cpmCode, QString fallback);
    QCoro::Task<LoanInstrumentResult> collectPassCpm(std::optional<PaymentOption> option, QPointer<QWidget> context,
                                                     QString key, double amount);
    QCoro::Task<LoanInstrumentResult> collectPassOrder(QPointer<QWidget> context, double amount);
    static LoanInstrumentResult resultFrom(const PaymentProcessResponse& response, const CartState& bridge,
                                           const QString& fallback);

    std::shared_ptr<ApiService> m_api;
    std::shared_ptr<PosService> m_pos;
};

} // namespace zarv
