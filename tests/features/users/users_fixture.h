#pragma once

// A paired terminal against the fake back-office on loopback with a real store, a window
// with toasts and dialogs, the POS and user services, the stored POS users the fake
// back-office lists (301 manager on terminal "17", 302 cashier on every terminal, 303 waiter)
// and the session's provider scope: what the user administration screens work with.

#include "backend/domain/pos_service.h"
#include "backend/domain/user_service.h"
#include "backend/state/user_access_notifier.h"
#include "backend/state/user_notifier.h"
#include "features/users/presentation/user_edit_screen.h"
#include "features/users/presentation/user_register_screen.h"
#include "kit/controls/swipe_row.h"
#include "kit/dialogs/kit_user_prompts.h"
#include "kit/overlay/toast_service.h"
#include "support/screenshot.h"
#include "support/split_list_fixture.h"

#include <QLabel>
#include <QLineEdit>

namespace zarv::test {

inline const QString kUserListPath = QStringLiteral("/m25_new/inventory_pos_user_list/");
inline const QString kInsertPath = QStringLiteral("/m25_new/v2/inventory_pos_user_insert/");
inline const QString kUserPath = QStringLiteral("/m25_new/v2/inventory_pos_user/");

class UsersFixture : public SplitListFixture {
protected:
    UsersFixture()
    {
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
        return showOnWindow(screen, size);
    }
    static QStringList pks(const QList<UserModel>& list)
    {
        QStringList out;
        for (const UserModel& user : list)
            out.append(user.pk.value_or(QStringLiteral("<none>")));
        return out;
    }

    QStringList toasts() const { return kit.toastMessages(); }
};

} // namespace zarv::test
