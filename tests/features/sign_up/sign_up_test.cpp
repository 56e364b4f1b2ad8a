// The sign-up service and wizard against the fake back-office on loopback, a real store and
// real widgets offscreen.
#include "features/sign_up/domain/sign_up_service.h"
#include "features/sign_up/presentation/sign_up_controls.h"
#include "features/sign_up/presentation/sign_up_desktop_screen.h"
#include "features/sign_up/presentation/sign_up_forms.h"
#include "features/sign_up/sign_up_feature.h"

#include "backend/domain/asset_service.h"
#include "backend/network/api_fixture.h"
#include "backend/network/backoffice_writes.h"
#include "features/authentication/authentication_feature.h"
#include "features/authentication/presentation/initial_sequence_screen.h"
#include "kit/controls/qir_loading.h"
#include "kit/controls/text_controller.h"
#include "kit/dialogs/dialog_frames.h"
#include "kit/dialogs/dialog_route.h"

#include "support/kit_driver.h"
#include "support/lost_reply.h"
#include "support/lost_reply_arrange.h"
#include "support/screenshot.h"

#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QToolButton>
#include <QPushButton>
#include <QTest>

namespace zarv::test {
namespace {

using Json = nlohmann::ordered_json;

// The tests count recorded requests by these three paths and override replies on the first two, so
// a path that no longer matches the service would make the negative checks pass without testing
// anything.
const QString kLookupPath = QStringLiteral("/m25_new/vatps_register_info/");
const QString kEmailPath = QStringLiteral("/b01/check_phone_email_regno/");
const QString kRegisterPath = QStringLiteral("/b01/v2/company_pos/");
const QString kFreeEmail = QStringLiteral("owner.name-1@shop.mn");

/// A terminal that has never been paired, with the wizard's services over a themed window.
class SignUpTest : public ApiFixture {
protected:
    // Builds one ApiService, hands it to both services and registers all three in getIt. The
    // service is also given the address of key, which stands in for the pairing screen's key
    // field; tests that bind another controller have to point it back here.
    SignUpTest()
    {
        api.reset();
        // A copy of the current settings is changed and put back, so the other settings stay as
        // they are. The address set here is the one the message for a registration without a key
        // must contain.
        DeploymentSettings deployment = DeploymentSettings::current();
        deployment.backOfficeWeb = QStringLiteral("https://office.zarv.mn");
        DeploymentSettings::setCurrent(deployment);
        sharedApi = std::make_shared<ApiService>(sharedHttp, m_service);
        getIt.registerSingleton<ApiService>(sharedApi);
        getIt.registerSingleton<AssetService>(std::make_shared<AssetService>(sharedApi, m_service));
        signUp = std::make_shared<SignUpService>(sharedApi, m_service);
        getIt.registerSingleton<SignUpService>(signUp);
        signUp->setSeqTokenController(&key);
        // Last step of the setup, so that request counts start from zero whatever the construction
        // above has sent.
        backend.clearRequests();
    }
    // Open dialogs go first and their pending events are run while the window, the controllers and
    // the services still exist. After that the services are unregistered in the reverse order of
    // their registration.
    ~SignUpTest() override
    {
        for (DialogRoute* route : kit.dialogs.openDialogs())
            delete route;
        KitWindow::settleEvents();
        getIt.unregister<SignUpService>();
        getIt.unregister<AssetService>();
        getIt.unregister<ApiService>();
    }

    // Runs the event loop for up to five seconds of real time until the condition holds, and gives
    // false if it does not. Replies arrive this way, while the service's own delays move only with
    // clock.advance(), so many tests need both.
    static bool eventually(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 5000); }

    /// Types `number` as a legal entity's register number and waits for the lookup.
    void confirmCompanyNumber(const QString& number = fake::seed::companyRegisterNo)
    {
        // The type is chosen before the number because changing the type empties the register
        // number.
        signUp->updateCompanyType(SignUpService::legalEntity);
        // The earlier requests are counted first, since a test may call this several times and an
        // old request must not end the wait. The wait covers only the arrival of the request;
        // settle() then gives the reply time to be handled. A failed ASSERT_TRUE leaves just this
        // helper, and the calling test goes on.
        const qsizetype before = backend.requestsTo(kLookupPath).size();
        signUp->updateField(signUp->companyRegisterController(), number);
        ASSERT_TRUE(eventually([&] { return backend.requestsTo(kLookupPath).size() > before; }));
        settle();
    }
    /// Everything of step 1 but the register number, as a merchant fills it.
    void fillBusiness()
    {
        // The blanks around the name are deliberate: the registration test expects them trimmed in
        // the request body.
        signUp->nameController().setText(QStringLiteral("  Бат-Эрдэнэ "));
        signUp->shopNameController().setText(QStringLiteral("Номин дэлгүүр"));
        signUp->updateProvince(QStringLiteral("Улаанбаатар"), QStringLiteral("11"));
        // The district list comes with a reply to the province choice, so it must be waited for
        // before an entry is picked by position. Entry 2 is the third district, which goes out
        // with the key 1103.
        ASSERT_TRUE(eventually([&] { return !signUp->districts().isEmpty(); }));
        signUp->updateDistrict(signUp->districts().at(2));
        // The activity is chosen by its shown text but sent as a code, here SERVICE.
        signUp->updatePosActivityValue(QStringLiteral("Үйлчилгээ"));
        signUp->phoneController().setText(QStringLiteral("99112233"));
    }
    /// Step 2 with a confirmed e-mail address.
    void fillAccount(const QString& email = kFreeEmail)
    {
        signUp->ownerLastNameController().setText(QStringLiteral("Батбаяр"));
        signUp->ownerFirstNameController().setText(QStringLiteral("Тэмүүжин "));
        // updateField() is used instead of a bare setText() because it is what schedules the check
        // of the address. The check starts once kEmailCheckDelay has passed on the test clock.
        signUp->updateField(signUp->emailController(), email);
        clock.advance(SignUpService::kEmailCheckDelay);
        // Any recorded check ends this wait, so the helper is meant for one call per test or for
        // use after clearRequests().
        ASSERT_TRUE(eventually([&] { return !backend.requestsTo(kEmailPath).isEmpty(); }));
        settle();
        // Both passwords carry the same blanks. The controllers keep them as typed, while the
        // request holds the trimmed Web#Pass1.
        signUp->passwordController().setText(QStringLiteral(" Web#Pass1 "));
        signUp->confirmPasswordController().setText(QStringLiteral(" Web#Pass1 "));
    }
    void fillSeller()
    {
        // The leading zeros matter: code and password are text throughout, so 0427 must reach the
        // back-office as "0427" and not as 427.
        signUp->sellerCodeController().setText(QStringLiteral("0427"));
        signUp->sellerPasswordController().setText(QStringLiteral("0815"));
        signUp->sellerConfirmPasswordController().setText(QStringLiteral("0815"));
    }
    // Passing a taken address still fills every step, because fillAccount() waits for the check to
    // be sent and not for a favourable answer.
    void fillEverything(const QString& email = kFreeEmail)
    {
        confirmCompanyNumber();
        fillBusiness();
        fillAccount(email);
        fillSeller();
    }

