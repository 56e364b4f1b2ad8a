#pragma once

#include "backend/state/base_root_notifier.h"
#include "backend/storage/storage_service.h"

#include <memory>

namespace zarv {

/// The root shell's parts for tests: `storage`, a wired network whose ping answers (no
/// tunnel), services re-registered as a no-op, paired while the store holds POS information.
inline BaseRootNotifier::Services testRootServices(std::shared_ptr<StorageService> storage)
{
    BaseRootNotifier::Services services;
    services.storage = storage;
    services.reRegisterServices = []() -> QCoro::Task<> { co_return; };
    services.currentConnection = [] { return ConnectionKind::ethernet; };
    services.ping = []() -> QCoro::Task<bool> { co_return true; };
    services.tunnelPing = []() -> QCoro::Task<bool> { co_return false; };
    services.hasPosInfo = [storage] { return !storage->infoBox()->isEmpty(); };
    return services;
}

} // namespace zarv
