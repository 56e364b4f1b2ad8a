/*
 * Tests three text inputs in a test window: a general input field, a search bar and a mobile
 * field. Text is typed into the real editor widget and read back from the field, its controller or
 * the recorded callbacks. A check runs when a field or form is validated, or after each edit when
 * alwaysValidate is set, and leaves an optional error that may be present yet empty. Two tests
 * hand in the caller's own controller and show that it still works after the widget is gone.
 * Borders are judged by single pixels of a grabbed image.
 */
#include "kit/controls/mobile_default_input_field.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/qir_search_bar.h"
#include "kit/controls/text_controller.h"

#include "support/kit_driver.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

using namespace zarv;
using namespace zarv::test;

namespace {

class InputFieldTest : public ::testing::Test {
protected:
    // Changes the width alone; the height the field chose for itself is kept, because tests check
    // it.
    QirInputField* field(QirInputFieldSettings s, int width = 300)
    {
        auto* f = ui.place(new QirInputField(std::move(s)));
        f->resize(width, f->height());
        return f;
    }
    /// Types `text` into the field's editor as the keyboard does.
    static void type(QirInputField* f, const QString& text)
    {
        f->editor()->setFocus();
        typeText(f->editor(), text);
    }
    /// The colour of the box's border in the middle of its left edge.
    static QColor leftEdge(QirInputField* f)
    {
        // Column 0 at half height lies on a straight piece of the left side, away from the
        // corners, so it shows the border colour or, where no left border is drawn, what lies
        // behind it.
        const QImage shot = f->box()->grab().toImage();
        return shot.pixelColor(0, shot.height() / 2);
    }

    KitWindow ui;
};

} // namespace

TEST_F(InputFieldTest, ByDefaultFiftyHighWithTheSearchHint)
{
    // With no settings the field is a single-line search input: the hint falls back to the search
    // word and the object name to a generic ending.
    QirInputField* f = field({});
    EXPECT_EQ(f->height(), 50);
    EXPECT_EQ(f->hintText(), QStringLiteral("Хайлт"));
    ASSERT_NE(f->lineEdit(), nullptr);
    EXPECT_EQ(f->lineEdit()->placeholderText(), QStringLiteral("Хайлт"));
    EXPECT_EQ(f->editor()->objectName(), QStringLiteral("qir_input_field_input_input_field"));

    QirInputField* tall = field({.height = 64, .hint = QStringLiteral("Нэр")});
    EXPECT_EQ(tall->height(), 64);
    EXPECT_EQ(tall->lineEdit()->placeholderText(), QStringLiteral("Нэр"));
}

