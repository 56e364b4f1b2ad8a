// The customer form and the note form against the fake back-office: the suggested code, the
// body of a new person and of a company in the back-office's key order, the sync and reload
// that follow, the field checks, the ERP and manager refusals, a code asked again at save,
// editing with the masked register number, the notes block and the note dialog.
#include "customer_registry_fixture.h"

#include "kit/controls/default_check_button.h"
#include "kit/controls/default_select_option_tile.h"
#include "kit/controls/qir_loading.h"
#include "backend/network/backoffice_writes.h"
#include "support/lost_reply_arrange.h"
#include "utilities/clock.h"

#include <gtest/gtest.h>

namespace zarv::test {
namespace {

using Json = nlohmann::ordered_json;
// Requested after a save the back-office accepts. A refused save must leave this path untouched,
// which the refusal test checks.
const QString kSyncStart = QStringLiteral("/m25_new/v2/inventory_pos_sync_start/");
// Asked when the form opens for a new customer, and again at save if no code arrived. A customer
// that already has a code does not cause this request.
const QString kSuggest = QStringLiteral("/b10/suggest_code/customer_code/");

// Drives the form the way a user would: openForm puts it in a dialog, fill types into its fields,
// and save runs the action the form handed to the dialog. The results are then read from three
// places: the requests the fake back-office recorded, the toasts, and the shared registry state.
class CustomerFormTest : public CustomerRegistryFixture {
protected:
    /// The form as the sale template's "addCustomer" / "edit_customer" opens it.
    AddCustomerScreen* openForm(std::optional<PosCustomerModel> customer)
    {
        // Each call makes a new handler, so save() acts on the form opened last. The same handler
        // goes to the form and to the dialog box, which is how the form's actions reach the
        // dialog.
        handler = std::make_shared<DialogHandler>();
        auto* form = qobject_cast<AddCustomerScreen*>(templateForms().customer(true, handler, std::move(customer)));
        // This is EXPECT and not ASSERT because gtest's fatal assertions return without a value,
        // and this function has to return the form.
        EXPECT_NE(form, nullptr);
        kit.dialogs.showCustomDialogBox(form, QStringLiteral("Харилцагч бүртгэх"), {.handler = handler});
        DialogWindow::settle(kit.dialogs.topDialog());
        settle();
        return form;
    }
    // Runs the dialog's single action through the handler, without a click on the button. An
    // ASSERT that fails here leaves only this helper and the calling test goes on, so callers
    // check the outcome themselves, mostly with received() or writesNothing().
    void save()
    {
        ASSERT_TRUE(handler->actions());
        ASSERT_EQ(handler->actions()->size(), 1);
        EXPECT_EQ(handler->actions()->first().label, QStringLiteral("Хадгалах"));
        handler->actions()->first().onTap();
        settle();
    }
    // Fills in a person that passes the field checks: both names, a phone, and a register number
    // of two Cyrillic letters and eight digits. Type, class, email and code stay as the form set
    // them, so a test can spoil one field and know that it alone causes the refusal.
    void fillPerson(AddCustomerScreen* form)
    {
        fill(form, QStringLiteral("last_name"), QStringLiteral("Дорж"));
        fill(form, QStringLiteral("first_name"), QStringLiteral("Ариун"));
        fill(form, QStringLiteral("phone"), QStringLiteral("99887766"));
        fill(form, QStringLiteral("register_no"), QStringLiteral("УБ99112233"));
    }
    // Parses the body of the latest request to the path. With no request it gives a null Json,
    // because last() may not be called on an empty list. Wait with received() before relying on
    // the result.
    Json sentBody(const QString& path)
    {
        const QList<fake::RecordedRequest> sent = backend.requestsTo(path);
        return sent.isEmpty() ? Json() : Json::parse(sent.last().body.toStdString());
    }
    // Gives the keys in the order they were sent. This works because Json is ordered_json, which
    // keeps the order of the parsed text; plain nlohmann::json would sort the keys and hide a
    // wrong order.
    static std::vector<std::string> keysOf(const Json& map)
    {
        std::vector<std::string> keys;
        for (auto it = map.begin(); it != map.end(); ++it)
            keys.push_back(it.key());
        return keys;
    }
    // Looks at what was recorded since the last clearRequests(). GETs are allowed, so a reload
    // does not count as a write. The prefix match covers both a new customer, posted to the path
    // itself, and an edit, posted to the path plus the id.
    bool writesNothing() const
    {
        for (const fake::RecordedRequest& request : backend.requests())
            if (request.path.startsWith(kCustomerPath) && request.method != "GET")
                return false;
        return true;
    }

