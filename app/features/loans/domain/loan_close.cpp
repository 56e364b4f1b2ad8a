/*
 * Takes payment for loans and reports it to the back-office so that money already taken is not
 * asked for again. runLoanClose() first looks for a kept payment covering the loans; without one
 * it collects the money, stores the payment through PendingLoanPayments and hands its key to
 * resendKeptLoanPayment(). That function loads the entry, posts its stored body and removes the
 * entry once the close is accepted or the loans read as paid. The order collect, store, send,
 * remove must hold: an entry in the store stands for money whose close is not yet confirmed. The
 * body builders and the receipt helper shape the JSON around this path.
 */
#include "features/loans/domain/loan_close.h"

#include "backend/storage/storage_service.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "utilities/clock.h"
#include "utilities/format.h"
#include "utilities/money.h"
#include "utilities/qir_utils.h"
#include "backend/network/api_service.h"
#include "backend/network/backoffice_writes.h"
#include "backend/network/read_back_write.h"

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

// Card fields are written over body fields of the same name, and both body builders call this
// last, so the card's value wins. Missing or non-object card info leaves the body as it is.
void mergeCardInfo(Json& body, const std::optional<Json>& cardInfo)
{
    if (cardInfo && cardInfo->is_object())
        for (const auto& [key, value] : cardInfo->items())
            body[key] = value;
}

std::string utf8(const std::optional<QString>& text)
{
    return text.value_or(QString()).toStdString();
}

// A missing key or a value that is not an array gives an empty list, and items that are not
// strings are skipped.
QStringList textsAt(const Json& object, const char* key)
{
    QStringList out;
    const auto list = object.find(key);
    if (list == object.end() || !list->is_array())
        return out;
    for (const Json& item : *list)
        if (item.is_string())
            out.append(QString::fromStdString(item.get<std::string>()));
    return out;
}

// `present` tells a real 0 from a missing number, since both return 0.0. A numeric text such as
// "12.5" counts as missing.
double numberAt(const Json& object, const char* key, bool& present)
{
    const auto it = object.find(key);
    present = it != object.end() && it->is_number();
    return present ? it->get<double>() : 0.0;
}

} // namespace

PendingLoanPayments::PendingLoanPayments(std::shared_ptr<StorageService> storage)
    : m_storage(getIt.require(std::move(storage)))
{
}

// Storage that is absent, a value that is not text and text that does not parse to an object are
// read alike as no kept payments. The parse runs with exceptions off and yields a discarded value
// on bad text, which fails the is_object() test.
Json PendingLoanPayments::readAll() const
{
    if (!m_storage || !m_storage->configBox())
        return Json::object();
    const std::optional<Value> stored = m_storage->configBox()->get(BoxKey(QLatin1StringView(kStoreKey)));
    if (!stored || stored->kind() != ValueKind::text)
        return Json::object();
    const Json all = Json::parse(stored->toText().toStdString(), nullptr, false);
    return all.is_object() ? all : Json::object();
}

// The kept payments share one stored text, so a change to one rewrites them together. An empty map
// removes the key instead of storing "{}". The result matters to callers: runLoanClose() does not
// send a close whose payment could not be written.
bool PendingLoanPayments::writeAll(const Json& all)
{
    if (!m_storage || !m_storage->configBox())
        return false;
    const BoxKey key{QLatin1StringView(kStoreKey)};
    const StoreStatus status = all.empty() ? m_storage->configBox()->remove(key)
                                           : m_storage->configBox()->put(key, Value(QString::fromStdString(all.dump())));
    if (!status.ok())
        logError(QStringLiteral("❌ [LoanClose] pending loan payments not stored: ") + status.error().message);
    return status.ok();
}

namespace {

/// One stored entry; none when it is not one.
std::optional<PendingLoanPayments::Entry> entryFrom(const Json& item)
{
    if (!item.is_object())
        return std::nullopt;
    // A payment without a known method is not an entry, as neither its label nor the outcome's
    // method could be filled in.
    const std::optional<LoanPaymentMethod> method = loanPaymentMethodNamed(QString::fromStdString(item.value("method", "")));
    if (!method)
        return std::nullopt;
    PendingLoanPayments::Entry entry;
    entry.method = *method;
    entry.amount = item.value("amount", 0.0);
    entry.body = item.value("body", Json::object());
    // save() writes null for absent card info and an absent order id; the type checks turn that
    // null back into none.
    if (const auto card = item.find("card_info"); card != item.end() && card->is_object())
        entry.cardInfo = *card;
    if (const auto order = item.find("pass_order_id"); order != item.end() && order->is_string())
        entry.passOrderId = QString::fromStdString(order->get<std::string>());
    entry.invoiceNumbers = textsAt(item, "invoice_numbers");
    entry.customerName = QString::fromStdString(item.value("customer_name", ""));
    // save() writes this mark only when it is set, so a missing key means the last close was not
    // left without an answer.
    entry.answerLost = item.value("answer_lost", false);
    return entry;
}

} // namespace