TEST_F(InputFieldTest, TheDefaultCheckRequiresTextUnlessRequiredIsFalse)
{
    struct Case {
        const char* name;
        // Unset behaves like true; just an explicit false lifts the rule.
        std::optional<bool> required;
        QString text;
        bool valid;
    };
    // Blanks do not count as text: three spaces fail in the same way as an empty field.
    const Case cases[] = {
        {"unset, empty", std::nullopt, QString(), false},
        {"unset, blanks", std::nullopt, QStringLiteral("   "), false},
        {"unset, text", std::nullopt, QStringLiteral("Бат"), true},
        {"true, blanks", true, QStringLiteral(" "), false},
        {"false, empty", false, QString(), true},
        {"false, blanks", false, QStringLiteral("  "), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QirInputField* f = field({.borderType = BorderType::full, .required = c.required});
        f->setText(c.text);
        const int before = f->height();
        // The field is passed as its own form, so validateForm has to check the widget it is given
        // and not just the children below it.
        EXPECT_EQ(QirInputField::validateForm(f), c.valid);
        EXPECT_EQ(f->error().has_value(), !c.valid);
        if (!c.valid) {
            // An error that is present but empty means "failed, without a message". Test
            // has_value() to learn whether the check failed; the text just says what there is to
            // show.
            EXPECT_TRUE(f->error()->isEmpty()) << "no message, only the outline";
            EXPECT_FALSE(f->errorLabel()->isVisible());
            const QColor edge = leftEdge(f);
            // Loose limits on red and green recognise a red edge without fixing its exact shade.
            EXPECT_GT(edge.red(), 150);
            EXPECT_LT(edge.green(), 150) << "red outline";
        }
        EXPECT_EQ(f->height(), before) << "the fixed height stays";
        delete f;
    }
}

TEST_F(InputFieldTest, AFormValidatesEveryFieldInIt)
{
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    auto* name = new QirInputField({.hint = QStringLiteral("Нэр")}, form);
    auto* note = new QirInputField({.hint = QStringLiteral("Тайлбар"), .required = false}, form);
    column->addWidget(name);
    column->addWidget(note);
    ui.place(form, QSize(300, 140));
    // Both fields are empty. The name is required by default and fails the form, while the note
    // has required set to false and gets no error.
    EXPECT_FALSE(QirInputField::validateForm(form));
    EXPECT_TRUE(name->error().has_value());
    EXPECT_FALSE(note->error().has_value());
    // alwaysValidate is not set, so typing leaves the old error in place until the next
    // validateForm, which then passes although the note is still empty.
    type(name, QStringLiteral("Болд"));
    EXPECT_TRUE(name->error().has_value()) << "checked only when the form is validated";
    EXPECT_TRUE(QirInputField::validateForm(form));
}

TEST_F(InputFieldTest, MaximumLengthShowsALiveCounterAndRefusesMore)
{
    QStringList changes;
    QirInputField* f = field({.onChanged = [&](const QString& t) { changes << t; }, .maxLength = 10});
    type(f, QStringLiteral("abc"));
    EXPECT_EQ(f->counterText(), QStringLiteral("3/10"));
    EXPECT_EQ(labelText(f, QStringLiteral("qirInputCounter")), QStringLiteral("3/10"));
    // Three characters are in already, so seven of these eight fit and the k is dropped. onChanged
    // has then run 3 + 7 = 10 times, once for each accepted character.
    type(f, QStringLiteral("defghijk"));
    EXPECT_EQ(f->text(), QStringLiteral("abcdefghij")) << "the 11th character is refused";
    EXPECT_EQ(labelText(f, QStringLiteral("qirInputCounter")), QStringLiteral("10/10"));
    EXPECT_EQ(changes.size(), 10);
    EXPECT_EQ(changes.last(), QStringLiteral("abcdefghij"));
}

TEST_F(InputFieldTest, ACustomCheckAlwaysCheckedWritesItsMessageWhenAsked)
{
    // The first character that is not a digit ends the check with a message. An empty text passes,
    // as the loop finds nothing to object to.
    const auto digitsOnly = [](const QString& t) -> std::optional<QString> {
        for (QChar c : t)
            if (!c.isDigit())
                return QStringLiteral("Зөвхөн тоо оруулна уу");
        return std::nullopt;
    };
    struct Case {
        const char* name;
        bool showErrorText;
        bool reserve;
    };
    for (const Case c : {Case{"silent", false, false}, Case{"with text", true, false}, Case{"reserved line", true, true}}) {
        SCOPED_TRACE(c.name);
        QirInputField* f = field({.validator = digitsOnly, .alwaysValidate = true, .showErrorText = c.showErrorText,
                                  .reserveErrorLine = c.reserve});
        const int before = f->height();
        // validate() is not called in this test: with alwaysValidate each edit runs the check. The
        // "a" in "12a" sets the error, and the Backspace below, which leaves "12", clears it.
        type(f, QStringLiteral("12a"));
        ASSERT_TRUE(f->error().has_value());
        EXPECT_EQ(*f->error(), QStringLiteral("Зөвхөн тоо оруулна уу"));
        EXPECT_EQ(f->errorLabel()->isVisible(), c.showErrorText);
        if (c.showErrorText) {
            EXPECT_EQ(f->errorLabel()->text(), QStringLiteral("Зөвхөн тоо оруулна уу"));
        }
        // Layout changes are carried out through the event loop, so the height is read after it
        // has run. A visible message without a reserved line may change the height, so that case
        // is left out.
        KitWindow::settleEvents();
        if (!c.showErrorText || c.reserve) {
            EXPECT_EQ(f->height(), before) << "the layout does not move";
        }
        press(f->editor(), Qt::Key_Backspace);
        EXPECT_FALSE(f->error().has_value()) << "checked again after the edit";
        delete f;
    }
}

TEST_F(InputFieldTest, FormattersEnterAndTheParentsController)
{
    TextController shared(QStringLiteral("99"));
    QStringList submitted;
    // A formatter gets the text before and after an edit and returns the text to keep; this one
    // ignores the first and puts the second in capitals.
    const InputFormatter upper = [](const QString&, const QString& after) { return after.toUpper(); };
    QirInputField* f = field({.controller = &shared, .inputFormatters = {upper},
                              .onSubmitted = [&](const QString& t) { submitted << t; }});
    EXPECT_EQ(f->lineEdit()->text(), QStringLiteral("99"));
    // Typed behind the "99" that came from the controller. The controller receives the formatter's
    // result, not the raw keys: "99AB".
    type(f, QStringLiteral("ab"));
    EXPECT_EQ(shared.text(), QStringLiteral("99AB"));
    press(f->editor(), Qt::Key_Return);
    EXPECT_EQ(submitted, QStringList{QStringLiteral("99AB")});
    shared.setText(QStringLiteral("x"));
    EXPECT_EQ(f->lineEdit()->text(), QStringLiteral("x")) << "the program's text is shown";
    // The field does not own the controller, which lives on this test's stack. Deleting the field
    // has to detach it, or the setText below would reach a widget that no longer exists.
    delete f;
    shared.setText(QStringLiteral("still usable"));
    EXPECT_EQ(shared.text(), QStringLiteral("still usable"));
}

TEST_F(InputFieldTest, LinesHiddenTextAndDisabledLook)
{
    // More than one line switches to the multi-line editor and lineEdit() is then null, so code
    // that serves both kinds goes through editor() and text().
    QirInputField* notes = field({.maxLines = 3});
    ASSERT_NE(notes->textEdit(), nullptr);
    EXPECT_EQ(notes->lineEdit(), nullptr);
    type(notes, QStringLiteral("мөр"));
    EXPECT_EQ(notes->text(), QStringLiteral("мөр"));
    QirInputField* password = field({.obscureText = true});
    EXPECT_EQ(password->lineEdit()->echoMode(), QLineEdit::Password);
    QirInputField* off = field({.enabled = false});
    EXPECT_FALSE(off->editor()->isEnabled());
    EXPECT_TRUE(off->editor()->styleSheet().contains(cssColour(MaterialColors::grey)));
}

TEST_F(InputFieldTest, BordersFollowTheirTypeAndTheErrorOutlineTheRadius)
{
    struct Case {
        const char* name;
        BorderType type;
        bool edgeDrawn;
    };
    for (const Case& c : {Case{"none", BorderType::none, false}, Case{"full", BorderType::full, true},
                          Case{"rectangle", BorderType::rectangle, true}, Case{"vertical", BorderType::vertical, false}}) {
        SCOPED_TRACE(c.name);
        QirInputField* f = field({.borderType = c.type, .radius = 10});
        const QColor background = ui.window.palette().color(QPalette::Window);
        const QColor edge = leftEdge(f);
        // An edge counts as drawn when its pixel is neither fully transparent nor the window's own
        // colour. The vertical type has nothing on its left side, so it reads like none.
        EXPECT_EQ(edge.alpha() > 0 && edge != background, c.edgeDrawn);
        // The field is empty and required is unset, so validation fails and brings out the
        // outline. The normal edge had to be sampled before this.
        f->validate();
        const QImage shot = f->box()->grab().toImage();
        EXPECT_GT(shot.pixelColor(0, shot.height() / 2).red(), 150) << "the error outline for every type";
        // With a radius of 10 the curve leaves pixel (0, 0) outside the outline, for the rectangle
        // type too.
        EXPECT_EQ(shot.pixelColor(0, 0), background) << "the corner is rounded off by the radius";
        delete f;
    }
}

TEST_F(InputFieldTest, TheCreateMenuOffersThreeEntriesAndClosingItPublishesNothing)
{
    QList<std::pair<CreateEntry, bool>> created;
    QirInputField* f = field({.addMenu = true, .onCreate = [&](CreateEntry e, bool mobile) { created.append({e, mobile}); }});
    ASSERT_NE(f->addButton(), nullptr);
    tap(f->addButton());
    QMenu* menu = f->openMenu();
    ASSERT_NE(menu, nullptr);
    QStringList labels;
    for (QAction* a : menu->actions())
        labels << a->text();
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Бараа бүртгэх"), QStringLiteral("Үйлчилгээ бүртгэх"),
                                   QStringLiteral("Ангилал бүртгэх")}));
    menu->close();
    KitWindow::settleEvents();
    EXPECT_TRUE(created.isEmpty());
    // The first menu was closed, so it is opened again and fetched anew. Index 1 is the second
    // label, the service entry.
    tap(f->addButton());
    f->openMenu()->actions().at(1)->trigger();
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created[0].first, CreateEntry::addService);
    EXPECT_FALSE(created[0].second) << "a desktop window";
}

