/*
 * Exercises how the program starts and ends, at two levels. Some tests call the entry layer
 * in-process: the error filter, the launch argument check, the start-up time limit, the error
 * screen, the main window and the instance channel. The others launch the built program through
 * ProgramRun, which gives it folders of its own, and judge it from outside by its log file, the
 * files it leaves, its process state and its exit code. Where a real window must be pressed or
 * closed, VirtualDisplay supplies an X server, and it has to outlive the program drawing on it.
 */
#include "shell/entry/app_initialization.h"
#include "shell/entry/error_hooks.h"
#include "shell/entry/main_window.h"
#include "shell/entry/secondary_display_entry.h"
#include "shell/entry/single_instance.h"
#include "shell/entry/startup_error_screen.h"
#include "support/run_task.h"
#include "utilities/clock.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <optional>

namespace zarv {
namespace {

using test::runTask;

TEST(ErrorHooksTest, KnownHarmlessToolkitErrorsAreIgnored)
{
    struct Case {
        QString text;
        bool ignored;
    };
    const Case cases[] = {
        {QStringLiteral("'package:x': Failed assertion: '!debugNeedsLayout': is not true."), true},
        {QStringLiteral("RenderFractionalTranslation object was given an infinite size"), true},
        {QStringLiteral("A RenderFlex overflowed by 12 pixels on the right."), true},
        {QStringLiteral("Attempted to send a key down event when the key is already pressed; keysPressed: {Num Lock}; "
                        "RawKeyDownEvent"), true},
        {QStringLiteral("Attempted to send a key down event; keysPressed: {Shift}; RawKeyDownEvent"), false},
        {QStringLiteral("QWidget::repaint: Recursive repaint detected"), false},
        {QString(), false},
    };
    // The rows also fix the filter's limits. The key message with Num Lock is dropped while the
    // similar one with Shift is not, so matching on "Attempted to send a key down event" alone
    // would hide too much. An empty text counts as a real error.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ErrorHooks::isIgnoredUiError(c.text), c.ignored);
    }
}

TEST(SecondaryDisplayEntryTest, AnyArgumentHoldingTheMarkerStartsTheCustomerDisplay)
{
    struct Case {
        QStringList arguments;
        bool customerDisplay;
    };
    // The marker is looked for inside each argument, not compared with the whole of it: the second
    // row has it buried in a JSON text in the second argument. Case and the underscore matter, and
    // an empty list means the normal program.
    const Case cases[] = {
        {{QStringLiteral("secondary_display")}, true},
        {{QStringLiteral("--x"), QStringLiteral("{\"args\":[\"secondary_display\"],\"id\":2}")}, true},
        {{QStringLiteral("secondary-display")}, false},
        {{QStringLiteral("SECONDARY_DISPLAY")}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(SecondaryDisplayEntry::isSecondaryDisplayLaunch(c.arguments), c.customerDisplay);
    }
}

// Both parameters are taken by value because a coroutine copies them into its frame; references to
// the caller's temporaries would dangle once the sleep suspends.
QCoro::Task<InitializationResult> after(std::chrono::milliseconds delay, InitializationResult result)
{
    co_await sleepFor(delay);
    co_return result;
}

TEST(StartupTimeoutTest, TheFirstOfTaskAndTimeOutDecides)
{
    // Declared before the ScopedClock, so the installation ends before the clock it was given is
    // destroyed.
    ManualClock clock;
    ScopedClock installed(clock);
    struct Case {
        const char* name;
        std::chrono::milliseconds taskTakes;
        InitializationResult taskResult;
        std::optional<QString> error;
    };
    // The first and last rows sit one millisecond either side of the 30 s limit. The clock later
    // jumps 31,000 ms in one step, which makes both the task and the limit due, so the earlier
    // deadline has to win: 29,999 beats 30,000, and 30,000 beats 30,001. A failure of the task
    // itself must come through unchanged rather than as a time-out.
    const Case cases[] = {
        {"done in time", std::chrono::milliseconds(29'999), InitializationOutcome::ready, std::nullopt},
        {"failing in time", std::chrono::milliseconds(10), failure(QStringLiteral("store refused")), QStringLiteral("store refused")},
        {"too late", std::chrono::milliseconds(30'001), InitializationOutcome::ready, initializationTimeoutMessage()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<InitializationResult> result;
        // A coroutine lambda's captures live in the lambda object, not in the coroutine frame.
        // Keeping it in a named variable holds them valid until runTask has finished; calling a
        // temporary lambda here would leave them dangling.
        auto waiting = [&]() -> QCoro::Task<> {
            result = co_await withTimeout(after(c.taskTakes, c.taskResult), kInitializationTimeout,
                                          initializationTimeoutMessage());
        };
        // The coroutine starts running at this call, so both waits begin before the clock moves.
        // Advancing first would start them after the jump and neither would be due.
        QCoro::Task<> task = waiting();
        clock.advance(std::chrono::milliseconds(31'000));
        runTask(std::move(task));
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->ok(), !c.error.has_value());
        if (c.error) {
            EXPECT_EQ(result->error(), *c.error);
        }
    }
    EXPECT_EQ(initializationTimeoutMessage(),
              QStringLiteral("App initialization did not complete within 30s (possible startup deadlock, e.g. "
                             "corrupted local storage after a previous crash)"));
}

TEST(StartupErrorScreenTest, ShowsTheMessageAndItsOnlyButtonEndsWithOne)
{
    MainWindow window;
    runStartupErrorApp(&window);
    auto* screen = window.findChild<StartupErrorScreen*>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->messageLabel()->text(),
              QStringLiteral("Сервертэй холбогдоход алдаа гарлаа. Интернэт холболт болон серверийн тохиргоог шалгана уу."));
    EXPECT_EQ(screen->findChildren<QPushButton*>().size(), 1);
    EXPECT_EQ(screen->closeButton()->text(), QStringLiteral("Хаах"));
    // Queued before exec() so that the click arrives while the event loop runs; an exit code
    // requested before the loop starts would be lost. The value exec() returns is the code the
    // program would end with.
    QTimer::singleShot(0, screen->closeButton(), [screen] { QTest::mouseClick(screen->closeButton(), Qt::LeftButton); });
    EXPECT_EQ(QApplication::exec(), 1);
    // Closing the window of the error screen ends with 1 as well.
    QTimer::singleShot(0, &window, [&window] { window.close(); });
    EXPECT_EQ(QApplication::exec(), 1);
}

TEST(MainWindowTest, TheWindowOpensInsideTheFreeAreaOfItsScreen)
{
    struct Case {
        const char* name;
        QRect available;
        QRect geometry;
        bool maximised;
    } const cases[] = {
        {"a wide screen: its top left corner", QRect(0, 0, 1920, 1080), QRect(0, 0, 1200, 800), false},
        {"a panel on top: below it", QRect(0, 32, 1600, 900), QRect(0, 32, 1200, 800), false},
        {"exactly its size", QRect(0, 0, 1200, 800), QRect(0, 0, 1200, 800), false},
        {"1024 x 768: the whole screen", QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 768), true},
        {"wide but low: the whole area", QRect(0, 0, 1366, 720), QRect(0, 0, 1366, 720), true},
        {"a second screen to the right", QRect(1920, 0, 1280, 800), QRect(1920, 0, 1200, 800), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The window keeps 1200 x 800 at the area's top left corner when both sides fit, equality
        // included. If either side is too small it takes the whole area and is maximised: 1366 x
        // 720 is wide enough, but 720 is below 800.
        const MainWindowPlacement placement = mainWindowPlacement(c.available);
        EXPECT_EQ(placement.geometry, c.geometry);
        EXPECT_EQ(placement.maximised, c.maximised);
        EXPECT_TRUE(c.available.contains(placement.geometry));
    }
}

TEST(MainWindowTest, AViewAskingForMoreRoomDoesNotWidenTheWindow)
{
    MainWindow window;
    window.setGeometry(0, 0, 1024, 768);
    auto* wide = new QWidget;
    // Larger than the window in both directions. A top-level layout normally imposes its content's
    // minimum size, which would stretch the window from 1024 x 768 to 1200 x 800.
    wide->setMinimumSize(1200, 800);
    window.setContent(wide);
    window.show();
    // Layout requests are posted events, so the size is read only after they have been handled.
    QApplication::processEvents();
    EXPECT_EQ(window.size(), QSize(1024, 768));
}

TEST(MainWindowTest, PopupsOpenedAtItsEdgeStayInsideIt)
{
    // A window smaller than its screen, as 1200 x 800 on a 1280 x 800 screen: Qt alone keeps
    // a popup on the screen, so one opened at the window's edge would spill past it.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Leaves 160 pixels of screen free to the right of and below the window, room a popup could
    // spill into without Qt moving it back.
    const QRect placed(screen.topLeft(), screen.size() - QSize(160, 160));
    MainWindow window;
    window.setGeometry(placed);
    auto* content = new QWidget;
    window.setContent(content);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Where the window came to be (a platform may move it by its frame).
    const QRect inside(window.mapToGlobal(QPoint(0, 0)), window.size());
    const int width = inside.width();
    const int height = inside.height();

    // The "…" button of a header at the top right corner, as the cashier's menu.
    auto* more = new QToolButton(content);
    more->setText(QStringLiteral("…"));
    more->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(more);
    for (const char* entry : {"Лог илгээх", "Өгөгдөл татах", "Миний бараа"})
        menu->addAction(QString::fromUtf8(entry));
    more->setMenu(menu);
    more->setGeometry(width - 40, 0, 40, 40);
    // A text field at the right edge and its context menu.
    auto* field = new QLineEdit(QStringLiteral("1234567"), content);
    field->setGeometry(width - 200, 100, 200, 40);
    // A combo box in the bottom right corner.
    auto* combo = new QComboBox(content);
    combo->addItems({QStringLiteral("Ээлж 1"), QStringLiteral("Ээлж 2"), QStringLiteral("Ээлж 3")});
    combo->setGeometry(width - 120, height - 40, 120, 40);
    // Children added to a parent that is already visible stay hidden until they are shown
    // themselves.
    for (QWidget* control : {static_cast<QWidget*>(more), static_cast<QWidget*>(field), static_cast<QWidget*>(combo)})
        control->show();

    struct Case {
        const char* name;
        std::function<void()> open;
    } const cases[] = {
        {"the menu of the button at the top right", [&] { QTest::mouseClick(more, Qt::LeftButton); }},
        {"the context menu at the field's right end",
         [&] {
             // Four pixels short of the right end, so a menu opening rightwards from here would
             // cross the window's edge unless it is moved.
             const QPoint at(field->width() - 4, field->height() / 2);
             QContextMenuEvent event(QContextMenuEvent::Mouse, at, field->mapToGlobal(at));
             QApplication::sendEvent(field, &event);
         }},
        {"the list of the combo box in the corner", [&] { combo->showPopup(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A menu of a button runs its own event loop: the popup is read from within it.
        std::optional<QRect> shown;
        // Must be scheduled before the popup opens, since opening a menu may not return until it
        // is closed. The callback takes the geometry first and then closes the popup, which lets
        // that inner loop end. If no popup is up after 50 ms, `shown` stays empty and the wait
        // below fails.
        QTimer::singleShot(50, &window, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                shown = popup->geometry();
                popup->close();
            }
        });
        c.open();
        // For a menu the value is already there by now; the combo box returns from showPopup() at
        // once, so its timer still has to fire.
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown.has_value(); }, 5000));
        EXPECT_TRUE(inside.contains(*shown)) << shown->x() << "," << shown->y() << " " << shown->width() << "x"
                                             << shown->height() << " is not inside the window";
        // The next case reads whichever popup is active, so this one has to be gone first.
        EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 2000));
    }
}

TEST(MainWindowTest, TheEditMenusOfItsTextFieldsAreMongolian)
{
    MainWindow window;
    auto* content = new QWidget;
    window.setContent(content);
    auto* field = new QLineEdit(QStringLiteral("AA12345678"), content);
    auto* spin = new QSpinBox(content);
    auto* text = new QPlainTextEdit(QStringLiteral("Тайлбар"), content);
    // Takes over the menu, which createStandardContextMenu() leaves to its caller to delete.
    // Separators are skipped, and the shortcut Qt appends after a tab is cut off, so
    // "Буцаах\tCtrl+Z" becomes "Буцаах".
    const auto shown = [](QMenu* menu) {
        QStringList texts;
        for (const QAction* action : menu->actions())
            if (!action->isSeparator())
                texts << action->text().section(QLatin1Char('\t'), 0, 0);
        delete menu;
        return texts;
    };
    const QStringList edit = {QStringLiteral("Буцаах"), QStringLiteral("Дахин хийх"), QStringLiteral("Хайчлах"),
                              QStringLiteral("Хуулах"), QStringLiteral("Буулгах"), QStringLiteral("Устгах"),
                              QStringLiteral("Бүгдийг сонгох")};
    EXPECT_EQ(shown(field->createStandardContextMenu()), edit);
    EXPECT_EQ(shown(text->createStandardContextMenu()), edit);
    // A spin box adds its steps to its field's menu.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), spin->mapToGlobal(QPoint(4, 4)));
    // The spin box offers no function that returns its menu, so the menu is opened by an event and
    // read from a timer while its own loop blocks sendEvent(). The timer therefore has to be set
    // before the event is sent.
    std::optional<QStringList> spinMenu;
    QTimer::singleShot(50, &window, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            QStringList texts;
            for (const QAction* action : menu->actions())
                if (!action->isSeparator())
                    texts << action->text().section(QLatin1Char('\t'), 0, 0);
            spinMenu = texts;
            menu->close();
        }
    });
    window.show();
    QApplication::sendEvent(spin, &event);
    ASSERT_TRUE(QTest::qWaitFor([&] { return spinMenu.has_value(); }, 5000));
    EXPECT_TRUE(spinMenu->contains(QStringLiteral("Нэмэх")) && spinMenu->contains(QStringLiteral("Хасах")))
        << spinMenu->join(QLatin1Char('|')).toStdString();
    // Catches entries left in English, whatever they are. It works because the shortcuts, with
    // their Latin letters, were cut off above.
    EXPECT_FALSE(spinMenu->join(QString()).contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
        << spinMenu->join(QLatin1Char('|')).toStdString();
}

TEST(MainWindowTest, CloseIsNeverHeldBackAndRunsTheHandler)
{
    MainWindow window;
    int closes = 0;
    window.setCloseHandler([&] { ++closes; });
    window.show();
    QCloseEvent event;
    QApplication::sendEvent(&window, &event);
    EXPECT_TRUE(event.isAccepted());
    EXPECT_EQ(closes, 1);
}

TEST(SingleInstanceTest, ALaterInstanceHandsOverAndTheFirstComesToTheFront)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("instance"));
    SingleInstance first(name);
    QWidget window;
    // Nobody listens under this name yet, so the hand-over reports false: the caller is the first
    // instance and should go on to listen().
    EXPECT_FALSE(runTask(first.handToRunningInstance({})));
    ASSERT_TRUE(first.listen(&window));
    QStringList received;
    QObject::connect(&first, &SingleInstance::argumentsReceived, [&](const QStringList& a) { received = a; });

    SingleInstance later(name);
    EXPECT_TRUE(runTask(later.handToRunningInstance({QStringLiteral("--a"), QStringLiteral("б")})));
    // The test never shows this window itself, so being visible proves that the hand-over did it.
    // Nothing waits between the hand-over and these checks: when it reports true, the first
    // instance must already have dealt with the message. The Cyrillic argument checks that text
    // beyond ASCII survives the trip.
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(received, (QStringList{QStringLiteral("--a"), QStringLiteral("б")}));
}

