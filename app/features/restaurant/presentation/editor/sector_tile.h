#pragma once

#include "foundation/records/catalogue/pos_sector_model.h"

#include <QFrame>
#include <QMetaObject>

#include <qcorotask.h>

#include <functional>

class QLabel;
class QPushButton;

namespace zarv::restaurant {

/// One hall's row in the editor's hall panel: its name and live table count, highlighted
/// when it is the selected hall; sliding it sideways (or a right click) reveals rename and
/// delete.
class SectorTile : public QFrame {
    Q_OBJECT
public:
    SectorTile(PosSectorModel sector, std::function<void()> onTap, std::function<void()> onDeleted,
               std::function<void(QString)> onRenamed, QWidget* parent = nullptr);
    ~SectorTile() override;

    const PosSectorModel& sector() const { return m_sector; }
    QString countText() const;
    void setActionsShown(bool shown);
    bool actionsShown() const;
    void openRename();
    /// Asks, then deletes the hall through the restaurant service.
    QCoro::Task<> confirmDelete();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh();

    PosSectorModel m_sector;
    std::function<void()> m_onTap;
    std::function<void()> m_onDeleted;
    std::function<void(QString)> m_onRenamed;
    QLabel* m_name;
    QLabel* m_count;
    QLabel* m_icon;
    QLabel* m_chevron;
    QWidget* m_actions;
    QMetaObject::Connection m_watch;
    QPoint m_pressAt;
};

} // namespace zarv::restaurant
