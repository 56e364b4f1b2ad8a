#include "kit/basics/kit_text.h"

#include "kit/theme/theme_data.h"

#include <QWidget>

#include <cmath>

namespace zarv {

void setTextLook(QWidget* widget, double pixelSize, FontWeight weight, QRgb colour, TextSlant slant)
{
    if (!widget)
        return;
    QString css = QStringLiteral("font-size: %1px; font-weight: %2; color: %3;")
                      .arg(std::lround(pixelSize))
                      .arg(fontWeightValue(weight))
                      .arg(cssColour(colour));
    if (slant == TextSlant::italic)
        css += QStringLiteral(" font-style: italic;");
    widget->setStyleSheet(css);
}

} // namespace zarv
