// The appointment tab as the cashier sees it: the list screen with its filters, body and
// footer over the fake back-office's 130 orders; the row's cells, status dropdown, nested
// invoices and action buttons; the invoice dialog and its payment; the order cancel and the
// refund request; the reload on return to the application; the tab's registration.
#include "appointments_fixture.h"

#include "features/appointments/appointments_feature.h"
#include "features/appointments/domain/appointment_providers.h"
#include "features/appointments/presentation/appointment_detail_content.h"
#include "features/appointments/presentation/appointment_detail_header.h"
#include "features/appointments/presentation/appointment_list_screen.h"
#include "features/appointments/presentation/appointment_row_actions.h"
#include "features/appointments/presentation/appointment_screen_hooks.h"
#include "features/appointments/presentation/appointment_status_helpers.h"
#include "features/appointments/presentation/appointment_table_header.h"
#include "features/appointments/presentation/appointment_table_row.h"
#include "kit/controls/resting_tool_tip.h"
#include "features/appointments/presentation/fixed_amount_invoice_dialog.h"
#include "features/appointments/presentation/refund_preview_dialog.h"
#include "features/home/home_feature.h"
#include "features/payments/payments_feature.h"
#include "kit/basics/kit_icons.h"
#include "kit/controls/list_row_action_button.h"
#include "kit/controls/pagination_footer.h"
#include "kit/controls/qir_date_field.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/controls/qir_search_bar.h"
#include "kit/dialogs/confirmation_dialog.h"
#include "kit/dialogs/dialog_frames.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/dialogs/dialog_service.h"

#include "support/lost_reply_arrange.h"
#include "support/screenshot.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>

#include <gtest/gtest.h>

namespace zarv::test {
namespace {

// A plain widget in place of the real payment pages, registered as the type page so that the
// payment dialog has something to show. The object name lets a test find it, and the parent owns
// it.
QWidget* typePage(const PaymentPageContext&, QWidget* parent)
{
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("typePage"));
    return page;
}

// Puts the list screen into the test window over the fake back-office and offers the ways a
// cashier reaches things from there: a row, its invoice dialog, its details, its refund. The
// screen is built by show(), so firstRow() and the helpers that work on rows need it first. The
// screen and the tests share one notifier through the scope, which lets a test wait for the state
// the screen draws. To show a second screen, a test deletes the first and sets `screen` to null.
class AppointmentScreensTest : public AppointmentsFixture {
protected:
    AppointmentScreensTest()
    {
        // The payment pages live in a static registry that outlasts a test, so it is emptied
        // before this test's page goes in.
        PaymentPages::resetForTests();
        PaymentPages::registerTypePage(typePage);
        // Pay buttons do not act on a POS without the ERP link, so tests start with it on.
        setErpLink(true);
    }
    ~AppointmentScreensTest() override
    {
        // Dialogs go before the screen they were opened from, and both go here because `scope`,
        // which the screen was built with, is destroyed right after this body. The drain then runs
        // what their removal left in the event queue.
        for (DialogRoute* route : kit.dialogs.openDialogs())
            delete route;
        delete screen;
        drain();
        PaymentPages::resetForTests();
    }

    // Stores the POS settings anew with the link on or off, keeping the branch B01 and the company
    // the fake knows. It returns nothing because ASSERT_TRUE can be used only in a void function.
    void setErpLink(bool on)
    {
        InfoModel info;
        info.serial = QStringLiteral("ZP17");
        info.companyBrc = QStringLiteral("B01");
        info.posActivity = QStringLiteral("APPOINTMENT");
        info.companyId = fake::seed::companyId;
        info.isOdooEnabled = on;
        ASSERT_TRUE(pos->setPosInfo(info).ok());
    }

    /// The list screen over a notifier whose first load is done.
    AppointmentListScreen* show(QSize size = QSize(1280, 800))
    {
        // The order matters: the notifier is loaded and put into the scope before the screen is
        // built, so the screen finds it, with its rows, under appointmentListProvider.
        notifier = loadedNotifier();
        scope.overrideWith(appointmentListProvider, notifier);
        screen = kit.place(new AppointmentListScreen(scope), size);
        drain();
        return screen;
    }
    /// Waits until no load runs.
    void loaded()
    {
        ASSERT_TRUE(eventually([this] { return !notifier->state().isLoading; }));
        drain();
    }
    // Counts list loads since the record was last cleared; tests take the number before an action
    // and compare the difference.
    int listRequests() const { return static_cast<int>(paramsSentTo(kListPath).size()); }
    // The table mixes group headers with order rows, so the first item need not be an order:
    // headers are passed over by the cast. Null when no order is shown.
    AppointmentTableRow* firstRow() const
    {
        for (QWidget* item : screen->tableItems())
            if (auto* row = qobject_cast<AppointmentTableRow*>(item))
                return row;
        return nullptr;
    }
    /// The list holds exactly `orders`.
    AppointmentTableRow* showOrders(const Json& orders)
    {
        // Given without a count, so a later reload in the same test meets the same list instead of
        // the seed.
        answer(kListPath, listOf(orders, static_cast<qint64>(orders.size())));
        show();
        return firstRow();
    }
    /// The invoice dialog of `row`, opened by its "₮"; null when the button does not act.
    FixedAmountInvoiceDialog* openInvoiceDialog(AppointmentTableRow* row)
    {
        // An inactive button is not pressed, so a null for an existing row says that the order
        // offers no invoice.
        if (!row || !row->invoiceButton()->isActive())
            return nullptr;
        row->invoiceButton()->click();
        drain();
        return topContent<FixedAmountInvoiceDialog>();
    }
    /// The list searched for the seeded order `number` at the fake back-office; its row.
    AppointmentTableRow* showSeeded(const QString& number)
    {
        // The search is answered by the fake, so the row is a seeded order that the fake itself
        // can invoice or refund, unlike one made up for showOrders().
        show();
        notifier->setSearchText(number);
        loaded();
        return firstRow();
    }
    /// The details dialog of `row` opened over a stand-in panel; what the panel was given.
    AppointmentDetailPanelInputs openDetails(AppointmentTableRow* row)
    {
        AppointmentDetailPanelInputs captured;
        // The lambda keeps a reference to the local `captured` and fills it when the dialog builds
        // its panel. If no dialog opens, the inputs stay as they were made and onCancel is unset,
        // which openRefund() checks.
        appointmentScreenHooks().detailPanel = [&captured](ProviderScope&, AppointmentDetailPanelInputs inputs, QWidget* parent) {
            captured = inputs;
            return new QWidget(parent);
        };
        row->detailsButton()->click();
        (void)eventually([this] { return topDialog() != nullptr; });
        // The hook is global and points at a local of this function, so it must be removed before
        // the return; a later details dialog would otherwise write to a variable that is gone.
        appointmentScreenHooks() = {};
        return captured;
    }
    /// The refund dialog of the paid `row`, opened by the detail panel's cancel action over a
    /// back-office preview with a 10 % penalty; null when it does not open.
    RefundPreviewDialog* openRefund(AppointmentTableRow* row)
    {
        // With 100,000 invoiced and a ratio of 0.9 the dialog should show 100,000, a penalty of
        // 10,000 and 90,000 to return.
        answer("/m25_new/sale_order_refund_preview/", Json{{"penalty_applies", true}, {"penalty_percent", 10}, {"refund_line_ratio", 0.9},
                                                            {"posted_invoices", Json::array({Json{{"amount_total", 100000.0}}})}});
        // The panel's cancel action, as the detail panel calls it.
        const AppointmentDetailPanelInputs captured = openDetails(row);
        if (!captured.onCancel)
            return nullptr;
        captured.onCancel();
        (void)eventually([this] { return topContent<RefundPreviewDialog>() != nullptr; });
        return topContent<RefundPreviewDialog>();
    }
    // Joins the text of every label in the dialog with "|", so a test can look for a sentence
    // without knowing which label holds it. A null route gives an empty string.
    static QString confirmationTexts(DialogRoute* route)
    {
        QStringList texts;
        if (route)
            for (QLabel* label : route->findChildren<QLabel*>())
                texts.append(label->text());
        return texts.join(QLatin1Char('|'));
    }

