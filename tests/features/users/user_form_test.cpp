// The seller and waiter forms against the fake back-office: the field rules, the payload of
// a new and an edited user, the list that follows a save, the selection copy, the busy text,
// the permission section, the compact seller list and the feature's registration.
#include "users_fixture.h"

#include "backend/network/backoffice_writes.h"
#include "features/sale/sale_feature.h"
#include "features/users/presentation/seller_list_screen.h"
#include "features/users/users_feature.h"
#include "kit/controls/default_check_selection.h"
#include "kit/controls/default_select_option_tile.h"
#include "kit/controls/qir_loading.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/navigation/screen_registry.h"
#include "support/lost_reply_arrange.h"

#include <gtest/gtest.h>

#include <QScrollArea>

namespace zarv::test {
namespace {

using Json = nlohmann::ordered_json;

// Opens the seller or waiter form in a real dialog and drives it through the handler's actions.
// Each openForm() replaces handler and dialog, so save() and dialog->done speak of the form opened
// last.
class UserFormTest : public UsersFixture {
protected:
    /// The form in an open dialog (as the add and edit buttons open it).
    UserEditScreen* openForm(UserKind kind, std::optional<UserModel> user)
    {
        // The same handler goes to the form and to the dialog options. The form publishes its
        // action there, which is how save() finds it later.
        handler = std::make_shared<DialogHandler>();
        auto* form = new UserEditScreen(scope, kind, std::move(user), handler, true);
        // The followed outcome turns done when the dialog closes, so tests wait on it to learn
        // that a save went through.
        dialog = follow(kit.dialogs.showDialogBox(form, QStringLiteral("Худалдагч бүртгэх"),
                                                  {.contentPadding = QMargins(), .handler = handler}));
        DialogWindow::settle(kit.dialogs.topDialog());
        settle();
        return form;
    }
    /// Runs the dialog's "Хадгалах" action.
    void save()
    {
        // A failed ASSERT in a helper returns from the helper only and the calling test runs on,
        // so the tests still check the outcome of a save themselves.
        ASSERT_TRUE(handler->actions());
        ASSERT_EQ(handler->actions()->size(), 1);
        EXPECT_EQ(handler->actions()->first().label, QStringLiteral("Хадгалах"));
        // Calls the action's callback itself instead of pressing a button, so whatever stops a
        // save in these tests is decided behind the callback.
        handler->actions()->first().onTap();
        settle();
    }
    // Types a set of values that passes the seller rules. Tests that need a faulty or different
    // field overwrite it afterwards, so the order is fillSeller() first, then the single fill().
    void fillSeller(UserEditScreen* form)
    {
        fill(form, QStringLiteral("last_name"), QStringLiteral("Дорж"));
        fill(form, QStringLiteral("first_name"), QStringLiteral("Ариун"));
        fill(form, QStringLiteral("register_number"), QStringLiteral("УБ99112233"));
        fill(form, QStringLiteral("phone_number"), QStringLiteral("99887766"));
        fill(form, QStringLiteral("login_code"), QStringLiteral("1003"));
        // The form of an existing user has no password field and field() gives null for it, so the
        // PIN is typed only where the field is there.
        if (form->field(QStringLiteral("password")))
            fill(form, QStringLiteral("password"), QStringLiteral("4321"));
        fill(form, QStringLiteral("notes"), QStringLiteral("Өглөөний ээлж"));
    }
    /// Picks the role labelled `label` in the role dialog as the user does: a tap on the
    /// role tile, a tap on the choice, then "Хадгалах" of the role dialog.
    void pickRole(UserEditScreen* form, const QString& label)
    {
        // Counted before the tap: with only the form open this is 1, the role dialog makes it 2,
        // and the wait at the end looks for 1 again.
        const qsizetype before = kit.dialogs.openDialogs().size();
        // The tile can lie outside the visible part of the scroll area, where a tap would not
        // reach it.
        form->findChild<QScrollArea*>()->ensureWidgetVisible(form->roleTile());
        settle();
        tap(form->roleTile());
        DialogRoute* route = topDialog();
        ASSERT_EQ(kit.dialogs.openDialogs().size(), before + 1) << "the role dialog opens over the form";
        auto* picker = route->findChild<DefaultCheckSelection*>();
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->titleLabel()->text(), QStringLiteral("Хэрэглэгчийн эрх"));
        EXPECT_EQ(picker->subtitleLabel()->text(), QStringLiteral("Хэрэглэгчийн эрх сонгоно уу"));
        // Rows are matched by their label text. When none matches, choice stays null and the
        // assertion below prints the label that was looked for.
        QWidget* choice = nullptr;
        for (QWidget* row : picker->rows())
            if (labelText(row, QStringLiteral("checkSelectionLabel")) == label)
                choice = row;
        ASSERT_NE(choice, nullptr) << label.toStdString();
        tap(choice);
        settle();
        ASSERT_TRUE(pressButton(route, QStringLiteral("Хадгалах"))) << "the role dialog's save is enabled";
        settle();
        // The role dialog may take a moment to leave the list of open dialogs, so its end is
        // waited for, up to two seconds, before the caller touches the form again.
        ASSERT_TRUE(QTest::qWaitFor([&] { return kit.dialogs.openDialogs().size() == before; }, 2000))
            << "the role dialog closes, the form stays";
        settle();
    }
    // Belongs to the form opened last; its actions hold the single save action that save() runs.
    std::shared_ptr<DialogHandler> handler;
    // Outcome of the dialog opened last; done stays false for as long as the form is open.
    std::shared_ptr<Outcome<std::optional<QVariant>>> dialog;
};

// Each case starts from a fully valid form and spoils one field, so the missing request and the
// error mark can be put down to that field alone.
TEST_F(UserFormTest, ANewSellerWithAFaultyFieldSendsNothingAndMarksIt)
{
    // User 301 is the manager among the stored users and 302 the cashier. Saving is reserved to
    // managers, so tests that expect a save to go through sign in as 301.
    signIn("301");
    struct Case {
        const char* name;
        const char* field;
        const char* typed;
    };
    // The valid register number is two Cyrillic letters and eight digits, ten characters in all.
    // One case drops a digit, another keeps the length but uses Latin letters. Three spaces as a
    // first name count as blank.
    const Case cases[] = {
        {"a code of three digits", "login_code", "123"},
        {"a PIN of two digits", "password", "12"},
        {"a register number of nine characters", "register_number", "УБ9911223"},
        {"a register number in Latin letters", "register_number", "UB99112233"},
        {"a blank first name", "first_name", "   "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserEditScreen* form = openForm(UserKind::seller, std::nullopt);
        fillSeller(form);
        // Field names are plain ASCII, but the typed text may hold Cyrillic, so it has to be
        // decoded as UTF-8. Read as Latin-1 it would turn into other characters and fail for the
        // wrong reason.
        fill(form, QString::fromLatin1(c.field), QString::fromUtf8(c.typed));
        // Forgets the requests made so far, so that the empty list below speaks of this save
        // alone.
        backend.clearRequests();
        save();
        EXPECT_TRUE(backend.requests().isEmpty());
        EXPECT_TRUE(form->field(QString::fromLatin1(c.field))->error()) << "marked";
        EXPECT_FALSE(form->isSaving());
        // From now on the field re-checks as it changes.
        fillSeller(form);
        EXPECT_FALSE(form->field(QString::fromLatin1(c.field))->error());
        // A save stopped by a field rule leaves the dialog open. It is removed by hand so that the
        // next case opens its form on its own.
        delete kit.dialogs.topDialog();
        settle();
    }
}

TEST_F(UserFormTest, ANewSellerPostsThePayloadInOrderThenTheListIsTheBackOfficesAndTheDialogCloses)
{
    signIn("301");
    UserEditScreen* form = openForm(UserKind::seller, std::nullopt);
    EXPECT_EQ(form->roleTile()->valueView()->text(), QStringLiteral("Худалдагч")) << "a new user starts as cashier";
    fillSeller(form);
    saveScreenshot(kit.window, QStringLiteral("users_seller_form_new"));
    // Holding the reply stops the save halfway. Without it the reply could arrive while save()
    // settles, and the busy state and its caption would be gone before they are checked.
    backend.holdReplies(kInsertPath);
    save();
    ASSERT_TRUE(received(kInsertPath));
    EXPECT_TRUE(form->isSaving());
    EXPECT_EQ(form->busyView()->shownCaption(), QStringLiteral("Худалдагч бүртгэж байна ..."));
    backend.releaseHeld(kInsertPath);

    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->done; }, 5000)) << toasts().join('|').toStdString();
    // Json is the ordered variant, which keeps the keys as they were sent. Comparing the dumps
    // therefore checks the order of the fields as well as their values; the default json type
    // would sort them and hide a change of order.
    const Json body = Json::parse(backend.requestsTo(kInsertPath).first().body.toStdString());
    const Json expected = Json::parse(R"({"hdr": {"employee_name": "Ариун", "code": "1003", "user_level": "cashier",
        "phone": "99887766", "last_name": "Дорж", "reg_no": "УБ99112233", "notes": "Өглөөний ээлж", "pin": "4321",
        "assigned_pos_terminal_ids": ["17"]}})");
    EXPECT_EQ(body.dump(), expected.dump());
    EXPECT_TRUE(received(kUserListPath));
    // The list after a seller's save is not narrowed to sellers: 303 is a waiter and still in it.
    // 304 is the key that the fake back-office gave the new user.
    EXPECT_EQ(pks(notifier().userLists()),
              (QStringList{QStringLiteral("301"), QStringLiteral("302"), QStringLiteral("303"), QStringLiteral("304")}));
    EXPECT_EQ(notifier().userLists().last().name, QStringLiteral("Ариун"));
    EXPECT_TRUE(toasts().contains(QStringLiteral("Хэрэглэгч амжилттай бүртгэгдлээ"))) << toasts().join('|').toStdString();
    EXPECT_FALSE(m_service->userBox()->get(BoxKey(QStringLiteral("304")))) << "the list is not stored";
}

