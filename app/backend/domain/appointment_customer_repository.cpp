/*
 * Turns the backend's ERP partner list into the records the appointment screens use. A request
 * runs from CustomerPartnerDirectory through the repository to ApiService; the reply comes back
 * through readPage and mapPartnerToCustomer as Customers, which the directory narrows to
 * ErpPartners. The small JSON readers at the top absorb missing and oddly typed values, so a
 * malformed field costs that field and not the page. Failures travel as text up to the directory,
 * which logs them and answers with no page.
 */
#include "backend/domain/appointment_customer_repository.h"

#include "backend/network/api_service.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

// The pointer refers into the given object and is valid only while that object lives unchanged. A
// key holding JSON null gives a pointer to null, not nullptr, so callers must handle both.
const Json* entry(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

/// No value → empty text; any other value's text form, trimmed.
QString trimmedText(const Json& object, const char* key)
{
    return Msg::asString(entry(object, key)).value_or(QString()).trimmed();
}

/// An integer as it is; any other value parsed from its text as a decimal integer.
std::optional<qint64> integerOf(const Json* value)
{
    if (!value || value->is_null())
        return std::nullopt;
    if (value->is_number_integer())
        return value->get<qint64>();
    // Numbers sent as text are accepted: " 42 " gives 42, while "abc", an empty text or a value
    // beyond qint64 gives nothing.
    bool ok = false;
    const qint64 parsed = Msg::asString(value).value_or(QString()).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(parsed) : std::nullopt;
}

// Keeps the key present with null when there is no integer, so an unknown id stays distinguishable
// from 0.
Json integerOrNull(const Json& object, const char* key)
{
    const std::optional<qint64> value = integerOf(entry(object, key));
    return value ? Json(*value) : Json();
}

// The order of the keys is their priority; a key holding only blanks is passed over like a missing
// one.
QString firstNonBlank(const Json& object, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const std::optional<QString> text = Msg::asString(entry(object, key));
        if (text && !text->trimmed().isEmpty())
            return text->trimmed();
    }
    return QString();
}

} // namespace

const NotifierProvider<AppointmentCustomerRepositoryV2> appointmentCustomerRepositoryV2Provider(
    [](ProviderScope&) { return std::make_shared<AppointmentCustomerRepositoryV2Impl>(); });

// The locator is consulted at construction, so ApiService should be registered before the first
// repository is made.
AppointmentCustomerRepositoryV2Impl::AppointmentCustomerRepositoryV2Impl(std::shared_ptr<ApiService> api)
    : m_api(getIt.require(std::move(api)))
{
}

Customer AppointmentCustomerRepositoryV2Impl::mapPartnerToCustomer(const Json& partner)
{
    const std::optional<qint64> id = integerOf(entry(partner, "id"));
    const QString ref = trimmedText(partner, "ref");
    const Json* isCompany = entry(partner, "is_company");
    const Json* active = entry(partner, "active");
    const qint64 customerRank = integerOf(entry(partner, "customer_rank")).value_or(0);
    const qint64 supplierRank = integerOf(entry(partner, "supplier_rank")).value_or(0);

    // Unreadable entries are dropped one by one: ["3", 4, "x"] becomes [3, 4]. Anything but a list
    // gives an empty array.
    Json categories = Json::array();
    if (const Json* list = entry(partner, "category_ids"); list && list->is_array())
        for (const Json& element : *list)
            if (const std::optional<qint64> category = integerOf(&element))
                categories.push_back(*category);

    Json data = Json::object();
    // The partner's single reference fills three keys, so readers of any of them see the same
    // text.
    data["code"] = ref.toStdString();
    data["registerNo"] = ref.toStdString();
    data["ref"] = ref.toStdString();
    data["displayName"] = trimmedText(partner, "display_name").toStdString();
    data["createDate"] = trimmedText(partner, "create_date").toStdString();
    data["writeDate"] = trimmedText(partner, "write_date").toStdString();
    // Both keys carry the partner's own id, or null when it has none.
    data["odooUserId"] = id ? Json(*id) : Json();
    data["odooPartnerId"] = id ? Json(*id) : Json();
    // Only a boolean true makes a company; a missing value or the text "true" leaves the partner a
    // person.
    data["isPerson"] = !(isCompany && isCompany->is_boolean() && isCompany->get<bool>());
    data["isForeign"] = false;
    // The flags derive from the ranks: rank 0, which also stands for a missing or unreadable one,
    // means no, and 1 or more means yes.
    data["isCustomer"] = customerRank > 0;
    data["isSupplier"] = supplierRank > 0;
    data["companyId"] = integerOrNull(partner, "company_id");
    data["parentId"] = integerOrNull(partner, "parent_id");
    data["lastName"] = trimmedText(partner, "last_name").toStdString();
    data["dateOfBirth"] = trimmedText(partner, "date_of_birth").toStdString();
    data["phone2"] = trimmedText(partner, "phone2").toStdString();
    data["gender"] = trimmedText(partner, "gender").toStdString();
    data["street"] = trimmedText(partner, "street").toStdString();
    data["street2"] = trimmedText(partner, "street2").toStdString();
    data["city"] = trimmedText(partner, "city").toStdString();
    data["odooStateId"] = integerOrNull(partner, "state_id");
    data["stateName"] = trimmedText(partner, "state_name").toStdString();
    data["countryId"] = integerOrNull(partner, "country_id");
    data["countryName"] = trimmedText(partner, "country_name").toStdString();
    data["customerRank"] = customerRank;
    data["supplierRank"] = supplierRank;
    data["popularity"] = integerOf(entry(partner, "popularity")).value_or(0);
    data["categoryIds"] = categories;
    data["tezoAdminId"] = trimmedText(partner, "tezo_admin_id").toStdString();
    data["companyRegistry"] = trimmedText(partner, "company_registry").toStdString();
    data["mobile"] = trimmedText(partner, "mobile").toStdString();
    data["zip"] = trimmedText(partner, "zip").toStdString();
    // Keeps the whole source map, so fields not copied above remain reachable.
    data["original_partner"] = partner;

    // The address is the city alone; the street stays in the additional data. A partner without a
    // readable id gets an empty id text, and only a boolean false in "active" makes it inactive.
    return Customer{
        .id = id ? QString::number(*id) : QString(),
        .name = firstNonBlank(partner, {"display_name", "name"}),
        .phone = trimmedText(partner, "phone"),
        .email = trimmedText(partner, "email"),
        .address = trimmedText(partner, "city"),
        .status = active && active->is_boolean() && !active->get<bool>() ? QStringLiteral("inactive") : QStringLiteral("active"),
        .additionalData = std::move(data),
    };
}

