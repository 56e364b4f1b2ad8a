// The reports screen, the sales report and the payment-type report on real widgets offscreen
// against the fake back-office on loopback and a store in a temporary folder: what each kind
// of POS asks, how a reply is shown, failed and stale replies, the expandable and sortable
// rows; and the report rows read from replies.
#include "features/shift/shift_feature.h"

#include "features/home/home_feature.h"

#include "backend/domain/pos_service.h"
#include "backend/network/api_fixture.h"
#include "foundation/notifiers/provider_scope.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/layout/split_screen_wrapper.h"
#include "kit/navigation/screen_registry.h"

#include "support/kit_driver.h"
#include "support/run_task.h"
#include "support/screenshot.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>

namespace zarv::test {
namespace {

using Json = nlohmann::ordered_json;
using PaymentTypeReportRows::SortKey;

// The tests tell which back-office report a screen asked for by looking up the recorded requests
// under these paths. The same strings key the overridden replies, so each must equal the path the
// screen posts to, slashes included.
const QString kSalePath = QStringLiteral("/m25_new/inventory_pos_sale_report/");
const QString kErpSalesPath = QStringLiteral("/m25_new/payments_by_sales/");
const QString kPaymentTypePath = QStringLiteral("/m25_new/v2/pos_report_by_payment_type/");
const QString kErpPaymentsPath = QStringLiteral("/m25_new/payments_by_type_and_date/");

// Collects the texts in the order findChildren walks the widget tree, parent before child and
// siblings in child order. The tests that slice table cells by position rely on this order running
// row by row. Without a name, labels of every object name match.
QStringList labelsOf(const QWidget* root, const QString& name = QString())
{
    QStringList texts;
    // isVisibleTo(window) drops labels hidden by themselves or by a parent below the window, and
    // does not require the window itself to be on screen. Without it, collapsed details and hidden
    // cards would turn up in the compared lists.
    for (const QLabel* label : root->findChildren<QLabel*>(name))
        if (label->isVisibleTo(root->window()))
            texts << label->text();
    return texts;
}

/// The shown one-line labels under `root` whose text is wider than the label: cut off.
QStringList clippedLabels(const QWidget* root)
{
    QStringList clipped;
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        const QString text = label->text();
        // The check measures the text as one plain line, so it passes over labels for which that
        // width means nothing: wrapped text, text with line breaks and rich text, whose markup
        // would be counted as letters.
        if (!label->isVisibleTo(root->window()) || label->wordWrap() || text.isEmpty() || text.contains(QLatin1Char('\n')) ||
            Qt::mightBeRichText(text))
            continue;
        // The width the text needs in the label's own font, in pixels. A text of 120 pixels in a
        // label 100 wide is reported as "text (120 > 100)"; one that fits exactly is not reported.
        const int needed = label->fontMetrics().horizontalAdvance(text);
        if (needed > label->width())
            clipped << QStringLiteral("%1 (%2 > %3)").arg(text).arg(needed).arg(label->width());
    }
    return clipped;
}

/// What is not whole of the summary cards under `root`: a card reaching out of the pane it is
/// shown in (the viewport of the scroll area around it), a one-line text cut off, a wrapped
/// title with a word wider than its card or lines lower than its label.
QStringList cutCards(const QWidget* root)
{
    QStringList faults;
    // QLabel is itself a QFrame, so this search also returns plain labels. The object names
    // checked next are what narrows it down to summary cards.
    for (const QFrame* card : root->findChildren<QFrame*>()) {
        if ((card->objectName() != QLatin1String("reportCard") && card->objectName() != QLatin1String("reportSummaryCard"))
            || !card->isVisibleTo(root->window()))
            continue;
        // The title only names the card in the fault texts. A card without one is still checked
        // and appears with an empty name.
        const QLabel* titleLabel = card->findChild<QLabel*>(QStringLiteral("reportCardTitle"));
        const QString title = titleLabel ? titleLabel->text() : QString();
        // The window is the fallback pane for a card that sits in no scroll area. The walk up the
        // parents stops at the nearest area, so in nested areas the innermost viewport counts.
        const QWidget* pane = root->window();
        for (const QWidget* w = card->parentWidget(); w; w = w->parentWidget())
            if (const auto* area = qobject_cast<const QAbstractScrollArea*>(w)) {
                pane = area->viewport();
                break;
            }
        // mapTo needs an ancestor of the card as its target, which holds for both choices of pane.
        // The viewport's coordinates already include the scroll offset, so a card scrolled partly
        // out of sight counts as a fault too.
        const QRect inPane(card->mapTo(pane, QPoint(0, 0)), card->size());
        // The whole rectangle must lie inside the pane. For example, a card at x 900 that is 320
        // wide ends at 1220 and is reported in a pane 1200 wide.
        if (!pane->rect().contains(inPane))
            faults << QStringLiteral("\"%1\" reaches out of its pane: %2,%3 %4x%5 in %6x%7")
                          .arg(title)
                          .arg(inPane.x())
                          .arg(inPane.y())
                          .arg(inPane.width())
                          .arg(inPane.height())
                          .arg(pane->width())
                          .arg(pane->height());
        for (const QString& clipped : clippedLabels(card))
            faults << QStringLiteral("\"%1\" cuts ").arg(title) + clipped;
        // clippedLabels passes over wrapped labels, so they get two checks of their own here: the
        // width of each word and the height of the wrapped lines.
        for (const QLabel* label : card->findChildren<QLabel*>()) {
            if (!label->wordWrap() || label->text().isEmpty())
                continue;
            // Wrapping between words cannot help a single word that is wider than the label, so
            // each word is measured alone. Skipping empty parts keeps double spaces from producing
            // empty words.
            for (const QString& word : label->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
                if (label->fontMetrics().horizontalAdvance(word) > label->width())
                    faults << QStringLiteral("\"%1\" cuts the word %2").arg(title, word);
            // heightForWidth gives the height the wrapped text needs at the label's present width.
            // A title that needs two lines of 20 pixels in a label 20 high is reported as 40
            // needed against 20, with the label's height written first.
            if (label->height() < label->heightForWidth(label->width()))
                faults << QStringLiteral("\"%1\" cuts its lines: %2 < %3").arg(title).arg(label->height()).arg(label->heightForWidth(label->width()));
        }
    }
    return faults;
}

/// The cards and tables under `root` that run up against the thumb of the vertical scroll bar
/// beside them (less than 4 pixels of air between their right edge and the thumb).
QStringList againstTheScrollBar(const QWidget* root)
{
    // The object names of the widgets that can stand beside a scroll bar. A widget under another
    // name is not measured, so a renamed card or table would drop out of the check without a
    // failure.
    static const QStringList kNames{QStringLiteral("reportCard"), QStringLiteral("reportSummaryCard"),
                                    QStringLiteral("reportTable"), QStringLiteral("reportTableScroll")};
    QStringList faults;
    for (const QWidget* shown : root->findChildren<QWidget*>()) {
        if (!kNames.contains(shown->objectName()) || !shown->isVisibleTo(root->window()))
            continue;
        // The search starts at the parent, so a table that scrolls by itself is measured against
        // the area around it and not against its own bar. The viewport test makes sure the widget
        // is scrolled content of that area.
        const QAbstractScrollArea* area = nullptr;
        for (const QWidget* w = shown->parentWidget(); w && !area; w = w->parentWidget())
            if (const auto* around = qobject_cast<const QAbstractScrollArea*>(w); around && around->viewport()->isAncestorOf(shown))
                area = around;
        if (!area || !area->verticalScrollBar()->isVisible())
            continue;
        const QScrollBar* bar = area->verticalScrollBar();
        // QScrollBar::initStyleOption is protected, so the option is filled by hand from the bar's
        // public getters. Range, page step and slider position decide where the style places the
        // thumb; leaving one out would measure a thumb that is not the one drawn.
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.pageStep = bar->pageStep();
        option.singleStep = bar->singleStep();
        const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
        // Both edges are mapped into the scroll area so that they can be subtracted. The thumb
        // rectangle comes back in the bar's own coordinates, and the widget's edge is taken one
        // pixel past its last column. An edge at 1180 with the thumb at 1182 leaves 2 pixels and
        // is reported.
        const int thumbLeft = bar->mapTo(area, thumb.topLeft()).x();
        const int right = shown->mapTo(area, QPoint(shown->width(), 0)).x();
        if (thumbLeft - right < 4)
            faults << QStringLiteral("%1 ends at %2, the scroll bar's thumb starts at %3").arg(shown->objectName()).arg(right).arg(thumbLeft);
    }
    // Cards stacked in one column end at the same x and give the same text, so repeated lines are
    // folded into one.
    faults.removeDuplicates();
    return faults;
}

// Takes the arguments out of the "params" object of an ERP request body. A body that is not JSON
// throws, while a missing "params" yields null, which then fails the comparison. ordered_json
// keeps its keys in order, so comparing with a literal also compares the order of the keys.
Json paramsOf(const fake::RecordedRequest& request)
{
    return Json::parse(request.body.toStdString())["params"];
}

// Fixture for the widget tests. It puts the API and POS services into getIt before a test opens a
// screen, and takes them out again only after the screen is deleted. A test normally stores the
// POS information first, since that decides which report a screen asks for, then opens the screen
// and waits for its replies.
class ReportsTest : public ApiFixture {
protected:
    ReportsTest()
    {
        sharedApi = std::make_shared<ApiService>(sharedHttp, sharedService());
        getIt.registerSingleton<ApiService>(sharedApi);
        getIt.registerSingleton<PosService>(std::make_shared<PosService>(sharedApi, sharedService()));
        // Drops whatever was requested during set-up, so the request counts in the tests start at
        // zero.
        backend.clearRequests();
    }
    ~ReportsTest() override
    {
        // The order matters: the screen goes first, then the events still pending are handled, and
        // only then do the services leave getIt. Unregistering earlier would leave a live screen
        // or a queued reply without them. Deleting null is harmless when a test opened nothing.
        delete owned;
        kit.settleEvents();
        getIt.unregister<PosService>();
        getIt.unregister<ApiService>();
    }
    // Stores the POS information the screens read: `erp` says whether the POS is linked to the
    // ERP, `activity` what kind it is. The pk "17" and company 4 come back in the expected
    // requests. The ASSERT leaves only this helper on failure; the calling test carries on.
    void storeInfo(bool erp, const char* activity = "SHOP")
    {
        InfoModel info;
        info.pk = QStringLiteral("17");
        info.companyId = 4;
        info.isOdooEnabled = erp;
        info.posActivity = QString::fromLatin1(activity);
        ASSERT_TRUE(getIt.get<PosService>().setPosInfo(info).ok());
    }
    // Places the screen in the test window and hands it back with its own type, so the test can
    // call its counters. `owned` remembers one widget, so a second call in the same test would
    // leave the first one out of the clean-up in the destructor.
    template<typename Screen>
    Screen* open(Screen* screen, QSize size = QSize(1240, 700))
    {
        owned = kit.place(screen, size);
        return screen;
    }
    // Runs the event loop until the condition holds, which is what lets the replies from loopback
    // arrive. It gives up after 10 seconds and returns false, so it belongs inside an ASSERT_TRUE.
    bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 10000); }
    // Returns the first shown button with exactly this text, or null when there is none. Callers
    // assert the result before they tap it.
    QAbstractButton* buttonByText(QWidget* root, const QString& text) const
    {
        for (QAbstractButton* button : root->findChildren<QAbstractButton*>())
            if (button->text() == text && button->isVisibleTo(root->window()))
                return button;
        return nullptr;
    }

