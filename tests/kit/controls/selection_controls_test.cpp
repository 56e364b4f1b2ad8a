/*
 * Exercises selection controls through taps, keys and typed text: a searchable single-choice
 * picker in its dialog, a radio list, a check button, a check box with its tile, and an option
 * tile. The picker tests share a fixture that opens the dialog, replaces the search text and reads
 * back the rows; they hold the same option objects as the picker, so a choice shows in their
 * selected flags. The other controls are placed in a KitWindow, and their recorded callbacks,
 * colours and sizes are compared. Picker input is followed by a drain of pending events before
 * results are read.
 */
#include "kit/basics/kit_text.h"
#include "kit/controls/default_check_box.h"
#include "kit/controls/default_check_button.h"
#include "kit/controls/default_check_selection.h"
#include "kit/controls/default_radio_selection.h"
#include "kit/controls/default_select_option_tile.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/controls/qir_input_field.h"
#include "kit/dialogs/dialog_handler.h"

#include "kit/theme/theme_data.h"

#include "support/kit_driver.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace zarv;
using namespace zarv::test;

namespace {

// Each call makes a new object, so two options with the same key are still different pointers.
// Callers keep the returned pointer and hand a copy of it to the picker, which lets them watch the
// selected flag change. A null first or second text leaves that field at its default.
CheckSelectionOption option(const char* key, const char* label, const char* first = nullptr, const char* second = nullptr)
{
    auto o = std::make_shared<DefaultCheckSelectionOption>();
    o->key = QString::fromUtf8(key);
    o->label = QString::fromUtf8(label);
    if (first)
        o->firstExtraText = QString::fromUtf8(first);
    if (second)
        o->secondExtraText = QString::fromUtf8(second);
    return o;
}

/// A picker in a custom dialog with its handler, as the screens open it.
class PickerTest : public ::testing::Test {
protected:
    // The same handler goes to the picker and to the dialog route, which ties the picker to the
    // dialog it sits in. The settle and drain come before the return, so tests can read rows and
    // buttons at once. The result is also kept in the picker member, which the helpers below use;
    // they need open() to have run first.
    DefaultCheckSelection* open(QList<CheckSelectionOption> options, CheckSelectionOption preselected = nullptr,
                                bool searchable = true)
    {
        handler = std::make_shared<DialogHandler>();
        picker = new DefaultCheckSelection({.title = QStringLiteral("Нэгж сонгох"), .subtitle = QStringLiteral("Нэгжээ сонгоно уу"),
                                            .searchable = searchable, .handler = handler, .preselected = preselected,
                                            .onSave = [this](const CheckSelectionOption& o) { saved.append(o); },
                                            .options = options});
        route = ui.dialogs.showCustomDialogBox(picker, QString(), {.handler = handler});
        DialogWindow::settle(route);
        DialogWindow::drain();
        return picker;
    }
    // Looks the button up by object name on each call instead of caching it. The result is null
    // when there is no such button or when it is not a QirDynamicButton, so the first test asserts
    // it before use.
    QirDynamicButton* saveButton() const
    {
        return qobject_cast<QirDynamicButton*>(DialogWindow::find<QPushButton>(route, QStringLiteral("dialogAction_1")));
    }
    // Reads the rows that exist now, in their order. On a long list that is fewer than the options
    // that match, because rows are built while scrolling.
    QStringList shownLabels() const
    {
        QStringList labels;
        for (QWidget* row : picker->rows())
            labels << labelText(row, QStringLiteral("checkSelectionLabel"));
        return labels;
    }
    // Replaces the text the way a user would: select the old text, delete it, type the new one.
    // The field is therefore empty for a moment on each call, and an empty argument simply clears
    // it.
    void search(const QString& text)
    {
        QLineEdit* edit = picker->searchField()->lineEdit();
        edit->setFocus();
        edit->selectAll();
        press(edit, Qt::Key_Backspace);
        typeText(edit, text);
        DialogWindow::drain();
    }

    KitWindow ui;
    std::shared_ptr<DialogHandler> handler;
    // Both raw pointers are null until open() sets them. Saving closes the dialog, so after a tap
    // on Save the tests look at the saved list and the open dialogs and leave these two alone.
    DefaultCheckSelection* picker = nullptr;
    DialogRoute* route = nullptr;
    // Collects what onSave reports, in order, so a test can tell a single save from a repeated
    // one.
    QList<CheckSelectionOption> saved;
};

} // namespace

