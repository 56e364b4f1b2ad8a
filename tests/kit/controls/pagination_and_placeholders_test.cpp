/*
 * Checks the paging footer and the placeholders for loading and for an empty list. The footer gets
 * one settings struct: offset, page size, total and row count decide its texts, page buttons and
 * enabled state, and the callbacks report its taps. The helpers read the page numbers back from
 * the buttons, so the tests compare what is on screen. The placeholder test lays three widgets
 * side by side in one panel and saves a picture of them.
 */
#include "kit/controls/busy_spinner.h"
#include "kit/controls/pagination_footer.h"
#include "kit/controls/qir_loading.h"

#include "support/kit_driver.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <QToolButton>
#include <QVBoxLayout>

using namespace zarv;
using namespace zarv::test;

namespace {

// Keeps the order of the buttons, so a comparison also catches pages that are right but out of
// order.
QList<int> shownPages(const PaginationFooter& footer)
{
    QList<int> pages;
    for (QToolButton* b : footer.pageButtons())
        pages << b->text().toInt();
    return pages;
}

// Finds the current page by the "current" property on its button. The -1 for no marked button
// equals no expected page, so a missing mark fails the test.
int currentShown(const PaginationFooter& footer)
{
    for (QToolButton* b : footer.pageButtons())
        if (b->property("current").toBool())
            return b->text().toInt();
    return -1;
}

} // namespace

TEST(PaginationFooter, ShowsTheRowsAndUpToFivePagesAroundTheCurrentOne)
{
    struct Case {
        const char* name;
        int offset, pageSize, total, rows;
        const char* label;
        QList<int> pages;
        int current;
        bool back, forward;
    };
    // Offset 40 with 10 a page is page 40 / 10 + 1 = 5, and 95 rows make 10 pages. The five
    // buttons centre on the current page, 3 to 7, but shift at the ends: 1 to 5 on page 1, 6 to 10
    // on page 10. The label runs from offset + 1 to offset + rows, so 90 with 5 rows reads 91–95.
    // In this table back matches offset > 0 and forward matches offset + pageSize < total, which
    // is why page size 0 still allows forward: 0 + 0 < 30.
    const Case cases[] = {
        {"empty list", 0, 10, 0, 0, "0 / 0 мөр", {1}, 1, false, false},
        {"middle", 40, 10, 95, 10, "41–50 / 95 мөр", {3, 4, 5, 6, 7}, 5, true, true},
        {"first page", 0, 10, 95, 10, "1–10 / 95 мөр", {1, 2, 3, 4, 5}, 1, false, true},
        {"last page", 90, 10, 95, 5, "91–95 / 95 мөр", {6, 7, 8, 9, 10}, 10, true, false},
        {"three pages", 0, 10, 25, 10, "1–10 / 25 мөр", {1, 2, 3}, 1, false, true},
        {"page without rows", 20, 10, 25, 0, "– / 25 мөр", {1, 2, 3}, 3, true, false},
        {"page size 0", 0, 0, 30, 0, "– / 30 мөр", {1}, 1, false, true},
    };
    KitWindow ui;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* footer = ui.place(new PaginationFooter({.offset = c.offset, .pageSize = c.pageSize, .total = c.total,
                                                      .rowsOnPage = c.rows}),
                                QSize(900, 60));
        EXPECT_EQ(footer->rangeView()->text(), QString::fromUtf8(c.label));
        EXPECT_EQ(shownPages(*footer), c.pages);
        EXPECT_EQ(currentShown(*footer), c.current);
        EXPECT_EQ(footer->firstButton()->isEnabled(), c.back);
        EXPECT_EQ(footer->previousButton()->isEnabled(), c.back);
        EXPECT_EQ(footer->nextButton()->isEnabled(), c.forward);
        EXPECT_EQ(footer->lastButton()->isEnabled(), c.forward);
        // All cases share one window, so each footer goes before the next is placed.
        delete footer;
    }
}

