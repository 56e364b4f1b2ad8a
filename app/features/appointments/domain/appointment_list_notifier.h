#pragma once

#include "features/appointments/data/appointment_repository.h"
#include "features/appointments/domain/appointment_list_state.h"
#include "features/appointments/domain/vatps_payload.h"
#include "foundation/notifiers/notifier.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <nlohmann/json.hpp>
#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace zarv {

enum class InvoicePaymentMethod { regular, percentage, fixed };

/// What the invoice dialog asks for: a whole invoice, a percentage of the uninvoiced amount
/// or a fixed amount.
struct InvoiceCreationParams {
    InvoicePaymentMethod method = InvoicePaymentMethod::regular;
    /// Set for a percentage.
    std::optional<double> percentage{};
    /// Set for a fixed amount.
    std::optional<double> fixedAmount{};
};

/// A new appointment order as the create-order dialog gives it.
struct AppointmentOrderRequest {
    /// The booking time in the back-office's form (toOdooDatetime).
    QString appointmentAt{};
    qint64 partnerId = 0;
    double quantity = 1;
    double priceUnit = 0;
    std::optional<qint64> productId{};
    std::optional<QString> itemId{};
    std::optional<QString> shippingChoice{};
    std::optional<qint64> partnerShippingId{};
    std::optional<QString> giftCardCode{};
    std::optional<qint64> partnerInvoiceId{};
    std::optional<QString> tezoAppointmentId{};
};

/// A receipt of a split e-receipt that was not registered (its half was refused or lost
/// while the other went through), kept so that exactly that half can be sent again.
struct UnsentVatpsReceipt {
    VatpsReceiptRequest request{};
    /// The name printed on the receipt (the organisation's); none for a person.
    std::optional<QString> customerName{};
};

/// What became of one e-receipt request.
struct VatpsIssue {
    enum class Outcome {
        /// Registered: by its reply, or found among the order's receipts after a lost reply.
        issued,
        /// Not registered (refused, nothing to receipt, or looked up and not there): it may
        /// be asked again.
        refused,
        /// Its reply was lost and the lookup could not tell: the next request of the same
        /// receipt looks it up again before anything is sent.
        unknown,
    };
    Outcome outcome = Outcome::refused;
    /// What is printed: the reply's result map, or {"vatps": the listed receipt}; none when
    /// the receipt is registered but the back-office gave nothing to print.
    std::optional<nlohmann::ordered_json> receipt{};
};

/// Which receipt of an order a request is ("1/" for a person, "3/<register number>").
QString vatpsReceiptKey(const VatpsReceiptRequest& request);
/// The same for a receipt the back-office lists with the order.
QString vatpsListedReceiptKey(const nlohmann::ordered_json& receipt);

