// The price-label dialog over the real store and the printer facade on a printing double,
// opened by its template command: the selection, the debounced search, the print loop with
// its waits on the manual clock, its reports in the message bar, and the close guard.
#include "catalogue_dialogs_fixture.h"

#include "backend/printing/printer_service_wrapper.h"
#include "features/inventory/presentation/product_label_dialog.h"
#include "kit/controls/default_check_box.h"
#include "kit/controls/qir_input_field.h"
#include "kit/dialogs/dialog_frames.h"

#include "support/printing_support.h"
#include "support/screenshot.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace zarv;
using namespace zarv::test;
using zarvpos_printer::PaperSize;

namespace {

/// What the printing view showed, each state once, in order.
struct Printed {
    QString progress;
    QString item;
    // note() compares a new state with the last one through this, and the tests compare whole
    // lists.
    bool operator==(const Printed&) const = default;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of Printed. Without it a failed comparison would print raw bytes instead of the two texts.
void PrintTo(const Printed& p, std::ostream* os)
{
    *os << p.progress.toStdString() << " | " << p.item.toStdString();
}

// A test stores a catalogue, opens the dialog, ticks rows, taps print and steps the clock until
// the dialog closes. The helpers share `route` and `dialog`, which open() sets, and collect what
// was shown in `printed` and `bars`. A test that opens the dialog more than once has to clear
// those records itself where it compares them again.
class ProductLabelDialogTest : public CatalogueDialogsFixture {
protected:
    ProductLabelDialogTest()
    {
        wrapper = std::make_shared<PrinterServiceWrapper>(printer, storage);
        // The wrapper is registered before a test runs the template command, so the dialog opened
        // by that command can find it.
        getIt.registerSingleton<PrinterServiceWrapper>(wrapper);
        runTaskOrThrow(wrapper->configurePrinters({.mainPrinterId = QStringLiteral("XP-80"),
                                                   .mainPrinterName = QStringLiteral("XP-80"),
                                                   .mainPaperSize = PaperSize::mm80,
                                                   .labelPrinterId = QStringLiteral("XP-80"),
                                                   .labelPrinterName = QStringLiteral("XP-80"),
                                                   .labelPaperSize = PaperSize::mm72}));
        // EXPECT, not ASSERT: GoogleTest's fatal assertions return from the function, which a
        // constructor does not allow.
        EXPECT_TRUE(runTaskOrThrow(wrapper->connectPrinter(QStringLiteral("XP-80"))));
    }
    // The registration is undone after each test, so that the next fixture can register a wrapper
    // of its own.
    ~ProductLabelDialogTest() override { getIt.unregister<PrinterServiceWrapper>(); }

