#pragma once

#include "foundation/records/sale/transaction_sync_hive_model.h"
#include "foundation/records/system/info_model.h"

#include <QString>

#include <optional>

class QWidget;

namespace zarv {

/// The printed receipt of a returned loan sale, from the sale this terminal stored: 586 wide
/// on white. Every line is printed but the ones flagged as promotion lines; the payment rows
/// appear only for amounts above 0.
QWidget* buildLoanReturnReceipt(const TransactionSyncHiveModel& sale, const std::optional<InfoModel>& info, const QString& cashier);

} // namespace zarv
