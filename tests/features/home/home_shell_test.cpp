// The signed-in home: the desktop shell's tabs, switches, restaurant requests and function
// keys; the opening steps on a manual clock; the mobile shell. Real widgets offscreen, a
// real store in a temporary folder.
#include "features/home/domain/home_hooks.h"
#include "features/home/domain/home_opening.h"
#include "features/home/domain/restaurant_tab_request.h"
#include "features/home/presentation/desktop_screen_handler.h"
#include "features/home/presentation/home_pages.h"
#include "features/home/presentation/mobile_screen_handler.h"

#include "backend/network/image_cache.h"
#include "backend/settings/settings_keys.h"
#include "backend/state/sync_notifier.h"
#include "kit/basics/qir_shortcuts.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/navigation/unbuilt_screen.h"
#include "kit/overlay/overlay_layer.h"
#include "kit/overlay/toast_service.h"
#include "backend/state/sync_state.h"
#include "features/appointments/domain/appointment_list_notifier.h"
#include "features/appointments/domain/appointment_providers.h"
#include "features/appointments/presentation/appointment_row_actions.h"
#include "features/appointments/presentation/appointment_screen_hooks.h"
#include "features/customers/presentation/customer_detail_content.h"
#include "features/customers/presentation/xyp_otp_dialog.h"
#include "foundation/runtime/task_runner.h"
#include "kit/controls/qir_date_field.h"
#include "kit/controls/time_slot_picker.h"
#include "kit/controls/wheel_date_picker.h"
#include "kit/dialogs/manager_auth_dialog.h"
#include "kit/dialogs/sync_progress_dialog.h"
#include "shell/entry/main_window.h"
#include "utilities/background_worker.h"
#include "utilities/clock.h"

#include "support/dialog_driver.h"
#include "support/display_support.h"
#include "support/kit_driver.h"
#include "support/screenshot.h"
#include "support/storage_fixture.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QScreen>
#include <qcorosignal.h>
#include <QKeyEvent>
#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>

