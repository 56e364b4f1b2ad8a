/*
 * Reads and writes the local users and partners through the storage service and sends the partner
 * and POS user requests through the HTTP service. The signed-in user lies in the same box as the
 * other users, under a key of its own, so list reads have to leave that entry out. Partner inserts
 * and edits meet in sendCustomer() and leave the local partner box as it is. A user delete goes to
 * the server first, and the local record is dropped only once the reply reports success.
 */
#include "backend/domain/user_service.h"

#include "backend/network/api_request_body.h"
#include "backend/network/http_service.h"
#include "backend/storage/storage_service.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

/// The partner form's body: {"hdr": customer, "dtl": []}.
QString customerBody(const Json& customer)
{
    Json body = Json::object();
    body["hdr"] = customer.is_object() ? customer : Json::object();
    body["dtl"] = Json::array();
    return ApiRequestBody::encode(body);
}

} // namespace

UserService::UserService(std::shared_ptr<StorageService> storage, std::shared_ptr<HttpService> http)
    : m_storage(getIt.require<StorageService>(std::move(storage)))
    , m_http(getIt.require<HttpService>(std::move(http)))
{
}

void UserService::setUser(const std::optional<UserModel>& user)
{
    // A missing storage service and a closed box both end as a null `box`, so one test covers the
    // two cases.
    const auto box = m_storage ? m_storage->userBox() : nullptr;
    if (!box) {
        logError(QStringLiteral("[UserService] the user box is not open"));
        return;
    }
    // Signing out removes the key instead of storing an empty record, so currentUser() then finds
    // nothing.
    StoreStatus written = user ? box->put(BoxKey(kCurrentUserKey), *user) : box->remove(BoxKey(kCurrentUserKey));
    if (!written)
        logError(QStringLiteral("[UserService] the signed-in user was not stored: ") + written.error().message);
}

std::optional<UserModel> UserService::currentUser() const
{
    const auto box = m_storage ? m_storage->userBox() : nullptr;
    if (!box)
        return std::nullopt;
    return box->get(BoxKey(kCurrentUserKey));
}

QList<UserModel> UserService::getUsers() const
{
    QList<UserModel> users;
    const auto box = m_storage ? m_storage->userBox() : nullptr;
    if (!box)
        return users;
    const BoxKey current(kCurrentUserKey);
    for (const auto& [key, user] : box->entries()) {
        // The entry is skipped by its key, not by comparing users: a record of the same person
        // under another key is still listed.
        if (key != current)
            users.append(user);
    }
    return users;
}

QList<CustomerSupplierModel> UserService::getCustomers() const
{
    if (!m_storage)
        return {};
    return m_storage->safeValues(m_storage->supplierBox(), QStringLiteral("supplierBox"));
}

QList<CustomerSupplierModel> UserService::getSuppliers() const
{
    QList<CustomerSupplierModel> suppliers;
    // The list is a temporary that the range-for keeps alive until the loop ends.
    for (const CustomerSupplierModel& partner : getCustomers()) {
        if (partner.isOnSupplierList())
            suppliers.append(partner);
    }
    return suppliers;
}

QCoro::Task<GenericResponse> UserService::addCustomer(nlohmann::ordered_json customer)
{
    return sendCustomer(QStringLiteral("/b10/pos/customer/"), std::move(customer));
}

QCoro::Task<GenericResponse> UserService::editCustomer(nlohmann::ordered_json customer, QString customerId)
{
    return sendCustomer(ApiRequestBody::idPath("/b10/pos/customer/", customerId), std::move(customer));
}

// The parameters are taken by value so that they live in the coroutine's frame. No member is used
// after the wait, so unlike deletePosUser() this needs no lifetime check.
QCoro::Task<GenericResponse> UserService::sendCustomer(QString path, nlohmann::ordered_json customer)
{
    ReqOptions options;
    options.body = customerBody(customer);
    options.method = ReqMethod::post;
    options.maxReplyBytes = ReplyLimit::standard;
    auto sending = m_http->req(std::move(path), std::move(options));
    GenericResponse reply = co_await sending;
    co_return reply;
}

QCoro::Task<GenericResponse> UserService::deletePosUser(QString userId)
{
    ReqOptions options;
    options.method = ReqMethod::delete_;
    options.maxReplyBytes = ReplyLimit::standard;
    const QString path = ApiRequestBody::idPath("/m25_new/v2/inventory_pos_user/", userId);
    // Taken before the wait because the service may be destroyed during it. After the wait `alive`
    // is tested before forgetUser() touches a member; `userId` stays valid in the coroutine's
    // frame.
    const Alive alive(m_lifetime);
    auto sending = m_http->req(path, std::move(options));
    GenericResponse reply = co_await sending;
    if (alive && reply.success)
        forgetUser(userId);
    co_return reply;
}

void UserService::forgetUser(const QString& userId)
{
    const auto box = m_storage ? m_storage->userBox() : nullptr;
    if (!box)
        return;
    if (StoreStatus removed = box->remove(BoxKey(userId)); !removed)
        logError(QStringLiteral("[UserService] the deleted user stays in the local list: ") + removed.error().message);
}

QCoro::Task<GenericResponse> UserService::deleteUser(QString userId)
{
    return deletePosUser(std::move(userId));
}

} // namespace zarv
