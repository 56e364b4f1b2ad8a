/*
 * Draws a busy indicator in one of three shapes from a single looping animation value. The
 * constructor starts a driver that runs from 0 to 1 without end, and each new value asks for a
 * repaint. paintEvent() derives the whole picture from the driver's current value, so no frame
 * depends on the one before.
 */
#include "kit/controls/busy_spinner.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>

namespace zarv {

namespace {

int cycleOf(SpinnerKind kind)
{
    switch (kind) {
    case SpinnerKind::circular: return 1333;
    case SpinnerKind::fadingCircle: return 1200;
    case SpinnerKind::foldingCube: return 2400;
    }
    return 1200;
}

/// 0 … 1 … 0 over the cycle, eased at both ends.
double breathe(double t)
{
    return 0.5 - 0.5 * std::cos(2 * std::numbers::pi * t);
}

} // namespace

BusySpinner::BusySpinner(SpinnerKind kind, QRgb colour, int size, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_colour(colour), m_size(size)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
    m_driver = new QVariantAnimation(this);
    m_driver->setStartValue(0.0);
    m_driver->setEndValue(1.0);
    m_driver->setDuration(cycleOf(kind));
    // -1 repeats without end, so each shape has to look the same at 0 and at 1, or it would jump
    // at the wrap.
    m_driver->setLoopCount(-1);
    connect(m_driver, &QVariantAnimation::valueChanged, this, [this] { update(); });
    m_driver->start();
}

void BusySpinner::setStrokeWidth(double width)
{
    m_strokeWidth = width;
    update();
}

void BusySpinner::setAlternateColour(QRgb colour)
{
    m_alternate = colour;
    update();
}

int BusySpinner::cycleMs() const
{
    return m_driver->duration();
}

bool BusySpinner::isRunning() const
{
    return m_driver->state() == QAbstractAnimation::Running;
}

void BusySpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = m_driver->currentValue().toDouble();
    const QColor colour = QColor::fromRgba(m_colour);
    const QRectF box(0, 0, width(), height());
    const QPointF centre = box.center();
    switch (m_kind) {
    case SpinnerKind::circular: {
        // The pen straddles the arc's path, so half its width plus one pixel stays free: a width
        // of 3 gives an inset of 2.5.
        const double inset = m_strokeWidth / 2 + 1;
        const QRectF arc = box.adjusted(inset, inset, -inset, -inset);
        QPen pen(colour, m_strokeWidth);
        pen.setCapStyle(Qt::SquareCap);
        p.setPen(pen);
        const double start = 360.0 * t * 2;          // two turns per cycle
        const double span = 30 + 240 * breathe(t);   // the arc grows and shrinks
        // drawArc() counts sixteenths of a degree anticlockwise; the minus signs turn the arc
        // clockwise. At t = 0.25 the start is 180 degrees and the length 30 + 240 × 0.5 = 150.
        p.drawArc(arc, int(-start * 16), int(-span * 16));
        break;
    }
    case SpinnerKind::fadingCircle: {
        const double radius = box.width() / 2;
        const double dot = radius * 0.15;
        for (int i = 0; i < 12; ++i) {
            // Adding 1 keeps the argument of fmod() from going negative. At t = 0.25 dot 3 has
            // phase 0, dot 2 has 0.083 and a strength of about 0.87; from phase 0.625 on a dot is
            // invisible.
            const double phase = std::fmod(t - i / 12.0 + 1.0, 1.0); // 0 when this dot is brightest
            QColor c = colour;
            c.setAlphaF(colour.alphaF() * std::max(0.0, 1.0 - phase * 1.6));
            const double angle = 2 * std::numbers::pi * i / 12.0 - std::numbers::pi / 2;
            const QPointF at(centre.x() + (radius - dot) * std::cos(angle), centre.y() + (radius - dot) * std::sin(angle));
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawEllipse(at, dot, dot);
        }
        break;
    }
    case SpinnerKind::foldingCube: {
        // Four squares in a diamond; each folds away and back in turn.
        const double side = box.width() / (2 * std::numbers::sqrt2);
        // The turned 2 by 2 block has a diagonal of 2 × side × √2, which is the box width: 40
        // pixels give a side of about 14.1.
        p.translate(centre);
        p.rotate(45);
        const QPointF corners[4] = {{-side, -side}, {0, -side}, {0, 0}, {-side, 0}};
        for (int k = 0; k < 4; ++k) {
            const double phase = std::fmod(t - k * 0.1 + 1.0, 1.0);
            double visible = 0.0; // folded away at the start and end of its turn
            // Fades in, holds, then fades out: phase 0.175 gives 0.075 / 0.15, half strength.
            if (phase >= 0.1 && phase < 0.25)
                visible = (phase - 0.1) / 0.15;
            else if (phase >= 0.25 && phase < 0.75)
                visible = 1.0;
            else if (phase >= 0.75 && phase < 0.9)
                visible = (0.9 - phase) / 0.15;
            QColor c = k % 2 ? QColor::fromRgba(alternateColour()) : colour;
            c.setAlphaF(c.alphaF() * visible);
            p.fillRect(QRectF(corners[k], QSizeF(side, side)).adjusted(0.5, 0.5, -0.5, -0.5), c);
        }
        break;
    }
    }
}

} // namespace zarv
