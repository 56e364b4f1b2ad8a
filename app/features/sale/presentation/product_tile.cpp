/*
 * Shows one catalogue item as a card that can be handed another item in place. The constructor
 * builds the widgets and stores the values shown; setItem compares a new item with those values
 * and touches only what differs, except that the wholesale row is thrown away and rebuilt. A long
 * press sets m_longPressed, and the next release consumes it, so that one press does not count as
 * both a long press and a tap.
 */
#include "features/sale/presentation/product_tile.h"

#include "features/sale/domain/item_display_text.h"
#include "features/sale/presentation/elided_label.h"
#include "features/sale/presentation/network_image_view.h"
#include "features/sale/presentation/sale_palette.h"
#include "foundation/records/catalogue/item_model.h"
#include "kit/basics/kit_icons.h"
#include "kit/basics/kit_text.h"
#include "kit/controls/long_press.h"
#include "utilities/app_paths.h"

#include "utilities/clock.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QToolTip>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace zarv {

namespace {

constexpr QRgb kTileFaint = 0xFF757575;
constexpr QRgb kTilePillBack = 0xFFE3F2FD;
constexpr QRgb kTilePillText = 0xFF1565C0;

// Plain text is forced so that markup characters in a text are shown as written; QLabel would
// otherwise guess the format.
QLabel* tileLabel(const QString& text, const char* name, double size, FontWeight weight, QRgb colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    setTextLook(label, size, weight, colour);
    return label;
}

} // namespace

/// Shows the whole name once the pointer has rested on the tile's name for 400 ms (on the
/// process clock), and hides it when the pointer leaves.
class TileNameToolTip : public QObject {
public:
    // Being a child of the target, the object goes when the target does, so m_target stays valid
    // for as long as the filter is installed.
    TileNameToolTip(QWidget* target, QString text) : QObject(target), m_target(target), m_text(std::move(text))
    {
        m_rest = Clock::instance().createTimer(ClockTimer::Mode::SingleShot, this);
        connect(m_rest, &ClockTimer::timeout, this, [this] {
            // The text is read when the timer fires, so a name changed during the wait is the one
            // shown. An empty name shows nothing, since QToolTip hides itself for an empty text.
            QToolTip::showText(QCursor::pos(), m_text, m_target);
        });
        target->installEventFilter(this);
    }

