/*
 * Reads names, flags and dates out of the loosely typed additionalData of a customer, treating
 * missing keys and wrong types as absent values. dataEntry is the common way in, and the display
 * name and date functions build on it. The date filter takes a range as dateRangeFromSelection
 * builds it, with the earlier day first, and compares it with the one date customerDate picks for
 * each customer.
 */
#include "backend/domain/customer_helpers.h"

#include "foundation/responses/generic_response.h"

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

// The pointer leads into the customer's own JSON, so it is valid only while that customer lives
// unchanged. Null stands for a missing key and for data that is not an object alike.
const Json* dataEntry(const Customer& customer, const char* key)
{
    const Json& data = customer.additionalData;
    if (!data.is_object())
        return nullptr;
    const auto it = data.find(key);
    return it == data.end() ? nullptr : &*it;
}

// A missing value or a text such as "false" equals neither flag. That gives the callers their
// defaults: without usable entries a customer is a person and not foreign.
bool isExactly(const Json* value, bool flag)
{
    return value && value->is_boolean() && value->get<bool>() == flag;
}

} // namespace

bool isCustomerPerson(const Customer& customer)
{
    return !isExactly(dataEntry(customer, "isPerson"), false);
}

bool isCustomerForeign(const Customer& customer)
{
    return isExactly(dataEntry(customer, "isForeign"), true);
}

QString customerStringField(const Customer& customer, const char* key, const QString& fallback)
{
    const Json* value = dataEntry(customer, key);
    if (value && value->is_string() && !value->get_ref<const std::string&>().empty())
        return QString::fromStdString(value->get<std::string>());
    return fallback;
}

QString getCustomerDisplayName(const Customer& customer)
{
    if (!isCustomerPerson(customer))
        return customer.name;
    const QString lastName = customerStringField(customer, "lastName");
    const QString joined = isCustomerForeign(customer) ? customer.name + QLatin1Char(' ') + lastName
                                                       : lastName + QLatin1Char(' ') + customer.name;
    return joined.trimmed();
}

std::optional<QDateTime> parseCustomerDate(const Json& value)
{
    QString text = Msg::asString(&value).value_or(QString()).trimmed();
    if (text.isEmpty() || text == QLatin1String("null"))
        return std::nullopt;
    // Only the first blank is replaced, so "2024-03-05 10:20:30" is parsed as
    // "2024-03-05T10:20:30".
    if (const qsizetype blank = text.indexOf(QLatin1Char(' ')); blank >= 0)
        text[blank] = QLatin1Char('T');
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (parsed.isValid())
        return parsed;
    // Reached only when the text does not parse as a date-time; a bare day then stands for its
    // first moment in local time.
    const QDate day = QDate::fromString(text, Qt::ISODate);
    if (day.isValid())
        return day.startOfDay();
    return std::nullopt;
}

std::optional<QDateTime> customerDate(const Customer& customer)
{
    // A key that is present but unreadable does not stop the search: with "createDate" of "null"
    // and a valid "writeDate", the second is used. The original partner is consulted only after
    // these four.
    for (const char* key : {"createDate", "writeDate", "create_date", "write_date"})
        if (const Json* value = dataEntry(customer, key))
            if (std::optional<QDateTime> date = parseCustomerDate(*value))
                return date;
    if (const Json* original = dataEntry(customer, "original_partner"); original && original->is_object())
        for (const char* key : {"create_date", "write_date"})
            if (const auto it = original->find(key); it != original->end())
                if (std::optional<QDateTime> date = parseCustomerDate(*it))
                    return date;
    return std::nullopt;
}

std::optional<CustomerDateRange> dateRangeFromSelection(const QList<std::optional<QDate>>& dates)
{
    if (dates.isEmpty() || !dates.first())
        return std::nullopt;
    const QDate first = *dates.first();
    // A single picked day gives a range of that day alone. Picking 9 March and then 5 March gives
    // 5 to 9 March, and entries after the second are ignored.
    const QDate second = dates.size() >= 2 && dates[1] ? *dates[1] : first;
    return first <= second ? CustomerDateRange{first, second} : CustomerDateRange{second, first};
}

QList<Customer> applyCustomerDateFilter(const QList<Customer>& customers, const std::optional<CustomerDateRange>& range)
{
    if (!range)
        return customers;
    QList<Customer> kept;
    for (const Customer& customer : customers) {
        const std::optional<QDateTime> date = customerDate(customer);
        if (!date)
            continue;
        // Dropping the time keeps the end day whole: 23:59 on range->end is still inside.
        const QDate day = date->date();
        if (day >= range->start && day <= range->end)
            kept.append(customer);
    }
    return kept;
}

} // namespace zarv
