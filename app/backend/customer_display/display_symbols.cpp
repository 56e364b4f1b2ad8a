/*
 * Paints the line symbols, the diagonal gradient and the turning ring of the customer window
 * directly with QPainter, so none of them needs an image file. A symbol view keeps a symbol and a
 * colour; on each paint it scales the painter and hands it to one drawing function whose
 * coordinates are fixed to a 24-unit box. The ring's timer and paint handler share one angle: the
 * timer advances it and asks for a repaint.
 */
#include "backend/customer_display/display_symbols.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace zarv {

namespace {

/// Draws `symbol` in a 24 × 24 box (the painter is scaled to the widget).
void drawDisplaySymbol(QPainter& p, DisplaySymbol symbol)
{
    switch (symbol) {
    case DisplaySymbol::shop: {
        QPainterPath awning;
        awning.moveTo(3.5, 9.5);
        awning.lineTo(5.2, 4);
        awning.lineTo(18.8, 4);
        awning.lineTo(20.5, 9.5);
        awning.closeSubpath();
        p.drawPath(awning);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock, so
        // each arc here is the lower half of a circle. Three of them, 5.67 units wide, span 3.5 to
        // about 20.5, the awning's lower edge.
        for (int i = 0; i < 3; ++i)
            p.drawArc(QRectF(3.5 + i * 5.67, 6.7, 5.67, 5.67), 180 * 16, 180 * 16);
        p.drawPolyline(QPolygonF({{5, 12.6}, {5, 20}, {19, 20}, {19, 12.6}}));
        p.drawPolyline(QPolygonF({{10, 20}, {10, 15.4}, {14, 15.4}, {14, 20}}));
        break;
    }
    case DisplaySymbol::cart:
        p.drawPolyline(QPolygonF({{2, 3}, {5, 3}, {7.5, 15}, {19, 15}, {21, 7}, {6, 7}}));
        p.drawEllipse(QPointF(9, 19), 1.6, 1.6);
        p.drawEllipse(QPointF(17, 19), 1.6, 1.6);
        break;
    case DisplaySymbol::offerTag:
        p.drawPolygon(QPolygonF({{3, 3}, {12, 3}, {21, 12}, {12, 21}, {3, 12}}));
        p.drawEllipse(QPointF(7.5, 7.5), 1.5, 1.5);
        break;
    case DisplaySymbol::phone:
        p.drawRoundedRect(QRectF(7, 2, 10, 20), 2, 2);
        p.drawLine(QPointF(10.5, 18.5), QPointF(13.5, 18.5));
        break;
    case DisplaySymbol::hanger:
        // The hook runs from three o'clock over the top to its lowest point (12, 7), where the
        // polyline takes over.
        p.drawArc(QRectF(10, 3, 4, 4), 0, 270 * 16);
        p.drawPolyline(QPolygonF({{12, 7}, {12, 9}, {2.5, 17}, {21.5, 17}, {12, 9}}));
        break;
    case DisplaySymbol::fastFood:
        p.drawChord(QRectF(3, 4, 18, 12), 0, 180 * 16);
        p.drawLine(QPointF(3, 13), QPointF(21, 13));
        p.drawRoundedRect(QRectF(3, 15.5, 18, 4), 1.5, 1.5);
        break;
    case DisplaySymbol::star: {
        QPolygonF star;
        // Ten points 36° apart alternate between the outer and the inner radius. The first, at
        // -90°, is the top tip (12, 2), because y grows downwards.
        for (int i = 0; i < 10; ++i) {
            const double radius = i % 2 == 0 ? 10 : 4.2;
            const double angle = -M_PI / 2 + i * M_PI / 5;
            star << QPointF(12 + radius * std::cos(angle), 12 + radius * std::sin(angle));
        }
        p.drawPolygon(star);
        break;
    }
    }
}

} // namespace

DisplaySymbolView::DisplaySymbolView(DisplaySymbol symbol, int side, QColor colour, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_colour(std::move(colour))
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
}

void DisplaySymbolView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(width() / 24.0, height() / 24.0);
    QPen pen(m_colour, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    drawDisplaySymbol(p, m_symbol);
}

DisplayGradientBackground::DisplayGradientBackground(QWidget* parent) : QWidget(parent) {}

void DisplayGradientBackground::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0.0, QColor(0xFF667EEAu));
    gradient.setColorAt(0.5, QColor(0xFF764BA2u));
    gradient.setColorAt(1.0, QColor(0xFF667EEAu));
    p.fillRect(rect(), gradient);
}

DisplaySpinner::DisplaySpinner(int side, QWidget* parent) : QWidget(parent)
{
    setFixedSize(side, side);
    startTimer(50);
}

void DisplaySpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    // A start angle that falls as m_angle grows turns the arc clockwise; the inset keeps the
    // 3-pixel pen inside the widget.
    p.drawArc(rect().adjusted(3, 3, -3, -3), -m_angle * 16, 270 * 16);
}

void DisplaySpinner::timerEvent(QTimerEvent*)
{
    // A look only: nothing depends on its pace.
    m_angle = (m_angle + 12) % 360;
    // 12° every 50 ms is a full turn in about 1.5 s.
    update();
}

} // namespace zarv
