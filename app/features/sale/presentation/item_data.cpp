/*
 * Turns catalogue records into list rows. Each factory copies what it needs into lambdas that
 * build the picture, title and right-hand blocks, so the record need not outlive the call. The row
 * widget runs those lambdas with itself as parent, then sizes the blocks and lays them out. Every
 * title block also carries its text unstyled in a "plainText" property. The cart variant is the
 * live one: its title subscribes to a stock notifier held outside the row and rewrites itself when
 * the figure changes.
 */
#include "features/sale/presentation/item_data.h"

#include "features/cart/cart_feature.h"
#include "features/sale/domain/item_display_text.h"
#include "features/sale/presentation/elided_label.h"
#include "features/sale/presentation/network_image_view.h"
#include "features/sale/presentation/sale_palette.h"
#include "foundation/records/catalogue/discount_promotion_item.h"
#include "foundation/records/catalogue/item_category_model.h"
#include "foundation/records/catalogue/item_model.h"
#include "foundation/records/catalogue/uom_model.h"
#include "kit/basics/kit_icons.h"
#include "kit/basics/kit_text.h"
#include "utilities/app_paths.h"
#include "utilities/automation_helper.h"
#include "utilities/qir_utils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QVBoxLayout>

namespace zarv {

namespace {

constexpr QRgb kFaintText = 0xFF757575;
constexpr QRgb kPillBack = 0xFFE3F2FD;
constexpr QRgb kPillText = 0xFF1565C0;

QLabel* rowLabel(const QString& text, const char* name, double size, FontWeight weight, QRgb colour, QWidget* parent,
                 TextSlant slant = TextSlant::upright)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    // Turns off Qt's automatic detection of rich text, so a catalogue name that happens to contain
    // tags is shown letter for letter.
    label->setTextFormat(Qt::PlainText);
    setTextLook(label, size, weight, colour, slant);
    return label;
}

QWidget* plainBlock(QWidget* parent)
{
    auto* block = new QWidget(parent);
    block->setAttribute(Qt::WA_TranslucentBackground);
    return block;
}

/// The picture column of an item row.
ItemData::ViewBuilder itemPicture(const ItemModel& item, double cornerRadius)
{
    // Only the address is captured, not the item. A missing path becomes an empty address, for
    // which NetworkImageView shows its placeholder without asking the loader.
    const QString address = item.imagePath.value_or(QString());
    return [address, cornerRadius](QWidget* parent) -> QWidget* {
        return new NetworkImageView(address, NetworkImageView::Fit::cover, cornerRadius, parent);
    };
}

/// The price at the right, with a forward arrow when asked.
ItemData::ViewBuilder priceBlock(std::optional<double> price, bool arrow)
{
    return [price, arrow](QWidget* parent) -> QWidget* {
        QWidget* block = plainBlock(parent);
        auto* row = new QHBoxLayout(block);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        // The leading stretch takes the spare width and pushes the amount, and the arrow after it,
        // to the right edge.
        row->addStretch(1);
        // A missing price is formatted as zero, so the column is not left blank.
        QLabel* amount = rowLabel(QirUtils::currency(price.value_or(0)), "itemPrice", 14, FontWeight::w500,
                                  mainBlackTextColor, block);
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(amount);
        if (arrow) {
            QLabel* icon = kitIconLabel(KitIcon::chevronRight, mainGreyTextColor, 18, block);
            icon->setObjectName(QStringLiteral("itemArrow"));
            row->addWidget(icon);
        }
        return block;
    };
}

/// The right-hand block of an arrow and a text.
ItemData::ViewBuilder valueBlock(const QString& value)
{
    return [value](QWidget* parent) -> QWidget* {
        QWidget* block = plainBlock(parent);
        auto* row = new QHBoxLayout(block);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        row->addStretch(1);
        row->addWidget(rowLabel(value, "itemValue", 14, FontWeight::w500, mainBlackTextColor, block));
        QLabel* icon = kitIconLabel(KitIcon::chevronRight, mainGreyTextColor, 18, block);
        icon->setObjectName(QStringLiteral("itemArrow"));
        row->addWidget(icon);
        return block;
    };
}

// ItemData::buildTrailing calls its builder without testing it, and calling an empty std::function
// throws std::bad_function_call. A row with nothing at the right therefore still needs a builder
// that returns a bare widget.
ItemData::ViewBuilder emptyBlock()
{
    return [](QWidget* parent) -> QWidget* { return plainBlock(parent); };
}

/// The title of a name with an optional grey "(description)".
ItemData::ViewBuilder nameWithNote(const QString& name, const std::optional<QString>& description)
{
    return [name, description](QWidget* parent) -> QWidget* {
        QWidget* block = plainBlock(parent);
        auto* row = new QHBoxLayout(block);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* title = new ElidedLabel(name, block);
        title->setObjectName(QStringLiteral("itemName"));
        setTextLook(title, 14, FontWeight::w500, mainBlackTextColor);
        row->addWidget(title);
        QString plain = name;
        if (description) {
            // The space belongs to the note because the row's spacing is 0. Name "Drinks" with
            // description "cold" shows, and stores as plain text, "Drinks (cold)".
            const QString note = QStringLiteral(" (") + *description + QLatin1Char(')');
            row->addWidget(rowLabel(note, "itemNote", 12, FontWeight::w400, mainGreyTextColor, block));
            plain += note;
        }
        row->addStretch(1);
        block->setProperty("plainText", plain);
        return block;
    };
}

/// The name, stock and description line of the list rows made by fromItemForCart; it
/// follows the item's stock figure in the open carts.
class CartStockTitle : public QLabel {
public:
    // The whole item is copied because stockSuffix needs it again at each new figure, long after
    // the caller's record may have gone.
    CartStockTitle(const ItemModel& item, Notifier<QString>& figure, QWidget* parent)
        : QLabel(parent),
          m_name(item.name.value_or(QString())),
          m_description(ItemDisplayText::descriptionSuffix(item)),
          m_isProduct(item.itemTypeKey == QLatin1String("product")),
          m_item(item)
    {
        setObjectName(QStringLiteral("itemTitleText"));
        setWordWrap(true);
        setTextFormat(Qt::RichText);
        setTextLook(this, 14, FontWeight::w500, mainBlackTextColor);
        // Drawn from the current state before subscribing, so the label has its text even if the
        // figure never changes.
        showFigure(figure.state());
        // The lambda captures this label, so the subscription is kept as a member and shares its
        // lifetime.
        m_following = figure.listen([this](const QString& text) { showFigure(text); });
    }

private:
    void showFigure(const QString& figure)
    {
        // Items whose type key is not "product" get no stock suffix, so a new figure leaves their
        // text as it was.
        const QString suffix = m_isProduct ? ItemDisplayText::stockSuffix(m_item, figure) : QString();
        // The label reads its text as HTML, so each piece taken from the item is escaped before it
        // is joined; otherwise an ampersand or angle bracket in a name would be read as markup.
        QString html = m_name.toHtmlEscaped();
        // The two-argument form of arg fills both places in one pass, so a "%2" inside the item's
        // own text stays as it is; chained calls would replace it.
        if (!suffix.isEmpty())
            html += QStringLiteral("<span style=\"color:%1; font-size:12px;\">%2</span>")
                        .arg(QColor(mainGreyTextColor).name(), suffix.toHtmlEscaped());
        if (!m_description.isEmpty())
            html += QStringLiteral("<i style=\"color:%1; font-size:12px;\">%2</i>")
                        .arg(QColor(kFaintText).name(), m_description.toHtmlEscaped());
        setText(html);
        // Uses the unescaped pieces, so readers of the property get the words as displayed,
        // without entities or tags.
        setProperty("plainText", m_name + suffix + m_description);
        setProperty("stockSuffix", suffix);
    }

