// The paged product list of the label dialog and the stored product list with the easy-mode
// step of sign-in.
#include "inventory_fixture.h"

#include "features/authentication/authentication_feature.h"

#include <QTest>

#include <qcorotimer.h>

using namespace zarv;
using namespace zarv::test;

namespace {

class ProductListsTest : public InventoryFixture {
protected:
    /// `count` saleable items named "Бараа 000" … in the store, and the index rebuilt.
    void storeSaleable(int count, const QString& name = QStringLiteral("Бараа %1"))
    {
        std::vector<std::pair<BoxKey, ItemModel>> entries;
        for (int i = 0; i < count; ++i) {
            ItemModel item;
            // Keys run from 5000 and names are padded to three digits: item 7 has the key 5007 and
            // the name "Бараа 007".
            item.pk = QString::number(5000 + i);
            item.name = name.arg(i, 3, 10, QLatin1Char('0'));
            item.code = QStringLiteral("ITE%1").arg(5000 + i);
            item.isForSale = true;
            item.price = 100.0 + i;
            item.totalQty = Number(qint64(3));
            entries.emplace_back(BoxKey(*item.pk), item);
        }
        // The box is filled in one batch before the index is rebuilt, since the rebuild has to see
        // the new items. A failed assertion here leaves this helper only, not the test that called
        // it.
        ASSERT_TRUE(storage->productBox()->putMany(std::move(entries)).ok());
        runTask(index->rebuild());
    }
    // Sets `done` once the load has run to its end. The notifier and the flag are held by
    // reference and must outlive the task, while the query is taken by value and lives in the
    // coroutine's own frame.
    static QCoro::Task<> loadAndMark(PagedProductsNotifier& paged, QString query, bool& done)
    {
        co_await paged.loadItems(true, std::move(query));
        done = true;
    }
    static QStringList namesOf(const QList<ItemRef>& items)
    {
        // An item without a name adds an empty text, so the result has as many entries as the
        // list.
        QStringList names;
        for (const ItemRef& item : items)
            names.append(item->name.value_or(QString()));
        return names;
    }
};

TEST_F(ProductListsTest, PagesOfFiftyUntilTheListEnds)
{
    storeSaleable(120);
    const auto paged = PagedProductsNotifier::create(products);
    EXPECT_EQ(paged->state().items.size(), 50); // the first page until the first load
    runTask(paged->loadItems(true));
    // The first size is taken after a load that starts over, which gives 50 again and not 100.
    // Three further loads then add 50, 20 and nothing.
    std::vector<qsizetype> sizes{paged->state().items.size()};
    for (int i = 0; i < 3; ++i) {
        runTask(paged->loadItems());
        sizes.push_back(paged->state().items.size());
    }
    EXPECT_EQ(sizes, (std::vector<qsizetype>{50, 100, 120, 120}));
    EXPECT_FALSE(paged->state().isLoading);
    EXPECT_EQ(paged->state().currentPage, 0);

    // Starting over with a query replaces the 120 items. The upper-case query shows that case is
    // ignored, and the ten matches are 110 to 119: "Бараа 011" is left out because its zero stands
    // between the space and the 11.
    runTask(paged->loadItems(true, QStringLiteral("БАРАА 11")));
    EXPECT_EQ(namesOf(paged->state().items),
              (QStringList{QStringLiteral("Бараа 110"), QStringLiteral("Бараа 111"), QStringLiteral("Бараа 112"),
                           QStringLiteral("Бараа 113"), QStringLiteral("Бараа 114"), QStringLiteral("Бараа 115"),
                           QStringLiteral("Бараа 116"), QStringLiteral("Бараа 117"), QStringLiteral("Бараа 118"),
                           QStringLiteral("Бараа 119")}));
    paged->changeLabelPrintState(ProductWidgetState::loading);
    EXPECT_EQ(paged->state().labelPrintState, ProductWidgetState::loading);
}

TEST_F(ProductListsTest, TheInitialLoadRunsAfterTheTurnAndTheProviderDisposesOfItsNotifier)
{
    storeSaleable(60);
    // Watching twice in one scope hands out the same notifier. The second handle is a temporary,
    // so `paged` is the one the test keeps.
    std::shared_ptr<PagedProductsNotifier> paged = pagedProductsNotifierProvider.watch(scope);
    EXPECT_EQ(paged.get(), pagedProductsNotifierProvider.watch(scope).get());
    EXPECT_EQ(paged->state().items.size(), 50);
    int changes = 0;
    const Subscription counting = paged->listen([&changes](const ProductsState&) { ++changes; });
    EXPECT_EQ(changes, 0); // nothing runs before the turn ends
    // The change count has to be part of the condition. Both loading flags may still be down
    // before the initial load begins, and the wait would then end at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes > 0 && !paged->state().isLoading && !paged->state().isLoadingCategories; }));
    // The first page is there from the start: the initial load brings the next one.
    EXPECT_EQ(paged->state().items.size(), 60);
    EXPECT_TRUE(paged->state().products.isEmpty());
    EXPECT_FALSE(paged->state().hasMoreProducts);

    // The weak pointer observes the notifier without holding it. The listener `counting` is still
    // in place when the last handle goes, so a subscription does not keep the notifier alive
    // either.
    const std::weak_ptr<PagedProductsNotifier> gone = paged;
    paged.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_FALSE(pagedProductsNotifierProvider.isAlive(scope));
}

TEST_F(ProductListsTest, AQueryChangedDuringAHeldPageLoadYieldsOnlyItsOwnMatches)
{
    storeSaleable(30, QStringLiteral("Сүү %1"));
    // Each page is held until the test releases it, so that a second call meets a running load.
    auto released = std::make_shared<int>(0);
    // Records the query of each request in order. Its length also numbers the requests for the
    // gate in the page source.
    auto asked = std::make_shared<QStringList>();
    // A coroutine lambda reads its captures from the lambda object and not from the coroutine
    // frame, so that object has to live for as long as a page is held.
    PagedProductsNotifier::PageSource source = [this, released, asked](qsizetype offset, QString query) -> QCoro::Task<QList<ItemRef>> {
        asked->append(query);
        // The number of this request, counted from 1. Request 1 waits until `released` is at least
        // 1 and request 2 until it is at least 2, so setting it to 2 lets both through.
        const int mine = int(asked->size());
        while (*released < mine)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return products->getPagedItems(offset, query);
    };
    PagedProductsNotifier paged(products, source);
    bool firstDone = false;
    // The task runs at once up to its first suspension, inside the held page source, which is why
    // the loading flag can be checked on the next line.
    auto first = loadAndMark(paged, QStringLiteral("сүү 01"), firstDone);
    EXPECT_TRUE(paged.state().isLoading);
    // While "сүү 01" loads, the cashier types "сүү 02".
    runTask(paged.loadItems(true, QStringLiteral("сүү 02")));
    // The second call came back although no page had been released. It left its query in the state
    // and did not wait for a page of its own.
    EXPECT_EQ(paged.state().searchQuery, QStringLiteral("сүү 02"));
    EXPECT_TRUE(paged.state().isLoading);
    *released = 2; // the page of "сүү 01" arrives and is dropped; "сүү 02" is asked for and comes
    // Waiting for the first call is enough: it asks again for the changed query before it ends, so
    // both requests are over by then.
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstDone; }));
    EXPECT_EQ(*asked, (QStringList{QStringLiteral("сүү 01"), QStringLiteral("сүү 02")}));
    EXPECT_FALSE(paged.state().isLoading);
    // The names run from "Сүү 000" to "Сүү 029", so "сүү 02" matches the ten from 020 to 029.
    // Items kept from "сүү 01" would raise the count.
    EXPECT_EQ(paged.state().items.size(), 10);
    for (const QString& name : namesOf(paged.state().items))
        EXPECT_TRUE(name.startsWith(QStringLiteral("Сүү 02"))) << name.toStdString();
}

