/*
 * Draws the kit's icons from SVG outlines held in the code, and whole SVG pictures from a path.
 * Both icon routes end in paintGlyph, which renders at the target size instead of scaling a
 * finished bitmap. A kitIcon stores just the glyph and colour and draws on request, while
 * kitPixmap draws once for a given pixel ratio. SvgPicture loads its file once and repaints from
 * that renderer.
 */
#include "shared/ui/kit_icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

namespace zarv {

namespace {

/// The outlines on a 24 × 24 grid.
const char* pathOf(KitIcon icon)
{
    // There is no default case, so a compiler can warn when a new KitIcon has no outline here.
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
    }
    return "";
}

void paintGlyph(QPainter& painter, const QRectF& target, KitIcon icon, QRgb colour)
{
    const QColor c = QColor::fromRgba(colour);
    // The HexRgb name carries no alpha, so opacity travels separately in fill-opacity: an alpha of
    // 128 is written as 0.502.
    const QByteArray svg = QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\">"
                                             "<path fill=\"")
        + c.name(QColor::HexRgb).toLatin1() + QByteArrayLiteral("\" fill-opacity=\"")
        + QByteArray::number(c.alphaF(), 'f', 3) + QByteArrayLiteral("\" d=\"") + pathOf(icon)
        + QByteArrayLiteral("\"/></svg>");
    QSvgRenderer renderer(svg);
    renderer.render(&painter, target);
}

class GlyphEngine final : public QIconEngine {
public:
    GlyphEngine(KitIcon icon, QRgb colour) : m_icon(icon), m_colour(colour) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        QRgb colour = m_colour;
        // Disabled icons keep their RGB and drop to 38 percent of their alpha. Multiplying before
        // the integer division keeps the precision: 255 * 38 / 100 gives 96.
        if (mode == QIcon::Disabled)
            colour = (colour & 0x00FFFFFFu) | (QRgb(qAlpha(colour) * 38 / 100) << 24);
        const int side = std::min(rect.width(), rect.height());
        // The largest centred square: a 40 × 24 rectangle gives a side of 24 and an x offset of 8.
        const QRectF square(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0, side, side);
        paintGlyph(*painter, square, m_icon, colour);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm(size);
        // A new pixmap has undefined contents, so it must be cleared before the glyph is drawn
        // over it.
        pm.fill(Qt::transparent);
        QPainter painter(&pm);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }
    QIconEngine* clone() const override { return new GlyphEngine(m_icon, m_colour); }

private:
    KitIcon m_icon;
    QRgb m_colour;
};

} // namespace

QPixmap kitPixmap(KitIcon icon, QRgb colour, int size, qreal devicePixelRatio)
{
    // A size of 24 at ratio 1.5 gives 36 physical pixels. The minimum of 1 keeps the pixmap
    // non-null, so a painter can open on it.
    const int physical = std::max(1, qRound(size * devicePixelRatio));
    QPixmap pm(physical, physical);
    pm.fill(Qt::transparent);
    {
        QPainter painter(&pm);
        painter.setRenderHint(QPainter::Antialiasing);
        paintGlyph(painter, QRectF(0, 0, physical, physical), icon, colour);
    }
    // Set after painting, because a painter scales its coordinates by the ratio: set earlier, the
    // 36-pixel target would be drawn 54 pixels wide.
    pm.setDevicePixelRatio(devicePixelRatio);
    return pm;
}

QIcon kitIcon(KitIcon icon, QRgb colour)
{
    // QIcon takes ownership of the engine.
    return QIcon(new GlyphEngine(icon, colour));
}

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
    // An unreadable picture still claims a 24 × 24 place in a layout, though paintEvent draws
    // nothing for it.
    return m_renderer->isValid() ? m_renderer->defaultSize() : QSize(24, 24);
}

void SvgPicture::paintEvent(QPaintEvent*)
{
    if (!m_renderer->isValid())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Fits the picture without distortion: 100 × 50 in an 80 × 80 widget becomes 80 × 40, drawn 20
    // from the top.
    QSizeF size = QSizeF(m_renderer->defaultSize()).scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
    const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
    m_renderer->render(&p, target);
}

} // namespace zarv
