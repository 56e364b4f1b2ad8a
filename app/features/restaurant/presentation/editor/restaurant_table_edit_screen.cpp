/*
 * Lets the user arrange a hall's tables: the canvas, the toolbar and the dialogs change one shared
 * TableEditModel, and refresh() then copies its state back to the widgets. The halls come from
 * RestaurantService; m_sectors is a copy, read again after a hall is added, renamed or deleted.
 * Choosing a hall sets it at the service first and then gives its tables to the model. Edits stay
 * in the model until onSave() hands it to the service, while showSaving() switches the button, the
 * veil and the title bar action. Callbacks given to tiles and dialogs hold a QPointer, as they can
 * run after the screen is gone.
 */
#include "features/restaurant/presentation/editor/restaurant_table_edit_screen.h"

#include "backend/domain/domain_toasts.h"
#include "features/restaurant/data/restaurant_service.h"
#include "features/restaurant/domain/restaurant_ui_notifier.h"
#include "features/restaurant/presentation/editor/floor_canvas.h"
#include "features/restaurant/presentation/editor/sector_add_dialog.h"
#include "features/restaurant/presentation/editor/sector_tile.h"
#include "features/restaurant/presentation/editor/table_add_dialog.h"
#include "features/restaurant/presentation/editor/table_toolbar.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "kit/basics/kit_icons.h"
#include "kit/controls/busy_spinner.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_service.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zarv::restaurant {

namespace {

// Looked up at each use, not kept; the result can be null, and the callers test it.
std::shared_ptr<RestaurantService> restaurantService()
{
    return getIt.find<RestaurantService>();
}

} // namespace

