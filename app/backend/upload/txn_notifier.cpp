/*
 * Uploads sales to the back-office, handles their returns, and keeps the local boxes in step with
 * both. A send normally stores a twin of the sale in the failed box first, posts the sale, then
 * either adds an accepted twin to the transaction box and removes the pending one, or rewrites the
 * pending one with the failure text. A return that succeeds puts the quantities back in stock and
 * deletes the stored sale. The lists in the notifier state are copies of the two boxes, so
 * loadInitialData follows the writes made here by the notifier. The coroutines hold an Alive guard
 * and test it after waiting, because the notifier may be gone by then. Twins of one sale are
 * matched across the boxes by saleTwinKey.
 */
#include "backend/upload/txn_notifier.h"

#include <utility>

#include "backend/domain/transaction_service.h"
#include "backend/domain/user_service.h"
#include "backend/network/api_service.h"
#include "backend/network/backoffice_writes.h"
#include "backend/network/device_info.h"
#include "backend/network/http_service.h"
#include "backend/services/user_prompts.h"
#include "backend/upload/sale_steps.h"
#include "backend/upload/txn_send_interrupted.h"
#include "foundation/log/log_service.h"
#include "foundation/log/shown_failure.h"
#include "foundation/records/record_store.h"
#include "foundation/runtime/hook_tables.h"
#include "foundation/runtime/service_locator.h"
#include "utilities/app_version.h"
#include "utilities/background_worker.h"
#include "utilities/clock.h"
#include "utilities/format.h"
#include "utilities/secret_mask.h"

#include <QHash>
#include <QSet>
#include <QSysInfo>

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

// Also serves as a marker: uploadFailureMessage compares its text with this one to see that the
// reply offered nothing better, so both uses must keep the same sentence.
QString fallbackMessage()
{
    return QStringLiteral("Алдаа гарлаа");
}

// Used for log lines; a record without a bill number gives an empty text there.
QString billOf(const TransactionSyncModel& record)
{
    return record.billNo.value_or(QString());
}

// Two decimals for the log, so 12.5 is written as 12.50, and a missing amount stays
// distinguishable from 0.00.
QString realText(const std::optional<double>& value)
{
    return value ? QString::number(*value, 'f', 2) : QStringLiteral("null");
}

/// `ret[key]` as text when the key exists (texts as they are, anything else as JSON).
std::optional<QString> retText(const Json& ret, const char* key)
{
    // The key has to be checked first: reading a missing key of a const JSON object with [] is
    // undefined in this library, and a reply's ret need not be an object at all.
    if (!ret.is_object() || !ret.contains(key))
        return std::nullopt;
    return Msg::asString(&ret[key]);
}

// Prefers the system identity the app reads itself and falls back to Qt's description for both
// model and release when there is none. The identifier comes from Qt in either case.
TerminalDevice readTerminalDevice()
{
    const std::optional<OsIdentity> os = readOsIdentity();
    TerminalDevice device;
    device.model = os ? os->productName : QSysInfo::prettyProductName();
    device.osRelease = os ? os->displayVersion : QSysInfo::productVersion();
    device.identifier = QString::fromLatin1(QSysInfo::machineUniqueId());
    return device;
}

/// The reversed values of `box` (newest first); empty when the box is closed or unbound.
QList<TransactionSyncHiveModel> newestFirst(const StorageService& storage,
                                            const std::shared_ptr<Box<TransactionSyncHiveModel>>& box, const QString& label)
{
    QList<TransactionSyncHiveModel> values = storage.safeValues(box, label);
    std::reverse(values.begin(), values.end());
    return values;
}

// A missing box counts as closed, so callers can test the pointer they got from an absent storage
// in one step.
bool isOpen(const std::shared_ptr<Box<TransactionSyncHiveModel>>& box)
{
    return box && box->isOpen();
}

// Missing and blank texts both become empty, which the product matching below takes as nothing to
// search by.
QString trimmedText(const std::optional<QString>& text)
{
    return text.value_or(QString()).trimmed();
}

} // namespace

// Of these hooks, coreNotify is called here at the end of a local refund, and only when it is set.
ZARV_HOOK_TABLE(TxnHooks, txnHooks)

nlohmann::ordered_json toTxnJsonforSendTxn(const TransactionSyncModel& record)
{
    // Builds the form the back-office takes from the record's own JSON. A record without lines
    // sends an empty array.
    Json lines = Json::array();
    for (const LinesModel& line : record.lines.value_or(QList<LinesModel>())) {
        Json converted = line.toJson();
        // The product's pk travels under another name: a line with pk 77 leaves with
        // inventory_item 77 and no pk, and a line without one sends an explicit null. The value is
        // read from the line itself, so erasing pk afterwards loses nothing.
        converted["inventory_item"] = line.pk ? Json(line.pk->toStdString()) : Json(nullptr);
        converted.erase("pk");
        lines.push_back(std::move(converted));
    }
    Json form = record.toJson();
    // The customer name is kept out of the upload; twinOf works from the record, not from this
    // form, so the stored sale is unaffected.
    form.erase("vatps_customer_name");
    form["lines"] = std::move(lines);
    return form;
}

namespace {

/// The cashier's sentence for an upload that brought back no reply to read (the connection
/// failed or was reset, the time ran out, the reply was empty or cut off), or nothing. The
/// transport's own text (English) goes to the log only.
std::optional<QString> noReplyMessage(const GenericResponse& reply)
{
    // Needs a transport code to judge by. A status of 500 or more means the server did answer, so
    // uploadFailureMessage words that case with the status number instead.
    if (!reply.msg || !reply.msg->code || reply.httpStatusCode.value_or(0) >= 500)
        return std::nullopt;
    const QString& code = *reply.msg->code;
    if (code == QLatin1String("timeout"))
        return QStringLiteral("Сервер хугацаандаа хариу өгсөнгүй. Гүйлгээг дахин илгээнэ үү.");
    if (code == QLatin1String("000"))
        return QStringLiteral("Сервертэй холбогдож чадсангүй эсвэл холболт тасарлаа. Гүйлгээг дахин илгээнэ үү.");
    if (code == QLatin1String("505"))
        return QStringLiteral("Серверийн хариу хоосон эсвэл дутуу ирлээ. Гүйлгээг дахин илгээнэ үү.");
    // Any other code is left to the reply's own texts.
    return std::nullopt;
}

} // namespace

