// The ordering logic of a table: the menu grid's rules, the print cart, which checkout
// actions may run, the kitchen split, marking exactly the printed lines as sent, the order
// frame, the time charge and the ticket and bill rows.
#include "features/printing/domain/restaurant_bill_layout.h"
#include "features/printing/printing_feature.h"
#include "features/restaurant/domain/kitchen_order_channel.h"
#include "features/restaurant/domain/kitchen_ticket.h"
#include "features/restaurant/domain/table_order_logic.h"
#include "features/restaurant/domain/time_charge.h"
#include "features/restaurant/presentation/ordering/restaurant_checkout.h"
#include "utilities/format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace zarv;
using namespace zarv::restaurant;
using namespace std::chrono_literals;

namespace {

// The pk doubles as the name, so an item that gets no name of its own is still found by a text
// search for its pk. Fields not passed here, such as the code, barcodes and wholesale terms, are
// left for the single test to set.
std::shared_ptr<ItemModel> itemOf(const QString& pk, const QString& type = QStringLiteral("dish"), double price = 1000,
                                  std::optional<QString> category = std::nullopt)
{
    auto item = std::make_shared<ItemModel>();
    item->pk = pk;
    item->name = pk;
    item->itemTypeKey = type;
    item->price = price;
    item->inventoryCategoryKey = category;
    return item;
}

// The price is read from the item once, here, so a test that changes item->price afterwards has to
// set line.price as well. The default status is the unsent one; a test that needs a sent line
// passes status_done.
CartItemModel lineOf(const std::shared_ptr<ItemModel>& item, double quantity, const QString& status = QStringLiteral("status_draft"))
{
    CartItemModel line;
    line.item = item;
    line.quantity = quantity;
    line.price = item->price.value_or(0);
    line.status = status;
    return line;
}

// A null item is written as a dash, so the empty padding cells of a grid can be spelled out in an
// expected list. An item without a pk gives an empty string instead, which keeps the two apart.
QStringList pks(const QList<std::shared_ptr<ItemModel>>& items)
{
    QStringList out;
    for (const auto& item : items)
        out.append(item ? item->pk.value_or(QString()) : QStringLiteral("–"));
    return out;
}

// Each line must have an item, since it is dereferenced without a check. Quantities go through
// QString's number formatting, so a quantity of 2.0 reads "2" in the expected texts.
QStringList describe(const QList<CartItemModel>& lines)
{
    QStringList out;
    for (const CartItemModel& line : lines)
        out.append(QStringLiteral("%1 %2 %3").arg(line.item->pk.value_or(QString())).arg(line.quantity).arg(line.status));
    return out;
}

} // namespace

TEST(TableOrderGrid, ColumnsFollowTheBodyWidthWithinOneAndEight)
{
    struct Case {
        double width;
        int columns;
    };
    // The two narrow widths stop at one column and 4000 stops at eight, so both ends of the range
    // are covered as well as two widths in between.
    for (const Case c : {Case{1000, 3}, Case{250, 1}, Case{100, 1}, Case{4000, 8}, Case{1200, 4}}) {
        SCOPED_TRACE(c.width);
        const ProductLayout layout = computeProductLayout(c.width);
        EXPECT_EQ(layout.columnCount, c.columns);
        const double grid = (c.width - 12) * 0.75;
        // For a width of 1000 the grid gets 988 * 0.75 = 741; less 8 and two gaps of 10 that
        // leaves 713, or 237.67 for each of three columns, and divided by 2.5 a height of about
        // 95.07. The height thus changes with the column count too, not with the width alone.
        EXPECT_DOUBLE_EQ(layout.categoryItemHeight, (grid - 8 - (c.columns - 1) * 10) / c.columns / 2.5);
    }
}

TEST(TableOrderGrid, GoodsTakeTheLastColumnAndOneColumnKeepsTheOrder)
{
    // The type " Product " is written with blanks and a capital on purpose: it must count as goods
    // just like "product" below.
    const QList<std::shared_ptr<ItemModel>> items{itemOf("D1"), itemOf("G1", " Product "), itemOf("D2"), itemOf("D3")};
    // Read in rows of three: D1 D2 G1, then D3 and two empty cells. Dishes fill the first two
    // columns and goods the last, and the shorter side is padded with null items up to a whole
    // row, so callers must expect nulls in the result.
    EXPECT_EQ(pks(arrangeItemsForLastColumn(items, 3)), (QStringList{"D1", "D2", "G1", "D3", "–", "–"}));
    // With a single column there is no separate place for goods, so the items stay in their given
    // order and no padding is added.
    EXPECT_EQ(pks(arrangeItemsForLastColumn(items, 1)), (QStringList{"D1", "G1", "D2", "D3"}));
    // One kind only fills every column: a menu without goods leaves no empty last column,
    // goods alone no empty first ones.
    const QList<std::shared_ptr<ItemModel>> goods{itemOf("G1", "product"), itemOf("G2", "product")};
    EXPECT_EQ(pks(arrangeItemsForLastColumn(goods, 2)), (QStringList{"G1", "G2"}));
    const QList<std::shared_ptr<ItemModel>> dishes{itemOf("D1"), itemOf("D2"), itemOf("D3")};
    // Three dishes in two columns give three cells, not four: the half-filled last row is not
    // padded here, unlike in the mixed menu above.
    EXPECT_EQ(pks(arrangeItemsForLastColumn(dishes, 2)), (QStringList{"D1", "D2", "D3"}));
}