// Builds the widgets from the top down and loads no data yet. The closing showSaving() and
// refresh() touch the save button, veil, toolbar, canvas and count label, so they have to stay
// behind the creation of these.
RestaurantTableEditScreen::RestaurantTableEditScreen(ProviderScope& scope, std::shared_ptr<DialogHandler> dialogHandler, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_handler(std::move(dialogHandler))
{
    setObjectName(QStringLiteral("restaurantTableEditScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* top = new QWidget(this);
    top->setFixedHeight(84);
    top->setStyleSheet(QStringLiteral("background: white;"));
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(20, 8, 20, 8);
    auto* titles = new QVBoxLayout;
    auto* title = new QLabel(QStringLiteral("Заал, ширээ"), top);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPixelSize(20);
    title->setFont(bold);
    titles->addWidget(title);
    m_selectedCount = new QLabel(top);
    m_selectedCount->setObjectName(QStringLiteral("tableEditSelectedCount"));
    titles->addWidget(m_selectedCount);
    topRow->addLayout(titles, 1);
    // Starts with empty settings; its label and tap handler come from showSaving(false) at the end
    // of the constructor.
    m_save = new QirDynamicButton(QirDynamicButtonSettings{}, top);
    m_save->setObjectName(QStringLiteral("tableEditSave"));
    topRow->addWidget(m_save);
    column->addWidget(top);

    m_editorArea = new QWidget(this);
    m_editorArea->setObjectName(QStringLiteral("tableEditArea"));
    m_editorArea->setAutoFillBackground(true);
    QPalette areaPalette = m_editorArea->palette();
    areaPalette.setColor(QPalette::Window, QColor::fromRgba(0xFFE8E8EA));
    m_editorArea->setPalette(areaPalette);
    auto* areaRow = new QHBoxLayout(m_editorArea);
    areaRow->setContentsMargins(0, 0, 0, 0);
    areaRow->setSpacing(0);
    auto* canvasBox = new QWidget(m_editorArea);
    // With the toolbar at x = 10 the left margin is kWidth + 20: 10 before the toolbar, its own
    // width, and 10 between it and the canvas.
    auto* canvasMargin = new QVBoxLayout(canvasBox);
    // The toolbar's first place is the strip left of the canvas: it covers no table until
    // the user drags it there.
    canvasMargin->setContentsMargins(m_toolbarPosition.x() + TableToolbar::kWidth + 10, 20, 20, 20);
    m_canvas = new FloorCanvas(m_model, canvasBox);
    // The canvas edits the model by itself, so this is how the count and the toolbar learn of a
    // tap, drag or resize.
    m_canvas->onChanged = [this] { refresh(); };
    canvasMargin->addWidget(m_canvas);
    // Stretch 5 here against 1 for the hall panel: of 1200 pixels the canvas side gets about 1000,
    // as far as the minimum sizes allow.
    areaRow->addWidget(canvasBox, 5);

    auto* panel = new QWidget(m_editorArea);
    panel->setObjectName(QStringLiteral("tableEditHallPanel"));
    panel->setAutoFillBackground(true);
    QPalette panelPalette = panel->palette();
    panelPalette.setColor(QPalette::Window, Qt::white);
    panel->setPalette(panelPalette);
    auto* panelColumn = new QVBoxLayout(panel);
    // The page's inset from the window's right and bottom edges, as the header and the canvas keep.
    panelColumn->setContentsMargins(10, 12, 20, 20);
    auto* header = new QHBoxLayout;
    auto* halls = new QLabel(QStringLiteral("Заал"), panel);
    halls->setStyleSheet(QStringLiteral("color: #2196F3; font-weight: bold; font-size: 16px;"));
    header->addWidget(halls, 1);
    auto* plus = new QToolButton(panel);
    plus->setObjectName(QStringLiteral("tableEditAddHall"));
    plus->setIcon(kitIcon(KitIcon::add, 0xFF2196F3));
    plus->setAutoRaise(true);
    connect(plus, &QToolButton::clicked, this, [this] { openAddHall(); });
    header->addWidget(plus);
    panelColumn->addLayout(header);
    auto* scroll = new QScrollArea(panel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The tiles take the panel's width (a long name gives way), never a sideways scroll.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent because setWidget() below hands it to the scroll area, which then owns
    // it.
    m_hallList = new QWidget;
    m_hallColumn = new QVBoxLayout(m_hallList);
    m_hallColumn->setContentsMargins(0, 0, 0, 0);
    m_hallColumn->setSpacing(8);
    // Takes up the spare height so that the tiles stay at the top. It must remain the last item:
    // rebuildHallPanel() inserts the tiles in front of it.
    m_hallColumn->addStretch(1);
    scroll->setWidget(m_hallList);
    panelColumn->addWidget(scroll, 1);
    QirDynamicButtonSettings add;
    add.label = QStringLiteral("Ширээ нэмэх");
    add.fullWidth = true;
    add.onTap = [this] { openAddTables(); };
    auto* addTables = new QirDynamicButton(add, panel);
    addTables->setObjectName(QStringLiteral("tableEditAddTables"));
    panelColumn->addWidget(addTables);
    areaRow->addWidget(panel, 1);
    column->addWidget(m_editorArea, 1);

    // The callbacks reach m_toolbar through this when they run, which is why they can be written
    // before the toolbar exists. Those that change the model end in refresh(), so that the toolbar
    // shows the values the model kept and not merely what was typed.
    TableToolbar::Callbacks callbacks;
    callbacks.onMove = [this](QPoint to) {
        m_toolbarPosition = to;
        m_toolbar->move(to);
    };
    callbacks.onShapeChanged = [this](bool rectangle) {
        m_model.setShape(rectangle);
        refresh();
    };
    callbacks.onRotationChanged = [this](double degrees) {
        m_model.setRotation(degrees);
        refresh();
    };
    callbacks.onWidthText = [this](const QString& text) {
        m_model.applyWidthText(text);
        refresh();
    };
    callbacks.onHeightText = [this](const QString& text) {
        m_model.applyHeightText(text);
        refresh();
    };
    callbacks.onEdit = [this] { openEditTables(); };
    callbacks.onDelete = [this] { confirmDeleteTables(); };
    // A child of the editor area but in none of its layouts, so it can float: size, position and
    // stacking order are set by hand, and raise() puts it above the canvas.
    m_toolbar = new TableToolbar(std::move(callbacks), m_editorArea);
    m_toolbar->adjustSize();
    m_toolbar->move(m_toolbarPosition);
    m_toolbar->raise();

    // Also outside the layouts, as it has to cover the whole page. The selector in its style keeps
    // the white (153 of 255, or 60 % opaque) off the spinner inside.
    m_veil = new QWidget(this);
    m_veil->setObjectName(QStringLiteral("tableEditVeil"));
    m_veil->setStyleSheet(QStringLiteral("QWidget#tableEditVeil { background: rgba(255, 255, 255, 153); }"));
    auto* veilColumn = new QVBoxLayout(m_veil);
    veilColumn->addWidget(new BusySpinner(SpinnerKind::circular, 0xFF0080FF, 40, m_veil), 0, Qt::AlignCenter);
    m_veil->hide();

    showSaving(false);
    refresh();
    // Runs from the event loop, after the constructor has returned; with this as context the call
    // is dropped if the screen is destroyed first.
    QTimer::singleShot(0, this, [this] { initValue(); });
}

RestaurantTableEditScreen::~RestaurantTableEditScreen() = default;

// No layout manages the veil, so it is fitted to the page here, even while hidden.
void RestaurantTableEditScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_veil->setGeometry(rect());
}

// First fill of the page. With halls, the first one is selected; without, the model takes the
// notifier's tables and the user is told to add a hall, in a toast put off to the next turn of the
// event loop.
void RestaurantTableEditScreen::initValue()
{
    auto& floor = m_scope.read(restaurantUiNotifierProvider);
    QCoro::Task<> loading = floor.loadSectorsAndTables();
    m_sectors = floor.sectors();
    rebuildHallPanel();
    if (!m_sectors.isEmpty()) {
        selectSector(m_sectors.first());
    } else {
        m_model.setTables(floor.tables());
        refresh();
        QTimer::singleShot(0, this, [] { DomainToasts::error(QStringLiteral("Эхлээд заал нэмнэ үү!")); });
    }
    configureDialogHandler();
}

// The hall is set before currentTables() is read, since the model must receive the tables of the
// new hall and not of the previous one. Without a service both the selection and the model stay as
// they are.
void RestaurantTableEditScreen::selectSector(const PosSectorModel& hall)
{
    const auto service = restaurantService();
    if (!service)
        return;
    service->setSector(hall);
    m_model.setTables(service->currentTables());
    refresh();
}

// Looks at direct children only, so a tile that rebuildHallPanel() has detached no longer counts,
// even though its deletion is still pending.
QList<SectorTile*> RestaurantTableEditScreen::sectorTiles() const
{
    return m_hallList->findChildren<SectorTile*>(QString(), Qt::FindDirectChildrenOnly);
}

// Replaces the tiles with new ones made from m_sectors. It is often called from a callback of one
// of those tiles, whose mouse handler and stored function are still running; hence deleteLater()
// and not delete. Clearing the parent takes the old tile out of sectorTiles() at once.
void RestaurantTableEditScreen::rebuildHallPanel()
{
    for (SectorTile* tile : sectorTiles()) {
        m_hallColumn->removeWidget(tile);
        tile->deleteLater();
        tile->hide();
        tile->setParent(nullptr);
    }
    QPointer<RestaurantTableEditScreen> self(this);
    int index = 0;
    for (const PosSectorModel& hall : m_sectors) {
        auto* tile = new SectorTile(
            hall,
            [self, hall] {
                // Selection comes first: the new tiles ask the service for the current hall while
                // they are constructed, and so come up with the right highlight.
                if (self) {
                    self->selectSector(hall);
                    self->rebuildHallPanel();
                }
            },
            [self] {
                if (!self)
                    return;
                const auto service = restaurantService();
                self->m_sectors = service ? service->sectors() : QList<PosSectorModel>();
                self->rebuildHallPanel();
                // The deleted hall may have been the one on the canvas, so the first remaining
                // hall is shown; when none is left, the model is emptied.
                if (!self->m_sectors.isEmpty())
                    self->selectSector(self->m_sectors.first());
                else {
                    self->m_model.setTables({});
                    self->refresh();
                }
            },
            [self](QString) {
                if (!self)
                    return;
                // A rename changes no tables, so only the list and the tiles are renewed and edits
                // in the model are left alone.
                const auto service = restaurantService();
                self->m_sectors = service ? service->sectors() : QList<PosSectorModel>();
                self->rebuildHallPanel();
            },
            m_hallList);
        // Counting from 0 keeps the order of m_sectors: three halls take places 0, 1 and 2, and
        // the stretch moves to 3.
        m_hallColumn->insertWidget(index++, tile);
    }
}

void RestaurantTableEditScreen::openAddHall()
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return;
    // The form and the dialog share this handler: the form puts its save action into it, and the
    // dialog gets the same object.
    auto handler = std::make_shared<DialogHandler>();
    QPointer<RestaurantTableEditScreen> self(this);
    auto* form = new SectorAddDialog(std::nullopt, [self](QString) {
        if (!self)
            return;
        const auto service = restaurantService();
        self->m_sectors = service ? service->sectors() : QList<PosSectorModel>();
        // The name passed in is not used; the last hall of the list read again is selected, and
        // the tiles are rebuilt after that to show it.
        if (!self->m_sectors.isEmpty())
            self->selectSector(self->m_sectors.last());
        self->rebuildHallPanel();
    }, handler);
    dialogs->showCustomDialogBox(form, QStringLiteral("Заал бүртгэх"), {.handler = handler});
}

// The new records go to the model, with the key of the selected hall, or an empty key without a
// service. A text returned by addTables() is shown as an error, and the page is redrawn in either
// case.
void RestaurantTableEditScreen::openAddTables()
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return;
    QPointer<RestaurantTableEditScreen> self(this);
    auto* form = new TableAddDialog({}, [self](QList<TableHiveModel> records) {
        if (!self)
            return;
        const auto service = restaurantService();
        const QString message = self->m_model.addTables(records, service ? service->selectedSector().pk : QString());
        if (!message.isEmpty())
            DomainToasts::error(message);
        self->refresh();
    });
    dialogs->showCustomDialogBox(form, QStringLiteral("Ширээ бүртгэх"), {.handler = std::make_shared<DialogHandler>()});
}

void RestaurantTableEditScreen::openEditTables()
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs || m_model.selected().isEmpty())
        return;
    // The form receives copies of the selected tables, so cancelling it leaves the model
    // untouched; the edited records come back through the callback.
    QList<TableHiveModel> editing;
    for (const TableHiveModelPtr& table : m_model.selected())
        editing.append(*table);
    QPointer<RestaurantTableEditScreen> self(this);
    auto* form = new TableAddDialog(editing, [self](QList<TableHiveModel> records) {
        if (!self)
            return;
        self->m_model.replaceSelected(records);
        self->refresh();
    });
    dialogs->showCustomDialogBox(form, QStringLiteral("Ширээ засах"), {.handler = std::make_shared<DialogHandler>()});
}

