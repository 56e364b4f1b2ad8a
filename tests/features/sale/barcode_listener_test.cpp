/*
 * Checks how a barcode listener wrapped around a view tells a scanner's run of keys from typing by
 * hand, which widget gets the keys and when the collected code is delivered. Keys go to the
 * focused widget, and the pauses between them pass on a manual clock, so a test sets the focus
 * first and then types. Delivered codes land in `codes`, keys that got past the listener in the
 * sink's `keys`, and Enters that reached the search field in `submits`. A time-out takes effect
 * when events are processed after the clock has moved, which elapse() does in that order.
 */
#include "features/sale/sale_feature.h"

#include "kit/dialogs/dialog_service.h"
#include "utilities/clock.h"

#include "support/kit_driver.h"
#include "support/temp_app_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

using namespace zarv;
using namespace zarv::test;
using namespace std::chrono_literals;

namespace {

/// A focusable view that is no text field and notes every key that reaches it.
class KeySink : public QWidget {
public:
    explicit KeySink(QWidget* parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("keySink"));
        // StrongFocus lets Tab move the focus here from the search field, which the test of the
        // end keys relies on.
        setFocusPolicy(Qt::StrongFocus);
        setMinimumSize(400, 300);
    }
    QStringList keys;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // A key without text, such as a lock key, is noted by its key name, so it would show up
        // here as well. The event is not passed on to QWidget and so counts as handled.
        keys << (event->text().isEmpty() ? QKeySequence(event->key()).toString() : event->text());
    }
};

/// The sale library's stand-in: a search field over a view without text input, wrapped by
/// the listener, on a window with the kit's dialogs; the process clock is a manual one.
class BarcodeListenerTest : public ::testing::Test {
protected:
    BarcodeListenerTest()
    {
        auto* content = new QWidget();
        auto* column = new QVBoxLayout(content);
        search = new QLineEdit(content);
        search->setObjectName(QStringLiteral("search"));
        sink = new KeySink(content);
        column->addWidget(search);
        column->addWidget(sink);
        // Counts the Enters the field really got; one swallowed by the listener leaves the number
        // unchanged.
        QObject::connect(search, &QLineEdit::returnPressed, [this] { ++submits; });

        pages = new QStackedWidget(&kit.window);
        listener = new QirHidBarcodeListener(content, [this](const QString& code) { codes << code; });
        pages->addWidget(listener);
        other = new QLabel(QStringLiteral("Миний бараа"));
        pages->addWidget(other);
        pages->setGeometry(0, 0, 1280, 720);
        pages->show();
        QApplication::processEvents();
        // Reported after the pending show and layout events, so that the visible share is measured
        // on a view with its final size.
        listener->reportVisibility();
    }

    // The focus is checked here because typed keys follow it: with the wrong widget focused, later
    // expectations would fail for a reason that has nothing to do with the listener.
    void focusSearch()
    {
        search->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), search);
    }
    void focusSink()
    {
        sink->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), sink);
    }

    // Sends one key at the current clock time and moves no time itself; a test that needs a pause
    // calls elapse().
    static void key(int qtKey, const QString& text = QString(), Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                    bool autoRepeat = false)
    {
        keyToFocus(qtKey, text, modifiers, autoRepeat);
    }
    // The gap lies between the characters and not after the last one; the test that delivers at
    // exactly 150 ms depends on that.
    void type(const QString& text, std::chrono::milliseconds gap) { typeToFocus(clock, text, gap); }
    void enter() { key(Qt::Key_Return, QStringLiteral("\r")); }
    /// Lets `by` pass on the manual clock with the event loop idle: a time-out that expired
    /// is acted on.
    void elapse(std::chrono::milliseconds by)
    {
        clock.advance(by);
        QApplication::processEvents();
    }

    TempAppDir appDir;
    ManualClock clock;
    // Declared after `clock`, from which it is built, and before `kit`, so the window and its
    // dialogs are created and destroyed while the manual clock is in place.
    ScopedClock usingClock{clock};
    KitWindow kit;
    // A child of the kit's window, which deletes it together with the pages added to it; the
    // pointers below are plain references into that tree.
    QStackedWidget* pages = nullptr;
    QLineEdit* search = nullptr;
    KeySink* sink = nullptr;
    QWidget* other = nullptr;
    QirHidBarcodeListener* listener = nullptr;
    QStringList codes;
    int submits = 0;
};

} // namespace