    /// `count` saleable items "Бараа 000" … with barcodes, and the three named ones first.
    void storeCatalogue(int count = 0)
    {
        // The pks 7001 to 7003 stay clear of the numbered items, which start at 8000.
        QList<ItemModel> items{saleable(QStringLiteral("7001"), QStringLiteral("Алим"), QStringLiteral("8650000070011"), 5),
                               saleable(QStringLiteral("7002"), QStringLiteral("Банан"), QStringLiteral("8650000070028"), 5),
                               saleable(QStringLiteral("7003"), QStringLiteral("Гүзээлзгэнэ"), QStringLiteral("8650000070035"), 5)};
        // The numbers are padded with zeros so that sorting by name and by number agree. For i = 7
        // the item has pk "8007", name "Бараа 007" and barcode "865000080007".
        for (int i = 0; i < count; ++i)
            items.append(saleable(QString::number(8000 + i), QStringLiteral("Бараа %1").arg(i, 3, 10, QLatin1Char('0')),
                                  QStringLiteral("86500008%1").arg(i, 4, 10, QLatin1Char('0')), 5));
        storeSaleable(items);
    }
    // Runs the command and waits for the first page. The store must hold at least one saleable
    // item, as the wait also asks for a non-empty list. The result is null when no dialog opened,
    // which is why the tests assert on it before going on.
    ProductLabelDialog* open()
    {
        route = command("printProductBarcode");
        dialog = route ? route->findChild<ProductLabelDialog*>() : nullptr;
        if (dialog)
            EXPECT_TRUE(stepUntil([&] {
                const ProductsState& s = dialog->notifier().state();
                return !s.isLoading && s.labelPrintState == ProductWidgetState::finished && !s.items.isEmpty();
            }));
        return dialog;
    }
    // Searches the rows the list holds now, so an item on a page not yet loaded, or filtered out
    // by the search, gives null.
    DefaultCheckBoxTile* row(const QString& name) const
    {
        for (DefaultCheckBoxTile* tile : dialog->rows())
            if (tile->titleLabel()->text() == name)
                return tile;
        return nullptr;
    }
    // A real click on the check box, so it toggles: a second tick of the same name takes the item
    // out of the selection again.
    void tick(const QString& name)
    {
        DefaultCheckBoxTile* tile = row(name);
        ASSERT_NE(tile, nullptr) << name.toStdString();
        QTest::mouseClick(tile->checkBox(), Qt::LeftButton);
    }
    // Null when the route's frame is not a titled one; the callers check for that.
    std::shared_ptr<DialogHandler> handler() const
    {
        const auto* frame = qobject_cast<TitledDialogFrame*>(route->frame());
        return frame ? frame->handler() : nullptr;
    }
    // A missing handler, a missing action list and an empty one all give an empty list here.
    QStringList actionLabels() const
    {
        QStringList labels;
        if (const auto h = handler(); h && h->actions())
            for (const DialogAction& action : *h->actions())
                labels.append(action.label);
        return labels;
    }
    // Calls the action's callback directly instead of clicking a button. It demands exactly one
    // action, so it fails if called while labels print, when the dialog offers none.
    void tapPrint()
    {
        const auto h = handler();
        ASSERT_TRUE(h && h->actions() && h->actions()->size() == 1);
        ASSERT_EQ(h->actions()->first().label, QStringLiteral("Хэвлэх"));
        h->actions()->first().onTap();
    }
    /// Steps the clock until the dialog has closed, noting what the printing view showed and
    /// every message of the bar.
    bool printToTheEnd()
    {
        // The route may be deleted as it closes, so the loop watches it through a QPointer and
        // takes a null pointer as closed. The result is false if the dialog is still open when the
        // time limit runs out.
        QPointer<DialogRoute> open(route);
        return stepUntil([&] { return !open || !open->isOpen(); }, std::chrono::seconds(20), [&] { note(); });
    }
    void note()
    {
        // The dialog pointer turns null once the dialog is gone, while the message bar belongs to
        // the window and is still read after that.
        if (dialog && dialog->isPrinting()) {
            const Printed now{dialog->progressText(), dialog->itemText()};
            // Only repeats in a row are dropped: a state seen over many steps is noted once, but
            // one that comes back after another is noted again.
            if (printed.isEmpty() || printed.last() != now)
                printed.append(now);
        }
        const QString bar = MessageBar::shownMessage(&window);
        if (!bar.isEmpty() && (bars.isEmpty() || bars.last() != bar))
            bars.append(bar);
    }
    /// Lets the bar's queue run out, noting each message.
    void drainBars()
    {
        // The bound keeps a bar that never empties from hanging the test: 1000 steps of 10 ms are
        // 10 seconds on the clock.
        for (int i = 0; i < 1000 && !MessageBar::shownMessage(&window).isEmpty(); ++i) {
            step(std::chrono::milliseconds(10));
            note();
        }
    }