// Picks the sentence shown to the cashier and stored with the failed sale. The order is: no reply
// at all, the message body, the message text, ret's "error", ret's "message", then the general
// sentence. Server errors are reworded at the end.
QString uploadFailureMessage(const GenericResponse& reply)
{
    if (std::optional<QString> noReply = noReplyMessage(reply))
        return *noReply;
    std::optional<QString> message;
    // The body wins over the message; when both are missing, message stays empty and the search
    // goes on in ret.
    if (reply.msg)
        message = reply.msg->body ? reply.msg->body : reply.msg->message;
    if (!message)
        message = retText(reply.ret, "error");
    if (!message)
        message = retText(reply.ret, "message");
    QString text = message.value_or(fallbackMessage());
    const int status = reply.httpStatusCode.value_or(0);
    // A server error often carries a web page or a parser's complaint instead of a sentence. For
    // example, status 502 with a body containing "<html" would show markup, so the text is
    // replaced by one that names 502. A 500 whose reply has a readable sentence keeps that
    // sentence.
    if (status >= 500) {
        const QString body = reply.msg && reply.msg->body ? *reply.msg->body : QString();
        const bool unreadable = body.contains(QLatin1String("FormatException")) || body.contains(QLatin1String("<!doctype"))
                                || body.contains(QLatin1String("<html"));
        if (unreadable || text.isEmpty() || text == fallbackMessage())
            text = QStringLiteral("Сервер алдаа гарлаа (%1). Дахин оролдоно уу.").arg(status);
    }
    return text;
}

// The text a pending twin carries while its upload runs. If the app stops before the answer is
// stored, this is what the failed list shows for the sale.
QString TxnNotifier::interruptedMessage()
{
    return QStringLiteral("Илгээлт тасалдсан. Дахин илгээнэ үү.");
}

TxnNotifier::TxnNotifier(std::shared_ptr<StorageService> storage, std::shared_ptr<HttpService> http,
                         std::shared_ptr<ApiService> api)
    : Notifier(TxnState{})
    , m_storage(getIt.require(std::move(storage)))
    , m_http(getIt.require(std::move(http)))
    , m_api(getIt.require(std::move(api)))
    , m_deviceReader(readTerminalDevice)
{
    // Fills the lists at once, so the first reader of the state sees the stored sales without
    // asking for a load.
    loadInitialData();
}

// Rereads both boxes into the state. It starts from a copy of the current state and replaces only
// the two lists, so the loading flag and the error survive a reload in the middle of a send.
void TxnNotifier::loadInitialData()
{
    if (!m_storage)
        return;
    TxnState next = state();
    next.txnlist = newestFirst(*m_storage, m_storage->transactionBox(), QStringLiteral("transactionBox"));
    next.failedtxnList = newestFirst(*m_storage, m_storage->failedCardTxn(), QStringLiteral("failedCardTxn"));
    setState(std::move(next));
}

void TxnNotifier::setLoading(bool loading)
{
    TxnState next = state();
    next.isLoading = loading;
    setState(std::move(next));
}

// Leaves the loading flag as it is; the failure paths clear it with a separate setLoading call.
void TxnNotifier::setError(const QString& error)
{
    TxnState next = state();
    next.error = error;
    setState(std::move(next));
}

// Empty when there is no user service, nobody is signed in, or the user has no name; twinOf then
// stores an empty seller.
QString TxnNotifier::cashierName() const
{
    if (auto users = getIt.find<UserService>())
        if (const std::optional<UserModel> user = users->currentUser())
            return user->name.value_or(QString());
    return QString();
}

// Without a prompt service the message is dropped here, so callers log the failure themselves.
void TxnNotifier::showError(const QString& message) const
{
    if (auto prompts = getIt.find<UserPrompts>())
        prompts->showError(message);
}

// Makes the stored form of a sale. The seller is the given name, even an empty one, and otherwise
// the signed-in cashier. Nothing comes back when the record cannot be converted; the reason is
// logged here and callers only have to handle the missing twin.
std::optional<TransactionSyncHiveModel> TxnNotifier::twinOf(const TransactionSyncModel& record,
                                                            const std::optional<ValueMap>& ebarimtData,
                                                            const std::optional<QString>& sellerName) const
{
    auto parsed = record.parseToHiveModel(sellerName ? *sellerName : cashierName(), ebarimtData);
    if (!parsed) {
        logError(QStringLiteral("[TxnNotifier] the stored form of bill %1 cannot be made: %2")
                     .arg(billOf(record), parsed.error().message));
        return std::nullopt;
    }
    TransactionSyncHiveModel twin = std::move(parsed).value();
    // Set after the conversion. The unique bill number is the leading part of saleTwinKey, so
    // without it the pending and the accepted twin of this sale could not be matched.
    twin.uniqueBillNo = record.uniqueBillNo;
    twin.inventoryPosUserPk = record.inventoryPosUser;
    twin.inventoryPosCustomerName = record.inventoryPosCustomerName;
    twin.inventoryPosCustomerDiscount = record.inventoryPosCustomerDiscount;
    twin.inventoryPosCustomerDiscountedTotal = record.inventoryPosCustomerDiscountedTotal;
    // The stored card number is masked whatever the terminal reported.
    if (twin.cardNo && !twin.cardNo->isEmpty())
        twin.cardNo = maskedCardNumber(*twin.cardNo);
    return twin;
}

// Changes the caller's record, so both the upload and the twins made from it afterwards carry the
// terminal's data. It must run before the pending twin and the request body are built.
void TxnNotifier::fillTerminalFields(TransactionSyncModel& record, const EposHealthCheckResponse& info) const
{
    record.terminalId = info.terminalId;
    const TerminalDevice device = m_deviceReader();
    record.terminalModel = device.model;
    record.eposVersion = info.eposVersion;
    record.sdkVersion = info.sdkVersion;
    // The field holds the operating system's release, not a version reported by the terminal.
    record.firmwareVersion = device.osRelease;
    record.terminalSerial = device.identifier;
    const AppVersion version = AppVersion::running();
    // The build number becomes one more part of the version: release 2.4.0 with build 17 gives
    // 2.4.0.17.
    record.appVersion = version.release + QLatin1Char('.') + version.buildNumber;
    logInfo(QStringLiteral("[TxnNotifier] terminal %1, model %2").arg(info.terminalId.value_or(QString()), device.model));
}

// For callers that need only the reply; what was stored is dropped. The record is held by
// reference across the wait, so the caller must keep it alive until the task ends. An interrupted
// send still arrives as an exception.
QCoro::Task<GenericResponse> TxnNotifier::sendTransaction(TransactionSyncModel& record, TxnSendOptions options)
{
    const Alive alive(this);
    TxnSendResult result = co_await sendWithOutcome(record, std::move(options));
    co_return result.reply;
}

// Wraps send with the state around it: loading ends on both the normal and the interrupted path,
// and an interruption also sets the error before it is passed on. Callers must therefore be ready
// for TxnSendInterrupted as well as for a failed result.
QCoro::Task<TxnSendResult> TxnNotifier::sendWithOutcome(TransactionSyncModel& record, TxnSendOptions options)
{
    const Alive alive(this);
    try {
        TxnSendResult result = co_await send(record, std::move(options));
        // Touching the state would reach into a destroyed object, so a default result is returned
        // instead.
        if (!alive)
            co_return {};
        setLoading(false);
        co_return result;
    } catch (const TxnSendInterrupted&) {
        logError(QStringLiteral("[TxnNotifier] bill %1: ❌ [TxnNotifier] Exception: Гүйлгээ хийхэд алдаа гарлаа").arg(billOf(record)));
        setError(QStringLiteral("Гүйлгээ хийхэд алдаа гарлаа"));
        setLoading(false);
        throw;
    }
}

