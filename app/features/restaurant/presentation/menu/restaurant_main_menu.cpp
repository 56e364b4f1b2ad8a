/*
 * Builds the restaurant's home once and keeps it in a stacked layout, while at most one other
 * screen at a time is created beside it. The entries, the back actions and the tab wrapper all go
 * through updateScreen, which drops the old content, asks buildScreen for the new one and falls
 * back to the home when it gets null. Separately, resizing switches the entry grid between one and
 * two columns, and a listener on the current user keeps the header text up to date. The instance
 * built last can be reached through a static guarded pointer.
 */
#include "features/restaurant/presentation/menu/restaurant_main_menu.h"

#include "backend/domain/user_service.h"
#include "backend/state/user_notifier.h"
#include "features/authentication/authentication_feature.h"
#include "features/others/others_feature.h"
#include "features/restaurant/presentation/editor/restaurant_table_edit_screen.h"
#include "features/restaurant/presentation/menu/restaurant_register_desktop_screen.h"
#include "foundation/runtime/service_locator.h"
#include "kit/basics/kit_icons.h"
#include "kit/controls/default_settings_button.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/l10n/app_localizations.h"
#include "kit/layout/qir_responsive.h"
#include "kit/navigation/screen_registry.h"
#include "kit/navigation/unbuilt_screen.h"
#include "kit/theme/theme_settings.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace zarv::restaurant {

namespace {

// A QPointer, so it turns null by itself when the menu it refers to is destroyed. The
// function-local static is created at first use.
QPointer<RestaurantMainMenu>& keyed()
{
    static QPointer<RestaurantMainMenu> menu;
    return menu;
}

// Falls back to the built-in light theme both when no theme map is registered and when the map has
// no "lightTheme" entry.
ThemeSettings menuTheme()
{
    if (const auto themes = getIt.find<ThemeMap>())
        if (const auto it = themes->find(QStringLiteral("lightTheme")); it != themes->end())
            return it->second;
    return ThemeSettings::builtInLight();
}

/// The stand-in of a screen that a later part of the work delivers, under a back arrow.
QWidget* standIn(const QString& screenName, std::function<void()> back, QWidget* parent)
{
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("restaurantMenuStandIn"));
    auto* column = new QVBoxLayout(page);
    auto* arrow = new QToolButton(page);
    arrow->setObjectName(QStringLiteral("restaurantMenuBack"));
    arrow->setIcon(kitIcon(KitIcon::arrowBack, 0xFF000000));
    arrow->setIconSize(QSize(24, 24));
    arrow->setFixedSize(48, 48);
    arrow->setAutoRaise(true);
    arrow->setToolTip(QStringLiteral("Буцах"));
    // Calls back without testing it, so callers must pass a non-empty function; buildScreen does.
    // The connection ends with the page, which is its context object.
    QObject::connect(arrow, &QToolButton::clicked, page, [back] { back(); });
    column->addWidget(arrow, 0, Qt::AlignLeft);
    column->addWidget(new UnbuiltScreen(screenName, page), 1);
    return page;
}

SettingsButtonPictures glyph(KitIcon icon)
{
    SettingsButtonPictures pictures;
    pictures.icon = kitIcon(icon, 0xFF000000);
    return pictures;
}

} // namespace

