// The loan entry: its amount check, the limit of what remains (rounded to 2 decimals), the
// exact remainder on equality, the sale finished through the cash payment 100 ms after the
// dialog closed, and a loan set back to 0 when the dialog closes unsaved.
#include "cash_fixture.h"

#include "features/payments/presentation/loan_payment_screen.h"
#include "features/payments/presentation/payment_type_selection.h"
#include "support/screenshot.h"

using namespace zarv;
using namespace zarv::test;

namespace {

// Drives the loan entry of the payment dialog with a fixed customer list and checks what ends up
// on the cart and in the synced sales. The fixture replaces the customer loader, opens the entry
// through the payment types page and fills it in, while the tests save or close it and step time
// past the delayed cash payment. The cases cover a loan for the whole remainder, one for a part of
// it and one above it, besides the validator on its own.
PosCustomerModel customerOf(const char* pk, const char* name, bool isCustomer)
{
    PosCustomerModel customer;
    customer.pk = QString::fromUtf8(pk);
    customer.name = QString::fromUtf8(name);
    customer.isCustomer = isCustomer;
    return customer;
}

class LoanPaymentTest : public CashFixture {
protected:
    // The hook is set in the constructor, before a test can open the entry and load customers. Of
    // the three, c-2 is not marked as a customer, so the screen should list two.
    LoanPaymentTest()
    {
        saleCompletionHooks().loadCustomers = []() -> QCoro::Task<QList<PosCustomerModel>> {
            co_return QList<PosCustomerModel>{customerOf("c-1", "Бат", true), customerOf("c-2", "Дорж", false),
                                              customerOf("c-3", "Сараа", true)};
        };
    }
    /// Opens the loan entry from the payment types of the selected cart.
    LoanPaymentScreen* openLoan()
    {
        // A second call in the same test reuses the payment dialog if it is still open.
        if (!wrapper())
            openDialog();
        auto* types = page<PaymentGenericSelection>();
        EXPECT_NE(types, nullptr);
        if (!types)
            return nullptr;
        types->runLoanPaymentFlow();
        // The list is loaded by a coroutine, so the screen can exist before its customers do.
        // Waiting for both lets fill() take the first one.
        const bool loaded = runUntil([this] { return loanScreen() != nullptr && loanScreen()->customers().size() == 2; });
        EXPECT_TRUE(loaded) << "screen " << (loanScreen() != nullptr) << ", customers "
                            << (loanScreen() ? loanScreen()->customers().size() : -1);
        return loaded ? loanScreen() : nullptr;
    }
    LoanPaymentScreen* loanScreen() const
    {
        // Only the topmost dialog is searched, so the result is null once the entry has closed.
        DialogRoute* top = window.dialogs.topDialog();
        return top ? top->findChild<LoanPaymentScreen*>() : nullptr;
    }
    void fill(LoanPaymentScreen* screen, const QString& amount)
    {
        screen->setAmountText(amount);
        screen->chooseCustomer(screen->customers().first());
        screen->pickDueDate(DateTime::local(2025, 4, 1));
    }
};

} // namespace

TEST(LoanAmountTest, ValidatorAcceptsOnlyNumbersAboveZero)
{
    for (const char* good : {"1", "4000", "0.01", "9999.999"})
        EXPECT_EQ(LoanPaymentScreen::validateAmount(QString::fromLatin1(good)), std::nullopt) << good;
    for (const char* bad : {"", "0", "-5", "abc", "."})
        EXPECT_EQ(LoanPaymentScreen::validateAmount(QString::fromLatin1(bad)), QStringLiteral("Зээлийн дүн буруу байна")) << bad;
}

TEST_F(LoanPaymentTest, WholeRemainderFinishesTheSaleAfterTheDialogClosed)
{
    // 9999.999 shows as 10000.00 at two decimals. The typed 10000 is above the exact remainder but
    // equal to it once rounded, so it is accepted and 9999.999 is stored, leaving no difference of
    // 0.001 on the sale.
    cartOf(9999.999);
    LoanPaymentScreen* screen = openLoan();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->amountText(), QStringLiteral("10000.00")) << "the remainder with two decimals";
    EXPECT_FALSE(screen->canSave()) << "no customer or due date yet";
    fill(screen, QStringLiteral("10000"));
    EXPECT_TRUE(screen->canSave());
    DialogWindow::settle(window.dialogs.topDialog());
    saveScreenshot(window.window, QStringLiteral("loan_payment_entry"));
    screen->onSave();
    drain();
    ASSERT_NE(cart().selectedCart(), nullptr);
    EXPECT_DOUBLE_EQ(cart().selectedCart()->loanPaymentAmount, 9999.999) << "the exact remainder";
    EXPECT_EQ(cart().selectedCart()->customer->pk, QStringLiteral("c-1"));
    EXPECT_TRUE(cart().selectedCart()->loanDueDate);
    EXPECT_EQ(loanScreen(), nullptr) << "the dialog closed";
    // 90 ms stays just under the delay, so a payment started straight from the save would be
    // caught here.
    advance(std::chrono::milliseconds(90));
    EXPECT_EQ(model().paymentState, PaymentState::type) << "the cash payment waits 100 ms";
    ASSERT_TRUE(runUntil([this] { return synced().size() == 1 && wrapper() == nullptr; }));
    EXPECT_DOUBLE_EQ(synced().first().loanPaid.value_or(0), 9999.999);
}

TEST_F(LoanPaymentTest, PartLoanLeavesTheRestAndIsShownAgain)
{
    cartOf(10000);
    LoanPaymentScreen* screen = openLoan();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->customers().size(), 2) << "only customers marked as customers";
    fill(screen, QStringLiteral("4000"));
    screen->onSave();
    // 300 ms is well past the 100 ms delay, so a sale wrongly finished for a part loan would show
    // in the checks below. The cart keeps 10000 - 4000 = 6000 to pay.
    advance(std::chrono::milliseconds(300));
    EXPECT_DOUBLE_EQ(cart().selectedCart()->remainingAmount(), 6000);
    EXPECT_EQ(model().paymentState, PaymentState::type);
    EXPECT_TRUE(synced().isEmpty());

    screen = openLoan();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->amountText(), QStringLiteral("4000.00"));
    EXPECT_TRUE(runTaskOrThrow(screen->onClose()));
    EXPECT_DOUBLE_EQ(cart().selectedCart()->loanPaymentAmount, 0) << "closed unsaved: no loan";
}

TEST_F(LoanPaymentTest, LoanAboveTheRemainderIsRefused)
{
    cartOf(10000);
    LoanPaymentScreen* screen = openLoan();
    ASSERT_NE(screen, nullptr);
    // 0.01 is the smallest excess that survives rounding to two decimals, so this is the nearest
    // refused amount.
    fill(screen, QStringLiteral("10000.01"));
    screen->onSave();
    drain();
    EXPECT_TRUE(toasts().contains(QStringLiteral("Зээлийн дүн худалдан авалтын дүнгээс их байна")));
    EXPECT_DOUBLE_EQ(cart().selectedCart()->loanPaymentAmount, 0);
    EXPECT_NE(loanScreen(), nullptr) << "the dialog stays";
}
