// Sending a table's order to the kitchen from the checkout panel, end to end: the kitchen
// ticket through the print path, then the "order_send" frame on a loopback WebSocket server,
// then exactly the printed lines marked sent; the bill, payment and a cancel.
#include "table_order_fixture.h"

#include "foundation/runtime/task_runner.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/controls/qir_input_field.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/dialogs/manager_auth_dialog.h"
#include "support/screenshot.h"
#include "utilities/clock.h"
#include "utilities/password_digest.h"

#include <QLabel>
#include <QLineEdit>

using namespace zarv;
using namespace zarv::test;
using namespace std::chrono_literals;

namespace {

// Drives the checkout panel through sending, with a fake printer and a loopback kitchen server
// recording what comes out. A send opens the print dialog, the ticket prints, the frame goes out
// and the printed lines turn from draft to done; the tests check those records and the cart's line
// states.
class TableOrderSendTest : public TableOrderFixture {
protected:
    /// Presses "Захиалга илгээх" and lets the ticket print; true when the dialog closed.
    bool sendAndPrint(restaurant::RestaurantCheckout& checkout)
    {
        checkout.sendButton()->click();
        // A failed print also ends the wait, so a refusal shows up at once instead of using up the
        // limit. The last check then tells the two endings apart: a failed dialog is still open
        // and gives false.
        return advanceUntil([&] { return printDialog() == nullptr || printDialog()->hasFailed(); }, 60) && !printDialog();
    }
};

} // namespace

TEST_F(TableOrderSendTest, TheTicketPrintsOnTheKitchenPrinterThenTheFrameCarriesTheLines)
{
    restaurant::RestaurantCheckout& checkout = openPanel();
    order(QStringLiteral("p1"), 2);
    // The spaces around the note are deliberate: the frame below must carry them untrimmed.
    checkout.setNotes(QStringLiteral("  халуун  "));
    ASSERT_TRUE(checkout.actions().send);

    ASSERT_TRUE(sendAndPrint(checkout));
    EXPECT_EQ(printedOn(), QStringList{"KITCHEN-58"});
    EXPECT_EQ(printing->calls.first().jobName, QStringLiteral("ZarvPOS #") + cart->cartBH().getCartByTableId("12")->billNo);
    // The ticket closing does not mean that the frame has arrived. It crosses a real socket, so
    // the server's list is polled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return kitchen.frames.size() == 1; }, 3000));
    EXPECT_EQ(kitchen.paths, QStringList{"/ws/pos/B01/orders/"});
    const Json& frame = kitchen.frames.first();
    EXPECT_EQ(frame["type"], "order_send");
    // The time differs from run to run, so only its type is checked.
    EXPECT_TRUE(frame["timestamp"].is_string());
    // Comparing the dumped text fixes the order of the keys and the number format as well as the
    // values. The price is per unit, 1000.0 beside a quantity of 2.0, and the status is still
    // draft because the lines are marked as sent later.
    EXPECT_EQ(frame["data"].dump(),
              R"({"table_id":"12","notes":"  халуун  ","items":[{"item":{"pk":"p1","name":"Хуушуур","price":1000.0,)"
              R"("vat_type":null,"barcode":null},"quantity":2.0,"price":1000.0,"vat":0.0,"cityTax":0.0,)"
              R"("status":"status_draft","discountedTotalPrice":null,"isPromotionItem":false}]})");
    EXPECT_EQ(lineStates(), QStringList{"p1 2 status_done"});
    EXPECT_FALSE(checkout.actions().send) << "every line is sent";
    EXPECT_TRUE(checkout.actions().printBill);
    EXPECT_EQ(checkout.lastSentTableKey(), QStringLiteral("12"));

    // A second order carries only what is new.
    order(QStringLiteral("p2"));
    ASSERT_TRUE(sendAndPrint(checkout));
    ASSERT_TRUE(QTest::qWaitFor([&] { return kitchen.frames.size() == 2; }, 3000));
    // p1 is already done, so the second frame holds p2 alone. Sending it again would make the
    // kitchen cook it twice.
    const Json& items = kitchen.frames[1]["data"]["items"];
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["item"]["pk"], "p2");
    EXPECT_EQ(lineStates(), (QStringList{"p1 2 status_done", "p2 1 status_done"}));
}

