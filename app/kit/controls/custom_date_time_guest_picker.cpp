/*
 * Builds a booking form with a month grid, a customer row, time and guest steppers, a note and a
 * save button. The chosen day, time and guest count live in members; the step and tap handlers
 * change them and then call render(), which refreshes the widgets from those members. The customer
 * row is drawn apart by renderCustomerTile(), which also runs when the customer source reports a
 * change or a customer is picked. The first show queues one reload of that source. save() packs
 * the state with choice(), hands it to the onSave callback and closes the dialog.
 */
#include "kit/controls/custom_date_time_guest_picker.h"

#include "foundation/log/log_service.h"
#include "foundation/notifiers/lifetime.h"
#include "foundation/runtime/hook_tables.h"
#include "foundation/runtime/service_locator.h"
#include "kit/basics/kit_debug.h"
#include "kit/basics/kit_icons.h"
#include "kit/basics/kit_text.h"
#include "kit/controls/default_check_selection.h"
#include "kit/controls/default_select_option_tile.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/text_controller.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/overlay/toast_service.h"
#include "kit/theme/theme_data.h"
#include "utilities/clock.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace zarv {

namespace {

// render() indexes the cells by day without a bounds check, so this must not drop below 31.
constexpr int kMaxCells = 42;
// Shared by the weekday row and the day grid, which keeps the names above their columns.
constexpr int kGridSpacing = 4;
constexpr QRgb kPanelColour = MaterialColors::greyShade100;

// The conversion to local time comes first because the day can differ: 23:30 UTC is already 07:30
// of the next day at UTC+8.
QDate dateOf(const DateTime& value)
{
    const DateTime::Parts p = value.toLocal().parts();
    return QDate(p.year, p.month, p.day);
}

/// One day of the month grid.
class DayCell : public QAbstractButton {
public:
    explicit DayCell(QWidget* parent) : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
    }
    // Cells are reused from month to month, so this resets the whole look of one. A past day is
    // only marked, not disabled; it can still be clicked, and tapDay() turns the click down.
    void setDay(int day, bool past, bool selected)
    {
        m_day = day;
        m_past = past;
        m_selected = selected;
        setObjectName(QStringLiteral("bookingDay_%1").arg(day));
        setText(QString::number(day));
        setProperty("past", past);
        setProperty("selected", selected);
        setCursor(past ? Qt::ArrowCursor : Qt::PointingHandCursor);
        update();
    }
    int day() const { return m_day; }
    bool isPast() const { return m_past; }

    // Moves the focus by `delta` days. keyPressEvent() calls it without a test, so it must be set
    // before the cell can receive keys; an empty function would throw.
    std::function<void(int delta)> onMove;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The fill for the selected day wins over the outline. A past day gets no outline under
        // the mouse but still shows one for the keyboard focus.
        if (m_selected) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 8, 8);
            p.fillPath(path, QColor::fromRgba(currentTheme().colorScheme.primary));
        } else if (hasFocus() || (underMouse() && !m_past)) {
            QPainterPath path;
            // The half-pixel inset keeps the one-pixel outline inside the cell.
            path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
            p.setPen(QPen(QColor::fromRgba(withOpacity(currentTheme().colorScheme.primary, 0.55)), 1));
            p.drawPath(path);
        }
        QFont f = font();
        f.setPixelSize(14);
        f.setBold(m_selected);
        p.setFont(f);
        QRgb colour = MaterialColors::black87;
        if (m_past)
            colour = MaterialColors::grey;
        else if (m_selected)
            colour = MaterialColors::white;
        p.setPen(QColor::fromRgba(colour));
        p.drawText(rect(), Qt::AlignCenter, text());
    }
    // Arrows move the focus only; Return and Enter choose the day through the same clicked signal
    // as the mouse. These cases return with the event still accepted, so it does not travel on to
    // the parent widgets. Other keys, such as Space, get the button's usual handling.
    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Left: onMove(-1); return;
        case Qt::Key_Right: onMove(1); return;
        case Qt::Key_Up: onMove(-7); return;
        case Qt::Key_Down: onMove(7); return;
        case Qt::Key_Return:
        case Qt::Key_Enter: click(); return;
        default: QAbstractButton::keyPressEvent(event);
        }
    }

