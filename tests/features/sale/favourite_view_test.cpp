/*
 * Drives the favourites page of the sale screen, from its static slot arithmetic up to tapping,
 * editing and filling a page through real widgets. The first two tests call static functions and
 * need no window. The others change the shared sale state first, build a view through the fixture,
 * let it settle, then read both the grid and the state, because a page can hold entries that its
 * grid has no slot for. Cart lines and toasts show what a tap did.
 */
#include "features/sale/sale_home_fixture.h"

#include "features/sale/presentation/favourites/qir_favourite_add_item_view.h"
#include "features/sale/presentation/product_tile.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/dialogs/dialog_service.h"

#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

using namespace zarv;
using namespace zarv::test;

namespace {

TEST(FavouriteGrid, SlotsByPageWidth)
{
    // Widths sit on both sides of each breakpoint (399/400, 599/600, 799/800, 999/1000), so a
    // comparison that is off by one fails here. 1600 shows that the count stays at 36 beyond the
    // last one.
    const QList<std::pair<double, int>> slots{{399, 4}, {400, 9},   {599, 9},   {600, 16},
                                              {799, 16}, {800, 25}, {999, 25}, {1000, 36}, {1600, 36}};
    for (const auto& [width, expected] : slots)
        EXPECT_EQ(QirFavouriteView::slotCountFor(width), expected) << width;
    EXPECT_DOUBLE_EQ(QirFavouriteView::aspectRatioFor(399), 0.8);
    EXPECT_DOUBLE_EQ(QirFavouriteView::aspectRatioFor(400), 0.9);
    EXPECT_DOUBLE_EQ(QirFavouriteView::aspectRatioFor(1000), 1.1);
}

TEST(FavouriteGrid, ChosenItemsFillTheFreeSlotsInOrder)
{
    QList<ItemRef> chosen;
    for (int i = 1; i <= 5; ++i)
        chosen.append(catalogueItem(QStringLiteral("c%1").arg(i), QStringLiteral("c%1").arg(i)));
    // On nine slots, 0 to 8, the taken indices leave 0, 4 and 7 free. Index 20 lies outside the
    // grid and uses up no slot. Five items meet three free slots, so c4 and c5 get no pair.
    const FavouriteItemTabModel page = favouritePage(1, QStringLiteral("Ундаа"), {1, 2, 3, 5, 6, 8, 20});
    const auto pairs = QirFavouriteView::pairWithFreeSlots(*page.models, 9, chosen);
    QStringList filled;
    for (const auto& [slot, item] : pairs)
        filled.append(QString::number(slot) + QLatin1Char('=') + *item->pk);
    EXPECT_EQ(filled, (QStringList{QStringLiteral("0=c1"), QStringLiteral("4=c2"), QStringLiteral("7=c3")}));
    EXPECT_TRUE(QirFavouriteView::pairWithFreeSlots(*page.models, 9, {}).isEmpty());
}

class FavouriteViewTest : public SaleHomeFixture {
protected:
    /// Page 1 of the tab state shown alone, `width` wide.
    QirFavouriteView* showPage(int width, int height = 700)
    {
        state().setCurrentIndex(1);
        // The callback writes to this fixture, so the view must not outlive it; `pages` takes
        // ownership below.
        auto* view = new QirFavouriteView(1, QStringLiteral("Ундаа"), [this] { ++longPresses; });
        window.place(view, QSize(width, height));
        settle();
        pages.emplace_back(view);
        return view;
    }
    // Counts the slots of the built grid that carry an item. Entries whose index is beyond the
    // grid are not seen here, which is why tests also check the size of the page's models.
    int filledSlots(const QirFavouriteView& view) const
    {
        int n = 0;
        for (const QirFavouriteGridItem* item : view.gridItems())
            n += item->item() ? 1 : 0;
        return n;
    }
    // Members are destroyed in reverse order, which would end longPresses before the views.
    // Clearing here destroys the views while the counter they capture and the fixture's window
    // still exist.
    ~FavouriteViewTest() override { pages.clear(); }

