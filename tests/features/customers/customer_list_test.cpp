// The customer tab: its notifier against the fake back-office's 25 partners (paging, the
// reset rule, the newest reply only, the failure toast), the terminal sort, and the screen
// as the cashier sees it.
#include "customers_fixture.h"

#include "backend/domain/customer_helpers.h"
#include "backend/domain/default_payment_customer.h"
#include "backend/domain/erp_partner.h"
#include "features/customers/customers_feature.h"
#include "features/customers/domain/customer_display_text.h"
#include "features/customers/domain/customer_list_notifier_v2.h"
#include "features/customers/presentation/customer_detail_content.h"
#include "features/customers/presentation/customer_list_screen_v2.h"
#include "features/customers/presentation/customer_table.h"
#include "kit/controls/pagination_footer.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/text_controller.h"
#include "kit/controls/wheel_date_picker.h"
#include "kit/dialogs/dialog_frames.h"

#include <QLabel>
#include <QScopeGuard>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QRegularExpression>
#include <QScrollBar>
#include <QToolButton>

using namespace zarv;
using namespace zarv::test;
using Json = nlohmann::ordered_json;

namespace {

// Adds helpers shared by the notifier and screen tests. They read the fake back-office's request
// log, so a test that counts requests clears the log first or takes earlier ones into account.
class CustomerListTest : public CustomersFixture {
protected:
    // Constructing the notifier is enough to start the first load, so nothing here asks for a
    // page. The check is an EXPECT because gtest's ASSERT macros need a function returning void;
    // if the load never finishes, the test is marked failed but still gets its notifier.
    std::shared_ptr<CustomerListNotifierV2> makeNotifier()
    {
        auto notifier = std::make_shared<CustomerListNotifierV2>();
        EXPECT_TRUE(settled(*notifier));
        return notifier;
    }
    // The request count keeps the wait from ending before the first load has begun. After that
    // load the count stays above zero, so a later call relies on isLoading alone: the action under
    // test must have raised it before returning, or this ends at once on the old state.
    bool settled(const CustomerListNotifierV2& notifier)
    {
        return waitFor([&] { return notifier.requestCount() > 0 && !notifier.state().isLoading; });
    }
    QList<qint64> offsetsAsked() const
    {
        QList<qint64> offsets;
        // A request without an offset is listed as -1, which keeps it apart from a real request
        // for offset 0.
        for (const Json& params : paramsSentTo(kPartnerList))
            offsets.append(params.value("offset", qint64(-1)));
        return offsets;
    }
    /// The insert dialog the tab's add button opens.
    CustomerInsertDialog* openAddDialog(CustomerListScreenV2& screen)
    {
        tap(screen.addButton());
        DialogRoute* route = kit.dialogs.topDialog();
        // Null means that no dialog opened or that the top one holds something else, so callers
        // assert on the result before using it.
        if (!route)
            return nullptr;
        DialogWindow::settle(route);
        return route->findChild<CustomerInsertDialog*>();
    }
    static QStringList names(const QList<Customer>& customers)
    {
        QStringList out;
        for (const Customer& c : customers)
            out.append(c.name);
        return out;
    }
};

// The name doubles as the id, so expected orders can be written as lists of names. Every sample
// has the same country, which makes a sort by country one big tie.
Customer sample(QString name, qint64 popularity, bool person = true, QString phone = {})
{
    return Customer{.id = name, .name = name, .phone = phone,
                    .additionalData = Json{{"isPerson", person}, {"popularity", popularity}, {"countryName", "Я"}}};
}

} // namespace