TEST_F(InputFieldTest, Screenshot)
{
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->setSpacing(12);
    column->addWidget(new QirInputField({.prefixIcon = iconView(KitIcon::search, MaterialColors::greyShade600, 25),
                                         .borderType = BorderType::full}, panel));
    auto* limited = new QirInputField({.hint = QStringLiteral("Регистр"), .borderType = BorderType::full, .maxLength = 10},
                                      panel);
    limited->setText(QStringLiteral("abc"));
    column->addWidget(limited);
    // The validator rejects whatever it gets, so the message is certain to be in the picture.
    // validate() is called by hand because alwaysValidate is not set.
    auto* failing = new QirInputField(
        {.hint = QStringLiteral("Нэр"), .borderType = BorderType::rectangle,
         .validator = [](const QString&) { return std::optional<QString>(QStringLiteral("Заавал бөглөнө")); },
         .showErrorText = true, .reserveErrorLine = true},
        panel);
    failing->validate();
    column->addWidget(failing);
    column->addWidget(new QirInputField({.hint = QStringLiteral("Тайлбар"), .borderType = BorderType::vertical,
                                         .addMenu = true, .fillColor = MaterialColors::greyShade100}, panel));
    ui.place(panel, QSize(380, 280));
    // What the picture shows: the limited field's text and counter, the failed check's
    // message under its field.
    EXPECT_EQ(limited->text(), QStringLiteral("abc"));
    EXPECT_EQ(limited->counterText(), QStringLiteral("3/10"));
    EXPECT_EQ(failing->error(), std::optional<QString>(QStringLiteral("Заавал бөглөнө")));
    ASSERT_NE(failing->errorLabel(), nullptr);
    EXPECT_TRUE(failing->errorLabel()->isVisible());
    EXPECT_EQ(failing->errorLabel()->text(), QStringLiteral("Заавал бөглөнө"));
    ASSERT_FALSE(saveScreenshot(*panel, QStringLiteral("input_fields")).isEmpty());
}

