/*
 * Answers what the report screens ask about the terminal's setup, looking services up at each call
 * and keeping nothing itself. The POS questions go through posInfo(), while branchCode() reads the
 * config box. A service that is not registered leads to a fallback, an empty result or no toast.
 */
#include "features/shift/presentation/reports/report_support.h"

#include "features/shift/domain/shift_close_rules.h"

#include "backend/domain/pos_service.h"
#include "backend/settings/settings_keys.h"
#include "backend/storage/storage_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/store/hive_manager.h"
#include "kit/overlay/toast_service.h"

namespace zarv::ReportSupport {

std::optional<InfoModel> posInfo()
{
    if (const auto pos = getIt.find<PosService>())
        return pos->posInfo();
    return ShiftCloseRules::storedPosInfo();
}

bool isAppointment()
{
    const std::optional<InfoModel> info = posInfo();
    return info && info->posActivity == QLatin1String("APPOINTMENT");
}

bool isOdooEnabled()
{
    const std::optional<InfoModel> info = posInfo();
    return info && info->isOdooEnabled.value_or(false);
}

qint64 companyId()
{
    const std::optional<InfoModel> info = posInfo();
    // Both the information and the id in it may be absent; either way the caller gets 1.
    return info && info->companyId ? *info->companyId : 1;
}

std::optional<QString> branchCode()
{
    const auto storage = getIt.find<StorageService>();
    if (!storage)
        return std::nullopt;
    const std::optional<Value> value = HiveManager::getKeyValue(storage->configBox(), BoxKey(SettingsKey::brcCode));
    // An absent key and a stored null are told apart by the store but mean the same here.
    if (!value || value->isNull())
        return std::nullopt;
    const QString text = value->toText();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

void errorToast(const QString& message)
{
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showErrorToastMessage(message);
}

} // namespace zarv::ReportSupport