namespace zarv::test {
namespace {

/// A stand-in Others page that records what the shell asks of it.
class RecordingOthersPage : public QLabel, public OthersTabPage {
public:
    explicit RecordingOthersPage(QWidget* parent) : QLabel(QStringLiteral("Others"), parent) {}
    void updateScreen(Screen s) override { screen = s; }
    void showPrintConfigPage() override { screen = Screen::settings; }
    void setActive(bool a) override
    {
        // Only the step from inactive to active puts the menu back; a repeated setActive(true)
        // leaves the screen alone. A shell that activates the page and then calls
        // updateScreen(Screen::shift) therefore ends on shift, while the reverse order would end
        // on main.
        if (a && !active)
            screen = Screen::main;
        active = a;
    }
    Screen screen = Screen::main;
    bool active = false;
};

// Counts the calls a restaurant request makes on the tables page. The counts start at zero with
// each page built, so a test compares them with plain numbers.
class RecordingTablesPage : public QLabel, public RestaurantTablesPage {
public:
    explicit RecordingTablesPage(QWidget* parent) : QLabel(QStringLiteral("Tables"), parent) {}
    void resetToHallView() override { ++resets; }
    void pushOrderRequestPage() override { ++pushes; }
    int resets = 0;
    int pushes = 0;
};

// Hooks and page builders are shared by the whole process, so they are cleared before and after
// each test. Tests put lambdas there that capture their own locals by reference, and a later test
// that called one of those would reach a dead variable.
class HomeShellTest : public StorageFixture {
protected:
    HomeShellTest()
    {
        initService();
        registerService();
        homeHooks() = HomeHooks{};
        HomePages::resetForTests();
    }
    ~HomeShellTest() override
    {
        homeHooks() = HomeHooks{};
        HomePages::resetForTests();
    }
    // The shell becomes a child of the kit's window, yet callers hold it in a unique_ptr. That
    // works because a deleted child leaves its parent's list, and the test's local goes before the
    // fixture's window. No event is processed here, so the caller sees the shell just as its
    // constructor left it.
    DesktopScreenHandler* shell(std::optional<QString> activity)
    {
        auto* built = new DesktopScreenHandler(scope, std::move(activity), &kit.window);
        built->resize(kit.window.size());
        built->show();
        return built;
    }
    /// Presses `key` on the keyboard with the focus inside the selected page, the
    /// application's shortcut manager watching as at run time; true when a function key's
    /// action ran.
    bool press(DesktopScreenHandler* home, Qt::Key key)
    {
        // The manager lives for one press, so each call starts with a fresh count. The result
        // comes from the trace sink and not from what the action did: a key without an action
        // leaves `handled` at 0.
        QirShortcutManager shortcuts;
        int handled = 0;
        shortcuts.setTraceSink([&handled](const QString&) { ++handled; });
        shortcuts.install();
        QWidget* page = home->tabPage(home->currentIndex());
        page->setFocus(Qt::OtherFocusReason);
        // QWidget::focusWidget names the child that last took the focus even when the window is
        // not the active one, so this check also holds offscreen.
        EXPECT_EQ(kit.window.focusWidget(), page);
        QTest::keyClick(page, key);
        return handled > 0;
    }
    // Three passes let events that post further events finish, while the number stays bounded.
    // Timers that are not yet due stay pending.
    static void drain()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    KitWindow kit{QSize(1280, 800)};
    ProviderScope scope;
};

// The activity is matched with its case: "CAFE" gives the restaurant tabs but "cafe" falls back to
// the sale tabs, as do a missing activity and the other names listed with `sale`.
TEST_F(HomeShellTest, TabsPerActivity)
{
    const QStringList sale{"Борлуулалт", "Гүйлгээ", "Тайлан", "Тохиргоо"};
    const QStringList appointment{"Цаг захиалга", "Харилцагч", "Бэлгийн карт", "Гүйлгээ", "Тайлан", "Тохиргоо"};
    const QStringList restaurant{"Ширээ", "Меню", "Захиалга", "Гүйлгээ", "Тохиргоо"};
    struct Case {
        std::optional<QString> activity;
        QStringList labels;
        // -1 means the shell reports no Others tab. The restaurant set has it although its last
        // label is the same "Тохиргоо" that stands at the Others index in the sale and appointment
        // sets.
        int othersIndex;
        bool functionKeys;
    };
    const Case cases[] = {
        {QStringLiteral("SALE"), sale, 3, true},
        {std::nullopt, sale, 3, true},
        {QStringLiteral("cafe"), sale, 3, true},
        {QStringLiteral("PHARMACY"), sale, 3, true},
        {QStringLiteral("PETROL"), sale, 3, true},
        {QStringLiteral("APPOINTMENT"), appointment, 5, false},
        {QStringLiteral("SERVICE"), restaurant, -1, false},
        {QStringLiteral("CAFE"), restaurant, -1, false},
        {QStringLiteral("HOTEL"), restaurant, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.activity.value_or(QStringLiteral("<none>")).toStdString());
        // The shell is destroyed at the end of each round, so the next case's F9 cannot be
        // answered by the bindings of the one before.
        std::unique_ptr<DesktopScreenHandler> home(shell(c.activity));
        EXPECT_EQ(home->tabLabels(), c.labels);
        EXPECT_EQ(home->bottomBar()->count(), c.labels.size());
        // This is checked before the test processes any events, so the stack must hold one entry
        // per tab from the start, even where a registered builder runs on a later turn.
        EXPECT_EQ(home->body()->count(), c.labels.size()) << "every tab page is built up front";
        EXPECT_EQ(home->othersTabIndex(), c.othersIndex);
        EXPECT_EQ(home->bindsFunctionKeys(), c.functionKeys);
        EXPECT_EQ(home->currentIndex(), 0);
        EXPECT_TRUE(home->bottomBar()->items().last().alphaBg);
        // The key press checks the binding itself and not just the flag: F9 must run an action in
        // the sale layouts and none in the appointment and restaurant ones.
        EXPECT_EQ(press(home.get(), Qt::Key_F9), c.functionKeys);
    }
}

TEST_F(HomeShellTest, UnbuiltTabsShowTheStandInAndRegisteredPagesAreUsed)
{
    HomePages::registerPage(HomePage::others, [](ProviderScope&, const HomePageContext&, QWidget* parent) -> QWidget* {
        return new RecordingOthersPage(parent);
    });
    std::unique_ptr<DesktopScreenHandler> home(shell(QStringLiteral("SALE")));
    auto* first = qobject_cast<UnbuiltScreen*>(home->tabPage(0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->screenName(), QStringLiteral("QirTemplateHome"));
    EXPECT_EQ(qobject_cast<UnbuiltScreen*>(home->tabPage(1))->screenName(), QStringLiteral("TransactionDesktopScreen"));
    // The recording page declares no Q_OBJECT, so qobject_cast cannot be used for it; dynamic_cast
    // goes by the C++ type instead.
    EXPECT_TRUE(dynamic_cast<RecordingOthersPage*>(home->tabPage(3)));
}

TEST_F(HomeShellTest, PagesOutOfSightAreBuiltOnLaterTurnsOrWhenAskedFor)
{
    // Each builder appends its page here, which gives both the order and the number of builds. The
    // list is declared before both shells because the builders hold it by reference.
    QList<HomePage> built;
    for (HomePage page : {HomePage::templateHome, HomePage::transactions, HomePage::reports, HomePage::others})
        HomePages::registerPage(page, [&built, page](ProviderScope&, const HomePageContext&, QWidget* parent) -> QWidget* {
            built.append(page);
            if (page == HomePage::others)
                return new RecordingOthersPage(parent);
            return new QLabel(QStringLiteral("page"), parent);
        });
    {
        std::unique_ptr<DesktopScreenHandler> home(shell(QStringLiteral("SALE")));
        // Nothing has turned the event loop since the shell was made, so the three other builders
        // must still be waiting. The drain below then runs them in tab order.
        EXPECT_EQ(built, QList<HomePage>{HomePage::templateHome}) << "the home shows with its first page only";
        EXPECT_TRUE(home->body()->currentWidget()->isVisible());
        drain();
        EXPECT_EQ(built, (QList<HomePage>{HomePage::templateHome, HomePage::transactions, HomePage::reports, HomePage::others}));
        EXPECT_EQ(home->body()->count(), 4);
        // Building a page in the background must not activate it; activation belongs to the moment
        // its tab is shown.
        EXPECT_FALSE(dynamic_cast<RecordingOthersPage*>(home->tabPage(3))->active);
    }
    // A function key before the later turns builds its page at once and shows its screen.
    built.clear();
    // The inner block has destroyed the first shell, so this one begins with unbuilt pages again.
    // F7 is pressed before any drain, while the Others page is still waiting for its turn.
    std::unique_ptr<DesktopScreenHandler> home(shell(QStringLiteral("SALE")));
    EXPECT_TRUE(press(home.get(), Qt::Key_F7));
    auto* others = dynamic_cast<RecordingOthersPage*>(home->body()->currentWidget());
    ASSERT_TRUE(others);
    EXPECT_TRUE(others->active);
    // Activation writes main into the recorder, so shift can only be seen here if the shell
    // activates the page first and sets the screen afterwards.
    EXPECT_EQ(others->screen, Screen::shift);
    EXPECT_EQ(home->currentIndex(), 3);
    drain();
    // The key moved the Others page ahead of the queue, so the number is checked and not the
    // order. A fifth entry would mean that the waiting turn built it a second time.
    EXPECT_EQ(built.size(), 4) << "every page is built once";
    EXPECT_EQ(home->body()->currentWidget(), others);
}

TEST_F(HomeShellTest, ATapSwitchesKeepsPagesAndRaisesTheLibraryCounterEachTime)
{
    HomePages::registerPage(HomePage::others, [](ProviderScope&, const HomePageContext&, QWidget* parent) -> QWidget* {
        return new RecordingOthersPage(parent);
    });
    std::unique_ptr<DesktopScreenHandler> home(shell(QStringLiteral("SALE")));
    auto* others = dynamic_cast<RecordingOthersPage*>(home->tabPage(3));
    QWidget* sale = home->tabPage(0);
    // Held by reference, so each state() below reads the live value. The expectations are relative
    // to `before`, which spares the test from assuming what the counter starts at.
    auto& counter = scope.read(libraryRefreshProvider);
    const int before = counter.state();

    QTest::mouseClick(home->bottomBar()->itemWidget(2), Qt::LeftButton);
    EXPECT_EQ(home->currentIndex(), 2);
    EXPECT_EQ(home->body()->currentIndex(), 2);
    EXPECT_EQ(counter.state(), before + 1);
    // The item's name is a fixed prefix, the label in lower case and, for the selected tab,
    // "_active": "Тайлан" becomes base_bottomnav_тайлан_active. It changes with the selection, so
    // a lookup by name must allow for both forms.
    EXPECT_EQ(home->bottomBar()->itemWidget(2)->objectName(), QStringLiteral("base_bottomnav_тайлан_active"));
    EXPECT_EQ(home->bottomBar()->itemWidget(0)->objectName(), QStringLiteral("base_bottomnav_борлуулалт"));

    QTest::mouseClick(home->bottomBar()->itemWidget(2), Qt::LeftButton);
    EXPECT_EQ(counter.state(), before + 2) << "the selected tab tapped again still counts";
    EXPECT_EQ(home->tabPage(0), sale) << "pages are never rebuilt";

    // F7 opens the shift screen on the Others tab, without a library refresh.
    EXPECT_TRUE(press(home.get(), Qt::Key_F7));
    EXPECT_EQ(home->currentIndex(), 3);
    EXPECT_EQ(others->screen, Screen::shift);
    EXPECT_EQ(counter.state(), before + 2);
    EXPECT_TRUE(press(home.get(), Qt::Key_F10));
    // The recorder writes settings for showPrintConfigPage and for updateScreen(Screen::settings)
    // alike, so this proves the screen reached and not the call that was used.
    EXPECT_EQ(others->screen, Screen::settings);
    EXPECT_TRUE(press(home.get(), Qt::Key_F8));
    EXPECT_EQ(others->screen, Screen::customers);

    // Tapping the Others tab shows its menu again after the switch is drawn.
    home->setCurrentTabIndex(3, true);
    drain();
    EXPECT_EQ(others->screen, Screen::main);
}

TEST_F(HomeShellTest, FunctionKeyToastsAndTheAmountWarning)
{
    // No cart hook is set at this point, so F12 meets a missing total and gives the amount
    // warning. The later part sets a total of 0 and gets the same warning from F11.
    std::unique_ptr<DesktopScreenHandler> home(shell(QStringLiteral("SALE")));
    KitDebugLines console;
    EXPECT_TRUE(press(home.get(), Qt::Key_F5));
    EXPECT_TRUE(press(home.get(), Qt::Key_F9));
    EXPECT_TRUE(press(home.get(), Qt::Key_F12));
    EXPECT_EQ(kit.toastMessages(), (QStringList{QStringLiteral("Баримтын буцаалт\nТун удахгүй"),
                                         QStringLiteral("Өгөгдөл татах\nТун удахгүй"),
                                         QStringLiteral("Үнийн дүн зөвшөөрөгдөөгүй байна")}));
    EXPECT_TRUE(console.contains(QStringLiteral("F5Action")));
    EXPECT_TRUE(console.contains(QStringLiteral("ReceiptAction")));
    EXPECT_FALSE(press(home.get(), Qt::Key_F4)) << "F4 has no action";

    // A cart whose total is 0 is refused too; the hooks of the sale service are called.
    double total = 0;
    int removed = 0;
    // The hooks are filled in after the shell was built and still take effect, so the key actions
    // must look them up when pressed and not keep a copy from construction.
    homeHooks().selectedCartTotal = [&total] { return std::optional<double>(total); };
    homeHooks().removeLastItem = [&removed] { ++removed; };
    EXPECT_TRUE(press(home.get(), Qt::Key_F11));
    EXPECT_EQ(kit.toastMessages().last(), QStringLiteral("Үнийн дүн зөвшөөрөгдөөгүй байна"));
    EXPECT_TRUE(press(home.get(), Qt::Key_F1));
    EXPECT_EQ(removed, 1);
}

TEST_F(HomeShellTest, RestaurantRequestsAndTabResets)
{
    HomePages::registerPage(HomePage::restaurantTables, [](ProviderScope&, const HomePageContext&, QWidget* parent) -> QWidget* {
        return new RecordingTablesPage(parent);
    });
    QStringList tablesSet;
    // Records each table key the shell selects, so the test can tell a tap on the menu tab, which
    // selects "default", from a request, which must not add an entry.
    homeHooks().setCurrentRestaurantTable = [&tablesSet](const QString& key) { tablesSet.append(key); };
    std::unique_ptr<DesktopScreenHandler> home(shell(QStringLiteral("CAFE")));
    auto* tables = dynamic_cast<RecordingTablesPage*>(home->tabPage(0));
    ASSERT_TRUE(tables);

    QTest::mouseClick(home->bottomBar()->itemWidget(1), Qt::LeftButton);
    drain();
    EXPECT_EQ(tablesSet, QStringList{QStringLiteral("default")});

    // Moves away from the tables first; otherwise the jump to index 0 below could not be told from
    // standing still. The size check at the end also shows that this switch selects no table.
    home->setCurrentTabIndex(3, true);
    auto& requests = scope.read(restaurantDesktopTabRequestProvider);
    // The request carries 1 as its first value and the shell still lands on 0. The switch and the
    // clearing happen inside this call, while the page's reset and push are checked after a drain
    // because they may come on a later turn.
    requests.request({1, true, false});
    EXPECT_EQ(home->currentIndex(), 0) << "requests always go to the tables";
    EXPECT_FALSE(requests.state()) << "the request is cleared";
    drain();
    EXPECT_EQ(tables->resets, 1);
    EXPECT_EQ(tables->pushes, 1);
    EXPECT_EQ(tablesSet.size(), 1) << "a request never selects the default table";
}

TEST_F(HomeShellTest, DesktopScreenshots)
{
    for (const char* activity : {"SALE", "CAFE", "APPOINTMENT"}) {
        SCOPED_TRACE(activity);
        std::unique_ptr<DesktopScreenHandler> home(shell(QString::fromLatin1(activity)));
        drain();
        // What the picture shows: the first tab's page above the bar, every tab in the bar,
        // the first one marked as selected.
        EXPECT_EQ(home->currentIndex(), 0);
        // By now the drain has built the hidden pages too, so this checks that a page built late
        // does not come up over the first one.
        for (int i = 0; i < home->body()->count(); ++i)
            EXPECT_EQ(home->tabPage(i)->isVisible(), i == 0) << "page " << i;
        ASSERT_TRUE(home->bottomBar()->isVisible());
        for (int i = 0; i < home->bottomBar()->count(); ++i) {
            QWidget* item = home->bottomBar()->itemWidget(i);
            EXPECT_TRUE(item->isVisible()) << "item " << i;
            EXPECT_EQ(item->objectName().endsWith(QLatin1String("_active")), i == 0) << item->objectName().toStdString();
        }
        saveScreenshot(*home, QStringLiteral("home_desktop_") + QString::fromLatin1(activity).toLower());
    }
}

TEST_F(HomeShellTest, ADialogOverATabDimsTheBottomBarWithThePage)
{
    std::unique_ptr<DesktopScreenHandler> home(shell(QStringLiteral("APPOINTMENT")));
    drain();
    tap(home->bottomBar()->itemWidget(1)); // the customer tab
    drain();
    auto asking = kit.dialogs.showConfirmationDialogBox({.message = QStringLiteral("Устгах уу?"), .onConfirm = [] {}});
    DialogWindow::settle(kit.dialogs.topDialog());
    // The fade runs through a graphics effect that is gone once it ends. A picture taken earlier
    // would catch the barrier half transparent and make the colours below depend on timing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return kit.dialogs.topDialog()->graphicsEffect() == nullptr; }, 5000)) << "faded in";
    const QImage shot = kit.window.grab().toImage();
    // A point 4 pixels in from the bar's left edge and 4 up from its foot, turned into window
    // coordinates because the picture is of the whole window.
    const QPoint bar = home->bottomBar()->mapTo(&kit.window, QPoint(4, home->bottomBar()->height() - 4));
    const QColor barColour = shot.pixelColor(bar);
    EXPECT_LT(barColour.lightness(), 160) << "the barrier covers the bar: " << barColour.name().toStdString();
    // Equal colours prove equal dimming only while bar and page have the same background at these
    // two points. If one of the backgrounds changes, this comparison has to change with it.
    EXPECT_EQ(barColour, shot.pixelColor(QPoint(4, 300))) << "as dim as the page";
    saveScreenshot(kit.window, QStringLiteral("home_dialog_over_tab"));
    delete kit.dialogs.topDialog();
}

namespace {

/// The classes of the application that derive a dialog frame, read from its sources: each
/// is a kind of dialog the sweep below must open.
QStringList dialogFrameKinds()
{
    const QDir app(QStringLiteral(ZARV_SOURCE_ASSET_DIR "/../app"));
    // Finds direct public derivation with the frame as first base and no namespace before it:
    // "class ConfirmationDialog final : public DialogFrame" yields ConfirmationDialog. \s also
    // matches line breaks, so a split heading is found. A dialog derived from another dialog, or
    // naming a different base first, is not listed.
    static const QRegularExpression derived(QStringLiteral("class\\s+(\\w+)\\s*(?:final\\s*)?:\\s*public\\s+(?:DialogFrame|TitledDialogFrame|HalfScreenDialog|CustomDialog|FullScreenDialog)\\b"));
    QStringList kinds;
    QDirIterator files(app.path(), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto it = derived.globalMatch(text); it.hasNext();)
            kinds << it.next().captured(1);
    }
    kinds.removeAll(QStringLiteral("TitledDialogFrame")); // the three frames' shared base
    // The directory walk promises no order, so the names are sorted here and the sweep sorts its
    // own list in the same way. Duplicates stay: a class name declared in two files would need two
    // rows.
    kinds.sort();
    return kinds;
}

/// What a person sees of `window`: its backing store, as last flushed to the screen (not a
/// fresh rendering of its widgets).
QImage seenOf(QWidget& window)
{
    // Without a common format, pixels from the two grabs could differ in how they store alpha.
    // RGB32 has no alpha, so the comparison is of the three colour channels alone.
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

/// The pixels of `area` (outside `covered`) that are not `before` dimmed by a black barrier
/// of `alpha`: described, at most a few; `compared` counts the pixels looked at.
QStringList undimmed(const QImage& before, const QImage& seen, const QRect& area, const QRect& covered, double alpha, int* compared)
{
    QStringList faults;
    // Every third row and fifth column is sampled, which keeps a large window quick to compare.
    // QRect's bottom() and right() are the last pixels inside, hence the <=.
    for (int y = area.top(); y <= area.bottom(); y += 3)
        for (int x = area.left(); x <= area.right(); x += 5) {
            if (covered.contains(x, y))
                continue;
            ++*compared;
            const QColor was = before.pixelColor(x, y);
            const QColor now = seen.pixelColor(x, y);
            const auto dim = [alpha](int c) { return c * (1.0 - alpha); };
            if (std::abs(now.red() - dim(was.red())) > 2.5 || std::abs(now.green() - dim(was.green())) > 2.5
                || std::abs(now.blue() - dim(was.blue())) > 2.5) {
                // The fifth fault overwrites the fourth with an ellipsis and later ones repeat
                // that, so a page that failed all over prints three pixels and "…".
                if (faults.size() < 4)
                    faults << QStringLiteral("(%1,%2) %3 over %4").arg(x).arg(y).arg(now.name(), was.name());
                else
                    faults.last() = QStringLiteral("…");
            }
        }
    return faults;
}

} // namespace

TEST_F(HomeShellTest, EveryKindOfDialogDimsTheWholeMainWindowWithItsBottomBarAndKeepsThePageDrawn)
{
    // The till's own main window at its size, the home with its bottom bar as its content,
    // and the dialogs over it; what is compared is what reaches the screen.
    MainWindow window;
    window.resize(1200, 800);
    auto* home = new DesktopScreenHandler(scope, QStringLiteral("APPOINTMENT"), nullptr);
    window.setContent(home);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The dialogs are attached to this window for the sweep. The pointer has to go back to the
    // kit's window at the end, because this one is a local.
    kit.dialogs.initialize(&window);
    drain();
    auto* field = new QirDateField({.hintText = QStringLiteral("Огноо")}, home->tabPage(0));
    // The date picker is built for a field, so one must exist; hidden, it cannot alter the page
    // that is compared with the picture taken before.
    field->hide();
    Notifier<SyncState> sync(SyncState{});
    QPushButton neverEnds; // the sync task waits for a click that never comes

    struct Row {
        // Must be the exact class name: it is compared with the names read from the sources and,
        // where the frame has its own meta object, with the class of the frame that opened.
        const char* kind;
        std::function<void(DialogService&)> open;
    };
    const std::vector<Row> rows{
        {"HalfScreenDialog", [](DialogService& d) { follow(d.showDialogBox(new QLabel(QStringLiteral("Төлбөр")), QStringLiteral("Төлөх"))); }},
        {"CustomDialog", [](DialogService& d) { d.showCustomDialogBox(new QLabel(QStringLiteral("Хэвлэх")), QStringLiteral("Баримт")); }},
        {"FullScreenDialog", [](DialogService& d) { d.showFullscreenDialogBox(new QLabel(QStringLiteral("Бараа")), QStringLiteral("Бараа")); }},
        {"ConfirmationDialog",
         [](DialogService& d) { follow(d.showConfirmationDialogBox({.message = QStringLiteral("Буцаах уу?"), .onConfirm = [] {}})); }},
        {"SelectOptionDialog",
         [](DialogService& d) { d.showSelectOptionDialogBox({.items = {{QStringLiteral("Хэвлэхгүй"), QirButtonStyle::transparent, [] {}}}}); }},
        {"SyncProgressDialog",
         [&](DialogService& d) {
             // The sync task stays suspended on the button's click, so the progress dialog remains
             // open for the picture instead of finishing by itself.
             startDetached(SyncProgressDialog::showAndAwaitSync(d, sync,
                                                                [&]() -> QCoro::Task<> {
                                                                    auto clicked = qCoro(&neverEnds, &QPushButton::clicked);
                                                                    co_await clicked;
                                                                }),
                           QStringLiteral("test sync"));
         }},
        {"ManagerAuthDialog",
         [](DialogService& d) { d.showModal(new ManagerAuthDialog({}, QStringLiteral("Менежер")), Barrier::blocking, DialogTransition::quick()); }},
        {"DatePickerDialog",
         [&](DialogService& d) { d.showModal(new DatePickerDialog(field, DateTime::local(2026, 3, 5)), Barrier::dismissible, DialogTransition::frame()); }},
        {"WheelDatePickerDialog", [](DialogService& d) { follow(showWheelDatePickerDialog(d, 2026, 3, 5, 2020, 2030)); }},
        {"TimeSlotPickerDialog",
         [](DialogService& d) { follow(showTimeSlotPickerDialog(d, QTime(9, 0), {TimeSlot{QStringLiteral("09:00")}})); }},
        {"XypOtpDialogFrame",
         [](DialogService& d) { XypOtpDialogFrame::open(d, [](QString) -> QCoro::Task<GenericResponse> { co_return GenericResponse{}; }); }},
        {"CustomerDetailDialogFrame",
         [](DialogService& d) {
             d.showModal(new CustomerDetailDialogFrame(new CustomerDetailContent(Customer{}, QStringLiteral("Алтан Говь ХХК"))),
                         Barrier::dismissible, DialogTransition::frame());
         }},
        {"AppointmentDetailDialog",
         [&](DialogService&) {
             // The detail dialog takes its panel from this hook, so a plain label is enough to
             // open it without the real panel and its data. The hook is shared state and is
             // emptied after the sweep.
             appointmentScreenHooks().detailPanel = [](ProviderScope&, AppointmentDetailPanelInputs, QWidget* parent) {
                 return new QLabel(QStringLiteral("S00130"), parent);
             };
             // A list that never loads: the details only read it.
             scope.overrideWith(appointmentListProvider, std::make_shared<AppointmentListNotifier>(nullptr));
             AppointmentRecord order;
             order.id = QStringLiteral("130");
             // The service passed to the row is unused: this dialog opens through the home widget.
             // It must still appear in kit.dialogs, since that is where the loop waits for it.
             startDetached(AppointmentRowActions::showAppointmentDetailDialog(scope, order, home), QStringLiteral("test"));
         }},
    };
    QStringList tabled;
    for (const Row& row : rows)
        tabled << QString::fromLatin1(row.kind);
    tabled.sort();
    EXPECT_EQ(tabled, dialogFrameKinds()) << "every kind of dialog the application has is opened below";

    const QRect bar(home->bottomBar()->mapTo(&window, QPoint(0, 0)), home->bottomBar()->size());
    // Ends just above the bar. With a bar 60 high in a window of 800, bar.top() is 740, the page
    // covers rows 0 to 739 and the bar 740 to 799, so no pixel is counted twice.
    const QRect page(QPoint(0, 0), QSize(window.width(), bar.top()));
    ASSERT_GT(bar.height(), 40);
    ASSERT_EQ(bar.bottom(), window.height() - 1) << "the bar is the window's foot";
    // One picture serves all rows, so each dialog must be gone from the screen before the next
    // opens; anything left behind would be reported as a fault of the following row.
    const QImage before = seenOf(window);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        row.open(kit.dialogs);
        DialogRoute* route = nullptr;
        // Some rows open their dialog from a coroutine, perhaps on a later turn, so the route is
        // waited for and not read at once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (route = kit.dialogs.topDialog()) != nullptr; }, 5000));
        // The frame opened is the row's (a frame class of a source file has no meta object
        // of its own and reads as its base).
        const QString opened = QString::fromLatin1(route->frame()->metaObject()->className()).section(QStringLiteral("::"), -1);
        if (opened != QLatin1String("DialogFrame"))
            EXPECT_EQ(opened.toStdString(), row.kind);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !route->isFading() && route->graphicsEffect() == nullptr; }, 5000));
        // The fade has ended in the widgets, but the picture is read from the screen; this pause
        // lets the last repaint be flushed there.
        QTest::qWait(50);
        const QImage seen = seenOf(window);
        const QRect frame = route->frame()->geometry();
        // Turns the 0 to 255 alpha into a fraction. A barrier alpha of 128 gives about 0.502, so
        // white 255 is expected to read about 127.
        const double alpha = qAlpha(route->barrierColour()) / 255.0;
        int barPixels = 0;
        EXPECT_EQ(undimmed(before, seen, bar, frame, alpha, &barPixels), QStringList()) << "the bottom bar is dimmed";
        // A frame that covers the whole bar leaves nothing to compare, and the check above then
        // passes with no pixels. Where the bar does show, more than 100 samples are demanded so
        // that an empty comparison cannot pass.
        if (!frame.contains(bar))
            EXPECT_GT(barPixels, 100) << "the bar shows beside the frame";
        int pagePixels = 0;
        const QStringList pageFaults = undimmed(before, seen, page, frame, alpha, &pagePixels);
        EXPECT_TRUE(pageFaults.isEmpty()) << "the page stays drawn under the barrier: " << pageFaults.join(' ').toStdString();
        saveScreenshot(window, QStringLiteral("home_dialog_dims_%1").arg(QString::fromLatin1(row.kind)));
        route->close();
        drain();
        // processEvents does not run deferred deletions when no event loop is running, so they are
        // sent by hand. Otherwise closed routes could pile up over the rows.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(30);
    }
    appointmentScreenHooks() = {};
    // Releases the sync task while the button and the notifier it uses still exist; both are
    // locals of this test.
    Q_EMIT neverEnds.clicked();
    drain();
    // The main window is about to be destroyed, so the service must stop pointing at it before the
    // fixture is torn down.
    kit.dialogs.initialize(&kit.window);
}

