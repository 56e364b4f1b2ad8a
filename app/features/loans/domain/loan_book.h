#pragma once

#include "features/loans/domain/loan_payment.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>

namespace zarv {

/// The three groups of the loan list, in the order of its chips.
enum class LoanFilter { open, paid, returned };

/// Loans shared between the list, the detail and the close screens: the detail zeroes the
/// remaining amount of the shown record in place after a payment.
using LoanRef = std::shared_ptr<LoanPayment>;

/// The loans of one date, newest date first ("-" for loans without a date, last).
struct LoanGroup {
    QString dateKey;
    QList<LoanRef> loans;
    /// The remaining amounts under `open`, the totals under the others.
    double sum = 0;
};

/// The loans of one load and the invoice numbers that refund invoices name: filters, counts,
/// the search and the date groups. A plain value; cheap to rebuild on every keystroke.
struct LoanBook {
    QList<LoanRef> loans;
    QSet<QString> returnedNumbers;

    /// Cancelled or returned by its own fields, or named (trimmed, not empty) by a refund.
    bool isReturned(const LoanPayment& loan) const;
    /// Every loan belongs to exactly one filter.
    bool matches(const LoanPayment& loan, LoanFilter filter) const;
    int countFor(LoanFilter filter) const;
    /// The loans of `filter` that pass `search` (lower-cased, not trimmed), in load order.
    QList<LoanRef> visible(LoanFilter filter, const QString& search) const;
    /// visible() grouped by date.
    QList<LoanGroup> groups(LoanFilter filter, const QString& search) const;

    /// The part of "invoice_date" before its first "T"; "-" without a date.
    static QString dateKeyOf(const LoanPayment& loan);
    /// An amount as the search compares it: a plain number without grouping.
    static QString plainNumber(double value);
};

/// The loans of an invoice list reply's "ret" ("data"; none when absent). Throws
/// LoanRecordError for a reply or record it cannot read. Safe on a worker thread.
QList<LoanPayment> parseLoanList(const nlohmann::ordered_json& ret);
/// The "origin" and "reference" texts (trimmed, not empty) of the refund invoices of a
/// reply's "ret". Never throws.
QSet<QString> returnedInvoiceNumbers(const nlohmann::ordered_json& ret);

} // namespace zarv
