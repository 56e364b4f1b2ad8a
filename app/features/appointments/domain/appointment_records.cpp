/*
 * Derives the decisions and amounts that the appointment screens need from plain order, line and
 * invoice records. Each method computes its answer afresh from the stored fields and changes
 * nothing. State checks compare the raw codes, payment checks use label texts or amounts within a
 * tolerance, and the refund helpers split invoices by move type.
 */
#include "features/appointments/domain/appointment_records.h"

#include "features/appointments/domain/amount_checks.h"

#include <algorithm>
#include <cmath>

namespace zarv {

namespace {

double finiteOrZero(double value)
{
    // One NaN or infinite amount would otherwise spoil every sum it enters.
    return std::isfinite(value) ? value : 0.0;
}

/// |a − b| below the order tolerance.
bool sameAmount(double a, double b)
{
    return AmountCheck::below(std::abs(a - b), kAppointmentAmountTolerance);
}

} // namespace

double OrderLineRecord::discountAmount() const
{
    // A list price of 100 with a total of 110 gives 0, not -10. Keeping 0.0 as the first argument
    // also turns a NaN difference into 0, since std::max returns its first argument when the
    // comparison is false.
    return std::max(0.0, listPrice - priceTotal);
}

double InvoiceRecord::amountUntaxedNum() const { return finiteOrZero(amountUntaxedValue); }
double InvoiceRecord::amountResidualNum() const { return finiteOrZero(amountResidualValue); }
double InvoiceRecord::amountResidualUntaxedEstimate() const { return finiteOrZero(residualUntaxedEstimate); }

nlohmann::ordered_json InvoiceRecord::toJson() const
{
    // ordered_json keeps the keys in insertion order. Several keys differ from their fields:
    // "note" holds ref, "paymentId" holds paymentCode and "paymentType" holds currencyName.
    // "amountTotal" is the formatted text, not the number.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = id;
    json["name"] = name.toStdString();
    json["note"] = ref.toStdString();
    json["paymentDate"] = invoiceDate.toStdString();
    json["paymentStatus"] = paymentStatus.toStdString();
    json["paymentId"] = paymentCode.toStdString();
    json["paymentType"] = currencyName.toStdString();
    json["amountTotal"] = amountTotal.toStdString();
    json["move_type"] = moveType.toStdString();
    return json;
}

std::optional<qint64> AppointmentRecord::parsedOrderId() const
{
    bool ok = false;
    // " 42 " reads as 42, while "12a", an empty text, "0" and "-3" all give none.
    const qint64 value = id.trimmed().toLongLong(&ok);
    if (!ok || value < 1)
        return std::nullopt;
    return value;
}

QString AppointmentRecord::shownPaymentCustomerName() const
{
    const QString name = paymentCustomerName.value_or(QString()).trimmed();
    if (!name.isEmpty() || !hasPaymentCustomer())
        return name;
    // Reaching this point means the name is blank yet a payment customer exists, so the id is
    // present and above 0.
    const qint64 id = paymentCustomerId.value_or(0);
    // "-" is the placeholder for a missing customer name, so it falls through to the numbered
    // text: id 7 with partnerId 7 and customerName "-" ends in "№7".
    return id == partnerId && customerName != QLatin1String("-") ? customerName : QStringLiteral("Төлбөрийн харилцагч №%1").arg(id);
}

bool AppointmentRecord::hasPaymentCustomer() const
{
    return paymentCustomerId.value_or(0) > 0 || (paymentCustomerName && !paymentCustomerName->trimmed().isEmpty());
}

std::optional<PickingRecord> AppointmentRecord::validatablePicking() const
{
    // Any state outside these three qualifies, an empty one included.
    for (const PickingRecord& picking : pickings)
        if (picking.state != QLatin1String("done") && picking.state != QLatin1String("cancel") && picking.state != QLatin1String("draft"))
            return picking;
    return std::nullopt;
}

bool AppointmentRecord::canAddUnsavedOrderLines() const
{
    return partnerId >= 1 && rawState != QLatin1String("cancel");
}

bool AppointmentRecord::shouldDisplayOrderLinesSection() const
{
    return !orderLines.isEmpty() || canAddUnsavedOrderLines();
}

bool AppointmentRecord::isAppointmentServiceCompleted() const
{
    return appointmentStatus.value_or(QString()).trimmed().toLower() == QLatin1String("completed");
}

bool AppointmentRecord::hasServiceStarted() const
{
    const QString status = appointmentStatus.value_or(QString()).trimmed().toLower();
    return status == QLatin1String("completed") || status == QLatin1String("checked_in");
}

double AppointmentRecord::refundInvoiceDiscountMagnitude() const
{
    return OrderRefundInvoiceUtils::refundDiscountMagnitude(invoices);
}

bool AppointmentRecord::isFullyPaid() const
{
    // Reads the stored label, whereas localPaymentStatus works from the amounts, so the two can
    // differ.
    return paymentStatus == PaymentLabel::paid;
}

bool AppointmentRecord::needsConfirmation() const
{
    return rawState == QLatin1String("draft") || rawState == QLatin1String("sent");
}

bool AppointmentRecord::canCreateInvoice() const
{
    // Relies on the lineCount field, not on the size of orderLines.
    return lineCount >= 1 && (needsConfirmation() || rawState == QLatin1String("sale"));
}

double AppointmentRecord::uninvoicedAmountValue() const
{
    // With a total of 100, an open invoice of 60 and a cancelled one of 30, the result is 40.
    double invoiced = 0;
    for (const InvoiceRecord& invoice : invoices)
        if (invoice.state != QLatin1String("cancel"))
            invoiced += finiteOrZero(invoice.amountTotalValue);
    const double left = totalAmountValue - invoiced;
    // A NaN total also ends as 0, because NaN > 0 is false.
    return left > 0 ? left : 0.0;
}

QString AppointmentRecord::localPaymentStatus() const
{
    // Tested first, so an order with total 0 and nothing paid counts as paid, not unpaid.
    if (sameAmount(paidAmountValue, totalAmountValue))
        return PaymentLabel::paid;
    if (AmountCheck::notAbove(paidAmountValue, kAppointmentAmountTolerance))
        return PaymentLabel::unpaid;
    // Something has been paid here, but it counts as partial only once the residual has moved away
    // from the total: paid 30 of 100 with residual 70 is partial, with residual still 100 it stays
    // unpaid.
    if (AmountCheck::above(std::abs(residualAmountValue - totalAmountValue), kAppointmentAmountTolerance))
        return PaymentLabel::partial;
    return PaymentLabel::unpaid;
}

bool OrderRefundInvoiceUtils::isRefundInvoice(const InvoiceRecord& invoice)
{
    return invoice.moveType.trimmed() == QLatin1String("out_refund");
}

bool OrderRefundInvoiceUtils::isNormalInvoice(const InvoiceRecord& invoice)
{
    // Defined as the negation, so an empty or unknown move type is normal and every invoice lands
    // in exactly one of the two lists.
    return !isRefundInvoice(invoice);
}

QList<InvoiceRecord> OrderRefundInvoiceUtils::refundInvoices(const QList<InvoiceRecord>& invoices)
{
    QList<InvoiceRecord> refunds;
    for (const InvoiceRecord& invoice : invoices)
        if (isRefundInvoice(invoice))
            refunds.append(invoice);
    return refunds;
}

QList<InvoiceRecord> OrderRefundInvoiceUtils::normalInvoices(const QList<InvoiceRecord>& invoices)
{
    QList<InvoiceRecord> normal;
    for (const InvoiceRecord& invoice : invoices)
        if (isNormalInvoice(invoice))
            normal.append(invoice);
    return normal;
}

double OrderRefundInvoiceUtils::sumRefundAmountTotal(const QList<InvoiceRecord>& invoices)
{
    double sum = 0;
    for (const InvoiceRecord& invoice : invoices)
        if (isRefundInvoice(invoice))
            sum += finiteOrZero(invoice.amountTotalValue);
    return sum;
}

double OrderRefundInvoiceUtils::refundDiscountMagnitude(const QList<InvoiceRecord>& invoices)
{
    // The sign is dropped after summing, not per invoice: -50 and 20 give 30, not 70.
    return std::abs(sumRefundAmountTotal(invoices));
}

QString AppointmentListLoadException::toString() const
{
    return QStringLiteral("AppointmentListLoadException: ") + message;
}

} // namespace zarv