    KitWindow kit;
    std::shared_ptr<ApiService> sharedApi;
    ProviderScope scope;
    // The top widget of the test, deleted by the destructor. A test that deletes it earlier must
    // set this back to null, or it would be deleted twice.
    QWidget* owned = nullptr;
};

// ---- Sales report ---------------------------------------------------------------------------

TEST_F(ReportsTest, SalesReportOfAnOrdinaryPosCoversTheLastFiveDaysAndComputesLineTotals)
{
    storeInfo(false);
    auto* screen = open(new ReportDesktopDetailScreen(QStringLiteral("Борлуулалтын тайлан")));
    // Opening the screen starts the first fetch by itself; the test makes no choice of dates
    // before this.
    ASSERT_TRUE(waitFor([&] { return screen->appliedReplies() == 1; }));
    kit.settleEvents();

    ASSERT_EQ(backend.requestsTo(kSalePath).size(), 1);
    const Json hdr = fake::hdrOf(backend.requestsTo(kSalePath).first());
    // The range runs from the 2nd to the 7th: the start is the end day less five, which makes six
    // calendar days. The terminal id is the stored pk, sent as a string.
    EXPECT_EQ(hdr, (Json{{"start_date", "2025-03-02"}, {"end_date", "2025-03-07"}, {"pos_terminal_id", "17"}}));

    const QStringList cards = labelsOf(screen, QStringLiteral("reportCardValue"));
    // Sales 149,906, 98 sales, returns 5,000, no expense, net 144,906.
    EXPECT_EQ(cards, QStringList({QStringLiteral("149,906₮"), QStringLiteral("98"), QStringLiteral("5,000₮"), QStringLiteral("0₮"),
                                  QStringLiteral("144,906₮")}));
    const QStringList cells = labelsOf(screen, QStringLiteral("reportCell"));
    // "Талх": 40 × 2,500 = 100,000 before its 2,000 discount; "Нийт дүн" is 98,000, not "total_price".
    const qsizetype bread = cells.indexOf(QStringLiteral("Талх"));
    // indexOf gives -1 when the product is missing, and the slice below would then compare
    // unrelated cells. The guard stops with a clearer failure.
    ASSERT_GE(bread, 0);
    // The slice starts one cell before the name, at the row number. The three amounts after the
    // price add up to 99,999.99, which is the undiscounted 100,000 but for rounding. The last two
    // cells are the discount of 2,000 and the remaining 98,000.
    EXPECT_EQ(cells.mid(bread - 1, 9), QStringList({QStringLiteral("1"), QStringLiteral("Талх"), QStringLiteral("40"),
                                                    QStringLiteral("2,500₮"), QStringLiteral("89,285.71₮"), QStringLiteral("8,928.57₮"),
                                                    QStringLiteral("1,785.71₮"), QStringLiteral("2,000₮"), QStringLiteral("98,000₮")}));
    EXPECT_TRUE(labelsOf(screen).contains(QStringLiteral("Буцаалт")));
    EXPECT_FALSE(saveScreenshot(kit.window, QStringLiteral("reports_sales_report")).isEmpty());
}

