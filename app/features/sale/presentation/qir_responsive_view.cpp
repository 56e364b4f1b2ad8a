/*
 * Shows content made by a builder function and replaces it when the class of the enclosing window
 * changes. Window changes arrive through event() when the view is itself the window, and through
 * eventFilter() on the window otherwise. Both lead to recompute(), which compares fresh info with
 * m_info and calls rebuild() only when screenState differs.
 */
#include "features/sale/presentation/qir_responsive_view.h"

#include <QEvent>
#include <QVBoxLayout>

namespace zarv {

QirResponsiveView::QirResponsiveView(Builder builder, QWidget* parent)
    : QWidget(parent), m_builder(std::move(builder))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_info = infoOf(this);
    followWindow();
    rebuild();
}

QirResponsiveView::~QirResponsiveView() = default;

ResponsiveInfo QirResponsiveView::infoOf(const QWidget* widget)
{
    const QWidget* window = widget ? widget->window() : nullptr;
    if (!window)
        return ResponsiveInfo::fromWindow(QSizeF());
    return ResponsiveInfo::fromWindow(QSizeF(window->size()), window->devicePixelRatioF());
}

bool QirResponsiveView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
        followWindow();
        recompute();
        break;
    case QEvent::Resize:
        // Inside another window the view's own resize is ignored, as the filter reports the
        // window's.
        if (window() == this)
            recompute();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool QirResponsiveView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && m_window != this) {
        const QEvent::Type type = event->type();
        if (type == QEvent::Resize || type == QEvent::ScreenChangeInternal)
            recompute();
    }
    return QWidget::eventFilter(watched, event);
}

void QirResponsiveView::followWindow()
{
    QWidget* now = window();
    if (now == m_window)
        return;
    // The filter leaves the old window first, so a view moved between windows reacts to its
    // present one only.
    if (m_window && m_window != this)
        m_window->removeEventFilter(this);
    m_window = now;
    if (m_window && m_window != this)
        m_window->installEventFilter(this);
}

void QirResponsiveView::recompute()
{
    const ResponsiveInfo next = infoOf(this);
    if (next == m_info)
        return;
    // Compared before m_info is overwritten, or the two classes would always be equal.
    const bool classChanged = next.screenState != m_info.screenState;
    m_info = next;
    if (classChanged)
        rebuild();
    Q_EMIT infoChanged(m_info);
}

void QirResponsiveView::rebuild()
{
    // Deleted at once, so the old content has left the layout before its successor enters.
    if (m_content)
        delete m_content.data();
    m_content = m_builder ? m_builder(m_info, this) : nullptr;
    if (m_content)
        layout()->addWidget(m_content);
}

} // namespace zarv