    /// The note form of the dialog `route` once it is shown; null without one.
    CustomerNoteAdd* noteForm(DialogRoute* route)
    {
        if (!route)
            return nullptr;
        DialogWindow::settle(route);
        settle();
        return route->findChild<CustomerNoteAdd*>();
    }

    // Set by openForm and read by save(), so save() needs a form opened first.
    std::shared_ptr<DialogHandler> handler;
};

TEST_F(CustomerFormTest, ANewPersonIsSentInKeyOrderThenSyncedReloadedAndTheDialogCloses)
{
    signIn("301");
    AddCustomerScreen* form = openForm(std::nullopt);
    // The code arrives in a reply after the form opens, and the field is disabled, so the test has
    // to wait for it and cannot type it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->field(QStringLiteral("user_code"))->text().isEmpty(); }, kPatienceMs));
    EXPECT_EQ(form->field(QStringLiteral("user_code"))->text(), QStringLiteral("CUS000041"));
    EXPECT_FALSE(form->field(QStringLiteral("user_code"))->settings().enabled) << "never typed";
    EXPECT_EQ(form->typeTile()->valueView()->text(), QStringLiteral("Иргэн"));
    EXPECT_EQ(form->classTile()->valueView()->text(), QStringLiteral("Худалдан авагч"));
    EXPECT_EQ(form->field(QStringLiteral("last_name"))->objectName(), QStringLiteral("customer_add_input_last_name"));
    fillPerson(form);
    saveScreenshot(kit.window, QStringLiteral("customer_registry_add_form"));
    // Drops the traffic of opening the form, so that the requests checked below come from the
    // save.
    backend.clearRequests();
    save();
    ASSERT_TRUE(received(kCustomerPath));
    const Json body = sentBody(kCustomerPath);
    EXPECT_EQ(keysOf(body), (std::vector<std::string>{"hdr", "dtl"}));
    EXPECT_EQ(body["dtl"], Json::array());
    EXPECT_EQ(keysOf(body["hdr"]), (std::vector<std::string>{"is_person", "is_taxable", "name", "is_active", "is_customer",
                                                               "is_supplier", "phone", "email", "register_no", "code", "notes",
                                                               "last_name"}));
    // Compares values as well as order. The two fields left untouched differ: email goes out as
    // null, notes as an empty string. The first name is sent as "name".
    EXPECT_EQ(body["hdr"].dump(),
              R"({"is_person":true,"is_taxable":false,"name":"Ариун","is_active":true,"is_customer":true,"is_supplier":false,)"
              R"("phone":"99887766","email":null,"register_no":"УБ99112233","code":"CUS000041","notes":"","last_name":"Дорж"})");
    ASSERT_TRUE(received(kSyncStart)) << "a sync follows";
    ASSERT_TRUE(received(kCustomerListPath)) << "and a reload of the registry";
    EXPECT_TRUE(toasted(QStringLiteral("Харилцагч амжилттай бүртгэгдлээ"))) << toastText().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return kit.dialogs.openDialogs().isEmpty(); }, kPatienceMs)) << "the dialog closes";
    EXPECT_EQ(customers().state().customers.size(), 4);
}