TEST_F(BarcodeListenerTest, ArmedOnlyOnceTheViewIsShownEnough)
{
    EXPECT_TRUE(listener->isVisibleEnough());
    EXPECT_GT(listener->visibleFraction(), 0.9);
    // Switching the stack hides the listener's page, so its visible share falls to exactly 0.
    // Coming back arms it again without the test calling reportVisibility().
    pages->setCurrentWidget(other);
    QApplication::processEvents();
    EXPECT_FALSE(listener->isVisibleEnough());
    EXPECT_EQ(listener->visibleFraction(), 0.0);
    pages->setCurrentWidget(listener);
    QApplication::processEvents();
    EXPECT_TRUE(listener->isVisibleEnough());
}

TEST_F(BarcodeListenerTest, WithoutAFocusedFieldTheScanIsSwallowedAndDeliveredOnceAtEnter)
{
    focusSink();
    type(QStringLiteral("4901234567894"), 10ms);
    EXPECT_TRUE(codes.isEmpty());
    enter();
    EXPECT_EQ(codes, QStringList{QStringLiteral("4901234567894")});
    EXPECT_TRUE(sink->keys.isEmpty()) << sink->keys.join(QLatin1Char(',')).toStdString();
    // Enter has to end the time-out too, or the same code would come a second time 150 ms after
    // the last key.
    elapse(1s);
    EXPECT_EQ(codes.size(), 1);
}

TEST_F(BarcodeListenerTest, WithoutAnEndKeyTheCodeComes150msAfterTheLastCharacter)
{
    focusSink();
    // Twelve gaps of 20 ms make 240 ms, longer than the time-out itself, so the 150 ms must count
    // from the last key and not from the first.
    type(QStringLiteral("4901234567894"), 20ms);
    elapse(149ms);
    EXPECT_TRUE(codes.isEmpty());
    elapse(1ms);
    EXPECT_EQ(codes, QStringList{QStringLiteral("4901234567894")});
    // Slow keys still collect while no field is focused: each restarts the time-out.
    type(QStringLiteral("12345"), 140ms);
    // Four gaps of 140 ms add up to 560 ms and still give one code, because each gap stays below
    // 150 ms.
    elapse(150ms);
    EXPECT_EQ(codes.last(), QStringLiteral("12345"));
}

TEST_F(BarcodeListenerTest, TheCodeIsTrimmedAndCountedAfterTrimming)
{
    struct Case {
        const char* name;
        QString typed;
        QStringList delivered;
    };
    // The limit of five applies after trimming: "  1234 " is seven keys but leaves four
    // characters, so it is dropped, while " 12345 " is also seven keys and leaves five.
    const Case cases[] = {
        {"four characters are dropped", QStringLiteral("1234"), {}},
        {"five are delivered", QStringLiteral("12345"), {QStringLiteral("12345")}},
        {"blanks around are trimmed", QStringLiteral(" 12345 "), {QStringLiteral("12345")}},
        {"short once trimmed", QStringLiteral("  1234 "), {}},
        {"letters and signs", QStringLiteral("AB-12/x"), {QStringLiteral("AB-12/x")}},
    };
    focusSink();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        codes.clear();
        type(c.typed, 10ms);
        elapse(150ms);
        EXPECT_EQ(codes, c.delivered);
        // A dropped run must end the scan as well, or its characters would lead the next case's
        // code.
        EXPECT_FALSE(listener->isScanning());
    }
    // Runs that were too short stay swallowed; their keys are not handed back to the view.
    EXPECT_TRUE(sink->keys.isEmpty());
}

TEST_F(BarcodeListenerTest, SlowTypingIntoTheSearchFieldIsNoScanAndEnterSubmitsIt)
{
    focusSearch();
    // With a text field focused, 50 ms between keys is too slow to start a scan, so the characters
    // and the Enter belong to the field.
    type(QStringLiteral("12345"), 50ms);
    enter();
    elapse(1s);
    EXPECT_TRUE(codes.isEmpty());
    EXPECT_EQ(search->text(), QStringLiteral("12345"));
    EXPECT_EQ(submits, 1);
}

TEST_F(BarcodeListenerTest, ARapidPairInTheSearchFieldStartsAScanWithBothCharacters)
{
    focusSearch();
    // The first key cannot be told from typing until the second follows 10 ms later. The code
    // still starts with 4, so the listener has to remember that first key.
    type(QStringLiteral("4901234567894"), 10ms);
    enter();
    EXPECT_EQ(codes, QStringList{QStringLiteral("4901234567894")});
    // Every key also reached the field; only the end key was swallowed.
    EXPECT_EQ(search->text(), QStringLiteral("4901234567894"));
    EXPECT_EQ(submits, 0);
}

