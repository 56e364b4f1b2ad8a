#pragma once

#include "kit/theme/theme_settings.h"

#include <QProxyStyle>

namespace zarv {

/// The application's widget style: Fusion, with the check boxes the theme asks for (filled
/// with the primary button colour and a check mark in its text colour when checked, an
/// outline in the text colour otherwise). Everything else is Fusion's, shaped further by the
/// theme's palette and style sheet.
class QirStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit QirStyle(const ThemeSettings& settings);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

private:
    QRgb m_fill;
    QRgb m_mark;
    QRgb m_outline;
};

} // namespace zarv