private:
    int m_day = 0;
    bool m_past = false;
    bool m_selected = false;
};

/// The month grid: seven columns 4 apart both ways, each cell three times as wide as high.
class DayGrid : public QWidget {
public:
    explicit DayGrid(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("bookingDayGrid")); }
    // Takes the full list of cells, of which the first `days` are in use; `blanks` is the number
    // of empty places before day 1.
    void setCells(QList<QAbstractButton*> cells, int blanks, int days)
    {
        m_cells = std::move(cells);
        m_blanks = blanks;
        m_days = days;
        place();
    }
    int heightForWidth(int width) const override
    {
        // Adding 6 rounds the division up: 5 blanks and 31 days give 42 / 7 = 6 rows, 3 blanks and
        // 30 days give 39 / 7 = 5.
        const int rows = (m_blanks + m_days + 6) / 7;
        // At width 420 a cell is (420 - 24) / 7 / 3, about 18.86 high, so six rows and five gaps
        // come to 133.
        const double cell = (width - 6.0 * kGridSpacing) / 7.0 / 3.0;
        return int(rows * cell + (rows - 1) * kGridSpacing);
    }
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override { return QSize(420, heightForWidth(420)); }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    // Positions the cells by hand, since the grid has no layout. It runs for a new month and after
    // each resize, and also decides which cells are shown.
    void place()
    {
        const double w = (width() - 6.0 * kGridSpacing) / 7.0;
        const double h = w / 3.0;
        for (int i = 0; i < m_cells.size(); ++i) {
            QAbstractButton* cell = m_cells[i];
            if (i >= m_days) {
                cell->hide();
                continue;
            }
            // With 5 blanks, day 10 has i = 9 and index 14, which puts it in column 0 of row 2.
            const int index = m_blanks + i;
            const int col = index % 7;
            const int row = index / 7;
            cell->setGeometry(int(col * (w + kGridSpacing)), int(row * (h + kGridSpacing)), int(w), int(h));
            cell->show();
        }
        // setFixedHeight() resizes the grid and so leads back here through resizeEvent(). The
        // wanted height depends on the width alone, so the second pass finds it already met and
        // the recursion ends.
        const int wanted = heightForWidth(width());
        if (height() != wanted)
            setFixedHeight(wanted);
    }

    QList<QAbstractButton*> m_cells;
    int m_blanks = 0;
    int m_days = 0;
};

// The button belongs to `parent`; connecting its click is left to the caller.
QToolButton* stepButton(QWidget* parent, KitIcon icon, const QString& name)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(kitIcon(icon, MaterialColors::greyShade800));
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

QWidget* panel(QWidget* parent, const QString& name)
{
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    box->setAttribute(Qt::WA_StyledBackground);
    // The selector names this one widget, so the background and radius do not spread to the
    // children. It works only while the object name set above is the same `name`.
    box->setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; border-radius: 8px; }").arg(name, cssColour(kPanelColour)));
    return box;
}

// Pads with a zero to two places: 7 becomes "07", 12 stays "12".
QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

// Returns a reference to the one shared slot, so a caller can read the source or replace it. The
// slot starts out null and has to be tested before use.
std::shared_ptr<CustomerListSource>& bookingCustomerSource()
{
    static std::shared_ptr<CustomerListSource> source;
    return source;
}

ZARV_HOOK_SEAM(bookingCustomerSource, bookingCustomerSource)

