/*
 * Derives the signed-in state from the stored user record and publishes it. The notifier starts
 * with an empty state and refreshes at once, so its first readers already see the stored user;
 * later calls of refresh repeat the same read.
 */
#include "backend/state/user_access_notifier.h"

#include "backend/domain/user_service.h"
#include "backend/storage/storage_service.h"
#include "foundation/runtime/service_locator.h"

namespace zarv {

ZARV_RECORD_DEFINITIONS(UserAccessState)

UserAccessState UserAccessState::build(const StorageService* storage)
{
    UserAccessState state;
    // A missing storage and a missing box end alike: no user, hence not logged in.
    if (const auto box = storage ? storage->userBox() : nullptr)
        state.currentUser = box->get(BoxKey(UserService::kCurrentUserKey));
    state.isLoggedIn = state.currentUser.has_value();
    return state;
}

UserAccessNotifier::UserAccessNotifier(std::shared_ptr<StorageService> storage)
    : Notifier(UserAccessState{}), m_storage(getIt.require<StorageService>(std::move(storage)))
{
    refresh();
}

void UserAccessNotifier::refresh()
{
    setState(UserAccessState::build(m_storage.get()));
}

const NotifierProvider<UserAccessNotifier> userAccessNotifierProvider(
    [](ProviderScope&) { return std::make_shared<UserAccessNotifier>(); });

} // namespace zarv
