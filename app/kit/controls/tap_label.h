#pragma once

#include <QLabel>

#include <functional>

namespace zarv {

/// A text that runs `onTap` when it is clicked with the left button (a toggle row, a link).
class TapLabel : public QLabel {
    Q_OBJECT
public:
    TapLabel(const QString& text, std::function<void()> onTap, QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onTap;
};

} // namespace zarv
