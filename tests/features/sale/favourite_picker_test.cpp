/*
 * Tests the picker that adds products to the favourites page, fed by a small paged catalogue
 * instead of the real loader. A test fills the catalogue, calls open(), which installs the loader,
 * builds the view and waits for the first page, and then drives the view through its own methods.
 * The catalogue notes each page asked for, so tests can check the requests as well as the items
 * shown. Chosen products come back through the callback into a list of lists, one entry per call.
 */
#include "features/sale/sale_home_fixture.h"

#include "features/sale/presentation/favourites/qir_favourite_add_item_view.h"
#include "kit/controls/default_check_box.h"
#include "kit/dialogs/dialog_handler.h"

#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <QLabel>

using namespace zarv;
using namespace zarv::test;

namespace {

/// A catalogue served by pages of 20, every request noted.
struct PagedCatalogue {
    // All items in list order; the loader filters and cuts its pages from this list at each
    // request, so a test may change it between loads.
    QList<ItemRef> items;
    QList<int> requests;
    bool fail = false;

    void install()
    {
        // The loader captures this struct by pointer and is stored in a shared instance, so it
        // must not be called after the catalogue is gone.
        QirSaleState::instance().setSyncItem([this](int page, std::optional<QString> type, std::optional<QString> search,
                                                    std::optional<QString>) -> QCoro::Task<QList<ItemRef>> {
            // Noted before the failure check, so a page that fails is counted as well.
            requests.append(page);
            EXPECT_EQ(type, QStringLiteral("product"));
            // Thrown inside the coroutine, so the error travels in the task and appears where the
            // view awaits it.
            if (fail)
                throw std::runtime_error("store closed");
            // The search is applied before paging, so page numbers count matching items only. The
            // last argument is ignored: items come back whatever their category, and leaving some
            // out is the view's job.
            QList<ItemRef> matching;
            for (const ItemRef& item : std::as_const(items))
                if (!search || item->name->contains(*search))
                    matching.append(item);
            // Past the end mid() gives an empty list: with 23 items page 0 has 20, page 1 has 3
            // and page 2 none.
            co_return matching.mid(page * 20, 20);
        });
    }
};

class FavouritePickerTest : public SaleHomeFixture {
protected:
    // Destroys the view first, while the catalogue, the handler and the list its callback writes
    // to still exist. Left to member order, `added` would go before it.
    ~FavouritePickerTest() override { picker.reset(); }

    /// `count` items "<prefix>-n", category `category`.
    static QList<ItemRef> items(const QString& prefix, int count, std::optional<QString> category = std::nullopt)
    {
        QList<ItemRef> out;
        for (int n = 1; n <= count; ++n)
            out.append(catalogueItem(prefix + QLatin1Char('-') + QString::number(n),
                                     prefix + QLatin1Char(' ') + QString::number(n), 1000.0, category));
        return out;
    }
    // The loader is installed before the view is built, so the view's first request already
    // reaches this catalogue. Calling it again replaces the earlier picker, and references to that
    // one become invalid.
    QirFavouriteAddItemView& open(QList<ItemRef> existing = {})
    {
        catalogue.install();
        picker = std::make_unique<QirFavouriteAddItemView>(
            QStringLiteral("product"), [this](const QList<ItemRef>& chosen) { added.append(chosen); }, handler,
            std::move(existing));
        window.place(picker.get(), QSize(600, 700));
        settle();
        return *picker;
    }
    static QStringList pks(const QList<ItemRef>& list)
    {
        QStringList out;
        // Needs every item to have a pk, which catalogue items here do.
        for (const ItemRef& item : list)
            out.append(*item->pk);
        return out;
    }

