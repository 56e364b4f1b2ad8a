// Two ways into the table's order from outside the lines: the clock button of a booked table
// in the checkout header, and the restaurant channel's "print_image" command opening the
// ticket and bill print dialog for a held cart.
#include "table_order_fixture.h"

#include "kit/dialogs/dialog_route.h"

#include <QAbstractButton>
#include <QLabel>

using namespace zarv;
using namespace zarv::test;

namespace {

class TableOrderCommandsTest : public TableOrderFixture {
protected:
    /// The open confirmation question's button named `which` ("confirm" or "cancel").
    QAbstractButton* questionButton(const char* which) const
    {
        // There is no dialog until the question has been opened, so null means "not yet" and
        // callers poll this through a wait.
        DialogRoute* route = window.dialogs.topDialog();
        if (!route)
            return nullptr;
        // The route is settled before its button is looked up, so that the click lands on a dialog
        // that has finished opening.
        DialogWindow::settle(route);
        return qobject_cast<QAbstractButton*>(
            DialogWindow::find(route, QStringLiteral("confirmation_dialog_button_") + QLatin1String(which)));
    }
};

// The command as the channel delivers it: template and command name outside, and the cart, table
// name and preview flag nested under "ret". `preview` chooses the bill, its absence the ticket.
ValueMap printImageEvent(const TempCartModel& held, bool preview)
{
    ValueMap ret;
    ret.insert(QStringLiteral("cart"), Value::fromRecord(held));
    ret.insert(QStringLiteral("table_name"), Value(QStringLiteral("A1")));
    ret.insert(QStringLiteral("is_preview"), Value(preview));
    ValueMap event;
    event.insert(QStringLiteral("template"), Value("restaurant"));
    event.insert(QStringLiteral("command"), Value("print_image"));
    event.insert(QStringLiteral("ret"), Value(ret));
    return event;
}

} // namespace

TEST_F(TableOrderCommandsTest, TheClockButtonCancelsTheBookingOnlyAfterYes)
{
    const TableHiveModelPtr table = loaded(QStringLiteral("12"));
    runTask(restaurant->bookTable(bookingMapOf(clock.now(), 2, QString()), table));
    // Booking also creates an order for the table, and the cancel below has to remove both.
    ASSERT_EQ(orders().state().orders.size(), 1);
    // The table is made current before the panel opens, so the checkout header has a booked table
    // to show.
    floor().setCurrentTable(QStringLiteral("12"));
    restaurant::RestaurantCheckout& checkout = openPanel();
    settle();
    auto* clockButton = qobject_cast<QAbstractButton*>(checkout.bookingButton());
    ASSERT_TRUE(clockButton);
    ASSERT_TRUE(clockButton->isVisible()) << "a booked table shows its clock";

    clockButton->click();
    QAbstractButton* no = nullptr;
    // The pointer is assigned inside the condition, so the wait ends with the button already in
    // hand.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (no = questionButton("cancel")) != nullptr; }, 2000));
    const QLabel* question = DialogWindow::find<QLabel>(window.dialogs.topDialog(), QStringLiteral("confirmationMessage"));
    ASSERT_TRUE(question);
    EXPECT_EQ(question->text(), QStringLiteral("Энэ ширээний цаг захиалгыг цуцлах уу?"));
    QTest::mouseClick(no, Qt::LeftButton);
    settle();
    // The stored table is read again, because the one loaded at the start would not show a change
    // made in the box.
    EXPECT_EQ(stored(QStringLiteral("12"))->status, QStringLiteral("ordered")) << "\"Үгүй\" keeps the booking";
    EXPECT_EQ(orders().state().orders.size(), 1);

    // The first question is closed by now, so its successor's button is looked up afresh.
    clockButton->click();
    QAbstractButton* yes = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (yes = questionButton("confirm")) != nullptr; }, 2000));
    QTest::mouseClick(yes, Qt::LeftButton);
    // The toast marks the end of the cancel, and the box is read after it. Reading straight after
    // the click could still find the booking.
    ASSERT_TRUE(QTest::qWaitFor([&] { return toasts().contains(QStringLiteral("Ширээ захиалга амжилттай цуцлагдлаа.")); }, 3000));
    const std::optional<TableHiveModel> cleared = stored(QStringLiteral("12"));
    ASSERT_TRUE(cleared);
    EXPECT_EQ(cleared->status, QString());
    EXPECT_FALSE(cleared->bookedDate);
    EXPECT_FALSE(cleared->guests);
    EXPECT_TRUE(orders().state().orders.isEmpty()) << "the booking's scheduled order goes";
    // The order must leave the box as well as the state, or it would come back with the next load.
    EXPECT_EQ(service().restaurantOrderBox()->count(), 0);
    settle();
    EXPECT_FALSE(clockButton->isVisible()) << "an unbooked table shows no clock";
}

TEST_F(TableOrderCommandsTest, APrintImageCommandPrintsTheHeldCartAsATicketOrABill)
{
    // The feature's entry point installs this opener.
    restaurant->printDialogOpener = [](const ValueMap& ret) { restaurant::openPrintDialogForCommand(ret); };
    // Only "hot" is chosen for the kitchen. The soup belongs to it and the tea to no category, so
    // a ticket for this cart has work for both printers.
    ASSERT_TRUE(service().selectedKitchenCategory()->put(BoxKey(QStringLiteral("hot")), QStringLiteral("hot")).ok());
    TempCartModel held;
    held.isService = true;
    held.billNo = QStringLiteral("55");
    for (const auto& [pk, category] : {std::pair{"soup", "hot"}, std::pair{"tea", ""}}) {
        auto model = item(QString::fromLatin1(pk));
        // An empty category string leaves the tea's key unset.
        if (*category)
            model->inventoryCategoryKey = QString::fromLatin1(category);
        CartItemModel line;
        line.item = model;
        line.quantity = 2;
        line.price = 1000;
        line.status = QStringLiteral("status_draft");
        held.items.append(line);
    }
    struct Case {
        bool preview;
        QStringList printers;
        QString toast;
    };
    // The same cart twice: as a ticket it goes to the main and the kitchen printer, as a bill to
    // the main printer alone.
    const Case cases[] = {
        {false, {"XP-80", "KITCHEN-58"}, QStringLiteral("Захиалга амжилттай илгээгдлээ")},
        {true, {"XP-80"}, QStringLiteral("Билл амжилттай хэвлэгдлээ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preview ? "bill" : "ticket");
        // Emptied for each case so that the printers seen below belong to this command.
        printing->calls.clear();
        restaurant->onEvent(printImageEvent(held, c.preview));
        ASSERT_TRUE(printDialog()) << "the command opens the print dialog";
        // A failed print ends the wait too, so the test need not run through the remaining steps.
        // The dialog is then still open and the next line reports it.
        ASSERT_TRUE(advanceUntil([this] { return printDialog() == nullptr || printDialog()->hasFailed(); }));
        EXPECT_FALSE(printDialog());
        EXPECT_EQ(printedOn(), c.printers) << "a ticket splits by the kitchen categories, a bill never";
        EXPECT_EQ(toasts().count(c.toast), 1);
    }
}
