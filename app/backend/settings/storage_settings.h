#pragma once

#include "backend/network/api_target.h"
#include "backend/settings/deployment_settings.h"
#include "foundation/records/catalogue/favourite_item_tab_model.h"
#include "foundation/records/system/info_model.h"
#include "foundation/store/store_error.h"
#include "utilities/result.h"

#include <QList>

#include <qcorotask.h>

namespace zarv {

class StorageService;

/// The answer of a settings accessor, or the error of a stored value of another kind than
/// its key holds by contract (a number under "api_type", a text under "DEV_MODE_ENABLED").
template<typename T>
using SettingResult = Result<T, StoreError>;

// The settings accessors. Each takes the StorageService from the service locator at every
// call; they run on the UI thread.

/// True when "AUTH_USER", "AUTH_PASS" and "BRC_CODE" all hold a value in the config box (an
/// empty text counts as a value).
bool isAuthenticated();
/// True when the POS information box holds a record (the bound box, or the open box of that
/// name). False on any error, also before the first StorageService::init.
bool isInitialized();
/// The environment stored under "api_type" (exact name, case matters; another name gives
/// PRODUCTION). When nothing is stored, starts storing "PRODUCTION" without waiting and
/// answers PRODUCTION.
SettingResult<DevelopmentMode> getApiType();
/// The target stored under "api_target"; zarvApi when absent or naming no target.
SettingResult<ApiTarget> getApiTarget();
/// The same two, read from `storage` instead of the service locator's.
SettingResult<DevelopmentMode> getApiType(const StorageService& storage);
SettingResult<ApiTarget> getApiTarget(const StorageService& storage);
/// "DEV_MODE_ENABLED" of the app box; false when absent.
SettingResult<bool> inDevMode();
/// Store true or false under "DEV_MODE_ENABLED"; complete once written.
QCoro::Task<> enableDevMode();
QCoro::Task<> disableDevMode();
/// Takes the shift of the POS information: when its index or date differs from the stored
/// "SHIFT_INDEX" / "SHIFT_DATE", starts removing "LAST_BILL_NO" (without waiting); then
/// stores the index as decimal text and the date (the current local time when `info` has
/// none) and completes once both are written. Fails, storing nothing, when a stored shift key
/// holds another kind than text.
QCoro::Task<StoreStatus> updateShiftInfo(InfoModel info);
/// Starts clearing the config box and returns at once.
void clearLocalStorageDatas();
/// Makes the favourites box hold exactly `tabs`, in list order under ascending automatic
/// keys. The new tabs and the removal of the old ones are one transaction: on any failure
/// the box holds the old tabs as they were. Fails on a closed or unbound box.
QCoro::Task<StoreStatus> addFavouriteItem(QList<FavouriteItemTabModel> tabs);

} // namespace zarv
