#pragma once

#include "kit/navigation/zarv_router.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>

class QVariantAnimation;

namespace zarv {

namespace QirUtils {
/// Builds the screen of one route name as a child of `parent` (the page's surface).
using PageBuilder = std::function<QWidget*(QWidget* parent)>;
} // namespace QirUtils

/// How a page route comes in.
struct PageRouteOptions {
    /// Slide in over the darkening backdrop (700 ms); false: the page is simply there.
    bool animate = true;
};

/// A page of a nested navigator (NestedNavigator) drawn as two layers: below, a black
/// backdrop whose opacity follows the page's transition from 0 to 0.6; above, the screen on
/// the page background, sliding in from one full width to the right to its place along an
/// ease-in-out curve. The transition lasts 700 ms, or nothing at all when the page is not
/// animated (it is then in place at once). The page owns its screen.
class QirPageRoute : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTransitionMs = 700;
    static constexpr double kBackdropOpacity = 0.6;

    QirPageRoute(QString name, QWidget* screen, PageRouteOptions options, QWidget* parent = nullptr);
    /// The page with the screen `build` makes inside it (null: an empty page). Under the
    /// application's style sheet a screen built in place is styled once; one moved into the
    /// page afterwards is styled again, widget by widget.
    QirPageRoute(QString name, const QirUtils::PageBuilder& build, PageRouteOptions options, QWidget* parent = nullptr);

    /// The route name the page was built for.
    QString name() const { return m_name; }
    QWidget* screen() const { return m_screen; }
    bool animates() const { return m_animate; }

    /// Plays the transition from its start (the navigator calls it when it pushes the
    /// page); a page that does not animate is in place at once.
    void enter();
    /// Puts the page in place without a transition (the navigator's first page).
    void showInPlace();
    /// Whether the transition has ended (or never ran because the page is in place).
    bool isSettled() const;

    /// 0 … 1: where the transition stands, after the curve.
    double progress() const { return m_progress; }
    /// The backdrop's opacity now: 0.6 of the progress.
    double backdropOpacity() const { return kBackdropOpacity * m_progress; }
    /// How far the screen is from its place, in page widths: 1 at the start, 0 in place.
    double screenOffset() const { return 1.0 - m_progress; }
    /// The transition's driver (tests step it with setCurrentTime).
    QVariantAnimation* transition() const { return m_transition; }

Q_SIGNALS:
    /// The transition has ended; the page covers what lies below it.
    void settled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setProgress(double progress);
    void placeSurface();

    QString m_name;
    bool m_animate;
    double m_progress = 0.0;
    QWidget* m_surface;
    QPointer<QWidget> m_screen;
    QVariantAnimation* m_transition;
};

namespace QirUtils {

/// The screens of a nested navigator by route name.
using PageRoutes = std::map<QString, PageBuilder>;

/// The page of `settings.name` from `routes`, sliding in over a darkening backdrop for
/// 700 ms, or in place at once with `{.animate = false}`. The page is made inside
/// `settings.host` (when given) and its screen inside the page. A name missing from `routes`
/// is a programming error: it is logged and the page stays empty.
QirPageRoute* createPageRoute(const RouteSettings& settings, const PageRoutes& routes, PageRouteOptions options = {});

} // namespace QirUtils

} // namespace zarv
