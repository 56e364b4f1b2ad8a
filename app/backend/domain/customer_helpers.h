#pragma once

// Small functions through which the appointment screens show and filter ERP customers
// (Customer records of AppointmentCustomerRepositoryV2 and of the customer dialog). None
// changes anything.

#include "foundation/records/sale/customer.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace zarv {

/// A span of calendar days, both ends included.
struct CustomerDateRange {
    QDate start{};
    QDate end{};
    bool operator==(const CustomerDateRange&) const = default;
};

/// Yes unless "isPerson" is exactly false (a missing key counts as a person).
bool isCustomerPerson(const Customer& customer);
/// Yes only when "isForeign" is exactly true.
bool isCustomerForeign(const Customer& customer);
/// The `additionalData` value of `key` when it is a non-empty text, else `fallback`.
QString customerStringField(const Customer& customer, const char* key, const QString& fallback = QString());
/// A company's name; a person's last name and name ("Сүхээ Болд"), a foreigner's name and
/// last name; trimmed, so a person without a last name shows the name alone.
QString getCustomerDisplayName(const Customer& customer);

/// A backend date or date-time ("2024-03-05 10:20:30", ISO 8601); none for no value, blank
/// text, "null" or text that does not parse.
std::optional<QDateTime> parseCustomerDate(const nlohmann::ordered_json& value);
/// The first that parses of "createDate", "writeDate", "create_date", "write_date" and the
/// original partner's "create_date" and "write_date".
std::optional<QDateTime> customerDate(const Customer& customer);
/// The days between the first and the second (else the first again) date of a selection,
/// earlier one first; none when the list is empty or its first date is missing.
std::optional<CustomerDateRange> dateRangeFromSelection(const QList<std::optional<QDate>>& dates);
/// The customers whose date falls within `range` by calendar day, in order; customers
/// without a date are dropped. Without a range the list as it is.
QList<Customer> applyCustomerDateFilter(const QList<Customer>& customers, const std::optional<CustomerDateRange>& range);

} // namespace zarv