    QString m_name;
    QString m_description;
    bool m_isProduct;
    ItemModel m_item;
    Subscription m_following;
};

} // namespace

ItemData ItemData::fromItem(const ItemModel& item, Action onTap)
{
    ItemData data;
    data.m_leading = itemPicture(item, 0);
    const QString name = item.name.value_or(QString());
    // Worked out once from the stored quantity, so rows made here do not follow later stock
    // changes; fromItemForCart is the factory for that.
    const QString stock = ItemDisplayText::stockSuffix(item, ItemDisplayText::storedStockFigure(item.totalQty));
    const QString description = ItemDisplayText::descriptionSuffix(item);
    const double wholesaleQty = item.wholeSaleQty.value_or(0);
    const double wholesalePrice = item.wholeSalePrice.value_or(0);
    data.m_title = [name, stock, description, wholesaleQty, wholesalePrice](QWidget* parent) -> QWidget* {
        QWidget* block = plainBlock(parent);
        auto* column = new QVBoxLayout(block);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        auto* line = new QHBoxLayout();
        line->setSpacing(0);
        auto* title = new ElidedLabel(name, block);
        title->setObjectName(QStringLiteral("itemName"));
        setTextLook(title, 14, FontWeight::w500, mainBlackTextColor);
        line->addWidget(title);
        if (!stock.isEmpty())
            line->addWidget(rowLabel(stock, "itemStockSuffix", 12, FontWeight::w400, mainGreyTextColor, block));
        if (!description.isEmpty()) {
            auto* note = new ElidedLabel(description, block);
            note->setObjectName(QStringLiteral("itemDescription"));
            setTextLook(note, 12, FontWeight::w400, kFaintText, TextSlant::italic);
            line->addWidget(note, 1);
        }
        // With a description, the note's stretch of 1 takes the spare width and this spacer gets
        // 0. Without one, the spacer takes it and keeps the name and stock together at the left.
        line->addStretch(description.isEmpty() ? 1 : 0);
        column->addLayout(line);
        // A missing, zero or negative quantity drops the whole second line, price included. A
        // quantity of 12 without a price shows the pill alone.
        if (wholesaleQty > 0) {
            auto* wholesale = new QHBoxLayout();
            wholesale->setSpacing(6);
            QLabel* pill = rowLabel(ItemDisplayText::wholesalePill(wholesaleQty), "itemWholesalePill", 11,
                                    FontWeight::w600, kPillText, block);
            // setStyleSheet replaces the whole sheet, so the pill's rule is appended to whatever
            // sheet the label already has.
            pill->setStyleSheet(pill->styleSheet()
                                + QStringLiteral("QLabel{background:%1;border-radius:8px;padding:1px 6px;}")
                                      .arg(QColor(kPillBack).name()));
            wholesale->addWidget(pill);
            if (wholesalePrice > 0)
                wholesale->addWidget(rowLabel(QirUtils::currency(wholesalePrice), "itemWholesalePrice", 12,
                                              FontWeight::w500, kPillText, block));
            wholesale->addStretch(1);
            column->addLayout(wholesale);
        }
        block->setProperty("plainText", name + stock + description);
        return block;
    };
    data.m_trailing = priceBlock(item.price, true);
    data.m_onTap = std::move(onTap);
    return data;
}

