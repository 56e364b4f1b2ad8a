/*
 * Reads the payment-type reply in either of its two forms and turns it into rows, cards and
 * totals. Lookups go through small tolerant helpers, so a missing or oddly typed field becomes an
 * empty text, a dash or zero instead of an exception. The day-by-day form flows from its day
 * entries into day rows, which are then summed into a totals row; the table form is summed
 * straight from the JSON. Sorting is the one step that changes the report, replacing its day list
 * in place.
 */
#include "features/shift/domain/payment_type_report_rows.h"

#include "features/shift/domain/shift_report_rows.h"

#include "utilities/date_time.h"
#include "utilities/format.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <variant>

namespace zarv::PaymentTypeReportRows {

namespace {

using Json = nlohmann::ordered_json;
using ShiftReportRows::number;

// Returns a reference into the given object, or to one shared null value that lives as long as the
// program. The object must therefore outlive the result, and nested lookups on a missing member
// simply yield null again.
const Json& member(const Json& object, const char* key)
{
    static const Json none;
    if (!object.is_object())
        return none;
    const auto it = object.find(key);
    return it == object.end() ? none : *it;
}

// Integers are read directly, without a detour through double that could lose digits of large
// values. A real loses its fraction towards zero (2.9 gives 2, -2.9 gives -2), and a number sent
// as text counts as 0.
qint64 countOf(const Json& value)
{
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number())
        return qint64(std::trunc(value.get<double>()));
    return 0;
}

QString trimmedText(const Json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()).trimmed() : QString();
}

} // namespace

QString labelForMethod(const Json& method)
{
    if (const QString label = trimmedText(member(method, "label")); !label.isEmpty())
        return label;
    // A missing kind is null here, which equals none of the texts below, so control falls through
    // to method_key.
    const Json& kind = member(method, "kind");
    if (kind == "cash")
        return QStringLiteral("Бэлэн");
    if (kind == "card")
        return QStringLiteral("Карт");
    if (kind == "qpay")
        return QStringLiteral("QPay");
    if (const std::optional<QString> key = ShiftReportRows::text(method, "method_key"))
        return *key;
    return QStringLiteral("–");
}

QString formatDate(const Json& value)
{
    if (value.is_null())
        return QString();
    if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>());
        // Trimming serves the parsing only; a text that does not parse is returned with its
        // original spaces.
        if (const std::optional<DateTime> parsed = DateTime::parse(text.trimmed()))
            return Format::formats(parsed);
        return text;
    }
    return QString::fromStdString(value.dump());
}

double calculateTotalAmount(const Json& day)
{
    return number(day, "card_paid") + number(day, "cash_paid") + number(day, "loan_paid");
}

bool isDayByDay(const Json& report)
{
    return report.is_object() && report.contains("by_date");
}

QList<BankLine> bankLines(const Json& day, const char* key)
{
    QList<BankLine> lines;
    for (const Json& entry : ShiftReportRows::list(day, key))
        if (entry.is_object())
            lines.append({ShiftReportRows::text(entry, "bank_name").value_or(QStringLiteral("–")), number(entry, "total_amount")});
    return lines;
}

LegacyTotals legacyTotals(const Json& list)
{
    LegacyTotals totals;
    if (!list.is_array())
        return totals;
    for (const Json& day : list) {
        totals.cash += number(day, "cash_paid");
        totals.card += number(day, "card_paid");
        totals.loan += number(day, "loan_paid");
    }
    // Summed from the three column totals, so cash 100.5, card 50 and loan 20 give 170.5.
    totals.total = totals.cash + totals.card + totals.loan;
    return totals;
}

QList<MethodCard> summaryCards(const Json& report)
{
    QList<MethodCard> cards;
    for (const Json& method : ShiftReportRows::list(report, "summary"))
        if (method.is_object())
            cards.append({labelForMethod(method), trimmedText(member(method, "kind")), number(method, "amount"),
                          countOf(member(method, "transaction_count"))});
    return cards;
}

