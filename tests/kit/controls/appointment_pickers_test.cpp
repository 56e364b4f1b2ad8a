/*
 * Checks the list of bookable times, the wheel date picker and the time slot picker against a
 * manual clock held at 10:20 on 5 March 2026, so which times count as past never depends on the
 * real day. Dialog tests open a picker through its show function, wrap the returned task with
 * follow, fetch the frame from the top route, then click and type on it. They drain the event loop
 * before reading the outcome, because the dialog finishes asynchronously. Rules that need no
 * dialog are checked on plain values or on a picker built as a local.
 */
#include "kit/controls/time_slot_picker.h"
#include "kit/controls/wheel_date_picker.h"

#include "utilities/clock.h"

#include "support/kit_driver.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

using namespace zarv;
using namespace zarv::test;

namespace {

// Keeps the order of the slots, so for a list in time order first() is the earliest free time.
QStringList availableTimes(const QList<TimeSlot>& slots)
{
    QStringList out;
    for (const TimeSlot& slot : slots)
        if (slot.available)
            out.append(slot.time);
    return out;
}

// Members are destroyed in reverse order of declaration: the window goes first, then the installed
// clock, then the clock it refers to. Moving ui above the clocks would build the window before the
// manual time is in place.
class AppointmentPickersTest : public ::testing::Test {
protected:
    // Gives null when no dialog is open or when the top frame is of another type, so callers
    // assert the result before using it.
    template<typename Frame>
    Frame* topFrame()
    {
        DialogRoute* route = ui.dialogs.topDialog();
        DialogWindow::settle(route);
        return route ? qobject_cast<Frame*>(route->frame()) : nullptr;
    }

