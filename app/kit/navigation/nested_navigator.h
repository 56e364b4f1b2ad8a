#pragma once

#include "kit/navigation/zarv_router.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace zarv {

class QirPageRoute;

/// Told of the pages a nested navigator pushes and pops, while it does so.
class NavigatorObserver {
public:
    virtual ~NavigatorObserver() = default;
    /// `route` is now on top of `previous` (null for the first page).
    virtual void didPush(QirPageRoute* route, QirPageRoute* previous) = 0;
    /// `route` has left the stack; `previous` is on top again. `route` is deleted soon after.
    virtual void didPop(QirPageRoute* route, QirPageRoute* previous) = 0;
};

/// A navigator inside a screen: a stack of pages built by name with the route generator it
/// is given (QirUtils::createPageRoute builds them), told the navigator as the settings'
/// host so that a page can be made in place. The first page, of `initialRoute`, is
/// in place at once; a page pushed later comes in with its own transition over the pages
/// below, which stay drawn until it has settled. The observers are told of every push (the
/// first page's included) and every pop. UI thread only.
class NestedNavigator : public QWidget {
    Q_OBJECT
public:
    using RouteGenerator = std::function<QirPageRoute*(const RouteSettings& settings)>;

    NestedNavigator(RouteGenerator onGenerateRoute, QList<std::shared_ptr<NavigatorObserver>> observers,
                    const QString& initialRoute = QStringLiteral("/"), QWidget* parent = nullptr);

    /// Builds the page of `name` and pushes it; the page, or null when none was built.
    QirPageRoute* pushNamed(const QString& name, const QVariant& arguments = {});
    /// Removes the top page. The first page stays: false when only it is left.
    bool pop();

    QirPageRoute* top() const;
    int depth() const { return int(m_pages.size()); }
    /// The pages, bottom first.
    QList<QirPageRoute*> pages() const { return m_pages; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QirPageRoute* push(const RouteSettings& settings, bool initial);
    /// Draws only the top page once it covers the others.
    void hideCoveredPages();

    RouteGenerator m_generate;
    QList<std::shared_ptr<NavigatorObserver>> m_observers;
    QList<QirPageRoute*> m_pages;
};

} // namespace zarv
