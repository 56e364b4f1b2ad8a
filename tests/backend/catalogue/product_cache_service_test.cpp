// The product search index through a real store: the saleable list and its order, pages,
// look-ups, the text searches, the warnings before a build, rebuilds swapped in whole, written
// items refreshed as a fresh build would show them, and the build's fallbacks; and, over
// generated catalogues, every search against a plain rendering of the rules that walks
// everything.
#include "backend/catalogue/product_cache_service.h"

#include "product_search_reference.h"
#include "utilities/background_worker.h"

#include "support/storage_fixture.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QTest>

#include <cmath>
#include <functional>
#include <ostream>
#include <random>

/// Texts in test output as UTF-8.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace zarv::test {
namespace {

// One entry for an item's barcodes list. Passing Value() still puts the key "barcode" in the map
// with a null value, which is a different case from an entry that lacks the key; the barcode count
// test uses both.
ValueMap barcodeEntry(const Value& barcode)
{
    ValueMap entry;
    entry.insert(QStringLiteral("barcode"), barcode);
    entry.insert(QStringLiteral("type"), Value("EAN13"));
    return entry;
}

/// A saleable item whose pk and marker are `marker`.
ItemModel saleable(const QString& marker, std::optional<QString> name, std::optional<QString> code = std::nullopt,
                   std::optional<QString> barcode = std::nullopt)
{
    // The marker goes into description as well as pk, so a test can still tell items apart when it
    // gives pk some other value. Stock, price and the barcodes list stay unset here; with no stock
    // anywhere, the display order of such items rests on their names.
    return ItemModel{.pk = marker, .name = std::move(name), .code = std::move(code), .description = marker,
                     .isForSale = true, .barcode = std::move(barcode)};
}

// Each reference is dereferenced unchecked, so the list must hold no null; the result of a single
// look-up goes through markerOr instead.
QStringList markers(const QList<ItemRef>& items)
{
    QStringList found;
    for (const ItemRef& item : items)
        found.append(markerOf(*item));
    return found;
}

// Comparing through markers makes every search assertion check the answer object too: positions()
// and size() must agree, and operator[] and at() must lead to the very same item in memory, not to
// an equal copy.
QStringList markers(const FoundItems& found)
{
    // The size told at once is the number of items the answer hands out.
    EXPECT_EQ(qsizetype(found.positions().size()), found.size());
    QStringList byReference;
    for (qsizetype i = 0; i < found.size(); ++i) {
        byReference.append(markerOf(found[i]));
        EXPECT_EQ(found.at(i).get(), &found[i]);
    }
    return byReference;
}

QString markerOr(const ItemRef& item, const QString& none = QStringLiteral("<none>"))
{
    return item ? markerOf(*item) : none;
}

// Gives each test a store and one cache over it that is made on first use. Tests that write before
// they first call cache() therefore fill the box before any index exists, and those that reset
// m_cache start again from a cache that was never built.
class ProductCacheTest : public StorageFixture {
protected:
    void SetUp() override { initService(); }

    /// Stores the items in ITEMS under their pk.
    void putItems(const QList<ItemModel>& items)
    {
        // Every item must have a pk, as it is dereferenced for the key. The generated catalogues,
        // where pk may be missing, are stored under their description by the tests themselves.
        std::vector<std::pair<BoxKey, ItemModel>> entries;
        for (const ItemModel& item : items)
            entries.emplace_back(BoxKey(*item.pk), item);
        // All items go in with one putMany call. That matters to tests that count on a bulk write:
        // the number of items in the one call decides whether the index follows in small steps or
        // by a whole build.
        const StoreStatus stored = service().productBox()->putMany(std::move(entries));
        // A fatal assertion in a helper leaves only the helper, so the calling test runs on after
        // a failed write and may report further failures that follow from it.
        ASSERT_TRUE(stored.ok()) << stored.error().message.toStdString();
    }
    ProductCacheService& cache()
    {
        if (!m_cache) {
            service();
            m_cache = std::make_unique<ProductCacheService>(m_service);
        }
        return *m_cache;
    }
    // Runs the rebuild to its end before returning. Calling it does not guarantee that an index is
    // made: when the current one already shows the box, it is kept.
    void build() { runTask(cache().rebuild()); }

