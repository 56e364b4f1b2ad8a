#pragma once

#include <QWidget>

namespace zarv {

/// Two panes side by side filling the screen: the left pane (a thin grey line along its right
/// edge) and the right pane, sharing the width by their flex factors (1 : 3 unless given), so
/// that on a 1200-wide window the left pane takes 300 and the right 900. The wrapper owns
/// both panes; the panes are "splitLeftPane" and "splitRightPane".
class SplitScreenWrapper : public QWidget {
    Q_OBJECT
public:
    SplitScreenWrapper(QWidget* left, QWidget* right, int leftFlex = 1, int rightFlex = 3, QWidget* parent = nullptr);

    QWidget* leftPane() const { return m_leftPane; }
    QWidget* rightPane() const { return m_rightPane; }
    /// Puts `view` in the right pane in place of what it showed (which is deleted).
    void setRight(QWidget* view);

private:
    QWidget* m_leftPane;
    QWidget* m_rightPane;
};

} // namespace zarv