    ProviderScope scope;
    std::shared_ptr<AppointmentListNotifier> notifier;
    // Deleted by hand, in the destructor or earlier in a test; a test that deletes it sets it to
    // null, so that the destructor's delete does nothing.
    AppointmentListScreen* screen = nullptr;
};

// ---- The list ------------------------------------------------------------------------------

TEST_F(AppointmentScreensTest, FirstPageHasTabsHeaderRowsAndFooterAndPageTwoCountsOn)
{
    show();
    QStringList tabs;
    for (QPushButton* tab : screen->statusTabs())
        tabs.append(tab->text());
    EXPECT_EQ(tabs, (QStringList{QStringLiteral("Бүгд"), QStringLiteral("Төлсөн"), QStringLiteral("Төлөөгүй")}));
    EXPECT_TRUE(screen->statusTabs()[0]->isChecked());
    EXPECT_EQ(AppointmentTableHeader::title(4), QStringLiteral("Захиалгын\nтөлөв"));
    EXPECT_EQ(AppointmentTableHeader::title(13), QStringLiteral("Үйлдэл"));
    EXPECT_EQ(screen->body()->currentWidget(), static_cast<QWidget*>(screen->rowsPage()));
    // At least 50, because headers of grouped orders count as items beside the 50 rows of the
    // page.
    EXPECT_EQ(screen->tableItems().size() >= 50, true);
    ASSERT_TRUE(screen->footer()->isVisible());
    // The range takes its ends from the page and its count from the total: 1–50 of 130, and after
    // one press of next 51–100, with the first row numbered 51.
    EXPECT_EQ(screen->footer()->rangeView()->text(), QStringLiteral("1–50 / 130 мөр"));
    ASSERT_NE(firstRow(), nullptr);
    EXPECT_EQ(firstRow()->cell(1).text(), QStringLiteral("1"));
    EXPECT_GE(screen->table()->width(), 1200);
    EXPECT_FALSE(saveScreenshot(kit.window, QStringLiteral("appointment_list")).isEmpty());

    screen->footer()->nextButton()->click();
    loaded();
    EXPECT_EQ(firstRow()->cell(1).text(), QStringLiteral("51"));
    EXPECT_EQ(screen->footer()->rangeView()->text(), QStringLiteral("51–100 / 130 мөр"));
}

TEST_F(AppointmentScreensTest, ANarrowWindowKeepsTheTableAtItsWidthAndScrollsSideways)
{
    show(QSize(900, 700));
    EXPECT_GE(screen->table()->width(), AppointmentTableColumns::kMinWidth);
    // The table's minimum width must stay inside the scroll area; leaking into the screen's own
    // minimum would push the window wider than the till.
    EXPECT_LE(screen->minimumSizeHint().width(), 1280) << "the screen fits the window it is shown in";
    EXPECT_LT(screen->tableScroll()->viewport()->width(), AppointmentTableColumns::kMinWidth);
}

/// The cells of `row` among `columns` that its painted cells would cut: the text and the
/// width it needs beside the width its column has, or what is painted of a text that fits.
QStringList cutFiguresOf(const AppointmentTableRow* row, std::initializer_list<int> columns = {5, 6, 7, 9, 10, 11, 12})
{
    QStringList cut;
    const QList<QRect> spans = AppointmentTableColumns::spans(row->width(), 0, 40);
    for (const int column : columns) {
        const PaintedCell cell = row->cell(column);
        QFont font = row->font();
        int needed = 0;
        // A pill needs its text in 11 px bold, 12 pixels beside it and 9 more for a dot: a text of
        // 60 pixels needs 72, or 81 with the dot.
        if (cell.pill) {
            font.setPixelSize(11);
            font.setWeight(QFont::Bold);
            needed = QFontMetrics(font).horizontalAdvance(cell.pill->text) + 12 + (cell.pill->dot ? 9 : 0);
        } else if (!cell.lines.isEmpty()) {
            // A line's size can be a fraction while QFont takes whole pixels, so it is rounded.
            // The first line of the cell is the one measured.
            font.setPixelSize(qRound(cell.lines[0].pixelSize));
            font.setWeight(cell.lines[0].weight);
            needed = QFontMetrics(font).horizontalAdvance(cell.lines[0].text);
        }
        // Two cases are told apart: a text too wide for its column, and a text that by its measure
        // fits but is painted shortened all the same. The second is asked only when the first does
        // not hold.
        if (needed > spans[column].width())
            cut << QStringLiteral("%1 (%2 > %3)").arg(cell.text()).arg(needed).arg(spans[column].width());
        else if (const QString shown = shownText(cell, row->font(), spans[column].width()); shown != cell.text())
            cut << QStringLiteral("%1 painted \"%2\" in %3").arg(cell.text(), shown).arg(spans[column].width());
    }
    return cut;
}

/// What the service status box of `row` shows that is not its whole label: a line wider than
/// the room the box leaves its label (it would be cut in the middle of a word), or lines that
/// are not the label (a line cut must end in "…" and begin the label's line).
QString statusCutOf(const AppointmentTableRow* row, bool whole)
{
    // An order without a service status has no box, and so nothing that could be cut.
    const QToolButton* box = row->statusButton();
    if (!box)
        return {};
    // The tool tip holds the full label, which makes it the measure for what the box shows.
    const QString label = box->toolTip();
    const QString shown = box->text();
    const int room = box->width() - AppointmentTableColumns::kStatusChrome;
    for (const QString& line : shown.split(QLatin1Char('\n')))
        if (box->fontMetrics().horizontalAdvance(line) > room)
            return QStringLiteral("\"%1\" needs %2 > %3").arg(line).arg(box->fontMetrics().horizontalAdvance(line)).arg(room);
    // The box may break the label over lines; with the breaks turned back into spaces it must
    // equal the label. If it does, nothing is cut, at whatever width.
    if (QString(shown).replace(QLatin1Char('\n'), QLatin1Char(' ')) == label)
        return {};
    // Where the whole label is demanded, a shortened one is already a failure, even with a proper
    // "…".
    if (whole)
        return QStringLiteral("\"%1\" for \"%2\"").arg(shown, label);
    // On a narrow till a line may end in "…", but what stands before it must come from the label:
    // without its last character the line has to be found in it.
    for (const QString& line : shown.split(QLatin1Char('\n')))
        if (line.endsWith(QStringLiteral("…")) && !label.contains(line.chopped(1)))
            return QStringLiteral("\"%1\" is not the start of \"%2\"").arg(line, label);
    return {};
}

TEST_F(AppointmentScreensTest, AtEveryTillWidthTheRowsShowTheirPillsAmountsAndActionsWithoutASidewaysScroll)
{
    // The list as the home shows it: the window's width, its height less the bottom bar.
    for (const QSize window : {QSize(1280, 800), QSize(1200, 800), QSize(1024, 768)}) {
        SCOPED_TRACE(window.width());
        // From 1200 up every pill, the service status and every title is whole; narrower,
        // the names, the service status and the delivery give way, cut with "…".
        const bool whole = window.width() >= 1200;
        // show() builds a new screen and would lose the pointer to the old one, so that is deleted
        // first; on the first round it is null.
        delete screen;
        screen = nullptr;
        show(QSize(window.width(), window.height() - 58));
        AppointmentTableRow* row = firstRow();
        ASSERT_NE(row, nullptr);
        // The filter bar's controls stand side by side inside the bar, none under another (the
        // date filter button under the search box is out of reach).
        {
            // Listed from left to right, because the check below compares each control with the
            // one before it in this list.
            QList<QWidget*> controls;
            for (QPushButton* tab : screen->statusTabs())
                controls << tab;
            controls << static_cast<QWidget*>(screen->dateField()) << screen->dateFilterButton() << screen->searchBar() << screen->createOrderButton();
            QWidget* bar = screen->dateField()->parentWidget();
            QRect previous;
            for (QWidget* control : controls) {
                const QRect inBar(control->mapTo(bar, QPoint(0, 0)), control->size());
                EXPECT_TRUE(bar->rect().contains(inBar)) << control->objectName().toStdString() << " at " << inBar.x() << ".." << inBar.right()
                                                         << " in a bar " << bar->width() << " wide";
                // right() of an unset QRect is -1, so the first control may start at 0. QRect
                // counts its last pixel as inside, so a control that starts on that pixel
                // overlaps.
                EXPECT_GT(inBar.left(), previous.right()) << control->objectName().toStdString() << " overlaps the control before it";
                previous = inBar;
            }
            EXPECT_GE(screen->searchBar()->width(), whole ? 300 : 160);
            EXPECT_EQ(screen->searchBar()->height(), 42);
        }
        QWidget* viewport = screen->tableScroll()->viewport();
        QWidget* rows = screen->rowsPage()->viewport();
        EXPECT_LE(screen->table()->width(), viewport->width()) << "no sideways scroll";
        QRect previous;
        for (QWidget* button : {static_cast<QWidget*>(row->detailsButton()), static_cast<QWidget*>(row->invoiceButton()),
                                row->findChild<QWidget*>(QStringLiteral("appointmentEreceiptPress"))}) {
            ASSERT_NE(button, nullptr);
            const QRect inRow(button->mapTo(row, QPoint(0, 0)), button->size());
            EXPECT_EQ(button->size(), QSize(28, 28)) << button->objectName().toStdString();
            EXPECT_FALSE(previous.intersects(inRow)) << button->objectName().toStdString() << " overlaps the one before";
            previous = inRow;
            // A button can be cut off by the sideways scroll area or by the list of rows inside
            // it, so it must lie within both.
            for (QWidget* frame : {viewport, rows}) {
                const QRect shown(button->mapTo(frame, QPoint(0, 0)), button->size());
                EXPECT_TRUE(QRect(QPoint(0, 0), frame->size()).contains(shown))
                    << button->objectName().toStdString() << " at " << shown.x() << ".." << shown.right() << " in " << frame->width();
            }
        }
        // "Үлдэгдэл" and "Үйлдэл" are in sight, and no row cuts a date, a phone number, its
        // pill or an amount.
        const QList<QRect> spans = AppointmentTableColumns::spans(screen->table()->width(), 0, 40);
        for (const int column : {12, 13})
            EXPECT_LE(screen->table()->mapTo(viewport, spans[column].topRight()).x(), viewport->width()) << "column " << column;
        // At most 20 rows are measured per width. The count is checked after the loop, since a
        // list without rows would pass the checks inside it.
        int checked = 0;
        for (QWidget* item : screen->tableItems())
            if (auto* each = qobject_cast<AppointmentTableRow*>(item); each && checked < 20) {
                ++checked;
                EXPECT_EQ(cutFiguresOf(each), QStringList()) << "row " << checked;
                // The delivery column 8 may be shortened below 1200, so it is not among the
                // default columns and is measured here under its own condition.
                if (whole)
                    EXPECT_EQ(cutFiguresOf(each, {8}), QStringList()) << "row " << checked;
                EXPECT_EQ(statusCutOf(each, whole), QString()) << "row " << checked;
            }
        EXPECT_GE(checked, 10);
        if (whole) {
            QFont title = screen->font();
            title.setPixelSize(12);
            title.setWeight(QFont::Bold);
            for (int column = 1; column < AppointmentTableColumns::kCount; ++column) {
                // A title can hold two lines, as "Захиалгын" over "төлөв"; the first line is the
                // one measured.
                const QString first = AppointmentTableHeader::title(column).section(QLatin1Char('\n'), 0, 0);
                EXPECT_LE(QFontMetrics(title).horizontalAdvance(first), spans[column].width()) << "the title " << first.toStdString();
            }
        }
        EXPECT_FALSE(saveScreenshot(*screen, QStringLiteral("appointment_list_%1").arg(window.width())).isEmpty());
    }
}

TEST(AppointmentPillTest, APillWithTheRoomItsTextMeasuresShowsItWholeAndWithLessCutsItWithAnEllipsis)
{
    // The whole pixels a text measures are its exact advance rounded: a label measured 70
    // may be 70.4 exactly, and with the 70 its pill gives it was painted cut ("Цуцлагдс…",
    // "Төлс…").
    QFont font = QGuiApplication::font();
    font.setPixelSize(11);
    font.setWeight(QFont::Bold);
    const QFontMetrics metrics(font);
    for (const char* label : {"Төлөөгүй", "Төлсөн", "Хэсэгчлэн", "Цуцлагдсан", "Буцаагдсан", "Баталгаажсан", "Бэлтгэгдэж байна"})
        for (const bool dot : {true, false}) {
            const QString text = QString::fromUtf8(label);
            SCOPED_TRACE(QStringLiteral("%1%2").arg(text, dot ? QStringLiteral(" with its dot") : QString()).toStdString());
            PaintedCell cell;
            cell.pill = CellPill{text, 0xFF1F2937, 0xFFFFFFFF, 0xFFE0E0E0, dot ? std::optional<QRgb>(0xFF1F2937) : std::nullopt};
            // The room the pill asks for itself: the measured text, 12 pixels, and 9 more with a
            // dot. At exactly this width the text must come back whole.
            const int needed = metrics.horizontalAdvance(text) + 12 + (dot ? 9 : 0);
            EXPECT_EQ(shownText(cell, QGuiApplication::font(), needed), text);
            // Ten pixels less cannot hold the label, so it must end in "…", and the part before
            // that must be the label's beginning.
            const QString cut = shownText(cell, QGuiApplication::font(), needed - 10);
            EXPECT_TRUE(cut.endsWith(QStringLiteral("…")) && text.startsWith(cut.chopped(1))) << cut.toStdString();
        }
}

TEST_F(AppointmentScreensTest, ABankStatementWhoseReplyWentWrongShowsTheOrdersAndIsOfferedAgain)
{
    // The back-office imports each bank line once, so a fetch asked again changes nothing
    // the first one made; the orders are read again to show what it reconciled.
    const QString path = QStringLiteral("/m25_new/bank_statement_fetch/");
    show();
    loaded();
    // The ways of losing a reply run one after another on the same screen, so a round must leave
    // it as it found it: the second fetch at its end succeeds and takes away the strip for old
    // data.
    for (const Lost lost : kLosses) {
        SCOPED_TRACE(nameOf(lost));
        backend.clearRequests();
        // The list path is named as the lookup, so that one of the cases can break the reading of
        // the orders after the fetch as well.
        arrangeLost(backend, lost, path, QString::fromLatin1(kListPath));
        tap(screen->bankStatementButton());
        // A held reply needs the clock moved by hand. The wait makes sure the request is out
        // first; 46 seconds later the fetch has given up, and the reply let go after that must not
        // turn the failure into a success.
        if (lost == Lost::heldPastTimeOut) {
            ASSERT_TRUE(eventually([&] { return backend.heldReplies(path) >= 1; }));
            clock.advance(std::chrono::seconds(46));
            backend.releaseHeld(path);
        }
        ASSERT_TRUE(eventually([&] { return !notifier->state().isBankStatementFetching; }));
        drain();
        EXPECT_EQ(toasts().last(), QStringLiteral("Банкны хуулга татахад алдаа гарлаа"));
        // One list request although the fetch failed: the import may have taken place before the
        // reply was lost.
        EXPECT_EQ(listRequests(), 1) << "the orders are read again";
        EXPECT_EQ(screen->staleBanner()->isVisible(), lost == Lost::droppedAndLookupFails) << "an order list that could not be read says so";
        ASSERT_TRUE(screen->bankStatementButton()->isEnabled()) << "offered again";
        tap(screen->bankStatementButton());
        ASSERT_TRUE(eventually([&] { return toasts().last() == QStringLiteral("Банкны хуулга амжилттай татагдлаа"); }));
        loaded();
        // Two in all, one per tap: a lost reply is not asked for again behind the cashier's back.
        EXPECT_EQ(backend.requestsTo(path).size(), 2);
        EXPECT_FALSE(screen->staleBanner()->isVisible());
    }
}

TEST_F(AppointmentScreensTest, BodyShowsTheSpinnerTheErrorOrTheEmptyText)
{
    show();
    // Started without waiting, so that the next lines see the screen in the middle of the load.
    startDetached(notifier->loadAppointments(), QStringLiteral("test"));
    EXPECT_EQ(screen->body()->currentWidget(), screen->loadingPage()) << "the old rows are not shown while a page loads";
    EXPECT_FALSE(screen->refreshButton()->isEnabled());
    EXPECT_FALSE(screen->bankStatementButton()->isEnabled());
    EXPECT_FALSE(screen->createOrderButton()->acceptsTap());
    loaded();

    // A failed reload with rows shows them again under the warning strip.
    backend.overrideReply("POST", QString::fromLatin1(kListPath), fake::errorReply(QStringLiteral("boom"), 500), 1);
    // Rows are still held from the last good load, so the failure leads to the strip above them
    // and not to the error page.
    runTask(notifier->loadAppointments());
    drain();
    EXPECT_EQ(screen->body()->currentWidget(), static_cast<QWidget*>(screen->rowsPage()));
    EXPECT_TRUE(screen->staleBanner()->isVisible());
    EXPECT_FALSE(screen->staleBannerText()->text().isEmpty());

    // Zero orders: "Захиалга олдсонгүй" and no footer.
    answer(kListPath, listOf(Json::array(), 0), 1);
    // The strip's own button starts the reload, and its success with zero orders changes two
    // things at once: the strip goes and the empty page takes the place of the rows.
    screen->bannerRetryButton()->click();
    loaded();
    EXPECT_FALSE(screen->staleBanner()->isVisible());
    EXPECT_EQ(screen->body()->currentWidget(), screen->emptyPage());
    EXPECT_NE(screen->emptyPage()->findChild<QLabel*>(QStringLiteral("appointmentEmptyText")), nullptr);
    EXPECT_EQ(screen->emptyPage()->findChild<QLabel*>(QStringLiteral("appointmentEmptyText"))->text(), QStringLiteral("Захиалга олдсонгүй"));
    EXPECT_FALSE(screen->footer()->isVisible());

    // A failed load on an empty page: the error with "Дахин татах".
    backend.overrideReply("POST", QString::fromLatin1(kListPath), fake::errorReply(QStringLiteral("boom"), 500), 1);
    // The same failure as before, now with no rows to keep, so it fills the body with the error
    // and a retry.
    runTask(notifier->loadAppointments());
    drain();
    EXPECT_EQ(screen->body()->currentWidget(), screen->errorPage());
    EXPECT_FALSE(screen->errorText()->text().isEmpty());
    EXPECT_EQ(screen->errorRetryButton()->text(), QStringLiteral("Дахин татах"));
}

TEST_F(AppointmentScreensTest, PickedDatesWaitForTheConfirmAndTabsReloadEveryTap)
{
    show();
    const int before = listRequests();
    // One date is passed first and then two, as the picks come in. The second pick is the earlier
    // day, so the pair 12, 3 must be turned into 3 to 12.
    screen->pickDates({QDate(2025, 5, 12)});
    screen->pickDates({QDate(2025, 5, 12), QDate(2025, 5, 3)});
    ASSERT_TRUE(screen->pendingRange().has_value());
    EXPECT_EQ(screen->pendingRange()->start, QDate(2025, 5, 3));
    EXPECT_EQ(screen->pendingRange()->end, QDate(2025, 5, 12));
    // The button already offers to clear, although the range is still pending and no load has run
    // with it.
    EXPECT_EQ(screen->dateFilterButton()->toolTip(), QStringLiteral("Шүүлт арилгах"));
    // The button eases into its red look.
    ASSERT_TRUE(eventually([this] { return screen->dateFilterButton()->styleSheet().contains(QStringLiteral("#ffe53935")); }));
    EXPECT_TRUE(screen->dateFilterButton()->styleSheet().contains(QStringLiteral("#ffffebee")));
    EXPECT_FALSE(saveScreenshot(kit.window, QStringLiteral("appointment_date_filter_red")).isEmpty());
    drain();
    EXPECT_EQ(listRequests(), before) << "nothing loads before the field confirms";

    screen->confirmDates();
    loaded();
    // From here the count goes up by one per action: confirm +1, clear +2, and two taps on the
    // same tab +4.
    EXPECT_EQ(listRequests(), before + 1);
    ASSERT_TRUE(notifier->state().dateRange.has_value());

    // The red button clears both and loads all dates.
    screen->dateFilterButton()->click();
    loaded();
    EXPECT_FALSE(screen->pendingRange().has_value());
    EXPECT_FALSE(notifier->state().dateRange.has_value());
    EXPECT_EQ(screen->dateFilterButton()->toolTip(), QStringLiteral("Огноогоор шүүх"));
    EXPECT_EQ(listRequests(), before + 2);

    screen->statusTabs()[1]->click();
    loaded();
    screen->statusTabs()[1]->click();
    loaded();
    EXPECT_EQ(listRequests(), before + 4) << "tapping Төлсөн twice reloads twice";
    EXPECT_TRUE(screen->statusTabs()[1]->isChecked());
    // The selected tab eases to bold blue on white, the others to grey on no fill.
    const auto settled = [this] {
        return screen->statusTabs()[1]->styleSheet().contains(QStringLiteral("color: #ff1565c0"))
               && screen->statusTabs()[0]->styleSheet().contains(QStringLiteral("color: #ff6b7280"));
    };
    // The colours change step by step, so the final values of both tabs are awaited together
    // before the weight and the fill are read.
    ASSERT_TRUE(eventually(settled));
    EXPECT_TRUE(screen->statusTabs()[1]->styleSheet().contains(QStringLiteral("font-weight: bold")));
    EXPECT_TRUE(screen->statusTabs()[0]->styleSheet().contains(QStringLiteral("background: #00ffffff")));
    EXPECT_TRUE(screen->dateFilterButton()->styleSheet().contains(QStringLiteral("#ffdde4ee"))) << "back to the grey look";
    // QIcon has no comparison, so both icons are drawn at 20 pixels and the pictures compared.
    EXPECT_EQ(screen->dateFilterButton()->icon().pixmap(20).toImage(), kitIcon(KitIcon::filter, 0xFF6B7280).pixmap(20).toImage())
        << "a filter icon, not a second calendar beside the date field's";
    EXPECT_FALSE(saveScreenshot(kit.window, QStringLiteral("appointment_paid_tab")).isEmpty());
}

TEST_F(AppointmentScreensTest, ReturningToTheApplicationReloadsWhileTheScreenLives)
{
    show();
    const int before = listRequests();
    // The signal is sent by hand in place of a real switch between applications.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    loaded();
    EXPECT_EQ(listRequests(), before + 1);
    // Leaving the application must load nothing; the reload belongs to the return.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    drain();
    EXPECT_EQ(listRequests(), before + 1);

    delete screen;
    screen = nullptr;
    // qApp outlives the screen, so a connection not tied to the screen would still run here and
    // reach a deleted object.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    drain();
    EXPECT_EQ(listRequests(), before + 1) << "a closed screen reloads nothing";
}

TEST_F(AppointmentScreensTest, RegistrationInstallsTheAppointmentsPage)
{
    // HomePages is a static registry: emptied first, so a page found below was put there by
    // registerAppointments, and emptied again so that later tests do not meet it.
    HomePages::resetForTests();
    ProviderScope session;
    registerAppointments(session);
    EXPECT_TRUE(HomePages::hasPage(HomePage::appointments));
    HomePages::resetForTests();
}

// ---- Cells ---------------------------------------------------------------------------------

TEST_F(AppointmentScreensTest, CellsShowLabelsPalettesAndPills)
{
    const auto lineOf = [](const char* name) { return Json{{"product_id", 501}, {"name", name}, {"product_uom_qty", 1.0}, {"price_total", 10.0}}; };
    // Order 1 has a dash among its line names and one cent left, order 2 has two cents left and a
    // delivery on its way, order 3 has a dash for its one line and an unknown status, and order 4
    // is marked to skip the finances.
    const Json orders = Json::array({
        order(1, {{"order_line", Json::array({lineOf("Үс засалт"), lineOf("-"), lineOf("Будаг"), lineOf("Маникюр")})},
                  {"amount_total", 100.0}, {"remaining_balance", 0.01}, {"delivery_aggregate_state", "none"}}),
        order(2, {{"remaining_balance", 0.02}, {"delivery_aggregate_state", "internal"}}),
        order(3, {{"order_line", Json::array({lineOf("-")})}, {"appointment_status", "other"}}),
        order(4, {{"skip_appointment_financials", true}}),
    });
    showOrders(orders);
    AppointmentTableRow* first = screen->rowFor(QStringLiteral("1"));
    AppointmentTableRow* second = screen->rowFor(QStringLiteral("2"));
    AppointmentTableRow* third = screen->rowFor(QStringLiteral("3"));
    ASSERT_TRUE(first && second && third);
    // Of four names the dash is not counted: the first is shown and two remain, hence "+2". When a
    // dash is the one name there is, the cell shows the dash itself.
    EXPECT_EQ(first->cell(2).lines[0].text, QStringLiteral("Үс засалт +2"));
    EXPECT_EQ(third->cell(2).lines[0].text, QStringLiteral("-"));
    EXPECT_EQ(first->cell(12).lines[0].colour, 0xFF1F2937u) << "0.01 left is the default colour";
    EXPECT_EQ(second->cell(12).lines[0].colour, 0xFFD32F2Fu) << "0.02 left is red";
    // A delivery state of "none" is plain text, "internal" becomes a pill.
    EXPECT_EQ(first->cell(8).text(), QStringLiteral("-"));
    EXPECT_FALSE(first->cell(8).pill.has_value());
    ASSERT_TRUE(second->cell(8).pill.has_value());
    EXPECT_EQ(second->cell(8).pill->text, QStringLiteral("Бэлтгэгдэж байна"));
    EXPECT_FALSE(first->expandButton()->isVisible()) << "no invoices, no expand control";
    // Even when called directly, toggling must leave an order without invoices closed, since there
    // is nothing to unfold.
    first->toggleExpanded();
    EXPECT_FALSE(first->isExpanded());
    EXPECT_EQ(screen->rowFor(QStringLiteral("4"))->statusButton(), nullptr) << "no status: \"—\" and no dropdown";
    EXPECT_EQ(screen->rowFor(QStringLiteral("4"))->badges(), QStringList{QStringLiteral("Skip")});
    // The Skip badge explains itself after the pointer rests 400 ms on it, and only there.
    const auto explainedSomewhere = [](AppointmentTableRow* row) {
        // The badge's place depends on the font and the layout of the row, so the line is searched
        // in steps of 3 pixels instead of asking at a fixed point.
        for (int y = 0; y < AppointmentTableRow::kLineHeight; y += 3)
            for (int x = 0; x < row->width(); x += 3)
                if (row->badgeToolTipAt(QPoint(x, y)) == QStringLiteral("Санхүүгийн тооцоог алгасах"))
                    return true;
        return false;
    };
    AppointmentTableRow* skipping = screen->rowFor(QStringLiteral("4"));
    EXPECT_EQ(skipping->badgeToolTip()->delay(), std::chrono::milliseconds(400));
    EXPECT_TRUE(explainedSomewhere(skipping));
    EXPECT_FALSE(explainedSomewhere(first));
    EXPECT_EQ(skipping->badgeToolTipAt(QPoint(2, 2)), QString());
    EXPECT_TRUE(first->badges().isEmpty());
    ASSERT_NE(third->statusButton(), nullptr);
    // Unlike order 4, which has no dropdown, an order with an unknown status keeps it, so the
    // cashier can still choose a known one.
    EXPECT_EQ(third->statusButton()->text(), QString()) << "an unknown status selects nothing";
}

TEST_F(AppointmentScreensTest, OrdersOfOneConsolidatedInvoiceStandUnderItsHeader)
{
    // The same consolidated invoice, id 500, hangs on orders 1 and 2, which puts them under one
    // header. Order 3 has no invoice and stays outside.
    const Json shared{{"id", 500}, {"name", "INV/500"}, {"payment_code", "-"}, {"state", "posted"}, {"is_consolidated", true},
                      {"linked_sale_order_count", 2}, {"amount_total", 1234.5}, {"amount_residual", 1234.5}, {"payment_state", "not_paid"}};
    const Json orders = Json::array({order(1, {{"invoices", Json::array({shared})}, {"partner_invoice", Json{{"name", "Номин Трейд"}}}, {"partner_invoice_id", 77}}),
                                     order(2, {{"invoices", Json::array({shared})}, {"partner_invoice", Json{{"name", "Номин Трейд"}}}, {"partner_invoice_id", 77}}),
                                     order(3)});
    showOrders(orders);
    // One header and three rows; the header comes first, above its two orders.
    ASSERT_EQ(screen->tableItems().size(), 4);
    auto* header = qobject_cast<InvoiceGroupHeaderRow*>(screen->tableItems()[0]);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->firstLineText(), QStringLiteral("INV/500 · Номин Трейд")) << "a code of \"-\" is left out";
    EXPECT_EQ(header->orderNumbersText(), QStringLiteral("S00001 • S00002"));
    EXPECT_EQ(header->totalText(), QStringLiteral("1,235₮"));
    EXPECT_EQ(header->countText(), QStringLiteral("2 захиалга"));
    EXPECT_EQ(screen->rowFor(QStringLiteral("2"))->badges(), QStringList{QStringLiteral("Grouped")});
    EXPECT_EQ(screen->rowFor(QStringLiteral("3"))->cell(1).text(), QStringLiteral("3")) << "headers are not counted";
    EXPECT_FALSE(saveScreenshot(kit.window, QStringLiteral("appointment_group")).isEmpty());
}