    std::unique_ptr<ProductCacheService> m_cache;
};

// ---- The saleable list, its order and its pages ------------------------------------------

TEST_F(ProductCacheTest, ListsOnlySaleableItemsInPagesOfTwenty)
{
    // 45 items fill two pages of 20 and leave 5 for the third, so the full page, the part page and
    // the first page past the end are all covered. Numbers in the markers are padded to two
    // digits, those in the names are not, so name order differs from box order: "Бараа 10" comes
    // before "Бараа 2".
    QList<ItemModel> items;
    for (int n = 0; n < 45; ++n)
        items.append(saleable(QStringLiteral("s%1").arg(n, 2, 10, QLatin1Char('0')), QStringLiteral("Бараа %1").arg(n),
                              QStringLiteral("S-%1").arg(n), QStringLiteral("86500000%1").arg(n, 5, 10, QLatin1Char('0'))));
    ItemModel refused = saleable(QStringLiteral("u-false"), QStringLiteral("Бараа хориотой"), QStringLiteral("U-1"),
                                 QStringLiteral("8659999999991"));
    refused.isForSale = false;
    ItemModel unset = saleable(QStringLiteral("u-absent"), QStringLiteral("Бараа тодорхойгүй"), QStringLiteral("U-2"),
                               QStringLiteral("8659999999992"));
    // An item without the flag is treated like one whose flag is false: only an explicit true lets
    // it into the list.
    unset.isForSale.reset();
    items << refused << unset;
    putItems(items);
    build();

    ASSERT_TRUE(cache().isBuilt());
    EXPECT_EQ(cache().itemCount(), 45);
    EXPECT_EQ(cache().saleableItems().size(), 45);
    EXPECT_EQ(cache().pageCount(), 3);
    EXPECT_EQ(cache().getPage(0).size(), 20);
    EXPECT_EQ(cache().getPage(1).size(), 20);
    EXPECT_EQ(cache().getPage(2).size(), 5);
    EXPECT_TRUE(cache().getPage(3).isEmpty());
    EXPECT_TRUE(cache().getPage(-1).isEmpty());
    // The pages joined must equal the whole list, which shows that no item is lost or repeated
    // where one page ends and the next begins.
    QStringList paged;
    for (int page = 0; page < 3; ++page)
        paged += markers(cache().getPage(page));
    EXPECT_EQ(paged, markers(cache().saleableItems()));

    // The names of both refused items start with "Бараа", so each of the three searches would find
    // them if they had been indexed: a whole word, a text of two letters, and blanks only, which
    // lists everything that has a name or a code.
    for (const QString& pk : {QStringLiteral("u-false"), QStringLiteral("u-absent")}) {
        SCOPED_TRACE(pk.toStdString());
        EXPECT_FALSE(markers(cache().saleableItems()).contains(pk));
        EXPECT_FALSE(markers(cache().searchByText(QStringLiteral("бараа"))).contains(pk));
        EXPECT_FALSE(markers(cache().searchByText(QStringLiteral("ба"))).contains(pk));
        EXPECT_FALSE(markers(cache().searchByText(QStringLiteral("   "))).contains(pk));
    }
    EXPECT_EQ(cache().getByCode(QStringLiteral("U-1")), nullptr);
    EXPECT_EQ(cache().getByBarcode(QStringLiteral("8659999999992")), nullptr);
    EXPECT_TRUE(cache().searchByText(QStringLiteral("8659999999991")).isEmpty());
    // The total counts the refused items too: 45 + 2 = 47. Comparing with a list of one message
    // also shows that a single build ran.
    EXPECT_EQ(logMessagesWith(QStringLiteral("Filtering results")),
              QStringList{QStringLiteral("📊 [ProductCache] Filtering results: total=47, saleable=45")});
}

TEST_F(ProductCacheTest, OrdersStockFirstThenByNameWithBoxOrderBreakingTies)
{
    // Takes the item by value, so the stock is set on a copy and an absent quantity can be given
    // as well as 0.
    const auto withQty = [](ItemModel item, std::optional<Number> qty) {
        item.totalQty = qty;
        return item;
    };
    // Among these items are a half unit of stock, which counts as stock, and 0, -1 and no
    // quantity, which do not. "Aardvark" would come early by name but has no quantity, so it falls
    // behind every stocked item and leads the second group: aardvark (06), banana (01), zebra
    // (07). Names are compared without outer blanks and case, so " apple", "Apple" and "APPLE"
    // tie.
    putItems({
        withQty(saleable("01", QStringLiteral("  banana ")), Number(0)),
        withQty(saleable("02", QStringLiteral("Apple")), Number(5)),
        withQty(saleable("03", std::nullopt), Number(3)),
        withQty(saleable("04", QStringLiteral(" apple")), Number(2)),
        withQty(saleable("05", QStringLiteral("Ёотон")), Number(1)),
        withQty(saleable("06", QStringLiteral("Aardvark")), std::nullopt),
        withQty(saleable("07", QStringLiteral("Zebra")), Number(-1)),
        withQty(saleable("08", QStringLiteral("zebra")), Number(0.5)),
        withQty(saleable("09", QStringLiteral("APPLE")), Number(7)),
    });
    build();

    // "" < "apple" (02, 04, 09 by box order) < "zebra" < Cyrillic; then the items without stock.
    EXPECT_EQ(markers(cache().saleableItems()),
              (QStringList{"03", "02", "04", "09", "08", "05", "06", "01", "07"}));
}

TEST_F(ProductCacheTest, CountsEveryBarcodePutIntoTheIndex)
{
    ItemModel listed = saleable("a", QStringLiteral("Жимс"), std::nullopt, QStringLiteral("   "));
    // Only the first and third entries are counted. The blank text, the null value and the entry
    // without a barcode key add nothing, whereas the main barcode of three blanks does count, so
    // the main barcode and the list follow different rules.
    listed.barcodes = QList<ValueMap>{
        barcodeEntry(Value(QStringLiteral(" 4600000000017 "))),
        barcodeEntry(Value(QStringLiteral("  "))),
        barcodeEntry(Value(qint64(4600000000024))),
        barcodeEntry(Value()),
        ValueMap{{QStringLiteral("type"), Value("EAN13")}},
    };
    ItemModel other = saleable("b", QStringLiteral("Ногоо"), std::nullopt, QStringLiteral("4600000000017"));
    putItems({listed, other});
    build();

    // The blank main barcode (tested before trimming), the two readable entries, and b's
    // barcode, which replaces a's entry under the same key.
    EXPECT_EQ(cache().barcodeCount(), 4);
    EXPECT_EQ(markerOr(cache().getByBarcode(QStringLiteral("4600000000024"))), "a");
    // The look-up trims its text to an empty key, the same key that a's blank main barcode was
    // stored under, so a blank query finds a.
    EXPECT_EQ(markerOr(cache().getByBarcode(QStringLiteral("  "))), "a");
    // Both items carry this barcode, and b comes after a in the box and by name, so b's entry is
    // the one that stays.
    EXPECT_EQ(markerOr(cache().getByBarcode(QStringLiteral("4600000000017"))), "b");
}

// ---- Look-ups and text search -----------------------------------------------------------

/// A catalogue of Mongolian and Latin names. Display order (no stock anywhere, so by name):
/// m "" and n (no name) in box order, c "milk fresh 2l", a "сүү цэвэр 1л", b "сүүтэй цай",
/// d "талх", z "тараг сүү", e "ус а 0.5л", f "ширээ", g "шоколад alpen 99887гр", h1, h2 "я…".
QList<ItemModel> searchCatalogue()
{
    // The main barcode is repeated in the list, as real items may have it, and the second entry is
    // reachable only through the list.
    ItemModel a = saleable("a", QStringLiteral("Сүү Цэвэр 1л"), QStringLiteral("P-001"), QStringLiteral("8650000000017"));
    a.barcodes = QList<ValueMap>{barcodeEntry(Value(QStringLiteral("8650000000017"))),
                                 barcodeEntry(Value(QStringLiteral("4901234567894")))};
    // Its name holds "Сүү", its code and barcode have the usual form, so a search that let
    // unsaleable items through would change several expected results below.
    ItemModel refused = saleable("u", QStringLiteral("Сүү нөөц"), QStringLiteral("U-1"), QStringLiteral("8650000000555"));
    refused.isForSale = false;
    return {
        a,
        saleable("b", QStringLiteral("Сүүтэй цай"), QStringLiteral("P-002"), QStringLiteral("8650000000024")),
        saleable("c", QStringLiteral("Milk Fresh 2L"), QStringLiteral("12345-C"), QStringLiteral("5000000678900")),
        saleable("d", QStringLiteral("Талх"), QStringLiteral("12345"), QStringLiteral("8650012345006")),
        saleable("e", QStringLiteral("Ус а 0.5л"), QStringLiteral("W-1"), QStringLiteral("4600000123458")),
        saleable("f", QStringLiteral("Ширээ"), QStringLiteral("AB-12345678"), QStringLiteral("XY-98765432")),
        saleable("g", QStringLiteral("Шоколад Alpen 99887гр"), QStringLiteral("G-7")),
        saleable("h1", QStringLiteral("Яблоко"), QStringLiteral("DUP-1"), QStringLiteral("7700000000001")),
        saleable("h2", QStringLiteral("Ялгаа"), QStringLiteral("DUP-1"), QStringLiteral("7700000000001")),
        saleable("m", QStringLiteral(""), std::nullopt),
        saleable("n", std::nullopt, std::nullopt, QStringLiteral("1100000000009")),
        saleable("z", QStringLiteral("Тараг сүү"), QStringLiteral("T-9")),
        refused,
    };
}

TEST_F(ProductCacheTest, SearchesByBarcodeCodeAndWords)
{
    putItems(searchCatalogue());
    build();
    // Fatal on purpose: nearly all expected lists below depend on this order, so if it is wrong
    // the rows would only repeat the same failure in many forms.
    ASSERT_EQ(markers(cache().saleableItems()),
              (QStringList{"m", "n", "c", "a", "b", "d", "z", "e", "f", "g", "h1", "h2"}))
        << "the cases below are written for this order";

    struct Case {
        const char* name;
        QString query;
        QStringList expected;
    };
    // Take "12345": a (4901234567894), d and e hold it in a barcode and come first in list order;
    // then the codes add c (12345-C) and f (AB-12345678), while d, also matching by code, is not
    // repeated. For "сүү" the order is that of the keys: "сүү" was made first and gives a and z,
    // then "сүүтэй" gives b, although b stands before z in the list.
    const Case cases[] = {
        {"an empty text finds nothing", "", {}},
        {"13 digits equal to a listed barcode: that item alone", "4901234567894", {"a"}},
        {"13 digits equal to a main barcode, with blanks around", "  8650000000024 ", {"b"}},
        {"8 digits with letters and a hyphen: a barcode, whole and lower-cased", "xy-98765432", {"f"}},
        {"8 digits with letters and a hyphen: a code", "Ab-12345678", {"f"}},
        {"8 digits matching neither: on to the word search", "b-12345678", {"f"}},
        {"5 digits: barcode hits first, then code hits, each item once", "12345", {"a", "d", "e", "c", "f"}},
        {"5 digits that no barcode or code contains: the word search", "99887", {"g"}},
        {"all digits that no barcode or code contains, shorter than 3: the short scan", "99", {"g"}},
        {"two letters: names and codes containing them, in list order", "сү", {"a", "b", "z"}},
        {"two letters matching codes", "p-", {"a", "b", "h1", "h2"}},
        {"one letter matches a one-letter word and letters inside words", "а",
         {"b", "d", "z", "e", "g", "h2"}},
        {"two letters, upper case folded", "MI", {"c"}},
        {"one word: keys in the order they were made, then each key's items", "сүү", {"a", "z", "b"}},
        {"one word of Latin, upper case folded", "MILK", {"c"}},
        {"two words intersect", "сүү цэвэр", {"a"}},
        {"two words in upper case, with tabs and blanks", "  СҮҮ\tЦЭВЭР  ", {"a"}},
        {"a second word that no key contains: nothing", "сүү qqq", {}},
        {"a one-letter second word matches every key containing it", "сүү й", {"b"}},
        {"a one-letter word of a name is no key, so a second word does not find it", "ус а", {}},
        {"a code as a word", "dup-1", {"h1", "h2"}},
        {"blanks only: every item with a name or a code", "   ",
         {"m", "c", "a", "b", "d", "z", "e", "f", "g", "h1", "h2"}},
        {"an unsaleable item is never found", "нөөц", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The comparison includes the order of the items, since callers show the results as they
        // come.
        EXPECT_EQ(markers(cache().searchByText(c.query)), c.expected) << "query: " << c.query.toStdString();
    }
}

TEST_F(ProductCacheTest, LooksUpCodesAndBarcodesTrimmedAndLowerCased)
{
    putItems(searchCatalogue());
    build();

    // Code and barcode of a row must both lead to the same expected item.
    struct Case {
        const char* name;
        QString code;
        QString barcode;
        QString expected;
    };
    // In the row with one code and barcode on two items, h1 and h2 stand in this order in the list
    // ("яблоко" before "ялгаа"), and the later one, h2, is the answer for both look-ups.
    const Case cases[] = {
        {"exact", "P-001", "8650000000017", "a"},
        {"lower case and blanks", "  p-002 ", " 8650000000024\t", "b"},
        {"a barcode of the barcodes list", "", "4901234567894", "a"},
        {"the later of two items with one code or barcode wins", "DUP-1", "7700000000001", "h2"},
        {"unknown", "P-999", "0000000000000", "<none>"},
        {"an unsaleable item", "U-1", "8650000000555", "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row for the barcodes list has no code to try, so only its barcode is looked up.
        if (!c.code.isEmpty()) {
            EXPECT_EQ(markerOr(cache().getByCode(c.code)), c.expected);
        }
        EXPECT_EQ(markerOr(cache().getByBarcode(c.barcode)), c.expected);
    }
}

TEST_F(ProductCacheTest, HandsOutPagesOfSearchResults)
{
    putItems(searchCatalogue());
    build();
    // Eleven of the twelve saleable items: n has neither name nor code, only a barcode, and is
    // left out of a search for blanks.
    const FoundItems found = cache().searchByText(QStringLiteral("   "));
    ASSERT_EQ(found.size(), 11);
    EXPECT_EQ(markers(found.mid(0, 4)), (QStringList{"m", "c", "a", "b"}));
    // Only positions 8, 9 and 10 are left of the 20 asked for; the length is cut at the end of the
    // results.
    EXPECT_EQ(markers(found.mid(8, 20)), (QStringList{"g", "h1", "h2"}));
    EXPECT_TRUE(found.mid(11, 20).isEmpty());
    EXPECT_TRUE(found.mid(-5, 0).isEmpty());
    // A negative start is not moved to 0 with the length kept. The range covers positions -5 to 0,
    // of which only 0 exists, so one item comes back and not six.
    EXPECT_EQ(markers(found.mid(-5, 6)), QStringList{"m"});
    EXPECT_EQ(markers(found.toList()), markers(found));
    EXPECT_TRUE(FoundItems().isEmpty());
}

TEST_F(ProductCacheTest, AChangedCopyOfAFoundItemSavesItselfBackInPlace)
{
    putItems(searchCatalogue());
    build();
    const ItemRef found = cache().getByBarcode(QStringLiteral("8650000000024"));
    ASSERT_NE(found, nullptr);
    // The index hands out shared, read-only items, so a change is made on a copy. The copy carries
    // storedPlace along, which is how the save finds key "b" without being told it.
    ItemModel changed = *found;
    changed.totalQty = Number(4);
    ASSERT_TRUE(changed.storedPlace.save(changed).ok());

    // Both sides are checked: the box holds the new stock, and the item handed out earlier still
    // has none, so code that holds an ItemRef never sees it change under its hands.
    EXPECT_EQ(service().productBox()->get(BoxKey(QStringLiteral("b")))->totalQty, Number(4));
    EXPECT_EQ(found->totalQty, std::nullopt) << "the index keeps the item as it was read";
}

// ---- Before a build, and the build's life cycle -------------------------------------------

TEST_F(ProductCacheTest, AnswersNothingAndWarnsBeforeTheFirstBuild)
{
    putItems(searchCatalogue());

    // The items are in the box but no index was made, so each question gets an empty answer.
    // Emptiness alone therefore does not say that there are no items; isBuilt tells the two cases
    // apart.
    EXPECT_FALSE(cache().isBuilt());
    EXPECT_EQ(cache().getByCode(QStringLiteral("P-001")), nullptr);
    EXPECT_EQ(cache().getByBarcode(QStringLiteral("8650000000017")), nullptr);
    EXPECT_TRUE(cache().getPage(0).isEmpty());
    EXPECT_TRUE(cache().searchByText(QStringLiteral("сүү")).isEmpty());
    EXPECT_TRUE(cache().saleableItems().isEmpty());
    EXPECT_EQ(cache().pageCount(), 0);
    const QString warning = QStringLiteral("⚠️ [ProductCache] Not initialized, falling back to slow lookup");
    // All the questions above together log just two warnings, so a screen that asks for pages or
    // lists before the build does not fill the log with one line per call.
    EXPECT_EQ(logMessagesWith(QStringLiteral("Not initialized")), (QStringList{warning, warning}));
    EXPECT_EQ(logLines().last().level, QStringLiteral("WARNING"));

    // On a cache that has no index yet, initialize makes the first one, and the code that gave
    // null above is now found.
    runTask(cache().initialize());
    EXPECT_TRUE(cache().isBuilt());
    EXPECT_EQ(markerOr(cache().getByCode(QStringLiteral("P-001"))), "a");
}

TEST_F(ProductCacheTest, WarnsWhenEveryItemIsFilteredOut)
{
    ItemModel one = saleable("x1", QStringLiteral("Нэг"));
    one.isForSale = false;
    ItemModel two = saleable("x2", QStringLiteral("Хоёр"));
    two.isForSale.reset();
    putItems({one, two});
    build();

    EXPECT_TRUE(cache().isBuilt());
    EXPECT_EQ(cache().pageCount(), 0);
    // The filter text matches everything the cache logs, so these two lines must be its whole
    // output. The unset flag is counted among the 2 filtered items although the message speaks of
    // false.
    EXPECT_EQ(logMessagesWith(QStringLiteral("[ProductCache]")),
              (QStringList{QStringLiteral("📊 [ProductCache] Filtering results: total=2, saleable=0"),
                           QStringLiteral("⚠️ [ProductCache] WARNING: All 2 products were filtered out because isForSale == false")}));
}

TEST_F(ProductCacheTest, AClosedBoxGivesAnEmptyButBuiltIndex)
{
    putItems(searchCatalogue());
    service().productBox()->close();
    build();

    // An index over a closed box is empty but built, so look-ups answer null without the warning
    // about a missing index. The closed box itself is reported exactly once.
    EXPECT_TRUE(cache().isBuilt());
    EXPECT_EQ(cache().itemCount(), 0);
    EXPECT_EQ(cache().getByCode(QStringLiteral("P-001")), nullptr);
    EXPECT_TRUE(logMessagesWith(QStringLiteral("Not initialized")).isEmpty());
    EXPECT_EQ(logMessagesWith(QStringLiteral("is closed")).size(), 1) << logDump();
    EXPECT_EQ(logMessagesWith(QStringLiteral("Filtering results")),
              QStringList{QStringLiteral("📊 [ProductCache] Filtering results: total=0, saleable=0")});
}

/// What an index answers over the catalogue of the refresh table: its items in display
/// order, a set of searches and every look-up, each item with its stock and price.
QStringList answersOf(const ProductCacheService& index)
{
    // Writes an item as marker, stock, price and stock QR, for instance "a|5|1000|". Absent stock
    // and stock 0 look the same here, as do absent price and price 0, so a difference between
    // those would not show up in the comparison.
    const auto shown = [](const ItemModel& item) {
        return markerOf(item) + QLatin1Char('|') + QString::number(item.totalQty ? item.totalQty->toReal() : 0.0) +
               QLatin1Char('|') + QString::number(item.price.value_or(0)) + QLatin1Char('|') + item.stockQr.value_or(QString());
    };
    QStringList answers;
    QStringList all;
    for (const ItemRef& item : index.saleableItems())
        all.append(shown(*item));
    answers.append(QStringLiteral("all: ") + all.join(QLatin1Char(' ')));
    // The texts are chosen to go through the different kinds of search: one word, one letter, two
    // letters, digits inside barcodes, a whole barcode, parts of codes and two words. "бяслаг" and
    // "d-9" match only after a row of the table has written them.
    for (const QString& text : {QStringLiteral("сүү"), QStringLiteral("с"), QStringLiteral("2л"), QStringLiteral("бяслаг"),
                                QStringLiteral("865"), QStringLiteral("00000"), QStringLiteral("8650000000011"),
                                QStringLiteral("-1"), QStringLiteral("d-9"), QStringLiteral("сүү 1л")}) {
        const FoundItems found = index.searchByText(text);
        QStringList hits;
        for (qsizetype i = 0; i < found.size(); ++i)
            hits.append(shown(found[i]));
        answers.append(text + QStringLiteral(": ") + hits.join(QLatin1Char(' ')));
    }
    // Some keys belong to no item at first: 8650000000099 and 8650000000077 appear only when a row
    // writes them, and 8650000000066 belongs to the item that is not for sale. Their "-" answers
    // must turn into items at the right moment and not before.
    for (const QString& key : {QStringLiteral("8650000000011"), QStringLiteral("8650000000028"), QStringLiteral("8650000000059"),
                               QStringLiteral("8650000000099"), QStringLiteral("8650000000077"), QStringLiteral("8650000000066")}) {
        const ItemRef item = index.getByBarcode(key);
        answers.append(QStringLiteral("barcode ") + key + QStringLiteral(": ") + (item ? shown(*item) : QStringLiteral("-")));
    }
    for (const QString& key : {QStringLiteral("A-1"), QStringLiteral("C-1"), QStringLiteral("D-1"), QStringLiteral("D-9"),
                               QStringLiteral("G-1")}) {
        const ItemRef item = index.getByCode(key);
        answers.append(QStringLiteral("code ") + key + QStringLiteral(": ") + (item ? shown(*item) : QStringLiteral("-")));
    }
    return answers;
}

// The price is always set, 1000 unless given, so a row that changes a price changes a value that
// was there.
ItemModel withStock(ItemModel item, double stock, double price = 1000)
{
    item.totalQty = Number(stock);
    item.price = price;
    return item;
}

/// The catalogue that answersOf asks about: stock above 0, at 0 and below, two barcodes, an
/// item that is not for sale.
QList<ItemModel> followedCatalogue()
{
    // Has no main barcode, only one in the list, so the row that replaces the list must take the
    // old key out and put the new one in.
    ItemModel tea = withStock(saleable("e", QStringLiteral("Цай"), QStringLiteral("E-1")), 7);
    tea.barcodes = QList<ValueMap>{barcodeEntry(Value("8650000000059"))};
    // Not for sale, yet with stock, code and barcode, so that making it saleable has to bring
    // every one of these into the tables at once.
    ItemModel water = withStock(saleable("f", QStringLiteral("Ус"), QStringLiteral("F-1"), QStringLiteral("8650000000066")), 4);
    water.isForSale = false;
    // In display order the saleable ones are c, a, e with stock, then d and b without. Stock of 0
    // and of -1 both belong to the second group, so a change between them moves nothing.
    return {
        withStock(saleable("a", QStringLiteral("Сүү 1л"), QStringLiteral("A-1"), QStringLiteral("8650000000011")), 5),
        withStock(saleable("b", QStringLiteral("Талх"), QStringLiteral("B-1"), QStringLiteral("8650000000028")), 0),
        withStock(saleable("c", QStringLiteral("Ааруул"), QStringLiteral("C-1"), QStringLiteral("8650000000035")), 2),
        withStock(saleable("d", QStringLiteral("Сүү 2л"), QStringLiteral("D-1"), QStringLiteral("8650000000042")), -1),
        tea,
        water,
    };
}

/// The kinds of change a box reports; a kind added to BoxChange without a name here fails
/// to compile (-Werror=switch), and then the table below needs a row that makes it.
const char* kindName(BoxChange::Kind kind)
{
    switch (kind) {
    case BoxChange::Kind::put: return "put";
    case BoxChange::Kind::removed: return "removed";
    case BoxChange::Kind::cleared: return "cleared";
    }
    return "?";
}

TEST_F(ProductCacheTest, FollowsEveryWriteToTheBoxInPlaceOrByAPatchAndBuildsOnlyForBulkWrites)
{
    // Returns a copy of what the box holds at the moment of the call; the key must exist, as the
    // result is dereferenced unchecked. Since the rows call it while they run, a second write in a
    // row starts from the result of the first.
    const auto stored = [&](const char* pk) { return *service().productBox()->get(BoxKey(QString::fromLatin1(pk))); };
    /// Stored item `pk` with `change` made to it.
    const auto changed = [&](const char* pk, const std::function<void(ItemModel&)>& change) {
        ItemModel item = stored(pk);
        change(item);
        return item;
    };
    const auto put = [&](QList<ItemModel> items) {
        std::vector<std::pair<BoxKey, ItemModel>> entries;
        // Reading the key from the item that is moved in the same call is sound: std::move is only
        // a cast, and the key is complete before emplace_back moves the item.
        for (ItemModel& item : items)
            entries.emplace_back(BoxKey(*item.pk), std::move(item));
        ASSERT_TRUE(service().productBox()->putMany(std::move(entries)).ok());
    };
    const auto remove = [&](QList<BoxKey> keys) { ASSERT_TRUE(service().productBox()->removeMany(keys).ok()); };
    /// How a write goes into the index: its bytes in place before the write returns, a
    /// patched index swapped in, or a whole build.
    enum class Bring { inPlace, patched, built };
    // A row that names no way of bringing the write in expects a patch, so only the rows for
    // in-place changes and whole builds say so.
    struct Case {
        const char* what;
        std::function<void()> write;
        Bring bring = Bring::patched;
    };
    const Bring inPlace = Bring::inPlace;
    const Bring built = Bring::built;
    // A write can go in in place while it changes neither the item's position in the list nor a
    // text it is found by: price, stock QR, or stock that stays on the same side of 0. Name, code,
    // barcodes, the flag, or stock crossing 0 alter the tables and need a patch. Items that are
    // not for sale have no place in the tables, so writing or removing them counts as in place.
    const QList<Case> cases{
        {"stock that stays above 0", [&] { put({changed("a", [](ItemModel& a) { a.totalQty = Number(13); })}); }, inPlace},
        {"stock that stays at most 0", [&] { put({changed("b", [](ItemModel& b) { b.totalQty = Number(-3); })}); }, inPlace},
        {"price", [&] { put({changed("c", [](ItemModel& c) { c.price = 2500.0; })}); }, inPlace},
        {"stock QR", [&] { put({changed("e", [](ItemModel& e) { e.stockQr = QStringLiteral("QR-1"); })}); }, inPlace},
        {"two items at once",
         [&] { put({changed("a", [](ItemModel& a) { a.totalQty = Number(6); }), changed("b", [](ItemModel& b) { b.price = 900.0; })}); },
         inPlace},
        {"two writes one after another",
         [&] {
             // The second write comes before the event loop had a turn, so both must be in the
             // index as each call returns.
             put({changed("a", [](ItemModel& a) { a.totalQty = Number(4); })});
             put({changed("a", [](ItemModel& a) { a.totalQty = Number(3); })});
         },
         inPlace},
        {"an item that is not for sale", [&] { put({changed("f", [](ItemModel& f) { f.totalQty = Number(40); })}); }, inPlace},
        {"a new item that is not for sale",
         [&] {
             ItemModel item = withStock(saleable("h", QStringLiteral("Сүү 3л"), QStringLiteral("H-1")), 1);
             item.isForSale = false;
             put({item});
         },
         inPlace},
        {"an item that is not for sale removed", [&] { remove({BoxKey("f")}); }, inPlace},
        {"stock that falls to 0", [&] { put({changed("a", [](ItemModel& a) { a.totalQty = Number(0); })}); }},
        {"stock that falls to 0 and rises again",
         [&] {
             // At the end the item is in its old group again, but each write crossed the line of
             // 0, so the tables are still replaced.
             put({changed("c", [](ItemModel& c) { c.totalQty = Number(0); })});
             put({changed("c", [](ItemModel& c) { c.totalQty = Number(1); })});
         }},
        {"stock that rises above 0", [&] { put({changed("d", [](ItemModel& d) { d.totalQty = Number(4); })}); }},
        {"name", [&] { put({changed("c", [](ItemModel& c) { c.name = QStringLiteral("Бяслаг"); })}); }},
        {"barcode", [&] { put({changed("a", [](ItemModel& a) { a.barcode = QStringLiteral("8650000000099"); })}); }},
        {"barcodes",
         [&] { put({changed("e", [](ItemModel& e) { e.barcodes = QList<ValueMap>{barcodeEntry(Value("8650000000077"))}; })}); }},
        {"code", [&] { put({changed("d", [](ItemModel& d) { d.code = QStringLiteral("D-9"); })}); }},
        {"a new saleable item", [&] { put({withStock(saleable("g", QStringLiteral("Сүү 1л"), QStringLiteral("G-1")), 3)}); }},
        {"a new item under the next key",
         [&] { ASSERT_TRUE(service().productBox()->add(withStock(saleable("n", QStringLiteral("Сүү 5л")), 2)).ok()); }},
        {"an item no longer for sale", [&] { put({changed("c", [](ItemModel& c) { c.isForSale = false; })}); }},
        {"an item made for sale", [&] { put({changed("f", [](ItemModel& f) { f.isForSale = true; })}); }},
        {"a saleable item removed", [&] { ASSERT_TRUE(service().productBox()->remove(BoxKey("c")).ok()); }},
        {"a new item that takes another's barcode",
         [&] { put({withStock(saleable("g", QStringLiteral("Тос"), QStringLiteral("G-1"), QStringLiteral("8650000000011")), 1)}); }},
        {"a new item, then the item whose barcode it shares removed",
         [&] {
             // Adding g with a's barcode is patched, as the row above shows. Removing a as well,
             // while g still shares its barcode, is the one small change in this table that needs
             // a whole build.
             put({withStock(saleable("g", QStringLiteral("Тос"), QStringLiteral("G-1"), QStringLiteral("8650000000011")), 1)});
             ASSERT_TRUE(service().productBox()->remove(BoxKey("a")).ok());
         },
         built},
        {"written and removed in one transaction",
         [&] {
             // The price alone would go in in place; the removal of a saleable item in the same
             // transaction makes the whole change a patch.
             std::vector<std::pair<BoxKey, ItemModel>> puts;
             puts.emplace_back(BoxKey("a"), changed("a", [](ItemModel& a) { a.price = 1.0; }));
             ASSERT_TRUE(service().productBox()->putAndRemove(std::move(puts), {BoxKey("d")}).ok());
         }},
        {"more items than go in one by one",
         [&] {
             QList<ItemModel> many;
             // The bound is inclusive on purpose: it makes kInPlaceAtMost + 1 items, the smallest
             // number that no longer goes in one by one.
             for (int n = 0; n <= ProductCacheService::kInPlaceAtMost; ++n)
                 many.append(withStock(saleable(QStringLiteral("m%1").arg(n), QStringLiteral("Ус %1").arg(n)), 1));
             put(many);
         },
         built},
        {"the box cleared", [&] { ASSERT_TRUE(service().productBox()->clear().ok()); }, built},
    };
    // Collected over all rows and checked after the loop, so a kind of change that no row makes is
    // noticed.
    QSet<BoxChange::Kind> kindsMade;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // Dropped before the box is cleared and filled again, so each row starts with a new cache
        // and the setup writes are not followed by the index of the row before.
        m_cache.reset();
        ASSERT_TRUE(service().productBox()->clear().ok());
        putItems(followedCatalogue());
        build();
        ASSERT_TRUE(cache().showsEveryWrite());
        // Holding the old index also keeps its memory in use. Without that, a new index could be
        // placed at the same address and the comparison of pointers would not tell them apart.
        const std::shared_ptr<const ProductSearchIndex> before = cache().snapshot();
        const quint64 revision = cache().revision();
        const ItemRef heldBefore = cache().getByCode(QStringLiteral("A-1"));
        // Watches only the write of the row. It is disconnected right after it, because the clear
        // that prepares the next row would otherwise count as a change of kind cleared and hide a
        // missing row.
        const QMetaObject::Connection watching = QObject::connect(
            service().productBox().get(), &BoxBase::changed, [&](const BoxChange& change) { kindsMade.insert(change.kind); });
        // The log grows over all rows, so a build is recognised by the count going up and not by
        // its absolute value.
        const qsizetype buildsBefore = logMessagesWith(QStringLiteral("Filtering results")).size();

        test.write();
        QObject::disconnect(watching);

        // The event loop gets no turn between the write and these checks, so a change that was
        // merely queued would fail here.
        if (test.bring == Bring::inPlace) {
            EXPECT_TRUE(cache().showsEveryWrite()) << "in the index as the write returned";
            EXPECT_EQ(cache().snapshot(), before) << "the tables were kept, not rebuilt";
        } else {
            // The patch or build the write started, which the sale screen shows once it is swapped in.
            EXPECT_TRUE(QTest::qWaitFor([&] { return cache().showsEveryWrite(); }, 10000));
            EXPECT_NE(cache().snapshot(), before);
        }
        // Must come before the fresh cache below is built, since that build logs the same message
        // and would raise the count.
        EXPECT_EQ(logMessagesWith(QStringLiteral("Filtering results")).size() > buildsBefore, test.bring == Bring::built)
            << "a whole build ran, or did not";
        // The revision moves for every kind of write, also for those in place, where the snapshot
        // pointer stays the same. Comparing snapshots alone would miss a changed price.
        EXPECT_NE(cache().revision(), revision);
        // A second cache that reads the whole box gives the expected answers, so the table needs
        // no expected lists of its own and an index that was followed is held to the result of a
        // full build.
        ProductCacheService fresh(m_service);
        runTask(fresh.rebuild());
        EXPECT_EQ(answersOf(cache()), answersOf(fresh));
        // An item handed out before the write stays as it was read.
        EXPECT_EQ(heldBefore->totalQty, Number(5));
    }
    for (const BoxChange::Kind kind : {BoxChange::Kind::put, BoxChange::Kind::removed, BoxChange::Kind::cleared})
        EXPECT_TRUE(kindsMade.contains(kind)) << "no row makes a change of kind " << kindName(kind);
}

TEST_F(ProductCacheTest, AHeldBuildWaitsForTheLastHoldAndThenBringsEveryWriteIn)
{
    putItems(followedCatalogue());
    build();
    // Five of the six items in this catalogue are for sale; the counts below are given relative to
    // this number.
    const qsizetype before = cache().itemCount();
    // A bulk write, which only a whole build brings in.
    QList<ItemModel> many;
    // One more item than goes in one by one, each with a code of its own, so M-0 can be looked up
    // to see whether the bulk write has arrived.
    for (int n = 0; n <= ProductCacheService::kInPlaceAtMost; ++n)
        many.append(withStock(saleable(QStringLiteral("m%1").arg(n), QStringLiteral("Ус %1").arg(n), QStringLiteral("M-%1").arg(n)), 1));
    {
        // Two holds at once, as when one long operation calls another that also holds builds.
        // Releasing the inner one must not let the build start; the outer one ends with the block.
        ProductCacheService::BuildHold outer = cache().holdBuilds();
        ProductCacheService::BuildHold inner = cache().holdBuilds();
        putItems(many);
        // A change that goes in in place, or by a patch, still does.
        ItemModel tea = *service().productBox()->get(BoxKey("e"));
        tea.price = 1700.0;
        putItems({tea});
        putItems({withStock(saleable("g", QStringLiteral("Сүү 1л"), QStringLiteral("G-1")), 3)});
        // Gives the event loop time to run, so that the patch can be swapped in and a build that
        // started in spite of the hold would show.
        QTest::qWait(50);
        EXPECT_EQ(cache().getByCode(QStringLiteral("E-1"))->price, 1700.0);
        EXPECT_EQ(markerOr(cache().getByCode(QStringLiteral("G-1"))), "g");
        // The one item more is g, which was patched in. The bulk items are in the box but not yet
        // in the index.
        EXPECT_EQ(cache().itemCount(), before + 1) << "no build while held";
        inner.release();
        QTest::qWait(50);
        EXPECT_EQ(cache().itemCount(), before + 1) << "one hold is left";
    }
    // With the last hold gone, the build that was put off starts without being asked for again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return cache().showsEveryWrite(); }, 10000));
    EXPECT_EQ(markerOr(cache().getByCode(QStringLiteral("M-0"))), "m0");
    EXPECT_EQ(markerOr(cache().getByCode(QStringLiteral("G-1"))), "g");
    // The bulk items come on top of g, which shows that the build kept what had been patched in
    // during the hold.
    EXPECT_EQ(cache().itemCount(), before + 1 + many.size());
    // The first message comes from the build at the start of the test, the second from the one
    // after the holds. The two writes in between and the release of the inner hold add none.
    EXPECT_EQ(logMessagesWith(QStringLiteral("Filtering results")).size(), 2) << "one build, after the last hold";
}

TEST_F(ProductCacheTest, ARebuildOfAnIndexThatShowsTheBoxBuildsNothing)
{
    putItems(followedCatalogue());
    build();
    const std::shared_ptr<const ProductSearchIndex> before = cache().snapshot();
    build();
    // The same pointer, not merely equal content: asking again while nothing was written costs no
    // new index.
    EXPECT_EQ(cache().snapshot(), before);
    // The store opened again: a new box under the same name is read whole.
    service().productBox()->close();
    // Opening the store again gives a new box object, so what the cache knew about the old one no
    // longer proves that its index is up to date, even though the name is the same.
    ASSERT_TRUE(runTask(service().init()).ok());
    putItems({withStock(saleable("g", QStringLiteral("Сүү 1л"), QStringLiteral("G-1")), 3)});
    build();
    EXPECT_NE(cache().snapshot(), before);
    EXPECT_EQ(markerOr(cache().getByCode(QStringLiteral("G-1"))), "g");
    // Three builds were asked for and two ran: the first, and the one after the store was opened
    // again.
    EXPECT_EQ(logMessagesWith(QStringLiteral("Filtering results")).size(), 2);
}

TEST_F(ProductCacheTest, KeepsThePreviousIndexVisibleUntilTheNewOneIsWhole)
{
    putItems({saleable("a", QStringLiteral("Сүү"), QStringLiteral("A-1"))});
    build();
    const std::shared_ptr<const ProductSearchIndex> before = cache().snapshot();
    putItems({saleable("b", QStringLiteral("Талх"), QStringLiteral("B-1"))});

    // The new build has read the box and waits for its worker; until it is swapped in,
    // readers see the whole previous index.
    QCoro::Task<> rebuilding = cache().rebuild();
    EXPECT_TRUE(cache().isBuilt());
    EXPECT_EQ(cache().snapshot(), before);
    EXPECT_EQ(markers(cache().saleableItems()), QStringList{"a"});
    EXPECT_EQ(cache().getByCode(QStringLiteral("B-1")), nullptr);

    // Items and search results handed out before stay valid after the swap.
    const ItemRef held = cache().getByCode(QStringLiteral("A-1"));
    const FoundItems found = cache().searchByText(QStringLiteral("сүү"));
    runTask(std::move(rebuilding));
    EXPECT_NE(cache().snapshot(), before);
    EXPECT_EQ(markers(cache().saleableItems()), (QStringList{"a", "b"}));
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->name, QStringLiteral("Сүү"));
    EXPECT_EQ(markers(found), QStringList{"a"});
}

TEST_F(ProductCacheTest, OverlappingBuildsRunOneAfterAnotherEachReadingTheBoxInItsTurn)
{
    putItems({saleable("a", QStringLiteral("Сүү"))});
    // The call itself already reads the box, so this build sees one item even though the box is
    // cleared before the task is run to its end.
    QCoro::Task<> first = cache().rebuild();
    // Written anew (cleared first), which only a whole build brings in.
    ASSERT_TRUE(service().productBox()->clear().ok());
    putItems({saleable("a", QStringLiteral("Сүү")), saleable("b", QStringLiteral("Талх"))});
    // This build is asked for while the first is unfinished. It reads the box only when its turn
    // comes and so finds both items.
    QCoro::Task<> second = cache().rebuild();
    QCoro::Task<> third = cache().initialize();

    // Runs the last request first, to show that it depends on the earlier ones and not on the
    // order in which the tasks are awaited here.
    runTask(std::move(third));
    EXPECT_EQ(markers(cache().saleableItems()), (QStringList{"a", "b"}))
        << "initialize waited for the builds asked for before it, then built nothing more";
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(markers(cache().saleableItems()), (QStringList{"a", "b"}));
    // Three requests, and the box writes between them, lead to two builds: one that read a single
    // item and one that read both.
    EXPECT_EQ(logMessagesWith(QStringLiteral("Filtering results")),
              (QStringList{QStringLiteral("📊 [ProductCache] Filtering results: total=1, saleable=1"),
                           QStringLiteral("📊 [ProductCache] Filtering results: total=2, saleable=2")}));
}

TEST_F(ProductCacheTest, ReadsALargeBoxInBatchesThatWritesInBetweenDoNotBreak)
{
    // More items than one batch of the reading; keys sort as "i00000" … "i24999".
    QList<ItemModel> items;
    // Five padded digits make the order of the keys that of the numbers, so it is known which keys
    // the first batch holds and which come later.
    for (int i = 0; i < 25000; ++i)
        items.append(saleable(QStringLiteral("i%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("Бараа %1").arg(i)));
    putItems(items);

    struct Case {
        const char* name;
        bool closeBox;
    };
    // The order of the rows matters: the second one closes the box, and nothing reopens it within
    // the test.
    for (const Case c : {Case{"written meanwhile", false}, Case{"closed meanwhile", true}}) {
        SCOPED_TRACE(c.name);
        m_cache.reset();
        // The first batch is read in the call; the rest after the event loop had its turn.
        QCoro::Task<> rebuilding = cache().rebuild();
        if (c.closeBox) {
            service().productBox()->close();
        } else {
            // The three writes hit different places of the reading: a key already passed, one
            // still ahead, and z-new, which sorts after every "i" key. The first can only be put
            // right by following the write, since the build has already taken the item up.
            ASSERT_TRUE(service().productBox()->remove(BoxKey("i00001")).ok()) << "already read";
            ASSERT_TRUE(service().productBox()->remove(BoxKey("i24000")).ok()) << "not read yet";
            putItems({saleable("z-new", QStringLiteral("Шинэ"))});
        }
        runTask(std::move(rebuilding));
        // The writes made while the build read the box follow it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return cache().showsEveryWrite(); }, 10000));

        ASSERT_TRUE(cache().isBuilt());
        if (c.closeBox) {
            // The first batch had been read when the box was closed, but a part of the catalogue
            // is not shown as if it were all of it: the index is empty.
            EXPECT_EQ(cache().itemCount(), 0);
            EXPECT_EQ(logMessagesWith(QStringLiteral("is closed")).size(), 1) << logDump();
            continue;
        }
        const QStringList found = markers(cache().saleableItems());
        // 25000 items, less the two removed, plus the new one: 24999.
        EXPECT_EQ(found.size(), 25000 - 2 + 1);
        EXPECT_FALSE(found.contains("i00001"));
        EXPECT_TRUE(found.contains("z-new"));
        EXPECT_FALSE(found.contains("i24000"));
        EXPECT_TRUE(found.contains("i24999"));
    }
}

TEST_F(ProductCacheTest, BuildsOnTheCallingThreadWhenNoWorkerStarts)
{
    putItems(searchCatalogue());
    {
        // The fault lasts as long as this object, so the block limits it to the one build.
        ScopedWorkerFault fault(WorkerError::Kind::notStarted, QStringLiteral("no thread left"));
        build();
    }
    ASSERT_TRUE(cache().isBuilt());
    // The same answer as in the search table above, so an index made on the calling thread does
    // not differ from one made by a worker.
    EXPECT_EQ(markers(cache().searchByText(QStringLiteral("12345"))), (QStringList{"a", "d", "e", "c", "f"}));
    EXPECT_EQ(logMessagesWith(QStringLiteral("No background worker")),
              QStringList{QStringLiteral("⚠️ [ProductCache] No background worker, building on the UI thread: no thread left")});
    // A worker that could not start is not a failed build; it is reported as a warning only.
    EXPECT_TRUE(logMessagesWith(QStringLiteral("Build failed")).isEmpty());
}

TEST_F(ProductCacheTest, AFailedBuildLeavesTheIndexNotBuiltUntilTheNextGoodOne)
{
    putItems(searchCatalogue());
    build();
    ASSERT_TRUE(cache().isBuilt());
    {
        // Unlike a worker that does not start, one that fails while running has no second attempt
        // on the calling thread: the index is given up.
        ScopedWorkerFault fault(WorkerError::Kind::failed, QStringLiteral("out of memory"));
        putItems({saleable("new", QStringLiteral("Шинэ"))}); // starts the build that fails
        EXPECT_TRUE(QTest::qWaitFor([&] { return !cache().isBuilt(); }, 10000));
    }
    EXPECT_FALSE(cache().isBuilt());
    // The good index from before the failure is not used any longer. After a failed build the
    // cache answers as if it had never been built, rather than with items that may be out of date.
    EXPECT_EQ(cache().getByCode(QStringLiteral("P-001")), nullptr);
    EXPECT_TRUE(cache().searchByText(QStringLiteral("сүү")).isEmpty());
    EXPECT_TRUE(cache().getPage(0).isEmpty());
    const QList<LogLine> lines = logLines();
    QStringList errors;
    for (const LogLine& line : lines)
        if (line.level == QStringLiteral("ERROR"))
            errors.append(line.message);
    // Two lines at level ERROR, first the reason and then the place it happened in; the exact list
    // also rules out a report for each look-up that follows.
    EXPECT_EQ(errors, (QStringList{QStringLiteral("❌ [ProductCache] Build failed: out of memory"),
                                   QStringLiteral("ProductCacheService::build, in the background worker")}));
    EXPECT_EQ(logMessagesWith(QStringLiteral("Not initialized")).size(), 1);

    // The fault ended with the block above, so this build succeeds and no special step is needed
    // to recover.
    build();
    EXPECT_TRUE(cache().isBuilt());
    EXPECT_EQ(markerOr(cache().getByCode(QStringLiteral("P-001"))), "a");
}

// ---- Against the plain rendering of the rules ---------------------------------------------

/// Catalogues with few distinct words and codes, so that searches share keys: Mongolian and
/// Latin words in mixed case, odd white space, one-letter words, repeated and blank codes
/// and barcodes, items without pk, name, code or barcode, numeric barcodes in the list.
QList<ItemModel> generatedCatalogue(std::mt19937& random, int count)
{
    // Several words contain others or differ only in case, such as "Сүү" and "сүүтэй" or "milk"
    // and "Milk2", so that one text matches several keys. "а", "б", "I" and "x" are words of one
    // letter, which make no key of their own.
    const QStringList words = {"Сүү", "сүүтэй", "ЦАЙ", "талх", "Ус", "а", "б", "milk", "Milk2", "tea", "1л",
                               "0.5л", "ширээ", "өндөг", "үхрийн", "мах", "I", "x", "ёотон", "12345г", "Ёс"};
    // Includes the no-break space and the ideographic space besides blanks and tabs, so that
    // splitting names into words and trimming must treat them as the reference does.
    const QStringList spaces = {" ", "  ", "\t", QString(QChar(0x00A0)), QString(QChar(0x3000)) + " "};
    const auto pick = [&](const QStringList& from) { return from[int(random() % from.size())]; };
    const auto digits = [&](int length) {
        QString text;
        for (int i = 0; i < length; ++i)
            text.append(QChar(u'0' + char16_t(random() % 10)));
        return text;
    };
    QList<ItemModel> items;
    for (int n = 0; n < count; ++n) {
        ItemModel item;
        const QString marker = QStringLiteral("m%1").arg(n, 4, 10, QLatin1Char('0'));
        item.description = marker;
        // Numbers come from a range twice the item count, so for 400 items from 0 to 799, and some
        // pks are shared; about one item in ten has none. The index must not rely on pk to tell
        // items apart.
        item.pk = (random() % 10 == 0) ? std::nullopt : std::optional<QString>(QString::number(random() % (count * 2)));
        item.isForSale = (random() % 8 != 0);
        if (random() % 12 != 0) {
            QString name = (random() % 6 == 0) ? pick(spaces) : QString();
            const int parts = 1 + int(random() % 4);
            for (int p = 0; p < parts; ++p)
                name += (p ? pick(spaces) : QString()) + pick(words);
            if (random() % 6 == 0)
                name += pick(spaces);
            item.name = name;
        }
        // Besides missing codes there are empty ones and ones with blanks around them. Two cases
        // in six give plain five-digit codes, which can be hit by the same digit texts as
        // barcodes.
        switch (random() % 6) {
        case 0: break;
        case 1: item.code = QString(); break;
        case 2: item.code = QStringLiteral(" C-") + digits(3) + QStringLiteral(" "); break;
        case 3: item.code = QStringLiteral("АБ ") + digits(2); break;
        default: item.code = digits(5); break;
        }
        switch (random() % 5) {
        case 0: break;
        case 1: item.barcode = QStringLiteral(" "); break;
        default: item.barcode = QStringLiteral("865") + digits(10); break;
        }
        // The second entry is a number and not a text, drawn from only 1000 values so that items
        // come to share it; the third has a null value.
        if (random() % 3 == 0) {
            item.barcodes = QList<ValueMap>{barcodeEntry(Value(QStringLiteral("49") + digits(11))),
                                            barcodeEntry(Value(qint64(4600000000000LL + qint64(random() % 1000)))),
                                            barcodeEntry(Value())};
        }
        // A third of the items get no quantity, the others -1, 0 or 1. The cast to a signed type
        // comes before the subtraction, as an unsigned 0 less 1 would wrap to a huge stock.
        if (random() % 3 != 0)
            item.totalQty = Number(qint64(random() % 3) - 1);
        items.append(item);
    }
    return items;
}

/// Queries taken from the catalogue: words and their pieces, digit runs of barcodes and
/// codes, whole barcodes and codes, two-word mixes, blanks and odd cases.
QStringList generatedQueries(std::mt19937& random, const QList<ItemModel>& items, int count)
{
    QStringList sources;
    for (const ItemModel& item : items) {
        if (item.name)
            sources.append(*item.name);
        if (item.code)
            sources.append(*item.code);
        if (item.barcode)
            sources.append(*item.barcode);
    }
    // Cuts one to six characters from a random place; near the end of the text mid returns what is
    // left. Most pieces start inside a word, so they test matching within keys and not just at
    // their beginning.
    const auto piece = [&](const QString& text) {
        if (text.isEmpty())
            return text;
        const int from = int(random() % text.size());
        return text.mid(from, 1 + int(random() % 6));
    };
    // The fixed texts come first and count towards `count`. They hold the limits that chance might
    // miss: empty and blank texts, one and two digits, the same letter in both cases, and a
    // one-letter word before and after a longer one.
    QStringList queries = {"", " ", "\t \t", "а", "А", "сү", "ЙЙ", "x", "0", "00", "865", "4600000000", "46000000001",
                           "сүү а", "а сүү", "milk x", "ус 0.5л", "null", "12345", "-", "с ү"};
    while (queries.size() < count) {
        const QString source = sources.isEmpty() ? QString() : sources[int(random() % sources.size())];
        switch (random() % 6) {
        case 0: queries.append(source); break;
        case 1: queries.append(piece(source)); break;
        case 2: queries.append(piece(source) + QStringLiteral(" ") + piece(sources[int(random() % sources.size())])); break;
        case 3: queries.append(source.toUpper()); break;
        // Keeps only the digits of a piece, which gives digit texts of different lengths. A piece
        // without digits is used as it is, so that the case does not add one more empty query.
        case 4: {
            QString run;
            for (QChar unit : piece(source))
                if (unit.isDigit())
                    run.append(unit);
            queries.append(run.isEmpty() ? piece(source) : run);
            break;
        }
        default: queries.append(QStringLiteral("  ") + piece(source) + QStringLiteral("\t")); break;
        }
    }
    return queries;
}

TEST_F(ProductCacheTest, AgreesWithThePlainRulesOnGeneratedCatalogues)
{
    // A few fixed seeds rather than a random one, so a failure can be run again; the trace names
    // the seed and the query.
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const QList<ItemModel> catalogue = generatedCatalogue(random, 400);
        ASSERT_TRUE(service().productBox()->clear().ok());
        QList<ItemModel> stored;
        for (int n = 0; n < catalogue.size(); ++n) {
            ItemModel item = catalogue[n];
            // The box key is the marker, so the box order is known; pk keeps its own value.
            std::vector<std::pair<BoxKey, ItemModel>> one;
            one.emplace_back(BoxKey(*item.description), item);
            ASSERT_TRUE(service().productBox()->putMany(std::move(one)).ok());
            stored.append(item);
        }
        build();
        // Takes the items in the order they were stored. The markers are padded to four digits, so
        // this is also the order of the keys in the box, which decides between equal names.
        const ReferenceSearch reference(stored);

        const QList<ItemRef> all = cache().saleableItems();
        // The list is checked first and fatally, since the order of every search result below
        // builds on it.
        ASSERT_EQ(markers(all), reference.list());
        /// The items whose lower-cased name contains `lowered`: from every item, or from the
        /// index's candidates only.
        const auto namesContaining = [](const QList<ItemRef>& items, const QString& lowered) {
            QStringList found;
            for (const ItemRef& item : items)
                if (item->name.value_or(QString()).toLower().contains(lowered))
                    found.append(markerOf(*item));
            return found;
        };
        // Goes from one page before the first to one after the last, so both ends must give an
        // empty page in the reference and in the cache.
        for (int page = -1; page <= cache().pageCount(); ++page)
            EXPECT_EQ(markers(cache().getPage(page)), reference.page(page)) << "page " << page;
        for (const QString& query : generatedQueries(random, catalogue, 600)) {
            SCOPED_TRACE(query.toStdString());
            ASSERT_EQ(markers(cache().searchByText(query)), reference.search(query));
            ASSERT_EQ(markerOr(cache().getByCode(query)), reference.byCode(query).value_or("<none>"));
            ASSERT_EQ(markerOr(cache().getByBarcode(query)), reference.byBarcode(query).value_or("<none>"));
            // firstByBarcode gives the first item in display order that has the barcode, whereas
            // getByBarcode gives the last one put in. With shared barcodes the two differ, so the
            // expected item is found here by walking the list. Blank queries are left out.
            if (const QString folded = query.trimmed().toLower(); !folded.isEmpty()) {
                QString first = QStringLiteral("<none>");
                for (const ItemRef& item : all) {
                    QStringList barcodes{item->barcode.value_or(QString())};
                    for (const ValueMap& entry : item->barcodes.value_or(QList<ValueMap>()))
                        if (const Value* value = entry.find(QStringLiteral("barcode")); value && !value->isNull())
                            barcodes.append(value->toString());
                    if (std::any_of(barcodes.begin(), barcodes.end(), [&](const QString& b) { return b.trimmed().toLower() == folded; })) {
                        first = markerOf(*item);
                        break;
                    }
                }
                ASSERT_EQ(markerOr(cache().snapshot()->firstByBarcode(query)), first);
            }
            const QString lowered = query.toLower();
            // Both sides go through the same filter, so the candidates may contain items that do
            // not match, but leaving out one that does, or putting them in another order, fails.
            // The text is lower-cased but not trimmed.
            ASSERT_EQ(namesContaining(cache().snapshot()->nameCandidates(lowered).toList(), lowered), namesContaining(all, lowered))
                << "the name candidates hold every item whose name contains the text, in display order";
        }
        // Every text of one to three digits, whose sizes the build counts ahead (shared pks,
        // items without pk, a barcode also in another item's list, codes with digits).
        for (int length = 1; length <= 3; ++length) {
            // Padding to the full length makes texts such as "007", so all 10 + 100 + 1000 digit
            // texts are tried, including those that no barcode contains.
            for (int value = 0; value < int(std::pow(10, length)); ++value) {
                const QString digits = QStringLiteral("%1").arg(value, length, 10, QLatin1Char('0'));
                SCOPED_TRACE(digits.toStdString());
                ASSERT_EQ(markers(cache().snapshot()->searchBarcodeContains(digits)), reference.barcodeContains(digits));
            }
        }
    }
}

TEST_F(ProductCacheTest, APatchedIndexAgreesWithThePlainRulesAfterEveryKindOfSmallWrite)
{
    std::mt19937 random(7);
    // Unique pks and mostly unique barcodes, as a back-office sends them, with names and
    // codes that share words; a few items share a barcode, so that some writes cannot be
    // patched and are built whole.
    QList<ItemModel> catalogue = generatedCatalogue(random, 300);
    // Replaces the repeated and missing pks of the generator, while description remains the marker
    // and the key in the box.
    for (int n = 0; n < catalogue.size(); ++n)
        catalogue[n].pk = QStringLiteral("p%1").arg(n);
    ASSERT_TRUE(service().productBox()->clear().ok());
    const auto store = [&](const ItemModel& item) {
        std::vector<std::pair<BoxKey, ItemModel>> one;
        one.emplace_back(BoxKey(*item.description), item);
        ASSERT_TRUE(service().productBox()->putMany(std::move(one)).ok());
    };
    for (const ItemModel& item : catalogue)
        store(item);
    build();
    const QStringList names = {"Сүү шинэ", "ус", "Талх хар", "milk tea", "Ёс 1л", "а б", "шинэ"};
    int made = 0;
    int patched = 0;
    for (int round = 0; round < 40; ++round) {
        // Taken before the write of each round, to tell afterwards whether the index was kept,
        // patched or built.
        const qsizetype buildsBefore = logMessagesWith(QStringLiteral("Filtering results")).size();
        const std::shared_ptr<const ProductSearchIndex> before = cache().snapshot();
        // Read anew in every round, as earlier rounds have added, changed and removed items; a
        // pick from the starting catalogue could be one that is gone.
        const QList<ItemModel> stored = service().productBox()->values();
        ItemModel item = stored[int(random() % stored.size())];
        QString what;
        switch (random() % 7) {
        case 0:
            what = QStringLiteral("new");
            // The generated pk and marker could clash with stored items, so both are replaced by
            // numbered ones; `made` goes up once per new item. The "n" markers sort after all the
            // "m" ones in the box. The flag is forced on so that the item really enters the index.
            item = generatedCatalogue(random, 1).first();
            item.pk = QStringLiteral("new%1").arg(made);
            item.description = QStringLiteral("n%1").arg(made++, 4, 10, QLatin1Char('0'));
            item.isForSale = true;
            store(item);
            break;
        case 1:
            what = QStringLiteral("removed");
            ASSERT_TRUE(service().productBox()->remove(BoxKey(*item.description)).ok());
            break;
        case 2:
            what = QStringLiteral("stock across 0");
            // Stock above 0 becomes 0 and anything else, absent stock included, becomes 3, so a
            // saleable item changes its group every time.
            item.totalQty = Number((item.totalQty && item.totalQty->toReal() > 0) ? 0 : 3);
            store(item);
            break;
        case 3:
            what = QStringLiteral("renamed");
            item.name = names[int(random() % names.size())];
            store(item);
            break;
        case 4:
            what = QStringLiteral("new barcode and code");
            // Two fixed digits and five random ones. The generator's own barcodes start with 865,
            // 49 or 46, so the new one does not equal any of those.
            item.barcode = QStringLiteral("77%1").arg(random() % 100000, 5, 10, QLatin1Char('0'));
            item.code = QStringLiteral("K-%1").arg(random() % 1000);
            store(item);
            break;
        case 5:
            what = QStringLiteral("for sale or not");
            item.isForSale = !(item.isForSale == true);
            store(item);
            break;
        default: {
            what = QStringLiteral("two at once");
            // May pick the same item again. It is then a second copy without the stock change, put
            // under the same key in one call; the reference is read back from the box, so the
            // comparison holds whichever values the box keeps.
            ItemModel other = stored[int(random() % stored.size())];
            item.totalQty = Number(-1);
            other.name = names[int(random() % names.size())];
            std::vector<std::pair<BoxKey, ItemModel>> two;
            two.emplace_back(BoxKey(*item.description), item);
            two.emplace_back(BoxKey(*other.description), other);
            ASSERT_TRUE(service().productBox()->putMany(std::move(two)).ok());
            break;
        }
        }
        SCOPED_TRACE(QStringLiteral("round %1: %2 %3").arg(round).arg(what, item.description.value_or(QString())).toStdString());
        ASSERT_TRUE(QTest::qWaitFor([&] { return cache().showsEveryWrite(); }, 10000));
        // Counts a round only if no build was logged and the snapshot was still replaced. Changes
        // in place, for example to an item that is not for sale, keep the snapshot and are not
        // counted.
        if (logMessagesWith(QStringLiteral("Filtering results")).size() == buildsBefore && cache().snapshot() != before)
            ++patched;

        // Made from what the box holds now and not from a list kept by the test, so a slip in the
        // test's own bookkeeping cannot hide or cause a difference.
        const ReferenceSearch reference(service().productBox()->values());
        ASSERT_EQ(markers(cache().saleableItems()), reference.list());
        for (int page = 0; page < cache().pageCount(); page += 3)
            ASSERT_EQ(markers(cache().getPage(page)), reference.page(page)) << "page " << page;
        for (const QString& query : generatedQueries(random, service().productBox()->values(), 60)) {
            SCOPED_TRACE(query.toStdString());
            ASSERT_EQ(markers(cache().searchByText(query)), reference.search(query));
            ASSERT_EQ(markerOr(cache().getByCode(query)), reference.byCode(query).value_or("<none>"));
            ASSERT_EQ(markerOr(cache().getByBarcode(query)), reference.byBarcode(query).value_or("<none>"));
        }
        // Gives "0" to "9" and "10" to "99". Patches are chained over the rounds, so an error in
        // the digit tables that one patch leaves behind would be carried into later rounds and
        // found there.
        for (int value = 0; value < 100; ++value) {
            const QString digits = QStringLiteral("%1").arg(value, value < 10 ? 1 : 2, 10, QLatin1Char('0'));
            SCOPED_TRACE(digits.toStdString());
            const FoundItems found = cache().snapshot()->searchBarcodeContains(digits);
            ASSERT_EQ(markers(found), reference.barcodeContains(digits));
        }
    }
    // Guards the meaning of the test: if every write were answered with a whole build, all the
    // comparisons above would pass without a single patch being tested.
    EXPECT_GT(patched, 20) << "most writes were patched in, not built";
}

} // namespace
} // namespace zarv::test
