#pragma once

#include "backend/network/api_erp_requests.h"
#include "backend/network/http_service.h"
#include "foundation/records/sale/pos_customer_model.h"
#include "foundation/records/system/info_model.h"
#include "foundation/records/system/payment_config_model.h"
#include "foundation/responses/generic_response.h"
#include "foundation/store/value.h"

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
/// that goes into a path or a query is percent-encoded. A reply larger than its operation
/// takes (ReplyLimit::large for the lists and reports, ReplyLimit::standard otherwise) is
/// refused as it arrives.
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
    /// when not empty; "brc" is the stored branch code as stored (null when none);
    /// "location_id" null for an empty location id.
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
    /// and the body is built before the caller's first suspension. Unless the operation
    /// says otherwise, its reply may be as large as the limit of its path.
    QCoro::Task<GenericResponse> send(QString path, ReqOptions options) const;
    /// The failure of a call that had no HTTP service to go through.
    static QCoro::Task<GenericResponse> notSent();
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

    // ======== ERP sale orders, invoices, gift cards and geography; loans, bank statements,
    // QR merchant and Pass payments; reports and shift reports ========
    // Defined in api_service_erp.cpp, api_service_payments.cpp and api_service_reports.cpp.
    // Every ERP operation is a JSON-RPC POST of the user header set. "brc" is the branch code
    // that the caller passes; a "stored" one is the stored branch code as text, sent only
    // when not empty.
