#pragma once

// The durable steps of a sale, road by road: what each payment road has committed to disk
// when it passes a step, so that a till stopped there comes back to exactly one sale. The one
// list of them, and the one hook through which a test build stops (or holds) at a step.

#include "foundation/records/sale/transaction_sync_model.h"

#include <QList>
#include <QString>

#include <qcorotask.h>

#include <chrono>

namespace zarv {

/// How a sale is paid.
enum class SaleRoad {
    cash,  ///< cash for an open cart
    card,  ///< a card charge on the terminal
    qpay,  ///< a QPay QR invoice
    table, ///< cash for a table's order (service activities keep the order in "temp_cart")
};

/// A step after which something of the sale is on disk. The sale's first record and what is
/// settled with it (stock, paid order, table) are written one right after the other, in
/// separate stores: the steps from stockLowered to saleWritten are passed in that order once
/// the first record is committed. (A stop between the first record's commit and the stock's
/// is the one moment no step stands for: the two stores have no common transaction.)
enum class SaleStep {
    cartKept,        ///< the table's order is held in "temp_cart"
    chargeKept,      ///< the card charge is in the charge journal, before it leaves for the terminal
    qrOrderKept,     ///< the QR order is in the journal, before its QR is shown
    approvalKept,    ///< the terminal's approval (code, RRN, trace, terminal, bank) is with its charge
    stockLowered,    ///< the sale's first record is committed ("failed_card_txn", upload pending), its stock lowered
    paidOrderStored, ///< the paid order is in "restaurant_order"
    tableFreed,      ///< the table's held order is gone from "temp_cart"
    saleWritten,     ///< the sale and what is settled with it are written; its receipt is owed when asked for
    uploadSent,      ///< the upload request is about to leave (a kill test stops it once the back-office has it)
    uploadAnswered,  ///< the back-office's answer is stored (the synced twin, or the failure)
    receiptPrinted,  ///< the receipt printed and is no longer owed
    cartRemoved,     ///< the paid cart is gone from the open carts
};

/// Every road, in a fixed order.
QList<SaleRoad> saleRoads();
/// The steps of `road` in the order a sale passes them.
QList<SaleStep> saleRoadSteps(SaleRoad road);
/// "sale written", "upload sent", …: the step's name for the test hook and the log.
QString saleStepName(SaleStep step);
QString saleRoadName(SaleRoad road);

/// The sale passed `step`. A test build stops the process here when its environment names
/// the step (testHookStep), or holds: the answer is the hold (logged), 0 otherwise.
std::chrono::milliseconds passSaleStep(SaleStep step);
/// passSaleStep, with the hold waited out.
QCoro::Task<> passSaleStepAsync(SaleStep step);

/// The receipts of stored sales that the cashier asked for and that have not printed yet, in
/// the config box under kOwedReceiptsKey (a map from the bill number to the print record). A
/// receipt is owed from the moment its sale completes until it printed; one still owed at
/// the next start is printed then.
namespace owedReceipts {

inline constexpr const char* kOwedReceiptsKey = "RECEIPTS_OWED";

/// Keeps the receipt of `record` (by its bill number) as owed, replacing the one kept before.
/// False when it could not be written.
bool keep(const TransactionSyncModel& record);
/// Whether the receipt of `billNo` is owed.
bool isOwed(const QString& billNo);
/// The receipt of `billNo` printed; a bill without one is no failure.
void forget(const QString& billNo);
/// Every owed receipt, in bill-number order.
QList<TransactionSyncModel> all();

} // namespace owedReceipts

} // namespace zarv
