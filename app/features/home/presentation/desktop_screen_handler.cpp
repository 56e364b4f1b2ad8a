/*
 * Runs the tabbed home of a desktop terminal: the activity text picks a table of tabs, and a stack
 * of pages above a navigation bar follows one current index. Taps and restaurant requests go
 * through setCurrentTabIndex, which selects the tab at once and queues afterSwitch to reset the
 * page; the function keys that need a tab call selectTab directly and then ask for one screen.
 * Pages are made by ensurePage, either on demand or in the background by buildPagesLater. The work
 * of the sale itself is reached through homeHooks(), whose entries may be empty, so each use tests
 * the entry first.
 */
#include "features/home/presentation/desktop_screen_handler.h"

#include "backend/settings/constants.h"
#include "backend/state/sync_notifier.h"
#include "features/home/domain/home_hooks.h"
#include "features/home/domain/restaurant_tab_request.h"
#include "foundation/log/log_service.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"
#include "kit/basics/kit_debug.h"
#include "kit/basics/qir_shortcuts.h"
#include "kit/l10n/app_localizations.h"
#include "kit/overlay/toast_service.h"

#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zarv {

namespace {

// Drops the text silently when no ToastService is registered, so callers need no test of their
// own.
void showInformation(const QString& text)
{
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showToastMessage(text);
}

void showWarning(const QString& text)
{
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showWarningToastMessage(text);
}

/// The amount check of the payment state holder when no payment dialog is installed: the
/// selected cart must exist and its total be above 0.
void checkPaymentAmount()
{
    const HomeHooks& hooks = homeHooks();
    const std::optional<double> total = hooks.selectedCartTotal ? hooks.selectedCartTotal() : std::nullopt;
    // A missing hook, a missing total and a total of 0 or less all end in the same warning. A
    // total of 12.5 passes and only leaves a log line.
    if (!total || *total <= 0) {
        showWarning(paymentAmountNotAllowedMessage());
        return;
    }
    logWarning(QStringLiteral("[DesktopScreenHandler] the payment dialog is not part of this build"));
}

// A missing hook leaves a log line and nothing on screen. F5 and F11 test their hooks themselves,
// because they have a fallback of their own.
void runHook(const std::function<void()>& hook, const char* name)
{
    if (hook)
        hook();
    else
        logInfo(QStringLiteral("[DesktopScreenHandler] %1 is not part of this build").arg(QLatin1String(name)));
}

} // namespace

void invokeFunctionKeyAction(const QString& actionName, const std::function<void()>& callback)
{
    kitDebug(actionName);
    // An empty callback is allowed: the name has been written by then and nothing else happens.
    if (callback)
        callback();
}

// An absent activity gives false, so such a shell binds the keys. The restaurant texts come in
// through isRestaurantShell, so a text added there also loses its function keys.
bool DesktopScreenHandler::isWithoutFunctionKeys(const std::optional<QString>& posActivity)
{
    if (!posActivity)
        return false;
    return *posActivity == QStringLiteral("APPOINTMENT") || isRestaurantShell(posActivity);
}

// Compares the activity text itself, exactly and with regard to case, and not m_posType. The
// constructor and afterSwitch both rely on it, so the tab requests and the restaurant resets apply
// to the same shells.
bool DesktopScreenHandler::isRestaurantShell(const std::optional<QString>& posActivity)
{
    if (!posActivity)
        return false;
    return *posActivity == QStringLiteral("SERVICE") || *posActivity == QStringLiteral("CAFE")
        || *posActivity == QStringLiteral("HOTEL");
}

