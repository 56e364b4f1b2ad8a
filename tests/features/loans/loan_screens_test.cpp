// The loan screens as the cashier sees them: the list with its detail, the close screen, the
// return receipt and the e-receipt QR banner, wired in by the feature's registration.
#include "loans_fixture.h"

#include "features/loans/loans_feature.h"
#include "features/loans/presentation/ebarimt_qr_close_banner.h"
#include "features/loans/presentation/loan_close_screen.h"
#include "features/loans/presentation/loan_payment_detail_screen.h"
#include "features/loans/presentation/loan_return_receipt.h"
#include "features/loans/presentation/loan_transaction_list.h"
#include "kit/navigation/screen_registry.h"
#include "kit/overlay/overlay_layer.h"

#include "support/screenshot.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace zarv;
using namespace zarv::test;
using Json = nlohmann::ordered_json;

namespace {

// Puts real widgets on a test window, drives them with clicks and typed text, and judges them by
// label texts, geometry and screenshots. Replies are scripted before a list is placed, because the
// list starts loading without being asked; runUntil then waits for the awaited state, and drain
// lets the remaining events settle before anything is read. labelTextsContain searches the nested
// labels for a substring, so it can show that a text is present somewhere or that a raw date is
// nowhere. The registration test changes the screen registry and the QR sink, which outlive it,
// and resets both at its end.
bool labelTextsContain(const QWidget* widget, const QString& text)
{
    for (const QLabel* label : widget->findChildren<QLabel*>())
        if (label->text().contains(text))
            return true;
    return false;
}

} // namespace

class LoanScreensTest : public LoansFixture {
protected:
    // Serves three open loans on two days and a fourth that has nothing returned about its own
    // record. The same four records answer the detail requests, so whichever loan is selected has
    // a detail.
    void serveSample()
    {
        Json first = invoice(QStringLiteral("L1"), QStringLiteral("INV-2025-0042"), 45000, 120000, QStringLiteral("2025-03-07T10:12:00"));
        first["lines"] = Json::array({Json{{"description", "Сүү 1л"}, {"quantity", 20}, {"price_unit", 3000}, {"amount", 60000}},
                                      Json{{"description", "Талх"}, {"quantity", 2.5}, {"price_unit", 2400}, {"amount", 6000}},
                                      Json{{"description", "Бэлэг аяга"}, {"quantity", 1}, {"isPromotionItem", true}}});
        // The first loan's amounts add up: 107090.91 + 10909.09 + 2000 = 120000, and 120000 less
        // the 75000 paid leaves the 45000 still owed.
        first["total_vat"] = 10909.09;
        first["untaxed_amount"] = 107090.91;
        first["total_capital_tax"] = 2000;
        first["total_paid"] = 75000;
        first["invoice_duedate"] = "2025-04-07";
        first["branch_name"] = "Төв салбар";
        Json second = invoice(QStringLiteral("L2"), QStringLiteral("INV-2025-0040"), 8000, 8000, QStringLiteral("2025-03-05T15:40:00"));
        second["customer_name"] = "Сарантуяа";
        Json third = invoice(QStringLiteral("L3"), QStringLiteral("INV-2025-0031"), 12500, 30000, QStringLiteral("2025-03-05T09:02:00"));
        third["customer_name"] = "Ган-Очир";
        Json returned = invoice(QStringLiteral("L4"), QStringLiteral("INV-2025-0007"), 5000, 5000, QStringLiteral("2025-03-01T11:00:00"));
        returned["customer_name"] = "Дорж";
        // The refund's origin is padded with spaces and matches L4 only once trimmed, so the
        // counts in the list test depend on that trimming.
        serveList(Json::array({first, second, third, returned}), Json::array({Json{{"origin", " INV-2025-0007 "}}}));
        serveDetails(Json::array({first, second, third, returned}));
    }
};

