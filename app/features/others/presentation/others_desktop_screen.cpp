#include "features/others/presentation/others_desktop_screen.h"

#include "backend/domain/pos_service.h"
#include "backend/domain/user_service.h"
#include "backend/state/user_notifier.h"
#include "features/authentication/authentication_feature.h"
#include "features/others/presentation/default_system_logout.h"
#include "features/others/presentation/info_desktop_screen.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "kit/basics/kit_icons.h"
#include "kit/controls/default_settings_button.h"
#include "kit/controls/qir_loading.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/l10n/app_localizations.h"
#include "kit/layout/qir_responsive.h"
#include "kit/navigation/screen_registry.h"
#include "kit/navigation/unbuilt_screen.h"
#include "kit/overlay/toast_service.h"
#include "kit/theme/theme_settings.h"
#include "utilities/app_paths.h"

#include <QCoreApplication>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace zarv {

namespace {

// The latest screen made with Reach::stateKey, handed out by stateKey(). The QPointer turns null
// when the widget is destroyed, so callers must be ready for null.
QPointer<OthersDesktopScreen>& keyedInstance()
{
    static QPointer<OthersDesktopScreen> instance;
    return instance;
}

std::map<Screen, OthersDesktopScreen::SubScreenFactory>& subScreens()
{
    static std::map<Screen, OthersDesktopScreen::SubScreenFactory> factories;
    return factories;
}

OthersDesktopScreen::ManagerApproval& managerApproval()
{
    static OthersDesktopScreen::ManagerApproval approval;
    return approval;
}

/// The light preset of the service locator, or the one built in code.
ThemeSettings lightTheme()
{
    if (const auto themes = getIt.find<ThemeMap>()) {
        if (const auto it = themes->find(QStringLiteral("lightTheme")); it != themes->end())
            return it->second;
    }
    return ThemeSettings::builtInLight();
}

/// The class names of the screens that later parts of the work deliver.
QString screenClassName(Screen screen)
{
    // There is no default case, so a compiler that checks enum switches can report a Screen value
    // without a name here.
    switch (screen) {
    case Screen::customers: return QStringLiteral("CustomerDesktopScreen");
    case Screen::sellers: return QStringLiteral("SellerDesktopScreen");
    case Screen::settings: return QStringLiteral("SettingsDesktopScreen");
    case Screen::purchase: return QStringLiteral("PurchaseDesktopScreen");
    case Screen::info: return QStringLiteral("InfoDesktopScreen");
    case Screen::shift: return QStringLiteral("ShiftMainDesktopScreen");
    case Screen::loan: return QStringLiteral("LoanTransactionList");
    case Screen::transactionReturn: return QStringLiteral("TransactionFailDesktopScreen");
    case Screen::inventory: return QStringLiteral("InventoryMainDesktopScreen");
    case Screen::waiters: return QStringLiteral("WaiterDesktopScreen");
    case Screen::main: break;
    }
    return QStringLiteral("OthersMenu");
}

/// A back arrow above the stand-in page of a screen that is not part of this build.
QWidget* unbuiltWithBack(Screen screen, std::function<void()> back, QWidget* parent)
{
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("othersUnbuiltScreen"));
    auto* column = new QVBoxLayout(page);
    auto* arrow = new QToolButton(page);
    arrow->setObjectName(QStringLiteral("othersBackButton"));
    arrow->setIcon(kitIcon(KitIcon::arrowBack, MaterialColors::black));
    arrow->setIconSize(QSize(24, 24));
    arrow->setFixedSize(48, 48);
    arrow->setAutoRaise(true);
    arrow->setToolTip(QStringLiteral("Буцах"));
    // The lambda holds its own copy of the back action, and page is the connection's context, so
    // the connection ends with the page.
    QObject::connect(arrow, &QToolButton::clicked, page, [back] { back(); });
    column->addWidget(arrow, 0, Qt::AlignLeft);
    column->addWidget(new UnbuiltScreen(screenClassName(screen), page), 1);
    return page;
}

