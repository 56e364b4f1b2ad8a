/*
 * Drives a date field and its calendar dialog with simulated taps and keys, and checks the text
 * shown, the list of dates written and the callbacks fired. Two plain tests call the static text
 * and quick-range functions without a window. The others use a fixture that installs a fixed clock
 * before the window exists, so that "today" is 31 March 2025. A typical test opens the dialog,
 * clicks days on the month page, then saves, closes or takes a quick range, and drains the dialog
 * before it reads the outcome.
 */
#include "kit/controls/qir_date_field.h"

#include "kit/theme/theme_data.h"
#include "utilities/clock.h"

#include "support/kit_driver.h"
#include "support/scoped_time_zone.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QMenu>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using namespace zarv;
using namespace zarv::test;
using namespace std::chrono_literals;

namespace {

DateTime day(int y, int m, int d)
{
    return DateTime::local(y, m, d);
}

/// Clicks the cell of `date` in the calendar's month view, as the mouse does.
void clickDay(QCalendarWidget* calendar, const QDate& date)
{
    calendar->setCurrentPage(date.year(), date.month());
    KitWindow::settleEvents();
    // The month grid is an internal child of QCalendarWidget without a public accessor, so it is
    // looked up by the object name Qt gives it. A failed ASSERT in here leaves just this helper,
    // and the calling test runs on.
    auto* view = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(view, nullptr);
    const QAbstractItemModel* model = view->model();
    QModelIndex target;
    for (int r = 1; r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c) {
            const QModelIndex index = model->index(r, c);
            // A day number can occur twice, as the grid shows six weeks. With Sunday first, the
            // page for April 2025 runs from 30 March to 10 May: for the 2nd the first match, 2
            // April, is kept and 2 May skipped, while for the 30th the later match, 30 April,
            // replaces 30 March.
            if (model->data(index).toInt() != date.day())
                continue;
            // Days up to 15 of the shown month come first; later ones last (the neighbours'
            // days sit at the start and the end of the grid).
            if (date.day() <= 15 && target.isValid())
                continue;
            target = index;
        }
    ASSERT_TRUE(target.isValid());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(target).center());
    KitWindow::settleEvents();
}

class DateFieldTest : public ::testing::Test {
protected:
    // Both callbacks are overwritten here, so a test that passes its own onChanged or onDone would
    // not see them called. The height of 60 is a request; a boxed field still ends up 50 high.
    QirDateField* field(QirDateFieldSettings s)
    {
        s.onChanged = [this](const DateList& v) { changes.append(v); };
        s.onDone = [this] { ++dones; };
        return ui.place(new QirDateField(std::move(s)), QSize(420, 60));
    }
    // Returns null when the tap opened no dialog or when the dialog's frame is of another type, so
    // callers assert on the result before they use it.
    DatePickerDialog* openByTap(QirDateField* f)
    {
        tap(f->fieldBox());
        DialogWindow::settle(ui.dialogs.topDialog());
        return f->dialog() ? qobject_cast<DatePickerDialog*>(f->dialog()->frame()) : nullptr;
    }

    // The clock must be declared before the guard that refers to it. Members are destroyed in
    // reverse order, so the window is gone before the guard and the clock are.
    ManualClock clock{DateTime::local(2025, 3, 31, 10, 15)};
    ScopedClock installed{clock};
    KitWindow ui;
    QList<DateList> changes;
    int dones = 0;
};

} // namespace

TEST(DateFieldText, ShowsDatesLocallyAndOnlyWholeRanges)
{
    struct Case {
        const char* name;
        DateList value;
        QirDateFieldType type;
        const char* text;
    };
    // An empty list and a list with a missing date both count as nothing picked. A range needs two
    // present dates, so a start alone gives an empty text too.
    const Case cases[] = {
        {"single", {day(2025, 3, 7)}, QirDateFieldType::single, "2025-03-07"},
        {"single, none", {std::nullopt}, QirDateFieldType::single, ""},
        {"single, empty list", {}, QirDateFieldType::single, ""},
        {"range", {day(2025, 3, 1), day(2025, 3, 31)}, QirDateFieldType::range, "2025-03-01 - 2025-03-31"},
        {"range, start only", {day(2025, 3, 1)}, QirDateFieldType::range, ""},
        {"range, missing end", {day(2025, 3, 1), std::nullopt}, QirDateFieldType::range, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QirDateField::displayText(c.value, c.type), QString::fromUtf8(c.text));
    }
    ScopedTimeZone ulaanbaatar("Asia/Ulaanbaatar");
    // 20:30 UTC on 6 March is 04:30 on 7 March in Ulaanbaatar.
    const DateList utc = {DateTime::utc(2025, 3, 6, 20, 30)};
    EXPECT_EQ(QirDateField::displayText(utc, QirDateFieldType::single), QStringLiteral("2025-03-07"));
}

