// The e-receipt action of AppointmentListNotifier: the payload is built from the order as
// the caller passed it, and only the order id and the totals go to the log (the order holds
// customers' names and phones).
#include "features/appointments/domain/appointment_list_notifier.h"

#include "backend/network/api_service.h"
#include "backend/network/backoffice_writes.h"
#include "backend/network/read_back_write.h"
#include "foundation/log/log_service.h"
#include "foundation/log/shown_failure.h"
#include "foundation/runtime/service_locator.h"
#include "kit/overlay/toast_service.h"

#include <exception>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

void showToast(bool success, const QString& text)
{
    const auto toasts = getIt.find<ToastService>();
    if (!toasts)
        return;
    if (success)
        toasts->showSuccessToastMessage(text);
    else
        toasts->showErrorToastMessage(text);
}

// Builds the figures part of the log line. The eight keys are read with the const operator[], so
// the payload must hold every one of them, as numbers. The arguments fill %1 to %8 in turn, so
// their order has to follow the text.
QString totalsForLog(const Json& payload)
{
    return QStringLiteral("total %1, no tax %2, VAT %3, city tax %4, cash %5, card %6, bonus %7, bill type %8")
        .arg(payload["total"].get<double>())
        .arg(payload["total_no_tax"].get<double>())
        .arg(payload["total_vat"].get<double>())
        .arg(payload["total_capital_tax"].get<double>())
        .arg(payload["cash_paid"].get<double>())
        .arg(payload["card_paid"].get<double>())
        .arg(payload["bonus_paid"].get<double>())
        .arg(payload["vatps_bill_type"].get<int>());
}

/// Which receipt a request is: its bill type and, for an organisation, the register number.
QString receiptKey(int billType, const QString& customerNo)
{
    // The register number counts for bill type 3 alone: type 3 with " 1234567 " gives "3/1234567",
    // while type 1 gives "1/" whatever number came with it. Requests and listed receipts both go
    // through here, so their keys compare as plain text.
    return QString::number(billType) + QLatin1Char('/') + (billType == 3 ? customerNo.trimmed() : QString());
}

} // namespace

QString vatpsReceiptKey(const VatpsReceiptRequest& request)
{
    const bool person = request.customer == VatpsCustomer::person;
    return receiptKey(person ? 1 : 3, request.vatpsCustomerNo);
}

// The same key made from a receipt the back-office lists. A "bill_type" that is missing or no
// number becomes 0, which gives "0/" and so matches no request, since those use 1 or 3. The
// receipt must be a JSON object, as value() throws on other kinds.
QString vatpsListedReceiptKey(const Json& receipt)
{
    const Json type = receipt.value("bill_type", Json());
    const Json number = receipt.value("customer_no", Json(""));
    return receiptKey(type.is_number() ? type.get<int>() : 0, number.is_string() ? QString::fromStdString(number.get<std::string>()) : QString());
}

// The short form of issueVatps for callers that want the receipt alone. An empty result covers a
// refusal and an unknown outcome, but also a receipt found registered by the order's mark without
// being listed, so it does not prove that nothing was issued.
QCoro::Task<std::optional<Json>> AppointmentListNotifier::sendVatps(AppointmentRecord order, VatpsReceiptRequest request)
{
    const auto self = shared_from_this();
    auto issuing = issueVatps(std::move(order), std::move(request));
    const VatpsIssue issue = co_await std::move(issuing);
    co_return issue.outcome == VatpsIssue::Outcome::issued ? issue.receipt : std::nullopt;
}

