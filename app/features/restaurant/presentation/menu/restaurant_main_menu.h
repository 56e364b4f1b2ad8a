#pragma once

#include "features/home/home_feature.h"
#include "foundation/notifiers/notifier.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QGridLayout;
class QLabel;
class QStackedLayout;

namespace zarv {
class DefaultSettingsButton;
class ProviderScope;
}

namespace zarv::restaurant {

/// What the restaurant menu shows.
enum class RestaurantScreen { main, customers, sellers, settings, purchase, info, report, shift, loan, sectorTab, register_, waiters };

/// The restaurant home of the menu tab: a welcome header with the signed-in user, the
/// eleven entries, the log-out link, the product line and the version. An entry replaces
/// the content with its screen; a screen that is not part of this build shows its stand-in
/// with a back action.
class RestaurantMainMenu : public QWidget {
    Q_OBJECT
public:
    explicit RestaurantMainMenu(ProviderScope& scope, QWidget* parent = nullptr);
    ~RestaurantMainMenu() override;

    /// The menu built last, or null.
    static RestaurantMainMenu* stateKey();

    void updateScreen(RestaurantScreen screen);
    RestaurantScreen currentScreen() const { return m_currentScreen; }
    QWidget* currentContent() const { return m_content; }
    QList<DefaultSettingsButton*> entries() const { return m_entries; }
    int gridRows() const;
    QString userLine() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildScreen(RestaurantScreen screen);
    void layoutGrid();

    ProviderScope& m_scope;
    RestaurantScreen m_currentScreen = RestaurantScreen::main;
    QStackedLayout* m_stack;
    QWidget* m_home;
    QWidget* m_column;
    QWidget* m_gap;
    QGridLayout* m_grid;
    QLabel* m_user;
    QWidget* m_content = nullptr;
    QList<DefaultSettingsButton*> m_entries;
    bool m_mobile = false;
    Subscription m_userWatch;
};

/// The menu tab: the menu in a surface of its own, brought back to its home when the tab
/// is chosen.
class RestaurantMenuWrapper : public QWidget, public RestaurantMenuPage {
    Q_OBJECT
public:
    explicit RestaurantMenuWrapper(ProviderScope& scope, QWidget* parent = nullptr);
    void showMainMenu() override;
    RestaurantMainMenu* menu() const { return m_menu; }

private:
    RestaurantMainMenu* m_menu;
};

} // namespace zarv::restaurant