TEST_F(UserFormTest, ANewSellerOnATerminalWithoutKeyGoesWithoutTerminalsAndAManagerRoleIsSent)
{
    signIn("301");
    // Takes the terminal's key away before the form is used. The payload must then leave the
    // terminal field out altogether, not send it empty.
    storePosInfo(std::nullopt);
    UserEditScreen* form = openForm(UserKind::seller, std::nullopt);
    fillSeller(form);
    pickRole(form, QStringLiteral("Менежер"));
    save();
    ASSERT_TRUE(received(kInsertPath));
    const Json hdr = Json::parse(backend.requestsTo(kInsertPath).first().body.toStdString())["hdr"];
    EXPECT_EQ(hdr["user_level"], "manager");
    EXPECT_TRUE(hdr.contains("pin"));
    EXPECT_FALSE(hdr.contains("assigned_pos_terminal_ids"));
}

TEST_F(UserFormTest, EditingSendsNeitherPinNorTerminalsAndTheSelectionTakesTheSentValues)
{
    signIn("301");
    // Selects the user that is about to be edited, because the checks at the end look at how the
    // save changes this selection.
    notifier().setSelected(stored("302"));
    UserEditScreen* form = openForm(UserKind::seller, stored("302"));
    EXPECT_EQ(form->field(QStringLiteral("password")), nullptr) << "an existing user's PIN is not shown";
    EXPECT_EQ(form->field(QStringLiteral("first_name"))->text(), QStringLiteral("Тэмүүлэн"));
    EXPECT_EQ(form->roleKey(), QStringLiteral("cashier"));
    fill(form, QStringLiteral("first_name"), QStringLiteral("Тэмүүжин"));
    // A register number of nine characters is refused, but an emptied one goes through here and is
    // sent as an empty string, not left out.
    fill(form, QStringLiteral("register_number"), QString());
    save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->done; }, 5000)) << toasts().join('|').toStdString();
    // An edit posts to the path of the user's own key, here ending in 302/, while a new user goes
    // to the insert path.
    const Json hdr = Json::parse(backend.requestsTo(kUserPath + QStringLiteral("302/")).first().body.toStdString())["hdr"];
    EXPECT_EQ(hdr["employee_name"], "Тэмүүжин");
    EXPECT_EQ(hdr["reg_no"], "") << "an empty register number passes";
    EXPECT_FALSE(hdr.contains("pin"));
    EXPECT_FALSE(hdr.contains("assigned_pos_terminal_ids"));

    // The selection is a mix after the save: the name comes from the form, while the PIN and the
    // employee id, which the form did not send, keep their earlier values.
    const std::optional<UserModel> selected = notifier().selected();
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->name, QStringLiteral("Тэмүүжин"));
    EXPECT_EQ(selected->pin, stored("302").pin) << "what was not sent stays";
    EXPECT_EQ(selected->employeeId, QStringLiteral("E-02"));
}