    // Affects the next showing; a tooltip already on screen keeps its old text.
    void setText(const QString& text) { m_text = text; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_target) {
            switch (event->type()) {
            // The wait counts from entering the label, and moves inside it do not restart it. A
            // pointer that crosses in 300 ms has left before the 400 ms are up, and Leave stops
            // the timer.
            case QEvent::Enter: m_rest->start(std::chrono::milliseconds(ProductTile::kNameToolTipMs)); break;
            case QEvent::Leave:
                m_rest->stop();
                QToolTip::hideText();
                break;
            case QEvent::ToolTip: return true; // the platform's own, slower tooltip
            default: break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_target;
    QString m_text;
    ClockTimer* m_rest = nullptr;
};

// The item is only read here and not kept. Price and stock fall back to 0, while the wholesale
// values and the picture path stay optional, so a missing value and a 0 remain different to the
// comparisons in setItem.
ProductTile::ProductTile(const ItemModel& item, Action onTap, Action onLongPress, QWidget* parent)
    : QFrame(parent),
      m_name(item.name.value_or(QString())),
      m_price(item.price.value_or(0)),
      m_wholeSalePrice(item.wholeSalePrice),
      m_wholeSaleQty(item.wholeSaleQty),
      m_totalQty(item.totalQty ? item.totalQty->toReal() : 0),
      m_imagePath(item.imagePath),
      m_onTap(std::move(onTap)),
      m_onLongPress(std::move(onLongPress))
{
    setObjectName(QStringLiteral("productTile"));
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("#productTile{background:#FFFFFF;border:1px solid #E0E0E0;border-radius:8px;}"));

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(8, 8, 8, 8);
    m_column->setSpacing(4);

    m_picture = new NetworkImageView(m_imagePath.value_or(QString()), NetworkImageView::Fit::contain, 0, this);
    m_picture->setObjectName(QStringLiteral("tilePicture"));
    m_picture->setMinimumHeight(40);
    // The picture has the column's only stretch, so it takes the spare height, and gives it up
    // again when the wholesale row appears.
    m_column->addWidget(m_picture, 1);

    m_nameLabel = new ElidedLabel(m_name, this);
    m_nameLabel->setObjectName(QStringLiteral("tileName"));
    m_nameLabel->setFixedHeight(kNameHeight);
    // Mirrors the whole name as a property beside the label's possibly cut text; setItem has to
    // keep the two in step.
    m_nameLabel->setProperty("fullName", m_name);
    m_nameLabel->setAttribute(Qt::WA_Hover);
    m_nameToolTip = new TileNameToolTip(m_nameLabel, m_name);
    setTextLook(m_nameLabel, 13, FontWeight::w500, mainBlackTextColor);
    m_column->addWidget(m_nameLabel);

    // Has to follow the picture and the name, which hold positions 0 and 1, because the row is
    // inserted at position 2.
    showWholesale();

    auto* bottom = new QHBoxLayout();
    bottom->setSpacing(3);
    auto* stockIcon = new SvgPicture(AppPaths::assetDir() + QStringLiteral("/icons/box.svg"), this);
    stockIcon->setObjectName(QStringLiteral("tileStockIcon"));
    stockIcon->setFixedSize(12, 12);
    bottom->addWidget(stockIcon);
    m_stockLabel = tileLabel(ItemDisplayText::tileQuantity(m_totalQty) + QStringLiteral("ш"), "tileStock", 11,
                             FontWeight::w400, kTileFaint, this);
    bottom->addWidget(m_stockLabel);
    bottom->addStretch(1);
    m_priceLabel = tileLabel(ItemDisplayText::tilePrice(m_price), "tilePrice", 15, FontWeight::w500, mainBlackTextColor,
                             this);
    bottom->addWidget(m_priceLabel);
    m_column->addLayout(bottom);

    new LongPressWatcher(this, [this] {
        // Set even when there is no long-press action, so the release that ends the press is not
        // taken for a tap.
        m_longPressed = true;
        // A copy: the action may give this tile another item.
        if (const Action action = m_onLongPress)
            action();
    });
}

void ProductTile::setItem(const ItemModel& item, Action onTap, Action onLongPress)
{
    // Replaced without a comparison, since two std::function values cannot be compared and the old
    // ones may still refer to the former item.
    m_onTap = std::move(onTap);
    m_onLongPress = std::move(onLongPress);
    m_longPressed = false;
    const QString name = item.name.value_or(QString());
    if (name != m_name) {
        m_name = name;
        m_nameLabel->setFullText(m_name);
        m_nameLabel->setProperty("fullName", m_name);
        m_nameToolTip->setText(m_name);
    }
    if (item.imagePath != m_imagePath) {
        m_imagePath = item.imagePath;
        m_picture->setAddress(m_imagePath.value_or(QString()));
    }
    // A missing price counts as 0 here as in the constructor, so going from missing to 0 leaves
    // the label alone.
    const double price = item.price.value_or(0);
    if (price != m_price) {
        m_price = price;
        m_priceLabel->setText(ItemDisplayText::tilePrice(m_price));
    }
    const double totalQty = item.totalQty ? item.totalQty->toReal() : 0;
    if (totalQty != m_totalQty) {
        m_totalQty = totalQty;
        m_stockLabel->setText(ItemDisplayText::tileQuantity(m_totalQty) + QStringLiteral("ш"));
    }
    // Either value can decide whether the row shows at all, so a change in one rebuilds the whole
    // row.
    if (item.wholeSalePrice != m_wholeSalePrice || item.wholeSaleQty != m_wholeSaleQty) {
        m_wholeSalePrice = item.wholeSalePrice;
        m_wholeSaleQty = item.wholeSaleQty;
        showWholesale();
    }
}

void ProductTile::showWholesale()
{
    // The row only exists while it shows: a tile without it has no wholesale labels at all.
    delete m_wholesaleRow;
    // Cleared at once because the method may return without a new row, and the next call would
    // then delete the same pointer twice. On the first call the pointer is null and the delete
    // does nothing.
    m_wholesaleRow = nullptr;
    if (!showsWholesale())
        return;
    m_wholesaleRow = new QWidget(this);
    m_wholesaleRow->setObjectName(QStringLiteral("tileWholesaleRow"));
    auto* wholesale = new QHBoxLayout(m_wholesaleRow);
    wholesale->setContentsMargins(0, 0, 0, 0);
    wholesale->setSpacing(4);
    // Both optionals are dereferenced unchecked, which relies on the showsWholesale test above.
    QLabel* pill = tileLabel(ItemDisplayText::tileQuantity(*m_wholeSaleQty) + QStringLiteral("ш+"), "tileWholesalePill",
                             11, FontWeight::w600, kTilePillText, m_wholesaleRow);
    // Appended, because setStyleSheet replaces the whole sheet and would drop any look set there
    // before. QColor::name gives the colour without alpha, so 0xFFE3F2FD becomes #e3f2fd.
    pill->setStyleSheet(pill->styleSheet()
                        + QStringLiteral("QLabel{background:%1;border-radius:7px;padding:0px 5px;}")
                              .arg(QColor(kTilePillBack).name()));
    wholesale->addWidget(pill);
    wholesale->addStretch(1);
    wholesale->addWidget(tileLabel(ItemDisplayText::tilePrice(*m_wholeSalePrice), "tileWholesalePrice", 12,
                                   FontWeight::w500, kTilePillText, m_wholesaleRow));
    // Under the name, over the stock and price.
    m_column->insertWidget(2, m_wholesaleRow);
}

bool ProductTile::showsWholesale() const
{
    // The order matters: each optional is tested before it is read. A price of 900 from 12 pieces
    // shows the row; a price of 0, or a missing quantity, does not.
    return m_wholeSalePrice && *m_wholeSalePrice != 0 && m_wholeSaleQty && *m_wholeSaleQty > 0;
}

QSize ProductTile::sizeHint() const
{
    return QSize(150, 170);
}

void ProductTile::mouseReleaseEvent(QMouseEvent* event)
{
    // The flag is taken and cleared before anything else, so it swallows one release and no more.
    // Releasing outside the card cancels the tap.
    const bool wasLongPress = m_longPressed;
    m_longPressed = false;
    if (!wasLongPress && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        // A copy: the action may give this tile another item.
        const Action tap = m_onTap;
        // The base class call below still uses this tile, so the action may give it another item
        // but must not delete it on the spot.
        tap();
    }
    QFrame::mouseReleaseEvent(event);
}

} // namespace zarv
