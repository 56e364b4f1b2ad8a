#pragma once

#include "core/network/http_service.h"
#include "core/storage/value.h"
#include "qir_zarv_models/sale/pos_customer_model.h"
#include "qir_zarv_models/system/info_model.h"
#include "qir_zarv_models/system/payment_config_model.h"
#include "shared/data_responses/generic_response.h"

#include <QLatin1StringView>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace zarv {

class StorageService;

/// Which records a master-data sync start asks for.
enum class SyncScope {
    /// What changed since the stored last download time (everything when none is stored).
    incremental,
    /// Everything, whatever is stored.
    full,
};

/// Which POS customers the customer list asks for.
enum class CustomerFilter { all, customersOnly };

/// A partner of the ERP side to create (no `partnerId`) or to update. Texts marked "when
/// not empty" and values marked "when given" are left out of the request otherwise; the
/// others are always sent, empty or not.
struct OdooPartnerUpsert {
    std::optional<qint64> partnerId{};
    qint64 companyId = 0;
    /// The register number.
    QString ref{};
    QString name{};
    bool isCompany = false;
    QString email{};
    QString mobile{};
    /// When not empty.
    QString phone2{};
    /// The family name; when not empty.
    QString lastName{};
    /// "yyyy-MM-dd"; when not empty.
    QString dateOfBirth{};
    /// When not empty.
    QString gender{};
    std::optional<qint64> countryId{};
    std::optional<qint64> stateId{};
    /// When not empty.
    QString street{};
    QString street2{};
    QString city{};
    /// The partner's id in the partner system ("OP number"); when given.
    std::optional<QString> tezoAdminId{};
    /// The Base64 photograph of the citizen lookup; when not empty.
    QString image{};
    std::optional<bool> xypVerified{};
};

/// The REST facade of the back-office: one operation per backend path (and per body
/// variant where two operations share a path). Each operation reads the stored values it
/// needs at the moment of the call, builds its body (compact JSON, keys in a fixed order,
/// optional keys left out) and its path, sends exactly one request through
/// `HttpService::req` and completes with the envelope exactly as the pipeline made it. It
/// keeps no request state, never retries and never throws: every failure arrives as a
/// failed `GenericResponse`.
///
/// Maps and lists of the callers are JSON objects and arrays (nlohmann::ordered_json): the
/// facade sends a copy with its own keys set on it, so the caller's map never changes; a
/// map that is not an object is sent as the empty object. Every value taken from the input
/// that goes into a path or a query is percent-encoded.
///
/// A process-wide singleton of the service locator (after the HTTP service); screens that
/// build their own instance get the same behaviour, as all state lives in the shared HTTP
/// and storage services. UI thread only.
class ApiService {
public:
    using Json = nlohmann::ordered_json;

    /// Takes the HTTP and storage services from the service locator unless given.
    explicit ApiService(std::shared_ptr<HttpService> http = nullptr, std::shared_ptr<StorageService> storage = nullptr);

    // ---- Pairing and access token ------------------------------------------------------

    /// Pairs the terminal with a connection key: {"hdr":{"initial_seq_token":key}}, the
    /// initial header set. `ret` holds "auth_user", "auth_pass", "brc" and "prc".
    QCoro::Task<GenericResponse> initialSeq(QString connectionKey);
    /// The password grant with the stored pairing credentials ("null" for a missing one).
    QCoro::Task<GenericResponse> fetchAccessToken();
    /// The POS and company information.
    QCoro::Task<GenericResponse> fetchInfos();
    /// Links the card terminal to the merchant.
    QCoro::Task<GenericResponse> insertUlvamarkTerminalLink(UlvamarkTerminalLinkDto link);

    // ---- Master-data sync --------------------------------------------------------------

    /// The sync keys with their page addresses and counts. An incremental start sends
    /// "?ldd=" with the stored last download time when one is stored and not empty.
    QCoro::Task<GenericResponse> syncStart(SyncScope scope = SyncScope::incremental);
    /// Always sends "?ldd=" with the stored last download time (nothing after it when none).
    QCoro::Task<GenericResponse> syncEnd();
    QCoro::Task<GenericResponse> getBankLists();
    /// Every category, {"vat_type":"all"} without a "hdr" wrapper; the reply's "categories".
    QCoro::Task<GenericResponse> getCategories();
    /// The categories of one VAT type ("has_vat", "vat_free", "vat_zero"), changed since
    /// `lastDownloadTime` when it is not empty; the reply's "data".
    QCoro::Task<GenericResponse> getInventorItemCategoryList(QString vatType, std::optional<QString> lastDownloadTime = std::nullopt);

