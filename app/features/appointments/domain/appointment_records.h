#pragma once

#include "utilities/date_time.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>

namespace zarv {

// The appointment records: ERP sale orders with a booking time, as the appointment screens
// hold them. They are plain values built from the back-office's sale-order JSON by
// mapSaleOrder (data/sale_order_mapping.h), which states each field's wire key and
// fallback; nothing stores them. Money texts are Format::formatCurrency texts ("0.00₮").

/// The payment labels every appointment screen compares as texts.
namespace PaymentLabel {
inline const QString paid = QStringLiteral("Төлсөн");
inline const QString partial = QStringLiteral("Хэсэгчлэн");
inline const QString unpaid = QStringLiteral("Төлөөгүй");
inline const QString inPayment = QStringLiteral("Төлбөрт");
} // namespace PaymentLabel

/// How far apart two amounts of an order may be and still count as equal (paid against
/// total, residual against total); compared with almostZero on top.
inline constexpr double kAppointmentAmountTolerance = 0.01;

/// One tax of an order line.
struct OrderLineTaxRecord {
    QString name{};
    /// The rate; finite, 0 otherwise.
    double amount = 0;
    /// "percent", "fixed", …; empty when absent.
    QString amountType{};
    QString taxProductCode{};

    bool operator==(const OrderLineTaxRecord&) const = default;
};

/// One sale-order line.
struct OrderLineRecord {
    /// 0 for a line that is not stored yet.
    qint64 id = 0;
    qint64 productId = 0;
    QString name = QStringLiteral("Бараа");
    double quantity = 0;
    double priceUnit = 0;
    /// Percent.
    double discount = 0;
    double priceSubtotal = 0;
    double priceTax = 0;
    double priceTotal = 0;
    /// The tax classification code of the line; empty when none.
    QString taxProductCode{};
    double listPrice = 0;
    /// The barcode of the e-receipt; never empty.
    QString barcode = QStringLiteral("8901234567890");
    std::optional<QList<OrderLineTaxRecord>> taxes{};
    std::optional<QList<qint64>> taxIds{};
    std::optional<QString> rewardProgramType{};

    /// listPrice − priceTotal, not below 0.
    double discountAmount() const;

    bool operator==(const OrderLineRecord&) const = default;
};

/// One invoice or credit note of an order.
struct InvoiceRecord {
    qint64 id = 0;
    QString name = QStringLiteral("-");
    QString ref = QStringLiteral("-");
    QString invoiceDate = QStringLiteral("-");
    QString paymentStatus = PaymentLabel::unpaid;
    QString paymentCode = QStringLiteral("-");
    QString currencyName = QStringLiteral("-");
    /// "cancel" for a cancelled invoice.
    QString state{};
    /// "out_refund" for a credit note.
    QString moveType = QStringLiteral("out_invoice");
    /// One invoice covers several orders.
    bool isConsolidated = false;
    bool isDownpayment = false;
    qint64 linkedSaleOrderCount = 0;
    QString amountTotal = QStringLiteral("0.00₮");
    double amountTotalValue = 0;
    double amountUntaxedValue = 0;
    double amountResidualValue = 0;
    /// The untaxed share of the residual.
    double residualUntaxedEstimate = 0;
    QString amountResidual = QStringLiteral("0.00₮");
    QString amountPaid = QStringLiteral("0.00₮");

    /// The stored numbers, 0 where they are not finite.
    double amountUntaxedNum() const;
    double amountResidualNum() const;
    double amountResidualUntaxedEstimate() const;
    /// The diagnostic form: "id", "name", "note", "paymentDate", "paymentStatus",
    /// "paymentId", "paymentType", "amountTotal", "move_type".
    nlohmann::ordered_json toJson() const;

    bool operator==(const InvoiceRecord&) const = default;
};

/// One delivery picking of an order.
struct PickingRecord {
    qint64 id = 0;
    QString name = QStringLiteral("-");
    /// "done", "cancel", "draft" and others.
    QString state{};
    QString partnerName = QStringLiteral("-");
    QString scheduledDate = QStringLiteral("-");