    std::optional<QString> storedToken() const
    {
        // Reads the settings box directly, so a check of what was stored does not depend on the
        // service under test. A missing entry and a null one both count as no token.
        const auto value = HiveManager::getKeyValue(m_service->configBox(), BoxKey(SettingsKey::initialSeqToken));
        if (!value || value->isNull())
            return std::nullopt;
        return value->toString();
    }
    /// Opens the wizard as the pairing screen's button does.
    SignUpDesktopScreen* openWizard()
    {
        // The route is kept in the fixture because stepButton() and the tests' checks for closing
        // look at it; opening again replaces it.
        route = runTask(SignUpDesktopScreen::open(QPointer<QWidget>(&kit.window), &key));
        EXPECT_NE(route, nullptr);
        // EXPECT_NE with an early return is used because the ASSERT macros cannot be used in a
        // function that returns a value.
        if (!route)
            return nullptr;
        DialogWindow::settle(route);
        return route->findChild<SignUpDesktopScreen*>();
    }
    /// The title-bar button `index` (from 1) of the open wizard.
    QPushButton* stepButton(int index) const
    {
        // The QPointer turns null once the dialog is deleted, so asking for a button after the
        // wizard has closed gives null instead of reaching into a dead widget.
        if (!route)
            return nullptr;
        // Buttons of an earlier redraw are hidden until the event loop deletes them.
        for (QPushButton* button : route->findChildren<QPushButton*>(QStringLiteral("dialogAction_%1").arg(index)))
            if (!button->isHidden())
                return button;
        return nullptr;
    }
    static void type(SignUpInputField* field, const QString& text)
    {
        ASSERT_NE(field, nullptr);
        // Key by key as a keyboard delivers text (QTest's own helper knows ASCII only).
        for (QChar c : text) {
            // The line edit inserts the event's text, so the unknown key code does no harm and
            // Cyrillic works like Latin. The events go straight to the widget, which therefore
            // needs no keyboard focus, and a character refused by the field does not stop the ones
            // after it.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field->lineEdit(), &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field->lineEdit(), &release);
        }
        // Lets redraws caused by the typing finish before the caller looks at buttons or fields.
        KitWindow::settleEvents();
    }