TEST_F(ReportsTest, SalesReportOfAnErpPosAsksTheErpAndHidesTheReturns)
{
    storeInfo(true);
    auto* screen = open(new ReportDesktopDetailScreen());
    ASSERT_TRUE(waitFor([&] { return screen->appliedReplies() == 1; }));
    kit.settleEvents();

    EXPECT_TRUE(backend.requestsTo(kSalePath).isEmpty());
    ASSERT_EQ(backend.requestsTo(kErpSalesPath).size(), 1);
    // The company id goes out as a number here, while the ordinary report sends its terminal id as
    // a string. The dates cover the same default range as for an ordinary POS.
    EXPECT_EQ(paramsOf(backend.requestsTo(kErpSalesPath).first()),
              (Json{{"company_id", 4}, {"date_from", "2025-03-02"}, {"date_to", "2025-03-07"}, {"brc", "B01"},
                    {"exclude_downpayment_lines", true}}));
    // An ERP report has four cards where an ordinary one has five. The third is a quantity and not
    // money, so it carries no currency sign.
    EXPECT_EQ(labelsOf(screen, QStringLiteral("reportCardValue")),
              QStringList({QStringLiteral("515,000₮"), QStringLiteral("459,821.43₮"), QStringLiteral("178.0"), QStringLiteral("2")}));
    const QStringList cells = labelsOf(screen, QStringLiteral("reportCell"));
    EXPECT_TRUE(cells.contains(QStringLiteral("M001")));
    EXPECT_TRUE(cells.contains(QStringLiteral("–"))) << "a product without a code";
    EXPECT_TRUE(cells.contains(QStringLiteral("140.0")));
    EXPECT_FALSE(labelsOf(screen).contains(QStringLiteral("Буцаалт")));

    // A reply marked failed: its text, and the report shown stays.
    backend.overrideReply("POST", kErpSalesPath, fake::okReply(Json{{"success", false}, {"message", "ERP унтарсан"}}), 1);
    screen->changeDates({DateTime::local(2025, 3, 4, 9, 0)});
    // finishedFetches counts replies that were refused as well, while appliedReplies counts those
    // that were shown. Waiting for a second applied reply here would run into the time limit,
    // because the failed one is never applied.
    ASSERT_TRUE(waitFor([&] { return screen->finishedFetches() == 2; }));
    EXPECT_TRUE(kit.toastMessages().contains(QStringLiteral("ERP унтарсан")));
    EXPECT_EQ(screen->appliedReplies(), 1);
    EXPECT_TRUE(SalesReportRows::isErpReport(screen->reportData()));
}

TEST_F(ReportsTest, SalesReportDatesFailuresAndStaleReplies)
{
    // No POS information: no terminal id.
    auto* screen = open(new ReportDesktopDetailScreen());
    ASSERT_TRUE(waitFor([&] { return screen->appliedReplies() == 1; }));
    EXPECT_FALSE(fake::hdrOf(backend.requestsTo(kSalePath).first()).contains("pos_terminal_id"));

    // An empty choice is ignored; the first tap of a range asks for that one day.
    backend.clearRequests();
    // The first two choices have no usable first date and start no fetch, so they count neither as
    // requests nor as finished fetches. Only the third one reaches the back-office, and its time
    // of 15:30 is dropped: the same day is sent as start and end.
    screen->changeDates({});
    screen->changeDates({std::nullopt, DateTime::local(2025, 3, 5)});
    screen->changeDates({DateTime::local(2025, 3, 4, 15, 30)});
    ASSERT_TRUE(waitFor([&] { return screen->appliedReplies() == 2; }));
    ASSERT_EQ(backend.requestsTo(kSalePath).size(), 1);
    EXPECT_EQ(fake::hdrOf(backend.requestsTo(kSalePath).first()),
              (Json{{"start_date", "2025-03-04"}, {"end_date", "2025-03-04"}}));

    // The back-office fails: the toast, and the report stays.
    backend.overrideReply("POST", kSalePath, fake::errorReply(QStringLiteral("boom"), 500), 1);
    screen->changeDates({DateTime::local(2025, 3, 1), DateTime::local(2025, 3, 3)});
    // The third fetch is the failed one, after the fetch on opening and the one for the 4th. Had
    // the ignored choices been counted, this number would be off.
    ASSERT_TRUE(waitFor([&] { return screen->finishedFetches() == 3; }));
    EXPECT_TRUE(kit.toastMessages().contains(QStringLiteral("Борлуулалтын тайлан татахад алдаа гарлаа")));
    // The report carries the start day it was asked for, so this value tells which reply is on
    // screen: still the one for the 4th.
    EXPECT_EQ(screen->reportData()["start_date"], "2025-03-04");

    // Two choices in a row, the reply to the first one coming last: only the reply to the
    // newer choice is applied.
    fake::Reply late = fake::okReply(Json{{"start_date", "2025-02-01"}});
    // The slow reply is set for one request, so the next request gets the ordinary reply at once
    // and overtakes it.
    late.delay = std::chrono::milliseconds(400);
    backend.overrideReply("POST", kSalePath, late, 1);
    screen->changeDates({DateTime::local(2025, 2, 1), DateTime::local(2025, 2, 10)});
    // The second choice must wait until the first request has reached the back-office. Otherwise
    // the newer request could take the slow reply and the order under test would not arise. The
    // three requests since the clearing are the one for the 4th, the failed one and this one.
    ASSERT_TRUE(waitFor([&] { return backend.requestsTo(kSalePath).size() == 3; }));
    screen->changeDates({DateTime::local(2025, 2, 20), DateTime::local(2025, 2, 28)});
    // The fifth finished fetch means that the slow reply has come in as well: opening, the 4th,
    // the failure, and the two choices here. Checking earlier would pass before the stale reply
    // had a chance to do harm.
    ASSERT_TRUE(waitFor([&] { return screen->finishedFetches() == 5; }));
    // Of the five fetches three are applied: the one on opening, the one for the 4th and the
    // newest. The failed and the overtaken one are not.
    EXPECT_EQ(screen->appliedReplies(), 3);
    EXPECT_EQ(screen->reportData()["start_date"], "2025-02-20");
}

