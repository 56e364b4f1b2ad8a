/*
 * Drives the checkout sidebar widgets on a real cart state and checks both what they show and what
 * they write back. A test fills carts through the fixture's cart calls, lets queued events run
 * with settleEvents, then reads the widgets; clicks go the opposite way, from a widget into the
 * cart, and need the same settling before the cart or a rebuilt row is read. The cart bar, the
 * line rows and the line edit dialog are covered one after another, ending with screenshots in
 * both themes. Signed-in user, business activity and carts are shared state, so tests that loop
 * over variants clear the carts between passes.
 */
#include "features/sale/sale_feature.h"

#include "backend/state/user_notifier.h"
#include "features/sale/presentation/product_cart_item_edit_view.h"
#include "features/sale/presentation/qir_checkout_view.h"
#include "features/sale/presentation/qir_quantity_selection.h"
#include "features/sale/presentation/qir_temp_carts.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/controls/qir_input_field.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/theme/theme_plugin.h"
#include "utilities/qir_utils.h"

#include "features/cart/cart_fixture.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace zarv;
using namespace zarv::test;

namespace {

// The constructor and destructor bracket a test with a known business activity. ControllerCore is
// a single shared instance, so the destructor puts a default InfoModel back; otherwise the
// activity of one test would carry over into the next.
class CheckoutFixture : public CartFixture {
protected:
    CheckoutFixture() { setActivity(QStringLiteral("SALE")); }
    ~CheckoutFixture() override { ControllerCore::instance().setPosInfo(InfoModel{}); }

    // Replaces the whole POS info rather than editing it, so every field besides posActivity falls
    // back to its default.
    static void setActivity(const QString& activity)
    {
        InfoModel info;
        info.posActivity = activity;
        ControllerCore::instance().setPosInfo(info);
    }
    // Sets a fresh user whose level decides what the widgets allow: the tests below use "cashier"
    // and "manager". Call it before building the widget under test, as they do.
    void signIn(const char* level, const char* name = "Бат")
    {
        UserModel user;
        user.name = QString::fromUtf8(name);
        user.userLevel = QString::fromUtf8(level);
        scope.read(userNotifierProvider).setCurrentUser(user);
    }
    // Uses one string for both pk and name, so two calls with the same text give separate objects
    // with the same pk, which the cart joins into one line. The pk goes through fromLatin1 and the
    // name through fromUtf8: a Cyrillic argument keeps a readable name, while its pk is a
    // different string that is still the same on each call.
    std::shared_ptr<ItemModel> product(const char* pk, double price = 1000, std::optional<QString> unit = std::nullopt)
    {
        ItemFields fields;
        fields.pk = QString::fromLatin1(pk);
        fields.name = QString::fromUtf8(pk);
        fields.price = price;
        auto item = this->item(fields);
        item->uomName = unit;
        return item;
    }
    /// The line of `pk` in the selected cart (a copy); a default line when there is none.
    CartItemModel lineOf(const char* pk)
    {
        // Matches with the same fromLatin1 conversion that product() uses for the pk; any other
        // conversion would miss lines with Cyrillic keys.
        for (const CartItemModel& l : lines())
            if (l.item && l.item->pk == QString::fromLatin1(pk))
                return l;
        // A missing line shows up as a failed value check, but a caller that dereferences the
        // line's item must be sure the line exists.
        return CartItemModel{};
    }
    QirTempCarts* placeCarts(QSize size = QSize(420, 600)) { return window.place(new QirTempCarts(scope), size); }
};

} // namespace

// ---- Open-cart bar ----------------------------------------------------------------------------

TEST_F(CheckoutFixture, BarShowsOnlyTheLogoWithoutCartsAndCountsLinesNotUnits)
{
    // The bar is placed before there is any cart, so the first checks see the empty state: logo
    // visible, checkout list hidden.
    QirTempCarts* bar = placeCarts();
    EXPECT_FALSE(bar->showsBar());
    EXPECT_TRUE(bar->logo()->isVisible());
    EXPECT_TRUE(bar->checkoutView()->isHidden());

    // Five units are added but only two products: milk three times and bread twice. The label must
    // therefore read 2, and the list must hold two rows.
    const auto milk = product("Milk");
    const auto bread = product("Bread");
    bh().addItem(milk);
    bh().addItem(milk);
    bh().addItem(milk);
    bh().addItem(bread);
    bh().addItem(bread);
    // The widgets follow the cart through queued events; reading the bar before they have run
    // would still show the empty state.
    KitWindow::settleEvents();
    EXPECT_TRUE(bar->showsBar());
    EXPECT_EQ(bar->lineCountText(), QStringLiteral("Сонгосон бараа (2)"));
    ASSERT_EQ(bar->tabs().size(), 1);
    EXPECT_EQ(bar->tabs()[0]->text(), QStringLiteral("Сагс #") + bh().selectedCart()->billNo);
    EXPECT_TRUE(bar->tabs()[0]->property("selected").toBool());
    EXPECT_EQ(bar->checkoutView()->rows().size(), 2);
}

