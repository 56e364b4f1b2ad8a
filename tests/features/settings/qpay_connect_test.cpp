// The QPay merchant form against the fake back-office: validation, the values as typed, the
// manager's authorisation, the replies and the stored credentials.

#include "backend/domain/pos_service.h"
#include "backend/domain/user_service.h"
#include "backend/network/api_fixture.h"
#include "backend/network/backoffice_writes.h"
#include "features/settings/presentation/payment_types_screen.h"
#include "foundation/runtime/task_runner.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/qir_loading.h"
#include "kit/dialogs/manager_auth_dialog.h"

#include "support/kit_driver.h"
#include "support/lost_reply_arrange.h"
#include "support/run_task.h"
#include "support/screenshot.h"

#include <QLineEdit>
#include <QTest>

namespace zarv::test {

namespace {

using fake::Json;

// The path the form posts a merchant to; counting requests to it tells how often a registration
// was sent.
const QString kMerchantPath = QStringLiteral("/m25_new/qpay/create_merchant/");
// The path the POS information is read from after a save. The lost-reply cases also pass it to
// arrangeLost, where a lookup can be made to fail.
const QString kQPayPosInfoPath = QStringLiteral("/m25_new/inventory_pos_info/");

// The level is the part that matters to the form: a manager saves directly, a cashier is asked for
// a manager first.
UserModel qpayUserOf(const char* level)
{
    UserModel user;
    user.pk = QStringLiteral("7");
    user.code = QStringLiteral("1001");
    user.userLevel = QString::fromLatin1(level);
    return user;
}

} // namespace

// Each test opens the real form in a window, fills it, runs save() and compares the requests the
// fake back-office recorded with the toasts and with whether the form closed. The constructor
// prepares the easy path, a manager and an accepted merchant, and a test overrides what it wants
// to go wrong.
class QPayConnectTest : public ApiFixture {
protected:
    QPayConnectTest()
    {
        registerSessionServices();
        users->setUser(qpayUserOf("manager"));
        backend.overrideReply("POST", kMerchantPath, fake::okReply(Json{{"merchant_id", "QPM-1"}}));
        // Drops whatever signing in has sent, so the counts in the tests start at zero.
        backend.clearRequests();
    }
    /// Opens the form from the other payment methods page.
    QPayConnectScreen* openForm()
    {
        // Each call replaces the page, so a test may open the form several times, provided the
        // previous form has gone.
        page = std::make_unique<PaymentTypesScreen>(&kit.window);
        page->openQPayForm();
        QPayConnectScreen* form = nullptr;
        // The form appears some time after the call, so it is polled for. On a time-out this
        // returns null, which is why the callers assert on the result.
        EXPECT_TRUE(QTest::qWaitFor([&] { return (form = kit.window.findChild<QPayConnectScreen*>()) != nullptr; }, 5000));
        return form;
    }
    static void fill(QPayConnectScreen* form, const QString& user, const QString& password, const QString& code)
    {
        form->usernameField()->setText(user);
        form->passwordField()->setText(password);
        form->invoiceCodeField()->setText(code);
    }
    QList<fake::RecordedRequest> merchantRequests() const { return backend.requestsTo(kMerchantPath); }
    // Goes by the widget in the window's tree, so it stays true until the closed dialog has really
    // been removed.
    bool formOpen() const { return kit.window.findChild<QPayConnectScreen*>() != nullptr; }