TEST(InvoiceGroupHeaderRowTest, FirstLineLeavesOutABlankCustomerAndAnEmptyOrDashCode)
{
    struct Case {
        QString code;
        std::optional<QString> customer;
        QString firstLine;
    };
    // The line is made of the invoice name, the customer and the code, joined by " · ". A blank or
    // missing customer and an empty or "-" code leave their part out together with its separator.
    const QList<Case> cases{
        {QStringLiteral("-"), QStringLiteral("   "), QStringLiteral("INV/500")},
        {QString(), std::nullopt, QStringLiteral("INV/500")},
        {QStringLiteral("QP-77"), QStringLiteral(" "), QStringLiteral("INV/500 · QP-77")},
        {QString(), QStringLiteral(" Номин Трейд "), QStringLiteral("INV/500 · Номин Трейд")},
        {QStringLiteral("QP-77"), QStringLiteral("Номин Трейд"), QStringLiteral("INV/500 · Номин Трейд · QP-77")},
    };
    for (const Case& c : cases) {
        InvoiceGroupHeaderRow header({.invoiceName = QStringLiteral("INV/500"), .paymentCode = c.code, .paymentStatus = QStringLiteral("Төлөөгүй"),
                                      .amountTotal = 2500.5, .linkedOrderCount = 3, .paymentCustomerName = c.customer});
        EXPECT_EQ(header.firstLineText(), c.firstLine) << c.code.toStdString() << " / " << c.customer.value_or(QString()).toStdString();
        EXPECT_EQ(header.orderNumbersText(), QString()) << "no order numbers, no second line";
        // 2500.5 tells the rounding apart: half to even would give 2,500.
        EXPECT_EQ(header.totalText(), QStringLiteral("2,501₮")) << "whole tögrögs, half away from zero";
        EXPECT_EQ(header.countText(), QStringLiteral("3 захиалга"));
    }
}

