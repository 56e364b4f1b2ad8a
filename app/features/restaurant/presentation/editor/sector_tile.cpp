/*
 * Shows one hall in the editor's list with its number of tables and a highlight when it is the
 * current one. The state is read from RestaurantService, on construction and again on each of its
 * changed signals. A tap goes to the owner's callback, while a slide to the left or a right click
 * uncovers the rename and delete buttons. Both go through a dialog, and the owner is told
 * afterwards so that it can rebuild its list.
 */
#include "features/restaurant/presentation/editor/sector_tile.h"

#include "features/restaurant/data/restaurant_service.h"
#include "features/restaurant/presentation/editor/sector_add_dialog.h"
#include "foundation/runtime/service_locator.h"
#include "kit/basics/kit_icons.h"
#include "kit/controls/one_line_label.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_service.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zarv::restaurant {

SectorTile::SectorTile(PosSectorModel sector, std::function<void()> onTap, std::function<void()> onDeleted,
                       std::function<void(QString)> onRenamed, QWidget* parent)
    : QFrame(parent)
    , m_sector(std::move(sector))
    , m_onTap(std::move(onTap))
    , m_onDeleted(std::move(onDeleted))
    , m_onRenamed(std::move(onRenamed))
{
    // refresh() uses this name as its style selector, so the name must be set before the first
    // call.
    setObjectName(QStringLiteral("sectorTile_") + m_sector.pk);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(12);
    m_icon = new QLabel(QStringLiteral("▦"), this);
    row->addWidget(m_icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name = new OneLineLabel(m_sector.name, this);
    m_name->setObjectName(QStringLiteral("sectorTileName"));
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("sectorTileCount"));
    m_count->setStyleSheet(QStringLiteral("color: #757575; font-size: 12px;"));
    texts->addWidget(m_name);
    texts->addWidget(m_count);
    row->addLayout(texts, 1);
    m_chevron = new QLabel(QStringLiteral("›"), this);
    row->addWidget(m_chevron);

    // Kept out of the row layout, because it lies over the right half of the tile;
    // setActionsShown() places it.
    m_actions = new QWidget(this);
    auto* actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(0);
    auto* rename = new QPushButton(kitIcon(KitIcon::note, 0xFFFFFFFF), QString(), m_actions);
    rename->setObjectName(QStringLiteral("sectorTileRename"));
    rename->setStyleSheet(QStringLiteral("background: #2196F3; border: none;"));
    auto* remove = new QPushButton(kitIcon(KitIcon::trash, 0xFFFFFFFF), QString(), m_actions);
    remove->setObjectName(QStringLiteral("sectorTileDelete"));
    remove->setStyleSheet(QStringLiteral("background: #F44336; border: none;"));
    for (QPushButton* button : {rename, remove}) {
        // A push button keeps a fixed height by default; expanding both ways lets the two fill the
        // strip in equal parts.
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        actions->addWidget(button);
    }
    connect(rename, &QPushButton::clicked, this, [this] { openRename(); });
    connect(remove, &QPushButton::clicked, this, [this] { QCoro::Task<> deleting = confirmDelete(); });
    m_actions->hide();

    // Without a service there is nothing to watch, and refresh() shows a count of 0 and no
    // highlight.
    if (const auto service = getIt.find<RestaurantService>())
        m_watch = connect(service.get(), &RestaurantService::changed, this, [this] { refresh(); });
    refresh();
}

// Cut here, while the labels that refresh() writes to still exist; QObject would do it only in its
// own destructor.
SectorTile::~SectorTile()
{
    disconnect(m_watch);
}

QString SectorTile::countText() const
{
    return m_count->text();
}