    // 10:20 lies between the slots 10:15 and 10:22, which makes 10:22 the first free time of the
    // day.
    ManualClock clock{DateTime::local(2026, 3, 5, 10, 20)};
    ScopedClock installed{clock};
    KitWindow ui;
};

TEST_F(AppointmentPickersTest, TheDaysSlotsAreTheFixedSixtySixTimes)
{
    const QList<TimeSlot> slots = buildDefaultTimeSlots(QDate(2026, 3, 6));
    ASSERT_EQ(slots.size(), 66);
    EXPECT_EQ(slots.front().time, QStringLiteral("09:00"));
    EXPECT_EQ(slots[1].time, QStringLiteral("09:08"));
    EXPECT_EQ(slots.back().time, QStringLiteral("17:00"));
    // Gives the index of a time, or -1. A missing time cannot pass the neighbour checks by
    // accident: without 15:00 the right side would be 0, which is the place of 09:00.
    const auto at = [&](const char* t) {
        for (int i = 0; i < slots.size(); ++i)
            if (slots[i].time == QLatin1String(t))
                return i;
        return -1;
    };
    // Around 15:00 the slots lie closer than elsewhere: 15:04 stands between 15:00 and 15:08,
    // while 09:00 is followed directly by 09:08.
    EXPECT_EQ(at("15:04"), at("15:00") + 1);
    EXPECT_EQ(at("15:08"), at("15:04") + 1);
    EXPECT_EQ(availableTimes(slots).size(), 66) << "a day after today is free all day";
}

TEST_F(AppointmentPickersTest, TodayAndEarlierDaysLoseTheTimesBeforeNow)
{
    struct Case {
        const char* name;
        std::optional<QDate> day;
    };
    // The current time of day decides in all three cases. A day already past still offers 10:22
    // and later, and a missing day is handled like today.
    for (const Case& c : {Case{"today", QDate(2026, 3, 5)}, Case{"a past day", QDate(2026, 2, 1)}, Case{"no day", std::nullopt}}) {
        SCOPED_TRACE(c.name);
        const QList<TimeSlot> slots = buildDefaultTimeSlots(c.day);
        const QStringList free = availableTimes(slots);
        EXPECT_EQ(free.first(), QStringLiteral("10:22"));
        EXPECT_FALSE(free.contains(QStringLiteral("10:15")));
        EXPECT_FALSE(free.contains(QStringLiteral("09:00")));
        EXPECT_TRUE(free.contains(QStringLiteral("17:00")));
    }
    // Moves now exactly onto a slot to fix the edge of the comparison: a slot is lost only when it
    // lies before now.
    clock.setNow(DateTime::local(2026, 3, 5, 10, 22));
    EXPECT_EQ(availableTimes(buildDefaultTimeSlots(QDate(2026, 3, 5))).first(), QStringLiteral("10:22")) << "now itself is bookable";
    // One second past the last slot is enough to empty the list, so seconds count in the
    // comparison.
    clock.setNow(DateTime::local(2026, 3, 5, 17, 0, 1));
    EXPECT_TRUE(availableTimes(buildDefaultTimeSlots(QDate(2026, 3, 5))).isEmpty());
}

TEST_F(AppointmentPickersTest, DatePickerResultTexts)
{
    const DateTimePickerResult day{2026, 3, 5};
    EXPECT_EQ(day.formattedDate(), QStringLiteral("2026/03/05"));
    EXPECT_EQ(day.toDateTime(), QDateTime(QDate(2026, 3, 5), QTime(0, 0)));
    EXPECT_EQ((TimeSlot{.time = QStringLiteral("09:08")}.toTimeOfDay()), QTime(9, 8));
}

TEST_F(AppointmentPickersTest, WheelDatePickerReturnsTheWheelsAsTheyStandEvenAnImpossibleDay)
{
    // Year and month are left out and come from the clock, while day 31 is given. The bounds 2020
    // and 2099 are both included, which makes 80 year labels.
    auto result = follow(showWheelDatePickerDialog(ui.dialogs, std::nullopt, std::nullopt, 31, 2020, 2099));
    auto* picker = topFrame<WheelDatePickerDialog>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->yearWheel()->labels().size(), 80);
    EXPECT_EQ(picker->monthWheel()->labels().at(1), QStringLiteral("2-р сар"));
    ASSERT_EQ(picker->dayWheel()->labels().size(), 31);
    EXPECT_EQ(picker->dayWheel()->labels().front(), QStringLiteral("01"));
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // commas inside the braces.
    EXPECT_EQ(picker->value(), (DateTimePickerResult{2026, 3, 31})) << "none stands for today";
    saveScreenshot(ui.window, QStringLiteral("wheel_date_picker"));

    picker->monthWheel()->setFocus();
    QTest::keyClick(picker->monthWheel(), Qt::Key_Up); // March → February
    // Index 7 counts from the first year of the wheel: 2020 + 7 = 2027.
    picker->yearWheel()->setCurrentIndex(7);           // 2027
    QTest::mouseClick(picker->chooseButton(), Qt::LeftButton);
    DialogWindow::drain();
    ASSERT_TRUE(result->done);
    // The day wheel stays at 31 when the month turns to February, and the result is not clamped.
    // Code that takes this value must be ready for a date that does not exist.
    EXPECT_EQ(result->value, (DateTimePickerResult{2027, 2, 31}));
}

TEST_F(AppointmentPickersTest, CancellingEitherPickerOrTappingOutsideGivesNothing)
{
    auto date = follow(showWheelDatePickerDialog(ui.dialogs, 2026, 3, 5, 2020, 2099));
    auto* picker = topFrame<WheelDatePickerDialog>();
    ASSERT_NE(picker, nullptr);
    QTest::mouseClick(picker->cancelButton(), Qt::LeftButton);
    DialogWindow::drain();
    ASSERT_TRUE(date->done);
    EXPECT_FALSE(date->value.has_value());

    // An initial time is handed in, yet dismissing the dialog must give an empty result and not
    // that time.
    auto time = follow(showTimeSlotPickerDialog(ui.dialogs, QTime(11, 0), buildDefaultTimeSlots(QDate(2026, 3, 5))));
    ASSERT_NE(topFrame<TimeSlotPickerDialog>(), nullptr);
    ui.tapOutside(ui.dialogs.topDialog());
    DialogWindow::drain();
    ASSERT_TRUE(time->done);
    EXPECT_FALSE(time->value.has_value());
}

