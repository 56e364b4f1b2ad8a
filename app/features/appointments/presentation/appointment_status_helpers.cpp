/*
 * Maps payment, delivery and service states to the labels and ARGB colours of the appointment
 * screens, and condenses an order's lines into one short label. The functions are plain lookups
 * that keep no state beyond constant lists built on first use. States are compared as exact,
 * case-sensitive strings, and an unknown one gets a fallback instead of an error. Invoices take
 * their look from invoiceStatusLook, which settles cancelled invoices and credit notes itself and
 * leaves the rest to paymentStatusPalette.
 */
#include "features/appointments/presentation/appointment_status_helpers.h"

#include "features/appointments/domain/amount_checks.h"

#include <QStringList>

#include <cmath>

namespace zarv {

StatusPalette paymentStatusPalette(const QString& status)
{
    // The lists mix display labels with raw state codes, so either form finds its colour. No entry
    // stands in two lists, so the order of the tests does not matter; a new entry should keep it
    // that way.
    static const QStringList green{QStringLiteral("Төлсөн"), QStringLiteral("Баталгаажсан"), QStringLiteral("sale")};
    static const QStringList red{QStringLiteral("Төлөөгүй"), QStringLiteral("Ноорог"), QStringLiteral("draft"), QStringLiteral("Цуцлагдсан")};
    static const QStringList orange{QStringLiteral("Хэсэгчлэн"), QStringLiteral("Илгээсэн"), QStringLiteral("sent"),
                                    QStringLiteral("partial")};
    static const QStringList blue{QStringLiteral("in_payment"), QStringLiteral("Төлбөрт")};
    if (green.contains(status))
        return {0xFF388E3C, 0xFFE8F5E9};
    if (red.contains(status))
        return {0xFFD32F2F, 0xFFFFEBEE};
    if (orange.contains(status))
        return {0xFFF57C00, 0xFFFFF3E0};
    if (blue.contains(status))
        return {0xFF1976D2, 0xFFE3F2FD};
    if (status == QStringLiteral("Нэхэмжлэхгүй"))
        return {0xFF546E7A, 0xFFECEFF1};
    return {0xFF616161, 0xFFFAFAFA};
}

QString deliveryStateLabel(const QString& state)
{
    if (state == QStringLiteral("done"))
        return QStringLiteral("Хүргэгдсэн");
    if (state == QStringLiteral("pending"))
        return QStringLiteral("Хүлээгдэж байна");
    if (state == QStringLiteral("partial"))
        return QStringLiteral("Хэсэгчлэн");
    if (state == QStringLiteral("cancelled"))
        return QStringLiteral("Цуцлагдсан");
    if (state == QStringLiteral("none"))
        return QStringLiteral("-");
    if (state == QStringLiteral("internal"))
        return QStringLiteral("Бэлтгэгдэж байна");
    // Every delivery is ready to go out (the back-office's own word for it is English).
    if (state == QStringLiteral("assigned"))
        return QStringLiteral("Бэлэн");
    // An unknown state is shown as its own code, so a new back-office state stays visible instead
    // of turning blank.
    return state;
}

// Takes the raw state code, not the text from deliveryStateLabel. "partial" is blue here but
// orange in paymentStatusPalette, so the two are not interchangeable; "none" and "internal" end in
// the grey fallback.
StatusPalette deliveryStatePalette(const QString& state)
{
    if (state == QStringLiteral("done"))
        return {0xFF388E3C, 0xFFE8F5E9};
    if (state == QStringLiteral("pending"))
        return {0xFFF57C00, 0xFFFFF3E0};
    if (state == QStringLiteral("partial") || state == QStringLiteral("assigned"))
        return {0xFF1976D2, 0xFFE3F2FD};
    if (state == QStringLiteral("cancelled"))
        return {0xFFD32F2F, 0xFFFFEBEE};
    return {0xFF757575, 0xFFF5F5F5};
}

const QList<AppointmentServiceStatus>& appointmentServiceStatuses()
{
    // Built once and kept until the program ends, so the returned reference stays valid for
    // callers.
    static const QList<AppointmentServiceStatus> statuses{
        {QStringLiteral("scheduled"), QStringLiteral("Үйлчилгээ захиалсан"), 0xFF3B82F6},
        {QStringLiteral("checked_in"), QStringLiteral("Үйлчилгээ авч байгаа"), 0xFFF59E0B},
        {QStringLiteral("completed"), QStringLiteral("Үйлчилгээ аваад дууссан"), 0xFF10B981},
        {QStringLiteral("no_show"), QStringLiteral("Ирээгүй"), 0xFFEF4444},
    };
    return statuses;
}

std::optional<AppointmentServiceStatus> appointmentServiceStatus(const QString& code)
{
    for (const AppointmentServiceStatus& status : appointmentServiceStatuses())
        if (status.code == code)
            return status;
    return std::nullopt;
}

QRgb appointmentServiceStatusColour(const QString& code)
{
    const std::optional<AppointmentServiceStatus> status = appointmentServiceStatus(code);
    // An unknown or empty code gets a blue-grey that none of the listed statuses uses.
    return status ? status->colour : 0xFF607D8B;
}

QString appointmentLineLabel(const AppointmentRecord& order)
{
    QStringList names;
    for (const OrderLineRecord& line : order.orderLines) {
        const QString name = line.name.trimmed();
        // Blank names and the "-" placeholder are left out of both the label and the count. Lines
        // "Cut", "-" and " Colour " give "Cut +1".
        if (!name.isEmpty() && name != QStringLiteral("-"))
            names.append(name);
    }
    if (names.isEmpty())
        return QStringLiteral("-");
    if (names.size() == 1)
        return names.first();
    return names.first() + QStringLiteral(" +") + QString::number(names.size() - 1);
}

bool isCancelledInvoice(const InvoiceRecord& invoice)
{
    return invoice.state == QStringLiteral("cancel");
}

InvoiceStatusLook invoiceStatusLook(const InvoiceRecord& invoice)
{
    // Tested first, so a cancelled credit note reads as cancelled and not as a refund still
    // waiting.
    if (isCancelledInvoice(invoice))
        return {QStringLiteral("Цуцлагдсан"), 0xFF9E9E9E, 0xFF757575, 0xFFF5F5F5, 0xFFE0E0E0};
    if (OrderRefundInvoiceUtils::isRefundInvoice(invoice)) {
        // The absolute value makes the sign of a credit note's residual irrelevant. Posted with
        // −0.004 left it counts as refunded; with −5000 left, or while not yet posted, it is still
        // waiting.
        const bool refunded = invoice.state == QStringLiteral("posted")
                              && AmountCheck::notAbove(std::abs(invoice.amountResidualNum()), kAppointmentAmountTolerance);
        if (refunded)
            return {QStringLiteral("Буцаагдсан"), 0xFF43A047, 0xFF388E3C, 0xFFE8F5E9, 0xFFA5D6A7};
        return {QStringLiteral("Буцаалт хүлээгдэж байна"), 0xFFFB8C00, 0xFFF57C00, 0xFFFFF3E0, 0xFFFFCC80};
    }
    const StatusPalette palette = paymentStatusPalette(invoice.paymentStatus);
    // The border is the foreground colour at alpha 64 of 255, about a quarter opaque: 0xFF388E3C
    // becomes 0x40388E3C.
    const QRgb border = qRgba(qRed(palette.foreground), qGreen(palette.foreground), qBlue(palette.foreground), 64);
    return {invoice.paymentStatus, palette.foreground, palette.foreground, palette.background, border};
}

StatusPalette groupHeaderPalette(const QString& paymentStatus)
{
    if (paymentStatus == QStringLiteral("Төлсөн"))
        return {0xFF10B981, 0xFFF0FDF4};
    if (paymentStatus == QStringLiteral("Хэсэгчлэн"))
        return {0xFF6366F1, 0xFFEEF2FF};
    // Everything but paid and partly paid lands here, an empty status included. These header
    // colours are separate from paymentStatusPalette, so a change there does not carry over.
    return {0xFFF59E0B, 0xFFFFFBEB};
}

} // namespace zarv
