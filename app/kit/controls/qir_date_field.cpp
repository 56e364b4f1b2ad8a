/*
 * Draws a date input and runs the calendar dialog that edits it. The dates live in one list shared
 * with the parent; the dialog reads and writes it through the field and keeps no copy, so closing
 * it undoes nothing. A tap or key starts a coroutine that marks the field open, shows the dialog
 * and waits for its close. A picked day goes through pick and setDates into the list and on to
 * onChanged, while a quick range goes through applyRange, which also closes the dialog. The dialog
 * holds a guarded pointer to the field, which may be destroyed first.
 */
#include "kit/controls/qir_date_field.h"

#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_paint.h"
#include "kit/basics/kit_text.h"
#include "kit/controls/option_row.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/overlay/toast_service.h"
#include "kit/theme/theme_data.h"
#include "utilities/clock.h"
#include "utilities/format.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <stdexcept>

namespace zarv {

namespace {

constexpr int kDecoratedHeight = 60;
constexpr int kHeaderHeight = 100;
constexpr QRgb kCalendarBlue = MaterialColors::blue;

QRgb chosenTextColour()
{
    // A fully transparent theme colour counts as not set, as the text would be invisible with it.
    const QRgb colour = currentTheme().textTheme.bodyMedium.color;
    return qAlpha(colour) ? colour : MaterialColors::black87;
}

QDate dateOf(const DateTime& value)
{
    // Converts to local time before taking the parts, so that an instant stored in another zone
    // falls on the day the user sees.
    const DateTime::Parts p = value.toLocal().parts();
    return QDate(p.year, p.month, p.day);
}

DateTime dayOf(const QDate& date)
{
    // Gives local midnight. Picked days are all made here, so two picks of the same day compare
    // equal, which pick relies on.
    return DateTime::local(date.year(), date.month(), date.day());
}

/// The date part of `now` (local midnight).
DateTime startOfDay(const DateTime& now)
{
    return dayOf(dateOf(now));
}

/// One card of the quick-range panel; a tap (or Enter, Space) applies its range.
class PresetCard : public OptionRow {
public:
    PresetCard(const QuickRange& range, std::function<void()> onTap, QWidget* parent)
        : OptionRow(QStringLiteral("quickRange"), std::move(onTap), parent)
    {
        // Makes Qt repaint the card as the pointer enters or leaves it; paintEvent chooses the
        // fill by underMouse and would otherwise show an old state.
        setAttribute(Qt::WA_Hover);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 8, 10, 8);
        row->setSpacing(8);
        row->addWidget(kitIconLabel(range.icon, kCalendarBlue, 18, this), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        label = new QLabel(range.label, this);
        label->setObjectName(QStringLiteral("quickRangeLabel"));
        setTextLook(label, 13, FontWeight::w600, MaterialColors::black87);
        texts->addWidget(label);
        if (range.subtitle) {
            auto* sub = new QLabel(*range.subtitle, this);
            sub->setObjectName(QStringLiteral("quickRangeSubtitle"));
            setTextLook(sub, 11, FontWeight::w400, MaterialColors::grey);
            texts->addWidget(sub);
        }
        row->addLayout(texts, 1);
    }
    QLabel* label = nullptr;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps the whole 1-pixel outline inside the card; centred on the
        // very edge, half of it would be cut off.
        const QPainterPath path = roundedRectPath(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8);
        p.fillPath(path, QColor::fromRgba(underMouse() || hasFocus() ? MaterialColors::blueShade50 : MaterialColors::white));
        p.setPen(QPen(QColor::fromRgba(hasFocus() ? kCalendarBlue : MaterialColors::greyShade200), 1));
        p.drawPath(path);
    }
};

/// A panel with a rounded grey box behind it.
class PresetPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPainterPath path = roundedRectPath(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12);
        p.fillPath(path, QColor::fromRgba(MaterialColors::greyShade50));
        p.setPen(QPen(QColor::fromRgba(MaterialColors::greyShade200), 1));
        p.drawPath(path);
    }
};

