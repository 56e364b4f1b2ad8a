#pragma once

#include "foundation/records/system/user_model.h"

#include <QList>
#include <QString>

namespace zarv {

/// Which POS users an administration screen works with: sellers (the levels "manager" and
/// "cashier", and any level but "server") or waiters (exactly "server").
enum class UserKind { seller, waiter };

/// The fixed texts and words of one kind's screens.
struct UserKindTexts {
    /// The screen word of the automation ids ("seller", "waiter").
    QString screenWord;
    /// The list's title.
    QString title;
    /// "Худалдагч", "Зөөгч": the busy text starts with it.
    QString noun;
    QString addTitle;
    QString editTitle;
    /// The detail pane without a selection.
    QString noSelection;
    QString deleted;

    static const UserKindTexts& of(UserKind kind);
};

/// Whether `user` is listed by the screens of `kind`.
bool listsUser(UserKind kind, const UserModel& user);

/// The users of `users` whose first name, last name, phone or code, lower-cased (absent as
/// empty), contains `query` lower-cased; the query is not trimmed. An empty query keeps
/// every user. The order stays.
QList<UserModel> searchUsers(const QList<UserModel>& users, const QString& query);
/// The same over the first name and the code only (the compact seller list).
QList<UserModel> searchUsersByNameOrCode(const QList<UserModel>& users, const QString& query);

/// The label of a seller's level: "Менежер" for "manager", "Худалдагч" for any other.
QString sellerLevelLabel(const UserModel& user);

} // namespace zarv
