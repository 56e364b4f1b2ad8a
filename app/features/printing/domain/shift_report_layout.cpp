/*
 * Turns the JSON of a shift, one entry per seller, into the rows of a shift-close report.
 * `shiftReportBlock` writes the heading, then either the summary, which adds the sellers up
 * through `shiftTotals`, or a section per seller that prints that seller's own figures without
 * adding anything up. Both forms end with the e-receipt and no-receipt amounts, which come from
 * the context and not from the JSON. Fields are read through `member`, so a missing key or an
 * entry of the wrong kind ends as a zero or a blank and the report still prints.
 */
#include "features/printing/domain/shift_report_layout.h"

#include "features/printing/domain/receipt_layout.h"
#include "foundation/store/value.h"
#include "utilities/format.h"

#include <cmath>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

const PrintTextStyle kStyleA{.px = 18, .weight = 700};
const PrintTextStyle kStyleB{.px = 16, .weight = 500};
const PrintTextStyle kBold16{.px = 16, .weight = 700};

// Looks a key up without ever inserting it; a missing key and a value that is no object both give
// a JSON null. The result is a reference into `object`, or to the static null, which is static so
// that the reference outlives the call. Callers must keep `object` alive and unchanged while they
// use it.
const Json& member(const Json& object, const char* key)
{
    static const Json none;
    if (!object.is_object())
        return none;
    const auto found = object.find(key);
    return found == object.end() ? none : *found;
}

/// A number of the data; absent, null or anything but a number (or a text holding one)
/// counts as nothing.
std::optional<double> numberOf(const Json& value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string()) {
        bool ok = false;
        const double parsed = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
        if (ok && std::isfinite(parsed))
            return parsed;
    }
    return std::nullopt;
}

// For sums and totals, where a missing amount and a zero amount mean the same. Use `numberOf`
// where the difference matters.
double amountOf(const Json& object, const char* key)
{
    return numberOf(member(object, key)).value_or(0);
}

