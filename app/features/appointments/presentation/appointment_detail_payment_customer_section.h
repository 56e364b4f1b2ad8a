#pragma once

#include "features/appointments/domain/appointment_records.h"
#include "features/appointments/presentation/appointment_detail_sections.h"
#include "foundation/records/sale/customer.h"

#include <QFrame>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace zarv {

class BusySpinner;
class ProviderScope;

/// What the panel hands its payment-customer section.
struct AppointmentPaymentCustomerSectionInputs {
    /// The order as the panel has it live; later versions come through setAppointment.
    AppointmentRecord appointment{};
    /// The order is cancelled: nothing can be changed.
    bool cancelled = false;
    /// Raised while a change is staged; lowered once it was saved.
    std::shared_ptr<AppointmentPendingFlag> pendingCustomer{};
    /// Called once, when the section starts, with its save of the staged change.
    std::function<void(AppointmentPendingSave)> registerSave{};
};

/// The card "Төлбөрийн харилцагч" of the detail panel: the partner that receives the order's
/// invoices. A partner picked among the ERP companies, or the default payment customer
/// (Tezo000) on a clear, is only staged here, with the note "Хадгалах товч дарж хадгална";
/// the panel's save sends it through the list notifier. Closing the panel drops a staging.
class AppointmentDetailPaymentCustomerSection : public QFrame {
    Q_OBJECT
public:
    AppointmentDetailPaymentCustomerSection(ProviderScope& scope, AppointmentPaymentCustomerSectionInputs inputs, QWidget* parent = nullptr);

    /// The live order and whether it is cancelled.
    void setAppointment(const AppointmentRecord& appointment, bool cancelled);

    /// The picker may be opened and the clear control acts: not cancelled, not busy, the
    /// order has a customer partner, is not cancelled and has an integer id.
    bool canEdit() const;
    bool isStaged() const { return m_staged; }
    std::optional<qint64> stagedPartnerId() const { return m_stagedId; }
    bool isBusy() const { return m_busy; }

    /// Opens the company picker when editable and stages the partner chosen.
    QCoro::Task<> openPicker();
    /// Stages `customer`; a customer without a usable id is refused with a toast.
    void stageSelection(const Customer& customer);
    /// Stages the default payment customer in place of the one shown.
    QCoro::Task<> stageClear();
    /// Sends the staged change; a refusal keeps it staged.
    QCoro::Task<> savePendingCustomer();

    // ---- What the card shows (tests) ----------------------------------------------------------
    QPushButton* field() const { return m_field; }
    QLabel* nameLabel() const { return m_name; }
    QToolButton* clearButton() const { return m_clear; }
    QLabel* note() const { return m_note; }

private:
    void render();
    void setBusy(bool busy);

    ProviderScope& m_scope;
    AppointmentPaymentCustomerSectionInputs m_inputs;
    bool m_busy = false;
    bool m_staged = false;
    std::optional<qint64> m_stagedId{};
    std::optional<QString> m_stagedName{};
    QPushButton* m_field = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_name = nullptr;
    BusySpinner* m_spinner = nullptr;
    QToolButton* m_clear = nullptr;
    QLabel* m_arrow = nullptr;
    QLabel* m_note = nullptr;
};

} // namespace zarv
