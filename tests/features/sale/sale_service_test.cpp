/*
 * Exercises the sale service on the fixture's item store, search index and cart, in three groups:
 * item pages and their counts, the opening of the payment dialog, and commands on the cart. Once
 * the index is built, pages come from it; before that the stored items serve, so most paging tests
 * store, build and then ask. The payment group records openings in a list and moves time by hand.
 * The command group passes events straight to cartEvent() and reads the cart, toasts, log and
 * customer display afterwards.
 */
#include "features/sale/sale_fixture.h"

#include "support/display_support.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <algorithm>

using namespace zarv;
using namespace zarv::test;
using namespace std::chrono_literals;

namespace {

class SaleServiceTest : public SaleFixture {
protected:
    // Runs the loader's task to its end and returns page n, counted from 0. The order differs from
    // syncItems(), which takes the type before the search text; all three are optional strings, so
    // a mix-up would compile.
    QList<ItemRef> page(int n, std::optional<QString> search = std::nullopt, std::optional<QString> category = std::nullopt,
                        std::optional<QString> type = std::nullopt)
    {
        return runTaskOrThrow(sale->syncItems(n, std::move(type), std::move(search), std::move(category)));
    }
};

TEST_F(SaleServiceTest, UnfilteredPagesComeStraightFromTheIndexChunks)
{
    storeMany(QStringLiteral("Сүү"), 45);
    buildIndex();

    // An empty search text is passed here, none at all further down; both count as unfiltered.
    const QList<ItemRef> first = page(0, QString());
    EXPECT_EQ(sale->searchText(), QString()) << "the loader remembers the search text";
    const QList<ItemRef> chunk = index->getPage(0);
    ASSERT_EQ(first.size(), 20);
    // Compares pointers, not contents: the page must hand out the items the index holds instead of
    // copies.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(first[i].get(), chunk[i].get()) << "item " << i << " is the index's own";
    // 45 items make pages of 20, 20 and 5. Page 3 lies past the end and is empty, not an error.
    EXPECT_EQ(page(2).size(), 5);
    EXPECT_TRUE(page(3).isEmpty());
    EXPECT_EQ(runTask(sale->totalPagesFor(std::nullopt, std::nullopt)), 3);
}

TEST_F(SaleServiceTest, PageCountOfASearchIsItsHitsInPagesOfTwenty)
{
    storeMany(QStringLiteral("Сүү"), 41);
    storeMany(QStringLiteral("Талх"), 7);
    buildIndex();

    // No hits still count as one page, although page 0 of that search is empty.
    EXPECT_EQ(runTask(sale->totalPagesFor(QStringLiteral("zzz"), std::nullopt)), 1);
    // 41 hits fill two pages and leave one item for a third, which page 2 below returns.
    EXPECT_EQ(runTask(sale->totalPagesFor(QStringLiteral("сүү"), std::nullopt)), 3);
    EXPECT_EQ(runTask(sale->totalPagesFor(QStringLiteral("СҮҮ"), std::nullopt)), 3) << "text search ignores case";
    EXPECT_EQ(page(2, QStringLiteral("сүү")).size(), 1);
    EXPECT_TRUE(page(3, QStringLiteral("сүү")).isEmpty());
    EXPECT_TRUE(page(0, QStringLiteral("zzz")).isEmpty());
}

TEST_F(SaleServiceTest, AFilteredListLetsGoOfItsIndexOnceTheIndexChanges)
{
    storeMany(QStringLiteral("Сүү"), 30);
    buildIndex();
    // A weak pointer, because a shared one held here would itself keep the old index alive and the
    // wait below could not succeed.
    const std::weak_ptr<const ProductSearchIndex> searched = index->snapshot();
    ASSERT_EQ(page(0, QStringLiteral("сүү")).size(), 20);
    // Read before the store, so that the wait can tell the new index from the old one.
    const quint64 revision = index->revision();

    // A new item goes into a new index; the old one is not kept alive by the list found in it.
    store({QStringLiteral("new"), QStringLiteral("Сүү шинэ")});
    ASSERT_TRUE(waitUntil([&] { return index->revision() != revision; }));
    EXPECT_TRUE(waitUntil([&] { return searched.expired(); }, 5));
    // 31 hits now: 20 on page 0 and 11 on page 1. The old index would have given 10.
    EXPECT_EQ(page(1, QStringLiteral("сүү")).size(), 11) << "the search finds the new item";
}

TEST_F(SaleServiceTest, CategoryAndItemTypeNarrowTheList)
{
    store({QStringLiteral("a"), QStringLiteral("Сүү"), QStringLiteral("dairy")});
    store({QStringLiteral("b"), QStringLiteral("Сүүтэй цай"), QStringLiteral("drinks")});
    // The one item with an explicit type. It shares its category with the first, so category and
    // type together single it out below.
    store({QStringLiteral("c"), QStringLiteral("Тараг"), QStringLiteral("dairy"), Number(5), std::nullopt,
           QStringLiteral("service")});
    buildIndex();

    EXPECT_EQ(namesOf(page(0, std::nullopt, QStringLiteral("dairy"))), QStringList({"Сүү", "Тараг"}));
    // Filters must all match: the text finds a and b, the category holds a and c, which leaves a.
    EXPECT_EQ(namesOf(page(0, QStringLiteral("сүү"), QStringLiteral("dairy"))), QStringList({"Сүү"}));
    EXPECT_EQ(namesOf(page(0, std::nullopt, QStringLiteral("dairy"), QStringLiteral("service"))),
              QStringList({"Тараг"}));
    EXPECT_EQ(runTask(sale->totalPagesFor(std::nullopt, QStringLiteral("none-such"))), 1);

    // A category over several pages: every page shows its own items, in display order.
    storeMany(QStringLiteral("Бяслаг"), 45, QStringLiteral("cheese"));
    // Built again so that the 45 new items are in the index before their pages are asked for.
    buildIndex();
    EXPECT_EQ(runTask(sale->totalPagesFor(std::nullopt, QStringLiteral("cheese"))), 3);
    QStringList shown;
    for (int n = 0; n < 3; ++n)
        shown += namesOf(page(n, std::nullopt, QStringLiteral("cheese")));
    // Pages of 20, 20 and 5 join to 45 names; the prefix check then shows that none came from
    // another category.
    ASSERT_EQ(shown.size(), 45);
    EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [](const QString& name) { return name.startsWith(QStringLiteral("Бяслаг")); }));
    EXPECT_EQ(namesOf(page(0, std::nullopt, QStringLiteral("dairy"))), QStringList({"Сүү", "Тараг"}))
        << "the other categories are unchanged";

    // The selected category drops the memo only when it changes.
    sale->setSelectedCategory(QStringLiteral("dairy"));
    EXPECT_EQ(sale->selectedCategory(), QStringLiteral("dairy"));
    sale->setSelectedCategory(std::nullopt);
    EXPECT_EQ(sale->selectedCategory(), std::nullopt);
}