class HomeOpeningTest : public StorageFixture {
protected:
    HomeOpeningTest()
    {
        initService();
        registerService();
    }
    ManualClock clock;
    // Declared after the clock it installs, so it is destroyed first and the installed clock is
    // valid for as long as it is in use.
    ScopedClock installed{clock};
};

TEST_F(HomeOpeningTest, CompactionRunsOneSecondAfterInOrderOnWorkersAndTheImageCacheIsTrimmedAbove800)
{
    struct Case {
        int images;
        int left;
        /// No worker can be started: the boxes are compacted on this thread.
        bool noWorker = false;
    };
    // The limit is exclusive, and going over it empties the cache: 801 images leave 0, 800 stay
    // 800. The second case also refuses workers, which covers the path on this thread.
    for (const Case c : {Case{801, 0}, Case{800, 800, true}}) {
        SCOPED_TRACE(c.images);
        auto images = std::make_shared<ImageCache>();
        for (int i = 0; i < c.images; ++i)
            images->insert(QStringLiteral("https://img/%1.png").arg(i), QImage());
        // The log keeps the first case's lines, so the second counts from here: with 3 already
        // present it waits for 6 and looks at the last three.
        const qsizetype before = logMessagesWith(QStringLiteral("[HomeInitiator] compacted")).size();
        HomeOpening::run({nullptr, m_service, images});
        clock.advance(std::chrono::milliseconds(999));
        EXPECT_EQ(logMessagesWith(QStringLiteral("[HomeInitiator] compacted")).size(), before);
        EXPECT_EQ(images->size(), c.images);
        std::optional<ScopedWorkerFault> noWorker;
        // Put in place after the 999 ms step and before the last one, so it is active when
        // compaction asks for its workers, and it stays until the round ends.
        if (c.noWorker)
            noWorker.emplace(WorkerError::Kind::notStarted, QStringLiteral("the pool is full"));
        clock.advance(std::chrono::milliseconds(1));
        // The manual clock only starts the work. The workers run in real time, so their log lines
        // have to be waited for.
        ASSERT_TRUE(test::waitUntil([&] { return logMessagesWith(QStringLiteral("[HomeInitiator] compacted")).size() >= before + 3; }));
        // Each box's rewrite is asked of a worker, so that a large one does not hold the till.
        if (noWorker)
            EXPECT_EQ(noWorker->startsAsked(), 3);
        // Three starts show that each box asks for a worker anew, even after the one before was
        // refused.
        const QStringList compacted = logMessagesWith(QStringLiteral("[HomeInitiator] compacted")).mid(before);
        EXPECT_EQ(compacted, (QStringList{QStringLiteral("[HomeInitiator] compacted ITEMS"),
                                          QStringLiteral("[HomeInitiator] compacted CATEGORY"),
                                          QStringLiteral("[HomeInitiator] compacted temp_cart")}));
        EXPECT_EQ(images->size(), c.left);
    }
}

