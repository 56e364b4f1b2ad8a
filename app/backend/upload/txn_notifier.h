#pragma once

#include "backend/storage/storage_service.h"
#include "foundation/notifiers/notifier.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/records/sale/transaction_sync_hive_model.h"
#include "foundation/records/sale/transaction_sync_model.h"
#include "foundation/records/system/epos_health_check_response.h"
#include "foundation/responses/generic_response.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <qcorotask.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zarv {

class ApiService;
class HttpService;
class UserPrompts;
class UserService;

/// The terminal's own sales: the synced ones ("transaction") and those whose upload failed
/// ("failed_card_txn"), each newest first, with a loading flag and the last error.
struct TxnState {
    QList<TransactionSyncHiveModel> txnlist{};
    QList<TransactionSyncHiveModel> failedtxnList{};
    bool isLoading = false;
    std::optional<QString> error{};

    bool operator==(const TxnState&) const = default;
};

/// What became of one sale handed to the upload.
enum class TxnOutcome {
    /// The back-office accepted it; it is in "transaction".
    accepted,
    /// The upload failed (or was cut short); the sale is in "failed_card_txn" for a resend.
    storedAsFailed,
    /// Neither sent nor stored: the first write failed before a sale that was not charged
    /// yet, or a resend failed (its record stays where it was).
    notStored,
};

/// The device values of the terminal fields of an upload. Reading them may throw.
struct TerminalDevice {
    QString model;
    QString osRelease;
    QString identifier;
};

/// What the other layers fill in: nothing is required, an unset hook is skipped.
struct TxnHooks {
    /// Tells the sale screen that catalogue data changed (stock after a return).
    std::function<void()> coreNotify{};
    /// Shows an error toast for a given time; unset, the error goes to UserPrompts (its
    /// usual duration).
    std::function<void(const QString& message, std::chrono::milliseconds duration)> showTimedError{};
};
TxnHooks& txnHooks();

/// The named arguments of TxnNotifier::sendTransaction.
struct TxnSendOptions {
    /// The card terminal is an ePOS terminal and its last health check (`terminalInfo`).
    bool hasEpos = false;
    std::optional<EposHealthCheckResponse> terminalInfo{};
    /// A resend of a record that is in "failed_card_txn" already: a failure stores nothing.
    bool skipFailedSave = false;
    /// The customer's money is taken already (a card approval): the sale is sent even when
    /// its first write fails. Otherwise such a sale is neither sent nor stored.
    bool alreadyCharged = false;
    /// Where the sale's twin waits in "failed_card_txn" already (storePending): the send
    /// rewrites that entry in place instead of adding a second one.
    std::optional<BoxKey> pendingKey{};
    /// The seller's name the synced twin carries; unset, the signed-in user's (a resend
    /// keeps the seller of the sale, not whoever resends it).
    std::optional<QString> sellerName{};
    /// Called once, right after the sale's first record is committed (its pending twin, else
    /// its synced or failed one): the sale's stock goes there, so that a till stopped from
    /// then on finds the sale and its lowered stock together. Not called for a sale that was
    /// not stored. It is given the sale's record as committed.
    std::function<void(const TransactionSyncModel& sale)> firstWrite{};
};

/// The answer of TxnNotifier::sendWithOutcome.
struct TxnSendResult {
    /// The back-office's reply as received (a failure without a request when nothing left).
    GenericResponse reply;
    TxnOutcome outcome = TxnOutcome::notStored;
    /// The stored twin that the outcome left in its box, when there is one.
    std::optional<TransactionSyncHiveModel> stored{};
    /// Whether the request was handed to the HTTP client.
    bool requestLeft = false;
};

/// The send form of an upload record: its JSON without "vatps_customer_name", with "lines"
/// always present and each line's "pk" moved to "inventory_item" (null without a pk).
nlohmann::ordered_json toTxnJsonforSendTxn(const TransactionSyncModel& record);

/// The failure text of an upload reply that is not a 403: the reply message's body, its
/// message, `ret` "error", `ret` "message", else "Алдаа гарлаа"; a 5xx whose text is empty,
/// the fallback or an HTML/parse error becomes "Сервер алдаа гарлаа (<status>). Дахин
/// оролдоно уу.".
QString uploadFailureMessage(const GenericResponse& reply);