// Order matters here: the grid and its container must exist before add puts buttons into them, and
// layoutGrid runs last, when the entries are complete. As m_mobile starts out false, the first
// layout has two columns; a resize event corrects that if needed.
RestaurantMainMenu::RestaurantMainMenu(ProviderScope& scope, QWidget* parent) : QWidget(parent), m_scope(scope)
{
    setObjectName(QStringLiteral("restaurantMainMenu"));
    // A later menu simply takes the place of an earlier one as the keyed instance.
    keyed() = this;
    const AppLocalizations texts;
    const ThemeSettings theme = menuTheme();
    m_stack = new QStackedLayout(this);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_home = scroll;
    m_column = new QWidget;
    auto* column = new QVBoxLayout(m_column);
    auto* welcome = new QLabel(texts.welcomeToApp(), m_column);
    QFont large = welcome->font();
    large.setPixelSize(28);
    large.setBold(true);
    welcome->setFont(large);
    welcome->setAlignment(Qt::AlignCenter);
    column->addWidget(welcome);
    m_user = new QLabel(m_column);
    m_user->setObjectName(QStringLiteral("restaurantMenuUser"));
    m_user->setAlignment(Qt::AlignCenter);
    column->addWidget(m_user);
    m_gap = new QWidget(m_column);
    column->addWidget(m_gap);
    auto* gridBox = new QWidget(m_column);
    m_grid = new QGridLayout(gridBox);
    m_grid->setContentsMargins(0, 0, 0, 0);
    column->addWidget(gridBox);

    // Only creates and records the button; layoutGrid gives it its cell. The order of the calls
    // below is therefore the reading order of the grid, row by row.
    const auto add = [this, gridBox](const QString& label, KitIcon icon, RestaurantScreen screen) {
        auto* button = new DefaultSettingsButton([this, screen] { updateScreen(screen); }, label, glyph(icon));
        button->setParent(gridBox);
        // Ignoring the width hint lets the columns share the space by their stretch alone, so a
        // long label can't make one column wider.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        m_entries.append(button);
    };
    add(texts.menuInfo(), KitIcon::badge, RestaurantScreen::info);
    add(texts.customers(), KitIcon::person, RestaurantScreen::customers);
    add(texts.menuReports(), KitIcon::dateRange, RestaurantScreen::report);
    add(texts.sellers(), KitIcon::person, RestaurantScreen::sellers);
    add(QStringLiteral("Зөөгч"), KitIcon::person, RestaurantScreen::waiters);
    add(texts.menuPurchase(), KitIcon::add, RestaurantScreen::purchase);
    add(QStringLiteral("Заал, ширээ"), KitIcon::weekView, RestaurantScreen::sectorTab);
    add(QStringLiteral("Ээлж хаах"), KitIcon::today, RestaurantScreen::shift);
    add(texts.register_(), KitIcon::note, RestaurantScreen::register_);
    add(texts.menuLoan(), KitIcon::sync, RestaurantScreen::loan);
    add(texts.settings(), KitIcon::settings, RestaurantScreen::settings);

    column->addSpacing(30);
    auto* logOut = new QPushButton(texts.logOut(), m_column);
    logOut->setObjectName(QStringLiteral("restaurantMenuLogOut"));
    logOut->setFlat(true);
    logOut->setCursor(Qt::PointingHandCursor);
    logOut->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; font-weight: bold; font-size: %2px; }")
                              .arg(QColor::fromRgba(theme.zarvMainColor).name())
                              .arg(int(theme.fontSize)));
    // The dialog service is looked up at each click, not at construction; while none is registered
    // the link does nothing.
    connect(logOut, &QPushButton::clicked, this, [this] {
        if (const auto dialogs = getIt.find<DialogService>())
            DefaultSystemLogout::show(*dialogs, m_scope, this);
    });
    column->addWidget(logOut, 0, Qt::AlignHCenter);
    auto* product = new QLabel(QStringLiteral("ZarvShop Ресторан"), m_column);
    product->setObjectName(QStringLiteral("restaurantMenuProduct"));
    QFont bold = product->font();
    bold.setBold(true);
    product->setFont(bold);
    column->addWidget(product, 0, Qt::AlignHCenter);
    auto* version = new QLabel(versionLine(), m_column);
    version->setObjectName(QStringLiteral("restaurantMenuVersion"));
    version->setFixedSize(168, 28);
    version->setAlignment(Qt::AlignCenter);
    version->setStyleSheet(QStringLiteral("color: black;"));
    column->addWidget(version, 0, Qt::AlignHCenter);
    column->addStretch(1);
    scroll->setWidget(m_column);
    m_stack->addWidget(m_home);

    // "Unknown" stands for no user at all; a user who is present but has no name gives an empty
    // line.
    const auto showUser = [this](const std::optional<UserModel>& user) {
        const QString name = user ? user->name.value_or(QString()) : QString();
        m_user->setText(user ? name : QStringLiteral("Unknown"));
    };
    // The user provider is read only when a user service is registered; otherwise the line stays
    // at "Unknown" and nothing is watched.
    if (getIt.find<UserService>()) {
        auto& users = scope.read(currentUserProvider);
        // Shows the present state directly, so the first text does not depend on the listener
        // being called.
        showUser(users.state());
        m_userWatch = users.listen(showUser);
    } else {
        showUser(std::nullopt);
    }
    layoutGrid();
}

// Clears the key only if it still refers to this menu, as a newer one may have taken it over.
// Clearing it here keeps stateKey from returning a menu whose destruction has begun.
RestaurantMainMenu::~RestaurantMainMenu()
{
    if (keyed() == this)
        keyed() = nullptr;
}

RestaurantMainMenu* RestaurantMainMenu::stateKey()
{
    return keyed();
}

QString RestaurantMainMenu::userLine() const
{
    return m_user->text();
}

int RestaurantMainMenu::gridRows() const
{
    return m_grid->rowCount();
}

