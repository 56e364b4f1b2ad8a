#pragma once

#include "features/loans/domain/loan_instrument_service.h"
#include "features/loans/domain/loan_payment.h"
#include "foundation/responses/generic_response.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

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
/// An entry is keyed by the invoices and the amount it paid (keyFor); a close of any of
/// those invoices sends that entry again, as it was, instead of taking money.
class PendingLoanPayments {
public:
    static constexpr const char* kStoreKey = "LOAN_PENDING_PAYMENTS";

    struct Entry {
        LoanPaymentMethod method = LoanPaymentMethod::cash;
        double amount = 0;
        /// The close request as it was first built, terminal references included: one
        /// loan's ("invoice_id") or a customer's ("customer_id", "invoice_ids").
        nlohmann::ordered_json body = nlohmann::ordered_json::object();
        std::optional<nlohmann::ordered_json> cardInfo{};
        std::optional<QString> passOrderId{};
        /// What the cashier is shown of it.
        QStringList invoiceNumbers{};
        QString customerName{};
        /// A close of this payment went out and no usable answer came: the back-office may
        /// hold it. The loans are read before the close is sent again.
        bool answerLost = false;

        /// The invoices the close pays, from its request.
        QStringList invoiceIds() const;
        bool byCustomer() const { return body.contains("customer_id"); }
        /// "#INV-1, #INV-2 · customer · 15,000.00₮ · Карт".
        QString describe() const;
    };
    struct Kept {
        QString key;
        Entry entry;
    };

    /// Takes the store from the service locator unless given.
    explicit PendingLoanPayments(std::shared_ptr<StorageService> storage = nullptr);

    /// The key of a payment of `invoiceIds` (in any order) for `amount`.
    static QString keyFor(QStringList invoiceIds, double amount);

    std::optional<Entry> find(const QString& key) const;
    /// Every kept payment, in key order.
    QList<Kept> all() const;
    /// The first kept payment that paid any of `invoiceIds`.
    std::optional<Kept> covering(const QStringList& invoiceIds) const;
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
        /// The money is taken but could not be kept: the close was not sent.
        notKept,
    };
    Kind kind = Kind::cancelled;
    QString message{};
    GenericResponse reply{};
    /// The method the money was taken by (the stored one on a resend).
    LoanPaymentMethod method = LoanPaymentMethod::cash;
    /// True when the close resent money taken by an earlier attempt (`kept`).
    bool resent = false;
    /// Closed, found so by reading the loans after a close without an answer: `reply` holds
    /// no receipt, only writeFoundDoneText() as its message.
    bool foundDone = false;
    std::optional<PendingLoanPayments::Entry> kept{};
};

/// "Төлбөр авагдсан боловч хадгалж чадсангүй ...": what the cashier is told of money taken
/// that could not be kept (its close is not sent).
QString loanPaymentNotKeptMessage();
/// "Өмнө авсан төлбөрийг дахин илгээж байна: " + the entry described: what the cashier is
/// shown when a close sends a kept payment again instead of taking money.
QString keptPaymentResentText(const PendingLoanPayments::Entry& entry);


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

/// Posts a close request to its path: a customer's ("customer_id") or one loan's.
QCoro::Task<GenericResponse> postLoanClose(std::shared_ptr<ApiService> api, nlohmann::ordered_json body);

/// Runs one close: when a kept payment paid any of `invoiceIds`, shows it and sends its close
/// again as it was (whatever method was pressed); otherwise collects the money, keeps it as
/// pending and sends the close. Money that could not be kept is not sent (notKept).
/// `buildBody` makes the request from the method, the amount and the terminal references.
struct LoanCloseSteps {
    /// The bridge cart's key of the collect (the loan's pk, "customer_" + the customer id).
    QString key;
    QStringList invoiceIds{};
    QStringList invoiceNumbers{};
    QString customerName{};
    LoanPaymentMethod method = LoanPaymentMethod::cash;
    double amount = 0;
    QList<BankListModel> bankList{};
    QString passValue{};
    QPointer<QWidget> context{};
    std::function<nlohmann::ordered_json(LoanPaymentMethod, double, const std::optional<nlohmann::ordered_json>&)> buildBody{};
    std::shared_ptr<ApiService> api{};
    /// Shows the kept payment that is sent again instead of taking money.
    std::function<void(const PendingLoanPayments::Entry&)> onKept{};
};
/// Raises what collect raises (before any money was taken).
/// Takes its own copies of the instrument and the pending store, so that it runs to its end
/// (the money kept) even when the screen that started it is gone.
QCoro::Task<LoanCloseOutcome> runLoanClose(LoanInstrumentService instrument, PendingLoanPayments pending, LoanCloseSteps steps);

/// Sends the kept payment `key` again as it was and removes it once the back-office
/// accepted the close. Nothing to send: notCollected. A close without an answer is never
/// sent again blind: the loans it pays are read (each paid in full: closed, foundDone; any
/// still owing: sent again; not readable: refused with writeOutcomeNotKnownText(), the
/// payment kept and marked so that the next attempt reads first).
QCoro::Task<LoanCloseOutcome> resendKeptLoanPayment(PendingLoanPayments pending, std::shared_ptr<ApiService> api, QString key);

} // namespace zarv
