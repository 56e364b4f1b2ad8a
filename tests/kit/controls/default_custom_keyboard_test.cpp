/*
 * Tests an amount keypad that keeps its entry as plain text and shows it as a formatted sum.
 * On-screen keys and hardware keys edit the same text, for which typedText() gives the raw form
 * and shown() the formatted one. Submitting reads the text as a number, passes it to the callback
 * and closes the dialog, while closing by the dialog's button passes nothing. Each test calls
 * open() before it uses the keypad, and drains the event loop before it checks that the dialog has
 * gone.
 */
#include "kit/controls/default_custom_keyboard.h"

#include "support/kit_driver.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <QAbstractButton>

using namespace zarv;
using namespace zarv::test;

namespace {

/// The keypad in a dialog over the window, as the payment screens open it.
class KeypadTest : public ::testing::Test {
protected:
    // Each call makes a new keypad and replaces the stored pointer and outcome, so a test can open
    // one after another once the former has closed. The list of submitted amounts is kept across
    // calls.
    DefaultCustomKeyboard* open(double amount)
    {
        keypad = new DefaultCustomKeyboard(amount, [this](double v) { submitted.append(v); });
        result = follow(ui.dialogs.showDialogBox(keypad, QStringLiteral("Бэлнээр төлөх — дүн оруулах"),
                                                 {.contentPadding = QMargins(0, 0, 0, 0)}));
        DialogWindow::settle(ui.dialogs.topDialog());
        return keypad;
    }
    // Captions are key names, so "backspace" and "submit" work here just like digits.
    void keys(const QStringList& captions)
    {
        for (const QString& caption : captions)
            tap(keypad->key(caption));
    }
    QString shown() const { return keypad->entryLabel()->text(); }
    bool dialogOpen() const { return !ui.dialogs.openDialogs().isEmpty(); }

    KitWindow ui;
    DefaultCustomKeyboard* keypad = nullptr;
    std::shared_ptr<Outcome<std::optional<QVariant>>> result;
    QList<double> submitted;
};

} // namespace