// --- QirSearchBar ----------------------------------------------------------------------------

TEST_F(InputFieldTest, SearchBarClearsThroughItsControllerAndCallsOnClearOnce)
{
    int cleared = 0;
    QStringList changed;
    auto* bar = ui.place(new QirSearchBar({.hintText = QStringLiteral("Хайх"),
                                           .onChanged = [&](const QString& t) { changed << t; },
                                           .onClear = [&] { ++cleared; }}),
                         QSize(320, 48));
    EXPECT_EQ(bar->lineEdit()->placeholderText(), QStringLiteral("Хайх"));
    EXPECT_EQ(bar->lineEdit()->objectName(), QStringLiteral("qir_search_bar_input_search_input"));
    EXPECT_FALSE(bar->clearButton()->isVisible());
    bar->lineEdit()->setFocus();
    typeText(bar->lineEdit(), QStringLiteral("   "));
    EXPECT_FALSE(bar->clearButton()->isVisible()) << "blanks only: no clear button";
    typeText(bar->lineEdit(), QStringLiteral("сүү"));
    EXPECT_TRUE(bar->clearButton()->isVisible());
    EXPECT_EQ(bar->clearButton()->toolTip(), QStringLiteral("Clear search"));
    // Counted before the tap, so the comparison below shows whether clearing adds a call to
    // onChanged; onClear reports the clearing instead.
    const qsizetype edits = changed.size();
    tap(bar->clearButton());
    EXPECT_EQ(bar->lineEdit()->text(), QString());
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(changed.size(), edits) << "emptying through the controller is no edit";
    EXPECT_FALSE(bar->clearButton()->isVisible());
    saveScreenshot(*bar, QStringLiteral("search_bar_empty"));
}