/// A value of the data as written ("" when absent).
QString textOf(const Json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    // Has to come before the `is_number` test, which is true for integers as well; a count thus
    // prints straight from its integer value and does not pass through a double. Null, arrays and
    // objects fall through to the empty text.
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    if (value.is_number())
        return realToText(value.get<double>());
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

/// A line amount: the number with two decimals and "₮", "0.00₮" when absent.
QString lineAmount(const Json& value)
{
    return Format::formatNum(numberOf(value)) + QStringLiteral("₮");
}

PrintRow valueRow(const QString& label, const QString& value, const PrintTextStyle& labelStyle,
                  const PrintTextStyle& valueStyle, double indent = 0)
{
    PrintRow row = PrintRow::amount(label, value, labelStyle, valueStyle);
    row.indent = indent;
    return row;
}

// The two right-hand columns hold figures and are right-aligned; the first keeps the default
// alignment of a cell. The flex values are parameters because the heading and the item rows divide
// the width differently.
PrintRow itemColumns(const QString& first, const QString& second, const QString& third, double firstFlex,
                     double secondFlex, double thirdFlex)
{
    PrintRow row;
    row.cells.append(PrintCell{.text = first, .style = kStyleA, .flex = firstFlex});
    row.cells.append(PrintCell{.text = second, .style = kStyleA, .align = PrintAlign::right, .flex = secondFlex});
    row.cells.append(PrintCell{.text = third, .style = kStyleA, .align = PrintAlign::right, .flex = thirdFlex});
    return row;
}

// The dash is always written: code "A12" and name "Bread" give "A12-Bread", and without a code the
// result is "-Bread".
QString itemName(const Json& item)
{
    return textOf(member(item, "item_code")) + QStringLiteral("-") + textOf(member(item, "item_name"));
}

// Shared by the sales and the returns of a seller, so both tables open with the same title band
// and column names.
void appendSectionHeading(QList<PrintRow>& rows, const QString& title)
{
    rows.append(PrintRow::ruled(PrintRule::a));
    rows.append(PrintRow::text(title, kStyleA, PrintAlign::centre));
    rows.append(PrintRow::ruled(PrintRule::a));
    rows.append(PrintRow::space(8));
    rows.append(itemColumns(QStringLiteral("Бараа"), QStringLiteral("Тоо/ш"), QStringLiteral("Нийт үнэ"), 2, 1, 2));
}

// Expects the whole shift, not one seller's entry. Data that is no object gives totals of zero, so
// the fixed rows still print with zero amounts.
void appendSummary(QList<PrintRow>& rows, const Json& data)
{
    const ShiftTotals totals = shiftTotals(data);
    rows.append(PrintRow::ruled(PrintRule::a));
    rows.append(PrintRow::text(QStringLiteral("Нийт дүн"), kBold16, PrintAlign::centre));
    rows.append(PrintRow::ruled(PrintRule::a));
    rows.append(PrintRow::space(8));
    rows.append(valueRow(QStringLiteral("Нийт баримтын тоо"), QString::number(totals.billCount), kStyleA, kStyleA));
    PrintRow sales = valueRow(QStringLiteral("Нийт борлуулалт"), Format::formatCurrency(totals.paid), kBold16, kBold16);
    sales.padding = 6;
    rows.append(sales);
    rows.append(valueRow(QStringLiteral("Бэлэн"), Format::formatCurrency(totals.cash), kStyleB, kStyleA));
    rows.append(valueRow(QStringLiteral("Бэлэн бус"), Format::formatCurrency(totals.card), kStyleB, kStyleA));
    // One indented row per bank, placed right under the non-cash amount, with the sums already
    // merged over the sellers.
    if (data.is_object() && !data.empty())
        for (const auto& [bank, sum] : totals.banks)
            rows.append(valueRow(QStringLiteral("  ") + bank, Format::formatCurrency(sum), kBold16, kBold16, 16));
    rows.append(valueRow(QStringLiteral("Зээл"), Format::formatCurrency(totals.loan), kStyleB, kStyleA));
    rows.append(valueRow(QStringLiteral("Хямдрал"), Format::formatCurrency(totals.discount), kStyleB, kStyleA));
    // QPay and returns get a row only when their sum is above zero, whereas the loan and discount
    // rows above print even at zero.
    if (totals.qpay > 0)
        rows.append(valueRow(QStringLiteral("QPay"), Format::formatCurrency(totals.qpay), kStyleA, kStyleA, 16));
    if (totals.returned > 0)
        rows.append(valueRow(QStringLiteral("Буцаалт"), Format::formatCurrency(totals.returned), kStyleA, kStyleA, 16));
}

// Prints one seller's section from that seller's entry alone. The totals are the ones stored in
// the entry; they are not recomputed from the item lines, so the two agree only as far as the data
// does.
void appendSeller(QList<PrintRow>& rows, const QString& seller, const Json& entry)
{
    const PrintTextStyle discountStyle{.px = 12, .weight = 700, .italic = true};
    rows.append(PrintRow::space(24));
    rows.append(PrintRow::ruled(PrintRule::a));
    rows.append(PrintRow::space(4));
    rows.append(PrintRow::text(QStringLiteral("Худалдагч ") + seller, kStyleA));
    rows.append(PrintRow::text(QStringLiteral("Нийт баримтын тоо: ") + textOf(member(entry, "bill_count")), kStyleA));
    rows.append(PrintRow::space(12));
    appendSectionHeading(rows, QStringLiteral("Борлуулалт"));
    // `member` gives null for a missing key, so the array test covers both an absent list and one
    // of the wrong kind; the heading above then stands without items.
    if (const Json& lines = member(entry, "lines"); lines.is_array())
        for (const Json& item : lines) {
            rows.append(itemColumns(itemName(item), textOf(member(item, "quantity")),
                                    lineAmount(member(item, "total_price_undiscounted")), 1, 1, 1));
            // The item row shows the price before discount, so the discount follows on a row of
            // its own. An absent, zero or negative discount adds no row.
            if (const std::optional<double> discount = numberOf(member(item, "discount_amount")); discount && *discount > 0)
                rows.append(PrintRow::text(QStringLiteral("Хямдрал: ") + lineAmount(member(item, "discount_amount")),
                                           discountStyle, PrintAlign::right));
        }
    rows.append(PrintRow::space(8));
    rows.append(PrintRow::ruled(PrintRule::a));
    rows.append(PrintRow::space(8));
    rows.append(valueRow(QStringLiteral("Нийт баримтын тоо"), textOf(member(entry, "bill_count")), kStyleA, kStyleA));
    rows.append(valueRow(QStringLiteral("Нийт борлуулалт"), Format::formatCurrency(amountOf(entry, "total_paid")), kStyleA,
                         kStyleA));
    rows.append(valueRow(QStringLiteral("Бэлэн"), Format::formatCurrency(amountOf(entry, "total_cash")), kStyleA, kStyleA,
                         16));
    rows.append(valueRow(QStringLiteral("Бэлэн бус"), Format::formatCurrency(amountOf(entry, "total_card")), kStyleA,
                         kStyleA, 16));
    // Banks print in the order of the data and are not merged, so a name listed twice gives two
    // rows. A bank without a name has a blank label here, where the summary says "Unknown".
    if (const Json& banks = member(entry, "total_bank"); banks.is_array())
        for (const Json& bank : banks)
            rows.append(valueRow(QStringLiteral("  ") + textOf(member(bank, "bank_name")),
                                 lineAmount(member(bank, "total_amount")), PrintTextStyle{.px = 14, .weight = 700},
                                 PrintTextStyle{.px = 14, .weight = 400}, 18));
    rows.append(valueRow(QStringLiteral("Зээл "), Format::formatCurrency(amountOf(entry, "total_loan")), kStyleA, kStyleA,
                         16));
    rows.append(valueRow(QStringLiteral("Хямдрал"), Format::formatCurrency(amountOf(entry, "total_discount_amount")),
                         kStyleA, kStyleA));
    // The key's presence decides, not its content: an empty or null `return_lines` still prints
    // the heading and the return total. Without the key the whole part is left out, including
    // `total_return`.
    if (const Json& returns = member(entry, "return_lines"); entry.is_object() && entry.contains("return_lines")) {
        rows.append(PrintRow::space(8));
        appendSectionHeading(rows, QStringLiteral("Буцаалт"));
        if (returns.is_array())
            for (const Json& item : returns)
                rows.append(itemColumns(itemName(item), textOf(member(item, "quantity")),
                                        lineAmount(member(item, "total_price")), 1, 1, 1));
        rows.append(PrintRow::space(12));
        const PrintTextStyle total{.px = 15, .weight = 700};
        rows.append(valueRow(QStringLiteral("Нийт дүн"), Format::formatCurrency(amountOf(entry, "total_return")), total,
                             total));
    }
}

} // namespace

