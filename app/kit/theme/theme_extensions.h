#pragma once

#include "kit/theme/theme_settings.h"

#include <QFont>
#include <QMarginsF>
#include <QPointF>
#include <QStringList>

namespace zarv {

/// Linear interpolation of colours channel by channel (alpha included), rounded and clamped.
QRgb lerpColour(QRgb a, QRgb b, double t);
QMarginsF lerpMargins(const QMarginsF& a, const QMarginsF& b, double t);

/// A text look: font families in order of preference, pixel size, weight, colour and
/// letter spacing (pixels).
struct TextStyle {
    QStringList families;
    double size = 14;
    FontWeight weight = FontWeight::w400;
    QRgb color = MaterialColors::black;
    double letterSpacing = 0;

    /// The Qt font of this style (pixel size, weight, absolute letter spacing).
    QFont font() const;
    /// Sizes, spacing and colour interpolated; the weight by its index, rounded; the
    /// families of the nearer end.
    TextStyle lerp(const TextStyle& other, double t) const;
    bool operator==(const TextStyle&) const = default;
};

struct BoxShadow {
    QRgb color = MaterialColors::black;
    double spreadRadius = 0;
    double blurRadius = 0;
    QPointF offset;

    BoxShadow lerp(const BoxShadow& other, double t) const;
    bool operator==(const BoxShadow&) const = default;
};

// The three theme extensions carried by ThemeData. lerp with no other extension (null)
// returns this one unchanged; otherwise every field is interpolated at t (0 gives this
// extension's values, 1 the other's).

/// The standard insets derived from the preset's spacing.
struct PaddingTheme {
    QMarginsF padding;      ///< spacing on every side
    QMarginsF largePadding; ///< 1.5 × spacing on every side
    QMarginsF widePadding;  ///< 1.2 × spacing left and right, spacing above and below

    static PaddingTheme fromSpacing(double spacing);
    PaddingTheme lerp(const PaddingTheme* other, double t) const;
    bool operator==(const PaddingTheme&) const = default;
};

/// The look of a boxed content area.
struct ContainerStyle {
    QRgb backgroundColor = MaterialColors::white;
    QRgb textColor = MaterialColors::black;
    QRgb secondTextColor = MaterialColors::black;
    QMarginsF padding;
    double borderRadius = 0;
    BoxShadow shadow;

    ContainerStyle lerp(const ContainerStyle* other, double t) const;
    bool operator==(const ContainerStyle&) const = default;
};

/// The look of a label/value row that expands.
struct ExpandedStyle {
    QRgb backgroundColor = MaterialColors::white;
    QRgb textColor = MaterialColors::black;
    QRgb secondTextColor = MaterialColors::black;
    QMarginsF padding;
    double borderRadius = 0;
    TextStyle leftTextStyle;
    TextStyle rightTextStyle;

    ExpandedStyle lerp(const ExpandedStyle* other, double t) const;
    bool operator==(const ExpandedStyle&) const = default;
};

} // namespace zarv