TEST_F(CustomerFormTest, ACompanyIsSentWithoutLastNameAndTakesSevenDigits)
{
    signIn("301");
    AddCustomerScreen* form = openForm(std::nullopt);
    form->chooseType(false);
    // False picks the supplier class: is_customer goes out false and is_supplier true. In
    // chooseType above, false picks a company.
    form->chooseClass(false);
    settle();
    EXPECT_EQ(form->typeTile()->valueView()->text(), QStringLiteral("Байгууллага"));
    EXPECT_EQ(form->classTile()->valueView()->text(), QStringLiteral("Бэлтгэн нийлүүлэгч"));
    // isVisibleTo asks whether the field would show if the form did, so the answer does not depend
    // on the window being on screen.
    EXPECT_FALSE(form->field(QStringLiteral("last_name"))->isVisibleTo(form));
    EXPECT_EQ(form->field(QStringLiteral("register_no"))->settings().maxLength, 7);
    // A company's name goes into the first_name field, since the last name is hidden. The phone
    // below contains a dot and must be sent exactly as typed.
    fill(form, QStringLiteral("first_name"), QStringLiteral("Таван Богд ХХК"));
    fill(form, QStringLiteral("phone"), QStringLiteral("7011.22"));
    fill(form, QStringLiteral("email"), QStringLiteral("info@tavan.mn"));
    fill(form, QStringLiteral("register_no"), QStringLiteral("1234567"));
    tap(form->taxableRow());
    save();
    ASSERT_TRUE(received(kCustomerPath));
    const Json hdr = sentBody(kCustomerPath)["hdr"];
    EXPECT_FALSE(hdr.contains("last_name"));
    EXPECT_EQ(hdr["is_person"], false);
    EXPECT_EQ(hdr["is_taxable"], true);
    EXPECT_EQ(hdr["is_customer"], false);
    EXPECT_EQ(hdr["is_supplier"], true);
    EXPECT_EQ(hdr["phone"], "7011.22");
    EXPECT_EQ(hdr["email"], "info@tavan.mn");
}

TEST_F(CustomerFormTest, AFaultyFieldSendsNothingAndMarksIt)
{
    signIn("301");
    struct Case {
        const char* field;
        const char* typed;
    };
    // Each case spoils one field of a valid person. Blanks count as empty, an address ending in
    // the five letters "shops" is refused, "УБ9911223" has seven digits where eight are needed,
    // and "UB99112233" has Latin letters in place of Cyrillic ones.
    const Case cases[] = {
        {"last_name", ""},           {"first_name", "  "},          {"phone", ""},
        {"email", "a@b.shops"},      {"register_no", "УБ9911223"},  {"register_no", "UB99112233"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + c.typed);
        AddCustomerScreen* form = openForm(std::nullopt);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->field(QStringLiteral("user_code"))->text().isEmpty(); }, kPatienceMs));
        fillPerson(form);
        // The typed text is read as UTF-8 because some cases hold Cyrillic; the field names are
        // plain ASCII.
        fill(form, QString::fromLatin1(c.field), QString::fromUtf8(c.typed));
        backend.clearRequests();
        save();
        EXPECT_TRUE(writesNothing());
        EXPECT_TRUE(form->field(QString::fromLatin1(c.field))->error()) << "marked";
        // Still idle means the save stopped at the field check. A save the back-office refuses
        // ends as finished instead.
        EXPECT_EQ(form->phase(), CustomerScreenState::idle);
        // Removes the dialog that the refused save left open, so the next case starts without it.
        delete kit.dialogs.topDialog();
        settle();
    }
}

TEST_F(CustomerFormTest, WithTheErpLinkOrForACashierTheFormSaysSoAsItOpensAndASaveSendsNothing)
{
    struct Case {
        const char* name;
        bool erp;
        const char* signedIn;
        QString toast;
    };
    // Each case has one reason to refuse: 301 passes the manager check, so only the ERP link stops
    // it, while 302 is stopped for being a cashier with no ERP link.
    const Case cases[] = {
        {"ERP link", true, "301", QStringLiteral("Энэ үйлдэлийг хийх боломжгүй байна. (Odoo ERP холбогдсон байна)")},
        {"cashier", false, "302", QStringLiteral("Зөвхөн менежер энэ үйлдлийг зөвшөөрнө.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored before the form opens, because the form already tells of the ERP link on opening.
        storePosInfo(c.erp);
        signIn(c.signedIn);
        AddCustomerScreen* form = openForm(std::nullopt);
        EXPECT_TRUE(toasted(c.toast)) << "told as the form opens: " << toastText().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->field(QStringLiteral("user_code"))->text().isEmpty(); }, kPatienceMs));
        fillPerson(form);
        backend.clearRequests();
        save();
        EXPECT_TRUE(toasted(c.toast)) << toastText().toStdString();
        // Stricter than writesNothing(): not even a GET may go out. The wait for the code above
        // keeps the suggestion request from landing after clearRequests().
        EXPECT_TRUE(backend.requests().isEmpty());
        delete kit.dialogs.topDialog();
        settle();
    }
}