TEST_F(ProductListsTest, TheFirstStoredItemBecomesTheEasyModeItemWithTheRestOfItsRecord)
{
    ItemModel first;
    first.pk = QStringLiteral("7001");
    first.name = QStringLiteral("Ус");
    // The first item is not for sale, so the choice follows the place in the list and not the sale
    // flag. The other fields are filled to show that marking keeps them.
    first.isForSale = false;
    first.vatType = QStringLiteral("vat_free");
    first.uomId = QStringLiteral("3");
    first.picturePaths = QList<QString>{QStringLiteral("B01/us.png")};
    storeItem(first);
    ItemModel second;
    second.pk = QStringLiteral("7002");
    second.name = QStringLiteral("Талх");
    storeItem(second);

    const auto stored = StoredProductsNotifier::create(std::make_shared<ProductRepositoryImpl>(storage));
    // Still loading: nothing changes, in the list or in the store.
    EXPECT_EQ(stored->state().status, StoredProducts::Status::loading);
    // A call before the list is loaded counts as a success, although it marks nothing.
    EXPECT_TRUE(runTask(stored->setFirstItemAsEasyMode()).ok());
    EXPECT_FALSE(storage->productBox()->get(BoxKey(QStringLiteral("7001")))->isEasyMode);

    ASSERT_TRUE(QTest::qWaitFor([&] { return stored->state().status == StoredProducts::Status::loaded; }));
    ASSERT_EQ(stored->state().items.size(), 2);
    // A sale after the list was read lowers the stored stock; the marking keeps it.
    ItemModel sold = *storage->productBox()->get(BoxKey(QStringLiteral("7001")));
    sold.totalQty = Number(4);
    storeItem(sold);
    // The copy in the list was read before the stock became 4. Writing that copy back would undo
    // the sale, so the mark has to go onto the record as it is stored now.
    EXPECT_TRUE(runTask(stored->setFirstItemAsEasyMode()).ok());
    EXPECT_EQ(stored->state().items.first().isEasyMode, true);
    const std::optional<ItemModel> marked = storage->productBox()->get(BoxKey(QStringLiteral("7001")));
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->isEasyMode, true);
    EXPECT_EQ(marked->name, QStringLiteral("Ус"));
    EXPECT_EQ(marked->isForSale, false);
    EXPECT_EQ(marked->vatType, QStringLiteral("vat_free"));
    EXPECT_EQ(marked->uomId, QStringLiteral("3"));
    EXPECT_EQ(marked->picturePaths, QList<QString>{QStringLiteral("B01/us.png")});
    EXPECT_EQ(marked->totalQty, Number(4));
    EXPECT_FALSE(storage->productBox()->get(BoxKey(QStringLiteral("7002")))->isEasyMode);
}

