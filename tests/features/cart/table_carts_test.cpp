/*
 * Exercises the carts that belong to tables: how one is found or opened, moved, merged, saved,
 * paid off and brought back when the till starts again. The in-memory side is the CartBH notifier;
 * the stored side is the temp cart box, written by CartPersistence or directly by hold(). Restart
 * tests store records first, then call restart(), which closes the open stores and builds a second
 * till over the same folder. A manual clock, installed globally while a test lives, gives carts a
 * known update time.
 */
#include "cart_fixture.h"

#include "utilities/clock.h"
#include "utilities/protector.h"

#include <QtGlobal>

using namespace zarv;
using namespace zarv::test;

namespace {

/// Collects the console lines (qDebug and the like) while it lives.
class ConsoleLines {
public:
    // The collected list is shared by all instances, so it is emptied first; lines of an earlier
    // collector would otherwise count in this one. Two collectors alive at once would share the
    // same list.
    ConsoleLines()
    {
        lines().clear();
        m_previous = qInstallMessageHandler(&ConsoleLines::handle);
    }
    ~ConsoleLines() { qInstallMessageHandler(m_previous); }
    // A copy would run the destructor a second time and reinstall the old handler while the first
    // collector is still in use.
    ConsoleLines(const ConsoleLines&) = delete;
    ConsoleLines& operator=(const ConsoleLines&) = delete;

    // Keeps the lines that contain the text anywhere, in the order they were logged, so comparing
    // with a one-element list also proves that the line came once.
    QStringList with(const QString& part) const { return lines().filter(part); }

private:
    // Qt takes a plain function as message handler, with no room for an object pointer, so the
    // list has to be static. Being local to this function, it is created at first use.
    static QStringList& lines()
    {
        static QStringList collected;
        return collected;
    }
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) { lines().append(message); }
    QtMessageHandler m_previous = nullptr;
};

/// The till after a restart: a new store over the same folder, opened through the service's
/// ladder, and a cart notifier built over it.
struct RestartedTill {
    // The members are listed in the order they are built, and C++ destroys them in reverse: the
    // notifier goes first and the store last, after the services built on it. Keep a new member
    // below what it is built from.
    std::shared_ptr<BoxStore> store;
    std::shared_ptr<StorageService> storage;
    std::shared_ptr<HttpService> http;
    std::shared_ptr<ApiService> api;
    std::shared_ptr<PosService> pos;
    CartBhSelected selected;
    CartBhTotalAmt total;
    std::unique_ptr<CartBH> bh;
};

/// "pk×quantity@price:status" of each line, for readable comparisons.
QStringList describe(const QList<CartItemModel>& lines)
{
    QStringList out;
    for (const CartItemModel& line : lines) {
        out.append(QStringLiteral("%1×%2@%3:%4")
                       .arg(line.item && line.item->pk ? *line.item->pk : QStringLiteral("-"))
                       .arg(line.quantity)
                       .arg(line.price)
                       .arg(line.status));
    }
    return out;
}

// Adds a manual clock, short builders for stored records and a simulated restart to CartFixture.
// Tests work on the fixture's own till until restart() is called; from then on the fixture's store
// is closed and the returned RestartedTill is the one to ask.
class TableCartsTest : public CartFixture {
protected:
    TableCartsTest() { Clock::setInstance(&clock); }
    ~TableCartsTest() override
    {
        // The restarted till goes while the manual clock is still installed. The global pointer is
        // cleared afterwards, because the clock is a member and dies with this object.
        m_till.reset();
        Clock::setInstance(nullptr);
    }

    void activity(const QString& posActivity)
    {
        // Only the activity is set; the other fields keep their defaults. The tests use it to
        // switch between activities that keep table carts over a restart, such as HOTEL, and one
        // that does not, RESTAURANT.
        InfoModel info;
        info.posActivity = posActivity;
        storePosInfo(info);
    }
    std::shared_ptr<ItemModel> product(const QString& pk, double price = 1000.0)
    {
        return item({.pk = pk, .price = price});
    }
    static CartItemModel line(const std::shared_ptr<ItemModel>& item, double quantity, double price,
                              const QString& status = QStringLiteral("status_draft"))
    {
        CartItemModel made;
        made.item = item;
        made.quantity = quantity;
        made.price = price;
        made.status = status;
        return made;
    }
    void hold(const QString& key, const TempCartModel& record)
    {
        // Writes straight into the box, past CartPersistence and CartBH, so a test controls both
        // the key and the record, even where the key differs from the table id. On failure
        // ASSERT_TRUE ends this helper, not the calling test.
        ASSERT_TRUE(service().tempCartBox()->put(BoxKey(key), record).ok());
    }
    CartPersistence& persistence() { return scope.read(cartPersistenceProvider); }

