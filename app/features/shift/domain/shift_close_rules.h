#pragma once

#include "foundation/records/system/info_model.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

namespace zarv {

class StorageService;

namespace ShiftCloseRules {

/// The shift number as shown: trimmed, leading zeros removed ("0007" → "7", "000" → "0",
/// missing or blank → "").
QString stripLeadingZeros(const std::optional<QString>& text);

/// Some per-user section of `shiftData` has a "total_card" above 0.
bool hasCardAmountForSettlement(const nlohmann::ordered_json& shiftData);

/// Some bank of "bank_list" is bank "05" with its card terminal marked connected.
bool isGoConnectionBankConnected(const std::shared_ptr<StorageService>& storage);

/// The stored POS information of the service locator's store, or nothing.
std::optional<InfoModel> storedPosInfo();

} // namespace ShiftCloseRules

} // namespace zarv
