/*
 * Builds the list of bookable times and a modal grid of chips that lets the user pick one.
 * buildDefaultTimeSlots() produces slots and marks those already past, and
 * showTimeSlotPickerDialog() puts a list of slots into the dialog and awaits its result. Inside
 * the dialog, m_slots and m_chips run in parallel by index, and m_selected holds the chosen time
 * as "HH:MM" text. A tap changes m_selected and render() restyles the chips and the confirm button
 * from it. The choice leaves as a QVariant holding a QTime, which fromVariant() turns back into an
 * optional; closing any other way gives no time.
 */
#include "kit/controls/time_slot_picker.h"

#include "kit/basics/kit_text.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/theme/theme_data.h"
#include "utilities/clock.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace zarv {

namespace {

constexpr QRgb kSlotInk = 0xFF1C1C1E;
constexpr QRgb kSlotGreyInk = 0xFFAEAEB2;
constexpr QRgb kSlotBlue = 0xFF0B86F9;
constexpr QRgb kSlotRule = 0xFFD1D1D6;
// Seven chips of 76, six gaps of 8 and two margins of 20 add up to 620, the greatest width
// placement() allows. Changing one of these means changing the others.
constexpr int kSlotColumns = 7;

// Pads both parts to two digits, so 9 and 8 give "09:08". Selection compares such texts for
// equality and the constructor sorts by them, so the padding matters.
QString slotTimeText(int hour, int minute)
{
    return QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
}

// Eight hours of eight times, plus the extra 15:04 and the closing 17:00, give 66 texts. 15:04 is
// added right after 15:00, which keeps the list in time order.
QStringList fixedSlotTexts()
{
    QStringList texts;
    for (int hour = 9; hour <= 16; ++hour)
        for (int minute : {0, 8, 15, 22, 30, 38, 45, 52}) {
            texts.append(slotTimeText(hour, minute));
            if (hour == 15 && minute == 0)
                texts.append(QStringLiteral("15:04"));
        }
    texts.append(QStringLiteral("17:00"));
    return texts;
}

/// A legend entry: a 12 × 12 dot (filled, or a ring 1.5 wide) and its label.
class LegendDot : public QWidget {
public:
    LegendDot(bool filled, QRgb colour, const QString& label, QWidget* parent) : QWidget(parent), m_filled(filled), m_colour(colour)
    {
        auto* row = new QHBoxLayout(this);
        // The left margin leaves room for the painted dot: 12 for the dot and 6 before the label.
        row->setContentsMargins(18, 0, 0, 0);
        row->setSpacing(6);
        auto* text = new QLabel(label, this);
        setTextLook(text, 12, FontWeight::w400, 0xFF8E8E93);
        row->addWidget(text);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The pen is centred on the outline, so half its 1.5 width falls outside. Insetting by
        // 0.75 and drawing 10.5 makes the ring exactly 12 across without clipping.
        const QRectF dot(0.75, (height() - 12) / 2.0 + 0.75, 10.5, 10.5);
        if (m_filled) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(m_colour));
        } else {
            p.setPen(QPen(QColor::fromRgba(m_colour), 1.5));
            p.setBrush(Qt::NoBrush);
        }
        p.drawEllipse(dot);
    }

private:
    bool m_filled;
    QRgb m_colour;
};

// The radius of 19 is half the chip height of 38, which gives fully rounded ends; the two must
// change together.
QString chipStyle(TimeSlotPickerDialog::ChipLook look)
{
    switch (look) {
    case TimeSlotPickerDialog::ChipLook::selected:
        return QStringLiteral("QPushButton { background: %1; border: 1.5px solid %1; border-radius: 19px; color: white;"
                              " font-size: 13px; font-weight: 500; padding: 0; }")
            .arg(cssColour(kSlotBlue));
    case TimeSlotPickerDialog::ChipLook::available:
        return QStringLiteral("QPushButton { background: white; border: 1px solid %1; border-radius: 19px; color: %2;"
                              " font-size: 13px; font-weight: 500; padding: 0; }")
            .arg(cssColour(kSlotRule), cssColour(kSlotInk));
    case TimeSlotPickerDialog::ChipLook::unavailable:
        return QStringLiteral("QPushButton { background: #fff2f2f7; border: 0.5px solid #ffe0e0e0; border-radius: 19px;"
                              " color: %1; font-size: 13px; font-weight: 500; padding: 0; }")
            .arg(cssColour(kSlotGreyInk));
    }
    return {};
}

} // namespace

// Anything but two parts around one colon gives a null QTime, and so does an hour or minute out of
// range such as "25:00". Callers can test isValid().
QTime TimeSlot::toTimeOfDay() const
{
    const QStringList parts = time.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return {};
    return QTime(parts[0].toInt(), parts[1].toInt());
}