// Does nothing without a selection. With three tables selected the question begins with "3", and
// the deletion itself happens in onConfirm, so the dialog's result is not awaited.
void RestaurantTableEditScreen::confirmDeleteTables()
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs || m_model.selected().isEmpty())
        return;
    QPointer<RestaurantTableEditScreen> self(this);
    ConfirmationDialogConfig config;
    config.title = QStringLiteral("Ширээ устгах");
    config.message = QString::number(m_model.selected().size()) + QStringLiteral(" ширээг устгах уу? Энэ үйлдлийг буцаах боломжгүй.");
    config.confirmText = QStringLiteral("Устгах");
    config.cancelText = QStringLiteral("Цуцлах");
    config.onConfirm = [self] {
        if (!self)
            return;
        self->m_model.deleteSelected();
        self->refresh();
    };
    QCoro::Task<std::optional<bool>> asking = dialogs->showConfirmationDialogBox(config);
}

// Reached from the page's button and from the title bar action; the isSaving() test makes a second
// request during a save end at once.
QCoro::Task<> RestaurantTableEditScreen::onSave()
{
    const auto service = restaurantService();
    if (m_model.isSaving() || !service)
        co_return;
    QPointer<RestaurantTableEditScreen> self(this);
    // A QCoro task starts running when it is called, so save() gets as far as its first wait
    // before showSaving(true). This order matters because configureDialogHandler() asks the model
    // whether it is saving.
    auto saving = m_model.save(*service);
    showSaving(true);
    refresh();
    const FloorSaveOutcome outcome = co_await saving;
    // Shown before self is tested, since the outcome belongs to the coroutine: the user hears the
    // result even if the page was closed meanwhile.
    if (!outcome.message.isEmpty()) {
        if (outcome.ok)
            DomainToasts::success(outcome.message);
        else
            DomainToasts::error(outcome.message);
    }
    if (!self)
        co_return;
    showSaving(false);
    refresh();
}

