#pragma once

#include "foundation/notifiers/derived_notifier.h"
#include "foundation/notifiers/notifier.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/records/sale/customer_supplier_model.h"
#include "foundation/records/system/user_model.h"
#include "foundation/responses/generic_response.h"

#include <QList>
#include <QString>

#include <qcorotask.h>

#include <memory>
#include <optional>

namespace zarv {

class UserService;

struct UserState {
    bool isLoading = false;
    /// The text of the last failure; none after a clean load.
    std::optional<QString> error{};
    /// The POS users the seller and waiter administration screens list.
    QList<UserModel> filteredItems{};
    /// The user selected in those screens.
    std::optional<UserModel> selected{};
    /// The signed-in cashier (manager, cashier or waiter).
    std::optional<UserModel> currentUser{};
    /// The stored partners flagged as suppliers.
    QList<CustomerSupplierModel> suppliers{};
    bool operator==(const UserState&) const = default;
};

/// The POS users of the session: the signed-in cashier, the user list and selection of the
/// administration screens, and the stored suppliers. At creation it takes the signed-in
/// user from the store ("currentUser" of "USERS") and loads the suppliers. It lives as long
/// as the session's scope. UI thread only; nothing here throws to its caller.
///
/// The user list comes from the local store (downloadUsers) or from a list the back-office
/// answered after a save (syncUsers, which stores nothing). There is no paged list: every
/// screen lists `filteredItems` whole.
class UserNotifier : public Notifier<UserState> {
public:
    /// Takes the UserService from the service locator unless given (without one the state
    /// stays empty).
    explicit UserNotifier(std::shared_ptr<UserService> users = nullptr);

    /// Makes `user` the signed-in cashier and stores it (UserService::setUser; none removes
    /// the stored entry).
    void setCurrentUser(const std::optional<UserModel>& user);
    /// Forgets the signed-in cashier in the state; the store is left to the caller.
    void setUser();
    /// The signed-in cashier.
    const std::optional<UserModel>& user() const { return state().currentUser; }

    void setSelected(const std::optional<UserModel>& user);
    const std::optional<UserModel>& selected() const { return state().selected; }
    void setLoading(bool loading);
    void setError(const std::optional<QString>& error);

    /// Reloads `suppliers` from the store; a failure keeps the previous list and sets
    /// `error` to "Failed to load suppliers: " and its text.
    void loadSuppliers();
    const QList<CustomerSupplierModel>& suppliers() const { return state().suppliers; }

    /// Reloads `filteredItems` from the locally stored users (UserService::getUsers); a
    /// failure keeps the previous list, is logged and sets `error` to "Error downloading
    /// users: " and its text. Runs to its end without waiting.
    void downloadUsers();
    /// Replaces `filteredItems` by `users` (a list the back-office answered); nothing is
    /// stored.
    void syncUsers(const QList<UserModel>& users);
    const QList<UserModel>& userLists() const { return state().filteredItems; }

    /// Deletes the user on the back-office (UserService::deleteUser with its `pk`); on
    /// success every entry of `filteredItems` with that `pk` goes, the selection and the
    /// signed-in user are left alone. The reply comes back as it came; anything thrown
    /// comes back as a failed reply whose message body is "Error deleting user: " and the
    /// error's text. A user without `pk` is the caller's to refuse.
    QCoro::Task<GenericResponse> deletePosUser(UserModel user);

private:
    std::shared_ptr<UserService> m_users;
};

extern const NotifierProvider<UserNotifier> userNotifierProvider;
/// The signed-in cashier of userNotifierProvider.
extern const NotifierProvider<DerivedNotifier<std::optional<UserModel>>> currentUserProvider;

} // namespace zarv