    PagedCatalogue catalogue;
    std::shared_ptr<DialogHandler> handler = std::make_shared<DialogHandler>();
    std::unique_ptr<QirFavouriteAddItemView> picker;
    QList<QList<ItemRef>> added;
};

TEST_F(FavouritePickerTest, SelectionStopsAtThirtySixAndSelectAllTakesTheFirstThirtySix)
{
    catalogue.items = items(QStringLiteral("p"), 50);
    QirFavouriteAddItemView& view = open();
    EXPECT_EQ(view.loadedItems().size(), 20) << "the next page waits for the cashier to scroll";
    // Loads the remaining pages one at a time. The limit of 10 requests keeps a list that never
    // reports its end from looping forever.
    while (!view.listEnded() && catalogue.requests.size() < 10) {
        view.loadNextPage(); // what scrolling to the end does
        settle();
    }
    ASSERT_EQ(view.loadedItems().size(), 50);
    ASSERT_TRUE(view.listEnded());

    // Toggles all 50 items. The first 36 are accepted and the rest refused without dropping
    // earlier ones, so index 36, the 37th item, stays unselected.
    for (const ItemRef& item : view.loadedItems())
        view.toggle(item);
    EXPECT_EQ(view.selection().size(), 36);
    EXPECT_FALSE(view.isSelected(view.loadedItems().at(36)));
    EXPECT_EQ(view.countPill()->text(), QStringLiteral("36 бараа сонгосон"));
    // Toggling a selected item takes it out even at the limit. With 35 of 36 chosen, the
    // select-all box is off again.
    view.toggle(view.loadedItems().at(0));
    EXPECT_EQ(view.selection().size(), 35);
    EXPECT_EQ(view.selectAllBox()->value(), false);

    view.tapSelectAll();
    // Compares the order too. The first item was just taken out, so merely adding it back would
    // place it last; select-all has to build the selection in list order.
    EXPECT_EQ(pks(view.selection()), pks(view.loadedItems().mid(0, 36)));
    EXPECT_EQ(view.selectAllBox()->value(), true);
    view.tapSelectAll();
    EXPECT_TRUE(view.selection().isEmpty());
    EXPECT_TRUE(view.countPill()->isHidden());
}

// The view leaves out items already placed and items of other categories, so a page can arrive
// full and show nothing. It must then ask for the next page by itself, since an empty list offers
// nothing to scroll.
TEST_F(FavouritePickerTest, PagesWhollyLeftOutDoNotEndTheList)
{
    struct Case {
        const char* name;
        QList<ItemRef> catalogue;
        int existing;                         // the first n items are on the page already
        std::optional<QString> category;      // chip chosen
        QStringList offered;
    };
    // Twenty items of another category fill page 0 exactly, so the three drinks are only found on
    // page 1.
    QList<ItemRef> mixed = items(QStringLiteral("x"), 20, QStringLiteral("other"));
    mixed.append(items(QStringLiteral("d"), 3, QStringLiteral("drinks")));
    const QList<Case> cases{
        {"first page all placed", items(QStringLiteral("p"), 23), 20, std::nullopt,
         {QStringLiteral("p-21"), QStringLiteral("p-22"), QStringLiteral("p-23")}},
        {"first page of another category", mixed, 0, QStringLiteral("drinks"),
         {QStringLiteral("d-1"), QStringLiteral("d-2"), QStringLiteral("d-3")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        catalogue.items = c.catalogue;
        // Cleared for each case, so page numbers noted for the previous picker do not mix in.
        catalogue.requests.clear();
        QirFavouriteAddItemView& view = open(c.catalogue.mid(0, c.existing));
        if (c.category)
            view.chooseCategory(c.category);
        settle();
        EXPECT_EQ(pks(view.loadedItems()), c.offered);
        EXPECT_TRUE(view.listEnded());
        // Looks only at the requests since the last restart, as choosing a category starts over at
        // page 0. Page 1 brings just three items, yet page 2 is still requested: a short page is
        // not taken as the end, only an empty one.
        EXPECT_EQ(catalogue.requests.mid(catalogue.requests.lastIndexOf(0)), (QList<int>{0, 1, 2}))
            << "the list ends when the loader itself has no more";
    }
}

TEST_F(FavouritePickerTest, SearchRestartsTheListAndAFailedPageShowsTheErrorState)
{
    catalogue.items = items(QStringLiteral("Сүү"), 3);
    catalogue.items.append(items(QStringLiteral("Талх"), 2));
    QirFavouriteAddItemView& view = open();
    EXPECT_EQ(view.loadedItems().size(), 5);
    // A new search text throws away the five loaded items and starts again from page 0 with the
    // filter.
    view.setSearchText(QStringLiteral("Талх"));
    settle();
    EXPECT_EQ(pks(view.loadedItems()), (QStringList{QStringLiteral("Талх-1"), QStringLiteral("Талх-2")}));

    // From here on each request fails. Clearing the text restarts the list, and the two earlier
    // matches must not stay on screen beside the error.
    catalogue.fail = true;
    view.setSearchText(QString());
    settle();
    EXPECT_TRUE(view.listFailed());
    EXPECT_TRUE(view.loadedItems().isEmpty());
}

TEST_F(FavouritePickerTest, CategoryChipsAndTheAddAction)
{
    QList<ItemCategoryModel> categories(2);
    categories[0].pk = QStringLiteral("drinks");
    categories[0].name = QStringLiteral("Ундаа");
    // This category has a key but no name, so its chip falls back to a general label.
    categories[1].pk = QStringLiteral("bare");
    // The list is captured by value because the loader is kept in a shared instance and may
    // outlive this local variable.
    ControllerCore::instance().setSyncCategories(
        [categories](int page, std::optional<QString> type, std::optional<QString> search)
            -> QCoro::Task<QList<ItemCategoryModel>> {
            // These are EXPECT and not ASSERT, since ASSERT uses a plain return, which a coroutine
            // does not allow.
            EXPECT_EQ(page, 0);
            EXPECT_EQ(type, QStringLiteral("product"));
            EXPECT_FALSE(search);
            co_return categories;
        });
    catalogue.items = items(QStringLiteral("p"), 4, QStringLiteral("drinks"));
    QirFavouriteAddItemView& view = open();
    EXPECT_EQ(view.chipLabels(), (QStringList{QStringLiteral("Бүгд"), QStringLiteral("Ундаа"), QStringLiteral("Ангилал")}));
    view.chooseCategory(QStringLiteral("drinks"));
    EXPECT_EQ(view.chosenCategoryPk(), QStringLiteral("drinks"));
    view.chooseCategory(QStringLiteral("drinks"));
    EXPECT_FALSE(view.chosenCategoryPk()) << "choosing the chosen chip clears it";
    // Clearing the chip loads the list anew; the items toggled below must come from the finished
    // list.
    settle();

    ASSERT_TRUE(handler->actions());
    ASSERT_EQ(handler->actions()->size(), 1);
    EXPECT_EQ(handler->actions()->first().label, QStringLiteral("Нэмэх"));
    // The third item is chosen before the first. The callback gets them in the order of choosing,
    // p-3 then p-1, not in list order.
    view.toggle(view.loadedItems().at(2));
    view.toggle(view.loadedItems().at(0));
    saveScreenshot(view, QStringLiteral("favourite_picker"));
    handler->actions()->first().onTap();
    // One tap makes one call with the whole selection, not one call per item.
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(pks(added.first()), (QStringList{QStringLiteral("p-3"), QStringLiteral("p-1")}));
}

} // namespace