// Two ways to the same grid are compared: arranging the filtered list as a whole, and GridCells,
// which gets the full item list with the found positions and answers for a single cell. A change
// to the arrangement rule has to be made in both.
TEST(TableOrderGrid, CellsWorkedOutOneByOneAreTheArrangementOfTheSearchResult)
{
    QList<std::shared_ptr<ItemModel>> items;
    for (int i = 0; i < 23; ++i) {
        // Every third item is goods, and names alternate by odd and even numbers, so both name
        // searches find a mix of kinds. "цай 1", for example, finds 10, 12, 14, 16 and 18, of
        // which 12 and 18 are goods.
        auto item = itemOf(QStringLiteral("%1").arg(i), i % 3 == 0 ? QStringLiteral("product") : QStringLiteral("dish"));
        item->name = i % 2 ? QStringLiteral("Бууз %1").arg(i) : QStringLiteral("Цай %1").arg(i);
        items.append(item);
    }
    // The null entry moves the later items one place on, so from here a position and a pk no
    // longer match: pk 5 sits at position 6. Code that confuses a position in the search result
    // with one in the item list would show up.
    items.insert(5, nullptr);
    const ItemSearchIndex index(items);
    // The empty query keeps the whole menu and "none" matches nothing, which gives a grid of no
    // cells.
    for (const QString& query : {QString(), QStringLiteral("бууз"), QStringLiteral("цай 1"), QStringLiteral("none")}) {
        for (const int columns : {1, 2, 3, 8}) {
            SCOPED_TRACE(query.toStdString() + " " + std::to_string(columns));
            const QList<std::shared_ptr<ItemModel>> whole = arrangeItemsForLastColumn(index.filter(std::nullopt, query), columns);
            const GridCells cells(index.items(), index.positions(std::nullopt, query), columns);
            ASSERT_EQ(cells.size(), whole.size());
            EXPECT_EQ(pks(cells.toList()), pks(whole));
            // Cells are asked from last to first, because an answer must not depend on the cells
            // before it having been worked out. The comparison is by pointer, so it must be the
            // same item object and not one with an equal pk.
            for (qsizetype i = whole.size() - 1; i >= 0; --i)
                EXPECT_EQ(cells.at(i), whole[i]) << i;
            // An index outside the grid gives null, the same value as a padding cell, so a caller
            // that must tell them apart has to look at the size.
            EXPECT_EQ(cells.at(-1), nullptr);
            EXPECT_EQ(cells.at(whole.size()), nullptr);
        }
    }
}

TEST(TableOrderGrid, SearchIgnoresCaseFindsExtraBarcodesAndCountsStayOverAllItems)
{
    auto soup = itemOf("1", "dish", 5000, QStringLiteral("c1"));
    soup->name = QStringLiteral("Шөл");
    auto tea = itemOf("2", "dish", 2000, QStringLiteral("c2"));
    tea->name = QStringLiteral("Цай");
    // The empty barcode comes first so that the search has to pass over it and still reach the
    // second one, where "abc" is found inside 8650ABC.
    tea->barcodes = QList<ValueMap>{ValueMap{{QStringLiteral("barcode"), Value(QStringLiteral(""))}},
                                    ValueMap{{QStringLiteral("barcode"), Value(QStringLiteral("8650ABC"))}}};
    auto juice = itemOf("3", "product", 3000);
    juice->code = QStringLiteral("JU-1");
    const QList<std::shared_ptr<ItemModel>> items{soup, tea, juice};

    // The folding of case has to cover Cyrillic letters as well, including ө, and not just Latin
    // ones.
    EXPECT_EQ(pks(filterItems(items, std::nullopt, QStringLiteral("ШӨЛ"))), QStringList{"1"});
    EXPECT_EQ(pks(filterItems(items, std::nullopt, QStringLiteral("abc"))), QStringList{"2"});
    EXPECT_EQ(pks(filterItems(items, std::nullopt, QStringLiteral("ju"))), QStringList{"3"});
    EXPECT_EQ(pks(filterItems(items, std::nullopt, QStringLiteral(" ju"))), QStringList{}) << "the query is not trimmed";
    // The entry for all categories filters nothing, so the juice, which has no category, is kept
    // too. With the category c2 below it drops out.
    EXPECT_EQ(pks(filterItems(items, allCategoriesEntry(), QString())), (QStringList{"1", "2", "3"}));
    ItemCategoryModel c2;
    c2.pk = QStringLiteral("c2");
    EXPECT_EQ(pks(filterItems(items, c2, QString())), QStringList{"2"});

    // The special pk and an unset category both ask for the total. The juice belongs to no
    // category, so the total of 3 is more than c1 and c2 together.
    EXPECT_EQ(getCategoryItemCount(items, kAllCategoriesPk), 3);
    EXPECT_EQ(getCategoryItemCount(items, std::nullopt), 3);
    EXPECT_EQ(getCategoryItemCount(items, QStringLiteral("c1")), 1);
    const QHash<QString, int> counts = categoryItemCounts(items);
    EXPECT_EQ(counts.value(kAllCategoriesPk), 3);
    EXPECT_EQ(counts.value(QStringLiteral("c2")), 1);
}