public:
    // ---- ERP sale orders -----------------------------------------------------------------

    /// Request id 4, 60 s.
    QCoro::Task<GenericResponse> saleOrderList(SaleOrderListQuery query);
    /// Creates or updates a whole order; "order_source" is always "zarvpos".
    QCoro::Task<GenericResponse> saleOrderUpsert(SaleOrderUpsert order);
    /// Moves an appointment; "brc" when given.
    QCoro::Task<GenericResponse> saleOrderUpdateAppointmentDate(QString appointmentAt, std::optional<QString> brc, qint64 companyId,
                                                                qint64 partnerId, qint64 orderId);
    /// "brc" when given.
    QCoro::Task<GenericResponse> saleOrderUpdateAppointmentStatus(QString appointmentStatus, std::optional<QString> brc,
                                                                  qint64 companyId, qint64 partnerId, qint64 orderId);
    QCoro::Task<GenericResponse> saleOrderConfirm(qint64 companyId, qint64 orderId);
    QCoro::Task<GenericResponse> saleOrderCancel(qint64 companyId, qint64 orderId);
    /// "brc" when given.
    QCoro::Task<GenericResponse> saleOrderPickingValidate(std::optional<QString> brc, qint64 companyId, qint64 pickingId,
                                                          qint64 orderId);
    /// Checks the city delivery carrier for a shipping address; "brc" when not empty.
    QCoro::Task<GenericResponse> saleOrderShippingCarrierValidate(std::optional<QString> brc, qint64 companyId, qint64 partnerId,
                                                                  qint64 partnerShippingId);

    // ---- ERP pricing, discounts and gift cards ---------------------------------------------

    /// "brc" when given.
    QCoro::Task<GenericResponse> saleOrderPricingCompute(std::optional<QString> brc, qint64 companyId, Json orderLines,
                                                         qint64 partnerId);
    /// Takes `value` off the order as a fixed amount; "brc" when not empty, the reason when
    /// not blank.
    QCoro::Task<GenericResponse> saleOrderDiscountApply(std::optional<QString> brc, qint64 companyId, QString discountReason,
                                                        qint64 orderId, double value);
    /// "brc" and the price list when given.
    QCoro::Task<GenericResponse> saleOrderGiftCardPreview(std::optional<QString> brc, qint64 companyId, QString giftCardCode,
                                                          Json orderLines, qint64 partnerId,
                                                          std::optional<qint64> pricelistId = std::nullopt);
    /// The active gift-card programs (first 200); "brc" when given.
    QCoro::Task<GenericResponse> loyaltyGiftCardProgramsList(std::optional<QString> brc, qint64 companyId);
    /// The active cards of a program (first 200); "brc" when given.
    QCoro::Task<GenericResponse> loyaltyGiftCardsList(std::optional<QString> brc, qint64 companyId, qint64 programId);

    // ---- ERP invoices, refunds and e-receipts ----------------------------------------------

    /// 130 s; `ret` holds the new "invoice_ids".
    QCoro::Task<GenericResponse> saleOrderCreateInvoice(SaleOrderInvoiceRequest request);
    /// "brc" stored.
    QCoro::Task<GenericResponse> saleOrderInvoiceCancel(qint64 companyId, qint64 invoiceId);
    /// 130 s.
    QCoro::Task<GenericResponse> odooInvoiceRegisterPayment(InvoicePaymentRequest payment);
    QCoro::Task<GenericResponse> saleOrderRefundPreview(qint64 companyId, qint64 orderId);
    /// Never sends "brc"; reason and remark when not blank.
    QCoro::Task<GenericResponse> saleOrderRefundSubmit(qint64 companyId, QString reason, QString remark, qint64 orderId);
    /// The caller's e-receipt payload as the whole (flat) body.
    QCoro::Task<GenericResponse> odooVatpsSend(Json payload);

    // ---- ERP geography (cached by OdooGeoMemory) -------------------------------------------

    /// The first 500 countries, "brc" stored; the reply's "countries".
    QCoro::Task<GenericResponse> odooGeoCountryList(qint64 companyId);
    /// The first 500 states of a country, "brc" stored; the reply's "states".
    QCoro::Task<GenericResponse> odooGeoStateList(qint64 companyId, qint64 countryId);

    // ---- Loans, bank statements, QR merchant and Pass payments -----------------------------

    /// The credit sales ("in_invoice") or returned invoices ("in_refund") of a location: a
    /// copy of `filter` with the facade's "invoice_type", "is_remaining_amount" false,
    /// "location_id" and the stored branch code (as stored) set on it.
    QCoro::Task<GenericResponse> getLoanList(Json filter, QString locationId, QString invoiceType = QStringLiteral("in_invoice"));
    QCoro::Task<GenericResponse> getLoanDetail(QString invoiceId);
    /// Closes one loan with `payment` (a copy with the stored branch code set on it).
    QCoro::Task<GenericResponse> closeLoan(Json payment);
    /// Closes every loan of a buyer with `payment`, like closeLoan.
    QCoro::Task<GenericResponse> closeManyLoanByBuyer(Json payment);
    /// The ERP company's bank statement; "brc" always (null when absent).
    QCoro::Task<GenericResponse> bankStatementFetch(std::optional<QString> brc, qint64 companyId);
    QCoro::Task<GenericResponse> createQPayMerchant(Json merchant);
    QCoro::Task<GenericResponse> passCreateOrder(Json order);
    /// The user header set plus "HTTP_SKIP_DUPLICATE": "true" (unless the set has it). The
    /// task holds the HTTP service itself: the facade may be destroyed while it runs.
    QCoro::Task<GenericResponse> passOrderInquiry(QString orderId);
    QCoro::Task<GenericResponse> passCancelOrder(QString orderId);
    QCoro::Task<GenericResponse> passVoidOrder(QString orderId);

    // ---- Reports and shift reports ---------------------------------------------------------

    /// The report of a POS shift. While usesAppointmentLocalShiftReport() no request is made:
    /// the LocalShiftReportBuilder of the service locator answers (a failure without one).
    QCoro::Task<GenericResponse> getPosShiftReport(QString shiftDate, qint64 shiftIndex);
    /// An earlier shift's report, always from the back-office; the index is sent as text.
    QCoro::Task<GenericResponse> reprintShiftReport(QString shiftDate, QString shiftIndex);
    /// "brc" stored.
    QCoro::Task<GenericResponse> odooShiftReportV2(ErpShiftReportQuery query);
    /// "brc" stored.
    QCoro::Task<GenericResponse> odooSessionRevenueReport(ErpSessionReportQuery query);
    /// "brc" stored.
    QCoro::Task<GenericResponse> odooSessionPaymentsReport(ErpSessionReportQuery query);
    QCoro::Task<GenericResponse> reportByPaymentType(DateTime start, DateTime end);
    /// "pos_terminal_id" when given.
    QCoro::Task<GenericResponse> reportPosSaleReport(DateTime start, DateTime end,
                                                     std::optional<QString> posTerminalId = std::nullopt);
    QCoro::Task<GenericResponse> salesReportProductSales(ErpDateRangeQuery query);
    QCoro::Task<GenericResponse> paymentsByTypeAndDate(ErpDateRangeQuery query);

    /// Whether the shift report is built on this terminal: the stored POS information's
    /// activity is "APPOINTMENT" (false when it cannot be read).
    bool usesAppointmentLocalShiftReport() const;

private:
    /// A JSON-RPC POST of the user header set.
    QCoro::Task<GenericResponse> postRpc(QString path, const Json& body,
                                         std::optional<std::chrono::milliseconds> timeout = std::nullopt) const;
    QCoro::Task<GenericResponse> erpSessionReport(QString path, const ErpSessionReportQuery& query) const;
    QCoro::Task<GenericResponse> erpDateRangeReport(QString path, const ErpDateRangeQuery& query, const Json& flags) const;
    QCoro::Task<GenericResponse> postPassOrder(QString path, const QString& orderId) const;
};

} // namespace zarv
