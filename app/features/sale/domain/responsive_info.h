#pragma once

#include "kit/basics/kit_enums.h"

#include <QSizeF>
#include <QString>

namespace zarv {

enum class ScreenOrientation { portrait, landscape };

/// The class of the whole window and what it was computed from. The class never comes from
/// a panel's own width: a narrow panel in a wide window is still desktop.
struct ResponsiveInfo {
    ScreenState screenState = ScreenState::desktop;
    /// The window size in logical pixels.
    QSizeF size{};
    /// Landscape when wider than high; a square is portrait.
    ScreenOrientation orientation = ScreenOrientation::portrait;
    /// The target platform, always Windows.
    QString platform = QStringLiteral("windows");
    /// The device pixel ratio.
    double screenRatio = 1.0;
    /// Width ÷ height; for a height of 0: +∞, −∞ or 0 by the sign of the width.
    double aspectRatio = 0;

    bool operator==(const ResponsiveInfo&) const = default;

    /// From a window of `size` logical pixels at `devicePixelRatio`.
    static ResponsiveInfo fromWindow(const QSizeF& size, double devicePixelRatio = 1.0);

    bool isMobile() const { return screenState == ScreenState::mobile; }
    bool isTablet() const { return screenState == ScreenState::tablet; }
    bool isDesktop() const { return screenState == ScreenState::desktop; }
    bool isWatch() const { return screenState == ScreenState::watch; }

    /// The multi-line diagnostic report ("==== Responsive Info ====", …).
    QString toString() const;
};

} // namespace zarv
