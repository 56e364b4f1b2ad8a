#pragma once

#include "foundation/notifiers/lifetime.h"

#include <qcorotask.h>

#include <memory>

namespace zarv {

class ApiService;
class StorageService;

/// Refreshes the city list of the sign-up form (the "CITY" box) from the back-office. A
/// singleton of the service locator's core group. UI thread only; nothing throws.
class AssetService {
public:
    /// Takes the REST facade and the store from the service locator unless given.
    explicit AssetService(std::shared_ptr<ApiService> api = nullptr, std::shared_ptr<StorageService> storage = nullptr);
    AssetService(const AssetService&) = delete;
    AssetService& operator=(const AssetService&) = delete;

    /// Opens "CITY" when needed and fetches the public city list. Only a successful reply
    /// whose payload holds a readable "list" replaces the stored cities (in reply order,
    /// under the keys 0, 1, 2 …; the old ones stay until the new ones are stored); any
    /// failure leaves the box as it was and is logged. True when the list was replaced.
    QCoro::Task<bool> getCity();

private:
    std::shared_ptr<ApiService> m_api;
    std::shared_ptr<StorageService> m_storage;
    Lifetime m_lifetime; ///< a download may end after the service is gone
};

} // namespace zarv