/// A kit glyph in black as a menu button's picture.
SettingsButtonPictures glyph(KitIcon icon)
{
    SettingsButtonPictures pictures;
    pictures.icon = kitIcon(icon, MaterialColors::black);
    return pictures;
}

/// The picture of a menu button: the asset of `side` × `side` when it is shipped, else the
/// kit glyph.
SettingsButtonPictures picture(const QString& asset, int side, KitIcon fallback)
{
    SettingsButtonPictures pictures;
    const QString path = AppPaths::assetDir() + QStringLiteral("/icons/") + asset;
    if (QFile::exists(path)) {
        // The ending of the name picks the fields: "shop.svg" is passed on as a path with the size
        // 28 × 28, while "shift.png" is loaded into a pixmap here.
        if (asset.endsWith(QLatin1String(".svg"))) {
            pictures.svgPicture = path;
            pictures.svgPictureSize = QSize(side, side);
        } else {
            pictures.image = QPixmap(path);
            pictures.imageSize = QSize(side, side);
        }
        return pictures;
    }
    logWarning(QStringLiteral("[Others] the menu picture %1 is not shipped").arg(asset));
    return glyph(fallback);
}

} // namespace

// The order of the steps matters. The appointment flag must be known before initButtons, which
// chooses the buttons by it, and buildMenu must have made the grid and the cashier label before
// layoutGrid and setCurrentUser fill them.
OthersDesktopScreen::OthersDesktopScreen(ProviderScope& scope, bool isActive, Reach reach, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_isActive(isActive), m_reach(reach)
{
    setObjectName(QStringLiteral("othersDesktopScreen"));
    if (m_reach == Reach::stateKey)
        keyedInstance() = this;
    std::optional<InfoModel> info;
    if (const auto pos = getIt.find<PosService>())
        info = pos->posInfo();
    // Without POS information the flag is false and the ordinary menu is built.
    m_appointment = info && info->posActivity == QLatin1String("APPOINTMENT");
    if (const auto users = getIt.find<UserService>())
        m_user = users->currentUser();

    m_stack = new QStackedLayout(this);
    initButtons();
    buildMenu();
    // The first widget added to a QStackedLayout becomes the current one, so the menu shows
    // without a call of updateScreen.
    m_stack->addWidget(m_menu);
    layoutGrid();
    // Sets only the cashier line here: the user passed is the one already stored, so the right to
    // the company information cannot change and no new layout follows. That is why layoutGrid runs
    // on its own before.
    setCurrentUser(m_user);
    m_cashierWatch = scope.read(currentUserProvider).listen([this](const std::optional<UserModel>& user) { setCurrentUser(user); });
}

void OthersDesktopScreen::registerScreens()
{
    // The page starts inactive, so the first setActive(true) counts as a selection.
    HomePages::registerPage(HomePage::others, [](ProviderScope& scope, const HomePageContext&, QWidget* parent) -> QWidget* {
        return new OthersDesktopScreen(scope, false, Reach::stateKey, parent);
    });
    // The route "settings": a page of its own that neither the shell nor the function keys reach.
    ScreenRegistry::registerRouteScreen(ZarvRoutes::otherDesktop, [](ProviderScope& scope, const QVariant&, QWidget* parent) -> QWidget* {
        return new OthersDesktopScreen(scope, false, Reach::none, parent);
    });
}

OthersDesktopScreen::~OthersDesktopScreen()
{
    // A newer keyed screen may have taken the entry over by now, and it must stay reachable.
    if (keyedInstance() == this)
        keyedInstance() = nullptr;
}

OthersDesktopScreen* OthersDesktopScreen::stateKey()
{
    return keyedInstance();
}

void OthersDesktopScreen::registerSubScreen(Screen screen, SubScreenFactory factory)
{
    // A second registration for the same screen replaces the first.
    subScreens()[screen] = std::move(factory);
}

void OthersDesktopScreen::resetSubScreensForTests()
{
    subScreens().clear();
}

void OthersDesktopScreen::setManagerApproval(ManagerApproval approval)
{
    managerApproval() = std::move(approval);
}

// Fills m_body in the order in which the grid shows it. Without POS information there are eight
// entries. An appointment business has no sellers and customers, enabled loans add one entry, and
// an ERP link removes the purchase entry; an unset link flag counts as not linked.
void OthersDesktopScreen::initButtons()
{
    const AppLocalizations texts;
    std::optional<InfoModel> info;
    if (const auto pos = getIt.find<PosService>())
        info = pos->posInfo();
    const bool loans = info && info->isLoanEnabled;
    const bool erpLinked = info && info->isOdooEnabled.value_or(false);

    const auto add = [this](Screen screen, const QString& label, SettingsButtonPictures pictures) {
        std::function<void()> tap;
        // Company information passes a permission check first, while the other entries open
        // directly. QCoro runs the coroutine at once up to its first wait, and the tap does not
        // wait for the rest.
        if (screen == Screen::info)
            tap = [this] { QCoro::Task<> opening = openCompanyInfo(); };
        else
            tap = [this, screen] { updateScreen(screen); };
        // Made without a parent; layoutGrid puts every button of m_body under the grid box.
        auto* button = new DefaultSettingsButton(tap, label, std::move(pictures));
        // Both columns share the width equally, whatever their labels.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        m_body.append({screen, button});
    };
    add(Screen::info, texts.menuInfo(), picture(QStringLiteral("shop.svg"), 28, KitIcon::badge));
    if (m_appointment)
        add(Screen::inventory, QStringLiteral("Жагсаалт"), picture(QStringLiteral("box.svg"), 28, KitIcon::briefcase));
    else
        add(Screen::inventory, texts.account(), picture(QStringLiteral("edit.svg"), 28, KitIcon::note));
    if (!m_appointment) {
        add(Screen::sellers, texts.sellers(), picture(QStringLiteral("user_group.svg"), 28, KitIcon::person));
        add(Screen::customers, texts.customers(), glyph(KitIcon::person));
    }
    add(Screen::transactionReturn, texts.menuFailedTransactionList(),
        picture(QStringLiteral("failed_transaction.png"), 24, KitIcon::sync));
    if (loans)
        add(Screen::loan, texts.menuLoanList(), picture(QStringLiteral("chart.svg"), 28, KitIcon::card));
    add(Screen::shift, texts.menuShiftChange(), picture(QStringLiteral("shift.png"), 28, KitIcon::today));
    if (!erpLinked)
        add(Screen::purchase, texts.menuPurchase(), picture(QStringLiteral("add_to_cart.png"), 24, KitIcon::add));
    add(Screen::settings, texts.menuSettings(), glyph(KitIcon::settings));
}

void OthersDesktopScreen::buildMenu()
{
    // In this method only the sign-out link takes its colour and font size from the theme.
    const ThemeSettings theme = lightTheme();
    const AppLocalizations texts;
    m_menu = new QScrollArea(this);
    m_menu->setObjectName(QStringLiteral("othersMenu"));
    auto* scroll = static_cast<QScrollArea*>(m_menu);
    // Keeps the column as wide as the viewport. Since the horizontal scroll bar is off,
    // applyMargins has to leave the labels enough width.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_menuColumn = new QWidget;
    auto* column = new QVBoxLayout(m_menuColumn);
    column->setSpacing(0);

    std::optional<InfoModel> info;
    if (const auto pos = getIt.find<PosService>())
        info = pos->posInfo();
    // Read once, while the menu is built; setCurrentUser later changes only the cashier line.
    m_company = new QLabel(info ? info->companyName.toUpper() : QString(), m_menuColumn);
    m_company->setObjectName(QStringLiteral("othersCompany"));
    m_company->setAlignment(Qt::AlignCenter);
    m_company->setWordWrap(true);
    QFont title = m_company->font();
    title.setPixelSize(22);
    title.setBold(true);
    m_company->setFont(title);
    column->addWidget(m_company);

    m_cashier = new QLabel(m_menuColumn);
    m_cashier->setObjectName(QStringLiteral("othersCashier"));
    m_cashier->setAlignment(Qt::AlignCenter);
    QFont cashierFont = m_cashier->font();
    cashierFont.setPixelSize(16);
    m_cashier->setFont(cashierFont);
    column->addWidget(m_cashier);

    // Its height is a share of the window's height, set in applyMargins.
    m_headerGap = new QWidget(m_menuColumn);
    column->addWidget(m_headerGap);

    m_gridBox = new QWidget(m_menuColumn);
    m_gridBox->setObjectName(QStringLiteral("othersGrid"));
    m_grid = new QGridLayout(m_gridBox);
    m_grid->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_gridBox);

    column->addSpacing(30);
    m_logOutLink = new QPushButton(texts.logOut(), m_menuColumn);
    m_logOutLink->setObjectName(QStringLiteral("othersLogOut"));
    m_logOutLink->setFlat(true);
    m_logOutLink->setCursor(Qt::PointingHandCursor);
    m_logOutLink->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; font-weight: bold; font-size: %2px; }")
                                    .arg(QColor::fromRgba(theme.zarvMainColor).name())
                                    .arg(int(theme.fontSize)));
    connect(m_logOutLink, &QPushButton::clicked, this, [this] { openLogout(); });
    column->addWidget(m_logOutLink, 0, Qt::AlignHCenter);

    column->addSpacing(30);
    auto* product = new QLabel(QStringLiteral("ZarvShop"), m_menuColumn);
    product->setObjectName(QStringLiteral("othersProductName"));
    QFont bold = product->font();
    bold.setBold(true);
    product->setFont(bold);
    column->addWidget(product, 0, Qt::AlignHCenter);

    auto* versionBox = new QWidget(m_menuColumn);
    versionBox->setObjectName(QStringLiteral("othersVersionBox"));
    // The fixed size keeps the page layout the same whether the box holds the version or the
    // loading sign.
    versionBox->setFixedSize(168, 28);
    auto* versionRow = new QVBoxLayout(versionBox);
    versionRow->setContentsMargins(0, 0, 0, 0);
    const QString version = versionLine();
    if (version.isEmpty()) {
        QirLoadingSettings loading;
        loading.width = 56;
        loading.height = 56;
        versionRow->addWidget(new QirLoading(loading, versionBox));
    } else {
        m_version = new QLabel(version, versionBox);
        m_version->setObjectName(QStringLiteral("othersVersion"));
        m_version->setAlignment(Qt::AlignCenter);
        m_version->setStyleSheet(QStringLiteral("QLabel { color: black; }"));
        versionRow->addWidget(m_version);
    }
    column->addWidget(versionBox, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // The scroll area takes ownership of the column, which was made without a parent.
    scroll->setWidget(m_menuColumn);
}