TEST_F(LoanScreensTest, TheListShowsTheOpenLoansByDayWithTheFirstOnesDetail)
{
    serveSample();
    auto* list = kit.place(new LoanTransactionList(scope, [] {}, false), QSize(1240, 680));
    // The detail pane appears after two steps, the list and then the first open loan's detail, so
    // waiting for it covers both.
    ASSERT_TRUE(runUntil([&] { return list->detailScreen() != nullptr; }));
    drain();
    EXPECT_EQ(list->countLabel()->text(), QStringLiteral("3 зээл"));
    EXPECT_EQ(list->chip(LoanFilter::open)->text(), QStringLiteral("Нээлттэй 3"));
    EXPECT_EQ(list->chip(LoanFilter::returned)->text(), QStringLiteral("Буцаасан 1"));
    const QStringList texts = list->listTexts();
    // Two day headers and three loans make five entries: index 0 is the header of 2025-03-07, 1
    // its loan, and 2 the header of 2025-03-05. The assertion guards the indexing below.
    ASSERT_GE(texts.size(), 5);
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("2025-03-07|"))) << texts[0].toStdString();
    EXPECT_TRUE(texts[2].startsWith(QStringLiteral("2025-03-05|"))) << texts[2].toStdString();
    // 8000 + 12500 = 20500; the full totals of those two loans would give 38000.
    EXPECT_TRUE(texts[2].endsWith(QStringLiteral("20,500₮"))) << "the open group sums the remaining amounts";
    EXPECT_EQ(list->detailScreen()->chipText(), QStringLiteral("Төлөгдөөгүй"));
    // Dates read as dates, in the detail as in the list.
    EXPECT_TRUE(labelTextsContain(list->detailScreen(), QStringLiteral("2025-03-07 10:12")));
    EXPECT_TRUE(labelTextsContain(list->detailScreen(), QStringLiteral("2025-04-07")));
    // Searched from the list widget down, so an ISO time with its "T" is caught in a tile as well.
    EXPECT_FALSE(labelTextsContain(list, QStringLiteral("T10:12")));
    EXPECT_FALSE(saveScreenshot(kit.window, QStringLiteral("loan_list_detail")).isEmpty());
    // At 1024 wide the detail pane holds all it shows.
    kit.window.resize(1024, 680);
    list->resize(1024, 680);
    drain();
    saveScreenshot(kit.window, QStringLiteral("loan_list_detail_1024"));
    {
        QWidget* detail = list->detailScreen();
        ASSERT_NE(detail, nullptr);
        // A layout that needs more width than the pane has would be cut off, even if no single
        // child looked misplaced.
        EXPECT_LE(detail->minimumSizeHint().width(), detail->width()) << "the detail is wider than its pane";
        for (const QWidget* child : detail->findChildren<QWidget*>()) {
            // Children hidden inside the pane are skipped, as their geometry says nothing about
            // what the cashier sees.
            if (!child->isVisibleTo(detail))
                continue;
            // A child's own position is relative to its direct parent, so nested widgets are
            // mapped into the pane's coordinates before their right edges are compared.
            const QRect placed(child->mapTo(detail, QPoint(0, 0)), child->size());
            EXPECT_LE(placed.right(), detail->rect().right()) << child->metaObject()->className() << " "
                                                               << child->objectName().toStdString() << " runs off the pane";
        }
    }
    // Back to the wide layout, which the clicks and the screenshot below use.
    kit.window.resize(1240, 680);
    list->resize(1240, 680);
    drain();

    QTest::mouseClick(list->chip(LoanFilter::returned), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return list->detailScreen() && list->detailScreen()->chipText() == QStringLiteral("Төлөгдөөгүй"); }));
    drain();
    const QLabel* name = list->findChild<QLabel*>(QStringLiteral("loanTileName"));
    ASSERT_NE(name, nullptr);
    // findChild returns one match, which is enough here: the returned filter holds a single loan.
    EXPECT_EQ(name->text(), QStringLiteral("Дорж"));
    EXPECT_TRUE(name->font().strikeOut()) << "returned by a refund invoice";
    EXPECT_TRUE(labelTextsContain(list, QStringLiteral("2025-03-01 11:00")));
    EXPECT_FALSE(labelTextsContain(list, QStringLiteral("2025-03-01T11:00")));
    saveScreenshot(kit.window, QStringLiteral("loan_list_returned"));

    list->searchField()->setText(QStringLiteral("zzz"));
    drain();
    // The whole list has to equal this one message, so a leftover day header or tile would fail
    // the check too.
    EXPECT_EQ(list->listTexts(), (QStringList{QStringLiteral("Хайлтад тохирох зээл олдсонгүй")}));
}

