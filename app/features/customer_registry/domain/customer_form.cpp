/*
 * Holds the rules behind the customer form and the customer list: the JSON of a save, the search
 * and the check before a change. CustomerSearchIndex prepares the lower-cased texts of a list
 * once, and find() returns places in that list, so an index fits only the list it was built from,
 * in the same order. filterCustomers turns those places back into records.
 */
#include "features/customer_registry/domain/customer_form.h"

#include "backend/domain/domain_toasts.h"
#include "backend/domain/pos_service.h"
#include "features/sale/sale_feature.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "kit/controls/permission_widget.h"

#include <QStringMatcher>

#include <algorithm>

namespace zarv {

using Json = nlohmann::ordered_json;

QString customerScreenStateText(CustomerScreenState state)
{
    switch (state) {
    case CustomerScreenState::idle: return QStringLiteral("CustomerScreenState.idle");
    case CustomerScreenState::loading: return QStringLiteral("CustomerScreenState.loading");
    case CustomerScreenState::finished: return QStringLiteral("CustomerScreenState.finished");
    }
    // Reached only by a value outside the enumeration. The switch has no default, which lets a
    // compiler warn when a new enumerator is not handled.
    return QStringLiteral("CustomerScreenState.idle");
}

Json customerSaveBody(const CustomerFormValues& values)
{
    // An ordered_json keeps its keys in the order they are first assigned, so the order of these
    // statements is the order of the body.
    Json body = Json::object();
    body["is_person"] = values.isPerson;
    body["is_taxable"] = values.isTaxable;
    body["name"] = values.name.toStdString();
    body["is_active"] = true;
    body["is_customer"] = values.isCustomer;
    body["is_supplier"] = !values.isCustomer;
    body["phone"] = values.phone.toStdString();
    body["email"] = values.email.isEmpty() ? Json(nullptr) : Json(values.email.toStdString());
    body["register_no"] = values.registerNo.toStdString();
    body["code"] = values.code.toStdString();
    body["notes"] = values.notes.toStdString();
    if (values.isPerson)
        body["last_name"] = values.lastName.toStdString();
    return body;
}

CustomerSearchIndex::CustomerSearchIndex(const QList<PosCustomerModel>& all)
{
    // Must match the number of fields listed in the loops below and kFields in find(), which
    // divides by it to get from a text to its customer.
    constexpr int kFields = 3;
    auto texts = std::make_shared<Texts>();
    texts->customers = all.size();
    texts->starts.reserve(size_t(all.size()) * kFields + 1);
    qsizetype length = 0;
    for (const PosCustomerModel& customer : all)
        for (const std::optional<QString>* field : {&customer.name, &customer.lastName, &customer.phone})
            length += (*field ? (*field)->size() : 0) + 1;
    QString joined;
    joined.reserve(length);
    for (const PosCustomerModel& customer : all) {
        // An absent field still adds its separator, so each customer fills exactly three places. A
        // name "Ann", no last name and the phone "99" give "Ann", two line feeds, "99" and a line
        // feed, with starts 0, 4 and 5.
        for (const std::optional<QString>* field : {&customer.name, &customer.lastName, &customer.phone}) {
            texts->starts.push_back(joined.size());
            if (*field)
                joined.append(**field);
            joined.append(QLatin1Char('\n'));
        }
    }
    // The closing entry, 8 in that example, lets find() read the start after the last text without
    // a special case.
    texts->starts.push_back(joined.size());
    // Lower-cased at once; where a letter lower-cases to more or fewer units (a rare case),
    // text by text.
    texts->joined = joined.toLower();
    // The starts were measured before lower-casing, so a different length means they no longer fit
    // and have to be taken again from the lower-cased texts.
    if (texts->joined.size() != joined.size()) {
        texts->joined.clear();
        texts->starts.clear();
        for (const PosCustomerModel& customer : all) {
            for (const std::optional<QString>* field : {&customer.name, &customer.lastName, &customer.phone}) {
                texts->starts.push_back(texts->joined.size());
                if (*field)
                    texts->joined.append((*field)->toLower());
                texts->joined.append(QLatin1Char('\n'));
            }
        }
        texts->starts.push_back(texts->joined.size());
    }
    m_texts = std::move(texts);
}

QList<qsizetype> CustomerSearchIndex::find(const QString& text) const
{
    constexpr qsizetype kFields = 3;
    QList<qsizetype> found;
    if (text.isEmpty() || !m_texts)
        return found;
    const QString needle = text.toLower();
    const QStringMatcher matcher(needle);
    const QStringView joined(m_texts->joined);
    const std::vector<qsizetype>& starts = m_texts->starts;
    qsizetype from = 0;
    while (from < joined.size()) {
        const qsizetype at = matcher.indexIn(joined, from);
        if (at < 0)
            break;
        // The text the match starts in; a match that runs past its end (over the separator)
        // is no match of that text.
        const qsizetype field = qsizetype(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
        // The last unit before the next start is the separator, so a match has to end before it.
        // With starts 0, 4, 5 and 8, "99" is found at 5 in text 2, and 5 + 2 = 7 is below 8: a
        // match of customer 2 / 3 = 0.
        if (at + needle.size() >= starts[size_t(field) + 1]) {
            // Moves on by one unit only, since a proper match may begin inside the rejected one.
            from = at + 1;
            continue;
        }
        const qsizetype customer = field / kFields;
        found.append(customer);
        // Skipping the customer's other texts keeps a customer from being found twice, by name and
        // by phone for instance, and keeps the places ascending.
        from = starts[size_t(customer + 1) * kFields]; // the next customer's first text
    }
    return found;
}

QList<PosCustomerModel> filterCustomers(const QList<PosCustomerModel>& all, const QString& text)
{
    QList<PosCustomerModel> found;
    // Builds a whole index for a single search; a caller that searches the same list repeatedly
    // does better to keep an index.
    for (const qsizetype at : CustomerSearchIndex(all).find(text))
        found.append(all.at(at));
    return found;
}

QString formatCustomerName(const std::optional<PosCustomerModel>& customer)
{
    return customer ? ItemDisplayText::customerDisplayName(*customer) : QString();
}

bool isErpLinked()
{
    const auto pos = getIt.find<PosService>();
    if (!pos)
        return false;
    const std::optional<InfoModel> info = pos->posInfo();
    // POS information without the flag counts as not linked.
    return info && info->isOdooEnabled.value_or(false);
}

QString erpLinkedMessage()
{
    return QStringLiteral("Энэ үйлдэлийг хийх боломжгүй байна. (Odoo ERP холбогдсон байна)");
}

bool mayChangeRegistry(ProviderScope& scope)
{
    // Asked before the manager check, so that on a linked terminal a manager is refused too.
    if (isErpLinked()) {
        logWarning(QStringLiteral("[CustomerRegistry] refused: the ERP link is on"));
        DomainToasts::error(erpLinkedMessage());
        return false;
    }
    return PermissionWidget::managerOrRefuse(scope);
}

} // namespace zarv
