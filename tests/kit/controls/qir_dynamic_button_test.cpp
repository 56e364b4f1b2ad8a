/*
 * Places buttons in a test window, drives them with simulated mouse and key input, and checks what
 * they accept, how they look and how large they are. One settings struct controls a button: a test
 * fills it in, builds the button, and may then change the struct and hand it back through
 * setSettings. Long presses are timed on a manual clock, so a test presses, advances the clock and
 * then releases. Counters in the fixture record the callbacks, and signal spies record clicked
 * beside them.
 */
#include "kit/controls/qir_dynamic_button.h"

#include "kit/controls/busy_spinner.h"
#include "kit/dialogs/dialog_frame.h"
#include "kit/theme/theme_data.h"
#include "utilities/clock.h"

#include "support/kit_driver.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QSignalSpy>
#include <QVBoxLayout>

using namespace zarv;
using namespace zarv::test;
using namespace std::chrono_literals;

namespace {

class DynamicButtonTest : public ::testing::Test {
protected:
    QirDynamicButton* button(QirDynamicButtonSettings s)
    {
        return ui.place(new QirDynamicButton(std::move(s)));
    }
    /// The colour drawn in the middle of the button's left padding (background only).
    QColor paddingPixel(QirDynamicButton* b)
    {
        const QImage shot = b->grab().toImage();
        // Six pixels from the left is still inside the padding, and half the height keeps clear of
        // rounded corners, so the caption cannot colour the sample.
        return shot.pixelColor(6, shot.height() / 2);
    }

    // The clock comes before its guard, and both before the window, so that destruction in reverse
    // order removes the window while the clock is still installed.
    ManualClock clock;
    ScopedClock installed{clock};
    KitWindow ui;
    int taps = 0;
    int longPresses = 0;
    // Kept as members so that a test can pass one or leave it out. A copy in the settings still
    // counts here, because the lambda holds a pointer to this fixture.
    std::function<void()> onTap = [this] { ++taps; };
    std::function<void()> onLongPress = [this] { ++longPresses; };
};

} // namespace

