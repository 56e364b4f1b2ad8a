#pragma once

#include "foundation/notifiers/lifetime.h"
#include "foundation/records/sale/customer_supplier_model.h"
#include "foundation/records/system/user_model.h"
#include "foundation/responses/generic_response.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <qcorotask.h>

#include <memory>
#include <optional>

namespace zarv {

class HttpService;
class StorageService;

/// The signed-in user and the local user and partner lists, and the partner insert and edit
/// and POS user delete requests. `currentUser` is the one place where the signed-in cashier
/// is read. A singleton of the service locator's business group. UI thread only; no
/// operation throws, and the requests leave their messages to the callers.
class UserService {
public:
    /// The key of the signed-in user in the "USERS" box.
    static constexpr QLatin1StringView kCurrentUserKey{"currentUser"};

    /// Takes the store and the HTTP client from the service locator unless given.
    explicit UserService(std::shared_ptr<StorageService> storage = nullptr, std::shared_ptr<HttpService> http = nullptr);
    UserService(const UserService&) = delete;
    UserService& operator=(const UserService&) = delete;

    /// Stores `user` as the signed-in user (one put, replacing the previous one); nothing
    /// signs out (the key is removed). A failed write is logged.
    void setUser(const std::optional<UserModel>& user);
    /// The signed-in user; nothing when signed out or the box is closed.
    std::optional<UserModel> currentUser() const;

    /// The POS users: every record of "USERS" but the signed-in user's entry, in key order.
    QList<UserModel> getUsers() const;
    /// Every partner of "CUSTOMER", customers and suppliers alike, in key order.
    QList<CustomerSupplierModel> getCustomers() const;
    /// The partners of getCustomers whose supplier flag is exactly true, in the same order.
    QList<CustomerSupplierModel> getSuppliers() const;

    /// POST "/b10/pos/customer/" with {"hdr": customer, "dtl": []} (a customer that is not
    /// an object is sent as the empty object).
    QCoro::Task<GenericResponse> addCustomer(nlohmann::ordered_json customer);
    /// POST "/b10/pos/customer/<id>/" with the same body.
    QCoro::Task<GenericResponse> editCustomer(nlohmann::ordered_json customer, QString customerId);
    /// DELETE "/m25_new/v2/inventory_pos_user/<id>/"; on success the user under the key
    /// `userId` leaves "USERS". A failed delete leaves the local user in place.
    QCoro::Task<GenericResponse> deletePosUser(QString userId);
    /// The same as deletePosUser.
    QCoro::Task<GenericResponse> deleteUser(QString userId);

private:
    QCoro::Task<GenericResponse> sendCustomer(QString path, nlohmann::ordered_json customer);
    /// Removes the user under the key `userId` from "USERS"; a failure is logged.
    void forgetUser(const QString& userId);

    std::shared_ptr<StorageService> m_storage;
    std::shared_ptr<HttpService> m_http;
    Lifetime m_lifetime; ///< a delete may end after the service is gone
};

} // namespace zarv
