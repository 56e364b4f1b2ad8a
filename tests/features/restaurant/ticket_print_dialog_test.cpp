// The kitchen-ticket and bill print dialog: the split between the main and the kitchen
// printer by the chosen kitchen categories, one success after the last part, what a failure
// and a retry print, and what closing the dialog stops.
#include "table_order_fixture.h"

#include "kit/dialogs/dialog_route.h"

using namespace zarv;
using namespace zarv::test;

namespace {

// Collects what one or more dialog runs did: `successes` counts the success callback,
// `layoutTitles` the headings seen while runDialog() steps the dialog, and printedOn() from the
// fixture tells which printers got a job. The kitchen categories have to be stored before the
// dialog opens, since they decide the split.
class TicketPrintDialogTest : public TableOrderFixture {
protected:
    // Builds a service cart with bill number 77 and, for each pair, a draft line of quantity 1 at
    // 1000. The second value of the pair is the item's category; with nullopt the item has none
    // and matches no chosen kitchen category.
    std::shared_ptr<TempCartModel> cartOf(const QList<std::pair<QString, std::optional<QString>>>& lines)
    {
        auto print = std::make_shared<TempCartModel>();
        print->isService = true;
        print->billNo = QStringLiteral("77");
        for (const auto& [pk, category] : lines) {
            auto model = item(pk);
            model->inventoryCategoryKey = category;
            CartItemModel line;
            line.item = model;
            line.quantity = 1;
            line.price = 1000;
            line.status = QStringLiteral("status_draft");
            print->items.append(line);
        }
        return print;
    }
    // Stores each category under its own name as the key. A failed put ends just this helper,
    // because ASSERT_TRUE returns from the function it stands in.
    void chooseKitchen(const QStringList& categories)
    {
        for (const QString& category : categories)
            ASSERT_TRUE(service().selectedKitchenCategory()->put(BoxKey(category), category).ok());
    }
    /// Opens the dialog as the "print_image" command does (split unless previewing).
    void printSplit(std::shared_ptr<TempCartModel> print, bool preview = false)
    {
        // The callback counts instead of setting a flag, so a success reported once per part would
        // show as 2.
        restaurant::showPrintDialog(std::move(print), preview, QStringLiteral("A1"), std::nullopt, false, [this] { ++successes; });
    }
    QStringList titles() const
    {
        QStringList out;
        for (const QString& title : layoutTitles)
            out.append(title);
        return out;
    }
    /// Lets the dialog run, noting the heading of each layout it builds.
    bool runDialog(int steps = 80)
    {
        // The predicate also does the recording: the dialog holds one layout at a time, so a
        // heading has to be noted while its part is up.
        return advanceUntil(
            [this] {
                // A heading is the object name with the title appended. It is compared with the
                // last one noted, so a layout seen at many steps enters the list once.
                if (restaurant::RestaurantBillConfirm* dialog = printDialog())
                    if (RestaurantBill* layout = dialog->layout())
                        if (layoutTitles.isEmpty() || layoutTitles.last() != layout->objectName() + layout->inputs().title)
                            layoutTitles.append(layout->objectName() + layout->inputs().title);
                // A failure ends the run as well as a closed dialog, so a true result does not
                // tell which; the tests look at printDialog() afterwards.
                return printDialog() == nullptr || printDialog()->hasFailed();
            },
            steps);
    }

    // Not reset between prints: the test that prints twice expects 2 at the end.
    int successes = 0;
    QStringList layoutTitles;
};

} // namespace

TEST_F(TicketPrintDialogTest, MixedLinesPrintMainThenKitchenThenSucceedOnce)
{
    // Soup is in the chosen category, tea is in another and bread has none: one line goes to the
    // kitchen, two stay on the main ticket.
    chooseKitchen({QStringLiteral("hot")});
    printSplit(cartOf({{QStringLiteral("soup"), QStringLiteral("hot")},
                       {QStringLiteral("tea"), QStringLiteral("bar")},
                       {QStringLiteral("bread"), std::nullopt}}));
    ASSERT_TRUE(runDialog());
    EXPECT_FALSE(printDialog());
    EXPECT_EQ(printedOn(), (QStringList{"XP-80", "KITCHEN-58"}));
    EXPECT_EQ(titles(), (QStringList{"bill-main-77Захиалга", "bill-kitchen-77Гал тогооны захиалга"}));
    EXPECT_EQ(successes, 1);
}

TEST_F(TicketPrintDialogTest, WithoutKitchenCategoriesOrWithOnlyKitchenLinesOnePartPrints)
{
    printSplit(cartOf({{QStringLiteral("soup"), QStringLiteral("hot")}}));
    ASSERT_TRUE(runDialog());
    EXPECT_EQ(printedOn(), QStringList{"XP-80"});
    EXPECT_EQ(titles(), QStringList{"bill-main-77Захиалга"});

    chooseKitchen({QStringLiteral("hot")});
    layoutTitles.clear();
    // The same cart with "hot" chosen leaves nothing for the main printer. printedOn() still holds
    // the XP-80 job of the first print, so just KITCHEN-58 is new.
    printSplit(cartOf({{QStringLiteral("soup"), QStringLiteral("hot")}}));
    ASSERT_TRUE(runDialog());
    EXPECT_EQ(printedOn(), (QStringList{"XP-80", "KITCHEN-58"}));
    EXPECT_EQ(titles(), QStringList{"bill-kitchen-77Гал тогооны захиалга"});
    EXPECT_EQ(successes, 2);
}