TEST_F(AppointmentScreensTest, PalettesCompareTheExactText)
{
    struct Case {
        const char* status;
        QRgb foreground;
    };
    // Labels and raw states are both understood, so "Төлсөн" and "sale" have the same green. The
    // last case differs from the first in its capital letter alone and falls to a grey of its own.
    for (const Case& c : {Case{"Төлсөн", 0xFF388E3C}, Case{"sale", 0xFF388E3C}, Case{"Ноорог", 0xFFD32F2F}, Case{"sent", 0xFFF57C00},
                          Case{"Төлбөрт", 0xFF1976D2}, Case{"Нэхэмжлэхгүй", 0xFF546E7A}, Case{"төлсөн", 0xFF616161}}) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(paymentStatusPalette(QString::fromUtf8(c.status)).foreground, c.foreground);
    }
    EXPECT_EQ(deliveryStateLabel(QStringLiteral("done")), QStringLiteral("Хүргэгдсэн"));
    EXPECT_EQ(deliveryStateLabel(QStringLiteral("assigned")), QStringLiteral("Бэлэн")) << "no English in the row";
    EXPECT_EQ(deliveryStatePalette(QStringLiteral("assigned")).foreground, 0xFF1976D2u);
    // An unknown delivery state is shown as it came, and an unknown service status still gets a
    // colour.
    EXPECT_EQ(deliveryStateLabel(QStringLiteral("odd")), QStringLiteral("odd"));
    EXPECT_EQ(appointmentServiceStatusColour(QStringLiteral("other")), 0xFF607D8Bu);
}

