/*
 * Turns appointment actions into back-office sale-order requests and their replies into result
 * records. A call takes the stored branch code where the request needs it, awaits the API, unwraps
 * the payload and judges success from payload and transport together. Refusals become a text for
 * the user, while a reply that never usably arrived is flagged apart, because the write may still
 * have happened. Discounts go further: one without a known outcome is remembered per order and
 * looked up in the order's lines before another is sent. Upserts that change an existing order
 * resend its lines from the caller's record.
 */
#include "features/appointments/data/appointment_repository.h"

#include "features/appointments/data/sale_order_json.h"
#include "backend/network/api_erp_requests.h"
#include "backend/network/api_service.h"
#include "backend/network/backoffice_writes.h"
#include "backend/network/read_back_write.h"
#include "backend/settings/settings_keys.h"
#include "backend/storage/storage_service.h"
#include "features/appointments/data/sale_order_mapping.h"
#include "features/appointments/domain/amount_checks.h"
#include "features/appointments/domain/sale_order_helpers.h"
#include "foundation/log/log_service.h"
#include "foundation/responses/generic_response.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/store/hive_manager.h"

#include <QHash>

#include <cmath>

namespace zarv {

namespace {

/// The request went out and no usable answer came: the back-office may have acted.
bool replyLost(const GenericResponse& response)
{
    return writeOutcome(response) == WriteOutcome::unknown;
}

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

using SaleOrderJson::member;

/// The value's text, trimmed, when it is neither empty nor "null".
std::optional<QString> usableText(const Json* value)
{
    const std::optional<QString> text = Msg::asString(value);
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String("null"))
        return std::nullopt;
    return trimmed;
}

/// The refusal text of a cancel-like reply: "error_message_mn", else the text of its
/// "error" code from `table`, else `fallback` for an unknown code; none without either.
std::optional<QString> tableErrorMessage(const Json& payload, const QHash<QString, QString>& table, const QString& fallback)
{
    // A server-written Mongolian text wins over the table. The code is looked up exactly as
    // received, so a code with stray blanks gets `fallback`. Having neither key is kept distinct
    // from an unknown code: the caller then gets no message at all.
    if (const std::optional<QString> mn = Msg::asString(member(payload, "error_message_mn")); mn && !mn->trimmed().isEmpty())
        return mn->trimmed();
    const std::optional<QString> code = Msg::asString(member(payload, "error"));
    if (!code || code->isEmpty())
        return std::nullopt;
    return table.value(*code, fallback);
}

std::optional<QString> notBlank(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text->trimmed();
}

} // namespace

AppointmentRepositoryImpl::AppointmentRepositoryImpl(std::shared_ptr<ApiService> api, std::shared_ptr<StorageService> storage)
    : m_api(getIt.require(std::move(api))), m_storage(getIt.require(std::move(storage)))
{}

std::optional<QString> storedAppointmentBranchCode(const StorageService* storage)
{
    if (!storage)
        return std::nullopt;
    const std::optional<Value> value = HiveManager::getKeyValue(storage->configBox(), BoxKey(SettingsKey::brcCode));
    if (!value || value->isNull())
        return std::nullopt;
    return value->toText();
}

// Reads the config box on each call instead of keeping a copy, so a changed branch code takes
// effect with the next request. Without a stored value the request goes out with no branch code.
std::optional<QString> AppointmentRepositoryImpl::branchCode() const
{
    return storedAppointmentBranchCode(m_storage.get());
}

// Three signals in falling order of weight: a "status_code" of "ng" refuses whatever else is said,
// then a boolean "success" decides, then the transport's own flag. So {"success": true,
// "status_code": "ng"} is a failure, while {"success": false} fails even when response.success is
// true. A "success" of another type is passed over.
bool AppointmentRepositoryImpl::isPayloadSuccess(const GenericResponse& response, const Json& payload)
{
    if (const Json* code = member(payload, "status_code"); code && *code == "ng")
        return false;
    if (const Json* success = member(payload, "success"); success && success->is_boolean())
        return success->get<bool>();
    return response.success;
}

// The key is the outer loop and the place the inner one: payload, its nested "ret", then
// response.ret. A Mongolian text found in the last place therefore still beats an "error" code in
// the first. The "error" value is returned as it stands, without translation, so callers that want
// a readable text for known codes use the table functions below.
std::optional<QString> AppointmentRepositoryImpl::errorMessage(const GenericResponse& response, const Json& payload)
{
    for (const char* key : {"error_message_mn", "error"}) {
        if (const std::optional<QString> text = usableText(member(payload, key)))
            return text;
        if (const Json* nested = member(payload, "ret"); nested && nested->is_object())
            if (const std::optional<QString> text = usableText(member(*nested, key)))
                return text;
        if (const std::optional<QString> text = usableText(member(response.ret, key)))
            return text;
    }
    return std::nullopt;
}

