#pragma once

#include "kit/navigation/zarv_router.h"

#include <QPointer>
#include <QStackedWidget>
#include <QVariant>

#include <qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace zarv {

class ProviderScope;

/// The root navigator: a stack of pages, the top one shown. Named routes are built by
/// ZarvRouter::generateRoute inside the session's provider scope. UI thread only.
class RootNavigator : public QStackedWidget {
    Q_OBJECT
public:
    explicit RootNavigator(ProviderScope& scope, QWidget* parent = nullptr);
    ~RootNavigator() override;

    /// Pushes the page of a named route; completes with the result it is popped with.
    QCoro::Task<QVariant> pushNamed(QString name, QVariant arguments = {});
    /// Pushes `screen` (owned by the navigator from now on).
    QCoro::Task<QVariant> push(QWidget* screen, std::optional<PageTransitionType> transition);
    /// Starts a named route without waiting for its result.
    void openNamed(const QString& name, const QVariant& arguments = {});
    /// Removes the top page, completing its push with `result`. The first page stays: false
    /// when only it is left.
    bool pop(const QVariant& result = {});

    struct PageInfo {
        std::optional<ZarvRoutes> route;
        std::optional<PageTransitionType> transition;
        QWidget* widget = nullptr;
    };
    /// The pages, bottom first.
    std::vector<PageInfo> pages() const;
    QWidget* top() const;
    int depth() const { return int(m_pages.size()); }

Q_SIGNALS:
    void pagesChanged();

private:
    struct Page;
    QCoro::Task<QVariant> pushPage(QWidget* screen, std::optional<ZarvRoutes> route,
                                   std::optional<PageTransitionType> transition);

    ProviderScope& m_scope;
    std::vector<std::unique_ptr<Page>> m_pages;
};

/// The root navigator of the POS window (the toast service, the root application and the
/// forced sign-out reach the navigator through it); null while there is none.
RootNavigator* navigatorKey();
void setNavigatorKey(RootNavigator* navigator);

} // namespace zarv
