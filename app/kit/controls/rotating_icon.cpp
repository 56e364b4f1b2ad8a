/*
 * Spins a hidden child by painting a turned snapshot of it. An endless animation runs from 0 to 1
 * and asks for a repaint at each step; paintEvent() turns that value into an angle. The widget's
 * size is fixed from the child's at construction.
 */
#include "kit/controls/rotating_icon.h"

#include <QPainter>
#include <QVariantAnimation>

namespace zarv {

RotatingIcon::RotatingIcon(QWidget* child, QWidget* parent) : QWidget(parent), m_child(child)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_child->setParent(this);
    m_child->setAttribute(Qt::WA_TranslucentBackground);
    m_child->adjustSize();
    m_child->hide(); // drawn through render(), never on screen itself
    setFixedSize(m_child->size());

    m_driver = new QVariantAnimation(this);
    m_driver->setStartValue(0.0);
    m_driver->setEndValue(1.0);
    m_driver->setDuration(kCycleMs);
    m_driver->setLoopCount(-1);
    connect(m_driver, &QVariantAnimation::valueChanged, this, [this] { update(); });
    m_driver->start();
}

double RotatingIcon::turn() const
{
    return m_driver->currentValue().toDouble();
}

double RotatingIcon::angle() const
{
    // The rounded pi cancels out in paintEvent(): a turn of 0.25 gives 1.570795, which becomes 90
    // degrees.
    return turn() * 2 * 3.14159;
}

bool RotatingIcon::isTurning() const
{
    return m_driver->state() == QAbstractAnimation::Running;
}

QSize RotatingIcon::sizeHint() const
{
    return m_child->size();
}

void RotatingIcon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // QRectF gives the true middle, (12, 12) for 24 × 24, where the integer QRect would give (11,
    // 11).
    const QPointF centre = QRectF(rect()).center();
    p.translate(centre);
    p.rotate(angle() * 180.0 / 3.14159);
    p.translate(-centre);
    // Taken at each paint, so changes in the child show up.
    const QPixmap picture = m_child->grab();
    p.drawPixmap(QRectF(rect()), picture, QRectF(picture.rect()));
}

} // namespace zarv