    // Declared first and so destroyed last of these members: the window outlives the controller
    // and the services used over it.
    KitWindow kit;
    // Declared before signUp, so it is destroyed after the fixture's hold on the service, which
    // was given its address.
    TextController key;
    std::shared_ptr<ApiService> sharedApi;
    std::shared_ptr<SignUpService> signUp;
    // A QPointer, because the dialog may delete itself on closing; tests accept either a null
    // route or one that is no longer open.
    QPointer<DialogRoute> route;
};

// Checks the form of the number alone, without any lookup. No type or a legal entity asks for
// exactly seven digits, a citizen for two letters from U+0400 to U+04FF followed by eight digits.
TEST_F(SignUpTest, RegisterNumberRules)
{
    struct Case {
        const char* name;
        std::optional<QString> type;
        QString number;
        bool wellFormed;
    };
    // The cases sit on the edges of the rule. УБ90010112 is 2 + 8 = 10 characters and passes;
    // U+0500 is the first code point past the block and fails, and so does a trailing blank, since
    // nothing is trimmed.
    const Case cases[] = {
        {"no type: seven digits", std::nullopt, QStringLiteral("5123456"), true},
        {"company: seven digits", SignUpService::legalEntity, QStringLiteral("0123456"), true},
        {"company: six digits", SignUpService::legalEntity, QStringLiteral("512345"), false},
        {"company: eight digits", SignUpService::legalEntity, QStringLiteral("51234567"), false},
        {"company: a letter", SignUpService::legalEntity, QStringLiteral("512345А"), false},
        {"citizen: two Cyrillic letters, eight digits", SignUpService::citizen, QStringLiteral("УБ90010112"), true},
        {"citizen: edge of the Cyrillic block", SignUpService::citizen, QStringLiteral("\u0400\u04FF90010112"), true},
        {"citizen: Latin letters", SignUpService::citizen, QStringLiteral("UB90010112"), false},
        {"citizen: one Latin letter", SignUpService::citizen, QStringLiteral("УB90010112"), false},
        {"citizen: beyond the Cyrillic block", SignUpService::citizen, QStringLiteral("У\u050090010112"), false},
        {"citizen: eight digits alone", SignUpService::citizen, QStringLiteral("90010112"), false},
        {"citizen: seven digits", SignUpService::citizen, QStringLiteral("5123456"), false},
        {"citizen: seven digits of the number", SignUpService::citizen, QStringLiteral("УБ9001011"), false},
        {"citizen: not trimmed", SignUpService::citizen, QStringLiteral("УБ9001011 "), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the type left by the previous case, so that a case without a type really runs
        // with none.
        signUp->clearFormFields();
        if (c.type)
            signUp->updateCompanyType(*c.type);
        // The controller is asked for after the type is set, because company and citizen numbers
        // are held in separate controllers. setText() also bypasses the typing filter of the input
        // field, so malformed values reach the validator.
        signUp->registerController().setText(c.number);
        EXPECT_EQ(signUp->validateRegisterNo(), c.wellFormed);
    }
}

TEST_F(SignUpTest, TheFieldRulesOfTheThreeSteps)
{
    struct EmailCase {
        QString email;
        bool valid;
    };
    // The accepted addresses show dots, dashes and underscores before the @ and endings of two to
    // four letters. A plus sign, a Cyrillic name, the five letters of mongo and the single letter
    // m are refused.
    const EmailCase emails[] = {
        {QStringLiteral("owner.name-1@shop.mn"), true},
        {QStringLiteral("a_b@mail.co.uk"), true},
        {QStringLiteral("x@shop.info"), true},
        {QStringLiteral("owner+pos@shop.mn"), false},
        {QStringLiteral("owner@shop.mongo"), false},
        {QStringLiteral("owner@shop"), false},
        {QStringLiteral("owner@shop.m"), false},
        {QStringLiteral("Өвөр@shop.mn"), false},
        {QString(), false},
    };
    for (const EmailCase& c : emails) {
        SCOPED_TRACE(c.email.toStdString());
        EXPECT_EQ(SignUpService::validateEmail(c.email), c.valid);
    }

    confirmCompanyNumber();
    fillBusiness();
    // Everything validateCompany() looks at must be good before the loop, or the refused phones
    // below would fail for another reason and prove nothing.
    ASSERT_TRUE(signUp->isRegValid());
    struct PhoneCase {
        QString phone;
        bool valid;
    };
    // A phone is exactly eight digits. "9911 223" and "+9911223" are eight characters long as
    // well, so a check of the length alone would let them through.
    const PhoneCase phones[] = {
        {QStringLiteral("99112233"), true}, {QStringLiteral("9911223"), false}, {QStringLiteral("991122334"), false},
        {QStringLiteral("9911 223"), false}, {QStringLiteral("+9911223"), false},
    };
    for (const PhoneCase& c : phones) {
        SCOPED_TRACE(c.phone.toStdString());
        signUp->phoneController().setText(c.phone);
        EXPECT_EQ(signUp->validateCompany(), c.valid);
    }
    // A name of blanks counts as filled.
    signUp->phoneController().setText(QStringLiteral("99112233"));
    // The phone had to be put back to a good number first: the loop left +9911223 in it, which
    // alone would fail the step.
    signUp->nameController().setText(QStringLiteral("   "));
    EXPECT_TRUE(signUp->validateCompany());

    struct SellerCase {
        const char* name;
        QString code, pin, repeat;
        bool valid;
    };
    // Code and password are four digits each, and the repetition is compared character by
    // character: "5678 " does not match "5678". Each refused row breaks one rule and keeps the
    // others, so a failure points at that rule.
    const SellerCase sellers[] = {
        {"four digits each", QStringLiteral("1002"), QStringLiteral("5678"), QStringLiteral("5678"), true},
        {"leading zeros", QStringLiteral("0001"), QStringLiteral("0000"), QStringLiteral("0000"), true},
        {"three-digit code", QStringLiteral("100"), QStringLiteral("5678"), QStringLiteral("5678"), false},
        {"five-digit code", QStringLiteral("10020"), QStringLiteral("5678"), QStringLiteral("5678"), false},
        {"three-digit password", QStringLiteral("1002"), QStringLiteral("567"), QStringLiteral("567"), false},
        {"five-digit password", QStringLiteral("1002"), QStringLiteral("56789"), QStringLiteral("56789"), false},
        {"repetition differs", QStringLiteral("1002"), QStringLiteral("5678"), QStringLiteral("5679"), false},
        {"repetition with a trailing blank", QStringLiteral("1002"), QStringLiteral("5678"), QStringLiteral("5678 "), false},
        {"letters", QStringLiteral("10a2"), QStringLiteral("5678"), QStringLiteral("5678"), false},
    };
    for (const SellerCase& c : sellers) {
        SCOPED_TRACE(c.name);
        signUp->sellerCodeController().setText(c.code);
        signUp->sellerPasswordController().setText(c.pin);
        signUp->sellerConfirmPasswordController().setText(c.repeat);
        EXPECT_EQ(signUp->validateSellerInfo(), c.valid);
    }

    // The account passwords are compared untrimmed as well. "Web#Pass1" and "Web#Pass1 " differ
    // here although both would be trimmed to the same text for the request.
    signUp->passwordController().setText(QStringLiteral("Web#Pass1"));
    signUp->confirmPasswordController().setText(QStringLiteral("Web#Pass1 "));
    EXPECT_FALSE(signUp->validatePasswords());
    signUp->confirmPasswordController().setText(QStringLiteral("Web#Pass1"));
    EXPECT_TRUE(signUp->validatePasswords());
}

TEST_F(SignUpTest, TheEMailIsCheckedOnceAfterTheLastKeystrokeAndAMalformedOneNeverLeaves)
{
    for (const QString& malformed : {QStringLiteral("owner+pos@shop.mn"), QStringLiteral("owner@shop.mongo")}) {
        SCOPED_TRACE(malformed.toStdString());
        signUp->updateField(signUp->emailController(), malformed);
        // Two seconds are four times the 500 ms of quiet, so a check that had been scheduled would
        // have gone out by now.
        clock.advance(std::chrono::seconds(2));
        settle();
        EXPECT_TRUE(backend.requestsTo(kEmailPath).isEmpty());
        EXPECT_FALSE(signUp->isEmailValid());
    }

    // Keystroke by keystroke: nothing before 500 ms of quiet, then one check of the last text.
    QString typed;
    // The address has 20 characters, so typing it takes two seconds on the test clock. No pause
    // reaches 500 ms, because every keystroke is followed by just 100 ms.
    for (QChar c : kFreeEmail) {
        typed.append(c);
        signUp->updateField(signUp->emailController(), typed);
        clock.advance(std::chrono::milliseconds(100));
    }
    settle();
    EXPECT_TRUE(backend.requestsTo(kEmailPath).isEmpty());
    // The last keystroke was already followed by 100 ms, so 400 more complete the 500 ms of quiet
    // and start the check.
    clock.advance(std::chrono::milliseconds(400));
    ASSERT_TRUE(eventually([&] { return signUp->isEmailValid(); }));
    const QList<fake::RecordedRequest> sent = backend.requestsTo(kEmailPath);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().body, QByteArray(R"({"hdr":{"email":"owner.name-1@shop.mn"}})"));
    // A terminal that was not paired has no credentials, so the check must go out without any.
    EXPECT_TRUE(sent.first().header("authorization").isEmpty());

    // An address already signed up is refused without a message.
    signUp->updateField(signUp->emailController(), fake::seed::takenEmail);
    // The edit itself withdraws the earlier confirmation, before the delay has passed or any reply
    // has come. Otherwise the new address would count as confirmed for that time.
    EXPECT_FALSE(signUp->isEmailValid());
    clock.advance(SignUpService::kEmailCheckDelay);
    // The count includes the check of the first address, so two means exactly one more for this
    // one. settle() then lets the refusal arrive, so the flag is not false merely because no
    // answer came yet.
    ASSERT_TRUE(eventually([&] { return backend.requestsTo(kEmailPath).size() == 2; }));
    settle();
    EXPECT_FALSE(signUp->isEmailValid());
    EXPECT_TRUE(kit.toastMessages().isEmpty());
}

TEST_F(SignUpTest, AFailedLookupShowsItsToastAndKeepsStepOneClosed)
{
    SignUpDesktopScreen* wizard = openWizard();
    ASSERT_NE(wizard, nullptr);
    // The rest of step 1 is filled first, which leaves the register number as the one thing that
    // keeps the button disabled.
    fillBusiness();
    confirmCompanyNumber(QStringLiteral("7654321"));
    EXPECT_TRUE(eventually([&] { return !kit.toastMessages().isEmpty(); })); // the reply may come late on a busy machine
    EXPECT_EQ(kit.toastMessages(), QStringList{SignUpService::registerNotFoundMessage()});
    EXPECT_FALSE(signUp->isRegValid());
    KitWindow::settleEvents();
    // Button 1 means next on the first step but back on the second and third, where button 2 goes
    // forward or submits.
    ASSERT_NE(stepButton(1), nullptr);
    EXPECT_EQ(stepButton(1)->text(), QStringLiteral("Дараах"));
    EXPECT_FALSE(stepButton(1)->isEnabled());

    const fake::RecordedRequest lookup = backend.requestsTo(kLookupPath).last();
    EXPECT_EQ(lookup.method, QByteArray("GET"));
    EXPECT_EQ(fake::formValue(lookup, QStringLiteral("register_no")), QStringLiteral("7654321"));
    // The lookup happens before any pairing, so none of these three headers may be present.
    for (const QByteArray header : {"authorization", "brc", "prc"})
        EXPECT_TRUE(lookup.header(header).isEmpty()) << header.constData();

    // A failed reply (the server is down) reads the same.
    backend.overrideReply("GET", kLookupPath, fake::Reply::json(R"({"status_code":"error"})", 500), 1);
    confirmCompanyNumber(QStringLiteral("7654322"));
    // The messages add up over the test, so the second failure is seen as a count of two. The
    // reply was overridden for one request, and the lookup below gets the usual answer again.
    EXPECT_TRUE(eventually([&] { return kit.toastMessages().size() == 2; }));
    EXPECT_FALSE(stepButton(1)->isEnabled());

    confirmCompanyNumber();
    ASSERT_TRUE(eventually([&] { return signUp->isRegValid(); }));
    KitWindow::settleEvents();
    // Confirming the number opens the step without touching the other fields, so a failed lookup
    // has cost the merchant none of them.
    EXPECT_TRUE(stepButton(1)->isEnabled());
}

// Three answers that arrive after their question has changed: a lookup, an e-mail check and a
// district list. In each part the request is made, the input is changed, and the late reply must
// leave no trace.
TEST_F(SignUpTest, ALateReplyConfirmsNothing)
{
    // The lookup of the known number answers late; meanwhile the field holds another one.
    fake::Reply late = fake::Reply::json(R"({"status_code":"ok","ret":{"found":true}})");
    // The delay runs in real time. The later waits of 600 ms outlast it, so the late reply has
    // come in before the checks look.
    late.delay = std::chrono::milliseconds(400);
    backend.overrideReply("GET", kLookupPath, late, 1);
    signUp->updateCompanyType(SignUpService::legalEntity);
    signUp->updateField(signUp->companyRegisterController(), fake::seed::companyRegisterNo);
    ASSERT_TRUE(eventually([&] { return backend.requestsTo(kLookupPath).size() == 1; }));
    // Six digits are not a well-formed company number, so this edit brings no confirmation or
    // message of its own that could hide the effect of the late reply.
    signUp->updateField(signUp->companyRegisterController(), QStringLiteral("512345"));
    QTest::qWait(600);
    EXPECT_FALSE(signUp->isRegValid());
    EXPECT_TRUE(kit.toastMessages().isEmpty()) << "a stale answer shows nothing either";

    // The same for the e-mail: a late "free" for an address that was edited since.
    fake::Reply lateFree = fake::Reply::json(R"({"status_code":"ok","ret":{"flug":true}})");
    lateFree.delay = std::chrono::milliseconds(400);
    backend.overrideReply("POST", kEmailPath, lateFree, 1);
    signUp->updateField(signUp->emailController(), kFreeEmail);
    clock.advance(SignUpService::kEmailCheckDelay);
    ASSERT_TRUE(eventually([&] { return backend.requestsTo(kEmailPath).size() == 1; }));
    // The clock is not advanced after this edit, so the check of the new address does not start.
    // Only the late reply could set the flag.
    signUp->updateField(signUp->emailController(), fake::seed::takenEmail);
    QTest::qWait(600);
    EXPECT_FALSE(signUp->isEmailValid());

    // A late district list of the previous province is dropped too.
    fake::Reply lateDistricts = fake::Reply::json(R"({"status_code":"ok","ret":[{"key":"1101","value":"Сүхбаатар"}]})");
    lateDistricts.delay = std::chrono::milliseconds(400);
    backend.overrideReply("GET", QStringLiteral("/b01/get_district/public/11"), lateDistricts, 1);
    // The two choices follow each other at once. The answer for province 11 is held back 400 ms
    // and so comes after the one for province 21.
    signUp->updateProvince(QStringLiteral("Улаанбаатар"), QStringLiteral("11"));
    signUp->updateProvince(QStringLiteral("Дорноговь"), QStringLiteral("21"));
    QTest::qWait(600);
    // Both lists have one entry, so the size alone cannot tell them apart. The name does: Сайншанд
    // belongs to the later choice, Сүхбаатар to the dropped reply.
    ASSERT_EQ(signUp->districts().size(), 1);
    EXPECT_EQ(signUp->districts().first().value, QStringLiteral("Сайншанд"));
}

TEST_F(SignUpTest, TheDealerCodeKeepsTwoLettersThenDigits)
{
    // The form is placed in the window by itself, since the typing filters belong to its fields
    // and need no wizard around them.
    auto* form = kit.place(new CompanyInfoForm(*signUp), QSize(1100, 600));
    SignUpInputField* field = form->dealerCodeField();
    // Characters are judged by position: A and B pass as letters, 1 as a digit, C is dropped
    // because a digit is due, and 2 follows, which leaves AB12. A dropped character does not use
    // up a place.
    type(field, QStringLiteral("AB1C2"));
    EXPECT_EQ(signUp->dillerCodeController().text(), QStringLiteral("AB12"));
    EXPECT_EQ(field->lineEdit()->text(), QStringLiteral("AB12"));
    type(field, QStringLiteral("-34"));
    EXPECT_EQ(signUp->dillerCodeController().text(), QStringLiteral("AB1234"));
    type(field, QStringLiteral("5"));
    EXPECT_EQ(signUp->dillerCodeController().text(), QStringLiteral("AB1234")) << "a seventh character is refused";

    // The register number: digits only and 7 for a company, 10 of any kind for a citizen.
    type(form->registerField(), QStringLiteral("51a234567"));
    // The letter is dropped and the eighth digit refused: 51a234567 becomes 51234567 and stops at
    // 5123456. No type was chosen yet, and the text still goes to the company controller.
    EXPECT_EQ(signUp->companyRegisterController().text(), QStringLiteral("5123456"));
    signUp->updateCompanyType(SignUpService::citizen);
    // The form needs the event loop to follow the new type. The field is then asked for again
    // instead of being kept from before the change.
    KitWindow::settleEvents();
    EXPECT_TRUE(signUp->companyRegisterController().text().isEmpty());
    // Eleven characters are typed and the last one is refused, which leaves the ten of УБ90010112.
    type(form->registerField(), QStringLiteral("УБ900101123"));
    EXPECT_EQ(signUp->citizenRegisterController().text(), QStringLiteral("УБ90010112"));
    EXPECT_EQ(form->registerField()->lineEdit()->text(), QStringLiteral("УБ90010112"));
}

TEST_F(SignUpTest, TheRegistrationGoesOutExactlyAndFillsTheKeyField)
{
    SignUpDesktopScreen* wizard = openWizard();
    ASSERT_NE(wizard, nullptr);
    fillEverything();
    // Drops the lookup and the e-mail check made while filling, so what is recorded from here on
    // belongs to the submission.
    backend.clearRequests();
    ASSERT_TRUE(runTask(signUp->submitRegistration(QPointer<QWidget>(wizard))));

    const QList<fake::RecordedRequest> sent = backend.requestsTo(kRegisterPath);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().method, QByteArray("POST"));
    // The body is compared as text, so the order of the keys counts too. It shows the blanks
    // trimmed from names and password, keys sent for city and district, and the seller's password
    // sent with its repetition, while the account password goes out once.
    EXPECT_EQ(QString::fromUtf8(sent.first().body),
              QStringLiteral(R"({"hdr":{"register_no":"5123456","name":"Бат-Эрдэнэ","city":"11","district":"1103",)"
                             R"("pos_activity":"SERVICE","phone":"99112233","email":"owner.name-1@shop.mn",)"
                             R"("shop_name":"Номин дэлгүүр","usr_name":"Тэмүүжин","usr_ovog":"Батбаяр",)"
                             R"("usr_password":"Web#Pass1"},"hdr1":{"code":"0427","pin":"0815","pin_repeat":"0815"}})"));
    for (const QByteArray header : {"authorization", "brc", "prc"})
        EXPECT_TRUE(sent.first().header(header).isEmpty()) << header.constData();

    // The key from the reply must reach two places: the store, for later starts of the wizard, and
    // the controller bound to the key field.
    EXPECT_EQ(storedToken(), fake::seed::connectionKey);
    EXPECT_EQ(key.text(), fake::seed::connectionKey);
    // Sealed at rest: no file of the store holds the token in clear.
    LogWriter::instance().drain();
    // The log was drained just before, so lines still waiting to be written are on disk when the
    // files are searched. The walk goes through the subdirectories too.
    for (QDirIterator files(m_dir.applicationSupport(), QDir::Files, QDirIterator::Subdirectories); files.hasNext();) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(fake::seed::connectionKey.toUtf8())) << file.fileName().toStdString();
    }