TEST_F(LoanScreensTest, TheCloseScreenAndTheReturnReceipt)
{
    Json json = invoice(QStringLiteral("L1"), QStringLiteral("INV-2025-0042"), 45000);
    auto* close = kit.place(new LoanCloseScreen(scope, loanOf(json), {}, {}), QSize(640, 420));
    EXPECT_TRUE(labelTextsContain(close, QStringLiteral("Зээлийг одоогоор хуваан төлөх боломжгүй — бүтэн үлдэгдлээр хаагдана.")));
    EXPECT_FALSE(saveScreenshot(*close, QStringLiteral("loan_close")).isEmpty());

    // The sale is consistent in three ways: 8928.57 + 892.86 + 178.57 = 10000, 3000 in cash plus
    // 7000 on loan is 10000, and so are the lines at 6000 + 4000.
    TransactionSyncHiveModel sale;
    sale.billNo = QStringLiteral("B01-0307-0042");
    sale.date = QStringLiteral("2025-03-07 10:12:00");
    sale.total = 10000;
    sale.totalNoTax = 8928.57;
    sale.totalVat = 892.86;
    sale.totalCapitalTax = 178.57;
    sale.cashPaid = 3000;
    sale.loanPaid = 7000;
    LinesModel line;
    line.name = QStringLiteral("Сүү 1л");
    line.quantity = 2;
    line.unitPriceUnDiscounted = 3000;
    line.totalPriceUndiscounted = 6000;
    LinesModel bread = line;
    bread.name = QStringLiteral("Талх");
    bread.quantity = 1;
    bread.unitPriceUnDiscounted = 4000;
    bread.totalPriceUndiscounted = 4000;
    sale.lines = QList<LinesModel>{line, bread};
    InfoModel info;
    info.shopName = QStringLiteral("Номин дэлгүүр");
    info.serial = QStringLiteral("ZP17");
    // The receipt is built without a parent widget, so the test owns it and has to delete it.
    std::unique_ptr<QWidget> receipt(buildLoanReturnReceipt(sale, info, QStringLiteral("Болор")));
    // The widget is never shown, so no layout pass has sized it yet; without this the screenshot
    // would not have the receipt's natural size.
    receipt->adjustSize();
    EXPECT_FALSE(saveScreenshot(*receipt, QStringLiteral("loan_return_receipt")).isEmpty());
}

