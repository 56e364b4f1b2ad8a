#pragma once

#include "foundation/notifiers/derived_notifier.h"
#include "foundation/notifiers/notifier.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/records/sale/customer_supplier_model.h"
#include "foundation/records/system/user_model.h"

#include <QList>

#include <memory>
#include <optional>

namespace zarv {

class UserService;

struct UserState {
    bool isLoading = false;
    QList<UserModel> filteredUsers{};
    QList<CustomerSupplierModel> suppliers{};
    /// The signed-in cashier.
    std::optional<UserModel> currentUser{};
    bool operator==(const UserState&) const = default;
};

/// The signed-in cashier and the user and supplier lists of the session. At creation it
/// takes the current user and the suppliers from the UserService; the user administration
/// screens add their list operations here.
class UserNotifier : public Notifier<UserState> {
public:
    /// Takes the UserService from the service locator unless given (without one the state
    /// stays empty).
    explicit UserNotifier(std::shared_ptr<UserService> users = nullptr);

    /// Makes `user` the signed-in cashier and stores it (UserService::setUser).
    void setCurrentUser(const UserModel& user);
    /// Forgets the signed-in cashier in the state; the store is left as it is.
    void setUser();

private:
    std::shared_ptr<UserService> m_users;
};

extern const NotifierProvider<UserNotifier> userNotifierProvider;
/// The signed-in cashier of userNotifierProvider.
extern const NotifierProvider<DerivedNotifier<std::optional<UserModel>>> currentUserProvider;

} // namespace zarv