/// The dialog's header: a thin grey line along its bottom.
class HeaderBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(QPen(QColor::fromRgba(MaterialColors::greyShade300), 1));
        p.drawLine(0, height() - 1, width(), height() - 1);
    }
};

} // namespace

// --- QirDateField --------------------------------------------------------------------------

QirDateField::QirDateField(QirDateFieldSettings settings, QWidget* parent)
    : QWidget(parent), m_settings(std::move(settings))
{
    setObjectName(QStringLiteral("qirDateField"));
    // value() dereferences the pointer without a test, so a list must exist from here on, even
    // when the parent gave none.
    if (!m_settings.value)
        m_settings.value = std::make_shared<DateList>();
    const int height = int(m_settings.height);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    m_field = new QWidget(this);
    m_field->setObjectName(QStringLiteral("qirDateFieldBox"));
    m_field->setFocusPolicy(Qt::StrongFocus);
    m_field->setCursor(Qt::PointingHandCursor);
    m_field->setFixedHeight(m_settings.boxed ? height : kDecoratedHeight);
    // The box is a plain QWidget without a class of its own: eventFilter paints it and handles its
    // mouse and keys.
    m_field->installEventFilter(this);
    auto* fieldRow = new QHBoxLayout(m_field);
    fieldRow->setContentsMargins(14, 0, 14, 0);
    m_text = new QLabel(m_field);
    m_text->setObjectName(QStringLiteral("qirDateFieldText"));
    // With the width hint ignored, a long range text cannot widen the field or push the button out
    // of the row.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Clicks on the text go through to the box, where eventFilter looks for them; the caption
    // needs the same.
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_settings.labelWhenFilled) {
        auto* stack = new QVBoxLayout;
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
        m_caption = new QLabel(m_settings.hintText, m_field);
        m_caption->setObjectName(QStringLiteral("qirDateFieldCaption"));
        m_caption->setAttribute(Qt::WA_TransparentForMouseEvents);
        setTextLook(m_caption, 11, FontWeight::w400, MaterialColors::grey);
        stack->addStretch(1);
        stack->addWidget(m_caption);
        stack->addWidget(m_text);
        stack->addStretch(1);
        fieldRow->addLayout(stack);
    } else {
        fieldRow->addWidget(m_text);
    }
    row->addWidget(m_field, 1);

    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("qirDateFieldButton"));
    m_button->setToolTip(QStringLiteral("Огноо сонгох"));
    m_button->setFixedSize(height, height);
    m_button->setIconSize(QSize(20, 20));
    m_button->setCursor(Qt::PointingHandCursor);
    connect(m_button, &QToolButton::clicked, this, [this] { startPicker(); });
    row->addWidget(m_button, 0, Qt::AlignVCenter);

    setFixedHeight(m_settings.boxed ? height : kDecoratedHeight);
    // fullWidth is tested first, so a width given along with it has no effect.
    if (m_settings.fullWidth)
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    else if (m_settings.width)
        setFixedWidth(int(*m_settings.width));
    render();
}

QirDateField::~QirDateField()
{
    // The dialog is created without the field as its parent, so it would stay on screen with
    // nothing left to edit.
    if (m_route)
        m_route->close();
}

QString QirDateField::displayText(const DateList& value, QirDateFieldType type)
{
    // A single date reads the first element alone. A range needs exactly two elements, both set: 1
    // and 7 March 2024 give "2024-03-01 - 2024-03-07", while a started range holding only 1 March
    // gives an empty text, and the field goes on showing its hint.
    if (type == QirDateFieldType::single) {
        if (!value.isEmpty() && value.first())
            return Format::formats(value.first()->toLocal());
        return QString();
    }
    if (value.size() == 2 && value[0] && value[1])
        return Format::formats(value[0]->toLocal()) + QStringLiteral(" - ") + Format::formats(value[1]->toLocal());
    return QString();
}

QString QirDateField::shownText() const
{
    const QString text = displayText(value(), m_settings.fieldType);
    return text.isEmpty() ? m_settings.hintText : text;
}

