/*
 * Checks the sync progress dialog against a state holder and a task that the tests steer by hand.
 * States set on TestSync must show up in the dialog's labels, bar and colours. For a whole run,
 * callShowAndAwaitSync starts a task that stops at a Gate; the test looks at the open dialog,
 * opens or fails the gate, lets pending work run and reads the outcome from a shared SyncCall. The
 * gate can be opened only after the task has begun to wait on it.
 */
#include "kit/dialogs/sync_progress_dialog.h"

#include "kit/basics/qir_shortcuts.h"
#include "kit/controls/rotating_icon.h"

#include "support/dialog_driver.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <qcorosignal.h>

#include <stdexcept>

using namespace zarv;
using namespace zarv::test;

namespace {

/// A sync state holder the test sets directly.
class TestSync : public Notifier<SyncState> {
public:
    TestSync() : Notifier(SyncState{}) {}
    void set(const SyncState& next) { setState(next); }
};

/// Holds a task until the test lets it go on.
class Gate {
public:
    // Suspends until the trigger's clicked signal arrives. A signal emitted before the wait has
    // begun reaches nobody, so open() has to come after the task has started.
    QCoro::Task<> pass()
    {
        auto opened = qCoro(&m_trigger, &QPushButton::clicked);
        co_await opened;
        // Read only after the wait, so a failure set at any time before the gate opens still takes
        // effect.
        if (m_failure)
            throw std::runtime_error(m_failure);
    }
    void open() { Q_EMIT m_trigger.clicked(); }
    void fail(const char* message)
    {
        // The message has to be stored first: emitting the signal may resume pass() at once, and
        // it would then find no failure and end normally.
        m_failure = message;
        open();
    }

private:
    // Serves as a ready-made signal source and is not shown as a widget.
    QPushButton m_trigger;
    // Only the pointer is kept, so the text must live until pass() has resumed; a string literal
    // does. Null means the task ends normally.
    const char* m_failure = nullptr;
};

/// What showAndAwaitSync gave its caller.
struct SyncCall {
    bool done = false;
    QString failure;
};

// Runs like a screen's own call. The three references must outlive the coroutine, while call is
// shared by value, so the coroutine keeps its own hold on the result.
QCoro::Task<> callShowAndAwaitSync(DialogService& dialogs, TestSync& sync, Gate& gate, std::shared_ptr<SyncCall> call)
{
    try {
        // The lambda is not a coroutine itself; it hands back the task of pass(), which refers to
        // the gate and not to the closure.
        std::function<QCoro::Task<>()> task = [&gate] { return gate.pass(); };
        QCoro::Task<> running = SyncProgressDialog::showAndAwaitSync(dialogs, sync, task);
        co_await running;
    } catch (const std::runtime_error& e) {
        call->failure = QString::fromUtf8(e.what());
    }
    // Reached after a normal end and after a caught runtime_error alike, so done says that the
    // call ended and failure says how.
    call->done = true;
}

// A label that is not found gives "<missing>", so the comparison fails with a readable text and no
// null pointer is followed.
QString textOf(QWidget* in, const char* name)
{
    auto* label = in->findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<missing>");
}

// A running sync with 12 items done in its stage, shown as "12 / 40" by default. A stageTotal of 0
// stands for a stage without counts, and nullopt for one without a label.
SyncState downloading(double progress, int stageTotal = 40, std::optional<QString> label = QStringLiteral("Бараа татаж байна..."))
{
    SyncState s;
    s.isSyncing = true;
    s.totalItemsToSync = 121;
    s.syncProgress = progress;
    s.currentStageName = QStringLiteral("item");
    s.currentStageLabel = label;
    s.currentStageItemsSynced = 12;
    s.currentStageTotalItems = stageTotal;
    return s;
}

} // namespace

TEST(SyncState, DerivedTexts)
{
    SyncState s;
    // With a stage total of 0 there is no "0 / 0", just an empty text.
    EXPECT_EQ(s.progressText(), QString());
    EXPECT_EQ(s.progressPercent(), 0);
    s.currentStageItemsSynced = 20;
    s.currentStageTotalItems = 120;
    EXPECT_EQ(s.progressText(), QStringLiteral("20 / 120"));
    // 0.125 is exact in binary and gives exactly 12.5 per cent, so 13 tells rounding away from
    // zero apart from rounding to the even 12.
    s.syncProgress = 0.125;
    EXPECT_EQ(s.progressPercent(), 13) << "halves away from zero";
    s.syncProgress = 1.0;
    EXPECT_EQ(s.progressPercent(), 100);
}

