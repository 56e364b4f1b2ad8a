#pragma once

#include "kit/theme/theme_settings.h"

#include <QProxyStyle>

namespace zarv {

/// The application's widget style: Fusion, with the check boxes the theme asks for (filled
/// with the primary button colour and a check mark in its text colour when checked, an
/// outline in the text colour otherwise), and the theme's least push-button width. Everything
/// else is Fusion's, shaped further by the theme's palette and style sheet.
///
/// A push button is at least 15 × `spacing` wide (its content; the style sheet's padding and
/// border come on top) unless its screen gave it a width of its own before it was first
/// shown: a minimum or maximum width, a fixed width. A width given later holds too: the least
/// width is taken back only while it is still the one the style gave. (A minimum in the style
/// sheet would do neither: Qt writes it over the widget's own minimum each time it is
/// polished.) The least height, `spacing`, is below any caption's and is not enforced.
class QirStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit QirStyle(const ThemeSettings& settings);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

private:
    QRgb m_fill;
    QRgb m_mark;
    QRgb m_outline;
    int m_buttonWidth;
};

} // namespace zarv
