/*
 * Holds the order screen's rules as functions without widgets: which items a category and query
 * show, how they fill the grid, what gets printed and which checkout buttons work. ItemSearchIndex
 * turns a query into ascending item positions, and GridCells maps such positions to cells without
 * copying the items into a new order. Both address items by position, so positions are valid only
 * for the list they came from. The cart functions read a cart and return new values, leaving the
 * cart as it was.
 */
#include "features/restaurant/domain/table_order_logic.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace zarv::restaurant {

namespace {

/// Appends the lower-cased texts `item` is searched by; empty texts are left out, as no query
/// searched for is empty.
void appendSearchTextsOf(const ItemModel& item, std::vector<QString>& texts)
{
    for (const std::optional<QString>* text : {&item.name, &item.code, &item.barcode})
        if (*text && !(*text)->isEmpty())
            texts.push_back((*text)->toLower());
    if (item.barcodes)
        for (const ValueMap& entry : *item.barcodes) {
            QString barcode = entry.value(QStringLiteral("barcode")).toText().toLower();
            if (!barcode.isEmpty())
                texts.push_back(std::move(barcode));
        }
}

/// Whether `item` is shown whatever the query: not null, of the category when one is chosen
/// (`categoryPk`; none for every category), its pk not `skipPk` (none when empty).
bool passesFilters(const ItemModel* item, const std::optional<QString>& categoryPk, const QString& skipPk)
{
    if (!item)
        return false;
    // An item without a category differs from any chosen one and is left out.
    if (categoryPk && item->inventoryCategoryKey != categoryPk)
        return false;
    return skipPk.isEmpty() || item->pk != skipPk;
}

} // namespace

ItemCategoryModel allCategoriesEntry()
{
    ItemCategoryModel all;
    all.name = QStringLiteral("Бүгд");
    all.pk = kAllCategoriesPk;
    return all;
}

ItemSearchIndex::ItemSearchIndex(QList<std::shared_ptr<ItemModel>> items) : ItemSearchIndex(std::move(items), ItemSearchIndex())
{
}

// Rebuilding the substring search is the costly part, so it is taken over from `previous` when the
// searchable texts are unchanged, for example after a price update. The items themselves are the
// new ones in either case.
ItemSearchIndex::ItemSearchIndex(QList<std::shared_ptr<ItemModel>> items, const ItemSearchIndex& previous)
    : m_items(std::move(items))
{
    auto texts = std::make_shared<Texts>();
    texts->texts.reserve(size_t(m_items.size()) * 3);
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (!m_items[i])
            continue;
        appendSearchTextsOf(*m_items[i], texts->texts);
        // resize fills just the added places, so each text gets its item's position: two texts of
        // item 0 and one of item 1 give 0, 0, 1. An item without texts adds nothing.
        texts->itemOf.resize(texts->texts.size(), quint32(i));
    }
    // The positions are compared as well, since equal texts can belong to other positions once a
    // null or textless item is inserted.
    if (previous.m_texts && previous.m_texts->texts == texts->texts && previous.m_texts->itemOf == texts->itemOf) {
        m_texts = previous.m_texts;
        return;
    }
    // The search is built over views of the strings, which live in the same shared Texts object as
    // the search itself.
    texts->search = SubstringIndex(std::vector<QStringView>(texts->texts.begin(), texts->texts.end()));
    m_texts = std::move(texts);
}

// Returns positions in list order, each at most once. The query is used as typed apart from its
// case, so blanks in it count.
std::vector<qsizetype> ItemSearchIndex::positions(const std::optional<ItemCategoryModel>& category, const QString& query,
                                                  const QString& skipPk) const
{
    // A category without a pk filters nothing, just like the entry for all categories.
    std::optional<QString> categoryPk = category ? category->pk : std::nullopt;
    if (categoryPk == kAllCategoriesPk)
        categoryPk.reset();
    std::vector<qsizetype> kept;
    // No text to look for: the list is walked directly, which also keeps items that have no
    // searchable text.
    if (query.isEmpty()) {
        for (qsizetype i = 0; i < m_items.size(); ++i)
            if (passesFilters(m_items[i].get(), categoryPk, skipPk))
                kept.push_back(i);
        return kept;
    }
    if (!m_texts)
        return kept;
    // The texts found come item after item, so their items ascend; an item found by several
    // of its texts is taken (or left) once.
    qsizetype last = -1;
    for (const quint32 text : m_texts->search.find(query.toLower())) {
        const qsizetype i = qsizetype(m_texts->itemOf[text]);
        if (i == last)
            continue;
        last = i;
        if (passesFilters(m_items[i].get(), categoryPk, skipPk))
            kept.push_back(i);
    }
    return kept;
}