TEST_F(DynamicButtonTest, BackgroundFollowsStyleColourAndTheMissingTapAction)
{
    const QRgb primary = currentTheme().colorScheme.primary;
    const QRgb disabled = withOpacity(currentTheme().colorScheme.onSurface, 0.38);
    struct Case {
        const char* name;
        QirButtonStyle style = QirButtonStyle::main;
        bool withTap = true;
        std::optional<QRgb> color{};
        QRgb background = 0;
        QRgb caption = MaterialColors::white;
        bool lightText = false;
    };
    // The rows fix an order of precedence. A missing tap action beats the button's own colour, and
    // the own colour beats the style. The caption colour follows the style even on an inert
    // button, unless lightText turns it white.
    const Case cases[] = {
        {"main", QirButtonStyle::main, true, {}, primary},
        {"second", QirButtonStyle::second, true, {}, QirDynamicButton::kSecondColour, currentTheme().colorScheme.onSecondary},
        {"transparent", QirButtonStyle::transparent, true, {}, 0x00000000, currentTheme().colorScheme.onSecondary},
        {"own colour", QirButtonStyle::second, true, 0xFF112233u, 0xFF112233u, currentTheme().colorScheme.onSecondary},
        {"light text on second", QirButtonStyle::second, true, {}, QirDynamicButton::kSecondColour, MaterialColors::white, true},
        {"no tap, main", QirButtonStyle::main, false, {}, disabled},
        {"no tap beats the colour", QirButtonStyle::second, false, 0xFF112233u, disabled, currentTheme().colorScheme.onSecondary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QirDynamicButtonSettings s;
        s.label = QStringLiteral("Хадгалах");
        s.buttonStyle = c.style;
        s.color = c.color;
        s.lightText = c.lightText;
        if (c.withTap)
            s.onTap = onTap;
        QirDynamicButton* b = button(s);
        EXPECT_EQ(b->backgroundColour().rgba(), c.background);
        EXPECT_EQ(b->captionColour().rgba(), c.caption);
        EXPECT_EQ(b->acceptsTap(), c.withTap);
        // An opaque background can be compared with the drawn pixel. The transparent style and the
        // grey at 0.38 opacity mix with what lies behind them, so they are skipped. The masks drop
        // the alpha byte and leave red, green and blue.
        if (qAlpha(c.background) == 255) {
            EXPECT_EQ(paddingPixel(b).rgb() & 0xFFFFFF, c.background & 0xFFFFFF) << "drawn as it says";
        }
        delete b;
    }
}

TEST_F(DynamicButtonTest, WithoutOnTapTapsDoNothingButTheConfirmLongPressStillWorks)
{
    QirDynamicButtonSettings s;
    s.label = QStringLiteral("Зөвшөөрөх");
    s.color = 0xFF00AA00u;
    // The confirm state makes the long press available, and that does not depend on onTap, which
    // stays empty here.
    s.buttonState = QirButtonState::confirm;
    s.onLongPress = onLongPress;
    QirDynamicButton* b = button(s);
    QSignalSpy clicked(b, &QPushButton::clicked);
    tap(b);
    press(b, Qt::Key_Return);
    EXPECT_EQ(clicked.count(), 0);

    QTest::mousePress(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
    // The clock moves in two steps to pin the limit: 499 ms are not enough, one more makes 500 ms
    // and the press counts. The hold is timed from the mouse press, so the clock has to move after
    // it.
    clock.advance(499ms);
    EXPECT_EQ(longPresses, 0) << "not yet a long press";
    clock.advance(1ms);
    QTest::mouseRelease(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
    EXPECT_EQ(longPresses, 1);
    EXPECT_EQ(clicked.count(), 0);
}

TEST_F(DynamicButtonTest, LoadShowsAWhiteSpinnerAndIgnoresTapsUntilTheParentRebuildsItIdle)
{
    QirDynamicButtonSettings s;
    s.label = QStringLiteral("Төлөх");
    s.onTap = onTap;
    s.buttonState = QirButtonState::load;
    QirDynamicButton* b = button(s);
    QSignalSpy clicked(b, &QPushButton::clicked);
    ASSERT_NE(b->spinner(), nullptr);
    EXPECT_EQ(b->spinner()->kind(), SpinnerKind::circular);
    EXPECT_EQ(b->spinner()->colour(), MaterialColors::white);
    EXPECT_DOUBLE_EQ(b->spinner()->strokeWidth(), 2.0);
    EXPECT_EQ(b->spinner()->width(), 15) << "half of the inner height (50 less 10 above and below)";
    EXPECT_NEAR(b->spinner()->geometry().center().x(), b->width() / 2, 1);
    saveScreenshot(*b, QStringLiteral("dynamic_button_load"));

    tap(b);
    press(b, Qt::Key_Space);
    press(b, Qt::Key_Enter);
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(clicked.count(), 0);

    // The same button is reused. Passing the struct back with idle removes the spinner, and the
    // input ignored while loading is not made up for, so the count starts from zero and reaches
    // three.
    s.buttonState = QirButtonState::idle;
    b->setSettings(s);
    EXPECT_EQ(b->spinner(), nullptr);
    tap(b);
    press(b, Qt::Key_Space);
    press(b, Qt::Key_Return);
    EXPECT_EQ(taps, 3) << "mouse, Space and Return each tap once";
    EXPECT_EQ(clicked.count(), 3) << "clicked follows the taps taken";
}

TEST_F(DynamicButtonTest, BusyBlocksTapsAndTheLongPressWithoutASpinner)
{
    QirDynamicButtonSettings s;
    s.label = QStringLiteral("Зөвшөөрөх");
    s.onTap = onTap;
    s.onLongPress = onLongPress;
    s.buttonState = QirButtonState::confirm;
    s.busy = true;
    QirDynamicButton* b = button(s);
    EXPECT_EQ(b->spinner(), nullptr);
    tap(b);
    QTest::mousePress(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
    // A full second is twice the 500 ms a long press takes, so a count of zero comes from busy and
    // not from too short a hold.
    clock.advance(1s);
    QTest::mouseRelease(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
    press(b, Qt::Key_Menu);
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(longPresses, 0);

    s.busy = false;
    b->setSettings(s);
    press(b, Qt::Key_Menu);
    EXPECT_EQ(longPresses, 1) << "the Menu key is the long press";
    // The Menu key gave the first long press and this hold of 600 ms gives the second; its release
    // must not count as a tap as well.
    QTest::mousePress(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
    clock.advance(600ms);
    QTest::mouseRelease(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
    EXPECT_EQ(longPresses, 2);
    EXPECT_EQ(taps, 0) << "a long press is not also a tap";
    tap(b);
    EXPECT_EQ(taps, 1) << "a short press in the confirm state taps";

    s.buttonState = QirButtonState::idle;
    b->setSettings(s);
    press(b, Qt::Key_Menu);
    EXPECT_EQ(longPresses, 2) << "no long press outside the confirm state";
}

TEST_F(DynamicButtonTest, TheStateChangesOnlyWhenTheParentAsksForAnotherOne)
{
    QirDynamicButtonSettings s;
    s.label = QStringLiteral("Илгээх");
    s.onTap = onTap;
    QirDynamicButton* b = button(s);
    EXPECT_EQ(b->currentState(), QirButtonState::idle);
    s.buttonState = QirButtonState::load;
    b->setSettings(s);
    EXPECT_EQ(b->currentState(), QirButtonState::load);
    // The struct now differs in the label alone and still asks for load, so the caption changes
    // while the state stays.
    s.label = QStringLiteral("Илгээж байна");
    b->setSettings(s);
    EXPECT_EQ(b->currentState(), QirButtonState::load);
    EXPECT_EQ(b->text(), QStringLiteral("Илгээж байна"));
}

TEST_F(DynamicButtonTest, SelectNeedsBothIconsAndOtherLayoutsDoNot)
{
    const QString message = QStringLiteral("Select button type requires both leading and trailing icons.");
    struct Case {
        const char* name;
        ButtonType type;
        std::optional<KitIcon> leading{};
        std::optional<KitIcon> trailing{};
        bool fails = false;
    };
    // Normal passes without icons and textOnly passes with both, which shows that the rule belongs
    // to the select type and not to the icons.
    const Case cases[] = {
        {"select, leading only", ButtonType::select, KitIcon::person, {}, true},
        {"select, trailing only", ButtonType::select, {}, KitIcon::chevronRight, true},
        {"select, none", ButtonType::select, {}, {}, true},
        {"select, both", ButtonType::select, KitIcon::person, KitIcon::chevronRight, false},
        {"normal, none", ButtonType::normal},
        {"text only with icons", ButtonType::textOnly, KitIcon::person, KitIcon::chevronRight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QirDynamicButtonSettings s;
        s.label = QStringLiteral("Харилцагч");
        s.buttonType = c.type;
        s.leadingIcon = c.leading;
        s.trailingIcon = c.trailing;
        s.onTap = onTap;
        QirDynamicButton* b = button(s);
        // The fixture's counter runs on over the cases, so each tap is judged against the count
        // just before it.
        const int before = taps;
        tap(b);
        if (c.fails) {
            ASSERT_TRUE(b->buildError().has_value());
            EXPECT_EQ(*b->buildError(), message);
            EXPECT_EQ(taps, before) << "a failed button takes no input";
            const QImage shot = b->grab().toImage();
            // An undrawn button shows one background colour throughout; a caption, an icon or a
            // border would add at least a second colour to the set.
            QSet<QRgb> colours;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    colours.insert(shot.pixel(x, y));
            EXPECT_EQ(colours.size(), 1) << "nothing is drawn";
        } else {
            EXPECT_FALSE(b->buildError().has_value());
            EXPECT_EQ(taps, before + 1);
        }
        delete b;
    }
}

TEST_F(DynamicButtonTest, CaptionIs16BoldButOnAMobileWindow12)
{
    QirDynamicButtonSettings s;
    s.label = QStringLiteral("Хадгалах");
    s.onTap = onTap;
    EXPECT_EQ(button(s)->captionPixelSize(), 16);
    // Both windows get the same settings, so the difference comes from the window: the fixture's
    // default one gives 16, while one of 400 by 800 counts as mobile and gives 12.
    KitWindow phone(QSize(400, 800));
    auto* small = phone.place(new QirDynamicButton(s));
    EXPECT_EQ(small->captionPixelSize(), 12);
}

TEST_F(DynamicButtonTest, SizeFollowsHeightWidthFullWidthAndContent)
{
    QirDynamicButtonSettings s;
    s.height = 67;
    s.label = QStringLiteral("Хадгалах");
    s.onTap = onTap;
    QirDynamicButton* content = button(s);
    EXPECT_EQ(content->height(), 67);
    // Measured before the icons are added, so the label's own width cancels out and the difference
    // is the 60 pixels of two icons and two gaps.
    const int narrow = content->sizeHint().width();
    s.leadingIcon = KitIcon::check;
    s.trailingIcon = KitIcon::chevronRight;
    content->setSettings(s);
    EXPECT_EQ(content->sizeHint().width(), narrow + 24 + 8 + 8 + 20) << "icons and their gaps";

    s.width = 180;
    QirDynamicButton* fixed = button(s);
    EXPECT_EQ(fixed->size(), QSize(180, 67));

    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    // The struct is reused from the button above, so its fixed width of 180 is taken out before
    // full width is asked for.
    s.width.reset();
    s.fullWidth = true;
    auto* full = new QirDynamicButton(s, column);
    layout->addWidget(full);
    ui.place(column, QSize(600, 120));
    // Full width means what the parent's layout hands out: 600 less the layout's left and right
    // margins.
    EXPECT_EQ(full->width(), 600 - layout->contentsMargins().left() - layout->contentsMargins().right());
}

TEST_F(DynamicButtonTest, CarriesTheAutomationIdOfItsLabel)
{
    QirDynamicButtonSettings s;
    s.label = QStringLiteral("Хадгалах");
    // The id is a fixed prefix plus the label in lower case; without a label, "dynamic_button"
    // takes the label's place.
    EXPECT_EQ(button(s)->objectName(), QStringLiteral("qir_dynamic_button_button_хадгалах"));
    s.label.reset();
    QirDynamicButton* plain = button(s);
    EXPECT_EQ(plain->objectName(), QStringLiteral("qir_dynamic_button_button_dynamic_button"));
    EXPECT_EQ(plain->accessibleName(), plain->objectName());
}

TEST_F(DynamicButtonTest, DialogButtonsAreDynamicButtonsThatTheKitWiresByClickedAndEnabled)
{
    // dialogButton hands back a plain QPushButton pointer, so the cast checks the real type. The
    // button is not placed through the fixture and therefore has to be shown by hand before it is
    // tapped.
    QPushButton* made = dialogButton(QStringLiteral("Тийм"), QirButtonStyle::main, 50, &ui.window);
    auto* b = qobject_cast<QirDynamicButton*>(made);
    ASSERT_NE(b, nullptr);
    b->show();
    QSignalSpy clicked(b, &QPushButton::clicked);
    EXPECT_EQ(b->height(), 50);
    EXPECT_EQ(b->text(), QStringLiteral("Тийм"));
    EXPECT_EQ(b->property("qirButtonStyle").toString(), QStringLiteral("main"));
    EXPECT_EQ(b->backgroundColour().rgba(), currentTheme().colorScheme.primary);
    // No onTap is passed in, yet the button looks active and reports the tap through clicked.
    // Disabling it with setEnabled gives the same grey as a missing tap action.
    tap(b);
    EXPECT_EQ(clicked.count(), 1);
    b->setEnabled(false);
    EXPECT_EQ(b->backgroundColour().rgba(), withOpacity(currentTheme().colorScheme.onSurface, 0.38));
    tap(b);
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(DynamicButtonTest, Screenshot)
{
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->setSpacing(10);
    const auto add = [&](QirDynamicButtonSettings s) {
        s.borderRadius = s.borderRadius.value_or(8);
        column->addWidget(new QirDynamicButton(std::move(s), panel));
    };
    add({.label = QStringLiteral("Хадгалах"), .fullWidth = true, .onTap = onTap});
    add({.label = QStringLiteral("Цуцлах"), .fullWidth = true, .onTap = onTap, .buttonStyle = QirButtonStyle::second});
    add({.label = QStringLiteral("Үгүй"), .fullWidth = true, .onTap = onTap, .buttonStyle = QirButtonStyle::transparent});
    add({.label = QStringLiteral("Идэвхгүй"), .fullWidth = true});
    add({.label = QStringLiteral("Бараа нэмэх"), .fullWidth = true, .onTap = onTap, .leadingIcon = KitIcon::add,
         .trailingIcon = KitIcon::chevronRight});
    add({.label = QStringLiteral("Харилцагч сонгох"), .buttonType = ButtonType::select, .fullWidth = true,
         .onTap = onTap, .leadingIcon = KitIcon::person, .trailingIcon = KitIcon::chevronRight,
         .buttonStyle = QirButtonStyle::second});
    add({.label = QStringLiteral("Төлөх"), .fullWidth = true, .onTap = onTap, .buttonState = QirButtonState::load});
    add({.label = QStringLiteral("Зөвхөн текст"), .buttonType = ButtonType::textOnly, .onTap = onTap,
         .leadingIcon = KitIcon::add});
    ui.place(panel, QSize(420, 520));
    // What the picture shows: every button drawn, the one without a tap greyed and inert,
    // the loading one with its spinner instead of its caption, the transparent one bare.
    const QList<QirDynamicButton*> shown = panel->findChildren<QirDynamicButton*>();
    // findChildren returns the buttons in the order they were added, so shown[0] to shown[3] below
    // are main, second, transparent and the one without a tap. The size is checked first because
    // those indexes need it.
    ASSERT_EQ(shown.size(), 8);
    for (QirDynamicButton* b : shown) {
        SCOPED_TRACE(b->settings().label.value_or(QString()).toStdString());
        EXPECT_TRUE(b->isVisible());
        EXPECT_FALSE(b->buildError());
        const bool loading = b->settings().buttonState == QirButtonState::load;
        EXPECT_EQ(b->spinner() != nullptr, loading);
        EXPECT_EQ(b->acceptsTap(), b->settings().onTap && !loading);
    }
    EXPECT_EQ(shown[0]->backgroundColour().rgba(), currentTheme().colorScheme.primary);
    EXPECT_EQ(shown[1]->backgroundColour().rgba(), QirDynamicButton::kSecondColour);
    EXPECT_EQ(shown[2]->backgroundColour().alpha(), 0);
    EXPECT_FALSE(shown[3]->acceptsTap());
    ASSERT_FALSE(saveScreenshot(*panel, QStringLiteral("dynamic_buttons")).isEmpty());
}