// True while a send of this sale runs, and also between storePending and the send that takes its
// entry over. A sale without a unique bill number has no key and is reported as not uploading.
bool TxnNotifier::isUploading(const TransactionSyncHiveModel& sale) const
{
    const std::optional<QString> key = saleTwinKey(sale);
    return key && (m_sending.value(*key) > 0 || m_pendingWritten.value(*key) > 0);
}

// Runs one upload in order: store the pending twin, post, then settle the twin by the answer. A
// refusal by the server is an ordinary result; an exception on the way becomes TxnSendInterrupted,
// which tells the caller whether the request may have left and whether a pending entry exists.
QCoro::Task<TxnSendResult> TxnNotifier::send(TransactionSyncModel& record, TxnSendOptions options)
{
    const Alive alive(this);
    // The sale counts as under way until this send ends, however it ends; a pending twin
    // written for it beforehand is taken over by this send.
    struct Sending {
        TxnNotifier& owner;
        Alive alive;
        std::optional<QString> key;
        bool takesPending;
        ~Sending()
        {
            // Without a key nothing was counted, and with the notifier gone the counters are gone
            // too. The destructor runs on returns and exceptions alike, so no exit path of send
            // has to undo the count itself.
            if (!key || !alive)
                return;
            // A count rather than a flag, because two sends of one sale may overlap: with two
            // running, the first to end leaves 1 and the sale still counts as uploading. The entry
            // is removed at zero so that the hash does not keep finished sales.
            if (--owner.m_sending[*key] <= 0)
                owner.m_sending.remove(*key);
            // Balances the increment in storePending, and only for a send that was given a pending
            // key.
            if (takesPending && owner.m_pendingWritten.contains(*key) && --owner.m_pendingWritten[*key] <= 0)
                owner.m_pendingWritten.remove(*key);
        }
    };
    // The key is computed once and kept, so the count taken here and the one given back refer to
    // the same sale even if the record changes in between.
    const Sending sending{*this, alive, saleTwinKey(record.uniqueBillNo, record.returnCode), options.pendingKey.has_value()};
    if (sending.key)
        ++m_sending[*sending.key];

    TxnSendResult result;
    std::optional<BoxKey> pending;
    // Calls firstWrite at most once per send. The exchange empties the callback before it runs, so
    // the later calls, after an accepted or a failed answer, do nothing if the pending write
    // already reported.
    const auto written = [&options, &record] {
        if (std::function<void(const TransactionSyncModel&)> first = std::exchange(options.firstWrite, nullptr))
            first(record);
    };
    try {
        setLoading(true);
        logInfo(QStringLiteral("[TxnNotifier] sending bill %1, total %2").arg(billOf(record), realText(record.total)));
        if (options.hasEpos && options.terminalInfo)
            fillTerminalFields(record, *options.terminalInfo);

        // The sale is on the terminal before the request leaves: a stop from here on finds
        // it in "failed_card_txn". A resend's record is there already.
        if (!options.skipFailedSave) {
            // The twin is made after the terminal fields are filled, so it holds what the upload
            // holds. From here on, pending names the entry that the answer has to settle.
            QString why;
            std::optional<TransactionSyncHiveModel> twin = pendingTwin(record);
            if (options.pendingKey) {
                // Written before, without what the record gained since: rewritten in place.
                // Should that fail, the earlier entry still holds the sale.
                pending = options.pendingKey;
                result.stored = twin;
                // Set before the rewrite is tried, since the outcome is the same either way: the
                // sale is in the failed box, in its new or its earlier form.
                result.outcome = TxnOutcome::storedAsFailed;
                if (twin)
                    if (const StoreStatus written = putPending(*options.pendingKey, *twin); !written)
                        logWarning(QStringLiteral("[TxnNotifier] bill %1 keeps its first stored form: %2")
                                       .arg(billOf(record), written.error().message));
            } else if (std::optional<BoxKey> added = addPending(twin, why)) {
                // Keeping the new key lets a failure rewrite this same entry and an acceptance
                // remove it; without it the sale would be added to the failed box a second time.
                pending = added;
                result.stored = twin;
                result.outcome = TxnOutcome::storedAsFailed;
                written();
                passSaleStep(SaleStep::saleWritten);
            } else {
                logError(QStringLiteral("[TxnNotifier] bill %1 could not be stored before sending: %2").arg(billOf(record), why));
                // An uncharged sale that cannot be stored stops here, before any request, so there
                // is nothing to recover. A charged one is uploaded regardless, because the money
                // has already been taken; pending stays empty and a failure later tries to add a
                // new entry.
                if (!options.alreadyCharged) {
                    result.reply = GenericResponse::failure(QStringLiteral("{}"), Msg::withBody(fallbackMessage()));
                    result.outcome = TxnOutcome::notStored;
                    showError(fallbackMessage());
                    co_return result;
                }
            }
        }

        // Caught below and passed on as an interruption with requestLeft still false.
        if (!m_http)
            throw std::runtime_error("no HTTP service");
        ReqOptions request;
        request.method = ReqMethod::post;
        // The body is an object with the whole sale under the single key "hdr".
        request.body = QString::fromStdString(Json{{"hdr", toTxnJsonforSendTxn(record)}}.dump());
        passSaleStep(SaleStep::uploadSent);
        // Set before the request is made, so an exception from the call itself already counts as
        // possibly sent. Setting it later would report a request that may have reached the server
        // as one that never left.
        result.requestLeft = true;
        auto posting = m_http->req(QString::fromLatin1(kSyncPath), std::move(request));
        result.reply = co_await posting;
        if (!alive)
            co_return result; // the reply as it came; nothing is stored by a notifier that is gone
        const GenericResponse& reply = result.reply;

        if (reply.success) {
            logInfo(QStringLiteral("[TxnNotifier] bill %1 uploaded").arg(billOf(record)));
            // The accepted twin is built from the record right after this, so it carries the time
            // of acceptance on this device's clock.
            record.date = Format::format(Clock::instance().now());
            saveToLocal(record, reply.ret, options, pending, result);
            // An accepted sale that could not be stored as synced leaves another outcome, and then
            // firstWrite is not called from here.
            if (result.outcome == TxnOutcome::accepted)
                written();
            passSaleStep(SaleStep::uploadAnswered);
            co_return result;
        }

        QString message;
        // A 403 explains itself in ret's "detail", which uploadFailureMessage does not read, so it
        // is handled apart.
        if (reply.httpStatusCode == 403) {
            message = retText(reply.ret, "detail").value_or(fallbackMessage());
            logError(QStringLiteral("[TxnNotifier] bill %1 refused: %2 (403) %3").arg(billOf(record), message, loggedBody(reply.body)));
        } else {
            message = uploadFailureMessage(reply);
            // The body is masked before it is cut to 300 characters; cutting first could split a
            // secret so that the mask no longer recognises it.
            const QString detail = reply.msg ? maskSecrets(reply.msg->body.value_or(QString())) : QString();
            logError(QStringLiteral("[TxnNotifier] bill %1 failed: status %2, %3, detail %4, body %5, ret %6")
                         .arg(billOf(record), QString::number(reply.httpStatusCode.value_or(0)), message, detail.left(300),
                              loggedBody(reply.body), maskSecrets(QString::fromStdString(reply.ret.dump()))));
        }
        // If the store fails here, the result keeps what the pending step set: with a pending
        // entry the sale still counts as stored as failed, under its interrupted text.
        if (std::optional<TransactionSyncHiveModel> stored = storeFailure(record, pending, message, options.skipFailedSave)) {
            result.stored = stored;
            result.outcome = TxnOutcome::storedAsFailed;
            written();
            passSaleStep(SaleStep::uploadAnswered);
        } else if (options.skipFailedSave) {
            // A resend writes nothing of its own; the record it came from stays in the box as it
            // was.
            result.stored.reset();
            result.outcome = TxnOutcome::notStored;
        }
        showError(message);
        co_return result;
    } catch (const TxnSendInterrupted&) {
        // Passed on unchanged, since catching it below would overwrite what it already says about
        // the request and the entry.
        throw;
    } catch (const std::exception& error) {
        logError(QStringLiteral("[TxnNotifier] bill %1 upload raised: %2").arg(billOf(record), QString::fromUtf8(error.what())));
        throw TxnSendInterrupted(error.what(), result.requestLeft, pending.has_value());
    } catch (...) {
        throw TxnSendInterrupted("unknown error", result.requestLeft, pending.has_value());
    }
}