// None stands both for an unknown key and for a stored item that entryFrom() cannot read.
std::optional<PendingLoanPayments::Entry> PendingLoanPayments::find(const QString& key) const
{
    const Json all = readAll();
    const auto it = all.find(key.toStdString());
    return it == all.end() ? std::nullopt : entryFrom(*it);
}

QList<PendingLoanPayments::Kept> PendingLoanPayments::all() const
{
    QList<Kept> out;
    const Json stored = readAll();
    // Items that entryFrom() rejects are left out of the list but stay in the store.
    for (const auto& [key, item] : stored.items())
        if (std::optional<Entry> entry = entryFrom(item))
            out.append({QString::fromStdString(key), std::move(*entry)});
    return out;
}

std::optional<PendingLoanPayments::Kept> PendingLoanPayments::covering(const QStringList& invoiceIds) const
{
    // One shared invoice is enough, and the amount is not compared: a payment kept for loans A and
    // B is found when only B is being closed. Moving out of `kept` is fine because the list from
    // all() is a temporary that lives until the loop ends.
    for (Kept& kept : all())
        for (const QString& id : kept.entry.invoiceIds())
            if (invoiceIds.contains(id))
                return std::move(kept);
    return std::nullopt;
}

// The ids are sorted in a local copy, so the order of selection does not matter: "b" and "a" with
// 1500 give "a,b|1500.00" either way. The fixed two decimals keep the text of equal amounts the
// same.
QString PendingLoanPayments::keyFor(QStringList invoiceIds, double amount)
{
    invoiceIds.sort();
    return invoiceIds.join(QLatin1Char(',')) + QLatin1Char('|') + QString::number(amount, 'f', 2);
}

QStringList PendingLoanPayments::Entry::invoiceIds() const
{
    // The stored body is the source of the ids: a customer close lists them in "invoice_ids", a
    // single close has one text in "invoice_id". A new body shape must keep one of the two, or
    // covering() no longer finds its payment.
    if (body.contains("invoice_ids"))
        return textsAt(body, "invoice_ids");
    const auto id = body.find("invoice_id");
    return id != body.end() && id->is_string() ? QStringList{QString::fromStdString(id->get<std::string>())} : QStringList();
}

QString PendingLoanPayments::Entry::describe() const
{
    QStringList numbers;
    // Falls back to the ids when no invoice numbers were kept, so numbers 12 and 15 read as "#12,
    // #15" ahead of the customer, amount and method.
    for (const QString& number : invoiceNumbers.isEmpty() ? invoiceIds() : invoiceNumbers)
        numbers.append(QLatin1Char('#') + number);
    QStringList parts{numbers.join(QStringLiteral(", "))};
    if (!customerName.isEmpty())
        parts.append(customerName);
    parts.append(QirUtils::currency(amount));
    parts.append(labelOf(method));
    return parts.join(QStringLiteral(" · "));
}

bool PendingLoanPayments::save(const QString& key, const Entry& entry)
{
    // Starts from the raw stored map, so other payments, including items entryFrom() cannot read,
    // survive the rewrite. An entry under the same key is replaced.
    Json all = readAll();
    Json item = Json::object();
    item["method"] = nameOf(entry.method).toStdString();
    item["amount"] = entry.amount;
    item["body"] = entry.body;
    item["card_info"] = entry.cardInfo ? *entry.cardInfo : Json();
    item["pass_order_id"] = entry.passOrderId ? Json(entry.passOrderId->toStdString()) : Json();
    Json numbers = Json::array();
    for (const QString& number : entry.invoiceNumbers)
        numbers.push_back(number.toStdString());
    item["invoice_numbers"] = std::move(numbers);
    item["customer_name"] = entry.customerName.toStdString();
    if (entry.answerLost)
        item["answer_lost"] = true;
    all[key.toStdString()] = std::move(item);
    return writeAll(all);
}

