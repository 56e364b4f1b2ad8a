/*
 * Turns the ERP's per-session JSON into the rows of a shift report. Payments are gathered in one
 * pass over the sessions, which adds up the session totals, merges methods across sessions and
 * keeps an unmerged list for each session. Product revenue is merged the same way and then ranked.
 * Both merges collect into a hash and keep the keys in a separate first-met list, because the hash
 * itself has no dependable order.
 */
#include "features/shift/domain/erp_session_report.h"

#include "features/shift/domain/shift_report_rows.h"

#include <algorithm>

namespace zarv::ErpSessionReport {

namespace {

using Json = nlohmann::ordered_json;
using ShiftReportRows::number;
using ShiftReportRows::text;
using ShiftReportRows::list;

// The order here is the row order of the merged payments in build; a kind that is not listed still
// appears, after these.
const QStringList kKnownKinds = {QStringLiteral("cash"),
                                 QStringLiteral("card"),
                                 QStringLiteral("qpay"),
                                 QStringLiteral("bank_register_payment"),
                                 QStringLiteral("bank_statement_inbound"),
                                 QStringLiteral("unclassified")};

PaymentRow rowOf(const Json& method)
{
    return PaymentRow{number(method, "amount"), int(number(method, "transaction_count")), paymentMethodLabel(method)};
}

} // namespace

// Cash, card, QPay and unclassified ignore the reply's label, while the two bank kinds prefer a
// non-blank one. Another kind uses the label, then method_key, then a dash.
QString paymentMethodLabel(const Json& method)
{
    const QString kind = text(method, "kind").value_or(QString());
    std::optional<QString> label = text(method, "label");
    if (label)
        label = label->trimmed();
    const bool hasLabel = label && !label->isEmpty();
    if (kind == QLatin1String("cash"))
        return QStringLiteral("Бэлэн мөнгө");
    if (kind == QLatin1String("card"))
        return QStringLiteral("Карт");
    if (kind == QLatin1String("qpay"))
        return QStringLiteral("QPay");
    if (kind == QLatin1String("bank_register_payment"))
        return hasLabel ? *label : QStringLiteral("Банкны гүйлгээ");
    if (kind == QLatin1String("bank_statement_inbound"))
        return hasLabel ? *label : QStringLiteral("Банкны шилжүүлэг");
    if (kind == QLatin1String("unclassified"))
        return QStringLiteral("Ангилаагүй");
    if (hasLabel)
        return *label;
    return text(method, "method_key").value_or(QStringLiteral("—"));
}

Report build(const Json& sessionPayments)
{
    Report report;
    QStringList order;
    QHash<QString, PaymentRow> merged;
    const Json& sessions = list(sessionPayments, "sessions");
    report.sessions = int(sessions.size());
    for (const Json& session : sessions) {
        const auto totals = session.is_object() ? session.find("totals") : session.end();
        // The report's sums come from the session's own totals, not from its methods, so they can
        // differ from the sum of the payment rows. Totals that are absent or not an object count
        // as an empty object.
        const Json totalMap = session.is_object() && totals != session.end() && totals->is_object() ? *totals : Json::object();
        report.totalPaid += number(totalMap, "amount");
        report.transactions += int(number(totalMap, "transaction_count"));
        QList<PaymentRow> own;
        for (const Json& method : list(session, "methods")) {
            const QString key = text(method, "kind").value_or(text(method, "method_key").value_or(QStringLiteral("unclassified")));
            // This check must come before the indexing below, which inserts a default row:
            // afterwards the key would look known and never reach the order list.
            if (!merged.contains(key))
                order.append(key);
            PaymentRow& row = merged[key];
            // Two card entries of 100 and 250 with counts 1 and 2 become one row of 350 with count
            // 3. The label is overwritten each time, so the last entry's label stays.
            row.amount += number(method, "amount");
            row.count += int(number(method, "transaction_count"));
            row.label = paymentMethodLabel(method);
            own.append(rowOf(method));
        }
        // Appended even when the session has no methods, so that position i keeps belonging to
        // session i.
        report.perSession.append(own);
    }
    for (const QString& kind : kKnownKinds)
        if (merged.contains(kind))
            report.payments.append(merged.value(kind));
    for (const QString& key : order)
        if (!kKnownKinds.contains(key))
            report.payments.append(merged.value(key));
    return report;
}

QList<ProductRow> revenue(const std::optional<Json>& sessionRevenue)
{
    QList<ProductRow> rows;
    if (!sessionRevenue)
        return rows;
    QStringList order;
    QHash<QString, ProductRow> merged;
    for (const Json& session : list(*sessionRevenue, "sessions")) {
        for (const Json& product : list(session, "products")) {
            // Products without id, code and name share the dash as key and so end up in one row.
            const QString key = text(product, "product_id")
                                    .value_or(text(product, "product_default_code")
                                                  .value_or(text(product, "product_name").value_or(QStringLiteral("—"))));
            if (!merged.contains(key))
                order.append(key);
            ProductRow& row = merged[key];
            row.qty += number(product, "quantity");
            row.total += number(product, "amount_total");
            row.untaxed += number(product, "amount_untaxed");
            row.name = text(product, "product_name")
                           .value_or(text(product, "product_default_code").value_or(QStringLiteral("—")));
        }
    }
    for (const QString& key : order)
        rows.append(merged.value(key));
    // Highest untaxed amount first; equal amounts keep their first-met order.
    std::stable_sort(rows.begin(), rows.end(), [](const ProductRow& a, const ProductRow& b) { return a.untaxed > b.untaxed; });
    return rows;
}

} // namespace zarv::ErpSessionReport
