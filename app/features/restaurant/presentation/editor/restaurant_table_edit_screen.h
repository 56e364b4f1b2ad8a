#pragma once

#include "features/restaurant/domain/table_edit_model.h"
#include "foundation/records/catalogue/pos_sector_model.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <memory>

class QLabel;
class QVBoxLayout;

namespace zarv {
class DialogHandler;
class ProviderScope;
class QirDynamicButton;
}

namespace zarv::restaurant {

class FloorCanvas;
class SectorTile;
class TableToolbar;

/// The floor-plan editor: one hall at a time on a 60-unit grid, with the hall panel, the
/// floating toolbar and Save. Shown from the restaurant menu (without handler) and as the
/// full-screen dialog of the menu command "sector_table" (with its handler, whose title bar
/// then carries the same Save).
class RestaurantTableEditScreen : public QWidget {
    Q_OBJECT
public:
    explicit RestaurantTableEditScreen(ProviderScope& scope, std::shared_ptr<DialogHandler> dialogHandler = nullptr,
                                       QWidget* parent = nullptr);
    ~RestaurantTableEditScreen() override;

    /// Saves the shown hall; nothing while a save runs.
    QCoro::Task<> onSave();

    TableEditModel& model() { return m_model; }
    const QList<PosSectorModel>& sectors() const { return m_sectors; }
    void selectSector(const PosSectorModel& hall);
    /// Opens the add-table form for the current hall.
    void openAddTables();
    void openEditTables();
    void confirmDeleteTables();
    void openAddHall();
    /// Redraws the canvas, the counts and the toolbar after a change of the model.
    void refresh();

    FloorCanvas* canvas() const { return m_canvas; }
    TableToolbar* toolbar() const { return m_toolbar; }
    QList<SectorTile*> sectorTiles() const;
    QLabel* selectedCountLabel() const { return m_selectedCount; }
    QirDynamicButton* saveButton() const { return m_save; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void initValue();
    void rebuildHallPanel();
    void configureDialogHandler();
    void showSaving(bool saving);

    ProviderScope& m_scope;
    std::shared_ptr<DialogHandler> m_handler;
    TableEditModel m_model;
    QList<PosSectorModel> m_sectors;
    QLabel* m_selectedCount = nullptr;
    QirDynamicButton* m_save = nullptr;
    QWidget* m_editorArea = nullptr;
    FloorCanvas* m_canvas = nullptr;
    TableToolbar* m_toolbar = nullptr;
    QWidget* m_hallList = nullptr;
    QVBoxLayout* m_hallColumn = nullptr;
    QWidget* m_veil = nullptr;
    QPoint m_toolbarPosition{10, 10};
};

} // namespace zarv::restaurant
