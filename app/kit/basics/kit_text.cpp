#include "kit/basics/kit_text.h"

#include "kit/theme/theme_data.h"

#include <QFontMetrics>
#include <QWidget>

#include <algorithm>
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

int fittedPixelSize(QFont font, const QString& text, int width, int pixelSize, int smallest)
{
    for (int size = pixelSize; size > smallest; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).horizontalAdvance(text) <= width)
            return size;
    }
    return std::min(smallest, pixelSize);
}

} // namespace zarv
