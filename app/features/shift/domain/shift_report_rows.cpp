/*
 * Turns the JSON of a shift report into plain totals, per-user tables and a time-range caption.
 * The small readers list, number and text absorb missing or mistyped fields, so the functions
 * above them need no checks of their own on single fields. A caller first reduces a report with
 * perUserMap, then passes that map to hasReportData, shiftTotals or userTables. No state is kept
 * between calls.
 */
#include "features/shift/domain/shift_report_rows.h"

#include "utilities/date_time.h"

#include <QRegularExpression>

#include <algorithm>

namespace zarv::ShiftReportRows {

namespace {

using Json = nlohmann::ordered_json;

/// The hour and minute of a date-time text as written ("2025-03-07 08:05:00" → "08:05").
std::optional<QString> clockOf(const std::optional<QString>& value)
{
    // Text that DateTime cannot parse yields nothing, which the caller shows as a dash.
    if (!value || !DateTime::parse(value->trimmed()))
        return std::nullopt;
    static const QRegularExpression time(QStringLiteral("[T ](\\d{1,2}):(\\d{1,2})"));
    const QRegularExpressionMatch match = time.match(value->trimmed());
    // A date without a time part parses but has no clock to match, so it reads as midnight.
    if (!match.hasMatch())
        return QStringLiteral("00:00");
    // One-digit parts are padded: captures "8" and "5" give "08:05".
    return match.captured(1).rightJustified(2, QLatin1Char('0')) + QLatin1Char(':')
           + match.captured(2).rightJustified(2, QLatin1Char('0'));
}

} // namespace

const Json& list(const Json& object, const char* key)
{
    // The function returns a reference, so the fallback must outlive the call; otherwise the
    // result points into `object`, which the caller has to keep alive.
    static const Json empty = Json::array();
    if (!object.is_object())
        return empty;
    const auto it = object.find(key);
    return it != object.end() && it->is_array() ? *it : empty;
}

double number(const Json& object, const char* key)
{
    if (!object.is_object())
        return 0.0;
    const auto it = object.find(key);
    // A number stored as a string, such as "12", is not converted and gives 0.
    return it != object.end() && it->is_number() ? it->get<double>() : 0.0;
}

std::optional<QString> text(const Json& object, const char* key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    if (it->is_number_integer())
        return QString::number(it->get<qint64>());
    // Remaining kinds come out as their JSON text, so true gives "true" and 2.5 gives "2.5".
    return QString::fromStdString(it->dump());
}

Json perUserMap(const Json& report)
{
    if (!report.is_object())
        return Json::object();
    const auto data = report.find("data");
    // A "data" key that is not an object gives an empty map; the report itself is used only when
    // the key is absent.
    if (data != report.end())
        return data->is_object() ? *data : Json::object();
    return report;
}

bool hasReportData(const Json& perUser)
{
    if (!perUser.is_object())
        return false;
    for (const auto& entry : perUser.items())
        if (!list(entry.value(), "lines").empty())
            return true;
    return false;
}

ShiftTotals shiftTotals(const Json& perUser)
{
    ShiftTotals totals;
    if (!perUser.is_object())
        return totals;
    for (const auto& entry : perUser.items()) {
        const Json& user = entry.value();
        totals.bills += int(number(user, "bill_count"));
        for (const Json& line : list(user, "lines")) {
            totals.sales += number(line, "total_price");
            totals.discount += number(line, "discount_amount");
        }
        // Returns count here even for a user without sale lines, whom userTables skips, so this
        // sum can exceed that of the tables.
        for (const Json& line : list(user, "return_lines"))
            totals.returns += number(line, "total_price");
    }
    return totals;
}

QList<UserTable> userTables(const Json& perUser)
{
    QList<UserTable> tables;
    if (!perUser.is_object())
        return tables;
    for (const auto& entry : perUser.items()) {
        const Json& lines = list(entry.value(), "lines");
        if (lines.empty())
            continue;
        const Json& returns = list(entry.value(), "return_lines");
        UserTable table;
        table.user = QString::fromStdString(entry.key());
        for (const Json& line : lines) {
            ItemRow row;
            row.code = text(line, "item_code").value_or(QString());
            row.name = text(line, "item_name").value_or(QString());
            row.unitPrice = number(line, "unit_price");
            row.quantity = number(line, "quantity");
            row.total = number(line, "total_price");
            row.discount = number(line, "discount_amount");
            table.totals.quantity += row.quantity;
            table.totals.total += row.total;
            table.totals.discount += row.discount;
            table.rows.append(row);
        }
        // A return counts once: on the first row of its code, so that an item sold on
        // several lines does not show its returns on each of them.
        for (const Json& back : returns) {
            const QString code = text(back, "item_code").value_or(QString());
            // A return without a code compares as an empty string, so it lands on the first row
            // that also lacks one.
            const auto first = std::find_if(table.rows.begin(), table.rows.end(),
                                            [&](const ItemRow& row) { return row.code == code; });
            if (first != table.rows.end()) {
                first->returnQuantity += number(back, "quantity");
                first->returnAmount += number(back, "total_price");
            }
            table.totals.returnQuantity += number(back, "quantity");
            table.totals.returnAmount += number(back, "total_price");
        }
        // Net waits until all returns are spread. With two rows of one code at 100 and 50 and a
        // return of 120, the nets are -20 and 50, and the totals row shows 30.
        for (ItemRow& row : table.rows)
            row.net = row.total - row.returnAmount;
        table.totals.name = QStringLiteral("Нийт");
        table.totals.net = table.totals.total - table.totals.returnAmount;
        tables.append(table);
    }
    return tables;
}

QString formatShiftTimeRange(const std::optional<QString>& start, const std::optional<QString>& end)
{
    // Only two absent sides give an empty caption; a side that is present but unreadable still
    // prints the caption with a dash.
    if (!start && !end)
        return QString();
    const QString dash = QStringLiteral("—");
    return QStringLiteral("Ээлж: ") + clockOf(start).value_or(dash) + QStringLiteral(" – ") + clockOf(end).value_or(dash);
}

} // namespace zarv::ShiftReportRows