// A key that is not there counts as removed and causes no write, so false means that the store
// could not be updated.
bool PendingLoanPayments::remove(const QString& key)
{
    Json all = readAll();
    if (!all.contains(key.toStdString()))
        return true;
    all.erase(key.toStdString());
    return writeAll(all);
}

// The keys matter beyond the request: the body is stored as built, and Entry::invoiceIds() later
// reads "invoice_id" from it. A loan without an id or number sends empty text.
Json loanCloseBody(const LoanPayment& loan, const QString& date, double amount, LoanPaymentMethod method, const QString& serviceCode,
                   const std::optional<Json>& cardInfo)
{
    Json body = Json::object();
    body["invoice_id"] = utf8(loan.pk);
    body["invoice_number"] = utf8(loan.invoiceNumber);
    body["date"] = date.toStdString();
    body["amount"] = amount;
    body["journal_type"] = journalCodeOf(method).toStdString();
    body["vat_service_code"] = serviceCode.toStdString();
    mergeCardInfo(body, cardInfo);
    return body;
}

// "customer_id" is also what makes postLoanClose() choose the call for several loans, so a body
// for one loan must not carry it.
Json customerCloseBody(const QString& customerId, const QStringList& invoiceIds, const QString& date, double amount,
                       LoanPaymentMethod method, const std::optional<Json>& cardInfo)
{
    Json body = Json::object();
    body["customer_id"] = customerId.toStdString();
    Json ids = Json::array();
    for (const QString& id : invoiceIds)
        ids.push_back(id.toStdString());
    body["invoice_ids"] = std::move(ids);
    body["date"] = date.toStdString();
    body["amount"] = amount;
    body["journal_type"] = journalCodeOf(method).toStdString();
    mergeCardInfo(body, cardInfo);
    return body;
}

Json prepareLoanReceipt(Json ret, LoanPaymentMethod method)
{
    if (!ret.is_object())
        ret = Json::object();
    ret["loan_payment_method"] = journalCodeOf(method).toStdString();
    const auto datetime = ret.find("datetime");
    if (datetime != ret.end() && !datetime->is_null()) {
        const auto date = ret.find("date");
        // A missing, null or empty "date" is filled from "datetime"; a date already there is kept.
        const bool empty = date == ret.end() || date->is_null() || (date->is_string() && date->get<std::string>().empty());
        if (empty)
            ret["date"] = *datetime;
    }
    // Looked up after the inserts above, because ordered_json keeps its members in a vector and an
    // insert can invalidate earlier iterators.
    if (auto lines = ret.find("lines"); lines != ret.end() && lines->is_array()) {
        for (Json& line : *lines) {
            if (!line.is_object())
                continue;
            bool hasUndiscounted = false;
            bool hasUnit = false;
            bool hasTotal = false;
            const double undiscounted = numberAt(line, "total_price_undiscounted", hasUndiscounted);
            const double unit = numberAt(line, "unit_price", hasUnit);
            const double total = numberAt(line, "total_price", hasTotal);
            // The discount is worked out when the two prices differ or just one of them is
            // present. With 1000 undiscounted, a unit price of 900 and a total of 900 the line
            // gets 100; with both prices at 1000 its own discount_amount stays untouched.
            if (hasUndiscounted != hasUnit || !almostZero(undiscounted - unit))
                line["discount_amount"] = undiscounted - total;
        }
    }
    return ret;
}

QString loanCloseDate()
{
    return Format::formats(Clock::instance().now());
}

QString loanPaymentNotKeptMessage()
{
    return QStringLiteral("Төлбөр авагдсан боловч хадгалж чадсангүй, зээлийн хаалтыг илгээсэнгүй. Менежерт мэдэгдэнэ үү.");
}

QString keptPaymentResentText(const PendingLoanPayments::Entry& entry)
{
    return QStringLiteral("Өмнө авсан төлбөрийг дахин илгээж байна: ") + entry.describe();
}

// The pointer and the body are taken by value, so they live in the coroutine's frame while the
// request is out.
QCoro::Task<GenericResponse> postLoanClose(std::shared_ptr<ApiService> api, Json body)
{
    const QString fallback = QStringLiteral("Зээл хаахад алдаа гарлаа");
    if (!api)
        co_return GenericResponse::failure(fallback, Msg::withBody(fallback));
    if (body.contains("customer_id"))
        co_return co_await api->closeManyLoanByBuyer(std::move(body));
    co_return co_await api->closeLoan(std::move(body));
}

