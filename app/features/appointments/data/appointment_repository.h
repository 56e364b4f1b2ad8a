#pragma once

#include "features/appointments/domain/appointment_records.h"
#include "features/appointments/domain/sale_order_helpers.h"
#include "utilities/result.h"

#include <QList>
#include <QHash>
#include <QSet>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcorotask.h>

#include <memory>
#include <optional>

namespace zarv {

class ApiService;
class StorageService;

/// The branch code stored under "BRC_CODE" in the configuration box, as the ERP calls send
/// it as "brc"; none when the store has none.
std::optional<QString> storedAppointmentBranchCode(const StorageService* storage);
struct GenericResponse;

/// The outcome of a discount taken off an order.
struct SaleOrderDiscountResult {
    bool ok = false;
    /// The refusal's text when not ok (never empty then); on success, none, or the text that
    /// says a discount whose reply was lost was found made.
    std::optional<QString> message{};
    /// The order's new total, when the back-office answered with one.
    std::optional<double> amountTotal{};

    bool operator==(const SaleOrderDiscountResult&) const = default;
};

/// One page request of the appointment list.
struct AppointmentPageQuery {
    qint64 companyId = 1;
    qint64 pageSize = 50;
    qint64 offset = 0;
    /// Sent when given (the caller trims the search and leaves out a blank one).
    std::optional<QString> search{};
    /// "yyyy-MM-dd".
    std::optional<QString> dateFrom{};
    std::optional<QString> dateTo{};
    /// "paid" or "pending".
    std::optional<QString> remainingBalance{};
    /// Also the cancelled and locked orders (the list shows the open ones).
    bool everyState = false;
};

/// What a new appointment order is made of.
struct NewAppointmentOrder {
    /// The booking time in the back-office's form ("2026-03-05T09:08:00+08:00").
    QString appointmentAt{};
    qint64 companyId = 1;
    std::optional<QString> giftCardCode{};
    std::optional<QString> tezoAppointmentId{};
    nlohmann::ordered_json orderLines = nlohmann::ordered_json::array();
    qint64 partnerId = 0;
    std::optional<qint64> partnerInvoiceId{};
    std::optional<qint64> partnerShippingId{};
    std::optional<QString> shippingChoice{};
};

/// The appointment feature's only way to the back-office's sale orders. Every operation
/// reads the stored branch code afresh where it sends one and never throws: a refusal or a
/// transport failure comes back as its result (not ok, with the back-office's text when it
/// gave a usable one).
class AppointmentRepository {
public:
    virtual ~AppointmentRepository() = default;