// While saving, the button has no tap handler and the raised veil catches the clicks meant for the
// page. The argument drives the button and the veil, but the title bar action follows
// m_model.isSaving(), so call this once the model's state has changed.
void RestaurantTableEditScreen::showSaving(bool saving)
{
    QirDynamicButtonSettings save;
    save.label = saving ? QStringLiteral("Хадгалж байна...") : QStringLiteral("Хадгалах");
    save.buttonState = saving ? QirButtonState::load : QirButtonState::idle;
    save.busy = saving;
    QPointer<RestaurantTableEditScreen> self(this);
    if (!saving)
        save.onTap = [self] {
            if (self)
                QCoro::Task<> saving = self->onSave();
        };
    m_save->setSettings(save);
    m_veil->setGeometry(rect());
    m_veil->setVisible(saving);
    if (saving)
        m_veil->raise();
    configureDialogHandler();
}

// Without a handler there is no title bar to fill. The action is built anew for each state, and
// during a save it carries a label but no onTap.
void RestaurantTableEditScreen::configureDialogHandler()
{
    if (!m_handler)
        return;
    QPointer<RestaurantTableEditScreen> self(this);
    DialogAction action;
    action.icon = kitIcon(KitIcon::check, 0xFF000000);
    if (m_model.isSaving()) {
        action.label = QStringLiteral("Хадгалж байна...");
    } else {
        action.label = QStringLiteral("Хадгалах");
        action.onTap = [self] {
            if (self)
                QCoro::Task<> saving = self->onSave();
        };
    }
    m_handler->change(QList<DialogAction>{action});
}

// Goes one way, from the model to the widgets, and so can be repeated freely. The count is passed
// on even when it is 0, and update() only schedules a repaint, so several calls in a row lead to
// one paint.
void RestaurantTableEditScreen::refresh()
{
    const qsizetype count = m_model.selected().size();
    m_selectedCount->setText(QStringLiteral("Сонгосон ширээ: ") + QString::number(count));
    m_selectedCount->setStyleSheet(count > 0 ? QStringLiteral("color: #0080FF; font-weight: 600;") : QStringLiteral("color: grey;"));
    m_toolbar->showState(int(count), m_model.isRectangle(), m_model.rotation(), m_model.widthText(), m_model.heightText());
    m_canvas->update();
}

} // namespace zarv::restaurant