// Unlike the cancel messages this one returns a text in every case: the server's Mongolian text,
// the text of a known code, or the general list error. An unknown code such as "abc" is kept
// visible as the general text followed by " (abc)".
QString AppointmentRepositoryImpl::listErrorMessage(const Json& payload)
{
    if (const std::optional<QString> mn = Msg::asString(member(payload, "error_message_mn")); mn && !mn->trimmed().isEmpty())
        return mn->trimmed();
    const QString code = Msg::asString(member(payload, "error")).value_or(QString()).trimmed();
    if (code.isEmpty())
        return listErrorText();
    static const QHash<QString, QString> known{
        {QStringLiteral("invalid_remaining_balance_filter"), QStringLiteral("Төлбөрийн шүүлтүүрийн утга буруу байна.")},
        {QStringLiteral("qir_service_appointment_at_unavailable"),
         QStringLiteral("Odoo дээр цаг захиалгын талбар (qir_service_appointment_at) байхгүй байна. Системийн администраторт мэдэгдэнэ үү.")},
    };
    return known.value(code, listErrorText() + QStringLiteral(" (") + code + QLatin1Char(')'));
}

// Serves the replies of both cancelOrder and refundSubmit, so the table mixes cancel and refund
// codes. A new code of either request belongs here; until it is added the user sees the general
// cancel text.
std::optional<QString> AppointmentRepositoryImpl::cancelErrorMessage(const Json& payload)
{
    static const QHash<QString, QString> table{
        {QStringLiteral("order_not_found"), QStringLiteral("Захиалга олдсонгүй")},
        {QStringLiteral("order_done_not_cancellable"), QStringLiteral("Дууссан захиалгыг цуцлах боломжгүй")},
        {QStringLiteral("cancel_blocked_payments"), QStringLiteral("Төлбөр төлөгдсөн тул цуцлах боломжгүй")},
        {QStringLiteral("cancel_blocked_appointment_completed"), QStringLiteral("Үйлчилгээ дууссан тул цуцлах боломжгүй")},
        {QStringLiteral("refund_blocked_appointment_completed"), QStringLiteral("Үйлчилгээ дууссан тул буцаалтыг нягтлан хийнэ")},
        {QStringLiteral("order_company_mismatch"), QStringLiteral("Компанийн мэдээлэл таарахгүй байна")},
    };
    return tableErrorMessage(payload, table, QStringLiteral("Захиалга цуцлахад алдаа гарлаа"));
}

std::optional<QString> AppointmentRepositoryImpl::cancelInvoiceErrorMessage(const Json& payload)
{
    static const QHash<QString, QString> table{
        {QStringLiteral("invoice_not_found"), QStringLiteral("Нэхэмжлэх олдсонгүй")},
        {QStringLiteral("invoice_company_mismatch"), QStringLiteral("Компанийн мэдээлэл таарахгүй байна")},
        {QStringLiteral("invoice_not_customer_invoice"), QStringLiteral("Энэ нэхэмжлэх биш байна")},
        {QStringLiteral("invoice_has_payment"), QStringLiteral("Төлбөр бүртгэгдсэн тул цуцлах боломжгүй")},
        {QStringLiteral("final_invoice_not_cancellable"), QStringLiteral("Эцсийн (орлогын) нэхэмжлэлийг цуцлах боломжгүй")},
        {QStringLiteral("invoice_not_posted"), QStringLiteral("Нэхэмжлэх батлагдаагүй байна")},
        {QStringLiteral("posted_invoice_cannot_reset"), QStringLiteral("Нэхэмжлэхийг буцаах боломжгүй байна")},
    };
    return tableErrorMessage(payload, table, QStringLiteral("Нэхэмжлэх цуцлахад алдаа гарлаа"));
}