/// The application-wide holder of the terminal's own sales: uploads and stores them and
/// returns them. A sale never leaves the terminal's store before the back-office accepted
/// it: before the upload leaves, its twin goes to "failed_card_txn" with the interrupted
/// text; a failure rewrites that twin in place with its message; an accepted upload adds
/// the synced twin to "transaction" and only then removes the failed one. A kill between
/// the two leaves both, and removeSettledFailedTwins (at start-up) drops the failed one.
///
/// UI thread only; store errors are logged and never reach the cashier.
class TxnNotifier : public Notifier<TxnState> {
public:
    /// "Илгээлт тасалдсан. Дахин илгээнэ үү.": the message of a sale whose upload was
    /// under way when the till stopped.
    static QString interruptedMessage();
    static constexpr const char* kSyncPath = "/m25_new/v2/inventory_pos_transaction_single_sync/";

    using DeviceReader = std::function<TerminalDevice()>;

    /// Takes the services from the service locator unless given; loads both lists.
    explicit TxnNotifier(std::shared_ptr<StorageService> storage = nullptr, std::shared_ptr<HttpService> http = nullptr,
                         std::shared_ptr<ApiService> api = nullptr);

    /// Replaces how the device values of the terminal fields are read (tests).
    void setDeviceReader(DeviceReader reader) { m_deviceReader = std::move(reader); }

    /// Reloads both lists from the boxes, newest first.
    void loadInitialData();
    void setLoading(bool loading);
    void setError(const QString& error);

    /// Uploads `record` and stores the outcome (see the class). Answers the reply as
    /// received. Raises what the terminal fields or the request raise, after the error is
    /// set; the sale is stored as failed then unless the request never left.
    QCoro::Task<GenericResponse> sendTransaction(TransactionSyncModel& record, TxnSendOptions options = {});
    /// sendTransaction with what became of the sale. Raises as sendTransaction does.
    QCoro::Task<TxnSendResult> sendWithOutcome(TransactionSyncModel& record, TxnSendOptions options = {});

    /// Writes the twin of `record` to "failed_card_txn" with the interrupted text, as the send
    /// does before its request leaves: for a charged sale whose upload has more to do first.
    /// The entry's key; nothing (logged) when it could not be written.
    std::optional<BoxKey> storePending(const TransactionSyncModel& record);

    /// Appends a stored sale to "transaction" and reloads the lists; false when the write failed.
    bool addToBox(const TransactionSyncHiveModel& twin);
    /// Stores `record` in "failed_card_txn" as failed with `message`.
    void saveFailedTransaction(const TransactionSyncModel& record, const QString& message);
    /// Stores `record` in "failed_card_txn" without a failure flag or message.
    void saveFailedCardTxn(const TransactionSyncModel& record);

    /// The stored twin of `record`: the cashier's name (or `sellerName`) as its user,
    /// `ebarimtData` as its e-receipt data, the unique bill number kept (so that twins can be
    /// matched), and the seller's key and the customer's name and discounts kept (so that a
    /// resend sends the sale as it was sold).
    std::optional<TransactionSyncHiveModel> twinOf(const TransactionSyncModel& record,
                                                   const std::optional<ValueMap>& ebarimtData = std::nullopt,
                                                   const std::optional<QString>& sellerName = std::nullopt) const;

    /// Whether an upload of `sale` is under way in this process (its twin key, see
    /// saleTwinKey): from the write of its pending twin, or the start of its send, until the
    /// send ends. A resend or a return of the failed twin waits for it.
    bool isUploading(const TransactionSyncHiveModel& sale) const;

    // ---- Returns ------------------------------------------------------------------------

