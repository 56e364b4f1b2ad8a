#include "features/loans/domain/loan_close.h"

#include "backend/storage/storage_service.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "utilities/clock.h"
#include "utilities/format.h"
#include "utilities/money.h"

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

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

std::optional<PendingLoanPayments::Entry> PendingLoanPayments::find(const QString& key) const
{
    const Json all = readAll();
    const auto it = all.find(key.toStdString());
    if (it == all.end() || !it->is_object())
        return std::nullopt;
    const std::optional<LoanPaymentMethod> method = loanPaymentMethodNamed(QString::fromStdString(it->value("method", "")));
    if (!method)
        return std::nullopt;
    Entry entry;
    entry.method = *method;
    entry.amount = it->value("amount", 0.0);
    entry.body = it->value("body", Json::object());
    if (const auto card = it->find("card_info"); card != it->end() && card->is_object())
        entry.cardInfo = *card;
    if (const auto order = it->find("pass_order_id"); order != it->end() && order->is_string())
        entry.passOrderId = QString::fromStdString(order->get<std::string>());
    return entry;
}

bool PendingLoanPayments::save(const QString& key, const Entry& entry)
{
    Json all = readAll();
    Json item = Json::object();
    item["method"] = nameOf(entry.method).toStdString();
    item["amount"] = entry.amount;
    item["body"] = entry.body;
    item["card_info"] = entry.cardInfo ? *entry.cardInfo : Json();
    item["pass_order_id"] = entry.passOrderId ? Json(entry.passOrderId->toStdString()) : Json();
    all[key.toStdString()] = std::move(item);
    return writeAll(all);
}

bool PendingLoanPayments::remove(const QString& key)
{
    Json all = readAll();
    if (!all.contains(key.toStdString()))
        return true;
    all.erase(key.toStdString());
    return writeAll(all);
}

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
        const bool empty = date == ret.end() || date->is_null() || (date->is_string() && date->get<std::string>().empty());
        if (empty)
            ret["date"] = *datetime;
    }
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

QCoro::Task<LoanCloseOutcome> runLoanClose(LoanInstrumentService instrument, PendingLoanPayments pending, LoanCloseSteps steps)
{
    LoanCloseOutcome outcome;
    std::optional<PendingLoanPayments::Entry> entry = pending.find(steps.key);
    if (entry) {
        // Money of an earlier attempt waits for its close: send that again, take nothing.
        logInfo(QStringLiteral("💰 [LoanClose] resending the close of ") + steps.key + QStringLiteral(" without a new payment"));
        outcome.resent = true;
    } else {
        QCoro::Task<LoanInstrumentResult> collecting =
            instrument.collect(steps.bankList, steps.context, steps.key, steps.method, steps.passValue, steps.amount);
        const LoanInstrumentResult collected = co_await collecting;
        if (!collected.success) {
            outcome.kind = collected.cancelled ? LoanCloseOutcome::Kind::cancelled : LoanCloseOutcome::Kind::notCollected;
            outcome.message = collected.message.value_or(QStringLiteral("Төлбөр амжилтгүй боллоо"));
            co_return outcome;
        }
        PendingLoanPayments::Entry taken;
        taken.method = steps.method;
        taken.amount = steps.amount;
        taken.cardInfo = collected.cardInfo;
        taken.passOrderId = collected.passOrderId;
        taken.body = steps.buildBody(steps.method, steps.amount, collected.cardInfo);
        if (!pending.save(steps.key, taken))
            logError(QStringLiteral("❌ [LoanClose] the payment of ") + steps.key + QStringLiteral(" could not be kept before its close"));
        entry = taken;
    }
    outcome.method = entry->method;
    QCoro::Task<GenericResponse> sending = steps.send(entry->body);
    const GenericResponse reply = co_await sending;
    outcome.reply = reply;
    if (reply.success) {
        pending.remove(steps.key);
        outcome.kind = LoanCloseOutcome::Kind::closed;
    } else {
        outcome.kind = LoanCloseOutcome::Kind::refused;
        outcome.message = reply.messageOr(QString());
        logError(QStringLiteral("❌ [LoanClose] the close of ") + steps.key + QStringLiteral(" was refused: ") + outcome.message);
    }
    co_return outcome;
}

} // namespace zarv
