#pragma once

#include "foundation/notifiers/notifier.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/records/record.h"
#include "foundation/records/system/user_model.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace zarv {

class StorageService;

/// The signed-in user as the store holds it when the state is built. Only `build` makes
/// one: every field but `currentUser` and `isLoggedIn` keeps its initial value. Value
/// equality over every field, a matching hash and a debug text that lists them all.
struct UserAccessState {
    std::optional<UserModel> currentUser{};
    QList<UserModel> users{};
    QList<UserModel> filteredUsers{};
    std::optional<UserModel> selectedUser{};
    QString searchQuery{};
    bool isLoading = false;
    bool isAuthenticating = false;
    /// True exactly when `currentUser` is present.
    bool isLoggedIn = false;
    std::optional<QString> errorMessage{};
    int currentPage = 1;
    bool hasMoreUsers = false;

    ZARV_RECORD(UserAccessState)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(currentUser, notStored, "currentUser"),
            ZARV_FIELD(users, notStored, "users"),
            ZARV_FIELD(filteredUsers, notStored, "filteredUsers"),
            ZARV_FIELD(selectedUser, notStored, "selectedUser"),
            ZARV_FIELD(searchQuery, notStored, "searchQuery"),
            ZARV_FIELD(isLoading, notStored, "isLoading"),
            ZARV_FIELD(isAuthenticating, notStored, "isAuthenticating"),
            ZARV_FIELD(isLoggedIn, notStored, "isLoggedIn"),
            ZARV_FIELD(errorMessage, notStored, "errorMessage"),
            ZARV_FIELD(currentPage, notStored, "currentPage"),
            ZARV_FIELD(hasMoreUsers, notStored, "hasMoreUsers"),
        };
    }

    /// The initial state with `currentUser` read from the "currentUser" record of "USERS"
    /// (none when there is none or the box is closed).
    static UserAccessState build(const StorageService* storage);
};

/// The signed-in user as the store holds it: read when the notifier is made and again by
/// `refresh`, which the sign-in runs once it has stored the cashier and the sign-out once it
/// has removed the stored entry. It reads nothing of the session's UserNotifier. The manager
/// gate (PermissionWidget) and the checks behind its controls read it.
class UserAccessNotifier : public Notifier<UserAccessState> {
public:
    /// Takes the StorageService from the service locator unless given.
    explicit UserAccessNotifier(std::shared_ptr<StorageService> storage = nullptr);

    /// Builds the state again from the stored "currentUser" entry (its listeners hear of it
    /// only when the user changed).
    void refresh();

private:
    std::shared_ptr<StorageService> m_storage;
};

extern const NotifierProvider<UserAccessNotifier> userAccessNotifierProvider;

} // namespace zarv