    bool operator==(const PickingRecord&) const = default;
};

/// One ERP sale order with its booking time. The derived getters below are the only source
/// of the decisions the list, the rows, the detail panel and the dialogs take on an order.
struct AppointmentRecord {
    /// The sale-order id as text; the actions parse it (parsedOrderId).
    QString id{};
    qint64 partnerId = 0;
    QString orderNo = QStringLiteral("-");
    QString customerName = QStringLiteral("-");
    QString customerLastName = QStringLiteral("-");
    QString customerPhone = QStringLiteral("-");
    /// The shown booking date "yyyy-MM-dd" and time "HH:mm"; "-" without any date.
    QString date = QStringLiteral("-");
    QString time = QStringLiteral("-");
    /// The state label ("Ноорог", "Илгээсэн", "Баталгаажсан", other codes upper-cased).
    QString state = QStringLiteral("-");
    QString totalAmount = QStringLiteral("0.00₮");
    double totalAmountValue = 0;
    QString untaxedAmount = QStringLiteral("0.00₮");
    QString taxAmount = QStringLiteral("0.00₮");
    double untaxedAmountValue = 0;
    double taxAmountValue = 0;
    std::optional<double> postedInvoicingNetAmount{};
    QString discountAmount = QStringLiteral("0.00₮");
    double discountAmountValue = 0;
    QString paidAmount = QStringLiteral("0.00₮");
    double paidAmountValue = 0;
    QString residualAmount = QStringLiteral("0.00₮");
    double residualAmountValue = 0;
    QString invoiceName = QStringLiteral("-");
    qint64 invoiceCount = 0;
    QList<InvoiceRecord> invoices{};
    QList<OrderLineRecord> orderLines{};
    QString paymentStatus = PaymentLabel::unpaid;
    QString paymentCode = QStringLiteral("-");
    QString validityDate = QStringLiteral("-");
    qint64 lineCount = 0;
    std::optional<DateTime> orderedAt{};
    std::optional<DateTime> serviceAppointmentAt{};
    /// "draft", "sent", "sale", "cancel", … as sent.
    QString rawState{};
    QString orderSource = QStringLiteral("-");
    QString note{};
    QString deliveryState = QStringLiteral("none");
    double shippingWeight = 0;
    qint64 pickingCount = 0;
    std::optional<qint64> carrierId{};
    QString carrierName = QStringLiteral("-");
    bool ebarimtSuccess = false;
    /// The e-receipts registered for the order, as the back-office lists them under
    /// "ebarimt" "receipts" (each with its "bill_type", "customer_no" and the receipt's
    /// values); empty when it lists none.
    nlohmann::ordered_json ebarimtReceipts = nlohmann::ordered_json::array();
    /// "scheduled", "checked_in", "completed", "no_show".
    std::optional<QString> appointmentStatus{};
    qint64 pricelistId = 0;
    std::optional<QString> pricelistName{};
    std::optional<QString> paymentCustomerName{};
    std::optional<qint64> paymentCustomerId{};
    std::optional<QString> paymentCustomerRegistry{};
    bool skipAppointmentFinancials = false;
    QList<PickingRecord> pickings{};

    /// The order id when `id` reads as an integer of at least 1.
    std::optional<qint64> parsedOrderId() const;