TEST_F(CustomerFormTest, ACodeThatCouldNotBeSuggestedIsAskedAgainAtSave)
{
    signIn("301");
    // The last argument limits the failure to one reply, so the second request, made at save, gets
    // the usual code.
    backend.overrideReply("GET", kSuggest, fake::errorReply(QStringLiteral("busy"), 500, "500"), 1);
    AddCustomerScreen* form = openForm(std::nullopt);
    // Waits until the failing reply has been asked for. Otherwise the save could meet it and the
    // second attempt would not be tested.
    ASSERT_TRUE(received(kSuggest));
    settle();
    EXPECT_TRUE(form->field(QStringLiteral("user_code"))->text().isEmpty());
    fillPerson(form);
    save();
    ASSERT_TRUE(received(kCustomerPath));
    EXPECT_EQ(sentBody(kCustomerPath)["hdr"]["code"], "CUS000041");
}

TEST_F(CustomerFormTest, ARefusedSaveToastsItsMessageAndKeepsTheForm)
{
    signIn("301");
    // Here 200 goes with the code "400", so the refusal has to be recognised although the HTTP
    // status is a success.
    backend.overrideReply("POST", kCustomerPath, fake::errorReply(QStringLiteral("Регистр давхацсан"), 200, "400"), 1);
    AddCustomerScreen* form = openForm(std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->field(QStringLiteral("user_code"))->text().isEmpty(); }, kPatienceMs));
    fillPerson(form);
    save();
    EXPECT_TRUE(toasted(QStringLiteral("Регистр давхацсан")));
    // The request was made and answered, so the phase is finished and not idle. The dialog and the
    // typed values stay for another try, and no sync follows.
    EXPECT_EQ(form->phase(), CustomerScreenState::finished);
    EXPECT_FALSE(kit.dialogs.openDialogs().isEmpty());
    EXPECT_EQ(form->field(QStringLiteral("first_name"))->text(), QStringLiteral("Ариун"));
    EXPECT_TRUE(backend.requestsTo(kSyncStart).isEmpty());
}

TEST_F(CustomerFormTest, EditingShowsAPersonsNumberMaskedAndPostsToTheCustomersPath)
{
    signIn("301");
    // The registry has to be loaded first, as listed("2001") takes the customer from it.
    runTask(customers().downloadCustomers());
    AddCustomerScreen* form = openForm(listed("2001"));
    // The mask keeps the first three characters and the last one: УБ88010155 becomes УБ8, six
    // stars and 5.
    EXPECT_EQ(form->field(QStringLiteral("register_no"))->text(), QStringLiteral("УБ8******5"));
    EXPECT_EQ(form->field(QStringLiteral("user_code"))->text(), QStringLiteral("CUS000001"));
    EXPECT_TRUE(backend.requestsTo(kSuggest).isEmpty()) << "a stored code is not asked for";
    save();
    EXPECT_TRUE(writesNothing()) << "the masked number must be typed again";
    fill(form, QStringLiteral("register_no"), QStringLiteral("УБ88010155"));
    fill(form, QStringLiteral("first_name"), QStringLiteral("Мөнхөө"));
    save();
    ASSERT_TRUE(received(kCustomerPath + QStringLiteral("2001/")));
    EXPECT_EQ(sentBody(kCustomerPath + QStringLiteral("2001/"))["hdr"]["name"], "Мөнхөө");
    // The new name must reach the registry list, not just the request. findListed is tested first
    // because the row may be absent while the list reloads.
    ASSERT_TRUE(QTest::qWaitFor([&] { return findListed("2001") && findListed("2001")->name == QStringLiteral("Мөнхөө"); }, kPatienceMs));
}