// Loads one page. The checks run from the outside in: transport, refusal in the payload, empty
// payload, form of the counters, then the orders one by one. Each failure ends the load with an
// exception value, so a returned page never holds a part of the orders that could be mapped before
// a bad one.
QCoro::Task<Result<AppointmentPageResult, AppointmentListLoadException>> AppointmentRepositoryImpl::getAppointments(AppointmentPageQuery query)
{
    SaleOrderListQuery request{.brc = branchCode(),
                               .companyId = query.companyId,
                               .dateFrom = query.dateFrom,
                               .dateTo = query.dateTo,
                               .limit = query.pageSize,
                               .offset = query.offset,
                               .remainingBalance = query.remainingBalance,
                               .search = query.search.value_or(QString())};
    // Adds the two closed states to the request; getAppointmentById relies on this to find orders
    // that are done or cancelled.
    if (query.everyState)
        request.states << QStringLiteral("done") << QStringLiteral("cancel");
    auto call1 = m_api->saleOrderList(std::move(request));
    const GenericResponse response = co_await std::move(call1);
    if (!response.success) {
        // The 60 seconds are constants in both the text and `waited`; nothing is measured here, so
        // the two have to be changed together.
        if (response.msg && response.msg->code == QStringLiteral("timeout"))
            co_return failure(AppointmentListLoadException{.message = QStringLiteral("Сервер 60 секундэд хариу өгсөнгүй (timeout)."),
                                                           .isTimeout = true,
                                                           .waited = 60s});
        const QString body = response.msg ? response.msg->body.value_or(QString()).trimmed() : QString();
        co_return failure(AppointmentListLoadException{.message = body.isEmpty() ? listErrorText() : body});
    }
    const Json payload = extractPricingPayload(response);
    // Only a literal false refuses. An absent or null "success", or a 0, lets the reading go on,
    // and the later checks decide.
    if (const Json* success = member(payload, "success"); success && *success == false)
        co_return failure(AppointmentListLoadException{.message = listErrorMessage(payload)});
    // A payload without content is reported as an error, so that it can't pass for a day without
    // appointments.
    if (payload.empty())
        co_return failure(AppointmentListLoadException{.message = listErrorText()});

    const Json* total = member(payload, "total");
    const Json* limit = member(payload, "limit");
    // Absent and null counters are accepted and replaced by defaults below. A counter in another
    // form, such as the text "25", fails the load, since paging on a guessed number would skip or
    // repeat orders.
    if ((total && !total->is_null() && !total->is_number()) || (limit && !limit->is_null() && !limit->is_number())) {
        logError(QStringLiteral("[Appointments] the order list names its total or limit in another form"));
        co_return failure(AppointmentListLoadException{.message = listErrorText()});
    }
    // The total is read as a double and cut to a whole number. The limit starts as the requested
    // page size and gives way only to a positive number: with a page size of 30, a reply limit of
    // 50 gives 50, while 0 or -1 leaves 30.
    AppointmentPageResult page{.total = total && total->is_number() ? qint64(total->get<double>()) : 0, .limit = query.pageSize};
    if (limit && limit->is_number() && limit->get<double>() > 0)
        page.limit = qint64(limit->get<double>());
    const Json* orders = member(payload, "orders");
    // Without an order array the total is set to 0 even if the reply named another one, so the
    // total agrees with the empty page.
    if (!orders || !orders->is_array())
        co_return AppointmentPageResult{.total = 0, .limit = page.limit};
    for (const Json& order : *orders) {
        if (!order.is_object())
            continue;
        std::optional<AppointmentRecord> record = SaleOrderMapping::mapSaleOrder(order);
        // One order that can't be mapped fails the whole page instead of being left out silently.
        // Entries that are not objects at all are skipped above.
        if (!record) {
            logError(QStringLiteral("[Appointments] an order of the list has an invoice, line or picking that is not an object"));
            co_return failure(AppointmentListLoadException{.message = listErrorText()});
        }
        page.appointments.append(std::move(*record));
    }
    co_return page;
}

