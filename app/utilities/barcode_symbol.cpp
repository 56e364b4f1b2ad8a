/*
 * Text becomes a grid of dark and light modules through libqrencode or Zint, and the grid is later
 * painted as black rectangles. qrModules and code128Modules copy the library's result into a
 * SymbolModules and release the library's object on return, so layout and painting depend on
 * neither library. symbolRect fixes the size in whole final pixels, and paintSymbol takes its
 * module size from that rectangle, so the two agree for the same box and scale.
 */
#include "utilities/barcode_symbol.h"

#include <QPainter>

#include <qrencode.h>
#include <zint.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace zarv {

namespace {

struct QrFree {
    void operator()(QRcode* code) const { QRcode_free(code); }
};
struct ZintFree {
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};

/// Whole final pixels per module for `span` box units of `count` modules; at least one.
int pixelsPerModule(double span, int count, double finalPixelsPerPx)
{
    if (count <= 0)
        return 1;
    // The 1e-9 keeps a quotient that rounding left just under a whole number from losing a pixel.
    // A span of 100 at scale 2 gives 33 modules floor(6.06) = 6 pixels each; 300 modules give
    // floor(0.67) = 0, raised to 1.
    return std::max(1, int(std::floor(span * finalPixelsPerPx / count + 1e-9)));
}

/// `value` moved down onto the final pixel grid.
double onGrid(double value, double finalPixelsPerPx)
{
    return std::floor(value * finalPixelsPerPx + 1e-9) / finalPixelsPerPx;
}

} // namespace

std::optional<SymbolModules> qrModules(const QString& text, QrCorrection correction)
{
    if (text.isEmpty())
        return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    std::unique_ptr<QRcode, QrFree> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
                          correction == QrCorrection::medium ? QR_ECLEVEL_M : QR_ECLEVEL_L));
    if (!code || code->width <= 0)
        return std::nullopt;
    SymbolModules modules{code->width, code->width, std::vector<bool>(std::size_t(code->width) * std::size_t(code->width))};
    // libqrencode keeps other flags in the higher bits of each byte; only the lowest bit says
    // dark.
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            modules.dark[std::size_t(y) * std::size_t(code->width) + std::size_t(x)] =
                (code->data[y * code->width + x] & 1) != 0;
    return modules;
}

std::optional<SymbolModules> code128Modules(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    // This must come before toLatin1(), which would substitute such characters and so encode a
    // different text.
    for (const QChar c : text)
        if (c.unicode() > 0xFF)
            return std::nullopt;
    const QByteArray latin1 = text.toLatin1();
    std::unique_ptr<zint_symbol, ZintFree> symbol(ZBarcode_Create());
    if (!symbol)
        return std::nullopt;
    symbol->symbology = BARCODE_CODE128;
    // Zint takes the bytes as they are; in its Unicode mode it would read them as UTF-8.
    symbol->input_mode = DATA_MODE;
    symbol->show_hrt = 0;
    const int status =
        ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(latin1.constData()), int(latin1.size()));
    // Statuses below ZINT_ERROR are warnings that still leave a usable symbol.
    if (status >= ZINT_ERROR || symbol->width <= 0 || symbol->rows < 1)
        return std::nullopt;
    SymbolModules modules{symbol->width, 1, std::vector<bool>(std::size_t(symbol->width))};
    // Zint packs eight modules to a byte, lowest bit first: module 10 is bit 2 of byte 1.
    for (int x = 0; x < symbol->width; ++x)
        modules.dark[std::size_t(x)] = ((symbol->encoded_data[0][x >> 3] >> (x & 7)) & 1) != 0;
    return modules;
}

QRectF symbolRect(const SymbolModules& modules, const QRectF& box, double finalPixelsPerPx)
{
    if (modules.columns <= 0 || finalPixelsPerPx <= 0)
        return {};
    const double pixel = 1.0 / finalPixelsPerPx;
    if (modules.rows > 1) {
        // The shorter side decides: 21 modules in a 200 by 100 box at scale 1 get 4 pixels each, a
        // side of 84.
        const int perModule = pixelsPerModule(std::min(box.width(), box.height()), modules.columns, finalPixelsPerPx);
        const double side = modules.columns * perModule * pixel;
        return QRectF(onGrid(box.center().x() - side / 2, finalPixelsPerPx),
                      onGrid(box.center().y() - side / 2, finalPixelsPerPx), side, side);
    }
    const int perModule = pixelsPerModule(box.width(), modules.columns, finalPixelsPerPx);
    const double width = modules.columns * perModule * pixel;
    const double height = std::max(pixel, onGrid(box.height(), finalPixelsPerPx));
    return QRectF(onGrid(box.center().x() - width / 2, finalPixelsPerPx), onGrid(box.top(), finalPixelsPerPx), width,
                  height);
}

void paintSymbol(QPainter& painter, const SymbolModules& modules, const QRectF& box, double finalPixelsPerPx)
{
    const QRectF area = symbolRect(modules, box, finalPixelsPerPx);
    // This also catches a symbol without columns, before the division by columns below.
    if (area.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    const double moduleWidth = area.width() / modules.columns;
    const double moduleHeight = modules.rows > 1 ? moduleWidth : area.height();
    for (int row = 0; row < modules.rows; ++row) {
        int column = 0;
        while (column < modules.columns) {
            if (!modules.isDark(column, row)) {
                ++column;
                continue;
            }
            int end = column; // one rectangle per run of dark modules
            while (end < modules.columns && modules.isDark(end, row))
                ++end;
            // Dark columns 2 to 4 become one rectangle three modules wide, so no seam can show
            // between them.
            painter.fillRect(QRectF(area.left() + column * moduleWidth, area.top() + row * moduleHeight,
                                    (end - column) * moduleWidth, moduleHeight),
                             Qt::black);
            column = end;
        }
    }
    painter.restore();
}

} // namespace zarv