CustomDateTimeGuestPicker::CustomDateTimeGuestPicker(CustomDateTimeGuestPickerSettings settings, QWidget* parent)
    : QWidget(parent),
      m_settings(std::move(settings)),
      m_created(Clock::instance().now().toLocal()),
      m_notes(new TextController(QString(), this)),
      m_customerText(new TextController(QString(), this))
{
    setObjectName(QStringLiteral("customDateTimeGuestPicker"));
    // m_created is fixed here and later serves as the lower limit for the time on this day, see
    // validateTimeAfterNow(). The form starts with exactly this day, hour and minute.
    const DateTime::Parts now = m_created.parts();
    m_selected = QDate(now.year, now.month, now.day);
    m_hour = now.hour;
    m_minute = now.minute;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);

    // 1. The calendar.
    QWidget* calendar = panel(this, QStringLiteral("bookingCalendar"));
    auto* calendarColumn = new QVBoxLayout(calendar);
    calendarColumn->setContentsMargins(12, 8, 12, 12);
    calendarColumn->setSpacing(8);
    auto* header = new QHBoxLayout;
    QToolButton* previous = stepButton(calendar, KitIcon::chevronLeft, QStringLiteral("bookingPreviousMonth"));
    connect(previous, &QToolButton::clicked, this, [this] { previousMonth(); });
    header->addWidget(previous);
    m_month = new QLabel(calendar);
    m_month->setObjectName(QStringLiteral("bookingMonth"));
    m_month->setAlignment(Qt::AlignCenter);
    setTextLook(m_month, 18, FontWeight::w700, currentTheme().colorScheme.primary);
    header->addWidget(m_month, 1);
    QToolButton* next = stepButton(calendar, KitIcon::chevronRight, QStringLiteral("bookingNextMonth"));
    connect(next, &QToolButton::clicked, this, [this] { nextMonth(); });
    header->addWidget(next);
    calendarColumn->addLayout(header);
    auto* weekdays = new QHBoxLayout;
    weekdays->setSpacing(kGridSpacing);
    // The first column is Sunday; the order must agree with leadingBlanks(), which gives 0 for a
    // month that begins on a Sunday.
    for (const char* name : {"НЯ", "ДА", "МЯ", "ЛХ", "ПҮ", "БА", "БЯ"}) {
        auto* label = new QLabel(QString::fromUtf8(name), calendar);
        label->setObjectName(QStringLiteral("bookingWeekday"));
        label->setAlignment(Qt::AlignCenter);
        setTextLook(label, 13, FontWeight::w700, MaterialColors::grey);
        weekdays->addWidget(label, 1);
    }
    calendarColumn->addLayout(weekdays);
    auto* grid = new DayGrid(calendar);
    // render() casts this pointer back to DayGrid without a check, so nothing else may be stored
    // in it.
    m_grid = grid;
    // The cells are made once and refilled for each month. Cell i stands for day i + 1, whatever
    // the number of blanks before it.
    for (int i = 0; i < kMaxCells; ++i) {
        auto* cell = new DayCell(grid);
        cell->hide();
        connect(cell, &QAbstractButton::clicked, this, [this, cell] { tapDay(cell->day()); });
        // One index is one day, so a step of 7 is a week: from day 10 (i = 9) Up goes to index 2,
        // day 3. From day 3 Up would be -5, and the focus stays. m_cellCount includes the blanks,
        // so it can exceed the last day; the visibility test is what stops the focus there.
        cell->onMove = [this, i](int delta) {
            const int target = i + delta;
            if (target >= 0 && target < m_cellCount && target < m_cells.size() && m_cells[target]->isVisible())
                m_cells[target]->setFocus(Qt::OtherFocusReason);
        };
        m_cells.append(cell);
    }
    calendarColumn->addWidget(grid);
    column->addWidget(calendar);

    // 2. The customer row.
    m_customerSlot = new QVBoxLayout;
    // renderCustomerTile() replaces its widget, and this layout holds the tile's place in the
    // column. Added to the column directly, a new tile would land below the save button.
    m_customerSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_customerSlot);

    // 3. Time and guests.
    auto* steppers = new QHBoxLayout;
    steppers->setSpacing(10);
    QWidget* time = panel(this, QStringLiteral("bookingTime"));
    auto* timeRow = new QHBoxLayout(time);
    timeRow->setContentsMargins(12, 6, 12, 6);
    // Builds one up, label, down column. `label` is a reference to the member pointer, so the call
    // also fills m_hourLabel or m_minuteLabel, which render() needs. The buttons are named after
    // the label, as in "bookingHourUp".
    const auto stepper = [&](QLabel*& label, const QString& name, std::function<void()> up, std::function<void()> down) {
        auto* box = new QVBoxLayout;
        box->setSpacing(0);
        QToolButton* upButton = stepButton(time, KitIcon::arrowUp, name + QStringLiteral("Up"));
        connect(upButton, &QToolButton::clicked, this, std::move(up));
        box->addWidget(upButton, 0, Qt::AlignHCenter);
        label = new QLabel(time);
        label->setObjectName(name);
        label->setAlignment(Qt::AlignCenter);
        setTextLook(label, 22, FontWeight::w700, MaterialColors::black87);
        box->addWidget(label);
        QToolButton* downButton = stepButton(time, KitIcon::arrowDown, name + QStringLiteral("Down"));
        connect(downButton, &QToolButton::clicked, this, std::move(down));
        box->addWidget(downButton, 0, Qt::AlignHCenter);
        timeRow->addLayout(box);
    };
    timeRow->addStretch(1);
    stepper(m_hourLabel, QStringLiteral("bookingHour"), [this] { hourUp(); }, [this] { hourDown(); });
    auto* colon = new QLabel(QStringLiteral(" : "), time);
    setTextLook(colon, 22, FontWeight::w700, MaterialColors::black87);
    timeRow->addWidget(colon);
    stepper(m_minuteLabel, QStringLiteral("bookingMinute"), [this] { minuteUp(); }, [this] { minuteDown(); });
    timeRow->addStretch(1);
    steppers->addWidget(time, 1);

    QWidget* guests = panel(this, QStringLiteral("bookingGuests"));
    auto* guestRow = new QHBoxLayout(guests);
    guestRow->setContentsMargins(12, 6, 12, 6);
    guestRow->addStretch(1);
    guestRow->addWidget(kitIconLabel(KitIcon::person, MaterialColors::greyShade700, 24, guests));
    m_minus = stepButton(guests, KitIcon::remove, QStringLiteral("bookingGuestMinus"));
    connect(m_minus, &QToolButton::clicked, this, [this] { guestMinus(); });
    guestRow->addWidget(m_minus);
    m_guestLabel = new QLabel(guests);
    m_guestLabel->setObjectName(QStringLiteral("bookingGuestCount"));
    m_guestLabel->setAlignment(Qt::AlignCenter);
    setTextLook(m_guestLabel, 16, FontWeight::w700, MaterialColors::black87);
    guestRow->addWidget(m_guestLabel);
    m_plus = stepButton(guests, KitIcon::add, QStringLiteral("bookingGuestPlus"));
    connect(m_plus, &QToolButton::clicked, this, [this] { guestPlus(); });
    guestRow->addWidget(m_plus);
    guestRow->addStretch(1);
    steppers->addWidget(guests, 1);
    column->addLayout(steppers);

    // 4. The note.
    QirInputFieldSettings note;
    // The text lives in m_notes, where choice() reads it, and not in a copy kept by the picker.
    note.controller = m_notes;
    note.hint = QStringLiteral("Тайлбар");
    note.borderType = BorderType::full;
    note.radius = 10;
    note.fillColor = kPanelColour;
    note.required = false;
    // Each edit runs the full render(); the comparison in renderCustomerTile() spares the customer
    // tile from being rebuilt at every keystroke.
    note.onChanged = [this](const QString&) { render(); };
    m_note = new QirInputField(std::move(note), this);
    m_note->setObjectName(QStringLiteral("bookingNote"));
    column->addWidget(m_note);

    // 5. Save, 6. the extra button.
    QirDynamicButtonSettings save;
    save.height = 50;
    save.label = m_settings.saveLabel.value_or(QStringLiteral("Хадгалах"));
    save.fullWidth = true;
    save.buttonStyle = QirButtonStyle::main;
    save.borderRadius = 10;
    // The local `save` hides the method of that name, hence the explicit `this->`.
    save.onTap = [this] { this->save(); };
    m_save = new QirDynamicButton(std::move(save), this);
    m_save->setObjectName(QStringLiteral("bookingSave"));
    column->addWidget(m_save);
    if (m_settings.extraButton) {
        // From here on the picker owns the button and destroys it with itself.
        m_settings.extraButton->setParent(this);
        column->addWidget(m_settings.extraButton);
    }

    // Subscribed only now because the callback fills m_customerSlot, which has to exist before it
    // can run.
    if (m_settings.customers)
        m_customerSubscription = m_settings.customers->listenToCustomers([this] { renderCustomerTile(); });
    // Fills the labels and the grid for the first time and creates the customer tile.
    render();
}