// The index is checked against a slow but simple scan written out in the test. The scan states the
// rule of the search; whatever the index does to be faster must give the same positions in the
// same order.
TEST(TableOrderGrid, IndexedSearchKeepsTheItemsAPlainScanKeeps)
{
    // A catalogue of mixed texts: upper and lower Cyrillic and Latin, digits, extra barcodes
    // (some empty), texts whose lower case is longer, code units outside the Basic Plane and a
    // NUL, items without texts or with empty ones, null items, a repeated, an empty and no pk.
    const QString nul(QChar(0));
    const QString names[] = {QStringLiteral("Бууз"), QStringLiteral("БУУЗ том"), QStringLiteral("хуушуур 12"),
                             QStringLiteral("Цай сүүтэй"), QStringLiteral("Tea ЦАЙ"), QStringLiteral("İstanbul"),
                             QStringLiteral("Шөл 🍲 халуун"), QStringLiteral("a") + nul + QStringLiteral("b"), QString(), QStringLiteral("ӨНДӨГ ёс")};
    QList<std::shared_ptr<ItemModel>> items;
    for (int i = 0; i < 90; ++i) {
        // Null items stand at 4, 15, 26 and so on. They must never be found, yet they take up a
        // place, so positions after them still count from the start of the full list.
        if (i % 11 == 4) {
            items.append(nullptr);
            continue;
        }
        auto item = std::make_shared<ItemModel>();
        // Item 10 keeps its pk unset while item 9 has one that is set but empty, two cases a
        // comparison with optional values tells apart. Items 3, 20, 54, 71 and 88 share the pk
        // "dup".
        if (i != 10)
            item->pk = i % 17 == 3 ? QStringLiteral("dup") : i == 9 ? QString() : QString::number(i);
        if (i % 13 != 7) {
            // Items whose number is a multiple of three get the bare name, so the same text occurs
            // more than once: items 0 and 30 are both "Бууз", and a search has to return both.
            item->name = names[i % std::size(names)] + (i % 3 ? QStringLiteral(" %1").arg(i) : QString());
            // Multiplying by seven makes some codes the beginning of others: item 2 has C-14 and
            // item 21 has C-147, so the query "C-14" must keep both.
            item->code = i % 4 ? QStringLiteral("C-%1").arg(i * 7) : QString();
            if (i % 5)
                item->barcode = QString::number(8650000000000LL + i * 31);
            // Of each entry just the value under "barcode" is searched. The third one holds "цай"
            // under another key, and that text must not turn the item into a hit.
            if (i % 6 == 1)
                item->barcodes = QList<ValueMap>{ValueMap{{QStringLiteral("barcode"), Value(QString())}},
                                                 ValueMap{{QStringLiteral("barcode"), Value(QStringLiteral("XB%1z").arg(i))}},
                                                 ValueMap{{QStringLiteral("other"), Value(QStringLiteral("цай"))}}};
        }
        // Multiples of three stay without a category, so they are found when no category is chosen
        // but not under c1.
        if (i % 3)
            item->inventoryCategoryKey = QStringLiteral("c%1").arg(i % 3);
        items.append(item);
    }
    const ItemSearchIndex index(items);

    // The plain scan: every item tested against its lower-cased texts.
    QList<QStringList> lowered;
    for (const std::shared_ptr<ItemModel>& item : items) {
        QStringList texts;
        if (item) {
            texts = {item->name.value_or(QString()), item->code.value_or(QString()), item->barcode.value_or(QString())};
            for (const ValueMap& entry : item->barcodes.value_or(QList<ValueMap>()))
                texts.append(entry.value(QStringLiteral("barcode")).toText());
        }
        for (QString& text : texts)
            text = text.toLower();
        // A null item adds an empty list too, so that lowered[i] keeps belonging to items[i].
        lowered.append(texts);
    }
    // The tests run from category to skipped pk to text, and an item must pass all of them.
    // Positions are collected in rising order, so the later comparison checks the order of the
    // index's answer as well.
    const auto scan = [&](const std::optional<ItemCategoryModel>& category, const QString& query, const QString& skipPk) {
        const QString needle = query.toLower();
        std::vector<qsizetype> kept;
        for (qsizetype i = 0; i < items.size(); ++i) {
            const std::shared_ptr<ItemModel>& item = items[i];
            if (!item)
                continue;
            // An unset category, one without a pk and the entry for all categories each let every
            // item through. Otherwise two optional values are compared, so an item without a
            // category differs from c1 and is left out.
            if (category && category->pk && *category->pk != kAllCategoriesPk && item->inventoryCategoryKey != category->pk)
                continue;
            // An empty skipPk skips nothing, not even item 9 with its empty pk. A set one leaves
            // out each item that carries it, so "dup" removes all five and not just the first.
            if (!skipPk.isEmpty() && item->pk == skipPk)
                continue;
            // An empty query keeps items that have no texts at all; any other query needs a match
            // within a single text and cannot run from the name on into the code.
            if (!query.isEmpty() && std::none_of(lowered[i].begin(), lowered[i].end(), [&](const QString& text) {
                    return !text.isEmpty() && text.contains(needle);
                }))
                continue;
            kept.push_back(i);
        }
        return kept;
    };

    // Every run of one to three units of some texts, as written and upper-cased, and longer,
    // absent and odd queries.
    QStringList queries{QString(), QStringLiteral("бууз том"), QStringLiteral("хуушуур 12 2"), QStringLiteral("c-"),
                        QStringLiteral("C-14"), QStringLiteral("86500000001"), QStringLiteral("xb7z"), QStringLiteral("ЦАЙ СҮҮ"),
                        QStringLiteral("ш"), QStringLiteral("пицца"), QStringLiteral("  "), QStringLiteral("i") + QChar(0x0307) + QStringLiteral("st"),
                        QStringLiteral("🍲"), QString(QChar(0xd83c)), nul, QStringLiteral("a") + nul + QStringLiteral("b"),
                        QStringLiteral("б") + nul, QString(QChar(0xffff)), QStringLiteral("зx"), QStringLiteral("1 2")};
    // These positions must hold real items with texts, because the next line dereferences them; 4,
    // for instance, is null. Position 6 has the emoji in its name, and since runs are cut by
    // UTF-16 units, some queries contain just half of a surrogate pair.
    for (const qsizetype i : {0, 2, 3, 5, 6, 9, 13, 14}) {
        const ItemModel& item = *items[i];
        for (const QString& text : {item.name.value_or(QString()), item.code.value_or(QString()), item.barcode.value_or(QString())})
            for (qsizetype from = 0; from < text.size(); ++from)
                for (qsizetype length = 1; length <= 3 && from + length <= text.size(); ++length) {
                    queries.append(text.mid(from, length));
                    queries.append(text.mid(from, length).toUpper());
                }
    }
    // Many short runs repeat across the texts. Each query is tried with five categories and three
    // skipped pks, 15 lookups, so repeats would add time and no coverage.
    queries.removeDuplicates();

    ItemCategoryModel c1;
    c1.pk = QStringLiteral("c1");
    ItemCategoryModel unknown;
    unknown.pk = QStringLiteral("c9");
    const ItemCategoryModel noPk;
    const std::optional<ItemCategoryModel> categories[] = {std::nullopt, allCategoriesEntry(), c1, unknown, noPk};
    for (const QString& query : queries)
        for (const std::optional<ItemCategoryModel>& category : categories)
            for (const QString& skipPk : {QString(), QStringLiteral("dup"), QStringLiteral("5")}) {
                const std::vector<qsizetype> expected = scan(category, query, skipPk);
                // The first difference ends the test, since one broken rule would otherwise fail
                // for a great many queries. The size in units is printed because a NUL or a lone
                // surrogate cannot be read from the query text itself.
                ASSERT_EQ(index.positions(category, query, skipPk), expected)
                    << "query \"" << query.toStdString() << "\" (" << query.size() << " units), category "
                    << (category ? category->pk.value_or(QStringLiteral("none")).toStdString() : "unset") << ", skip \""
                    << skipPk.toStdString() << "\"";
            }
}

