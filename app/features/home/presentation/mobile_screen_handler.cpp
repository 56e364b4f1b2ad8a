/*
 * Builds the mobile home of a signed-in cashier. MobileScreenHandler picks one screen from the
 * activity text when it is constructed and keeps it for its lifetime. In the general home a close
 * intent runs goBack, which awaits the question of onBack and emits leaveConfirmed; the handler
 * answers that signal with leaveHome. The service home copies the hall list once while it is
 * built, then refills its table grid at each change of the hall tab. Both homes take their bar,
 * logo, title and menu button from the same helpers.
 */
#include "features/home/presentation/mobile_screen_handler.h"

#include "backend/settings/storage_settings.h"
#include "backend/state/app_providers.h"
#include "features/home/domain/home_hooks.h"
#include "features/home/presentation/bottom_nav_bar.h"
#include "features/home/presentation/home_pages.h"
#include "foundation/log/log_service.h"
#include "foundation/notifiers/lifetime.h"
#include "foundation/runtime/service_locator.h"
#include "kit/basics/qir_shortcuts.h"
#include "kit/dialogs/confirmation_dialog.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/navigation/root_navigator.h"
#include "kit/navigation/zarv_router.h"
#include "utilities/automation_helper.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QVBoxLayout>

namespace zarv {

namespace {

QString automationId(const QString& element, const QString& kind, const QString& screen, const QString& ordinal = {})
{
    return AutomationHelper::generateAutomationId(element, kind, screen, ordinal);
}

constexpr auto kBarColour = "#1D2939";

/// The dark app bar both mobile homes share.
QWidget* appBar(QWidget* parent)
{
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("mobile_app_bar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    // The object name in the selector limits the colour to the bar itself; a bare background rule
    // would also reach the labels and buttons inside it.
    bar->setStyleSheet(QStringLiteral("#mobile_app_bar { background: %1; }").arg(QLatin1String(kBarColour)));
    bar->setFixedHeight(56);
    return bar;
}

QLabel* logo(const QString& screenWord, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(tintedPicture(QStringLiteral("assets/images/logo_bw.svg"), QColor(), QSize(30, 30)));
    AutomationHelper::withAutomationId(label, automationId(QStringLiteral("logo"), QStringLiteral("image"), screenWord));
    return label;
}

QLabel* titleLabel(const QString& text, const QString& screenWord, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: #FFFFFF; font-size: 20px; font-weight: 600; background: transparent;"));
    AutomationHelper::withAutomationId(label, automationId(QStringLiteral("title"), QStringLiteral("text"), screenWord));
    return label;
}

QPushButton* menuButton(const QString& screenWord, const QPixmap& picture, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setIcon(QIcon(picture));
    button->setIconSize(QSize(30, 30));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    AutomationHelper::withAutomationId(button, automationId(QStringLiteral("menu"), QStringLiteral("button"), screenWord));
    button->setToolTip(QStringLiteral("Цэс"));
    return button;
}

/// Leaves the signed-in home after a confirmed back: its page is popped when it is not the
/// first page of the root navigator, otherwise the window closes (the application's own
/// close: the cashier is cleared and the program ends).
void leaveHome(QWidget* home)
{
    RootNavigator* navigator = navigatorKey();
    // The ancestor check makes sure that the page on top is the one holding this home, so that pop
    // cannot remove some other page. At depth 1 there is nothing to go back to, and the window is
    // closed instead.
    if (navigator && navigator->depth() > 1 && navigator->top() && navigator->top()->isAncestorOf(home)) {
        navigator->pop();
        return;
    }
    if (QWidget* window = home->window())
        window->close();
}

/// The back navigation of the mobile home: leaves it when the cashier confirms.
QCoro::Task<> goBack(QPointer<HomeMobileScreen> screen)
{
    // The screen is held by a QPointer because it can be destroyed while the question is open. It
    // is tested here before the first use and again after the await, so a vanished screen emits
    // nothing.
    if (!screen)
        co_return;
    auto asking = screen->onBack();
    const bool leave = co_await asking;
    if (leave && screen)
        Q_EMIT screen->leaveConfirmed();
}

} // namespace

void openMobileProfile(ProviderScope& scope)
{
    // The profile gets the default context, no activity and pos type sale, even when it is opened
    // from the service home.
    QWidget* page = HomePages::create(HomePage::mobileProfile, scope, HomePageContext{}, nullptr);
    // QCoro starts a task at the call and lets it run on after the Task object is gone, so
    // dropping it here gives up only the page's result, not the push.
    QCoro::Task<QVariant> pushing = ZarvRouter::push(page);
}

MobileScreenHandler::MobileScreenHandler(ProviderScope& scope, std::optional<QString> posActivity, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("mobile_screen_handler"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    const QString activity = posActivity.value_or(QString());
    // The comparison is exact and case-sensitive: "appointment" in small letters ends in the last
    // branch, like a missing activity.
    if (posActivity && activity == QStringLiteral("APPOINTMENT")) {
        m_screen = HomePages::create(HomePage::appointments, scope, HomePageContext{posActivity, QirPosType::appointment}, this);
    } else if (posActivity && (activity == QStringLiteral("SERVICE") || activity == QStringLiteral("HOTEL"))) {
        m_screen = new ServiceMobileScreen(scope, this);
    } else {
        auto* home = new HomeMobileScreen(scope, this);
        // leaveHome gets the handler rather than the inner screen; either lies inside the same
        // page and window. With the handler as context object the connection ends when it is
        // destroyed.
        connect(home, &HomeMobileScreen::leaveConfirmed, this, [this] { leaveHome(this); });
        m_screen = home;
    }
    column->addWidget(m_screen);
}

HomeMobileScreen::HomeMobileScreen(ProviderScope& scope, QWidget* parent)
    : QWidget(parent), m_scope(scope)
{
    setObjectName(QStringLiteral("home_mobile_screen"));
    const QString word = QStringLiteral("home");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QWidget* bar = appBar(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, 8, 0);
    row->setSpacing(8);
    row->addWidget(logo(word, bar));
    row->addWidget(titleLabel(QStringLiteral("POS"), word, bar));
    row->addStretch(1);
    // The pill is created without text. It has to exist before rebuild is called at the end of the
    // constructor, since rebuild writes the bill number into it.
    m_billPill = new QLabel(bar);
    m_billPill->setFixedSize(100, 30);
    m_billPill->setAlignment(Qt::AlignCenter);
    m_billPill->setStyleSheet(QStringLiteral("background: #FFFFFF; color: #000000; border-radius: 15px;"));
    AutomationHelper::withAutomationId(m_billPill, automationId(QStringLiteral("bill_number"), QStringLiteral("text"), word));
    row->addWidget(m_billPill);
    auto* menu = menuButton(word, tintedPicture(QStringLiteral("assets/images/Menu.svg"), QColor(), QSize(30, 30)), bar);
    connect(menu, &QPushButton::clicked, this, [this] { openMobileProfile(m_scope); });
    row->addWidget(menu);
    column->addWidget(bar);
    // The stretch takes the free height, which keeps the bar at the top of the otherwise empty
    // body.
    column->addStretch(1);

    QPointer<HomeMobileScreen> self(this);
    // The action captures the QPointer instead of this, so goBack ends at once if the intent
    // arrives after the screen is gone. The task runs on after the local goes out of scope.
    IntentActions::of(this).on(Intent::close, [self] { QCoro::Task<> backing = goBack(self); });
    rebuild();
}

QString HomeMobileScreen::getBillNo()
{
    const HomeHooks& hooks = homeHooks();
    // The hook may be unset, so it is tested before the call. An unset hook and a hook without a
    // selected bill both give an empty text.
    if (!hooks.selectedBillNo)
        return QString();
    return hooks.selectedBillNo().value_or(QString());
}

std::optional<QString> HomeMobileScreen::hebSetting() const
{
    return m_scope.read(settingsNotifierProvider).state().foodTalon;
}

void HomeMobileScreen::rebuild()
{
    // "FOOD_TALON" is read with the bar; no part of this build gives the home the cart its
    // extra action would need, so the bar is the same whatever it holds.
    const std::optional<QString> heb = hebSetting();
    Q_UNUSED(heb);
    // With bill number "12" the pill reads "БИЛЛ# 12"; without a bill only the prefix remains.
    m_billPill->setText(QStringLiteral("БИЛЛ# ") + getBillNo());
}

QCoro::Task<bool> HomeMobileScreen::onBack()
{
    // Taken before the await, so that the code after it can tell whether the screen was destroyed
    // while the dialog was open.
    const Alive alive(this);
    const auto dialogs = getIt.find<DialogService>();
    // Without a dialog service the question cannot be asked, and the answer is no: the home stays
    // open.
    if (!dialogs)
        co_return false;
    ConfirmationDialogConfig config;
    config.title = QString();
    config.message = QStringLiteral("Системээс гарах уу ?");
    // Nothing is done in the callback, because the decision is read from the awaited answer below.
    config.onConfirm = [] {};
    auto asking = dialogs->showConfirmationDialogBox(config);
    const std::optional<bool> answer = co_await asking;
    // An empty co_return yields false, so a destroyed screen never reports a confirmed leave.
    if (!alive)
        co_return {};
    // A dialog that ends without an answer counts as a no.
    co_return answer.value_or(false);
}

ServiceMobileScreen::ServiceMobileScreen(ProviderScope& scope, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_env(DevelopmentMode::PRODUCTION)
{
    // When the environment cannot be read, m_env keeps PRODUCTION from the initialiser list and
    // the title shows no letter.
    if (const SettingResult<DevelopmentMode> env = getApiType(); env)
        m_env = env.value();
    setObjectName(QStringLiteral("service_mobile_screen"));
    const QString word = QStringLiteral("service");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QWidget* bar = appBar(this);
    // Replaces the 56 pixels set by appBar, to make room for the row of hall tabs below the title.
    bar->setFixedHeight(104);
    auto* barColumn = new QVBoxLayout(bar);
    barColumn->setContentsMargins(8, 0, 8, 0);
    barColumn->setSpacing(0);
    auto* row = new QHBoxLayout();
    // This stretch and the one after the title centre the logo and title in the space left of the
    // menu button.
    row->addStretch(1);
    row->addWidget(logo(word, bar));
    m_title = titleLabel(titleFor(m_env), word, bar);
    row->addWidget(m_title);
    row->addStretch(1);
    auto* menu = menuButton(word, glyphPixmap(NavGlyph::menu, QColor(Qt::white), 30), bar);
    connect(menu, &QPushButton::clicked, this, [this] { openMobileProfile(m_scope); });
    row->addWidget(menu);
    barColumn->addLayout(row, 1);

    m_tabs = new QTabBar(bar);
    m_tabs->setObjectName(QStringLiteral("service_hall_tabs"));
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(true);
    m_tabs->setDrawBase(false);
    m_tabs->setStyleSheet(QStringLiteral(
        "QTabBar::tab { color: #FFFFFF; font-weight: bold; background: transparent; padding: 10px 16px; border: none; }"
        "QTabBar::tab:selected { border-bottom: 3px solid #FFFFFF; }"));
    barColumn->addWidget(m_tabs);
    column->addWidget(bar);

    m_grid = new QWidget(this);
    m_grid->setObjectName(QStringLiteral("service_table_grid"));
    column->addWidget(m_grid, 1);

    HallNotifier& halls = m_scope.read(hallNotifierProvider);
    // The halls are loaded before the state is read, and m_halls is a copy: later changes in the
    // notifier do not show until a new screen is built.
    halls.loadHalls();
    m_halls = halls.state().halls;
    // Tab i stands for m_halls[i], and showHall uses the tab index to look up the hall, so both
    // must keep the same order. The ids count from 1: the first tab gets ordinal "1".
    for (int i = 0; i < m_halls.size(); ++i) {
        m_tabs->addTab(m_halls[i].name.toUpper());
        m_tabs->setTabToolTip(i, automationId(QStringLiteral("sector"), QStringLiteral("tab"), word, QString::number(i + 1)));
        m_tabs->setTabData(i, automationId(QStringLiteral("sector"), QStringLiteral("tab"), word, QString::number(i + 1)));
    }
    // Adding the first tab already selects it, before this connection exists. The first grid is
    // therefore filled by the direct call below, which gets index -1 when there are no halls.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) { showHall(index); });
    showHall(m_tabs->currentIndex());
}

QString ServiceMobileScreen::titleFor(DevelopmentMode env)
{
    QString title = QStringLiteral("POS ");
    // Takes the first letter of the environment's text, so one beginning with "t" gives "POS T".
    // In PRODUCTION the title stays "POS " with its trailing space.
    if (env != DevelopmentMode::PRODUCTION)
        title += toString(env).left(1).toUpper();
    return title;
}

QString ServiceMobileScreen::title() const
{
    return m_title->text();
}

void ServiceMobileScreen::selectHall(int index)
{
    // The grid follows through currentChanged. QTabBar ignores an index out of range and sends no
    // signal for the tab already selected, so neither case refills the grid.
    m_tabs->setCurrentIndex(index);
}

QList<QWidget*> ServiceMobileScreen::tableTiles() const
{
    // Tiles are recognised by object name, so the pattern has to match the ids that showHall gives
    // them. The search stops at direct children, which leaves out the labels inside a tile.
    return m_grid->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^service_item_table_")),
                                          Qt::FindDirectChildrenOnly);
}

void ServiceMobileScreen::showHall(int index)
{
    // The old tiles and the old layout must go first: a widget holds only one layout, and Qt would
    // refuse to install the new grid while the former one is still there.
    qDeleteAll(m_grid->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    delete m_grid->layout();
    // Index -1 means that no tab is selected; the grid has been emptied by now and stays so.
    if (index < 0 || index >= m_halls.size())
        return;
    auto* grid = new QGridLayout(m_grid);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(20);
    const QList<TableHiveModelPtr> tables = m_halls[index].tabs.value_or(QList<TableHiveModelPtr>());
    int position = 0;
    for (const TableHiveModelPtr& table : tables) {
        // Skipped without advancing position, so a null entry leaves no gap in the grid or in the
        // numbering of the ids.
        if (!table)
            continue;
        auto* tile = new QWidget(m_grid);
        tile->setAttribute(Qt::WA_StyledBackground);
        // The selector uses the same id as the withAutomationId call below. If the two differed,
        // the tile would lose its background and border.
        tile->setStyleSheet(QStringLiteral("QWidget#%1 { background: #1D2939; border: 2px solid #4CAF50; border-radius: 12px; }")
                                .arg(automationId(QStringLiteral("table"), QStringLiteral("item"), QStringLiteral("service"),
                                                  QString::number(position + 1))));
        AutomationHelper::withAutomationId(tile, automationId(QStringLiteral("table"), QStringLiteral("item"),
                                                              QStringLiteral("service"), QString::number(position + 1)));
        auto* content = new QVBoxLayout(tile);
        content->setAlignment(Qt::AlignCenter);
        auto* picture = new QLabel(tile);
        picture->setPixmap(tintedPicture(QStringLiteral("assets/images/menu/booked.svg"), QColor(), QSize(48, 48)));
        picture->setAlignment(Qt::AlignCenter);
        auto* name = new QLabel(table->name.toUpper(), tile);
        name->setAlignment(Qt::AlignCenter);
        name->setStyleSheet(QStringLiteral("color: #FFFFFF; background: transparent; font-weight: 600;"));
        content->addWidget(picture);
        content->addWidget(name);
        tile->setMinimumSize(120, 120);
        // Two tiles to a row: position 2, the third table, goes to row 1, column 0, and position 3
        // to row 1, column 1.
        grid->addWidget(tile, position / 2, position % 2);
        ++position;
    }
    // rowCount is one past the last row in use, so an empty row takes the spare height and the
    // tiles stay at the top.
    grid->setRowStretch(grid->rowCount(), 1);
}

} // namespace zarv