// The twin is marked as failed before the outcome is known, so that an entry left behind by a stop
// reads as an unfinished upload without any further write. The seller is the signed-in cashier.
std::optional<TransactionSyncHiveModel> TxnNotifier::pendingTwin(const TransactionSyncModel& record) const
{
    std::optional<TransactionSyncHiveModel> twin = twinOf(record);
    if (twin) {
        twin->isFailed = true;
        twin->errorMessage = interruptedMessage();
    }
    return twin;
}

// Adds the twin as a new entry and returns its key. On each of the three ways to fail, why gets
// the reason for the caller's log; on success it is left alone.
std::optional<BoxKey> TxnNotifier::addPending(const std::optional<TransactionSyncHiveModel>& twin, QString& why)
{
    if (!twin) {
        why = QStringLiteral("no stored form");
        return std::nullopt;
    }
    auto box = m_storage ? m_storage->failedCardTxn() : nullptr;
    if (!isOpen(box)) {
        why = QStringLiteral("the box is closed");
        return std::nullopt;
    }
    auto written = box->add(*twin);
    if (!written) {
        why = written.error().message;
        return std::nullopt;
    }
    loadInitialData();
    return written.value();
}

// Replaces the entry under a key that addPending gave out. The lists are reloaded only after a
// successful write, and a closed box is reported as a store error rather than ignored.
StoreStatus TxnNotifier::putPending(const BoxKey& key, const TransactionSyncHiveModel& twin)
{
    auto box = m_storage ? m_storage->failedCardTxn() : nullptr;
    if (!isOpen(box))
        return failure(StoreError{StoreErrorKind::boxClosed, QStringLiteral("the box is closed"), std::nullopt});
    StoreStatus written = box->put(key, twin);
    if (written)
        loadInitialData();
    return written;
}

// Stores a sale ahead of its send. The returned key must be given to that send as pendingKey: the
// send's end takes back the count made here, and without it isUploading would go on reporting the
// sale. The unique bill number and return code must not change in between, as they form the
// counted key.
std::optional<BoxKey> TxnNotifier::storePending(const TransactionSyncModel& record)
{
    QString why;
    std::optional<BoxKey> key = addPending(pendingTwin(record), why);
    if (!key)
        logError(QStringLiteral("[TxnNotifier] bill %1 could not be stored: %2").arg(billOf(record), why));
    else if (const std::optional<QString> twinKey = saleTwinKey(record.uniqueBillNo, record.returnCode))
        ++m_pendingWritten[*twinKey];
    return key;
}

// Records the final failure text. With a key the pending entry is overwritten, without one a new
// entry is added. Nothing comes back when saving was skipped, the twin could not be made, the box
// is closed or the write failed, and an earlier pending entry then stays as it is.
std::optional<TransactionSyncHiveModel> TxnNotifier::storeFailure(const TransactionSyncModel& record,
                                                                  const std::optional<BoxKey>& key, const QString& message,
                                                                  bool skipFailedSave)
{
    if (skipFailedSave)
        return std::nullopt;
    std::optional<TransactionSyncHiveModel> twin = twinOf(record);
    if (!twin)
        return std::nullopt;
    twin->isFailed = true;
    twin->errorMessage = message;
    auto box = m_storage ? m_storage->failedCardTxn() : nullptr;
    if (!isOpen(box)) {
        logError(QStringLiteral("Failed to save failed transaction: the box is closed"));
        return std::nullopt;
    }
    // One put: the pending twin becomes the failed one in place.
    std::optional<QString> why;
    if (key) {
        if (const StoreStatus written = box->put(*key, *twin); !written)
            why = written.error().message;
    } else if (auto added = box->add(*twin); !added) {
        why = added.error().message;
    }
    if (why) {
        logError(QStringLiteral("Failed to save failed transaction: ") + *why);
        return std::nullopt;
    }
    loadInitialData();
    return twin;
}

// Moves an accepted sale to the synced box and reports through result. Only the entry named by
// pending is removed from the failed box; a resend has no such key, so its old record is not
// touched here.
void TxnNotifier::saveToLocal(const TransactionSyncModel& record, const nlohmann::ordered_json& ret, const TxnSendOptions& options,
                              const std::optional<BoxKey>& pending, TxnSendResult& result)
{
    // An object reply is handed to the conversion as receipt data; any other kind of reply counts
    // as having none.
    const std::optional<ValueMap> ebarimt = ret.is_object() ? std::optional<ValueMap>(Value::fromJson(ret).toMap()) : std::nullopt;
    std::optional<TransactionSyncHiveModel> twin = twinOf(record, ebarimt, options.sellerName);
    // If the reply's data makes the conversion fail, the sale is stored without it: the synced
    // record matters more than the receipt details.
    if (!twin)
        twin = twinOf(record, std::nullopt, options.sellerName);
    if (!twin || !addToBox(*twin)) {
        // The back-office has the sale; the failed twin stays, so that the sale is not lost.
        logError(QStringLiteral("[TxnNotifier] bill %1 was accepted but could not be stored as synced").arg(billOf(record)));
        result.outcome = pending ? TxnOutcome::storedAsFailed : TxnOutcome::notStored;
        return;
    }
    result.stored = twin;
    result.outcome = TxnOutcome::accepted;
    // The accepted twin is added before the failed one is removed. A stop between the two leaves
    // the sale in both boxes, which removeSettledFailedTwins clears up; the other order could
    // leave it in neither.
    if (pending) {
        if (const StoreStatus removed = m_storage->failedCardTxn()->remove(*pending); !removed)
            logWarning(QStringLiteral("[TxnNotifier] the failed twin of bill %1 stays until the next start: %2")
                           .arg(billOf(record), removed.error().message));
        loadInitialData();
    }
    // The sale is already stored, so an error while refreshing the other list is logged and does
    // not turn the accepted upload into an interrupted one.
    try {
        if (auto service = getIt.find<TransactionService>())
            service->refreshTxnList();
    } catch (const std::exception& error) {
        logWarning(QStringLiteral("[TxnNotifier] refreshTxnList failed: ") + QString::fromUtf8(error.what()));
    }
}

