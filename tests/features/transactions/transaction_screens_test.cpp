/*
 * Tests how stored sales reach the screen: grouped by day and searched, flattened into list rows,
 * and shown in a detail page with the actions the viewer may use. The first tests call the
 * grouping functions, the list model and the detail page directly with records from the sale
 * helper. The later ones open whole screens over the fixture's store, where the test writes to a
 * box, asks the service or notifier to reload, and the list follows at once while the detail page
 * follows on a later event loop turn. That delay is why these tests run the event loop before they
 * look at the detail again.
 */
#include "backend/domain/transaction_service.h"
#include "backend/upload/txn_fixture.h"
#include "features/transactions/domain/txn_day_groups.h"
#include "features/transactions/presentation/transaction_detail_view.h"
#include "features/transactions/presentation/transaction_list_model.h"
#include "features/transactions/presentation/transaction_list_screen.h"
#include "foundation/notifiers/provider_scope.h"
#include "kit/controls/one_line_label.h"
#include "kit/controls/qir_loading.h"
#include "kit/controls/qir_input_field.h"
#include "support/screenshot.h"
#include "utilities/format.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

using namespace zarv;
using namespace zarv::test;

namespace {

// Builds a sale with one line per name. Each line carries the full total, so with two names the
// lines add up to twice the sale; tests using it should rely on the names and the sale's own
// total.
TransactionSyncHiveModel sale(const char* date, double total, std::initializer_list<const char*> names)
{
    TransactionSyncHiveModel out;
    out.date = QString::fromUtf8(date);
    out.total = total;
    out.totalPaid = total;
    // The bill number is the total cut to a whole number, so 1234.5 gives "1234". Sales with the
    // same whole total share a bill number unless the test sets one.
    out.billNo = QString::number(static_cast<int>(total));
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

// The form in which failed sales keep their date: whole seconds as text, with the milliseconds
// dropped by the integer division.
QString epoch(const DateTime& time)
{
    return QString::number(time.millisecondsSinceEpoch() / 1000);
}

QStringList days(const QList<TxnDayGroup>& groups)
{
    QStringList out;
    for (const TxnDayGroup& group : groups)
        out.append(group.day);
    return out;
}

// Takes every label below the widget, hidden ones too, in child order. The test of the detail rows
// relies on that order to find a value right after its caption.
QStringList labelTexts(const QWidget& widget)
{
    QStringList out;
    for (const QLabel* label : widget.findChildren<QLabel*>())
        out.append(label->text());
    return out;
}

// Finds push buttons only; a QToolButton, such as the back button, is not a QPushButton and does
// not show up. Disabled buttons are included.
QStringList buttonTexts(const QWidget& widget)
{
    QStringList out;
    for (const QPushButton* button : widget.findChildren<QPushButton*>())
        out.append(button->text());
    return out;
}

TEST(TransactionDays, SyncedSalesAreGroupedNewestDayFirstAndSearched)
{
    // Newest first, as the service lists them.
    const QList<TransactionSyncHiveModel> list{
        sale("2024-03-06 09:00:00", 1500, {"Талх"}),  sale("2024-03-05 18:10:00", 1234.5, {"Сүү", "Өндөг"}),
        sale("2024-03-05 08:00:00", 300, {"Ус"}),     sale("not a date", 999, {"Сүү"}),
        sale("2024-03-04 12:00:00", 20000, {"Шоколад"}),
    };
    const QList<TxnDayGroup> all = groupTxnsByDay(list, TxnDateKind::stored);
    // Five sales give three days, since the undated one belongs to no group.
    EXPECT_EQ(days(all), (QStringList{"2024-03-06", "2024-03-05", "2024-03-04"}));
    // Positions index the list that was passed in, not the group, so a caller can look a sale up
    // directly.
    EXPECT_EQ(all.at(1).positions, (QList<qsizetype>{1, 2})) << "a day keeps the list order";

    // A query that equals a day finds all of that day's sales, and their positions stay those of
    // the unfiltered list.
    EXPECT_EQ(groupTxnsByDay(list, TxnDateKind::stored, QStringLiteral("2024-03-05")),
              (QList<TxnDayGroup>{{QStringLiteral("2024-03-05"), {1, 2}}}));
    EXPECT_EQ(groupTxnsByDay(list, TxnDateKind::stored, QStringLiteral("сүү")), (QList<TxnDayGroup>{{QStringLiteral("2024-03-05"), {1}}}))
        << "part of a line name in any case; the undated sale is not found";
    // Amounts are searched as they are displayed: 1234.5 is found by its formatted text
    // "1,234.50".
    EXPECT_EQ(groupTxnsByDay(list, TxnDateKind::stored, QStringLiteral("1,234.50")).size(), 1);
    EXPECT_EQ(txnTileTime(list.at(1), TxnDateKind::stored), QStringLiteral("18:10"));
    // An unreadable date gives an empty time rather than an error.
    EXPECT_EQ(txnTileTime(list.at(3), TxnDateKind::stored), QString());
}

TEST(TransactionListModelSearch, RowsAreTheDaysGroupsOfTheSearchAlsoAfterTheListChanged)
{
    const QList<TransactionSyncHiveModel> list{
        sale("2024-03-06 09:00:00", 1500, {"Талх"}), sale("2024-03-05 18:10:00", 1234.5, {"Сүү", "Өндөг"}),
        sale("2024-03-05 08:00:00", 300, {"Ус"}),    sale("not a date", 999, {"Сүү"}),
        sale("2024-03-04 12:00:00", 20000, {"Шоколад"}),
    };
    // Rebuilds day groups from the flat rows so that they can be compared with groupTxnsByDay. A
    // header row opens a group and each sale row adds its position to the last one, so the first
    // row must be a header. Unfiltered, the seven rows become the groups {0}, {1, 2} and {4}.
    const auto rowsOf = [](const TransactionListModel& model) {
        QList<TxnDayGroup> groups;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex index = model.index(row, 0);
            if (index.data(TransactionListModel::isHeaderRole).toBool())
                groups.append(TxnDayGroup{index.data(Qt::DisplayRole).toString(), {}});
            else
                groups.last().positions.append(index.data(TransactionListModel::positionRole).toLongLong());
        }
        return groups;
    };
    TransactionListModel model(TxnDateKind::stored);
    model.setRecords(list);
    // Covers no query, a day, upper case, an amount, part of a word and a query without a match.
    for (const char* query : {"", "2024-03-05", "СҮҮ", "1,234.50", "шок", "xyz"}) {
        SCOPED_TRACE(query);
        model.setQuery(QString::fromUtf8(query));
        // The model gets the query as typed and has to ignore its case itself, while the grouping
        // function is given it in lower case here.
        EXPECT_EQ(rowsOf(model), groupTxnsByDay(list, TxnDateKind::stored, QString::fromUtf8(query).toLower()));
    }
    // A new list while a search stands is searched with its own texts.
    model.setQuery(QStringLiteral("сүү"));
    // In the old list the match stood at position 1, in this one at 0. Search texts kept from the
    // old list would therefore pick the wrong sale.
    const QList<TransactionSyncHiveModel> next{sale("2024-03-07 10:00:00", 500, {"Сүү"}), sale("2024-03-06 09:00:00", 1500, {"Талх"})};
    model.setRecords(next);
    EXPECT_EQ(rowsOf(model), (QList<TxnDayGroup>{{QStringLiteral("2024-03-07"), {0}}}));
}

TEST(TransactionDays, AFailedSaleShowsTheTimeItsSyncedTwinShows)
{
    // The same two sales as the sales list keeps them (local time text) and as the failed list
    // keeps them (epoch seconds).
    const DateTime first = DateTime::local(2026, 3, 4, 7, 30);
    const DateTime second = DateTime::local(2026, 3, 4, 9, 0);
    // The temporary byte arrays live until the whole initialiser has been evaluated, and sale
    // turns them into strings of its own before that.
    const QList<TransactionSyncHiveModel> synced{
        sale(Format::format(first).toUtf8().constData(), 100, {"А"}),
        sale(Format::format(second).toUtf8().constData(), 200, {"Б"}),
    };
    // The third record keeps a text date among the failed sales, to show what happens to a date
    // that is not in epoch seconds.
    QList<TransactionSyncHiveModel> failed{sale("", 100, {"А"}), sale("", 200, {"Б"}), sale("2026-03-04 09:00:00", 300, {"В"})};
    failed[0].date = epoch(first);
    failed[1].date = epoch(second);
    // Only the first two have a synced twin. For them both the tile time and the full date text
    // must equal what the sales list shows.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(txnTileTime(failed.at(i), TxnDateKind::epochSeconds), txnTileTime(synced.at(i), TxnDateKind::stored));
        EXPECT_EQ(withFormattedFailedDate(failed.at(i)).date, synced.at(i).date);
    }
    EXPECT_EQ(txnTileTime(failed.at(0), TxnDateKind::epochSeconds), QStringLiteral("07:30"));
    const QList<TxnDayGroup> groups = groupTxnsByDay(failed, TxnDateKind::epochSeconds);
    EXPECT_EQ(groups, (QList<TxnDayGroup>{{QStringLiteral("2026-03-04"), {0, 1}}})) << "a date already in text is not listed";
    // A date that is not in epoch seconds passes through unchanged.
    EXPECT_EQ(withFormattedFailedDate(failed.at(2)).date, failed.at(2).date);
    EXPECT_EQ(groupTxnsByDay(failed, TxnDateKind::epochSeconds, QStringLiteral("2026-03-04 07:30")).size(), 1)
        << "the search reads the date as shown";
}