TEST_F(AppointmentScreensTest, NestedInvoicesShowRefundsAndCancelledLinesAndPayButtonsActOnlyWhereMoneyMayBeTaken)
{
    const auto invoice = [](qint64 id, Json changes) {
        Json inv{{"id", id}, {"name", "INV/" + std::to_string(id)}, {"ref", "S00001"}, {"state", "posted"}, {"move_type", "out_invoice"},
                 {"amount_total", 50.0}, {"amount_residual", 50.0}, {"payment_state", "not_paid"}};
        // The changes are laid over an ordinary unpaid invoice, so a case below names just what
        // makes it different.
        for (const auto& [k, v] : changes.items())
            inv[k] = v;
        return inv;
    };
    // The place of an invoice in this array is its row in the nested table and its index among the
    // pay buttons.
    const Json invoices = Json::array({
        invoice(11, Json::object()),                                                              // ordinary, unpaid
        invoice(12, {{"move_type", "out_refund"}, {"state", "cancel"}}),                          // cancelled credit note
        invoice(13, {{"move_type", "out_refund"}, {"amount_residual", -0.005}}),                  // refunded
        invoice(14, {{"amount_residual", 0.0}, {"payment_state", "paid"}}),                       // paid
        invoice(15, {{"state", "cancel"}}),                                                       // cancelled
    });
    AppointmentTableRow* row = showOrders(Json::array({order(1, {{"invoices", invoices}})}));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->expandButton()->isVisible());
    row->toggleExpanded();
    EXPECT_TRUE(row->isExpanded());
    // The row unfolds over some time, so the cells are read after it has grown by more than 200
    // pixels.
    ASSERT_TRUE(QTest::qWaitFor([row] { return row->height() > AppointmentTableRow::kLineHeight + 200; }, 2000));
    AppointmentInvoiceTable* table = row->invoiceTable();
    EXPECT_EQ(table->cell(1, 9).text(), QStringLiteral("Цуцлагдсан")) << "a cancelled credit note is not a refund";
    // The residual of -0.005 counts as nothing left, so this credit note is shown as paid back.
    EXPECT_EQ(table->cell(2, 9).text(), QStringLiteral("Буцаагдсан"));
    // Column 6 shows the credit note's 50 with a minus, and a dash for an ordinary invoice.
    EXPECT_EQ(table->cell(2, 6).text(), QStringLiteral("-50₮"));
    EXPECT_EQ(table->cell(0, 6).text(), QStringLiteral("—"));
    // A cancelled invoice is faded to 0.38 except for its state in column 9, which keeps its full
    // strength.
    EXPECT_DOUBLE_EQ(table->cell(4, 2).opacity, 0.38);
    EXPECT_DOUBLE_EQ(table->cell(4, 9).opacity, 1.0);
    EXPECT_FALSE(saveScreenshot(*row, QStringLiteral("appointment_row_invoices")).isEmpty());

    const QList<ListRowActionButton*> pay = table->payButtons();
    ASSERT_EQ(pay.size(), 5);
    EXPECT_TRUE(pay[0]->isActive());
    EXPECT_FALSE(pay[1]->isActive()) << "credit note";
    EXPECT_FALSE(pay[2]->isActive()) << "credit note";
    EXPECT_FALSE(pay[3]->isActive()) << "paid";
    EXPECT_FALSE(pay[4]->isActive()) << "cancelled";

    setErpLink(false);
    // A new table with the same order: button 0 acted a moment ago, so the missing link alone can
    // make it refuse.
    AppointmentInvoiceTable unlinked([](const InvoiceRecord&) {});
    unlinked.setOrder(*row->order());
    EXPECT_FALSE(unlinked.payButtons()[0]->isActive()) << "a POS without the ERP link";
}

TEST_F(AppointmentScreensTest, ChoosingTheShownStatusSendsNothingAndAnotherDisablesTheDropdownUntilItReturns)
{
    AppointmentTableRow* row = showOrders(Json::array({order(1, {{"appointment_status", "scheduled"}})}));
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->statusButton(), nullptr);
    EXPECT_EQ(row->statusButton()->toolTip(), QStringLiteral("Үйлчилгээ захиалсан"));
    ASSERT_NE(row->statusToolTip(), nullptr);
    EXPECT_EQ(row->statusToolTip()->delay(), std::chrono::milliseconds(600)) << "the label shows after the pointer rests 600 ms";
    EXPECT_EQ(row->statusButton()->text().simplified(), QStringLiteral("Үйлчилгээ захиалсан"));
    EXPECT_EQ(row->statusButton()->menu()->actions().size(), 4);
    const int before = static_cast<int>(backend.requests().size());
    // Entry 0 is the status the order already has; drain() gives a request the chance to go out
    // before the count is compared.
    row->statusButton()->menu()->actions()[0]->trigger();
    drain();
    EXPECT_EQ(static_cast<int>(backend.requests().size()), before) << "the shown status sends nothing";

    row->statusButton()->menu()->actions()[1]->trigger();
    // Checked right after the trigger, with no event loop run in between by the test: the dropdown
    // must lock at once, or a second choice could be sent during the first.
    EXPECT_TRUE(row->isStatusUpdating());
    EXPECT_FALSE(row->statusButton()->isEnabled());
    ASSERT_TRUE(eventually([row] { return !row->isStatusUpdating(); }));
    EXPECT_TRUE(row->statusButton()->isEnabled());
    EXPECT_GT(static_cast<int>(backend.requests().size()), before);
}

// ---- Invoicing and its payment ---------------------------------------------------------------

TEST_F(AppointmentScreensTest, InvoiceButtonFollowsTheOrder)
{
    AppointmentTableRow* row = showOrders(Json::array({order(1, {{"state", "draft"}}), order(2, {{"state", "sale"}})}));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->invoiceButton()->isActive());
    // A draft is confirmed on the way, and the tool tip says so before the press; order 2 is
    // already a sale and gets the shorter text.
    EXPECT_EQ(row->invoiceButton()->settings().tooltip, QStringLiteral("Баталгаажуулаад нэхэмжлэл үүсгэх"));
    EXPECT_EQ(*row->invoiceButton()->settings().iconTextColour, 0xFF43A047u);
    EXPECT_EQ(screen->rowFor(QStringLiteral("2"))->invoiceButton()->settings().tooltip, QStringLiteral("Нэхэмжлэл үүсгэх"));
    EXPECT_EQ(row->detailsButton()->settings().tooltip, QStringLiteral("Дэлгэрэнгүй харах"));
    EXPECT_NE(row->receiptSlot(), nullptr);
}

TEST_F(AppointmentScreensTest, TheInvoiceDialogsPaymentCustomerRowShowsTheNameOrItsHintWhole)
{
    kit.window.resize(1200, 800);
    FixedAmountInvoiceDialog* dialog = openInvoiceDialog(showSeeded(QStringLiteral("S00130")));
    ASSERT_NE(dialog, nullptr);
    // The opening movement has to be over before positions and widths are measured.
    DialogWindow::settle(topDialog());
    auto* row = dialog->findChild<QWidget*>(QStringLiteral("invoicePaymentCustomer"));
    auto* text = dialog->findChild<QLabel*>(QStringLiteral("invoicePaymentCustomerText"));
    auto* clear = dialog->findChild<QWidget*>(QStringLiteral("invoicePaymentCustomerClear"));
    auto* arrow = dialog->findChild<QWidget*>(QStringLiteral("invoicePaymentCustomerArrow"));
    auto* icon = dialog->findChild<QLabel*>(QStringLiteral("invoicePaymentCustomerIcon"));
    ASSERT_TRUE(row && text && clear && arrow && icon);
    const auto inRow = [row](const QWidget* w) { return QRect(w->mapTo(row, QPoint(0, 0)), w->size()); };
    // The order's payment customer: a person icon, the name whole, a small clear cross.
    const QString name = dialog->paymentCustomerText();
    EXPECT_FALSE(name.isEmpty());
    EXPECT_TRUE(showsWhole(text, name));
    EXPECT_TRUE(icon->isVisible());
    EXPECT_TRUE(clear->isVisible());
    EXPECT_FALSE(arrow->isVisible());
    EXPECT_LE(clear->width(), 32) << "the cross takes its own square, not the name's room";
    EXPECT_TRUE(row->rect().contains(inRow(clear)));
    EXPECT_FALSE(inRow(text).intersects(inRow(clear)));
    EXPECT_FALSE(saveScreenshot(kit.window, QStringLiteral("appointment_invoice_payment_customer")).isEmpty());

    closeDialog(dialog);
    drain();

    // Without a payment customer: the grey person-add icon, the hint whole and the arrow.
    delete screen;
    screen = nullptr;
    // The customer comes as false in both fields, the id and the object, and that must be read as
    // no customer.
    FixedAmountInvoiceDialog* bare = openInvoiceDialog(showOrders(Json::array({order(130, {{"partner_invoice_id", false}, {"partner_invoice", false}})})));
    ASSERT_NE(bare, nullptr);
    DialogWindow::settle(topDialog());
    auto* hint = bare->findChild<QLabel*>(QStringLiteral("invoicePaymentCustomerText"));
    EXPECT_EQ(bare->paymentCustomerText(), QStringLiteral("Төлбөрийн харилцагч сонгох (заавал биш)"));
    EXPECT_TRUE(showsWhole(hint, bare->paymentCustomerText()));
    EXPECT_FALSE(bare->findChild<QWidget*>(QStringLiteral("invoicePaymentCustomerClear"))->isVisible());
    EXPECT_TRUE(bare->findChild<QWidget*>(QStringLiteral("invoicePaymentCustomerArrow"))->isVisible());
}

