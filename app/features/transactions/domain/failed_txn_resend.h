#pragma once

#include "backend/upload/transaction_sync_processor.h"
#include "foundation/records/sale/transaction_sync_hive_model.h"
#include "foundation/records/sale/transaction_sync_model.h"
#include "foundation/records/system/info_model.h"
#include "foundation/records/system/user_model.h"
#include "utilities/date_time.h"

#include <QList>
#include <QString>

#include <qcorotask.h>

#include <memory>
#include <optional>

namespace zarv {

class StorageService;
class TxnNotifier;

/// The error message of a failed card sale that was taken back: such a record stays in the
/// failed list for the shift report, but is neither resent nor returned again.
QString returnedFailedMessage(); ///< "Буцаалт хийгдсэн"
bool isReturnedFailedRecord(const TransactionSyncHiveModel& record);

/// The sum of the quantities of `lines` (an absent quantity counts 0), to 8 decimals.
double resendItemCount(const std::optional<QList<LinesModel>>& lines);

/// The seller's key sent for a failed record: the key the first upload sent, kept with the
/// record; for a record stored without it, its user value in UUID form unchanged, or a local
/// user's name or code turned into that user's pk, else the stored value unchanged (logged).
/// Never whoever resends it.
std::optional<QString> resendUserPk(const TransactionSyncHiveModel& record, const QList<UserModel>& users);

/// The key of `record` in the failed box: the first stored record equal to it.
std::optional<BoxKey> failedRecordKey(const StorageService& storage, const TransactionSyncHiveModel& record);

/// "Гүйлгээ илгээгдэж байна. Илгээлт дуустал түр хүлээнэ үү.": the refusal of a resend or a
/// return while the sale's upload is under way.
QString uploadUnderWayMessage();

/// The unique bill number a record without one gets: "0000", taxpayer number, serial, the
/// time as "yyyyMMddhhmmss" (12-hour) and the bill number; without POS information the
/// epoch seconds and the bill number.
QString resendUniqueBillNo(const TransactionSyncHiveModel& record, const DateTime& now, const std::optional<InfoModel>& info);

/// The upload record rebuilt from a failed record. The record's own unique bill number and
/// its own sale time (the stored epoch "date") travel, so that the back-office recognises a
/// second upload of the same sale.
TransactionSyncModel buildResendRecord(const TransactionSyncHiveModel& record, const DateTime& now,
                                       const std::optional<InfoModel>& info, const std::optional<QString>& userPk);

enum class ResendOutcome {
    /// The back-office accepted it; the failed record is gone.
    sent,
    /// Refused or not reached: the failed record stays as it was.
    failed,
    /// Not sent at all: not a manager, a returned record, or the record is no longer stored.
    notAllowed,
};

/// Everything a resend needs; unset services are taken from the service locator.
struct ResendContext {
    TxnNotifier* notifier = nullptr;
    std::shared_ptr<StorageService> storage{};
    EposTerminalState terminal{};
};

/// One resend of a failed record, by the signed-in manager. Refused while the sale's upload
/// is under way in this process. When the back-office accepted the sale already (its synced
/// twin is in "transaction") the failed record is removed and nothing is sent. Otherwise it
/// gives the record its unique bill number first (written back into the failed record),
/// sends it once with its own seller and customer and without storing a further failed
/// record, and removes the failed record only after the back-office accepted it. Reports
/// through the toasts and the log.
QCoro::Task<ResendOutcome> resendFailedTransaction(ResendContext context, TransactionSyncHiveModel record);

/// "Өмнө тасалдсан борлуулалт (баримт №…) илгээгдлээ."
QString interruptedSaleSentMessage(const QString& billNo);
/// "Өмнө тасалдсан борлуулалт (баримт №…) илгээгдсэнгүй. 'АМЖИЛТГҮЙ ТАСАЛБАРУУД' хэсгээс
/// дахин илгээнэ үү."
QString interruptedSaleKeptMessage(const QString& billNo);

/// At the start: every sale a stop left pending (its failed record still holds the
/// interrupted text, its upload never answered) is sent once as resendFailedTransaction
/// sends it, without asking for a manager, with the references it had; the cashier is told
/// of each in a sentence. One that is refused again stays for the next start or a manager's
/// resend. Answers how many the back-office accepted.
QCoro::Task<int> resendInterruptedSales(ResendContext context);

} // namespace zarv
