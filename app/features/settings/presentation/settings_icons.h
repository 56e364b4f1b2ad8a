#pragma once

#include <QIcon>
#include <QPixmap>
#include <QRgb>

class QLabel;
class QWidget;

namespace zarv {

/// The glyphs of the settings pages that the kit does not draw (Material Design shapes).
enum class SettingsGlyph {
    printer,
    bluetooth,
    terminal,
    clock,
    checkCircle,
    cancelCircle,
    warning,
    info,
    errorCircle,
    tv,
    developerMode,
    signOut,
    qrCode,
    card,
    chevronRight,
    chevronLeft,
};

QPixmap settingsPixmap(SettingsGlyph glyph, QRgb colour, int size, qreal devicePixelRatio = 2.0);
QIcon settingsIcon(SettingsGlyph glyph, QRgb colour, int size = 48);
/// A label of exactly `size` × `size` showing the glyph.
QLabel* settingsIconLabel(SettingsGlyph glyph, QRgb colour, int size, QWidget* parent = nullptr);

} // namespace zarv
