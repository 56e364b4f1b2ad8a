/*
 * Draws a favourite page as a square grid of slots and lets the cashier fill, empty and sell from
 * them. The page keeps no entries of its own: it reads them from the shared tab state at each
 * build, and the state's changed signal schedules a fresh build from the event loop. Edits go the
 * other way, from a slot's delete button or the picker's choice into the state. Outside edit mode
 * a tap on a filled slot looks the item up in the product box and hands that record to the cart.
 */
#include "features/sale/presentation/favourites/qir_favourite_view.h"

#include "backend/storage/storage_service.h"
#include "features/cart/cart_feature.h"
#include "features/sale/presentation/favourites/qir_favourite_add_item_view.h"
#include "features/sale/presentation/home/qir_sale_tabbar_state.h"
#include "features/sale/presentation/product_tile.h"
#include "features/sale/presentation/qir_library_dynamic_view.h"
#include "features/sale/presentation/sale_palette.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_icons.h"
#include "kit/basics/kit_text.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/overlay/toast_service.h"
#include "kit/theme/theme_data.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zarv {

namespace {

constexpr int kFavouriteGap = 8;
constexpr QRgb kFavouriteFaintBox = 0xFFF3F4F6;
constexpr QRgb kFavouriteDeleteRed = 0xFFE53935;

/// Four small squares in a 2 × 2 grid.
class FavouriteFourSquares : public QWidget {
public:
    explicit FavouriteFourSquares(QWidget* parent) : QWidget(parent) { setFixedSize(64, 64); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(mainGreyTextColor));
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c)
                painter.drawRoundedRect(QRectF(4 + c * 30, 4 + r * 30, 26, 26), 5, 5);
    }
};

} // namespace

// ---- Placeholder -----------------------------------------------------------------------------

