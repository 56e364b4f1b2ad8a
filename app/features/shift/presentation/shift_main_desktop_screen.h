#pragma once

#include <QWidget>

#include <functional>

namespace zarv {

class ProviderScope;

/// The shift section of the desktop menus: a one-entry menu ("Ээлж хаах") on the left and
/// the shift-closing screen on the right; on a mobile-size window the closing screen alone.
/// With a back action the left header shows a back arrow that runs it.
class ShiftMainDesktopScreen : public QWidget {
    Q_OBJECT
public:
    ShiftMainDesktopScreen(ProviderScope& scope, std::function<void()> back = {}, QWidget* parent = nullptr);

    int selectedIndex() const { return m_selected; }

private:
    QWidget* buildDesktop(ProviderScope& scope);
    QWidget* buildSidebarButton(const QString& title, int index, QWidget* parent);
    QWidget* buildRightSide(ProviderScope& scope);

    std::function<void()> m_back;
    int m_selected = 0;
};

} // namespace zarv
