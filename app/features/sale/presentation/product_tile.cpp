#include "features/sale/presentation/product_tile.h"

#include "core/utilities/app_paths.h"
#include "features/sale/domain/item_display_text.h"
#include "features/sale/presentation/elided_label.h"
#include "features/sale/presentation/network_image_view.h"
#include "features/sale/presentation/sale_palette.h"
#include "qir_zarv_models/catalogue/item_model.h"
#include "shared/ui/kit_icons.h"
#include "shared/ui/kit_text.h"
#include "shared/ui/long_press.h"

#include "core/utilities/clock.h"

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

QLabel* tileLabel(const QString& text, const char* name, double size, FontWeight weight, QRgb colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    setTextLook(label, size, weight, colour);
    return label;
}

/// Shows the whole name once the pointer has rested on the tile's name for 400 ms (on the
/// process clock), and hides it when the pointer leaves.
class NameToolTip : public QObject {
public:
    NameToolTip(QWidget* target, QString text) : QObject(target), m_target(target), m_text(std::move(text))
    {
        m_rest = Clock::instance().createTimer(ClockTimer::Mode::SingleShot, this);
        connect(m_rest, &ClockTimer::timeout, this, [this] {
            QToolTip::showText(QCursor::pos(), m_text, m_target);
        });
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_target) {
            switch (event->type()) {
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

} // namespace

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

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);

    auto* picture = new NetworkImageView(m_imagePath.value_or(QString()), NetworkImageView::Fit::contain, 0, this);
    picture->setObjectName(QStringLiteral("tilePicture"));
    picture->setMinimumHeight(40);
    column->addWidget(picture, 1);

    auto* name = new ElidedLabel(m_name, this);
    name->setObjectName(QStringLiteral("tileName"));
    name->setFixedHeight(kNameHeight);
    name->setProperty("fullName", m_name);
    name->setAttribute(Qt::WA_Hover);
    new NameToolTip(name, m_name);
    setTextLook(name, 13, FontWeight::w500, mainBlackTextColor);
    column->addWidget(name);

    if (showsWholesale()) {
        auto* wholesale = new QHBoxLayout();
        wholesale->setSpacing(4);
        QLabel* pill = tileLabel(ItemDisplayText::tileQuantity(*m_wholeSaleQty) + QStringLiteral("ш+"),
                                 "tileWholesalePill", 11, FontWeight::w600, kTilePillText, this);
        pill->setStyleSheet(pill->styleSheet()
                            + QStringLiteral("QLabel{background:%1;border-radius:7px;padding:0px 5px;}")
                                  .arg(QColor(kTilePillBack).name()));
        wholesale->addWidget(pill);
        wholesale->addStretch(1);
        wholesale->addWidget(tileLabel(ItemDisplayText::tilePrice(*m_wholeSalePrice), "tileWholesalePrice", 12,
                                       FontWeight::w500, kTilePillText, this));
        column->addLayout(wholesale);
    }

    auto* bottom = new QHBoxLayout();
    bottom->setSpacing(3);
    auto* stockIcon = new SvgPicture(AppPaths::assetDir() + QStringLiteral("/icons/box.svg"), this);
    stockIcon->setObjectName(QStringLiteral("tileStockIcon"));
    stockIcon->setFixedSize(12, 12);
    bottom->addWidget(stockIcon);
    bottom->addWidget(tileLabel(ItemDisplayText::tileQuantity(m_totalQty) + QStringLiteral("ш"), "tileStock", 11,
                                FontWeight::w400, kTileFaint, this));
    bottom->addStretch(1);
    bottom->addWidget(tileLabel(ItemDisplayText::tilePrice(m_price), "tilePrice", 15, FontWeight::w500,
                                mainBlackTextColor, this));
    column->addLayout(bottom);

    new LongPressWatcher(this, [this] {
        m_longPressed = true;
        if (m_onLongPress)
            m_onLongPress();
    });
}

bool ProductTile::showsWholesale() const
{
    return m_wholeSalePrice && *m_wholeSalePrice != 0 && m_wholeSaleQty && *m_wholeSaleQty > 0;
}

QSize ProductTile::sizeHint() const
{
    return QSize(150, 170);
}

void ProductTile::mouseReleaseEvent(QMouseEvent* event)
{
    const bool wasLongPress = m_longPressed;
    m_longPressed = false;
    if (!wasLongPress && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
    QFrame::mouseReleaseEvent(event);
}

} // namespace zarv