// Tells whether the present user may open the company information. Outside an appointment business
// everyone may. Within one, the user level must read "manager" in any letter case; a missing user
// or level becomes an empty text and is refused.
bool OthersDesktopScreen::mayShowCompanyInfo() const
{
    if (!m_appointment)
        return true;
    const QString level = m_user ? m_user->userLevel.value_or(QString()).toLower() : QString();
    return level == QLatin1String("manager");
}

// Filters m_body at each call, so the result follows the present user and keeps the order of the
// buttons.
QList<DefaultSettingsButton*> OthersDesktopScreen::shownButtons() const
{
    QList<DefaultSettingsButton*> shown;
    const bool companyInfo = mayShowCompanyInfo();
    for (const MenuButton& entry : m_body)
        if (entry.screen != Screen::info || companyInfo)
            shown.append(entry.button);
    return shown;
}

int OthersDesktopScreen::gridRows() const
{
    const qsizetype count = shownButtons().size();
    // Two columns need the half rounded up: 8 buttons give 4 rows, 5 give 3.
    return int(m_mobileGrid ? count : (count + 1) / 2);
}

QString OthersDesktopScreen::companyLine() const
{
    return m_company->text();
}

QString OthersDesktopScreen::cashierLine() const
{
    return m_cashier->text();
}

