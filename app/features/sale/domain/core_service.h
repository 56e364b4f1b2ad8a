#pragma once

#include "foundation/records/catalogue/favourite_item_tab_model.h"
#include "foundation/records/catalogue/item_category_model.h"
#include "foundation/records/sale/customer_supplier_model.h"
#include "foundation/records/sale/pos_customer_model.h"
#include "foundation/responses/generic_response.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcorotask.h>

#include <memory>
#include <optional>

namespace zarv {

class ApiService;
class HttpService;
class PosService;
class StorageService;

/// Supplies the core template of the sale module with data: it installs the loaders of
/// categories, favourite pages, customers, discounts and one discount's detail on
/// ControllerCore, pushes customer-list changes into it, and offers the customer operations
/// of the customer screens (delete, details, note).
///
/// One per process in the service locator; UI thread only. Closed boxes give empty lists;
/// backend operations hand back the reply as it is.
class CoreService {
public:
    static constexpr int kPageSize = 20;

    /// The collaborators; the service locator's when not given.
    struct Services {
        std::shared_ptr<StorageService> storage;
        std::shared_ptr<ApiService> api;
        std::shared_ptr<HttpService> http;
        std::shared_ptr<PosService> pos;
    };

    explicit CoreService(Services services = {});
    CoreService(const CoreService&) = delete;
    CoreService& operator=(const CoreService&) = delete;

    /// Installs the five loaders on ControllerCore and empties its customer list. May run
    /// again: each run replaces the loaders.
    CoreService& init();
    /// Tells the template's listeners that something they show changed.
    void notify();
    /// Sets the template's customer list and notifies once more.
    void notifyCustomersChanged(QList<PosCustomerModel> customers);

    /// The customer list. Without the ERP link: the backend's list, keeping the entries
    /// whose "is_active" is exactly true, in reply order; fails (throws) when the reply has
    /// no "data" list. With the ERP link: every stored partner of "CUSTOMER", converted.
    QCoro::Task<QList<PosCustomerModel>> downloadCustomers(bool isCustomer = true);
    /// Page `page` (from 0) of at most 20 stored categories that have a name containing
    /// `query` (the name lower-cased, the query as given), in store order. `type` is not
    /// used.
    QCoro::Task<QList<ItemCategoryModel>> syncCategories(int page, std::optional<QString> type,
                                                         std::optional<QString> query);
    /// Every favourite page of "FAVOURITE_ITEM", in store order.
    QCoro::Task<QList<FavouriteItemTabModel>> syncFavouriteItems();
    /// The discounts and promotions of the branch: the reply's map, failed or not.
    QCoro::Task<nlohmann::ordered_json> downloadDiscounts();
    /// One discount: the reply's map; the record is under "ret" → "data".
    QCoro::Task<nlohmann::ordered_json> downloadDiscountDetail(QString id);

    /// DELETE "/b10/pos/customer/<pk>/"; a success also drops the stored partner (not
    /// waited for). The reply as it is.
    QCoro::Task<GenericResponse> deleteCustomer(QString pk);
    QCoro::Task<GenericResponse> downloadCustomerDetails(PosCustomerModel customer);
    QCoro::Task<GenericResponse> addCustomerNote(nlohmann::ordered_json note);

    /// The customer-list form of a stored ERP partner.
    static PosCustomerModel customerOfPartner(const CustomerSupplierModel& partner);

private:
    StorageService* storage() const;
    ApiService* api() const;
    HttpService* http() const;
    PosService* pos() const;

    Services m_services;
};

} // namespace zarv
