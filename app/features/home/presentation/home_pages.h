#pragma once

#include "backend/settings/pos_type.h"
#include "kit/basics/kit_enums.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace zarv {

class ProviderScope;

/// The pages that the signed-in home shows as tabs (desktop) or as screens (mobile). Each
/// belongs to the feature that builds it; the feature registers its factory once at
/// start-up with HomePages::registerPage. A page without a factory shows the plain "not
/// part of this build" stand-in.
enum class HomePage {
    templateHome,     ///< "QirTemplateHome": the sale template home of the activity (the sale screen)
    transactions,     ///< "TransactionDesktopScreen"
    reports,          ///< "ReportDesktopScreen"
    others,           ///< "OthersDesktopScreen": the last tab of the sale and appointment shells
    appointments,     ///< "AppointmentWrapperScreen" (also the mobile appointment home)
    customers,        ///< "CustomerListScreenV2"
    giftCards,        ///< "GiftCardWrapperScreen"
    restaurantTables, ///< "RestaurantMainWrapper": halls and tables with their own navigation
    orderRequest,     ///< "QirOrderRequestPage": ordering for the current table
    orderInfo,        ///< "QirOrderInfo": the order list
    restaurantMenu,   ///< "RestaurantMenuWrapper": the restaurant main menu
    mobileProfile,    ///< "MobileProfileScreen": opened as a full page by the mobile menu button
};

/// What a page factory is told about the home it is built for.
struct HomePageContext {
    /// The activity as stored (may be absent) and as read by qirPosTypeFromString.
    std::optional<QString> posActivity{};
    QirPosType posType = QirPosType::sale;
};

/// Builds a page as a child of `parent`. Every tab page of a shell is built once, when the
/// shell is created, and lives as long as the shell.
using HomePageFactory = std::function<QWidget*(ProviderScope& scope, const HomePageContext& context, QWidget* parent)>;

namespace HomePages {

/// Installs (or replaces) the factory of `page`.
void registerPage(HomePage page, HomePageFactory factory);
bool hasPage(HomePage page);
/// The page from its factory, or an UnbuiltScreen naming it.
QWidget* create(HomePage page, ProviderScope& scope, const HomePageContext& context, QWidget* parent);
/// The screen class name of a page ("OthersDesktopScreen", …).
QString screenNameOf(HomePage page);
void resetForTests();

} // namespace HomePages

/// Implemented by the widget of HomePage::others. Through it the desktop shell and the
/// function keys reach the Others screen (a page that does not implement it is skipped).
class OthersTabPage {
public:
    virtual ~OthersTabPage() = default;
    /// Shows `screen` in the tab (Screen::main is the menu).
    virtual void updateScreen(Screen screen) = 0;
    /// Shows the settings screen.
    virtual void showPrintConfigPage() = 0;
    /// Told at every change of the selected tab: true while the Others tab is selected. The
    /// screen returns to its menu when it turns from false to true.
    virtual void setActive(bool active) = 0;
};

/// Implemented by the widget of HomePage::restaurantTables.
class RestaurantTablesPage {
public:
    virtual ~RestaurantTablesPage() = default;
    /// Replaces the whole navigation of the tab by the hall and table view.
    virtual void resetToHallView() = 0;
    /// Opens the ordering page on top of the hall view.
    virtual void pushOrderRequestPage() = 0;
};

/// Implemented by the widget of HomePage::restaurantMenu.
class RestaurantMenuPage {
public:
    virtual ~RestaurantMenuPage() = default;
    /// Shows the menu itself (RestaurantScreen.main).
    virtual void showMainMenu() = 0;
};

} // namespace zarv