TEST_F(ReportsTest, SalesReportOfAnAppointmentPos)
{
    // Not linked to the ERP: the POS sale report, whose reply has no products.
    storeInfo(false, "APPOINTMENT");
    auto* screen = open(new ReportDesktopDetailScreen());
    ASSERT_TRUE(waitFor([&] { return screen->appliedReplies() == 1; }));
    kit.settleEvents();
    EXPECT_EQ(backend.requestsTo(kSalePath).size(), 1);
    // Amounts and counts missing from the reply are shown as zero, so the four cards stay in place
    // while the table gives way to its empty text.
    EXPECT_EQ(labelsOf(screen, QStringLiteral("reportCardValue")),
              QStringList({QStringLiteral("0₮"), QStringLiteral("0₮"), QStringLiteral("0"), QStringLiteral("0")}));
    EXPECT_EQ(labelsOf(screen, QStringLiteral("reportEmpty")), QStringList({QStringLiteral("Борлуулалтын мэдээлэл хоосон байна")}));

    // "success" false: its "error", else the fallback text.
    backend.overrideReply("POST", kSalePath, fake::okReply(Json{{"success", false}, {"error", "Хугацаа хэтэрсэн"}}), 1);
    screen->changeDates({DateTime::local(2025, 3, 1)});
    // Each failed reply is awaited before the next choice. If both choices were made at once, the
    // first reply would be stale and its error text might not be shown.
    ASSERT_TRUE(waitFor([&] { return screen->finishedFetches() == 2; }));
    backend.overrideReply("POST", kSalePath, fake::okReply(Json{{"success", false}}), 1);
    screen->changeDates({DateTime::local(2025, 3, 2)});
    ASSERT_TRUE(waitFor([&] { return screen->finishedFetches() == 3; }));
    EXPECT_TRUE(kit.toastMessages().contains(QStringLiteral("Хугацаа хэтэрсэн")));
    EXPECT_TRUE(kit.toastMessages().contains(QStringLiteral("Борлуулалтын тайлан амжилтгүй")));
    // Neither failed reply was applied, so the count stays at the one from opening.
    EXPECT_EQ(screen->appliedReplies(), 1);
}

// ---- Payment-type report -------------------------------------------------------------------

TEST_F(ReportsTest, PaymentTypeTableFormExpandsSortsAndCollapsesOnANewReply)
{
    storeInfo(false);
    auto* screen = open(new ReportPaymentTypeDetailScreen(QStringLiteral("Төлбөрийн төрөл")));
    ASSERT_TRUE(waitFor([&] { return screen->finishedFetches() == 1; }));
    // Unlike the sales report, this one opens on a single day, and no terminal id is sent although
    // the POS information holds one.
    EXPECT_EQ(fake::hdrOf(backend.requestsTo(kPaymentTypePath).first()), (Json{{"start_date", "2025-03-07"}, {"end_date", "2025-03-07"}}));

    screen->changeDates({DateTime::local(2025, 3, 6), DateTime::local(2025, 3, 7)});
    ASSERT_TRUE(waitFor([&] { return screen->finishedFetches() == 2; }));
    kit.settleEvents();
    // The last card is the sum of the others: 374,300 + 876,450.50 + 15,000 = 1,265,750.50.
    EXPECT_EQ(labelsOf(screen, QStringLiteral("reportCardValue")),
              QStringList({QStringLiteral("374,300₮"), QStringLiteral("876,450.50₮"), QStringLiteral("15,000₮"),
                           QStringLiteral("1,265,750.50₮")}));

    // The second day's non-cash link opens its banks above "хураангуй".
    QAbstractButton* secondDay = buttonByText(screen, QStringLiteral("64,000₮"));
    ASSERT_TRUE(secondDay);
    tap(secondDay);
    // Open rows are kept as positions counted from 0, so the second day is 1. Its two banks,
    // 48,000 and 16,000, make up the 64,000 written on the link.
    EXPECT_EQ(screen->expandedRows(), QList<int>({1}));
    EXPECT_EQ(labelsOf(screen, QStringLiteral("paymentBankLine")),
              QStringList({QStringLiteral("Голомт банк - 48,000₮"), QStringLiteral("Хаан банк - 16,000₮")}));
    EXPECT_EQ(labelsOf(screen, QStringLiteral("paymentBankTotal")), QStringList({QStringLiteral("Нийт дүн - 64,000₮")}));
    EXPECT_TRUE(buttonByText(screen, QStringLiteral("хураангуй")));
    EXPECT_FALSE(saveScreenshot(kit.window, QStringLiteral("reports_payment_type_table")).isEmpty());

    // Sorting by total (twice: ascending both times) moves the days, not the open position.
    for (int round = 0; round < 2; ++round) {
        // The header is looked up again in each round, so no pointer from before the previous tap
        // is used. Matching the start of the text allows a suffix after the title, and the tap
        // goes to the parent widget that holds the label.
        QWidget* header = nullptr;
        for (QLabel* label : screen->findChildren<QLabel*>(QStringLiteral("reportHeaderCell")))
            if (label->text().startsWith(QStringLiteral("Нийт дүн")))
                header = label->parentWidget();
        ASSERT_TRUE(header);
        tap(header);
        const Json& list = screen->reportData()["list"];
        EXPECT_EQ(list[0]["date"], "2025-03-07");
        EXPECT_EQ(list[1]["date"], "2025-03-06");
    }
    // Position 1 stays open although another day now stands there. The non-cash total of both days
    // was 876,450.50; less the 64,000 of the day that moved up, 812,450.50 is left for this one.
    EXPECT_EQ(screen->expandedRows(), QList<int>({1}));
    EXPECT_EQ(labelsOf(screen, QStringLiteral("paymentBankTotal")), QStringList({QStringLiteral("Нийт дүн - 812,450.50₮")}))
        << "the row now at position 1 shows its details";

    // A reply marked failed with a message keeps the report; without one it is shown.
    backend.overrideReply("POST", kPaymentTypePath, fake::okReply(Json{{"success", false}, {"message", "Тайлан түгжигдсэн"}}), 1);
    screen->changeDates({DateTime::local(2025, 3, 5)});
    ASSERT_TRUE(waitFor([&] { return screen->finishedFetches() == 3; }));
    EXPECT_TRUE(kit.toastMessages().contains(QStringLiteral("Тайлан түгжигдсэн")));
    // The refused reply changes neither the open row nor the list, which still has its two days.
    EXPECT_EQ(screen->expandedRows(), QList<int>({1}));
    EXPECT_EQ(screen->reportData()["list"].size(), 2u);

    backend.overrideReply("POST", kPaymentTypePath, fake::okReply(Json{{"success", false}}), 1);
    // With no message to show, the failed reply is applied like any other. It has no "list", so
    // the table gives way to the empty text.
    screen->changeDates({DateTime::local(2025, 3, 4)});
    ASSERT_TRUE(waitFor([&] { return screen->finishedFetches() == 4; }));
    kit.settleEvents();
    EXPECT_TRUE(screen->expandedRows().isEmpty()) << "an applied reply closes every detail";
    EXPECT_EQ(labelsOf(screen, QStringLiteral("reportEmpty")), QStringList({QStringLiteral("Төлбөрийн хэрэгслээр тайлан хоосон байна")}));

    // The reply to an older choice that comes after the newer one is dropped.
    fake::Reply late = fake::okReply(Json{{"late", true}});
    late.delay = std::chrono::milliseconds(400);
    backend.overrideReply("POST", kPaymentTypePath, late, 1);
    screen->changeDates({DateTime::local(2025, 3, 1)});
    // The requests were not cleared in this test, so the fifth one is the delayed one: opening,
    // the range of two days and three single days. As in the sales report test, the next choice
    // waits until the slow reply has been taken.
    ASSERT_TRUE(waitFor([&] { return backend.requestsTo(kPaymentTypePath).size() == 5; }));
    screen->changeDates({DateTime::local(2025, 3, 2), DateTime::local(2025, 3, 3)});
    // Six finished fetches include the overtaken one, so its "late" mark would be in the report by
    // now if it had been applied.
    ASSERT_TRUE(waitFor([&] { return screen->finishedFetches() == 6; }));
    EXPECT_FALSE(screen->reportData().contains("late"));
    EXPECT_EQ(screen->reportData()["list"].size(), 2u);
}