    /// One page of orders; a failure is the exception the list shows.
    virtual QCoro::Task<Result<AppointmentPageResult, AppointmentListLoadException>> getAppointments(AppointmentPageQuery query) = 0;
    /// The order with the id `orderId`. It is searched by its number `orderNo` (when known)
    /// wherever it stands in the list, and otherwise, or when the search does not hold it,
    /// on the first page of `pageSize` orders; none when neither holds it. Cancelled and
    /// locked orders are found too: an order cancelled by an action comes back as it is.
    virtual QCoro::Task<Result<std::optional<AppointmentRecord>, AppointmentListLoadException>>
    getAppointmentById(QString orderId, std::optional<QString> orderNo, qint64 companyId, qint64 pageSize) = 0;
    /// Creates the order with the appointment status "scheduled".
    virtual QCoro::Task<CancelOrderResult> createOrder(NewAppointmentOrder order) = 0;
    /// Re-sends the record's lines followed by `line`.
    virtual QCoro::Task<AppendOrderLineResult> appendOrderLine(AppointmentRecord record, qint64 companyId,
                                                               nlohmann::ordered_json line, qint64 partnerId, qint64 orderId) = 0;
    /// Re-sends the record's lines with the invoice partner; an id below 1 is sent as it is.
    virtual QCoro::Task<CancelOrderResult> updatePaymentCustomer(AppointmentRecord record, qint64 companyId, qint64 partnerId,
                                                                 qint64 paymentCustomerId, qint64 orderId) = 0;
    /// Confirms a draft or sent order first, then creates and posts the invoice. The method
    /// is none for a whole invoice, "fixed" or "percentage".
    virtual QCoro::Task<AppointmentInvoiceCreationResult> createInvoiceForOrder(std::optional<QString> method, qint64 companyId,
                                                                                std::optional<double> fixedAmount,
                                                                                std::optional<double> percentage, qint64 orderId,
                                                                                QString rawState) = 0;
    virtual QCoro::Task<CancelOrderResult> cancelInvoiceById(qint64 companyId, qint64 invoiceId) = 0;
    virtual QCoro::Task<CancelOrderResult> validateDeliveryPicking(qint64 companyId, qint64 pickingId, qint64 orderId) = 0;
    virtual QCoro::Task<CancelOrderResult> updateAppointmentDate(QString appointmentAt, qint64 companyId, qint64 partnerId,
                                                                 qint64 orderId) = 0;
    virtual QCoro::Task<CancelOrderResult> updateAppointmentStatus(QString status, qint64 companyId, qint64 partnerId,
                                                                   qint64 orderId) = 0;
    virtual QCoro::Task<CancelOrderResult> cancelOrder(qint64 companyId, qint64 orderId) = 0;
    /// None when the reply is not a success.
    virtual QCoro::Task<std::optional<RefundPreview>> refundPreview(qint64 companyId, qint64 orderId) = 0;
    /// Sent with confirmation; blank texts are left out.
    virtual QCoro::Task<CancelOrderResult> refundSubmit(qint64 companyId, std::optional<QString> reason,
                                                        std::optional<QString> remark, qint64 orderId) = 0;
    /// False only when the request failed or the ERP said {"result": {"success": false}}.
    virtual QCoro::Task<bool> fetchBankStatement(QString brc, qint64 companyId) = 0;

    // ---- Discounts and gift cards ------------------------------------------------------------

    /// Takes `value` off `order` as a fixed amount; `reason` (the coupon code) is sent when
    /// not blank. A switched-off discount on the ERP is refused with wizardUnavailableText().
    /// A reply that did not come is settled by reading the order: a discount line of `value`
    /// that `order` did not have is the discount made (ok, with writeFoundDoneText()); when
    /// the order cannot be read, the next discount of the order reads it before it sends.
    virtual QCoro::Task<SaleOrderDiscountResult> applyDiscount(AppointmentRecord order, qint64 companyId, double value, QString reason) = 0;
    /// Prices the record's saved lines with the gift card `code` (trimmed by the caller);
    /// nothing is saved.
    virtual QCoro::Task<GiftCardPreviewReading> previewGiftCard(AppointmentRecord record, qint64 companyId, QString code) = 0;
    /// Writes the gift card `code` into the order, the record's saved lines re-sent with it;
    /// a refusal always carries a text.
    virtual QCoro::Task<CancelOrderResult> applyGiftCard(AppointmentRecord record, qint64 companyId, QString code, qint64 orderId) = 0;
};

/// The repository over the REST facade's JSON-RPC sale-order operations.
class AppointmentRepositoryImpl final : public AppointmentRepository {
public:
    static QString listErrorText() { return QStringLiteral("Захиалгын мэдээлэл татахад алдаа гарлаа"); }
    static QString wizardUnavailableText()
    {
        return QStringLiteral("Хөнгөлөлтийн wizard идэвхгүй (sale order discount) эсвэл борлуулалтын модуль дутуу.");
    }

    /// Takes the services from the service locator unless given.
    explicit AppointmentRepositoryImpl(std::shared_ptr<ApiService> api = nullptr, std::shared_ptr<StorageService> storage = nullptr);