TEST_F(PickerTest, SaveIsDisabledUntilAChoiceAndChoosingClearsTheOthers)
{
    const QList<CheckSelectionOption> options = {option("1", "Ширхэг"), option("2", "Килограмм", "кг"), option("3", "Литр")};
    open(options);
    EXPECT_EQ(picker->titleLabel()->text(), QStringLiteral("Нэгж сонгох"));
    EXPECT_EQ(picker->titleLabel()->objectName(), QStringLiteral("dialog_title_text_initial_sequence"));
    EXPECT_EQ(picker->subtitleLabel()->objectName(), QStringLiteral("dialog_subtitle_text_initial_sequence"));
    EXPECT_EQ(shownLabels(), (QStringList{"Ширхэг", "Килограмм", "Литр"}));
    EXPECT_EQ(labelText(picker->rows()[1], QStringLiteral("checkSelectionExtra")), QStringLiteral("кг"));
    ASSERT_NE(saveButton(), nullptr);
    EXPECT_EQ(saveButton()->text(), QStringLiteral("Хадгалах"));
    EXPECT_FALSE(saveButton()->acceptsTap()) << "nothing chosen";

    tap(picker->rows()[0]);
    DialogWindow::drain();
    EXPECT_TRUE(saveButton()->acceptsTap());
    EXPECT_TRUE(options[0]->selected);
    // Taps the box inside the row instead of the row itself; both must lead to the same choice.
    tap(picker->rows()[1]->findChild<DefaultCheckBox*>());
    DialogWindow::drain();
    EXPECT_FALSE(options[0]->selected) << "choosing one clears the others";
    EXPECT_TRUE(options[1]->selected);
    EXPECT_EQ(picker->chosen(), options[1]);
    tap(picker->rows()[1]);
    DialogWindow::drain();
    EXPECT_EQ(picker->chosen(), nullptr);
    EXPECT_FALSE(saveButton()->acceptsTap()) << "tapping it again takes the choice back";

    // Makes the last choice from the keyboard, with the focus on the row. The choice was empty
    // just before, so Space alone has to enable Save again.
    picker->rows()[2]->setFocus();
    press(picker->rows()[2], Qt::Key_Space);
    DialogWindow::drain();
    ASSERT_TRUE(saveButton()->acceptsTap());
    saveScreenshot(ui.window, QStringLiteral("check_selection_dialog"));
    tap(saveButton());
    DialogWindow::drain();
    // Choosing does not save by itself: the choice changed four times above, yet one option is
    // reported, the one chosen when Save was tapped.
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0]->key, QStringLiteral("3"));
    EXPECT_TRUE(ui.dialogs.openDialogs().isEmpty()) << "save closes the dialog";
}

TEST_F(PickerTest, SearchLooksIntoTheHiddenTextAndClearingRestoresThePreselection)
{
    // The last argument is the hidden text. The letters "ab" occur in no label and no first extra
    // text, so finding "AB-0042" with them proves both that hidden text is searched and that case
    // is ignored.
    const QList<CheckSelectionOption> options = {option("a", "Бат", "99112233", "AB-0042"), option("b", "Дорж", nullptr, "xy"),
                                                 option("c", "Сараа")};
    // The preselection is a separate object with the key and label of options[2]. It must be
    // matched by content, as comparing pointers would find nothing.
    open(options, option("c", "Сараа"));
    EXPECT_TRUE(options[2]->selected);
    EXPECT_TRUE(saveButton()->acceptsTap()) << "a preselected option counts as chosen";
    search(QStringLiteral("ab"));
    EXPECT_EQ(picker->searchField()->text(), QStringLiteral("ab"));
    EXPECT_EQ(shownLabels(), QStringList{QStringLiteral("Бат")});
    EXPECT_EQ(picker->chosen(), options[2]) << "a filter leaves the choice";
    search(QStringLiteral("9911"));
    EXPECT_EQ(shownLabels(), QStringList{QStringLiteral("Бат")}) << "the shown extra text is searched";
    // Upper-case Cyrillic against the label "Дорж": ignoring case must work beyond Latin letters.
    search(QStringLiteral("ДОР"));
    EXPECT_EQ(shownLabels(), QStringList{QStringLiteral("Дорж")});
    // Rows follow the filter, so index 0 is now "Дорж", which is options[1].
    tap(picker->rows()[0]);
    DialogWindow::drain();
    EXPECT_EQ(picker->chosen(), options[1]);
    // Clearing the search does more than bring the rows back: it drops the choice of "Дорж" just
    // made and returns to the preselected "Сараа".
    search(QString());
    EXPECT_EQ(shownLabels(), (QStringList{"Бат", "Дорж", "Сараа"}));
    EXPECT_EQ(picker->chosen(), options[2]) << "the preselected option is chosen again";
}

