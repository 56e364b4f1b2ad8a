/*
 * Checks the sales list and the failed list in a 400 × 800 window, where a sale's detail opens on
 * top of the list and not beside it. The fixture registers the dialog service and the transaction
 * service, and hands the upload notifier to the screens through the provider scope. Tests store
 * sales in the boxes, place a screen, tap a row and inspect what opened: a dialog for synced
 * sales, a pushed page for failed ones. Since layout changes and list refreshes need turns of the
 * event loop, the tests drain or wait before they look.
 */
#include "backend/domain/transaction_service.h"
#include "backend/upload/txn_fixture.h"
#include "features/transactions/presentation/transaction_detail_view.h"
#include "features/transactions/presentation/transaction_list_model.h"
#include "features/transactions/presentation/transaction_list_screen.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/task_runner.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/tezo_header_bar.h"
#include "kit/layout/split_screen_wrapper.h"
#include "kit/navigation/root_navigator.h"
#include "support/dialog_driver.h"
#include "support/screenshot.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace zarv;
using namespace zarv::test;

// Named: the test files of this folder are compiled together.
namespace transaction_mobile {

// The sale is paid wholly in cash, and each line is priced at the full total, whatever the number
// of names. Tests that need a card sale or an epoch date change those fields afterwards.
TransactionSyncHiveModel sale(const char* date, double total, const char* billNo, std::initializer_list<const char*> names)
{
    TransactionSyncHiveModel out;
    out.date = QString::fromUtf8(date);
    out.total = total;
    out.totalPaid = total;
    out.cashPaid = total;
    out.billNo = QString::fromUtf8(billNo);
    QList<LinesModel> lines;
    for (const char* name : names) {
        LinesModel line;
        line.name = QString::fromUtf8(name);
        line.quantity = 1;
        line.unitPriceUnDiscounted = total;
        line.totalPriceUndiscounted = total;
        lines.append(line);
    }
    out.lines = lines;
    return out;
}

// isVisibleTo() asks whether a button would show if the widget itself did, so buttons hidden by
// the layout are skipped even before the widget is on screen. The order is that of the child tree,
// which the comparisons depend on.
QStringList buttonTexts(const QWidget& widget)
{
    QStringList out;
    for (const QPushButton* button : widget.findChildren<QPushButton*>())
        if (button->isVisibleTo(&widget))
            out.append(button->text());
    return out;
}

// Takes the first match, visible or not, and gives nullptr when there is none; a caller that
// clicks the result at once needs the button to exist.
QPushButton* button(const QWidget& widget, const QString& text)
{
    for (QPushButton* b : widget.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Matches the whole text of a label, not a part of it, and counts hidden labels too.
bool showsText(const QWidget& widget, const QString& text)
{
    for (const QLabel* label : widget.findChildren<QLabel*>())
        if (label->text() == text)
            return true;
    return false;
}

/// The list row of the sale at `position` of the full list (invalid when it is not listed).
QModelIndex rowOf(const TransactionListModel& model, qsizetype position)
{
    // Date headers take up rows of their own, so a row number is not a position: two sales on two
    // days fill four rows.
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        if (!index.data(TransactionListModel::isHeaderRole).toBool()
            && index.data(TransactionListModel::positionRole).toLongLong() == position)
            return index;
    }
    return {};
}

// The assertion ends only this function. A position that isn't listed marks the test as failed,
// but the caller goes on without a click.
void tap(TransactionListScreen& screen, qsizetype position)
{
    const QModelIndex index = rowOf(*screen.model(), position);
    ASSERT_TRUE(index.isValid()) << position;
    QListView* list = screen.listView();
    // Scrolls first, because the rectangle of a row outside the view lies beyond the viewport and
    // a click there would miss it.
    list->scrollTo(index);
    // Item views take mouse events on their viewport, and visualRect() uses the viewport's
    // coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(index).center());
}

/// The mobile window: 400 × 800 with the dialog service over it, a signed-in manager and the
/// synced sales behind the transaction service.
class TransactionMobileTest : public TxnFixture {
protected:
    TransactionMobileTest()
    {
        // The empty deleter leaves ownership with `ui`. With a normal one, the locator would
        // delete a member of the fixture.
        getIt.registerSingleton<DialogService>(std::shared_ptr<DialogService>(&ui.dialogs, [](DialogService*) {}));
        service = std::make_shared<TransactionService>(m_service);
        getIt.registerSingleton<TransactionService>(service);
        // Makes the screens read the fixture's own notifier, the one whose lists the tests fill
        // and reload.
        scope.overrideWith(txnNotifierProvider, notifier);
        EXPECT_TRUE(pos->setPosInfo(testPosInfo()).ok());
        UserModel manager;
        manager.pk = QStringLiteral("m-1");
        manager.name = QStringLiteral("Сараа");
        manager.userLevel = QStringLiteral("manager");
        users->setUser(manager);
    }
    // Runs before the members are destroyed, so the locator has dropped both services while `ui`
    // and `service` are still alive.
    ~TransactionMobileTest() override
    {
        getIt.unregister<TransactionService>();
        getIt.unregister<DialogService>();
    }

    /// Puts `screen` over the whole window and lets the layout settle.
    template<typename S>
    S& place(S& screen)
    {
        // setParent() hides a widget, which is why show() has to follow it.
        screen.setParent(&ui.window);
        screen.resize(ui.window.size());
        screen.show();
        DialogWindow::drain();
        return screen;
    }
    // No layout ties the screen to the window, so both are resized by hand before the pending
    // events are handled.
    void resizeWindow(QSize size, QWidget& screen)
    {
        ui.window.resize(size);
        screen.resize(size);
        DialogWindow::drain();
    }
    // Takes the last entry as the topmost dialog, so a confirmation opened over a detail is the
    // one returned.
    DialogRoute* openDialog() const
    {
        const QList<DialogRoute*> open = ui.dialogs.openDialogs();
        return open.isEmpty() ? nullptr : open.last();
    }

    // Declared before `scope`, so it is destroyed after it.
    DialogWindow ui{QSize(400, 800)};
    std::shared_ptr<TransactionService> service;
    ProviderScope scope;
};

TEST_F(TransactionMobileTest, TheSalesListStandsAloneAndATapOpensTheDetailDialog)
{
    // Stored from oldest to newest, over two dates. The list shows the newest first: B-1500 at 0,
    // B-1234 at 1 and B-300 at 2.
    for (const auto& s : {sale("2024-03-05 08:00:00", 300, "B-300", {"Ус"}), sale("2024-03-05 18:10:00", 1234.5, "B-1234", {"Сүү", "Өндөг"}),
                          sale("2024-03-06 09:00:00", 1500, "B-1500", {"Талх"})})
        ASSERT_TRUE(m_service->transactionBox()->add(s).ok());
    TransactionDesktopScreen screen(scope);
    place(screen);
    ASSERT_TRUE(screen.isMobileLayout());
    // The split is still there as a hidden child, so its visibility is checked and not its
    // absence.
    EXPECT_FALSE(screen.findChild<SplitScreenWrapper*>()->isVisible()) << "no 1 : 3 split";
    EXPECT_FALSE(screen.searchField()->isVisible()) << "no search on the mobile list";
    auto* title = screen.findChild<QLabel*>(QStringLiteral("transaction_text_title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Гүйлгээ"));
    EXPECT_TRUE(screen.listView()->isVisible());
    EXPECT_GE(screen.listView()->width(), 390) << "the list takes the whole width";
    saveScreenshot(ui.window, QStringLiteral("transaction_mobile_list"));

    // Position 1 is B-1234, neither first nor last, so a detail that merely took an end of the
    // list would be noticed.
    tap(screen, 1);
    DialogRoute* route = openDialog();
    ASSERT_TRUE(route);
    DialogWindow::settle(route);
    EXPECT_TRUE(showsText(*route, QStringLiteral("Дэлгэрэнгүй")));
    auto* detail = route->findChild<TransactionDesktopDetailScreen*>();
    ASSERT_TRUE(detail);
    ASSERT_TRUE(detail->record());
    EXPECT_EQ(detail->record()->billNo, QStringLiteral("B-1234"));
    EXPECT_EQ(screen.mobileDetail(), detail);
    // The mobile form: no header bar, the buttons one under the other.
    EXPECT_FALSE(detail->findChild<QLabel*>(QStringLiteral("detailHeader")));
    auto* actions = detail->findChild<QWidget*>(QStringLiteral("detailActions"));
    ASSERT_TRUE(actions);
    EXPECT_TRUE(qobject_cast<QVBoxLayout*>(actions->layout()));
    EXPECT_EQ(buttonTexts(*actions), (QStringList{QStringLiteral("Буцаалт хийх"), QStringLiteral("Баримт дахин хэвлэх")}));
    EXPECT_GE(actions->width(), 300) << "nearly the whole width";
    saveScreenshot(ui.window, QStringLiteral("transaction_mobile_detail"));

    // A sale stored meanwhile moves every position down; the open detail still acts on its own sale.
    ASSERT_TRUE(m_service->transactionBox()->add(sale("2024-03-07 10:00:00", 777, "B-777", {"Шинэ бараа"})).ok());
    service->refreshTxnList();
    // Gives the event loop a turn, so that whatever the refresh has queued can reach the screen
    // and the dialog.
    QTest::qWait(0);
    // Comparing pointers shows that the refresh kept the same dialog and did not close it and open
    // another.
    ASSERT_EQ(openDialog(), route) << "its sale is still listed";
    // The new sale takes position 0, so B-1500 is now at 1 and B-1234 at 2. A detail that
    // remembered its position would ask about returning B-1500.
    button(*detail, QStringLiteral("Буцаалт хийх"))->click();
    DialogRoute* confirm = openDialog();
    ASSERT_NE(confirm, route);
    EXPECT_TRUE(showsText(*confirm, QStringLiteral("B-1234 дугаартай гүйлгээг буцаалт хийх үү?")));
    confirm->close();
    DialogWindow::drain();

    // Once its sale has left the list (returned), the dialog closes.
    const auto keys = m_service->transactionBox()->keys();
    // Keys follow the order of storing, not that of the list: the second sale stored is B-1234,
    // the one the dialog shows.
    ASSERT_TRUE(m_service->transactionBox()->removeMany({keys.at(1)}).ok());
    service->refreshTxnList();
    QTest::qWait(0);
    DialogWindow::drain();
    EXPECT_TRUE(ui.dialogs.openDialogs().isEmpty());
    EXPECT_FALSE(screen.mobileDetail());
}

// Crosses the bound in both directions with one screen, to see what each layout must take over
// from the other: the search is dropped, the selection stays and the open dialog gives way to the
// split.
TEST_F(TransactionMobileTest, TheListFollowsTheWindowAcrossTheMobileBound)
{
    ASSERT_TRUE(m_service->transactionBox()->add(sale("2024-03-05 08:00:00", 300, "B-300", {"Ус"})).ok());
    ASSERT_TRUE(m_service->transactionBox()->add(sale("2024-03-06 09:00:00", 1500, "B-1500", {"Талх"})).ok());
    TransactionDesktopScreen screen(scope);
    // Widened before the screen is placed, so that it starts in the split layout and has a search
    // field to type in.
    resizeWindow(QSize(1280, 760), screen);
    place(screen);
    ASSERT_FALSE(screen.isMobileLayout());
    // Lower case on purpose: the stored name is "Талх", so the match must ignore case. Two of the
    // four rows remain, one sale and its header.
    screen.searchField()->lineEdit()->insert(QStringLiteral("талх"));
    ASSERT_EQ(screen.model()->rowCount(), 2);

    resizeWindow(QSize(400, 800), screen);
    ASSERT_TRUE(screen.isMobileLayout());
    EXPECT_EQ(screen.model()->rowCount(), 4) << "a search typed before has no field left to clear it: it goes";
    tap(screen, 0);
    ASSERT_TRUE(openDialog());
    // The tap also sets the selection, which lets the split show a detail after the window grows.
    EXPECT_EQ(screen.selectedPosition(), 0);

    resizeWindow(QSize(1280, 760), screen);
    ASSERT_FALSE(screen.isMobileLayout());
    DialogWindow::drain();
    EXPECT_TRUE(ui.dialogs.openDialogs().isEmpty()) << "the split shows the detail again";
    EXPECT_TRUE(screen.findChild<SplitScreenWrapper*>()->isVisible());
    EXPECT_TRUE(screen.searchField()->isVisible());
    EXPECT_TRUE(screen.findChild<QLabel*>(QStringLiteral("transaction_text_title_desktop")));
    ASSERT_TRUE(screen.detail()->record());
    EXPECT_TRUE(screen.detail()->isVisible());
    // A tap on the split layout selects; it opens no dialog.
    tap(screen, 1);
    EXPECT_EQ(screen.selectedPosition(), 1);
    // Position 1 is the older of the two sales, as the newest stands at 0.
    EXPECT_EQ(screen.detail()->record()->billNo, QStringLiteral("B-300"));
    EXPECT_TRUE(ui.dialogs.openDialogs().isEmpty());
}

TEST_F(TransactionMobileTest, AFailedUploadOpensAsAPageWithItsMobileActions)
{
    TransactionSyncHiveModel card = sale("", 15000, "42", {"Талх", "Сүү"});
    // Failed sales keep their date as epoch seconds in text form, so the value from sale() is
    // replaced. The detail has to turn it back into a readable local time.
    card.date = QString::number(DateTime::local(2026, 3, 4, 9, 0).millisecondsSinceEpoch() / 1000);
    card.uniqueBillNo = QStringLiteral("U-1");
    // sale() had booked the total as cash; without this reset the sale would count as paid twice,
    // in cash and by card.
    card.cashPaid.reset();
    card.cardPaid = 15000;
    PaymentLinesModel traced;
    traced.traceNo = QStringLiteral("000123");
    traced.bankName = QStringLiteral("Хаан банк");
    card.paymentLines = QList<PaymentLinesModel>{traced};
    card.isFailed = true;
    TransactionSyncHiveModel cash = sale("", 500, "43", {"Ус"});
    cash.date = QString::number(DateTime::local(2026, 3, 3, 10, 0).millisecondsSinceEpoch() / 1000);
    cash.uniqueBillNo = QStringLiteral("U-2");
    cash.isFailed = true;
    ASSERT_TRUE(m_service->failedCardTxn()->add(card).ok());
    ASSERT_TRUE(m_service->failedCardTxn()->add(cash).ok());
    // Both records went straight into the box, so the notifier has to reload before the screen is
    // built on its list.
    notifier->loadInitialData();

    RootNavigator navigator(scope, &ui.window);
    navigator.resize(ui.window.size());
    navigator.show();
    // Sets the navigator as the shared one, which has to be undone before this local object goes
    // away.
    setNavigatorKey(&navigator);
    bool backed = false;
    // The callback belongs to the list screen. The flag must stay false while only the detail page
    // is left.
    auto* screen = new TransactionFailDesktopScreen(scope, [&] { backed = true; });
    // Started without waiting for its result, so the test can go on while the page is open.
    startDetached(navigator.push(screen, std::nullopt), QStringLiteral("failed list"));
    DialogWindow::drain();
    ASSERT_EQ(navigator.depth(), 1);
    ASSERT_TRUE(screen->isMobileLayout());
    EXPECT_TRUE(screen->searchField()->isVisible()) << "the failed list keeps its search";
    EXPECT_FALSE(screen->findChild<SplitScreenWrapper*>()->isVisible());
    saveScreenshot(ui.window, QStringLiteral("transaction_mobile_failed_list"));

    // The date is the text expected on screen, not the stored one: the card sale of 4 March, 9:00
    // local time, has to read 2026-03-04 09:00:00. An empty button list means that no action may
    // show at all.
    struct Case {
        qsizetype position;
        const char* date;
        QStringList buttons;
    };
    // A manager on mobile: the card return only when there is a card line; never the resend.
    // Positions follow the holder's list, newest stored first.
    const QList<Case> cases{{1, "2026-03-04 09:00:00", {QStringLiteral("Буцаалт хийх")}}, {0, "2026-03-03 10:00:00", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        // The card sale was stored first and therefore stands at position 1; the cash sale, stored
        // last, is at 0.
        tap(*screen, c.position);
        DialogWindow::drain();
        ASSERT_EQ(navigator.depth(), 2);
        QWidget* page = navigator.top();
        auto* detail = page->findChild<TransactionDesktopDetailScreen*>();
        ASSERT_TRUE(detail);
        EXPECT_EQ(screen->mobileDetail(), detail);
        EXPECT_EQ(detail->record()->date, QString::fromUtf8(c.date)) << "the date as the failed list shows it";
        EXPECT_TRUE(showsText(*detail, QStringLiteral("Огноо: ") + QString::fromUtf8(c.date)));
        EXPECT_FALSE(detail->findChild<QLabel*>(QStringLiteral("detailHeader")));
        EXPECT_EQ(buttonTexts(*detail->findChild<QWidget*>(QStringLiteral("detailActions"))), c.buttons);
        // The failed list pushes a page, so no dialog may open here, unlike on the synced list.
        EXPECT_TRUE(ui.dialogs.openDialogs().isEmpty());
        if (c.position == 1)
            saveScreenshot(ui.window, QStringLiteral("transaction_mobile_failed_detail"));
        // Looked up inside the top page, so this is the detail's own back button and not the one
        // of the list below it.
        QToolButton* back = page->findChild<MobileAppBar*>()->backButton();
        ASSERT_TRUE(back);
        back->click();
        DialogWindow::drain();
        EXPECT_EQ(navigator.depth(), 1) << "back returns to the list";
        EXPECT_FALSE(backed) << "the page's back is not the screen's";
    }

    // A page whose record left the failed list (resent elsewhere, shift closed) goes.
    tap(*screen, 1);
    DialogWindow::drain();
    ASSERT_EQ(navigator.depth(), 2);
    // Empties the box and reloads while the detail is open. The page has to leave by itself,
    // bringing the depth from 2 back to 1.
    ASSERT_TRUE(m_service->failedCardTxn()->clear().ok());
    notifier->loadInitialData();
    DialogWindow::drain();
    EXPECT_EQ(navigator.depth(), 1);
    EXPECT_EQ(screen->model()->rowCount(), 0);
    // The navigator is a local object, so the shared pointer is cleared before it is destroyed.
    setNavigatorKey(nullptr);
}

} // namespace transaction_mobile
