#pragma once

#include <QObject>
#include <QRect>

namespace zarv {

/// Keeps every popup (a button's menu, a context menu, the list of a combo box or of a
/// completer) inside the window it opens from. Qt keeps a popup on its screen only; a
/// window smaller than its screen (1200 × 800 on a wider one) would have a menu opened at
/// its edge spill past it. Installed once on the application, for all windows.
class PopupBounds : public QObject {
    Q_OBJECT
public:
    /// Installs the one filter on the application; later calls do nothing.
    static void install();

    /// Where a popup at `popup` goes to stay inside `bounds`: moved back by as much as it
    /// spills over the right or bottom edge, and to the left or top edge when it is larger.
    static QRect placedWithin(const QRect& popup, const QRect& bounds);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace zarv
