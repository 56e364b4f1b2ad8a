/*
 * Shows a screen on an opaque surface that moves sideways into place over a black backdrop. One
 * progress value from 0 to 1 drives it all: the animation feeds setProgress, which moves the
 * surface and repaints the backdrop. Both ways in, enter and showInPlace, end at progress 1 with
 * the settled signal.
 */
#include "kit/navigation/qir_page_route.h"

#include "foundation/runtime/programmer_error.h"
#include "kit/theme/theme_data.h"

#include <QEasingCurve>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace zarv {

namespace {

/// The standard ease-in-out: a cubic Bézier through (0.42, 0) and (0.58, 1).
QEasingCurve easeInOut()
{
    // The curve starts at (0, 0); the first two points are its control points and the third its
    // end.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

} // namespace

QirPageRoute::QirPageRoute(QString name, QWidget* screen, PageRouteOptions options, QWidget* parent)
    : QirPageRoute(std::move(name), [screen](QWidget*) { return screen; }, options, parent)
{}

QirPageRoute::QirPageRoute(QString name, const QirUtils::PageBuilder& build, PageRouteOptions options, QWidget* parent)
    : QWidget(parent), m_name(std::move(name)), m_animate(options.animate), m_surface(new QWidget(this))
{
    setObjectName(QStringLiteral("qirPageRoute"));
    // The surface keeps a screen without a background of its own from showing the backdrop.
    m_surface->setObjectName(QStringLiteral("qirPageSurface"));
    m_surface->setAutoFillBackground(true);
    QPalette surface = m_surface->palette();
    surface.setColor(QPalette::Window, QColor::fromRgba(currentTheme().scaffoldBackgroundColor));
    m_surface->setPalette(surface);
    auto* column = new QVBoxLayout(m_surface);
    column->setContentsMargins(0, 0, 0, 0);
    // The builder runs during construction, before the transition exists. Without a builder, or
    // when it returns null, the surface stays empty.
    m_screen = build ? build(m_surface) : nullptr;
    if (m_screen)
        column->addWidget(m_screen);

    m_transition = new QVariantAnimation(this);
    m_transition->setDuration(m_animate ? kTransitionMs : 0);
    m_transition->setStartValue(0.0);
    m_transition->setEndValue(1.0);
    m_transition->setEasingCurve(easeInOut());
    connect(m_transition, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { setProgress(value.toDouble()); });
    connect(m_transition, &QVariantAnimation::finished, this, [this] {
        setProgress(1.0);
        Q_EMIT settled();
    });
    placeSurface();
}

void QirPageRoute::enter()
{
    // Without animation, settled is emitted before enter returns, so listeners must be connected
    // by then.
    if (!m_animate) {
        showInPlace();
        return;
    }
    m_transition->stop();
    m_transition->setCurrentTime(0);
    // Set by hand because the animation reports a value only when it changes, and a rewind to 0
    // may change nothing.
    setProgress(0.0);
    m_transition->start();
}

void QirPageRoute::showInPlace()
{
    m_transition->stop();
    setProgress(1.0);
    // An animation stopped partway emits no finished signal, so settled is emitted here.
    Q_EMIT settled();
}

bool QirPageRoute::isSettled() const
{
    // The last animation step sets the progress to 1 while the transition still runs, so the
    // progress alone would report too early.
    return m_progress >= 1.0 && m_transition->state() != QAbstractAnimation::Running;
}

void QirPageRoute::setProgress(double progress)
{
    m_progress = std::clamp(progress, 0.0, 1.0);
    placeSurface();
    update();
}

void QirPageRoute::placeSurface()
{
    // The surface keeps its full size and only shifts, so the screen is not laid out anew at each
    // step. With a width of 801 and an offset of 0.5, x is 401.
    const int x = int(std::lround(width() * screenOffset()));
    m_surface->setGeometry(x, 0, width(), height());
}

void QirPageRoute::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The offset is a share of the width, so a resize during the transition moves the surface too.
    placeSurface();
}

void QirPageRoute::paintEvent(QPaintEvent*)
{
    const double opacity = backdropOpacity();
    if (opacity <= 0.0)
        return;
    QPainter painter(this);
    // An opacity of 0.5 gives an alpha of 128; pages beneath show through the rest.
    painter.fillRect(rect(), QColor(0, 0, 0, int(std::lround(255 * opacity))));
}

namespace QirUtils {

QirPageRoute* createPageRoute(const RouteSettings& settings, const PageRoutes& routes, PageRouteOptions options)
{
    const auto it = routes.find(settings.name);
    // An unknown name, or one with a null builder, falls back to a route with an empty surface.
    ZARV_ASSERT_OR(it != routes.end() && it->second,
                   return new QirPageRoute(settings.name, static_cast<QWidget*>(nullptr), options, settings.host));
    return new QirPageRoute(settings.name, it->second, options, settings.host);
}

} // namespace QirUtils

} // namespace zarv