QCoro::Task<VatpsIssue> AppointmentListNotifier::issueVatps(AppointmentRecord order, VatpsReceiptRequest request)
{
    // Holds the notifier alive while the coroutine is suspended; the steps after each co_await use
    // its members.
    const auto self = shared_from_this();
    const QString failed = QStringLiteral("И-баримт илгээхэд алдаа гарлаа");
    const QString key = vatpsReceiptKey(request);
    try {
        const std::optional<Json> payload = buildVatpsPayload(order, request, VatpsTerminal::current());
        if (!payload) {
            showToast(false, QStringLiteral("И-баримт илгээх дүн 0 байна"));
            co_return VatpsIssue{};
        }
        logInfo(QStringLiteral("[Appointments] e-receipt of order ") + order.id + QStringLiteral(": ") + totalsForLog(*payload));
        const auto api = getIt.find<ApiService>();
        if (!api)
            throw std::runtime_error("no backend service");
        // No usable answer: the order's receipts, read again, show whether it is registered.
        // A receipt whose registration had no answer is looked up before it is sent again.
        const QHash<QString, bool> lost = m_lostVatpsReceipts.value(order.id);
        // A key kept from an earlier attempt means that attempt's outcome was never learned, so
        // the lookup has to run before a new send, or the same receipt could be registered twice.
        const bool readFirst = lost.contains(key);
        // The order's mark as it stood before the first attempt. If that attempt began unmarked
        // and lost its answer, a later read may have set the mark; taking the order's present mark
        // would then hide that this very receipt set it.
        const bool issuedBefore = readFirst ? lost.value(key) : order.ebarimtSuccess;
        // Filled by vatpsRegistered during the settling and read afterwards. It is shared because
        // the lookup is a coroutine of its own that takes the pointer by value.
        auto listed = std::make_shared<std::optional<Json>>();
        auto settling = settleKeptWrite(
            QStringLiteral("odooVatpsSend of order ") + order.id, readFirst,
            [api, body = *payload] { return api->odooVatpsSend(body); },
            [this, self, order, key, issuedBefore, listed] { return vatpsRegistered(order, key, issuedBefore, listed); },
            [](const GenericResponse& reply) {
                // No refusal text counts as done. With one, the reply is still unknown if
                // erpWriteOutcome says so, and refused otherwise; only the unknown kind leaves the
                // key in m_lostVatpsReceipts.
                return !vatpsRefusalText(reply) ? WriteOutcome::done : erpWriteOutcome(reply) == WriteOutcome::unknown ? WriteOutcome::unknown : WriteOutcome::refused;
            });
        const SettledWrite settled = co_await std::move(settling);
        // Read again rather than reusing `lost`: another receipt of the same order may have
        // changed the entry during the wait, and writing the old copy back would drop that change.
        QHash<QString, bool> lostNow = m_lostVatpsReceipts.value(order.id);
        if (settled.outcome == WriteOutcome::unknown)
            lostNow.insert(key, issuedBefore);
        else
            lostNow.remove(key);
        if (lostNow.isEmpty())
            m_lostVatpsReceipts.remove(order.id);
        else
            m_lostVatpsReceipts.insert(order.id, lostNow);
        if (settled.outcome == WriteOutcome::unknown) {
            showToast(false, writeOutcomeNotKnownText());
            co_return VatpsIssue{.outcome = VatpsIssue::Outcome::unknown};
        }
        // The lookup has already put the freshly read order in the list, so no refresh follows.
        // The listed receipt is wrapped under "vatps"; when only the order's mark told, the issue
        // carries no receipt.
        if (settled.foundDone) {
            markVatpsIssued(order.id);
            showToast(true, writeFoundDoneText());
            VatpsIssue issue{.outcome = VatpsIssue::Outcome::issued};
            if (*listed)
                issue.receipt = Json{{"vatps", **listed}};
            co_return issue;
        }
        if (const std::optional<QString> refusal = vatpsRefusalText(settled.reply)) {
            logWarning(QStringLiteral("[Appointments] e-receipt of order ") + order.id + QStringLiteral(" not registered: ") + *refusal);
            showToast(false, *refusal);
            co_return VatpsIssue{};
        }
        showToast(true, QStringLiteral("И-баримт амжилттай илгээлээ"));
        // The refresh comes before the mark: the order it brings may not show the receipt yet, and
        // would overwrite a mark set earlier.
        auto refreshing = refreshAppointmentById(order.id);
        co_await std::move(refreshing);
        markVatpsIssued(order.id);
        co_return VatpsIssue{.outcome = VatpsIssue::Outcome::issued, .receipt = settled.reply.ret};
    } catch (...) {
        showToast(false, shownFailure(QStringLiteral("[Appointments] e-receipt of order ") + order.id + QStringLiteral(" failed"), failed));
    }
    co_return VatpsIssue{};
}

// Answers whether the receipt `key` is registered: true, false, or nothing when the order can't be
// read or its data doesn't decide. A matching receipt is also handed back through `listed`.
QCoro::Task<std::optional<bool>> AppointmentListNotifier::vatpsRegistered(AppointmentRecord order, QString key, bool issuedBefore,
                                                                         std::shared_ptr<std::optional<Json>> listed)
{
    const auto self = shared_from_this();
    auto reading = fetchOrder(order.id, order.orderNo);
    const std::optional<AppointmentRecord> held = co_await std::move(reading);
    if (!held)
        co_return std::nullopt;
    // The order was just read from the back-office, so it no longer counts as stale and its fresh
    // copy replaces the listed one, whatever the answer below turns out to be.
    m_staleOrderIds.remove(order.id);
    replaceAppointment(*held);
    // The receipts the back-office lists say which one is registered; without a list, the
    // order's mark tells only for the first receipt of the order.
    for (const Json& receipt : held->ebarimtReceipts)
        if (vatpsListedReceiptKey(receipt) == key)
            *listed = receipt;
    if (*listed)
        co_return true;
    // Two cases prove absence: a list without this key, or no list and no mark. An order listing
    // only "1/" is therefore a clear no for "3/1234567".
    if (!held->ebarimtReceipts.empty() || !held->ebarimtSuccess) {
        logInfo(QStringLiteral("[Appointments] e-receipt of order ") + order.id + QStringLiteral(" is not registered"));
        co_return false;
    }
    // Here the order is marked but lists no receipts. If it was unmarked before the first attempt,
    // the mark is put down to this receipt; if it was marked already, an earlier receipt may
    // account for it and the answer stays open.
    if (!issuedBefore)
        co_return true;
    co_return std::nullopt;
}

void AppointmentListNotifier::markVatpsIssued(const QString& orderId)
{
    // The receipt is issued whatever the refresh brought: the list never offers a second one
    // for the order.
    if (std::optional<AppointmentRecord> listed = findAppointment(state(), orderId); listed && !listed->ebarimtSuccess) {
        // `listed` is a copy, so the change reaches the list only through replaceAppointment. An
        // order that is not in the list is left alone.
        listed->ebarimtSuccess = true;
        replaceAppointment(*listed);
    }
}

// Replaces the order's whole list of unsent receipts rather than adding to it; an empty list drops
// the entry, so an order with a key here has at least one receipt waiting.
void AppointmentListNotifier::keepUnsentVatpsReceipts(const QString& orderId, QList<UnsentVatpsReceipt> receipts)
{
    if (receipts.isEmpty())
        m_unsentVatpsReceipts.remove(orderId);
    else
        m_unsentVatpsReceipts.insert(orderId, std::move(receipts));
}

} // namespace zarv