TEST_F(AppointmentPickersTest, SlotPickerSortsPreselectsOnlyAnAvailableSlotAndChoosesOnlyWithASelection)
{
    // Given out of order: the picker shows them by time.
    QList<TimeSlot> slots{{QStringLiteral("15:08"), true}, {QStringLiteral("15:04"), true}, {QStringLiteral("15:00"), true}};
    {
        TimeSlotPickerDialog picker(slots, std::nullopt);
        EXPECT_EQ(picker.slots().at(1).time, QStringLiteral("15:04"));
    }
    struct Case {
        const char* name;
        std::optional<QDate> day;
        QTime initial;
        std::optional<QString> selected;
    };
    // 14:37 matches no slot, and 09:08 on the 5th is already before 10:20, so neither is
    // preselected. The same 09:08 on the 9th is free and is. The choose button is enabled exactly
    // when something is selected.
    for (const Case& c : {Case{"not a slot", QDate(2026, 3, 9), QTime(14, 37), std::nullopt},
                          Case{"a taken slot", QDate(2026, 3, 5), QTime(9, 8), std::nullopt},
                          Case{"a free slot of a later day", QDate(2026, 3, 9), QTime(9, 8), QStringLiteral("09:08")}}) {
        SCOPED_TRACE(c.name);
        TimeSlotPickerDialog picker(buildDefaultTimeSlots(c.day), c.initial);
        EXPECT_EQ(picker.selected(), c.selected);
        EXPECT_EQ(picker.chooseButton()->isEnabled(), c.selected.has_value());
    }

    // Without an initial time nothing is selected, so only a tap on a free chip can enable the
    // choose button.
    auto result = follow(showTimeSlotPickerDialog(ui.dialogs, std::nullopt, buildDefaultTimeSlots(QDate(2026, 3, 5))));
    auto* picker = topFrame<TimeSlotPickerDialog>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->lookOf(QStringLiteral("10:15")), TimeSlotPickerDialog::ChipLook::unavailable);
    QTest::mouseClick(picker->chip(QStringLiteral("10:15")), Qt::LeftButton);
    EXPECT_FALSE(picker->selected().has_value()) << "a taken slot ignores taps";
    EXPECT_FALSE(picker->chooseButton()->isEnabled());
    QTest::mouseClick(picker->chip(QStringLiteral("10:22")), Qt::LeftButton);
    // A second tap moves the selection: 11:30 becomes selected and 10:22 falls back to available,
    // so there is one choice at a time.
    QTest::mouseClick(picker->chip(QStringLiteral("11:30")), Qt::LeftButton);
    EXPECT_EQ(picker->lookOf(QStringLiteral("11:30")), TimeSlotPickerDialog::ChipLook::selected);
    EXPECT_EQ(picker->lookOf(QStringLiteral("10:22")), TimeSlotPickerDialog::ChipLook::available);
    saveScreenshot(ui.window, QStringLiteral("time_slot_picker"));
    QTest::mouseClick(picker->chooseButton(), Qt::LeftButton);
    DialogWindow::drain();
    ASSERT_TRUE(result->done);
    EXPECT_EQ(result->value, QTime(11, 30));
}

TEST_F(AppointmentPickersTest, AfterFivePmNothingCanBeChosen)
{
    // At 17:05 even the last slot is over. The tap goes straight to the picker's own method, so
    // the refusal does not depend on a chip ignoring the mouse.
    clock.setNow(DateTime::local(2026, 3, 5, 17, 5));
    TimeSlotPickerDialog picker(buildDefaultTimeSlots(QDate(2026, 3, 5)), QTime(17, 0));
    picker.tap(QStringLiteral("17:00"));
    EXPECT_FALSE(picker.selected().has_value());
    EXPECT_FALSE(picker.chooseButton()->isEnabled());
}

} // namespace