TEST(TableOrderGrid, AnIndexBuiltAfterAnotherSearchesItsOwnItems)
{
    // Each step's index is built from the items of the step, taking over the one before when it
    // can: the answers are always those of the step's own items.
    const auto menu = [](std::initializer_list<const char*> names, double price) {
        QList<std::shared_ptr<ItemModel>> items;
        for (const char* name : names)
            items.append(name ? itemOf(QString::fromUtf8(name), QStringLiteral("dish"), price) : nullptr);
        return items;
    };
    // The tea and soup fields hold the positions expected for the queries "ЦАЙ" and "шө" in the
    // items of that step.
    struct Step {
        const char* name;
        QList<std::shared_ptr<ItemModel>> items;
        std::vector<qsizetype> tea;
        std::vector<qsizetype> soup;
    };
    // The steps change one thing at a time: prices with the texts unchanged, one text, the places,
    // the order, and a text that had gone before. Data taken over from the step before is tempting
    // to reuse in each of them but goes stale in a different way.
    const Step steps[] = {
        {"first", menu({"Бууз", "Цай", "Шөл"}, 1000), {1}, {2}},
        {"the same texts at new prices", menu({"Бууз", "Цай", "Шөл"}, 2000), {1}, {2}},
        {"the tea renamed", menu({"Бууз", "Кофе", "Шөл"}, 2000), {}, {2}},
        {"the same texts in new places", menu({nullptr, "Бууз", "Кофе", "Шөл"}, 2000), {}, {3}},
        {"the order turned", menu({"Шөл", "Кофе", "Бууз", nullptr}, 2000), {}, {0}},
        {"the tea back", menu({"Шөл", "Цай", "Бууз", nullptr}, 2000), {1}, {0}},
    };
    ItemSearchIndex index;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The index of the step before is handed in and then replaced by the result, so the steps
        // form a chain and their order matters. The first step starts from an empty index.
        index = ItemSearchIndex(step.items, index);
        EXPECT_EQ(index.positions(std::nullopt, QStringLiteral("ЦАЙ")), step.tea);
        EXPECT_EQ(index.positions(std::nullopt, QStringLiteral("шө")), step.soup);
        const QList<std::shared_ptr<ItemModel>> found = index.filter(std::nullopt, QStringLiteral("шөл"));
        ASSERT_EQ(found.size(), 1);
        // From the second step on, the soup's text equals the one before, so a search by text
        // alone would look right even if the old object came back. Comparing pointers shows it,
        // and with it an outdated price.
        EXPECT_EQ(found.front(), step.items[step.soup.front()]) << "the step's own item, not the one before";
    }
}