TEST_F(ReportsTest, PaymentTypeDayByDayFormOfAnAppointmentPos)
{
    // Must come before the screen opens, because the first request is built then and is the one
    // checked for leaving out "brc".
    setConfig(SettingsKey::brcCode, Value(QString()));
    storeInfo(false, "APPOINTMENT");
    Json reply = Json::parse(R"({"by_date": [], "summary": []})");
    auto* screen = open(new ReportPaymentTypeDetailScreen());
    ASSERT_TRUE(waitFor([&] { return screen->finishedFetches() == 1; }));
    kit.settleEvents();
    // This POS is not linked to the ERP either, yet its payment report goes to the ERP path. Its
    // sales report stays with the POS path, as the appointment test above shows, so the two
    // reports choose their source by different rules.
    EXPECT_TRUE(backend.requestsTo(kPaymentTypePath).isEmpty());
    ASSERT_EQ(backend.requestsTo(kErpPaymentsPath).size(), 1);
    EXPECT_EQ(paramsOf(backend.requestsTo(kErpPaymentsPath).first()),
              (Json{{"company_id", 4}, {"date_from", "2025-03-07"}, {"date_to", "2025-03-07"},
                    {"include_bank_statement_lines", true}, {"statement_exclude_qpay_journals", true},
                    {"statement_match_mode", "reconciled_all"}, {"exclude_downpayment_invoice_payments", false}}))
        << "no brc when it is empty";

    EXPECT_EQ(labelsOf(screen, QStringLiteral("reportCardTitle")),
              QStringList({QStringLiteral("Бэлэн"), QStringLiteral("Карт"), QStringLiteral("QPay"), QStringLiteral("Нийт")}));
    EXPECT_EQ(labelsOf(screen, QStringLiteral("reportCardSubtitle")).last(), QStringLiteral("98 гүйлгээ"));
    // The first day: two methods and one bank line are three payment forms.
    const QStringList cells = labelsOf(screen, QStringLiteral("reportCell"));
    // A day takes five cells: row number, date, payment forms, transactions and total. The arrow
    // after the total shows whether the day is open.
    EXPECT_EQ(cells.mid(0, 5), QStringList({QStringLiteral("1"), QStringLiteral("2025-03-06"), QStringLiteral("3"),
                                            QStringLiteral("40"), QStringLiteral("520,000₮  ▼")}));
    EXPECT_EQ(cells.mid(5, 5), QStringList({QStringLiteral("2"), QStringLiteral("2025-03-07"), QStringLiteral("2"),
                                            QStringLiteral("58"), QStringLiteral("666,750.50₮  ▼")}));
    // The closing row has no number and adds up the days: forms 3 + 2 = 5, transactions 40 + 58 =
    // 98, and 520,000 + 666,750.50 = 1,186,750.50.
    EXPECT_EQ(cells.mid(10, 5), QStringList({QString(), QStringLiteral("Нийт"), QStringLiteral("5"), QStringLiteral("98"),
                                             QStringLiteral("1,186,750.50₮")}));

    QList<QWidget*> days = screen->findChildren<QWidget*>(QStringLiteral("paymentDayRow"));
    ASSERT_EQ(days.size(), 2);
    tap(days.first());
    const QStringList details = labelsOf(screen, QStringLiteral("reportCell"));
    // The three detail rows follow directly after the five cells of their day, so they begin at
    // index 5. They leave the number and date columns empty, and a bank line has no transaction
    // count either.
    EXPECT_EQ(details.mid(5, 15),
              QStringList({QString(), QString(), QStringLiteral("Бэлэн"), QStringLiteral("31"), QStringLiteral("254,300₮"),
                           QString(), QString(), QStringLiteral("Карт"), QStringLiteral("58"), QStringLiteral("812,450.50₮"),
                           QString(), QString(), QStringLiteral("Голомт банк"), QString(), QStringLiteral("265,700₮")}));
    EXPECT_EQ(details.at(4), QStringLiteral("520,000₮  ▲"));
    EXPECT_FALSE(saveScreenshot(kit.window, QStringLiteral("reports_payment_type_by_day")).isEmpty());

    // A statement error shows its banner; an empty day list shows only the empty text.
    backend.overrideReply("POST", kErpPaymentsPath,
                          fake::okReply(Json{{"by_date", Json::array({Json{{"date", "2025-03-05"}, {"day_amount", 10}}})},
                                             {"statement_lines_error", "Хуулга уншигдсангүй"}}),
                          1);
    screen->changeDates({DateTime::local(2025, 3, 5)});
    ASSERT_TRUE(waitFor([&] { return screen->finishedFetches() == 2; }));
    kit.settleEvents();
    EXPECT_EQ(labelsOf(screen, QStringLiteral("paymentStatementError")), QStringList({QStringLiteral("Хуулга уншигдсангүй")}));
    // The reply carries an error text and a summary on purpose: both would be shown if there were
    // days, so their absence proves that the empty day list alone decides.
    reply["statement_lines_error"] = "x";
    reply["summary"].push_back(Json{{"kind", "cash"}, {"amount", 1}});
    backend.overrideReply("POST", kErpPaymentsPath, fake::okReply(reply), 1);
    screen->changeDates({DateTime::local(2025, 3, 4)});
    ASSERT_TRUE(waitFor([&] { return screen->finishedFetches() == 3; }));
    kit.settleEvents();
    EXPECT_TRUE(labelsOf(screen, QStringLiteral("paymentStatementError")).isEmpty());
    EXPECT_TRUE(labelsOf(screen, QStringLiteral("reportCardValue")).isEmpty());
    EXPECT_EQ(labelsOf(screen, QStringLiteral("reportEmpty")), QStringList({QStringLiteral("Төлбөрийн хэрэгслээр тайлан хоосон байна")}));
}

