#pragma once

#include "features/home/home_feature.h"

#include <QPointer>
#include <QWidget>

namespace zarv {

class NestedNavigator;
class ProviderScope;

namespace table_list {
class TableListScreen;
}

/// The tables tab: a navigator whose first page is the floor (TableListScreen) and on which
/// the ordering page of the current table is opened.
class RestaurantMainWrapper : public QWidget, public RestaurantTablesPage {
    Q_OBJECT
public:
    RestaurantMainWrapper(ProviderScope& scope, HomePageContext context, QWidget* parent = nullptr);
    ~RestaurantMainWrapper() override;

    /// The navigator of the tables tab built last, or null when none is shown.
    static NestedNavigator* navigatorKey();
    /// Opens the ordering page on the tables tab's navigator; nothing without one.
    static void pushOrderRequestPageOnTab();
    /// Takes the tables tab's navigator back to its first page, the floor; nothing without one.
    static void popToFloorOnTab();

    void resetToHallView() override;
    void pushOrderRequestPage() override;

    NestedNavigator* navigator() const { return m_navigator; }
    table_list::TableListScreen* tableList() const;

private:
    ProviderScope& m_scope;
    HomePageContext m_context;
    NestedNavigator* m_navigator;
};

} // namespace zarv