    KitWindow::settleEvents();
    EXPECT_TRUE(route.isNull() || !route->isOpen()) << "the wizard closed";
    for (TextController* holder : {&signUp->companyRegisterController(), &signUp->nameController(), &signUp->phoneController(),
                                   &signUp->emailController(), &signUp->passwordController(), &signUp->sellerCodeController(),
                                   &signUp->sellerPasswordController(), &signUp->sellerConfirmPasswordController()})
        EXPECT_TRUE(holder->text().isEmpty());
    // One expectation covers three choices: any of them still set makes the whole expression true
    // and fails the test.
    EXPECT_FALSE(signUp->companyType() || signUp->selectedDistrict() || signUp->posActivityKey());
    EXPECT_FALSE(signUp->isRegValid() || signUp->isEmailValid());

    // A terminal reset forgets the key.
    runTask(signUp->resetSeqTokenController());
    // The reset must clear the stored entry and the bound field together; a token left in the
    // store would return to the field when the wizard is next opened.
    EXPECT_EQ(storedToken(), std::nullopt);
    EXPECT_TRUE(key.text().isEmpty());
}

TEST_F(SignUpTest, WithoutChoicesTheActivityIsSaleAndTheCityAndDistrictAreNull)
{
    confirmCompanyNumber();
    // The service sends the form without judging whether the steps are complete; holding back an
    // unfinished form is left to the wizard's buttons. An empty widget pointer is accepted as
    // well.
    ASSERT_TRUE(runTask(signUp->submitRegistration({})));
    const Json hdr = Json::parse(backend.requestsTo(kRegisterPath).last().body.toStdString())["hdr"];
    // hdr is const, so reading a key does not insert it. A null here was really sent by the
    // service and is not a by-product of the check.
    EXPECT_TRUE(hdr["city"].is_null());
    EXPECT_TRUE(hdr["district"].is_null());
    EXPECT_EQ(hdr["pos_activity"], "SALE");
}

