/*
 * Sends sales from the failed box to the back-office again, either one record at a manager's
 * request or, at the start, those still carrying the interrupted text. Both ways end in
 * sendFailedRecord, which finds the record's key, settles a sale that already has a synced twin,
 * keeps a unique bill number in the box, rebuilds the upload and hands it to the notifier. The
 * order matters: the number is stored before the sale goes out, and the failed record is removed
 * after acceptance. Records are found in the box by equality, so callers must pass them as they
 * are stored.
 */
#include "features/transactions/domain/failed_txn_resend.h"

#include "backend/domain/pos_service.h"
#include "backend/domain/user_service.h"
#include "backend/network/api_service.h"
#include "backend/services/user_prompts.h"
#include "backend/storage/storage_service.h"
#include "backend/upload/txn_notifier.h"
#include "foundation/log/log_service.h"
#include "foundation/log/shown_failure.h"
#include "foundation/runtime/service_locator.h"
#include "kit/dialogs/manager_auth_dialog.h"
#include "utilities/clock.h"
#include "utilities/format.h"

#include <QRegularExpression>

#include <exception>

namespace zarv {

namespace {

QString resendFailedText()
{
    return QStringLiteral("Гүйлгээ дахин илгээхэд алдаа гарлаа");
}

void toastError(const QString& message)
{
    if (auto prompts = getIt.find<UserPrompts>())
        prompts->showError(message);
}

void toastSuccess(const QString& message)
{
    if (auto prompts = getIt.find<UserPrompts>())
        prompts->showSuccess(message);
}

// True when the whole text parses as a 64-bit integer: "1700000000" passes, while "2024-01-05", an
// empty text and an absent one do not.
bool isEpochText(const std::optional<QString>& text)
{
    bool ok = false;
    if (text)
        text->toLongLong(&ok);
    return ok;
}

/// The failure text of a refused resend: the reply's message body, its message, `ret`
/// "error", `ret` "message", else the resend's own fallback.
QString resendFailureMessage(const GenericResponse& reply)
{
    if (reply.msg && reply.msg->body && !reply.msg->body->isEmpty())
        return *reply.msg->body;
    if (reply.msg && reply.msg->message && !reply.msg->message->isEmpty())
        return *reply.msg->message;
    // "error" is looked up before "message", so a reply holding both shows the first.
    for (const char* key : {"error", "message"})
        if (reply.ret.is_object() && reply.ret.contains(key)) {
            const auto& value = reply.ret[key];
            // A value that is not a string is shown as its JSON text: {"error": {"code": 5}} gives
            // {"code":5}.
            return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump());
        }
    return resendFailedText();
}

} // namespace

// Walks the box and compares whole records, since the record does not carry its own key. A closed
// box and a record that is not there give the same nullopt, so a caller that gets a key also knows
// that the box was open.
std::optional<BoxKey> failedRecordKey(const StorageService& storage, const TransactionSyncHiveModel& record)
{
    auto box = storage.failedCardTxn();
    if (!box || !box->isOpen())
        return std::nullopt;
    for (const auto& [key, stored] : box->entries())
        if (stored == record)
            return key;
    return std::nullopt;
}

QString uploadUnderWayMessage()
{
    return QStringLiteral("Гүйлгээ илгээгдэж байна. Илгээлт дуустал түр хүлээнэ үү.");
}

// This text is also the marker of a returned sale: the return flow writes it into errorMessage and
// isReturnedFailedRecord compares against it. With a changed text, records marked earlier would no
// longer be recognised and could be resent.
QString returnedFailedMessage()
{
    return StorageService::returnedFailedSaleMessage();
}

bool isReturnedFailedRecord(const TransactionSyncHiveModel& record)
{
    return record.errorMessage == returnedFailedMessage();
}

// The rounding drops the noise of binary fractions: 0.1 + 0.2 sums to 0.30000000000000004 and is
// sent as 0.3. Absent lines give 0.
double resendItemCount(const std::optional<QList<LinesModel>>& lines)
{
    double sum = 0;
    for (const LinesModel& line : lines.value_or(QList<LinesModel>()))
        sum += line.quantity.value_or(0);
    return NumberUtils::roundToDecimals(sum);
}