// Looks for the order by its number first, then on the first page of the unfiltered list. An empty
// optional means that the page was read and the order was not on it, which is no proof that it
// doesn't exist; a failure means that the list could not be read. Arguments come by value because
// the coroutine uses them after its suspensions.
QCoro::Task<Result<std::optional<AppointmentRecord>, AppointmentListLoadException>>
AppointmentRepositoryImpl::getAppointmentById(QString orderId, std::optional<QString> orderNo, qint64 companyId, qint64 pageSize)
{
    // The reference is to the coroutine's own copy of orderId, which lives in its frame across
    // both awaits. Ids are compared exactly, because a search by number may return other orders as
    // well.
    const auto pick = [&orderId](const AppointmentPageResult& page) -> std::optional<AppointmentRecord> {
        for (const AppointmentRecord& record : page.appointments)
            if (record.id == orderId)
                return record;
        return std::nullopt;
    };
    // A lone "-" counts as no number; searching for it would waste a request.
    if (const std::optional<QString> number = notBlank(orderNo); number && *number != QLatin1String("-")) {
        auto call2 = getAppointments({.companyId = companyId, .pageSize = pageSize, .search = *number, .everyState = true});
        const auto searched = co_await std::move(call2);
        // A failed search is not reported. It falls through to the unfiltered page just like a
        // search without a match, and only that second read can return a failure.
        if (searched)
            if (std::optional<AppointmentRecord> found = pick(searched.value()))
                co_return found;
    }
    auto call3 = getAppointments({.companyId = companyId, .pageSize = pageSize, .everyState = true});
    const auto firstPage = co_await std::move(call3);
    if (!firstPage)
        co_return failure(firstPage.error());
    co_return pick(firstPage.value());
}

// Common ending of the writes that need no code table: awaits the request and folds its reply into
// one result. When outcomeUnknown is set, the back-office may have carried out the write, so the
// caller should not treat the result as a plain refusal. The message can be absent, and the caller
// then has to supply one.
QCoro::Task<CancelOrderResult> AppointmentRepositoryImpl::singleOrder(QCoro::Task<GenericResponse> request)
{
    const GenericResponse response = co_await std::move(request);
    const Json payload = extractPricingPayload(response);
    if (isPayloadSuccess(response, payload))
        co_return CancelOrderResult{.ok = true};
    co_return CancelOrderResult{.ok = false, .message = errorMessage(response, payload), .outcomeUnknown = replyLost(response)};
}

// The upsert goes out without a saleOrderId, unlike the upserts below that name the order they
// change. The lines are sent as the caller built them, without the filter of
// appointmentOrderLinesToUpsertPayload.
QCoro::Task<CancelOrderResult> AppointmentRepositoryImpl::createOrder(NewAppointmentOrder order)
{
    auto call4 = singleOrder(m_api->saleOrderUpsert({.appointmentStatus = QStringLiteral("scheduled"),
                                                           .brc = branchCode(),
                                                           .companyId = order.companyId,
                                                           .orderLines = order.orderLines,
                                                           .partnerId = order.partnerId,
                                                           .appointmentAt = order.appointmentAt,
                                                           .giftCardNumber = order.giftCardCode,
                                                           .tezoAppointmentId = order.tezoAppointmentId,
                                                           .partnerInvoiceId = order.partnerInvoiceId,
                                                           .partnerShippingId = order.partnerShippingId,
                                                           .shippingChoice = order.shippingChoice}));
    co_return co_await std::move(call4);
}

// Sends the existing lines together with the new one, which goes last and unfiltered. The existing
// lines are those of `record` as the caller holds it, so a stale record sends stale quantities and
// prices.
QCoro::Task<AppendOrderLineResult> AppointmentRepositoryImpl::appendOrderLine(AppointmentRecord record, qint64 companyId, Json line,
                                                                              qint64 partnerId, qint64 orderId)
{
    Json lines = appointmentOrderLinesToUpsertPayload(record.orderLines);
    lines.push_back(std::move(line));
    auto call5 = singleOrder(m_api->saleOrderUpsert(
        {.brc = branchCode(), .companyId = companyId, .orderLines = std::move(lines), .partnerId = partnerId, .saleOrderId = orderId}));
    const CancelOrderResult result = co_await std::move(call5);
    if (result.ok)
        co_return AppendOrderLineResult{.ok = true};
    co_return AppendOrderLineResult{.ok = false, .message = result.message.value_or(QStringLiteral("Мөр хадгалахад алдаа гарлаа"))};
}

// Only the invoice partner is new: paymentCustomerId goes out as partnerInvoiceId, while partnerId
// stays the order's customer. The lines are resent from `record`, so it should be freshly read
// here too.
QCoro::Task<CancelOrderResult> AppointmentRepositoryImpl::updatePaymentCustomer(AppointmentRecord record, qint64 companyId,
                                                                                qint64 partnerId, qint64 paymentCustomerId,
                                                                                qint64 orderId)
{
    auto call6 = singleOrder(m_api->saleOrderUpsert({.brc = branchCode(),
                                                           .companyId = companyId,
                                                           .orderLines = appointmentOrderLinesToUpsertPayload(record.orderLines),
                                                           .partnerId = partnerId,
                                                           .partnerInvoiceId = paymentCustomerId,
                                                           .saleOrderId = orderId}));
    co_return co_await std::move(call6);
}