TEST_F(CustomerFormTest, TheReadOnlyFormShowsTheNotesBlockAndItsToggle)
{
    runTask(customers().downloadCustomers());
    const PosCustomerModel customer = listed("2001");
    runTask(customers().downloadCustomerNote(customer));
    // Built directly, with no dialog and a null handler, because the read-only form has nothing to
    // save.
    AddCustomerScreen form(scope, false, nullptr, customer);
    kit.place(&form, QSize(900, 800));
    settle();
    EXPECT_TRUE(form.shownNotes().isEmpty());
    EXPECT_NE(form.findChild<QWidget*>(QStringLiteral("customer_note_empty")), nullptr);
    EXPECT_NE(form.addNoteButton(), nullptr);
    // The notes go straight to the back-office, so the form sees them only after the next
    // download. All three carry the same date, so "newest first" here has to follow the order in
    // which they were added.
    for (const char* text : {"Эхний", "Хоёр дахь", "Сүүлийн"})
        runTask(core->addCustomerNote(Json{{"customer", "2001"}, {"note", text}, {"date", "2025-03-07"}, {"tags", Json::array()}}));
    runTask(customers().downloadCustomerNote(customer));
    settle();
    EXPECT_EQ(form.shownNotes(), QStringList{QStringLiteral("Сүүлийн")}) << "newest first";
    ASSERT_NE(form.notesToggle(), nullptr);
    // Folded, the block shows one of the three notes, so the toggle counts the other 3 - 1 = 2.
    EXPECT_TRUE(form.notesToggle()->text().startsWith(QStringLiteral("Хуучин тэмдэглэлүүд харах (2)")));
    form.toggleNotes();
    settle();
    EXPECT_EQ(form.shownNotes(), (QStringList{QStringLiteral("Сүүлийн"), QStringLiteral("Хоёр дахь"), QStringLiteral("Эхний")}));
    EXPECT_TRUE(form.notesToggle()->text().startsWith(QStringLiteral("Хураангуйлах")));
    EXPECT_FALSE(form.field(QStringLiteral("first_name"))->settings().enabled);
    saveScreenshot(kit.window, QStringLiteral("customer_registry_notes"));
}

TEST_F(CustomerFormTest, TheNoteDialogSavesNothingForBlanksAndANoteWithTodaysDate)
{
    runTask(customers().downloadCustomers());
    const PosCustomerModel customer = listed("2001");
    runTask(customers().downloadCustomerNote(customer));
    DialogRoute* route = CustomerNoteAdd::open(scope, customer);
    CustomerNoteAdd* note = noteForm(route);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->noteField()->hintText(), QStringLiteral("Тэмдэглэл орууна уу ..."));
    EXPECT_FALSE(pressButton(route, QStringLiteral("Хадгалах"))) << "disabled while empty";
    // Typed through the editor like key presses. Blanks are enough to enable the button, so it is
    // the save itself that has to turn them away.
    typeText(note->noteField()->editor(), QStringLiteral("   "));
    settle();
    backend.clearRequests();
    ASSERT_TRUE(pressButton(route, QStringLiteral("Хадгалах"))) << "blanks enable it";
    settle();
    EXPECT_TRUE(backend.requestsTo(kNotePath).isEmpty());
    EXPECT_FALSE(kit.dialogs.openDialogs().isEmpty());

    // Clears the blanks first, so that the note sent is exactly the text typed next.
    note->noteField()->setText(QString());
    typeText(note->noteField()->editor(), QStringLiteral("Хүргэлт 18 цагаас хойш"));
    settle();
    ASSERT_TRUE(pressButton(route, QStringLiteral("Хадгалах")));
    ASSERT_TRUE(received(kNotePath));
    // Uses the application's Clock and not the system time, as the test clock can be moved. The
    // first ten characters of an ISO 8601 time are the date, as in "2025-03-07".
    const QString today = Clock::instance().now().toIso8601().left(10);
    EXPECT_EQ(Json::parse(backend.requestsTo(kNotePath).first().body.toStdString())["hdr"].dump(),
              R"({"customer":"2001","note":"Хүргэлт 18 цагаас хойш","date":")" + today.toStdString() + R"(","tags":[]})");
    EXPECT_TRUE(toasted(CustomerNoteAdd::savedMessage()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return kit.dialogs.openDialogs().isEmpty(); }, kPatienceMs));
    // The test does not download the notes again, so the save itself must have refreshed them. The
    // new note comes first.
    ASSERT_TRUE(customers().state().selectedDetails);
    EXPECT_EQ(customers().state().selectedDetails->first().value("note", ""), "Хүргэлт 18 цагаас хойш");
}

