/*
 * Exercises a booking picker that joins a month grid, hour and minute steppers, a guest count, a
 * customer choice and a note into one BookingChoice passed to onSave. The clock stands at 14:30 on
 * 5 March 2025, the moment the picker is created. The fixture opens the picker in a real dialog,
 * feeds it customers from an in-memory registry and collects what is saved. The helpers that read
 * or tap the picker use the pointer set by open(), so a test opens it first. Reloading, choosing
 * and closing finish in the event loop, hence the drains before their results are read.
 */
#include "kit/controls/custom_date_time_guest_picker.h"

#include "foundation/notifiers/notifier.h"
#include "kit/controls/default_check_selection.h"
#include "kit/controls/default_select_option_tile.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/controls/qir_input_field.h"
#include "utilities/clock.h"

#include "support/kit_driver.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QToolButton>

#include <stdexcept>

using namespace zarv;
using namespace zarv::test;

namespace {

/// A customer registry over a notifier: the list, its changes and a reload that either
/// fills the list or fails.
class Registry : public CustomerListSource {
public:
    QList<PosCustomerModel> customerList() const override { return m_list.state(); }
    // The new list is dropped on the way: a listener learns only that something changed and has to
    // read customerList() again.
    Subscription listenToCustomers(std::function<void()> onChange) override
    {
        return m_list.listen([onChange](const QList<PosCustomerModel>&) { onChange(); });
    }
    // The attempt is counted before the failure check, so a failed reload counts too. As this is a
    // coroutine, the exception does not leave the call itself: it is kept in the task and thrown
    // where the task is awaited.
    QCoro::Task<> downloadCustomers() override
    {
        ++reloads;
        if (failReload)
            throw std::runtime_error("offline");
        m_list.replace(next);
        co_return;
    }

    // Opens up setState through replace(), so the registry can swap the whole list and have the
    // listeners told.
    struct List : Notifier<QList<PosCustomerModel>> {
        List() : Notifier(QList<PosCustomerModel>{}) {}
        void replace(const QList<PosCustomerModel>& list) { setState(list); }
    };
    int reloads = 0;
    bool failReload = false;
    // What the next successful reload delivers. It is empty until a test fills it, and that has to
    // happen before open(), which sets off the reload.
    QList<PosCustomerModel> next;
    List m_list;
};

// Decodes the text as UTF-8 because the tests pass Cyrillic names, which a Latin-1 conversion
// would garble.
PosCustomerModel customer(const char* pk, const char* name)
{
    PosCustomerModel c;
    c.pk = QString::fromUtf8(pk);
    c.name = QString::fromUtf8(name);
    return c;
}

class BookingPickerTest : public ::testing::Test {
protected:
    // Settling shows the dialog, and the drain after it lets the customer reload finish, since
    // that starts only after the first frame. Each choice passed to onSave is appended to saved.
    CustomDateTimeGuestPicker* open(std::optional<int> seatLimit = std::nullopt)
    {
        picker = new CustomDateTimeGuestPicker({.onSave = [this](const BookingChoice& c) { saved.append(c); },
                                                .seatLimit = seatLimit, .customers = registry});
        route = ui.dialogs.showCustomDialogBox(picker, QStringLiteral("Огноо сонгох"));
        DialogWindow::settle(route);
        DialogWindow::drain();
        return picker;
    }
    // Reads the time from the labels, so the tests check what the user sees and not an inner
    // value.
    QString time() const { return picker->hourLabel()->text() + QLatin1Char(':') + picker->minuteLabel()->text(); }
    // dayCells() holds the days without the leading blanks, so day 1 is at index 0. The day must
    // exist in the month on show.
    QAbstractButton* cell(int day) const { return picker->dayCells().at(day - 1); }
    QToolButton* stepper(const char* name) const
    {
        return picker->findChild<QToolButton*>(QString::fromUtf8(name));
    }