// Adds up one pass over the sellers. An entry that is no object adds zero to each sum, and data
// that is no object returns the totals at their zero defaults.
ShiftTotals shiftTotals(const nlohmann::ordered_json& data)
{
    ShiftTotals totals;
    if (!data.is_object())
        return totals;
    for (const auto& [seller, entry] : data.items()) {
        totals.paid += amountOf(entry, "total_paid");
        totals.cash += amountOf(entry, "total_cash");
        totals.card += amountOf(entry, "total_card");
        totals.qpay += amountOf(entry, "total_qpay");
        totals.loan += amountOf(entry, "total_loan");
        totals.returned += amountOf(entry, "total_return");
        totals.discount += amountOf(entry, "total_discount_amount");
        // Truncated per seller before adding, so counts of 2.9 and 2.9 add 4 and not 5.
        totals.billCount += qint64(std::trunc(amountOf(entry, "bill_count")));
        const Json& banks = member(entry, "total_bank");
        // Skips only the bank part; this seller's other amounts have already been added.
        if (!banks.is_array())
            continue;
        for (const Json& bank : banks) {
            const Json& name = member(bank, "bank_name");
            // Only a missing or null name becomes "Unknown". An empty text stays a name of its own
            // and is summed separately.
            const QString bankName = name.is_null() ? QStringLiteral("Unknown") : textOf(name);
            const double amount = amountOf(bank, "total_amount");
            // A linear search over a list keeps the banks in order of first appearance, which a
            // sorted map would lose. Amounts A 100, B 50, A 30 end as A 130, B 50. Names must
            // match exactly, including case.
            auto found = std::find_if(totals.banks.begin(), totals.banks.end(),
                                      [&](const auto& entry) { return entry.first == bankName; });
            if (found == totals.banks.end())
                totals.banks.append({bankName, amount});
            else
                found->second += amount;
        }
    }
    return totals;
}