TEST_F(BarcodeListenerTest, OnceAScanRunsInTheFieldSlowerKeysContinueIt)
{
    focusSearch();
    type(QStringLiteral("49"), 10ms);
    // 100 ms would be too slow to start a scan in a field, but the pair "49" has started one, and
    // from then on just the 150 ms time-out limits the gap.
    type(QStringLiteral("012"), 100ms);
    enter();
    EXPECT_EQ(codes, QStringList{QStringLiteral("49012")});
    EXPECT_EQ(submits, 0);
}

TEST_F(BarcodeListenerTest, AScanThatTimedOutOwnsItsLateEndKey)
{
    focusSearch();
    type(QStringLiteral("4901234567894"), 10ms);
    // 300 ms is past the time-out, so the code is delivered before the scanner's end key arrives.
    elapse(300ms);
    EXPECT_EQ(codes, QStringList{QStringLiteral("4901234567894")});
    enter();
    EXPECT_EQ(submits, 0) << "the late suffix submitted the code a second time";
    EXPECT_EQ(codes.size(), 1);

    // Only the next end key, and only when nothing else came first.
    search->clear();
    type(QStringLiteral("12345"), 50ms);
    enter();
    EXPECT_EQ(submits, 1) << "an Enter typed by hand submits";
    search->clear();
    type(QStringLiteral("88888"), 10ms);
    elapse(300ms);
    // One key on its own starts no scan, but it cancels the listener's claim on the next Enter.
    type(QStringLiteral("7"), 60ms);
    enter();
    EXPECT_EQ(submits, 2) << "a key after the scan ended gives the Enter back to the field";

    // Nothing focused: the late end key reaches no control either.
    focusSink();
    type(QStringLiteral("77777"), 10ms);
    elapse(400ms);
    enter();
    // The three codes are the first barcode, 88888 and 77777; the slowly typed 12345 and the
    // single 7 gave none.
    EXPECT_EQ(codes.size(), 3);
    EXPECT_TRUE(sink->keys.isEmpty()) << sink->keys.join(QLatin1Char(',')).toStdString();
}

TEST_F(BarcodeListenerTest, LockKeysAndAutoRepeatsAreIgnored)
{
    focusSink();
    type(QStringLiteral("123"), 10ms);
    elapse(10ms);
    // Pressed in the middle of a run, a lock key must neither end the scan nor add to the code.
    key(Qt::Key_CapsLock);
    key(Qt::Key_NumLock);
    type(QStringLiteral("4"), 10ms);
    elapse(10ms);
    // The last argument marks a repeat of a held key. If it counted, the code would be 123445.
    key(Qt::Key_4, QStringLiteral("4"), Qt::NoModifier, true);
    type(QStringLiteral("5"), 10ms);
    enter();
    EXPECT_EQ(codes, QStringList{QStringLiteral("12345")});
}

TEST_F(BarcodeListenerTest, TabAndNumpadEnterEndAScanAndAreSwallowed)
{
    focusSink();
    type(QStringLiteral("11111"), 10ms);
    key(Qt::Key_Tab, QStringLiteral("\t"));
    EXPECT_EQ(QApplication::focusWidget(), sink) << "the focus stayed";
    type(QStringLiteral("22222"), 10ms);
    key(Qt::Key_Enter, QStringLiteral("\r"), Qt::KeypadModifier);
    EXPECT_EQ(codes, (QStringList{QStringLiteral("11111"), QStringLiteral("22222")}));
    EXPECT_TRUE(sink->keys.isEmpty());

    // Without a scan in progress the end keys go on as usual.
    focusSearch();
    // With no scan running, Tab does its normal work and moves the focus from the field to the
    // sink, so the Enter after it is the one key the sink notes.
    key(Qt::Key_Tab, QStringLiteral("\t"));
    EXPECT_EQ(QApplication::focusWidget(), sink);
    enter();
    EXPECT_EQ(sink->keys.size(), 1);
}

