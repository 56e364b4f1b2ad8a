#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractScrollArea;
class QToolButton;

namespace zarv {

/// A list row with one action behind it: dragging the row toward its start (to the left)
/// slides it open and reveals, at its end, a pane a fifth of the row wide holding a red
/// tile with a white delete icon and no label. A tap on the tile closes the row and runs
/// the action. While swiping is disabled the row never opens (an open row closes). The row
/// closes when the list around it (the nearest scroll area) scrolls.
///
/// Taps on the content reach it as usual; the release that ends a drag does not.
class SwipeRow : public QWidget {
    Q_OBJECT
public:
    /// The share of the row's width the action pane takes.
    static constexpr double kPaneShare = 0.2;
    /// How far a drag must go to the start before the row opens.
    static constexpr int kOpenDistance = 24;

    /// The row owns `content`. `onAction` runs when the tile is tapped.
    SwipeRow(QWidget* content, std::function<void()> onAction, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    /// The red tile; shown while the row is open.
    QToolButton* actionButton() const { return m_action; }

    void setSwipeEnabled(bool enabled);
    bool swipeEnabled() const { return m_enabled; }

    /// Opens the row (as a drag does); nothing while swiping is disabled.
    void open();
    void close();
    bool isOpen() const { return m_open; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void place();
    void watchScrolling();
    int paneWidth() const;

    QWidget* m_content;
    QToolButton* m_action = nullptr;
    std::function<void()> m_onAction;
    bool m_enabled = true;
    bool m_open = false;
    std::optional<QPoint> m_pressAt;
    bool m_dragged = false;
    QPointer<QAbstractScrollArea> m_scrollArea;
};

} // namespace zarv