void SectorTile::refresh()
{
    const auto service = getIt.find<RestaurantService>();
    int count = 0;
    bool selected = false;
    if (service) {
        // Counts the service's tables and not those of the editor's model. Tables with sectors A,
        // A and B plus a null entry give 2 for hall A.
        for (const TableHiveModelPtr& table : service->tables())
            if (table && table->sector == m_sector.pk)
                ++count;
        selected = service->isCurrentSector(m_sector);
    }
    m_count->setText(QStringLiteral("Ширээ: ") + QString::number(count));
    // The rule names this one object because QLabel is itself a QFrame: a bare QFrame rule would
    // draw the border around the labels too. The colours start with alpha, so 1A is about 10 % and
    // 99 is 60 % opaque.
    setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid #F5F5F5; border-radius: 8px; }")
                      .arg(objectName(), selected ? QStringLiteral("#1A2196F3") : QStringLiteral("#99F5F5F5")));
    m_name->setStyleSheet(selected ? QStringLiteral("color: #2196F3; font-weight: bold; font-size: 14px;")
                                   : QStringLiteral("color: black; font-weight: 500; font-size: 14px;"));
    m_icon->setStyleSheet(selected ? QStringLiteral("color: #2196F3; font-size: 20px;") : QStringLiteral("color: #1976D2; font-size: 20px;"));
    m_chevron->setStyleSheet(selected ? QStringLiteral("color: #2196F3; font-size: 20px;") : QStringLiteral("color: #BDBDBD; font-size: 20px;"));
}

void SectorTile::setActionsShown(bool shown)
{
    if (shown) {
        // Placed anew at each showing, as the tile may have been resized. The width is taken as a
        // remainder so that odd sizes leave no gap: a tile of 201 gives x = 100 and width 101.
        m_actions->setGeometry(width() / 2, 0, width() - width() / 2, height());
        m_actions->raise();
    }
    m_actions->setVisible(shown);
}

// isVisible() also needs visible parents, so this is false while the tile itself is hidden.
bool SectorTile::actionsShown() const
{
    return m_actions->isVisible();
}

void SectorTile::mousePressEvent(QMouseEvent* event)
{
    m_pressAt = event->position().toPoint();
    if (event->button() == Qt::RightButton)
        setActionsShown(!actionsShown());
    QFrame::mousePressEvent(event);
}

void SectorTile::mouseReleaseEvent(QMouseEvent* event)
{
    QFrame::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // Measured from the press: from x = 150 to 110 is -40 and shows the buttons, +40 hides them.
    // Exactly 30 still counts as a tap.
    const int slide = event->position().toPoint().x() - m_pressAt.x();
    if (std::abs(slide) > 30) {
        setActionsShown(slide < 0);
        return;
    }
    // With the buttons open, a tap only closes them and does not select the hall.
    if (actionsShown()) {
        setActionsShown(false);
        return;
    }
    // Kept last, since the owner may detach this tile and schedule its deletion in the callback.
    if (m_onTap)
        m_onTap();
}

// Passing the hall makes the form rename it. If the tile is gone when the form reports, the
// owner's callback is skipped.
void SectorTile::openRename()
{
    setActionsShown(false);
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return;
    auto handler = std::make_shared<DialogHandler>();
    QPointer<SectorTile> self(this);
    auto* form = new SectorAddDialog(m_sector, [self](QString name) {
        if (self && self->m_onRenamed)
            self->m_onRenamed(name);
    }, handler);
    dialogs->showCustomDialogBox(form, QStringLiteral("Заалын нэр засах"), {.handler = handler});
}

QCoro::Task<> SectorTile::confirmDelete()
{
    setActionsShown(false);
    const auto dialogs = getIt.find<DialogService>();
    const auto service = getIt.find<RestaurantService>();
    if (!dialogs || !service)
        co_return;
    QPointer<SectorTile> self(this);
    // The tile may be replaced while the dialog or the service is awaited, so the hall and the
    // callback are copied into the coroutine first.
    const PosSectorModel hall = m_sector;
    const std::function<void()> deleted = m_onDeleted;
    ConfirmationDialogConfig config;
    config.title = QStringLiteral("Заал устгах");
    config.message = QStringLiteral("\"") + hall.name + QStringLiteral("\" -г устгах уу?");
    config.confirmText = QStringLiteral("Устгах");
    config.cancelText = QStringLiteral("Болих");
    // Left empty because the awaited answer decides; no answer at all counts as a no.
    config.onConfirm = [] {};
    const std::optional<bool> confirmed = co_await dialogs->showConfirmationDialogBox(config);
    if (!confirmed || !*confirmed)
        co_return;
    const bool removed = co_await service->deleteSectorByPk(hall.pk);
    // The owner is told only after the service reports success, as it then reads the list of halls
    // again.
    if (removed && deleted)
        deleted();
}

} // namespace zarv::restaurant
