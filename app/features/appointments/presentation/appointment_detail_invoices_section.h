#pragma once

#include "features/appointments/domain/appointment_records.h"

#include <QFrame>

#include <functional>

class QPushButton;

namespace zarv {

/// The invoices card of the detail panel: the count of all invoices, then the ordinary
/// invoices under "Нэхэмжлэх" and the credit notes under "Буцаалт", each with its total,
/// paid and remaining amounts and its payment status. Stateless: made afresh from the order.
class AppointmentDetailInvoicesSection : public QFrame {
    Q_OBJECT
public:
    explicit AppointmentDetailInvoicesSection(const AppointmentRecord& order, QWidget* parent = nullptr);
};

/// The delivery card of the detail panel: the order's delivery state, weight, picking count
/// and carrier, its pickings, and "Хүргэлт баталгаажуулах" while the next picking can be
/// validated or a validation runs. Stateless: made afresh from the order and the flags.
class AppointmentDetailDeliverySection : public QFrame {
    Q_OBJECT
public:
    struct Inputs {
        AppointmentRecord order{};
        bool canValidate = false;
        bool validating = false;
        std::function<void()> onValidate{};
    };

    explicit AppointmentDetailDeliverySection(Inputs inputs, QWidget* parent = nullptr);

    /// Null while not shown.
    QPushButton* validateButton() const { return m_validate; }

private:
    QPushButton* m_validate = nullptr;
};

} // namespace zarv
