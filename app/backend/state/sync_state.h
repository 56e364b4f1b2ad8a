#pragma once

#include "utilities/date_time.h"

#include <QMap>
#include <QString>

#include <optional>

namespace zarv {

/// The progress of a master-data sync run, replaced whole on every change. The sync
/// notifier publishes it; the progress dialog mirrors it.
struct SyncState {
    /// "Sync failed: " and the failure of the last run; cleared when a run starts.
    std::optional<QString> error{};
    bool isSyncing = false;
    /// End of the last successful run.
    std::optional<DateTime> lastSyncTime{};
    /// Per downloaded key: false while it downloads, true once stored.
    QMap<QString, bool> syncStatus{};
    /// Overall progress, 0.0 … 1.0.
    double syncProgress = 0.0;
    /// The key being downloaded, or "cache" at the end.
    std::optional<QString> currentStageName{};
    /// The Mongolian label of that stage.
    std::optional<QString> currentStageLabel{};
    /// Records received so far for the current key.
    int currentStageItemsSynced = 0;
    /// The count announced for the current key.
    int currentStageTotalItems = 0;
    /// 1 plus the sum of all announced counts.
    int totalItemsToSync = 0;
    /// Sum of the announced counts of the keys already stored.
    int totalItemsSynced = 0;

    /// "received / announced" of the current key; "" when the key announced nothing.
    QString progressText() const;
    /// syncProgress × 100, rounded half away from zero.
    int progressPercent() const;

    bool operator==(const SyncState&) const = default;
};

} // namespace zarv
