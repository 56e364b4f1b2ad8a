#pragma once

#include "kit/basics/kit_enums.h"

#include <QFrame>
#include <QRect>
#include <QSizeF>

class QPushButton;

namespace zarv {

/// Where the cards of the dialog kit sit in a window. The window is landscape when it is
/// wider than high; "available" sizes are the window's (the desktop has no system insets).
namespace DialogGeometry {

/// The insets of a card from the window edges and the most height it may take.
struct CardBounds {
    double horizontalInset;
    double verticalInset;
    double maxHeight;
};

bool isLandscape(const QSizeF& window);
/// Half-screen card: one sixth of the width in landscape, 56 otherwise; 28 above and below;
/// at most 85 % of the height.
CardBounds halfScreen(const QSizeF& window);
/// Scrollable card: one quarter of the width in landscape, 56 otherwise; 56 above and below;
/// at most 80 % of the height.
CardBounds custom(const QSizeF& window);
/// Option list: one third of the width in landscape, 56 otherwise; 56 above and below.
CardBounds selectOption(const QSizeF& window);
/// Yes/no question: a third of the width in landscape, the width divided by 1.5 otherwise.
double confirmationWidth(const QSizeF& window);

/// A card of `width` centred in `window`, as tall as `wantedHeight` but never taller than
/// `maxHeight` nor than the window.
QRect centred(const QSizeF& window, double width, double wantedHeight, double maxHeight);
/// The card between the insets of `bounds`, as tall as `wantedHeight` allows.
QRect inset(const QSizeF& window, const CardBounds& bounds, double wantedHeight);

} // namespace DialogGeometry

/// The view a dialog route shows over its barrier: it knows where it sits in the window.
class DialogFrame : public QFrame {
    Q_OBJECT
public:
    using QFrame::QFrame;

    /// The frame's geometry in a window of `window` size.
    virtual QRect placement(const QSize& window) const = 0;
    /// The room the frame keeps from the window's bottom edge when it grows downwards from
    /// where it was first placed (DialogRoute keeps a card's top edge while its content
    /// changes height, so that nothing moves under the pointer).
    virtual int bottomInset(const QSize& window) const;
    /// Escape while the focus is inside the dialog: the frame's close control, when it has
    /// one that the user may use. Returns whether the key did something.
    virtual bool closeByKey() { return false; }

protected:
    /// The height the frame's layout wants at `width`.
    int wantedHeight(int width) const;
};

/// A button of the dialog kit: a QirDynamicButton of `style`, exactly `height` high, with
/// corners of `cornerRadius` (negative: the theme's button radius). Callers connect
/// `clicked`; setEnabled(false) shows it disabled.
QPushButton* dialogButton(const QString& label, QirButtonStyle style, int height, QWidget* parent = nullptr,
                          int cornerRadius = -1);

} // namespace zarv