    /// Closes every store of the test that is open, as a till that stops.
    void shutDown()
    {
        // A restarted till, if there is one, is let go before the fixture's own store is closed.
        // Both work on the same folder, so neither may be open when the files are changed by hand
        // or opened anew. References returned by restart() dangle from here on.
        m_till.reset();
        store().closeAll();
    }
    /// Closes every open store of the test and opens the folder anew, as a restarted till.
    RestartedTill& restart()
    {
        shutDown();
        // Built in a local and handed to m_till at the end. The returned reference holds until the
        // next shutDown() or restart().
        auto till = std::make_unique<RestartedTill>();
        till->store = std::make_shared<BoxStore>(m_dir.applicationSupport(),
                                                 std::shared_ptr<Protector>(createPlatformProtector(protectorKeyDir())));
        till->storage = std::make_shared<StorageService>(till->store, registry());
        const StoreStatus opened = runTask(till->storage->init());
        // EXPECT rather than ASSERT: a fatal assertion needs a function that returns void, and
        // this one returns a reference. The log goes into the failure text.
        EXPECT_TRUE(opened.ok()) << opened.error().message.toStdString() << "\n" << logDump();
        till->http = std::make_shared<HttpService>(till->storage);
        till->api = std::make_shared<ApiService>(till->http, till->storage);
        till->pos = std::make_shared<PosService>(till->api, till->storage);
        // The notifier comes after init() has finished, because it restores held carts from the
        // opened storage while it is built. The third service is null; the restarted till works
        // with storage and POS information.
        till->bh = std::make_unique<CartBH>(till->selected, till->total, CartBH::Services{till->storage, till->pos, nullptr});
        m_till = std::move(till);
        return *m_till;
    }

    // Stands still unless a test advances it, so a cart's lastUpdated can be compared with
    // clock.now() for equality.
    ManualClock clock{DateTime::local(2025, 6, 2, 19, 45)};

private:
    std::unique_ptr<RestartedTill> m_till;
};

} // namespace

// ---- Finding and opening a table's cart --------------------------------------------------

TEST_F(TableCartsTest, ATableHasOneCartWhichItsChoiceSelects)
{
    // The counter cart takes the first number, which is why the table's cart below is cart_2 with
    // bill number 2. It belongs to no table, so a lookup by table must not return it.
    cart().addCart();
    const CartRef counter = cart().selectedCart();
    const CartRef seven = cart().getOrCreateCartForTable(QStringLiteral("7"));
    ASSERT_TRUE(seven);
    EXPECT_EQ(seven->id, QStringLiteral("cart_2"));
    EXPECT_EQ(seven->billNo, QStringLiteral("2"));
    EXPECT_EQ(seven->tableId, QStringLiteral("7"));
    EXPECT_EQ(seven->currentTable, QStringLiteral("7"));
    EXPECT_FALSE(seven->isService);

    // Selecting the counter cart first makes the reselection visible: asking for table 7 again
    // must return the existing cart, add none to the list and select it.
    cart().selection().select(counter);
    EXPECT_EQ(cart().getOrCreateCartForTable(QStringLiteral("7")), seven);
    EXPECT_EQ(bh().carts(), (QList<CartRef>{counter, seven}));
    EXPECT_EQ(cart().selectedCart(), seven);
    EXPECT_EQ(bh().getCartByTableId(QStringLiteral("7")), seven);
    EXPECT_EQ(bh().getCartByTableId(QString()), nullptr);
    EXPECT_EQ(bh().getCartByTableId(QStringLiteral("8")), nullptr);

    // An existing cart without lines counts as having no items. addItem() then works on the
    // selected cart, which is table 7's since the call above.
    EXPECT_FALSE(bh().hasCartItemsForTable(QStringLiteral("7")));
    cart().addItem(product(QStringLiteral("p1")));
    EXPECT_TRUE(bh().hasCartItemsForTable(QStringLiteral("7")));
    EXPECT_FALSE(bh().hasCartItemsForTable(QStringLiteral("8")));
}