TEST_F(SignUpTest, AFailedRegistrationKeepsEverything)
{
    SignUpDesktopScreen* wizard = openWizard();
    ASSERT_NE(wizard, nullptr);
    fillEverything(fake::seed::takenEmail);
    // The steps are called directly because the taken address leaves the e-mail unconfirmed, and
    // button 2 is disabled in that state. This way the refusal comes from the registration itself.
    wizard->onNextPressed();
    wizard->onNextPressed();
    ASSERT_EQ(wizard->currentStep(), 2);

    wizard->onSubmitPressed();
    // Checked before the event loop runs again: the form must give way to the loading view within
    // the press itself, not when the reply comes.
    EXPECT_EQ(wizard->currentBody(), static_cast<QWidget*>(wizard->loadingView()));
    saveScreenshot(kit.window, QStringLiteral("signup_submitting"));
    wizard->onSubmitPressed(); // a second press while the request runs sends nothing
    ASSERT_TRUE(eventually([&] { return !wizard->isSubmitting(); }));
    EXPECT_EQ(backend.requestsTo(kRegisterPath).size(), 1);
    // A refusal brings the seller form back in place of the loading view, so the merchant can
    // correct the form and submit again.
    EXPECT_EQ(wizard->currentBody(), static_cast<QWidget*>(wizard->sellerForm()));
    EXPECT_EQ(kit.toastMessages(), QStringList{QStringLiteral("И-мэйл бүртгэлтэй байна")});
    EXPECT_TRUE(route && route->isOpen());
    EXPECT_EQ(storedToken(), std::nullopt);
    EXPECT_TRUE(key.text().isEmpty());
    // The blanks are still there, which shows that trimming happens on the way into the request
    // and does not change the field.
    EXPECT_EQ(signUp->passwordController().text(), QStringLiteral(" Web#Pass1 "));
    EXPECT_EQ(signUp->sellerConfirmPasswordController().text(), QStringLiteral("0815"));
    EXPECT_EQ(signUp->companyRegisterController().text(), fake::seed::companyRegisterNo);
    EXPECT_TRUE(signUp->isRegValid());
    EXPECT_TRUE(signUp->validateSellerInfo());
}