TEST(SingleInstanceTest, TheNameIsPrivateToTheUser)
{
    const QString name = SingleInstance::serverName();
    EXPECT_TRUE(name.contains(QStringLiteral("instance_checker")));
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // A platform may have no runtime folder, and then the location is empty and there is nothing
    // to compare.
    if (!runtime.isEmpty()) {
        EXPECT_TRUE(name.startsWith(runtime));
        // The mask keeps the read and write bits of group and others; none may be set, or another
        // user could get at the folder holding the channel.
        EXPECT_EQ(QFile::permissions(runtime) & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
                  QFile::Permissions());
    }
}

// ---- the real program ------------------------------------------------------------------

/// The built program in a home of its own: fresh store, settings and runtime folder.
class ProgramRun {
public:
    ProgramRun()
    {
        for (const char* sub : {"home", "data", "config", "run"})
            QDir(m_dir.path()).mkpath(QString::fromLatin1(sub));
        // Owner-only access is what the XDG rules demand of a runtime folder, and Qt checks for
        // it; mkpath() alone would leave the mode to the umask.
        QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The path is taken relative to the test binary, with the program one folder up, so the
    // working directory does not matter.
    static QString program() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../zarvposv2"); }
    QString runtimeDir() const { return m_dir.filePath(QStringLiteral("run")); }
    QString dataDir() const { return m_dir.filePath(QStringLiteral("data")); }

    QProcessEnvironment environment(const QMap<QString, QString>& extra = {}) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataDir());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Applied last so that a caller's values win: the tests on a real X server replace
        // "offscreen" with "xcb" this way.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            env.insert(it.key(), it.value());
        return env;
    }
    // Returns without waiting for the launch, so callers check waitForStarted() themselves. Both
    // output channels are merged, which puts error output into readAll() as well. The folders
    // vanish with this object, so it should be declared before the process it starts. Starting
    // twice from one object gives both processes the same folders.
    std::unique_ptr<QProcess> start(const QStringList& arguments, const QMap<QString, QString>& extra = {}) const
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment(extra));
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(program(), arguments);
        return process;
    }
    /// The program's log file, "" while there is none.
    QString log() const
    {
        // Searched for recursively because the program chooses its own subfolder below the data
        // folder.
        QDirIterator it(dataDir(), {QStringLiteral("zarvpos_log.txt")}, QDir::Files, QDirIterator::Subdirectories);
        if (!it.hasNext())
            return QString();
        QFile file(it.next());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Reads the whole log again every 100 ms until `part` appears or the time is up. qWait() keeps
    // events flowing meanwhile, so the state of a running QProcess stays current. A line written
    // before the call counts too.
    bool waitForLog(const QString& part, int seconds) const
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < seconds * 1000) {
            if (log().contains(part))
                return true;
            QTest::qWait(100);
        }
        return false;
    }
    QStringList filesUnder(const QString& dir) const
    {
        QStringList files;
        // QDir::System makes the listing include sockets. Without it the instance channel would
        // never show up, and the test for its absence would pass whatever the program did.
        QDirIterator it(dir, QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }

private:
    QTemporaryDir m_dir;
};