MethodCard totalsCard(const Json& report)
{
    const Json& totals = member(report, "summary_totals");
    return {QStringLiteral("Нийт"), QString(), number(totals, "amount"), countOf(member(totals, "transaction_count"))};
}

QList<DayRow> dayRows(const Json& report)
{
    QList<DayRow> days;
    for (const Json& entry : ShiftReportRows::list(report, "by_date")) {
        if (!entry.is_object())
            continue;
        DayRow day;
        day.date = formatDate(member(entry, "date"));
        const Json& count = member(entry, "day_count");
        // The fallback is taken only when day_count is missing or null; a day_count of 0 is a real
        // value and stays 0.
        day.transactions = countOf(count.is_null() ? member(entry, "day_transaction_count") : count);
        day.amount = number(entry, "day_amount");
        const Json& methods = ShiftReportRows::list(entry, "methods");
        for (const Json& method : methods)
            day.details.append({labelForMethod(method), countOf(member(method, "transaction_count")), number(method, "amount")});
        // Bank lines add detail rows but no money to the day, whose amount comes from day_amount
        // alone.
        const QList<BankLine> banks = bankLines(entry, "bank_line_total");
        for (const BankLine& bank : banks)
            day.details.append({bank.name, std::nullopt, bank.amount});
        // Three methods and two bank lines make 5 forms. Methods count by list length, banks by
        // the entries that were objects.
        day.forms = qint64(methods.size()) + qint64(banks.size());
        days.append(day);
    }
    return days;
}

// Forms are added per day, so a method used on two days counts twice. The details of the totals
// row stay empty.
DayRow dayTotals(const QList<DayRow>& days)
{
    DayRow totals;
    totals.date = QStringLiteral("Нийт");
    for (const DayRow& day : days) {
        totals.forms += day.forms;
        totals.transactions += day.transactions;
        totals.amount += day.amount;
    }
    return totals;
}

void sortReport(Json& report, SortKey key)
{
    if (!report.is_object())
        return;
    const bool byDate = isDayByDay(report);
    const char* listKey = byDate ? "by_date" : "list";
    const Json& current = ShiftReportRows::list(report, listKey);
    // Leaving here also keeps a report that has no such list from gaining an empty one through the
    // assignment at the end.
    if (current.empty())
        return;
    if (byDate && key != SortKey::date && key != SortKey::total)
        return;
    std::vector<Json> rows(current.begin(), current.end());
    using SortValue = std::variant<double, QString>;
    // The key is fixed for the whole call, so the values compared all hold the same alternative:
    // text for dates, a real for the amounts. Mixed alternatives would be ordered by their type
    // before their value.
    const std::function<SortValue(const Json&)> valueOf = [&](const Json& row) -> SortValue {
        switch (key) {
        case SortKey::date: {
            // The table form compares formatted dates, so two times on the same day tie; the
            // day-by-day form compares the raw text. A missing date is an empty text in both and
            // sorts first.
            if (!byDate)
                return formatDate(member(row, "date"));
            const Json& date = member(row, "date");
            return date.is_null() ? QString() : date.is_string() ? QString::fromStdString(date.get<std::string>())
                                                                 : QString::fromStdString(date.dump());
        }
        case SortKey::total: return byDate ? number(row, "day_amount") : calculateTotalAmount(row);
        case SortKey::cash: return number(row, "cash_paid");
        case SortKey::card: return number(row, "card_paid");
        case SortKey::loan: return number(row, "loan_paid");
        }
        return 0.0;
    };
    // Each sort value is worked out once per row and paired with the row's position, so the sort
    // neither parses dates again nor moves whole JSON rows.
    std::vector<std::pair<SortValue, std::size_t>> keyed;
    keyed.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        keyed.emplace_back(valueOf(rows[i]), i);
    // Ascending; equal keys keep the order they had (the row position breaks ties).
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Json sorted = Json::array();
    for (const auto& [value, index] : keyed)
        sorted.push_back(rows[index]);
    report[listKey] = std::move(sorted);
}

} // namespace zarv::PaymentTypeReportRows