QList<TimeSlot> buildDefaultTimeSlots(std::optional<QDate> day)
{
    // Read once, so all slots are judged against the same moment even if the minute turns during
    // the loop.
    const DateTime now = Clock::instance().now().toLocal();
    const DateTime::Parts parts = now.parts();
    const QDate today(parts.year, parts.month, parts.day);
    // No day is treated like today; for a later day each slot stays available. With the clock at
    // 15:05 today, 15:04 is closed and 15:08 is open.
    const bool restricted = !day || !(*day > today);
    QList<TimeSlot> slots;
    for (const QString& text : fixedSlotTexts()) {
        TimeSlot slot{.time = text, .available = true};
        if (restricted) {
            // Today's date at the slot's time; one equal to now is still bookable.
            const QTime at = slot.toTimeOfDay();
            const DateTime moment = DateTime::local(parts.year, parts.month, parts.day, at.hour(), at.minute());
            slot.available = !moment.isBefore(now);
        }
        slots.append(slot);
    }
    return slots;
}

TimeSlotPickerDialog::TimeSlotPickerDialog(QList<TimeSlot> slots, std::optional<QTime> initialTime, QWidget* parent)
    : DialogFrame(parent), m_slots(std::move(slots))
{
    // Comparing text gives time order only for padded times: "9:30" would land after "10:00". This
    // must come before the chips are built, since they share the indices of m_slots.
    std::stable_sort(m_slots.begin(), m_slots.end(), [](const TimeSlot& a, const TimeSlot& b) { return a.time < b.time; });
    // The initial time is kept only if it matches an available slot to the minute; seconds are
    // dropped, so 09:08:30 selects "09:08". A time between slots or on a full one leaves nothing
    // selected.
    if (initialTime && initialTime->isValid()) {
        const QString wanted = slotTimeText(initialTime->hour(), initialTime->minute());
        for (const TimeSlot& slot : m_slots)
            if (slot.time == wanted && slot.available)
                m_selected = wanted;
    }

    setObjectName(QStringLiteral("timeSlotPicker"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QFrame#timeSlotPicker { background: #ffffffff; border-radius: 16px; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("ЦАГ СОНГОХ"), this);
    title->setObjectName(QStringLiteral("timeSlotPickerTitle"));
    title->setAlignment(Qt::AlignCenter);
    setTextLook(title, 16, FontWeight::w700, kSlotInk);
    column->addWidget(title);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("timeSlotScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* grid = new QWidget(scroll);
    auto* chips = new QGridLayout(grid);
    chips->setContentsMargins(20, 0, 20, 0);
    chips->setHorizontalSpacing(8);
    chips->setVerticalSpacing(8);
    for (int i = 0; i < m_slots.size(); ++i) {
        auto* chip = new QPushButton(m_slots[i].time, grid);
        chip->setObjectName(QStringLiteral("slot_") + m_slots[i].time);
        chip->setFixedSize(76, 38);
        chip->setCursor(m_slots[i].available ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // The time is captured by value, so the handler does not depend on the loop or on an
        // index. Unavailable chips stay enabled and connected; tap() is what turns them down.
        connect(chip, &QPushButton::clicked, this, [this, time = m_slots[i].time] { tap(time); });
        // Fills row by row: index 9 goes to row 1, column 2.
        chips->addWidget(chip, i / kSlotColumns, i % kSlotColumns);
        m_chips.append(chip);
    }
    scroll->setWidget(grid);
    // Rows are rounded up and take 46 each, the chip's 38 plus the gap of 8. 14 slots make 2 rows
    // and 92, while 66 make 10 rows and 460, which is capped at 340 and scrolls if the dialog
    // gives no more. An empty list gives 0.
    scroll->setMinimumHeight(std::min(340, int((m_slots.size() + kSlotColumns - 1) / kSlotColumns) * 46));
    column->addWidget(scroll, 1);

    auto* legend = new QHBoxLayout;
    legend->setContentsMargins(20, 0, 20, 0);
    legend->setSpacing(20);
    legend->addStretch(1);
    legend->addWidget(new LegendDot(false, kSlotInk, QStringLiteral("Сул цаг"), this));
    legend->addWidget(new LegendDot(true, kSlotGreyInk, QStringLiteral("Цаг дүүрсэн"), this));
    legend->addStretch(1);
    column->addLayout(legend);

    auto* rule = new QFrame(this);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(cssColour(kSlotRule)));
    column->addWidget(rule);
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(0, 0, 0, 0);
    footer->setSpacing(0);
    m_cancel = new QPushButton(QStringLiteral("Болих"), this);
    m_cancel->setObjectName(QStringLiteral("timeSlotPickerCancel"));
    m_choose = new QPushButton(QStringLiteral("Сонгох"), this);
    m_choose->setObjectName(QStringLiteral("timeSlotPickerChoose"));
    for (QPushButton* button : {m_cancel, m_choose}) {
        button->setFlat(true);
        button->setFixedHeight(48);
        button->setCursor(Qt::PointingHandCursor);
    }
    m_cancel->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; font-size: 16px; }").arg(cssColour(kSlotInk)));
    auto* split = new QFrame(this);
    split->setFixedSize(1, 48);
    split->setStyleSheet(QStringLiteral("background: %1;").arg(cssColour(kSlotRule)));
    footer->addWidget(m_cancel, 1);
    footer->addWidget(split);
    footer->addWidget(m_choose, 1);
    column->addLayout(footer);
    // Closes without a value, which the caller receives as no time.
    connect(m_cancel, &QPushButton::clicked, this, [this] { closeDialog(this); });
    connect(m_choose, &QPushButton::clicked, this, [this] {
        if (!m_selected)
            return;
        for (const TimeSlot& slot : m_slots)
            if (slot.time == *m_selected)
                closeDialog(this, QVariant(slot.toTimeOfDay()));
    });
    // Needs the chips and both buttons in place, and gives them their first look, including a
    // disabled confirm button when nothing is preselected.
    render();
}

// Relies on m_chips having the order of m_slots. Null when no slot has this exact text.
QPushButton* TimeSlotPickerDialog::chip(const QString& time) const
{
    for (int i = 0; i < m_slots.size(); ++i)
        if (m_slots[i].time == time)
            return m_chips[i];
    return nullptr;
}

// Selection is tested first, so it wins over availability. An empty m_selected equals no text, and
// a time not in the list counts as unavailable.
TimeSlotPickerDialog::ChipLook TimeSlotPickerDialog::lookOf(const QString& time) const
{
    if (m_selected == time)
        return ChipLook::selected;
    for (const TimeSlot& slot : m_slots)
        if (slot.time == time)
            return slot.available ? ChipLook::available : ChipLook::unavailable;
    return ChipLook::unavailable;
}

// An unavailable or unknown time leaves the earlier choice as it was. Tapping the selected chip
// again keeps it selected.
void TimeSlotPickerDialog::tap(const QString& time)
{
    for (const TimeSlot& slot : m_slots)
        if (slot.time == time && slot.available) {
            m_selected = time;
            render();
            return;
        }
}

// Derives every look from m_slots and m_selected, so it must run after each change of the
// selection.
void TimeSlotPickerDialog::render()
{
    for (int i = 0; i < m_slots.size(); ++i)
        m_chips[i]->setStyleSheet(chipStyle(lookOf(m_slots[i].time)));
    m_choose->setEnabled(m_selected.has_value());
    m_choose->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; font-size: 16px; font-weight: 600; }")
                                .arg(cssColour(m_selected ? kSlotBlue : kSlotGreyInk)));
}