TEST_F(UserFormTest, ARefusedSaveToastsItsMessageAndKeepsTheFormOpen)
{
    signIn("301");
    backend.overrideReply("POST", kInsertPath, fake::errorReply(QStringLiteral("Код давхцаж байна"), 200, "400"));
    UserEditScreen* form = openForm(UserKind::seller, std::nullopt);
    fillSeller(form);
    save();
    // The toast is waited for, since the dialog does not close after a refusal and its outcome
    // would never turn done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return toasts().contains(QStringLiteral("Код давхцаж байна")); }, 5000));
    EXPECT_FALSE(dialog->done);
    EXPECT_FALSE(form->isSaving());
    EXPECT_EQ(form->field(QStringLiteral("first_name"))->text(), QStringLiteral("Ариун"));
    // The list is fetched again only after a save that succeeded, so a refusal must leave no list
    // request behind.
    EXPECT_TRUE(backend.requestsTo(kUserListPath).isEmpty());
}

/// One save of the form driven with each way its reply goes wrong.
struct LostSaveCase {
    // Only labels the trace of a failure; the path and the way the form is filled follow from
    // edit.
    const char* operation;
    /// Edits the stored user 302; else registers a new seller.
    bool edit = false;
};

// The first entry leaves edit at its default of false and registers a new seller, the second
// changes user 302.
const LostSaveCase kLostSaveCases[] = {{"addPosUser"}, {"editPosUser", true}};
/// A first name for each save, so that each is found once at the back-office.
const QString kNames[] = {QStringLiteral("Анар"),  QStringLiteral("Болд"),  QStringLiteral("Цэцэг"),  QStringLiteral("Дулмаа"),
                          QStringLiteral("Энхээ"), QStringLiteral("Ганбат"), QStringLiteral("Хулан"), QStringLiteral("Очир")};