TEST(TableOrderPrintCart, UnsentLinesBecomeDraftsTheBillNumberFallsBackAndTheNoteIsTrimmed)
{
    CartState cart;
    cart.id = QStringLiteral("cart_7");
    // Both "status_done" and "done" count as sent, while the unfamiliar "new" counts as unsent.
    // That is why b alone reaches the kitchen ticket, with its status rewritten to status_draft.
    cart.items = {lineOf(itemOf("a"), 1, QStringLiteral("status_done")), lineOf(itemOf("b"), 2, QStringLiteral("new")),
                  lineOf(itemOf("c"), 1, QStringLiteral("done"))};
    cart.discountAmount = 150;
    const auto ticket = buildTempCartForPrint(cart, true, QStringLiteral("  x  "), QStringLiteral("T5"));
    EXPECT_EQ(describe(ticket->items), QStringList{"b 2 status_draft"});
    // The cart has no bill number yet, so the table key takes its place; the cart's own id is not
    // used for it.
    EXPECT_EQ(ticket->billNo, QStringLiteral("T5"));
    EXPECT_EQ(ticket->tableId, QStringLiteral("T5"));
    EXPECT_EQ(ticket->notes, QStringLiteral("x"));
    EXPECT_EQ(ticket->m20Discount, 150);
    EXPECT_TRUE(ticket->isService);

    cart.billNo = QStringLiteral("42");
    const auto bill = buildTempCartForPrint(cart, false, QStringLiteral("   "), QStringLiteral("T5"));
    // The second argument decides between ticket and bill: with false the sent lines stay in, so
    // all three are there, and the cart's own number now goes before the table key.
    EXPECT_EQ(bill->items.size(), 3);
    EXPECT_EQ(bill->billNo, QStringLiteral("42"));
    EXPECT_FALSE(bill->notes) << "a note of blanks gives no note";
}

TEST(TableOrderPrintCart, TheButtonsActByTheLinesTheSendingFlagAndTheLastSend)
{
    const auto item = itemOf("a");
    CartState sent;
    sent.items = {lineOf(item, 1, QStringLiteral("status_done"))};
    CartState mixed;
    mixed.items = {lineOf(item, 1, QStringLiteral("status_done")), lineOf(itemOf("b"), 1)};
    CartState fresh;
    fresh.items = {lineOf(item, 1)};
    const CartState empty;
    struct Case {
        const char* name;
        QString key;
        const CartState* cart;
        bool sending;
        bool lastSentHere;
        bool lastPrintCart;
        CheckoutActions expected;
    };
    // Printing the bill and cancelling need something already sent, paying needs a line of any
    // kind, and sending needs an unsent one. While a send is running, or without a table, nothing
    // may run. When the cart is missing or empty, the last send to this table still allows a
    // cancel, and the bill too if its print cart was kept.
    const Case cases[] = {
        {"all sent", "T1", &sent, false, false, false, {true, true, false, true}},
        {"one unsent", "T1", &mixed, false, false, false, {true, true, true, true}},
        {"nothing sent", "T1", &fresh, false, false, false, {false, true, true, false}},
        {"sending", "T1", &mixed, true, true, true, {}},
        {"no table", "", &mixed, false, false, false, {}},
        {"no cart, last sent here", "T1", nullptr, false, true, true, {true, false, false, true}},
        {"empty cart, last sent here without print cart", "T1", &empty, false, true, false, {false, false, false, true}},
    };
    // The actions are compared one by one so that a failure names the action as well as the case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CheckoutActions got = checkoutActions(c.key, c.cart, c.sending, c.lastSentHere, c.lastPrintCart);
        EXPECT_EQ(got.printBill, c.expected.printBill);
        EXPECT_EQ(got.pay, c.expected.pay);
        EXPECT_EQ(got.send, c.expected.send);
        EXPECT_EQ(got.cancel, c.expected.cancel);
    }
}

TEST(TableOrderClock, ElapsedTimeHasTwoDigitPartsAndHoursDoNotWrap)
{
    const DateTime start = DateTime::local(2025, 3, 7, 10, 0, 0);
    EXPECT_EQ(elapsedClockText(start, start + 31min + 5s), QStringLiteral("00:31:05"));
    // After 26 hours the hour part reads 26, not 2, so a table left open overnight shows its full
    // time.
    EXPECT_EQ(elapsedClockText(start, start + 26h + 1min), QStringLiteral("26:01:00"));
    // A present time before the start, as after the clock was set back, gives zero and no negative
    // parts.
    EXPECT_EQ(elapsedClockText(start, start - 5min), QStringLiteral("00:00:00"));
}

