/*
 * Converts a sales reply into table lines and summary cards ready to show. POS replies supply
 * sales and return lines plus cards built from two transaction totals, while product replies
 * supply product lines and cards built from their totals object. Line amounts stay numeric,
 * whereas card values and quantities are turned into text here. Missing members resolve to shared
 * null or empty values, so each function can read a partial reply without checking it first.
 */
#include "features/shift/domain/sales_report_rows.h"

#include "features/shift/domain/shift_report_rows.h"

#include "foundation/store/value.h"
#include "utilities/qir_utils.h"

#include <cmath>

namespace zarv::SalesReportRows {

namespace {

using Json = nlohmann::ordered_json;
using ShiftReportRows::number;

// The result refers into the given object or to a static null, which is what lets calls be nested:
// a missing total_txn yields null, and looking up total_count in that yields null again.
const Json& member(const Json& object, const char* key)
{
    static const Json none;
    if (!object.is_object())
        return none;
    const auto it = object.find(key);
    return it == object.end() ? none : *it;
}

const Json& totalsOf(const Json& report)
{
    static const Json empty = Json::object();
    const Json& totals = member(report, "totals");
    return totals.is_object() ? totals : empty;
}

} // namespace

QString plainNumber(const Json& value, const QString& missing)
{
    // Integers must be tested first, because is_number also accepts them and a count of 3 would
    // then take the real form with its fraction.
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    if (value.is_number())
        return realToText(value.get<double>());
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return missing;
}

QList<SalesLine> salesLines(const Json& report, const char* key)
{
    QList<SalesLine> lines;
    for (const Json& entry : ShiftReportRows::list(report, key)) {
        if (!entry.is_object())
            continue;
        SalesLine line;
        line.name = ShiftReportRows::text(entry, "name").value_or(QString());
        line.count = plainNumber(member(entry, "item_count"));
        line.unitPrice = number(entry, "unit_price_undiscounted");
        line.untaxed = number(entry, "total_price");
        line.vat = number(entry, "vats");
        line.cityTax = number(entry, "capital_tax_total");
        line.discount = number(entry, "discount_amount");
        // The discount comes off the undiscounted total: 1000 with a discount of 150 shows 850. It
        // is not derived from the untaxed amount or the taxes above.
        line.total = number(entry, "total_price_undiscounted") - line.discount;
        lines.append(line);
    }
    return lines;
}

QList<Card> salesCards(const Json& report)
{
    // Returns are subtracted as received, so sales of 5000 and returns of 800 give 4200 on the
    // last card. The transaction count below covers total_txn only and is not reduced by returns.
    const double sales = number(member(report, "total_txn"), "total_paid_total");
    const double returns = number(member(report, "return_total_txn"), "total_paid_total");
    return {{QStringLiteral("Борлуулалт"), QirUtils::currency(sales)},
            {QStringLiteral("Гүйлгээний тоо"), plainNumber(member(member(report, "total_txn"), "total_count"))},
            {QStringLiteral("Буцаалт"), QirUtils::currency(returns)},
            {QStringLiteral("Зардал"), QirUtils::currency(0.0)},
            {QStringLiteral("Цэвэр ашиг"), QirUtils::currency(sales - returns)}};
}

QList<Card> erpCards(const Json& report)
{
    const Json& totals = totalsOf(report);
    return {{QStringLiteral("Нийт дүн"), QirUtils::currency(number(totals, "amount_total"))},
            {QStringLiteral("НӨАТ-гүй дүн"), QirUtils::currency(number(totals, "amount_untaxed"))},
            {QStringLiteral("Нийт тоо"), plainNumber(member(totals, "quantity"))},
            {QStringLiteral("Барааны төрөл"), plainNumber(member(report, "count"))}};
}

QList<Card> appointmentCards(const Json& report)
{
    const Json& totals = totalsOf(report);
    const Json& count = member(report, "count");
    const Json& products = member(report, "products");
    qint64 items = 0;
    // A numeric count wins even when it is 0, and a real one is truncated, 12.7 to 12. Otherwise
    // the length of products is used, which includes entries that productLines would skip because
    // they are not objects.
    if (count.is_number())
        items = count.is_number_integer() ? count.get<qint64>() : qint64(std::trunc(count.get<double>()));
    else if (products.is_array())
        items = qint64(products.size());
    return {{QStringLiteral("Нийт борлуулалт"), QirUtils::currency(number(totals, "amount_total"))},
            {QStringLiteral("НӨАТ-гүй дүн"), QirUtils::currency(number(totals, "amount_untaxed"))},
            {QStringLiteral("Нийт тоо"), QirUtils::quantity(number(totals, "quantity"))},
            {QStringLiteral("Бараа"), QString::number(items)}};
}

QList<ProductLine> productLines(const Json& report, bool quantityForm)
{
    QList<ProductLine> lines;
    for (const Json& entry : ShiftReportRows::list(report, "products")) {
        if (!entry.is_object())
            continue;
        ProductLine line;
        line.name = ShiftReportRows::text(entry, "product_name").value_or(QString());
        line.code = ShiftReportRows::text(entry, "product_default_code").value_or(QStringLiteral("–"));
        // The two forms differ for whole reals: 2.0 shows as "2.0" in the plain form and as "2" in
        // the quantity form.
        line.quantity = quantityForm ? QirUtils::quantity(number(entry, "quantity")) : plainNumber(member(entry, "quantity"));
        line.untaxed = number(entry, "amount_untaxed");
        line.total = number(entry, "amount_total");
        lines.append(line);
    }
    return lines;
}

// Only the presence of the key decides, so a reply with an empty product list still counts as an
// ERP report.
bool isErpReport(const Json& report)
{
    return report.is_object() && report.contains("products");
}

} // namespace zarv::SalesReportRows