CustomDateTimeGuestPicker::~CustomDateTimeGuestPicker() = default;

// Number of empty places before day 1 in a week that starts on Sunday: a Sunday start gives 7 % 7
// = 0, a Saturday start gives 6.
int CustomDateTimeGuestPicker::leadingBlanks(int year, int month)
{
    return QDate(year, month, 1).dayOfWeek() % 7; // Qt: Monday 1 … Sunday 7
}

// QDate knows the leap years, so February gives 28 or 29.
int CustomDateTimeGuestPicker::daysInMonth(int year, int month)
{
    return QDate(year, month, 1).daysInMonth();
}

// `day` belongs to the month on show and must exist in it; tapDay() checks the range before
// asking. The comparison uses the clock's current day and not m_created, so a form left open past
// midnight greys out the old day at the next render(). Today itself is not past.
bool CustomDateTimeGuestPicker::isPastDay(int day) const
{
    const QDate today = dateOf(Clock::instance().now());
    return QDate(m_selected.year(), m_selected.month(), day) < today;
}

// Lifts a time that lies before the form's opening time, and only when the opening day is
// selected; on other days the time is left alone. The four time steppers call it after their
// change and before render().
void CustomDateTimeGuestPicker::validateTimeAfterNow()
{
    const DateTime::Parts created = m_created.parts();
    if (m_selected != QDate(created.year, created.month, created.day))
        return;
    // Hour and minute are reset together. Opened at 14:35, a step down from 15:10 gives 14:10,
    // which becomes 14:35; 16:10 stays, because its hour is already later.
    if (m_hour < created.hour || (m_hour == created.hour && m_minute < created.minute)) {
        m_hour = created.hour;
        m_minute = created.minute;
    }
}