DateTime QirDateField::monthsBack(const DateTime& day, int months)
{
    const DateTime::Parts p = day.toLocal().parts();
    // The month may come out as zero or negative and DateTime::local is relied on to carry it into
    // the year before: three months back from 15 January gives month -2, which is 15 October of
    // the previous year.
    return DateTime::local(p.year, p.month - months, p.day);
}

QList<QuickRange> QirDateField::quickRanges(const DateTime& now)
{
    const DateTime today = startOfDay(now);
    // Both ends count as part of a range. The week therefore goes back 518400 seconds, which is 6
    // days of 86400: on 10 March it runs from 4 to 10 March, seven days in all. Every range ends
    // today, at local midnight.
    return {
        {KitIcon::today, QStringLiteral("Өнөөдөр"), std::nullopt, today, today},
        {KitIcon::weekView, QStringLiteral("Долоо хоног"), QStringLiteral("Сүүлийн 7 өдөр"),
         today - std::chrono::seconds(518'400), today},
        {KitIcon::calendarMonth, QStringLiteral("Сар"), QStringLiteral("Сүүлийн 1 сар"), monthsBack(today, 1), today},
        {KitIcon::dateRange, QStringLiteral("3 сар"), QStringLiteral("Сүүлийн 3 сар"), monthsBack(today, 3), today},
    };
}

// Brings text, caption, button and border in line with the list and m_open. It runs only from the
// constructor and after the field's own changes, so a parent that writes the shared list directly
// does not see the new text until the next of these.
void QirDateField::render()
{
    const QString chosen = displayText(value(), m_settings.fieldType);
    m_text->setText(chosen.isEmpty() ? m_settings.hintText : chosen);
    // While nothing is chosen the main text is the hint itself, so the caption would repeat it.
    if (m_caption)
        m_caption->setVisible(!chosen.isEmpty());
    if (chosen.isEmpty())
        setTextLook(m_text, 14, FontWeight::w400, MaterialColors::greyShade500);
    else
        setTextLook(m_text, 14, FontWeight::w500, chosenTextColour());
    const QRgb border = m_open ? withOpacity(currentTheme().colorScheme.primary, 0.55) : MaterialColors::greyShade300;
    const double width = m_open ? 1.4 : 1.0;
    m_button->setIcon(kitIcon(KitIcon::calendar, m_open ? currentTheme().colorScheme.primary : MaterialColors::greyShade600));
    // The placeholders are filled in order: background, border width, border colour, then the
    // colour of the focus border.
    m_button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: %2px solid %3; border-radius: 10px; }"
                                           " QToolButton:focus { border: 2px solid %4; }")
                                .arg(cssColour(MaterialColors::greyShade50))
                                .arg(width)
                                .arg(cssColour(border), cssColour(withOpacity(currentTheme().colorScheme.primary, 0.55))));
    // The box takes its border from m_open in eventFilter, so it has to be painted again here.
    m_field->update();
}

void QirDateField::setOpen(bool open)
{
    m_open = open;
    render();
}

void QirDateField::setDates(const DateList& dates)
{
    // The list is cleared and refilled in place, because the parent shares this very object;
    // replacing the pointer would cut that link. For the same reason `dates` must not be the
    // field's own list, which would be empty before it is copied.
    m_settings.value->clear();
    for (const std::optional<DateTime>& d : dates)
        m_settings.value->append(d);
    render();
    if (m_settings.onChanged)
        m_settings.onChanged(*m_settings.value);
}

void QirDateField::applyRange(const DateTime& from, const DateTime& to)
{
    m_settings.value->clear();
    m_settings.value->append(from);
    m_settings.value->append(to);
    render();
    // The callback gets a copy, so it may change the shared list without altering the dates it is
    // reading.
    const DateList copy = *m_settings.value;
    if (m_settings.onChanged)
        m_settings.onChanged(copy);
    // The order is report, close, onDone, so onDone finds the new dates in place. `from` and `to`
    // can belong to a card of the dialog being closed, so keep every use of them above this line.
    if (m_route)
        m_route->close();
    if (m_settings.onDone)
        m_settings.onDone();
}