    // This member has to stay before `printer`, whose initialiser takes it; members are
    // initialised in the order of their declaration.
    std::shared_ptr<PrintingDouble> printing = std::make_shared<PrintingDouble>();
    std::shared_ptr<zarvpos_printer::ZarvposPrinter> printer = std::make_shared<zarvpos_printer::ZarvposPrinter>(printing);
    std::shared_ptr<PrinterServiceWrapper> wrapper;
    // A plain pointer that is not reset when the route is deleted. Code that steps past a close
    // copies it into a QPointer first.
    DialogRoute* route = nullptr;
    // Becomes null by itself when the dialog is destroyed, which note() relies on.
    QPointer<ProductLabelDialog> dialog;
    QList<Printed> printed;
    QStringList bars;
};

TEST_F(ProductLabelDialogTest, EachProductPrintsItsCopiesInSelectionOrderAndTheReportCountsThem)
{
    storeCatalogue();
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(titleOf(route), QStringLiteral("Шошго хэвлэх"));
    EXPECT_EQ(dialog->shownView(), QStringLiteral("selection"));
    EXPECT_EQ(actionLabels(), QStringList{QStringLiteral("Хэвлэх")});
    EXPECT_EQ(dialog->copiesField()->text(), QStringLiteral("1"));
    EXPECT_EQ(dialog->rows().size(), 3);
    EXPECT_EQ(dialog->rows()[1]->subtitleLabel()->text(), QStringLiteral("1,500.00₮"));

    // Ticked against the order of the list, where "Алим" comes before "Банан", so the printed
    // order shows that the selection order counts.
    tick(QStringLiteral("Банан"));
    tick(QStringLiteral("Алим"));
    dialog->copiesField()->setText(QStringLiteral("2"));
    saveScreenshot(window, QStringLiteral("product_label_selection"));
    tapPrint();
    // A short step lets the view change while the first label is still the one shown: two products
    // with two copies each make the total of 4.
    step(std::chrono::milliseconds(20));
    EXPECT_EQ(dialog->shownView(), QStringLiteral("printing"));
    EXPECT_EQ(actionLabels(), QStringList{}); // nothing to tap while labels print
    EXPECT_EQ(dialog->progressText(), QStringLiteral("Хэвлэж байна: 1 / 4"));
    saveScreenshot(window, QStringLiteral("product_label_printing"));

    ASSERT_TRUE(printToTheEnd());
    EXPECT_EQ(printing->calls.size(), 4);
    // All copies of one product come before the next product, and the number in brackets counts
    // the copies within a product while the progress counts over the whole run.
    EXPECT_EQ(printed, (QList<Printed>{{QStringLiteral("Хэвлэж байна: 1 / 4"), QStringLiteral("Банан (1/2)")},
                                      {QStringLiteral("Хэвлэж байна: 2 / 4"), QStringLiteral("Банан (2/2)")},
                                      {QStringLiteral("Хэвлэж байна: 3 / 4"), QStringLiteral("Алим (1/2)")},
                                      {QStringLiteral("Хэвлэж байна: 4 / 4"), QStringLiteral("Алим (2/2)")}}));
    for (const PrintCall& call : printing->calls)
        EXPECT_EQ(call.printer, QStringLiteral("XP-80"));
    // The report outlives the dialog, so it is collected after the close.
    drainBars();
    EXPECT_EQ(bars, QStringList{QStringLiteral("4 шошго амжилттай хэвлэгдлээ")});
}

TEST_F(ProductLabelDialogTest, TheFieldsAndTheListStandInsideTheCardWithAMarginOnEverySide)
{
    storeCatalogue();
    ASSERT_NE(open(), nullptr);
    QWidget* card = route->frame();
    ASSERT_NE(card, nullptr);
    // Geometry is read after this, once the layout has given the widgets their final places.
    settle();
    saveScreenshot(window, QStringLiteral("product_label_margins"));
    // The content's rectangle in the card's coordinates, so that the margins can be read off
    // directly.
    const QRect inCard(dialog->mapTo(card, QPoint(0, 0)), dialog->size());
    SCOPED_TRACE(QStringLiteral("content %1,%2 %3x%4 in a card %5x%6")
                     .arg(inCard.x()).arg(inCard.y()).arg(inCard.width()).arg(inCard.height())
                     .arg(card->width()).arg(card->height()).toStdString());
    EXPECT_GE(inCard.left(), 16);
    // QRect::right() is left + width - 1, hence the extra 1. In a card 600 wide, content whose
    // right edge is 583 leaves 600 - 1 - 583 = 16.
    EXPECT_GE(card->width() - 1 - inCard.right(), 16);
    EXPECT_GE(card->height() - 1 - inCard.bottom(), 16);
    for (QWidget* field : {static_cast<QWidget*>(dialog->copiesField()), static_cast<QWidget*>(dialog->rows().first())}) {
        const QRect shown(field->mapTo(card, QPoint(0, 0)), field->size());
        // The sides and the bottom are drawn in by 16, but the top is not, so this check asks for
        // no margin above the field.
        EXPECT_TRUE(card->rect().adjusted(16, 0, -16, -16).contains(shown));
    }
}

TEST_F(ProductLabelDialogTest, AnEmptyOrZeroCopiesFieldPrintsOneLabelPerProduct)
{
    storeCatalogue();
    // An empty text and "0" both count as one copy, and spaces around a number are ignored.
    for (const QString& copies : {QString(), QStringLiteral("0"), QStringLiteral(" 3 ")}) {
        SCOPED_TRACE(copies.toStdString());
        // The records are shared by the three rounds; left uncleared, the counts of one round
        // would run into the next.
        printing->calls.clear();
        printed.clear();
        bars.clear();
        ASSERT_NE(open(), nullptr);
        tick(QStringLiteral("Алим"));
        tick(QStringLiteral("Гүзээлзгэнэ"));
        dialog->copiesField()->setText(copies);
        tapPrint();
        ASSERT_TRUE(printToTheEnd());
        // With two products ticked, the three rounds print 2, 2 and 6 labels.
        const int each = copies.trimmed() == QLatin1String("3") ? 3 : 1;
        EXPECT_EQ(printing->calls.size(), 2 * each);
        drainBars();
        EXPECT_EQ(bars, QStringList{QStringLiteral("%1 шошго амжилттай хэвлэгдлээ").arg(2 * each)});
    }
}

TEST_F(ProductLabelDialogTest, NothingSelectedOrNoPrinterPrintsNothing)
{
    storeCatalogue();
    ASSERT_NE(open(), nullptr);
    tapPrint();
    step(std::chrono::milliseconds(20));
    // Noted by hand, because nothing prints here and the dialog does not close, so printToTheEnd()
    // would run to its limit.
    note();
    EXPECT_EQ(bars, QStringList{QStringLiteral("Хэвлэх бараа сонгоно уу")});
    EXPECT_EQ(dialog->shownView(), QStringLiteral("selection"));
    EXPECT_TRUE(route->isOpen());
    // The first message has to be gone before the second half, or note() would record it again
    // after the list is cleared.
    drainBars();

    // The printer went away: nothing prints and the dialog closes.
    printing->printers.clear();
    bars.clear();
    tick(QStringLiteral("Алим"));
    tapPrint();
    ASSERT_TRUE(printToTheEnd());
    EXPECT_TRUE(printing->calls.isEmpty());
    EXPECT_EQ(bars, QStringList{QStringLiteral("Принтер холбогдоогүй байна")});
}

TEST_F(ProductLabelDialogTest, AFailedLabelIsReportedPrintingGoesOnAndTheReportCountsWhatPrinted)
{
    storeCatalogue();
    ASSERT_NE(open(), nullptr);
    tick(QStringLiteral("Алим"));
    tick(QStringLiteral("Банан"));
    tick(QStringLiteral("Гүзээлзгэнэ"));
    tapPrint();
    // The loop of printToTheEnd() is written out here because the failure has to be armed between
    // two labels.
    QPointer<DialogRoute> open(route);
    bool armed = false;
    ASSERT_TRUE(stepUntil([&] { return !open || !open->isOpen(); }, std::chrono::seconds(20), [&] {
        note();
        // Several steps can pass while the count of calls is still 1. The flag sees to it that the
        // failure is set once, so the third label prints normally.
        if (printing->calls.size() == 1 && !armed) {
            armed = true;
            printing->printThrows = 1; // the second label's print call fails
        }
    }));
    // The failed call is counted too: three calls, of which two printed a label.
    EXPECT_EQ(printing->calls.size(), 3);
    ASSERT_EQ(printed.size(), 3);
    EXPECT_EQ(printed.last().item, QStringLiteral("Гүзээлзгэнэ (1/1)"));
    drainBars();
    // The failure is reported first with the product's name, then the closing report gives the
    // printed labels against the planned ones, "2 / 3".
    ASSERT_EQ(bars.size(), 2) << bars.join(QLatin1String(" | ")).toStdString();
    EXPECT_TRUE(bars[0].startsWith(QStringLiteral("Банан хэвлэхэд алдаа гарлаа: "))) << bars[0].toStdString();
    EXPECT_EQ(bars[1], QStringLiteral("2 / 3 шошго амжилттай хэвлэгдлээ"));
}

TEST_F(ProductLabelDialogTest, SelectAllIsMixedClearsAndSelectsEveryLoadedItem)
{
    // 57 numbered items and the three named ones make 60: a first page of 50 and a second of 10.
    storeCatalogue(57);
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(dialog->rows().size(), 50);
    // The box has three values: false for no selection, true for everything loaded, and no value
    // for a part of it.
    EXPECT_EQ(dialog->selectAll()->value(), std::optional<bool>(false));
    for (int i = 0; i < 10; ++i)
        QTest::mouseClick(dialog->rows()[i]->checkBox(), Qt::LeftButton);
    EXPECT_EQ(dialog->selectAll()->value(), std::nullopt); // mixed
    // From the mixed state a click clears the selection rather than completing it; the next click,
    // from the empty state, selects all.
    QTest::mouseClick(dialog->selectAll(), Qt::LeftButton);
    EXPECT_TRUE(dialog->selected().isEmpty());
    EXPECT_EQ(dialog->selectAll()->value(), std::optional<bool>(false));
    QTest::mouseClick(dialog->selectAll(), Qt::LeftButton);
    // All means the loaded rows, 50 here, and not the 60 items in the store.
    EXPECT_EQ(dialog->selected().size(), 50);
    EXPECT_EQ(dialog->selectAll()->value(), std::optional<bool>(true));
    QTest::mouseClick(dialog->selectAll(), Qt::LeftButton);
    EXPECT_TRUE(dialog->selected().isEmpty());

    // Scrolling to the end loads the next page.
    dialog->list()->verticalScrollBar()->setValue(dialog->list()->verticalScrollBar()->maximum());
    ASSERT_TRUE(stepUntil([&] { return dialog->rows().size() == 60; }));
}

TEST_F(ProductLabelDialogTest, ALargeCatalogueOpensWithOnePageOfRowsAndScrollingPagesOn)
{
    // 500 items with the named ones, far more than a page, so building a row for each would show
    // in the counts below.
    storeCatalogue(497);
    {
        // Made, before any turn of the event loop, the dialog holds the rows of the first
        // page and no more.
        QWidget frame;
        // The style sheet on the frame makes the move matter: a widget that is already polished is
        // styled again when it comes under a parent with a sheet.
        frame.setStyleSheet(QStringLiteral("QScrollArea > QWidget > QWidget { background: transparent; }"));
        auto* frameColumn = new QVBoxLayout(&frame);
        // Declared after `frame`, so it is destroyed first and takes itself out of the frame. The
        // other way round the frame would delete its child and the unique_ptr would delete it a
        // second time.
        const std::unique_ptr<ProductLabelDialog> made =
            std::make_unique<ProductLabelDialog>(scope, std::make_shared<DialogHandler>(), wrapper);
        EXPECT_EQ(made->rows().size(), ProductService::kPageSize);
        // Moved into a frame before it shows, as the dialogs open, it has not measured and
        // polished its rows yet: each further move would polish them all again.
        frameColumn->addWidget(made.get());
        const QLabel* title = made->rows().first()->titleLabel();
        // Qt sets this attribute when a widget is polished, so it tells whether that work has been
        // done yet.
        EXPECT_FALSE(title->testAttribute(Qt::WA_WState_Polished));
        EXPECT_FALSE(made->rows().first()->subtitleLabel()->testAttribute(Qt::WA_WState_Polished));
        // Shown, it shows its rows at once, reloads its first page and finds the rows it was
        // made with.
        const QList<QPointer<DefaultCheckBoxTile>> madeRows(made->rows().begin(), made->rows().end());
        frame.resize(600, 700);
        frame.show();
        EXPECT_TRUE(title->isVisible());
        EXPECT_TRUE(title->testAttribute(Qt::WA_WState_Polished));
        ASSERT_TRUE(stepUntil([&] {
            const ProductsState& s = made->notifier().state();
            return !s.isLoading && s.labelPrintState == ProductWidgetState::finished;
        }));
        step(std::chrono::milliseconds(20));
        EXPECT_EQ(QList<QPointer<DefaultCheckBoxTile>>(made->rows().begin(), made->rows().end()), madeRows);
    }
    // Opened without open(), because the view is checked before the wait for the load: the
    // selection has to be there from the start.
    route = command("printProductBarcode");
    dialog = route ? route->findChild<ProductLabelDialog*>() : nullptr;
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->shownView(), QStringLiteral("selection"));
    ASSERT_TRUE(stepUntil([&] { return !dialog->notifier().state().isLoading && dialog->rows().size() == 50; }));
    EXPECT_NE(row(QStringLiteral("Алим")), nullptr) << "the list starts at the top";
    // Each scroll to the end adds one page of 50. The step before it matters, since the scroll
    // bar's maximum follows from the rows already laid out.
    for (const qsizetype next : {100, 150}) {
        step(std::chrono::milliseconds(20)); // the list lays its new rows out
        dialog->list()->verticalScrollBar()->setValue(dialog->list()->verticalScrollBar()->maximum());
        ASSERT_TRUE(stepUntil([&] { return dialog->rows().size() == next; })) << next;
    }
}

TEST_F(ProductLabelDialogTest, NoWidgetOfTheRowsCarriesAStyleSheetOfItsOwn)
{
    // A page of rows is a few hundred widgets: a sheet of each one's own is parsed and polished
    // for each, and again each time the dialog moves to a new parent as it opens.
    storeCatalogue(57);
    ASSERT_NE(open(), nullptr);
    ASSERT_EQ(dialog->rows().size(), 50);
    // The search goes through all levels, so the labels and boxes inside the rows are included.
    const QList<QWidget*> inRows = dialog->list()->widget()->findChildren<QWidget*>();
    // Guards against passing on an empty or nearly empty list: 50 rows with more than four widgets
    // each.
    ASSERT_GT(inRows.size(), 50 * 4);
    QStringList withSheets;
    for (const QWidget* widget : inRows)
        if (!widget->styleSheet().isEmpty())
            withSheets.append(QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(widget->metaObject()->className()),
                                                             widget->objectName(), widget->styleSheet()));
    // Rows are alike, so one offending sheet would turn up 50 times; a failure lists it once.
    withSheets.removeDuplicates();
    EXPECT_EQ(withSheets, QStringList{});
}