    KitWindow kit{QSize(1280, 800)};
    std::unique_ptr<PaymentTypesScreen> page;
};

TEST_F(QPayConnectTest, ABlankFieldSendsNothingAndTheFieldsAreThenCheckedWhileTyping)
{
    QPayConnectScreen* form = openForm();
    ASSERT_NE(form, nullptr);
    // Three spaces count as blank, though the field is not empty; the other two fields are valid,
    // so the user name alone stops the save.
    fill(form, QStringLiteral("   "), QStringLiteral("p"), QStringLiteral("INV"));
    // Checking while typing starts with the first failed save, so a form just opened does not show
    // errors in fields nobody has reached.
    EXPECT_FALSE(form->validatesWhileTyping());
    runTask(form->save());
    EXPECT_TRUE(merchantRequests().isEmpty());
    EXPECT_TRUE(form->usernameField()->error().has_value());
    EXPECT_TRUE(form->validatesWhileTyping());
    saveScreenshot(kit.window, QStringLiteral("qpay_connect_form_invalid"));
    // A character clears the red border at once.
    QTest::keyClicks(form->usernameField()->lineEdit(), QStringLiteral("x"));
    EXPECT_FALSE(form->usernameField()->error().has_value());
}

TEST_F(QPayConnectTest, TheValuesReachTheBackOfficeAsTypedAndSuccessClosesEvenWhenTheRefetchFails)
{
    // The merchant is accepted and then the refetch fails: the save has already succeeded, so the
    // form must still close and report success.
    backend.overrideReply("GET", kQPayPosInfoPath, fake::errorReply(QStringLiteral("ПОС олдсонгүй")));
    QPayConnectScreen* form = openForm();
    ASSERT_NE(form, nullptr);
    // The spaces around the user name must arrive unchanged. Blankness is judged on the trimmed
    // text, but the text sent is the one typed.
    fill(form, QStringLiteral(" u "), QStringLiteral("secret"), QStringLiteral("INV_1"));
    runTask(form->save());
    const QList<fake::RecordedRequest> sent = merchantRequests();
    ASSERT_EQ(sent.size(), 1);
    const Json body = Json::parse(sent.first().body.toStdString());
    // Compares the whole body, so an extra, missing or renamed field fails too.
    EXPECT_EQ(body, Json({{"hdr", {{"merchant_username", " u "}, {"merchant_password", "secret"}, {"merchant_invoice_code", "INV_1"}}}}));
    EXPECT_FALSE(backend.requestsTo(kQPayPosInfoPath).isEmpty()) << "the POS information is fetched again";
    EXPECT_TRUE(kit.toastMessages().contains(QPayConnectScreen::successMessage()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !formOpen(); }, 5000)) << "the dialog closes";
}

TEST_F(QPayConnectTest, AFailureShowsTheReplysMessageOrTheFallbackAndKeepsTheForm)
{
    struct Case {
        const char* name;
        fake::Reply reply;
        QString toast;
    };
    const Case cases[] = {
        {"with message", fake::errorReply(QStringLiteral("Нэвтрэх нэр буруу")), QStringLiteral("Нэвтрэх нэр буруу")},
        {"without message", fake::Reply::json(R"({"status_code":"error"})"), QPayConnectScreen::failureMessage()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the reply set by the constructor or the previous case, so that just this case's
        // reply is in force.
        backend.clearOverrides();
        backend.overrideReply("POST", kMerchantPath, c.reply);
        QPayConnectScreen* form = openForm();
        ASSERT_NE(form, nullptr);
        fill(form, QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("c"));
        runTask(form->save());
        EXPECT_TRUE(kit.toastMessages().contains(c.toast)) << kit.toastMessages().join('|').toStdString();
        EXPECT_TRUE(formOpen());
        EXPECT_FALSE(form->isBusy());
        EXPECT_EQ(form->usernameField()->text(), QStringLiteral("u"));
        ASSERT_NE(kit.dialogs.topDialog(), nullptr);
        // A failed save leaves the form open. It must be closed and gone before the next case, or
        // openForm would find this old one.
        kit.dialogs.topDialog()->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !formOpen(); }, 5000));
    }
}

