#pragma once

// A paired terminal against the fake back-office on loopback with a real store, a window
// with toasts and dialogs, the POS and user services, the stored POS users the fake
// back-office lists (301 manager on terminal "17", 302 cashier on every terminal, 303 waiter)
// and the session's provider scope: what the user administration screens work with.

#include "backend/domain/pos_service.h"
#include "backend/domain/user_service.h"
#include "backend/network/api_fixture.h"
#include "backend/state/user_access_notifier.h"
#include "backend/state/user_notifier.h"
#include "features/users/presentation/user_edit_screen.h"
#include "features/users/presentation/user_register_screen.h"
#include "foundation/notifiers/provider_scope.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/swipe_row.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/dialogs/kit_user_prompts.h"
#include "kit/overlay/toast_service.h"
#include "support/kit_driver.h"
#include "support/screenshot.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace zarv::test {

inline const QString kUserListPath = QStringLiteral("/m25_new/inventory_pos_user_list/");
inline const QString kInsertPath = QStringLiteral("/m25_new/v2/inventory_pos_user_insert/");
inline const QString kUserPath = QStringLiteral("/m25_new/v2/inventory_pos_user/");

class UsersFixture : public ApiFixture {
protected:
    UsersFixture()
    {
        registerSessionServices();
        storePosInfo(QStringLiteral("17"));
        storeUsers(seededUsers());
        backend.clearRequests();
    }

    /// The users the fake back-office lists, as the sync stores them.
    QList<UserModel> seededUsers()
    {
        const GenericResponse list = runTask(sharedApi->fetchInventoryPosUser());
        EXPECT_TRUE(list.success);
        QList<UserModel> read;
        for (const auto& entry : list.ret.value("data", nlohmann::ordered_json::array()))
            read.append(*UserModel::fromJson(entry));
        EXPECT_EQ(read.size(), 3);
        return read;
    }
    void storeUsers(const QList<UserModel>& list)
    {
        for (const UserModel& user : list)
            ASSERT_TRUE(m_service->userBox()->put(BoxKey(*user.pk), user).ok());
    }
    void storePosInfo(const std::optional<QString>& pk)
    {
        InfoModel info;
        info.pk = pk.value_or(QString());
        info.prc = QStringLiteral("P-77");
        info.companyName = QStringLiteral("Номин Трейд ХХК");
        ASSERT_TRUE(pos->setPosInfo(info).ok());
    }
    UserModel stored(const char* pk) const { return *m_service->userBox()->get(BoxKey(QString::fromLatin1(pk))); }
    /// Signs `pk` in, as the sign-in does: the session takes and stores the user, the
    /// manager gates read the stored one again.
    void signIn(const char* pk)
    {
        notifier().setCurrentUser(stored(pk));
        scope.read(userAccessNotifierProvider).refresh();
    }
    UserNotifier& notifier() { return scope.read(userNotifierProvider); }

    /// The register of `kind` on a window of `size`, after its first frame.
    UserRegisterScreen* openRegister(UserKind kind, QSize size = QSize(1280, 800))
    {
        backs = 0;
        auto* screen = kind == UserKind::seller
            ? static_cast<UserRegisterScreen*>(new SellerDesktopScreen(scope, [this] { ++backs; }))
            : new WaiterDesktopScreen(scope, [this] { ++backs; });
        // The screen class is the window's: a narrow window makes the mobile layout.
        kit.window.resize(size);
        kit.place(screen, size);
        screen->move(0, 0); // the whole window, as the shell shows a page
        settle();
        return screen;
    }
    static QStringList pks(const QList<UserModel>& list)
    {
        QStringList out;
        for (const UserModel& user : list)
            out.append(user.pk.value_or(QStringLiteral("<none>")));
        return out;
    }

    /// Lets queued work (detached tasks, posted calls, first frames) run.
    static void settle(int rounds = 10)
    {
        for (int i = 0; i < rounds; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    /// Waits until the back-office has received `count` requests to `path`.
    bool received(const QString& path, qsizetype count = 1)
    {
        return QTest::qWaitFor([&] { return backend.requestsTo(path).size() >= count; }, 5000);
    }
    /// The dialog on top once its fade-in is over.
    DialogRoute* topDialog()
    {
        DialogRoute* route = kit.dialogs.topDialog();
        DialogWindow::settle(route);
        return route;
    }
    /// Presses the dialog's button labelled `label` (title-bar actions and dialog buttons).
    static bool pressButton(QWidget* in, const QString& label)
    {
        if (!in)
            return false;
        for (QPushButton* button : in->findChildren<QPushButton*>()) {
            if (button->text() == label && button->isVisible() && button->isEnabled()) {
                tap(button);
                return true;
            }
        }
        return false;
    }
    /// Types `text` into the field `name` of the form (its current text replaced).
    static void fill(UserEditScreen* form, const QString& name, const QString& text)
    {
        QirInputField* input = form->field(name);
        ASSERT_NE(input, nullptr) << name.toStdString();
        input->setText(QString());
        typeText(input->editor(), text);
    }
    QStringList toasts() const { return kit.toastMessages(); }

    KitWindow kit{QSize(1280, 800)};
    ProviderScope scope;
    int backs = 0;
};

} // namespace zarv::test