void QirDateField::startPicker()
{
    // While the dialog is up, further taps and keys do nothing. The test is made here only;
    // openDatePicker does not repeat it for a direct caller.
    if (m_open)
        return;
    startDetached(openDatePicker(), QStringLiteral("[QirDateField] the date picker"));
}

QCoro::Task<> QirDateField::openDatePicker()
{
    // The field can be destroyed while the coroutine waits for the dialog. After the wait, members
    // may be reached through this guarded pointer only, never through `this`.
    QPointer<QirDateField> self(this);
    setOpen(true);
    const auto dialogs = getIt.find<DialogService>();
    DialogRoute* route = nullptr;
    if (dialogs) {
        // One reading of the clock serves the whole dialog: the limits of the calendar, the month
        // it opens on and the quick ranges all follow from it.
        const DateTime now = Clock::instance().now();
        route = dialogs->showModal(new DatePickerDialog(this, now), Barrier::dismissible, DialogTransition::frame());
    }
    // Covers both a missing dialog service and a dialog that got no route. The open mark is taken
    // back before the throw, since startPicker would otherwise refuse every later tap.
    if (!route) {
        setOpen(false);
        throw std::runtime_error("no window to show the date picker over");
    }
    m_route = route;
    QCoro::Task<std::optional<QVariant>> closing = route->result();
    // Resumes however the dialog was closed: by its buttons, a key, a quick range or the
    // destructor of the field.
    co_await closing;
    if (self) {
        self->m_route = nullptr;
        self->setOpen(false);
    }
}

bool QirDateField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_field)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    // Replaces the box's own painting; returning true below keeps the widget from handling the
    // event again.
    case QEvent::Paint: {
        QPainter p(m_field);
        p.setRenderHint(QPainter::Antialiasing);
        const bool square = m_settings.borderType == DateBorderType::rectangle;
        const double radius = square ? 0 : m_settings.radius;
        const bool focused = m_open;
        const double width = focused ? 1.4 : 1.0;
        const QRgb colour = focused ? withOpacity(currentTheme().colorScheme.primary, 0.55) : MaterialColors::greyShade300;
        // Insets by half the pen width, 0.7 for the open border of 1.4, so that the line lies
        // wholly inside the box.
        const QRectF box = QRectF(m_field->rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
        const QPen pen(QColor::fromRgba(colour), width);
        if (!m_settings.boxed && m_settings.borderType == DateBorderType::underline) {
            // A bottom line only; the fill keeps its top corners rounded by 4.
            QPainterPath fill;
            fill.addRoundedRect(QRectF(m_field->rect()), 4, 4);
            fill.addRect(QRectF(0, m_field->height() - 4, m_field->width(), 4));
            p.fillPath(fill.simplified(), QColor::fromRgba(MaterialColors::greyShade50));
            p.setPen(pen);
            p.drawLine(QPointF(0, box.bottom()), QPointF(m_field->width(), box.bottom()));
        } else {
            const QPainterPath path = roundedRectPath(box, radius);
            p.fillPath(path, QColor::fromRgba(MaterialColors::greyShade50));
            p.setPen(pen);
            p.drawPath(path);
        }
        // Keyboard focus gets the same colour and width as the open state, so it is drawn only
        // while the dialog is closed.
        if (m_field->hasFocus() && !m_open) {
            p.setPen(QPen(QColor::fromRgba(withOpacity(currentTheme().colorScheme.primary, 0.55)), 1.4));
            p.drawPath(roundedRectPath(box, radius));
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The release must still be over the box, so a press dragged off it opens nothing.
        if (mouse->button() == Qt::LeftButton && m_field->rect().contains(mouse->position().toPoint()))
            startPicker();
        return true;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_F4) {
            startPicker();
            return true;
        }
        // Other keys are left to the box, so that Tab, for one, goes on moving the focus.
        return false;
    }
    case QEvent::FocusIn:
    // The focus outline is part of the painting above and has to appear or go with the focus.
    case QEvent::FocusOut: m_field->update(); return false;
    default: return false;
    }
}

// --- DatePickerDialog ----------------------------------------------------------------------