    // The clock is installed before the window and before any picker exists, because the picker
    // takes its starting time and its earliest time from it.
    ManualClock clock{DateTime::local(2025, 3, 5, 14, 30)};
    ScopedClock installed{clock};
    KitWindow ui;
    std::shared_ptr<Registry> registry = std::make_shared<Registry>();
    CustomDateTimeGuestPicker* picker = nullptr;
    DialogRoute* route = nullptr;
    QList<BookingChoice> saved;
};

} // namespace

TEST_F(BookingPickerTest, TheHourNeverGoesBeforeTheCreationTimeOnTheCreationDay)
{
    open();
    EXPECT_EQ(time(), QStringLiteral("14:30"));
    // One hour down would give 13:30, before the 14:30 of creation on the same day, so the time is
    // held at 14:30.
    tap(stepper("bookingHourDown"));
    EXPECT_EQ(time(), QStringLiteral("14:30")) << "clamped on the 5th";
    tap(stepper("bookingMinuteDown"));
    EXPECT_EQ(time(), QStringLiteral("14:30"));
    tap(stepper("bookingHourUp"));
    EXPECT_EQ(time(), QStringLiteral("15:30"));
    // The lower limit belongs to the creation day only. From 15:30, two steps down on the 6th
    // reach 13:30.
    tap(cell(6));
    tap(stepper("bookingHourDown"));
    tap(stepper("bookingHourDown"));
    EXPECT_EQ(time(), QStringLiteral("13:30")) << "on the 6th the hour goes down freely";
    // Calls the method directly instead of tapping: 29 steps take 13:30 to 13:59, the last minute
    // before the wrap.
    for (int i = 0; i < 29; ++i)
        picker->minuteUp();
    EXPECT_EQ(time(), QStringLiteral("13:59"));
    tap(stepper("bookingMinuteUp"));
    EXPECT_EQ(time(), QStringLiteral("13:00")) << "minute 59 up is 0, the hour stays";
    // Thirteen steps go from 13 down to 0, and the fourteenth wraps to 23.
    for (int i = 0; i < 14; ++i)
        picker->hourDown();
    EXPECT_EQ(time(), QStringLiteral("23:00")) << "hour 0 down is 23";
    picker->hourUp();
    EXPECT_EQ(time(), QStringLiteral("00:00"));
}

TEST_F(BookingPickerTest, PastDaysCannotBeTappedAndMonthNavigationChoosesTheFirst)
{
    open();
    // The expected text comes from the default locale as well, so the check holds whatever
    // language the machine uses.
    EXPECT_EQ(picker->monthLabel()->text(), QLocale().toString(QDate(2025, 3, 1), QStringLiteral("MMM yyyy")));
    EXPECT_TRUE(cell(4)->property("past").toBool());
    EXPECT_TRUE(cell(5)->property("selected").toBool());
    tap(cell(4));
    EXPECT_EQ(picker->selectedDate(), QDate(2025, 3, 5)) << "a past day is not tappable";
    tap(cell(20));
    EXPECT_EQ(picker->selectedDate(), QDate(2025, 3, 20));

    // Changing the month always selects its first day here, even though 1 February and 1 March lie
    // before the clock's today.
    tap(picker->findChild<QToolButton*>(QStringLiteral("bookingPreviousMonth")));
    EXPECT_EQ(picker->selectedDate(), QDate(2025, 2, 1));
    tap(picker->findChild<QToolButton*>(QStringLiteral("bookingNextMonth")));
    EXPECT_EQ(picker->selectedDate(), QDate(2025, 3, 1));
    EXPECT_TRUE(cell(1)->property("selected").toBool());
    EXPECT_TRUE(cell(1)->property("past").toBool()) << "selected background, grey text";
    // The tap on the past 1st is ignored, but the day stays selected from the navigation. Only
    // taps are checked against today, so the save delivers 1 March at 14:30, four days before now.
    tap(cell(1));
    tap(picker->saveButton());
    DialogWindow::drain();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].dateTime, DateTime::local(2025, 3, 1, 14, 30)) << "the save keeps the past first";
    EXPECT_EQ(saved[0].customerText, QString());
    EXPECT_TRUE(ui.dialogs.openDialogs().isEmpty()) << "save closes the dialog";
}