// ---- Reports screen ------------------------------------------------------------------------

TEST_F(ReportsTest, ReportsScreenSidebarFollowsThePosActivity)
{
    storeInfo(false);
    // The page registry outlives a single test, so it is emptied before registering and again at
    // the end. The end also clears the screen registry and takes out the report builder, so the
    // next registration starts from nothing.
    HomePages::resetForTests();
    registerShift(scope);
    ASSERT_TRUE(HomePages::hasPage(HomePage::reports));
    QWidget* page = HomePages::create(HomePage::reports, scope, HomePageContext{}, &kit.window);
    // The page is a child of the test window, but the destructor still has to delete it first,
    // while the services are registered.
    owned = page;
    page->resize(1240, 700);
    page->show();
    kit.settleEvents();
    auto* screen = qobject_cast<ReportDesktopScreen*>(page);
    ASSERT_TRUE(screen);
    // Reads the sidebar by trying the button names from 1 upwards until one is missing, so the
    // names must be numbered without gaps. A checked button gets " *" after its title, which lets
    // one comparison cover order, titles and choice.
    const auto sidebar = [&] {
        QStringList titles;
        for (int i = 1; auto* button = screen->findChild<QPushButton*>(QStringLiteral("report_button_sidebar_button_%1").arg(i)); ++i)
            titles << button->text() + (button->isChecked() ? QStringLiteral(" *") : QString());
        return titles;
    };
    EXPECT_EQ(sidebar(), QStringList({QStringLiteral("Борлуулалтын тайлан *"), QStringLiteral("Ээлж хаалтын тайлан"),
                                      QStringLiteral("Төлбөрийн төрөл")}));
    EXPECT_EQ(labelText(screen, QStringLiteral("report_text_title")), QStringLiteral("Тайлан"));
    auto* sales = qobject_cast<ReportDesktopDetailScreen*>(screen->shownReport());
    ASSERT_TRUE(sales);
    ASSERT_TRUE(waitFor([&] { return sales->appliedReplies() == 1; }));
    kit.settleEvents();
    EXPECT_FALSE(saveScreenshot(*page, QStringLiteral("reports_screen")).isEmpty());
    // Beside the sidebar the sales report is narrower than its columns want: nothing is cut,
    // the table scrolls instead.
    EXPECT_EQ(clippedLabels(sales), QStringList());

    tap(screen->findChild<QPushButton*>(QStringLiteral("report_button_sidebar_button_2")));
    auto* shiftReport = qobject_cast<ShiftReportDetail*>(screen->shownReport());
    ASSERT_TRUE(shiftReport);
    // The shift report tells its progress by a state and not by counters, so the wait is for
    // success.
    ASSERT_TRUE(waitFor([&] { return shiftReport->state() == ReprintState::success; }));
    kit.settleEvents();
    EXPECT_FALSE(saveScreenshot(*page, QStringLiteral("reports_screen_shift")).isEmpty());
    EXPECT_EQ(clippedLabels(shiftReport), QStringList());

    tap(screen->findChild<QPushButton*>(QStringLiteral("report_button_sidebar_button_3")));
    // Buttons are numbered from 1 and the selected index from 0, so the third button gives 2.
    EXPECT_EQ(screen->selectedIndex(), 2);
    QWidget* payment = screen->shownReport();
    ASSERT_TRUE(qobject_cast<ReportPaymentTypeDetailScreen*>(payment));
    ASSERT_TRUE(waitFor([&] { return static_cast<ReportPaymentTypeDetailScreen*>(payment)->finishedFetches() >= 1; }));
    kit.settleEvents();
    EXPECT_FALSE(saveScreenshot(*page, QStringLiteral("reports_screen_payment_type")).isEmpty());
    EXPECT_EQ(clippedLabels(payment), QStringList());
    // Comparing pointers shows that the rebuild kept the same widget, and with it the dates, open
    // rows and loaded data of the report.
    screen->rebuild();
    EXPECT_EQ(screen->shownReport(), payment) << "the chosen report keeps its state";

    // The POS turns into an appointment POS: the shift-closing report alone, shown at once.
    storeInfo(false, "APPOINTMENT");
    screen->rebuild();
    EXPECT_EQ(sidebar(), QStringList({QStringLiteral("Ээлж хаалтын тайлан *")}));
    // The index keeps the 2 chosen earlier although one button is left, and the shift report is
    // shown all the same. The index must therefore not be used as a position in the sidebar
    // without a check; a tap on the remaining button sets it to 0.
    EXPECT_EQ(screen->selectedIndex(), 2);
    EXPECT_TRUE(qobject_cast<ShiftReportDetail*>(screen->shownReport()));
    tap(screen->findChild<QPushButton*>(QStringLiteral("report_button_sidebar_button_1")));
    EXPECT_EQ(screen->selectedIndex(), 0);
    HomePages::resetForTests();
    ScreenRegistry::resetForTests();
    getIt.unregister<LocalShiftReportBuilder>();
}