TEST_F(ProductListsTest, TheStoredListIsItsFirstPageInBoxOrderWithTheCount)
{
    for (int n = 0; n < 120; ++n) {
        ItemModel item;
        // The padding makes the text order of the keys equal to the order of insertion. Without it
        // "k10" would sort before "k2".
        item.pk = QStringLiteral("k%1").arg(n, 3, 10, QLatin1Char('0'));
        item.name = QStringLiteral("Бараа %1").arg(n);
        storeItem(item);
    }
    const auto stored = StoredProductsNotifier::create(std::make_shared<ProductRepositoryImpl>(storage));
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored->state().status == StoredProducts::Status::loaded; }));
    // The total counts the whole box, while the items hold the first page alone.
    EXPECT_EQ(stored->state().total, 120);
    ASSERT_EQ(stored->state().items.size(), ProductRepository::kPageSize);
    for (qsizetype n = 0; n < stored->state().items.size(); ++n)
        EXPECT_EQ(stored->state().items[n].pk, QStringLiteral("k%1").arg(n, 3, 10, QLatin1Char('0')));

    ProductRepositoryImpl repository(storage);
    // The argument is an item offset and not a page number: 100 gives k100 to k119. An offset
    // equal to the count gives an empty page and no error.
    const auto last = runTask(repository.getProductPage(100));
    ASSERT_TRUE(last.ok());
    ASSERT_EQ(last.value().items.size(), 20);
    EXPECT_EQ(last.value().items.first().pk, QStringLiteral("k100"));
    EXPECT_EQ(last.value().items.last().pk, QStringLiteral("k119"));
    EXPECT_TRUE(runTask(repository.getProductPage(120)).value().items.isEmpty());
}

TEST_F(ProductListsTest, TheStoredListReportsItsFailuresAndAnEmptyListStoresNothing)
{
    const auto empty = StoredProductsNotifier::create(std::make_shared<ProductRepositoryImpl>(storage));
    ASSERT_TRUE(QTest::qWaitFor([&] { return empty->state().status == StoredProducts::Status::loaded; }));
    // With nothing to mark, the call still succeeds, and no blank record is written.
    EXPECT_TRUE(runTask(empty->setFirstItemAsEasyMode()).ok());
    EXPECT_TRUE(storage->productBox()->isEmpty());

    // Closing the box makes the read and the write below fail. Both come back as failed results
    // with a prefix naming the operation.
    storage->productBox()->close();
    ProductRepositoryImpl repository(storage);
    const auto read = runTask(repository.getProductPage(0));
    ASSERT_FALSE(read.ok());
    EXPECT_TRUE(read.error().startsWith(QStringLiteral("Failed to get products: "))) << read.error().toStdString();
    const auto written = runTask(repository.updateProduct(ItemModel{.pk = QStringLiteral("1")}));
    ASSERT_FALSE(written.ok());
    EXPECT_TRUE(written.error().startsWith(QStringLiteral("Failed to update product: ")));
    const auto failed = StoredProductsNotifier::create(std::make_shared<ProductRepositoryImpl>(storage));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed->state().status == StoredProducts::Status::failed; }));
    // The prefixes nest: the notifier puts its own text in front of the repository's error.
    EXPECT_TRUE(failed->state().error.startsWith(QStringLiteral("Failed to load products: Failed to get products: ")));
}

TEST_F(ProductListsTest, TheSignInStepOfTheRegistrationLeavesTheStoreUnchanged)
{
    ItemModel first;
    first.pk = QStringLiteral("7001");
    first.name = QStringLiteral("Ус");
    storeItem(first);
    // The hooks are shared by the whole process. The copy is put back at the end so that later
    // tests meet them as they were.
    const SignInHooks saved = signInHooks();
    // Clearing the hook first makes the check after the registration mean something: a hook left
    // by earlier code would pass it too.
    signInHooks().setFirstItemAsEasyMode = nullptr;
    registerInventory(scope);
    ASSERT_TRUE(signInHooks().setFirstItemAsEasyMode);
    // The hook is run to its end, and the item stays unmarked although a loaded list would have
    // marked it.
    runTask(signInHooks().setFirstItemAsEasyMode());
    EXPECT_FALSE(storage->productBox()->get(BoxKey(QStringLiteral("7001")))->isEasyMode);
    EXPECT_FALSE(storedProductsNotifierProvider.isAlive(scope)); // held only for the call
    signInHooks() = saved;
}

} // namespace
