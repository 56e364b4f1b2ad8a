#pragma once

#include "kit/dialogs/dialog_frame.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

#include <qcorotask.h>

#include <optional>

class QPushButton;

namespace zarv {

class DialogService;

/// One bookable time of a day: "09:08" (two-digit hours and minutes) and whether it may be
/// chosen.
struct TimeSlot {
    QString time{};
    bool available = true;

    /// The hour and minute of the text.
    QTime toTimeOfDay() const;
    bool operator==(const TimeSlot&) const = default;
};

/// The 66 bookable times of a day, in order: each hour from 09 to 16 at :00, :08, :15, :22,
/// :30, :38, :45 and :52, the extra "15:04" after "15:00", and "17:00". For a day after
/// today (on the process clock) every slot is available; for today, for an earlier day and
/// without a day the slots before the current time of day are not (one equal to it is).
QList<TimeSlot> buildDefaultTimeSlots(std::optional<QDate> day);

/// The time-slot picker: white, corners 16, at most 620 wide; the title "ЦАГ СОНГОХ", the
/// slots as chips in time order (selected, available or taken), the legend "Сул цаг" /
/// "Цаг дүүрсэн", and "Болих" / "Сонгох". Only an available chip can be selected; "Сонгох"
/// is active only with a selection and closes the dialog with its time.
class TimeSlotPickerDialog : public DialogFrame {
    Q_OBJECT
public:
    enum class ChipLook { selected, available, unavailable };

    TimeSlotPickerDialog(QList<TimeSlot> slots, std::optional<QTime> initialTime, QWidget* parent = nullptr);

    QRect placement(const QSize& window) const override;
    bool closeByKey() override;

    /// The slots in the order shown.
    const QList<TimeSlot>& slots() const { return m_slots; }
    /// The selected slot's text, none without a selection.
    const std::optional<QString>& selected() const { return m_selected; }
    /// The chip of `time`, or null.
    QPushButton* chip(const QString& time) const;
    ChipLook lookOf(const QString& time) const;
    QPushButton* chooseButton() const { return m_choose; }
    QPushButton* cancelButton() const { return m_cancel; }
    /// A tap on the chip of `time`: selects it when it is available.
    void tap(const QString& time);

    static std::optional<QTime> fromVariant(const std::optional<QVariant>& value);

private:
    void render();

    QList<TimeSlot> m_slots;
    std::optional<QString> m_selected{};
    QList<QPushButton*> m_chips;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_choose = nullptr;
};

/// Opens the time-slot picker over the dialog service's window and completes with the
/// chosen time, or none when it was closed without "Сонгох" (also when nothing could open).
QCoro::Task<std::optional<QTime>> showTimeSlotPickerDialog(DialogService& dialogs, std::optional<QTime> initialTime,
                                                          QList<TimeSlot> slots);

} // namespace zarv
