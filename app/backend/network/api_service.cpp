// The frame of the REST facade and the operations of the main road: pairing and access
// token, master-data sync, POS users and shifts, returns, discounts and promotions.
#include "backend/network/api_service.h"

#include "backend/network/api_request_body.h"
#include "backend/settings/settings_keys.h"
#include "backend/storage/storage_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/store/hive_manager.h"
#include "utilities/clock.h"
#include "utilities/format.h"

#include <chrono>

namespace zarv {

using namespace ApiRequestBody;
using namespace std::chrono_literals;

// The other methods still allow for a null service: without HTTP, send() and fetchAccessToken()
// answer notSent(); without storage, stored() reports nothing.
ApiService::ApiService(std::shared_ptr<HttpService> http, std::shared_ptr<StorageService> storage)
    : m_http(getIt.require<HttpService>(std::move(http)))
    , m_storage(getIt.require<StorageService>(std::move(storage)))
{
}

namespace {

/// The operations whose replies grow with the business (lists, reports, documents) read up
/// to ReplyLimit::large; every other operation up to ReplyLimit::standard.
constexpr QLatin1StringView kLargeReplyPaths[] = {
    QLatin1StringView("/b01/company/document_html/"),
    QLatin1StringView("/b10/pos/customer_list/"),
    QLatin1StringView("/inv/invoice_list/"),
    QLatin1StringView("/m20/public_inventory_item_category_list_new/"),
    QLatin1StringView("/m25_new/bank_statement_fetch/"),
    QLatin1StringView("/m25_new/inventory_pos_sale_report/"),
    QLatin1StringView("/m25_new/loyalty_gift_card_programs_list/"),
    QLatin1StringView("/m25_new/loyalty_gift_cards_list/"),
    QLatin1StringView("/m25_new/odoo/geo/country/list/"),
    QLatin1StringView("/m25_new/odoo/geo/state/list/"),
    QLatin1StringView("/m25_new/odoo/partner/list/"),
    QLatin1StringView("/m25_new/payments_by_sales/"),
    QLatin1StringView("/m25_new/payments_by_type_and_date/"),
    QLatin1StringView("/m25_new/pos_report_session_payments/"),
    QLatin1StringView("/m25_new/pos_report_session_revenue/"),
    QLatin1StringView("/m25_new/pos_report_shift_v2/"),
    QLatin1StringView("/m25_new/sale_discount_promotion_list/"),
    QLatin1StringView("/m25_new/sale_order_list/"),
    QLatin1StringView("/m25_new/v2/inventory_pos_shift_report/"),
    QLatin1StringView("/m25_new/v2/pos_report_by_payment_type/"),
};

// The whole path has to match, the trailing "/" included. A path with an id after a listed prefix
// gets the standard limit, so an operation with a large reply needs its exact path in the table.
qint64 replyLimitOf(const QString& path)
{
    // Without a "?" indexOf() gives -1, and left(-1) returns the whole view. With one,
    // "/inv/invoice_list/?a=1" is compared as "/inv/invoice_list/".
    const QStringView bare = QStringView(path).left(path.indexOf(QLatin1Char('?')));
    for (QLatin1StringView large : kLargeReplyPaths)
        if (bare == large)
            return ReplyLimit::large;
    return ReplyLimit::standard;
}

} // namespace

// ---- The frame -----------------------------------------------------------------------------

QCoro::Task<GenericResponse> ApiService::notSent()
{
    // A coroutine that finishes without waiting, so callers can await this failure just like the
    // task of a real request.
    co_return GenericResponse::failure(QString(), Msg{});
}

QCoro::Task<GenericResponse> ApiService::send(QString path, ReqOptions options) const
{
    ZARV_ASSERT_OR(m_http, return notSent());
    // A limit set by the operation wins over the one of the path. This has to come before the
    // return below, which moves `path` away.
    if (!options.maxReplyBytes)
        options.maxReplyBytes = replyLimitOf(path);
    return m_http->req(std::move(path), std::move(options));
}

QCoro::Task<GenericResponse> ApiService::getRequest(QString path, HeaderType headers) const
{
    return send(std::move(path), {.headerType = headers, .method = ReqMethod::get});
}

QCoro::Task<GenericResponse> ApiService::deleteRequest(QString path) const
{
    return send(std::move(path), {.method = ReqMethod::delete_});
}

QCoro::Task<GenericResponse> ApiService::postJson(QString path, const Json& body, HeaderType headers) const
{
    // The body becomes text before the task is returned, so `body` may be a temporary, as it is in
    // postHeaderBody(). Were this a coroutine, its frame would hold only a reference to that
    // temporary.
    return send(std::move(path), {.body = encode(body), .headerType = headers, .method = ReqMethod::post});
}

QCoro::Task<GenericResponse> ApiService::postHeaderBody(QString path, Json fields, HeaderType headers) const
{
    return postJson(std::move(path), headerBody(std::move(fields)), headers);
}

std::optional<Value> ApiService::stored(QLatin1StringView key) const
{
    if (!m_storage)
        return std::nullopt;
    std::optional<Value> value = HiveManager::getKeyValue(m_storage->configBox(), BoxKey(key));
    // A key that holds a null value counts as absent, so the callers' fallbacks apply to it as
    // well.
    if (!value || value->isNull())
        return std::nullopt;
    return value;
}

std::optional<QString> ApiService::storedText(QLatin1StringView key) const
{
    const std::optional<Value> value = stored(key);
    if (!value)
        return std::nullopt;
    return value->toString();
}

// Keeps the form in which the code was stored, and JSON null keeps absence visible in the body.
// storedBrcText() differs in both: it converts to text and gives the empty text for absence.
ApiService::Json ApiService::storedBrc() const
{
    const std::optional<Value> value = stored(SettingsKey::brcCode);
    return value ? value->toJson() : Json(nullptr);
}

QString ApiService::storedBrcText() const
{
    return storedText(SettingsKey::brcCode).value_or(QString());
}

// ---- Pairing and access token ----------------------------------------------------------------

QCoro::Task<GenericResponse> ApiService::initialSeq(QString connectionKey)
{
    Json fields = Json::object();
    fields["initial_seq_token"] = text(connectionKey);
    // Asks for the initial header set in place of the default user set. Nothing is stored here:
    // the credentials in the reply have to reach the config box, under the keys that
    // fetchAccessToken() reads, before that method can send them.
    return postHeaderBody(QStringLiteral("/b01/pos/initial_sequence/"), std::move(fields), HeaderType::initial);
}

QCoro::Task<GenericResponse> ApiService::fetchAccessToken()
{
    // A missing credential is replaced by the four-letter text "null", so the request is still
    // made and the outcome comes back as an ordinary reply.
    const QString user = storedText(SettingsKey::authUser).value_or(QStringLiteral("null"));
    const QString password = storedText(SettingsKey::authPass).value_or(QStringLiteral("null"));
    // This call does not pass through send(), so it needs its own check for the HTTP service, and
    // no reply limit is chosen from a path.
    ZARV_ASSERT_OR(m_http, return notSent());
    // The password comes first. Both arguments are QString, so swapping them would still compile.
    return m_http->accessToken(password, user);
}

QCoro::Task<GenericResponse> ApiService::fetchInfos()
{
    return getRequest(QStringLiteral("/m25_new/inventory_pos_info/"));
}

QCoro::Task<GenericResponse> ApiService::insertUlvamarkTerminalLink(UlvamarkTerminalLinkDto link)
{
    // The link object supplies the whole body; no "hdr" wrapper is added.
    return postJson(QStringLiteral("/m25_new/pos_ulvamark_terminal_id_insert/"), link.requestBody());
}

// ---- Master-data sync ------------------------------------------------------------------------

QCoro::Task<GenericResponse> ApiService::syncStart(SyncScope scope)
{
    QString path = QStringLiteral("/m25_new/v2/inventory_pos_sync_start/");
    // A full sync leaves "ldd" out even when a time is stored. An incremental one with no time or
    // an empty one sends the same bare path, so a first sync needs no special case.
    if (scope == SyncScope::incremental) {
        const QString last = storedText(SettingsKey::lastDateTime).value_or(QString());
        if (!last.isEmpty())
            path += QStringLiteral("?ldd=") + percentEncoded(last);
    }
    return getRequest(std::move(path));
}

QCoro::Task<GenericResponse> ApiService::syncEnd()
{
    // Read from storage again, not carried over from syncStart(), so a time stored between the two
    // calls is the one sent here.
    const QString last = storedText(SettingsKey::lastDateTime).value_or(QString());
    return getRequest(QStringLiteral("/m25_new/v2/inventory_pos_sync_end/?ldd=") + percentEncoded(last));
}

QCoro::Task<GenericResponse> ApiService::getBankLists()
{
    return getRequest(QStringLiteral("/b01/bank_list/"));
}

QCoro::Task<GenericResponse> ApiService::getCategories()
{
    Json body = Json::object();
    body["vat_type"] = "all";
    // Shares its path, and with it the large reply limit, with getInventorItemCategoryList(); the
    // two differ in the body, which has no "hdr" here.
    return postJson(QStringLiteral("/m20/public_inventory_item_category_list_new/"), body);
}

QCoro::Task<GenericResponse> ApiService::getInventorItemCategoryList(QString vatType, std::optional<QString> lastDownloadTime)
{
    Json fields = Json::object();
    fields["vat_type"] = text(vatType);
    // An absent time and an empty one are treated alike: the key is left out.
    if (lastDownloadTime && !lastDownloadTime->isEmpty())
        fields["ldd"] = text(*lastDownloadTime);
    return postHeaderBody(QStringLiteral("/m20/public_inventory_item_category_list_new/"), std::move(fields));
}

// ---- POS users and shifts --------------------------------------------------------------------

QCoro::Task<GenericResponse> ApiService::fetchInventoryPosUser()
{
    // Calls send() directly because postJson() would put at least "{}" into the body.
    return send(QStringLiteral("/m25_new/inventory_pos_user_list/"), {.method = ReqMethod::post});
}

QCoro::Task<GenericResponse> ApiService::fetchInventoryPosServer()
{
    Json fields = Json::object();
    fields["user_level"] = "server";
    return postHeaderBody(QStringLiteral("/m25_new/inventory_pos_user_list/"), std::move(fields));
}

QCoro::Task<GenericResponse> ApiService::startShift()
{
    // Sends "{}" as the body, without a "hdr" wrapper; this differs from the POST without a body
    // in fetchInventoryPosUser().
    return postJson(QStringLiteral("/m25_new/inventory_pos_shift_start/"), Json::object());
}

QCoro::Task<GenericResponse> ApiService::checkShiftSessionStatus()
{
    return postJson(QStringLiteral("/m25_new/inventory_pos_shift_session_status/"), Json::object());
}

QCoro::Task<GenericResponse> ApiService::changePosShift(qint64 shiftIndex, QString shiftDate)
{
    Json fields = Json::object();
    // The index goes out as a JSON number, the date below as a string.
    fields["shift_index"] = shiftIndex;
    fields["shift_date"] = text(shiftDate);
    return postHeaderBody(QStringLiteral("/m25_new/inventory_pos_shift_change_sync/"), std::move(fields));
}

QCoro::Task<GenericResponse> ApiService::shiftIndexGet(QString shiftDate)
{
    Json fields = Json::object();
    fields["shift_date"] = text(shiftDate);
    return postHeaderBody(QStringLiteral("/m25_new/inventory_pos_shift_list/"), std::move(fields));
}

// ---- Returns -----------------------------------------------------------------------------------

QCoro::Task<GenericResponse> ApiService::returnTransaction(QString returnCode, std::optional<QString> invoiceId)
{
    const QString code = QStringLiteral("return_code");
    QString query;
    // An empty invoice id counts as none. For the code "A 1" the query is "return_code=A+1"; with
    // the invoice id "7" it is "return_code=A+1&invoice_id=7".
    if (invoiceId && !invoiceId->isEmpty())
        query = formQuery({{code, returnCode}, {QStringLiteral("invoice_id"), *invoiceId}});
    else
        query = formQuery({{code, returnCode}});
    // The return is a GET: sent once, never again by the transport itself.
    return send(QStringLiteral("/m25_new/inventory_pos_transaction_return/?") + query, {.method = ReqMethod::get, .sendOnce = true});
}

QCoro::Task<GenericResponse> ApiService::returnTransactionCheck(QString returnCode)
{
    // Uses the same form encoding as returnTransaction(), so a code is written identically in both
    // requests, but goes through getRequest(), which does not set `sendOnce`.
    return getRequest(QStringLiteral("/m25_new/inventory_pos_transaction_return_check/?")
                      + formQuery({{QStringLiteral("return_code"), returnCode}}));
}

// ---- Discounts and promotions ------------------------------------------------------------------

QCoro::Task<GenericResponse> ApiService::computeDiscountPromotion(Json orderLines, QString locationId, QString customerId)
{
    Json fields = Json::object();
    // The JSON type keeps insertion order, so the order of these assignments is the order of the
    // keys in the body.
    fields["brc"] = storedBrc();
    // The date comes from the shared clock and is read at the moment of the call, so a task
    // awaited past midnight still carries the earlier day.
    fields["date_order"] = text(Format::formats(Clock::instance().now()));
    // A POS without an inventory location sends none.
    fields["location_id"] = locationId.isEmpty() ? Json(nullptr) : text(locationId);
    fields["available_on_pos"] = true;
    fields["order_lines"] = std::move(orderLines);
    // Unlike the location, an empty customer id drops its key: with both ids empty the body has
    // "location_id": null and no "customer_id".
    if (!customerId.isEmpty())
        fields["customer_id"] = text(customerId);
    return postHeaderBody(QStringLiteral("/m25_new/compute_discount_promotion/"), std::move(fields));
}

QCoro::Task<GenericResponse> ApiService::discountList()
{
    Json fields = Json::object();
    // The key is sent even when no branch code is stored; its value is then null.
    fields["brc"] = storedBrc();
    return postHeaderBody(QStringLiteral("/m25_new/sale_discount_promotion_list/"), std::move(fields));
}

QCoro::Task<GenericResponse> ApiService::discountDetail(QString discountId)
{
    Json fields = Json::object();
    fields["brc"] = storedBrc();
    fields["discount_id"] = text(discountId);
    // This path is not among the large ones, so a single discount is read up to the standard
    // limit, while discountList() may take the large one.
    return postHeaderBody(QStringLiteral("/m25_new/sale_discount_promotion_get_by_id/"), std::move(fields));
}

} // namespace zarv
