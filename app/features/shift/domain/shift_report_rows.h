#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace zarv {

/// What the shift report view shows, read from a shift report map. Numbers may come as
/// integers or reals; a missing one counts as 0.
namespace ShiftReportRows {

/// The per-user map of a report: its "data", or the report itself when it has none.
nlohmann::ordered_json perUserMap(const nlohmann::ordered_json& report);

/// At least one user has a non-empty "lines" list.
bool hasReportData(const nlohmann::ordered_json& perUser);

struct ShiftTotals {
    int bills = 0;
    double sales = 0.0;
    double discount = 0.0;
    double returns = 0.0;
};
/// Over every user: bills, sales and discounts of the sale lines, returns of the return lines.
ShiftTotals shiftTotals(const nlohmann::ordered_json& perUser);

/// One row of a user's item table (or its totals row).
struct ItemRow {
    QString code{};
    QString name{};
    double unitPrice = 0.0;
    double returnQuantity = 0.0;
    double returnAmount = 0.0;
    double quantity = 0.0;
    double total = 0.0;
    double discount = 0.0;
    /// The sold amount less the returned amount.
    double net = 0.0;
};

struct UserTable {
    QString user{};
    QList<ItemRow> rows{};
    ItemRow totals{};
};

/// One table per user with sale lines, in map order. Every return line counts on the first
/// row of its code (none when no row has it); the totals take every return line of the user.
QList<UserTable> userTables(const nlohmann::ordered_json& perUser);

/// "Ээлж: 08:05 – 17:30" from two date-time texts (hours and minutes as written), "—" for a
/// side that is absent or does not read; "" when both are absent.
QString formatShiftTimeRange(const std::optional<QString>& start, const std::optional<QString>& end);

/// A number of `object` under `key`, 0 when missing.
double number(const nlohmann::ordered_json& object, const char* key);
/// The list of `object` under `key`; an empty list when it is missing or not a list.
const nlohmann::ordered_json& list(const nlohmann::ordered_json& object, const char* key);
/// A text of `object` under `key` (a number as its digits), nothing when missing.
std::optional<QString> text(const nlohmann::ordered_json& object, const char* key);

} // namespace ShiftReportRows

} // namespace zarv