TEST_F(PickerTest, ALongListBuildsItsRowsAsItScrollsAndSearchesTheOptionsNotYetBuilt)
{
    QList<CheckSelectionOption> options;
    // Index and number differ by one: options[289] has key "290" and label "Бараа 290". Labels are
    // padded to three digits, so 1 gives "Бараа 001", while keys and hidden codes are not.
    for (int i = 1; i <= 300; ++i)
        options.append(std::make_shared<DefaultCheckSelectionOption>(
            DefaultCheckSelectionOption{.key = QString::number(i), .label = QStringLiteral("Бараа %1").arg(i, 3, 10, QLatin1Char('0')),
                                        .secondExtraText = QStringLiteral("код-%1").arg(i)}));
    // The preselected option lies far down the list, so its row does not exist yet when the choice
    // and the Save button are checked.
    open(options, options[289]);
    const qsizetype built = picker->rows().size();
    EXPECT_EQ(picker->visibleOptions().size(), 300);
    ASSERT_GT(built, 0);
    EXPECT_LT(built, 300) << "only the rows in view and a little more";
    EXPECT_EQ(picker->chosen(), options[289]) << "a preselected option counts as chosen before its row is built";
    EXPECT_TRUE(saveButton()->acceptsTap());

    // Up and Down go on past the rows built first (rows built later come after the dialog's
    // actions in the window's focus order).
    picker->rows()[0]->setFocus();
    // The focus is read again before each press because it moves. From row 0, as many presses as
    // there were rows lead to the index just past them: with 20 rows built, 20 presses end at
    // index 20, labelled "Бараа 021". That row has to be built while the loop runs.
    for (qsizetype i = 1; i <= built; ++i)
        press(picker->window()->focusWidget(), Qt::Key_Down);
    DialogWindow::drain();
    ASSERT_GT(picker->rows().size(), built) << "the focus neared the end of the rows built";
    EXPECT_EQ(picker->window()->focusWidget(), picker->rows()[built]);
    EXPECT_EQ(labelText(picker->rows()[built], QStringLiteral("checkSelectionLabel")), QStringLiteral("Бараа %1").arg(built + 1, 3, 10, QLatin1Char('0')));

    // The upper-case query matches the hidden code of one option, number 277 at index 276. No
    // label contains it, so the search has to go over the options and not over the rows.
    search(QStringLiteral("КОД-277"));
    EXPECT_EQ(shownLabels(), QStringList{QStringLiteral("Бараа 277")}) << "the hidden text of an option not yet built";
    tap(picker->rows()[0]);
    DialogWindow::drain();
    EXPECT_EQ(picker->chosen(), options[276]);
    search(QString());
    EXPECT_EQ(picker->chosen(), options[289]);

    // Reaching the end adds rows, which in turn moves the end, so one jump is not enough. The
    // limit of 50 turns makes a list that stops growing fail at the assertion below instead of
    // looping forever.
    QScrollBar* bar = picker->findChild<QScrollArea*>(QStringLiteral("checkSelectionList"))->verticalScrollBar();
    for (int turn = 0; turn < 50 && picker->rows().size() < 300; ++turn) {
        bar->setValue(bar->maximum());
        DialogWindow::drain();
    }
    ASSERT_EQ(picker->rows().size(), 300) << "scrolling to the end builds every row";
    // The last rows built may have raised the maximum again, so scroll once more to bring the
    // final row into view before it is tapped.
    bar->setValue(bar->maximum());
    DialogWindow::drain();
    EXPECT_EQ(labelText(picker->rows().last(), QStringLiteral("checkSelectionLabel")), QStringLiteral("Бараа 300"));
    // The value is optional; a mixed mark counts as not checked here.
    EXPECT_TRUE(picker->rows()[289]->findChild<DefaultCheckBox*>()->value().value_or(false)) << "a row built late shows its mark";
    saveScreenshot(ui.window, QStringLiteral("check_selection_long_list_end"));
    tap(picker->rows()[299]);
    DialogWindow::drain();
    EXPECT_FALSE(options[289]->selected) << "choosing one clears the others";
    tap(saveButton());
    DialogWindow::drain();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0]->key, QStringLiteral("300"));
}