TEST_F(TableCartsTest, AHeldCartStoredWhileRunningIsReadForItsTableOnDemand)
{
    activity(QStringLiteral("HOTEL"));
    cart().addCart(); // the list is built while the box holds nothing
    const CartRef counter = cart().selectedCart();

    const auto soup = product(QStringLiteral("soup"), 1100.0);
    const auto tea = product(QStringLiteral("tea"), 550.0);
    TempCartModel held;
    held.tableId = QStringLiteral("7");
    held.isService = true;
    CartItemModel first = line(tea, 1, 550.0);
    first.vat = 50.0;
    CartItemModel second = line(soup, 2, 1100.0, QStringLiteral("status_done"));
    second.vat = 100.0;
    second.cityTax = 20.0;
    held.items = {first, second};
    held.customer = PosCustomerModel{.pk = QStringLiteral("c-42"), .name = QStringLiteral("Болд")};
    held.m20Discount = 300.0;
    held.cashPaymentAmount = 1000.0;
    held.bankPaymentAmount = 200.0;
    held.loanPaymentAmount = 50.0;
    held.qpayAmount = std::nullopt;
    held.loanDueDate = DateTime::local(2025, 7, 1, 0, 0);
    held.promotionIds = QList<QString>{QStringLiteral("pr-1")};
    held.promotionNames = QList<QString>{QStringLiteral("Хямдрал")};
    hold(QStringLiteral("7"), held);

    const CartRef seven = cart().getOrCreateCartForTable(QStringLiteral("7"));
    ASSERT_TRUE(seven);
    EXPECT_EQ(bh().carts(), (QList<CartRef>{counter, seven})) << "appended";
    EXPECT_EQ(cart().selectedCart(), seven);
    // A cart read from the store takes the table id as its id, unlike a newly made one, whose id
    // starts with "cart_".
    EXPECT_EQ(seven->id, QStringLiteral("7"));
    EXPECT_EQ(seven->billNo, QStringLiteral("7")) << "an empty stored bill number gives the table id";
    EXPECT_EQ(seven->tableId, QStringLiteral("7"));
    EXPECT_EQ(seven->currentTable, QStringLiteral("7"));
    EXPECT_EQ(describe(seven->items), (QStringList{QStringLiteral("tea×1@550:status_draft"),
                                                   QStringLiteral("soup×2@1100:status_done")}));
    EXPECT_EQ(seven->totalAmount, 2750.0);
    EXPECT_EQ(cart().totalAmt().state(), 2750.0) << "the selected cart's total is published";
    EXPECT_EQ(seven->vatAmount, 250.0);
    EXPECT_EQ(seven->cityTaxAmount, 40.0);
    EXPECT_EQ(seven->customerId, QStringLiteral("c-42"));
    ASSERT_TRUE(seven->customer);
    EXPECT_EQ(seven->customer->name, QStringLiteral("Болд"));
    EXPECT_EQ(seven->discountAmount, 300.0);
    EXPECT_EQ(seven->cashPaymentAmount, 1000.0);
    EXPECT_EQ(seven->bankPaymentAmount, 200.0);
    EXPECT_EQ(seven->loanPaymentAmount, 50.0);
    EXPECT_EQ(seven->qpayAmount, 0.0);
    EXPECT_EQ(seven->promotionIds, QList<QString>{QStringLiteral("pr-1")});
    EXPECT_EQ(seven->promotionNames, QList<QString>{QStringLiteral("Хямдрал")});
    EXPECT_EQ(seven->lastUpdated, clock.now());
    EXPECT_EQ(seven->loanDueDate, std::nullopt) << "the stored due date is not used";
    EXPECT_TRUE(seven->isService);
    EXPECT_EQ(seven->type, CartType::regular);
    EXPECT_EQ(cart().getOrCreateCartForTable(QStringLiteral("7")), seven) << "read once";
}