// Runs both kinds of save through each kind of loss. Whatever happens to the reply, the
// back-office must end up with the user exactly once, the list must show it once and the form must
// close.
TEST_F(UserFormTest, ASaveWhoseReplyIsLostIsReadBackAndMadeOnce)
{
    signIn("301");
    // Counts on through both loops and picks the name as kNames[round - 1]. Eight names cover two
    // kinds of save with up to four losses each; a longer kLosses needs more names.
    int round = 0;
    for (const LostSaveCase& c : kLostSaveCases) {
        for (const Lost lost : kLosses) {
            SCOPED_TRACE(std::string(c.operation) + ", " + nameOf(lost));
            ++round;
            // The toasts of the round before run out first.
            clock.advance(std::chrono::minutes(1));
            settle();
            const auto shown = [&] { return toasts(); };
            backend.clearRequests();
            // Pads the round to two digits, so round 1 gives 6001 and round 8 gives 6008. The code
            // keeps four digits and differs in each round, so no two new sellers share one.
            const QString code = QStringLiteral("60%1").arg(round, 2, 10, QLatin1Char('0'));
            const QString firstName = kNames[round - 1];
            // A guarded pointer, because the form can be deleted with its dialog once the save
            // succeeds, while the lambda below still asks for it.
            QPointer<UserEditScreen> form = openForm(UserKind::seller, c.edit ? std::optional(stored("302")) : std::nullopt);
            if (c.edit) {
                fill(form.data(), QStringLiteral("first_name"), firstName);
            } else {
                fillSeller(form);
                // Replaces the fixed name and code from fillSeller(), which would be the same in
                // each round and spoil the counting by name.
                fill(form.data(), QStringLiteral("first_name"), firstName);
                fill(form.data(), QStringLiteral("login_code"), code);
            }
            const QString path = c.edit ? kUserPath + QStringLiteral("302/") : kInsertPath;
            // Has to be in place before save(). It is given the path of the write and that of the
            // user list, from which a save with a lost reply is looked up.
            arrangeLost(backend, lost, path, kUserListPath);
            save();
            ASSERT_TRUE(received(path));
            passTimeOut(backend, clock, lost, path);
            // The first attempt ends either with the dialog closed or with the form idle again.
            // The pointer is tested before isSaving() since a closed form may be gone.
            const auto ended = [&] { return dialog->done || (form && !form->isSaving()); };
            ASSERT_TRUE(QTest::qWaitFor(ended, 5000));
            settle();
            // The form may stay open after the first attempt. A second save must then close it,
            // whether by sending again after a refusal or by finding the user that the first
            // attempt already stored.
            if (!dialog->done) {
                EXPECT_FALSE(toldAtOnce(lost)) << "only a refusal, or an outcome not known yet, keeps the form for another save: "
                                               << toastText().toStdString();
                EXPECT_EQ(shown().contains(writeOutcomeNotKnownText()), lost == Lost::droppedAndLookupFails);
                save();
                ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->done; }, 5000)) << toastText().toStdString();
            }
            EXPECT_TRUE(dialog->done) << "the form closes once the back-office holds the user";
            // With an unknown outcome the second save must not post again: the count stays at 1
            // although save() ran twice. Only the refused write was never made, so it is posted a
            // second time.
            EXPECT_EQ(backend.requestsTo(path).size(), lost == Lost::refused ? 2 : 1) << "sent again only after a refusal";
            EXPECT_EQ(shown().contains(writeFoundDoneText()), lost != Lost::refused) << shown().join('|').toStdString();
            // The back-office holds the user once, and the register lists it.
            const GenericResponse list = runTask(sharedApi->fetchInventoryPosUser());
            int held = 0;
            // An entry without a name is read as an empty string and so does not match.
            for (const auto& user : list.ret["data"])
                held += user.value("name", std::string()) == firstName.toStdString() ? 1 : 0;
            EXPECT_EQ(held, 1);
            int listed = 0;
            for (const UserModel& user : notifier().userLists())
                listed += user.name == firstName ? 1 : 0;
            EXPECT_EQ(listed, 1) << "the register shows the user the back-office holds";
            // The next round has to start with no dialog open, since openForm() settles whichever
            // dialog is on top.
            for (DialogRoute* route : kit.dialogs.openDialogs())
                delete route;
            settle();
        }
    }
}