TEST(TransactionDetail, ActionAreaByRoleLayoutAndMode)
{
    TransactionSyncHiveModel plain = sale("2024-03-05 10:00:00", 1000, {"Талх"});
    TransactionSyncHiveModel loan = plain;
    loan.loanPaid = 400;
    TransactionSyncHiveModel card = plain;
    card.cardPaid = 1000;
    PaymentLinesModel traced;
    traced.traceNo = QStringLiteral("000123");
    card.paymentLines = QList<PaymentLinesModel>{traced};
    TransactionSyncHiveModel returned = card;
    // Differs from the card record in its error message alone, and that is enough to take away
    // both the card refund and the resend.
    returned.errorMessage = QStringLiteral("Буцаалт хийгдсэн");

    // The two flags are manager and mobile; the text is the till's layout.
    const TransactionViewer cashier{false, false, QStringLiteral("SALE")};
    const TransactionViewer manager{true, false, QStringLiteral("SALE")};
    const TransactionViewer appointmentManager{true, false, QStringLiteral("APPOINTMENT")};
    const TransactionViewer mobileManager{true, true, QStringLiteral("SALE")};
    struct Case {
        const char* name;
        TransactionSyncHiveModel record;
        bool failed;
        TransactionViewer viewer;
        TransactionActionArea area; // refund, cardRefund, resend, reprint, oneRow
    };
    // The last flag follows the viewer: true in each desktop manager row, false for cashiers and
    // on mobile. Reprint is offered for every synced row and for no failed one. A loan part or the
    // appointment layout removes the plain refund even for a manager, and a failed sale needs a
    // payment line with a trace number before it can be refunded or resent.
    const QList<Case> cases{
        {"cashier", plain, false, cashier, {false, false, false, true, false}},
        {"manager", plain, false, manager, {true, false, false, true, true}},
        {"loan part", loan, false, manager, {false, false, false, true, true}},
        {"appointment", plain, false, appointmentManager, {false, false, false, true, true}},
        {"mobile manager", plain, false, mobileManager, {true, false, false, true, false}},
        {"failed, cashier", card, true, cashier, {false, false, false, false, false}},
        {"failed, manager", card, true, manager, {false, true, true, false, true}},
        {"failed without card line, mobile manager", plain, true, mobileManager, {false, false, false, false, false}},
        {"failed and returned", returned, true, manager, {false, false, false, false, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(transactionActionArea(c.record, c.failed, c.viewer), c.area) << c.name;
}

TEST(TransactionDetail, RowsFollowTheRecord)
{
    TransactionSyncHiveModel r = sale("2024-03-05 10:00:00", 1234.5, {"Талх"});
    // The paid row leaves out the loan part: 100,000 - 40,000 = 60,000.
    r.totalPaid = 100000;
    r.loanPaid = 40000;
    // Two payment lines with bank names, of which only the real bank may get a bank row.
    PaymentLinesModel qpay;
    qpay.bankName = QStringLiteral("Qpay");
    PaymentLinesModel khan;
    khan.bankName = QStringLiteral("Хаан банк");
    r.paymentLines = QList<PaymentLinesModel>{qpay, khan};
    TransactionDesktopDetailScreen detail(r, false, {}, {});
    const QStringList texts = labelTexts(detail);
    // Joining all texts lets one search rule out the caption in any label, whatever value follows
    // it. Neither number is set on the record yet, so neither row may appear.
    EXPECT_FALSE(texts.join('|').contains(QStringLiteral("ТТД: ")));
    EXPECT_FALSE(texts.join('|').contains(QStringLiteral("ДДТД: ")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Банк: Хаан банк")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Банк: Qpay")));
    EXPECT_TRUE(texts.contains(QStringLiteral("1,234.50₮")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Хямдрал")));
    const qsizetype paid = texts.indexOf(QStringLiteral("Төлсөн дүн"));
    // indexOf gives -1 for a missing caption, and the next line would then read the first label
    // instead of the value.
    ASSERT_GE(paid, 0);
    EXPECT_EQ(texts.at(paid + 1), QStringLiteral("60,000₮"));

    r.tin = QStringLiteral("5123456");
    r.billId = QStringLiteral("000042");
    // The record changed after the first page was built, so a new page is built to show the two
    // numbers.
    TransactionDesktopDetailScreen withReceipt(r, false, {}, {});
    EXPECT_TRUE(labelTexts(withReceipt).contains(QStringLiteral("ТТД: 5123456")));
    EXPECT_TRUE(labelTexts(withReceipt).contains(QStringLiteral("ДДТД: 000042")));

    // Without a record the page shows its placeholder text.
    TransactionDesktopDetailScreen empty(std::nullopt, false, {}, {});
    EXPECT_TRUE(labelTexts(empty).contains(TransactionDesktopDetailScreen::emptyText()));
}

TEST(TransactionDetail, WhileBusyTheWheelStandsInThePageAndThePageComesBack)
{
    QWidget window;
    window.resize(1000, 700);
    // The window is its parent and deletes it, so the test must not.
    auto* detail = new TransactionDesktopDetailScreen(sale("2024-03-05 10:00:00", 1234.5, {"Талх"}), false, {}, {}, &window);
    detail->resize(window.size());
    window.show();
    // Unlike labelTexts this keeps visible labels only. A widget counts as visible only while its
    // ancestors are shown, so the window has to be shown before this is called.
    const auto shownTexts = [detail] {
        QStringList out;
        for (const QLabel* label : detail->findChildren<QLabel*>())
            if (label->isVisible())
                out.append(label->text());
        return out;
    };
    const QStringList page = shownTexts();
    ASSERT_TRUE(page.contains(QStringLiteral("Борлуулалт - 1,234.50₮")));
    // A second round shows that the first left nothing behind that would add a wheel or lose a
    // label.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        detail->setBusy(true);
        EXPECT_FALSE(shownTexts().contains(QStringLiteral("Борлуулалт - 1,234.50₮")));
        const QList<QirLoading*> wheels = detail->findChildren<QirLoading*>();
        ASSERT_EQ(wheels.size(), 1);
        EXPECT_TRUE(wheels.first()->isVisible());
        detail->setBusy(false);
        // Same texts in the same order, so the page has to come back complete.
        EXPECT_EQ(shownTexts(), page);
        // A wheel that was merely hidden, or still waiting for its deletion, would be found here;
        // it must be gone when setBusy returns.
        EXPECT_TRUE(detail->findChildren<QirLoading*>().isEmpty());
    }
}

// Puts a real TransactionService and the fixture's notifier where the screens look them up, with a
// manager signed in so that the return action is offered. The screens are locals of the test
// bodies and therefore go before the scope and service held here.
class TransactionScreenTest : public TxnFixture {
protected:
    TransactionScreenTest()
    {
        service = std::make_shared<TransactionService>(m_service);
        // This registry outlives the test, which is why the destructor has to remove the entry
        // again.
        getIt.registerSingleton<TransactionService>(service);
        scope.overrideWith(txnNotifierProvider, notifier);
        // EXPECT is used because ASSERT returns from the enclosing function, which does not
        // compile in a constructor.
        EXPECT_TRUE(pos->setPosInfo(testPosInfo()).ok());
        UserModel manager;
        manager.pk = QStringLiteral("m-1");
        manager.name = QStringLiteral("Сараа");
        manager.userLevel = QStringLiteral("manager");
        users->setUser(manager);
    }
    ~TransactionScreenTest() override { getIt.unregister<TransactionService>(); }

    std::shared_ptr<TransactionService> service;
    ProviderScope scope;
};

TEST_F(TransactionScreenTest, TheSalesListFollowsTheStoreAndSelects)
{
    // Stored oldest first, while the screen lists newest first: position 0 is 1500, 1 is 1234.5, 2
    // is 300 and 3 is 20000.
    for (const auto& s : {sale("2024-03-04 12:00:00", 20000, {"Шоколад"}), sale("2024-03-05 08:00:00", 300, {"Ус"}),
                          sale("2024-03-05 18:10:00", 1234.5, {"Сүү", "Өндөг"}), sale("2024-03-06 09:00:00", 1500, {"Талх"})})
        ASSERT_TRUE(m_service->transactionBox()->add(s).ok());
    TransactionDesktopScreen screen(scope);
    screen.resize(1280, 760);
    screen.show();
    ASSERT_EQ(screen.model()->records().size(), 4);
    EXPECT_EQ(screen.model()->data(screen.model()->index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("2024-03-06"));
    EXPECT_EQ(screen.model()->rowCount(), 7) << "three headers and four sales";
    // Selects by position among the sales, not by row; rows also count the day headers.
    screen.selectPosition(1);
    ASSERT_TRUE(screen.detail()->record());
    EXPECT_EQ(screen.detail()->record()->total, 1234.5);
    EXPECT_EQ(buttonTexts(*screen.detail()), (QStringList{QStringLiteral("Буцаалт хийх"), QStringLiteral("Баримт дахин хэвлэх")}));
    saveScreenshot(screen, QStringLiteral("transactions_list"));

    ASSERT_TRUE(m_service->transactionBox()->add(sale("2024-03-07 10:00:00", 777, {"Шинэ бараа"})).ok());
    // The test wrote to the box directly, so it has to ask the service to read it again.
    service->refreshTxnList();
    QTest::qWait(0);
    EXPECT_EQ(screen.model()->records().first().total, 777) << "a sale stored while the screen is open comes on top";
    EXPECT_EQ(screen.model()->data(screen.model()->index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("2024-03-07"));

    // Typed in upper case to show that the field's search ignores case. One match gives two rows,
    // its day header and the sale.
    screen.searchField()->lineEdit()->insert(QStringLiteral("ӨНДӨГ")); // as typed
    EXPECT_EQ(screen.model()->rowCount(), 2);

    // A return removes sales: the selection falls back to the first one.
    screen.selectPosition(4);
    // The first three keys belong to the first three sales stored, which are the oldest. Of the
    // five sales two remain, so position 4 no longer exists and the selection has to move.
    const auto keys = m_service->transactionBox()->keys();
    ASSERT_TRUE(m_service->transactionBox()->removeMany({keys.at(0), keys.at(1), keys.at(2)}).ok());
    service->refreshTxnList();
    QTest::qWait(0);
    EXPECT_EQ(screen.selectedPosition(), 0);
}

TEST_F(TransactionScreenTest, ASaleGoneFromUnderItsDetailOffersNothingUntilTheNextOneShows)
{
    // A return deletes the sale the detail shows while its reply is handled; the next sale's
    // page is built on a later turn, apart from that work, and the returned sale's page
    // offers nothing meanwhile.
    ASSERT_TRUE(m_service->transactionBox()->add(sale("2024-03-05 08:00:00", 300, {"Ус"})).ok());
    ASSERT_TRUE(m_service->transactionBox()->add(sale("2024-03-06 09:00:00", 1500, {"Талх"})).ok());
    TransactionDesktopScreen screen(scope);
    screen.resize(1280, 760);
    screen.show();
    QTest::qWait(0);
    ASSERT_TRUE(screen.detail()->record());
    ASSERT_EQ(screen.detail()->record()->total, 1500);
    // Looks at enabled buttons only, because the page of a removed sale may keep its buttons as
    // long as they cannot be pressed.
    const auto enabledButtons = [&screen] {
        QStringList out;
        for (const QPushButton* button : screen.detail()->findChildren<QPushButton*>())
            if (button->isEnabled())
                out.append(button->text());
        return out;
    };
    ASSERT_EQ(enabledButtons(), (QStringList{QStringLiteral("Буцаалт хийх"), QStringLiteral("Баримт дахин хэвлэх")}));

    const auto keys = m_service->transactionBox()->keys();
    // The last key is the sale stored last, 1500, which is also the newest and so the one on
    // display.
    ASSERT_TRUE(m_service->transactionBox()->remove(keys.last()).ok());
    // Two refreshes in the same turn must lead to a single new page, as the count at the end of
    // the test checks.
    service->refreshTxnList();
    service->refreshTxnList();
    EXPECT_EQ(screen.model()->records().size(), 1) << "the list follows at once";
    ASSERT_TRUE(screen.detail()->record());
    EXPECT_EQ(screen.detail()->record()->total, 1500) << "the page waits for a later turn";
    EXPECT_TRUE(enabledButtons().isEmpty()) << "the returned sale can be neither returned nor printed again";

    // Runs the event loop once so that the postponed page change takes place.
    QTest::qWait(0);
    ASSERT_TRUE(screen.detail()->record());
    EXPECT_EQ(screen.detail()->record()->total, 300);
    EXPECT_EQ(enabledButtons(), (QStringList{QStringLiteral("Буцаалт хийх"), QStringLiteral("Баримт дахин хэвлэх")}));
    EXPECT_EQ(screen.findChildren<TransactionDesktopDetailScreen*>().size(), 1) << "one page for the two refreshes";
}

TEST_F(TransactionScreenTest, TheDetailFitsTheTillsWidthsWithLongNames)
{
    // A long shop, company and line name: the page needs no sideways scroll, and every text
    // is whole or cut with "…" (they pushed the amounts and "ПОС №" off the page at 1024).
    InfoModel info = testPosInfo();
    // The names are set before the screen is built, so its first layout already has to cope with
    // them.
    info.companyName = QStringLiteral("Номин Юнайтед Хайпермаркет Трейд ХХК");
    info.shopName = QStringLiteral("Номин Юнайтед Хайпермаркет 3-р салбар");
    ASSERT_TRUE(pos->setPosInfo(info).ok());
    TransactionSyncHiveModel r = sale("2024-03-05 10:00:00", 1234.5, {"Сүү Сүн өрөмтэй 3.2% тосны агууламжтай 1 литр савласан, хөргөгчинд +4 хэмд хадгална"});
    r.tin = QStringLiteral("5123456");
    r.inventoryPosUser = QStringLiteral("Тэмүүлэн-Очирбат Батсайхан");
    ASSERT_TRUE(m_service->transactionBox()->add(r).ok());
    TransactionDesktopScreen screen(scope);
    screen.show();
    // One screen is resized through all the widths, so this also covers a page that is laid out
    // again after it was shown.
    for (const int width : {1024, 1200, 1280}) {
        SCOPED_TRACE(width);
        screen.resize(width, 700);
        // Lets the resize and the layout it triggers finish before anything is measured.
        QCoreApplication::processEvents();
        auto* scroll = screen.detail()->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        saveScreenshot(screen, QStringLiteral("transactions_long_names_%1").arg(width));
        EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width()) << "the page scrolls sideways";
        for (const QLabel* label : scroll->widget()->findChildren<QLabel*>()) {
            // Hidden labels are skipped because their geometry need not be up to date, and labels
            // with more than 20 dashes because they are separators.
            if (!label->isVisible() || label->text().count(QLatin1Char('-')) > 20)
                continue; // the dotted rules are drawn cut on purpose
            SCOPED_TRACE(label->text().toStdString());
            const auto* oneLine = qobject_cast<const OneLineLabel*>(label);
            // A one-line label may shorten its text, so the text it really shows is measured. Any
            // other label has to fit in full.
            const QString shown = oneLine ? oneLine->shownText() : label->text();
            EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(shown), label->contentsRect().width());
            // Maps the label's right edge into the viewport: a label can be wide enough for its
            // text and still stick out of the page.
            EXPECT_LE(label->mapTo(scroll->viewport(), QPoint(label->width(), 0)).x(), scroll->viewport()->width()) << "off the page";
        }
    }
}

TEST_F(TransactionScreenTest, TheFailedScreenListsInLocalTimeAndResends)
{
    TransactionSyncHiveModel first = sale("", 15000, {"Талх", "Сүү"});
    first.date = epoch(DateTime::local(2026, 3, 4, 7, 30));
    first.uniqueBillNo = QStringLiteral("U-1");
    first.cardPaid = 15000;
    PaymentLinesModel traced;
    traced.traceNo = QStringLiteral("000123");
    traced.bankName = QStringLiteral("Хаан банк");
    first.paymentLines = QList<PaymentLinesModel>{traced};
    first.isFailed = true;
    first.errorMessage = QStringLiteral("Алдаа гарлаа");
    // A copy of the first sale with its own time and bill numbers, so both carry the trace number
    // that a resend needs.
    TransactionSyncHiveModel second = first;
    second.date = epoch(DateTime::local(2026, 3, 4, 9, 0));
    second.uniqueBillNo = QStringLiteral("U-2");
    second.billNo = QStringLiteral("43");
    ASSERT_TRUE(m_service->failedCardTxn()->add(first).ok());
    ASSERT_TRUE(m_service->failedCardTxn()->add(second).ok());
    // The sales were added straight to the box, so the notifier has to load them before the screen
    // is built on it.
    notifier->loadInitialData();

    bool backed = false;
    TransactionFailDesktopScreen screen(scope, [&] { backed = true; });
    screen.resize(1280, 760);
    screen.show();
    // Both sales fall on the same local day: one header and two sales.
    ASSERT_EQ(screen.model()->rowCount(), 3);
    EXPECT_EQ(screen.model()->data(screen.model()->index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("2026-03-04"));
    ASSERT_TRUE(screen.detail()->record());
    // The record in the detail carries the date as local text although the box holds epoch
    // seconds.
    EXPECT_EQ(screen.detail()->record()->date, QStringLiteral("2026-03-04 09:00:00")) << "newest first: the later sale";
    // The order matters to the code below, which takes the first button as the resend button.
    EXPECT_EQ(buttonTexts(*screen.detail()), (QStringList{QStringLiteral("Дахин илгээх"), QStringLiteral("Буцаалт хийх")}));
    saveScreenshot(screen, QStringLiteral("transactions_failed"));
    // The list pane's title is whole at the till's widths (it was cut at both ends, without
    // "…", at 1024 and at 1280).
    for (const int width : {1024, 1200, 1280}) {
        SCOPED_TRACE(width);
        screen.resize(width, 700);
        QCoreApplication::processEvents();
        // Found by its object name, so renaming the widget breaks this lookup.
        const auto* heading = screen.findChild<QLabel*>(QStringLiteral("transaction_text_title_desktop"));
        ASSERT_NE(heading, nullptr);
        EXPECT_EQ(heading->text(), QStringLiteral("Амжилтгүй гүйлгээ"));
        EXPECT_LE(QFontMetrics(heading->font()).horizontalAdvance(heading->text()), heading->contentsRect().width());
    }
    screen.resize(1280, 760);

    // The detail still shows the later sale, U-2, so that is the one being resent.
    QPushButton* resend = screen.detail()->findChildren<QPushButton*>().first();
    resend->click();
    // The resend finishes asynchronously. The store is awaited first and the screen's list after
    // it, each for at most ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed().size() == 1; }, 10'000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.model()->records().size() == 1; }, 10'000)) << "the failed list drops it";
    EXPECT_EQ(synced().size(), 1);
    // The sale that was not on display stays, which shows that the resend took the selected one.
    EXPECT_EQ(failed().first().uniqueBillNo, QStringLiteral("U-1"));

    screen.findChild<QToolButton*>(QStringLiteral("transaction_button_back_button"))->click();
    EXPECT_TRUE(backed);

    ASSERT_TRUE(m_service->failedCardTxn()->clear().ok());
    // Emptying the box does not reach the notifier by itself here; reloading gives the open screen
    // its empty list.
    notifier->loadInitialData();
    EXPECT_EQ(screen.model()->rowCount(), 0);
    QTest::qWait(0); // the detail follows the list on the next turn
    EXPECT_FALSE(screen.detail()->record());
    saveScreenshot(screen, QStringLiteral("transactions_failed_empty"));
}

} // namespace