    bool hasPaymentCustomer() const;
    /// The payment customer as the screens name it: its name; for one the order names by id
    /// alone, the customer when it is the same partner, else its number; empty without one.
    QString shownPaymentCustomerName() const;
    /// The first picking that is neither done, cancelled nor a draft.
    std::optional<PickingRecord> validatablePicking() const;
    bool canAddUnsavedOrderLines() const;
    bool shouldDisplayOrderLinesSection() const;
    bool isAppointmentServiceCompleted() const;
    /// The service has started: the appointment status, trimmed and lower-cased, is
    /// "completed" or "checked_in". The booking time, new lines and discounts are locked.
    bool hasServiceStarted() const;
    /// The size of the order's refunds: OrderRefundInvoiceUtils::refundDiscountMagnitude of
    /// its invoices.
    double refundInvoiceDiscountMagnitude() const;
    bool isFullyPaid() const;
    /// Nothing is left to collect: the order is cancelled, or its credit notes give back its
    /// whole total. Its balance then stands for no debt of the customer.
    bool owesNothing() const;
    /// The remaining balance as the cashier is shown it: 0 when the order owes nothing.
    double shownResidualValue() const;
    QString shownResidualAmount() const;
    /// The payment pill's text: the order's state for a cancelled order ("Цуцлагдсан"),
    /// "Буцаагдсан" for one refunded whole, else `paymentStatus`.
    QString shownPaymentStatus() const;
    /// A draft or sent order is confirmed before it is invoiced.
    bool needsConfirmation() const;
    bool canCreateInvoice() const;
    /// The total less the invoices that are not cancelled (credit notes with their positive
    /// total); 0 when that is not above 0.
    double uninvoicedAmountValue() const;
    /// The payment label from the order's own amounts.
    QString localPaymentStatus() const;

    bool operator==(const AppointmentRecord&) const = default;
};

/// Credit notes and ordinary invoices of an order. Pure; nothing fails.
namespace OrderRefundInvoiceUtils {
/// A credit note: "out_refund" as its (trimmed) move type, case-sensitive.
bool isRefundInvoice(const InvoiceRecord& invoice);
bool isNormalInvoice(const InvoiceRecord& invoice);
/// The credit notes of `invoices`, in their order.
QList<InvoiceRecord> refundInvoices(const QList<InvoiceRecord>& invoices);
/// The other invoices, in their order.
QList<InvoiceRecord> normalInvoices(const QList<InvoiceRecord>& invoices);
/// The sum of the credit notes' totals (a total that is not finite counts as 0); 0 for none.
double sumRefundAmountTotal(const QList<InvoiceRecord>& invoices);
/// |sumRefundAmountTotal|: refunds may come positive or negative; mixed signs offset.
double refundDiscountMagnitude(const QList<InvoiceRecord>& invoices);
} // namespace OrderRefundInvoiceUtils

// ---- Results of the repository -------------------------------------------------------------

struct AppointmentPageResult {
    QList<AppointmentRecord> appointments{};
    /// Matching orders on the back-office.
    qint64 total = 0;
    /// The page size in force.
    qint64 limit = 0;

    bool operator==(const AppointmentPageResult&) const = default;
};

/// The outcome of every single-order operation (create, cancel, invoice cancel, payment
/// customer, delivery, booking time, status, refund request).
struct CancelOrderResult {
    bool ok = false;
    /// The back-office's text when not ok; none on success or when it gave no usable text.
    std::optional<QString> message{};
    /// Not ok because no usable answer came: the back-office may have made the change.
    bool outcomeUnknown = false;

    bool operator==(const CancelOrderResult&) const = default;
};

struct AppendOrderLineResult {
    bool ok = false;
    std::optional<QString> message{};

    bool operator==(const AppendOrderLineResult&) const = default;
};

struct AppointmentInvoiceCreationResult {
    /// The request succeeded.
    bool ok = false;
    /// At least one invoice id came back.
    bool created = false;
    QList<qint64> invoiceIds{};
    std::optional<QString> message{};
    /// Not ok because the confirmation that goes before the invoice had no usable answer:
    /// the back-office may have confirmed the order; nothing was invoiced.
    bool confirmOutcomeUnknown = false;

    bool operator==(const AppointmentInvoiceCreationResult&) const = default;
};

struct RefundPreview {
    bool penaltyApplies = false;
    double penaltyPercent = 0;
    /// Above 0.
    double refundLineRatio = 1;
    /// The totals of the order's posted invoices.
    double postedInvoicesTotal = 0;

    bool operator==(const RefundPreview&) const = default;
};

/// Why a page of appointments could not be loaded.
struct AppointmentListLoadException {
    /// Shown to the user.
    QString message{};
    bool isTimeout = false;
    /// 60 s on a time-out.
    std::optional<std::chrono::seconds> waited{};

    /// "AppointmentListLoadException: " and the message.
    QString toString() const;

    bool operator==(const AppointmentListLoadException&) const = default;
};

} // namespace zarv