// False means the sale is not in the synced box, and saveToLocal then keeps the pending twin.
bool TxnNotifier::addToBox(const TransactionSyncHiveModel& twin)
{
    auto box = m_storage ? m_storage->transactionBox() : nullptr;
    if (!isOpen(box)) {
        logError(QStringLiteral("[TxnNotifier] addToBox: the box is closed"));
        return false;
    }
    if (auto added = box->add(twin); !added) {
        logError(QStringLiteral("[TxnNotifier] addToBox failed: ") + added.error().message);
        return false;
    }
    loadInitialData();
    return true;
}

// Passes no key, so each call adds a new entry; it does not replace one stored earlier for the
// same sale.
void TxnNotifier::saveFailedTransaction(const TransactionSyncModel& record, const QString& message)
{
    storeFailure(record, std::nullopt, message, false);
}

// Unlike storeFailure, this sets neither the failed mark nor an error text on the twin, and the
// caller learns of a failure only through the log.
void TxnNotifier::saveFailedCardTxn(const TransactionSyncModel& record)
{
    logInfo(QStringLiteral("[TxnNotifier] saving failed card sale %1").arg(billOf(record)));
    std::optional<TransactionSyncHiveModel> twin = twinOf(record);
    auto box = m_storage ? m_storage->failedCardTxn() : nullptr;
    if (!twin || !isOpen(box)) {
        logError(QStringLiteral("[TxnNotifier] saveFailedCardTxn failed for bill %1").arg(billOf(record)));
        return;
    }
    if (auto added = box->add(*twin); !added) {
        logError(QStringLiteral("[TxnNotifier] saveFailedCardTxn failed: ") + added.error().message);
        return;
    }
    loadInitialData();
    logInfo(QStringLiteral("[TxnNotifier] failed card sale %1 saved").arg(billOf(record)));
}

// ---- Returns --------------------------------------------------------------------------------

QCoro::Task<GenericResponse> TxnNotifier::returnTransactionCheck(QString returnCode, bool isFailedCardTxn)
{
    const Alive alive(this);
    logInfo(QStringLiteral("[TxnNotifier] return check ") + returnCode);
    setLoading(true);
    try {
        // A sale from the failed box is approved without asking the back-office, and
        // returnTransaction likewise handles it only on this device.
        if (isFailedCardTxn) {
            setLoading(false);
            GenericResponse ok;
            ok.success = true;
            ok.msg = Msg::withBody(QStringLiteral("Буцаалтын гүйлгээ шалгалт амжилттай"));
            co_return ok;
        }
        GenericResponse reply = co_await m_api->returnTransactionCheck(returnCode);
        if (!alive)
            co_return {};
        if (!reply.success) {
            logWarning(QStringLiteral("[TxnNotifier] return check failed for %1: %2").arg(returnCode, reply.messageOr(QString())));
            // A refused check keeps the loading state for another half second before the reply is
            // handed over. The notifier can go away during this wait too, hence the second test
            // after it.
            co_await sleepFor(std::chrono::milliseconds(500));
            if (!alive)
                co_return {};
        }
        setLoading(false);
        co_return reply;
    } catch (const std::exception&) {
        // An exception becomes a failed reply with the text that was also set as the error, so
        // callers handle one kind of failure.
        const QString text = shownFailure(QStringLiteral("[TxnNotifier] return check raised"), failedSentence());
        setError(text);
        setLoading(false);
        co_return GenericResponse::failure(QString(), Msg::withBody(text));
    }
}

// The back-office can answer with success and still refuse through can_return. Such a reply is
// turned into a failure, so that returnTransaction does not restore stock for a sale that was not
// returned. Only a JSON false counts: a missing, null or text value passes the reply through
// unchanged.
GenericResponse TxnNotifier::rejectIfCannotReturn(const GenericResponse& reply)
{
    if (!reply.success || !reply.ret.is_object() || !reply.ret.contains("can_return") || reply.ret["can_return"] != false)
        return reply;
    // The reason is taken from ret's "description", then from the message body, then from a fixed
    // sentence; a description of blanks counts as none.
    QString reason = retText(reply.ret, "description").value_or(QString()).trimmed();
    if (reason.isEmpty())
        reason = reply.msg && reply.msg->body ? *reply.msg->body : QStringLiteral("Гүйлгээг буцаах боломжгүй байна.");
    logError(QStringLiteral("[TxnNotifier] return refused (status %1): %2").arg(retText(reply.ret, "status").value_or(QString()), reason));
    GenericResponse refused;
    refused.success = false;
    refused.body = reply.body;
    refused.ret = reply.ret;
    refused.httpStatusCode = reply.httpStatusCode;
    refused.statusCode = reply.statusCode;
    refused.msg = Msg::withBody(reason);
    return refused;
}