// What is marked as sent must be what the ticket showed, not what the cart holds when printing
// ends.
TEST_F(TableOrderSendTest, ALineAddedOrRaisedWhilePrintingStaysUnsentWithItsDifference)
{
    restaurant::RestaurantCheckout& checkout = openPanel();
    const auto soup = order(QStringLiteral("p1"), 2);
    checkout.sendButton()->click();
    // The dialog must be open at this point, otherwise the additions below would come after the
    // print and test nothing.
    ASSERT_TRUE(printDialog());
    // While the ticket waits to print: one more soup and a new dish.
    runTask(floor().addItem(soup));
    order(QStringLiteral("p2"));
    ASSERT_TRUE(advanceUntil([&] { return printDialog() == nullptr; }, 60));
    // The soup went from 2 to 3 during printing. The 2 on the ticket become a done line and the
    // remaining 1 is split off as a draft, beside the new dish.
    EXPECT_EQ(lineStates(), (QStringList{"p1 2 status_done", "p1 1 status_draft", "p2 1 status_draft"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return kitchen.frames.size() == 1; }, 3000));
    // The frame carries the quantity taken for the ticket, 2, although the cart already holds 3 by
    // the time it is sent.
    EXPECT_EQ(kitchen.frames[0]["data"]["items"][0]["quantity"], 2.0);
    EXPECT_TRUE(checkout.actions().send);

    ASSERT_TRUE(sendAndPrint(checkout));
    ASSERT_TRUE(QTest::qWaitFor([&] { return kitchen.frames.size() == 2; }, 3000));
    const Json& items = kitchen.frames[1]["data"]["items"];
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]["item"]["pk"], "p1");
    EXPECT_EQ(items[0]["quantity"], 1.0) << "only the difference goes to the kitchen";
    EXPECT_EQ(items[1]["item"]["pk"], "p2");
}

TEST_F(TableOrderSendTest, ARefusedTicketSendsNothingAndTheRetryPrintsOnlyWhatIsLeft)
{
    restaurant::RestaurantCheckout& checkout = openPanel();
    order(QStringLiteral("p1"));
    // The fake printer gives this outcome until it is replaced, so automatic attempts fail as well
    // and the dialog reaches its failed state.
    printing->outcome = zarvpos_printer::PrintOutcome{false, QStringLiteral("paper out"), 1};
    checkout.sendButton()->click();
    ASSERT_TRUE(advanceUntil([&] { return printDialog() && printDialog()->hasFailed(); }, 80));
    restaurant::RestaurantBillConfirm* dialog = printDialog();
    // isVisibleTo() asks whether the button would show within the dialog, whatever the state of
    // the windows around it.
    EXPECT_TRUE(dialog->retryButton()->isVisibleTo(dialog));
    EXPECT_EQ(dialog->closeButton()->text(), QStringLiteral("Хаах"));
    // The dialog fades in, so the screenshot waits until the fade is over and the event loop has
    // run a little longer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !DialogRoute::of(dialog)->isFading(); }, 2000));
    QTest::qWait(50);
    EXPECT_FALSE(saveScreenshot(window.window, QStringLiteral("ticket_print_failed")).isEmpty());
    settle();
    // Nothing goes to the kitchen on a failed ticket and the line stays a draft, which is what
    // lets the retry pick it up again.
    EXPECT_TRUE(kitchen.frames.isEmpty());
    EXPECT_EQ(lineStates(), QStringList{"p1 1 status_draft"});

    printing->outcome = zarvpos_printer::PrintOutcome{true, {}, 1};
    // Counted from here because the failed attempts are in the list too; the retry must add
    // exactly one call.
    const qsizetype before = printing->calls.size();
    // The failed dialog stays open and is reused, so the pointer taken before is still valid here.
    dialog->retryButton()->click();
    ASSERT_TRUE(advanceUntil([&] { return printDialog() == nullptr; }, 60));
    EXPECT_EQ(printing->calls.size(), before + 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return kitchen.frames.size() == 1; }, 3000));
    EXPECT_EQ(lineStates(), QStringList{"p1 1 status_done"});
}