TEST(DateFieldQuickRanges, MonthsRollOverAsTheCalendarDoes)
{
    struct Case {
        const char* name;
        DateTime now;
        DateTime month;
        DateTime threeMonths;
    };
    // Going back by months keeps the day number and lets a day that does not exist spill over. One
    // month before 31 March 2025 is 31 February, three days past the 28th, hence 3 March; in leap
    // year 2024 it is two days past the 29th, hence 2 March. 31 May goes by way of 31 April to 1
    // May, and three months back by way of 31 February to 3 March.
    const Case cases[] = {
        {"31 March, common year", DateTime::local(2025, 3, 31, 18, 5), day(2025, 3, 3), day(2024, 12, 31)},
        {"31 March, leap year", DateTime::local(2024, 3, 31, 9), day(2024, 3, 2), day(2023, 12, 31)},
        {"15 January", DateTime::local(2025, 1, 15, 12), day(2024, 12, 15), day(2024, 10, 15)},
        {"31 May", DateTime::local(2025, 5, 31), day(2025, 5, 1), day(2025, 3, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QuickRange> ranges = QirDateField::quickRanges(c.now);
        ASSERT_EQ(ranges.size(), 4);
        const DateTime::Parts p = c.now.parts();
        // Drops the time of day: 18:05 on 31 March becomes midnight, the moment on which each
        // range must end.
        const DateTime today = day(p.year, p.month, p.day);
        EXPECT_EQ(ranges[0].label, QStringLiteral("Өнөөдөр"));
        EXPECT_FALSE(ranges[0].subtitle.has_value());
        EXPECT_EQ(ranges[0].from, today);
        EXPECT_EQ(ranges[0].to, today);
        EXPECT_EQ(ranges[1].label, QStringLiteral("Долоо хоног"));
        EXPECT_EQ(ranges[1].subtitle, QStringLiteral("Сүүлийн 7 өдөр"));
        // 518,400 seconds are six days of 86,400, since today itself is the seventh day. From 31
        // March that leads back to 25 March.
        EXPECT_EQ(ranges[1].from, today - std::chrono::seconds(518'400));
        EXPECT_EQ(ranges[2].label, QStringLiteral("Сар"));
        EXPECT_EQ(ranges[2].subtitle, QStringLiteral("Сүүлийн 1 сар"));
        EXPECT_EQ(ranges[2].from, c.month);
        EXPECT_EQ(ranges[3].label, QStringLiteral("3 сар"));
        EXPECT_EQ(ranges[3].subtitle, QStringLiteral("Сүүлийн 3 сар"));
        EXPECT_EQ(ranges[3].from, c.threeMonths);
        for (const QuickRange& r : ranges)
            EXPECT_EQ(r.to, today);
    }
}

TEST_F(DateFieldTest, SingleDateTappedInTheCalendarIsWrittenAtOnceAndSavedWithOnDone)
{
    auto value = std::make_shared<DateList>();
    QirDateField* f = field({.hintText = QStringLiteral("Огноо сонгох"), .value = value});
    EXPECT_EQ(f->shownText(), QStringLiteral("Огноо сонгох"));
    EXPECT_EQ(f->calendarButton()->toolTip(), QStringLiteral("Огноо сонгох"));
    EXPECT_EQ(f->height(), 60) << "the decorated look";
    DatePickerDialog* dialog = openByTap(f);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(f->isOpen());
    EXPECT_EQ(labelText(dialog, QStringLiteral("datePickerTitle")), QStringLiteral("Огноо сонгох"));
    EXPECT_EQ(dialog->saveButton()->text(), QStringLiteral("Хадгалах"));
    EXPECT_EQ(dialog->calendar()->firstDayOfWeek(), Qt::Sunday);
    EXPECT_EQ(dialog->calendar()->minimumDate(), QDate(1970, 1, 1));
    EXPECT_EQ(dialog->calendar()->maximumDate(), QDate(2075, 1, 1));
    // Both limits fit a window of 1280 by 720: a tenth of 1280 is 128, and nine tenths of 720 is
    // 648.
    const QRect card = dialog->geometry();
    EXPECT_EQ(card.left(), 128) << "10 % of the width at the sides";
    EXPECT_LE(card.height(), 648) << "at most 90 % high";
    EXPECT_EQ(dialog->calendar()->yearShown(), 2025) << "today by the process clock";
    EXPECT_EQ(dialog->calendar()->monthShown(), 3);
    // The month is named in Mongolian, on the page and in its menu, also after paging on.
    auto* month = dialog->calendar()->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_NE(month, nullptr);
    EXPECT_EQ(month->text(), QStringLiteral("3-р сар"));
    ASSERT_NE(month->menu(), nullptr);
    ASSERT_EQ(month->menu()->actions().size(), 12);
    EXPECT_EQ(month->menu()->actions()[11]->text(), QStringLiteral("12-р сар"));
    // Qt writes the month button's text itself when the page changes, so a name set just once
    // would be lost here.
    dialog->calendar()->showNextMonth();
    EXPECT_EQ(month->text(), QStringLiteral("4-р сар"));
    dialog->calendar()->showPreviousMonth();
    EXPECT_TRUE(value->isEmpty()) << "nothing is written before a pick";
    ASSERT_FALSE(saveScreenshot(ui.window, QStringLiteral("date_field_dialog_single")).isEmpty());

    // The day clicked is the clock's today, so the pick has to count even if the calendar already
    // has that day selected and its selection does not change.
    clickDay(dialog->calendar(), QDate(2025, 3, 31));
    ASSERT_EQ(value->size(), 1);
    EXPECT_EQ(value->first(), day(2025, 3, 31)) << "today can be picked as it is shown";
    clickDay(dialog->calendar(), QDate(2025, 3, 12));
    ASSERT_EQ(value->size(), 1);
    EXPECT_EQ(value->first(), day(2025, 3, 12));
    EXPECT_EQ(changes.size(), 2);
    EXPECT_EQ(f->shownText(), QStringLiteral("2025-03-12")) << "written while the dialog is open";
    EXPECT_EQ(dones, 0);
    tap(dialog->saveButton());
    DialogWindow::drain();
    EXPECT_EQ(dones, 1);
    EXPECT_FALSE(f->isOpen());
    EXPECT_TRUE(ui.dialogs.openDialogs().isEmpty());
}

TEST_F(DateFieldTest, CloseKeepsTheTappedDatesWithoutOnDone)
{
    auto value = std::make_shared<DateList>();
    QirDateField* f = field({.hintText = QStringLiteral("Төлөх огноо"), .value = value, .boxed = true});
    EXPECT_EQ(f->height(), 50) << "the boxed look";
    f->fieldBox()->setFocus();
    press(f->fieldBox(), Qt::Key_Return);
    DialogWindow::settle(ui.dialogs.topDialog());
    ASSERT_NE(f->dialog(), nullptr) << "Enter opens the dialog";
    auto* dialog = qobject_cast<DatePickerDialog*>(f->dialog()->frame());
    // The click itself writes the date, so closing has nothing left to save and undoes nothing:
    // the text stays, and onDone is not called.
    clickDay(dialog->calendar(), QDate(2025, 4, 2));
    tap(dialog->closeButton());
    DialogWindow::drain();
    EXPECT_FALSE(f->isOpen());
    EXPECT_EQ(f->shownText(), QStringLiteral("2025-04-02"));
    EXPECT_EQ(dones, 0);
}

TEST_F(DateFieldTest, RangeReportsTheStartAloneThenBothAndAQuickRangeClosesAtOnce)
{
    auto value = std::make_shared<DateList>();
    // The validator accepts whatever it gets and just counts its calls, which is what tells the
    // save button from a quick range further down.
    int validated = 0;
    QirDateField* f = field({.hintText = QStringLiteral("Огноо шүүх"), .fieldType = QirDateFieldType::range, .value = value,
                             .validator = [&](const DateList&) { ++validated; return std::optional<QString>(); },
                             .showPresets = true});
    DatePickerDialog* dialog = openByTap(f);
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->presetCards().size(), 4);
    EXPECT_EQ(labelText(dialog, QStringLiteral("quickRangeHeading")), QStringLiteral("Хурдан сонголт"));
    clickDay(dialog->calendar(), QDate(2025, 3, 10));
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0], DateList{day(2025, 3, 10)}) << "the start alone";
    EXPECT_EQ(f->shownText(), QStringLiteral("Огноо шүүх")) << "half a range shows the hint";
    clickDay(dialog->calendar(), QDate(2025, 3, 20));
    ASSERT_EQ(changes.size(), 2);
    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // between the braces.
    EXPECT_EQ(changes[1], (DateList{day(2025, 3, 10), day(2025, 3, 20)}));
    EXPECT_EQ(f->shownText(), QStringLiteral("2025-03-10 - 2025-03-20"));
    ASSERT_FALSE(saveScreenshot(ui.window, QStringLiteral("date_field_dialog_range")).isEmpty());

    // Index 2 is the one-month range. On 31 March 2025 it starts at 3 March because February has
    // no 31st, and it replaces the picked 10 to 20 March.
    tap(dialog->presetCards()[2]); // "Сар"
    DialogWindow::drain();
    EXPECT_EQ(*value, (DateList{day(2025, 3, 3), day(2025, 3, 31)}));
    EXPECT_EQ(changes.last(), *value);
    EXPECT_EQ(dones, 1);
    EXPECT_EQ(validated, 0) << "a quick range is not validated";
    EXPECT_TRUE(ui.dialogs.openDialogs().isEmpty());

    // The first dialog has closed by now, so the field is opened anew. It still holds the whole
    // quick range, which the save button puts before the validator once.
    dialog = openByTap(f);
    ASSERT_NE(dialog, nullptr);
    tap(dialog->saveButton());
    DialogWindow::drain();
    EXPECT_EQ(validated, 1) << "the save button validates";
}

TEST_F(DateFieldTest, PastAndFutureLimitsAndTheBordersOfTheDecoratedLook)
{
    struct Case {
        const char* name;
        bool past, future;
        QDate minimum, maximum;
    };
    // Today is the inner limit in each case, and the other limit stays at its fixed outer date.
    // With both flags set the past one wins, so the days after 31 March remain open up to 2075.
    const Case cases[] = {
        {"past disabled", true, false, QDate(2025, 3, 31), QDate(2075, 1, 1)},
        {"future disabled", false, true, QDate(1970, 1, 1), QDate(2025, 3, 31)},
        {"both: only the past", true, true, QDate(2025, 3, 31), QDate(2075, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QirDateField* f = field({.hintText = QStringLiteral("Огноо"), .disablePastDates = c.past, .disableFutureDates = c.future});
        DatePickerDialog* dialog = openByTap(f);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->calendar()->minimumDate(), c.minimum);
        EXPECT_EQ(dialog->calendar()->maximumDate(), c.maximum);
        EXPECT_FALSE(dialog->isSelectable(c.minimum.addDays(-1)));
        tap(dialog->closeButton());
        DialogWindow::drain();
        delete f;
    }

    // Pictures a fresh field of the given border type. The image holds its own copy of the pixels,
    // so it can be compared after the field is deleted.
    const auto picture = [this](DateBorderType type) {
        QirDateField* f = field({.hintText = QStringLiteral("Огноо"), .borderType = type});
        const QImage shot = f->fieldBox()->grab().toImage();
        delete f;
        return shot;
    };
    EXPECT_EQ(picture(DateBorderType::none), picture(DateBorderType::full)) << "none draws the rounded outline too";
    EXPECT_NE(picture(DateBorderType::underline), picture(DateBorderType::full));
    EXPECT_NE(picture(DateBorderType::rectangle), picture(DateBorderType::full));
}

TEST_F(DateFieldTest, OpenLookHighlightsTheFieldAndTheButton)
{
    auto value = std::make_shared<DateList>(DateList{day(2025, 3, 7)});
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    auto* closed = new QirDateField({.hintText = QStringLiteral("Огноо сонгох"), .value = value, .boxed = true}, panel);
    auto* open = new QirDateField({.hintText = QStringLiteral("Огноо шүүх"), .fieldType = QirDateFieldType::range, .boxed = true}, panel);
    column->addWidget(closed);
    column->addWidget(open);
    ui.place(panel, QSize(420, 140));
    EXPECT_EQ(closed->shownText(), QStringLiteral("2025-03-07"));
    tap(open->calendarButton());
    DialogWindow::settle(ui.dialogs.topDialog());
    EXPECT_TRUE(open->isOpen());
    ASSERT_FALSE(saveScreenshot(*panel, QStringLiteral("date_fields")).isEmpty());
    const QImage shot = open->fieldBox()->grab().toImage();
    // Samples the middle of the top border. Comparing blue with red, and not with an exact colour,
    // leaves room for blending at the edge.
    const QColor edge = shot.pixelColor(shot.width() / 2, 0);
    EXPECT_GT(edge.blue(), edge.red()) << "the primary colour while open";
}
