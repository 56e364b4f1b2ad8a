/*
 * Turns a glyph and a colour into something a widget can show. The outline is looked up as SVG
 * path text, wrapped in a one-path SVG document with the colour written in, and drawn by Qt's SVG
 * renderer. That one step serves both a fixed pixmap, which the icon label also uses, and an icon
 * engine that draws afresh at the size it is asked for. No rendered glyph is cached here, so each
 * drawing builds and parses its document again. Separately, a widget paints a picture file through
 * a renderer it loads once and keeps.
 */
#include "kit/basics/kit_icons.h"

#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>

namespace zarv {

namespace {

/// The outlines on a 24 × 24 grid.
const char* pathOf(KitIcon icon)
{
    // With no default case, a compiler that checks switches over enumerations can name a glyph
    // that was declared but has no outline here.
    switch (icon) {
    case KitIcon::close:
    case KitIcon::clear:
        return "M19 6.41L17.59 5 12 10.59 6.41 5 5 6.41 10.59 12 5 17.59 6.41 19 12 13.41 17.59 19 19 17.59 13.41 12z";
    case KitIcon::sync:
        return "M12 4V1L8 5l4 4V6c3.31 0 6 2.69 6 6 0 1.01-.25 1.97-.7 2.8l1.46 1.46C19.54 15.03 20 13.57 20 12"
               "c0-4.42-3.58-8-8-8zm0 14c-3.31 0-6-2.69-6-6 0-1.01.25-1.97.7-2.8L5.24 7.74C4.46 8.97 4 10.43 4 12"
               "c0 4.42 3.58 8 8 8v3l4-4-4-4v3z";
    case KitIcon::trash:
        return "M6 19c0 1.1.9 2 2 2h8c1.1 0 2-.9 2-2V7H6v12zM19 4h-3.5l-1-1h-5l-1 1H5v2h14V4z";
    case KitIcon::image:
        return "M21 19V5c0-1.1-.9-2-2-2H5c-1.1 0-2 .9-2 2v14c0 1.1.9 2 2 2h14c1.1 0 2-.9 2-2zM8.5 13.5l2.5 3.01"
               "L14.5 12l4.5 6H5l3.5-4.5z";
    case KitIcon::search:
        return "M15.5 14h-.79l-.28-.27C15.41 12.59 16 11.11 16 9.5 16 5.91 13.09 3 9.5 3S3 5.91 3 9.5 5.91 16 9.5 16"
               "c1.61 0 3.09-.59 4.23-1.57l.27.28v.79l5 4.99L20.49 19l-4.99-5zm-6 0C7.01 14 5 11.99 5 9.5S7.01 5 9.5 5"
               " 14 7.01 14 9.5 11.99 14 9.5 14z";
    case KitIcon::calendar:
        return "M20 3h-1V1h-2v2H7V1H5v2H4c-1.1 0-2 .9-2 2v16c0 1.1.9 2 2 2h16c1.1 0 2-.9 2-2V5c0-1.1-.9-2-2-2zm0 18H4V8"
               "h16v13z";
    case KitIcon::chevronLeft:
        return "M15.41 7.41L14 6l-6 6 6 6 1.41-1.41L10.83 12z";
    case KitIcon::chevronRight:
        return "M10 6L8.59 7.41 13.17 12l-4.58 4.59L10 18l6-6z";
    case KitIcon::arrowUp:
        return "M7.41 15.41L12 10.83l4.59 4.58L18 14l-6-6-6 6z";
    case KitIcon::arrowDown:
        return "M7.41 8.59L12 13.17l4.59-4.58L18 10l-6 6-6-6 1.41-1.41z";
    case KitIcon::arrowBack:
        return "M20 11H7.83l5.59-5.59L12 4l-8 8 8 8 1.41-1.41L7.83 13H20v-2z";
    case KitIcon::check:
        return "M9 16.17L4.83 12l-1.42 1.41L9 19 21 7l-1.41-1.41z";
    case KitIcon::add:
        return "M19 13h-6v6h-2v-6H5v-2h6V5h2v6h6v2z";
    // A simple outline shows the notation: start at (19,13), go left to x 5, up 2, right 14, down
    // 2 and close, which fills a bar from (5,11) to (19,13). Capital letters take absolute
    // coordinates, small ones relative steps.
    case KitIcon::remove:
        return "M19 13H5v-2h14v2z";
    case KitIcon::person:
        return "M12 12c2.21 0 4-1.79 4-4s-1.79-4-4-4-4 1.79-4 4 1.79 4 4 4zm0 2c-2.67 0-8 1.34-8 4v2h16v-2c0-2.66-5.33-4"
               "-8-4z";
    case KitIcon::moreHorizontal:
        return "M6 10c-1.1 0-2 .9-2 2s.9 2 2 2 2-.9 2-2-.9-2-2-2zm12 0c-1.1 0-2 .9-2 2s.9 2 2 2 2-.9 2-2-.9-2-2-2zm-6 0"
               "c-1.1 0-2 .9-2 2s.9 2 2 2 2-.9 2-2-.9-2-2-2z";
    case KitIcon::badge:
        return "M19 3h-4.18C14.4 1.84 13.3 1 12 1c-1.3 0-2.4.84-2.82 2H5c-1.1 0-2 .9-2 2v14c0 1.1.9 2 2 2h14c1.1 0 2-.9"
               " 2-2V5c0-1.1-.9-2-2-2zm-7 0c.55 0 1 .45 1 1s-.45 1-1 1-1-.45-1-1 .45-1 1-1zm0 4c1.66 0 3 1.34 3 3s-1.34 3-3"
               " 3-3-1.34-3-3 1.34-3 3-3zm6 12H6v-1.4c0-2 4-3.1 6-3.1s6 1.1 6 3.1V19z";
    case KitIcon::phone:
        return "M6.62 10.79c1.44 2.83 3.76 5.14 6.59 6.59l2.2-2.2c.27-.27.67-.36 1.02-.24 1.12.37 2.33.57 3.57.57.55 0 1"
               " .45 1 1V20c0 .55-.45 1-1 1-9.39 0-17-7.61-17-17 0-.55.45-1 1-1h3.5c.55 0 1 .45 1 1 0 1.25.2 2.45.57 3.57"
               ".11.35.03.74-.25 1.02l-2.2 2.2z";
    case KitIcon::card:
        return "M20 4H4c-1.11 0-1.99.89-1.99 2L2 18c0 1.11.89 2 2 2h16c1.11 0 2-.89 2-2V6c0-1.11-.89-2-2-2zm0 14H4v-6h16"
               "v6zm0-10H4V6h16v2z";
    case KitIcon::briefcase:
        return "M20 6h-4V4c0-1.11-.89-2-2-2h-4c-1.11 0-2 .89-2 2v2H4c-1.11 0-1.99.89-1.99 2L2 19c0 1.11.89 2 2 2h16c1.11"
               " 0 2-.89 2-2V8c0-1.11-.89-2-2-2zm-6 0h-4V4h4v2z";
    case KitIcon::note:
        return "M22 10l-6-6H4c-1.1 0-2 .9-2 2v12.01c0 1.1.9 1.99 2 1.99l16-.01c1.1 0 2-.89 2-1.99v-8zm-7-4.5l5.5 5.5H15"
               "V5.5z";
    case KitIcon::firstPage:
        return "M18.41 16.59L13.82 12l4.59-4.59L17 6l-6 6 6 6zM6 6h2v12H6z";
    case KitIcon::lastPage:
        return "M5.59 7.41L10.18 12l-4.59 4.59L7 18l6-6-6-6zM16 6h2v12h-2z";
    case KitIcon::today:
        return "M19 3h-1V1h-2v2H8V1H6v2H5c-1.11 0-1.99.9-1.99 2L3 19c0 1.1.89 2 2 2h14c1.1 0 2-.9 2-2V5c0-1.1-.9-2-2-2z"
               "m0 16H5V8h14v11zM7 10h5v5H7z";
    case KitIcon::weekView:
        return "M6 5H3c-.55 0-1 .45-1 1v12c0 .55.45 1 1 1h3c.55 0 1-.45 1-1V6c0-.55-.45-1-1-1zm14 0h-3c-.55 0-1 .45-1"
               " 1v12c0 .55.45 1 1 1h3c.55 0 1-.45 1-1V6c0-.55-.45-1-1-1zm-7 0h-3c-.55 0-1 .45-1 1v12c0 .55.45 1 1 1h3"
               "c.55 0 1-.45 1-1V6c0-.55-.45-1-1-1z";
    case KitIcon::calendarMonth:
        return "M17 12h-5v5h5v-5zM16 1v2H8V1H6v2H5c-1.11 0-1.99.9-1.99 2L3 19c0 1.1.89 2 2 2h14c1.1 0 2-.9 2-2V5c0-1.1"
               "-.9-2-2-2h-1V1h-2zm3 18H5V8h14v11z";
    case KitIcon::dateRange:
        return "M9 11H7v2h2v-2zm4 0h-2v2h2v-2zm4 0h-2v2h2v-2zm2-7h-1V2h-2v2H8V2H6v2H5c-1.11 0-1.99.9-1.99 2L3 20c0 1.1"
               ".89 2 2 2h14c1.1 0 2-.9 2-2V6c0-1.1-.9-2-2-2zm0 16H5V9h14v11z";
    case KitIcon::bolt:
        return "M7 2v11h3v9l7-12h-4l4-8z";
    case KitIcon::lock:
        return "M18 8h-1V6c0-2.76-2.24-5-5-5S7 3.24 7 6v2H6c-1.1 0-2 .9-2 2v10c0 1.1.9 2 2 2h12c1.1 0 2-.9 2-2V10"
               "c0-1.1-.9-2-2-2zm-6 9c-1.1 0-2-.9-2-2s.9-2 2-2 2 .9 2 2-.9 2-2 2zm3.1-9H8.9V6c0-1.71 1.39-3.1 3.1-3.1"
               " 1.71 0 3.1 1.39 3.1 3.1v2z";
    case KitIcon::visibility:
        return "M12 4.5C7 4.5 2.73 7.61 1 12c1.73 4.39 6 7.5 11 7.5s9.27-3.11 11-7.5c-1.73-4.39-6-7.5-11-7.5zM12 17"
               "c-2.76 0-5-2.24-5-5s2.24-5 5-5 5 2.24 5 5-2.24 5-5 5zm0-8c-1.66 0-3 1.34-3 3s1.34 3 3 3 3-1.34 3-3-1.34-3"
               "-3-3z";
    case KitIcon::visibilityOff:
        return "M12 7c2.76 0 5 2.24 5 5 0 .65-.13 1.26-.36 1.83l2.92 2.92c1.51-1.26 2.7-2.89 3.43-4.75-1.73-4.39-6-7.5"
               "-11-7.5-1.4 0-2.74.25-3.98.7l2.16 2.16C10.74 7.13 11.35 7 12 7zM2 4.27l2.28 2.28.46.46C3.08 8.3 1.78 10.02"
               " 1 12c1.73 4.39 6 7.5 11 7.5 1.55 0 3.03-.3 4.38-.84l.42.42L19.73 22 21 20.73 3.27 3 2 4.27zM7.53 9.8"
               "l1.55 1.55c-.05.21-.08.43-.08.65 0 1.66 1.34 3 3 3 .22 0 .44-.03.65-.08l1.55 1.55c-.67.33-1.41.53-2.2.53"
               "-2.76 0-5-2.24-5-5 0-.79.2-1.53.53-2.2zm4.31-.78l3.15 3.15.02-.16c0-1.66-1.34-3-3-3l-.17.01z";
    // The document sets no fill rule, so SVG's nonzero rule applies: the hole counts +1 from the
    // gear and -1 from its own outline, 0 in all, and stays empty. Wound the same way it would be
    // filled.
    case KitIcon::settings:
        // Eight teeth around a ring; the centre hole is wound the other way.
        return "M9.84 4.92L10.26 2.15A10 10 0 0 1 13.74 2.15L14.16 4.92A7.4 7.4 0 0 1 15.47 5.47L17.74 3.81A10 10 0 0 1"
               " 20.19 6.26L18.53 8.53A7.4 7.4 0 0 1 19.08 9.84L21.85 10.26A10 10 0 0 1 21.85 13.74L19.08 14.16A7.4 7.4 0 0"
               " 1 18.53 15.47L20.19 17.74A10 10 0 0 1 17.74 20.19L15.47 18.53A7.4 7.4 0 0 1 14.16 19.08L13.74 21.85A10 10 0"
               " 0 1 10.26 21.85L9.84 19.08A7.4 7.4 0 0 1 8.53 18.53L6.26 20.19A10 10 0 0 1 3.81 17.74L5.47 15.47A7.4 7.4 0 0"
               " 1 4.92 14.16L2.15 13.74A10 10 0 0 1 2.15 10.26L4.92 9.84A7.4 7.4 0 0 1 5.47 8.53L3.81 6.26A10 10 0 0 1 6.26"
               " 3.81L8.53 5.47A7.4 7.4 0 0 1 9.84 4.92ZM15.3 12A3.3 3.3 0 0 0 8.7 12A3.3 3.3 0 0 0 15.3 12Z";
    // Winding decides what is filled here too. The outer frame runs clockwise (+1), the inner one
    // anticlockwise (-1), and the display and keys clockwise again, so a key counts 1 - 1 + 1 = 1
    // and shows inside the empty frame.
    case KitIcon::calculator:
        // A frame around the display and three rows of keys.
        return "M5 2H19V22H5ZM7 4V20H17V4ZM8 5H16V9H8ZM8 11H10V13H8ZM11 11H13V13H11ZM14 11H16V13H14ZM8 14H10V16H8Z"
               "M11 14H13V16H11ZM14 14H16V19H14ZM8 17H10V19H8ZM11 17H13V19H11Z";
    case KitIcon::gift:
        // The lid and the box, split by the ribbon, under a bow of two loops.
        return "M3 7H11V10H3ZM13 7H21V10H13ZM4 11H11V21H4ZM13 11H20V21H13ZM12 7C10 2.5 5.5 3.5 7.5 7ZM12 7C14 2.5 18.5 3.5 16.5 7Z";
    case KitIcon::save:
        return "M17 3H5c-1.11 0-2 .9-2 2v14c0 1.1.89 2 2 2h14c1.1 0 2-.9 2-2V7l-4-4zm-5 16c-1.66 0-3-1.34-3-3s1.34-3 3-3"
               " 3 1.34 3 3-1.34 3-3 3zm3-10H5V5h10v4z";
    case KitIcon::cancel:
        return "M12 2C6.47 2 2 6.47 2 12s4.47 10 10 10 10-4.47 10-10S17.53 2 12 2zm5 13.59L15.59 17 12 13.41 8.41 17 7"
               " 15.59 10.59 12 7 8.41 8.41 7 12 10.59 15.59 7 17 8.41 13.41 12 17 15.59z";
    case KitIcon::truck:
        return "M20 8h-3V4H3c-1.1 0-2 .9-2 2v11h2c0 1.66 1.34 3 3 3s3-1.34 3-3h6c0 1.66 1.34 3 3 3s3-1.34 3-3h2v-5l-3-4z"
               "M6 18.5c-.83 0-1.5-.67-1.5-1.5s.67-1.5 1.5-1.5 1.5.67 1.5 1.5-.67 1.5-1.5 1.5zm13.5-9l1.96 2.5H17V9.5h2.5z"
               "m-1.5 9c-.83 0-1.5-.67-1.5-1.5s.67-1.5 1.5-1.5 1.5.67 1.5 1.5-.67 1.5-1.5 1.5z";
    case KitIcon::schedule:
        return "M11.99 2C6.47 2 2 6.48 2 12s4.47 10 9.99 10C17.52 22 22 17.52 22 12S17.52 2 11.99 2zM12 20c-4.42 0-8-3.58"
               "-8-8s3.58-8 8-8 8 3.58 8 8-3.58 8-8 8zm.5-13H11v6l5.25 3.15.75-1.23-4.5-2.67z";
    case KitIcon::personAdd:
        return "M15 12c2.21 0 4-1.79 4-4s-1.79-4-4-4-4 1.79-4 4 1.79 4 4 4zm-9-2V7H4v3H1v2h3v3h2v-3h3v-2H6zm9 4c-2.67 0-8"
               " 1.34-8 4v2h16v-2c0-2.66-5.33-4-8-4z";
    case KitIcon::pointOfSale:
        return "M17 2H7c-1.1 0-2 .9-2 2v2c0 1.1.9 2 2 2h10c1.1 0 2-.9 2-2V4c0-1.1-.9-2-2-2zm0 4H7V4h10v2zm3 16H4c-1.1 0-2-.9-2-2"
               "v-1h20v1c0 1.1-.9 2-2 2zm-1.47-11.81C18.21 9.47 17.49 9 16.7 9H7.3c-.79 0-1.51.47-1.83 1.19L2 18h20l-3.47-7.81z"
               "M9.5 16h-1v-1h1v1zm0-2h-1v-1h1v1zm0-2h-1v-1h1v1zm3 4h-1v-1h1v1zm0-2h-1v-1h1v1zm0-2h-1v-1h1v1zm3 4h-1v-1h1v1z"
               "m0-2h-1v-1h1v1zm0-2h-1v-1h1v1z";
    case KitIcon::bank:
        return "M4 10v7h3v-7H4zm6 0v7h3v-7h-3zM2 22h19v-3H2v3zm14-12v7h3v-7h-3zm-4.5-9L2 6v2h19V6l-9.5-5z";
    case KitIcon::qrCode:
        return "M3 11h8V3H3v8zm2-6h4v4H5V5zM3 21h8v-8H3v8zm2-6h4v4H5v-4zM13 3v8h8V3h-8zm6 6h-4V5h4v4zM19 19h2v2h-2zM13 13h2v2h-2z"
               "M15 15h2v2h-2zM13 17h2v2h-2zM15 19h2v2h-2zM17 17h2v2h-2zM17 13h2v2h-2zM19 15h2v2h-2z";
    case KitIcon::arrowForward:
        return "M12 4l-1.41 1.41L16.17 11H4v2h12.17l-5.58 5.59L12 20l8-8z";
    case KitIcon::info:
        return "M12 2C6.48 2 2 6.48 2 12s4.48 10 10 10 10-4.48 10-10S17.52 2 12 2zm1 15h-2v-6h2v6zm0-8h-2V7h2v2z";
    case KitIcon::checkCircle:
        return "M12 2C6.48 2 2 6.48 2 12s4.48 10 10 10 10-4.48 10-10S17.52 2 12 2zm-2 15l-5-5 1.41-1.41L10 14.17l7.59-7.59L19 8"
               "l-9 9z";
    case KitIcon::circle:
        return "M12 2C6.48 2 2 6.48 2 12s4.48 10 10 10 10-4.48 10-10S17.52 2 12 2zm0 18c-4.42 0-8-3.58-8-8s3.58-8 8-8 8 3.58 8 8-3.58 8-8 8z";
    case KitIcon::filter:
        return "M10 18h4v-2h-4v2zM3 6v2h18V6H3zm3 7h12v-2H6v2z";
    case KitIcon::receipt:
        return "M18 17H6v-2h12v2zm0-4H6v-2h12v2zm0-4H6V7h12v2zM3 22l1.5-1.5L6 22l1.5-1.5L9 22l1.5-1.5L12 22l1.5-1.5L15 22"
               "l1.5-1.5L18 22l1.5-1.5L21 22V2l-1.5 1.5L18 2l-1.5 1.5L15 2l-1.5 1.5L12 2l-1.5 1.5L9 2 7.5 3.5 6 2 4.5 3.5 3 2"
               "v20z";
    }
    // Each declared glyph has returned by now; this serves a value cast from outside the
    // enumeration and keeps the result a valid C string, not null.
    return "";
}

// Stretches the 24 × 24 grid over the target, so the target has to be square or the glyph is
// distorted; both callers pass a square.
void paintGlyph(QPainter& painter, const QRectF& target, KitIcon icon, QRgb colour)
{
    const QColor c = QColor::fromRgba(colour);
    // The HexRgb name has no alpha, so opacity goes in its own attribute: 0x80FF0000 gives fill
    // #ff0000 and fill-opacity 128 / 255 = 0.502. QByteArray::number writes a decimal point
    // whatever the locale, as SVG needs.
    const QByteArray svg = QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\">"
                                             "<path fill=\"")
        + c.name(QColor::HexRgb).toLatin1() + QByteArrayLiteral("\" fill-opacity=\"")
        + QByteArray::number(c.alphaF(), 'f', 3) + QByteArrayLiteral("\" d=\"") + pathOf(icon)
        + QByteArrayLiteral("\"/></svg>");
    QSvgRenderer renderer(svg);
    renderer.render(&painter, target);
}

// Paints from the outline at each request, so no bitmap is scaled up. Its state is fixed at
// construction, which lets clone copy it whole.
class GlyphEngine final : public QIconEngine {
public:
    GlyphEngine(KitIcon icon, QRgb colour) : m_icon(icon), m_colour(colour) {}