TEST_F(TableCartsTest, WithoutAHeldServiceCartATableGetsANewCart)
{
    // A held cart comes back when its service flag is set and the stored activity keeps table
    // carts. Each case breaks one of these conditions, which is enough to get a new cart instead.
    struct Case {
        const char* name;
        QString activity;
        bool serviceFlag;
    };
    const Case cases[] = {
        {"a record without the service flag", QStringLiteral("SERVICE"), false},
        {"outside service mode", QStringLiteral("RESTAURANT"), true},
        {"without POS information", QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A scope and facade per case give a CartBH that is built anew and goes through its
        // restore with this case's box contents.
        ProviderScope own;
        // A null QString means no POS information at all. The box has to be cleared for it, as the
        // case before left its activity stored.
        if (c.activity.isNull())
            ASSERT_TRUE(service().infoBox()->clear().ok());
        else
            activity(c.activity);
        TempCartModel held;
        held.tableId = QStringLiteral("7");
        held.isService = c.serviceFlag;
        held.billNo = QStringLiteral("held");
        held.setLines({line(product(QStringLiteral("p1")), 1, 1000.0)});
        hold(QStringLiteral("7"), held);

        CartBHService facade(own, sharedService());
        EXPECT_TRUE(facade.cartBH().carts().isEmpty()) << "nothing restored";
        const CartRef seven = facade.getOrCreateCartForTable(QStringLiteral("7"));
        EXPECT_TRUE(seven->id.startsWith(QStringLiteral("cart_")));
        EXPECT_NE(seven->billNo, QStringLiteral("held"));
        EXPECT_EQ(seven->tableId, QStringLiteral("7"));
        EXPECT_EQ(seven->currentTable, QStringLiteral("7"));
        EXPECT_TRUE(seven->items.isEmpty());
        EXPECT_FALSE(seven->isService);
    }
}

// ---- Restore when the cart list is built -------------------------------------------------

TEST_F(TableCartsTest, TheRestoreTakesServiceCartsWithATableAndSkipsAnUnreadableRecord)
{
    activity(QStringLiteral("SERVICE"));
    const auto tea = product(QStringLiteral("tea"), 550.0);
    TempCartModel good;
    good.tableId = QStringLiteral("3");
    good.billNo = QStringLiteral("31");
    good.isService = true;
    good.items = {line(tea, 2, 550.0)};
    // Both copies start from the good record. One loses its table id, the other its service flag,
    // and that alone keeps them out of the restore.
    TempCartModel noTable = good;
    noTable.tableId = std::nullopt;
    TempCartModel notService = good;
    notService.tableId = QStringLiteral("5");
    notService.isService = false;
    notService.setLines(good.items);
    hold(QStringLiteral("a"), noTable);
    hold(QStringLiteral("b"), good); // the key is not the table id: the record's own table id counts
    hold(QStringLiteral("c"), notService);

    {
        RestartedTill& till = restart();
        // Record "b" passes both conditions; "a" has no table and "c" is not a service cart. The
        // cart is named after table "3", not after the key "b", and 2×550 gives 1100.
        ASSERT_EQ(till.bh->carts().size(), 1);
        const CartRef three = till.bh->carts().at(0);
        EXPECT_EQ(three->id, QStringLiteral("3"));
        EXPECT_EQ(three->billNo, QStringLiteral("31"));
        EXPECT_EQ(describe(three->items), QStringList{QStringLiteral("tea×2@550:status_draft")});
        EXPECT_EQ(three->totalAmount, 1100.0);
        EXPECT_EQ(till.selected.state(), std::nullopt) << "the restore selects nothing";
    }

    // A fourth entry that holds no readable record costs only itself.
    shutDown();
    // The byte is planted while the stores are closed, so the next opening reads it from the file.
    plantBytes(QStringLiteral("temp_cart"), BoxKey(QStringLiteral("d")), QByteArray(1, char(0xF0)));
    // Must be in place before restart(), since the restore writes its message while the notifier
    // is built.
    ConsoleLines console;
    RestartedTill& till = restart();
    ASSERT_EQ(till.bh->carts().size(), 1);
    EXPECT_EQ(till.bh->carts().at(0)->id, QStringLiteral("3"));
    EXPECT_EQ(till.selected.state(), std::nullopt);
    EXPECT_EQ(console.with(QStringLiteral("[CartBH] Failed to restore carts from storage")),
              QStringList{QStringLiteral("⚠️ [CartBH] Failed to restore carts from storage: the record under \"d\" "
                                         "cannot be read; it is skipped")});
    // Counts a, b and c. The damaged d is missing from the opened box but not from the file, as
    // the raw read after it shows.
    EXPECT_EQ(till.storage->tempCartBox()->count(), 3) << "the readable records stay";
    EXPECT_EQ(rawEntries(QStringLiteral("temp_cart")).at(BoxKey(QStringLiteral("d"))), QByteArray(1, char(0xF0)))
        << "the unreadable one stays in the file";
    EXPECT_EQ(logMessagesWith(QStringLiteral("Salvaged 3 records of \"temp_cart\"")).size(), 1) << logDump();

    // Asked for by its table, the unreadable record gives a new cart and its own diagnostic.
    const CartRef d = till.bh->getOrCreateCartForTable(QStringLiteral("d"));
    EXPECT_TRUE(d->id.startsWith(QStringLiteral("cart_")));
    EXPECT_EQ(console.with(QStringLiteral("Failed to load cart from storage for table d")),
              QStringList{QStringLiteral("⚠️ [CartBH] Failed to load cart from storage for table d: the stored record "
                                         "cannot be read")});
}

/// The activities that keep their table carts over a restart.
class HeldTableCartsTest : public TableCartsTest, public testing::WithParamInterface<const char*> {};

// Each test of the suite runs once per activity, so an activity added here has to pass both the
// restart test and the payment test.
INSTANTIATE_TEST_SUITE_P(Activities, HeldTableCartsTest, testing::Values("SERVICE", "HOTEL", "CAFE"));

TEST_P(HeldTableCartsTest, ATableCartOpenedWhileRunningComesBackAfterARestartWithEveryLine)
{
    activity(QString::fromLatin1(GetParam()));
    const auto soup = product(QStringLiteral("soup"), 1100.0);
    const CartRef seven = cart().getOrCreateCartForTable(QStringLiteral("7"));
    cart().addItem(soup);
    cart().addItem(soup);
    // Sent to the kitchen; the next order of the same item starts a draft line.
    seven->items[0] = seven->items[0].copyWith({.status = QStringLiteral("status_done")});
    cart().addItem(soup);
    // The last add did not join the first line, because its status is no longer draft: three soups
    // stand in two lines.
    ASSERT_EQ(describe(seven->items), (QStringList{QStringLiteral("soup×2@1100:status_done"),
                                                   QStringLiteral("soup×1@1100:status_draft")}));
    seven->cashPaymentAmount = 500.0;
    const CartPersistenceResult saved = runTaskOrThrow(persistence().saveCart(*seven));
    ASSERT_TRUE(isSuccess(saved)) << messageOf(saved).toStdString();
    EXPECT_EQ(messageOf(saved), QStringLiteral("Cart saved successfully"));

    RestartedTill& till = restart();
    ASSERT_EQ(till.bh->carts().size(), 1) << "restored at build";
    const CartRef back = till.bh->carts().at(0);
    // The cart was opened with a generated id. After the restore its id is the table id, while the
    // bill number is still the one it was saved with.
    EXPECT_EQ(back->id, QStringLiteral("7"));
    EXPECT_EQ(back->billNo, seven->billNo);
    EXPECT_EQ(describe(back->items), describe(seven->items)) << "the sent and the draft line stay two";
    // Both lines count, the sent one and the draft: 2×1100 + 1×1100.
    EXPECT_EQ(back->totalAmount, 3300.0);
    EXPECT_EQ(back->cashPaymentAmount, 500.0);
    EXPECT_EQ(till.bh->getOrCreateCartForTable(QStringLiteral("7")), back);
}

TEST_P(HeldTableCartsTest, APaidTableOrderLeavesTheStoreWithItsCart)
{
    activity(QString::fromLatin1(GetParam()));
    const auto soup = product(QStringLiteral("soup"));
    const CartRef seven = cart().getOrCreateCartForTable(QStringLiteral("7"));
    cart().addItem(soup);
    ASSERT_TRUE(isSuccess(runTaskOrThrow(persistence().saveCart(*seven))));
    const CartRef eight = cart().getOrCreateCartForTable(QStringLiteral("8"));
    cart().addItem(soup);
    ASSERT_TRUE(isSuccess(runTaskOrThrow(persistence().saveCart(*eight))));

    // Completing the payment removes the stored record along with the cart. Table 8's record shows
    // that other tables are not touched.
    ASSERT_TRUE(cart().removeCartAfterComplete(seven).ok());
    EXPECT_FALSE(service().tempCartBox()->contains(BoxKey(QStringLiteral("7")))) << "paid: it never comes back";
    EXPECT_TRUE(service().tempCartBox()->contains(BoxKey(QStringLiteral("8"))));
    const CartRef next = cart().getOrCreateCartForTable(QStringLiteral("7"));
    EXPECT_TRUE(next->items.isEmpty()) << "the table's next guests start with an empty cart";

    // A record under the table that holds another order is not this cart's to remove.
    TempCartModel other;
    // The bill number differs from that of table 8's cart, which marks the record as another
    // order.
    other.billNo = QStringLiteral("another order");
    other.tableId = QStringLiteral("8");
    other.isService = true;
    hold(QStringLiteral("8"), other);
    cart().removeCart(eight);
    EXPECT_TRUE(service().tempCartBox()->contains(BoxKey(QStringLiteral("8"))));
}

// ---- Move and merge ----------------------------------------------------------------------

TEST_F(TableCartsTest, AMoveTakesTheCartToAnEmptyTableInItsOwnPlace)
{
    const auto soup = product(QStringLiteral("soup"));
    // The list becomes table 1, counter, table 2, in the order of opening. After the move the cart
    // stands at the first place, where table 1 was, and not at the end, where table 2 was.
    const CartRef one = cart().getOrCreateCartForTable(QStringLiteral("1"));
    cart().addItem(soup);
    one->cashPaymentAmount = 700.0;
    one->qpayAmount = 300.0;
    one->customerId = QStringLiteral("c-1");
    cart().addCart();
    const CartRef counter = cart().selectedCart();
    const CartRef two = cart().getOrCreateCartForTable(QStringLiteral("2"));

    const CartRef moved = bh().moveCartToTable(QStringLiteral("1"), QStringLiteral("2"));
    ASSERT_TRUE(moved);
    EXPECT_EQ(bh().carts(), (QList<CartRef>{moved, counter})) << "the empty cart of table 2 goes";
    EXPECT_EQ(moved->id, QStringLiteral("2"));
    EXPECT_EQ(moved->tableId, QStringLiteral("2"));
    EXPECT_EQ(moved->currentTable, QStringLiteral("2"));
    EXPECT_EQ(moved->billNo, one->billNo);
    EXPECT_EQ(describe(moved->items), describe(one->items));
    EXPECT_EQ(moved->cashPaymentAmount, 700.0);
    EXPECT_EQ(moved->qpayAmount, 300.0);
    EXPECT_EQ(moved->customerId, QStringLiteral("c-1"));
    EXPECT_EQ(moved->lastUpdated, clock.now());
    EXPECT_EQ(cart().selectedCart(), moved);
    // One soup at the default price of 1000. The published total follows the selection from table
    // 2's empty cart to the moved one.
    EXPECT_EQ(cart().totalAmt().state(), 1000.0);
    EXPECT_EQ(bh().getCartByTableId(QStringLiteral("1")), nullptr);
    EXPECT_EQ(bh().getCartByTableId(QStringLiteral("2")), moved);
    EXPECT_FALSE(bh().carts().contains(two));
}

TEST_F(TableCartsTest, AMoveOrMergeThatCannotBeDoneChangesNothing)
{
    const auto soup = product(QStringLiteral("soup"));
    const CartRef one = cart().getOrCreateCartForTable(QStringLiteral("1"));
    cart().addItem(soup);
    const CartRef two = cart().getOrCreateCartForTable(QStringLiteral("2"));
    cart().addItem(soup);
    const QList<CartRef> before = bh().carts();

    EXPECT_EQ(bh().moveCartToTable(QStringLiteral("1"), QStringLiteral("2")), nullptr) << "a move never overwrites lines";
    EXPECT_EQ(bh().moveCartToTable(QStringLiteral("9"), QStringLiteral("2")), nullptr) << "no source cart";
    EXPECT_EQ(bh().mergeCartToTable(QStringLiteral("9"), QStringLiteral("2")), nullptr) << "no source cart";
    EXPECT_EQ(bh().carts(), before);
    EXPECT_EQ(cart().selectedCart(), two);

    // Source and target being the same is no error: the cart itself comes back, in contrast to the
    // null of the refused calls.
    EXPECT_EQ(bh().moveCartToTable(QStringLiteral("1"), QStringLiteral("1")), one);
    EXPECT_EQ(bh().mergeCartToTable(QStringLiteral("1"), QStringLiteral("1")), one);
    EXPECT_EQ(bh().carts(), before);
    EXPECT_EQ(cart().selectedCart(), two) << "onto itself: no change, no selection";
    EXPECT_EQ(one->items.size(), 1);
}

TEST_F(TableCartsTest, AMergeJoinsLinesOfTheSameItemPriceStatusAndFlag)
{
    const auto a = product(QStringLiteral("A"));
    const auto b = product(QStringLiteral("B"));
    // The target line is discounted from 1000 to 950, so the checks can tell whether a merge kept
    // the discount or dropped it.
    CartItemModel target = line(a, 1, 1000.0);
    target.vat = 90.90909091;
    target.discountedPrice = 950.0;
    target.discountedTotalPrice = 950.0;
    auto flagged = [](CartItemModel made, std::optional<bool> flag) {
        made.isPromotionItem = flag;
        return made;
    };
    struct Case {
        const char* name;
        QList<CartItemModel> source;
        QStringList expected;
        bool joined; // the source line went into the target's discounted line
        double total; // the amount to pay until the back-office prices the merged cart
    };
    // The totals, case by case: a joined line drops its discount and costs 3×1000 = 3000.
    // Unjoined, the target's 950 stays and the source adds 2×900 (2750), 2×1000 (2950), nothing
    // for a promotion item (950) or 3×500 (2450). In the last case the first B line is appended
    // and the second joins it, so the source's lines also merge among themselves.
    const Case cases[] = {
        {"same item, price and status", {line(a, 2, 1000.0)}, {QStringLiteral("A×3@1000:status_draft")}, true, 3000.0},
        {"another price", {line(a, 2, 900.0)}, {QStringLiteral("A×1@1000:status_draft"), QStringLiteral("A×2@900:status_draft")},
         false, 2750.0},
        {"another status",
         {line(a, 2, 1000.0, QStringLiteral("status_done"))},
         {QStringLiteral("A×1@1000:status_draft"), QStringLiteral("A×2@1000:status_done")}, false, 2950.0},
        {"the promotion flag", {flagged(line(a, 1, 1000.0), true)},
         {QStringLiteral("A×1@1000:status_draft"), QStringLiteral("A×1@1000:status_draft")}, false, 950.0},
        {"an absent flag counts false", {flagged(line(a, 2, 1000.0), false)}, {QStringLiteral("A×3@1000:status_draft")}, true, 3000.0},
        {"two source lines the target lacks", {line(b, 1, 500.0), line(b, 2, 500.0)},
         {QStringLiteral("A×1@1000:status_draft"), QStringLiteral("B×3@500:status_draft")}, false, 2450.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProviderScope own;
        CartBHService facade(own, sharedService());
        CartBH& carts = facade.cartBH();
        // Opened in the order source, counter, target, so that the list after the merge shows
        // whose place is kept.
        const CartRef from = carts.getOrCreateCartForTable(QStringLiteral("1"));
        from->items = c.source;
        from->customerId = QStringLiteral("source customer");
        from->cashPaymentAmount = 100.0;
        facade.addCart();
        const CartRef counter = facade.selectedCart();
        const CartRef to = carts.getOrCreateCartForTable(QStringLiteral("2"));
        to->items = {target};
        to->customerId = QStringLiteral("target customer");
        to->bankPaymentAmount = 40.0;
        // The source has paid 100 in cash and the target 40 by bank. After the merge both amounts
        // stand under their own kind, and paidAmount is 100 + 40 = 140.
        to->paidAmount = 40.0;
        from->paidAmount = 100.0;
        const int discountStartsBefore = discountStarts;

        const CartRef merged = carts.mergeCartToTable(QStringLiteral("1"), QStringLiteral("2"));
        ASSERT_TRUE(merged);
        EXPECT_EQ(describe(merged->items), c.expected);
        EXPECT_EQ(carts.carts(), (QList<CartRef>{counter, merged})) << "the source goes, the target keeps its place";
        EXPECT_EQ(merged->id, to->id);
        EXPECT_EQ(merged->tableId, QStringLiteral("2"));
        EXPECT_EQ(merged->customerId, QStringLiteral("target customer"));
        EXPECT_EQ(merged->bankPaymentAmount, 40.0);
        EXPECT_EQ(merged->cashPaymentAmount, 100.0) << "what the source's guests paid travels with their order";
        EXPECT_EQ(merged->paidAmount, 140.0);
        EXPECT_EQ(facade.selectedCart(), merged);
        const CartItemModel& first = merged->items.at(0);
        // VAT is per unit, so the value needs no change when the joined line's quantity goes from
        // 1 to 3.
        EXPECT_EQ(first.vat, 90.90909091) << "the first line keeps the target's fields";
        if (c.joined) {
            EXPECT_EQ(first.discountedPrice, std::nullopt) << "a joined line counts its quantity at its price again";
            EXPECT_EQ(first.discountedTotalPrice, std::nullopt);
        } else {
            EXPECT_EQ(first.discountedPrice, 950.0);
            EXPECT_EQ(first.discountedTotalPrice, 950.0);
        }
        EXPECT_EQ(merged->totalAmount, c.total);
        EXPECT_EQ(merged->vatAmount, CartPricing::calculateTotals(merged->items).vat);
        EXPECT_EQ(discountStarts, discountStartsBefore + 1) << "the merged cart is priced again, once";
    }
}

TEST_F(TableCartsTest, MergingOntoATableWithoutACartIsAMove)
{
    const CartRef one = cart().getOrCreateCartForTable(QStringLiteral("1"));
    cart().addItem(product(QStringLiteral("soup")));
    // No cart exists for table 4, so there is nothing to join: the order goes to that table and
    // keeps its bill number.
    const CartRef merged = bh().mergeCartToTable(QStringLiteral("1"), QStringLiteral("4"));
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->id, QStringLiteral("4"));
    EXPECT_EQ(merged->tableId, QStringLiteral("4"));
    EXPECT_EQ(merged->billNo, one->billNo);
    EXPECT_EQ(bh().carts(), QList<CartRef>{merged});
    EXPECT_EQ(cart().selectedCart(), merged);
}

// ---- The held-cart store -----------------------------------------------------------------

TEST_F(TableCartsTest, SaveAndRemoveKeepTheBoxAndTheMap)
{
    const auto soup = product(QStringLiteral("soup"));
    cart().addCart();
    const CartRef counter = cart().selectedCart();
    cart().addItem(soup);

    const CartPersistenceResult saved = runTaskOrThrow(persistence().saveCart(*counter));
    EXPECT_EQ(messageOf(saved), QStringLiteral("Cart saved successfully"));
    const std::optional<TempCartModel> stored = service().tempCartBox()->get(BoxKey(counter->billNo));
    ASSERT_TRUE(stored) << "a cart without table id is kept under its bill number";
    EXPECT_EQ(stored->billNo, counter->billNo);
    EXPECT_EQ(stored->tableId, std::nullopt);
    EXPECT_EQ(stored->m20Discount, 0.0);
    EXPECT_EQ(describe(stored->lines()), describe(counter->items));
    EXPECT_TRUE(persistence().state().carts.contains(counter->billNo));

    // Removing a key that was never stored succeeds with the same message, so a caller need not
    // check first.
    const CartPersistenceResult never = runTaskOrThrow(persistence().removeCart(QStringLiteral("never stored")));
    EXPECT_TRUE(isSuccess(never));
    EXPECT_EQ(messageOf(never), QStringLiteral("Cart removed successfully"));
    const CartPersistenceResult removed = runTaskOrThrow(persistence().removeCart(counter->billNo));
    EXPECT_TRUE(isSuccess(removed));
    EXPECT_FALSE(service().tempCartBox()->contains(BoxKey(counter->billNo)));
    EXPECT_FALSE(persistence().state().carts.contains(counter->billNo));

    // A line without item id cannot be stored: nothing changes.
    CartState broken = *counter;
    broken.tableId = QStringLiteral("9");
    // An item without a pk. QList detaches on append, so the line is added to the copy and the
    // counter cart keeps its single line.
    CartItemModel stray = line(std::make_shared<ItemModel>(), 1, 10.0);
    broken.items.append(stray);
    const CartPersistenceResult refused = runTaskOrThrow(persistence().saveCart(broken));
    EXPECT_FALSE(isSuccess(refused));
    EXPECT_TRUE(messageOf(refused).startsWith(QStringLiteral("Failed to save cart: "))) << messageOf(refused).toStdString();
    EXPECT_FALSE(service().tempCartBox()->contains(BoxKey(QStringLiteral("9"))));
    EXPECT_TRUE(persistence().state().carts.isEmpty());

    // With the box closed, both operations report failure in their result instead of throwing, and
    // the map stays empty.
    service().tempCartBox()->close();
    const CartPersistenceResult closedSave = runTaskOrThrow(persistence().saveCart(*counter));
    EXPECT_TRUE(messageOf(closedSave).startsWith(QStringLiteral("Failed to save cart: ")));
    const CartPersistenceResult closedRemove = runTaskOrThrow(persistence().removeCart(QStringLiteral("1")));
    EXPECT_TRUE(messageOf(closedRemove).startsWith(QStringLiteral("Failed to remove cart: ")));
    EXPECT_TRUE(persistence().state().carts.isEmpty());
}

TEST_F(TableCartsTest, TheMapReadsBothStoredFormsInKeyOrder)
{
    const auto a = product(QStringLiteral("A"));
    TempCartModel keyed;
    keyed.billNo = QStringLiteral("12");
    keyed.tableId = QStringLiteral("5");
    keyed.isService = false;
    // The discounted total replaces quantity times price: 2700.25 counts, not 3×1000. For VAT,
    // 3×0.123456789 = 0.370370367, which rounds to 0.37037037 at eight decimals.
    CartItemModel discounted = line(a, 3, 1000.0);
    discounted.discountedTotalPrice = 2700.25;
    discounted.vat = 0.123456789;
    keyed.setLines({discounted});
    keyed.customer = PosCustomerModel{.pk = QStringLiteral("c-9")};
    TempCartModel listed;
    listed.billNo = QStringLiteral("13");
    listed.isService = true;
    // The list form holds the same item twice, told apart by status. In binary floating point 0.1
    // + 2×0.1 is 0.30000000000000004; the exact comparison with 0.3 further down holds because the
    // total is rounded.
    listed.items = {line(a, 1, 0.1), line(a, 2, 0.1, QStringLiteral("status_done"))};
    // Key 6 goes in before key 5, so finding 5 first shows an order by key, not by insertion.
    hold(QStringLiteral("6"), listed);
    hold(QStringLiteral("5"), keyed);
    ASSERT_TRUE(service().tempCartBox()->put(BoxKey(1), listed).ok()) << "an integer key is not a storage key";

    // The test first reads the provider here, after the box has been filled, so the map holds the
    // records that were put in directly.
    const TextMap<CartState>& carts = persistence().state().carts;
    ASSERT_EQ(carts.size(), 2);
    EXPECT_EQ(carts.begin()->first, QStringLiteral("5"));
    const CartState* five = carts.find(QStringLiteral("5"));
    ASSERT_TRUE(five);
    EXPECT_EQ(five->id, QStringLiteral("5"));
    EXPECT_EQ(five->type, CartType::regular);
    EXPECT_EQ(five->totalAmount, 2700.25);
    EXPECT_EQ(five->vatAmount, 0.37037037);
    EXPECT_EQ(five->customerId, QStringLiteral("c-9"));
    // From the stored customer this map takes the pk alone, whereas a cart opened for its table
    // gets the customer's data as well.
    EXPECT_EQ(five->customer, std::nullopt);
    EXPECT_FALSE(five->isService);
    const CartState* six = carts.find(QStringLiteral("6"));
    ASSERT_TRUE(six);
    EXPECT_EQ(six->id, QStringLiteral("13")) << "without table id the bill number";
    EXPECT_EQ(six->type, CartType::service);
    EXPECT_EQ(describe(six->items), (QStringList{QStringLiteral("A×1@0.1:status_draft"), QStringLiteral("A×2@0.1:status_done")}));
    EXPECT_EQ(six->totalAmount, 0.3);
    EXPECT_EQ(six->lastUpdated, clock.now());
}

TEST_F(TableCartsTest, AMovedOrderIsStoredAtItsNewTableAndNowhereElse)
{
    activity(QStringLiteral("SERVICE"));
    const CartRef one = cart().getOrCreateCartForTable(QStringLiteral("1"));
    cart().addItem(product(QStringLiteral("soup")));
    ASSERT_TRUE(isSuccess(runTaskOrThrow(persistence().saveCart(*one))));
    const CartRef moved = bh().moveCartToTable(QStringLiteral("1"), QStringLiteral("2"));
    ASSERT_TRUE(moved);

    // The move works on the carts in memory. Storing it needs the old table id too, so that the
    // record under "1" goes when the one under "2" is written; left behind, it would come back as
    // a second cart after a restart.
    const CartPersistenceResult saved = runTaskOrThrow(persistence().saveMovedCart(*moved, QStringLiteral("1")));
    ASSERT_TRUE(isSuccess(saved)) << messageOf(saved).toStdString();
    // Comparing the whole key list rules out both a leftover at table 1 and a copy under the bill
    // number.
    EXPECT_EQ(service().tempCartBox()->keys(), QList<BoxKey>{BoxKey(QStringLiteral("2"))});
    EXPECT_EQ(persistence().state().carts.size(), 1);

    RestartedTill& till = restart();
    ASSERT_EQ(till.bh->carts().size(), 1);
    EXPECT_EQ(till.bh->carts().at(0)->tableId, QStringLiteral("2"));
    EXPECT_EQ(till.bh->carts().at(0)->billNo, one->billNo);
    EXPECT_EQ(till.bh->carts().at(0)->items.size(), 1);
}