// Kills outright instead of asking the program to close, so no exit code is to be read afterwards.
// A process that has already ended is left alone.
void stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(5000);
}

TEST(ProgramTest, TheCustomerDisplayArgumentOpensNoStoreAndNoInstanceChannel)
{
    ProgramRun run;
    auto process = run.start({QStringLiteral("{\"args\":\"secondary_display\",\"windowId\":2}")});
    ASSERT_TRUE(process->waitForStarted(5000));
    // The test is about things that must not appear, so there is no event to wait for; a fixed
    // pause gives the program time to create them.
    QTest::qWait(2500);
    EXPECT_EQ(process->state(), QProcess::Running) << process->readAll().toStdString();
    const QStringList runtimeFiles = run.filesUnder(run.runtimeDir());
    // A log file is the one thing allowed in the data folder; any other file there counts as an
    // opened store.
    for (const QString& file : run.filesUnder(run.dataDir())) {
        EXPECT_TRUE(file.endsWith(QStringLiteral("zarvpos_log.txt"))) << file.toStdString();
    }
    for (const QString& file : runtimeFiles)
        EXPECT_FALSE(file.contains(QStringLiteral("instance_checker"))) << file.toStdString();
    stop(*process);
}

TEST(ProgramTest, ASecondLaunchEndsWithZeroAndRaisesTheFirst)
{
    ProgramRun run;
    auto first = run.start({});
    ASSERT_TRUE(first->waitForStarted(5000));
    // The first instance must be well under way before the second starts, or the second could find
    // no channel and take itself for the first.
    ASSERT_TRUE(run.waitForLog(QStringLiteral("[BaseRoot] showing InitialSequence"), 60)) << run.log().toStdString();
    EXPECT_TRUE(run.log().contains(QStringLiteral("[BaseRoot] showing Loading")));

    // Started from the same ProgramRun, hence with the same runtime folder; with a folder of its
    // own it would look for another channel and keep running.
    auto second = run.start({QStringLiteral("--again")});
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(run.waitForLog(QStringLiteral("[SingleInstance] a later instance started"), 10)) << run.log().toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);
    stop(*first);
}