TEST_F(BookingPickerTest, TheGridStartsOnTheWeekdayOfTheFirst)
{
    struct Case {
        int year, month, blanks, days;
    };
    // Blanks count the weekdays from Sunday to the first of the month. 1 June 2025 is a Sunday and
    // needs 0, 1 February 2024 is a Thursday and needs 4, and 1 March 2025 is a Saturday and needs
    // 6. February 2024 also covers the leap day.
    for (const Case& c : {Case{2025, 6, 0, 30}, Case{2025, 3, 6, 31}, Case{2024, 2, 4, 29}, Case{2025, 2, 6, 28}}) {
        SCOPED_TRACE(QStringLiteral("%1-%2").arg(c.year).arg(c.month).toStdString());
        EXPECT_EQ(CustomDateTimeGuestPicker::leadingBlanks(c.year, c.month), c.blanks);
        EXPECT_EQ(CustomDateTimeGuestPicker::daysInMonth(c.year, c.month), c.days);
    }
    open();
    // The last week is not filled up with blanks: 6 + 31 = 37 cells, not a multiple of seven.
    EXPECT_EQ(picker->gridCellCount(), 37) << "six blanks and 31 days in March 2025";
    QStringList weekdays;
    for (QLabel* l : picker->findChildren<QLabel*>(QStringLiteral("bookingWeekday")))
        weekdays << l->text();
    EXPECT_EQ(weekdays, (QStringList{"НЯ", "ДА", "МЯ", "ЛХ", "ПҮ", "БА", "БЯ"}));
}

TEST_F(BookingPickerTest, TheSeatLimitStopsThePlusWithAWarning)
{
    open(4);
    EXPECT_EQ(picker->guestLabel()->text(), QStringLiteral("1 Зочин"));
    EXPECT_FALSE(picker->minusButton()->isEnabled()) << "minus is disabled at 1";
    // Three taps take the count from 1 to the limit of 4 without a warning. Reaching the limit is
    // allowed, and only the next tap is refused.
    for (int i = 0; i < 3; ++i)
        tap(picker->plusButton());
    EXPECT_EQ(picker->guestLabel()->text(), QStringLiteral("4 Зочин"));
    EXPECT_TRUE(ui.toastMessages().isEmpty());
    // The plus button still reacts at the limit, since the tap is what brings up the warning.
    // Minus differs: it is disabled at 1.
    tap(picker->plusButton());
    EXPECT_EQ(picker->guestLabel()->text(), QStringLiteral("4 Зочин"));
    EXPECT_EQ(ui.toastMessages(), QStringList{QStringLiteral("Суудлын хязгаар хэтэрсэн байна!")});
    tap(picker->minusButton());
    EXPECT_EQ(picker->guestCount(), 3);
}

