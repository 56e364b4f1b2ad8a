#include "features/sale/sale_home_fixture.h"

#include "kit/dialogs/dialog_service.h"

#include <gtest/gtest.h>

#include <QLabel>

using namespace zarv;
using namespace zarv::test;
using namespace std::chrono_literals;

namespace {

/// The checkout page as the mobile library shows it: inside a full-screen dialog. The
/// payment dialog's opener shows a real dialog and notes the layout.
class SaleHomeMobileChargeTest : public SaleHomeFixture {
protected:
    SaleHomeMobileChargeTest()
    {
        scope.read(paymentNotifierProvider).setDialogOpener([this](PaymentDialogLayout layout) {
            layouts.append(layout);
            window.dialogs.showCustomDialogBox(new QLabel(QStringLiteral("payment")), QString());
        });
    }
    ~SaleHomeMobileChargeTest() override
    {
        for (DialogRoute* route : window.dialogs.openDialogs())
            delete route;
        KitWindow::settleEvents();
    }

    ManualClock clock;
    ScopedClock installed{clock};
    QList<PaymentDialogLayout> layouts;
};

TEST_F(SaleHomeMobileChargeTest, TheCheckoutsOwnHostDialogDoesNotBlockTheCharge)
{
    window.window.resize(400, 800);
    cart().addItem(item({.pk = QStringLiteral("milk")}));
    auto* page = new QirSidebarTypeCheckout(scope, {});
    DialogRoute* host = window.dialogs.showFullscreenDialogBox(page, QStringLiteral("Төлбөр хийх 1,000₮"));
    DialogWindow::settle(host);
    ASSERT_TRUE(page->isMobileWindow());
    EXPECT_FALSE(SaleService::dialogBlocksCharge(page));
    EXPECT_TRUE(SaleService::dialogBlocksCharge(nullptr)) << "any open dialog refuses a charge of unknown origin";

    page->triggerCharge();
    KitWindow::settleEvents();
    ASSERT_EQ(layouts, QList<PaymentDialogLayout>{PaymentDialogLayout::fullScreen});

    // The payment dialog now lies over the host: a second charge is refused.
    clock.advance(SaleService::kPaymentGuard + 1ms);
    EXPECT_TRUE(SaleService::dialogBlocksCharge(page));
    page->triggerCharge();
    KitWindow::settleEvents();
    EXPECT_EQ(layouts.size(), 1);
}

TEST_F(SaleHomeMobileChargeTest, AnyOtherDialogStillBlocksTheSidebarsCharge)
{
    cart().addItem(item({.pk = QStringLiteral("milk")}));
    auto* page = window.place(new QirSidebarTypeCheckout(scope, {}), QSize(420, 640));
    window.dialogs.showCustomDialogBox(new QLabel(QStringLiteral("other")), QString());
    KitWindow::settleEvents();
    EXPECT_TRUE(SaleService::dialogBlocksCharge(page));
    page->triggerCharge();
    KitWindow::settleEvents();
    EXPECT_TRUE(layouts.isEmpty());
}

} // namespace