TEST(KitchenSplit, LinesGoByTheChosenCategoriesAndAKeyedCartSplitsTheSameWay)
{
    const auto soup = itemOf("soup", "dish", 5000, QStringLiteral("hot"));
    const auto tea = itemOf("tea", "dish", 2000, QStringLiteral("bar"));
    const auto bread = itemOf("bread", "dish", 500);
    auto cart = std::make_shared<TempCartModel>();
    cart->billNo = QStringLiteral("9");
    cart->setLines({lineOf(soup, 1), lineOf(tea, 2), lineOf(bread, 1)});

    KitchenSplit none = splitCartByCategory(cart, {});
    // With no category chosen, the very same cart comes back and not a copy, so a change to the
    // main cart would also change the one passed in.
    EXPECT_EQ(none.mainCart, cart);
    EXPECT_FALSE(none.kitchenCart);

    KitchenSplit mixed = splitCartByCategory(cart, {QStringLiteral("hot")});
    ASSERT_TRUE(mixed.mainCart && mixed.kitchenCart);
    EXPECT_EQ(describe(mixed.mainCart->lines()), (QStringList{"tea 2 status_draft", "bread 1 status_draft"}))
        << "a line without category stays on the main ticket";
    EXPECT_EQ(describe(mixed.kitchenCart->lines()), QStringList{"soup 1 status_draft"});
    EXPECT_EQ(mixed.kitchenCart->billNo, QStringLiteral("9"));

    // The bread has no category, so the main ticket remains even though every category in the cart
    // was chosen. The key "x" belongs to no line and has no effect.
    KitchenSplit allKitchen = splitCartByCategory(cart, {QStringLiteral("hot"), QStringLiteral("bar"), QStringLiteral("x")});
    EXPECT_TRUE(allKitchen.mainCart);
    cart->setLines({lineOf(soup, 1)});
    allKitchen = splitCartByCategory(cart, {QStringLiteral("hot")});
    // A side without lines is null and not an empty cart, so callers must test each side before
    // they print it.
    EXPECT_FALSE(allKitchen.mainCart);
    EXPECT_TRUE(allKitchen.kitchenCart);

    auto keyed = std::make_shared<TempCartModel>();
    keyed->isService = false;
    keyed->setLines({lineOf(soup, 1), lineOf(tea, 1)});
    // With isService off, setLines fills the map keyed by pk. The check stops the test if that did
    // not happen, since what follows would then no longer cover the map.
    ASSERT_FALSE(keyed->itemsByPk.isEmpty());
    KitchenSplit byMap = splitCartByCategory(keyed, {QStringLiteral("hot")});
    ASSERT_TRUE(byMap.mainCart && byMap.kitchenCart) << "the keyed line map is split by the same rule";
    EXPECT_EQ(describe(byMap.kitchenCart->lines()), QStringList{"soup 1 status_draft"});

    KitchenSplit nothing = splitCartByCategory(std::make_shared<TempCartModel>(), {QStringLiteral("hot")});
    EXPECT_FALSE(nothing.mainCart || nothing.kitchenCart);
}

