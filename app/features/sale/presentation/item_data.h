#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

namespace zarv {

class CartBH;
struct DiscountPromotionItem;
struct ItemCategoryModel;
struct ItemModel;
struct UomModel;

/// What one row of the library's lists shows: a title block, a right-hand block, an
/// optional square picture at the left and an optional tap action. Made only by its
/// factories; the blocks are built when a row is, and only the action may change after.
class ItemData {
public:
    using Action = std::function<void()>;
    using ViewBuilder = std::function<QWidget*(QWidget* parent)>;

    /// A catalogue item: picture, name with its stock and description, the wholesale pill
    /// (and price) when it has a wholesale quantity, the price and a forward arrow.
    static ItemData fromItem(const ItemModel& item, Action onTap = {});
    /// A catalogue item as the product grid lists it: the stock figure follows the open
    /// carts of `cart`; no wholesale line, no arrow; the title may wrap.
    static ItemData fromItemForCart(const ItemModel& item, Action onTap, CartBH& cart);
    /// A category: its name and "(<description>)"; no picture. No action: an inert row.
    static ItemData fromCategory(const ItemCategoryModel& category, Action onTap = {});
    /// A unit of measure, as a category.
    static ItemData fromUnit(const UomModel& unit, Action onTap = {});
    /// A promotion: the icon of its reward kind, its name and dates, the reward's value and
    /// a forward arrow.
    static ItemData fromDiscount(const DiscountPromotionItem& promotion, Action onTap);

    QWidget* buildTitle(QWidget* parent) const { return m_title(parent); }
    QWidget* buildTrailing(QWidget* parent) const { return m_trailing(parent); }
    /// Null when the row has no picture column.
    QWidget* buildLeading(QWidget* parent) const { return m_leading ? m_leading(parent) : nullptr; }
    bool hasLeading() const { return static_cast<bool>(m_leading); }
    const Action& onTap() const { return m_onTap; }
    void setOnTap(Action onTap) { m_onTap = std::move(onTap); }

private:
    ItemData() = default;
    /// A row of a name and an optional grey "(description)", no picture, nothing at the right.
    static ItemData fromNamed(const std::optional<QString>& name, const std::optional<QString>& description,
                              Action onTap);

    ViewBuilder m_title;
    ViewBuilder m_leading;
    ViewBuilder m_trailing;
    Action m_onTap;
};

/// The list row of one ItemData: 60 high, the picture column at the left when there is
/// one, then the title (four parts of the width) and the right-hand block (two parts)
/// pushed to the two ends. A tap runs the action when there is one; a long press does
/// nothing.
class QirLibraryItemData : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 60;

    explicit QirLibraryItemData(ItemData data, QWidget* parent = nullptr);

    const ItemData& data() const { return m_data; }
    /// Puts `onTap` in place of the row's action (none leaves the row inert), keeping its
    /// blocks.
    void setOnTap(ItemData::Action onTap);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ItemData m_data;
};

} // namespace zarv