    // The on/off state has no effect, and of the modes only Disabled changes the look. The rect
    // may have any shape.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        QRgb colour = m_colour;
        // Keeps the red, green and blue bytes and scales the alpha to 38 %: 0xFF112233 has alpha
        // 255 * 38 / 100 = 96, giving 0x60112233. The multiplication must come first, since 38 /
        // 100 is 0 in integers.
        if (mode == QIcon::Disabled)
            colour = (colour & 0x00FFFFFFu) | (QRgb(qAlpha(colour) * 38 / 100) << 24);
        // The largest centred square: a 41 × 24 rect at the origin gives side 24 and x = 17 / 2.0
        // = 8.5. Dividing by 2.0 keeps the half pixel.
        const int side = std::min(rect.width(), rect.height());
        const QRectF square(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0, side, side);
        paintGlyph(*painter, square, m_icon, colour);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm(size);
        // A new QPixmap has undefined contents; without the fill, stray pixels could show around
        // the glyph.
        pm.fill(Qt::transparent);
        QPainter painter(&pm);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }
    // QIcon asks for a clone when a shared icon has to detach; the caller owns the result.
    QIconEngine* clone() const override { return new GlyphEngine(m_icon, m_colour); }

private:
    KitIcon m_icon;
    QRgb m_colour;
};

} // namespace