QirFavouritePlaceholder::QirFavouritePlaceholder(double height, double width, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("qirFavouritePlaceholder"));
    resize(int(width), int(height));
    auto* column = new QVBoxLayout(this);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(16);
    column->addStretch(1);
    column->addWidget(new FavouriteFourSquares(this), 0, Qt::AlignHCenter);
    auto* text = new QLabel(QString::fromUtf8(kText), this);
    text->setObjectName(QStringLiteral("placeholderText"));
    text->setAlignment(Qt::AlignCenter);
    setTextLook(text, 15, FontWeight::w500, mainGreyTextColor);
    column->addWidget(text, 0, Qt::AlignHCenter);
    QirDynamicButtonSettings settings;
    settings.label = QStringLiteral("Бараагаа ангилан хадгалах");
    settings.borderRadius = 8;
    // The button touches only the shared state; the page leaves the placeholder when a rebuild
    // finds edit mode on.
    settings.onTap = [] { QirSaleTabbarState::instance().setEditfavourite(true); };
    m_button = new QirDynamicButton(settings, this);
    column->addWidget(m_button, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

// ---- Slot ------------------------------------------------------------------------------------

QirFavouriteGridItem::QirFavouriteGridItem(std::shared_ptr<ItemModel> item, qint64 tabIndex, qint64 slotIndex,
                                           bool editMode, Action onLongPress, Action onAddTap, QWidget* parent)
    : QFrame(parent), m_item(std::move(item)), m_tabIndex(tabIndex), m_slotIndex(slotIndex), m_editMode(editMode),
      m_onLongPress(std::move(onLongPress)), m_onAddTap(std::move(onAddTap))
{
    setObjectName(QStringLiteral("favouriteSlot_%1").arg(slotIndex));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (m_item) {
        // The tile shows what a tap charges: the catalogue's record now, the placed copy
        // only when the catalogue no longer has the item.
        const std::shared_ptr<ItemModel> current = currentItem(*m_item);
        const ItemModel& shown = current ? *current : *m_item;
        ProductTile::Action onTap;
        ProductTile::Action onPress;
        // In edit mode both actions stay empty, so a tap on the tile cannot sell the item while
        // the page is being arranged.
        if (!m_editMode) {
            onTap = [this] { tap(); };
            onPress = [this] {
                if (m_onLongPress)
                    m_onLongPress();
            };
        }
        m_tile = new ProductTile(shown, onTap, onPress, this);
        column->addWidget(m_tile);
        if (m_editMode) {
            m_delete = new QToolButton(this);
            m_delete->setObjectName(QStringLiteral("favouriteDelete"));
            m_delete->setIcon(kitIcon(KitIcon::close, kFavouriteDeleteRed));
            m_delete->setIconSize(QSize(16, 16));
            m_delete->setFixedSize(28, 28);
            m_delete->setCursor(Qt::PointingHandCursor);
            m_delete->setStyleSheet(QStringLiteral("QToolButton { background: white; border: 1px solid #E53935;"
                                                   " border-radius: 14px; }"));
            connect(m_delete, &QToolButton::clicked, this, [tab = m_tabIndex, slot = m_slotIndex] {
                QirSaleTabbarState::instance().removeTempFavouriteItem(tab, slot);
            });
            // The button is outside the layout, so it is placed by hand over the tile's corner and
            // raised to stay above the tile.
            m_delete->move(2, 2);
            m_delete->raise();
        }
    } else if (m_editMode) {
        m_addMark = kitIconLabel(KitIcon::add, currentTheme().colorScheme.primary, 32, this);
        m_addMark->setObjectName(QStringLiteral("favouriteAddMark"));
        column->addWidget(m_addMark, 0, Qt::AlignCenter);
        setCursor(Qt::PointingHandCursor);
    }
}

// Null covers more than a deleted item: an entry without a key, a missing storage service and a
// missing product box end the same way, and callers cannot tell them apart.
std::shared_ptr<ItemModel> QirFavouriteGridItem::currentItem(const ItemModel& entry)
{
    if (!entry.pk)
        return nullptr;
    const auto storage = getIt.find<StorageService>();
    const auto box = storage ? storage->productBox() : nullptr;
    if (!box)
        return nullptr;
    std::optional<ItemModel> stored = box->get(BoxKey(*entry.pk));
    return stored ? std::make_shared<ItemModel>(std::move(*stored)) : nullptr;
}

// Looks the item up again at the moment of the sale, so the cart gets the record as stored now and
// not the one the tile was drawn from. A failed lookup warns and returns false; a missing cart
// service also returns false, but without a toast.
bool QirFavouriteGridItem::addToCart(const ItemModel& entry)
{
    const std::shared_ptr<ItemModel> current = currentItem(entry);
    if (!current) {
        if (const auto toasts = getIt.find<ToastService>())
            toasts->showWarningToastMessage(QString::fromUtf8(kMissingItem));
        return false;
    }
    const auto cart = getIt.find<CartBHService>();
    if (!cart)
        return false;
    cart->addItem(current);
    return true;
}

void QirFavouriteGridItem::tap()
{
    if (m_item) {
        if (!m_editMode)
            addToCart(*m_item);
        return;
    }
    if (m_editMode && m_onAddTap)
        m_onAddTap();
}

void QirFavouriteGridItem::mouseReleaseEvent(QMouseEvent* event)
{
    QFrame::mouseReleaseEvent(event);
    // A filled slot gets its taps through the tile's action, so only an empty one acts here. A
    // release counts only inside the slot, so dragging off before letting go cancels the tap.
    if (!m_item && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

void QirFavouriteGridItem::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    if (m_delete)
        m_delete->raise();
}

void QirFavouriteGridItem::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    if (m_item)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 1.5 wide pen reaches 0.75 outside its path; the inset of 1 keeps the outline from being
    // cut at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setBrush(QColor::fromRgba(kFavouriteFaintBox));
    if (m_editMode)
        painter.setPen(QPen(QColor::fromRgba(currentTheme().colorScheme.primary), 1.5));
    else
        painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(box, 10, 10);
}

// ---- Page ------------------------------------------------------------------------------------

QirFavouriteView::QirFavouriteView(qint64 tabIndex, QString tabName, std::function<void()> onLongPress, QWidget* parent)
    : QWidget(parent), m_tabIndex(tabIndex), m_tabName(std::move(tabName)), m_onLongPress(std::move(onLongPress))
{
    setObjectName(QStringLiteral("qirFavouriteView_%1").arg(tabIndex));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    connect(&QirSaleTabbarState::instance(), &QirSaleTabbarState::changed, this, &QirFavouriteView::scheduleRebuild);
    rebuild();
}

int QirFavouriteView::columnsFor(double width)
{
    // The same column steps as the library's product grid.
    return QirLibraryDynamicView::columnsFor(width);
}

double QirFavouriteView::aspectRatioFor(double width)
{
    if (width < 400)
        return 0.8;
    if (width < 600)
        return 0.9;
    if (width < 800)
        return 1.0;
    return 1.1;
}

// Walks the slots upwards and takes the next chosen item for each unused one. With slots 0 and 2
// taken in a grid of 4, the items A, B, C give (1, A) and (3, B), and C finds no place. An entry
// without an index blocks no slot.
QList<QPair<qint64, ItemRef>> QirFavouriteView::pairWithFreeSlots(const QList<FavouriteItemModel>& entries,
                                                                  int slotCount, const QList<ItemRef>& chosen)
{
    QSet<qint64> used;
    for (const FavouriteItemModel& entry : entries)
        if (entry.index)
            used.insert(*entry.index);
    QList<QPair<qint64, ItemRef>> pairs;
    qsizetype next = 0;
    for (qint64 slot = 0; slot < slotCount && next < chosen.size(); ++slot)
        if (!used.contains(slot))
            pairs.append({slot, chosen[next++]});
    return pairs;
}

QList<FavouriteItemModel> QirFavouriteView::entries() const
{
    const FavouriteItemTabModel* page = QirSaleTabbarState::instance().favourite(m_tabIndex);
    return page && page->models ? *page->models : QList<FavouriteItemModel>();
}

// Folds a burst of state changes and resizes into one build. Waiting for the event loop also means
// that a change raised by a slot's own click does not replace the grid in the middle of that
// click.
void QirFavouriteView::scheduleRebuild()
{
    if (m_rebuildScheduled)
        return;
    m_rebuildScheduled = true;
    QTimer::singleShot(0, this, [this] { rebuild(); });
}

void QirFavouriteView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The tiles follow the width; a change of the column count changes the grid.
    scheduleRebuild();
}