PrintBlock shiftReportBlock(const nlohmann::ordered_json& data, bool isDetailed, const ShiftReportContext& context)
{
    PrintBlock block;
    block.width = kShiftReportWidth;
    block.sideMargin = kReceiptSideMargin;
    QList<PrintRow>& rows = block.rows;
    rows.append(PrintRow::text(isDetailed ? QStringLiteral("ЭЭЛЖ ХААЛТЫН ДЭЛГЭРЭНГҮЙ ТАЙЛАН")
                                          : QStringLiteral("ЭЭЛЖ ХААЛТЫН ТАЙЛАН"),
                               kStyleA, PrintAlign::centre));
    rows.append(PrintRow::space(8));
    rows.append(PrintRow::text(QStringLiteral("Дэлгүүрийн нэр: ") + context.shopName, kStyleA));
    rows.append(PrintRow::text(QStringLiteral("Баримт хэвлэсэн: ") + context.userName, kStyleA));
    rows.append(PrintRow::text(QStringLiteral("Хэвлэсэн огноо: ") + context.printedAt, kStyleA));
    rows.append(PrintRow::text(QStringLiteral("Ээлжийн дугаар: ") + context.index, kStyleA));
    rows.append(PrintRow::text(QStringLiteral("Ээлж эхэлсэн огноо: ") + context.startShiftDate, kStyleA));
    // A shift that is still open has no end date, and the row is left out altogether.
    if (context.endShiftDate)
        rows.append(PrintRow::text(QStringLiteral("Ээлж хаасан огноо: ") + *context.endShiftDate, kStyleA));
    rows.append(PrintRow::space(16));

    // `ordered_json` keeps the keys in insertion order, so the sections follow the order of the
    // data and are not sorted by name. Data that is no object leaves the detailed report with just
    // its heading and closing amounts.
    if (isDetailed) {
        if (data.is_object())
            for (const auto& [seller, entry] : data.items())
                appendSeller(rows, QString::fromStdString(seller), entry);
    } else {
        appendSummary(rows, data);
    }

    rows.append(PrintRow::space(8));
    rows.append(PrintRow::ruled(PrintRule::a));
    // Amount and count share one value text, the count in brackets after the amount. The caller
    // must have worked out both for the same shift, as nothing here checks them against `data`.
    rows.append(valueRow(QStringLiteral("И-баримт дүн"),
                         Format::formatCurrency(context.ebarimtTotal) + QStringLiteral("  (") +
                             QString::number(context.ebarimtCount) + QStringLiteral(" ш)"),
                         kStyleA, kStyleA));
    rows.append(valueRow(QStringLiteral("Баримтгүй дүн"),
                         Format::formatCurrency(context.noReceiptTotal) + QStringLiteral("  (") +
                             QString::number(context.noReceiptCount) + QStringLiteral(" ш)"),
                         kStyleA, kStyleA));
    return block;
}

} // namespace zarv