// Inherits the whole sign-up fixture and adds the kind of lost reply as a parameter, so the test
// below runs once for each value in kLosses.
class SignUpReplyTest : public SignUpTest, public ::testing::WithParamInterface<Lost> {};

// GoogleTest allows only letters, digits and underscores in these names, so blanks and dashes are
// taken out. The results must still differ from one another.
INSTANTIATE_TEST_SUITE_P(Lost, SignUpReplyTest, ::testing::ValuesIn(kLosses), [](const auto& info) {
    QString name = QString::fromLatin1(nameOf(info.param));
    name.remove(QLatin1Char(' ')).remove(QLatin1Char('-'));
    return name.toStdString();
});

TEST_P(SignUpReplyTest, TheMerchantIsRegisteredOnceWhateverBecomesOfTheReply)
{
    const Lost lost = GetParam();
    // A QPointer, because a finished registration closes the wizard and may delete it while the
    // test still asks about it.
    QPointer<SignUpDesktopScreen> wizard = openWizard();
    ASSERT_NE(wizard, nullptr);
    fillEverything();
    wizard->onNextPressed();
    wizard->onNextPressed();
    ASSERT_EQ(wizard->currentStep(), 2);
    backend.clearRequests();
    const auto registrations = [&] { return backend.requestsTo(kRegisterPath).size(); };
    // True when the wizard is gone, closed or idle again. The null checks come first, so
    // isSubmitting() is not called on a deleted widget.
    const auto ended = [&] { return !wizard || !route || !route->isOpen() || !wizard->isSubmitting(); };

    // The loss is arranged before the press, for the registration and also for the e-mail lookup,
    // which can tell afterwards whether the address was taken up.
    arrangeLost(backend, lost, kRegisterPath, kEmailPath);
    ASSERT_EQ(stepButton(2)->text(), QStringLiteral("Бүртгүүлэх"));
    tap(stepButton(2));
    // The first registration must have reached the back-office before time is moved on; otherwise
    // the time-out could strike before there was a reply to lose.
    ASSERT_TRUE(eventually([&] { return registrations() == 1; }));
    passTimeOut(backend, clock, lost, kRegisterPath);
    ASSERT_TRUE(eventually(ended));
    KitWindow::settleEvents();

    if (!toldAtOnce(lost)) {
        // Not held, or not known: the wizard stays on its last step for another press.
        ASSERT_TRUE(wizard && route && route->isOpen());
        EXPECT_EQ(wizard->currentBody(), static_cast<QWidget*>(wizard->sellerForm()));
        // The comparison works both ways: the message about an unknown outcome must appear when
        // the lookup fails too, and must be absent for the other losses that reach this branch.
        EXPECT_EQ(kit.toastMessages().contains(writeOutcomeNotKnownText()), lost == Lost::droppedAndLookupFails)
            << kit.toastMessages().join('|').toStdString();
        EXPECT_TRUE(key.text().isEmpty());
        ASSERT_TRUE(stepButton(2)->isEnabled());
        // The second press may send the registration again only if the first was refused. For the
        // other losses in this branch it has to end with the count still at one.
        tap(stepButton(2));
        ASSERT_TRUE(eventually(ended));
        KitWindow::settleEvents();
    }

    // One registration the back-office acted on (a refused one it did not), and the wizard
    // is closed with the form emptied.
    EXPECT_EQ(registrations(), lost == Lost::refused ? 2 : 1) << "sent again only after a refusal";
    // Asks the back-office itself: a false flug means the address is no longer free, so the
    // registration was held. The default of true makes a reply without that entry fail the check.
    EXPECT_FALSE(runTask(sharedApi->checkRegEmail(Json{{"email", kFreeEmail.toStdString()}})).ret.value("flug", true));
    DialogWindow::drain();
    EXPECT_TRUE(route.isNull() || !route->isOpen()) << kit.toastMessages().join('|').toStdString();
    EXPECT_TRUE(signUp->emailController().text().isEmpty());
    EXPECT_TRUE(signUp->sellerPasswordController().text().isEmpty());
    // Only the refused case gets a normal reply on its second attempt, and with it a key to show
    // and store.
    if (lost == Lost::refused) {
        EXPECT_EQ(key.text(), fake::seed::connectionKey);
        EXPECT_EQ(storedToken(), fake::seed::connectionKey);
    } else {
        // The key of the lost reply is not known: the merchant is told where to make it.
        EXPECT_TRUE(kit.toastMessages().contains(SignUpService::registeredWithoutKeyMessage()))
            << kit.toastMessages().join('|').toStdString();
        EXPECT_TRUE(SignUpService::registeredWithoutKeyMessage().contains(QStringLiteral("https://office.zarv.mn")));
        EXPECT_TRUE(key.text().isEmpty());
        EXPECT_EQ(storedToken(), std::nullopt);
    }
}