DatePickerDialog::DatePickerDialog(QirDateField* field, const DateTime& today)
    : m_field(field), m_today(dateOf(today))
{
    setObjectName(QStringLiteral("datePickerDialog"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QFrame#datePickerDialog { background: #ffffffff; border-radius: 0px; }"));
    const QirDateFieldSettings& s = field->settings();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new HeaderBar(this);
    header->setObjectName(QStringLiteral("datePickerHeader"));
    header->setFixedHeight(kHeaderHeight);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 0, 20, 0);
    m_close = new QToolButton(header);
    m_close->setObjectName(QStringLiteral("datePickerClose"));
    m_close->setIcon(kitIcon(KitIcon::clear, MaterialColors::black));
    m_close->setIconSize(QSize(40, 40));
    m_close->setAutoRaise(true);
    m_close->setCursor(Qt::PointingHandCursor);
    connect(m_close, &QToolButton::clicked, this, [this] { closeDialog(this); });
    headerRow->addWidget(m_close);
    auto* title = new QLabel(s.hintText, header);
    title->setObjectName(QStringLiteral("datePickerTitle"));
    title->setAlignment(Qt::AlignCenter);
    setTextLook(title, 20, FontWeight::w700, MaterialColors::black);
    headerRow->addWidget(title, 1);
    m_save = new QToolButton(header);
    m_save->setObjectName(QStringLiteral("datePickerSave"));
    m_save->setText(QStringLiteral("Хадгалах"));
    m_save->setCursor(Qt::PointingHandCursor);
    m_save->setAutoRaise(true);
    m_save->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 16px; font-weight: 600; border: none;"
                                         " padding: 8px 12px; } QToolButton:hover, QToolButton:focus { background: %2;"
                                         " border-radius: 6px; }")
                              .arg(cssColour(kCalendarBlue), cssColour(MaterialColors::blueShade50)));
    connect(m_save, &QToolButton::clicked, this, [this] { save(); });
    headerRow->addWidget(m_save);
    column->addWidget(header);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("datePickerScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("datePickerBody"));
    auto* bodyRow = new QHBoxLayout(body);
    // The side margin is 6 % of the width of the field's window: 60 pixels in a window of 1000.
    const int side = field->window() ? int(field->window()->width() * 0.06) : 20;
    bodyRow->setContentsMargins(side, 16, side, 16);
    bodyRow->setSpacing(16);

    m_calendar = new QCalendarWidget(body);
    m_calendar->setObjectName(QStringLiteral("datePickerCalendar"));
    m_calendar->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    m_calendar->setFirstDayOfWeek(Qt::Sunday);
    m_calendar->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setGridVisible(false);
    m_calendar->setMinimumHeight(340);
    QPalette palette = m_calendar->palette();
    palette.setColor(QPalette::Highlight, QColor::fromRgba(kCalendarBlue));
    palette.setColor(QPalette::HighlightedText, QColor::fromRgba(MaterialColors::white));
    m_calendar->setPalette(palette);
    // The month navigation in the kit's chevrons.
    for (const auto& [name, glyph] : {std::pair{"qt_calendar_prevmonth", KitIcon::chevronLeft},
                                      std::pair{"qt_calendar_nextmonth", KitIcon::chevronRight}}) {
        // These are the names Qt gives the calendar's inner buttons. They are not part of its
        // public interface, hence the test: a button that is not found leaves the others
        // untouched.
        if (auto* arrow = m_calendar->findChild<QToolButton*>(QLatin1String(name))) {
            arrow->setIcon(kitIcon(glyph, MaterialColors::white));
            arrow->setIconSize(QSize(24, 24));
        }
    }
    // Qt shows Saturday and Sunday in red by default; this gives them a dark text like the other
    // days.
    QTextCharFormat weekend;
    weekend.setForeground(QColor::fromRgba(MaterialColors::black87));
    m_calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
    m_calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
    // Without limits the calendar runs from 1970 to 1 January fifty years on, so 2074 when today
    // is in 2024. Today itself can be picked under either limit, and with both set only
    // disablePastDates counts.
    QDate minimum(1970, 1, 1);
    QDate maximum(m_today.year() + 50, 1, 1);
    if (s.disablePastDates)
        minimum = m_today;
    else if (s.disableFutureDates)
        maximum = m_today;
    m_calendar->setDateRange(minimum, maximum);
    // The English locale gives the weekday letters; the month is named as the till names it,
    // on the page and in its menu; the calendar writes its own English name again as it
    // redraws its navigation (a new page, a new selection, its first showing).
    connect(m_calendar, &QCalendarWidget::currentPageChanged, this, &DatePickerDialog::nameMonth);
    connect(m_calendar, &QCalendarWidget::selectionChanged, this, &DatePickerDialog::nameMonth);
    // The first showing is not reported by a signal, so the filter watches for it to name the
    // month again.
    m_calendar->installEventFilter(this);
    nameMonth();
    // A tap or Enter picks a day; in single mode moving the selection with the arrow keys
    // picks it too (a range needs its two ends tapped).
    connect(m_calendar, &QCalendarWidget::clicked, this, [this](const QDate& d) { pick(d); });
    connect(m_calendar, &QCalendarWidget::activated, this, [this](const QDate& d) { pick(d); });
    // In a range this would be wrong: every arrow key step would start or end a range on its way
    // to the day wanted.
    if (s.fieldType == QirDateFieldType::single)
        connect(m_calendar, &QCalendarWidget::selectionChanged, this, [this] { pick(m_calendar->selectedDate()); });
    const bool presets = s.fieldType == QirDateFieldType::range && s.showPresets;
    // With the panel present, the calendar and the panel share the spare width 4 to 1.
    bodyRow->addWidget(m_calendar, presets ? 4 : 1, Qt::AlignTop);

    if (presets) {
        auto* panel = new PresetPanel(body);
        panel->setObjectName(QStringLiteral("quickRangePanel"));
        auto* panelColumn = new QVBoxLayout(panel);
        panelColumn->setContentsMargins(12, 12, 12, 12);
        panelColumn->setSpacing(8);
        auto* heading = new QHBoxLayout;
        heading->setSpacing(6);
        heading->addWidget(kitIconLabel(KitIcon::bolt, MaterialColors::amber, 18, panel));
        auto* headingText = new QLabel(QStringLiteral("Хурдан сонголт"), panel);
        headingText->setObjectName(QStringLiteral("quickRangeHeading"));
        setTextLook(headingText, 14, FontWeight::w700, MaterialColors::black);
        heading->addWidget(headingText, 1);
        panelColumn->addLayout(heading);
        for (const QuickRange& range : QirDateField::quickRanges(today)) {
            // The two dates are copied into the callback, because `range` belongs to a list that
            // is gone after the loop.
            auto* card = new PresetCard(range, [this, from = range.from, to = range.to] {
                if (m_field)
                    m_field->applyRange(from, to);
            }, panel);
            panelColumn->addWidget(card);
            m_presets.append(card);
        }
        panelColumn->addStretch(1);
        bodyRow->addWidget(panel, 1, Qt::AlignTop);
    }
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
    // Has to come after the date range is set and the calendar's signals are connected, as it
    // selects a day within the one and silences the other.
    showValue();
}

