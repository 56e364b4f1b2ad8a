#pragma once

#include "features/appointments/domain/appointment_records.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace zarv::SaleOrderMapping {

// How the back-office's sale-order objects become appointment records. The value rules are
// tolerant: a malformed scalar takes its fallback and never fails; only an element of
// "invoices", "order_line" or "pickings" that is not an object makes an order unreadable.

using Json = nlohmann::ordered_json;

/// The trimmed text form; `fallback` for no value, an empty text or "null".
QString textValue(const Json* value, const QString& fallback = QStringLiteral("-"));
/// The trimmed text; none for no value, an empty text, "null" or "false".
std::optional<QString> optionalText(const Json* value);
/// An integer unchanged; a text read as a decimal integer; 0 otherwise (12.0 gives 0).
qint64 intValue(const Json* value);
/// A number unchanged; a text read as a number; 0 otherwise.
double numValue(const Json* value);
/// numValue, 0 for infinities and NaN.
double finiteValue(const Json* value);
/// None for no value or an empty text; the text with its first blank made "T", read as ISO
/// 8601 (a zone gives a UTC value, shown with its UTC fields); none when it does not read.
std::optional<DateTime> dateTimeValue(const Json* value);
/// "-" for no value or an empty text; "yyyy-MM-dd" of the date-time; the raw text when it
/// does not read.
QString dateText(const Json* value);

/// "draft" → "Ноорог", "sale" → "Баталгаажсан", "sent" → "Илгээсэн", "-" → "-", others
/// upper-cased.
QString stateLabel(const QString& code);
/// "paid", "not_paid", "partial", "in_payment" to their labels; others unchanged.
QString paymentStateLabel(const QString& code);

InvoiceRecord mapInvoice(const Json& invoice);
OrderLineRecord mapOrderLine(const Json& line);
PickingRecord mapPicking(const Json& picking);
/// One sale-order object; none when one of its list elements is not an object.
std::optional<AppointmentRecord> mapSaleOrder(const Json& order);

} // namespace zarv::SaleOrderMapping