TEST_F(AppointmentScreensTest, InvoiceDialogRestrictsByStatusAndValidatesOnSubmit)
{
    show();
    // Builds a dialog outside the dialog service. Of 1000 in total 100 are not yet invoiced, two
    // different numbers so that a mix-up shows. The create action returns nothing, so a submit
    // that passes the checks creates no invoice.
    const auto dialog = [this](std::optional<QString> status) {
        return std::make_unique<FixedAmountInvoiceDialog>(
            scope, FixedAmountInvoiceDialogSettings{.totalAmount = 1000, .uninvoicedAmount = 100, .appointmentStatus = status,
                                                    .onCreateInvoice = [](InvoiceCreationParams) -> QCoro::Task<std::optional<QList<qint64>>> {
                                                        co_return std::nullopt;
                                                    },
                                                    .dialogHandler = std::make_shared<DialogHandler>(),
                                                    .appointmentId = QStringLiteral("1")});
    };
    const auto chipTexts = [](FixedAmountInvoiceDialog& d) {
        QStringList texts;
        for (QToolButton* chip : d.shownChips())
            texts.append(chip->text());
        return texts;
    };

    auto scheduled = dialog(QStringLiteral("scheduled"));
    // A scheduled order offers advances alone, with no chip for the full invoice.
    EXPECT_EQ(chipTexts(*scheduled), (QStringList{QStringLiteral("Урьдчилгаа %"), QStringLiteral("Урьдчилгаа дүн")}));
    EXPECT_EQ(scheduled->selectedMethod(), InvoicePaymentMethod::percentage);
    EXPECT_EQ(scheduled->percentField()->text(), QStringLiteral("100"));
    EXPECT_EQ(scheduled->previewCaption(), QStringLiteral("Урьдчилгаа (100%):"));
    // 100 % of the 100 still to be invoiced, not of the 1000 in total.
    EXPECT_EQ(scheduled->previewValue(), QStringLiteral("100.00₮"));
    struct Case {
        InvoicePaymentMethod method;
        const char* text;
        const char* message;
    };
    // The percent may reach 100, and a comma is not taken as a decimal point. A fixed amount may
    // exceed the 100 left by one cent: 100.01 passes and 100.02 does not. An empty message means
    // the value was accepted.
    for (const Case& c : {Case{InvoicePaymentMethod::percentage, "12,5", "Хувь 100-аас бага байх ёстой"},
                          Case{InvoicePaymentMethod::percentage, "", "Хувь оруулна уу"},
                          Case{InvoicePaymentMethod::percentage, "100", ""},
                          Case{InvoicePaymentMethod::fixed, "100.02", "Үлдэгдэл дүнгээс их байж болохгүй"},
                          Case{InvoicePaymentMethod::fixed, "100.01", ""},
                          Case{InvoicePaymentMethod::fixed, "0", "Зөв дүн оруулна уу"}}) {
        SCOPED_TRACE(c.text);
        scheduled->selectMethod(c.method);
        QLineEdit* field = c.method == InvoicePaymentMethod::fixed ? scheduled->fixedAmountField() : scheduled->percentField();
        field->setText(QString::fromUtf8(c.text));
        runTask(scheduled->submit());
        EXPECT_EQ(scheduled->validationMessage(), QString::fromUtf8(c.message));
    }
    // The last case, a fixed amount of 0, left its message standing, so there is something to
    // clear.
    scheduled->selectMethod(InvoicePaymentMethod::percentage);
    EXPECT_EQ(scheduled->validationMessage(), QString()) << "switching chips clears the message";

    auto completed = dialog(QStringLiteral("completed"));
    EXPECT_EQ(chipTexts(*completed), QStringList{QStringLiteral("Бүтэн нэхэмжлэл")});
    // isHidden() is asked because the dialog has not been shown yet; isVisible() would be false
    // for any child.
    EXPECT_FALSE(completed->lockBanner()->isHidden());
    completed->resize(460, 560);
    completed->show();
    EXPECT_FALSE(saveScreenshot(*completed, QStringLiteral("appointment_invoice_completed")).isEmpty());
    auto none = dialog(std::nullopt);
    EXPECT_EQ(chipTexts(*none).size(), 3);
    EXPECT_EQ(none->selectedMethod(), InvoicePaymentMethod::regular);
    EXPECT_TRUE(none->lockBanner()->isHidden());

    // A tapped chip eases into the accent look while the one it replaces turns grey.
    none->resize(460, 560);
    none->show();
    QList<QToolButton*> chips = none->shownChips();
    // Chip 0 is the full invoice and chip 2 the fixed amount. Both ends of the colour change are
    // awaited below, since one chip eases in while the other eases out.
    EXPECT_TRUE(chips[0]->styleSheet().contains(QStringLiteral("color: #ff0b86f9")));
    chips[2]->click();
    EXPECT_EQ(none->selectedMethod(), InvoicePaymentMethod::fixed);
    ASSERT_TRUE(eventually([&chips] {
        return chips[2]->styleSheet().contains(QStringLiteral("color: #ff0b86f9")) && chips[0]->styleSheet().contains(QStringLiteral("color: #ff757575"));
    }));
    EXPECT_TRUE(chips[2]->styleSheet().contains(QStringLiteral("font-weight: bold")));
    EXPECT_FALSE(chips[2]->icon().isNull());
    EXPECT_FALSE(saveScreenshot(*none, QStringLiteral("appointment_invoice_fixed_chip")).isEmpty());
}

TEST_F(AppointmentScreensTest, AFullInvoiceIsCreatedThenPaidAndClosingAsksButKeepsTheInvoice)
{
    AppointmentTableRow* row = showOrders(Json::array({order(1, {{"state", "draft"}, {"amount_total", 100.0}})}));
    FixedAmountInvoiceDialog* dialog = openInvoiceDialog(row);
    ASSERT_NE(dialog, nullptr);
    DialogWindow::settle(topDialog());
    EXPECT_FALSE(saveScreenshot(kit.window, QStringLiteral("appointment_invoice_dialog")).isEmpty());

    // The back-office's answers for this order: confirmed, invoiced, and the order again with
    // its new invoice.
    const Json created = order(1, {{"state", "sale"},
                                   {"amount_total", 100.0},
                                   {"invoices", Json::array({Json{{"id", 901}, {"name", "INV/901"}, {"ref", " S00001 "}, {"state", "posted"},
                                                                  {"payment_code", "P901"}, {"amount_total", 100.0}, {"amount_residual", 100.0},
                                                                  {"payment_state", "not_paid"}, {"is_downpayment", false}}})}});
    // showOrders() left a standing list answer without the invoice; it is removed so that the
    // reload after the creation finds the order as `created`.
    backend.clearOverrides();
    // Confirm and create are answered once each, so a second confirmation or a second invoice
    // would not get these replies.
    answer("/m25_new/sale_order_confirm/", Json{{"sale_order", order(1, {{"state", "sale"}})}}, 1);
    answer("/m25_new/sale_order_create_invoice/", Json{{"invoice_ids", Json::array({901})}}, 1);
    answer(kListPath, listOf(Json::array({created}), 1));
    runTask(dialog->submit());
    // Submitting hands over to the payment: first the target invoice appears in the payment state,
    // then the invoice dialog is gone and the payment dialog is the one left open.
    ASSERT_TRUE(eventually([this] { return scope.read(paymentNotifierProvider).state().targetInvoice.has_value(); }));
    ASSERT_TRUE(eventually([this] { return kit.dialogs.openDialogs().size() == 1; }));
    DialogWindow::settle(topDialog());
    const PaymentStateModel& model = scope.read(paymentNotifierProvider).state();
    ASSERT_TRUE(model.targetInvoice.has_value());
    EXPECT_EQ(model.targetInvoice->id, 901);
    EXPECT_EQ(model.targetInvoice->memo, QStringLiteral("S00001"));
    EXPECT_DOUBLE_EQ(model.targetInvoice->amountResidual, 100.0);
    EXPECT_TRUE(kit.toastMessages().contains(QStringLiteral("Амжилттай")));

    DialogRoute* payment = topDialog();
    auto* frame = qobject_cast<TitledDialogFrame*>(payment->frame());
    ASSERT_NE(frame, nullptr);
    // Closing through the frame runs the close guard, which route->close() would not be a test of;
    // the question then opens as a dialog above the payment.
    frame->requestClose();
    ASSERT_TRUE(eventually([this, payment] { return topDialog() && topDialog() != payment; }));
    EXPECT_TRUE(confirmationTexts(topDialog()).contains(QStringLiteral("Нэмэлт захиалгыг цуцлах уу?")));
    clickButton(topDialog(), QStringLiteral("Үгүй"));
    // Both dialogs go after the answer no: it refuses the cancelling of the invoice, not the
    // closing.
    ASSERT_TRUE(eventually([this] { return kit.dialogs.openDialogs().isEmpty(); }));
    EXPECT_TRUE(paramsSentTo("/m25_new/sale_order_invoice_cancel/").isEmpty()) << "Үгүй keeps the invoice";
}

TEST_F(AppointmentScreensTest, AnInvoiceDialogClosedWhileItsInvoiceIsMadeStillHandsTheInvoiceOnToItsPayment)
{
    AppointmentTableRow* row = showSeeded(QStringLiteral("S00042"));
    FixedAmountInvoiceDialog* dialog = openInvoiceDialog(row);
    ASSERT_NE(dialog, nullptr);
    DialogRoute* invoiceRoute = topDialog();

    const QString invoicePath = QStringLiteral("/m25_new/sale_order_create_invoice/");
    // The reply is held so that the dialog can be closed between the request and its answer.
    backend.holdReplies(invoicePath);
    // runTask() would wait for the held reply, so the submit is started on its own.
    startDetached(dialog->submit(), QStringLiteral("test invoice"));
    ASSERT_TRUE(eventually([&] { return backend.heldReplies(invoicePath) == 1; }));
    invoiceRoute->close(); // a tap outside
    drain();
    backend.releaseHeld(invoicePath);
    // `dialog` may be deleted by now and is not touched again; what became of the invoice is
    // watched through the payment state.
    ASSERT_TRUE(eventually([this] { return scope.read(paymentNotifierProvider).state().targetInvoice.has_value(); }));
    ASSERT_TRUE(eventually([this] { return kit.dialogs.openDialogs().size() == 1; })) << "the payment of the new invoice opened";
    EXPECT_EQ(scope.read(paymentNotifierProvider).state().targetInvoice->id, fake::seed::invoiceId + 1);
    EXPECT_TRUE(kit.toastMessages().contains(QStringLiteral("Амжилттай")));
}