// Wraps from 23 to 0 without moving to the next day. On the opening day the wrapped time may be
// too early and is then lifted again.
void CustomDateTimeGuestPicker::hourUp()
{
    m_hour = m_hour == 23 ? 0 : m_hour + 1;
    validateTimeAfterNow();
    render();
}

// Wraps from 0 to 23 on the same day.
void CustomDateTimeGuestPicker::hourDown()
{
    m_hour = m_hour == 0 ? 23 : m_hour - 1;
    validateTimeAfterNow();
    render();
}

// 59 wraps to 0 and the hour is not carried.
void CustomDateTimeGuestPicker::minuteUp()
{
    m_minute = (m_minute + 1) % 60;
    validateTimeAfterNow();
    render();
}

void CustomDateTimeGuestPicker::minuteDown()
{
    // Adding 59 steps back by one without a negative remainder: 0 becomes 59, and 30 becomes 89 %
    // 60 = 29.
    m_minute = (m_minute + 59) % 60;
    validateTimeAfterNow();
    render();
}

void CustomDateTimeGuestPicker::guestPlus()
{
    // With a limit of 4, the step from 3 to 4 passes and the next one only shows the warning.
    // Without a limit the count has no upper bound here.
    if (m_settings.seatLimit && m_guests >= *m_settings.seatLimit) {
        // A missing toast service drops the message, but the count is still held.
        if (const auto toasts = getIt.find<ToastService>())
            toasts->showWarningToastMessage(QStringLiteral("Суудлын хязгаар хэтэрсэн байна!"));
        return;
    }
    ++m_guests;
    render();
}

// The count stays at 1 or more. render() also disables the button at 1, so this test covers calls
// that do not come from the button.
void CustomDateTimeGuestPicker::guestMinus()
{
    if (m_guests > 1)
        --m_guests;
    render();
}

// m_selected is both the chosen day and the month on show, so paging also moves the choice to day
// 1. Starting from day 1 means a month's length plays no part: the 31st leads to the 1st of the
// month before.
void CustomDateTimeGuestPicker::previousMonth()
{
    m_selected = QDate(m_selected.year(), m_selected.month(), 1).addMonths(-1);
    render();
}

// Also selects day 1; addMonths() carries December over into January of the next year.
void CustomDateTimeGuestPicker::nextMonth()
{
    m_selected = QDate(m_selected.year(), m_selected.month(), 1).addMonths(1);
    render();
}

