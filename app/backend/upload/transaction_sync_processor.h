#pragma once

#include "backend/upload/sale_cart_view.h"
#include "backend/upload/txn_notifier.h"
#include "foundation/records/key_value_pair.h"
#include "foundation/records/sale/freezone_passenger.h"
#include "foundation/records/sale/transaction_sync_model.h"
#include "foundation/records/system/epos_health_check_response.h"
#include "foundation/records/system/info_model.h"
#include "utilities/date_time.h"

#include <QList>
#include <QString>

#include <qcorotask.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace zarv {

class ApiService;
class LogService;
class PosService;
class UserService;

/// A payment-method entry of the back-office resource "TRANSACTION_PAYMENT_METHOD": `value`
/// is the method's display name, `key` what goes into a payment line.
using PaymentMethodEntry = KeyValuePair;

/// A cart value or VAT customer entry of the wrong kind: the upload record cannot be built.
class TxnBuildError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The base of the per-payment sale upload: the log service.
class BaseTransactionSync {
public:
    explicit BaseTransactionSync(std::shared_ptr<LogService> log) : m_logService(std::move(log)) {}
    virtual ~BaseTransactionSync() = default;

protected:
    std::shared_ptr<LogService> m_logService;
};

/// The card terminal as the payment screen knows it: an ePOS terminal and its last health
/// check.
struct EposTerminalState {
    bool hasEpos = false;
    std::optional<EposHealthCheckResponse> healthCheckResponse{};
};

/// Where a card sale's upload runs: the holder of the terminal's sales, whether the payment
/// screen that started it is still shown, and how the card terminal's state is read (which
/// may raise). Only what the screen shows depends on `isShown`: the sale is uploaded or
/// stored either way.
struct TxnSyncContext {
    TxnNotifier* notifier = nullptr;
    std::function<bool()> isShown{};
    std::function<EposTerminalState()> terminalState{};
    /// Called once, right after the sale's first record is committed (TxnSendOptions::firstWrite).
    std::function<void(const TransactionSyncModel& sale)> firstWrite{};
};

/// The named arguments of buildTxnPayloadData.
struct TxnBuildOptions {
    /// Free text of the record ("BANK TRANSFER", "MPM_PAYMENT", an MPM order id).
    std::optional<QString> description{};
    /// The channel of the card/QR line: none for cash, transfer and terminal card sales,
    /// "qpay", "Pass", "DiGi-Pay", "Most money", or "mpm" (MPM through the terminal).
    std::optional<QString> methods{};
};

/// The per-payment builder and sender of a sale's upload record. One is made for each
/// payment attempt with the cart being paid; it builds the record from the cart, the POS
/// information, the payments and the cashier, and (for a card sale) uploads and stores it.
class TransactionSyncProcessor : public BaseTransactionSync {
public:
    using OnFailure = std::function<void(const TransactionSyncModel&)>;

    struct Fields {
        std::shared_ptr<UserService> userService{};
        std::shared_ptr<PosService> posService{};
        std::shared_ptr<const SaleCartView> cart{};
        InfoModel info{};
        /// The e-receipt is for a private person (else an organisation).
        bool isPerson = true;
        /// {"reg_no", "name"} of the organisation, or nothing.
        std::optional<nlohmann::ordered_json> vatCustomer{};
        OnFailure onFailure{};
        std::shared_ptr<LogService> logService{};
        std::shared_ptr<ApiService> api{};
    };

    /// Takes the user, POS and API services and the log from the service locator unless given.
    explicit TransactionSyncProcessor(Fields fields);

    const SaleCartView& cart() const { return *m_cart; }
    const InfoModel& info() const { return m_info; }
    /// The uploaded record after a successful syncTransaction; empty before.
    const QList<TransactionSyncModel>& syncedTransactions() const { return m_syncedTransactions; }
    /// What became of the last syncTransaction's sale (nothing before one ran).
    std::optional<TxnOutcome> outcome() const { return m_outcome; }
    /// The record of the last syncTransaction's sale whenever the terminal keeps it (accepted
    /// or stored as failed): what a payment flow prints to finish the sale.
    const std::optional<TransactionSyncModel>& printData() const { return m_printData; }