ItemData ItemData::fromItemForCart(const ItemModel& item, Action onTap, CartBH& cart)
{
    ItemData data;
    data.m_leading = itemPicture(item, 8);
    // The title builder keeps this address, so the notifier must stay where it is for as long as
    // rows are built from this data or are on show. The item, by contrast, is copied into the
    // builder.
    Notifier<QString>* figure = &cart.itemStock(item);
    data.m_title = [item, figure](QWidget* parent) -> QWidget* { return new CartStockTitle(item, *figure, parent); };
    data.m_trailing = priceBlock(item.price, false);
    data.m_onTap = std::move(onTap);
    return data;
}

// m_leading is left unset, so buildLeading returns null and the row lays out no picture column;
// the title then starts at the left margin.
ItemData ItemData::fromNamed(const std::optional<QString>& name, const std::optional<QString>& description,
                             Action onTap)
{
    ItemData data;
    data.m_title = nameWithNote(name.value_or(QString()), description);
    data.m_trailing = emptyBlock();
    data.m_onTap = std::move(onTap);
    return data;
}

ItemData ItemData::fromCategory(const ItemCategoryModel& category, Action onTap)
{
    return fromNamed(category.name, category.description, std::move(onTap));
}

ItemData ItemData::fromUnit(const UomModel& unit, Action onTap)
{
    return fromNamed(unit.name, unit.description, std::move(onTap));
}