QRect DatePickerDialog::placement(const QSize& window) const
{
    const QSizeF size(window);
    // In a window of 1000 by 800 this leaves 100 at each side and 40 at top and bottom, with a
    // height of at most 720. The wanted height is asked for the remaining width of 800, since it
    // can depend on it.
    const DialogGeometry::CardBounds bounds{size.width() * 0.1, size.height() * 0.05, size.height() * 0.9};
    return DialogGeometry::inset(size, bounds, wantedHeight(int(size.width() * 0.8)));
}

bool DatePickerDialog::closeByKey()
{
    // Does the same as the close button: the dates picked so far stay, and neither the validator
    // nor onDone runs.
    closeDialog(this);
    return true;
}

void DatePickerDialog::nameMonth()
{
    auto* month = m_calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    if (!month)
        return;
    if (QMenu* menu = month->menu())
        for (qsizetype i = 0; i < menu->actions().size(); ++i)
            menu->actions()[i]->setText(Format::monthName(int(i) + 1));
    month->setText(Format::monthName(m_calendar->monthShown()));
}

bool DatePickerDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees the event before the calendar does, and the calendar then writes its English
    // name. The queued call runs after that, so the till's name is the one that stays.
    if (watched == m_calendar && (event->type() == QEvent::Show || event->type() == QEvent::LocaleChange))
        QMetaObject::invokeMethod(this, &DatePickerDialog::nameMonth, Qt::QueuedConnection);
    return DialogFrame::eventFilter(watched, event);
}