// Returns a sale, guarding against doing it twice. When an answer is lost, the check is asked for
// the real state; if that fails as well, the return code is remembered and the next attempt begins
// with the check instead of a second return. Stock and the stored sale change only once the return
// counts as done.
QCoro::Task<GenericResponse> TxnNotifier::returnTransaction(QString returnCode, QList<LinesModel> lines,
                                                            std::optional<QString> invoiceCode, bool isFailedCardTxn)
{
    const Alive alive(this);
    logInfo(QStringLiteral("[TxnNotifier] return %1, invoice %2, %3 lines")
                .arg(returnCode, invoiceCode.value_or(QString()), QString::number(lines.size())));
    setLoading(true);
    try {
        if (isFailedCardTxn) {
            // A sale from the failed box is undone on this device alone, with no request made.
            applyRefundLocally(returnCode, lines);
            setLoading(false);
            GenericResponse ok;
            ok.success = true;
            ok.msg = Msg::withBody(QStringLiteral("Буцаалтын гүйлгээ амжилттай"));
            co_return ok;
        }
        // An empty invoice code is passed on as no code at all.
        const std::optional<QString> invoice = invoiceCode && !invoiceCode->isEmpty() ? invoiceCode : std::nullopt;
        // Whether the back-office returned the sale, by its check: a sale that was refundable
        // before the return went and is not any more was returned. None: not known.
        const auto returnedMeanwhile = [&]() -> QCoro::Task<std::optional<bool>> {
            // Asks the API directly rather than this class's own check method, which would switch
            // loading off while the return is still running.
            const GenericResponse check = co_await m_api->returnTransactionCheck(returnCode);
            if (!check.success || !check.ret.is_object())
                co_return std::nullopt;
            co_return check.ret.contains("can_refund") && check.ret["can_refund"] == false;
        };
        const GenericResponse notKnown = GenericResponse::failure(QString(), Msg::withBody(writeOutcomeNotKnownText()));
        const GenericResponse foundDone{.success = true, .msg = Msg::withBody(writeFoundDoneText())};
        std::optional<GenericResponse> settled;
        // The last return of this sale had no answer and its check failed: checked first.
        if (m_unsettledReturns.contains(returnCode)) {
            const std::optional<bool> returned = co_await returnedMeanwhile();
            if (!alive)
                co_return {};
            if (!returned)
                settled = notKnown;
            else if (*returned)
                settled = foundDone;
            // Either definite answer ends the doubt. With "returned" the attempt is settled as
            // done; with "not returned" settled stays empty and the return is sent below. Without
            // an answer the code stays remembered.
            if (returned)
                m_unsettledReturns.remove(returnCode);
        }
        GenericResponse reply;
        if (settled) {
            reply = *settled;
        } else {
            const GenericResponse sent = co_await m_api->returnTransaction(returnCode, invoice);
            if (!alive)
                co_return {};
            reply = rejectIfCannotReturn(sent);
            // Only a failure whose effect is unknown leads to the check; a clear refusal is final
            // and keeps its own text.
            if (!sent.success && writeOutcome(sent) == WriteOutcome::unknown) {
                logWarning(QStringLiteral("[TxnNotifier] no answer to the return of %1; the return check is asked").arg(returnCode));
                const std::optional<bool> returned = co_await returnedMeanwhile();
                if (!alive)
                    co_return {};
                if (!returned)
                    m_unsettledReturns.insert(returnCode);
                // Three cases: no answer from the check gives the not-known failure, a confirmed
                // return becomes a success, and a sale that is still refundable keeps the original
                // failure, so the cashier can simply try again.
                if (!returned || *returned)
                    reply = returned ? foundDone : notKnown;
            }
        }
        if (reply.success) {
            logInfo(QStringLiteral("[TxnNotifier] return %1 done on the server").arg(returnCode));
            applyRefundLocally(returnCode, lines);
            // A return confirmed by the check is recognised by its text alone, and the cashier is
            // told of it because the request itself had seemed to fail.
            if (reply.msg && reply.msg->body == writeFoundDoneText())
                if (auto prompts = getIt.find<UserPrompts>())
                    prompts->showSuccess(writeFoundDoneText());
        } else {
            // Looks in the same places as uploadFailureMessage, but ends in a sentence about
            // returns and does not reword server errors.
            std::optional<QString> message;
            if (reply.msg)
                message = reply.msg->body ? reply.msg->body : reply.msg->message;
            if (!message)
                message = retText(reply.ret, "error");
            if (!message)
                message = retText(reply.ret, "message");
            const QString text = message.value_or(QStringLiteral("Буцаалтын гүйлгээ хийхэд алдаа гарлаа"));
            logError(QStringLiteral("[TxnNotifier] return %1 failed: status %2, %3, body %4, ret %5")
                         .arg(returnCode, QString::number(reply.httpStatusCode.value_or(0)), text, loggedBody(reply.body),
                              maskSecrets(QString::fromStdString(reply.ret.dump()))));
            showError(text);
            setError(text);
        }
        setLoading(false);
        co_return reply;
    } catch (const std::exception&) {
        const QString text = shownFailure(QStringLiteral("[TxnNotifier] return raised"), QStringLiteral("Буцаалт хийхэд алдаа гарлаа"));
        setError(text);
        setLoading(false);
        showError(text);
        co_return GenericResponse::failure(QString(), Msg::withBody(text));
    }
}