// Leaves at least 16 on either side: a window 400 wide gives 368, one of 652 or more gives 620.
// The wanted height is asked for at that width, and nine tenths of the window height is passed
// along with it.
QRect TimeSlotPickerDialog::placement(const QSize& window) const
{
    const QSizeF size(window);
    const double width = std::min(620.0, size.width() - 32);
    return DialogGeometry::centred(size, width, wantedHeight(int(width)), size.height() * 0.9);
}

// Ends like the cancel button, with no value, even if a chip is selected.
bool TimeSlotPickerDialog::closeByKey()
{
    closeDialog(this);
    return true;
}

// Both checks are needed: a string counts as convertible to QTime, yet one that does not parse
// yields an invalid time. A missing, foreign or invalid value comes back as no time.
std::optional<QTime> TimeSlotPickerDialog::fromVariant(const std::optional<QVariant>& value)
{
    if (!value || !value->canConvert<QTime>())
        return std::nullopt;
    const QTime time = value->toTime();
    return time.isValid() ? std::optional<QTime>(time) : std::nullopt;
}

QCoro::Task<std::optional<QTime>> showTimeSlotPickerDialog(DialogService& dialogs, std::optional<QTime> initialTime,
                                                          QList<TimeSlot> slots)
{
    DialogRoute* route =
        dialogs.showModal(new TimeSlotPickerDialog(std::move(slots), initialTime), Barrier::dismissible, DialogTransition::quick());
    // With no route there is nothing to wait for, so the caller gets the same answer as after a
    // cancel.
    if (!route)
        co_return std::nullopt;
    QCoro::Task<std::optional<QVariant>> closing = route->result();
    // The task can only be moved, not copied, hence std::move. `dialogs` is not used after this
    // suspension point.
    const std::optional<QVariant> result = co_await std::move(closing);
    co_return TimeSlotPickerDialog::fromVariant(result);
}

} // namespace zarv
