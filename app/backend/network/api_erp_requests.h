#pragma once

#include "utilities/date_time.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

namespace zarv {

// The arguments of the facade's larger ERP requests. ERP identifiers are integers, amounts
// reals, dates and texts text. A value marked "when given" is left out of the request when
// it is absent; "when not blank" leaves out a text that is empty after trimming (the trimmed
// text is sent otherwise).

/// One page of the ERP sale orders (draft, sent and confirmed ones, deliveries included).
struct SaleOrderListQuery {
    /// Always sent: JSON null when absent.
    std::optional<QString> brc{};
    qint64 companyId = 1;
    /// When given.
    std::optional<QString> dateFrom{};
    std::optional<QString> dateTo{};
    qint64 limit = 20;
    qint64 offset = 0;
    /// When given: "paid" for the orders paid in full, "pending" for those with an amount
    /// left to pay.
    std::optional<QString> remainingBalance{};
    /// When not blank.
    QString search{};
    /// The order states listed: the open ones unless a caller asks for more (a single
    /// order looked up after a change may have been cancelled or locked meanwhile).
    QStringList states{QStringLiteral("draft"), QStringLiteral("sent"), QStringLiteral("sale")};
};

/// A whole ERP sale order to create (no `saleOrderId`, or 0) or to update.
struct SaleOrderUpsert {
    /// When not empty.
    QString appointmentStatus{};
    /// Always sent: JSON null when absent.
    std::optional<QString> brc{};
    qint64 companyId = 1;
    /// The order lines as the appointment or sale-order form built them.
    nlohmann::ordered_json orderLines = nlohmann::ordered_json::array();
    qint64 partnerId = 0;
    /// When given.
    std::optional<QString> appointmentAt{};
    std::optional<QString> giftCardNumber{};
    /// When not empty.
    std::optional<QString> tezoAppointmentId{};
    /// When given.
    std::optional<qint64> partnerInvoiceId{};
    std::optional<qint64> partnerShippingId{};
    /// Sent as "id" only when greater than 0.
    std::optional<qint64> saleOrderId{};
    std::optional<QString> shippingChoice{};
};

/// Invoicing a confirmed ERP sale order (posted at once).
struct SaleOrderInvoiceRequest {
    /// When given ("delivered", "percentage", "fixed").
    std::optional<QString> advancePaymentMethod{};
    /// Always sent, in the parameters and on the envelope: JSON null when absent.
    std::optional<QString> brc{};
    qint64 companyId = 1;
    /// When given.
    std::optional<double> fixedAmount{};
    std::optional<double> amount{};
    qint64 orderId = 0;
};

/// A payment registered on an ERP invoice.
struct InvoicePaymentRequest {
    /// When not empty.
    std::optional<QString> brc{};
    qint64 companyId = 1;
    qint64 invoiceId = 0;
    QString memo{};
    /// "yyyy-MM-dd".
    QString paymentDate{};
    double amount = 0;
};

/// The ERP shift report of one POS shift.
struct ErpShiftReportQuery {
    qint64 companyId = 1;
    /// The ERP config and session ids as `checkShiftSessionStatus` answered them; JSON null
    /// leaves the key out.
    nlohmann::ordered_json configId = nullptr;
    nlohmann::ordered_json sessionId = nullptr;
    /// When not blank.
    QString shiftDate{};
    /// When given.
    std::optional<qint64> shiftIndex{};
};

/// The ERP session revenue or payments report.
struct ErpSessionReportQuery {
    qint64 companyId = 1;
    /// As for ErpShiftReportQuery; JSON null leaves the key out.
    nlohmann::ordered_json configId = nullptr;
    /// When not blank.
    QString dateFrom{};
    QString dateTo{};
    nlohmann::ordered_json sessionId = nullptr;
};

/// A date range of the ERP sales and payment reports; dates go out as "yyyy-MM-dd".
struct ErpDateRangeQuery {
    /// When not empty.
    std::optional<QString> brc{};
    qint64 companyId = 1;
    DateTime from{};
    DateTime to{};
};

} // namespace zarv
