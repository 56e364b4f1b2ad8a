/*
 * Formats a sync state for display: 3 of 12 records gives "3 / 12", and a progress of 0.456 gives
 * 46.
 */
#include "backend/state/sync_state.h"

#include "utilities/money.h"

namespace zarv {

QString SyncState::progressText() const
{
    if (currentStageTotalItems < 1)
        return QString();
    return QString::number(currentStageItemsSynced) + QStringLiteral(" / ") + QString::number(currentStageTotalItems);
}

int SyncState::progressPercent() const
{
    return int(roundHalfAwayFromZero(syncProgress * 100.0, 0));
}

} // namespace zarv