TEST(PaginationFooter, ButtonsCallTheOwnerAndLoadingDisablesEverything)
{
    KitWindow ui;
    QStringList calls;
    // The settings stay in a variable because the second half of the test sends them again with
    // just the loading flag changed.
    PaginationFooterSettings s{.offset = 40, .pageSize = 10, .total = 95, .rowsOnPage = 10,
                               .onFirst = [&] { calls << QStringLiteral("first"); },
                               .onPrevious = [&] { calls << QStringLiteral("previous"); },
                               .onNext = [&] { calls << QStringLiteral("next"); },
                               .onLast = [&] { calls << QStringLiteral("last"); },
                               .onPage = [&](int p) { calls << QString::number(p); }};
    auto* footer = ui.place(new PaginationFooter(s), QSize(900, 60));
    EXPECT_EQ(footer->previousButton()->text(), QStringLiteral("Өмнөх"));
    EXPECT_EQ(footer->nextButton()->text(), QStringLiteral("Дараах"));
    EXPECT_EQ(footer->firstButton()->toolTip(), QStringLiteral("Эхний хуудас"));
    EXPECT_EQ(footer->lastButton()->toolTip(), QStringLiteral("Сүүлийн хуудас"));
    tap(footer->firstButton());
    tap(footer->previousButton());
    // Page 5 is current and the buttons show 3 to 7, so index 1 is page 4 and index 2 is page 5.
    tap(footer->pageButtons().at(1)); // page 4
    tap(footer->pageButtons().at(2)); // page 5, the current one
    tap(footer->nextButton());
    press(footer->lastButton(), Qt::Key_Space);
    // There is no "5" in the list: a tap on the current page must not call the owner.
    EXPECT_EQ(calls, (QStringList{"first", "previous", "4", "next", "last"}));
    ASSERT_FALSE(saveScreenshot(*footer, QStringLiteral("pagination_footer")).isEmpty());

    // Drops the calls from the first half, so that an empty list at the end speaks for the loading
    // state alone.
    calls.clear();
    s.loading = true;
    footer->setSettings(s);
    KitWindow::settleEvents();
    // The search also finds tool buttons that are not on screen, and those are skipped. The
    // visible ones are tapped as well as checked, to show that no callback gets through.
    for (QToolButton* b : footer->findChildren<QToolButton*>()) {
        if (!b->isVisible())
            continue;
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        tap(b);
    }
    EXPECT_TRUE(calls.isEmpty());
    saveScreenshot(*footer, QStringLiteral("pagination_footer_loading"));
}

TEST(Placeholders, LoadingCaptionAndEmptyListTexts)
{
    KitWindow ui;
    auto* panel = new QWidget;
    auto* row = new QHBoxLayout(panel);
    auto* waiting = new QirLoading({.height = 80, .width = 80, .margin = QMargins(4, 4, 4, 4)}, panel);
    auto* percent = new QirLoading({.caption = QStringLiteral("50%")}, panel);
    auto* empty = new QirNoItemFound(QStringLiteral("Бараа олдсонгүй"), panel);
    row->addWidget(waiting);
    row->addWidget(percent);
    row->addWidget(empty);
    ui.place(panel, QSize(720, 240));

    EXPECT_EQ(waiting->shownCaption(), QStringLiteral("Түр хүлээнэ үү..."));
    EXPECT_EQ(percent->shownCaption(), QStringLiteral("50%"));
    // 80 plus a margin of 4 on both sides gives 88.
    EXPECT_EQ(waiting->box()->size(), QSize(88, 88)) << "the box and its margin";
    BusySpinner* cube = waiting->spinner();
    EXPECT_EQ(cube->kind(), SpinnerKind::foldingCube);
    // The cube is 50 × 50 although this box is 80 × 80, so its size does not follow the box.
    EXPECT_EQ(cube->size(), QSize(50, 50));
    EXPECT_EQ(cube->cycleMs(), 2400);
    EXPECT_EQ(cube->colour(), MaterialColors::blue);
    EXPECT_EQ(cube->alternateColour(), MaterialColors::lightBlue);
    EXPECT_EQ(waiting->captionLabel()->property("qirTextRole").toString(), QStringLiteral("titleMedium"));
    // Clearing the caption brings the default waiting text back; it does not leave the label
    // blank.
    percent->setCaption(QString());
    EXPECT_EQ(percent->shownCaption(), QStringLiteral("Түр хүлээнэ үү..."));

    // The title is the widget's own text, and the text given to the constructor becomes the detail
    // line under it.
    EXPECT_EQ(empty->titleLabel()->text(), QStringLiteral("Жагсаалт хоосон"));
    EXPECT_EQ(empty->detailLabel()->text(), QStringLiteral("Бараа олдсонгүй"));
    // qWait keeps the event loop running, so the animation moves on in the meantime; a plain sleep
    // would freeze it.
    QTest::qWait(700); // a moment of the fold, for the picture
    ASSERT_FALSE(saveScreenshot(*panel, QStringLiteral("loading_and_empty")).isEmpty());
}