TEST_F(QPayConnectTest, AMerchantIsRegisteredOnceWhateverBecomesOfItsReply)
{
    // The canned success would answer without anything being registered. Cleared, the fake handles
    // the merchant itself, and the POS information can be compared at the end.
    backend.clearOverrides();
    for (const Lost lost : kLosses) {
        SCOPED_TRACE(nameOf(lost));
        backend.clearRequests();
        // A different user name for each kind of loss, so the final check cannot pass on what an
        // earlier round stored.
        const QString username = QStringLiteral("merchant%1").arg(static_cast<int>(lost));
        QPayConnectScreen* form = openForm();
        ASSERT_NE(form, nullptr);
        fill(form, username, QStringLiteral("p"), QStringLiteral("INV_1"));
        arrangeLost(backend, lost, kMerchantPath, kQPayPosInfoPath);
        // Toasts pile up over the rounds, so a new one is recognised by the count growing.
        const qsizetype toastsBefore = kit.toastMessages().size();
        startDetached(form->save(), QStringLiteral("save"));
        if (lost == Lost::heldPastTimeOut) {
            // The request must have reached the back-office before the clock moves; otherwise it
            // would not yet be waiting and could not time out. Advancing the clock by 46 seconds
            // spares the test the real wait, and the late reply is released afterwards.
            ASSERT_TRUE(QTest::qWaitFor([&] { return backend.heldReplies(kMerchantPath) >= 1; }, 5000));
            clock.advance(std::chrono::seconds(46));
            backend.releaseHeld(kMerchantPath);
        }
        // Two ways for the save to end: the form closes, or it stays with a new toast and is no
        // longer busy.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !formOpen() || (kit.toastMessages().size() > toastsBefore && !form->isBusy()); }, 5000));
        if (formOpen()) {
            EXPECT_FALSE(toldAtOnce(lost)) << "only a refusal, or an outcome not known yet, keeps the form for another save";
            if (lost == Lost::droppedAndLookupFails)
                EXPECT_EQ(kit.toastMessages().last(), writeOutcomeNotKnownText());
            runTask(form->save());
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !formOpen(); }, 5000)) << "the form closes once the merchant is registered";
        if (lost != Lost::refused)
            EXPECT_TRUE(kit.toastMessages().contains(writeFoundDoneText())) << kit.toastMessages().join('|').toStdString();
        // A refused merchant was not registered, so the second save has to send it again: two
        // requests. In the other cases it had arrived, so even a second save must find that out by
        // looking it up, and the count stays at one.
        EXPECT_EQ(merchantRequests().size(), lost == Lost::refused ? 2 : 1) << "never sent again blind";
        const std::optional<InfoModel> info = pos->posInfo();
        ASSERT_TRUE(info.has_value());
        EXPECT_TRUE(info->qpayConfigured) << "the till holds what the back-office does";
        // The user name is kept encoded in the POS information, so it is decoded before comparing.
        EXPECT_EQ(QPayConnectScreen::decodeStored(info->qpayUsername), username);
    }
}

TEST_F(QPayConnectTest, ACashierIsAskedForAManagerBeforeAnythingIsSent)
{
    users->setUser(qpayUserOf("cashier"));
    QPayConnectScreen* form = openForm();
    ASSERT_NE(form, nullptr);
    fill(form, QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("c"));
    // Detached, since the save waits for the manager's dialog, which the test has yet to answer.
    startDetached(form->save(), QStringLiteral("save"));
    ManagerAuthDialog* gate = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (gate = kit.window.findChild<ManagerAuthDialog*>()) != nullptr; }, 5000));
    EXPECT_TRUE(merchantRequests().isEmpty());
    gate->cancel();
    // Gives a request wrongly sent after the cancellation time to arrive before the list is
    // checked again.
    QTest::qWait(50);
    EXPECT_TRUE(merchantRequests().isEmpty());
    EXPECT_TRUE(formOpen());
}

TEST_F(QPayConnectTest, AConnectedQPayFillsTheUserNameAndInvoiceCodeButNeverThePassword)
{
    InfoModel info;
    info.qpayConfigured = true;
    // The user name and password are held as Base64 of their UTF-8 bytes, the invoice code as
    // plain text. A non-Latin name checks that decoding goes through UTF-8.
    info.qpayUsername = QString::fromLatin1(QStringLiteral("мерчант").toUtf8().toBase64());
    info.qpayPassword = QString::fromLatin1(QByteArray("hunter2").toBase64());
    info.qpayInvoiceCode = QStringLiteral("INV_9");
    // Stored before the form opens, because the fields are filled from it at that point.
    ASSERT_TRUE(pos->setPosInfo(info).ok());
    QPayConnectScreen* form = openForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->usernameField()->text(), QStringLiteral("мерчант"));
    EXPECT_EQ(form->passwordField()->text(), QString());
    EXPECT_EQ(form->invoiceCodeField()->text(), QStringLiteral("INV_9"));
    EXPECT_TRUE(form->passwordField()->settings().obscureText);
    QTest::qWait(600);
    saveScreenshot(kit.window, QStringLiteral("qpay_connect_form"));

    // Text that cannot be decoded gives an empty string instead of garbage in the field. The bytes
    // FF FE are valid Base64 content but cannot occur in UTF-8, so they test the second step by
    // itself; nullopt stands for nothing stored.
    EXPECT_EQ(QPayConnectScreen::decodeStored(QStringLiteral("%%%not base64")), QString());
    EXPECT_EQ(QPayConnectScreen::decodeStored(QString::fromLatin1(QByteArray("\xff\xfe", 2).toBase64())), QString()) << "not UTF-8";
    EXPECT_EQ(QPayConnectScreen::decodeStored(std::nullopt), QString());
}

} // namespace zarv::test