TEST_F(SaleServiceTest, WithoutABuiltIndexTheStoredItemsServeAndTheIndexIsStarted)
{
    store({QStringLiteral("a"), QStringLiteral("Сүү")});
    store({QStringLiteral("b"), QStringLiteral("Талх")});

    // No buildIndex() came before, so this search runs over the stored items.
    const QList<ItemRef> found = page(0, QStringLiteral("талх"));
    EXPECT_EQ(namesOf(found), QStringList({"Талх"}));
    // The result looks the same on either path; the log line tells which one was taken.
    EXPECT_FALSE(logMessagesWith(QStringLiteral("Cache not ready - using slow fallback path")).isEmpty());

    EXPECT_TRUE(QTest::qWaitFor([this] { return index->isBuilt(); }, 10000)) << "the loader started the index build";
}

TEST_F(SaleServiceTest, FirstPageForTheSaleStateFollowsSearchAndCategory)
{
    store({QStringLiteral("a"), QStringLiteral("Сүү"), QStringLiteral("dairy")});
    store({QStringLiteral("b"), QStringLiteral("Талх"), QStringLiteral("bread")});

    // Without the index: the stored items, by name descending.
    sale->syncFirstPage();
    ASSERT_TRUE(QirSaleState::instance().items());
    // Descending order puts Т before С.
    EXPECT_EQ(namesOf(*QirSaleState::instance().items()), QStringList({"Талх", "Сүү"}));

    buildIndex();
    sale->setSelectedCategory(QStringLiteral("dairy"));
    sale->syncFirstPage();
    // With the index built, the filtered items arrive on a later turn, so the shared state is
    // polled instead of read at once.
    EXPECT_TRUE(QTest::qWaitFor([] { return namesOf(*QirSaleState::instance().items()) == QStringList({"Сүү"}); }, 5000))
        << "the chosen category's first page follows once its items are found";
}