TEST_F(LoanScreensTest, TheFeatureInstallsTheListAndTheBannerThatQrCloseHides)
{
    // Drops screens registered earlier in the process, so the factory found below must come from
    // registerLoans.
    ScreenRegistry::resetForTests();
    OverlayLayer::install(&kit.window);
    registerLoans(scope);
    const ScreenRegistry::SubScreenFactory* factory = ScreenRegistry::subScreen(Screen::loan);
    ASSERT_NE(factory, nullptr);
    // The page starts a load as soon as it is created, and an empty list is enough to answer it.
    serveList(Json::array());
    std::unique_ptr<QWidget> page((*factory)(scope, [] {}, &kit.window));
    EXPECT_NE(qobject_cast<LoanTransactionList*>(page.get()), nullptr);
    // The page has both a Qt parent and a unique_ptr. Deleting it here takes it out of the
    // window's children, so it is not deleted twice.
    page.reset();

    auto* banner = kit.window.findChild<EbarimtQrCloseBanner*>();
    ASSERT_NE(banner, nullptr);
    EXPECT_FALSE(banner->isVisible());
    setConfig(QLatin1StringView("EBARIMT_QR_ON_SECOND_DISPLAY"), Value(true));
    ebarimtQrDisplaySink().isOpen = [] { return true; };
    ebarimtQrDisplaySink().showQr = [](QString, QString) -> QCoro::Task<bool> { co_return true; };
    ebarimtQrDisplaySink().showPromotional = []() -> QCoro::Task<> { co_return; };
    runTask(scope.read(ebarimtQrDisplayProvider).showAfterPayment(QStringLiteral("QR-TEXT-1")));
    drain();
    EXPECT_TRUE(banner->isVisible());
    // QRect::right() is the last column inside the rectangle, hence the extra 1: in a window 1000
    // wide the last column is 999, and the banner ends kMargin before it. The bottom edge works
    // the same way.
    EXPECT_EQ(banner->geometry().right(), kit.window.width() - 1 - EbarimtQrCloseBanner::kMargin);
    EXPECT_EQ(banner->geometry().bottom(), kit.window.height() - 1 - EbarimtQrCloseBanner::kMargin);
    EXPECT_FALSE(saveScreenshot(kit.window, QStringLiteral("ebarimt_qr_banner")).isEmpty());
    QTest::mouseClick(banner->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return !banner->isVisible(); }));
    // The click has to reset the provider's state as well as hide the banner.
    EXPECT_FALSE(scope.read(ebarimtQrDisplayProvider).state().isShown);
    ebarimtQrDisplaySink() = EbarimtQrDisplaySink{};
    ScreenRegistry::resetForTests();
}

TEST_F(LoanScreensTest, OnAMobileScreenATappedLoanOpensItsDetailInADialog)
{
    serveSample();
    // The last argument selects the mobile layout; the other list test passes false and gets a
    // detail pane.
    auto* list = kit.place(new LoanTransactionList(scope, [] {}, true), QSize(420, 700));
    // Waits for the automatic loads to end first, so the dialog below can be put down to the tap.
    ASSERT_TRUE(runUntil([&] { return !list->notifier().state().listLoading && !list->notifier().state().detailLoading; }));
    drain();
    EXPECT_EQ(list->detailScreen(), nullptr) << "no detail pane on a mobile-class screen";
    auto* tile = list->findChild<QPushButton*>(QStringLiteral("loanTile"));
    ASSERT_NE(tile, nullptr);
    QTest::mouseClick(tile, Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return kit.dialogs.topDialog() && kit.dialogs.topDialog()->findChild<LoanPaymentDetailScreen*>(); }));
    EXPECT_EQ(kit.dialogs.topDialog()->findChild<LoanPaymentDetailScreen*>()->chipText(), QStringLiteral("Төлөгдөөгүй"));

    // This reply has an empty invoice and no "transaction", so a tap now leads to an error instead
    // of a detail.
    backend.overrideReply("POST", QString::fromLatin1(kDetailPath), fake::okReply(Json{{"invoice", Json::object()}}));
    // The dialog from the first tap has to go, or the final check for no open dialogs could not
    // tell whether the failed load opened one.
    for (DialogRoute* route : kit.dialogs.openDialogs())
        delete route;
    // The tile is looked up again instead of reusing the earlier pointer, which would dangle if
    // the list had rebuilt its tiles.
    QTest::mouseClick(list->findChild<QPushButton*>(QStringLiteral("loanTile")), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return toasts().size() > 0; }));
    EXPECT_EQ(toasts().last(), QStringLiteral("Дэлгэрэнгүй татахад алдаа гарлаа")) << "a reply without its sale, told without its reason";
    EXPECT_TRUE(kit.dialogs.openDialogs().isEmpty());
}
