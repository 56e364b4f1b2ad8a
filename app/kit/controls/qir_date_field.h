#pragma once

#include "kit/basics/kit_enums.h"
#include "kit/basics/kit_icons.h"
#include "kit/dialogs/dialog_frame.h"
#include "kit/dialogs/dialog_route.h"
#include "utilities/date_time.h"

#include <QDate>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QCalendarWidget;
class QLabel;
class QToolButton;

namespace zarv {

/// The dates a date field edits: one element for a single date, two (from, to) for a range.
using DateList = QList<std::optional<DateTime>>;

/// What the parent gives the date field.
struct QirDateFieldSettings {
    /// Shown while nothing is chosen, and the dialog's title.
    QString hintText{};
    /// The boxed look's height and the side of the calendar button.
    double height = 50;
    /// Total width; ignored with fullWidth.
    std::optional<double> width{};
    bool fullWidth = false;
    DateBorderType borderType = DateBorderType::full;
    QirDateFieldType fieldType = QirDateFieldType::single;
    /// The parent's list, read and written by the field (the field makes one when none).
    std::shared_ptr<DateList> value{};
    double radius = 10;
    /// After every change of `value`, with the new dates.
    std::function<void(const DateList&)> onChanged{};
    /// Run by "Хадгалах" before the dialog closes: a message when the dates are not
    /// acceptable (shown as a warning toast), none otherwise.
    std::function<std::optional<QString>(const DateList&)> validator{};
    bool disablePastDates = false;
    bool disableFutureDates = false;
    /// The quick ranges beside the calendar (range mode only).
    bool showPresets = false;
    /// A plain box of `height` (true) or a 60-high decorated input (false).
    bool boxed = false;
    /// After the dialog was closed by "Хадгалах" or by a quick range.
    std::function<void()> onDone{};
    /// While a date is chosen, the hint stays in sight as a small caption above it (a form's
    /// field keeps its name once filled).
    bool labelWhenFilled = false;
};

/// One quick range of the range dialog.
struct QuickRange {
    KitIcon icon;
    QString label;
    std::optional<QString> subtitle;
    DateTime from;
    DateTime to;
};

/// The kit's date input: the chosen date or range as text beside a square calendar button;
/// a tap on either (or Enter, Space or F4 in the field) opens a calendar dialog that writes
/// every choice into the parent's list at once and reports it through onChanged. Dates are
/// shown "yyyy-MM-dd" in local time.
class QirDateField : public QWidget {
    Q_OBJECT
public:
    explicit QirDateField(QirDateFieldSettings settings, QWidget* parent = nullptr);
    ~QirDateField() override;

    const QirDateFieldSettings& settings() const { return m_settings; }
    const DateList& value() const { return *m_settings.value; }

    /// The text of the field for `value`: "" when nothing (or only half a range) is chosen.
    static QString displayText(const DateList& value, QirDateFieldType type);
    /// The four quick ranges on the day of `now` ("Өнөөдөр", "Долоо хоног", "Сар", "3 сар").
    static QList<QuickRange> quickRanges(const DateTime& now);
    /// The same day number `months` back, rolling over as the calendar does (31 March,
    /// one month back, is 3 March in a common year).
    static DateTime monthsBack(const DateTime& day, int months);

    /// Opens the dialog; completes when it closed. Fails when no dialog can be shown.
    QCoro::Task<> openDatePicker();
    /// While the dialog is shown.
    bool isOpen() const { return m_open; }
    /// The open dialog, or null.
    DialogRoute* dialog() const { return m_route; }
    /// The text shown now (the hint while nothing is chosen).
    QString shownText() const;

    QWidget* fieldBox() const { return m_field; }
    QToolButton* calendarButton() const { return m_button; }
    /// The caption of labelWhenFilled (null without it); shown while a date is chosen.
    QLabel* caption() const { return m_caption; }

    /// Writes `dates` as the calendar's new choice (the dialog's own path).
    void setDates(const DateList& dates);
    /// A quick range's path: writes from and to, closes the dialog, calls onDone.
    void applyRange(const DateTime& from, const DateTime& to);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class DatePickerDialog;
    void startPicker();
    void setOpen(bool open);
    void render();

    QirDateFieldSettings m_settings;
    QWidget* m_field;
    QLabel* m_text;
    QLabel* m_caption = nullptr;
    QToolButton* m_button;
    QPointer<DialogRoute> m_route;
    bool m_open = false;
};

/// The calendar dialog of QirDateField: white, square corners, inset 10 % of the window's
/// width at the sides and 5 % of its height at top and bottom, at most 90 % high. A header
/// of 100 (close, title, "Хадгалах"), then the calendar and, in range mode with presets,
/// the quick-range panel "Хурдан сонголт".
class DatePickerDialog : public DialogFrame {
    Q_OBJECT
public:
    DatePickerDialog(QirDateField* field, const DateTime& today);

    QRect placement(const QSize& window) const override;
    bool closeByKey() override;

    QCalendarWidget* calendar() const { return m_calendar; }
    QToolButton* closeButton() const { return m_close; }
    QToolButton* saveButton() const { return m_save; }
    /// The quick-range cards, in order; empty without presets.
    QList<QWidget*> presetCards() const { return m_presets; }
    /// Whether `date` can be picked.
    bool isSelectable(const QDate& date) const;

    /// The calendar's report of a tapped day.
    void pick(const QDate& date);
    void save();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showValue();
    void nameMonth();

    QPointer<QirDateField> m_field;
    QDate m_today;
    QCalendarWidget* m_calendar;
    QToolButton* m_close;
    QToolButton* m_save;
    QList<QWidget*> m_presets;
};

} // namespace zarv