// The expected numbers agree with taking 150 off the total for true and 110 for false, raising the
// result to 120, then capping it at the total. So 432 gives 282 or 322, 200 gives 50 and is raised
// to 120, and 100 stays 100 because the cap wins over the minimum.
TEST(PickerHeight, TheListKeepsBetween120AndTheTotal)
{
    EXPECT_DOUBLE_EQ(DefaultCheckSelection::listHeight(432, true), 282);
    EXPECT_DOUBLE_EQ(DefaultCheckSelection::listHeight(432, false), 322);
    EXPECT_DOUBLE_EQ(DefaultCheckSelection::listHeight(200, true), 120);
    EXPECT_DOUBLE_EQ(DefaultCheckSelection::listHeight(100, false), 100);
}

TEST(RadioSelection, ShowsAtMostFifteenAndPicksAtOnce)
{
    KitWindow ui;
    // Fifteen is the limit itself, with the preselected option still shown. With sixteen the
    // preselected one has no row, and the choice must survive that.
    for (int count : {15, 16}) {
        SCOPED_TRACE(count);
        QList<DefaultRadioSelectionOption> options;
        for (int i = 1; i <= count; ++i)
            options.append({QString::number(i), QStringLiteral("Сонголт %1").arg(i), std::nullopt});
        QList<QString> picked;
        auto* list = ui.place(new DefaultRadioSelection({.preselected = options.last(),
                                                         .onSelect = [&](const DefaultRadioSelectionOption& o) { picked << o.key; },
                                                         .options = options}),
                              QSize(400, 300));
        EXPECT_EQ(list->visibleOptions().size(), 15);
        EXPECT_EQ(list->rows().size(), 15);
        ASSERT_TRUE(list->chosen().has_value());
        EXPECT_EQ(list->chosen()->key, QString::number(count)) << "a preselection beyond the fifteenth stays";
        tap(list->rows()[2]);
        EXPECT_EQ(picked, QStringList{QStringLiteral("3")});
        EXPECT_TRUE(list->radios()[2]->isSelected());
        // The radio inside a row and the Return key on a focused row report a pick just as a tap
        // on the row does, each at once and without a save step.
        tap(list->radios()[4]);
        list->rows()[0]->setFocus();
        press(list->rows()[0], Qt::Key_Return);
        EXPECT_EQ(picked, (QStringList{"3", "5", "1"}));
        // 720 / 2.5 is 288 pixels.
        EXPECT_LE(list->findChild<QScrollArea*>()->height(), int(720 / 2.5)) << "at most 40 % of the window high";
        if (count == 16) {
            saveScreenshot(*list, QStringLiteral("radio_selection"));
        }
        // The callback refers to the picked list of this turn, so the control has to go before
        // that list does.
        delete list;
    }
}

TEST(CheckButton, ReportsTheOtherValueAndIgnoresInputWhileDisabled)
{
    KitWindow ui;
    QList<bool> changes;
    auto* row = ui.place(new DefaultCheckButton(QStringLiteral("Хэвлэх"), true, [&](bool v) { changes << v; }),
                         QSize(360, 48));
    EXPECT_EQ(row->label()->text(), QStringLiteral("Хэвлэх"));
    EXPECT_EQ(row->switchControl()->thumbColour().rgba(), QirSwitch::kActiveThumb);
    EXPECT_EQ(row->switchControl()->trackOutlineColour().rgba(), currentTheme().colorScheme.primary);
    // Each tap reports the opposite of the current value and leaves the value alone. Two taps on a
    // true row thus give false twice, not false and then true.
    tap(row);
    tap(row->switchControl());
    EXPECT_EQ(changes, (QList<bool>{false, false})) << "the caller decides: the value stays true until rebuilt";
    row->setValue(false);
    EXPECT_EQ(row->switchControl()->thumbColour().rgba(), MaterialColors::grey);
    EXPECT_EQ(row->switchControl()->trackOutlineColour().rgba(), withOpacity(MaterialColors::grey, 0.5));
    row->switchControl()->setFocus();
    press(row->switchControl(), Qt::Key_Space);
    EXPECT_EQ(changes.last(), true);
    saveScreenshot(*row, QStringLiteral("check_button"));

    changes.clear();
    // Disabling has to reach the switch inside the row too, so both are tapped.
    row->setRowEnabled(false);
    tap(row);
    tap(row->switchControl());
    EXPECT_TRUE(changes.isEmpty());
}

