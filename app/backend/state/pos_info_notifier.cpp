/*
 * Fills one state value from two storage boxes that are read independently, so a closed box
 * empties only its own half.
 */
#include "backend/state/pos_info_notifier.h"

#include "backend/domain/user_service.h"
#include "backend/storage/storage_service.h"
#include "foundation/runtime/service_locator.h"

namespace zarv {

PosInfoNotifier::PosInfoNotifier(std::shared_ptr<StorageService> storage)
    : Notifier(PosInfoState{}), m_storage(getIt.require<StorageService>(std::move(storage)))
{
    load();
}

void PosInfoNotifier::load()
{
    // Starts blank and not from state(), so a record that has gone since the last load does not
    // linger in the new state.
    PosInfoState next;
    if (m_storage) {
        if (const auto box = m_storage->infoBox(); box && box->isOpen())
            next.posInfo = box->valueAt(0);
        if (const auto box = m_storage->userBox(); box && box->isOpen())
            next.currentUser = box->get(BoxKey(UserService::kCurrentUserKey));
    }
    setState(next);
}

const NotifierProvider<PosInfoNotifier> posInfoNotifierProvider(
    [](ProviderScope&) { return std::make_shared<PosInfoNotifier>(); });

} // namespace zarv