TEST_F(UserFormTest, ACashierCannotSaveEvenWithTheFormOpen)
{
    // Signs in as the cashier. The form is opened directly and filled with valid values, so
    // neither a hidden button nor a field rule can be what stops the save, only the role check.
    signIn("302");
    UserEditScreen* form = openForm(UserKind::seller, std::nullopt);
    fillSeller(form);
    save();
    EXPECT_TRUE(backend.requests().isEmpty());
    EXPECT_TRUE(toasts().contains(QStringLiteral("Зөвхөн менежер энэ үйлдлийг зөвшөөрнө.")));
}

TEST_F(UserFormTest, AWaiterNeedsNotesTakesAnyPhoneAndAfterTheSaveTheListHoldsWaitersOnly)
{
    signIn("301");
    UserEditScreen* form = openForm(UserKind::waiter, std::nullopt);
    EXPECT_EQ(form->roleTile()->valueView()->text(), QStringLiteral("Зөөгч"));
    EXPECT_EQ(form->permissionHeader(), nullptr) << "no permission section";
    fill(form, QStringLiteral("last_name"), QStringLiteral("Цэнд"));
    fill(form, QStringLiteral("first_name"), QStringLiteral("Оюун"));
    // A register number in Latin letters and a PIN of two digits are both refused on the seller
    // form. Here they must pass, which shows that the waiter form has its own, looser rules.
    fill(form, QStringLiteral("register_number"), QStringLiteral("AB1234"));
    fill(form, QStringLiteral("phone_number"), QStringLiteral("+976 9911"));
    fill(form, QStringLiteral("login_code"), QStringLiteral("20015"));
    fill(form, QStringLiteral("password"), QStringLiteral("99"));
    // The notes are the one field left blank, so they alone hold back the first save.
    fill(form, QStringLiteral("notes"), QStringLiteral("   "));
    save();
    EXPECT_TRUE(backend.requests().isEmpty());
    EXPECT_TRUE(form->field(QStringLiteral("notes"))->error());

    fill(form, QStringLiteral("notes"), QStringLiteral("Заал 2"));
    save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->done; }, 5000)) << toasts().join('|').toStdString();
    const Json hdr = Json::parse(backend.requestsTo(kInsertPath).first().body.toStdString())["hdr"];
    EXPECT_EQ(hdr["user_level"], "server");
    EXPECT_EQ(hdr["pin"], "99");
    EXPECT_FALSE(hdr.contains("assigned_pos_terminal_ids"));
    // The first save was stopped before sending, so there is exactly one list request, made after
    // the second save and asking for the waiter role only.
    const QList<fake::RecordedRequest> lists = backend.requestsTo(kUserListPath);
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(Json::parse(lists.first().body.toStdString()).dump(), R"({"hdr":{"user_level":"server"}})");
    EXPECT_EQ(pks(notifier().userLists()), (QStringList{QStringLiteral("303"), QStringLiteral("304")}));

    // Loads the list from the stored users again. 304 disappears and the sellers return, because
    // the narrowed list after a save lives in the notifier only.
    notifier().downloadUsers();
    EXPECT_EQ(pks(notifier().userLists()), (QStringList{QStringLiteral("301"), QStringLiteral("302"), QStringLiteral("303")}));
}

