#pragma once

#include "features/appointments/domain/appointment_records.h"
#include "features/appointments/presentation/appointment_detail_sections.h"
#include "features/appointments/presentation/appointment_screen_hooks.h"
#include "foundation/notifiers/derived_notifier.h"
#include "foundation/notifiers/subscription.h"
#include "kit/controls/time_slot_picker.h"
#include "utilities/date_time.h"

#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace zarv {

class AppointmentDetailAmountSection;
class AppointmentDetailDeliverySection;
class AppointmentDetailHeader;
class AppointmentDetailInvoicesSection;
class AppointmentDetailOrderInfoSection;
class AppointmentDetailOrderLinesSection;
class AppointmentDetailPaymentCustomerSection;
class AppointmentDetailSaleOrderDiscountSection;
class AppointmentDetailSummaryStrip;
class ProviderScope;

/// The detail panel of one appointment order, the content of the details dialog. It follows
/// the order live in the appointment list (the order it was opened with while the list has
/// none) and shows, under a fixed header, the summary strip, the order information beside
/// the amounts, the payment customer, the order lines, the discount, the invoices and the
/// delivery, each where the order calls for it. A new booking time, new lines and a new
/// payment customer wait as pending changes until "Хадгалах": after a question they are sent
/// in that order, one after another; a saved booking time reloads the list and closes the
/// dialog, unless lines or the payment customer are still pending after their save failed,
/// when the list reloads and the panel stays open with what failed. While the service has
/// started (checked in or completed) the booking time cannot be changed and the lines and
/// the discount are locked. Pending changes go with the panel.
class AppointmentDetailContent : public QWidget {
    Q_OBJECT
public:
    AppointmentDetailContent(ProviderScope& scope, AppointmentDetailPanelInputs inputs, QWidget* parent = nullptr);
    ~AppointmentDetailContent() override;

    /// The order as the panel shows it now.
    const AppointmentRecord& liveAppointment() const { return m_live; }
    /// The appointment status, trimmed and lower-cased, is "completed" or "checked_in".
    bool serviceStartedLock() const { return m_live.hasServiceStarted(); }
    bool hasUnsavedChanges() const;
    bool isSaving() const { return m_saving; }
    bool isValidatingDelivery() const { return m_validating; }
    const std::optional<DateTime>& pendingBookingTime() const { return m_pendingBooking; }
    /// The pending booking time's date ("2026-03-05") and time ("09:08"), else the order's.
    QString displayDate() const;
    QString displayTime() const;

    /// The bookable times of the day of `base` on the process clock.
    static QList<TimeSlot> buildTimeSlots(const DateTime& base);
    /// "2026-03-05T09:08:00+08:00": the wall-clock fields with the back-office's offset.
    static QString bookingTimeText(const DateTime& at);
    /// Not delivered yet and a picking can be validated.
    static bool canValidateDeliveryFor(const AppointmentRecord& order);

    /// The wheel date picker from the pending booking time, else the order's, else now; the
    /// day chosen keeps the hour and minute.
    QCoro::Task<> pickDate();
    /// The time-slot picker likewise; the time chosen keeps the day.
    QCoro::Task<> pickTime();
    /// The header's save: asks, then sends the pending changes.
    QCoro::Task<> save();
    QCoro::Task<> validateDelivery();

    // ---- The parts shown (tests) --------------------------------------------------------------
    AppointmentDetailHeader* header() const { return m_header; }
    AppointmentDetailSummaryStrip* summaryStrip() const { return m_strip; }
    AppointmentDetailOrderInfoSection* orderInfo() const { return m_orderInfo; }
    AppointmentDetailAmountSection* amounts() const { return m_amounts; }
    AppointmentDetailPaymentCustomerSection* paymentCustomer() const { return m_paymentCustomer; }
    AppointmentDetailOrderLinesSection* orderLinesSection() const { return m_orderLines; }
    AppointmentDetailSaleOrderDiscountSection* discountSection() const { return m_discount; }
    AppointmentDetailInvoicesSection* invoices() const { return m_invoices; }
    AppointmentDetailDeliverySection* delivery() const { return m_delivery; }

private:
    QCoro::Task<> doSave();
    DateTime baseTime() const;
    void setLive(const std::optional<AppointmentRecord>& listed);
    void render();
    void renderOnce();
    void syncOrderLinesSection();
    void syncDiscountSection();
    template<typename View>
    View* replace(View* old, View* fresh, QVBoxLayout* into);

    ProviderScope& m_scope;
    AppointmentDetailPanelInputs m_inputs;
    AppointmentRecord m_live;
    std::optional<DateTime> m_pendingBooking{};
    bool m_saving = false;
    bool m_validating = false;
    std::shared_ptr<AppointmentPendingFlag> m_pendingLines = std::make_shared<AppointmentPendingFlag>();
    std::shared_ptr<AppointmentPendingFlag> m_pendingCustomer = std::make_shared<AppointmentPendingFlag>();
    AppointmentPendingSave m_saveLines{};
    AppointmentPendingSave m_saveCustomer{};
    bool m_rendering = false;
    bool m_renderAgain = false;

    QVBoxLayout* m_headerSlot = nullptr;
    QVBoxLayout* m_stripSlot = nullptr;
    QVBoxLayout* m_infoSlot = nullptr;
    QVBoxLayout* m_amountSlot = nullptr;
    QVBoxLayout* m_linesSlot = nullptr;
    QVBoxLayout* m_discountSlot = nullptr;
    QVBoxLayout* m_invoicesSlot = nullptr;
    QVBoxLayout* m_deliverySlot = nullptr;
    AppointmentDetailHeader* m_header = nullptr;
    AppointmentDetailSummaryStrip* m_strip = nullptr;
    AppointmentDetailOrderInfoSection* m_orderInfo = nullptr;
    AppointmentDetailAmountSection* m_amounts = nullptr;
    AppointmentDetailPaymentCustomerSection* m_paymentCustomer = nullptr;
    AppointmentDetailOrderLinesSection* m_orderLines = nullptr;
    AppointmentDetailSaleOrderDiscountSection* m_discount = nullptr;
    /// The order id the discount section was made for.
    QString m_discountKey{};
    AppointmentDetailInvoicesSection* m_invoices = nullptr;
    AppointmentDetailDeliverySection* m_delivery = nullptr;

    std::shared_ptr<DerivedNotifier<std::optional<AppointmentRecord>>> m_byId;
    /// The order has an action in progress (a refund request, a cancel, an invoice).
    std::shared_ptr<DerivedNotifier<bool>> m_processing;
    // Last members: they stop listening before the rest goes.
    Subscription m_liveSubscription;
    Subscription m_processingSubscription;
    Subscription m_linesSubscription;
    Subscription m_customerSubscription;
    Subscription m_cancellingSubscription;
};

} // namespace zarv
