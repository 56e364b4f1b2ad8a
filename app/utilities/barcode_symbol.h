#pragma once

#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

namespace zarv {

/// The modules of a machine-readable symbol: a square QR matrix, or one row of Code 128
/// bars (rows == 1), dark modules true.
struct SymbolModules {
    int columns = 0;
    int rows = 0;
    std::vector<bool> dark{};

    bool isDark(int column, int row) const { return dark[std::size_t(row) * std::size_t(columns) + std::size_t(column)]; }
};

/// How much of a QR code may be damaged and still read.
enum class QrCorrection { low, medium };

/// The QR code of `text` (its UTF-8 bytes, the smallest version that holds it at
/// `correction`), without a quiet zone; nothing for an empty text or one too long for a QR.
std::optional<SymbolModules> qrModules(const QString& text, QrCorrection correction = QrCorrection::low);
/// The Code 128 bars of `text`, without quiet zone or human-readable text; nothing for an
/// empty text or one Code 128 cannot encode (characters outside Latin-1).
std::optional<SymbolModules> code128Modules(const QString& text);

/// Where a symbol is drawn inside `box`: each module a whole number of final pixels (at
/// least one), where a final pixel is 1 / `finalPixelsPerPx` of the box's units (1 when the
/// picture is printed at its own size, 2/3 when a 576 px label is printed 384 px wide), the
/// symbol as large as fits and centred, its corner on the final pixel grid. A QR code keeps
/// square modules; the bars of a Code 128 take the box's full height. A symbol whose
/// one-pixel modules do not fit comes out wider than the box rather than unreadable.
QRectF symbolRect(const SymbolModules& modules, const QRectF& box, double finalPixelsPerPx = 1.0);

/// Draws the modules black, as unsmoothed rectangles, into symbolRect(...).
void paintSymbol(QPainter& painter, const SymbolModules& modules, const QRectF& box, double finalPixelsPerPx = 1.0);

} // namespace zarv