TEST_F(BookingPickerTest, CustomersAreReloadedOnceAndChosenThroughThePicker)
{
    registry->next = {customer("c1", "Бат"), customer("c2", "Сараа")};
    open();
    EXPECT_EQ(registry->reloads, 1) << "after the first frame";
    DefaultSelectOptionTile* tile = picker->customerTile();
    EXPECT_EQ(tile->labelView()->text(), QStringLiteral("Харилцагч сонгох"));
    tap(tile);
    DialogRoute* choice = ui.dialogs.topDialog();
    // If the tile had opened nothing, the top dialog would still be the picker's own, and the
    // steps below would drive the wrong one.
    ASSERT_NE(choice, route);
    DialogWindow::settle(choice);
    DialogWindow::drain();
    auto* list = choice->findChild<DefaultCheckSelection*>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->titleLabel()->text(), QStringLiteral("Харилцагч сонгох"));
    EXPECT_EQ(list->subtitleLabel()->text(), QString());
    ASSERT_NE(list->searchField(), nullptr);
    // Row 1 is the second customer, c2. Ticking the row does not end the choice: the dialog's
    // action button confirms it.
    tap(list->rows()[1]);
    DialogWindow::drain();
    tap(DialogWindow::find<QPushButton>(choice, QStringLiteral("dialogAction_1")));
    DialogWindow::drain();
    // Once a customer is chosen, the label turns from an invitation into a caption and the name
    // moves into the value view.
    EXPECT_EQ(picker->customerTile()->labelView()->text(), QStringLiteral("Харилцагч"));
    EXPECT_EQ(picker->customerTile()->valueView()->text(), QStringLiteral("Сараа"));

    QLineEdit* note = picker->noteField()->lineEdit();
    EXPECT_EQ(note->placeholderText(), QStringLiteral("Тайлбар"));
    note->setFocus();
    // The typed text has blanks at both ends. The save trims them and keeps the one between the
    // words.
    typeText(note, QStringLiteral("  цонхны дэргэд "));
    ASSERT_FALSE(saveScreenshot(ui.window, QStringLiteral("booking_picker")).isEmpty());
    tap(picker->saveButton());
    DialogWindow::drain();
    ASSERT_EQ(saved.size(), 1);
    ASSERT_TRUE(saved[0].customer.has_value());
    EXPECT_EQ(saved[0].customer->pk, QStringLiteral("c2"));
    EXPECT_EQ(saved[0].notes, QStringLiteral("цонхны дэргэд"));
    EXPECT_EQ(saved[0].guestCount, 1);
}

TEST_F(BookingPickerTest, AFailedReloadLeavesThePickerUsableWithoutAChoice)
{
    // The reload throws inside its task. Opening must survive that, and the customer list simply
    // stays empty.
    registry->failReload = true;
    open();
    EXPECT_EQ(registry->reloads, 1);
    tap(picker->customerTile());
    EXPECT_EQ(ui.dialogs.topDialog(), route) << "an empty list offers no choice";
    tap(picker->saveButton());
    DialogWindow::drain();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_FALSE(saved[0].customer.has_value());
}

TEST_F(BookingPickerTest, ASaveThatFailsStillClosesTheDialog)
{
    // Built here and not through open(), because this test needs its own label, an extra button
    // and a callback that throws. No customer source is given.
    picker = new CustomDateTimeGuestPicker({.saveLabel = QStringLiteral("Цаг өөрчлөх"),
                                            .extraButton = new QirDynamicButton({.label = QStringLiteral("Захиалга цуцлах"),
                                                                                 .fullWidth = true, .onTap = [] {},
                                                                                 .buttonStyle = QirButtonStyle::second}),
                                            .onSave = [](const BookingChoice&) { throw std::runtime_error("booking refused"); }});
    route = ui.dialogs.showCustomDialogBox(picker, QStringLiteral("Огноо сонгох"));
    DialogWindow::settle(route);
    EXPECT_EQ(picker->saveButton()->text(), QStringLiteral("Цаг өөрчлөх"));
    // The object name is a fixed prefix followed by the label in lower case, so changing the label
    // also changes the name to look for.
    EXPECT_NE(picker->findChild<QirDynamicButton*>(QStringLiteral("qir_dynamic_button_button_захиалга цуцлах")), nullptr);
    ASSERT_FALSE(saveScreenshot(ui.window, QStringLiteral("booking_picker_change")).isEmpty());
    // The exception from onSave must neither escape into the event loop nor keep the dialog open.
    tap(picker->saveButton());
    DialogWindow::drain();
    EXPECT_TRUE(ui.dialogs.openDialogs().isEmpty());
}