TEST(CheckBoxes, TheTileCyclesThroughTheThreeValuesAndTheBoxShowsItsBorder)
{
    KitWindow ui;
    QList<std::optional<bool>> changes;
    // No subtitle is given, which must leave an empty label and not a missing one. The tile starts
    // at false.
    auto* tile = ui.place(new DefaultCheckBoxTile(QStringLiteral("Үнэ"), std::nullopt, false,
                                                  [&](std::optional<bool> v) { changes << v; }),
                          QSize(360, 50));
    EXPECT_EQ(tile->titleLabel()->text(), QStringLiteral("Үнэ"));
    EXPECT_EQ(tile->subtitleLabel()->text(), QString());
    tap(tile);
    // The test sets each reported value before the next tap, as a caller would. The cycle is false
    // to true, true to mixed (nullopt), and mixed back to false; the middle step taps the box to
    // show that it follows the same order as the tile.
    tile->setValue(true);
    tap(tile->checkBox());
    tile->setValue(std::nullopt);
    tap(tile);
    EXPECT_EQ(changes, (QList<std::optional<bool>>{true, std::nullopt, false}));
    EXPECT_EQ(tile->checkBox()->fillColour().rgba(), currentTheme().colorScheme.primary) << "the mixed mark is filled";
    saveScreenshot(*tile, QStringLiteral("check_box_tile_mixed"));

    QList<std::optional<bool>> boxChanges;
    auto* box = ui.place(new DefaultCheckBox(true, [&](std::optional<bool> v) { boxChanges << v; }));
    EXPECT_EQ(box->borderColour().rgba(), currentTheme().colorScheme.primary);
    box->setValue(false);
    EXPECT_EQ(box->borderColour().rgba(), withOpacity(MaterialColors::grey, 0.5));
    EXPECT_EQ(box->fillColour().alpha(), 0);
    tap(box);
    EXPECT_EQ(boxChanges, (QList<std::optional<bool>>{true}));
    // An empty callback is what disables this box. Its fill is grey, where the enabled unchecked
    // box above has a fully transparent one.
    auto* off = ui.place(new DefaultCheckBox(false, {}));
    EXPECT_FALSE(off->isEnabled()) << "no callback disables the box";
    EXPECT_EQ(off->fillColour().rgba(), withOpacity(MaterialColors::grey, 0.5));
}

TEST(CheckBoxes, TheTileTextsLookAsTheKitTextLookWithoutAStyleSheetOfTheirOwn)
{
    // A list makes its tiles by the page: a sheet of each label's own is parsed and polished
    // for each one, and again each time the list moves to a new parent.
    KitWindow ui;
    auto* tile = ui.place(new DefaultCheckBoxTile(QStringLiteral("Үнэ"), QStringLiteral("1,500.00₮"), false,
                                                  [](std::optional<bool>) {}),
                          QSize(360, 60));
    struct Case {
        QLabel* label;
        int pixelSize;
        QRgb colour;
    };
    // The expected size and colour of each label are listed here and applied to the reference
    // below, so a change to either look in the tile shows up as a pixel difference.
    for (const Case& c : {Case{tile->titleLabel(), 16, MaterialColors::black87},
                          Case{tile->subtitleLabel(), 14, MaterialColors::greyShade600}}) {
        SCOPED_TRACE(c.label->objectName().toStdString());
        EXPECT_EQ(c.label->styleSheet().toStdString(), "");
        // The same text on the same window through the kit's text look draws the same pixels.
        auto* reference = ui.place(new QLabel(c.label->text()), c.label->size());
        setTextLook(reference, c.pixelSize, FontWeight::w400, c.colour);
        // Pending events are handled before the grab, so both labels are compared in their final
        // state. The reference was given the label's size, as images of different sizes would
        // never be equal.
        KitWindow::settleEvents();
        EXPECT_EQ(c.label->grab().toImage(), reference->grab().toImage());
        delete reference;
    }
    EXPECT_EQ(tile->styleSheet().toStdString(), "");
}

