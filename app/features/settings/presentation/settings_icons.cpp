/*
 * Turns a glyph and a colour into a picture. The path data of the outline goes into a small SVG
 * document built as text, which Qt's SVG renderer paints onto a transparent pixmap. The icon and
 * the label both go through that pixmap function and take its default device pixel ratio. Nothing
 * is cached, so each call parses and paints anew, and a caller that needs a picture often should
 * keep it.
 */
#include "features/settings/presentation/settings_icons.h"

#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>

namespace zarv {

namespace {

/// The outlines on a 24 × 24 grid.
const char* settingsGlyphPath(SettingsGlyph glyph)
{
    // There is no default case, so a compiler that checks switches over enums can report a new
    // glyph that has no outline yet.
    switch (glyph) {
    case SettingsGlyph::printer:
        return "M19 8H5c-1.66 0-3 1.34-3 3v6h4v4h12v-4h4v-6c0-1.66-1.34-3-3-3zm-3 11H8v-5h8v5zm3-7c-.55 0-1-.45-1-1"
               "s.45-1 1-1 1 .45 1 1-.45 1-1 1zm-1-9H6v4h12V3z";
    case SettingsGlyph::bluetooth:
        return "M17.71 7.71L12 2h-1v7.59L6.41 5 5 6.41 10.59 12 5 17.59 6.41 19 11 14.41V22h1l5.71-5.71-4.3-4.29 4.3"
               "-4.29zM13 5.83l1.88 1.88L13 9.59V5.83zm1.88 10.46L13 18.17v-3.76l1.88 1.88z";
    case SettingsGlyph::terminal:
        return "M17 1.01L7 1c-1.1 0-1.99.9-1.99 2v18c0 1.1.89 2 1.99 2h10c1.1 0 2-.9 2-2V3c0-1.1-.9-1.99-2-1.99zM17 19"
               "H7V5h10v14zM9 14h2v2H9zm4 0h2v2h-2zm-4-3h2v2H9zm4 0h2v2h-2zM9 7h6v3H9z";
    case SettingsGlyph::clock:
        return "M11.99 2C6.47 2 2 6.48 2 12s4.47 10 9.99 10C17.52 22 22 17.52 22 12S17.52 2 11.99 2zM12 20c-4.42 0-8"
               "-3.58-8-8s3.58-8 8-8 8 3.58 8 8-3.58 8-8 8zm.5-13H11v6l5.25 3.15.75-1.23-4.5-2.67z";
    case SettingsGlyph::checkCircle:
        return "M12 2C6.48 2 2 6.48 2 12s4.48 10 10 10 10-4.48 10-10S17.52 2 12 2zm-2 15l-5-5 1.41-1.41L10 14.17"
               "l7.59-7.59L19 8l-9 9z";
    case SettingsGlyph::cancelCircle:
        return "M12 2C6.47 2 2 6.47 2 12s4.47 10 10 10 10-4.47 10-10S17.53 2 12 2zm5 13.59L15.59 17 12 13.41 8.41 17"
               " 7 15.59 10.59 12 7 8.41 8.41 7 12 10.59 15.59 7 17 8.41 13.41 12 17 15.59z";
    case SettingsGlyph::warning:
        return "M1 21h22L12 2 1 21zm12-3h-2v-2h2v2zm0-4h-2v-4h2v4z";
    case SettingsGlyph::info:
        return "M12 2C6.48 2 2 6.48 2 12s4.48 10 10 10 10-4.48 10-10S17.52 2 12 2zm1 15h-2v-6h2v6zm0-8h-2V7h2v2z";
    case SettingsGlyph::errorCircle:
        return "M11 15h2v2h-2zm0-8h2v6h-2zm.99-5C6.47 2 2 6.48 2 12s4.47 10 9.99 10C17.52 22 22 17.52 22 12S17.52 2"
               " 11.99 2zM12 20c-4.42 0-8-3.58-8-8s3.58-8 8-8 8 3.58 8 8-3.58 8-8 8z";
    case SettingsGlyph::tv:
        return "M21 3H3c-1.1 0-2 .9-2 2v12c0 1.1.9 2 2 2h5v2h8v-2h5c1.1 0 1.99-.9 1.99-2L23 5c0-1.1-.9-2-2-2zm0 14H3"
               "V5h18v12z";
    case SettingsGlyph::developerMode:
        return "M7 5h10v2h2V3c0-1.1-.9-1.99-2-1.99L7 1c-1.1 0-2 .9-2 2v4h2V5zm8.41 11.59L20 12l-4.59-4.59L14 8.83 17.17"
               " 12 14 15.17l1.41 1.42zM10 15.17L6.83 12 10 8.83 8.59 7.41 4 12l4.59 4.59L10 15.17zM17 19H7v-2H5v4c0"
               " 1.1.9 2 2 2h10c1.1 0 2-.9 2-2v-4h-2v2z";
    case SettingsGlyph::signOut:
        return "M17 7l-1.41 1.41L18.17 11H8v2h10.17l-2.58 2.58L17 17l5-5zM4 5h8V3H4c-1.1 0-2 .9-2 2v14c0 1.1.9 2 2 2h8"
               "v-2H4V5z";
    case SettingsGlyph::qrCode:
        return "M3 11h8V3H3v8zm2-6h4v4H5V5zM3 21h8v-8H3v8zm2-6h4v4H5v-4zM13 3v8h8V3h-8zm6 6h-4V5h4v4zM13 13h2v2h-2z"
               "M15 15h2v2h-2zM13 17h2v2h-2zM17 17h2v2h-2zM19 19h2v2h-2zM15 19h2v2h-2zM17 13h2v2h-2zM19 15h2v2h-2z";
    case SettingsGlyph::card:
        return "M20 4H4c-1.11 0-1.99.89-1.99 2L2 18c0 1.11.89 2 2 2h16c1.11 0 2-.89 2-2V6c0-1.11-.89-2-2-2zm0 14H4v-6h16"
               "v6zm0-10H4V6h16v2z";
    case SettingsGlyph::chevronRight:
        return "M10 6L8.59 7.41 13.17 12l-4.58 4.59L10 18l6-6z";
    case SettingsGlyph::chevronLeft:
        return "M15.41 7.41L14 6l-6 6 6 6 1.41-1.41L10.83 12z";
    }
    // Reached only by a value that is none of the enumerators, since each case returns.
    return "";
}

} // namespace

// `size` is in logical pixels; the pixmap holds `size` times the ratio in each direction.
QPixmap settingsPixmap(SettingsGlyph glyph, QRgb colour, int size, qreal devicePixelRatio)
{
    // 20 at a ratio of 2.0 gives 40. The lower bound of 1 keeps the pixmap from being null, which
    // a painter could not open.
    const int physical = std::max(1, qRound(size * devicePixelRatio));
    QPixmap pm(physical, physical);
    // A new pixmap has undefined content, so it must be cleared before the glyph is blended onto
    // it.
    pm.fill(Qt::transparent);
    const QColor c = QColor::fromRgba(colour);
    // HexRgb drops the alpha, so it travels separately as the opacity: 0xB3FFFFFF becomes
    // "#ffffff" with 179 / 255 = "0.702". QByteArray::number writes a decimal point in any locale,
    // as SVG requires.
    const QByteArray svg = QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path fill=\"")
        + c.name(QColor::HexRgb).toLatin1() + QByteArrayLiteral("\" fill-opacity=\"") + QByteArray::number(c.alphaF(), 'f', 3)
        + QByteArrayLiteral("\" d=\"") + settingsGlyphPath(glyph) + QByteArrayLiteral("\"/></svg>");
    {
        // The inner block ends the painter before the pixmap is changed and returned.
        QPainter painter(&pm);
        painter.setRenderHint(QPainter::Antialiasing);
        QSvgRenderer renderer(svg);
        renderer.render(&painter, QRectF(0, 0, physical, physical));
    }
    // Set only after painting: with the ratio already in place the painter would scale its
    // coordinates, and a target of 40 would cover 80 physical pixels.
    pm.setDevicePixelRatio(devicePixelRatio);
    return pm;
}

QIcon settingsIcon(SettingsGlyph glyph, QRgb colour, int size)
{
    return QIcon(settingsPixmap(glyph, colour, size));
}

QLabel* settingsIconLabel(SettingsGlyph glyph, QRgb colour, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(settingsPixmap(glyph, colour, size));
    // The pixmap fills the label: 24 at the default ratio is 48 physical pixels, shown as 24
    // logical ones.
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

} // namespace zarv