TEST(ProgramTest, AStartUpThatHangsPastThirtySecondsShowsTheErrorScreen)
{
    ProgramRun run;
    // The 45 s stall outlasts the 30 s limit, and the log is watched for 44 s only, so the message
    // has to come from the time limit and not from the stall ending.
    auto process = run.start({}, {{QStringLiteral("ZARV_TEST_STALL_STARTUP_MS"), QStringLiteral("45000")}});
    ASSERT_TRUE(process->waitForStarted(5000));
    ASSERT_TRUE(run.waitForLog(QStringLiteral("[Main] 💥 Fatal error during app initialization: ")
                                   + initializationTimeoutMessage(),
                               44))
        << run.log().toStdString();
    EXPECT_TRUE(run.waitForLog(QStringLiteral("[Main] showing the start-up error screen: ") + StartupErrorScreen::message(), 5));
    // The error screen stays up until someone closes it; showing it must not end the program.
    EXPECT_EQ(process->state(), QProcess::Running);
    stop(*process);
}

/// An X server of the test's own, for the checks that press keys in the real window.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (xvfb.isEmpty() || tool.isEmpty())
            return;
        // Xvfb picks a free display itself and writes its number: tests running at the same
        // time never race for one.
        m_server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                              QStringLiteral("1280x860x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QElapsedTimer timer;
        timer.start();
        QByteArray number;
        // The result needs no check: if the launch failed, the state is not Running and the loop
        // below is skipped.
        m_server.waitForStarted(5000);
        // The number may arrive in pieces, so output is gathered until the newline that ends it.
        // The loop also gives up when the server dies or after 10 s.
        while (m_server.state() == QProcess::Running && !number.contains('\n') && timer.elapsed() < 10000) {
            m_server.waitForReadyRead(500);
            number += m_server.readAllStandardOutput();
        }
        if (number.contains('\n')) {
            // Output of "7\n" gives ":7". The name has to be set before the probe, because run()
            // passes it on as DISPLAY; the probe then proves that the server answers.
            m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
            if (xdotool({QStringLiteral("getdisplaygeometry")}, 5))
                return;
        }
        // Reached when no number came or the probe failed. Clearing the name makes available()
        // false, so callers skip instead of using a dead display.
        m_server.kill();
        m_server.waitForFinished(2000);
        m_display.clear();
    }
    ~VirtualDisplay()
    {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
    bool available() const { return !m_display.isEmpty(); }
    QString display() const { return m_display; }
    /// Runs xdotool on this display, retrying for up to `seconds`; true when it succeeded.
    bool xdotool(const QStringList& arguments, int seconds) const
    {
        return !run(QStringLiteral("xdotool"), arguments, seconds).isNull();
    }
    /// Runs `program` on this display until it succeeds, for up to `seconds`; its output
    /// ("" when it printed nothing), or a null text when it never succeeded.
    QString run(const QString& program, const QStringList& arguments, int seconds) const
    {
        QElapsedTimer timer;
        timer.start();
        // The program is tried at least once, even with `seconds` at 0. The limit is checked
        // between attempts, each of which may take up to 5 s, so a call can overrun it.
        do {
            QProcess tool;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("DISPLAY"), m_display);
            tool.setProcessEnvironment(env);
            tool.start(program, arguments);
            if (tool.waitForFinished(5000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0) {
                const QString output = QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
                // Null is reserved for failure. A tool that succeeds silently, such as a key
                // press, must give an empty but non-null text, or xdotool() would report it as
                // failed.
                return output.isNull() ? QStringLiteral("") : output;
            }
            QTest::qWait(200);
        } while (timer.elapsed() < seconds * 1000);
        return QString();
    }

private:
    QString m_display;
    QProcess m_server;
};

