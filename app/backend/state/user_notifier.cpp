#include "backend/state/user_notifier.h"

#include "backend/domain/user_service.h"
#include "foundation/runtime/service_locator.h"

namespace zarv {

UserNotifier::UserNotifier(std::shared_ptr<UserService> users)
    : Notifier(UserState{}), m_users(getIt.require<UserService>(std::move(users)))
{
    if (!m_users)
        return;
    UserState next = state();
    next.currentUser = m_users->currentUser();
    next.suppliers = m_users->getSuppliers();
    setState(next);
}

void UserNotifier::setCurrentUser(const UserModel& user)
{
    UserState next = state();
    next.currentUser = user;
    setState(next);
    if (m_users)
        m_users->setUser(user);
}

void UserNotifier::setUser()
{
    UserState next = state();
    next.currentUser.reset();
    setState(next);
}

const NotifierProvider<UserNotifier> userNotifierProvider([](ProviderScope&) { return std::make_shared<UserNotifier>(); });

const NotifierProvider<DerivedNotifier<std::optional<UserModel>>> currentUserProvider([](ProviderScope& scope) {
    return std::make_shared<DerivedNotifier<std::optional<UserModel>>>(
        scope.read(userNotifierProvider), [](const UserState& state) { return state.currentUser; });
});

} // namespace zarv