TEST(SyncProgressDialog, ColourThresholds)
{
    struct Case {
        double progress;
        QRgb colour;
    };
    // The limits belong to the upper band: 0.29 still has the first colour and 0.3 the second,
    // 0.69 the second and 0.7 the third.
    const Case cases[] = {{0.0, 0xFF42A5F5}, {0.29, 0xFF42A5F5}, {0.3, 0xFF1E88E5}, {0.69, 0xFF1E88E5},
                          {0.7, 0xFF43A047}, {1.0, 0xFF43A047}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        EXPECT_EQ(SyncProgressDialog::progressColor(c.progress), c.colour);
    }
}

TEST(SyncProgressDialog, MirrorsEveryLookOfTheSyncState)
{
    struct Case {
        const char* name;
        SyncState state;
        QString title, figure, stage, counts;
        bool indeterminate;
        QRgb colour;
        // Compared only for a determinate bar, so the indeterminate cases leave it at 0.
        double barValue = 0;
    };
    SyncState idle;
    // Syncing with a total of 1 still looks like checking: "..." for the figure, an indeterminate
    // bar and the first colour, although a progress of 0.5 alone would give the second.
    SyncState announcedNothing;
    announcedNothing.isSyncing = true;
    announcedNothing.totalItemsToSync = 1;
    announcedNothing.syncProgress = 0.5;
    announcedNothing.currentStageLabel = QStringLiteral("Кэш шинэчилж байна...");
    // The stage total of 0 hides the counts line even though 12 items are set as synced.
    SyncState cache = downloading(0.95, 0, QStringLiteral("Кэш шинэчилж байна..."));
    // A progress of 1.4 reads as "140%" in the figure, while the bar stops at 1.0.
    SyncState over = downloading(1.4);
    const Case cases[] = {
        {"before the start reply", idle, "Мэдээлэл шалгаж байна", "...", "Бэлтгэж байна...", "", true, 0xFF42A5F5},
        {"nothing announced", announcedNothing, "Мэдээлэл шалгаж байна", "...", "Кэш шинэчилж байна...", "", true,
         0xFF42A5F5},
        {"0.29", downloading(0.29), "Мэдээлэл татаж байна", "29%", "Бараа татаж байна...", "12 / 40", false, 0xFF42A5F5, 0.29},
        {"0.3", downloading(0.3), "Мэдээлэл татаж байна", "30%", "Бараа татаж байна...", "12 / 40", false, 0xFF1E88E5, 0.3},
        {"0.7", downloading(0.7), "Мэдээлэл татаж байна", "70%", "Бараа татаж байна...", "12 / 40", false, 0xFF43A047, 0.7},
        {"no stage label", downloading(0.5, 40, std::nullopt), "Мэдээлэл татаж байна", "50%", "Бэлтгэж байна...",
         "12 / 40", false, 0xFF1E88E5, 0.5},
        {"last stage has no counts", cache, "Мэдээлэл татаж байна", "95%", "Кэш шинэчилж байна...", "", false,
         0xFF43A047, 0.95},
        {"past the end is clamped", over, "Мэдээлэл татаж байна", "140%", "Бараа татаж байна...", "12 / 40", false,
         0xFF43A047, 1.0},
    };
    TestSync sync;
    // Keeping one dialog also tests the way back: the counts line shown for one state must vanish
    // again for a later state without counts.
    SyncProgressDialog dialog(sync); // one dialog follows every change
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sync.set(c.state);
        EXPECT_EQ(textOf(&dialog, "syncTitle"), c.title);
        EXPECT_EQ(textOf(&dialog, "syncFigure"), c.figure);
        EXPECT_EQ(textOf(&dialog, "syncStage"), c.stage);
        auto* counts = dialog.findChild<QLabel*>(QStringLiteral("syncCounts"));
        // The dialog is not shown here, so isVisible() would be false for any child; isVisibleTo()
        // tells whether the label would appear along with the dialog.
        EXPECT_EQ(counts->isVisibleTo(&dialog), !c.counts.isEmpty());
        if (!c.counts.isEmpty()) {
            EXPECT_EQ(counts->text(), c.counts);
        }
        EXPECT_EQ(textOf(&dialog, "syncWait"), QStringLiteral("Түр хүлээнэ үү..."));
        auto* bar = dialog.findChild<SyncProgressBar*>(QStringLiteral("syncProgressBar"));
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->isIndeterminate(), c.indeterminate);
        EXPECT_EQ(bar->colour(), c.colour);
        // The figure's colour is read from a dynamic property holding the "#AARRGGBB" text, hence
        // the HexArgb form on the expected side.
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("syncFigure"))->property("figureColour").toString(),
                  QColor::fromRgba(c.colour).name(QColor::HexArgb));
        if (!c.indeterminate) {
            EXPECT_DOUBLE_EQ(bar->value(), c.barValue);
        }
    }
    auto* symbol = dialog.findChild<RotatingIcon*>(QStringLiteral("syncSymbol"));
    ASSERT_NE(symbol, nullptr);
    EXPECT_TRUE(symbol->isTurning());
    EXPECT_EQ(RotatingIcon::kCycleMs, 2000);
}

