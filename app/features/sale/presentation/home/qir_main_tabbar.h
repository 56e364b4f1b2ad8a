#pragma once

#include "features/sale/presentation/home/qir_sale_tabbar_state.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QPushButton;
class QToolButton;

namespace zarv {

struct ResponsiveInfo;

/// The bar over the library pages: the tabs at the left (a scrollable strip on desktops and
/// tablets, a segmented control on mobile screens), "Хуудас нэмэх" after them while the
/// favourites are edited, and at the right (not on mobile screens) the sync icon and the
/// grid / list layout icon. The selected tab is the controller's index; a tap slides the
/// controller to the tab and then runs the tap callback.
class QirMainTabbar : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kScreen = "qir_dynamic_tab_view";
    static constexpr int kHeight = 50;

    QirMainTabbar(QList<TabConfig> tabs, QirTabController* controller, bool editMode, std::function<void(int)> onTap,
                  std::function<void()> onAddPage, QWidget* parent = nullptr);

    const QList<TabConfig>& tabs() const { return m_tabs; }
    bool editMode() const { return m_editMode; }
    /// Whether the segmented control of the mobile layout is shown.
    bool mobileLayout() const { return m_mobile; }
    /// The tab buttons (desktop strip or segments), in order.
    QList<QAbstractButton*> tabButtons() const;
    /// "Хуудас нэмэх"; null outside edit mode.
    QPushButton* addPageButton() const { return m_addPage; }
    /// Null on mobile screens.
    QToolButton* syncButton() const { return m_sync; }
    QToolButton* layoutButton() const { return m_layout; }
    /// Whether the edit mark follows the label of tab `position`.
    bool showsEditMark(int position) const;

    /// A tap on tab `position`, as the strip or the segments take it.
    void tapTab(int position);

    /// The layout icon: a 2 × 2 grid while the library lists, a list while it shows a grid.
    static QPixmap layoutPixmap(bool showGrid, QRgb colour, int size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build(const ResponsiveInfo& info, QWidget* holder);
    QWidget* buildStrip(QWidget* parent);
    QWidget* buildSegments(QWidget* parent);
    QPushButton* buildAddPage(QWidget* parent);
    void refreshSelection();

    QList<TabConfig> m_tabs;
    QPointer<QirTabController> m_controller;
    bool m_editMode;
    std::function<void(int)> m_onTap;
    std::function<void()> m_onAddPage;
    bool m_mobile = false;
    QList<QAbstractButton*> m_tabButtons;
    QList<QWidget*> m_editMarks;
    QPushButton* m_addPage = nullptr;
    QToolButton* m_sync = nullptr;
    QToolButton* m_layout = nullptr;
};

} // namespace zarv
