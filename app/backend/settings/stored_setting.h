#pragma once

#include "foundation/store/hive_manager.h"
#include "foundation/store/store_error.h"
#include "utilities/result.h"

#include <QLatin1StringView>
#include <QString>

#include <optional>

namespace zarv {

/// The text under `key` of a settings box: nothing when absent (or stored as null), an error
/// when the key holds another kind.
Result<std::optional<QString>, StoreError> readStoredText(const std::shared_ptr<SettingsBox>& box, QLatin1StringView key);
/// The flag under `key`, as readStoredText.
Result<std::optional<bool>, StoreError> readStoredFlag(const std::shared_ptr<SettingsBox>& box, QLatin1StringView key);

} // namespace zarv
