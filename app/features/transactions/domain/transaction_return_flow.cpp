/*
 * Takes a sale back: checks the return code and the manager, asks the back-office, gives the Pass
 * and card money back, books the return through the notifier and then runs the stock, printing and
 * drawer ports. Money goes back before the return is booked, so two things record how far an
 * attempt got. The notifier remembers under the return code which payments were given back, so
 * that a retry does not repeat them. A failed card sale is marked returned in its box before any
 * void, so that it is not resent.
 */
#include "features/transactions/domain/transaction_return_flow.h"

#include "backend/domain/user_service.h"
#include "backend/network/api_service.h"
#include "backend/services/user_prompts.h"
#include "backend/storage/storage_service.h"
#include "backend/upload/txn_notifier.h"
#include "features/transactions/domain/failed_txn_resend.h"
#include "foundation/log/log_service.h"
#include "foundation/log/shown_failure.h"
#include "foundation/runtime/hook_tables.h"
#include "foundation/runtime/service_locator.h"
#include "kit/dialogs/manager_auth_dialog.h"

#include <exception>

namespace zarv {

namespace {

void showReturnError(const QString& message)
{
    if (auto prompts = getIt.find<UserPrompts>())
        prompts->showError(message);
}

QString cardVoidFailed()
{
    return QStringLiteral("Картын гүйлгээ буцаалт хийхэд алдаа гарлаа");
}

} // namespace

// Differs from the plain void failure because the card may have been voided: it sends the cashier
// to look at the terminal instead of inviting another try.
QString cardVoidUnconfirmedMessage()
{
    return QStringLiteral("Картын буцаалтын хариу ирсэнгүй. Терминал дээрх сүүлийн гүйлгээг шалгаад менежерт мэдэгдэнэ үү.");
}

namespace {

// A trace number is what marks a line as paid by card; an empty one counts as none.
bool isCardLine(const PaymentLinesModel& line)
{
    return line.traceNo && !line.traceNo->isEmpty();
}

// `test` is a plain function pointer, so a lambda passed here must not capture anything.
bool hasLine(const TransactionSyncHiveModel& record, bool (*test)(const PaymentLinesModel&))
{
    for (const PaymentLinesModel& line : record.paymentLines.value_or(QList<PaymentLinesModel>()))
        if (test(line))
            return true;
    return false;
}

/// Writes `record` under `key` of the failed box (one put) and reloads the lists; false
/// (logged) when it was not written.
bool putFailed(StorageService& storage, TxnNotifier* notifier, const BoxKey& key, const TransactionSyncHiveModel& record,
               const char* what)
{
    auto box = storage.failedCardTxn();
    // Stands as the logged reason unless the put is tried and gives its own.
    QString why = QStringLiteral("the box is closed");
    bool written = false;
    if (box && box->isOpen()) {
        const StoreStatus put = box->put(key, record);
        written = put.ok();
        if (!written)
            why = put.error().message;
    }
    if (!written)
        logError(QStringLiteral("[TransactionReturn] the failed sale %1 could not be %2: %3")
                     .arg(record.billNo.value_or(QString()), QString::fromLatin1(what), why));
    // The lists are reloaded after a failed write too, so they show what the box really holds.
    if (notifier)
        notifier->loadInitialData();
    return written;
}

} // namespace

ZARV_HOOK_TABLE(TransactionReturnPorts, transactionReturnPorts)

QCoro::Task<CardVoidOutcome> handleCardTransactionVoid(const TransactionReturnPorts& ports, std::optional<QList<PaymentLinesModel>> lines)
{
    // With no payment lines there is nothing to give back, which counts as done.
    if (!lines || lines->isEmpty())
        co_return CardVoidOutcome::voided;
    try {
        const PaymentLinesModel* card = nullptr;
        for (const PaymentLinesModel& line : *lines)
            if (isCardLine(line)) {
                // Points into `lines`, which the coroutine holds by value, so the pointer stays
                // valid across the co_await below.
                card = &line;
                break;
            }
        // The void needs both the trace number and the bank reference. A missing reference, like a
        // missing port, is thrown to the handler below and ends as refused, before the terminal is
        // asked for anything.
        if (!card || !card->dbRefNo)
            throw std::runtime_error("no card line with a bank reference");
        if (!ports.cardVoid)
            throw std::runtime_error("the card void is not available on this terminal");
        // The port's own answer is passed on, `unknown` included. A std::exception from it counts
        // as refused; anything else it throws goes on to the handler of validateTransactionReturn.
        co_return co_await ports.cardVoid(*card->traceNo, *card->dbRefNo);
    } catch (const std::exception& error) {
        logError(QStringLiteral("❌ Card VOID error: ") + QString::fromUtf8(error.what()));
        showReturnError(cardVoidFailed());
        co_return CardVoidOutcome::refused;
    }
}

// For a failed card sale `record` must be as stored, because its key is found by equality. The
// notifier is a raw pointer used after several awaits and has to outlive the return.
QCoro::Task<ReturnOutcome> validateTransactionReturn(TransactionReturnContext context, QString code, TransactionSyncHiveModel record,
                                                     bool failedCard)
{
    // Each co_return after busy(true) has a busy(false) before it; a new early exit needs one too,
    // or the screen stays busy.
    const auto busy = [&context](bool on) {
        if (context.setBusy)
            context.setBusy(on);
    };
    // Has to come before the comparison: a record without a return code is read as an empty text
    // there, and an empty code would match it.
    if (code.isEmpty()) {
        showReturnError(QStringLiteral("Буцаалтын код хоосон байна"));
        co_return ReturnOutcome::refused;
    }
    if (code != record.returnCode.value_or(QString())) {
        showReturnError(QStringLiteral("Буцаалтын код тохирохгүй байна"));
        co_return ReturnOutcome::refused;
    }
    auto users = getIt.find<UserService>();
    const std::optional<UserModel> current = users ? users->currentUser() : std::nullopt;
    // Manager-only: checked here, not only by the hidden button.
    if (!current || !ManagerAuthDialog::isManager(*current)) {
        showReturnError(ManagerAuthDialog::notManagerMessage());
        co_return ReturnOutcome::refused;
    }
    // The mark tells that an earlier return of this failed sale has begun or is done, so its money
    // must not go back again.
    if (failedCard && isReturnedFailedRecord(record)) {
        showReturnError(returnedFailedMessage());
        co_return ReturnOutcome::refused;
    }
    if (!context.notifier)
        co_return ReturnOutcome::refused;

    busy(true);
    // The last return of this sale had no answer that its check could settle: the money went
    // back before it, and only the return is settled now (returnTransaction checks first).
    const bool unsettled = !failedCard && context.notifier->returnUnsettled(code);
    // Stands in for the answer when the check is skipped; it holds no "can_refund", so the test
    // below lets it through.
    GenericResponse check{.success = true};
    if (!unsettled)
        check = co_await context.notifier->returnTransactionCheck(code, failedCard);
    if (!check.success) {
        busy(false);
        co_return ReturnOutcome::refused;
    }
    try {
        // An explicit false is needed to refuse: {"can_refund": false} stops the return, while a
        // reply without that key goes on.
        if (check.ret.is_object() && check.ret.contains("can_refund") && check.ret["can_refund"] == false) {
            busy(false);
            co_return ReturnOutcome::refused;
        }
        // A failed card sale is marked returned under its key before any money goes back, so
        // that a stop during the void never leaves it to be resent; a refused void takes the
        // mark back.
        std::shared_ptr<StorageService> storage;
        std::optional<BoxKey> failedKey;
        // Writes the unchanged `record` back under the same key. It does nothing until failedKey
        // is set, which happens once the mark is stored, so it can be called for ordinary sales as
        // well.
        const auto unmark = [&] {
            if (failedKey)
                putFailed(*storage, context.notifier, *failedKey, record, "given its mark back");
        };
        if (failedCard) {
            // The back-office may still accept an upload that is under way, so no money goes back
            // until its outcome is known.
            if (context.notifier->isUploading(record)) {
                busy(false);
                logWarning(QStringLiteral("[TransactionReturn] refused: bill %1 is being uploaded").arg(record.billNo.value_or(QString())));
                showReturnError(uploadUnderWayMessage());
                co_return ReturnOutcome::refused;
            }
            storage = getIt.require(context.storage);
            std::optional<BoxKey> key = storage ? failedRecordKey(*storage, record) : std::nullopt;
            if (!key) {
                busy(false);
                logError(QStringLiteral("[TransactionReturn] bill %1 is no longer among the failed sales; nothing is voided")
                             .arg(record.billNo.value_or(QString())));
                showReturnError(QStringLiteral("Буцаалт хийхэд алдаа гарлаа"));
                co_return ReturnOutcome::refused;
            }
            TransactionSyncHiveModel marked = record;
            marked.errorMessage = returnedFailedMessage();
            // Without a stored mark nothing is voided: the sale could otherwise be resent after
            // its money went back.
            if (!putFailed(*storage, context.notifier, *key, marked, "marked returned")) {
                busy(false);
                showReturnError(QStringLiteral("Буцаалт хийхэд алдаа гарлаа"));
                co_return ReturnOutcome::refused;
            }
            failedKey = key;
        }
        // A payment that went back for an earlier attempt whose return was refused or not done
        // is not given back again: the return goes on from it.
        const QString pass = QStringLiteral("Pass");
        const QString card = QStringLiteral("card");
        const QString description = record.description.value_or(QString());
        // The Pass void is skipped when the return alone is left to settle, or when this code's
        // Pass money went back in an earlier attempt.
        if (!unsettled && !context.notifier->paymentGivenBack(code, pass) && !description.isEmpty()
            && hasLine(record, [](const PaymentLinesModel& l) { return l.bankName == QStringLiteral("Pass"); })) {
            std::shared_ptr<ApiService> api = getIt.require(context.api);
            GenericResponse voided;
            if (api)
                voided = co_await api->passVoidOrder(description);
            // The wallet's money must be back before the sale is taken back.
            if (!voided.success) {
                unmark();
                busy(false);
                logError(QStringLiteral("[TransactionReturn] Pass void refused for bill ") + record.billNo.value_or(QString()));
                showReturnError(QStringLiteral("Pass гүйлгээ буцаалт хийхэд алдаа гарлаа"));
                co_return ReturnOutcome::failed;
            }
            // Kept at once, before the card step: if the card void is then refused, a retry with
            // this code does not void the Pass order again.
            context.notifier->keepPaymentGivenBack(code, pass);
        }
        // Kept apart from the conditions of the void, because the merchant copy below depends on
        // it too: a retry that skips the void still prints that copy.
        const bool cardLine = record.cardPaid.value_or(0) > 0 && hasLine(record, isCardLine);
        if (cardLine && !unsettled && !context.notifier->paymentGivenBack(code, card)) {
            const CardVoidOutcome voided = co_await handleCardTransactionVoid(context.ports, record.paymentLines);
            if (voided == CardVoidOutcome::unknown) {
                // The card may have been voided: the sale keeps its mark and is not resent.
                busy(false);
                logError(QStringLiteral("[TransactionReturn] the void of bill %1 got no answer; %2")
                             .arg(record.billNo.value_or(QString()),
                                  failedKey ? QStringLiteral("it stays marked returned") : QStringLiteral("nothing is returned")));
                showReturnError(cardVoidUnconfirmedMessage());
                co_return ReturnOutcome::failed;
            }
            // The card's money did not go back, so the failed sale gets its former error text
            // again.
            if (voided != CardVoidOutcome::voided) {
                unmark();
                busy(false);
                showReturnError(cardVoidFailed());
                co_return ReturnOutcome::failed;
            }
            // Kept before the return is booked, so that a refusal there does not lead to a second
            // card void on the next try.
            context.notifier->keepPaymentGivenBack(code, card);
        }
        const QList<LinesModel> lines = record.lines.value_or(QList<LinesModel>());
        const GenericResponse returned = co_await context.notifier->returnTransaction(code, lines, std::nullopt, failedCard);
        busy(false);
        // No unmark here: the payments have gone back by now, and a failed sale that lost its mark
        // could be resent.
        if (!returned.success) {
            const QString message = returned.msg && returned.msg->body && !returned.msg->body->isEmpty() ? *returned.msg->body
                                                                                                    : QStringLiteral("Буцаалт хийхэд алдаа гарлаа");
            showReturnError(message);
            co_return ReturnOutcome::failed;
        }
        // The return is booked by now, so a port that is not set is logged and does not change the
        // outcome.
        const auto missing = [&record](const char* step) {
            logWarning(QStringLiteral("[TransactionReturn] %1 is not wired; bill %2").arg(QString::fromLatin1(step), record.billNo.value_or(QString())));
        };
        if (context.ports.invalidateStock)
            context.ports.invalidateStock(lines);
        else
            missing("the stock refresh");
        if (cardLine) {
            if (context.ports.printMerchantCopy)
                context.ports.printMerchantCopy(record);
            else
                missing("the merchant copy");
        }
        if (context.ports.printReturnReceipt)
            context.ports.printReturnReceipt(record);
        else
            missing("the return receipt");
        // The drawer opens for the cash part of a sale: 5000 paid in cash opens it, 0 or an absent
        // amount does not.
        if (record.cashPaid.value_or(0) > 0) {
            if (context.ports.openCashbox)
                context.ports.openCashbox();
            else
                missing("the cash drawer");
        }
        co_return ReturnOutcome::returned;
    } catch (...) {
        // May be the second false of one return, since busy is also cleared before the ports run;
        // setBusy has to bear that. The mark is left alone, because a throw does not tell whether
        // money has already moved.
        busy(false);
        showReturnError(shownFailure(QStringLiteral("[TransactionReturn] the return failed"), QStringLiteral("Буцаалт хийхэд алдаа гарлаа")));
        co_return ReturnOutcome::failed;
    }
}

} // namespace zarv
