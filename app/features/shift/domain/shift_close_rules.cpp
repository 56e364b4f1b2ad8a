/*
 * Holds the checks and lookups used around closing a shift, together with the single settlement
 * object shared by its callers. The rules read the shift JSON or local storage and change neither;
 * a missing store or malformed section gives a negative or empty answer.
 */
#include "features/shift/domain/shift_close_rules.h"
#include "features/shift/domain/shift_settlement.h"

#include "backend/storage/storage_service.h"
#include "foundation/runtime/hook_tables.h"
#include "foundation/runtime/service_locator.h"

namespace zarv {

// The object is created on the first call, and later calls return the same one.
ShiftSettlement& shiftSettlement()
{
    static ShiftSettlement settlement;
    return settlement;
}

ZARV_HOOK_SEAM(shiftSettlement, shiftSettlement)

namespace ShiftCloseRules {

QString stripLeadingZeros(const std::optional<QString>& text)
{
    const QString trimmed = text.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return QString();
    qsizetype start = 0;
    while (start < trimmed.size() && trimmed.at(start) == QLatin1Char('0'))
        ++start;
    const QString rest = trimmed.mid(start);
    return rest.isEmpty() ? QStringLiteral("0") : rest;
}

bool hasCardAmountForSettlement(const nlohmann::ordered_json& shiftData)
{
    if (!shiftData.is_object())
        return false;
    for (const auto& entry : shiftData.items()) {
        const auto& section = entry.value();
        if (!section.is_object())
            continue;
        const auto card = section.find("total_card");
        // The type test must precede get, which throws on a text. Sections are judged singly, not
        // summed, so amounts of -50 and 20 still give true.
        if (card != section.end() && card->is_number() && card->get<double>() > 0.0)
            return true;
    }
    return false;
}

bool isGoConnectionBankConnected(const std::shared_ptr<StorageService>& storage)
{
    if (!storage)
        return false;
    for (const BankListModel& bank : storage->safeValues(storage->bankListBox(), QStringLiteral("bankListBox")))
        if (bank.mbBankNo == QStringLiteral("05") && bank.IsDeviceConnected)
            return true;
    return false;
}

std::optional<InfoModel> storedPosInfo()
{
    const auto storage = getIt.find<StorageService>();
    // The order matters: each test guards the pointer used by the next one.
    if (!storage || !storage->infoBox() || !storage->infoBox()->isOpen())
        return std::nullopt;
    return storage->infoBox()->valueAt(0);
}

} // namespace ShiftCloseRules

} // namespace zarv