TEST_F(SaleServiceTest, NameDescendingIsAStrictWeakOrder)
{
    // The name is optional so that an absent name and an empty one can both be tried.
    const auto item = [](const char* pk, std::optional<QString> name) {
        ItemModel model;
        model.pk = QString::fromLatin1(pk);
        model.name = std::move(name);
        return ItemRef(std::make_shared<const ItemModel>(model));
    };
    // Holds the awkward cases: two equal names, an absent name and an empty one.
    QList<ItemRef> items{item("3", QStringLiteral("Б")), item("1", std::nullopt), item("2", QStringLiteral("Б")),
                         item("0", QStringLiteral("А")), item("4", QString())};
    for (const ItemRef& a : items) {
        EXPECT_FALSE(SaleService::nameDescending(a, a)) << "irreflexive";
        for (const ItemRef& b : items)
            EXPECT_FALSE(SaleService::nameDescending(a, b) && SaleService::nameDescending(b, a)) << "asymmetric";
    }
    // Sorting comes after the checks because std::sort has undefined behaviour when its comparison
    // is not a strict weak order.
    std::sort(items.begin(), items.end(), &SaleService::nameDescending);
    QStringList keys;
    // Names run down while keys run up: Б gives 2 and 3, А gives 0, and the two nameless items
    // close the list as 1 and 4.
    for (const ItemRef& i : items)
        keys.append(*i->pk);
    // Equal names (an absent name counts as empty) are ordered by key.
    EXPECT_EQ(keys, QStringList({"2", "3", "0", "1", "4"}));
}

// Replaces the dialog opener, so a payment that gets through leaves its layout in openings, and
// runs the payment guard on a clock the test moves.
class SalePaymentTest : public SaleServiceTest {
protected:
    SalePaymentTest() : m_scoped(clock)
    {
        scope.read(paymentNotifierProvider).setDialogOpener([this](PaymentDialogLayout layout) { openings.append(layout); });
    }
    // The ASSERT ends just this helper, not the test that called it; the test goes on with the
    // failure recorded.
    void withCart()
    {
        cart().addItem(item({QStringLiteral("milk")}));
        ASSERT_TRUE(cart().selectedCart());
    }

    // Must stay declared above m_scoped: members are built in this order and destroyed in reverse,
    // so the clock exists for as long as m_scoped does.
    ManualClock clock;
    QList<PaymentDialogLayout> openings;

private:
    ScopedClock m_scoped;
};

TEST_F(SalePaymentTest, OneOpeningPerGuardWindow)
{
    withCart();
    sale->makePayment(false);
    // The argument picks the layout: false gives centred, true gives fullScreen.
    EXPECT_EQ(openings, QList<PaymentDialogLayout>({PaymentDialogLayout::centred}));
    EXPECT_TRUE(sale->isPaymentBusy());

    clock.advance(100ms);
    sale->makePayment(true);
    EXPECT_EQ(openings.size(), 1) << "a second charge 100 ms later opens nothing";

    // 100 + 150 ms is exactly 250 ms after the first charge, and the guard is already over. The
    // refused charge at 100 ms did not extend it, or it would last until 350 ms.
    clock.advance(150ms);
    EXPECT_FALSE(sale->isPaymentBusy()) << "busy for 250 ms only";
    sale->makePayment(true);
    EXPECT_EQ(openings, QList<PaymentDialogLayout>({PaymentDialogLayout::centred, PaymentDialogLayout::fullScreen}));
}