TEST_F(TableOrderSendTest, TheDefaultTablePrintsButSendsNothingAndNothingNewIsRefused)
{
    restaurant::RestaurantCheckout& checkout = openPanel();
    // The cart is made directly for "default" with no table chosen on the floor, which is how the
    // panel comes to report that key.
    cart->getOrCreateCartForTable(QStringLiteral("default"));
    cart->addItem(item(QStringLiteral("p1")));
    ASSERT_EQ(checkout.tableKey(), QStringLiteral("default"));
    checkout.sendButton()->click();
    ASSERT_TRUE(advanceUntil([&] { return printDialog() == nullptr; }, 60));
    EXPECT_EQ(printedOn(), QStringList{"KITCHEN-58"});
    // An absent frame can only be checked after a pause, since one sent by mistake would take a
    // moment to arrive.
    settle();
    EXPECT_TRUE(kitchen.frames.isEmpty());
    EXPECT_TRUE(cart->cartBH().isDoneItemStatus(cart->cartBH().getCartByTableId("default")->items.first().status));

    // Called directly rather than through the button, so the refusal inside sendOrder() is tested
    // whatever the button's state. With no draft left it shows a message and opens no dialog.
    checkout.sendOrder();
    EXPECT_EQ(toasts().last(), QStringLiteral("Илгээх шинэ бараа алга байна."));
    EXPECT_FALSE(printDialog());
}

TEST_F(TableOrderSendTest, AFrameTheChannelCannotTakeIsKeptAndSentOnReconnection)
{
    restaurant::RestaurantCheckout& checkout = openPanel();
    // Read before the server stops, so that it can listen on the same port again; the client
    // reconnects to the address it already knows.
    const quint16 port = kitchen.port();
    kitchen.stop();
    // The client learns of the closed server asynchronously. Sending before that could put the
    // frame on a dying connection instead of in the pending list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket->state() != WsConnectionState::connected; }, 3000));
    order(QStringLiteral("p1"));
    ASSERT_TRUE(sendAndPrint(checkout));
    EXPECT_EQ(channel->pending().size(), 1);
    EXPECT_TRUE(toasts().contains(restaurant::KitchenOrderChannel::keptMessage()));
    EXPECT_EQ(lineStates(), QStringList{"p1 1 status_done"}) << "the ticket is out: the lines count as sent";

    ASSERT_TRUE(kitchen.listen(port));
    // The limit is far higher than for a print because the socket has to reconnect before the kept
    // frame can go out.
    ASSERT_TRUE(advanceUntil([&] { return kitchen.frames.size() == 1; }, 700));
    EXPECT_EQ(kitchen.frames[0]["data"]["items"][0]["item"]["pk"], "p1");
    EXPECT_TRUE(channel->pending().isEmpty());
}

TEST_F(TableOrderSendTest, PaymentWaitsForTheKitchenAndTheBillPrintsEveryLineOnTheMainPrinter)
{
    restaurant::RestaurantCheckout& checkout = openPanel();
    order(QStringLiteral("p1"));
    ASSERT_TRUE(sendAndPrint(checkout));
    order(QStringLiteral("p2"));
    // p1 is done but p2 is a draft, and one unsent line is enough to refuse payment.
    checkout.pay();
    EXPECT_EQ(toasts().last(), QStringLiteral("Захиалга илгээгдээгүй байна."));
    EXPECT_EQ(payments, 0);

    checkout.printButton()->click();
    ASSERT_TRUE(advanceUntil([&] { return printDialog() == nullptr; }, 60));
    // The list holds both jobs in order: the kitchen ticket from the first send, then the bill on
    // the main printer. Printing the bill is allowed while p2 is still unsent.
    EXPECT_EQ(printedOn(), (QStringList{"KITCHEN-58", "XP-80"}));

    ASSERT_TRUE(sendAndPrint(checkout));
    checkout.pay();
    EXPECT_EQ(payments, 1);
}

