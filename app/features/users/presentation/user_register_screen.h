#pragma once

#include "features/users/domain/user_kind.h"
#include "foundation/notifiers/subscription.h"
#include "foundation/records/system/user_model.h"
#include "kit/layout/split_list_screen.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

class QLabel;

namespace zarv {

class ProviderScope;
class UserEditScreen;
class UserNotifier;

/// The register of one kind of POS users, as the Others menu and the restaurant main menu
/// show it: on a mobile screen the list alone (title, add button, search, rows), otherwise
/// the list (back button, title, search with the add button inside) beside the detail pane
/// (1 : 3). The users are the session UserNotifier's `filteredItems` (reloaded from the
/// store and the selection cleared when the register opens); a search (lower-cased,
/// untrimmed, over name, last name, phone and code) is taken at each change of its text.
///
/// Each row can be swiped open to delete the user, by a manager only; a seller who may not
/// sign in at this terminal gets the warning line "Энэ борлуулалтын цэгрүү нэвтрэх эрхгүй".
/// A tap selects the row or, when it is selected, clears the selection; on a mobile screen
/// it also opens the user's form (editable for a manager). The add and "Засах" buttons show
/// to managers only, and every add, edit and delete asks again where it runs.
class UserRegisterScreen : public SplitListScreen {
    Q_OBJECT
public:
    UserRegisterScreen(ProviderScope& scope, UserKind kind, std::function<void()> onBack, QWidget* parent = nullptr);
    ~UserRegisterScreen() override;

    UserKind kind() const { return m_kind; }
    /// The users listed now, in order.
    QList<UserModel> listedUsers() const { return m_listed; }
    /// The warning line under the row of `pk`, or null when it has none.
    QLabel* warningOf(const QString& pk) const;
    /// The detail pane's form, or null (no selection or a mobile layout). The detail's
    /// heading (detailTitle) is the selected user's name, or the text for no selection.
    UserEditScreen* detailForm() const { return m_detailForm; }

    /// A tap on a user's row.
    void tapUser(const UserModel& user);
    /// The delete flow of a row's action: the signed-in user and a user without `pk` are
    /// refused with "Устгах боломжгүй" before any dialog; then a manager confirms.
    QCoro::Task<> deleteUser(UserModel user);
    /// Opens the form for a new user (the add button).
    void openAdd();
    /// Opens the selected user's form in a dialog (the "Засах" button).
    void openEdit();

private:
    void fillBody() override;
    void renderList();
    void renderDetail();
    void search(const QString& text);

    ProviderScope& m_scope;
    UserKind m_kind;
    UserNotifier& m_users;
    /// The users that matched the search at its last change.
    QList<UserModel> m_found;
    QList<UserModel> m_listed;

    QPointer<UserEditScreen> m_detailForm;
    QList<QPair<QString, QPointer<QLabel>>> m_warnings;
    Subscription m_watch;
    /// The signed-in user: the rows swipe to delete for a manager only.
    Subscription m_accessWatch;
};

/// The register of sellers (every level but "server").
class SellerDesktopScreen : public UserRegisterScreen {
    Q_OBJECT
public:
    SellerDesktopScreen(ProviderScope& scope, std::function<void()> onBack, QWidget* parent = nullptr)
        : UserRegisterScreen(scope, UserKind::seller, std::move(onBack), parent)
    {
    }
};

/// The register of waiters (level "server").
class WaiterDesktopScreen : public UserRegisterScreen {
    Q_OBJECT
public:
    WaiterDesktopScreen(ProviderScope& scope, std::function<void()> onBack, QWidget* parent = nullptr)
        : UserRegisterScreen(scope, UserKind::waiter, std::move(onBack), parent)
    {
    }
};

/// Whether `user` may sign in at this terminal (UserModel::isAllowedAtPos with the stored
/// POS information's pk and registration code, both none without one).
bool mayWorkAtThisPos(const UserModel& user);
/// The orange warning line of a user who may not sign in here.
QLabel* posWarningLine(QWidget* parent);

} // namespace zarv