// The initialisers after m_posActivity read the member, because the parameter has been moved from
// by then. This needs m_posActivity declared before m_posType and m_bindsFunctionKeys, since
// members are initialised in the order of their declaration.
DesktopScreenHandler::DesktopScreenHandler(ProviderScope& scope, std::optional<QString> posActivity, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_posActivity(std::move(posActivity)),
      m_posType(qirPosTypeFromString(m_posActivity.value_or(QString()))),
      m_bindsFunctionKeys(!isWithoutFunctionKeys(m_posActivity)), m_body(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("desktop_screen_handler"));
    m_body->setObjectName(QStringLiteral("desktop_screen_body"));
    buildTabs();

    QList<NavItem> items;
    for (const Tab& tab : m_tabs)
        items.append(tab.item);
    // The bar must exist before selectTab(0) below, which sets the index on it without a null
    // test.
    m_bar = new BottomNavBar(items, m_currentIndex, this);
    connect(m_bar, &BottomNavBar::tapped, this, [this](int index) { setCurrentTabIndex(index, true); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_body, 1);
    column->addWidget(m_bar);

    // The first page is built now and the others one at a time on later turns of the event
    // loop (or at once when they are asked for), so that the home shows without waiting for
    // pages that are not in sight. Every page lives as long as the shell.
    for (Tab& tab : m_tabs) {
        tab.placeholder = new QWidget(m_body);
        m_body->addWidget(tab.placeholder);
    }
    selectTab(0);
    buildPagesLater();

    if (m_bindsFunctionKeys)
        bindFunctionKeys();

    if (isRestaurantShell(m_posActivity)) {
        auto& requests = m_scope.read(restaurantDesktopTabRequestProvider);
        // A notice without a request is passed over, which also covers one that clear() may cause.
        // The request is cleared before the switch, so that it is used once.
        m_tabRequests = requests.listen([this, &requests](const std::optional<RestaurantDesktopTabRequest>& request) {
            if (!request)
                return;
            requests.clear();
            // Not a tap, but with the ordering page asked for: afterSwitch(0, false, true) resets
            // the tables page to the hall view and then opens the ordering page.
            setCurrentTabIndex(0, false, true);
        });
    }
}

DesktopScreenHandler::~DesktopScreenHandler() = default;

// A tab's place in the list is its index in the bar and in the stack. afterSwitch and
// showOthersScreen use fixed numbers for some tabs, so a change of order here has to be carried
// over to them and to m_othersTabIndex.
void DesktopScreenHandler::buildTabs()
{
    const AppLocalizations texts;
    const auto tab = [](QString label, std::optional<NavGlyph> glyph, QString svg, HomePage page) {
        return Tab{NavItem{std::move(label), glyph, std::move(svg), false}, page, nullptr};
    };
    const QString swap = QStringLiteral("assets/icons/horizontal_swap.svg");
    const QString report = QStringLiteral("assets/icons/report.svg");
    switch (m_posType) {
    case QirPosType::appointment:
        m_tabs = {tab(QStringLiteral("Цаг захиалга"), NavGlyph::calendar, {}, HomePage::appointments),
                  tab(QStringLiteral("Харилцагч"), NavGlyph::personOutline, {}, HomePage::customers),
                  tab(QStringLiteral("Бэлгийн карт"), NavGlyph::giftCard, {}, HomePage::giftCards),
                  tab(texts.transaction(), std::nullopt, swap, HomePage::transactions),
                  tab(QStringLiteral("Тайлан"), std::nullopt, report, HomePage::reports),
                  tab(texts.settings(), NavGlyph::settingsOutline, {}, HomePage::others)};
        m_othersTabIndex = 5;
        break;
    case QirPosType::service:
    case QirPosType::restaurant:
    case QirPosType::hotel:
        // Hotel shares the service tabs: its tables follow the restaurant requests and its
        // mobile home is the service screen.
        m_tabs = {tab(QStringLiteral("Ширээ"), NavGlyph::grid, {}, HomePage::restaurantTables),
                  tab(QStringLiteral("Меню"), NavGlyph::restaurantMenu, {}, HomePage::orderRequest),
                  tab(QStringLiteral("Захиалга"), NavGlyph::box, {}, HomePage::orderInfo),
                  tab(texts.transaction(), NavGlyph::fullscreenExit, {}, HomePage::transactions),
                  tab(texts.settings(), NavGlyph::gear, {}, HomePage::restaurantMenu)};
        // No tab here has the kind HomePage::others; afterSwitch tests for 0 or more before it
        // compares an index with this value.
        m_othersTabIndex = -1;
        break;
    case QirPosType::sale:
    case QirPosType::pharmacy:
    case QirPosType::patrolStation:
        // Pharmacy and petrol station sell like a shop: the sale tabs, with the Others tab
        // and its sign-out.
        m_tabs = {tab(texts.checkout(), NavGlyph::grid, {}, HomePage::templateHome),
                  tab(texts.transaction(), std::nullopt, swap, HomePage::transactions),
                  tab(texts.menuReports(), std::nullopt, report, HomePage::reports),
                  tab(texts.settings(), NavGlyph::gear, {}, HomePage::others)};
        m_othersTabIndex = 3;
        break;
    }
    // last() needs a list that is not empty; each case above fills m_tabs.
    m_tabs.last().item.alphaBg = true;
}

void DesktopScreenHandler::bindFunctionKeys()
{
    IntentActions& actions = IntentActions::of(m_body);
    const auto bind = [&actions](Intent intent, const char* name, std::function<void()> callback) {
        const QString actionName = QLatin1String(name);
        // The name and the callback are captured by value, since both locals are gone when the key
        // is pressed.
        actions.on(intent, [actionName, callback] { invokeFunctionKeyAction(actionName, callback); });
    };
    // The hooks are looked up when the key is pressed, not when it is bound, so one installed
    // after the shell was built still takes effect.
    bind(Intent::f1, "F1Action", [] { runHook(homeHooks().removeLastItem, "SaleService::removeLastItem"); });
    bind(Intent::f2, "F2Action", [] { runHook(homeHooks().editLastItem, "SaleService::editLastItem"); });
    bind(Intent::f3, "F3Action", [] { runHook(homeHooks().addCart, "SaleService::addCart"); });
    bind(Intent::f5, "F5Action", [] {
        if (homeHooks().receiptReverse)
            homeHooks().receiptReverse();
        else
            showInformation(QStringLiteral("Баримтын буцаалт\nТун удахгүй"));
    });
    bind(Intent::f6, "F6Action", [this] { requestFocusSearchItem(); });
    bind(Intent::f7, "F7Action", [this] { requestCassClose(); });
    bind(Intent::f8, "F8Action", [this] { requestCustomerPage(); });
    bind(Intent::f9, "F9Action", [this] { requestDownloadInfo(); });
    bind(Intent::f10, "F10Action", [this] { requestPrinterConfigPage(); });
    bind(Intent::f11, "F11Action", [] {
        if (homeHooks().changeToAANReceipt)
            homeHooks().changeToAANReceipt();
        else
            checkPaymentAmount();
    });
    bind(Intent::receipt, "ReceiptAction", [this] { requestReceiptNextStep(); });
}

QStringList DesktopScreenHandler::tabLabels() const
{
    QStringList labels;
    for (const Tab& tab : m_tabs)
        labels.append(tab.item.label);
    return labels;
}

// More than a lookup: a page asked for before its turn is built here.
QWidget* DesktopScreenHandler::tabPage(int index)
{
    return index >= 0 && index < m_tabs.size() ? ensurePage(index) : nullptr;
}

QWidget* DesktopScreenHandler::ensurePage(int index)
{
    Tab& tab = m_tabs[index];
    if (tab.widget)
        return tab.widget;
    const HomePageContext context{m_posActivity, m_posType};
    QWidget* page = HomePages::create(tab.page, m_scope, context, m_body);
    tab.widget = page;
    // The page goes in at the placeholder's index and pushes it one place on; removing the
    // placeholder then moves the later entries back. For tab 2 of 4 the stack holds 5 widgets for
    // a moment, then 4 again, with the page at 2.
    m_body->insertWidget(index, page);
    m_body->removeWidget(tab.placeholder);
    delete tab.placeholder;
    tab.placeholder = nullptr;
    // selectTab cannot reach the Others page before it is built, so the page gets its active flag
    // here. selectTab sets m_currentIndex before it calls ensurePage, so the flag is right on the
    // first visit too.
    if (tab.page == HomePage::others)
        if (auto* others = dynamic_cast<OthersTabPage*>(page))
            others->setActive(m_currentIndex == m_othersTabIndex);
    return page;
}

void DesktopScreenHandler::buildPagesLater()
{
    QPointer<DesktopScreenHandler> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self)
                return;
            // The search starts from 0 on each turn, so a page built on demand in the meantime is
            // skipped. One page is built per turn, and the chain ends when no tab lacks its
            // widget.
            for (int i = 0; i < self->m_tabs.size(); ++i)
                if (!self->m_tabs[i].widget) {
                    self->ensurePage(i);
                    self->buildPagesLater();
                    return;
                }
        },
        Qt::QueuedConnection);
}

