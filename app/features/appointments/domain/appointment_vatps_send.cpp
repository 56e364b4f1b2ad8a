// The e-receipt action of AppointmentListNotifier: the payload is built from the order as
// the caller passed it, and only the order id and the totals go to the log (the order holds
// customers' names and phones).
#include "features/appointments/domain/appointment_list_notifier.h"

#include "backend/network/api_service.h"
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

} // namespace

QCoro::Task<std::optional<Json>> AppointmentListNotifier::sendVatps(AppointmentRecord order, VatpsReceiptRequest request)
{
    const auto self = shared_from_this();
    const QString failed = QStringLiteral("И-баримт илгээхэд алдаа гарлаа");
    try {
        const std::optional<Json> payload = buildVatpsPayload(order, request, VatpsTerminal::current());
        if (!payload) {
            showToast(false, QStringLiteral("И-баримт илгээх дүн 0 байна"));
            co_return std::nullopt;
        }
        logInfo(QStringLiteral("[Appointments] e-receipt of order ") + order.id + QStringLiteral(": ") + totalsForLog(*payload));
        const auto api = getIt.find<ApiService>();
        if (!api)
            throw std::runtime_error("no backend service");
        auto sending = api->odooVatpsSend(*payload);
        const GenericResponse reply = co_await std::move(sending);
        if (const std::optional<QString> refusal = vatpsRefusalText(reply)) {
            logWarning(QStringLiteral("[Appointments] e-receipt of order ") + order.id + QStringLiteral(" refused: ") + *refusal);
            showToast(false, *refusal);
            co_return std::nullopt;
        }
        showToast(true, QStringLiteral("И-баримт амжилттай илгээлээ"));
        auto refreshing = refreshAppointmentById(order.id);
        co_await std::move(refreshing);
        // The receipt is issued whatever the refresh brought: the list never offers a second
        // one for the order.
        if (std::optional<AppointmentRecord> listed = findAppointment(state(), order.id); listed && !listed->ebarimtSuccess) {
            listed->ebarimtSuccess = true;
            replaceAppointment(*listed);
        }
        co_return reply.ret;
    } catch (...) {
        showToast(false, shownFailure(QStringLiteral("[Appointments] e-receipt of order ") + order.id + QStringLiteral(" failed"), failed));
    }
    co_return std::nullopt;
}

void AppointmentListNotifier::keepUnsentVatpsReceipts(const QString& orderId, QList<UnsentVatpsReceipt> receipts)
{
    if (receipts.isEmpty())
        m_unsentVatpsReceipts.remove(orderId);
    else
        m_unsentVatpsReceipts.insert(orderId, std::move(receipts));
}

} // namespace zarv