QList<std::shared_ptr<ItemModel>> ItemSearchIndex::filter(const std::optional<ItemCategoryModel>& category, const QString& query,
                                                          const QString& skipPk) const
{
    const std::vector<qsizetype> kept = positions(category, query, skipPk);
    QList<std::shared_ptr<ItemModel>> out;
    out.reserve(qsizetype(kept.size()));
    for (const qsizetype i : kept)
        out.append(m_items[i]);
    return out;
}

QList<std::shared_ptr<ItemModel>> filterItems(const QList<std::shared_ptr<ItemModel>>& items,
                                             const std::optional<ItemCategoryModel>& category, const QString& query)
{
    return ItemSearchIndex(items).filter(category, query);
}

// The total counts each entry of the list, null ones included; a category counts only items that
// carry its key.
int getCategoryItemCount(const QList<std::shared_ptr<ItemModel>>& items, const std::optional<QString>& categoryKey)
{
    if (!categoryKey || *categoryKey == kAllCategoriesPk)
        return int(items.size());
    return int(std::count_if(items.begin(), items.end(),
                             [&](const auto& item) { return item && item->inventoryCategoryKey == categoryKey; }));
}

// One pass for all the categories, in place of a getCategoryItemCount call for each. A category
// without items has no entry, so readers need a default of 0.
QHash<QString, int> categoryItemCounts(const QList<std::shared_ptr<ItemModel>>& items)
{
    QHash<QString, int> counts;
    counts.insert(kAllCategoriesPk, int(items.size()));
    for (const auto& item : items)
        if (item && item->inventoryCategoryKey)
            ++counts[*item->inventoryCategoryKey];
    return counts;
}

bool isGoods(const ItemModel& item)
{
    // Compared in place: the grid asks this of every shown item on each keystroke.
    return item.itemTypeKey && QStringView(*item.itemTypeKey).trimmed().compare(QLatin1String("product"), Qt::CaseInsensitive) == 0;
}

ProductLayout computeProductLayout(double width)
{
    // The grid gets three quarters of the width after 12 is taken off. A width of 1212 gives 900,
    // so floor(900 / 220) = 4 columns, and the second value is (900 - 8 - 30) / 4 / 2.5 = 86.2.
    const double grid = (width - 12) * 3 / 4;
    const int columns = std::clamp(int(std::floor(grid / 220)), 1, 8);
    return {columns, std::max(0.0, (grid - 8 - (columns - 1) * 10) / columns / 2.5)};
}

QList<std::shared_ptr<ItemModel>> arrangeItemsForLastColumn(const QList<std::shared_ptr<ItemModel>>& items, int columns)
{
    // With one column there is no separate last column, so the order stays as given.
    if (columns <= 1)
        return items;
    std::vector<qsizetype> all(size_t(items.size()));
    std::iota(all.begin(), all.end(), qsizetype(0));
    return GridCells(items, all, columns).toList();
}

// Splits the shown items so that goods fill the last column and the rest the columns before it,
// each in its given order. `shown` must hold valid positions of `items`, as they are not checked.
GridCells::GridCells(QList<std::shared_ptr<ItemModel>> items, const std::vector<qsizetype>& shown, int columns)
    : m_items(std::move(items)), m_columns(std::max(1, columns))
{
    if (m_columns == 1) {
        m_rest = shown;
        m_plain = true;
        m_size = qsizetype(m_rest.size());
        return;
    }
    for (const qsizetype i : shown) {
        const std::shared_ptr<ItemModel>& item = m_items[i];
        (item && isGoods(*item) ? m_goods : m_rest).push_back(i);
    }
    // Only goods or no goods at all: one kind fills every column, rather than leaving the
    // last column (or all the others) empty.
    if (m_goods.empty() || m_rest.empty()) {
        m_rest = shown;
        m_goods.clear();
        m_plain = true;
        m_size = qsizetype(m_rest.size());
        return;
    }
    // As many rows as the longer of the two columns' parts needs.
    const qsizetype others = m_columns - 1;
    // The second term rounds up: with 4 columns, 3 goods and 7 others, it is (7 + 3 - 1) / 3 = 3,
    // so there are 3 rows and 12 cells, two of them empty.
    const qsizetype rows = std::max(qsizetype(m_goods.size()), (qsizetype(m_rest.size()) + others - 1) / others);
    m_size = rows * m_columns;
}