TEST_F(CustomerListTest, TheFirstPageThenPagingAndTheResetRule)
{
    auto notifier = makeNotifier();
    const CustomerListStateV2& s = notifier->state();
    ASSERT_EQ(paramsSentTo(kPartnerList).size(), 1);
    // Json is ordered_json, whose objects compare as sequences of pairs, so the order of the keys
    // counts here as well as their values. The exact match also proves that no "search" key goes
    // out while the search text is empty.
    EXPECT_EQ(paramsSentTo(kPartnerList).first(),
              Json::parse(R"({"company_id": 2, "limit": 10, "offset": 0, "active_only": true, "brc": "B01"})"));
    EXPECT_EQ(s.total, 25);
    EXPECT_EQ(s.filteredCustomers.size(), 10);
    EXPECT_TRUE(s.hasNextPage);
    EXPECT_EQ(s.sortColumn, "name");
    // Only the ten loaded rows are compared, because the terminal sorts the page it has and not
    // all 25 partners. QString::compare ignores the locale: "Ө" (U+04E8) comes after "Я" (U+042F),
    // unlike in the Mongolian alphabet.
    const QStringList shown = names(s.filteredCustomers);
    QStringList sortedNames = shown;
    std::sort(sortedNames.begin(), sortedNames.end(), [](const QString& a, const QString& b) { return QString::compare(a, b) < 0; });
    EXPECT_EQ(shown, sortedNames) << "sorted by name, code unit by code unit";

    // With 25 partners and a limit of 10 the last page starts at offset 20 and holds the remaining
    // 5.
    notifier->goToLastPage();
    ASSERT_TRUE(settled(*notifier));
    EXPECT_EQ(notifier->state().offset, 20);
    EXPECT_EQ(notifier->state().filteredCustomers.size(), 5);
    EXPECT_FALSE(notifier->state().hasNextPage);

    backend.clearRequests();
    // nextPage does not stop at hasNextPage being false: from offset 20 it asks for 30, and then
    // the notifier itself asks again from 0. The wait therefore needs both requests in the log,
    // since an idle notifier alone could be seen between the two.
    notifier->nextPage();
    ASSERT_TRUE(waitFor([&] { return offsetsAsked().size() == 2 && !notifier->state().isLoading; }));
    EXPECT_EQ(offsetsAsked(), (QList<qint64>{30, 0})) << "past the end: back to the first page";
    EXPECT_EQ(notifier->state().offset, 0);
    EXPECT_EQ(notifier->state().filteredCustomers.size(), 10);

    backend.clearRequests();
    // At offset 0 previousPage still sends a request, clamped to 0, whereas goToFirstPage in the
    // next step sends nothing from the same place.
    notifier->previousPage();
    ASSERT_TRUE(waitFor([&] { return offsetsAsked().size() == 1 && !notifier->state().isLoading; }));
    EXPECT_EQ(offsetsAsked(), (QList<qint64>{0})) << "the first page is asked again";

    backend.clearRequests();
    notifier->goToFirstPage(); // already there: nothing
    // Pages count from 1. Page 0 does not exist and page 1 is already shown, so neither sends
    // anything; page 2 gives the single request, at offset (2 - 1) * 10 = 10.
    notifier->goToPage(0);
    notifier->goToPage(1);
    notifier->goToPage(2);
    ASSERT_TRUE(settled(*notifier));
    EXPECT_EQ(offsetsAsked(), (QList<qint64>{10}));

    // Typing stores the text; the next page change sends it, from where the page is.
    notifier->updateSearchText(QStringLiteral("ХХК"));
    // The one request counted is still that for page 2, as the log was not cleared before the text
    // was stored.
    EXPECT_EQ(paramsSentTo(kPartnerList).size(), 1);
    // The search starts from the notifier's second page, so the offset of 0 checked below shows
    // that a new search goes back to the first page.
    notifier->triggerSearch(QStringLiteral("ХХК"));
    ASSERT_TRUE(settled(*notifier));
    EXPECT_EQ(paramsSentTo(kPartnerList).last().value("search", ""), "ХХК");
    EXPECT_EQ(paramsSentTo(kPartnerList).last().value("offset", -1), 0);
}

TEST_F(CustomerListTest, OfTwoQuickSearchesOnlyTheSecondShows)
{
    auto notifier = makeNotifier();
    // Declared before the subscription, so it is destroyed after it and the listener never writes
    // to a dead list. The first page was loaded before listening began, so the list holds only
    // what the searches caused.
    QList<QStringList> seen;
    Subscription watching = notifier->listen([&](const CustomerListStateV2& s) { seen.append(names(s.filteredCustomers)); });
    backend.holdReplies(QString::fromLatin1(kPartnerList));
    notifier->triggerSearch(QStringLiteral("Сарнай"));
    notifier->triggerSearch(QStringLiteral("Tezo000"));
    // Both replies must be held at once. If the first were answered before the second search was
    // sent, the two would not compete and the test would prove nothing.
    ASSERT_TRUE(waitFor([&] { return backend.heldReplies(QString::fromLatin1(kPartnerList)) == 2; }));
    EXPECT_TRUE(notifier->state().isLoading);
    backend.releaseHeld(QString::fromLatin1(kPartnerList));
    ASSERT_TRUE(settled(*notifier));
    // The final state alone would not catch an outdated reply that was shown briefly and then
    // replaced, which is why each state the listener saw is checked too.
    EXPECT_EQ(names(notifier->state().filteredCustomers), QStringList{"Tezo000"});
    for (const QStringList& shown : seen)
        EXPECT_NE(shown, QStringList{"Сарнай"}) << "the first search's reply never showed";
}

