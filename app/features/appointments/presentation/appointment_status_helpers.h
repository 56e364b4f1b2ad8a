#pragma once

#include "features/appointments/domain/appointment_records.h"
#include "features/appointments/domain/appointment_list_state.h"

#include <QDate>
#include <QList>
#include <QRgb>
#include <QString>

#include <optional>
#include <utility>

namespace zarv {

// The looks of the appointment table's cells: the colours of the payment, delivery and
// service statuses (compared as the exact texts the back-office and the mapping give), the
// order's line label. Plain functions, no state.

/// Foreground and background of a pill.
struct StatusPalette {
    QRgb foreground = 0;
    QRgb background = 0;

    bool operator==(const StatusPalette&) const = default;
};

/// The payment status pill of a row or an invoice line, by the exact text.
StatusPalette paymentStatusPalette(const QString& status);
/// "Хүргэгдсэн", "Хүлээгдэж байна", …; a code outside the table as it is.
QString deliveryStateLabel(const QString& state);
StatusPalette deliveryStatePalette(const QString& state);

/// One service status of the status dropdown.
struct AppointmentServiceStatus {
    QString code;
    QString label;
    QRgb colour;
};
/// "scheduled", "checked_in", "completed", "no_show", in the dropdown's order.
const QList<AppointmentServiceStatus>& appointmentServiceStatuses();
/// The colour of a code; blue grey for one outside the table.
QRgb appointmentServiceStatusColour(const QString& code);
/// The entry of a code, none outside the table.
std::optional<AppointmentServiceStatus> appointmentServiceStatus(const QString& code);

/// The order's line names, trimmed, without empty ones and "-": "-" when none is left, the
/// name when one is, else the first followed by " +" and the number of the others.
QString appointmentLineLabel(const AppointmentRecord& order);

/// The status pill of an invoice line: cancelled, a credit note's refund state, or the
/// invoice's payment status.
struct InvoiceStatusLook {
    QString text;
    QRgb dot = 0;
    QRgb foreground = 0;
    QRgb background = 0;
    QRgb border = 0;
};
InvoiceStatusLook invoiceStatusLook(const InvoiceRecord& invoice);
/// Whether the invoice line is drawn dimmed (a cancelled invoice).
bool isCancelledInvoice(const InvoiceRecord& invoice);

/// The group header's colour and row fill, by the invoice's payment status.
StatusPalette groupHeaderPalette(const QString& paymentStatus);

} // namespace zarv
