// The manager authorisation dialog against POS users stored in a real store in a temporary
// folder, on a themed window offscreen, driven the way a manager types and taps.
#include "kit/dialogs/manager_auth_dialog.h"

#include "backend/domain/user_service.h"
#include "kit/basics/qir_shortcuts.h"
#include "kit/controls/qir_input_field.h"
#include "utilities/password_digest.h"

#include "support/kit_driver.h"
#include "support/screenshot.h"
#include "support/storage_fixture.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>

namespace zarv::test {
namespace {

// The plain password goes in and its SHA-1 hex digest is stored in pin, so a test can type the
// same text that it passed here. A level of std::nullopt gives a user with no level at all, which
// is different from a user with another level such as "cashier".
UserModel user(const char* key, const char* code, const char* password, std::optional<QString> level)
{
    return UserModel{.pk = QString::fromUtf8(key),
                     .userLevel = std::move(level),
                     .name = QStringLiteral("Хэрэглэгч ") + QString::fromUtf8(code),
                     .code = QString::fromUtf8(code),
                     .pin = PasswordDigest::sha1Hex(QString::fromUtf8(password))};
}

/// A store with a USERS box, the user service over it, and a themed window whose dialog
/// and toast services are registered.
class ManagerAuthDialogTest : public StorageFixture {
protected:
    ManagerAuthDialogTest()
    {
        registerService();
        initService();
        // UserService is built over m_service, so this comes after the two fixture calls. The kit
        // member already exists here, because members are constructed before the constructor body
        // runs.
        getIt.registerSingleton<UserService>(std::make_shared<UserService>(m_service));
    }
    // Several tests end with their dialog still open, so the teardown closes whatever is left.
    // This body runs before kit and the storage base are destroyed, so the routes and the window
    // are still alive while they close.
    ~ManagerAuthDialogTest() override
    {
        for (DialogRoute* route : kit.dialogs.openDialogs())
            route->close();
        // Pending work of the closed dialogs runs here, while UserService is still registered. The
        // unregistration below then leaves getIt free for the next test's constructor, which
        // registers the service again.
        KitWindow::drain();
        getIt.unregister<UserService>();
    }

    // The box key is separate from the model's pk, so one user can be stored under two keys. A
    // failed ASSERT leaves only this helper: the test records the failure and carries on.
    void store(const char* key, const UserModel& model)
    {
        ASSERT_TRUE(m_service->userBox()->put(BoxKey(QString::fromUtf8(key)), model).ok());
    }
    /// The POS users of every case: a manager, a cashier and a manager whose level is
    /// written in capitals.
    void storeStaff()
    {
        store("7", user("7", "1001", "4321", QStringLiteral("manager")));
        store("8", user("8", "1002", "5678", QStringLiteral("cashier")));
        store("9", user("9", "1003", "9999", QStringLiteral("MaNaGeR")));
        // The fourth user has no level. The right code and password, 1004 and 0000, must still be
        // refused as not being a manager.
        store("10", user("10", "1004", "0000", std::nullopt));
    }

    /// Opens the dialog; the outcome fills in when it closes.
    std::shared_ptr<Outcome<bool>> open(const QString& title = QString())
    {
        // Users must be in the box before this call if the dialog is to know them, because it
        // takes its list when it opens.
        auto outcome = follow(showManagerAuthDialog(title));
        DialogWindow::settle(kit.dialogs.topDialog());
        return outcome;
    }
    // Null when no dialog is open or when the top one is of another type. The pointer must not be
    // used after a drain that follows a close, since the event loop deletes the dialog.
    ManagerAuthDialog* dialog() const
    {
        DialogRoute* top = kit.dialogs.topDialog();
        return top ? qobject_cast<ManagerAuthDialog*>(top->frame()) : nullptr;
    }
    // Both fields are emptied first because a refused dialog keeps its texts, and typing would
    // otherwise add to them. The ASSERT returns from this helper only, not from the calling test.
    void fill(const QString& code, const QString& password)
    {
        ManagerAuthDialog* d = dialog();
        ASSERT_NE(d, nullptr);
        d->codeField()->lineEdit()->clear();
        d->passwordField()->lineEdit()->clear();
        typeText(d->codeField()->lineEdit(), code);
        typeText(d->passwordField()->lineEdit(), password);
    }