TEST_F(CustomerFormTest, ANoteWhoseReplyIsLostIsReadBackAndSavedOnce)
{
    runTask(customers().downloadCustomers());
    const PosCustomerModel customer = listed("2001");
    runTask(customers().downloadCustomerNote(customer));
    const QString detailPath = kCustomerPath + QStringLiteral("2001/");
    int round = 0;
    for (const Lost lost : kLosses) {
        SCOPED_TRACE(nameOf(lost));
        // Notes pile up on the same customer from round to round, so each round needs its own text
        // ("Тэмдэглэл 1", "Тэмдэглэл 2" and so on) for the counts below to concern that round
        // alone.
        const QString text = QStringLiteral("Тэмдэглэл %1").arg(++round);
        // The toasts of the round before run out first.
        clock.advance(std::chrono::minutes(1));
        settle();
        const auto shown = [&] { return kit.toastMessages(); };
        backend.clearRequests();
        DialogRoute* route = CustomerNoteAdd::open(scope, customer);
        CustomerNoteAdd* note = noteForm(route);
        ASSERT_NE(note, nullptr);
        typeText(note->noteField()->editor(), text);
        settle();
        // Set up after the dialog has opened and just before the press, so the loss hits the save
        // and the lookup after it, not the earlier requests.
        arrangeLost(backend, lost, kNotePath, detailPath);
        ASSERT_TRUE(pressButton(route, QStringLiteral("Хадгалах")));
        ASSERT_TRUE(received(kNotePath));
        passTimeOut(backend, clock, lost, kNotePath);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shown().isEmpty(); }, kPatienceMs)) << "the outcome is told";
        settle();
        // The dialog either closed by itself, because the note was found on reading back, or
        // stayed open after a refusal or a failed lookup. In the second case the user's next press
        // is played here.
        if (!kit.dialogs.openDialogs().isEmpty()) {
            EXPECT_FALSE(toldAtOnce(lost)) << "only a refusal, or an outcome not known yet, keeps the note for another save: "
                                           << shown().join('|').toStdString();
            EXPECT_EQ(shown().contains(writeOutcomeNotKnownText()), lost == Lost::droppedAndLookupFails);
            ASSERT_TRUE(pressButton(route, QStringLiteral("Хадгалах")));
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return kit.dialogs.openDialogs().isEmpty(); }, kPatienceMs)) << "the note dialog closes";
        // With droppedAndLookupFails the button is pressed twice and still one POST is expected:
        // the second press has to look for the note before sending it again. Only a refusal, where
        // nothing was stored, leads to a second POST.
        EXPECT_EQ(backend.requestsTo(kNotePath).size(), lost == Lost::refused ? 2 : 1) << "sent again only after a refusal";
        EXPECT_EQ(shown().contains(writeFoundDoneText()), lost != Lost::refused) << shown().join('|').toStdString();
        // The back-office holds the note once, and so do the notes shown.
        const auto count = [&text](const QList<Json>& notes) {
            return std::count_if(notes.cbegin(), notes.cend(), [&](const Json& n) { return n.value("note", "") == text.toStdString(); });
        };
        // Read from the back-office directly, apart from the registry state, so a note stored
        // twice shows up even if the screen lists it once.
        const GenericResponse detail = runTask(sharedApi->customerDetails(customer));
        const Json heldNotes = detail.ret.value("customer_notes", Json::array());
        EXPECT_EQ(count(QList<Json>(heldNotes.begin(), heldNotes.end())), 1);
        ASSERT_TRUE(customers().state().selectedDetails);
        EXPECT_EQ(count(*customers().state().selectedDetails), 1);
        // Clears dialogs that a failed expectation may have left open, so that one bad round does
        // not disturb the next.
        for (DialogRoute* open : kit.dialogs.openDialogs())
            delete open;
        settle();
    }
}

} // namespace
} // namespace zarv::test