// Lays out the shown buttons afresh, after a change of the column count or of the right to the
// company information. The buttons themselves are reused; only the layout items and the blank
// filler are replaced.
void OthersDesktopScreen::layoutGrid()
{
    while (QLayoutItem* item = m_grid->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // takeAt gives back the layout item, not the widget, which stays a child of the grid
            // box. Without hide() a button that is no longer shown would remain at its old place.
            widget->hide();
            if (widget->objectName() == QLatin1String("othersGridBlank"))
                widget->deleteLater();
        }
        delete item;
    }
    // Covers the buttons left out of the grid too, so that they also have an owner. A widget that
    // moves to a new parent becomes hidden, hence the show() below.
    for (const MenuButton& entry : m_body)
        entry.button->setParent(m_gridBox);

    const QList<DefaultSettingsButton*> shown = shownButtons();
    m_grid->setHorizontalSpacing(m_mobileGrid ? 0 : 50);
    m_grid->setVerticalSpacing(m_mobileGrid ? 2 : 8);
    const int columns = m_mobileGrid ? 1 : 2;
    for (int i = 0; i < shown.size(); ++i) {
        m_grid->addWidget(shown[i], i / columns, i % columns);
        shown[i]->show();
    }
    // Both columns are set each time, because the stretch of column 1 would otherwise survive a
    // change from two columns to one.
    for (int c = 0; c < 2; ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
    if (!m_mobileGrid && shown.size() % 2 == 1) {
        // The last row keeps an empty half.
        auto* blank = new QWidget(m_gridBox);
        blank->setObjectName(QStringLiteral("othersGridBlank"));
        // With 5 buttons the filler goes to row 2, column 1. The next layoutGrid finds it by its
        // object name and deletes it.
        m_grid->addWidget(blank, int(shown.size()) / 2, 1);
    }
}

