/*
 * Works out where dialog cards sit and how tall they become, and builds the kit's buttons. A frame
 * takes its insets or width from one of the geometry functions, asks wantedHeight for the height
 * at that width and passes the result to inset or centred, which keep the card within the window.
 */
#include "kit/dialogs/dialog_frame.h"

#include "kit/controls/qir_dynamic_button.h"
#include "kit/theme/theme_data.h"

#include <QLayout>

#include <algorithm>

namespace zarv {

namespace DialogGeometry {

bool isLandscape(const QSizeF& window)
{
    return window.width() > window.height();
}

CardBounds halfScreen(const QSizeF& window)
{
    const double side = isLandscape(window) ? window.width() / 6.0 : 56.0;
    return {side, 28.0, window.height() * 0.85};
}

CardBounds custom(const QSizeF& window)
{
    const double side = isLandscape(window) ? window.width() / 4.0 : 56.0;
    return {side, 56.0, window.height() * 0.8};
}

CardBounds selectOption(const QSizeF& window)
{
    const double side = isLandscape(window) ? window.width() / 3.0 : 56.0;
    return {side, 56.0, window.height()};
}

double confirmationWidth(const QSizeF& window)
{
    return isLandscape(window) ? window.width() / 3.0 : window.width() / 1.5;
}

QRect centred(const QSizeF& window, double width, double wantedHeight, double maxHeight)
{
    const double w = std::clamp(width, 0.0, window.width());
    const double h = std::clamp(wantedHeight, 0.0, std::min(maxHeight, window.height()));
    const QRectF card((window.width() - w) / 2.0, (window.height() - h) / 2.0, w, h);
    return card.toRect();
}

// For 1200 x 800 with the half-screen bounds, the width is 1200 - 2 * 200 = 800 and the room is
// min(680, 744) = 680. In a window lower than both insets the room would be negative, but the
// clamp in centred needs an upper bound of at least 0.
QRect inset(const QSizeF& window, const CardBounds& bounds, double wantedHeight)
{
    const double width = window.width() - 2 * bounds.horizontalInset;
    const double room = std::min(bounds.maxHeight, window.height() - 2 * bounds.verticalInset);
    return centred(window, width, wantedHeight, std::max(0.0, room));
}

} // namespace DialogGeometry

int DialogFrame::bottomInset(const QSize&) const
{
    return 0;
}

int DialogFrame::wantedHeight(int width) const
{
    // Wrapped text grows taller as the card narrows, so such a layout is asked at the given width.
    // The total variants include the layout's margins.
    if (const QLayout* l = layout()) {
        if (l->hasHeightForWidth())
            return l->totalHeightForWidth(width);
        return l->totalSizeHint().height();
    }
    return sizeHint().height();
}

QPushButton* dialogButton(const QString& label, QirButtonStyle style, int height, QWidget* parent, int cornerRadius)
{
    QirDynamicButtonSettings settings;
    settings.height = height;
    settings.label = label;
    settings.buttonStyle = style;
    // The kit's callers wire `clicked` and disable the button with setEnabled(false); the
    // button itself only has to take taps.
    settings.onTap = [] {};
    // 0 is a real radius and gives square corners; a negative one picks the theme's.
    settings.borderRadius = cornerRadius >= 0 ? double(cornerRadius) : currentTheme().settings.buttonBorderRadius;
    auto* button = new QirDynamicButton(std::move(settings), parent);
    // At least as wide as its caption; a column stretches it to its width.
    button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    return button;
}

} // namespace zarv