TEST_F(ReportsTest, EverySummaryCardIsWholeInTheWindowOfATill)
{
    storeInfo(false);
    HomePages::resetForTests();
    registerShift(scope);
    // 1024 x 768, a 1280 x 800 screen's 1200 x 800 window, and 1280 x 800; the home's bottom
    // bar takes 58 pixels below the page.
    for (const QSize window : {QSize(1024, 768), QSize(1200, 800), QSize(1280, 800)}) {
        // The size goes into the failure trace and the screenshot names, so the three rounds do
        // not overwrite each other's pictures.
        const QString size = QStringLiteral("%1x%2").arg(window.width()).arg(window.height());
        SCOPED_TRACE(size.toStdString());
        kit.window.resize(window);
        QWidget* page = HomePages::create(HomePage::reports, scope, HomePageContext{}, &kit.window);
        owned = page;
        page->setGeometry(0, 0, window.width(), window.height() - 58);
        page->show();
        kit.settleEvents();
        auto* screen = qobject_cast<ReportDesktopScreen*>(page);
        ASSERT_TRUE(screen);
        // One test of "loaded" for each report, in the order of the sidebar buttons. The casts are
        // unchecked, so moving a button without moving its entry here would treat a widget as the
        // wrong type.
        const std::function<bool(QWidget*)> loaded[] = {
            [](QWidget* shown) { return static_cast<ReportDesktopDetailScreen*>(shown)->appliedReplies() == 1; },
            [](QWidget* shown) { return static_cast<ShiftReportDetail*>(shown)->state() == ReprintState::success; },
            [](QWidget* shown) { return static_cast<ReportPaymentTypeDetailScreen*>(shown)->finishedFetches() >= 1; },
        };
        for (int report = 0; report < 3; ++report) {
            tap(screen->findChild<QPushButton*>(QStringLiteral("report_button_sidebar_button_%1").arg(report + 1)));
            QWidget* shown = screen->shownReport();
            ASSERT_TRUE(shown);
            ASSERT_TRUE(waitFor([&] { return loaded[report](shown); }));
            kit.settleEvents();
            EXPECT_FALSE(saveScreenshot(kit.window, QStringLiteral("reports_cards_%1_%2").arg(report + 1).arg(size)).isEmpty());
            // Makes sure there are cards to look at. The checks that follow return empty lists
            // when they find none, and would then pass for a report without cards.
            EXPECT_GE(shown->findChildren<QFrame*>(QStringLiteral("reportCard")).size()
                          + shown->findChildren<QFrame*>(QStringLiteral("reportSummaryCard")).size(),
                      4);
            EXPECT_EQ(cutCards(shown), QStringList()) << "report " << report + 1;
            EXPECT_EQ(againstTheScrollBar(shown), QStringList()) << "report " << report + 1;
        }
        // The page is deleted within the round so the next size starts with a fresh one. If an
        // assertion ends the test earlier, `owned` still points to the page and the destructor
        // removes it.
        delete page;
        owned = nullptr;
        kit.settleEvents();
    }
    HomePages::resetForTests();
    ScreenRegistry::resetForTests();
    getIt.unregister<LocalShiftReportBuilder>();
}

TEST_F(ReportsTest, ReportsScreenOnAMobileWindowOffersTheSalesReportFullScreen)
{
    storeInfo(false, "APPOINTMENT");
    kit.window.resize(390, 800);
    kit.settleEvents();
    // A plain host widget is what the destructor deletes; the reports screen is its child and goes
    // with it.
    owned = new QWidget(&kit.window);
    owned->resize(390, 800);
    owned->show();
    auto* screen = new ReportDesktopScreen(scope, owned);
    screen->resize(390, 800);
    screen->show();
    kit.settleEvents();
    EXPECT_EQ(labelText(screen, QStringLiteral("report_text_title")), QStringLiteral("Тайлан"));
    // The narrow layout has no sidebar. It offers the sales report even to an appointment POS,
    // whose wide sidebar lists the shift report alone.
    EXPECT_FALSE(screen->findChild<QPushButton*>(QStringLiteral("report_button_sidebar_button_1")));
    auto* sales = screen->findChild<QAbstractButton*>(QStringLiteral("report_button_sales_report"));
    ASSERT_TRUE(sales);
    tap(sales);
    // The report opens outside the reports screen, so it is searched for from the window down.
    ASSERT_TRUE(waitFor([&] { return kit.window.findChild<ReportDesktopDetailScreen*>() != nullptr; }));
    auto* report = kit.window.findChild<ReportDesktopDetailScreen*>();
    ASSERT_TRUE(waitFor([&] { return report->finishedFetches() == 1; }));
    EXPECT_EQ(labelText(report, QStringLiteral("salesReportHeader")), QString()) << "the dialog shows the title";
}

// ---- Report rows ---------------------------------------------------------------------------

TEST(ReportRowsTest, ReportTypesAndSalesRows)
{
    // Only the exact lower-case "payment" selects the payment type. Other titles, the empty one
    // and "Payment" among them, fall back to the sales report.
    for (const auto& [title, type] : std::vector<std::pair<QString, ReportType>>{{QString(), ReportType::sales},
                                                                                  {QStringLiteral("Борлуулалтын тайлан"), ReportType::sales},
                                                                                  {QStringLiteral("payment"), ReportType::payment},
                                                                                  {QStringLiteral("Payment"), ReportType::sales}})
        EXPECT_EQ(ReportTypes::fromString(title), type) << title.toStdString();

    const Json report{{"data", Json::array({Json{{"name", "A"}, {"item_count", 1.5}, {"total_price", 999},
                                                 {"total_price_undiscounted", 1000.25}, {"discount_amount", 0.5}},
                                            "not a line", Json{{"item_count", 2}}})},
                      {"total_txn", Json{{"total_paid_total", 1000.5}}},
                      {"return_total_txn", Json{{"total_paid_total", 250}}}};
    const QList<SalesReportRows::SalesLine> lines = SalesReportRows::salesLines(report, "data");
    // Of the three entries the string is skipped, which leaves two lines. The total of the first
    // is 1000.25 − 0.5 = 999.75, so the "total_price" of 999 plays no part.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].count, QStringLiteral("1.5"));
    EXPECT_DOUBLE_EQ(lines[0].total, 999.75);
    // An object with fields missing still makes a line: the name becomes empty and the whole count
    // 2 is written without decimals.
    EXPECT_EQ(lines[1].name, QString());
    EXPECT_EQ(lines[1].count, QStringLiteral("2"));
    EXPECT_TRUE(SalesReportRows::salesLines(Json{{"data", "x"}}, "data").isEmpty());
    const QList<SalesReportRows::Card> cards = SalesReportRows::salesCards(report);
    // The number of sales is missing from the totals and becomes 0. The fifth card is the paid
    // total less the returns: 1000.5 − 250 = 750.50.
    EXPECT_EQ(cards[1].value, QStringLiteral("0"));
    EXPECT_EQ(cards[4].value, QStringLiteral("750.50₮"));

    // The appointment "Бараа": "count" truncated, else the number of products.
    EXPECT_EQ(SalesReportRows::appointmentCards(Json{{"count", 3.9}, {"totals", Json{{"quantity", 2.5}}}})[3].value, QStringLiteral("3"));
    EXPECT_EQ(SalesReportRows::appointmentCards(Json{{"count", 3.9}, {"totals", Json{{"quantity", 2.5}}}})[2].value, QStringLiteral("2.50"));
    // Without a "count" the two entries of "products" are counted, whatever they are, and "totals"
    // that is not an object does no harm.
    EXPECT_EQ(SalesReportRows::appointmentCards(Json{{"products", Json::array({1, 2})}, {"totals", "bad"}})[3].value, QStringLiteral("2"));
    // The ERP card writes a whole quantity without decimals, while the appointment card above
    // turns 2.5 into "2.50".
    EXPECT_EQ(SalesReportRows::erpCards(Json{{"totals", Json{{"quantity", 3}}}})[2].value, QStringLiteral("3"));
}