// Renders at physical pixels and only then gives the pixmap its ratio, so it takes up `size`
// logical pixels yet stays sharp on a dense screen.
QPixmap kitPixmap(KitIcon icon, QRgb colour, int size, qreal devicePixelRatio)
{
    // For example, 15 logical pixels at a ratio of 1.5 are 22.5, rounded to 23. The lower bound of
    // 1 avoids a null pixmap, on which no painter could start, when the size is 0 or the product
    // rounds to 0.
    const int physical = std::max(1, qRound(size * devicePixelRatio));
    QPixmap pm(physical, physical);
    pm.fill(Qt::transparent);
    {
        QPainter painter(&pm);
        painter.setRenderHint(QPainter::Antialiasing);
        paintGlyph(painter, QRectF(0, 0, physical, physical), icon, colour);
    }
    // Set only after painting, because a painter on a pixmap with a ratio works in logical
    // coordinates: a 48-pixel pixmap at ratio 2 is 24 units wide, so a glyph drawn 48 wide would
    // be cut to its top left quarter.
    pm.setDevicePixelRatio(devicePixelRatio);
    return pm;
}

QIcon kitIcon(KitIcon icon, QRgb colour)
{
    // QIcon takes ownership of the engine, so nothing deletes it here.
    return QIcon(new GlyphEngine(icon, colour));
}