// The guard for past days sits here because their cells remain clickable. The range is tested
// first, so isPastDay() sees only days that exist.
void CustomDateTimeGuestPicker::tapDay(int day)
{
    if (day < 1 || day > daysInMonth(m_selected.year(), m_selected.month()) || isPastDay(day))
        return;
    m_selected = QDate(m_selected.year(), m_selected.month(), day);
    render();
}

// Takes a snapshot and changes nothing. The time is local with the seconds at 0, and both texts
// lose the white space around them.
BookingChoice CustomDateTimeGuestPicker::choice() const
{
    BookingChoice result;
    result.dateTime = DateTime::local(m_selected.year(), m_selected.month(), m_selected.day(), m_hour, m_minute, 0);
    result.guestCount = m_guests;
    result.customerText = m_customerText->text().trimmed();
    result.customer = m_customer;
    result.notes = m_notes->text().trimmed();
    return result;
}

void CustomDateTimeGuestPicker::save()
{
    // This runs from a button tap, and an exception must not escape into Qt's event handling.
    // Failures are logged instead, and the dialog closes whether or not the callback succeeded.
    try {
        const BookingChoice result = choice();
        if (m_settings.onSave)
            m_settings.onSave(result);
    } catch (const std::exception& e) {
        kitDebug(QStringLiteral("CustomDateTimeGuestPicker: save failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        kitDebug(QStringLiteral("CustomDateTimeGuestPicker: save failed"));
    }
    closeDialog(this);
}

// Shows the customers in a searchable dialog and stores the picked one. Without a source, with an
// empty list or without a dialog service it does nothing.
void CustomDateTimeGuestPicker::chooseCustomer()
{
    if (!m_settings.customers)
        return;
    // The list is copied once; the options and the lookup after the pick both use this copy, so a
    // reload while the dialog is open cannot make them disagree.
    const QList<PosCustomerModel> customers = m_settings.customers->customerList();
    const auto dialogs = getIt.find<DialogService>();
    if (customers.isEmpty() || !dialogs)
        return;
    // The same handler goes to the selection and to the dialog box that shows it.
    auto handler = std::make_shared<DialogHandler>();
    DefaultCheckSelectionSettings pick;
    pick.title = QStringLiteral("Харилцагч сонгох");
    pick.searchable = true;
    pick.handler = handler;
    for (const PosCustomerModel& customer : customers) {
        auto option = std::make_shared<DefaultCheckSelectionOption>();
        option->key = customer.pk.value_or(QString());
        option->label = customer.name.value_or(QString());
        pick.options.append(option);
    }
    if (m_customer) {
        // The current customer is passed as a new option with the same key and label, not as one
        // of the objects in pick.options.
        auto current = std::make_shared<DefaultCheckSelectionOption>();
        current->key = m_customer->pk.value_or(QString());
        current->label = m_customer->name.value_or(QString());
        pick.preselected = current;
    }
    // The picker may be gone by the time the dialog answers, hence the QPointer. A null option
    // leaves the present customer in place.
    pick.onSave = [self = QPointer<CustomDateTimeGuestPicker>(this), customers](const CheckSelectionOption& option) {
        if (!self || !option)
            return;
        std::optional<PosCustomerModel> found;
        for (const PosCustomerModel& customer : customers)
            if (customer.pk.value_or(QString()) == option->key) {
                found = customer;
                break;
            }
        // When no key matches, the first customer is taken. first() is valid because an empty list
        // has already returned above.
        self->m_customer = found ? found : std::optional<PosCustomerModel>(customers.first());
        self->renderCustomerTile();
    };
    dialogs->showCustomDialogBox(new DefaultCheckSelection(std::move(pick)), QString(), {.handler = handler});
}

// Returns only the cells of the month on show; the spare ones after the last day are left out.
QList<QAbstractButton*> CustomDateTimeGuestPicker::dayCells() const
{
    const int days = daysInMonth(m_selected.year(), m_selected.month());
    return m_cells.mid(0, days);
}

// Brings the widgets into line with the members. It uses the labels, the grid and the buttons
// without null tests, so it may run only once the constructor has built them.
void CustomDateTimeGuestPicker::render()
{
    m_month->setText(QLocale().toString(m_selected, QStringLiteral("MMM yyyy")));
    const int blanks = leadingBlanks(m_selected.year(), m_selected.month());
    const int days = daysInMonth(m_selected.year(), m_selected.month());
    m_cellCount = blanks + days;
    for (int i = 0; i < days; ++i)
        static_cast<DayCell*>(m_cells[i])->setDay(i + 1, isPastDay(i + 1), i + 1 == m_selected.day());
    // Comes after the setDay() calls, so that the cells carry the new month's days before the grid
    // places and shows them.
    static_cast<DayGrid*>(m_grid)->setCells(m_cells, blanks, days);
    m_hourLabel->setText(twoDigits(m_hour));
    m_minuteLabel->setText(twoDigits(m_minute));
    m_guestLabel->setText(QString::number(m_guests) + QStringLiteral(" Зочин"));
    m_minus->setEnabled(m_guests >= 2);
    renderCustomerTile();
}

// Replaces the customer tile when its content has changed. The new settings are built first and
// compared with those of the tile on show.
void CustomDateTimeGuestPicker::renderCustomerTile()
{
    const bool offered = m_settings.customers && !m_settings.customers->customerList().isEmpty();
    DefaultSelectOptionTileSettings tile;
    tile.label = m_customer ? QStringLiteral("Харилцагч") : QStringLiteral("Харилцагч сонгох");
    tile.value = m_customer ? m_customer->name.value_or(QString()) : QString();
    tile.backgroundColor = kPanelColour;
    tile.borderType = SelectionOptionBorderType::underline;
    tile.radius = 8;
    // Without customers to offer, the tile gets no tap action.
    if (offered)
        tile.onTap = [this] { chooseCustomer(); };
    // Two std::function objects cannot be compared, so only the presence of onTap counts. The
    // remaining settings are the same each time and need no test.
    const bool same = m_customerTile && m_customerTile->settings().label == tile.label
        && m_customerTile->settings().value == tile.value && bool(m_customerTile->settings().onTap) == offered;
    if (same)
        return;
    // Read before the old tile is hidden, because hiding takes the focus away from it.
    const bool hadFocus = m_customerTile && m_customerTile->hasFocus();
    if (m_customerTile) {
        m_customerSlot->removeWidget(m_customerTile);
        // deleteLater() acts only once control is back in the event loop, which lets a running
        // handler of the old tile finish. Until then the tile must be out of sight.
        m_customerTile->hide();
        m_customerTile->deleteLater();
    }
    m_customerTile = new DefaultSelectOptionTile(std::move(tile), this);
    m_customerTile->setObjectName(QStringLiteral("bookingCustomer"));
    m_customerSlot->addWidget(m_customerTile);
    // Hands the focus on, so a keyboard user keeps their place when the tile is swapped.
    if (hadFocus)
        m_customerTile->setFocus(Qt::OtherFocusReason);
}

void CustomDateTimeGuestPicker::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_reloadStarted)
        return;
    // Set before the call is queued, so hiding and showing the picker again does not start a
    // second reload.
    m_reloadStarted = true;
    // After the first frame, when the picker is still shown, the customers are reloaded.
    QMetaObject::invokeMethod(this, [self = QPointer<CustomDateTimeGuestPicker>(this)] {
        // The dialog may have been closed between queuing and running; then there is nothing to
        // reload for.
        if (self && self->isVisible())
            self->reloadCustomers();
    }, Qt::QueuedConnection);
}

// showEvent() drops the returned task, so nobody waits for this. It draws nothing itself; the tile
// is redrawn when the listenToCustomers() callback runs.
QCoro::Task<> CustomDateTimeGuestPicker::reloadCustomers()
{
    const Alive alive(this);
    // A copy of the pointer in the coroutine keeps the source alive during the download, even if
    // the picker and its settings are destroyed meanwhile.
    const std::shared_ptr<CustomerListSource> source = m_settings.customers;
    if (!source)
        co_return;
    try {
        QCoro::Task<> reload = source->downloadCustomers();
        co_await reload;
        // The picker may have been destroyed during the wait. Code that uses members has to come
        // after this test.
        if (!alive)
            co_return;
    } catch (...) {
        // A failed reload leaves the list the registry holds.
    }
}

} // namespace zarv