// Answers from the tab table alone and causes no page to be built.
std::optional<HomePage> DesktopScreenHandler::tabPageKind(int index) const
{
    if (index < 0 || index >= m_tabs.size())
        return std::nullopt;
    return m_tabs[index].page;
}

// Gives null when the layout has no tab of this kind, when its page is not built yet, or when the
// page is of another type; a dynamic_cast of a null pointer is null. Callers therefore test the
// result.
template<typename Page>
Page* DesktopScreenHandler::pageAs(HomePage kind) const
{
    for (const Tab& tab : m_tabs)
        if (tab.page == kind)
            return dynamic_cast<Page*>(tab.widget);
    return nullptr;
}

OthersTabPage* DesktopScreenHandler::othersPage() const
{
    return pageAs<OthersTabPage>(HomePage::others);
}

void DesktopScreenHandler::selectTab(int index)
{
    // Set before ensurePage, which compares m_currentIndex with the Others position.
    m_currentIndex = index;
    if (index >= 0 && index < m_tabs.size())
        m_body->setCurrentWidget(ensurePage(index));
    m_bar->setCurrentIndex(index);
    // Called for every selection, so that leaving the Others tab also clears its flag.
    if (OthersTabPage* others = othersPage())
        others->setActive(index == m_othersTabIndex);
}