TEST_F(HomeOpeningTest, AFailedCompactionSkipsTheRestButNotTheImageCache)
{
    // Closing a box makes its compaction fail. No "compacted" line at all means the failure comes
    // before any other box is done, and the single "stopped" line means the rest are not tried.
    m_service->productBox()->close();
    auto images = std::make_shared<ImageCache>();
    for (int i = 0; i < 900; ++i)
        images->insert(QStringLiteral("u%1").arg(i), QImage());
    // Calls the work directly, past the one-second wait, so the clock needs no advance. The 900
    // images are above 800, so the cache must still end up empty.
    runTask(HomeOpening::performBackgroundOptimizations(m_service, images));
    EXPECT_TRUE(logMessagesWith(QStringLiteral("[HomeInitiator] compacted")).isEmpty());
    EXPECT_EQ(logMessagesWith(QStringLiteral("compaction stopped")).size(), 1);
    EXPECT_EQ(images->size(), 0);
}

TEST_F(HomeOpeningTest, PaxCheckStoresFalseAndEmptiesElys)
{
    // True is stored first so that the false read back below must have been written by the check
    // and cannot be a default.
    runTask(HiveManager::setKeyValue(m_service->configBox(), BoxKey(SettingsKey::isPaxDevice), Value(true)));
    ASSERT_TRUE(m_service->elysDeviceBox()->isEmpty());
    EXPECT_FALSE(runTask(isPaxDevice(m_service)));
    EXPECT_EQ(HiveManager::getKeyValue(m_service->configBox(), BoxKey(SettingsKey::isPaxDevice)), Value(false));
    EXPECT_FALSE(runTask(isL1450Device()));
}