TEST_F(ProductLabelDialogTest, TheSearchRunsOnceAfterTheLastKeyAndKeepsTheSelection)
{
    storeCatalogue(20);
    ASSERT_NE(open(), nullptr);
    tick(QStringLiteral("Гүзээлзгэнэ"));
    int loads = 0;
    // The listener may hear several states during one load, so a load is counted when isLoading
    // goes from false to true.
    const Subscription counting = dialog->notifier().listen([&loads, last = false](const ProductsState& s) mutable {
        if (s.isLoading && !last)
            ++loads;
        last = s.isLoading;
    });
    dialog->searchField()->editor()->setFocus();
    typeToFocus(clock, QStringLiteral("БАНАН"), std::chrono::milliseconds(100));
    // The keys come 100 ms apart and another 290 ms pass without a load, so a key restarts the
    // wait instead of letting the first one run out.
    step(std::chrono::milliseconds(290));
    EXPECT_EQ(loads, 0);
    ASSERT_TRUE(stepUntil([&] { return loads == 1 && !dialog->notifier().state().isLoading; }));
    // More time after the load shows that the earlier keys left no second search behind.
    step(std::chrono::milliseconds(500));
    EXPECT_EQ(loads, 1);
    // The query is kept in lower case, which is how "БАНАН" finds "Банан".
    EXPECT_EQ(dialog->notifier().state().searchQuery, QStringLiteral("банан"));
    ASSERT_EQ(dialog->rows().size(), 1);
    tick(QStringLiteral("Банан"));
    // "Гүзээлзгэнэ" is no longer among the rows but still selected; the search narrows the list,
    // not the selection.
    ASSERT_EQ(dialog->selected().size(), 2);

    // A search that finds nothing says so and keeps the selection.
    dialog->searchField()->editor()->setFocus();
    typeToFocus(clock, QStringLiteral("Х"), std::chrono::milliseconds(100));
    // Both conditions are needed: the rows of the last search stay until the new one has an
    // answer.
    ASSERT_TRUE(stepUntil([&] { return dialog->rows().isEmpty() && !dialog->notifier().state().isLoading; }));
    const auto* empty = dialog->findChild<QLabel*>(QStringLiteral("productLabelEmpty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisibleTo(dialog));
    EXPECT_EQ(empty->text(), QStringLiteral("Бараа олдсонгүй"));
    EXPECT_EQ(dialog->selected().size(), 2);
    EXPECT_EQ(dialog->selected()[0].name, QStringLiteral("Гүзээлзгэнэ"));

    // Printing starts from the selection while the list is empty, and the labels come in the order
    // of ticking.
    tapPrint();
    ASSERT_TRUE(printToTheEnd());
    ASSERT_EQ(printed.size(), 2) << ::testing::PrintToString(printed);
    EXPECT_EQ(printed[0].item, QStringLiteral("Гүзээлзгэнэ (1/1)"));
    EXPECT_EQ(printed[1].item, QStringLiteral("Банан (1/1)"));
}

TEST_F(ProductLabelDialogTest, ClosingWhilePrintingAsksFirstAndFromTheSelectionClosesAtOnce)
{
    storeCatalogue();
    ASSERT_NE(open(), nullptr);
    auto* frame = qobject_cast<TitledDialogFrame*>(route->frame());
    ASSERT_NE(frame, nullptr);
    tick(QStringLiteral("Алим"));
    dialog->copiesField()->setText(QStringLiteral("3"));
    tapPrint();
    // One of three labels is out, so the close below comes in the middle of a run.
    ASSERT_TRUE(stepUntil([&] { note(); return printing->calls.size() == 1; }));

    frame->requestClose();
    step(std::chrono::milliseconds(20));
    // The question opens as a dialog of its own above the label dialog, so the top dialog is no
    // longer `route`.
    DialogRoute* question = dialogs.topDialog();
    ASSERT_NE(question, route);
    DialogWindow::settle(question);
    EXPECT_EQ(question->findChild<QLabel*>(QStringLiteral("confirmationTitle"))->text(), QStringLiteral("Анхаар"));
    EXPECT_EQ(question->findChild<QLabel*>(QStringLiteral("confirmationMessage"))->text(),
              QStringLiteral("Хэвлэх процесс дуусаагүй байна. Та цуцлахдаа итгэлтэй байна уу?"));
    QPushButton* no = nullptr;
    // The buttons are told apart by their text; here it is the answer that refuses to cancel.
    for (QPushButton* button : question->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Үгүй"))
            no = button;
    ASSERT_NE(no, nullptr);
    QTest::mouseClick(no, Qt::LeftButton);
    ASSERT_TRUE(printToTheEnd());
    EXPECT_EQ(printing->calls.size(), 3); // "Үгүй" went on printing

    // "Тийм" closes the dialog, and no further label prints.
    printing->calls.clear();
    // A new dialog, so `route` and `dialog` now point at the second one, and the call count has
    // started again from zero.
    ASSERT_NE(open(), nullptr);
    tick(QStringLiteral("Алим"));
    dialog->copiesField()->setText(QStringLiteral("3"));
    tapPrint();
    ASSERT_TRUE(stepUntil([&] { return printing->calls.size() == 1; }));
    qobject_cast<TitledDialogFrame*>(route->frame())->requestClose();
    step(std::chrono::milliseconds(20));
    question = dialogs.topDialog();
    ASSERT_NE(question, route);
    DialogWindow::settle(question);
    QPushButton* yes = nullptr;
    for (QPushButton* button : question->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Тийм"))
            yes = button;
    ASSERT_NE(yes, nullptr);
    // Taken before the click, as the route may be deleted when the answer closes it.
    QPointer<DialogRoute> printingDialog(route);
    QTest::mouseClick(yes, Qt::LeftButton);
    // Long enough for a loop still running to show itself: the count has to stay at the one label
    // printed before the close.
    step(std::chrono::milliseconds(2000));
    EXPECT_TRUE(!printingDialog || !printingDialog->isOpen());
    EXPECT_EQ(printing->calls.size(), 1);

    ASSERT_NE(open(), nullptr);
    auto* selectionFrame = qobject_cast<TitledDialogFrame*>(route->frame());
    QPointer<DialogRoute> selection(route);
    // Nothing is printing, so the guard lets the dialog go without a question.
    selectionFrame->requestClose();
    step(std::chrono::milliseconds(20));
    EXPECT_TRUE(!selection || !selection->isOpen());
    // No dialog is left at all, which also shows that no confirmation was opened.
    EXPECT_EQ(dialogs.topDialog(), nullptr);
}

} // namespace
