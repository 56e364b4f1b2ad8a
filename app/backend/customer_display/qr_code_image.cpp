/*
 * Turns a text into a one-bit image of its QR code by copying the dark modules into a white field.
 */
#include "backend/customer_display/qr_code_image.h"

#include "utilities/barcode_symbol.h"

namespace zarv {

QImage qrCodeImage(const QString& text)
{
    const std::optional<SymbolModules> code = qrModules(text, QrCorrection::medium);
    if (!code)
        return QImage();
    constexpr int kQuietZone = 4;
    // A code of 21 columns gives a 29-pixel side; QR codes are square, so one side serves both
    // directions.
    const int side = code->columns + 2 * kQuietZone;
    QImage image(side, side, QImage::Format_Mono);
    image.setColorCount(2);
    image.setColor(0, qRgb(255, 255, 255));
    image.setColor(1, qRgb(0, 0, 0));
    image.fill(0);
    for (int y = 0; y < code->rows; ++y) {
        for (int x = 0; x < code->columns; ++x) {
            if (code->isDark(x, y))
                image.setPixel(x + kQuietZone, y + kQuietZone, 1);
        }
    }
    return image;
}

} // namespace zarv