ItemData ItemData::fromDiscount(const DiscountPromotionItem& promotion, Action onTap)
{
    ItemData data;
    const QString rewardKey = promotion.rewardType ? promotion.rewardType->key.value_or(QString()) : QString();
    // The fallback icon: it stays for a promotion without a reward type or key, and for a key that
    // matches neither case below.
    QString icon = QStringLiteral("/icons/file.png");
    if (rewardKey == QLatin1String("discount"))
        icon = QStringLiteral("/icons/coupon.png");
    else if (rewardKey == QLatin1String("free_product"))
        icon = QStringLiteral("/icons/box.png");
    data.m_leading = [icon](QWidget* parent) -> QWidget* {
        auto* label = new QLabel(parent);
        label->setObjectName(QStringLiteral("discountIcon"));
        // The property always starts with "assets", as in "assets/icons/box.png", wherever the
        // real asset folder is, so its value does not depend on the installation.
        label->setProperty("iconPath", QStringLiteral("assets") + icon);
        label->setAlignment(Qt::AlignCenter);
        const QPixmap picture(AppPaths::assetDir() + icon);
        // A file that cannot be read gives a null pixmap, and the label stays empty but keeps its
        // column. Scaling keeps the proportions: a 64 by 32 picture is drawn 32 by 16.
        if (!picture.isNull())
            label->setPixmap(picture.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        return label;
    };
    const QString name = promotion.name.value_or(QString());
    // Dates appear only when both ends are present; a promotion with just a start or just an end
    // shows its name alone.
    std::optional<QString> dates;
    if (promotion.startDate && promotion.endDate)
        dates = QStringLiteral("(") + *promotion.startDate + QStringLiteral(" - ") + *promotion.endDate
            + QLatin1Char(')');
    data.m_title = [name, dates](QWidget* parent) -> QWidget* {
        QWidget* block = plainBlock(parent);
        auto* row = new QHBoxLayout(block);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto* title = new ElidedLabel(name, block);
        title->setObjectName(QStringLiteral("itemName"));
        setTextLook(title, 14, FontWeight::w500, mainBlackTextColor);
        // The stretch gives the name the width that the dates leave over, so the dates keep their
        // natural size.
        row->addWidget(title, 1);
        if (dates)
            row->addWidget(rowLabel(*dates, "discountDates", 12, FontWeight::w400, mainGreyTextColor, block));
        block->setProperty("plainText", dates ? name + QLatin1Char(' ') + *dates : name);
        return block;
    };
    // A missing reward or value gives an empty text, and the arrow is still shown beside it.
    const QString value =
        promotion.rewardType ? promotion.rewardType->value.value_or(QString()) : QString();
    data.m_trailing = valueBlock(value);
    data.m_onTap = std::move(onTap);
    return data;
}

QirLibraryItemData::QirLibraryItemData(ItemData data, QWidget* parent) : QWidget(parent), m_data(std::move(data))
{
    AutomationHelper::withAutomationId(
        this, AutomationHelper::generateAutomationId(QStringLiteral("library_list_item"), QStringLiteral("button"),
                                                     QStringLiteral("qir_library_item_data")));
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_Hover);
    // Passes the row its own action in order to set the cursor. The parameter is taken by value,
    // so the action is copied before the field is written, and handing it back to itself loses
    // nothing.
    setOnTap(m_data.onTap());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 12, 4);
    row->setSpacing(12);
    if (QWidget* leading = m_data.buildLeading(this)) {
        // 60 less the 4 pixel margins above and below leaves a square of 52, which fills the row's
        // inner height.
        leading->setFixedSize(kHeight - 8, kHeight - 8);
        row->addWidget(leading);
    }
    QWidget* title = m_data.buildTitle(this);
    // A name set by the builder is kept, such as "itemTitleText" of the cart title; only unnamed
    // blocks become "itemTitle".
    title->setObjectName(title->objectName().isEmpty() ? QStringLiteral("itemTitle") : title->objectName());
    // Ignored makes the layout disregard the size hints, so long texts cannot shift the columns
    // and the factors 4 and 2 alone share the width. In a row 600 wide with a picture, margins of
    // 20, the picture's 52 and two gaps of 12 leave 504: 336 for the title and 168 for the
    // right-hand block.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(title, 4);
    QWidget* trailing = m_data.buildTrailing(this);
    trailing->setObjectName(QStringLiteral("itemTrailing"));
    trailing->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(trailing, 2);
}

void QirLibraryItemData::setOnTap(ItemData::Action onTap)
{
    m_data.setOnTap(std::move(onTap));
    // An empty std::function tests false, so an inert row gets back the inherited cursor instead
    // of the hand.
    if (m_data.onTap())
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void QirLibraryItemData::mouseReleaseEvent(QMouseEvent* event)
{
    // Acts on release and only inside the row, so dragging off before letting go cancels the tap.
    // The action must leave this row alive and its stored action in place until it returns: the
    // function being run belongs to m_data, and the base handler is called on the row afterwards.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_data.onTap())
        m_data.onTap()();
    QWidget::mouseReleaseEvent(event);
}

} // namespace zarv