    std::vector<std::unique_ptr<QirFavouriteView>> pages;
    int longPresses = 0;
};

TEST_F(FavouriteViewTest, TheGridFollowsTheWidthAndKeepsHiddenEntries)
{
    state().addFavouriteTab(QStringLiteral("Ундаа"), 1);
    state().setCurrentIndex(1);
    // The entry sits at index 20, which a grid of 4 or 9 slots cannot show but one of 36 can.
    state().addTempFavouriteItem(QString(), favouritePage(1, QString(), {20}).models->first());
    state().setEditfavourite(true);
    for (const auto& [width, slots] : {std::pair{399, 4}, {400, 9}, {1000, 36}}) {
        SCOPED_TRACE(width);
        QirFavouriteView* view = showPage(width);
        EXPECT_EQ(view->gridItems().size(), slots);
        EXPECT_EQ(filledSlots(*view), width >= 1000 ? 1 : 0) << "slot 20 shows only on a grid that has it";
    }
    // The first view was built 399 wide with 4 slots. Resizing that same view must rebuild its
    // grid to 36 and bring the entry at 20 into sight.
    QirFavouriteView* view = pages.front().get();
    view->resize(1200, 700);
    settle();
    EXPECT_EQ(view->gridItems().size(), 36);
    EXPECT_EQ(filledSlots(*view), 1);
    EXPECT_EQ(state().favourite(1)->models->size(), 1) << "a hidden entry stays on its page";
}

TEST_F(FavouriteViewTest, AnEmptyPageInvitesOutsideEditModeAndOffersEmptySlotsInIt)
{
    state().addFavouriteTab(QStringLiteral("Ундаа"), 1);
    QirFavouriteView* view = showPage(500);
    ASSERT_NE(view->placeholder(), nullptr);
    EXPECT_TRUE(view->gridItems().isEmpty());
    saveScreenshot(*view, QStringLiteral("favourite_placeholder"));

    // The button changes the shared state, not just this view. After settling, the view has
    // swapped the placeholder for the nine empty slots of a 500 wide page.
    view->placeholder()->button()->click();
    settle();
    EXPECT_TRUE(state().editFavourite());
    EXPECT_EQ(view->placeholder(), nullptr);
    ASSERT_EQ(view->gridItems().size(), 9);
    for (const QirFavouriteGridItem* slot : view->gridItems())
        EXPECT_NE(slot->addMark(), nullptr);
}

TEST_F(FavouriteViewTest, ATileAddsTheItemAsTheCatalogueHoldsItNow)
{
    const auto milk = item({.pk = QStringLiteral("milk"), .price = 1000.0, .name = QStringLiteral("Сүү")});
    const auto gone = std::make_shared<ItemModel>(*catalogueItem(QStringLiteral("gone"), QStringLiteral("Хуучин")));
    state().addFavouriteTab(QStringLiteral("Ундаа"), 1);
    state().setCurrentIndex(1);
    state().addTempFavouriteItem(QString(), {std::nullopt, milk, 0});
    state().addTempFavouriteItem(QString(), {std::nullopt, gone, 1});
    // The favourite entry keeps pointing at the object priced 1000, as this is a separate copy. A
    // price of 1200 on the tile or the cart line can therefore only come from the product box.
    ItemModel repriced = *milk;
    repriced.price = 1200.0;
    ASSERT_TRUE(service().productBox()->put(BoxKey(QStringLiteral("milk")), repriced).ok());

    QirFavouriteView* view = showPage(500);
    QirFavouriteGridItem* milkSlot = view->gridItems().at(0);
    ASSERT_NE(milkSlot->tile(), nullptr);
    EXPECT_DOUBLE_EQ(milkSlot->tile()->price(), 1200.0) << "the tile shows what a tap charges";
    tap(milkSlot->tile());
    ASSERT_EQ(lines().size(), 1);
    EXPECT_DOUBLE_EQ(lines().first().price, 1200.0);

    tap(view->gridItems().at(1)->tile());
    EXPECT_EQ(lines().size(), 1) << "an item gone from the catalogue adds nothing";
    EXPECT_TRUE(toasts().contains(QStringLiteral("Бүртгэлгүй бараа")));

    // Edit mode: tiles sell nothing, the delete button empties the slot.
    state().setEditfavourite(true);
    settle();
    // Slots are fetched again after each settle, since a change of mode or content may replace the
    // slot widgets.
    milkSlot = view->gridItems().at(0);
    tap(milkSlot->tile());
    EXPECT_DOUBLE_EQ(lines().first().quantity, 1.0);
    ASSERT_NE(milkSlot->deleteButton(), nullptr);
    milkSlot->deleteButton()->click();
    settle();
    EXPECT_EQ(view->gridItems().at(0)->item(), nullptr);
    // Deleting removes the entry from the page instead of blanking it: of the two entries, the one
    // at index 1 is left.
    EXPECT_EQ(state().favourite(1)->models->size(), 1);
}

TEST_F(FavouriteViewTest, ALongPressOnATileStartsEditing)
{
    const auto milk = item({.pk = QStringLiteral("milk")});
    state().addFavouriteTab(QStringLiteral("Ундаа"), 1);
    state().setCurrentIndex(1);
    state().addTempFavouriteItem(QString(), {std::nullopt, milk, 0});
    // The manual clock is installed before the view exists, so the press can be timed without real
    // waiting.
    ManualClock clock;
    ScopedClock installed(clock);
    QirFavouriteView* view = showPage(500);
    ProductTile* tile = view->gridItems().at(0)->tile();
    QTest::mousePress(tile, Qt::LeftButton, Qt::NoModifier, tile->rect().center());
    // The clock moves by exactly the threshold between press and release. The release that follows
    // must not count as a tap as well, hence the empty cart.
    clock.advance(std::chrono::milliseconds(QirDynamicButton::kLongPressMs));
    QTest::mouseRelease(tile, Qt::LeftButton, Qt::NoModifier, tile->rect().center());
    EXPECT_EQ(longPresses, 1);
    EXPECT_TRUE(lines().isEmpty());
}

TEST_F(FavouriteViewTest, ThePickerFillsTheFreeSlotsOfThePage)
{
    QList<ItemRef> catalogue;
    for (int i = 1; i <= 5; ++i)
        catalogue.append(catalogueItem(QStringLiteral("n%1").arg(i), QStringLiteral("Бараа %1").arg(i)));
    // Page 0 returns the five items and later pages an empty list, which ends the paging. The list
    // is captured by value because the state object keeps the function beyond this statement.
    QirSaleState::instance().setSyncItem(
        [catalogue](int page, std::optional<QString>, std::optional<QString>,
                    std::optional<QString>) -> QCoro::Task<QList<ItemRef>> { co_return page == 0 ? catalogue : QList<ItemRef>(); });
    state().addFavouriteTab(QStringLiteral("Ундаа"), 1);
    state().setCurrentIndex(1);
    // Six taken slots leave 0, 4 and 7 free on the nine-slot page.
    for (qint64 slot : {1, 2, 3, 5, 6, 8})
        state().addTempFavouriteItem(QString(), favouritePage(1, QString(), {slot}).models->first());
    state().setEditfavourite(true);
    QirFavouriteView* view = showPage(500);

    view->gridItems().at(0)->tap();
    settle();
    DialogRoute* dialog = window.dialogs.topDialog();
    ASSERT_NE(dialog, nullptr);
    auto* picker = dialog->findChild<QirFavouriteAddItemView*>();
    ASSERT_NE(picker, nullptr);
    for (const ItemRef& item : picker->loadedItems())
        picker->toggle(item);
    picker->confirm();
    settle();
    EXPECT_EQ(window.dialogs.topDialog(), nullptr);
    // The page now mixes the preset entries with the picked ones; the key prefix n keeps the
    // picked ones. n4 and n5 were toggled too but found no free slot.
    QStringList filled;
    for (const FavouriteItemModel& entry : *state().favourite(1)->models)
        if (entry.item->pk->startsWith(QLatin1Char('n')))
            filled.append(QString::number(*entry.index) + QLatin1Char('=') + *entry.item->pk);
    EXPECT_EQ(filled, (QStringList{QStringLiteral("0=n1"), QStringLiteral("4=n2"), QStringLiteral("7=n3")}));
    saveScreenshot(*view, QStringLiteral("favourite_page_edit"));
}

} // namespace
