// The partner dialog: the register-number rules and input, the reading of the registry and
// upsert answers, and the dialog driven against the fake back-office (validation, the
// citizen lookup with its one-time code, the save and its errors, the close guard).
#include "customers_fixture.h"

#include "features/customers/domain/citizen_lookup.h"
#include "features/customers/presentation/register_no_input_field.h"
#include "features/customers/presentation/xyp_otp_dialog.h"
#include "kit/basics/kit_icons.h"
#include "kit/controls/text_controller.h"
#include "kit/dialogs/dialog_frames.h"
#include "kit/dialogs/dialog_handler.h"
#include "backend/network/backoffice_writes.h"
#include "support/lost_reply_arrange.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>

using namespace zarv;
using namespace zarv::test;
using namespace zarv::CustomerForm;
using Json = nlohmann::ordered_json;
using Text = CustomerInsertDialog::Text;
namespace seed = zarv::fake::seed;

namespace {

// Opens the dialog the way the tab does and keeps two results: the route that owns it and the
// customer its callback delivered. Tests drive the dialog's own methods, or tap its widgets, and
// read the outcome from here, from the toasts and from the requests the fake back-office recorded.
class CustomerDialogTest : public CustomersFixture {
protected:
    explicit CustomerDialogTest(bool connectToOdoo = false) : CustomersFixture(connectToOdoo) {}

    /// Opens the dialog as the customer tab does; `saved` receives what its callback got.
    CustomerInsertDialog* open(std::optional<Customer> initial = std::nullopt, CustomerInsertDialog::BirthDatePicker picker = {})
    {
        route = CustomerInsertDialog::open(initial ? QStringLiteral("Харилцагч засах") : QStringLiteral("Харилцагч бүртгэх"),
                                           [this](Customer customer) -> QCoro::Task<> {
                                               // Runs only when the dialog hands a partner back, so
                                               // an empty `saved` after a save attempt means the
                                               // caller was told nothing.
                                               saved = customer;
                                               co_return;
                                           },
                                           std::move(initial), std::move(picker));
        // EXPECT, not ASSERT: GoogleTest's fatal assertions need a function returning void.
        // Callers therefore repeat the null check with ASSERT_NE before they use the dialog.
        EXPECT_NE(route, nullptr);
        DialogWindow::settle(route);
        auto* dialog = route ? route->findChild<CustomerInsertDialog*>() : nullptr;
        EXPECT_NE(dialog, nullptr);
        // Countries and states load asynchronously after opening. Reading a country label or the
        // state rows before both loads end would depend on timing, so every test gets the dialog
        // only after this wait. The wait's own result is dropped; a load that never ends shows up
        // in later assertions.
        waitFor([&] { return dialog && !dialog->countriesLoading() && !dialog->statesLoading(); });
        return dialog;
    }
    /// The register-number field's shown error, whichever input the mode uses.
    static QString registerError(CustomerInsertDialog* dialog)
    {
        // The letter-and-digit input exists only in the citizen mode; companies and foreigners use
        // the plain field below. An input without an error yields an empty string.
        if (dialog->registerNoInput())
            return dialog->registerNoInput()->error().value_or(QString());
        QirInputField* field = dialog->field(Text::registerNo);
        // A missing field gives a marker text instead of an empty string, so it cannot pass for a
        // field without an error.
        return field ? field->error().value_or(QString()) : QStringLiteral("<no field>");
    }
    XypOtpDialogFrame* otpFrame() const
    {
        // Null means that the topmost dialog is not the code dialog, or that none is open. A code
        // dialog lying under another one is not found.
        DialogRoute* top = kit.dialogs.topDialog();
        return top ? qobject_cast<XypOtpDialogFrame*>(top->frame()) : nullptr;
    }

    // Tests that open several dialogs in turn delete the route themselves, then drain, before the
    // next open() overwrites this pointer.
    DialogRoute* route = nullptr;
    // Stays set once filled, so tests that loop over several saves reset it at the start of each
    // round.
    std::optional<Customer> saved;
};

// The same fixture with the Odoo connection switched on, for the tests that need the citizen
// lookup, or country and state rows from the back-office.
class CustomerDialogErpTest : public CustomerDialogTest {
protected:
    CustomerDialogErpTest() : CustomerDialogTest(true) {}
};

} // namespace