// Covers the life of the tabs: select, close, open again. Bill numbers, not positions, identify
// the carts, because positions shift as soon as one is closed.
TEST_F(CheckoutFixture, TabsSelectCartsAndClosingKeepsTheNumbering)
{
    QirTempCarts* bar = placeCarts();
    bh().addCart();
    bh().addCart();
    bh().addCart();
    KitWindow::settleEvents();
    ASSERT_EQ(bar->tabs().size(), 3);
    // Both numbers are copied now, since after the close index 0 and index 2 no longer point at
    // these carts.
    const QString first = bh().carts()[0]->billNo;
    const QString third = bh().carts()[2]->billNo;

    QTest::mouseClick(bar->tabs()[0], Qt::LeftButton);
    KitWindow::settleEvents();
    EXPECT_EQ(bh().selectedCart(), bh().carts()[0]);
    EXPECT_TRUE(bar->tabs()[0]->property("selected").toBool());
    EXPECT_FALSE(bar->tabs()[2]->property("selected").toBool());

    // An empty cart closes at once; the last remaining cart is selected.
    QTest::mouseClick(bar->removeButton(), Qt::LeftButton);
    KitWindow::settleEvents();
    EXPECT_TRUE(window.dialogs.openDialogs().isEmpty());
    ASSERT_EQ(bh().carts().size(), 2);
    // Closing the first of three carts does not select its neighbour but the last one, the former
    // third cart.
    EXPECT_EQ(bh().selectedCart(), bh().carts().last());
    EXPECT_EQ(bh().selectedCart()->billNo, third);

    QTest::mouseClick(bar->addButton(), Qt::LeftButton);
    KitWindow::settleEvents();
    ASSERT_EQ(bh().carts().size(), 3);
    // The new number is one more than the last cart's, not the lowest free one: if the third cart
    // was 3 and cart 1 was closed, the new cart is 4. Reusing 1 would give two different sales the
    // same label.
    EXPECT_EQ(bh().carts().last()->billNo, QString::number(third.toLongLong() + 1));
    EXPECT_NE(bh().carts().last()->billNo, first);
    QStringList tabTexts;
    for (QPushButton* tab : bar->tabs())
        tabTexts << tab->text();
    // Checks the tabs as well as the state, so a tab left behind for the closed cart is noticed.
    EXPECT_FALSE(tabTexts.contains(QStringLiteral("Сагс #") + first));
}

// A cart with lines is closed in two steps, first the question and then the answer, and the cart
// has to survive the first step untouched.
TEST_F(CheckoutFixture, ClosingACartWithLinesAsksFirst)
{
    QirTempCarts* bar = placeCarts();
    bh().addItem(product("Milk"));
    KitWindow::settleEvents();
    const CartRef cart = bh().selectedCart();

    QTest::mouseClick(bar->removeButton(), Qt::LeftButton);
    KitWindow::settleEvents();
    // Stops here if no question opened, because the code below looks for buttons inside the top
    // dialog.
    ASSERT_EQ(window.dialogs.openDialogs().size(), 1);
    EXPECT_EQ(bh().carts().size(), 1) << "nothing is closed before the answer";

    // Confirm: the first (main-style) button of the question.
    DialogRoute* question = window.dialogs.topDialog();
    const QList<QirDynamicButton*> buttons = question->findChildren<QirDynamicButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    QTest::mouseClick(buttons.first(), Qt::LeftButton);
    KitWindow::settleEvents();
    // It was the only cart, so nothing is selected in its place and the bar goes back to its empty
    // look.
    EXPECT_TRUE(bh().carts().isEmpty());
    EXPECT_FALSE(bar->showsBar());
}

