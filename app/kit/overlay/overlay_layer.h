#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace zarv {

/// The layer above every screen of a window, on which toasts and similar entries float.
/// The root view installs one on the main window; entries are children of that window,
/// kept above its screens and told when the window changes size.
class OverlayLayer : public QObject {
    Q_OBJECT
public:
    /// Installs the layer on `window` (once; a second call returns the first layer).
    static OverlayLayer* install(QWidget* window);
    /// The outermost layer that encloses `widget` (walking up its parents), or null.
    static OverlayLayer* enclosing(QWidget* widget);

    QWidget* window() const { return m_window; }
    /// Shows `entry` on top of the window's screens; the layer does not own its geometry.
    void add(QWidget* entry);

Q_SIGNALS:
    /// The window was resized; entries lay themselves out again.
    void resized();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit OverlayLayer(QWidget* window);
    QPointer<QWidget> m_window;
};

} // namespace zarv
