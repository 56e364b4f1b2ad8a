// The seller and waiter registers against the fake back-office: what each lists, the
// terminal warning, the search, the selection and its detail pane, the manager-only
// controls, and the delete flow with its refusals.
#include "users_fixture.h"

#include "kit/controls/permission_widget.h"
#include "kit/dialogs/dialog_route.h"

#include <gtest/gtest.h>

namespace zarv::test {
namespace {

using RegisterTest = UsersFixture;

// The list of sellers is the same in each case, and the warning lines are what changes. The POS
// key is stored before the register opens, and each pass opens a new screen, so a case shows the
// state it stored itself.
TEST_F(RegisterTest, SellersAreEveryoneButWaitersAndTheWarningFollowsTheTerminal)
{
    signIn("301");
    struct Case {
        const char* name;
        // `storePosInfo` turns nullopt into an empty key, so this case still writes a POS record,
        // one without a key.
        std::optional<QString> posPk;
        QStringList warned;
    };
    const Case cases[] = {
        {"POS 17: the manager's terminal", QStringLiteral("17"), {}},
        {"POS 18: the manager is not assigned to it", QStringLiteral("18"), {QStringLiteral("301")}},
        {"no POS key: only the cashier's empty list passes", std::nullopt, {QStringLiteral("301")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storePosInfo(c.posPk);
        std::unique_ptr<UserRegisterScreen> sellers(openRegister(UserKind::seller));
        EXPECT_EQ(pks(sellers->listedUsers()), (QStringList{QStringLiteral("301"), QStringLiteral("302")}));
        QStringList warned;
        // `warningOf` gives null for a row without a warning, so the keys collected here are
        // exactly the warned ones, in list order.
        for (const QString& pk : {QStringLiteral("301"), QStringLiteral("302")}) {
            if (QLabel* line = sellers->warningOf(pk)) {
                EXPECT_EQ(line->text(), QStringLiteral("⚠ Энэ борлуулалтын цэгрүү нэвтрэх эрхгүй"));
                // Whole within the list's pane: its lines fit its height, its right end the pane.
                EXPECT_LE(line->heightForWidth(line->width()), line->height());
                // The line's right end is mapped into the screen's coordinates, because its own
                // start inside the row. A quarter of a 1280 pixel screen puts the limit at 320.
                EXPECT_LE(line->mapTo(sellers.get(), QPoint(line->width(), 0)).x(), sellers->width() / 4);
                warned.append(pk);
            }
        }
        EXPECT_EQ(warned, c.warned);
        // An optional without a value compares unequal to the string, so only the case for POS 18
        // saves a picture.
        if (c.posPk == QStringLiteral("18"))
            saveScreenshot(kit.window, QStringLiteral("users_seller_register_warned"));
    }

    // The store still holds the last case's POS record without a key, which just gave seller 301 a
    // warning. The waiter register opens on that same state and must show none.
    std::unique_ptr<UserRegisterScreen> waiters(openRegister(UserKind::waiter));
    EXPECT_EQ(pks(waiters->listedUsers()), QStringList{QStringLiteral("303")});
    EXPECT_EQ(waiters->warningOf(QStringLiteral("303")), nullptr) << "the waiter page has no warning line";
    saveScreenshot(kit.window, QStringLiteral("users_waiter_register"));
}

TEST_F(RegisterTest, LevelsInOtherLetterCaseAreSellers)
{
    // The copy of waiter 303 differs from it in key and level alone, so the level decides where
    // 304 lands: with the sellers, because the waiter level is matched by exact letter case.
    UserModel odd = stored("303");
    odd.pk = QStringLiteral("304");
    odd.userLevel = QStringLiteral("Server");
    storeUsers({odd});
    std::unique_ptr<UserRegisterScreen> sellers(openRegister(UserKind::seller));
    EXPECT_TRUE(pks(sellers->listedUsers()).contains(QStringLiteral("304")));
    sellers.reset();
    std::unique_ptr<UserRegisterScreen> waiters(openRegister(UserKind::waiter));
    EXPECT_EQ(pks(waiters->listedUsers()), QStringList{QStringLiteral("303")});
}

TEST_F(RegisterTest, TheSearchIsLowerCasedUntrimmedOverNamesPhoneAndCode)
{
    std::unique_ptr<UserRegisterScreen> sellers(openRegister(UserKind::seller));
    struct Case {
        const char* typed;
        QStringList found;
    };
    const Case cases[] = {
        {"сар", {QStringLiteral("301")}},             // first name "Сараа"
        {"САР", {QStringLiteral("301")}},             // capitals find small letters
        {"ганбат", {QStringLiteral("301")}},          // last name
        {"8811", {QStringLiteral("302")}},            // phone
        {"1001", {QStringLiteral("301")}},            // code
        {" 1001", {}},                                // a leading blank is kept
        {"", {QStringLiteral("301"), QStringLiteral("302")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Emptying the field keeps a case from adding to the text typed by the one before. For the
        // last case this is what brings both sellers back, as there is nothing to type.
        sellers->searchField()->setText(QString());
        typeText(sellers->searchField()->lineEdit(), QString::fromUtf8(c.typed));
        EXPECT_EQ(pks(sellers->listedUsers()), c.found);
    }
}

TEST_F(RegisterTest, ATapSelectsAndTheSecondTapClearsTheDetailPane)
{
    signIn("301");
    std::unique_ptr<UserRegisterScreen> sellers(openRegister(UserKind::seller));
    EXPECT_EQ(sellers->detailTitle(), QStringLiteral("Сонгогдсон худалдагч"));

    // Each tap gets its own copy read from the store, so the second tap has to recognise the
    // selected user by its contents, not by its address.
    sellers->tapUser(stored("302"));
    settle();
    EXPECT_EQ(notifier().selected()->pk, QStringLiteral("302"));
    EXPECT_EQ(sellers->detailTitle(), QStringLiteral("Тэмүүлэн"));
    ASSERT_NE(sellers->detailForm(), nullptr);
    EXPECT_FALSE(sellers->detailForm()->editable());
    EXPECT_EQ(sellers->detailForm()->field(QStringLiteral("login_code"))->text(), QStringLiteral("1002"));
    EXPECT_EQ(sellers->detailForm()->field(QStringLiteral("password")), nullptr) << "no PIN field for a stored user";
    EXPECT_NE(sellers->editButton(), nullptr) << "a manager edits";
    saveScreenshot(kit.window, QStringLiteral("users_seller_register_selected"));
    tap(sellers->editButton());
    DialogRoute* edit = topDialog();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(labelText(edit, QStringLiteral("dialogTitle")), QStringLiteral("Худалдагч засах"));
    saveScreenshot(kit.window, QStringLiteral("users_seller_edit_dialog"));
    // Deleting the route takes the dialog away unanswered. It has to go before the second tap, so
    // that the screen is back to plain selection.
    delete edit;
    settle();

    sellers->tapUser(stored("302"));
    settle();
    EXPECT_FALSE(notifier().selected());
    EXPECT_EQ(sellers->detailTitle(), QStringLiteral("Сонгогдсон худалдагч"));
}

TEST_F(RegisterTest, OpeningTheRegisterReloadsTheStoredUsersAndClearsTheSelection)
{
    // The notifier is given just the waiter and a selected seller, while the store holds all three
    // users. Whatever differs after opening must come from the reload.
    notifier().syncUsers({stored("303")});
    notifier().setSelected(stored("302"));
    std::unique_ptr<UserRegisterScreen> sellers(openRegister(UserKind::seller));
    // The notifier keeps waiters as well, even for a seller register; the split by kind shows in
    // `listedUsers`.
    EXPECT_EQ(pks(notifier().userLists()), (QStringList{QStringLiteral("301"), QStringLiteral("302"), QStringLiteral("303")}));
    EXPECT_FALSE(notifier().selected());
}

TEST_F(RegisterTest, ACashierSeesNoAddOrEditAndCannotSwipe)
{
    signIn("302");
    for (const QSize size : {QSize(1280, 800), QSize(420, 800)}) {
        SCOPED_TRACE(size.width());
        std::unique_ptr<UserRegisterScreen> sellers(openRegister(UserKind::seller, size));
        EXPECT_EQ(sellers->isMobileLayout(), size.width() < 800);
        EXPECT_EQ(sellers->addButton(), nullptr);
        SwipeRow* row = sellers->rowOf(QStringLiteral("301"));
        ASSERT_NE(row, nullptr);
        EXPECT_FALSE(row->swipeEnabled());
        // The detail pane that would hold the edit button belongs to the desktop layout. On the
        // mobile one a tap opens a dialog instead, which would stay open for the checks that
        // follow.
        if (!sellers->isMobileLayout()) {
            sellers->tapUser(stored("301"));
            settle();
            EXPECT_EQ(sellers->editButton(), nullptr);
        }
    }
    // The actions behind the hidden controls refuse too.
    std::unique_ptr<UserRegisterScreen> sellers(openRegister(UserKind::seller));
    sellers->openAdd();
    settle();
    EXPECT_TRUE(kit.dialogs.openDialogs().isEmpty());
    // `runTask` can finish the delete without a button press only because the refusal comes before
    // the confirmation.
    runTask(sellers->deleteUser(stored("301")));
    EXPECT_TRUE(kit.dialogs.openDialogs().isEmpty());
    EXPECT_TRUE(backend.requestsTo(kUserPath + QStringLiteral("301/")).isEmpty());
    EXPECT_TRUE(toasts().contains(QStringLiteral("Зөвхөн менежер энэ үйлдлийг зөвшөөрнө."))) << toasts().join('|').toStdString();
}

TEST_F(RegisterTest, OnAMobileScreenATapOpensTheFormReadOnlyForACashier)
{
    // The same user is tapped in both passes while the signed-in one changes, so the form's
    // editability depends on who is signed in, not on whose record it is. For 302 even their own
    // record is read-only.
    for (const char* signedIn : {"302", "301"}) {
        SCOPED_TRACE(signedIn);
        signIn(signedIn);
        std::unique_ptr<UserRegisterScreen> sellers(openRegister(UserKind::seller, QSize(420, 800)));
        ASSERT_TRUE(sellers->isMobileLayout());
        sellers->tapUser(stored("302"));
        DialogRoute* route = topDialog();
        ASSERT_NE(route, nullptr);
        auto* form = route->findChild<UserEditScreen*>();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->editable(), QString::fromLatin1(signedIn) == QStringLiteral("301"));
        EXPECT_EQ(labelText(route, QStringLiteral("dialogTitle")), QStringLiteral("Тэмүүлэн"));
        // The route goes before the next pass, so that `topDialog` can't return the form opened
        // for the previous sign-in.
        delete route;
        settle();
    }
}

TEST_F(RegisterTest, TheSignedInUserAndAUserWithoutKeyCannotBeDeleted)
{
    signIn("301");
    std::unique_ptr<UserRegisterScreen> sellers(openRegister(UserKind::seller));
    // `storeUsers` files a user under its key, so a keyless one can't come from the store and is
    // made from a copy.
    UserModel keyless = stored("302");
    keyless.pk.reset();
    for (const UserModel& user : {stored("301"), keyless}) {
        runTask(sellers->deleteUser(user));
        EXPECT_TRUE(kit.dialogs.openDialogs().isEmpty()) << "refused before any dialog";
    }
    // The toasts build up over both passes: one refusal for the signed-in manager and one for the
    // keyless user make 2.
    EXPECT_EQ(toasts().count(QStringLiteral("Устгах боломжгүй")), 2) << toasts().join('|').toStdString();
    // The whole request log is searched, as a user without a key has no path of its own to look
    // up.
    for (const fake::RecordedRequest& request : backend.requests())
        EXPECT_NE(request.method, QByteArray("DELETE")) << request.path.toStdString();
}

TEST_F(RegisterTest, ASwipeDeleteAsksThenDeletesOnTheBackOfficeAndTheRowGoes)
{
    signIn("301");
    std::unique_ptr<UserRegisterScreen> sellers(openRegister(UserKind::seller));
    DialogRoute* route = swipeDelete(sellers->rowOf(QStringLiteral("302")));
    ASSERT_NE(route, nullptr);
    const QStringList texts = labelTexts(route);
    EXPECT_TRUE(texts.contains(QStringLiteral("\"Тэмүүлэн\" Худалдагч устгах"))) << texts.join('|').toStdString();
    saveScreenshot(kit.window, QStringLiteral("users_seller_delete_confirmation"));
    ASSERT_TRUE(pressButton(route, QStringLiteral("Устгах")));

    // The rest of the delete runs on while the test waits: first the request arrives, then the
    // success toast appears. The list is checked after both, since before the reply the row may
    // still be there.
    ASSERT_TRUE(received(kUserPath + QStringLiteral("302/")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return toasts().contains(QStringLiteral("Худалдагч амжилттай устгалаа")); }, 5000))
        << toasts().join('|').toStdString();
    EXPECT_EQ(backend.requestsTo(kUserPath + QStringLiteral("302/")).first().method, QByteArray("DELETE"));
    EXPECT_EQ(pks(sellers->listedUsers()), QStringList{QStringLiteral("301")});
    EXPECT_FALSE(m_service->userBox()->get(BoxKey(QStringLiteral("302")))) << "the local user goes with it";
    // The back-office's list no longer holds it either.
    const GenericResponse list = runTask(sharedApi->fetchInventoryPosUser());
    EXPECT_EQ(list.ret["data"].size(), 2u);
}

TEST_F(RegisterTest, ARefusedDeleteShowsItsMessageAndKeepsTheList)
{
    signIn("301");
    backend.overrideReply("DELETE", kUserPath + QStringLiteral("302/"),
                          fake::errorReply(QStringLiteral("Гүйлгээтэй хэрэглэгч устгах боломжгүй"), 200, "400"));
    std::unique_ptr<UserRegisterScreen> sellers(openRegister(UserKind::seller));
    // The task is kept instead of being run straight away: it has opened its dialog when
    // `deleteUser` returns and then waits for an answer. Running it to the end before the press
    // would wait for a button nobody presses.
    auto deleting = sellers->deleteUser(stored("302"));
    DialogRoute* route = topDialog();
    ASSERT_TRUE(pressButton(route, QStringLiteral("Устгах")));
    runTask(std::move(deleting));
    EXPECT_TRUE(toasts().contains(QStringLiteral("Гүйлгээтэй хэрэглэгч устгах боломжгүй"))) << toasts().join('|').toStdString();
    EXPECT_EQ(pks(sellers->listedUsers()), (QStringList{QStringLiteral("301"), QStringLiteral("302")}));
}

TEST_F(RegisterTest, AWaiterDeleteToastsItsOwnTextAndTheBackButtonRunsOnBack)
{
    signIn("301");
    std::unique_ptr<UserRegisterScreen> waiters(openRegister(UserKind::waiter));
    auto deleting = waiters->deleteUser(stored("303"));
    ASSERT_TRUE(pressButton(topDialog(), QStringLiteral("Устгах")));
    runTask(std::move(deleting));
    EXPECT_TRUE(toasts().contains(QStringLiteral("Зөөгч амжилттай устгалаа"))) << toasts().join('|').toStdString();
    EXPECT_TRUE(waiters->listedUsers().isEmpty());

    tap(waiters->findChild<QToolButton*>(QStringLiteral("waiter_button_back_button")));
    EXPECT_EQ(backs, 1);
    EXPECT_NE(waiters->findChild<QWidget*>(QStringLiteral("waiter_input_search_desktop")), nullptr);
    EXPECT_NE(waiters->findChild<QWidget*>(QStringLiteral("waiter_button_add_waiter_desktop")), nullptr);
}

} // namespace
} // namespace zarv::test