// The question stays open while the cart state moves on beneath it. The answer has to find its
// cart by identity at the time of the click, neither by the object held when the question was
// asked nor by whichever cart is selected now.
TEST_F(CheckoutFixture, TheCloseQuestionClosesTheCartItWasAskedAboutOrSaysItIsGone)
{
    QirTempCarts* bar = placeCarts();
    // Returns the dialog on top after the click. Callers check it for null before answering, as no
    // question would open for an empty cart.
    const auto confirmClose = [&] {
        QTest::mouseClick(bar->removeButton(), Qt::LeftButton);
        KitWindow::settleEvents();
        return window.dialogs.topDialog();
    };
    // The ASSERT inside leaves only this lambda, not the test, so the checks after a call still
    // run when no button was found.
    const auto answerYes = [&](DialogRoute* question) {
        const QList<QirDynamicButton*> buttons = question->findChildren<QirDynamicButton*>();
        ASSERT_FALSE(buttons.isEmpty());
        QTest::mouseClick(buttons.first(), Qt::LeftButton);
        KitWindow::settleEvents();
    };

    // While the question is open the cart is replaced by a changed copy of itself (as a
    // discount reply does): the yes closes that cart, not a stale object of it.
    bh().addCart();
    const CartRef other = bh().selectedCart();
    bh().addCart();
    bh().addItem(product("Milk"));
    const CartRef asked = bh().selectedCart();
    DialogRoute* question = confirmClose();
    ASSERT_NE(question, nullptr);
    // Hands the cart a copy of itself, so an equal cart now sits in the list under a new object.
    // The next check proves that the swap took place; without it the case would pass without
    // testing anything.
    bh().setCartDate(*asked);
    ASSERT_NE(bh().selectedCart(), asked);
    answerYes(question);
    // Only the first cart is left: the replaced copy was found and closed, and the bystander was
    // not.
    EXPECT_EQ(bh().carts(), QList<CartRef>{other});

    // Closed meanwhile: the yes closes nothing else and says the cart is gone.
    cart().selection().select(other);
    // The line is needed to get a question at all, since an empty cart closes at once.
    bh().addItem(product("Milk"));
    question = confirmClose();
    ASSERT_NE(question, nullptr);
    // Opening a cart also selects it, so the selected cart is no longer the one the question is
    // about. Closing the selected cart on yes would take this one by mistake.
    bh().addCart();
    const CartRef opened = bh().selectedCart();
    // Removes the cart directly in the state, without a question, while the dialog about it is
    // still open.
    bh().removeCart(other);
    answerYes(question);
    // The newly opened cart survives although it is the selected one.
    EXPECT_EQ(bh().carts(), QList<CartRef>{opened});
    EXPECT_TRUE(toasts().contains(QStringLiteral("Энэ сагс аль хэдийн хаагдсан байна.")));
}

// ---- Line rows --------------------------------------------------------------------------------

TEST_F(CheckoutFixture, RowsListInDisplayOrderWithTotals)
{
    // Lines are added as A, B, C, and the display order differs from that: newest first, with
    // reward lines at the end. Hence C, A, B.
    QirTempCarts* bar = placeCarts();
    bh().addItem(product("A", 1000));
    bh().addItem(product("B", 500));
    bh().addItem(product("C", 250));
    // The server's answer marks B as a reward line and grants a discount.
    CartState answered = *bh().selectedCart();
    // Index 1 is B, because the cart keeps its lines in the order they were added; only the view
    // reorders them. The change is made on a copy and then handed in as a whole.
    answered.items[1].isPromotionItem = true;
    bh().setCartDate(answered);
    // Totals are recomputed after the swap, so that the expected total below is taken from the
    // answered cart.
    bh().calcTotalAmt();
    KitWindow::settleEvents();
    // Read again on purpose: setCartDate puts another object in place, and a pointer taken earlier
    // would be to the old cart.
    const CartRef cart = bh().selectedCart();

    QStringList names;
    for (QirCheckoutItem* row : bar->checkoutView()->rows())
        names << row->nameText();
    EXPECT_EQ(names, QStringList({"C", "A", "B"}));
    const QList<QPair<QString, QString>> totals = bar->checkoutView()->totalTexts();
    ASSERT_EQ(totals.size(), 1) << "no discount and no taxes: only the total";
    EXPECT_EQ(totals[0].first, QStringLiteral("НИЙТ ДҮН:"));
    EXPECT_EQ(totals[0].second, QirUtils::currency(cart->calculateTotal()));

    // The reward line B is last in display order. It cannot be tapped or stepped, so its quantity
    // cannot be changed from the row.
    QirCheckoutItem* reward = bar->checkoutView()->rows()[2];
    EXPECT_FALSE(reward->isTapEnabled());
    EXPECT_FALSE(reward->minusButton()->isEnabled());
    EXPECT_FALSE(reward->plusButton()->isEnabled());
    EXPECT_TRUE(reward->showsPriceTag());

    // The steppers change the line through the cart.
    QirCheckoutItem* c = bar->checkoutView()->rows()[0];
    EXPECT_EQ(c->quantityText(), QStringLiteral("1.00"));
    QTest::mouseClick(c->plusButton(), Qt::LeftButton);
    KitWindow::settleEvents();
    EXPECT_DOUBLE_EQ(lineOf("C").quantity, 2);
    // The rows are fetched again after every change, because a cart change may rebuild them and
    // leave an earlier row pointer dangling.
    EXPECT_EQ(bar->checkoutView()->rows()[0]->quantityText(), QStringLiteral("2.00"));
    // C is at 2 here: the first click brings it to 1, and the second, at 1, removes the line
    // instead of leaving it at 0. That takes the cart from three lines to two.
    QTest::mouseClick(bar->checkoutView()->rows()[0]->minusButton(), Qt::LeftButton);
    QTest::mouseClick(bar->checkoutView()->rows()[0]->minusButton(), Qt::LeftButton);
    KitWindow::settleEvents();
    EXPECT_EQ(lines().size(), 2) << "C went at quantity 1";
}