TEST_F(AppointmentScreensTest, TheCloseGuardKeepsAnInvoiceWhoseTakenPaymentWaitsForItsRegistration)
{
    show();
    PendingInvoicePayment pending;
    pending.method = QStringLiteral("card");
    pending.amount = 100;
    pending.invoice.id = 901;
    // This is the trace of a payment that is taken but not yet registered, kept as JSON in the
    // settings, here for invoice 901.
    storeConfig(QLatin1StringView(PendingInvoicePayment::kPendingKey), Value(QString::fromStdString(pending.toJson().dump())));
    // follow() starts the question without waiting for its end, so the test can see whether a
    // dialog opened and whether the answer is already there.
    auto answer = follow(AppointmentRowActions::confirmInvoiceCancel(scope, 901));
    drain();
    EXPECT_TRUE(kit.dialogs.openDialogs().isEmpty()) << "no question while the taken payment is kept";
    ASSERT_TRUE(answer->done);
    // True lets the dialog close; the invoice itself is left alone, as money has been taken for
    // it.
    EXPECT_EQ(answer->value, true);

    // Another invoice is asked about as usual; "Тийм" cancels it.
    auto other = follow(AppointmentRowActions::confirmInvoiceCancel(scope, 902));
    // The guard compares the invoice id: with the payment of 901 still kept, 902 gets the
    // question, and exactly one cancel goes out for it.
    ASSERT_TRUE(eventually([this] { return topDialog() != nullptr; }));
    clickButton(topDialog(), QStringLiteral("Тийм"));
    ASSERT_TRUE(eventually([other] { return other->done; }));
    ASSERT_EQ(paramsSentTo("/m25_new/sale_order_invoice_cancel/").size(), 1);
    EXPECT_EQ(paramsSentTo("/m25_new/sale_order_invoice_cancel/")[0]["invoice_id"], 902);
}

TEST_F(AppointmentScreensTest, InvoicePaymentRequestCarriesTheElevenValues)
{
    // The qualified name is needed: inside its own initialiser `order` already means this variable
    // and hides the fixture's function.
    const AppointmentRecord order = recordOf(AppointmentsFixture::order(
        7, {{"name", "S00007"}, {"amount_total", 110.0}, {"amount_tax", 10.0}, {"amount_untaxed", 100.0},
            {"invoices", Json::array({Json{{"id", 70}, {"name", "INV/70"}, {"ref", "  "}, {"payment_code", " P70 "}, {"amount_total", 55.0},
                                           {"amount_untaxed", 50.0}, {"amount_residual", 55.0}, {"state", "posted"}}})}}));
    const TargetInvoice r = AppointmentRowActions::invoicePaymentRequest(order, order.invoices[0]);
    EXPECT_EQ(r.companyId, fake::seed::companyId);
    EXPECT_EQ(r.id, 70);
    // A ref of blanks counts as missing, so the memo is made from the order's name.
    EXPECT_EQ(r.memo, QStringLiteral("Order S00007"));
    EXPECT_EQ(r.name, QStringLiteral("INV/70"));
    EXPECT_EQ(r.paymentReference, QStringLiteral("P70"));
    EXPECT_DOUBLE_EQ(r.amountResidual, 55.0);
    EXPECT_DOUBLE_EQ(r.amountTotal, 55.0);
    EXPECT_DOUBLE_EQ(r.orderAmountTotal, 110.0);
}

// ---- Cancel and refund ---------------------------------------------------------------------

/// The picture of the icon label `name` in `dialog`, or none.
QImage iconShown(const QWidget& dialog, const char* name)
{
    const auto* label = dialog.findChild<QLabel*>(QLatin1String(name));
    // An empty picture for a missing label equals none of the icons it is compared with, so the
    // check fails instead of crashing.
    return label ? label->pixmap().toImage() : QImage();
}

TEST_F(AppointmentScreensTest, RefundPreviewShowsThePenaltyAndSendsTrimmedTextsOnce)
{
    const RefundPreview preview{.penaltyApplies = true, .penaltyPercent = 10, .refundLineRatio = 0.9, .postedInvoicesTotal = 100000};
    int sent = 0;
    QStringList texts;
    // The send action takes 20 ms, so the second submit below arrives during the first, and then
    // it refuses.
    RefundPreviewDialog dialog(preview, [&sent, &texts](QString reason, QString remark) -> QCoro::Task<bool> {
        ++sent;
        texts = {reason, remark};
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        co_return false;
    });
    EXPECT_EQ(dialog.banner()->text(), QStringLiteral("Цаг товлолтод 24 цагаас бага хугацаа үлдсэн тул 10% шимтгэл суутгагдана."));
    EXPECT_EQ(iconShown(dialog, "refundBannerIcon"), kitPixmap(KitIcon::info, 0xFFEF6C00, 18).toImage()) << "the orange information icon";
    EXPECT_EQ(iconShown(dialog, "refundInfoNoteIcon"), kitPixmap(KitIcon::receipt, 0xFF0B86F9, 18).toImage()) << "the note's receipt icon";
    // 100,000 × 0.9 = 90,000 to return, and the penalty is the difference, 10,000, with a minus.
    EXPECT_EQ(dialog.amountTexts(), (QStringList{QStringLiteral("100,000.00₮"), QStringLiteral("-10,000.00₮"), QStringLiteral("90,000.00₮")}));
    EXPECT_EQ(RefundPreviewDialog::bannerText({.penaltyApplies = true, .penaltyPercent = 12.6}),
              QStringLiteral("Цаг товлолтод 24 цагаас бага хугацаа үлдсэн тул 13% шимтгэл суутгагдана."));
    EXPECT_EQ(RefundPreviewDialog::bannerText({}), QStringLiteral("Шимтгэлгүй — төлсөн дүн бүтэн буцаагдана."));

    dialog.reasonField()->setText(QStringLiteral("  өвчтэй  "));
    dialog.remarkField()->setPlainText(QStringLiteral(" 5001 Хаан банк \n"));
    // Both are started back to back; the second must find the dialog busy and return without
    // sending.
    startDetached(dialog.submit(), QStringLiteral("test"));
    startDetached(dialog.submit(), QStringLiteral("test"));
    EXPECT_TRUE(dialog.isSubmitting());
    EXPECT_FALSE(dialog.reasonField()->isEnabled());
    ASSERT_TRUE(eventually([&dialog] { return !dialog.isSubmitting(); }));
    EXPECT_EQ(sent, 1) << "once at a time";
    EXPECT_EQ(texts, (QStringList{QStringLiteral("өвчтэй"), QStringLiteral("5001 Хаан банк")}));
    EXPECT_TRUE(dialog.reasonField()->isEnabled()) << "refused: open again for another try";
}

TEST_F(AppointmentScreensTest, RefundPreviewWithoutPenaltyHasNoPenaltyRowYetRefundsByTheRatio)
{
    // The backend's ratio holds even when no penalty applies; its percent is then not shown.
    RefundPreviewDialog dialog({.penaltyApplies = false, .penaltyPercent = 10, .refundLineRatio = 0.9, .postedInvoicesTotal = 50000},
                               [](QString, QString) -> QCoro::Task<bool> { co_return true; });
    EXPECT_EQ(dialog.banner()->text(), QStringLiteral("Шимтгэлгүй — төлсөн дүн бүтэн буцаагдана."));
    EXPECT_TRUE(dialog.banner()->styleSheet().contains(QStringLiteral("#2E7D32"))) << "the green look";
    EXPECT_EQ(iconShown(dialog, "refundBannerIcon"), kitPixmap(KitIcon::checkCircle, 0xFF2E7D32, 18).toImage()) << "the green check mark";
    // Two amounts where a penalty gives three: the penalty row is left out, and the refund is
    // 50,000 × 0.9 = 45,000.
    EXPECT_EQ(dialog.amountTexts(), (QStringList{QStringLiteral("50,000.00₮"), QStringLiteral("45,000.00₮")}));
    dialog.resize(480, 620);
    dialog.show();
    EXPECT_FALSE(saveScreenshot(dialog, QStringLiteral("refund_preview_no_penalty")).isEmpty());
}

TEST(RefundPreviewBannerTest, PenaltyPercentIsRoundedHalfAwayFromZero)
{
    // 12.5, 2.5 and 0.5 tell the rounding apart: half to even would give 12, 2 and 0.
    const QList<std::pair<double, QString>> cases{{10, QStringLiteral("10")},  {12.4, QStringLiteral("12")}, {12.5, QStringLiteral("13")},
                                                  {12.6, QStringLiteral("13")}, {2.5, QStringLiteral("3")},   {0.5, QStringLiteral("1")},
                                                  {0, QStringLiteral("0")}};
    for (const auto& [percent, shown] : cases)
        EXPECT_EQ(RefundPreviewDialog::bannerText({.penaltyApplies = true, .penaltyPercent = percent}),
                  QStringLiteral("Цаг товлолтод 24 цагаас бага хугацаа үлдсэн тул ") + shown + QStringLiteral("% шимтгэл суутгагдана."))
            << percent;
}

TEST_F(AppointmentScreensTest, CancelOfAPaidOrderAsksForTheRefundAndEmptyFieldsSendNeither)
{
    // Nothing remains to be paid of 100,000, so the order counts as paid and its cancel leads to
    // the refund.
    AppointmentTableRow* row = showOrders(Json::array({order(1, {{"amount_total", 100000.0}, {"remaining_balance", 0.0}})}));
    ASSERT_NE(row, nullptr);
    auto* refund = openRefund(row);
    ASSERT_NE(refund, nullptr);
    EXPECT_EQ(refund->amountTexts(), (QStringList{QStringLiteral("100,000.00₮"), QStringLiteral("-10,000.00₮"), QStringLiteral("90,000.00₮")}));
    DialogWindow::settle(topDialog());
    EXPECT_FALSE(saveScreenshot(kit.window, QStringLiteral("appointment_refund_preview")).isEmpty());
    answer("/m25_new/sale_order_refund_submit/", Json{{"success", true}}, 1);
    // Submitted with both fields untouched: the keys must then be absent, not sent as empty texts.
    runTask(refund->submit());
    const QList<Json> submitted = paramsSentTo("/m25_new/sale_order_refund_submit/");
    ASSERT_EQ(submitted.size(), 1);
    EXPECT_FALSE(submitted[0].contains("reason"));
    EXPECT_FALSE(submitted[0].contains("remark"));
    EXPECT_EQ(submitted[0]["confirm"], true);
}