// Up to two writes in a row: an order in state "draft" or "sent" is confirmed first, and the
// invoice is requested only after that succeeded. Nothing is rolled back: if the invoice is
// refused, the order stays confirmed and the caller's rawState is out of date. Calling again with
// the old state sends the confirmation again.
QCoro::Task<AppointmentInvoiceCreationResult> AppointmentRepositoryImpl::createInvoiceForOrder(std::optional<QString> method,
                                                                                               qint64 companyId,
                                                                                               std::optional<double> fixedAmount,
                                                                                               std::optional<double> percentage,
                                                                                               qint64 orderId, QString rawState)
{
    if (rawState == QLatin1String("draft") || rawState == QLatin1String("sent")) {
        auto call7 = m_api->saleOrderConfirm(companyId, orderId);
        const GenericResponse confirmed = co_await std::move(call7);
        const Json payload = extractPricingPayload(confirmed);
        // Stops before the invoice request. confirmOutcomeUnknown refers to this step alone and
        // tells the caller that the order may be confirmed although no usable reply came.
        if (!isPayloadSuccess(confirmed, payload))
            co_return AppointmentInvoiceCreationResult{
                .message = errorMessage(confirmed, payload).value_or(QStringLiteral("Захиалгыг баталгаажуулахад алдаа гарлаа")),
                .confirmOutcomeUnknown = replyLost(confirmed)};
    }
    auto call8 = m_api->saleOrderCreateInvoice({.advancePaymentMethod = method,
                                                                            .brc = branchCode(),
                                                                            .companyId = companyId,
                                                                            .fixedAmount = fixedAmount,
                                                                            .amount = percentage,
                                                                            .orderId = orderId});
    const GenericResponse response = co_await std::move(call8);
    const Json payload = extractPricingPayload(response);
    if (!isPayloadSuccess(response, payload))
        co_return AppointmentInvoiceCreationResult{.message = errorMessage(response, payload).value_or(QStringLiteral("Нэхэмжлэл үүсгэхэд алдаа гарлаа"))};
    AppointmentInvoiceCreationResult result{.ok = true};
    // Ids that don't read as a positive number are dropped. A reply can therefore be ok with an
    // empty id list, and `created` is what tells the two cases apart.
    if (const Json* ids = member(payload, "invoice_ids"); ids && ids->is_array())
        for (const Json& id : *ids)
            if (const qint64 value = SaleOrderMapping::intValue(&id); value > 0)
                result.invoiceIds.append(value);
    result.created = !result.invoiceIds.isEmpty();
    co_return result;
}

// Doesn't go through singleOrder, because that would show the raw "error" code; here the code is
// translated by the invoice table.
QCoro::Task<CancelOrderResult> AppointmentRepositoryImpl::cancelInvoiceById(qint64 companyId, qint64 invoiceId)
{
    auto call9 = m_api->saleOrderInvoiceCancel(companyId, invoiceId);
    const GenericResponse response = co_await std::move(call9);
    const Json payload = extractPricingPayload(response);
    if (isPayloadSuccess(response, payload))
        co_return CancelOrderResult{.ok = true};
    co_return CancelOrderResult{.ok = false, .message = cancelInvoiceErrorMessage(payload), .outcomeUnknown = replyLost(response)};
}

QCoro::Task<CancelOrderResult> AppointmentRepositoryImpl::validateDeliveryPicking(qint64 companyId, qint64 pickingId, qint64 orderId)
{
    auto call10 = singleOrder(m_api->saleOrderPickingValidate(branchCode(), companyId, pickingId, orderId));
    co_return co_await std::move(call10);
}

QCoro::Task<CancelOrderResult> AppointmentRepositoryImpl::updateAppointmentDate(QString appointmentAt, qint64 companyId,
                                                                                qint64 partnerId, qint64 orderId)
{
    auto call11 = singleOrder(m_api->saleOrderUpdateAppointmentDate(appointmentAt, branchCode(), companyId, partnerId, orderId));
    co_return co_await std::move(call11);
}

QCoro::Task<CancelOrderResult> AppointmentRepositoryImpl::updateAppointmentStatus(QString status, qint64 companyId, qint64 partnerId,
                                                                                  qint64 orderId)
{
    auto call12 = singleOrder(m_api->saleOrderUpdateAppointmentStatus(status, branchCode(), companyId, partnerId, orderId));
    co_return co_await std::move(call12);
}