TEST(SelectOptionTile, BackgroundHeightAndTrailingView)
{
    KitWindow ui;
    int taps = 0;
    // Without onTap the tile is greyed, and without a value it stays at the minimum height.
    auto* plain = ui.place(new DefaultSelectOptionTile({.label = QStringLiteral("Банк")}), QSize(400, 60));
    EXPECT_EQ(plain->backgroundColour().rgba(), withOpacity(MaterialColors::grey, 0.25)) << "no tap: greyed";
    EXPECT_EQ(plain->height(), 60) << "an empty value: the minimum height";
    auto* active = ui.place(new DefaultSelectOptionTile({.label = QStringLiteral("Банк"), .value = QStringLiteral("Хаан банк"),
                                                         .chevron = true, .onTap = [&] { ++taps; }}),
                            QSize(400, 60));
    EXPECT_EQ(active->backgroundColour().rgba(), MaterialColors::white);
    EXPECT_EQ(active->valueView()->text(), QStringLiteral("Хаан банк"));
    ASSERT_NE(active->chevronView(), nullptr);
    tap(active);
    // Return on the focused tile must count like a tap, which makes two together with the one
    // above.
    active->setFocus();
    press(active, Qt::Key_Return);
    EXPECT_EQ(taps, 2);

    // Long enough to need more height than the minimum at a width of 400, yet short enough to stay
    // under the 200 limit.
    const QString longText = QStringLiteral("Улаанбаатар хот, Сүхбаатар дүүрэг, 1-р хороо, Энхтайваны өргөн чөлөө 15, "
                                            "Их Монгол барилга, 3 давхар, 301 тоот, орцны код 4455");
    auto* tall = ui.place(new DefaultSelectOptionTile({.label = QStringLiteral("Хаяг"), .value = longText}), QSize(400, 60));
    KitWindow::settleEvents();
    EXPECT_GT(tall->height(), 60);
    EXPECT_LE(tall->height(), 200);
    // Eight copies push the text past the limit, so the exact height of 200 below comes from the
    // cap and not from the text.
    const QString veryLong = longText.repeated(8);
    // The height computed for a width must equal the one the placed tile really has.
    EXPECT_EQ(tall->heightForTileWidth(400), tall->height());
    auto* capped = ui.place(new DefaultSelectOptionTile({.label = QStringLiteral("Хаяг"), .value = veryLong}), QSize(400, 60));
    KitWindow::settleEvents();
    EXPECT_EQ(capped->height(), 200);

    // A trailing view takes the place of both the value text and the chevron, even though both are
    // asked for here.
    auto* trailing = ui.place(new DefaultSelectOptionTile({.label = QStringLiteral("Төлөв"), .value = QStringLiteral("хэрэглэхгүй"),
                                                           .trailing = iconView(KitIcon::check, MaterialColors::green),
                                                           .chevron = true}),
                              QSize(400, 60));
    EXPECT_EQ(trailing->valueView(), nullptr);
    EXPECT_EQ(trailing->chevronView(), nullptr);
    // The zero size hint matters as well as the visibility: the hidden tile asks for no space.
    auto* hidden = ui.place(new DefaultSelectOptionTile({.label = QStringLiteral("Нуугдсан"), .visible = false}));
    EXPECT_FALSE(hidden->isVisible());
    EXPECT_EQ(hidden->sizeHint(), QSize(0, 0));

    // Nothing is asserted on this panel; it puts a highlighted tile and a tile with a full,
    // rounded border into one picture. The panel is the parent of both tiles and deletes them with
    // itself.
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->addWidget(new DefaultSelectOptionTile({.label = QStringLiteral("Банк"), .value = QStringLiteral("Хаан банк"),
                                                   .chevron = true, .highlight = true, .onTap = [] {}}, panel));
    column->addWidget(new DefaultSelectOptionTile({.label = QStringLiteral("Хаяг"), .value = longText,
                                                   .borderType = SelectionOptionBorderType::full, .radius = 8}, panel));
    ui.place(panel, QSize(420, 240));
    saveScreenshot(*panel, QStringLiteral("select_option_tiles"));
}