/// A sync run under the progress dialog, held at the gate until the test opens it.
class SyncRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The coroutine runs at once up to the gate, so the dialog is already on top when this
        // call returns. The returned task is dropped; the outcome comes through call.
        callShowAndAwaitSync(ui.dialogs, sync, gate, call);
        progress = ui.dialogs.topDialog();
        ASSERT_TRUE(progress);
        DialogWindow::settle(progress);
    }

    DialogWindow ui;
    TestSync sync;
    Gate gate;
    std::shared_ptr<SyncCall> call = std::make_shared<SyncCall>();
    // Turns null when the route is deleted, which lets a test ask about the dialog after it has
    // closed.
    QPointer<DialogRoute> progress;
};

TEST_F(SyncRun, ClosesItsOwnDialogWhenTheTaskEnds)
{
    EXPECT_EQ(progress->frame()->width(), SyncProgressDialog::kWidth);
    // One pixel of tolerance covers the rounding of a centre at half a pixel.
    EXPECT_NEAR(progress->frame()->geometry().center().x(), ui.window.width() / 2, 1);
    EXPECT_NEAR(progress->frame()->geometry().center().y(), ui.window.height() / 2, 1);

    // Neither a tap outside nor Escape closes it.
    ui.tapOutside(progress);
    QirShortcutManager shortcuts;
    shortcuts.setTraceSink([](const QString&) {});
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    shortcuts.handleKeypress(QApplication::focusWidget(), escape);
    // A close started by the tap or by Escape gets time to finish here; without this the checks
    // below could pass too early.
    DialogWindow::drain();
    ASSERT_TRUE(progress);
    EXPECT_TRUE(progress->isOpen());

    sync.set(downloading(0.42));
    EXPECT_EQ(textOf(progress, "syncFigure"), QStringLiteral("42%"));
    DialogWindow::drain(); // the card grows for the counts line
    ASSERT_FALSE(saveScreenshot(ui.window, QStringLiteral("sync_progress_downloading")).isEmpty());

    // Something opens a dialog above the progress while the sync runs: the end of the sync
    // closes the progress dialog, not the one on top.
    QPointer<DialogRoute> above = ui.dialogs.showCustomDialogBox(new QLabel(QStringLiteral("Мэдэгдэл")), QStringLiteral("Анхаар"));
    gate.open();
    DialogWindow::drain();
    EXPECT_TRUE(call->done);
    EXPECT_TRUE(call->failure.isEmpty());
    // A deleted route and one that exists but is no longer open both count as closed.
    EXPECT_FALSE(progress && progress->isOpen());
    ASSERT_TRUE(above);
    EXPECT_TRUE(above->isOpen());
    EXPECT_EQ(ui.dialogs.openDialogs(), QList<DialogRoute*>{above.data()});
}

// The dialog has to close on the error path too, and the exception must still arrive at the caller
// with its message unchanged.
TEST_F(SyncRun, AFailingTaskStillClosesTheDialogAndReachesTheCaller)
{
    EXPECT_EQ(textOf(progress, "syncTitle"), QStringLiteral("Мэдээлэл шалгаж байна"));
    ASSERT_FALSE(saveScreenshot(ui.window, QStringLiteral("sync_progress_checking")).isEmpty());

    gate.fail("syncStart failed: 500");
    DialogWindow::drain();
    EXPECT_TRUE(call->done);
    EXPECT_EQ(call->failure, QStringLiteral("syncStart failed: 500"));
    EXPECT_FALSE(progress && progress->isOpen());
    EXPECT_TRUE(ui.dialogs.openDialogs().isEmpty());
}

// Without a window there is no dialog to look at; the task must nevertheless start, reach the gate
// and let the caller finish.
TEST(SyncProgressDialog, WithoutAWindowTheTaskStillRuns)
{
    DialogService noWindow;
    TestSync sync;
    Gate gate;
    auto call = std::make_shared<SyncCall>();
    callShowAndAwaitSync(noWindow, sync, gate, call);
    gate.open();
    DialogWindow::drain();
    EXPECT_TRUE(call->done);
}