TEST_F(CustomerListTest, AFailureShowsTheBackendTextAndKeepsThePage)
{
    auto notifier = makeNotifier();
    // A copy by value, so the comparison after the failed request is against the old rows and not
    // against the live state.
    const QList<Customer> before = notifier->state().filteredCustomers;
    // The Mongolian message is the text "null", not a JSON null. The toast is expected to pass
    // over it and show the "error" field.
    backend.overrideReply("POST", QString::fromLatin1(kPartnerList),
                          fake::Reply::json(R"({"status_code":"error","error_message_mn":"null","error":"boom"})"), 1);
    notifier->nextPage();
    ASSERT_TRUE(settled(*notifier));
    EXPECT_EQ(toasts(), QStringList{"boom"});
    EXPECT_EQ(notifier->state().filteredCustomers, before);
    // The offset moves when the request is made and is not rolled back on failure: the rows are
    // still those of the first page while the offset already says 10.
    EXPECT_EQ(notifier->state().offset, 10) << "the paging value stays as stored";
    // Only one leading "Exception: " is removed, so a doubled prefix keeps its second half, and
    // text without the prefix passes through unchanged.
    EXPECT_EQ(CustomerListNotifierV2::toastText("Exception: Exception: x"), "Exception: x");
    EXPECT_EQ(CustomerListNotifierV2::toastText("boom"), "boom");
}

