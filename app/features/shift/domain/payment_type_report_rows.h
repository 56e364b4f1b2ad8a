#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace zarv {

/// What the payment-type report shows, read from the `ret` of its reply: the table form
/// ("list" of day rows) or the day-by-day form ("by_date"). Amounts may come as integers or
/// reals and are used as reals; a missing amount or count is 0; a real count is truncated.
namespace PaymentTypeReportRows {

/// "label" trimmed when not empty; else by "kind" ("cash" → "Бэлэн", "card" → "Карт", "qpay"
/// → "QPay"); else "method_key" as text; else "–".
QString labelForMethod(const nlohmann::ordered_json& method);
/// Missing → ""; a text that reads as a date-time → "yyyy-MM-dd", one that does not →
/// unchanged; anything else → its text form.
QString formatDate(const nlohmann::ordered_json& value);
/// "card_paid" + "cash_paid" + "loan_paid" of a day row of the table form.
double calculateTotalAmount(const nlohmann::ordered_json& day);

/// The report has the day-by-day form.
bool isDayByDay(const nlohmann::ordered_json& report);

/// A bank's amount: a "bank_total" entry of the table form, a "bank_line_total" entry of
/// the day-by-day form. The name is "–" when missing.
struct BankLine {
    QString name{};
    double amount = 0.0;
};
QList<BankLine> bankLines(const nlohmann::ordered_json& day, const char* key);

/// Totals of the table form over every row, without intermediate rounding.
struct LegacyTotals {
    double cash = 0.0;
    double card = 0.0;
    double loan = 0.0;
    double total = 0.0;
};
LegacyTotals legacyTotals(const nlohmann::ordered_json& list);

/// A summary card of the day-by-day form.
struct MethodCard {
    QString label{};
    QString kind{};
    double amount = 0.0;
    qint64 count = 0;
};
/// One card per map entry of "summary", in reply order.
QList<MethodCard> summaryCards(const nlohmann::ordered_json& report);
/// "summary_totals" as the highlighted "Нийт" card.
MethodCard totalsCard(const nlohmann::ordered_json& report);

/// A detail line of an expanded day: a payment method (with its count) or a bank line.
struct DetailLine {
    QString label{};
    std::optional<qint64> count{};
    double amount = 0.0;
};
/// A day of the day-by-day form.
struct DayRow {
    QString date{};
    /// Entries of "methods" plus map entries of "bank_line_total".
    qint64 forms = 0;
    /// "day_count", else "day_transaction_count", else 0.
    qint64 transactions = 0;
    double amount = 0.0;
    QList<DetailLine> details{};
};
/// The map entries of "by_date", in their order.
QList<DayRow> dayRows(const nlohmann::ordered_json& report);
/// The totals row, computed on the terminal.
DayRow dayTotals(const QList<DayRow>& days);

/// The sortable columns.
enum class SortKey { date, total, cash, card, loan };
/// Sorts the day list of `report` ("by_date" when present, else "list") in ascending order
/// of `key` and stores it back under its key. Ties keep their order (a stable sort), so a
/// second sort by the same key changes nothing. cash, card and loan sort the table form only.
void sortReport(nlohmann::ordered_json& report, SortKey key);

} // namespace PaymentTypeReportRows

} // namespace zarv