TEST_F(UserFormTest, TheRoleDialogsChoiceMovesTheRoleTileAndThePermissionSectionWithoutClosingIt)
{
    signIn("301");
    UserEditScreen* form = openForm(UserKind::seller, std::nullopt);
    EXPECT_FALSE(form->permissionsOpen());
    EXPECT_TRUE(form->permissionHeader()->text().startsWith(QStringLiteral("Хэрэглэгчийн эрхүүд (Худалдагч)")));
    EXPECT_TRUE(form->shownPermissions().isEmpty());
    // The section is below the fold: scrolled to first, as the user does.
    form->findChild<QScrollArea*>()->ensureWidgetVisible(form->permissionHeader());
    settle();
    tap(form->permissionHeader());
    ASSERT_EQ(kit.dialogs.openDialogs().size(), 1) << "the tap was on the form";
    ASSERT_TRUE(form->permissionsOpen());
    // The size is fixed as a number for the cashier as it is for the manager below, so adding or
    // removing a permission means changing it here too.
    EXPECT_EQ(form->shownPermissions().size(), 26);

    pickRole(form, QStringLiteral("Менежер"));
    EXPECT_EQ(form->roleKey(), QStringLiteral("manager"));
    // The tile is asked for anew after each choice and not kept in a variable, since a change of
    // role puts a new tile in the form.
    EXPECT_EQ(form->roleTile()->valueView()->text(), QStringLiteral("Менежер"));
    EXPECT_TRUE(form->roleTile()->isVisible());
    EXPECT_TRUE(form->permissionsOpen());
    EXPECT_TRUE(form->permissionHeader()->text().startsWith(QStringLiteral("Хэрэглэгчийн эрхүүд (Менежер)")));
    EXPECT_EQ(form->shownPermissions(), UserEditScreen::permissionsOf(QStringLiteral("manager")));
    // The line above compares the form with its own table and would still hold if the table
    // shrank. The number pins the table itself.
    EXPECT_EQ(form->shownPermissions().size(), 35);
    // pickRole() scrolled to the role tile, so the section is brought back into view for the
    // screenshot.
    form->findChild<QScrollArea*>()->ensureWidgetVisible(form->permissionHeader());
    settle();
    saveScreenshot(kit.window, QStringLiteral("users_seller_form_permissions"));

    // The new tile opens the dialog again.
    pickRole(form, QStringLiteral("Худалдагч"));
    EXPECT_EQ(form->roleKey(), QStringLiteral("cashier"));
    EXPECT_EQ(form->roleTile()->valueView()->text(), QStringLiteral("Худалдагч"));
    EXPECT_TRUE(form->permissionHeader()->text().startsWith(QStringLiteral("Хэрэглэгчийн эрхүүд (Худалдагч)")));
    EXPECT_EQ(form->shownPermissions(), UserEditScreen::permissionsOf(QStringLiteral("cashier")));
    EXPECT_FALSE(dialog->done) << "the form's own dialog stays open";
}