// Runs the static sort on five samples chosen to tie on popularity, type, phone and country, so
// that each case shows how equal rows are ordered as well as the column itself.
TEST(CustomerListSort, ColumnsDirectionsAndTies)
{
    const QList<Customer> page{sample("b", 1), sample("a", 5, false), sample("Z", 5), sample("c", 1, false, "2"),
                               sample("d", 0, true, "1")};
    struct Case {
        const char* column;
        bool ascending;
        QStringList order;
    };
    // Popularity ignores the direction: 5, 5, 1, 1, 0 from the top, ties by name, with "Z" before
    // "a" by code unit. Type and phone keep equal rows in input order, and descending swaps the
    // groups without reversing them: persons b, Z, d stay in that order after companies a, c.
    // Missing phones come before "1" and "2". Country, where all are equal, does not keep the
    // input order but gives the same order as popularity.
    const Case cases[] = {
        {"popularity", true, {"Z", "a", "b", "c", "d"}},
        {"popularity", false, {"Z", "a", "b", "c", "d"}},
        {"name", true, {"Z", "a", "b", "c", "d"}},
        {"name", false, {"d", "c", "b", "a", "Z"}},
        {"type", true, {"b", "Z", "d", "a", "c"}},
        {"type", false, {"a", "c", "b", "Z", "d"}},
        {"phone", true, {"b", "a", "Z", "d", "c"}},
        {"country", true, {"Z", "a", "b", "c", "d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + (c.ascending ? " ascending" : " descending"));
        QStringList got;
        for (const Customer& customer : CustomerListNotifierV2::sorted(page, c.column, c.ascending))
            got.append(customer.name);
        EXPECT_EQ(got, c.order);
    }
}

TEST_F(CustomerListTest, SortingFlipsTheSameColumnAndStartsAnotherAscending)
{
    auto notifier = makeNotifier();
    const qsizetype requests = paramsSentTo(kPartnerList).size();
    // A fresh notifier is already sorted by name ascending, so choosing "name" again is a flip to
    // descending. Choosing "phone" afterwards must not inherit that direction.
    notifier->setSortColumn("name");
    EXPECT_FALSE(notifier->state().isAscending);
    EXPECT_GT(QString::compare(notifier->state().filteredCustomers.first().name, notifier->state().filteredCustomers.last().name), 0);
    notifier->setSortColumn("phone");
    EXPECT_EQ(notifier->state().sortColumn, "phone");
    EXPECT_TRUE(notifier->state().isAscending);
    EXPECT_EQ(paramsSentTo(kPartnerList).size(), requests) << "sorting is the terminal's";
}

TEST(CustomerListState, EqualityComparesTheListElementByElement)
{
    const CustomerListStateV2 a{.filteredCustomers = {sample("a", 1), sample("b", 2)}};
    const CustomerListStateV2 b{.filteredCustomers = {sample("a", 1), sample("b", 2)}};
    // The same two customers in the other order must make a different state, since a sort changes
    // nothing but the order of the rows.
    const CustomerListStateV2 swapped{.filteredCustomers = {sample("b", 2), sample("a", 1)}};
    EXPECT_EQ(a, b);
    EXPECT_NE(a, swapped);
    EXPECT_TRUE(a.toString().startsWith("CustomerListStateV2(searchText: , sortColumn: name, isAscending: true, filteredCustomers: [Customer(id: a"));
}

TEST(CustomerDisplayText, MaskAndBirthDate)
{
    // The last four characters stay and each one before them becomes a star: ten characters give
    // six stars, five give one. Surrounding spaces are trimmed before counting, and a value of
    // four characters or fewer is shown as it is.
    EXPECT_EQ(maskRegisterNo("УБ99112233"), "******2233");
    EXPECT_EQ(maskRegisterNo("  УБ99112233 "), "******2233");
    EXPECT_EQ(maskRegisterNo("-"), "-");
    EXPECT_EQ(maskRegisterNo("1234"), "1234");
    EXPECT_EQ(maskRegisterNo("12345"), "*2345");
    EXPECT_EQ(formatDateOfBirth("1990-03-05"), "1990/03/05");
    // Text that is not a date is passed through as it came; only an empty value becomes "-".
    EXPECT_EQ(formatDateOfBirth("тодорхойгүй"), "тодорхойгүй");
    EXPECT_EQ(formatDateOfBirth(""), "-");
}

// ---- The screen ---------------------------------------------------------------------------

TEST_F(CustomerListTest, TheTabShowsPagesSearchesAndTheDetail)
{
    // Replies must be held before the screen is built, because building it starts the first load
    // and the loading view could otherwise be gone before it is checked.
    backend.holdReplies(QString::fromLatin1(kPartnerList));
    auto* screen = kit.place(new CustomerListScreenV2(scope), QSize(1400, 860));
    ASSERT_TRUE(waitFor([&] { return backend.heldReplies(QString::fromLatin1(kPartnerList)) == 1; }));
    EXPECT_TRUE(screen->loadingView()->isVisible()) << "only the progress indicator while the first page loads";
    EXPECT_FALSE(screen->refreshButton()->isVisible());
    EXPECT_FALSE(screen->footer()->isVisible());
    backend.releaseHeld(QString::fromLatin1(kPartnerList));
    ASSERT_TRUE(settled(screen->notifier()));
    kit.settleEvents();

    EXPECT_EQ(labelText(screen, "customer_list_title"), "Харилцагчийн жагсаалт");
    EXPECT_EQ(screen->pageLabelView()->text(), "Хуудас 1");
    EXPECT_TRUE(screen->headerInRow());
    EXPECT_TRUE(screen->tableArea()->isVisible());
    EXPECT_GE(screen->table()->width(), CustomerTableColumns::kMinWidth);
    EXPECT_EQ(screen->searchField()->hintText(), "Нэр / Код / Утас / Tezo ID");
    EXPECT_EQ(screen->rows().size(), 10);
    // The expected text comes from the footer's own settings, so this checks that the label
    // follows them, not that the range itself is right.
    EXPECT_EQ(screen->footer()->rangeView()->text(), PaginationFooter::rangeLabel(screen->footer()->settings()));
    EXPECT_EQ(screen->tableHeader()->cell(1)->text(), "Нэр ↑");
    saveScreenshot(kit.window, "customer_list_first_page");

    // The last page through the footer: rows numbered from 21.
    tap(screen->footer()->lastButton());
    ASSERT_TRUE(settled(screen->notifier()));
    kit.settleEvents();
    EXPECT_EQ(screen->pageLabelView()->text(), "Хуудас 3");
    ASSERT_EQ(screen->rows().size(), 5);
    // The first cell is a running number over the whole list, not within the page: offset 20 plus
    // the first row's 1.
    EXPECT_EQ(static_cast<CustomerTableRow*>(screen->rows().first())->cellTexts().first(), "21");

    // Typing sends nothing; Enter sends the first matching page.
    backend.clearRequests();
    typeText(screen->searchField()->lineEdit(), "Болд");
    EXPECT_TRUE(backend.requestsTo(QString::fromLatin1(kPartnerList)).isEmpty());
    EXPECT_TRUE(screen->clearButton()->isVisible());
    // The screen is on page 3 at this point, so the offset of 0 below shows that Enter resets the
    // paging along with sending the text.
    QTest::keyClick(screen->searchField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(settled(screen->notifier()));
    kit.settleEvents();
    ASSERT_EQ(paramsSentTo(kPartnerList).size(), 1);
    EXPECT_EQ(paramsSentTo(kPartnerList).first().value("search", ""), "Болд");
    EXPECT_EQ(paramsSentTo(kPartnerList).first().value("offset", -1), 0);
    ASSERT_EQ(screen->rows().size(), 1);
    const QStringList cells = static_cast<CustomerTableRow*>(screen->rows().first())->cellTexts();
    // The numbering restarts at 1 because the offset is back at 0. Cells are read by position, so
    // moving or adding a column in the table shifts the indexes here and in the two checks below.
    EXPECT_EQ(cells.mid(0, 5), (QStringList{"1", "Сүхээ Болд", "Хувь хүн", "Эрэгтэй", "88112244"}));
    EXPECT_EQ(cells[6], "1991/02/02");
    EXPECT_EQ(cells[10], "******0233");

    // The detail of that partner.
    tap(static_cast<CustomerTableRow*>(screen->rows().first())->viewButton());
    DialogRoute* route = kit.dialogs.topDialog();
    ASSERT_NE(route, nullptr);
    DialogWindow::settle(route);
    auto* detail = route->findChild<CustomerDetailContent*>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(labelText(detail, "detail_display_name"), "Сүхээ Болд");
    EXPECT_EQ(detail->kindTag(), "Хувь хүн");
    EXPECT_EQ(detail->valueOf("Регистр"), "******0233");
    EXPECT_EQ(detail->valueOf("Хүйс"), "Эрэгтэй");
    EXPECT_EQ(detail->valueOf("Төрсөн огноо"), "1991/02/02");
    EXPECT_EQ(detail->valueOf("OP number"), "OP-1001");
    // The address parts are joined with commas from the most detailed to the country, and equal
    // neighbours are not merged, hence the city name twice.
    EXPECT_EQ(detail->valueOf("Бүтэн хаяг"), "Энхтайваны өргөн чөлөө 12, Улаанбаатар, Улаанбаатар, Монгол");
    saveScreenshot(kit.window, "customer_detail_person");
    tap(detail->findChild<QToolButton*>("customer_detail_button_close"));
    drain();
    EXPECT_EQ(kit.dialogs.topDialog(), nullptr);

    // The clear button fetches the unfiltered first page.
    backend.clearRequests();
    tap(screen->clearButton());
    ASSERT_TRUE(settled(screen->notifier()));
    // Without a search text the key is left out of the request altogether, not sent as an empty
    // string.
    EXPECT_FALSE(paramsSentTo(kPartnerList).first().contains("search"));
    EXPECT_EQ(screen->rows().size(), 10);

    // No match: the empty state and no footer.
    screen->notifier().triggerSearch(QStringLiteral("байхгүй нэр"));
    ASSERT_TRUE(settled(screen->notifier()));
    kit.settleEvents();
    EXPECT_TRUE(screen->emptyView()->isVisible());
    EXPECT_EQ(labelText(screen, "customer_list_empty_title"), "Харилцагч олдсонгүй");
    EXPECT_FALSE(screen->footer()->isVisible());
}

TEST_F(CustomerListTest, ACompanyDetailShowsRanksAndANarrowWindowStacksTheHeader)
{
    auto* screen = kit.place(new CustomerListScreenV2(scope), QSize(1000, 700));
    ASSERT_TRUE(settled(screen->notifier()));
    kit.settleEvents();
    EXPECT_FALSE(screen->headerInRow());
    EXPECT_GT(screen->tableArea()->horizontalScrollBar()->maximum(), 0) << "the table scrolls sideways";

    screen->notifier().triggerSearch(QStringLiteral("Алтан Говь"));
    ASSERT_TRUE(settled(screen->notifier()));
    // An ASSERT, because first() on an empty list further down would be undefined behaviour.
    ASSERT_EQ(screen->notifier().state().filteredCustomers.size(), 1);
    screen->showCustomerDetail(screen->notifier().state().filteredCustomers.first());
    DialogRoute* route = kit.dialogs.topDialog();
    ASSERT_NE(route, nullptr);
    DialogWindow::settle(route);
    auto* detail = route->findChild<CustomerDetailContent*>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->kindTag(), "Байгууллага");
    // A company register has seven digits, so the same masking leaves three stars and the last
    // four.
    EXPECT_EQ(detail->valueOf("Регистр"), "***1224");
    EXPECT_EQ(detail->valueOf("Харилцагч"), "Харилцагч");
    EXPECT_EQ(detail->valueOf("Нийлүүлэгч"), "Нийлүүлэгч");
    EXPECT_EQ(detail->valueOf("Бүтэн хаяг"), "Даланзадгад, Өмнөговь, Монгол");
    EXPECT_LE(route->frame()->width(), 720);
    saveScreenshot(kit.window, "customer_detail_company");
}

TEST_F(CustomerListTest, TheTableIsWholeAt1200AndItsViewButtonsAreInSightWhenNarrower)
{
    // Every word of a label fits its width and its lines its height: nothing is cut.
    const auto whole = [](const QLabel* label) {
        // Word wrap does not break inside a word, so one word that is too wide would be cut at the
        // side even when the height is enough. Both widths and height have to be checked.
        for (const QString& word : label->text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            if (label->fontMetrics().horizontalAdvance(word) > label->width())
                return false;
        return label->heightForWidth(label->width()) <= label->height();
    };
    struct Case {
        QSize window;
        bool scrolls;
    };
    // 1200 is the narrowest of these widths at which the table must fit without scrolling; 1024
    // covers the scrolling case.
    for (const Case& c : {Case{QSize(1280, 800), false}, Case{QSize(1200, 800), false}, Case{QSize(1024, 768), true}}) {
        SCOPED_TRACE(c.window.width());
        auto* screen = kit.place(new CustomerListScreenV2(scope), c.window);
        ASSERT_TRUE(settled(screen->notifier()));
        kit.settleEvents();
        for (int i = 0; i < CustomerTableColumns::all().size(); ++i) {
            SCOPED_TRACE(screen->tableHeader()->cell(i)->text().toStdString());
            EXPECT_TRUE(whole(screen->tableHeader()->cell(i)));
        }
        ASSERT_FALSE(screen->rows().isEmpty());
        // Every pill ("Байгууллага", "Хувь хүн", a gender) is whole inside its cell.
        QStringList pills;
        for (QWidget* each : screen->rows())
            for (const QLabel* pill : each->findChildren<QLabel*>(QStringLiteral("pill"))) {
                pills << pill->text();
                const QWidget* cell = pill->parentWidget();
                EXPECT_LE(pill->fontMetrics().horizontalAdvance(pill->text()) + 20, pill->width()) << pill->text().toStdString();
                // The pill's position is relative to its parent, the cell, so it can be compared
                // directly with the cell's own rectangle, which starts at 0, 0.
                EXPECT_TRUE(cell->rect().contains(QRect(pill->pos(), pill->size())))
                    << pill->text().toStdString() << " " << pill->width() << " in a cell " << cell->width() << " wide";
            }
        // Guards the loop above: if no label were named "pill", it would check nothing and still
        // pass.
        EXPECT_TRUE(pills.contains(QStringLiteral("Байгууллага")));
        // The location cells (two lines at most) are whole, or end in "…"; a name of one word
        // ("Улаанбаатар") is never broken inside itself.
        for (QWidget* each : screen->rows())
            for (const QLabel* cell : each->findChildren<QLabel*>())
                if (cell->wordWrap() && !cell->text().endsWith(QStringLiteral("…"))) {
                    EXPECT_TRUE(whole(cell)) << cell->text().toStdString() << " in " << cell->width();
                    // The words come from the tooltip and not from the displayed text, and each
                    // must fit on a line by itself. A cell with an empty tooltip yields no words
                    // and passes this part.
                    for (const QString& word : cell->toolTip().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
                        EXPECT_LE(cell->fontMetrics().horizontalAdvance(word), cell->width()) << word.toStdString() << " broken in " << cell->width();
                }
        QScrollBar* sideways = screen->tableArea()->horizontalScrollBar();
        EXPECT_EQ(sideways->isVisible(), c.scrolls) << "a sideways scroll is never hidden";
        auto* row = static_cast<CustomerTableRow*>(screen->rows().first());
        // Taken before the scroll bar is moved, in viewport coordinates, so it tells whether the
        // button is visible without scrolling. The second rectangle is taken at the far right;
        // when nothing scrolls the maximum is 0 and the two are the same.
        const QRect button(row->viewButton()->mapTo(screen->tableArea()->viewport(), QPoint()), row->viewButton()->size());
        sideways->setValue(sideways->maximum());
        kit.settleEvents();
        const QRect scrolled(row->viewButton()->mapTo(screen->tableArea()->viewport(), QPoint()), row->viewButton()->size());
        EXPECT_TRUE(screen->tableArea()->viewport()->rect().contains(c.scrolls ? scrolled : button));
        sideways->setValue(0);
        saveScreenshot(kit.window, QStringLiteral("customer_list_%1").arg(c.window.width()));

        tap(row->viewButton());
        DialogRoute* route = kit.dialogs.topDialog();
        ASSERT_NE(route, nullptr);
        DialogWindow::settle(route);
        auto* detail = route->findChild<CustomerDetailContent*>();
        ASSERT_NE(detail, nullptr);
        QStringList labels;
        for (QLabel* label : detail->findChildren<QLabel*>())
            if (label->text().startsWith(QStringLiteral("Дэлгэрэнгүй хаяг"))) {
                labels.append(label->text());
                EXPECT_TRUE(whole(label)) << label->text().toStdString();
            }
        EXPECT_EQ(labels, (QStringList{QStringLiteral("Дэлгэрэнгүй хаяг 1"), QStringLiteral("Дэлгэрэнгүй хаяг 2")}));
        saveScreenshot(kit.window, QStringLiteral("customer_detail_%1").arg(c.window.width()));
        // The dialog goes first and then the screen it was opened from, each followed by a drain,
        // so the next window size starts with neither a leftover route on top nor an old screen in
        // the window.
        delete route;
        drain();
        delete screen;
        drain();
    }
}

TEST_F(CustomerListTest, SavingANewCustomerRefreshesToTheFirstPage)
{
    auto* screen = kit.place(new CustomerListScreenV2(scope), QSize(1400, 860));
    ASSERT_TRUE(settled(screen->notifier()));
    // Leaves the first page on purpose; otherwise the offset of 0 after saving would hold even if
    // nothing had been refreshed.
    screen->notifier().goToPage(2);
    ASSERT_TRUE(settled(screen->notifier()));
    CustomerInsertDialog* dialog = openAddDialog(*screen);
    ASSERT_NE(dialog, nullptr);
    dialog->selectType(false);
    drain();
    dialog->text(CustomerInsertDialog::Text::name).setText(QStringLiteral("Шинэ Өргөө ХХК"));
    dialog->text(CustomerInsertDialog::Text::phone1).setText(QStringLiteral("77001122"));
    dialog->text(CustomerInsertDialog::Text::registerNo).setText(QStringLiteral("7654321"));
    backend.clearRequests();
    runTask(dialog->handleSave());
    // Saving starts the reload of the list. The total of 26 can only come from a new reply, as the
    // terminal had 25 from the earlier loads.
    ASSERT_TRUE(settled(screen->notifier()));
    EXPECT_EQ(screen->notifier().state().offset, 0);
    EXPECT_EQ(screen->notifier().state().total, 26);
    EXPECT_EQ(paramsSentTo(kUpsert).size(), 1);
    EXPECT_TRUE(toasts().contains("Харилцагч амжилттай бүртгэгдлээ"));
    drain();
    EXPECT_EQ(kit.dialogs.topDialog(), nullptr);
}

TEST_F(CustomerListTest, TheTabsAddDialogTakesAForeignersBirthDateOnTheWheels)
{
    auto* screen = kit.place(new CustomerListScreenV2(scope), QSize(1280, 800));
    ASSERT_TRUE(settled(screen->notifier()));
    CustomerInsertDialog* dialog = openAddDialog(*screen);
    ASSERT_NE(dialog, nullptr);
    // The birth date tile opens only for a foreigner here, so the switch has to come before the
    // tile is looked up and tapped.
    dialog->toggleForeigner();
    drain();
    ASSERT_TRUE(dialog->birthDateEnabled());
    auto* tile = dialog->findChild<QPushButton*>("customer_insert_button_birthday");
    ASSERT_NE(tile, nullptr);
    ASSERT_TRUE(tile->isEnabled());
    tap(tile);
    // The add dialog is already a top dialog, so waiting for any route would end at once. The
    // frame's type tells when the picker has come on top of it.
    ASSERT_TRUE(waitFor([&] { return kit.dialogs.topDialog() && qobject_cast<WheelDatePickerDialog*>(kit.dialogs.topDialog()->frame()); }));
    auto* wheels = qobject_cast<WheelDatePickerDialog*>(kit.dialogs.topDialog()->frame());
    DialogWindow::settle(kit.dialogs.topDialog());
    EXPECT_EQ(wheels->yearWheel()->labels().first(), "1900");
    EXPECT_EQ(wheels->yearWheel()->labels().last(), QString::number(QDate::currentDate().year()));
    saveScreenshot(kit.window, "customer_insert_foreigner_birth_date");
    // Wheels are set by index, not by value: the years start at 1900, so 1985 is index 85, while
    // months and days start at 1, so index 6 is July and index 13 is the 14th.
    wheels->yearWheel()->setCurrentIndex(1985 - 1900);
    wheels->monthWheel()->setCurrentIndex(6);
    wheels->dayWheel()->setCurrentIndex(13);
    tap(wheels->chooseButton());
    ASSERT_TRUE(waitFor([&] { return dialog->birthDate().has_value(); }));
    drain();
    // The tile is looked up again by name, so the check does not depend on the earlier pointer. It
    // shows the date with slashes, while the request below carries it with dashes.
    EXPECT_EQ(dialog->findChild<QPushButton*>("customer_insert_button_birthday")->text(), "1985/07/14");

    dialog->text(CustomerInsertDialog::Text::name).setText(QStringLiteral("John"));
    dialog->text(CustomerInsertDialog::Text::lastName).setText(QStringLiteral("Smith"));
    dialog->text(CustomerInsertDialog::Text::phone1).setText(QStringLiteral("99001122"));
    dialog->text(CustomerInsertDialog::Text::registerNo).setText(QStringLiteral("P1234567"));
    backend.clearRequests();
    runTask(dialog->handleSave());
    // If the form refuses to save, no request is sent; printing the toasts puts the reason into
    // the failure message.
    ASSERT_EQ(paramsSentTo(kUpsert).size(), 1) << toasts().join(" | ").toStdString();
    EXPECT_EQ(paramsSentTo(kUpsert).first().value("date_of_birth", ""), "1985-07-14");
    EXPECT_TRUE(toasts().contains("Харилцагч амжилттай бүртгэгдлээ"));
}

TEST_F(CustomerListTest, TheRegistrationLetsTheAppointmentCodeFindTheDefaultPaymentCustomerOnTheErp)
{
    // The fixture has already registered a directory, so it is removed first to see the lookup
    // without one: it gives no id instead of failing.
    getIt.unregister<ErpPartnerDirectory>();
    EXPECT_EQ(runTask(resolveDefaultPaymentCustomerId()), std::nullopt) << "no partner list before the registration";

    registerCustomers(scope);
    // A failed ASSERT returns from the test early; the guard removes the registration on that path
    // too, so it cannot leak into the next test.
    const auto unregister = qScopeGuard([] { getIt.unregister<ErpPartnerDirectory>(); });
    backend.clearRequests();

    EXPECT_EQ(runTask(resolveDefaultPaymentCustomerId()), std::optional<qint64>(8802));
    const QList<Json> sent = paramsSentTo(kPartnerList);
    ASSERT_EQ(sent.size(), 1);
    // The null default makes a missing key show up as an ordinary mismatch. The lookup must ask
    // for the cashier's company and for companies only, in a single request.
    EXPECT_EQ(sent.first().value("company_id", Json()), Json(fake::seed::companyId));
    EXPECT_EQ(sent.first().value("is_company", Json()), Json(true));
}