std::optional<QString> resendUserPk(const TransactionSyncHiveModel& record, const QList<UserModel>& users)
{
    if (record.inventoryPosUserPk)
        return record.inventoryPosUserPk;
    // Stored before the seller's key was kept with the record: only its name or code is known.
    static const QRegularExpression uuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const std::optional<QString>& stored = record.inventoryPosUser;
    // A sale without a seller is still sent, with the seller left as it was stored; the log is the
    // one trace of it.
    if (!stored || stored->isEmpty()) {
        logWarning(QStringLiteral("⚠️ [ResendTransaction] bill %1 was stored without a seller").arg(record.billNo.value_or(QString())));
        return stored;
    }
    if (uuid.match(*stored).hasMatch())
        return stored;
    for (const UserModel& user : users) {
        // `stored` is not empty here, so a user without a name or code cannot match by that gap.
        if (user.name != stored && user.code != stored)
            continue;
        if (user.pk && !user.pk->isEmpty()) {
            logInfo(QStringLiteral("✅ [ResendTransaction] Converted user name '%1' to PK: %2").arg(*stored, *user.pk));
            return user.pk;
        }
        // The first user that matches ends the search even when it has no key; a later user of the
        // same name is not tried, and the stored value is sent.
        break;
    }
    logError(QStringLiteral("❌ [ResendTransaction] Cannot find user PK for '%1'; the stored seller is sent").arg(*stored));
    return stored;
}

// The result depends on `now`, so a second call at another time gives another number;
// sendFailedRecord therefore stores the first one. Without POS information, 1700000000 seconds and
// bill "123" give "1700000000123".
QString resendUniqueBillNo(const TransactionSyncHiveModel& record, const DateTime& now, const std::optional<InfoModel>& info)
{
    const QString bill = record.billNo.value_or(QString());
    if (info)
        return TransactionSyncProcessor::uniqueBillNo(now, bill, *info);
    return TransactionSyncProcessor::epochText(now) + bill;
}

// Copies the stored sale into the upload form and touches neither the box nor the record. `now`
// fills the local time, and stands in for the upload date, the sale date or the unique bill number
// when the record has none that can be used.
TransactionSyncModel buildResendRecord(const TransactionSyncHiveModel& record, const DateTime& now,
                                       const std::optional<InfoModel>& info, const std::optional<QString>& userPk)
{
    const QString nowSeconds = TransactionSyncProcessor::epochText(now);
    TransactionSyncModel out;
    out.lastUploadedDate = record.lastUploadedDate ? record.lastUploadedDate : std::optional<QString>(nowSeconds);
    out.isEdit = false;
    // This is the time of the resend, unlike `date` below, which keeps the sale's time: a stored
    // "1700000000" travels unchanged, while a text that is not a number gives way to the current
    // seconds.
    out.localTime = nowSeconds;
    // The sale's own time: a second upload of the same sale must look the same.
    out.date = isEpochText(record.date) ? record.date : std::optional<QString>(nowSeconds);
    out.billNo = record.billNo;
    // sendFailedRecord has already put a number into the record, so the fallback serves a caller
    // that passes a record without one.
    out.uniqueBillNo = record.uniqueBillNo && !record.uniqueBillNo->isEmpty() ? record.uniqueBillNo
                                                                              : std::optional<QString>(resendUniqueBillNo(record, now, info));
    out.returnCode = record.returnCode;
    out.inventoryPosUser = userPk;
    out.inventoryPosCustomer = record.inventoryPosCustomer;
    out.inventoryPosCustomerName = record.inventoryPosCustomerName;
    out.inventoryPosCustomerDiscount = record.inventoryPosCustomerDiscount;
    out.inventoryPosCustomerDiscountedTotal = record.inventoryPosCustomerDiscountedTotal;
    out.description = record.description.value_or(QString());
    // Counted again from the lines, so that it agrees with the lines sent below.
    out.itemCount = resendItemCount(record.lines);
    out.transactionType = record.transactionType.value_or(QStringLiteral("sale"));
    out.total = record.total;
    out.totalVat = record.totalVat;
    out.totalNoTax = record.totalNoTax;
    out.totalCapitalTax = record.totalCapitalTax;
    out.cashPaid = record.cashPaid;
    out.cardPaid = record.cardPaid;
    out.totalPaid = record.totalPaid;
    out.loanPaid = record.loanPaid;
    out.bonusPaid = record.bonusPaid;
    out.change = record.change;
    out.vatpsBillType = record.vatpsBillType;
    out.vatpsCustomerNo = record.vatpsCustomerNo;
    out.vatpsTaxType = record.vatpsTaxType;
    out.extra = ValueMap{};
    // A record that does not say counts as to be sent to the gate.
    out.sendToGate = record.sendToGate.value_or(true);
    out.shiftIndex = record.shiftIndex;
    out.shiftDate = record.shiftDate;
    out.isFreezoneTxn = record.isFreezoneTxn;
    out.invoiceDuedate = record.invoiceDuedate;
    out.passenger = record.passenger;
    out.lines = record.lines;
    // The payment lines go as the live upload sent them, the card's masked number included.
    out.paymentLines = record.paymentLines;
    // Taken from the present POS information, not from the sale; without that information the
    // upload carries no service code.
    out.vatServiceCode = info ? info->serviceCode : std::nullopt;
    return out;
}

