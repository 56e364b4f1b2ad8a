/*
 * Puts the header bar and the mobile app bar into a real window and checks the texts and controls
 * they show. The header bar tests write the company record and the signed-in user to a store
 * first, then build a bar over a ProviderScope, because a bar reads the store when it is built.
 * Bars on one scope share their state, so a later bar or a refresh also changes the ones already
 * shown. The last two tests run without the storage fixture.
 */
#include "kit/controls/tezo_header_bar.h"

#include "backend/state/pos_info_notifier.h"
#include "support/kit_driver.h"
#include "support/screenshot.h"
#include "support/storage_fixture.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace zarv;
using namespace zarv::test;

namespace {

/// A header bar over a real store in a temporary folder.
class HeaderBarTest : public StorageFixture {
protected:
    void SetUp() override
    {
        // The service has to be registered before it is initialised, and both must be done before
        // service() is used by the helpers below.
        registerService();
        initService();
    }
    // Returns void because a gtest ASSERT leaves its function with a plain return. A failed write
    // therefore ends this helper but not the test that called it.
    void storeInfo(const QString& companyName)
    {
        // The record goes to key 0 on each call, so a second call replaces the company instead of
        // adding one.
        InfoModel info;
        info.companyName = companyName;
        ASSERT_TRUE(service().infoBox()->put(0, info).ok());
    }
    void signIn(UserModel user) { ASSERT_TRUE(service().userBox()->put(QStringLiteral("currentUser"), user).ok()); }
    TezoHeaderBar* bar(QList<QWidget*> actions = {})
    {
        return ui.place(new TezoHeaderBar(session, std::move(actions)), QSize(1000, TezoHeaderBar::kHeight));
    }
    /// Opens the user dialog from the chip and returns its content.
    QWidget* openUserDialog(TezoHeaderBar* b)
    {
        // The dialog is checked with EXPECT and an explicit return, since ASSERT cannot be used in
        // a function that returns a pointer. Callers must test the result for null.
        tap(b->moreButton());
        DialogRoute* route = ui.dialogs.topDialog();
        DialogWindow::settle(route);
        EXPECT_NE(route, nullptr);
        if (!route)
            return nullptr;
        EXPECT_EQ(labelText(route, QStringLiteral("dialogTitle")), QStringLiteral("Хэрэглэгчийн мэдээлэл"));
        return route->findChild<QWidget*>(QStringLiteral("userInfoDialogContent"));
    }
    QStringList rowLabels(QWidget* content) const
    {
        // The labels come in the order of the widget tree, so comparing the list also checks the
        // order of the rows.
        QStringList labels;
        for (QLabel* l : content->findChildren<QLabel*>(QStringLiteral("userInfoLabel")))
            labels << l->text();
        return labels;
    }

    ProviderScope session; // outlives the window and its bars
    // Declared after the session because members are destroyed in reverse order: the window and
    // the bars in it go first.
    KitWindow ui;
};

} // namespace

TEST_F(HeaderBarTest, WithoutPosInformationOrUserItShowsTezoAndUnknown)
{
    TezoHeaderBar* b = bar();
    EXPECT_EQ(b->height(), 70);
    EXPECT_EQ(b->titleLabel()->text(), QStringLiteral("TEZO"));
    EXPECT_EQ(b->nameLabel()->text(), QStringLiteral("Тодорхойгүй"));
    EXPECT_FALSE(b->roleView()->isVisible()) << "no role line";
    QWidget* content = openUserDialog(b);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(labelText(content, QStringLiteral("userInfoNone")), QStringLiteral("Хэрэглэгчийн мэдээлэл олдсонгүй"));
    saveScreenshot(ui.window, QStringLiteral("header_user_dialog_empty"));
}

TEST_F(HeaderBarTest, TheTitleIsTheTrimmedCompanyName)
{
    struct Case {
        const char* stored;
        const char* shown;
    };
    // Blank and empty names both fall back to TEZO, while a real name loses its outer spaces and
    // keeps the inner one.
    for (const Case& c : {Case{"   ", "TEZO"}, Case{"  Номин Холдинг ", "Номин Холдинг"}, Case{"", "TEZO"}}) {
        SCOPED_TRACE(c.stored);
        storeInfo(QString::fromUtf8(c.stored));
        TezoHeaderBar* b = bar();
        EXPECT_EQ(b->titleLabel()->text(), QString::fromUtf8(c.shown));
        // All rounds share one session, so the next bar must read the store again and not repeat
        // this round's name.
        delete b;
    }
}

TEST_F(HeaderBarTest, TheChipShowsTheSignedInUserAndTheRoleInMongolian)
{
    struct Case {
        const char* level;
        const char* role;
    };
    // The level is trimmed before it is matched, and an unknown level such as "waiter" is shown as
    // it is stored.
    for (const Case& c : {Case{"manager", "Ахлах хөтөч"}, Case{"  manager ", "Ахлах хөтөч"}, Case{"cashier", "Хөтөч"},
                          Case{"waiter", "waiter"}}) {
        SCOPED_TRACE(c.level);
        UserModel user;
        user.name = QStringLiteral("  Бат ");
        user.userLevel = QString::fromUtf8(c.level);
        signIn(user);
        TezoHeaderBar* b = bar();
        EXPECT_EQ(b->nameLabel()->text(), QStringLiteral("Бат"));
        EXPECT_TRUE(b->roleView()->isVisible());
        EXPECT_EQ(b->roleView()->text(), QString::fromUtf8(c.role));
        delete b;
    }
    // No user at all gives an empty role, not a placeholder.
    EXPECT_EQ(TezoHeaderBar::roleLabel(std::nullopt), QString());
}

