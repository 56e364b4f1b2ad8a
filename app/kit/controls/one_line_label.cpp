/*
 * Replaces QLabel's painting so that the text is elided afresh from the current width at each
 * paint.
 */
#include "kit/controls/one_line_label.h"

#include <QPainter>
#include <QStyle>

namespace zarv {

QSize OneLineLabel::minimumSizeHint() const
{
    // With QLabel's own minimum width a layout could not shrink the label below its text.
    return QSize(0, QLabel::minimumSizeHint().height());
}

QString OneLineLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void OneLineLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Qt::Alignment align = alignment();
    if (!(align & Qt::AlignVertical_Mask))
        align |= Qt::AlignVCenter;
    style()->drawItemText(&painter, contentsRect(), int(align), palette(), isEnabled(), shownText(), foregroundRole());
}

} // namespace zarv