namespace {

/// How a failed record's send tells the cashier: the resend's own toasts, or none (the caller
/// says what became of it).
enum class ResendToasts { shown, quiet };

// True also tells that the upload has payment lines, which sendFailedRecord relies on when it
// dereferences them for the fill.
bool lacksPaymentMethod(const TransactionSyncModel& upload)
{
    for (const PaymentLinesModel& line : upload.paymentLines.value_or(QList<PaymentLinesModel>()))
        if (!line.paymentMethod || line.paymentMethod->isEmpty())
            return true;
    return false;
}

/// Sends the failed record `record` once (see resendFailedTransaction, less its manager check).
QCoro::Task<ResendOutcome> sendFailedRecord(ResendContext context, TransactionSyncHiveModel record, ResendToasts toasts)
{
    const QString bill = record.billNo.value_or(QString());
    const bool shown = toasts == ResendToasts::shown;
    std::shared_ptr<StorageService> storage = getIt.require(context.storage);
    auto box = storage ? storage->failedCardTxn() : nullptr;
    // The key must be looked up before `record` is changed below: with the new unique bill number
    // in it, the copy in hand would no longer equal the stored one. A key also implies that the
    // storage and its box are there, so both are used without further checks.
    const std::optional<BoxKey> key = storage ? failedRecordKey(*storage, record) : std::nullopt;
    if (!key || !context.notifier) {
        logWarning(QStringLiteral("[ResendTransaction] bill %1 is no longer among the failed sales").arg(bill));
        if (shown)
            toastError(resendFailedText());
        co_return ResendOutcome::notAllowed;
    }
    // Its first upload (or another resend) is still out: a second one would store the
    // sale twice.
    if (context.notifier->isUploading(record)) {
        logWarning(QStringLiteral("[ResendTransaction] refused: bill %1 is being uploaded").arg(bill));
        if (shown)
            toastError(uploadUnderWayMessage());
        co_return ResendOutcome::notAllowed;
    }
    // The outcome is `sent` although nothing goes out now, so resendInterruptedSales counts such a
    // sale as well. If the removal fails, it is logged and the next resend comes to this same
    // branch again.
    if (hasSyncedTwin(*storage, record)) {
        // Accepted before, only its failed twin was left: nothing to send.
        if (const StoreStatus removed = box->remove(*key); !removed)
            logWarning(QStringLiteral("[ResendTransaction] the settled failed record of bill %1 stays: %2")
                           .arg(bill, removed.error().message));
        context.notifier->loadInitialData();
        logInfo(QStringLiteral("✅ [ResendTransaction] bill %1 was accepted before; its failed record is removed").arg(bill));
        if (shown)
            toastSuccess(QStringLiteral("Гүйлгээ өмнө нь илгээгдсэн байна"));
        co_return ResendOutcome::sent;
    }

    // One reading of the clock serves both the unique bill number and the upload's times.
    const DateTime now = Clock::instance().now();
    auto pos = getIt.find<PosService>();
    const std::optional<InfoModel> info = pos ? pos->posInfo() : std::nullopt;

    // The unique bill number is made once and kept with the failed record, so that every
    // later resend of this sale carries the same one.
    if (!record.uniqueBillNo || record.uniqueBillNo->isEmpty()) {
        record.uniqueBillNo = resendUniqueBillNo(record, now, info);
        // Nothing is sent when the number cannot be stored. Otherwise a lost reply would leave a
        // record without its number, and the next resend would make a different one from its own
        // time, so the back-office could not tell that it is the same sale.
        if (const StoreStatus written = box->put(*key, record); !written) {
            logError(QStringLiteral("[ResendTransaction] bill %1: the unique bill number could not be kept: %2")
                         .arg(bill, written.error().message));
            if (shown)
                toastError(resendFailedText());
            co_return ResendOutcome::failed;
        }
        // The lists must take up the changed record: a copy without the number no longer equals
        // the stored one, and a resend started from it would find no key.
        context.notifier->loadInitialData();
    }

    auto users = getIt.find<UserService>();
    const std::optional<QString> userPk = resendUserPk(record, users ? users->getUsers() : QList<UserModel>());
    TransactionSyncModel upload = buildResendRecord(record, now, info, userPk);
    // The methods are fetched just for a sale that needs them, which spares the others a request.
    // The fill changes the upload; the failed record keeps its lines as stored.
    if (lacksPaymentMethod(upload)) {
        // Stored before the back-office's methods were read (a card sale stopped early): the
        // keys its live upload would have carried.
        const QList<PaymentMethodEntry> methods = co_await TransactionSyncProcessor::fetchPaymentMethods(getIt.find<ApiService>());
        // The three amounts are those of the stored sale, with an absent one passed as 0.
        TransactionSyncProcessor::fillMissingPaymentMethods(*upload.paymentLines, record.cashPaid.value_or(0.0),
                                                            record.loanPaid.value_or(0.0), record.cardPaid.value_or(0.0), methods);
    }
    logInfo(QStringLiteral("🔄 [ResendTransaction] Дахин илгээж байна - Bill No: ") + bill);

    TxnSendOptions options;
    options.hasEpos = context.terminal.hasEpos;
    options.terminalInfo = context.terminal.healthCheckResponse;
    // The sale already has its entry in the failed box under `key`; a refused resend must not add
    // a second one.
    options.skipFailedSave = true;
    // The options carry the seller as stored, while the upload itself carries the key found by
    // resendUserPk.
    options.sellerName = record.inventoryPosUser.value_or(QString());
    const TxnSendResult result = co_await context.notifier->sendWithOutcome(upload, std::move(options));

    if (result.outcome == TxnOutcome::accepted) {
        // The sale counts as sent even when its failed record cannot be removed, because the
        // back-office has it by now.
        if (const StoreStatus removed = box->remove(*key); !removed)
            logWarning(QStringLiteral("[ResendTransaction] the failed record of bill %1 stays until the next start: %2")
                           .arg(bill, removed.error().message));
        context.notifier->loadInitialData();
        logInfo(QStringLiteral("✅ [ResendTransaction] Гүйлгээ амжилттай дахин илгээгдлээ - Bill No: ") + bill);
        if (shown)
            toastSuccess(QStringLiteral("Гүйлгээ амжилттай дахин илгээгдлээ"));
        co_return ResendOutcome::sent;
    }
    if (result.reply.success) {
        // Accepted, but the synced copy could not be stored: the failed record stays, and
        // a later resend carries the same unique bill number.
        logError(QStringLiteral("[ResendTransaction] bill %1 was accepted but not stored; the failed record stays").arg(bill));
        if (shown)
            toastError(resendFailedText());
        co_return ResendOutcome::failed;
    }
    // The box is left alone on a refusal: the record keeps the number stored above and its error
    // text, so an interrupted sale is picked up again at the next start.
    const QString message = resendFailureMessage(result.reply);
    logError(QStringLiteral("❌ [ResendTransaction] Гүйлгээ дахин илгээхэд алдаа - Bill No: ") + bill);
    logError(QStringLiteral("❌ [ResendTransaction] Error: ") + message);
    if (shown)
        toastError(message);
    co_return ResendOutcome::failed;
}

} // namespace