TEST_F(HomeOpeningTest, TheCustomerDisplayStartsThenShowsItsPromotionalImages)
{
    QStringList calls;
    homeHooks().initializeSecondaryDisplay = [&calls]() -> QCoro::Task<> { calls.append(QStringLiteral("init")); co_return; };
    homeHooks().showPromotional = [&calls]() -> QCoro::Task<> { calls.append(QStringLiteral("promo")); co_return; };
    // The clock is not advanced, so the display must start without the one-second wait that
    // compaction has. The image cache is null here, which run() accepts.
    HomeOpening::run({nullptr, m_service, nullptr});
    QApplication::processEvents();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("init"), QStringLiteral("promo")}));
    // This fixture does not clear the hooks itself, and both lambdas refer to the local `calls`.
    homeHooks() = HomeHooks{};
}

class MobileShellTest : public HomeShellTest {};

TEST_F(MobileShellTest, TheHomeVariantByActivity)
{
    // The mobile mapping differs from the desktop one: CAFE shares the desktop's tabs with HOTEL
    // and SERVICE, but here it gets the ordinary home. Case counts again, so "service" does not
    // reach the service screen.
    struct Case {
        std::optional<QString> activity;
        const char* expected;
    };
    const Case cases[] = {
        {QStringLiteral("CAFE"), "home_mobile_screen"},      {QStringLiteral("service"), "home_mobile_screen"},
        {std::nullopt, "home_mobile_screen"},                 {QStringLiteral("HOTEL"), "service_mobile_screen"},
        {QStringLiteral("SERVICE"), "service_mobile_screen"}, {QStringLiteral("APPOINTMENT"), "unbuilt_screen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.activity.value_or(QStringLiteral("<none>")).toStdString());
        MobileScreenHandler handler(scope, c.activity);
        EXPECT_EQ(handler.screen()->objectName(), QString::fromLatin1(c.expected));
    }
}

TEST_F(MobileShellTest, ServiceTitleHallsAndTables)
{
    // Production adds no letter but keeps the space after POS, so the titles differ in their last
    // character alone.
    EXPECT_EQ(ServiceMobileScreen::titleFor(DevelopmentMode::PRODUCTION), QStringLiteral("POS "));
    EXPECT_EQ(ServiceMobileScreen::titleFor(DevelopmentMode::TESTING), QStringLiteral("POS T"));
    EXPECT_EQ(ServiceMobileScreen::titleFor(DevelopmentMode::STAGING), QStringLiteral("POS S"));

    PosSectorModel first;
    first.pk = QStringLiteral("1");
    first.name = QStringLiteral("Hall");
    QList<TableHiveModelPtr> tables;
    for (const char* name : {"t1", "t2", "t3"}) {
        auto table = std::make_shared<TableHiveModel>();
        table->name = QString::fromLatin1(name);
        tables.append(table);
    }
    first.tabs = tables;
    PosSectorModel second;
    second.pk = QStringLiteral("2");
    second.name = QStringLiteral("Terrace");
    // An empty list of tables, to check that the hall still gets its tab and shows no tiles.
    second.tabs = QList<TableHiveModelPtr>{};
    // Both halls must be in the store before the screen is built, since nothing tells it about
    // them afterwards.
    ASSERT_TRUE(m_service->sectorBox()->put(BoxKey(0), first).ok());
    ASSERT_TRUE(m_service->sectorBox()->put(BoxKey(1), second).ok());

    ServiceMobileScreen screen(scope);
    screen.resize(420, 800);
    screen.show();
    EXPECT_EQ(screen.title(), QStringLiteral("POS "));
    ASSERT_EQ(screen.hallTabs()->count(), 2);
    // The tab shows the hall's name in capitals, while the store keeps "Hall".
    EXPECT_EQ(screen.hallTabs()->tabText(0), QStringLiteral("HALL"));
    EXPECT_EQ(screen.tableTiles().size(), 3);
    EXPECT_TRUE(screen.findChild<QWidget*>(QStringLiteral("service_item_table_3")));
    drain();
    saveScreenshot(screen, QStringLiteral("home_mobile_service"));
    // Three tiles must become none, which shows that the first hall's tiles are taken away and not
    // just added to.
    screen.selectHall(1);
    EXPECT_TRUE(screen.tableTiles().isEmpty());
}

TEST_F(MobileShellTest, BackAsksAndNoKeepsTheHome)
{
    auto* home = new HomeMobileScreen(scope, &kit.window);
    home->resize(420, 800);
    home->show();
    EXPECT_EQ(home->findChild<QLabel*>(QStringLiteral("home_text_bill_number"))->text(), QStringLiteral("БИЛЛ# "));
    saveScreenshot(*home, QStringLiteral("home_mobile"));
    // onBack waits for the person's answer, so its task is followed and not awaited here; awaiting
    // it would block before the button could be pressed.
    auto answer = follow(home->onBack());
    DialogWindow::drain();
    ASSERT_EQ(kit.dialogs.openDialogs().size(), 1);
    DialogRoute* route = kit.dialogs.topDialog();
    bool asked = false;
    for (QLabel* label : route->findChildren<QLabel*>())
        asked = asked || label->text() == QStringLiteral("Системээс гарах уу ?");
    EXPECT_TRUE(asked);
    QPushButton* no = nullptr;
    for (QPushButton* button : route->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Үгүй"))
            no = button;
    ASSERT_TRUE(no);
    QTest::mouseClick(no, Qt::LeftButton);
    (void)QTest::qWaitFor([&answer] { return answer->done; }, 2000);
    EXPECT_TRUE(answer->done);
    // False means that leaving was declined, and the visible window below confirms that nothing
    // was closed.
    EXPECT_FALSE(answer->value);
    EXPECT_TRUE(kit.window.isVisible());
    delete home;
}

} // namespace
} // namespace zarv::test
