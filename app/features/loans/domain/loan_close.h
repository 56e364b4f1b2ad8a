#pragma once

#include "features/loans/domain/loan_instrument_service.h"
#include "features/loans/domain/loan_payment.h"
#include "foundation/responses/generic_response.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcorotask.h>

#include <memory>
#include <optional>

namespace zarv {

class ApiService;
class StorageService;

/// Money taken for a loan close that the back-office has not accepted yet. Kept in the
/// config box under one key ("LOAN_PENDING_PAYMENTS", a map from the close's key to its
/// entry), written before the close request leaves and removed only when a close succeeded,
/// so that a refused or lost close is sent again without taking the money a second time.
class PendingLoanPayments {
public:
    static constexpr const char* kStoreKey = "LOAN_PENDING_PAYMENTS";

    struct Entry {
        LoanPaymentMethod method = LoanPaymentMethod::cash;
        double amount = 0;
        /// The close request as it was first built, terminal references included.
        nlohmann::ordered_json body = nlohmann::ordered_json::object();
        std::optional<nlohmann::ordered_json> cardInfo{};
        std::optional<QString> passOrderId{};
    };

    /// Takes the store from the service locator unless given.
    explicit PendingLoanPayments(std::shared_ptr<StorageService> storage = nullptr);

    std::optional<Entry> find(const QString& key) const;
    /// One atomic put of the whole map; false when it was not stored.
    bool save(const QString& key, const Entry& entry);
    bool remove(const QString& key);

private:
    nlohmann::ordered_json readAll() const;
    bool writeAll(const nlohmann::ordered_json& all);
    std::shared_ptr<StorageService> m_storage;
};

/// What became of one close attempt.
struct LoanCloseOutcome {
    enum class Kind {
        /// The back-office accepted the close; `reply` holds its answer.
        closed,
        /// The cashier left the payment: nothing to show.
        cancelled,
        /// No money was taken; `message` says why.
        notCollected,
        /// The money is taken (and kept as pending) but the back-office refused the close.
        refused,
    };
    Kind kind = Kind::cancelled;
    QString message{};
    GenericResponse reply{};
    /// The method the money was taken by (the stored one on a resend).
    LoanPaymentMethod method = LoanPaymentMethod::cash;
    /// True when the close resent money taken by an earlier attempt.
    bool resent = false;
};

/// The close request of one loan: "invoice_id", "invoice_number", "date", "amount",
/// "journal_type", "vat_service_code", then the terminal references.
nlohmann::ordered_json loanCloseBody(const LoanPayment& loan, const QString& date, double amount, LoanPaymentMethod method,
                                     const QString& serviceCode, const std::optional<nlohmann::ordered_json>& cardInfo);
/// The close request of a customer's loans: "customer_id", "invoice_ids", "date", "amount",
/// "journal_type", then the terminal references.
nlohmann::ordered_json customerCloseBody(const QString& customerId, const QStringList& invoiceIds, const QString& date,
                                         double amount, LoanPaymentMethod method,
                                         const std::optional<nlohmann::ordered_json>& cardInfo);
/// The close reply's "ret" made ready for the sale receipt: "loan_payment_method", "date"
/// from "datetime" when empty, and the discount of every discounted line.
nlohmann::ordered_json prepareLoanReceipt(nlohmann::ordered_json ret, LoanPaymentMethod method);
/// Today in the process clock's time, "yyyy-MM-dd".
QString loanCloseDate();

/// Runs one close: resends the pending payment of `key` when there is one, otherwise
/// collects the money, keeps it as pending and sends the close. `buildBody` makes the
/// request from the method, the amount and the terminal references; `send` posts it.
struct LoanCloseSteps {
    QString key;
    LoanPaymentMethod method = LoanPaymentMethod::cash;
    double amount = 0;
    QList<BankListModel> bankList{};
    QString passValue{};
    QPointer<QWidget> context{};
    std::function<nlohmann::ordered_json(LoanPaymentMethod, double, const std::optional<nlohmann::ordered_json>&)> buildBody{};
    std::function<QCoro::Task<GenericResponse>(nlohmann::ordered_json)> send{};
};
/// Raises what collect raises (before any money was taken).
/// Takes its own copies of the instrument and the pending store, so that it runs to its end
/// (the money kept) even when the screen that started it is gone.
QCoro::Task<LoanCloseOutcome> runLoanClose(LoanInstrumentService instrument, PendingLoanPayments pending, LoanCloseSteps steps);

} // namespace zarv