QCoro::Task<ResendOutcome> resendFailedTransaction(ResendContext context, TransactionSyncHiveModel record)
{
    const QString bill = record.billNo.value_or(QString());
    try {
        auto users = getIt.find<UserService>();
        // Without a user service nobody counts as signed in, and the resend is refused.
        const std::optional<UserModel> current = users ? users->currentUser() : std::nullopt;
        // Manager-only: checked here, not only by the hidden button.
        if (!current || !ManagerAuthDialog::isManager(*current)) {
            logWarning(QStringLiteral("[ResendTransaction] refused: the signed-in user is not a manager, bill ") + bill);
            toastError(ManagerAuthDialog::notManagerMessage());
            co_return ResendOutcome::notAllowed;
        }
        // A returned sale stays in the failed box, and sendFailedRecord does not look at the mark,
        // so it has to be stopped here.
        if (isReturnedFailedRecord(record)) {
            logWarning(QStringLiteral("[ResendTransaction] refused: bill %1 was returned").arg(bill));
            toastError(returnedFailedMessage());
            co_return ResendOutcome::notAllowed;
        }
        // Awaited inside the try, so that a throw during the send ends in the toast below and not
        // at the caller.
        co_return co_await sendFailedRecord(std::move(context), std::move(record), ResendToasts::shown);
    } catch (...) {
        toastError(shownFailure(QStringLiteral("❌ [ResendTransaction] Exception"), resendFailedText()));
        co_return ResendOutcome::failed;
    }
}

