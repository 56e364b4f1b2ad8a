#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

namespace zarv {

class DynamicTabView;
class NestedNavigator;
class ProviderScope;

/// The first page of the sale home's navigator: the library tabs.
class QirSaleTabbar : public QWidget {
    Q_OBJECT
public:
    QirSaleTabbar(ProviderScope& scope, NestedNavigator* const* navigator, QWidget* parent = nullptr);
    DynamicTabView* tabView() const { return m_tabView; }

private:
    DynamicTabView* m_tabView;
};

/// The navigator of the sale home's main area. "/" is the tab strip with the library and
/// the favourite pages; "/category", "/service", "/product" and "/discount" are the framed
/// catalogue pages, each sliding in from the right over a darkening backdrop (700 ms). A
/// catalogue page that this build does not have is not pushed, nor is any other name.
/// Tab and Backtab move the focus only among the controls of the page on top, wrapping
/// around at its ends, so the keyboard never leaves the navigator for the sidebar or a
/// covered page.
class QirSaleMainWrapper : public QWidget {
    Q_OBJECT
public:
    static QStringList catalogueRoutes();

    explicit QirSaleMainWrapper(ProviderScope& scope, QWidget* parent = nullptr);

    NestedNavigator* navigator() const { return m_navigator; }
    /// The tab strip page.
    QirSaleTabbar* tabbar() const;
    /// Pushes `route`; false when no page was pushed.
    bool push(const QString& route);
    /// Closes every page over the tab strip.
    void popToRoot();

    /// The controls of the page on top that Tab reaches, in focus order.
    QList<QWidget*> tabStops() const;

protected:
    bool focusNextPrevChild(bool next) override;

private:
    ProviderScope& m_scope;
    NestedNavigator* m_navigator = nullptr;
};

} // namespace zarv
