#pragma once

#include "features/payments/domain/payment_dispatcher.h"
#include "features/shift/shift_feature.h"

#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <optional>

namespace zarv {

/// The end-of-day settlement of the card terminal behind the terminal-link program, as the
/// shift close runs it for bank "05": the dispatcher's settlement with an empty cart, amount 0
/// and the terminal-link method. Nothing when it could not run (the context went away, or the
/// dispatcher raised), which the shift close counts as a failed settlement.
QCoro::Task<std::optional<ShiftSettlementResult>> settleCardTerminal(QPointer<QWidget> context, InfoModel posInfo,
                                                                     PaymentProcessor::StrategyFactory factory = {});

/// Makes settleCardTerminal the shift close's settlement (shiftSettlement()).
void installCardSettlement(PaymentProcessor::StrategyFactory factory = {});

} // namespace zarv