// Sets the running flag by hand instead of starting a discount request, so the ring can be checked
// in both states without timing. The fixture's InfoModel leaves the link setting at its default.
TEST_F(CheckoutFixture, ProgressRingShowsWhileTheDiscountRunsWithoutTheErpLink)
{
    QirTempCarts* bar = placeCarts();
    bh().addItem(product("A"));
    KitWindow::settleEvents();
    EXPECT_FALSE(bar->checkoutView()->showsProgressRing());
    scope.read(isCalculatingDiscountProvider).set(true);
    KitWindow::settleEvents();
    EXPECT_TRUE(bar->checkoutView()->showsProgressRing());
    scope.read(isCalculatingDiscountProvider).set(false);
    KitWindow::settleEvents();
    EXPECT_FALSE(bar->checkoutView()->showsProgressRing());
}

// Runs the same checks for two activities. A line whose status says it was sent must not be
// changed from the sidebar in any way: tap, steppers and delete are all closed.
TEST_F(CheckoutFixture, SentLinesOfHotelTablesAreLocked)
{
    for (const char* activity : {"HOTEL", "SERVICE"}) {
        SCOPED_TRACE(activity);
        setActivity(QString::fromLatin1(activity));
        signIn("manager");
        bh().addItem(product("A"));
        // This cart is kept by pointer, and both the status and line B end up in it. The two rows
        // expected below depend on addItem changing this same cart object.
        CartRef tableCart = bh().selectedCart();
        tableCart->items[0].status = QStringLiteral("status_done");
        bh().addItem(product("B"));
        KitWindow::settleEvents();
        // Uses the list view alone and hands it the cart directly, so the cart bar plays no part
        // in the result.
        auto* view = window.place(new QirCheckoutView(scope), QSize(400, 300));
        view->setCart(tableCart);
        ASSERT_EQ(view->rows().size(), 2);
        // Display order is newest first, so B, added last and not yet sent, is row 0 and the sent
        // line A is row 1.
        QirCheckoutItem* open = view->rows()[0];
        QirCheckoutItem* sent = view->rows()[1];
        EXPECT_EQ(sent->sentMarkText(), QStringLiteral("Илгээгдсэн"));
        EXPECT_EQ(open->sentMarkText(), QStringLiteral("Илгээгээгүй"));
        EXPECT_TRUE(sent->isLocked());
        EXPECT_FALSE(sent->isTapEnabled());
        EXPECT_FALSE(sent->minusButton()->isEnabled());
        EXPECT_FALSE(sent->plusButton()->isEnabled());
        EXPECT_FALSE(sent->hasDeleteAction());
        EXPECT_TRUE(open->hasDeleteAction());
        // Calls the tap handler directly, past the disabled mouse handling, so the handler itself
        // has to refuse to open the edit dialog.
        sent->tap();
        KitWindow::settleEvents();
        EXPECT_TRUE(window.dialogs.openDialogs().isEmpty());
        // The view goes before the carts are cleared, and the clearing gives the second activity
        // an empty cart to start with; otherwise A and B would be added on top of the old lines.
        delete view;
        cart().clearCarts();
    }
}