namespace {

/// Whether the back-office holds every loan that `entry` pays as paid in full (a close pays
/// a loan's whole remainder); none when a loan cannot be read.
QCoro::Task<std::optional<bool>> loansPaid(std::shared_ptr<ApiService> api, PendingLoanPayments::Entry entry)
{
    if (!api)
        co_return std::nullopt;
    bool allPaid = true;
    for (const QString& id : entry.invoiceIds()) {
        QCoro::Task<GenericResponse> reading = api->getLoanDetail(id);
        const GenericResponse detail = co_await reading;
        const auto invoice = detail.ret.is_object() ? detail.ret.find("invoice") : detail.ret.end();
        // One loan that cannot be read makes the whole answer unknown, even after another was seen
        // owing, so a failed read is not taken for an unpaid loan.
        if (!detail.success || invoice == detail.ret.end() || !invoice->is_object())
            co_return std::nullopt;
        bool known = false;
        const double remaining = numberAt(*invoice, "remaining_amount", known);
        // The payment status counts only when the remaining amount is not a number; then anything
        // but "paid" leaves the answer unknown.
        if (!known && invoice->value("payment_status", "") != "paid")
            co_return std::nullopt;
        // Up to 0.01 left passes as paid: 0.005 does, 50 does not. One owing loan keeps the result
        // false whatever the later ones read.
        allPaid = allPaid && (known ? remaining <= 0.01 : true);
    }
    co_return allPaid;
}

/// The outcome of a close found made by reading the loans.
LoanCloseOutcome foundClosed(LoanCloseOutcome outcome, PendingLoanPayments& pending, const QString& key)
{
    // A failed removal is only logged, since the loans already read as paid; the outcome is closed
    // either way.
    if (!pending.remove(key))
        logError(QStringLiteral("❌ [LoanClose] the payment ") + key + QStringLiteral(", found closed, stays kept"));
    outcome.kind = LoanCloseOutcome::Kind::closed;
    outcome.foundDone = true;
    outcome.reply = GenericResponse{.success = true, .msg = Msg::withBody(writeFoundDoneText())};
    return outcome;
}

} // namespace

// Works from the key alone: method, amount and body come from the store, not from the caller. Each
// outcome other than a confirmed close leaves the entry in place for another send.
QCoro::Task<LoanCloseOutcome> resendKeptLoanPayment(PendingLoanPayments pending, std::shared_ptr<ApiService> api, QString key)
{
    LoanCloseOutcome outcome;
    std::optional<PendingLoanPayments::Entry> entry = pending.find(key);
    if (!entry) {
        outcome.kind = LoanCloseOutcome::Kind::notCollected;
        outcome.message = QStringLiteral("Төлбөр олдсонгүй");
        co_return outcome;
    }
    outcome.resent = true;
    outcome.kept = entry;
    outcome.method = entry->method;
    // No usable answer: the back-office may have registered the payment, which the loans
    // show paid. The mark of a close without an answer is kept with the payment.
    logInfo(QStringLiteral("💰 [LoanClose] sending the close of the kept payment ") + key);
    // The send and the check are passed as callbacks that hold their own copies of the body and
    // the entry, so the change to `entry->answerLost` below does not reach them. Each send posts a
    // fresh copy of the same body.
    QCoro::Task<SettledWrite> settling = settleKeptWrite(
        QStringLiteral("closeLoan ") + key, entry->answerLost, [api, body = entry->body] { return postLoanClose(api, body); },
        [api, kept = *entry] { return loansPaid(api, kept); });
    const SettledWrite settled = co_await settling;
    // Handled before the reply is looked at, because here the close is proven by the loans and not
    // by the answer.
    if (settled.foundDone) {
        logInfo(QStringLiteral("💰 [LoanClose] the close of %1 had no answer; the loans read paid").arg(key));
        co_return foundClosed(std::move(outcome), pending, key);
    }
    const GenericResponse& reply = settled.reply;
    outcome.reply = reply;
    // A close whose last reply was lost stays marked, also when the loans read still owing.
    const bool replyLost = !reply.success && writeOutcome(reply) == WriteOutcome::unknown;
    // The store is written only when the mark changes: a first lost answer sets it, a later clear
    // refusal or success clears it. A failed write is logged and the outcome still follows from
    // the reply.
    if (replyLost != entry->answerLost) {
        entry->answerLost = replyLost;
        if (!pending.save(key, *entry))
            logError(QStringLiteral("❌ [LoanClose] the payment %1 is not marked as %2")
                         .arg(key, entry->answerLost ? QStringLiteral("sent without an answer") : QStringLiteral("answered")));
    }
    // Reported with the kind of a refusal but with the text for an unknown result. The entry is
    // not removed, so the next close of these loans sends it again instead of collecting money.
    if (settled.outcome == WriteOutcome::unknown) {
        outcome.kind = LoanCloseOutcome::Kind::refused;
        outcome.message = writeOutcomeNotKnownText();
        logError(QStringLiteral("❌ [LoanClose] the close of ") + key + QStringLiteral(" had no answer: ") + outcome.message);
        co_return outcome;
    }
    // Acceptance is what ends the life of a kept payment here; a refused one stays, because its
    // money has been taken.
    if (reply.success) {
        if (!pending.remove(key))
            logError(QStringLiteral("❌ [LoanClose] the accepted payment ") + key + QStringLiteral(" stays kept"));
        outcome.kind = LoanCloseOutcome::Kind::closed;
    } else {
        outcome.kind = LoanCloseOutcome::Kind::refused;
        // replyLost can still be true here, when the answer was lost but settling reached an
        // outcome other than unknown. That case falls back to the general error text, a plain
        // refusal to an empty one.
        outcome.message = reply.messageOr(replyLost ? QStringLiteral("Зээл хаахад алдаа гарлаа") : QString());
        logError(QStringLiteral("❌ [LoanClose] the close of ") + key + QStringLiteral(" was refused: ") + outcome.message);
    }
    co_return outcome;
}