    /// The messages of the toasts that came up since `before` was taken.
    QStringList newToasts(const std::vector<QWidget*>& before) const
    {
        QStringList out;
        // Toasts are told apart by widget and not by text, so a second toast with the same message
        // still counts as new while the earlier one is showing.
        for (QWidget* toast : kit.toasts.activeToasts())
            if (std::find(before.begin(), before.end(), toast) == before.end())
                out << labelText(toast, QStringLiteral("toastMessage"));
        return out;
    }

    // As a member of the derived class, the window is destroyed before the StorageFixture base
    // with its store.
    KitWindow kit;
};

TEST_F(ManagerAuthDialogTest, RefusalsToastAndKeepTheDialogOpenWithTheTypedTexts)
{
    struct Case {
        const char* name;
        QString code;
        QString password;
        QString message;
        bool storeUsers = true;
    };
    // The cases also fix which message wins. Code 1001 with 1234 matches no user and gives the
    // mismatch message, while 1002 with 5678 matches the cashier and gets as far as the level
    // check, so it gives the not-a-manager message. Blanks count as nothing typed.
    const Case cases[] = {
        {"nothing typed", "", "", ManagerAuthDialog::emptyFieldsMessage()},
        {"no password", "1001", "", ManagerAuthDialog::emptyFieldsMessage()},
        {"a code of blanks", "   ", "4321", ManagerAuthDialog::emptyFieldsMessage()},
        {"a password of blanks", "1001", "  ", ManagerAuthDialog::emptyFieldsMessage()},
        {"wrong password", "1001", "1234", ManagerAuthDialog::mismatchMessage()},
        {"unknown code", "2001", "4321", ManagerAuthDialog::mismatchMessage()},
        {"a cashier", "1002", "5678", ManagerAuthDialog::notManagerMessage()},
        {"a user without a level", "1004", "0000", ManagerAuthDialog::notManagerMessage()},
        {"no users stored", "1001", "4321", ManagerAuthDialog::mismatchMessage(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts from an empty box, so the last case, which stores nobody, doesn't find
        // the users of the rounds before it.
        ASSERT_TRUE(m_service->userBox()->clear().ok());
        if (c.storeUsers)
            storeStaff();
        auto outcome = open();
        ASSERT_NE(dialog(), nullptr);
        fill(c.code, c.password);
        // Toasts of earlier rounds may still be up, so they are noted before the tap and left out
        // of the comparison.
        const std::vector<QWidget*> before = kit.toasts.activeToasts();

        tap(dialog()->confirmButton());

        ASSERT_NE(dialog(), nullptr) << "the dialog stays open";
        EXPECT_FALSE(outcome->done);
        EXPECT_FALSE(dialog()->isClosing());
        EXPECT_EQ(newToasts(before), QStringList{c.message});
        // The fields keep the raw text: the three blanks typed as a code are still three blanks
        // after the refusal.
        EXPECT_EQ(dialog()->codeField()->text(), c.code);
        EXPECT_EQ(dialog()->passwordField()->text(), c.password);

        tap(dialog()->cancelButton());
        KitWindow::drain();
        EXPECT_TRUE(outcome->done);
        EXPECT_FALSE(outcome->value);
    }
}

TEST_F(ManagerAuthDialogTest, AManagerOfAnyCaseApprovesAndTheTextsAreTrimmed)
{
    storeStaff();
    struct Case {
        const char* name;
        QString code;
        QString password;
    };
    // The stored digest is that of "4321" without blanks, so " 4321  " can match only if it is
    // trimmed before it is hashed. In the same way "  1001 " has to become "1001" before the
    // lookup, and "MaNaGeR" has to compare equal to the manager level whatever its case.
    const Case cases[] = {
        {"lower-case level", "1001", "4321"},
        {"mixed-case level", "1003", "9999"},
        {"blanks around the code", "  1001 ", "4321"},
        {"blanks around the password", "1001", " 4321  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto outcome = open();
        fill(c.code, c.password);
        tap(dialog()->confirmButton());
        KitWindow::drain();
        EXPECT_TRUE(outcome->done);
        EXPECT_TRUE(outcome->value);
        EXPECT_EQ(kit.dialogs.topDialog(), nullptr);
    }
    EXPECT_TRUE(kit.toastMessages().isEmpty()) << kit.toastMessages().join(u'|').toStdString();
}

TEST_F(ManagerAuthDialogTest, TheSignedInEntryIsNoPosUserButTheSameUsersRegularRecordIs)
{
    const UserModel manager = user("7", "1001", "4321", QStringLiteral("manager"));
    // Only the box key differs from a regular record; the model, with its pk of "7", is the same
    // one that is stored under "7" further down.
    store("currentUser", manager);

    auto onlyCurrent = open();
    fill(QStringLiteral("1001"), QStringLiteral("4321"));
    std::vector<QWidget*> before = kit.toasts.activeToasts();
    tap(dialog()->confirmButton());
    EXPECT_EQ(newToasts(before), QStringList{ManagerAuthDialog::mismatchMessage()});
    tap(dialog()->cancelButton());
    KitWindow::drain();
    EXPECT_FALSE(onlyCurrent->value);

    store("7", manager);
    // A fresh dialog is needed to see the new record. The "currentUser" entry is still in the box
    // and must not get in the way of the approval.
    auto withRecord = open();
    fill(QStringLiteral("1001"), QStringLiteral("4321"));
    tap(dialog()->confirmButton());
    KitWindow::drain();
    EXPECT_TRUE(withRecord->done);
    EXPECT_TRUE(withRecord->value);
}

TEST_F(ManagerAuthDialogTest, TheUserListIsTakenWhenTheDialogOpens)
{
    auto outcome = open();
    // The manager arrives after the dialog has taken its list from an empty box, so the correct
    // code and password are answered with the mismatch message.
    store("7", user("7", "1001", "4321", QStringLiteral("manager")));
    fill(QStringLiteral("1001"), QStringLiteral("4321"));
    tap(dialog()->confirmButton());
    EXPECT_EQ(kit.toastMessages(), QStringList{ManagerAuthDialog::mismatchMessage()});
    EXPECT_FALSE(outcome->done);
}

TEST_F(ManagerAuthDialogTest, ADoubleTapClosesOnceAndNothingActsAfterwards)
{
    storeStaff();
    auto outcome = open();
    fill(QStringLiteral("1001"), QStringLiteral("4321"));
    ManagerAuthDialog* d = dialog();
    DialogRoute* route = kit.dialogs.topDialog();
    // The spy is attached before the first tap so that it counts every close of this route, and
    // its count can still be read after the drain.
    QSignalSpy closed(route, &DialogRoute::closed);

    // Both taps arrive before the event loop deletes the dialog.
    QTest::mouseClick(d->confirmButton(), Qt::LeftButton, Qt::NoModifier, d->confirmButton()->rect().center());
    QTest::mouseClick(d->confirmButton(), Qt::LeftButton, Qt::NoModifier, d->confirmButton()->rect().center());
    // Cancel and submit are called directly on the closing dialog. Neither may replace the
    // approval, close the route again or raise a toast.
    d->cancel();
    d->submit();
    EXPECT_TRUE(d->isClosing());
    KitWindow::drain();

    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(outcome->done);
    EXPECT_TRUE(outcome->value) << "the cancel after the approval changed nothing";
    EXPECT_TRUE(kit.toastMessages().isEmpty());
}

TEST_F(ManagerAuthDialogTest, CancelEscapeAndTapsOutside)
{
    storeStaff();
    {
        SCOPED_TRACE("Болих");
        auto outcome = open();
        fill(QStringLiteral("1001"), QStringLiteral("4321")); // a manager's texts do not matter
        tap(dialog()->cancelButton());
        KitWindow::drain();
        EXPECT_TRUE(outcome->done);
        EXPECT_FALSE(outcome->value);
    }
    {
        SCOPED_TRACE("a tap outside does nothing, Escape cancels");
        auto outcome = open();
        kit.tapOutside(kit.dialogs.topDialog());
        // Draining gives a close time to finish, so finding the dialog still open afterwards means
        // that the tap really was ignored.
        KitWindow::drain();
        ASSERT_NE(dialog(), nullptr);
        EXPECT_FALSE(outcome->done);
        QirShortcutManager shortcuts;
        shortcuts.setTraceSink([](const QString&) {});
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // The key event is handed straight to a local shortcut manager with the code field as its
        // target, and it must be reported as handled while that field is being edited.
        EXPECT_EQ(shortcuts.handleKeypress(dialog()->codeField()->lineEdit(), escape), KeyEventResult::handled);
        KitWindow::drain();
        EXPECT_TRUE(outcome->done);
        EXPECT_FALSE(outcome->value);
    }
}

TEST_F(ManagerAuthDialogTest, TheKeyboardPathAndThePasswordEye)
{
    storeStaff();
    auto outcome = open(QStringLiteral("Хөнгөлөлт батлах"));
    ManagerAuthDialog* d = dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(labelText(d, QStringLiteral("managerAuthTitle")), QStringLiteral("Хөнгөлөлт батлах"));
    EXPECT_TRUE(d->codeField()->lineEdit()->hasFocus()) << "the code field has the focus when the dialog opens";

    EXPECT_EQ(d->passwordField()->lineEdit()->echoMode(), QLineEdit::Password);
    tap(d->eyeButton());
    EXPECT_FALSE(d->isPasswordObscured());
    EXPECT_EQ(d->passwordField()->lineEdit()->echoMode(), QLineEdit::Normal);
    tap(d->eyeButton());
    EXPECT_EQ(d->passwordField()->lineEdit()->echoMode(), QLineEdit::Password);

    typeText(d->codeField()->lineEdit(), QStringLiteral("1002"));
    press(d->codeField()->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(d->passwordField()->lineEdit()->hasFocus()) << "Enter in the code field moves on";
    EXPECT_FALSE(outcome->done);
    typeText(d->passwordField()->lineEdit(), QStringLiteral("5678"));
    // The cashier's refusal proves that Enter submitted the form, and it leaves the dialog open
    // for the second attempt below.
    press(d->passwordField()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(kit.toastMessages(), QStringList{ManagerAuthDialog::notManagerMessage()}) << "Enter in the password submits";

    d->codeField()->lineEdit()->clear();
    d->passwordField()->lineEdit()->clear();
    typeText(d->codeField()->lineEdit(), QStringLiteral("1001"));
    typeText(d->passwordField()->lineEdit(), QStringLiteral("4321"));
    // Qt::Key_Enter is the keypad key and Qt::Key_Return the main one; both have to submit.
    press(d->passwordField()->lineEdit(), Qt::Key_Enter);
    KitWindow::drain();
    EXPECT_TRUE(outcome->done);
    EXPECT_TRUE(outcome->value);
}

TEST_F(ManagerAuthDialogTest, DefaultTitleAndWidthPerWindowShape)
{
    auto outcome = open();
    ManagerAuthDialog* d = dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(labelText(d, QStringLiteral("managerAuthTitle")), QStringLiteral("Менежер баталгаажуулалт"));
    // A landscape and a portrait window must give the same width of 400.
    EXPECT_EQ(d->placement(QSize(1200, 800)).width(), 400);
    EXPECT_EQ(d->placement(QSize(600, 900)).width(), 400);
}

TEST_F(ManagerAuthDialogTest, WithoutADialogServiceNothingIsApproved)
{
    // With no dialog service to show it, the request must still complete, and with false, so that
    // a caller is neither left waiting nor given an approval.
    getIt.unregister<DialogService>();
    auto outcome = follow(showManagerAuthDialog());
    KitWindow::drain();
    EXPECT_TRUE(outcome->done);
    EXPECT_FALSE(outcome->value);
    // The service is put back for the teardown. The deleter does nothing because kit owns the
    // dialogs object, and the shared pointer must not delete it. The checks above are EXPECTs, so
    // a failure there doesn't skip this line.
    getIt.registerSingleton<DialogService>(std::shared_ptr<DialogService>(&kit.dialogs, [](DialogService*) {}));
}

TEST_F(ManagerAuthDialogTest, Screenshots)
{
    storeStaff();
    auto outcome = open();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(labelText(dialog(), QStringLiteral("managerAuthTitle")), ManagerAuthDialog::defaultTitle());
    EXPECT_TRUE(dialog()->codeField()->text().isEmpty());
    EXPECT_TRUE(dialog()->passwordField()->text().isEmpty());
    ASSERT_FALSE(saveScreenshot(kit.window, QStringLiteral("manager_auth_dialog_empty")).isEmpty());

    fill(QStringLiteral("1002"), QStringLiteral("5678"));
    tap(dialog()->confirmButton());
    // The picture shows the refusal's toast in its place over the dialog, which stays open.
    ASSERT_EQ(kit.toastMessages(), QStringList{ManagerAuthDialog::notManagerMessage()});
    // The picture is taken only once the toast has come to rest, otherwise its position would
    // depend on timing.
    ASSERT_TRUE(toastsStopSliding(kit.toasts)) << "the toast is still sliding";
    EXPECT_TRUE(kit.toasts.activeToasts().front()->isVisible());
    ASSERT_NE(dialog(), nullptr);
    EXPECT_FALSE(outcome->done);
    ASSERT_FALSE(saveScreenshot(kit.window, QStringLiteral("manager_auth_dialog_error")).isEmpty());
}

} // namespace
} // namespace zarv::test