// The bitmap is made once, for the ratio the parent has at this moment (1 without a parent), and
// is not redrawn here for another screen. The parent owns the label; without one, the caller does.
QLabel* kitIconLabel(KitIcon icon, QRgb colour, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    const qreal ratio = parent ? parent->devicePixelRatioF() : 1.0;
    label->setPixmap(kitPixmap(icon, colour, size, ratio));
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

// Reads the file once, here; the path is not kept. The renderer is a child of the widget and is
// deleted with it.
SvgPicture::SvgPicture(const QString& path, QWidget* parent) : QWidget(parent), m_renderer(new QSvgRenderer(path, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
}

bool SvgPicture::isValid() const
{
    return m_renderer->isValid();
}

QSize SvgPicture::sizeHint() const
{
    // An unreadable picture still asks for 24 × 24, so a layout can leave it a small place rather
    // than none.
    return m_renderer->isValid() ? m_renderer->defaultSize() : QSize(24, 24);
}

void SvgPicture::paintEvent(QPaintEvent*)
{
    if (!m_renderer->isValid())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Fits the picture's own proportions into the widget, growing or shrinking it: 100 × 50 in a
    // 60 × 60 widget becomes 60 × 30, drawn at (0, 15). The local name hides the widget's size(),
    // hence the this->.
    QSizeF size = QSizeF(m_renderer->defaultSize()).scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
    const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
    m_renderer->render(&p, target);
}

} // namespace zarv
