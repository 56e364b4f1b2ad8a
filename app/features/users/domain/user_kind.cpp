/*
 * Sorts POS users into sellers and waiters, supplies the fixed texts for each kind and filters
 * user lists by a typed query. Both searches share one helper, which lower-cases the query once
 * and keeps the input order; they differ only in the fields they test.
 */
#include "features/users/domain/user_kind.h"

#include <functional>

namespace zarv {

namespace {

// `matches` receives the query already lower-cased and never empty. Blanks count: a query of one
// space is searched as a space.
QList<UserModel> searchBy(const QList<UserModel>& users, const QString& query,
                          const std::function<bool(const UserModel&, const QString&)>& matches)
{
    const QString q = query.toLower();
    if (q.isEmpty())
        return users;
    QList<UserModel> found;
    for (const UserModel& user : users) {
        if (matches(user, q))
            found.append(user);
    }
    return found;
}

// Lower-cases only the value, so `q` must already be lower-cased: "Bat" holds "bat" but not "BAT".
// An absent value holds nothing, since `q` is not empty here.
bool holds(const std::optional<QString>& value, const QString& q)
{
    return value.value_or(QString()).toLower().contains(q);
}

} // namespace

// Both tables are built once and live until the program ends, so the reference may be kept.
const UserKindTexts& UserKindTexts::of(UserKind kind)
{
    static const UserKindTexts seller{
        .screenWord = QStringLiteral("seller"),
        .title = QStringLiteral("Хэрэглэгчийн бүртгэл"),
        .noun = QStringLiteral("Худалдагч"),
        .addTitle = QStringLiteral("Худалдагч бүртгэх"),
        .editTitle = QStringLiteral("Худалдагч засах"),
        .noSelection = QStringLiteral("Сонгогдсон худалдагч"),
        .deleted = QStringLiteral("Худалдагч амжилттай устгалаа"),
    };
    static const UserKindTexts waiter{
        .screenWord = QStringLiteral("waiter"),
        .title = QStringLiteral("Зөөгч"),
        .noun = QStringLiteral("Зөөгч"),
        .addTitle = QStringLiteral("Зөөгч бүртгэх"),
        .editTitle = QStringLiteral("Зөөгч засах"),
        .noSelection = QStringLiteral("Зөөгч сонгоно уу"),
        .deleted = QStringLiteral("Зөөгч амжилттай устгалаа"),
    };
    return kind == UserKind::seller ? seller : waiter;
}

// The two branches are exact opposites, so each user belongs to one kind and none is dropped from
// both lists.
bool listsUser(UserKind kind, const UserModel& user)
{
    return kind == UserKind::waiter ? user.isServer() : !user.isServer();
}

QList<UserModel> searchUsers(const QList<UserModel>& users, const QString& query)
{
    return searchBy(users, query, [](const UserModel& user, const QString& q) {
        return holds(user.name, q) || holds(user.lastName, q) || holds(user.phone, q) || holds(user.code, q);
    });
}

QList<UserModel> searchUsersByNameOrCode(const QList<UserModel>& users, const QString& query)
{
    return searchBy(users, query,
                    [](const UserModel& user, const QString& q) { return holds(user.name, q) || holds(user.code, q); });
}

QString sellerLevelLabel(const UserModel& user)
{
    return user.isManager() ? QStringLiteral("Менежер") : QStringLiteral("Худалдагч");
}

} // namespace zarv