TEST(ReportRowsTest, PaymentTypeRowsLabelsDatesAndSorts)
{
    // The cases follow the order of choice: a trimmed label wins over the kind, a blank label
    // falls back to the name of the kind, a bank payment falls back to its method key, and a dash
    // stands where nothing is left. A numeric key is written as text.
    const std::vector<std::pair<Json, QString>> labels{
        {Json{{"label", "  Хаан  "}, {"kind", "cash"}}, QStringLiteral("Хаан")},
        {Json{{"label", " "}, {"kind", "qpay"}}, QStringLiteral("QPay")},
        {Json{{"kind", "bank_register_payment"}, {"method_key", "bank_05"}}, QStringLiteral("bank_05")},
        {Json{{"kind", "bank_register_payment"}}, QStringLiteral("–")},
        {Json{{"method_key", 7}}, QStringLiteral("7")}};
    for (const auto& [method, label] : labels)
        EXPECT_EQ(PaymentTypeReportRows::labelForMethod(method), label) << method.dump();

    // A date with a time is cut down to its day, and null gives an empty text. Values in another
    // form are passed through as text and not rejected.
    const std::vector<std::pair<Json, QString>> dates{{Json(), QString()},
                                                      {Json("2025-03-07T18:30:00"), QStringLiteral("2025-03-07")},
                                                      {Json("07/03"), QStringLiteral("07/03")},
                                                      {Json(20250307), QStringLiteral("20250307")}};
    for (const auto& [value, text] : dates)
        EXPECT_EQ(PaymentTypeReportRows::formatDate(value), text) << value.dump();

    // Two methods and one bank line make three forms, as the string among the bank lines is
    // skipped. The transaction count of 4.8 is truncated to 4, not rounded to 5.
    const Json day{{"date", "2025-03-07"},
                   {"day_transaction_count", 4.8},
                   {"methods", Json::array({Json{{"kind", "cash"}, {"amount", 1}}, Json{{"kind", "card"}, {"transaction_count", 2.0}}})},
                   {"bank_line_total", Json::array({Json{{"total_amount", 5}}, "skipped"})}};
    const QList<PaymentTypeReportRows::DayRow> rows = PaymentTypeReportRows::dayRows(Json{{"by_date", Json::array({day, 3})}});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].forms, 3);
    EXPECT_EQ(rows[0].transactions, 4);
    ASSERT_EQ(rows[0].details.size(), 3);
    // The bank line comes after the methods. It has no name, so it shows the dash, and its count
    // is left unset, which differs from a count of 0.
    EXPECT_EQ(rows[0].details[2].label, QStringLiteral("–"));
    EXPECT_FALSE(rows[0].details[2].count);

    // Ascending, ties in reply order, the same after a second sort; the table form sorts by
    // the written date, the day-by-day form by the value as it came.
    Json legacy{{"list", Json::array({Json{{"date", "2025-03-07T01:00:00"}, {"cash_paid", 5}, {"id", 1}},
                                      Json{{"date", "2025-03-06"}, {"card_paid", 2.5}, {"loan_paid", 2.5}, {"id", 2}},
                                      Json{{"date", "2025-03-05"}, {"cash_paid", 1}, {"id", 3}}})}};
    // Reads the order of the rows back through their ids, so an expected order such as 3, 1, 2 can
    // be compared directly.
    const auto ids = [](const Json& report, const char* key) {
        std::vector<int> out;
        for (const Json& row : report[key])
            out.push_back(row.value("id", 0));
        return out;
    };
    PaymentTypeReportRows::sortReport(legacy, SortKey::total);
    // Row 3 has a total of 1. Rows 1 and 2 both come to 5, the second as 2.5 + 2.5, so the tie
    // leaves them in the order they had.
    EXPECT_EQ(ids(legacy, "list"), (std::vector<int>{3, 1, 2}));
    PaymentTypeReportRows::sortReport(legacy, SortKey::total);
    EXPECT_EQ(ids(legacy, "list"), (std::vector<int>{3, 1, 2}));
    PaymentTypeReportRows::sortReport(legacy, SortKey::date);
    EXPECT_EQ(ids(legacy, "list"), (std::vector<int>{3, 2, 1}));
    PaymentTypeReportRows::sortReport(legacy, SortKey::loan);
    // Rows without a loan amount count as 0 and come before the 2.5 of row 2. Rows 3 and 1 tie and
    // keep the order left by the date sort just before, so these steps depend on running in this
    // sequence.
    EXPECT_EQ(ids(legacy, "list"), (std::vector<int>{3, 1, 2}));

    Json byDate{{"by_date", Json::array({Json{{"date", "b"}, {"id", 1}}, Json{{"id", 2}}, Json{{"date", "a"}, {"id", 3}}})}};
    PaymentTypeReportRows::sortReport(byDate, SortKey::date);
    // The day without a date sorts before those with one, then "a" before "b", which gives 2, 3,
    // 1.
    EXPECT_EQ(ids(byDate, "by_date"), (std::vector<int>{2, 3, 1}));
    PaymentTypeReportRows::sortReport(byDate, SortKey::cash);
    EXPECT_EQ(ids(byDate, "by_date"), (std::vector<int>{2, 3, 1})) << "the table form's columns leave the days alone";
}

} // namespace
} // namespace zarv::test
