#pragma once

#include "features/appointments/domain/appointment_records.h"
#include "foundation/notifiers/notifier.h"

#include <qcorotask.h>

#include <functional>
#include <optional>
#include <memory>

class QWidget;

namespace zarv {

class ProviderScope;

/// What the details dialog hands the order's detail panel.
struct ErpPartner;

/// The details dialog's cancelling flag, which the panel listens to.
class AppointmentCancellingFlag : public Notifier<bool> {
public:
    AppointmentCancellingFlag() : Notifier(false) {}
    void set(bool cancelling) { setState(cancelling); }
};

struct AppointmentDetailPanelInputs {
    /// The order as the row had it; the panel follows it live through the list.
    AppointmentRecord order;
    /// The order cancel flow (a refund request when paid, else the plain cancel).
    std::function<void()> onCancel;
    /// True while the plain cancel runs; the panel listens to it.
    std::shared_ptr<AppointmentCancellingFlag> cancelling;
    /// Saves a new booking time (the back-office's form); answers whether it was saved.
    std::function<QCoro::Task<bool>(QString appointmentAt)> onSaveBookingTime;
    /// Validates the order's delivery; answers whether it went through.
    std::function<QCoro::Task<bool>()> onValidateDelivery;
    /// Reloads the list, then closes the dialog.
    std::function<QCoro::Task<>()> onRefreshAndClose;
};

/// Builds the detail panel inside the details dialog.
using AppointmentDetailPanelFactory = std::function<QWidget*(ProviderScope& scope, AppointmentDetailPanelInputs inputs, QWidget* parent)>;

/// The seams of the appointment screens that other parts of this feature fill in its
/// registration: the detail panel and the payment customer's partner picker. While a seam is empty the screens show the kit's
/// stand-in in its place.
struct AppointmentScreenHooks {
    AppointmentDetailPanelFactory detailPanel{};
    /// The partner picker of the invoice dialog's payment customer (companies only); none
    /// when nothing was chosen.
    std::function<QCoro::Task<std::optional<ErpPartner>>(ProviderScope& scope)> pickPaymentCustomer{};
};
AppointmentScreenHooks& appointmentScreenHooks();

} // namespace zarv