// Same path as cancelInvoiceById but with the order table. A lost reply may hold neither error
// key, so the message can be absent while outcomeUnknown is set.
QCoro::Task<CancelOrderResult> AppointmentRepositoryImpl::cancelOrder(qint64 companyId, qint64 orderId)
{
    auto call13 = m_api->saleOrderCancel(companyId, orderId);
    const GenericResponse response = co_await std::move(call13);
    const Json payload = extractPricingPayload(response);
    if (isPayloadSuccess(response, payload))
        co_return CancelOrderResult{.ok = true};
    co_return CancelOrderResult{.ok = false, .message = cancelErrorMessage(payload), .outcomeUnknown = replyLost(response)};
}

// Returns nothing for any refusal or lost reply, without a reason. Fields missing from a
// successful reply don't fail the preview but take the defaults below.
QCoro::Task<std::optional<RefundPreview>> AppointmentRepositoryImpl::refundPreview(qint64 companyId, qint64 orderId)
{
    auto call14 = m_api->saleOrderRefundPreview(companyId, orderId);
    const GenericResponse response = co_await std::move(call14);
    const Json payload = extractPricingPayload(response);
    if (!isPayloadSuccess(response, payload))
        co_return std::nullopt;
    RefundPreview preview;
    // Adds up the totals of the posted invoices, passing over entries that are not objects: 100000
    // and 50000 give 150000.
    if (const Json* posted = member(payload, "posted_invoices"); posted && posted->is_array())
        for (const Json& invoice : *posted)
            if (invoice.is_object())
                preview.postedInvoicesTotal += SaleOrderMapping::finiteValue(member(invoice, "amount_total"));
    const double ratio = SaleOrderMapping::finiteValue(member(payload, "refund_line_ratio"));
    // A ratio of zero or less would wipe out or reverse the refund lines, so it becomes 1.0, the
    // full amount; 0.8 stays 0.8.
    preview.refundLineRatio = ratio > 0 ? ratio : 1.0;
    const Json* applies = member(payload, "penalty_applies");
    // Only a literal true applies the penalty; absent, null, 1 or "true" leave it off.
    preview.penaltyApplies = applies && *applies == true;
    preview.penaltyPercent = SaleOrderMapping::finiteValue(member(payload, "penalty_percent"));
    co_return preview;
}

// An absent reason or remark is sent as an empty text. Refusals go through the cancel table, which
// also holds the refund code.
QCoro::Task<CancelOrderResult> AppointmentRepositoryImpl::refundSubmit(qint64 companyId, std::optional<QString> reason,
                                                                       std::optional<QString> remark, qint64 orderId)
{
    auto call15 = m_api->saleOrderRefundSubmit(companyId, reason.value_or(QString()),
                                                                          remark.value_or(QString()), orderId);
    const GenericResponse response = co_await std::move(call15);
    const Json payload = extractPricingPayload(response);
    if (isPayloadSuccess(response, payload))
        co_return CancelOrderResult{.ok = true};
    co_return CancelOrderResult{.ok = false, .message = cancelErrorMessage(payload), .outcomeUnknown = replyLost(response)};
}

// Takes the branch from the caller instead of the stored setting, and reads the raw body because
// the verdict sits under "result". After a successful transport only a literal false there counts
// as a failure.
QCoro::Task<bool> AppointmentRepositoryImpl::fetchBankStatement(QString brc, qint64 companyId)
{
    auto call16 = m_api->bankStatementFetch(brc, companyId);
    const GenericResponse response = co_await std::move(call16);
    if (!response.success)
        co_return false;
    // The last argument turns exceptions off: a body that is not JSON gives a discarded value
    // instead of throwing out of the coroutine.
    const Json body = Json::parse(response.body.toStdString(), nullptr, false);
    if (const Json* result = member(body, "result"); result && result->is_object())
        if (const Json* success = member(*result, "success"); success && *success == false)
            co_return false;
    co_return true;
}

// ---- Discounts and gift cards ----------------------------------------------------------------

namespace {

/// The value's text: a text as it is, anything else its JSON form; empty when absent or null.
QString textOf(const Json* value)
{
    if (!value || value->is_null())
        return {};
    return Msg::asString(value).value_or(QString());
}

/// The message body of the reply, when it has a non-empty one.
std::optional<QString> messageBody(const GenericResponse& response)
{
    if (response.msg && response.msg->body && !response.msg->body->isEmpty())
        return response.msg->body;
    return std::nullopt;
}

} // namespace

