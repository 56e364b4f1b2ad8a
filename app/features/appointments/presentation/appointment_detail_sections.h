#pragma once

#include "features/appointments/domain/appointment_records.h"
#include "foundation/notifiers/notifier.h"

#include <nlohmann/json.hpp>
#include <qcorotask.h>

#include <functional>
#include <memory>

namespace zarv {

/// A flag that a section of the detail panel raises while it holds changes not yet saved.
/// The panel owns it and listens to it (its save button follows it); the section only sets it.
class AppointmentPendingFlag : public Notifier<bool> {
public:
    AppointmentPendingFlag() : Notifier(false) {}
    void set(bool pending) { setState(pending); }
};

/// A section's save of its pending changes, run by the panel's save in its turn.
using AppointmentPendingSave = std::function<QCoro::Task<>()>;

/// What the panel hands its order-lines section.
struct AppointmentOrderLinesSectionInputs {
    /// The order as the panel has it live; later versions come through setAppointment.
    AppointmentRecord appointment;
    /// Appends one line map to the order (the list notifier's appendOrderLine for the order).
    std::function<QCoro::Task<AppendOrderLineResult>(nlohmann::ordered_json line)> appendLine;
    /// Raised while a draft row holds a product.
    std::shared_ptr<AppointmentPendingFlag> pendingLines;
    /// Called once, when the section starts, with its save of every draft row.
    std::function<void(AppointmentPendingSave)> registerSave;
    /// The service has started (completed or checked in): no new lines.
    bool serviceStartedLock = false;
};

/// What the panel hands its discount and gift-card section. The panel makes a fresh section
/// for each order id.
struct AppointmentDiscountSectionInputs {
    AppointmentRecord appointment;
    /// The service has started: the section is shown locked.
    bool locked = false;
    /// Reloads the list and closes the dialog; run after a discount or gift card was applied.
    std::function<QCoro::Task<>()> refreshAndClose;
};

} // namespace zarv
