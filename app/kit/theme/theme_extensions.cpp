/*
 * Blends theme values between two ends, and turns a spacing into insets and a text style into a Qt
 * font. Numeric fields share one formula, a + (b - a) * t, and nested text styles and shadows
 * blend themselves. Only colour channels and the weight index are clamped, so a t outside 0 to 1
 * extrapolates sizes, margins and radii.
 */
#include "kit/theme/theme_extensions.h"

#include <algorithm>
#include <cmath>

namespace zarv {

namespace {

double lerpDouble(double a, double b, double t)
{
    return a + (b - a) * t;
}

// Halves round away from zero: 0 to 255 at 0.5 is 127.5, which becomes 128. qRgba keeps only the
// low eight bits, so without the clamp an extrapolated 260 would wrap to 4.
int lerpChannel(int a, int b, double t)
{
    return std::clamp(int(std::lround(lerpDouble(a, b, t))), 0, 255);
}

} // namespace

QRgb lerpColour(QRgb a, QRgb b, double t)
{
    return qRgba(lerpChannel(qRed(a), qRed(b), t), lerpChannel(qGreen(a), qGreen(b), t),
                 lerpChannel(qBlue(a), qBlue(b), t), lerpChannel(qAlpha(a), qAlpha(b), t));
}

QMarginsF lerpMargins(const QMarginsF& a, const QMarginsF& b, double t)
{
    return QMarginsF(lerpDouble(a.left(), b.left(), t), lerpDouble(a.top(), b.top(), t),
                     lerpDouble(a.right(), b.right(), t), lerpDouble(a.bottom(), b.bottom(), t));
}

QFont TextStyle::font() const
{
    QFont f;
    if (!families.isEmpty())
        f.setFamilies(families);
    // QFont does not accept a pixel size of zero or less, so smaller results become 1.
    f.setPixelSize(std::max(1, int(std::lround(size))));
    f.setWeight(QFont::Weight(fontWeightValue(weight)));
    f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

TextStyle TextStyle::lerp(const TextStyle& other, double t) const
{
    TextStyle r;
    // Family names cannot be blended, so they switch at the midpoint; exactly 0.5 already takes
    // the other's.
    r.families = t < 0.5 ? families : other.families;
    r.size = lerpDouble(size, other.size, t);
    // From w400 (index 3) to w700 (index 6) at 0.5 the index is 4.5, which rounds to 5, w600.
    const long index = std::lround(lerpDouble(int(weight), int(other.weight), t));
    r.weight = FontWeight(std::clamp(index, 0L, 8L));
    r.color = lerpColour(color, other.color, t);
    r.letterSpacing = lerpDouble(letterSpacing, other.letterSpacing, t);
    return r;
}

BoxShadow BoxShadow::lerp(const BoxShadow& other, double t) const
{
    return BoxShadow{lerpColour(color, other.color, t), lerpDouble(spreadRadius, other.spreadRadius, t),
                     lerpDouble(blurRadius, other.blurRadius, t), offset + (other.offset - offset) * t};
}

// Spacing 16 gives 16 all round, 24 for the large insets, and 19.2 at the sides for the wide ones.
PaddingTheme PaddingTheme::fromSpacing(double spacing)
{
    const double s = spacing;
    return PaddingTheme{QMarginsF(s, s, s, s), QMarginsF(1.5 * s, 1.5 * s, 1.5 * s, 1.5 * s),
                        QMarginsF(1.2 * s, s, 1.2 * s, s)};
}

PaddingTheme PaddingTheme::lerp(const PaddingTheme* other, double t) const
{
    if (!other)
        return *this;
    return PaddingTheme{lerpMargins(padding, other->padding, t), lerpMargins(largePadding, other->largePadding, t),
                        lerpMargins(widePadding, other->widePadding, t)};
}

ContainerStyle ContainerStyle::lerp(const ContainerStyle* other, double t) const
{
    if (!other)
        return *this;
    // The braces fill the fields by position, so this order must follow the struct; two swapped
    // colours would still compile.
    return ContainerStyle{lerpColour(backgroundColor, other->backgroundColor, t),
                          lerpColour(textColor, other->textColor, t),
                          lerpColour(secondTextColor, other->secondTextColor, t),
                          lerpMargins(padding, other->padding, t),
                          lerpDouble(borderRadius, other->borderRadius, t),
                          shadow.lerp(other->shadow, t)};
}

ExpandedStyle ExpandedStyle::lerp(const ExpandedStyle* other, double t) const
{
    if (!other)
        return *this;
    return ExpandedStyle{lerpColour(backgroundColor, other->backgroundColor, t),
                         lerpColour(textColor, other->textColor, t),
                         lerpColour(secondTextColor, other->secondTextColor, t),
                         lerpMargins(padding, other->padding, t),
                         lerpDouble(borderRadius, other->borderRadius, t),
                         leftTextStyle.lerp(other->leftTextStyle, t),
                         rightTextStyle.lerp(other->rightTextStyle, t)};
}

} // namespace zarv