void OthersDesktopScreen::setCurrentUser(const std::optional<UserModel>& user)
{
    // Must be asked before m_user changes. The grid is laid out again only when the answer
    // differs, for example when a manager of an appointment business is followed by another
    // cashier.
    const bool before = mayShowCompanyInfo();
    m_user = user;
    const QString name = user ? user->name.value_or(QString()) : QString();
    // The default name stands in only when nobody is signed in; a user without a name gives an
    // empty line.
    m_cashier->setText(user ? name : defaultCashierName());
    if (before != mayShowCompanyInfo())
        layoutGrid();
}

// Fits the side margins, the gap under the header and the column count to the present size. The
// mobile margin is a plain 1/24 of the width, so a width of 480 gives 20 on each side.
void OthersDesktopScreen::applyMargins()
{
    const QSize window = this->window() ? this->window()->size() : size();
    const bool mobile = screenStateOf(this) == ScreenState::mobile;
    int side = mobile ? width() / 24 : width() / 4;
    if (!mobile) {
        // A quarter of the width on each side, narrowed only as far as the longest label needs.
        int widest = 0;
        for (const MenuButton& entry : m_body)
            widest = std::max(widest, entry.button->sizeHint().width());
        // Room for two equal columns, the spacing of 50 that layoutGrid puts between them, and 24
        // to spare. At a width of 1200 a quarter is 300; if the widest label needs 350, needed is
        // 774 and the side shrinks to 213. The margin does not fall below 1/24 of the width, here
        // 50.
        const int needed = 2 * widest + 50 + 24;
        side = std::max(width() / 24, std::min(side, (width() - needed) / 2));
    }
    m_menuColumn->layout()->setContentsMargins(side, 24, side, 24);
    m_headerGap->setFixedHeight(window.height() * 7 / 100);
    // A new layout is needed only when the screen class changes; other resizes just move the
    // margins.
    if (mobile != m_mobileGrid) {
        m_mobileGrid = mobile;
        layoutGrid();
    }
}

void OthersDesktopScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyMargins();
}

void OthersDesktopScreen::setActive(bool active)
{
    // Only the step from inactive to active returns to the menu. A repeated setActive(true) leaves
    // an open sub-screen as it is.
    const bool selected = active && !m_isActive;
    m_isActive = active;
    if (selected)
        updateScreen(Screen::main);
}

void OthersDesktopScreen::showPrintConfigPage()
{
    updateScreen(Screen::settings);
}

QWidget* OthersDesktopScreen::buildScreen(Screen screen)
{
    // The sub-screen keeps this function and may call it late, so it holds a QPointer and does
    // nothing once the menu screen is gone.
    std::function<void()> back = [self = QPointer<OthersDesktopScreen>(this)] {
        if (self)
            self->updateScreen(Screen::main);
    };
    if (screen == Screen::info)
        return new InfoDesktopScreen(back, this);
    if (const auto it = subScreens().find(screen); it != subScreens().end() && it->second)
        return it->second(m_scope, back, this);
    // Screens that other shells show too (the settings shell) come from the screen registry.
    if (const ScreenRegistry::SubScreenFactory* shared = ScreenRegistry::subScreen(screen))
        return (*shared)(m_scope, back, this);
    return unbuiltWithBack(screen, back, this);
}

// Switches between the menu and a sub-screen, replacing any sub-screen already open. Opening the
// same screen again also builds a new one, so nothing entered in the old widget carries over by
// itself.
void OthersDesktopScreen::updateScreen(Screen screen)
{
    m_currentScreen = screen;
    if (m_content) {
        m_stack->removeWidget(m_content);
        // The call often comes from the back button inside this very widget, so it must outlive
        // the running signal handler. removeWidget only takes it out of the layout and does not
        // delete it.
        m_content->deleteLater();
        m_content = nullptr;
    }
    if (screen == Screen::main) {
        m_stack->setCurrentWidget(m_menu);
        return;
    }
    m_content = buildScreen(screen);
    m_stack->addWidget(m_content);
    m_stack->setCurrentWidget(m_content);
}

// Opens the company information, asking for a manager's approval first when the user lacks the
// right. Without an approval hook the answer stays "no", and a refusal leaves the current page in
// place with only a log entry.
QCoro::Task<> OthersDesktopScreen::openCompanyInfo()
{
    // The button is hidden from such a cashier; the check stands where the action runs.
    if (!mayShowCompanyInfo()) {
        // The screen can be destroyed while the approval is awaited. After co_await, members may
        // be touched only once this pointer has been found non-null.
        QPointer<OthersDesktopScreen> self(this);
        bool approved = false;
        if (const ManagerApproval& approval = managerApproval()) {
            auto asking = approval();
            approved = co_await asking;
        }
        if (!self)
            co_return;
        if (!approved) {
            logWarning(QStringLiteral("[Others] company information refused: no manager approval"));
            co_return;
        }
    }
    updateScreen(Screen::info);
}

void OthersDesktopScreen::openLogout()
{
    // Looked up at each click, so a dialog service registered after this screen was built is found
    // too.
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs) {
        logWarning(QStringLiteral("[Others] no dialog service: the sign-out dialog cannot open"));
        return;
    }
    DefaultSystemLogout::show(*dialogs, m_scope, this);
}

} // namespace zarv