    /// The back-office's payment methods, fetched anew; empty on any failure.
    QCoro::Task<QList<PaymentMethodEntry>> paymentMethods();
    /// paymentMethods through `api`.
    static QCoro::Task<QList<PaymentMethodEntry>> fetchPaymentMethods(std::shared_ptr<ApiService> api);
    /// Gives the payment lines of a stored sale that have no method key (a card sale stored
    /// before the back-office's methods were read) the key the builder would have given:
    /// the lines are cash, loan, then the bank line, each present when its amount (`cash`,
    /// `loan`, `bank`) is above 0; a bank line named "Qpay" is a QPay line, any other a card.
    static void fillMissingPaymentMethods(QList<PaymentLinesModel>& lines, double cash, double loan, double bank,
                                          const QList<PaymentMethodEntry>& methods);

    /// The upload record of the cart (see the field rules of each key). Raises TxnBuildError
    /// when a cart metadata value or a VAT customer entry is not a text.
    TransactionSyncModel buildTxnPayloadData(const std::optional<nlohmann::ordered_json>& vatCustomer, const QString& userPk,
                                             bool sendToGate, const InfoModel& info, const QList<BankLinesModel>& bankLines,
                                             double paidAmount, double change, const QList<PaymentMethodEntry>& methods,
                                             const std::optional<nlohmann::ordered_json>& loyalty,
                                             const std::optional<FreezonePassenger>& passenger, TxnBuildOptions options = {}) const;

    /// Builds, stores and uploads an approved card sale: the sale is in "failed_card_txn"
    /// before the payment methods are fetched and the request leaves. True when the
    /// back-office accepted it; otherwise the sale stays stored as failed (or, when even the
    /// first write failed, is only logged).
    QCoro::Task<bool> syncTransaction(TxnSyncContext context, bool sendToGate);
    /// Uploads `record` with the card terminal's data and merges the e-receipt reply into it.
    /// When the upload raises before its request left, sends once more without the terminal
    /// data; a raise after that answers false (the sale is stored as failed then).
    QCoro::Task<bool> sendToZarv(TxnSyncContext context, TransactionSyncModel& record);
    /// Waits 500 ms (the customer display shows the e-receipt QR meanwhile).
    QCoro::Task<> showEbarimtQrCode();

    /// "0000", the taxpayer number, the POS serial, `now` as "yyyyMMddhhmmss" (12-hour
    /// "hh": 13:05 gives "01"), the bill number.
    static QString uniqueBillNo(const DateTime& now, const QString& billNo, const InfoModel& info);
    /// A random letter, the branch code, `now` as "yyMMdd", the bill number.
    static QString returnCode(const DateTime& now, const QString& billNo, const InfoModel& info);
    /// One upper-case letter A–Z from the system's random source.
    static QString getRandomString();
    /// The epoch seconds of `now`, rounded up, as text.
    static QString epochText(const DateTime& now);
    /// 0 when a line carries a back-office discount, else the cart's discount (8 decimals).
    static double bonusPaidAmount(const SaleCartView& cart);

private:
    /// The record without the payment lines' method keys.
    TransactionSyncModel buildRecord(const std::optional<nlohmann::ordered_json>& vatCustomer, const QString& userPk, bool sendToGate,
                                     const InfoModel& info, const QList<BankLinesModel>& bankLines, double paidAmount, double change,
                                     const std::optional<nlohmann::ordered_json>& loyalty,
                                     const std::optional<FreezonePassenger>& passenger, const TxnBuildOptions& options) const;
    /// The back-office method name of each payment line of the cart, in line order (cash,
    /// loan, then the card/QR line named by the channel `tag`; none for an unknown tag).
    static QList<std::optional<QString>> paymentMethodNames(const SaleCartView& cart, const std::optional<QString>& tag);
    /// Gives each payment line of `record` the key of its method in `methods`.
    void fillPaymentMethods(TransactionSyncModel& record, const QList<PaymentMethodEntry>& methods,
                            const std::optional<QString>& tag) const;
    QCoro::Task<bool> sendToZarv(TxnSyncContext context, TransactionSyncModel& record, std::optional<BoxKey> pending);

    std::shared_ptr<UserService> m_userService;
    std::shared_ptr<PosService> m_posService;
    std::shared_ptr<const SaleCartView> m_cart;
    InfoModel m_info;
    bool m_isPerson;
    std::optional<nlohmann::ordered_json> m_vatCustomer;
    QList<TransactionSyncModel> m_syncedTransactions;
    OnFailure m_onFailure;
    std::shared_ptr<ApiService> m_api;
    std::optional<TxnOutcome> m_outcome;
    std::optional<TransactionSyncModel> m_printData;
};

} // namespace zarv