TEST_F(InputFieldTest, SearchBarFollowsTheParentsControllerAndBackToItsOwn)
{
    // Created before the bar and owned by the test, so it stays alive through each switch and
    // after the bar is deleted.
    auto parentController = std::make_unique<TextController>();
    auto* bar = ui.place(new QirSearchBar({.controller = parentController.get(), .onClear = [] {}}), QSize(320, 48));
    parentController->setText(QStringLiteral("талх"));
    EXPECT_EQ(bar->lineEdit()->text(), QStringLiteral("талх"));
    EXPECT_TRUE(bar->showsClearButton());
    saveScreenshot(*bar, QStringLiteral("search_bar_with_text"));

    // Leaving the controller out sends the bar back to its own one. That one does not take over
    // the text the bar showed until now, so the clear button goes away.
    bar->setSettings({.onClear = [] {}});
    // Asks twice and expects the same object: the bar keeps one controller and does not build a
    // new one for each call.
    EXPECT_EQ(&bar->effectiveController(), &bar->effectiveController());
    EXPECT_NE(&bar->effectiveController(), parentController.get());
    EXPECT_FALSE(bar->showsClearButton()) << "the own controller is empty";
    parentController->setText(QStringLiteral("өөр"));
    EXPECT_NE(bar->lineEdit()->text(), QStringLiteral("өөр")) << "the old controller is no longer followed";
    typeText(bar->lineEdit(), QStringLiteral("ус"));
    EXPECT_TRUE(bar->clearButton()->isVisible());
    tap(bar->clearButton());
    EXPECT_FALSE(bar->clearButton()->isVisible());

    // The bar follows the caller's controller once more, so that it is deleted while attached to
    // it.
    bar->setSettings({.controller = parentController.get(), .onClear = [] {}});
    delete bar;
    parentController->setText(QStringLiteral("after the box"));
    EXPECT_EQ(parentController->text(), QStringLiteral("after the box")) << "the caller's controller stays usable";
}

// --- MobileDefaultInputField -------------------------------------------------------------------

TEST_F(InputFieldTest, MobileFieldRefusesNothingAndASingleBlank)
{
    struct Case {
        std::optional<QString> value;
        bool valid;
    };
    // One blank is refused but two blanks pass, so the text is not trimmed here, unlike in the
    // default check of QirInputField.
    for (const Case& c : {Case{std::nullopt, false}, Case{QString(), false}, Case{QStringLiteral(" "), false},
                          Case{QStringLiteral("  "), true}, Case{QStringLiteral("1234"), true}}) {
        SCOPED_TRACE(c.value.value_or(QStringLiteral("<none>")).toStdString());
        const std::optional<QString> message = MobileDefaultInputField::check(c.value);
        EXPECT_EQ(!message.has_value(), c.valid);
        if (message) {
            EXPECT_EQ(*message, QStringLiteral("Энэ талбарыг бөглөнө үү !"));
        }
    }
}

TEST_F(InputFieldTest, MobileFieldEditsItsControllerSubmitsAndShowsTheMessage)
{
    TextController code;
    QStringList submitted;
    auto* dark = new QWidget;
    dark->setStyleSheet(QStringLiteral("background: #ff202020;"));
    auto* column = new QVBoxLayout(dark);
    auto* user = new MobileDefaultInputField({.controller = &code,
                                              .prefixIcon = iconView(KitIcon::person, MaterialColors::white, 25),
                                              .textInputAction = TextInputAction::next,
                                              .onFieldSubmitted = [&](const QString& t) { submitted << t; }},
                                             dark);
    // A second input gives the "next" action somewhere to move the focus, which the last check
    // relies on.
    auto* other = new QLineEdit(dark);
    column->addWidget(user);
    column->addWidget(other);
    ui.place(dark, QSize(320, 140));
    // The controller is still empty, so the check fails and its message shows; validating again
    // after "0042" is typed hides it.
    EXPECT_FALSE(user->validate());
    EXPECT_EQ(user->errorLabel()->text(), QStringLiteral("Энэ талбарыг бөглөнө үү !"));
    EXPECT_EQ(user->decoration().errorBorderColour, 0xFFED1A3Du);
    user->lineEdit()->setFocus();
    typeText(user->lineEdit(), QStringLiteral("0042"));
    EXPECT_EQ(code.text(), QStringLiteral("0042"));
    EXPECT_TRUE(user->validate());
    EXPECT_FALSE(user->errorLabel()->isVisible());
    user->lineEdit()->setFocus();
    press(user->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(submitted, QStringList{QStringLiteral("0042")});
    EXPECT_FALSE(user->lineEdit()->hasFocus()) << "the next field takes the focus";
    saveScreenshot(*dark, QStringLiteral("mobile_input_field"));
}