// Computes a cell on demand. Null stands for an index outside the grid and for a cell its part
// cannot fill, so callers must expect it inside the grid too.
std::shared_ptr<ItemModel> GridCells::at(qsizetype index) const
{
    if (index < 0 || index >= m_size)
        return nullptr;
    if (m_plain)
        return m_items[m_rest[size_t(index)]];
    const qsizetype row = index / m_columns;
    const qsizetype column = index % m_columns;
    const std::vector<qsizetype>& part = column == m_columns - 1 ? m_goods : m_rest;
    // The goods advance by one per row, the others by the columns before the last. With 4 columns,
    // cell 3 is the first of the goods and cell 4 the fourth of the others (1 × 3 + 0 = place 3).
    const qsizetype place = column == m_columns - 1 ? row : row * (m_columns - 1) + column;
    return place < qsizetype(part.size()) ? m_items[part[size_t(place)]] : nullptr;
}

QList<std::shared_ptr<ItemModel>> GridCells::toList() const
{
    QList<std::shared_ptr<ItemModel>> cells;
    cells.reserve(m_size);
    for (qsizetype i = 0; i < m_size; ++i)
        cells.append(at(i));
    return cells;
}

// Takes the first key that is not empty: the table's, then the store's, then the fixed default, so
// the result is usable without a table.
QString tableKeyOf(const TableHiveModel* table, const std::optional<QString>& storeKey)
{
    if (table && table->pk && !table->pk->isEmpty())
        return *table->pk;
    if (storeKey && !storeKey->isEmpty())
        return *storeKey;
    return kDefaultTableKey;
}

bool isSentLine(const CartItemModel& line)
{
    return CartBH::isDoneItemStatus(line.status);
}

CartRef getSelectedCart(const QList<CartRef>& carts, const std::optional<QString>& selectedId)
{
    if (!selectedId || carts.isEmpty())
        return nullptr;
    for (const CartRef& cart : carts)
        if (cart && cart->id == *selectedId)
            return cart;
    return nullptr;
}

// Builds a separate cart for printing. With `unsentOnly` the lines may come out empty, and the
// caller still gets a cart; the payment amounts are the whole cart's in both cases.
std::shared_ptr<TempCartModel> buildTempCartForPrint(const CartState& cart, bool unsentOnly, const QString& notes,
                                                     const QString& tableKey)
{
    auto print = std::make_shared<TempCartModel>();
    QList<CartItemModel> lines;
    for (const CartItemModel& line : cart.items) {
        if (!unsentOnly)
            lines.append(line);
        else if (!isSentLine(line))
            lines.append(line.copyWith({.status = QStringLiteral("status_draft")}));
    }
    print->billNo = cart.billNo.isEmpty() ? tableKey : cart.billNo;
    print->isService = true;
    if (!tableKey.isEmpty())
        print->tableId = tableKey;
    print->items = lines;
    print->cashPaymentAmount = cart.cashPaymentAmount;
    print->bankPaymentAmount = cart.bankPaymentAmount;
    print->loanPaymentAmount = cart.loanPaymentAmount;
    print->qpayAmount = cart.qpayAmount;
    print->m20Discount = cart.discountAmount;
    print->promotionNames = cart.promotionNames;
    print->promotionIds = cart.promotionIds;
    print->customer = cart.customer;
    if (const QString trimmed = notes.trimmed(); !trimmed.isEmpty())
        print->notes = trimmed;
    return print;
}

CheckoutActions checkoutActions(const QString& tableKey, const CartState* cart, bool sending, bool lastSentHere,
                                bool hasLastSentPrintCart)
{
    CheckoutActions actions;
    // While an order is being sent, or without a table, the actions are returned as constructed,
    // before the cart is looked at.
    if (tableKey.isEmpty() || sending)
        return actions;
    const bool hasLines = cart && !cart->items.isEmpty();
    bool hasSent = false;
    bool hasUnsent = false;
    // The conditional picks which flag to set, so a cart with both kinds of line sets both.
    if (cart)
        for (const CartItemModel& line : cart->items)
            (isSentLine(line) ? hasSent : hasUnsent) = true;
    // A bill can also come from the last sent print cart, so an emptied cart may still print and
    // cancel though it can neither pay nor send. A cart with only sent lines allows everything but
    // sending.
    actions.printBill = hasSent || (lastSentHere && hasLastSentPrintCart);
    actions.pay = hasLines;
    actions.send = hasLines && hasUnsent;
    actions.cancel = hasSent || lastSentHere;
    return actions;
}

QString elapsedClockText(const DateTime& start, const DateTime& now)
{
    // A start later than `now` counts as 0 rather than giving negative parts, and fractions of a
    // second are dropped.
    const qint64 seconds = std::max<qint64>(0, (now.microsecondsSinceEpoch() - start.microsecondsSinceEpoch()) / 1000000);
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace zarv::restaurant