bool DatePickerDialog::isSelectable(const QDate& date) const
{
    // Both limits are included. They are read back from the calendar, so this test cannot drift
    // from what the calendar offers.
    return date >= m_calendar->minimumDate() && date <= m_calendar->maximumDate();
}

void DatePickerDialog::pick(const QDate& date)
{
    if (!m_field || !date.isValid() || !isSelectable(date))
        return;
    // `current` refers to the field's live list, which setDates clears; the new choice is
    // therefore built in a list of its own.
    const DateList& current = m_field->value();
    DateList next;
    if (m_field->settings().fieldType == QirDateFieldType::single) {
        next = {dayOf(date)};
    } else if (current.size() == 1 && current[0] && !(date < dateOf(*current[0]))) {
        next = {current[0], dayOf(date)}; // the end of a started range
    } else {
        next = {dayOf(date)}; // a new range starts: the start alone
    }
    // In single mode one tap can arrive twice, through selectionChanged and through clicked. The
    // second finds the same date and stops here, so onChanged is called once.
    if (next == current)
        return;
    m_field->setDates(next);
    showValue();
}

void DatePickerDialog::save()
{
    if (!m_field)
        return;
    // The dates are in the list already, so the validator judges what is there; its message is
    // shown as a toast and the steps below run either way.
    if (const auto& validator = m_field->settings().validator) {
        if (const std::optional<QString> message = validator(m_field->value()); message && !message->isEmpty())
            if (const auto toasts = getIt.find<ToastService>())
                toasts->showWarningToastMessage(*message);
    }
    // Closing may destroy the dialog and m_field with it, so the pointer is copied first and no
    // member is used after the close. It stays guarded because the field can go as well.
    QPointer<QirDateField> field = m_field;
    closeDialog(this);
    if (field && field->settings().onDone)
        field->settings().onDone();
}

void DatePickerDialog::showValue()
{
    if (!m_field)
        return;
    const DateList& value = m_field->value();
    // A null date clears the formats of all days. This stands before the early returns so that the
    // colours of an earlier range never linger.
    m_calendar->setDateTextFormat(QDate(), QTextCharFormat());
    // Selecting a day emits selectionChanged, which in single mode calls pick: merely opening an
    // empty field could then choose today for the user.
    const QSignalBlocker quiet(m_calendar);
    if (value.isEmpty() || !value.first()) {
        // Nothing chosen yet: the month of today (by the process clock).
        m_calendar->setSelectedDate(m_today);
        m_calendar->setCurrentPage(m_today.year(), m_today.month());
        return;
    }
    if (m_field->settings().fieldType == QirDateFieldType::single) {
        m_calendar->setSelectedDate(dateOf(*value.first()));
        return;
    }
    const QDate from = dateOf(*value.first());
    // A started range has no second date yet, so its start serves as both ends and is the one day
    // coloured.
    const QDate to = value.size() > 1 && value[1] ? dateOf(*value[1]) : from;
    QTextCharFormat inside;
    inside.setBackground(QColor::fromRgba(MaterialColors::blueShade100));
    QTextCharFormat end;
    end.setBackground(QColor::fromRgba(kCalendarBlue));
    end.setForeground(QColor::fromRgba(MaterialColors::white));
    end.setFontWeight(QFont::Bold);
    // For 3 to 5 March, the 3rd and 5th get the strong blue and the 4th the pale one. A range
    // whose end lies before its start colours nothing.
    for (QDate d = from; d <= to; d = d.addDays(1))
        m_calendar->setDateTextFormat(d, d == from || d == to ? end : inside);
    m_calendar->setSelectedDate(to);
}

} // namespace zarv
