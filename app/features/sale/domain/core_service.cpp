/*
 * Connects the sale module's controller core to its data sources, the local store and the backend.
 * init() hands ControllerCore a set of loader callbacks, and each callback leads back into a
 * coroutine of this class. Those coroutines look up their collaborator when they run, then read a
 * stored box or await one backend request. The customer operations are called directly instead and
 * return the backend's reply. The only state held here is the set of collaborators given at
 * construction.
 */
#include "features/sale/domain/core_service.h"

#include "backend/domain/pos_service.h"
#include "backend/network/api_service.h"
#include "backend/network/http_service.h"
#include "backend/storage/storage_service.h"
#include "features/sale/domain/qir_template_controller.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"

#include <QUrl>

#include <algorithm>
#include <stdexcept>

namespace zarv {

namespace {

// Cuts one page out of a list. With 45 entries, page 2 starts at 40 and holds the last 5, and page
// 3 would start at 60 and is empty. A negative page is read as page 0. The page number is widened
// before the multiplication, so that the product is not computed in int.
template<typename T>
QList<T> categoryPageOf(const QList<T>& list, int page)
{
    const qsizetype from = qsizetype(std::max(page, 0)) * CoreService::kPageSize;
    return from >= list.size() ? QList<T>() : list.mid(from, CoreService::kPageSize);
}

} // namespace

CoreService::CoreService(Services services) : m_services(std::move(services)) {}

// The lookup is repeated on every call, here and in the three accessors below. The raw pointer
// owns nothing and may be null, so callers test it before use.
StorageService* CoreService::storage() const
{
    return getIt.require(m_services.storage).get();
}

ApiService* CoreService::api() const
{
    return getIt.require(m_services.api).get();
}

HttpService* CoreService::http() const
{
    return getIt.require(m_services.http).get();
}

PosService* CoreService::pos() const
{
    return getIt.require(m_services.pos).get();
}

CoreService& CoreService::init()
{
    ControllerCore& core = ControllerCore::instance();
    core.setCustomers({});
    // The callbacks capture a bare `this`, so this object has to live for as long as
    // ControllerCore may still call them.
    core.setDownloadDiscounts([this] { return downloadDiscounts(); });
    core.setDownloadDiscountDetail([this](QString id) { return downloadDiscountDetail(std::move(id)); });
    core.setDownloadCustomers([this](bool isCustomer) { return downloadCustomers(isCustomer); });
    core.syncFavouriteItemTabs([this] { return syncFavouriteItems(); });
    core.setSyncCategories([this](int page, std::optional<QString> type, std::optional<QString> query) {
        return syncCategories(page, std::move(type), std::move(query));
    });
    return *this;
}

void CoreService::notify()
{
    ControllerCore::instance().notifyListeners();
}

void CoreService::notifyCustomersChanged(QList<PosCustomerModel> customers)
{
    // An exception from setCustomers() ends here, so that the listeners are notified in either
    // case.
    try {
        ControllerCore::instance().setCustomers(std::move(customers));
    } catch (...) {
    }
    notify();
}

PosCustomerModel CoreService::customerOfPartner(const CustomerSupplierModel& partner)
{
    PosCustomerModel customer;
    customer.code = partner.code;
    // The partner's discount is an optional Number and is converted to a real; without one the
    // customer keeps the default of its own record.
    if (partner.discount)
        customer.discount = partner.discount->toReal();
    customer.email = partner.email;
    customer.isActive = partner.isActive;
    customer.isCustomer = partner.isCustomer;
    customer.isForeign = partner.isForeign;
    customer.isPerson = partner.isPerson;
    customer.isSupplier = partner.isSupplier;
    customer.lastName = partner.lastName;
    customer.name = partner.name;
    customer.phone = partner.phone;
    customer.pk = partner.pk;
    customer.registerNo = partner.registerNo;
    customer.systemCode = partner.systemCode;
    return customer;
}

// Chooses the source by the POS information: the local partner box when the ERP flag is set, the
// REST backend otherwise. `isCustomer` affects only the backend request.
QCoro::Task<QList<PosCustomerModel>> CoreService::downloadCustomers(bool isCustomer)
{
    const std::optional<InfoModel> info = pos() ? pos()->posInfo() : std::nullopt;
    QList<PosCustomerModel> customers;
    // Comparing the optional with true makes an absent flag count as not linked.
    if (info && info->isOdooEnabled == true) {
        StorageService* store = storage();
        const QList<CustomerSupplierModel> partners =
            store ? store->safeValues(store->supplierBox(), QStringLiteral("supplierBox")) : QList<CustomerSupplierModel>();
        for (const CustomerSupplierModel& partner : partners)
            customers.append(customerOfPartner(partner));
        co_return customers;
    }
    ApiService* backend = api();
    if (!backend)
        throw std::runtime_error("the REST facade is not registered");
    const GenericResponse reply =
        co_await backend->customerList(isCustomer ? CustomerFilter::customersOnly : CustomerFilter::all);
    // value() throws on JSON that is not an object, so the type is tested first. A reply without
    // usable data becomes a null value here and is turned away by the array check below.
    const nlohmann::ordered_json data =
        reply.ret.is_object() ? reply.ret.value("data", nlohmann::ordered_json()) : nlohmann::ordered_json();
    if (!data.is_array())
        throw std::runtime_error("the customer list reply carries no \"data\" list");
    for (const nlohmann::ordered_json& entry : data) {
        // The key is looked up before it is read, because operator[] on a const object requires it
        // to exist. The comparison is strict about type: a 1 or the text "true" does not pass for
        // true.
        if (!entry.is_object() || !entry.contains("is_active") || entry["is_active"] != true)
            continue;
        // An entry that cannot be read as a customer is left out, and the rest of the list still
        // loads.
        if (auto customer = PosCustomerModel::fromJson(entry))
            customers.append(std::move(customer).value());
    }
    co_return customers;
}

QCoro::Task<QList<ItemCategoryModel>> CoreService::syncCategories(int page, std::optional<QString>,
                                                                  std::optional<QString> query)
{
    StorageService* store = storage();
    const QList<ItemCategoryModel> all =
        store ? store->safeValues(store->categoryBox(), QStringLiteral("categoryBox")) : QList<ItemCategoryModel>();
    // Without a query the needle is empty, and contains() then accepts every name; a category with
    // no name is still left out.
    const QString needle = query.value_or(QString());
    QList<ItemCategoryModel> named;
    for (const ItemCategoryModel& category : all)
        if (category.name && category.name->toLower().contains(needle))
            named.append(category);
    // Paging comes after filtering, so page numbers count matches: if 25 of 60 stored categories
    // match, page 1 holds the last 5.
    co_return categoryPageOf(named, page);
}

QCoro::Task<QList<FavouriteItemTabModel>> CoreService::syncFavouriteItems()
{
    StorageService* store = storage();
    co_return store ? store->safeValues(store->favouriteItemBox(), QStringLiteral("favouriteItemBox"))
                    : QList<FavouriteItemTabModel>();
}

// A missing REST facade is reported as a failure map in the same form as a reply, not by throwing
// as downloadCustomers() does, so the receiver has one shape to handle.
QCoro::Task<nlohmann::ordered_json> CoreService::downloadDiscounts()
{
    ApiService* backend = api();
    if (!backend)
        co_return GenericResponse::failure(QStringLiteral("the REST facade is not registered"), Msg{}).toJson();
    const GenericResponse reply = co_await backend->discountList();
    co_return reply.toJson();
}

QCoro::Task<nlohmann::ordered_json> CoreService::downloadDiscountDetail(QString id)
{
    ApiService* backend = api();
    if (!backend)
        co_return GenericResponse::failure(QStringLiteral("the REST facade is not registered"), Msg{}).toJson();
    const GenericResponse reply = co_await backend->discountDetail(std::move(id));
    co_return reply.toJson();
}

// Deletes on the backend first and touches the local store only after a success, so a refused
// deletion leaves the stored partner in place.
QCoro::Task<GenericResponse> CoreService::deleteCustomer(QString pk)
{
    HttpService* client = http();
    if (!client)
        co_return GenericResponse::failure(QStringLiteral("the HTTP client is not registered"), Msg{});
    // The key is one path segment: encoded, so that it can name nothing but a customer.
    const QString path =
        QStringLiteral("/b10/pos/customer/") + QString::fromLatin1(QUrl::toPercentEncoding(pk)) + QLatin1Char('/');
    // By now a slash inside the key has been encoded: "12/3" travels as "12%2F3" and stays one
    // segment.
    const GenericResponse reply = co_await client->req(path, ReqOptions{.method = ReqMethod::delete_});
    if (reply.success) {
        // The stored partner is removed under the raw key, not the encoded one. A failed removal
        // is only logged, since the backend has already deleted the customer and its reply is
        // still returned as a success.
        if (StorageService* store = storage(); store && store->supplierBox() && store->supplierBox()->isOpen())
            if (const StoreStatus removed = store->supplierBox()->remove(BoxKey(pk)); !removed.ok())
                logWarning(QStringLiteral("[CoreService] the deleted customer stays stored: ") + removed.error().message);
    }
    co_return reply;
}

QCoro::Task<GenericResponse> CoreService::downloadCustomerDetails(PosCustomerModel customer)
{
    ApiService* backend = api();
    if (!backend)
        co_return GenericResponse::failure(QStringLiteral("the REST facade is not registered"), Msg{});
    co_return co_await backend->customerDetails(std::move(customer));
}

QCoro::Task<GenericResponse> CoreService::addCustomerNote(nlohmann::ordered_json note)
{
    ApiService* backend = api();
    if (!backend)
        co_return GenericResponse::failure(QStringLiteral("the REST facade is not registered"), Msg{});
    co_return co_await backend->addCustomerNote(std::move(note));
}

} // namespace zarv