TEST_F(HeaderBarTest, TheUserDialogListsOnlyTheFieldsThatHaveAValue)
{
    storeInfo(QStringLiteral("Номин"));
    UserModel user;
    user.name = QStringLiteral("Болд");
    // An empty last name must not leave its separating space in the full name. The phone is not
    // set at all, which is why its row is missing below.
    user.lastName = QString();
    user.userLevel = QStringLiteral("cashier");
    user.code = QStringLiteral("0042");
    user.regNo = QStringLiteral("УБ99112233");
    user.employeeId = QStringLiteral("E-7");
    user.notes = QStringLiteral("Оройн ээлж");
    signIn(user);
    auto* action = new QPushButton(QStringLiteral("Шинэ захиалга"));
    TezoHeaderBar* b = bar({action});
    // The bar becomes the parent of the action, so Qt deletes the button together with the bar.
    EXPECT_EQ(action->parentWidget(), b);
    ASSERT_FALSE(saveScreenshot(*b, QStringLiteral("tezo_header_bar")).isEmpty());
    QWidget* content = openUserDialog(b);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(labelText(content, QStringLiteral("userInfoFullName")), QStringLiteral("Болд")) << "no leading space";
    EXPECT_EQ(labelText(content, QStringLiteral("userInfoDialogRole")), QStringLiteral("Хөтөч"));
    EXPECT_EQ(rowLabels(content), (QStringList{"Код:", "Регистр:", "Ажилтны ID:", "Тэмдэглэл:"}))
        << "no phone row; the notes last";
    ASSERT_FALSE(saveScreenshot(ui.window, QStringLiteral("header_user_dialog")).isEmpty());

    UserModel full = user;
    full.lastName = QStringLiteral("Дорж");
    EXPECT_EQ(UserInfoDialogContent::fullName(full), QStringLiteral("Дорж Болд"));
}

TEST_F(HeaderBarTest, TheBarsOfASessionShowTheStoreAsItIsWhenBuiltOrRefreshed)
{
    // This local scope ends with the test body, before the fixture's window does. That is why both
    // bars are deleted by hand further down.
    ProviderScope scope;
    storeInfo(QStringLiteral("Номин"));
    auto* first = ui.place(new TezoHeaderBar(scope), QSize(1000, TezoHeaderBar::kHeight));
    EXPECT_EQ(first->titleLabel()->text(), QStringLiteral("Номин"));

    storeInfo(QStringLiteral("Номин Холдинг"));
    UserModel cashier;
    cashier.name = QStringLiteral("Бат");
    cashier.userLevel = QStringLiteral("cashier");
    signIn(cashier);
    auto* second = ui.place(new TezoHeaderBar(scope), QSize(1000, TezoHeaderBar::kHeight));
    EXPECT_EQ(second->titleLabel()->text(), QStringLiteral("Номин Холдинг")) << "a bar built later reads the store again";
    EXPECT_EQ(second->nameLabel()->text(), QStringLiteral("Бат"));
    EXPECT_EQ(first->titleLabel()->text(), QStringLiteral("Номин Холдинг")) << "the bar already shown follows";

    UserModel manager;
    manager.name = QStringLiteral("Дорж");
    manager.userLevel = QStringLiteral("manager");
    signIn(manager);
    // The refresh is called on the first bar and checked on the second, which shows that the user
    // is held by the scope and not by a bar.
    first->refresh();
    EXPECT_EQ(second->nameLabel()->text(), QStringLiteral("Дорж"));
    EXPECT_EQ(second->roleView()->text(), QStringLiteral("Ахлах хөтөч"));

    delete first;
    delete second;
    EXPECT_EQ(scope.read(posInfoNotifierProvider).listenerCount(), 0u) << "closed bars leave no listener behind";
}

TEST(HeaderBarWithoutStore, ReadsNothingAndShowsTezo)
{
    ProviderScope session; // outlives the window and its bar
    KitWindow ui;
    auto* b = ui.place(new TezoHeaderBar(session), QSize(800, 70));
    EXPECT_EQ(b->titleLabel()->text(), QStringLiteral("TEZO"));
    EXPECT_EQ(b->nameLabel()->text(), QStringLiteral("Тодорхойгүй"));
}

TEST(MobileAppBar, TheBackArrowOnlyWhenTheStackCanGoBack)
{
    KitWindow ui;
    auto* first = ui.place(new MobileAppBar(QString(), false), QSize(400, 56));
    // Without a way back the button does not exist at all; it is not merely hidden.
    EXPECT_EQ(first->backButton(), nullptr);
    EXPECT_EQ(first->height(), 56);
    int backs = 0;
    auto* deeper = ui.place(new MobileAppBar(QStringLiteral("Тохиргоо"), true, [&] { ++backs; }), QSize(400, 56));
    ASSERT_NE(deeper->backButton(), nullptr);
    EXPECT_EQ(deeper->titleLabel()->text(), QStringLiteral("Тохиргоо"));
    tap(deeper->backButton());
    EXPECT_EQ(backs, 1);
    saveScreenshot(*deeper, QStringLiteral("mobile_app_bar"));
}
