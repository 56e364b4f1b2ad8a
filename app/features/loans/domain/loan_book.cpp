/*
 * Splits loaded loans into open, paid and returned, narrows them by a search text and gathers them
 * by date with a sum for each. groups() builds on visible(), which like countFor() asks matches(),
 * and matches() settles the returned question before it looks at payment. Results are worked out
 * from the current field values on each call, and the lists share the loan records instead of
 * copying them. The two free functions turn reply JSON into the loans and the refund numbers.
 */
#include "features/loans/domain/loan_book.h"

#include "utilities/money.h"

#include <functional>
#include <map>

namespace zarv {

bool LoanBook::isReturned(const LoanPayment& loan) const
{
    if (loan.isCancelledOrReturned())
        return true;
    const QString number = loan.invoiceNumber.value_or(QString()).trimmed();
    return !number.isEmpty() && returnedNumbers.contains(number);
}

bool LoanBook::matches(const LoanPayment& loan, LoanFilter filter) const
{
    const bool returned = isReturned(loan);
    switch (filter) {
    case LoanFilter::open: {
        const double left = loan.remaining();
        // left > 0 drops an overpaid loan and almostZero() a rounding leftover, so neither is
        // listed as owing.
        return !returned && !loan.isFullyPaid() && left > 0 && !almostZero(left);
    }
    case LoanFilter::paid: return !returned && loan.isFullyPaid();
    case LoanFilter::returned: return returned;
    }
    return false;
}

int LoanBook::countFor(LoanFilter filter) const
{
    int count = 0;
    for (const LoanRef& loan : loans)
        count += matches(*loan, filter) ? 1 : 0;
    return count;
}

QString LoanBook::plainNumber(double value)
{
    // Whole amounts print as integers, so 1500000.0 becomes "1500000"; others keep up to 15
    // significant digits without trailing zeros, so 1234.50 becomes "1234.5".
    if (value == static_cast<double>(static_cast<long long>(value)))
        return QString::number(static_cast<long long>(value));
    return QString::number(value, 'g', 15);
}

QList<LoanRef> LoanBook::visible(LoanFilter filter, const QString& search) const
{
    const QString query = search.toLower();
    QList<LoanRef> out;
    for (const LoanRef& loan : loans) {
        if (!matches(*loan, filter))
            continue;
        if (!query.isEmpty()) {
            // One hit is enough. A missing name, number or date is compared as empty text, which
            // cannot contain a non-empty query.
            const bool found = loan->customerName.value_or(QString()).toLower().contains(query)
                || loan->invoiceNumber.value_or(QString()).toLower().contains(query)
                || (loan->totalAmount && plainNumber(*loan->totalAmount).contains(query))
                || loan->invoiceDate.value_or(QString()).contains(query);
            if (!found)
                continue;
        }
        out.append(loan);
    }
    return out;
}

QString LoanBook::dateKeyOf(const LoanPayment& loan)
{
    if (!loan.invoiceDate)
        return QStringLiteral("-");
    return loan.invoiceDate->section(QLatin1Char('T'), 0, 0);
}

QList<LoanGroup> LoanBook::groups(LoanFilter filter, const QString& search) const
{
    // Keys are distinct, so descending text order is a strict order; "-" sorts below digits.
    std::map<QString, LoanGroup, std::greater<>> byDate;
    for (const LoanRef& loan : visible(filter, search)) {
        const QString key = dateKeyOf(*loan);
        // The first loan of a date creates its group with a zero sum; later ones append, so load
        // order holds inside a date.
        LoanGroup& group = byDate[key];
        group.dateKey = key;
        group.loans.append(loan);
        group.sum += filter == LoanFilter::open ? loan->remaining() : loan->totalAmount.value_or(0.0);
    }
    QList<LoanGroup> out;
    for (auto& [key, group] : byDate)
        out.append(std::move(group));
    return out;
}

QList<LoanPayment> parseLoanList(const nlohmann::ordered_json& ret)
{
    QList<LoanPayment> out;
    if (!ret.is_object())
        throw LoanRecordError("the invoice list reply is not an object");
    const auto data = ret.find("data");
    // A missing or null "data" means no loans, while another type throws, so a malformed reply is
    // not shown as an empty list.
    if (data == ret.end() || data->is_null())
        return out;
    if (!data->is_array())
        throw LoanRecordError("the invoice list \"data\" is not an array");
    out.reserve(static_cast<qsizetype>(data->size()));
    for (const auto& invoice : *data)
        out.append(LoanPayment::fromJson(invoice));
    return out;
}

QSet<QString> returnedInvoiceNumbers(const nlohmann::ordered_json& ret)
{
    QSet<QString> out;
    if (!ret.is_object())
        return out;
    const auto data = ret.find("data");
    // Unlike parseLoanList(), a wrong shape gives an empty set here, which leaves a loan's own
    // fields to mark it returned.
    if (data == ret.end() || !data->is_array())
        return out;
    for (const auto& invoice : *data) {
        if (!invoice.is_object())
            continue;
        for (const char* key : {"origin", "reference"}) {
            const auto it = invoice.find(key);
            if (it == invoice.end() || it->is_null())
                continue;
            // A number such as 1024 is dumped to "1024" to compare with invoice number texts;
            // strings are read directly because dump() would add quotes.
            const QString text = (it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump()))
                                     .trimmed();
            if (!text.isEmpty())
                out.insert(text);
        }
    }
    return out;
}

} // namespace zarv