TEST_F(TableOrderSendTest, TheChargeKeyPaysFromThePanelOnScreenAndEveryRefusalSaysWhy)
{
    restaurant::RestaurantCheckout& checkout = openPanel();
    // The key goes to the top window, not to the panel, so the test covers the route by which the
    // panel receives it. The short wait lets the key's handling finish.
    const auto chargeKey = [&] {
        QTest::keyClick(&window.window, Qt::Key_F12);
        QTest::qWait(10);
    };
    // value() gives an empty string for an index outside the list, so an empty toast list fails
    // the comparison, where last() would be invalid.
    const auto lastToast = [&] { return toasts().value(toasts().size() - 1); };
    floor().setCurrentTable(QStringLiteral("12"));
    chargeKey();
    EXPECT_EQ(lastToast(), QStringLiteral("Төлөх бараа алга байна.")) << "the table has nothing to pay yet";

    order(QStringLiteral("p1"));
    chargeKey();
    EXPECT_EQ(lastToast(), QStringLiteral("Захиалга илгээгдээгүй байна."));
    ASSERT_TRUE(sendAndPrint(checkout));
    chargeKey();
    EXPECT_EQ(payments, 1) << "F12 is the panel's \"Төлөх\"";

    // A dialog in front keeps the key for itself; a press that still reaches the panel says why.
    DialogRoute* front = window.dialogs.showCustomDialogBox(new QLabel(QStringLiteral("Өөр цонх")), QStringLiteral("Цонх"));
    ASSERT_TRUE(front);
    // The key press and the direct call cover two separate stops: the dialog in front keeps F12,
    // and pay() itself refuses while a dialog is open.
    chargeKey();
    checkout.pay();
    EXPECT_EQ(payments, 1);
    EXPECT_EQ(lastToast(), QStringLiteral("Нээлттэй цонхоо хаагаад дахин төлнө үү."));
    front->close();
    settle();

    // The menu tab keeps a second panel: only the one on screen answers the key.
    checkout.hide();
    // Hiding the panel stands for another tab being in front. The count must stay at 1 here and
    // rise to 2 once the panel is shown again.
    chargeKey();
    EXPECT_EQ(payments, 1);
    checkout.show();
    chargeKey();
    EXPECT_EQ(payments, 2);
}

TEST_F(TableOrderSendTest, ACancelNeedsTheManagerAndClearsTheTableAndItsHeldCarts)
{
    restaurant::RestaurantCheckout& checkout = openPanel();
    order(QStringLiteral("p1"));
    ASSERT_TRUE(sendAndPrint(checkout));
    // This reference keeps the cart object alive after the cancel removes it from the table, so
    // its id can still be used to look up the record.
    const CartRef tableCart = cart->cartBH().getCartByTableId(QStringLiteral("12"));
    const QString billNo = tableCart->billNo;
    TempCartModel held;
    // The held cart is stored under the same bill number as the table's cart, which is the link
    // the cancel follows to remove it.
    held.billNo = billNo;
    ASSERT_TRUE(service().tempCartBox()->put(BoxKey(billNo), held).ok());

    // The fixture's approval answers for the manager in this test. A refusal must leave the cart
    // in place, so that the second attempt starts from the same order.
    approve = false;
    runTask(checkout.cancelOrder());
    EXPECT_TRUE(cart->cartBH().getCartByTableId(QStringLiteral("12"))) << "no approval, no cancel";

    approve = true;
    runTask(checkout.cancelOrder());
    EXPECT_FALSE(cart->cartBH().getCartByTableId(QStringLiteral("12")));
    EXPECT_FALSE(service().tempCartBox()->contains(BoxKey(billNo))) << "the held cart under the bill number goes too";
    // The cart is gone but the order is not forgotten: a record under the cart's id keeps the bill
    // number, the lines and the table.
    const std::optional<zarv::RestaurantOrder> record = service().restaurantOrderBox()->get(BoxKey(tableCart->id));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->status, QStringLiteral("cancelled"));
    EXPECT_EQ(record->billNo, billNo);
    EXPECT_EQ(record->items.size(), 1);
    ASSERT_TRUE(record->table);
    EXPECT_EQ(record->table->pk, QStringLiteral("12"));
    EXPECT_FALSE(floor().state().currentTablePk);
    EXPECT_FALSE(checkout.lastSentTableKey());
    // Two cancels were asked for but only the approved one leaves the table, so the count is 1.
    EXPECT_EQ(left, 1);
}

TEST_F(TableOrderSendTest, APaidTableHoldsItsTimeLineFromTheClockAndTheRate)
{
    TableHiveModelPtr table = loaded(QStringLiteral("12"));
    table->tableType = QStringLiteral("paid");
    table->timeRate = 15;
    table->inventoryItemId = QStringLiteral("hour");
    // The paid settings are also written to the store, so that the stored table agrees with the
    // loaded one before the panel opens.
    ASSERT_TRUE(service().tableBox()->put(BoxKey(QStringLiteral("12")), *table).ok());
    item(QStringLiteral("hour"), 4000);
    restaurant::RestaurantCheckout& checkout = openPanel();
    order(QStringLiteral("p1"));
    ASSERT_TRUE(sendAndPrint(checkout));
    // The test sets no start time itself, so a value here shows that the flow started the table's
    // clock.
    ASSERT_TRUE(table->timer);
    // The first period is charged from the start. The time line is done from the beginning, so it
    // is not waiting to be sent to the kitchen.
    EXPECT_EQ(lineStates(), (QStringList{"p1 1 status_done", "hour 1 status_done"}));

    clock.advance(31min);
    settle();
    // At 31 minutes three periods of 15 have begun, but the line is refreshed on a tick every 5
    // minutes. The last one, at 30, still counted 30 / 15 = 2.
    EXPECT_EQ(lineStates(), (QStringList{"p1 1 status_done", "hour 2 status_done"}))
        << "the 300 s tick at 30 minutes brought it up";
    EXPECT_TRUE(checkout.actions().pay) << "the time line never blocks payment";
    checkout.pay();
    // Paying does not wait for the tick at 35 minutes: it counts again at 31 and charges the third
    // period that has begun.
    EXPECT_EQ(lineStates(), (QStringList{"p1 1 status_done", "hour 3 status_done"})) << "brought up before payment";
    EXPECT_EQ(payments, 1);
}