// Empties the grid and places the same buttons again. With eleven entries, two columns give six
// rows and a blank in row 5, column 1, while one column gives eleven rows. Entry 7 lands at row 3,
// column 1 in the wide form and at row 7 in the narrow one.
void RestaurantMainMenu::layoutGrid()
{
    // takeAt hands over the layout item, which must be deleted here, but leaves its widget alive.
    // So the buttons survive for reuse, and only the blank filler, known by its object name, is
    // deleted.
    while (QLayoutItem* item = m_grid->takeAt(0)) {
        if (QWidget* widget = item->widget(); widget && widget->objectName() == QLatin1String("restaurantMenuBlank"))
            widget->deleteLater();
        delete item;
    }
    const int columns = m_mobile ? 1 : 2;
    m_grid->setHorizontalSpacing(m_mobile ? 0 : 50);
    m_grid->setVerticalSpacing(m_mobile ? 2 : 8);
    for (int i = 0; i < m_entries.size(); ++i)
        m_grid->addWidget(m_entries[i], i / columns, i % columns);
    if (!m_mobile && m_entries.size() % 2 == 1) {
        auto* blank = new QWidget(m_grid->parentWidget());
        blank->setObjectName(QStringLiteral("restaurantMenuBlank"));
        m_grid->addWidget(blank, int(m_entries.size()) / 2, 1);
    }
    // Both columns are set each time, because a stretch left over from the wide form would keep
    // reserving width for the empty second column.
    for (int c = 0; c < 2; ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
}

// A width of 960 gives side margins of 40 on mobile and 240 otherwise. The gap is 7 percent of the
// window's height, so 800 gives 56; multiplying before dividing keeps the integer arithmetic from
// rounding down to zero.
void RestaurantMainMenu::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool mobile = screenStateOf(this) == ScreenState::mobile;
    const int side = mobile ? width() / 24 : width() / 4;
    m_column->layout()->setContentsMargins(side, 24, side, 24);
    m_gap->setFixedHeight((window() ? window()->height() : height()) * 7 / 100);
    // The grid is rebuilt only when the form changes, not on every resize step.
    if (mobile != m_mobile) {
        m_mobile = mobile;
        layoutGrid();
    }
}

// Creates the screen with this menu as parent but doesn't show it; updateScreen does that. Null is
// the answer for main, which has no content of its own.
QWidget* RestaurantMainMenu::buildScreen(RestaurantScreen screen)
{
    // The back action may be called after the menu is gone; the guarded pointer then makes it do
    // nothing.
    QPointer<RestaurantMainMenu> self(this);
    std::function<void()> back = [self] {
        if (self)
            self->updateScreen(RestaurantScreen::main);
    };
    // The screens the Others tab shows as well come from the same registry.
    const auto shared = [&](Screen registered, const QString& name) -> QWidget* {
        if (const ScreenRegistry::SubScreenFactory* factory = ScreenRegistry::subScreen(registered))
            return (*factory)(m_scope, back, this);
        return standIn(name, back, this);
    };
    switch (screen) {
    case RestaurantScreen::info: return shared(Screen::info, QStringLiteral("InfoDesktopScreen"));
    case RestaurantScreen::customers: return shared(Screen::customers, QStringLiteral("CustomerDesktopScreen"));
    case RestaurantScreen::sellers: return shared(Screen::sellers, QStringLiteral("SellerDesktopScreen"));
    case RestaurantScreen::purchase: return shared(Screen::purchase, QStringLiteral("PurchaseDesktopScreen"));
    case RestaurantScreen::shift: return shared(Screen::shift, QStringLiteral("ShiftMainDesktopScreen"));
    case RestaurantScreen::loan: return shared(Screen::loan, QStringLiteral("LoanTransactionList"));
    case RestaurantScreen::settings: return shared(Screen::settings, QStringLiteral("SettingsDesktopScreen"));
    case RestaurantScreen::report:
        if (HomePages::hasPage(HomePage::reports))
            return HomePages::create(HomePage::reports, m_scope, HomePageContext{}, this);
        return standIn(QStringLiteral("ReportDesktopScreen"), back, this);
    case RestaurantScreen::waiters: return shared(Screen::waiters, QStringLiteral("WaiterDesktopScreen"));
    case RestaurantScreen::sectorTab: return new RestaurantTableEditScreen(m_scope, nullptr, this);
    case RestaurantScreen::register_: return new RestaurantRegisterDesktopScreen(m_scope, this);
    case RestaurantScreen::main: break;
    }
    return nullptr;
}

// Keeps two things in step: m_content is null exactly when the home is showing, and otherwise it
// is the widget for m_currentScreen.
void RestaurantMainMenu::updateScreen(RestaurantScreen screen)
{
    // Choosing the open screen again leaves it as it is instead of rebuilding it and losing its
    // state.
    if (screen == m_currentScreen && (screen == RestaurantScreen::main || m_content))
        return;
    m_currentScreen = screen;
    if (m_content) {
        m_stack->removeWidget(m_content);
        m_content->deleteLater();
        m_content = nullptr;
    }
    m_content = buildScreen(screen);
    if (!m_content) {
        m_currentScreen = RestaurantScreen::main;
        m_stack->setCurrentWidget(m_home);
        return;
    }
    // Adding a widget to a stack that already has a current one does not bring it to the front,
    // hence the explicit switch.
    m_stack->addWidget(m_content);
    m_stack->setCurrentWidget(m_content);
}

RestaurantMenuWrapper::RestaurantMenuWrapper(ProviderScope& scope, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("restaurantMenuWrapper"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_menu = new RestaurantMainMenu(scope, this);
    column->addWidget(m_menu);
}

// Any open screen is discarded with its state, not hidden; if the home is already showing, nothing
// changes.
void RestaurantMenuWrapper::showMainMenu()
{
    m_menu->updateScreen(RestaurantScreen::main);
}

} // namespace zarv::restaurant