    QCoro::Task<Result<AppointmentPageResult, AppointmentListLoadException>> getAppointments(AppointmentPageQuery query) override;
    QCoro::Task<Result<std::optional<AppointmentRecord>, AppointmentListLoadException>>
    getAppointmentById(QString orderId, std::optional<QString> orderNo, qint64 companyId, qint64 pageSize) override;
    QCoro::Task<CancelOrderResult> createOrder(NewAppointmentOrder order) override;
    QCoro::Task<AppendOrderLineResult> appendOrderLine(AppointmentRecord record, qint64 companyId, nlohmann::ordered_json line,
                                                       qint64 partnerId, qint64 orderId) override;
    QCoro::Task<CancelOrderResult> updatePaymentCustomer(AppointmentRecord record, qint64 companyId, qint64 partnerId,
                                                         qint64 paymentCustomerId, qint64 orderId) override;
    QCoro::Task<AppointmentInvoiceCreationResult> createInvoiceForOrder(std::optional<QString> method, qint64 companyId,
                                                                        std::optional<double> fixedAmount,
                                                                        std::optional<double> percentage, qint64 orderId,
                                                                        QString rawState) override;
    QCoro::Task<CancelOrderResult> cancelInvoiceById(qint64 companyId, qint64 invoiceId) override;
    QCoro::Task<CancelOrderResult> validateDeliveryPicking(qint64 companyId, qint64 pickingId, qint64 orderId) override;
    QCoro::Task<CancelOrderResult> updateAppointmentDate(QString appointmentAt, qint64 companyId, qint64 partnerId,
                                                         qint64 orderId) override;
    QCoro::Task<CancelOrderResult> updateAppointmentStatus(QString status, qint64 companyId, qint64 partnerId,
                                                           qint64 orderId) override;
    QCoro::Task<CancelOrderResult> cancelOrder(qint64 companyId, qint64 orderId) override;
    QCoro::Task<std::optional<RefundPreview>> refundPreview(qint64 companyId, qint64 orderId) override;
    QCoro::Task<CancelOrderResult> refundSubmit(qint64 companyId, std::optional<QString> reason, std::optional<QString> remark,
                                                qint64 orderId) override;
    QCoro::Task<bool> fetchBankStatement(QString brc, qint64 companyId) override;
    QCoro::Task<SaleOrderDiscountResult> applyDiscount(AppointmentRecord order, qint64 companyId, double value, QString reason) override;
    QCoro::Task<GiftCardPreviewReading> previewGiftCard(AppointmentRecord record, qint64 companyId, QString code) override;
    QCoro::Task<CancelOrderResult> applyGiftCard(AppointmentRecord record, qint64 companyId, QString code, qint64 orderId) override;

    // The reading of a reply, shared by every operation.

    /// A reply succeeded unless its payload says "status_code" "ng" or "success" false; a
    /// payload without a "success" flag goes by the reply's own success.
    static bool isPayloadSuccess(const GenericResponse& response, const nlohmann::ordered_json& payload);
    /// The first usable "error_message_mn", else "error", of the payload, its "ret" and the
    /// reply's `ret`.
    static std::optional<QString> errorMessage(const GenericResponse& response, const nlohmann::ordered_json& payload);
    /// The list's refusal text: "error_message_mn", else the text of the "error" code.
    static QString listErrorMessage(const nlohmann::ordered_json& payload);
    /// The order cancel and refund refusal text; none when the payload names nothing.
    static std::optional<QString> cancelErrorMessage(const nlohmann::ordered_json& payload);
    static std::optional<QString> cancelInvoiceErrorMessage(const nlohmann::ordered_json& payload);

private:
    std::optional<QString> branchCode() const;
    QCoro::Task<CancelOrderResult> singleOrder(QCoro::Task<GenericResponse> request);
    /// A discount sent without an answer: its amount and the order's lines before it.
    struct SentDiscount {
        double value = 0;
        QSet<qint64> linesBefore{};
        std::optional<QString> orderNo{};
    };
    /// Whether the order holds the discount `sent`; none when the order cannot be read.
    QCoro::Task<std::optional<bool>> discountHeld(qint64 companyId, qint64 orderId, SentDiscount sent);

    std::shared_ptr<ApiService> m_api;
    std::shared_ptr<StorageService> m_storage;
    /// The orders whose last discount had no answer and could not be looked up.
    QHash<qint64, SentDiscount> m_unsettledDiscounts;
};

/// The saved lines of an order as every upsert of that order re-sends them: the lines that
/// carry something (a product, a quantity or a total beyond 0.01), each {"product_id",
/// "product_uom_qty", "price_unit", "discount"} (reals), then "id" when stored and "name"
/// when not blank.
nlohmann::ordered_json appointmentOrderLinesToUpsertPayload(const QList<OrderLineRecord>& lines);

} // namespace zarv
