#pragma once

#include "features/appointments/domain/appointment_records.h"

#include <QFrame>
#include <QString>

#include <functional>

class QPushButton;
class QToolButton;

namespace zarv {

// The fixed top of the appointment detail panel and its first cards. All are stateless:
// the panel makes them afresh from the order and its flags whenever something changes, and
// every action goes through a callback of the panel.

/// The title bar: the order number with its state, the customer and booking time (as the
/// order has them, not a pending edit), "Хадгалах" while there are unsaved changes or a save
/// runs, "Цуцлах" while the order may still be cancelled, and the close button ("Хаах"),
/// which closes the details dialog without a result.
class AppointmentDetailHeader : public QFrame {
    Q_OBJECT
public:
    struct Inputs {
        AppointmentRecord order{};
        std::function<void()> onCancel{};
        bool cancelling = false;
        bool hasUnsavedChanges = false;
        bool saving = false;
        std::function<void()> onSave{};
    };

    explicit AppointmentDetailHeader(Inputs inputs, QWidget* parent = nullptr);

    /// Null while not shown.
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    QToolButton* closeButton() const { return m_close; }

private:
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
    QToolButton* m_close = nullptr;
};

/// One row of figures: total, paid, remaining, the refunds when above 0.01, delivery.
class AppointmentDetailSummaryStrip : public QFrame {
    Q_OBJECT
public:
    explicit AppointmentDetailSummaryStrip(const AppointmentRecord& order, QWidget* parent = nullptr);
};

/// The card "Захиалгын мэдээлэл": the customer, validity date, source, the service status,
/// the booking date and time boxes (tappable only with a callback) and the note.
class AppointmentDetailOrderInfoSection : public QFrame {
    Q_OBJECT
public:
    struct Inputs {
        AppointmentRecord order{};
        QString date{};
        QString time{};
        /// A pending booking time is shown: both boxes are highlighted.
        bool changed = false;
        std::function<void()> onPickDate{};
        std::function<void()> onPickTime{};
    };

    explicit AppointmentDetailOrderInfoSection(Inputs inputs, QWidget* parent = nullptr);

    QPushButton* dateBox() const { return m_dateBox; }
    QPushButton* timeBox() const { return m_timeBox; }

private:
    QPushButton* m_dateBox = nullptr;
    QPushButton* m_timeBox = nullptr;
};

/// The card "Дүнгийн мэдээлэл": untaxed, tax, discount, paid, remaining and the total band.
class AppointmentDetailAmountSection : public QFrame {
    Q_OBJECT
public:
    explicit AppointmentDetailAmountSection(const AppointmentRecord& order, QWidget* parent = nullptr);
};

} // namespace zarv