TEST_F(AppointmentScreensTest, AtTheTillsWidthsTheRefundAndInvoiceDialogsShowTheirTitlesWholeAndTheirButtonsOnScreen)
{
    for (const QSize window : {QSize(1280, 800), QSize(1200, 800), QSize(1024, 768)}) {
        SCOPED_TRACE(window.width());
        kit.window.resize(window);
        // The window gets its size before a new screen is built in it, and the old one has to go
        // first.
        delete screen;
        screen = nullptr;
        AppointmentTableRow* row = showOrders(Json::array({order(1, {{"amount_total", 100000.0}, {"remaining_balance", 0.0}})}));
        ASSERT_NE(row, nullptr);
        const QRect onScreen(QPoint(0, 0), kit.window.size());
        const auto inWindow = [this](const QWidget* w) { return QRect(w->mapTo(&kit.window, QPoint(0, 0)), w->size()); };
        // The title whole, clear of the close button and of any action beside it.
        const auto titleWhole = [&](DialogRoute* route, const QString& title) {
            auto* label = route ? route->findChild<QLabel*>(QStringLiteral("dialogTitle")) : nullptr;
            ASSERT_NE(label, nullptr);
            EXPECT_TRUE(showsWhole(label, title));
            EXPECT_TRUE(onScreen.contains(inWindow(label)));
            // Buttons that begin above the lower edge of the title may stand beside it; those
            // further down cannot cover it and are passed over.
            for (QAbstractButton* button : route->findChildren<QAbstractButton*>())
                if (button->isVisible() && button->mapTo(route, QPoint(0, 0)).y() < label->mapTo(route, QPoint(0, 0)).y() + label->height())
                    EXPECT_FALSE(inWindow(label).intersects(inWindow(button))) << button->text().toStdString();
        };

        auto* refund = openRefund(row);
        ASSERT_NE(refund, nullptr);
        DialogWindow::settle(topDialog());
        titleWhole(topDialog(), QStringLiteral("Захиалга цуцлах — буцаалт"));
        for (QPushButton* button : {refund->sendButton(), refund->findChild<QPushButton*>(QStringLiteral("refundClose"))}) {
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->isVisible());
            EXPECT_TRUE(onScreen.contains(inWindow(button))) << button->text().toStdString() << " at " << inWindow(button).y() << ".."
                                                            << inWindow(button).bottom() << " in " << window.height();
            EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text())) << button->text().toStdString();
            EXPECT_EQ(button->height(), 44) << button->text().toStdString();
            // In sight without scrolling the card.
            auto* scroll = topDialog()->findChild<QScrollArea*>(QStringLiteral("dialogScroll"));
            // Being inside the window is not enough: a button could be below the visible part of
            // the card, so it is also checked against the scroll area's viewport.
            ASSERT_NE(scroll, nullptr);
            const QRect inView(button->mapTo(scroll->viewport(), QPoint(0, 0)), button->size());
            EXPECT_TRUE(scroll->viewport()->rect().contains(inView))
                << button->text().toStdString() << " at " << inView.y() << ".." << inView.bottom() << " in " << scroll->viewport()->height();
        }
        EXPECT_FALSE(saveScreenshot(kit.window, QStringLiteral("appointment_refund_preview_%1").arg(window.width())).isEmpty());
        // The refund was opened from the details dialog; whatever is open is removed so that the
        // row can be used again.
        for (DialogRoute* route : kit.dialogs.openDialogs())
            delete route;
        drain();

        FixedAmountInvoiceDialog* invoice = openInvoiceDialog(firstRow());
        if (invoice) {
            DialogWindow::settle(topDialog());
            titleWhole(topDialog(), QStringLiteral("Нэхэмжлэл үүсгэх"));
            EXPECT_FALSE(saveScreenshot(kit.window, QStringLiteral("appointment_invoice_dialog_%1").arg(window.width())).isEmpty());
            for (DialogRoute* route : kit.dialogs.openDialogs())
                delete route;
            drain();
        }
    }
}

TEST_F(AppointmentScreensTest, CancelOfAnOrderPaidAtMostACentIsThePlainConfirmation)
{
    // 100 - 99.99 leaves 0.01 paid. That is not more than a cent, so it counts as unpaid and no
    // refund is offered.
    AppointmentTableRow* row = showOrders(Json::array({order(1, {{"amount_total", 100.0}, {"remaining_balance", 99.99}})}));
    ASSERT_NE(row, nullptr);
    const AppointmentDetailPanelInputs captured = openDetails(row);
    DialogRoute* details = topDialog();
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->barrierColour(), 0x66000000u) << "the details dim the window with black at 40 %";
    DialogWindow::settle(details);
    EXPECT_FALSE(saveScreenshot(kit.window, QStringLiteral("appointment_details_barrier")).isEmpty());
    captured.onCancel();
    ASSERT_TRUE(eventually([this, details] { return topDialog() != details; }));
    EXPECT_EQ(topDialog()->barrierColour(), DialogRoute::kBarrierColour) << "the question over it keeps the usual barrier";
    const QString texts = confirmationTexts(topDialog());
    EXPECT_TRUE(texts.contains(QStringLiteral("Захиалга цуцлах"))) << texts.toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Энэ захиалгыг цуцлахдаа итгэлтэй байна уу?")));
    // The plain way must not ask the back-office for a refund preview first.
    EXPECT_TRUE(paramsSentTo("/m25_new/sale_order_refund_preview/").isEmpty());
    clickButton(topDialog(), QStringLiteral("Тийм"));
    // A closed dialog is deleted: it is watched, not read after it went.
    ASSERT_TRUE(eventually([watched = QPointer<DialogRoute>(details)] { return !watched || !watched->isOpen(); }))
        << "a cancel that went through closes the details";
    EXPECT_EQ(paramsSentTo("/m25_new/sale_order_cancel/").size(), 1);
}

TEST_F(AppointmentScreensTest, ADoubleClickOnCancelOfAPaidOrderAsksForOneRefundAndTheRowAndPanelShowItCancelled)
{
    AppointmentTableRow* row = showSeeded(QStringLiteral("S00013"));
    ASSERT_NE(row, nullptr);
    const QString orderId = row->orderId();
    // The test needs a paid order; with a cent or less the cancel would take the plain
    // confirmation instead.
    ASSERT_GT(findAppointment(notifier->state(), orderId)->paidAmountValue, 0.01);
    // This time the hook builds the real detail panel, since its cancel button and what it shows
    // afterwards are under test.
    appointmentScreenHooks().detailPanel = [](ProviderScope& in, AppointmentDetailPanelInputs inputs, QWidget* parent) -> QWidget* {
        return new AppointmentDetailContent(in, std::move(inputs), parent);
    };
    row->detailsButton()->click();
    ASSERT_TRUE(eventually([this] { return topContent<AppointmentDetailContent>() != nullptr; }));
    DialogRoute* details = topDialog();
    auto* panel = topContent<AppointmentDetailContent>();
    appointmentScreenHooks() = {};

    // The preview is slower than the second click.
    const QString previewPath = QStringLiteral("/m25_new/sale_order_refund_preview/");
    const QString submitPath = QStringLiteral("/m25_new/sale_order_refund_submit/");
    // With the preview held, the second click arrives while the first is still waiting for its
    // answer.
    backend.holdReplies(previewPath);
    QPushButton* cancel = panel->header()->cancelButton();
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QTest::mouseClick(cancel, Qt::LeftButton);
    drain();
    // The header's button is asked for anew each time; a refresh can take it away, as the null at
    // the end of the test shows.
    EXPECT_TRUE(eventually([&] { return panel->header()->cancelButton() && !panel->header()->cancelButton()->isEnabled(); }))
        << "busy from the first press";
    // Time for a second request to go out, had the second click started one, before the reply is
    // let go.
    QTest::qWait(200);
    backend.releaseHeld(previewPath);
    ASSERT_TRUE(eventually([this] { return topContent<RefundPreviewDialog>() != nullptr; }));
    // The same for a second refund dialog, which could open a little after the first.
    QTest::qWait(300);
    int refundDialogs = 0;
    // Counted over all open dialogs, since a double would lie hidden beneath the top one.
    for (DialogRoute* route : kit.dialogs.openDialogs())
        refundDialogs += route->findChild<RefundPreviewDialog*>() ? 1 : 0;
    EXPECT_EQ(refundDialogs, 1);
    EXPECT_EQ(backend.requestsTo(previewPath).size(), 1);

    // The refund dialog closed by a click outside while its request runs: the cancel control
    // stays busy until the request has ended.
    backend.holdReplies(submitPath);
    DialogRoute* refundRoute = topDialog();
    tap(topContent<RefundPreviewDialog>()->sendButton());
    ASSERT_TRUE(eventually([&] { return backend.heldReplies(submitPath) == 1; }));
    refundRoute->close();
    drain();
    ASSERT_TRUE(details->isOpen());
    ASSERT_NE(panel->header()->cancelButton(), nullptr);
    EXPECT_FALSE(panel->header()->cancelButton()->isEnabled()) << "no second submit while the first is out";
    backend.releaseHeld(submitPath);
    // The order leaves processingOrderIds when the submit has ended, even though its dialog was
    // closed long before.
    ASSERT_TRUE(eventually([&] { return notifier->state().processingOrderIds.isEmpty(); }));
    drain();

    EXPECT_EQ(backend.requestsTo(submitPath).size(), 1);
    const AppointmentRecord after = findAppointment(notifier->state(), orderId).value();
    EXPECT_EQ(after.rawState, QStringLiteral("cancel"));
    int creditNotes = 0;
    // A second accepted refund would show here as a second credit note on the order.
    for (const InvoiceRecord& invoice : after.invoices)
        creditNotes += OrderRefundInvoiceUtils::isRefundInvoice(invoice) ? 1 : 0;
    EXPECT_EQ(creditNotes, 1) << "one credit note at the back-office";
    // The panel was opened with the order as it was then; it must follow the list's refreshed
    // copy.
    EXPECT_EQ(panel->liveAppointment().rawState, QStringLiteral("cancel")) << "the panel shows the refreshed order";
    EXPECT_EQ(panel->header()->cancelButton(), nullptr) << "a cancelled order offers no cancel";
    EXPECT_EQ(firstRow()->cell(9).text(), QStringLiteral("Цуцлагдсан")) << "the row shows the order cancelled";
    EXPECT_FALSE(firstRow()->invoiceButton()->isActive());
    DialogWindow::settle(details);
    EXPECT_FALSE(saveScreenshot(kit.window, QStringLiteral("appointment_details_after_refund")).isEmpty());
}

} // namespace
} // namespace zarv::test