// Replaces the whole body instead of updating cells. The old one is hidden now and deleted from
// the event loop, since a direct call may come from one of its children; m_items is cleared
// because its pointers would soon dangle.
void QirFavouriteView::rebuild()
{
    m_rebuildScheduled = false;
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    m_items.clear();
    m_placeholder = nullptr;

    const QirSaleTabbarState& state = QirSaleTabbarState::instance();
    const bool edit = state.editFavourite();
    const FavouriteItemTabModel* page = state.favourite(m_tabIndex);
    const double width = std::max(this->width(), 1);
    m_columns = columnsFor(width);

    // The placeholder needs a record with an existing, empty list. A page that has no record or no
    // list falls through to a grid of empty slots.
    if (!edit && page && page->models && page->models->isEmpty()) {
        m_placeholder = new QirFavouritePlaceholder(height(), width, this);
        m_body = m_placeholder;
        layout()->addWidget(m_body);
        return;
    }

    auto* area = new QScrollArea(this);
    area->setObjectName(QStringLiteral("favouriteGrid"));
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    auto* grid = new QWidget(area);
    auto* cells = new QGridLayout(grid);
    cells->setContentsMargins(kFavouriteGap, kFavouriteGap, kFavouriteGap, kFavouriteGap);
    cells->setSpacing(kFavouriteGap);
    // The gaps are the two outer margins and those between the columns, hence columns + 1. At
    // width 500 with 3 columns: (500 - 8 * 4) / 3 = 156 wide, and 156 / 0.9 rounds to 173 high.
    const int tileWidth = std::max(1, int((width - kFavouriteGap * (m_columns + 1)) / m_columns));
    const int tileHeight = int(std::lround(tileWidth / aspectRatioFor(width)));
    const QList<FavouriteItemModel> placed = entries();
    const qint64 tab = m_tabIndex;
    for (int slot = 0; slot < m_columns * m_columns; ++slot) {
        std::shared_ptr<ItemModel> item;
        for (const FavouriteItemModel& entry : placed) {
            // An entry without an index matches no slot, and if two entries share a slot the first
            // in the list is shown.
            if (entry.index == slot) {
                item = entry.item;
                break;
            }
        }
        auto* cell = new QirFavouriteGridItem(
            item, tab, slot, edit, m_onLongPress, [self = QPointer<QirFavouriteView>(this)] {
                if (self)
                    self->openPicker();
            },
            grid);
        cell->setFixedSize(tileWidth, tileHeight);
        cells->addWidget(cell, slot / m_columns, slot % m_columns);
        m_items.append(cell);
    }
    // The row below the last one takes the spare height, so a short grid stays at the top.
    cells->setRowStretch(m_columns, 1);
    area->setWidget(grid);
    m_body = area;
    layout()->addWidget(m_body);
}

void QirFavouriteView::openPicker()
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return;
    QList<ItemRef> existing;
    for (const FavouriteItemModel& entry : entries())
        if (entry.item)
            existing.append(entry.item);
    // The picker and the dialog share one handler, which lets the picker close the dialog it sits
    // in. The callback holds the page weakly: pages can be replaced while the dialog is open, and
    // the choice is then dropped.
    auto handler = std::make_shared<DialogHandler>();
    auto* picker = new QirFavouriteAddItemView(
        QStringLiteral("product"),
        [self = QPointer<QirFavouriteView>(this)](const QList<ItemRef>& chosen) {
            if (self)
                self->addChosen(chosen);
        },
        handler, existing);
    startDetached(dialogs->showDialogBox(picker, QString::fromUtf8(kPickerTitle), DialogOptions{.handler = handler}),
                  QStringLiteral("favourite picker"));
}

// The pairs are fixed before the first item is filed, so changes to the state inside the loop do
// not shift the later slots. The free slots are those of the grid as last built. Each placed item
// is copied into a new model, so the page does not share the picker's object.
void QirFavouriteView::addChosen(const QList<ItemRef>& chosen)
{
    const QList<QPair<qint64, ItemRef>> pairs = pairWithFreeSlots(entries(), slotCount(), chosen);
    for (const auto& [slot, item] : pairs)
        QirSaleTabbarState::instance().addTempFavouriteItem(
            m_tabName, FavouriteItemModel{std::nullopt, std::make_shared<ItemModel>(*item), slot});
}

} // namespace zarv