TEST_F(SalePaymentTest, NothingOverAnOpenDialogAndNotBusy)
{
    withCart();
    const auto dialogs = getIt.find<DialogService>();
    ASSERT_TRUE(dialogs);
    DialogRoute* open = dialogs->showCustomDialogBox(new QWidget(), QStringLiteral("Тэмдэглэл"));
    ASSERT_TRUE(open);
    sale->makePayment(false);
    EXPECT_TRUE(openings.isEmpty());
    // A charge refused because of an open dialog starts no guard, which is why the next one works
    // without moving the clock.
    EXPECT_FALSE(sale->isPaymentBusy());
    open->close();
    // Lets the closing finish; until then the dialog could still count as open.
    KitWindow::settleEvents();
    sale->makePayment(false);
    EXPECT_EQ(openings.size(), 1);
}

TEST_F(SalePaymentTest, WithoutACartNothingOpensAndTheGuardStillRuns)
{
    sale->makePayment(false);
    EXPECT_TRUE(openings.isEmpty());
    EXPECT_TRUE(sale->isPaymentBusy());
    // The guard started although nothing opened, so the next charge has to wait out the full 250
    // ms.
    clock.advance(250ms);
    withCart();
    sale->makePayment(false);
    EXPECT_EQ(openings.size(), 1);
}

TEST_F(SalePaymentTest, ResetOfThePaymentStateKeepsOtherMetadata)
{
    withCart();
    bh().setCashPaymentAmount(5000);
    // Two bank entries belonging to the payment and one that does not: makePayment() has to remove
    // the first two and leave the passenger.
    bh().updateMetaData({{"bank_id", 7}, {"bank_name", "Хаан"}, {"passenger", "A1"}});
    sale->makePayment(false);
    const CartRef selected = cart().selectedCart();
    ASSERT_TRUE(selected && selected->metadata);
    // The text must match in full, so a bank key left behind, even with a null value, would fail.
    EXPECT_EQ(selected->metadata->dump(), R"({"passenger":"A1"})");
    EXPECT_EQ(selected->cashPaymentAmount, 0.0);
    EXPECT_EQ(openings.size(), 1);
}

class SaleCommandTest : public SaleServiceTest {
protected:
    // Builds the map in the shape the bus carries. Without a payload the "ret" key is left out,
    // not set to null.
    static QirTemplateEvent cartCommand(const char* command, std::optional<Value> ret = std::nullopt)
    {
        QirTemplateEvent event{{QStringLiteral("template"), QStringLiteral("sale")},
                               {QStringLiteral("section"), QStringLiteral("cart")},
                               {QStringLiteral("command"), QString::fromLatin1(command)}};
        if (ret)
            event.insert(QStringLiteral("ret"), *ret);
        return event;
    }
    // The item has a key and a name but no stock, so a stock check on this line has to look in the
    // store.
    CartItemModel lineOf(const QString& pk)
    {
        CartItemModel line;
        line.item = std::make_shared<ItemModel>();
        line.item->pk = pk;
        line.item->name = QStringLiteral("Сүү");
        return line;
    }
};

TEST_F(SaleCommandTest, QuantityUpRefusesAStoredStockOfExactlyZero)
{
    // The item state is shared by the process; an item left by another test would spoil the check
    // that the refused command set none.
    QirSaleItemState::instance().clear();
    store({QStringLiteral("zero"), QStringLiteral("Сүү"), std::nullopt, Number(0)});
    // No stock value at all, as opposed to the zero above: unknown stock must not block the sale.
    store({QStringLiteral("open"), QStringLiteral("Талх"), std::nullopt, std::nullopt});

    runTaskOrThrow(sale->cartEvent(cartCommand("quantityUp", Value::fromRecord(lineOf(QStringLiteral("zero"))))));
    EXPECT_EQ(toasts(), QStringList({"Үлдэгдэл хүрэлцэхгүй"}));
    EXPECT_FALSE(QirSaleItemState::instance().item());

    runTaskOrThrow(sale->cartEvent(cartCommand("quantityUp", Value::fromRecord(lineOf(QStringLiteral("open"))))));
    ASSERT_TRUE(QirSaleItemState::instance().item()) << "a missing stock passes";
    EXPECT_EQ(QirSaleItemState::instance().item()->pk, QStringLiteral("open"));
    // Still the one toast from the first command; the accepted one added none.
    EXPECT_EQ(toasts().size(), 1);
}