TEST(ProgramTest, TheErrorScreensCloseButtonEndsTheProgramWithOne)
{
    // Declared before the process so that it is destroyed after it; otherwise the program would
    // lose its display while running.
    VirtualDisplay x;
    if (!x.available())
        GTEST_SKIP() << "Xvfb and xdotool are needed to press the real button (scripts/install-deps installs them)";
    ProgramRun run;
    auto process = run.start({}, {{QStringLiteral("ZARV_TEST_STALL_STARTUP_MS"), QStringLiteral("45000")},
                                  {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")},
                                  {QStringLiteral("DISPLAY"), x.display()}});
    ASSERT_TRUE(process->waitForStarted(5000));
    ASSERT_TRUE(run.waitForLog(QStringLiteral("[Main] showing the start-up error screen: "), 44)) << run.log().toStdString();
    // The window has the focus on its only button; Space presses it.
    ASSERT_TRUE(x.xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                           QStringLiteral("--name"), QStringLiteral("ZARV Shop"), QStringLiteral("windowfocus"),
                           QStringLiteral("--sync")},
                          10));
    // Gives the program a moment to handle the focus change; a key sent too early could miss the
    // button.
    QTest::qWait(500);
    ASSERT_TRUE(x.xdotool({QStringLiteral("key"), QStringLiteral("space")}, 5));
    ASSERT_TRUE(process->waitForFinished(10000)) << run.log().toStdString();
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process->exitCode(), 1);
}

