/*
 * Draws the check boxes itself and gives push buttons a least width, leaving the rest to Fusion.
 * Colours and width are worked out once from the settings, so a changed theme needs a new style
 * object. Polishing a button records the width it was given in a property on that button, and
 * unpolishing reads the record to undo it.
 */
#include "kit/theme/qir_style.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>

namespace zarv {

// The mask drops the text colour's own alpha before 0x8A (138 of 255) goes in: 0xFF212121 becomes
// 0x8A212121.
QirStyle::QirStyle(const ThemeSettings& settings)
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))),
      m_fill(settings.primaryButtonBackgroundColor),
      m_mark(settings.primaryButtonTextColor),
      m_outline((settings.textColor & 0x00FFFFFFu) | 0x8A000000u), // the text colour at 54 %
      m_buttonWidth(int(15 * settings.spacing))
{
}

namespace {

/// The least width the style gave a push button, kept on the button.
constexpr char kGivenWidth[] = "qirStyleMinimumWidth";

} // namespace

void QirStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    auto* button = qobject_cast<QPushButton*>(widget);
    // A button polished again still has the minimum from the first time and is left alone.
    if (!button || button->minimumWidth() != 0 || button->maximumWidth() != QWIDGETSIZE_MAX)
        return;
    // The content's least width with the padding and border the button is drawn with.
    QStyleOptionButton option;
    option.initFrom(button);
    // The button's own style() is asked, not this object, so that the style sheet's padding
    // counts.
    const int least = button->style()->sizeFromContents(CT_PushButton, &option, QSize(m_buttonWidth, 0), button).width();
    button->setMinimumWidth(least);
    button->setProperty(kGivenWidth, least);
}

void QirStyle::unpolish(QWidget* widget)
{
    const QVariant given = widget->property(kGivenWidth);
    if (given.isValid()) {
        // A button given 140 here and set to 200 by its screen since then keeps the 200.
        if (widget->minimumWidth() == given.toInt())
            widget->setMinimumWidth(0);
        widget->setProperty(kGivenWidth, QVariant());
    }
    QProxyStyle::unpolish(widget);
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
    // An indicator 20 wide leaves a box of 17, and the mark's pen is then 17 / 7, about 2.4 wide.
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
        // The pen of 2 reaches 1 beyond its path; with this extra half the outline ends 1 inside
        // the indicator's edge.
        painter->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    }
    painter->restore();
}

} // namespace zarv