TEST_F(TableOrderSendTest, TheCancelAsksForAManagerWhereItRuns)
{
    // The pin holds the SHA-1 hex digest of the password, while the test types the plain one, so
    // the dialog's own check is exercised.
    const auto staff = [](const char* code, const char* password, const char* level) {
        return UserModel{.pk = QString::fromUtf8(code),
                         .userLevel = QString::fromUtf8(level),
                         .name = QString::fromUtf8(code),
                         .code = QString::fromUtf8(code),
                         .pin = PasswordDigest::sha1Hex(QString::fromUtf8(password))};
    };
    ASSERT_TRUE(service().userBox()->put(BoxKey(QStringLiteral("1")), staff("1001", "4321", "Manager")).ok());
    ASSERT_TRUE(service().userBox()->put(BoxKey(QStringLiteral("2")), staff("1002", "5678", "cashier")).ok());
    // Opened with true so that the panel asks through the real manager dialog instead of the
    // fixture's approve flag.
    restaurant::RestaurantCheckout& checkout = openPanel(true);
    order(QStringLiteral("p1"));
    ASSERT_TRUE(sendAndPrint(checkout));
    // Taken before the cancel, since the table has no cart to ask afterwards.
    const QString cartId = cart->cartBH().getCartByTableId(QStringLiteral("12"))->id;

    bool done = false;
    // Started detached because cancelOrder() waits on the dialog that this test must answer
    // itself. The lambda takes its pointers as parameters, not captures: parameters are copied
    // into the coroutine's frame, while captures would be lost with the temporary lambda at the
    // end of the statement.
    startDetached([](restaurant::RestaurantCheckout* panel, bool* finished) -> QCoro::Task<> {
        co_await panel->cancelOrder();
        *finished = true;
    }(&checkout, &done), QStringLiteral("cancel"));
    ManagerAuthDialog* dialog = nullptr;
    // The dialog opens some time after the task starts. The cast gives null for a dialog of
    // another type, so polling goes on until the right one is on top.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        DialogRoute* top = window.dialogs.topDialog();
        dialog = top ? qobject_cast<ManagerAuthDialog*>(top->frame()) : nullptr;
        return dialog != nullptr;
    }, 2000));
    // Both fields are cleared first because the same dialog stays open after a refusal, and
    // keyClicks() would add to what was typed before.
    const auto submit = [&](const QString& code, const QString& password) {
        dialog->codeField()->lineEdit()->clear();
        QTest::keyClicks(dialog->codeField()->lineEdit(), code);
        dialog->passwordField()->lineEdit()->clear();
        QTest::keyClicks(dialog->passwordField()->lineEdit(), password);
        dialog->submit();
        settle();
    };
    submit(QString(), QString());
    EXPECT_EQ(toasts().last(), QStringLiteral("Код болон нууц үгээ оруулна уу."));
    // The code and password are right but the level is cashier, so this refusal concerns the role
    // and not the login.
    submit(QStringLiteral("1002"), QStringLiteral("5678"));
    EXPECT_EQ(toasts().last(), QStringLiteral("Зөвхөн менежер энэ үйлдлийг зөвшөөрнө."));
    EXPECT_TRUE(cart->cartBH().getCartByTableId(QStringLiteral("12"))) << "nothing is cancelled before the approval";
    submit(QStringLiteral("1001"), QStringLiteral("4321"));
    // The flag is set after cancelOrder() returns, so the checks below see the finished cancel and
    // not one still in progress.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 3000));
    EXPECT_FALSE(cart->cartBH().getCartByTableId(QStringLiteral("12")));
    EXPECT_TRUE(service().restaurantOrderBox()->get(BoxKey(cartId)));
}