TEST(ProgramTest, ClosingTheMainWindowEndsTheProgramWithZero)
{
    VirtualDisplay x;
    if (!x.available())
        GTEST_SKIP() << "Xvfb and xdotool are needed to close the real window (scripts/install-deps installs them)";
    // A helper binary expected one folder up, beside the program; it is called with the window's
    // id as its argument.
    const QString closer = QCoreApplication::applicationDirPath() + QStringLiteral("/../x_close_window");
    ASSERT_TRUE(QFileInfo(closer).isExecutable()) << closer.toStdString();
    // Closed on the wait screen while start-up still runs, and on the first real screen.
    for (const bool waitForPairingScreen : {false, true}) {
        SCOPED_TRACE(waitForPairingScreen ? "pairing screen" : "wait screen");
        // A new set of folders for each round, so the second starts as fresh as the first and
        // meets no leftovers.
        ProgramRun run;
        auto process = run.start({}, {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")},
                                      {QStringLiteral("DISPLAY"), x.display()}});
        ASSERT_TRUE(process->waitForStarted(5000));
        // xdotool prints one window id per line and the first is taken. A search that never
        // succeeds gives a null text, whose section is empty, so the assertion below catches it.
        const QString window = x.run(QStringLiteral("xdotool"),
                                     {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                      QStringLiteral("--name"), QStringLiteral("ZARV Shop")},
                                     20)
                                   .section(QLatin1Char('\n'), 0, 0);
        ASSERT_FALSE(window.isEmpty()) << run.log().toStdString();
        if (waitForPairingScreen) {
            ASSERT_TRUE(run.waitForLog(QStringLiteral("[BaseRoot] showing InitialSequence"), 30)) << run.log().toStdString();
        }
        // The window manager's close button, as the cashier presses it.
        ASSERT_FALSE(x.run(closer, {window}, 5).isNull());
        ASSERT_TRUE(process->waitForFinished(10000)) << run.log().toStdString();
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit) << process->readAll().toStdString();
        // Zero tells an ordinary close from the error screen, whose button and window both end
        // with 1.
        EXPECT_EQ(process->exitCode(), 0) << process->readAll().toStdString() << run.log().toStdString();
    }
}

} // namespace
} // namespace zarv