// Answers in three ways: true when a new line carries the discount, false when the order was read
// and has none, and nothing when the order could not be read or found. The caller must keep the
// last two apart, since only false speaks against the discount having arrived.
QCoro::Task<std::optional<bool>> AppointmentRepositoryImpl::discountHeld(qint64 companyId, qint64 orderId, SentDiscount sent)
{
    auto reading = getAppointmentById(QString::number(orderId), sent.orderNo, companyId, 30);
    const auto found = co_await std::move(reading);
    if (!found || !found.value())
        co_return std::nullopt;
    // A discount shows up as a line of negative value. For a discount of 5000, a line of -5000 x 1
    // gives |-5000 + 5000| = 0 and matches; -4000 x 1 gives 1000 and doesn't. Lines known before
    // the send are left out, so an earlier discount of the same size is not taken for this one.
    for (const OrderLineRecord& line : found.value()->orderLines)
        if (!sent.linesBefore.contains(line.id) && std::abs(line.priceUnit * line.quantity + sent.value) < 0.01)
            co_return true;
    co_return false;
}

// Sends a discount and settles whether it arrived. m_unsettledDiscounts holds, per order, the last
// discount whose outcome stayed unknown. If 5000 was left open and 3000 is now asked for, the read
// before the send looks for 5000, and a read after it looks for 3000.
QCoro::Task<SaleOrderDiscountResult> AppointmentRepositoryImpl::applyDiscount(AppointmentRecord order, qint64 companyId, double value,
                                                                             QString reason)
{
    const qint64 orderId = order.parsedOrderId().value_or(0);
    // No usable answer: the order, read again, shows whether it holds the discount. The last
    // discount of this order that had no answer nothing could tell is read before another
    // one is sent; a read after this one's send looks for this one.
    const auto unsettled = m_unsettledDiscounts.constFind(orderId);
    const bool readFirst = unsettled != m_unsettledDiscounts.cend();
    // Copied out before the first suspension: the map can change while this coroutine waits, and
    // the iterator must not be used after that.
    const SentDiscount kept = readFirst ? *unsettled : SentDiscount{};
    SentDiscount sent{.value = value, .orderNo = order.orderNo};
    // The snapshot has to be taken before the send, as discountHeld treats each line outside it as
    // new.
    for (const OrderLineRecord& line : order.orderLines)
        sent.linesBefore.insert(line.id);
    // Shared by the two callbacks and this coroutine. It turns true as the request is made, and so
    // decides which discount a read looks for and which one is remembered.
    const auto wentOut = std::make_shared<bool>(false);
    auto settling = settleKeptWrite(
        QStringLiteral("saleOrderDiscountApply of order %1").arg(orderId), readFirst,
        [api = m_api, brc = branchCode(), companyId, reason = reason.trimmed(), orderId, value, wentOut] {
            *wentOut = true;
            return api->saleOrderDiscountApply(brc, companyId, reason, orderId, value);
        },
        [this, companyId, orderId, kept, sent, wentOut] { return discountHeld(companyId, orderId, *wentOut ? sent : kept); });
    // The reading callback captures `this`, so the repository has to stay alive until this await
    // is over.
    const SettledWrite settled = co_await std::move(settling);
    if (settled.outcome == WriteOutcome::unknown) {
        // If nothing was sent this time, the earlier discount is stored again, so that its open
        // question isn't lost. Otherwise the new one takes its place.
        m_unsettledDiscounts.insert(orderId, *wentOut ? sent : kept);
        co_return SaleOrderDiscountResult{.message = writeOutcomeNotKnownText()};
    }
    // The outcome is known from here on, whether done or refused, so the next discount of this
    // order needs no reading first.
    m_unsettledDiscounts.remove(orderId);
    // The order itself showed the discount, so there is no reply to take a total from and
    // amountTotal stays unset.
    if (settled.foundDone)
        co_return SaleOrderDiscountResult{.ok = true, .message = writeFoundDoneText()};
    const GenericResponse& response = settled.reply;
    const Json& payload = response.ret;
    const QString error = textOf(member(payload, "error"));
    static const QString unavailable = QStringLiteral("sale_order_discount_unavailable");
    // The code may arrive in the payload or as the message code. It is tested before the general
    // refusal, which would show the bare code to the user.
    if (error == unavailable || (response.msg && response.msg->code == unavailable))
        co_return SaleOrderDiscountResult{.message = wizardUnavailableText()};
    const Json* success = member(payload, "success");
    // Either signal is enough to refuse. This is stricter than isPayloadSuccess, where a boolean
    // true in the payload outweighs a failed transport.
    if ((success && *success == false) || !response.success) {
        // The first text that isn't empty wins: Mongolian message, error code, "message", the
        // reply's message body, then the fixed text.
        QString text = textOf(member(payload, "error_message_mn")).trimmed();
        if (text.isEmpty())
            text = error;
        if (const QString message = textOf(member(payload, "message")); text.isEmpty() && !message.trimmed().isEmpty())
            text = message;
        if (text.isEmpty())
            text = messageBody(response).value_or(QStringLiteral("Хөнгөлөлт амжилтгүй"));
        co_return SaleOrderDiscountResult{.message = text};
    }
    SaleOrderDiscountResult done{.ok = true};
    if (const Json* total = member(payload, "amount_total"))
        done.amountTotal = toDouble(*total);
    co_return done;
}

