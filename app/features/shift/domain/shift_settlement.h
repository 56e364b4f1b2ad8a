#pragma once

#include "foundation/records/system/info_model.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

namespace zarv {

/// What the card terminal answered to a settlement.
struct ShiftSettlementResult {
    bool success = false;
    /// The terminal's status message.
    std::optional<QString> statusMessage{};
};

/// Runs the end-of-day settlement of the bank "05" card terminal for the shift close: the
/// payment connector installs it when it registers. Nothing answered (or no connector
/// installed) counts as a failed settlement, so the shift stays open.
using ShiftSettlement =
    std::function<QCoro::Task<std::optional<ShiftSettlementResult>>(QPointer<QWidget> context, InfoModel posInfo)>;

/// The process-wide settlement entry (UI thread only); empty until a connector sets it.
ShiftSettlement& shiftSettlement();

} // namespace zarv