QString interruptedSaleSentMessage(const QString& billNo)
{
    return QStringLiteral("Өмнө тасалдсан борлуулалт (баримт №%1) илгээгдлээ.").arg(billNo);
}

QString interruptedSaleKeptMessage(const QString& billNo)
{
    return QStringLiteral("Өмнө тасалдсан борлуулалт (баримт №%1) илгээгдсэнгүй. 'АМЖИЛТГҮЙ ТАСАЛБАРУУД' хэсгээс дахин "
                          "илгээнэ үү.")
        .arg(billNo);
}

QCoro::Task<int> resendInterruptedSales(ResendContext context)
{
    int sent = 0;
    try {
        std::shared_ptr<StorageService> storage = getIt.require(context.storage);
        auto box = storage ? storage->failedCardTxn() : nullptr;
        // An absent or closed box is no error at the start: the answer is 0 and no toast is shown.
        if (!box || !box->isOpen() || !context.notifier)
            co_return 0;
        // Read once: each send changes the box.
        QList<TransactionSyncHiveModel> interrupted;
        for (const auto& [key, record] : box->entries())
            if (record.errorMessage == TxnNotifier::interruptedMessage())
                interrupted.append(record);
        for (const TransactionSyncHiveModel& record : interrupted) {
            const QString bill = record.billNo.value_or(QString());
            logWarning(QStringLiteral("[ResendTransaction] bill %1 was left pending by a stop; it is sent with its references").arg(bill));
            // One sale is awaited before the next begins. The context is copied for each pass, not
            // moved, because the following sale needs it too.
            const ResendOutcome outcome = co_await sendFailedRecord(context, record, ResendToasts::quiet);
            // The record has left the box since it was read, or its upload is under way; neither
            // is worth a message to the cashier.
            if (outcome == ResendOutcome::notAllowed)
                continue;
            if (outcome == ResendOutcome::sent) {
                ++sent;
                toastSuccess(interruptedSaleSentMessage(bill));
            } else {
                toastError(interruptedSaleKeptMessage(bill));
            }
        }
    } catch (...) {
        // A throw ends the loop: the sales not reached keep their interrupted text for the next
        // start, and those counted so far are still answered.
        toastError(shownFailure(QStringLiteral("❌ [ResendTransaction] the interrupted sales"), resendFailedText()));
    }
    co_return sent;
}

} // namespace zarv