TEST(KitchenSend, OnlyWhatTheTicketCarriedIsMarkedSentAndGrowthStaysUnsent)
{
    const auto soup = itemOf("soup");
    const auto tea = itemOf("tea");
    const auto cake = itemOf("cake");
    // atPress holds the lines the ticket was made from, atPrint those on the table once printing
    // is over. The two can differ because the order may be edited in between.
    struct Case {
        const char* name;
        QList<CartItemModel> atPress;
        QList<CartItemModel> atPrint;
        QStringList expected;
    };
    // In the raised quantity the ticket carried 2 of the 5 soups, so the line is split: 2 become
    // sent and the other 3 stay a draft right behind them, to go out with the next ticket. Marking
    // the whole line would keep those 3 from the kitchen.
    const Case cases[] = {
        {"unchanged", {lineOf(soup, 2)}, {lineOf(soup, 2)}, {"soup 2 status_done"}},
        {"a line added while printing",
         {lineOf(soup, 1)},
         {lineOf(soup, 1), lineOf(tea, 1)},
         {"soup 1 status_done", "tea 1 status_draft"}},
        {"a quantity raised while printing keeps the difference",
         {lineOf(soup, 2)},
         {lineOf(soup, 5)},
         {"soup 2 status_done", "soup 3 status_draft"}},
        {"sent lines stay as they were",
         {lineOf(cake, 1)},
         {lineOf(soup, 1, QStringLiteral("status_done")), lineOf(cake, 1)},
         {"soup 1 status_done", "cake 1 status_done"}},
        {"a line removed while printing", {lineOf(soup, 1)}, {lineOf(tea, 1)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempCartModel ticket;
        ticket.isService = true;
        ticket.items = c.atPress;
        const std::optional<QList<CartItemModel>> after = linesAfterTicketSent(c.atPrint, ticketLinesOf(ticket));
        // An empty expected list stands for no result at all. In the last case the printed soup is
        // gone from the table, so there is nothing to mark and the lines are to be left as they
        // are, not cleared.
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(after);
        } else {
            ASSERT_TRUE(after);
            EXPECT_EQ(describe(*after), c.expected);
        }
    }
}

TEST(KitchenSend, TheFrameDataCarriesTheTicketLinesInTheChannelsKeys)
{
    auto soup = itemOf("soup", "dish", 5000);
    soup->name = QStringLiteral("Шөл");
    soup->vatType = QStringLiteral("has_vat");
    TempCartModel ticket;
    ticket.isService = true;
    CartItemModel line = lineOf(soup, 2);
    line.vat = 454.55;
    line.discountedTotalPrice = 9000;
    ticket.items = {line, lineOf(itemOf("tea", "dish", 1500), 1)};
    // The note keeps its blanks here, unlike the note of the print cart, which is trimmed.
    const nlohmann::ordered_json data = orderSendData(QStringLiteral("12"), QStringLiteral("  халуун  "), ticket);
    // The whole text is compared, so the order of the keys counts, which ordered_json keeps as
    // inserted. Values that are not set are written as null and not left out, and whole amounts
    // keep their decimal point, as in 5000.0.
    EXPECT_EQ(data.dump(),
              R"({"table_id":"12","notes":"  халуун  ","items":[)"
              R"({"item":{"pk":"soup","name":"Шөл","price":5000.0,"vat_type":"has_vat","barcode":null},"quantity":2.0,)"
              R"("price":5000.0,"vat":454.55,"cityTax":0.0,"status":"status_draft","discountedTotalPrice":9000.0,"isPromotionItem":false},)"
              R"({"item":{"pk":"tea","name":"tea","price":1500.0,"vat_type":null,"barcode":null},"quantity":1.0,)"
              R"("price":1500.0,"vat":0.0,"cityTax":0.0,"status":"status_draft","discountedTotalPrice":null,"isPromotionItem":false}]})");
}

TEST(TimeCharge, StartedPeriodsMakeTheQuantityOfTheOneTimeLine)
{
    const DateTime start = DateTime::local(2025, 3, 7, 10, 0, 0);
    struct Case {
        std::chrono::seconds elapsed;
        qint64 rate;
        qint64 periods;
    };
    // The rate is the length of a period in minutes, and a period counts from its first moment: 31
    // minutes at 15 give 3, exactly 30 give 2, and a table just opened already owes 1. A rate of
    // zero gives no periods, which also keeps it out of the division.
    for (const Case c : {Case{31min, 15, 3}, Case{30min, 15, 2}, Case{0s, 15, 1}, Case{1s, 60, 1}, Case{61min, 60, 2},
                         Case{10min, 0, 0}}) {
        SCOPED_TRACE(c.elapsed.count());
        EXPECT_EQ(startedPeriods(start, c.rate, start + c.elapsed), c.periods);
    }

    const auto hour = itemOf("time", "service", 4000);
    // Any pk other than "time" gives null, which the "gone" case further down relies on.
    const auto find = [&](const QString& pk) { return pk == QLatin1String("time") ? hour : nullptr; };
    TableHiveModel table;
    table.tableType = QStringLiteral("paid");
    table.timeRate = 15;
    table.inventoryItemId = QStringLiteral("time");
    table.timer = start;
    const std::optional<TimeCharge> charge = timeChargeOf(table, start + 31min, find);
    ASSERT_TRUE(charge);
    EXPECT_EQ(charge->periods, 3);
    // Three started periods at the item's price of 4,000 make 12,000; the price is per period, not
    // per hour.
    EXPECT_DOUBLE_EQ(charge->amount, 12000);

    const QList<CartItemModel> ordered{lineOf(itemOf("soup"), 1, QStringLiteral("status_done")), lineOf(itemOf("tea"), 1)};
    const std::optional<QList<CartItemModel>> first = linesWithTimeCharge(ordered, QStringLiteral("time"), charge, std::nullopt);
    ASSERT_TRUE(first);
    // The time line is added at the end as already sent. Being sent keeps it off the kitchen
    // ticket, which takes unsent lines.
    EXPECT_EQ(describe(*first), (QStringList{"soup 1 status_done", "tea 1 status_draft", "time 3 status_done"}));
    EXPECT_FALSE(linesWithTimeCharge(*first, QStringLiteral("time"), charge, std::nullopt)) << "nothing changes";
    // At 46 minutes the fourth period has begun. The time line already there goes from 3 to 4, and
    // no second one is added, so the charge can be worked out again as often as needed.
    const std::optional<QList<CartItemModel>> later =
        linesWithTimeCharge(*first, QStringLiteral("time"), timeChargeOf(table, start + 46min, find), std::nullopt);
    ASSERT_TRUE(later);
    EXPECT_EQ(describe(*later), (QStringList{"soup 1 status_done", "tea 1 status_draft", "time 4 status_done"}));

    // Each change takes away one condition for a charge: a paid table, a running timer, a rate
    // above zero and an item that can be found. Missing any one of them means no charge, not a
    // charge of zero.
    for (const auto& change : std::initializer_list<std::function<void(TableHiveModel&)>>{
             [](TableHiveModel& t) { t.tableType = QStringLiteral("free"); }, [](TableHiveModel& t) { t.timer.reset(); },
             [](TableHiveModel& t) { t.timeRate = 0; }, [](TableHiveModel& t) { t.inventoryItemId = QStringLiteral("gone"); }}) {
        TableHiveModel other = table;
        change(other);
        EXPECT_FALSE(timeChargeOf(other, start + 31min, find));
    }
    // Without a charge the time line from before is taken out again, which leaves the two ordered
    // lines.
    const std::optional<QList<CartItemModel>> dropped = linesWithTimeCharge(*first, QStringLiteral("time"), std::nullopt, std::nullopt);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->size(), 2);
}