namespace {

/// A stored text's bytes as the UTF-8 of the text trimmed: a view of `utf8` when its trimmed
/// ends are ASCII (decoding then trimming gives the same bytes), else the text decoded as the
/// store decodes it and trimmed, in `spare`. The bytes come from a box, whose entries were
/// checked when it opened.
QByteArrayView trimmedUtf8(QByteArrayView utf8, QByteArray& spare)
{
    // This trim removes ASCII white space only. A non-ASCII byte at either end may belong to a
    // Unicode blank, such as the no-break space with bytes C2 A0, so those texts are decoded and
    // trimmed as text. The result may point into spare, which must then live as long as the view.
    const QByteArrayView trimmed = utf8.trimmed();
    if (trimmed.isEmpty() || (quint8(trimmed.front()) < 0x80 && quint8(trimmed.back()) < 0x80))
        return trimmed;
    ValueReader reader(utf8);
    spare = reader.readUtf8(quint32(utf8.size())).trimmed().toUtf8();
    return spare;
}

/// Returned lines by a text of theirs (UTF-8), looked up with views of stored bytes.
struct TextHash {
    using is_transparent = void;
    // Together with is_transparent and the transparent comparison, this lets the map be searched
    // with a view of stored bytes, without building a std::string for every product.
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};
using LinesByText = std::unordered_map<std::string, QList<qsizetype>, TextHash, std::equal_to<>>;

/// For each line of `wanted` (returned lines without a stored pk), the key of the first
/// stored product in store order that it matches: the product's code, trimmed, equals the
/// line's; or its barcode or one of its "barcodes", trimmed, equals the line's barcode.
/// Only those three fields of each product are looked at, as stored bytes where they are
/// plain texts (no product is made), in consecutive ranges at once (runTogether); each range
/// stops once every line has a product in it, and a line takes the product of the earliest
/// range that has one. The box does not change meanwhile: this thread waits for the ranges.
QHash<qsizetype, BoxKey> firstMatches(const Box<ItemModel>& products, const AdapterRegistry& registry,
                                      const QList<std::pair<qsizetype, const LinesModel*>>& wanted)
{
    // The lines by the UTF-8 of their trimmed code and barcode.
    LinesByText byCode;
    LinesByText byBarcode;
    // Counts the lines that have something to search by. The scan stops when this many are
    // matched; counting lines with neither code nor barcode would keep it running to the end of
    // the box.
    qsizetype findable = 0;
    for (const auto& [index, line] : wanted) {
        const QString code = trimmedText(line->code);
        const QString barcode = trimmedText(line->barcode);
        // Several returned lines may share a code or barcode, so each text keeps a list of line
        // numbers and one product can serve them all.
        if (!code.isEmpty())
            byCode[code.toStdString()].append(index);
        if (!barcode.isEmpty())
            byBarcode[barcode.toStdString()].append(index);
        if (!code.isEmpty() || !barcode.isEmpty())
            ++findable;
    }
    QHash<qsizetype, BoxKey> found;
    // With nothing to search by, the walk through the product box is avoided entirely.
    if (findable == 0)
        return found;

    static const records::StoredFieldSet fields =
        records::storedFieldSet<ItemModel>(&ItemModel::code, &ItemModel::barcode, &ItemModel::barcodes);
    // These positions are how visit tells the fields apart; whatever is neither the code nor the
    // barcodes list is taken as the barcode, so the field set above must hold exactly these three.
    static const int codeIndex = records::storeIndexOf<ItemModel>(&ItemModel::code);
    static const int barcodesIndex = records::storeIndexOf<ItemModel>(&ItemModel::barcodes);
    // Pointers into the box's own entries, collected in store order so that a range can start at
    // any position. They hold only as long as the box is not changed.
    std::vector<std::pair<const BoxKey*, const QByteArray*>> entries;
    entries.reserve(products.entries().size());
    for (auto it = products.entries().begin(); it != products.entries().end(); ++it)
        entries.emplace_back(&it.key(), &it.bytes());

    // Runs on several threads at once. Each call writes to its own matches and its local texts and
    // only reads what is shared, so no lock is needed.
    const auto scan = [&](std::size_t from, std::size_t to, QHash<qsizetype, BoxKey>& matches) {
        const auto claim = [&matches](const LinesByText& lines, QByteArrayView text,
                                      const BoxKey& key) {
            if (text.isEmpty())
                return;
            const auto at = lines.find(std::string_view(text.data(), std::size_t(text.size())));
            if (at == lines.end())
                return;
            // A line that already has a product keeps it. As a range is walked in store order,
            // that is the earliest match within the range.
            for (qsizetype line : at->second)
                if (!matches.contains(line))
                    matches.insert(line, key);
        };
        // One product's fields: views of its bytes, or of `spare` texts when it had to be read.
        QByteArrayView code;
        QByteArrayView barcode;
        std::optional<QList<ValueMap>> listed;
        QByteArray spareCode;
        QByteArray spareBarcode;
        QByteArray spareListed;
        const auto visit = [&](quint8 index, ValueReader& reader) {
            if (index == barcodesIndex) {
                listed = records::readStoredAs<std::optional<QList<ValueMap>>>(reader.readValue());
                return;
            }
            // Code and barcode are stored alike, so one reader serves both: a null gives an empty
            // view, and a text gives a view of its bytes without a copy.
            QByteArrayView& text = index == codeIndex ? code : barcode;
            const quint8 tag = reader.readByte();
            if (tag == ValueTag::null)
                text = {};
            else if (tag == ValueTag::text)
                text = reader.readUtf8Bytes(reader.readUint32());
            else
                ValueReader::fail(QStringLiteral("not a text"));
        };
        for (std::size_t i = from; i < to && matches.size() < findable; ++i) {
            // Cleared for each product: a field that is not visited would otherwise keep the
            // previous product's text and match the wrong lines.
            code = {};
            barcode = {};
            listed.reset();
            const QByteArray& bytes = *entries[i].second;
            if (visitStoredFields<ItemModel>(bytes, fields, visit, registry)) {
                code = trimmedUtf8(code, spareCode);
                barcode = trimmedUtf8(barcode, spareBarcode);
            } else {
                // Not a plain body: the decoder tells what it holds.
                const Result<ItemModel, CodecError> read = decodeRecordFields<ItemModel>(bytes, fields, registry);
                // A product that cannot be decoded is skipped, and the search goes on with the
                // next one.
                if (!read)
                    continue;
                spareCode = trimmedText(read.value().code).toUtf8();
                spareBarcode = trimmedText(read.value().barcode).toUtf8();
                code = spareCode;
                barcode = spareBarcode;
                listed = read.value().barcodes;
            }
            const BoxKey& key = *entries[i].first;
            // The first product that fits by either text wins. If product 3 has the line's barcode
            // and product 8 its code, the line goes to product 3, because store order counts
            // before the kind of match.
            claim(byCode, code, key);
            claim(byBarcode, barcode, key);
            for (const ValueMap& entry : listed.value_or(QList<ValueMap>())) {
                const Value* value = entry.find(QLatin1String("barcode"));
                if (!value || value->isNull())
                    continue;
                // A barcode stored as something other than text is compared by its text form.
                spareListed = (value->kind() == ValueKind::text ? value->toText() : value->toString()).trimmed().toUtf8();
                claim(byBarcode, spareListed, key);
            }
        }
    };
    const std::vector<std::pair<std::size_t, std::size_t>> ranges = rangesOf(entries.size());
    // Sized before the jobs are made, so each job can hold a reference to its own slot. The jobs
    // refer to local variables of this function, which is why it must wait for them before going
    // on.
    std::vector<QHash<qsizetype, BoxKey>> perRange(ranges.size());
    std::vector<std::function<void()>> jobs;
    for (std::size_t r = 0; r < ranges.size(); ++r)
        jobs.emplace_back([&, r] { scan(ranges[r].first, ranges[r].second, perRange[r]); });
    runTogether(std::move(jobs));
    // Merged in range order, and an index already present is kept. If the first range found
    // product 40 for a line and the second product 900, product 40 stays.
    for (const QHash<qsizetype, BoxKey>& matches : perRange)
        for (auto it = matches.constBegin(); it != matches.constEnd(); ++it)
            if (!found.contains(it.key()))
                found.insert(it.key(), it.value());
    return found;
}

} // namespace