TEST_F(BarcodeListenerTest, HiddenOrInTheBackgroundNothingIsTouched)
{
    pages->setCurrentWidget(other);
    QApplication::processEvents();
    other->setFocus();
    type(QStringLiteral("4901234567894"), 10ms);
    enter();
    elapse(1s);
    EXPECT_TRUE(codes.isEmpty());

    pages->setCurrentWidget(listener);
    QApplication::processEvents();
    focusSink();
    type(QStringLiteral("49012"), 10ms);
    // Losing the foreground mid-scan drops the scan; keys pass while inactive.
    listener->applicationStateChanged(Qt::ApplicationInactive);
    // These keys go through to the sink, whereas 49012 was swallowed while the listener was
    // active; the sink therefore ends up with 34567 alone.
    type(QStringLiteral("34567"), 10ms);
    elapse(1s);
    EXPECT_TRUE(codes.isEmpty());
    EXPECT_EQ(sink->keys.join(QString()), QStringLiteral("34567"));
    // On return it re-arms.
    listener->applicationStateChanged(Qt::ApplicationActive);
    QApplication::processEvents();
    EXPECT_TRUE(listener->isVisibleEnough());
    type(QStringLiteral("88888"), 10ms);
    enter();
    EXPECT_EQ(codes, QStringList{QStringLiteral("88888")});
}

TEST_F(BarcodeListenerTest, AScanNeverReachesTheCartBehindAnOpenDialog)
{
    focusSink();
    // A scan that began before the dialog opened is dropped.
    type(QStringLiteral("49012"), 10ms);

    auto* pin = new QLineEdit();
    pin->setObjectName(QStringLiteral("pin"));
    int pinSubmits = 0;
    QObject::connect(pin, &QLineEdit::returnPressed, [&] { ++pinSubmits; });
    DialogRoute* route = kit.dialogs.showCustomDialogBox(pin, QStringLiteral("Менежерийн эрх"));
    ASSERT_NE(route, nullptr);
    DialogWindow::settle(route);
    pin->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), pin);
    EXPECT_FALSE(listener->isArmed());

    // Longer than the time-out: had the 49012 from before the dialog been kept, it would be
    // delivered here.
    elapse(1s);
    type(QStringLiteral("4901234567894"), 10ms);
    enter();
    elapse(1s);
    EXPECT_TRUE(codes.isEmpty());
    // The dialog's field gets the whole run and its Enter, even at scanner speed, because the
    // listener is disarmed while the dialog is open.
    EXPECT_EQ(pin->text(), QStringLiteral("4901234567894"));
    EXPECT_EQ(pinSubmits, 1);

    route->close();
    QApplication::processEvents();
    focusSink();
    EXPECT_TRUE(listener->isArmed());
    type(QStringLiteral("77777"), 10ms);
    enter();
    EXPECT_EQ(codes, QStringList{QStringLiteral("77777")});
}

namespace {

// A Qt message handler is a plain function without user data, so it finds the test's list through
// this pointer. While it is null, messages are dropped.
QStringList* capturedMessages = nullptr;

void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (capturedMessages)
        capturedMessages->append(message);
}

} // namespace

TEST_F(BarcodeListenerTest, NoLogLineCarriesTheScannedCodeOrATypedPin)
{
    QStringList messages;
    capturedMessages = &messages;
    const QtMessageHandler previous = qInstallMessageHandler(&captureMessage);

    focusSink();
    type(QStringLiteral("4901234567894"), 10ms);
    enter();
    elapse(1s);
    auto* pin = new QLineEdit();
    DialogRoute* route = kit.dialogs.showCustomDialogBox(pin, QStringLiteral("Менежерийн эрх"));
    DialogWindow::settle(route);
    pin->setFocus();
    QApplication::processEvents();
    elapse(1s);
    // 8 ms between keys is scanner speed, so the run would count as a scan if the listener were
    // armed; `codes` below shows that it does not.
    type(QStringLiteral("482615"), 8ms);
    enter();
    route->close();
    QApplication::processEvents();
    // The same run in a field focused on the sale screen.
    focusSearch();
    type(QStringLiteral("4901234567894"), 10ms);
    enter();

    // Taken down before the checks and before `messages` goes out of scope, so no later message is
    // written through a pointer to a dead list.
    qInstallMessageHandler(previous);
    capturedMessages = nullptr;
    EXPECT_EQ(codes, (QStringList{QStringLiteral("4901234567894"), QStringLiteral("4901234567894")}));
    for (const QString& message : std::as_const(messages)) {
        EXPECT_FALSE(message.contains(QLatin1String("4901234567894"))) << message.toStdString();
        EXPECT_FALSE(message.contains(QLatin1String("482615"))) << message.toStdString();
        // Not even one character at a time.
        EXPECT_FALSE(message.contains(QLatin1String("\"4\""))) << message.toStdString();
    }
    // Nor does the log file.
    for (const QString& name : QDir(appDir.applicationSupport()).entryList(QDir::Files)) {
        QFile file(appDir.file(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        EXPECT_FALSE(content.contains("4901234567894")) << name.toStdString();
        EXPECT_FALSE(content.contains("482615")) << name.toStdString();
    }
}