TEST(RestaurantBillRows, BillLinesFollowTheWholesaleRuleAndTheTicketShowsRealQuantities)
{
    auto steak = itemOf("steak", "dish", 12000);
    steak->name = QStringLiteral("Стейк");
    auto beer = itemOf("beer", "product", 1000);
    beer->name = QStringLiteral("Пиво");
    beer->wholeSaleQty = 10;
    beer->wholeSalePrice = 900;
    auto water = itemOf("water", "product", 800);
    water->name = QStringLiteral("Ус");
    water->wholeSaleQty = 5;
    water->wholeSalePrice = 0;
    auto tea = itemOf("tea", "dish", 2000);
    tea->name = QStringLiteral("Цай");

    CartItemModel steakLine = lineOf(steak, 3, QStringLiteral("status_done"));
    // The discounted price and the VAT are both per unit: three steaks make 3 * 10,000 = 30,000,
    // and their VAT 3 * 1,000 gives the 3,000.00 on the bill, as the other lines have none.
    steakLine.discountedPrice = 10000;
    steakLine.vat = 1000;
    TempCartModel cart;
    cart.isService = true;
    cart.billNo = QStringLiteral("T3");
    cart.notes = QStringLiteral("Халуун");
    cart.items = {steakLine, lineOf(beer, 12, QStringLiteral("status_done")), lineOf(water, 6, QStringLiteral("status_done")),
                  lineOf(tea, 1.5)};

    EXPECT_DOUBLE_EQ(billLineAmounts(cart.items[0]).total, 30000);
    EXPECT_DOUBLE_EQ(billLineAmounts(cart.items[1]).unitPrice, 900);
    EXPECT_DOUBLE_EQ(billLineAmounts(cart.items[2]).unitPrice, 800) << "no wholesale price: the regular price";
    EXPECT_DOUBLE_EQ(billLineAmounts(cart.items[2]).total, 4800);

    const RestaurantBillContext context{QStringLiteral("A1"), QString(), QStringLiteral("2025-03-07 10:00:00")};
    const PrintBlock bill = restaurantBillBlock(cart, context, true);
    // The row shows the regular unit price next to the discounted total, so on a discounted line
    // the quantity times the printed price is not the printed total.
    EXPECT_TRUE(bill.contains(QStringLiteral("Стейк | 3 x 12,000 | 30,000")));
    EXPECT_TRUE(bill.contains(QStringLiteral("Пиво | 12 x 900 | 10,800")));
    EXPECT_TRUE(bill.contains(QStringLiteral("Ус | 6 x 800 | 4,800")));
    // A whole quantity prints without decimals and a fraction with two, here and on the ticket, so
    // half portions stay visible.
    EXPECT_TRUE(bill.contains(QStringLiteral("Цай | 1.50 x 2,000 | 3,000")));
    EXPECT_TRUE(bill.contains(QStringLiteral("НӨАТ: 3,000.00₮")));
    // The expected sum comes from the cart itself, so what is checked is that bill and cart agree
    // on the total, not a fixed amount.
    EXPECT_TRUE(bill.contains(QStringLiteral("Нийт дүн: ") + Format::formatCurrency(cart.calculateTotal())));
    EXPECT_TRUE(bill.contains(QStringLiteral("Ширээ: A1 | Захиалга: T3")));
    EXPECT_FALSE(bill.contains(QStringLiteral("Талбар"))) << "the bill prints no note";

    const PrintBlock ticket = restaurantBillBlock(cart, context, false);
    EXPECT_TRUE(ticket.contains(QStringLiteral("Нэр | Тоо/ширхэг")));
    EXPECT_TRUE(ticket.contains(QStringLiteral("Цай | x 1.50")));
    // Tea is the one line still in draft, so it is the one the ticket lists; the ticket shows
    // quantities and no prices.
    EXPECT_FALSE(ticket.contains(QStringLiteral("Стейк"))) << "sent lines are not on the ticket";
    EXPECT_TRUE(ticket.contains(QStringLiteral("Талбар: Халуун")));
    EXPECT_TRUE(ticket.contains(QStringLiteral("Огноо: 2025-03-07 10:00:00")));
}

TEST(KitchenOrderChannelAddress, OnlyLoopbackHostsAndAnEncodedBranchCode)
{
    EXPECT_EQ(KitchenOrderChannel::addressFor(QStringLiteral("127.0.0.1"), 8000, QStringLiteral("B01"))->toString(),
              QStringLiteral("ws://127.0.0.1:8000/ws/pos/B01/orders/"));
    // An IPv6 host needs brackets to stand apart from the port. The blank and the slash in the
    // branch code are encoded so that the code stays one part of the path; a bare slash would
    // split it and lead to another address. The check asks for the fully encoded form, since the
    // default one may show some of it decoded.
    EXPECT_EQ(KitchenOrderChannel::addressFor(QStringLiteral("::1"), 8100, QStringLiteral("B 1/x"))->toString(QUrl::FullyEncoded),
              QStringLiteral("ws://[::1]:8100/ws/pos/B%201%2Fx/orders/"));
    EXPECT_TRUE(KitchenOrderChannel::addressFor(QStringLiteral("localhost"), 8000, QStringLiteral("B01")));
    // An address in the local network is refused just like an outside host name: the result is
    // empty, and callers have to check it before they connect.
    EXPECT_FALSE(KitchenOrderChannel::addressFor(QStringLiteral("192.168.1.20"), 8000, QStringLiteral("B01")));
    EXPECT_FALSE(KitchenOrderChannel::addressFor(QStringLiteral("kitchen.example"), 8000, QStringLiteral("B01")));
    EXPECT_FALSE(KitchenOrderChannel::addressFor(QStringLiteral("127.0.0.1"), 8000, QString())) << "no branch, no channel";
}

TEST(RestaurantTotals, RowsShowOnlyAmountsAboveZeroAndAlwaysTheTotal)
{
    CartState cart;
    cart.totalAmount = 12000;
    EXPECT_EQ(RestaurantDiscountView::rowsOf(cart), (QList<QPair<QString, QString>>{{"Нийт", "12,000₮"}}));
    cart.discountAmount = 1500;
    cart.vatAmount = 136.36;
    // NaN is not greater than zero, so the city tax row is left out. A test for "not zero" would
    // let it through and print it.
    cart.cityTaxAmount = std::nan("");
    // The discount is shown with a minus sign, but the total stays at 12,000: the rows print the
    // cart's amounts as they are and take nothing off themselves.
    EXPECT_EQ(RestaurantDiscountView::rowsOf(cart),
              (QList<QPair<QString, QString>>{{"Хямдрал", "-1,500₮"}, {"НӨАТ", "136.36₮"}, {"Нийт", "12,000₮"}}));
}