TEST_F(KeypadTest, StartsAtTheExactAmountDueSoThatAnUnchangedConfirmChargesExactlyThat)
{
    struct Case {
        double amount;
        const char* typed;
        const char* entry;
        bool dueShown;
    };
    // The typed text is the shortest form of the number, while the shown entry has either no
    // decimals or two: 12500.40 is typed as 12500.4 and shown as 12,500.40. An amount of 0 hides
    // the line with the amount due.
    const Case cases[] = {
        {15000, "15000", "15,000₮", true},
        {1234.56, "1234.56", "1,234.56₮", true},
        {12500.40, "12500.4", "12,500.40₮", true},
        {0, "0", "0₮", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The list outlives each round, so without this the size check would fail from the second
        // case on.
        submitted.clear();
        open(c.amount);
        EXPECT_EQ(keypad->typedText(), QString::fromUtf8(c.typed));
        EXPECT_EQ(shown(), QString::fromUtf8(c.entry));
        EXPECT_EQ(keypad->dueLabel()->isVisible(), c.dueShown);
        if (c.dueShown) {
            EXPECT_EQ(keypad->dueLabel()->text(), QStringLiteral("Төлөх дүн: ") + QString::fromUtf8(c.entry));
        }
        tap(keypad->key(QStringLiteral("submit")));
        ASSERT_EQ(submitted.size(), 1);
        EXPECT_DOUBLE_EQ(submitted[0], c.amount) << "no rounding up of the amount due";
        DialogWindow::drain();
        EXPECT_FALSE(dialogOpen()) << "submit closes the dialog";
    }
}

TEST_F(KeypadTest, KeysReplaceALoneZeroAppendOtherwiseAndBackspaceEndsAtZero)
{
    open(0);
    // The starting 0 is replaced, giving "00" and not "000". That is no longer a lone zero, so the
    // 7 is appended and the text becomes "007".
    keys({QStringLiteral("00")});
    EXPECT_EQ(keypad->typedText(), QStringLiteral("00"));
    EXPECT_EQ(shown(), QStringLiteral("0₮"));
    keys({QStringLiteral("7")});
    EXPECT_EQ(keypad->typedText(), QStringLiteral("007"));
    EXPECT_EQ(shown(), QStringLiteral("7₮"));
    // The text goes from "007" to "00" to "0". The third press would leave it empty, so it is set
    // back to "0".
    keys({QStringLiteral("backspace"), QStringLiteral("backspace"), QStringLiteral("backspace")});
    EXPECT_EQ(keypad->typedText(), QStringLiteral("0")) << "an empty entry becomes 0";
    keys({QStringLiteral("backspace")});
    EXPECT_EQ(keypad->typedText(), QStringLiteral("0"));
    keys({QStringLiteral("5")});
    EXPECT_EQ(keypad->typedText(), QStringLiteral("5"));
    keys({QStringLiteral("backspace")});
    EXPECT_EQ(keypad->typedText(), QStringLiteral("0")) << "backspace on one digit";
    keys({QStringLiteral("00"), QStringLiteral("7"), QStringLiteral("submit")});
    EXPECT_EQ(submitted, QList<double>{7});
}

TEST_F(KeypadTest, TheHardwareKeyboardTypesOnePointAndSubmitsWithEnter)
{
    open(0);
    // Focus arrives through the event loop, so the test waits for up to a second.
    ASSERT_TRUE(QTest::qWaitFor([this] { return keypad->hasFocus(); }, 1000)) << "the keypad takes the focus";
    press(keypad, Qt::Key_Period);
    EXPECT_EQ(keypad->typedText(), QStringLiteral(".")) << "a point on a lone 0 replaces it";
    EXPECT_EQ(shown(), QStringLiteral("0₮"));
    press(keypad, Qt::Key_5, Qt::KeypadModifier);
    press(keypad, Qt::Key_Period);
    press(keypad, Qt::Key_Comma, Qt::KeypadModifier);
    EXPECT_EQ(keypad->typedText(), QStringLiteral(".5")) << "a second point is ignored";
    // Delete removes the last character just as Backspace does: ".5" becomes ".", then the empty
    // text becomes "0".
    press(keypad, Qt::Key_Delete);
    press(keypad, Qt::Key_Backspace);
    EXPECT_EQ(keypad->typedText(), QStringLiteral("0"));
    press(keypad, Qt::Key_A);
    EXPECT_EQ(keypad->typedText(), QStringLiteral("0")) << "other keys are ignored";
    for (Qt::Key k : {Qt::Key_1, Qt::Key_2, Qt::Key_Period, Qt::Key_2, Qt::Key_5})
        press(keypad, k);
    // Built by hand because the last argument marks the event as an auto-repeat. The entry already
    // has two decimals, so the 9 is dropped.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_9, Qt::NoModifier, QStringLiteral("9"), true);
    QApplication::sendEvent(keypad, &repeat);
    EXPECT_EQ(keypad->typedText(), QStringLiteral("12.25")) << "no third decimal, not even from a held key";
    press(keypad, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(submitted, QList<double>{12.25});
}

TEST_F(KeypadTest, ALonePointSubmitsZeroAndHeldKeysRepeat)
{
    open(0);
    press(keypad, Qt::Key_Period);
    for (int i = 0; i < 2; ++i) {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_4, Qt::NoModifier, QStringLiteral("4"), true);
        QApplication::sendEvent(keypad, &repeat);
    }
    EXPECT_EQ(keypad->typedText(), QStringLiteral(".44"));
    // Two steps back from ".44" leave only the point, which reads as 0 when submitted.
    keys({QStringLiteral("backspace"), QStringLiteral("backspace")});
    press(keypad, Qt::Key_Return);
    EXPECT_EQ(submitted, QList<double>{0});
}

TEST_F(KeypadTest, TheEntryHoldsAtMostTwelveIntegerDigits)
{
    open(0);
    // The last two of the fourteen nines are dropped. The double-zero key is refused as well when
    // the entry is full.
    for (int i = 0; i < 14; ++i)
        keys({QStringLiteral("9")});
    EXPECT_EQ(keypad->typedText(), QStringLiteral("999999999999"));
    keys({QStringLiteral("00")});
    EXPECT_EQ(keypad->typedText().size(), 12);
    // Text that is not a number reads as 0 and raises no error.
    EXPECT_EQ(DefaultCustomKeyboard::readAmount(QStringLiteral("abc")), 0);
}

TEST_F(KeypadTest, ClosingTheDialogReportsNothing)
{
    open(500);
    // Changes the entry first, so the test shows that an edited amount is discarded too.
    keys({QStringLiteral("1")});
    tap(DialogWindow::find<QWidget>(ui.dialogs.topDialog(), QStringLiteral("dialogCloseButton")));
    DialogWindow::drain();
    EXPECT_FALSE(dialogOpen());
    EXPECT_TRUE(submitted.isEmpty());
}

TEST_F(KeypadTest, Screenshot)
{
    open(1234.56);
    // Removes the 6: the text is now 1234.5 and is shown with two decimals, while the amount due
    // keeps its original value.
    keys({QStringLiteral("backspace")});
    // What the picture shows: the shortened entry above the amount due, in an open dialog.
    EXPECT_EQ(shown(), QStringLiteral("1,234.50₮"));
    EXPECT_TRUE(keypad->entryLabel()->isVisible());
    EXPECT_EQ(keypad->dueLabel()->text(), QStringLiteral("Төлөх дүн: 1,234.56₮"));
    EXPECT_TRUE(dialogOpen());
    ASSERT_FALSE(saveScreenshot(ui.window, QStringLiteral("keypad_dialog")).isEmpty());
}