TEST_F(SaleCommandTest, CustomerCommandsSetTheCartAndMirrorIt)
{
    cart().addItem(item({QStringLiteral("milk")}));
    // Forgets refreshes caused by adding the item, so the counts below cover the commands alone.
    displayed.clear();

    runTaskOrThrow(sale->cartEvent(cartCommand("addCustomerToCart")));
    EXPECT_EQ(displayed.size(), 1) << "without a customer the display is still refreshed";

    PosCustomerModel customer;
    customer.pk = QStringLiteral("c1");
    customer.name = QStringLiteral("Бат");
    runTaskOrThrow(sale->cartEvent(cartCommand("addCustomerToCart", Value::fromRecord(customer))));
    ASSERT_TRUE(cart().selectedCart()->customer);
    EXPECT_EQ(cart().selectedCart()->customer->pk, QStringLiteral("c1"));

    runTaskOrThrow(sale->cartEvent(cartCommand("removeCustomerFromCart")));
    EXPECT_FALSE(cart().selectedCart()->customer);
    // Three commands ran, so at least three refreshes are expected. An empty last entry stands for
    // the selected cart.
    ASSERT_GE(displayed.size(), 3);
    EXPECT_FALSE(displayed.last()) << "the display shows the selected cart";
}

TEST_F(SaleCommandTest, PayloadsOfTheWrongKindAndEmptyKeysAreLoggedOnly)
{
    // A text where a cart line is expected. An exception leaving the task would fail the test
    // here, so the service has to deal with it and log.
    runTaskOrThrow(sale->cartEvent(cartCommand("editItem", Value(QStringLiteral("not a line")))));
    EXPECT_FALSE(logMessagesWith(QStringLiteral("[SaleService.cartEvent]")).isEmpty());

    QirTemplateEvent remove = cartCommand("removeTempCart");
    // This command reads its key from "data" and not from "ret", so the entry is added by hand.
    // The key is present but empty.
    remove.insert(QStringLiteral("data"), Value(ValueMap{{QStringLiteral("key"), QString()}}));
    runTaskOrThrow(sale->cartEvent(remove));
    EXPECT_FALSE(logMessagesWith(QStringLiteral("removeTempCart: key is null/empty")).isEmpty());
}

TEST_F(SaleCommandTest, HotKeysWorkOnTheLastLine)
{
    cart().addItem(item({QStringLiteral("milk"), Number(5), 1500.0}));
    // Added second, which makes it the last line that the hot keys act on; its name and price make
    // up the title expected below.
    cart().addItem(item({QStringLiteral("bread"), Number(5), 1200.0, QStringLiteral("product"), QStringLiteral("Талх")}));

    QStringList titles;
    // Stands in for the edit dialog and keeps the title alone. It refers to the local list, so it
    // must not be called after this test ends.
    sale->screens().editLine = [&titles](const CartItemModel&, const QString& title, SaleDialogKind) { titles.append(title); };
    sale->editLastItem();
    EXPECT_EQ(titles, QStringList({"Талх 1,200₮"}));

    // The last line holds a single unit, so taking one away removes the whole line and leaves the
    // milk.
    sale->removeLastItem();
    EXPECT_EQ(lines().size(), 1) << "F1 takes the one unit of the last line";

    sale->addCart();
    EXPECT_TRUE(lines().isEmpty()) << "F3 selects a new empty cart";

    sale->receiptReverse();
    EXPECT_EQ(toasts().last(), QStringLiteral("Баримтын буцаалт\nТун удахгүй"));
}

} // namespace
