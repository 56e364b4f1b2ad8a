#pragma once

#include "features/cart/cart_feature.h"
#include "foundation/records/catalogue/item_category_model.h"
#include "foundation/records/catalogue/item_model.h"
#include "foundation/records/sale/table_hive_model.h"
#include "foundation/records/sale/temp_cart_model.h"
#include "utilities/substring_index.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace zarv::restaurant {

// The ordering logic of a table: what the menu grid shows, the print cart of a table cart and
// which actions of the checkout panel may run. Free functions shared by the ordering page, the
// checkout panel, the kitchen send and the cancel.

/// The key of the "all" entry of the category column; it stands for no category filter.
inline const QString kAllCategoriesPk = QStringLiteral("0000");
/// The table id of ordering without a table.
inline const QString kDefaultTableKey = QStringLiteral("default");

/// The "all" entry: name "Бүгд", pk "0000".
ItemCategoryModel allCategoriesEntry();

/// The items of `category` (every item for none or the "all" entry) whose lower-cased name,
/// code, barcode or any non-empty extra barcode contains the lower-cased `query`; the query
/// is not trimmed. An empty query keeps the category's items.
QList<std::shared_ptr<ItemModel>> filterItems(const QList<std::shared_ptr<ItemModel>>& items,
                                             const std::optional<ItemCategoryModel>& category, const QString& query);
/// The items of a catalogue with the lower-cased texts they are searched by (name, code,
/// barcode, the non-empty extra barcodes), worked out and indexed once for the list, so that
/// a keystroke looks its text up instead of testing every item. The items are shared, not
/// copied.
class ItemSearchIndex {
public:
    ItemSearchIndex() = default;
    explicit ItemSearchIndex(QList<std::shared_ptr<ItemModel>> items);
    /// The index of `items`, taking over the text index of `previous` when these items are
    /// searched by the very texts its items were, in the same places (a change of price or
    /// stock only), instead of building it again.
    ItemSearchIndex(QList<std::shared_ptr<ItemModel>> items, const ItemSearchIndex& previous);
    const QList<std::shared_ptr<ItemModel>>& items() const { return m_items; }
    /// `filterItems` over the items, leaving out those whose pk is `skipPk` (none when empty).
    QList<std::shared_ptr<ItemModel>> filter(const std::optional<ItemCategoryModel>& category, const QString& query,
                                             const QString& skipPk = {}) const;
    /// The same as places in `items()`, in their order.
    std::vector<qsizetype> positions(const std::optional<ItemCategoryModel>& category, const QString& query,
                                     const QString& skipPk = {}) const;

private:
    /// The lower-cased texts of every item, item after item (null items have none), the place
    /// in the item list of each text's item, and the index over them (views of `texts`).
    struct Texts {
        std::vector<QString> texts;
        std::vector<quint32> itemOf;
        SubstringIndex search;
    };

    QList<std::shared_ptr<ItemModel>> m_items;
    /// Never changed once built: shared by copies of the index and by the next index of a list
    /// searched by the same texts. Null in a default-constructed index.
    std::shared_ptr<const Texts> m_texts;
};

/// The number of items in the category; all items for none or "0000".
int getCategoryItemCount(const QList<std::shared_ptr<ItemModel>>& items, const std::optional<QString>& categoryKey);
/// The category counts of a whole item list, counted in one pass ("0000" holds the total).
QHash<QString, int> categoryItemCounts(const QList<std::shared_ptr<ItemModel>>& items);

/// Whether the item is a good (its item type, trimmed and lower-cased, is "product").
bool isGoods(const ItemModel& item);

/// The grid of the body: the number of tile columns and the height of one tile (also the
/// height of one category row).
struct ProductLayout {
    int columnCount = 1;
    double categoryItemHeight = 0;
};
/// For a body `width` pixels wide: a quarter for the categories, a 12 px divider, the grid
/// in the rest with tiles of at least 220 px (1 to 8 columns), 10 px apart, 2.5 : 1.
ProductLayout computeProductLayout(double width);

/// The grid cells row by row: goods in the last column, the other items in the others, both
/// in their order; an empty cell is null. One column, or a list of one kind only (all goods
/// or no goods), keeps the list as it is, filling every column.
QList<std::shared_ptr<ItemModel>> arrangeItemsForLastColumn(const QList<std::shared_ptr<ItemModel>>& items,
                                                            int columns);

/// The cells of `arrangeItemsForLastColumn` over some of a list's items, each worked out when
/// it is asked for: a grid draws the cells in view, and a large result costs two lists of
/// places, not a list of cells. The items are shared, not copied.
class GridCells {
public:
    GridCells() = default;
    /// The cells of the items at `shown` (places in `items`, in their order) in `columns`
    /// columns.
    GridCells(QList<std::shared_ptr<ItemModel>> items, const std::vector<qsizetype>& shown, int columns);
    qsizetype size() const { return m_size; }
    int columns() const { return m_columns; }
    /// Cell `index`; null for an empty cell and outside 0..size-1.
    std::shared_ptr<ItemModel> at(qsizetype index) const;
    QList<std::shared_ptr<ItemModel>> toList() const;

private:
    QList<std::shared_ptr<ItemModel>> m_items;
    /// Places in m_items: the goods (the last column) and the others; in a plain grid (one
    /// column, or one kind of item only) every item is among the others, in its order.
    std::vector<qsizetype> m_goods;
    std::vector<qsizetype> m_rest;
    bool m_plain = false;
    int m_columns = 1;
    qsizetype m_size = 0;
};

/// The id of a table: its pk, else its store key, else "default".
QString tableKeyOf(const TableHiveModel* table, const std::optional<QString>& storeKey);

/// Whether a line counts as sent to the kitchen ("status_done" or "done").
bool isSentLine(const CartItemModel& line);

/// The first cart with the id; null without id, without carts or when none has it.
CartRef getSelectedCart(const QList<CartRef>& carts, const std::optional<QString>& selectedId);

/// The print cart of a table cart (never stored): with `unsentOnly` its unsent lines as
/// drafts, otherwise all lines; the bill number, or the table key without one; the table key
/// as table id; the payment amounts, discount, promotions, the POS customer; the note trimmed,
/// only when not empty.
std::shared_ptr<TempCartModel> buildTempCartForPrint(const CartState& cart, bool unsentOnly, const QString& notes,
                                                     const QString& tableKey);

/// Which actions of the checkout panel may run now.
struct CheckoutActions {
    bool printBill = false;
    bool pay = false;
    bool send = false;
    bool cancel = false;
};
/// `tableKey` empty: no table; `lastSentHere`: the key is that of the last send from the
/// panel; `hasLastSentPrintCart`: that send's print cart is kept.
CheckoutActions checkoutActions(const QString& tableKey, const CartState* cart, bool sending, bool lastSentHere,
                                bool hasLastSentPrintCart);

/// The time since `start` as HH:MM:SS (hours not wrapped at 24); "00:00:00" for a start in the
/// future.
QString elapsedClockText(const DateTime& start, const DateTime& now);

} // namespace zarv::restaurant
