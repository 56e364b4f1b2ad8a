// The e-receipt action of AppointmentListNotifier: the payload is built from the order as
// the caller passed it, and only the order id and the totals go to the log (the order holds
// customers' names and phones).
#include "features/appointments/domain/appointment_list_notifier.h"

#include "backend/network/api_service.h"
#include "backend/network/backoffice_writes.h"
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
    return QString::number(billType) + QLatin1Char('/') + (billType == 3 ? customerNo.trimmed() : QString());
}

} // namespace

QString vatpsReceiptKey(const VatpsReceiptRequest& request)
{
    const bool person = request.customer == VatpsCustomer::person;
    return receiptKey(person ? 1 : 3, request.vatpsCustomerNo);
}

QString vatpsListedReceiptKey(const Json& receipt)
{
    const Json type = receipt.value("bill_type", Json());
    const Json number = receipt.value("customer_no", Json(""));
    return receiptKey(type.is_number() ? type.get<int>() : 0, number.is_string() ? QString::fromStdString(number.get<std::string>()) : QString());
}

QCoro::Task<std::optional<Json>> AppointmentListNotifier::sendVatps(AppointmentRecord order, VatpsReceiptRequest request)
{
    const auto self = shared_from_this();
    auto issuing = issueVatps(std::move(order), std::move(request));
    const VatpsIssue issue = co_await std::move(issuing);
    co_return issue.outcome == VatpsIssue::Outcome::issued ? issue.receipt : std::nullopt;
}

QCoro::Task<VatpsIssue> AppointmentListNotifier::issueVatps(AppointmentRecord order, VatpsReceiptRequest request)
{
    const auto self = shared_from_this();
    const QString failed = QStringLiteral("И-баримт илгээхэд алдаа гарлаа");
    const QString key = vatpsReceiptKey(request);
    try {
        const std::optional<Json> payload = buildVatpsPayload(order, request, VatpsTerminal::current());
        if (!payload) {
            showToast(false, QStringLiteral("И-баримт илгээх дүн 0 байна"));
            co_return VatpsIssue{};
        }
        // A receipt whose registration had no answer is looked up before it is sent again.
        if (const auto lost = m_lostVatpsReceipts.value(order.id); lost.contains(key)) {
            auto settling = settleLostVatps(order, key, lost.value(key));
            const VatpsIssue looked = co_await std::move(settling);
            if (looked.outcome != VatpsIssue::Outcome::refused)
                co_return looked;
        }
        logInfo(QStringLiteral("[Appointments] e-receipt of order ") + order.id + QStringLiteral(": ") + totalsForLog(*payload));
        const auto api = getIt.find<ApiService>();
        if (!api)
            throw std::runtime_error("no backend service");
        auto sending = api->odooVatpsSend(*payload);
        const GenericResponse reply = co_await std::move(sending);
        if (const std::optional<QString> refusal = vatpsRefusalText(reply)) {
            if (erpWriteOutcome(reply) == WriteOutcome::unknown) {
                logWarning(QStringLiteral("[Appointments] e-receipt of order ") + order.id + QStringLiteral(": no answer (") + *refusal
                           + QStringLiteral("); looked up"));
                auto settling = settleLostVatps(order, key, order.ebarimtSuccess);
                const VatpsIssue looked = co_await std::move(settling);
                if (looked.outcome == VatpsIssue::Outcome::refused)
                    showToast(false, *refusal); // not registered: offered again
                co_return looked;
            }
            logWarning(QStringLiteral("[Appointments] e-receipt of order ") + order.id + QStringLiteral(" refused: ") + *refusal);
            showToast(false, *refusal);
            co_return VatpsIssue{};
        }
        showToast(true, QStringLiteral("И-баримт амжилттай илгээлээ"));
        auto refreshing = refreshAppointmentById(order.id);
        co_await std::move(refreshing);
        markVatpsIssued(order.id);
        co_return VatpsIssue{.outcome = VatpsIssue::Outcome::issued, .receipt = reply.ret};
    } catch (...) {
        showToast(false, shownFailure(QStringLiteral("[Appointments] e-receipt of order ") + order.id + QStringLiteral(" failed"), failed));
    }
    co_return VatpsIssue{};
}

QCoro::Task<VatpsIssue> AppointmentListNotifier::settleLostVatps(AppointmentRecord order, QString key, bool issuedBefore)
{
    const auto self = shared_from_this();
    auto reading = fetchOrder(order.id, order.orderNo);
    const std::optional<AppointmentRecord> held = co_await std::move(reading);
    const auto keepLost = [&] {
        QHash<QString, bool> lost = m_lostVatpsReceipts.value(order.id);
        lost.insert(key, issuedBefore);
        m_lostVatpsReceipts.insert(order.id, lost);
    };
    const auto forgetLost = [&] {
        QHash<QString, bool> lost = m_lostVatpsReceipts.value(order.id);
        lost.remove(key);
        if (lost.isEmpty())
            m_lostVatpsReceipts.remove(order.id);
        else
            m_lostVatpsReceipts.insert(order.id, lost);
    };
    if (!held) {
        keepLost();
        showToast(false, writeOutcomeNotKnownText());
        co_return VatpsIssue{.outcome = VatpsIssue::Outcome::unknown};
    }
    m_staleOrderIds.remove(order.id);
    replaceAppointment(*held);
    // The receipts the back-office lists say which one is registered; without a list, the
    // order's mark tells only for the first receipt of the order.
    std::optional<Json> listed;
    for (const Json& receipt : held->ebarimtReceipts)
        if (vatpsListedReceiptKey(receipt) == key)
            listed = receipt;
    VatpsIssue issue;
    if (listed)
        issue = {.outcome = VatpsIssue::Outcome::issued, .receipt = Json{{"vatps", *listed}}};
    else if (!held->ebarimtReceipts.empty() || !held->ebarimtSuccess)
        issue = {.outcome = VatpsIssue::Outcome::refused};
    else if (!issuedBefore)
        issue = {.outcome = VatpsIssue::Outcome::issued};
    else
        issue = {.outcome = VatpsIssue::Outcome::unknown};
    switch (issue.outcome) {
    case VatpsIssue::Outcome::issued:
        forgetLost();
        markVatpsIssued(order.id);
        showToast(true, writeFoundDoneText());
        break;
    case VatpsIssue::Outcome::refused:
        forgetLost();
        logInfo(QStringLiteral("[Appointments] e-receipt of order ") + order.id + QStringLiteral(" is not registered"));
        break;
    case VatpsIssue::Outcome::unknown:
        keepLost();
        showToast(false, writeOutcomeNotKnownText());
        break;
    }
    co_return issue;
}

void AppointmentListNotifier::markVatpsIssued(const QString& orderId)
{
    // The receipt is issued whatever the refresh brought: the list never offers a second one
    // for the order.
    if (std::optional<AppointmentRecord> listed = findAppointment(state(), orderId); listed && !listed->ebarimtSuccess) {
        listed->ebarimtSuccess = true;
        replaceAppointment(*listed);
    }
}

void AppointmentListNotifier::keepUnsentVatpsReceipts(const QString& orderId, QList<UnsentVatpsReceipt> receipts)
{
    if (receipts.isEmpty())
        m_unsentVatpsReceipts.remove(orderId);
    else
        m_unsentVatpsReceipts.insert(orderId, std::move(receipts));
}

} // namespace zarv
