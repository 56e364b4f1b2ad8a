/*
 * Answers start-up questions from the stored boxes: whether pairing credentials exist, whether the
 * info box has content, and which environment, API target and developer mode apply. The setting
 * getters pass a read error on to the caller, but replace an absent or unknown value with a
 * default. Apart from isInitialized, the functions expect the storage service to be registered
 * already.
 */
#include "core/settings/storage_settings.h"

#include "core/services/service_locator.h"
#include "core/settings/settings_keys.h"
#include "core/settings/stored_setting.h"
#include "core/storage/hive_manager.h"
#include "core/storage/storage_service.h"

namespace zarv {

namespace {

StorageService& storage()
{
    return getIt.get<StorageService>();
}

QCoro::Task<> storeDevMode(bool enabled)
{
    auto storing = HiveManager::setKeyValue(storage().appBox(), BoxKey(SettingsKey::devModeEnabled), Value(enabled));
    co_await storing;
}

} // namespace

// Checks only that all three pairing values are present and not null; nothing is verified with the
// backend.
bool isAuthenticated()
{
    const std::shared_ptr<SettingsBox> config = storage().configBox();
    for (QLatin1StringView key : {SettingsKey::authUser, SettingsKey::authPass, SettingsKey::brcCode}) {
        const std::optional<Value> value = HiveManager::getKeyValue(config, BoxKey(key));
        if (!value || value->isNull())
            return false;
    }
    return true;
}

bool isInitialized()
{
    // Uses find, not get, so that a call before the service is registered simply answers false.
    const std::shared_ptr<StorageService> service = getIt.find<StorageService>();
    if (!service)
        return false;
    const std::shared_ptr<BoxBase> info = service->infoBox();
    if (!info)
        return false;
    if (info->isOpen())
        return info->count() > 0;
    // A box that is not open yet is opened by name through the store, as its content can't be
    // counted otherwise.
    const std::shared_ptr<BoxBase> open = service->store().openBox(info->name());
    return open && !open->isEmpty();
}

SettingResult<DevelopmentMode> getApiType()
{
    const std::shared_ptr<SettingsBox> app = storage().appBox();
    SettingResult<std::optional<QString>> stored = readStoredText(app, SettingsKey::apiType);
    if (!stored)
        return failure(stored.error());
    // A first read therefore also writes PRODUCTION to the box. A stored name that matches no
    // environment gives PRODUCTION too, but stays stored as it is.
    if (!stored.value()) {
        // Returns at once; the put finishes on its own.
        QCoro::Task<> storing = HiveManager::setKeyValue(app, BoxKey(SettingsKey::apiType),
                                                         Value(toString(DevelopmentMode::PRODUCTION)));
        return DevelopmentMode::PRODUCTION;
    }
    return developmentModeFromString(*stored.value()).value_or(DevelopmentMode::PRODUCTION);
}

SettingResult<ApiTarget> getApiTarget()
{
    SettingResult<std::optional<QString>> stored = readStoredText(storage().configBox(), SettingsKey::apiTarget);
    if (!stored)
        return failure(stored.error());
    if (!stored.value())
        return ApiTarget::zarvApi;
    return apiTargetFromString(*stored.value()).value_or(ApiTarget::zarvApi);
}

SettingResult<bool> inDevMode()
{
    SettingResult<std::optional<bool>> stored = readStoredFlag(storage().appBox(), SettingsKey::devModeEnabled);
    if (!stored)
        return failure(stored.error());
    return stored.value().value_or(false);
}

QCoro::Task<> enableDevMode()
{
    return storeDevMode(true);
}

QCoro::Task<> disableDevMode()
{
    return storeDevMode(false);
}

// Empties the config box without awaiting the task. The pairing values go with it, so
// isAuthenticated turns false, while the environment and developer mode survive in the app box.
void clearLocalStorageDatas()
{
    QCoro::Task<StoreStatus> clearing = HiveManager::clearBox(storage().configBox());
}

} // namespace zarv