    // ---- POS users and shifts ----------------------------------------------------------

    /// The POS users: a POST without a body; the reply's "data".
    QCoro::Task<GenericResponse> fetchInventoryPosUser();
    /// The waiters: the same path with {"hdr":{"user_level":"server"}}.
    QCoro::Task<GenericResponse> fetchInventoryPosServer();
    QCoro::Task<GenericResponse> startShift();
    /// `ret` carries "session_active" and the ERP "config_id" and "session_id".
    QCoro::Task<GenericResponse> checkShiftSessionStatus();
    QCoro::Task<GenericResponse> changePosShift(qint64 shiftIndex, QString shiftDate);
    QCoro::Task<GenericResponse> shiftIndexGet(QString shiftDate);

    // ---- Returns -----------------------------------------------------------------------

    /// Returns the sale of `returnCode` (form-encoded query; "invoice_id" only when not empty).
    QCoro::Task<GenericResponse> returnTransaction(QString returnCode, std::optional<QString> invoiceId = std::nullopt);
    QCoro::Task<GenericResponse> returnTransactionCheck(QString returnCode);

    // ---- Discounts and promotions ------------------------------------------------------

    /// The discounts and promotions of a cart, priced for today's date ("yyyy-MM-dd" on the
    /// clock when the request is made). `orderLines` is sent as given; "customer_id" only
    /// when not empty; "brc" is the stored branch code as stored (null when none).
    QCoro::Task<GenericResponse> computeDiscountPromotion(Json orderLines, QString locationId, QString customerId);
    QCoro::Task<GenericResponse> discountList();
    QCoro::Task<GenericResponse> discountDetail(QString discountId);

    // ---- Catalogue ---------------------------------------------------------------------
    // The writes send a copy of the form's map with "brc" (the stored branch code as
    // stored) and, for an edit, the identifier set on it.

    QCoro::Task<GenericResponse> addProduct(Json product);
    QCoro::Task<GenericResponse> editProduct(QString productId, Json product);
    QCoro::Task<GenericResponse> addCategory(Json category);
    QCoro::Task<GenericResponse> editCategory(QString categoryId, Json category);
    QCoro::Task<GenericResponse> addUom(Json unit);
    QCoro::Task<GenericResponse> editUom(QString unitId, Json unit);
    /// The next free code for `prefix` ("ITE", "CAT", "customer_code").
    QCoro::Task<GenericResponse> getB10SuggestCode(QString prefix);
    QCoro::Task<GenericResponse> stockQrStockCheck(QString stockQr);

    // ---- Floor plan: tables ("tabs") and halls ("sectors") ------------------------------

    /// A new table: {"hdr": tables}.
    QCoro::Task<GenericResponse> addTab(Json tables);
    /// A changed table (it carries its "pk"): the same path with PUT and a 3 s time-out.
    QCoro::Task<GenericResponse> putTab(Json tables);
    QCoro::Task<GenericResponse> deleteTab(QString tableId);
    QCoro::Task<GenericResponse> addSector(Json hall);
    QCoro::Task<GenericResponse> editSector(QString hallId, QString name);
    QCoro::Task<GenericResponse> deleteSector(QString hallId);

    // ---- Customers, users, sign-up and legal documents ---------------------------------

