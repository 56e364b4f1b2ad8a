/*
 * Turns a loaded page of orders into the table's rows and group headers, and answers small lookups
 * over the list state. Grouping runs in passes: collect the consolidated invoices, give each order
 * at most one of them as its group, then walk the orders again to emit items. Nothing is kept
 * between calls, so a result depends on the arguments alone.
 */
#include "features/appointments/domain/appointment_list_state.h"

#include <QHash>

#include <cmath>

namespace zarv {

std::optional<QString> remainingBalanceFilter(AppointmentStatusFilter filter)
{
    switch (filter) {
    case AppointmentStatusFilter::paid:
        return QStringLiteral("paid");
    case AppointmentStatusFilter::unpaid:
        return QStringLiteral("pending");
    case AppointmentStatusFilter::all:
        break;
    }
    return std::nullopt;
}

QList<AppointmentListItem> groupAppointments(const QList<AppointmentRecord>& orders)
{
    // The pointers refer into `orders`, which the caller keeps alive for the whole call. The first
    // record seen for an id wins, even when its order has no payment customer and stays ungrouped
    // itself.
    QHash<qint64, const InvoiceRecord*> consolidated;
    for (const AppointmentRecord& order : orders)
        for (const InvoiceRecord& invoice : order.invoices)
            if (invoice.isConsolidated && invoice.linkedSaleOrderCount > 1 && !consolidated.contains(invoice.id))
                consolidated.insert(invoice.id, &invoice);

    const auto groupOf = [&consolidated](const AppointmentRecord& order) -> std::optional<qint64> {
        if (order.invoices.isEmpty() || order.paymentCustomerName.value_or(QString()).trimmed().isEmpty())
            return std::nullopt;
        // The first matching invoice decides, so an order with two consolidated invoices still
        // appears under one header only.
        for (const InvoiceRecord& invoice : order.invoices)
            if (consolidated.contains(invoice.id))
                return invoice.id;
        return std::nullopt;
    };

    QList<std::optional<qint64>> groups;
    groups.reserve(orders.size());
    for (const AppointmentRecord& order : orders)
        groups.append(groupOf(order));

    QList<AppointmentListItem> items;
    QSet<qint64> emitted;
    qint64 row = 0;
    // Orders A and C on one consolidated invoice with B ungrouped between them come out as header,
    // A (0), C (1), B (2).
    for (qsizetype i = 0; i < orders.size(); ++i) {
        const std::optional<qint64> group = groups[i];
        if (!group) {
            items.append(AppointmentRowItem{.orderId = orders[i].id, .index = row++, .isGrouped = false});
            continue;
        }
        if (emitted.contains(*group))
            continue;
        emitted.insert(*group);
        const InvoiceRecord& invoice = *consolidated.value(*group);
        // A NaN total would make the header unequal even to itself under the defaulted ==, hence
        // the 0.
        AppointmentGroupHeaderItem header{.invoiceName = invoice.name,
                                          .paymentCode = invoice.paymentCode,
                                          .paymentStatus = invoice.paymentStatus,
                                          .amountTotal = std::isfinite(invoice.amountTotalValue) ? invoice.amountTotalValue : 0.0,
                                          .linkedOrderCount = invoice.linkedSaleOrderCount,
                                          .paymentCustomerName = orders[i].paymentCustomerName};
        QList<AppointmentRowItem> members;
        // Starting at i loses no member: an earlier one would already have emitted the group.
        for (qsizetype j = i; j < orders.size(); ++j)
            if (groups[j] == group) {
                header.orderNames.append(orders[j].orderNo);
                members.append(AppointmentRowItem{.orderId = orders[j].id, .index = row++, .isGrouped = true});
            }
        // Appended only now because the loop above was still filling orderNames.
        items.append(std::move(header));
        for (AppointmentRowItem& member : members)
            items.append(std::move(member));
    }
    return items;
}

QStringList appointmentIds(const QList<AppointmentRecord>& orders)
{
    QStringList ids;
    ids.reserve(orders.size());
    for (const AppointmentRecord& order : orders)
        ids.append(order.id);
    return ids;
}

std::optional<AppointmentRecord> findAppointment(const AppointmentListState& state, const QString& orderId)
{
    for (const AppointmentRecord& order : state.appointments)
        if (order.id == orderId)
            return order;
    return std::nullopt;
}

} // namespace zarv
