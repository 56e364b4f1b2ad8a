/*
 * Keeps the whole text apart from the cut copy the base label shows, and cuts afresh from the
 * whole text on every resize, so a widened label regains its letters.
 */
#include "features/sale/presentation/elided_label.h"

#include <QFontMetrics>

namespace zarv {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent), m_fullText(text)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    QLabel::setText(text);
}

void ElidedLabel::setFullText(const QString& text)
{
    m_fullText = text;
    elide();
    updateGeometry();
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Zero width lets a layout squeeze the label below its text, which is what makes the cutting
    // happen.
    return QSize(0, QLabel::minimumSizeHint().height());
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Measured on the whole text; measuring the cut one would keep a shortened label from asking
    // for its room back.
    return QSize(metrics.horizontalAdvance(m_fullText) + 2, QLabel::sizeHint().height());
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide()
{
    const QFontMetrics metrics(font());
    QLabel::setText(metrics.elidedText(m_fullText, Qt::ElideRight, qMax(0, contentsRect().width())));
}

} // namespace zarv
