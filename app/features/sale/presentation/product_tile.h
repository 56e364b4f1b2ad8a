#pragma once

#include <QFrame>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace zarv {

struct ItemModel;
class ElidedLabel;
class NetworkImageView;
class TileNameToolTip;

/// The grid tile of one catalogue item: the picture over the name (one line, cut; the whole
/// name shows once the pointer rests on it for 400 ms), the wholesale line when the item has
/// a wholesale price and quantity, and the stored stock with "ш" beside the price. The whole
/// card is tappable and long-pressable. Its builders give it an automation id.
///
/// A tile can be given another item in place (`setItem`), so that a grid that turns its
/// pages keeps its tiles and only their texts and picture change.
class ProductTile : public QFrame {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    static constexpr int kNameHeight = 16;
    /// How long the pointer rests on the name before the whole name shows.
    static constexpr int kNameToolTipMs = 400;

    /// The tile of `item`; missing texts are empty, a missing price or stock 0.
    ProductTile(const ItemModel& item, Action onTap, Action onLongPress, QWidget* parent = nullptr);

    /// Shows `item` with these actions in place of the present one.
    void setItem(const ItemModel& item, Action onTap, Action onLongPress);

    const QString& name() const { return m_name; }
    double price() const { return m_price; }
    const std::optional<double>& wholeSalePrice() const { return m_wholeSalePrice; }
    const std::optional<double>& wholeSaleQty() const { return m_wholeSaleQty; }
    double totalQty() const { return m_totalQty; }
    const std::optional<QString>& imagePath() const { return m_imagePath; }
    /// The wholesale line is shown.
    bool showsWholesale() const;

    QSize sizeHint() const override;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void showWholesale();

    QString m_name;
    double m_price = 0;
    std::optional<double> m_wholeSalePrice;
    std::optional<double> m_wholeSaleQty;
    double m_totalQty = 0;
    std::optional<QString> m_imagePath;
    Action m_onTap;
    Action m_onLongPress;
    bool m_longPressed = false;

    QVBoxLayout* m_column = nullptr;
    NetworkImageView* m_picture = nullptr;
    ElidedLabel* m_nameLabel = nullptr;
    TileNameToolTip* m_nameToolTip = nullptr;
    QWidget* m_wholesaleRow = nullptr;
    QLabel* m_stockLabel = nullptr;
    QLabel* m_priceLabel = nullptr;
};

} // namespace zarv