/// The state holder of the appointment activity and the only way the appointment screens
/// read and change sale orders. It loads one page of 50 orders at a time with the filters
/// (the back-office filters), collapses overlapping loads into one follow-up, drops replies
/// that a newer request overtook, refreshes single orders after an action, and carries
/// every order action: each checks its input, asks the repository once, shows its outcome
/// as a toast and brings the order in the list up to date. Nothing throws to the callers.
/// A task keeps the notifier alive until it ends. UI thread only.
class AppointmentListNotifier : public Notifier<AppointmentListState>,
                                public std::enable_shared_from_this<AppointmentListNotifier> {
public:
    static QString invalidOrderIdText() { return QStringLiteral("Sale order id буруу байна"); }

    /// Does not load yet: the provider (and whoever builds one) calls start().
    explicit AppointmentListNotifier(std::shared_ptr<AppointmentRepository> repository);

    /// Starts the first load without waiting for it.
    void start();

    // ---- Loading, filters and paging ---------------------------------------------------------

    /// Loads the page of the current filters; a call while a load runs only asks for one
    /// more load after it (with the filters as they are then) and returns at once.
    QCoro::Task<> loadAppointments();
    QCoro::Task<> retryLoadAppointments();
    /// Back to the initial state (filters, page and list cleared), as a list that was never
    /// loaded: a load still out is dropped when it answers. For a sign-out, a reset or a new
    /// pairing; the next screen that shows the list loads it again.
    void invalidate();
    void setDateRange(std::optional<AppointmentDateRange> range);
    void setStatusFilter(AppointmentStatusFilter filter);
    void setSearchText(const QString& text);
    /// Page 1 is the first.
    void goToPage(qint64 page);
    void goToFirstPage();
    void previousPage();
    void nextPage();
    void goToLastPage();

    /// Fetches the order again and puts it in the list; false when it was not found or not
    /// in the list, or the request failed (the list is left as it was).
    QCoro::Task<bool> refreshAppointmentById(QString orderId);
    /// The amount due on the invoice `invoiceId` of a listed order, as the back-office holds
    /// it now (the order is read again and replaced in the list); none when no listed order
    /// has the invoice or the order cannot be read.
    QCoro::Task<std::optional<double>> invoiceAmountDue(qint64 invoiceId);
    /// Puts `record` in the place of the listed order with its id; false when none has it.
    bool replaceAppointment(const AppointmentRecord& record);

    // ---- Order actions -------------------------------------------------------------------------

    QCoro::Task<bool> createAppointmentOrder(AppointmentOrderRequest request);
    QCoro::Task<> fetchBankStatement();
    /// Saves a new line on the order; a refusal comes back with its text, without a toast.
    QCoro::Task<AppendOrderLineResult> appendOrderLine(AppointmentRecord order, nlohmann::ordered_json line);
    /// A payment customer below 1 removes the payment customer.
    QCoro::Task<bool> updatePaymentCustomer(AppointmentRecord order, qint64 paymentCustomerId);
    /// The ids of the new invoices; none when nothing was invoiced.
    QCoro::Task<std::optional<QList<qint64>>> createInvoiceWithParams(AppointmentRecord order, InvoiceCreationParams params);
    QCoro::Task<bool> cancelInvoice(qint64 invoiceId);
    QCoro::Task<bool> validateDeliveryPicking(AppointmentRecord order);
    /// `appointmentAt` in the back-office's form (toOdooDatetime).
    QCoro::Task<bool> updateAppointmentDate(AppointmentRecord order, QString appointmentAt);
    /// "scheduled", "checked_in", "completed" or "no_show".
    QCoro::Task<bool> updateAppointmentStatus(AppointmentRecord order, QString status);
    QCoro::Task<bool> cancelAppointment(AppointmentRecord order);
    /// None for an invalid order or a failed preview; shows nothing.
    QCoro::Task<std::optional<RefundPreview>> fetchRefundPreview(AppointmentRecord order);
    QCoro::Task<bool> submitRefund(AppointmentRecord order, std::optional<QString> reason, std::optional<QString> remark);

    // ---- E-receipt (appointment_vatps_send.cpp) -------------------------------------------------

    /// Issues the national e-receipt of `order` for the person or organisation of `request`:
    /// builds the payload (vatps_payload.h), posts it, shows its own success or error toast
    /// and, on success, refreshes the order, which stays marked as issued in the list even
    /// when the refresh does not bring the mark back. The reply's result map on success; none
    /// on any failure (nothing to receipt, a refusal, a transport failure). Never throws.
    QCoro::Task<std::optional<nlohmann::ordered_json>> sendVatps(AppointmentRecord order, VatpsReceiptRequest request);
    /// As sendVatps, with what became of the receipt. A receipt whose reply was lost is
    /// looked up among the order's receipts before it is shown as not registered, and a
    /// receipt whose lookup could not tell is looked up again before it is sent again.
    QCoro::Task<VatpsIssue> issueVatps(AppointmentRecord order, VatpsReceiptRequest request);
    /// The receipts of a split that are still to be registered for the order (none once every
    /// receipt of it went through); kept for the session, whichever row shows the order.
    QList<UnsentVatpsReceipt> unsentVatpsReceipts(const QString& orderId) const { return m_unsentVatpsReceipts.value(orderId); }
    void keepUnsentVatpsReceipts(const QString& orderId, QList<UnsentVatpsReceipt> receipts);

private:
    /// How one single-order action goes (its texts and whether it marks the order).
    struct SingleOrderAction {
        QString successText;
        QString fallbackText;
        bool marks = false;
        /// Whether the order as the back-office holds it has the change: read after a reply
        /// that did not say it was made, so that a change made all the same is shown as made
        /// and not asked again. None: the outcome is only what the reply said.
        std::function<bool(const AppointmentRecord&)> holds{};
    };
    using OrderRequest = std::function<QCoro::Task<CancelOrderResult>(qint64 orderId)>;

    static AppointmentListState initialState();
    QCoro::Task<> loadOnce();
    /// Fetches the order; none when the request failed or it was not found.
    /// `orderNo` finds an order the list does not hold (the listed one's number is taken
    /// when it is listed).
    QCoro::Task<std::optional<AppointmentRecord>> fetchOrder(QString orderId, std::optional<QString> orderNo = std::nullopt);
    /// The refresh after a change; an order whose refresh failed is known to be old until a
    /// later refresh succeeds.
    QCoro::Task<bool> refreshAfterChange(QString orderId);
    /// The freshest known record of `order`, fetched again first when it is known to be old;
    /// none when that fetch fails.
    QCoro::Task<std::optional<AppointmentRecord>> upToDate(AppointmentRecord order);
    /// After a booking whose reply did not come: whether the back-office holds a draft order
    /// of that customer at that moment (the booking went through). False when it cannot tell.
    QCoro::Task<bool> findBookedOrder(AppointmentOrderRequest request);
    QCoro::Task<bool> runSingleOrderAction(AppointmentRecord order, SingleOrderAction action, OrderRequest request);
    /// Whether the order, read again after an e-receipt without an answer, holds the receipt
    /// `key` (put into `listed` when the order lists it); none when it cannot tell.
    /// `issuedBefore`: the order had an e-receipt before this one was asked.
    QCoro::Task<std::optional<bool>> vatpsRegistered(AppointmentRecord order, QString key, bool issuedBefore,
                                                     std::shared_ptr<std::optional<nlohmann::ordered_json>> listed);
    void markVatpsIssued(const QString& orderId);
    /// The invoice `invoiceId` of a listed order as the back-office holds it now (its order
    /// read again and replaced in the list); none when no listed order has it or the order
    /// cannot be read.
    QCoro::Task<std::optional<InvoiceRecord>> readInvoice(qint64 invoiceId);
    /// The state of that invoice ("posted", "cancel", …); none as for readInvoice.
    QCoro::Task<std::optional<QString>> invoiceState(qint64 invoiceId);
    void mark(const QString& orderId);
    void unmark(const QString& orderId);
    void startLoad();
    template<typename Change>
    void update(Change&& change)
    {
        AppointmentListState next = state();
        change(next);
        setState(std::move(next));
    }

    std::shared_ptr<AppointmentRepository> m_repository;
    quint64 m_requestCounter = 0;
    std::optional<qint64> m_lastCompanyId{};
    bool m_loadInFlight = false;
    bool m_reloadPending = false;
    QSet<QString> m_staleOrderIds{};
    QHash<QString, QList<UnsentVatpsReceipt>> m_unsentVatpsReceipts{};
    /// Per order, the receipts (by vatpsReceiptKey) whose registration is not known, with
    /// whether the order had an e-receipt before (the mark settleKeptWrite reads first on).
    QHash<QString, QHash<QString, bool>> m_lostVatpsReceipts{};
};

} // namespace zarv
