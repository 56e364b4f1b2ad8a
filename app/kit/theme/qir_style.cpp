#include "kit/theme/qir_style.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

namespace zarv {

QirStyle::QirStyle(const ThemeSettings& settings)
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))),
      m_fill(settings.primaryButtonBackgroundColor),
      m_mark(settings.primaryButtonTextColor),
      m_outline((settings.textColor & 0x00FFFFFFu) | 0x8A000000u) // the text colour at 54 %
{
}

void QirStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    if (element != PE_IndicatorCheckBox) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const bool checked = option->state & (State_On | State_NoChange);
    const bool enabled = option->state & State_Enabled;
    const QRectF box = QRectF(option->rect).adjusted(1.5, 1.5, -1.5, -1.5);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (!enabled)
        painter->setOpacity(0.38);
    if (checked) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor::fromRgba(m_fill));
        painter->drawRoundedRect(box, 2, 2);
        QPen pen(QColor::fromRgba(m_mark), std::max(1.5, box.width() / 7));
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        if (option->state & State_NoChange) {
            painter->drawLine(QPointF(box.left() + box.width() * 0.25, box.center().y()),
                              QPointF(box.right() - box.width() * 0.25, box.center().y()));
        } else {
            QPainterPath mark;
            mark.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
            mark.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72);
            mark.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.30);
            painter->drawPath(mark);
        }
    } else {
        painter->setPen(QPen(QColor::fromRgba(m_outline), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    }
    painter->restore();
}

} // namespace zarv