// Compares one line under two user levels. A separate row is built after each sign-in, so neither
// row has to react to a change of user.
TEST_F(CheckoutFixture, SwipeDeleteIsForAnyoneButACashier)
{
    bh().addItem(product("A"));
    KitWindow::settleEvents();

    signIn("cashier");
    {
        auto* row = window.place(new QirCheckoutItem(lineOf("A"), scope), QSize(400, 60));
        EXPECT_FALSE(row->hasDeleteAction());
        // Asking for the button by code gives nothing either, so a cashier cannot reach deletion
        // by a route other than the swipe.
        EXPECT_EQ(row->revealDeleteAction(), nullptr);
        EXPECT_TRUE(row->isTapEnabled()) << "a cashier still edits lines";
        EXPECT_EQ(row->sentMarkText(), QString()) << "no sent mark outside hotel and service";
        delete row;
    }
    signIn("manager");
    auto* row = window.place(new QirCheckoutItem(lineOf("A"), scope), QSize(400, 60));
    ASSERT_TRUE(row->hasDeleteAction());
    // A drag of 100 pixels to the left, from x 350 to x 250, inside a row 400 wide. Press, move
    // and release are sent one by one because a click would never move.
    QTest::mousePress(row, Qt::LeftButton, Qt::NoModifier, QPoint(350, 30));
    QTest::mouseMove(row, QPoint(250, 30));
    QTest::mouseRelease(row, Qt::LeftButton, Qt::NoModifier, QPoint(250, 30));
    ASSERT_NE(row->deleteButton(), nullptr);
    ASSERT_TRUE(row->deleteButton()->isVisible());
    EXPECT_EQ(row->deleteButton()->text(), QStringLiteral("Устгах"));
    EXPECT_EQ(row->deleteButton()->width(), 200);
    QTest::mouseClick(row->deleteButton(), Qt::LeftButton);
    KitWindow::settleEvents();
    EXPECT_TRUE(lines().isEmpty());
    // The swipe begins and ends on the row just as a tap does, so it must not open the edit dialog
    // as well.
    EXPECT_TRUE(window.dialogs.openDialogs().isEmpty()) << "a swipe is no tap";
}

// The line has quantity 1 while the wholesale price starts at 10. The hint is shown anyway, to
// tell the cashier what a larger quantity would bring, while the amount still uses the normal
// price: 1 × 1000.
TEST_F(CheckoutFixture, WholesaleHintShowsAlsoBelowTheWholesaleQuantity)
{
    ItemFields fields;
    fields.pk = QStringLiteral("W");
    fields.name = QStringLiteral("Ус");
    fields.price = 1000;
    fields.wholesaleQty = 10;
    fields.wholesalePrice = 900;
    bh().addItem(item(fields));
    KitWindow::settleEvents();
    auto* row = window.place(new QirCheckoutItem(lineOf("W"), scope), QSize(400, 80));
    EXPECT_EQ(row->wholesaleText(),
              QStringLiteral("10ш+ ") + QirUtils::currency(1000) + QStringLiteral(" → ") + QirUtils::currency(900));
    EXPECT_EQ(row->amountText(), QirUtils::currency(1000));
}

// ---- Line edit dialog ---------------------------------------------------------------------------