void DesktopScreenHandler::setCurrentTabIndex(int index, bool fromTap, bool pushOrderRequestAfterTableListReset)
{
    selectTab(index);
    m_scope.read(libraryRefreshProvider).increment();
    // The follow-up holds the index of this switch by value, so it resets that tab's page even
    // when another tab has been selected before it runs.
    QPointer<DesktopScreenHandler> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, index, fromTap, pushOrderRequestAfterTableListReset] {
            if (self)
                self->afterSwitch(index, fromTap, pushOrderRequestAfterTableListReset);
        },
        Qt::QueuedConnection);
}

void DesktopScreenHandler::afterSwitch(int index, bool fromTap, bool pushOrderRequest)
{
    if (m_othersTabIndex >= 0 && index == m_othersTabIndex)
        if (OthersTabPage* others = othersPage())
            others->updateScreen(Screen::main);
    if (!isRestaurantShell(m_posActivity))
        return;
    if (index == 0) {
        if (auto* tables = pageAs<RestaurantTablesPage>(HomePage::restaurantTables)) {
            tables->resetToHallView();
            if (pushOrderRequest)
                tables->pushOrderRequestPage();
        }
    } else if (index == 1 && fromTap) {
        // A switch to this tab by code, with fromTap false, leaves the current table as it is.
        if (homeHooks().setCurrentRestaurantTable)
            homeHooks().setCurrentRestaurantTable(QStringLiteral("default"));
    } else if (index == 4) {
        if (auto* menu = pageAs<RestaurantMenuPage>(HomePage::restaurantMenu))
            menu->showMainMenu();
    }
}

void DesktopScreenHandler::requestFocusSearchItem()
{
    // The tab comes first, so that its page is built and shown when the hook asks for the focus.
    selectTab(0);
    runHook(homeHooks().requestFocusSearchItem, "SaleService::requestFocusSearchItem");
}

void DesktopScreenHandler::showOthersScreen(Screen screen)
{
    // Uses selectTab because setCurrentTabIndex would queue afterSwitch, whose return to
    // Screen::main would replace the screen chosen here. It also builds the page, so othersPage()
    // can find it on first use.
    selectTab(3);
    if (OthersTabPage* others = othersPage()) {
        if (screen == Screen::settings)
            others->showPrintConfigPage();
        else
            others->updateScreen(screen);
    }
}

void DesktopScreenHandler::requestCassClose()
{
    showOthersScreen(Screen::shift);
}

void DesktopScreenHandler::requestCustomerPage()
{
    showOthersScreen(Screen::customers);
}

void DesktopScreenHandler::requestPrinterConfigPage()
{
    showOthersScreen(Screen::settings);
}

void DesktopScreenHandler::requestDownloadInfo()
{
    showInformation(QStringLiteral("Өгөгдөл татах\nТун удахгүй"));
}

void DesktopScreenHandler::requestReceiptNextStep()
{
    // Without the hook this key falls back to the same amount check as F11.
    if (homeHooks().requestNextPaymentState)
        homeHooks().requestNextPaymentState(this);
    else
        checkPaymentAmount();
}

void DesktopScreenHandler::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_firstFrameSeen)
        return;
    // Set before the call is queued, so that hiding and showing the shell again does not start the
    // sale a second time.
    m_firstFrameSeen = true;
    QPointer<DesktopScreenHandler> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self)
                return;
            // The hooks are read when the queued call runs. initSale goes first, and open payments
            // are resumed whether or not it is installed.
            if (homeHooks().initSale)
                homeHooks().initSale(self);
            else
                logInfo(QStringLiteral("[DesktopScreenHandler] SaleService::initSale is not part of this build"));
            if (homeHooks().resumeOpenPayments)
                homeHooks().resumeOpenPayments();
        },
        Qt::QueuedConnection);
}

} // namespace zarv