    /// The back-office's return check; a failed record's check succeeds without a request.
    QCoro::Task<GenericResponse> returnTransactionCheck(QString returnCode, bool isFailedCardTxn);
    /// The return: the back-office's return (a failed record's without a request), then the
    /// local refund of `lines` (stock back, the sale removed from "transaction"). A return
    /// without a usable answer is settled by the return check: a sale the check finds no
    /// longer refundable was returned (the local refund follows, and the reply's message is
    /// writeFoundDoneText()); when the check fails, the return stays unsettled and its next
    /// attempt checks before it sends.
    QCoro::Task<GenericResponse> returnTransaction(QString returnCode, QList<LinesModel> lines,
                                                   std::optional<QString> invoiceCode = std::nullopt,
                                                   bool isFailedCardTxn = false);
    /// Whether the last return of `returnCode` had no answer that anything could settle: its
    /// next attempt goes straight to returnTransaction (the money went back before it), which
    /// checks first.
    bool returnUnsettled(const QString& returnCode) const { return m_unsettledReturns.contains(returnCode); }
    /// Whether `payment` ("card", "Pass") of the sale of `returnCode` went back for a return
    /// that is not done yet: the next attempt goes on from it and never gives it back again.
    /// Forgotten once the sale is returned.
    bool paymentGivenBack(const QString& returnCode, const QString& payment) const
    {
        return m_givenBack.value(returnCode).contains(payment);
    }
    void keepPaymentGivenBack(const QString& returnCode, const QString& payment) { m_givenBack[returnCode].insert(payment); }
    /// An ok reply whose `ret` "can_return" is false, turned into a failure with the reason.
    static GenericResponse rejectIfCannotReturn(const GenericResponse& reply);

private:
    QCoro::Task<TxnSendResult> send(TransactionSyncModel& record, TxnSendOptions options);
    void fillTerminalFields(TransactionSyncModel& record, const EposHealthCheckResponse& info) const;
    QString cashierName() const;
    void showError(const QString& message) const;
    /// Rewrites the pending failed twin under `key` with `message` (one put) or, without a
    /// key, appends a new failed twin; nothing for a resend. The stored twin, when written.
    std::optional<TransactionSyncHiveModel> storeFailure(const TransactionSyncModel& record, const std::optional<BoxKey>& key,
                                                         const QString& message, bool skipFailedSave);
    /// The twin of a sale whose upload is under way (failed, with the interrupted text).
    std::optional<TransactionSyncHiveModel> pendingTwin(const TransactionSyncModel& record) const;
    std::optional<BoxKey> addPending(const std::optional<TransactionSyncHiveModel>& twin, QString& why);
    StoreStatus putPending(const BoxKey& key, const TransactionSyncHiveModel& twin);
    void saveToLocal(const TransactionSyncModel& record, const nlohmann::ordered_json& ret, const TxnSendOptions& options,
                     const std::optional<BoxKey>& pending, TxnSendResult& result);
    void applyRefundLocally(const QString& returnCode, const QList<LinesModel>& lines);
    void deleteSale(const QString& returnCode);

    std::shared_ptr<StorageService> m_storage;
    std::shared_ptr<HttpService> m_http;
    std::shared_ptr<ApiService> m_api;
    DeviceReader m_deviceReader;
    /// Uploads under way, by twin key: one count per running send, and one per pending
    /// twin written by storePending until the send that takes its entry ends.
    QHash<QString, int> m_sending;
    QHash<QString, int> m_pendingWritten;
    /// Return codes whose return had no answer and whose check failed too.
    QSet<QString> m_unsettledReturns;
    /// The payments given back for a return that is not done yet, by return code.
    QHash<QString, QSet<QString>> m_givenBack;
};

/// What tells the twins of one sale apart: its unique bill number and return code; none
/// without a unique bill number.
std::optional<QString> saleTwinKey(const std::optional<QString>& uniqueBillNo, const std::optional<QString>& returnCode);
std::optional<QString> saleTwinKey(const TransactionSyncHiveModel& sale);

/// Whether the synced twin of `sale` (saleTwinKey) is in "transaction": the back-office
/// accepted it already.
bool hasSyncedTwin(StorageService& storage, const TransactionSyncHiveModel& sale);

/// Whether a sale of bill `billNo` is stored ("transaction" or "failed_card_txn"): the bill
/// is paid, whatever became of its upload.
bool isBillStoredAsSale(const StorageService& storage, const QString& billNo);

/// Removes from "failed_card_txn" every record whose synced twin (the same unique bill
/// number and return code) is in "transaction": what a stop between storing an accepted
/// sale and removing its failed twin left behind. Runs at start-up before any list is read;
/// one removal for all. Answers how many were removed.
qsizetype removeSettledFailedTwins(StorageService& storage);

/// The application-wide holder.
extern const NotifierProvider<TxnNotifier> txnNotifierProvider;

} // namespace zarv