TEST_F(CheckoutFixture, QuantitySelectionRoundsAndFormats)
{
    // Starts at -1, a value the control does not report, so a check cannot pass unless the
    // callback has run.
    double reported = -1;
    auto* whole = window.place(new QirQuantitySelection(false, 3, [&](double v) { reported = v; }), QSize(300, 60));
    EXPECT_EQ(whole->height(), 60);
    EXPECT_EQ(whole->lineEdit()->text(), QStringLiteral("3"));
    // In whole mode the decimal point is refused as it is typed, so the text stays "3" and needs
    // no correction later.
    QTest::keyClicks(whole->lineEdit(), QStringLiteral("."));
    EXPECT_EQ(whole->lineEdit()->text(), QStringLiteral("3")) << "digits only";
    QTest::mouseClick(whole->decrementButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(reported, 2);
    EXPECT_EQ(whole->lineEdit()->text(), QStringLiteral("2"));
    delete whole;

    auto* decimal = window.place(new QirQuantitySelection(true, 1.5, [&](double v) { reported = v; }), QSize(300, 60));
    EXPECT_EQ(decimal->lineEdit()->text(), QStringLiteral("1.50"));
    decimal->lineEdit()->setFocus();
    decimal->lineEdit()->selectAll();
    // The selected text is replaced by typing. The third decimal is refused, not rounded: "2.555"
    // ends as "2.55", and the value reported is 2.55 rather than 2.56.
    QTest::keyClicks(decimal->lineEdit(), QStringLiteral("2.555"));
    EXPECT_EQ(decimal->lineEdit()->text(), QStringLiteral("2.55"));
    EXPECT_DOUBLE_EQ(reported, 2.55);
    decimal->lineEdit()->selectAll();
    QTest::keyClicks(decimal->lineEdit(), QStringLiteral("2.5"));
    EXPECT_DOUBLE_EQ(reported, 2.5);
    // While the field has focus the text is left as typed. Padding it to "2.50" at this point
    // would move digits under the user's cursor.
    EXPECT_EQ(decimal->lineEdit()->text(), QStringLiteral("2.5"));
    // Moving the focus to a button is what triggers the rewrite to two decimals.
    decimal->incrementButton()->setFocus();
    KitWindow::settleEvents();
    EXPECT_EQ(decimal->lineEdit()->text(), QStringLiteral("2.50")) << "rewritten when the field loses focus";
    decimal->lineEdit()->setFocus();
    decimal->lineEdit()->selectAll();
    // Deleting everything reports 0 rather than keeping the last valid value. The edit dialog
    // relies on this, as quantity 0 there removes the line.
    QTest::keyClick(decimal->lineEdit(), Qt::Key_Backspace);
    EXPECT_DOUBLE_EQ(reported, 0) << "an empty field is 0";
    QTest::mouseClick(decimal->decrementButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(decimal->value(), 0) << "minus at 0 does nothing";
    // Two steps up from 0 give 1 and then 2. Button steps write the formatted text straight away,
    // here "2.00", unlike typing.
    QTest::mouseClick(decimal->incrementButton(), Qt::LeftButton);
    QTest::mouseClick(decimal->incrementButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(reported, 2);
    EXPECT_EQ(decimal->lineEdit()->text(), QStringLiteral("2.00"));
}

// The unit decides between whole and decimal quantities, and a fractional quantity already on a
// piece line is rounded when the dialog opens.
TEST_F(CheckoutFixture, EditDialogOpensPieceLinesWholeAndShowsThePrice)
{
    signIn("manager");
    // The unit carries spaces around it and a capital letter, so the match has to ignore both for
    // the line to count as pieces.
    bh().addItem(product("P", 1500, QStringLiteral(" Ширхэг ")));
    // Sets 2.6 through the cart, which accepts fractions for this unit; the dialog then opens with
    // 3.
    bh().changeItem(*lineOf("P").item, 2.6);
    ASSERT_DOUBLE_EQ(lineOf("P").quantity, 2.6);
    // The view is placed without a dialog around it. Its save button is reached through this
    // handler, where the view puts its actions.
    auto handler = std::make_shared<DialogHandler>();
    auto* view = window.place(new ProductCartItemEditView(lineOf("P"), handler, scope), QSize(400, 300));
    EXPECT_DOUBLE_EQ(view->editedQuantity(), 3);
    EXPECT_FALSE(view->quantitySelection()->allowDecimal());
    EXPECT_EQ(view->quantitySelection()->lineEdit()->text(), QStringLiteral("3"));
    ASSERT_NE(view->priceField(), nullptr);
    EXPECT_EQ(view->priceField()->text(), QStringLiteral("1500.0"));
    // The actions are read only after events have run, since the view may hand them over later
    // than its construction.
    KitWindow::settleEvents();
    ASSERT_TRUE(handler->actions());
    ASSERT_EQ(handler->actions()->size(), 1);
    EXPECT_EQ(handler->actions()->at(0).label, QStringLiteral("Хадгалах"));

    handler->actions()->at(0).onTap();
    KitWindow::settleEvents();
    // The user changed nothing, but the opened value 3 differs from the stored 2.6, so saving
    // writes the rounded quantity.
    EXPECT_DOUBLE_EQ(lineOf("P").quantity, 3) << "saving untouched sets the rounded quantity";
    EXPECT_DOUBLE_EQ(lineOf("P").price, 1500);
}

TEST_F(CheckoutFixture, EditDialogRefusesAWrongPriceAndKeepsTheDialog)
{
    signIn("manager");
    bh().addItem(product("A", 1000));
    // Three inputs that give no usable price: nothing, zero and a lone decimal point. Each must
    // leave the stored price at 1000 and the dialog open for another try.
    for (const char* price : {"", "0", "."}) {
        SCOPED_TRACE(price);
        ProductCartItemEditView::open(lineOf("A"), QStringLiteral("A"), scope);
        KitWindow::settleEvents();
        ASSERT_EQ(window.dialogs.openDialogs().size(), 1);
        auto* view = window.dialogs.topDialog()->findChild<ProductCartItemEditView*>();
        ASSERT_NE(view, nullptr);
        view->priceField()->setText(QString::fromLatin1(price));
        view->onSave();
        KitWindow::settleEvents();
        EXPECT_TRUE(toasts().contains(QStringLiteral("Барааны үнийг зөв оруулна уу")));
        EXPECT_EQ(window.dialogs.openDialogs().size(), 1);
        EXPECT_DOUBLE_EQ(lineOf("A").price, 1000);
        // The refused save leaves the dialog open, so it is closed by hand; otherwise the next
        // pass would find two dialogs where it expects one.
        closeDialog(view);
        KitWindow::settleEvents();
    }
}

TEST_F(CheckoutFixture, EditDialogAppliesQuantityThenPriceThenTheDiscountCheck)
{
    signIn("manager");
    // A weight unit, so the quantity field accepts the 2.25 typed below.
    bh().addItem(product("A", 1000, QStringLiteral("кг")));
    bh().addItem(product("B", 400));
    ProductCartItemEditView::open(lineOf("A"), QStringLiteral("A"), scope);
    KitWindow::settleEvents();
    auto* view = window.dialogs.topDialog()->findChild<ProductCartItemEditView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->quantitySelection()->allowDecimal());
    view->quantitySelection()->lineEdit()->selectAll();
    QTest::keyClicks(view->quantitySelection()->lineEdit(), QStringLiteral("2.25"));
    view->priceField()->setText(QStringLiteral("1200.5"));
    // Taken just before saving, because adding the products may already have started discount
    // checks. Only the growth from here on counts.
    const int starts = discountStarts;
    view->onSave();
    KitWindow::settleEvents();
    EXPECT_DOUBLE_EQ(lineOf("A").quantity, 2.25);
    EXPECT_DOUBLE_EQ(lineOf("A").price, 1200.5);
    // Asks for growth without an exact number, as the quantity change and the price change may
    // each start a check of their own.
    EXPECT_GT(discountStarts, starts);
    EXPECT_TRUE(window.dialogs.openDialogs().isEmpty());

    // Nothing changed: no line operation, but the discount check still runs.
    ProductCartItemEditView::open(lineOf("B"), QStringLiteral("B"), scope);
    KitWindow::settleEvents();
    view = window.dialogs.topDialog()->findChild<ProductCartItemEditView*>();
    const int before = discountStarts;
    view->onSave();
    KitWindow::settleEvents();
    // Here the count is exact: with no line operation to start a check, the single one comes from
    // the save itself.
    EXPECT_EQ(discountStarts, before + 1);
    EXPECT_TRUE(window.dialogs.openDialogs().isEmpty());

    // Quantity 0 removes the line.
    ProductCartItemEditView::open(lineOf("B"), QStringLiteral("B"), scope);
    KitWindow::settleEvents();
    view = window.dialogs.topDialog()->findChild<ProductCartItemEditView*>();
    view->quantitySelection()->lineEdit()->selectAll();
    // An emptied field counts as 0, which is how the user removes a line from this dialog. Only A
    // remains afterwards.
    QTest::keyClick(view->quantitySelection()->lineEdit(), Qt::Key_Backspace);
    view->onSave();
    KitWindow::settleEvents();
    ASSERT_EQ(lines().size(), 1);
    EXPECT_EQ(lines()[0].item->pk, QStringLiteral("A"));
}

// A cashier may change the quantity but not the price, so the price field is not built at all and
// a notice takes its place. Code that uses priceField() has to expect null here.
TEST_F(CheckoutFixture, CashierSeesTheNoticeInsteadOfThePriceField)
{
    signIn("cashier");
    bh().addItem(product("A", 1000, QStringLiteral("кг")));
    auto handler = std::make_shared<DialogHandler>();
    auto* view = window.place(new ProductCartItemEditView(lineOf("A"), handler, scope), QSize(400, 300));
    EXPECT_TRUE(view->isCashier());
    EXPECT_EQ(view->priceField(), nullptr);
    auto* notice = view->findChild<QLabel*>(QStringLiteral("cashierNoticeText"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), QStringLiteral("Үнэ өөрчлөх эрх менежерт байна"));
    QTest::mouseClick(view->quantitySelection()->incrementButton(), Qt::LeftButton);
    view->onSave();
    EXPECT_DOUBLE_EQ(lineOf("A").quantity, 2);
    EXPECT_DOUBLE_EQ(lineOf("A").price, 1000);
    // The first view is removed before a second one is given the same handler.
    delete view;

    // A reward line priced 0 cannot be saved, not even by a cashier.
    CartItemModel reward = lineOf("A");
    // Changes a copy of the line, so the cart keeps its price of 1000 and only the view sees 0.
    // The price check runs on the line's own price when there is no field to read.
    reward.price = 0;
    auto* rewardView = window.place(new ProductCartItemEditView(reward, handler, scope), QSize(400, 300));
    rewardView->onSave();
    EXPECT_TRUE(toasts().contains(QStringLiteral("Барааны үнийг зөв оруулна уу")));
}

TEST_F(CheckoutFixture, TappingARowOpensTheEditDialogTitledWithTheName)
{
    signIn("manager");
    QirTempCarts* bar = placeCarts();
    bh().addItem(product("Талх", 1000));
    KitWindow::settleEvents();
    ASSERT_EQ(bar->checkoutView()->rows().size(), 1);
    QTest::mouseClick(bar->checkoutView()->rows()[0], Qt::LeftButton, Qt::NoModifier, QPoint(60, 20));
    KitWindow::settleEvents();
    ASSERT_EQ(window.dialogs.openDialogs().size(), 1);
    DialogRoute* route = window.dialogs.topDialog();
    // Lets the dialog finish opening before it is searched and photographed.
    DialogWindow::settle(route);
    EXPECT_NE(route->findChild<ProductCartItemEditView*>(), nullptr);
    bool titled = false;
    // Looks through all labels of the dialog, so the check does not depend on where in the dialog
    // the title sits.
    for (QLabel* label : route->findChildren<QLabel*>())
        titled = titled || label->text() == QStringLiteral("Талх");
    EXPECT_TRUE(titled);
    saveScreenshot(window.window, QStringLiteral("checkout_line_edit_dialog"));
}

// ---- Screens ----------------------------------------------------------------------------------

TEST_F(CheckoutFixture, ScreenshotsOfTheLinesWithDiscountAndTaxes)
{
    const ThemePresetsResult presets = ThemePlugin::loadPresets();
    ASSERT_TRUE(presets.presets);
    for (const bool dark : {false, true}) {
        applyTheme(ThemePlugin::getThemeData(dark ? presets.presets->darkTheme : presets.presets->lightTheme));
        // Each theme starts with no carts; the bill contents are built again from nothing so that
        // both pictures show the same sale.
        cart().clearCarts();
        bh().addCart();
        bh().addItem(product("Сүү 1л", 3500));
        // The two additions of this product share a pk and become one line, which is why four
        // additions give three rows.
        bh().addItem(product("Талх", 2000));
        bh().addItem(product("Талх", 2000));
        bh().addItem(product("Өндөг 10ш", 4800));
        CartRef cart = bh().selectedCart();
        for (CartItemModel& line : cart->items) {
            // Prices include 10% VAT and 2% city tax, so a price is 1.12 times its base: VAT is
            // price / 11.2 and city tax price / 56. For 3500 that is 312.5 and 62.5 on a base of
            // 3125.
            line.vat = line.price / 11.2;
            line.cityTax = line.price / 56;
        }
        cart->items[0].discountAmount = 300;
        // Must agree with the discount above: 3500 − 300 = 3200. The cart's own discount is set to
        // the same 300, since this is the only discounted line.
        cart->items[0].discountedTotalPrice = 3200;
        cart->discountAmount = 300;
        // Two more carts give the picture three tabs. Opening them moves the selection away, so
        // the filled cart is selected again afterwards.
        bh().addCart();
        bh().addCart();
        scope.read(cartBhSelectedProvider).select(cart);
        auto* bar = placeCarts(QSize(420, 640));
        KitWindow::settleEvents();
        ASSERT_EQ(bar->checkoutView()->rows().size(), 3);
        const QList<QPair<QString, QString>> totals = bar->checkoutView()->totalTexts();
        // With a discount and both taxes present all four total rows appear; without them only the
        // last one does, as the earlier test on rows shows.
        ASSERT_EQ(totals.size(), 4);
        EXPECT_EQ(totals[0].first, QStringLiteral("Хямдрал:"));
        EXPECT_EQ(totals[1].first, QStringLiteral("НХАТ (2%):"));
        EXPECT_EQ(totals[2].first, QStringLiteral("НӨАТ (10%):"));
        EXPECT_EQ(totals[3].first, QStringLiteral("НИЙТ ДҮН:"));
        EXPECT_FALSE(saveScreenshot(*bar, dark ? QStringLiteral("checkout_lines_dark") : QStringLiteral("checkout_lines_light"))
                         .isEmpty());
        delete bar;
    }
    // The loop ends on the dark theme, so the light one is applied again for whatever runs next.
    applyTheme(ThemePlugin::getThemeData(presets.presets->lightTheme));
}
