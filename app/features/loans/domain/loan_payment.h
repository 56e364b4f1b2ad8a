#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>

namespace zarv {

/// A record that the back-office sent in a shape the loan screens cannot read.
class LoanRecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// One sold line of a loan's invoice.
struct LoanLine {
    std::optional<QString> description{};
    double quantity = 0;
    double priceUnit = 0;
    double amount = 0;
    bool isPromotionItem = false;
};

/// Where a loan stands, derived from its fields on every read.
enum class LoanLifecycleStatus { open, fullyPaid, cancelledOrReturned };

/// A loan (credit sale) as the back-office keeps it: one invoice object of the invoice list
/// or the invoice detail. The terminal never stores loans; every field is optional (an
/// absent key and a JSON null read alike). Objects and arrays are kept as they came.
struct LoanPayment {
    using Json = nlohmann::ordered_json;

    std::optional<QString> pk{};
    /// Any JSON value of the back-office, as text ("99" marks a cancelled or returned loan).
    std::optional<QString> flag{};
    std::optional<QString> invoiceNumber{};
    std::optional<QString> internalNumber{};
    std::optional<QString> origin{};
    std::optional<QString> invoiceDate{};
    std::optional<QString> invoiceDuedate{};
    std::optional<Json> invoiceType{};
    std::optional<Json> invoiceStatus{};
    std::optional<QString> paymentStatus{};
    std::optional<QString> customerId{};
    std::optional<QString> customerName{};
    std::optional<QString> customerCode{};
    std::optional<Json> customer{};
    std::optional<double> untaxedAmount{};
    std::optional<double> totalVat{};
    std::optional<double> totalCapitalTax{};
    std::optional<double> taxesAmount{};
    std::optional<double> totalDiscount{};
    std::optional<double> totalAmount{};
    std::optional<double> preAmount{};
    std::optional<double> totalPaid{};
    std::optional<double> totalReturnAmount{};
    std::optional<Json> returnLines{};
    std::optional<double> remainingAmount{};
    std::optional<QString> branchId{};
    std::optional<QString> branchName{};
    std::optional<QString> locationId{};
    std::optional<QString> locationName{};
    std::optional<QString> contractNumber{};
    std::optional<QString> closedDate{};
    std::optional<Json> docPaths{};
    std::optional<QString> description{};
    std::optional<QString> debitAccountId{};
    std::optional<QString> creditAccountId{};
    std::optional<QString> lastUpdatedFormat{};
    /// An array of line objects.
    std::optional<Json> lines{};
    std::optional<Json> payments{};
    /// The ledger account's "key".
    std::optional<QString> account{};
    std::optional<Json> transaction{};

    /// Reads one invoice object. Throws LoanRecordError when a value has another JSON type
    /// than its field's, or when "account" is missing or not an object.
    static LoanPayment fromJson(const Json& json);
    /// All 40 keys in the back-office's order, absent values as null; "account" as its key
    /// text (so the result is not the shape fromJson reads).
    Json toJson() const;

    /// The sold lines, in order (absent numbers 0, an absent promotion flag false).
    QList<LoanLine> loanLines() const;
    /// "remaining_amount", 0 when absent.
    double remaining() const { return remainingAmount.value_or(0.0); }

    // Status rules: the only source of a loan's state for the list, the detail and the close.
    bool isCancelledOrReturned() const;
    bool isFullyPaid() const;
    LoanLifecycleStatus lifecycleStatus() const;
    bool canPay() const;

    bool operator==(const LoanPayment&) const = default;

private:
    /// The lower-cased "key" of "invoice_type", else its "value"; none without either.
    std::optional<QString> invoiceTypeKey() const;
};

} // namespace zarv