    QCoro::Task<GenericResponse> customerList(CustomerFilter filter);
    QCoro::Task<GenericResponse> customerDetails(PosCustomerModel customer);
    QCoro::Task<GenericResponse> addCustomerNote(Json note);
    /// One page of ERP partners; "is_company" when given, "search" when not blank (trimmed),
    /// "brc" when a branch code is stored.
    QCoro::Task<GenericResponse> odooPartnerList(qint64 companyId, std::optional<bool> isCompany, qint64 limit, qint64 offset, QString search);
    /// Creates or updates an ERP partner; the branch code goes on the envelope and in the
    /// parameters.
    QCoro::Task<GenericResponse> upsertOdooPartner(OdooPartnerUpsert partner);
    /// Sends the citizen a one-time code for the state registry lookup.
    QCoro::Task<GenericResponse> xypCitizenOtpRequest(qint64 companyId, QString registerNo);
    QCoro::Task<GenericResponse> xypCitizenLookupWithOtp(qint64 companyId, QString otpCode, QString registerNo);
    /// The taxpayer of a register number; no headers. `ret` holds "found".
    QCoro::Task<GenericResponse> checkCompanyByRegNo(QString registerNo);
    /// Whether sign-up fields (the e-mail) are free; no headers. `ret` holds "flug".
    QCoro::Task<GenericResponse> checkRegEmail(Json fields);
    /// Signs a new merchant up: {"hdr": company, "hdr1": pos}; no headers.
    QCoro::Task<GenericResponse> createNewUser(Json company, Json pos);
    QCoro::Task<GenericResponse> addPosUser(Json user);
    QCoro::Task<GenericResponse> editPosUser(Json user, QString userId);
    /// The acceptance fields as the whole body.
    QCoro::Task<GenericResponse> acceptContract(Json acceptance);
    /// The terms of service of the company of `info`; the reply's "terms_html" and "document_id".
    QCoro::Task<GenericResponse> getCompanyTermsHtml(InfoModel info);
    /// The contract of the company of `info`; read like the terms.
    QCoro::Task<GenericResponse> getCompanyContractHtml(InfoModel info);

    // ---- Resources, content, feedback, geography and reachability ----------------------

    /// Server resources by key ("TRANSACTION_PAYMENT_METHOD"); each under its key.
    QCoro::Task<GenericResponse> resources(QStringList keys);
    /// The promotion content: "list" of objects with "image_path".
    QCoro::Task<GenericResponse> zarvContent();
    /// The feedback form's map ({"phone", "body"}).
    QCoro::Task<GenericResponse> sendFeedback(Json feedback);
    /// The public city list; no headers.
    QCoro::Task<GenericResponse> getCityData();
    /// The districts of a city; no headers; the code ends the path (no "/" after it).
    QCoro::Task<GenericResponse> getDistrictData(QString cityCode);
    /// True when the backend's "/ping" answers 200 within 5 s; false otherwise (offline,
    /// time-out, transport failure, any other status, an unreadable reply).
    QCoro::Task<bool> ping();
    /// The same probe through the tunnel.
    QCoro::Task<bool> tunnelPing();

private:
    /// One request through the pipeline; not a coroutine, so the stored values are read
    /// and the body is built before the caller's first suspension.
    QCoro::Task<GenericResponse> send(QString path, ReqOptions options) const;
    QCoro::Task<GenericResponse> getRequest(QString path, HeaderType headers = HeaderType::user) const;
    QCoro::Task<GenericResponse> postJson(QString path, const Json& body, HeaderType headers = HeaderType::user) const;
    QCoro::Task<GenericResponse> postHeaderBody(QString path, Json fields, HeaderType headers = HeaderType::user) const;
    /// A copy of `map` with "brc" (as stored) set on it, as a header body.
    QCoro::Task<GenericResponse> postCatalogueWrite(QString path, const Json& map, std::optional<std::pair<const char*, QString>> idKey) const;
    QCoro::Task<GenericResponse> deleteRequest(QString path) const;
    QCoro::Task<GenericResponse> companyLegalDocHtml(QLatin1StringView documentType, const InfoModel& info) const;
    QCoro::Task<bool> probe(ApiTarget target) const;

    /// The value under `key` of the config box; nothing when absent or unreadable.
    std::optional<Value> stored(QLatin1StringView key) const;
    /// The stored value's text form; nothing when absent.
    std::optional<QString> storedText(QLatin1StringView key) const;
    /// The stored branch code as stored: its JSON form, null when absent.
    Json storedBrc() const;
    /// The stored branch code as text, the empty text when absent.
    QString storedBrcText() const;

    std::shared_ptr<HttpService> m_http;
    std::shared_ptr<StorageService> m_storage;
};

} // namespace zarv