TEST_F(SignUpTest, ClosingTheWizardWipesThePasswordsAndKeepsTheRest)
{
    SignUpDesktopScreen* wizard = openWizard();
    ASSERT_NE(wizard, nullptr);
    fillEverything();
    // Moves on to the second step, so that finding step 1 after reopening shows a fresh start and
    // not a wizard that had stayed there.
    wizard->onNextPressed();
    route->close();
    DialogWindow::drain();
    // Four secrets are wiped: both account passwords and both seller passwords. The seller code is
    // not one of them and is expected to stay.
    for (TextController* secret : {&signUp->passwordController(), &signUp->confirmPasswordController(),
                                   &signUp->sellerPasswordController(), &signUp->sellerConfirmPasswordController()})
        EXPECT_TRUE(secret->text().isEmpty());
    EXPECT_EQ(signUp->companyRegisterController().text(), fake::seed::companyRegisterNo);
    EXPECT_EQ(signUp->emailController().text(), kFreeEmail);
    EXPECT_EQ(signUp->sellerCodeController().text(), QStringLiteral("0427"));

    // Reopened: step 1 again with the values kept.
    SignUpDesktopScreen* again = openWizard();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->currentStep(), 0);
    EXPECT_EQ(again->companyForm()->registerField()->lineEdit()->text(), fake::seed::companyRegisterNo);
    // The register number is still confirmed after reopening, so the step can be left without
    // typing anything again.
    EXPECT_TRUE(stepButton(1)->isEnabled());
}