QCoro::Task<LoanCloseOutcome> runLoanClose(LoanInstrumentService instrument, PendingLoanPayments pending, LoanCloseSteps steps)
{
    // This check must come before collect(), or a customer whose earlier close failed would pay
    // twice. The kept payment goes out with its own method and amount, even if the present steps
    // name others.
    if (const std::optional<PendingLoanPayments::Kept> kept = pending.covering(steps.invoiceIds)) {
        // Money of an earlier attempt waits for its close: that close goes again as it was.
        logInfo(QStringLiteral("💰 [LoanClose] the kept payment %1 is sent again without a new payment").arg(kept->key));
        if (steps.onKept)
            steps.onKept(kept->entry);
        co_return co_await resendKeptLoanPayment(pending, steps.api, kept->key);
    }
    LoanCloseOutcome outcome;
    QCoro::Task<LoanInstrumentResult> collecting =
        instrument.collect(steps.bankList, steps.context, steps.key, steps.method, steps.passValue, steps.amount);
    const LoanInstrumentResult collected = co_await collecting;
    if (!collected.success) {
        // Nothing has been stored at this point, so a cancelled or failed collection leaves no
        // entry behind and the next attempt starts afresh.
        outcome.kind = collected.cancelled ? LoanCloseOutcome::Kind::cancelled : LoanCloseOutcome::Kind::notCollected;
        outcome.message = collected.message.value_or(QStringLiteral("Төлбөр амжилтгүй боллоо"));
        co_return outcome;
    }
    PendingLoanPayments::Entry taken;
    taken.method = steps.method;
    taken.amount = steps.amount;
    taken.cardInfo = collected.cardInfo;
    taken.passOrderId = collected.passOrderId;
    // Built after the collection because the body takes in the card info it returned. This exact
    // body is stored and used for later sends too.
    taken.body = steps.buildBody(steps.method, steps.amount, collected.cardInfo);
    taken.invoiceNumbers = steps.invoiceNumbers;
    taken.customerName = steps.customerName;
    const QString key = PendingLoanPayments::keyFor(steps.invoiceIds, steps.amount);
    // Needed for the notKept return below; after a successful save the caller gets the outcome
    // that resendKeptLoanPayment() builds itself.
    outcome.method = steps.method;
    if (!pending.save(key, taken)) {
        // Sent without a kept copy, a refused or lost close could not be told from none.
        logError(QStringLiteral("❌ [LoanClose] the payment %1 (%2) was taken but could not be kept; its close is not sent: %3")
                     .arg(key, taken.describe(), QString::fromStdString(taken.body.dump())));
        outcome.kind = LoanCloseOutcome::Kind::notKept;
        outcome.message = loanPaymentNotKeptMessage();
        co_return outcome;
    }
    // The first send takes the same path as a repeat and reads the entry back by key, so what goes
    // out is what was stored.
    co_return co_await resendKeptLoanPayment(pending, steps.api, key);
}

} // namespace zarv