TEST_F(UserFormTest, TheReadOnlyFormShowsTheNoteCardsOfEachKind)
{
    // The three users differ in their notes only: a text, an empty string and no value at all. The
    // form treats the last two differently.
    UserModel withNotes = stored("302");
    withNotes.notes = QStringLiteral("Оройн ээлж");
    UserModel emptyNotes = withNotes;
    emptyNotes.notes = QString();
    UserModel noNotes = withNotes;
    noNotes.notes.reset();
    struct Case {
        const char* name;
        UserKind kind;
        UserModel user;
        std::optional<QString> card; // none: no card
    };
    // Missing notes show the placeholder text for both kinds. Empty notes show no card for a
    // seller but a blank card for a waiter, so nullopt and QString() are different expectations
    // here.
    const Case cases[] = {
        {"seller with notes", UserKind::seller, withNotes, QStringLiteral("Оройн ээлж")},
        {"seller without notes", UserKind::seller, noNotes, QStringLiteral("Тэмдэглэл хоосон")},
        {"seller with empty notes", UserKind::seller, emptyNotes, std::nullopt},
        {"waiter with empty notes", UserKind::waiter, emptyNotes, QString()},
        {"waiter without notes", UserKind::waiter, noNotes, QStringLiteral("Тэмдэглэл хоосон")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Placed straight in the window without a handler: a read-only form is opened here with no
        // dialog around it and no action to offer.
        auto* form = kit.place(new UserEditScreen(scope, c.kind, c.user, nullptr, false), QSize(800, 700));
        EXPECT_EQ(form->field(QStringLiteral("notes")), nullptr);
        EXPECT_FALSE(form->field(QStringLiteral("first_name"))->lineEdit()->isEnabled());
        if (c.card) {
            ASSERT_NE(form->noteCard(), nullptr);
            EXPECT_EQ(form->noteCard()->text(), *c.card);
        } else {
            EXPECT_EQ(form->noteCard(), nullptr);
        }
        // Makes room for the next case, whose form is placed in the same window.
        delete form;
    }
}

TEST_F(UserFormTest, TheCompactListShowsSellerCardsSearchesNameOrCodeAndRegisters)
{
    // Moves the register to terminal 18, where the manager 301 has no access. That adds a fifth
    // line, the warning, to his card, while the cashier's card keeps four.
    storePosInfo(QStringLiteral("18"));
    auto listHandler = std::make_shared<DialogHandler>();
    auto* list = kit.place(new SellerListScreen(scope, listHandler), QSize(700, 700));
    settle();
    // Waiter 303 is among the stored users but must not be listed.
    EXPECT_EQ(pks(list->listedUsers()), (QStringList{QStringLiteral("301"), QStringLiteral("302")}));
    ASSERT_EQ(list->cardTexts().size(), 2);
    EXPECT_EQ(list->cardTexts()[0],
              (QStringList{QStringLiteral("Овог: Ганбат"), QStringLiteral("Нэр: Сараа"), QStringLiteral("Нэвтрэх код: 1001"),
                           QStringLiteral("Хандах эрх: Менежер"), QStringLiteral("⚠ Энэ борлуулалтын цэгрүү нэвтрэх эрхгүй")}));
    EXPECT_EQ(list->cardTexts()[1].value(3), QStringLiteral("Хандах эрх: Худалдагч"));
    EXPECT_EQ(list->cardTexts()[1].size(), 4) << "the cashier may work anywhere";
    saveScreenshot(kit.window, QStringLiteral("users_seller_compact_list"));

    // Upper case on purpose: it has to find Тэмүүлэн, so the search ignores case for Cyrillic too.
    typeText(list->searchField()->lineEdit(), QStringLiteral("ТЭМ"));
    EXPECT_EQ(pks(list->listedUsers()), QStringList{QStringLiteral("302")});
    // Emptied first, so that the number is searched for by itself and not as part of the earlier
    // text.
    list->searchField()->setText(QString());
    typeText(list->searchField()->lineEdit(), QStringLiteral("99112233"));
    EXPECT_TRUE(list->listedUsers().isEmpty()) << "the phone is not searched here";

    // The list publishes its button through the handler, as the form does. No dialog surrounds it
    // here, so the test runs the action itself and then looks for the form in the dialog that
    // opens.
    ASSERT_TRUE(listHandler->actions());
    ASSERT_EQ(listHandler->actions()->size(), 1);
    EXPECT_EQ(listHandler->actions()->first().label, QStringLiteral("Бүртгэх"));
    listHandler->actions()->first().onTap();
    DialogRoute* route = topDialog();
    ASSERT_NE(route, nullptr);
    auto* form = route->findChild<UserEditScreen*>();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->editable());
    EXPECT_EQ(form->kind(), UserKind::seller);
    EXPECT_EQ(labelText(route, QStringLiteral("dialogTitle")), QStringLiteral("Худалдагч бүртгэх"));
}

