/*
 * Keeps the stored settings, the shift markers and the favourites in the boxes of the located
 * StorageService. Typed reads go through readStoredText and readStoredFlag: their errors are
 * handed on, while an absent value becomes a default. Settings are written through HiveManager;
 * some writes are awaited, others are started and left to finish alone. The favourites are instead
 * replaced as a whole, in one transaction on their own box.
 */
#include "backend/settings/storage_settings.h"

#include "backend/settings/settings_keys.h"
#include "backend/settings/stored_setting.h"
#include "backend/storage/storage_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/store/hive_manager.h"
#include "utilities/clock.h"

#include <limits>
#include <optional>
#include <vector>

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

bool isAuthenticated()
{
    const std::shared_ptr<SettingsBox> config = storage().configBox();
    for (QLatin1StringView key : {SettingsKey::authUser, SettingsKey::authPass, SettingsKey::brcCode}) {
        const std::optional<Value> value = HiveManager::getKeyValue(config, BoxKey(key));
        // An explicit null counts as missing, just like an absent key.
        if (!value || value->isNull())
            return false;
    }
    return true;
}

bool isInitialized()
{
    const std::shared_ptr<StorageService> service = getIt.find<StorageService>();
    if (!service)
        return false;
    const std::shared_ptr<BoxBase> info = service->infoBox();
    if (!info)
        return false;
    // The bound box answers for itself while it is open; otherwise the store is asked for an open
    // box of the same name.
    if (info->isOpen())
        return info->count() > 0;
    const std::shared_ptr<BoxBase> open = service->store().openBox(info->name());
    return open && !open->isEmpty();
}

SettingResult<DevelopmentMode> getApiType()
{
    return getApiType(storage());
}

SettingResult<DevelopmentMode> getApiType(const StorageService& storage)
{
    const std::shared_ptr<SettingsBox> app = storage.appBox();
    SettingResult<std::optional<QString>> stored = readStoredText(app, SettingsKey::apiType);
    if (!stored)
        return failure(stored.error());
    // A value of another kind has already returned as an error, so the default is only written
    // where the key is absent or null.
    if (!stored.value()) {
        // Returns at once; the put finishes on its own.
        QCoro::Task<> storing = HiveManager::setKeyValue(app, BoxKey(SettingsKey::apiType),
                                                         Value(toString(DevelopmentMode::PRODUCTION)));
        return DevelopmentMode::PRODUCTION;
    }
    // An unrecognised name falls back to PRODUCTION too, but the stored text stays as it is.
    return developmentModeFromString(*stored.value()).value_or(DevelopmentMode::PRODUCTION);
}

SettingResult<ApiTarget> getApiTarget()
{
    return getApiTarget(storage());
}

SettingResult<ApiTarget> getApiTarget(const StorageService& storage)
{
    SettingResult<std::optional<QString>> stored = readStoredText(storage.configBox(), SettingsKey::apiTarget);
    if (!stored)
        return failure(stored.error());
    // Unlike getApiType, this default is answered without being stored.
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

QCoro::Task<StoreStatus> updateShiftInfo(InfoModel info)
{
    const std::shared_ptr<SettingsBox> config = storage().configBox();
    // Both keys are read and checked before the first write or removal, so an error in either
    // leaves the box untouched.
    SettingResult<std::optional<QString>> storedIndex = readStoredText(config, SettingsKey::shiftIndex);
    if (!storedIndex)
        co_return failure(storedIndex.error());
    SettingResult<std::optional<QString>> storedDate = readStoredText(config, SettingsKey::shiftDate);
    if (!storedDate)
        co_return failure(storedDate.error());

    bool parsed = false;
    // An absent index reads as "0" and text that is no number becomes 0, so with nothing stored an
    // incoming index of 3 is a change and 0 is not.
    qint64 index = storedIndex.value().value_or(QStringLiteral("0")).toLongLong(&parsed);
    if (!parsed)
        index = 0;
    // The dates are compared as optionals: an info without a date equals only an absent stored
    // date and differs from any stored text.
    const bool changed = index != info.shiftIndex || storedDate.value() != info.shiftDate;
    if (changed) {
        // Returns at once; the removal finishes on its own.
        QCoro::Task<> removing = HiveManager::deleteKeyValue(config, BoxKey(SettingsKey::lastBillNoOfShift));
    }

    // The clock's text only fills in for a missing date when storing; the comparison above has
    // already used the info's own value.
    QString date = Clock::instance().now().toLocal().toIso8601(DateTime::Separator::Blank);
    if (info.shiftDate)
        date = *info.shiftDate;
    // Both puts are started before either is awaited, and the task completes after both.
    auto storingIndex = HiveManager::setKeyValue(config, BoxKey(SettingsKey::shiftIndex), Value(QString::number(info.shiftIndex)));
    auto storingDate = HiveManager::setKeyValue(config, BoxKey(SettingsKey::shiftDate), Value(date));
    co_await storingIndex;
    co_await storingDate;
    co_return StoreStatus();
}

QCoro::Task<StoreStatus> addFavouriteItem(QList<FavouriteItemTabModel> tabs)
{
    const std::shared_ptr<Box<FavouriteItemTabModel>> favourites = storage().favouriteItemBox();
    if (!favourites || !favourites->isOpen())
        co_return failure(StoreError{StoreErrorKind::boxClosed,
                                     QStringLiteral("FAVOURITE_ITEM: the favourites box is not open"), std::nullopt});
    // The new tabs take automatic keys above every key seen, so none of them is among the
    // old keys that the same transaction removes.
    const std::optional<qint64> first = favourites->nextIntKey();
    // The last key needed is first + size - 1. Subtracting from the maximum avoids overflowing
    // that sum: three tabs fit when first is max - 2, but not when it is max - 1.
    if (!first || (!tabs.isEmpty() && *first > std::numeric_limits<qint64>::max() - (tabs.size() - 1)))
        co_return failure(StoreError{StoreErrorKind::invalidKey,
                                     QStringLiteral("FAVOURITE_ITEM: no integer keys left for the tabs"), std::nullopt});
    std::vector<std::pair<BoxKey, FavouriteItemTabModel>> puts;
    puts.reserve(size_t(tabs.size()));
    // The key is computed before the element is added, so puts.size() is the tab's position: with
    // first = 7 the tabs get 7, 8, 9.
    for (FavouriteItemTabModel& tab : tabs)
        puts.emplace_back(BoxKey(*first + qint64(puts.size())), std::move(tab));
    // Keys of entries that cannot be decoded are added to the removal, since otherwise those
    // entries would outlive the replacement. An empty tab list puts nothing and so just empties
    // the box.
    QList<BoxKey> previous = favourites->keys();
    previous.append(favourites->undecodableKeys());
    StoreStatus replaced = favourites->putAndRemove(std::move(puts), previous);
    co_return replaced;
}

void clearLocalStorageDatas()
{
    // The resulting status is dropped. The pairing keys live in this box, so isAuthenticated()
    // turns false once it is cleared; the environment and developer mode are in the app box and
    // stay.
    QCoro::Task<StoreStatus> clearing = HiveManager::clearBox(storage().configBox());
}

} // namespace zarv
