/*
 * Dims a widget and shows a spinner in its centre. cover() makes the overlay a child of the target
 * and watches the target's events, so that a resize of the target is carried over to the overlay.
 */
#include "kit/overlay/loading_overlay.h"

#include "kit/controls/busy_spinner.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace zarv {

LoadingOverlay::LoadingOverlay(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("loadingOverlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    m_spinner = new BusySpinner(SpinnerKind::fadingCircle, 0xFFFFFFFF, 50, this);
    auto* centre = new QVBoxLayout(this);
    centre->addWidget(m_spinner, 0, Qt::AlignCenter);
}

LoadingOverlay* LoadingOverlay::cover(QWidget* target)
{
    if (!target)
        return nullptr;
    auto* overlay = new LoadingOverlay(target);
    overlay->m_target = target;
    target->installEventFilter(overlay);
    overlay->setGeometry(target->rect());
    overlay->raise();
    overlay->show();
    return overlay;
}

void LoadingOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // fromRgba keeps the alpha, 0xCC or 204 of 255; building the QColor from the bare QRgb would
    // drop it and hide the target.
    p.fillRect(rect(), QColor::fromRgba(kDim));
}

bool LoadingOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target && event->type() == QEvent::Resize)
        setGeometry(m_target->rect());
    return QWidget::eventFilter(watched, event);
}

} // namespace zarv