TEST_F(UserFormTest, TheRegistrationInstallsTheRegistersAndTheCompactList)
{
    // The registry and the template forms are shared by the whole process. They are cleared first
    // so that an earlier registration cannot satisfy the checks.
    ScreenRegistry::resetForTests();
    templateForms().sellerList = nullptr;
    registerUsers(scope);
    struct Case {
        Screen screen;
        UserKind kind;
    };
    // Both screens are served by the same widget class and differ only in the kind they are built
    // with, so the kind is what has to be checked.
    for (const Case c : {Case{Screen::sellers, UserKind::seller}, Case{Screen::waiters, UserKind::waiter}}) {
        const ScreenRegistry::SubScreenFactory* factory = ScreenRegistry::subScreen(c.screen);
        ASSERT_NE(factory, nullptr);
        // The page is made without a parent, so the test owns it and the smart pointer deletes it
        // at the end of each pass.
        std::unique_ptr<QWidget> page((*factory)(scope, [] {}, nullptr));
        auto* screen = qobject_cast<UserRegisterScreen*>(page.get());
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->kind(), c.kind);
    }
    ASSERT_TRUE(templateForms().sellerList);
    std::unique_ptr<QWidget> list(templateForms().sellerList(std::make_shared<DialogHandler>()));
    EXPECT_NE(qobject_cast<SellerListScreen*>(list.get()), nullptr);
    // Cleared again at the end, because the installed factories were registered with this test's
    // scope and would otherwise stay behind after it is gone.
    ScreenRegistry::resetForTests();
    templateForms().sellerList = nullptr;
}

} // namespace
} // namespace zarv::test
