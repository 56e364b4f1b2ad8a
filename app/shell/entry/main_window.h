#pragma once

#include <QWidget>

#include <functional>

namespace zarv {

/// The POS process's top-level window: it holds the root view (or the start-up error
/// screen). Closing it is never held back: the close is accepted, then the close handler
/// runs (the root view's: clear the cashier, wait, exit 0). Without a handler the process
/// ends with exit code 1, since start-up has not finished. The content's minimum size never
/// makes the window larger than it was placed (mainWindowPlacement), its popups stay inside
/// it (PopupBounds) and the toolkit's own menus are Mongolian (ToolkitTexts).
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    void setCloseHandler(std::function<void()> handler) { m_closeHandler = std::move(handler); }
    bool hasCloseHandler() const { return bool(m_closeHandler); }

    /// Replaces the content with `view` (owned by the window from now on).
    void setContent(QWidget* view);
    QWidget* content() const { return m_content; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<void()> m_closeHandler;
    QWidget* m_content = nullptr;
};

} // namespace zarv