TEST_F(SignUpTest, TheWizardStepByStepWithScreenshots)
{
    SignUpDesktopScreen* wizard = openWizard();
    ASSERT_NE(wizard, nullptr);
    CompanyInfoForm* company = wizard->companyForm();
    ASSERT_EQ(company->provinceMap().size(), 3) << "the cities were refreshed from the back-office";
    // Districts depend on the province, so the tile stays disabled until one is chosen and its
    // list has arrived.
    EXPECT_FALSE(company->districtTile()->isTileEnabled());
    saveScreenshot(kit.window, QStringLiteral("signup_step1_empty"));

    signUp->updateCompanyType(SignUpService::legalEntity);
    KitWindow::settleEvents();
    type(company->registerField(), fake::seed::companyRegisterNo);
    ASSERT_TRUE(eventually([&] { return signUp->isRegValid(); }));
    type(company->nameField(), QStringLiteral("Бат-Эрдэнэ"));
    type(company->shopNameField(), QStringLiteral("Номин дэлгүүр"));
    company->onProvinceChanged(QStringLiteral("Улаанбаатар"));
    ASSERT_TRUE(eventually([&] { return company->districtTile()->isTileEnabled(); }));
    signUp->updateDistrict(signUp->districts().first());
    signUp->updatePosActivityValue(QStringLiteral("Худалдаа"));
    // Everything is filled except the phone, which by itself keeps the step closed. The dealer
    // code typed later is optional, as other tests complete this step without it.
    EXPECT_FALSE(stepButton(1)->isEnabled());
    type(company->phoneField(), QStringLiteral("99112233"));
    type(company->dealerCodeField(), QStringLiteral("AB1234"));
    KitWindow::settleEvents();
    EXPECT_EQ(company->districtTile()->shownValue(), QStringLiteral("Сүхбаатар"));
    ASSERT_TRUE(stepButton(1)->isEnabled());
    saveScreenshot(kit.window, QStringLiteral("signup_step1_filled"));

    tap(stepButton(1));
    ASSERT_EQ(wizard->currentStep(), 1);
    PersonalInfoForm* personal = wizard->personalForm();
    type(personal->lastNameField(), QStringLiteral("Батбаяр"));
    type(personal->firstNameField(), QStringLiteral("Тэмүүжин"));
    type(personal->emailField(), kFreeEmail);
    type(personal->passwordField(), QStringLiteral("Web#Pass1"));
    type(personal->confirmPasswordField(), QStringLiteral("Web#Pass1"));
    EXPECT_EQ(stepButton(1)->text(), QStringLiteral("Өмнөх"));
    EXPECT_FALSE(stepButton(2)->isEnabled()) << "not before the back-office confirmed the e-mail";
    clock.advance(SignUpService::kEmailCheckDelay);
    ASSERT_TRUE(eventually([&] { return signUp->isEmailValid(); }));
    KitWindow::settleEvents();
    ASSERT_TRUE(stepButton(2)->isEnabled());
    // The trailing button switches the field from hidden to plain text; the screenshot after it
    // therefore shows the password readable.
    tap(personal->passwordField()->trailingButton());
    EXPECT_EQ(personal->passwordField()->lineEdit()->echoMode(), QLineEdit::Normal);
    saveScreenshot(kit.window, QStringLiteral("signup_step2_filled"));

    tap(stepButton(2));
    ASSERT_EQ(wizard->currentStep(), 2);
    SellerInfoForm* seller = wizard->sellerForm();
    // The letter is dropped, so 10a02 becomes 1002. Below, the fifth digit of 56789 is refused,
    // which leaves 5678, equal to the password, and the form can be submitted.
    type(seller->codeField(), QStringLiteral("10a02"));
    type(seller->passwordField(), QStringLiteral("5678"));
    type(seller->confirmPasswordField(), QStringLiteral("56789"));
    EXPECT_EQ(signUp->sellerCodeController().text(), QStringLiteral("1002"));
    EXPECT_EQ(signUp->sellerConfirmPasswordController().text(), QStringLiteral("5678"));
    KitWindow::settleEvents();
    EXPECT_EQ(stepButton(2)->text(), QStringLiteral("Бүртгүүлэх"));
    ASSERT_TRUE(stepButton(2)->isEnabled());
    saveScreenshot(kit.window, QStringLiteral("signup_step3_filled"));

    // Back to step 1 and forward again keeps everything typed.
    tap(stepButton(1));
    // Button 1 is back on both later steps, so two taps lead from step 2 over 1 to 0, counted from
    // zero.
    tap(stepButton(1));
    ASSERT_EQ(wizard->currentStep(), 0);
    EXPECT_EQ(company->phoneField()->lineEdit()->text(), QStringLiteral("99112233"));
    // Forward again takes different buttons: index 1 on the first step, which has no way back, and
    // index 2 on the second.
    tap(stepButton(1));
    tap(stepButton(2));
    ASSERT_EQ(wizard->currentStep(), 2);

    tap(stepButton(2));
    // The key shows up in the bound controller once the reply has been handled. The dialog's
    // closing is then drained before checking that none is left open.
    ASSERT_TRUE(eventually([&] { return key.text() == fake::seed::connectionKey; }));
    DialogWindow::drain();
    EXPECT_TRUE(kit.dialogs.openDialogs().isEmpty());
}

TEST_F(SignUpTest, TheWizardPutsAStoredTokenIntoTheKeyField)
{
    // An empty text and a value that is not text count as no token, just like a missing entry. An
    // unusable entry must not reach the key field.
    const struct {
        const char* name;
        std::optional<Value> stored;
        std::optional<QString> token;
    } cases[] = {
        {"none", std::nullopt, std::nullopt},
        {"empty", Value(QString()), std::nullopt},
        {"a number", Value(42), std::nullopt},
        {"a token", Value(QStringLiteral("ZRV-STORED")), QStringLiteral("ZRV-STORED")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case writes nothing and relies on the box still being untouched, so it has to
        // stay first. The value of the last case remains stored and is used after the loop.
        if (c.stored)
            runTask(HiveManager::setKeyValue(m_service->configBox(), BoxKey(SettingsKey::initialSeqToken), *c.stored));
        EXPECT_EQ(signUp->storedSeqToken(), c.token);
    }

    key.setText(QStringLiteral("typed"));
    ASSERT_NE(openWizard(), nullptr);
    // Opening the wizard lets the stored token replace whatever was typed in the field.
    EXPECT_EQ(key.text(), QStringLiteral("ZRV-STORED"));
}

TEST_F(SignUpTest, TheScreenRegistrationBindsThePairingKeyField)
{
    // Registration points the service at the pairing screen's own controller instead of key.
    // Writing through the service and reading from the pairing screen shows that both use the same
    // one.
    SignUpDesktopScreen::registerScreens();
    pairingKeyController().clear();
    signUp->seqTokenController().setText(QStringLiteral("ZRV-TEST"));
    EXPECT_EQ(pairingKeyController().text(), QStringLiteral("ZRV-TEST"));
    runTask(signUp->resetSeqTokenController());
    EXPECT_TRUE(pairingKeyController().text().isEmpty());
    // The opener and the pairing controller live outside the fixture, so the opener is emptied and
    // the service pointed back at key before the test ends.
    setSignUpOpener({});
    signUp->setSeqTokenController(&key);
}

TEST_F(SignUpTest, TheTerminalResetForgetsTheWizardsKeyThroughTheRegistration)
{
    ProviderScope session;
    registerSignUp(session);
    runTask(HiveManager::setKeyValue(m_service->configBox(), BoxKey(SettingsKey::initialSeqToken), Value(QStringLiteral("ZRV-KEPT"))));
    ASSERT_EQ(storedToken(), QStringLiteral("ZRV-KEPT"));
    signUp->seqTokenController().setText(QStringLiteral("ZRV-KEPT"));
    // An assertion and not an expectation, because the next line calls the hook and must not do so
    // while it is empty.
    ASSERT_TRUE(sessionExitHooks().resetSeqToken) << "the sign-up registration fills the reset's step";
    sessionExitHooks().resetSeqToken();
    // The hook is called without a task to wait on, so both effects, the emptied store and the
    // emptied field, are polled for.
    EXPECT_TRUE(eventually([&] { return !storedToken() && signUp->seqTokenController().text().isEmpty(); }));
    // The hooks are shared beyond this test. Emptying them keeps later tests from calling into a
    // service that has been unregistered.
    sessionExitHooks() = SessionExitHooks{};
    setSignUpOpener({});
    signUp->setSeqTokenController(&key);
}

} // namespace
} // namespace zarv::test