CustomerPageResult AppointmentCustomerRepositoryV2Impl::readPage(const Json& payload, qint64 requestedLimit)
{
    const Json* partners = entry(payload, "partners");
    if (!partners || !partners->is_array())
        return CustomerPageResult{.customers = {}, .total = 0, .limit = requestedLimit};
    // The total is the backend's count and may exceed the customers on this page. The limit it
    // reports wins over the requested one.
    CustomerPageResult page{
        .customers = {},
        .total = integerOf(entry(payload, "total")).value_or(0),
        .limit = integerOf(entry(payload, "limit")).value_or(requestedLimit),
    };
    // Elements that are not objects are left out without lowering the total, so the page can hold
    // fewer customers than the backend sent elements.
    for (const Json& partner : *partners)
        if (partner.is_object())
            page.customers.append(mapPartnerToCustomer(partner));
    return page;
}

QCoro::Task<Result<CustomerPageResult, QString>> AppointmentCustomerRepositoryV2Impl::getCustomers(
    qint64 companyId, qint64 limit, qint64 offset, std::optional<QString> search, std::optional<bool> isCompany)
{
    // The local reference keeps the service alive during the request; no member is used after the
    // await.
    const std::shared_ptr<ApiService> api = m_api;
    if (!api)
        co_return failure(readFailed());
    const GenericResponse reply = co_await api->odooPartnerList(companyId, isCompany, limit, offset, search.value_or(QString()));
    if (reply.success)
        co_return readPage(reply.ret, limit);
    // The backend's own message is preferred, since this text is meant for the cashier.
    co_return failure(reply.retErrorMessage().value_or(readFailed()));
}

CustomerPartnerDirectory::CustomerPartnerDirectory(std::shared_ptr<AppointmentCustomerRepositoryV2> repository)
    : m_repository(repository ? std::move(repository) : std::make_shared<AppointmentCustomerRepositoryV2Impl>())
{}

QCoro::Task<std::optional<ErpPartnerPage>> CustomerPartnerDirectory::getCustomers(qint64 companyId, qint64 limit, qint64 offset,
                                                                                  QString search, ErpPartnerKind kind)
{
    // Left empty for any other kind, which asks for companies and persons together.
    std::optional<bool> isCompany;
    if (kind == ErpPartnerKind::companies)
        isCompany = true;
    else if (kind == ErpPartnerKind::persons)
        isCompany = false;
    // Trimming only decides whether there is a search at all: "  " becomes none, while " Bat " is
    // passed on with its blanks.
    const std::optional<QString> query = search.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(search);
    auto asking = m_repository->getCustomers(companyId, limit, offset, query, isCompany);
    const Result<CustomerPageResult, QString> page = co_await std::move(asking);
    if (!page) {
        logWarning(QStringLiteral("[CustomerPartnerDirectory] the partner list failed: ") + page.error());
        co_return std::nullopt;
    }
    ErpPartnerPage result;
    result.total = page->total;
    result.limit = page->limit;
    // E-mail, address and status have no place of their own in an ErpPartner; the additional data
    // still carries the source map.
    for (const Customer& customer : page->customers)
        result.partners.append(ErpPartner{.id = customer.id, .name = customer.name, .phone = customer.phone,
                                          .additionalData = customer.additionalData});
    co_return result;
}

} // namespace zarv