TEST_F(TicketPrintDialogTest, AFailedKitchenPartIsTheOnlyOneTheRetryPrints)
{
    chooseKitchen({QStringLiteral("hot")});
    printing->printers.removeLast(); // the kitchen printer is not there
    printSplit(cartOf({{QStringLiteral("soup"), QStringLiteral("hot")}, {QStringLiteral("tea"), std::nullopt}}));
    ASSERT_TRUE(runDialog(120));
    ASSERT_TRUE(printDialog());
    EXPECT_TRUE(printDialog()->hasFailed());
    EXPECT_EQ(printedOn(), QStringList{"XP-80"});
    EXPECT_EQ(successes, 0);

    printing->printers.append({QStringLiteral("KITCHEN-58")});
    // The click has to clear the failure, or runDialog() would stop on the old one with the dialog
    // still open.
    printDialog()->retryButton()->click();
    ASSERT_TRUE(runDialog());
    EXPECT_FALSE(printDialog());
    EXPECT_EQ(printedOn(), (QStringList{"XP-80", "KITCHEN-58"})) << "the main ticket is not printed twice";
    EXPECT_EQ(successes, 1);
}

TEST_F(TicketPrintDialogTest, ASplitCartWithoutLinesClosesWithAMessage)
{
    chooseKitchen({QStringLiteral("hot")});
    printSplit(cartOf({}));
    ASSERT_TRUE(advanceUntil([this] { return printDialog() == nullptr; }, 5));
    EXPECT_TRUE(printing->calls.isEmpty());
    EXPECT_EQ(toasts(), QStringList{restaurant::RestaurantBillConfirm::nothingToPrintMessage()});
    EXPECT_EQ(successes, 0);
}

TEST_F(TicketPrintDialogTest, ClosingTheDialogBeforeItPrintsStopsEverything)
{
    printSplit(cartOf({{QStringLiteral("soup"), std::nullopt}}));
    ASSERT_TRUE(printDialog());
    clock.advance(std::chrono::milliseconds(500));
    settle();
    closeDialog(printDialog());
    ASSERT_TRUE(QTest::qWaitFor([this] { return printDialog() == nullptr; }, 2000));
    // The predicate is never true, so all 30 steps pass, which gives a print that outlived its
    // dialog time to show up.
    advanceUntil([] { return false; }, 30);
    EXPECT_TRUE(printing->calls.isEmpty());
    EXPECT_EQ(successes, 0);
}

TEST_F(TicketPrintDialogTest, TheBillIsNeverSplitAndPrintsOnTheMainPrinter)
{
    chooseKitchen({QStringLiteral("hot")});
    printSplit(cartOf({{QStringLiteral("soup"), QStringLiteral("hot")}, {QStringLiteral("tea"), std::nullopt}}), true);
    ASSERT_TRUE(runDialog());
    EXPECT_EQ(printedOn(), QStringList{"XP-80"});
    // Soup would be a kitchen line in a ticket, yet a preview builds one main layout, and without
    // a title the heading is the bare object name.
    EXPECT_EQ(titles(), QStringList{"bill-main-77"});
    EXPECT_EQ(successes, 1);
}

TEST_F(TicketPrintDialogTest, AKitchenTicketPrintingWhenItsDialogIsClosedStillMarksItsLinesSent)
{
    restaurant::RestaurantCheckout& checkout = openPanel();
    order(QStringLiteral("p1"), 2);
    printing->delay = std::chrono::seconds(3); // the job stays at the printer that long
    checkout.sendButton()->click();
    // From here the job is with the printer but not answered for 3 seconds, and the dialog is
    // closed inside that gap.
    ASSERT_TRUE(advanceUntil([this] { return !printing->calls.isEmpty(); }, 40));
    closeDialog(printDialog());
    ASSERT_TRUE(QTest::qWaitFor([this] { return printDialog() == nullptr; }, 2000));
    EXPECT_EQ(lineStates(), QStringList{"p1 2 status_draft"}) << "not reported printed yet";

    // One frame goes out to the kitchen once the job ends; the line turns from draft to done with
    // it, which takes away the send action.
    ASSERT_TRUE(advanceUntil([this] { return kitchen.frames.size() == 1; }, 60));
    EXPECT_EQ(lineStates(), QStringList{"p1 2 status_done"});
    EXPECT_FALSE(checkout.actions().send) << "nothing is left to print a second time";
    EXPECT_EQ(printing->calls.size(), 1);
}
