#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace zarv {

/// A row of a choice list that acts as one control: a tap, Space or Enter activates it,
/// Up and Down move the focus to the neighbouring row, and the focused row is shaded.
class OptionRow : public QWidget {
public:
    OptionRow(const QString& objectName, std::function<void()> onActivate, QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::function<void()> m_onActivate;
};

} // namespace zarv