// Puts the returned quantities back in stock, deletes the stored sale and refreshes the lists.
// Errors are logged and not passed on: the return is already done by this point, and reporting a
// failure would invite the cashier to repeat it.
void TxnNotifier::applyRefundLocally(const QString& returnCode, const QList<LinesModel>& lines)
{
    // The sale is returned: nothing of its payments is waiting for its return any more.
    m_givenBack.remove(returnCode);
    try {
        auto products = m_storage ? m_storage->productBox() : nullptr;
        const bool readable = products && products->isOpen();
        // The product of each line: the one stored under its pk, else the first match.
        QHash<qsizetype, BoxKey> keys;
        QList<std::pair<qsizetype, const LinesModel*>> unknown;
        for (qsizetype i = 0; readable && i < lines.size(); ++i) {
            const LinesModel& line = lines[i];
            // Written as a negated comparison so that a quantity that is not a number is skipped
            // along with zero; the same test guards the second loop.
            if (!(std::abs(line.quantity.value_or(0.0)) > 0.0))
                continue;
            // Looking up by pk is direct; only the remaining lines need the search through the
            // whole box.
            if (line.pk && !line.pk->isEmpty() && products->contains(BoxKey(*line.pk)))
                keys.insert(i, BoxKey(*line.pk));
            else
                unknown.append({i, &line});
        }
        // Lines reach this list only when the product box is open, so the box can be used here. A
        // line is either in keys or in unknown, so the merge replaces nothing.
        if (!unknown.isEmpty())
            keys.insert(firstMatches(*products, *m_storage->registry(), unknown));
        // The changed products, written together in one transaction; a product on two
        // lines gets both quantities.
        std::vector<std::pair<BoxKey, ItemModel>> changed;
        // Holds positions in changed rather than pointers, because the vector may move its items
        // when it grows.
        QHash<BoxKey, std::size_t> changedAt;
        QStringList restored;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const LinesModel& line = lines[i];
            // Return lines may carry negative quantities; the absolute value makes both signs add
            // to the stock.
            const double quantity = std::abs(line.quantity.value_or(0.0));
            if (!(quantity > 0.0))
                continue;
            std::optional<BoxKey> key;
            if (const auto at = keys.constFind(i); at != keys.constEnd())
                key = at.value();
            // An empty key does not identify a product, so the line is reported below as not
            // found.
            if (key && key->isText() && key->toText().isEmpty())
                key.reset();
            ItemModel* product = nullptr;
            if (key) {
                if (const auto at = changedAt.constFind(*key); at != changedAt.constEnd()) {
                    // The second line of a product continues from the changed copy, not from the
                    // box. With 5 in stock and lines of 2 and 1, it goes 5 to 7 and then 7 to 8;
                    // reading the box again would give 6 and lose the first line.
                    product = &changed[at.value()].second;
                } else if (std::optional<ItemModel> stored = products->get(*key)) {
                    changedAt.insert(*key, changed.size());
                    changed.emplace_back(*key, std::move(*stored));
                    product = &changed.back().second;
                }
            }
            if (!product) {
                logWarning(QStringLiteral("[TxnNotifier] no stored product for the returned line pk %1, code %2, barcode %3")
                               .arg(line.pk.value_or(QString()), line.code.value_or(QString()), line.barcode.value_or(QString())));
                continue;
            }
            // A product without a stored total starts from zero.
            const double before = product->totalQty ? product->totalQty->toReal() : 0.0;
            const double after = before + quantity;
            product->totalQty = Number(after);
            // Collected and logged only after the write succeeded, so the log does not claim stock
            // that was not stored.
            restored.append(QStringLiteral("📦 STOCK RESTORED: %1 | %2 → %3")
                                .arg(product->name.value_or(QString()), QString::number(before), QString::number(after)));
        }
        if (!changed.empty()) {
            // Throwing skips deleteSale, so when the stock could not be written the sale stays in
            // its box.
            if (const StoreStatus written = products->putMany(std::move(changed)); !written)
                throw std::runtime_error(written.error().message.toStdString());
        }
        for (const QString& line : restored)
            logInfo(line);
        deleteSale(returnCode);
    } catch (const std::exception& error) {
        logError(QStringLiteral("[TxnNotifier] the local update of return %1 failed although the server did the return: %2")
                     .arg(returnCode, QString::fromUtf8(error.what())));
    }
    // Separate from the block above, so that the lists are refreshed even when the local update
    // failed.
    try {
        if (auto service = getIt.find<TransactionService>())
            service->refreshTxnList();
        loadInitialData();
        if (txnHooks().coreNotify)
            txnHooks().coreNotify();
    } catch (const std::exception& error) {
        logWarning(QStringLiteral("[TxnNotifier] after return %1: %2").arg(returnCode, QString::fromUtf8(error.what())));
    }
}

// Removes the first synced sale with this return code; a sale without a code does not match. A
// missing sale is only a warning, as with a return from the failed box.
void TxnNotifier::deleteSale(const QString& returnCode)
{
    auto box = m_storage ? m_storage->transactionBox() : nullptr;
    if (isOpen(box) && !box->isEmpty()) {
        std::optional<BoxKey> match;
        QString bill;
        for (const auto& [key, sale] : box->entries()) {
            if (sale.returnCode == returnCode) {
                // The key is copied and the removal waits until the loop has ended, so the box is
                // not changed while it is being walked.
                match = key;
                bill = sale.billNo.value_or(QString());
                break;
            }
        }
        if (match) {
            if (const StoreStatus removed = box->remove(*match); !removed)
                logError(QStringLiteral("[TxnNotifier] deleting sale %1 failed: %2").arg(returnCode, removed.error().message));
            else
                logInfo(QStringLiteral("[TxnNotifier] deleted sale %1, bill %2").arg(returnCode, bill));
        } else {
            logWarning(QStringLiteral("[TxnNotifier] no stored sale with return code ") + returnCode);
        }
    } else {
        logWarning(QStringLiteral("[TxnNotifier] no stored sale with return code ") + returnCode);
    }
    loadInitialData();
}

// Identifies a sale across both boxes: bill A1 with return code R9 gives A1, a line break, then
// R9, and a missing code leaves the second part empty. Sales without a unique bill number have no
// key, so they are not treated as twins of one another.
std::optional<QString> saleTwinKey(const std::optional<QString>& uniqueBillNo, const std::optional<QString>& returnCode)
{
    if (!uniqueBillNo || uniqueBillNo->isEmpty())
        return std::nullopt;
    return *uniqueBillNo + QLatin1Char('\n') + returnCode.value_or(QString());
}

std::optional<QString> saleTwinKey(const TransactionSyncHiveModel& sale)
{
    return saleTwinKey(sale.uniqueBillNo, sale.returnCode);
}

// Tells whether this sale is already among the accepted ones. False also covers a sale without a
// key and a closed box, so it does not prove that the sale was not accepted.
bool hasSyncedTwin(StorageService& storage, const TransactionSyncHiveModel& sale)
{
    auto synced = storage.transactionBox();
    const std::optional<QString> wanted = saleTwinKey(sale);
    if (!wanted || !isOpen(synced))
        return false;
    for (const auto& [key, stored] : synced->entries())
        if (saleTwinKey(stored) == wanted)
            return true;
    return false;
}

// Compares the plain bill number, not the twin key, and looks in both boxes, so a sale whose
// upload failed counts too. A closed box is passed over.
bool isBillStoredAsSale(const StorageService& storage, const QString& billNo)
{
    if (billNo.isEmpty())
        return false;
    for (const auto& box : {storage.transactionBox(), storage.failedCardTxn()}) {
        if (!isOpen(box))
            continue;
        for (const auto& [key, sale] : box->entries())
            if (sale.billNo == billNo)
                return true;
    }
    return false;
}

// Clears up after a stop between adding the accepted twin and removing the failed one. Both boxes
// must be open, and the result is the number removed, or 0 when the removal failed. The notifier's
// lists are not reloaded here.
qsizetype removeSettledFailedTwins(StorageService& storage)
{
    auto synced = storage.transactionBox();
    auto failed = storage.failedCardTxn();
    if (!isOpen(synced) || !isOpen(failed) || failed->isEmpty())
        return 0;
    // Collecting the accepted keys first lets each failed sale be tested with one lookup instead
    // of a walk through the synced box.
    QSet<QString> settled;
    for (const auto& [key, sale] : synced->entries())
        if (const std::optional<QString> twin = saleTwinKey(sale))
            settled.insert(*twin);
    QList<BoxKey> removes;
    // A failed sale without a key is kept, since it cannot be shown to have been accepted.
    for (const auto& [key, sale] : failed->entries())
        if (const std::optional<QString> twin = saleTwinKey(sale); twin && settled.contains(*twin))
            removes.append(key);
    if (removes.isEmpty())
        return 0;
    if (const StoreStatus removed = failed->removeMany(removes); !removed) {
        logError(QStringLiteral("[TxnNotifier] settled failed sales stay: ") + removed.error().message);
        return 0;
    }
    logInfo(QStringLiteral("[TxnNotifier] removed %1 failed sales that were accepted before the stop").arg(removes.size()));
    return removes.size();
}

// Makes the notifier without passing any services, so the constructor resolves them through getIt.
const NotifierProvider<TxnNotifier> txnNotifierProvider([](ProviderScope&) { return std::make_shared<TxnNotifier>(); });

} // namespace zarv