// Sends lines, partner and price list but no order id. A pricelistId below 1 means none and is
// left out of the request. Success isn't judged here; readGiftCardPreview makes the verdict from
// the payload.
QCoro::Task<GiftCardPreviewReading> AppointmentRepositoryImpl::previewGiftCard(AppointmentRecord record, qint64 companyId, QString code)
{
    auto call18 = m_api->saleOrderGiftCardPreview(branchCode(), companyId, code, appointmentOrderLinesToUpsertPayload(record.orderLines),
                                                  record.partnerId,
                                                  record.pricelistId >= 1 ? std::optional<qint64>(record.pricelistId) : std::nullopt);
    const GenericResponse response = co_await std::move(call18);
    co_return readGiftCardPreview(extractPricingPayload(response));
}

// Applies the card by an upsert of the existing order that carries the card number along with its
// current lines.
QCoro::Task<CancelOrderResult> AppointmentRepositoryImpl::applyGiftCard(AppointmentRecord record, qint64 companyId, QString code,
                                                                        qint64 orderId)
{
    auto call19 = m_api->saleOrderUpsert({.brc = branchCode(),
                                          .companyId = companyId,
                                          .orderLines = appointmentOrderLinesToUpsertPayload(record.orderLines),
                                          .partnerId = record.partnerId,
                                          .giftCardNumber = code,
                                          .saleOrderId = orderId});
    const GenericResponse response = co_await std::move(call19);
    const Json payload = extractPricingPayload(response);
    const Json* success = member(payload, "success");
    // The condition groups as (success && is_boolean) ? payload value : transport flag, so a null
    // pointer is never read and a "success" of another type leaves the decision to the transport.
    if (success && success->is_boolean() ? success->get<bool>() : response.success)
        co_return CancelOrderResult{.ok = true};
    QString text = textOf(member(payload, "error_message_mn")).trimmed();
    if (text.isEmpty())
        text = textOf(member(payload, "error"));
    if (text.isEmpty() && member(payload, "message"))
        text = textOf(member(payload, "message"));
    if (text.isEmpty())
        text = messageBody(response).value_or(QStringLiteral("Бэлгийн карт ашиглах амжилтгүй"));
    co_return CancelOrderResult{.ok = false, .message = text, .outcomeUnknown = replyLost(response)};
}

// Builds the line array shared by the upserts of existing orders and the gift card preview. The
// order of the lines is kept, and an empty list gives an empty array, not null.
Json appointmentOrderLinesToUpsertPayload(const QList<OrderLineRecord>& lines)
{
    Json payload = Json::array();
    for (const OrderLineRecord& line : lines) {
        // A line is sent if it has a product, a quantity or an amount worth counting. The amount
        // is taken by size, so a negative line without product or quantity can still pass; a line
        // with product 0, quantity 0 and total 0 is left out.
        const bool carries = line.productId >= 1 || line.quantity > 0
                             || AmountCheck::above(std::abs(line.priceTotal), kAppointmentAmountTolerance);
        if (!carries)
            continue;
        Json map = Json::object();
        map["product_id"] = line.productId;
        map["product_uom_qty"] = double(line.quantity);
        map["price_unit"] = double(line.priceUnit);
        map["discount"] = double(line.discount);
        // The id ties the entry to a line the order already has. A record without a positive id
        // goes out without the key instead of with a 0.
        if (line.id > 0)
            map["id"] = line.id;
        if (const QString name = line.name.trimmed(); !name.isEmpty())
            map["name"] = name.toStdString();
        payload.push_back(std::move(map));
    }
    return payload;
}

} // namespace zarv