TEST(RegisterNumberRules, PatternsAcceptCyrillicLettersAndAsciiDigitsOnly)
{
    struct Case {
        QString text;
        bool person;
        bool company;
    };
    // Each row is tried against both patterns, so it also shows that a number never counts as both
    // kinds. The rows cover lower case, Latin look-alikes, one digit too few or too many, and
    // Arabic-Indic digits, which Unicode classes as digits but the rules refuse. Ө and Ү lie
    // outside the А–Я code range, as Ё does, yet they are accepted and Ё is not.
    const Case cases[] = {
        {"УБ99112233", true, false}, {"уб99112233", true, false},  {"ӨҮ12345678", true, false},
        {"ЁБ99112233", false, false}, {"UB99112233", false, false}, {"УБ9911223", false, false},
        {"УБ991122334", false, false}, {"УБ٩٩١١٢٢٣٣", false, false}, {"1234567", false, true},
        {"123456", false, false},      {"12345678", false, false},   {"١٢٣٤٥٦٧", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(personRegisterRegex().match(c.text).hasMatch(), c.person);
        EXPECT_EQ(companyRegisterRegex().match(c.text).hasMatch(), c.company);
    }
    // The grid offers the whole Mongolian Cyrillic alphabet: the 33 letters shared with Russian
    // plus Ө and Ү.
    EXPECT_EQ(registerLetters().size(), 35);
    EXPECT_TRUE(registerLetters().contains("Ё")) << "offered by the grid, refused by the pattern";
}

TEST(CitizenLookupReading, TheIdCardIsFoundWhereverTheRegistryPutsIt)
{
    const Json card{{"firstname", "Тэмүүжин"}};
    struct Case {
        const char* name;
        Json root;
        bool found;
    };
    // The same card is wrapped in ever deeper or differently named envelopes. The search has to
    // cope with the case of the prefix, with a wrapping `response`, with one more map inside that,
    // and with a key that merely contains the card's name. A `response` holding a string is not a
    // card and counts as not found.
    const Case cases[] = {
        {"at the top", Json{{"WS100101_getCitizenIDCardInfo", {{"response", card}}}}, true},
        {"lower-case ws", Json{{"ws100101_getCitizenIDCardInfo", {{"response", card}}}}, true},
        {"under response", Json{{"response", {{"WS100101_getCitizenIDCardInfo", {{"response", card}}}}}}, true},
        {"under a map inside response", Json{{"response", {{"batch", {{"WS100101_getCitizenIDCardInfo", {{"response", card}}}}}}}}, true},
        {"a key naming the card", Json{{"getCitizenIDCardInfoV2", {{"response", card}}}}, true},
        {"a response that is not a map", Json{{"WS100101_getCitizenIDCardInfo", {{"response", "x"}}}}, false},
        {"nothing", Json{{"other", 1}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The root goes in by pointer so that a missing answer can be passed as null, which reads
        // as not found. What comes back is the inner `response` map alone, without the operation
        // key around it.
        const std::optional<Json> got = extractCitizenIdCardResponse(&c.root);
        EXPECT_EQ(got.has_value(), c.found);
        if (got) {
            EXPECT_EQ(*got, card);
        }
    }
    EXPECT_FALSE(extractCitizenIdCardResponse(nullptr));

    // Wraps one value as the `image` entry. A data URL is cut after its comma, blanks around the
    // rest are trimmed, and both an empty rest and the "[omitted]" marker mean no picture. A text
    // starting with "data:" but lacking a comma is passed through unchanged.
    const auto image = [](const char* value) {
        const Json j{{"image", value}};
        return extractCitizenImageBase64(&j);
    };
    EXPECT_EQ(image("data:image/png;base64,XYZ"), "XYZ");
    EXPECT_EQ(image("[omitted]"), std::nullopt);
    EXPECT_EQ(image("data:image/png;base64,  "), std::nullopt);
    EXPECT_EQ(image("data:nocomma"), "data:nocomma");
    EXPECT_EQ(image(" iVBOR "), "iVBOR");
}

TEST(CitizenLookupReading, ErrorTextsGendersDatesIdsAndAddresses)
{
    // These four calls fix the order of preference: first the message of an operation named in
    // `operations`, trimmed; then `error_message_mn`; then the caller's fallback; last a built-in
    // text about a wrong code. The first call carries three candidates at once and must pick the
    // operation's.
    const Json upstream{{"error", "xyp_upstream_error"}, {"error_message_mn", "Монгол текст"},
                        {"message", {{"operations", {"WS1"}}, {"WS1", {{"errorMessage", " Бүртгэлийн алдаа "}}}}}};
    EXPECT_EQ(resolveXypErrorText(upstream, QStringLiteral("fallback")), "Бүртгэлийн алдаа");
    EXPECT_EQ(resolveXypErrorText(Json{{"error", "xyp_upstream_error"}, {"error_message_mn", "Монгол текст"}}, std::nullopt), "Монгол текст");
    EXPECT_EQ(resolveXypErrorText(Json::object(), QStringLiteral("invalid_otp")), "invalid_otp");
    EXPECT_EQ(resolveXypErrorText(Json::object(), std::nullopt), "OTP буруу байна. Дахин оролдоно уу");

    EXPECT_EQ(mapCitizenGenderToSelection("M"), "male");
    EXPECT_EQ(mapCitizenGenderToSelection("Эмэгтэй"), "female");
    // An empty gender on the card becomes "other", while the partner's normalizer below turns a
    // blank into no value at all. The two are not interchangeable.
    EXPECT_EQ(mapCitizenGenderToSelection(""), "other");
    EXPECT_EQ(normalizePartnerGender(QStringLiteral("Female")), "female");
    EXPECT_EQ(normalizePartnerGender(QStringLiteral("F")), "female");
    EXPECT_EQ(normalizePartnerGender(QStringLiteral("  ")), std::nullopt);

    // With the year last, the day comes first: 05/03/1990 is 5 March, not 3 May. With the year
    // first, the separator may be a dash or a slash, and a time after the date is ignored.
    // 31/02/1990 is refused instead of rolling over into March.
    EXPECT_EQ(parseFlexibleDate(QStringLiteral("05/03/1990")), QDate(1990, 3, 5));
    EXPECT_EQ(parseFlexibleDate(QStringLiteral("1990-03-05 10:20:30")), QDate(1990, 3, 5));
    EXPECT_EQ(parseFlexibleDate(QStringLiteral("1990/03/05")), QDate(1990, 3, 5));
    EXPECT_EQ(parseFlexibleDate(QStringLiteral("31/02/1990")), std::nullopt);
    EXPECT_EQ(parseFlexibleDate(std::nullopt), std::nullopt);

    // A relation can arrive as an [id, name] pair, a map with `id`, a numeric string or a plain
    // number, and all four give 146. A bare name carries no id and yields nothing.
    for (const Json& id : {Json::array({146, "Монгол"}), Json{{"id", 146}}, Json("146"), Json(146)})
        EXPECT_EQ(coerceOdooRelationId(&id), 146) << id.dump();
    const Json unreadable("Монгол");
    EXPECT_EQ(coerceOdooRelationId(&unreadable), std::nullopt);

    // Parts are trimmed and empty ones skipped, so the line gets no double or trailing spaces.
    const Json parsed{{"aimagCityName", "Улаанбаатар"}, {"soumDistrictName", " Баянзүрх "}, {"addressDoor", ""}};
    EXPECT_EQ(formatStructuredAddressLine(&parsed), "Улаанбаатар Баянзүрх");
    // The layer's values sit under `resolved`. Its blank street and null state_id must not
    // displace the suggestion's values; only the city is added. The comparison also covers key
    // order, since an ordered_json object is stored as a sequence: the suggestion's keys come
    // first, then the city.
    const Json layer{{"resolved", {{"street", " "}, {"city", "Дархан"}, {"state_id", nullptr}}}};
    const Json suggestion{{"street", "Гудамж 1"}, {"state_id", 11}};
    EXPECT_EQ(mergeAddressLayer(&layer, &suggestion), (Json{{"street", "Гудамж 1"}, {"state_id", 11}, {"city", "Дархан"}}));

    // A bare number left after unwrapping `result` and `ret` is taken as the partner's id and put
    // into a map, so callers can treat every answer alike. A map is returned as it came, its id
    // still a string.
    EXPECT_EQ(deepExtractPartnerData(Json{{"jsonrpc", "2.0"}, {"result", {{"ret", 8810}}}}), (Json{{"id", 8810}}));
    EXPECT_EQ(deepExtractPartnerData(Json{{"result", {{"partner_id", "77"}}}}), (Json{{"partner_id", "77"}}));
    // A null `id` does not end the search: `partner_id` is tried next and its text "12" read as a
    // number.
    EXPECT_EQ(extractPartnerId(Json{{"id", nullptr}, {"partner_id", "12"}}), 12);
    EXPECT_EQ(extractPartnerId(Json{{"value", "x"}}), std::nullopt);
}

TEST_F(CustomerDialogTest, TheRegisterNumberInputKeepsOneValueAndPlacesItsGrid)
{
    // The controller holds the single value; the two letter boxes and the digit box are views of
    // it. "УБ12" splits into У, Б and 12, and the counter counts digits only, hence 2/8.
    TextController controller(QStringLiteral("УБ12"));
    auto* field = kit.place(new RegisterNoInputField(&controller, false, true, [](const QString& v) -> std::optional<QString> {
        return personRegisterRegex().match(v).hasMatch() ? std::nullopt : std::optional<QString>(QStringLiteral("Регистрийн дугаар зөв оруулна уу"));
    }), QSize(400, 80));
    EXPECT_EQ(field->letterBox(1)->text(), "У");
    EXPECT_EQ(field->letterBox(2)->text(), "Б");
    EXPECT_EQ(field->digitBox()->text(), "12");
    EXPECT_EQ(field->counter()->text(), "2/8");

    controller.setText(QString());
    EXPECT_EQ(field->letterBox(1)->text(), "–");
    // An empty number walks the person through it: the first letter's choice opens the second
    // grid, the second letter's choice moves the caret to the digits. Both moves happen after the
    // choice returns, so the test waits for them.
    tap(field->letterBox(1));
    ASSERT_NE(field->openGrid(), nullptr);
    field->chooseFromGrid("Ө");
    ASSERT_TRUE(waitFor([&] { return field->openGrid() != nullptr; })) << "the second grid opens by itself";
    field->dismissGrid();
    EXPECT_EQ(controller.text(), "Ө");
    EXPECT_EQ(field->letterBox(2)->text(), "–") << "a tap outside leaves the letter as it was";
    field->openDropdown(2);
    field->chooseFromGrid("Ү");
    ASSERT_TRUE(waitFor([&] { return field->digitBox()->hasFocus(); })) << "both letters set: the caret goes to the digits";
    // Ten keys are typed, but the box keeps only the first eight digits; neither the x nor the 9
    // reaches the controller.
    typeText(field->digitBox(), "12345678x9");
    EXPECT_EQ(controller.text(), "ӨҮ12345678");
    EXPECT_EQ(field->counter()->text(), "8/8");
    EXPECT_TRUE(field->validate());

    // The value can be set from code without being filtered, so Ё gets into the field here and
    // only validate() refuses it.
    controller.setText(QStringLiteral("ЁБ99112233"));
    EXPECT_FALSE(field->validate());
    EXPECT_EQ(field->errorLabel()->text(), "Регистрийн дугаар зөв оруулна уу");

    struct Case {
        const char* name;
        QRect box;
        QSize window;
        RegisterNoInputField::GridPlacement expected;
    };
    // The expected numbers agree with a 6 px gap to the box, an 8 px margin at the window's top
    // and bottom and 16 px at its sides. Room below: 100 + 50 + 6 = 156, then 720 − 156 − 8 = 556.
    // Near the right edge: 1280 − 16 − 380 = 884. A 300 px window leaves 300 − 32 = 268. Above:
    // 500 − 6 = 494, then 494 − 8 = 486. In the last row 200 − 116 − 8 = 76 would remain below,
    // yet 120 is given, a least height.
    const Case cases[] = {
        {"room below", QRect(100, 100, 58, 50), QSize(1280, 720), {100, 380, false, 156, 556}},
        {"near the right edge", QRect(1100, 100, 58, 50), QSize(1280, 720), {884, 380, false, 156, 556}},
        {"a narrow window", QRect(4, 100, 58, 50), QSize(300, 720), {16, 268, false, 156, 556}},
        {"little room below, more above", QRect(100, 500, 58, 50), QSize(1280, 720), {100, 380, true, 494, 486}},
        {"little room both ways", QRect(100, 60, 58, 50), QSize(1280, 200), {100, 380, false, 116, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = RegisterNoInputField::gridPlacement(c.box, c.window);
        EXPECT_EQ(got.left, c.expected.left);
        EXPECT_EQ(got.width, c.expected.width);
        EXPECT_EQ(got.above, c.expected.above);
        EXPECT_EQ(got.edge, c.expected.edge);
        EXPECT_EQ(got.maxHeight, c.expected.maxHeight);
    }
}

TEST_F(CustomerDialogTest, TheLookupButtonTheBirthDateAndTheTitleAreWholeAtTheTillsWidths)
{
    // A control is whole when it lies inside its parent and its caption fits it (a push
    // button's caption inside the style's contents rectangle, its icon beside it).
    const auto whole = [](const QPushButton* button) -> ::testing::AssertionResult {
        if (!button || !button->isVisible())
            return ::testing::AssertionFailure() << "not shown";
        const QWidget* parent = button->parentWidget();
        // geometry() is in the parent's coordinates, so it is compared with the parent's rect(),
        // which starts at 0,0.
        if (!parent->rect().contains(button->geometry()))
            return ::testing::AssertionFailure() << button->text().toStdString() << " reaches out of its parent: " << button->x() << "+"
                                                 << button->width() << " in " << parent->width();
        // QPushButton's own initStyleOption() is protected, so the option is filled by hand with
        // what the style needs to work out the contents rectangle.
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        // The icon counts with 4 px of spacing beside the caption. A button without an icon needs
        // just its text.
        const int needed = button->fontMetrics().horizontalAdvance(button->text()) + (button->icon().isNull() ? 0 : button->iconSize().width() + 4);
        if (needed > contents.width())
            return ::testing::AssertionFailure() << button->text().toStdString() << " needs " << needed << " of " << contents.width();
        return ::testing::AssertionSuccess();
    };
    for (const QSize window : {QSize(1280, 800), QSize(1200, 800), QSize(1024, 768)}) {
        SCOPED_TRACE(window.width());
        // The window is resized before the dialog opens, so that the dialog is laid out for this
        // size from the start.
        kit.window.resize(window);
        CustomerInsertDialog* dialog = open();
        ASSERT_NE(dialog, nullptr);
        // Inside the card as the person sees it: the scroll view shows no sideways part.
        const QWidget* viewport = route->findChild<QScrollArea*>(QStringLiteral("dialogScroll"))->viewport();
        // QRect::right() is the last pixel inside, left + width − 1. In a viewport 500 wide a
        // control may end at 499; 500 is already cut off, hence the >=.
        const auto inCard = [viewport](const QWidget* control) -> ::testing::AssertionResult {
            const QRect shown(control->mapTo(viewport, QPoint(0, 0)), control->size());
            if (shown.left() < 0 || shown.right() >= viewport->width())
                return ::testing::AssertionFailure() << control->objectName().toStdString() << " at " << shown.left() << ".." << shown.right()
                                                     << " in a card " << viewport->width() << " wide";
            return ::testing::AssertionSuccess();
        };
        EXPECT_TRUE(inCard(dialog));
        auto* lookup = dialog->findChild<QPushButton*>(QStringLiteral("customer_insert_button_hur"));
        EXPECT_TRUE(whole(lookup));
        EXPECT_TRUE(inCard(lookup));
        // The registry's picture, scaled inside the button's border, in place of a caption.
        EXPECT_EQ(lookup->text(), QString());
        EXPECT_FALSE(lookup->icon().isNull());
        // Leaves at least 4 px on each side between the picture and the button's edge.
        EXPECT_LE(lookup->iconSize().width(), lookup->width() - 8);
        EXPECT_LE(lookup->iconSize().height(), lookup->height() - 8);
        auto* birthday = dialog->findChild<QPushButton*>(QStringLiteral("customer_insert_button_birthday"));
        EXPECT_TRUE(whole(birthday));
        EXPECT_TRUE(inCard(birthday));
        EXPECT_EQ(birthday->text(), QStringLiteral("Төрсөн огноо сонгоно уу"));
        // A calendar at each end of the tile: the button's own and one at its right edge,
        // clear of the hint.
        auto* end = birthday->findChild<QLabel*>(QStringLiteral("customer_insert_birthday_end_icon"));
        ASSERT_NE(end, nullptr);
        EXPECT_TRUE(end->isVisible());
        EXPECT_TRUE(birthday->rect().contains(end->geometry()));
        EXPECT_GE(end->x(), birthday->width() - 40);
        // The hint's end is worked out as a 12 px inset, the icon, 4 px of spacing and the text.
        // The end icon must start to the right of that sum, or it would cover the hint.
        EXPECT_GT(end->x(), 12 + birthday->iconSize().width() + 4 + birthday->fontMetrics().horizontalAdvance(birthday->text()));
        // The foreigner chip: an empty ring while off, a check in a ring once on.
        const auto chipShows = [](QToolButton* chip, KitIcon icon, QRgb colour) {
            return chip && chip->icon().pixmap(16).toImage() == kitIcon(icon, colour).pixmap(16).toImage();
        };
        EXPECT_TRUE(chipShows(dialog->foreignerChip(), KitIcon::circle, 0xFF9CA3AF));
        // Rounded: at least twice its corner radius (20) high, or the style draws it square.
        EXPECT_GE(dialog->foreignerChip()->height(), 40);
        // Checked at one width only, then switched back, so that the title check and the
        // screenshot below see the dialog in its citizen mode again.
        if (window.width() == 1024) {
            tap(dialog->foreignerChip());
            ASSERT_TRUE(waitFor([&] { return dialog->isForeigner(); }));
            EXPECT_TRUE(chipShows(dialog->foreignerChip(), KitIcon::checkCircle, 0xFF007AFF));
            dialog->toggleForeigner();
            drain();
        }
        QLabel* title = nullptr;
        for (QLabel* label : route->findChildren<QLabel*>())
            if (label->text() == QStringLiteral("Харилцагч бүртгэх"))
                title = label;
        EXPECT_TRUE(showsWhole(title, QStringLiteral("Харилцагч бүртгэх")));
        saveScreenshot(kit.window, QStringLiteral("customer_insert_%1").arg(window.width()));
        // Removes this round's dialog before the next size. Otherwise the next open() would stack
        // a second one on top; clearing the pointer keeps it from dangling until then.
        delete route;
        route = nullptr;
        drain();
    }
}

TEST_F(CustomerDialogTest, ValidationStopsTheSaveBeforeAnythingIsSent)
{
    CustomerInsertDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->countryId(), CustomerInsertDialog::kDefaultCountryId);
    EXPECT_TRUE(dialog->showHurReminder());
    EXPECT_NE(dialog->findChild<QLabel*>("customer_insert_hur_reminder"), nullptr);
    EXPECT_FALSE(dialog->field(Text::name)->lineEdit()->isEnabled()) << "a citizen's names come from the registry";
    EXPECT_FALSE(dialog->field(Text::phone1)->lineEdit()->isEnabled());
    saveScreenshot(kit.window, "customer_insert_new_citizen");

    // Both errors come from a single attempt: validation goes on past the first bad field, and a
    // required phone is reported even while its input is still disabled.
    dialog->text(Text::registerNo).setText(QStringLiteral("ЁБ99112233"));
    runTask(dialog->handleSave());
    EXPECT_TRUE(dialog->saveAttempted());
    EXPECT_EQ(registerError(dialog), "Регистрийн дугаар зөв оруулна уу");
    EXPECT_EQ(dialog->field(Text::phone1)->error(), "Утас 1 оруулна уу");

    // A citizen whose fields are filled but who was never looked up.
    dialog->text(Text::registerNo).setText(QStringLiteral("УБ99112233"));
    // Written to the text controllers directly, since a person could not type into these disabled
    // inputs. With every field valid, the missing registry check is the only thing left to stop
    // the save.
    dialog->text(Text::name).setText(QStringLiteral("Болд"));
    dialog->text(Text::lastName).setText(QStringLiteral("Сүхээ"));
    dialog->text(Text::phone1).setText(QStringLiteral("99112233"));
    runTask(dialog->handleSave());
    EXPECT_TRUE(toasts().contains("Монгол иргэний хувьд эхлээд ХУР-аар баталгаажуулна уу"));
    EXPECT_TRUE(backend.requestsTo(QString::fromLatin1(kUpsert)).isEmpty());

    // A company: the typed number goes with the switch; six digits are refused.
    dialog->selectType(false);
    drain();
    EXPECT_EQ(dialog->text(Text::registerNo).text(), "");
    EXPECT_EQ(dialog->field(Text::registerNo)->settings().maxLength, 7);
    dialog->text(Text::registerNo).setText(QStringLiteral("123456"));
    runTask(dialog->handleSave());
    EXPECT_EQ(registerError(dialog), "7 оронтой тоо оруулна уу");
    // The number is still wrong at this point, so the e-mail error shows next to it. No request
    // has gone out through all of these attempts.
    dialog->text(Text::email).setText(QStringLiteral("a@b.c"));
    runTask(dialog->handleSave());
    EXPECT_EQ(dialog->field(Text::email)->error(), "И-мэйл хаяг буруу байна");
    EXPECT_TRUE(backend.requestsTo(QString::fromLatin1(kUpsert)).isEmpty());

    // A foreigner: any passport number, the names open.
    dialog->selectType(true);
    dialog->toggleForeigner();
    drain();
    EXPECT_TRUE(dialog->field(Text::name)->lineEdit()->isEnabled());
    EXPECT_TRUE(dialog->field(Text::phone1)->lineEdit()->isEnabled());
    // A passport number has no fixed pattern; only an empty one is refused.
    EXPECT_EQ(dialog->validateOtherRegisterNo("AB12"), std::nullopt);
    EXPECT_EQ(dialog->validateOtherRegisterNo(""), "Паспортын дугаар оруулна уу");
}

TEST_F(CustomerDialogErpTest, TheCitizenLookupFillsOnlyBlanksAndTheSaveSendsTheVerifiedPartner)
{
    CustomerInsertDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->countryLabel(), "Монгол (MN)");
    EXPECT_FALSE(dialog->countryPickerEnabled()) << "a citizen picks a country only once verified";

    // Seven digits instead of eight: the lookup refuses the number by itself and asks for no code.
    dialog->text(Text::registerNo).setText(QStringLiteral("УБ9001011"));
    runTask(dialog->handleHurLookup());
    EXPECT_TRUE(toasts().contains("Регистрийн дугаар буруу байна"));
    EXPECT_TRUE(backend.requestsTo(QString::fromLatin1(kOtpRequest)).isEmpty());

    dialog->text(Text::registerNo).setText(seed::citizenRegisterNo);
    dialog->text(Text::city).setText(QStringLiteral("Дархан")); // typed before: stays
    // The task is kept instead of run to its end, because the lookup stays suspended while the
    // code dialog is open. The test has to act in that dialog before the task can finish.
    QCoro::Task<> lookup = dialog->handleHurLookup();
    ASSERT_TRUE(waitFor([&] { return otpFrame() != nullptr; }));
    ASSERT_EQ(paramsSentTo(kOtpRequest).size(), 1);
    // Comparing ordered JSON checks the keys, the values and their order. This being the only
    // request also shows that the refused number above sent none.
    EXPECT_EQ(paramsSentTo(kOtpRequest).first(), Json::parse(R"({"company_id":2,"brc":"B01","regnum":"УБ90010112"})"));
    XypOtpDialogFrame* frame = otpFrame();
    DialogWindow::settle(kit.dialogs.topDialog());
    EXPECT_EQ(labelText(frame, "xyp_otp_title"), "OTP баталгаажуулалт");
    saveScreenshot(kit.window, "customer_insert_otp");

    // An empty code is stopped in the form itself, with a toast and without a lookup request.
    tap(frame->content()->submitButton());
    EXPECT_TRUE(toasts().contains("OTP код оруулна уу"));
    EXPECT_TRUE(backend.requestsTo(QString::fromLatin1(kLookup)).isEmpty());

    typeText(frame->content()->codeField(), seed::xypUpstreamErrorOtpCode);
    tap(frame->content()->submitButton());
    ASSERT_TRUE(waitFor([&] { return toasts().contains(seed::xypUpstreamErrorMessage); }));
    EXPECT_EQ(otpFrame(), frame) << "a refused code leaves the form open";
    // The form is busy until the refused answer has been handled. The next code is entered only
    // after that, so it is not submitted into the running request.
    ASSERT_TRUE(waitFor([&] { return !frame->content()->submitting(); }));

    frame->content()->codeField()->clear();
    typeText(frame->content()->codeField(), seed::otpCode + "9");
    EXPECT_EQ(frame->content()->codeField()->text(), seed::otpCode) << "at most six digits";
    // The Return key submits just as the button does. The lookup task ends once the accepted code
    // has closed the dialog and the answer is applied.
    QTest::keyClick(frame->content()->codeField(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return lookup.isReady(); }));
    drain();
    // The last request is read because the refused code made a lookup request of its own before
    // this one.
    EXPECT_EQ(paramsSentTo(kLookup).last(),
              Json::parse(R"({"company_id":2,"brc":"B01","regnum":"УБ90010112","otp_code":"482913","include_image":true})"));
    EXPECT_TRUE(toasts().contains("ХУР мэдээлэл амжилттай авлаа"));
    EXPECT_TRUE(dialog->isVerified());
    EXPECT_FALSE(dialog->lookupRunning());
    EXPECT_EQ(dialog->text(Text::name).text(), "Тэмүүжин");
    EXPECT_EQ(dialog->text(Text::lastName).text(), "Батбаяр");
    // One date in three forms: 1990/03/05 on screen, a QDate inside, and 1990-03-05 in the request
    // and the saved customer.
    EXPECT_EQ(dialog->text(Text::birthday).text(), "1990/03/05");
    EXPECT_EQ(dialog->birthDate(), QDate(1990, 3, 5));
    EXPECT_EQ(dialog->gender(), "male") << "the card's \"M\"";
    EXPECT_EQ(dialog->text(Text::street1).text(), "Улаанбаатар Сүхбаатар дүүрэг 1-р хороо");
    EXPECT_EQ(dialog->text(Text::detailedAddress).text(), "Улаанбаатар Сүхбаатар дүүрэг 1-р хороо");
    // The city typed before the lookup survives: the registry fills only what is blank. The
    // address lines were empty and so take the registry's address.
    EXPECT_EQ(dialog->text(Text::city).text(), "Дархан");
    EXPECT_EQ(dialog->text(Text::street2).text(), "Иргэншил: Монгол");
    ASSERT_TRUE(dialog->citizenImage());
    EXPECT_TRUE(dialog->citizenImage()->startsWith("iVBORw0KGgo")) << "the data URL's Base64 part";
    EXPECT_EQ(dialog->stateId(), 11);
    EXPECT_EQ(dialog->stateLabel(), "Улаанбаатар (UB)");
    // Once verified, the person/company choice, the foreigner chip and the number are all locked,
    // as changing any of them would detach the registry's data from the number it was fetched for.
    // The phone opens instead, and it is still required for the save.
    EXPECT_TRUE(dialog->typeAndModeLocked());
    EXPECT_FALSE(dialog->findChild<QToolButton*>("customer_insert_button_type_company")->isEnabled());
    EXPECT_FALSE(dialog->foreignerChip()->isEnabled());
    EXPECT_FALSE(dialog->registerNoInput()->letterBox(1)->isEnabled()) << "a verified number is locked";
    EXPECT_TRUE(dialog->field(Text::phone1)->lineEdit()->isEnabled());
    saveScreenshot(kit.window, "customer_insert_verified");

    dialog->text(Text::phone1).setText(QStringLiteral("99887766"));
    // Forgets the lookup traffic, so that the request count below covers the save alone.
    backend.clearRequests();
    runTask(dialog->handleSave());
    ASSERT_EQ(paramsSentTo(kUpsert).size(), 1);
    const Json sent = paramsSentTo(kUpsert).first();
    EXPECT_EQ(sent.value("xyp_verified", false), true);
    EXPECT_EQ(sent.value("date_of_birth", ""), "1990-03-05");
    EXPECT_EQ(sent.value("gender", ""), "male");
    EXPECT_EQ(sent.value("country_id", 0), 146);
    EXPECT_EQ(sent.value("state_id", 0), 11);
    EXPECT_TRUE(sent.value("image", "").starts_with("iVBORw0KGgo"));
    EXPECT_TRUE(toasts().contains("Харилцагч амжилттай бүртгэгдлээ"));
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->id.isEmpty());
    EXPECT_EQ(saved->name, "Тэмүүжин");
    // The JSON holds UTF-8 std::string values, so the QString is converted before the comparison.
    EXPECT_EQ(saved->additionalData["registerNo"], seed::citizenRegisterNo.toStdString());
    EXPECT_EQ(saved->additionalData["dateOfBirth"], "1990-03-05");
    EXPECT_EQ(saved->additionalData["odooStateId"], 11);

    // Nothing personal reached the log.
    const QString log = logText();
    EXPECT_FALSE(log.contains(seed::citizenRegisterNo));
    EXPECT_FALSE(log.contains(seed::otpCode));
    EXPECT_FALSE(log.contains("iVBORw0KGgo"));
}

TEST_F(CustomerDialogErpTest, TheCodeDialogOpensOnlyOnceACodeWasSentAndUnreadableAnswersSaySo)
{
    CustomerInsertDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    dialog->text(Text::registerNo).setText(seed::citizenRegisterNo);
    // Serves as both the entry in `operations` and the key that holds the refusal, since the list
    // tells the reader which key to open.
    const std::string operation = "WS100101_sendOtp";
    struct Case {
        const char* name;
        fake::Reply reply;
        QString toast;
    };
    // Two groups of answers. Refusals show the most specific text they carry, or the default one
    // if they carry none. Answers that cannot be read, which include a `success` that is not a
    // boolean, show the unreadable-reply text and are not taken for a refusal.
    const Case cases[] = {
        {"a refusal inside the result", fake::okReply(Json{{"success", false}, {"message", "Иргэний утас бүртгэлгүй байна"}}),
         "Иргэний утас бүртгэлгүй байна"},
        {"the registry's own refusal",
         fake::okReply(Json{{"success", false},
                            {"error", "xyp_upstream_error"},
                            {"message", {{"operations", {operation}}, {operation, {{"errorMessage", "ХУР хариу өгсөнгүй"}}}}}}),
         "ХУР хариу өгсөнгүй"},
        {"a refusal without a text", fake::okReply(Json{{"success", false}}), "OTP илгээхэд алдаа гарлаа"},
        {"a refused envelope", fake::errorReply(QStringLiteral("refused"), 200, "400", Json{{"error_message_mn", "Хүсэлт буруу"}}),
         "Хүсэлт буруу"},
        {"an answer that is no JSON", fake::Reply::json("<html>502</html>"), unreadableReplyText()},
        {"a success that is no flag", fake::okReply(Json{{"success", "yes"}}), unreadableReplyText()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The override serves one request only, so each case sets its own and the lookup after the
        // loop gets the seeded answer.
        backend.overrideReply("POST", QString::fromLatin1(kOtpRequest), c.reply, 1);
        QCoro::Task<> asking = dialog->handleHurLookup();
        // Waits for either outcome. Waiting for the task alone would stall if a dialog did open,
        // and the check below could not name the reason.
        ASSERT_TRUE(waitFor([&] { return asking.isReady() || otpFrame() != nullptr; }));
        EXPECT_EQ(otpFrame(), nullptr) << "no code went out: no code dialog";
        // Should a dialog open after all, it is closed here so that the suspended task can still
        // end and the remaining cases run.
        if (XypOtpDialogFrame* opened = otpFrame())
            tap(opened->findChild<QToolButton*>("xyp_otp_button_close"));
        ASSERT_TRUE(waitFor([&] { return asking.isReady(); }));
        ASSERT_FALSE(toasts().isEmpty());
        EXPECT_EQ(toasts().last(), c.toast) << toasts().join(" | ").toStdString();
        EXPECT_FALSE(dialog->lookupRunning());
    }

    // A code that went out opens the dialog; an unreadable lookup answer is not a wrong code.
    QCoro::Task<> lookup = dialog->handleHurLookup();
    ASSERT_TRUE(waitFor([&] { return otpFrame() != nullptr; }));
    XypOtpDialogFrame* frame = otpFrame();
    // A number 1 is as unreadable as HTML: only a real boolean counts as the flag. Each answer is
    // used once, and the same form takes the next try.
    for (const fake::Reply& unreadable : {fake::Reply::json("<html>502</html>"), fake::okReply(Json{{"success", 1}})}) {
        backend.overrideReply("POST", QString::fromLatin1(kLookup), unreadable, 1);
        frame->content()->codeField()->clear();
        typeText(frame->content()->codeField(), seed::otpCode);
        tap(frame->content()->submitButton());
        ASSERT_TRUE(waitFor([&] { return !frame->content()->submitting(); }));
        EXPECT_EQ(toasts().last(), unreadableReplyText());
        EXPECT_EQ(otpFrame(), frame) << "the dialog stays for another try";
    }
    // Closing the code dialog ends the lookup without a result, so the dialog stays unverified.
    tap(frame->findChild<QToolButton*>("xyp_otp_button_close"));
    ASSERT_TRUE(waitFor([&] { return lookup.isReady(); }));
    EXPECT_FALSE(dialog->isVerified());
}

TEST_F(CustomerDialogErpTest, ACodeAskedAgainAfterItsReplyWentWrongReplacesTheLastAndTheLookupGoesOn)
{
    // The registry sends a new code for each request, and the new one replaces the last: a
    // request whose reply went wrong is asked again from the same button.
    const QString path = QString::fromLatin1(kOtpRequest);
    for (const Lost lost : kLosses) {
        SCOPED_TRACE(nameOf(lost));
        backend.clearRequests();
        CustomerInsertDialog* dialog = open();
        ASSERT_NE(dialog, nullptr);
        dialog->text(Text::registerNo).setText(seed::citizenRegisterNo);
        drain();
        // Sets up how the reply goes wrong before the button is pressed. In the dropped and held
        // cases the back-office has received the request although the app learns nothing; a
        // refusal answers at once.
        switch (lost) {
        case Lost::droppedAfterActing:
        case Lost::droppedAndLookupFails: backend.dropRepliesAfterActing(path); break; // nothing to look up
        case Lost::heldPastTimeOut: backend.holdReplies(path); break;
        case Lost::refused: backend.refuseRequests(path); break;
        }
        tap(dialog->findChild<QPushButton*>(QStringLiteral("customer_insert_button_hur")));
        ASSERT_TRUE(waitFor([&] { return !backend.requestsTo(path).isEmpty(); }));
        // The reply must be held before the clock moves, or the request might not yet be waiting.
        // The 46 seconds pass on the fake clock, beyond the request's time-out, and the held reply
        // is then let go when nobody waits for it any more.
        if (lost == Lost::heldPastTimeOut) {
            ASSERT_TRUE(waitFor([&] { return backend.heldReplies(path) >= 1; }));
            clock.advance(std::chrono::seconds(46));
            backend.releaseHeld(path);
        }
        ASSERT_TRUE(waitFor([&] { return !dialog->lookupRunning(); }));
        drain();
        EXPECT_EQ(otpFrame(), nullptr) << "no code known to have gone: no code dialog";
        auto* again = dialog->findChild<QPushButton*>(QStringLiteral("customer_insert_button_hur"));
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(again->isEnabled()) << "the code is asked again from the same button";
        tap(again);
        ASSERT_TRUE(waitFor([&] { return otpFrame() != nullptr; }));
        XypOtpDialogFrame* frame = otpFrame();
        typeText(frame->content()->codeField(), seed::otpCode);
        tap(frame->content()->submitButton());
        ASSERT_TRUE(waitFor([&] { return dialog->isVerified(); })) << "the last code looks the citizen up";
        // Two code requests, the failed one and the repeat by hand: the app does not ask again by
        // itself. Only one lookup follows, with the code from the second request.
        EXPECT_EQ(backend.requestsTo(path).size(), 2);
        EXPECT_EQ(backend.requestsTo(QString::fromLatin1(kLookup)).size(), 1);
        delete route;
        route = nullptr;
        drain();
    }
}

TEST_F(CustomerDialogErpTest, AChangedCountryDropsTheStatesOfTheOldOne)
{
    CustomerInsertDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    dialog->selectType(false);
    drain();
    EXPECT_EQ(dialog->stateRows().size(), 4);
    // The registry's layer names country 48 as an [id, name] pair while 146 is chosen. The outcome
    // reports state 5, but the dialog does not select it yet: the old rows are gone and the rows
    // of 48 are not loaded.
    const CustomerInsertDialog::LookupOutcome outcome = dialog->applyHurCitizenLookupResult(
        Json{{"resolved", {{"country_id", Json::array({48, "Хятад"})}, {"state_id", 5}}}}, std::nullopt, Json::object());
    EXPECT_TRUE(outcome.countryChanged);
    EXPECT_EQ(outcome.countryId, 48);
    EXPECT_EQ(outcome.stateId, 5);
    EXPECT_TRUE(dialog->stateRows().isEmpty()) << "emptied at once";
    EXPECT_EQ(dialog->stateId(), std::nullopt);
    // Loads the states of 146 while 48 is chosen. The answer arrives but must be dropped, or the
    // picker would offer states of the wrong country.
    runTask(dialog->loadOdooStatesForCountry(146)); // an answer for a country no longer chosen
    EXPECT_TRUE(dialog->stateRows().isEmpty());
    EXPECT_FALSE(dialog->statePickerEnabled());
}

TEST_F(CustomerDialogTest, SaveRepliesAndTheirTexts)
{
    struct Case {
        const char* name;
        std::optional<Json> reply; // none: the seeded back-office
        QString ref;
        QString toast;
        QString savedId;
    };
    // An empty `savedId` means that the callback must not run. The rows cover the places an id can
    // hide, a success text sent by the back-office winning over the default one, and a refusal
    // inside `ret` even though the outer status says ok.
    const Case cases[] = {
        {"a duplicate ref", std::nullopt, "6011224", "Харилцагч бүртгэлтэй байна.", ""},
        {"an id under result → ret", Json{{"jsonrpc", "2.0"}, {"result", {{"ret", 8810}}}}, "7000001", "Харилцагч амжилттай бүртгэгдлээ", "8810"},
        {"a message body", Json{{"status_code", "ok"}, {"msg", {{"body", "Хадгаллаа"}}}, {"ret", {{"partner_id", 8811}}}}, "7000002", "Хадгаллаа", "8811"},
        {"a refusal with error_msg", Json{{"status_code", "ok"}, {"ret", {{"success", false}, {"error_msg", "Буруу өгөгдөл"}}}}, "7000003", "Буруу өгөгдөл", ""},
        {"a refusal without text", Json{{"status_code", "error"}}, "7000004", "Харилцагч бүртгэхэд алдаа гарлаа", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        saved.reset();
        CustomerInsertDialog* dialog = open();
        ASSERT_NE(dialog, nullptr);
        // A company needs no registry lookup, so the save reaches the back-office with just a
        // name, a phone and a number.
        dialog->selectType(false);
        drain();
        dialog->text(Text::name).setText(QStringLiteral("Туршилт ХХК"));
        dialog->text(Text::phone1).setText(QStringLiteral("70001122"));
        dialog->text(Text::registerNo).setText(c.ref);
        if (c.reply)
            backend.overrideReply("POST", QString::fromLatin1(kUpsert), fake::Reply::json(QByteArray::fromStdString(c.reply->dump())), 1);
        runTask(dialog->handleSave());
        EXPECT_TRUE(toasts().contains(c.toast)) << toasts().join(" | ").toStdString();
        EXPECT_EQ(saved.has_value(), !c.savedId.isEmpty());
        if (saved) {
            EXPECT_EQ(saved->id, c.savedId);
        }
        // After a refusal the dialog stays open and usable, and the test removes it. After a
        // success it closes by itself, so in both branches no dialog may be left before the next
        // case.
        if (!saved) {
            EXPECT_FALSE(dialog->isSaving());
            delete kit.dialogs.topDialog();
        }
        drain();
        EXPECT_EQ(kit.dialogs.topDialog(), nullptr);
    }
}

TEST_F(CustomerDialogTest, ASaveWhoseReplyIsLostIsReadBackAndMadeOnce)
{
    int round = 0;
    for (const bool edit : {false, true}) {
        for (const Lost lost : kLosses) {
            SCOPED_TRACE(std::string(edit ? "an edited partner, " : "a new partner, ") + nameOf(lost));
            saved.reset();
            // A new number and name each round keep the rounds apart in the one back-office. The
            // six fixed digits plus the round make the seven a company number needs, which holds
            // up to round nine.
            const QString ref = QStringLiteral("720000%1").arg(++round);
            const QString name = QStringLiteral("Алдагдсан ХХК %1").arg(round);
            std::optional<Customer> existing;
            if (edit) {
                OdooPartnerUpsert partner{.companyId = 1, .ref = ref, .name = QStringLiteral("Хуучин ХХК"), .isCompany = true, .mobile = QStringLiteral("70003344")};
                // The partner to edit is first created through the real API, so the edit refers to
                // an id the back-office holds. The answer may or may not be wrapped in `result`.
                const GenericResponse created = runTask(sharedApi->upsertOdooPartner(partner));
                const Json& result = created.ret.contains("result") ? created.ret["result"] : created.ret;
                ASSERT_TRUE(result.contains("partner_id")) << created.body.toStdString();
                existing = Customer{.id = QString::number(result["partner_id"].get<qint64>()), .name = partner.name, .phone = partner.mobile,
                                    .additionalData = Json{{"registerNo", ref.toStdString()}, {"isPerson", false}}};
            }
            // Drops the request that created the partner, so the count at the end covers only what
            // the dialog sent.
            backend.clearRequests();
            // The toasts of the round before run out first.
            clock.advance(std::chrono::minutes(1));
            drain();
            const auto shown = [&] { return toasts(); };
            // A successful save closes and destroys the dialog. The QPointer then turns null, and
            // the wait below can test it without touching a deleted object.
            QPointer<CustomerInsertDialog> dialog = open(existing);
            ASSERT_NE(dialog, nullptr);
            if (!edit) {
                dialog->selectType(false);
                drain();
                dialog->text(Text::phone1).setText(QStringLiteral("70003344"));
                dialog->text(Text::registerNo).setText(ref);
            }
            dialog->text(Text::name).setText(name);
            // Presses the real button, whose caption differs between a new partner and an edited
            // one. It returns false if no enabled button is found, so a dialog still busy fails
            // the assertion instead of being skipped.
            const auto pressSave = [&] {
                for (QPushButton* button : route->findChildren<QPushButton*>())
                    if ((button->text() == QStringLiteral("Хадгалах") || button->text() == QStringLiteral("Засах")) && button->isEnabled()) {
                        button->click();
                        return true;
                    }
                return false;
            };
            arrangeLost(backend, lost, QString::fromLatin1(kUpsert), QString::fromLatin1(kPartnerList));
            ASSERT_TRUE(pressSave());
            ASSERT_TRUE(waitFor([&] { return !backend.requestsTo(QString::fromLatin1(kUpsert)).isEmpty(); }));
            passTimeOut(backend, clock, lost, QString::fromLatin1(kUpsert));
            // Ends in one of two ways: the callback delivered a partner, or the dialog is still
            // open, no longer saving, with a toast explaining why.
            ASSERT_TRUE(waitFor([&] { return saved || (dialog && !dialog->isSaving() && !shown().isEmpty()); }));
            drain();
            if (!saved) {
                EXPECT_FALSE(toldAtOnce(lost)) << "only a refusal, or an outcome not known yet, keeps the dialog for another save: "
                                               << shown().join('|').toStdString();
                EXPECT_EQ(shown().contains(writeOutcomeNotKnownText()), lost == Lost::droppedAndLookupFails);
                // The second press must go through in the same dialog. After an unknown outcome it
                // first finds the partner already stored, so no second upsert is made.
                ASSERT_TRUE(pressSave());
                ASSERT_TRUE(waitFor([&] { return saved.has_value(); })) << shown().join('|').toStdString();
            }
            ASSERT_TRUE(saved);
            EXPECT_FALSE(saved->id.isEmpty()) << "the caller gets the partner the back-office holds";
            if (existing)
                EXPECT_EQ(saved->id, existing->id);
            // Only a refused request is sent twice, since nothing was stored the first time. In
            // every other case the write had been carried out and is found by reading back, which
            // is also why the "found done" text appears exactly then.
            EXPECT_EQ(backend.requestsTo(QString::fromLatin1(kUpsert)).size(), lost == Lost::refused ? 2 : 1);
            EXPECT_EQ(shown().contains(writeFoundDoneText()), lost != Lost::refused) << shown().join('|').toStdString();
            // The company comes from the request actually sent, so the list below looks where the
            // dialog wrote.
            const qint64 companyId = paramsSentTo(kUpsert).first().value("company_id", qint64(0));
            const GenericResponse list = runTask(sharedApi->odooPartnerList(companyId, true, 80, 0, ref));
            const Json& ret = list.ret.contains("result") ? list.ret["result"] : list.ret;
            const Json partners = ret.value("partners", Json::array());
            ASSERT_EQ(partners.size(), 1u) << "one partner at the back-office";
            // For an edit this also proves that the new name arrived, and not merely that the old
            // partner is still there.
            EXPECT_EQ(partners[0].value("name", std::string()), name.toStdString());
            // Clears whatever is still open, so the next round starts without dialogs.
            for (DialogRoute* open : kit.dialogs.openDialogs())
                delete open;
            drain();
        }
    }
}

TEST_F(CustomerDialogTest, ASaveAnswerAfterTheDialogClosedChangesNothing)
{
    CustomerInsertDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    dialog->selectType(false);
    drain();
    dialog->text(Text::name).setText(QStringLiteral("Хожуу ХХК"));
    dialog->text(Text::phone1).setText(QStringLiteral("70002233"));
    dialog->text(Text::registerNo).setText(QStringLiteral("7100001"));
    backend.holdReplies(QString::fromLatin1(kUpsert));
    // Kept as a task, because the save cannot finish until the held reply is released further
    // down.
    QCoro::Task<> saving = dialog->handleSave();
    ASSERT_TRUE(waitFor([&] { return backend.heldReplies(QString::fromLatin1(kUpsert)) == 1; }));
    EXPECT_TRUE(dialog->isSaving());
    // The close guard answers no at once while a save runs, without asking a question. The route's
    // close() below is called directly and does close the dialog, so the reply arrives with no
    // dialog left.
    EXPECT_FALSE(runTask(dialog->confirmClose())) << "no closing while saving";
    route->close();
    drain();
    backend.releaseHeld(QString::fromLatin1(kUpsert));
    // The save must still run to its end after its dialog is gone, without calling the callback or
    // showing a success toast. The `dialog` pointer is not used from here on.
    ASSERT_TRUE(waitFor([&] { return saving.isReady(); }));
    EXPECT_FALSE(saved);
    EXPECT_FALSE(toasts().contains("Харилцагч амжилттай бүртгэгдлээ"));
}

TEST_F(CustomerDialogTest, TheCloseGuardAsksOnlyWhenSomethingWasTyped)
{
    CustomerInsertDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    dialog->text(Text::email).setText(QStringLiteral("a@b.mn"));
    EXPECT_TRUE(runTask(dialog->confirmClose())) << "the e-mail alone does not count";

    dialog->text(Text::registerNo).setText(QStringLiteral("УБ"));
    // The guard waits for the person's answer, so its task is kept while the question is handled.
    // Two open dialogs mean the question has appeared on top of the partner dialog.
    QCoro::Task<bool> asking = dialog->confirmClose();
    ASSERT_TRUE(waitFor([&] { return kit.dialogs.openDialogs().size() == 2; }));
    DialogRoute* question = kit.dialogs.topDialog();
    DialogWindow::settle(question);
    const QStringList labels = [&] {
        QStringList l;
        for (const QLabel* label : question->findChildren<QLabel*>())
            l.append(label->text());
        return l;
    }();
    EXPECT_TRUE(labels.contains("Гарах уу?"));
    EXPECT_TRUE(labels.contains("Оруулсан мэдээлэл хадгалагдахгүй."));
    QPushButton* cancel = nullptr;
    for (QPushButton* b : question->findChildren<QPushButton*>())
        if (b->text() == "Болих")
            cancel = b;
    ASSERT_NE(cancel, nullptr);
    tap(cancel);
    ASSERT_TRUE(waitFor([&] { return asking.isReady(); }));
    // The task is ready but still holds its result. A QCoro task can only be moved, so it is
    // handed over to read the false that Cancel gave.
    EXPECT_FALSE(runTask(std::move(asking)));
}

TEST_F(CustomerDialogTest, AnEditedCitizenOpensVerifiedWithItsValues)
{
    // `isPerson` is deliberately a string instead of a boolean, and country 48 differs from the
    // default, so that the checks below cannot pass on default values.
    const Customer existing{.id = "8801", .name = "Болд", .phone = "88112244", .email = "bold@example.mn", .address = "Улаанбаатар",
                            .additionalData = Json{{"lastName", "Сүхээ"}, {"dateOfBirth", "1991-02-02"}, {"registerNo", "УБ91020233"},
                                                   {"isPerson", "yes"}, {"gender", "male"}, {"odooCountryId", 48}}};
    std::optional<QDate> pickerOpenedOn;
    // The picker is replaced by a function that records the date it was opened on and answers at
    // once; an empty `pickerOpenedOn` therefore proves that it was not called.
    CustomerInsertDialog* dialog = open(existing, [&](QDate initial, int, int) -> QCoro::Task<std::optional<QDate>> {
        pickerOpenedOn = initial;
        co_return QDate(1990, 3, 5);
    });
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isEditing());
    EXPECT_TRUE(dialog->isPerson()) << "a flag that is not a yes/no value reads as a person";
    // A stored citizen counts as verified on opening, so editing needs no new lookup, but the
    // number is locked as it is after one.
    EXPECT_TRUE(dialog->isVerified());
    EXPECT_EQ(dialog->countryId(), 48);
    EXPECT_EQ(dialog->text(Text::birthday).text(), "1991/02/02");
    EXPECT_FALSE(dialog->registerNoEditable());
    ASSERT_TRUE(route->frame());
    auto* titled = qobject_cast<TitledDialogFrame*>(route->frame());
    ASSERT_NE(titled, nullptr);
    ASSERT_TRUE(titled->handler()->actions());
    EXPECT_EQ(titled->handler()->actions()->first().label, "Засах");

    // A citizen's birth date stays the registry's; a foreigner's is picked.
    runTask(dialog->selectBirthday());
    EXPECT_FALSE(pickerOpenedOn);
    // The next open() sets `route` anew, so it is not cleared here; the first dialog must be gone
    // before the second appears.
    delete route;
    drain();

    CustomerInsertDialog* foreigner = open(std::nullopt, [&](QDate initial, int first, int last) -> QCoro::Task<std::optional<QDate>> {
        pickerOpenedOn = initial;
        EXPECT_EQ(first, 1900);
        EXPECT_EQ(last, QDate::currentDate().year());
        co_return QDate(1990, 3, 5);
    });
    ASSERT_NE(foreigner, nullptr);
    foreigner->toggleForeigner();
    drain();
    EXPECT_TRUE(foreigner->birthDateEnabled());
    runTask(foreigner->selectBirthday());
    // With no birth date yet, the picker opens on today. The chosen date reaches both the text
    // value and the button's caption, replacing the hint.
    EXPECT_EQ(pickerOpenedOn, QDate::currentDate());
    EXPECT_EQ(foreigner->text(Text::birthday).text(), "1990/03/05");
    EXPECT_EQ(foreigner->findChild<QPushButton*>("customer_insert_button_birthday")->text(), "1990/03/05");
}
